/*
 * Writes table rows in one fixed byte form and hashes them, so that two copies of a table can be
 * compared by count and sum. Both forms of add() end in the same encoding: a Row's cells are first
 * turned into Bulk values, then laid out in m_row and fed to the digest. Rows must be added in the
 * same order on both sides, and sum() comes last. CompareSums then sets the two lists of sums side
 * by side and words the report.
 */
#include "TableRows.h"

#include <QtEndian>

#include <openssl/evp.h>

#include <cstring>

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
    // Keeps an empty value apart from a null one: this array has no bytes but is not null.
    c.bytes = value.isNull() ? QByteArray("", 0) : value;
    return c;
}

// The digest context belongs to this object until the destructor frees it. Copying is forbidden
// because two copies would free the same context.
TableSummer::TableSummer(const QString& table) : m_table(table), m_hash(EVP_MD_CTX_new())
{
    EVP_DigestInit_ex(m_hash, EVP_sha256(), nullptr);
}

TableSummer::~TableSummer()
{
    EVP_MD_CTX_free(m_hash);
}

namespace {
// Written straight into the row's bytes: appended a piece at a time, the appends cost more than the hash.
char* putNumber(char* at, qint64 value)
{
    // Big-endian whatever the machine, so that both sides hash the same bytes: 258 is written as
    // six zero bytes, then 01 02. The position after the number is returned for the next write.
    qToBigEndian(value, at);
    return at + sizeof value;
}

// Writes the mark, an 8-byte length and the bytes. The length keeps neighbouring fields apart:
// "ab" then "c" gives other bytes than "a" then "bc".
char* putMarked(char* at, char mark, QByteArrayView bytes)
{
    *at++ = mark;
    at = putNumber(at, bytes.size());
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!bytes.isEmpty())
        std::memcpy(at, bytes.data(), size_t(bytes.size()));
    return at + bytes.size();
}

// The result only points at its data: text into *utf8, bytes into the cell. Both must outlive it.
Bulk::Value valueOf(const Cell& cell, QByteArray* utf8)
{
    Bulk::Value v;
    switch (cell.kind) {
    case Cell::Kind::Null:
        break;
    case Cell::Kind::Integer:
        v.kind = Bulk::Value::Kind::Integer;
        v.integer = cell.integer;
        break;
    case Cell::Kind::Text:
        v.kind = Bulk::Value::Kind::Text;
        *utf8 = cell.text.toUtf8();
        v.data = *utf8;
        break;
    case Cell::Kind::Bytes:
        v.kind = Bulk::Value::Kind::Bytes;
        v.data = cell.bytes;
        break;
    }
    return v;
}
} // namespace

void TableSummer::add(const Bulk::RowView& row)
{
    ++m_rows;
    // The mark, the ID and the field count take 17 bytes; then a null takes 1, an integer 9, and
    // text or bytes 9 plus their length. A row of a null, an integer and a two-byte text takes 17
    // + 1 + 9 + 11 = 38. This must match the writes below byte for byte, since they do not check
    // for the end of the buffer.
    qsizetype size = 1 + 8 + 8;
    for (int i = 0; i < row.count; ++i) {
        const Bulk::Value& v = row.values[i];
        size += v.kind == Bulk::Value::Kind::Null ? 1 : v.kind == Bulk::Value::Kind::Integer ? 9 : 9 + v.data.size();
    }
    m_row.resize(size);
    char* at = m_row.data();
    *at++ = 'R';
    at = putNumber(at, row.id);
    at = putNumber(at, row.count);
    for (int i = 0; i < row.count; ++i) {
        const Bulk::Value& v = row.values[i];
        switch (v.kind) {
        case Bulk::Value::Kind::Null:
            *at++ = 'N';
            break;
        case Bulk::Value::Kind::Integer:
            *at++ = 'I';
            at = putNumber(at, v.integer);
            break;
        case Bulk::Value::Kind::Text:
            at = putMarked(at, 'T', v.data);
            break;
        case Bulk::Value::Kind::Bytes:
            at = putMarked(at, 'B', v.data);
            break;
        }
    }
    EVP_DigestUpdate(m_hash, m_row.constData(), size_t(size));
}

void TableSummer::add(const Row& row)
{
    // Holds the UTF-8 bytes that values points into, so it has to live until the other add() has
    // hashed the row.
    QVector<QByteArray> texts(row.cells.size());
    QVector<Bulk::Value> values(row.cells.size());
    for (qsizetype i = 0; i < row.cells.size(); ++i)
        values[i] = valueOf(row.cells.at(i), &texts[i]);
    add(Bulk::RowView{row.id, values.constData(), int(values.size())});
}

TableSum TableSummer::sum()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // This closes the digest, so no row can be added afterwards and sum() is called once. A table
    // without rows still gets a full sum, that of no input.
    EVP_DigestFinal_ex(m_hash, digest, &size);
    return {m_table, m_rows, QByteArray(reinterpret_cast<const char*>(digest), int(size))};
}

Comparison CompareSums(const QList<TableSum>& from, const QList<TableSum>& to, const QString& fromName,
                       const QString& toName)
{
    Comparison c;
    // Lists of different lengths are unequal from the start, whatever their tables hold.
    c.same = from.size() == to.size();
    const QString line = QStringLiteral("%1 %2 %3  %4");
    c.report = line.arg(QStringLiteral("table"), -8)
                   .arg(fromName, 9)
                   .arg(toName, 9)
                   .arg(QStringLiteral("SHA-256 of the rows in ID order")) +
               QLatin1Char('\n');
    for (qsizetype i = 0; i < std::max(from.size(), to.size()); ++i) {
        // Where one list is shorter, its side is reported with 0 rows and an empty sum under the
        // other side's table name.
        const TableSum a = i < from.size() ? from.at(i) : TableSum{to.at(i).table, 0, {}};
        const TableSum b = i < to.size() ? to.at(i) : TableSum{from.at(i).table, 0, {}};
        // The index checks keep a table that is on one side only from counting as equal.
        const bool same = a.table == b.table && a.rows == b.rows && a.sha256 == b.sha256 && i < from.size() &&
                          i < to.size();
        c.same = c.same && same;
        QString sums;
        // Equal sums are printed once, different ones each with the name of its side.
        if (a.sha256 == b.sha256)
            sums = QString::fromLatin1(a.sha256.toHex());
        else
            sums = QStringLiteral("%1 %2, %3 %4")
                       .arg(fromName, QString::fromLatin1(a.sha256.toHex()), toName,
                            QString::fromLatin1(b.sha256.toHex()));
        // A negative width pads on the right: the table name fills 8 places from the left, the
        // counts are set right in 9.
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
