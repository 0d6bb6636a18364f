#pragma once

#include "Result.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

// A whole table's rows streamed out of a store or into one, for moving a clinic between its files and a
// server: each value with its kind, so that null and empty, text and bytes stay apart, and no value made
// per cell on the way (the answer tables are a hundred cells a row).
namespace Bulk {

// What a field holds, by the server's column type.
enum class FieldKind
{
    Text,  // text
    Bytes, // bytea: the logo
    Flag,  // boolean on the server, 0 or 1 in a file: the logo flag
};

struct Field
{
    QString name;
    FieldKind kind = FieldKind::Text;
};

// A table as both sides hold it: its file, its fields in the files' order, and where its ID lives in the
// file: a field "ID" of its own, or SQLite's rowid for the tables that have none.
struct TableShape
{
    QString file; // as the windows name it: "DB\DB2.mdb"
    QString table;
    QList<Field> fields; // without the ID
    bool idIsRowid = false;
};

// One value as it was read: a text in UTF-8, bytes, an integer (the flag) or null. data is valid only
// during the call it is handed to.
struct Value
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
    QByteArrayView data;
};

struct RowView
{
    qint64 id = 0;
    const Value* values = nullptr; // one per field of the shape, in its order
    int count = 0;
};

// The clinic's tables as they move between stores, in the files' order, each field's kind as Kelvra makes
// its column on a server. Two files have an audit trail and a server one: the examinee file's, which
// comes first; the item texts' trail stays in kelvra.adz.
QList<TableShape> ClinicTables();

using RowSink = std::function<Result(const RowView&)>;

// Takes a table's rows, in the transaction open on its store; they are all there only after finish().
class RowWriter
{
public:
    virtual ~RowWriter() = default;
    virtual Result add(const RowView& row) = 0;
    virtual Result finish() = 0;
};

class BulkRows
{
public:
    virtual ~BulkRows() = default;
    // Every row of the table in ID order, one at a time to sink, never the whole table in memory; a
    // value its field's kind cannot hold as it is fails, naming the table, the ID and the field. A
    // failure of sink ends the read with it.
    virtual Result streamOut(const TableShape& shape, const RowSink& sink) = 0;
    // A writer of the table's rows, each with its ID, into the open transaction; nullptr with *failed set
    // when the store cannot take them.
    virtual std::unique_ptr<RowWriter> streamIn(const TableShape& shape, Result* failed) = 0;
};

} // namespace Bulk
