/*
 * Drives the program's main window through its settings menu and checks both what the widgets show
 * and what reaches the database files. Before a test, init builds a fresh program folder with a
 * known clinic name and address; openMain then starts a Flow on it and hands back the main window.
 * The tests press buttons by object name, type into boxes, and read the tables back with SQL, so a
 * value counts as stored only once the file has it. Message boxes and program starts are recorded
 * for comparison. Afterwards cleanup removes the windows, then the flow, then the folder.
 */
#include "Child.h"
#include "ClinicNamePanel.h"
#include "Dialogs.h"
#include "Flow.h"
#include "Frm1.h"
#include "Frmskin.h"
#include "Launcher.h"
#include "Placement.h"
#include "ProgramFolder.h"
#include "ProgramSetup.h"
#include "TableView.h"

#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {
const QString Settings = QStringLiteral("DB/DB.mdb");
const QString Items = QStringLiteral("kelvra.adz");
const QString SampleDb = QStringLiteral("sample.mdb");

// Types text as keys, one character at a time (QTest's own typing takes Latin-1 only).
void type(QWidget* box, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &release);
    }
}

// QPushButton::click() runs the connected slots before it returns and needs neither focus nor a
// mouse position, so the next line of a test sees the finished effect, except for work that is
// left to the event loop.
void click(QWidget* w, const char* name)
{
    child<QPushButton>(w, name)->click();
}

// isVisible() is true only while the ancestors are shown too, so a panel inside a hidden window
// counts as hidden.
bool visible(QWidget* w, const char* name)
{
    return child<QWidget>(w, name)->isVisible();
}

// Flattens the recorded boxes to "kind:text", such as "notice:..." or "message:...". The title is
// left out; tests that check it read Dialogs::shown() themselves. The qualifier in the loop
// matters, since a bare shown() would call this function again.
QStringList shown()
{
    QStringList out;
    for (const auto& s : Dialogs::shown())
        out << s.kind + ":" + s.text;
    return out;
}

// Looks among the top-level widgets because the restart window is not reached through openMain's
// result. Null means that none is visible, so callers verify the pointer before using it.
Frmskin* restartWindow()
{
    for (QWidget* t : QApplication::topLevelWidgets()) {
        if (auto* s = qobject_cast<Frmskin*>(t); s && s->isVisible())
            return s;
    }
    return nullptr;
}

// Hidden main windows are passed over, and null is returned while none is visible, which lets a
// caller poll until the next one appears.
Frm1* visibleMain()
{
    for (QWidget* t : QApplication::topLevelWidgets()) {
        if (auto* f = qobject_cast<Frm1*>(t); f && f->isVisible())
            return f;
    }
    return nullptr;
}

const QString Db2 = QStringLiteral("DB/DB2.mdb");

// Gives one "name=value" string per row. The sort by name makes the list comparable with a fixed
// one, whatever order the rows were written in.
QStringList clinicValues()
{
    return ProgramFolder::column(Db2, "SELECT \"Name\" || '=' || \"Value\" FROM \"ClinicValue\" ORDER BY \"Name\"");
}

// The order is that of the boxes, not of the stored names: 0 is quality/longstring, 1 quality/irv,
// 2 quality/evenodd and 3 quality/fastitems, as the save in reviewThresholdsKeptForTheClinic
// shows.
QStringList thresholdBoxes(QWidget* w)
{
    QStringList out;
    for (int n = 0; n < 4; ++n)
        out << child<QLineEdit>(w, QStringLiteral("TxtQuality_%1").arg(n))->text();
    return out;
}

// Captions of Check1 for a stored flag of 0 and of 1. They are plain UTF-8 bytes, so comparisons
// go through QString::fromUtf8.
const char* const Logo0 = "آرم را نمايش ندهد";
const char* const Logo1 = "آرم را نمايش دهد";
} // namespace

// Qt Test calls init and cleanup around each test function and around each row of its _data
// function, so the rows of itemLookup do not see one another's changes.
class TestSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void menuOpensItsPanels();
    void themeButtonStoresAndRestarts_data();
    void themeButtonStoresAndRestarts();
    void themeButtonDropsUnsavedName();
    void clinicNameFollowsTyping();
    void clinicNameFollowsRowBeforeFirstOpening();
    void clinicNameNotStoredStaysTyped();
    void itemLookup_data();
    void itemLookup();
    void itemSave();
    void logoFlag_data();
    void logoFlag();
    void logoToolStarts();
    void reviewThresholdsKeptForTheClinic();

