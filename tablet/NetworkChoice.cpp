/*
 * Lists the machine's network interfaces and addresses afresh on each call, keeping no state
 * between calls.
 */
#include "NetworkChoice.h"

#include <QFile>
#include <QNetworkInterface>

namespace NetworkChoice {

QList<ServedInterface> interfaces()
{
    // Loopback is collected apart and appended, so the first entry is a real network where there
    // is one.
    QList<ServedInterface> found, loopback;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (!i.flags().testFlag(QNetworkInterface::IsUp) || !i.flags().testFlag(QNetworkInterface::IsRunning))
            continue;
        for (const QNetworkAddressEntry& e : i.addressEntries()) {
            if (e.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            (i.flags().testFlag(QNetworkInterface::IsLoopBack) ? loopback : found) << ServedInterface{i.name(), e.ip()};
            // One entry for each interface, with its first IPv4 address.
            break;
        }
    }
    return found + loopback;
}

QString defaultInterface()
{
    QFile routes(QStringLiteral("/proc/net/route"));
    if (routes.open(QIODevice::ReadOnly)) {
        // Skips the heading line. In the rows after it the second column is the destination in
        // hexadecimal, and 00000000 marks the default route; the first such row wins.
        routes.readLine();
        for (QByteArray line = routes.readLine(); !line.isEmpty(); line = routes.readLine()) {
            const QList<QByteArray> cells = line.simplified().split(' ');
            if (cells.size() > 2 && cells.at(1) == "00000000")
                return QString::fromLatin1(cells.at(0));
        }
    }
    const QList<ServedInterface> all = interfaces();
    return all.isEmpty() ? QString() : all.first().name;
}

// Unlike interfaces(), takes IPv6 and several addresses of one interface too; NamesFor sorts out
// which may be named.
QList<QHostAddress> currentAddresses()
{
    QList<QHostAddress> all;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (!i.flags().testFlag(QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry& e : i.addressEntries())
            all << e.ip();
    }
    return all;
}

} // namespace NetworkChoice
