// The scoring window FrmkLID driven as the clinician drives it: selecting an examinee, the unanswered
// warning, the scores and lists, saving the particulars, the hand-overs to the three charts and the two
// reports, the flow that hides and brings back the main window, and the typical road from registration and
// the test window to the figures on the printed pages.
#include "AnswerScale.h"
#include "Child.h"
#include "Dialogs.h"
#include "FittedText.h"
#include "Flow.h"
#include "Fonts.h"
#include "Frm1.h"
#include "Frm2.h"
#include "Frm3.h"
#include "Frm4.h"
#include "FrmTest.h"
#include "FrmkLID.h"
#include "PdfText.h"
#include "Placement.h"
#include "ProgramFolder.h"
#include "ProgramSetup.h"
#include "ReportPreview.h"
#include "ExamineeStore.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {
// The database of the examinees, named relative to the program folder that init() sets up for each
// test.
const QString Db2 = QStringLiteral("DB/DB2.mdb");
const QString NoCode = QStringLiteral("notice:شما بايد شماره آزمودني مورد نظر را وارد كنيد");
const QString NoSuchExaminee = QStringLiteral("notice:فردي با اين مشخصات وجود ندارد");
// Kept without a kind in front, because it is compared both with the text of a real message box
// and, after "message:", with the recorded dialogs.
const QString Warning = QStringLiteral("شما به سوالات زير پاسخ نداده ايد");
// The order gives each button its place in the strings of enabledButtons(): "11100000" means that
// Command1, Command3 and Command4 are enabled.
const char* const Buttons[] = {"Command1", "Command3", "Command4", "cmdprint2",
                               "Command2", "Cmdprof2", "Command5", "Command6"};

// The Text3 boxes run on from scores to particulars: 0 to 15 hold the scales, 16 to 24 the
// particulars, 25 and 26 the clinic's address and name, 27 the group.
QString text3(QWidget* w, int i)
{
    return child<QLineEdit>(w, QStringLiteral("Text3_%1").arg(i))->text();
}

QStringList scores(QWidget* w)
{
    QStringList out;
    for (int k = 0; k < 16; ++k)
        out << text3(w, k);
    return out;
}

// In the order of the IDE columns from Code to Time, so index 0 is the code, 1 and 2 the names and
// 4 the age.
QStringList particulars(QWidget* w)
{
    QStringList out;
    for (int i = 16; i <= 24; ++i)
        out << text3(w, i);
    return out;
}

// Which of the eight visible buttons are enabled, as a string of 1 and 0 in the order of Buttons.
QString enabledButtons(QWidget* w)
{
    QString out;
    for (const char* name : Buttons)
        out += child<QPushButton>(w, QLatin1String(name))->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return out;
}

// Joins kind and text as "kind:text", in the order the dialogs came up. The prompt's own text
// begins with a blank, hence "input: Enter Number ".
QStringList shown()
{
    QStringList out;
    for (const auto& s : Dialogs::shown())
        out << s.kind + QLatin1Char(':') + s.text;
    return out;
}

QStringList rows(const QString& sql)
{
    return ProgramFolder::column(Db2, sql);
}

// QVERIFY2 in a helper returns from the helper alone: a statement that fails marks the test as
// failed, but the caller goes on to its next line.
void sql(const QString& statement)
{
    QVERIFY2(ProgramFolder::exec(Db2, statement), qPrintable(statement));
}

// An examinee's three rows as registration writes them: particulars, and two answer rows with no answer.
void registerExaminee(const QString& code, const QString& first, const QString& last, const QString& group)
{
    // Only the code has its apostrophes doubled, so "o'brien" can be stored; names and group are
    // put in as they stand and must contain none. The texts go to arg() in one call, so a percent
    // sign inside one is not taken for a placeholder.
    sql(QStringLiteral(
            "INSERT INTO IDE (Code, FName, LName, Jens, Sen, Taahol, Tahsil, Date, Time, \"Group\") "
            "VALUES ('%1', '%2', '%3', 'زن', '34', 'متأهل', 'کارشناسي', '1402/08/05', 'آموزگار', '%4')")
            .arg(QString(code).replace("'", "''"), first, last, group));
    // The item columns are not named and stay NULL, which is how an examinee looks who has
    // registered but not yet answered.
    for (const char* table : {"Answer", "B2"})
        sql(QStringLiteral("INSERT INTO %1 (Code, \"Group\") VALUES ('%2', '%3')")
                .arg(QLatin1String(table), QString(code).replace("'", "''"), group));
}

// Writes every item's answer as answerOf gives it (a null for an empty text).
void storeAnswers(const QString& code, const std::function<QString(int)>& answerOf)
{
    // Items 1 to 102 live in Answer and 103 to 205 in B2, a cut that falls between the eighth and
    // the ninth scale. The statements are UPDATEs, so the rows have to exist: a table without a
    // row for the code is passed over silently, which answerRecordWithoutParticulars() uses.
    for (const auto& [table, first, last] : {std::tuple{"Answer", 1, 102}, std::tuple{"B2", 103, 205}}) {
        QStringList sets;
        for (int item = first; item <= last; ++item) {
            const QString v = answerOf(item);
            // The columns are named by item number and must stand in double quotes; SQL would read
            // a bare 12 as the number.
            sets << QStringLiteral("\"%1\"=%2")
                        .arg(item)
                        .arg(v.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + v + '\'');
        }
        sql(QStringLiteral("UPDATE %1 SET %2 WHERE Code='%3'")
                .arg(QLatin1String(table), sets.join(QLatin1Char(',')), code));
    }
}

// All 1 but four items: 3 rated 5 and 7 rated 6 (ed), 155 rated 6 (ei), 200 rated 5 (is).
QString knownPattern(int item)
{
    // The four items lie in the first and the last scale and at the border of ss and ei, so an
    // item counted into the wrong scale shows up in the scores.
    switch (item) {
    case 3:
    case 200:
        return QStringLiteral("5");
    case 7:
    case 155:
        return QStringLiteral("6");
    default:
        return QStringLiteral("1");
    }
}
// The scores of knownPattern(): ed is 7 + 5 + 6 = 18, ei 8 + 6 = 14 and is 14 + 5 = 19; the others
// equal their item counts.
const QStringList KnownScores{"18", "18", "17", "10", "15", "9",  "9",  "15",
                              "14", "11", "10", "17", "14", "16", "11", "19"};

// The unanswered list as the warning gives it: each item a blank, its number and two blanks.
QString unansweredList(int from, int to)
{
    QString out;
    for (int item = from; item <= to; ++item)
        out += QStringLiteral(" %1  ").arg(item);
    return out;
}
// Where the reports put their figures, in twips of their bands (the layouts of the two reports).
const QSizeF ScoreBand(6810, 9510);
const QSizeF ListsBand(11445, 14430);
// The table has two columns of eight: scales 0 to 7 in the right one at 3906, 8 to 15 in the left
// one at 1071. Nine rules bound the eight rows; scale 15 is row 7, from 6993 to 7623.
QRectF scoreCell(int scale)
{
    static const qreal rules[9] = {2961, 3591, 4158, 4725, 5292, 5859, 6426, 6993, 7623};
    const int row = scale % 8;
    return QRectF(scale < 8 ? 3906 : 1071, rules[row], 567, rules[row + 1] - rules[row]);
}
// One row a scale between seventeen rules, with the 5s in the column from 4464 to 8016 and the 6s
// in the one from 720 to 4464. The last row is a little higher than the rest, which is why the
// rules are listed and not computed.
QRectF listCell(int scale, int rating)
{
    static const qreal rules[17] = {3984, 4464, 4944, 5424, 5904,  6384,  6864,  7344, 7824,
                                    8304, 8784, 9264, 9744, 10224, 10704, 11184, 11715};
    const qreal left = rating == 5 ? 4464 : 720;
    const qreal right = rating == 5 ? 8016 : 4464;
    return QRectF(left, rules[scale], right - left, rules[scale + 1] - rules[scale]);
}

// findChildren also returns hidden windows, so the visible ones are picked out; the tests count
// these to learn how many reports opened.
QList<ReportPreview*> previews(QWidget* scoring, const QString& name)
{
    QList<ReportPreview*> out;
    for (ReportPreview* p : scoring->findChildren<ReportPreview*>(name)) {
        if (p->isVisible())
            out << p;
    }
    return out;
}

// Presses a report button and prints the preview it opened through the printer seam; the PDF file's path,
// empty when no preview opened.
QString printedReport(QWidget* scoring, const char* button, const char* name, const QString& folder)
{
    // click() does nothing on a disabled button, so the report must be available when this is
    // called.
    child<QPushButton>(scoring, QLatin1String(button))->click();
    const QList<ReportPreview*> open = previews(scoring, QLatin1String(name));
    if (open.isEmpty())
        return QString();
    const QString pdf = QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".pdf"));
    // Has to be set before cmdPrint is clicked, so that the printing goes into the file. Both
    // reports can share a folder because the file is named after the report.
    PrinterSeam::setPrintToFile(pdf);
    child<QPushButton>(open.last(), "cmdPrint")->click();
    // A print that left no file comes back as an empty path, so callers need test only one thing.
    return QFile::exists(pdf) ? pdf : QString();
}

// A single strong colour, so one pixel from the middle of the logo's place on the page is enough
// to tell whether it was drawn.
QByteArray blueBmp()
{
    QImage blue(60, 30, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    blue.save(&buffer, "BMP");
    return bytes;
}
} // namespace

