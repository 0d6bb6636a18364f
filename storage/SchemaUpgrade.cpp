#include "SchemaUpgrade.h"
#include "StoreFailure.h"

#include "Catalogue.h"
#include "Database.h"
#include "QuickCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sqlite3.h>

#include <unistd.h>

namespace {
const QString CodeIndex = QStringLiteral("IDE_Code");

// One read-write connection of the upgrade's, closed when it goes.
class Connection
{
public:
    explicit Connection(const QString& path)
    {
        m_rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        if (m_rc == SQLITE_OK)
            sqlite3_busy_timeout(m_db, Database::busyWait());
    }
    ~Connection()
    {
        if (m_inTransaction)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool opened() const { return m_rc == SQLITE_OK; }
    bool busy() const
    {
        const int code = (m_db ? sqlite3_extended_errcode(m_db) : m_rc) & 0xff;
        return code == SQLITE_BUSY || code == SQLITE_LOCKED;
    }
    QString error() const
    {
        return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(m_rc));
    }
    // The last failure with its kind from SQLite's code: the steps write, so a failed disk is one that
    // cannot be written.
    Result failure() const
    {
        return Result::failure(KindOfFileCode(m_db ? sqlite3_extended_errcode(m_db) : m_rc, false), error());
    }
    bool exec(const char* sql)
    {
        const bool ok = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
        if (ok && qstrcmp(sql, "BEGIN IMMEDIATE") == 0)
            m_inTransaction = true;
        if (ok && (qstrcmp(sql, "COMMIT") == 0 || qstrcmp(sql, "ROLLBACK") == 0))
            m_inTransaction = false;
        return ok;
    }
    // The first column of every row, as text; false when the query fails.
    bool column(const char* sql, QStringList* out)
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            return false;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            *out << QString::fromUtf8(text, sqlite3_column_bytes(stmt, 0));
        }
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE;
    }

private:
    sqlite3* m_db = nullptr;
    int m_rc = SQLITE_OK;
    bool m_inTransaction = false;
};

// Copies the file byte for byte, synced to disk before it takes its name; false with the reason.
bool copyWhole(const QString& from, const QString& to, QString* why)
{
    QFile in(from);
    QSaveFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
        *why = in.isOpen() ? out.errorString() : in.errorString();
        return false;
    }
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (out.write(chunk) != chunk.size()) {
            *why = out.errorString();
            return false;
        }
    }
    if (in.error() != QFileDevice::NoError) {
        *why = in.errorString();
        return false;
    }
    if (!out.flush() || ::fsync(out.handle()) != 0 || !out.commit()) {
        *why = out.errorString();
        return false;
    }
    return true;
}

// The codes more than one examinee holds, in the order they were first registered.
bool sharedCodes(Connection& db, QStringList* codes)
{
    return db.column("SELECT \"Code\" FROM \"IDE\" WHERE \"Code\" IS NOT NULL GROUP BY \"Code\" "
                     "HAVING count(*) > 1 ORDER BY min(\"ID\")",
                     codes);
}

QString sharedCodesNotice(const QString& fileName, const QStringList& codes)
{
    constexpr int Named = 20;
    QStringList named;
    for (const QString& code : codes.mid(0, Named))
        named << QStringLiteral("«%1»").arg(code);
    QString list = named.join(QStringLiteral("، "));
    if (codes.size() > Named)
        list += QStringLiteral(" و %1 کد ديگر").arg(codes.size() - Named);
    return QStringLiteral(
               "در فايل %1 چند آزمودني کد يکساني دارند: %2. همه آن ها به جاي خود ماندند. براي آن "
               "که هر کد تنها از آن يک آزمودني باشد، کد تکراري را عوض کنيد يا آزمودني اضافه را پاک "
               "کنيد؛ تا آن وقت اين پيام در هر اجرا ديده مي شود.")
        .arg(ShownFileName(fileName), list);
}

// Version 1: an examinee code belongs to one examinee, kept so by SQLite with a unique index in place of
// the plain one. A file where examinees already share a code keeps every row and its plain index, and the
// start names the codes; the index is made at the first start after they differ.
Result uniqueExamineeCode(Connection& db, const QString& fileName, QStringList* notices)
{
    if (fileName != DbFiles::Examinees)
        return Result::success();
    QStringList codes;
    if (!sharedCodes(db, &codes))
        return db.failure();
    if (!codes.isEmpty()) {
        notices->push_back(sharedCodesNotice(fileName, codes));
        return Result::success();
    }
    if (!db.exec("DROP INDEX IF EXISTS \"IDE_Code\"") ||
        !db.exec("CREATE UNIQUE INDEX \"IDE_Code\" ON \"IDE\" (\"Code\")"))
        return db.failure();
    return Result::success();
}

