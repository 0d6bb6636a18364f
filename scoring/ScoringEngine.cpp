/*
 * Scores an examinee in a single pass over the items: each answer becomes a number, is added to
 * its scale's sum, and is listed if it is missing, 5 or 6. Only after the pass are the sums
 * rounded to raw scores and the percentages derived from them.
 */
#include "ScoringEngine.h"

#include "ClassicNumber.h"

#include <cmath>

namespace Scoring {

namespace {
void appendListed(QString& list, int item)
{
    list += QLatin1Char(' ');
    list += QString::number(item);
    list += QLatin1Char(',');
}

void appendUnanswered(QString& list, int item)
{
    list += QLatin1Char(' ');
    list += QString::number(item);
    list += QLatin1String("  ");
}
} // namespace

StoredValue ReadStoredValue(const QString& stored)
{
    if (stored.isEmpty())
        return {false, 0};
    return {true, ReadNumber(stored)};
}

namespace {
// The scale of each item, looked up once instead of searched for every answer.
const std::array<int, ItemCount + 1>& ScaleOfEachItem()
{
    // Built on the first call and shared afterwards. Element 0 is unused, so item numbers index
    // the array directly.
    static const std::array<int, ItemCount + 1> scales = [] {
        std::array<int, ItemCount + 1> out{};
        for (int item = 1; item <= ItemCount; ++item)
            out[item] = Questionnaire::ScaleOfItem(item);
        return out;
    }();
    return scales;
}

// The kind of a stored answer already says its value; only other text is read as a number.
StoredValue ValueOf(const StoredAnswer& a)
{
    switch (a.kind()) {
    case StoredAnswer::Kind::Unanswered:
        return {false, 0};
    case StoredAnswer::Kind::Zero:
        return {true, 0};
    case StoredAnswer::Kind::Rated:
        return {true, double(a.rating())};
    case StoredAnswer::Kind::Other:
        break;
    }
    return ReadStoredValue(a.text());
}
} // namespace

ScoreSheet ScoreExaminee(const ExamineeAnswers& answers)
{
    // Both passes over the answers at once.
    const std::array<int, ItemCount + 1>& scaleOf = ScaleOfEachItem();
    ScoreSheet sheet;
    // Sums stay in double until the pass ends, since an answer read from other text need not be
    // whole: 2.4 and 2.4 give 4.8 and a raw score of 5, where rounding each first would give 4.
    std::array<double, ScaleCount> sums{};
    for (int item = 1; item <= ItemCount; ++item) {
        const StoredValue v = ValueOf(answers.at(item));
        const int k = scaleOf[item];
        sums[k] += v.value;
        if (!v.answered) {
            appendUnanswered(sheet.unanswered, item);
            ++sheet.unansweredCount;
        } else if (v.value == 5) {
            // The match is exact, so a value of 5.5 adds to the sum but enters neither list.
            appendListed(sheet.rated5[k], item);
        } else if (v.value == 6) {
            appendListed(sheet.rated6[k], item);
        }
    }
    for (int k = 0; k < ScaleCount; ++k) {
        sheet.raw[k] = static_cast<int>(std::lround(sums[k]));
        sheet.percentage[k] = PercentageScore(k, sheet.raw[k]);
    }
    return sheet;
}

QString RawScoreText(int raw)
{
    return QString::number(raw);
}

double PercentageScore(int scale, double raw)
{
    // The check must come before the table lookup, which does no bounds checking itself.
    if (scale < 0 || scale >= ScaleCount)
        return 0;
    return raw * 100.0 / ScaleTable[scale].maximum;
}

} // namespace Scoring
