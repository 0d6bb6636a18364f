/*
 * Each value() call works out the settings path again through file() and fileFor(), then reads one
 * key from that file.
 */
#include "MachineSettings.h"

#include "ClinicFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

QString MachineSettings::fileFor(const QString& programsFolder, bool installed)
{
    if (installed)
        return QDir(QStringLiteral(KELVRA_SETTINGS_DIR)).filePath(FileName);
    const QDir folder(programsFolder);
    // A file listed as "kelvra.INI" is returned under that spelling, which a case-sensitive file
    // system needs; without a match the standard name is returned, whether or not it exists.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        if (name.compare(FileName, Qt::CaseInsensitive) == 0)
            return folder.filePath(name);
    }
    return folder.filePath(FileName);
}

QString MachineSettings::file()
{
    const QString programs = ClinicFolder::programs();
    return fileFor(programs, ClinicFolder::isInstalled(programs));
}

QVariant MachineSettings::value(const QString& key)
{
    const QString path = file();
    if (!QFileInfo(path).isFile())
        return QVariant();
    const QSettings ini(path, QSettings::IniFormat);
    return ini.value(key);
}