private:
    // The window returned is not the caller's to delete, and choosing a theme destroys it; a test
    // that goes on after that has to find the new one.
    Frm1* openMain();
    // Declared before m_flow, so that even without cleanup the flow would be destroyed first and
    // the folder last.
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<Flow> m_flow;
    // Number of times Flow::ended was emitted in the current test; init sets it back to 0.
    int m_ended = 0;
};

void TestSettings::initTestCase()
{
    PrepareApplication();
}

// Sets the name and address that later comparisons expect. Boxes recorded by an earlier test are
// cleared, because several tests compare the whole list and would otherwise see leftovers.
void TestSettings::init()
{
    m_folder = std::make_unique<ProgramFolder>(ProgramFolder::WithSkins);
    QVERIFY(ProgramFolder::exec(Settings, "UPDATE Theme SET Name='کلينيک نمونه', Adress='خيابان يک'"));
    Dialogs::setRecording(true);
    Dialogs::clearShown();
    m_ended = 0;
}

// The order matters: windows first, then the flow, and the folder last, so that it is not taken
// away under windows still working on it. Both recordings are switched off here too, since a
// failed check leaves a test function early.
void TestSettings::cleanup()
{
    // Deleting one window may take another in the list with it. A QPointer then turns null, and
    // deleting null does nothing, where a plain pointer would be deleted twice.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<Frm1*>(w) || qobject_cast<Frmskin*>(w))
            windows << w;
    }
    qDeleteAll(windows);
    m_flow.reset();
    Dialogs::setRecording(false);
    Launcher::setRecording(false);
    m_folder.reset();
}

// The signal is connected before start(), so an end reported during the start would be counted as
// well.
Frm1* TestSettings::openMain()
{
    m_flow = std::make_unique<Flow>();
    m_flow->setQuitOnEnd(false);
    connect(m_flow.get(), &Flow::ended, this, [this] { ++m_ended; });
    m_flow->start();
    return m_flow->mainWindow();
}

// Walks through the panels in one window to check which of them exclude each other. Frame6 and
// Frame9 replace one another while the menu in Frame8 stays; Frame1 stands apart and closes only
// by its own button here.
void TestSettings::menuOpensItsPanels()
{
    Frm1* w = openMain();
    // The visibility checks below need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    click(w, "Command1");
    QVERIFY(visible(w, "Frame10"));

    click(w, "Command9");
    QVERIFY(!visible(w, "Frame10")); // ClosePanels first
    QVERIFY(visible(w, "Frame8"));
    // The numbers are left, top, width and height in twips, so this frame spans 3015 to 8250
    // across and 3780 to 7155 down.
    QCOMPARE(RectTwips(child<QFrame>(w, "Frame8")), QRect(3015, 3780, 5235, 3375));
    // The comparison is exact, so the leading blanks in some captions belong to the expected text.
    const std::pair<const char*, QString> captions[] = {
        {"Command68", QStringLiteral("تغيير تم برنامه")},
        {"Command67", QStringLiteral(" تعريف نام کلينيک")},
        {"Cmndedit", QStringLiteral(" ويرايش سوالات")},
        {"Command65", QStringLiteral("انتخاب آرم کلينيک")},
        {"Command69", QStringLiteral("خروج")},
    };
    for (const auto& [name, caption] : captions) {
        QCOMPARE(child<QPushButton>(w, name)->text(), caption);
        QCOMPARE(child<QPushButton>(w, name)->parentWidget()->objectName(), QStringLiteral("Frame8"));
    }
    QCOMPARE(child<QLabel>(w, "Label1")->text(), QStringLiteral("وضعيت نمايش آرم را مشخص نمائيد"));
    QVERIFY(child<QLabel>(w, "Label1")->y() < child<QCheckBox>(w, "Check1")->y());

    // The theme list beside the menu, after the other panels are closed.
    click(w, "Command67");
    QVERIFY(visible(w, "Frame9"));
    click(w, "Command68");
    QVERIFY(!visible(w, "Frame9"));
    QVERIFY(visible(w, "Frame8"));
    QVERIFY(visible(w, "Frame6"));
    QCOMPARE(RectTwips(child<QFrame>(w, "Frame6")), QRect(3420, 780, 2595, 7575));
    click(w, "Command46"); // hides only the theme list
    QVERIFY(!visible(w, "Frame6"));
    QVERIFY(visible(w, "Frame8"));

    // The clinic name panel likewise.
    click(w, "Command68");
    click(w, "Command67");
    QVERIFY(!visible(w, "Frame6"));
    QVERIFY(visible(w, "Frame8"));
    QVERIFY(visible(w, "Frame9"));
    QCOMPARE(RectTwips(child<QFrame>(w, "Frame9")), QRect(1620, 840, 6075, 2295));

    // The item editor joins what is open and outlives the menu's exit and ClosePanels.
    click(w, "Cmndedit");
    QVERIFY(visible(w, "Frame1"));
    QVERIFY(visible(w, "Frame8"));
    QVERIFY(visible(w, "Frame9"));
    QCOMPARE(child<QLineEdit>(w, "Text21")->text(), QStringLiteral("1"));
    QCOMPARE(RectTwips(child<QFrame>(w, "Frame1")), QRect(1080, 720, 7155, 3180));
    // The menu's exit takes the theme list and the name panel with it. Frame9 was open at this
    // point, so its closing is really tested; Frame6 had already been closed.
    click(w, "Command69");
    for (const char* gone : {"Frame8", "Frame6", "Frame9"})
        QVERIFY2(!visible(w, gone), gone);
    QVERIFY(visible(w, "Frame1"));
    click(w, "Command12"); // About: ClosePanels, then its own window
    click(w, "Command1");
    w->ClosePanels();
    QVERIFY(visible(w, "Frame1"));
    click(w, "Command15");
    QVERIFY(!visible(w, "Frame1"));
}