// The statements of the file's schema text that make one of the tables or an index on one, in order: a
// step makes its tables exactly as a new file gets them, so they are Kelvra's own to the backup check.
QStringList statementsFor(const QString& fileName, const QStringList& tables)
{
    QStringList out;
    for (const QString& sql : DbFiles::schemaOf(fileName)) {
        for (const QString& table : tables) {
            const QString quotedName = QLatin1Char('"') + table + QLatin1Char('"');
            if (sql.startsWith(QStringLiteral("CREATE TABLE ") + quotedName) ||
                (sql.contains(QLatin1String(" INDEX ")) && sql.contains(QStringLiteral(" ON ") + quotedName)))
                out << sql;
        }
    }
    return out;
}

const QString SecondEntryTable = QStringLiteral("SecondEntry");
const QString VerificationTable = QStringLiteral("Verification");

// Version 2: the second typing of answer sheets and the examinees whose sheet it confirmed, in tables of
// their own; nothing of the answers changes.
Result doubleEntryTables(Connection& db, const QString& fileName, QStringList*)
{
    if (fileName != DbFiles::Examinees)
        return Result::success();
    for (const QString& sql : statementsFor(fileName, {SecondEntryTable, VerificationTable})) {
        if (!db.exec(sql.toUtf8().constData()))
            return db.failure();
    }
    return Result::success();
}

const QString AuditLogTable = QStringLiteral("AuditLog");

// Version 3: the audit trail, table AuditLog and its index, in the examinee file and in the item texts'
// file, made by the statements of their schema texts so that an upgraded file holds what a new one does.
Result auditTrail(Connection& db, const QString& fileName, QStringList*)
{
    if (fileName != DbFiles::Examinees && fileName != DbFiles::Items)
        return Result::success();
    for (const QString& sql : statementsFor(fileName, {AuditLogTable})) {
        if (!db.exec(sql.toUtf8().constData()))
            return db.failure();
    }
    return Result::success();
}

const QString ItemTimeTable = QStringLiteral("ItemTime");
const QString AdministrationTable = QStringLiteral("Administration");
const QString AdministrationAnswerTable = QStringLiteral("AdministrationAnswer");
const QString ClinicValueTable = QStringLiteral("ClinicValue");

// Version 4: the time spent on each item, the archived administrations with their answers, and the
// settings every workstation shares, in tables of their own; nothing of the answers changes.
Result administrationTables(Connection& db, const QString& fileName, QStringList*)
{
    if (fileName != DbFiles::Examinees)
        return Result::success();
    for (const QString& sql : statementsFor(
             fileName, {ItemTimeTable, AdministrationTable, AdministrationAnswerTable, ClinicValueTable})) {
        if (!db.exec(sql.toUtf8().constData()))
            return db.failure();
    }
    return Result::success();
}

struct Step
{
    int version; // the file's version once the step is done
    Result (*apply)(Connection& db, const QString& fileName, QStringList* notices);
    QStringList files;  // the files whose tables it makes, if any
    QStringList tables; // the tables it makes there
};

// In order; each runs on a file the step before it made. A step that changes no file of some name does
// nothing for it, and that file only takes the new version.
const Step Steps[] = {
    {1, uniqueExamineeCode, {}, {}},
    {2, doubleEntryTables, {DbFiles::Examinees}, {SecondEntryTable, VerificationTable}},
    {3, auditTrail, {DbFiles::Examinees, DbFiles::Items}, {AuditLogTable}},
    {4, administrationTables, {DbFiles::Examinees},
     {ItemTimeTable, AdministrationTable, AdministrationAnswerTable, ClinicValueTable}},
};

// Runs every step after from, then sets the current version, on a connection whose transaction is open.
Result runSteps(Connection& db, const QString& fileName, int from, QStringList* notices)
{
    Result done = Result::success();
    for (const Step& step : Steps) {
        if (done && step.version > from)
            done = step.apply(db, fileName, notices);
    }
    const QByteArray version = "PRAGMA user_version = " + QByteArray::number(SchemaVersion::Current);
    if (done && !db.exec(version.constData()))
        done = db.failure();
    return done;
}

// Whether an earlier step left work for a later start: the examinee file without its unique code index.
bool stepPutOff(const QString& fileName, const SchemaState& state)
{
    return fileName == DbFiles::Examinees && !state.indexes.value(CodeIndex, false);
}

QString putOffNotice(const QString& fileName, const QString& why)
{
    return QStringLiteral(
               "فايل %1 به نسخه %2 بانک اطلاعات برده نشد و همان گونه که بود ماند؛ برنامه با آن کار "
               "مي کند و در اجراي بعدي دوباره امتحان مي کند.\n%3")
        .arg(ShownFileName(fileName))
        .arg(SchemaVersion::Current)
        .arg(why);
}
} // namespace

