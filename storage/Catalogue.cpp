#include "Catalogue.h"

#include "BackupCheck.h"
#include "ClinicFolder.h"
#include "Database.h"
#include "ItemTexts.h"
#include "QuestionnaireLayout.h"
#include "SchemaUpgrade.h"
#include "StoreFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <sqlite3.h>

namespace {
QString schemaResource(const QString& fileName)
{
    if (fileName == DbFiles::Settings)
        return QStringLiteral(":/schema/DB.sql");
    if (fileName == DbFiles::Examinees)
        return QStringLiteral(":/schema/DB2.sql");
    if (fileName == DbFiles::Items)
        return QStringLiteral(":/schema/kelvra.sql");
    return QStringLiteral(":/schema/sample.sql");
}

QStringList statementsOf(const QString& resource)
{
    QFile f(resource);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    QString current;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.trimmed().startsWith(QLatin1String("--")))
            continue;
        current += line + QLatin1Char('\n');
        if (line.trimmed().endsWith(QLatin1Char(';'))) {
            out << current.trimmed();
            current.clear();
        }
    }
    return out;
}

// A statement of a new file's making that SQLite refused, with the kind its result code tells.
Result written(const QSqlError& error)
{
    return Result::failure(KindOfFileError(error, false), error.text());
}

// The QUS rows of a new kelvra.adz: "1" to "205" with the compiled-in item texts (one a line, in item
// order, the file the test window reads too).
Result insertItemRows(QSqlDatabase& db)
{
    const QStringList& texts = CompiledItemTexts();
    if (texts.size() != Questionnaire::ItemCount)
        return Result::failure(FailureKind::Damaged, QStringLiteral("item texts incomplete"));
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO \"QUS\" (\"code\", \"QU\") VALUES (?, ?)")))
        return written(q.lastError());
    for (int n = 1; n <= texts.size(); ++n) {
        q.bindValue(0, QString::number(n));
        q.bindValue(1, texts.at(n - 1));
        if (!q.exec())
            return written(q.lastError());
    }
    return Result::success();
}

// Runs fn on a private connection to path (an in-memory database for ":memory:"), removed again before
// returning. Waits for other programs' locks as long as one user action may.
template <typename Fn> Result withConnection(const QString& path, bool readOnly, Fn fn)
{
    const QString name = QStringLiteral("kelvra-setup:") + QUuid::createUuid().toString();
    Result r = Result::success();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(Database::busyWait());
        if (readOnly)
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        db.setConnectOptions(options);
        if (!db.open())
            r = Result::failure(KindOfFileError(db.lastError(), readOnly), db.lastError().text());
        else
            r = fn(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return r;
}

Result createFile(const QString& fileName, const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Built beside the target and moved into place only when whole, so a failed start leaves no
    // half-made database behind.
    const QString temp = path + QStringLiteral(".new");
    QFile::remove(temp);
    Result r = withConnection(temp, false, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        if (!db.transaction())
            return written(db.lastError());
        for (const QString& sql : statementsOf(schemaResource(fileName))) {
            if (!q.exec(sql)) {
                const Result why = written(q.lastError());
                db.rollback();
                return why;
            }
        }
        if (fileName == DbFiles::Items) {
            const Result seeded = insertItemRows(db);
            if (!seeded) {
                db.rollback();
                return seeded;
            }
        }
        if (!q.exec(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion::Current))) {
            const Result why = written(q.lastError());
            db.rollback();
            return why;
        }
        return db.commit() ? Result::success() : written(db.lastError());
    });
    // A new file that cannot be opened in the folder just made for it is a folder that takes no files.
    if (r.is(FailureKind::NotFound))
        r = Result::failure(FailureKind::DiskFullOrReadOnly, r.message());
    if (r && !QFile::rename(temp, path))
        r = Result::failure(FailureKind::DiskFullOrReadOnly, QStringLiteral("cannot create the file"));
    if (!r) {
        QFile::remove(temp);
        QFile::remove(temp + QStringLiteral("-journal"));
    }
    return r;
}

