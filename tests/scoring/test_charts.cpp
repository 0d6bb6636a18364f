/*
 * Drives three chart windows, one with upright bars (Frm2) and two profile sheets with level bars
 * (Frm3 and Frm4), from the scores put in to the picture handed to the printer. A test fills a
 * chart, makes it the active window and reads back bar rectangles in twips, label texts or pixels.
 * Activation matters because values written straight into boxes or labels are drawn then, while
 * the charts' own setters redraw an open chart at once. Dialogs and print jobs are recorded in
 * global state, which is set up before each test and undone after it. Poppler's tools read the
 * printed PDF file back.
 */
#include "ChartShape.h"
#include "FittedText.h"
#include "Child.h"
#include "Dialogs.h"
#include "DrawnOrder.h"
#include "Frm2.h"
#include "Frm3.h"
#include "Frm4.h"
#include "LeftToRight.h"
#include "LogoPicture.h"
#include "Placement.h"
#include "Printing.h"
#include "ProgramFolder.h"
#include "TestPictures.h"
#include "Version.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// Builds the object name from array and index, so "Shape11" with 1 looks up "Shape11_1".
ChartShape* shape(QWidget* w, const char* array, int k)
{
    return child<ChartShape>(w, QStringLiteral("%1_%2").arg(QLatin1String(array)).arg(k));
}

// Showing alone is not enough: the charts draw when they become active, so the bars are settled
// only after this wait. A timeout returns from this helper and leaves the calling test running
// with the failure recorded.
void activate(QWidget* w)
{
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

// Another window takes the focus and gives it back, as when the user returns to the chart.
void reactivate(QWidget* w)
{
    // The wait for w to lose its active state is needed: without it the last check could pass on
    // the old activation, and the chart would never get a new one.
    QWidget other;
    activate(&other);
    QTRY_VERIFY(!w->isActiveWindow());
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

// Writes the picture as a hex literal, so the two bytes "BM" become X'424D'. The statement has no
// WHERE and changes every row of Test. It has to run before the sheet is created if the sheet is
// to find the new logo.
void storeLogo(const ProgramFolder& folder, int flag, const QByteArray& bytes)
{
    QVERIFY(ProgramFolder::exec(folder.file("sample.mdb"),
                                QStringLiteral("UPDATE Test SET ch1=%1, Establishment_Logo=X'%2'")
                                    .arg(flag)
                                    .arg(QString::fromLatin1(bytes.toHex()))));
}

// The image must cover w's whole window from its top left corner. Widget positions are logical and
// image positions are device pixels, so at a ratio of 2 a centre at (100, 20) is read at (200,
// 40).
QColor pixelAt(const QImage& image, const QWidget* w)
{
    const QPoint centre = w->mapTo(w->window(), w->rect().center());
    return image.pixelColor(centre * image.devicePixelRatio());
}

// Background of a sheet on the screen; printing swaps it for white and has to bring it back.
const QColor SheetColour(0xFB, 0xF7, 0xD5);
} // namespace

class TestCharts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void chart1BarsFollowTheScoreBoxes();
    void chart1TypedTextDrawsZeroBar();
    void chart1PrintHidesButtonsAndCloses();
    void chart1NoPrinterIsSaid();
    void chart2BarsAndHeader();
    void chart2RedrawsWhenWrittenWhileOpen();
    void printedSharpCentredOnWhite_data();
    void printedSharpCentredOnWhite();
    void numbersDrawnLeftToRight();
    void longParticularsEndInAnEllipsis_data();
    void longParticularsEndInAnEllipsis();
    void chart3Percentages();
    void logo_data();
    void logo();
    void sheetPrintRestoresButtonsAndBackground();
    void closingASheetSaysSo();

private:
    // Made anew for every test, so a logo or clinic name written into the databases by one test
    // does not reach the next.
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<QTemporaryDir> m_out;
};

void TestCharts::init()
{
    m_folder = std::make_unique<ProgramFolder>();
    m_out = std::make_unique<QTemporaryDir>();
    Dialogs::setRecording(true);
    Dialogs::clearShown();
    Printing::clearJobs();
    // The path lies inside m_out, so the folder has to exist by now.
    Printing::setTestOutputFile(m_out->filePath("print.pdf"));
}

