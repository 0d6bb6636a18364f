// The on-screen test: the opening from the main window, the item moves with their commits, the options,
// the examinee frame and leaving. What matters is what reaches DB/DB2.mdb.
#include "AnswerRows.h"
#include "AnswerScale.h"
#include "Child.h"
#include "Dialogs.h"
#include "Flow.h"
#include "Fonts.h"
#include "Frm1.h"
#include "FrmTest.h"
#include "ItemBank.h"
#include "ItemTiming.h"
#include "Placement.h"
#include "ProgramFolder.h"
#include "ProgramSetup.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

using namespace AnswerRows;

namespace {
// An examinee as registration leaves one: the IDE row and both empty answer rows.
void addExaminee(const QString& code, const QString& first, bool answerRow = true, bool b2Row = true)
{
    // A failed QVERIFY here marks the test as failed but returns from this helper only, so the
    // caller goes on. Both values are spliced into the SQL as they are, so neither may hold a
    // single quote.
    QVERIFY(ProgramFolder::exec(
        Db2,
        QStringLiteral("INSERT INTO IDE (Code, FName, LName, Jens, Sen, Taahol, Tahsil, Date, \"Group\") "
                       "VALUES ('%1', '%2', 'Karimi', 'زن', '34', 'مجرد', 'BA', '1402/08/05', 'C')")
            .arg(code, first)));
    // Leaving out this row or the next one gives an examinee who is registered but can't be
    // opened, as openingRefusesAndKeepsWindowLoaded needs.
    if (answerRow)
        QVERIFY(ProgramFolder::exec(
            Db2, QStringLiteral("INSERT INTO Answer (Code, \"Group\") VALUES ('%1', 'C')").arg(code)));
    if (b2Row)
        QVERIFY(ProgramFolder::exec(
            Db2, QStringLiteral("INSERT INTO B2 (Code, \"Group\") VALUES ('%1', 'C')").arg(code)));
}

// The option checked, 1 to 6, or 0 for none.
int checkedOption(FrmTest* w)
{
    // Options are numbered from 1, which leaves 0 free to say that nothing is checked.
    for (int i = 1; i <= OptionCount; ++i) {
        if (child<QRadioButton>(w, OptionName(i))->isChecked())
            return i;
    }
    return 0;
}

// Where the ink of a line lies across a label, in pixels.
struct LineInk
{
    // -1 stands for no ink found. It also works as the start value for the maximum in right, while
    // left needs its own test before it can take a minimum.
    int left = -1;
    int right = -1;
};

// The first and the last line of a label's text as drawn: the top and the bottom half line of its ink.
std::pair<LineInk, LineInk> firstAndLastLines(QLabel* label, int* inkHeight)
{
    // Through its window: the label itself draws no ground.
    const QImage image = label->parentWidget()->grab(label->geometry()).toImage();
    // The corner pixel is taken as the ground, so the text must not reach the top left corner of
    // the label.
    const int ground = qGray(image.pixel(0, 0));
    // The distance in grey works for dark text on light and for light on dark. On a ground of 255
    // a pixel of 158 counts as ink and one of 159 does not, which leaves out the faint edges of
    // smoothed letters.
    const auto ink = [&](int x, int y) { return std::abs(qGray(image.pixel(x, y)) - ground) > 96; };
    int top = -1;
    int bottom = -1;
    // One inked pixel is enough for a row, hence the break. The first such row fixes top, and each
    // later one moves bottom further down.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (ink(x, y)) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
        }
    }
    *inkHeight = top < 0 ? 0 : bottom - top;
    // Half a line is enough to catch the letters of one line without reaching the next. With a
    // spacing of 40 the first line is measured in the 21 rows from top to top + 20.
    const int band = QFontMetrics(label->font()).lineSpacing() / 2;
    const auto extent = [&](int from, int to) {
        LineInk line;
        // Both ends are clamped to the image: for a blank label top and bottom are -1, and bottom
        // - band would be negative.
        for (int y = std::max(from, 0); y <= to && y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (!ink(x, y))
                    continue;
                line.left = line.left < 0 ? x : std::min(line.left, x);
                line.right = std::max(line.right, x);
            }
        }
        return line;
    };
    // A blank label gives -1 for all four ends and an ink height of 0, so callers check the height
    // before they trust the ends.
    return {extent(top, top + band), extent(bottom - band, bottom)};
}
} // namespace

// Qt Test calls init() before and cleanup() after each test function and each of its data rows, so
// no test sees the rows, windows or recorded dialogs of another. The private helpers drive the
// program through its own buttons and keys, and the results are read back from the widgets and the
// database.
class TestTestRun : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void openingRefusesAndKeepsWindowLoaded();
    void firstAndSecondOpening();
    void startLaysOutTheRun();
    void nextAndBackCommitAcrossTheHalves();
    void endsOfTheQuestionnaire();
    void typedNumbers_data();
    void typedNumbers();
    void earlierAnswersShown();
    void closeBoxCommitsNothing();
    void itemTimesSavedWithTheAnswers();
    void answerKeptAcrossTypedMove();
    void saveAndExitCarriesChangedCode();
    void takenCodeRefused_data();
    void takenCodeRefused();
    void codeWithControlCharactersRefused_data();
    void codeWithControlCharactersRefused();
    void enterAndEscapeOnlyWhileRunning();
    void failedWriteKeepsTheAnswer();
    void examineeWithoutIdeRowStillLeaves();
    void numberSetOnlyAfterRealNotice();
    void wrappedTextFlushRight_data();
    void wrappedTextFlushRight();

private:
    FrmTest* open(const QString& code);
    FrmTest* openAndStart(const QString& code);
    FrmTest* testWindow() const;
    void setNumber(FrmTest* w, const QString& typed);
    void answer(FrmTest* w, int option);

    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<Flow> m_flow;
    // A QPointer, because the window is deleted by hand in cleanup() and the pointer then clears
    // itself.
    QPointer<Frm1> m_main;
};

