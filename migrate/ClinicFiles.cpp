#include "ClinicFiles.h"

#include "SchemaUpgrade.h"

#include "Catalogue.h"
#include "Database.h"
#include "StoreFailure.h"

#include <QDir>
#include <QSqlError>
#include <QUuid>

namespace Migration {

namespace {
QString quotedName(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

QString idColumn(const TableShape& shape)
{
    return shape.idIsRowid ? QStringLiteral("rowid") : QStringLiteral("\"ID\"");
}

QString fieldList(const TableShape& shape)
{
    QStringList names{idColumn(shape)};
    for (const Field& f : shape.fields)
        names << quotedName(f.name);
    return names.join(QStringLiteral(", "));
}

QString kindOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return QStringLiteral("text");
    case QMetaType::QByteArray:
        return QStringLiteral("bytes");
    case QMetaType::Double:
        return QStringLiteral("the number %1").arg(value.toDouble());
    default:
        return QStringLiteral("the number %1").arg(value.toString());
    }
}

// What the file holds for a field, checked to fit the server's column.
ResultOf<Cell> cellOf(const QSqlQuery& q, int column, const Field& field)
{
    if (q.isNull(column)) {
        if (field.kind == FieldKind::Flag)
            return Result::failure(FailureKind::Invalid, QStringLiteral("%1 is empty, neither 0 nor 1").arg(field.name));
        return Cell::null();
    }
    const QVariant value = q.value(column);
    switch (field.kind) {
    case FieldKind::Text:
        if (value.typeId() != QMetaType::QString)
            return Result::failure(FailureKind::Invalid, QStringLiteral("%1 holds %2, not text").arg(field.name, kindOf(value)));
        if (value.toString().contains(QChar(0)))
            return Result::failure(
                FailureKind::Invalid, QStringLiteral("%1 holds a text with a NUL character, which the server cannot store")
                    .arg(field.name));
        return Cell::ofText(value.toString());
    case FieldKind::Bytes:
        if (value.typeId() != QMetaType::QByteArray)
            return Result::failure(FailureKind::Invalid, QStringLiteral("%1 holds %2, not bytes").arg(field.name, kindOf(value)));
        return Cell::ofBytes(value.toByteArray());
    case FieldKind::Flag:
        // The settings' check box writes 0 or 1; any other value has no boolean it would be without
        // changing it.
        if (value.typeId() != QMetaType::LongLong || (value.toLongLong() != 0 && value.toLongLong() != 1))
            return Result::failure(FailureKind::Invalid,
                                   QStringLiteral("%1 holds %2, neither 0 nor 1; tick or clear the logo box "
                                                  "in Kelvra's settings to store 0 or 1 there")
                                       .arg(field.name, kindOf(value)));
        return Cell::ofInteger(value.toLongLong());
    }
    return Cell::null();
}

QVariant boundValue(const Cell& cell, FieldKind kind)
{
    switch (cell.kind) {
    case Cell::Kind::Null:
        return kind == FieldKind::Bytes ? QVariant(QMetaType::fromType<QByteArray>())
                                        : QVariant(QMetaType::fromType<QString>());
    case Cell::Kind::Integer:
        return QVariant(cell.integer);
    case Cell::Kind::Text:
        return QVariant(cell.text);
    case Cell::Kind::Bytes:
        return QVariant(cell.bytes);
    }
    return {};
}
} // namespace

ClinicFile::ClinicFile(const QString& fileName, const QString& path, bool readOnly)
    : m_fileName(fileName), m_path(path),
      m_connection(QStringLiteral("kelvra-migrate:") + QUuid::createUuid().toString())
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(Database::busyWait());
    if (readOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db.setConnectOptions(options);
    if (!db.open()) {
        m_opened = Result::failure(
            KindOfFileError(db.lastError(), readOnly), QStringLiteral("%1 cannot be opened: %2").arg(ShownFileName(fileName), db.lastError().text()));
        return;
    }
    // A file that is no database opens all the same; its first read says what it is.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !q.next()) {
        m_opened = Result::failure(KindOfFileError(q.lastError(), true),
                                   QStringLiteral("%1 is not a database Kelvra can read: %2")
                                       .arg(ShownFileName(fileName), q.lastError().text()));
        return;
    }
    m_opened = Result::success();
}

