/*
 * Checks the functions that turn options, stored answers, sheet keys, item numbers and box places
 * into one another, by plain calls without a window or a database. A slot ending in _data fills a
 * table, and Qt Test runs the slot of the same name once for each row, which fetches the columns
 * by their names. The tests share no state, so a row can be added or run alone. The check that
 * boxes stay apart has no table and walks through all the items itself.
 */
#include "AnswerScale.h"
#include "ItemBank.h"
#include "TestRun.h"

#include <QtTest>

// Lets the two structs travel as column values through addColumn, the << of a row and QFETCH.
Q_DECLARE_METATYPE(TwipsBox)
Q_DECLARE_METATYPE(ItemMove)

class TestAnswerScale : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void options_data();
    void options();
    void optionForStored_data();
    void optionForStored();
    void tableAndField_data();
    void tableAndField();
    void sheetKeys_data();
    void sheetKeys();
    void sheetEntry_data();
    void sheetEntry();
    void sheetDisplay_data();
    void sheetDisplay();
    void sheetPages_data();
    void sheetPages();
    void sheetLayout_data();
    void sheetLayout();
    void sheetBoxesStayApartOnTheirPage();
    void itemMove_data();
    void itemMove();
};

// Option and stored value run in opposite directions and add up to 7: option 1 stores 6, option 6
// stores 1. The rows 0 and 7 lie just outside the range and expect empty texts and the value 0.
void TestAnswerScale::options_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("value");
    QTest::newRow("Option1") << 1 << QStringLiteral("Option1") << QStringLiteral("کاملاً درست") << 6;
    QTest::newRow("Option2") << 2 << QStringLiteral("Option2") << QStringLiteral("تقريباً درست") << 5;
    QTest::newRow("Option3") << 3 << QStringLiteral("Option3") << QStringLiteral("اندکي درست") << 4;
    QTest::newRow("Option4") << 4 << QStringLiteral("Option4") << QStringLiteral("بيشتر درست است تا غلط")
                             << 3;
    QTest::newRow("Option5") << 5 << QStringLiteral("Option5") << QStringLiteral("تقريباً غلط") << 2;
    QTest::newRow("Option6") << 6 << QStringLiteral("Option6") << QStringLiteral("کاملاً غلط") << 1;
    QTest::newRow("none below") << 0 << QString() << QString() << 0;
    QTest::newRow("none above") << 7 << QString() << QString() << 0;
}

void TestAnswerScale::options()
{
    QFETCH(int, option);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(int, value);
    QCOMPARE(OptionName(option), name);
    QCOMPARE(OptionCaption(option), caption);
    QCOMPARE(OptionValue(option), value);
    // What a click stores, read back, selects the same option again.
    if (value != 0)
        QCOMPARE(OptionForStored(QString::number(value)), option);
}

// The way back from the file: the option is 7 minus the stored digit, so "6" gives 1 and "2" gives
// 5. Whatever is not exactly one digit from 1 to 6 gives NoOption.
void TestAnswerScale::optionForStored_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("option");
    QTest::newRow("null") << QString() << NoOption;
    QTest::newRow("empty") << QStringLiteral("") << NoOption;
    QTest::newRow("6") << QStringLiteral("6") << 1;
    QTest::newRow("5") << QStringLiteral("5") << 2;
    QTest::newRow("4") << QStringLiteral("4") << 3;
    QTest::newRow("3") << QStringLiteral("3") << 4;
    QTest::newRow("2") << QStringLiteral("2") << 5;
    QTest::newRow("1") << QStringLiteral("1") << 6;
    // Not an answer the options can show: none of them stays selected.
    QTest::newRow("0 of the answer sheet") << QStringLiteral("0") << NoOption;
    QTest::newRow("7") << QStringLiteral("7") << NoOption;
    QTest::newRow("letter") << QStringLiteral("x") << NoOption;
    // The whole text has to match: going by its first digit alone would select option 1 here.
    QTest::newRow("two digits") << QStringLiteral("66") << NoOption;
    // QString::toInt skips blanks around a number, so a plain conversion would take this for 6.
    QTest::newRow("blank before") << QStringLiteral(" 6") << NoOption;
}

