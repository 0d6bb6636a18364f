#pragma once

#include "ReliableChange.h"
#include "Result.h"

class ExamineeStore;

// The clinic's spread and reliability of each scale, read from every administration in the examinee file
// (DB\DB2.mdb, or the clinic's database on a server), and kept: they are worked out again only once
// something was written since, which every write's row in the audit trail shows, whichever workstation
// wrote it.
namespace ClinicNorms {

// Every examinee's administrations, earliest first, fed to the sample.
[[nodiscard]] ResultOf<Scoring::ClinicStatistics> compute(ExamineeStore& store);

// The figures as last worked out, or worked out now when the trail has moved on since (or the clinic's
// folder or server is another). computed, when given, says whether they were worked out in this call.
[[nodiscard]] ResultOf<Scoring::ClinicStatistics> current(bool* computed = nullptr);

// Forgets the kept figures.
void forget();

} // namespace ClinicNorms
