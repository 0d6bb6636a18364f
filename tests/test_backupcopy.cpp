/*
 * Runs CopyFileChunked against real files in temporary folders and checks what a caller and the
 * disk can see afterwards: the return value, the target's bytes, the messages sent through the
 * report hook and the names left in the folders. Content comes from a seeded generator, so a test
 * can rebuild the expected bytes instead of keeping them. Failure cases use permissions, a file
 * size limit, a nested call from the yield hook and a killed child process. Each test builds its
 * own folder, so none relies on another having run.
 */
#include "Backup.h"
#include "Faults.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The same length and seed give the same bytes, which lets a test call this again for its expected
// value. Different seeds for old and new content make it visible which of the two a target holds.
// The length must fit an int.
QByteArray bytes(qint64 n, quint32 seed = 1)
{
    QByteArray b(int(n), Qt::Uninitialized);
    QRandomGenerator g(seed);
    for (char& c : b)
        c = char(g.generate() & 0xff);
    return b;
}

// Opening truncates a file that already exists. The QFile destructor closes the file, so its
// content is in place when the next step opens it.
bool write(const QString& path, const QByteArray& content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// The marker text keeps a missing file apart from an empty one; the killed-copy test compares
// against it when no target should exist.
QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Files in a folder other than the ones named: what a failed copy might have left behind.
QStringList strays(const QString& folder, const QStringList& expected)
{
    QStringList out;
    // QDir::Hidden is needed because names with a leading dot, such as .kelvra-copy-Ab12Cd, would
    // otherwise not be listed. Subfolders are left out, so "Back" never counts as a stray of its
    // parent.
    for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        if (!expected.contains(f))
            out << f;
    return out;
}
} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for its
// namesake, which then runs once per row.
class TestBackupCopy : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void copiesExactly_data();
    void copiesExactly();
    void replacesLargerOlderFile();
    void failureKeepsDestination_data();
    void failureKeepsDestination();
    void diskFullKeepsDestination();
    void noSecondCopyWhileRunning();
    void killedCopyLeavesNoHiddenFile_data();
    void killedCopyLeavesNoHiddenFile();
    void nextCopyRemovesStaleCopies();
};

void TestBackupCopy::copiesExactly_data()
{
    QTest::addColumn<qint64>("length");
    // The expected count is the length divided by 4048, rounded up: 1 << 20 is 1048576 bytes,
    // which makes 259 full chunks and 144 bytes over, hence 260.
    QTest::addColumn<int>("chunks");
    // An empty source still has to succeed and produce an empty target, without one yield.
    QTest::newRow("empty") << qint64(0) << 0;
    QTest::newRow("one byte") << qint64(1) << 1;
    QTest::newRow("one chunk") << qint64(4048) << 1;
    QTest::newRow("chunk and a byte") << qint64(4049) << 2;
    QTest::newRow("multiple of the chunk") << qint64(4048 * 25) << 25;
    QTest::newRow("4096 is not the chunk") << qint64(4096) << 2;
    QTest::newRow("a megabyte") << qint64(1 << 20) << 260;
}

void TestBackupCopy::copiesExactly()
{
    QFETCH(qint64, length);
    QFETCH(int, chunks);
    QTemporaryDir dir;
    const QString source = dir.filePath("db2.mdb");
    const QString target = dir.filePath("copy.mdbB");
    const QByteArray content = bytes(length);
    QVERIFY(write(source, content));

    int yields = 0;
    QStringList reports;
    CopyHooks hooks;
    hooks.yield = [&] { ++yields; };
    hooks.report = [&](const QString& m) { reports << m; };
    QCOMPARE(CopyFileChunked(source, target, hooks), 1);
    QCOMPARE(read(target), content);
    // One yield before each chunk: an exact multiple ends without an empty last chunk.
    QCOMPARE(yields, chunks);
    QVERIFY(reports.isEmpty());
    QCOMPARE(strays(dir.path(), {"db2.mdb", "copy.mdbB"}), QStringList());
    QVERIFY(!CopyRunning());
}

void TestBackupCopy::replacesLargerOlderFile()
{
    QTemporaryDir dir;
    const QString source = dir.filePath("db2.mdb");
    const QString target = dir.filePath("old.mdbB");
    QVERIFY(write(source, bytes(5000, 7)));
    // The old file is the longer one: overwriting it in place without truncation would leave 85000
    // of its bytes after the new 5000.
    QVERIFY(write(target, bytes(90000, 8)));
    // The comparison at the end also lists the User flags, since Qt reports the current user's
    // rights beside those of the owner.
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    QCOMPARE(CopyFileChunked(source, target), 1);
    QCOMPARE(read(target), bytes(5000, 7));
    // The replaced file keeps the permissions it had.
    QCOMPARE(QFile::permissions(target),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);
}

