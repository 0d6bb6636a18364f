#pragma once

#include "MachineSettings.h"
#include "TestSeams.h"

#include <QString>
#include <QUrl>

// The vendor's web site: scheme and host in one setting, used by the help and banner links, the update
// check and Kelvraupdate. The built-in address is on a reserved documentation domain; in a build with the
// test seams, KELVRA_SITE (for example http://127.0.0.1:8080 or an https address) replaces it. Updates may
// come from a mirror the clinic names in Kelvra.ini ([update] site=): nothing the vendor has not signed
// runs, whatever the site. The paths below stay fixed.
namespace Site {
inline QString withoutSlash(QString base)
{
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}
inline QString home()
{
    const QString set = TestSeams::site();
    return withoutSlash(set.isEmpty() ? QStringLiteral("http://www.kelvra-soft.example") : set);
}
inline const QString MirrorKey = QStringLiteral("update/site");
// The mirror a setting names: an http or https address with a host; empty for anything else.
inline QString mirror(const QString& configured)
{
    const QUrl url(configured.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return QString();
    return withoutSlash(configured.trimmed());
}
// Where the update check and Kelvraupdate look: the test seam's site, else the clinic's mirror, else the
// vendor's site.
inline QString updates()
{
    if (const QString set = TestSeams::site(); !set.isEmpty())
        return withoutSlash(set);
    const QString configured = mirror(MachineSettings::value(MirrorKey).toString());
    return configured.isEmpty() ? home() : configured;
}
inline QUrl updatePage(const QString& path)
{
    return QUrl(updates() + path);
}
inline QString shop()
{
    return QStringLiteral("http://shop.kelvra-soft.example");
}
inline QUrl page(const QString& path)
{
    return QUrl(home() + path);
}
inline QUrl help()
{
    return page(QStringLiteral("/software/software-settings.html"));
}
inline QUrl product()
{
    return page(QStringLiteral("/Soft/Kelvra/"));
}
} // namespace Site
