// The update check against a real HTTP server on loopback.
#include "Dialogs.h"
#include "Flow.h"
#include "FrmUpdate.h"
#include "Launcher.h"
#include "ProgramFolder.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {
// Answers every request with one fixed response and closes.
class VersionServer : public QTcpServer
{
public:
    // A complete raw reply, headers included, which serve() must set before a request comes in.
    QByteArray response;
    // Grows with whatever arrives until serve() clears it. Empty means that nothing was fetched.
    QByteArray lastRequest;
    VersionServer()
    {
        // The server runs on the test's own thread, so it can answer only while the update check
        // lets events run as it waits.
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so they are taken until none
            // is left.
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    lastRequest += s->readAll();
                    // A request can arrive in pieces; the blank line marks the end of its headers,
                    // and answering sooner could cut it short.
                    if (lastRequest.contains("\r\n\r\n")) {
                        s->write(response);
                        // Closes only after the pending reply has been written out.
                        s->disconnectFromHost();
                    }
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
};

// Wraps a body in a good reply. The length is counted from the body, so "2.4" is announced as 3
// bytes.
QByteArray ok(const QByteArray& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Shown both when there is nothing newer and when the check fails. The blank at the end is part of
// the text compared.
const QString UpToDate =
    QStringLiteral("شما آخرين ورژن نرم افزار را داريد و يا اينکه ارتباط شما با اينترنت برقرار نمي باشد ");
} // namespace

class TestUpdateCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    // First: the network module, once loaded, stays loaded.
    void missingNetworkModuleIsSaid();
    void versions_data();
    void versions();
    void windowAtOpening();
    void missingUpdaterKeepsProgramRunning();
    void flowEndsAfterUpdaterStarts();

private:
    std::unique_ptr<ProgramFolder> m_folder;
    // Kept for the whole run, while the folder above is made anew for each test.
    VersionServer m_server;
    void serve(const QByteArray& response);
    void makeUpdater();
};

void TestUpdateCheck::init()
{
    m_folder = std::make_unique<ProgramFolder>(ProgramFolder::WithSkins);
    Dialogs::setRecording(true);
    Dialogs::clearShown();
    Launcher::setRecording(true);
    Launcher::clearStarted();
    // Only the first test starts listening, on a port the system picks; later ones find the server
    // already up.
    QVERIFY(m_server.isListening() || m_server.listen(QHostAddress::LocalHost));
    // Set before each test, because windowAtOpening points it at a closed port.
    qputenv("KELVRA_SITE", "http://127.0.0.1:" + QByteArray::number(m_server.serverPort()));
}

void TestUpdateCheck::cleanup()
{
    Dialogs::setRecording(false);
    Launcher::setRecording(false);
    // The updater's file lies beside the test program and not in the temporary folder, so it has
    // to be removed by hand or missingUpdaterKeepsProgramRunning would find it.
    QFile::remove(QCoreApplication::applicationDirPath() + QStringLiteral("/Kelvraupdate"));
    m_folder.reset();
}

void TestUpdateCheck::serve(const QByteArray& response)
{
    m_server.response = response;
    m_server.lastRequest.clear();
}

// Opening for writing creates an empty file, which is enough because Launcher is recording.
void TestUpdateCheck::makeUpdater()
{
    QFile f(QCoreApplication::applicationDirPath() + QStringLiteral("/Kelvraupdate"));
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// Without the network module beside the program the check says so, fetches nothing and starts nothing;
// with it back, the same window checks.
void TestUpdateCheck::missingNetworkModuleIsSaid()
{
    serve(ok("2.4"));
    // With the updater in place, the empty list of started programs can only come from the missing
    // module.
    makeUpdater();
    const QStringList paths = QCoreApplication::libraryPaths();
    // Points the plugin search at a folder that does not exist, so the module cannot be found.
    QCoreApplication::setLibraryPaths({m_folder->file(QStringLiteral("nowhere"))});
    FrmUpdate w;
    w.show();
    auto* check = w.findChild<QPushButton*>(QStringLiteral("Command1"));
    check->click();
    // Restored before the checks, since a failing one would leave the method with the search path
    // still changed.
    QCoreApplication::setLibraryPaths(paths);
    QVERIFY(m_server.lastRequest.isEmpty());
    QVERIFY(Launcher::started().isEmpty());
    const auto shown = Dialogs::shown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().text.contains(QStringLiteral("kelvra_fetch")), qPrintable(shown.first().text));
    QCOMPARE(shown.first().title, QStringLiteral("Kelvra205"));
    QVERIFY(check->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
    // The failed attempt must not be remembered: the second click loads the module, reads 2.4 and
    // starts the updater.
    check->click();
    QVERIFY(m_server.lastRequest.startsWith("GET /Soft/Kelvra/LastVersion.txt "));
    QCOMPARE(Launcher::started().size(), 1);
}

// starts tells whether the reply counts as newer than the program's own 2.3.
void TestUpdateCheck::versions_data()
{
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<bool>("starts");
    QTest::newRow("2.4") << ok("2.4") << true;
    // The leading blank is skipped and the word after the number ignored.
    QTest::newRow("blank, 2.4, a word") << ok(" 2.4 word") << true;
    QTest::newRow("line break first") << ok("\r\n\t3") << true;
    QTest::newRow("2.3") << ok("2.3") << false;
    // Versions are compared as decimal numbers, so 2.10 is 2.1 and lies below 2.3.
    QTest::newRow("2.10 reads 2.1") << ok("2.10") << false;
    QTest::newRow("2.30 equals 2.3") << ok("2.30") << false;
    QTest::newRow("empty") << ok("") << false;
    // The body would read as a newer version if the status were not looked at.
    QTest::newRow("error page") << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\n"
                                              "Connection: close\r\n\r\n9.9.9")
                                << false;
    QTest::newRow("html") << ok("<html>9</html>") << false;
}

