// The answer-sheet window: its grid, the selection of an examinee, the entries with their mapping, the
// pages, and the saves. What matters is what reaches DB/DB2.mdb.
#include "AnswerRows.h"
#include "AnswerScale.h"
#include "Child.h"
#include "Controls.h"
#include "Database.h"
#include "Dialogs.h"
#include "ExamineeStore.h"
#include "Flow.h"
#include "Fonts.h"
#include "Frm1.h"
#include "Frmpas2.h"
#include "MismatchDialog.h"
#include "ItemBank.h"
#include "Placement.h"
#include "ProgramFolder.h"
#include "ProgramSetup.h"
#include "ServerSchema.h"
#include "StoreChoice.h"
#include "Theme.h"

#include <QApplication>
#include <QFrame>
#include <QMessageBox>
#include <QTimer>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest>

using namespace AnswerRows;

namespace {
QLineEdit* box(QWidget* w, int i)
{
    return child<QLineEdit>(w, ArrayName("Txt1", i));
}

void addExaminee(const QString& code, const QString& first, bool ide = true, bool answers = true)
{
    if (ide)
        QVERIFY(ProgramFolder::exec(
            Db2, QStringLiteral("INSERT INTO IDE (Code, FName, LName) VALUES ('%1', '%2', 'Karimi')")
                     .arg(code, first)));
    if (answers) {
        for (const char* table : {"Answer", "B2"})
            QVERIFY(ProgramFolder::exec(
                Db2, QStringLiteral("INSERT INTO %1 (Code, \"Group\") VALUES ('%2', 'C')").arg(table, code)));
    }
}

const QString ChooseFirst =
    QStringLiteral("notice:ابتدا کدآزمودني مورد نظر را وارد نموده سپس روي انتخاب آزمودني کليک كنيد");
const QString Saved = QStringLiteral("notice:تغييرات با موفقيت ذخيره گرديد");
const QString NotFound = QStringLiteral("notice:فردي با اين مشخصات وجود ندارد");
} // namespace

class TestAnswerSheet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void opensFromMenuWithoutClosingPanels();
    void gridLaidOutOnTwoPages();
    void buttonCaptionsFitInEveryTheme_data();
    void buttonCaptionsFitInEveryTheme();
    void selection();
    void codeNotInIdeRefused_data();
    void codeNotInIdeRefused();
    void codeWithControlCharactersNotLookedUp_data();
    void codeWithControlCharactersNotLookedUp();
    void entryMapping_data();
    void entryMapping();
    void pageSwitchKeepsPageNumber();
    void lastBoxAddsNothing();
    void twentiethEntrySavedWithItself();
    void switchingExamineeKeepsWhatWasTyped();
    void oddStoredValuesShowEmpty();
    void typedZeroGoesWithSelection_data();
    void typedZeroGoesWithSelection();
    void saveNeedsSelectionAndRows();
    void anotherWorkstationsAnswerIsNotOverwritten();
    void deletedExamineeNeverToldAsSaved_data();
    void deletedExamineeNeverToldAsSaved();
    void saveWithoutAnswerIsLookedFor();
    void secondHalfWrittenWhole();
    void exitDropsUnsavedEntries();
    void secondEntrySettledAgainstPaper();
    void secondEntryTakenUpAgain();
    void sheetChangedAfterVerification_data();
    void sheetChangedAfterVerification();

private:
    Frmpas2* openSheet();
    void select(Frmpas2* w, const QString& code);
    void type(Frmpas2* w, int item, int key);
    // Right-clicks the sheet and picks the second typing from its menu.
    void startSecondEntry(Frmpas2* w);

    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<Flow> m_flow;
    QPointer<Frm1> m_main;
    QPointer<Frmpas2> m_sheet;
};

void TestAnswerSheet::initTestCase()
{
    PrepareApplication();
}

void TestAnswerSheet::init()
{
    m_folder = std::make_unique<ProgramFolder>(ProgramFolder::WithSkins);
    Dialogs::setRecording(true);
    Dialogs::clearShown();
    addExaminee("1", "Sara");
    addExaminee("2", "Nima");
    m_flow = std::make_unique<Flow>();
    m_flow->setQuitOnEnd(false);
    m_flow->start();
    m_main = m_flow->mainWindow();
}

void TestAnswerSheet::cleanup()
{
    delete m_sheet;
    delete m_main;
    m_flow.reset();
    Dialogs::setRecording(false);
    m_folder.reset();
}

Frmpas2* TestAnswerSheet::openSheet()
{
    child<QPushButton>(m_main, "Cmdpasokh")->click();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* s = qobject_cast<Frmpas2*>(w); s && s->isVisible())
            m_sheet = s;
    }
    return m_sheet;
}

void TestAnswerSheet::select(Frmpas2* w, const QString& code)
{
    child<QLineEdit>(w, "Text4")->setText(code);
    child<QPushButton>(w, "Command1")->click();
}

// A key as the operator presses it, in the box the focus is in or was sent to.
void TestAnswerSheet::type(Frmpas2* w, int item, int key)
{
    QLineEdit* b = box(w, item);
    b->selectAll();
    QTest::keyClick(b, Qt::Key(key));
}

void TestAnswerSheet::opensFromMenuWithoutClosingPanels()
{
    child<QPushButton>(m_main, "Command1")->click(); // the registration panel open
    Frmpas2* w = openSheet();
    QVERIFY(w);
    QCOMPARE(w->windowModality(), Qt::ApplicationModal);
    QVERIFY(child<QFrame>(m_main, "Frame10")->isVisible());
    QCOMPARE(w->windowTitle(), QString());
    QVERIFY(!w->windowFlags().testFlag(Qt::WindowTitleHint));
    QCOMPARE(w->size(), QSize(Px(12165), Px(10065)));
    QCOMPARE(w->pos(), QPoint(Px(2085), Px(745)));
    // Created each time.
    w->close();
    QTRY_VERIFY(m_sheet.isNull());
    QVERIFY(openSheet());
    // Esc is the exit button.
    QTest::keyClick(child<QLineEdit>(m_sheet, "Text4"), Qt::Key_Escape);
    QTRY_VERIFY(m_sheet.isNull());
}

