#include "TableView.h"

#include "Database.h"

#include <QPointer>
#include <QSqlError>

namespace {
QString quoted(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// A text box's empty text is an empty field: stored as null, so that "" and "0" stay apart from it.
QVariant normalised(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString && v.toString().isEmpty())
        return QVariant();
    return v;
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    if (a.typeId() == QMetaType::QByteArray || b.typeId() == QMetaType::QByteArray)
        return a.toByteArray() == b.toByteArray();
    return a.toString() == b.toString() && a.typeId() == b.typeId();
}
} // namespace

TableView::TableView(const QString& fileName, const QString& table, QObject* parent)
    : QObject(parent), m_fileName(fileName), m_table(table)
{
}

TableView::~TableView()
{
    close();
}

Result TableView::fail(const QString& why)
{
    m_lastError = why;
    return Result::failure(why);
}

Result TableView::open()
{
    close();
    QString error;
    m_db = Database::open(m_fileName, &error);
    if (!m_db)
        return fail(QStringLiteral("%1: %2").arg(m_fileName, error));
    m_columns = m_db->columns(m_table);
    if (m_columns.isEmpty()) {
        m_db.reset();
        return fail(QStringLiteral("%1: no table %2").arg(m_fileName, m_table));
    }
    QStringList list{QStringLiteral("rowid")};
    for (const QString& c : m_columns)
        list << quoted(c);
    m_selectList = list.join(QLatin1Char(','));
    return moveFirst();
}

void TableView::close()
{
    // Nothing is told to the bound controls: a view is closed as its window goes away.
    m_db.reset();
    m_filter.reset();
    m_columns.clear();
    m_row = Row();
}

int TableView::column(const QString& field) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QSqlQuery& TableView::prepared(const QString& sql)
{
    return m_db->prepared(sql);
}

QString TableView::filterClause() const
{
    return m_filter ? quoted(m_columns.at(m_filter->first)) + QStringLiteral("=?") : QString();
}

Result TableView::fetchOne(const QString& where, const QString& order, const QVariantList& args)
{
    if (!m_db)
        return fail(QStringLiteral("view not open"));
    QStringList conditions;
    QVariantList values;
    if (!where.isEmpty())
        conditions << where;
    values << args;
    if (m_filter) {
        conditions << filterClause();
        values << m_filter->second;
    }
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(m_selectList, quoted(m_table));
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY rowid ") + order + QStringLiteral(" LIMIT 1");
    QVector<QVariant> row;
    QString why;
    if (!m_db->readFirst(sql, values, &row, &why)) {
        clearRow();
        showRow();
        return fail(why);
    }
    clearRow();
    if (!row.isEmpty()) {
        m_row.has = true;
        m_row.rowid = row.at(0).toLongLong();
        for (int i = 0; i < m_columns.size(); ++i)
            m_row.values[i] = row.value(i + 1);
    }
    showRow();
    return Result::success();
}

Result TableView::readRow(qint64 rowid)
{
    auto filter = std::move(m_filter);
    m_filter.reset();
    Result r = fetchOne(QStringLiteral("rowid=?"), QStringLiteral("ASC"), {rowid});
    m_filter = std::move(filter);
    return r;
}

void TableView::clearRow()
{
    m_row = Row();
    m_row.values.resize(m_columns.size());
    m_row.dirty.fill(false, m_columns.size());
}

void TableView::showRow()
{
    const bool was = m_showing;
    m_showing = true;
    Q_EMIT rowChanged();
    m_showing = was;
}

Result TableView::setFilter(const QString& field, const QString& text)
{
    const int c = column(field);
    if (c < 0)
        return fail(QStringLiteral("no field %1 in %2").arg(field, m_table));
    m_filter = std::make_pair(c, text);
    return fetchOne(QString(), QStringLiteral("ASC"), {});
}

Result TableView::refresh()
{
    m_filter.reset();
    return moveFirst();
}

ResultOf<int> TableView::recordCount()
{
    if (!m_db)
        return fail(QStringLiteral("view not open"));
    QString sql = QStringLiteral("SELECT count(*) FROM %1").arg(quoted(m_table));
    if (m_filter)
        sql += QStringLiteral(" WHERE ") + filterClause();
    QVector<QVariant> row;
    QString why;
    if (!m_db->readFirst(sql, m_filter ? QVariantList{m_filter->second} : QVariantList{}, &row, &why))
        return fail(why);
    return row.value(0).toInt() + (isPending() ? 1 : 0);
}

