/*
 * Feeds grids and name lists from a database table without loading it whole. RowsModel counts the
 * matching rows; text() and rowId() then ask page() for the page holding a row, and page() reads
 * it through readPage() when it is not held. open(), setFilter() and refresh() end in reload(),
 * which starts again with no pages. DistinctValuesModel keeps the values it has read and grows at
 * the end as the view calls fetchMore(). Both must be opened before they show anything, and both
 * keep the outcome of the latest read in m_lastRead.
 */
#include "RowsModel.h"

#include "Database.h"

#include <QMetaObject>

#include <climits>
#include <limits>

namespace {
// Doubles any quote inside the name, so a"b becomes "a""b" and cannot end the identifier early.
// Names cannot be bound as parameters, so they go through here.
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

// At least 1, because page(), rowId() and text() divide by it. Pages already held stay numbered by
// the old size until reload() clears them, so set it before open(), setFilter() or refresh().
void RowsModel::setPageSize(int rows)
{
    m_pageSize = qMax(1, rows);
}

// Const, with m_lastRead mutable, so that reads made while the grid asks for cells can record
// their failure too.
Result RowsModel::fail(const Result& why) const
{
    m_lastRead = why;
    return m_lastRead;
}

// Works on a local connection until every column is resolved; a failure before that leaves the
// model closed and empty.
Result RowsModel::open()
{
    close();
    QString error;
    FailureKind kind = FailureKind::Other;
    std::shared_ptr<Database> db = Database::open(m_fileName, &error, &kind);
    if (!db)
        return fail(Result::failure(kind, QStringLiteral("%1: %2").arg(m_fileName, error)));
    const QStringList stored = db->columns(m_table);
    if (stored.isEmpty())
        return fail(Result::failure(FailureKind::Damaged, QStringLiteral("%1: no table %2").arg(m_fileName, m_table)));
    const QString& key = StoreDialect::RowKey;
    // The key comes first in the select list: readPage() takes cell 0 as the rowid and cells 1
    // onwards as the columns.
    QStringList list{key};
    for (Column& c : m_columns) {
        const QString name = storedName(stored, c.field);
        if (name.isEmpty())
            return fail(Result::failure(FailureKind::Damaged, QStringLiteral("no field %1 in %2").arg(c.field, m_table)));
        // The stored spelling replaces the caller's. Opening again still finds the field, since
        // the match ignores case.
        c.field = name;
        if (c.lookupTable.isEmpty()) {
            list << quoted(name);
            continue;
        }
        // Read with the row, so a page stays one statement.
        const QStringList other = db->columns(c.lookupTable);
        const QString joined = storedName(other, c.field);
        const QString looked = storedName(other, c.lookupField);
        // NULL keeps the column's place in the row; without it readPage() would find one cell too
        // few and pass over every row.
        if (joined.isEmpty() || looked.isEmpty())
            list << QStringLiteral("NULL");
        else
            list << QStringLiteral("(SELECT l.%1 FROM %2 AS l WHERE l.%3=%4.%5 ORDER BY l.%6 LIMIT 1)")
                        .arg(quoted(looked), quoted(c.lookupTable), quoted(joined), quoted(m_table), quoted(name),
                             key);
    }
    m_db = std::move(db);
    // Ends in WHERE, so readPage() must always add a condition, 1=1 if it has no other. Both
    // strings go into one arg() call, so a %1 within a name is not substituted again.
    m_select = QStringLiteral("SELECT %1 FROM %2 WHERE ").arg(list.join(QLatin1Char(',')), quoted(m_table));
    return reload();
}

void RowsModel::close()
{
    beginResetModel();
    m_db.reset();
    m_filter.reset();
    m_pages.clear();
    m_count = 0;
    m_failed = false;
    endResetModel();
}

// An unknown field leaves the filter and rows as they were. A known one stays in force even if the
// read then fails, until refresh() or close() drops it.
Result RowsModel::setFilter(const QString& field, const QString& text)
{
    if (!m_db)
        return fail(Result::failure(FailureKind::ConnectionLost, QStringLiteral("rows not open")));
    const QString name = storedName(m_db->columns(m_table), field);
    if (name.isEmpty())
        return fail(Result::failure(FailureKind::Other, QStringLiteral("no field %1 in %2").arg(field, m_table)));
    m_filter = std::make_pair(name, text);
    return reload();
}

Result RowsModel::refresh()
{
    if (!m_db)
        return fail(Result::failure(FailureKind::ConnectionLost, QStringLiteral("rows not open")));
    m_filter.reset();
    return reload();
}

std::optional<std::pair<QString, QString>> RowsModel::filter() const
{
    return m_filter;
}

Result RowsModel::reload()
{
    // The count and the first page change inside one reset, so a view never sees the new count
    // with the old pages.
    beginResetModel();
    m_pages.clear();
    m_count = 0;
    m_failed = false;
    QVector<QVariant> counted;
    const QString where = m_filter ? quoted(m_filter->first) + QStringLiteral("=?") : QStringLiteral("1=1");
    const QVariantList args = m_filter ? QVariantList{m_filter->second} : QVariantList{};
    Result r = m_db->readFirst(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(quoted(m_table), where),
                               args, &counted);
    if (!r)
        r = fail(r);
    if (r) {
        // The model counts rows in int, so a larger count is cut to INT_MAX instead of wrapping to
        // a negative number.
        m_count = counted.isEmpty() ? 0 : int(qMin<qint64>(counted.at(0).toLongLong(), INT_MAX));
        // Read now rather than on first paint, so a failure comes back to the caller as a result
        // and not later through readFailed().
        Page first;
        if (m_count > 0)
            r = readPage(0, &first);
        if (r && m_count > 0)
            m_pages.insert(0, std::move(first));
    }
    // Nothing half-read stays on show: an empty grid, not the rows of another filter.
    if (!r) {
        m_pages.clear();
        m_count = 0;
    } else {
        // With no rows readPage() is not called, so an earlier failure has to be cleared here.
        m_lastRead = Result::success();
    }
    endResetModel();
    return r;
}

// Appends to *into, which must be a fresh Page, and leaves storing it to the caller. After a
// failure *into may be partly filled and is to be thrown away.
Result RowsModel::readPage(int number, Page* into) const
{
    if (!m_db)
        return fail(Result::failure(FailureKind::ConnectionLost, QStringLiteral("rows not open")));
    const QString& key = StoreDialect::RowKey;
    const int first = number * m_pageSize;
    // The last page may be short: with 600 rows and pages of 256, page 2 starts at 512 and asks
    // for 88.
    const int size = qMin(m_pageSize, m_count - first);
    QString sql = m_select;
    QVariantList args;
    if (m_filter) {
        sql += quoted(m_filter->first) + QStringLiteral("=? AND ");
        args << m_filter->second;
    }
    // Next to a page held, the rows after or before its own; else the rows at this place, counted from
    // the nearer end.
    bool backwards = false;
    const auto before = m_pages.constFind(number - 1);
    const auto after = m_pages.constFind(number + 1);
    // Only a full page before will do: its last rowid then borders this page's first row, and the
    // key is sought directly without skipping rows.
    if (before != m_pages.constEnd() && before->rowids.size() == m_pageSize) {
        sql += QStringLiteral("%1>? ORDER BY %1 LIMIT ?").arg(key);
        args << before->rowids.constLast() << size;
    } else if (after != m_pages.constEnd() && !after->rowids.isEmpty()) {
        // Descending order makes LIMIT take the rows nearest to the page after; ascending order
        // would take the first rows of the table.
        sql += QStringLiteral("%1<? ORDER BY %1 DESC LIMIT ?").arg(key);
        args << after->rowids.constFirst() << size;
        backwards = true;
    } else if (first > m_count / 2) {
        // The offset counts the rows behind this page. With 1000 rows and pages of 256, page 2
        // starts at 512, past the middle, and skips 1000 - 512 - 256 = 232 rows from the end.
        sql += QStringLiteral("1=1 ORDER BY %1 DESC LIMIT ? OFFSET ?").arg(key);
        args << size << (m_count - first - size);
        backwards = true;
    } else {
        sql += QStringLiteral("1=1 ORDER BY %1 LIMIT ? OFFSET ?").arg(key);
        args << size << first;
    }
    const int columns = int(m_columns.size());
    QVector<QVector<QByteArray>> rows; // only when read backwards, to be put in order
    const Result read = m_db->readTextRows(
        sql, args,
        [&](const QByteArrayView* cells, int count) {
            // A row of another width would shift every later cell, since text() finds cells by
            // position alone.
            if (count != columns + 1)
                return;
            if (backwards) {
                // The cells are only views, so a row kept until after the read is copied.
                QVector<QByteArray> row;
                row.reserve(count);
                for (int c = 0; c < count; ++c)
                    row << cells[c].toByteArray();
                rows << row;
                return;
            }
            into->rowids.push_back(cells[0].toLongLong());
            for (int c = 1; c <= columns; ++c) {
                // cellStart begins with 0 and gains the end of each cell: "ab", "" and "c" give 0,
                // 2, 2, 3, so an empty cell has equal start and end.
                into->text.append(cells[c]);
                into->cellStart.push_back(qint32(into->text.size()));
            }
        });
    if (!read)
        return fail(read);
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        into->rowids.push_back(it->at(0).toLongLong());
        for (int c = 1; c <= columns; ++c) {
            into->text.append(it->at(c));
            into->cellStart.push_back(qint32(into->text.size()));
        }
    }
    m_lastRead = Result::success();
    return m_lastRead;
}

