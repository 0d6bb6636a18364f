/*
 * Drives the main window by clicking and typing into its widgets, looked up by object name, then
 * checks window state, recorded dialogs and stored rows. A test calls openMain, which starts a
 * Flow and hands back its main window; the registration tests then click Command1, put values in
 * with fill and save with Command8. What came of it is read through notices, for the dialogs
 * shown, and rows, for the examinee database. The program folder and the list of recorded dialogs
 * are shared state, so init renews both before a test, and cleanup destroys windows, flow and
 * folder in that order.
 */
#include "Child.h"
#include "Database.h"
#include "Dialogs.h"
#include "Flow.h"
#include "Frm1.h"
#include "Frmskin.h"
#include "Placement.h"
#include "ProgramFolder.h"
#include "ProgramSetup.h"
#include "ServerSchema.h"
#include "SolarCalendar.h"
#include "StoreChoice.h"
#include "exitpro.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>

namespace {
const QString Db2 = QStringLiteral("DB/DB2.mdb");

// Values for the registration panel. A null string leaves its box as it is, and the three numbers
// are list positions, where -1 means nothing selected.
struct Examinee
{
    QString code, first, last, age, education, date, job;
    int sex = 0, marital = 0, group = 0;
};

// Puts an examinee into the open panel, so Command1 has to be clicked first. The date box is not
// touched and keeps what the panel put there.
void fill(Frm1* w, const Examinee& e)
{
    // Skips null strings only: an empty string that is not null would still be written and clear
    // the box.
    auto set = [&](const char* name, const QString& text) {
        if (!text.isNull())
            child<QLineEdit>(w, name)->setText(text);
    };
    // Written without the null test, because the panel may already have proposed a code that must
    // be replaced or cleared.
    child<QLineEdit>(w, "Text11")->setText(e.code);
    set("Text6", e.first);
    set("Text4", e.last);
    set("Text5", e.age);
    set("Text7", e.education);
    set("Text9", e.job);
    child<QComboBox>(w, "Combo2")->setCurrentIndex(e.sex);
    child<QComboBox>(w, "Combo1")->setCurrentIndex(e.marital);
    child<QComboBox>(w, "Combo3")->setCurrentIndex(e.group);
}

// An examinee that passes the save checks. Positions 1, 1 and 2 come out in the stored row as زن,
// متأهل and C. The null date lets the panel's own date stand.
Examinee complete(const QString& code)
{
    return {code, "Sara", "Karimi", "34", "BA", QString(), "teacher", 1, 1, 2};
}

// Returns one column as text, one entry per row, so a query on several columns joins them with ||
// first. Counts come back as text too, which is why they are compared with "0" or "1".
QStringList rows(const QString& sql)
{
    return ProgramFolder::column(Db2, sql);
}

// Renders the recorded dialogs as "kind:text" in the order shown. Comparing the whole list
// therefore also proves that no other dialog appeared, and an empty list means there was none.
QStringList notices()
{
    QStringList out;
    for (const auto& s : Dialogs::shown())
        out << s.kind + ":" + s.text;
    return out;
}
} // namespace

// The private slots are the tests. Qt Test runs init and cleanup around each of them, and around
// each data row, so rows do not see each other's database.
class TestMainWin : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void loadShowsClinicVersionAndTheme();
    void hintBarFollowsPointer();
    void registrationPanelOpens();
    void proposalFollowsStoredCodes();
    void saveChecksInOrder_data();
    void saveChecksInOrder();
    void saveWritesThreeRows();
    void codesStoredExactly_data();
    void codesStoredExactly();
    void codeWithControlCharactersRefused_data();
    void codeWithControlCharactersRefused();
    void duplicateRefused();
    void listsKeepSelection();
    void cancelAndMenuDropPendingRow();
    void failedStoreLeavesNoPartialExaminee();
    void registrationWithoutAnswerIsLookedFor_data();
    void registrationWithoutAnswerIsLookedFor();
    void ageBoxFiltersKeys();
    void noticeDrivenForReal();
    void themeChangeRestarts();
    void themeNotReadStillLeaves();
    void exitLeadsToConfirmation();

private:
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<Flow> m_flow;
    // Turns null when the window is destroyed, which is how tests see that it has gone. Only
    // openMain sets it, so it does not follow a window opened later by a theme change.
    QPointer<Frm1> m_w;
    // Counts how often the flow reported its end. Set to zero in init only, so it adds up over
    // several openMain calls within one test.
    int m_leaves = 0;
    Frm1* openMain();
};

void TestMainWin::initTestCase()
{
    PrepareApplication();
}

void TestMainWin::init()
{
    m_folder = std::make_unique<ProgramFolder>(ProgramFolder::WithSkins);
    // While recording is on, dialogs are collected for Dialogs::shown(). A test that needs the
    // real message box switches it off, and the next init switches it on again.
    Dialogs::setRecording(true);
    Dialogs::clearShown();
    m_leaves = 0;
}

void TestMainWin::cleanup()
{
    // The windows are collected first and deleted afterwards, so the list of top-level widgets is
    // not walked while it changes. The guarded pointers read null if deleting one window also
    // destroys another, and deleting null does nothing.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<Frm1*>(w) || qobject_cast<Frmskin*>(w) || qobject_cast<exitpro*>(w))
            windows << w;
    }
    qDeleteAll(windows);
    // The flow goes after its windows, and the folder last, once nothing that works on its
    // databases is left.
    m_flow.reset();
    Dialogs::setRecording(false);
    m_folder.reset();
}

// Starts the program's flow as a fresh run and returns its main window. Calling it again replaces
// the previous flow, so whatever the start should read from the database has to be written before
// the call.
Frm1* TestMainWin::openMain()
{
    m_flow = std::make_unique<Flow>();
    // Ending the flow must only be counted here; quitting would stop the application the tests run
    // in.
    m_flow->setQuitOnEnd(false);
    connect(m_flow.get(), &Flow::ended, this, [this] { ++m_leaves; });
    m_flow->start();
    m_w = m_flow->mainWindow();
    return m_w;
}

