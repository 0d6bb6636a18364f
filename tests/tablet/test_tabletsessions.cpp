#include "Database.h"
#include "ExamineeStore.h"
#include "ProgramFolder.h"
#include "TabletSessions.h"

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
        c.enable_server_certificate_verification(true);
        auto r = c.Post((path + "/answer").c_str(), "item=5&value=3&ms=40&run=t&seq=1",
                        "application/x-www-form-urlencoded");
        status = r ? r->status : -1;
    });
    QTRY_COMPARE(sessions.waitingRequests(), 1);
    QCOMPARE(status.load(), 0);
    QVERIFY(write->commit().ok());
    write.reset();
    QTRY_COMPARE(status.load(), 200);
    device.join();
    QCOMPARE(sessions.waitingRequests(), 0);
    QCOMPARE(store.answers(QStringLiteral("1")).value().at(5).text(), QStringLiteral("3"));
    sessions.end(id.value());
}

QTEST_GUILESS_MAIN(TestTabletSessions)
#include "test_tabletsessions.moc"
