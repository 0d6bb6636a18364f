#include "ProgramFolder.h"

#include "Catalogue.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QtGlobal>

ProgramFolder::ProgramFolder(Skins skins, bool createDatabases) : m_previous(QDir::currentPath())
{
    QDir::setCurrent(m_dir.path());
    // The program's modules (the update check's network part) are found as beside an installed program.
    if (const QString modules = qEnvironmentVariable("KELVRA_PROGRAM_DIR");
        !modules.isEmpty() && QCoreApplication::instance())
        QCoreApplication::addLibraryPath(modules);
    if (skins == WithSkins) {
        const QDir from(qEnvironmentVariable("KELVRA_SKIN_DIR"));
        for (const QString& skin : from.entryList({QStringLiteral("*.skn")}, QDir::Files))
            QFile::copy(from.filePath(skin), QDir(m_dir.path()).filePath(skin));
    }
    if (createDatabases) {
        const Result r = EnsureDatabaseFiles();
        if (!r)
            qFatal("cannot create the databases: %s", qPrintable(r.message()));
    }
}

ProgramFolder::~ProgramFolder()
{
    QDir::setCurrent(m_previous);
}

namespace {
template <typename Fn> auto withConnection(const QString& file, Fn fn)
{
    const QString name = QUuid::createUuid().toString();
    decltype(fn(std::declval<QSqlDatabase&>())) out{};
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open())
            out = fn(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}
} // namespace

bool ProgramFolder::exec(const QString& file, const QString& sql)
{
    return withConnection(file, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        const bool ok = q.exec(sql);
        if (!ok)
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return ok;
    });
}

QStringList ProgramFolder::column(const QString& file, const QString& sql)
{
    return withConnection(file, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        QStringList out;
        if (!q.exec(sql))
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        while (q.next())
            out << (q.value(0).isNull() ? QStringLiteral("<null>") : q.value(0).toString());
        return out;
    });
}
