#include "Database.h"

#include "Catalogue.h"

#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

namespace {
QHash<QString, std::weak_ptr<Database>>& registry()
{
    static QHash<QString, std::weak_ptr<Database>> open;
    return open;
}
} // namespace

std::shared_ptr<Database> Database::open(const QString& fileSpec, QString* error)
{
    const QString path = QFileInfo(ResolvePath(fileSpec)).absoluteFilePath();
    auto& open = registry();
    if (auto existing = open.value(path).lock())
        return existing;

    const QString name = QStringLiteral("kelvra:") + path;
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
    }
    std::shared_ptr<Database> made(new Database(name, path));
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
    m_statementIndex.clear();
    m_statements.clear();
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
    if (info.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(QString(table).replace(QLatin1Char('"'), QStringLiteral("\"\""))))) {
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
    if (QSqlQuery* q = m_statementIndex.value(sql))
        return *q;
    auto q = std::make_unique<QSqlQuery>(connection());
    q->setForwardOnly(true);
    q->prepare(sql);
    QSqlQuery* raw = q.get();
    m_statements.emplace_back(sql, std::move(q));
    m_statementIndex.insert(sql, raw);
    return *raw;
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