// Each test, and each row of a test with data, gets a program folder of its own from init() and
// loses it in cleanup(). A test usually registers examinees and stores answers first, then calls
// open() and select(), and reads the window, the recorded dialogs, the database or a printed file.
// Rows have to be stored before open(), because the window shows the first ones as soon as it
// comes up.
class TestScoringWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void opensWithLayoutAndFirstRows();
    void selectionScoresAndLists();
    void unansweredWarningDrivenForReal();
    void failedSelectionKeepsScores_data();
    void failedSelectionKeepsScores();
    void failedSelectionBeforeAnyKeepsFirstRows();
    void neverTookTheTest();
    void longParticularKeepsItsStart();
    void answerRecordWithoutParticulars();
    void storedValueThatIsNoNumber();
    void qualityLineBesideScores();
    void qualityPageHasTheWindowsFigures_data();
    void qualityPageHasTheWindowsFigures();
    void saveChangesStoresParticulars();
    void changedCodeGoesToAllThreeRows_data();
    void changedCodeGoesToAllThreeRows();
    void chart1GetsFieldsAndIsModal();
    void charts2And3ShownThenWritten();
    void handedFiguresAreTheComputedScores_data();
    void handedFiguresAreTheComputedScores();
    void scoredStateIsNotTheHiddenBox();
    void scoreReportNeedsScoredExaminee();
    void scoreReportOncePerSelection();
    void scoreReportSaysSheetVerified_data();
    void scoreReportSaysSheetVerified();
    void itemListsReportCarriesLogo_data();
    void itemListsReportCarriesLogo();
    void flowHidesAndShowsMain_data();
    void flowHidesAndShowsMain();
    void deletedThroughExamineeList();
    void typicalRoadEndToEnd();

private:
    FrmkLID* open();
    void select(const QString& code);

    // Owned here and replaced for every test, so what one test writes into the databases never
    // reaches the next.
    std::unique_ptr<ProgramFolder> m_folder;
    // A QPointer because the window deletes itself once closed; the tests wait for it to turn
    // null.
    QPointer<FrmkLID> m_w;
};

void TestScoringWindow::initTestCase()
{
    PrepareApplication();
}

// With recording on, dialogs are noted and answered from setNextInput() and do not wait for a
// user. The list is cleared so that shown() begins empty in each test.
void TestScoringWindow::init()
{
    m_folder = std::make_unique<ProgramFolder>(ProgramFolder::WithSkins);
    PrinterSeam::setPrinters(QStringList{QStringLiteral("Office")});
    Dialogs::setRecording(true);
    Dialogs::clearShown();
}

// Runs after failed tests too, so windows that a test abandoned halfway are cleared away here.
void TestScoringWindow::cleanup()
{
    // The pointers are gathered before anything is deleted. Deleting one window may take another
    // with it; that entry then turns null, and deleting null does nothing.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<FrmkLID*>(w) || qobject_cast<ProfileSheet*>(w) || qobject_cast<Frm1*>(w))
            windows << w;
    }
    // The windows go before the folder whose databases they work on.
    qDeleteAll(windows);
    // These settings belong to the process and not to a window, so they would otherwise carry over
    // into the next test.
    Dialogs::setRecording(false);
    PrinterSeam::setPrinters(std::nullopt);
    PrinterSeam::setPrintToFile(QString());
    m_folder.reset();
}

FrmkLID* TestScoringWindow::open()
{
    // Created without a parent: it goes when it is closed, or in cleanup() if a test leaves it
    // open.
    m_w = new FrmkLID;
    m_w->show();
    return m_w;
}

void TestScoringWindow::select(const QString& code)
{
    // The answer has to be waiting before the click, since the prompt comes up inside it. A null
    // code stands for a cancelled prompt.
    Dialogs::setNextInput(code);
    child<QPushButton>(m_w, "Command1")->click();
}

void TestScoringWindow::opensWithLayoutAndFirstRows()
{
    // Set before the window opens, because the clinic's name and address are taken into the hidden
    // boxes at that point.
    QVERIFY(ProgramFolder::exec(
        "DB/DB.mdb", QStringLiteral("UPDATE Theme SET TH='7', Name='درمانگاه آرامش', Adress='خيابان يکم'")));
    registerExaminee("1", "مريم", "احمدي", "C");
    registerExaminee("2", "علي", "رضايي", "A");
    FrmkLID* w = open();
    QCOMPARE(w->windowTitle(), QStringLiteral("کليد گذاري"));
    QCOMPARE(w->size(), QSize(Px(10035), Px(9195)));
    QCOMPARE(w->pos(), QPoint(Px(2340), Px(765)));
    QCOMPARE(w->appliedSkin(), QStringLiteral("Comander.skn"));
    QCOMPARE(RectTwips(child<QFrame>(w, "Frame1")), QRect(240, 120, 9495, 2115));
    QCOMPARE(RectTwips(child<QFrame>(w, "Frame2")), QRect(240, 2100, 9495, 6735));

    // The frame is part of what is expected: the positions below are relative to it, so a button
    // in the wrong frame could still have the right numbers.
    struct Expected
    {
        const char* name;
        const char* frame;
        QString caption;
        QRect twips;
    };
    const Expected buttons[] = {
        {"Command1", "Frame2", "انتخاب آزمودني", {6660, 6075, 1485, 435}},
        {"Command3", "Frame1", "ذخيره تغييرات", {3840, 1500, 1515, 450}},
        {"Command4", "Frame2", " خروج", {8340, 5805, 1035, 705}},
        {"cmdprint2", "Frame2", "نمرات طرحواره ها", {4680, 6075, 1785, 435}},
        {"Command2", "Frame2", "نمودار 1", {3480, 6075, 960, 435}},
        {"Cmdprof2", "Frame2", "نمودار 2", {2295, 6075, 1005, 435}},
        {"Command5", "Frame2", "نمودار 3", {1125, 6075, 960, 435}},
        {"Command6", "Frame2", "پرينت", {270, 6075, 690, 435}},
    };
    for (const Expected& e : buttons) {
        auto* b = child<QPushButton>(w, e.name);
        QCOMPARE(b->text(), e.caption);
        QCOMPARE(b->parentWidget()->objectName(), QLatin1String(e.frame));
        QCOMPARE(RectTwips(b), e.twips);
        QCOMPARE(b->font().family(), Fonts::installedFamily(Fonts::Nazanin));
    }
    // Without a selection there is nothing to chart or print, so only selecting, saving and
    // leaving are possible.
    QCOMPARE(enabledButtons(w), QStringLiteral("11100000"));
    QVERIFY(!child<QPushButton>(w, "Command7")->isVisible());

    for (int k = 0; k < 16; ++k) {
        auto* box = child<QLineEdit>(w, QStringLiteral("Text3_%1").arg(k));
        // Two columns of eight, 660 twips from row to row: box 11 stands at x 660 and y 120 + 660
        // * 3 = 2100.
        QCOMPARE(RectTwips(box), QRect(k < 8 ? 5940 : 660, 120 + 660 * (k % 8), 555, 615));
        QVERIFY(box->isReadOnly());
        QCOMPARE(box->text(), QString());
        auto* caption = child<QLabel>(w, QStringLiteral("lblScale_%1").arg(k));
        // The buddy ties the label to its box. The check after it has the label to the right of
        // the box, as Persian is read.
        QCOMPARE(caption->buddy(), box);
        QVERIFY(caption->x() > box->x());
    }
    QCOMPARE(child<QLabel>(w, "lblScale_15")->text(), QStringLiteral("is /خويشتن داري - خودانضباطي ناکافي"));

    // The first rows of every view, as at opening.
    QCOMPARE(particulars(w),
             (QStringList{"1", "مريم", "احمدي", "زن", "34", "متأهل", "کارشناسي", "1402/08/05", "آموزگار"}));
    // Box 20 is the age and takes three characters at most.
    QCOMPARE(child<QLineEdit>(w, "Text3_20")->maxLength(), 3);
    QCOMPARE(text3(w, 27), QStringLiteral("C"));
    QCOMPARE(text3(w, 26), QStringLiteral("درمانگاه آرامش"));
    QCOMPARE(text3(w, 25), QStringLiteral("خيابان يکم"));
    for (int i = 16; i <= 24; ++i)
        QVERIFY(child<QLabel>(w, QStringLiteral("lblCaption_%1").arg(i))->buddy());

    // The hidden fields: answers, lists, the unanswered count, the scored flag, the logo.
    for (const QString& name :
         {QStringLiteral("Txt_1"), QStringLiteral("Txt_205"), QStringLiteral("Tb56t_1"),
          QStringLiteral("Tb56t_16"), QStringLiteral("Tb56t2_16"), QStringLiteral("Text5"),
          QStringLiteral("Text3_25"), QStringLiteral("Text3_26"), QStringLiteral("Text3_27")})
        QVERIFY2(!child<QLineEdit>(w, name)->isVisible(), qPrintable(name));
    // One hidden box an item. The pattern is anchored at both ends so that no other name
    // containing Txt_ is counted.
    QCOMPARE(w->findChildren<QLineEdit*>(QRegularExpression("^Txt_\\d+$")).size(), 205);
    QCOMPARE(child<QLabel>(w, "Lblbedon")->text(), QStringLiteral("0"));
    QVERIFY(!child<QLabel>(w, "Lblbedon")->isVisible());
    QVERIFY(!child<QCheckBox>(w, "Check1")->isVisible());
    QVERIFY(!child<QLabel>(w, "Image2")->isVisible());
    // Opening must not raise a dialog of any kind.
    QCOMPARE(shown(), QStringList{});

    // Escape leaves as " خروج" does.
    w->activateWindow();
    // A key press goes to the active window, so the test waits for that before sending Escape. The
    // window's end is polled for, as it need not be gone when the key has been handled.
    QVERIFY(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w, Qt::Key_Escape);
    QTRY_VERIFY(m_w.isNull());
}

