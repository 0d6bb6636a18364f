#include "Catalogue.h"
#include "Database.h"
#include "ProgramFolder.h"
#include "FieldBinding.h"
#include "TableView.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QtTest>

class TestStorage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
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
};

void TestStorage::resolvesWithoutRegardToCase()
{
    ProgramFolder folder;
    const QString db2 = folder.file(QStringLiteral("DB/DB2.mdb"));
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
    ProgramFolder folder;
    for (const char* f : {"DB/DB.mdb", "DB/DB2.mdb", "kelvra.adz", "sample.mdb"})
        QVERIFY2(QFile::exists(folder.file(f)), qPrintable(f));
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
    QCOMPARE(answer.size(), 105);
    QCOMPARE(b2.size(), 106);
    QCOMPARE(answer.mid(0, 4), (QStringList{"ID", "Code", "Group", "1"}));
    QCOMPARE(answer.last(), QStringLiteral("102"));
    QCOMPARE(b2.at(3), QStringLiteral("103"));
    QCOMPARE(b2.last(), QStringLiteral("205"));
    // Rollback journal, no write-ahead log: the file alone holds every committed row.
    QCOMPARE(ProgramFolder::column(folder.file("DB/DB2.mdb"), "PRAGMA journal_mode"), QStringList{"delete"});
}

void TestStorage::keepsExistingFiles()
{
    ProgramFolder folder;
    QVERIFY(ProgramFolder::exec(folder.file("DB/DB.mdb"), "UPDATE Theme SET Name='clinic', TH='4'"));
    QVERIFY(EnsureDatabaseFiles());
    QCOMPARE(ProgramFolder::column(folder.file("DB/DB.mdb"), "SELECT Name || TH FROM Theme"),
             QStringList{"clinic4"});
    // A missing file is made again beside the ones kept.
    QVERIFY(QFile::remove(folder.file("kelvra.adz")));
    QVERIFY(EnsureDatabaseFiles());
    QVERIFY(QFile::exists(folder.file("kelvra.adz")));
    QCOMPARE(ProgramFolder::column(folder.file("DB/DB.mdb"), "SELECT Name FROM Theme"),
             QStringList{"clinic"});
}