ClinicFile::~ClinicFile()
{
    m_insert.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

Result ClinicFile::failure(const QString& what, const QSqlQuery& q) const
{
    const QSqlError error = q.lastError();
    const QString why = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    // A read that failed on the disk is a file that cannot be read back, a write one that cannot be written.
    const QString sql = q.lastQuery().trimmed();
    const bool reading = sql.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive) ||
                         sql.startsWith(QLatin1String("PRAGMA"), Qt::CaseInsensitive);
    return Result::failure(KindOfFileError(error, reading), QStringLiteral("%1: %2: %3").arg(ShownFileName(m_fileName), what, why));
}

Result ClinicFile::checkFields(const TableShape& shape)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)")))
        return failure(QStringLiteral("its tables cannot be read"), q);
    q.addBindValue(shape.table);
    if (!q.exec())
        return failure(QStringLiteral("its tables cannot be read"), q);
    QStringList present;
    while (q.next())
        present << q.value(0).toString();
    if (present.isEmpty() && madeByLaterUpgrade(shape))
        return Result::success();
    if (present.isEmpty())
        return Result::failure(FailureKind::Damaged,
                               QStringLiteral("%1 has no table %2: it is not a Kelvra database")
                                   .arg(ShownFileName(m_fileName), shape.table));
    QStringList wanted;
    if (!shape.idIsRowid)
        wanted << QStringLiteral("ID");
    for (const Field& f : shape.fields)
        wanted << f.name;
    for (const QString& name : std::as_const(wanted)) {
        if (!present.contains(name, Qt::CaseInsensitive))
            return Result::failure(FailureKind::Damaged,
                                   QStringLiteral("%1: table %2 has no field %3: it is not a Kelvra database")
                                       .arg(ShownFileName(m_fileName), shape.table, name));
    }
    for (const QString& name : std::as_const(present)) {
        if (!wanted.contains(name, Qt::CaseInsensitive))
            return Result::failure(
                FailureKind::Invalid,
                QStringLiteral(
                    "%1: table %2 has a field %3 that Kelvra does not make; the server has no place "
                    "for it, so nothing was copied")
                    .arg(ShownFileName(m_fileName), shape.table, name));
    }
    return Result::success();
}

ResultOf<int> ClinicFile::schemaVersion()
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return failure(QStringLiteral("its version cannot be read"), q);
    return q.value(0).toInt();
}

ResultOf<QStringList> ClinicFile::sharedCodes()
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("SELECT \"Code\" FROM \"IDE\" WHERE \"Code\" IS NOT NULL "
                               "GROUP BY \"Code\" HAVING count(*) > 1 ORDER BY \"Code\"")))
        return failure(QStringLiteral("its examinees cannot be read"), q);
    QStringList codes;
    while (q.next())
        codes << q.value(0).toString();
    return codes;
}

bool ClinicFile::madeByLaterUpgrade(const TableShape& shape)
{
    const ResultOf<int> version = schemaVersion();
    if (!version || !TablesMadeAfter(m_fileName, version.value()).contains(shape.table))
        return false;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?")))
        return false;
    q.addBindValue(shape.table);
    return q.exec() && !q.next();
}

Result ClinicFile::readRows(const TableShape& shape, const RowSink& sink)
{
    // An older file that Kelvra has not brought up to date yet has none of its rows.
    if (madeByLaterUpgrade(shape))
        return Result::success();
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    const QString what = QStringLiteral("table %1 cannot be read").arg(shape.table);
    if (!q.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                    .arg(fieldList(shape), quotedName(shape.table), idColumn(shape))))
        return failure(what, q);
    Row row;
    row.cells.resize(shape.fields.size());
    while (q.next()) {
        row.id = q.value(0).toLongLong();
        for (int i = 0; i < shape.fields.size(); ++i) {
            const ResultOf<Cell> cell = cellOf(q, i + 1, shape.fields.at(i));
            if (!cell)
                return Result::failure(cell.kind(), QStringLiteral("%1, table %2, ID %3: %4")
                                           .arg(ShownFileName(m_fileName), shape.table)
                                           .arg(row.id)
                                           .arg(cell.message()));
            row.cells[i] = cell.value();
        }
        if (Result r = sink(row); !r)
            return r;
    }
    if (q.lastError().isValid())
        return failure(what, q);
    return Result::success();
}