void TestSettings::themeButtonStoresAndRestarts_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("skin");
    // The order of the rows carries meaning, since the stored number is counted from it. The
    // button names do not follow that order: Command42 is the fourth row, hence theme 4 with
    // _temp.skn.
    const struct
    {
        const char* button;
        const char* caption;
        const char* skin;
    } rows[] = {
        {"Command45", " تم شماره 1", "chizh.skn"},      {"Command44", "تم شماره 2", "Green.skn"},
        {"Command43", "تم شماره 3", "galaxy.skn"},      {"Command42", "تم شماره 4", "_temp.skn"},
        {"Command50", " تم شماره 5", "B-Studio.skn"},   {"Command49", "تم شماره 6", "Mac.skn"},
        {"Command48", "تم شماره 7", "Comander.skn"},    {"Command47", "تم شماره 8", "metallic.skn"},
        {"Command41", "تم شماره 9", "Paper.skn"},       {"Command52", "تم شماره 10 ", "winaqua.skn"},
        {"Command53", "تم شماره 11", "office2007.skn"},
    };
    int n = 0;
    for (const auto& r : rows) {
        ++n;
        QTest::newRow(r.button) << r.button << QString::fromUtf8(r.caption) << n << r.skin;
    }
}

// Follows one theme from the button to the TH column, the restart window and the new main window,
// which must wear the same skin and still show the clinic's name.
void TestSettings::themeButtonStoresAndRestarts()
{
    QFETCH(QString, button);
    QFETCH(QString, caption);
    QFETCH(int, number);
    QFETCH(QString, skin);
    Frm1* w = openMain();
    click(w, "Command9");
    click(w, "Command68");
    auto* b = child<QPushButton>(w, button.toLatin1().constData());
    QCOMPARE(b->text(), caption);
    // The window goes away as a result of its own button's click, so a plain pointer would dangle.
    // The QPointer turns null on destruction, and QTRY_VERIFY runs the event loop until that has
    // happened.
    QPointer<Frm1> old(w);
    b->click();
    QTRY_VERIFY(old.isNull());
    // Changing the theme replaces the window within the same flow; it must not count as the end of
    // the program.
    QCOMPARE(m_ended, 0);
    QCOMPARE(ProgramFolder::column(Settings, "SELECT TH FROM Theme"), QStringList{QString::number(number)});
    Frmskin* restart = restartWindow();
    QVERIFY(restart);
    QCOMPARE(restart->appliedSkin(), skin);
    restart->continueToMain();
    Frm1* again = nullptr;
    // The assignment inside the check is intended: the search is repeated until a visible main
    // window turns up, and the pointer found is kept for the checks below.
    QTRY_VERIFY((again = visibleMain()));
    QCOMPARE(again->appliedSkin(), skin);
    QCOMPARE(child<QLabel>(again, "SkinLabel1")->text(), QStringLiteral("کلينيک نمونه"));
    QVERIFY(!visible(again, "Frame6"));
    QVERIFY(!visible(again, "Frame8"));
}

