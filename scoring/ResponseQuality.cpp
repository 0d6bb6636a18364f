/*
 * Turns one examinee's stored answers, and the items' times where given, into response-quality
 * figures, then compares those figures with adjustable limits to decide what to flag. The answers
 * are walked once for runs and spread and again, scale by scale, for the agreement of the two
 * halves. Limits start from the defaults, are overridden by kept texts that pass the range check,
 * and then feed the flags. The display rows are built last, from the figures and flags together.
 * Nothing is cached between calls.
 */
#include "ResponseQuality.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace Scoring {

namespace {

// 1 to 6 for a response; 0 for "0", other text and an empty field.
int responseOf(const ExamineeAnswers& answers, int item)
{
    const StoredAnswer& a = answers.at(item);
    return a.kind() == StoredAnswer::Kind::Rated ? a.rating() : 0;
}

// Means of 1-6 responses are apart by at least 1/(18 × 17) when they differ; anything below this is
// rounding in the sums, not variance.
constexpr double NoVariance = 1e-9;

std::optional<double> evenOddOf(const ExamineeAnswers& answers)
{
    std::vector<double> oddMeans, evenMeans;
    oddMeans.reserve(Questionnaire::ScaleCount);
    evenMeans.reserve(Questionnaire::ScaleCount);
    for (const Questionnaire::Scale& s : Questionnaire::Scales) {
        std::array<int, 2> sum{}, count{};
        for (int item = s.firstItem; item <= s.lastItem; ++item) {
            const int r = responseOf(answers, item);
            if (r == 0)
                continue;
            // The scale's first item is its position 1, odd.
            const int half = (item - s.firstItem) % 2;
            sum[half] += r;
            ++count[half];
        }
        // A scale with an empty half is dropped from both vectors, which avoids a division by zero
        // and keeps index i meaning the same scale in each.
        if (count[0] == 0 || count[1] == 0)
            continue;
        oddMeans.push_back(double(sum[0]) / count[0]);
        evenMeans.push_back(double(sum[1]) / count[1]);
    }
    const std::size_t n = oddMeans.size();
    // Two pairs always lie on a straight line, so their correlation would be 1 or -1 whatever the
    // answers were.
    if (n < 3)
        return std::nullopt;
    double mx = 0, my = 0;
    for (std::size_t i = 0; i < n; ++i) {
        mx += oddMeans[i];
        my += evenMeans[i];
    }
    mx /= n;
    my /= n;
    double sxx = 0, syy = 0, sxy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double dx = oddMeans[i] - mx, dy = evenMeans[i] - my;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    // Without spread on either side the divisor below would be zero or mere rounding noise.
    if (sxx < NoVariance || syy < NoVariance)
        return std::nullopt;
    const double r = std::clamp(sxy / std::sqrt(sxx * syy), -1.0, 1.0);
    // At r = -1 the correction divides by zero; so close to it that the sums cannot tell is the same.
    if (1.0 + r < 1e-12)
        return std::nullopt;
    // r = 0.5 gives 1.0 / 1.5 = 0.67. Below r = -1/3 the quotient drops under -1 (r = -0.5 gives
    // -2), hence the floor.
    return std::max(-1.0, 2.0 * r / (1.0 + r));
}

} // namespace

QualityIndices ResponseQuality(const ExamineeAnswers& answers, const std::optional<ItemSeconds>& times)
{
    QualityIndices q;
    // Integer sums keep the standard deviation exact where every response is the same.
    long long sum = 0, squares = 0;
    int run = 0, previous = 0;
    for (int item = 1; item <= Questionnaire::ItemCount; ++item) {
        const int r = responseOf(answers, item);
        if (r == 0) {
            // With previous also set to 0 below, the next response cannot continue the old run: 4,
            // 4, none, 4 gives runs 1, 2, 0, 1 and a longest run of 2.
            run = 0;
        } else {
            run = r == previous ? run + 1 : 1;
            ++q.responses;
            sum += r;
            squares += r * r;
        }
        previous = r;
        q.longString = std::max(q.longString, run);
    }
    if (q.responses >= 2) {
        const long long n = q.responses;
        // This is the n - 1 variance without a rounded mean: 1, 1, 4 gives (3 × 18 - 6 × 6) / (3 ×
        // 2) = 3. The divisor needs at least two responses.
        const double variance = double(n * squares - sum * sum) / double(n * (n - 1));
        q.irv = std::sqrt(variance);
    }
    q.evenOdd = evenOddOf(answers);

    if (times) {
        std::vector<double> seconds;
        seconds.reserve(times->size());
        for (auto it = times->cbegin(); it != times->cend(); ++it) {
            // Sorting needs comparable values, and a NaN would break its ordering. Times count
            // here whether or not the item has a response.
            if (Questionnaire::IsItem(it.key()) && std::isfinite(it.value()) && it.value() >= 0)
                seconds.push_back(it.value());
        }
        if (!seconds.empty()) {
            std::sort(seconds.begin(), seconds.end());
            const std::size_t m = seconds.size();
            // Sorted times 1.5, 2, 3, 8 give the median (2 + 3) / 2 = 2.5. Only 1.5 is then a fast
            // item, as exactly 2 seconds is not under the limit.
            q.medianSeconds = m % 2 ? seconds[m / 2] : (seconds[m / 2 - 1] + seconds[m / 2]) / 2.0;
            q.fastItems = int(
                std::count_if(seconds.begin(), seconds.end(), [](double s) { return s < FastItemSeconds; }));
        }
    }
    return q;
}

QString TwoDecimals(const std::optional<double>& value)
{
    if (!value)
        return QString();
    // std::round takes halves away from zero; adding 0 turns a rounded -0 into 0.
    const double hundredths = std::round(*value * 100.0) + 0.0;
    return QString::number(hundredths / 100.0, 'f', 2);
}

