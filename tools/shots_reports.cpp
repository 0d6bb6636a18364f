// Both report previews, and each report's page as printed: the sample examinee, and one with long lists
// and a logo.
#include "Shots.h"

#include "Report.h"
#include "ReportPreview.h"
#include "ReportSample.h"
#include "ResponseQuality.h"

#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QPrintPreviewWidget>

namespace {
// Builds sample reports and saves them both as preview windows and as bare page images. Each
// variant starts from a fresh copy of the sample score report, so a change made for one picture
// does not show in the next. The item lists are the exception: one object serves the plain
// pictures first and is then altered for the long one, so that order has to stay.
QByteArray sampleLogo()
{
    QImage logo(240, 120, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it is filled before anything is drawn.
    logo.fill(QColor(0x1f, 0x6f, 0x8b));
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xf2, 0xc1, 0x4e));
    p.setPen(Qt::NoPen);
    // The disc covers 20 to 100 in both directions, which leaves the lines starting at x = 120
    // clear of it.
    p.drawEllipse(QPointF(60, 60), 40, 40);
    p.setPen(QPen(Qt::white, 6));
    p.drawLine(120, 40, 220, 40);
    p.drawLine(120, 80, 200, 80);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file name to take it from.
    logo.save(&buffer, "BMP");
    return bytes;
}

// Draws one page of the report into a label and saves the label. Pages count from 0, so the
// default is the first page.
void savePage(const Report& report, const QString& name, int pageOfRow = 0)
{
    QLabel page;
    const QPixmap band = QPixmap::fromImage(report.pageImage(pageOfRow, 96));
    page.setPixmap(band);
    page.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The label is exactly as large as the page image, so the picture has no margin and cuts
    // nothing off.
    page.setFixedSize(band.size());
    Shots::save(&page, name);
}
} // namespace

KELVRA_SHOTS(reports)
{
    auto* parent = new QWidget;
    // The preview may come back null; its picture is then left out and the rest goes on.
    if (ReportPreview* p = Reports::OpenScoreReport(parent, true, Sample::scoreReport())) {
        Shots::save(p, QStringLiteral("DataRPrint_preview"));
        p->close();
    }
    DR2 lists = Sample::itemLists();
    if (ReportPreview* p = Reports::OpenItemListsReport(parent, lists)) {
        Shots::save(p, QStringLiteral("DR2_preview"));
        p->close();
    }
    savePage(Report(Sample::scoreReport()), QStringLiteral("DataRPrint_page"));
    savePage(Report(lists), QStringLiteral("DR2_page"));

    DataRPrint verified = Sample::scoreReport();
    verified.verifiedOn = QStringLiteral("1403/01/06");
    savePage(Report(verified), QStringLiteral("DataRPrint_page_verified"));

    DataRPrint longScores = Sample::scoreReport();
    longScores.clinicName = QStringLiteral("مرکز خدمات روانشناسي و مشاوره خانواده روان آرا، شعبه مرکزي شهر");
    longScores.lastName = QStringLiteral("کاظمي اصفهاني نژاد");
    longScores.address += QStringLiteral("، طبقه سوم، واحد 7، کد پستي 1234567890، تلفن 555-0123");
    savePage(Report(longScores), QStringLiteral("DataRPrint_page_long"));

    // The page of response-quality indices after the scores, one index past its threshold and the times
    // not recorded.
    DataRPrint quality = Sample::scoreReport();
    Scoring::QualityIndices indices;
    // Only these four indices are set; the others, the times among them, keep their initial
    // values.
    indices.responses = 203;
    indices.longString = 22;
    indices.irv = 1.4632;
    indices.evenOdd = 0.815;
    quality.quality = QualityRowsOf(indices, Scoring::DefaultReviewThresholds);
    // Page 1 is the second page, hence "page2" in the name.
    savePage(Report(quality), QStringLiteral("DataRPrint_page2_quality"), 1);
    if (ReportPreview* p = Reports::OpenScoreReport(parent, true, quality)) {
        Shots::save(p, QStringLiteral("DataRPrint_preview_quality"));
        p->close();
    }

    lists.logo = sampleLogo();
    lists.logoShown = true;
    lists.unanswered = QStringLiteral("0");
    // Empties every scale's lists first, so that only the three filled below appear.
    for (int n = 0; n < ReportScaleCount; ++n) {
        lists.rated5[n].clear();
        lists.rated6[n].clear();
    }
    // Builds the text " 138, 139," and so on up to " 154,", 17 items in one list; the next two
    // loops add 18 and 14 items to theirs.
    for (int item = 138; item <= 154; ++item)
        lists.rated6[11] += QStringLiteral(" %1,").arg(item);
    for (int item = 10; item <= 27; ++item)
        lists.rated5[1] += QStringLiteral(" %1,").arg(item);
    for (int item = 103; item <= 116; ++item)
        lists.rated5[8] += QStringLiteral(" %1,").arg(item);
    savePage(Report(lists), QStringLiteral("DR2_page_long_logo"));
    delete parent;
}