using Layout = DbFiles::Layout;

// The tables of an existing file in the spelling stored, each with its fields, and its schema version and
// indexes; busy is set when another program kept the file from being read. Read with SQLite itself, read
// only: a start checks every file, and a connection through Qt's driver would cost more than the check.
Result readLayout(const QString& path, Layout* layout, SchemaState* state, bool* busy)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    auto failed = [&](int code) {
        const QString why =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
        const int extended = db ? sqlite3_extended_errcode(db) : code;
        const FailureKind kind = KindOfFileCode(extended, true);
        *busy = kind == FailureKind::Busy;
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return Result::failure(kind, why);
    };
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK)
        return failed(rc);
    // Waits for other programs' locks as long as one user action may.
    sqlite3_busy_timeout(db, Database::busyWait());
    rc = sqlite3_prepare_v2(db,
                            "SELECT m.name, p.name FROM sqlite_master AS m, pragma_table_info(m.name) AS p "
                            "WHERE m.type='table' ORDER BY m.rowid, p.cid",
                            -1, &stmt, nullptr);
    if (rc != SQLITE_OK)
        return failed(rc);
    auto text = [&](int column) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                                 sqlite3_column_bytes(stmt, column));
    };
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const QString table = text(0);
        if (layout->isEmpty() || layout->last().first != table)
            layout->push_back({table, {}});
        layout->last().second << text(1);
    }
    if (rc != SQLITE_DONE)
        return failed(rc);
    sqlite3_finalize(stmt);
    stmt = nullptr;
    rc = sqlite3_prepare_v2(
        db,
        "SELECT m.name, l.\"unique\" FROM sqlite_master AS m, pragma_index_list(m.tbl_name) AS l "
        "WHERE m.type = 'index' AND l.name = m.name",
        -1, &stmt, nullptr);
    if (rc != SQLITE_OK)
        return failed(rc);
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        state->indexes.insert(text(0), sqlite3_column_int(stmt, 1) != 0);
    if (rc != SQLITE_DONE)
        return failed(rc);
    sqlite3_finalize(stmt);
    stmt = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr);
    if (rc != SQLITE_OK || (rc = sqlite3_step(stmt)) != SQLITE_ROW)
        return failed(rc);
    state->version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return Result::success();
}

// Lets SQLite finish what a commit interrupted by a crash or a power cut left beside an existing file. A
// hot rollback journal is played back at the first read of a read-write connection, so the file holds its
// last finished commit again; a read-only connection cannot do that and fails every read instead. Opened
// only when a journal or log lies beside the file, so a clean start writes nothing. SQLite's own locks
// keep a journal that a running program is still writing from being taken for a hot one. busy is set when
// another program kept the file from being read.
Result settleInterruptedCommit(const QString& path, bool* busy)
{
    const bool sideFile = QFileInfo(path + QStringLiteral("-journal")).size() > 0 ||
                          QFileInfo::exists(path + QStringLiteral("-wal"));
    if (!sideFile)
        return Result::success();
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, Database::busyWait());
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    const QString why = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_close(db);
    if (rc == SQLITE_OK)
        return Result::success();
    const FailureKind kind = KindOfFileCode(code, false);
    *busy = kind == FailureKind::Busy;
    return Result::failure(kind, why);
}

// Whether an existing file holds every table and every field the program works with; busy is set when
// another program kept it from being read.
Result checkFile(const QString& fileName, const QString& path, SchemaState* state, bool* busy)
{
    Layout present;
    if (Result r = readLayout(path, &present, state, busy); !r)
        return r;
    auto find = [&](const QString& table) -> const QStringList* {
        for (const auto& [name, fields] : std::as_const(present)) {
            if (name.compare(table, Qt::CaseInsensitive) == 0)
                return &fields;
        }
        return nullptr;
    };
    // Tables a later upgrade step makes are not asked of an older file: the upgrade after this check
    // makes them.
    const QStringList later = TablesMadeAfter(fileName, state->version);
    for (const auto& [table, fields] : DbFiles::layoutOf(fileName)) {
        if (later.contains(table))
            continue;
        const QStringList* has = find(table);
        if (!has)
            return Result::failure(FailureKind::Damaged, QStringLiteral("جدول %1 در اين فايل نيست").arg(table));
        for (const QString& field : fields) {
            if (!has->contains(field, Qt::CaseInsensitive))
                return Result::failure(FailureKind::Damaged,
                                       QStringLiteral("فيلد %1 در جدول %2 اين فايل نيست").arg(field, table));
        }
    }
    return Result::success();
}
} // namespace

