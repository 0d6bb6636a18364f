#include "Database.h"

#include "Catalogue.h"
#include "SchemaUpgrade.h"
#include "ServerSchema.h"
#include "ServerWatchdog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QTimer>
#include <QVarLengthArray>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace {
struct Entry
{
    Database* raw = nullptr;
    std::weak_ptr<Database> weak;
};

QHash<QString, Entry>& registry()
{
    static QHash<QString, Entry> open;
    return open;
}

int g_live = 0;
int g_answerWaitMs = 10000;
int g_serial = 0;
// -1 until the first open has compared the libraries.
int g_sameLibrary = -1;
bool g_wantHandle = true;

// Files found damaged since the start, by path, with the message a write to one fails with.
QHash<QString, QString>& refusedWrites()
{
    static QHash<QString, QString> refused;
    return refused;
}

// One user action's share of waiting for other programs' locks.
struct Waiting
{
    int budgetMs = 5000;
    bool counting = false;
    qint64 spentMs = 0;
};

Waiting& waiting()
{
    static Waiting w;
    return w;
}

// Pauses briefly for another program to let go of a file; false once this action has waited its share.
bool pauseForOtherProgram()
{
    Waiting& w = waiting();
    if (!w.counting) {
        w.counting = true;
        w.spentMs = 0;
        // The action is over when control is back in the event loop; the next one may wait afresh.
        QTimer::singleShot(0, [] { waiting().counting = false; });
    }
    const qint64 left = w.budgetMs - w.spentMs;
    if (left <= 0)
        return false;
    QElapsedTimer clock;
    clock.start();
    QThread::msleep(static_cast<unsigned long>(std::min<qint64>(10, left)));
    w.spentMs += std::max<qint64>(1, clock.elapsed());
    return true;
}

bool busyCode(int code)
{
    return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
}

int nativeCode(const QSqlError& e)
{
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    return ok ? code : 0;
}

bool busyError(const QSqlError& e)
{
    return busyCode(nativeCode(e));
}

// The kind of a statement's failure, from SQLite's extended result code.
FailureKind kindOfCode(int code, bool reading)
{
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return FailureKind::Busy;
    case SQLITE_CONSTRAINT:
        return (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY)
                   ? FailureKind::Duplicate
                   : FailureKind::Other;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return FailureKind::Damaged;
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return FailureKind::DiskFullOrReadOnly;
    case SQLITE_IOERR:
        // A write that the file system refused (no room, past a size limit); a read that failed is a file
        // that cannot be read back.
        return reading ? FailureKind::Damaged : FailureKind::DiskFullOrReadOnly;
    case SQLITE_CANTOPEN:
        return FailureKind::NotFound;
    default:
        return FailureKind::Other;
    }
}

QString busyMessage(const QString& shown)
{
    return QStringLiteral("فايل %1 ").arg(shown) + QStringLiteral("در دست برنامه ديگري است") +
           QStringLiteral(" و اکنون خوانده يا نوشته نمي شود؛ پس از بسته شدن آن برنامه دوباره امتحان کنيد.");
}

QString movedMessage(const QString& shown)
{
    return QStringLiteral("فايل %1 از جاي خود برداشته يا با فايل ديگري عوض شده است؛ "
                          "اين پنجره را ببنديد و دوباره باز کنيد.")
        .arg(shown);
}

// The server's SQLSTATEs that mean the connection itself is gone (or going): the server shut down or
// restarted, the network broke, the session was ended by its administrator.
bool connectionState(const QString& state)
{
    return state.isEmpty() || state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") ||
           state == QLatin1String("57P02") || state == QLatin1String("57P03");
}

// Another workstation holds what the statement needs: a lock waited for past the session's limit, a
// deadlock the server broke, a serialisation the server refused.
bool heldState(const QString& state)
{
    return state == QLatin1String("55P03") || state == QLatin1String("40P01") || state == QLatin1String("40001");
}

FailureKind kindOfState(const QString& state, bool lost)
{
    if (lost)
        return FailureKind::ConnectionLost;
    if (heldState(state))
        return FailureKind::Busy;
    if (state == QLatin1String("23505"))
        return FailureKind::Duplicate;
    if (state == QLatin1String("53100") || state == QLatin1String("25006"))
        return FailureKind::DiskFullOrReadOnly;
    if (state.startsWith(QLatin1String("XX")))
        return FailureKind::Damaged;
    return FailureKind::Other;
}

QString serverReason(const QSqlError& e)
{
    const QString text = e.databaseText().trimmed();
    return text.isEmpty() ? e.text().trimmed() : text;
}

// A statement with ? placeholders in the server's numbered form; quoted texts and names are left alone.
QByteArray numberedPlaceholders(const QString& sql)
{
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    QChar quote;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++n);
            continue;
        }
        out += c;
    }
    return out.toUtf8();
}

// A cell of a server's row as the QtSql reads give it, by the column's type.
QVariant serverValue(const QByteArrayView& cell, unsigned type)
{
    if (cell.isNull())
        return QVariant();
    switch (type) {
    case 20: // int8
    case 21: // int2
    case 23: // int4
        return QByteArray(cell.data(), cell.size()).toLongLong();
    case 16: // bool
        return cell.size() > 0 && cell[0] == 't';
    case 700: // float4
    case 701: // float8
        return QByteArray(cell.data(), cell.size()).toDouble();
    case 17: { // bytea, in its hex text form
        size_t length = 0;
        unsigned char* bytes =
            PQunescapeBytea(reinterpret_cast<const unsigned char*>(QByteArray(cell.data(), cell.size()).constData()),
                            &length);
        QByteArray out(reinterpret_cast<const char*>(bytes), qsizetype(length));
        PQfreemem(bytes);
        return out;
    }
    default:
        return QString::fromUtf8(cell.data(), cell.size());
    }
}

