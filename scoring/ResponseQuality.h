#pragma once

#include "Examinee.h"

#include <QMap>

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

} // namespace Scoring
