/*
 * Drives the examinee list window as a user would and compares what it shows with what the
 * database file then holds. Each test fills DB/DB2.mdb by plain SQL first, then opens the list
 * through the main window's button, because the window is expected to show the rows already there.
 * Message boxes are recorded instead of waited for, so a test sets the next reply before the click
 * that asks and reads the record afterwards. The folder, the Flow and the main window are shared
 * through the fixture and rebuilt for each test.
 */
#include "Child.h"
#include "Dialogs.h"
#include "Flow.h"
#include "Frm1.h"
#include "FrmCode.h"
#include "LeftToRight.h"
#include "Placement.h"
#include "ProgramFolder.h"
#include "ProgramSetup.h"
#include "RowsModel.h"

#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QGlyphRun>
#include <QTextLayout>
#include <QMenu>
#include <QTimer>
#include <QMessageBox>
#include <QContextMenuEvent>
#include <QtTest>

namespace {
const QString Db2 = QStringLiteral("DB/DB2.mdb");

// Quotes a text as an SQL literal by doubling its apostrophes: O'Neil becomes 'O''Neil'. The codes
// and names in these tests hold apostrophes and percent signs on purpose, so none may go into a
// statement without it.
QString lit(const QString& text)
{
    return "'" + QString(text).replace("'", "''") + "'";
}

// An examinee as registration leaves one: the IDE row and both halves of the answer record.
void registerExaminee(const QString& code, const QString& first, const QString& last, const QString& group,
                      bool answerRows = true)
{
    // All four values go into one arg() call, which fills the places in a single pass. A code such
    // as 10%% is therefore not searched for places of its own. A failing QVERIFY here leaves this
    // helper only: the test is marked failed, but its caller runs on.
    QVERIFY(ProgramFolder::exec(Db2, QStringLiteral("INSERT INTO IDE (Code, FName, LName, \"Group\") "
                                                    "VALUES (%1, %2, %3, %4)")
                                         .arg(lit(code), lit(first), lit(last), lit(group))));
    // Without answer rows the examinee stands in IDE alone, which some tests need: the menu does
    // not count such an examinee, yet a deletion must still cope with one.
    if (!answerRows)
        return;
    for (const char* half : {"Answer", "B2"}) {
        QVERIFY(ProgramFolder::exec(Db2, QStringLiteral("INSERT INTO %1 (Code, \"Group\") VALUES (%2, %3)")
                                             .arg(QLatin1String(half), lit(code), lit(group))));
    }
}

// Reads the file through SQL, not through the window's models, so a check after a click sees what
// was really written.
QStringList rows(const QString& sql)
{
    return ProgramFolder::column(Db2, sql);
}

// The codes the grid shows, top to bottom.
QStringList gridCodes(QTableView* grid)
{
    // Reads the model, not the painted cells, so rows scrolled out of sight count too and a code
    // comes back without the marks the delegate adds.
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        out << grid->model()->index(r, 0).data().toString();
    return out;
}

QStringList listEntries(QComboBox* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->itemText(i);
    return out;
}

// Picks an entry in the list's pop-up with the mouse, as a user would.
void chooseWithMouse(QComboBox* list, const QString& entry)
{
    // The entry must be in the list already; -1 would make an invalid index below and the click
    // would land nowhere.
    const int row = list->findText(entry, Qt::MatchExactly);
    QVERIFY2(row >= 0, qPrintable(entry));
    list->showPopup();
    QAbstractItemView* view = list->view();
    QTRY_VERIFY(view->isVisible());
    const QModelIndex index = view->model()->index(row, 0);
    // An entry below the visible part has a rectangle outside the viewport, so it is scrolled into
    // view before its centre is clicked.
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    // Waits until the pop-up has closed, so that the caller does not look at the grid in the
    // middle of the choice.
    QTRY_VERIFY(!view->isVisible());
}

// Sends one key press per character, carrying the character as its text, so it needs no key code
// for it. Text goes in at the cursor and nothing is cleared first: typing B into a box that holds
// A does not leave B alone.
void typeText(QWidget* box, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &press);
    }
}

// Flattens the recorded boxes to "kind:text", in the order they appeared. Comparing the whole list
// therefore also proves that no further box came up.
QStringList shown()
{
    QStringList out;
    for (const auto& s : Dialogs::shown())
        out << s.kind + ":" + s.text;
    return out;
}

// Both texts carry the kind in front, as shown() writes it, so a question that turned into a mere
// notice would fail the comparison.
const QString Question = QStringLiteral("message:آيا براي حذف کردن مطمئن هستيد؟");
const QString Done = QStringLiteral("notice:حذف با موفقيت انجام گرفت");
} // namespace

// One fixture object serves all tests of the class, so whatever a test leaves in the members below
// is cleared by cleanup() before the next init().
class TestExamineeList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void opensOnlyWithAnExaminee();
    void showsEveryExamineeWithItsLayout();
    void codeBlanksShown_data();
    void codeBlanksShown();
    void verifiedColumnShowsSettledDay();
    void filters_data();
    void filters();
    void blankingNeverFilters();
    void exitButtonAndEscapeClose();
    void deletesAfterYes_data();
    void deletesAfterYes();
    void deletionRefusedOrDeclined();
    void deletesExamineeWithOnlyAnIdeRow();
    void deletionAllOrNothing();
    void testAgainArchivesAfterYes();
    void millionExamineesOpenAtOnce();

private:
    // Gives null when the button opened no list. The list is found among the main window's
    // children and must not be deleted by the test.
    FrmCode* openList();
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<Flow> m_flow;
    // A QPointer, because tests delete the main window themselves between two openings; it then
    // turns null and the delete in cleanup() does nothing.
    QPointer<Frm1> m_main;
};

