#include "AuditTrail.h"

#include "AuditHashing.h"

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
using AuditHashing::HashedCells;
using AuditHashing::addCell;

// A null QString is stored as NULL and an empty one as empty text. The two hash differently, so
// they must not be mixed up on the way into the table; textOf keeps them apart on the way back.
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
        // The name of the effective user. The environment variable is used when the system has no
        // entry for that user ID.
        if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
            return QString::fromLocal8Bit(pw->pw_name);
        return qEnvironmentVariable("USER");
    }();
    return user;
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

} // namespace

void AuditHashing::sha256Hex(const QByteArray& encoded, char hex[64])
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

namespace {
using AuditHashing::sha256Hex;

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

// Lists the cells in the order of Columns. The ID goes in as decimal digits, the same text SQLite
// returns for the integer column when check() reads it back.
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
    // A null previous marks the first row of a chain; it is encoded as a NULL cell, so the first
    // hash also has a defined start.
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

// Recomputes the hash a row should carry. previousHash must be null, not empty, for the first row,
// since an empty text is encoded differently and gives another hash.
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
        // chainOn leaves the hash empty in the row it hands over, so it is filled in on the copy
        // kept here.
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

ResultOf<QList<AuditChain::Trail>> AuditChain::TrailsOf(const StoreChoice& store, const QStringList& fileNames)
{
    if (Result there = store.examineesThere(); !there)
        return there;
    return Database::auditTrails(store, fileNames);
}

QString AuditChain::holdsLine(const QString& fileName, qint64 rows)
{
    return QStringLiteral("%1: the audit trail holds (%2 rows)").arg(ShownFileName(fileName)).arg(rows);
}

QString AuditChain::brokenLine(const QString& fileName, const Break& found)
{
    // For a break at row 5 with missingFrom 3, the line says that rows from ID 3 before it are
    // missing. missingFrom has a meaning just for this kind; an altered row carries 0 there.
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

// Adds a row about the restore to the restored file's own trail, with the backup's name as the new
// value and code, field and old value as NULL. The file is upgraded first, and a failed upgrade
// ends the call before the file is opened here.
Result RecordRestore(const QString& path, const QString& backupFile)
{
    if (Result current = UpgradeRestoredFile(DbFiles::Examinees, path); !current)
        return current;
    QString error;
    FailureKind kind = FailureKind::Other;
    std::shared_ptr<Database> db = Database::open(QFileInfo(path).absoluteFilePath(), &error, &kind);
    if (!db)
        return Result::failure(kind, error);
    // appendAudit refuses to write outside a transaction, so one is begun even for this single
    // row.
    StoreTransaction transaction(db);
    if (!transaction.started())
        return transaction.started();
    if (Result r = appendAudit(*db, {{AuditAction::Restore, QString(), QString(), QString(), backupFile}}); !r)
        return r;
    return transaction.commit();
}

Result RecordServerRestore(const QString& backupFile)
{
    // Only a dump puts the shared tables back; a file restored is noted by RecordRestore.
    if (CurrentStore().backupWay() != BackupWay::ServerDump)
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
    // The worker uses this object, so it has to end before the object goes. The flag makes the
    // walk give up at its next look, and wait() blocks until then.
    m_stop = true;
    m_thread->wait();
}

void AuditCheck::start(const QStringList& fileNames)
{
    if (isRunning())
        return;
    // Taken here, on the windows' thread; each trail's walk opens its own connection on the check's.
    const auto found = Database::auditTrails(CurrentStore(), fileNames);
    const QList<AuditChain::Trail> trails = found ? found.value() : QList<AuditChain::Trail>();
    m_stop = false;
    m_thread.reset(QThread::create([this, trails] {
        for (const AuditChain::Trail& trail : trails) {
            if (m_stop)
                return;
            const auto checked = trail.check(&m_stop, nullptr);
            if (m_stop)
                return;
            if (checked && checked.value())
                QMetaObject::invokeMethod(
                    this,
                    [this, name = trail.warnedAs, message = trail.warning(*checked.value())] {
                        Q_EMIT broken(name, message);
                    },
                    Qt::QueuedConnection);
        }
    }));
    connect(m_thread.get(), &QThread::finished, this, &AuditCheck::finished);
    m_thread->start(QThread::LowPriority);
}
