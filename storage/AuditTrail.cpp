#include "AuditTrail.h"

#include "Catalogue.h"
#include "Database.h"
#include "SchemaUpgrade.h"
#include "ServerSchema.h"
#include "StoreChoice.h"
#include "StoreFailure.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QSysInfo>

#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <sqlite3.h>

#include <array>
#include <cstring>

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

namespace {
constexpr int HashedCells = 9; // ID to New

QVariant stored(const QString& text)
{
    return text.isNull() ? QVariant() : QVariant(text);
}

QString textOf(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

// Who writes: read once, they do not change while the program runs.
const QString& workstation()
{
    static const QString host = QSysInfo::machineHostName();
    return host;
}

const QString& operatingSystemUser()
{
    static const QString user = [] {
        if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
            return QString::fromLocal8Bit(pw->pw_name);
        return qEnvironmentVariable("USER");
    }();
    return user;
}

// The canonical encoding of one cell, appended to the bytes to be hashed: 0 for NULL; 1, the length in 4
// bytes big-endian and the UTF-8 bytes for a value. Lengths keep "ab"+"c" apart from "a"+"bc", the marker
// NULL apart from "".
void addCell(QByteArray* out, const char* bytes, qsizetype size, bool null)
{
    if (null) {
        out->append('\0');
        return;
    }
    const quint32 n = quint32(size);
    const char head[5] = {'\1', char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    out->append(head, 5);
    out->append(bytes, size);
}

// SHA-256 of the encoded bytes as 64 lower-case hex digits. OpenSSL's digest: Qt's own took longer than the
// whole check may for a million rows.
// libcrypto is loaded at the first hash, not at every start: it was the largest library a start loaded
// (some 21,000 relocations) and no row is hashed before the first window. Qt's own SHA-256, the same
// digest and slower, stands in should it not load.
static_assert(OPENSSL_VERSION_MAJOR == 3, "libcrypto.so.3 is loaded by name");
struct Sha256Library
{
    decltype(&EVP_Digest) digest = nullptr;
    EVP_MD* sha256 = nullptr; // fetched once: looking the digest up on every call took longer than hashing a row
};

const Sha256Library& sha256Library()
{
    static const Sha256Library library = [] {
        Sha256Library l;
        if (void* h = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL)) {
            const auto fetch = reinterpret_cast<decltype(&EVP_MD_fetch)>(dlsym(h, "EVP_MD_fetch"));
            l.sha256 = fetch ? fetch(nullptr, "SHA256", nullptr) : nullptr;
            l.digest = l.sha256 ? reinterpret_cast<decltype(&EVP_Digest)>(dlsym(h, "EVP_Digest")) : nullptr;
        }
        return l;
    }();
    return library;
}

void sha256Hex(const QByteArray& encoded, char hex[64])
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    const Sha256Library& library = sha256Library();
    if (library.digest) {
        library.digest(encoded.constData(), size_t(encoded.size()), digest, &size, library.sha256, nullptr);
    } else {
        const QByteArray d = QCryptographicHash::hash(encoded, QCryptographicHash::Sha256);
        std::memcpy(digest, d.constData(), 32);
    }
    static const char digits[] = "0123456789abcdef";
    for (int b = 0; b < 32; ++b) {
        hex[2 * b] = digits[digest[b] >> 4];
        hex[2 * b + 1] = digits[digest[b] & 0xf];
    }
}

// A read-only connection of our own, closed when it goes; nothing of the file's schema is run.
class Reader
{
public:
    explicit Reader(const QString& path)
    {
        m_rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        if (m_rc != SQLITE_OK)
            return;
        // A write of the windows holds the file only for its commit.
        sqlite3_busy_timeout(m_db, 10000);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    }
    ~Reader()
    {
        sqlite3_finalize(m_stmt);
        sqlite3_close(m_db);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    QString error() const
    {
        return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(m_rc));
    }
    // The walk's failure, with the kind SQLite's result code tells.
    Result failed() const
    {
        return Result::failure(KindOfFileCode(m_db ? sqlite3_extended_errcode(m_db) : m_rc, true), error());
    }
    // Prepares the walk through the rows; false with hasTable cleared when the file has no trail.
    bool prepare(bool* hasTable)
    {
        *hasTable = false;
        if (m_rc != SQLITE_OK)
            return false;
        sqlite3_stmt* probe = nullptr;
        if (sqlite3_prepare_v2(m_db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name='AuditLog'", -1,
                               &probe, nullptr) != SQLITE_OK)
            return false;
        const int rc = sqlite3_step(probe);
        sqlite3_finalize(probe);
        if (rc != SQLITE_ROW)
            return rc == SQLITE_DONE;
        *hasTable = true;
        const QByteArray sql = QByteArray("SELECT ") + AuditColumnList() + " FROM \"AuditLog\" ORDER BY \"ID\"";
        return sqlite3_prepare_v2(m_db, sql.constData(), -1, &m_stmt, nullptr) == SQLITE_OK;
    }
    sqlite3_stmt* statement() const { return m_stmt; }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

QString cellText(sqlite3_stmt* stmt, int c)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt, c)) : QString();
}
} // namespace