void TestExamineeList::initTestCase()
{
    PrepareApplication();
}

void TestExamineeList::init()
{
    // The folder comes first, since the tests write their rows into its files before any window is
    // opened. The record of boxes is shared by all tests and has to start empty.
    m_folder = std::make_unique<ProgramFolder>(ProgramFolder::WithSkins);
    Dialogs::setRecording(true);
    Dialogs::clearShown();
}

void TestExamineeList::cleanup()
{
    // Taken down in the reverse order of use: the window, then its Flow, and the folder last, so
    // that neither outlives the database files.
    delete m_main;
    m_flow.reset();
    Dialogs::setRecording(false);
    m_folder.reset();
}

FrmCode* TestExamineeList::openList()
{
    // A test may call this more than once; it deletes the earlier main window first, and the new
    // Flow then replaces the old one here.
    m_flow = std::make_unique<Flow>();
    m_flow->setQuitOnEnd(false);
    m_flow->start();
    m_main = m_flow->mainWindow();
    child<QPushButton>(m_main, "Command4")->click();
    auto* list = m_main->findChild<FrmCode*>();
    // Boxes shown while opening are dropped only when the list did open. After a refusal they stay
    // in the record, so a test can check what the user was told.
    if (list)
        Dialogs::clearShown();
    return list;
}

void TestExamineeList::opensOnlyWithAnExaminee()
{
    // An examinee in IDE alone is not enough: the menu asks the Answer table.
    registerExaminee("1", "Sara", "Karimi", "A", false);
    QVERIFY(!openList());
    // The refusal is silent: openList() keeps the record when no list opens, so an empty record
    // means that no box was shown.
    QCOMPARE(shown(), QStringList{});
    delete m_main;
    QVERIFY(ProgramFolder::exec(Db2, "INSERT INTO Answer (Code) VALUES ('1')"));
    QVERIFY(openList());
}

void TestExamineeList::showsEveryExamineeWithItsLayout()
{
    // The number set here must come back in Text1, checked at the end of the test.
    QVERIFY(ProgramFolder::exec("DB/DB.mdb", "UPDATE Theme SET TH='7'"));
    // Registered as 3, 1, 2 so that the order of registration differs from the order of the codes;
    // a grid sorted by code would show 1, 2, 3 and fail below.
    registerExaminee("3", "Sara", "Karimi", "B");
    registerExaminee("1", "Omid", "O'Neil", "A");
    registerExaminee("2", "Sara", "Ahmadi", "C");
    FrmCode* list = openList();
    QVERIFY(list);
    QVERIFY(list->isVisible());
    QVERIFY(list->isWindow());
    QCOMPARE(list->windowModality(), Qt::ApplicationModal);
    QCOMPARE(list->windowTitle(), QStringLiteral("کد آزمودني"));
    QCOMPARE(list->size(), QSize(Px(10230), Px(8055)));
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    QCOMPARE(list->minimumSize(), list->maximumSize());
    QVERIFY(!list->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(list->pos(), QPoint(Px(2340), Px(765)));
    QCOMPARE(list->appliedSkin(), QStringLiteral("Comander.skn"));

    auto* grid = child<QTableView>(list, "DataGrid1");
    QCOMPARE(RectTwips(grid), QRect(300, 720, 6255, 6735));
    QCOMPARE(grid->horizontalHeader()->accessibleName(), QStringLiteral("مشخصات آزمودني"));
    QStringList captions;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        captions << grid->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(captions, (QStringList{"کد", "نام", "نام خانوادگي", "گروه", "تاييد"}));
    QCOMPARE(gridCodes(grid), (QStringList{"3", "1", "2"})); // in order of registration
    QCOMPARE(grid->model()->index(1, 2).data().toString(), QStringLiteral("O'Neil"));
    QCOMPARE(grid->model()->index(2, 3).data().toString(), QStringLiteral("C"));

    // Positions are compared through RectTwips, while the window's own size above is turned into
    // pixels by Px; the numbers in both are on the same scale.
    const std::tuple<const char*, QRect, QString> lists[] = {
        {"DataCombo6", QRect(6840, 1140, 1875, 420), QStringLiteral(" :نام")},
        {"DataCombo1", QRect(6840, 1620, 1875, 420), QStringLiteral(" :نام خانوادگي")},
        {"Combo3", QRect(6840, 2100, 1875, 405), QStringLiteral(" :گروه")},
    };
    for (const auto& [name, rect, caption] : lists) {
        auto* box = child<QComboBox>(list, name);
        QCOMPARE(RectTwips(box), rect);
        QVERIFY(box->isEditable());
        QCOMPARE(box->currentText(), QString());
        QLabel* label = nullptr;
        // The caption is found by its buddy, not by its position, so this also proves that each
        // label is tied to its own list.
        for (QLabel* l : list->findChildren<QLabel*>()) {
            if (l->buddy() == box)
                label = l;
        }
        QVERIFY(label);
        QCOMPARE(label->text(), caption);
        QVERIFY(label->x() > box->x()); // to its right
    }
    // The name lists offer the names of the examinees, each once.
    QCOMPARE(listEntries(child<QComboBox>(list, "DataCombo6")), (QStringList{"Omid", "Sara"}));
    QCOMPARE(listEntries(child<QComboBox>(list, "DataCombo1")), (QStringList{"Ahmadi", "Karimi", "O'Neil"}));
    // The groups are a fixed set: A to G are offered although only A, B and C have examinees,
    // unlike the name lists, which are read from the rows.
    QCOMPARE(listEntries(child<QComboBox>(list, "Combo3")), (QStringList{"A", "B", "C", "D", "E", "F", "G"}));

    auto* frame = child<QGroupBox>(list, "Frame1");
    QCOMPARE(frame->title(), QStringLiteral("حذف کردن آزمودني"));
    QCOMPARE(RectTwips(frame), QRect(6720, 3120, 3315, 2655));
    auto* code = child<QLineEdit>(list, "Text5");
    QCOMPARE(code->parentWidget(), frame);
    QCOMPARE(RectTwips(code), QRect(600, 960, 1935, 495));
    QCOMPARE(code->alignment(), Qt::AlignCenter);
    auto* prompt = child<QLabel>(list, "Label4");
    QCOMPARE(prompt->text(), QStringLiteral("کد آزمودني را وارد کنيد"));
    QVERIFY(prompt->y() < code->y());
    QCOMPARE(child<QPushButton>(list, "Command2")->text(), QStringLiteral("حذف "));
    QCOMPARE(RectTwips(child<QPushButton>(list, "Command2")), QRect(1140, 1860, 1065, 555));
    QCOMPARE(child<QPushButton>(list, "Command6")->text(), QStringLiteral("خروج"));
    QCOMPARE(RectTwips(child<QPushButton>(list, "Command6")), QRect(7860, 6780, 1065, 555));
    QCOMPARE(child<QLineEdit>(list, "Text1")->text(), QStringLiteral("7"));
    QCOMPARE(shown(), QStringList{});
}

void TestExamineeList::codeBlanksShown_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("seen"); // what the eye takes from the cell, left to right
    // The open box character stands for one blank, so two leading blanks give two marks. A blank
    // inside the code gets none, since the characters around it already show it.
    const QString mark = QStringLiteral("\u2423");
    QTest::newRow("plain") << "12" << "12";
    QTest::newRow("leading") << " 12" << mark + "12";
    QTest::newRow("two leading") << "  12" << mark + mark + "12";
    QTest::newRow("trailing") << "12 " << "12" + mark;
    QTest::newRow("both") << " 12 " << mark + "12" + mark;
    QTest::newRow("blank inside, read left to right") << "1 2" << "1 2";
    QTest::newRow("letters") << "ab " << "ab" + mark;
}

