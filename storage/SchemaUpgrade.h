#pragma once

#include "Result.h"

#include <QHash>
#include <QString>
#include <QStringList>

// The schema version of the database files, kept in each file's header (PRAGMA user_version), and the
// ordered steps that bring an older file up to it.
namespace SchemaVersion {
// What this build makes and works with. A file at 0 is a clinic's file from before versions were kept.
constexpr int Current = 4;
} // namespace SchemaVersion

// What the start-up check reads of an existing file besides its tables.
struct SchemaState
{
    int version = 0;
    QHash<QString, bool> indexes; // every index of the file by name, true for a unique one
};

// The tables of fileName's schema text that an upgrade step after version makes: a file of that version
// lacks them until it is brought up to date, and the windows find them missing in a file whose upgrade
// was put off.
QStringList TablesMadeAfter(const QString& fileName, int version);

// The copy of a file kept from before its first upgrade: "<name>.before-upgrade" beside the file (in DB/
// for the files there, in the program folder for kelvra.adz and sample.mdb).
QString BeforeUpgradeCopyOf(const QString& path);


// The refusal of a file written by a newer Kelvra, naming it and its version.
QString NewerSchemaMessage(const QString& fileName, int version);

// Brings an existing file that passed the start-up check up to SchemaVersion::Current, and finishes what
// an earlier upgrade had to leave for later. Before an older file is first changed it is copied to
// BeforeUpgradeCopyOf (a copy already there is kept as it is); then every step after the file's version
// runs, in order, in one transaction with the new version. A file that fails SQLite's quick check is not
// changed: its writes are refused for the rest of the run and a notice says so. What the user should know
// and the start can go on without (two examinees under one code, an upgrade put off) is added to
// notices; the result fails only when another program kept the file busy throughout.
Result BringUpToDate(const QString& fileName, const QString& path, const SchemaState& state,
                     QStringList* notices);

// Brings a file that is not in use (a restored copy not yet in place) up to SchemaVersion::Current, every
// step after its version in one transaction, without a copy beside it: the file it came from is that
// copy. A file at the current version is left as it is; fails with SQLite's reason.
Result UpgradeRestoredFile(const QString& fileName, const QString& path);