void TestSettings::themeButtonDropsUnsavedName()
{
    // Buttons of the theme list, top to bottom.
    Frm1* w = openMain();
    click(w, "Command9");
    click(w, "Command68");
    // Starting at -1 lets the first button sit at 0. The strict comparison also rejects two
    // buttons at the same height.
    int lastTop = -1;
    for (const char* name : {"Command45", "Command44", "Command43", "Command42", "Command50", "Command49",
                             "Command48", "Command47", "Command41", "Command52", "Command53", "Command46"}) {
        auto* b = child<QPushButton>(w, name);
        QCOMPARE(b->parentWidget()->objectName(), QStringLiteral("Frame6"));
        QVERIFY2(b->y() > lastTop, name);
        lastTop = b->y();
    }
    // A name typed and not saved is not stored by the theme's commit.
    click(w, "Command9");
    click(w, "Command67");
    child<QLineEdit>(w, "Text2")->setText(QStringLiteral("نام ذخيره نشده"));
    click(w, "Command68");
    click(w, "Command42");
    // Number and name are read as one string from the same row, so the result shows the theme
    // stored as 4 beside the name from init, not the one typed.
    QCOMPARE(ProgramFolder::column(Settings, "SELECT TH||'|'||Name FROM Theme"),
             QStringList{QStringLiteral("4|کلينيک نمونه")});
    QVERIFY(restartWindow());
}

// Takes the name through typing, cancelling and saving in one window, comparing the title and the
// file at each stage because the two differ until the save.
void TestSettings::clinicNameFollowsTyping()
{
    Frm1* w = openMain();
    auto* title = child<QLabel>(w, "SkinLabel1");
    QCOMPARE(title->text(), QStringLiteral("کلينيک نمونه")); // as loaded
    click(w, "Command9");
    click(w, "Command67");
    auto* name = child<QLineEdit>(w, "Text2");
    auto* address = child<QLineEdit>(w, "Text14");
    QCOMPARE(name->text(), QStringLiteral("کلينيک نمونه"));
    QCOMPARE(address->text(), QStringLiteral("خيابان يک"));
    for (QLineEdit* box : {name, address}) {
        QCOMPARE(box->alignment(), Qt::AlignCenter);
        QCOMPARE(box->layoutDirection(), Qt::RightToLeft);
    }
    QCOMPARE(child<QPushButton>(w, "Command64")->text(), QStringLiteral("ذخيره "));
    QCOMPARE(child<QPushButton>(w, "Command7")->text(), QStringLiteral("انصراف"));

    // Typed: the title follows each key.
    name->selectAll();
    type(name, QStringLiteral("مرکز"));
    QCOMPARE(title->text(), QStringLiteral("مرکز"));
    type(name, QStringLiteral(" مشاوره"));
    QCOMPARE(title->text(), QStringLiteral("مرکز مشاوره"));

    // Cancel only hides: nothing stored, and the title keeps what was typed.
    click(w, "Command7");
    QVERIFY(!visible(w, "Frame9"));
    QCOMPARE(title->text(), QStringLiteral("مرکز مشاوره"));
    QCOMPARE(ProgramFolder::column(Settings, "SELECT Name FROM Theme"), QStringList{"کلينيک نمونه"});

    // Save stores name and address and closes the panel.
    click(w, "Command67");
    // Opening the panel again does not reload the row: the box still holds the name typed before
    // the cancel, and that is what the save below stores.
    QCOMPARE(name->text(), QStringLiteral("مرکز مشاوره"));
    // The single quotes check that the address reaches the file unchanged and does not break the
    // SQL statement.
    address->setText(QStringLiteral("خيابان دو، پلاک 'ب'"));
    click(w, "Command64");
    QCOMPARE(shown(), QStringList{});
    QVERIFY(!visible(w, "Frame9"));
    QVERIFY(visible(w, "Frame8"));
    QCOMPARE(ProgramFolder::column(Settings, "SELECT Name||'|'||Adress FROM Theme"),
             QStringList{QStringLiteral("مرکز مشاوره|خيابان دو، پلاک 'ب'")});
    QCOMPARE(title->text(), QStringLiteral("مرکز مشاوره"));
    // Saving has to change the existing row, not add a second one.
    QCOMPARE(ProgramFolder::column(Settings, "SELECT count(*) FROM Theme"), QStringList{"1"});
}