void TestMainWin::loadShowsClinicVersionAndTheme()
{
    // Written before openMain, since the clinic name and the theme are expected to show as soon as
    // the window is up.
    QVERIFY(
        ProgramFolder::exec("DB/DB.mdb", QStringLiteral("UPDATE Theme SET TH='7', Name='درمانگاه آرامش'")));
    Frm1* w = openMain();
    QCOMPARE(w->windowTitle(), QStringLiteral("Kelvra"));
    QCOMPARE(w->size(), QSize(Px(10710), Px(8490)));
    QCOMPARE(w->pos(), QPoint(Px(2340), Px(765)));
    QCOMPARE(child<QLabel>(w, "SkinLabel9")->text(), QStringLiteral("Kelvra205 2.3"));
    QCOMPARE(child<QLabel>(w, "SkinLabel1")->text(), QStringLiteral("درمانگاه آرامش"));
    QCOMPARE(w->appliedSkin(), QStringLiteral("Comander.skn"));
    QVERIFY(!w->styleSheet().isEmpty());
    // The hidden boxes are made once the window has been painted.
    QTRY_VERIFY(w->findChild<QLineEdit*>(QStringLiteral("Text3")));
    QCOMPARE(child<QLineEdit>(w, "Text3")->text(), QStringLiteral("2"));

    const QStringList captions{QStringLiteral("ثبت نام آزمودني"), QStringLiteral("اجراي تست"),
                               QStringLiteral("کليد گذاري"),      QStringLiteral("نمايش کد آزمودني"),
                               QStringLiteral("پاسخنامه"),        QStringLiteral("ماشين حساب"),
                               QStringLiteral("تنظيمات"),         QStringLiteral("درباره ما"),
                               QStringLiteral("بروز رساني"),      QStringLiteral("خروج")};
    QStringList shown;
    // Starts below zero so that a first button at the very top, y = 0, still counts as lower than
    // the one before.
    int lastTop = -1;
    for (const char* name : {"Command1", "Command2", "Command3", "Command4", "Cmdpasokh", "Command5",
                             "Command9", "Command12", "Cmdupdate7", "Command6"}) {
        auto* b = child<QPushButton>(w, name);
        // y() is relative to the parent, so comparing heights means something only when the
        // buttons share the same panel.
        QCOMPARE(b->parentWidget()->objectName(), QStringLiteral("Frame7"));
        QVERIFY(b->y() > lastTop);
        lastTop = b->y();
        shown << b->text();
    }
    // The buttons were visited from top to bottom, so this checks captions and their order on
    // screen together.
    QCOMPARE(shown, captions);
    for (const char* panel : {"Frame10", "Frame8", "Frame6", "Frame9", "Frame1"})
        QVERIFY2(!child<QFrame>(w, panel)->isVisible(), panel);
    QCOMPARE(RectTwips(child<QFrame>(w, "Frame1")), QRect(1080, 720, 7155, 3180));
    QCOMPARE(child<QPushButton>(w, "CmdHelp")->toolTip(),
             QStringLiteral("براي مشاهده اين قسمت بايد به اينترنت کانکت شويد"));
    QCOMPARE(child<QLabel>(w, "Picture1")->toolTip(), QStringLiteral("جهت ورود به سايت کليک کنيد"));
    // Our pictures, drawn at build time at the size they are shown, as they were drawn.
    const QPixmap picture = child<QLabel>(w, "Picture1")->pixmap();
    // The size is taken independent of the device pixel ratio, so a high-density screen does not
    // change the result.
    QCOMPARE(picture.deviceIndependentSize().toSize(), QSize(Px(9000), Px(600)));
    const QImage banner = picture.toImage();
    QSet<QRgb> colours;
    // Samples every seventh pixel along the middle row. A blank or single-coloured picture would
    // give one colour only.
    for (int x = 0; x < banner.width(); x += 7)
        colours.insert(banner.pixel(x, banner.height() / 2));
    QVERIFY2(colours.size() > 3, "the banner is drawn");
    QVERIFY(!child<QPushButton>(w, "CmdHelp")->icon().pixmap(QSize(60, 30)).isNull());
    // The title label follows the clinic name box as it is typed.
    child<QPushButton>(w, "Command9")->click();
    child<QPushButton>(w, "Command67")->click();
    // Setting text from code emits textChanged but not textEdited, so the label must not depend on
    // keyboard input alone.
    child<QLineEdit>(w, "Text2")->setText(QStringLiteral("کلينيک نو"));
    QCOMPARE(child<QLabel>(w, "SkinLabel1")->text(), QStringLiteral("کلينيک نو"));
    // Every label names a box for screen readers.
    for (QLabel* label : w->findChildren<QLabel*>()) {
        // The prefix leaves out the SkinLabel captions, which do not belong to an input box.
        if (label->objectName().startsWith("Label"))
            QVERIFY2(label->buddy(), qPrintable(label->objectName()));
    }
}