// The server gave no answer within the bound and the connection to it was closed. A read, or a write
// inside a transaction (which ends with the connection), changed nothing; a write on its own may have
// landed before the server stopped.
QString noAnswerMessage(const QString& shown, bool changedNothing)
{
    const QString head = QStringLiteral("%1 در %2 ثانيه پاسخي نداد و اتصال به آن بسته شد؛ ")
                             .arg(shown)
                             .arg((g_answerWaitMs + 999) / 1000);
    return head + (changedNothing ? QStringLiteral("چيزي تغيير نکرد و آنچه در اين پنجره وارد کرده ايد سر جاي "
                                                   "خود مانده است. پس از پاسخ دادن سرور دوباره امتحان کنيد.")
                                  : QStringLiteral("معلوم نيست اين تغيير به آن رسيده است يا نه. پس از پاسخ "
                                                   "دادن سرور ببينيد چه در آن ثبت است."));
}

QString lostMessage(const QString& shown)
{
    return QStringLiteral("ارتباط با %1 قطع شد؛ آنچه در اين پنجره وارد کرده ايد سر جاي خود مانده است. "
                          "پس از برقرار شدن ارتباط دوباره امتحان کنيد.")
        .arg(shown);
}

// Whether Qt's SQLite plugin and this program use one and the same SQLite library, so that the handle the
// plugin opened may be used with the functions linked here.
bool sameLibrary(const QSqlDatabase& db, sqlite3* handle)
{
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT sqlite_version(), sqlite_source_id()")) || !q.next())
            return false;
        if (q.value(0).toString() != QLatin1String(sqlite3_libversion()) ||
            q.value(1).toString() != QLatin1String(sqlite3_sourceid()))
            return false;
    }
    // The plugin's calls into SQLite must land in the library linked here, not in a copy of its own: the
    // plugin is the module holding its driver's code, and asked for sqlite3_libversion it must give ours.
    const QSqlDriver* driver = db.driver();
    void* vtable = nullptr;
    std::memcpy(&vtable, static_cast<const void*>(driver), sizeof vtable);
    Dl_info info{};
    if (!vtable || !dladdr(vtable, &info) || !info.dli_fname)
        return false;
    void* plugin = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (!plugin)
        return false;
    void* symbol = dlsym(plugin, "sqlite3_libversion");
    dlclose(plugin);
    if (!symbol)
        return false;
    using Version = const char* (*)();
    Version theirs = nullptr;
    std::memcpy(&theirs, &symbol, sizeof theirs);
    // The same function gives the same static text.
    if (theirs() != sqlite3_libversion())
        return false;
    // And the handle's file is served by this library's own default file system layer.
    sqlite3_vfs* vfs = nullptr;
    return sqlite3_file_control(handle, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) == SQLITE_OK && vfs &&
           vfs == sqlite3_vfs_find(nullptr);
}

bool identify(const QString& path, quint64* device, quint64* inode)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *device = quint64(st.st_dev);
    *inode = quint64(st.st_ino);
    return true;
}
} // namespace

void Database::assertGuiThread()
{
    Q_ASSERT_X(QCoreApplication::instance() &&
                   QThread::currentThread() == QCoreApplication::instance()->thread(),
               "storage", "the database files are used from the GUI thread only");
}

int Database::busyWait()
{
    return waiting().budgetMs;
}

void Database::setBusyWait(int ms)
{
    waiting().budgetMs = std::max(0, ms);
}

int Database::answerWait()
{
    return g_answerWaitMs;
}

void Database::setAnswerWait(int ms)
{
    g_answerWaitMs = std::max(1, ms);
}

int Database::serverSocket() const
{
    PGconn* conn = serverHandle();
    return conn ? PQsocket(conn) : -1;
}

template <typename Call> auto Database::watched(Call call)
{
    if (!m_server)
        return call();
    m_noAnswer = false;
    ServerWatch watch(serverSocket(), g_answerWaitMs);
    auto result = call();
    if (watch.end()) {
        m_noAnswer = true;
        m_lost = true;
    }
    return result;
}

bool Database::readsThroughHandle()
{
    return g_wantHandle && g_sameLibrary == 1;
}

void Database::setReadThroughHandle(bool on)
{
    g_wantHandle = on;
}

void Database::ignoreFileSizeSignal()
{
    ::signal(SIGXFSZ, SIG_IGN);
}

void Database::refuseWrites(const QString& path, const QString& message)
{
    assertGuiThread();
    refusedWrites().insert(QFileInfo(path).absoluteFilePath(), message);
}

bool Database::writesRefused(const QString& path)
{
    return refusedWrites().contains(QFileInfo(path).absoluteFilePath());
}

const QString& Database::rowKey() const
{
    static const QString file = QStringLiteral("rowid");
    static const QString server = QStringLiteral("\"ID\"");
    return m_server ? server : file;
}

const QString& Database::textOrder() const
{
    static const QString file;
    static const QString server = QStringLiteral(" COLLATE \"C\"");
    return m_server ? server : file;
}

const QString& Database::heldToCommit() const
{
    static const QString file;
    static const QString server = QStringLiteral(" FOR UPDATE");
    return m_server ? server : file;
}

std::shared_ptr<Database> Database::openServer(const ServerAddress& address, QString* error, FailureKind* kind)
{
    const QString key = QStringLiteral("server:") + address.shown();
    auto& open = registry();
    if (auto existing = open.value(key).weak.lock())
        return existing;
    const QString name = QStringLiteral("kelvra:%1:%2").arg(++g_serial).arg(key);
    const QString shown = ServerShown(address);
    QString why;
    Result opened = OpenServerConnection(address, name);
    std::shared_ptr<Database> made(new Database(name, key, shown, nullptr));
    ++g_live;
    made->m_server = true;
    made->m_address = address;
    if (opened && !made->serverHandle())
        opened = Result::failure(QStringLiteral("راه انداز PostgreSQL برنامه راه دسترسي به اتصال خود را نمي دهد."));
    if (opened && !made->prepareSession(&why))
        opened = Result::failure(FailureKind::ConnectionLost, why);
    if (!opened) {
        if (error)
            *error = QStringLiteral("به %1 وصل نشد.\n%2").arg(shown, opened.message());
        if (kind)
            *kind = opened.kind() == FailureKind::Other ? FailureKind::ConnectionLost : opened.kind();
        return nullptr;
    }
    open.insert(key, Entry{made.get(), made});
    return made;
}

