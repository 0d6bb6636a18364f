#include "Database.h"

#include "Catalogue.h"
#include "AuditTrail.h"
#include "FileBackend.h"
#include "ServerBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QTimer>

#include <signal.h>

#include <algorithm>

namespace {
// The weak pointer hands out a database without keeping it open. The raw one can still be compared
// in the destructor, when the weak one no longer locks, so a dying Database erases its own entry
// but not that of a newer one opened under the same path.
struct Entry
{
    Database* raw = nullptr;
    std::weak_ptr<Database> weak;
};

// The key is the absolute path of a file, or "server:" and the shown address. A key may be present
// while its weak pointer no longer locks, so a lookup must test the lock and not just the key.
QHash<QString, Entry>& registry()
{
    static QHash<QString, Entry> open;
    return open;
}

int g_live = 0;
int g_answerWaitMs = 10000;
int g_serial = 0;

// Files found damaged since the start, by path, with the message a write to one fails with.
QHash<QString, QString>& refusedWrites()
{
    // Nothing takes an entry out, so a file once refused stays refused until the program ends.
    static QHash<QString, QString> refused;
    return refused;
}

// One user action's share of waiting for other programs' locks.
struct Waiting
{
    // In milliseconds. It bounds the waiting for files here and is also the lock limit given to a
    // server session.
    int budgetMs = 5000;
    bool counting = false;
    qint64 spentMs = 0;
};

Waiting& waiting()
{
    static Waiting w;
    return w;
}
} // namespace

Database::Database(const QString& name, const QString& path, const QString& shown)
    : m_name(name), m_path(path), m_shown(shown)
{
    ++g_live;
}

QString Database::connectionName(const QString& key)
{
    return QStringLiteral("kelvra:%1:%2").arg(++g_serial).arg(key);
}

bool Database::pauseForOtherProgram()
{
    Waiting& w = waiting();
    if (!w.counting) {
        w.counting = true;
        w.spentMs = 0;
        // The action is over when control is back in the event loop; the next one may wait afresh.
        QTimer::singleShot(0, [] { waiting().counting = false; });
    }
    const qint64 left = w.budgetMs - w.spentMs;
    if (left <= 0)
        return false;
    QElapsedTimer clock;
    clock.start();
    QThread::msleep(static_cast<unsigned long>(std::min<qint64>(10, left)));
    w.spentMs += std::max<qint64>(1, clock.elapsed());
    return true;
}

QString Database::refusal(const QString& path)
{
    return refusedWrites().value(path);
}

// The registry, the waiting budget and the kept statements have no locks and rely on this rule.
// Q_ASSERT_X checks it only in builds with assertions on.
void Database::assertGuiThread()
{
    Q_ASSERT_X(QCoreApplication::instance() &&
                   QThread::currentThread() == QCoreApplication::instance()->thread(),
               "storage", "the database files are used from the GUI thread only");
}

int Database::busyWait()
{
    return waiting().budgetMs;
}

// A negative value counts as 0, which makes the first busy answer of a file final. A server
// session that is already open keeps the limit it was given when it was prepared.
void Database::setBusyWait(int ms)
{
    waiting().budgetMs = std::max(0, ms);
}

int Database::answerWait()
{
    return g_answerWaitMs;
}

void Database::setAnswerWait(int ms)
{
    g_answerWaitMs = std::max(1, ms);
}

bool Database::readsThroughHandle()
{
    return FileBackend::readsThroughHandle();
}

void Database::setReadThroughHandle(bool on)
{
    FileBackend::setReadThroughHandle(on);
}

// By default this signal ends the process when a write passes the file size limit. Ignored, the
// write fails instead, SQLite reports it, and the user gets a message. The setting holds for the
// whole process.
void Database::ignoreFileSizeSignal()
{
    ::signal(SIGXFSZ, SIG_IGN);
}

// The key must equal m_path for write() to find it. ResolvePath() is not applied here, so path
// must already have the spelling found on disk. A second call for one path replaces the message.
void Database::refuseWrites(const QString& path, const QString& message)
{
    assertGuiThread();
    refusedWrites().insert(QFileInfo(path).absoluteFilePath(), message);
}

bool Database::writesRefused(const QString& path)
{
    return refusedWrites().contains(QFileInfo(path).absoluteFilePath());
}

std::shared_ptr<Database> Database::open(const QString& fileName, QString* error, FailureKind* kind)
{
    assertGuiThread();
    const bool onServer = CurrentStore().onServer;
    const QString key = onServer ? QStringLiteral("server:") + CurrentStore().server.shown()
                                 : QFileInfo(ResolvePath(fileName)).absoluteFilePath();
    auto& open = registry();
    // A file replaced since it was opened is opened afresh; the views still on the old one fail.
    if (auto existing = open.value(key).weak.lock(); existing && (onServer || existing->m_store->stillThere()))
        return existing;
    std::shared_ptr<Database> made = onServer ? ServerBackend::open(key, CurrentStore().server, error, kind)
                                              : FileBackend::open(key, fileName, error, kind);
    if (made)
        open.insert(key, Entry{made.get(), made});
    return made;
}