void TestTestRun::initTestCase()
{
    PrepareApplication();
}

// The order counts: the folder comes first, then the examinees are written, and the flow starts on
// a database that already holds them. Several tests compare the whole list of dialogs, so it is
// emptied before the start.
void TestTestRun::init()
{
    m_folder = std::make_unique<ProgramFolder>(ProgramFolder::WithSkins);
    Dialogs::setRecording(true);
    Dialogs::clearShown();
    // Sara's rows are the first inserted in IDE, Answer and B2. saveAndExitCarriesChangedCode
    // relies on that when it finds them by ID=1 after their code has changed.
    addExaminee("1", "Sara");
    addExaminee("2", "Nima");
    m_flow = std::make_unique<Flow>();
    m_flow->setQuitOnEnd(false);
    m_flow->start();
    m_main = m_flow->mainWindow();
}

// Takes down in the reverse order of init(): window, flow, then the folder with its files. It also
// runs after a test that failed halfway.
void TestTestRun::cleanup()
{
    // itemTimesSavedWithTheAnswers installs a clock that refers to a local variable of its own. It
    // must be gone before anything else asks for the time.
    ItemTiming::setClock({});
    delete m_main;
    m_flow.reset();
    Dialogs::setRecording(false);
    m_folder.reset();
}

FrmTest* TestTestRun::testWindow() const
{
    // topLevelWidgets() lists hidden windows too, so a test window that is loaded but not shown is
    // found as well.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* t = qobject_cast<FrmTest*>(w))
            return t;
    }
    return nullptr;
}

// Goes through the main window's button as a user would. Returns null when the opening was
// refused, even though the window object may exist by then.
FrmTest* TestTestRun::open(const QString& code)
{
    // The answer to the prompt has to be in place before the click, since the prompt comes up
    // inside click().
    Dialogs::setNextInput(code);
    child<QPushButton>(m_main, "Command2")->click();
    FrmTest* w = testWindow();
    // Existence alone proves nothing, as the window stays loaded after a refusal. Visibility is
    // what tells a successful opening.
    if (w && w->isVisible())
        return w;
    return nullptr;
}

// Start is pressed only if the opening succeeded; otherwise null is passed on to the caller.
FrmTest* TestTestRun::openAndStart(const QString& code)
{
    FrmTest* w = open(code);
    if (w)
        child<QPushButton>(w, "Command1")->click();
    return w;
}

// Types into the number box key by key, so the window reacts to each number on the way: typing 205
// passes through 2 and 20. Tests use this to leave an item without a commit.
void TestTestRun::setNumber(FrmTest* w, const QString& typed)
{
    auto* box = child<QLineEdit>(w, "Text6");
    box->selectAll();
    // Typing an empty string would press no key at all and leave the old number standing, so the
    // selected text is deleted with a key instead.
    if (typed.isEmpty())
        QTest::keyClick(box, Qt::Key_Backspace);
    else
        QTest::keyClicks(box, typed);
}

void TestTestRun::answer(FrmTest* w, int option)
{
    // click() rather than setChecked(), so that the button also emits clicked() as it does under a
    // mouse.
    child<QRadioButton>(w, OptionName(option))->click();
}

void TestTestRun::openingRefusesAndKeepsWindowLoaded()
{
    addExaminee("5", "Leila", false);      // in IDE, no Answer row
    addExaminee("6", "Omid", true, false); // no B2 row
    QVERIFY(!testWindow());
    // Even an empty code gets as far as loading the window, which is why testWindow() was null one
    // line earlier and is not null from here on.
    QVERIFY(!open(""));
    // Loaded before the prompt, and still loaded though not shown.
    QPointer<FrmTest> loaded = testWindow();
    QVERIFY(loaded && !loaded->isVisible());
    QVERIFY(!open("5"));
    QVERIFY(!open(" 1")); // matched literally
    const auto boxes = Dialogs::shown();
    QCOMPARE(boxes.first().kind, QStringLiteral("input"));
    QCOMPARE(boxes.first().title, QStringLiteral("Enter Code "));
    QCOMPARE(boxes.first().text, QStringLiteral(" Plese Insert Code "));
    // Each refused opening leaves a pair, the prompt and its notice. The empty code has a notice
    // of its own; a missing Answer row and a code with a leading space share the other one. Spaces
    // around the prompt text are part of what is compared.
    QCOMPARE(
        shown(),
        (QStringList{"input: Plese Insert Code ",
                     QStringLiteral("notice:شما بايد شماره آزمودني مورد نظر را وارد كنيد"),
                     "input: Plese Insert Code ", QStringLiteral("notice:فردي با اين مشخصات وجود ندارد"),
                     "input: Plese Insert Code ", QStringLiteral("notice:فردي با اين مشخصات وجود ندارد")}));
    // Answers to items 103 to 205 would have nowhere to go.
    Dialogs::clearShown();
    // Code 6 has its IDE and Answer rows, so the refusal comes from the B2 row alone, and as a
    // message instead of a notice.
    QVERIFY(!open("6"));
    QCOMPARE(Dialogs::shown().last().kind, QStringLiteral("message"));
    QCOMPARE(Dialogs::shown().last().title, QStringLiteral("Kelvra205"));
    // Four refusals later it is still the same window object, neither deleted nor loaded a second
    // time.
    QCOMPARE(testWindow(), loaded.data());

    // With no examinee at all the button does nothing, not even ask.
    QVERIFY(ProgramFolder::exec(Db2, "DELETE FROM Answer"));
    Dialogs::clearShown();
    child<QPushButton>(m_main, "Command2")->click();
    // Only Answer was emptied, while IDE and B2 still hold their rows, so it is the Answer rows
    // that decide whether the button asks.
    QCOMPARE(shown(), QStringList{});
}

