#include "TableRows.h"

#include <QtEndian>

namespace Migration {

Cell Cell::ofInteger(qint64 value)
{
    Cell c;
    c.kind = Kind::Integer;
    c.integer = value;
    return c;
}

Cell Cell::ofText(const QString& value)
{
    Cell c;
    c.kind = Kind::Text;
    // A null QString would be bound as SQL null.
    c.text = value.isNull() ? QStringLiteral("") : value;
    return c;
}

Cell Cell::ofBytes(const QByteArray& value)
{
    Cell c;
    c.kind = Kind::Bytes;
    c.bytes = value.isNull() ? QByteArray("", 0) : value;
    return c;
}

TableSummer::TableSummer(const QString& table) : m_table(table), m_hash(QCryptographicHash::Sha256) {}

namespace {
void addNumber(QCryptographicHash& hash, qint64 value)
{
    const qint64 big = qToBigEndian(value);
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&big), sizeof big));
}

void addMarked(QCryptographicHash& hash, char mark, QByteArrayView bytes)
{
    hash.addData(QByteArrayView(&mark, 1));
    addNumber(hash, bytes.size());
    hash.addData(bytes);
}
} // namespace

void TableSummer::add(const Row& row)
{
    ++m_rows;
    const char rowMark = 'R';
    m_hash.addData(QByteArrayView(&rowMark, 1));
    addNumber(m_hash, row.id);
    addNumber(m_hash, row.cells.size());
    for (const Cell& cell : row.cells) {
        switch (cell.kind) {
        case Cell::Kind::Null: {
            const char mark = 'N';
            m_hash.addData(QByteArrayView(&mark, 1));
            break;
        }
        case Cell::Kind::Integer: {
            const char mark = 'I';
            m_hash.addData(QByteArrayView(&mark, 1));
            addNumber(m_hash, cell.integer);
            break;
        }
        case Cell::Kind::Text:
            addMarked(m_hash, 'T', cell.text.toUtf8());
            break;
        case Cell::Kind::Bytes:
            addMarked(m_hash, 'B', cell.bytes);
            break;
        }
    }
}

TableSum TableSummer::sum()
{
    return {m_table, m_rows, m_hash.result()};
}

Comparison CompareSums(const QList<TableSum>& from, const QList<TableSum>& to, const QString& fromName,
                       const QString& toName)
{
    Comparison c;
    c.same = from.size() == to.size();
    const QString line = QStringLiteral("%1 %2 %3  %4");
    c.report = line.arg(QStringLiteral("table"), -8)
                   .arg(fromName, 9)
                   .arg(toName, 9)
                   .arg(QStringLiteral("SHA-256 of the rows in ID order")) +
               QLatin1Char('\n');
    for (qsizetype i = 0; i < std::max(from.size(), to.size()); ++i) {
        const TableSum a = i < from.size() ? from.at(i) : TableSum{to.at(i).table, 0, {}};
        const TableSum b = i < to.size() ? to.at(i) : TableSum{from.at(i).table, 0, {}};
        const bool same = a.table == b.table && a.rows == b.rows && a.sha256 == b.sha256 && i < from.size() &&
                          i < to.size();
        c.same = c.same && same;
        QString sums;
        if (a.sha256 == b.sha256)
            sums = QString::fromLatin1(a.sha256.toHex());
        else
            sums = QStringLiteral("%1 %2, %3 %4")
                       .arg(fromName, QString::fromLatin1(a.sha256.toHex()), toName,
                            QString::fromLatin1(b.sha256.toHex()));
        c.report += line.arg(a.table, -8).arg(a.rows, 9).arg(b.rows, 9).arg(sums);
        if (!same)
            c.report += QStringLiteral("  DIFFERENT");
        c.report += QLatin1Char('\n');
    }
    c.report += c.same ? QStringLiteral("Every table holds the same rows on both sides.")
                       : QStringLiteral("The %1 and the %2 do not hold the same rows.").arg(fromName, toName);
    return c;
}

} // namespace Migration
