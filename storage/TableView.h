#pragma once

#include "Result.h"

#include <QObject>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <initializer_list>
#include <memory>
#include <optional>

class Database;

// A window's own view on one table of one database file: the rows in order of insertion under an
// optional equality filter and a current row. Controls are bound to its fields by FieldBinding (common/),
// which follows rowChanged and fieldChanged.
//
// The view reads the file on every move, so it always sees what is committed; only the current row is
// held in memory, with its uncommitted edits. Moving, filtering or refreshing drops those edits, as does
// closing the view. A read that fails (the file held by another program, removed or replaced, unreadable)
// leaves no row current, so nothing of a previous row can be shown or written back. Failures come with a
// message a window shows as it stands, naming the file. Field names are matched without regard to case;
// values are compared exactly. Closing or destroying a view tells its bound controls nothing.
class TableView : public QObject
{
    Q_OBJECT
public:
    TableView(const QString& fileName, const QString& table, QObject* parent = nullptr);
    ~TableView() override;

    Result open();
    // Opens every view given; a failure carries the message of each that failed, one a line, so that a
    // window says them all in one box.
    static Result openAll(std::initializer_list<TableView*> views);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    const QString& lastError() const { return m_lastError; }

    // Keeps only the rows whose field equals text exactly; the first of them becomes current.
    Result setFilter(const QString& field, const QString& text);
    // Re-reads the table: drops the filter and any pending row or edit; the first row becomes current.
    Result refresh();

    // Rows under the filter, counting a pending new row; a failed read is a failure, never 0.
    ResultOf<int> recordCount();
    bool noCurrentRow() const { return !m_row.has; }
    Result moveFirst();
    Result moveLast();
    Result moveNext();
    Result movePrevious();

    // A new empty row becomes current, pending until committed.
    void addNew();
    bool isPending() const { return m_row.has && m_row.pending; }
    bool isDirty() const;

    bool setField(const QString& field, const QVariant& value);
    bool setFieldAt(int column, const QVariant& value);
    QVariant value(const QString& field) const;
    QVariant valueAt(int column) const;
    // The column of a field, -1 when the table has none.
    int column(const QString& field) const;
    QString text(const QString& field) const; // empty for null
    // A field of the current row as the store gave it, before this view's edits; empty for null.
    QString readText(const QString& field) const;
    QStringList fields() const { return m_columns; }
    // The open file, for a transaction spanning several views on it.
    std::shared_ptr<Database> database() const { return m_db; }

    // Writes the pending row or the edited fields into the file; on disk when it returns. A commit that
    // fails (another program holding the file past the wait of one action, a full disk) writes nothing
    // and keeps the pending row and its edits.
    Result commit();
    // Commits as commit() does, and with the edited fields of a stored row a change row each in the
    // file's audit trail (AuditTrail.h) under code, in the same transaction: both or neither.
    Result commitAudited(const QString& code);
    // Removes the current row from the file; the next row under the filter becomes current.
    Result deleteCurrent();

    // True while the view tells its bound controls about a new row or value, so that their change
    // notifications are not taken for the user's edits.
    bool isShowing() const { return m_showing; }

Q_SIGNALS:
    // Another row (or none) is current; every field may have changed.
    void rowChanged();
    // One field of the current row was set.
    void fieldChanged(int column);

private:
    struct Row
    {
        bool has = false;
        bool pending = false;
        qint64 rowid = 0;
        QVector<QVariant> values;
        QVector<QVariant> asRead; // the values as the store gave them, before any edit
        QVector<bool> dirty;
    };
    Result fail(const Result& why);
    Result notOpen();
    Result noRow();
    Result writeRow();
    Result fetchOne(const QString& where, const QString& order, const QVariantList& args);
    Result readRow(qint64 rowid);
    // After a write the server refused because another workstation changed or removed the row: shows the
    // row as it is now (or none) and says what happened.
    Result showCurrentAfterConflict(const Result& written);
    void clearRow();
    void showRow();
    QString filterClause() const;

    QString m_fileName;
    QString m_table;
    std::shared_ptr<Database> m_db;
    QStringList m_columns;
    QString m_selectFrom; // SELECT the row key and every column FROM the table
    std::optional<std::pair<int, QString>> m_filter;
    Row m_row;
    bool m_showing = false;
    QString m_lastError;
};
