#pragma once

#include <QByteArray>

#include <sys/types.h>

// A new file written beside its destination and put in the destination's place in one step once whole:
// the destination is the old file or the new one, never anything between. Where the file system allows,
// the file has no name until it takes its place, so even a writer killed on the way leaves nothing;
// elsewhere it is ".kelvra-copy-" and six letters, locked while it is written, and the next StagedOutput
// in that folder removes those that no running writer holds. Dropped before commit(), the file goes.
// Failures are the system's error numbers (errno), 0 when all went well.
class StagedOutput
{
public:
    StagedOutput() = default;
    ~StagedOutput() { discard(); }
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;

    // Opens the file, for reading and writing, in folder with the permissions mode, after removing what
    // killed writers left there.
    int open(const QByteArray& folder, mode_t mode);
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // A name by which a library that opens files itself reaches this very file while it is open.
    QByteArray path() const;
    // Syncs the bytes to disk, puts the file in destination's place, closes it and syncs the folder. On a
    // failure before the file took its place it is gone and the destination is as it was.
    int commit(const QByteArray& destination);
    // Closes and removes the file, if not committed.
    void discard();

    // Removes the files of killed writers from folder: those of ours that no running writer holds.
    static void removeStale(const QByteArray& folder);

private:
    int m_fd = -1;
    QByteArray m_folder;
    // Empty while the file has no name.
    QByteArray m_name;
};