void TestCharts::cleanup()
{
    // These settings outlive the test, so they are put back even for tests that never changed
    // them. The output path goes first, before its folder is deleted.
    Printing::setTestOutputFile(QString());
    Printing::setTestNoPrinter(false);
    Dialogs::setRecording(false);
    m_out.reset();
    m_folder.reset();
}

void TestCharts::chart1BarsFollowTheScoreBoxes()
{
    Frm2 w;
    // The scoring window copies into the boxes, then shows the chart, which draws as it becomes active.
    for (int k = 0; k < Frm2::ScoreCount; ++k)
        w.fieldBox(k)->setText("0");
    child<QLineEdit>(&w, "Text2_0")->setText("27");
    child<QLineEdit>(&w, "Text2_1")->setText("108");
    child<QLineEdit>(&w, "Text2_16")->setText("A-7");
    activate(&w);

    // A score of 27 is 27 * 36.12 = 975.24 twips high, and the bars stand on 6015, so the top is
    // 6015 - 975.24 = 5039.76.
    QCOMPARE(w.barTwips(0), QRectF(1650, 5039.76, 255, 975.24));
    // ed's bar meets its cut-off line: the top of the green band.
    QCOMPARE(shape(&w, "Shape1", 0)->geometry().top(), shape(&w, "Shape11", 1)->geometry().top());
    // The bar's 5039.76 and the band's 5040 differ by less than a pixel, which is why the check
    // above compares widget geometry and not twips.
    QCOMPARE(RectTwips(shape(&w, "Shape11", 1)).top(), 5040);
    // 108 * 36.12 = 3900.96, and 6015 - 3900.96 = 2114.04.
    QCOMPARE(w.barTwips(1).top(), 2114.04);
    QCOMPARE(RectTwips(shape(&w, "Shape1", 1)).left(), 2100);
    // A score of 0 gives a bar without height, and its shape is hidden rather than drawn as a thin
    // line.
    for (int k = 2; k < Frm2::ScoreCount; ++k) {
        QCOMPARE(w.barTwips(k).height(), 0.0);
        QVERIFY(!shape(&w, "Shape1", k)->isVisible());
    }
    QCOMPARE(child<QLineEdit>(&w, "Text2_16")->text(), QStringLiteral("A-7"));

    // Writing through the chart redraws at once.
    w.setField(0, "110");
    QCOMPARE(w.barTwips(0).top(), 2041.8);
    QCOMPARE(w.field(0), QStringLiteral("110"));
}

void TestCharts::chart1TypedTextDrawsZeroBar()
{
    Frm2 w;
    w.setFields(QStringList(Frm2::ScoreCount, "40"));
    activate(&w);
    QVERIFY(shape(&w, "Shape1", 3)->isVisible());

    QLineEdit* box = child<QLineEdit>(&w, "Text2_3");
    // Selecting first makes the keys replace the 40; otherwise they would be added to it.
    box->selectAll();
    QTest::keyClicks(box, "abc");
    QLineEdit* other = child<QLineEdit>(&w, "Text2_4");
    other->selectAll();
    QTest::keyClicks(other, "110");
    // Typing alone changes no bar; the draw button does.
    QCOMPARE(w.barTwips(4).top(), 6015 - 40 * 36.12);
    child<QPushButton>(&w, "Command1")->click();

    // Text that is no number counts as 0 and brings up no dialog.
    QCOMPARE(w.barTwips(3).height(), 0.0);
    QVERIFY(!shape(&w, "Shape1", 3)->isVisible());
    QCOMPARE(w.barTwips(4).top(), 2041.8);
    // A box nobody touched keeps its bar through the redraw: 6015 - 40 * 36.12 = 4570.2.
    QCOMPARE(w.barTwips(5).top(), 6015 - 40 * 36.12);
    QVERIFY(Dialogs::shown().isEmpty());
}

