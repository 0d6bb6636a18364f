#pragma once

#include "Examinee.h"

#include <QLatin1String>
#include <QMap>
#include <QString>

#include <array>
#include <optional>

// How carefully an examinee's current answers look to have been given: indices read from the answers
// alone (and from the items' times where they were recorded). They sit beside the scores and never change
// them. Pure computation: no widget, no database.
namespace Scoring {

// Seconds spent on each item, by item number; items without a time are absent.
using ItemSeconds = QMap<int, double>;

struct QualityIndices
{
    // The longest run of consecutive items with the same response; an item without one ends a run.
    int longString = 0;
    // The standard deviation of the responses (n - 1); empty with fewer than two.
    std::optional<double> irv;
    // The Spearman-Brown corrected correlation of the scales' odd-positioned and even-positioned item
    // means, at least -1; empty where it cannot be computed.
    std::optional<double> evenOdd;
    // The count of items with a response (a stored 1 to 6).
    int responses = 0;
    // From the items' times: their median, and how many took under FastItemSeconds. Empty without times.
    std::optional<double> medianSeconds;
    std::optional<int> fastItems;
};

// An item answered in less time than this was hardly read.
constexpr double FastItemSeconds = 2.0;

// The indices of one examinee's answers; times, where given, by item (a time that is negative, not a
// number or of no item is left out).
[[nodiscard]] QualityIndices ResponseQuality(const ExamineeAnswers& answers,
                                             const std::optional<ItemSeconds>& times = std::nullopt);

// Two decimals, half away from zero ("0.93", "-1.00"); the empty text for an empty value.
[[nodiscard]] QString TwoDecimals(const std::optional<double>& value);

// Where an index asks for a second look at the answers before the profile is read. A flag says only that:
// it never hides or changes a score.
struct ReviewThresholds
{
    int longStringAbove; // a longer run of one response
    double irvBelow;     // less spread of the responses
    double evenOddBelow; // less agreement of the scales' two halves
    int fastItemsAbove;  // more items answered too fast to be read
};

namespace Detail {
constexpr int longestScale()
{
    int most = 0;
    for (const Questionnaire::Scale& s : Questionnaire::Scales)
        most = most < s.itemCount ? s.itemCount : most;
    return most;
}
} // namespace Detail

// The defaults, with their reasons in the documentation of the indices: a run longer than the longest
// scale carries one answer across scales of different content; a spread under half a point is nearly one
// answer throughout; halves agreeing less than 0.30 is the common cut for careless answering; and more
// than a tenth of the questionnaire answered in under two seconds an item.
inline constexpr ReviewThresholds DefaultReviewThresholds{Detail::longestScale(), 0.5, 0.30,
                                                          Questionnaire::ItemCount / 10};

struct ReviewFlags
{
    bool longString = false;
    bool irv = false;
    bool evenOdd = false;
    bool fastItems = false;
};

// The indices past their thresholds; an empty index is never flagged.
[[nodiscard]] ReviewFlags ToReview(const QualityIndices& indices,
                                   const ReviewThresholds& thresholds = DefaultReviewThresholds);

// The four thresholds one by one, as the clinic keeps them (every workstation reads the same) and as the
// settings offer them.
enum class Threshold
{
    LongString,
    Irv,
    EvenOdd,
    FastItems,
};
struct ThresholdRule
{
    Threshold which;
    QLatin1String name; // the clinic's value it is kept under
    double lowest;      // the values that make sense, both included
    double highest;
    bool whole; // a count of items, no fraction
};
// A longer run than the questionnaire, or more fast items than it has, never flags: the highest values
// switch a flag off. No spread of 1-to-6 answers reaches 3.
inline constexpr std::array<ThresholdRule, 4> ThresholdRules{{
    {Threshold::LongString, QLatin1String("quality/longstring"), 1, Questionnaire::ItemCount, true},
    {Threshold::Irv, QLatin1String("quality/irv"), 0, 3, false},
    {Threshold::EvenOdd, QLatin1String("quality/evenodd"), -1, 1, false},
    {Threshold::FastItems, QLatin1String("quality/fastitems"), 0, Questionnaire::ItemCount, true},
}};

[[nodiscard]] double ThresholdValue(const ReviewThresholds& thresholds, Threshold which);
void SetThreshold(ReviewThresholds& thresholds, Threshold which, double value);
// As kept and shown: a count in digits ("18"), a spread or agreement with two decimals ("0.50").
[[nodiscard]] QString ThresholdText(const ReviewThresholds& thresholds, Threshold which);
// A kept or typed text as the threshold's value: a number within its range, whole where it counts items,
// in Latin or Persian digits with "." or "٫" before the decimals; nothing for any other text.
[[nodiscard]] std::optional<double> ReadThreshold(Threshold which, const QString& text);
// The thresholds from the clinic's kept texts by name: one never kept, or kept as text that is not a value
// of it, stays at its default.
[[nodiscard]] ReviewThresholds ThresholdsOf(const QMap<QString, QString>& kept);

// The six indices in the order the window and the report show them.
enum class QualityIndex
{
    Responses,
    LongString,
    Irv,
    EvenOdd,
    MedianSeconds,
    FastItems,
};
constexpr int QualityIndexCount = 6;
// An index as shown: its figure (two decimals for IRV, EvenOdd and MedianSeconds; empty where it is
// undefined) and whether it asks for review.
struct ShownIndex
{
    QualityIndex which;
    QString figure;
    bool review = false;
};
[[nodiscard]] std::array<ShownIndex, QualityIndexCount> ShownIndices(const QualityIndices& indices,
                                                                     const ReviewThresholds& thresholds);
// The threshold an index is flagged by; nothing for the two that have none (Responses, MedianSeconds).
[[nodiscard]] std::optional<Threshold> ThresholdOf(QualityIndex index);

} // namespace Scoring
