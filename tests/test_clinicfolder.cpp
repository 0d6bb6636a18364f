#include "ClinicFolder.h"
#include "MachineSettings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// Where the clinic's files are: beside a copy in a build or dist folder, in the user's data folder or
// KELVRA_HOME for an installed one. The rule on its own, the first start's preparation, and the real
// program started from an installed layout.
class TestClinicFolder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rule_data();
    void rule();
    void installedIsMarkedBesideThePrograms();
    void workstationSettingsFile();
    void prepareBringsMissingSkinsAndKeepsTheClinics();
    void prepareReportsAFolderThatCannotBeMade();
    void sharedFolderGivesTheGroupWhatIsCreated();
    void installedProgramMakesItsClinicFolder_data();
    void installedProgramMakesItsClinicFolder();
};

void TestClinicFolder::rule_data()
{
    QTest::addColumn<QString>("programs");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("kelvraHome");
    QTest::addColumn<QString>("xdgDataHome");
    QTest::addColumn<QString>("expected");

    // Has to equal the homeFolder literal in rule(), since the expected paths below are built from
    // it.
    const QString home = QStringLiteral("/home/nurse");
    // A developer's or a clinic's variables never move a self-contained copy's files.
    QTest::newRow("build folder") << "/src/kelvra/build/program" << false << "" << "" << "/src/kelvra/build/program";
    // The trailing slash of the programs folder is dropped from the result as well.
    QTest::newRow("dist folder, variables set")
        << "/src/kelvra/dist/Kelvra/" << false << "/srv/clinic" << "/data" << "/src/kelvra/dist/Kelvra";
    QTest::newRow("installed") << "/usr/lib/kelvra" << true << "" << "" << home + "/.local/share/Kelvra";
    QTest::newRow("installed, XDG_DATA_HOME")
        << "/usr/lib/kelvra" << true << "" << "/data/nurse/" << "/data/nurse/Kelvra";
    // The base directory rules take a relative value as not set.
    QTest::newRow("installed, relative XDG_DATA_HOME")
        << "/usr/lib/kelvra" << true << "" << "data" << home + "/.local/share/Kelvra";
    // KELVRA_HOME wins over XDG_DATA_HOME and names the clinic folder itself, while XDG_DATA_HOME
    // is a base below which a Kelvra folder is used: /srv/clinic stays as it is, but /data would
    // give /data/Kelvra.
    QTest::newRow("installed, KELVRA_HOME") << "/usr/lib/kelvra" << true << "/srv/clinic" << "/data" << "/srv/clinic";
    // The double slash collapses, clinic/.. cancels out and the final slash goes, which leaves
    // /srv/north.
    QTest::newRow("installed, KELVRA_HOME cleaned")
        << "/usr/lib/kelvra" << true << "/srv//clinic/../north/" << "" << "/srv/north";
    // Unlike a relative XDG_DATA_HOME, a relative KELVRA_HOME counts and is resolved against
    // currentFolder, /work/here.
    QTest::newRow("installed, relative KELVRA_HOME")
        << "/usr/lib/kelvra" << true << "clinic" << "" << "/work/here/clinic";
    // Blanks alone count as not set, so the choice falls through to XDG_DATA_HOME.
    QTest::newRow("installed, blank KELVRA_HOME")
        << "/usr/lib/kelvra" << true << "  " << "/data" << "/data/Kelvra";
}

void TestClinicFolder::rule()
{
    QFETCH(QString, programs);
    QFETCH(bool, installed);
    QFETCH(QString, kelvraHome);
    QFETCH(QString, xdgDataHome);
    QFETCH(QString, expected);
    ClinicFolder::Where where;
    where.programsFolder = programs;
    where.installed = installed;
    where.kelvraHome = kelvraHome;
    where.xdgDataHome = xdgDataHome;
    where.homeFolder = QStringLiteral("/home/nurse");
    where.currentFolder = QStringLiteral("/work/here");
    QCOMPARE(ClinicFolder::clinicFolderFor(where), expected);
}

void TestClinicFolder::installedIsMarkedBesideThePrograms()
{
    QTemporaryDir programs;
    QVERIFY(!ClinicFolder::isInstalled(programs.path()));
    // The marker is left empty: its presence is what counts, not its content.
    QFile marker(QDir(programs.path()).filePath(ClinicFolder::InstalledMarker));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    QVERIFY(ClinicFolder::isInstalled(programs.path()));
}

