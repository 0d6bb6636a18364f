#pragma once

#include "RecordReader.h"

#include <QByteArray>

// Reads the records of CSV text (RFC 4180): fields parted by commas, records by CR LF or LF; a field in
// double quotes may hold commas, line breaks and quotes written twice. A UTF-8 byte-order mark at the
// start is skipped, blank lines are passed over. Each record is told with the line it begins on, so a
// report points at it as any text editor numbers the file; nothing is decoded here.
class CsvReader final : public RecordReader
{
public:
    // mappedFile: text is a file mapped read-only, whose pages behind the reading are let go as it goes
    // (they come back from the file when read again), so that a large file does not stay resident.
    explicit CsvReader(QByteArrayView text, bool mappedFile = false);

    [[nodiscard]] Step next() override;
    const QVector<QByteArrayView>& fields() const override { return m_fields; }
    // The line the record just read begins on, the first line being 1.
    qint64 line() const override { return m_recordLine; }
    const QString& error() const override { return m_error; }
    void rewind() override;
    // Counts the records once, for expectedRecords(): a quick pass over the text that minds quotes but
    // keeps nothing.
    void countRecords();
    qint64 expectedRecords() const override { return m_expected; }

private:
    Step malformed(qint64 line, const QString& what);
    bool lineEndAt(qsizetype pos) const;

    void releaseBehind();

    QByteArrayView m_text;
    bool m_mapped = false;
    qsizetype m_released = 0; // the mapped text before this was let go
    qsizetype m_start = 0; // past the byte-order mark
    qsizetype m_pos = 0;
    qint64 m_line = 1;
    qint64 m_recordLine = 0;
    QByteArray m_buffer; // the record's fields one after another, quotes undone
    QVector<qsizetype> m_ends;
    QVector<QByteArrayView> m_fields;
    QString m_error;
    qint64 m_expected = -1;
};
