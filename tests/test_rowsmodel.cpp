/*
 * Checks the two table models against a real SQLite file that is made afresh for each test. Rows
 * are put in through ProgramFolder::exec, apart from the model, and the model is then opened and
 * read back by row number. Reading a row can make RowsModel fetch the page it lies on, so the
 * order of reads decides how many rows are held afterwards. DistinctValuesModel instead grows when
 * fetchMore is called. Several tests change the table under an open model, to pin down what it
 * keeps, reads anew or reports.
 */
#include "Catalogue.h"
#include "ProgramFolder.h"
#include "RowsModel.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
// The fixtures write to this path while the models name the file as DbFiles::Examinees; both must
// reach the same database.
const QString Db2 = QStringLiteral("DB/DB2.mdb");

// Walks every row, so it also pulls in pages not yet read. Check rowsHeld() before calling it, not
// after.
QStringList codes(const RowsModel& m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.text(r, 0);
    return out;
}

// Lists only the values fetched so far; it never calls fetchMore itself.
QStringList values(const DistinctValuesModel& m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.value(r);
    return out;
}

// With a null parent the caller owns the model. The field is spelled "fname" here and FName in the
// inserts, as SQLite ignores case in column names.
RowsModel* examinees(QObject* parent)
{
    return new RowsModel(DbFiles::Examinees, QStringLiteral("IDE"),
                         {{QStringLiteral("Code"), QStringLiteral("کد")},
                          {QStringLiteral("fname"), QStringLiteral("نام")},
                          {QStringLiteral("Group"), QStringLiteral("گروه")}},
                         parent);
}

// The arguments are finished SQL literals, quotes included, or the word NULL; pass raw text
// through lit() first. A failed QVERIFY here returns from this helper only, so the calling test is
// marked failed but runs on.
void insert(const QString& code, const QString& first, const QString& group)
{
    QVERIFY(ProgramFolder::exec(Db2,
                                QStringLiteral("INSERT INTO IDE (Code, FName, \"Group\") VALUES (%1, %2, %3)")
                                    .arg(code, first, group)));
}

// 'text' as a literal of SQL, for the fixtures.
QString lit(const QString& text)
{
    // A null string becomes NULL and an empty one becomes '', which the filter and distinct tests
    // tell apart. Inner quotes are doubled: O'Neil gives 'O''Neil'.
    return text.isNull() ? QStringLiteral("NULL") : "'" + QString(text).replace("'", "''") + "'";
}
} // namespace

class TestRowsModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void showsColumnsInOrderOfInsertion();
    void filterMatchesLiterally_data();
    void filterMatchesLiterally();
    void pagesContinueAfterTheLastRowRead();
    void refusesMissingTableOrField();
    void lookedUpColumnFollowsPagesAndFilter();
    void failedReadShowsNoStaleRows();
    void farPagesReadByTheirPlace();
    void distinctValuesSortedAndPaged();
    void hundredThousandRowsReadPageByPage();

private:
    std::unique_ptr<ProgramFolder> m_folder;
};

// Runs before every test and every data row, so row counts and ids start from a new database each
// time.
void TestRowsModel::init()
{
    m_folder = std::make_unique<ProgramFolder>();
}

void TestRowsModel::cleanup()
{
    // Models local to a test are already destroyed here, since its function has returned before
    // the folder goes.
    m_folder.reset();
}