bool Database::prepareSession(QString* why)
{
    // A statement waits for another workstation's locks as long as one user action waits for a busy
    // file, and then fails as busy; nothing waits without end.
    QSqlQuery q(connection());
    // The session is named by its process and start, so that a commit it sent without an answer can be
    // looked for from the next session once this one is gone.
    if (watched([&] { return q.exec(QStringLiteral("SET lock_timeout = %1").arg(waiting().budgetMs)); }) &&
        watched([&] {
            return q.exec(QStringLiteral("SELECT pid, extract(epoch FROM backend_start)::text FROM "
                                         "pg_stat_activity WHERE pid = pg_backend_pid()"));
        })) {
        if (q.next()) {
            m_backend = q.value(0).toInt();
            m_backendStart = q.value(1).toString();
        }
        return true;
    }
    *why = m_noAnswer ? noAnswerMessage(m_shown, true) : serverReason(q.lastError());
    return false;
}

Result Database::reconnect()
{
    if (!m_server || !m_lost)
        return Result::success();
    if (m_inTransaction)
        return Result::failure(FailureKind::ConnectionLost, lostMessage(m_shown));
    // The statements prepared on the lost session are gone with it.
    watched([&] {
        m_statements.clear();
        return true;
    });
    m_serverStatements.clear();
    m_unprepared.reset();
    {
        QSqlDatabase db = connection();
        db.close();
        QString why;
        if (!db.open())
            return Result::failure(FailureKind::ConnectionLost,
                                   lostMessage(m_shown) + QLatin1Char('\n') + serverReason(db.lastError()));
        if (!prepareSession(&why)) {
            db.close();
            return Result::failure(FailureKind::ConnectionLost, lostMessage(m_shown) + QLatin1Char('\n') + why);
        }
    }
    m_lost = false;
    m_noAnswer = false;
    return Result::success();
}

pg_conn* Database::serverHandle() const
{
    if (!m_server)
        return nullptr;
    const QVariant native = connection().driver()->handle();
    if (native.isValid() && (qstrcmp(native.typeName(), "pg_conn*") == 0 || qstrcmp(native.typeName(), "PGconn*") == 0))
        return *static_cast<PGconn* const*>(native.constData());
    return nullptr;
}

Database::Outcome Database::noteServerFailure(const QString& state, const QString& message, QString* why)
{
    *why = message.trimmed();
    m_lastState = state;
    if (heldState(state))
        return Outcome::Busy;
    // A failure of a connection going away, or one the server gave no reason for: when libpq finds the
    // connection broken, the next action opens it afresh.
    if (PGconn* conn = serverHandle(); connectionState(state) && (!conn || PQstatus(conn) == CONNECTION_BAD))
        m_lost = true;
    return Outcome::Failed;
}

Database::Outcome Database::readByServer(
    const QString& sql, const QVariantList& args, bool firstOnly,
    const std::function<void(const QByteArrayView* cells, const unsigned* types, int count)>& onRow, QString* why)
{
    PGconn* conn = serverHandle();
    // Watched from the first byte sent to the last row; each answer the server gives starts the bound afresh.
    m_noAnswer = false;
    ServerWatch watch(conn ? PQsocket(conn) : -1, g_answerWaitMs);
    struct Told
    {
        Database* db;
        ServerWatch* watch;
        ~Told()
        {
            if (watch->end()) {
                db->m_noAnswer = true;
                db->m_lost = true;
            }
        }
    } told{this, &watch};
    const auto failedResult = [&](PGresult* r) {
        // Both are copied out before the result is freed: they point into it.
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        const QString code = QString::fromLatin1(state ? state : "");
        const QString message = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(conn));
        PQclear(r);
        return noteServerFailure(code, message, why);
    };
    QByteArray name = m_serverStatements.value(sql);
    if (name.isEmpty()) {
        const QByteArray candidate = "kelvra_" + QByteArray::number(m_serverStatements.size() + 1);
        PGresult* prepared = PQprepare(conn, candidate.constData(), numberedPlaceholders(sql).constData(), 0, nullptr);
        if (PQresultStatus(prepared) != PGRES_COMMAND_OK)
            return failedResult(prepared);
        PQclear(prepared);
        m_serverStatements.insert(sql, candidate);
        name = candidate;
    }
    QVector<QByteArray> texts(args.size());
    QVector<const char*> values(args.size());
    QVector<int> lengths(args.size());
    QVector<int> formats(args.size());
    for (int i = 0; i < args.size(); ++i) {
        const QVariant& v = args.at(i);
        if (v.isNull()) {
            values[i] = nullptr;
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::QByteArray:
            texts[i] = v.toByteArray();
            formats[i] = 1; // sent as it is, not as text
            break;
        case QMetaType::Bool:
            texts[i] = v.toBool() ? "true" : "false";
            break;
        case QMetaType::Double:
            texts[i] = QByteArray::number(v.toDouble(), 'g', 17);
            break;
        default:
            texts[i] = v.toString().toUtf8();
            break;
        }
        values[i] = texts.at(i).constData();
        lengths[i] = int(texts.at(i).size());
    }
    if (!PQsendQueryPrepared(conn, name.constData(), int(args.size()), values.constData(), lengths.constData(),
                             formats.constData(), 0))
        return failedResult(nullptr);
    // Row by row, so a long read never holds all its rows at once; a read of one row takes it whole.
    if (!firstOnly)
        PQsetSingleRowMode(conn);
    Outcome outcome = Outcome::Done;
    bool delivered = false;
    QVarLengthArray<QByteArrayView, 256> cells;
    QVarLengthArray<unsigned, 256> types;
    while (PGresult* r = PQgetResult(conn)) {
        watch.answered();
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
            const int n = PQnfields(r);
            cells.resize(n);
            types.resize(n);
            for (int c = 0; c < n; ++c)
                types[c] = PQftype(r, c);
            for (int t = 0; outcome == Outcome::Done && t < PQntuples(r) && !(firstOnly && delivered); ++t) {
                for (int c = 0; c < n; ++c)
                    cells[c] = PQgetisnull(r, t, c) ? QByteArrayView()
                                                     : QByteArrayView(PQgetvalue(r, t, c), PQgetlength(r, t, c));
                onRow(cells.constData(), types.constData(), n);
                delivered = true;
            }
            PQclear(r);
        } else if (status == PGRES_COMMAND_OK) {
            PQclear(r);
        } else if (outcome == Outcome::Done) {
            outcome = failedResult(r);
        } else {
            PQclear(r);
        }
    }
    if (outcome == Outcome::Done && PQstatus(conn) == CONNECTION_BAD)
        outcome = failedResult(nullptr);
    return outcome;
}

