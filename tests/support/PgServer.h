#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A PostgreSQL server of the test's own: a new cluster made by initdb in a temporary folder, listening on
// a Unix socket in that folder and on a free loopback port, stopped and removed when this object goes.
// It never uses the system's clusters, their port or their socket. The server ends with the process that
// started it however that ends (killed, crashed, timed out): a watchdog of its own (support/pgwatch)
// stops it and removes the folder. initdb refuses to run as root, so as
// root (as CI runs) the server runs as the postgres user that Debian's server package makes.
// Every role connects without a password on the socket and on the loopback port, except PasswordRole,
// which must give its password: a test reaches it through libpq's password file.
class PgServer
{
public:
    PgServer();
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    inline static const QString Superuser = QStringLiteral("postgres");
    inline static const QString PasswordRole = QStringLiteral("kelvra_password");

    // Where the server programs are looked for, and whether they are there. A test skips only when they
    // are not installed; anything else that keeps the server from starting is a failure.
    static QString programDir();
    static bool installed();

    // Makes the cluster on the first call, then starts the server and waits until it takes connections.
    // False with error() when either fails.
    bool start();
    // Stops the server and waits until it is gone; the cluster stays for the next start().
    bool stop();
    bool running() const { return m_running; }
    // What went wrong last, with the server's log.
    const QString& error() const { return m_error; }

    QString socketDirectory() const { return m_dir.path(); }
    int port() const { return m_port; }
    // Connection URIs for a role and a database: through the socket (its directory percent-encoded in place
    // of the host) and through the loopback port.
    QString socketUri(const QString& database, const QString& role) const;
    QString loopbackUri(const QString& database, const QString& role) const;

    // Runs statements in order on a database as the superuser; false with error() at the first that fails.
    bool exec(const QStringList& statements, const QString& database = QStringLiteral("postgres"));
    // The first column of every row a query gives, as text ("<null>" for null), run as the superuser;
    // a failed query gives {"<error> ..."}.
    QStringList column(const QString& sql, const QString& database);
    // A new empty database owned by a login role, made when missing.
    bool createDatabase(const QString& name, const QString& owner);

private:
    // Runs one of the server programs, as the postgres user when this process is root.
    bool run(const QString& program, const QStringList& arguments);
    bool makeCluster();
    bool startWatchdog();
    void endWatchdog();
    QString dataDirectory() const;
    QString logFile() const;

    QTemporaryDir m_dir;
    int m_port = 0;
    bool m_made = false;
    bool m_running = false;
    qint64 m_watchdog = 0;
    QString m_error;
};