void TestAnswerScale::optionForStored()
{
    QFETCH(QString, stored);
    QFETCH(int, option);
    QCOMPARE(OptionForStored(stored), option);
}

// The answers of one examinee are split over two tables: items up to 102 in Answer, from 103 in
// B2. The field is the item number as text and does not start again at 1 in the second table. Item
// 0 still gets a table and a field.
void TestAnswerScale::tableAndField_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::newRow("parked") << 0 << QStringLiteral("Answer") << QStringLiteral("0");
    QTest::newRow("1") << 1 << QStringLiteral("Answer") << QStringLiteral("1");
    QTest::newRow("102") << 102 << QStringLiteral("Answer") << QStringLiteral("102");
    QTest::newRow("103") << 103 << QStringLiteral("B2") << QStringLiteral("103");
    QTest::newRow("205") << 205 << QStringLiteral("B2") << QStringLiteral("205");
}

void TestAnswerScale::tableAndField()
{
    QFETCH(int, item);
    QFETCH(QString, table);
    QFETCH(QString, field);
    QCOMPARE(AnswerTableOf(item), table);
    QCOMPARE(AnswerFieldOf(item), field);
}

// Only the digits 0 to 6 and Backspace pass. Delete is refused although it could empty a box as
// well.
void TestAnswerScale::sheetKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("accepted");
    // The column is declared int, and a row value must have exactly the column's type, hence the
    // casts of Qt::Key.
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << true;
    QTest::newRow("0") << int(Qt::Key_0) << true;
    QTest::newRow("6") << int(Qt::Key_6) << true;
    QTest::newRow("7") << int(Qt::Key_7) << false;
    QTest::newRow("9") << int(Qt::Key_9) << false;
    QTest::newRow("letter") << int(Qt::Key_A) << false;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << false;
    QTest::newRow("blank") << int(Qt::Key_Space) << false;
    QTest::newRow("minus") << int(Qt::Key_Minus) << false;
}

void TestAnswerScale::sheetKeys()
{
    QFETCH(int, key);
    QFETCH(bool, accepted);
    QCOMPARE(SheetKeyAccepted(key), accepted);
}

// Three outcomes are kept apart: no value at all means refused, an empty text means stored as
// unanswered, and a digit is stored as it is. The empty box and 0 trade places: "" stores "0",
// while "0" stores "".
void TestAnswerScale::sheetEntry_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("stores");
    QTest::addColumn<QString>("stored");
    QTest::newRow("emptied box stores 0") << QStringLiteral("") << true << QStringLiteral("0");
    QTest::newRow("0 stores unanswered") << QStringLiteral("0") << true << QStringLiteral("");
    for (int d = 1; d <= 6; ++d)
        QTest::addRow("%d", d) << QString::number(d) << true << QString::number(d);
    // For refused rows the third column is only a filler; the test does not compare it.
    QTest::newRow("7 refused") << QStringLiteral("7") << false << QString();
    QTest::newRow("9 refused") << QStringLiteral("9") << false << QString();
    QTest::newRow("letter refused") << QStringLiteral("x") << false << QString();
}

void TestAnswerScale::sheetEntry()
{
    QFETCH(QString, box);
    QFETCH(bool, stores);
    QFETCH(QString, stored);
    const std::optional<QString> got = StoredForEntry(box);
    QCOMPARE(got.has_value(), stores);
    // Dereferencing an optional without a value is undefined, so a refused entry stops at
    // has_value().
    if (stores)
        QCOMPARE(*got, stored);
}

// Only 1 to 6 are shown. A stored "0", which an emptied box leaves behind, comes back as an empty
// box.
void TestAnswerScale::sheetDisplay_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("null") << QString() << QStringLiteral("");
    QTest::newRow("empty") << QStringLiteral("") << QStringLiteral("");
    for (int d = 1; d <= 6; ++d)
        QTest::addRow("%d", d) << QString::number(d) << QString::number(d);
    // Never the digit the box showed for the examinee before.
    QTest::newRow("0") << QStringLiteral("0") << QStringLiteral("");
    QTest::newRow("7") << QStringLiteral("7") << QStringLiteral("");
    QTest::newRow("letter") << QStringLiteral("x") << QStringLiteral("");
}

