#pragma once

#include "Result.h"

#include <QString>
#include <QStringList>

// What backup and restore need to know about the examinee database file before they copy it.

// The examinee database of the program folder (the current directory): "DB\db2.mdb" resolved without
// regard to case.
QString ExamineeDatabasePath();

// The files SQLite may keep beside a database (rollback journal, write-ahead log and its index).
QStringList JournalFilesOf(const QString& databasePath);

// Whether path, as typed or chosen, names file or one of its journal files in any spelling: both are
// resolved as ResolvePath does (separators "\" or "/", each component without regard to case), and when
// both exist they are compared as files (so a link to the file is the file).
bool NamesDatabaseFile(const QString& path, const QString& file);

// Whether a connection of this process is open on the file (a table view of some window, or any other).
bool DatabaseInUse(const QString& databasePath);

// Checks that path holds an examinee database that may replace DB\DB2.mdb: it opens as a database on a
// read-only connection, passes SQLite's integrity check and holds the tables IDE, Answer and B2 with every
// field of theirs. The failure's message says, in Persian, that the file was refused and why.
Result CheckExamineeBackup(const QString& path);

// To be called while no connection to the file is open, before it is copied or replaced: lets SQLite
// finish with a journal left beside the file (an interrupted commit is rolled back, a write-ahead log is
// written back), then removes what stale side files remain, so that the file alone holds the database
// and no journal can later be applied to another file put in its place.
Result SettleJournal(const QString& databasePath);