void TestCharts::chart1PrintHidesButtonsAndCloses()
{
    Frm2 w;
    w.setFields(QStringList(Frm2::ScoreCount, "30"));
    activate(&w);
    QPushButton* print = child<QPushButton>(&w, "Command2");
    // Taken before the click, because printing closes this chart. It shows what the button looks
    // like on the screen.
    const QColor buttonFace = pixelAt(w.grab().toImage(), print);
    print->click();

    QVERIFY(!w.isVisible());
    QCOMPARE(Printing::jobs().size(), 1);
    const QImage printed = Printing::jobs().first().image;
    QCOMPARE(printed.deviceIndependentSize().toSize(), w.size());
    QCOMPARE(pixelAt(printed, print), QColor(Qt::white));
    // Gives the check above its meaning: if the button were white on the screen too, white on
    // paper would not prove it was hidden.
    QVERIFY(buttonFace != QColor(Qt::white));
    QFile pdf(m_out->filePath("print.pdf"));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.size() > 1000);
    QVERIFY(pdf.read(5) == "%PDF-");

    // The next opening shows all three buttons.
    activate(&w);
    // The buttons are hidden for the print, so they have to be back before the same window is used
    // again.
    for (const char* name : {"Command1", "Command2", "Command6"})
        QVERIFY(child<QPushButton>(&w, name)->isVisible());
    QVERIFY(Dialogs::shown().isEmpty());
}

void TestCharts::chart1NoPrinterIsSaid()
{
    // Even without a printer this chart closes after the message, unlike the sheets, which stay
    // open.
    Printing::setTestNoPrinter(true);
    Frm2 w;
    activate(&w);
    child<QPushButton>(&w, "Command2")->click();
    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(Dialogs::shown().first().title, AppTitle);
    QCOMPARE(Dialogs::shown().first().text, Printing::noPrinterMessage());
    QVERIFY(!w.isVisible());
    QVERIFY(Printing::jobs().isEmpty());
}

void TestCharts::chart2BarsAndHeader()
{
    QVERIFY(ProgramFolder::exec(m_folder->file("DB/DB.mdb"),
                                "UPDATE Theme SET Name='Clinic of Tests', Adress='1 Sample Street'"));
    // Created after the UPDATE, so that the header finds the new clinic name and address in the
    // database.
    QPointer<Frm3> w = new Frm3;
    activate(w);
    QCOMPARE(child<QLabel>(w, "Label1_5")->text(), QStringLiteral("Clinic of Tests"));
    QCOMPARE(child<QLabel>(w, "Label1_6")->text(), QStringLiteral("1 Sample Street"));
    // Until scores are written, a score label shows "0".
    QCOMPARE(child<QLabel>(w, "Label3_15")->text(), QStringLiteral("0"));
    QCOMPARE(child<QLabel>(w, "lblScale_15")->text(), QStringLiteral("is /خويشتن داري-خودانضباطي ناکافي"));

    // The scoring window shows the sheet, then writes it.
    QStringList scores(16, "0");
    scores[0] = "50";
    scores[1] = "108";
    scores[2] = "54";
    w->setScores(scores);
    w->setParticular(0, "A-7");
    w->setParticular(1, "Sara Karimi");
    w->setParticular(9, "1402/08/05");
    QCOMPARE(child<QLabel>(w, "lblSID_0")->text(), QStringLiteral("A-7"));
    QCOMPARE(child<QLabel>(w, "lblSID_1")->text(), QStringLiteral("Sara Karimi"));
    QCOMPARE(child<QLabel>(w, "lblSID_9")->text(), QStringLiteral("1402/08/05"));
    // The header's lines draw codes, dates and addresses in their own left-to-right order.
    for (const char* line : {"Label1_6", "lblProgrammer", "lblSID_0", "lblSID_9"})
        QVERIFY2(qobject_cast<LeftToRightLabel*>(child<QLabel>(w, line)), line);

    // Bars start at 4380 and grow by 60 twips a point: 50 gives 3000, 108 gives 6480 and 54 gives
    // 3240.
    QCOMPARE(w->barTwips(0), QRectF(4380, 2715, 3000, 315));
    QCOMPARE(w->barTwips(1), QRectF(4380, 3165, 6480, 315));
    QCOMPARE(w->barTwips(2).width(), 3240.0);
    // QRect::right() is left + width - 1, so 1 is added to reach the true edge: 4380 + 6480 =
    // 10860.
    QCOMPARE(RectTwips(shape(w, "shpr", 1)).right() + 1, 10860);
    QVERIFY(!shape(w, "shpr", 3)->isVisible());
    QCOMPARE(w->barTwips(15).top(), 9540.0);
    delete w;
}

