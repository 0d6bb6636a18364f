#pragma once

#include "ExamineeStore.h"
#include "Result.h"

#include <QString>
#include <QVector>

#include <functional>

// The import of examinees from a file in the export's own columns: the particulars as stored and the
// answers Q1 to Q205 of each row; every column the export derives (scores, percentages and the like) is
// passed over, since the store recomputes it. Every row is checked by the registration's own rules as it
// is read and written in one transaction, which lands only when every row passed (or, with skipBad, with
// the rows that passed). Used by kelvra-import; knows no widget.
namespace Import {

enum class InputFormat
{
    Csv,
    Xlsx,
};

// The rows are checked and written as they are read: done counts those written, total those there are to
// write as far as is known (the file's rows less those refused so far; 0 where the file does not tell how
// many it has). Where nothing is written (a dry run, or a row refused without skipBad) writing is false,
// done counts the rows checked and total is 0.
struct ImportProgress
{
    bool writing = false;
    qint64 done = 0;
    qint64 total = 0;
};

struct ImportOptions
{
    bool dryRun = false;  // check every row, write nothing
    bool skipBad = false; // import the rows that pass, report the others
    // Hears of the rows as they are checked and written; false cancels, and nothing is written.
    std::function<bool(const ImportProgress&)> onProgress = {};
};

enum class RefusalKind
{
    FieldCount,    // value: the row's fields; other: the header's
    NotText,       // a particular not in UTF-8
    Answer,        // value: the answer, neither empty nor 0 to 6
    Required,      // a required particular left empty
    InvisibleCode, // a code with a control character or a line break
    Date,          // value: no Solar Hijri date the calendar has
    Taken,         // value: the code, registered already
    Repeated,      // value: the code; other: the other line (row) that has it
};

// A row refused, and why: the file's line it begins on (a sheet's row), the column (empty for the row as
// a whole), the reason in English for the command line, and its kind with what it is about for a window.
struct Refusal
{
    qint64 line = 0;
    QString column;
    QString reason;
    RefusalKind kind = RefusalKind::FieldCount;
    QString value = QString();
    qint64 other = 0;
};

struct ImportOutcome
{
    // A failure when the file could not be read, has no Kelvra header, a row was refused without
    // skipBad (Invalid), or the store refused the write; nothing was written then.
    Result result = Result::success();
    qint64 rows = 0;          // the file's records below the header
    qint64 imported = 0;      // written (or, in a dry run, that would be)
    QVector<Refusal> refused; // ordered by line
    bool cancelled = false;   // by onProgress; nothing was written
};

// The file's rows: a CSV file's records, told by the line each begins on, or the rows of a workbook's data
// sheet (the sheet "Examinees", else the first), told by their row number.
[[nodiscard]] ImportOutcome ImportFile(ExamineeStore& store, const QString& file, InputFormat format,
                                       const ImportOptions& options);
[[nodiscard]] inline ImportOutcome ImportCsv(ExamineeStore& store, const QString& file,
                                             const ImportOptions& options)
{
    return ImportFile(store, file, InputFormat::Csv, options);
}

} // namespace Import
