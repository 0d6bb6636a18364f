/*
 * Drives the session window, and the windows that lead to it, through their named controls, with a
 * real store and the program's single TabletSessions instance behind them. Since that instance is
 * shared by the tests, init gives it fresh settings and two examinees, "1" and "2", and cleanup
 * ends its sessions before the folder goes. The device's part is played by handing PageRequest
 * objects straight to the sessions and checking the status and the stored answers. Message boxes
 * are recorded, so an answer must be set before the click that asks for it.
 */
#include "Child.h"
#include "Dialogs.h"
#include "ExamineeStore.h"
#include "Flow.h"
#include "Frm1.h"
#include "FrmCode.h"
#include "FrmTablet.h"
#include "FrmTest.h"
#include "Modules.h"
#include "Twips.h"
#include "TabletWindows.h"
#include "exitpro.h"
#include "ProgramFolder.h"
#include "ProgramSetup.h"
#include "TabletSessions.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

// The session window as the clinician sees it: opened from the examinee list and from the test window,
// its list and states, the address as text and as a QR code that a reader no one here wrote decodes,
// the end of a session, the plain-HTTP warning.
class TestFrmTablet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void opensFromTheListsMenu();
    void statesAsTheSessionGoes();
    void opensFromTheTestWindow();
    void heldExamineeKeptInTheList_data();
    void heldExamineeKeptInTheList();
    void exitAsksWhileSessionsAreOpen();
    void plainHttpIsWarnedOf();

private:
    FrmTablet* window() const;
    // What zbarimg reads from the QR code the window shows.
    QString decodedQr(FrmTablet* w);
    QString stateShown(FrmTablet* w, const QString& code);

    // Made anew by init and dropped by cleanup, so each test starts with the same two examinees.
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<TabletSessions> m_sessions;
};

void TestFrmTablet::initTestCase()
{
    PrepareApplication();
}

// Runs before each test and each data row. The folder comes first, because the store and the
// sessions are used on top of it. A check that fails here keeps the test itself from running.
void TestFrmTablet::init()
{
    m_folder = std::make_unique<ProgramFolder>(ProgramFolder::WithSkins);
    Dialogs::setRecording(true);
    Dialogs::clearShown();
    ExamineeStore store;
    for (const char* code : {"1", "2"}) {
        Particulars p;
        p.Code = QString::fromLatin1(code);
        p.FName = QStringLiteral("سارا");
        p.Group = QStringLiteral("A");
        QVERIFY(store.create(p).ok());
    }
    // The program's sessions, served on loopback and a free port.
    TabletSessions& sessions = TabletSessions::instance();
    // Built from the defaults, not from the current settings, so a change made by an earlier test
    // does not carry over.
    TabletSettings settings;
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    settings.port = probe.serverPort();
    // Closed before the settings are applied, so that the port is free for the sessions' server.
    probe.close();
    sessions.setSettings(settings);
    QVERIFY(sessions.chooseInterface(QStringLiteral("lo")).ok());
}

// Runs after a failed check too, when a test may have left early with windows and sessions open.
// Sessions and windows go first and the folder last.
void TestFrmTablet::cleanup()
{
    TabletSessions& sessions = TabletSessions::instance();
    // Covers sessions that have already ended as well: end is called without asking for the state.
    for (const TabletSession& s : sessions.sessions())
        sessions.end(s.id);
    // topLevelWidgets returns a list of its own, so deleting windows does not disturb the loop.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<FrmTablet*>(w) || qobject_cast<FrmCode*>(w))
            delete w;
    Dialogs::setRecording(false);
    m_folder.reset();
}

// Hidden windows are passed over, since a closed one may still exist. Null means none is showing
// yet, which is why callers poll this with QTRY_VERIFY.
FrmTablet* TestFrmTablet::window() const
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* t = qobject_cast<FrmTablet*>(w); t && t->isVisible())
            return t;
    return nullptr;
}

// Saves the label's picture as a PNG and lets the zbarimg command read it; --raw leaves out the
// symbol type, so the result can be compared with the address directly. No picture gives an empty
// string, and a failed save gives a marker that no address can equal.
QString TestFrmTablet::decodedQr(FrmTablet* w)
{
    const QPixmap qr = child<QLabel>(w, QStringLiteral("PicQr"))->pixmap();
    if (qr.isNull())
        return QString();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("qr.png"));
    if (!qr.save(file))
        return QStringLiteral("<not saved>");
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), file});
    zbar.waitForFinished(30000);
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

