/*
 * Runs a private PostgreSQL cluster for tests by calling the server's own programs, and talks to
 * it over short-lived Qt SQL connections. start() builds the cluster once, then starts the
 * watchdog and after it the server; stop() keeps the cluster, so a later start() only launches the
 * server again. m_made, m_running, m_port and m_watchdog record how far that has come. Failures
 * leave their text in m_error, apart from column(), which returns its error in the list. SQL goes
 * through one helper that connects over the Unix socket as the superuser, so the server must be
 * running first.
 */
#include "PgServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Short and in /tmp: a socket's path must fit in 107 bytes, and the postgres user must reach it.
const QString FolderTemplate = QStringLiteral("/tmp/kelvra-pg-XXXXXX");

// A loopback port nothing listens on now.
int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname() then reads back. When a step
    // fails the function returns 0, which start() takes as no port yet.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(s);
    return port;
}

bool asRoot()
{
    return ::geteuid() == 0;
}

QString uri(const QString& role, const QString& host, int port, const QString& database)
{
    // The four values go into one arg() call on purpose: an encoded "/" is "%2F", and chained
    // calls would take its "%2" for a place marker. The host is inserted as it stands, so a caller
    // with special characters in it encodes them first.
    return QStringLiteral("postgresql://%1@%2:%3/%4")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(role)), host, QString::number(port),
             QString::fromLatin1(QUrl::toPercentEncoding(database)));
}

// Runs fn on a connection of its own as the superuser, removed again before returning.
template <typename Fn>
bool asSuperuser(const PgServer& server, const QString& database, QString* error, Fn fn)
{
    // A fresh UUID keeps this connection apart from others open in the process, since Qt replaces
    // a connection added under a name already in use.
    const QString name = QStringLiteral("pgserver:") + QUuid::createUuid().toString();
    bool ok = false;
    {
        // db lives in an inner block because removeDatabase() needs the QSqlDatabase copies gone;
        // otherwise Qt warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(server.socketDirectory());
        db.setPort(server.port());
        db.setUserName(PgServer::Superuser);
        db.setDatabaseName(database);
        // Only a failure to connect is written to error here; fn reports its own failures before
        // it returns false.
        if (!db.open())
            *error = db.lastError().text();
        else
            ok = fn(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}
} // namespace

PgServer::PgServer() : m_dir(FolderTemplate) {}

PgServer::~PgServer()
{
    // The fast stop comes first, and the immediate one, which skips the shutdown checkpoint, only
    // when that fails. The watchdog goes last so that it still covers a process that dies while
    // stopping; m_dir removes the folder after this body.
    if (m_running && !stop())
        run(QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), dataDirectory(), QStringLiteral("-m"), QStringLiteral("immediate"),
             QStringLiteral("-w"), QStringLiteral("stop")});
    endWatchdog();
}

bool PgServer::startWatchdog()
{
    // One watchdog serves the object through later stops and starts, so it is not started twice.
    if (m_watchdog > 0)
        return true;
    qint64 pid = 0;
    if (!QProcess::startDetached(QStringLiteral(KELVRA_PGWATCH),
                                 {QString::number(QCoreApplication::applicationPid()), dataDirectory(), m_dir.path()},
                                 QString(), &pid)) {
        m_error = QStringLiteral("the server's watchdog did not start");
        return false;
    }
    m_watchdog = pid;
    return true;
}

void PgServer::endWatchdog()
{
    if (m_watchdog > 0)
        ::kill(pid_t(m_watchdog), SIGKILL);
    m_watchdog = 0;
}

QString PgServer::programDir()
{
    return QStringLiteral("/usr/lib/postgresql/15/bin");
}

bool PgServer::installed()
{
    const QDir dir(programDir());
    return QFileInfo(dir.filePath(QStringLiteral("initdb"))).isExecutable() &&
           QFileInfo(dir.filePath(QStringLiteral("pg_ctl"))).isExecutable();
}

QString PgServer::dataDirectory() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("data"));
}

QString PgServer::logFile() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("server.log"));
}

bool PgServer::run(const QString& program, const QStringList& arguments)
{
    const QString path = QDir(programDir()).filePath(program);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(m_dir.path());
    // As root the program is started through runuser, and "--" keeps the server program's options
    // from being read as runuser's own.
    if (asRoot())
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), Superuser, QStringLiteral("--"), path} + arguments);
    else
        process.start(path, arguments);
    // Two minutes outlast the 60 seconds start() allows pg_ctl, so pg_ctl's own verdict arrives
    // first.
    const bool finished = process.waitForFinished(120000);
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    // The server writes its reasons to its log rather than to pg_ctl's output, so the log is added
    // to the error. Before the first start there is no log, and that part stays empty.
    QFile log(logFile());
    const QString logText = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    m_error = QStringLiteral("%1 failed: %2%3\n%4")
                  .arg(program, process.errorString(), QString::fromLocal8Bit(process.readAll()), logText);
    return false;
}

