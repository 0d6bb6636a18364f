/*
 * Lets the benchmarks run against PostgreSQL, through both the program's store setting and a
 * direct libpq connection. ClinicServer starts a server, creates the database and has
 * chooseServer() prepare it and make it the current store. Connection and Statement then query it
 * directly, and fillExaminees() loads the same rows as the SQLite fill, but by COPY. Setting up
 * the server reports failure and returns, while errors on a direct connection end the process.
 */
#include "ServerKit.h"

#include "ServerSchema.h"

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>

namespace ServerKit {

namespace {

// Takes the length of every value read; being volatile, it keeps the reads from being optimised
// away.
volatile size_t g_sink = 0;

// The message belongs to the connection, not to a result, so callers can clear their result before
// coming here.
[[noreturn]] void die(const QByteArray& what, PGconn* conn)
{
    std::fprintf(stderr, "%s: %s: %s\n", BenchKit::programName().constData(), what.constData(),
                 conn ? PQerrorMessage(conn) : "?");
    std::exit(1);
}

// Ends the benchmark unless the result has the status wanted; the result is cleared either way.
void expect(PGresult* result, ExecStatusType wanted, const QByteArray& what, PGconn* conn)
{
    // The status has to be taken before PQclear frees the result. libpq reports a null result as a
    // fatal error, so that case ends in die() too.
    const bool ok = PQresultStatus(result) == wanted;
    PQclear(result);
    if (!ok)
        die(what, conn);
}

// Gives each prepared statement its own name, bench1, bench2 and so on, as a name can be prepared
// only once in a session.
int g_statements = 0;

// Must match the SQLite fill's lists in content and order, or the two stores hold different
// people.
const char* const FirstNames[] = {"Sara", "Nima", "Leila", "Omid", "Mina", "Kian", "Parisa", "Reza"};
const char* const LastNames[] = {"Karimi", "Ahmadi", "Rostami", "Moradi", "Jafari", "Hosseini", "Sadeghi"};
const char* const Groups[] = {"A", "B", "C", "D", "E", "F", "G"};

} // namespace

ClinicServer::ClinicServer(const char* bench)
{
    if (!PgServer::installed()) {
        std::fprintf(stderr, "%s: no PostgreSQL server programs in %s\n", bench, qPrintable(PgServer::programDir()));
        return;
    }
    if (!m_server.start() || !m_server.createDatabase(QStringLiteral("clinic"), PgServer::Superuser)) {
        std::fprintf(stderr, "%s: %s\n", bench, qPrintable(m_server.error()));
        return;
    }
    // Reached only with the server running and its database created; the earlier returns leave the
    // current store as it was.
    m_ok = chooseServer(uri(), bench);
    if (m_ok)
        m_address = CurrentStore().server;
}

ClinicServer::~ClinicServer()
{
    // The current store is shared by the whole process. This body runs before m_server is
    // destroyed, so the store stops naming the server first.
    SetCurrentStore(StoreChoice());
}

QString ClinicServer::uri() const
{
    return m_server.loopbackUri(QStringLiteral("clinic"), PgServer::Superuser);
}

bool chooseServer(const QString& uri, const char* bench)
{
    const auto address = ParseServerUri(uri, QStringLiteral("bench"));
    if (!address) {
        std::fprintf(stderr, "%s: %s\n", bench, qPrintable(address.result().message()));
        return false;
    }
    // The store is switched only after the address parses and the tables are prepared; a failure
    // in either leaves the earlier choice in force.
    if (const Result prepared = PrepareServer(address.value()); !prepared) {
        std::fprintf(stderr, "%s: %s\n", bench, qPrintable(prepared.message()));
        return false;
    }
    StoreChoice choice;
    choice.onServer = true;
    choice.server = address.value();
    choice.source = QStringLiteral("bench");
    SetCurrentStore(choice);
    return true;
}

// ---------------------------------------------------------------------------------------------------------

Connection::Connection(const QString& uri)
{
    m_conn = PQconnectdb(uri.toUtf8().constData());
    if (PQstatus(m_conn) != CONNECTION_OK)
        die("connect", m_conn);
}

Connection::~Connection()
{
    PQfinish(m_conn);
}

void Connection::exec(const QByteArray& sql)
{
    PGresult* r = PQexec(m_conn, sql.constData());
    const ExecStatusType status = PQresultStatus(r);
    PQclear(r);
    // COPY ... FROM STDIN answers PGRES_COPY_IN, which counts as success here; copyData() and then
    // copyEnd() must follow before the connection takes another command.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_COPY_IN)
        die(sql, m_conn);
}

void Connection::copyData(const QByteArray& data)
{
    if (PQputCopyData(m_conn, data.constData(), int(data.size())) != 1)
        die("COPY data", m_conn);
}

void Connection::copyEnd()
{
    // A null message ends the COPY normally; a text here would make the server fail it.
    if (PQputCopyEnd(m_conn, nullptr) != 1)
        die("COPY end", m_conn);
    // The server's verdict on the rows arrives only now, so a malformed line shows up here and not
    // in copyData(). Reading on until null completes the command.
    expect(PQgetResult(m_conn), PGRES_COMMAND_OK, "COPY", m_conn);
    while (PGresult* more = PQgetResult(m_conn))
        PQclear(more);
}

QList<QByteArray> Connection::columnsOf(const QByteArray& table)
{
    const QByteArray sql = "SELECT column_name FROM information_schema.columns WHERE table_schema = "
                           "current_schema() AND table_name = $1 ORDER BY ordinal_position";
    // Compared as a value, so case counts: "Answer" is found, "answer" is not. An unknown table
    // gives an empty list.
    const char* values[] = {table.constData()};
    PGresult* r = PQexecParams(m_conn, sql.constData(), 1, nullptr, values, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        PQclear(r);
        die(sql, m_conn);
    }
    QList<QByteArray> out;
    for (int i = 0; i < PQntuples(r); ++i)
        out << PQgetvalue(r, i, 0);
    PQclear(r);
    return out;
}

// Lets benchmarks write SQLite's placeholders: "a = ? AND b = ?" becomes "a = $1 AND b = $2".
// Every question mark is replaced, even inside a quoted literal, so the SQL may use them only for
// parameters.
QByteArray numbered(const QByteArray& sql)
{
    QByteArray out;
    int n = 0;
    for (char c : sql) {
        if (c == '?')
            out += '$' + QByteArray::number(++n);
        else
            out += c;
    }
    return out;
}

Statement::Statement(Connection& connection, const QByteArray& sql)
    : m_conn(connection.handle()), m_name("bench" + QByteArray::number(++g_statements)), m_sql(numbered(sql))
{
    // No parameter types are given, so the server infers them. The statement lives in this
    // connection's session, and the Connection must outlast it.
    expect(PQprepare(m_conn, m_name.constData(), m_sql.constData(), 0, nullptr), PGRES_COMMAND_OK, m_sql, m_conn);
}

int Statement::run(const QList<QByteArray>& parameters)
{
    std::vector<const char*> values;
    values.reserve(size_t(parameters.size()));
    // A null QByteArray is sent as SQL NULL, an empty one as an empty string. The pointers refer
    // to the caller's list, which stays alive during the call.
    for (const QByteArray& p : parameters)
        values.push_back(p.isNull() ? nullptr : p.constData());
    PGresult* r = PQexecPrepared(m_conn, m_name.constData(), int(values.size()), values.data(), nullptr,
                                 nullptr, 0);
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        PQclear(r);
        die(m_sql, m_conn);
    }
    const int rows = PQntuples(r);
    const int columns = PQnfields(r);
    for (int i = 0; i < rows; ++i) {
        for (int c = 0; c < columns; ++c) {
            PQgetvalue(r, i, c);
            g_sink = g_sink + size_t(PQgetlength(r, i, c));
        }
    }
    // The first row's first column, unlike the SQLite Statement, which keeps the last row's; 0
    // when there is none. It is read before PQclear frees the text.
    m_first = rows > 0 && columns > 0 ? std::atoll(PQgetvalue(r, 0, 0)) : 0;
    PQclear(r);
    return rows;
}