void TestExamineeList::codeBlanksShown()
{
    // A blank at either end of a code is invisible in a cell: " 12" would pass for "12", and a code to
    // delete would be copied without it.
    QFETCH(QString, code);
    QFETCH(QString, seen);
    registerExaminee(code, "Sara ", " Karimi", "A");
    FrmCode* list = openList();
    QVERIFY(list);
    auto* grid = child<QTableView>(list, "DataGrid1");
    // The marks belong to the display alone. Were they in the model's data, a code taken from the
    // grid would no longer equal the stored one.
    QCOMPARE(gridCodes(grid), QStringList{code}); // the stored code, unchanged
    // Asks the cell's own delegate for its text, as painting does. The odd text returned without a
    // delegate makes the comparison fail readably instead of following a null pointer.
    const auto shownText = [grid](int column) {
        const QModelIndex index = grid->model()->index(0, column);
        auto* delegate = qobject_cast<QStyledItemDelegate*>(grid->itemDelegateForIndex(index));
        return delegate ? delegate->displayText(index.data(), grid->locale()) : QStringLiteral("<no delegate>");
    };
    const QString text = shownText(0);
    // What is drawn: invisible formatting characters count for nothing, nor do blanks at the ends.
    QString visible;
    QList<int> positions;
    // Positions are kept as indexes into the full text, not into the visible part, because the
    // layout below is asked for glyphs by those indexes.
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i).category() != QChar::Other_Format) {
            visible += text.at(i);
            positions << i;
        }
    }
    // Trimming is what gives the test its force: "12 " shown without a mark would shrink to "12"
    // and differ from the expected text with the mark behind it.
    QCOMPARE(visible.trimmed(), seen);
    // Laid out as the right-to-left grid lays out a cell: the code reads left to right, so a trailing mark
    // stays after the code and is never taken for a leading one.
    QTextLayout layout(text, grid->font());
    QTextOption option;
    // The direction comes from the grid, since the same string can be ordered differently in a
    // right-to-left paragraph. It must be set before the layout is begun, and without createLine()
    // there would be no glyphs to ask for.
    option.setTextDirection(grid->layoutDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    // Gives the x of the character's first glyph, or -1.0 when it has none. The loop below wants x
    // to grow from each visible character to the next: for "12" with a mark behind, 1, then 2,
    // then the mark.
    const auto leftOf = [&layout](int at) {
        const QList<QGlyphRun> runs = layout.glyphRuns(at, 1);
        return runs.isEmpty() || runs.first().positions().isEmpty() ? -1.0 : runs.first().positions().first().x();
    };
    for (int k = 1; k < positions.size(); ++k)
        QVERIFY2(leftOf(positions.at(k)) > leftOf(positions.at(k - 1)), qPrintable(text));
    // Only the code column is marked; names are shown as they are.
    QCOMPARE(shownText(1), QStringLiteral("Sara "));
    QCOMPARE(shownText(2), QStringLiteral(" Karimi"));
}

