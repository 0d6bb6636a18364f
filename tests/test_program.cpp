#include "CrashWriter.h"
#include "Faults.h"
#include "ProgramFolder.h"
#include "Unversioned.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

// The real program, started as a clinic starts it, in a program folder of its own. The test hook
// KELVRA_AUTOANSWER answers its boxes and has it say when its main window is on screen.
class TestProgram : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void secondCopyRefused();
    void secondCopyRefusedWhenFilesBesideDatabasesDeleted();
    void foreignDatabaseFileStopsProgram();
    void fileSizeLimitIsAnError();
    void foreignObjectsNamedAtStart();
    void startsAfterCrashDuringCommit_data();
    void startsAfterCrashDuringCommit();
    void damagedFileNamedAfterStart();
    void sharedCodesNamedAtStart();
};

namespace {
QProcessEnvironment environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KELVRA_AUTOANSWER", "1");
    return env;
}

QString installIn(const QString& folder, const QString& program = QStringLiteral(KELVRA_EXE))
{
    const QString exe = QDir(folder).filePath(QFileInfo(program).fileName());
    return QFile::copy(program, exe) ? exe : QString();
}

QString installIn(const QTemporaryDir& folder)
{
    return installIn(folder.path());
}

// One start of the program, with what it has said on standard error so far.
class Run
{
public:
    explicit Run(const QString& exe, const QProcessEnvironment& env = environment())
    {
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(QDir::tempPath()); // the program finds its own folder
        m_process.start(exe, {});
    }
    ~Run()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    QProcess& process() { return m_process; }
    QString said()
    {
        m_said += m_process.readAllStandardError();
        return QString::fromUtf8(m_said);
    }
    bool mainWindowShown() { return shown(QStringLiteral("Frm1")); }
    bool shown(const QString& window) { return said().contains(QStringLiteral("shown %1\n").arg(window)); }

private:
    QProcess m_process;
    QByteArray m_said;
};
} // namespace

// Two copies on one program folder: the second says so and ends, the first runs on, whatever temporary
// folder the second was started with.
void TestProgram::secondCopyRefused()
{
    QTemporaryDir folder;
    const QString exe = installIn(folder);
    QVERIFY(!exe.isEmpty());

    Run first(exe);
    QTRY_VERIFY_WITH_TIMEOUT(first.mainWindowShown(), 20000);

    QTemporaryDir otherTemp;
    QProcessEnvironment elsewhere = environment();
    elsewhere.insert("TMPDIR", otherTemp.path());
    for (const QProcessEnvironment& env : {environment(), elsewhere}) {
        Run second(exe, env);
        QVERIFY(second.process().waitForFinished(20000));
        QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process().exitCode(), 0);
        QVERIFY2(second.said().contains(QStringLiteral("message [Warnnig] برنامه در حال اجراست")),
                 qPrintable(second.said()));
        QVERIFY(!second.mainWindowShown());
        QCOMPARE(first.process().state(), QProcess::Running);
    }
    first.process().kill();
    QVERIFY(first.process().waitForFinished(10000));

    // With the first gone, a new copy starts normally (the lock left by the killed one is stale).
    Run third(exe, elsewhere);
    QTRY_VERIFY_WITH_TIMEOUT(third.mainWindowShown(), 20000);
    QVERIFY2(!third.said().contains("Warnnig"), qPrintable(third.said()));
    QCOMPARE(third.process().state(), QProcess::Running);
}

// A user who deletes every file of the DB folder that is not a database (the lock file an earlier version
// left there among them) while a copy runs cannot start a second copy on the same databases.
void TestProgram::secondCopyRefusedWhenFilesBesideDatabasesDeleted()
{
    QTemporaryDir folder;
    const QString exe = installIn(folder);
    QVERIFY(!exe.isEmpty());
    QVERIFY(QDir(folder.path()).mkdir("DB"));
    {
        QFile earlier(QDir(folder.path()).filePath("DB/.Kelvra.lock"));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
    }

    Run first(exe);
    QTRY_VERIFY_WITH_TIMEOUT(first.mainWindowShown(), 20000);
    QDir db(folder.path() + "/DB");
    for (const QString& name : db.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!name.endsWith(".mdb"))
            QVERIFY2(db.remove(name), qPrintable(name));
    }
    QCOMPARE(db.entryList(QDir::Files | QDir::Hidden), (QStringList{"DB.mdb", "DB2.mdb"}));

    Run second(exe);
    QVERIFY(second.process().waitForFinished(20000));
    QCOMPARE(second.process().exitCode(), 0);
    QVERIFY2(second.said().contains(QStringLiteral("message [Warnnig] برنامه در حال اجراست")),
             qPrintable(second.said()));
    QVERIFY(!second.mainWindowShown());
    QCOMPARE(first.process().state(), QProcess::Running);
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
    Run kelvra(exe);
    QVERIFY(kelvra.process().waitForFinished(20000));
    QCOMPARE(kelvra.process().exitCode(), 1);
    const QString said = kelvra.said();
    QVERIFY2(said.contains("message [Kelvra205]") && said.contains("DB/DB2.mdb"), qPrintable(said));
    QFile f(QDir(folder.path()).filePath("DB/DB2.mdb"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), letter);
    // Nothing else was written either: the missing files wait for a good start.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"Kelvra"});
    QCOMPARE(QDir(folder.path() + "/DB").entryList(QDir::Files | QDir::Hidden),
             QStringList{"DB2.mdb"});
}