QStringList TablesMadeAfter(const QString& fileName, int version)
{
    QStringList tables;
    for (const Step& step : Steps) {
        if (step.version > version && step.files.contains(fileName))
            tables << step.tables;
    }
    return tables;
}

Result UpgradeRestoredFile(const QString& fileName, const QString& path)
{
    Connection db(path);
    if (!db.opened() || !db.exec("BEGIN IMMEDIATE"))
        return db.failure();
    QStringList version;
    if (!db.column("PRAGMA user_version", &version))
        return db.failure();
    const int from = version.value(0).toInt();
    if (from >= SchemaVersion::Current)
        return Result::success();
    QStringList notices;
    if (Result done = runSteps(db, fileName, from, &notices); !done)
        return done;
    return db.exec("COMMIT") ? Result::success() : db.failure();
}

QString BeforeUpgradeCopyOf(const QString& path)
{
    return path + QStringLiteral(".before-upgrade");
}

QString NewerSchemaMessage(const QString& fileName, int version)
{
    return QStringLiteral("فايل %1 را نسخه تازه تري از برنامه ساخته يا تغيير داده است (نسخه %2 بانک اطلاعات؛ "
                          "اين برنامه تا نسخه %3 را مي شناسد). برنامه بدون تغيير دادن آن بسته مي شود؛ نسخه "
                          "تازه برنامه را نصب کنيد.")
        .arg(ShownFileName(fileName))
        .arg(version)
        .arg(SchemaVersion::Current);
}

Result BringUpToDate(const QString& fileName, const QString& path, const SchemaState& state,
                     QStringList* notices)
{
    const bool older = state.version < SchemaVersion::Current;
    if (!older && !stepPutOff(fileName, state))
        return Result::success();
    const QString shown = ShownFileName(fileName);
    const auto busy = [&] {
        return Result::failure(FailureKind::Busy, QStringLiteral("فايل %1 در دست برنامه ديگري است و اکنون خوانده نمي شود؛ "
                                              "پس از بسته شدن آن برنامه، برنامه را دوباره باز کنيد.")
                                   .arg(shown));
    };
    Connection db(path);
    // Others may read meanwhile, none may write: the copy and the steps see one and the same file.
    if (!db.opened() || !db.exec("BEGIN IMMEDIATE")) {
        if (db.busy())
            return busy();
        notices->push_back(putOffNotice(fileName, db.error()));
        return Result::success();
    }
    if (!older) {
        // Only the code index waits: nothing is written while examinees still share a code.
        QStringList codes;
        if (!sharedCodes(db, &codes)) {
            if (db.busy())
                return busy();
            notices->push_back(putOffNotice(fileName, db.error()));
            return Result::success();
        }
        if (!codes.isEmpty()) {
            notices->push_back(sharedCodesNotice(fileName, codes));
            return Result::success();
        }
    }
    // A damaged file is left as it is: writing to it could spread the damage.
    QStringList findings;
    if (!db.column("PRAGMA quick_check(20)", &findings) || findings != QStringList{QStringLiteral("ok")}) {
        if (db.busy())
            return busy();
        const QString detail = findings.isEmpty() ? db.error() : findings.join(QLatin1Char('\n'));
        Database::refuseWrites(path, QStringLiteral("فايل %1 آسيب ديده است و تا برنامه دوباره باز نشود چيزي "
                                                    "در آن نوشته نمي شود؛ نسخه پشتيبان آن را بازيابي کنيد.")
                                         .arg(shown));
        notices->push_back(QuickCheck::damagedMessage(fileName, detail));
        return Result::success();
    }
    const QString copy = BeforeUpgradeCopyOf(path);
    QString why;
    if (older && !QFileInfo::exists(copy) && !copyWhole(path, copy, &why)) {
        notices->push_back(putOffNotice(
            fileName, QStringLiteral("نسخه پيش از تغيير آن (%1) ساخته نشد: %2")
                          .arg(ShownFileName(fileName + QStringLiteral(".before-upgrade")), why)));
        return Result::success();
    }
    Result done = Result::success();
    if (older) {
        done = runSteps(db, fileName, state.version, notices);
        // A file brought to version 1 earlier while examinees shared a code is still waiting for its
        // unique index.
        if (done && state.version >= 1 && stepPutOff(fileName, state))
            done = uniqueExamineeCode(db, fileName, notices);
    } else {
        done = uniqueExamineeCode(db, fileName, notices);
    }
    if (done && !db.exec("COMMIT"))
        done = db.failure();
    if (!done) {
        if (db.busy())
            return busy();
        notices->push_back(putOffNotice(fileName, done.message()));
    }
    return Result::success();
}
