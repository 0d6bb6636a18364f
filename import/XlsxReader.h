#pragma once

#include "RecordReader.h"

#include <QString>

#include <memory>

// The rows of a workbook's data sheet (XLSX): the sheet named "Examinees" where the workbook has one, the
// export's, else its first sheet. A cell's field is the text a spreadsheet shows of it: a text cell
// (shared, inline or a formula's text) as it is, a number as its cell's number format shows it (a code
// 12 typed as a number is "12", one formatted 000 is "012", a date in the format yyyy/mm/dd reads so), a
// truth value TRUE or FALSE. Empty cells a sheet leaves out are empty fields; rows with no value are passed
// over, as blank lines of a CSV file are. The data rows take the header's width: empty cells right of the
// last named column are dropped.
//
// The sheet is read as it is inflated, through expat, and each row is kept in a temporary file as it is
// read, so that the second reading costs neither memory nor a second parse.
class XlsxReader final : public RecordReader
{
public:
    explicit XlsxReader(const QString& file);
    ~XlsxReader() override;

    [[nodiscard]] Step next() override;
    const QVector<QByteArrayView>& fields() const override;
    // The sheet's row number, as a spreadsheet numbers the rows.
    qint64 line() const override;
    const QString& error() const override;
    void rewind() override;
    // The last row the sheet's dimension names once its reading has begun (empty rows are counted too).
    qint64 expectedRecords() const override;

    struct State;

private:
    std::unique_ptr<State> d;
};
