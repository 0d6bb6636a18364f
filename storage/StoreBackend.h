#pragma once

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
namespace Bulk {
class BulkRows;
}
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