// The last column shows the day an examinee's sheet was typed twice and settled, as the clinic's Solar
// Hijri date; the others' cells stay empty.
void TestExamineeList::verifiedColumnShowsSettledDay()
{
    registerExaminee("1", "Sara", "Karimi", "A");
    registerExaminee("2", "Omid", "Ahmadi", "B");
    // Only the second of the three gets a Verification row, so a day shown in the wrong row, or
    // repeated in all of them, would be seen.
    registerExaminee("3", "Nima", "Moradi", "C");
    // Noon in UTC: the same calendar day in every time zone a clinic is in.
    QVERIFY(ProgramFolder::exec(Db2, "INSERT INTO Verification (Code, \"At\", \"User\", Mismatches) "
                                     "VALUES ('2', '2024-03-25T12:00:00Z', 'nurse', 3)"));
    FrmCode* list = openList();
    QVERIFY(list);
    auto* grid = child<QTableView>(list, "DataGrid1");
    QCOMPARE(grid->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("تاييد"));
    QStringList days;
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        const QModelIndex index = grid->model()->index(r, 4);
        auto* delegate = qobject_cast<QStyledItemDelegate*>(grid->itemDelegateForIndex(index));
        QVERIFY(delegate);
        days << delegate->displayText(index.data(), grid->locale());
    }
    // Day 1 of 1403 was 20 March 2024, so 25 March is the sixth day of the first month:
    // 1403/01/06. Examinees without a Verification row give an empty text, not a default date.
    QCOMPARE(days, (QStringList{"", "1403/01/06", ""}));
    // A screen reader is told what the screen shows: the day, not the stored moment, and the code as such.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
    QVERIFY(table && table->tableInterface());
    QStringList spoken;
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        QAccessibleInterface* code = table->tableInterface()->cellAt(r, 0);
        QAccessibleInterface* day = table->tableInterface()->cellAt(r, 4);
        QVERIFY(code && day);
        // Both cells of a row are joined into one text, so "1|" says that the code is spoken and
        // the day is empty.
        spoken << code->text(QAccessible::Name) + "|" + day->text(QAccessible::Name);
    }
    QCOMPARE(spoken, (QStringList{"1|", "2|1403/01/06", "3|"}));
    // Inside the grid, beside the group, not scrolled out of sight.
    QHeaderView* header = grid->horizontalHeader();
    // Column widths may settle only after the window has been laid out, hence the waiting check.
    // Once the header is no longer than the viewport, no column needs scrolling sideways; the last
    // check makes sure the date is not cut off.
    QTRY_VERIFY(header->length() <= grid->viewport()->width());
    QVERIFY(header->sectionViewportPosition(4) >= 0);
    QVERIFY(header->sectionSize(4) >= QFontMetrics(grid->font()).horizontalAdvance("1403/01/06"));
}

void TestExamineeList::filters_data()
{
    // The beginning of this word also tells which list must keep its text at the end; what follows
    // the hyphen tells how the text got there.
    QTest::addColumn<QString>("how"); // "first", "last" (chosen with the mouse), "first-typed", "group"
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("first name") << "first"
                                << "Sara" << QStringList{"1", "3"};
    QTest::newRow("last name") << "last"
                               << "Karimi" << QStringList{"1", "4"};
    QTest::newRow("last name with apostrophe") << "last"
                                               << "O'Neil" << QStringList{"2", "5"};
    QTest::newRow("first name typed, Enter") << "first-typed"
                                             << "Omid" << QStringList{"2"};
    // The blank is part of the name: " Sara" finds examinee 6 alone, and "Sara" above finds 1 and
    // 3 but not 6.
    QTest::newRow("first name typed, no trimming") << "first-typed"
                                                   << " Sara" << QStringList{"6"};
    QTest::newRow("last name typed, unknown") << "last-typed"
                                              << "Sadeghi" << QStringList{};
    QTest::newRow("group typed") << "group"
                                 << "B" << QStringList{"2", "4"};
    // Groups are compared with regard to case: b finds nobody although B has two examinees.
    QTest::newRow("group typed small") << "group"
                                       << "b" << QStringList{};
    QTest::newRow("group chosen") << "group-chosen"
                                  << "C" << QStringList{"3", "5"};
}

void TestExamineeList::filters()
{
    QFETCH(QString, how);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    registerExaminee("1", "Sara", "Karimi", "A");
    registerExaminee("2", "Omid", "O'Neil", "B");
    registerExaminee("3", "Sara", "Ahmadi", "C");
    registerExaminee("4", "Reza", "Karimi", "B");
    registerExaminee("5", "Nima", "O'Neil", "C");
    registerExaminee("6", " Sara", "Moradi", "A");
    FrmCode* list = openList();
    QVERIFY(list);
    auto* grid = child<QTableView>(list, "DataGrid1");
    auto* first = child<QComboBox>(list, "DataCombo6");
    auto* last = child<QComboBox>(list, "DataCombo1");
    auto* group = child<QComboBox>(list, "Combo3");
    // Something in each of the other lists beforehand, to see them blanked.
    first->setEditText("x");
    last->setEditText("y");
    group->setEditText("A");
    // Examinees 1 and 6 are the ones in group A, so this filter is in force when the case begins,
    // and the case has to replace it, not narrow it.
    QCOMPARE(gridCodes(grid), (QStringList{"1", "6"}));

    if (how == "first") {
        chooseWithMouse(first, text);
    } else if (how == "last") {
        chooseWithMouse(last, text);
    } else if (how == "first-typed" || how == "last-typed") {
        QComboBox* box = how == "first-typed" ? first : last;
        // Emptied first because typed keys are added to what the box holds.
        box->clearEditText();
        typeText(box->lineEdit(), text);
        // A name list filters on Enter or on a choice, whereas the group list filters on each
        // change of its text. The grid must therefore still show group A here.
        QCOMPARE(gridCodes(grid), (QStringList{"1", "6"})); // typing alone does not filter a name list
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    } else if (how == "group") {
        // Without this the typed B would join the A already there.
        group->clearEditText();
        typeText(group->lineEdit(), text);
    } else {
        chooseWithMouse(group, text);
    }
    QCOMPARE(gridCodes(grid), expected);
    // "last" and "last-typed" are what remains when neither holds. Just the list that filtered may
    // keep its text; the other two must be blank.
    const bool byGroup = how.startsWith("group");
    const bool byFirst = how.startsWith("first");
    QCOMPARE(first->currentText(), byFirst ? text : QString());
    QCOMPARE(last->currentText(), !byFirst && !byGroup ? text : QString());
    QCOMPARE(group->currentText(), byGroup ? text : QString());
    QCOMPARE(shown(), QStringList{});
}

