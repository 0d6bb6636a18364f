#pragma once

#include "ReliableChange.h"
#include "Result.h"
#include "ReaderApart.h"
#include "StoreChoice.h"

#include <QString>

#include <functional>
#include <optional>

class ExamineeStore;
class QObject;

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

// Where the figures are read from, taken on the windows' thread for a thread of their own.
using Source = ReaderApart::Source;
[[nodiscard]] Source sourceNow();

// Asked of another thread to end a reading under way early (its connection interrupted).
using StopReading = ReadingStop;

// The figures as compute() gives them, read on a connection of the caller's own, for a thread other than
// the windows': the file opened read-only (one snapshot for both reads), or a connection of its own to
// the server in a read-only transaction, every call bounded as the windows' calls are
// (Database::answerWait()). A reading stopped ends as a failure.
[[nodiscard]] ResultOf<Scoring::ClinicStatistics> computeApart(const Source& source, StopReading* stop = nullptr);

// Hands the figures to onReady: at once when they are kept and still hold (true is returned), else once
// a thread of their own has worked them out, on the windows' thread, and only while context lives. One
// working out serves every window that asks meanwhile; its figures are kept as current() keeps them.
bool whenReady(QObject* context, std::function<void(const ResultOf<Scoring::ClinicStatistics>&)> onReady);
// Whether figures are being worked out in their thread now.
[[nodiscard]] bool working();

// Forgets the kept figures, and stops a working out under way (its windows get nothing).
void forget();

// The clinician's SD and r of each scale, kept among the settings every workstation shares (the store's
// clinic values, each change audited) under these names: "rci/ed/sd", "rci/ed/r", ...
[[nodiscard]] QString SdSetting(int scale);
[[nodiscard]] QString ReliabilitySetting(int scale);
// A value as it is kept: a decimal number with a point ("12.5", "0.85"); empty text for none.
[[nodiscard]] QString ValueText(const std::optional<double>& value);
// The number a kept or typed text stands for (a point or the Persian decimal separator, Persian or
// Arabic-Indic digits allowed); none for empty text or text that is no finite number.
[[nodiscard]] std::optional<double> ValueOf(const QString& text);
// The values entered for every scale; none for a file whose upgrade was put off.
[[nodiscard]] ResultOf<Scoring::EnteredNorms> entered(ExamineeStore& store);

} // namespace ClinicNorms
