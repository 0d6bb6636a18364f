#pragma once

#include "TestSeams.h"

#include <QString>
#include <QUrl>

// The vendor's web site: scheme and host in one setting, used by the help and banner links, the update
// check and Kelvraupdate. The built-in address is on a reserved documentation domain; in a build with the
// test seams, KELVRA_SITE (for example http://127.0.0.1:8080 or an https address) replaces it. The paths
// below stay fixed.
namespace Site {
inline QString home()
{
    const QString set = TestSeams::site();
    QString base = set.isEmpty() ? QStringLiteral("http://www.kelvra-soft.example") : set;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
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
