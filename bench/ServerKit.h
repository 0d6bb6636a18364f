#pragma once

// What the benchmarks of the server store share: a private PostgreSQL server with one clinic database on
// it, made current for the program as a workstation's choice would make it; a libpq connection of the
// benchmark's own, beside the program's, with statements prepared once; and the examinees filled in.

#include "BenchKit.h"
#include "PgServer.h"
#include "StoreChoice.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

typedef struct pg_conn PGconn;

namespace ServerKit {

// A server of the benchmark's own with one new database on which the program's tables are made; the
// program's store is the database through the loopback port. ok() is false (after saying why on stderr)
// when the server cannot be started or the tables made.
class ClinicServer
{
public:
    explicit ClinicServer(const char* bench);
    ~ClinicServer();
    ClinicServer(const ClinicServer&) = delete;
    ClinicServer& operator=(const ClinicServer&) = delete;

    bool ok() const { return m_ok; }
    // The database through the loopback port, as a workstation names it.
    QString uri() const;
    const ServerAddress& address() const { return m_address; }

private:
    PgServer m_server;
    ServerAddress m_address;
    bool m_ok = false;
};

// Makes the program work on the server at uri, as a workstation chosen so does; false after saying why.
bool chooseServer(const QString& uri, const char* bench);

// One libpq connection of its own. A failure ends the benchmark, naming the statement.
class Connection
{
public:
    explicit Connection(const QString& uri);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    PGconn* handle() const { return m_conn; }
    void exec(const QByteArray& sql);
    // Sends rows of COPY ... FROM STDIN already begun.
    void copyData(const QByteArray& data);
    void copyEnd();
    QList<QByteArray> columnsOf(const QByteArray& table);

private:
    PGconn* m_conn = nullptr;
};

// A statement prepared once on a connection, its ? marks numbered as the server wants them; run as often
// as needed with text parameters. Every cell of every row is read, as the program reads them.
class Statement
{
public:
    Statement(Connection& connection, const QByteArray& sql);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Rows given; null parameters are written as a null QByteArray.
    int run(const QList<QByteArray>& parameters = {});
    // The first column of the first row of the last run, 0 when there was none.
    qint64 first() const { return m_first; }

private:
    PGconn* m_conn;
    QByteArray m_name;
    QByteArray m_sql;
    qint64 m_first = 0;
};

// ? marks as $1, $2...: the server's own placeholders. No text in the statements holds a ?.
QByteArray numbered(const QByteArray& sql);

// N examinees with codes "1".."N", each with an IDE, an Answer and a B2 row as the files' fill makes them,
// through COPY in one transaction, then the tables analysed as the server's autovacuum would.
void fillExaminees(Connection& db, int n, const BenchKit::ExamineeFill& fill = {});

} // namespace ServerKit
