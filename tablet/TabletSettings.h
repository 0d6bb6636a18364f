#pragma once

#include <QString>

// The [tablet] section of the workstation's Kelvra.ini (docs/settings.md).
struct TabletSettings
{
    // The port the page is served on while a session is open.
    int port = DefaultPort;
    // Plain HTTP instead of HTTPS: only when the file says so, and the session window warns of it.
    bool plainHttp = false;
    // A clinic's own certificate (PEM, its chain after it) and key, in place of the clinic's authority.
    QString certificateFile;
    QString keyFile;

    static constexpr int DefaultPort = 8443;
    static TabletSettings read();
};
