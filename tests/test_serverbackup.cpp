// The backup window with the clinic's tables on a PostgreSQL server of the test's own: a backup made by
// pg_dump comes back through pg_restore with its restore row; what is not a backup of the clinic is
// refused with the database untouched; missing programs are named; a restore that hangs is ended.
#include "AuditTrail.h"
#include "BackupCheck.h"
#include "Child.h"
#include "Dialogs.h"
#include "ExamineeStore.h"
#include "Frmbackup.h"
#include "PgServer.h"
#include "ScopedVariable.h"
#include "ProgramFolder.h"
#include "ProgramSetup.h"
#include "ServerBackup.h"
#include "ServerSchema.h"
#include "StoreChoice.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {
// Owner of the test databases made here, and the user the clinic's own address logs in as. The
// helper dump() and the lock holder further down log in as PgServer::Superuser instead.
const QString Role = QStringLiteral("kelvra_clinic");
const QString App = QStringLiteral("Kelvra205");
const QString ErrorTitle = QStringLiteral("خطا");
const QString BackupMade = QStringLiteral("نسخه پشتيبان تهيه گرديد");
const QString TargetExists =
    QStringLiteral("فايل پشتيباني با اين نام قبلا ايجاد شده آيا ميخواهيد اين فايل را جايگزين کنيد؟");
const QString RestoreQuestion = QStringLiteral("آيا ميخواهيد اطلاعات را بازيابي کنيد؟");
const QString RestoreDone = QStringLiteral("بازيابي اطلاعات انجام شد");
const QString RestoreFailed = QStringLiteral("عدم موفقيت در بازيابي اطلاعات \n");

// Gives a box in the same kind|title|text form as shown(), with the kind fixed to "message".
// Comparing whole lists of these checks the number and the order of the boxes as well as their
// words.
QString box(const QString& title, const QString& text)
{
    return "message|" + title + "|" + text;
}

QStringList shown()
{
    QStringList out;
    for (const auto& s : Dialogs::shown())
        out << s.kind + "|" + s.title + "|" + s.text;
    return out;
}

// A file that cannot be opened reads as "<missing>" and not as empty. That lets the refusal test
// compare a path before and after even when no file was ever there, and tells an absent file from
// one cut to nothing.
QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A short write counts as failure: the number of bytes taken has to equal the size of the content.
bool write(const QString& path, const QByteArray& content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

} // namespace

// One server serves the whole run, while each test function, and each data row of it, gets a new
// database and program folder from init(). The tests press the window's real buttons and judge the
// outcome from three sides: the recorded message boxes, the rows the server holds, and the files
// in Back.
class TestServerBackup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void connectionInfoQuotesValues();
    void backupChangeRestoreGivesBackedUpRows();
    void backupFromBeforeLaterTablesRestores();
    void backupAndRestoreCarryAdministrations();
    void restoreRefusesWhatIsNoClinicBackup_data();
    void restoreRefusesWhatIsNoClinicBackup();
    void missingProgramsNamed_data();
    void missingProgramsNamed();
    void hangingRestoreEndedDatabaseKept_data();
    void hangingRestoreEndedDatabaseKept();

private:
    // Opens a backup window that counts its copyFinished signals into m_copies. The window has no
    // parent, so the test deletes it, or cleanup() does.
    Frmbackup* openBackup();
    // Every examinee row and answer row of the clinic's database, as another program reads them.
    QStringList clinicRows();
    QStringList auditRows();
    // Runs pg_dump of a database into file; empty when it went well, else why not.
    QString dump(const QString& database, const QString& file, const QStringList& more = {});

    PgServer m_server;
    // Never set back, so that every init() arrives at a database name this server has not had yet.
    int m_databases = 0;
    QString m_database;
    std::unique_ptr<ProgramFolder> m_folder;
    // How often copyFinished came since init(), or since a test set it back to 0 between its
    // backup and its restore.
    int m_copies = 0;
};

// A skip here skips every test of the class, so a machine without the server programs reports a
// skip and no failure. A missing Qt driver does fail: with the server programs there, the setup is
// expected to be whole.
void TestServerBackup::initTestCase()
{
    if (!PgServer::installed())
        QSKIP(qPrintable(QStringLiteral("PostgreSQL 15 server programs not installed in %1; "
                                        "scripts/setup.sh --tests installs them")
                             .arg(PgServer::programDir())));
    QVERIFY2(QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")),
             "Qt's PostgreSQL driver is missing (libqt6sql6-psql, installed by scripts/setup.sh)");
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    PrepareApplication();
}

