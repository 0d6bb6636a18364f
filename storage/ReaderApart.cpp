#include "ReaderApart.h"

#include "Catalogue.h"
#include "Database.h"
#include "FileBackend.h"
#include "ServerBackend.h"
#include "ServerSchema.h"
#include "ServerWatchdog.h"
#include "StoreFailure.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QUuid>

#include <vector>

#include <sys/socket.h>

#include <libpq-fe.h>
#include <sqlite3.h>

void ReadingStop::request()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_stop = true;
    if (m_reading)
        sqlite3_interrupt(m_reading);
    // shutdown(), never close(): libpq still owns the descriptor.
    if (m_socket >= 0)
        ::shutdown(m_socket, SHUT_RDWR);
}

bool ReadingStop::reading(sqlite3* db)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_reading = db;
    return !m_stop;
}

bool ReadingStop::readingSocket(int socket)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_socket = socket;
    return !m_stop;
}

namespace {

const QString StoppedText = QStringLiteral("stopped");

Result stoppedFailure()
{
    return Result::failure(FailureKind::Cancelled, StoppedText);
}

// The examinee file opened read-only, one snapshot for every read; nothing of the file's schema is run.
class FileReader final : public ReaderApart
{
public:
    FileReader(sqlite3* db, ReadingStop* stop) : m_db(db), m_stop(stop) {}
    ~FileReader() override
    {
        if (m_stop)
            m_stop->reading(nullptr);
        sqlite3_close(m_db);
    }

    static std::unique_ptr<ReaderApart> open(const QString& path, ReadingStop* stop, Result* failed)
    {
        sqlite3* db = nullptr;
        const int opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        auto reader = std::make_unique<FileReader>(db, stop);
        if (opened != SQLITE_OK) {
            *failed = reader->failure(opened);
            return nullptr;
        }
        // A write of the windows holds the file only for its commit.
        sqlite3_busy_timeout(db, 10000);
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
        if (stop && !stop->reading(db)) {
            *failed = stoppedFailure();
            return nullptr;
        }
        if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
            *failed = reader->failure(SQLITE_ERROR);
            return nullptr;
        }
        return reader;
    }

    ResultOf<bool> hasTable(const QString& table) override
    {
        bool found = false;
        const int rc = run("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?", table, 1,
                           [&](const char* const*, const int*) { found = true; });
        if (rc != SQLITE_DONE)
            return outcome(rc);
        return found;
    }

    Result stream(const QString& sql, int columns, const OnRow& onRow) override
    {
        return outcome(run(FileBackend::dialectOf(sql), QString(), columns, onRow));
    }

private:
    Result failure(int rc) const
    {
        return Result::failure(KindOfFileCode(m_db ? sqlite3_extended_errcode(m_db) : rc, true),
                               QStringLiteral("%1: %2").arg(ShownFileName(DbFiles::Examinees),
                                                           QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc))));
    }
    Result outcome(int rc) const
    {
        if (m_stop && m_stop->requested())
            return stoppedFailure();
        return rc == SQLITE_DONE ? Result::success() : failure(rc);
    }
    int run(const QString& text, const QString& bound, int columns, const OnRow& onRow)
    {
        const QByteArray sql = text.toUtf8();
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &stmt, nullptr);
        if (rc != SQLITE_OK)
            return rc;
        const QByteArray value = bound.toUtf8();
        if (!bound.isNull())
            sqlite3_bind_text(stmt, 1, value.constData(), int(value.size()), SQLITE_STATIC);
        std::vector<const char*> cells(static_cast<size_t>(columns));
        std::vector<int> lengths(static_cast<size_t>(columns));
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (sqlite3_column_count(stmt) != columns)
                continue;
            for (int c = 0; c < columns; ++c) {
                cells[size_t(c)] = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                lengths[size_t(c)] = sqlite3_column_bytes(stmt, c);
            }
            onRow(cells.data(), lengths.data());
        }
        sqlite3_finalize(stmt);
        return rc;
    }

    sqlite3* m_db;
    ReadingStop* m_stop;
};

// A connection of its own to the clinic's server in a read-only, repeatable-read transaction; a cursor
// hands the rows over a batch at a time, so a stop is seen between batches and no batch waits long.
class ServerReader final : public ReaderApart
{
public:
    ServerReader(const ServerAddress& address, ReadingStop* stop)
        : m_address(address), m_stop(stop), m_name(QStringLiteral("kelvra-apart:") + QUuid::createUuid().toString())
    {
    }
    ~ServerReader() override
    {
        if (m_stop)
            m_stop->readingSocket(-1);
        if (m_conn && PQstatus(m_conn) == CONNECTION_OK) {
            ServerWatch watch(PQsocket(m_conn), Database::answerWait());
            PQclear(PQexec(m_conn, "ROLLBACK"));
        }
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }

