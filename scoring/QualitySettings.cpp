/*
 * Carries review thresholds and item times between the examinee store and the scoring types.
 * read() and write() walk the same ThresholdRules table, so a rule's name is its key in both
 * directions. NotFound from the store counts as nothing kept; other failures go back to the
 * caller.
 */
#include "QualitySettings.h"

#include "ExamineeStore.h"

namespace QualitySettings {

ResultOf<Scoring::ReviewThresholds> read(ExamineeStore& store)
{
    QMap<QString, QString> kept;
    for (const Scoring::ThresholdRule& rule : Scoring::ThresholdRules) {
        const ResultOf<std::optional<QString>> value = store.clinicValue(rule.name);
        // A folder whose files keep no clinic values yet flags by the defaults.
        if (value.result().is(FailureKind::NotFound))
            return Scoring::DefaultReviewThresholds;
        if (!value)
            return value.result();
        // A rule without a value is left out of the map, and ThresholdsOf() works from what is
        // there.
        if (value.value())
            kept.insert(rule.name, *value.value());
    }
    return Scoring::ThresholdsOf(kept);
}

Result write(ExamineeStore& store, const Scoring::ReviewThresholds& thresholds)
{
    QMap<QString, QString> values;
    for (const Scoring::ThresholdRule& rule : Scoring::ThresholdRules)
        values.insert(rule.name, Scoring::ThresholdText(thresholds, rule.which));
    return store.setClinicValues(values);
}

ResultOf<std::optional<Scoring::ItemSeconds>> itemSeconds(ExamineeStore& store, const QString& code)
{
    const ResultOf<ItemTimes> times = store.itemTimes(code);
    if (times.result().is(FailureKind::NotFound))
        return std::optional<Scoring::ItemSeconds>();
    if (!times)
        return times.result();
    if (times.value().isEmpty())
        return std::optional<Scoring::ItemSeconds>();
    Scoring::ItemSeconds seconds;
    // The floating divisor keeps fractions of a second: a stored 2500 becomes 2.5.
    for (auto it = times.value().cbegin(); it != times.value().cend(); ++it)
        seconds.insert(it.key(), it.value() / 1000.0);
    return std::make_optional(seconds);
}

} // namespace QualitySettings
