/*
 * Builds the preview windows for the three reports and carries out their buttons. Each Reports
 * function wraps its data in a Report and hands it to open, which turns away a report that cannot
 * be printed and otherwise shows a ReportPreview. The window's m_printer carries the page layout
 * shared by its actions: the preview draws on it, page setup edits it, and printing and saving a
 * PDF take the layout from it. PrinterSeam keeps one state for the whole process, which
 * printReport reads afresh at each click.
 */
#include "ReportPreview.h"

#include "Dialogs.h"
#include "Version.h"

#include <QBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include <exception>

namespace {
const QString ScoreNotice =
    QStringLiteral("ابتدا روي جستجو کليک کرده سپس کد آزمودني را وارد کنيد بعد روي پرينت کليک کنيد ");
const QString NoPrinter = QStringLiteral("هيچ چاپگري روي اين کامپيوتر نصب نيست.\nگزارش را مي توانيد با "
                                         "دکمه \"ذخيره PDF\" به صورت فايل نگه داريد.");
const QString PrintFailed = QStringLiteral("چاپ گزارش انجام نشد.");
const QString PreviewFailed = QStringLiteral("پيش نمايش گزارش ساخته نشد.");
const QString PrinterError = QStringLiteral("چاپگر خطا گزارش کرد.");

// An unset printers asks the machine, while a set but empty list means a machine without printers,
// so the two must stay distinct.
struct PrinterSeamState
{
    std::optional<QStringList> printers;
    QString file;
};

PrinterSeamState& printerSeam()
{
    static PrinterSeamState s;
    return s;
}

QPushButton* button(QWidget* parent, QBoxLayout* row, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    row->addWidget(b);
    return b;
}

// Checks printable() before any window is built, so a refused report leaves nothing on screen. The
// window returned belongs to its parent and is deleted on close; a caller must not delete it or
// count on the pointer after that.
ReportPreview* open(QWidget* parent, const Report& report)
{
    if (const Result printable = report.printable(); !printable) {
        Dialogs::message(parent, PreviewFailed + QLatin1Char('\n') + printable.message(), AppTitle,
                         QMessageBox::Warning);
        return nullptr;
    }
    try {
        auto* preview = new ReportPreview(report, parent);
        preview->show();
        preview->raise();
        preview->activateWindow();
        return preview;
    } catch (const std::exception& e) {
        Dialogs::message(parent, PreviewFailed + QStringLiteral("\n") + QString::fromLocal8Bit(e.what()),
                         AppTitle, QMessageBox::Critical);
        return nullptr;
    }
}
} // namespace

ReportPreview::ReportPreview(const Report& report, QWidget* parent)
    : QWidget(parent, Qt::Window), m_report(report), m_printer(QPrinter::HighResolution)
{
    setObjectName(report.name());
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::NonModal);
    // Any report name other than the two compared here gets the last title.
    setWindowTitle(report.name() == QLatin1String("DataRPrint") ? QStringLiteral("پيش نمايش گزارش نمرات")
                   : report.name() == QLatin1String("DRCompare") ? QStringLiteral("پيش نمايش گزارش مقايسه")
                                                                : QStringLiteral("پيش نمايش گزارش عبارات"));
    setLayoutDirection(Qt::RightToLeft);

    // When the printer refuses the whole layout, only the paper size is asked for, and the
    // orientation and margins stay the printer's own.
    if (!m_printer.setPageLayout(report.defaultPageLayout()))
        m_printer.setPageSize(report.defaultPageLayout().pageSize());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    auto* row = new QHBoxLayout;
    column->addLayout(row);
    QPushButton* print = button(this, row, "cmdPrint", QStringLiteral("چاپ..."));
    QPushButton* setup = button(this, row, "cmdPageSetup", QStringLiteral("تنظيم صفحه..."));
    QPushButton* pdf = button(this, row, "cmdSavePdf", QStringLiteral("ذخيره PDF..."));
    row->addSpacing(16);
    QPushButton* zoomIn = button(this, row, "cmdZoomIn", QStringLiteral("بزرگ نمايي"));
    QPushButton* zoomOut = button(this, row, "cmdZoomOut", QStringLiteral("کوچک نمايي"));
    QPushButton* whole = button(this, row, "cmdWholePage", QStringLiteral("تمام صفحه"));
    row->addStretch(1);
    QPushButton* close = button(this, row, "cmdClose", QStringLiteral("بستن"));

    // The widget keeps a pointer to m_printer without owning it, so a later change to that
    // printer's page shows up once updatePreview runs.
    m_preview = new QPrintPreviewWidget(&m_printer, this);
    m_preview->setObjectName(QStringLiteral("preview"));
    // The page itself is laid out left to right in twips; only its texts run right to left.
    m_preview->setLayoutDirection(Qt::LeftToRight);
    m_preview->setZoomMode(QPrintPreviewWidget::FitInView);
    column->addWidget(m_preview, 1);

    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, &ReportPreview::paintPages);
    connect(print, &QPushButton::clicked, this, &ReportPreview::printReport);
    connect(setup, &QPushButton::clicked, this, &ReportPreview::setUpPage);
    connect(pdf, &QPushButton::clicked, this, &ReportPreview::savePdf);
    // The lambda drops the bool that clicked carries; connected directly, zoomIn would take it as
    // its zoom factor instead of using its default.
    connect(zoomIn, &QPushButton::clicked, m_preview, [this] { m_preview->zoomIn(); });
    connect(zoomOut, &QPushButton::clicked, m_preview, [this] { m_preview->zoomOut(); });
    connect(whole, &QPushButton::clicked, m_preview, &QPrintPreviewWidget::fitInView);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    resize(760, 900);
}

