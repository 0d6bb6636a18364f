#pragma once

#include <QString>

#include <functional>

// The file copy of backup and restore. Pure: Qt Core only, no window.

// The first line of every copy failure; the system's description of the error follows after CR LF.
inline const QString CopyFailedText = QStringLiteral("اشکال در ايجاد نسخه پشتيباني");

// Bytes moved by each read and write.
constexpr int CopyChunkSize = 4048;

struct CopyHooks
{
    // Runs before each chunk, so the window repaints and its clock ticks; without one, the application
    // processes its pending events (when there is an application).
    std::function<void()> yield;
    // Given the failure message ("اشکال در ايجاد نسخه پشتيباني", CR LF, the system's description).
    std::function<void(const QString&)> report;
};

// Copies source to destination byte for byte in chunks of 4048 bytes through one buffer. The bytes go to
// a temporary file beside the destination, which is flushed to disk and only then put in the
// destination's place in one step, so a failed copy leaves the destination exactly as it was and no
// temporary file behind. Where the file system allows, that file has no name until it takes its place,
// so even a copy killed on the way leaves nothing; elsewhere the next copy removes what a killed one left
// (".kelvra-copy-" and six letters, beside either file). A read-only destination is refused rather than
// replaced. While a copy runs (its yields let
// events through) a second one is refused. Returns 1 when the whole file was copied, 0 after a failure
// (given to hooks.report).
int CopyFileChunked(const QString& source, const QString& destination, const CopyHooks& hooks = {});

// True while a copy is running.
bool CopyRunning();

// Puts from in to's place in one step (a rename within one folder) and syncs the folder, so the change
// outlives a power cut; false with the system's description.
bool ReplaceFile(const QString& from, const QString& to, QString* why);
