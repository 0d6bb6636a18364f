#pragma once

#include "Catalogue.h"
#include "Result.h"

#include <QString>
#include <QStringList>

// What backup and restore need to know about the examinee database file before they copy it.

// The first line of every refusal of a chosen backup, whatever the store.
inline const QString BackupRefusedText = QStringLiteral("فايل انتخاب شده نسخه پشتيبان بانک اطلاعات آزمودني ها "
                                                        "نيست و بازيابي نشد؛ اطلاعات برنامه تغييري نکرد.");

// The refusal of a backup a newer Kelvra wrote (version its schema version), naming the backup.
QString NewerBackupMessage(const QString& backup, int version);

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

// The objects in the schema of the database at path that the program did not make, from the schema text
// of fileName: every trigger and view, every table, field or index the schema text does not make, and
// every table or index of its own defined otherwise (a constraint, a default or a condition added).
// The automatic indexes of a table's own constraints are the table's. Each is named as a message names
// it ("تريگر clean"). Read on a read-only connection; nothing in the file is run. The failure says why
// the file could not be read.
ResultOf<QStringList> ForeignSchemaObjects(const QString& path, const QString& fileName = DbFiles::Examinees);

// Checks that path holds an examinee database that may replace DB\DB2.mdb: it opens as a database on a
// read-only connection, is of a schema version this build knows, holds the tables IDE, Answer and B2
// with every field of theirs and every other table its version has, and nothing but the program's own
// schema objects at that version (a trigger or view would run inside the program's next save, a default
// or condition would change what a save writes), and passes SQLite's integrity check. The failure's
// message says, in Persian, that the file was refused and why, naming the first table or field missing or
// every object not the program's own; a newer backup's says it is newer (NewerBackupMessage).
Result CheckExamineeBackup(const QString& path);

// To be called while no connection to the file is open, before it is copied or replaced: lets SQLite
// finish with a journal left beside the file (an interrupted commit is rolled back, a write-ahead log is
// written back), then removes what stale side files remain, so that the file alone holds the database
// and no journal can later be applied to another file put in its place.
Result SettleJournal(const QString& databasePath);

// Where a restore puts a file on its way in beside the database, named "<file>.restoring": the backup
// before it takes the database's place, the database's safety copy before it replaces the earlier one.
QString RestoringNameOf(const QString& path);

// Removes what a restore killed on the way left in the database's folder: every "*.restoring" file and
// its journal files. For the start, under the one-instance lock, when no restore can be running.
void RemoveStaleRestores(const QString& databasePath);
