#pragma once

#include "RecordReader.h"

#include <memory>

// Reads another reader's records on a thread of its own, a batch ahead of the caller, so that the parse
// of a file (a workbook's XML above all) goes on while the rows read before are checked and written. A
// few batches at most are held, so memory does not grow with the file.
class ReadAhead final : public RecordReader
{
public:
    explicit ReadAhead(std::unique_ptr<RecordReader> reader);
    ~ReadAhead() override;

    [[nodiscard]] Step next() override;
    const QVector<QByteArrayView>& fields() const override { return m_fields; }
    qint64 line() const override { return m_line; }
    const QString& error() const override { return m_error; }
    void rewind() override;
    qint64 expectedRecords() const override { return m_expected; }

    struct Shared;

private:
    void start();
    void stop();

    std::unique_ptr<RecordReader> m_reader;
    std::unique_ptr<Shared> d;
    QVector<QByteArrayView> m_fields;
    qint64 m_line = 0;
    QString m_error;
    qint64 m_expected = -1;
};
