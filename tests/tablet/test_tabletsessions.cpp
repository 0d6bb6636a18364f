/*
 * Drives TabletSessions from the main thread while a client thread or a second database connection
 * plays the other party. Each test sets up a folder and one stored examinee, hands the sessions
 * their settings, chooses the "lo" interface and then tries to open a session, whose id leads to
 * the address a device calls. The device threads report through an atomic. The main thread waits
 * for that with the QTRY macros, which keep its event loop turning, and joins the thread
 * afterwards.
 */
#include "Database.h"
#include "ExamineeStore.h"
#include "ProgramFolder.h"
#include "StoreChoice.h"
#include "TabletSessions.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QtTest>

#include <httplib.h>

#include <atomic>
#include <thread>

// The sessions' saves as the server hands them to the main thread: never inside another write of the
// program, on the files and on a server.
class TestTabletSessions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answerWaitsForAnotherWrite();
    void anotherWorkstationsHoldEndsWithIt();
    void serverStoppedRightAfterItStarts();
};

void TestTabletSessions::answerWaitsForAnotherWrite()
{
    ProgramFolder folder;
    ExamineeStore store;
    Particulars p;
    p.Code = QStringLiteral("1");
    p.Group = QStringLiteral("A");
    QVERIFY(store.create(p).ok());
    TabletSessions sessions;
    TabletSettings settings;
    QTcpServer probe;
    // Port 0 lets the system pick a free port. The probe has to close before the sessions listen,
    // or the number it found would still be taken.
    probe.listen(QHostAddress::LocalHost, 0);
    settings.port = probe.serverPort();
    probe.close();
    sessions.setSettings(settings);
    QVERIFY(sessions.chooseInterface(QStringLiteral("lo")).ok());
    const ResultOf<int> id = sessions.open(QStringLiteral("1"));
    QVERIFY2(id.ok(), qPrintable(id.message()));
    const std::string path = "/t/" + sessions.addressOf(id.value()).section(QLatin1Char('/'), -1).toStdString();
    const std::string ca = sessions.identity().authorityFile.toStdString();

    // A window's write under way (its transaction open) when the device's answer comes in.
    QString error;
    std::shared_ptr<Database> db = Database::open(QStringLiteral("DB\\DB2.mdb"), &error);
    QVERIFY2(db, qPrintable(error));
    auto write = std::make_unique<StoreTransaction>(db);
    QVERIFY(write->started().ok());
    std::atomic<int> status{0};
    std::thread device([&] {
        httplib::SSLClient c("127.0.0.1", settings.port);
        c.set_ca_cert_path(ca.c_str());
        // The certificate must lead back to the sessions' own authority file; a failed check gives
        // no response, and status becomes -1 instead of 200.
        c.enable_server_certificate_verification(true);
        auto r = c.Post((path + "/answer").c_str(), "item=5&value=3&ms=40&run=t&seq=1",
                        "application/x-www-form-urlencoded");
        status = r ? r->status : -1;
    });
    // Waiting for the count first proves that the request has arrived. Without it, a status of 0
    // on the next line could just mean that the device had not called yet.
    QTRY_COMPARE(sessions.waitingRequests(), 1);
    QCOMPARE(status.load(), 0);
    QVERIFY(write->commit().ok());
    write.reset();
    // The event loop has to run here for the held save to be done on this thread. Joining the
    // device first would block the thread its reply depends on.
    QTRY_COMPARE(status.load(), 200);
    device.join();
    QCOMPARE(sessions.waitingRequests(), 0);
    QCOMPARE(store.answers(QStringLiteral("1")).value().at(5).text(), QStringLiteral("3"));
    sessions.end(id.value());
}

