#include "BackupCheck.h"
#include "StoreFailure.h"

#include "Catalogue.h"
#include "Examinee.h"
#include "QuestionnaireLayout.h"
#include "SchemaUpgrade.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>

#include <algorithm>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {
const QString& Refused = BackupRefusedText;

Result refuse(FailureKind kind, const QString& why)
{
    return Result::failure(kind, Refused + QLatin1Char('\n') + why);
}

// The fields each table must hold, as the schema creates them.
QStringList fieldsOf(const QString& table)
{
    QStringList fields{QStringLiteral("ID")};
    if (table == QLatin1String("IDE")) {
        for (const ParticularField& f : ParticularFields)
            fields << QLatin1String(f.name);
        return fields;
    }
    fields << QStringLiteral("Code");
    fields << QStringLiteral("Group");
    const Questionnaire::Half half = Questionnaire::HalfItems(table == Questionnaire::FirstHalfTable ? 0 : 1);
    for (int item = half.firstItem; item <= half.lastItem; ++item)
        fields << Questionnaire::AnswerFieldOf(item);
    return fields;
}

// One SQLite connection of our own, closed when it goes. It only reads what a file holds: triggers and
// views are switched off on it, and the schema is not trusted to call functions with side effects.
class Connection
{
public:
    Connection(const QString& path, int flags)
    {
        m_rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
        if (m_rc != SQLITE_OK)
            return;
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    }
    ~Connection() { sqlite3_close(m_db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool opened() const { return m_rc == SQLITE_OK; }
    QString error() const
    {
        return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(m_rc));
    }
    // The kind of the last failure, from SQLite's code: a backup is only read.
    FailureKind kind() const { return KindOfFileCode(m_db ? sqlite3_extended_errcode(m_db) : m_rc, true); }
    // Every row of sql, each its columns as text (a null cell a null string), with texts bound to the
    // statement's parameters in order; false when it fails.
    bool rows(const QString& sql, QList<QStringList>* out, const QStringList& bound = {})
    {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
            return false;
        for (int at = 0; at < bound.size(); ++at) {
            const QByteArray value = bound.at(at).toUtf8();
            if (sqlite3_bind_text(stmt, at + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT) !=
                SQLITE_OK) {
                sqlite3_finalize(stmt);
                return false;
            }
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                row << (value ? QString::fromUtf8(value, sqlite3_column_bytes(stmt, c)) : QString());
            }
            out->push_back(row);
        }
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE;
    }
    // The first column of every row.
    bool column(const QString& sql, QStringList* out, const QString& bound = QString())
    {
        QList<QStringList> all;
        if (!rows(sql, &all, bound.isNull() ? QStringList() : QStringList{bound}))
            return false;
        for (const QStringList& row : std::as_const(all))
            out->push_back(row.value(0));
        return true;
    }
    // Runs statements of our own; never given text from a file.
    bool exec(const QString& sql)
    {
        return sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }

private:
    sqlite3* m_db = nullptr;
    int m_rc;
};

QString folded(const QString& name)
{
    return name.toCaseFolded();
}

// A statement as SQLite keeps it, with the differences that change nothing taken out: runs of white
// space are one blank, none is kept beside a parenthesis or comma, and letters are folded.
QString normalised(const QString& sql)
{
    static const QString tight = QStringLiteral("(),");
    QString out;
    bool blank = false;
    for (const QChar c : sql) {
        if (c.isSpace()) {
            blank = true;
            continue;
        }
        if (blank && !out.isEmpty() && !tight.contains(c) && !tight.contains(out.back()))
            out += QLatin1Char(' ');
        blank = false;
        out += c;
    }
    if (out.endsWith(QLatin1Char(';')))
        out.chop(1);
    return out.toCaseFolded();
}

// One entry of a file's schema (a row of sqlite_master).
struct SchemaEntry
{
    QString type;
    QString name;
    QString table;
    QString sql;
};