QByteArray AuditColumnList()
{
    QByteArray list;
    for (const AuditColumn& c : AuditColumns)
        list += (list.isEmpty() ? "\"" : ",\"") + QByteArray(c.name) + '"';
    return list;
}

QStringList AuditedFiles()
{
    return {DbFiles::Examinees, DbFiles::Items};
}

namespace {
// One row's hashed cells, ID to New, as UTF-8; a null cell is a null array.
using RowCells = std::array<QByteArray, HashedCells>;

RowCells cellsOf(const AuditRecord& row)
{
    RowCells cells;
    cells[0] = QByteArray::number(row.id);
    int c = 1;
    for (const QString* cell : {&row.at, &row.workstation, &row.user, &row.action, &row.code, &row.field,
                                &row.oldValue, &row.newValue}) {
        // An empty text stays apart from NULL: a non-null array, if of no bytes.
        cells[size_t(c++)] = cell->isNull() ? QByteArray() : cell->isEmpty() ? QByteArray("") : cell->toUtf8();
    }
    return cells;
}

void hashCells(const char* previous, qsizetype previousSize, const RowCells& cells, char hex[64])
{
    QByteArray encoded;
    encoded.reserve(256);
    addCell(&encoded, previous, previousSize, previous == nullptr);
    for (const QByteArray& cell : cells)
        addCell(&encoded, cell.constData(), cell.size(), cell.isNull());
    sha256Hex(encoded, hex);
}
} // namespace

namespace {
thread_local const AuditAuthor* t_author = nullptr;
}

AuditAuthor::AuditAuthor(const QString& workstation, const QString& user)
    : m_outer(t_author), workstation(workstation), user(user)
{
    t_author = this;
}

AuditAuthor::~AuditAuthor()
{
    t_author = m_outer;
}

const AuditAuthor* AuditAuthor::current()
{
    return t_author;
}

QString AuditChain::hashOf(const QString& previousHash, const AuditRecord& row)
{
    const QByteArray previous = previousHash.toUtf8();
    char hex[64];
    hashCells(previousHash.isNull() ? nullptr : previous.constData(), previous.size(), cellsOf(row), hex);
    return QString::fromLatin1(hex, 64);
}

namespace {
// The rows carrying entries on from a chain's end (see nextRows), each handed to onRow with its hashed
// cells as UTF-8 and its hash as 64 hex digits (row.hash is left empty).
void chainOn(qint64 lastId, const QString& lastHash, const QVector<AuditEntry>& entries,
             const std::function<bool(const AuditRecord& row, const RowCells& cells, const char* hex)>& onRow)
{
    AuditRecord row;
    row.at = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    const AuditAuthor* author = AuditAuthor::current();
    row.workstation = author ? author->workstation : workstation();
    row.user = author ? author->user : operatingSystemUser();
    QByteArray previous = lastHash.toUtf8();
    bool first = lastHash.isNull();
    qint64 id = lastId;
    char hex[64];
    for (const AuditEntry& e : entries) {
        row.id = ++id;
        row.action = e.action;
        row.code = e.code;
        row.field = e.field;
        row.oldValue = e.oldValue;
        row.newValue = e.newValue;
        const RowCells cells = cellsOf(row);
        hashCells(first ? nullptr : previous.constData(), previous.size(), cells, hex);
        previous = QByteArray(hex, 64);
        first = false;
        if (!onRow(row, cells, hex))
            return;
    }
}
} // namespace

