/*
 * Works on the clinic's tables on the server over one open connection: short SQL statements go
 * through QSqlQuery, and whole tables travel through m_bulk. shapes() comes first, since the
 * TableShape list it builds tells the locking, counting, reading, deleting and writing which table
 * and fields they deal with. Failed queries are turned into a Result by failure(). Nothing here
 * begins or commits a transaction, so what is locked, deleted or written lasts as the caller's
 * transaction decides.
 */
#include "ServerTables.h"

#include "Catalogue.h"
#include "StoreFailure.h"

#include <QHash>
#include <QSet>
#include <QSqlError>

namespace Migration {

namespace {
// PostgreSQL folds an unquoted name to lower case, so Answer would be looked up as answer. A quote
// inside the name is doubled: a"b becomes "a""b".
QString quotedName(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

// The identity sequence of a table's ID, as pg_get_serial_sequence takes the table: a quoted name.
const QString SequenceOf = QStringLiteral("pg_get_serial_sequence(?, 'ID')");
} // namespace

// Takes the query that has just failed, before it runs anything else, because the reason is read
// from its last error. The server's own words are preferred; Qt's text is used when those are
// blank.
Result ServerTables::failure(const QString& what, const QSqlQuery& q) const
{
    const QSqlError error = q.lastError();
    const QString why =
        error.databaseText().trimmed().isEmpty() ? error.text() : error.databaseText().trimmed();
    // Both texts go into one arg() call, so a %1 or %2 inside the server's message is not taken
    // for a place to fill.
    return Result::failure(KindOfServerError(error), QStringLiteral("%1: %2").arg(what, why));
}

ResultOf<int> ServerTables::schemaVersion()
{
    QSqlQuery q(m_connection.database());
    // to_regclass gives null for a table that does not exist. Selecting from the missing table
    // would be an error, and an error makes PostgreSQL refuse the rest of the transaction.
    if (!q.exec(QStringLiteral("SELECT to_regclass('kelvra_schema') IS NOT NULL")) || !q.next())
        return failure(QStringLiteral("the server's tables cannot be read"), q);
    if (!q.value(0).toBool())
        return 0;
    if (!q.exec(QStringLiteral("SELECT version FROM kelvra_schema")))
        return failure(QStringLiteral("the server's tables cannot be read"), q);
    // A kelvra_schema without a row reads as 0, the same as no table at all.
    return q.next() ? q.value(0).toInt() : 0;
}

ResultOf<QList<TableShape>> ServerTables::shapes()
{
    QSqlQuery q(m_connection.database());
    // Limited to the current schema, so that a table of the same name in another schema does not
    // mix its columns in.
    if (!q.exec(QStringLiteral("SELECT table_name, column_name, data_type FROM information_schema.columns "
                               "WHERE table_schema = current_schema()")))
        return failure(QStringLiteral("the server's tables cannot be read"), q);
    // Table name to column name to type, filled by one query for the whole schema.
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
            // A table missing on the server gives an empty hash here, so the check of its ID below
            // refuses it too.
            const QHash<QString, QString> columns = types.value(table);
            if (columns.value(QStringLiteral("ID")) != QLatin1String("bigint"))
                return Result::failure(
                    FailureKind::Damaged, QStringLiteral("the server's table %1 has no ID of Kelvra's kind").arg(table));
            TableShape shape;
            shape.file = file;
            shape.table = table;
            // True when the file's layout lists no ID field of its own; the server's table must
            // have an ID column either way.
            shape.idIsRowid = !fields.contains(QStringLiteral("ID"));
            for (const QString& name : fields) {
                // The ID is not among the shape's fields: it travels as the row's id, beside the
                // cells.
                if (name == QLatin1String("ID"))
                    continue;
                // A missing column has an empty type, which is not in kinds, so it fails in the
                // same way as a column of another type.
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
    // EXCLUSIVE lets other connections go on reading but makes their writes wait. The lock needs
    // an open transaction, and the list must name at least one table for the statement to be
    // valid.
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

Result ServerTables::readRows(const TableShape& shape, const Bulk::RowSink& sink)
{
    return m_bulk.streamOut(shape, sink);
}

Result ServerTables::removeRows(const TableShape& shape)
{
    QSqlQuery q(m_connection.database());
    // DELETE leaves the ID sequence where it stood; keepIdsPast is what sets it.
    if (!q.exec(QStringLiteral("DELETE FROM %1").arg(quotedName(shape.table))))
        return failure(QStringLiteral("the server's table %1 cannot be written").arg(shape.table), q);
    return Result::success();
}

std::unique_ptr<Bulk::RowWriter> ServerTables::writer(const TableShape& shape, Result* failed)
{
    return m_bulk.streamIn(shape, failed);
}

// Rows written with their own IDs do not move the sequence, so without this call the server could
// give an ID that a copied row already has.
Result ServerTables::keepIdsPast(const TableShape& shape, qint64 highest)
{
    QSqlQuery q(m_connection.database());
    // With is_called false the next ID is the value itself.
    if (!q.prepare(QStringLiteral("SELECT setval(%1, ?, ?)").arg(SequenceOf)))
        return failure(QStringLiteral("the IDs of %1 cannot be set").arg(shape.table), q);
    q.addBindValue(quotedName(shape.table));
    // A sequence that starts at 1 does not accept 0. A highest of 41 is set as (41, true) and the
    // next ID is 42; a highest of 0 is set as (1, false) and the next ID is 1.
    q.addBindValue(std::max<qint64>(highest, 1));
    q.addBindValue(highest > 0);
    if (!q.exec())
        return failure(QStringLiteral("the IDs of %1 cannot be set").arg(shape.table), q);
    return Result::success();
}

ResultOf<qint64> ServerTables::lastIdGiven(const TableShape& shape)
{
    QSqlQuery q(m_connection.database());
    // Reads the sequence without using up an ID, as nextval would. The value is null while no ID
    // has been given, also after keepIdsPast with 0, and coalesce turns that into 0.
    if (!q.prepare(
            QStringLiteral("SELECT coalesce(pg_sequence_last_value(%1::regclass), 0)").arg(SequenceOf)))
        return failure(QStringLiteral("the IDs of %1 cannot be read").arg(shape.table), q);
    q.addBindValue(quotedName(shape.table));
    if (!q.exec() || !q.next())
        return failure(QStringLiteral("the IDs of %1 cannot be read").arg(shape.table), q);
    return q.value(0).toLongLong();
}

} // namespace Migration
