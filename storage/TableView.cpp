/*
 * Works through a table one row at a time, turning moves, edits and commits into SQL. The moves,
 * the filter and the reading back after a write all end in fetchOne, which replaces the current
 * row with at most one row found by its key. Edits stay in m_row, where setFieldAt marks their
 * columns dirty; writeRow sends only those columns and then reads the row again. open must succeed
 * first, since the column list it loads gives the indexes that the row, the filter and the signals
 * share.
 */
#include "TableView.h"

#include "AuditTrail.h"

#include "Catalogue.h"
#include "Database.h"

#include <QPointer>

namespace {
// Names cannot be bound as parameters, so they go into the SQL text as quoted identifiers: a"b
// becomes "a""b".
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

// Null equals only null. Bytes are compared as bytes, since turning them into text could make
// different ones look alike. Otherwise the type counts too: the number 5 and the text "5" differ,
// so setting one over the other is an edit.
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

// Keeps the message for lastError() and hands the failure back, so that a caller can record and
// return it in one statement. A later success does not clear the message.
Result TableView::fail(const Result& why)
{
    m_lastError = why.message();
    return why;
}

Result TableView::open()
{
    Database::assertGuiThread();
    close();
    QString error;
    FailureKind kind = FailureKind::Other;
    m_db = Database::open(m_fileName, &error, &kind);
    if (!m_db)
        return fail(Result::failure(kind, error));
    const ResultOf<QStringList> columns = m_db->tableColumns(m_table);
    // An empty column list is taken as a missing table. The handle is dropped in both cases, so
    // isOpen() stays false.
    if (!columns || columns.value().isEmpty()) {
        m_db.reset();
        return fail(
            columns ? Result::failure(
                          FailureKind::NotFound,
                          QStringLiteral("جدول %1 در فايل %2 نيست.").arg(m_table, ShownFileName(m_fileName)))
                    : columns.result());
    }
    m_columns = columns.value();
    // The row key comes first in the SELECT, so the column at index i is read from cell i + 1.
    QStringList list{StoreDialect::RowKey};
    for (const QString& c : m_columns)
        list << quoted(c);
    m_selectFrom = QStringLiteral("SELECT ") + list.join(QLatin1Char(',')) + QStringLiteral(" FROM ") + quoted(m_table);
    return moveFirst();
}

// A failure does not stop the loop: the remaining views are still tried, and those that opened
// stay open. The result is made from the first failure, with all the messages joined.
Result TableView::openAll(std::initializer_list<TableView*> views)
{
    QStringList failed;
    Result first = Result::success();
    for (TableView* v : views) {
        const Result r = v->open();
        if (!r) {
            failed << r.message();
            if (first)
                first = r;
        }
    }
    return failed.isEmpty() ? Result::success() : first.reworded(failed.join(QLatin1Char('\n')));
}

void TableView::close()
{
    // Nothing is told to the bound controls: a view is closed as its window goes away, and its controls
    // may be gone already. The last view on a file closes the file.
    m_db.reset();
    m_filter.reset();
    m_columns.clear();
    m_row = Row();
}

// The -1 for an unknown field may be passed straight on to setFieldAt and valueAt, which check the
// range.
int TableView::column(const QString& field) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

Result TableView::notOpen()
{
    return fail(Result::failure(
        FailureKind::ConnectionLost,
        QStringLiteral("جدول %1 از فايل %2 باز نيست.").arg(m_table, ShownFileName(m_fileName))));
}

Result TableView::noRow()
{
    return fail(
        Result::failure(FailureKind::NotFound, QStringLiteral("در جدول %1 از فايل %2 رکوردي انتخاب نشده است.")
                                                   .arg(m_table, ShownFileName(m_fileName))));
}

// Gives only the condition; the caller must bind m_filter->second at the matching place.
QString TableView::filterClause() const
{
    return m_filter ? quoted(m_columns.at(m_filter->first)) + QStringLiteral("=?") : QString();
}

// Reads the first row in key order that meets where and the filter. Placeholders are positional,
// so args come before the filter's value: moving on from key 7 under a filter gives "key > ? AND
// field = ?" with 7, then the filter text. Finding no row is a success that leaves none current.
Result TableView::fetchOne(const QString& where, const QString& order, const QVariantList& args)
{
    Database::assertGuiThread();
    if (!m_db)
        return notOpen();
    QStringList conditions;
    QVariantList values;
    if (!where.isEmpty())
        conditions << where;
    values << args;
    if (m_filter) {
        conditions << filterClause();
        values << m_filter->second;
    }
    QString sql = m_selectFrom;
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY %1 ").arg(StoreDialect::RowKey) + order + QStringLiteral(" LIMIT 1");
    QVector<QVariant> row;
    const Result read = m_db->read(sql, values, &row);
    // Whatever was current goes, read or not: after a failed read no row of before may be shown or
    // written back.
    clearRow();
    if (!read) {
        showRow();
        return fail(read);
    }
    if (!row.isEmpty()) {
        m_row.has = true;
        m_row.rowid = row.at(0).toLongLong();
        // The usual row holds the key and every column. One of another length is copied cell by
        // cell, and a missing cell becomes an invalid, hence null, value.
        if (row.size() == m_columns.size() + 1) {
            // The read row itself, less its key: a wide row is not copied cell by cell.
            row.removeFirst();
            m_row.values = std::move(row);
        } else {
            for (int i = 0; i < m_columns.size(); ++i)
                m_row.values[i] = row.value(i + 1);
        }
        // Both lists share their data until the first edit detaches values, so asRead keeps what
        // the store gave.
        m_row.asRead = m_row.values;
    }
    showRow();
    return Result::success();
}

// The filter is set aside so that a row just written stays current even if its new values no
// longer match. A moved-from optional still holds a value, hence the reset before the read.
Result TableView::readRow(qint64 rowid)
{
    auto filter = std::move(m_filter);
    m_filter.reset();
    Result r = fetchOne(StoreDialect::RowKey + QStringLiteral("=?"), QStringLiteral("ASC"), {rowid});
    m_filter = std::move(filter);
    return r;
}

// The lists are sized to the columns even with no row current, so that indexing by column stays in
// range.
void TableView::clearRow()
{
    m_row = Row();
    m_row.values.resize(m_columns.size());
    m_row.asRead.resize(m_columns.size());
    m_row.dirty.fill(false, m_columns.size());
}

Result TableView::showCurrentAfterConflict(const Result& written)
{
    // Copied first, because readRow clears m_row. The user's edits are dropped here in favour of
    // the stored row.
    const qint64 key = m_row.rowid;
    if (const Result reread = readRow(key); !reread)
        return reread;
    if (!m_row.has)
        return fail(Result::failure(FailureKind::NotFound,
                                    QStringLiteral("اين رکورد را ايستگاه ديگري پاک کرده است؛ چيزي نوشته نشد.")));
    return fail(written.reworded(QStringLiteral("اين اطلاعات را ايستگاه ديگري پس از باز شدن آن در اين پنجره "
                                                "تغيير داده است؛ چيزي نوشته نشد و اطلاعات کنوني نشان داده "
                                                "مي شود.")));
}

void TableView::showRow()
{
    // The earlier state is put back rather than false: a handler of rowChanged may move the view
    // again, and that inner call must not end the outer showing early.
    const bool was = m_showing;
    m_showing = true;
    Q_EMIT rowChanged();
    m_showing = was;
}

Result TableView::setFilter(const QString& field, const QString& text)
{
    Database::assertGuiThread();
    if (!m_db)
        return notOpen();
    const int c = column(field);
    if (c < 0)
        return fail(Result::failure(FailureKind::Other, QStringLiteral("فيلد %1 در جدول %2 از فايل %3 نيست.")
                                                              .arg(field, m_table, ShownFileName(m_fileName))));
    // An unknown field has returned by now with the old filter and row untouched. SQL equality
    // does not match null, so an empty text does not find fields that setFieldAt emptied.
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
    Database::assertGuiThread();
    if (!m_db)
        return notOpen();
    QString sql = QStringLiteral("SELECT count(*) FROM %1").arg(quoted(m_table));
    if (m_filter)
        sql += QStringLiteral(" WHERE ") + filterClause();
    QVector<QVariant> row;
    const Result read = m_db->read(sql, m_filter ? QVariantList{m_filter->second} : QVariantList{}, &row);
    if (!read)
        return fail(read);
    // A pending row is counted whatever the filter: 12 stored matches and a pending row give 13.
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
    // With no row, or one not yet stored, there is no key to start from. Past the last row none is
    // current, and the next call starts again at the first: with keys 3 and 7, moving on from 7
    // gives none, then 3.
    if (!m_row.has || m_row.pending)
        return moveFirst();
    return fetchOne(StoreDialect::RowKey + QStringLiteral(">?"), QStringLiteral("ASC"), {m_row.rowid});
}

Result TableView::movePrevious()
{
    if (!m_row.has || m_row.pending)
        return moveLast();
    return fetchOne(StoreDialect::RowKey + QStringLiteral("<?"), QStringLiteral("DESC"), {m_row.rowid});
}

// Nothing reaches the file yet. Fields start as null, and the filter's value is not filled in.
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

// False means no such column or no current row; an unchanged value gives true without a signal.
// The comparison is with the current value, so typing the old value back leaves the field dirty.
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

QString TableView::readText(const QString& field) const
{
    // For a pending row this is empty, since nothing was read from the store.
    const int c = column(field);
    if (c < 0 || c >= m_row.asRead.size() || !m_row.has)
        return QString();
    const QVariant& v = m_row.asRead.at(c);
    return v.isNull() ? QString() : v.toString();
}

Result TableView::commit()
{
    Database::assertGuiThread();
    if (!m_db)
        return notOpen();
    if (!m_row.has)
        return noRow();
    if (!m_row.pending && !m_row.dirty.contains(true))
        return Result::success();
    // Inside a caller's transaction only the row is written: committing, rolling back and showing
    // a conflicting row are left to the caller.
    if (m_db->inTransaction())
        return writeRow();
    // The row and its reading back are one: should either fail, nothing is written and the view keeps
    // its pending edits.
    std::shared_ptr<Database> db = m_db;
    StoreTransaction transaction(db);
    if (!transaction.started())
        return fail(transaction.started());
    const Result written = writeRow();
    if (!written) {
        if (written.kind() != FailureKind::Stale)
            return written;
        // Ended before the row is read again, so that the reading is not part of the refused
        // transaction.
        transaction.rollback();
        return showCurrentAfterConflict(written);
    }
    const Result done = transaction.commit();
    return done ? done : fail(done);
}

Result TableView::commitAudited(const QString& code)
{
    Database::assertGuiThread();
    if (!m_db)
        return notOpen();
    if (!m_row.has)
        return noRow();
    if (!m_row.pending && !m_row.dirty.contains(true))
        return Result::success();
    std::shared_ptr<Database> db = m_db;
    StoreTransaction transaction(db);
    if (!transaction.started())
        return fail(transaction.started());
    // The trail is built before writeRow, whose reading back replaces the values and clears the
    // dirty marks.
    QVector<AuditEntry> trail;
    QStringList names;
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_row.dirty.at(i))
            names << quoted(m_columns.at(i));
    }
    // What the file holds now, read inside the transaction: the trail's old values are the stored ones.
    QVector<QVariant> stored;
    if (!m_row.pending) {
        const Result read = db->read(QStringLiteral("SELECT %1 FROM %2 WHERE %3=?")
                                         .arg(names.join(QLatin1Char(',')), quoted(m_table), StoreDialect::RowKey),
                                     {m_row.rowid}, &stored);
        if (!read)
            return fail(read);
    }
    const auto textOf = [](const QVariant& v) { return v.isNull() ? QString() : v.toString(); };
    // at counts only the edited columns, matching the SELECT above: with the second and third of
    // three columns edited, stored cells 0 and 1 belong to them. For a pending row stored is
    // empty, so each old value is null.
    for (int i = 0, at = 0; i < m_columns.size(); ++i) {
        if (!m_row.dirty.at(i))
            continue;
        const QString before = textOf(stored.value(at++));
        const QString after = textOf(m_row.values.at(i));
        // Qt's == takes a null and an empty string as equal, so the null test is what records ""
        // changed to null. A number 5 replaced by the text "5" is written but leaves no entry.
        if (before != after || before.isNull() != after.isNull())
            trail.push_back({m_row.pending ? AuditAction::Create : AuditAction::Change, code, m_columns.at(i),
                             before, after});
    }
    if (const Result written = writeRow(); !written) {
        if (written.kind() != FailureKind::Stale)
            return written;
        transaction.rollback();
        return showCurrentAfterConflict(written);
    }
    if (const Result audited = appendAudit(*db, trail); !audited)
        return fail(audited);
    const Result done = transaction.commit();
    return done ? done : fail(done);
}

