/*
 * Drives FileDownloader against local HTTP servers with scripted answers and checks what it
 * raises, what it returns and what is left on disk. A test scripts the server, attaches an Events
 * recorder, calls DownloadFile() and compares the recorded events and the folder's files with what
 * is expected. The server lives in the same thread as the downloader, so it can answer only
 * because DownloadFile() lets events run while it waits. Success means a true result, one
 * completion and the exact bytes under the destination's name; a failure must leave no new file
 * behind.
 */
#include "FileDownloader.h"
#include "HttpTestServer.h"
#include "OpenSsl.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using Answer = HttpTestServer::Answer;

namespace {
const QString Path = "/Soft/Kelvra/setup-Kelvra.exe";
// The text expected when a connection ends before the announced length has arrived.
const QString Reset = "The connection with the server was reset.";

// Everything the downloader raised, in order: "status:..", "progress:..", "error:..", "complete".
struct Events
{
    QStringList all;
    // The lambdas keep a pointer to this object, so it must stay where it is while the downloader
    // can still raise events. Attach once per downloader; a second call would record each event
    // twice.
    void attach(FileDownloader& d)
    {
        QObject::connect(&d, &FileDownloader::DownloadEvents,
                         [this](const QString& s) { all << "status:" + s; });
        QObject::connect(&d, &FileDownloader::DownloadProgress,
                         [this](const QString& p) { all << "progress:" + p; });
        QObject::connect(&d, &FileDownloader::DownloadErrors,
                         [this](const QString& m) { all << "error:" + m; });
        QObject::connect(&d, &FileDownloader::DowloadComplete, [this] { all << "complete"; });
    }
    // Picks the events of one kind and strips the prefix with its colon, so "progress:12" gives
    // "12". "complete" has no colon and is counted by completions() instead.
    QStringList of(const QString& kind) const
    {
        QStringList out;
        for (const QString& e : all) {
            if (e.startsWith(kind + ":"))
                out << e.mid(kind.size() + 1);
        }
        return out;
    }
    QStringList errors() const { return of("error"); }
    QStringList progress() const { return of("progress"); }
    int completions() const { return int(all.count("complete")); }
};

// Within 1024 bytes the values repeat every 256, so i / 1024 is added to tell one chunk from the
// next: bytes 0, 1024 and 2048 are 0, 1 and 2. A chunk lost, doubled or swapped with its neighbour
// therefore changes the content. At 64 MB, i * 7 is about 470 million and still fits an int.
QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 1024) & 0xff);
    return bytes;
}

// Hidden files are listed too, so a leftover partial file under a dot name would show. Subfolders
// are not listed.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList percents(std::initializer_list<int> values)
{
    QStringList out;
    for (int v : values)
        out << QString::number(v);
    return out;
}
} // namespace

class TestDownloader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void completeBodies_data();
    void completeBodies();
    void largeBodiesWithoutLength_data();
    void largeBodiesWithoutLength();
    void statusTable_data();
    void statusTable();
    void unreachable_data();
    void unreachable();
    void shortBodyIsNeverComplete_data();
    void shortBodyIsNeverComplete();
    void cancelWhileRequesting();
    void cancelWhileWriting();
    void stallTimesOut_data();
    void stallTimesOut();
    void folderCreatedOneLevel();
    void fileErrors_data();
    void fileErrors();
    void olderLargerDestinationReplaced();
    void checkBeforeNaming_data();
    void checkBeforeNaming();
    void notEnoughFreeSpace();
    void redirects();
    void credentials_data();
    void credentials();
    void httpsAndNoDowngrade();
};