void TestTestRun::firstAndSecondOpening()
{
    FrmTest* w = open("1");
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("صفحه اجراي تست"));
    QCOMPARE(w->windowModality(), Qt::ApplicationModal);
    QCOMPARE(w->size(), QSize(Px(10215), Px(8775)));
    QCOMPARE(w->pos(), QPoint(Px(2340), Px(765)));
    QVERIFY(!w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    auto visible = [w](const char* name) { return child<QWidget>(w, name)->isVisible(); };
    // First opening: heading, instructions and Start only.
    QVERIFY(visible("SkinLabel3") && visible("SkinLabel4") && visible("Command1"));
    for (const char* hidden : {"Frame1", "Frame2", "SkinLbl5", "Text6", "CmdBack", "CmdNext", "Command5"})
        QVERIFY2(!visible(hidden), hidden);
    QCOMPARE(child<QLabel>(w, "SkinLabel3")->text(), TestHeading());
    QCOMPARE(child<QLabel>(w, "SkinLabel4")->text(), TestInstructions());
    QCOMPARE(RectTwips(child<QWidget>(w, "SkinLabel3")), QRect(1200, 600, 7635, 1515));
    QCOMPARE(RectTwips(child<QWidget>(w, "SkinLabel4")), QRect(600, 3000, 9075, 4095));
    QCOMPARE(child<QWidget>(w, "SkinLabel3")->font().family(), Fonts::installedFamily(Fonts::Titr));
    QCOMPARE(child<QWidget>(w, "SkinLabel4")->font().family(), Fonts::installedFamily(Fonts::Nazanin));
    QCOMPARE(child<QWidget>(w, "SkinLbl5")->font().family(), Fonts::installedFamily(Fonts::Mitra));
    w->close();
    // Waits with the event loop running, so a window that hides only after close() has returned
    // passes too.
    QTRY_VERIFY(!w->isVisible());
    // Start was never pressed in this opening and the box reads 0. Starting from there gives item
    // 1, as the end of this test checks.
    QCOMPARE(child<QLineEdit>(w, "Text6")->text(), QStringLiteral("0"));

    // Second opening, the same window: the examinee frame before Start, the heading gone.
    FrmTest* again = open("2");
    QCOMPARE(again, w);
    QVERIFY(visible("SkinLabel4") && visible("Frame1") && visible("SkinLbl5") && visible("Command1"));
    for (const char* hidden : {"SkinLabel3", "Frame2", "Text6", "CmdBack", "CmdNext", "Command5"})
        QVERIFY2(!visible(hidden), hidden);
    // Before Start the item label is visible but empty and only a small square. Start gives it its
    // text and its full width, see startLaysOutTheRun.
    QCOMPARE(child<QLabel>(w, "SkinLbl5")->text(), QString());
    QCOMPARE(RectTwips(child<QWidget>(w, "SkinLbl5")), QRect(8400, 3360, 615, 615));
    QCOMPARE(child<QLineEdit>(w, "Text1")->text(), QStringLiteral("2"));
    QCOMPARE(child<QLineEdit>(w, "Text3")->text(), QStringLiteral("Nima"));
    // And the run still starts at item 1.
    child<QPushButton>(w, "Command1")->click();
    QCOMPARE(child<QLineEdit>(w, "Text6")->text(), QStringLiteral("1"));
    QCOMPARE(child<QGroupBox>(w, "Frame2")->title(), QStringLiteral("1"));
}

void TestTestRun::startLaysOutTheRun()
{
    // The theme has to be stored before the window is opened, because the skin is checked on the
    // window as it comes up.
    QVERIFY(ProgramFolder::exec("DB/DB.mdb", "UPDATE Theme SET TH='7'"));
    FrmTest* w = openAndStart("1");
    QVERIFY(w);
    QCOMPARE(w->appliedSkin(), QStringLiteral("Comander.skn"));
    for (const char* shownNow : {"Frame1", "Frame2", "SkinLbl5", "Text6", "CmdBack", "CmdNext", "Command5"})
        QVERIFY2(child<QWidget>(w, shownNow)->isVisible(), shownNow);
    for (const char* hidden : {"SkinLabel3", "SkinLabel4", "Command1"})
        QVERIFY2(!child<QWidget>(w, hidden)->isVisible(), hidden);
    QCOMPARE(w->focusWidget(), child<QWidget>(w, "Text1"));
    QCOMPARE(child<QLabel>(w, "SkinLbl5")->text(), ItemText(1));
    // Boxes of the examinee frame are given relative to Frame1, the others relative to the window:
    // Text9 at 120 lies inside a frame that itself begins at 360. Command5 takes over the corner
    // of Command1, which is hidden by now but keeps its place.
    const std::pair<const char*, QRect> places[] = {
        {"SkinLbl5", {480, 3360, 8535, 1455}}, {"Text6", {9120, 3420, 615, 495}},
        {"Frame2", {3990, 4380, 2355, 3495}},  {"CmdBack", {2295, 5445, 1455, 975}},
        {"CmdNext", {6630, 5460, 1455, 975}},  {"Command1", {4230, 7980, 975, 555}},
        {"Command5", {4230, 7980, 1575, 555}}, {"Frame1", {360, 480, 9495, 2115}},
        {"Text1", {8040, 180, 675, 435}},      {"Text3", {5880, 180, 1515, 435}},
        {"Text4", {3000, 180, 1635, 435}},     {"Text10", {1680, 180, 675, 435}},
        {"Text5", {180, 180, 675, 435}},       {"Text11", {7200, 900, 975, 435}},
        {"Text7", {4260, 840, 1455, 435}},     {"Text8", {2220, 840, 1455, 435}},
        {"Text9", {120, 840, 1455, 435}},
    };
    for (const auto& [name, rect] : places)
        QCOMPARE(RectTwips(child<QWidget>(w, name)), rect);
    // The options are stacked in steps of 480 inside Frame2. Option 6 begins at 2880 and ends at
    // 3315, within the frame's height of 3495. Option 4 has a smaller font than its neighbours.
    for (int i = 1; i <= OptionCount; ++i) {
        auto* o = child<QRadioButton>(w, OptionName(i));
        QCOMPARE(o->text(), OptionCaption(i));
        QCOMPARE(RectTwips(o), QRect(30, 480 * i, 2475, 435));
        QCOMPARE(o->font().pointSizeF(), i == 4 ? 11.25 : 12.0);
    }
    auto* number = child<QLineEdit>(w, "Text6");
    QCOMPARE(number->font().pointSizeF(), 15.75);
    QVERIFY(number->font().bold());
    QCOMPARE(child<QPushButton>(w, "CmdNext")->text(), QStringLiteral("بعدي"));
    QVERIFY(child<QPushButton>(w, "CmdNext")->isDefault());
    QCOMPARE(child<QPushButton>(w, "CmdBack")->text(), QStringLiteral("قبلي"));
    QCOMPARE(child<QPushButton>(w, "Command5")->text(), QStringLiteral("ذخيره و خروج"));
    // Every box of the examinee frame is named by its label.
    for (QLabel* label : child<QFrame>(w, "Frame1")->findChildren<QLabel*>())
        QVERIFY2(label->buddy(), qPrintable(label->objectName()));
    // The age box: three digits at most, nothing but digits.
    auto* age = child<QLineEdit>(w, "Text5");
    age->clear();
    // 1 is taken, x is refused with a notice, 2 and 3 fill the box, and 4 finds no room, which
    // leaves 123.
    QTest::keyClicks(age, "1x234");
    QCOMPARE(age->text(), QStringLiteral("123"));
    // Tested with contains(), since the list also holds the prompt from the opening.
    QVERIFY(shown().contains(QStringLiteral("notice:شما بايد عدد وارد كنيد")));
}

