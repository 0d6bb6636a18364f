/*
 * Turns a scored answer sheet, or a comparison of two administrations, into plain structs of
 * finished text that the reports print as they stand. Each builder fills a fresh struct and
 * returns it by value, so nothing is kept between calls. Scale data is copied by index, which
 * makes the scale order of the source arrays the order on paper. For the comparison, the headings,
 * the cells and the table geometry share one column numbering, so a change to one must be carried
 * into the others.
 */
#include "ReportData.h"

#include "ComparisonSheet.h"
#include "ScoringEngine.h"

namespace {
// The captions of the indices on the score report's second page, in the order the window shows them.
QString qualityCaption(Scoring::QualityIndex index)
{
    using Scoring::QualityIndex;
    switch (index) {
    case QualityIndex::Responses:
        return QStringLiteral("تعداد پاسخ ها");
    case QualityIndex::LongString:
        return QStringLiteral("بلندترين رشته پاسخ يکسان");
    case QualityIndex::Irv:
        return QStringLiteral("پراکندگي پاسخ ها (انحراف معيار)");
    case QualityIndex::EvenOdd:
        return QStringLiteral("همساني نيمه هاي زوج و فرد");
    case QualityIndex::MedianSeconds:
        return QStringLiteral("ميانه زمان هر سوال (ثانيه)");
    case QualityIndex::FastItems:
        return QStringLiteral("سوالات پاسخ داده در کمتر از 2 ثانيه");
    }
    // Reached only for a value outside the cases above; the row then prints with an empty caption.
    return QString();
}

const QString NoFigure = QStringLiteral("—");
const QString Above = QStringLiteral("بيش از %1");
const QString Below = QStringLiteral("کمتر از %1");
const QString ToReview = QStringLiteral("بررسي");
} // namespace

// Row order and the review decision come from ShownIndices; only the wording is chosen here.
QList<QualityRow> QualityRowsOf(const Scoring::QualityIndices& indices, const Scoring::ReviewThresholds& thresholds)
{
    QList<QualityRow> rows;
    for (const Scoring::ShownIndex& shown : Scoring::ShownIndices(indices, thresholds)) {
        QualityRow row;
        row.caption = qualityCaption(shown.which);
        row.figure = shown.figure.isEmpty() ? NoFigure : shown.figure;
        if (const std::optional<Scoring::Threshold> t = Scoring::ThresholdOf(shown.which)) {
            // These two ask for review when the figure is too high, the other indices with a
            // threshold when it is too low. The choice affects only the printed wording, so it
            // must agree with the test that sets shown.review.
            const bool above = *t == Scoring::Threshold::LongString || *t == Scoring::Threshold::FastItems;
            row.limit = (above ? Above : Below).arg(Scoring::ThresholdText(thresholds, *t));
        }
        row.mark = shown.review ? ToReview : QString();
        rows << row;
    }
    return rows;
}

DataRPrint ScoreReportOf(const Scoring::HandedSheet& sheet, int rows)
{
    DataRPrint data;
    data.rows = rows;
    data.clinicName = sheet.clinicName;
    data.address = sheet.clinicAddress;
    data.firstName = sheet.examinee.FName;
    data.lastName = sheet.examinee.LName;
    data.age = sheet.examinee.Sen;
    data.education = sheet.examinee.Tahsil;
    data.date = sheet.examinee.Date;
    // Captions and scores are paired by k alone, so ScaleTable and scored.raw must run in the same
    // scale order.
    for (int k = 0; k < ReportScaleCount; ++k) {
        data.captions[k] = Scoring::ScaleTable[k].caption.toString();
        data.scores[k] = Scoring::RawScoreText(sheet.scored.raw[k]);
    }
    data.quality = QualityRowsOf(sheet.quality, sheet.thresholds);
    return data;
}

DR2 ItemListsOf(const Scoring::HandedSheet& sheet, int rows, const QByteArray& logo, bool logoShown)
{
    DR2 data;
    data.rows = rows;
    const Particulars& p = sheet.examinee;
    data.firstName = p.FName;
    data.lastName = p.LName;
    data.sex = p.Jens;
    data.age = p.Sen;
    data.marital = p.Taahol;
    data.education = p.Tahsil;
    data.date = p.Date;
    data.occupation = p.Time;
    data.unanswered = QString::number(sheet.scored.unansweredCount);
    for (int k = 0; k < ReportScaleCount; ++k) {
        // Uses chartCaption, not the caption that the score report prints for the same scale.
        data.captions[k] = Scoring::ScaleTable[k].chartCaption.toString();
        data.rated5[k] = sheet.scored.rated5[k];
        data.rated6[k] = sheet.scored.rated6[k];
    }
    data.logo = logo;
    data.logoShown = logoShown;
    return data;
}

const std::array<QString, CompareColumnCount>& CompareHeadings()
{
    // Built once, on the first call, and kept until the program ends, so callers may hold the
    // reference.
    static const std::array<QString, CompareColumnCount> headings{
        QStringLiteral("طرحواره"),     QStringLiteral("نمره پيشين"), QStringLiteral("نمره کنوني"),
        QStringLiteral("تغيير"),       QStringLiteral("RCI"),        QStringLiteral("نتيجه"),
        QStringLiteral("منبع SD و r"),
    };
    return headings;
}

DRCompare ComparisonReportOf(const Scoring::ComparisonSheet& sheet, const Particulars& examinee,
                             const QString& clinicName)
{
    DRCompare data;
    data.clinicName = clinicName;
    data.name = examinee.FName + QLatin1Char(' ') + examinee.LName;
    data.code = examinee.Code;
    data.earlierName = sheet.earlierName;
    data.currentName = sheet.currentName;
    data.headings = CompareHeadings();
    for (int k = 0; k < ReportScaleCount; ++k) {
        const Scoring::ComparisonRow& r = sheet.rows[k];
        // The values must follow the order of CompareHeadings, since a cell's position here is its
        // column number.
        data.cells[k] = {r.caption, r.earlier, r.current, r.change, r.rci, r.mark, r.source};
    }
    data.sources = sheet.sources;
    data.notes = sheet.notes;
    return data;
}

// Column must be 0 to 6, as it indexes widths unchecked. Columns are counted from the right edge:
// column 2 starts at 11025 - 2900 - 1000 = 7125 and, being 1000 wide, has its left edge at 6125.
QRectF CompareCell(int row, int column)
{
    // Right to left: the scale's caption, the four figures, the result and the source.
    static constexpr qreal widths[CompareColumnCount] = {2900, 1000, 1000, 900, 900, 1900, 1700};
    // The widths add up to 10300, so the table's left edge lies at 725; widening a column moves
    // that edge further left.
    constexpr qreal right = 11025;
    constexpr qreal tableTop = 2760;
    constexpr qreal headingHeight = 480;
    constexpr qreal rowHeight = 430;
    qreal r = right;
    for (int c = 0; c < column; ++c)
        r -= widths[c];
    // Row 0 starts right below the headings, at 2760 + 480 = 3240, and row 3 at 3240 + 3 * 430 =
    // 4530.
    const qreal top = row < 0 ? tableTop : tableTop + headingHeight + row * rowHeight;
    return QRectF(r - widths[column], top, widths[column], row < 0 ? headingHeight : rowHeight);
}
