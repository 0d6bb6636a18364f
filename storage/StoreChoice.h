#pragma once

#include "MachineSettings.h"
#include "Result.h"

#include <QByteArray>
#include <QString>

// Where a clinic's tables live: the four files in the program folder (the default), or one PostgreSQL
// database that every workstation of the clinic reaches. Chosen by a connection URI
// (postgresql://user@host:port/dbname?sslmode=...) in the environment or in the workstation's Kelvra.ini.

// A PostgreSQL server and database as Qt's QPSQL driver is given them. No password is ever held here:
// libpq finds it in its password file (PGPASSFILE) or its service file (service=).
struct ServerAddress
{
    QString host;     // a host name, an address or a Unix socket directory; empty: libpq's default
    int port = -1;    // -1: libpq's default
    QString database; // empty: libpq's default
    QString user;     // empty: libpq's default
    // The remaining connection parameters as QSqlDatabase::setConnectOptions takes them for QPSQL:
    // key='value' pairs separated by ';'.
    QString options;
    QString service; // the service= parameter, kept apart to name it in messages

    // The server as messages name it: "host:port", the socket directory, or the service.
    QString shown() const;
};

// How a backup of the clinic's examinees is made and restored: a copy of the examinee file, or a dump of
// the server's database by the server's own programs.
enum class BackupWay
{
    FileCopy,
    ServerDump,
};

struct StoreChoice
{
    bool onServer = false;
    ServerAddress server;
    QString source; // where the URI came from, as messages name it; empty for the files

    BackupWay backupWay() const { return onServer ? BackupWay::ServerDump : BackupWay::FileCopy; }
    // The store as one text that tells any two apart: the server and its database, or the clinic's folder
    // (the current directory), for what is kept per store.
    QString identity() const;
    // Whether there are examinees to read: on the files, the examinee file in the current directory; a
    // failure (NotFound, in English for the command line) names the folder.
    Result examineesThere() const;
};

namespace StoreSetting {
inline constexpr const char* EnvironmentVariable = "KELVRA_DATABASE";
inline const QString IniFileName = MachineSettings::FileName;
inline const QString IniKey = QStringLiteral("database/uri");
// The longest a connection attempt waits for the server unless the URI says otherwise, in seconds, as
// long as one user action waits for a busy file.
inline constexpr int ConnectTimeoutSeconds = 5;
} // namespace StoreSetting

// The server a connection URI names; source says where it was written, for the messages. A URI that
// carries a password is refused, and no message repeats it.
ResultOf<ServerAddress> ParseServerUri(const QString& uri, const QString& source);

// The address as one libpq connection string (host='...' port='...' dbname='...' user='...' and the
// other parameters), every value in single quotes with ' and \ escaped, as libpq reads them: for the
// server's own programs (pg_dump, pg_restore), given as --dbname=. Holds no password, as the address.
QString ConnectionInfo(const ServerAddress& address);

// libpq's message with every value of the address's other parameters it quotes left out: a value may be
// a secret written in the wrong place. The server, port, database, user and service stay, as messages
// name them.
QString WithoutParameterValues(const ServerAddress& address, QString message);

// The store chosen by the environment variable's value (null when unset; it wins over the ini) and the
// ini file at iniPath (a missing file, or one without the key, leaves the files).
ResultOf<StoreChoice> ChooseStore(const QByteArray& environmentValue, const QString& iniPath);

// The store this process is to use: KELVRA_DATABASE, else the workstation's Kelvra.ini (MachineSettings:
// beside the programs in programDir, or /etc/kelvra for an installed copy).
ResultOf<StoreChoice> ChooseStore(const QString& programDir);

// The store this process works on, set once at start before any table is opened (the files unless set).
// Every part that must behave differently on a server (backup, the start's file checks) asks here.
const StoreChoice& CurrentStore();
void SetCurrentStore(const StoreChoice& choice);
