#pragma once

#include "Report.h"

#include <QPrinter>
#include <QStringList>
#include <QWidget>

#include <optional>

class QPrintPreviewWidget;

// The preview of one report: a window of its own beside the scoring window, from which the report is
// printed, its page set up or saved as a PDF file. It holds its own copy of the values, so a later
// selection in the scoring window does not change a preview already open. It deletes itself on close.
class ReportPreview final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReportPreview)

public:
    explicit ReportPreview(const Report& report, QWidget* parent = nullptr);
    ~ReportPreview() override;

    const Report& report() const { return m_report; }
    QPrintPreviewWidget* preview() const { return m_preview; }

    // The buttons' actions.
    void printReport();
    void setUpPage();
    void savePdf();

private:
    void paintPages(QPrinter* printer);
    void failed(const QString& what, const QString& why);

    Report m_report;
    QPrinter m_printer;
    QPrintPreviewWidget* m_preview = nullptr;
    bool m_previewFailed = false;
};

// Seam for printing, which a test cannot click through: the printers the machine is taken to have, and a
// PDF file that takes the place of the print dialog and the printer.
class PrinterSeam
{
public:
    // nullopt: the machine's own list.
    static void setPrinters(const std::optional<QStringList>& names);
    static QStringList printers();
    // Non-empty: printing writes this PDF file without asking.
    static void setPrintToFile(const QString& path);
    static QString printToFile();
};

namespace Reports {
// "پرينت" of the scoring window: without a scored examinee the notice asking for a selection first, and
// nothing else; otherwise the score report in its preview. Returns the preview, or nullptr when none opened
// (after telling the user why). On a preview the caller clears its scored flag and disables the button.
ReportPreview* OpenScoreReport(QWidget* scoringWindow, bool scored, const DataRPrint& data);
// "نمرات طرحواره ها": the item-lists report in its preview; nullptr when none opened (the user was told).
ReportPreview* OpenItemListsReport(QWidget* scoringWindow, const DR2& data);
// The comparison window's "پرينت مقايسه": the comparison report in its preview; nullptr when none opened.
ReportPreview* OpenComparisonReport(QWidget* window, const DRCompare& data);
} // namespace Reports
