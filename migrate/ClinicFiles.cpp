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

} // namespace

ClinicFile::ClinicFile(const QString& fileName, const QString& path, bool readOnly)
    : m_fileName(fileName), m_path(path),
      m_connection(QStringLiteral("kelvra-migrate:") + QUuid::createUuid().toString()),
      m_bulk(m_connection, fileName)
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

Result ClinicFile::readRows(const TableShape& shape, const Bulk::RowSink& sink)
{
    // An older file that Kelvra has not brought up to date yet has none of its rows.
    if (madeByLaterUpgrade(shape))
        return Result::success();
    return m_bulk.streamOut(shape, sink);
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
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.commit())
        return Result::failure(KindOfFileError(db.lastError(), false),
                               QStringLiteral("%1: %2").arg(ShownFileName(m_fileName), db.lastError().text()));
    return Result::success();
}

void ClinicFile::rollback()
{
    QSqlDatabase::database(m_connection, false).rollback();
}

Result ClinicFile::removeRows(const TableShape& shape)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("DELETE FROM %1").arg(quotedName(shape.table))))
        return failure(QStringLiteral("table %1 cannot be written").arg(shape.table), q);
    return Result::success();
}

std::unique_ptr<Bulk::RowWriter> ClinicFile::writer(const TableShape& shape, Result* failed)
{
    return m_bulk.streamIn(shape, failed);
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
