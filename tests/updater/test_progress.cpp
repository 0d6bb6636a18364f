/*
 * Tests the updater window by pressing its buttons and checking its widgets, the recorded message
 * boxes and the files left in its folder. init() gives each run a new folder and loopback server
 * and points the environment at them; a test then scripts the server's answers, calls open() and
 * clicks. The click on the download button returns only when the download has ended, failed or
 * been cancelled, so checks follow it directly, and anything that must happen midway hangs on a
 * signal. Starting the installer and leaving the program go through replaceable handlers, which
 * lets the test process outlive both.
 */
#include "FileDownloader.h"
#include "HttpTestServer.h"
#include "Installer.h"
#include "OpenSsl.h"
#include "Progress.h"
#include "UpdaterDialogs.h"
#include "Version.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using Answer = HttpTestServer::Answer;

namespace {
// Both the path on the server and the source of the local file name; the signature is served at
// the same path with ".sig" added.
const QString Path = "/Soft/Kelvra/setup-Kelvra.exe";
const QString Download = "دانلود";
const QString CancelCaption = "انصراف";
// The trailing space belongs to the text, which is compared exactly.
const QString Success = "دانلود فايل با موفقيت به پايان رسيد ";
const QString VersionPath = "/Soft/Kelvra/LastVersion.txt";
// LastVersion.txt of a release newer than this program, as the vendor publishes it.
const QByteArray Newer = QByteArray::number(VersionMajor() + 1) + ".0\r\n";
} // namespace

// The updater window driven through its widgets, against a loopback site and a key pair of the test's own.
class TestProgress : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Qt Test calls init() and cleanup() around each test function, and around each row of one
    // that has a _data() table, so rows share nothing but the keys.
    void init();
    void cleanup();
    void idleWindow();
    void siteSetting_data();
    void siteSetting();
    void signatureGate_data();
    void signatureGate();
    void killedWhileSignatureFetched();
    void cancelHalfWay();
    void exitDuringDownload();
    void errorReturnsToIdle();
    void startingTheInstaller_data();
    void startingTheInstaller();

private:
    Progress* open();
    // Finds a widget by object name and type together; the result is null if either differs, so
    // renaming an object in the window breaks these tests.
    template <typename T> T* child(const char* name) { return m_window->findChild<T*>(name); }
    // Publishes the installer, its signature (unless withSignature is false) and the announced version.
    void serveInstaller(const QByteArray& bytes, const QByteArray& signature, bool withSignature = true,
                        const QByteArray& version = Newer);
    QByteArray signedByVendor(const QByteArray& installer, const QByteArray& version = Newer)
    {
        return OpenSsl::signRelease(m_vendor.privatePem, m_keys.path(), installer, version);
    }

    // Holds the keys and the short-lived files made while signing. It is separate from m_folder
    // because some tests require that folder to be empty afterwards.
    QTemporaryDir m_keys;
    OpenSsl::KeyPair m_vendor;
    OpenSsl::KeyPair m_other;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<HttpTestServer> m_server;
    // Owned here and deleted in cleanup(), also when a failed check leaves the test early.
    Progress* m_window = nullptr;
    QStringList m_started;
    int m_leaves = 0;
    // Whether the file had its owner's execute permission at the moment the starter was called.
    bool m_startedRunnable = false;
};

void TestProgress::initTestCase()
{
    m_vendor = OpenSsl::makeKeyPair(m_keys.path(), "vendor");
    m_other = OpenSsl::makeKeyPair(m_keys.path(), "other");
    // makeKeyPair() returns empty paths when openssl fails. A failure here makes Qt Test skip the
    // test functions, which could not sign anything.
    QVERIFY2(!m_vendor.publicPem.isEmpty() && !m_other.publicPem.isEmpty(), "the openssl command is needed");
}

void TestProgress::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<HttpTestServer>();
    // The server is already listening, so its port is known. Both variables have to be set before
    // open(), as the window is built from them.
    qputenv("KELVRA_SITE", QString("http://127.0.0.1:%1").arg(m_server->port()).toLatin1());
    qputenv("KELVRA_UPDATE_KEY", m_vendor.publicPem.toLocal8Bit());
    UpdaterDialogs::setRecording(true);
    UpdaterDialogs::clearShown();
    m_started.clear();
    m_leaves = 0;
    m_startedRunnable = false;
    // Takes the place of a real start: it notes the path and reports no error, so the window
    // carries on as if the installer were running.
    Installer::setStarter([this](const QString& path) {
        m_started << path;
        m_startedRunnable = QFile::permissions(path) & QFileDevice::ExeOwner;
        return QString();
    });
    // Counts the request to leave instead of ending the process, which is the test program itself.
    Installer::setLeaveHandler([this] { ++m_leaves; });
}

