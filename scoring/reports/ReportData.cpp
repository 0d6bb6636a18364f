#include "ReportData.h"

#include "ScoringEngine.h"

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