void TestAnswerSheet::gridLaidOutOnTwoPages()
{
    QVERIFY(ProgramFolder::exec("DB/DB.mdb", "UPDATE Theme SET TH='7'"));
    Frmpas2* w = openSheet();
    QCOMPARE(w->appliedSkin(), QStringLiteral("TopSecret.skn"));
    auto* page1 = child<QFrame>(w, "Frame1");
    auto* page2 = child<QFrame>(w, "Frame2");
    QCOMPARE(RectTwips(page1), QRect(675, 225, 10680, 8250));
    QCOMPARE(RectTwips(page2), QRect(675, 225, 10680, 8250));
    QVERIFY(!page1->isVisible() && !page2->isVisible());
    QCOMPARE(child<QLabel>(w, "Label1")->text(),
             QStringLiteral("جهت گزينه کاملاً غلط عدد1 ، گزينه تقريباً غلط عدد 2 ، گزينه بيشتر درست است تا غلط "
                            "عدد 3 ، گزينه اندکي درست عدد 4 ، گزينه تقريباً درست عدد 5،  گزينه کاملاً درست "
                            "عدد6 و گزينه هاي بدون پاسخ عدد 0 را وارد نماييد"));
    for (int i = 1; i <= ItemCount; ++i) {
        QLineEdit* b = box(w, i);
        auto* label = child<QLabel>(w, ArrayName("SkinLbl1", i));
        QCOMPARE(b->parentWidget(), i <= 140 ? page1 : page2);
        QCOMPARE(label->parentWidget(), b->parentWidget());
        const TwipsBox e = SheetEntryBox(i);
        const TwipsBox l = SheetLabelBox(i);
        QCOMPARE(RectTwips(b), QRect(e.left, e.top, e.width, e.height));
        QCOMPARE(RectTwips(label), QRect(l.left, l.top, l.width, l.height));
        QCOMPARE(label->text(), QString::number(i));
        QCOMPARE(label->buddy(), b);
        QCOMPARE(b->maxLength(), 1);
        QCOMPARE(b->font().family(), Fonts::installedFamily(Fonts::MsSansSerif));
        QCOMPARE(b->font().pointSize(), 12);
        QVERIFY(b->font().bold());
        QVERIFY(!child<QLineEdit>(w, ArrayName("Txt2", i))->isVisibleTo(w));
    }
    // Spot checks of the formulas themselves: the gap after row 10, page 2's short last column.
    QCOMPARE(RectTwips(box(w, 11)).top(), 4365);
    QCOMPARE(RectTwips(box(w, 10)).top(), 495 + 9 * 360);
    QCOMPARE(RectTwips(box(w, 121)).left(), 720 + 6 * 1440);
    QCOMPARE(RectTwips(box(w, 205)), QRect(5130, 495 + 4 * 360, 465, 375));
    // Tab runs through the boxes in item order, then on to the code box; the name display is skipped.
    for (int i = 1; i < ItemCount; ++i)
        QCOMPARE(box(w, i)->nextInFocusChain(), box(w, i + 1));
    QWidget* after = box(w, ItemCount)->nextInFocusChain();
    QCOMPARE(after->objectName(), QStringLiteral("Text4"));
    auto* name = child<QLineEdit>(w, "Text10");
    QVERIFY(name->isReadOnly());
    QCOMPARE(name->focusPolicy(), Qt::NoFocus);
    struct Button
    {
        const char* name;
        QString caption;
        int left;
    };
    const Button buttons[] = {{"Command1", QStringLiteral("انتخاب آزمودني"), 4275},
                              {"Command2", QStringLiteral("<<<< قبلي"), 5715},
                              {"Command3", QStringLiteral("بعدي >>>>"), 7245},
                              {"Command4", QStringLiteral("ذخيره"), 8775},
                              {"Command5", QStringLiteral("خروج"), 10095}};
    for (const Button& b : buttons) {
        auto* button = child<QPushButton>(w, b.name);
        QCOMPARE(button->text(), b.caption);
        QCOMPARE(RectTwips(button), QRect(b.left, 8910, 1215, 555));
    }
    QCOMPARE(RectTwips(child<QWidget>(w, "Text4")), QRect(3315, 8865, 855, 465));
    QCOMPARE(RectTwips(name), QRect(990, 8865, 2235, 465));
    // The second typing's line ends where the pages end, its text drawn flush with that right edge.
    auto* note = child<QLabel>(w, "LblSecondEntry");
    QCOMPARE(RectTwips(note).right(), RectTwips(child<QFrame>(w, "Frame1")).right());
    QCOMPARE(QStyle::visualAlignment(note->layoutDirection(), note->alignment()) &
                 (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter),
             Qt::AlignRight);
}

void TestAnswerSheet::buttonCaptionsFitInEveryTheme_data()
{
    QTest::addColumn<int>("theme");
    for (int th = 0; th <= 13; ++th)
        QTest::newRow(qPrintable(SkinFileFor(th, SkinTable::Thirteen).isEmpty() ? QStringLiteral("default look")
                                                                              : SkinFileFor(th, SkinTable::Thirteen)))
            << th;
}

