#pragma once

#include "ReportData.h"
#include "Result.h"

#include <QImage>
#include <QPageLayout>
#include <QSizeF>

#include <variant>

class QPagedPaintDevice;
class QPainter;

// One of the two reports, filled and ready for paper: a fixed band in twips, printed once per data row.
class Report
{
public:
    // How texts go onto the page: as characters, which a PDF keeps as text, or as glyph outlines.
    enum class Text
    {
        Characters,
        Outlines
    };

    explicit Report(const DataRPrint& data);
    explicit Report(const DR2& data);
    explicit Report(const DRCompare& data);

    // "DataRPrint" or "DR2", as the reports have always been named; "DRCompare" the comparison.
    QString name() const;
    QSizeF bandTwips() const;
    int rows() const;
    // Failure when there is no page to print (no row in the data source).
    Result printable() const;
    // A name to offer when the report is saved as a PDF file.
    QString suggestedFileName() const;

    // Draws the band with its top left corner at the painter's origin, one logical unit per twip.
    void drawBand(QPainter& painter, Text text = Text::Characters) const;
    // Pages printed for each row: the band, and for a score report with its indices the page of them.
    int pagesPerRow() const;
    // One of a row's pages (0 the band), drawn as the band is.
    void drawPage(QPainter& painter, int page, Text text = Text::Characters) const;
    // A4 portrait with the band in the middle, at its real size.
    QPageLayout defaultPageLayout() const;
    // Every page onto device, in its paintable area at 1440 twips per inch (smaller only where the
    // paper cannot hold the band). Fails when painting cannot start or a page cannot be added.
    Result print(QPagedPaintDevice& device, Text text = Text::Characters) const;
    // The PDF file at path, replaced only when it is complete.
    Result writePdf(const QString& path, const QPageLayout& layout) const;
    Result writePdf(const QString& path) const { return writePdf(path, defaultPageLayout()); }
    // One of a row's pages (0 the band) alone as a picture at dpi dots per inch, on white.
    QImage pageImage(int page, qreal dpi) const;

private:
    std::variant<DataRPrint, DR2, DRCompare> m_data;
};