    static std::unique_ptr<ReaderApart> open(const ServerAddress& address, ReadingStop* stop, Result* failed)
    {
        auto reader = std::make_unique<ServerReader>(address, stop);
        Result opened = OpenServerConnection(address, reader->m_name);
        if (opened) {
            QSqlDatabase db = QSqlDatabase::database(reader->m_name, false);
            const QVariant native = db.driver()->handle();
            if (native.isValid() &&
                (qstrcmp(native.typeName(), "pg_conn*") == 0 || qstrcmp(native.typeName(), "PGconn*") == 0))
                reader->m_conn = *static_cast<PGconn* const*>(native.constData());
            if (!reader->m_conn)
                opened = Result::failure(FailureKind::ConnectionLost,
                                         QStringLiteral("راه انداز PostgreSQL برنامه راه دسترسي به اتصال خود را نمي دهد."));
        }
        if (!opened) {
            *failed = Result::failure(opened.kind() == FailureKind::Other ? FailureKind::ConnectionLost : opened.kind(),
                                      QStringLiteral("به %1 وصل نشد.\n%2").arg(ServerShown(address), opened.message()));
            return nullptr;
        }
        if (stop && !stop->readingSocket(PQsocket(reader->m_conn))) {
            *failed = stoppedFailure();
            return nullptr;
        }
        reader->call("BEGIN READ ONLY ISOLATION LEVEL REPEATABLE READ", 0, nullptr);
        if (!reader->m_failure) {
            *failed = reader->m_failure;
            return nullptr;
        }
        return reader;
    }

    ResultOf<bool> hasTable(const QString& table) override
    {
        bool found = false;
        const QByteArray name = QStringLiteral("\"%1\"").arg(table).toUtf8();
        const char* values[1] = {name.constData()};
        call("SELECT to_regclass($1) IS NOT NULL", 1,
             [&](const char* const* cells, const int*) { found = cells[0] && cells[0][0] == 't'; }, values);
        if (!m_failure)
            return m_failure;
        return found;
    }

    Result stream(const QString& sql, int columns, const OnRow& onRow) override
    {
        call("DECLARE apart NO SCROLL CURSOR FOR " + ServerBackend::dialectOf(sql).toUtf8(), 0, nullptr);
        while (m_failure && !(m_stop && m_stop->requested()) && call("FETCH 2000 FROM apart", columns, onRow) > 0) {
        }
        call("CLOSE apart", 0, nullptr);
        if (m_stop && m_stop->requested())
            return stoppedFailure();
        return m_failure;
    }

private:
    // One call under the watchdog, as the windows' calls are; its rows to onRow, their count returned.
    int call(const QByteArray& sql, int columns, const OnRow& onRow, const char* const* values = nullptr)
    {
        if (!m_failure)
            return 0;
        ServerWatch watch(PQsocket(m_conn), Database::answerWait());
        PGresult* res = values ? PQexecParams(m_conn, sql.constData(), 1, nullptr, values, nullptr, nullptr, 0)
                               : PQexec(m_conn, sql.constData());
        const bool fired = watch.end();
        const ExecStatusType status = PQresultStatus(res);
        int rows = 0;
        if (status == PGRES_TUPLES_OK && onRow && PQnfields(res) == columns) {
            rows = PQntuples(res);
            std::vector<const char*> cells(static_cast<size_t>(columns));
            std::vector<int> lengths(static_cast<size_t>(columns));
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < columns; ++c) {
                    cells[size_t(c)] = PQgetisnull(res, r, c) ? nullptr : PQgetvalue(res, r, c);
                    lengths[size_t(c)] = PQgetlength(res, r, c);
                }
                onRow(cells.data(), lengths.data());
            }
        } else if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const QString why = fired ? QStringLiteral("%1 در %2 ثانيه پاسخي نداد و اتصال به آن بسته شد.")
                                            .arg(ServerShown(m_address))
                                            .arg((Database::answerWait() + 999) / 1000)
                                      : QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(m_conn)).trimmed();
            const bool lost = fired || PQstatus(m_conn) != CONNECTION_OK;
            m_failure = Result::failure(lost ? FailureKind::ConnectionLost : FailureKind::Other,
                                        QStringLiteral("%1: %2").arg(ServerShown(m_address), WithoutParameterValues(m_address, why)));
        }
        PQclear(res);
        return rows;
    }

    ServerAddress m_address;
    ReadingStop* m_stop;
    QString m_name;
    PGconn* m_conn = nullptr;
    Result m_failure = Result::success();
};

} // namespace

ReaderApart::Source ReaderApart::SourceNow()
{
    Source s;
    const StoreChoice& store = CurrentStore();
    s.onServer = store.onServer;
    if (s.onServer)
        s.server = store.server;
    else
        s.path = QFileInfo(ResolvePath(DbFiles::Examinees)).absoluteFilePath();
    return s;
}

std::unique_ptr<ReaderApart> ReaderApart::Open(const Source& source, ReadingStop* stop, Result* failed)
{
    return source.onServer ? ServerReader::open(source.server, stop, failed) : FileReader::open(source.path, stop, failed);
}

bool StoppedReading(const Result& r)
{
    return !r && r.kind() == FailureKind::Cancelled && r.message() == StoppedText;
}
