#pragma once

#include "Result.h"
#include "StoreChoice.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The clinic's tables on a PostgreSQL server: the same six tables, fields and first rows as the four
// files, made from the same schema texts and item texts, plus the version of the tables in the one row of
// kelvra_schema. A unique constraint keeps two workstations from saving one examinee code twice.

// The version of the tables this build makes and works with, numbered as the files' schema versions are
// (SchemaUpgrade.h): the server's tables at a version are the files' tables at that version.
inline constexpr int ServerSchemaVersion = 4;
// The earliest version a start brings up to ServerSchemaVersion, making the tables added since.
inline constexpr int OldestServerSchemaVersion = 1;

// One connection to the clinic's server through Qt's QPSQL driver, open for as long as this object
// lives. Used on the thread that made it.
class ServerConnection
{
public:
    explicit ServerConnection(const ServerAddress& address);
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    // Whether the connection is open; a failure names the server and says why, in libpq's words.
    const Result& opened() const { return m_opened; }
    QSqlDatabase database() const { return QSqlDatabase::database(m_name, false); }
    const ServerAddress& address() const { return m_address; }

private:
    ServerAddress m_address;
    QString m_name;
    Result m_opened = Result::failure(FailureKind::ConnectionLost, QString());
};

// The statements that make the six tables on a server, in order: the files' schema statements with each
// column's type in PostgreSQL's words (the logo flag ch1 a boolean, as its check box writes it), an "ID"
// identity column on every table (the server has no rowid to address a row by), the unique constraint on
// IDE.Code. A failure names a schema statement that has
// no server form.
ResultOf<QStringList> ServerSchemaStatements();

// The statements that make kelvra_schema, the table of the tables' version, and its index.
QStringList ServerVersionTableStatements();

// When the database has none of the clinic's tables, makes them with their first rows (the QUS items
// among them) and the version, in one transaction; when it has them, checks the version and that every
// table holds every field, bringing tables of an earlier version up to this one. Two workstations
// starting at once on a new database both succeed: the second waits for the first and finds its tables. A database holding tables of these names not made by Kelvra,
// or made by a newer Kelvra, is left as it is and refused.
Result EnsureServerSchema(ServerConnection& connection);

// The same inside a transaction the caller has begun on the connection and ends itself, holding the start
// lock until then: for a caller whose own rows go in with the tables (a clinic moved onto the server), so
// that a failure anywhere leaves the database as it was.
Result EnsureServerSchemaWithin(ServerConnection& connection);

// The clinic's database as messages name it: "بانک name روي سرور host:port".
QString ServerShown(const ServerAddress& address);

// Adds a connection under name through Qt's QPSQL driver and opens it; a failure gives the reason in
// libpq's words (or names the missing driver package). The connection stays registered either way.
Result OpenServerConnection(const ServerAddress& address, const QString& name);

// What a start with a server chosen does first: connects and ensures the tables.
Result PrepareServer(const ServerAddress& address);