void TestScoringWindow::selectionScoresAndLists()
{
    registerExaminee("1", "مريم", "احمدي", "C");
    registerExaminee("2", "علي", "رضايي", "A");
    storeAnswers("1", knownPattern);
    // With 2 everywhere but at item 10, ed is 9 * 2 = 18 and ab 17 * 2 = 34. This examinee is
    // selected first so that the later sheet has something to replace, including an unanswered
    // item.
    storeAnswers("2", [](int item) { return item == 10 ? QString() : QStringLiteral("2"); });
    FrmkLID* w = open();
    select("2");
    QCOMPARE(shown(), (QStringList{"input: Enter Number ", "message:" + Warning + "\n\n" + " 10  "}));
    QCOMPARE(Dialogs::shown().at(0).title, QStringLiteral(" کد آزمودني را وارد کنيد"));
    QCOMPARE(Dialogs::shown().at(1).title, QStringLiteral("پيام"));
    QCOMPARE(scores(w).first(2), (QStringList{"18", "34"}));

    // The next selection replaces the whole score sheet.
    Dialogs::clearShown();
    select("1");
    QCOMPARE(shown(), QStringList{"input: Enter Number "}); // every item answered: no warning
    QCOMPARE(w->selectedCode(), QStringLiteral("1"));
    QCOMPARE(scores(w), KnownScores);
    QCOMPARE(particulars(w).mid(0, 3), (QStringList{"1", "مريم", "احمدي"}));
    QCOMPARE(text3(w, 27), QStringLiteral("C"));
    // Only the four filled lists are named. value() gives an empty string for other names, so the
    // loop also checks that the remaining 28 lists are empty.
    const QMap<QString, QString> lists{
        {"Tb56t_1", " 3,"}, {"Tb56t2_1", " 7,"}, {"Tb56t2_13", " 155,"}, {"Tb56t_16", " 200,"}};
    // The list boxes count from 1: Tb56t_n holds the 5s and Tb56t2_n the 6s of scale n - 1, so
    // number 13 is ei.
    for (int n = 1; n <= 16; ++n) {
        for (const char* array : {"Tb56t", "Tb56t2"}) {
            const QString name = QStringLiteral("%1_%2").arg(QLatin1String(array)).arg(n);
            QCOMPARE(child<QLineEdit>(w, name)->text(), lists.value(name));
        }
    }
    QCOMPARE(child<QLabel>(w, "Lblbedon")->text(), QStringLiteral("0"));
    // Text5 shows "1" while the score report of this selection can still be opened.
    QCOMPARE(child<QLineEdit>(w, "Text5")->text(), QStringLiteral("1"));
    QCOMPARE(enabledButtons(w), QStringLiteral("11111111"));
    // Scoring only reads: the rows are as they were.
    QCOMPARE(rows("SELECT \"3\"||\"7\"||Code FROM Answer WHERE Code='1'"), QStringList{"561"});
}

void TestScoringWindow::unansweredWarningDrivenForReal()
{
    registerExaminee("7", "مريم", "احمدي", "C");
    storeAnswers("7", [](int item) { return item == 12 || item == 150 ? QString() : QStringLiteral("3"); });
    // Turns the real dialogs on, which the other tests replace with recorded ones.
    Dialogs::setRecording(false);
    FrmkLID* w = open();
    QStringList seen;
    int step = 0;
    // The real dialogs wait inside the click on Command1, so whatever operates them has to run
    // from their event loops. The timer must therefore be started before the click.
    auto* poll = new QTimer(w);
    connect(poll, &QTimer::timeout, w, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // The step counter makes the prompt come first and the warning second, and keeps a dialog
        // that is still closing from being handled twice.
        if (auto* prompt = qobject_cast<QInputDialog*>(modal); prompt && step == 0) {
            seen << prompt->windowTitle() << prompt->labelText();
            QCOMPARE(prompt->textValue(), QString());
            prompt->setTextValue("7");
            prompt->accept();
            step = 1;
        } else if (auto* box = qobject_cast<QMessageBox*>(modal); box && step == 1) {
            seen << box->windowTitle() << box->text();
            QCOMPARE(box->icon(), QMessageBox::Warning);
            // The steps after the warning have not run while it waits.
            QCOMPARE(text3(w, 0), QString());
            // The report button is still disabled too: buttons and scores follow only when the
            // warning has been accepted.
            QVERIFY(!child<QPushButton>(w, "Command6")->isEnabled());
            box->accept();
            step = 2;
        }
    });
    poll->start(20);
    child<QPushButton>(w, "Command1")->click();
    // Reached only after both dialogs have closed; 2 shows that each came up and was answered.
    QCOMPARE(step, 2);
    QCOMPARE(seen, (QStringList{" کد آزمودني را وارد کنيد", " Enter Number ", "پيام",
                                Warning + "\n\n" + " 12   150  "}));
    QCOMPARE(child<QLabel>(w, "Lblbedon")->text(), QStringLiteral("2"));
    // Items 1 to 9 are all answered with 3.
    QCOMPARE(text3(w, 0), QStringLiteral("27"));
    QCOMPARE(text3(w, 11), QStringLiteral("48")); // ss: 17 items, 150 unanswered
}

void TestScoringWindow::failedSelectionKeepsScores_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("deleteFirst"); // the examinee's rows are deleted, as the examinee list does
    // The particulars shown afterwards: code, first name and group.
    QTest::addColumn<QStringList>("after");
    // Examinee 2 is the one selected before the failing attempt, 1 the first registered. The rows
    // differ in which of the two the particulars show afterwards.
    const QStringList selected{"2", "علي", "A"};
    const QStringList firstRow{"1", "مريم", "C"};
    // The null text stands for a cancelled prompt. It is no lookup at all, so even the particulars
    // stay as they were.
    QTest::newRow("cancelled") << QString() << NoCode << false << selected;
    QTest::newRow("unknown code") << "999" << NoSuchExaminee << false << firstRow;
    // The quotes are part of the code that is looked up, so it equals nobody's and the examinee is
    // reported as unknown.
    QTest::newRow("quote in the code") << "1' OR '1'='1" << NoSuchExaminee << false << firstRow;
    // Codes are compared as typed: " 2" is not "2", although an examinee 2 exists.
    QTest::newRow("leading blank") << " 2" << NoSuchExaminee << false << firstRow;
    QTest::newRow("other examinee's code with a quote") << "o'b" << NoSuchExaminee << false << firstRow;
    // Examinee 1 is gone, so the first remaining row is that of examinee 2, which happens to be
    // the earlier selection.
    QTest::newRow("deleted examinee") << "1" << NoSuchExaminee << true << selected;
    // Never looked up, though another program stored an examinee under it.
    QTest::newRow("stored code with a tab") << "3\t" << NoSuchExaminee << false << firstRow;
    // A string of one NUL character is not empty, so it counts as an unknown code and not as no
    // code. In the row below, "2" followed by a NUL must not be cut short there and find examinee
    // 2.
    QTest::newRow("one NUL") << QString(QChar(0)) << NoSuchExaminee << false << firstRow;
    QTest::newRow("inner NUL") << QString("2") + QChar(0) + "x" << NoSuchExaminee << false << firstRow;
}

void TestScoringWindow::failedSelectionKeepsScores()
{
    QFETCH(QString, typed);
    QFETCH(QString, notice);
    QFETCH(bool, deleteFirst);
    QFETCH(QStringList, after);
    registerExaminee("1", "مريم", "احمدي", "C");
    registerExaminee("2", "علي", "رضايي", "A");
    registerExaminee("o'brien", "سارا", "کريمي", "B");
    registerExaminee("3\t", "رضا", "نوري", "D");
    storeAnswers("2", knownPattern);
    FrmkLID* w = open();
    select("2");
    QCOMPARE(particulars(w).mid(0, 2), (QStringList{"2", "علي"}));
    QCOMPARE(scores(w), KnownScores);
    // The rows are deleted while the window is open, so the lookup has to go to the database and
    // not to something read at opening.
    if (deleteFirst) {
        for (const char* table : {"IDE", "B2", "Answer"})
            sql(QStringLiteral("DELETE FROM %1 WHERE Code='1'").arg(QLatin1String(table)));
    }

    Dialogs::clearShown();
    select(typed);
    QCOMPARE(shown(), (QStringList{"input: Enter Number ", notice}));
    // A code not found brings back the first registered examinee's row, as at opening; answers, scores,
    // lists and buttons stay the last selection's.
    QCOMPARE(particulars(w).mid(0, 2), after.mid(0, 2));
    QCOMPARE(text3(w, 27), after.at(2));
    // A cancelled prompt keeps the selection; a code that was not found leaves none, although the
    // old scores are still on display.
    QCOMPARE(w->selectedCode(), notice == NoCode ? QStringLiteral("2") : QString());
    QCOMPARE(scores(w), KnownScores);
    QCOMPARE(child<QLineEdit>(w, "Txt_7")->text(), QStringLiteral("6"));
    QCOMPARE(child<QLineEdit>(w, "Tb56t2_13")->text(), QStringLiteral(" 155,"));
    QCOMPARE(enabledButtons(w), QStringLiteral("11111111"));

    // The charts get what the window shows.
    child<QPushButton>(w, "Cmdprof2")->click();
    QVERIFY(w->chart2());
    QCOMPARE(w->chart2()->particular(0), after.at(0));
    QCOMPARE(w->chart2()->score(0), KnownScores.at(0));

    // A code with a quote that is stored is found like any other.
    Dialogs::clearShown();
    select("o'brien");
    // This examinee has no stored answers, so a successful selection brings the warning with all
    // 205 items.
    QCOMPARE(shown(),
             (QStringList{"input: Enter Number ", "message:" + Warning + "\n\n" + unansweredList(1, 205)}));
    QCOMPARE(particulars(w).mid(0, 2), (QStringList{"o'brien", "سارا"}));
}

void TestScoringWindow::failedSelectionBeforeAnyKeepsFirstRows()
{
    registerExaminee("1", "مريم", "احمدي", "C");
    registerExaminee("2", "علي", "رضايي", "A");
    storeAnswers("1", knownPattern);
    FrmkLID* w = open();
    // First a cancelled prompt, then an unknown code. After either the score boxes are empty and
    // not "0", so a scale never computed cannot be read as a score of nothing.
    for (const QString& code : {QString(), QStringLiteral("3")}) {
        select(code);
        QCOMPARE(particulars(w).mid(0, 2), (QStringList{"1", "مريم"}));
        QCOMPARE(scores(w), QStringList(16, QString()));
        QCOMPARE(enabledButtons(w), QStringLiteral("11100000"));
        QCOMPARE(w->selectedCode(), QString());
    }
    // The record is not cleared between the two rounds, so it holds both prompts, each followed by
    // its notice.
    QCOMPARE(shown(), (QStringList{"input: Enter Number ", NoCode, "input: Enter Number ", NoSuchExaminee}));
}

