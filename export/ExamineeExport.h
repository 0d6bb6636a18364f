#pragma once

#include "ExamineeStore.h"
#include "TableWriter.h"

#include <QDate>

#include <functional>
#include <optional>

// The export of examinees: their particulars, their 205 answers and their scores as the score sheet
// computes them, one row each, ordered by code as text, in any of the export formats. Used alike by the
// examinee list and by kelvra-export; knows no widget.
namespace Export {

// The Gregorian day of a stored registration date: year/month/day in ASCII or Persian digits, with or
// without leading zeros, a day the Solar Hijri calendar has; nothing otherwise.
[[nodiscard]] std::optional<QDate> StoredDateAsGregorian(const QString& stored);
// The stored text as a whole number (ASCII or Persian digits only); nothing otherwise.
[[nodiscard]] std::optional<int> StoredWholeNumber(const QString& stored);

// The columns in their order: the fields of IDE (Sen as a number with SenText, the stored text, beside it;
// Date followed by DateGregorian and DateValid), Q1 to Q205, the 16 raw scores, the 16 percentages as
// <scale>_pct, and Unanswered. Text widths come from the summary of the examinees exported.
// With administrations, Administration and AdministrationDate follow Group.
[[nodiscard]] QVector<Column> ExamineeColumns(const FilterSummary& summary = FilterSummary(),
                                              bool administrations = false);
// The codebook of these columns, a row each below a header: what a researcher needs to read the file.
[[nodiscard]] QVector<QStringList> ExamineeCodebook(const QVector<Column>& columns);
// Where the codebook of an export to target goes: beside it, NAME.codebook.csv for NAME.csv or NAME.sav.
[[nodiscard]] QString CodebookBeside(const QString& target);
// Writes the codebook alone to target, as a CSV.
[[nodiscard]] Result WriteCodebook(const QString& target);
// The labels a .sav file gives the answer values: the six options' captions, 0 and the stand-in for text
// that is no answer.
[[nodiscard]] AnswerLabels ExamineeAnswerLabels();

struct ExportProgress
{
    qint64 done = 0;
    qint64 total = 0;
};

// What an export ended with: the rows written, or why none were (NotFound when no examinee matches, which
// writes no file), or that it was cancelled (nothing written, an earlier file as it was).
struct ExportOutcome
{
    Result result = Result::success();
    qint64 rows = 0;
    bool nothingMatched = false;
    bool cancelled = false;
};

// Writes every examinee that passes the filter to target, his current answers, or with allAdministrations
// a row for each of his administrations. onProgress, when given, hears of every row written and returns
// false to cancel.
[[nodiscard]] ExportOutcome ExportExaminees(ExamineeStore& store, Format format, const QString& target,
                                            const ExamineeFilter& filter,
                                            const std::function<bool(const ExportProgress&)>& onProgress = {},
                                            bool forSpreadsheet = false, bool allAdministrations = false);

} // namespace Export
