#pragma once

#include "Result.h"
#include "SchemaUpgrade.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// The four database files of an installation, as the windows name them (relative to the program folder).
namespace DbFiles {
inline const QString Settings = QStringLiteral("DB\\DB.mdb");   // table Theme
inline const QString Examinees = QStringLiteral("DB\\DB2.mdb"); // tables IDE, Answer, B2
inline const QString Items = QStringLiteral("kelvra.adz");      // table QUS
inline const QString Display = QStringLiteral("sample.mdb");    // table Test

QStringList all();
// The tables a file must hold, in the order its schema creates them.
QStringList tablesOf(const QString& fileName);
// Each table of a file as its schema makes it, with its fields in order: what the start-up check asks of
// an existing file.
using Layout = QList<std::pair<QString, QStringList>>;
Layout layoutOf(const QString& fileName);
// The statements of a file's schema text, in order, as a new file is made with them.
QStringList schemaOf(const QString& fileName);
} // namespace DbFiles

// Resolves a file name written with "\" or "/" separators against baseDir (the current directory when
// empty), matching every component without regard to case, so that "DB\db2.mdb" reaches DB/DB2.mdb.
// Components that do not exist yet keep the spelling given.
QString ResolvePath(const QString& name, const QString& baseDir = QString());

// A file name as a message shows it: as the windows write it, with "/" for separators ("DB/DB2.mdb").
QString ShownFileName(const QString& name);

// Creates each missing database file with its tables and first rows, at the current schema version, and
// checks that each existing one is a database holding its tables. What a crash left beside a file is
// played back first. An existing file is never rewritten: an older one is brought up to date in place
// (SchemaUpgrade.h); a bad one, or one of a newer version, fails with a message naming it, and then
// nothing is written to any file. What the user should be told but that need not stop the start (two
// examinees under one code, a damaged file) is added to notices.
Result EnsureDatabaseFiles(QStringList* notices = nullptr);

// EnsureDatabaseFiles in its two halves, for a start that checks the files on a thread of its own while
// the window is being made. The check makes and upgrades nothing (it plays back what a crash left beside
// a file, which SQLite must before the file can be read) and touches nothing of the GUI thread's; a
// folder it refuses fails with EnsureDatabaseFiles' own message. The completion, on the GUI thread, makes
// what is missing and brings older files up to date, as EnsureDatabaseFiles then does.
struct DatabaseFilesFound
{
    QStringList missing;
    QList<std::pair<QString, SchemaState>> existing; // each checked file with what its header says
};
ResultOf<DatabaseFilesFound> CheckDatabaseFiles();
Result CompleteDatabaseFiles(const DatabaseFilesFound& found, QStringList* notices = nullptr);