// The comparisons are strict, so a figure equal to its threshold is not flagged. Optional figures
// are tested for a value before they are dereferenced.
ReviewFlags ToReview(const QualityIndices& q, const ReviewThresholds& t)
{
    ReviewFlags f;
    f.longString = q.longString > t.longStringAbove;
    f.irv = q.irv && *q.irv < t.irvBelow;
    f.evenOdd = q.evenOdd && *q.evenOdd < t.evenOddBelow;
    f.fastItems = q.fastItems && *q.fastItems > t.fastItemsAbove;
    return f;
}

double ThresholdValue(const ReviewThresholds& t, Threshold which)
{
    switch (which) {
    case Threshold::LongString:
        return t.longStringAbove;
    case Threshold::Irv:
        return t.irvBelow;
    case Threshold::EvenOdd:
        return t.evenOddBelow;
    case Threshold::FastItems:
        return t.fastItemsAbove;
    }
    return 0;
}

// Stores the value without a range check; ThresholdsOf passes only what ReadThreshold accepted.
// Counts are rounded to the nearest integer.
void SetThreshold(ReviewThresholds& t, Threshold which, double value)
{
    switch (which) {
    case Threshold::LongString:
        t.longStringAbove = int(std::lround(value));
        break;
    case Threshold::Irv:
        t.irvBelow = value;
        break;
    case Threshold::EvenOdd:
        t.evenOddBelow = value;
        break;
    case Threshold::FastItems:
        t.fastItemsAbove = int(std::lround(value));
        break;
    }
}

namespace {
const ThresholdRule& ruleOf(Threshold which)
{
    for (const ThresholdRule& rule : ThresholdRules) {
        if (rule.which == which)
            return rule;
    }
    return ThresholdRules.front();
}
} // namespace

// The text can be read back by ReadThreshold, but a fractional threshold keeps two decimals only:
// 0.304 becomes "0.30".
QString ThresholdText(const ReviewThresholds& t, Threshold which)
{
    const double value = ThresholdValue(t, which);
    return ruleOf(which).whole ? QString::number(std::lround(value)) : TwoDecimals(value);
}

std::optional<double> ReadThreshold(Threshold which, const QString& text)
{
    QString latin = text.trimmed();
    // Digits are mapped by their offset from the zero of their block, so "۱۸" becomes "18" before
    // the number is parsed.
    for (QChar& c : latin) {
        if (c.unicode() >= 0x06F0 && c.unicode() <= 0x06F9)
            c = QChar('0' + (c.unicode() - 0x06F0));
        else if (c.unicode() >= 0x0660 && c.unicode() <= 0x0669)
            c = QChar('0' + (c.unicode() - 0x0660));
        else if (c.unicode() == 0x066B)
            c = QLatin1Char('.');
        else if (c.unicode() == 0x2212)
            c = QLatin1Char('-');
    }
    // Only a plain decimal: no exponent, no group separators, no "inf" or "nan".
    for (QChar c : latin) {
        if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char('-'))
            return std::nullopt;
    }
    bool ok = false;
    const double value = latin.toDouble(&ok);
    const ThresholdRule& rule = ruleOf(which);
    if (!ok || value < rule.lowest || value > rule.highest)
        return std::nullopt;
    // "18.0" passes for a count and "18.5" does not, so the later rounding in SetThreshold never
    // changes an accepted value.
    if (rule.whole && value != std::floor(value))
        return std::nullopt;
    return value;
}

ReviewThresholds ThresholdsOf(const QMap<QString, QString>& kept)
{
    // ReviewThresholds has no member initialisers, so this copy is what gives a value to
    // thresholds without a usable kept text.
    ReviewThresholds t = DefaultReviewThresholds;
    for (const ThresholdRule& rule : ThresholdRules) {
        const auto it = kept.constFind(rule.name);
        if (it == kept.cend())
            continue;
        if (const std::optional<double> value = ReadThreshold(rule.which, it.value()))
            SetThreshold(t, rule.which, *value);
    }
    return t;
}

std::optional<Threshold> ThresholdOf(QualityIndex index)
{
    switch (index) {
    case QualityIndex::LongString:
        return Threshold::LongString;
    case QualityIndex::Irv:
        return Threshold::Irv;
    case QualityIndex::EvenOdd:
        return Threshold::EvenOdd;
    case QualityIndex::FastItems:
        return Threshold::FastItems;
    case QualityIndex::Responses:
    case QualityIndex::MedianSeconds:
        break;
    }
    return std::nullopt;
}

// The rows must follow the order of QualityIndex. A row left out would still compile, leaving a
// last element with an empty figure that claims to be Responses.
std::array<ShownIndex, QualityIndexCount> ShownIndices(const QualityIndices& q, const ReviewThresholds& t)
{
    // Flags come from the unrounded figures: a spread of 0.496 is shown as "0.50" and still
    // flagged against a limit of 0.50.
    const ReviewFlags f = ToReview(q, t);
    const auto count = [](const std::optional<int>& n) { return n ? QString::number(*n) : QString(); };
    return {{
        {QualityIndex::Responses, QString::number(q.responses), false},
        {QualityIndex::LongString, QString::number(q.longString), f.longString},
        {QualityIndex::Irv, TwoDecimals(q.irv), f.irv},
        {QualityIndex::EvenOdd, TwoDecimals(q.evenOdd), f.evenOdd},
        {QualityIndex::MedianSeconds, TwoDecimals(q.medianSeconds), false},
        {QualityIndex::FastItems, count(q.fastItems), f.fastItems},
    }};
}

} // namespace Scoring