void TestCharts::chart2RedrawsWhenWrittenWhileOpen()
{
    Frm3 w;
    w.setScores(QStringList(16, "20"));
    activate(&w);
    // 20 * 60 = 1200 twips.
    QCOMPARE(w.barTwips(7).width(), 1200.0);

    // A second examinee while the sheet stays open: the bars follow at once, with no draw in between.
    QStringList next(16, "0");
    next[7] = "90";
    w.setScores(next);
    QCOMPARE(w.barTwips(7).width(), 5400.0);
    QCOMPARE(w.barTwips(0).width(), 0.0);
    w.setScore(0, "33");
    QCOMPARE(w.barTwips(0).width(), 1980.0);

    // Labels written behind the sheet's back still show at the next activation.
    child<QLabel>(&w, "Label3_5")->setText("10");
    // Setting a label's text directly bypasses setScore, so the bar follows only at this
    // activation: 10 * 60 = 600.
    reactivate(&w);
    QCOMPARE(w.barTwips(5).width(), 600.0);
}

void TestCharts::chart3Percentages()
{
    Frm4 w;
    activate(&w);
    for (int k = 0; k < 16; ++k)
        QCOMPARE(child<QLabel>(&w, QStringLiteral("Label32_%1").arg(k))->text(), QStringLiteral("."));

    QStringList scores(16, "0");
    scores[0] = "29";  // ed, of 54
    scores[1] = "108"; // ab, of 108
    scores[3] = "20";  // si, of 60
    scores[13] = "3";  // us, of 96: 3.125
    w.setScores(scores);
    // The percentage has at most two decimals, without trailing zeros but with its point, so 100
    // shows as "100." and 0 as a bare ".". The bar takes 60 twips a percent from the rounded
    // figure: 29 of 54 is 53.7037, shown as 53.7, and 53.7 * 60 = 3222. Likewise 33.33 gives
    // 1999.8 and not 2000, and 3.125 becomes 3.13 and 187.8.
    const struct
    {
        int k;
        const char* shown;
        double width;
    } rows[] = {{0, "53.7", 3222}, {1, "100.", 6000}, {2, ".", 0}, {3, "33.33", 1999.8}, {13, "3.13", 187.8}};
    for (const auto& row : rows) {
        QCOMPARE(child<QLabel>(&w, QStringLiteral("Label32_%1").arg(row.k))->text(),
                 QLatin1String(row.shown));
        QCOMPARE(w.barTwips(row.k).width(), row.width);
        QCOMPARE(w.barTwips(row.k).left(), 5445.0);
    }
    QCOMPARE(w.barTwips(13).top(), 8895.0);
    QCOMPARE(w.barTwips(15).top(), 9810.0);
    QCOMPARE(w.percent(0), QStringLiteral("53.7"));

    // "رسم نمودار" recomputes from the score labels.
    child<QLabel>(&w, "Label3_0")->setText("54");
    // 54 of 54 is 100 percent, which gives the full width of 6000.
    child<QPushButton>(&w, "Command1")->click();
    QCOMPARE(w.percent(0), QStringLiteral("100."));
    QCOMPARE(w.barTwips(0).width(), 6000.0);
}

