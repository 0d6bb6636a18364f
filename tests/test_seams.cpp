// The seams through which the program meets what a test cannot click (key filters, file dialogs,
// starting programs) and the flow between top-level windows.
#include "Controls.h"
#include "Dialogs.h"
#include "DigitKeyFilter.h"
#include "Flow.h"
#include "Frm3.h"
#include "Frm4.h"
#include "FrmkLID.h"
#include "Launcher.h"
#include "ProgramFolder.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// Every test runs with dialogs and program starts recorded instead of carried out. The recorders
// belong to the process, not to a test, so init empties them and cleanup switches them off again.
class TestSeams : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void keyFilters_data();
    void keyFilters();
    void fileDialogAnswers();
    void launcherRecordsAndReportsMissingPrograms();
    void arrayNames();
    void scoringHidesAndBringsBackMain();
    void chartLeftOpenBringsScoringBack_data();
    void chartLeftOpenBringsScoringBack();

private:
    std::unique_ptr<ProgramFolder> m_folder;
};

void TestSeams::init()
{
    m_folder = std::make_unique<ProgramFolder>();
    Dialogs::setRecording(true);
    // Without this, a notice recorded by one data row would be counted in the next, since
    // keyFilters compares the number of messages shown.
    Dialogs::clearShown();
    Launcher::setRecording(true);
    Launcher::clearStarted();
}

void TestSeams::cleanup()
{
    Dialogs::setRecording(false);
    Launcher::setRecording(false);
    m_folder.reset();
}

// For each key, expected is the text left in the box and notice tells whether the refusal is put
// to the user as a message. The sheet rows refuse without one.
void TestSeams::keyFilters_data()
{
    QTest::addColumn<bool>("sheet"); // the answer sheet's silent 0 to 6 filter
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("notice");
    // The box holds "12" with the cursor after the 1.
    QTest::newRow("delete is an editing key") << false << int(Qt::Key_Delete) << "\x7f"
                                              << "1" << false;
    QTest::newRow("home is an editing key") << false << int(Qt::Key_Home) << ""
                                            << "12" << false;
    // The 9 goes in at the cursor, between 1 and 2, which gives 192.
    QTest::newRow("digit") << false << int(Qt::Key_9) << "9"
                           << "192" << false;
    QTest::newRow("letter") << false << int(Qt::Key_A) << "a"
                            << "12" << true;
    // 6 is the highest digit the sheet takes; the row below tries 7, the first one beyond it.
    QTest::newRow("sheet 6") << true << int(Qt::Key_6) << "6"
                             << "162" << false;
    QTest::newRow("sheet 7 silent") << true << int(Qt::Key_7) << "7"
                                    << "12" << false;
    QTest::newRow("sheet letter silent") << true << int(Qt::Key_B) << "b"
                                         << "12" << false;
    // Delete comes with a text of its own, \x7f, so a filter judging by the text alone would
    // refuse it as no digit.
    QTest::newRow("sheet delete") << true << int(Qt::Key_Delete) << "\x7f"
                                  << "1" << false;
}

void TestSeams::keyFilters()
{
    QFETCH(bool, sheet);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(bool, notice);
    QLineEdit box;
    box.setText(QStringLiteral("12"));
    box.setCursorPosition(1);
    DigitKeyFilter* filter = sheet ? DigitKeyFilter::install(&box, QStringLiteral("0123456"), false)
                                   : DigitKeyFilter::install(&box);
    // The signal must come for refused keys too: the count below is 1 for every data row.
    QSignalSpy pressed(filter, &DigitKeyFilter::keyPressed);
    box.show();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    // Sent straight to the box, the event passes its event filters at once and does not depend on
    // the window having the keyboard focus.
    QApplication::sendEvent(&box, &press);
    QCOMPARE(box.text(), expected);
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(Dialogs::shown().size(), notice ? 1 : 0);
}