ResultOf<qint64> ClinicFile::highestIdGiven(const TableShape& shape)
{
    if (shape.idIsRowid)
        return qint64(0);
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // A file whose tables of their own IDs never held a row has no sqlite_sequence.
    if (!q.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'sqlite_sequence'")))
        return failure(QStringLiteral("its IDs cannot be read"), q);
    if (!q.next())
        return qint64(0);
    if (!q.prepare(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?")))
        return failure(QStringLiteral("its IDs cannot be read"), q);
    q.addBindValue(shape.table);
    if (!q.exec())
        return failure(QStringLiteral("its IDs cannot be read"), q);
    return q.next() ? q.value(0).toLongLong() : qint64(0);
}

Result ClinicFile::begin()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return Result::failure(KindOfFileError(db.lastError(), false),
                               QStringLiteral("%1: %2").arg(ShownFileName(m_fileName), db.lastError().text()));
    return Result::success();
}

Result ClinicFile::commit()
{
    m_insert.reset();
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.commit())
        return Result::failure(KindOfFileError(db.lastError(), false),
                               QStringLiteral("%1: %2").arg(ShownFileName(m_fileName), db.lastError().text()));
    return Result::success();
}

void ClinicFile::rollback()
{
    m_insert.reset();
    QSqlDatabase::database(m_connection, false).rollback();
}

Result ClinicFile::removeRows(const TableShape& shape)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("DELETE FROM %1").arg(quotedName(shape.table))))
        return failure(QStringLiteral("table %1 cannot be written").arg(shape.table), q);
    return Result::success();
}

Result ClinicFile::insert(const TableShape& shape, const Row& row)
{
    if (!m_insert || m_insertTable != shape.table) {
        m_insert = std::make_unique<QSqlQuery>(QSqlDatabase::database(m_connection, false));
        m_insertTable = shape.table;
        QStringList marks;
        for (int i = 0; i <= shape.fields.size(); ++i)
            marks << QStringLiteral("?");
        if (!m_insert->prepare(
                QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(quotedName(shape.table), fieldList(shape), marks.join(QLatin1Char(',')))))
            return failure(QStringLiteral("table %1 cannot be written").arg(shape.table), *m_insert);
    }
    m_insert->bindValue(0, row.id);
    for (int i = 0; i < shape.fields.size(); ++i)
        m_insert->bindValue(i + 1, boundValue(row.cells.at(i), shape.fields.at(i).kind));
    if (!m_insert->exec())
        return failure(QStringLiteral("table %1, ID %2 cannot be written").arg(shape.table).arg(row.id),
                       *m_insert);
    return Result::success();
}

Result ClinicFile::keepIdsPast(const TableShape& shape, qint64 highest)
{
    if (shape.idIsRowid || highest <= 0)
        return Result::success();
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // Every insert made the table's row there; an ID the server gave and took back is not given again.
    if (!q.prepare(QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?")))
        return failure(QStringLiteral("its IDs cannot be written"), q);
    q.addBindValue(highest);
    q.addBindValue(shape.table);
    if (!q.exec())
        return failure(QStringLiteral("its IDs cannot be written"), q);
    if (q.numRowsAffected() == 0) {
        if (!q.prepare(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)")))
            return failure(QStringLiteral("its IDs cannot be written"), q);
        q.addBindValue(shape.table);
        q.addBindValue(highest);
        if (!q.exec())
            return failure(QStringLiteral("its IDs cannot be written"), q);
    }
    return Result::success();
}

Result MakeNewClinicFiles(const QString& folder)
{
    // The storage layer makes the files in the current directory, as at a start.
    const QString before = QDir::currentPath();
    if (!QDir::setCurrent(folder))
        return Result::failure(FailureKind::NotFound, QStringLiteral("cannot enter %1").arg(folder));
    const Result made = EnsureDatabaseFiles();
    QDir::setCurrent(before);
    if (!made)
        return Result::failure(
            made.kind(), QStringLiteral("new database files cannot be made in %1: %2").arg(folder, made.message()));
    return made;
}

} // namespace Migration