void TestUpdateCheck::versions()
{
    QFETCH(QByteArray, response);
    QFETCH(bool, starts);
    serve(response);
    makeUpdater();
    FrmUpdate w;
    QSignalSpy started(&w, &FrmUpdate::updaterStarted);
    w.show();
    // The whole check runs inside the click, so its results can be tested straight afterwards.
    w.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    QVERIFY(m_server.lastRequest.startsWith("GET /Soft/Kelvra/LastVersion.txt "));
    QCOMPARE(started.count(), starts ? 1 : 0);
    QCOMPARE(Launcher::started().size(), starts ? 1 : 0);
    if (starts) {
        QCOMPARE(Launcher::started().first().program,
                 QCoreApplication::applicationDirPath() + QStringLiteral("/Kelvraupdate"));
        // It downloads into the clinic's folder, where the program has its files.
        QCOMPARE(Launcher::started().first().arguments, QStringList{QDir::currentPath()});
        QCOMPARE(Launcher::started().first().workingDir, QDir::currentPath());
        QVERIFY(!w.isVisible());
    } else {
        const auto shown = Dialogs::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, UpToDate);
        QCOMPARE(shown.first().title, QStringLiteral("Kelvra205"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Kelvra205 2.3"));
        QVERIFY(w.findChild<QPushButton*>(QStringLiteral("Command1"))->isEnabled());
    }
    // Holds for both outcomes: no wait cursor may be left behind.
    QVERIFY(!QApplication::overrideCursor());
}

void TestUpdateCheck::windowAtOpening()
{
    // Stored before the window is made, because the skin is chosen as it opens. Theme 7 tells the
    // two tables apart.
    QVERIFY(ProgramFolder::exec(QStringLiteral("DB/DB.mdb"), QStringLiteral("UPDATE Theme SET TH='7'")));
    FrmUpdate w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Kelvra205 2.3"));
    QCOMPARE(w.findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("Kelvra205 2.3"));
    QCOMPARE(w.findChild<QLabel*>(QStringLiteral("SkinLabel1"))->text(),
             QStringLiteral("جهت به روز رساني نرم افزار ابتدا اتصال به اينترنت را چک کنيد سپس روي دکمه آپديت "
                            "کليک کنيد "));
    QCOMPARE(w.findChild<QPushButton*>(QStringLiteral("Command1"))->text(),
             QStringLiteral("بررسي آپديت جديد"));
    QCOMPARE(w.findChild<QPushButton*>(QStringLiteral("Command2"))->text(), QStringLiteral("خروج"));
    QCOMPARE(w.appliedSkin(), QStringLiteral("TopSecret.skn")); // the thirteen-entry table
    // Twips to pixels in whole numbers: 4085 / 15 gives 272, with the remainder dropped, and 2745
    // / 15 gives 183.
    QCOMPARE(w.pos(), QPoint(4085 / 15, 2745 / 15));
    // No network at all: a refused port gives the same message, no crash.
    QTcpServer closed;
    // Listening and closing again yields a port that was free a moment ago, so a connection to it
    // is refused.
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    qputenv("KELVRA_SITE", "http://127.0.0.1:" + QByteArray::number(port));
    w.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(Dialogs::shown().first().text, UpToDate);
}

// makeUpdater is left out on purpose: 9.0 is newer, but there is nothing to start. The message
// must name the missing file and the window stay open for another try.
void TestUpdateCheck::missingUpdaterKeepsProgramRunning()
{
    serve(ok("9.0"));
    FrmUpdate w;
    QSignalSpy started(&w, &FrmUpdate::updaterStarted);
    w.show();
    w.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    QCOMPARE(started.count(), 0);
    QCOMPARE(Dialogs::shown().size(), 1);
    QVERIFY(Dialogs::shown().first().text.contains(QStringLiteral("Kelvraupdate")));
    QVERIFY(w.isVisible());
    QVERIFY(w.findChild<QPushButton*>(QStringLiteral("Command1"))->isEnabled());
}

void TestUpdateCheck::flowEndsAfterUpdaterStarts()
{
    serve(ok("2.4"));
    makeUpdater();
    Flow flow;
    // Lets the end of the flow be seen through its signal without quitting the test's application.
    flow.setQuitOnEnd(false);
    QSignalSpy ended(&flow, &Flow::ended);
    flow.start();
    // Turns null if the flow destroys the window itself, so the delete at the end is harmless
    // either way.
    QPointer<Frm1> main = flow.mainWindow();
    // The modal window is pressed from a timer, as a user would.
    QTimer::singleShot(0, this, [] {
        auto* check = qobject_cast<FrmUpdate*>(QApplication::activeModalWidget());
        QVERIFY(check);
        check->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    });
    // Blocks while the update window is open, which is why the timer above is armed first. The
    // reply 2.4 starts the updater, the window closes and the flow has ended once this returns.
    main->findChild<QPushButton*>(QStringLiteral("Cmdupdate7"))->click();
    QCOMPARE(ended.count(), 1);
    delete main;
}

QTEST_MAIN(TestUpdateCheck)
#include "test_updatecheck.moc"