void TestExamineeList::blankingNeverFilters()
{
    registerExaminee("1", "Sara", "Karimi", "A");
    registerExaminee("2", "Sara", "Ahmadi", "B");
    registerExaminee("3", "Reza", "Ahmadi", "B");
    FrmCode* list = openList();
    auto* grid = child<QTableView>(list, "DataGrid1");
    auto* group = child<QComboBox>(list, "Combo3");
    typeText(group->lineEdit(), "B");
    QCOMPARE(gridCodes(grid), (QStringList{"2", "3"}));
    // The name filter empties the group list; that empty text is not a filter of its own.
    chooseWithMouse(child<QComboBox>(list, "DataCombo6"), "Sara");
    QCOMPARE(group->currentText(), QString());
    // Had the blanked group list filtered as well, the grid would be empty here. Examinee 1 is in
    // group A, so the earlier filter for B is gone too.
    QCOMPARE(gridCodes(grid), (QStringList{"1", "2"}));
    chooseWithMouse(child<QComboBox>(list, "DataCombo1"), "Ahmadi");
    // Reza is back although Sara was chosen before: a new filter replaces the last one, and the
    // two are not combined.
    QCOMPARE(gridCodes(grid), (QStringList{"2", "3"}));
    // Emptying the group list by hand filters for the empty group: nobody.
    typeText(group->lineEdit(), "A");
    QCOMPARE(gridCodes(grid), (QStringList{"1"}));
    // Backspace leaves the same empty text as the blanking above but comes from the user, and this
    // time it counts as a filter. No examinee has an empty group, so the grid is empty.
    QTest::keyClick(group->lineEdit(), Qt::Key_Backspace);
    QCOMPARE(group->currentText(), QString());
    QCOMPARE(gridCodes(grid), QStringList{});
}

void TestExamineeList::exitButtonAndEscapeClose()
{
    registerExaminee("1", "Sara", "Karimi", "A");
    // The first round uses the exit button, the second Escape, each with a main window of its own.
    for (int way = 0; way < 2; ++way) {
        QPointer<FrmCode> list = openList();
        QVERIFY(list);
        list->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(list));
        if (way == 0)
            child<QPushButton>(list, "Command6")->click();
        else
            QTest::keyClick(list, Qt::Key_Escape);
        // Null means that the window was destroyed, not just hidden, so the next opening cannot
        // find an old list.
        QTRY_VERIFY(list.isNull());
        QVERIFY(m_main->isVisible()); // the main window goes on
        delete m_main;
    }
}

void TestExamineeList::deletesAfterYes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("neighbours");
    // The neighbours are codes a careless comparison would take for the one deleted. Compared as
    // numbers, 05 and " 5" would both equal 5.
    QTest::newRow("plain") << "5" << QStringList{"05", "55", " 5"};
    QTest::newRow("quote") << "O'Neil" << QStringList{"O''Neil", "ONeil", "O'Neil "};
    // As a LIKE pattern, 10% would also match 100, 10 and 10%%.
    QTest::newRow("percent") << "10%" << QStringList{"100", "10", "10%%"};
    QTest::newRow("blanks around") << " 7 " << QStringList{"7", " 7", "7 "};
    // The same number in three sets of digits: Persian, ASCII and Arabic-Indic. They are different
    // characters, so they are different codes.
    QTest::newRow("persian digits") << QStringLiteral("۱۲۳") << QStringList{"123", QStringLiteral("١٢٣")};
    // One character shorter and one longer: a code cut off at some length on its way would hit a
    // neighbour or nobody.
    QTest::newRow("500 characters") << QString(500, QLatin1Char('9'))
                                    << QStringList{QString(499, QLatin1Char('9')),
                                                   QString(501, QLatin1Char('9'))};
}

void TestExamineeList::deletesAfterYes()
{
    QFETCH(QString, code);
    QFETCH(QStringList, neighbours);
    // The first neighbour is registered before the code and the others after it, so the deleted
    // row has rows on both sides. They are in the order of the list, which the ORDER BY ID check
    // below relies on.
    registerExaminee(neighbours.first(), "Sara", "Karimi", "A");
    registerExaminee(code, "Reza", "Ahmadi", "B");
    for (const QString& n : neighbours.mid(1))
        registerExaminee(n, "Nima", "Moradi", "B");
    FrmCode* list = openList();
    QVERIFY(list);
    list->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(list));
    auto* grid = child<QTableView>(list, "DataGrid1");
    auto* first = child<QComboBox>(list, "DataCombo6");
    auto* group = child<QComboBox>(list, "Combo3");
    // A filter before: after the deletion the grid shows everyone left, and the lists keep their texts.
    typeText(group->lineEdit(), "B");
    first->setEditText("Reza");
    // Group B holds the code itself and every neighbour but the first. For code 5 that is 5, 55
    // and " 5": three rows, as many as there are neighbours.
    QCOMPARE(gridCodes(grid).size(), neighbours.size());
    auto* box = child<QLineEdit>(list, "Text5");
    box->setText(code);
    Dialogs::setNextAnswer(QMessageBox::Yes);
    Dialogs::clearShown();
    child<QPushButton>(list, "Command2")->click();

    QCOMPARE(shown(), (QStringList{Question, Done}));
    QCOMPARE(Dialogs::shown().first().title, QStringLiteral("Kelvra205"));
    const QString quoted = lit(code);
    for (const char* table : {"IDE", "Answer", "B2"}) {
        // Two counts per table: none left with the code, and as many rows in all as there are
        // neighbours, so nothing else went with it.
        QCOMPARE(rows(QString("SELECT count(*) FROM %1 WHERE Code=%2").arg(table, quoted)), QStringList{"0"});
        QCOMPARE(rows(QString("SELECT count(*) FROM %1").arg(table)),
                 QStringList{QString::number(neighbours.size())});
    }
    QCOMPARE(rows("SELECT Code FROM IDE ORDER BY ID"), neighbours);
    QCOMPARE(box->text(), QString());
    QCOMPARE(list->focusWidget(), box);
    QCOMPARE(gridCodes(grid), neighbours);
    // The text B stays in the list although the grid now shows everyone: after a deletion the
    // lists' texts no longer describe what the grid holds.
    QCOMPARE(group->currentText(), QStringLiteral("B"));
    QCOMPARE(first->currentText(), QStringLiteral("Reza"));
    // The name list was read again from the rows. Reza was the only one of that name, so he is no
    // longer offered.
    QVERIFY(!listEntries(first).contains("Reza"));
}

