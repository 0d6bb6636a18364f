#pragma once

#include "ComparisonSheet.h"

#include <QWidget>

class QPushButton;

// Both profiles of a comparison side by side: for each scale the earlier and the current raw score as two
// bars, a reliable increase marked ▲ and a reliable decrease ▼ above them. Prints a picture of itself.
class FrmCompareChart final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FrmCompareChart)
public:
    explicit FrmCompareChart(QWidget* parent = nullptr);
    void setSheet(const Scoring::ComparisonSheet& sheet, const QString& examinee);
    const Scoring::ComparisonSheet& sheet() const { return m_sheet; }

    // Where the bars of a scale stand, in twips of the window: earlier and current.
    static QRectF barTwips(int scale, bool current, int raw);

    void print();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Scoring::ComparisonSheet m_sheet;
    QString m_examinee;
    QPushButton* m_printButton = nullptr;
    QPushButton* m_exitButton = nullptr;
};
