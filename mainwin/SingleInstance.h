#pragma once

#include <QString>

// The message a second copy shows before it ends.
void ShowAlreadyRunning();

// Holds the one-running-copy lock of a program folder for as long as it lives. The lock lives beside the
// databases, in the program folder's DB folder, so every copy started on that folder finds it, whatever
// its temporary folder. It is a lock of the system's on a hidden file there: a copy that ends in any way,
// a crash included, lets go of it with its last breath, so no lock is ever left behind.
class SingleInstance
{
public:
    explicit SingleInstance(const QString& programDir);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when another running copy holds the lock, or when the lock file cannot be made (error() says
    // why).
    bool acquire();
    // Empty unless acquire() failed for another reason than a running copy: then a message naming the
    // folder that cannot be written.
    const QString& error() const { return m_error; }

private:
    QString m_folder;
    int m_fd = -1;
    QString m_error;
};