void TestMainWin::hintBarFollowsPointer()
{
    Frm1* w = openMain();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    auto* bar = child<QLabel>(w, "SkinLabel2");
    QVERIFY(!bar->isVisible());
    // Real pointer moves, which reach the button and then, unhandled, the menu panel behind it.
    auto over = [w](const char* name) {
        auto* b = child<QPushButton>(w, name);
        QTest::mouseMove(w, b->mapTo(w, b->rect().center()));
        QTest::mouseMove(w, b->mapTo(w, b->rect().center() + QPoint(2, 1)));
    };
    over("Command3");
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->text(), QStringLiteral(" جهت کليد گذاري روي اين دکمه کليک مي کنيد"));
    // A button without a hint leaves the bar as it was.
    over("Command5");
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->text(), QStringLiteral(" جهت کليد گذاري روي اين دکمه کليک مي کنيد"));
    // Between the buttons, on the menu panel itself.
    auto* menu = child<QFrame>(w, "Frame7");
    auto* b1 = child<QPushButton>(w, "Command1");
    // The position of Command1 is already in the panel's coordinates, as the panel is its parent.
    // Five in from its left edge and three below its last row of pixels falls in the gap before
    // the next button.
    QTest::mouseMove(w, menu->mapTo(w, QPoint(b1->x() + 5, b1->geometry().bottom() + 3)));
    QVERIFY(!bar->isVisible());
    over("Command1");
    QVERIFY(bar->isVisible());
    // Away from the menu the bar is not just hidden but emptied, so an old hint cannot reappear
    // with it.
    QTest::mouseMove(w, QPoint(20, 300));
    QVERIFY(!bar->isVisible());
    QCOMPARE(bar->text(), QString());
}

void TestMainWin::registrationPanelOpens()
{
    Frm1* w = openMain();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    auto* reg = child<QPushButton>(w, "Command1");
    reg->click();
    auto* panel = child<QFrame>(w, "Frame10");
    QVERIFY(panel->isVisible());
    QCOMPARE(RectTwips(panel), QRect(1500, 780, 6675, 2895));
    // The register button is disabled for as long as the panel is open. Other tests rely on this
    // to tell a running registration from a closed one.
    QVERIFY(!reg->isEnabled());
    // No examinee yet: nothing proposed.
    QCOMPARE(child<QLineEdit>(w, "Text11")->text(), QString());
    QCOMPARE(child<QLineEdit>(w, "Text8")->text(), SolarDate(QDate::currentDate(), 0));
    QCOMPARE(w->focusWidget(), child<QLineEdit>(w, "Text6"));
    QCOMPARE(child<QComboBox>(w, "Combo1")->toolTip(), QStringLiteral("وضعيت تأهل خود را مشخص کنيد"));
    QCOMPARE(child<QComboBox>(w, "Combo2")->toolTip(), QStringLiteral("جنسيت را انتخاب كنيد"));
    QCOMPARE(child<QComboBox>(w, "Combo3")->count(), 7);
    QCOMPARE(child<QComboBox>(w, "Combo1")->currentIndex(), -1);
    QCOMPARE(child<QLineEdit>(w, "Text5")->maxLength(), 2);
    QVERIFY(child<QLineEdit>(w, "Text11")->font().bold());
    QCOMPARE(child<QLineEdit>(w, "Text11")->font().pointSize(), 12);
    // Saving with nothing typed asks for the code first.
    child<QPushButton>(w, "Command8")->click();
    QCOMPARE(notices(), QStringList{QStringLiteral("notice:کد آزمودني را وارد کنيد")});
    QVERIFY(panel->isVisible());
    QVERIFY(!reg->isEnabled());
}

// The proposal is the highest numeric code plus one. Codes 8 and 7, stored in that order, give 9
// and not 8, so the last row does not decide. A12 is no number and counts for nothing, which gives
// 1, whereas an empty table proposes nothing at all.
void TestMainWin::proposalFollowsStoredCodes()
{
    struct Case
    {
        QStringList stored;
        QString expected;
    };
    const Case cases[] = {{{"1", "2", "3", "4", "5", "6", "7"}, "8"}, {{"8", "7"}, "9"}, {{"A12"}, "1"}};
    for (const Case& c : cases) {
        // The cases share one folder, so codes from the case before have to go first.
        QVERIFY(ProgramFolder::exec(Db2, "DELETE FROM IDE"));
        for (const QString& code : c.stored)
            QVERIFY(ProgramFolder::exec(Db2, QString("INSERT INTO IDE (Code) VALUES ('%1')").arg(code)));
        Frm1* w = openMain();
        child<QPushButton>(w, "Command1")->click();
        QCOMPARE(child<QLineEdit>(w, "Text11")->text(), c.expected);
        // Deleted here so that the old window is gone before the next openMain replaces the flow
        // behind it.
        delete w;
    }
}

// Each row leaves out one or two fields and expects a single notice. Where two are missing, the
// notice names the one checked first: first name before last name, sex before age, age before
// education, marital status before group.
void TestMainWin::saveChecksInOrder_data()
{
    QTest::addColumn<QStringList>("empty");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("focus");
    QTest::newRow("code") << QStringList{"code"} << QStringLiteral("کد آزمودني را وارد کنيد") << "Text11";
    QTest::newRow("first name") << QStringList{"first", "last"} << QStringLiteral("نام آزمودني را وارد کنيد")
                                << "Text6";
    QTest::newRow("last name") << QStringList{"last"} << QStringLiteral("نام خانوادگي آزمودني را وارد کنيد")
                               << "Text4";
    QTest::newRow("sex before age") << QStringList{"sex", "age"}
                                    << QStringLiteral("جنسيت آزمودني را مشخص کنيد") << "Combo2";
    QTest::newRow("age") << QStringList{"age", "education"} << QStringLiteral("سن آزمودني را وارد کنيد")
                         << "Text5";
    QTest::newRow("marital") << QStringList{"marital", "group"}
                             << QStringLiteral("وضعيت تاهل آزمودني را مشخص کنيد") << "Combo1";
    QTest::newRow("group") << QStringList{"group"} << QStringLiteral("گروه را مشخص کنيد") << "Combo3";
    QTest::newRow("education last") << QStringList{"education"}
                                    << QStringLiteral("ميزان تحصيلات آزمودني را وارد کنيد") << "Text7";
}

