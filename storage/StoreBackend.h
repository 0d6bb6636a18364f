#pragma once

#include "BulkRows.h"
#include "Result.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <optional>

class Database;
class QSqlError;
class QSqlQuery;
struct sqlite3_stmt;

// Statements are written once for both stores, with these marks where the two dialects differ; each
// backend puts its own words in their place when it first prepares a statement, so that no code outside
// the two knows either dialect.
namespace StoreDialect {
// The column a row is addressed by: SQLite's rowid in a file (the order of insertion, the same as ID where
// a table has one), the ID column every table has on the server.
inline const QString RowKey = QStringLiteral("{rowKey}");
// After a text in a comparison or ordering, so that texts sort by their code points as in the files,
// whatever collation the server's database was made with.
inline const QString TextOrder = QStringLiteral("{textOrder}");
// After a read inside a transaction whose rows are checked and then written: on the server the rows are
// held from the read to the commit, so no other workstation's save comes in between. A file's transaction
// holds the whole file once it writes.
inline const QString HeldToCommit = QStringLiteral("{heldToCommit}");
// sql with the marks put in a store's words.
inline QString InWords(const QString& sql, const QString& rowKey, const QString& textOrder, const QString& heldToCommit)
{
    if (!sql.contains(QLatin1Char('{')))
        return sql;
    QString out = sql;
    out.replace(RowKey, rowKey);
    out.replace(TextOrder, textOrder);
    out.replace(HeldToCommit, heldToCommit);
    return out;
}
} // namespace StoreDialect

// A change sent to the server whose commit got no answer, as it is looked for afterwards: its last audit
// row, which no other change can share (the row's hash chains over the row before it and over the row's
// own ID, moment, workstation, user and content), and the server session that sent it.
struct ChangeMark
{
    qint64 auditId = 0;
    QString hash;
    int backend = 0;      // the session's process on the server
    QString backendStart; // when it began, in seconds since 1970 as the server gives them
};

// Where one Database keeps its rows: the clinic's SQLite files (FileBackend) or its PostgreSQL server
// (ServerBackend). Each owns its statements' dialect, its reads, how its failures are told apart and how
// its connection is kept usable; Database holds what both share (the open registry, QtSql's prepared
// statements, the transaction and its undo steps) and asks its backend the rest. One call per statement,
// never one per cell: the reads are the grids' and the store's hot paths.
class StoreBackend
{
public:
    enum class Outcome
    {
        Done,
        Busy, // another program or workstation holds a lock the statement needs
        Failed,
    };
    using CellRow = std::function<void(const QByteArrayView* cells, int count)>;

    virtual ~StoreBackend() = default;

    // The store's words for the marks of StoreDialect.
    virtual const QString& rowKey() const = 0;
    virtual const QString& textOrder() const = 0;
    virtual const QString& heldToCommit() const = 0;
    // A statement with the marks of StoreDialect put in this store's words.
    QString inDialect(const QString& sql) const { return StoreDialect::InWords(sql, rowKey(), textOrder(), heldToCommit()); }
    // Whether other workstations write the same rows at the same time, so that a save must check the
    // values it changes still hold what was read before it writes over them.
    virtual bool sharedByWorkstations() const = 0;

    // Before a statement: the store still the one that was opened and usable (opened again where it can).
    virtual Result ready() = 0;
    // The store is still the one that was opened; nothing is opened again.
    virtual Result stillThere() const = 0;
    // A failure worded for the user, its kind from the last failed statement's code.
    virtual Result failure(Outcome outcome, bool reading, const QString& detail) const = 0;
    // Notes a failed QtSql statement for failure() and tells whether another program held it up.
    virtual Outcome noteFailure(const QSqlError& error, QString* why) = 0;
    // After a busy attempt: waits briefly and tells whether to try again. A store that waits for others
    // itself (within its session's limit) never tries again.
    virtual bool pauseForOthers() = 0;
    // Brackets one QtSql call on the connection, so that one left without an answer is bounded.
    virtual void callStarts() = 0;
    virtual void callEnds() = 0;

