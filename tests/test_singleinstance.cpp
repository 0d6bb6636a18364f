#include "ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Two real copies of the program in one program folder: the second says so and ends, the first runs on.
class TestSingleInstance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void secondCopyRefused();
};

void TestSingleInstance::secondCopyRefused()
{
    QTemporaryDir folder;
    const QString exe = QDir(folder.path()).filePath("Kelvra");
    QVERIFY(QFile::copy(QStringLiteral(KELVRA_EXE), exe));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KELVRA_AUTOANSWER", "1");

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

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_singleinstance.moc"