// The panel's boxes are made when it is first opened; until then the title follows the row as it is read
// and edited, and from then on the box, once for each change.
void TestSettings::clinicNameFollowsRowBeforeFirstOpening()
{
    TableView theme(Settings, QStringLiteral("Theme"));
    QVERIFY(theme.open().ok());
    QWidget host;
    // Declared after the view and the host it is given, so it is destroyed before both.
    ClinicNamePanel panel(&theme, &host);
    QSignalSpy told(&panel, &ClinicNamePanel::clinicNameChanged);
    QCOMPARE(panel.clinicName(), QStringLiteral("کلينيک نمونه"));
    QVERIFY(!host.findChild<QLineEdit*>(QStringLiteral("Text2")));

    // The row is changed in the file behind the view's back, so the panel can learn of it only
    // through refresh().
    QVERIFY(ProgramFolder::exec(Settings, "UPDATE Theme SET Name='مرکز تازه'"));
    QVERIFY(theme.refresh().ok());
    QCOMPARE(told.count(), 1);
    QCOMPARE(told.last().at(0).toString(), QStringLiteral("مرکز تازه"));
    // This edit lives in the view alone. It is announced and shown like a stored name, but the
    // last refresh of this test brings back the name from the file.
    QVERIFY(theme.setField(QStringLiteral("Name"), QStringLiteral("نام در راه")));
    QCOMPARE(told.count(), 2);
    QCOMPARE(panel.clinicName(), QStringLiteral("نام در راه"));

    panel.openPanel();
    QCOMPARE(child<QLineEdit>(&host, "Text2")->text(), QStringLiteral("نام در راه"));
    told.clear();
    QVERIFY(theme.refresh().ok());
    // The refresh changes both the row and the box. A count of 1 shows that the change is not
    // announced twice once the box exists.
    QCOMPARE(told.count(), 1);
    QCOMPARE(told.last().at(0).toString(), QStringLiteral("مرکز تازه"));
}

void TestSettings::clinicNameNotStoredStaysTyped()
{
    // The trigger makes each UPDATE of Theme fail with the given text, which stands in for a write
    // error without touching the disk. The message box must pass that text on.
    QVERIFY(ProgramFolder::exec(
        Settings,
        "CREATE TRIGGER full BEFORE UPDATE ON Theme BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
    Frm1* w = openMain();
    click(w, "Command9");
    click(w, "Command67");
    child<QLineEdit>(w, "Text2")->setText(QStringLiteral("مرکز"));
    click(w, "Command64");
    const auto boxes = Dialogs::shown();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().title, QStringLiteral("Kelvra205"));
    QVERIFY(boxes.first().text.contains("disk is full"));
    // After a failed save the panel stays open with the typed name, which is what makes the plain
    // second click on save below enough.
    QVERIFY(visible(w, "Frame9"));
    QCOMPARE(child<QLineEdit>(w, "Text2")->text(), QStringLiteral("مرکز"));
    QCOMPARE(ProgramFolder::column(Settings, "SELECT Name FROM Theme"), QStringList{"کلينيک نمونه"});
    // Once the file takes writes again, the same save goes through.
    QVERIFY(ProgramFolder::exec(Settings, "DROP TRIGGER full"));
    click(w, "Command64");
    QCOMPARE(ProgramFolder::column(Settings, "SELECT Name FROM Theme"), QStringList{"مرکز"});
}

void TestSettings::itemLookup_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("text");
    // An empty box turns into item 1, so the number expected here differs from what was typed.
    QTest::newRow("empty is item 1") << ""
                                     << "1"
                                     << "نخستين";
    QTest::newRow("1") << "1"
                       << "1"
                       << "نخستين";
    QTest::newRow("205") << "205"
                         << "205"
                         << "واپسين";
    QTest::newRow("206 has no item") << "206"
                                     << "206"
                                     << "";
    QTest::newRow("quote matched literally") << "7'"
                                             << "7'"
                                             << "با نشانه";
    QTest::newRow("quote, no such item") << "1'"
                                         << "1'"
                                         << "";
    // Codes are compared as text, neither trimmed nor turned into numbers: " 1" and "01" both miss
    // the item whose code is "1".
    QTest::newRow("leading blank") << " 1"
                                   << " 1"
                                   << "";
    QTest::newRow("leading zero") << "01"
                                  << "01"
                                  << "";
    // Pasted between quotes in a statement, this text would make the condition true for every row.
    // An empty result shows that it was compared as one plain value.
    QTest::newRow("injection stays text") << "1' OR '1'='1"
                                          << "1' OR '1'='1"
                                          << "";
}