// Builds the state all tests start from: a program folder, a database with the clinic's tables,
// two examinees with answers, and dialogs that are recorded. The order matters, since the store
// has to be chosen before a window opens and the tables made before rows go in.
void TestServerBackup::init()
{
    m_folder = std::make_unique<ProgramFolder>(ProgramFolder::WithSkins);
    // The tests write and dump straight into Back, and neither QFile nor pg_dump makes a folder
    // that is not there.
    QDir().mkpath(m_folder->file("Back"));
    // A quote, a backslash and a blank in the database's name: the connection string must carry them.
    m_database = QStringLiteral("clinic %1 o'ne\\il").arg(++m_databases);
    QVERIFY2(m_server.createDatabase(m_database, Role), qPrintable(m_server.error()));
    // The address goes through the same parser a configured URI does, so the quote, the backslash
    // and the blank have to survive being written into a URI and read out again.
    const auto address = ParseServerUri(m_server.socketUri(m_database, Role), QStringLiteral("test"));
    QVERIFY2(address, qPrintable(address.message()));
    StoreChoice choice;
    choice.onServer = true;
    choice.server = address.value();
    // Process-wide state: the windows and the ExamineeStore objects below are given no address and
    // work on this choice. cleanup() puts it back.
    SetCurrentStore(choice);
    const Result prepared = PrepareServer(address.value());
    QVERIFY2(prepared, qPrintable(prepared.message()));
    // Two examinees with one row in each of three tables, which is where the six rows of
    // clinicRows() come from. Item 205 lies in B2 while items 1 and 102 lie in Answer, so a
    // restore that forgot one of the answer tables would show.
    QVERIFY(m_server.exec({"INSERT INTO \"IDE\" (\"Code\", \"FName\") VALUES ('1', 'Roya'), ('2', 'Sina')",
                           "INSERT INTO \"Answer\" (\"Code\", \"1\", \"102\") VALUES ('1', '5', '0'), ('2', '3', '6')",
                           "INSERT INTO \"B2\" (\"Code\", \"205\") VALUES ('1', '2'), ('2', '4')"},
                          m_database));
    // The tests read boxes back with shown() and answer questions ahead with setNextAnswer, so
    // recording has to be on before the first window opens.
    Dialogs::setRecording(true);
    Dialogs::clearShown();
    m_copies = 0;
}

// Runs after a failed test too. A failing QCOMPARE returns at once and leaves its window open and
// its settings changed, so whatever a test may have altered for the whole process is put back
// here.
void TestServerBackup::cleanup()
{
    // The cast gives null for top-level widgets of other kinds, and deleting null does nothing.
    // The windows go first, while the store and the program folder they were opened on are still
    // there.
    for (QWidget* w : QApplication::topLevelWidgets())
        delete qobject_cast<Frmbackup*>(w);
    Dialogs::setRecording(false);
    SetCurrentStore(StoreChoice());
    // The fallback folders and the silence limit are static and outlive the test that set them.
    // Left at 3000 ms, the limit would end a slow but healthy pg_dump in a later test; 5 * 60 *
    // 1000 is five minutes.
    PgTools::setFallbackFolders(QString());
    ToolProcess::setSilenceLimit(5 * 60 * 1000);
    m_folder.reset();
}

Frmbackup* TestServerBackup::openBackup()
{
    // The clock is fixed at 14:05:30 on 27 July 2023, so nothing the window takes from the time
    // differs from run to run.
    auto* w = new Frmbackup(nullptr, [] { return QDateTime(QDate(2023, 7, 27), QTime(14, 5, 30)); });
    connect(w, &Frmbackup::copyFinished, this, [this] { ++m_copies; });
    w->show();
    return w;
}