// ---------------------------------------------------------------------------------------------------------

void fillExaminees(Connection& db, int n, const BenchKit::ExamineeFill& fill)
{
    // The answer rows' items, in their stored order; the server's ID comes last and is left to it.
    QList<QByteArray> items[2] = {db.columnsOf("Answer"), db.columnsOf("B2")};
    // Code and Group are written by hand at the head of each line below, so only the answer items
    // may remain.
    for (QList<QByteArray>& half : items) {
        half.removeAll("ID");
        half.removeAll("Code");
        half.removeAll("Group");
    }
    QList<QByteArray> answers;
    for (char d = fill.firstAnswer; d <= fill.lastAnswer; ++d)
        answers << QByteArray(1, d);
    const unsigned choices = unsigned(answers.size());
    // Same seed and formula as the SQLite fill; changing one alone would make the stores' answers
    // differ.
    unsigned seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };

    // Row by row as the files' fill draws them, so both stores hold the same answers.
    QByteArray ide, halves[2];
    for (int i = 1; i <= n; ++i) {
        const QByteArray code = QByteArray::number(i);
        const QByteArray group = fill.fullRecords ? Groups[i % 7] : "C";
        if (fill.fullRecords) {
            ide += code + '\t' + FirstNames[i % 8] + '\t' + LastNames[i % 7] + '\t' + (i % 2 ? "مرد" : "زن") +
                   '\t' + QByteArray::number(18 + i % 50) + '\t' + (i % 3 ? "متأهل" : "مجرد") + "\tBA\t" +
                   "1402/" + QByteArray::number(1 + i % 12) + '/' + QByteArray::number(1 + i % 29) +
                   "\tteacher\t" + group + '\n';
        } else {
            // \N is COPY's mark for NULL. The six fields from Jens to Time get it, where the
            // SQLite fill leaves those columns out.
            ide += code + "\tSara\tKarimi\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t" + group + '\n';
        }
        // Answers are drawn for both tables in turn for each examinee, but kept in two buffers,
        // because a connection runs one COPY at a time.
        for (int h = 0; h < 2; ++h) {
            halves[h] += code + '\t' + group;
            for (qsizetype item = 0; item < items[h].size(); ++item)
                halves[h] += '\t' + answers.at(qsizetype(next() % choices));
            halves[h] += '\n';
        }
    }
    auto quotedList = [](const QList<QByteArray>& names) {
        QByteArray list;
        for (const QByteArray& name : names)
            list += (list.isEmpty() ? "" : ",") + BenchKit::quoted(name);
        return list;
    };
    db.exec("BEGIN");
    db.exec("COPY \"IDE\" (\"Code\",\"FName\",\"LName\",\"Jens\",\"Sen\",\"Taahol\",\"Tahsil\",\"Date\",\"Time\","
            "\"Group\") FROM STDIN");
    db.copyData(ide);
    db.copyEnd();
    const char* const tables[2] = {"Answer", "B2"};
    for (int h = 0; h < 2; ++h) {
        // This column list must follow the order of the buffered lines: code, group, then the
        // items. The names are quoted because PostgreSQL folds unquoted ones to lower case.
        db.exec(QByteArray("COPY ") + BenchKit::quoted(tables[h]) + " (\"Code\",\"Group\"," + quotedList(items[h]) +
                ") FROM STDIN");
        db.copyData(halves[h]);
        db.copyEnd();
    }
    db.exec("COMMIT");
    // Gives the planner statistics on the new rows, so timed queries are not planned as if the
    // tables were still unfilled.
    db.exec("ANALYZE");
}

} // namespace ServerKit