Database::Outcome Database::noteFailure(const QSqlError& error, QString* why)
{
    if (m_server)
        return noteServerFailure(error.nativeErrorCode(), serverReason(error), why);
    *why = error.text();
    m_lastCode = nativeCode(error);
    return busyError(error) ? Outcome::Busy : Outcome::Failed;
}

std::shared_ptr<Database> Database::open(const QString& fileName, QString* error, FailureKind* kind)
{
    assertGuiThread();
    if (CurrentStore().onServer)
        return openServer(CurrentStore().server, error, kind);
    const QString path = QFileInfo(ResolvePath(fileName)).absoluteFilePath();
    const QString shown = ShownFileName(fileName);
    auto& open = registry();
    // A file replaced since it was opened is opened afresh; the views still on the old one fail.
    if (auto existing = open.value(path).weak.lock(); existing && existing->stillThere())
        return existing;

    quint64 device = 0, inode = 0;
    if (!identify(path, &device, &inode)) {
        if (error)
            *error = QStringLiteral("فايل %1 پيدا نشد.").arg(shown);
        if (kind)
            *kind = FailureKind::NotFound;
        return nullptr;
    }
    const QString name = QStringLiteral("kelvra:%1:%2").arg(++g_serial).arg(path);
    sqlite3* handle = nullptr;
    QString why;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Waiting for other programs is ours to bound, over all the statements of one user action.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        if (!db.open()) {
            why = db.lastError().text();
        } else {
            const QVariant native = db.driver()->handle();
            if (native.isValid() && qstrcmp(native.typeName(), "sqlite3*") == 0)
                handle = *static_cast<sqlite3* const*>(native.constData());
            if (!handle)
                why = QStringLiteral("no SQLite handle");
            else if (g_sameLibrary < 0)
                g_sameLibrary = sameLibrary(db, handle) ? 1 : 0;
            if (g_sameLibrary == 0 && handle) {
                static bool told = false;
                if (!told)
                    qInfo("Qt's SQLite plugin uses another SQLite library than the program: rows are read "
                          "through QtSql");
                told = true;
            }
        }
        if (!handle) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            if (error)
                *error = QStringLiteral("فايل %1 باز نشد.\n%2").arg(shown, why);
            if (kind)
                *kind = FailureKind::Other;
            return nullptr;
        }
    }
    std::shared_ptr<Database> made(new Database(name, path, shown, handle));
    ++g_live;
    made->m_device = device;
    made->m_inode = inode;
    // Codes that tell a taken unique value from a trigger's refusal, in Qt's errors too.
    sqlite3_extended_result_codes(handle, 1);
    // A file a newer Kelvra wrote is neither read nor written: this one might misread or spoil it.
    int version = 0;
    const Outcome read = made->retryWhileBusy([&] {
        QSqlQuery q(made->connection());
        if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next()) {
            version = q.value(0).toInt();
            return Outcome::Done;
        }
        why = q.lastError().text();
        made->m_lastCode = nativeCode(q.lastError());
        return busyError(q.lastError()) ? Outcome::Busy : Outcome::Failed;
    });
    if (read != Outcome::Done || version > SchemaVersion::Current) {
        const Result failed = read != Outcome::Done ? made->failure(read, true, why)
                                                    : Result::failure(NewerSchemaMessage(fileName, version));
        if (error)
            *error = failed.message();
        if (kind)
            *kind = failed.kind();
        return nullptr;
    }
    // A commit is on disk when it returns, and the file alone holds every committed row: the backup
    // copies just this file, so no write-ahead log beside it.
    for (const char* pragma : {"PRAGMA journal_mode=DELETE", "PRAGMA synchronous=FULL"}) {
        const Outcome o = made->retryWhileBusy([&] {
            QSqlQuery q(made->connection());
            if (q.exec(QLatin1String(pragma)))
                return Outcome::Done;
            why = q.lastError().text();
            made->m_lastCode = nativeCode(q.lastError());
            return busyError(q.lastError()) ? Outcome::Busy : Outcome::Failed;
        });
        if (o != Outcome::Done) {
            const Result failed = made->failure(o, true, why);
            if (error)
                *error = failed.message();
            if (kind)
                *kind = failed.kind();
            return nullptr;
        }
    }
    open.insert(path, Entry{made.get(), made});
    return made;
}

int Database::openCount()
{
    return g_live;
}