ReportPreview::~ReportPreview() = default;

// Runs each time the preview widget asks for its pages, including after a page setup.
// m_previewFailed is not cleared again, so one window reports a failed preview at most once,
// however often it repaints.
void ReportPreview::paintPages(QPrinter* printer)
{
    // Outlines: the preview's page recorder would set each text again left to right.
    const Result painted = m_report.print(*printer, Report::Text::Outlines);
    if (painted || m_previewFailed)
        return;
    // Told once, after the preview has finished asking for its pages.
    m_previewFailed = true;
    // With this as context, the call is dropped if the window is gone before the timer fires;
    // painted is captured by value because it ends with this call.
    QTimer::singleShot(0, this, [this, painted] { failed(PreviewFailed, painted.message()); });
}

void ReportPreview::failed(const QString& what, const QString& why)
{
    Dialogs::message(this, why.isEmpty() ? what : what + QLatin1Char('\n') + why, AppTitle,
                     QMessageBox::Critical);
}

void ReportPreview::printReport()
{
    // Comes before the seam's file is looked at, so an empty printer list stops printing even when
    // a file path is set.
    if (PrinterSeam::printers().isEmpty()) {
        Dialogs::message(this, NoPrinter, AppTitle, QMessageBox::Warning);
        return;
    }
    // A printer of its own for each job: what the user picks in the print dialog does not reach
    // m_printer or the preview. The layout is copied before the dialog opens, so the dialog starts
    // from the previewed page.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(m_printer.pageLayout());
    // Named in the printer's queue as the saved file would be: the report and the examinee.
    printer.setDocName(QFileInfo(m_report.suggestedFileName()).completeBaseName());
    const QString file = PrinterSeam::printToFile();
    if (!file.isEmpty()) {
        // Set explicitly so that the output is PDF whatever suffix the path has.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
    } else {
        QPrintDialog dialog(&printer, this);
        dialog.setLayoutDirection(Qt::RightToLeft);
        if (dialog.exec() != QDialog::Accepted)
            return;
    }
    const Result printed = m_report.print(printer);
    // Two separate failures: the report could not be drawn, or it was drawn and the printer itself
    // then stands in error. The second is asked about only when the first did not happen.
    if (!printed)
        failed(PrintFailed, printed.message());
    else if (printer.printerState() == QPrinter::Error)
        failed(PrintFailed, PrinterError);
}

void ReportPreview::setUpPage()
{
    // The dialog edits m_printer itself, so an accepted change also reaches later printing and PDF
    // files.
    QPageSetupDialog dialog(&m_printer, this);
    if (dialog.exec() == QDialog::Accepted)
        m_preview->updatePreview();
}

void ReportPreview::savePdf()
{
    FileDialogSetup setup;
    setup.title = QStringLiteral("ذخيره گزارش به صورت فايل PDF");
    setup.folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    setup.remember = QStringLiteral("reports");
    setup.fileName = m_report.suggestedFileName();
    setup.filter = QStringLiteral("PDF (*.pdf)");
    QString path = Dialogs::saveFileName(this, setup);
    if (path.isEmpty())
        return;
    // "scores" becomes "scores.pdf", while a name that already has a suffix, such as "scores.txt",
    // is kept as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    const Result written = m_report.writePdf(path, m_printer.pageLayout());
    if (!written)
        Dialogs::message(this, written.message(), AppTitle, QMessageBox::Critical);
}

void PrinterSeam::setPrinters(const std::optional<QStringList>& names)
{
    printerSeam().printers = names;
}

QStringList PrinterSeam::printers()
{
    if (printerSeam().printers)
        return *printerSeam().printers;
    return QPrinterInfo::availablePrinterNames();
}

void PrinterSeam::setPrintToFile(const QString& path)
{
    printerSeam().file = path;
}

QString PrinterSeam::printToFile()
{
    return printerSeam().file;
}

ReportPreview* Reports::OpenScoreReport(QWidget* scoringWindow, bool scored, const DataRPrint& data)
{
    if (!scored) {
        Dialogs::notice(scoringWindow, ScoreNotice, 2000);
        return nullptr;
    }
    // The temporary Report lasts until open returns, which is enough because the window copies it
    // into m_report.
    return open(scoringWindow, Report(data));
}

// Takes no scored flag, unlike the score report; the printable() check in open is the only one
// made here.
ReportPreview* Reports::OpenItemListsReport(QWidget* scoringWindow, const DR2& data)
{
    return open(scoringWindow, Report(data));
}

ReportPreview* Reports::OpenComparisonReport(QWidget* window, const DRCompare& data)
{
    return open(window, Report(data));
}
