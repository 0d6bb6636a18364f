#include "Database.h"

#include "Catalogue.h"

#include <QFileInfo>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

namespace {
QHash<QString, std::weak_ptr<Database>>& registry()
{
    static QHash<QString, std::weak_ptr<Database>> open;
    return open;
}
} // namespace

std::shared_ptr<Database> Database::open(const QString& fileName, QString* error)
{
    const QString path = QFileInfo(ResolvePath(fileName)).absoluteFilePath();
    auto& open = registry();
    if (auto existing = open.value(path).lock())
        return existing;

    const QString name = QStringLiteral("kelvra:") + path;
    sqlite3* handle = nullptr;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!QFileInfo::exists(path) || !db.open()) {
            if (error)
                *error = QFileInfo::exists(path) ? db.lastError().text() : QStringLiteral("file not found");
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            return nullptr;
        }
        // A commit is on disk when it returns, and the file alone holds every committed row: the backup
        // copies just this file, so no write-ahead log beside it.
        QSqlQuery pragma(db);
        pragma.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        pragma.exec(QStringLiteral("PRAGMA synchronous=FULL"));
        const QVariant native = db.driver()->handle();
        if (native.isValid() && qstrcmp(native.typeName(), "sqlite3*") == 0)
            handle = *static_cast<sqlite3* const*>(native.constData());
        if (!handle) {
            if (error)
                *error = QStringLiteral("no SQLite handle");
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            return nullptr;
        }
    }
    std::shared_ptr<Database> made(new Database(name, path, handle));
    open.insert(path, made);
    return made;
}

int Database::openCount()
{
    int n = 0;
    for (const auto& weak : registry())
        n += weak.expired() ? 0 : 1;
    return n;
}

Database::~Database()
{
    registry().remove(m_path);
    m_statements.clear();
    // Every statement of ours goes before the connection can close.
    for (sqlite3_stmt* stmt : std::as_const(m_reads))
        sqlite3_finalize(stmt);
    m_reads.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QStringList Database::columns(const QString& table)
{
    const QString key = table.toLower();
    auto it = m_columns.constFind(key);
    if (it != m_columns.constEnd())
        return *it;
    QSqlQuery info(connection());
    QStringList names;
    if (info.exec(QStringLiteral("PRAGMA table_info(\"%1\")")
                      .arg(QString(table).replace(QLatin1Char('"'), QStringLiteral("\"\""))))) {
        while (info.next())
            names << info.value(1).toString();
    }
    info.finish();
    if (!names.isEmpty())
        m_columns.insert(key, names);
    return names;
}

QSqlQuery& Database::prepared(const QString& sql)
{
    std::unique_ptr<QSqlQuery>& q = m_statements[sql];
    if (!q) {
        q = std::make_unique<QSqlQuery>(connection());
        q->setForwardOnly(true);
        q->prepare(sql);
    }
    return *q;
}

bool Database::readFirst(const QString& sql, const QVariantList& args, QVector<QVariant>* row, QString* error)
{
    sqlite3_stmt* stmt = m_reads.value(sql);
    if (!stmt) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(m_handle, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) {
            if (error)
                *error = QString::fromUtf8(sqlite3_errmsg(m_handle));
            sqlite3_finalize(stmt);
            return false;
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
    row->clear();
    const int step = sqlite3_step(stmt);
    bool ok = step == SQLITE_ROW || step == SQLITE_DONE;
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
    if (!ok && error)
        *error = QString::fromUtf8(sqlite3_errmsg(m_handle));
    // Reset at once: a statement left running would keep the file locked for other views and programs.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return ok;
}

bool Database::readTextRows(const QString& sql, const QVariantList& args,
                            const std::function<void(const QByteArrayView* cells, int count)>& onRow,
                            QString* error)
{
    sqlite3_stmt* stmt = m_reads.value(sql);
    if (!stmt) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(m_handle, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) {
            if (error)
                *error = QString::fromUtf8(sqlite3_errmsg(m_handle));
            sqlite3_finalize(stmt);
            return false;
        }
        m_reads.insert(sql, stmt);
    }
    for (int i = 0; i < args.size(); ++i) {
        const QVariant& v = args.at(i);
        const int at = i + 1;
        if (v.isNull())
            sqlite3_bind_null(stmt, at);
        else if (v.typeId() == QMetaType::QString) {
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

void Database::recordUndo(std::function<void()> undo)
{
    m_undo.push_back(std::move(undo));
}

StoreTransaction::StoreTransaction(std::shared_ptr<Database> db) : m_db(std::move(db))
{
    if (!m_db) {
        m_started = Result::failure(QStringLiteral("no database"));
        return;
    }
    QSqlDatabase c = m_db->connection();
    if (!c.transaction()) {
        m_started = Result::failure(c.lastError().text());
        return;
    }
    m_open = true;
    m_db->m_inTransaction = true;
    m_db->m_undo.clear();
}

StoreTransaction::~StoreTransaction()
{
    rollback();
}

Result StoreTransaction::commit()
{
    if (!m_open)
        return m_started.ok() ? Result::failure(QStringLiteral("transaction already ended")) : m_started;
    QSqlDatabase c = m_db->connection();
    if (!c.commit()) {
        const QString why = c.lastError().text();
        rollback();
        return Result::failure(why);
    }
    m_open = false;
    m_db->m_inTransaction = false;
    m_db->m_undo.clear();
    return Result::success();
}

void StoreTransaction::rollback()
{
    if (!m_open)
        return;
    m_open = false;
    m_db->connection().rollback();
    m_db->m_inTransaction = false;
    auto undo = std::move(m_db->m_undo);
    m_db->m_undo.clear();
    for (auto it = undo.rbegin(); it != undo.rend(); ++it)
        (*it)();
}