void TestBackupCopy::failureKeepsDestination_data()
{
    QTest::addColumn<QString>("fault");
    // The system's error text, expected as the second line of the report.
    QTest::addColumn<QString>("description");
    QTest::newRow("source missing") << "source missing"
                                    << "No such file or directory";
    QTest::newRow("destination folder missing") << "folder missing"
                                                << "No such file or directory";
    QTest::newRow("destination folder not writable") << "folder read-only"
                                                     << "Permission denied";
    QTest::newRow("destination read-only") << "file read-only"
                                           << "Permission denied";
    QTest::newRow("destination is a folder") << "folder"
                                             << "Is a directory";
}

void TestBackupCopy::failureKeepsDestination()
{
    QFETCH(QString, fault);
    QFETCH(QString, description);
    QTemporaryDir dir;
    QString source = dir.filePath("db2.mdb");
    QString target = dir.filePath("Back/old.mdbB");
    QVERIFY(QDir(dir.path()).mkdir("Back"));
    QVERIFY(write(source, bytes(20000, 3)));
    const QByteArray old = bytes(300, 4);
    QVERIFY(write(target, old));

    // Each branch spoils one thing after the valid setup is in place. The read-only folder keeps
    // its execute bit, so the file inside can still be reached and only creating or replacing
    // entries is refused.
    if (fault == "source missing")
        source = dir.filePath("nothing.mdb");
    else if (fault == "folder missing")
        target = dir.filePath("Gone/new.mdbB");
    else if (fault == "folder read-only")
        QVERIFY(QFile::setPermissions(dir.filePath("Back"), QFile::ReadOwner | QFile::ExeOwner));
    else if (fault == "file read-only")
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner));
    else if (fault == "folder")
        target = dir.filePath("Back");

    QStringList reports;
    CopyHooks hooks;
    hooks.report = [&](const QString& m) { reports << m; };
    int result;
    {
        // Permission bits do not stop a process with root's override, so the read-only rows need
        // an ordinary user's rights. The block ends this object's life before the clean-up and the
        // checks.
        WithoutFileOverride ordinaryUser;
        QVERIFY(ordinaryUser.ok());
        result = CopyFileChunked(source, target, hooks);
    }
    // This comes before the comparisons because a failing QCOMPARE returns at once, and
    // QTemporaryDir could not empty a folder without write permission.
    QFile::setPermissions(dir.filePath("Back"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(result, 0);
    QCOMPARE(reports, QStringList{QStringLiteral("اشکال در ايجاد نسخه پشتيباني") + "\r\n" + description});
    // Nothing lost, nothing half-written left about.
    QCOMPARE(read(dir.filePath("Back/old.mdbB")), old);
    QCOMPARE(read(dir.filePath("db2.mdb")), bytes(20000, 3));
    QCOMPARE(strays(dir.filePath("Back"), {"old.mdbB"}), QStringList());
    QCOMPARE(strays(dir.path(), {"db2.mdb"}), QStringList());
    QVERIFY(!QFile::exists(dir.filePath("Gone")));
}

void TestBackupCopy::diskFullKeepsDestination()
{
    QTemporaryDir dir;
    const QString source = dir.filePath("db2.mdb");
    const QString target = dir.filePath("old.mdbB");
    QVERIFY(write(source, bytes(200000, 5)));
    const QByteArray old = bytes(1000, 6);
    QVERIFY(write(target, old));
    QStringList reports;
    CopyHooks hooks;
    hooks.report = [&](const QString& m) { reports << m; };
    int result;
    {
        // The disk fills up half-way through the copy.
        FileSizeLimit full(100000);
        QVERIFY(full.ok());
        result = CopyFileChunked(source, target, hooks);
    }
    QCOMPARE(result, 0);
    // The limit applies to file size, so the expected text is the one for an oversized file, not
    // the one for a device without space.
    QCOMPARE(reports, QStringList{QStringLiteral("اشکال در ايجاد نسخه پشتيباني") + "\r\nFile too large"});
    QCOMPARE(read(target), old);
    QCOMPARE(strays(dir.path(), {"db2.mdb", "old.mdbB"}), QStringList());
}

void TestBackupCopy::noSecondCopyWhileRunning()
{
    QTemporaryDir dir;
    const QString source = dir.filePath("db2.mdb");
    QVERIFY(write(source, bytes(40000, 9)));
    // -1 means the second copy has not been tried; the copy's own results in these tests are 0 and
    // 1.
    int inner = -1;
    QStringList innerReports;
    CopyHooks hooks;
    hooks.yield = [&] {
        // 40000 bytes make ten chunks and so ten yields; only the first one starts the nested
        // copy.
        if (inner != -1)
            return;
        // Between two chunks the event loop may run anything, a second click included.
        QVERIFY(CopyRunning());
        CopyHooks second;
        second.report = [&](const QString& m) { innerReports << m; };
        inner = CopyFileChunked(source, dir.filePath("second.mdbB"), second);
    };
    QCOMPARE(CopyFileChunked(source, dir.filePath("first.mdbB"), hooks), 1);
    QCOMPARE(inner, 0);
    QCOMPARE(innerReports.size(), 1);
    // Only the heading is compared, so the wording of the reason after it may change.
    QVERIFY(innerReports.constFirst().startsWith(QStringLiteral("اشکال در ايجاد نسخه پشتيباني") + "\r\n"));
    QVERIFY(!QFile::exists(dir.filePath("second.mdbB")));
    QCOMPARE(read(dir.filePath("first.mdbB")), bytes(40000, 9));
    QVERIFY(!CopyRunning());
}

void TestBackupCopy::killedCopyLeavesNoHiddenFile_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("over an older backup") << true;
    QTest::newRow("to a new name") << false;
}