void TestAnswerSheet::buttonCaptionsFitInEveryTheme()
{
    // The buttons keep their place and size in every look; the skin makes room for the whole caption.
    QFETCH(int, theme);
    QVERIFY(ProgramFolder::exec("DB/DB.mdb", QStringLiteral("UPDATE Theme SET TH='%1'").arg(theme)));
    Frmpas2* w = openSheet();
    QCOMPARE(w->appliedSkin(), SkinFileFor(theme, SkinTable::Thirteen));
    for (const char* name : {"Command1", "Command2", "Command3", "Command4", "Command5"}) {
        auto* button = child<QPushButton>(w, name);
        button->ensurePolished();
        QCOMPARE(button->size(), QSize(Px(1215), Px(555)));
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const int needed = QFontMetrics(button->font()).horizontalAdvance(button->text());
        QVERIFY2(needed <= contents.width(),
                 qPrintable(QStringLiteral("%1: %2 px of text in %3 px").arg(name).arg(needed).arg(contents.width())));
        QVERIFY2(QFontMetrics(button->font()).height() <= contents.height(), name);
    }
    // The mismatch window over the sheet: its buttons leave room on both sides of their captions.
    MismatchDialog mismatches({{17, StoredAnswer(), StoredAnswer::rated(2)}}, w);
    mismatches.show();
    for (const char* name : {"CmdSettle", "CmdLater"}) {
        auto* button = child<QPushButton>(&mismatches, name);
        const int needed = QFontMetrics(button->font()).horizontalAdvance(button->text());
        QVERIFY2(button->width() - needed >= 2 * 10,
                 qPrintable(QStringLiteral("%1: %2 px of text in a %3 px button").arg(name).arg(needed).arg(button->width())));
    }
}

void TestAnswerSheet::selection()
{
    store("1", 1, "2");
    store("1", 103, "4");
    store("1", 205, "6");
    QVERIFY(ProgramFolder::exec(Db2, "UPDATE IDE SET FName='سارا' WHERE Code='1'"));
    Frmpas2* w = openSheet();
    QWidget* focusBefore = w->focusWidget();
    select(w, "");
    QCOMPARE(shown(), QStringList{QStringLiteral("notice:شما بايد شماره آزمودني مورد نظر را وارد كنيد")});
    QVERIFY(!child<QFrame>(w, "Frame1")->isVisible());
    Dialogs::clearShown();
    // Enter in the code box selects too.
    child<QLineEdit>(w, "Text4")->setText("1");
    QTest::keyClick(child<QLineEdit>(w, "Text4"), Qt::Key_Return);
    QCOMPARE(shown(), QStringList{});
    QVERIFY(child<QFrame>(w, "Frame1")->isVisible());
    QVERIFY(!child<QFrame>(w, "Frame2")->isVisible());
    QCOMPARE(child<QLineEdit>(w, "Text3")->text(), QStringLiteral("1"));
    QCOMPARE(child<QLineEdit>(w, "Text10")->text(), QStringLiteral("سارا Karimi"));
    QCOMPARE(box(w, 1)->text(), QStringLiteral("2"));
    QCOMPARE(box(w, 103)->text(), QStringLiteral("4"));
    QCOMPARE(box(w, 205)->text(), QStringLiteral("6"));
    QCOMPARE(box(w, 2)->text(), QString());
    // Shown without counting an entry or moving the focus, and nothing written back.
    QCOMPARE(w->entryCount(), 0);
    QCOMPARE(w->focusWidget(), focusBefore);
    QCOMPARE(answerOf("1", 2), QStringLiteral("<null>"));
}

void TestAnswerSheet::codeNotInIdeRefused_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("answer rows only") << "answers";
    QTest::newRow("deleted from the examinee list") << "deleted";
}

void TestAnswerSheet::codeNotInIdeRefused()
{
    QFETCH(QString, how);
    if (how == "answers")
        addExaminee("7", "", false, true);
    else
        addExaminee("7", "Reza");
    store("1", 5, "3");
    Frmpas2* w = openSheet();
    select(w, "1");
    type(w, 6, Qt::Key_2);
    if (how == "deleted") {
        for (const char* t : {"IDE", "Answer", "B2"})
            QVERIFY(ProgramFolder::exec(Db2, QStringLiteral("DELETE FROM %1 WHERE Code='7'").arg(t)));
    }
    Dialogs::clearShown();
    select(w, "7");
    QCOMPARE(shown(), QStringList{NotFound});
    // The previous selection stays: its name, its boxes, and its entries go on to its rows.
    QCOMPARE(child<QLineEdit>(w, "Text10")->text(), QStringLiteral("Sara Karimi"));
    QCOMPARE(box(w, 5)->text(), QStringLiteral("3"));
    child<QLineEdit>(w, "Text4")->setText("1");
    child<QPushButton>(w, "Command4")->click();
    QCOMPARE(answerOf("1", 6), QStringLiteral("2"));
    QCOMPARE(one("SELECT count(*) FROM Answer WHERE Code='7' AND \"6\" IS NOT NULL"), QStringLiteral("0"));
}

void TestAnswerSheet::codeWithControlCharactersNotLookedUp_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("one NUL") << QString(QChar(0));
    QTest::newRow("inner NUL") << QString("1") + QChar(0) + "2";
    QTest::newRow("tab at the end") << "7\t";
    QTest::newRow("line feed") << "\n7";
}

// Not found, though another program stored an examinee under that very code; the examinee shown so far
// stays.
void TestAnswerSheet::codeWithControlCharactersNotLookedUp()
{
    QFETCH(QString, code);
    if (!code.contains(QChar(0)))
        addExaminee(code, "Hidden");
    store("1", 5, "3");
    Frmpas2* w = openSheet();
    select(w, "1");
    Dialogs::clearShown();
    select(w, code);
    QCOMPARE(shown(), QStringList{NotFound});
    QCOMPARE(child<QLineEdit>(w, "Text10")->text(), QStringLiteral("Sara Karimi"));
    QCOMPARE(box(w, 5)->text(), QStringLiteral("3"));
}

