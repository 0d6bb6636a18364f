#pragma once

#include <QString>
#include <QUrl>

// The vendor's web addresses, kept in this one place.
namespace Site {
inline const QString Home = QStringLiteral("http://www.kelvra-soft.example");
inline const QString Shop = QStringLiteral("http://shop.kelvra-soft.example");

inline QUrl page(const QString& path)
{
    return QUrl(Home + path);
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