// The expected progress has one entry per 1024-byte chunk, the last of which may be shorter: the
// bytes so far as a rounded percentage of Content-Length.
void TestDownloader::completeBodies_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("body");    // as sent
    QTest::addColumn<QByteArray>("content"); // as it must land on disk
    QTest::addColumn<QStringList>("progress");

    const QByteArray b8192 = pattern(8192);
    const QByteArray b8193 = pattern(8193);
    const QByteArray b3072 = pattern(3072);
    // Builds a head without the blank line, which the server adds when it sends.
    auto sized = [](const QByteArray& status, qsizetype n) {
        return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(n) + "\r\n";
    };
    // Eight whole chunks: the halves go to the even neighbour (12.5 gives 12, 37.5 gives 38).
    QTest::newRow("200, exact multiple of 1024")
        << sized("200 OK", 8192) << b8192 << b8192 << percents({12, 25, 38, 50, 62, 75, 88, 100});
    QTest::newRow("206 like 200") << sized("206 Partial Content", 8192) +
                                         "Content-Range: bytes 0-8191/8192\r\n"
                                  << b8192 << b8192 << percents({12, 25, 38, 50, 62, 75, 88, 100});
    // Here the shares fall just below the halves: 3072 of 8193 is 37.495, giving 37 where the even
    // length gave 38. Eight chunks make 99.99, which already rounds to 100, and the single last
    // byte raises 100 again.
    QTest::newRow("one byte past a multiple")
        << sized("200 OK", 8193) << b8193 << b8193 << percents({12, 25, 37, 50, 62, 75, 87, 100, 100});
    QTest::newRow("three chunks") << sized("200 OK", 3072) << b3072 << b3072 << percents({33, 67, 100});
    QTest::newRow("one byte") << sized("200 OK", 1) << QByteArray("Z") << QByteArray("Z") << percents({100});
    // No chunk is read, so no progress is raised, yet the download completes and leaves an empty
    // file.
    QTest::newRow("length 0, empty body")
        << sized("200 OK", 0) << QByteArray() << QByteArray() << QStringList();
    // Without a length the body runs to the end of the connection; the bar stays at 0 until then.
    QTest::newRow("no Content-Length") << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n") << b3072
                                       << b3072 << percents({0, 0, 0, 100});
    // Chunk sizes are hexadecimal: 800 is 2048 bytes and 400 is 1024, together the 3072 of the
    // content. The size lines and the closing 0 must not reach the disk.
    QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n")
                             << QByteArray("800\r\n") + b3072.left(2048) + "\r\n400\r\n" + b3072.mid(2048) +
                                    "\r\n0\r\n\r\n"
                             << b3072 << percents({0, 0, 0, 100});
}

// A whole body lands on disk byte for byte, with one progress event per chunk and one completion.
void TestDownloader::completeBodies()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, progress);

    HttpTestServer server;
    server.answer(Path, Answer{head, body});
    QTemporaryDir dir;
    const QString dest = dir.filePath("setup-Kelvra.exe");
    FileDownloader d;
    Events events;
    events.attach(d);

    QVERIFY(d.DownloadFile(server.url(Path), dest));
    // The status comes before anything else and the completion after everything else, so the two
    // checks on first and last fix the order of events.
    QCOMPARE(events.all.first(), QString("status:Getting file information"));
    QCOMPARE(events.errors(), QStringList());
    QCOMPARE(events.progress(), progress);
    QCOMPARE(events.all.last(), QString("complete"));
    QCOMPARE(events.completions(), 1);
    QCOMPARE(OpenSsl::readAll(dest), content);
    QCOMPARE(QFileInfo(dest).size(), qint64(content.size()));
    // The destination is the only file left, so whatever the body was held in meanwhile is gone.
    QCOMPARE(filesIn(dir.path()), QStringList{"setup-Kelvra.exe"});
    // (Qt sends a request again when a connection closes before it has read the answer.)
    QVERIFY(!server.requests().isEmpty());
    // The surrounding CR LF pairs make this match a whole header line, not a part of a longer one.
    // Each request must ask for the file from byte 0, repeated ones included.
    for (const QByteArray& request : server.requests())
        QVERIFY2(request.contains("\r\nRange: bytes=0-\r\n"), request.constData());
    QVERIFY(!d.isRunning());
}

void TestDownloader::largeBodiesWithoutLength_data()
{
    QTest::addColumn<int>("size");
    // The shifts give bytes: 1 << 20 is 1048576, and 64 << 20 is 67108864.
    QTest::newRow("1 MB") << (1 << 20);
    QTest::newRow("8 MB") << (8 << 20);
    QTest::newRow("64 MB") << (64 << 20);
}