void TestAnswerScale::sheetDisplay()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    const QString got = EntryShownFor(stored);
    // QString compares null and empty as equal, so this line cannot tell them apart; the next one
    // does.
    QCOMPARE(got, shown);
    QVERIFY(!got.isNull()); // a box's text, never a null string
}

// The page after an entry is the page of the next item: 140 is on page 1, but its entry leads to
// 141 on page 2. Item 205 has no next one and stays.
void TestAnswerScale::sheetPages_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("pageOf");
    QTest::addColumn<int>("pageAfterEntry");
    QTest::newRow("1") << 1 << 1 << 1;
    QTest::newRow("139") << 139 << 1 << 1;
    QTest::newRow("140 moves on to page 2") << 140 << 1 << 2;
    QTest::newRow("141") << 141 << 2 << 2;
    QTest::newRow("204") << 204 << 2 << 2;
    QTest::newRow("205 stays") << 205 << 2 << 2;
}

void TestAnswerScale::sheetPages()
{
    QFETCH(int, item);
    QFETCH(int, pageOf);
    QFETCH(int, pageAfterEntry);
    QCOMPARE(SheetPageOf(item), pageOf);
    QCOMPARE(SheetPageAfterEntry(item), pageAfterEntry);
    // Page numbers outside 1 and 2 are pulled to the nearer end: 0 becomes 1 and 3 becomes 2.
    // These four do not depend on the row.
    QCOMPARE(SheetPageKept(0), 1);
    QCOMPARE(SheetPageKept(1), 1);
    QCOMPARE(SheetPageKept(2), 2);
    QCOMPARE(SheetPageKept(3), 2);
}

// Boxes are given as left, top, width, height. A column holds 20 items 360 apart, with 270 more
// after the tenth: item 10 is at 495 + 9 * 360 = 3735, item 11 at 495 + 10 * 360 + 270 = 4365. On
// page 1 the columns are 1440 apart, so item 140, in the seventh, has its box at 720 + 6 * 1440 =
// 9360.
void TestAnswerScale::sheetLayout_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<TwipsBox>("label");
    QTest::addColumn<TwipsBox>("entry");
    QTest::newRow("1") << 1 << TwipsBox{315, 495, 420, 330} << TwipsBox{720, 495, 465, 375};
    QTest::newRow("10") << 10 << TwipsBox{315, 3735, 420, 330} << TwipsBox{720, 3735, 465, 375};
    QTest::newRow("11 after the gap") << 11 << TwipsBox{315, 4365, 420, 330} << TwipsBox{720, 4365, 465, 375};
    QTest::newRow("20") << 20 << TwipsBox{315, 7605, 420, 330} << TwipsBox{720, 7605, 465, 375};
    QTest::newRow("21") << 21 << TwipsBox{1755, 495, 420, 330} << TwipsBox{2160, 495, 465, 375};
    QTest::newRow("140") << 140 << TwipsBox{8955, 7605, 420, 330} << TwipsBox{9360, 7605, 465, 375};
    QTest::newRow("141") << 141 << TwipsBox{135, 495, 465, 330} << TwipsBox{630, 495, 465, 375};
    QTest::newRow("160") << 160 << TwipsBox{135, 7605, 465, 330} << TwipsBox{630, 7605, 465, 375};
    QTest::newRow("181") << 181 << TwipsBox{3105, 495, 465, 330} << TwipsBox{3600, 495, 465, 375};
    // The last column does not follow the step of the others: item 181 is 2 * 1485 right of item
    // 141, but item 201 is 1530 right of item 181.
    QTest::newRow("201") << 201 << TwipsBox{4635, 495, 465, 330} << TwipsBox{5130, 495, 465, 375};
    QTest::newRow("205") << 205 << TwipsBox{4635, 1935, 465, 330} << TwipsBox{5130, 1935, 465, 375};
    // Numbers just outside 1 to 205 give a default box instead of a place worked out by the
    // formula.
    QTest::newRow("0") << 0 << TwipsBox{} << TwipsBox{};
    QTest::newRow("206") << 206 << TwipsBox{} << TwipsBox{};
}

void TestAnswerScale::sheetLayout()
{
    QFETCH(int, item);
    QFETCH(TwipsBox, label);
    QFETCH(TwipsBox, entry);
    QCOMPARE(SheetLabelBox(item), label);
    QCOMPARE(SheetEntryBox(item), entry);
}