ResultOf<QList<AuditChain::Trail>> Database::auditTrails(const StoreChoice& store, const QStringList& fileNames)
{
    if (store.onServer)
        return ServerBackend::trails(store.server);
    return FileBackend::trails(fileNames);
}

std::unique_ptr<StoreApart> Database::openApart(const StoreChoice& store, const QString& folder,
                                               StoreApart::Access access, Result* failed)
{
    if (store.onServer)
        return ServerBackend::apart(store.server, access, failed);
    return FileBackend::apart(folder, access, failed);
}

std::unique_ptr<ReaderApart> Database::readerApart(const ReaderApart::Source& source, ReadingStop* stop, Result* failed)
{
    if (source.onServer)
        return ServerBackend::readerApart(source.server, stop, failed);
    return FileBackend::readerApart(source.path, stop, failed);
}

int Database::openCount()
{
    return g_live;
}

Database::~Database()
{
    auto& open = registry();
    auto it = open.find(m_path);
    if (it != open.end() && it->raw == this)
        open.erase(it);
    --g_live;
    if (m_store) {
        // Qt's driver lets the server go of each statement it prepared, which a stopped server never answers.
        watched([&] {
            m_statements.clear();
            m_unprepared.reset();
            return true;
        });
        // Every statement of ours goes before the connection can close, so the file is let go for real.
        m_store->release();
    }
    m_statements.clear();
    m_unprepared.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

ResultOf<QStringList> Database::tableColumns(const QString& table)
{
    const QString key = table.toLower();
    auto it = m_columns.constFind(key);
    if (it != m_columns.constEnd())
        return *it;
    if (Result there = ready(); !there)
        return there;
    QStringList names;
    QString why;
    const QString& sql = m_store->columnsQuery();
    const Outcome o = retryWhileBusy([&] {
        QSqlQuery info(connection());
        names.clear();
        if (!watched([&] { return info.prepare(sql); }))
            return noteFailure(info.lastError(), &why);
        info.addBindValue(table);
        if (!watched([&] { return info.exec(); }))
            return noteFailure(info.lastError(), &why);
        while (info.next())
            names << info.value(0).toString();
        return Outcome::Done;
    });
    if (o != Outcome::Done)
        return failure(o, true, why);
    m_store->shownColumns(table, &names);
    // No part of the program changes a table's columns, so they are read once per open file.
    if (!names.isEmpty())
        m_columns.insert(key, names);
    return names;
}

// An unreadable table and a missing one both give an empty list here; tableColumns() tells them
// apart.
QStringList Database::columns(const QString& table)
{
    const ResultOf<QStringList> names = tableColumns(table);
    return names ? names.value() : QStringList();
}

QSqlQuery* Database::statement(const QString& sql, QString* error, bool* busy)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return it->second.get();
    auto q = std::make_unique<QSqlQuery>(connection());
    q->setForwardOnly(m_store->forwardOnly());
    q->setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!watched([&] { return q->prepare(m_store->inDialect(sql)); })) {
        *busy = noteFailure(q->lastError(), error) == Outcome::Busy;
        return nullptr;
    }
    return m_statements.emplace(sql, std::move(q)).first->second.get();
}

QSqlQuery& Database::prepared(const QString& sql)
{
    QString error;
    bool busy = false;
    if (QSqlQuery* q = statement(sql, &error, &busy))
        return *q;
    // Not kept: the caller runs it and meets the prepare's error; the next call prepares afresh.
    m_unprepared = std::make_unique<QSqlQuery>(connection());
    watched([&] { return m_unprepared->prepare(m_store->inDialect(sql)); });
    return *m_unprepared;
}

Result Database::readFirst(const QString& sql, const QVariantList& args, QVector<QVariant>* row)
{
    return read(sql, args, row);
}

Result Database::readTextRows(const QString& sql, const QVariantList& args,
                              const std::function<void(const QByteArrayView* cells, int count)>& onRow)
{
    return m_store->readTextRows(sql, args, onRow);
}