void TestCharts::logo_data()
{
    QTest::addColumn<QString>("chart");
    QTest::addColumn<int>("flag");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("shown");
    // A stored logo that cannot be read says so in its place.
    QTest::addColumn<bool>("unreadable");
    // No row sets both shown and unreadable: a stored logo is either drawn or replaced by a text,
    // and with the flag off neither appears.
    QTest::newRow("BMP") << "Frm3" << 1 << TestPictures::picture("bmp") << true << false;
    QTest::newRow("ICO") << "Frm3" << 1 << TestPictures::picture("ico") << true << false;
    QTest::newRow("JPEG") << "Frm3" << 1 << TestPictures::picture("jpg") << true << false;
    QTest::newRow("GIF") << "Frm3" << 1 << TestPictures::picture("gif") << true << false;
    QTest::newRow("JPEG on chart 3") << "Frm4" << 1 << TestPictures::picture("jpg") << true << false;
    QTest::newRow("flag off") << "Frm3" << 0 << TestPictures::picture("bmp") << false << false;
    QTest::newRow("flag off, chart 3") << "Frm4" << 0 << TestPictures::picture("gif") << false << false;
    QTest::newRow("bytes that are no picture")
        << "Frm3" << 1 << QByteArray("not a picture at all") << false << true;
    // The picture itself is sound; it is the format that is refused, so a logo reader that took
    // whatever Qt can decode would fail here.
    QTest::newRow("PNG is not a logo format")
        << "Frm4" << 1 << TestPictures::picture("png") << false << true;
    // The length is passed explicitly and covers all 11 bytes. The first two look like a BMP file,
    // so checking the signature alone would let this through.
    QTest::newRow("a BMP signature on garbage")
        << "Frm3" << 1 << QByteArray("BM\x01\x02garbage", 11) << false << true;
}

void TestCharts::logo()
{
    QFETCH(QString, chart);
    QFETCH(int, flag);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, shown);
    QFETCH(bool, unreadable);
    storeLogo(*m_folder, flag, bytes);

    // The cast gives both branches the common type ProfileSheet*, without which the conditional
    // expression does not compile.
    std::unique_ptr<ProfileSheet> w(chart == "Frm3" ? static_cast<ProfileSheet*>(new Frm3) : new Frm4);
    // The unique_ptr owns the sheet; if closing deleted it as well, it would be destroyed twice.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    activate(w.get());
    QLabel* image = child<QLabel>(w.get(), "Image2");
    QCOMPARE(w->logoShown(), shown);
    // The same label carries either the picture or the text about an unreadable logo, so it is
    // hidden only when there is neither.
    QCOMPARE(image->isVisible(), shown || unreadable);
    if (shown)
        QVERIFY(!image->pixmap().isNull());
    QCOMPARE(image->text(), unreadable ? UnreadableLogoText() : QString());
    // The check box follows the stored flag alone and stays ticked even when the bytes cannot be
    // read.
    QCOMPARE(child<QCheckBox>(w.get(), "Check1")->isChecked(), flag != 0);
    QVERIFY(Dialogs::shown().isEmpty());
}

void TestCharts::sheetPrintRestoresButtonsAndBackground()
{
    Frm4 w;
    // The sheet lives on the stack, so closing must not delete it.
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.setScores(QStringList(16, "12"));
    activate(&w);
    QPushButton* print = child<QPushButton>(&w, "Command2");
    const QImage before = w.grab().toImage();
    print->click();

    QCOMPARE(Printing::jobs().size(), 1);
    const QImage printed = Printing::jobs().first().image;
    // A pixel near the corner shows the bare background: white on paper, the sheet's colour on the
    // screen.
    QCOMPARE(printed.pixelColor(2, 2), QColor(Qt::white));
    QCOMPARE(before.pixelColor(2, 2), SheetColour);
    // The strip stays on paper; its buttons do not.
    const QColor strip = pixelAt(printed, child<QWidget>(&w, "picButtons"));
    // Compares the middle of the button's place with a point 3 pixels to the left of the button,
    // on the bare strip. Equal colours mean that no button was drawn there.
    QCOMPARE(pixelAt(printed, print),
             printed.pixelColor(print->mapTo(&w, QPoint(-3, 3)) * printed.devicePixelRatio()));
    // On the screen the button differs from the strip, so a button left in the print would have
    // been noticed.
    QVERIFY(pixelAt(before, print) != strip);
    QFile pdf(m_out->filePath("print.pdf"));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.size() > 1000);
    QVERIFY(pdf.read(5) == "%PDF-");

    QVERIFY(w.isVisible());
    for (const char* name : {"Command1", "Command2", "Command6"})
        QVERIFY(child<QPushButton>(&w, name)->isVisible());
    QCOMPARE(w.palette().color(QPalette::Window), SheetColour);
    // The whole window has to match pixel for pixel, which also catches leftovers that the
    // separate checks miss.
    QCOMPARE(w.grab().toImage(), before);

    // With no printer the sheet says so and still comes back as it was.
    Printing::setTestNoPrinter(true);
    print->click();
    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(Dialogs::shown().first().text, Printing::noPrinterMessage());
    QVERIFY(print->isVisible());
    QCOMPARE(w.palette().color(QPalette::Window), SheetColour);
}

