#pragma once

#include "Result.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>
#include <utility>

class Database;

// Rows of one table of one database file for a grid: the columns asked for, in order of insertion, under
// an optional equality filter. Read only. The grid has as many rows as the table (counted when it is
// opened, filtered or refreshed), but a row's cells are read only when the grid asks for them, a page at a
// time, and only a few pages are held: a table of any size opens at once, and its last row is as near as
// its first. A page next to one already read continues after (or before) that page's rows, so rows added
// or removed meanwhile never shift or repeat what is shown while scrolling; a page far from any read is
// found by its place.
class RowsModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RowsModel)
public:
    // A field of the table; or, with a lookup table, lookupField of the first row of that table whose
    // field of the same name equals this row's field (empty when there is none, or when the file lacks
    // the lookup table).
    struct Column
    {
        QString field;
        QString caption;
        QString lookupTable = QString();
        QString lookupField = QString();
    };
    static constexpr int DefaultPageSize = 256;
    // Pages held at once; the page read longest ago goes first.
    static constexpr int KeptPages = 32;

    RowsModel(const QString& fileName, const QString& table, const QList<Column>& columns,
              QObject* parent = nullptr);
    ~RowsModel() override;

    void setPageSize(int rows);
    int pageSize() const { return m_pageSize; }

    // Opens the file, counts the whole table and reads its first page.
    Result open();
    void close();
    bool isOpen() const { return m_db != nullptr; }

    // Keeps only the rows whose field equals text exactly, counts them and reads their first page. Field
    // names are matched without regard to case. A failed read leaves no row shown.
    Result setFilter(const QString& field, const QString& text);
    // Drops the filter and reads the first page again.
    Result refresh();
    // The filter in force: stored field name and text.
    std::optional<std::pair<QString, QString>> filter() const;

    // The row's place in the order of insertion (its rowid), -1 outside the rows (or for a row gone since
    // the count).
    qint64 rowId(int row) const;
    // A cell as text, empty for null.
    QString text(int row, int column) const;
    // How many rows are held now, read for the pages shown.
    int rowsHeld() const;
    // The outcome of the last read.
    const Result& lastRead() const { return m_lastRead; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    // A page could not be read while rows were shown; the pages read so far stay and nothing more is read
    // until the next refresh or filter. A view shows it to the user (queued: it comes from inside the
    // grid's own painting).
    void readFailed(const QString& message);

private:
    struct Page
    {
        QVector<qint64> rowids;
        // The cells' text in UTF-8, row by row, columnCount() cells each, one after another; a cell is turned
        // into a QString only when shown, and no allocation is made per cell.
        QByteArray text;
        QVector<qint32> cellStart{0}; // where each cell begins in text, and one more for the end
        quint64 used = 0;
    };

    Result reload();
    // The page holding row, read if it is not held; null when it cannot be read.
    const Page* page(int row) const;
    Result readPage(int number, Page* into) const;
    Result fail(const Result& why) const;

    QString m_fileName;
    QString m_table;
    QList<Column> m_columns;
    int m_pageSize = DefaultPageSize;
    std::shared_ptr<Database> m_db;
    QString m_select; // "SELECT rowid, columns FROM table WHERE "
    std::optional<std::pair<QString, QString>> m_filter;
    int m_count = 0;
    // Pages read, by number; filled from const reads, as the grid asks for cells.
    mutable QHash<int, Page> m_pages;
    mutable quint64 m_clock = 0;
    mutable bool m_failed = false;
    mutable Result m_lastRead = Result::success();
};

// The distinct values of one field of a table, in text order, without null or empty text: the entries of
// a name list. Read a page at a time like RowsModel, so a table with many distinct names opens at once.
class DistinctValuesModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DistinctValuesModel)
public:
    static constexpr int DefaultPageSize = 256;

    DistinctValuesModel(const QString& fileName, const QString& table, const QString& field,
                        QObject* parent = nullptr);
    ~DistinctValuesModel() override;

    void setPageSize(int values);
    Result open();
    void close();
    // Reads the first page again.
    Result refresh();

    QString value(int row) const { return m_values.value(row); }
    bool atEnd() const { return m_atEnd; }
    const Result& lastRead() const { return m_lastRead; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

Q_SIGNALS:
    void readFailed(const QString& message);

private:
    Result readPage(QStringList* values);

    QString m_fileName;
    QString m_table;
    QString m_field;
    int m_pageSize = DefaultPageSize;
    std::shared_ptr<Database> m_db;
    QString m_nextSql;
    QStringList m_values;
    bool m_atEnd = true;
    Result m_lastRead = Result::success();
};