// Item 102 is the last one kept in Answer and 103 the first in B2, so one step between them writes
// to both tables.
void TestTestRun::nextAndBackCommitAcrossTheHalves()
{
    FrmTest* w = openAndStart("1");
    setNumber(w, "102");
    QCOMPARE(child<QGroupBox>(w, "Frame2")->title(), QStringLiteral("102"));
    // Options count down in value: the stored number is 7 minus the option, so option 1 gives 6
    // and option 6 gives 1.
    answer(w, 1); // 6
    // Text12 follows the choice at once, while the database has to wait for a move by Next or
    // Back.
    QCOMPARE(child<QLineEdit>(w, "Text12")->text(), QStringLiteral("6"));
    QCOMPARE(answerOf("1", 102), QStringLiteral("<null>")); // not before Next
    child<QPushButton>(w, "CmdNext")->click();
    QCOMPARE(answerOf("1", 102), QStringLiteral("6"));
    QCOMPARE(child<QGroupBox>(w, "Frame2")->title(), QStringLiteral("103"));
    QCOMPARE(child<QLabel>(w, "SkinLbl5")->text(), ItemText(103));
    QCOMPARE(checkedOption(w), 0);
    answer(w, 6); // 1
    // Back commits as Next does: the 1 for item 103 is stored although the run goes backwards.
    child<QPushButton>(w, "CmdBack")->click();
    QCOMPARE(answerOf("1", 103), QStringLiteral("1"));
    QCOMPARE(child<QLineEdit>(w, "Text6")->text(), QStringLiteral("102"));
    // The way back from value to option: the stored 6 is shown as option 1.
    QCOMPARE(checkedOption(w), 1);
    // Every option stores its own value; the other examinee's rows stay untouched.
    for (int option = 1; option <= OptionCount; ++option) {
        // The first half of each round commits item 102 and leaves it, the second returns to it,
        // so the next option replaces a value already stored.
        answer(w, option);
        child<QPushButton>(w, "CmdNext")->click();
        child<QPushButton>(w, "CmdBack")->click();
        QCOMPARE(answerOf("1", 102), QString::number(OptionValue(option)));
    }
    QCOMPARE(one("SELECT count(*) FROM Answer WHERE Code='2' AND \"102\" IS NOT NULL"), QStringLiteral("0"));
    QCOMPARE(one("SELECT count(*) FROM B2 WHERE Code='2' AND \"103\" IS NOT NULL"), QStringLiteral("0"));
}

void TestTestRun::endsOfTheQuestionnaire()
{
    FrmTest* w = openAndStart("1");
    auto* number = child<QLineEdit>(w, "Text6");
    // Next on 205: the end notice, item 205 stays with its answer.
    setNumber(w, "205");
    answer(w, 3);
    Dialogs::clearShown();
    // The answer is committed although there is no item to go on to. Option 3 is stored as 4.
    child<QPushButton>(w, "CmdNext")->click();
    QCOMPARE(shown(), QStringList{QStringLiteral("notice:پايان")});
    QCOMPARE(number->text(), QStringLiteral("205"));
    QCOMPARE(answerOf("1", 205), QStringLiteral("4"));
    QCOMPARE(checkedOption(w), 3);
    QCOMPARE(child<QLabel>(w, "SkinLbl5")->text(), ItemText(205));

    // Back on 1 parks at 0 with item 1 still shown; an option there answers item 1.
    setNumber(w, "1");
    Dialogs::clearShown();
    // Parking at 0 is silent: the list was cleared just before, and the one notice expected
    // further down comes from the second Back.
    child<QPushButton>(w, "CmdBack")->click();
    QCOMPARE(number->text(), QStringLiteral("0"));
    QCOMPARE(child<QLabel>(w, "SkinLbl5")->text(), ItemText(1));
    QCOMPARE(child<QGroupBox>(w, "Frame2")->title(), QStringLiteral("1"));
    // The number box reads 0 here, yet the choice belongs to the item on show. The next Back
    // stores it for item 1 as 5.
    answer(w, 2);
    // Back from parked: commits, the start notice, item 1.
    child<QPushButton>(w, "CmdBack")->click();
    QCOMPARE(shown(), QStringList{QStringLiteral("notice:شروع")});
    QCOMPARE(answerOf("1", 1), QStringLiteral("5"));
    QCOMPARE(number->text(), QStringLiteral("1"));
    QCOMPARE(checkedOption(w), 2);
    // Next from parked goes to item 1.
    child<QPushButton>(w, "CmdBack")->click();
    // Cleared after this Back, so the empty list at the end speaks for Next alone.
    Dialogs::clearShown();
    child<QPushButton>(w, "CmdNext")->click();
    QCOMPARE(number->text(), QStringLiteral("1"));
    QCOMPARE(shown(), QStringList{});
}

