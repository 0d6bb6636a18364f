#pragma once

#include "Result.h"
#include "ServerSchema.h"
#include "StoreChoice.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;
class QTimer;

// Backup and restore of a clinic whose tables are on a PostgreSQL server, through the server's own
// programs: pg_dump writes the database into one file (its custom format), pg_restore puts such a file
// back in one transaction. No window here.

namespace PgTools {
// Where the programs are looked for after PATH: the folders matching this pattern, the newest version
// first (Debian keeps each version's programs in a folder of its own).
inline const QString DefaultFolders = QStringLiteral("/usr/lib/postgresql/*/bin");
QString fallbackFolders();
// For tests: another pattern in place of DefaultFolders (empty: DefaultFolders again).
void setFallbackFolders(const QString& pattern);
// The program's absolute path, or a failure naming it and where it was looked for.
ResultOf<QString> find(const QString& program);
} // namespace PgTools

// Runs one of the server's programs with an argument list (never through a shell) and waits for it in an
// event loop of its own, so the window that started it repaints, its clock ticks and a cancel button
// works. A program that writes nothing for silenceLimit() (its --verbose lines count) is taken to hang
// and is ended, as is one that cancel() ends.
class ToolProcess : public QObject
{
    Q_OBJECT
public:
    explicit ToolProcess(QObject* parent = nullptr);
    ~ToolProcess() override;

    // What the program wrote on its standard output, or a failure with its own words about why.
    ResultOf<QByteArray> run(const QString& program, const QStringList& arguments);
    bool running() const { return m_process != nullptr; }
    // Ends the running program; run() then fails saying so.
    void cancel();

    // 5 minutes unless set; in milliseconds.
    static int silenceLimit();
    static void setSilenceLimit(int ms);

Q_SIGNALS:
    void started();

private:
    QProcess* m_process = nullptr;
    bool m_cancelled = false;
    bool m_silent = false;
};

// The arguments of each step; files are absolute paths, so that none can be read as an option, and the
// server goes as one --dbname= connection string without a password.
QStringList DumpArguments(const ServerAddress& address, const QString& file);
QStringList ListArguments(const QString& file);
QStringList RestoreArguments(const ServerAddress& address, const QString& file);

// Whether pg_restore's list of a file's contents is that of a clinic's database as Kelvra makes it: the
// clinic's tables and kelvra_schema in one schema, their data, identities, keys and indexes, and nothing
// else (a function, trigger or view in it would run inside the program's saves), with every table the
// tables of version hold. The refusal says why.
Result CheckDumpListing(const QByteArray& listing, int version = OldestServerSchemaVersion);

// pg_dump of the clinic's database into target (absolute): written to a temporary file beside it, which
// takes target's place only when pg_dump succeeded.
Result BackupServer(const ServerAddress& address, const QString& target, ToolProcess& tool);
// Whether the schema pg_restore prints of a backup (--schema-only) makes every table, column, default,
// constraint and index as Kelvra's own schema statements make them at the server's version, and nothing
// else; the refusal names each difference.
Result CheckDumpSchema(const QByteArray& schemaText);

// Whether source is a backup of a clinic's database (pg_restore --list and CheckDumpListing, its version,
// then CheckDumpSchema), before anything on the server is touched.
Result CheckServerBackup(const QString& source, ToolProcess& tool);
// Restores a checked backup in one transaction (a failure leaves the database as it was), then checks or
// completes the tables as a start does and writes the restore row naming the backup, through the store
// this process works on: address is CurrentStore().server.
Result RestoreServer(const ServerAddress& address, const QString& source, ToolProcess& tool);