void TestSettings::itemLookup()
{
    QFETCH(QString, typed);
    QFETCH(QString, number);
    QFETCH(QString, text);
    // A small bank of the test's own in place of the shipped items.
    QVERIFY(ProgramFolder::exec(Items, "DELETE FROM QUS"));
    // The doubled quote is SQL's way of writing one, so the stored code is 7' and matches the row
    // typed that way.
    QVERIFY(ProgramFolder::exec(Items, "INSERT INTO QUS (code, QU) VALUES ('1','نخستين'), ('2','دومين'), "
                                       "('205','واپسين'), ('7''','با نشانه')"));
    Frm1* w = openMain();
    click(w, "Command9");
    click(w, "Cmndedit");
    auto* box = child<QLineEdit>(w, "Text21");
    auto* item = child<QPlainTextEdit>(w, "Text22");
    QCOMPARE(item->toPlainText(), QStringLiteral("نخستين"));
    QCOMPARE(item->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(item->layoutDirection(), Qt::RightToLeft);
    QCOMPARE(box->alignment(), Qt::AlignCenter);
    // Moving to item 2 first makes each typed value a real change. The box already holds "1", and
    // QLineEdit does not signal a change when it is given the text it has.
    box->setText("2");
    QCOMPARE(item->toPlainText(), QStringLiteral("دومين"));
    box->setText(typed);
    QCOMPARE(box->text(), number);
    QCOMPARE(item->toPlainText(), text);
    // A number without an item just empties the text; no box may appear while somebody is still
    // typing.
    QCOMPARE(shown(), QStringList{});
}

// Covers four outcomes in turn: a stored text, a number without an item, an edit dropped by moving
// on, and a store that fails. The recorded boxes are cleared before a stage that compares them, as
// they add up otherwise.
void TestSettings::itemSave()
{
    // A small bank of the test's own in place of the shipped items.
    QVERIFY(ProgramFolder::exec(Items, "DELETE FROM QUS"));
    QVERIFY(ProgramFolder::exec(Items, "INSERT INTO QUS (code, QU) VALUES ('1','نخستين'), ('2','دومين')"));
    Frm1* w = openMain();
    click(w, "Command9");
    click(w, "Cmndedit");
    auto* box = child<QLineEdit>(w, "Text21");
    auto* item = child<QPlainTextEdit>(w, "Text22");
    QCOMPARE(child<QPushButton>(w, "Command16")->text(), QStringLiteral("ذخيره "));
    box->setText("2");
    item->setPlainText(QStringLiteral("متن تازه\nبا دو سطر"));
    click(w, "Command16");
    QCOMPARE(shown(), QStringList{QStringLiteral("notice:تغييرات با موفقيت ذخيره شد")});
    QVERIFY(visible(w, "Frame1"));
    QCOMPARE(ProgramFolder::column(Items, "SELECT QU FROM QUS WHERE code='2'"),
             QStringList{QStringLiteral("متن تازه\nبا دو سطر")});

    // No item of that number: nothing is stored, and the notice says so instead of claiming success.
    Dialogs::clearShown();
    box->setText("206");
    QCOMPARE(item->toPlainText(), QString());
    QTest::keyClicks(item, "gone");
    click(w, "Command16");
    QCOMPARE(shown(), QStringList{QStringLiteral("notice:سوالي با اين شماره وجود ندارد؛ چيزي ذخيره نشد")});
    // Two rows as before means that saving did not insert item 206; the next check makes sure that
    // the text did not land in one of the others either.
    QCOMPARE(ProgramFolder::column(Items, "SELECT count(*) FROM QUS"), QStringList{"2"});
    QCOMPARE(ProgramFolder::column(Items, "SELECT count(*) FROM QUS WHERE QU LIKE '%gone%'"),
             QStringList{"0"});

    // An edit not saved does not survive picking another item.
    box->setText("1");
    item->setPlainText("not saved");
    box->setText("2");
    box->setText("1");
    QCOMPARE(item->toPlainText(), QStringLiteral("نخستين"));

    // A store that fails says so, and claims nothing.
    QVERIFY(ProgramFolder::exec(
        Items, "CREATE TRIGGER full BEFORE UPDATE ON QUS BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
    Dialogs::clearShown();
    item->setPlainText("changed");
    click(w, "Command16");
    const auto boxes = Dialogs::shown();
    // Exactly one box, so the failure is not accompanied by the notice of success.
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().kind, QStringLiteral("message"));
    QCOMPARE(boxes.first().title, QStringLiteral("Kelvra205"));
    QVERIFY(boxes.first().text.contains("disk is full"));
    QCOMPARE(ProgramFolder::column(Items, "SELECT QU FROM QUS WHERE code='1'"), QStringList{"نخستين"});
}

void TestSettings::logoFlag_data()
{
    QTest::addColumn<int>("stored");
    QTest::newRow("not shown") << 0;
    QTest::newRow("shown") << 1;
}

// The box has no save button: a click writes the flag at once. With 1 stored, the first click must
// leave 0 in the file and the second 1 again.
void TestSettings::logoFlag()
{
    QFETCH(int, stored);
    // Has to come before openMain, because the window takes the flag from the file when it loads.
    QVERIFY(ProgramFolder::exec(SampleDb, QString("UPDATE Test SET ch1=%1").arg(stored)));
    Frm1* w = openMain();
    click(w, "Command9");
    auto* check = child<QCheckBox>(w, "Check1");
    // The caption as the stored flag is loaded.
    QCOMPARE(check->isChecked(), stored == 1);
    QCOMPARE(check->text(), QString::fromUtf8(stored ? Logo1 : Logo0));
    check->click();
    QCOMPARE(check->text(), QString::fromUtf8(stored ? Logo0 : Logo1));
    QCOMPARE(ProgramFolder::column(SampleDb, "SELECT ch1 FROM Test"),
             QStringList{QString::number(1 - stored)});
    check->click();
    QCOMPARE(check->text(), QString::fromUtf8(stored ? Logo1 : Logo0));
    QCOMPARE(ProgramFolder::column(SampleDb, "SELECT ch1 FROM Test"), QStringList{QString::number(stored)});

    // A flag that cannot be stored is said so, and the box goes back to the flag as stored.
    QVERIFY(ProgramFolder::exec(
        SampleDb, "CREATE TRIGGER busy BEFORE UPDATE ON Test BEGIN SELECT RAISE(ABORT, 'busy'); END"));
    check->click();
    const auto told = Dialogs::shown();
    // Nothing was cleared since init, so a single box also shows that the two successful clicks
    // before raised none.
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.first().kind, QStringLiteral("message"));
    QCOMPARE(told.first().title, QStringLiteral("Kelvra205"));
    QVERIFY(told.first().text.contains("busy"));
    // The click had already turned the box over, so after the failed store it has to be turned
    // back, caption included.
    QCOMPARE(check->isChecked(), stored == 1);
    QCOMPARE(check->text(), QString::fromUtf8(stored ? Logo1 : Logo0));
    QCOMPARE(ProgramFolder::column(SampleDb, "SELECT ch1 FROM Test"), QStringList{QString::number(stored)});
}

// Presses the same button three times: with the program missing, present, and refusing to start.
// The launches are recorded, and each attempt counts, even the one whose file is missing.
void TestSettings::logoToolStarts()
{
    Launcher::setRecording(true);
    Launcher::clearStarted();
    Frm1* w = openMain();
    click(w, "Command9");
    // The tool is looked for beside the running program, while its working folder and its argument
    // are the current directory.
    const QString folder = QCoreApplication::applicationDirPath();
    const QString program = folder + "/logoedit";
    // The first stage depends on the file being absent, so a leftover has to stop the test here.
    QVERIFY(!QFile::exists(program));

    // Missing: a message naming the file.
    click(w, "Command65");
    auto boxes = Dialogs::shown();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().title, QStringLiteral("Kelvra205"));
    QVERIFY2(boxes.first().text.contains("logoedit"), qPrintable(boxes.first().text));
    QCOMPARE(Launcher::started().size(), 1);
    QCOMPARE(Launcher::started().first().program, program);
    // Started in the clinic's folder and told it, so the logo goes into this clinic's sample.mdb.
    QCOMPARE(Launcher::started().first().workingDir, QDir::currentPath());
    QCOMPARE(Launcher::started().first().arguments, QStringList{QDir::currentPath()});

    // Present: started without a word, and the main window goes on.
    {
        // The inner block closes the file before the button is pressed. An empty file is enough
        // for this stage.
        QFile f(program);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    Dialogs::clearShown();
    click(w, "Command65");
    // Only noted here and verified after the file is removed: a failed QVERIFY returns at once and
    // would leave the file behind, which would upset the check for its absence on the next run.
    const bool quiet = Dialogs::shown().isEmpty();
    // Present but refusing to start: the reason is shown.
    Launcher::setNextStartFails("برنامه logoedit اجرا نشد.");
    click(w, "Command65");
    boxes = Dialogs::shown();
    QFile::remove(program);
    QVERIFY(quiet);
    QCOMPARE(Launcher::started().size(), 3);
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.first().text.contains("logoedit"));
    QVERIFY(visible(w, "Frame8"));
}