void TestMainWin::saveChecksInOrder()
{
    QFETCH(QStringList, empty);
    QFETCH(QString, notice);
    QFETCH(QString, focus);
    Frm1* w = openMain();
    w->activateWindow();
    // The window has to be active, as the test goes on to check where the focus lands.
    QVERIFY(QTest::qWaitForWindowActive(w));
    child<QPushButton>(w, "Command1")->click();
    Examinee e = complete("1");
    e.date = QString(); // date and occupation may stay empty
    e.job = QString();
    // The panel fills in today's date and fill leaves this box alone, so it must be emptied here
    // to show that saving does not ask for it.
    child<QLineEdit>(w, "Text8")->clear();
    if (empty.contains("code"))
        e.code = "";
    // The text boxes of a newly opened panel are empty, so a null string, which fill skips, is
    // enough to keep them so. The lists need -1 instead, because fill sets them in any case.
    if (empty.contains("first"))
        e.first = QString();
    if (empty.contains("last"))
        e.last = QString();
    if (empty.contains("age"))
        e.age = QString();
    if (empty.contains("education"))
        e.education = QString();
    if (empty.contains("sex"))
        e.sex = -1;
    if (empty.contains("marital"))
        e.marital = -1;
    if (empty.contains("group"))
        e.group = -1;
    fill(w, e);
    Dialogs::clearShown();
    child<QPushButton>(w, "Command8")->click();
    // Exactly one notice: checking stops at the first missing field, even when a second one is
    // missing too.
    QCOMPARE(notices(), QStringList{"notice:" + notice});
    QCOMPARE(w->focusWidget()->objectName(), focus);
    QVERIFY(child<QFrame>(w, "Frame10")->isVisible());
    QCOMPARE(rows("SELECT count(*) FROM IDE"), QStringList{"0"});
    // A blank is a value, not an empty field.
    if (focus.startsWith("Text") && focus != "Text5") {
        auto* box = child<QLineEdit>(w, focus.toLatin1().constData());
        box->setText(" ");
        Dialogs::clearShown();
        child<QPushButton>(w, "Command8")->click();
        // Only the absence of the same notice is checked, since a later field may still be
        // missing. In the "first name" row the last name is empty as well, so saving now complains
        // about that one.
        QVERIFY(!notices().contains("notice:" + notice));
    }
}

void TestMainWin::saveWritesThreeRows()
{
    Frm1* w = openMain();
    child<QPushButton>(w, "Command1")->click();
    fill(w, complete("1"));
    child<QPushButton>(w, "Command8")->click();
    QCOMPARE(notices(), QStringList{}); // no confirmation
    QVERIFY(!child<QFrame>(w, "Frame10")->isVisible());
    QVERIFY(child<QPushButton>(w, "Command1")->isEnabled());
    const QString today = SolarDate(QDate::currentDate(), 0);
    // Joining with || gives null as soon as one column is null, so this also proves that every
    // column was filled. The occupation is stored in the column named Time. Group is an SQL
    // keyword and needs its quotes.
    QCOMPARE(ProgramFolder::column(
                 Db2, "SELECT Code||'|'||FName||'|'||LName||'|'||Jens||'|'||Sen||'|'||Taahol||'|'||"
                      "Tahsil||'|'||Date||'|'||Time||'|'||\"Group\" FROM IDE"),
             QStringList{"1|Sara|Karimi|" + QStringLiteral("زن") + "|34|" + QStringLiteral("متأهل") + "|BA|" +
                         today + "|teacher|C"});
    QCOMPARE(rows("SELECT Code||'|'||\"Group\" FROM Answer"), QStringList{"1|C"});
    QCOMPARE(rows("SELECT Code||'|'||\"Group\" FROM B2"), QStringList{"1|C"});
    // The quoted numbers are column names. coalesce returns the first value that is not null, so a
    // count of 0 means the sampled answer columns are still empty in the new row.
    QCOMPARE(rows("SELECT count(*) FROM Answer WHERE coalesce(\"1\",\"50\",\"102\") IS NOT NULL"),
             QStringList{"0"});
    QCOMPARE(rows("SELECT count(*) FROM B2 WHERE coalesce(\"103\",\"205\") IS NOT NULL"), QStringList{"0"});

    // The next registration proposes the following code.
    child<QPushButton>(w, "Command1")->click();
    QCOMPARE(child<QLineEdit>(w, "Text11")->text(), QStringLiteral("2"));
}

// Codes and names that are easily changed on the way to the database. Each must come back
// character for character.
void TestMainWin::codesStoredExactly_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    // A single quote ends an SQL string unless it is doubled or the value is bound.
    QTest::newRow("quote") << "O'Neil"
                           << "Ali'";
    // The percent sign is a wildcard for LIKE and a place marker for QString::arg.
    QTest::newRow("percent") << "10%"
                             << "%";
    // Trimming anywhere would turn " 7 " into "7", a different code.
    QTest::newRow("blanks around") << " 7 "
                                   << "  Reza ";
    QTest::newRow("500 characters") << QString(500, QLatin1Char('9')) << QString(500, QChar(0x0628));
    QTest::newRow("persian digits") << QStringLiteral("۱۲۳") << QStringLiteral("مريم");
    QTest::newRow("zero-width non-joiner") << QStringLiteral("الف‌۱") << QStringLiteral("مريم");
}

void TestMainWin::codesStoredExactly()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    Frm1* w = openMain();
    child<QPushButton>(w, "Command1")->click();
    Examinee e = complete(code);
    e.first = name;
    fill(w, e);
    child<QPushButton>(w, "Command8")->click();
    QCOMPARE(notices(), QStringList{});
    // Doubles quotes for the checking queries, so O'Neil becomes 'O''Neil'. It works on a copy
    // because replace changes its string, and the original code is typed in again below.
    const QString quoted = QString(code).replace("'", "''");
    QCOMPARE(rows("SELECT FName FROM IDE WHERE Code='" + quoted + "'"), QStringList{name});
    QCOMPARE(rows("SELECT count(*) FROM Answer WHERE Code='" + quoted + "'"), QStringList{"1"});
    QCOMPARE(rows("SELECT count(*) FROM B2 WHERE Code='" + quoted + "'"), QStringList{"1"});
    // And the same code is found again as a duplicate.
    child<QPushButton>(w, "Command1")->click();
    fill(w, complete(code));
    child<QPushButton>(w, "Command8")->click();
    // The first save showed nothing, so the list holds only the notice of this second attempt.
    QCOMPARE(notices(), QStringList{QStringLiteral("notice:فردديگري با اين کد ثبت شده")});
}

