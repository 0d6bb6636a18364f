#pragma once

#include "BulkRows.h"
#include "ReaderApart.h"
#include "Result.h"
#include "StoreBackend.h"
#include "StoreChoice.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// One open database file, shared by every table view on it and closed when the last one lets go. Used
// from the GUI thread only. With the clinic's tables on a server (CurrentStore()), every file name opens
// the one connection to that server's database instead, which every table view shares in the same way.
// What differs between the two is its backend's (StoreBackend.h).
struct AuditEntry;
namespace AuditChain {
struct Trail;
}

class Database
{
public:
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The open connection for a file name as the windows write it ("DB\DB2.mdb"), resolved without regard
    // to case against the current directory.
    static std::shared_ptr<Database> open(const QString& fileName, QString* error,
                                          FailureKind* kind = nullptr);
    // The audit trails of store, each walked by its backend's own walker (AuditChain::TrailsOf): those of
    // fileNames that exist among the files, or the server's one trail. open(), auditTrails(), openApart()
    // and readerApart() are where a backend is picked, and nowhere else.
    static ResultOf<QList<AuditChain::Trail>> auditTrails(const StoreChoice& store, const QStringList& fileNames);
    // The whole store taken apart from the windows' own connections, for moving a clinic between stores:
    // the four files in folder, or the clinic's database on store's server. Any thread; nullptr with
    // *failed set (worded in English for the command line).
    static std::unique_ptr<StoreApart> openApart(const StoreChoice& store, const QString& folder,
                                                 StoreApart::Access access, Result* failed);
    // A read-only reading of source on a connection of its own, for a thread other than the windows'
    // (ReaderApart::Open).
    static std::unique_ptr<ReaderApart> readerApart(const ReaderApart::Source& source, ReadingStop* stop,
                                                    Result* failed);
    // How many files are open now.
    static int openCount();

    QSqlDatabase connection() const { return QSqlDatabase::database(m_name, false); }
    const QString& path() const { return m_path; }

    // Whether other workstations write the same rows at the same time: a save then checks that the values it
    // changes still hold what was read, so that nobody's change is overwritten unseen.
    bool sharedByWorkstations() const { return m_store->sharedByWorkstations(); }
    // Every statement given to a Database is written with the marks of StoreDialect (StoreBackend.h) where
    // the stores' dialects differ, and with nothing of either dialect.

    // The columns of a table in their stored order and spelling, empty when there is no such table; read
    // once per open file, since no part of the program changes a table's columns.
    QStringList columns(const QString& table);
    // A statement prepared once for every view of this file. Safe to share: each use runs, reads and
    // finishes it before returning, on the one thread.
    QSqlQuery& prepared(const QString& sql);
    // Runs a query and gives its first row (row left empty when there is none), through the connection's
    // own SQLite handle with a statement kept for the next call. Qt's driver rebuilds its description of
    // every column on each run, which dominates the wide answer rows; this reads them directly. A failure
    // is worded as a window shows it.
    Result readFirst(const QString& sql, const QVariantList& args, QVector<QVariant>* row);
    // Runs a query the same way and hands every row to onRow as its cells' text in UTF-8 (a null cell is a
    // null view), valid only during the call; for the pages of a grid, where making a value of every cell
    // would cost more than the query itself.
    Result readTextRows(const QString& sql, const QVariantList& args,
                        const std::function<void(const QByteArrayView* cells, int count)>& onRow);

    // A whole table's rows streamed out and in (BulkRows.h), for moving a clinic between stores.
    Bulk::BulkRows& bulk() { return m_store->bulk(); }

    bool inTransaction() const { return m_inTransaction; }
    // Called by a view that commits inside a transaction: the undo step puts the view back as it was
    // should the transaction roll back.
    void recordUndo(std::function<void()> undo);