void TestTestRun::typedNumbers_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("notices");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("item"); // the item shown afterwards
    // Typed one key at a time: 3 and 30 are items on the way.
    QTest::newRow("300") << "300" << QStringList{QStringLiteral("notice:پايان")} << "205" << 205;
    // The box keeps the 0 while the text and the title stay with item 17, where the test was
    // before typing.
    QTest::newRow("0 parks") << "0" << QStringList{} << "0" << 17;
    // An emptied box is filled with 1 at once and item 1 is shown, without any notice.
    QTest::newRow("empty") << "" << QStringList{} << "1" << 1;
    // The box keeps the zeros as typed; only its value, 9, picks the item.
    QTest::newRow("leading zeros") << "009" << QStringList{} << "009" << 9;
    QTest::newRow("letter refused") << "4a" << QStringList{QStringLiteral("notice:شما بايد عدد وارد كنيد")}
                                    << "4" << 4;
}

void TestTestRun::typedNumbers()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, notices);
    QFETCH(QString, box);
    QFETCH(int, item);
    FrmTest* w = openAndStart("1");
    setNumber(w, "17");
    // Leaves an answer pending on item 17, so that the last check can show that typing another
    // number does not store it.
    answer(w, 4);
    Dialogs::clearShown();
    // For 300 the box passes 3 and 30 before the value exceeds the last item; it is then set to
    // 205 with the end notice.
    setNumber(w, typed);
    QCOMPARE(shown(), notices);
    QCOMPARE(child<QLineEdit>(w, "Text6")->text(), box);
    QCOMPARE(child<QLabel>(w, "SkinLbl5")->text(), ItemText(item));
    QCOMPARE(child<QGroupBox>(w, "Frame2")->title(), QString::number(item));
    // A typed move commits nothing.
    QCOMPARE(answerOf("1", 17), QStringLiteral("<null>"));
}

void TestTestRun::earlierAnswersShown()
{
    // Stored as the scale stores them, and as other programs might have left them.
    const QStringList stored{"4", "3", "", "9", "12", "0", "6", "1"};
    for (int i = 0; i < stored.size(); ++i)
        store("1", i + 1, stored.at(i));
    store("1", 150, "2");
    // Values from 1 to 6 map to 7 minus the value: 4 to option 3, 3 to option 4, 6 to option 1, 1
    // to option 6. The empty text and 9, 12 and 0 fit no option and leave them all unchecked.
    const QList<int> options{3, 4, 0, 0, 0, 0, 1, 6};
    FrmTest* w = openAndStart("1");
    for (int i = 0; i < stored.size(); ++i) {
        QCOMPARE(child<QGroupBox>(w, "Frame2")->title(), QString::number(i + 1));
        QCOMPARE(checkedOption(w), options.at(i));
        // Next passes over these items with nothing chosen, so even a value the scale doesn't
        // know, such as 9, has to outlast the move unchanged.
        child<QPushButton>(w, "CmdNext")->click();
    }
    setNumber(w, "150");
    QCOMPARE(checkedOption(w), 5);
    // Showing them wrote nothing back.
    for (int i = 0; i < stored.size(); ++i)
        QCOMPARE(answerOf("1", i + 1), stored.at(i));
}

void TestTestRun::closeBoxCommitsNothing()
{
    FrmTest* w = openAndStart("1");
    // Six answers are committed by Next, which proves that leaving by the close box drops only
    // what is still pending.
    for (int i = 1; i <= 6; ++i) {
        answer(w, 2);
        child<QPushButton>(w, "CmdNext")->click();
    }
    answer(w, 1); // item 7, never committed
    // The examinee frame is edited as well: its changes are dropped together with the pending
    // answer.
    child<QLineEdit>(w, "Text3")->setText("Changed");
    w->close();
    QTRY_VERIFY(!w->isVisible());
    QCOMPARE(answerOf("1", 6), QStringLiteral("5"));
    QCOMPARE(answerOf("1", 7), QStringLiteral("<null>"));
    QCOMPARE(one("SELECT FName FROM IDE WHERE Code='1'"), QStringLiteral("Sara"));
    // The next run does not find item 7 answered either.
    FrmTest* again = openAndStart("1");
    // The window may be the same object as before, so both the pending option and the edited name
    // must have been replaced by what the database holds.
    setNumber(again, "7");
    QCOMPARE(checkedOption(again), 0);
    QCOMPARE(child<QLineEdit>(again, "Text3")->text(), QStringLiteral("Sara"));
}