// A copy of its own keeps Kelvra.ini beside its programs, whatever its case; an installed copy reads the
// administrator's file in /etc/kelvra, never one beside the programs, which only root could edit.
void TestClinicFolder::workstationSettingsFile()
{
    QTemporaryDir programs;
    QCOMPARE(MachineSettings::fileFor(programs.path(), false), programs.filePath("Kelvra.ini"));
    QFile beside(programs.filePath("KELVRA.INI"));
    QVERIFY(beside.open(QIODevice::WriteOnly));
    beside.close();
    QCOMPARE(MachineSettings::fileFor(programs.path(), false), programs.filePath("KELVRA.INI"));
    QCOMPARE(MachineSettings::fileFor(programs.path(), true), QString("/etc/kelvra/Kelvra.ini"));
}

void TestClinicFolder::prepareBringsMissingSkinsAndKeepsTheClinics()
{
    QTemporaryDir programs, clinic;
    // False on a failed open or a short write. The QFile closes as the lambda returns, so the
    // bytes are on disk before prepare reads them.
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    QVERIFY(write(programs.filePath("Paper.skn"), "shipped paper"));
    QVERIFY(write(programs.filePath("Retro.skn"), "shipped retro"));
    // Not a skin, so it must stay behind; the exact listing below would show it.
    QVERIFY(write(programs.filePath("Kelvra"), "a program"));
    // The clinic's own edit of a skin, in another spelling, stays.
    QVERIFY(write(clinic.filePath("paper.SKN"), "the clinic's paper"));

    QVERIFY(ClinicFolder::prepare(clinic.path(), programs.path()));
    // paper.SKN has to count as Paper.skn already being there, or both spellings would be listed.
    // The name sort is case-sensitive, which puts Retro.skn before paper.SKN.
    QCOMPARE(QDir(clinic.path()).entryList(QDir::Files, QDir::Name), (QStringList{"Retro.skn", "paper.SKN"}));
    QFile retro(clinic.filePath("Retro.skn"));
    QVERIFY(retro.open(QIODevice::ReadOnly));
    QCOMPARE(retro.readAll(), QByteArray("shipped retro"));
    QFile paper(clinic.filePath("paper.SKN"));
    QVERIFY(paper.open(QIODevice::ReadOnly));
    QCOMPARE(paper.readAll(), QByteArray("the clinic's paper"));
    QVERIFY(QFileInfo(clinic.filePath("Back")).isDir());

    // A later start, after a skin was added to the package, brings only that one.
    QVERIFY(write(programs.filePath("Mac.skn"), "shipped mac"));
    // This time the Back folder exists already, and prepare has to accept that too.
    QVERIFY(ClinicFolder::prepare(clinic.path(), programs.path()));
    QCOMPARE(QDir(clinic.path()).entryList(QDir::Files, QDir::Name),
             (QStringList{"Mac.skn", "Retro.skn", "paper.SKN"}));
}

void TestClinicFolder::prepareReportsAFolderThatCannotBeMade()
{
    // Below a plain file: no folder can be made there, not even by root.
    QTemporaryDir programs;
    QFile file(programs.filePath("plain"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString clinic = programs.filePath("plain/Kelvra");
    const Result prepared = ClinicFolder::prepare(clinic, programs.path());
    QVERIFY(!prepared);
    QVERIFY2(prepared.message().contains(clinic), qPrintable(prepared.message()));
}

void TestClinicFolder::sharedFolderGivesTheGroupWhatIsCreated()
{
    QTemporaryDir top;
    // Fixes the umask so that the modes of new folders are known, and keeps the previous value to
    // put back further down.
    const mode_t before = ::umask(022);
    // Keeps the permission and set-ID bits and masks off the file type. A failed stat gives 0,
    // which matches none of the modes expected below.
    const auto mode = [](const QString& path) {
        struct stat info;
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
    };
    // Because the mode is set explicitly, a changed umask cannot widen these files; group write
    // can appear on them only if their own mode is changed.
    const auto create = [&](const QString& path) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.close();
        // As SQLite makes a database, whatever the umask.
        ::chmod(QFile::encodeName(path).constData(), 0644);
        return mode(path);
    };
    // A private folder: left as it is.
    const QString own = top.filePath("own");
    QVERIFY(QDir().mkpath(own + "/DB"));
    create(own + "/DB/DB2.mdb");
    ClinicFolder::shareWithGroupIfShared(own);
    QCOMPARE(mode(own + "/DB/DB2.mdb"), mode_t(0644));
    // umask returns the value it replaces, so this shows that the call for a private folder left
    // the umask alone.
    QCOMPARE(::umask(022), mode_t(022));

    // A group's folder (set-group-ID, group-writable): what the start made, and what comes after, the
    // group can read and write.
    const QString shared = top.filePath("shared");
    QVERIFY(QDir().mkpath(shared));
    // Set after mkpath, whose result depends on the umask. 02770 is set-group-ID plus full access
    // for owner and group, and nothing for others.
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 02770), 0);
    QVERIFY(QDir().mkdir(shared + "/DB"));
    create(shared + "/DB/DB2.mdb");
    create(shared + "/sample.mdb");
    ClinicFolder::shareWithGroupIfShared(shared);
    // Reads the umask the call left and restores the old one in the same step, ahead of the
    // checks, which return early on failure.
    const mode_t afterwards = ::umask(before);
    // DB was made as 0755 under umask 022 and must have gained group write. The mask drops the
    // set-group-ID bit it may inherit from its parent.
    QCOMPARE(mode(shared + "/DB") & 0777, mode_t(0775));
    QCOMPARE(mode(shared + "/DB/DB2.mdb"), mode_t(0664));
    QCOMPARE(mode(shared + "/sample.mdb"), mode_t(0664));
    // Under 002 a file created later with 0666 becomes 0664, writable by the group.
    QCOMPARE(afterwards, mode_t(002));
}

