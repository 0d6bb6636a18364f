#pragma once

#include "ExamineeImport.h"

#include <QDialog>
#include <QVector>

class QLabel;
class QPushButton;
class QTableWidget;

// The rows of a file the import refused, each with its line (a sheet's row), its column and the reason in
// Persian. Nothing was written; where some rows passed, the user may import those and leave the others.
class FrmImportReport : public QDialog
{
    Q_OBJECT
public:
    // good: the rows that passed the checks.
    FrmImportReport(const QVector<Import::Refusal>& refused, qint64 rows, qint64 good, bool sheetRows,
                    QWidget* parent = nullptr);

    // The reason of a refusal as the window words it.
    static QString shownReason(const Import::Refusal& refusal, bool sheetRows);

private:
    QTableWidget* m_grid;
};
