#pragma once

#include <QString>

// The program title as the message boxes and the version label show it.
inline const QString AppTitle = QStringLiteral("Kelvra205");

int VersionMajor();
int VersionMinor();
// The title, a blank, major "." minor: "Kelvra205 2.3".
QString VersionText();

// Whether the announced version text (LastVersion.txt, read as ReadNumber reads it, as the update check
// reads it) names a version newer than this program's; an update never goes back or stays in place.
bool AnnouncesNewerVersion(const QString& announced);