void TestCharts::closingASheetSaysSo()
{
    QPointer<Frm3> chart2 = new Frm3;
    // Listening starts before the window is shown, so a signal sent too early would be counted as
    // well.
    QSignalSpy closed2(chart2.data(), &ProfileSheet::closed);
    activate(chart2);
    child<QPushButton>(chart2, "Command6")->click();
    QCOMPARE(closed2.count(), 1);
    // The signal comes during the click, the deletion possibly later, so only the deletion is
    // waited for.
    QTRY_VERIFY(chart2.isNull());

    QPointer<Frm4> chart3 = new Frm4;
    QSignalSpy closed3(chart3.data(), &ProfileSheet::closed);
    activate(chart3);
    // Escape has to take the same way out as the close button: one signal, then deletion.
    QTest::keyClick(chart3, Qt::Key_Escape);
    QCOMPARE(closed3.count(), 1);
    QTRY_VERIFY(chart3.isNull());
}

void TestCharts::printedSharpCentredOnWhite_data()
{
    QTest::addColumn<int>("chart");
    QTest::addColumn<QString>("job");
    QTest::newRow("chart 1") << 1 << QStringLiteral("نمودار 1 - مريم احمدي");
    QTest::newRow("chart 2") << 2 << QStringLiteral("نمودار 2 - مريم احمدي");
    QTest::newRow("chart 3") << 3 << QStringLiteral("نمودار 3 - مريم احمدي");
}