Database::~Database()
{
    auto& open = registry();
    auto it = open.find(m_path);
    if (it != open.end() && it->raw == this)
        open.erase(it);
    --g_live;
    // Qt's driver lets the server go of each statement it prepared, which a stopped server never answers.
    watched([&] {
        m_statements.clear();
        m_unprepared.reset();
        return true;
    });
    // Every statement of ours goes before the connection can close, so the file is let go for real.
    for (sqlite3_stmt* stmt : std::as_const(m_reads))
        sqlite3_finalize(stmt);
    m_reads.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

template <typename Attempt> Database::Outcome Database::retryWhileBusy(Attempt attempt)
{
    // The server itself waits for other workstations, within the session's lock limit.
    if (m_server)
        return attempt();
    for (;;) {
        const Outcome o = attempt();
        if (o != Outcome::Busy || !pauseForOtherProgram())
            return o;
    }
}

Result Database::stillThere() const
{
    if (m_server)
        return m_lost ? Result::failure(FailureKind::ConnectionLost, lostMessage(m_shown)) : Result::success();
    quint64 device = 0, inode = 0;
    if (!identify(m_path, &device, &inode) || device != m_device || inode != m_inode)
        return Result::failure(FailureKind::ConnectionLost, movedMessage(m_shown));
    return Result::success();
}

Result Database::ready()
{
    return m_server ? reconnect() : stillThere();
}

Result Database::failure(Outcome outcome, bool reading, const QString& detail) const
{
    if (m_server) {
        if (m_lost && m_noAnswer)
            return Result::failure(FailureKind::ConnectionLost, noAnswerMessage(m_shown, reading || m_inTransaction));
        if (m_lost)
            return Result::failure(FailureKind::ConnectionLost, lostMessage(m_shown) + QLatin1Char('\n') + detail);
        if (outcome == Outcome::Busy)
            return Result::failure(FailureKind::Busy,
                                   QStringLiteral("رديف هايي از %1 که اين کار مي خواهد در دست ايستگاه ديگري است؛ "
                                                  "چند لحظه بعد دوباره امتحان کنيد.")
                                       .arg(m_shown));
        const QString what =
            reading ? QStringLiteral("خواندن از %1 ممکن نشد.") : QStringLiteral("نوشتن در %1 ممکن نشد.");
        return Result::failure(kindOfState(m_lastState, false), what.arg(m_shown) + QLatin1Char('\n') + detail);
    }
    if (outcome == Outcome::Busy)
        return Result::failure(FailureKind::Busy, busyMessage(m_shown));
    const QString what =
        reading ? QStringLiteral("خواندن فايل %1 ممکن نشد.") : QStringLiteral("نوشتن در فايل %1 ممکن نشد.");
    return Result::failure(kindOfCode(m_lastCode, reading), what.arg(m_shown) + QLatin1Char('\n') + detail);
}

ResultOf<QStringList> Database::tableColumns(const QString& table)
{
    const QString key = table.toLower();
    auto it = m_columns.constFind(key);
    if (it != m_columns.constEnd())
        return *it;
    if (Result there = ready(); !there)
        return there;
    QStringList names;
    QString why;
    const QString sql = m_server ? QStringLiteral("SELECT column_name FROM information_schema.columns WHERE "
                                                  "table_schema = current_schema() AND table_name = ? "
                                                  "ORDER BY ordinal_position")
                                 : QStringLiteral("SELECT name FROM pragma_table_info(?)");
    const Outcome o = retryWhileBusy([&] {
        QSqlQuery info(connection());
        names.clear();
        if (!watched([&] { return info.prepare(sql); }))
            return noteFailure(info.lastError(), &why);
        info.addBindValue(table);
        if (!watched([&] { return info.exec(); }))
            return noteFailure(info.lastError(), &why);
        while (info.next())
            names << info.value(0).toString();
        return Outcome::Done;
    });
    if (o != Outcome::Done)
        return failure(o, true, why);
    // The server gives every table an ID to address its rows by; a table whose file has none is shown
    // with the fields of the file, so the windows see the same table on either store.
    if (m_server && names.contains(QLatin1String("ID"))) {
        bool fileHasId = true;
        for (const QString& file : DbFiles::all()) {
            for (const auto& [name, fields] : DbFiles::layoutOf(file)) {
                if (name == table)
                    fileHasId = fields.contains(QLatin1String("ID"));
            }
        }
        if (!fileHasId)
            names.removeAll(QStringLiteral("ID"));
    }
    // No part of the program changes a table's columns, so they are read once per open file.
    if (!names.isEmpty())
        m_columns.insert(key, names);
    return names;
}

QStringList Database::columns(const QString& table)
{
    const ResultOf<QStringList> names = tableColumns(table);
    return names ? names.value() : QStringList();
}

QSqlQuery* Database::statement(const QString& sql, QString* error, bool* busy)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return it->second.get();
    auto q = std::make_unique<QSqlQuery>(connection());
    // On the server, Qt's driver would leave a forward-only statement's end unread on the connection until
    // its next statement, and the reads through libpq in between would find the connection busy; read
    // whole, nothing is left pending.
    q->setForwardOnly(!m_server);
    q->setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!watched([&] { return q->prepare(sql); })) {
        *busy = noteFailure(q->lastError(), error) == Outcome::Busy;
        return nullptr;
    }
    return m_statements.emplace(sql, std::move(q)).first->second.get();
}

QSqlQuery& Database::prepared(const QString& sql)
{
    QString error;
    bool busy = false;
    if (QSqlQuery* q = statement(sql, &error, &busy))
        return *q;
    // Not kept: the caller runs it and meets the prepare's error; the next call prepares afresh.
    m_unprepared = std::make_unique<QSqlQuery>(connection());
    watched([&] { return m_unprepared->prepare(sql); });
    return *m_unprepared;
}