void TestMainWin::codeWithControlCharactersRefused_data()
{
    QTest::addColumn<QString>("code");
    // One character long, so a plain test for an empty string does not catch it.
    QTest::newRow("one NUL") << QString(QChar(0));
    // Joined from pieces, because a C string literal converted as a whole would end at the NUL.
    QTest::newRow("inner NUL") << QString("12") + QChar(0) + "3";
    QTest::newRow("tab at the end") << "12\t";
    QTest::newRow("line feed") << "1\n2";
    QTest::newRow("C1 control") << QStringLiteral("\u008512");
    // U+2028 is a separator in Unicode and not a control character, so a check for controls alone
    // would let it through.
    QTest::newRow("line separator") << QStringLiteral("12\u2028");
}

// Refused as an empty code is, and nothing is stored: such a code looks like another, or reads shorter
// than it is.
void TestMainWin::codeWithControlCharactersRefused()
{
    QFETCH(QString, code);
    Frm1* w = openMain();
    child<QPushButton>(w, "Command1")->click();
    fill(w, complete(code));
    // Shows that the box kept the characters as given, so the refusal below is about this very
    // code and not a shortened one.
    QCOMPARE(child<QLineEdit>(w, "Text11")->text(), code);
    Dialogs::clearShown();
    child<QPushButton>(w, "Command8")->click();
    QCOMPARE(notices(), QStringList{QStringLiteral("notice:کد آزمودني را وارد کنيد")});
    QCOMPARE(w->focusWidget()->objectName(), QStringLiteral("Text11"));
    QVERIFY(child<QFrame>(w, "Frame10")->isVisible());
    for (const char* table : {"IDE", "Answer", "B2"})
        QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM %1").arg(table)), QStringList{"0"});
}

void TestMainWin::duplicateRefused()
{
    // Inserted straight into IDE, without rows in Answer or B2, so any row found there afterwards
    // would come from the refused save.
    QVERIFY(ProgramFolder::exec(Db2, "INSERT INTO IDE (Code) VALUES ('5')"));
    Frm1* w = openMain();
    child<QPushButton>(w, "Command1")->click();
    QCOMPARE(child<QLineEdit>(w, "Text11")->text(), QStringLiteral("6"));
    fill(w, complete("5"));
    child<QPushButton>(w, "Command8")->click();
    QCOMPARE(notices(), QStringList{QStringLiteral("notice:فردديگري با اين کد ثبت شده")});
    QVERIFY(child<QFrame>(w, "Frame10")->isVisible());
    QCOMPARE(child<QLineEdit>(w, "Text6")->text(), QStringLiteral("Sara"));
    QCOMPARE(rows("SELECT count(*) FROM IDE"), QStringList{"1"});
    QCOMPARE(rows("SELECT count(*) FROM Answer"), QStringList{"0"});
    QCOMPARE(rows("SELECT count(*) FROM B2"), QStringList{"0"});
    // Codes that only look alike are different codes.
    for (const QString& other : {QStringLiteral("05"), QStringLiteral(" 5")}) {
        Dialogs::clearShown();
        child<QLineEdit>(w, "Text11")->setText(other);
        child<QPushButton>(w, "Command8")->click();
        QCOMPARE(notices(), QStringList{});
        child<QPushButton>(w, "Command1")->click();
        fill(w, complete("x"));
    }
    QCOMPARE(rows("SELECT Code FROM IDE ORDER BY ID"), (QStringList{"5", "05", " 5"}));
    // One registered earlier in the same run is refused too.
    Dialogs::clearShown();
    child<QLineEdit>(w, "Text11")->setText("05");
    child<QPushButton>(w, "Command8")->click();
    QCOMPARE(notices(), QStringList{QStringLiteral("notice:فردديگري با اين کد ثبت شده")});
    // The refusal left the panel open and filled, so changing the code alone is enough to save.
    child<QLineEdit>(w, "Text11")->setText("11");
    child<QPushButton>(w, "Command8")->click();
    QCOMPARE(rows("SELECT Code FROM IDE ORDER BY ID"), (QStringList{"5", "05", " 5", "11"}));
}

// After a save the text boxes are emptied, but the three lists keep their choice for the next
// examinee.
void TestMainWin::listsKeepSelection()
{
    Frm1* w = openMain();
    child<QPushButton>(w, "Command1")->click();
    fill(w, complete("1"));
    child<QPushButton>(w, "Command8")->click();
    child<QPushButton>(w, "Command1")->click();
    QCOMPARE(child<QComboBox>(w, "Combo2")->currentText(), QStringLiteral("زن"));
    QCOMPARE(child<QComboBox>(w, "Combo1")->currentText(), QStringLiteral("متأهل"));
    QCOMPARE(child<QComboBox>(w, "Combo3")->currentText(), QStringLiteral("C"));
    QCOMPARE(child<QLineEdit>(w, "Text6")->text(), QString());
    // Saved as still selected, though nothing was chosen again.
    child<QLineEdit>(w, "Text6")->setText("Omid");
    child<QLineEdit>(w, "Text4")->setText("Nasiri");
    child<QLineEdit>(w, "Text5")->setText("9");
    child<QLineEdit>(w, "Text7")->setText("-");
    child<QPushButton>(w, "Command8")->click();
    QCOMPARE(notices(), QStringList{});
    // The code was never typed: 2 is what the panel proposed after examinee 1.
    QCOMPARE(rows("SELECT Code||Jens||Taahol||\"Group\" FROM IDE WHERE Code='2'"),
             QStringList{"2" + QStringLiteral("زن") + QStringLiteral("متأهل") + "C"});
}