// Joins three tables into one list of text lines: the constant o keeps IDE before Answer before
// B2, and the ID orders the rows within each. After init() it begins with "IDE|1|Roya" and
// "IDE|2|Sina", and examinee 1 has "Answer|1|5|0" and "B2|1|2". The coalesce is needed because
// joining text to a null gives null, which would lose the whole line. Columns not named here are
// not compared.
QStringList TestServerBackup::clinicRows()
{
    return m_server.column(
        "SELECT t || '|' || r FROM (SELECT 1 AS o, 'IDE' AS t, \"ID\" AS i, \"Code\" || '|' || coalesce(\"FName\", '') "
        "AS r FROM \"IDE\" UNION ALL SELECT 2, 'Answer', \"ID\", \"Code\" || '|' || coalesce(\"1\", '') || '|' || "
        "coalesce(\"102\", '') FROM \"Answer\" UNION ALL SELECT 3, 'B2', \"ID\", \"Code\" || '|' || "
        "coalesce(\"205\", '') FROM \"B2\") AS all_rows ORDER BY o, i",
        m_database);
}

// One "action|new value" line for each row of the trail, oldest first. An empty list therefore
// means that nothing was written to it.
QStringList TestServerBackup::auditRows()
{
    return m_server.column("SELECT \"Action\" || '|' || coalesce(\"New\", '') FROM \"AuditLog\" ORDER BY \"ID\"",
                           m_database);
}

// Makes a backup without the window, so a test can choose what is in it. The program is looked for
// through PgTools, which means a test that empties PATH has to call this first. What is in more
// goes after the usual arguments, as in --schema-only.
QString TestServerBackup::dump(const QString& database, const QString& file, const QStringList& more)
{
    const auto program = PgTools::find("pg_dump");
    if (!program)
        return program.message();
    // The address is filled field by field and turned into one argument by ConnectionInfo, which
    // quotes the awkward database name. Put together by hand, the blank in that name would end the
    // value early.
    ServerAddress address;
    address.host = m_server.socketDirectory();
    address.port = m_server.port();
    address.database = database;
    address.user = PgServer::Superuser;
    QProcess p;
    p.start(program.value(), QStringList{"--format=custom", "--dbname=" + ConnectionInfo(address), "--file=" + file} + more);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString::fromLocal8Bit(p.readAllStandardError());
    return QString();
}

void TestServerBackup::connectionInfoQuotesValues()
{
    ServerAddress address;
    address.host = "/tmp/pg sock";
    address.port = 5433;
    address.database = "clinic o'ne\\il";
    address.user = "desk";
    // The options are in the form Qt's driver takes, parted by semicolons with each value already
    // quoted. ConnectionInfo has to turn the semicolons into blanks and leave the quoting alone,
    // as quoting again would double the backslash before the quote.
    address.options = "sslmode='require';application_name='it\\'s'";
    // Every value stands in single quotes, with a backslash before each quote and each backslash
    // inside it: o'ne\il comes out as o\'ne\\il. These are the rules by which libpq reads a
    // connection string.
    QCOMPARE(ConnectionInfo(address), QStringLiteral("host='/tmp/pg sock' port='5433' dbname='clinic o\\'ne\\\\il' "
                                                     "user='desk' sslmode='require' application_name='it\\'s'"));
    // Nothing of a password, and the file always absolute: a name beginning with '-' stays a name.
    QDir::setCurrent(m_folder->path());
    // A relative name is made absolute from the current folder, which was just set to the program
    // folder. Passed as it stands, "--help.mdbB" or "-c.mdbB" would be read by the program as an
    // option.
    const QStringList dumped = DumpArguments(address, "--help.mdbB");
    QCOMPARE(dumped.constLast(), "--file=" + m_folder->file("--help.mdbB"));
    QCOMPARE(RestoreArguments(address, "-c.mdbB").constLast(), m_folder->file("-c.mdbB"));
    QVERIFY(!dumped.join(' ').contains("password"));
}

