#pragma once

#include "BulkRows.h"
#include "StoreBackend.h"
#include "ServerWatchdog.h"
#include "StoreChoice.h"

#include <QByteArray>
#include <QHash>

#include <memory>
#include <optional>

struct pg_conn;
class ReaderApart;
class ReadingStop;
namespace AuditChain {
struct Trail;
}

// The clinic's tables on its PostgreSQL server, shared by several workstations: rows addressed by their
// ID, texts compared by code point whatever the database's collation, rows checked before a write held to
// the commit. Reads go through libpq with statements the server prepares once; every call is bounded by
// the watchdog (ServerWatchdog.h); a lost connection is opened afresh before the next action, and a commit
// that went unanswered is looked for by its last audit row.
class ServerBackend final : public StoreBackend
{
public:
    static std::shared_ptr<Database> open(const QString& key, const ServerAddress& address, QString* error,
                                          FailureKind* kind);
    // The one audit trail of the clinic's database on server, walked and checked through a connection of
    // its own.
    static QList<AuditChain::Trail> trails(const ServerAddress& server);
    // The clinic's database on the server taken whole (StoreApart), on a connection of its own; nullptr
    // with *failed set.
    static std::unique_ptr<StoreApart> apart(const ServerAddress& address, StoreApart::Access access, Result* failed);
    // The clinic's database on the server read apart (ReaderApart.h), on a connection of its own.
    static std::unique_ptr<ReaderApart> readerApart(const ServerAddress& address, ReadingStop* stop, Result* failed);

    ServerBackend(Database& db, const ServerAddress& address);
    ~ServerBackend() override;

    // A statement with the marks of StoreDialect in this store's words, for readings on connections of
    // their own (ReaderApart).
    static QString dialectOf(const QString& sql);
    const QString& rowKey() const override;
    const QString& textOrder() const override;
    const QString& heldToCommit() const override;
    bool sharedByWorkstations() const override { return true; }

    Result ready() override { return reconnect(); }
    Result stillThere() const override;
    Result failure(Outcome outcome, bool reading, const QString& detail) const override;
    Outcome noteFailure(const QSqlError& error, QString* why) override;
    bool pauseForOthers() override { return false; }
    void callStarts() override;
    void callEnds() override;

    Result read(const QString& sql, const QVariantList& args, QVector<QVariant>* row) override;
    Result readFirstCells(const QString& sql, const QVariantList& args, const CellRow& onRow) override;
    Result readAll(const QString& sql, const QVariantList& args, QVector<QVector<QVariant>>* rows) override;
    Result readTextRows(const QString& sql, const QVariantList& args, const CellRow& onRow) override;
    Result writeInTransaction(const QString& sql, const QVariantList& args) override;
    Result control(const QString& sql) override;
    sqlite3_stmt* keptWrite(const QString&, Result*) override { return nullptr; }
    Result stepKept(sqlite3_stmt*) override;

    QString inserting(const QString& sql) const override;
    qint64 insertedId(QSqlQuery& ran) const override;
    // Qt's driver would leave a forward-only statement's end unread on the connection until its next
    // statement, and the reads through libpq in between would find the connection busy; read whole,
    // nothing is left pending.
    bool forwardOnly() const override { return false; }
    const QString& columnsQuery() const override;
    void shownColumns(const QString& table, QStringList* names) const override;
    Result readChainEnd(QVector<QVariant>* tip) override;
    Bulk::BulkRows& bulk() override;

    std::optional<ChangeMark> markOf(qint64 auditId, const QString& hash) const override;
    bool lost() const override { return m_lost; }
    bool noAnswer() const override { return m_noAnswer; }
    ResultOf<bool> landed(const ChangeMark& mark) override;
    void release() override {}

private:
    using RowOf = std::function<void(const QByteArrayView* cells, const unsigned* types, int count)>;
    // Opens the connection again after it was lost, so the next action works once the server is back; a
    // failure says why. Nothing to do while the connection holds.
    Result reconnect();
    // Sets the session's limits on a fresh connection: how long a statement waits for another
    // workstation's locks.
    bool prepareSession(QString* why);
    // The connection's libpq handle under Qt's driver, nullptr when there is none.
    pg_conn* handle() const;
    // Runs a read through the handle, one row at a time to onRow (cells as text, a null cell a null view;
    // types are the column types' OIDs), or the first row only.
    Outcome readByServer(const QString& sql, const QVariantList& args, bool firstOnly, const RowOf& onRow,
                         QString* why);
    Outcome noteServerFailure(const QString& state, const QString& message, QString* why);
    // Runs one QtSql call under the watchdog.
    template <typename Call> auto watched(Call call);

    Database& m_db;
    ServerAddress m_address;
    // The server's SQLSTATE of the last statement that failed there; empty when the server gave none.
    QString m_lastState;
    QHash<QString, QByteArray> m_serverStatements; // statement text -> name the server prepared it under
    bool m_lost = false;     // the connection broke; the next action opens it afresh
    bool m_noAnswer = false; // the last call went without an answer past Database::answerWait()
    int m_backend = 0;       // this session's process on the server, and when it began
    QString m_backendStart;
    std::optional<ServerWatch> m_watch; // the QtSql call under way
    std::unique_ptr<Bulk::BulkRows> m_bulk;
};

// The server's tables read and written whole through COPY in PostgreSQL's binary form, on an open QtSql
// connection to the server (named connectionName) through its libpq handle, in the transaction the
// connection holds: a table's rows go in as one COPY ... FROM STDIN and come out in ID order as one COPY
// ... TO STDOUT, a row at a time, never the whole table in memory. The fields' types are the shape's:
// text, bytea, boolean, the ID a bigint. Where the connection's calls are bounded (the windows' own),
// starts and ends bracket each call.
class ServerBulk final : public Bulk::BulkRows
{
public:
    explicit ServerBulk(const QString& connectionName, std::function<void()> starts = {},
                        std::function<void()> ends = {});

    Result streamOut(const Bulk::TableShape& shape, const Bulk::RowSink& sink) override;
    std::unique_ptr<Bulk::RowWriter> streamIn(const Bulk::TableShape& shape, Result* failed) override;

private:
    pg_conn* handle() const;

    QString m_connection;
    std::function<void()> m_starts;
    std::function<void()> m_ends;
};
