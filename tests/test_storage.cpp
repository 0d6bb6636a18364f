/*
 * Exercises the storage classes against real database files: each case builds its own
 * ProgramFolder, opens TableView objects on the files by name, and edits, filters, commits or
 * closes them. What reached the store is then usually read back with ProgramFolder::column, past
 * the views, so a view that merely remembers a value can't pass for one that wrote it. The time
 * spent waiting for locks is shared state in Database: init and some cases run the event loop to
 * begin a new user action with a fresh wait. Cases that swap, lock or inspect the files skip
 * themselves when the store is a server. Views are mostly declared after the folder, so they are
 * destroyed before it.
 */
#include "Catalogue.h"
#include "Database.h"
#include "FieldBinding.h"
#include "LockHolder.h"
#include "ProgramFolder.h"
#include "QuestionnaireLayout.h"
#include "TableView.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QtTest>

#include <cstdio>

namespace {
// These are fragments looked for inside longer messages with contains(), which compares code
// points. The spelling with Arabic yeh must therefore stay the same as in the messages; a Persian
// yeh looks alike and would not match.
const QString InUse = QStringLiteral("در دست برنامه ديگري است");
const QString Damaged = QStringLiteral("آسيب");
const QString Moved = QStringLiteral("از جاي خود برداشته يا با فايل ديگري عوض شده است");

// How many descriptors this process holds open on a file.
int descriptorsOn(const QString& path)
{
    // The entries of /proc/self/fd are links to absolute paths, so the path asked about is made
    // absolute before comparing. A descriptor on a file that was since deleted or renamed over
    // shows a target ending in " (deleted)" and is not counted. Without /proc the result is 0.
    const QString target = QFileInfo(path).absoluteFilePath();
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        n += fd.symLinkTarget() == target ? 1 : 0;
    return n;
}

// A finished database file elsewhere, holding one examinee of the given code.
bool makeOtherExamineeFile(const QString& path, const QString& code)
{
    // The source path is relative, so this works only while the current directory is a program
    // folder whose DB2.mdb exists. Copying that file brings the whole schema along. QFile::copy
    // does not overwrite, so an existing target gives false.
    if (!QFile::copy(QStringLiteral("DB/DB2.mdb"), path))
        return false;
    // The code is pasted into the statement between quotes and so must not contain a quote itself.
    // The DELETE comes first so that examinees copied along don't remain beside the new one.
    return ProgramFolder::exec(path, QStringLiteral("DELETE FROM IDE")) &&
           ProgramFolder::exec(path, QStringLiteral("INSERT INTO IDE (Code) VALUES ('%1')").arg(code));
}
} // namespace

// Qt Test runs the private slots in the order declared, calls init before each run, and takes a
// case's rows from the slot of the same name ending in _data. Those rows multiply with the global
// ones: the 12 codes of filterMatchesLiterally under 2 ways of reading make 24 runs.
class TestStorage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data();
    void initTestCase();
    void init();
    void resolvesWithoutRegardToCase();
    void createsFilesWithFirstRows();
    void keepsExistingFiles();
    void refusesFileThatIsNoDatabase();
    void filterMatchesLiterally_data();
    void filterMatchesLiterally();
    void namesWithoutRegardToCase();
    void answerValuesStayApart();
    void pendingRowAndRefresh();
    void commitIsOnDiskAndVisibleElsewhere();
    void movesAndDelete();
    void boundControlsBothWays();
    void transactionAllOrNothing();
    void valuesKeepTheirKind();
    void fileClosesWithLastView();
    void fileReplacedWhileProgramRuns();
    void closingTellsNoControl();
    void failedReadLeavesNoStaleRow_data();
    void failedReadLeavesNoStaleRow();
    void busyWriteKeepsEdits_data();
    void busyWriteKeepsEdits();
    void waitingForOtherProgramIsBounded();
    void busyFileIsNoDamagedFile();
};

// Every case runs twice: with rows read through the SQLite handle, and through QtSql as where the
// plugin's library is another.
void TestStorage::initTestCase_data()
{
    // init fetches this global column by its name, so the two spellings must agree.
    QTest::addColumn<bool>("handle");
    QTest::newRow("handle") << true;
    QTest::newRow("qtsql") << false;
}

void TestStorage::initTestCase()
{
    // One user action waits up to 5 s in all; the cases here wait less.
    QCOMPARE(Database::busyWait(), 5000);
    // This stays in force for the rest of the run, which is why the default is checked first. A
    // case that needs another wait has to put this one back.
    Database::setBusyWait(300);
    ProgramFolder folder;
    TableView view(DbFiles::Examinees, "IDE");
    QVERIFY(view.open());
    // Debian's Qt plugin and the program share libsqlite3, which the first open has checked.
    if (!ProgramFolder::onServer())
        QVERIFY(Database::readsThroughHandle());
}

void TestStorage::init()
{
    QFETCH_GLOBAL(bool, handle);
    // The choice is static in Database and outlives a case, so it is set again before each run,
    // while no view of the coming case is open yet.
    Database::setReadThroughHandle(handle);
    // Reading the setting back keeps the "handle" run from passing while it really reads through
    // QtSql, which would test one path twice.
    if (!ProgramFolder::onServer())
        QCOMPARE(Database::readsThroughHandle(), handle);
    // Each case is a user action of its own: what the last one waited is not this one's to wait.
    QCoreApplication::processEvents();
}