// Leaves a filled panel by cancel, by another menu command, by the calculator and by ClosePanels.
// None of them may store the examinee, ask anything or leave the register button disabled.
void TestMainWin::cancelAndMenuDropPendingRow()
{
    Frm1* w = openMain();
    auto* reg = child<QPushButton>(w, "Command1");
    // Cancel.
    reg->click();
    fill(w, complete("1"));
    child<QPushButton>(w, "Command10")->click();
    QVERIFY(!child<QFrame>(w, "Frame10")->isVisible());
    QVERIFY(reg->isEnabled());
    // Another menu command while registering: the settings.
    reg->click();
    fill(w, complete("1"));
    child<QPushButton>(w, "Command9")->click();
    QVERIFY(!child<QFrame>(w, "Frame10")->isVisible());
    QVERIFY(child<QFrame>(w, "Frame8")->isVisible());
    QVERIFY(reg->isEnabled());
    // The calculator closes the panels as well (with no calculator on the path, nothing starts).
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", m_folder->path().toLocal8Bit());
    reg->click();
    fill(w, complete("1"));
    child<QPushButton>(w, "Command5")->click();
    // Restored before the checks, because a failing check returns from the test at once and would
    // leave the changed path to the tests that follow.
    qputenv("PATH", path);
    QVERIFY(!child<QFrame>(w, "Frame10")->isVisible());
    QVERIFY(!child<QFrame>(w, "Frame8")->isVisible());
    // ClosePanels itself, with a stored examinee in the table.
    QVERIFY(ProgramFolder::exec(Db2, "INSERT INTO IDE (Code) VALUES ('9')"));
    reg->click();
    fill(w, complete("10"));
    w->ClosePanels();
    QVERIFY(reg->isEnabled());
    QCOMPARE(notices(), QStringList{});
    // Only the row inserted by hand is there; none of the four abandoned registrations was stored.
    QCOMPARE(rows("SELECT Code FROM IDE"), QStringList{"9"});
    QCOMPARE(rows("SELECT count(*) FROM Answer"), QStringList{"0"});
    // The lookup view was not left filtered: the next proposal sees every row.
    reg->click();
    QCOMPARE(child<QLineEdit>(w, "Text11")->text(), QStringLiteral("10"));
}