// A forty-letter last name in its box: set smaller, then shortened at its end, its first letters shown;
// the box still holds it whole for editing.
void TestScoringWindow::longParticularKeepsItsStart()
{
    const QString last = QStringLiteral("طباطبايي اصفهاني نژاد کاظمي شيراز زادگان");
    registerExaminee("7", "مريم", last, "C");
    FrmkLID* w = open();
    select("7");
    auto* box = qobject_cast<FittedLineEdit*>(child<QLineEdit>(w, "Text3_18"));
    QVERIFY(box);
    QCOMPARE(box->text(), last);
    box->clearFocus();
    const FittedText::Fitted shown = box->shown();
    // The drawn text may carry invisible characters that mark direction; they are taken out so
    // that it can be compared letter by letter with the name.
    const QString drawn = WithoutIsolates(shown.text);
    QVERIFY2(!shown.whole && drawn.endsWith(QChar(0x2026)), qPrintable(drawn));
    // The last character is the ellipsis. What stands before it must be the beginning of the name,
    // at least four characters with it not counted; trimmed() allows for a cut right after a
    // blank.
    QVERIFY2(drawn.size() > 4 && last.startsWith(drawn.chopped(1).trimmed()), qPrintable(drawn));
    // There is a floor to the shrinking: at 7 points the text is shortened rather than set smaller
    // still.
    QVERIFY(shown.font.pointSizeF() >= 7);
}

void TestScoringWindow::neverTookTheTest()
{
    registerExaminee("5", "مريم", "احمدي", "C");
    FrmkLID* w = open();
    select("5");
    // The rows exist but hold only NULLs, so this is a valid selection with one long warning and
    // not an unknown code.
    QCOMPARE(shown(),
             (QStringList{"input: Enter Number ", "message:" + Warning + "\n\n" + unansweredList(1, 205)}));
    // Zeros here, in contrast to the empty boxes of a window in which nobody has been selected.
    QCOMPARE(scores(w), QStringList(16, QStringLiteral("0")));
    QCOMPARE(child<QLabel>(w, "Lblbedon")->text(), QStringLiteral("205"));
    QCOMPARE(child<QLineEdit>(w, "Tb56t_1")->text(), QString());
    QCOMPARE(enabledButtons(w), QStringLiteral("11111111"));
    // And is printed so: sixteen zeros, 205 unanswered.
    QTemporaryDir out;
    const QString scorePdf = printedReport(w, "Command6", "DataRPrint", out.path());
    QVERIFY(!scorePdf.isEmpty());
    for (int k : {0, 15})
        QCOMPARE(PdfText::region(scorePdf, PdfText::onA4(scoreCell(k), ScoreBand)), QStringLiteral("0"));
    const QString listsPdf = printedReport(w, "cmdprint2", "DR2", out.path());
    QVERIFY(!listsPdf.isEmpty());
    // The cell of the lists report that gives the number of unanswered items.
    QCOMPARE(PdfText::region(listsPdf, PdfText::onA4(QRectF(3120, 2910, 1260, 390), ListsBand)),
             QStringLiteral("205"));
}

void TestScoringWindow::answerRecordWithoutParticulars()
{
    registerExaminee("1", "مريم", "احمدي", "C");
    // A row in Answer alone, with none in IDE or B2.
    sql("INSERT INTO Answer (Code) VALUES ('8')");
    // The second UPDATE, on B2, finds no row for this code, so items 103 to 205 have no answer.
    storeAnswers("8", [](int) { return QStringLiteral("4"); });
    FrmkLID* w = open();
    select("8");
    QCOMPARE(shown(),
             (QStringList{"input: Enter Number ", "message:" + Warning + "\n\n" + unansweredList(103, 205)}));
    QCOMPARE(particulars(w), QStringList(9, QString()));
    // Scale 0 lies in Answer: nine items of 4. Scale 8 is the first kept in B2 and comes to 0,
    // with 205 - 102 = 103 items unanswered.
    QCOMPARE(text3(w, 0), QStringLiteral("36"));
    QCOMPARE(text3(w, 8), QStringLiteral("0"));
    QCOMPARE(child<QLabel>(w, "Lblbedon")->text(), QStringLiteral("103"));
    // Nothing could hold what is typed into the particulars, so they take nothing.
    QVERIFY(child<QLineEdit>(w, "Text3_17")->isReadOnly());
    child<QPushButton>(w, "Command3")->click();
    // Still the prompt and the warning alone: saving without a particulars row brings no dialog.
    QCOMPARE(shown().size(), 2);
}

void TestScoringWindow::storedValueThatIsNoNumber()
{
    registerExaminee("1", "مريم", "احمدي", "C");
    storeAnswers("1", [](int item) {
        return item == 1 ? QStringLiteral("x") : item == 2 ? QStringLiteral("0") : QStringLiteral("5");
    });
    FrmkLID* w = open();
    select("1");
    QCOMPARE(shown(), QStringList{"input: Enter Number "}); // neither "x" nor "0" is unanswered
    // Items 1 and 2 add nothing, the other seven of ed give 7 * 5 = 35.
    QCOMPARE(text3(w, 0), QStringLiteral("35"));
    QCOMPARE(child<QLineEdit>(w, "Tb56t_1")->text(), QStringLiteral(" 3, 4, 5, 6, 7, 8, 9,"));
    QCOMPARE(child<QLabel>(w, "Lblbedon")->text(), QStringLiteral("0"));
}

void TestScoringWindow::qualityLineBesideScores()
{
    registerExaminee("1", "مريم", "احمدي", "C");
    registerExaminee("2", "علي", "رضايي", "A");
    storeAnswers("1", knownPattern);
    storeAnswers("2", [](int item) { return item == 10 ? QString() : QStringLiteral("2"); });
    FrmkLID* w = open();
    auto* line = child<QLabel>(w, "lblQuality");
    QCOMPARE(line->parentWidget()->objectName(), QStringLiteral("Frame2"));
    QVERIFY(line->isVisible());
    QCOMPARE(line->text(), QString());
    // Clear of every control the window had before it.
    const QRect placed = RectTwips(line);
    // Compares places inside the frame, so a label or button moved or added later that touches the
    // quality line fails here by name.
    for (QWidget* other : child<QFrame>(w, "Frame2")->findChildren<QWidget*>()) {
        if (other != line && other->isVisible())
            QVERIFY2(!RectTwips(other).intersects(placed), qPrintable(other->objectName()));
    }

    // The two time figures are dashes in each case of this test, because no item times are stored.
    const auto expected = [](const QString& responses, const QString& longString, const QString& irv,
                             const QString& evenOdd) {
        return QStringLiteral(
                   "کيفيت پاسخ:  پاسخ ها %1  ،  بلندترين رشته %2  ،  پراکندگي %3  ،  زوج و فرد %4  ،  "
                   "ميانه زمان —  ،  تند —")
            .arg(responses, longString, irv, evenOdd);
    };
    const QString review = QStringLiteral(" (بررسي)");
    // Items 11 to 205 one run of 2; no spread; the halves of every scale alike, so no correlation.
    select("2");
    // 205 less the empty item 10 are 204 responses, and items 11 to 205 make a run of 195. A
    // figure that cannot be computed is a dash and carries no flag.
    QCOMPARE(line->text(), expected("204", "195" + review, "0.00" + review, "—"));
    QCOMPARE(scores(w).first(2), (QStringList{"18", "34"})); // a flag changes no score
    // A code not found leaves the line with the scores it stands beside.
    select("9");
    QCOMPARE(line->text(), expected("204", "195" + review, "0.00" + review, "—"));
    // 201 ones, two 5s and two 6s: the run of items 8 to 154, halves that disagree.
    select("1");
    // The 6s at items 7 and 155 bound the run, 154 - 7 = 147. The mean is 223 / 205, about 1.09,
    // and the spread around it about 0.63, above the limit of 0.50 and so without a flag; -0.21 is
    // below 0.30 and has one.
    QCOMPARE(line->text(), expected("205", "147" + review, "0.63", "-0.21" + review));
    QCOMPARE(scores(w), KnownScores);
}

void TestScoringWindow::qualityPageHasTheWindowsFigures_data()
{
    QTest::addColumn<QStringList>("kept");      // the clinic's thresholds, as another workstation kept them
    QTest::addColumn<bool>("timed");            // items 1 to 30 answered in a second, 31 to 40 in five
    QTest::addColumn<QStringList>("figures");   // Responses, LongString, IRV, EvenOdd, MedianSeconds, FastItems
    QTest::addColumn<QString>("review");        // which of them ask for review, as 1 and 0
    QTest::addColumn<QStringList>("limits");
    // One limit for each figure, in the same order. The first and the fifth are empty: the number
    // of responses and the median time have none.
    const QStringList defaults{"", "بيش از 18", "کمتر از 0.50", "کمتر از 0.30", "", "بيش از 20"};
    // The mask marks the run of 195 and the spread of 0.00. The figures shown as dashes are not
    // flagged.
    QTest::newRow("the defaults") << QStringList{} << false
                                  << QStringList{"204", "195", "0.00", "—", "—", "—"} << "011000" << defaults;
    // The same figures under other limits: a run of 195 is not above 205, and 0.00 is not below
    // 0.00, so no flag is left. The comparisons are strict.
    QTest::newRow("the clinic's thresholds")
        << QStringList{"quality/longstring=205", "quality/irv=0", "quality/fastitems=40"} << false
        << QStringList{"204", "195", "0.00", "—", "—", "—"} << "000000"
        << QStringList{"", "بيش از 205", "کمتر از 0.00", "کمتر از 0.30", "", "بيش از 40"};
    // Of the forty recorded times thirty are one second, so the median is 1.00, and the thirty
    // count as fast, above the limit of 20.
    QTest::newRow("item times recorded") << QStringList{} << true
                                         << QStringList{"204", "195", "0.00", "—", "1.00", "30"} << "011001"
                                         << defaults;
}

