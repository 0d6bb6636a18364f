#pragma once

#include "Result.h"
#include "StagedOutput.h"

#include <QFile>
#include <QString>

// An export's file, written beside its target without a name (see StagedOutput) and put in the target's
// place in one step once complete. Until then (and when dropped unfinished, or killed) the target keeps
// what it held and nothing is left beside it.
class StagedFile
{
public:
    explicit StagedFile(const QString& target);

    Result open();
    // Writes bytes through a buffer of its own; false on a failure, which errorString() then tells in the
    // system's words.
    bool write(const char* data, qint64 length);
    bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
    QString errorString() const;
    // The file's descriptor, open for reading and writing.
    int fd() const { return m_output.fd(); }
    // A path to this very file, for libraries that open the file themselves.
    QString pathForLibrary() const { return QFile::decodeName(m_output.path()); }
    // Syncs the written bytes and puts the file in place of the target.
    Result commit();

    const QString& target() const { return m_target; }
    // "Cannot write <target>: <why>".
    Result failure(const QString& why) const;

private:
    QString m_target;
    bool flush();

    StagedOutput m_output;
    QByteArray m_buffer;
    int m_error = 0;
};

// A private folder beside an export's target for a library's own temporary files: ".kelvra-export-" and
// six letters, locked while it is used and removed with what it holds afterwards. What an export killed on
// the way left (its lock is free) goes when the next export into that folder opens its StagedFile.
class ScratchFolder
{
public:
    ScratchFolder() = default;
    ~ScratchFolder() { remove(); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Makes the folder in parent; 0, or the system's error number.
    int make(const QByteArray& parent);
    const QByteArray& path() const { return m_path; }
    void remove();

private:
    int m_fd = -1;
    QByteArray m_path;
};