    // The reads, as Database describes them.
    virtual Result read(const QString& sql, const QVariantList& args, QVector<QVariant>* row) = 0;
    virtual Result readFirstCells(const QString& sql, const QVariantList& args, const CellRow& onRow) = 0;
    virtual Result readAll(const QString& sql, const QVariantList& args, QVector<QVector<QVariant>>* rows) = 0;
    virtual Result readTextRows(const QString& sql, const QVariantList& args, const CellRow& onRow) = 0;
    virtual Result writeInTransaction(const QString& sql, const QVariantList& args) = 0;
    // Begins or ends a transaction.
    virtual Result control(const QString& sql) = 0;
    // A statement for many rows of one change, bound and stepped by the caller as the very bytes it
    // hashed; nullptr where this store keeps none (failed set when one could not be prepared), the rows
    // then going through writeInTransaction().
    virtual sqlite3_stmt* keptWrite(const QString& sql, Result* failed) = 0;
    virtual Result stepKept(sqlite3_stmt* stmt) = 0;

    // Statement text that gives an inserted row's ID, and that ID from the statement run.
    virtual QString inserting(const QString& sql) const = 0;
    virtual qint64 insertedId(QSqlQuery& ran) const = 0;
    // Whether QtSql statements are read forward only.
    virtual bool forwardOnly() const = 0;
    // The statement that lists a table's columns in their stored order.
    virtual const QString& columnsQuery() const = 0;
    // The columns as the windows see them, the same on either store.
    virtual void shownColumns(const QString& table, QStringList* names) const = 0;
    // The audit chain's end (highest ID ever given, last hash), read inside the writing transaction so that
    // no other program or workstation adds a row before the commit.
    virtual Result readChainEnd(QVector<QVariant>* tip) = 0;
    // A whole table's rows streamed out and in, for moving a clinic between stores (BulkRows.h).
    virtual Bulk::BulkRows& bulk() = 0;

    // The mark a change is looked for by when its commit goes unanswered; none where a commit always
    // answers.
    virtual std::optional<ChangeMark> markOf(qint64 auditId, const QString& hash) const = 0;
    // Whether the connection was lost, and whether the last call went without an answer in time.
    virtual bool lost() const = 0;
    virtual bool noAnswer() const = 0;
    // Whether the change of mark reached the store.
    virtual ResultOf<bool> landed(const ChangeMark& mark) = 0;
    // Lets go of every statement of the backend's own before the connection closes.
    virtual void release() = 0;
};

// A clinic's whole store opened apart from the windows' (Database::open's registry knows nothing of it),
// for moving a clinic between stores: the four files of a folder, or the clinic's database on a server,
// each table taken whole, every statement in the store's own dialect. Its tables stream out and in
// through BulkRows (a table a later upgrade makes, missing from an older file, streams out no rows).
// Failures are worded in English for the command line, each with its kind. Made by Database::openApart.
class StoreApart : public Bulk::BulkRows
{
public:
    enum class Access
    {
        Read,  // one snapshot of every table from the open on; nothing is written
        Write, // one transaction from the open on, kept only by commit()
    };

    // The store as messages name it: the server's database ("database kelvra on host:5432"), or the folder.
    virtual QString shown() const = 0;
    // The schema version of the tables of file (as the windows name it; one for every file on a server):
    // 0 when none is kept (a file from before versions were kept, a database without Kelvra's tables).
    virtual ResultOf<int> schemaVersion(const QString& file) = 0;
    // Makes the clinic's tables and their first rows inside the transaction where the store has none, or
    // checks those there and brings them up to date. The files are made with their tables before they
    // are opened: nothing is left to do there.
    virtual Result makeTables() = 0;
    // Every table of shapes is there with every field, each of its kind where the store keeps kinds; a
    // field Kelvra does not make fails too where nothing would keep it. A table a later upgrade makes
    // that an older file lacks is taken as empty.
    virtual Result fits(const QList<Bulk::TableShape>& shapes) = 0;
    // The codes more than one examinee holds, in code order.
    virtual ResultOf<QStringList> sharedCodes() = 0;
    // Keeps every other workstation and program from writing to the tables until the transaction ends.
    virtual Result lockAgainstWrites(const QList<Bulk::TableShape>& shapes) = 0;
    virtual Result removeRows(const Bulk::TableShape& shape) = 0;
    // The highest ID the store has given in the table, to rows taken away since too (0 when none).
    virtual ResultOf<qint64> highestIdGiven(const Bulk::TableShape& shape) = 0;
    // The IDs the store gives next in the table start past highest, whatever it gave before.
    virtual Result keepIdsPast(const Bulk::TableShape& shape, qint64 highest) = 0;
    // Keeps what was written; a store let go without it keeps nothing.
    virtual Result commit() = 0;
};