// Each chart on a file printer: a picture made at the printer's resolution, in the middle of the sheet
// turned the way it fits best, on white, without the focus's selection; the job named for the chart and
// the examinee.
void TestCharts::printedSharpCentredOnWhite()
{
    QFETCH(int, chart);
    QFETCH(QString, job);
    // One set of data serves all three charts; the job name expected in the data rows is the
    // chart's number with this first and last name.
    Scoring::HandedSheet sheet;
    sheet.scored.raw.fill(30);
    sheet.examinee.Code = QStringLiteral("207");
    sheet.examinee.FName = QStringLiteral("مريم");
    sheet.examinee.LName = QStringLiteral("احمدي");
    std::unique_ptr<QWidget> w;
    QWidget* codeBox = nullptr;
    if (chart == 1) {
        auto* c = new Frm2;
        c->setSheet(sheet);
        w.reset(c);
        activate(c);
        // The code box holding the focus, its text selected, as a click into it leaves it.
        codeBox = c->fieldBox(16);
        // Gives the print something to get wrong: a selection left in the box would be printed as
        // a coloured patch.
        codeBox->setFocus();
        c->fieldBox(16)->selectAll();
    } else {
        ProfileSheet* c = chart == 2 ? static_cast<ProfileSheet*>(new Frm3) : new Frm4;
        c->setAttribute(Qt::WA_DeleteOnClose, false);
        w.reset(c);
        activate(c);
        c->setSheet(sheet);
        codeBox = c->particularLabel(0);
    }
    // Remembered before the click, to be compared with the logical size of the printed picture,
    // whose device pixels are far more.
    const QSize window = w->size();
    child<QPushButton>(w.get(), chart == 1 ? "Command2" : "Command2")->click();

    QCOMPARE(Printing::jobs().size(), 1);
    const Printing::Job printed = Printing::jobs().constFirst();
    QCOMPARE(printed.name, job);
    // At least 290 dots an inch, as the printer draws (pdfimages reads the picture's resolution on paper).
    const QString pdf = m_out->filePath("print.pdf");
    QProcess images;
    images.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    QVERIFY(images.waitForFinished(30000));
    const QStringList rows = QString::fromUtf8(images.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // A second picture, such as a chart cut into pieces, would add a row and fail here.
    QCOMPARE(rows.size(), 3); // two heading lines, one picture
    const QStringList cells = rows.at(2).simplified().split(' ');
    // After simplified() has collapsed the runs of spaces, cells 12 and 13 are pdfimages' columns
    // x-ppi and y-ppi.
    QVERIFY2(cells.at(12).toInt() >= 290 && cells.at(13).toInt() >= 290, qPrintable(rows.at(2)));
    QCOMPARE(printed.image.deviceIndependentSize().toSize(), window);

    // On white, with no blue of a selection in the code box.
    QCOMPARE(printed.image.pixelColor(3, 3), QColor(Qt::white));
    // The box's place and size are logical, so both are scaled to the picture's device pixels
    // before the loop reads them.
    const QRect box(codeBox->mapTo(w.get(), QPoint()) * printed.image.devicePixelRatio(),
                    codeBox->size() * printed.image.devicePixelRatio());
    int blue = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = printed.image.pixelColor(x, y);
            // Adds 1 for a pixel that is strongly blue and weak in red. A colour of (50, 140, 200)
            // counts; white does not, its red being 255.
            blue += c.blue() > 150 && c.red() < 120;
        }
    QCOMPARE(blue, 0);

    // In the middle of the sheet: the margins around the picture alike on either side.
    QProcess page;
    // Without an output name pdftoppm writes the page to standard output, as a grey image that
    // QImage can load. At 30 dots an inch it stays small enough to scan pixel by pixel.
    page.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-gray"), pdf});
    QVERIFY(page.waitForFinished(30000));
    QImage sheetImage;
    QVERIFY(sheetImage.loadFromData(page.readAllStandardOutput()));
    // Landscape for these wide charts.
    QCOMPARE(sheetImage.width() > sheetImage.height(), window.width() > window.height());
    // Where the picture's own ink lies in it, and where on the sheet: the picture's place follows, and its
    // margins must be alike.
    const auto inkOf = [](const QImage& image) {
        // Starts as a null rectangle, which a union ignores, and grows by each pixel darker than
        // 200. An image without ink leaves it null, which the check further down catches before
        // its width is divided by.
        QRect ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 200)
                    ink |= QRect(x, y, 1, 1);
        return ink;
    };
    const QRect onSheet = inkOf(sheetImage);
    const QRect inPicture = inkOf(printed.image);
    QVERIFY(!onSheet.isEmpty() && !inPicture.isEmpty());
    // Sheet pixels for one picture pixel. With ink 300 wide on the sheet and 3000 in the picture,
    // k is 0.1; if the ink starts at 20 on the sheet and at 100 in the picture, the picture itself
    // starts at 20 - 100 * 0.1 = 10.
    const qreal k = qreal(onSheet.width()) / inPicture.width();
    const qreal pictureLeft = onSheet.left() - inPicture.left() * k;
    const qreal pictureTop = onSheet.top() - inPicture.top() * k;
    // What is left beyond the picture's far edge: on a sheet 350 wide, a picture of 3300 starting
    // at 10 ends at 340 and leaves 10, the same as on the left.
    const qreal right = sheetImage.width() - (pictureLeft + printed.image.width() * k);
    const qreal bottom = sheetImage.height() - (pictureTop + printed.image.height() * k);
    // Three pixels at 30 dots an inch are a tenth of an inch, which leaves room for the coarse
    // rendering.
    QVERIFY2(qAbs(pictureLeft - right) <= 3 && qAbs(pictureTop - bottom) <= 3,
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(pictureLeft).arg(right).arg(pictureTop).arg(bottom)));
}

