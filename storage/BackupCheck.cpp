#include "BackupCheck.h"

#include "Catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>

#include <algorithm>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {
const QString Refused = QStringLiteral("فايل انتخاب شده نسخه پشتيبان بانک اطلاعات آزمودني ها نيست و "
                                       "بازيابي نشد؛ اطلاعات برنامه تغييري نکرد.");

Result refuse(const QString& why)
{
    return Result::failure(Refused + QLatin1Char('\n') + why);
}

// The fields each table must hold, as the schema creates them.
QStringList fieldsOf(const QString& table)
{
    QStringList fields{QStringLiteral("ID"), QStringLiteral("Code")};
    if (table == QLatin1String("IDE")) {
        fields << QStringLiteral("FName") << QStringLiteral("LName") << QStringLiteral("Jens")
               << QStringLiteral("Sen") << QStringLiteral("Taahol") << QStringLiteral("Tahsil")
               << QStringLiteral("Date") << QStringLiteral("Time") << QStringLiteral("Group");
        return fields;
    }
    fields << QStringLiteral("Group");
    const bool first = table == QLatin1String("Answer");
    for (int item = first ? 1 : 103; item <= (first ? 102 : 205); ++item)
        fields << QString::number(item);
    return fields;
}

// One SQLite connection of our own, closed when it goes.
class Connection
{
public:
    Connection(const QString& path, int flags)
    {
        m_rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
    }
    ~Connection() { sqlite3_close(m_db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool opened() const { return m_rc == SQLITE_OK; }
    QString error() const
    {
        return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(m_rc));
    }
    // The first column of every row of sql; false when it fails.
    // The first column of every row, with text bound to the statement's one parameter when given.
    bool column(const QString& sql, QStringList* out, const QString& bound = QString())
    {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
            return false;
        const QByteArray value = bound.toUtf8();
        if (!bound.isNull() &&
            sqlite3_bind_text(stmt, 1, value.constData(), int(value.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            out->push_back(value ? QString::fromUtf8(value) : QString());
        }
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE;
    }

private:
    sqlite3* m_db = nullptr;
    int m_rc;
};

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

Result CheckExamineeBackup(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return refuse(QStringLiteral("فايل پيدا نشد."));
    if (!info.isFile())
        return refuse(QStringLiteral("اين مسير يک فايل نيست."));
    if (info.size() == 0)
        return refuse(QStringLiteral("فايل خالي است."));

    Connection db(info.absoluteFilePath(), SQLITE_OPEN_READONLY);
    if (!db.opened())
        return refuse(QStringLiteral("فايل باز نشد (%1).").arg(db.error()));
    // Every page is read: a file cut short or damaged anywhere fails here, before any table is looked at.
    QStringList integrity;
    if (!db.column(QStringLiteral("PRAGMA integrity_check"), &integrity))
        return refuse(QStringLiteral("فايل بانک اطلاعاتي نيست يا آسيب ديده است (%1).").arg(db.error()));
    if (integrity != QStringList{QStringLiteral("ok")})
        return refuse(QStringLiteral("فايل آسيب ديده يا ناقص است (%1).").arg(integrity.value(0).left(200)));

    QStringList tables;
    if (!db.column(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"), &tables))
        return refuse(QStringLiteral("فايل خوانده نشد (%1).").arg(db.error()));
    for (const QString& table : DbFiles::tablesOf(DbFiles::Examinees)) {
        QString stored;
        for (const QString& t : std::as_const(tables)) {
            if (t.compare(table, Qt::CaseInsensitive) == 0)
                stored = t;
        }
        if (stored.isEmpty())
            return refuse(QStringLiteral("جدول %1 در اين فايل نيست.").arg(table));
        QStringList columns;
        // The table's name comes from the chosen file: bound, never pasted into the statement.
        if (!db.column(QStringLiteral("SELECT name FROM pragma_table_info(?)"), &columns, stored))
            return refuse(QStringLiteral("فايل خوانده نشد (%1).").arg(db.error()));
        for (const QString& field : fieldsOf(table)) {
            const bool present = std::any_of(columns.cbegin(), columns.cend(), [&](const QString& c) {
                return c.compare(field, Qt::CaseInsensitive) == 0;
            });
            if (!present)
                return refuse(QStringLiteral("فيلد %1 در جدول %2 نيست.").arg(field, table));
        }
    }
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
                QStringLiteral("فايل کنار بانک اطلاعات آزمودني ها (%1) به کار گرفته نشد: %2")
                    .arg(QFileInfo(sideFiles.constFirst()).fileName(), db.error()));
    }
    // What is left once SQLite has had its say is stale: no open connection owns it.
    for (const QString& f : sideFiles) {
        if (QFile::exists(f) && !QFile::remove(f))
            return Result::failure(
                QStringLiteral("فايل %1 کنار بانک اطلاعات آزمودني ها پاک نشد.").arg(QFileInfo(f).fileName()));
    }
    return Result::success();
}
