#include "ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The real program, started as a clinic starts it, in a program folder of its own.
class TestProgram : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void secondCopyRefused();
    void foreignDatabaseFileStopsProgram();
};

namespace {
QProcessEnvironment environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KELVRA_AUTOANSWER", "1");
    return env;
}

QString installIn(const QTemporaryDir& folder)
{
    const QString exe = QDir(folder.path()).filePath("Kelvra");
    return QFile::copy(QStringLiteral(KELVRA_EXE), exe) ? exe : QString();
}
} // namespace

// Two copies in one program folder: the second says so and ends, the first runs on.
void TestProgram::secondCopyRefused()
{
    QTemporaryDir folder;
    const QString exe = installIn(folder);
    QVERIFY(!exe.isEmpty());
    const QProcessEnvironment env = environment();

    QProcess first;
    first.setProcessEnvironment(env);
    first.setWorkingDirectory(QDir::tempPath()); // the program finds its own folder
    first.start(exe, {});
    QVERIFY(first.waitForStarted());
    // Past the lock and the databases: the files are there.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir(folder.path()).filePath("sample.mdb")), 20000);
    QTest::qWait(300);
    QCOMPARE(first.state(), QProcess::Running);

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(exe, {});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    const QString said = QString::fromUtf8(second.readAllStandardError());
    QVERIFY2(said.contains(QStringLiteral("message [Warnnig] برنامه در حال اجراست")), qPrintable(said));

    QTest::qWait(300);
    QCOMPARE(first.state(), QProcess::Running);
    first.kill();
    QVERIFY(first.waitForFinished(10000));

    // With the first gone, a new copy starts normally (the lock left by the killed one is stale).
    QProcess third;
    third.setProcessEnvironment(env);
    third.start(exe, {});
    QVERIFY(third.waitForStarted());
    QTest::qWait(1500);
    QCOMPARE(third.state(), QProcess::Running);
    QVERIFY(!QString::fromUtf8(third.readAllStandardError()).contains("Warnnig"));
    third.kill();
    third.waitForFinished(10000);
}

void TestProgram::foreignDatabaseFileStopsProgram()
{
    QTemporaryDir folder;
    const QString exe = installIn(folder);
    QVERIFY(!exe.isEmpty());
    QVERIFY(QDir(folder.path()).mkdir("DB"));
    const QByteArray letter = "Dear clinic, this is not a database.\n";
    {
        QFile f(QDir(folder.path()).filePath("DB/DB2.mdb"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(letter);
    }
    QProcess kelvra;
    kelvra.setProcessEnvironment(environment());
    kelvra.start(exe, {});
    QVERIFY(kelvra.waitForFinished(20000));
    QCOMPARE(kelvra.exitCode(), 1);
    const QString said = QString::fromUtf8(kelvra.readAllStandardError());
    QVERIFY2(said.contains("message [Kelvra205]") && said.contains("DB/DB2.mdb"), qPrintable(said));
    QFile f(QDir(folder.path()).filePath("DB/DB2.mdb"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), letter);
    // Nothing else was written either: the missing files wait for a good start.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"Kelvra"});
    QCOMPARE(QDir(folder.path() + "/DB").entryList(QDir::Files), QStringList{"DB2.mdb"});
}

QTEST_GUILESS_MAIN(TestProgram)
#include "test_program.moc"
