#pragma once

#include "Result.h"

#include <QString>

// Where Kelvra's files are. Two folders, the same one unless Kelvra was installed from its package:
// - the programs folder holds Kelvra, Kelvraupdate, logoedit, its modules (libkelvra_*.so) and the shipped skins;
// - the clinic's folder holds what the clinic owns and writes: DB/, kelvra.adz, sample.mdb, the skins
//   the themes read, Back/.
// A copy in a build folder or in dist/Kelvra is self-contained: its clinic's folder is its programs
// folder, as it has always been. An installed copy (the marker file InstalledMarker lies beside its
// programs, which a normal user cannot write to) keeps the clinic's files in $KELVRA_HOME when set,
// otherwise in $XDG_DATA_HOME/Kelvra (~/.local/share/Kelvra).
namespace ClinicFolder {

// Installed beside the programs by the package, never present in a build or dist folder.
inline constexpr const char* InstalledMarker = "kelvra.installed";

// What the rule looks at, read from the running program by fromEnvironment().
struct Where
{
    QString programsFolder;
    bool installed = false;
    QString kelvraHome;  // KELVRA_HOME
    QString xdgDataHome; // XDG_DATA_HOME
    QString homeFolder;  // HOME
    QString currentFolder; // a relative KELVRA_HOME is taken from here
};

bool isInstalled(const QString& programsFolder);
Where fromEnvironment();
// The clinic's folder for these facts, an absolute, clean path.
QString clinicFolderFor(const Where& where);

// The folder of the running program, and the clinic's folder the rule gives for it.
QString programs();
QString locate();

// The clinic's folder of the running Kelvra, which makes it the current directory at start; logoedit and
// Kelvraupdate are started there too.
QString current();

// Makes an installed copy's clinic's folder ready at a start: Back/ and every shipped skin the folder
// lacks (a skin already there, perhaps the clinic's own edit, is kept). The databases are made by the
// storage layer as in any program folder.
Result prepare(const QString& clinicFolder, const QString& programsFolder);

// A folder several users share (KELVRA_HOME on a group's folder with its set-group-ID bit) only works
// when what one user creates there the others can write. There, the group gets read and write on what
// this user has made (SQLite makes its files without group write, whatever the umask; its journals take
// the database's mode) and on what the program makes from now on; elsewhere nothing changes.
void shareWithGroupIfShared(const QString& clinicFolder);

// Written by kelvra-migrate --from into the clinic's folder before the first of the four files takes its
// place there and removed after the last: while it is there the folder holds part of a clinic, the rest
// in the hidden folder the marker names. Kelvra does not start on such a folder.
inline constexpr const char* MoveMarker = ".kelvra-migrate-moving";
QString moveMarkerIn(const QString& clinicFolder);

} // namespace ClinicFolder