void TestAnswerSheet::entryMapping_data()
{
    QTest::addColumn<QString>("before"); // stored for item 17 ("<null>" for nothing)
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shows");
    QTest::addColumn<bool>("entry"); // counted, and the focus on to box 18
    QTest::newRow("1") << "<null>" << int(Qt::Key_1) << "1"
                       << "1" << true;
    QTest::newRow("2") << "<null>" << int(Qt::Key_2) << "2"
                       << "2" << true;
    QTest::newRow("3") << "<null>" << int(Qt::Key_3) << "3"
                       << "3" << true;
    QTest::newRow("4 over 6") << "6" << int(Qt::Key_4) << "4"
                              << "4" << true;
    QTest::newRow("5") << "<null>" << int(Qt::Key_5) << "5"
                       << "5" << true;
    QTest::newRow("6") << "<null>" << int(Qt::Key_6) << "6"
                       << "6" << true;
    // 0 is the unanswered marker: an answer it replaces goes, and the box with it.
    QTest::newRow("0 over an answer") << "4" << int(Qt::Key_0) << "<null>"
                                      << "" << true;
    QTest::newRow("0 on unanswered") << "<null>" << int(Qt::Key_0) << "<null>"
                                     << "0" << true;
    // An emptied box is an answer of value 0.
    QTest::newRow("backspace") << "4" << int(Qt::Key_Backspace) << "0"
                               << "" << true;
    QTest::newRow("7 refused") << "4" << int(Qt::Key_7) << "4"
                               << "4" << false;
    QTest::newRow("8 refused") << "<null>" << int(Qt::Key_8) << "<null>"
                               << "" << false;
    QTest::newRow("9 refused") << "<null>" << int(Qt::Key_9) << "<null>"
                               << "" << false;
    QTest::newRow("letter refused") << "2" << int(Qt::Key_A) << "2"
                                    << "2" << false;
    QTest::newRow("blank refused") << "<null>" << int(Qt::Key_Space) << "<null>"
                                   << "" << false;
}

void TestAnswerSheet::entryMapping()
{
    QFETCH(QString, before);
    QFETCH(int, key);
    QFETCH(QString, stored);
    QFETCH(QString, shows);
    QFETCH(bool, entry);
    if (before != "<null>")
        store("1", 17, before);
    Frmpas2* w = openSheet();
    select(w, "1");
    box(w, 17)->setFocus();
    type(w, 17, key);
    QCOMPARE(box(w, 17)->text(), shows);
    QCOMPARE(w->entryCount(), entry ? 1 : 0);
    QCOMPARE(w->focusWidget(), entry ? box(w, 18) : box(w, 17));
    QCOMPARE(shown(), QStringList{}); // refused keys only beep
    child<QPushButton>(w, "Command4")->click();
    QCOMPARE(shown(), QStringList{Saved});
    QCOMPARE(answerOf("1", 17), stored);
    QCOMPARE(answerOf("1", 18), QStringLiteral("<null>"));
}

void TestAnswerSheet::pageSwitchKeepsPageNumber()
{
    Frmpas2* w = openSheet();
    auto* page1 = child<QFrame>(w, "Frame1");
    auto* page2 = child<QFrame>(w, "Frame2");
    auto* number = child<QLineEdit>(w, "Text3");
    // A code typed but not selected: no page.
    child<QLineEdit>(w, "Text4")->setText("1");
    child<QPushButton>(w, "Command3")->click();
    QCOMPARE(shown(), QStringList{ChooseFirst});
    QVERIFY(!page1->isVisible() && !page2->isVisible());
    select(w, "1");
    box(w, 140)->setFocus();
    type(w, 140, Qt::Key_3);
    QVERIFY(page2->isVisible() && !page1->isVisible());
    QCOMPARE(w->focusWidget(), box(w, 141));
    QCOMPARE(number->text(), QStringLiteral("1"));
    // The page number still reads 1: next shows page 2 again, previous page 1.
    child<QPushButton>(w, "Command2")->click();
    QVERIFY(page1->isVisible() && !page2->isVisible());
    QCOMPARE(number->text(), QStringLiteral("1"));
    child<QPushButton>(w, "Command3")->click();
    QVERIFY(page2->isVisible() && !page1->isVisible());
    QCOMPARE(number->text(), QStringLiteral("2"));
    child<QPushButton>(w, "Command3")->click();
    QCOMPARE(number->text(), QStringLiteral("2"));
    QVERIFY(page2->isVisible());
    child<QPushButton>(w, "Command2")->click();
    child<QPushButton>(w, "Command2")->click();
    QCOMPARE(number->text(), QStringLiteral("1"));
    QVERIFY(page1->isVisible() && !page2->isVisible());
    // An entry on page 2 going back to page 1 cannot happen; one inside page 1 keeps it.
    type(w, 20, Qt::Key_1);
    QVERIFY(page1->isVisible());
    QCOMPARE(w->focusWidget(), box(w, 21));
    // With the code box emptied the buttons refuse again.
    Dialogs::clearShown();
    child<QLineEdit>(w, "Text4")->clear();
    child<QPushButton>(w, "Command3")->click();
    child<QPushButton>(w, "Command4")->click();
    QCOMPARE(shown(), (QStringList{ChooseFirst, ChooseFirst}));
    QCOMPARE(answerOf("1", 140), QStringLiteral("<null>"));
}

void TestAnswerSheet::lastBoxAddsNothing()
{
    Frmpas2* w = openSheet();
    select(w, "1");
    child<QPushButton>(w, "Command3")->click();
    box(w, 205)->setFocus();
    type(w, 205, Qt::Key_5);
    QCOMPARE(w->focusWidget(), box(w, 205));
    QCOMPARE(w->entryCount(), 0);
    QVERIFY(child<QFrame>(w, "Frame2")->isVisible());
    child<QPushButton>(w, "Command4")->click();
    QCOMPARE(answerOf("1", 205), QStringLiteral("5"));
}

