#pragma once

#include "BulkRows.h"
#include "Result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

#include <functional>

struct evp_md_ctx_st;

// The rows of the clinic's tables as they travel between the files and a server: each value with its
// kind, so that null and empty, text and bytes stay apart, and a checksum of a table's rows that both
// sides compute alike.
namespace Migration {

using Bulk::Field;
using Bulk::FieldKind;
using Bulk::TableShape;

struct Cell
{
    enum class Kind
    {
        Null,
        Integer,
        Text,
        Bytes,
    };
    Kind kind = Kind::Null;
    qint64 integer = 0;
    QString text;
    QByteArray bytes;

    static Cell null() { return {}; }
    static Cell ofInteger(qint64 value);
    // Never null, even when empty: an empty text is kept apart from a null one.
    static Cell ofText(const QString& value);
    static Cell ofBytes(const QByteArray& value);
};

struct Row
{
    qint64 id = 0;
    QVector<Cell> cells; // one per field of the shape, in its order
};

// The number of rows of a table and the SHA-256 of them in ID order: for each row its ID and every field,
// each value marked with its kind and length, so that no two different sets of rows give the same sum.
struct TableSum
{
    QString table;
    qint64 rows = 0;
    QByteArray sha256;
};

class TableSummer
{
public:
    explicit TableSummer(const QString& table);
    ~TableSummer();
    TableSummer(const TableSummer&) = delete;
    TableSummer& operator=(const TableSummer&) = delete;
    void add(const Bulk::RowView& row);
    void add(const Row& row);
    TableSum sum();

private:
    QString m_table;
    qint64 m_rows = 0;
    // OpenSSL's digest, fed a row at a time: a cell at a time cost more than reading the cell.
    evp_md_ctx_st* m_hash = nullptr;
    QByteArray m_row;
};

struct Comparison
{
    bool same = false;
    QString report; // a table of both sides' counts and sums, a line a table
};

// The tables read on one side (fromName, "files" or "server") beside those written on the other, table by
// table in the order given.
Comparison CompareSums(const QList<TableSum>& from, const QList<TableSum>& to, const QString& fromName,
                       const QString& toName);

} // namespace Migration
