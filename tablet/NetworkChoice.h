#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

// The network interfaces the page can be served on: one at a time, never all of them.
struct ServedInterface
{
    QString name;         // "wlan0"
    QHostAddress address; // its IPv4 address
};

namespace NetworkChoice {
// The interfaces that are up with an IPv4 address, loopback last.
QList<ServedInterface> interfaces();
// The interface of the default route (/proc/net/route), else the first that is not loopback.
QString defaultInterface();
// Every address of the machine now, for the names of the server's certificate.
QList<QHostAddress> currentAddresses();
} // namespace NetworkChoice
