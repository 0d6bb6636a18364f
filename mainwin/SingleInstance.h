#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// The message a second copy shows before it ends.
void ShowAlreadyRunning();

// Holds the one-running-copy lock of a program folder for as long as it lives.
class SingleInstance
{
public:
    explicit SingleInstance(const QString& programDir);
    // False when another running copy holds the lock.
    bool acquire();

private:
    std::unique_ptr<QLockFile> m_lock;
};