// The score report's second page carries the indices the scoring window shows, flagged by the clinic's
// thresholds and with the items' times where they were recorded; the first page is the scores as ever.
void TestScoringWindow::qualityPageHasTheWindowsFigures()
{
    QFETCH(QStringList, kept);
    QFETCH(bool, timed);
    QFETCH(QStringList, figures);
    QFETCH(QString, review);
    QFETCH(QStringList, limits);
    QVERIFY2(PdfText::available(), "pdftotext (poppler-utils) is needed to read the reports back");
    registerExaminee("2", "علي", "رضايي", "A");
    storeAnswers("2", [](int item) { return item == 10 ? QString() : QStringLiteral("2"); });
    // Each entry reads name=value; section() gives the part before the first equals sign and then
    // all that follows it.
    for (const QString& v : kept)
        sql(QStringLiteral("INSERT INTO \"ClinicValue\" (\"Name\", \"Value\") VALUES ('%1', '%2')")
                .arg(v.section('=', 0, 0), v.section('=', 1)));
    // The store lives in this block alone, so it is gone again before the window opens. The times
    // are in milliseconds.
    if (timed) {
        ExamineeStore store;
        for (int item = 1; item <= 40; ++item)
            QVERIFY(store.addItemTime("2", item, item <= 30 ? 1000 : 5000).ok());
    }
    FrmkLID* w = open();
    select("2");

    const QStringList captions{"پاسخ ها", "بلندترين رشته", "پراکندگي", "زوج و فرد", "ميانه زمان", "تند"};
    // The expected line is put together from the same row that the printed page is checked
    // against, so window and report cannot drift apart unnoticed.
    QStringList parts;
    for (int i = 0; i < 6; ++i)
        parts << captions[i] + ' ' + figures[i] + (review[i] == '1' ? QStringLiteral(" (بررسي)") : QString());
    QCOMPARE(child<QLabel>(w, "lblQuality")->text(), "کيفيت پاسخ:  " + parts.join("  ،  "));

    QTemporaryDir out;
    const QString pdf = printedReport(w, "Command6", "DataRPrint", out.path());
    // Polled, because the preview may lay out its pages only after it has been shown.
    QVERIFY(!pdf.isEmpty());
    // The preview shows the same two pages.
    QTRY_COMPARE(previews(w, "DataRPrint").last()->preview()->pageCount(), 2);
    // pdftotext ends each page with a form feed; the empty piece behind the last one is skipped,
    // so the count is that of the pages.
    const QStringList pages = PdfText::run({"-layout", pdf, "-"}).split('\f', Qt::SkipEmptyParts);
    QCOMPARE(pages.size(), 2);
    QCOMPARE(PdfText::region(pdf, PdfText::onA4(scoreCell(1), ScoreBand)), QStringLiteral("34")); // ab without item 10
    // The table of the second page: a row a figure, under the headings' row.
    const qreal lefts[5] = {693, 1827, 3276, 3969, 6678};
    // Row 0 is the first below the headings, so its top is 2520 + 567 = 3087. The last argument
    // selects the second page.
    const auto cell = [&](int column, int row) {
        return PdfText::region(
            pdf,
            PdfText::onA4(QRectF(lefts[column], 2520 + 567 * (row + 1), lefts[column + 1] - lefts[column], 567),
                          ScoreBand),
            2);
    };
    QStringList printedFigures, printedMarks, printedLimits;
    for (int i = 0; i < 6; ++i) {
        printedFigures << cell(2, i);
        printedLimits << cell(1, i);
        printedMarks << cell(0, i);
    }
    QCOMPARE(printedFigures, figures);
    QStringList marks, comparableLimits;
    // The expected texts go through comparable() too, so that both sides are in the form in which
    // the extractor's text is compared.
    for (int i = 0; i < 6; ++i) {
        marks << (review[i] == '1' ? PdfText::comparable(QStringLiteral("بررسي")) : QString());
        comparableLimits << PdfText::comparable(limits[i]);
    }
    QCOMPARE(printedMarks, marks);
    // The extractor sets a number inside Persian text where it likes: the words and the number are asked
    // for, not their order.
    for (int i = 0; i < 6; ++i) {
        const QStringList words = comparableLimits[i].split(' ', Qt::SkipEmptyParts);
        for (const QString& word : words)
            QVERIFY2(printedLimits[i].contains(word), qPrintable(printedLimits[i] + " / " + comparableLimits[i]));
        // For a figure without a limit the loop above has no words to look for, so it is checked
        // separately that the cell is empty.
        QCOMPARE(printedLimits[i].isEmpty(), words.isEmpty());
    }
}

