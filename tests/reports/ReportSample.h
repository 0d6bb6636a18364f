/*
 * Fixed data for the two reports, in the form in which the report code takes it. scoreReport() and
 * itemLists() fill one DataRPrint and one DR2 from the caption, score and item-list functions
 * above them. Those functions share one index: entry n of the captions, scores and lists belongs
 * to the same scale, so reordering one means reordering the rest. Scores and lists are written out
 * as results of the answer pattern and must change together with it.
 */
#pragma once

#include "ReportData.h"

// One examinee answered by a known pattern, for the report tests, the benchmark and the screenshots:
// item n answered ((n - 1) mod 6) + 1, so 1 to 6 in turn, and items 200 to 205 left empty.
namespace Sample {
// The captions as the scoring window writes them, and with "is" written without blanks around the hyphen.
inline ScaleTexts windowCaptions()
{
    // The position here is the scale number that the tests use, from 0 for ed to 15 for is.
    return {QStringLiteral("ed /محروميت هيجاني"),
            QStringLiteral("ab / رهاشدگي"),
            QStringLiteral("ma / بي اعتمادي بد رفتاري"),
            QStringLiteral("si /انزواي اجتماعي"),
            QStringLiteral("ds /نقص - شرم"),
            QStringLiteral("su /ناخوشايندي اجتماعي"),
            QStringLiteral("fa /شکست"),
            QStringLiteral("di /وابستگي - بي کفايتي"),
            QStringLiteral("vh/ آسيب پذيري در برابر ضرر و بيماري"),
            QStringLiteral("em / گرفتار"),
            QStringLiteral("sb / اطاعت"),
            QStringLiteral("ss / ايثار"),
            QStringLiteral("ei /بازداري هيجاني"),
            QStringLiteral("us /معيارهاي سرسختانه"),
            QStringLiteral("et / استحقاق"),
            QStringLiteral("is /خويشتن داري - خودانضباطي ناکافي")};
}

inline ScaleTexts listCaptions()
{
    ScaleTexts c = windowCaptions();
    // Only the last scale differs between the two caption sets.
    c[15] = QStringLiteral("is /خويشتن داري-خودانضباطي ناکافي");
    return c;
}

// Each score is the sum of the pattern's answers over the scale's items. For ab, items 10 to 27
// are three full turns of 1 to 6, 3 x 21 = 63. For is, items 191 to 205, only 191 to 199 count:
// 5+6+1+2+3+4+5+6+1 = 33.
inline ScaleTexts patternScores()
{
    return {QStringLiteral("27"), QStringLiteral("63"), QStringLiteral("60"), QStringLiteral("39"),
            QStringLiteral("48"), QStringLiteral("36"), QStringLiteral("27"), QStringLiteral("57"),
            QStringLiteral("45"), QStringLiteral("40"), QStringLiteral("35"), QStringLiteral("58"),
            QStringLiteral("33"), QStringLiteral("56"), QStringLiteral("37"), QStringLiteral("33")};
}

// Items with n mod 6 = 5, split by scale. The last is 197, because 203 falls among the empty
// items. Each number has a blank before it and a comma after it, the last one too.
inline ScaleTexts patternRated5()
{
    return {QStringLiteral(" 5,"),        QStringLiteral(" 11, 17, 23,"),    QStringLiteral(" 29, 35, 41,"),
            QStringLiteral(" 47, 53,"),   QStringLiteral(" 59, 65,"),        QStringLiteral(" 71, 77,"),
            QStringLiteral(" 83,"),       QStringLiteral(" 89, 95, 101,"),   QStringLiteral(" 107, 113,"),
            QStringLiteral(" 119, 125,"), QStringLiteral(" 131, 137,"),      QStringLiteral(" 143, 149,"),
            QStringLiteral(" 155, 161,"), QStringLiteral(" 167, 173, 179,"), QStringLiteral(" 185,"),
            QStringLiteral(" 191, 197,")};
}

// Items that 6 divides, in the same format; 198 is the last, as 204 is left empty.
inline ScaleTexts patternRated6()
{
    return {QStringLiteral(" 6,"),        QStringLiteral(" 12, 18, 24,"),  QStringLiteral(" 30, 36, 42,"),
            QStringLiteral(" 48, 54,"),   QStringLiteral(" 60, 66,"),      QStringLiteral(" 72, 78,"),
            QStringLiteral(" 84,"),       QStringLiteral(" 90, 96, 102,"), QStringLiteral(" 108, 114,"),
            QStringLiteral(" 120, 126,"), QStringLiteral(" 132,"),         QStringLiteral(" 138, 144, 150,"),
            QStringLiteral(" 156, 162,"), QStringLiteral(" 168, 174,"),    QStringLiteral(" 180, 186,"),
            QStringLiteral(" 192, 198,")};
}

inline const QString ClinicName = QStringLiteral("مرکز مشاوره روان آرا");
inline const QString ClinicAddress = QStringLiteral("خيابان نمونه، کوچه دوم، پلاک 12");

inline DataRPrint scoreReport()
{
    DataRPrint d;
    d.clinicName = ClinicName;
    d.address = ClinicAddress;
    d.firstName = QStringLiteral("مريم");
    d.lastName = QStringLiteral("کاظمي");
    d.age = QStringLiteral("34");
    d.education = QStringLiteral("ليسانس");
    d.date = QStringLiteral("1402/08/05");
    d.captions = windowCaptions();
    d.scores = patternScores();
    return d;
}

inline DR2 itemLists()
{
    DR2 d;
    d.firstName = QStringLiteral("مريم");
    d.lastName = QStringLiteral("کاظمي");
    d.sex = QStringLiteral("زن");
    d.age = QStringLiteral("34");
    d.marital = QStringLiteral("متاهل");
    d.education = QStringLiteral("ليسانس");
    d.date = QStringLiteral("1402/08/05");
    d.occupation = QStringLiteral("معلم");
    // Items 200 to 205 make six.
    d.unanswered = QStringLiteral("6");
    d.captions = listCaptions();
    d.rated5 = patternRated5();
    d.rated6 = patternRated6();
    return d;
}
} // namespace Sample
