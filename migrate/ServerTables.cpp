#include "ServerTables.h"

#include "Catalogue.h"
#include "StoreFailure.h"

#include <QHash>
#include <QSet>
#include <QSqlError>

namespace Migration {

namespace {
constexpr int PageRows = 500;
constexpr int BatchRows = 50;

QString quotedName(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

QString fieldList(const TableShape& shape)
{
    QStringList names{QStringLiteral("\"ID\"")};
    for (const Field& f : shape.fields)
        names << quotedName(f.name);
    return names.join(QStringLiteral(", "));
}

QVariant boundValue(const Cell& cell, FieldKind kind)
{
    switch (cell.kind) {
    case Cell::Kind::Null:
        return kind == FieldKind::Bytes ? QVariant(QMetaType::fromType<QByteArray>())
                                        : QVariant(QMetaType::fromType<QString>());
    case Cell::Kind::Integer:
        return kind == FieldKind::Flag ? QVariant(cell.integer != 0) : QVariant(cell.integer);
    case Cell::Kind::Text:
        return QVariant(cell.text);
    case Cell::Kind::Bytes:
        return QVariant(cell.bytes);
    }
    return {};
}

// The identity sequence of a table's ID, as pg_get_serial_sequence takes the table: a quoted name.
const QString SequenceOf = QStringLiteral("pg_get_serial_sequence(?, 'ID')");
} // namespace

Result ServerTables::failure(const QString& what, const QSqlQuery& q) const
{
    const QSqlError error = q.lastError();
    const QString why =
        error.databaseText().trimmed().isEmpty() ? error.text() : error.databaseText().trimmed();
    return Result::failure(KindOfServerError(error), QStringLiteral("%1: %2").arg(what, why));
}

ResultOf<int> ServerTables::schemaVersion()
{
    QSqlQuery q(m_connection.database());
    if (!q.exec(QStringLiteral("SELECT to_regclass('kelvra_schema') IS NOT NULL")) || !q.next())
        return failure(QStringLiteral("the server's tables cannot be read"), q);
    if (!q.value(0).toBool())
        return 0;
    if (!q.exec(QStringLiteral("SELECT version FROM kelvra_schema")))
        return failure(QStringLiteral("the server's tables cannot be read"), q);
    return q.next() ? q.value(0).toInt() : 0;
}

ResultOf<QList<TableShape>> ServerTables::shapes()
{
    QSqlQuery q(m_connection.database());
    if (!q.exec(QStringLiteral("SELECT table_name, column_name, data_type FROM information_schema.columns "
                               "WHERE table_schema = current_schema()")))
        return failure(QStringLiteral("the server's tables cannot be read"), q);
    QHash<QString, QHash<QString, QString>> types;
    while (q.next())
        types[q.value(0).toString()].insert(q.value(1).toString(), q.value(2).toString());
    static const QHash<QString, FieldKind> kinds{{QStringLiteral("text"), FieldKind::Text},
                                                 {QStringLiteral("bytea"), FieldKind::Bytes},
                                                 {QStringLiteral("boolean"), FieldKind::Flag}};
    QList<TableShape> out;
    QSet<QString> taken;
    for (const QString& file : DbFiles::all()) {
        for (const auto& [table, fields] : DbFiles::layoutOf(file)) {
            // Two files have an audit trail, the server one table of it: the examinee file's, which comes
            // first. The item texts' trail stays in kelvra.adz.
            if (taken.contains(table))
                continue;
            taken.insert(table);
            const QHash<QString, QString> columns = types.value(table);
            if (columns.value(QStringLiteral("ID")) != QLatin1String("bigint"))
                return Result::failure(
                    FailureKind::Damaged, QStringLiteral("the server's table %1 has no ID of Kelvra's kind").arg(table));
            TableShape shape;
            shape.file = file;
            shape.table = table;
            shape.idIsRowid = !fields.contains(QStringLiteral("ID"));
            for (const QString& name : fields) {
                if (name == QLatin1String("ID"))
                    continue;
                const auto kind = kinds.constFind(columns.value(name));
                if (kind == kinds.constEnd())
                    return Result::failure(
                        FailureKind::Damaged, QStringLiteral("the server's table %1 has no field %2 of Kelvra's kind")
                            .arg(table, name));
                shape.fields << Field{name, *kind};
            }
            out << shape;
        }
    }
    return out;
}

Result ServerTables::lockAgainstWrites(const QList<TableShape>& shapes)
{
    QStringList names;
    for (const TableShape& s : shapes)
        names << quotedName(s.table);
    QSqlQuery q(m_connection.database());
    if (!q.exec(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(names.join(QStringLiteral(", ")))))
        return failure(QStringLiteral("the server's tables cannot be locked against other workstations"), q);
    return Result::success();
}

ResultOf<qint64> ServerTables::rowCount(const TableShape& shape)
{
    QSqlQuery q(m_connection.database());
    if (!q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(quotedName(shape.table))) || !q.next())
        return failure(QStringLiteral("the server's table %1 cannot be read").arg(shape.table), q);
    return q.value(0).toLongLong();
}

Result ServerTables::readRows(const TableShape& shape, const RowSink& sink)
{
    QSqlQuery q(m_connection.database());
    q.setForwardOnly(true);
    const QString what = QStringLiteral("the server's table %1 cannot be read").arg(shape.table);
    // A page at a time, so a large clinic is never held whole in memory.
    if (!q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE \"ID\" > ? ORDER BY \"ID\" LIMIT %3")
                       .arg(fieldList(shape), quotedName(shape.table))
                       .arg(PageRows)))
        return failure(what, q);
    qint64 after = std::numeric_limits<qint64>::min();
    Row row;
    row.cells.resize(shape.fields.size());
    for (;;) {
        q.bindValue(0, after);
        if (!q.exec())
            return failure(what, q);
        int rows = 0;
        while (q.next()) {
            ++rows;
            row.id = q.value(0).toLongLong();
            for (int i = 0; i < shape.fields.size(); ++i) {
                const int column = i + 1;
                if (q.isNull(column)) {
                    row.cells[i] = Cell::null();
                    continue;
                }
                switch (shape.fields.at(i).kind) {
                case FieldKind::Text:
                    row.cells[i] = Cell::ofText(q.value(column).toString());
                    break;
                case FieldKind::Bytes:
                    row.cells[i] = Cell::ofBytes(q.value(column).toByteArray());
                    break;
                case FieldKind::Flag:
                    row.cells[i] = Cell::ofInteger(q.value(column).toBool() ? 1 : 0);
                    break;
                }
            }
            if (Result r = sink(row); !r)
                return r;
            after = row.id;
        }
        if (q.lastError().isValid())
            return failure(what, q);
        if (rows < PageRows)
            return Result::success();
    }
}