// The thresholds of the response-quality indices: shown as the clinic keeps them (another workstation's
// change included), kept for every workstation only when each is a value of its own, each change in the
// trail; cancelling keeps nothing.
void TestSettings::reviewThresholdsKeptForTheClinic()
{
    // Only one threshold gets a row. The other three have none and must show their defaults, so
    // the boxes read 25, 0.50, 0.30 and 20.
    QVERIFY(ProgramFolder::exec(Db2, "INSERT INTO \"ClinicValue\" (\"Name\", \"Value\") VALUES ('quality/longstring', '25')"));
    Frm1* w = openMain();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    click(w, "Command9");
    auto* button = child<QPushButton>(w, "CmdQuality");
    QCOMPARE(button->parentWidget()->objectName(), QStringLiteral("Frame8"));
    for (QWidget* other : child<QFrame>(w, "Frame8")->findChildren<QPushButton*>()) {
        if (other != button)
            QVERIFY2(!RectTwips(other).intersects(RectTwips(button)), qPrintable(other->objectName()));
    }
    // Opens the name panel first, so that its closing by CmdQuality can be seen.
    click(w, "Command67");
    click(w, "CmdQuality");
    QVERIFY(!visible(w, "Frame9"));
    QVERIFY(visible(w, "Frame8"));
    QVERIFY(visible(w, "FrameQuality"));
    QCOMPARE(RectTwips(child<QFrame>(w, "FrameQuality")), QRect(1620, 840, 6075, 2835));
    QCOMPARE(thresholdBoxes(w), (QStringList{"25", "0.50", "0.30", "20"}));
    QCOMPARE(child<QLabel>(w, "LblQuality_0")->buddy(), child<QLineEdit>(w, "TxtQuality_0"));

    // A count with a fraction is no threshold: said, and nothing kept.
    auto* run = child<QLineEdit>(w, "TxtQuality_0");
    // 18.5 lies between 1 and 205, so it is refused for its fraction and not for its size. The old
    // 25 must survive.
    run->clear();
    type(run, "18.5");
    click(w, "CmdQualitySave");
    QCOMPARE(shown(), QStringList{"message:«بلندترين رشته پاسخ يکسان، بيش از» بايد عددي از 1 تا 205 باشد. (عدد صحيح)"});
    QVERIFY(visible(w, "FrameQuality"));
    QCOMPARE(clinicValues(), QStringList{"quality/longstring=25"});

    // The second value is written in Persian digits with their own decimal sign, which is why the
    // keys go through type(). It is stored as 0.40, and 0.2 as 0.20: fractions get two decimals,
    // counts stay whole.
    const QStringList typed{"30", "۰٫۴", "0.2", "10"};
    for (int n = 0; n < 4; ++n) {
        auto* box = child<QLineEdit>(w, QStringLiteral("TxtQuality_%1").arg(n));
        box->clear();
        type(box, typed[n]);
    }
    click(w, "CmdQualitySave");
    QVERIFY(!visible(w, "FrameQuality"));
    QCOMPARE(clinicValues(), (QStringList{"quality/evenodd=0.20", "quality/fastitems=10", "quality/irv=0.40",
                                          "quality/longstring=30"}));
    // A first value has no old one, and coalesce shows that as "-"; only longstring goes from 25
    // to 30. Four entries in all also mean that the refused save left no trace.
    QCOMPARE(ProgramFolder::column(Db2, "SELECT \"Field\" || '|' || coalesce(\"Old\", '-') || '|' || \"New\" FROM "
                                        "\"AuditLog\" WHERE \"Action\"='setting' ORDER BY \"ID\""),
             (QStringList{"quality/evenodd|-|0.20", "quality/fastitems|-|10", "quality/irv|-|0.40",
                          "quality/longstring|25|30"}));

    // Opened again it shows what is kept; cancelling what was typed keeps nothing, and the menu's exit
    // closes the panel.
    click(w, "CmdQuality");
    QCOMPARE(thresholdBoxes(w), (QStringList{"30", "0.40", "0.20", "10"}));
    // The boxes are kept between openings, so the pointer fetched earlier still serves.
    run->clear();
    type(run, "40");
    click(w, "CmdQualityCancel");
    QVERIFY(!visible(w, "FrameQuality"));
    QCOMPARE(clinicValues().last(), QStringLiteral("quality/longstring=30"));
    click(w, "CmdQuality");
    // Unlike the clinic name panel, this one reads the stored values again when it opens, so the
    // cancelled 40 is gone.
    QCOMPARE(thresholdBoxes(w).first(), QStringLiteral("30"));
    click(w, "Command69");
    QVERIFY(!visible(w, "FrameQuality"));
}

// Supplies main() with the application object the widgets need. The moc output is included after
// it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestSettings)
#include "test_settings.moc"