void TestServerBackup::backupChangeRestoreGivesBackedUpRows()
{
    const QStringList backedUp = clinicRows();
    // Guards the comparison at the end: without rows here, an empty database after the restore
    // would pass as equal.
    QCOMPARE(backedUp.size(), 6);
    const QString target = m_folder->file("Back/clinic.mdbB");
    // With a file already at the target, the window has to ask before it replaces it. The answer
    // given ahead below is for that question.
    QVERIFY(write(target, "an older backup"));

    Frmbackup* w = openBackup();
    child<QLineEdit>(w, "Text1")->setText(target);
    Dialogs::setNextAnswer(QMessageBox::Yes);
    child<QPushButton>(w, "VisualButtonEx2")->click();
    QCOMPARE(shown(), (QStringList{box(App, TargetExists), box(App, BackupMade)}));
    QCOMPARE(m_copies, 1);
    // Archives of pg_dump's custom format begin with these five letters, so the older text has
    // really been replaced.
    QVERIFY(read(target).startsWith("PGDMP"));
    // The temporary file took the backup's place; nothing else is left beside it.
    QCOMPARE(QDir(m_folder->file("Back")).entryList(QDir::Files | QDir::Hidden), QStringList{"clinic.mdbB"});
    // The first window is closed before the second opens, as the program's user would do, and the
    // restore starts from a window with no state of the backup in it.
    delete w;

    // The clinic goes on: an examinee removed, one added, a name changed.
    QVERIFY(m_server.exec({"DELETE FROM \"IDE\" WHERE \"Code\" = '1'", "DELETE FROM \"Answer\" WHERE \"Code\" = '1'",
                           "UPDATE \"IDE\" SET \"FName\" = 'Sina2' WHERE \"Code\" = '2'",
                           "INSERT INTO \"IDE\" (\"Code\") VALUES ('3')"},
                          m_database));
    // Makes sure the changes can be seen in clinicRows(), so that equality after the restore means
    // something was brought back.
    QVERIFY(clinicRows() != backedUp);

    Dialogs::clearShown();
    m_copies = 0;
    w = openBackup();
    child<QLineEdit>(w, "Text2")->setText(target);
    Dialogs::setNextAnswer(QMessageBox::Yes);
    child<QPushButton>(w, "VisualButtonEx3")->click();
    QCOMPARE(shown(), (QStringList{box(App, RestoreQuestion), box(App, RestoreDone)}));
    QCOMPARE(m_copies, 1);
    // Examinee 1 is back, the name is Sina again and examinee 3, added after the backup, is gone:
    // a restore replaces the rows and does not merge them.
    QCOMPARE(clinicRows(), backedUp);

    // The trail was empty when the backup was made and the changes above went past the program, so
    // the restore row stands alone. It names the file that was restored.
    QCOMPARE(auditRows(), QStringList{"restore|" + target});

    // The restore row is chained as every row is.
    const QStringList cells = m_server.column(
        "SELECT concat_ws(chr(31), \"ID\", \"At\", \"Workstation\", \"User\", \"Action\", \"Hash\") FROM \"AuditLog\"",
        m_database).constFirst().split(QChar(31));
    // The record is built again from the stored cells so its hash can be worked out independently.
    // The cells are found by position, and concat_ws leaves nulls out, so each of the six columns
    // has to hold a value or the later ones would shift.
    AuditRecord row;
    row.id = cells.at(0).toLongLong();
    row.at = cells.at(1);
    row.workstation = cells.at(2);
    row.user = cells.at(3);
    row.action = cells.at(4);
    row.newValue = target;
    // The first argument stands for the hash of the row before, and this row has none before it.
    // Any difference between what was hashed and what was stored, such as another time or user,
    // would give another hash.
    QCOMPARE(cells.at(5), AuditChain::hashOf(QString(), row));
    // Codes are still one examinee's each, and the tables are as a start finds them.
    QVERIFY(!m_server.exec({"INSERT INTO \"IDE\" (\"Code\") VALUES ('2')"}, m_database));
    // The check a workstation makes at its start accepts the restored tables.
    QVERIFY(PrepareServer(CurrentStore().server));
}