QVector<AuditRecord> AuditChain::nextRows(qint64 lastId, const QString& lastHash,
                                          const QVector<AuditEntry>& entries)
{
    QVector<AuditRecord> rows;
    rows.reserve(entries.size());
    chainOn(lastId, lastHash, entries, [&](const AuditRecord& row, const RowCells&, const char* hex) {
        rows << row;
        rows.last().hash = QString::fromLatin1(hex, 64);
        return true;
    });
    return rows;
}

Result appendAudit(Database& db, const QVector<AuditEntry>& entries)
{
    if (entries.isEmpty())
        return Result::success();
    if (!db.inTransaction())
        return Result::failure(FailureKind::Invalid, QStringLiteral("ثبت تغييرات بيرون از نوشتن خود تغيير انجام نمي شود."));
    // The chain's end, read inside the writing transaction: no other program can add a row between this
    // read and the commit.
    QVector<QVariant> tip;
    Result r = db.m_store->readChainEnd(&tip);
    if (!r)
        return r;
    static const QString insert = QStringLiteral("INSERT INTO \"AuditLog\" (%1) VALUES (?,?,?,?,?,?,?,?,?,?)")
                                      .arg(QString::fromLatin1(AuditColumnList()));
    // Through the file's handle each row is bound as the very UTF-8 that was hashed.
    Result unprepared = Result::success();
    sqlite3_stmt* stmt = db.m_store->keptWrite(insert, &unprepared);
    if (!unprepared)
        return unprepared;
    if (!stmt) {
        const QVector<AuditRecord> rows = AuditChain::nextRows(tip.value(0).toLongLong(), textOf(tip.value(1)), entries);
        for (const AuditRecord& row : rows) {
            r = db.writeInTransaction(insert, {row.id, row.at, stored(row.workstation), stored(row.user), row.action,
                                  stored(row.code), stored(row.field), stored(row.oldValue), stored(row.newValue),
                                  row.hash});
            if (!r)
                return r;
        }
        // The change is known by its last row, should its commit go without an answer.
        db.m_lastAudit = db.m_store->markOf(rows.last().id, rows.last().hash);
        return Result::success();
    }
    chainOn(tip.value(0).toLongLong(), textOf(tip.value(1)), entries,
            [&](const AuditRecord& row, const RowCells& cells, const char* hex) {
                sqlite3_bind_int64(stmt, 1, row.id);
                for (int c = 1; c < HashedCells; ++c) {
                    const QByteArray& cell = cells[size_t(c)];
                    if (cell.isNull())
                        sqlite3_bind_null(stmt, c + 1);
                    else
                        sqlite3_bind_text(stmt, c + 1, cell.constData(), int(cell.size()), SQLITE_STATIC);
                }
                sqlite3_bind_text(stmt, HashedCells + 1, hex, 64, SQLITE_STATIC);
                r = db.m_store->stepKept(stmt);
                return r.ok();
            });
    return r;
}

