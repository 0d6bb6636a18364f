#include "ReportData.h"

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
    return QString();
}

const QString NoFigure = QStringLiteral("—");
const QString Above = QStringLiteral("بيش از %1");
const QString Below = QStringLiteral("کمتر از %1");
const QString ToReview = QStringLiteral("بررسي");
} // namespace

QList<QualityRow> QualityRowsOf(const Scoring::QualityIndices& indices, const Scoring::ReviewThresholds& thresholds)
{
    QList<QualityRow> rows;
    for (const Scoring::ShownIndex& shown : Scoring::ShownIndices(indices, thresholds)) {
        QualityRow row;
        row.caption = qualityCaption(shown.which);
        row.figure = shown.figure.isEmpty() ? NoFigure : shown.figure;
        if (const std::optional<Scoring::Threshold> t = Scoring::ThresholdOf(shown.which)) {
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
        data.captions[k] = Scoring::ScaleTable[k].chartCaption.toString();
        data.rated5[k] = sheet.scored.rated5[k];
        data.rated6[k] = sheet.scored.rated6[k];
    }
    data.logo = logo;
    data.logoShown = logoShown;
    return data;
}