void TestScoringWindow::saveChangesStoresParticulars()
{
    registerExaminee("1", "مريم", "احمدي", "C");
    registerExaminee("2", "علي", "رضايي", "A");
    FrmkLID* w = open();
    // Before any selection the first row is on display.
    child<QLineEdit>(w, "Text3_17")->setText("مريم‌سادات");
    // No one has been selected yet; the save goes to the row on display, that of examinee 1.
    child<QPushButton>(w, "Command3")->click();
    QCOMPARE(rows("SELECT FName FROM IDE WHERE Code='1'"), QStringList{"مريم‌سادات"});
    select("2");
    // Box 24 is stored in the column Time and box 20 in Sen, as the query below reads them back.
    child<QLineEdit>(w, "Text3_24")->setText("مهندس");
    child<QLineEdit>(w, "Text3_20")->setText("42");
    child<QPushButton>(w, "Command3")->click();
    QCOMPARE(rows("SELECT Time||'/'||Sen FROM IDE WHERE Code='2'"), QStringList{"مهندس/42"});
    // The later save belongs to examinee 2 and must leave the row of examinee 1 alone.
    QCOMPARE(rows("SELECT Time FROM IDE WHERE Code='1'"), QStringList{"آموزگار"});
    // Silent: only the two prompts and their warnings were shown.
    for (const QString& s : shown())
        QVERIFY2(!s.startsWith("notice") && !s.startsWith("message:Kelvra"), qPrintable(s));

    // A failed store is shown and the edit stays on display for another try.
    sql("CREATE TRIGGER full BEFORE UPDATE ON IDE BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    Dialogs::clearShown();
    child<QLineEdit>(w, "Text3_24")->setText("پزشک");
    child<QPushButton>(w, "Command3")->click();
    // The failure brings one dialog, which passes on the database's own wording; the row keeps the
    // value saved before.
    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(Dialogs::shown().first().title, QStringLiteral("Kelvra205"));
    QVERIFY(Dialogs::shown().first().text.contains("disk is full"));
    QCOMPARE(text3(w, 24), QStringLiteral("پزشک"));
    QCOMPARE(rows("SELECT Time FROM IDE WHERE Code='2'"), QStringList{"مهندس"});
}

void TestScoringWindow::changedCodeGoesToAllThreeRows_data()
{
    QTest::addColumn<QString>("newCode");
    QTest::addColumn<QString>("trigger"); // a write that fails
    QTest::addColumn<QStringList>("shownAfter");
    QTest::addColumn<QString>("stored"); // the code of the examinee's three rows afterwards
    // The one row in which the change goes through; in the others the three rows must still be
    // found under "2".
    QTest::newRow("new code") << "20" << QString() << QStringList{} << "20";
    QTest::newRow("code of another examinee")
        << "1" << QString() << QStringList{"notice:فردديگري با اين کد ثبت شده"} << "2";
    QTest::newRow("empty code") << "" << QString() << QStringList{"notice:کد آزمودني را وارد کنيد"} << "2";
    // Control characters are refused with the notice for an empty code, whether they stand alone,
    // inside the code or at its end.
    QTest::newRow("one NUL") << QString(QChar(0)) << QString()
                             << QStringList{"notice:کد آزمودني را وارد کنيد"} << "2";
    QTest::newRow("inner NUL") << QString("2") + QChar(0) + "0" << QString()
                               << QStringList{"notice:کد آزمودني را وارد کنيد"} << "2";
    QTest::newRow("line feed") << "20\n" << QString() << QStringList{"notice:کد آزمودني را وارد کنيد"} << "2";
    // Code 30 is taken by a row in B2 alone. Looking only at IDE would let the change through and
    // leave two B2 rows with one code.
    QTest::newRow("code of an answer row without particulars")
        << "30" << QString() << QStringList{"notice:فردديگري با اين کد ثبت شده"} << "2";
    // The write to B2 fails while IDE and Answer could be written. All three must stay at "2", or
    // the examinee would be parted from some of his answers.
    QTest::newRow("B2 cannot be written")
        << "20"
        << "CREATE TRIGGER full BEFORE UPDATE ON B2 BEGIN SELECT RAISE(ABORT, 'disk is full'); END"
        << QStringList{"message:disk is full"} << "2";
}

void TestScoringWindow::changedCodeGoesToAllThreeRows()
{
    QFETCH(QString, newCode);
    QFETCH(QString, trigger);
    QFETCH(QStringList, shownAfter);
    QFETCH(QString, stored);
    registerExaminee("1", "مريم", "احمدي", "C");
    registerExaminee("2", "علي", "رضايي", "A");
    storeAnswers("2", knownPattern);
    sql("INSERT INTO B2 (Code) VALUES ('30')");
    if (!trigger.isEmpty())
        sql(trigger);
    FrmkLID* w = open();
    select("2");
    Dialogs::clearShown();
    child<QLineEdit>(w, "Text3_16")->setText(newCode);
    child<QLineEdit>(w, "Text3_17")->setText("عليرضا");
    child<QPushButton>(w, "Command3")->click();
    QStringList seen = shown();
    // The full message has more wording around the cause, so it is reduced to its kind, the first
    // 8 characters, and the part that matters here.
    for (QString& s : seen) {
        if (s.startsWith("message:"))
            s = s.left(8) + (s.contains("disk is full") ? "disk is full" : s.mid(8));
    }
    QCOMPARE(seen, shownAfter);
    // The pattern matches the first name both before and after the edit, so the row is found
    // whether or not the save went through.
    QCOMPARE(rows("SELECT Code FROM IDE WHERE FName LIKE 'علي%'"), QStringList{stored});
    // The answer rows are found by their content and not by code: only examinee 2 has a 6 at item
    // 7 and at item 155.
    QCOMPARE(rows("SELECT Code FROM Answer WHERE \"7\"='6'"), QStringList{stored});
    QCOMPARE(rows("SELECT Code FROM B2 WHERE \"155\"='6'"), QStringList{stored});
    // Still two examinees: a changed code updates the row and does not add another.
    QCOMPARE(rows("SELECT count(*) FROM IDE"), QStringList{"2"});
    // What was typed is still on display, stored or not.
    QCOMPARE(text3(w, 16), newCode);
    QCOMPARE(text3(w, 17), QStringLiteral("عليرضا"));
    // True only for the row "new code", where the saved code becomes the selection without a new
    // search.
    if (stored == newCode) {
        QCOMPARE(w->selectedCode(), newCode);
        QCOMPARE(rows("SELECT FName FROM IDE WHERE Code='20'"), QStringList{"عليرضا"});
        // The examinee is found by the new code, with his answers.
        Dialogs::clearShown();
        select(newCode);
        QCOMPARE(shown(), QStringList{"input: Enter Number "});
        QCOMPARE(scores(w), KnownScores);
    }
}

void TestScoringWindow::chart1GetsFieldsAndIsModal()
{
    registerExaminee("1", "مريم", "احمدي", "C");
    storeAnswers("1", knownPattern);
    FrmkLID* w = open();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    select("1");
    QStringList inChart;
    bool modal = false;
    // The click on Command2 returns only after the modal chart has closed, so the inspection is
    // queued beforehand and runs inside the chart's event loop. Closing the chart there lets the
    // click return.
    QTimer::singleShot(0, w, [&] {
        Frm2* chart = w->findChild<Frm2*>();
        QVERIFY(chart);
        QTRY_VERIFY(chart->isVisible());
        modal = QApplication::activeModalWidget() == chart;
        for (int i = 0; i < Frm2::FieldCount; ++i)
            inChart << chart->field(i);
        chart->close();
    });
    child<QPushButton>(w, "Command2")->click();
    QVERIFY(modal);
    QCOMPARE(inChart, KnownScores + QStringList({"1", "مريم", "احمدي", "زن", "34", "متأهل", "کارشناسي",
                                                 "1402/08/05", "آموزگار"}));
    // The chart is deleted when it closes, so the next click starts with a new one.
    QVERIFY(!w->findChild<Frm2*>());
}

void TestScoringWindow::charts2And3ShownThenWritten()
{
    registerExaminee("1", "مريم", "احمدي", "C");
    registerExaminee("2", "علي", "رضايي", "A");
    storeAnswers("1", knownPattern);
    storeAnswers("2", [](int) { return QStringLiteral("2"); });
    FrmkLID* w = open();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    select("1");
    child<QPushButton>(w, "Cmdprof2")->click();
    child<QPushButton>(w, "Command5")->click();
    // Held in QPointers so that the test can see the charts go when they are closed.
    QPointer<Frm3> chart2 = w->chart2();
    QPointer<Frm4> chart3 = w->chart3();
    QVERIFY(chart2 && chart2->isVisible());
    QVERIFY(chart3 && chart3->isVisible());
    QVERIFY(!chart2->parentWidget()); // beside the scoring window, not inside it
    // The chart opened last is in front.
    QTRY_VERIFY(chart3->isActiveWindow());
    for (ProfileSheet* chart : {static_cast<ProfileSheet*>(chart2), static_cast<ProfileSheet*>(chart3)}) {
        QStringList written;
        for (int k = 0; k < 16; ++k)
            written << chart->score(k);
        QCOMPARE(written, KnownScores);
        QStringList header;
        // A chart numbers its particulars differently from the Text3 boxes: 1 is first and last
        // name together and 6 the group.
        for (int i : {0, 1, 2, 3, 4, 5, 6, 9})
            header << chart->particular(i);
        QCOMPARE(header,
                 (QStringList{"1", "مريم احمدي", "34", "متأهل", "زن", "کارشناسي", "C", "1402/08/05"}));
        // ed 18 of 54: 60 twips a point on chart 2, 60 a shown percent (33.33) on chart 3.
        QCOMPARE(chart->barTwips(0).width(), chart == chart2 ? 1080.0 : 1999.8);
    }

    // Another examinee: the same chart comes up again with his figures, at once.
    select("2");
    child<QPushButton>(w, "Cmdprof2")->click();
    // The same object as before and not a second chart window.
    QCOMPARE(w->chart2(), chart2.data());
    QCOMPARE(chart2->score(0), QStringLiteral("18"));
    QCOMPARE(chart2->score(1), QStringLiteral("36"));
    QCOMPARE(chart2->particular(1), QStringLiteral("علي رضايي"));
    QCOMPARE(chart2->barTwips(1).width(), 36 * 60.0);
    // ab is now 36, but this chart has not been asked for again and still shows the first
    // examinee's 18.
    QCOMPARE(chart3->score(1), QStringLiteral("18")); // chart 3 waits for its own button
    QTRY_VERIFY(chart2->isActiveWindow());

    // Closing a chart brings the scoring window to the front.
    chart2->close();
    QTRY_VERIFY(chart2.isNull());
    QTRY_VERIFY(w->isActiveWindow());
    QVERIFY(!w->chart2());

    // With the scoring window gone, a chart that closes finds no window to bring up.
    w->close();
    QTRY_VERIFY(m_w.isNull());
    // Having no parent in the scoring window, the chart outlives it.
    QVERIFY(chart3);
    chart3->close();
    QTRY_VERIFY(chart3.isNull());
}

void TestScoringWindow::handedFiguresAreTheComputedScores_data()
{
    QTest::addColumn<int>("pattern");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("four items rated 5 and 6") << 0 << KnownScores;
    // Registered but without answers: the charts and the report get zeros, not blanks.
    QTest::newRow("never answered") << 1 << QStringList(16, QStringLiteral("0"));
    // "x" counts 0 and "0" is answered: ed 7 × 5 + 0 + 0.
    QTest::newRow("text that is no number")
        << 2
        << QStringList{"35", "90", "85", "50", "75", "45", "45", "75", "70", "55", "50", "85", "45", "80",
                       "55", "75"};
}

// The charts and the printed score report get the scores the window computed, the figures its boxes show;
// whatever is written into a box afterwards reaches none of them.
void TestScoringWindow::handedFiguresAreTheComputedScores()
{
    // Pattern 1 matches neither condition below, so nothing is stored for it.
    QFETCH(int, pattern);
    QFETCH(QStringList, boxes);
    QVERIFY2(PdfText::available(), "pdftotext (poppler-utils) is needed to read the reports back");
    registerExaminee("1", "مريم", "احمدي", "C");
    if (pattern == 0)
        storeAnswers("1", knownPattern);
    if (pattern == 2)
        storeAnswers("1", [](int item) {
            return item == 1 ? QStringLiteral("x") : item == 2 ? QStringLiteral("0") : QStringLiteral("5");
        });
    FrmkLID* w = open();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    select("1");
    QCOMPARE(scores(w), boxes);

    // The boxes are read-only to the clinician; text put into them by any other way changes nothing handed.
    auto* ed = child<QLineEdit>(w, "Text3_0");
    QVERIFY(ed->isReadOnly());
    // Two ways into a box are tried: keys, which a read-only box ignores, and setText(), which it
    // accepts. After the loop the boxes all read 99, so a figure taken from them would show at
    // once.
    ed->setFocus();
    QTest::keyClicks(ed, "77");
    QCOMPARE(ed->text(), boxes.first());
    for (int k = 0; k < 16; ++k)
        child<QLineEdit>(w, QStringLiteral("Text3_%1").arg(k))->setText(QStringLiteral("99"));

    QStringList inChart1;
    // Queued before the click because chart 1 blocks it until closed.
    QTimer::singleShot(0, w, [&] {
        Frm2* chart = w->findChild<Frm2*>();
        QVERIFY(chart);
        for (int k = 0; k < 16; ++k)
            inChart1 << chart->field(k);
        chart->close();
    });
    child<QPushButton>(w, "Command2")->click();
    // The computed scores, although the boxes have read 99 since the loop above.
    QCOMPARE(inChart1, boxes);
    child<QPushButton>(w, "Cmdprof2")->click();
    child<QPushButton>(w, "Command5")->click();
    for (ProfileSheet* chart :
         {static_cast<ProfileSheet*>(w->chart2()), static_cast<ProfileSheet*>(w->chart3())}) {
        QVERIFY(chart);
        QStringList written;
        for (int k = 0; k < 16; ++k)
            written << chart->score(k);
        QCOMPARE(written, boxes);
    }

    QTemporaryDir out;
    const QString pdf = printedReport(w, "Command6", "DataRPrint", out.path());
    QVERIFY(!pdf.isEmpty());
    QStringList printed;
    for (int k = 0; k < 16; ++k)
        printed << PdfText::region(pdf, PdfText::onA4(scoreCell(k), ScoreBand));
    // The report agrees with the charts and not with the boxes, so the window keeps its computed
    // sheet apart from what it displays.
    QCOMPARE(printed, boxes);
}

// Whether the score report may open follows the scoring and the report itself, never the hidden box that
// shows it.
void TestScoringWindow::scoredStateIsNotTheHiddenBox()
{
    registerExaminee("1", "مريم", "احمدي", "C");
    storeAnswers("1", knownPattern);
    FrmkLID* w = open();
    auto* flag = child<QLineEdit>(w, "Text5");
    // The box claims a scored examinee, though none has been selected; the report is refused with
    // one dialog.
    flag->setText(QStringLiteral("1"));
    w->openScoreReport();
    QCOMPARE(previews(w, "DataRPrint").size(), 0);
    QCOMPARE(shown().size(), 1);

    select("1");
    QCOMPARE(flag->text(), QStringLiteral("1"));
    // The opposite case: the box is cleared by hand while a scored sheet is waiting, and the
    // report opens all the same.
    flag->clear();
    w->openScoreReport();
    QCOMPARE(previews(w, "DataRPrint").size(), 1);
    QCOMPARE(flag->text(), QString());
    // The report of this selection has been opened, and writing "1" into the box does not bring it
    // back.
    flag->setText(QStringLiteral("1"));
    w->openScoreReport();
    QCOMPARE(previews(w, "DataRPrint").size(), 1);
}

void TestScoringWindow::scoreReportNeedsScoredExaminee()
{
    registerExaminee("1", "مريم", "احمدي", "C");
    FrmkLID* w = open();
    // An examinee is registered and on display, but showing the first row is not a selection, so
    // the notice asks for one.
    w->openScoreReport();
    QCOMPARE(shown(),
             QStringList{"notice:ابتدا روي جستجو کليک کرده سپس کد آزمودني را وارد کنيد بعد روي پرينت "
                         "کليک کنيد "});
}

void TestScoringWindow::scoreReportOncePerSelection()
{
    registerExaminee("1", "مريم", "احمدي", "C");
    storeAnswers("1", knownPattern);
    FrmkLID* w = open();
    select("1");
    Dialogs::clearShown();
    auto* print = child<QPushButton>(w, "Command6");
    print->click();
    QCOMPARE(previews(w, "DataRPrint").size(), 1);
    QCOMPARE(shown(), QStringList{});
    // Opening the report uses up the flag and disables its button, the last place in the string,
    // until the next successful selection.
    QCOMPARE(child<QLineEdit>(w, "Text5")->text(), QString());
    QCOMPARE(enabledButtons(w), QStringLiteral("11111110"));
    // The preview does not block the window: the other buttons go on working.
    child<QPushButton>(w, "cmdprint2")->click();
    child<QPushButton>(w, "cmdprint2")->click();
    // The item lists have no such limit: each click opens another preview.
    QCOMPARE(previews(w, "DR2").size(), 2);
    // The item-lists report leaves the window sizable.
    QCOMPARE(w->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // The next selection makes the score report available again.
    select("1");
    QCOMPARE(child<QLineEdit>(w, "Text5")->text(), QStringLiteral("1"));
    QVERIFY(print->isEnabled());
    // A failed one does not.
    print->click();
    select("99");
    QVERIFY(!print->isEnabled());
    // The two reports of the two successful selections; both previews are still open.
    QCOMPARE(previews(w, "DataRPrint").size(), 2);
}

void TestScoringWindow::scoreReportSaysSheetVerified_data()
{
    QTest::addColumn<bool>("verified");
    QTest::addColumn<QStringList>("line");
    // The extractor orders a left-to-right run inside Persian text as it likes: the words and the day are
    // asked for, not their order.
    QTest::newRow("typed twice and settled")
        << true << QStringList{QStringLiteral("پاسخنامه دو بار وارد و تطبيق داده شده است"), "1403/01/06"};
    // The empty list stands for no line at all under the table.
    QTest::newRow("typed once") << false << QStringList{};
}

// Under the score table, and only for a sheet typed twice and settled: the line with the day, in the
// Solar Hijri calendar.
void TestScoringWindow::scoreReportSaysSheetVerified()
{
    QFETCH(bool, verified);
    QFETCH(QStringList, line);
    QVERIFY2(PdfText::available(), "pdftotext (poppler-utils) is needed to read the reports back");
    registerExaminee("1", "مريم", "احمدي", "C");
    storeAnswers("1", knownPattern);
    // Noon in UTC: the same calendar day in every time zone a clinic is in.
    if (verified)
        sql("INSERT INTO Verification (Code, \"At\", \"User\", Mismatches) VALUES ('1', "
            "'2024-03-25T12:00:00Z', "
            "'nurse', 3)");
    FrmkLID* w = open();
    select("1");
    QTemporaryDir out;
    const QString pdf = printedReport(w, "Command6", "DataRPrint", out.path());
    QVERIFY(!pdf.isEmpty());
    // A narrow strip that begins at 7623, the lowest rule of the score table, and spans both its
    // columns.
    const QString under = PdfText::region(pdf, PdfText::onA4(QRectF(1071, 7623, 5606, 252), ScoreBand));
    // Needed for the sheet typed once: its list of parts is empty, so the loop below would pass
    // whatever was printed.
    QCOMPARE(under.isEmpty(), line.isEmpty());
    for (const QString& part : line)
        QVERIFY2(under.contains(PdfText::comparable(part)), qPrintable(under));
    // The table above it is the same either way.
    QCOMPARE(PdfText::region(pdf, PdfText::onA4(scoreCell(15), ScoreBand)), KnownScores.at(15));
}

void TestScoringWindow::itemListsReportCarriesLogo_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<bool>("shown");
    QTest::newRow("logo flag set") << 1 << true;
    QTest::newRow("logo flag not set") << 0 << false;
}

void TestScoringWindow::itemListsReportCarriesLogo()
{
    QFETCH(int, flag);
    QFETCH(bool, shown);
    // Flag and picture are stored together in both rows, so the flag alone decides whether the
    // logo is printed. The picture is written as an SQL blob in hexadecimal.
    QVERIFY(ProgramFolder::exec(m_folder->file("sample.mdb"),
                                QStringLiteral("UPDATE Test SET ch1=%1, Establishment_Logo=X'%2'")
                                    .arg(flag)
                                    .arg(QString::fromLatin1(blueBmp().toHex()))));
    registerExaminee("1", "مريم", "احمدي", "C");
    FrmkLID* w = open();
    select("1");
    child<QPushButton>(w, "cmdprint2")->click();
    QCOMPARE(previews(w, "DR2").size(), 1);
    // At 96 dots an inch a pixel is 15 twips, 1440 / 96, the divisor used below.
    const QImage band = previews(w, "DR2").first()->report().pageImage(0, 96);
    // The middle of the logo box, 1051, 749, 2079 x 1058 twips.
    const QColor middle = band.pixelColor(qRound((1051 + 2079 / 2.0) / 15), qRound((749 + 1058 / 2.0) / 15));
    // Bounds instead of an exact colour leave room for scaling of the picture. The comparison with
    // shown works both ways: without the flag the spot must not be blue.
    QCOMPARE(middle.blue() > 200 && middle.red() < 60 && middle.green() < 60, shown);
}

void TestScoringWindow::flowHidesAndShowsMain_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("exit button") << "Command4";
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("close box") << "close";
}