// From each item shown to its answer, summed over the visits; a visit left unanswered, a move typed away and
// the close box add nothing, a second answer in one visit counts to itself; saved as the answers are.
void TestTestRun::itemTimesSavedWithTheAnswers()
{
    // Time moves only where the test sets it, which makes every expected duration exact. The clock
    // reads this variable by reference.
    qint64 now = 0;
    ItemTiming::setClock([&now] { return now; });
    const auto times = [] {
        return ProgramFolder::column(Db2, "SELECT \"Administration\" || '|' || \"Item\" || '|' || \"Milliseconds\" "
                                          "FROM \"ItemTime\" WHERE \"Code\"='1' ORDER BY \"ID\"");
    };
    FrmTest* w = openAndStart("1"); // item 1 shown at 0
    now = 1500;
    answer(w, 2);
    now = 2000;
    child<QPushButton>(w, "CmdNext")->click(); // item 2 shown
    // Counted from the item's appearance at 0 to the answer at 1500. The 500 up to the click on
    // Next are not part of it.
    QCOMPARE(times(), QStringList{"0|1|1500"});
    now = 2600;
    child<QPushButton>(w, "CmdBack")->click(); // item 2 left unanswered
    // Item 1 came back at 2600, so this answer adds 400 to the 1500 already saved. The row is
    // updated to 1900, and no second one is made.
    now = 3000;
    answer(w, 3);
    now = 3100;
    child<QPushButton>(w, "CmdNext")->click();
    QCOMPARE(times(), QStringList{"0|1|1900"});
    now = 3500;
    setNumber(w, "5"); // away from item 2 by a typed number, nothing answered
    now = 4700;
    // Item 5 has been on show since 3500. This answer alone would give 1200; the one at 4900
    // replaces it and gives 1400. The wait until 9000 adds nothing.
    answer(w, 4);
    now = 4900;
    answer(w, 5);
    now = 9000;
    child<QPushButton>(w, "Command5")->click();
    QTRY_VERIFY(!w->isVisible());
    QCOMPARE(times(), (QStringList{"0|1|1900", "0|5|1400"}));
    QCOMPARE(answerOf("1", 5), QString::number(OptionValue(5)));

    FrmTest* again = openAndStart("1");
    now = 10000;
    answer(again, 1);
    // The close box drops the time of this visit along with its answer, so item 1 stays at 1900.
    again->close();
    QTRY_VERIFY(!again->isVisible());
    QCOMPARE(times(), (QStringList{"0|1|1900", "0|5|1400"}));
    QCOMPARE(one("SELECT count(*) FROM \"ItemTime\" WHERE \"Code\"='2'"), QStringLiteral("0"));
}

void TestTestRun::answerKeptAcrossTypedMove()
{
    FrmTest* w = openAndStart("1");
    setNumber(w, "50");
    answer(w, 5);
    // Passes items 1 and 15 on the way to 150. The answer to 50 has to survive these moves and is
    // then stored together with that of 150 by a single Next.
    setNumber(w, "150"); // into the other half, no commit
    answer(w, 3);
    child<QPushButton>(w, "CmdNext")->click();
    QCOMPARE(answerOf("1", 50), QStringLiteral("2"));
    QCOMPARE(answerOf("1", 150), QStringLiteral("4"));
    // And back the other way, left by Save and exit.
    setNumber(w, "160");
    answer(w, 6);
    setNumber(w, "60");
    answer(w, 1);
    // Save and exit has to write both halves too, this time with the later item, 160, answered
    // first.
    child<QPushButton>(w, "Command5")->click();
    QCOMPARE(answerOf("1", 160), QStringLiteral("1"));
    QCOMPARE(answerOf("1", 60), QStringLiteral("6"));
}

void TestTestRun::saveAndExitCarriesChangedCode()
{
    FrmTest* w = openAndStart("1");
    answer(w, 1);
    setNumber(w, "110");
    answer(w, 2);
    // The code ties the rows of IDE, Answer and B2 together, so all three must change to 77 in the
    // same save that writes the two answers.
    child<QLineEdit>(w, "Text1")->setText("77");
    child<QLineEdit>(w, "Text3")->setText(QStringLiteral("سارا"));
    child<QLineEdit>(w, "Text9")->setText("10:30");
    child<QPushButton>(w, "Command5")->click();
    QVERIFY(!w->isVisible());
    QCOMPARE(shown(), QStringList{"input: Plese Insert Code "});
    // Looked up by ID, since the code is the very thing that changes.
    QCOMPARE(one("SELECT Code||'|'||FName||'|'||Time FROM IDE WHERE ID=1"), QStringLiteral("77|سارا|10:30"));
    QCOMPARE(one("SELECT Code||'|'||\"1\" FROM Answer WHERE ID=1"), QStringLiteral("77|6"));
    QCOMPARE(one("SELECT Code||'|'||\"110\" FROM B2 WHERE ID=1"), QStringLiteral("77|5"));
    // The rows were renamed, not copied: nothing is left under the old code.
    QCOMPARE(one("SELECT count(*) FROM Answer WHERE Code='1'"), QStringLiteral("0"));
    // Found under the new code at once.
    QVERIFY(open("77"));
}

void TestTestRun::takenCodeRefused_data()
{
    QTest::addColumn<QString>("table"); // where the other row with that code is
    QTest::newRow("another examinee") << "IDE";
    QTest::newRow("answer rows left by another program") << "Answer";
    QTest::newRow("second half only") << "B2";
}