sqlite3_stmt* Database::boundRead(const QString& sql, const QVariantList& args, int* code)
{
    sqlite3_stmt* stmt = m_reads.value(sql);
    if (!stmt) {
        const QByteArray text = sql.toUtf8();
        *code = sqlite3_prepare_v2(m_handle, text.constData(), int(text.size()), &stmt, nullptr);
        if (*code != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return nullptr;
        }
        m_reads.insert(sql, stmt);
    }
    for (int i = 0; i < args.size(); ++i) {
        const QVariant& v = args.at(i);
        const int at = i + 1;
        if (v.isNull()) {
            sqlite3_bind_null(stmt, at);
        } else if (v.typeId() == QMetaType::QString) {
            const QString t = v.toString();
            sqlite3_bind_text16(stmt, at, t.utf16(), int(t.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
        } else if (v.typeId() == QMetaType::QByteArray) {
            const QByteArray b = v.toByteArray();
            sqlite3_bind_blob(stmt, at, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        } else if (v.typeId() == QMetaType::Double) {
            sqlite3_bind_double(stmt, at, v.toDouble());
        } else {
            sqlite3_bind_int64(stmt, at, v.toLongLong());
        }
    }
    return stmt;
}

Database::Outcome Database::readByHandle(const QString& sql, const QVariantList& args, QVector<QVariant>* row,
                                         QString* error)
{
    int rc = SQLITE_OK;
    sqlite3_stmt* stmt = boundRead(sql, args, &rc);
    if (!stmt) {
        *error = QString::fromUtf8(sqlite3_errmsg(m_handle));
        m_lastCode = sqlite3_extended_errcode(m_handle);
        return busyCode(rc) ? Outcome::Busy : Outcome::Failed;
    }
    row->clear();
    const int step = sqlite3_step(stmt);
    if (step == SQLITE_ROW) {
        const int n = sqlite3_column_count(stmt);
        row->reserve(n);
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                row->push_back(qlonglong(sqlite3_column_int64(stmt, c)));
                break;
            case SQLITE_FLOAT:
                row->push_back(sqlite3_column_double(stmt, c));
                break;
            case SQLITE_TEXT:
                row->push_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                                 sqlite3_column_bytes(stmt, c)));
                break;
            case SQLITE_BLOB:
                row->push_back(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, c)),
                                          sqlite3_column_bytes(stmt, c)));
                break;
            default:
                row->push_back(QVariant());
                break;
            }
        }
    }
    const bool ok = step == SQLITE_ROW || step == SQLITE_DONE;
    if (!ok) {
        *error = QString::fromUtf8(sqlite3_errmsg(m_handle));
        m_lastCode = sqlite3_extended_errcode(m_handle);
    }
    // Reset at once: a statement left running would keep the file locked for other views and programs.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (ok)
        return Outcome::Done;
    row->clear();
    return busyCode(step) ? Outcome::Busy : Outcome::Failed;
}

Database::Outcome Database::readByQtSql(const QString& sql, const QVariantList& args, QVector<QVariant>* row,
                                        QString* error)
{
    bool busy = false;
    QSqlQuery* q = statement(sql, error, &busy);
    if (!q)
        return busy ? Outcome::Busy : Outcome::Failed;
    for (int i = 0; i < args.size(); ++i)
        q->bindValue(i, args.at(i));
    row->clear();
    Outcome o = Outcome::Done;
    if (!q->exec()) {
        o = noteFailure(q->lastError(), error);
    } else if (q->next()) {
        const int n = q->record().count();
        row->reserve(n);
        for (int c = 0; c < n; ++c) {
            const QVariant v = q->value(c);
            row->push_back(v.isNull() ? QVariant() : v);
        }
    } else if (q->lastError().isValid()) {
        o = noteFailure(q->lastError(), error);
    }
    q->finish();
    if (o != Outcome::Done)
        row->clear();
    return o;
}

Result Database::read(const QString& sql, const QVariantList& args, QVector<QVariant>* row)
{
    assertGuiThread();
    row->clear();
    if (Result there = ready(); !there)
        return there;
    QString why;
    const bool handle = direct();
    const Outcome o = retryWhileBusy([&] {
        if (handle)
            return readByHandle(sql, args, row, &why);
        if (!m_server)
            return readByQtSql(sql, args, row, &why);
        row->clear();
        const Outcome read = readByServer(sql, args, true, [&](const QByteArrayView* cells, const unsigned* types, int n) {
            row->reserve(n);
            for (int c = 0; c < n; ++c)
                row->push_back(serverValue(cells[c], types[c]));
        }, &why);
        if (read != Outcome::Done)
            row->clear();
        return read;
    });
    return o == Outcome::Done ? Result::success() : failure(o, true, why);
}

Result Database::readFirstCells(const QString& sql, const QVariantList& args,
                                const std::function<void(const QByteArrayView* cells, int count)>& onRow)
{
    if (m_server) {
        assertGuiThread();
        if (Result there = ready(); !there)
            return there;
        QString why;
        const Outcome o = readByServer(sql, args, true, [&](const QByteArrayView* cells, const unsigned*, int n) {
            onRow(cells, n);
        }, &why);
        return o == Outcome::Done ? Result::success() : failure(o, true, why);
    }
    if (!direct()) {
        QVector<QVariant> row;
        const Result r = read(sql, args, &row);
        if (!r || row.isEmpty())
            return r;
        QVector<QByteArray> bytes(row.size());
        QVector<QByteArrayView> cells(row.size());
        for (int c = 0; c < row.size(); ++c) {
            if (!row.at(c).isNull()) {
                bytes[c] = row.at(c).toString().toUtf8();
                cells[c] = QByteArrayView(bytes.at(c).constData(), bytes.at(c).size());
            }
        }
        onRow(cells.constData(), int(cells.size()));
        return r;
    }
    assertGuiThread();
    if (Result there = ready(); !there)
        return there;
    QString why;
    const Outcome o = retryWhileBusy([&] {
        int rc = SQLITE_OK;
        sqlite3_stmt* stmt = boundRead(sql, args, &rc);
        if (!stmt) {
            why = QString::fromUtf8(sqlite3_errmsg(m_handle));
            m_lastCode = sqlite3_extended_errcode(m_handle);
            return busyCode(rc) ? Outcome::Busy : Outcome::Failed;
        }
        const int step = sqlite3_step(stmt);
        if (step == SQLITE_ROW) {
            const int n = sqlite3_column_count(stmt);
            QVarLengthArray<QByteArrayView, 128> cells(n);
            for (int c = 0; c < n; ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                cells[c] = text ? QByteArrayView(text, sqlite3_column_bytes(stmt, c)) : QByteArrayView();
            }
            onRow(cells.constData(), n);
        }
        const bool ok = step == SQLITE_ROW || step == SQLITE_DONE;
        if (!ok) {
            why = QString::fromUtf8(sqlite3_errmsg(m_handle));
            m_lastCode = sqlite3_extended_errcode(m_handle);
        }
        // Reset at once: no read lock outlives the call.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return ok ? Outcome::Done : busyCode(step) ? Outcome::Busy : Outcome::Failed;
    });
    return o == Outcome::Done ? Result::success() : failure(o, true, why);
}