ResultOf<std::optional<AuditChain::Break>> AuditChain::check(const QString& path, const std::atomic<bool>* stop,
                                                             qint64* rows)
{
    if (rows)
        *rows = 0;
    Reader reader(path);
    bool hasTable = false;
    if (!reader.prepare(&hasTable))
        return reader.failed();
    if (!hasTable)
        return std::optional<Break>();
    sqlite3_stmt* stmt = reader.statement();
    // One buffer for the whole walk: a million rows are read in a second or so.
    QByteArray encoded;
    encoded.reserve(1024);
    char previous[64]; // hex of the row before
    char computed[64];
    bool first = true;
    qint64 lastId = 0;
    qint64 count = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (stop && (count & 0xfff) == 0 && stop->load())
            return Result::failure(FailureKind::Other, QStringLiteral("stopped"));
        ++count;
        const qint64 id = sqlite3_column_int64(stmt, 0);
        if (id != lastId + 1) {
            if (rows)
                *rows = count;
            return std::optional<Break>(Break{id, Break::Kind::Missing, lastId + 1});
        }
        encoded.resize(0);
        addCell(&encoded, previous, sizeof previous, first);
        for (int c = 0; c < HashedCells; ++c) {
            const bool null = sqlite3_column_type(stmt, c) == SQLITE_NULL;
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            addCell(&encoded, text, sqlite3_column_bytes(stmt, c), null);
        }
        sha256Hex(encoded, computed);
        const auto* stored = reinterpret_cast<const char*>(sqlite3_column_text(stmt, HashedCells));
        if (!stored || sqlite3_column_bytes(stmt, HashedCells) != int(sizeof computed) ||
            std::memcmp(stored, computed, sizeof computed) != 0) {
            if (rows)
                *rows = count;
            return std::optional<Break>(Break{id, Break::Kind::Altered, 0});
        }
        std::memcpy(previous, computed, sizeof previous);
        first = false;
        lastId = id;
    }
    if (rows)
        *rows = count;
    if (rc != SQLITE_DONE)
        return reader.failed();
    return std::optional<Break>();
}

Result AuditChain::forEachServer(const ServerAddress& address, const std::function<bool(const AuditRecord&)>& onRow)
{
    const QString name = QStringLiteral("kelvra-audit:") + QUuid::createUuid().toString();
    Result out = Result::success();
    {
        out = OpenServerConnection(address, name);
        QSqlDatabase db = QSqlDatabase::database(name, false);
        QSqlQuery q(db);
        q.setForwardOnly(true);
        const auto failed = [&] {
            return Result::failure(KindOfServerError(q.lastError()),
                                   QStringLiteral("%1: %2").arg(ServerShown(address), q.lastError().text()));
        };
        // A cursor hands the rows over a batch at a time: a million rows never sit in memory at once.
        if (out && (!q.exec(QStringLiteral("BEGIN READ ONLY")) ||
                    !q.exec(QString::fromLatin1("DECLARE trail NO SCROLL CURSOR FOR SELECT " + AuditColumnList() +
                                                        " FROM \"AuditLog\" ORDER BY \"ID\""))))
            out = failed();
        const auto text = [&](int c) {
            const QVariant v = q.value(c);
            if (v.isNull())
                return QString();
            const QString t = v.toString();
            return t.isNull() ? QStringLiteral("") : t;
        };
        for (bool more = out.ok(); more;) {
            if (!q.exec(QStringLiteral("FETCH 10000 FROM trail"))) {
                out = failed();
                break;
            }
            more = false;
            while (q.next()) {
                AuditRecord row;
                row.id = q.value(0).toLongLong();
                row.at = text(1);
                row.workstation = text(2);
                row.user = text(3);
                row.action = text(4);
                row.code = text(5);
                row.field = text(6);
                row.oldValue = text(7);
                row.newValue = text(8);
                row.hash = text(9);
                if (!onRow(row)) {
                    more = false;
                    break;
                }
                more = true;
            }
        }
        if (db.isOpen())
            q.exec(QStringLiteral("ROLLBACK"));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

ResultOf<std::optional<AuditChain::Break>> AuditChain::checkServer(const ServerAddress& address,
                                                                   const std::atomic<bool>* stop, qint64* rows)
{
    std::optional<Break> found;
    bool stopped = false;
    QString previous;
    qint64 lastId = 0;
    qint64 count = 0;
    const Result read = forEachServer(address, [&](const AuditRecord& row) {
        if (stop && stop->load()) {
            stopped = true;
            return false;
        }
        ++count;
        if (row.id != lastId + 1) {
            found = Break{row.id, Break::Kind::Missing, lastId + 1};
            return false;
        }
        const QString computed = hashOf(previous, row);
        if (row.hash != computed) {
            found = Break{row.id, Break::Kind::Altered, 0};
            return false;
        }
        previous = computed;
        lastId = row.id;
        return true;
    });
    if (rows)
        *rows = count;
    if (!read)
        return read;
    if (stopped)
        return Result::failure(FailureKind::Other, QStringLiteral("stopped"));
    return found;
}

Result AuditChain::forEach(const QString& path, const std::function<bool(const AuditRecord&)>& onRow)
{
    Reader reader(path);
    bool hasTable = false;
    if (!reader.prepare(&hasTable))
        return reader.failed();
    if (!hasTable)
        return Result::success();
    sqlite3_stmt* stmt = reader.statement();
    AuditRecord row;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        row.id = sqlite3_column_int64(stmt, 0);
        QString* cells[] = {&row.at,   &row.workstation, &row.user,     &row.action, &row.code,
                            &row.field, &row.oldValue,   &row.newValue, &row.hash};
        for (int c = 0; c < 9; ++c)
            *cells[c] = cellText(stmt, c + 1);
        if (!onRow(row))
            return Result::success();
    }
    return rc == SQLITE_DONE ? Result::success() : reader.failed();
}

namespace {
Result openFileTrail(const QString& fileName)
{
    const QString shown = ShownFileName(fileName);
    QString why;
    FailureKind kind = FailureKind::Other;
    const std::shared_ptr<Database> db = Database::open(fileName, &why, &kind);
    if (!db)
        return Result::failure(kind, why);
    QSqlQuery version(db->connection());
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next())
        return Result::failure(FailureKind::Damaged,
                               QStringLiteral("%1 could not be read: %2").arg(shown, version.lastError().text()));
    const int at = version.value(0).toInt();
    // A trail that is gone is no trail that holds: only a file from before the trail may lack it.
    const QString table = QStringLiteral("AuditLog");
    if (db->columns(table).isEmpty() && !TablesMadeAfter(fileName, at).contains(table))
        return Result::failure(FailureKind::Damaged,
                               QStringLiteral("%1 has no audit trail (no table %2), yet its database version %3 "
                                              "keeps one: the trail was removed.")
                                   .arg(shown, table)
                                   .arg(at));
    return Result::success();
}
} // namespace