void TestScoringWindow::flowHidesAndShowsMain()
{
    QFETCH(QString, how);
    // The flow would end the application with its last window; that is switched off so that the
    // test process lives on.
    Flow flow;
    flow.setQuitOnEnd(false);
    QSignalSpy ended(&flow, &Flow::ended);
    flow.start();
    QPointer<Frm1> main = flow.mainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    // Searched for afresh on each call, since the flow creates the window and the test has no
    // pointer to it.
    const auto scoringWindows = [] {
        QList<FrmkLID*> out;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* s = qobject_cast<FrmkLID*>(w))
                out << s;
        }
        return out;
    };
    // With no examinee registered the button does nothing.
    auto* command3 = child<QPushButton>(main, "Command3");
    command3->click();
    QVERIFY(scoringWindows().isEmpty());
    QVERIFY(main->isVisible());

    registerExaminee("1", "مريم", "احمدي", "C");
    command3->click();
    QCOMPARE(scoringWindows().size(), 1);
    QPointer<FrmkLID> scoring = scoringWindows().first();
    QVERIFY(scoring->isVisible());
    QVERIFY(!main->isVisible());
    // click() works on a button of a hidden window too, so the second request really arrives and
    // must not open a second window.
    command3->click(); // one scoring window at a time
    QCOMPARE(scoringWindows().size(), 1);

    if (how == "Command4")
        child<QPushButton>(scoring, "Command4")->click();
    else if (how == "Escape") {
        scoring->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(scoring));
        QTest::keyClick(scoring, Qt::Key_Escape);
    } else
        scoring->close();
    QTRY_VERIFY(scoring.isNull());
    QVERIFY(main && main->isVisible());
    // Leaving the scoring window returns to the main window and does not end the flow.
    QCOMPARE(ended.count(), 0);

    // And it opens again, afresh.
    command3->click();
    QCOMPARE(scoringWindows().size(), 1);
    // No selection is carried over from the window closed before.
    QCOMPARE(scoringWindows().first()->selectedCode(), QString());
    // Deleted while the flow still exists; cleanup() runs after the flow has gone out of scope and
    // then finds no main window.
    delete main;
}

void TestScoringWindow::deletedThroughExamineeList()
{
    registerExaminee("1", "مريم", "احمدي", "C");
    registerExaminee("2", "علي", "رضايي", "A");
    storeAnswers("2", knownPattern);
    Flow flow;
    flow.setQuitOnEnd(false);
    flow.start();
    QPointer<Frm1> main = flow.mainWindow();
    const auto scoring = [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* s = qobject_cast<FrmkLID*>(w))
                return s;
        }
        return static_cast<FrmkLID*>(nullptr);
    };
    child<QPushButton>(main, "Command3")->click();
    // The window was opened by the flow and not by open(), so m_w is set here for select() to work
    // on.
    m_w = scoring();
    QVERIFY(m_w);
    select("2");
    QCOMPARE(scores(m_w), KnownScores);
    child<QPushButton>(m_w, "Command4")->click();
    // The first window must be gone before the examinee list is used, so that the later search can
    // only find the new one.
    QTRY_VERIFY(m_w.isNull());

    // The examinee list deletes the examinee's three rows.
    child<QPushButton>(main, "Command4")->click();
    QWidget* list = main->findChild<QWidget*>(QStringLiteral("FrmCode"));
    QVERIFY(list && list->isVisible());
    child<QLineEdit>(list, "Text5")->setText("2");
    child<QPushButton>(list, "Command2")->click();
    QCOMPARE(shown().last(), QStringLiteral("notice:حذف با موفقيت انجام گرفت"));
    child<QPushButton>(list, "Command6")->click();

    Dialogs::clearShown();
    child<QPushButton>(main, "Command3")->click();
    m_w = scoring();
    QVERIFY(m_w);
    select("2");
    QCOMPARE(shown(), (QStringList{"input: Enter Number ", NoSuchExaminee}));
    // A new window without a selection, so the boxes are empty and do not hold the deleted
    // examinee's scores. The particulars are those of examinee 1, now the first row.
    QCOMPARE(scores(m_w), QStringList(16, QString()));
    QCOMPARE(text3(m_w, 16), QStringLiteral("1"));
    delete main;
}

