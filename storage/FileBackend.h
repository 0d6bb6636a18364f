#pragma once

#include "BulkRows.h"
#include "StoreBackend.h"

#include <QHash>

#include <memory>

struct sqlite3;
class ReaderApart;
class ReadingStop;
namespace AuditChain {
struct Trail;
}

// The clinic's tables in its SQLite files: rows addressed by rowid, texts compared as stored, a writing
// transaction holding the whole file. Rows are read through the connection's own SQLite handle with kept
// statements where Qt's plugin and this program share one SQLite library, else through QtSql; another
// program's lock is waited for within the action's share; a file removed or replaced since it was opened
// fails every statement.
class FileBackend final : public StoreBackend
{
public:
    // Opens the file at path (absolute) for fileName as the windows write it; nullptr with the failure.
    static std::shared_ptr<Database> open(const QString& path, const QString& fileName, QString* error,
                                          FailureKind* kind);
    // Whether rows are read through the handle (Database::readsThroughHandle()).
    static bool readsThroughHandle();
    static void setReadThroughHandle(bool on);
    // The audit trails of those of fileNames (as the windows write them) that exist, each walked and
    // checked on a read-only connection of its own.
    static QList<AuditChain::Trail> trails(const QStringList& fileNames);
    // The four files of folder taken whole (StoreApart), each on a private connection of its own;
    // nullptr with *failed set.
    static std::unique_ptr<StoreApart> apart(const QString& folder, StoreApart::Access access, Result* failed);
    // The examinee file at path read apart (ReaderApart.h), read-only on a connection of its own.
    static std::unique_ptr<ReaderApart> readerApart(const QString& path, ReadingStop* stop, Result* failed);

    FileBackend(Database& db, sqlite3* handle, quint64 device, quint64 inode)
        : m_db(db), m_handle(handle), m_device(device), m_inode(inode)
    {
    }
    ~FileBackend() override;

    // A statement with the marks of StoreDialect in this store's words, for readings on connections of
    // their own (ReaderApart).
    static QString dialectOf(const QString& sql);
    const QString& rowKey() const override;
    const QString& textOrder() const override;
    const QString& heldToCommit() const override;
    bool sharedByWorkstations() const override { return false; }

    Result ready() override { return stillThere(); }
    Result stillThere() const override;
    Result failure(Outcome outcome, bool reading, const QString& detail) const override;
    Outcome noteFailure(const QSqlError& error, QString* why) override;
    bool pauseForOthers() override;
    void callStarts() override {}
    void callEnds() override {}

    Result read(const QString& sql, const QVariantList& args, QVector<QVariant>* row) override;
    Result readFirstCells(const QString& sql, const QVariantList& args, const CellRow& onRow) override;
    Result readAll(const QString& sql, const QVariantList& args, QVector<QVector<QVariant>>* rows) override;
    Result readTextRows(const QString& sql, const QVariantList& args, const CellRow& onRow) override;
    Result writeInTransaction(const QString& sql, const QVariantList& args) override;
    Result control(const QString& sql) override;
    sqlite3_stmt* keptWrite(const QString& sql, Result* failed) override;
    Result stepKept(sqlite3_stmt* stmt) override;

    QString inserting(const QString& sql) const override { return sql; }
    qint64 insertedId(QSqlQuery& ran) const override;
    bool forwardOnly() const override { return true; }
    const QString& columnsQuery() const override;
    void shownColumns(const QString&, QStringList*) const override {}
    Result readChainEnd(QVector<QVariant>* tip) override;
    Bulk::BulkRows& bulk() override;

    std::optional<ChangeMark> markOf(qint64, const QString&) const override { return std::nullopt; }
    bool lost() const override { return false; }
    bool noAnswer() const override { return false; }
    ResultOf<bool> landed(const ChangeMark&) override;
    void release() override;

private:
    bool direct() const { return readsThroughHandle(); }
    // The kept statement for sql, prepared on first use, with args bound; nullptr (with SQLite's code) when
    // it cannot be prepared, which is not kept.
    sqlite3_stmt* boundRead(const QString& sql, const QVariantList& args, int* code);
    Outcome readByHandle(const QString& sql, const QVariantList& args, QVector<QVariant>* row, QString* error);
    Outcome readByQtSql(const QString& sql, const QVariantList& args, QVector<QVariant>* row, QString* error);
    // Notes the handle's last failure for failure(); the message.
    QString noteHandleFailure();

    Database& m_db;
    sqlite3* m_handle;
    quint64 m_device = 0;
    quint64 m_inode = 0;
    // SQLite's extended result code of the last statement that failed, for the kind of its failure.
    int m_lastCode = 0;
    QHash<QString, sqlite3_stmt*> m_reads;
    std::unique_ptr<Bulk::BulkRows> m_bulk;
};

// A file's tables read and written whole on an open QtSql connection to it (named connectionName): through
// its SQLite handle where Qt's plugin shares this program's SQLite library, else through QtSql. Rows go in
// through one prepared insert, in the transaction the connection holds; they come out in ID order by a
// plain read, each value checked to be of its field's kind (text or null in a text field, bytes or null
// in the logo, 0 or 1 in the logo flag). fileName names the file as the windows write it.
class FileBulk final : public Bulk::BulkRows
{
public:
    FileBulk(const QString& connectionName, const QString& fileName);

    Result streamOut(const Bulk::TableShape& shape, const Bulk::RowSink& sink) override;
    std::unique_ptr<Bulk::RowWriter> streamIn(const Bulk::TableShape& shape, Result* failed) override;

private:
    // The connection's handle where this program may use it, else nullptr.
    sqlite3* handle() const;
    Result streamOutByQtSql(const Bulk::TableShape& shape, const Bulk::RowSink& sink);

    QString m_connection;
    QString m_fileName;
};