void TestExamineeList::deletionRefusedOrDeclined()
{
    registerExaminee("1", "Sara", "Karimi", "A");
    registerExaminee("2", "Reza", "Ahmadi", "B");
    FrmCode* list = openList();
    auto* grid = child<QTableView>(list, "DataGrid1");
    auto* box = child<QLineEdit>(list, "Text5");
    auto* remove = child<QPushButton>(list, "Command2");

    // The box is still empty: the user is told to enter a code, and the question is never reached.
    remove->click();
    QCOMPARE(shown(), QStringList{QStringLiteral("notice:شما بايد شماره آزمودني مورد نظر را وارد كنيد")});

    // Not registered: asks nothing.
    for (const QString& other : {QStringLiteral("3"), QStringLiteral(" 1"), QStringLiteral("1 ")}) {
        Dialogs::clearShown();
        box->setText(other);
        remove->click();
        // " 1" and "1 " are looked up as typed. Trimmed, they would find examinee 1 and the
        // question would come up.
        QCOMPARE(shown(), QStringList{QStringLiteral("notice:فردي با اين کد وجود ندارد")});
    }

    // No: nothing deleted, and the grid shows everyone again.
    typeText(child<QComboBox>(list, "Combo3")->lineEdit(), "B");
    QCOMPARE(gridCodes(grid), QStringList{"2"});
    box->setText("1");
    Dialogs::clearShown();
    // Set before the click, because the question is asked and answered while click() runs.
    Dialogs::setNextAnswer(QMessageBox::No);
    remove->click();
    QCOMPARE(shown(), QStringList{Question});
    QCOMPARE(Dialogs::shown().first().title, QStringLiteral("Kelvra205"));
    // Saying No also drops the filter for B, so both examinees are shown, while the code stays in
    // its box.
    QCOMPARE(gridCodes(grid), (QStringList{"1", "2"}));
    QCOMPARE(box->text(), QStringLiteral("1"));
    for (const char* table : {"IDE", "Answer", "B2"})
        QCOMPARE(rows(QString("SELECT count(*) FROM %1").arg(table)), QStringList{"2"});

    // The deletion views were let go of the code: a Yes now deletes that examinee and no other.
    Dialogs::setNextAnswer(QMessageBox::Yes);
    box->setText("2");
    remove->click();
    QCOMPARE(rows("SELECT Code FROM IDE"), QStringList{"1"});
    QCOMPARE(rows("SELECT Code FROM Answer"), QStringList{"1"});
    QCOMPARE(rows("SELECT Code FROM B2"), QStringList{"1"});
}

void TestExamineeList::deletesExamineeWithOnlyAnIdeRow()
{
    registerExaminee("1", "Sara", "Karimi", "A");
    registerExaminee("2", "Reza", "Ahmadi", "B", false);
    QVERIFY(ProgramFolder::exec(Db2, "INSERT INTO B2 (Code) VALUES ('3')")); // another's half stays
    FrmCode* list = openList();
    child<QLineEdit>(list, "Text5")->setText("2");
    Dialogs::setNextAnswer(QMessageBox::Yes);
    child<QPushButton>(list, "Command2")->click();
    QCOMPARE(shown(), (QStringList{Question, Done}));
    // Examinee 2 had no row in Answer or B2, and finding nothing to delete there is no failure.
    // The lone B2 row of code 3 must survive: rows go by code, not because they lack a partner in
    // IDE.
    QCOMPARE(rows("SELECT Code FROM IDE"), QStringList{"1"});
    QCOMPARE(rows("SELECT Code FROM Answer"), QStringList{"1"});
    QCOMPARE(rows("SELECT Code FROM B2 ORDER BY ID"), (QStringList{"1", "3"}));
}

