#include "ClinicFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace ClinicFolder {

bool isInstalled(const QString& programsFolder)
{
    return QFileInfo::exists(QDir(programsFolder).filePath(QLatin1String(InstalledMarker)));
}

Where fromEnvironment()
{
    Where where;
    where.programsFolder = programs();
    where.installed = isInstalled(where.programsFolder);
    where.kelvraHome = qEnvironmentVariable("KELVRA_HOME");
    where.xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    where.homeFolder = QDir::homePath();
    where.currentFolder = QDir::currentPath();
    return where;
}

QString clinicFolderFor(const Where& where)
{
    // A self-contained copy ignores the variables: a developer's KELVRA_HOME never sends a build or a
    // test's copy of the program to a clinic's real files.
    if (!where.installed)
        return QDir::cleanPath(where.programsFolder);
    if (!where.kelvraHome.trimmed().isEmpty())
        return QDir::cleanPath(QDir(where.currentFolder).absoluteFilePath(where.kelvraHome));
    // The base directory rules: an empty or relative XDG_DATA_HOME is not used.
    const QString data = QDir::isAbsolutePath(where.xdgDataHome)
                             ? where.xdgDataHome
                             : QDir(where.homeFolder).filePath(QStringLiteral(".local/share"));
    return QDir::cleanPath(QDir(data).filePath(QStringLiteral("Kelvra")));
}

QString programs()
{
    // Resolved through links: /usr/bin/kelvra is a link to the program in its programs folder.
    return QCoreApplication::applicationDirPath();
}

QString locate()
{
    return clinicFolderFor(fromEnvironment());
}

QString current()
{
    return QDir::currentPath();
}

Result prepare(const QString& clinicFolder, const QString& programsFolder)
{
    const QDir clinic(clinicFolder);
    if (!QDir().mkpath(clinic.filePath(QStringLiteral("Back"))))
        return Result::failure(QStringLiteral("در پوشه %1 نمي توان نوشت و برنامه بسته مي شود.")
                                   .arg(QDir::toNativeSeparators(clinicFolder)));
    // Skins are found without regard to case, so "comander.SKN" already there stands for Comander.skn.
    QStringList present;
    for (const QString& name : clinic.entryList({QStringLiteral("*.skn")}, QDir::Files))
        present << name.toLower();
    const QDir shipped(programsFolder);
    for (const QString& skin : shipped.entryList({QStringLiteral("*.skn")}, QDir::Files)) {
        if (present.contains(skin.toLower()))
            continue;
        // QFile::copy writes a temporary file and renames it, so a half-copied skin never shows.
        if (!QFile::copy(shipped.filePath(skin), clinic.filePath(skin)))
            return Result::failure(QStringLiteral("پرونده %1 در پوشه %2 نوشته نشد.")
                                       .arg(skin, QDir::toNativeSeparators(clinicFolder)));
    }
    return Result::success();
}

void shareWithGroupIfShared(const QString& clinicFolder)
{
    struct stat info;
    if (::stat(QFile::encodeName(clinicFolder).constData(), &info) != 0)
        return;
    if ((info.st_mode & S_ISGID) && (info.st_mode & S_IWGRP)) {
        const mode_t mask = ::umask(0);
        ::umask(mask & ~mode_t(S_IWGRP | S_IRGRP));
    }
}

} // namespace ClinicFolder