void TestRowsModel::showsColumnsInOrderOfInsertion()
{
    // The codes 9, 1, 05 are sorted neither as text nor as numbers, so only insertion order gives
    // the expected list.
    insert("'9'", "'Sara'", "'B'");
    insert("'1'", "NULL", "'A'");
    insert("'05'", "'مريم'", "NULL");
    RowsModel m(DbFiles::Examinees, QStringLiteral("IDE"),
                {{QStringLiteral("Code"), QStringLiteral("کد")},
                 {QStringLiteral("fname"), QStringLiteral("نام")},
                 {QStringLiteral("Group"), QStringLiteral("گروه")}});
    QVERIFY(m.open());
    QCOMPARE(m.columnCount(), 3);
    QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("کد"));
    QCOMPARE(m.headerData(2, Qt::Horizontal).toString(), QStringLiteral("گروه"));
    QCOMPARE(codes(m), (QStringList{"9", "1", "05"}));
    QCOMPARE(m.data(m.index(0, 1)).toString(), QStringLiteral("Sara"));
    QCOMPARE(m.data(m.index(1, 1)).toString(), QString()); // null shows as empty text
    QCOMPARE(m.text(2, 1), QStringLiteral("مريم"));
    QCOMPARE(m.text(2, 2), QString());
    QVERIFY(!(m.flags(m.index(0, 0)) & Qt::ItemIsEditable));
}

void TestRowsModel::filterMatchesLiterally_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("quote") << "Code"
                           << "O'Neil" << QStringList{"O'Neil"};
    // As a LIKE pattern, 10% would also find the code 100.
    QTest::newRow("percent is no wildcard") << "Code"
                                            << "10%" << QStringList{"10%"};
    // As a LIKE pattern, 1_ would find the code 12.
    QTest::newRow("underscore is no wildcard") << "Code"
                                               << "1_" << QStringList{};
    // This row and the next form a pair: " 7" and "7" are both in the table, and each must find
    // only itself.
    QTest::newRow("leading blank") << "code"
                                   << " 7" << QStringList{" 7"};
    QTest::newRow("no trimming") << "Code"
                                 << "7" << QStringList{"7"};
    QTest::newRow("case counts") << "Group"
                                 << "b" << QStringList{};
    // The field name may be in any case, though the value may not, as the row above shows.
    QTest::newRow("group") << "GROUP"
                           << "B" << QStringList{"O'Neil", "7"};
    // The examinee with code " 7" has a NULL first name, which must not equal empty text.
    QTest::newRow("empty finds no null") << "FName"
                                         << "" << QStringList{};
    QTest::newRow("name with apostrophe") << "FName"
                                          << "Ma'soud" << QStringList{"10%"};
    // Spliced unescaped into the query, this text would make the condition true for all six rows.
    QTest::newRow("injection stays text") << "Code"
                                          << "x' OR '1'='1" << QStringList{};
}

void TestRowsModel::filterMatchesLiterally()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    const struct
    {
        QString code, first, group;
    } rows[] = {{"O'Neil", "Sara", "B"}, {"10%", "Ma'soud", "A"}, {"100", "Sara", "A"},
                {" 7", QString(), "C"},  {"7", "Reza", "B"},      {"12", "Nima", "C"}};
    for (const auto& r : rows)
        insert(lit(r.code), lit(r.first), lit(r.group));
    std::unique_ptr<RowsModel> m(examinees(nullptr));
    QVERIFY(m->open());
    QVERIFY(m->setFilter(field, text));
    QCOMPARE(codes(*m), expected);
    QVERIFY(m->filter().has_value());
    QCOMPARE(m->filter()->second, text);
    // refresh() drops the filter as well as reading again, so all six rows return.
    QVERIFY(m->refresh());
    QCOMPARE(m->rowCount(), 6);
    QVERIFY(!m->filter().has_value());
}

void TestRowsModel::pagesContinueAfterTheLastRowRead()
{
    // Odd codes go to group A and even ones to B.
    for (int i = 1; i <= 10; ++i)
        insert(QString::number(i), "'x'", i % 2 ? "'A'" : "'B'");
    std::unique_ptr<RowsModel> m(examinees(nullptr));
    m->setPageSize(3);
    QVERIFY(m->open());
    // rowCount() is the full count from the start, while only the first page of three is held.
    QCOMPARE(m->rowCount(), 10);
    QCOMPARE(m->rowsHeld(), 3);

    // Another program removes a row already shown and one not yet read, and adds one at the end: each page
    // read while scrolling takes up after the one before it, nothing shown twice or passed over.
    QVERIFY(ProgramFolder::exec(Db2, "DELETE FROM IDE WHERE Code IN ('2', '5')"));
    insert("'11'", "'x'", "'A'");
    // Code 2 stays because its page was already held. The next pages start after 3 and give 4, 6,
    // 7, then 8, 9, 10, then 11. One unread row gone and one added leave the count at 10.
    QCOMPARE(codes(*m), (QStringList{"1", "2", "3", "4", "6", "7", "8", "9", "10", "11"}));

    // Under a filter the pages keep to it.
    QVERIFY(m->setFilter("Group", "A"));
    // The filter counts anew: 1, 3, 7, 9 and 11 are in group A, 5 having been deleted.
    QCOMPARE(m->rowCount(), 5);
    QCOMPARE(codes(*m), (QStringList{"1", "3", "7", "9", "11"}));
}