Result TableView::moveFirst()
{
    return fetchOne(QString(), QStringLiteral("ASC"), {});
}

Result TableView::moveLast()
{
    return fetchOne(QString(), QStringLiteral("DESC"), {});
}

Result TableView::moveNext()
{
    if (!m_row.has || m_row.pending)
        return moveFirst();
    return fetchOne(QStringLiteral("rowid>?"), QStringLiteral("ASC"), {m_row.rowid});
}

Result TableView::movePrevious()
{
    if (!m_row.has || m_row.pending)
        return moveLast();
    return fetchOne(QStringLiteral("rowid<?"), QStringLiteral("DESC"), {m_row.rowid});
}

void TableView::addNew()
{
    clearRow();
    m_row.has = true;
    m_row.pending = true;
    showRow();
}

bool TableView::isDirty() const
{
    return m_row.has && (m_row.pending || m_row.dirty.contains(true));
}

bool TableView::setField(const QString& field, const QVariant& value)
{
    return setFieldAt(column(field), value);
}

bool TableView::setFieldAt(int c, const QVariant& value)
{
    if (c < 0 || c >= m_columns.size() || !m_row.has)
        return false;
    const QVariant v = normalised(value);
    if (sameValue(m_row.values.at(c), v))
        return true;
    m_row.values[c] = v;
    m_row.dirty[c] = true;
    const bool was = m_showing;
    m_showing = true;
    Q_EMIT fieldChanged(c);
    m_showing = was;
    return true;
}

QVariant TableView::value(const QString& field) const
{
    return valueAt(column(field));
}

QVariant TableView::valueAt(int c) const
{
    return (c < 0 || c >= m_row.values.size() || !m_row.has) ? QVariant() : m_row.values.at(c);
}

QString TableView::text(const QString& field) const
{
    const QVariant v = value(field);
    return v.isNull() ? QString() : v.toString();
}

Result TableView::commit()
{
    if (!m_db)
        return fail(QStringLiteral("view not open"));
    if (!m_row.has)
        return fail(QStringLiteral("no current row"));
    QStringList names;
    QVariantList values;
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_row.dirty.at(i)) {
            names << quoted(m_columns.at(i));
            values << m_row.values.at(i);
        }
    }
    if (!m_row.pending && names.isEmpty())
        return Result::success();

    QString sql;
    if (m_row.pending) {
        sql = names.isEmpty()
                  ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(m_table))
                  : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(quoted(m_table), names.join(QLatin1Char(',')),
                             QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    } else {
        sql = QStringLiteral("UPDATE %1 SET %2=? WHERE rowid=?")
                  .arg(quoted(m_table), names.join(QStringLiteral("=?,")));
        values << m_row.rowid;
    }
    QSqlQuery& q = prepared(sql);
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!q.exec()) {
        const QString why = q.lastError().text();
        q.finish();
        return fail(why);
    }
    const qint64 rowid = m_row.pending ? q.lastInsertId().toLongLong() : m_row.rowid;
    q.finish();

    if (m_db->inTransaction()) {
        QPointer<TableView> self(this);
        m_db->recordUndo([self, before = m_row]() {
            if (self) {
                self->m_row = before;
                self->showRow();
            }
        });
    }
    return readRow(rowid);
}

Result TableView::deleteCurrent()
{
    if (!m_row.has)
        return fail(QStringLiteral("no current row"));
    if (m_row.pending)
        return moveFirst();
    QSqlQuery& q = prepared(QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(quoted(m_table)));
    q.bindValue(0, m_row.rowid);
    if (!q.exec()) {
        const QString why = q.lastError().text();
        q.finish();
        return fail(why);
    }
    q.finish();
    const qint64 gone = m_row.rowid;
    Result r = fetchOne(QStringLiteral("rowid>?"), QStringLiteral("ASC"), {gone});
    if (r && !m_row.has)
        r = fetchOne(QStringLiteral("rowid<?"), QStringLiteral("DESC"), {gone});
    return r;
}