void TestAnswerSheet::twentiethEntrySavedWithItself()
{
    Frmpas2* w = openSheet();
    select(w, "1");
    box(w, 95)->setFocus();
    // Typed into whichever box the focus is in, as the operator does: 95 to 114, across the halves.
    for (int n = 0; n < 19; ++n)
        QTest::keyClick(w->focusWidget(), Qt::Key(Qt::Key_1 + n % 6));
    QCOMPARE(w->entryCount(), 19);
    QCOMPARE(one("SELECT count(*) FROM Answer WHERE Code='1' AND \"95\" IS NOT NULL"), QStringLiteral("0"));
    QCOMPARE(w->focusWidget(), box(w, 114));
    QTest::keyClick(w->focusWidget(), Qt::Key_4);
    QCOMPARE(w->entryCount(), 0);
    QCOMPARE(shown(), QStringList{}); // no notice
    for (int n = 0; n < 20; ++n)
        QCOMPARE(answerOf("1", 95 + n), n == 19 ? QStringLiteral("4") : QString::number(1 + n % 6));
    // And the count starts again from the save.
    QTest::keyClick(w->focusWidget(), Qt::Key_2);
    QCOMPARE(w->entryCount(), 1);
    QCOMPARE(answerOf("1", 115), QStringLiteral("<null>"));
}

void TestAnswerSheet::switchingExamineeKeepsWhatWasTyped()
{
    store("2", 1, "6");
    Frmpas2* w = openSheet();
    select(w, "1");
    type(w, 1, Qt::Key_3);
    type(w, 150, Qt::Key_5);
    QCOMPARE(w->entryCount(), 2);
    select(w, "2");
    QCOMPARE(shown(), QStringList{});
    QCOMPARE(answerOf("1", 1), QStringLiteral("3"));
    QCOMPARE(answerOf("1", 150), QStringLiteral("5"));
    QCOMPARE(w->entryCount(), 0);
    QCOMPARE(box(w, 1)->text(), QStringLiteral("6"));
    QCOMPARE(box(w, 150)->text(), QString());
    QCOMPARE(child<QLineEdit>(w, "Text10")->text(), QStringLiteral("Nima Karimi"));
    QCOMPARE(answerOf("2", 1), QStringLiteral("6"));
    QCOMPARE(answerOf("2", 150), QStringLiteral("<null>"));
}

void TestAnswerSheet::oddStoredValuesShowEmpty()
{
    store("1", 5, "3");
    store("1", 6, "4");
    store("1", 7, "2");
    store("2", 5, "0");
    store("2", 6, "x9");
    store("2", 7, "12");
    Frmpas2* w = openSheet();
    select(w, "1");
    select(w, "2");
    for (int i : {5, 6, 7})
        QCOMPARE(box(w, i)->text(), QString());
    // Nothing was typed, so nothing was written: the odd values stay as they were.
    QCOMPARE(answerOf("2", 6), QStringLiteral("x9"));
    QCOMPARE(answerOf("2", 7), QStringLiteral("12"));
}

void TestAnswerSheet::typedZeroGoesWithSelection_data()
{
    QTest::addColumn<QStringList>("selections"); // after the 0 typed for examinee 1
    QTest::newRow("the same again") << QStringList{"1"};
    QTest::newRow("another") << QStringList{"2"};
    QTest::newRow("another and back") << QStringList{"2", "1"};
}

void TestAnswerSheet::typedZeroGoesWithSelection()
{
    // Item 9 is unanswered for both: the 0 typed stores nothing, and no selection may show it afterwards.
    QFETCH(QStringList, selections);
    Frmpas2* w = openSheet();
    select(w, "1");
    type(w, 9, Qt::Key_0);
    QCOMPARE(box(w, 9)->text(), QStringLiteral("0"));
    for (const QString& code : selections) {
        select(w, code);
        QCOMPARE(child<QLineEdit>(w, "Text10")->text(), code == "1" ? "Sara Karimi" : "Nima Karimi");
        QCOMPARE(box(w, 9)->text(), QString());
    }
    QCOMPARE(shown(), QStringList{});
    for (const char* code : {"1", "2"})
        QCOMPARE(answerOf(code, 9), QStringLiteral("<null>"));
}

void TestAnswerSheet::saveNeedsSelectionAndRows()
{
    addExaminee("8", "Mina", true, false); // registered, no answer rows
    Frmpas2* w = openSheet();
    child<QPushButton>(w, "Command4")->click();
    child<QPushButton>(w, "Command2")->click();
    QCOMPARE(shown(), (QStringList{ChooseFirst, ChooseFirst}));
    select(w, "1");
    type(w, 3, Qt::Key_6);
    // An examinee without answer rows cannot be typed in: said plainly, the one before stays.
    Dialogs::clearShown();
    select(w, "8");
    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(Dialogs::shown().first().kind, QStringLiteral("message"));
    QCOMPARE(Dialogs::shown().first().title, QStringLiteral("Kelvra205"));
    QCOMPARE(answerOf("1", 3), QStringLiteral("6")); // saved before the switch
    QCOMPARE(child<QLineEdit>(w, "Text10")->text(), QStringLiteral("Sara Karimi"));
    QCOMPARE(box(w, 3)->text(), QStringLiteral("6"));
    // Rows gone behind the window's back: the save says so instead of reporting success.
    type(w, 4, Qt::Key_2);
    QVERIFY(ProgramFolder::exec(Db2, "DELETE FROM Answer WHERE Code='1'"));
    Dialogs::clearShown();
    child<QLineEdit>(w, "Text4")->setText("1");
    child<QPushButton>(w, "Command4")->click();
    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(Dialogs::shown().first().kind, QStringLiteral("message"));
    QVERIFY(!shown().contains(Saved));
    QCOMPARE(one("SELECT count(*) FROM Answer"), QStringLiteral("1"));
}

