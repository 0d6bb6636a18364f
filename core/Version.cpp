/*
 * Puts the build's major and minor numbers into the title text and compares an announced version
 * with them as numbers, an equal one not being newer.
 */
#include "Version.h"

#include "ClassicNumber.h"

int VersionMajor()
{
    return KELVRA_VERSION_MAJOR;
}

int VersionMinor()
{
    return KELVRA_VERSION_MINOR;
}

QString VersionText()
{
    return AppTitle + QLatin1Char(' ') + QString::number(VersionMajor()) + QLatin1Char('.') +
           QString::number(VersionMinor());
}

bool AnnouncesNewerVersion(const QString& announced)
{
    return ReadNumber(announced) >
           ReadNumber(QString::number(VersionMajor()) + QLatin1Char('.') + QString::number(VersionMinor()));
}