// The answer sheet open on another workstation holds the examinee there; that workstation gone (its
// connection ended), the server lets him go and a session opens.
void TestTabletSessions::anotherWorkstationsHoldEndsWithIt()
{
    if (!ProgramFolder::onServer())
        QSKIP("one program runs on a clinic's folder of files");
    ProgramFolder folder;
    ExamineeStore store;
    Particulars p;
    p.Code = QStringLiteral("7");
    p.Group = QStringLiteral("A");
    QVERIFY(store.create(p).ok());
    {
        // The other workstation: a connection of its own, its answer sheet holding examinee 7.
        const ServerAddress& at = CurrentStore().server;
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("other"));
        other.setHostName(at.host);
        if (at.port > 0)
            other.setPort(at.port);
        other.setDatabaseName(at.database);
        other.setUserName(at.user);
        QVERIFY2(other.open(), qPrintable(other.lastError().text()));
        QSqlQuery hold(other);
        // The lock belongs to the connection, not to a transaction, so it lasts until
        // other.close(). The try form answers false at once instead of waiting, hence the check of
        // the value below.
        QVERIFY(hold.exec(QStringLiteral("SELECT pg_try_advisory_lock(1264937078, hashtext('7'))")) && hold.next());
        QVERIFY(hold.value(0).toBool());
        TabletSessions sessions;
        TabletSettings settings;
        settings.plainHttp = true;
        sessions.setSettings(settings);
        (void)sessions.chooseInterface(QStringLiteral("lo"));
        const ResultOf<int> refused = sessions.open(QStringLiteral("7"));
        QVERIFY(!refused.ok());
        QCOMPARE(refused.kind(), FailureKind::Busy);
        other.close();
    }
    // Comes after the block because Qt wants no QSqlDatabase or QSqlQuery of a connection left
    // alive when it is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    TabletSessions sessions;
    TabletSettings settings;
    settings.plainHttp = true;
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    settings.port = probe.serverPort();
    probe.close();
    sessions.setSettings(settings);
    QVERIFY(sessions.chooseInterface(QStringLiteral("lo")).ok());
    int opened = 0;
    QString why;
    // The macro evaluates its condition repeatedly, since the server may need a moment to notice
    // the closed connection. Testing opened first keeps a later evaluation from opening a second
    // session; why keeps the last refusal for the failure message.
    QTRY_VERIFY2(opened > 0 || [&] {
        const ResultOf<int> tried = sessions.open(QStringLiteral("7"));
        why = tried.message();
        opened = tried.ok() ? tried.value() : 0;
        return opened > 0;
    }(), qPrintable(why));
    sessions.end(opened);
}

// A session opened and ended at once, or the network changed twice in a row: the server stops however soon
// after it started, and serves again when started anew.
void TestTabletSessions::serverStoppedRightAfterItStarts()
{
    ProgramFolder folder;
    ExamineeStore store;
    Particulars p;
    p.Code = QStringLiteral("1");
    p.Group = QStringLiteral("A");
    QVERIFY(store.create(p).ok());
    TabletSessions sessions;
    TabletSettings settings;
    settings.plainHttp = true;
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    settings.port = probe.serverPort();
    probe.close();
    sessions.setSettings(settings);
    QVERIFY(sessions.chooseInterface(QStringLiteral("lo")).ok());
    const ResultOf<int> id = sessions.open(QStringLiteral("1"));
    QVERIFY(id.ok());
    // Restarts with nothing between them give many chances for a stop to meet a server still
    // starting. The session opened before them must still answer at its address afterwards.
    for (int i = 0; i < 100; ++i)
        QVERIFY(sessions.restartServer().ok());
    QVERIFY(sessions.listening());
    httplib::Client c("127.0.0.1", settings.port);
    const std::string path = "/t/" + sessions.addressOf(id.value()).section(QLatin1Char('/'), -1).toStdString();
    std::atomic<int> status{0};
    std::thread device([&] {
        auto r = c.Get(path.c_str());
        status = r ? r->status : -1;
    });
    QTRY_COMPARE(status.load(), 200);
    device.join();
    sessions.end(id.value());
}

QTEST_GUILESS_MAIN(TestTabletSessions)
#include "test_tabletsessions.moc"
