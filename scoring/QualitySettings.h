#pragma once

#include "ResponseQuality.h"
#include "Result.h"

#include <QString>

#include <optional>

class ExamineeStore;

// The review thresholds as the clinic keeps them, and the items' times, read through the examinee store,
// so every workstation of a clinic flags by the same values.
namespace QualitySettings {
// The clinic's thresholds; the default for each one never set (also in files not yet upgraded to keep
// them).
[[nodiscard]] ResultOf<Scoring::ReviewThresholds> read(ExamineeStore& store);
// Keeps the thresholds, each change in the audit trail, all four or none.
[[nodiscard]] Result write(ExamineeStore& store, const Scoring::ReviewThresholds& thresholds);
// The seconds spent on each item of the examinee's current answers; nothing where none were recorded.
[[nodiscard]] ResultOf<std::optional<Scoring::ItemSeconds>> itemSeconds(ExamineeStore& store,
                                                                       const QString& code);
} // namespace QualitySettings
