#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// Holds the one-running-copy lock of a program folder for as long as it lives. The lock lives beside the
// databases, in the program folder's DB folder, so every copy started on that folder finds it, whatever
// its temporary folder.
class SingleInstance
{
public:
    explicit SingleInstance(const QString& programDir);
    // False when another running copy holds the lock, or when the lock cannot be made (error() says why).
    bool acquire();
    // Empty unless acquire() failed for another reason than a running copy: then a message naming the
    // folder that cannot be written.
    const QString& error() const { return m_error; }

private:
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QString m_error;
};
