/*
 * Builds the tablet settings from the machine settings, falling back to defaults for an unusable
 * port.
 */
#include "TabletSettings.h"

#include "MachineSettings.h"

TabletSettings TabletSettings::read()
{
    TabletSettings s;
    bool ok = false;
    const int port = MachineSettings::value(QStringLiteral("tablet/port")).toInt(&ok);
    // 0, 65536 or text leaves 8443 in place.
    if (ok && port > 0 && port < 65536)
        s.port = port;
    const QString plain = MachineSettings::value(QStringLiteral("tablet/http")).toString().trimmed().toLower();
    // Anything but "plain" keeps HTTPS.
    s.plainHttp = plain == QLatin1String("plain");
    s.certificateFile = MachineSettings::value(QStringLiteral("tablet/certificate")).toString();
    s.keyFile = MachineSettings::value(QStringLiteral("tablet/key")).toString();
    return s;
}