void TestStorage::refusesFileThatIsNoDatabase()
{
    ProgramFolder folder(ProgramFolder::NoSkins, false);
    QDir().mkpath(folder.file("DB"));
    const QByteArray text = "this is a letter, not a database\n";
    {
        QFile f(folder.file("DB/DB2.mdb"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    const Result r = EnsureDatabaseFiles();
    QVERIFY(!r);
    QVERIFY2(r.message().contains(QStringLiteral("DB/DB2.mdb")), qPrintable(r.message()));
    QFile f(folder.file("DB/DB2.mdb"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), text);
    QVERIFY(!QFile::exists(folder.file("DB/DB2.mdb-journal")));

    // A database without its tables is refused too, naming the table.
    QVERIFY(QFile::remove(folder.file("DB/DB2.mdb")));
    QVERIFY(ProgramFolder::exec(folder.file("DB/DB2.mdb"), "CREATE TABLE other (x)"));
    const Result missing = EnsureDatabaseFiles();
    QVERIFY(!missing);
    QVERIFY2(missing.message().contains(QStringLiteral("IDE")), qPrintable(missing.message()));
}

void TestStorage::filterMatchesLiterally_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("plain") << "5";
    QTest::newRow("leading zero") << "05";
    QTest::newRow("leading blank") << " 5";
    QTest::newRow("trailing blank") << "5 ";
    QTest::newRow("quote") << "O'Neil";
    QTest::newRow("quote injection") << "x' OR '1'='1";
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
    QVERIFY(view.setFilter("code", code));
    QCOMPARE(view.recordCount().value(), 1);
    QVERIFY(!view.noCurrentRow());
    QCOMPARE(view.text("Code"), code);
    QCOMPARE(view.text("FName"), "name of " + code);
    QVERIFY(view.setFilter("Code", code + "?"));
    QVERIFY(view.noCurrentRow());
    QCOMPARE(view.recordCount().value(), 0);
    QCOMPARE(view.text("Code"), QString());
}

void TestStorage::namesWithoutRegardToCase()
{
    ProgramFolder folder;
    TableView view("Sample.mdb", "test");
    QVERIFY(view.open());
    QVERIFY(!view.noCurrentRow());
    QVERIFY(view.setField("CH1", true));
    QVERIFY(view.commit());
    TableView other("sample.mdb", "Test");
    QVERIFY(other.open());
    QCOMPARE(other.value("ch1").toBool(), true);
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
    for (int i = 0; i < values.size(); ++i)
        view.setField(QString::number(i + 1), values.at(i));
    QVERIFY(view.commit());
    TableView again(DbFiles::Examinees, "Answer");
    QVERIFY(again.open());
    QVERIFY(again.setFilter("Code", "7"));
    for (int i = 0; i < values.size(); ++i)
        QCOMPARE(again.text(QString::number(i + 1)), values.at(i));
    QVERIFY(again.value("1").isNull());
    QVERIFY(!again.value("2").isNull());
    QVERIFY(again.value("102").isNull());
    // An answer cleared again is unanswered, not "0".
    again.setField("2", "");
    QVERIFY(again.commit());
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
    QVERIFY(view.setFilter("Code", "2"));
    QCOMPARE(view.recordCount().value(), 1);
    view.setField("FName", "changed");
    QVERIFY(view.refresh());
    QCOMPARE(view.recordCount().value(), 2);
    QCOMPARE(view.text("Code"), QStringLiteral("1"));
    QCOMPARE(ProgramFolder::column(folder.file("DB/DB2.mdb"), "SELECT ifnull(FName,'') FROM IDE"),
             (QStringList{"", ""}));
}

void TestStorage::commitIsOnDiskAndVisibleElsewhere()
{
    ProgramFolder folder;
    TableView a(DbFiles::Examinees, "IDE");
    TableView b(DbFiles::Examinees, "IDE");
    QVERIFY(a.open());
    QVERIFY(b.open());
    a.addNew();
    a.setField("Code", "10");
    a.setField("Jens", QStringLiteral("زن"));
    QVERIFY(a.commit());
    QVERIFY(!a.isPending());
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
    TableView view(DbFiles::Examinees, "IDE");
    QVERIFY(view.open());
    for (const char* c : {"1", "2", "1", "3"}) {
        view.addNew();
        view.setField("Code", QString::fromLatin1(c));
        view.setField("FName", QStringLiteral("n") + QString::fromLatin1(c));
        QVERIFY(view.commit());
    }
    QVERIFY(view.moveFirst());
    QStringList order;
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
    QVERIFY(view.deleteCurrent());
    QVERIFY(!view.noCurrentRow());
    QVERIFY(view.text("ID") != firstId);
    QCOMPARE(view.recordCount().value(), 1);
    QCOMPARE(ProgramFolder::column(folder.file("DB/DB2.mdb"), "SELECT Code FROM IDE ORDER BY ID"),
             (QStringList{"2", "1", "3"}));
    QVERIFY(view.deleteCurrent());
    QVERIFY(view.noCurrentRow());
    QVERIFY(!view.deleteCurrent());
}

void TestStorage::boundControlsBothWays()
{
    ProgramFolder folder;
    QLineEdit code, name;
    QCheckBox flag;
    TableView view(DbFiles::Examinees, "IDE");
    QVERIFY(view.open());
    Bind(&view, &code, "code");
    Bind(&view, &name, "FName");
    view.addNew();
    code.setText("42");
    name.setText("Sara");
    QCOMPARE(view.text("Code"), QStringLiteral("42"));
    QVERIFY(view.commit());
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
    QCOMPARE(Database::openCount(), 0);
    {
        TableView a(DbFiles::Examinees, "IDE");
        TableView b("db\\db2.mdb", "B2");
        QVERIFY(a.open());
        QVERIFY(b.open());
        QCOMPARE(Database::openCount(), 1);
        QVERIFY(a.database() == b.database());
        a.close();
        QCOMPARE(Database::openCount(), 1);
    }
    QCOMPARE(Database::openCount(), 0);
}

QTEST_MAIN(TestStorage)
#include "test_storage.moc"