QString TestFrmTablet::stateShown(FrmTablet* w, const QString& code)
{
    // His latest session: the list keeps those ended before.
    auto* list = child<QTableWidget>(w, QStringLiteral("GridSessions"));
    // Read from the bottom up, as later sessions stand lower: with rows for 1, 2 and 1 again, the
    // third row answers for code 1. Column 0 is the code and column 1 the state.
    for (int r = list->rowCount() - 1; r >= 0; --r)
        if (list->item(r, 0)->text() == code)
            return list->item(r, 1)->text();
    return QStringLiteral("<none>");
}

void TestFrmTablet::opensFromTheListsMenu()
{
    FrmCode list;
    list.show();
    auto* grid = child<QTableView>(&list, QStringLiteral("DataGrid1"));
    // Polled, since the list need not be filled by the time show returns.
    QTRY_COMPARE(grid->model()->rowCount(), 2);
    // Queued before the event is sent: a menu that runs its own event loop would hold sendEvent
    // until it closed, and the choice has to be made from inside that loop.
    QTimer::singleShot(0, grid, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QAction* tablet = menu->findChild<QAction*>(QStringLiteral("TabletSession"));
        QVERIFY(tablet && tablet->isEnabled());
        QCOMPARE(tablet->text(), QStringLiteral("آزمون روي تبلت يا گوشي ..."));
        menu->setActiveAction(tablet);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // Row 1 is the second row, examinee "2".
    const QPoint at = grid->visualRect(grid->model()->index(1, 0)).center();
    // The event wants the point twice, within the viewport and on the screen.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &event);

    FrmTablet* w = nullptr;
    QTRY_VERIFY((w = window()));
    QCOMPARE(w->windowTitle(), QStringLiteral("آزمون روي تبلت يا گوشي"));
    QCOMPARE(stateShown(w, QStringLiteral("2")), QStringLiteral("در انتظار باز شدن نشاني"));
    const QString address = child<QLineEdit>(w, QStringLiteral("TxtAddress"))->text();
    QVERIFY2(address.startsWith(QStringLiteral("https://127.0.0.1:%1/t/").arg(TabletSessions::instance().settings().port)),
             qPrintable(address));
    // The code must hold exactly the address shown as text, token included.
    QCOMPARE(decodedQr(w), address);
    // Over HTTPS the window points to the authority's certificate and does not show the plain-HTTP
    // warning.
    QVERIFY(child<QLabel>(w, QStringLiteral("LblTrust"))->text().contains(QStringLiteral("ca.crt")));
    QVERIFY(!child<QLabel>(w, QStringLiteral("LblPlainHttp"))->isVisible());
    QVERIFY(TabletSessions::instance().listening());
}

void TestFrmTablet::statesAsTheSessionGoes()
{
    FrmTablet* w = FrmTablet::openFor(nullptr, QStringLiteral("1"));
    TabletSessions& sessions = TabletSessions::instance();
    // Ended sessions stay in the list, so its size would not do; only open ones are counted.
    const auto openSessions = [&sessions] {
        return std::count_if(sessions.sessions().cbegin(), sessions.sessions().cend(),
                             [](const TabletSession& s) { return s.open(); });
    };
    QCOMPARE(openSessions(), 1);
    // The token is what follows the last slash: an address ending in "/t/abc" gives "abc".
    const QString token = child<QLineEdit>(w, QStringLiteral("TxtAddress"))->text().section(QLatin1Char('/'), -1);
    // The page opened on a device, two items answered there.
    PageRequest r;
    r.token = token.toLatin1();
    r.device = QStringLiteral("192.168.1.30");
    r.kind = PageRequest::Kind::State;
    // Asking for the state is what moves the session from waiting to answering, with item 1 as the
    // current one.
    QCOMPARE(sessions.answer(r).status, 200);
    QCOMPARE(stateShown(w, QStringLiteral("1")), QStringLiteral("در حال پاسخ دادن: پرسش 1 از 205"));
    r.kind = PageRequest::Kind::Answer;
    r.run = "abc";
    // Both answers belong to one run, and the sequence number rises with each. After items 1 and 2
    // the window must name item 3.
    for (int item : {1, 2}) {
        r.item = QByteArray::number(item);
        r.value = "4";
        r.seq = QByteArray::number(item);
        QCOMPARE(sessions.answer(r).status, 200);
    }
    QCOMPARE(stateShown(w, QStringLiteral("1")), QStringLiteral("در حال پاسخ دادن: پرسش 3 از 205"));
    // Opened again for him: the same session, no second one.
    FrmTablet* again = FrmTablet::openFor(nullptr, QStringLiteral("1"));
    QCOMPARE(openSessions(), 1);
    // The same token shows that an address already given to a device stays good.
    QCOMPARE(child<QLineEdit>(again, QStringLiteral("TxtAddress"))->text().section(QLatin1Char('/'), -1), token);
    again->close();
    // Ended: the address goes from the window, the device is refused, the answer sheet may take him.
    child<QPushButton>(w, QStringLiteral("CmdEnd"))->click();
    QCOMPARE(stateShown(w, QStringLiteral("1")), QStringLiteral("بسته شد"));
    QVERIFY(child<QLineEdit>(w, QStringLiteral("TxtAddress"))->text().isEmpty());
    QVERIFY(child<QLabel>(w, QStringLiteral("PicQr"))->pixmap().isNull());
    QVERIFY(!child<QPushButton>(w, QStringLiteral("CmdEnd"))->isEnabled());
    // The request still carries the last answer and the old token, which was accepted with 200
    // before the session ended.
    QCOMPARE(sessions.answer(r).status, 404);
    ExamineeStore store;
    // The hold succeeds only if the ended session has let go of the examinee. It is released at
    // once so that the test leaves nothing held.
    QVERIFY(store.hold(QStringLiteral("1"), ExamineeStore::Holder::AnswerSheet).ok());
    store.letGo(QStringLiteral("1"), ExamineeStore::Holder::AnswerSheet);
    // With no session open the server stops listening.
    QTRY_VERIFY(!sessions.listening());
    // What the device sent outlasts the session.
    QCOMPARE(store.answers(QStringLiteral("1")).value().at(2).text(), QStringLiteral("4"));
    w->close();
}

void TestFrmTablet::opensFromTheTestWindow()
{
    Flow flow;
    // Otherwise the end of the flow could quit the test's own application.
    flow.setQuitOnEnd(false);
    flow.start();
    QPointer<Frm1> main = flow.mainWindow();
    // Set before the click, because the button asks for the examinee's code while the click is
    // being handled.
    Dialogs::setNextInput(QStringLiteral("2"));
    child<QPushButton>(main, QStringLiteral("Command2"))->click();
    // A guarded pointer: the window closes during the test and may be deleted, and then this turns
    // null instead of dangling.
    QPointer<FrmTest> test;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<FrmTest*>(t); f && f->isVisible())
            test = f;
    QVERIFY(test);
    child<QPushButton>(test, QStringLiteral("Command1"))->click();
    // Answers item 1 before the switch to the tablet; this choice is the "5" looked for in the
    // store at the end.
    child<QRadioButton>(test, QStringLiteral("Option2"))->click();
    auto* tablet = child<QPushButton>(test, QStringLiteral("CmdTablet"));
    QVERIFY(tablet->isVisible());
    QCOMPARE(tablet->text(), QStringLiteral("آزمون روي تبلت يا گوشي ..."));
    tablet->click();
    // The test window saved what was answered and closed; the session window shows his session.
    QTRY_VERIFY(test.isNull() || !test->isVisible());
    FrmTablet* w = nullptr;
    // The session window may appear only after the test window has gone, hence the polling.
    QTRY_VERIFY((w = window()));
    QCOMPARE(stateShown(w, QStringLiteral("2")), QStringLiteral("در انتظار باز شدن نشاني"));
    ExamineeStore store;
    QCOMPARE(store.answers(QStringLiteral("2")).value().at(1).text(), QStringLiteral("5"));
    w->close();
    // cleanup deletes session windows and examinee lists only, so the main window is removed here.
    delete main;
}