// The last rows are read where they are, not after every row before them; pages far apart are each read
// by their place, their neighbours from them, and only a few pages are held however far the grid goes.
void TestRowsModel::farPagesReadByTheirPlace()
{
    // char(65+i%2) puts even codes in group A and odd ones in B.
    QVERIFY(ProgramFolder::exec(
        Db2, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<1000) "
             "INSERT INTO IDE (Code, FName, \"Group\") SELECT i, 'F', char(65+i%2) FROM n"));
    std::unique_ptr<RowsModel> m(examinees(nullptr));
    m->setPageSize(10);
    QVERIFY(m->open());
    QCOMPARE(m->rowCount(), 1000);
    QCOMPARE(m->text(999, 0), QStringLiteral("1000"));
    // The first page and the last, ten rows each; nothing between them was read.
    QCOMPARE(m->rowsHeld(), 20);
    QCOMPARE(m->text(989, 0), QStringLiteral("990")); // the page before the last, read back from it
    QCOMPARE(m->text(990, 0), QStringLiteral("991"));
    QCOMPARE(m->text(455, 0), QStringLiteral("456"));
    QCOMPARE(m->rowId(455) - m->rowId(0), 455);
    // Four pages by now: those starting at rows 0, 450, 980 and 990.
    QCOMPARE(m->rowsHeld(), 40);
    // Touches all hundred pages once, so older ones must be let go to stay within KeptPages.
    for (int row = 0; row < 1000; row += 10)
        QCOMPARE(m->text(row, 0), QString::number(row + 1));
    QCOMPARE(m->rowsHeld(), RowsModel::KeptPages * 10);
    // Under a filter the last page is that of the filter.
    QVERIFY(m->setFilter("Group", "A"));
    QCOMPARE(m->rowCount(), 500);
    QCOMPARE(m->text(499, 0), QStringLiteral("1000"));
    // Group A holds the even codes, so row 250, counted from zero, is 2 * 251 = 502.
    QCOMPARE(m->text(250, 0), QStringLiteral("502"));
    // One past the last row reads as empty text.
    QCOMPARE(m->text(500, 0), QString());
}

// A column read from another table beside each row: right on every page and under a filter, and empty,
// not a failure, in a file that lacks that table (one whose upgrade was put off).
void TestRowsModel::lookedUpColumnFollowsPagesAndFilter()
{
    for (int n = 1; n <= 5; ++n)
        insert(QString::number(n), lit(n % 2 ? "Sara" : "Nima"), lit("A"));
    QVERIFY(ProgramFolder::exec(Db2, "INSERT INTO Verification (Code, \"At\") VALUES ('2', 'day two'), ('5', 'day five')"));
    // The second column names a table and a field: it shows At from the Verification row whose
    // Code matches the examinee's.
    const auto make = [](QObject* parent) {
        auto* m = new RowsModel(DbFiles::Examinees, QStringLiteral("IDE"),
                                {{QStringLiteral("Code"), QStringLiteral("کد")},
                                 {QStringLiteral("Code"), QStringLiteral("تاييد"), QStringLiteral("Verification"),
                                  QStringLiteral("At")}},
                                parent);
        m->setPageSize(2);
        return m;
    };
    const auto looked = [](RowsModel& m) {
        QStringList out;
        for (int r = 0; r < m.rowCount(); ++r)
            out << m.text(r, 0) + "=" + m.text(r, 1);
        return out;
    };
    QObject owner;
    RowsModel* m = make(&owner);
    QVERIFY(m->open());
    // With two rows to a page, the matches for 2 and 5 fall on the first and third pages.
    // Examinees without a match keep their row, with empty text.
    QCOMPARE(looked(*m), (QStringList{"1=", "2=day two", "3=", "4=", "5=day five"}));
    QVERIFY(m->setFilter("FName", "Sara"));
    QCOMPARE(looked(*m), (QStringList{"1=", "3=", "5=day five"}));
    m->close();

    QVERIFY(ProgramFolder::exec(Db2, "DROP TABLE Verification"));
    RowsModel* older = make(&owner);
    QVERIFY(older->open());
    QCOMPARE(looked(*older), (QStringList{"1=", "2=", "3=", "4=", "5="}));
}