// A clinic whose tables were made before the second typing and the trail came: its backup is Kelvra's own
// as it was then, restores, and the start's check makes the tables it lacks.
void TestServerBackup::backupFromBeforeLaterTablesRestores()
{
    // Takes the database back to version 1: the later tables go and the version row says so. The
    // dump that follows then holds neither, and the restore has to accept their absence.
    QVERIFY(m_server.exec({"DROP TABLE \"SecondEntry\"", "DROP TABLE \"Verification\"", "DROP TABLE \"AuditLog\"",
                           "DROP TABLE \"ItemTime\"", "DROP TABLE \"Administration\"",
                           "DROP TABLE \"AdministrationAnswer\"", "DROP TABLE \"ClinicValue\"",
                           "UPDATE kelvra_schema SET version = 1"},
                          m_database));
    const QString path = m_folder->file("Back/earlier.mdbB");
    // Made by pg_dump directly, so that the backup holds the old tables as they are with no part
    // played by the window.
    QCOMPARE(dump(m_database, path), QString());
    const QStringList backedUp = clinicRows();
    QVERIFY(m_server.exec({"DELETE FROM \"IDE\" WHERE \"Code\" = '2'"}, m_database));
    Frmbackup* w = openBackup();
    child<QLineEdit>(w, "Text2")->setText(path);
    Dialogs::setNextAnswer(QMessageBox::Yes);
    child<QPushButton>(w, "VisualButtonEx3")->click();
    QCOMPARE(shown(), (QStringList{box(App, RestoreQuestion), box(App, RestoreDone)}));
    QCOMPARE(clinicRows(), backedUp);
    // The backup brought no AuditLog table, so the missing tables must have been made before this
    // row could be written.
    QCOMPARE(auditRows(), QStringList{"restore|" + path});
    QCOMPARE(m_server.column("SELECT count(*) FROM \"SecondEntry\"", m_database), QStringList{"0"});
    QCOMPARE(m_server.column("SELECT count(*) FROM \"Administration\"", m_database), QStringList{"0"});
    // The backup carried version 1, and completing the tables raises it to the version of this
    // build.
    QCOMPARE(m_server.column("SELECT version FROM kelvra_schema", m_database),
             QStringList{QString::number(ServerSchemaVersion)});
}

// An examinee's earlier administrations and item times are in the server's backup, and its restore brings
// them back after he was deleted.
void TestServerBackup::backupAndRestoreCarryAdministrations()
{
    const ItemTimes spent{{1, 900}};
    {
        // Each store lives in a block of its own, so none is in use while the window dumps the
        // tables or replaces them.
        ExamineeStore store;
        // Item 1 is rated 4, archived as administration 1, and then rated 6. The two values differ
        // so that the restored archive cannot be mistaken for the restored current answers.
        QVERIFY(store.saveAnswers("2", {{1, StoredAnswer::rated(4)}}, nullptr, &spent).ok());
        QCOMPARE(store.archiveAdministration("2").value(), 1);
        QVERIFY(store.saveAnswers("2", {{1, StoredAnswer::rated(6)}}).ok());
    }
    const QString target = m_folder->file("Back/administrations.mdbB");
    Frmbackup* w = openBackup();
    child<QLineEdit>(w, "Text1")->setText(target);
    child<QPushButton>(w, "VisualButtonEx2")->click();
    // There was no file at this target, so the question about replacing is not asked and no answer
    // is set for it.
    QCOMPARE(shown(), QStringList{box(App, BackupMade)});
    delete w;
    {
        ExamineeStore store;
        QVERIFY(store.remove("2").ok());
    }
    // Removing the examinee took the archived answers along. Whatever is found after the restore
    // can have come from the backup alone.
    QCOMPARE(m_server.column("SELECT count(*) FROM \"AdministrationAnswer\"", m_database), QStringList{"0"});

    Dialogs::clearShown();
    w = openBackup();
    child<QLineEdit>(w, "Text2")->setText(target);
    Dialogs::setNextAnswer(QMessageBox::Yes);
    child<QPushButton>(w, "VisualButtonEx3")->click();
    QCOMPARE(shown(), (QStringList{box(App, RestoreQuestion), box(App, RestoreDone)}));
    ExamineeStore store;
    const QVector<Administration> kept = store.administrations("2").value();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.at(0).number, 1);
    const ExamineeAnswers first = store.administrationAnswers("2", 1).value();
    QCOMPARE(first.at(1), StoredAnswer::rated(4));
    QCOMPARE(first.at(205), StoredAnswer::rated(4)); // as the clinic's rows had it
    QCOMPARE(store.answers("2").value().at(1), StoredAnswer::rated(6));
    QCOMPARE(store.itemTimes("2", 1).value(), spent);
}

