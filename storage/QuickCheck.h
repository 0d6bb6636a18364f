#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>

struct sqlite3;

// SQLite's quick check (PRAGMA quick_check) of database files, run after the start in a thread of its
// own, each file on a read-only connection of its own, so the windows go on meanwhile. A file that fails
// it takes no more writes until the program is started again (Database::refuseWrites): writing to a
// damaged file can spread the damage. A file another program keeps busy throughout is left unchecked.
class QuickCheck : public QObject
{
    Q_OBJECT
public:
    explicit QuickCheck(QObject* parent = nullptr);
    // Stops a check still running and waits for its thread.
    ~QuickCheck() override;
    QuickCheck(const QuickCheck&) = delete;
    QuickCheck& operator=(const QuickCheck&) = delete;

    // Checks the files (names as the windows write them, "DB\DB2.mdb"), one after the other; a file
    // that is missing, or whose writes are already refused, is passed over. One check at a time.
    void start(const QStringList& fileNames);
    bool isRunning() const { return m_thread && m_thread->isRunning(); }

    // The message a window shows for a damaged file: names it and says to restore a backup.
    static QString damagedMessage(const QString& fileName, const QString& detail);

Q_SIGNALS:
    // A file failed the check; its writes are refused from now on. message is damagedMessage's.
    void damaged(const QString& fileName, const QString& message);
    // Every file has been checked (or the check was stopped).
    void finished();

private:
    // "ok", SQLite's first findings, or the error that stopped the check; empty when the file stayed busy
    // or the check was stopped. Run in the thread.
    QString check(const QString& path);
    void found(const QString& fileName, const QString& path, const QString& detail);

    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_stop{false};
    // The connection the thread is checking with, for the destructor to interrupt; closed only under the
    // lock, so it is never interrupted once gone.
    std::mutex m_lock;
    sqlite3* m_checking = nullptr;
};
