#include "ChartMath.h"

#include "ClassicNumber.h"
#include "ScoringEngine.h"

#include <cmath>

namespace ChartMath {

namespace {
// Typed text can make a score negative; a bar never grows below its zero line.
double nonNegative(double v)
{
    return v > 0 ? v : 0;
}
} // namespace

double Chart1BarHeight(const QString& boxText)
{
    const double v = nonNegative(ReadNumber(boxText));
    // Five readings of the axis step, averaged as the chart has always done: 36.12 twips per point.
    return (36 * v + 34.5 * v + 36.4 * v + 37.5 * v + 36.2 * v) / 5;
}

double Chart1BarTop(const QString& boxText)
{
    return Chart1BaseY - Chart1BarHeight(boxText);
}

double Chart2BarWidth(const QString& scoreText)
{
    return nonNegative(ReadNumber(scoreText)) * 60;
}

QString PercentText(double percent)
{
    if (!std::isfinite(percent))
        return QStringLiteral(".");
    const bool negative = percent < 0;
    const double hundredths = std::round(std::fabs(percent) * 100);
    // Whole part and two fraction digits, exact while the hundredths fit a double's integer range.
    const double whole = std::floor(hundredths / 100);
    const int fraction = static_cast<int>(hundredths - whole * 100);
    QString text = whole > 0 ? QString::number(whole, 'f', 0) : QString();
    text += QLatin1Char('.');
    if (fraction != 0) {
        text += QLatin1Char('0' + fraction / 10);
        if (fraction % 10 != 0)
            text += QLatin1Char('0' + fraction % 10);
    }
    if (negative && hundredths > 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

QString Chart3PercentText(int scale, const QString& scoreText)
{
    return PercentText(Scoring::PercentageScore(scale, ReadNumber(scoreText)));
}

double Chart3BarWidth(const QString& shownPercent)
{
    return nonNegative(ReadNumber(shownPercent)) * 60;
}

} // namespace ChartMath