// The kind chooses how the test makes the file, and named is text the refusal has to contain, so
// each row also checks that the right reason is given.
void TestServerBackup::restoreRefusesWhatIsNoClinicBackup_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("named");
    QTest::newRow("text file") << "text" << "نسخه پشتيبان سرور PostgreSQL نيست";
    QTest::newRow("a file backup of the examinee database") << "file backup" << "نسخه پشتيبان سرور PostgreSQL نيست";
    QTest::newRow("dump of another database") << "other database" << "TABLE public.notes";
    QTest::newRow("clinic with a trigger added") << "trigger" << "FUNCTION public keep_none()، TRIGGER public Answer keep_none";
    QTest::newRow("tables without their rows") << "schema only" << "رديف هاي جدول";
    QTest::newRow("one table only") << "one table" << "جدول kelvra_schema در اين نسخه پشتيبان نيست";
    QTest::newRow("made by a newer version") << "newer" << QStringLiteral("نسخه %1 است").arg(ServerSchemaVersion + 1);
    // Nothing the listing names, yet both would come back on the live server: a default that fills in the
    // server's user and a condition that refuses some answers.
    QTest::newRow("a default and a condition added")
        << "default and check"
        << "قيد check ((\"1\" <> '7'::text)) در جدول Answer، تعريف ستون IDE.FName (text default current_user)";
    QTest::newRow("a column made otherwise") << "column type" << "تعريف ستون B2.205 (character varying (1))";
    QTest::newRow("an index made otherwise") << "index" << "تعريف ايندکس IDE_FName (btree (\"FName\") where (\"FName\" <> ''::text))";
    // No branch of the test handles this kind, so nothing is ever written at the path.
    QTest::newRow("missing") << "missing" << "اين فايل وجود ندارد";
}

void TestServerBackup::restoreRefusesWhatIsNoClinicBackup()
{
    QFETCH(QString, kind);
    QFETCH(QString, named);
    const QString path = m_folder->file("Back/chosen.mdbB");
    if (kind == "text") {
        QVERIFY(write(path, "Dear clinic,\nthis is a letter.\n"));
    } else if (kind == "file backup") {
        QVERIFY(QFile::copy(m_folder->file("DB/DB2.mdb"), path));
    } else if (kind == "other database") {
        QVERIFY(m_server.createDatabase("other", Role));
        QVERIFY(m_server.exec({"CREATE TABLE IF NOT EXISTS notes (t text)"}, "other"));
        QCOMPARE(dump("other", path), QString());
    } else if (kind == "trigger") {
        // A backup made from a database someone gave a trigger that empties IDE on every save.
        QVERIFY(m_server.exec({"CREATE FUNCTION keep_none() RETURNS trigger LANGUAGE plpgsql AS "
                               "'BEGIN DELETE FROM \"IDE\"; RETURN NULL; END'",
                               "CREATE TRIGGER keep_none AFTER INSERT ON \"Answer\" EXECUTE FUNCTION keep_none()"},
                              m_database));
        QCOMPARE(dump(m_database, path), QString());
        // The live database is cleaned again before the restore is tried, so the trigger is in the
        // backup alone. The trigger goes first, as the server will not drop a function that a
        // trigger still uses.
        QVERIFY(m_server.exec({"DROP TRIGGER keep_none ON \"Answer\"", "DROP FUNCTION keep_none()"}, m_database));
    } else if (kind == "schema only") {
        QCOMPARE(dump(m_database, path, {"--schema-only"}), QString());
    } else if (kind == "one table") {
        // The inner quotes belong to pg_dump's pattern: without them it would fold IDE to lower
        // case and match no table.
        QCOMPARE(dump(m_database, path, {"--table=\"IDE\""}), QString());
    } else if (kind == "default and check" || kind == "column type" || kind == "index") {
        // Each change, and what takes it back: the live database is as Kelvra made it when the backup is
        // checked.
        const QList<std::pair<QString, QString>> changes =
            kind == "default and check"
                ? QList<std::pair<QString, QString>>{
                      {"ALTER TABLE \"IDE\" ALTER COLUMN \"FName\" SET DEFAULT current_user",
                       "ALTER TABLE \"IDE\" ALTER COLUMN \"FName\" DROP DEFAULT"},
                      {"ALTER TABLE \"Answer\" ADD CONSTRAINT one CHECK (\"1\" <> '7')",
                       "ALTER TABLE \"Answer\" DROP CONSTRAINT one"}}
            : kind == "column type"
                ? QList<std::pair<QString, QString>>{{"ALTER TABLE \"B2\" ALTER COLUMN \"205\" TYPE varchar(1)",
                                                      "ALTER TABLE \"B2\" ALTER COLUMN \"205\" TYPE text"}}
                : QList<std::pair<QString, QString>>{
                      {"DROP INDEX \"IDE_FName\"", "CREATE INDEX \"IDE_FName\" ON \"IDE\" (\"FName\")"},
                      {"CREATE INDEX \"IDE_FName\" ON \"IDE\" (\"FName\") WHERE \"FName\" <> ''",
                       "DROP INDEX \"IDE_FName\""}};
        for (const auto& change : changes)
            QVERIFY2(m_server.exec({change.first}, m_database), qPrintable(m_server.error()));
        QCOMPARE(dump(m_database, path), QString());
        // Undone in reverse because later changes build on earlier ones. For the index, step 1
        // drops the partial IDE_FName, and then step 0 can create the plain index under the same
        // name; the other way round the name would be taken.
        for (qsizetype i = changes.size() - 1; i >= 0; --i)
            QVERIFY2(m_server.exec({changes.at(i).second}, m_database), qPrintable(m_server.error()));
    } else if (kind == "newer") {
        // The version is raised for the length of the dump and then set back, so the file claims
        // to be newer than the program while the live database does not.
        QVERIFY(m_server.exec({QStringLiteral("UPDATE kelvra_schema SET version = %1").arg(ServerSchemaVersion + 1)},
                              m_database));
        QCOMPARE(dump(m_database, path), QString());
        QVERIFY(m_server.exec({QStringLiteral("UPDATE kelvra_schema SET version = %1").arg(ServerSchemaVersion)},
                              m_database));
    }
    // Taken after every change above is undone, so it shows the database as the window will find
    // it.
    const QStringList before = clinicRows();
    const QByteArray file = read(path);

    Frmbackup* w = openBackup();
    child<QLineEdit>(w, "Text2")->setText(path);
    // No question is expected, yet a Yes is ready: if the check let the file through, the restore
    // would go ahead and the comparisons below would catch it.
    Dialogs::setNextAnswer(QMessageBox::Yes);
    child<QPushButton>(w, "VisualButtonEx3")->click();
    const QStringList seen = shown();
    QCOMPARE(seen.size(), 1);
    // The refusal opens with the common text, and the particular reason follows it.
    QVERIFY2(seen.constFirst().startsWith(box(ErrorTitle, BackupRefusedText)), qPrintable(seen.constFirst()));
    QVERIFY2(seen.constFirst().contains(named), qPrintable(seen.constFirst()));
    // Refused before the question: the database and the file as they were, the window there for another try.
    QCOMPARE(clinicRows(), before);
    QCOMPARE(auditRows(), QStringList());
    QCOMPARE(read(path), file);
    QVERIFY(w->isVisible());
    // A refused file does not count as a finished copy, unlike the failed restore in the hanging
    // test, which does.
    QCOMPARE(m_copies, 0);
}