void TestStorage::resolvesWithoutRegardToCase()
{
    // QSKIP returns from the function, so on a server the rest of the case doesn't run and no
    // folder is made.
    if (ProgramFolder::onServer())
        QSKIP("about the files");
    ProgramFolder folder;
    const QString db2 = folder.file(QStringLiteral("DB/DB2.mdb"));
    // Backslashes count as separators, and directory and file name are each matched without case.
    // The result is the spelling found on disk, as an absolute path.
    QCOMPARE(ResolvePath(QStringLiteral("DB\\DB2.mdb")), db2);
    QCOMPARE(ResolvePath(QStringLiteral("db\\db2.MDB")), db2);
    QCOMPARE(ResolvePath(QStringLiteral("DB/db2.mdb")), db2);
    QCOMPARE(ResolvePath(QStringLiteral("Sample.mdb")), folder.file(QStringLiteral("sample.mdb")));
    QCOMPARE(ResolvePath(folder.path() + QStringLiteral("\\db\\db2.mdb")), db2);
    // A name that does not exist yet keeps the spelling given.
    QCOMPARE(ResolvePath(QStringLiteral("Back\\New.mdbB")), folder.file(QStringLiteral("Back/New.mdbB")));
}

void TestStorage::createsFilesWithFirstRows()
{
    if (ProgramFolder::onServer())
        QSKIP("about the files");
    ProgramFolder folder;
    // Nothing here asks for the files: constructing the ProgramFolder has already made them.
    for (const char* f : {"DB/DB.mdb", "DB/DB2.mdb", "kelvra.adz", "sample.mdb"})
        QVERIFY2(QFile::exists(folder.file(f)), qPrintable(f));
    // Joining the fields in SQL checks several in one string. In SQLite || gives null as soon as
    // one side is null, so "1||" also shows that Name and Adress hold empty text and not null.
    QCOMPARE(ProgramFolder::column(folder.file("DB/DB.mdb"),
                                   "SELECT TH || '|' || Name || '|' || Adress FROM Theme"),
             QStringList{"1||"});
    QCOMPARE(ProgramFolder::column(folder.file("sample.mdb"),
                                   "SELECT ch1 || '|' || ifnull(Establishment_Logo, 'none') FROM Test"),
             QStringList{"0|none"});
    QCOMPARE(ProgramFolder::column(folder.file("kelvra.adz"), "SELECT count(*) FROM QUS"),
             QStringList{"205"});
    QCOMPARE(ProgramFolder::column(folder.file("DB/DB2.mdb"), "SELECT count(*) FROM IDE"), QStringList{"0"});
    // Every item has its field, in the half of the record that holds it.
    const QStringList answer =
        ProgramFolder::column(folder.file("DB/DB2.mdb"), "SELECT name FROM pragma_table_info('Answer')");
    const QStringList b2 =
        ProgramFolder::column(folder.file("DB/DB2.mdb"), "SELECT name FROM pragma_table_info('B2')");
    // Three key columns come before the items in each table: 3 + 102 items (1 to 102) = 105, and 3
    // + 103 items (103 to 205) = 106. The 102 and 103 add up to the 205 rows of QUS, and index 3
    // is the first item.
    QCOMPARE(answer.size(), 105);
    QCOMPARE(b2.size(), 106);
    QCOMPARE(answer.mid(0, 4), (QStringList{"ID", "Code", "Group", "1"}));
    QCOMPARE(answer.last(), QStringLiteral("102"));
    QCOMPARE(b2.at(3), QStringLiteral("103"));
    QCOMPARE(b2.last(), QStringLiteral("205"));
    // The schema text's columns are the questionnaire's layout, item for item in each half.
    QStringList firstHalf{"ID", "Code", "Group"}, secondHalf = firstHalf;
    // The expected lists are built in item order, so the comparison below fails on a field in the
    // wrong table and also on one out of sequence.
    for (int item = 1; item <= Questionnaire::ItemCount; ++item)
        (Questionnaire::AnswerTableOf(item) == Questionnaire::FirstHalfTable ? firstHalf : secondHalf)
            << Questionnaire::AnswerFieldOf(item);
    QCOMPARE(answer, firstHalf);
    QCOMPARE(b2, secondHalf);
    // The start-up check reads the layout from the schema's text; SQLite reads the same from the file.
    for (const QString& name : DbFiles::all()) {
        const QString path = folder.file(ShownFileName(name));
        // Layout is compared in order, tables as well as fields. Rowid order in sqlite_master
        // gives the tables as they were created, and the name pattern leaves out the tables SQLite
        // keeps for itself.
        DbFiles::Layout stored;
        for (const QString& table :
             ProgramFolder::column(path, "SELECT name FROM sqlite_master WHERE type='table' AND "
                                         "name NOT LIKE 'sqlite%' ORDER BY rowid"))
            stored.push_back(
                {table, ProgramFolder::column(
                            path, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table))});
        QCOMPARE(DbFiles::layoutOf(name), stored);
    }
    // Rollback journal, no write-ahead log: the file alone holds every committed row.
    QCOMPARE(ProgramFolder::column(folder.file("DB/DB2.mdb"), "PRAGMA journal_mode"), QStringList{"delete"});
}

void TestStorage::keepsExistingFiles()
{
    if (ProgramFolder::onServer())
        QSKIP("about the files");
    ProgramFolder folder;
    // The values differ from the first row a new file gets (TH 1, empty Name), so a file made anew
    // in place of the kept one would show.
    QVERIFY(ProgramFolder::exec(folder.file("DB/DB.mdb"), "UPDATE Theme SET Name='clinic', TH='4'"));
    QVERIFY(EnsureDatabaseFiles());
    QCOMPARE(ProgramFolder::column(folder.file("DB/DB.mdb"), "SELECT Name || TH FROM Theme"),
             QStringList{"clinic4"});
    // A missing file is made again beside the ones kept.
    QVERIFY(QFile::remove(folder.file("kelvra.adz")));
    // Only kelvra.adz is missing now. The clinic name checked below shows that making one file
    // doesn't reset the others.
    QVERIFY(EnsureDatabaseFiles());
    QVERIFY(QFile::exists(folder.file("kelvra.adz")));
    QCOMPARE(ProgramFolder::column(folder.file("DB/DB.mdb"), "SELECT Name FROM Theme"),
             QStringList{"clinic"});
}