Result ServerTables::removeRows(const TableShape& shape)
{
    QSqlQuery q(m_connection.database());
    if (!q.exec(QStringLiteral("DELETE FROM %1").arg(quotedName(shape.table))))
        return failure(QStringLiteral("the server's table %1 cannot be written").arg(shape.table), q);
    return Result::success();
}

QSqlQuery* ServerTables::insertStatement(const TableShape& shape, int rows)
{
    if (m_insert && m_insertTable == shape.table && m_insertRows == rows)
        return m_insert.get();
    m_insert = std::make_unique<QSqlQuery>(m_connection.database());
    m_insertTable = shape.table;
    m_insertRows = rows;
    QStringList marks;
    for (int i = 0; i <= shape.fields.size(); ++i)
        marks << QStringLiteral("?");
    const QString one = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    QStringList all;
    for (int i = 0; i < rows; ++i)
        all << one;
    if (!m_insert->prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                               .arg(quotedName(shape.table), fieldList(shape), all.join(QLatin1Char(',')))))
        return nullptr;
    return m_insert.get();
}

Result ServerTables::insert(const TableShape& shape, const Row& row)
{
    m_pending << row;
    return m_pending.size() < BatchRows ? Result::success() : finish(shape);
}

Result ServerTables::finish(const TableShape& shape)
{
    if (m_pending.isEmpty())
        return Result::success();
    QSqlQuery* q = insertStatement(shape, int(m_pending.size()));
    const QString what = QStringLiteral("the server's table %1, IDs %2 to %3 cannot be written")
                             .arg(shape.table)
                             .arg(m_pending.first().id)
                             .arg(m_pending.last().id);
    if (!q)
        return failure(what, *m_insert);
    int at = 0;
    for (const Row& row : std::as_const(m_pending)) {
        q->bindValue(at++, row.id);
        for (int i = 0; i < shape.fields.size(); ++i)
            q->bindValue(at++, boundValue(row.cells.at(i), shape.fields.at(i).kind));
    }
    m_pending.clear();
    if (!q->exec())
        return failure(what, *q);
    return Result::success();
}

Result ServerTables::keepIdsPast(const TableShape& shape, qint64 highest)
{
    QSqlQuery q(m_connection.database());
    // With is_called false the next ID is the value itself.
    if (!q.prepare(QStringLiteral("SELECT setval(%1, ?, ?)").arg(SequenceOf)))
        return failure(QStringLiteral("the IDs of %1 cannot be set").arg(shape.table), q);
    q.addBindValue(quotedName(shape.table));
    q.addBindValue(std::max<qint64>(highest, 1));
    q.addBindValue(highest > 0);
    if (!q.exec())
        return failure(QStringLiteral("the IDs of %1 cannot be set").arg(shape.table), q);
    return Result::success();
}

ResultOf<qint64> ServerTables::lastIdGiven(const TableShape& shape)
{
    QSqlQuery q(m_connection.database());
    if (!q.prepare(
            QStringLiteral("SELECT coalesce(pg_sequence_last_value(%1::regclass), 0)").arg(SequenceOf)))
        return failure(QStringLiteral("the IDs of %1 cannot be read").arg(shape.table), q);
    q.addBindValue(quotedName(shape.table));
    if (!q.exec() || !q.next())
        return failure(QStringLiteral("the IDs of %1 cannot be read").arg(shape.table), q);
    return q.value(0).toLongLong();
}

} // namespace Migration
