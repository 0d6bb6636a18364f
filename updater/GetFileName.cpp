#include "GetFileName.h"

QString GetFileName(const QString& address)
{
    if (address.size() < 2)
        return QString();
    const QString http = QStringLiteral("http://");
    const QString https = QStringLiteral("https://");
    // Case-sensitive, as the address is written; a secure site names its files the same way.
    if (!(address.startsWith(http) || address.startsWith(https)) || address == http || address == https)
        return QString();
    // The last character is never taken as the separator.
    const qsizetype slash = address.lastIndexOf(QLatin1Char('/'), address.size() - 2);
    if (slash < 0)
        return QString();
    const QString part = address.mid(slash + 1);
    if (part.size() < 2 || part.lastIndexOf(QLatin1Char('.'), part.size() - 2) < 0)
        return QString();
    return part;
}