Result Database::readAll(const QString& sql, const QVariantList& args, QVector<QVector<QVariant>>* rows)
{
    assertGuiThread();
    rows->clear();
    if (Result there = ready(); !there)
        return there;
    QString why;
    if (m_server) {
        const Outcome o = readByServer(sql, args, false, [&](const QByteArrayView* cells, const unsigned* types, int n) {
            QVector<QVariant> row(n);
            for (int c = 0; c < n; ++c)
                row[c] = serverValue(cells[c], types[c]);
            rows->push_back(std::move(row));
        }, &why);
        if (o != Outcome::Done)
            rows->clear();
        return o == Outcome::Done ? Result::success() : failure(o, true, why);
    }
    const Outcome o = retryWhileBusy([&] {
        rows->clear();
        bool busy = false;
        QSqlQuery* q = statement(sql, &why, &busy);
        if (!q)
            return busy ? Outcome::Busy : Outcome::Failed;
        for (int i = 0; i < args.size(); ++i)
            q->bindValue(i, args.at(i));
        Outcome done = Outcome::Done;
        if (!q->exec()) {
            done = Outcome::Failed;
        } else {
            const int n = q->record().count();
            while (q->next()) {
                QVector<QVariant> row(n);
                for (int c = 0; c < n; ++c)
                    row[c] = q->value(c);
                rows->push_back(std::move(row));
            }
            if (q->lastError().isValid())
                done = Outcome::Failed;
        }
        if (done != Outcome::Done)
            done = noteFailure(q->lastError(), &why);
        // A statement left running would keep the file locked for other views and programs.
        q->finish();
        return done;
    });
    if (o != Outcome::Done)
        rows->clear();
    return o == Outcome::Done ? Result::success() : failure(o, true, why);
}

bool Database::readFirst(const QString& sql, const QVariantList& args, QVector<QVariant>* row, QString* error)
{
    const Result r = read(sql, args, row);
    if (!r && error)
        *error = r.message();
    return r.ok();
}

Result Database::write(const QString& sql, const QVariantList& args, qint64* insertId)
{
    assertGuiThread();
    if (const auto refused = refusedWrites().constFind(m_path); refused != refusedWrites().constEnd())
        return Result::failure(FailureKind::Damaged, *refused);
    if (Result there = ready(); !there)
        return there;
    QString why;
    QSqlQuery* ran = nullptr;
    // The server tells a new row's ID only when asked for it.
    const QString text = insertId && m_server ? sql + QStringLiteral(" RETURNING \"ID\"") : sql;
    const Outcome o = retryWhileBusy([&] {
        bool busy = false;
        QSqlQuery* q = statement(text, &why, &busy);
        if (!q)
            return busy ? Outcome::Busy : Outcome::Failed;
        for (int i = 0; i < args.size(); ++i)
            q->bindValue(i, args.at(i));
        if (!watched([&] { return q->exec(); })) {
            const Outcome failed = noteFailure(q->lastError(), &why);
            q->finish();
            return failed;
        }
        ran = q;
        return Outcome::Done;
    });
    if (o != Outcome::Done)
        return failure(o, false, why);
    if (insertId)
        *insertId = m_server ? (ran->next() ? ran->value(0).toLongLong() : 0) : ran->lastInsertId().toLongLong();
    ran->finish();
    return Result::success();
}

Result Database::writeInTransaction(const QString& sql, const QVariantList& args)
{
    assertGuiThread();
    if (!m_inTransaction || !direct())
        return write(sql, args);
    int rc = SQLITE_OK;
    sqlite3_stmt* stmt = boundRead(sql, args, &rc);
    if (!stmt) {
        m_lastCode = sqlite3_extended_errcode(m_handle);
        return failure(busyCode(rc) ? Outcome::Busy : Outcome::Failed, false,
                       QString::fromUtf8(sqlite3_errmsg(m_handle)));
    }
    return stepWrite(stmt);
}

Result Database::stepWrite(sqlite3_stmt* stmt)
{
    if (const auto refused = refusedWrites().constFind(m_path); refused != refusedWrites().constEnd()) {
        sqlite3_clear_bindings(stmt);
        return Result::failure(FailureKind::Damaged, *refused);
    }
    // Another program may hold the file for its own write, as for write().
    QString why;
    const Outcome o = retryWhileBusy([&] {
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE) {
            why = QString::fromUtf8(sqlite3_errmsg(m_handle));
            m_lastCode = sqlite3_extended_errcode(m_handle);
        }
        sqlite3_reset(stmt);
        return rc == SQLITE_DONE ? Outcome::Done : busyCode(rc) ? Outcome::Busy : Outcome::Failed;
    });
    sqlite3_clear_bindings(stmt);
    return o == Outcome::Done ? Result::success() : failure(o, false, why);
}

bool Database::readTextRows(const QString& sql, const QVariantList& args,
                            const std::function<void(const QByteArrayView* cells, int count)>& onRow,
                            QString* error)
{
    if (m_server) {
        assertGuiThread();
        Result r = ready();
        QString why;
        if (r) {
            const Outcome o = readByServer(sql, args, false, [&](const QByteArrayView* cells, const unsigned*, int n) {
                onRow(cells, n);
            }, &why);
            if (o != Outcome::Done)
                r = failure(o, true, why);
        }
        if (!r && error)
            *error = r.message();
        return r.ok();
    }
    int rc = SQLITE_OK;
    sqlite3_stmt* stmt = boundRead(sql, args, &rc);
    if (!stmt) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(m_handle));
        return false;
    }
    const int n = sqlite3_column_count(stmt);
    QVector<QByteArrayView> cells(n);
    int step;
    while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int c = 0; c < n; ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            cells[c] = text ? QByteArrayView(text, sqlite3_column_bytes(stmt, c)) : QByteArrayView();
        }
        onRow(cells.constData(), n);
    }
    const bool ok = step == SQLITE_DONE;
    if (!ok && error)
        *error = QString::fromUtf8(sqlite3_errmsg(m_handle));
    // Reset at once, as readFirst does: no read lock outlives the call.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return ok;
}

