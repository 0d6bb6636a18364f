#include "Unversioned.h"

#include "ProgramFolder.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

bool MakeUnversioned(const ProgramFolder& folder)
{
    QFile schema(QStringLiteral(KELVRA_FIXTURES "/DB2-unversioned.sql"));
    const QString db2 = folder.file(QStringLiteral("DB/DB2.mdb"));
    if (!schema.open(QIODevice::ReadOnly) || !QFile::remove(db2)) {
        qWarning("cannot make an unversioned DB/DB2.mdb");
        return false;
    }
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("unversioned"));
        db.setDatabaseName(db2);
        ok = db.open();
        QString statement;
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
    for (const char* other : {"DB/DB.mdb", "kelvra.adz", "sample.mdb"})
        ok = ok && ProgramFolder::exec(folder.file(QString::fromLatin1(other)), "PRAGMA user_version = 0");
    return ok;
}

bool MakeVersionOne(const ProgramFolder& folder)
{
    if (!MakeUnversioned(folder))
        return false;
    const QString db2 = folder.file(QStringLiteral("DB/DB2.mdb"));
    bool ok = ProgramFolder::exec(db2, "DROP INDEX \"IDE_Code\"") &&
              ProgramFolder::exec(db2, "CREATE UNIQUE INDEX \"IDE_Code\" ON \"IDE\" (\"Code\")");
    for (const char* file : {"DB/DB2.mdb", "DB/DB.mdb", "kelvra.adz", "sample.mdb"})
        ok = ok && ProgramFolder::exec(folder.file(QString::fromLatin1(file)), "PRAGMA user_version = 1");
    return ok;
}
