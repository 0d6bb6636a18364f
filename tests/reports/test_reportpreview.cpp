// The report previews as the scoring window opens them: beside it, never blocking it, printing, saving a PDF
// file, and saying so when something fails.
#include "Dialogs.h"
#include "Fonts.h"
#include "PdfText.h"
#include "ReportPreview.h"
#include "ReportSample.h"
#include "Version.h"

#include <QApplication>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QProcess>
#include <QtTest>

namespace {
// The text is compared whole, so its trailing space counts too.
const QString ScoreNotice =
    QStringLiteral("ابتدا روي جستجو کليک کرده سپس کد آزمودني را وارد کنيد بعد روي پرينت کليک کنيد ");

// Only visible previews count, so one that is closed but still waits for its deletion is left out.
// The order is whatever QApplication reports, and the one test that compares the whole list has a
// single preview open.
QList<ReportPreview*> openPreviews()
{
    QList<ReportPreview*> all;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* p = qobject_cast<ReportPreview*>(w); p && p->isVisible())
            all << p;
    }
    return all;
}

// A missing button ends this helper alone: QVERIFY2 records the failure and returns before the
// null pointer is clicked, while the calling test runs on.
void press(QWidget* preview, const char* name)
{
    auto* b = preview->findChild<QPushButton*>(QLatin1String(name));
    QVERIFY2(b, name);
    b->click();
}
} // namespace

// Each test gets its own scoring window and an emptied dialog record. The settings of Dialogs and
// PrinterSeam outlive a test, so cleanup puts them back.
class TestReportPreview : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void scoreReportNeedsAScoredExaminee();
    void previewBesideTheScoringWindow_data();
    void previewBesideTheScoringWindow();
    void itemListsOpenAnyNumberOfTimes();
    void noRowNoPreview();
    void savePdf();
    void savePdfCancelled();
    void savePdfFailureIsTold();
    void printWithoutPrinterIsTold();
    void printGoesToThePrinter();
    void printFailureIsTold();
    void pageSetUpFromThePreview();
    void closeButton();

private:
    // One folder serves the whole run, so files saved by earlier tests are still there in later
    // ones. The tests keep apart by using different file names.
    QTemporaryDir m_dir;
    QWidget* m_scoring = nullptr;
};

void TestReportPreview::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so a machine without pdftotext gives
    // one message instead of a row of mismatches.
    QVERIFY2(PdfText::available(), "pdftotext (poppler-utils) is needed to read the reports back");
    Fonts::InstallSubstitutions();
}

void TestReportPreview::init()
{
    Dialogs::setRecording(true);
    Dialogs::clearShown();
    // One printer is named for every test, so results do not hang on those installed on the
    // machine.
    PrinterSeam::setPrinters(QStringList{QStringLiteral("Office")});
    m_scoring = new QWidget;
    m_scoring->setObjectName(QStringLiteral("FrmkLID"));
    m_scoring->show();
}

void TestReportPreview::cleanup()
{
    delete m_scoring; // takes its previews with it
    m_scoring = nullptr;
    // A preview still open here would be one that the scoring window does not own.
    QVERIFY(openPreviews().isEmpty());
    PrinterSeam::setPrinters(std::nullopt);
    PrinterSeam::setPrintToFile(QString());
    Dialogs::setRecording(false);
}

void TestReportPreview::scoreReportNeedsAScoredExaminee()
{
    // Other tests open a preview from the same sample with true as the second argument, so here
    // the flag alone brings the notice and the nullptr.
    QCOMPARE(Reports::OpenScoreReport(m_scoring, false, Sample::scoreReport()), nullptr);
    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(Dialogs::shown()[0].kind, QStringLiteral("notice"));
    QCOMPARE(Dialogs::shown()[0].text, ScoreNotice);
    QVERIFY(openPreviews().isEmpty());
}

void TestReportPreview::previewBesideTheScoringWindow_data()
{
    // The rows column is both the number of data rows handed in and the number of pages expected:
    // two clinic rows give two pages.
    QTest::addColumn<bool>("scoreReport");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("name");
    QTest::newRow("score report") << true << 1 << QStringLiteral("DataRPrint");
    QTest::newRow("item-lists report") << false << 1 << QStringLiteral("DR2");
    QTest::newRow("item-lists report, two clinic rows") << false << 2 << QStringLiteral("DR2");
}

void TestReportPreview::previewBesideTheScoringWindow()
{
    QFETCH(bool, scoreReport);
    QFETCH(int, rows);
    QFETCH(QString, name);
    DataRPrint s = Sample::scoreReport();
    DR2 l = Sample::itemLists();
    s.rows = l.rows = rows;
    ReportPreview* preview = scoreReport ? Reports::OpenScoreReport(m_scoring, true, s)
                                         : Reports::OpenItemListsReport(m_scoring, l);
    QVERIFY(preview);
    QCOMPARE(openPreviews(), QList<ReportPreview*>{preview});
    QCOMPARE(preview->objectName(), name);
    QVERIFY(preview->isWindow());
    QCOMPARE(preview->windowModality(), Qt::NonModal);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(m_scoring->isEnabled());
    // Retried while events run, as the count may be reached only after the window has opened.
    QTRY_COMPARE(preview->preview()->pageCount(), rows);
    QVERIFY(Dialogs::shown().isEmpty());
}