bool readEntries(Connection& db, QList<SchemaEntry>* entries)
{
    QList<QStringList> rows;
    if (!db.rows(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid"), &rows))
        return false;
    for (const QStringList& r : std::as_const(rows))
        entries->push_back({r.value(0), r.value(1), r.value(2), r.value(3)});
    return true;
}

// What an index is made of, as far as the program relies on it: its table and its key columns, each a
// plain field. Empty for one over an expression or the row id, or kept for some rows only: no index
// the program makes is.
QString indexShape(Connection& db, const SchemaEntry& index)
{
    QList<QStringList> partial;
    QList<QStringList> keys;
    if (!db.rows(QStringLiteral("SELECT partial FROM pragma_index_list(?) WHERE name = ?"), &partial,
                 {index.table, index.name}) ||
        partial.size() != 1 || partial.constFirst().value(0) != QLatin1String("0"))
        return QString();
    if (!db.rows(QStringLiteral("SELECT cid, name FROM pragma_index_info(?) ORDER BY seqno"), &keys,
                 {index.name}) ||
        keys.isEmpty())
        return QString();
    QStringList shape{folded(index.table)};
    for (const QStringList& key : std::as_const(keys)) {
        if (key.value(0).toInt() < 0 || key.value(1).isNull())
            return QString();
        shape << folded(key.value(1));
    }
    return shape.join(QLatin1Char('\n'));
}

QStringList fieldsIn(Connection& db, const QString& table)
{
    QStringList fields;
    // Hidden and generated columns too: every column a write goes through.
    (void)db.column(QStringLiteral("SELECT name FROM pragma_table_xinfo(?)"), &fields, table);
    return fields;
}

// The schema a file's schema text makes, as SQLite itself keeps it: the text is run in a database in
// memory and read back, so that what the program makes (its tables, the indexes it adds, the tables
// SQLite adds for them) comes from that one text and from nowhere else.
struct OwnSchema
{
    QHash<QString, QString> tables;     // folded name: normalised statement
    QHash<QString, QStringList> fields; // folded table name: its fields, folded
    QHash<QString, QString> indexes;    // folded name: shape
};

OwnSchema ownSchema(const QString& fileName)
{
    static QHash<QString, OwnSchema> made;
    const auto found = made.constFind(fileName);
    if (found != made.constEnd())
        return *found;
    OwnSchema own;
    Connection memory(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // A statement that does not apply to a new file (an upgrade step of an older one) makes nothing here.
    for (const QString& sql : DbFiles::schemaOf(fileName))
        (void)memory.exec(sql);
    QList<SchemaEntry> entries;
    (void)readEntries(memory, &entries);
    for (const SchemaEntry& e : std::as_const(entries)) {
        if (e.type == QLatin1String("table")) {
            own.tables.insert(folded(e.name), normalised(e.sql));
            QStringList fields;
            for (const QString& f : fieldsIn(memory, e.name))
                fields << folded(f);
            own.fields.insert(folded(e.name), fields);
        } else if (e.type == QLatin1String("index") && !e.sql.isNull()) {
            own.indexes.insert(folded(e.name), indexShape(memory, e));
        }
    }
    made.insert(fileName, own);
    return own;
}

// The objects of an open file's schema that are not the program's own at the file's version, named for a
// message: a table a later version makes (and so its indexes) is none of an older file's own.
QStringList foreignObjects(Connection& db, const QList<SchemaEntry>& entries, const QString& fileName,
                           int version = SchemaVersion::Current)
{
    const OwnSchema own = ownSchema(fileName);
    QStringList later;
    for (const QString& table : TablesMadeAfter(fileName, version))
        later << folded(table);
    static const QLatin1String autoIndex("sqlite_autoindex_");
    QStringList foreign;
    for (const SchemaEntry& e : entries) {
        const QString name = folded(e.name);
        if (later.contains(folded(e.table))) {
            foreign << (e.type == QLatin1String("table") ? QStringLiteral("جدول %1").arg(e.name)
                                                         : QStringLiteral("ايندکس %1").arg(e.name));
            continue;
        }
        if (e.type == QLatin1String("table")) {
            const auto table = own.tables.constFind(name);
            if (table == own.tables.constEnd()) {
                foreign << QStringLiteral("جدول %1").arg(e.name);
                continue;
            }
            const QStringList& ownFields = own.fields.value(name);
            bool extra = false;
            for (const QString& field : fieldsIn(db, e.name)) {
                if (!ownFields.contains(folded(field))) {
                    foreign << QStringLiteral("فيلد %1 در جدول %2").arg(field, e.name);
                    extra = true;
                }
            }
            if (!extra && normalised(e.sql) != *table)
                foreign << QStringLiteral("تعريف جدول %1").arg(e.name);
        } else if (e.type == QLatin1String("index")) {
            const bool ownTable = own.tables.contains(folded(e.table));
            if (e.sql.isNull() && name.startsWith(autoIndex) && ownTable)
                continue; // made by SQLite for a constraint of the table itself
            const auto index = own.indexes.constFind(name);
            if (index == own.indexes.constEnd())
                foreign << QStringLiteral("ايندکس %1").arg(e.name);
            else if (index->isEmpty() || indexShape(db, e) != *index)
                foreign << QStringLiteral("تعريف ايندکس %1").arg(e.name);
        } else if (e.type == QLatin1String("trigger")) {
            foreign << QStringLiteral("تريگر %1").arg(e.name);
        } else if (e.type == QLatin1String("view")) {
            foreign << QStringLiteral("نماي %1").arg(e.name);
        } else {
            foreign << QStringLiteral("%1 %2").arg(e.type, e.name);
        }
    }
    return foreign;
}

const QString NotADatabase = QStringLiteral("فايل بانک اطلاعاتي نيست يا آسيب ديده است (%1).");

bool sameInode(const QString& a, const QString& b, bool* bothExist)
{
    struct stat sa, sb;
    *bothExist = ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
                 ::stat(QFile::encodeName(b).constData(), &sb) == 0;
    return *bothExist && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The path with its folder's links and ".." resolved, where the folder exists.
QString canonicalish(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = info.dir().canonicalPath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                            : QDir(folder).filePath(info.fileName());
}
} // namespace

QString NewerBackupMessage(const QString& backup, int version)
{
    return QStringLiteral("نسخه پشتيبان %1 را نسخه تازه تري از برنامه ساخته است (نسخه %2 بانک اطلاعات؛ اين "
                          "برنامه تا نسخه %3 را مي شناسد) و بازيابي نشد؛ اطلاعات برنامه تغييري نکرد. براي "
                          "بازيابي آن، نسخه تازه برنامه را نصب کنيد.")
        .arg(QDir::toNativeSeparators(backup))
        .arg(version)
        .arg(SchemaVersion::Current);
}

QString ExamineeDatabasePath()
{
    return ResolvePath(QStringLiteral("DB\\db2.mdb"));
}

QStringList JournalFilesOf(const QString& databasePath)
{
    return {databasePath + QStringLiteral("-journal"), databasePath + QStringLiteral("-wal"),
            databasePath + QStringLiteral("-shm")};
}

bool NamesDatabaseFile(const QString& path, const QString& file)
{
    if (path.trimmed().isEmpty())
        return false;
    const QString given = ResolvePath(path);
    const QString target = ResolvePath(file);
    QStringList candidates{target};
    candidates << JournalFilesOf(target);
    for (const QString& candidate : std::as_const(candidates)) {
        bool bothExist = false;
        if (sameInode(given, candidate, &bothExist))
            return true;
        if (!bothExist && canonicalish(given).compare(canonicalish(candidate), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool DatabaseInUse(const QString& databasePath)
{
    for (const QString& name : QSqlDatabase::connectionNames()) {
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen() && NamesDatabaseFile(db.databaseName(), databasePath))
            return true;
    }
    return false;
}

ResultOf<QStringList> ForeignSchemaObjects(const QString& path, const QString& fileName)
{
    Connection db(path, SQLITE_OPEN_READONLY);
    QList<SchemaEntry> entries;
    if (!db.opened() || !readEntries(db, &entries))
        return Result::failure(FailureKind::Damaged, NotADatabase.arg(db.error()));
    return foreignObjects(db, entries, fileName);
}

Result CheckExamineeBackup(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return refuse(FailureKind::NotFound, QStringLiteral("فايل پيدا نشد."));
    if (!info.isFile())
        return refuse(FailureKind::Invalid, QStringLiteral("اين مسير يک فايل نيست."));
    if (info.size() == 0)
        return refuse(FailureKind::Damaged, QStringLiteral("فايل خالي است."));

    Connection db(info.absoluteFilePath(), SQLITE_OPEN_READONLY);
    if (!db.opened())
        return refuse(db.kind(), QStringLiteral("فايل باز نشد (%1).").arg(db.error()));
    // The schema is looked at before any row: the integrity check below evaluates the file's indexes,
    // which are only known to be the program's own after this.
    QList<SchemaEntry> entries;
    if (!readEntries(db, &entries))
        return refuse(FailureKind::Damaged, NotADatabase.arg(db.error()));
    // Asked before anything else: a newer file may hold what this build would misread, and is no damaged
    // one. An older file is held to its own version's schema.
    QStringList header;
    if (!db.column(QStringLiteral("PRAGMA user_version"), &header))
        return refuse(FailureKind::Damaged, NotADatabase.arg(db.error()));
    const int version = header.value(0).toInt();
    if (version > SchemaVersion::Current)
        return Result::failure(FailureKind::Invalid, NewerBackupMessage(info.absoluteFilePath(), version));

    for (const QString& table : DbFiles::tablesOf(DbFiles::Examinees)) {
        QString stored;
        for (const SchemaEntry& e : std::as_const(entries)) {
            if (e.type == QLatin1String("table") && e.name.compare(table, Qt::CaseInsensitive) == 0)
                stored = e.name;
        }
        if (stored.isEmpty())
            return refuse(FailureKind::Damaged, QStringLiteral("جدول %1 در اين فايل نيست.").arg(table));
        QStringList columns;
        // The table's name comes from the chosen file: bound, never pasted into the statement.
        if (!db.column(QStringLiteral("SELECT name FROM pragma_table_info(?)"), &columns, stored))
            return refuse(db.kind(), QStringLiteral("فايل خوانده نشد (%1).").arg(db.error()));
        for (const QString& field : fieldsOf(table)) {
            const bool present = std::any_of(columns.cbegin(), columns.cend(), [&](const QString& c) {
                return c.compare(field, Qt::CaseInsensitive) == 0;
            });
            if (!present)
                return refuse(FailureKind::Damaged, QStringLiteral("فيلد %1 در جدول %2 نيست.").arg(field, table));
        }
    }
    // The tables its version has besides those: the second typing's, the audit trail (a file of a version
    // with a trail and without it would take its restore row nowhere).
    const QStringList later = TablesMadeAfter(DbFiles::Examinees, version);
    for (const auto& [table, fields] : DbFiles::layoutOf(DbFiles::Examinees)) {
        if (DbFiles::tablesOf(DbFiles::Examinees).contains(table) || later.contains(table))
            continue;
        const bool present = std::any_of(entries.cbegin(), entries.cend(), [&](const SchemaEntry& e) {
            return e.type == QLatin1String("table") && e.name.compare(table, Qt::CaseInsensitive) == 0;
        });
        if (!present)
            return refuse(FailureKind::Damaged, QStringLiteral("جدول %1 در اين فايل نيست، و فايلي از نسخه %2 بانک اطلاعات آن را دارد.")
                              .arg(table)
                              .arg(version));
    }
    // A trigger would run inside the program's next save (one that deletes the other examinees, one that
    // never ends), a view or a changed table would read or write otherwise than the program expects.
    const QStringList foreign = foreignObjects(db, entries, DbFiles::Examinees, version);
    if (!foreign.isEmpty())
        return refuse(FailureKind::Invalid, QStringLiteral("در اين فايل چيزي هست که ساخته برنامه نيست: %1.")
                          .arg(foreign.join(QStringLiteral("، "))));

    // Every page is read: a file cut short or damaged anywhere fails here.
    QStringList integrity;
    if (!db.column(QStringLiteral("PRAGMA integrity_check"), &integrity))
        return refuse(FailureKind::Damaged, NotADatabase.arg(db.error()));
    if (integrity != QStringList{QStringLiteral("ok")})
        return refuse(FailureKind::Damaged, QStringLiteral("فايل آسيب ديده يا ناقص است (%1).").arg(integrity.value(0).left(200)));
    return Result::success();
}

Result SettleJournal(const QString& databasePath)
{
    const QStringList sideFiles = JournalFilesOf(databasePath);
    const bool any =
        std::any_of(sideFiles.cbegin(), sideFiles.cend(), [](const QString& f) { return QFile::exists(f); });
    if (!any)
        return Result::success();
    if (QFile::exists(databasePath)) {
        Connection db(databasePath, SQLITE_OPEN_READWRITE);
        QStringList ignored;
        // The first read applies what a journal holds: a hot journal is rolled back, a log written back.
        if (!db.opened() || !db.column(QStringLiteral("SELECT count(*) FROM sqlite_master"), &ignored))
            return Result::failure(
                db.kind(), QStringLiteral("فايل کنار بانک اطلاعات آزمودني ها (%1) به کار گرفته نشد: %2")
                    .arg(QFileInfo(sideFiles.constFirst()).fileName(), db.error()));
    }
    // What is left once SQLite has had its say is stale: no open connection owns it.
    for (const QString& f : sideFiles) {
        if (QFile::exists(f) && !QFile::remove(f))
            return Result::failure(
                FailureKind::DiskFullOrReadOnly, QStringLiteral("فايل %1 کنار بانک اطلاعات آزمودني ها پاک نشد.").arg(QFileInfo(f).fileName()));
    }
    return Result::success();
}

QString RestoringNameOf(const QString& path)
{
    return path + QStringLiteral(".restoring");
}

void RemoveStaleRestores(const QString& databasePath)
{
    const QDir folder = QFileInfo(databasePath).dir();
    static const QString suffix = QStringLiteral(".restoring");
    const QFileInfoList left = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& file : left) {
        const QString name = file.fileName();
        bool stale = name.endsWith(suffix, Qt::CaseInsensitive);
        for (const QString& side : JournalFilesOf(QString()))
            stale = stale || name.endsWith(suffix + side, Qt::CaseInsensitive);
        if (stale && !file.isSymLink())
            QFile::remove(file.absoluteFilePath());
    }
}
