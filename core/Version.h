#pragma once

#include <QString>

// The program title as the message boxes and the version label show it.
inline const QString AppTitle = QStringLiteral("Kelvra205");

int VersionMajor();
int VersionMinor();
// The title, a blank, major "." minor: "Kelvra205 2.3".
QString VersionText();