void TestExamineeList::deletionAllOrNothing()
{
    registerExaminee("1", "Sara", "Karimi", "A");
    registerExaminee("2", "Reza", "Ahmadi", "B");
    // The last of the three deletes fails: the first two must come back.
    QVERIFY(ProgramFolder::exec(
        Db2,
        "CREATE TRIGGER stuck BEFORE DELETE ON Answer BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"));
    FrmCode* list = openList();
    auto* box = child<QLineEdit>(list, "Text5");
    box->setText("2");
    Dialogs::setNextAnswer(QMessageBox::Yes);
    child<QPushButton>(list, "Command2")->click();
    const auto boxes = Dialogs::shown();
    // The question, then the failure. The text given to RAISE in the trigger has to reach the
    // user, so the cause is not swallowed.
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.at(1).kind, QStringLiteral("message"));
    QCOMPARE(boxes.at(1).title, QStringLiteral("Kelvra205"));
    QVERIFY(boxes.at(1).text.contains("disk I/O error"));
    QVERIFY(!shown().contains(Done));
    for (const char* table : {"IDE", "Answer", "B2"})
        QCOMPARE(rows(QString("SELECT Code FROM %1 ORDER BY ID").arg(table)), (QStringList{"1", "2"}));
    // The code is kept after a failure, so the user can try again without typing it; only a
    // deletion that worked empties the box.
    QCOMPARE(box->text(), QStringLiteral("2"));
    QCOMPARE(gridCodes(child<QTableView>(list, "DataGrid1")), (QStringList{"1", "2"}));

    // Once the file takes the deletes, the same click goes through.
    QVERIFY(ProgramFolder::exec(Db2, "DROP TRIGGER stuck"));
    Dialogs::clearShown();
    Dialogs::setNextAnswer(QMessageBox::Yes);
    child<QPushButton>(list, "Command2")->click();
    QCOMPARE(shown(), (QStringList{Question, Done}));
    for (const char* table : {"IDE", "Answer", "B2"})
        QCOMPARE(rows(QString("SELECT Code FROM %1").arg(table)), QStringList{"1"});
}

