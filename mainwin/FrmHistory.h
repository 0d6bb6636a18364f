#pragma once

#include "AuditTrail.h"

#include <QDialog>
#include <QVector>

class QTableWidget;

// An examinee's history from the audit trail: what was changed, from what to what, when (local time, Solar
// Hijri), by whom and on which machine, newest first. Read only.
class FrmHistory : public QDialog
{
    Q_OBJECT
public:
    FrmHistory(const QString& code, const QVector<AuditRecord>& rows, QWidget* parent = nullptr);

    // How a row names its moment, its action and its field.
    static QString shownTime(const QString& utc);
    static QString shownAction(const QString& action);
    static QString shownField(const QString& field);

private:
    QTableWidget* m_grid;
};
