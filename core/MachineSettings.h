#pragma once

#include <QString>
#include <QVariant>

// The settings of one workstation, Kelvra.ini (the server a clinic's tables are on, a mirror of the update
// site). An installed copy reads /etc/kelvra/Kelvra.ini, a file of the package that the administrator
// edits and upgrades keep; a copy in a build or dist folder reads the one beside its programs, found
// without regard to case. Settings every workstation of a clinic must share belong in the clinic's
// database, and a user's own choices in the user's settings; docs/settings.md lists them all.
namespace MachineSettings {
inline const QString FileName = QStringLiteral("Kelvra.ini");

// The file for a copy whose programs are in programsFolder, installed from the package or not.
QString fileFor(const QString& programsFolder, bool installed);
// The file of the running program.
QString file();
// One value of the running program's file, "section/key"; null when the file or the key is missing.
QVariant value(const QString& key);
} // namespace MachineSettings