void TestServerBackup::missingProgramsNamed_data()
{
    QTest::addColumn<bool>("backingUp");
    QTest::newRow("backup") << true;
    QTest::newRow("restore") << false;
}

void TestServerBackup::missingProgramsNamed()
{
    QFETCH(bool, backingUp);
    const QString backup = m_folder->file("Back/clinic.mdbB");
    // Has to come before PATH is emptied, since dump() looks for pg_dump in the same way the
    // window does.
    QCOMPARE(dump(m_database, backup), QString());
    const QByteArray file = read(backup);
    const QStringList before = clinicRows();
    QTemporaryDir empty;
    const ScopedVariable path("PATH", empty.path());
    const QString fallback = empty.path() + "/*/bin";
    // This folder matches the pattern with its star but holds no program. Finding a folder is thus
    // not enough, and the search still has to report the program as missing.
    QVERIFY(QDir().mkpath(empty.path() + "/15/bin"));
    PgTools::setFallbackFolders(fallback);

    Frmbackup* w = openBackup();
    child<QLineEdit>(w, backingUp ? "Text1" : "Text2")->setText(backup);
    Dialogs::setNextAnswer(QMessageBox::Yes);
    child<QPushButton>(w, backingUp ? "VisualButtonEx2" : "VisualButtonEx3")->click();
    const QString program = backingUp ? "pg_dump" : "pg_restore";
    // The message names the program that was looked for and repeats the pattern as it was set,
    // star included. It is the one box shown: the window asks nothing when it cannot do the work
    // anyway.
    QCOMPARE(shown(), QStringList{box(ErrorTitle, QStringLiteral("برنامه %1 پيدا نشد؛ نه در مسيرهاي PATH هست و نه "
                                                                 "در %2. بسته postgresql-client را نصب کنيد.")
                                                      .arg(program, fallback))});
    QCOMPARE(read(backup), file);
    QCOMPARE(clinicRows(), before);
    QCOMPARE(m_copies, 0);
}

