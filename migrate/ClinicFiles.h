#pragma once

#include "FileBackend.h"
#include "Result.h"
#include "TableRows.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <memory>

namespace Migration {

// One of the clinic's four database files on a private SQLite connection, open for as long as this lives.
// Read only, the file is never changed, a journal beside it included.
class ClinicFile
{
public:
    // fileName as the windows name it ("DB\DB2.mdb"); path the file itself.
    ClinicFile(const QString& fileName, const QString& path, bool readOnly);
    ~ClinicFile();
    ClinicFile(const ClinicFile&) = delete;
    ClinicFile& operator=(const ClinicFile&) = delete;

    const Result& opened() const { return m_opened; }
    const QString& path() const { return m_path; }

    // The schema version in the file's header (0 for a file from before versions were kept).
    ResultOf<int> schemaVersion();
    // Every field of the table is there, and no other: a field the server has no place for would be lost.
    Result checkFields(const TableShape& shape);
    // Codes held by more than one examinee, which the server refuses.
    ResultOf<QStringList> sharedCodes();
    // The table's rows in ID order, each checked to fit its field on the server: text or null in a text
    // field, bytes or null in the logo, 0 or 1 in the logo flag. A value that does not fit fails, naming it.
    Result readRows(const TableShape& shape, const Bulk::RowSink& sink);
    // Whether the table is one a later upgrade step makes and this older file does not have yet: it then
    // counts as a table without rows.
    bool madeByLaterUpgrade(const TableShape& shape);
    // The highest ID SQLite has given in a table of its own IDs, deleted rows included (0 when none).
    ResultOf<qint64> highestIdGiven(const TableShape& shape);

    Result begin();
    Result commit();
    void rollback();
    Result removeRows(const TableShape& shape);
    // Takes the table's rows, each with its ID, in the open transaction; nullptr with *failed set.
    std::unique_ptr<Bulk::RowWriter> writer(const TableShape& shape, Result* failed);
    // The IDs SQLite gives next in the table start past highest.
    Result keepIdsPast(const TableShape& shape, qint64 highest);

private:
    Result failure(const QString& what, const QSqlQuery& q) const;

    QString m_fileName;
    QString m_path;
    QString m_connection;
    Result m_opened = Result::failure(FailureKind::ConnectionLost, QString());
    FileBulk m_bulk;
};

// Makes the four files, empty as a first start makes them, in folder (its DB/ made too), through the
// storage layer's own creation: the current schema and its version, the first rows.
Result MakeNewClinicFiles(const QString& folder);

} // namespace Migration
