#pragma once

#include "ReliableChange.h"

#include <QString>
#include <QStringList>

#include <array>

// The comparison of two administrations as the comparison window, its chart and its report show it: the
// same texts in all three. Pure: no widget, no database.
namespace Scoring {

// One scale's row.
struct ComparisonRow
{
    QString caption; // the scale's caption, as the scoring window writes it
    QString code;
    QString earlier; // raw scores
    QString current;
    QString change; // signed: "+13", "-12", "0"
    QString rci;    // two decimals, empty without an index
    QString mark;   // a reliable increase or decrease, no reliable change, or no index
    QString source; // where the SD and r came from
    // What the chart marks the scale with: ▲ a reliable increase, ▼ a reliable decrease, nothing else.
    ChangeMark chartMark = ChangeMark::NotReliable;
};

struct ComparisonSheet
{
    std::array<ComparisonRow, Questionnaire::ScaleCount> rows;
    // One line for each scale without an index, saying why (its missing items, or what SD and r lack).
    QStringList notes;
    // Where SD and r came from, over all scales, with how many examinees.
    QString sources;
    // The earlier and current administration as the window names them.
    QString earlierName;
    QString currentName;
    // Raw scores for the chart.
    std::array<int, Questionnaire::ScaleCount> earlierRaw{};
    std::array<int, Questionnaire::ScaleCount> currentRaw{};
};

[[nodiscard]] ComparisonSheet ComparisonSheetOf(const Comparison& comparison, const Norms& norms,
                                                const QString& earlierName, const QString& currentName);

// The texts of a mark, also the legends of the chart and the report.
[[nodiscard]] QString MarkText(ChangeMark mark);
[[nodiscard]] QString NoIndexText();

} // namespace Scoring
