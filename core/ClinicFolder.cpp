#include "ClinicFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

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
        return Result::failure(FailureKind::DiskFullOrReadOnly, QStringLiteral("در پوشه %1 نمي توان نوشت و برنامه بسته مي شود.")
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
            return Result::failure(FailureKind::DiskFullOrReadOnly, QStringLiteral("پرونده %1 در پوشه %2 نوشته نشد.")
                                       .arg(skin, QDir::toNativeSeparators(clinicFolder)));
    }
    return Result::success();
}

void shareWithGroupIfShared(const QString& clinicFolder)
{
    struct stat info;
    if (::stat(QFile::encodeName(clinicFolder).constData(), &info) != 0 || !(info.st_mode & S_ISGID) ||
        !(info.st_mode & S_IWGRP))
        return;
    const mode_t mask = ::umask(0);
    ::umask(mask & ~mode_t(S_IRGRP | S_IWGRP));
    // The clinic's files lie in the folder and in DB/; Back/ holds what the clinic copied there itself.
    const QDir clinic(clinicFolder);
    QStringList paths;
    for (const QString& name : clinic.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        paths << clinic.filePath(name);
    const QDir db(clinic.filePath(QStringLiteral("DB")));
    for (const QString& name : db.entryList(QDir::Files | QDir::Hidden))
        paths << db.filePath(name);
    const uid_t me = ::geteuid();
    for (const QString& path : paths) {
        const QByteArray native = QFile::encodeName(path);
        // Another user's file is theirs to share; a link is left as it is.
        if (::lstat(native.constData(), &info) == 0 && info.st_uid == me && !S_ISLNK(info.st_mode) &&
            (info.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
            ::chmod(native.constData(), (info.st_mode & 07777) | S_IRGRP | S_IWGRP |
                                            (S_ISDIR(info.st_mode) ? S_IXGRP : 0));
    }
}

QString moveMarkerIn(const QString& clinicFolder)
{
    return QDir(clinicFolder).filePath(QLatin1String(MoveMarker));
}

} // namespace ClinicFolder
