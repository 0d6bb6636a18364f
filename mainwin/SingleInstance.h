#pragma once

#include <QString>

// The message a second copy shows before it ends.
void ShowAlreadyRunning();

// Holds the one-running-copy lock of a program folder for as long as it lives. The lock is a lock of the
// system's on the program folder's DB folder itself, so every copy started on that folder finds it,
// whatever its temporary folder, and no file can be deleted to take it away. A copy that ends in any way,
// a crash included, lets go of it with its last breath, so no lock is ever left behind.
class SingleInstance
{
public:
    explicit SingleInstance(const QString& programDir);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when another running copy holds the lock, or when the DB folder cannot be made or opened
    // (error() says why). The folder is made first when it is not there yet.
    bool acquire();
    // Empty unless acquire() failed for another reason than a running copy: then a message naming the
    // folder that cannot be written.
    const QString& error() const { return m_error; }

private:
    QString m_folder;
    int m_fd = -1;
    QString m_error;
};