ResultOf<QList<AuditChain::Trail>> AuditChain::TrailsOf(const StoreChoice& store, const QStringList& fileNames)
{
    QList<Trail> out;
    if (store.onServer) {
        const ServerAddress server = store.server;
        out.push_back(Trail{server.shown(), ServerShown(server), [] { return Result::success(); },
                            [server](const std::function<bool(const AuditRecord&)>& onRow) {
                                return forEachServer(server, onRow);
                            },
                            [server](const std::atomic<bool>* stop, qint64* rows) {
                                return checkServer(server, stop, rows);
                            }});
        return out;
    }
    if (Result there = store.examineesThere(); !there)
        return there;
    for (const QString& name : fileNames) {
        const QString path = ResolvePath(name);
        if (!QFileInfo(path).isFile())
            continue;
        out.push_back(Trail{name, ShownFileName(name), [name] { return openFileTrail(name); },
                            [path](const std::function<bool(const AuditRecord&)>& onRow) {
                                return forEach(path, onRow);
                            },
                            [path](const std::atomic<bool>* stop, qint64* rows) { return check(path, stop, rows); }});
    }
    return out;
}

QString AuditChain::holdsLine(const QString& fileName, qint64 rows)
{
    return QStringLiteral("%1: the audit trail holds (%2 rows)").arg(ShownFileName(fileName)).arg(rows);
}

QString AuditChain::brokenLine(const QString& fileName, const Break& found)
{
    const QString why =
        found.kind == Break::Kind::Missing
            ? QStringLiteral("rows from ID %1 before it are missing").arg(found.missingFrom)
            : QStringLiteral("its hash does not match (it or the row before it was changed, or it was put "
                             "in from outside Kelvra)");
    return QStringLiteral("%1: the audit trail breaks at row %2: %3")
        .arg(ShownFileName(fileName))
        .arg(found.row)
        .arg(why);
}