void TestClinicFolder::installedProgramMakesItsClinicFolder_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("clinic"); // below the test's scratch folder; empty: the programs folder

    // Each row points its variable at the same data folder below the scratch folder, so the third
    // column shows how differently the two variables are used.
    QTest::newRow("installed, the user's data folder") << true << "XDG_DATA_HOME" << "data/Kelvra";
    QTest::newRow("installed, KELVRA_HOME") << true << "KELVRA_HOME" << "data";
    QTest::newRow("not installed, KELVRA_HOME set") << false << "KELVRA_HOME" << "";
}

void TestClinicFolder::installedProgramMakesItsClinicFolder()
{
    QFETCH(bool, installed);
    QFETCH(QString, variable);
    QFETCH(QString, clinic);

    QTemporaryDir scratch;
    const QDir top(scratch.path());
    QVERIFY(top.mkpath("lib/kelvra") && top.mkpath("home"));
    const QDir programs(top.filePath("lib/kelvra"));
    // Run from a copy, so that the marker and the skins can be put beside it without touching the
    // build folder.
    QVERIFY(QFile::copy(QStringLiteral(KELVRA_EXE), programs.filePath("Kelvra")));
    const QDir shipped(qEnvironmentVariable("KELVRA_SKIN_DIR"));
    const QStringList skins = shipped.entryList({"*.skn"}, QDir::Files, QDir::Name);
    // With no skins the comparison of the two lists at the end would prove nothing.
    QVERIFY(!skins.isEmpty());
    for (const QString& skin : skins)
        QVERIFY(QFile::copy(shipped.filePath(skin), programs.filePath(skin)));
    if (installed) {
        QFile marker(programs.filePath(ClinicFolder::InstalledMarker));
        QVERIFY(marker.open(QIODevice::WriteOnly));
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KELVRA_AUTOANSWER", "1");
    env.insert("HOME", top.filePath("home"));
    // Both variables are cleared before the row's own is set, so the tester's environment cannot
    // decide the outcome.
    env.remove("KELVRA_HOME");
    env.remove("XDG_DATA_HOME");
    env.insert(variable, top.filePath("data"));
    QProcess kelvra;
    kelvra.setProcessEnvironment(env);
    kelvra.setWorkingDirectory(top.path());
    kelvra.start(programs.filePath("Kelvra"), {});
    QByteArray said;
    // readAllStandardError empties the buffer, so each poll appends to what came before; the
    // awaited line may arrive in pieces.
    QTRY_VERIFY_WITH_TIMEOUT((said += kelvra.readAllStandardError()).contains("shown Frm1\n"), 20000);
    kelvra.kill();
    // Waits for the process to be gone before its files are examined and the scratch folder is
    // removed.
    kelvra.waitForFinished(10000);

    const QDir made(clinic.isEmpty() ? programs.path() : top.filePath(clinic));
    for (const char* file : {"DB/DB.mdb", "DB/DB2.mdb", "kelvra.adz", "sample.mdb"})
        QVERIFY2(QFileInfo(made.filePath(file)).isFile(), qPrintable(made.filePath(file)));
    QCOMPARE(made.entryList({"*.skn"}, QDir::Files, QDir::Name), skins);
    if (installed) {
        QVERIFY(QFileInfo(made.filePath("Back")).isDir());
        // Nothing of the clinic's beside the programs.
        QCOMPARE(programs.entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{});
        QVERIFY(!programs.exists("sample.mdb"));
    } else {
        // KELVRA_HOME named this folder, yet a copy that is not installed must not even create it.
        QVERIFY(!top.exists("data"));
    }
}

// The windows open in the child process, so a core application is enough here; QProcess and the
// timed wait use its event loop.
QTEST_GUILESS_MAIN(TestClinicFolder)
#include "test_clinicfolder.moc"