// The list refuses to delete or archive an examinee whose session is open, and says why; his answers go on
// arriving from the device.
void TestFrmTablet::heldExamineeKeptInTheList_data()
{
    // The value only selects which of the two ways the test takes through the list window.
    QTest::addColumn<QString>("write");
    QTest::newRow("delete") << "delete";
    QTest::newRow("test again") << "archive";
}

void TestFrmTablet::heldExamineeKeptInTheList()
{
    QFETCH(QString, write);
    ExamineeStore store;
    // Stored before the session opens, so there is an earlier answer that the refused write could
    // have destroyed.
    QVERIFY(store.saveAnswers(QStringLiteral("1"), {{1, StoredAnswer::rated(3)}}).ok());
    FrmTablet* w = FrmTablet::openFor(nullptr, QStringLiteral("1"));
    const QString token = child<QLineEdit>(w, QStringLiteral("TxtAddress"))->text().section(QLatin1Char('/'), -1);
    // Closing the window does not end the session; the token still works at the end of the test.
    w->close();

    FrmCode list;
    list.show();
    auto* grid = child<QTableView>(&list, QStringLiteral("DataGrid1"));
    QTRY_COMPARE(grid->model()->rowCount(), 2);
    Dialogs::clearShown();
    // The question is answered yes, so that what stops the write is the open session and not a
    // declined question.
    Dialogs::setNextAnswer(QMessageBox::Yes);
    if (write == QLatin1String("delete")) {
        child<QLineEdit>(&list, QStringLiteral("Text5"))->setText(QStringLiteral("1"));
        child<QPushButton>(&list, QStringLiteral("Command2"))->click();
    } else {
        QTimer::singleShot(0, grid, [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QAction* again = menu->findChild<QAction*>(QStringLiteral("TestAgain"));
            QVERIFY(again);
            menu->setActiveAction(again);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        // Row 0 is examinee "1", the one with the open session.
        const QPoint at = grid->visualRect(grid->model()->index(0, 0)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &event);
    }
    // Two boxes are expected: first the question, then the refusal, which is read at index 1.
    QTRY_COMPARE(Dialogs::shown().size(), 2);
    const Dialogs::Shown refusal = Dialogs::shown().at(1);
    QCOMPARE(refusal.kind, QStringLiteral("message"));
    QVERIFY2(refusal.text.contains(QStringLiteral("پاسخ هاي اين آزمودني اکنون روي تبلت يا گوشي باز است")),
             qPrintable(refusal.text));
    // The refusal must leave things as they were: both rows, the examinee and his answer 3.
    QCOMPARE(grid->model()->rowCount(), 2);
    QVERIFY(store.exists(QStringLiteral("1")).value());
    QCOMPARE(store.answers(QStringLiteral("1")).value().at(1).text(), QStringLiteral("3"));
    // The device's next answer is stored: he is still there, under his code.
    PageRequest r;
    r.token = token.toLatin1();
    r.device = QStringLiteral("192.168.1.30");
    r.kind = PageRequest::Kind::Answer;
    r.run = "abc";
    r.item = "2";
    r.value = "6";
    r.seq = "1";
    // The token was taken before the attempt, so a 200 shows that the session survived it.
    QCOMPARE(TabletSessions::instance().answer(r).status, 200);
    QCOMPARE(store.answers(QStringLiteral("1")).value().at(2).text(), QStringLiteral("6"));
}

// Leaving the program while sessions are open asks first, naming how many end with it; declining keeps the
// program and the sessions, and the exit confirmation comes only after a yes, as it always looks. With none
// open the exit confirmation comes at once.
void TestFrmTablet::exitAsksWhileSessionsAreOpen()
{
    Flow flow;
    flow.setQuitOnEnd(false);
    // Counts how often the flow ends. The single signal expected at the very end also proves that
    // the two earlier attempts to leave did not end it.
    QSignalSpy ended(&flow, &Flow::ended);
    flow.start();
    // Opened as the list's menu opens it, through the module.
    TabletWindows* tablets = Modules::tablets(nullptr);
    QVERIFY(tablets);
    tablets->openFor(nullptr, QStringLiteral("1"));
    TabletSessions& sessions = TabletSessions::instance();
    // Null while no exit confirmation is showing, which serves both the check that there is none
    // and the polling for one.
    const auto visibleExit = [] {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* w = qobject_cast<exitpro*>(t); w && w->isVisible())
                return w;
        return static_cast<exitpro*>(nullptr);
    };
    // Clears the recorded boxes, clicks the exit button and waits until that main window is
    // destroyed. Staying in the program therefore means that the flow shows a new main window, so
    // the pointer is fetched afresh on each call.
    const auto leave = [&flow] {
        Dialogs::clearShown();
        QPointer<Frm1> main = flow.mainWindow();
        child<QPushButton>(main, QStringLiteral("Command6"))->click();
        QTRY_VERIFY(main.isNull());
    };
    // The number of open sessions goes in at %1; the checks compare only the beginning of the text
    // with it.
    const QString question = QStringLiteral("%1 جلسه آزمون روي تبلت يا گوشي هنوز باز است و با خروج از برنامه پايان مي يابد");

    // Declined: a main window again, no exit confirmation, the session still served.
    Dialogs::setNextAnswer(QMessageBox::No);
    leave();
    QTRY_VERIFY(flow.mainWindow() && flow.mainWindow()->isVisible());
    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(Dialogs::shown().at(0).title, QStringLiteral("Kelvra205"));
    QVERIFY2(Dialogs::shown().at(0).text.startsWith(question.arg(1)), qPrintable(Dialogs::shown().at(0).text));
    QVERIFY(!visibleExit());
    QCOMPARE(tablets->openSessions(), 1);
    QVERIFY(sessions.listening());

    // Two open, one answering: both counted; yes leads to the exit confirmation as it always was.
    tablets->openFor(nullptr, QStringLiteral("2"));
    PageRequest r;
    // No session window is at hand here, so the token is cut from the address of the open session
    // of "1".
    for (const TabletSession& s : sessions.sessions())
        if (s.open() && s.code == QLatin1String("1"))
            r.token = sessions.addressOf(s.id).section(QLatin1Char('/'), -1).toLatin1();
    r.device = QStringLiteral("192.168.1.30");
    r.kind = PageRequest::Kind::State;
    // Puts the session of "1" in the answering state while that of "2" still waits, so the count
    // of two covers both states.
    QCOMPARE(sessions.answer(r).status, 200);
    Dialogs::setNextAnswer(QMessageBox::Yes);
    leave();
    exitpro* exit = nullptr;
    QTRY_VERIFY((exit = visibleExit()));
    QCOMPARE(Dialogs::shown().size(), 1);
    QVERIFY2(Dialogs::shown().at(0).text.startsWith(question.arg(2)), qPrintable(Dialogs::shown().at(0).text));
    QCOMPARE(child<QLabel>(exit, QStringLiteral("Label1"))->text(), QStringLiteral("آيا براي خروج از برنامه اطمينان داريد"));
    // The position is given in twips and converted to pixels by Px.
    QCOMPARE(exit->pos(), QPoint(Px(5000), Px(1500)));
    QPointer<exitpro> gone(exit);
    // Declines on the confirmation itself: it goes away, a main window returns and both sessions
    // are still open.
    QTest::mouseClick(child<QLabel>(exit, QStringLiteral("c2")), Qt::LeftButton);
    QTRY_VERIFY(gone.isNull());
    QTRY_VERIFY(flow.mainWindow() && flow.mainWindow()->isVisible());
    QCOMPARE(tablets->openSessions(), 2);

    // Every session ended: nothing asked, the exit confirmation at once; Esc there leaves.
    for (const TabletSession& s : sessions.sessions())
        sessions.end(s.id);
    leave();
    QTRY_VERIFY((exit = visibleExit()));
    // With no session open there is no question before the confirmation.
    QVERIFY(Dialogs::shown().isEmpty());
    QTest::keyClick(exit, Qt::Key_Escape);
    QTRY_COMPARE(ended.size(), 1);
    // cleanup does not look for windows of these two kinds, so they are deleted here.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<exitpro*>(w) || qobject_cast<Frm1*>(w))
            delete w;
}

void TestFrmTablet::plainHttpIsWarnedOf()
{
    TabletSessions& sessions = TabletSessions::instance();
    // Starts from the current settings to keep the port that init chose, and is applied before the
    // session opens so that its address begins with http.
    TabletSettings plain = sessions.settings();
    plain.plainHttp = true;
    sessions.setSettings(plain);
    FrmTablet* w = FrmTablet::openFor(nullptr, QStringLiteral("1"));
    auto* warning = child<QLabel>(w, QStringLiteral("LblPlainHttp"));
    QVERIFY(warning->isVisible());
    QVERIFY(warning->text().contains(QStringLiteral("رمزنگاري نشده")));
    // The advice about the certificate is hidden, as plain HTTP uses none.
    QVERIFY(!child<QLabel>(w, QStringLiteral("LblTrust"))->isVisible());
    QVERIFY(child<QLineEdit>(w, QStringLiteral("TxtAddress"))->text().startsWith(QStringLiteral("http://127.0.0.1:")));
    w->close();
    // The sessions object outlives this test, so the setting is put back.
    plain.plainHttp = false;
    sessions.setSettings(plain);
}

// The tests show real widgets, so a full QApplication is started.
QTEST_MAIN(TestFrmTablet)
#include "test_frmtablet.moc"