void TestMainWin::failedStoreLeavesNoPartialExaminee()
{
    // Makes every insert into IDE fail with a known text. Answer and B2 accept rows, so an
    // examinee stored without a common transaction could leave rows behind there.
    QVERIFY(ProgramFolder::exec(
        Db2, "CREATE TRIGGER full BEFORE INSERT ON IDE BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
    Frm1* w = openMain();
    child<QPushButton>(w, "Command1")->click();
    fill(w, complete("1"));
    child<QPushButton>(w, "Command8")->click();
    const auto shown = Dialogs::shown();
    QCOMPARE(shown.size(), 1);
    // A store error arrives as a "message" with a title, unlike the "notice" used for fields that
    // are missing.
    QCOMPARE(shown.first().kind, QStringLiteral("message"));
    QCOMPARE(shown.first().title, QStringLiteral("Kelvra205"));
    QVERIFY(shown.first().text.contains("disk is full"));
    QCOMPARE(rows("SELECT count(*) FROM Answer"), QStringList{"0"});
    QCOMPARE(rows("SELECT count(*) FROM B2"), QStringList{"0"});
    QCOMPARE(rows("SELECT count(*) FROM IDE"), QStringList{"0"});
    // Nothing typed is lost: once the store works again the same save goes through.
    QVERIFY(child<QFrame>(w, "Frame10")->isVisible());
    QVERIFY(!child<QPushButton>(w, "Command1")->isEnabled());
    QCOMPARE(child<QLineEdit>(w, "Text6")->text(), QStringLiteral("Sara"));
    QVERIFY(ProgramFolder::exec(Db2, "DROP TRIGGER full"));
    Dialogs::clearShown();
    // Saves again without retyping. One row in each table shows that nothing of the failed attempt
    // was kept and added.
    child<QPushButton>(w, "Command8")->click();
    QCOMPARE(notices(), QStringList{});
    QCOMPARE(rows("SELECT Code||FName FROM IDE"), QStringList{"1Sara"});
    QCOMPARE(rows("SELECT count(*) FROM Answer"), QStringList{"1"});
    QCOMPARE(rows("SELECT count(*) FROM B2"), QStringList{"1"});
}

void TestMainWin::registrationWithoutAnswerIsLookedFor_data()
{
    QTest::addColumn<bool>("landed");
    QTest::newRow("it landed") << true;
    QTest::newRow("it did not land") << false;
}

// The server gives no answer to a registration's COMMIT (it waits for a lock the test holds): the panel
// says the outcome is not known and keeps the examinee; the next "save" looks for the registration first,
// says it was saved when it landed and closes the panel, and registers him when it did not; never twice.
void TestMainWin::registrationWithoutAnswerIsLookedFor()
{
    if (!ProgramFolder::onServer())
        QSKIP("a commit on a file is answered by the file itself");
    QFETCH(bool, landed);
    // Commits wait while the table has a row; the COMMIT left waiting holds its rows of IDE until it ends.
    QVERIFY(ProgramFolder::exec(Db2, "CREATE TABLE wait_at_commit (yes boolean)"));
    QVERIFY(ProgramFolder::exec(Db2, "INSERT INTO wait_at_commit VALUES (true)"));
    // The trigger waits for advisory lock 4243, which the test holds. The lock_timeout is set for
    // the running transaction only and ends the wait with an error after 20 seconds. An AFTER
    // trigger's return value is ignored, hence NULL.
    QVERIFY(ProgramFolder::exec(Db2, "CREATE FUNCTION at_commit() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN "
                                     "IF EXISTS (SELECT 1 FROM wait_at_commit) THEN "
                                     "PERFORM set_config('lock_timeout', '20s', true); "
                                     "PERFORM pg_advisory_xact_lock(4243); END IF; RETURN NULL; END$$"));
    // Being deferred, the trigger runs at COMMIT and not at the insert. The inserts are answered
    // as usual and only the COMMIT is left hanging.
    QVERIFY(ProgramFolder::exec(Db2, "CREATE CONSTRAINT TRIGGER at_commit AFTER INSERT ON \"IDE\" DEFERRABLE "
                                     "INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION at_commit()"));
    const QString holderName = QStringLiteral("holder");
    // The lock needs a connection of its own: an advisory lock does not block the session that
    // already holds it.
    QVERIFY(OpenServerConnection(CurrentStore().server, holderName));
    {
        // The query lives in an inner block so that it is gone before removeDatabase, which must
        // not be called while a query still uses the connection.
        QSqlQuery hold(QSqlDatabase::database(holderName, false));
        QVERIFY(hold.exec("SELECT pg_advisory_lock(4243)"));
        const int bound = Database::answerWait();
        // Shortened so that the save gives up while the COMMIT is still waiting; the former value
        // is put back right after the click.
        Database::setAnswerWait(1000);
        Frm1* w = openMain();
        child<QPushButton>(w, "Command1")->click();
        fill(w, complete("5"));
        child<QPushButton>(w, "Command8")->click();
        Database::setAnswerWait(bound);
        QCOMPARE(Dialogs::shown().size(), 1);
        // The text must leave the outcome open: it says this is not yet known, and must not claim
        // that the examinee was not saved.
        QVERIFY2(Dialogs::shown().first().text.contains(QStringLiteral("هنوز معلوم نيست")) &&
                     !Dialogs::shown().first().text.contains(QStringLiteral("ذخيره نشد")),
                 qPrintable(Dialogs::shown().first().text));
        QVERIFY(child<QFrame>(w, "Frame10")->isVisible());
        QCOMPARE(child<QLineEdit>(w, "Text6")->text(), QStringLiteral("Sara"));
        if (landed) {
            QVERIFY(hold.exec("SELECT pg_advisory_unlock(4243)"));
            // After the unlock the server finishes the COMMIT in its own time, so the row is
            // polled for.
            QTRY_COMPARE(rows("SELECT count(*) FROM IDE"), QStringList{"1"});
        } else {
            // The lock stays held, so the first COMMIT still cannot go through. New commits find
            // the table empty and do not wait, which lets the second save succeed.
            QVERIFY(ProgramFolder::exec(Db2, "DELETE FROM wait_at_commit"));
        }
        Dialogs::clearShown();
        child<QPushButton>(w, "Command8")->click();
        if (landed) {
            QCOMPARE(Dialogs::shown().size(), 1);
            QVERIFY2(Dialogs::shown().first().text.contains(QStringLiteral("آزمودني 5 ذخيره شده است")),
                     qPrintable(Dialogs::shown().first().text));
        } else {
            QCOMPARE(notices(), QStringList{});
        }
        QVERIFY(!child<QFrame>(w, "Frame10")->isVisible());
    }
    // Closing ends the session, which also releases the lock where it was not unlocked above.
    QSqlDatabase::database(holderName, false).close();
    QSqlDatabase::removeDatabase(holderName);
    // One row in each table in both cases: the second save neither repeats a registration that
    // landed nor loses one that did not.
    QCOMPARE(rows("SELECT Code||FName FROM IDE"), QStringList{"5Sara"});
    QCOMPARE(rows("SELECT count(*) FROM Answer"), QStringList{"1"});
    QCOMPARE(rows("SELECT count(*) FROM B2"), QStringList{"1"});
}

void TestMainWin::ageBoxFiltersKeys()
{
    Frm1* w = openMain();
    child<QPushButton>(w, "Command1")->click();
    auto* age = child<QLineEdit>(w, "Text5");
    QTest::keyClicks(age, "3x");
    QTest::keyClick(age, Qt::Key_Backspace);
    QTest::keyClicks(age, "45");
    QCOMPARE(age->text(), QStringLiteral("45")); // "3", x refused, erased, then 45 up to the limit
    QTest::keyClicks(age, "6");
    QCOMPARE(age->text(), QStringLiteral("45"));
    // One notice, for the x. Neither the backspace nor the 6 beyond the two-digit limit raises
    // another.
    QCOMPARE(notices(), QStringList{QStringLiteral("notice:شما بايد عدد وارد كنيد")});
}

void TestMainWin::noticeDrivenForReal()
{
    // One save check with the real self-closing box: it goes away by itself and focus moves on.
    Dialogs::setRecording(false);
    Frm1* w = openMain();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    child<QPushButton>(w, "Command1")->click();
    Examinee e = complete("1");
    e.last = QString();
    fill(w, e);
    QString seen;
    // Set before the click, because the click does not return until the box has closed. The timer
    // fires within the box's own event loop and reads title and text while it is showing.
    QTimer::singleShot(300, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            seen = box->windowTitle() + "|" + box->text();
    });
    QElapsedTimer clock;
    clock.start();
    child<QPushButton>(w, "Command8")->click();
    // Shows that the click was held up by the box and that it stayed long enough to be read.
    QVERIFY(clock.elapsed() >= 900);
    QCOMPARE(seen, QStringLiteral("پيام|نام خانوادگي آزمودني را وارد کنيد"));
    QCOMPARE(w->focusWidget(), child<QLineEdit>(w, "Text4"));
}

// A theme change whose settings row cannot be read again is told, and the window stays as it was: closing
// it afterwards asks to leave, as any close does, rather than end with no window.
void TestMainWin::themeNotReadStillLeaves()
{
    if (ProgramFolder::onServer())
        QSKIP("the settings row's file is taken away");
    Frm1* w = openMain();
    // Removed only once the window is open, so the start succeeds and the theme change is the
    // first to miss the file.
    QVERIFY(QFile::remove(m_folder->file("DB/DB.mdb")));
    Dialogs::clearShown();
    w->changeTheme(7);
    QCOMPARE(Dialogs::shown().size(), 1);
    QVERIFY(m_w && m_w->isVisible());
    w->close();
    // The confirmation is a window of its own, so it is searched for among the top-level widgets.
    exitpro* asked = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<exitpro*>(t); e && e->isVisible())
            asked = e;
    QVERIFY(asked);
}