// A start that cannot write its first database past the file size limit says so and ends, rather than
// being killed without a word.
void TestProgram::fileSizeLimitIsAnError()
{
    QTemporaryDir folder;
    const QString exe = installIn(folder);
    QVERIFY(!exe.isEmpty());
    QProcess kelvra;
    kelvra.setProcessEnvironment(environment());
    kelvra.setChildProcessModifier([] {
        const rlimit limit{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    kelvra.start(exe, {});
    QVERIFY(kelvra.waitForFinished(20000));
    const QString said = QString::fromUtf8(kelvra.readAllStandardError());
    QCOMPARE(kelvra.exitStatus(), QProcess::NormalExit);
    QCOMPARE(kelvra.exitCode(), 1);
    QVERIFY2(said.contains("message [Kelvra205]") && said.contains(QStringLiteral("ساخته نشد")),
             qPrintable(said));
    // Nothing half-made is left for the next start to take for a database.
    QCOMPARE(QDir(folder.path() + "/DB").entryList({"*.mdb*"}, QDir::Files), QStringList{});
}

// A trigger or view put into the clinic's examinee file from outside is named in a warning once the main
// window is up, and the program goes on; a file as the program made it starts without one.
void TestProgram::foreignObjectsNamedAtStart()
{
    ProgramFolder folder;
    const QString exe = folder.file("Kelvra");
    QVERIFY(QFile::copy(QStringLiteral(KELVRA_EXE), exe));
    const QString warning = QStringLiteral("message [Kelvra205] در بانک اطلاعات آزمودني ها (DB/DB2.mdb) چيزي "
                                           "هست که ساخته برنامه نيست: ");
    {
        Run clean(exe);
        QTRY_VERIFY_WITH_TIMEOUT(clean.mainWindowShown(), 20000);
        QVERIFY2(!clean.said().contains("ساخته برنامه نيست"), qPrintable(clean.said()));
    }
    QVERIFY(ProgramFolder::exec(folder.file("DB/DB2.mdb"),
                                "CREATE TRIGGER keep_one AFTER INSERT ON IDE BEGIN DELETE FROM IDE WHERE "
                                "ID <> new.ID; END"));
    QVERIFY(ProgramFolder::exec(folder.file("DB/DB2.mdb"), "CREATE VIEW everyone AS SELECT * FROM IDE"));
    Run kelvra(exe);
    QTRY_VERIFY_WITH_TIMEOUT(kelvra.mainWindowShown(), 20000);
    // Told once the window is up.
    QTRY_VERIFY2(kelvra.said().contains(warning + QStringLiteral("تريگر keep_one، نماي everyone.")),
                 qPrintable(kelvra.said()));
    QCOMPARE(kelvra.process().state(), QProcess::Running);
}

void TestProgram::startsAfterCrashDuringCommit_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("unfinished");
    QTest::addColumn<QString>("rows");
    QTest::newRow("examinees") << "DB/DB2.mdb"
                               << QStringList{"UPDATE IDE SET FName = 'lost'", "DELETE FROM Answer",
                                              "INSERT INTO IDE (Code, FName) VALUES ('9', 'lost')"}
                               << "SELECT Code || ':' || FName FROM IDE ORDER BY ID";
    QTest::newRow("settings") << "DB/DB.mdb" << QStringList{"UPDATE Theme SET TH = '7', Name = 'lost'"}
                              << "SELECT TH || ':' || Name FROM Theme";
    QTest::newRow("items") << "kelvra.adz" << QStringList{"DELETE FROM QUS WHERE code <> '1'"}
                           << "SELECT code || ':' || QU FROM QUS ORDER BY rowid";
    QTest::newRow("display options (Kelvra and logoedit)")
        << "sample.mdb" << QStringList{"UPDATE Test SET ch1 = 1, Establishment_Logo = x'ffd8ff'"}
        << "SELECT ch1 || ':' || ifnull(hex(Establishment_Logo), 'none') FROM Test";
}

// A program killed in the middle of a commit leaves a hot journal beside the file. Kelvra (and logoedit,
// for its file) starts as usual, and the file holds what its last finished commit wrote.
void TestProgram::startsAfterCrashDuringCommit()
{
    QFETCH(QString, file);
    QFETCH(QStringList, unfinished);
    QFETCH(QString, rows);
    ProgramFolder folder;
    const QString exe = installIn(folder.path());
    QVERIFY(!exe.isEmpty());
    const QString path = folder.file(file);
    QVERIFY(ProgramFolder::exec(folder.file("DB/DB2.mdb"),
                                "INSERT INTO IDE (Code, FName) VALUES ('1', 'Sara'), ('2', 'Dara')"));
    QVERIFY(
        ProgramFolder::exec(folder.file("DB/DB2.mdb"), "INSERT INTO Answer (Code, \"1\") VALUES ('1', '5')"));
    QVERIFY(ProgramFolder::exec(folder.file("DB/DB.mdb"), "UPDATE Theme SET Name = 'clinic'"));
    const QStringList committed = ProgramFolder::column(path, rows);
    QVERIFY(!committed.isEmpty());

    QStringList programs{exe};
    if (file == QLatin1String("sample.mdb"))
        programs << installIn(folder.path(), QStringLiteral(LOGOEDIT_EXE));
    for (const QString& program : std::as_const(programs)) {
        QVERIFY(CrashDuringCommit(path, unfinished));
        Run run(program);
        const QString window = program == exe ? QStringLiteral("Frm1") : QStringLiteral("Frmpicture");
        QTRY_VERIFY2_WITH_TIMEOUT(run.shown(window) || run.process().state() == QProcess::NotRunning,
                                  qPrintable(run.said()), 20000);
        QVERIFY2(run.shown(window) && !run.said().contains("message ["), qPrintable(run.said()));
        QVERIFY(!QFile::exists(path + "-journal"));
        QCOMPARE(ProgramFolder::column(path, rows), committed);
        QCOMPARE(
            ProgramFolder::column(path, "SELECT name FROM sqlite_master WHERE name LIKE 'kelvra_crash%'"),
            QStringList{});
        QCOMPARE(ProgramFolder::column(path, "PRAGMA integrity_check"), QStringList{"ok"});
    }
}

// A file damaged where the start-up check does not look: the program starts, then says which file is
// damaged and that a backup is to be restored.
void TestProgram::damagedFileNamedAfterStart()
{
    ProgramFolder folder;
    const QString exe = installIn(folder.path());
    QVERIFY(!exe.isEmpty());
    QVERIFY(DamageExamineeIndex(folder.file("DB/DB2.mdb")));
    Run kelvra(exe);
    QTRY_VERIFY_WITH_TIMEOUT(kelvra.said().contains("message [Kelvra205]") ||
                                 kelvra.process().state() == QProcess::NotRunning,
                             20000);
    const QString said = kelvra.said();
    QVERIFY2(said.contains("DB/DB2.mdb") && said.contains(QStringLiteral("نسخه پشتيبان")), qPrintable(said));
    // Said once, about that file alone, with the program running on.
    QCOMPARE(said.count("message ["), 1);
    QTRY_VERIFY_WITH_TIMEOUT(kelvra.mainWindowShown(), 20000);
    QCOMPARE(kelvra.process().state(), QProcess::Running);
}

// A clinic's file from before schema versions, where two examinees share a code: the program starts, names
// the code, and keeps both.
void TestProgram::sharedCodesNamedAtStart()
{
    ProgramFolder folder;
    const QString exe = installIn(folder.path());
    QVERIFY(!exe.isEmpty());
    QVERIFY(MakeUnversioned(folder));
    const QString db2 = folder.file("DB/DB2.mdb");
    QVERIFY(ProgramFolder::exec(
        db2, "INSERT INTO IDE (Code, FName) VALUES ('5', 'Sara'), ('6', 'Dara'), ('5', 'Nima')"));
    Run kelvra(exe);
    QTRY_VERIFY_WITH_TIMEOUT(kelvra.said().contains("message [Kelvra205]") ||
                                 kelvra.process().state() == QProcess::NotRunning,
                             20000);
    QTRY_VERIFY_WITH_TIMEOUT(kelvra.mainWindowShown(), 20000);
    const QString said = kelvra.said();
    QVERIFY2(said.contains("DB/DB2.mdb") && said.contains(QStringLiteral("«5»")) &&
                 !said.contains(QStringLiteral("«6»")),
             qPrintable(said));
    QCOMPARE(kelvra.process().state(), QProcess::Running);
    QCOMPARE(ProgramFolder::column(db2, "SELECT Code || FName FROM IDE ORDER BY ID"),
             (QStringList{"5Sara", "6Dara", "5Nima"}));
    QVERIFY(QFile::exists(db2 + ".before-upgrade"));
}

QTEST_GUILESS_MAIN(TestProgram)
#include "test_program.moc"
