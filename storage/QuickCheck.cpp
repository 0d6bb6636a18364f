/*
 * Runs SQLite's quick_check over database files on a low-priority worker thread, each through its
 * own read-only connection. start() picks the files, and check() answers "ok", a text of findings,
 * or an empty string for no verdict. Other texts are queued back to this object's thread, where
 * found() bars writes to the file and then emits damaged(). The worker and the destructor share
 * m_checking under m_lock, so a running check can be interrupted at shutdown.
 */
#include "QuickCheck.h"

#include "Catalogue.h"
#include "Database.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <sqlite3.h>

QuickCheck::QuickCheck(QObject* parent) : QObject(parent) {}

QString QuickCheck::check(const QString& path)
{
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) {
        const QString why = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        // SQLite can hand back a handle even when opening fails, and it must still be closed;
        // closing a null one does nothing.
        sqlite3_close(db);
        return why;
    }
    // A write of the windows holds the file only for its commit.
    sqlite3_busy_timeout(db, 10000);
    {
        // Testing m_stop and publishing the handle under one lock leaves the destructor no gap: it
        // either finds a handle to interrupt or has already set the flag seen here.
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_stop) {
            sqlite3_close(db);
            return {};
        }
        m_checking = db;
    }
    QStringList findings;
    sqlite3_stmt* stmt = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(20)", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            findings << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    // Read before finalize and close, while the connection still holds the error. The mask keeps
    // the primary code: SQLITE_BUSY_SNAPSHOT, 517, becomes 5, SQLITE_BUSY.
    const int code = sqlite3_extended_errcode(db) & 0xff;
    const QString why = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    {
        // Cleared and closed under the lock, so the destructor cannot interrupt a closed
        // connection.
        std::lock_guard<std::mutex> hold(m_lock);
        m_checking = nullptr;
        sqlite3_close(db);
    }
    if (rc == SQLITE_DONE)
        return findings.join(QLatin1Char('\n'));
    // A locked or interrupted file has shown nothing about its soundness.
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED || code == SQLITE_INTERRUPT)
        return {};
    return why;
}

QuickCheck::~QuickCheck()
{
    if (!m_thread)
        return;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
        if (m_checking)
            sqlite3_interrupt(m_checking);
    }
    // Waits with the lock released, since check() needs it to finish.
    m_thread->wait();
}

QString QuickCheck::damagedMessage(const QString& fileName, const QString& detail)
{
    return QStringLiteral("فايل %1 آسيب ديده است و بررسي درستي آن را نگذراند. براي آن که آسيب بيشتر نشود، تا "
                          "برنامه دوباره باز نشود چيزي در اين فايل نوشته نمي شود. نسخه پشتيبان اين فايل را "
                          "بازيابي کنيد.\n%2")
        .arg(ShownFileName(fileName), detail.left(400));
}

void QuickCheck::start(const QStringList& fileNames)
{
    if (isRunning())
        return;
    QList<std::pair<QString, QString>> files;
    for (const QString& name : fileNames) {
        const QString path = QFileInfo(ResolvePath(name)).absoluteFilePath();
        if (QFileInfo(path).isFile() && !Database::writesRefused(path))
            files.push_back({name, path});
    }
    m_stop = false;
    m_thread.reset(QThread::create([this, files] {
        for (const auto& [name, path] : files) {
            if (m_stop)
                return;
            const QString findings = check(path);
            if (m_stop)
                return;
            if (!findings.isEmpty() && findings != QLatin1String("ok"))
                QMetaObject::invokeMethod(
                    this, [this, name = name, path = path, findings] { found(name, path, findings); },
                    Qt::QueuedConnection);
        }
    }));
    connect(m_thread.get(), &QThread::finished, this, &QuickCheck::finished);
    m_thread->start(QThread::LowPriority);
}

void QuickCheck::found(const QString& fileName, const QString& path, const QString& detail)
{
    const QString message = damagedMessage(fileName, detail);
    // Refused before the signal, so directly connected slots already find the file closed to
    // writes.
    Database::refuseWrites(path,
                           QStringLiteral("فايل %1 آسيب ديده است و تا برنامه دوباره باز نشود چيزي در آن "
                                          "نوشته نمي شود؛ نسخه پشتيبان آن را بازيابي کنيد.")
                               .arg(ShownFileName(fileName)));
    Q_EMIT damaged(fileName, message);
}