// A body ended by the server closing the connection, far larger than what the reply may hold ahead of the
// reader, arrives whole.
void TestDownloader::largeBodiesWithoutLength()
{
    QFETCH(int, size);
    const QByteArray body = pattern(size);
    HttpTestServer server;
    server.answer(Path, Answer{"HTTP/1.1 200 OK\r\nConnection: close\r\n", body});
    QTemporaryDir dir;
    const QString dest = dir.filePath("setup-Kelvra.exe");
    FileDownloader d;
    Events events;
    events.attach(d);

    QVERIFY2(d.DownloadFile(server.url(Path), dest), qPrintable(events.errors().join('\n')));
    QCOMPARE(events.errors(), QStringList());
    QCOMPARE(events.completions(), 1);
    // With no length to measure against, 100 can only be raised once the connection has ended.
    QCOMPARE(events.progress().last(), QString("100"));
    QCOMPARE(QFileInfo(dest).size(), qint64(size));
    QVERIFY(OpenSsl::readAll(dest) == body);
    QCOMPARE(filesIn(dir.path()), QStringList{"setup-Kelvra.exe"});
}

void TestDownloader::statusTable_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QString>("message"); // %1: the address

    // The status line follows this text with a single CR after it; none of the answer's other
    // headers appear in the message.
    const QString other = "The server returned the following response:\r\r";
    QTest::newRow("204") << QByteArray("HTTP/1.1 204 No Content\r\n") << "Nothing to download!";
    QTest::newRow("401") << QByteArray("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n")
                         << "Authorization failed!";
    // A challenge must not change the outcome when no user name was given: the same message,
    // raised once.
    QTest::newRow("401 with a challenge")
        << QByteArray(
               "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\nContent-Length: 0\r\n")
        << "Authorization failed!";
    QTest::newRow("404 with a body") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n")
                                     << "The file, \"%1\" was not found!";
    QTest::newRow("500") << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n")
                         << other + "HTTP/1.1 500 Internal Server Error\r";
    QTest::newRow("403") << QByteArray("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n")
                         << other + "HTTP/1.1 403 Forbidden\r";
    // With no address to go to, the redirect is reported like any other unexpected status.
    QTest::newRow("302 without Location")
        << QByteArray("HTTP/1.1 302 Found\r\nContent-Length: 0\r\n") << other + "HTTP/1.1 302 Found\r";
    // A redirect may not lead from http to a local file; the downloader reports the 301 itself.
    QTest::newRow("redirect to another scheme")
        << QByteArray(
               "HTTP/1.1 301 Moved Permanently\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n")
        << other + "HTTP/1.1 301 Moved Permanently\r";
    // The empty head makes the server close without sending a byte, so there is no status line to
    // quote.
    QTest::newRow("closed without a word") << QByteArray() << other + "<nothing>";
}

// Each answer that is not a file gives exactly its message: no completion, no file, no second message.
void TestDownloader::statusTable()
{
    QFETCH(QByteArray, head);
    QFETCH(QString, message);

    HttpTestServer server;
    Answer a{head, QByteArray()};
    // The head of this row announces 9 bytes, the length of this text. The body has to be there
    // for the answer to be whole, and it must not be saved as the file.
    if (QTest::currentDataTag() == QByteArray("404 with a body"))
        a.body = "not here.";
    server.answer(Path, a);
    QTemporaryDir dir;
    FileDownloader d;
    Events events;
    events.attach(d);

    QVERIFY(!d.DownloadFile(server.url(Path), dir.filePath("setup-Kelvra.exe")));
    // Comparing the whole list also proves that no second message follows. arg() is used only
    // where the text has a place marker, since Qt warns when there is none.
    QCOMPARE(events.errors(), QStringList{message.contains("%1") ? message.arg(server.url(Path)) : message});
    QCOMPARE(events.completions(), 0);
    // Even the 404 that carries a body raises no progress, as that body is not the file.
    QCOMPARE(events.progress(), QStringList());
    QCOMPARE(filesIn(dir.path()), QStringList());
    QVERIFY(server.requests().first().contains("\r\nRange: bytes=0-\r\n"));
}

void TestDownloader::unreachable_data()
{
    QTest::addColumn<QString>("address"); // %1: a port nobody listens on
    QTest::addColumn<QString>("message");
    // The only row that gets as far as a connection attempt, on a port that has just been
    // released.
    QTest::newRow("refused port") << "http://127.0.0.1:%1/Soft/Kelvra/setup-Kelvra.exe"
                                  << "Cannot establish connection.";
    QTest::newRow("local file") << "file:///etc/hostname"
                                << "Error: Protocol \"file\" is unknown occurred.";
    QTest::newRow("ftp") << "ftp://127.0.0.1:%1/setup-Kelvra.exe"
                         << "Error: Protocol \"ftp\" is unknown occurred.";
    // "%zz" is no valid percent escape, so the address is refused before any connection is tried.
    QTest::newRow("malformed") << "http://127.0.0.1:%1/a b%zz"
                               << "Error: Malformed address occurred.";
}

