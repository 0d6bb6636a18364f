#pragma once

#include <QString>

// The arithmetic of the three charts, in twips, apart from their windows.
namespace ChartMath {

// Chart 1: every bar stands on the middle of the base line and grows 36.12 twips per score point.
constexpr double Chart1BaseY = 6015;
// The bar height for a score box's text. A text that is no number, or a negative one, draws no bar.
[[nodiscard]] double Chart1BarHeight(const QString& boxText);
[[nodiscard]] double Chart1BarTop(const QString& boxText);

// Chart 2: 60 twips per score point from the zero line.
[[nodiscard]] double Chart2BarWidth(const QString& scoreText);

// Chart 3: a percentage written with the pattern "#########.##": no leading zero, the point always
// written, at most two fraction digits after rounding, no trailing zero (53.7, 33.33, "100.", ".").
[[nodiscard]] QString PercentText(double percent);
// The shown percentage for a scale's score label text.
[[nodiscard]] QString Chart3PercentText(int scale, const QString& scoreText);
// 60 twips per shown (rounded) percent.
[[nodiscard]] double Chart3BarWidth(const QString& shownPercent);

} // namespace ChartMath