void TestSeams::fileDialogAnswers()
{
    const FileDialogSetup setup{QStringLiteral("Save"), QStringLiteral("/tmp/Back"), QStringLiteral("a.mdbB"),
                                QStringLiteral("Database Backup (*.mdbB)")};
    // A queued name answers one dialog only: saveFileName takes it, and openFileName after it
    // finds none.
    Dialogs::setNextFileName(QStringLiteral("/tmp/Back/x.mdbB"));
    QCOMPARE(Dialogs::saveFileName(nullptr, setup), QStringLiteral("/tmp/Back/x.mdbB"));
    // No answer queued: a cancelled dialog.
    QCOMPARE(Dialogs::openFileName(nullptr, setup), QString());
    const auto shown = Dialogs::shown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(0).kind, QStringLiteral("save"));
    // The record joins folder, suggested name and filter with bars; the dialog's title is not part
    // of this text.
    QCOMPARE(shown.at(0).text, QStringLiteral("/tmp/Back|a.mdbB|Database Backup (*.mdbB)"));
    QCOMPARE(shown.at(1).kind, QStringLiteral("open"));
}

void TestSeams::launcherRecordsAndReportsMissingPrograms()
{
    const QString present = m_folder->file(QStringLiteral("logoedit"));
    // An empty file is enough, because recording notes the start without running the program and
    // still checks that it is there.
    QFile f(present);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY(Launcher::start(present, {}, m_folder->path()).ok());
    const Result missing = Launcher::start(m_folder->file(QStringLiteral("Kelvraupdate")));
    QVERIFY(!missing.ok());
    QVERIFY2(missing.message().contains(QStringLiteral("Kelvraupdate")), qPrintable(missing.message()));
    Launcher::openUrl(QUrl(QStringLiteral("http://www.kelvra-soft.example/")));
    const auto started = Launcher::started();
    // The start that was refused is recorded too, so the address, kept in the program field, comes
    // third.
    QCOMPARE(started.size(), 3);
    QCOMPARE(started.at(0).program, present);
    QCOMPARE(started.at(0).workingDir, m_folder->path());
    QCOMPARE(started.at(2).program, QStringLiteral("http://www.kelvra-soft.example/"));
}

void TestSeams::arrayNames()
{
    // Name, underscore and index form the object name, and index 0 gets its suffix like the
    // others. The tests find controls by such names.
    QCOMPARE(ArrayName("Txt1", 17), QStringLiteral("Txt1_17"));
    QWidget parent;
    QCOMPARE(MakeElement<QLineEdit>(&parent, "Text3", 0)->objectName(), QStringLiteral("Text3_0"));
}

void TestSeams::scoringHidesAndBringsBackMain()
{
    // A stand-in scoring window: the flow's own part of the hand-over.
    QVERIFY(ProgramFolder::exec(QStringLiteral("DB/DB2.mdb"),
                                QStringLiteral("INSERT INTO Answer (Code) VALUES ('1')")));
    Flow flow;
    flow.setQuitOnEnd(false);
    QSignalSpy ended(&flow, &Flow::ended);
    int made = 0;
    // Only watches the window: it turns null when the window is deleted, while the factory passes
    // the plain pointer to the flow.
    QPointer<QWidget> scoring;
    flow.setScoringFactory([&] {
        ++made;
        scoring = new QWidget;
        return scoring.data();
    });
    flow.start();
    QPointer<Frm1> main = flow.mainWindow();
    QVERIFY(main && main->isVisible());
    auto* command3 = main->findChild<QPushButton*>(QStringLiteral("Command3"));
    command3->click();
    QVERIFY(scoring && scoring->isVisible());
    QVERIFY(!main->isVisible());
    // click() works although the main window is hidden, so this press does reach the flow, which
    // must not call the factory again.
    command3->click(); // one scoring window at a time
    QCOMPARE(made, 1);
    scoring->close();
    // The window may be deleted only when the event loop runs, so this waits and processes events
    // instead of checking once.
    QTRY_VERIFY(scoring.isNull());
    QVERIFY(main && main->isVisible());
    // Closing the scoring window leads back to the main window and is not the end of the program.
    QCOMPARE(ended.count(), 0);
    delete main;
}