QStringList DbFiles::all()
{
    return {Settings, Examinees, Items, Display};
}

DbFiles::Layout DbFiles::layoutOf(const QString& fileName)
{
    // Read from the schema's own text rather than by running it: at every start, for each file, that
    // would cost more than checking the file itself. The schemas are written plainly for this: every name
    // in double quotes, one column a comma, no parenthesis inside a column.
    static QHash<QString, Layout> known;
    const auto it = known.constFind(fileName);
    if (it != known.constEnd())
        return *it;
    static const QLatin1String create("CREATE TABLE \"");
    Layout layout;
    for (const QString& sql : statementsOf(schemaResource(fileName))) {
        if (!sql.startsWith(create))
            continue;
        const qsizetype nameEnd = sql.indexOf(QLatin1Char('"'), create.size());
        const qsizetype open = sql.indexOf(QLatin1Char('('), nameEnd);
        const qsizetype close = sql.lastIndexOf(QLatin1Char(')'));
        if (nameEnd < 0 || open < 0 || close < open)
            continue;
        QStringList fields;
        for (QStringView column :
             QStringView(sql).sliced(open + 1, close - open - 1).split(QLatin1Char(','))) {
            column = column.trimmed();
            const qsizetype end = column.indexOf(QLatin1Char('"'), 1);
            if (column.startsWith(QLatin1Char('"')) && end > 0)
                fields << column.sliced(1, end - 1).toString();
        }
        layout.push_back({sql.mid(create.size(), nameEnd - create.size()), fields});
    }
    known.insert(fileName, layout);
    return layout;
}

QStringList DbFiles::schemaOf(const QString& fileName)
{
    return statementsOf(schemaResource(fileName));
}

QStringList DbFiles::tablesOf(const QString& fileName)
{
    if (fileName == Settings)
        return {QStringLiteral("Theme")};
    if (fileName == Examinees)
        return {QStringLiteral("IDE"), QStringLiteral("Answer"), QStringLiteral("B2")};
    if (fileName == Items)
        return {QStringLiteral("QUS")};
    if (fileName == Display)
        return {QStringLiteral("Test")};
    return {};
}

QString ShownFileName(const QString& name)
{
    return QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString ResolvePath(const QString& name, const QString& baseDir)
{
    const bool absolute = name.startsWith(QLatin1Char('/'));
    QString path = absolute ? QStringLiteral("/")
                            : QDir(baseDir.isEmpty() ? QDir::currentPath() : baseDir).absolutePath();
    // Either separator; ShownFileName writes them all as "/".
    const QStringList parts = ShownFileName(name).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    bool exists = true;
    for (const QString& part : parts) {
        QString chosen = part;
        if (exists && !QFileInfo::exists(QDir(path).filePath(part))) {
            exists = false;
            const QStringList entries =
                QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            for (const QString& entry : entries) {
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    chosen = entry;
                    exists = true;
                    break;
                }
            }
        }
        path = QDir(path).filePath(chosen);
    }
    return QDir::cleanPath(path);
}