// The pointer leads into m_pages and holds only until the next page is read or the pages are
// cleared, so callers use it at once.
const RowsModel::Page* RowsModel::page(int row) const
{
    if (row < 0 || row >= m_count)
        return nullptr;
    const int number = row / m_pageSize;
    auto it = m_pages.find(number);
    if (it == m_pages.end()) {
        // After one failure pages not held are no longer tried, or every repaint would repeat the
        // failing read. reload() and close() lift this.
        if (m_failed)
            return nullptr;
        Page read;
        const Result r = readPage(number, &read);
        if (!r) {
            m_failed = true;
            // Told once the grid is done asking; the model does not change under the grid meanwhile.
            QMetaObject::invokeMethod(const_cast<RowsModel*>(this), [this, why = r.message()] {
                Q_EMIT const_cast<RowsModel*>(this)->readFailed(why);
            }, Qt::QueuedConnection);
            return nullptr;
        }
        // Room is made before inserting, so the new page, whose used is still 0, cannot be the one
        // dropped.
        if (m_pages.size() >= KeptPages) {
            auto oldest = m_pages.begin();
            for (auto p = m_pages.begin(); p != m_pages.end(); ++p) {
                if (p->used < oldest->used)
                    oldest = p;
            }
            m_pages.erase(oldest);
        }
        it = m_pages.insert(number, std::move(read));
    }
    // Stamped on each use, not only on reading, so a page still being shown outlives one that was
    // scrolled away.
    it->used = ++m_clock;
    return &*it;
}