void TestRowsModel::refusesMissingTableOrField()
{
    RowsModel noTable(DbFiles::Examinees, QStringLiteral("Nowhere"), {{QStringLiteral("Code"), QString()}});
    // A refused open names the missing table or field in its message.
    const Result a = noTable.open();
    QVERIFY(!a);
    QVERIFY(a.message().contains("Nowhere"));
    RowsModel noField(DbFiles::Examinees, QStringLiteral("IDE"), {{QStringLiteral("Shoghl"), QString()}});
    const Result b = noField.open();
    QVERIFY(!b);
    QVERIFY(b.message().contains("Shoghl"));
    QCOMPARE(noField.rowCount(), 0);
    std::unique_ptr<RowsModel> m(examinees(nullptr));
    QVERIFY(m->open());
    // An unknown field is refused on a model that is already open, too.
    QVERIFY(!m->setFilter("Shoghl", "x"));
    DistinctValuesModel names(DbFiles::Examinees, QStringLiteral("IDE"), QStringLiteral("Shoghl"));
    QVERIFY(!names.open());
}

void TestRowsModel::failedReadShowsNoStaleRows()
{
    for (int i = 1; i <= 5; ++i)
        insert(QString::number(i), "'x'", "'A'");
    std::unique_ptr<RowsModel> m(examinees(nullptr));
    m->setPageSize(2);
    QVERIFY(m->open());
    QSignalSpy failed(m.get(), &RowsModel::readFailed);
    // The table goes away under the open model: every read now fails.
    QVERIFY(ProgramFolder::exec(Db2, "ALTER TABLE IDE RENAME TO IDE_old"));

    // A further page: what was read stays, the failure is told once, and nothing more is tried.
    QCOMPARE(codes(*m), (QStringList{"1", "2", "", "", ""}));
    // text() has no way to return an error, so a failed page read is told by signal. QTRY_COMPARE
    // also allows for one that arrives through the event loop.
    QTRY_COMPARE(failed.size(), 1);
    QVERIFY(failed.first().first().toString().contains("IDE"));
    QCOMPARE(m->text(4, 0), QString());
    // Lets pending events run, so that a second signal still on its way would be counted.
    QTest::qWait(0);
    QCOMPARE(failed.size(), 1);

    // A new filter that cannot be read shows nothing rather than the rows of before.
    const Result r = m->setFilter("Code", "1");
    QVERIFY(!r);
    QCOMPARE(m->rowCount(), 0);
    QVERIFY(!m->lastRead());

    QVERIFY(ProgramFolder::exec(Db2, "ALTER TABLE IDE_old RENAME TO IDE"));
    QVERIFY(m->refresh());
    // All five rows show that refresh() recovers from the failure and does not keep the filter on
    // code 1.
    QCOMPARE(codes(*m), (QStringList{"1", "2", "3", "4", "5"}));
}

