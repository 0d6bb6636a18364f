#pragma once

#include "Result.h"
#include "ServerBackend.h"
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
    explicit ServerTables(ServerConnection& connection)
        : m_connection(connection), m_bulk(connection.database().connectionName())
    {
    }

    // The six tables in the files' order, each field's kind from its column's type on the server. A field
    // missing or of another type fails, naming it.
    ResultOf<QList<TableShape>> shapes();
    // Whether the database holds Kelvra's tables at all, and their version when it does (0 when none).
    ResultOf<int> schemaVersion();
    // Keeps every other workstation from writing to the tables until the transaction ends.
    Result lockAgainstWrites(const QList<TableShape>& shapes);
    ResultOf<qint64> rowCount(const TableShape& shape);
    // The rows in ID order, as one stream from the server.
    Result readRows(const TableShape& shape, const Bulk::RowSink& sink);
    Result removeRows(const TableShape& shape);
    // Takes the table's rows, each with its ID, as one stream to the server; they are all there only after
    // the writer's finish(). nullptr with *failed set.
    std::unique_ptr<Bulk::RowWriter> writer(const TableShape& shape, Result* failed);
    // The IDs the server gives next in the table start past highest (from 1 when it is 0).
    Result keepIdsPast(const TableShape& shape, qint64 highest);
    // The last ID the server gave in the table, taken back or not (0 when none).
    ResultOf<qint64> lastIdGiven(const TableShape& shape);

private:
    Result failure(const QString& what, const QSqlQuery& q) const;

    ServerConnection& m_connection;
    ServerBulk m_bulk;
};

} // namespace Migration