qint64 RowsModel::rowId(int row) const
{
    const Page* p = page(row);
    const int at = row % m_pageSize;
    // The page can hold fewer rows than the count promised if rows were removed since, hence the
    // check against its own size.
    return p && at < p->rowids.size() ? p->rowids.at(at) : -1;
}

QString RowsModel::text(int row, int column) const
{
    const Page* p = page(row);
    const int at = row % m_pageSize;
    if (!p || at >= p->rowids.size() || column < 0 || column >= m_columns.size())
        return QString();
    // With 3 columns, column 1 of the page's row 2 is cell 2 * 3 + 1 = 7, and its bytes run from
    // cellStart[7] to cellStart[8].
    const qsizetype cell = qsizetype(at) * m_columns.size() + column;
    const qint32 start = p->cellStart.at(cell);
    return QString::fromUtf8(p->text.constData() + start, p->cellStart.at(cell + 1) - start);
}

int RowsModel::rowsHeld() const
{
    int held = 0;
    for (const Page& p : std::as_const(m_pages))
        held += int(p.rowids.size());
    return held;
}

int RowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_count;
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
    // Numbers rows from 1 by their place under the current filter; this is not the rowid.
    return section + 1;
}

Qt::ItemFlags RowsModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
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
    FailureKind kind = FailureKind::Other;
    std::shared_ptr<Database> db = Database::open(m_fileName, &error, &kind);
    if (!db) {
        m_lastRead = Result::failure(kind, QStringLiteral("%1: %2").arg(m_fileName, error));
        return m_lastRead;
    }
    const QStringList stored = db->columns(m_table);
    const QString name = storedName(stored, m_field);
    if (name.isEmpty()) {
        m_lastRead =
            Result::failure(FailureKind::Damaged, stored.isEmpty() ? QStringLiteral("%1: no table %2").arg(m_fileName, m_table)
                                                                   : QStringLiteral("no field %1 in %2").arg(m_field, m_table));
        return m_lastRead;
    }
    m_db = std::move(db);
    // One index seek per value: the next value after the last one, however many rows share it.
    m_nextSql = QStringLiteral("SELECT %1 FROM %2 WHERE %1%3>? ORDER BY %1%3 LIMIT 1")
                    .arg(quoted(name), quoted(m_table), StoreDialect::TextOrder);
    return refresh();
}