Result Database::control(const QString& sql)
{
    if (!m_server)
        return write(sql, {});
    assertGuiThread();
    if (Result there = ready(); !there)
        return there;
    // The server prepares no transaction control; it is run as it stands.
    QSqlQuery q(connection());
    if (watched([&] { return q.exec(sql); }))
        return Result::success();
    QString why;
    const Outcome o = noteFailure(q.lastError(), &why);
    // A BEGIN changes nothing, and a COMMIT without an answer is the transaction's to settle.
    if (m_lost && m_noAnswer)
        return Result::failure(FailureKind::ConnectionLost, noAnswerMessage(m_shown, true));
    return failure(o, false, why);
}

void Database::recordUndo(std::function<void()> undo)
{
    m_undo.push_back(std::move(undo));
}

StoreTransaction::StoreTransaction(std::shared_ptr<Database> db) : m_db(std::move(db))
{
    if (!m_db) {
        m_started = Result::failure(FailureKind::ConnectionLost, QStringLiteral("بانک اطلاعاتي باز نيست."));
        return;
    }
    if (m_db->m_inTransaction) {
        m_started = Result::failure(
            QStringLiteral("يک نوشتن ديگر در فايل %1 هنوز تمام نشده است.").arg(m_db->m_shown));
        return;
    }
    m_started = m_db->control(QStringLiteral("BEGIN"));
    if (!m_started)
        return;
    m_open = true;
    m_db->m_inTransaction = true;
    m_db->m_undo.clear();
    m_db->m_lastAudit.reset();
}

StoreTransaction::~StoreTransaction()
{
    rollback();
}

Result StoreTransaction::commit()
{
    if (!m_open)
        return m_started.ok() ? Result::failure(QStringLiteral("اين نوشتن پيش از اين تمام شده است."))
                              : m_started;
    // A connection already lost sends no COMMIT: the server rolled the transaction back with it.
    const bool sent = !m_db->m_lost;
    const std::optional<ChangeMark> mark = m_db->m_lastAudit;
    // Waits, within the action's share, for readers in other programs to let go.
    const Result done = m_db->control(QStringLiteral("COMMIT"));
    if (!done) {
        if (m_db->m_server && sent && m_db->m_lost)
            return settleLostCommit(mark);
        rollback();
        return done;
    }
    m_open = false;
    m_db->m_inTransaction = false;
    m_db->m_undo.clear();
    return Result::success();
}

Result StoreTransaction::settleLostCommit(const std::optional<ChangeMark>& mark)
{
    // The COMMIT was on its way when the connection went: the change landed whole or not at all, and the
    // transaction is over either way. A server that stopped answering is not asked again at once; one that
    // dropped the connection is, on a new one.
    m_open = false;
    m_db->m_inTransaction = false;
    const bool answered = !m_db->m_noAnswer;
    const QString shown = m_db->m_shown;
    ResultOf<bool> found = Result::failure(FailureKind::ConnectionLost, QString());
    if (mark && answered)
        found = m_db->landed(*mark);
    if (found && found.value()) {
        m_db->m_undo.clear();
        return Result::success();
    }
    undoViews();
    if (found)
        return Result::failure(FailureKind::ConnectionLost,
                               QStringLiteral("ارتباط با %1 هنگام پايان نوشتن قطع شد و اين تغيير به آن نرسيد؛ "
                                              "چيزي تغيير نکرد. دوباره امتحان کنيد.")
                                   .arg(shown));
    m_unsettled = mark;
    const QString cause = answered ? QStringLiteral("ارتباط با %1 هنگام پايان نوشتن قطع شد").arg(shown)
                                   : QStringLiteral("%1 در %2 ثانيه به پايان نوشتن پاسخي نداد و اتصال به آن بسته شد")
                                         .arg(shown)
                                         .arg((Database::answerWait() + 999) / 1000);
    return Result::failure(FailureKind::ConnectionLost,
                           cause + QStringLiteral("؛ هنوز معلوم نيست اين تغيير ذخيره شده است يا نه. پس از پاسخ دادن "
                                                  "سرور ببينيد چه در آن ثبت است."));
}

ResultOf<bool> Database::landed(const ChangeMark& mark)
{
    // The session that sent the commit may still be finishing it (a stopped server goes on where it
    // stopped): it is ended first, waiting for it within half the bound, so that what is found is final.
    QVector<QVariant> row;
    const QString session = QStringLiteral(" FROM pg_stat_activity WHERE pid = ? AND "
                                           "extract(epoch FROM backend_start)::text = ?");
    Result r = read(QStringLiteral("SELECT count(pg_terminate_backend(pid, ?))") + session,
                    {qint64(g_answerWaitMs / 2), mark.backend, mark.backendStart}, &row);
    if (r)
        r = read(QStringLiteral("SELECT count(*)") + session, {mark.backend, mark.backendStart}, &row);
    if (!r)
        return r;
    if (row.value(0).toLongLong() != 0)
        return Result::failure(FailureKind::ConnectionLost,
                               QStringLiteral("نوشتن پيشين در %1 هنوز تمام نشده است؛ چند لحظه بعد دوباره امتحان کنيد.")
                                   .arg(m_shown));
    r = read(QStringLiteral("SELECT count(*) FROM \"AuditLog\" WHERE \"ID\" = ? AND \"Hash\" = ?"),
             {mark.auditId, mark.hash}, &row);
    if (!r)
        return r;
    return row.value(0).toLongLong() != 0;
}

void StoreTransaction::undoViews()
{
    m_db->m_inTransaction = false;
    auto undo = std::move(m_db->m_undo);
    m_db->m_undo.clear();
    for (auto it = undo.rbegin(); it != undo.rend(); ++it)
        (*it)();
}

void StoreTransaction::rollback()
{
    if (!m_open)
        return;
    m_open = false;
    // Not held up by a moved file: the lock must go whatever became of the file.
    QSqlQuery q(m_db->connection());
    m_db->watched([&] { return q.exec(QStringLiteral("ROLLBACK")); });
    q.finish();
    undoViews();
}