void TestStorage::refusesFileThatIsNoDatabase()
{
    if (ProgramFolder::onServer())
        QSKIP("about the files");
    ProgramFolder folder(ProgramFolder::NoSkins, false);
    QDir().mkpath(folder.file("DB"));
    const QByteArray text = "this is a letter, not a database\n";
    {
        // The block closes the file before the check runs, so that the text has left QFile's
        // buffer and is on disk.
        QFile f(folder.file("DB/DB2.mdb"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    const Result r = EnsureDatabaseFiles();
    QVERIFY(!r);
    QVERIFY2(r.message().contains(QStringLiteral("DB/DB2.mdb")), qPrintable(r.message()));
    QFile f(folder.file("DB/DB2.mdb"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Refusing must not alter the file: it may be someone's document under the wrong name. A
    // leftover file ending in -journal would mean that SQLite had begun a write on it.
    QCOMPARE(f.readAll(), text);
    QVERIFY(!QFile::exists(folder.file("DB/DB2.mdb-journal")));

    // A database without its tables is refused too, naming the table.
    QVERIFY(QFile::remove(folder.file("DB/DB2.mdb")));
    // SQLite creates a file that doesn't exist, so this yields a valid database whose single table
    // is not one of those expected.
    QVERIFY(ProgramFolder::exec(folder.file("DB/DB2.mdb"), "CREATE TABLE other (x)"));
    const Result missing = EnsureDatabaseFiles();
    QVERIFY(!missing);
    QVERIFY2(missing.message().contains(QStringLiteral("IDE")), qPrintable(missing.message()));

    // So is one whose table lacks a field, naming file, table and field; a field spelt in another case
    // is the same field.
    QVERIFY(QFile::remove(folder.file("DB/DB2.mdb")));
    // The incomplete database is removed and a proper one made, which the next statements then
    // change one field at a time.
    QVERIFY(EnsureDatabaseFiles());
    QVERIFY(ProgramFolder::exec(folder.file("DB/DB2.mdb"), "ALTER TABLE IDE RENAME COLUMN Jens TO jENS"));
    QVERIFY(EnsureDatabaseFiles());
    QVERIFY(ProgramFolder::exec(folder.file("DB/DB2.mdb"), "ALTER TABLE IDE DROP COLUMN Tahsil"));
    const Result noField = EnsureDatabaseFiles();
    QVERIFY(!noField);
    for (const char* named : {"DB/DB2.mdb", "IDE", "Tahsil"})
        QVERIFY2(noField.message().contains(QLatin1String(named)), qPrintable(noField.message()));
    // For a moment two fields are missing. Putting Tahsil back leaves "205" in B2 as the only gap,
    // so the message must come from the last field of the last half. The field name needs its
    // double quotes because it starts with a digit.
    QVERIFY(ProgramFolder::exec(folder.file("DB/DB2.mdb"), "ALTER TABLE B2 DROP COLUMN \"205\""));
    QVERIFY(ProgramFolder::exec(folder.file("DB/DB2.mdb"), "ALTER TABLE IDE ADD COLUMN Tahsil TEXT"));
    QVERIFY2(EnsureDatabaseFiles().message().contains(QStringLiteral("205")), "the last answer field");
}

void TestStorage::filterMatchesLiterally_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("plain") << "5";
    // The codes up to "5 " would fall together if they were compared as numbers or trimmed, and
    // then the count would not be 1.
    QTest::newRow("leading zero") << "05";
    QTest::newRow("leading blank") << " 5";
    QTest::newRow("trailing blank") << "5 ";
    QTest::newRow("quote") << "O'Neil";
    // Pasted unescaped into a quoted comparison, this code would make the condition true for all
    // 13 stored rows.
    QTest::newRow("quote injection") << "x' OR '1'='1";
    // Under LIKE this would match "5", "5 " and "5%", giving 3 rows instead of 1; "_" would match
    // both "5" and itself.
    QTest::newRow("percent") << "5%";
    QTest::newRow("underscore") << "_";
    QTest::newRow("backslash") << "a\\b";
    QTest::newRow("persian digits") << QStringLiteral("۱۲۳");
    QTest::newRow("case") << "a12";
    QTest::newRow("long") << QString(500, QLatin1Char('x'));
}

void TestStorage::filterMatchesLiterally()
{
    QFETCH(QString, code);
    ProgramFolder folder;
    // Every code under test is stored together with its near neighbours, so a loose match finds
    // more than one row. "A12" is here only as the neighbour of "a12" and has no data row of its
    // own.
    const QStringList all{"5",
                          "05",
                          " 5",
                          "5 ",
                          "O'Neil",
                          "x' OR '1'='1",
                          "5%",
                          "_",
                          "a\\b",
                          QStringLiteral("۱۲۳"),
                          "A12",
                          "a12",
                          QString(500, QLatin1Char('x'))};
    {
        // The writer is gone at the end of the block, so the view below has to read what was
        // stored.
        TableView writer(DbFiles::Examinees, "IDE");
        QVERIFY(writer.open());
        for (const QString& c : all) {
            writer.addNew();
            writer.setField("Code", c);
            writer.setField("FName", "name of " + c);
            QVERIFY(writer.commit());
        }
    }
    TableView view(DbFiles::Examinees, "IDE");
    QVERIFY(view.open());
    // The field is named in lower case on purpose: names ignore case, values don't.
    QVERIFY(view.setFilter("code", code));
    QCOMPARE(view.recordCount().value(), 1);
    QVERIFY(!view.noCurrentRow());
    QCOMPARE(view.text("Code"), code);
    QCOMPARE(view.text("FName"), "name of " + code);
    // No stored code contains a question mark, so nothing matches. An empty result is a success
    // without a current row, not an error, and fields then read as empty text.
    QVERIFY(view.setFilter("Code", code + "?"));
    QVERIFY(view.noCurrentRow());
    QCOMPARE(view.recordCount().value(), 0);
    QCOMPARE(view.text("Code"), QString());
}

void TestStorage::namesWithoutRegardToCase()
{
    if (ProgramFolder::onServer())
        QSKIP("SQLite matches table names without case; the server as they are made");
    ProgramFolder folder;
    // File, table and field are all spelt differently here from how they were made. The second
    // view uses another spelling and must still see the committed value.
    TableView view("Sample.mdb", "test");
    QVERIFY(view.open());
    QVERIFY(!view.noCurrentRow());
    QVERIFY(view.setField("CH1", true));
    QVERIFY(view.commit());
    TableView other("sample.mdb", "Test");
    QVERIFY(other.open());
    QCOMPARE(other.value("ch1").toBool(), true);
    // An unknown field gives a failed result for writing as well as for filtering, and an unknown
    // table fails already at open.
    QVERIFY(!view.setField("nosuchfield", "x"));
    QVERIFY(!view.setFilter("nosuchfield", "x"));
    TableView missing(DbFiles::Examinees, "NoSuchTable");
    QVERIFY(!missing.open());
}

void TestStorage::answerValuesStayApart()
{
    ProgramFolder folder;
    const QStringList values{"", "0", "1", "2", "3", "4", "5", "6"};
    TableView view(DbFiles::Examinees, "Answer");
    QVERIFY(view.open());
    view.addNew();
    view.setField("Code", "7");
    // The value at index i goes to item i + 1: item 1 gets "", item 2 gets "0", and so on to item
    // 8 with "6".
    for (int i = 0; i < values.size(); ++i)
        view.setField(QString::number(i + 1), values.at(i));
    QVERIFY(view.commit());
    TableView again(DbFiles::Examinees, "Answer");
    QVERIFY(again.open());
    QVERIFY(again.setFilter("Code", "7"));
    for (int i = 0; i < values.size(); ++i)
        QCOMPARE(again.text(QString::number(i + 1)), values.at(i));
    // Empty text is stored as null, so item 1 can't be told from item 102, which was never set.
    // "0" in item 2 is a real answer and must not turn into null on the way.
    QVERIFY(again.value("1").isNull());
    QVERIFY(!again.value("2").isNull());
    QVERIFY(again.value("102").isNull());
    // An answer cleared again is unanswered, not "0".
    again.setField("2", "");
    QVERIFY(again.commit());
    // In this statement "2" has to be in double quotes to mean the field; a bare 2 would be the
    // number.
    QCOMPARE(ProgramFolder::column(folder.file("DB/DB2.mdb"), "SELECT ifnull(\"2\", 'null') FROM Answer"),
             QStringList{"null"});
}

void TestStorage::pendingRowAndRefresh()
{
    ProgramFolder folder;
    TableView view(DbFiles::Examinees, "IDE");
    QVERIFY(view.open());
    QVERIFY(view.noCurrentRow());
    QCOMPARE(view.recordCount().value(), 0);
    view.addNew();
    QVERIFY(view.isPending());
    // The count includes the new row though nothing has been written yet. The refresh below
    // discards it, and the count on disk shows that it never got there.
    QCOMPARE(view.recordCount().value(), 1);
    view.setField("Code", "1");
    QVERIFY(view.refresh());
    QVERIFY(view.noCurrentRow());
    QCOMPARE(view.recordCount().value(), 0);
    QCOMPARE(ProgramFolder::column(folder.file("DB/DB2.mdb"), "SELECT count(*) FROM IDE"), QStringList{"0"});

    // Edits of a stored row are dropped by a refresh too, and refresh clears the filter.
    view.addNew();
    view.setField("Code", "1");
    QVERIFY(view.commit());
    view.addNew();
    view.setField("Code", "2");
    QVERIFY(view.commit());
    // The filter leaves examinee 2 as the current row. After the refresh the count is 2 and the
    // current row is examinee 1, which shows that the filter is gone and the view stands on the
    // first row again.
    QVERIFY(view.setFilter("Code", "2"));
    QCOMPARE(view.recordCount().value(), 1);
    view.setField("FName", "changed");
    QVERIFY(view.refresh());
    QCOMPARE(view.recordCount().value(), 2);
    QCOMPARE(view.text("Code"), QStringLiteral("1"));
    // FName was never stored, so both rows hold null and ifnull turns them into empty text.
    // "changed" would appear here if refresh had written the edit.
    QCOMPARE(ProgramFolder::column(folder.file("DB/DB2.mdb"), "SELECT ifnull(FName,'') FROM IDE"),
             (QStringList{"", ""}));
}

void TestStorage::commitIsOnDiskAndVisibleElsewhere()
{
    ProgramFolder folder;
    TableView a(DbFiles::Examinees, "IDE");
    TableView b(DbFiles::Examinees, "IDE");
    // Both views are open before the row exists, so b can count it only by asking the store again,
    // not from what it read at open.
    QVERIFY(a.open());
    QVERIFY(b.open());
    a.addNew();
    a.setField("Code", "10");
    a.setField("Jens", QStringLiteral("زن"));
    QVERIFY(a.commit());
    QVERIFY(!a.isPending());
    // The store assigns the ID on insert. A commit must bring it into the view, which from then on
    // stands on a stored row.
    QVERIFY(!a.text("ID").isEmpty());
    // Another program's connection sees the row at once.
    QCOMPARE(ProgramFolder::column(folder.file("DB/DB2.mdb"), "SELECT Jens FROM IDE WHERE Code='10'"),
             QStringList{QStringLiteral("زن")});
    QCOMPARE(b.recordCount().value(), 1);
    // And rows written by another program are seen by the views.
    QVERIFY(ProgramFolder::exec(folder.file("DB/DB2.mdb"), "INSERT INTO IDE (Code) VALUES ('11')"));
    QVERIFY(b.moveLast());
    QCOMPARE(b.text("Code"), QStringLiteral("11"));
    // An edit of the current row is written by commit.
    a.setField("Jens", QStringLiteral("مرد"));
    QVERIFY(a.commit());
    QCOMPARE(ProgramFolder::column(folder.file("DB/DB2.mdb"), "SELECT Jens FROM IDE WHERE Code='10'"),
             QStringList{QStringLiteral("مرد")});
}

void TestStorage::movesAndDelete()
{
    ProgramFolder folder;
    // Answer rows, where two may carry one code (IDE keeps a code to one examinee).
    TableView view(DbFiles::Examinees, "Answer");
    QVERIFY(view.open());
    // Code 1 is stored twice, first and third, to make "the first match" and "all matches"
    // different things for the deletions below.
    for (const char* c : {"1", "2", "1", "3"}) {
        view.addNew();
        view.setField("Code", QString::fromLatin1(c));
        view.setField("Group", QStringLiteral("n") + QString::fromLatin1(c));
        QVERIFY(view.commit());
    }
    QVERIFY(view.moveFirst());
    QStringList order;
    // Moving on from the last row succeeds and leaves no current row, which is what ends this
    // loop; a failed move would end the case at the QVERIFY.
    while (!view.noCurrentRow()) {
        order << view.text("Code");
        QVERIFY(view.moveNext());
    }
    QCOMPARE(order, (QStringList{"1", "2", "1", "3"}));
    QVERIFY(view.moveLast());
    QCOMPARE(view.text("Code"), QStringLiteral("3"));

    // Deleting under a filter removes the first matching row only.
    QVERIFY(view.setFilter("Code", "1"));
    QCOMPARE(view.recordCount().value(), 2);
    const QString firstId = view.text("ID");
    // The deletion moves the view to the next row under the same filter, the other row with code
    // 1. Rows 2 and 3 outside the filter stay on disk, and deleting with no row left gives a
    // failure.
    QVERIFY(view.deleteCurrent());
    QVERIFY(!view.noCurrentRow());
    QVERIFY(view.text("ID") != firstId);
    QCOMPARE(view.recordCount().value(), 1);
    QCOMPARE(ProgramFolder::column(folder.file("DB/DB2.mdb"), "SELECT Code FROM Answer ORDER BY ID"),
             (QStringList{"2", "1", "3"}));
    QVERIFY(view.deleteCurrent());
    QVERIFY(view.noCurrentRow());
    QVERIFY(!view.deleteCurrent());
}

void TestStorage::boundControlsBothWays()
{
    ProgramFolder folder;
    // The controls are declared before the views, so the views that hold bindings to them are
    // destroyed first.
    QLineEdit code, name;
    QCheckBox flag;
    TableView view(DbFiles::Examinees, "IDE");
    QVERIFY(view.open());
    Bind(&view, &code, "code");
    Bind(&view, &name, "FName");
    // The new row has to be there before text is set: a bound control writes into the current row,
    // and without one there is nowhere for the text to go.
    view.addNew();
    code.setText("42");
    name.setText("Sara");
    QCOMPARE(view.text("Code"), QStringLiteral("42"));
    QVERIFY(view.commit());
    // Controls follow the row in each direction: a new row empties them, setField fills them, and
    // a filter without a match empties them again.
    view.addNew();
    QCOMPARE(code.text(), QString());
    view.setField("Code", "43");
    QCOMPARE(code.text(), QStringLiteral("43"));
    QVERIFY(view.commit());
    QVERIFY(view.setFilter("Code", "42"));
    QCOMPARE(name.text(), QStringLiteral("Sara"));
    QVERIFY(view.setFilter("Code", "none"));
    QCOMPARE(code.text(), QString());
    QCOMPARE(name.text(), QString());

    TableView display(DbFiles::Display, "Test");
    QVERIFY(display.open());
    Bind(&display, &flag, "ch1");
    // The first row of Test is made with ch1 at 0, so the box must start unchecked. Checking it
    // changes the row in the view, and commit brings that to disk as 1.
    QVERIFY(!flag.isChecked());
    flag.setChecked(true);
    QVERIFY(display.commit());
    QCOMPARE(ProgramFolder::column(folder.file("sample.mdb"), "SELECT ch1 FROM Test"), QStringList{"1"});
}

void TestStorage::transactionAllOrNothing()
{
    ProgramFolder folder;
    TableView ide(DbFiles::Examinees, "IDE");
    TableView answer(DbFiles::Examinees, "Answer");
    QVERIFY(ide.open());
    QVERIFY(answer.open());
    // The store refuses the second write: the first must not stay behind.
    QVERIFY(ProgramFolder::exec(
        folder.file("DB/DB2.mdb"),
        "CREATE TRIGGER refuse BEFORE INSERT ON IDE BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
    answer.addNew();
    answer.setField("Code", "1");
    ide.addNew();
    ide.setField("Code", "1");
    {
        // The block ends without t.commit(), and leaving it that way rolls the transaction back.
        // Inside the block the Answer view already counts its row as written.
        StoreTransaction t(ide.database());
        QVERIFY(t.started());
        QVERIFY(answer.commit());
        QVERIFY(!answer.isPending());
        const Result r = ide.commit();
        QVERIFY(!r);
        QVERIFY(r.message().contains("disk is full"));
    }
    QCOMPARE(ProgramFolder::column(folder.file("DB/DB2.mdb"), "SELECT count(*) FROM Answer"),
             QStringList{"0"});
    // Both views are back where they were before the attempt.
    QVERIFY(answer.isPending());
    QCOMPARE(answer.text("Code"), QStringLiteral("1"));
    QVERIFY(ide.isPending());

    QVERIFY(ProgramFolder::exec(folder.file("DB/DB2.mdb"), "DROP TRIGGER refuse"));
    {
        // The same two views are committed again without entering anything anew. Here t.commit()
        // is needed, since otherwise the end of the block would undo both writes.
        StoreTransaction t(ide.database());
        QVERIFY(answer.commit());
        QVERIFY(ide.commit());
        QVERIFY(t.commit());
    }
    QCOMPARE(ProgramFolder::column(folder.file("DB/DB2.mdb"), "SELECT count(*) FROM Answer"),
             QStringList{"1"});
    QCOMPARE(ProgramFolder::column(folder.file("DB/DB2.mdb"), "SELECT count(*) FROM IDE"), QStringList{"1"});
}

void TestStorage::valuesKeepTheirKind()
{
    ProgramFolder folder;
    // A picture's bytes come back exactly, zero bytes included; a flag reads as a flag; a number stored
    // by another program in a text field reads back as its digits.
    QByteArray logo("GIF89a\0\x01\xff\0tail", 14);
    {
        TableView display(DbFiles::Display, "Test");
        QVERIFY(display.open());
        QVERIFY(display.setField("Establishment_Logo", logo));
        QVERIFY(display.setField("ch1", true));
        QVERIFY(display.commit());
    }
    TableView display(DbFiles::Display, "Test");
    QVERIFY(display.open());
    QCOMPARE(display.value("Establishment_Logo").toByteArray(), logo);
    QCOMPARE(display.value("ch1").toBool(), true);
    // 12 and 40 are written without quotes, as numbers. The view must show them as text, and the
    // filter must find the row by the text "12".
    QVERIFY(ProgramFolder::exec(folder.file("DB/DB2.mdb"), "INSERT INTO IDE (Code, Sen) VALUES (12, 40)"));
    TableView ide(DbFiles::Examinees, "IDE");
    QVERIFY(ide.open());
    QCOMPARE(ide.text("Code"), QStringLiteral("12"));
    QCOMPARE(ide.text("Sen"), QStringLiteral("40"));
    QVERIFY(ide.setFilter("Code", "12"));
    QVERIFY(!ide.noCurrentRow());
}

void TestStorage::fileClosesWithLastView()
{
    ProgramFolder folder;
    // The count covers the whole process, so this also fails if an earlier case left a file open.
    QCOMPARE(Database::openCount(), 0);
    {
        TableView a(DbFiles::Examinees, "IDE");
        // The other spelling leads to the same file, so both views must share one Database and the
        // count stays at 1.
        TableView b("db\\db2.mdb", "B2");
        QVERIFY(a.open());
        QVERIFY(b.open());
        QCOMPARE(Database::openCount(), 1);
        QVERIFY(a.database() == b.database());
        a.close();
        QCOMPARE(Database::openCount(), 1);
    }
    // View b was never closed by a call; its destructor must let go of the file just the same.
    QCOMPARE(Database::openCount(), 0);
}

void TestStorage::fileReplacedWhileProgramRuns()
{
    if (ProgramFolder::onServer())
        QSKIP("about the files");
    ProgramFolder folder;
    const QString db2 = folder.file("DB/DB2.mdb");
    QVERIFY(ProgramFolder::exec(db2, "INSERT INTO IDE (Code) VALUES ('old')"));
    // This copy is made while no view is open and waits under another name until it is renamed
    // into place.
    QVERIFY(makeOtherExamineeFile(folder.file("restored.mdb"), "new"));

    // With every view closed the file is let go for real, and a file renamed over it is read afresh.
    {
        TableView ide(DbFiles::Examinees, "IDE");
        TableView b2(DbFiles::Examinees, "B2");
        QVERIFY(ide.open());
        QVERIFY(b2.open());
        QCOMPARE(ide.text("Code"), QStringLiteral("old"));
        QVERIFY(descriptorsOn(db2) >= 1);
        ide.close();
        // One view is closed but b2 still uses the file, so a descriptor must remain. At least 1
        // is asked for because the exact number doesn't matter here.
        QVERIFY(descriptorsOn(db2) >= 1);
    }
    QCOMPARE(descriptorsOn(db2), 0);
    // std::rename replaces an existing target in one step, whereas QFile::rename refuses when the
    // target exists.
    QCOMPARE(std::rename(qPrintable(folder.file("restored.mdb")), qPrintable(db2)), 0);
    TableView ide(DbFiles::Examinees, "IDE");
    QVERIFY(ide.open());
    QCOMPARE(ide.text("Code"), QStringLiteral("new"));

    // A view left open on a file replaced under it reads nothing of either file, and a view opened
    // afterwards reads the new one.
    QVERIFY(makeOtherExamineeFile(folder.file("again.mdb"), "newer"));
    QCOMPARE(std::rename(qPrintable(folder.file("again.mdb")), qPrintable(db2)), 0);
    // The view's open descriptor still leads to the old file, while the name now leads to another
    // one. Reading on would show rows that are no longer in the file of that name, so refresh must
    // fail and leave no row.
    const Result stale = ide.refresh();
    QVERIFY(!stale);
    QVERIFY2(stale.message().contains(Moved) && stale.message().contains("DB/DB2.mdb"),
             qPrintable(stale.message()));
    QVERIFY(ide.noCurrentRow());
    TableView fresh(DbFiles::Examinees, "IDE");
    QVERIFY(fresh.open());
    QCOMPARE(fresh.text("Code"), QStringLiteral("newer"));
    // Old and new file have the same path but count as two open databases; a view opened now must
    // not be given the old one.
    QCOMPARE(Database::openCount(), 2);
    ide.close();
    QCOMPARE(Database::openCount(), 1);
    fresh.close();
    QCOMPARE(descriptorsOn(db2), 0);
}

void TestStorage::closingTellsNoControl()
{
    ProgramFolder folder;
    QVERIFY(ProgramFolder::exec("DB/DB2.mdb", "INSERT INTO IDE (Code) VALUES ('1')"));
    // The view is a child of window, so deleting window destroys it at a moment this case can
    // choose.
    auto* window = new QObject;
    auto* view = new TableView(DbFiles::Examinees, "IDE", window);
    QVERIFY(view->open());
    QSignalSpy rows(view, &TableView::rowChanged);
    QSignalSpy fields(view, &TableView::fieldChanged);
    view->close();
    QVERIFY(view->open());
    // Opening again may signal a new row, which is not what is being counted. The spies are
    // emptied before the step under test so that only later signals remain.
    rows.clear();
    view->setField("FName", "x");
    fields.clear();
    // A transaction outliving the view it rolls back for.
    {
        StoreTransaction t(view->database());
        QVERIFY(t.started());
        QVERIFY(view->commit());
        rows.clear();
        // The view dies while its transaction is still open, and the rollback at the end of the
        // block must not reach back into it. The spies outlive the view and would have recorded
        // signals sent on its way out.
        delete window;
    }
    QCOMPARE(rows.count(), 0);
    QCOMPARE(fields.count(), 0);
    QCOMPARE(Database::openCount(), 0);
    // FName was null before the edit; "none" shows that the committed "x" went with the rollback.
    QCOMPARE(ProgramFolder::column("DB/DB2.mdb", "SELECT ifnull(FName, 'none') FROM IDE"),
             QStringList{"none"});
}

void TestStorage::failedReadLeavesNoStaleRow_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("said");
    QTest::newRow("locked by another program") << "locked" << InUse;
    QTest::newRow("file removed") << "removed" << Moved;
    QTest::newRow("file replaced") << "replaced" << Moved;
    // A file cut to nothing is still the same file under the same name, so it is reported as
    // unreadable, not as moved.
    QTest::newRow("file emptied") << "emptied" << QStringLiteral("خواندن فايل DB/DB2.mdb ممکن نشد");
}

// Examinee A is shown; the filter for examinee B fails: nothing of A may stay to be shown or written.
void TestStorage::failedReadLeavesNoStaleRow()
{
    if (ProgramFolder::onServer())
        QSKIP("about the files");
    QFETCH(QString, failure);
    QFETCH(QString, said);
    ProgramFolder folder;
    const QString db2 = folder.file("DB/DB2.mdb");
    QVERIFY(ProgramFolder::exec(db2, "INSERT INTO IDE (Code, FName) VALUES ('A', 'Ali'), ('B', 'Bita')"));
    TableView view(DbFiles::Examinees, "IDE");
    QVERIFY(view.open());
    QLineEdit code, name;
    Bind(&view, &code, "Code");
    Bind(&view, &name, "FName");
    QVERIFY(view.setFilter("code", "A"));
    QCOMPARE(name.text(), QStringLiteral("Ali"));

    // The holder is declared outside the branches so that the lock lasts until release() further
    // down.
    LockHolder lock;
    const QString kept = folder.file("kept.mdb");
    if (failure == "locked") {
        QVERIFY(lock.hold(db2));
    } else if (failure == "removed") {
        // The view's descriptor follows the file to its new name. A write slipping through would
        // land in kept.mdb, so that is the file looked at in the end.
        QVERIFY(QFile::rename(db2, kept));
    } else if (failure == "replaced") {
        QVERIFY(QFile::copy(db2, kept));
        // Both rows get another name, so the rows found later tell which of the two files they
        // come from.
        QVERIFY(ProgramFolder::exec(kept, "UPDATE IDE SET FName='Other'"));
        QCOMPARE(std::rename(qPrintable(kept), qPrintable(db2)), 0);
    } else {
        // Resizing to 0 keeps the file itself and takes away only its content, unlike the two
        // branches above.
        QFile f(db2);
        QVERIFY(f.resize(0));
    }

    const Result r = view.setFilter("code", "B");
    QVERIFY(!r);
    QVERIFY2(r.message().contains(said) && r.message().contains("DB/DB2.mdb"), qPrintable(r.message()));
    QVERIFY2(!r.message().contains(Damaged), qPrintable(r.message()));
    QCOMPARE(view.lastError(), r.message());
    // Had the view stayed on row A after the failure, the name typed further down would be saved
    // to the wrong examinee.
    QVERIFY(view.noCurrentRow());
    QCOMPARE(code.text(), QString());
    QCOMPARE(name.text(), QString());
    QVERIFY(view.text("FName").isEmpty());
    // A count that cannot be read is no count of 0.
    QVERIFY(!view.recordCount().ok());

    // What is typed now has no row to go to, before the file is back and after.
    name.setText("Bahram");
    QVERIFY(!view.setField("FName", "Bahram"));
    QVERIFY(!view.commit());
    lock.release();
    // With the lock gone a commit could now reach the file. It must still fail, because the failed
    // read left neither a row nor a kept edit.
    QVERIFY(!view.commit());
    QCoreApplication::processEvents();
    if (failure == "emptied") {
        // The size must still be 0: nothing may have been written into the emptied file.
        QCOMPARE(QFileInfo(db2).size(), 0);
        return;
    }
    const QString file = failure == "removed" ? kept : db2;
    const QStringList names = ProgramFolder::column(file, "SELECT Code || '=' || FName FROM IDE ORDER BY ID");
    if (failure == "replaced")
        QCOMPARE(names, (QStringList{"A=Other", "B=Other"}));
    else
        QCOMPARE(names, (QStringList{"A=Ali", "B=Bita"}));
}

void TestStorage::busyWriteKeepsEdits_data()
{
    QTest::addColumn<int>("mode");
    // With a rollback journal SQLite stops a writer at a different step in each mode: a reserved
    // lock at the start of the write, a shared one only when the commit needs the file to itself,
    // an exclusive one even at reading.
    QTest::newRow("another program writes") << int(LockHolder::Reserved);
    QTest::newRow("another program reads") << int(LockHolder::Shared);
    QTest::newRow("another program holds it all") << int(LockHolder::Exclusive);
}

// A write held up by another program writes nothing and keeps what was typed, for a new row and an edit.
void TestStorage::busyWriteKeepsEdits()
{
    if (ProgramFolder::onServer())
        QSKIP("about the files");
    QFETCH(int, mode);
    ProgramFolder folder;
    const QString db2 = folder.file("DB/DB2.mdb");
    QVERIFY(ProgramFolder::exec(db2, "INSERT INTO IDE (Code, FName) VALUES ('A', 'Ali')"));
    // Two views cover the two kinds of write: stored changes a row that is on disk, added inserts
    // a new one.
    TableView stored(DbFiles::Examinees, "IDE");
    TableView added(DbFiles::Examinees, "IDE");
    QVERIFY(stored.open());
    QVERIFY(added.open());
    stored.setField("FName", "Ali Reza");
    added.addNew();
    added.setField("Code", "B");
    {
        LockHolder lock;
        QVERIFY(lock.hold(db2, LockHolder::Mode(mode)));
        for (TableView* v : {&stored, &added}) {
            const Result r = v->commit();
            QVERIFY(!r);
            QVERIFY2(r.message().contains(InUse) && r.message().contains("DB/DB2.mdb"),
                     qPrintable(r.message()));
            QCoreApplication::processEvents(); // the next action waits afresh
        }
        QVERIFY(added.isPending());
        QCOMPARE(added.text("Code"), QStringLiteral("B"));
        QVERIFY(stored.isDirty());
        QCOMPARE(stored.text("FName"), QStringLiteral("Ali Reza"));
        // The lock must go before the check below, because an exclusive one would keep this read
        // out as well.
        lock.release();
        QCOMPARE(ProgramFolder::column(db2, "SELECT Code || '=' || FName FROM IDE"), QStringList{"A=Ali"});
    }
    // Both commits now succeed with what the views kept, without entering it again. B has no
    // FName, and without ifnull the whole joined text would be null.
    QVERIFY(stored.commit());
    QVERIFY(added.commit());
    QCOMPARE(ProgramFolder::column(db2, "SELECT Code || '=' || ifnull(FName, '') FROM IDE ORDER BY ID"),
             (QStringList{"A=Ali Reza", "B="}));
}

// One user action waits for another program's lock, but not for more than its share in all.
void TestStorage::waitingForOtherProgramIsBounded()
{
    if (ProgramFolder::onServer())
        QSKIP("about the files");
    ProgramFolder folder;
    const QString db2 = folder.file("DB/DB2.mdb");
    QVERIFY(ProgramFolder::exec(db2, "INSERT INTO IDE (Code) VALUES ('A')"));
    TableView view(DbFiles::Examinees, "IDE");
    QVERIFY(view.open());
    const int share = Database::busyWait();
    // A failed QVERIFY returns from the function at once. The guard restores the shorter wait on
    // that path too, so later cases don't inherit the 1000 ms.
    const auto restore = qScopeGuard([share] { Database::setBusyWait(share); });
    Database::setBusyWait(1000);
    {
        // A lock let go soon is waited for.
        LockHolder brief;
        // The lock is let go after 300 ms, well within the share of 1000 ms, so the filter waits
        // and then succeeds.
        QVERIFY(brief.hold(db2, LockHolder::Exclusive, 300));
        const Result waited = view.setFilter("Code", "A");
        QVERIFY2(waited, qPrintable(waited.message()));
        QCOMPARE(view.text("Code"), QStringLiteral("A"));
    }
    LockHolder lock;
    QVERIFY(lock.hold(db2));
    // This begins a new action, so the time spent on the brief lock isn't taken off the wait
    // measured below.
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    int failed = 0;
    for (int i = 0; i < 6; ++i) {
        // Six rounds of two reads make the 12 failures expected below; each read must fail, not
        // just the first.
        failed += view.refresh() ? 0 : 1;
        failed += view.recordCount() ? 0 : 1;
    }
    const qint64 took = clock.elapsed();
    QCOMPARE(failed, 12);
    // Twelve reads share one second of waiting, rather than waiting a second each.
    QVERIFY2(took >= 900 && took < 4000, qPrintable(QString::number(took)));
    // Back in the event loop, the next action waits its share again.
    QCoreApplication::processEvents();
    clock.restart();
    QVERIFY(!view.moveLast());
    QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
}

void TestStorage::busyFileIsNoDamagedFile()
{
    if (ProgramFolder::onServer())
        QSKIP("about the files");
    ProgramFolder folder;
    LockHolder lock;
    // The file is sound and only locked, so a message about damage would be wrong and could lead
    // the user to replace a good file.
    QVERIFY(lock.hold(folder.file("DB/DB2.mdb")));
    // Neither the start-up check nor a window opening its view takes a busy file for a damaged one.
    const Result start = EnsureDatabaseFiles();
    QVERIFY(!start);
    QVERIFY2(start.message().contains(InUse) && start.message().contains("DB/DB2.mdb"),
             qPrintable(start.message()));
    QVERIFY2(!start.message().contains(Damaged), qPrintable(start.message()));
    TableView view(DbFiles::Examinees, "IDE");
    const Result opened = view.open();
    QVERIFY(!opened);
    QVERIFY2(opened.message().contains(InUse) && !opened.message().contains(Damaged),
             qPrintable(opened.message()));
    lock.release();
    QCoreApplication::processEvents();
    // With the lock gone the same file passes the check, and the same view object, whose first
    // open failed, can be opened.
    QVERIFY(EnsureDatabaseFiles());
    QVERIFY(view.open());
}

// The cases with line edits and a check box need the application object this macro creates, and
// processEvents works on its event loop. The .moc file is included because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_MAIN(TestStorage)
#include "test_storage.moc"