// A million examinees (the answer rows of the first hundred thousand): the list opens at once with the
// first page read, and Ctrl+End, Page Down there and the scroll bar's end reach the last examinee while
// only the pages shown are read.
// "آزمون دوباره ..." on the grid's menu asks first, naming the examinee and the number his answers will
// be kept under; No keeps everything, Yes keeps them as that administration and empties his sheet.
void TestExamineeList::testAgainArchivesAfterYes()
{
    registerExaminee("1", "Sara", "Karimi", "A");
    registerExaminee("2", "Reza", "Ahmadi", "B");
    // Items 1 and 102 are columns of Answer and item 205 is one of B2, so the archive has to
    // gather from both halves. The 0 is there because it is an answer and must not be taken for a
    // missing one.
    QVERIFY(ProgramFolder::exec(Db2, "UPDATE Answer SET \"1\"='5', \"102\"='0' WHERE Code='2'"));
    QVERIFY(ProgramFolder::exec(Db2, "UPDATE B2 SET \"205\"='3' WHERE Code='2'"));
    FrmCode* list = openList();
    QVERIFY(list);
    auto* grid = child<QTableView>(list, "DataGrid1");
    QTRY_COMPARE(gridCodes(grid), (QStringList{"1", "2"}));
    // Opens the grid's menu on examinee 2, picks the action and answers the question with the
    // given reply. The timer is set before the event that opens the menu, because a menu running
    // its own event loop would hold sendEvent() with nobody to press a key.
    const auto testAgain = [&](QMessageBox::StandardButton reply) {
        Dialogs::setNextAnswer(reply);
        Dialogs::clearShown();
        QTimer::singleShot(0, grid, [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QAction* again = menu->findChild<QAction*>(QStringLiteral("TestAgain"));
            QVERIFY(again);
            QCOMPARE(again->text(), QStringLiteral("آزمون دوباره ..."));
            // Return triggers the active entry, so the wanted one is made active first, whatever
            // its place in the menu.
            menu->setActiveAction(again);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        // Row 1 is examinee 2. The event needs the point twice, within the viewport and on the
        // screen, and goes to the viewport, where the cells are.
        const QPoint at = grid->visualRect(grid->model()->index(1, 0)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &event);
    };
    // The code goes in through LeftToRightPiece, as in the window's own text; a bare "2" need not
    // compare equal.
    const QString question =
        QStringLiteral("message:پاسخ هاي کنوني آزمودني %1 به نام آزمون شماره 1 او بايگاني مي شود و همچنان خواندني "
                       "مي ماند؛ سپس پاسخنامه او براي آزمون تازه خالي مي شود. آيا ادامه مي دهيد؟")
            .arg(LeftToRightPiece("2"));
    testAgain(QMessageBox::No);
    QTRY_COMPARE(shown(), QStringList{question});
    // After a No there is neither an archive row nor an emptied sheet: item 1 still holds 5.
    QCOMPARE(rows("SELECT count(*) FROM Administration"), QStringList{"0"});
    QCOMPARE(rows("SELECT \"1\" FROM Answer WHERE Code='2'"), QStringList{"5"});

    testAgain(QMessageBox::Yes);
    QTRY_COMPARE(shown(), (QStringList{question, "notice:آزمون شماره 1 بايگاني شد؛ آزمون تازه آماده است"}));
    QCOMPARE(rows("SELECT Code || '|' || Number || '|' || Mode FROM Administration"), QStringList{"2|1|sheet"});
    // The values come back in item order, out of both tables, and the 0 of item 102 is kept as an
    // answer.
    QCOMPARE(rows("SELECT Item || '=' || Value FROM AdministrationAnswer WHERE Value IS NOT NULL ORDER BY ID"),
             (QStringList{"1=5", "102=0", "205=3"}));
    // The archive has a row for each of the 205 items, answered or not: 3 with a value and 202
    // with NULL.
    QCOMPARE(rows("SELECT count(*) FROM AdministrationAnswer"), QStringList{"205"});
    // The dash stands for NULL. An answer emptied to a blank text would give no dash, so this
    // proves that the cells are really unset.
    QCOMPARE(rows("SELECT coalesce(\"1\", '-') || coalesce(\"102\", '-') FROM Answer WHERE Code='2'"),
             QStringList{"--"});
    QCOMPARE(rows("SELECT coalesce(\"205\", '-') FROM B2 WHERE Code='2'"), QStringList{"-"});

    // Asked again with nothing answered since: refused, and nothing changes.
    testAgain(QMessageBox::Yes);
    // The question is still asked and answered Yes; the refusal comes after it as a second box,
    // and the count below stays at one administration.
    QTRY_COMPARE(shown().size(), 2);
    QVERIFY2(shown().at(1).startsWith("message:آزمون آزمودني " + LeftToRightPiece("2") + " بايگاني نشد"),
             qPrintable(shown().at(1)));
    QCOMPARE(rows("SELECT count(*) FROM Administration"), QStringList{"1"});
}

void TestExamineeList::millionExamineesOpenAtOnce()
{
    // A recursive query makes the rows inside SQLite. IDE gets a million with names, the answer
    // tables a hundred thousand each without.
    for (const char* table : {"IDE", "Answer", "B2"}) {
        const bool ide = QString(table) == "IDE";
        // Four arguments fill the four lowest places, %1 to %4, so the %7 in the text stays what
        // SQL needs, a remainder. A fifth argument would be put in its place. Groups run from A to
        // G by i%7: row 1 gets B and row 7 gets A.
        QVERIFY(ProgramFolder::exec(
            Db2, QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%4) "
                         "INSERT INTO %1 (Code, \"Group\"%2) SELECT i, char(65+i%7)%3 FROM n")
                     .arg(table, ide ? ", FName, LName" : "", ide ? ", 'F'||(i%50), 'L'||i" : "",
                          ide ? "1000000" : "100000")));
    }
    FrmCode* list = openList();
    QVERIFY(list);
    QVERIFY(QTest::qWaitForWindowExposed(list));
    auto* grid = child<QTableView>(list, "DataGrid1");
    auto* rowsRead = list->findChild<RowsModel*>();
    QVERIFY(rowsRead);
    // Lets pending painting and reading happen, so that the count of rows held below includes what
    // showing the window costs.
    QApplication::processEvents();
    const int page = RowsModel::DefaultPageSize;
    // The model reports the full count while it holds one page, which lets the scroll bar span all
    // examinees without reading them.
    QCOMPARE(grid->model()->rowCount(), 1000000);
    QCOMPARE(rowsRead->rowsHeld(), page);
    QCOMPARE(grid->indexAt(QPoint(5, 5)).row(), 0);
    QCOMPARE(grid->model()->index(0, 0).data().toString(), QStringLiteral("1"));
    auto* last = child<QComboBox>(list, "DataCombo1");
    // Last names are all different, so this list stops at one page. First names are made by i%50,
    // which gives just 50 different ones, and they fit.
    QCOMPARE(last->count(), page);
    QCOMPARE(child<QComboBox>(list, "DataCombo6")->count(), 50);

    // Ctrl+End: the last examinee, read where he is.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(grid->currentIndex().row(), 999999);
    QCOMPARE(grid->currentIndex().siblingAtColumn(0).data().toString(), QStringLiteral("1000000"));
    // Text2 follows the current row, here one whose page was read only for this jump.
    QCOMPARE(child<QLineEdit>(list, "Text2")->text(), QStringLiteral("1000000"));
    QApplication::processEvents();
    // The pages between the first and the last must not be read on the way. The bound is a few
    // pages and does not grow with the number of examinees.
    QVERIFY2(rowsRead->rowsHeld() <= 3 * page, qPrintable(QString::number(rowsRead->rowsHeld())));
    // Page Down there stays on him.
    QTest::keyClick(grid, Qt::Key_PageDown);
    QCOMPARE(grid->currentIndex().row(), 999999);
    // Back to the top, then the scroll bar dragged to its end: the last examinee is in view.
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(grid->currentIndex().row(), 0);
    // The scroll bar moves the view without moving the current row, so this way of reaching the
    // end is checked apart from Ctrl+End.
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    QApplication::processEvents();
    const QModelIndex end = grid->model()->index(999999, 0);
    QVERIFY(grid->viewport()->rect().contains(grid->visualRect(end)));
    QCOMPARE(end.data().toString(), QStringLiteral("1000000"));
    QVERIFY(rowsRead->rowsHeld() <= RowsModel::KeptPages * page);

    // A filter shows its own rows, counted.
    typeText(child<QComboBox>(list, "Combo3")->lineEdit(), "B");
    // Group B has the rows with i%7 equal to 1: 1, 8, 15 and so on up to 1000000. That is 999999 /
    // 7 + 1 = 142857 + 1 = 142858.
    QCOMPARE(grid->model()->rowCount(), 142858);
    QCOMPARE(grid->model()->index(0, 0).data().toString(), QStringLiteral("1"));

    // A deletion among them touches only its examinee.
    child<QLineEdit>(list, "Text5")->setText("50000");
    Dialogs::setNextAnswer(QMessageBox::Yes);
    child<QPushButton>(list, "Command2")->click();
    QCOMPARE(shown(), (QStringList{Question, Done}));
    QCOMPARE(rows("SELECT count(*) FROM IDE"), QStringList{"999999"});
    // One row is left of the three: 50000 was deleted, 500000 never had an answer row because
    // those end at 100000, and 5000 must still be there.
    QCOMPARE(rows("SELECT count(*) FROM Answer WHERE Code IN ('50000', '5000', '500000')"), QStringList{"1"});
    // The filter for B is dropped by the deletion here too, so the grid counts everyone left.
    QCOMPARE(grid->model()->rowCount(), 999999);
}

// The tests show real windows, so they need the main function that sets up a widget application,
// not the one without a GUI.
QTEST_MAIN(TestExamineeList)
#include "test_examineelist.moc"