void TestTestRun::takenCodeRefused()
{
    QFETCH(QString, table);
    // A single row in any one of the three tables is enough to make the code count as taken, even
    // with no matching rows in the other two.
    QVERIFY(ProgramFolder::exec(Db2, QStringLiteral("INSERT INTO %1 (Code) VALUES ('9')").arg(table)));
    FrmTest* w = openAndStart("1");
    answer(w, 4);
    child<QLineEdit>(w, "Text1")->setText("9");
    Dialogs::clearShown();
    child<QPushButton>(w, "Command5")->click();
    QCOMPARE(shown(), QStringList{QStringLiteral("notice:فردديگري با اين کد ثبت شده")});
    QVERIFY(w->isVisible());
    QCOMPARE(w->focusWidget(), child<QWidget>(w, "Text1"));
    // The refusal comes before anything is written: all three rows keep the old code, and the
    // pending answer is not stored either.
    for (const char* t : {"IDE", "Answer", "B2"})
        QCOMPARE(one(QStringLiteral("SELECT count(*) FROM %1 WHERE Code='1'").arg(t)), QStringLiteral("1"));
    QCOMPARE(answerOf("1", 1), QStringLiteral("<null>"));
    // An emptied code is refused as the registration refuses it.
    child<QLineEdit>(w, "Text1")->clear();
    Dialogs::clearShown();
    child<QPushButton>(w, "Command5")->click();
    QCOMPARE(shown(), QStringList{QStringLiteral("notice:کد آزمودني را وارد کنيد")});
    // Put back, the save goes through with nothing lost.
    child<QLineEdit>(w, "Text1")->setText("1");
    // The option chosen before both refusals is still pending, and this save stores it as 3.
    child<QPushButton>(w, "Command5")->click();
    QVERIFY(!w->isVisible());
    QCOMPARE(answerOf("1", 1), QStringLiteral("3"));
}

void TestTestRun::codeWithControlCharactersRefused_data()
{
    QTest::addColumn<QString>("code");
    // Built from a QChar, because a string literal with a NUL in it would be read only up to the
    // NUL and give an empty code.
    QTest::newRow("one NUL") << QString(QChar(0));
    QTest::newRow("inner NUL") << QString("1") + QChar(0) + "2";
    QTest::newRow("tab at the end") << "5\t";
    QTest::newRow("line feed") << "\n5";
    // U+0085 belongs to the second control range, 0x80 to 0x9F, which a test for characters below
    // space would miss.
    QTest::newRow("C1 control") << QStringLiteral("5\u0085");
}

// Such a code is never looked up, though another program stored an examinee under it, and is refused as
// a new code in the examinee frame, as the registration refuses it.
void TestTestRun::codeWithControlCharactersRefused()
{
    QFETCH(QString, code);
    // For codes without a NUL the examinee really exists, so the notice below shows that the code
    // was refused and not merely missing. Codes with a NUL are not stored here.
    if (!code.contains(QChar(0)))
        addExaminee(code, "Hidden");
    Dialogs::clearShown();
    QVERIFY(!open(code));
    QCOMPARE(shown(), (QStringList{"input: Plese Insert Code ",
                                   QStringLiteral("notice:فردي با اين مشخصات وجود ندارد")}));

    FrmTest* w = openAndStart("1");
    QVERIFY(w);
    answer(w, 4);
    child<QLineEdit>(w, "Text1")->setText(code);
    // Makes sure the box holds the code unaltered, so that the refusal below is about the control
    // character and not about some shortened text.
    QCOMPARE(child<QLineEdit>(w, "Text1")->text(), code);
    Dialogs::clearShown();
    child<QPushButton>(w, "Command5")->click();
    // The same notice as for an emptied code.
    QCOMPARE(shown(), QStringList{QStringLiteral("notice:کد آزمودني را وارد کنيد")});
    QVERIFY(w->isVisible());
    QCOMPARE(w->focusWidget(), child<QWidget>(w, "Text1"));
    for (const char* t : {"IDE", "Answer", "B2"})
        QCOMPARE(one(QStringLiteral("SELECT count(*) FROM %1 WHERE Code='1'").arg(t)), QStringLiteral("1"));
    QCOMPARE(answerOf("1", 1), QStringLiteral("<null>"));
}

void TestTestRun::enterAndEscapeOnlyWhileRunning()
{
    FrmTest* w = open("1");
    // Before Start neither key may start the run, save or close the window.
    QTest::keyClick(w, Qt::Key_Return);
    QTest::keyClick(w, Qt::Key_Escape);
    QVERIFY(w->isVisible());
    QVERIFY(child<QPushButton>(w, "Command1")->isVisible());
    child<QPushButton>(w, "Command1")->click();
    answer(w, 6);
    // Enter from the code box of the frame: the default button.
    QTest::keyClick(child<QLineEdit>(w, "Text1"), Qt::Key_Return);
    // The option was chosen for item 1, and Enter did what a click on Next does: commit and go on
    // to item 2.
    QCOMPARE(child<QLineEdit>(w, "Text6")->text(), QStringLiteral("2"));
    QCOMPARE(answerOf("1", 1), QStringLiteral("1"));
    answer(w, 5);
    child<QLineEdit>(w, "Text4")->setText("Ahmadi");
    // Escape leaves as Save and exit does, storing the pending answer and the edited name. That
    // sets it apart from the close box, which stores neither.
    QTest::keyClick(child<QLineEdit>(w, "Text6"), Qt::Key_Escape);
    QVERIFY(!w->isVisible());
    QCOMPARE(answerOf("1", 2), QStringLiteral("2"));
    QCOMPARE(one("SELECT LName FROM IDE WHERE Code='1'"), QStringLiteral("Ahmadi"));
}