// On a server another workstation may type the same sheet: an answer it changed after this sheet was read
// is not overwritten; the save says so and the sheet shows the answers as they are now. Deleting the
// examinee there is told here on the next save.
void TestAnswerSheet::anotherWorkstationsAnswerIsNotOverwritten()
{
    if (!ProgramFolder::onServer())
        QSKIP("one workstation on the files");
    Frmpas2* w = openSheet();
    select(w, "1");
    type(w, 3, Qt::Key_6);
    type(w, 4, Qt::Key_2);
    QVERIFY(ProgramFolder::exec(Db2, "UPDATE Answer SET \"3\"='1' WHERE Code='1'"));
    Dialogs::clearShown();
    child<QPushButton>(w, "Command4")->click();
    QCOMPARE(Dialogs::shown().size(), 1);
    QVERIFY2(Dialogs::shown().first().text.contains(QStringLiteral("ايستگاه ديگري")),
             qPrintable(Dialogs::shown().first().text));
    QCOMPARE(answerOf("1", 3), QStringLiteral("1"));
    QCOMPARE(answerOf("1", 4), QStringLiteral("<null>"));
    QCOMPARE(box(w, 3)->text(), QStringLiteral("1"));
    QCOMPARE(box(w, 4)->text(), QString());
    // Typed again on the answers as they are now: saved.
    type(w, 4, Qt::Key_2);
    child<QPushButton>(w, "Command4")->click();
    QCOMPARE(answerOf("1", 4), QStringLiteral("2"));

    type(w, 5, Qt::Key_3);
    for (const char* table : {"IDE", "Answer", "B2"})
        QVERIFY(ProgramFolder::exec(Db2, QStringLiteral("DELETE FROM %1").arg(table)));
    Dialogs::clearShown();
    child<QPushButton>(w, "Command4")->click();
    QCOMPARE(Dialogs::shown().size(), 1);
    QVERIFY2(Dialogs::shown().first().text.contains(QStringLiteral("فردي با اين مشخصات وجود ندارد")),
             qPrintable(Dialogs::shown().first().text));
}

void TestAnswerSheet::deletedExamineeNeverToldAsSaved_data()
{
    QTest::addColumn<int>("typedItem"); // 0: nothing typed since the last save
    QTest::newRow("nothing typed") << 0;
    QTest::newRow("answer typed over") << 3;
    QTest::newRow("second half's answer typed over") << 150;
    QTest::newRow("unanswered item typed") << 4;
}

// The examinee is deleted (at another workstation, or by another program on the files) while his sheet is
// open: every save says he is gone, whether or not anything was typed since, and nothing is written.
void TestAnswerSheet::deletedExamineeNeverToldAsSaved()
{
    QFETCH(int, typedItem);
    Frmpas2* w = openSheet();
    select(w, "1");
    type(w, 3, Qt::Key_6);
    type(w, 150, Qt::Key_5);
    child<QPushButton>(w, "Command4")->click();
    QCOMPARE(answerOf("1", 150), QStringLiteral("5"));
    if (typedItem)
        type(w, typedItem, Qt::Key_2);
    for (const char* table : {"IDE", "Answer", "B2"})
        QVERIFY(ProgramFolder::exec(Db2, QStringLiteral("DELETE FROM %1").arg(table)));
    for (int save = 0; save < 2; ++save) {
        Dialogs::clearShown();
        child<QPushButton>(w, "Command4")->click();
        QCOMPARE(Dialogs::shown().size(), 1);
        QVERIFY2(Dialogs::shown().first().text.contains(QStringLiteral("فردي با اين مشخصات وجود ندارد")),
                 qPrintable(Dialogs::shown().first().text));
    }
    // What was typed stays in its box; nothing reached the file.
    QCOMPARE(box(w, 150)->text(), typedItem == 150 ? QStringLiteral("2") : QStringLiteral("5"));
    if (typedItem)
        QCOMPARE(box(w, typedItem)->text(), QStringLiteral("2"));
    for (const char* table : {"IDE", "Answer", "B2"})
        QCOMPARE(one(QStringLiteral("SELECT count(*) FROM %1").arg(table)), QStringLiteral("0"));
}

// The server gives no answer to a save's COMMIT (it waits for a lock the test holds) and then commits it:
// the sheet says the outcome is not known; the next save finds the answers landed and takes them for its
// own, never for a change made at another workstation.
void TestAnswerSheet::saveWithoutAnswerIsLookedFor()
{
    if (!ProgramFolder::onServer())
        QSKIP("a commit on a file is answered by the file itself");
    QVERIFY(ProgramFolder::exec(Db2, "CREATE FUNCTION at_commit() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN "
                                     "PERFORM set_config('lock_timeout', '20s', true); "
                                     "PERFORM pg_advisory_xact_lock(4244); RETURN NULL; END$$"));
    QVERIFY(ProgramFolder::exec(Db2, "CREATE CONSTRAINT TRIGGER at_commit AFTER UPDATE ON \"Answer\" DEFERRABLE "
                                     "INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION at_commit()"));
    const QString holderName = QStringLiteral("holder");
    QVERIFY(OpenServerConnection(CurrentStore().server, holderName));
    {
        QSqlQuery hold(QSqlDatabase::database(holderName, false));
        QVERIFY(hold.exec("SELECT pg_advisory_lock(4244)"));
        Frmpas2* w = openSheet();
        select(w, "1");
        type(w, 3, Qt::Key_6);
        const int bound = Database::answerWait();
        Database::setAnswerWait(1000);
        Dialogs::clearShown();
        child<QPushButton>(w, "Command4")->click();
        Database::setAnswerWait(bound);
        QCOMPARE(Dialogs::shown().size(), 1);
        QVERIFY2(Dialogs::shown().first().text.contains(QStringLiteral("هنوز معلوم نيست")),
                 qPrintable(Dialogs::shown().first().text));
        QVERIFY(hold.exec("SELECT pg_advisory_unlock(4244)"));
        QTRY_COMPARE(answerOf("1", 3), QStringLiteral("6"));
        type(w, 4, Qt::Key_2);
        Dialogs::clearShown();
        child<QPushButton>(w, "Command4")->click();
        QCOMPARE(shown(), QStringList{Saved});
        QCOMPARE(answerOf("1", 4), QStringLiteral("2"));
        QCOMPARE(box(w, 3)->text(), QStringLiteral("6"));
    }
    QSqlDatabase::database(holderName, false).close();
    QSqlDatabase::removeDatabase(holderName);
}