// A copy killed half-way, as by a power cut or the task manager, with megabytes already written.
void TestBackupCopy::killedCopyLeavesNoHiddenFile()
{
    QFETCH(bool, targetExists);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("Back"));
    const QString source = dir.filePath("db2.mdb");
    const QString target = dir.filePath("Back/old.mdbB");
    QVERIFY(write(source, bytes(4 << 20, 11)));
    const QByteArray old = bytes(3000, 12);
    if (targetExists)
        QVERIFY(write(target, old));

    // The copy runs in a child process so that it can be killed without ending the test.
    QProcess copier;
    // Chunk 600 of about 1000: two blocks of the copy are on disk.
    copier.start(QStringLiteral(KELVRA_COPIER), {source, target, "600"});
    QByteArray said;
    // The output may arrive in pieces and each read drains it, so the pieces are collected until
    // the whole word and its newline are there.
    QTRY_VERIFY_WITH_TIMEOUT((said += copier.readAllStandardOutput()).contains("copying\n"), 20000);
    copier.kill();
    QVERIFY(copier.waitForFinished(20000));
    // A crash exit shows that the kill ended the copier; had it finished by itself, the checks
    // below would prove nothing about interruption.
    QCOMPARE(copier.exitStatus(), QProcess::CrashExit);

    const QStringList expected = targetExists ? QStringList{"old.mdbB"} : QStringList();
    QCOMPARE(strays(dir.filePath("Back"), expected), QStringList());
    QCOMPARE(strays(dir.path(), {"db2.mdb"}), QStringList());
    QCOMPARE(read(target), targetExists ? old : QByteArray("<missing>"));

    // The next backup goes through as ever.
    QCOMPARE(CopyFileChunked(source, target), 1);
    QCOMPARE(read(target), bytes(4 << 20, 11));
    QCOMPARE(strays(dir.filePath("Back"), {"old.mdbB"}), QStringList());
}

// What a copy killed on a file system without unnamed files leaves: a named file of ours, beside the
// backup or the database. The next copy removes those, but never one a running copy holds, nor a file
// of another name.
void TestBackupCopy::nextCopyRemovesStaleCopies()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("Back"));
    QVERIFY(QDir(dir.path()).mkdir("DB"));
    const QString source = dir.filePath("DB/DB2.mdb");
    QVERIFY(write(source, bytes(9000, 13)));
    // Ab12Cd, zz9YY0 and Run123 are all six letters or digits, and of these only the locked Run123
    // may survive. The suffixes "notes.txt" and "abc" do not have that shape, so those files must
    // stay.
    QVERIFY(write(dir.filePath("Back/.kelvra-copy-Ab12Cd"), bytes(9000, 14)));
    QVERIFY(write(dir.filePath("DB/.kelvra-copy-zz9YY0"), bytes(5000, 15)));
    QVERIFY(write(dir.filePath("Back/.kelvra-copy-Run123"), bytes(100, 16)));
    QVERIFY(write(dir.filePath("Back/.kelvra-copy-notes.txt"), "mine"));
    QVERIFY(write(dir.filePath("Back/.kelvra-copy-abc"), "mine too"));
    // A copy of another program on the same folder, still running: it holds its file locked.
    const int running =
        ::open(QFile::encodeName(dir.filePath("Back/.kelvra-copy-Run123")).constData(), O_RDONLY);
    QVERIFY(running >= 0);
    // A flock lock belongs to the open file description, so it also conflicts with a separate open
    // in this same process. That lets the test stand in for another program.
    QCOMPARE(::flock(running, LOCK_EX | LOCK_NB), 0);

    // The descriptor stays open during the copy, since closing it drops the lock. The result is
    // compared only after the close, so a failed check cannot leak the descriptor.
    const int copied = CopyFileChunked(source, dir.filePath("Back/new.mdbB"));
    ::close(running);
    QCOMPARE(copied, 1);
    QCOMPARE(read(dir.filePath("Back/new.mdbB")), bytes(9000, 13));
    QStringList left = strays(dir.filePath("Back"), {"new.mdbB"});
    // Sorting puts the names in plain character order, capitals first, to match the list below.
    left.sort();
    QCOMPARE(left, (QStringList{".kelvra-copy-Run123", ".kelvra-copy-abc", ".kelvra-copy-notes.txt"}));
    QCOMPARE(strays(dir.filePath("DB"), {"DB2.mdb"}), QStringList());
}

// The main function it generates creates a QCoreApplication and needs no display. The moc file is
// included below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestBackupCopy)
#include "test_backupcopy.moc"
