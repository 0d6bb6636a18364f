#pragma once

#include "Result.h"
#include "ServerSchema.h"
#include "TableRows.h"

#include <QSqlQuery>

#include <memory>

namespace Migration {

// The clinic's six tables on a server, reached through one open connection, inside the one transaction
// the caller holds.
class ServerTables
{
public:
    explicit ServerTables(ServerConnection& connection) : m_connection(connection) {}

    // The six tables in the files' order, each field's kind from its column's type on the server. A field
    // missing or of another type fails, naming it.
    ResultOf<QList<TableShape>> shapes();
    // Whether the database holds Kelvra's tables at all, and their version when it does (0 when none).
    ResultOf<int> schemaVersion();
    // Keeps every other workstation from writing to the tables until the transaction ends.
    Result lockAgainstWrites(const QList<TableShape>& shapes);
    ResultOf<qint64> rowCount(const TableShape& shape);
    // The rows in ID order, read a page at a time.
    Result readRows(const TableShape& shape, const RowSink& sink);
    Result removeRows(const TableShape& shape);
    // Rows go to the server a batch at a time, one round trip each: a row a statement took 1.4 times as
    // long on a local server, and more over a network. finish() sends what is left; a table's rows are all
    // there only after it.
    Result insert(const TableShape& shape, const Row& row);
    Result finish(const TableShape& shape);
    // The IDs the server gives next in the table start past highest (from 1 when it is 0).
    Result keepIdsPast(const TableShape& shape, qint64 highest);
    // The last ID the server gave in the table, taken back or not (0 when none).
    ResultOf<qint64> lastIdGiven(const TableShape& shape);

private:
    Result failure(const QString& what, const QSqlQuery& q) const;

    ServerConnection& m_connection;
    // A prepared statement inserting rows, for a table and a number of rows.
    QSqlQuery* insertStatement(const TableShape& shape, int rows);

    std::unique_ptr<QSqlQuery> m_insert;
    QString m_insertTable;
    int m_insertRows = 0;
    QList<Row> m_pending;
};

} // namespace Migration
