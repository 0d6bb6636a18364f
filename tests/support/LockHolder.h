#pragma once

#include <QProcess>
#include <QString>

// Another program holding a lock on a database file, for as long as this object lives or until
// release(): a child process of its own, so the lock is a real one between two processes.
class LockHolder
{
public:
    enum Mode
    {
        Exclusive, // no one else reads or writes
        Reserved,  // others read, no one else writes
        Shared,    // others read, no one may commit a write
    };
    LockHolder() = default;
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // True once the lock is held. With forMs >= 0 the other program lets go by itself after that long.
    bool hold(const QString& file, Mode mode = Exclusive, int forMs = -1);
    // Returns once the other program has let go.
    void release();

private:
    QProcess m_process;
};
