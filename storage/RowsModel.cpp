/*
 * Feeds a grid and a name list from SQLite a page at a time. In both models open() checks the
 * names against the stored schema, builds the paging SQL once and reads the first page inside a
 * model reset; canFetchMore and fetchMore then append pages until m_atEnd is set. No offset is
 * kept: the last row id or value held is the lower bound of the next read, so what is held must be
 * cleared before starting over. Failures are returned and also kept in m_lastRead, and one met
 * while fetching further goes out through readFailed.
 */
#include "RowsModel.h"

#include "Database.h"

#include <limits>

namespace {
// Makes a name usable as an SQL identifier by doubling the quotes inside it: a"b becomes "a""b".
// Names cannot be bound as parameters, so the statements here take them through this.
QString quoted(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// The stored spelling of a field, matched without regard to case; empty when the table has none.
QString storedName(const QStringList& stored, const QString& field)
{
    for (const QString& name : stored) {
        if (name.compare(field, Qt::CaseInsensitive) == 0)
            return name;
    }
    return QString();
}

QString cellText(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}
} // namespace

// ---------------------------------------------------------------------------------------------------------

RowsModel::RowsModel(const QString& fileName, const QString& table, const QList<Column>& columns,
                     QObject* parent)
    : QAbstractTableModel(parent), m_fileName(fileName), m_table(table), m_columns(columns)
{
}

RowsModel::~RowsModel() = default;

void RowsModel::setPageSize(int rows)
{
    // At least 1: with a limit of 0 a read would bring no rows and still not count as a short
    // page, so the end would never be noticed. A new size applies from the next page read.
    m_pageSize = qMax(1, rows);
}

Result RowsModel::fail(const QString& why)
{
    // Kept as well as returned, so lastRead() agrees with what the caller got.
    m_lastRead = Result::failure(why);
    return m_lastRead;
}

Result RowsModel::open()
{
    // Closing first means a failure further down leaves an empty, closed model; db stays local
    // until the columns are resolved.
    close();
    QString error;
    std::shared_ptr<Database> db = Database::open(m_fileName, &error);
    if (!db)
        return fail(QStringLiteral("%1: %2").arg(m_fileName, error));
    const QStringList stored = db->columns(m_table);
    if (stored.isEmpty())
        return fail(QStringLiteral("%1: no table %2").arg(m_fileName, m_table));
    const QString& key = db->rowKey();
    // The row key is selected ahead of the columns, so model column 0 is cell 1 of a row read.
    QStringList list{key};
    for (Column& c : m_columns) {
        const QString name = storedName(stored, c.field);
        if (name.isEmpty())
            return fail(QStringLiteral("no field %1 in %2").arg(c.field, m_table));
        // The stored spelling replaces the one asked for; opening again still finds it, since the
        // match ignores case.
        c.field = name;
        if (c.lookupTable.isEmpty()) {
            list << quoted(name);
            continue;
        }
        // Read with the row, so the keyset paging stays one statement a page.
        const QStringList other = db->columns(c.lookupTable);
        const QString joined = storedName(other, c.field);
        const QString looked = storedName(other, c.lookupField);
        // A NULL holds the column's place, because readPage accepts only rows of exactly one cell
        // more than there are columns.
        if (joined.isEmpty() || looked.isEmpty())
            list << QStringLiteral("NULL");
        else
            list << QStringLiteral("(SELECT l.%1 FROM %2 AS l WHERE l.%3=%4.%5 ORDER BY l.%6 LIMIT 1)")
                        .arg(quoted(looked), quoted(c.lookupTable), quoted(joined), quoted(m_table), quoted(name),
                             key);
    }
    m_db = std::move(db);
    m_select = QStringLiteral("SELECT %1 FROM %2 WHERE ").arg(list.join(QLatin1Char(',')), quoted(m_table));
    // arg() works on this tail alone, before it is joined on, so a percent sign in a table or
    // field name within m_select is left as it is.
    m_pageSql = m_select + QStringLiteral("%1>? ORDER BY %1 LIMIT ?").arg(key);
    return reload();
}

void RowsModel::close()
{
    beginResetModel();
    m_db.reset();
    m_filter.reset();
    m_rowids.clear();
    m_text.clear();
    // m_cellStart holds rows times columns plus one entries, hence the single 0 for no rows.
    m_cellStart = {0};
    m_atEnd = true;
    endResetModel();
}

Result RowsModel::setFilter(const QString& field, const QString& text)
{
    if (!m_db)
        return fail(QStringLiteral("rows not open"));
    const QString name = storedName(m_db->columns(m_table), field);
    // An unknown field returns before the filter is touched, so the rows shown and their filter
    // stay.
    if (name.isEmpty())
        return fail(QStringLiteral("no field %1 in %2").arg(field, m_table));
    // The filter and its statement change together: readPage picks the statement by whether
    // m_filter is set and binds its text.
    m_filter = std::make_pair(name, text);
    m_filteredPageSql =
        m_select + quoted(name) + QStringLiteral("=? AND %1>? ORDER BY %1 LIMIT ?").arg(m_db->rowKey());
    return reload();
}

Result RowsModel::refresh()
{
    if (!m_db)
        return fail(QStringLiteral("rows not open"));
    m_filter.reset();
    return reload();
}

std::optional<std::pair<QString, QString>> RowsModel::filter() const
{
    return m_filter;
}

Result RowsModel::reload()
{
    beginResetModel();
    m_rowids.clear();
    m_text.clear();
    m_cellStart = {0};
    m_atEnd = false;
    // The list is already empty here, so the read starts from the beginning. On failure readPage
    // has cut the text and cell starts back itself, which leaves only the row ids to drop.
    const Result r = readPage(&m_rowids);
    if (!r) {
        // Nothing half-read stays on show: an empty grid, not the rows of another filter.
        m_rowids.clear();
        m_atEnd = true;
    }
    endResetModel();
    return r;
}

Result RowsModel::readPage(QVector<qint64>* rowids)
{
    if (!m_db)
        return fail(QStringLiteral("rows not open"));
    // The order must follow the placeholders: filter text if there is one, then the last row id,
    // then the page size.
    QVariantList args;
    if (m_filter)
        args << m_filter->second;
    // Keyset paging: each page starts after the last row already read.
    args << (m_rowids.isEmpty() ? std::numeric_limits<qint64>::min() : m_rowids.constLast()) << m_pageSize;
    // Sizes before the read, to cut back to if it fails halfway.
    const qsizetype textSize = m_text.size();
    const qsizetype cellCount = m_cellStart.size();
    const int columns = int(m_columns.size());
    int read = 0;
    QString why;
    const bool ok = m_db->readTextRows(
        m_filter ? m_filteredPageSql : m_pageSql, args,
        [&](const QByteArrayView* cells, int count) {
            if (count != columns + 1)
                return;
            rowids->push_back(cells[0].toLongLong());
            for (int c = 1; c <= columns; ++c) {
                // Only the end of a cell is noted, being also the start of the next: cells "ab",
                // "" and "c" in a fresh model give 0, 2, 2, 3.
                m_text.append(cells[c]);
                m_cellStart.push_back(qint32(m_text.size()));
            }
            ++read;
        },
        &why);
    if (!ok) {
        // Row ids already pushed are left to the caller: reload clears them, fetchMore drops its
        // own list.
        m_text.truncate(textSize);
        m_cellStart.resize(cellCount);
        return fail(why);
    }
    // A short page is the last. With pages of 256, 300 rows end at the second page with 44;
    // exactly 256 rows need a second read that brings none.
    if (read < m_pageSize)
        m_atEnd = true;
    m_lastRead = Result::success();
    return m_lastRead;
}

qint64 RowsModel::rowId(int row) const
{
    return row >= 0 && row < m_rowids.size() ? m_rowids.at(row) : -1;
}

QString RowsModel::text(int row, int column) const
{
    // The bound is the row ids, not the text: during fetchMore the new text is stored before its
    // rows count.
    if (row < 0 || row >= m_rowids.size() || column < 0 || column >= m_columns.size())
        return QString();
    // With 3 columns, row 2 column 1 is cell 7, its bytes running from entry 7 up to entry 8.
    const qsizetype cell = qsizetype(row) * m_columns.size() + column;
    const qint32 start = m_cellStart.at(cell);
    return QString::fromUtf8(m_text.constData() + start, m_cellStart.at(cell + 1) - start);
}

int RowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rowids.size());
}

int RowsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return text(index.row(), index.column());
}

QVariant RowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_columns.size() ? QVariant(m_columns.at(section).caption)
                                                          : QVariant();
    // Rows are numbered from 1 by their position in the grid, not by row id.
    return section + 1;
}

Qt::ItemFlags RowsModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool RowsModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_db && !m_atEnd;
}

void RowsModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    // A list of its own, since the view must be told of the new rows before m_rowids grows, and
    // their number is known only after the read.
    QVector<qint64> rowids;
    rowids.reserve(m_pageSize);
    const Result r = readPage(&rowids);
    if (!r) {
        m_atEnd = true;
        Q_EMIT readFailed(r.message());
        return;
    }
    // Happens when the previous page ended exactly at the last row; an insertion of no rows cannot
    // be announced.
    if (rowids.isEmpty())
        return;
    // The text is in place already; the rows count from here.
    const int first = int(m_rowids.size());
    // The last index is inclusive: 44 rows after 256 are announced as 256 to 299.
    beginInsertRows(QModelIndex(), first, first + int(rowids.size()) - 1);
    m_rowids.append(std::move(rowids));
    endInsertRows();
}

// ---------------------------------------------------------------------------------------------------------

DistinctValuesModel::DistinctValuesModel(const QString& fileName, const QString& table, const QString& field,
                                         QObject* parent)
    : QAbstractListModel(parent), m_fileName(fileName), m_table(table), m_field(field)
{
}