void TestAnswerScale::sheetBoxesStayApartOnTheirPage()
{
    // On each page every label and box lies inside the 10680 x 8250 frame, each label to the left of its
    // box on the same row, and no two boxes share a place. Neighbours may touch by one pixel (15 twips):
    // boxes 375 high stand 360 apart, a page 1 label reaches under its box, as the sheet is drawn.
    const QRect frame(0, 0, 10680, 8250);
    // Indexed by page number, so slot 0 stays unused.
    QList<QRect> entries[3];
    for (int i = 1; i <= ItemCount; ++i) {
        const TwipsBox l = SheetLabelBox(i);
        const TwipsBox e = SheetEntryBox(i);
        const QRect label(l.left, l.top, l.width, l.height);
        const QRect entry(e.left, e.top, e.width, e.height);
        const QByteArray what = QByteArray::number(i);
        // The right edges are compared, not the label's right with the box's left: on page 1 a
        // label from 315 with width 420 ends at 734, past the box's left of 720.
        QVERIFY2(label.left() < entry.left() && label.right() < entry.right() && label.top() == entry.top(),
                 what);
        QVERIFY2(frame.contains(label) && frame.contains(entry), what);
        const int page = SheetPageOf(i);
        // Each box is compared with the earlier ones of its page and added afterwards, so it never
        // meets itself. Shrunk by 15 a side, the box of item 1 ends at 854 and the next begins at
        // 855.
        for (const QRect& other : std::as_const(entries[page]))
            QVERIFY2(!other.adjusted(15, 15, -15, -15).intersects(entry), what);
        entries[page] << entry;
    }
    // 140 and 65 add up to the 205 items, so none was left out or put on the wrong count.
    QCOMPARE(entries[1].size(), 140);
    QCOMPARE(entries[2].size(), 65);
}

// The values of a move are notice, renumber, item and clearItemText, in that order. A number from
// 1 to 205 fills item; text past either end gives a notice and the nearest valid number in
// renumber.
void TestAnswerScale::itemMove_data()
{
    const QString end = QStringLiteral("پايان");
    const QString start = QStringLiteral("شروع");
    QTest::addColumn<QString>("text");
    QTest::addColumn<ItemMove>("move");
    QTest::newRow("empty") << QStringLiteral("") << ItemMove{QString(), 1, 0, true};
    QTest::newRow("parked") << QStringLiteral("0") << ItemMove{};
    QTest::newRow("1") << QStringLiteral("1") << ItemMove{QString(), 0, 1, false};
    QTest::newRow("205") << QStringLiteral("205") << ItemMove{QString(), 0, 205, false};
    QTest::newRow("leading zeros") << QStringLiteral("007") << ItemMove{QString(), 0, 7, false};
    QTest::newRow("206") << QStringLiteral("206") << ItemMove{end, 205, 0, false};
    QTest::newRow("300") << QStringLiteral("300") << ItemMove{end, 205, 0, false};
    // Too large for an int, where a failed conversion yields 0 and would look like the parked row;
    // it has to count as past the end, like 206.
    QTest::newRow("too long for an int") << QStringLiteral("99999999999") << ItemMove{end, 205, 0, false};
    QTest::newRow("below 0") << QStringLiteral("-1") << ItemMove{start, 1, 0, false};
    QTest::newRow("pasted fraction") << QStringLiteral("2.5") << ItemMove{QString(), 0, 2, false};
    QTest::newRow("pasted letters") << QStringLiteral("ab") << ItemMove{};
}

// Compared field by field, so a failure names the part of the move that differs.
void TestAnswerScale::itemMove()
{
    QFETCH(QString, text);
    QFETCH(ItemMove, move);
    const ItemMove got = MoveForNumberText(text);
    QCOMPARE(got.notice, move.notice);
    QCOMPARE(got.renumber, move.renumber);
    QCOMPARE(got.item, move.item);
    QCOMPARE(got.clearItemText, move.clearItemText);
}

// No window is opened, so the tests run on a core application and need no display.
QTEST_GUILESS_MAIN(TestAnswerScale)
#include "test_answerscale.moc"