void TestServerBackup::hangingRestoreEndedDatabaseKept_data()
{
    QTest::addColumn<bool>("cancelled"); // else it hangs past the silence limit
    QTest::newRow("cancelled with خروج") << true;
    QTest::newRow("silent too long") << false;
}

void TestServerBackup::hangingRestoreEndedDatabaseKept()
{
    QFETCH(bool, cancelled);
    const QString backup = m_folder->file("Back/clinic.mdbB");
    QCOMPARE(dump(m_database, backup), QString());
    // Added after the dump, so a restore that got through would remove examinee 3 and be noticed.
    QVERIFY(m_server.exec({"INSERT INTO \"IDE\" (\"Code\") VALUES ('3')"}, m_database));
    const QStringList before = clinicRows();

    // Another session reading IDE in a long transaction: the restore waits to drop the table.
    const QString name = QStringLiteral("holder");
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase("QPSQL", name);
        holder.setHostName(m_server.socketDirectory());
        holder.setPort(m_server.port());
        holder.setUserName(PgServer::Superuser);
        holder.setDatabaseName(m_database);
        QVERIFY2(holder.open(), qPrintable(holder.lastError().text()));
        QVERIFY(holder.transaction());
        QSqlQuery lock(holder);
        // ACCESS SHARE is the lock a plain SELECT takes. It lets other readers in, so clinicRows()
        // still works, but it stands against the ACCESS EXCLUSIVE lock that dropping the table
        // needs.
        QVERIFY(lock.exec("LOCK TABLE \"IDE\" IN ACCESS SHARE MODE"));

        if (!cancelled)
            ToolProcess::setSilenceLimit(3000);
        Frmbackup* w = openBackup();
        // The click on the restore button returns when the restore has ended, so the cancelling
        // press has to come from a timer that fires while the window keeps handling events.
        QTimer press;
        bool pressed = false;
        connect(&press, &QTimer::timeout, this, [&] {
            // While the restore waits for the lock, the window is still there and its خروج cancels.
            const bool waiting =
                m_server.column("SELECT count(*) FROM pg_locks WHERE NOT granted", m_database) == QStringList{"1"};
            // Pressing waits until the server reports one lock not granted, so it meets a restore
            // that is truly stuck. The pressed flag keeps later ticks from pressing again, when
            // the button may have its ordinary meaning back.
            if (cancelled && waiting && !pressed && child<QProgressBar>(w, "serverProgress")->isVisible()) {
                pressed = true;
                QCOMPARE(child<QPushButton>(w, "Command1")->text(), QStringLiteral("انصراف"));
                child<QPushButton>(w, "Command1")->click();
            }
        });
        press.start(50);
        child<QLineEdit>(w, "Text2")->setText(backup);
        Dialogs::setNextAnswer(QMessageBox::Yes);
        child<QPushButton>(w, "VisualButtonEx3")->click();
        press.stop();
        // The limit of 3000 ms set above appears in the message as 3 seconds.
        const QString why = cancelled ? QStringLiteral("برنامه pg_restore به خواست شما متوقف شد.")
                                      : QStringLiteral("برنامه pg_restore در 3 ثانيه هيچ پيشرفتي گزارش نکرد و متوقف شد.");
        QCOMPARE(shown(), (QStringList{box(App, RestoreQuestion), box(App, RestoreFailed + why)}));
        // Once the question is answered Yes, a restore that fails still ends with copyFinished.
        QCOMPARE(m_copies, 1);
        QVERIFY(!child<QProgressBar>(w, "serverProgress")->isVisible());
        // Gives up the lock on IDE. The block then ends, so the query and the database handle are
        // gone before removeDatabase is called, which Qt requires.
        holder.rollback();
        holder.close();
    }
    QSqlDatabase::removeDatabase(name);
    // The restore's transaction ends with its connection; nothing of it stays.
    QCOMPARE(clinicRows(), before);
    // The restore row belongs to a restore that succeeded, so a cancelled or silent one leaves
    // none.
    QCOMPARE(auditRows(), QStringList());
}

QTEST_MAIN(TestServerBackup)
#include "test_serverbackup.moc"