void TestTestRun::failedWriteKeepsTheAnswer()
{
    // Every UPDATE on B2 now fails while Answer can still be written, so a failure strikes in the
    // middle of a commit that covers both halves.
    QVERIFY(ProgramFolder::exec(
        Db2, "CREATE TRIGGER full BEFORE UPDATE ON B2 BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
    FrmTest* w = openAndStart("1");
    answer(w, 2);
    // Typing the number commits nothing, so the answer to item 1 in Answer waits with that to item
    // 103 in B2.
    setNumber(w, "103");
    answer(w, 3);
    Dialogs::clearShown();
    child<QPushButton>(w, "CmdNext")->click();
    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(Dialogs::shown().first().title, QStringLiteral("Kelvra205"));
    QVERIFY(Dialogs::shown().first().text.contains("disk is full"));
    // Nothing half-written: the first half waits with the second.
    QCOMPARE(answerOf("1", 1), QStringLiteral("<null>"));
    // The failed commit also stops the move, and item 103 stays on show.
    QCOMPARE(child<QLineEdit>(w, "Text6")->text(), QStringLiteral("103"));
    QVERIFY(ProgramFolder::exec(Db2, "DROP TRIGGER full"));
    // No option is chosen again: both answers are still held, and the same click now stores them
    // and moves on.
    child<QPushButton>(w, "CmdNext")->click();
    QCOMPARE(answerOf("1", 1), QStringLiteral("5"));
    QCOMPARE(answerOf("1", 103), QStringLiteral("4"));
    QCOMPARE(child<QLineEdit>(w, "Text6")->text(), QStringLiteral("104"));
}

void TestTestRun::examineeWithoutIdeRowStillLeaves()
{
    // Answer rows left without their examinee: the run works, and leaving saves what it can.
    QVERIFY(ProgramFolder::exec(Db2, "DELETE FROM IDE WHERE Code='1'"));
    // The opening succeeds on the Answer and B2 rows alone; the boxes of the examinee frame simply
    // stay empty.
    FrmTest* w = openAndStart("1");
    QVERIFY(w);
    QCOMPARE(child<QLineEdit>(w, "Text3")->text(), QString());
    answer(w, 1);
    QTest::keyClick(w, Qt::Key_Escape);
    QVERIFY(!w->isVisible());
    QCOMPARE(shown(), QStringList{"input: Plese Insert Code "});
    QCOMPARE(answerOf("1", 1), QStringLiteral("6"));
    // The row that remains is that of examinee 2. Leaving did not create an IDE row for code 1.
    QCOMPARE(one("SELECT count(*) FROM IDE"), QStringLiteral("1"));
}

void TestTestRun::numberSetOnlyAfterRealNotice()
{
    FrmTest* w = openAndStart("1");
    setNumber(w, "205");
    // The real self-closing box: while it is up the box still reads what was asked for.
    Dialogs::setRecording(false);
    QString during;
    // Must be set before the click, which returns only when the box has closed. The timer fires
    // while the box is up; if it finds none, the text stays empty and the comparison fails.
    QTimer::singleShot(300, w, [&] {
        if (auto* box = w->findChild<QMessageBox*>(QStringLiteral("notice")); box && box->isVisible())
            during = box->windowTitle() + "|" + box->text() + "|" + child<QLineEdit>(w, "Text6")->text();
    });
    QElapsedTimer clock;
    clock.start();
    child<QPushButton>(w, "CmdNext")->click();
    // The box closes by itself, and the click must have been held up by it for nearly a second at
    // least.
    QVERIFY(clock.elapsed() >= 900);
    Dialogs::setRecording(true);
    // While the notice is up the number box still reads 206, one past the last item. It goes back
    // to 205 only afterwards.
    QCOMPARE(during, QStringLiteral("پيام|پايان|206"));
    QCOMPARE(child<QLineEdit>(w, "Text6")->text(), QStringLiteral("205"));
}

void TestTestRun::wrappedTextFlushRight_data()
{
    QTest::addColumn<QString>("label");
    QTest::newRow("instructions") << "SkinLabel4";
    QTest::newRow("item text") << "SkinLbl5";
}

void TestTestRun::wrappedTextFlushRight()
{
    // Persian reads from the right: every line of a wrapped text starts at the right margin, so a short
    // last line ends there too and leaves its room at the left.
    QFETCH(QString, label);
    FrmTest* w = open("1");
    QVERIFY(w);
    auto* text = child<QLabel>(w, label);
    // The item label has no text before Start, whereas the instructions are on show as soon as the
    // window opens.
    if (label == "SkinLbl5") {
        child<QPushButton>(w, "Command1")->click();
        // An item whose text fills one line and part of a second.
        const QFontMetrics metrics(text->font());
        int item = 0;
        for (int n = 1; n <= ItemCount && !item; ++n) {
            const int width = metrics.horizontalAdvance(ItemText(n));
            // The range gives a full first line and a clearly shorter second one: in a label 1000
            // wide a text of 1400 leaves roughly 400 for the second line and the rest of it empty.
            if (width > 1.2 * text->width() && width < 1.6 * text->width())
                item = n;
        }
        // Item numbers begin at 1, so 0 means that no text had a fitting length, and the test
        // fails here instead of measuring the wrong thing.
        QVERIFY(item);
        setNumber(w, QString::number(item));
        QCOMPARE(text->text(), ItemText(item));
    }
    int inkHeight = 0;
    const auto [first, last] = firstAndLastLines(text, &inkHeight);
    // With a single line both bands would measure the same letters and the right ends would agree
    // whatever the alignment.
    QVERIFY2(inkHeight > QFontMetrics(text->font()).lineSpacing(), "the text wraps");
    // Letters differ in how close their ink comes to the margin, so the right ends may differ by a
    // quarter of a line.
    const int slack = QFontMetrics(text->font()).lineSpacing() / 4;
    QVERIFY2(std::abs(last.right - first.right) <= slack,
             qPrintable(QStringLiteral("first line ends at %1, last at %2").arg(first.right).arg(last.right)));
    // The counterpart of the check on the right: in a label 1000 wide the last line must begin
    // more than 200 further right than the first. Text set flush left would begin both lines at
    // about the same place.
    QVERIFY2(last.left - first.left > text->width() / 5,
             qPrintable(QStringLiteral("first line starts at %1, last at %2").arg(first.left).arg(last.left)));
}

// These tests show real windows and so need a QApplication, which this macro creates.
QTEST_MAIN(TestTestRun)
#include "test_testrun.moc"