// The clinic's address with its telephone number and a code with a hyphen, as the sheet draws them: each
// reads from its left among the Persian words.
void TestCharts::numbersDrawnLeftToRight()
{
    Frm3 chart2;
    activate(&chart2);
    auto* address = qobject_cast<FittedLabel*>(child<QLabel>(&chart2, "Label1_6"));
    QVERIFY(address);
    // After Persian letters the Unicode bidirectional rules would by themselves draw the two
    // groups of digits in swapped order, 0100 before 555.
    address->setText(QStringLiteral("خيابان نمونه، پلاک 12، تلفن: 555-0100"));
    // Reads shown().text, the string as it is drawn, and not text(), which is what was set.
    QVERIFY2(DrawnOrder::readsLeftToRight(address->shown().text, QStringLiteral("555-0100"), address->font()),
             qPrintable(address->shown().text));
    chart2.setParticular(0, QStringLiteral("A-7"));
    auto* code = qobject_cast<FittedLabel*>(chart2.particularLabel(0));
    // The Persian word is put in front so that the code is judged inside a right-to-left line, not
    // on its own.
    QVERIFY(DrawnOrder::readsLeftToRight(QStringLiteral("کد: ") + code->shown().text, QStringLiteral("A-7"),
                                         code->font()));
}

void TestCharts::longParticularsEndInAnEllipsis_data()
{
    QTest::addColumn<QString>("lastName");
    // Forty letters each.
    QTest::newRow("Persian") << QStringLiteral("طباطبايي اصفهاني نژاد کاظمي شيراز زادگان");
    QTest::newRow("Latin") << QStringLiteral("Mueller (ex-Berlin) von Hohenstein-Walde");
}

// A name longer than its box keeps its first letters and ends in "…", at no less than 7 points, on chart 1
// (a box of the header) and chart 2 (a label of the particulars).
void TestCharts::longParticularsEndInAnEllipsis()
{
    QFETCH(QString, lastName);
    QCOMPARE(lastName.size(), 40);
    const auto check = [&](const FittedText::Fitted& shown, const QString& whole, int width) {
        const QString drawn = WithoutIsolates(shown.text);
        // The marks that isolate a direction are taken out first, or the last character might be
        // one of them and not the ellipsis.
        QVERIFY2(!shown.whole && drawn.endsWith(QChar(0x2026)), qPrintable(drawn));
        // Without the ellipsis, and any space before it, the rest has to be the beginning of the
        // name. More than four characters rules out a text shortened to almost nothing.
        QVERIFY2(whole.startsWith(drawn.chopped(1).trimmed()) && drawn.size() > 4, qPrintable(drawn));
        // A QFont gives -1 for the unit it was not set in, so a size in points fails the second
        // test and one in pixels the first; either may pass.
        QVERIFY(shown.font.pointSizeF() >= 7 || shown.font.pixelSize() >= 9);
        QVERIFY(QFontMetricsF(shown.font).horizontalAdvance(shown.text) <= width);
    };

    Frm2 chart1;
    // The lambda is called on the spot and only builds the sheet; scores and code keep their
    // defaults.
    chart1.setSheet([&] {
        Scoring::HandedSheet sheet;
        sheet.examinee.FName = QStringLiteral("مريم");
        sheet.examinee.LName = lastName;
        return sheet;
    }());
    activate(&chart1);
    // Box 18 holds the last name alone, whereas particular 1 of chart 2 holds first and last name
    // together.
    auto* box = qobject_cast<FittedLineEdit*>(chart1.fieldBox(18));
    QVERIFY(box);
    box->clearFocus();
    check(box->shown(), lastName, box->width());

    Frm3 chart2;
    activate(&chart2);
    chart2.setParticular(1, QStringLiteral("مريم ") + lastName);
    auto* label = qobject_cast<FittedLabel*>(chart2.particularLabel(1));
    QVERIFY(label);
    // Only the drawn text is shortened: text() still gives the full name to whoever reads the
    // label.
    QCOMPARE(label->text(), QStringLiteral("مريم ") + lastName);
    check(label->shown(), QStringLiteral("مريم ") + lastName, label->width());
}

QTEST_MAIN(TestCharts)
#include "test_charts.moc"