void TestRowsModel::distinctValuesSortedAndPaged()
{
    int code = 0;
    // Nine names with repeats, an empty one and, below, a NULL. Six distinct values remain, since
    // empty and NULL are left out.
    for (const char* name : {"Sara", "Reza", "Sara", "", "Ali", "Reza", "Ali'", "ali", "Zahra"})
        insert(QString::number(++code), lit(QString::fromUtf8(name)), "'A'");
    insert(QString::number(++code), "NULL", "'A'");
    DistinctValuesModel m(DbFiles::Examinees, QStringLiteral("IDE"), QStringLiteral("fname"));
    m.setPageSize(3);
    QVERIFY(m.open());
    QCOMPARE(values(m), (QStringList{"Ali", "Ali'", "Reza"}));
    QVERIFY(m.canFetchMore({}));
    m.fetchMore({});
    // Capitals sort before small letters, so "ali" follows "Zahra" and is a value apart from
    // "Ali".
    QCOMPARE(values(m), (QStringList{"Ali", "Ali'", "Reza", "Sara", "Zahra", "ali"}));
    // Both pages were full and held everything, so this fetch adds no rows; after it the model
    // knows that it is at the end.
    m.fetchMore({});
    QVERIFY(!m.canFetchMore({}));
    QCOMPARE(m.rowCount(), 6);
    QCOMPARE(m.data(m.index(1, 0), Qt::EditRole).toString(), QStringLiteral("Ali'"));
    // A name gone from the table is gone from the list once it is read again.
    QVERIFY(ProgramFolder::exec(Db2, "DELETE FROM IDE WHERE FName='Ali'"));
    QVERIFY(m.refresh());
    // Reading again starts over with one page of three, however many values were listed before.
    QCOMPARE(values(m), (QStringList{"Ali'", "Reza", "Sara"}));
}

void TestRowsModel::hundredThousandRowsReadPageByPage()
{
    QVERIFY(ProgramFolder::exec(
        Db2, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<100000) "
             "INSERT INTO IDE (Code, FName, LName, \"Group\") SELECT i, 'F'||(i%40), 'L'||i, "
             "char(65+i%7) FROM n"));
    std::unique_ptr<RowsModel> m(examinees(nullptr));
    QVERIFY(m->open());
    QCOMPARE(m->rowCount(), 100000);
    QCOMPARE(m->rowsHeld(), RowsModel::DefaultPageSize);
    QCOMPARE(m->text(0, 0), QStringLiteral("1"));
    QCOMPARE(m->text(99999, 0), QStringLiteral("100000"));
    // Only the first and last pages are held. The sum needs a page size that does not divide
    // 100000 evenly, or the remainder would be 0.
    QCOMPARE(m->rowsHeld(), RowsModel::DefaultPageSize + 100000 % RowsModel::DefaultPageSize); // the last page is short

    QVERIFY(m->setFilter("Group", "B"));
    // Group B is i%7 == 1, that is 1, 8, 15 and so on. The last is 1 + 7 * 14285 = 99996, which
    // makes 14286 rows.
    QCOMPARE(m->rowCount(), 14286);
    QCOMPARE(m->rowsHeld(), RowsModel::DefaultPageSize);
    QCOMPARE(m->text(0, 0), QStringLiteral("1"));
    QCOMPARE(m->text(14285, 0), QStringLiteral("99996"));

    DistinctValuesModel last(DbFiles::Examinees, QStringLiteral("IDE"), QStringLiteral("LName"));
    QVERIFY(last.open());
    // Every LName is different, so opening must stop at one page instead of listing 100000 values.
    QCOMPARE(last.rowCount(), DistinctValuesModel::DefaultPageSize);
    DistinctValuesModel first(DbFiles::Examinees, QStringLiteral("IDE"), QStringLiteral("FName"));
    QVERIFY(first.open());
    // i%40 gives F0 to F39, which fit in the first page, so the end is known without another
    // fetch.
    QCOMPARE(first.rowCount(), 40);
    QVERIFY(!first.canFetchMore({}));
}

QTEST_GUILESS_MAIN(TestRowsModel)
#include "test_rowsmodel.moc"
