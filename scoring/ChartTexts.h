/*
 * Fixes the Persian wording of the charts as constants: field labels, legends, buttons, table
 * headings and print job names. Each is an inline variable, so the sources that include the header
 * share one object instead of holding copies. The words mix Arabic yeh (ي) with Persian kaf (ک),
 * and text typed with Persian yeh (ی) does not compare equal to them.
 */
#pragma once

#include <QString>

// The texts the charts show, as the clinic has always seen them.
namespace ChartTexts {
// In this group the colon is stored before the word, in the Sheet texts after it. The side it is
// drawn on follows the paragraph direction, so the two groups cannot stand in for each other.
inline const QString Chart1Code = QStringLiteral(":کد");
inline const QString Chart1FName = QStringLiteral(" :نام");
inline const QString Chart1LName = QStringLiteral(" :نام خانوادگي");
inline const QString Chart1Jens = QStringLiteral(" :جنس");
inline const QString Chart1Sen = QStringLiteral(" :سن");
inline const QString Chart1Taahol = QStringLiteral(" :وضعيت تاهل");
inline const QString Chart1Tahsil = QStringLiteral(" :ميزان تحصيلات");
inline const QString Chart1Date = QStringLiteral(":تاريخ");
inline const QString Chart1Time = QStringLiteral(" :ساعت");
inline const QString LegendAbove = QStringLiteral("محدوده نمره بالاتر از نمره برش");
inline const QString LegendBelow = QStringLiteral("محدوده نمره پايين تر از نمره برش");
inline const QString Print1 = QStringLiteral("پرينت");
inline const QString Draw = QStringLiteral("رسم نمودار");
inline const QString Exit = QStringLiteral("خروج");
inline const QString Print23 = QStringLiteral("چاپ نمودار");
inline const QString Product = QStringLiteral("Kelvra");
inline const QString SheetCode = QStringLiteral("کد:");
inline const QString SheetName = QStringLiteral("نام و نام خانوادگي:");
inline const QString SheetAge = QStringLiteral("سن:");
inline const QString SheetMarital = QStringLiteral("تاهل:");
inline const QString SheetSex = QStringLiteral("جنس:");
inline const QString SheetEducation = QStringLiteral("تحصيلات:");
inline const QString SheetGroup = QStringLiteral("گروه:");
inline const QString SheetDate = QStringLiteral("تاريخ:");
inline const QString HeadingScales = QStringLiteral("طرحواره ها");
inline const QString HeadingScore2 = QStringLiteral("نمره");
// Reads "raw score", which tells it from the percentage heading; HeadingScore2 says only "score".
inline const QString HeadingScore3 = QStringLiteral("نمره خام");
inline const QString HeadingPercent = QStringLiteral("درصد");

// The charts' print jobs, named as the scoring window's buttons name the charts.
inline const QString JobChart1 = QStringLiteral("نمودار 1");
inline const QString JobChart2 = QStringLiteral("نمودار 2");
inline const QString JobChart3 = QStringLiteral("نمودار 3");

// Kelvra's own line under the product name.
inline const QString Programmer = QStringLiteral("طراحي و برنامه نويسي: گروه نرم افزاري Kelvra");
} // namespace ChartTexts