void TestProgress::cleanup()
{
    // The window goes first, while the server and the folder it works with still exist. Deleting
    // null is harmless for a test that never opened one.
    delete m_window;
    m_window = nullptr;
    m_server.reset();
    m_folder.reset();
    qunsetenv("KELVRA_SITE");
    qunsetenv("KELVRA_UPDATE_KEY");
    UpdaterDialogs::setRecording(false);
}

Progress* TestProgress::open()
{
    m_window = new Progress(m_folder->path());
    m_window->show();
    return m_window;
}

void TestProgress::serveInstaller(const QByteArray& bytes, const QByteArray& signature, bool withSignature,
                                  const QByteArray& version)
{
    m_server->answer(Path, HttpTestServer::ok(bytes));
    // Null and empty differ here: a null version publishes nothing and the server answers 404,
    // while an empty one would be served as an empty file.
    if (!version.isNull())
        m_server->answer(VersionPath, HttpTestServer::ok(version));
    if (withSignature)
        m_server->answer(Path + ".sig", HttpTestServer::ok(signature));
}

void TestProgress::idleWindow()
{
    open();
    QCOMPARE(m_window->windowTitle(), QString("Downloading File ... "));
    QVERIFY(m_window->windowFlags().testFlag(Qt::Tool));
    QVERIFY(!m_window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!m_window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // These are integer divisions: the size is 560 by 193, the fraction of 2900 / 15 being
    // dropped, and the position is 165, 108.
    QCOMPARE(m_window->size(), QSize(8400 / 15, 2900 / 15));
    QCOMPARE(m_window->pos(), QPoint(2475 / 15, 1620 / 15));

    auto* bar = child<QProgressBar>("ProgressBar");
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(child<QLabel>("Label4")->text(), QString("0"));
    QVERIFY(child<QLabel>("Label4")->geometry().left() >= bar->geometry().right());
    QCOMPARE(child<QLabel>("Label3")->text(), QString("Kelvra"));
    QVERIFY(child<QLabel>("Label2_0")->text().endsWith(".example"));
    QVERIFY(child<QLabel>("Label2_1")->isVisible());
    QCOMPARE(child<QPushButton>("cmdUpdate")->text(), Download);
    QCOMPARE(child<QPushButton>("Command1")->text(), QString("خروج"));
    auto* timer = child<QTimer>("Timer1");
    QCOMPARE(timer->interval(), 1000);
    QVERIFY(timer->isActive());
    QVERIFY(child<FileDownloader>("FileDownloader"));

    // The address row is there, hidden, and below the window's height besides.
    auto* address = child<QLineEdit>("Text");
    QVERIFY(!address->isVisible());
    QVERIFY(!child<QLabel>("Label1")->isVisible());
    QCOMPARE(child<QLabel>("Label1")->text(), QString("Address File :"));
    // Compares the row's top edge with the window's height, so the row would stay out of sight
    // even if it were made visible.
    QVERIFY(address->geometry().top() >= m_window->height());
    QCOMPARE(address->text(), m_server->url(Path));
    QCOMPARE(m_window->destination(), m_folder->path() + "/setup-Kelvra.exe");

    // The background picture is drawn: a bluish sky, not the plain grey of an empty window.
    const QColor sky = m_window->grab().toImage().pixelColor(8, 100);
    // Grey has equal red and blue, so a margin of more than 10 tells the picture from a bare
    // background without fixing an exact colour.
    QVERIFY2(sky.blue() > sky.red() + 10, qPrintable(sky.name()));
}

void TestProgress::siteSetting_data()
{
    QTest::addColumn<QString>("site"); // "" leaves KELVRA_SITE unset
    QTest::addColumn<QString>("address");
    QTest::newRow("built in") << ""
                              << "http://www.kelvra-soft.example/Soft/Kelvra/setup-Kelvra.exe";
    // The slash at the end of the site must not be doubled in front of the path.
    QTest::newRow("https, trailing slash") << "https://updates.example/"
                                           << "https://updates.example/Soft/Kelvra/setup-Kelvra.exe";
}

// Whatever the site, the installer lands under its own name in the updater's folder.
void TestProgress::siteSetting()
{
    QFETCH(QString, site);
    QFETCH(QString, address);
    // init() has already pointed KELVRA_SITE at the local server, so the built-in address shows
    // only after the variable is removed.
    if (site.isEmpty())
        qunsetenv("KELVRA_SITE");
    else
        qputenv("KELVRA_SITE", site.toLatin1());
    open();
    QCOMPARE(m_window->address(), address);
    QCOMPARE(m_window->destination(), m_folder->path() + "/setup-Kelvra.exe");
}

void TestProgress::signatureGate_data()
{
    QTest::addColumn<QString>("signedBy"); // "vendor", "other", "tampered" or "none" (no signature published)
    QTest::addColumn<QByteArray>("announced"); // LastVersion.txt; null: not published
    QTest::addColumn<QByteArray>("signedVersion"); // the version the signature was made with
    QTest::addColumn<QString>("message");  // the error, "" when the installer may run; %1: signature address
    const QString deleted = "\r\rThe downloaded file was deleted.";
    const QString bad = "The downloaded file does not carry a valid signature of the vendor." + deleted;
    const QByteArray same = QByteArray::number(VersionMajor()) + "." + QByteArray::number(VersionMinor());
    // Only %2 is filled in this table, through arg(). The addresses behind %1 and %3 contain the
    // port of a server that init() creates for each row, so the test puts them in later.
    const QString notNewer = "The announced version, \"%2\" is not newer than this one, " + QString(same) + "." +
                             deleted;
    QTest::newRow("good") << "vendor" << Newer << Newer << "";
    // A well-formed signature over the right bytes, which leaves the key as the only thing wrong.
    QTest::newRow("another key") << "other" << Newer << Newer << bad;
    QTest::newRow("signature of other bytes") << "tampered" << Newer << Newer << bad;
    QTest::newRow("missing")
        << "none" << Newer << Newer
        << "The signature file, \"%1\" could not be downloaded: the server answered 404 Not "
           "Found." +
               deleted;
    // A signed release served under a newer version than the one it was signed with.
    QTest::newRow("signed for another version") << "vendor" << Newer << QByteArray("1.0\n") << bad;
    // The signature matches the announced text, line end included, so only the comparison of
    // versions can refuse this row. The next row does the same with an older version.
    QTest::newRow("the installed version") << "vendor" << same + "\n" << same + "\n" << notNewer.arg(same);
    QTest::newRow("an older version") << "vendor" << QByteArray("1.0") << QByteArray("1.0")
                                      << notNewer.arg("1.0");
    // The null version keeps LastVersion.txt off the server, although the signature itself was
    // made for a newer version.
    QTest::newRow("no version published")
        << "vendor" << QByteArray() << Newer
        << "The announced version, \"%3\" could not be downloaded: the server answered 404 Not Found." + deleted;
}

// Only a download the vendor's key verifies, under a version newer than this one, is announced and
// started; any other is deleted.
void TestProgress::signatureGate()
{
    QFETCH(QString, signedBy);
    QFETCH(QByteArray, announced);
    QFETCH(QByteArray, signedVersion);
    QFETCH(QString, message);
    const QByteArray installer = "MZ" + QByteArray(30000, 'i');
    QByteArray sig;
    // For "none" no branch applies: sig stays empty and serveInstaller() is told not to publish
    // it.
    if (signedBy == "vendor")
        sig = OpenSsl::signRelease(m_vendor.privatePem, m_keys.path(), installer, signedVersion);
    else if (signedBy == "other")
        sig = OpenSsl::signRelease(m_other.privatePem, m_keys.path(), installer, signedVersion);
    else if (signedBy == "tampered")
        sig = OpenSsl::signRelease(m_vendor.privatePem, m_keys.path(), installer + "!", signedVersion);
    serveInstaller(installer, sig, signedBy != "none", announced);
    open();
    auto* button = child<QPushButton>("cmdUpdate");
    QStringList captions;
    // The button's caption can be seen in its downloading state only from inside the click, so it
    // is noted at each progress signal.
    connect(m_window->downloader(), &FileDownloader::DownloadProgress, this,
            [&] { captions << button->text(); });

    button->click();

    // Guards the next check: without a progress signal the list would be empty and first() would
    // have nothing to return.
    QVERIFY(captions.size() > 1);
    QCOMPARE(captions.first(), CancelCaption);
    const QList<UpdaterDialogs::Shown> shown = UpdaterDialogs::shown();
    // Exactly one message in every row: either the success or the one error, never both.
    QCOMPARE(shown.size(), 1);
    if (message.isEmpty()) {
        QCOMPARE(shown.first().title, QString("Success"));
        QCOMPARE(shown.first().text, Success);
        QCOMPARE(shown.first().icon, QMessageBox::Information);
        QCOMPARE(m_started, QStringList{m_window->destination()});
        QVERIFY(m_startedRunnable);
        QCOMPARE(OpenSsl::readAll(m_window->destination()), installer);
        QCOMPARE(m_leaves, 1);
    } else {
        QCOMPARE(shown.first().title, QString("Error"));
        QCOMPARE(shown.first().icon, QMessageBox::Critical);
        // replace() is used because the expected text may hold %1 or %3 without %2, and each
        // marker is swapped by name whatever others are present.
        QCOMPARE(shown.first().text,
                 QString(message)
                     .replace("%1", m_server->url(Path + ".sig"))
                     .replace("%3", m_server->url(VersionPath)));
        QCOMPARE(m_started, QStringList());
        QCOMPARE(m_leaves, 0);
        // The refused file must be gone from the name under which a user could start it.
        QVERIFY(!QFile::exists(m_window->destination()));
    }
    QCOMPARE(button->text(), Download);
    QVERIFY(button->isEnabled());
    QCOMPARE(child<QProgressBar>("ProgressBar")->value(), 0);
}

// An updater killed while it fetches the signature leaves nothing in its folder: the unchecked download
// never stood under the installer's name, nor under any other.
void TestProgress::killedWhileSignatureFetched()
{
    const QByteArray installer = "MZ" + QByteArray(300000, 'k');
    m_server->answer(Path, HttpTestServer::ok(installer));
    m_server->answer(VersionPath, HttpTestServer::ok(Newer));
    // With an empty head reply() writes nothing, and stall keeps the socket open, so the updater
    // waits at this point until it is killed.
    Answer held;
    held.stall = true; // reads the request for the signature and answers nothing
    m_server->answer(Path + ".sig", held);

    QProcess updater;
    updater.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A failing check returns from the function at once; the guard then still ends the child.
    // After the normal path it finds the process finished and does nothing.
    const auto ended = qScopeGuard([&updater] {
        updater.kill();
        updater.waitForFinished();
    });
    // A separate process is needed because a kill runs no destructors or cleanup code, which
    // cannot be imitated inside the test's own process.
    updater.start(PROGRESS_CHILD, {m_folder->path()});
    QVERIFY2(updater.waitForStarted(), qPrintable(updater.errorString()));
    // The request for the signature marks the moment to strike. The wait also runs the event loop,
    // without which the server in this process would answer nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!m_server->requests().isEmpty() &&
                                 m_server->requests().last().startsWith("GET " + Path.toLatin1() + ".sig "),
                             60000);
    // Shows that the kill interrupts a working updater and not one that has already ended and
    // tidied up.
    QCOMPARE(updater.state(), QProcess::Running);
    updater.kill();
    QVERIFY(updater.waitForFinished());

    // Hidden and system entries are listed too, so a temporary file under any name would be found.
    QCOMPARE(QDir(m_folder->path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
}

// "انصراف" half-way: no message, no file, the button and the bar back to idle; the percentage label
// follows the bar at the timer's tick.
void TestProgress::cancelHalfWay()
{
    // The head announces 40960 bytes and 20480 are sent, so progress stops at 50 and stays there,
    // giving the timer time to tick.
    Answer half = HttpTestServer::ok(QByteArray(40 * 1024, 'h'));
    half.bodyBytes = 20 * 1024;
    half.stall = true;
    m_server->answer(Path, half);
    open();
    auto* button = child<QPushButton>("cmdUpdate");
    auto* bar = child<QProgressBar>("ProgressBar");
    auto* label = child<QLabel>("Label4");
    QString labelAtHalf;
    // Starts as true so that the check below fails if the tick at 50 never came.
    bool destinationDuring = true;
    // Connected after the window's own handler, so it sees the label as the tick left it.
    connect(child<QTimer>("Timer1"), &QTimer::timeout, this, [&] {
        // The empty label text makes this run once; a second click would press the button after it
        // had turned back and start another download.
        if (bar->value() == 50 && labelAtHalf.isEmpty()) {
            labelAtHalf = label->text();
            destinationDuring = QFile::exists(m_window->destination());
            // Queued, so the click is handled after this tick has returned and not in the middle
            // of the timer's signal.
            QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
        }
    });

    // The server never finishes this answer, so the call returns only through the cancelling click
    // queued above.
    button->click();

    QCOMPARE(labelAtHalf, QString("50"));
    QVERIFY(!destinationDuring);
    QCOMPARE(button->text(), Download);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(UpdaterDialogs::shown().size(), 0);
    QCOMPARE(m_started, QStringList());
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // The bar is reset at once, but the label waits for the next tick, up to a second later, hence
    // the retrying comparison.
    QTRY_COMPARE(label->text(), QString("0"));
}

// "خروج" ends the updater at once, mid-download too; what was received never stands under the
// installer's name.
void TestProgress::exitDuringDownload()
{
    Answer half = HttpTestServer::ok(QByteArray(40 * 1024, 'h'));
    half.bodyBytes = 20 * 1024;
    half.stall = true;
    m_server->answer(Path, half);
    open();
    bool destinationAtExit = true;
    // Replaces the handler from init(), to look at the folder at the very moment of leaving.
    Installer::setLeaveHandler([&] {
        ++m_leaves;
        destinationAtExit = QFile::exists(m_window->destination());
        m_window->downloader()->Cancel(); // the test goes on; the program would have ended here
    });
    // 20480 of 40960 bytes is reported as "50". The click is queued so that leaving does not run
    // inside the downloader's own signal.
    connect(m_window->downloader(), &FileDownloader::DownloadProgress, this, [&](const QString& p) {
        if (p == "50")
            QMetaObject::invokeMethod(child<QPushButton>("Command1"), &QPushButton::click,
                                      Qt::QueuedConnection);
    });

    child<QPushButton>("cmdUpdate")->click();

    // One leave and no message: stopping a download by leaving counts neither as an error nor as a
    // success.
    QCOMPARE(m_leaves, 1);
    QVERIFY(!destinationAtExit);
    QCOMPARE(UpdaterDialogs::shown().size(), 0);

    // The close box ends it the same way.
    m_window->close();
    // The same handler ran again, this time with no download under way.
    QCOMPARE(m_leaves, 2);
}

// An error is shown titled "Error" and leaves the window idle, ready for another try.
void TestProgress::errorReturnsToIdle()
{
    // Nothing has been published yet, so the server answers 404 and the window reports the file as
    // not found.
    open();
    auto* button = child<QPushButton>("cmdUpdate");
    button->click();
    const QList<UpdaterDialogs::Shown> shown = UpdaterDialogs::shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().title, QString("Error"));
    QCOMPARE(shown.first().icon, QMessageBox::Critical);
    QCOMPARE(shown.first().text, "The file, \"" + m_server->url(Path) + "\" was not found!");
    QCOMPARE(button->text(), Download);
    QCOMPARE(child<QProgressBar>("ProgressBar")->value(), 0);

    const QByteArray installer = "second try";
    serveInstaller(installer, signedByVendor(installer));
    // Drops the first error, so that the count below covers the second try alone.
    UpdaterDialogs::clearShown();
    button->click();
    QCOMPARE(UpdaterDialogs::shown().size(), 1);
    QCOMPARE(UpdaterDialogs::shown().first().text, Success);
    QCOMPARE(m_started.size(), 1);
}

void TestProgress::startingTheInstaller_data()
{
    QTest::addColumn<QByteArray>("installer");
    QTest::addColumn<bool>("starts");
    // The script writes its marker next to itself, in the updater's folder, which proves that the
    // downloaded file really ran.
    QTest::newRow("a program") << QByteArray("#!/bin/sh\necho started > \"$(dirname \"$0\")/marker\"\n")
                               << true;
    // It is signed correctly and passes the gate, but its first bytes are no form the system can
    // run.
    QTest::newRow("not a program") << QByteArray("\x01\x02 not a program") << false;
}

// The verified installer is made runnable and started for real; one that cannot start is reported and the
// updater stays open.
void TestProgress::startingTheInstaller()
{
    QFETCH(QByteArray, installer);
    QFETCH(bool, starts);
    // Puts the real starter back in place of the recording one; the leave handler from init()
    // stays, so a successful start is still only counted.
    Installer::setStarter(&Installer::startProgram);
    serveInstaller(installer, signedByVendor(installer));
    open();
    child<QPushButton>("cmdUpdate")->click();

    const QList<UpdaterDialogs::Shown> shown = UpdaterDialogs::shown();
    QCOMPARE(shown.first().text, Success);
    if (starts) {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(m_leaves, 1);
        // The script runs in its own process and may write the marker after the click has
        // returned, so the check retries.
        QTRY_VERIFY(QFile::exists(m_folder->filePath("marker")));
    } else {
        // The success message comes first because the download itself was good; the failed start
        // follows as a second message.
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(1).title, QString("Error"));
        QVERIFY2(shown.at(1).text.startsWith("The installer, \"" + m_window->destination() +
                                             "\" could not be started: "),
                 qPrintable(shown.at(1).text));
        QCOMPARE(m_leaves, 0);
        QVERIFY(child<QPushButton>("cmdUpdate")->isEnabled());
        QCOMPARE(child<QPushButton>("cmdUpdate")->text(), Download);
    }
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestProgress)
#include "test_progress.moc"