void TestDownloader::unreachable()
{
    QFETCH(QString, address);
    QFETCH(QString, message);
    quint16 port;
    {
        // The system picks a free port for the probe. Leaving the block closes it again, so a
        // connection to that port is refused. The probe must be gone before the download starts.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    QTemporaryDir dir;
    FileDownloader d;
    Events events;
    events.attach(d);
    // The local file address has no port to fill in and is passed as it stands.
    QVERIFY(!d.DownloadFile(address.contains("%1") ? address.arg(port) : address, dir.filePath("f.exe")));
    QCOMPARE(events.errors(), QStringList{message});
    QCOMPARE(events.completions(), 0);
    QCOMPARE(filesIn(dir.path()), QStringList());
}

void TestDownloader::shortBodyIsNeverComplete_data()
{
    QTest::addColumn<qint64>("sent");
    QTest::newRow("three quarters") << qint64(3000);
    // 4095 of 4096 bytes is 99.98 percent, which rounds to 100. Progress alone therefore cannot
    // tell a whole body from a short one; the byte count has to.
    QTest::newRow("all but one byte") << qint64(4095);
    // Only the head arrives, so the failure must come from the missing length, with no chunk ever
    // read.
    QTest::newRow("nothing of the body") << qint64(0);
}

// The server closes before the announced length: a reset, and nothing on disk under any name.
void TestDownloader::shortBodyIsNeverComplete()
{
    QFETCH(qint64, sent);
    HttpTestServer server;
    // ok() writes the Content-Length of all 4096 bytes; lowering bodyBytes afterwards shortens
    // what is sent but not what was announced.
    Answer a = HttpTestServer::ok(pattern(4096));
    a.bodyBytes = sent;
    server.answer(Path, a);
    QTemporaryDir dir;
    FileDownloader d;
    Events events;
    events.attach(d);

    QVERIFY(!d.DownloadFile(server.url(Path), dir.filePath("setup-Kelvra.exe")));
    QCOMPARE(events.errors(), QStringList{Reset});
    QCOMPARE(events.completions(), 0);
    QCOMPARE(filesIn(dir.path()), QStringList());
}

// Cancelled while the request runs: the download ends at once, with no event after the status.
void TestDownloader::cancelWhileRequesting()
{
    HttpTestServer server;
    Answer a;
    a.stall = true; // reads the request, answers nothing
    server.answer(Path, a);
    QTemporaryDir dir;
    FileDownloader d;
    Events events;
    events.attach(d);
    // The signal is emitted before the server looks at its answer, so the cancel always arrives
    // while the request is still waiting.
    connect(&server, &HttpTestServer::requestReceived, &d, &FileDownloader::Cancel);

    QVERIFY(!d.DownloadFile(server.url(Path), dir.filePath("setup-Kelvra.exe")));
    // The whole list is compared, so an error, a progress value or a completion after the cancel
    // would each fail the test.
    QCOMPARE(events.all, QStringList{"status:Getting file information"});
    QCOMPARE(filesIn(dir.path()), QStringList());
    QVERIFY(!d.isRunning());
}

// Cancelled half-way through the body: it stops after the chunk, removes the partial file, says nothing.
void TestDownloader::cancelWhileWriting()
{
    HttpTestServer server;
    Answer a = HttpTestServer::ok(pattern(64 * 1024));
    // Half of the body arrives and the connection then stays open, so the download can end neither
    // by completing nor by a reset, only by the cancel or a time-out.
    a.bodyBytes = 32 * 1024;
    a.stall = true;
    server.answer(Path, a);
    QTemporaryDir dir;
    FileDownloader d;
    Events events;
    events.attach(d);
    bool cancelled = false;
    // Starts as true so that the check below fails if the slot never got to look.
    bool underItsName = true;
    // Connected after the recorder, so the value that triggers the cancel is already in the list
    // when Cancel() runs.
    connect(&d, &FileDownloader::DownloadProgress, &d, [&](const QString& p) {
        // Of 64 chunks, 25 make 39 percent and 26 make 40.6, raised as 41, so the cancel falls on
        // chunk 26. Six more chunks are sent by the server and must not be reported.
        if (p.toInt() >= 40 && !cancelled) {
            cancelled = true;
            underItsName = QFile::exists(dir.filePath("setup-Kelvra.exe"));
            d.Cancel();
        }
    });

    QVERIFY(!d.DownloadFile(server.url(Path), dir.filePath("setup-Kelvra.exe")));
    QCOMPARE(events.errors(), QStringList());
    QCOMPARE(events.completions(), 0);
    QCOMPARE(events.progress().last(), QString("41")); // nothing after the chunk that saw the cancel
    // While it ran, no partial body stood under the destination's name.
    QVERIFY(cancelled);
    QVERIFY(!underItsName);
    QCOMPARE(filesIn(dir.path()), QStringList());
}

void TestDownloader::stallTimesOut_data()
{
    QTest::addColumn<qint64>("bodyBytes"); // -1: no answer at all
    QTest::newRow("while requesting") << qint64(-1);
    QTest::newRow("within the body") << qint64(5000);
}

// A server that stops sending ends in a time-out error, never in silence as a cancel would.
void TestDownloader::stallTimesOut()
{
    QFETCH(qint64, bodyBytes);
    HttpTestServer server;
    // An empty Answer has no head, so the server stays silent; the other row sends a full head and
    // then 5000 of the 20000 bytes it announces.
    Answer a = bodyBytes < 0 ? Answer{} : HttpTestServer::ok(pattern(20000));
    a.bodyBytes = bodyBytes;
    a.stall = true;
    server.answer(Path, a);
    QTemporaryDir dir;
    FileDownloader d;
    // Must be set before the download starts. The same number appears in the expected message, so
    // the two change together.
    d.setStallTimeout(300);
    Events events;
    events.attach(d);

    QVERIFY(!d.DownloadFile(server.url(Path), dir.filePath("setup-Kelvra.exe")));
    QCOMPARE(events.errors(), QStringList{"Error: Time-out (nothing received for 300 ms) occurred."});
    QCOMPARE(events.completions(), 0);
    QCOMPARE(filesIn(dir.path()), QStringList());
}

// Only the last folder of the destination is missing and its parent exists, which is the case the
// downloader creates by itself. With two levels missing it reports an error instead.
void TestDownloader::folderCreatedOneLevel()
{
    HttpTestServer server;
    server.answer(Path, HttpTestServer::ok("installer"));
    QTemporaryDir dir;
    const QString dest = dir.filePath("new/setup-Kelvra.exe");
    FileDownloader d;
    Events events;
    events.attach(d);
    QVERIFY(d.DownloadFile(server.url(Path), dest));
    QCOMPARE(events.errors(), QStringList());
    QCOMPARE(OpenSsl::readAll(dest), QByteArray("installer"));
}

void TestDownloader::fileErrors_data()
{
    QTest::addColumn<QString>("destination"); // under the test folder
    QTest::addColumn<QString>("message");     // %1: the test folder
    // Neither "a" nor "a/b" exists, and the message names the full folder that was wanted, not the
    // first one missing.
    QTest::newRow("two levels missing")
        << "a/b/setup-Kelvra.exe"
        << "Cannot write file to disk.\r\rError 5: The folder \"%1/a/b\" could "
           "not be created";
    // The expected text stops before the error number, so this row accepts any number and wording
    // after it.
    QTest::newRow("destination is a folder") << "taken"
                                             << "Cannot write file to disk.\r\rError ";
}

void TestDownloader::fileErrors()
{
    QFETCH(QString, destination);
    QFETCH(QString, message);
    HttpTestServer server;
    server.answer(Path, HttpTestServer::ok("installer"));
    QTemporaryDir dir;
    // Made for every row, though only the second one names it as its destination.
    QVERIFY(QDir(dir.path()).mkdir("taken"));
    FileDownloader d;
    Events events;
    events.attach(d);
    QVERIFY(!d.DownloadFile(server.url(Path), dir.filePath(destination)));
    QCOMPARE(events.errors().size(), 1);
    // Only the start is compared, since a system's own error text may follow. The folder is put
    // into native separators, as the message shows it.
    QVERIFY2(events.errors().first().startsWith(
                 message.contains("%1") ? message.arg(QDir::toNativeSeparators(dir.path())) : message),
             qPrintable(events.errors().first()));
    QCOMPARE(events.completions(), 0);
    // The folder "taken" still exists but is not listed, because filesIn() returns files only.
    QCOMPARE(filesIn(dir.path()), QStringList());
}

// A longer file of an earlier release is replaced whole, and stays whole while the new one arrives and
// when the new one fails.
void TestDownloader::olderLargerDestinationReplaced()
{
    QTemporaryDir dir;
    const QString dest = dir.filePath("setup-Kelvra.exe");
    // Longer than the new body of 20000 bytes, so if the new bytes were merely written over the
    // old ones, a tail of 'o' would remain and the final comparison would fail.
    const QByteArray older(50000, 'o');
    {
        QFile f(dest);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(older);
        // The old file is made executable so that the permission check at the end can tell a fresh
        // file from one that inherited its rights.
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    const QByteArray newer = pattern(20000);
    HttpTestServer server;
    server.answer(Path, HttpTestServer::ok(newer));
    Answer cut = HttpTestServer::ok(newer);
    // The first attempt breaks off half-way: 10000 of the 20000 announced bytes.
    cut.bodyBytes = 10000;
    server.answer("/cut", cut);

    FileDownloader d;
    Events events;
    events.attach(d);
    // The failed attempt comes first and uses the same downloader, so the test also shows that a
    // reset does not hinder the next download.
    QVERIFY(!d.DownloadFile(server.url("/cut"), dest));
    QCOMPARE(events.errors(), QStringList{Reset});
    QCOMPARE(OpenSsl::readAll(dest), older);

    QByteArray seenHalfWay;
    connect(&d, &FileDownloader::DownloadProgress, &d, [&](const QString& p) {
        // Reads the destination once, at the first value from 50 up. Ten chunks are 10240 of 20000
        // bytes, raised as 51. After that the array is no longer null, so later values do not
        // replace what was seen.
        if (p.toInt() >= 50 && seenHalfWay.isNull())
            seenHalfWay = OpenSsl::readAll(dest);
    });
    QVERIFY(d.DownloadFile(server.url(Path), dest));
    QCOMPARE(seenHalfWay, older);
    QCOMPARE(OpenSsl::readAll(dest), newer);
    // Nothing downloaded may be run before it is checked, whatever the old file allowed.
    QVERIFY(!(QFile::permissions(dest) & QFileDevice::ExeOwner));
    QCOMPARE(filesIn(dir.path()), QStringList{"setup-Kelvra.exe"});
}

void TestDownloader::checkBeforeNaming_data()
{
    QTest::addColumn<bool>("passes");
    QTest::addColumn<bool>("withLength");
    QTest::newRow("let through") << true << true;
    QTest::newRow("refused") << false << true;
    // Without a length the downloader learns only from the closed connection that the body is
    // whole, and the check must still come after that and see all of it.
    QTest::newRow("let through, no length") << true << false;
    QTest::newRow("refused, no length") << false << false;
}

// The check reads the whole body as written while the destination still holds the earlier file; only what
// it lets through takes the name, and a refusal leaves the earlier file and says nothing more.
void TestDownloader::checkBeforeNaming()
{
    QFETCH(bool, passes);
    QFETCH(bool, withLength);
    QTemporaryDir dir;
    const QString dest = dir.filePath("setup-Kelvra.exe");
    const QByteArray older = "earlier release";
    {
        QFile f(dest);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(older);
    }
    const QByteArray body = pattern(300000);
    HttpTestServer server;
    server.answer(Path, withLength ? HttpTestServer::ok(body)
                                   : Answer{"HTTP/1.1 200 OK\r\nConnection: close\r\n", body});
    FileDownloader d;
    Events events;
    events.attach(d);
    QByteArray seen;
    QByteArray atDestination;
    QStringList folderDuring;
    // The callback records what it finds and leaves the comparisons to the test body. readAll()
    // starts at the file's current position, so the file has to be handed over rewound and with
    // every byte written.
    d.setCheck([&](QFile& written) {
        seen = written.readAll();
        atDestination = OpenSsl::readAll(dest);
        folderDuring = filesIn(dir.path());
        return passes;
    });

    // The verdict of the check is also the result of the download.
    QCOMPARE(d.DownloadFile(server.url(Path), dest), passes);
    QVERIFY(seen == body);
    QCOMPARE(atDestination, older);
    // While the check runs, the folder lists the earlier file alone; the body being checked must
    // not show there, not even as a hidden file.
    QCOMPARE(folderDuring, QStringList{"setup-Kelvra.exe"});
    QCOMPARE(events.errors(), QStringList());
    QCOMPARE(events.completions(), passes ? 1 : 0);
    // When refused, the last event is the progress of the final chunk. The check therefore runs
    // after the body is complete and before the completion is raised, and a refusal adds no event
    // of its own.
    QCOMPARE(events.all.last(), passes ? QString("complete") : QString("progress:100"));
    QVERIFY(OpenSsl::readAll(dest) == (passes ? body : older));
    QCOMPARE(filesIn(dir.path()), QStringList{"setup-Kelvra.exe"});
}

void TestDownloader::notEnoughFreeSpace()
{
    HttpTestServer server;
    Answer a;
    // The announced length, 9 * 10^17 bytes, is more than a disk holds but still fits a signed
    // 64-bit number, so it is compared as a real size and does not overflow.
    a.head = "HTTP/1.1 200 OK\r\nContent-Length: 900000000000000000\r\n";
    // The connection stays open and no body follows, so the error has to come from the announced
    // length alone.
    a.stall = true;
    server.answer(Path, a);
    QTemporaryDir dir;
    FileDownloader d;
    Events events;
    events.attach(d);
    QVERIFY(!d.DownloadFile(server.url(Path), dir.filePath("setup-Kelvra.exe")));
    QCOMPARE(events.errors(), QStringList{"There is not enough free space on disk for this file."});
    QCOMPARE(events.completions(), 0);
    QCOMPARE(filesIn(dir.path()), QStringList());
}

// A redirect on the same footing is followed, and the new request starts at byte 0 again.
void TestDownloader::redirects()
{
    HttpTestServer server;
    server.answer(Path,
                  HttpTestServer::status("HTTP/1.1 302 Found", "Location: /mirror/setup-Kelvra.exe\r\n"));
    // The mirror answers 404 at first, which lets the error message show which of the two
    // addresses the downloader ended at.
    server.answer("/mirror/setup-Kelvra.exe", HttpTestServer::status("HTTP/1.1 404 Not Found"));
    QTemporaryDir dir;
    FileDownloader d;
    Events events;
    events.attach(d);
    QVERIFY(!d.DownloadFile(server.url(Path), dir.filePath("setup-Kelvra.exe")));
    // The message names the address that was not found.
    QCOMPARE(events.errors(),
             QStringList{"The file, \"" + server.url("/mirror/setup-Kelvra.exe") + "\" was not found!"});

    // Replaces the mirror's 404, while the redirect from the first path stays in force.
    server.answer("/mirror/setup-Kelvra.exe", HttpTestServer::ok("mirrored"));
    // The error of the first attempt is dropped, so the list starts empty for the second.
    events.all.clear();
    QVERIFY(d.DownloadFile(server.url(Path), dir.filePath("setup-Kelvra.exe")));
    QCOMPARE(OpenSsl::readAll(dir.filePath("setup-Kelvra.exe")), QByteArray("mirrored"));
    const QList<QByteArray> requests = server.requests();
    // The last request is the one that followed the redirect. The space after the path makes sure
    // that the path ends there.
    QVERIFY(requests.last().startsWith("GET /mirror/setup-Kelvra.exe "));
    QVERIFY(requests.last().contains("\r\nRange: bytes=0-\r\n"));
}

void TestDownloader::credentials_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("viaRedirect"); // the file lies on another host the site redirects to
    // Empty where the download is expected to succeed.
    QTest::addColumn<QString>("error");
    QTest::newRow("right") << "secret" << false << "";
    QTest::newRow("wrong") << "guess" << false << "Authorization failed!";
    // The password is right, but the host that asks for it is not the one it was given for, so the
    // download must fail as if none had been supplied.
    QTest::newRow("not handed to another host") << "secret" << true << "Authorization failed!";
}

// A user name and password reach the site they were given for, and no other.
void TestDownloader::credentials()
{
    QFETCH(QString, password);
    QFETCH(bool, viaRedirect);
    QFETCH(QString, error);
    HttpTestServer site;
    HttpTestServer elsewhere;
    // The file and its protection sit on whichever server is to deliver it in the end.
    HttpTestServer& holder = viaRedirect ? elsewhere : site;
    holder.answer(Path, HttpTestServer::ok("for members"));
    holder.requireBasic(Path, "clinic", "secret");
    if (viaRedirect) {
        // Has to come before url(), which builds the address from the current host and port. A
        // different loopback address makes this a different host, where a different port alone
        // would not.
        QVERIFY(elsewhere.listenOn(QHostAddress(QStringLiteral("127.0.0.2"))));
        const QByteArray to = elsewhere.url(Path).toLatin1();
        site.answer(Path, HttpTestServer::status("HTTP/1.1 302 Found", "Location: " + to + "\r\n"));
    }
    QTemporaryDir dir;
    FileDownloader d;
    Events events;
    events.attach(d);
    const bool complete = d.DownloadFile(site.url(Path), dir.filePath("f.exe"), "clinic", password);
    QCOMPARE(complete, error.isEmpty());
    QCOMPARE(events.errors(), error.isEmpty() ? QStringList() : QStringList{error});
    // Only the redirected row sends requests here; in the others the list is empty and the loop
    // checks nothing.
    for (const QByteArray& request : elsewhere.requests())
        QVERIFY2(!request.contains("Authorization"), request.constData());
}

// An https site works, and a redirect from it to plain http is not followed.
void TestDownloader::httpsAndNoDowngrade()
{
    QTemporaryDir dir;
    const QString key = dir.filePath("tls.key");
    const QString cert = dir.filePath("tls.crt");
    // Makes a self-signed certificate for the IP address that url() uses, since the client
    // compares the address with the certificate's names. The key is written without a passphrase,
    // so QSslKey can read it directly.
    QVERIFY(OpenSsl::run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                          "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
                          "-addext", "subjectAltName=IP:127.0.0.1"}));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    const QSslCertificate certificate(OpenSsl::readAll(cert), QSsl::Pem);
    tls.setLocalCertificate(certificate);
    // The key type must match the "ec" asked of openssl above, or the key loads as null.
    tls.setPrivateKey(QSslKey(OpenSsl::readAll(key), QSsl::Ec, QSsl::Pem));
    // Applies to the server's side only: it asks clients for no certificate. The downloader still
    // verifies the server's.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    // The client trusts the test's certificate as it trusts a real site's authority.
    QSslConfiguration client = QSslConfiguration::defaultConfiguration();
    client.addCaCertificate(certificate);
    // The default holds for the whole process, so it has to be set before the download and stays
    // set after this test.
    QSslConfiguration::setDefaultConfiguration(client);

    HttpTestServer secure(tls);
    HttpTestServer plain;
    plain.answer(Path, HttpTestServer::ok("plain"));
    secure.answer(Path, HttpTestServer::ok("secure bytes"));
    // The target is a working plain server that holds a file, so following the redirect would
    // succeed and be noticed.
    secure.answer("/down", HttpTestServer::status("HTTP/1.1 301 Moved Permanently",
                                                  "Location: " + plain.url(Path).toLatin1() + "\r\n"));

    FileDownloader d;
    Events events;
    events.attach(d);
    const QString dest = dir.filePath("setup-Kelvra.exe");
    QVERIFY2(d.DownloadFile(secure.url(Path), dest), qPrintable(events.all.join('\n')));
    QCOMPARE(OpenSsl::readAll(dest), QByteArray("secure bytes"));

    events.all.clear();
    QVERIFY(!d.DownloadFile(secure.url("/down"), dir.filePath("other.exe")));
    // The refused redirect is reported by its own status line, as for a redirect to a local file.
    QCOMPARE(events.errors(),
             QStringList{"The server returned the following response:\r\rHTTP/1.1 301 Moved Permanently\r"});
    // The plain server was not even contacted, so nothing of the request went out unencrypted.
    QCOMPARE(plain.requests().size(), 0);
    QVERIFY(!QFile::exists(dir.filePath("other.exe")));
}

// Runs on QCoreApplication, which gives the sockets their event loop without needing a display.
QTEST_GUILESS_MAIN(TestDownloader)
#include "test_downloader.moc"