    // The longest one user action waits in all for other programs' locks on the files, 5000 ms unless
    // set. A file still busy after that is reported as in use by another program. The time is counted
    // from the first wait until control returns to the event loop.
    static int busyWait();
    static void setBusyWait(int ms);
    // The longest one call to the server waits for its answer, 10000 ms unless set: twice the longest
    // wait for another workstation's locks. Past it the connection is shut down (ServerWatchdog.h) and
    // the action fails as the server not answering.
    static int answerWait();
    static void setAnswerWait(int ms);
    // Whether rows are read through the connection's SQLite handle. That is only done when Qt's SQLite
    // plugin and this program use one and the same SQLite library, which the first open checks; otherwise
    // every read goes through QtSql. Tests turn it off to run the QtSql reads.
    static bool readsThroughHandle();
    static void setReadThroughHandle(bool on);
    // A write past the process's file size limit then fails with an error, instead of ending the
    // program (SIGXFSZ). Called once at start.
    static void ignoreFileSizeSignal();
    // From now until the program ends, every write to the file at path (absolute, as open() resolves it)
    // fails with message, and nothing is written: the file was found damaged, and writing to it could
    // spread the damage. Reads go on.
    static void refuseWrites(const QString& path, const QString& message);
    static bool writesRefused(const QString& path);

private:
    friend class StoreTransaction;
    friend class TableView;
    friend class ExamineeStore;
    friend class FileBackend;
    friend class ServerBackend;
    friend Result appendAudit(Database& db, const QVector<AuditEntry>& entries);
    using Outcome = StoreBackend::Outcome;
    Database(const QString& name, const QString& path, const QString& shown);
    // A connection name of its own for the store at key.
    static QString connectionName(const QString& key);
    // Pauses briefly for another program to let go of a file; false once this action has waited its share.
    static bool pauseForOtherProgram();
    // The message writes to the file at path fail with, empty while they are allowed.
    static QString refusal(const QString& path);
    // Runs attempt until it is not held up by another program's lock or the action's wait is spent.
    template <typename Attempt> Outcome retryWhileBusy(Attempt attempt)
    {
        for (;;) {
            const Outcome o = attempt();
            if (o != Outcome::Busy || !m_store->pauseForOthers())
                return o;
        }
    }
    // Runs one call on the connection, bounded where the store bounds its calls.
    template <typename Call> auto watched(Call call)
    {
        m_store->callStarts();
        auto result = call();
        m_store->callEnds();
        return result;
    }
    Result ready() { return m_store->ready(); }
    Result failure(Outcome outcome, bool reading, const QString& detail) const
    {
        return m_store->failure(outcome, reading, detail);
    }
    Outcome noteFailure(const QSqlError& error, QString* why) { return m_store->noteFailure(error, why); }
    // Reads the first row of a query: through the handle, or through QtSql where the library differs.
    Result read(const QString& sql, const QVariantList& args, QVector<QVariant>* row)
    {
        return m_store->read(sql, args, row);
    }
    // The first row of a query handed to onRow as its cells' text in UTF-8 (a null cell is a null view),
    // read as read() reads it: the file checked, other programs waited for. Not called when there is no
    // row. For wide rows of short texts, where making a value of every cell costs more than the query.
    Result readFirstCells(const QString& sql, const QVariantList& args, const StoreBackend::CellRow& onRow)
    {
        return m_store->readFirstCells(sql, args, onRow);
    }
    // Every row of a query, read as read() reads the first: the file checked, other programs waited for.
    Result readAll(const QString& sql, const QVariantList& args, QVector<QVector<QVariant>>* rows)
    {
        return m_store->readAll(sql, args, rows);
    }
    // Runs one writing statement; the new row's id where one was inserted.
    Result write(const QString& sql, const QVariantList& args, qint64* insertId = nullptr);
    // Runs one writing statement inside the open transaction, which already holds the file: through the
    // handle with a statement kept for the next call where rows are read so, else as write() does. For
    // the many small rows of one change (the audit trail's), where QtSql's own work per statement would
    // cost more than the row.
    Result writeInTransaction(const QString& sql, const QVariantList& args)
    {
        return m_store->writeInTransaction(sql, args);
    }
    // Begins or ends a transaction (BEGIN, COMMIT).
    Result control(const QString& sql) { return m_store->control(sql); }
    // Whether the change of mark reached the server: its session is ended first if it still runs, so the
    // answer is final. A failure when the server cannot be asked.
    ResultOf<bool> landed(const ChangeMark& mark) { return m_store->landed(mark); }
    static void assertGuiThread();
    // The columns of a table, or the failure that kept them from being read.
    ResultOf<QStringList> tableColumns(const QString& table);
    // A statement prepared once, nullptr (with the error) when it cannot be prepared; a failed prepare is
    // not kept, so a file that was busy then is tried afresh next time.
    QSqlQuery* statement(const QString& sql, QString* error, bool* busy);

    QString m_name;
    QString m_path;
    QString m_shown; // the file name as messages show it
    std::unique_ptr<StoreBackend> m_store;
    // The last audit row written in the open transaction: what its change is looked for by should the
    // commit go unanswered.
    std::optional<ChangeMark> m_lastAudit;
    QHash<QString, QStringList> m_columns;
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> m_statements;
    std::unique_ptr<QSqlQuery> m_unprepared;
    bool m_inTransaction = false;
    std::vector<std::function<void()>> m_undo;
};

// Writes several rows as one: every view commit made while it is active lands on disk together at
// commit(), or none does; a transaction that is not committed rolls back and returns its views to their
// pending state.
class StoreTransaction
{
public:
    explicit StoreTransaction(std::shared_ptr<Database> db);
    ~StoreTransaction();
    StoreTransaction(const StoreTransaction&) = delete;
    StoreTransaction& operator=(const StoreTransaction&) = delete;

    const Result& started() const { return m_started; }
    // On the server a commit can go without an answer (the connection lost, the server not answering in
    // time): the transaction then asks, at once where the server is still there, whether it landed, and
    // tells success or that nothing was written. Where it cannot ask, the failure says the outcome is not
    // known, and unsettled() gives what to look for once the server answers again.
    Result commit();
    void rollback();
    const std::optional<ChangeMark>& unsettled() const { return m_unsettled; }

private:
    Result settleLostCommit(const std::optional<ChangeMark>& mark);
    void undoViews();

    std::shared_ptr<Database> m_db;
    Result m_started = Result::success();
    bool m_open = false;
    std::optional<ChangeMark> m_unsettled;
};
