#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVector>

// The records of a file in rows of fields, the first one the header: a CSV file's records or a sheet's
// rows. A reader goes back to its first record on rewind(), for an import that must write its rows again.
class RecordReader
{
public:
    virtual ~RecordReader() = default;

    enum class Step
    {
        Record,
        End,
        Malformed, // error() says what and where; the reading ends there
    };
    [[nodiscard]] virtual Step next() = 0;
    // The fields of the record just read, as UTF-8 bytes, valid until the next call.
    virtual const QVector<QByteArrayView>& fields() const = 0;
    // Where the record just read is, as its reader shows it: the line a CSV record begins on, the number of
    // a sheet's row.
    virtual qint64 line() const = 0;
    virtual const QString& error() const = 0;
    // Back to the first record.
    virtual void rewind() = 0;
    // How many records the file holds, the header among them, as far as the reader can tell before it has
    // read them (a progress bar's length); -1 when it cannot.
    virtual qint64 expectedRecords() const { return -1; }
};