Result TableView::writeRow()
{
    QStringList names;
    QVariantList values;
    // On a server other workstations write the same rows: a field is written only while it still holds
    // what this view read, so that nobody's change is overwritten unseen.
    const bool guarded = m_db->sharedByWorkstations() && !m_row.pending;
    QStringList unchanged;
    QVariantList readValues;
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_row.dirty.at(i)) {
            names << quoted(m_columns.at(i));
            values << m_row.values.at(i);
            // Only edited fields are guarded, so two workstations changing different fields of one
            // row both succeed. IS NOT DISTINCT FROM lets a null match a null, which = would not.
            if (guarded) {
                unchanged << quoted(m_columns.at(i)) + QStringLiteral(" IS NOT DISTINCT FROM ?");
                readValues << m_row.asRead.at(i);
            }
        }
    }
    QString sql;
    if (m_row.pending) {
        sql = names.isEmpty()
                  ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(m_table))
                  : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(quoted(m_table), names.join(QLatin1Char(',')),
                             QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    } else {
        // Values follow the placeholders: with fields A and B edited, new A, new B, the row key,
        // then under the guard A and B as read.
        sql = QStringLiteral("UPDATE %1 SET %2=? WHERE %3=?")
                  .arg(quoted(m_table), names.join(QStringLiteral("=?,")), StoreDialect::RowKey);
        values << m_row.rowid;
        for (const QString& condition : std::as_const(unchanged))
            sql += QStringLiteral(" AND ") + condition;
        values << readValues;
    }
    qint64 inserted = 0;
    // On the server the statement gives the ID of the row it wrote; none when the guard kept it.
    const Result written = m_db->write(sql, values, m_row.pending || guarded ? &inserted : nullptr);
    if (!written)
        return fail(written);
    // No key back means no row matched: a guarded field had changed or the row was gone.
    if (guarded && inserted == 0)
        return Result::failure(FailureKind::Stale,
                               QStringLiteral("اين اطلاعات را ايستگاه ديگري پس از باز شدن آن در اين پنجره تغيير "
                                              "داده است؛ چيزي نوشته نشد."));
    const qint64 rowid = m_row.pending ? inserted : m_row.rowid;

    // The copy is taken before readRow replaces the edited row, so that undoing can bring the
    // edits back. The view may be destroyed before that, hence the QPointer.
    QPointer<TableView> self(this);
    m_db->recordUndo([self, before = m_row]() {
        if (self) {
            self->m_row = before;
            self->showRow();
        }
    });
    // Reading back shows what the database really stored, including defaults of columns not sent.
    return readRow(rowid);
}

Result TableView::deleteCurrent()
{
    Database::assertGuiThread();
    if (!m_db)
        return notOpen();
    if (!m_row.has)
        return noRow();
    // A pending row was never stored, so dropping it is enough.
    if (m_row.pending)
        return moveFirst();
    const Result removed = m_db->write(
        QStringLiteral("DELETE FROM %1 WHERE %2=?").arg(quoted(m_table), StoreDialect::RowKey), {m_row.rowid});
    if (!removed)
        return fail(removed);
    // Kept because fetchOne clears the row. The next key is tried first, then the previous: with
    // keys 3, 5 and 9, deleting 5 shows 9 and deleting 9 shows 5.
    const qint64 gone = m_row.rowid;
    Result r = fetchOne(StoreDialect::RowKey + QStringLiteral(">?"), QStringLiteral("ASC"), {gone});
    if (r && !m_row.has)
        r = fetchOne(StoreDialect::RowKey + QStringLiteral("<?"), QStringLiteral("DESC"), {gone});
    return r;
}