void TestAnswerSheet::secondHalfWrittenWhole()
{
    // Items 103 to 200 and 201 to 205 share the B2 row; writing one never puts back the other.
    Frmpas2* w = openSheet();
    select(w, "1");
    type(w, 150, Qt::Key_2);
    type(w, 203, Qt::Key_3);
    type(w, 200, Qt::Key_4);
    child<QPushButton>(w, "Command4")->click();
    type(w, 201, Qt::Key_5);
    child<QPushButton>(w, "Command4")->click();
    type(w, 103, Qt::Key_6);
    child<QPushButton>(w, "Command4")->click();
    QCOMPARE(one("SELECT \"103\"||\"150\"||\"200\"||\"201\"||\"203\" FROM B2 WHERE Code='1'"),
             QStringLiteral("62453"));
}

void TestAnswerSheet::exitDropsUnsavedEntries()
{
    Frmpas2* w = openSheet();
    select(w, "1");
    type(w, 1, Qt::Key_1);
    child<QPushButton>(w, "Command4")->click();
    type(w, 2, Qt::Key_2);
    child<QPushButton>(w, "Command5")->click();
    QTRY_VERIFY(m_sheet.isNull());
    QCOMPARE(answerOf("1", 1), QStringLiteral("1"));
    QCOMPARE(answerOf("1", 2), QStringLiteral("<null>"));
}

namespace {
// The stand-in for the paper sheet: the key written on it for each item, 0 where it was left blank.
int paperKey(int item)
{
    return item % 31 == 0 ? 0 : 1 + (item * 7) % 6;
}

// Stores the first typing as the file would hold it after typing the keys given.
void storeFirstTyping(const QString& code, const std::function<int(int)>& keyOf)
{
    for (const QString& table : {QStringLiteral("Answer"), QStringLiteral("B2")}) {
        QStringList sets;
        for (int i = 1; i <= ItemCount; ++i) {
            if (AnswerTableOf(i) != table)
                continue;
            // -1: a box emptied by Backspace, which stores "0".
            const int key = keyOf(i);
            sets << QStringLiteral("\"%1\"=%2").arg(AnswerFieldOf(i), key == 0    ? QStringLiteral("NULL")
                                                                    : key == -1 ? QStringLiteral("'0'")
                                                                                : "'" + QString::number(key) + "'");
        }
        QVERIFY(ProgramFolder::exec(
            Db2, QStringLiteral("UPDATE %1 SET %2 WHERE Code='%3'").arg(table, sets.join(','), code)));
    }
}

QStringList storedKeys(const QString& code)
{
    QStringList keys;
    for (int i = 1; i <= ItemCount; ++i) {
        const QString v = answerOf(code, i);
        keys << (v == "<null>" ? "0" : v);
    }
    return keys;
}

QStringList paperKeys()
{
    QStringList keys;
    for (int i = 1; i <= ItemCount; ++i)
        keys << QString::number(paperKey(i));
    return keys;
}

MismatchDialog* openSettlement(QWidget* sheet)
{
    for (MismatchDialog* d : sheet->findChildren<MismatchDialog*>()) {
        if (d->isVisible())
            return d;
    }
    return nullptr;
}

const Qt::Key Digits[] = {Qt::Key_0, Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_6};
} // namespace

void TestAnswerSheet::startSecondEntry(Frmpas2* w)
{
    QLineEdit* target = box(w, 1)->isVisible() ? box(w, 1) : box(w, 141);
    const QPoint at = target->rect().center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &click);
    auto* menu = child<QMenu>(w, "SheetMenu");
    QTRY_VERIFY(menu->isVisible());
    QAction* action = menu->findChild<QAction*>("SecondEntry");
    QCOMPARE(action->text(), QStringLiteral("ورود دوم پاسخنامه (تاييد)"));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    QTRY_VERIFY(!menu->isVisible());
}

