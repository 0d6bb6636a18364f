/*
 * Rebuilds one database from a saved SQL schema, then alters it step by step to match an older
 * schema version. The steps build on each other, so a higher version also runs the steps of the
 * lower ones, apart from the audit table of kelvra.adz, which is dropped below version 3. One
 * flag, ok, runs through them all: after the first failure nothing further is executed. The
 * version number is stamped last, on all four files.
 */
#include "Unversioned.h"

#include "ProgramFolder.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

// The folder must already hold its database files, since removing a missing DB2.mdb counts as
// failure. A false result can leave the files half converted, so the folder is then of no use to a
// test.
bool MakeAtVersion(const ProgramFolder& folder, int version)
{
    QFile schema(QStringLiteral(KELVRA_FIXTURES "/DB2-unversioned.sql"));
    const QString db2 = folder.file(QStringLiteral("DB/DB2.mdb"));
    // The schema is opened first, so when it cannot be read the existing database is not removed.
    if (!schema.open(QIODevice::ReadOnly) || !QFile::remove(db2)) {
        qWarning("cannot make an unversioned DB/DB2.mdb");
        return false;
    }
    // The block ends the lives of db and the queries before removeDatabase, which needs the
    // connection to be out of use.
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("unversioned"));
        db.setDatabaseName(db2);
        ok = db.open();
        QString statement;
        // A statement ends only where a line ends with a semicolon; lines starting with "--" are
        // dropped, even inside a statement. Text after the last such semicolon is never run.
        for (const QString& line : QString::fromUtf8(schema.readAll()).split(QLatin1Char('\n'))) {
            if (!ok || line.startsWith(QLatin1String("--")))
                continue;
            statement += line + QLatin1Char('\n');
            if (!line.trimmed().endsWith(QLatin1Char(';')))
                continue;
            QSqlQuery q(db);
            ok = q.exec(statement);
            if (!ok)
                qWarning("%s: %s", qPrintable(statement.left(80)), qPrintable(q.lastError().text()));
            statement.clear();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("unversioned"));
    // Neither file had its audit trail before version 3.
    if (version < 3)
        ok = ok && ProgramFolder::exec(folder.file(QStringLiteral("kelvra.adz")), "DROP TABLE \"AuditLog\"");
    // Version 1 made the examinee code unique.
    if (version >= 1)
        ok = ok && ProgramFolder::exec(db2, "DROP INDEX \"IDE_Code\"") &&
             ProgramFolder::exec(db2, "CREATE UNIQUE INDEX \"IDE_Code\" ON \"IDE\" (\"Code\")");
    // Version 2 made the tables of the second typing.
    if (version >= 2)
        ok = ok &&
             ProgramFolder::exec(db2, "CREATE TABLE \"SecondEntry\" (\"ID\" INTEGER PRIMARY KEY AUTOINCREMENT, "
                                      "\"Code\" TEXT, \"Item\" TEXT, \"Value\" TEXT)") &&
             ProgramFolder::exec(db2, "CREATE TABLE \"Verification\" (\"ID\" INTEGER PRIMARY KEY AUTOINCREMENT, "
                                      "\"Code\" TEXT, \"At\" TEXT, \"User\" TEXT, \"Mismatches\" TEXT)") &&
             ProgramFolder::exec(db2, "CREATE UNIQUE INDEX \"SecondEntry_Item\" ON \"SecondEntry\" (\"Code\", \"Item\")") &&
             ProgramFolder::exec(db2, "CREATE UNIQUE INDEX \"Verification_Code\" ON \"Verification\" (\"Code\")");
    // Version 3 made the audit trail.
    if (version >= 3)
        ok = ok &&
             ProgramFolder::exec(db2, "CREATE TABLE \"AuditLog\" (\"ID\" INTEGER PRIMARY KEY AUTOINCREMENT, \"At\" TEXT, "
                                      "\"Workstation\" TEXT, \"User\" TEXT, \"Action\" TEXT, \"Code\" TEXT, "
                                      "\"Field\" TEXT, \"Old\" TEXT, \"New\" TEXT, \"Hash\" TEXT)") &&
             ProgramFolder::exec(db2, "CREATE INDEX \"AuditLog_Code\" ON \"AuditLog\" (\"Code\")");
    const QByteArray setVersion = "PRAGMA user_version = " + QByteArray::number(version);
    for (const char* file : {"DB/DB.mdb", "DB/DB2.mdb", "kelvra.adz", "sample.mdb"})
        ok = ok && ProgramFolder::exec(folder.file(QString::fromLatin1(file)), setVersion.constData());
    return ok;
}

bool MakeVersionOne(const ProgramFolder& folder)
{
    return MakeAtVersion(folder, 1);
}

bool MakeUnversioned(const ProgramFolder& folder)
{
    return MakeAtVersion(folder, 0);
}