void DistinctValuesModel::close()
{
    beginResetModel();
    m_db.reset();
    m_values.clear();
    // With the end marked, canFetchMore() asks for nothing until refresh() starts over.
    m_atEnd = true;
    endResetModel();
}

Result DistinctValuesModel::refresh()
{
    if (!m_db) {
        m_lastRead = Result::failure(FailureKind::ConnectionLost, QStringLiteral("values not open"));
        return m_lastRead;
    }
    beginResetModel();
    m_values.clear();
    m_atEnd = false;
    // Reading straight into m_values is fine here because a reset is open; fetchMore() needs a
    // list of its own.
    const Result r = readPage(&m_values);
    if (!r) {
        m_values.clear();
        m_atEnd = true;
    }
    endResetModel();
    return r;
}

// Appends up to a page of values, each found by seeking past the one before. For rows a, a, b the
// seeks give a, then b, then nothing, which sets m_atEnd. On failure the values already appended
// stay in the list, and both callers discard them.
Result DistinctValuesModel::readPage(QStringList* values)
{
    // Text after the last value read; '' at the start, which also passes over null and empty text.
    QString last = m_values.isEmpty() ? QStringLiteral("") : m_values.constLast();
    QVector<QVariant> row;
    for (int i = 0; i < m_pageSize; ++i) {
        if (Result r = m_db->readFirst(m_nextSql, {last}, &row); !r) {
            m_lastRead = r;
            return m_lastRead;
        }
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
    QStringList more;
    const Result r = readPage(&more);
    if (!r) {
        // Stops the view from asking again after a failure; the values already shown stay, and
        // refresh() allows reading again.
        m_atEnd = true;
        Q_EMIT readFailed(r.message());
        return;
    }
    // When the page before ended exactly on the last value, this read finds none, and an empty
    // range must not be announced as an insertion.
    if (more.isEmpty())
        return;
    const int first = int(m_values.size());
    // The view must hear of the rows before they appear, and the last index is inclusive: 10
    // values after 256 held are rows 256 to 265.
    beginInsertRows(QModelIndex(), first, first + int(more.size()) - 1);
    m_values += more;
    endInsertRows();
}
