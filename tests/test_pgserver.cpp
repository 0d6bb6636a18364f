// The tests' own PostgreSQL server ends with the process that started it: a test killed outright leaves
// neither a running server nor its folder.
#include "PgServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <cerrno>
#include <csignal>

namespace {
// Signal 0 delivers nothing and only asks whether the process exists. A refusal such as EPERM
// still means that it does, so ESRCH alone counts as gone.
bool running(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}
} // namespace

class TestPgServer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void serverEndsWithAKilledTest();
};

void TestPgServer::serverEndsWithAKilledTest()
{
    if (!PgServer::installed())
        QSKIP("PostgreSQL 15 server programs not installed; scripts/setup.sh --tests installs them");
    QProcess test;
    test.start(QStringLiteral(KELVRA_PGHOLD));
    QVERIFY(test.waitForStarted());
    QVERIFY2(test.waitForReadyRead(120000), test.readAllStandardError().constData());
    const QString line = QString::fromLocal8Bit(test.readLine()).trimmed();
    QVERIFY2(line.startsWith("running "), qPrintable(line));
    const QString folder = line.mid(8);
    QFile pidFile(QDir(folder).filePath("data/postmaster.pid"));
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    // PostgreSQL writes the server's process id on the first line of this file.
    const pid_t postmaster = pid_t(pidFile.readLine().trimmed().toLong());
    pidFile.close();
    // Text that is no number becomes 0, which kill() takes for the caller's own process group and
    // would report as running.
    QVERIFY(postmaster > 0 && running(postmaster));

    // SIGKILL gives the process no chance to clean up; the server and its folder go a little
    // later, hence the polling.
    test.kill();
    QVERIFY(test.waitForFinished());
    QTRY_VERIFY_WITH_TIMEOUT(!running(postmaster), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(folder), 20000);
}

QTEST_GUILESS_MAIN(TestPgServer)
#include "test_pgserver.moc"