bool PgServer::makeCluster()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder: ") + m_dir.errorString();
        return false;
    }
    if (asRoot()) {
        const passwd* user = ::getpwnam(qPrintable(Superuser));
        if (!user) {
            m_error = QStringLiteral("running as root, and there is no postgres user to run the server as "
                                     "(Debian's postgresql-15 package makes it)");
            return false;
        }
        // A temporary folder is open to its owner only, so without this the postgres user could
        // not enter it. It must happen before initdb, which runs as that user.
        if (::chown(QFile::encodeName(m_dir.path()).constData(), user->pw_uid, user->pw_gid) != 0) {
            m_error = QStringLiteral("cannot give the temporary folder to the postgres user");
            return false;
        }
    }
    if (!run(QStringLiteral("initdb"),
             {QStringLiteral("-D"), dataDirectory(), QStringLiteral("-U"), Superuser, QStringLiteral("-A"),
              QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
              QStringLiteral("--no-locale"), QStringLiteral("--no-sync")}))
        return false;
    // The files keep their owner when rewritten here.
    QFile conf(QDir(dataDirectory()).filePath(QStringLiteral("postgresql.conf")));
    QFile hba(QDir(dataDirectory()).filePath(QStringLiteral("pg_hba.conf")));
    // postgresql.conf is appended to, because the last setting of a name wins over initdb's
    // earlier one. pg_hba.conf is emptied, because there the first matching line wins and initdb's
    // trust lines would hide the password lines.
    if (!conf.open(QIODevice::Append) || !hba.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = QStringLiteral("cannot write the cluster's configuration");
        return false;
    }
    // A throwaway cluster: nothing of it needs to survive a crash of the machine.
    conf.write(QStringLiteral("\nlisten_addresses = '127.0.0.1'\n"
                              "unix_socket_directories = '%1'\n"
                              "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n"
                              "shared_buffers = 16MB\nmax_connections = 60\n")
                   .arg(m_dir.path())
                   .toUtf8());
    // The order matters for the same reason: the password role's lines stand before the general
    // trust lines, which would otherwise let it in without a password.
    hba.write(QStringLiteral("local all %1 scram-sha-256\n"
                             "host all %1 127.0.0.1/32 scram-sha-256\n"
                             "local all all trust\n"
                             "host all all 127.0.0.1/32 trust\n")
                  .arg(PasswordRole)
                  .toUtf8());
    m_made = true;
    return true;
}

bool PgServer::start()
{
    if (m_running)
        return true;
    if (!installed()) {
        m_error = QStringLiteral("the PostgreSQL 15 server programs are not installed in %1 "
                                 "(scripts/setup.sh --tests installs postgresql-15)")
                      .arg(programDir());
        return false;
    }
    if (!m_made && !makeCluster())
        return false;
    // Before the server starts: from then on it ends with this process, however this process ends.
    if (!startWatchdog())
        return false;
    // The port found free may be taken by another process before the server binds it: a few tries.
    for (int attempt = 0; attempt < 3 && !m_running; ++attempt) {
        // The port is kept over a stop() and start(), so URIs handed out earlier stay valid unless
        // a retry has to choose another one.
        if (m_port == 0 || attempt > 0)
            m_port = freePort();
        m_running = run(QStringLiteral("pg_ctl"),
                        {QStringLiteral("-D"), dataDirectory(), QStringLiteral("-l"), logFile(),
                         QStringLiteral("-o"), QStringLiteral("-p %1").arg(m_port), QStringLiteral("-w"),
                         QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("start")});
    }
    return m_running;
}

bool PgServer::stop()
{
    if (!m_running)
        return true;
    // A fast stop disconnects clients instead of waiting for them to leave. When it fails,
    // m_running stays true, so the destructor still tries the immediate stop.
    if (!run(QStringLiteral("pg_ctl"),
             {QStringLiteral("-D"), dataDirectory(), QStringLiteral("-m"), QStringLiteral("fast"),
              QStringLiteral("-w"), QStringLiteral("stop")}))
        return false;
    m_running = false;
    return true;
}

QString PgServer::socketUri(const QString& database, const QString& role) const
{
    // libpq takes a host that begins with a slash as a socket directory. Its slashes are encoded
    // here so that they do not end the host part of the URI: "/tmp/x" becomes "%2Ftmp%2Fx".
    return uri(role, QString::fromLatin1(QUrl::toPercentEncoding(socketDirectory())), m_port, database);
}

QString PgServer::loopbackUri(const QString& database, const QString& role) const
{
    return uri(role, QStringLiteral("127.0.0.1"), m_port, database);
}

bool PgServer::exec(const QStringList& statements, const QString& database)
{
    // No transaction is opened here: statements before the failing one keep their effect, and
    // CREATE DATABASE, which PostgreSQL refuses inside a transaction, can be run this way.
    return asSuperuser(*this, database, &m_error, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        for (const QString& sql : statements) {
            if (!q.exec(sql)) {
                m_error = sql + QStringLiteral(": ") + q.lastError().text();
                return false;
            }
        }
        return true;
    });
}

QStringList PgServer::column(const QString& sql, const QString& database)
{
    QStringList out;
    QString error;
    // The error goes to a local string, so a failed query here leaves error() as it was.
    const bool ok = asSuperuser(*this, database, &error, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            error = q.lastError().text();
            return false;
        }
        while (q.next())
            out << (q.value(0).isNull() ? QStringLiteral("<null>") : q.value(0).toString());
        return true;
    });
    return ok ? out : QStringList{QStringLiteral("<error> ") + error};
}

bool PgServer::createDatabase(const QString& name, const QString& owner)
{
    // Names come from the tests themselves; quoted all the same.
    const QString role = QLatin1Char('"') + owner + QLatin1Char('"');
    // An empty list means the role is missing. A failed lookup gives one "<error>" entry instead,
    // so no role is made then and the result rests on CREATE DATABASE.
    const QStringList roleExists = column(
        QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = '%1'").arg(owner), QStringLiteral("postgres"));
    if (roleExists.isEmpty() && !exec({QStringLiteral("CREATE ROLE %1 LOGIN").arg(role)}))
        return false;
    return exec({QStringLiteral("CREATE DATABASE \"%1\" OWNER %2").arg(name, role)});
}
