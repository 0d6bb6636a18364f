#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVector>

// The records of a file in rows of fields, the first one the header: a CSV file's records or a sheet's
// rows. The import reads every record twice (checked, then written), so a reader goes back to its first
// record on rewind().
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
};