void TestSeams::chartLeftOpenBringsScoringBack_data()
{
    QTest::addColumn<bool>("chart2First");
    QTest::newRow("chart 2 left first") << true;
    QTest::newRow("chart 3 left first") << false;
}

void TestSeams::chartLeftOpenBringsScoringBack()
{
    // Charts 2 and 3 stay open when the scoring window closes; leaving one of them opens the scoring window
    // afresh, with no examinee selected, and leaving the other then only brings that one to the front.
    QFETCH(bool, chart2First);
    for (const char* sql : {"INSERT INTO IDE (Code, FName, LName) VALUES ('1', 'Sara', 'Karimi')",
                            "INSERT INTO Answer (Code) VALUES ('1')", "INSERT INTO B2 (Code) VALUES ('1')"})
        QVERIFY(ProgramFolder::exec(QStringLiteral("DB/DB2.mdb"), QString::fromLatin1(sql)));
    Flow flow;
    flow.setQuitOnEnd(false);
    QSignalSpy ended(&flow, &Flow::ended);
    // The size tells how often the factory was called, and an entry turns null when its window is
    // deleted, so the old and the new scoring window can be told apart.
    QList<QPointer<FrmkLID>> made;
    flow.setScoringFactory([&] {
        made << new FrmkLID;
        return made.last().data();
    });
    flow.start();
    QPointer<Frm1> main = flow.mainWindow();
    main->findChild<QPushButton*>(QStringLiteral("Command3"))->click();
    QCOMPARE(made.size(), 1);
    FrmkLID* scoring = made.first();
    // The input has to be queued before the click, because Command1 asks for the code while the
    // click is still being handled.
    Dialogs::setNextInput(QStringLiteral("1"));
    scoring->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    QCOMPARE(scoring->selectedCode(), QStringLiteral("1"));
    scoring->findChild<QPushButton*>(QStringLiteral("Cmdprof2"))->click();
    scoring->findChild<QPushButton*>(QStringLiteral("Command5"))->click();
    // Fetched while the scoring window still exists; scoring is a plain pointer and must not be
    // used once the window is closed below.
    QPointer<ProfileSheet> chart2 = scoring->chart2();
    QPointer<ProfileSheet> chart3 = scoring->chart3();
    QVERIFY(chart2 && chart2->isVisible() && chart3 && chart3->isVisible());
    QPointer<ProfileSheet> first = chart2First ? chart2 : chart3;
    QPointer<ProfileSheet> second = chart2First ? chart3 : chart2;

    scoring->close();
    QTRY_VERIFY(made.first().isNull());
    QVERIFY(main && main->isVisible());
    QVERIFY(first && first->isVisible() && second && second->isVisible());

    first->findChild<QPushButton*>(QStringLiteral("Command6"))->click(); // "خروج"
    QTRY_VERIFY(first.isNull());
    // Leaving the first chart called the factory a second time, and the main window is hidden
    // again behind the new scoring window.
    QCOMPARE(made.size(), 2);
    QVERIFY(made.last() && made.last()->isVisible());
    QCOMPARE(made.last()->selectedCode(), QString());
    QVERIFY(!main->isVisible());

    second->close(); // the close box, as Escape or "خروج"
    QTRY_VERIFY(second.isNull());
    // Still two: leaving the second chart shows the scoring window that is already open and makes
    // no third one.
    QCOMPARE(made.size(), 2);
    QVERIFY(made.last() && made.last()->isVisible());
    QVERIFY(!main->isVisible());
    QCOMPARE(ended.count(), 0);
    // Deleted directly, without a close event, so the main window has to come back on the
    // destruction of the scoring window as well.
    delete made.last();
    QTRY_VERIFY(main->isVisible());
    delete main;
}

// Windows and line edits need a QApplication, which this form of the macro creates.
QTEST_MAIN(TestSeams)
#include "test_seams.moc"