void TestScoringWindow::typicalRoadEndToEnd()
{
    QVERIFY2(PdfText::available(), "pdftotext (poppler-utils) is needed to read the reports back");
    QVERIFY(ProgramFolder::exec(
        "DB/DB.mdb", QStringLiteral("UPDATE Theme SET Name='درمانگاه آرامش', Adress='خيابان يکم پلاک 2'")));
    QTemporaryDir out;
    Flow flow;
    flow.setQuitOnEnd(false);
    flow.start();
    QPointer<Frm1> main = flow.mainWindow();

    // Registration, as the clinician does it on the main window.
    child<QPushButton>(main, "Command1")->click();
    child<QLineEdit>(main, "Text11")->setText("1402");
    child<QLineEdit>(main, "Text6")->setText("سارا");
    child<QLineEdit>(main, "Text4")->setText("کريمي");
    child<QLineEdit>(main, "Text5")->setText("29");
    child<QLineEdit>(main, "Text7")->setText("ليسانس");
    child<QLineEdit>(main, "Text9")->setText("پرستار");
    // The indexes stand for entries of the three lists; which values they give is checked by the
    // query after saving.
    child<QComboBox>(main, "Combo2")->setCurrentIndex(1);
    child<QComboBox>(main, "Combo1")->setCurrentIndex(0);
    child<QComboBox>(main, "Combo3")->setCurrentIndex(3);
    child<QPushButton>(main, "Command8")->click();
    QCOMPARE(rows("SELECT Code||'|'||Jens||'|'||Taahol||'|'||\"Group\" FROM IDE"),
             QStringList{"1402|زن|مجرد|D"});
    // Registration writes the date by itself, so it is read back here and later looked for in the
    // window and on both reports.
    const QString date = rows("SELECT Date FROM IDE").value(0);
    QVERIFY(!date.isEmpty());

    // The examinee answers on screen in the test window, every item but 20 and 160.
    Dialogs::setNextInput("1402");
    child<QPushButton>(main, "Command2")->click();
    // The test window is modal, yet the click has returned with it open, so it can be worked
    // through from here without a timer.
    auto* test = qobject_cast<FrmTest*>(QApplication::activeModalWidget());
    QVERIFY(test && test->isVisible());
    child<QPushButton>(test, "Command1")->click();
    auto* number = child<QLineEdit>(test, "Text6");
    for (int item = 1; item <= 205; ++item) {
        // Confirms before each answer that the window has moved on by exactly one item, also after
        // the two left unanswered.
        QCOMPARE(number->text(), QString::number(item));
        if (item != 20 && item != 160) {
            const int value = knownPattern(item).toInt();
            // An option's number is not taken for its value; OptionValue() is asked which button
            // stands for the rating.
            for (int option = 1; option <= OptionCount; ++option) {
                if (OptionValue(option) == value)
                    child<QRadioButton>(test, OptionName(option))->click();
            }
        }
        // The last item is finished with Command5 and not with CmdNext.
        child<QPushButton>(test, item < 205 ? "CmdNext" : "Command5")->click();
    }
    QTRY_VERIFY(!test->isVisible());
    // Item 20 stayed NULL, 7 is 6 and 3 is 5; the next query asks the same of 160, 155 and 200 in
    // B2.
    QCOMPARE(rows("SELECT coalesce(\"20\", 'none')||\"7\"||\"3\" FROM Answer"), QStringList{"none65"});
    QCOMPARE(rows("SELECT coalesce(\"160\", 'none')||\"155\"||\"200\" FROM B2"), QStringList{"none65"});
    // Each item left out would have counted 1, so ab falls from 18 to 17 and ei from 14 to 13.
    QStringList expected = KnownScores;
    expected[1] = "17";  // ab without item 20
    expected[12] = "13"; // ei without item 160

    // "کليد گذاري", selection.
    Dialogs::clearShown();
    child<QPushButton>(main, "Command3")->click();
    QVERIFY(!main->isVisible());
    FrmkLID* w = nullptr;
    // The flow opened the window, so it is looked up among the top-level ones and handed to m_w
    // for select().
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* s = qobject_cast<FrmkLID*>(top))
            w = s;
    }
    QVERIFY(w && w->isVisible());
    m_w = w;
    select("1402");
    QCOMPARE(shown(), (QStringList{"input: Enter Number ", "message:" + Warning + "\n\n" + " 20   160  "}));
    QCOMPARE(scores(w), expected);
    // The order of the boxes 16 to 24, which differs from the order in which the fields were
    // filled at registration.
    const QStringList header{"1402", "سارا", "کريمي", "زن", "29", "مجرد", "ليسانس", date, "پرستار"};
    QCOMPARE(particulars(w), header);

    // The three charts get the same figures.
    QStringList inChart1;
    // Queued first, as the click on Command2 waits until chart 1 is closed.
    QTimer::singleShot(0, w, [&] {
        Frm2* chart = w->findChild<Frm2*>();
        QVERIFY(chart);
        for (int i = 0; i < Frm2::FieldCount; ++i)
            inChart1 << chart->field(i);
        chart->close();
    });
    child<QPushButton>(w, "Command2")->click();
    QCOMPARE(inChart1, expected + header);
    child<QPushButton>(w, "Cmdprof2")->click();
    child<QPushButton>(w, "Command5")->click();
    for (ProfileSheet* chart :
         {static_cast<ProfileSheet*>(w->chart2()), static_cast<ProfileSheet*>(w->chart3())}) {
        QVERIFY(chart);
        QStringList written;
        for (int k = 0; k < 16; ++k)
            written << chart->score(k);
        QCOMPARE(written, expected);
        QCOMPARE(chart->particular(1), QStringLiteral("سارا کريمي"));
        QCOMPARE(chart->particular(6), QStringLiteral("D"));
    }
    // 1700 / 108 is 15.7407, shown with two decimals.
    QCOMPARE(w->chart3()->percent(1), QStringLiteral("15.74")); // 17 of 108

    // Both reports, printed from their previews.
    const QString scorePdf = printedReport(w, "Command6", "DataRPrint", out.path());
    QVERIFY(QFile::exists(scorePdf));
    for (int k = 0; k < 16; ++k)
        QCOMPARE(PdfText::region(scorePdf, PdfText::onA4(scoreCell(k), ScoreBand)), expected[k]);
    // Boxes in twips of the report's band, each with the text expected inside, from the clinic's
    // name at the top to its address at the bottom.
    const QList<std::pair<QRectF, QString>> scoreBoxes{{{630, 60, 6105, 900}, "درمانگاه آرامش"},
                                                       {{5481, 2331, 1197, 567}, "سارا"},
                                                       {{3969, 2331, 1512, 567}, "کريمي"},
                                                       {{3276, 2331, 693, 567}, "29"},
                                                       {{1827, 2331, 1449, 567}, "ليسانس"},
                                                       {{693, 2331, 1134, 567}, date},
                                                       {{1134, 7875, 4977, 753}, "خيابان يکم پلاک 2"}};
    for (const auto& [box, value] : scoreBoxes)
        QCOMPARE(PdfText::region(scorePdf, PdfText::onA4(box, ScoreBand)), PdfText::comparable(value));

    const QString listsPdf = printedReport(w, "cmdprint2", "DR2", out.path());
    QVERIFY(QFile::exists(listsPdf));
    // The words are extracted once and then searched by place, which spares running the extractor
    // for each of the 32 cells.
    const QList<PdfText::Word> words = PdfText::words(listsPdf);
    // Keyed by scale and rating. Cells not named give an empty list, so a number printed in a
    // wrong cell fails as well as one that is absent.
    const QMap<std::pair<int, int>, QList<int>> listed{
        {{0, 5}, {3}}, {{0, 6}, {7}}, {{12, 6}, {155}}, {{15, 5}, {200}}};
    for (int k = 0; k < 16; ++k) {
        for (int rating : {5, 6})
            QCOMPARE(PdfText::numbersIn(words, PdfText::onA4(listCell(k, rating), ListsBand)),
                     listed.value({k, rating}));
    }
    // The last entry, "2", is the number of unanswered items, 20 and 160.
    const QList<std::pair<QRectF, QString>> listBoxes{
        {{7631, 2520, 1890, 390}, "سارا کريمي"}, {{6459, 2520, 585, 390}, "29"},
        {{5307, 2520, 585, 390}, "زن"},          {{4059, 2520, 681, 390}, "مجرد"},
        {{816, 2520, 1926, 390}, "ليسانس"},      {{8208, 2910, 2214, 390}, "پرستار"},
        {{6400, 2910, 1320, 390}, date},         {{3120, 2910, 1260, 390}, "2"}};
    for (const auto& [box, value] : listBoxes)
        QCOMPARE(PdfText::region(listsPdf, PdfText::onA4(box, ListsBand)), PdfText::comparable(value));

    // Leaving the scoring window brings the main window back.
    child<QPushButton>(w, "Command4")->click();
    QTRY_VERIFY(m_w.isNull());
    QVERIFY(main && main->isVisible());
    // As above, the main window goes before the flow does.
    delete main;
}

// Creates the QApplication that the windows need, unlike the engine's tests, which run without
// one.
QTEST_MAIN(TestScoringWindow)
#include "test_scoringwindow.moc"