void TestReportPreview::itemListsOpenAnyNumberOfTimes()
{
    DR2 first = Sample::itemLists();
    ReportPreview* a = Reports::OpenItemListsReport(m_scoring, first);
    // Changed between the two openings: if the first preview still read this struct, both would
    // show 205.
    first.unanswered = QStringLiteral("205");
    ReportPreview* b = Reports::OpenItemListsReport(m_scoring, first);
    QVERIFY(a && b && a != b);
    QCOMPARE(openPreviews().size(), 2);
    // Each preview keeps the values it was opened with: here the unanswered count.
    const QRectF count = PdfText::onA4(QRectF(3120, 2910, 1260, 390), QSizeF(11445, 14430));
    // The expected text also names the file, so 6.pdf and 205.pdf do not overwrite each other. The
    // file name is set before each press, because the save dialog's answer is taken from there.
    for (auto [preview, shown] : {std::pair{a, QStringLiteral("6")}, std::pair{b, QStringLiteral("205")}}) {
        const QString path = m_dir.filePath(shown + QStringLiteral(".pdf"));
        Dialogs::setNextFileName(path);
        press(preview, "cmdSavePdf");
        QCOMPARE(PdfText::region(path, count), shown);
    }
}

void TestReportPreview::noRowNoPreview()
{
    // With zero rows the caller gets nullptr and one message, so a null result is normal even with
    // a valid parent window.
    DR2 none = Sample::itemLists();
    none.rows = 0;
    QCOMPARE(Reports::OpenItemListsReport(m_scoring, none), nullptr);
    QVERIFY(openPreviews().isEmpty());
    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(Dialogs::shown()[0].kind, QStringLiteral("message"));
    QCOMPARE(Dialogs::shown()[0].title, AppTitle);
}

void TestReportPreview::savePdf()
{
    ReportPreview* preview = Reports::OpenScoreReport(m_scoring, true, Sample::scoreReport());
    QVERIFY(preview);
    // Chosen without a suffix but read back below as saved.pdf, so the preview has to add the
    // ending.
    const QString chosen = m_dir.filePath(QStringLiteral("saved"));
    Dialogs::setNextFileName(chosen);
    press(preview, "cmdSavePdf");

    QCOMPARE(Dialogs::shown().size(), 1);
    const Dialogs::Shown save = Dialogs::shown()[0];
    QCOMPARE(save.kind, QStringLiteral("save"));
    // The record joins three parts with '|': the second is the suggested file name, ending in the
    // examinee's name, and the third is the file filter.
    const QStringList setup = save.text.split(QLatin1Char('|'));
    QCOMPARE(setup.size(), 3);
    QVERIFY2(setup[1].endsWith(QStringLiteral("مريم کاظمي.pdf")), qPrintable(setup[1]));
    QCOMPARE(setup[2], QStringLiteral("PDF (*.pdf)"));

    const QString text = PdfText::layout(chosen + QStringLiteral(".pdf"));
    QVERIFY(text.contains(PdfText::comparable(Sample::ClinicName)));
    QVERIFY(text.contains(QStringLiteral("1402/08/05")));
}

void TestReportPreview::savePdfCancelled()
{
    ReportPreview* preview = Reports::OpenItemListsReport(m_scoring, Sample::itemLists());
    QVERIFY(preview);
    // Earlier tests may have left files here, so the listing is compared with one taken just
    // before the press, not with an empty one.
    const QStringList before = QDir(m_dir.path()).entryList(QDir::Files);
    Dialogs::setNextFileName(QString());
    press(preview, "cmdSavePdf");
    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(Dialogs::shown()[0].kind, QStringLiteral("save"));
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), before);
}

void TestReportPreview::savePdfFailureIsTold()
{
    ReportPreview* preview = Reports::OpenScoreReport(m_scoring, true, Sample::scoreReport());
    QVERIFY(preview);
    // The folder does not exist, so the file cannot be created. Two records follow in order: the
    // save dialog at 0, then the message at 1 with the path in the platform's own separators.
    const QString nowhere = m_dir.filePath(QStringLiteral("no such folder/report.pdf"));
    Dialogs::setNextFileName(nowhere);
    press(preview, "cmdSavePdf");
    QCOMPARE(Dialogs::shown().size(), 2);
    const Dialogs::Shown told = Dialogs::shown()[1];
    QCOMPARE(told.kind, QStringLiteral("message"));
    QCOMPARE(told.title, AppTitle);
    QVERIFY2(told.text.contains(QDir::toNativeSeparators(nowhere)), qPrintable(told.text));
    QVERIFY(preview->isVisible());
}