// The first typing has two slips (item 17 a box emptied, item 140 typed 0), the second one (item 203): the
// three are listed with both typings as stored, the operator types the paper's value of each, and Answer and
// B2 then hold the paper throughout, the sheet marked verified with three mismatches.
void TestAnswerSheet::secondEntrySettledAgainstPaper()
{
    const auto firstSlip = [](int i) { return i == 17 ? -1 : i == 140 ? 0 : paperKey(i); };
    storeFirstTyping("1", firstSlip);
    Frmpas2* w = openSheet();
    select(w, "1");
    QCOMPARE(box(w, 5)->text(), QString::number(paperKey(5)));
    startSecondEntry(w);
    QVERIFY(w->inSecondEntry());
    QVERIFY(child<QLabel>(w, "LblSecondEntry")->isVisible());
    // Nothing of the first typing is anywhere in the window, in the boxes or their holders.
    for (int i = 1; i <= ItemCount; ++i) {
        QCOMPARE(box(w, i)->text(), QString());
        QCOMPARE(child<QLineEdit>(w, ArrayName("Txt2", i))->text(), QString());
    }
    QCOMPARE(w->focusWidget(), box(w, 1));
    QVERIFY(child<QFrame>(w, "Frame1")->isVisible());
    for (int i = 1; i <= ItemCount; ++i) {
        const int key = i == 203 ? 5 : paperKey(i);
        QLineEdit* b = box(w, i);
        QCOMPARE(w->focusWidget(), b); // auto-advance, across the page switch too
        QTest::keyClick(b, Digits[key]);
        // The key typed stays in its box, 0 included.
        QCOMPARE(b->text(), QString::number(key));
        if (i == 140)
            QVERIFY(child<QFrame>(w, "Frame2")->isVisible());
    }
    // The answers were not touched by the second typing.
    QCOMPARE(storedKeys("1").at(16), QStringLiteral("0"));

    MismatchDialog* settlement = openSettlement(w);
    QVERIFY(settlement);
    auto* grid = child<QTableWidget>(settlement, "GridMismatch");
    QStringList listed;
    for (int r = 0; r < grid->rowCount(); ++r)
        listed << grid->item(r, 0)->text() + ":" + grid->item(r, 1)->text() + ":" + grid->item(r, 2)->text();
    // What is stored, not the keys: the emptied box holds 0, the item typed 0 holds nothing.
    QCOMPARE(listed, (QStringList{QStringLiteral("17:0:%1").arg(paperKey(17)),
                                  QStringLiteral("140:(خالي):%1").arg(paperKey(140)),
                                  QStringLiteral("203:%1:5").arg(paperKey(203))}));
    auto* settle = child<QPushButton>(settlement, "CmdSettle");
    QVERIFY(!settle->isEnabled());
    for (int item : {17, 140, 203}) {
        auto* paper = child<QComboBox>(settlement, ArrayName("CmbPaper", item));
        QTest::keyClick(paper, Digits[paperKey(item)]);
        QCOMPARE(paper->currentText(), QString::number(paperKey(item)));
    }
    QVERIFY(settle->isEnabled());
    Dialogs::clearShown();
    settle->click();

    QCOMPARE(storedKeys("1"), paperKeys());
    QCOMPARE(one("SELECT Mismatches FROM Verification WHERE Code='1'"), QStringLiteral("3"));
    QCOMPARE(one("SELECT \"User\" FROM Verification WHERE Code='1'"), ExamineeStore::systemUser());
    QCOMPARE(one("SELECT count(*) FROM SecondEntry"), QStringLiteral("0"));
    QCOMPARE(shown(), QStringList{QStringLiteral("notice:پاسخنامه تاييد شد")});
    // Back on the first typing, now the paper's.
    QVERIFY(!w->inSecondEntry());
    QVERIFY(!child<QLabel>(w, "LblSecondEntry")->isVisible());
    QCOMPARE(box(w, 17)->text(), QString::number(paperKey(17)));
    QCOMPARE(box(w, 140)->text(), QString::number(paperKey(140)));
}

// A second typing broken off by closing the window is taken up where it was left: what was typed comes
// back, the focus goes to the first box still to type; typed to the end and matching, the sheet is
// verified with no mismatch, without a list to settle.
void TestAnswerSheet::secondEntryTakenUpAgain()
{
    storeFirstTyping("1", paperKey);
    Frmpas2* w = openSheet();
    select(w, "1");
    startSecondEntry(w);
    for (int i = 1; i <= 150; ++i)
        QTest::keyClick(box(w, i), Digits[paperKey(i)]);
    child<QPushButton>(w, "Command5")->click();
    QTRY_VERIFY(m_sheet.isNull());
    QCOMPARE(one("SELECT count(*) FROM SecondEntry WHERE Code='1'"), QStringLiteral("150"));
    QCOMPARE(one("SELECT count(*) FROM Verification"), QStringLiteral("0"));

    w = openSheet();
    select(w, "1");
    QCOMPARE(box(w, 5)->text(), QString::number(paperKey(5))); // the first typing, as ever
    startSecondEntry(w);
    QCOMPARE(box(w, 5)->text(), QString::number(paperKey(5)));
    QCOMPARE(box(w, 31)->text(), QStringLiteral("0"));
    QCOMPARE(box(w, 151)->text(), QString());
    QCOMPARE(w->focusWidget(), box(w, 151));
    QVERIFY(child<QFrame>(w, "Frame2")->isVisible());
    QCOMPARE(child<QLineEdit>(w, "Text3")->text(), QStringLiteral("2"));
    Dialogs::clearShown();
    for (int i = 151; i < ItemCount; ++i)
        QTest::keyClick(box(w, i), Digits[paperKey(i)]);
    // The last box typed, for real: the notice itself comes up and says so.
    Dialogs::setRecording(false);
    QString said;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(t); box && box->isVisible() && said.isEmpty())
                said = box->windowTitle() + ":" + box->text();
    });
    watch.start(10);
    QTest::keyClick(box(w, ItemCount), Digits[paperKey(ItemCount)]);
    QTRY_COMPARE(said, QStringLiteral("پيام:پاسخنامه تاييد شد"));
    Dialogs::setRecording(true);
    QVERIFY(!openSettlement(w));
    QCOMPARE(one("SELECT Mismatches FROM Verification WHERE Code='1'"), QStringLiteral("0"));
    QCOMPARE(storedKeys("1"), paperKeys());
}

void TestAnswerSheet::sheetChangedAfterVerification_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("marks");
    QTest::newRow("another answer") << 4 << "0";
    QTest::newRow("the same answer typed again") << paperKey(10) << "1";
}

// Typed over in the first typing and saved, the sheet loses its mark unless every answer stayed as it was.
void TestAnswerSheet::sheetChangedAfterVerification()
{
    QFETCH(int, key);
    QFETCH(QString, marks);
    QVERIFY(paperKey(10) != 4);
    storeFirstTyping("1", paperKey);
    {
        ExamineeStore store;
        QVERIFY(store.settleSecondEntry("1", {}, 0).ok());
    }
    Frmpas2* w = openSheet();
    select(w, "1");
    type(w, 10, Digits[key]);
    QCOMPARE(one("SELECT count(*) FROM Verification"), QStringLiteral("1")); // not saved yet
    child<QPushButton>(w, "Command4")->click();
    QCOMPARE(one("SELECT count(*) FROM Verification"), marks);
}

QTEST_MAIN(TestAnswerSheet)
#include "test_answersheet.moc"
