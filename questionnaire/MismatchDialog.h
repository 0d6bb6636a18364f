#pragma once

#include "Examinee.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QPushButton;
class QTableWidget;

// The items on which the second typing of an answer sheet disagrees with the first, item by item: the
// operator looks each up on the paper and types or picks its value. Accepted only once every item has
// one.
class MismatchDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MismatchDialog)
public:
    struct Mismatch
    {
        int item;
        StoredAnswer first;
        StoredAnswer second;
    };

    explicit MismatchDialog(const QList<Mismatch>& mismatches, QWidget* parent = nullptr);

    // The paper's value of each item, as it is to be stored; only complete once accepted.
    AnswerChanges paperValues() const;

private:
    void updateSettle();

    QList<Mismatch> m_mismatches;
    QTableWidget* m_grid;
    QList<QComboBox*> m_paper;
    QPushButton* m_settle;
};