void TestReportPreview::printWithoutPrinterIsTold()
{
    ReportPreview* preview = Reports::OpenScoreReport(m_scoring, true, Sample::scoreReport());
    QVERIFY(preview);
    // Emptied once the preview is open, so the lack of a printer has to be noticed at the press.
    // Output still goes to a file: a job started all the same would leave never.pdf behind and
    // fail the last check.
    PrinterSeam::setPrinters(QStringList{});
    const QString path = m_dir.filePath(QStringLiteral("never.pdf"));
    PrinterSeam::setPrintToFile(path);
    press(preview, "cmdPrint");
    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(Dialogs::shown()[0].kind, QStringLiteral("message"));
    QCOMPARE(Dialogs::shown()[0].title, AppTitle);
    QVERIFY(Dialogs::shown()[0].text.contains(QStringLiteral("چاپگر")));
    QVERIFY(!QFile::exists(path));
}

void TestReportPreview::printGoesToThePrinter()
{
    ReportPreview* preview = Reports::OpenItemListsReport(m_scoring, Sample::itemLists());
    QVERIFY(preview);
    const QString path = m_dir.filePath(QStringLiteral("printed.pdf"));
    PrinterSeam::setPrintToFile(path);
    press(preview, "cmdPrint");
    QVERIFY(Dialogs::shown().isEmpty());
    const QString text = PdfText::layout(path);
    for (const QString& list : Sample::patternRated6()) {
        // Item numbers as the page shows them, right to left.
        QStringList entries = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
        // A list such as "3,8,12" is expected as ",12 ,8 ,3": walked from its end, each number
        // trimmed and given a leading comma, then joined with spaces. An empty piece after a
        // trailing comma has already been dropped.
        QStringList shown;
        for (auto it = entries.crbegin(); it != entries.crend(); ++it)
            shown << QLatin1Char(',') + it->trimmed();
        QVERIFY2(text.contains(shown.join(QLatin1Char(' '))), qPrintable(list));
    }
    // The job carries the report's and the examinee's name, as the printer's queue shows it.
    QProcess info;
    // Poppler's pdfinfo prints the document's title on a line starting "Title:", and mid(6) cuts
    // those six characters off. If the tool cannot start, waitForFinished returns false and the
    // test ends there.
    info.start(QStringLiteral("pdfinfo"), {path});
    QVERIFY(info.waitForFinished(30000));
    QString title;
    for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Title:")))
            title = line.mid(6).trimmed();
    }
    const DR2 lists = Sample::itemLists();
    QCOMPARE(title, QStringLiteral("گزارش عبارات - ") + lists.firstName + QLatin1Char(' ') + lists.lastName);
}

void TestReportPreview::printFailureIsTold()
{
    ReportPreview* preview = Reports::OpenScoreReport(m_scoring, true, Sample::scoreReport());
    QVERIFY(preview);
    // A printer is present here, so the message has to come from the job itself, which cannot
    // write into a folder that does not exist.
    PrinterSeam::setPrintToFile(m_dir.filePath(QStringLiteral("no such folder/printed.pdf")));
    press(preview, "cmdPrint");
    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(Dialogs::shown()[0].kind, QStringLiteral("message"));
    QCOMPARE(Dialogs::shown()[0].title, AppTitle);
    QVERIFY(Dialogs::shown()[0].text.contains(QStringLiteral("چاپ گزارش انجام نشد")));
}

void TestReportPreview::pageSetUpFromThePreview()
{
    ReportPreview* preview = Reports::OpenItemListsReport(m_scoring, Sample::itemLists());
    QVERIFY(preview);
    bool opened = false;
    // Queued before the press, because the press returns only once the dialog is closed. The timer
    // fires in the dialog's own event loop, notes that it is visible and accepts it; with nobody
    // to close the dialog, the test would wait there.
    QTimer::singleShot(0, preview, [&] {
        auto* dialog = preview->findChild<QPageSetupDialog*>();
        opened = dialog && dialog->isVisible();
        if (dialog)
            dialog->accept();
    });
    press(preview, "cmdPageSetup");
    QVERIFY(opened);
    QTRY_COMPARE(preview->preview()->pageCount(), 1);
}

void TestReportPreview::closeButton()
{
    QPointer<ReportPreview> preview = Reports::OpenScoreReport(m_scoring, true, Sample::scoreReport());
    QVERIFY(preview);
    press(preview, "cmdClose");
    // The QPointer turns null when the preview is destroyed, so a window that was merely hidden
    // would fail. Retrying lets a deferred deletion run first.
    QTRY_VERIFY(preview.isNull());
    QVERIFY(m_scoring->isVisible());
}

// A Q_OBJECT class inside a .cpp file needs its .moc file included after the class, or its
// meta-object code is missing at link time.
QTEST_MAIN(TestReportPreview)
#include "test_reportpreview.moc"