DistinctValuesModel::~DistinctValuesModel() = default;

void DistinctValuesModel::setPageSize(int values)
{
    m_pageSize = qMax(1, values);
}

Result DistinctValuesModel::open()
{
    close();
    QString error;
    std::shared_ptr<Database> db = Database::open(m_fileName, &error);
    if (!db) {
        m_lastRead = Result::failure(QStringLiteral("%1: %2").arg(m_fileName, error));
        return m_lastRead;
    }
    const QStringList stored = db->columns(m_table);
    const QString name = storedName(stored, m_field);
    if (name.isEmpty()) {
        m_lastRead =
            Result::failure(stored.isEmpty() ? QStringLiteral("%1: no table %2").arg(m_fileName, m_table)
                                             : QStringLiteral("no field %1 in %2").arg(m_field, m_table));
        return m_lastRead;
    }
    // Moved before the statement is built, which therefore asks m_db, not the emptied db, for the
    // text order. That order stands in both the comparison and the sorting; if they differed,
    // values could be skipped or repeated.
    m_db = std::move(db);
    // One index seek per value: the next value after the last one, however many rows share it.
    m_nextSql = QStringLiteral("SELECT %1 FROM %2 WHERE %1%3>? ORDER BY %1%3 LIMIT 1")
                    .arg(quoted(name), quoted(m_table), m_db->textOrder());
    return refresh();
}

void DistinctValuesModel::close()
{
    beginResetModel();
    m_db.reset();
    m_values.clear();
    m_atEnd = true;
    endResetModel();
}

Result DistinctValuesModel::refresh()
{
    if (!m_db) {
        m_lastRead = Result::failure(QStringLiteral("values not open"));
        return m_lastRead;
    }
    beginResetModel();
    m_values.clear();
    m_atEnd = false;
    const Result r = readPage(&m_values);
    if (!r) {
        // A failed read may have added some values already; they go too.
        m_values.clear();
        m_atEnd = true;
    }
    endResetModel();
    return r;
}

Result DistinctValuesModel::readPage(QStringList* values)
{
    // Text after the last value read; '' at the start, which also passes over null and empty text.
    QString last = m_values.isEmpty() ? QStringLiteral("") : m_values.constLast();
    QVector<QVariant> row;
    // Each value found is the bound for the next seek: rows a, a, b give a, then b, then no row. A
    // page thus runs up to m_pageSize statements.
    for (int i = 0; i < m_pageSize; ++i) {
        QString why;
        if (!m_db->readFirst(m_nextSql, {last}, &row, &why)) {
            m_lastRead = Result::failure(why);
            return m_lastRead;
        }
        // The end shows only as a seek without a row, so a page filled by the last value leaves
        // m_atEnd false until the next fetch.
        if (row.isEmpty()) {
            m_atEnd = true;
            break;
        }
        last = cellText(row.at(0));
        values->push_back(last);
    }
    m_lastRead = Result::success();
    return m_lastRead;
}

int DistinctValuesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_values.size());
}

QVariant DistinctValuesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return m_values.value(index.row());
}

bool DistinctValuesModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_db && !m_atEnd;
}

void DistinctValuesModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    // Collected apart from m_values, so that a failed page is dropped whole and the list changes
    // only between the insert calls.
    QStringList more;
    const Result r = readPage(&more);
    if (!r) {
        // Set before the signal, so a slot that asks canFetchMore already gets false; refresh()
        // allows fetching again.
        m_atEnd = true;
        Q_EMIT readFailed(r.message());
        return;
    }
    if (more.isEmpty())
        return;
    const int first = int(m_values.size());
    beginInsertRows(QModelIndex(), first, first + int(more.size()) - 1);
    m_values += more;
    endInsertRows();
}