// Follows a theme change through both outcomes: the main window gives way to a restart window, and
// a click there opens a new main window, while closing it ends the program.
void TestMainWin::themeChangeRestarts()
{
    Frm1* w = openMain();
    // A registration is left open on purpose; the new window must come up without it and nothing
    // may be stored.
    child<QPushButton>(w, "Command1")->click();
    w->changeTheme(7);
    QTRY_VERIFY(m_w.isNull()); // the main window unloaded
    QCOMPARE(m_leaves, 0);     // without ending the program
    for (QWidget* t : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<exitpro*>(t)); // and without asking to leave
    QCOMPARE(ProgramFolder::column("DB/DB.mdb", "SELECT TH FROM Theme"), QStringList{"7"});
    Frmskin* restart = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets()) {
        if (auto* s = qobject_cast<Frmskin*>(t); s && s->isVisible())
            restart = s;
    }
    QVERIFY(restart);
    QCOMPARE(restart->appliedSkin(), QStringLiteral("Comander.skn"));
    QCOMPARE(restart->pos(), QPoint(Px(2340), Px(765)));
    QCOMPARE(restart->size(), QSize(Px(4665), Px(3000)));
    QVERIFY(restart->windowFlags().testFlag(Qt::FramelessWindowHint));
    auto* k1 = child<QLabel>(restart, "k1");
    auto* k2 = child<QLabel>(restart, "k2");
    QVERIFY(k1->isVisible() && !k2->isVisible());
    // Sent to the label directly, so the result does not depend on where the real pointer is. k1
    // and k2 swap visibility when the pointer enters, which is why the click below goes to k2.
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QApplication::sendEvent(k1, &enter);
    QVERIFY(!k1->isVisible() && k2->isVisible());
    QPointer<Frmskin> gone(restart);
    QTest::mouseClick(k2, Qt::LeftButton);
    QTRY_VERIFY(gone.isNull());
    // Looked up anew, because m_w was set for the first window and is null by now.
    Frm1* again = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets()) {
        if (auto* f = qobject_cast<Frm1*>(t); f && f->isVisible())
            again = f;
    }
    QVERIFY(again);
    QCOMPARE(m_leaves, 0);
    QCOMPARE(again->appliedSkin(), QStringLiteral("Comander.skn"));
    QVERIFY(!child<QFrame>(again, "Frame10")->isVisible());
    QVERIFY(child<QPushButton>(again, "Command1")->isEnabled());
    QTRY_VERIFY(again->findChild<QLineEdit*>(QStringLiteral("Text3")));
    QCOMPARE(child<QLineEdit>(again, "Text3")->text(), QStringLiteral("2"));
    QCOMPARE(rows("SELECT count(*) FROM IDE"), QStringList{"0"});

    // Closed without continuing, the restart window ends the program rather than leave it windowless.
    again->changeTheme(2);
    QTRY_VERIFY(m_w.isNull() || !m_w->isVisible());
    Frmskin* orphan = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets()) {
        if (auto* s = qobject_cast<Frmskin*>(t); s && s->isVisible())
            orphan = s;
    }
    QVERIFY(orphan);
    // Closed without a click on k2, so no main window follows and the flow reports its end, the
    // first time in this test.
    orphan->close();
    QCOMPARE(m_leaves, 1);
}

void TestMainWin::exitLeadsToConfirmation()
{
    // Escape, the exit button and the close box all lead to one exit confirmation at its place; an unsaved
    // examinee is dropped. Confirming ends the program.
    for (int way = 0; way < 3; ++way) {
        Frm1* w = openMain();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        child<QPushButton>(w, "Command1")->click();
        fill(w, complete("1"));
        if (way == 0)
            QTest::keyClick(w, Qt::Key_Escape);
        else if (way == 1)
            child<QPushButton>(w, "Command6")->click();
        else
            w->close();
        QTRY_VERIFY(m_w.isNull());
        // The count runs on over the three rounds: in round way it is still way before confirming,
        // and way + 1 after.
        QCOMPARE(m_leaves, way); // not yet ended
        QList<exitpro*> exits;
        for (QWidget* t : QApplication::topLevelWidgets()) {
            if (auto* e = qobject_cast<exitpro*>(t); e && e->isVisible())
                exits << e;
        }
        QCOMPARE(exits.size(), 1);
        QCOMPARE(exits.constFirst()->pos(), QPoint(Px(5000), Px(1500)));
        exits.constFirst()->confirm();
        QCOMPARE(m_leaves, way + 1);
        // Deleted so that the next round again finds exactly one confirmation.
        delete exits.constFirst();
    }
    QCOMPARE(rows("SELECT count(*) FROM IDE"), QStringList{"0"});
}

// Supplies main, which creates the application object and runs the private slots. The .moc file is
// included below because a class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(TestMainWin)
#include "test_mainwin.moc"