Result Database::write(const QString& sql, const QVariantList& args, qint64* insertId)
{
    assertGuiThread();
    if (const auto refused = refusedWrites().constFind(m_path); refused != refusedWrites().constEnd())
        return Result::failure(FailureKind::Damaged, *refused);
    if (Result there = ready(); !there)
        return there;
    QString why;
    QSqlQuery* ran = nullptr;
    const QString text = insertId ? m_store->inserting(sql) : sql;
    const Outcome o = retryWhileBusy([&] {
        bool busy = false;
        QSqlQuery* q = statement(text, &why, &busy);
        if (!q)
            return busy ? Outcome::Busy : Outcome::Failed;
        for (int i = 0; i < args.size(); ++i)
            q->bindValue(i, args.at(i));
        if (!watched([&] { return q->exec(); })) {
            const Outcome failed = noteFailure(q->lastError(), &why);
            q->finish();
            return failed;
        }
        ran = q;
        return Outcome::Done;
    });
    if (o != Outcome::Done)
        return failure(o, false, why);
    if (insertId)
        *insertId = m_store->insertedId(*ran);
    ran->finish();
    return Result::success();
}

void Database::recordUndo(std::function<void()> undo)
{
    m_undo.push_back(std::move(undo));
}
StoreTransaction::StoreTransaction(std::shared_ptr<Database> db) : m_db(std::move(db))
{
    if (!m_db) {
        m_started = Result::failure(FailureKind::ConnectionLost, QStringLiteral("بانک اطلاعاتي باز نيست."));
        return;
    }
    if (m_db->m_inTransaction) {
        // This program's own write under way, no other program's lock: the call itself is out of turn.
        m_started = Result::failure(
            FailureKind::Other, QStringLiteral("يک نوشتن ديگر در فايل %1 هنوز تمام نشده است.").arg(m_db->m_shown));
        return;
    }
    m_started = m_db->control(QStringLiteral("BEGIN"));
    if (!m_started)
        return;
    m_open = true;
    m_db->m_inTransaction = true;
    m_db->m_undo.clear();
    m_db->m_lastAudit.reset();
}

// Leaving the scope without a successful commit takes the writes back; after a commit this does
// nothing.
StoreTransaction::~StoreTransaction()
{
    rollback();
}

Result StoreTransaction::commit()
{
    if (!m_open)
        return m_started.ok() ? Result::failure(FailureKind::Other, QStringLiteral("اين نوشتن پيش از اين تمام شده است."))
                              : m_started;
    // A connection already lost sends no COMMIT: the server rolled the transaction back with it.
    const bool sent = !m_db->m_store->lost();
    const std::optional<ChangeMark> mark = m_db->m_lastAudit;
    // Waits, within the action's share, for readers in other programs to let go.
    const Result done = m_db->control(QStringLiteral("COMMIT"));
    if (!done) {
        if (sent && m_db->m_store->lost())
            return settleLostCommit(mark);
        rollback();
        return done;
    }
    m_open = false;
    m_db->m_inTransaction = false;
    m_db->m_undo.clear();
    return Result::success();
}

Result StoreTransaction::settleLostCommit(const std::optional<ChangeMark>& mark)
{
    // The COMMIT was on its way when the connection went: the change landed whole or not at all, and the
    // transaction is over either way. A server that stopped answering is not asked again at once; one that
    // dropped the connection is, on a new one.
    m_open = false;
    m_db->m_inTransaction = false;
    const bool answered = !m_db->m_store->noAnswer();
    const QString shown = m_db->m_shown;
    ResultOf<bool> found = Result::failure(FailureKind::ConnectionLost, QString());
    if (mark && answered)
        found = m_db->landed(*mark);
    if (found && found.value()) {
        m_db->m_undo.clear();
        return Result::success();
    }
    undoViews();
    if (found)
        return Result::failure(FailureKind::ConnectionLost,
                               QStringLiteral("ارتباط با %1 هنگام پايان نوشتن قطع شد و اين تغيير به آن نرسيد؛ "
                                              "چيزي تغيير نکرد. دوباره امتحان کنيد.")
                                   .arg(shown));
    m_unsettled = mark;
    const QString cause = answered ? QStringLiteral("ارتباط با %1 هنگام پايان نوشتن قطع شد").arg(shown)
                                   : QStringLiteral("%1 در %2 ثانيه به پايان نوشتن پاسخي نداد و اتصال به آن بسته شد")
                                         .arg(shown)
                                         .arg((Database::answerWait() + 999) / 1000);
    return Result::failure(FailureKind::ConnectionLost,
                           cause + QStringLiteral("؛ هنوز معلوم نيست اين تغيير ذخيره شده است يا نه. پس از پاسخ دادن "
                                                  "سرور ببينيد چه در آن ثبت است."));
}

void StoreTransaction::undoViews()
{
    m_db->m_inTransaction = false;
    auto undo = std::move(m_db->m_undo);
    m_db->m_undo.clear();
    for (auto it = undo.rbegin(); it != undo.rend(); ++it)
        (*it)();
}

void StoreTransaction::rollback()
{
    if (!m_open)
        return;
    m_open = false;
    // Not held up by a moved file: the lock must go whatever became of the file.
    QSqlQuery q(m_db->connection());
    m_db->watched([&] { return q.exec(QStringLiteral("ROLLBACK")); });
    q.finish();
    undoViews();
}