ResultOf<DatabaseFilesFound> CheckDatabaseFiles()
{
    // Before anything is made or read: a folder kelvra-migrate --from was killed in holds only part of a
    // clinic, and the defaults made for the rest would take the place of the files still on their way.
    if (const QString marker = ClinicFolder::moveMarkerIn(QDir::currentPath()); QFileInfo::exists(marker))
        return Result::failure(
            FailureKind::Invalid,
            QStringLiteral("در اين پوشه (%1) انتقال kelvra-migrate --from نيمه کاره مانده است و فايل %2 نشان آن "
                           "است؛ برنامه بدون ساختن يا تغيير دادن فايلي بسته مي شود. kelvra-migrate --from را با "
                           "همان سرور و همين پوشه دوباره اجرا کنيد تا انتقال تمام شود.")
                .arg(QDir::toNativeSeparators(QDir::currentPath()), QLatin1String(ClinicFolder::MoveMarker)));
    // A restore killed on the way left its copies beside the examinee file; none runs now.
    RemoveStaleRestores(ResolvePath(DbFiles::Examinees));
    // Every existing file is checked before any missing one is made or an older one brought up to date, so
    // a bad file stops the start before anything is written.
    DatabaseFilesFound found;
    QStringList& missing = found.missing;
    auto& existing = found.existing;
    for (const QString& name : DbFiles::all()) {
        const QString path = ResolvePath(name);
        const QFileInfo info(path);
        if (!info.exists()) {
            missing << name;
            continue;
        }
        bool busy = false;
        // Before anything is read: a file with a hot journal beside it cannot be read read-only.
        const Result settled = info.isFile() ? settleInterruptedCommit(path, &busy) : Result::success();
        if (!settled && !busy)
            return Result::failure(
                settled.kind(),
                QStringLiteral("نوشتني در فايل %1 نيمه کاره مانده است (برنامه در ميان نوشتن بسته "
                               "شد يا برق رفت) و برگرداندن آن ممکن نشد؛ برنامه بسته مي شود. "
                               "اگر اين فايل يا پوشه آن فقط خواندني است، اجازه نوشتن در آن را "
                               "بدهيد و برنامه را دوباره باز کنيد.\n%2")
                    .arg(ShownFileName(name), settled.message()));
        SchemaState state;
        const Result checked = !settled        ? settled
                               : info.isFile() ? checkFile(name, path, &state, &busy)
                                               : Result::failure(FailureKind::Damaged, QStringLiteral("not a file"));
        // A file another program is holding is no damaged file: it is only not to be had now.
        if (busy)
            return Result::failure(FailureKind::Busy,
                                   QStringLiteral("فايل %1 در دست برنامه ديگري است و اکنون خوانده نمي شود؛ "
                                                  "پس از بسته شدن آن برنامه، برنامه را دوباره باز کنيد.")
                                       .arg(ShownFileName(name)));
        if (!checked)
            return Result::failure(checked.kind(),
                                   QStringLiteral("فايل %1 بانک اطلاعاتي برنامه نيست يا آسيب ديده است؛ "
                                                  "برنامه بدون تغيير دادن آن بسته مي شود.\n%2")
                                       .arg(ShownFileName(name), checked.message()));
        // Written by a newer Kelvra: this one might misread or spoil what it does not know.
        if (state.version > SchemaVersion::Current)
            return Result::failure(FailureKind::Invalid, NewerSchemaMessage(name, state.version));
        existing.push_back({name, state});
    }
    return found;
}

Result CompleteDatabaseFiles(const DatabaseFilesFound& found, QStringList* notices)
{
    for (const QString& name : found.missing) {
        const Result made = createFile(name, ResolvePath(name));
        if (!made)
            return Result::failure(
                made.kind(), QStringLiteral("فايل %1 ساخته نشد.\n%2").arg(ShownFileName(name), made.message()));
    }
    QStringList told;
    for (const auto& [name, state] : found.existing) {
        const Result current = BringUpToDate(name, ResolvePath(name), state, &told);
        if (!current)
            return current;
    }
    if (notices)
        *notices << told;
    return Result::success();
}

Result EnsureDatabaseFiles(QStringList* notices)
{
    const ResultOf<DatabaseFilesFound> found = CheckDatabaseFiles();
    return found ? CompleteDatabaseFiles(found.value(), notices) : found.result();
}
