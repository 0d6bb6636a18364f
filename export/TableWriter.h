#pragma once

#include "Result.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>

// Writers of one table of rows to the file formats clinics and researchers open: CSV for any spreadsheet,
// XLSX for Excel and LibreOffice, SPSS .sav for SPSS, PSPP and R. Each writes row by row, so memory does
// not grow with the number of rows, into a temporary file beside the target that replaces it only when
// the whole table is written.
namespace Export {

enum class Format { Csv, Xlsx, Sav, Dta };

// Format from its usual file suffix or its name on the command line ("csv", "xlsx", "sav", "dta").
[[nodiscard]] std::optional<Format> FormatNamed(const QString& name);

enum class ColumnKind {
    Text,   // stored text, kept as text everywhere (a code 007 stays 007)
    Answer, // a stored answer: empty, 0 to 6 as numbers, any other text kept apart
    Number, // a computed number: a score, a percentage, a count
    Date,   // a day, its cell's number the days since 1970-01-01: a date in every format, empty when none
};

struct Column
{
    QString name;    // a variable name: ASCII letters, digits and underscores, starting with a letter
    QString caption; // the Persian caption: the codebook's, and the variable label of a .sav
    ColumnKind kind = ColumnKind::Text;
    // The width of a text column in UTF-8 bytes, for formats that fix a string width up front.
    int textBytes = 1;
    // Decimal places a .sav file shows of a Number column: 0 for scores and counts.
    int decimals = 2;
};

// The labels a .sav file gives the answer values, and the value standing for stored text that is no
// answer.
struct AnswerLabels
{
    QVector<QPair<int, QString>> values; // value, label
    int invalidValue = 9;
    QString invalidLabel;
};

// One row: for Text and Answer columns the stored text (empty for an empty field), for Number columns
// the number. A Number column whose cell is empty is written as missing.
struct Cell
{
    QString text;
    std::optional<double> number;
    static Cell ofText(const QString& t) { return Cell{t, std::nullopt}; }
    static Cell ofNumber(double n) { return Cell{QString(), n}; }
};
using Row = QVector<Cell>;

class TableWriter
{
public:
    virtual ~TableWriter() = default;
    // Called once, with the exact number of rows that will follow (a .sav header states it).
    virtual Result begin(const QVector<Column>& columns, qint64 rowCount) = 0;
    virtual Result write(const Row& row) = 0;
    // Completes the file and puts it in place of the target. Without a successful finish nothing is left
    // behind and an earlier target stays as it was.
    virtual Result finish() = 0;
};

// Whether a spreadsheet would evaluate a text opening a cell (=, +, -, @, a tab or a carriage return first):
// a CSV for spreadsheets writes such a text after an apostrophe, which an import takes off again.
[[nodiscard]] bool StartsFormula(const QString& text);

struct WriterOptions
{
    AnswerLabels answerLabels;
    bool rightToLeft = true; // the sheet's direction in an .xlsx file
    QString sheetName = QStringLiteral("Data"); // the rows' sheet in an .xlsx file
    // Rows of text an .xlsx file carries on a second sheet "Codebook", the first row its header; none
    // when empty.
    QVector<QStringList> codebook;
    // A CSV for spreadsheets: text beginning with =, +, -, @, a tab or a carriage return gets a leading
    // apostrophe, so that no spreadsheet takes it for a formula.
    bool forSpreadsheet = false;
};

[[nodiscard]] std::unique_ptr<TableWriter> OpenWriter(Format format, const QString& target,
                                                      const WriterOptions& options = {});

} // namespace Export