QString AuditChain::brokenMessage(const QString& fileName, const Break& found)
{
    const QString why =
        found.kind == Break::Kind::Missing
            ? QStringLiteral("رديف هاي پيش از آن، از رديف %1، برداشته شده اند").arg(found.missingFrom)
            : QStringLiteral("نشان آن با خودش و رديف پيش از آن نمي خواند؛ آن يا رديف پيش از آن تغيير کرده، "
                             "يا از بيرون برنامه افزوده شده است");
    return QStringLiteral("زنجيره تاريخچه تغييرات فايل %1 از رديف %2 گسسته است: %3. تغييراتي که از اين "
                          "رديف به بعد ثبت شده اند را نمي توان به برنامه نسبت داد. برنامه مثل هميشه کار "
                          "مي کند.")
        .arg(ShownFileName(fileName))
        .arg(found.row)
        .arg(why);
}

QString AuditChain::brokenServerMessage(const QString& databaseShown, const Break& found)
{
    // The file's wording, the database named in the file's place.
    const QString file = QStringLiteral("\x1f");
    return brokenMessage(file, found).replace(QStringLiteral("فايل ") + ShownFileName(file), databaseShown);
}

Result RecordRestore(const QString& path, const QString& backupFile)
{
    if (Result current = UpgradeRestoredFile(DbFiles::Examinees, path); !current)
        return current;
    QString error;
    FailureKind kind = FailureKind::Other;
    std::shared_ptr<Database> db = Database::open(QFileInfo(path).absoluteFilePath(), &error, &kind);
    if (!db)
        return Result::failure(kind, error);
    StoreTransaction transaction(db);
    if (!transaction.started())
        return transaction.started();
    if (Result r = appendAudit(*db, {{AuditAction::Restore, QString(), QString(), QString(), backupFile}}); !r)
        return r;
    return transaction.commit();
}

Result RecordServerRestore(const QString& backupFile)
{
    if (!CurrentStore().onServer)
        return Result::failure(FailureKind::Invalid, QStringLiteral("the tables are not on a server"));
    QString error;
    FailureKind kind = FailureKind::Other;
    // The connection to the server every table of this process shares, as every other row is written.
    std::shared_ptr<Database> db = Database::open(DbFiles::Examinees, &error, &kind);
    if (!db)
        return Result::failure(kind, error);
    StoreTransaction transaction(db);
    if (!transaction.started())
        return transaction.started();
    if (Result r = appendAudit(*db, {{AuditAction::Restore, QString(), QString(), QString(), backupFile}}); !r)
        return r;
    return transaction.commit();
}

AuditCheck::AuditCheck(QObject* parent) : QObject(parent) {}

AuditCheck::~AuditCheck()
{
    if (!m_thread)
        return;
    m_stop = true;
    m_thread->wait();
}

void AuditCheck::startServer(const ServerAddress& address)
{
    if (isRunning())
        return;
    m_stop = false;
    m_thread.reset(QThread::create([this, address] {
        const auto found = AuditChain::checkServer(address, &m_stop);
        if (m_stop || !found || !found.value())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, message = AuditChain::brokenServerMessage(ServerShown(address), *found.value())] {
                Q_EMIT broken(AuditTable, message);
            },
            Qt::QueuedConnection);
    }));
    connect(m_thread.get(), &QThread::finished, this, &AuditCheck::finished);
    m_thread->start(QThread::LowPriority);
}

void AuditCheck::start(const QStringList& fileNames)
{
    if (isRunning())
        return;
    QList<std::pair<QString, QString>> files;
    for (const QString& name : fileNames) {
        const QString path = QFileInfo(ResolvePath(name)).absoluteFilePath();
        if (QFileInfo(path).isFile())
            files.push_back({name, path});
    }
    m_stop = false;
    m_thread.reset(QThread::create([this, files] {
        for (const auto& [name, path] : files) {
            if (m_stop)
                return;
            const auto found = AuditChain::check(path, &m_stop);
            if (m_stop)
                return;
            if (found && found.value())
                QMetaObject::invokeMethod(
                    this,
                    [this, name = name, message = AuditChain::brokenMessage(name, *found.value())] {
                        Q_EMIT broken(name, message);
                    },
                    Qt::QueuedConnection);
        }
    }));
    connect(m_thread.get(), &QThread::finished, this, &AuditCheck::finished);
    m_thread->start(QThread::LowPriority);
}
