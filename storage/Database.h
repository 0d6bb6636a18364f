#pragma once

#include "Result.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

// One open database file, shared by every table view on it and closed when the last one lets go.
struct sqlite3;
struct sqlite3_stmt;

class Database
{
public:
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The open connection for a file name as the windows write it ("DB\DB2.mdb"), resolved without regard
    // to case against the current directory.
    static std::shared_ptr<Database> open(const QString& fileName, QString* error);
    // How many files are open now.
    static int openCount();

    QSqlDatabase connection() const { return QSqlDatabase::database(m_name, false); }
    const QString& path() const { return m_path; }

    // The columns of a table in their stored order and spelling, empty when there is no such table; read
    // once per open file, since no part of the program changes a table's columns.
    QStringList columns(const QString& table);
    // A statement prepared once for every view of this file. Safe to share: each use runs, reads and
    // finishes it before returning, on the one thread.
    QSqlQuery& prepared(const QString& sql);
    // Runs a query and gives its first row (row left empty when there is none), through the connection's
    // own SQLite handle with a statement kept for the next call. Qt's driver rebuilds its description of
    // every column on each run, which dominates the wide answer rows; this reads them directly.
    bool readFirst(const QString& sql, const QVariantList& args, QVector<QVariant>* row, QString* error);
    // Runs a query the same way and hands every row to onRow as its cells' text in UTF-8 (a null cell is a
    // null view), valid only during the call; for the pages of a grid, where making a value of every cell
    // would cost more than the query itself.
    bool readTextRows(const QString& sql, const QVariantList& args,
                      const std::function<void(const QByteArrayView* cells, int count)>& onRow,
                      QString* error);

    bool inTransaction() const { return m_inTransaction; }
    // Called by a view that commits inside a transaction: the undo step puts the view back as it was
    // should the transaction roll back.
    void recordUndo(std::function<void()> undo);

private:
    friend class StoreTransaction;
    Database(const QString& name, const QString& path, sqlite3* handle)
        : m_name(name), m_path(path), m_handle(handle)
    {
    }
    QString m_name;
    QString m_path;
    sqlite3* m_handle;
    QHash<QString, sqlite3_stmt*> m_reads;
    QHash<QString, QStringList> m_columns;
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> m_statements;
    bool m_inTransaction = false;
    std::vector<std::function<void()>> m_undo;
};

// Writes several rows as one: every view commit made while it is active lands on disk together at
// commit(), or none does; a transaction that is not committed rolls back and returns its views to their
// pending state.
class StoreTransaction
{
public:
    explicit StoreTransaction(std::shared_ptr<Database> db);
    ~StoreTransaction();
    StoreTransaction(const StoreTransaction&) = delete;
    StoreTransaction& operator=(const StoreTransaction&) = delete;

    const Result& started() const { return m_started; }
    Result commit();
    void rollback();

private:
    std::shared_ptr<Database> m_db;
    Result m_started = Result::success();
    bool m_open = false;
};
