#pragma once

#include "ProfileSheet.h"

// Chart 3: the raw score and the percentage score of each scale, bars on a scale from 0 to 100 per cent,
// 60 twips per shown percent.
class Frm4 final : public ProfileSheet
{
    Q_OBJECT
public:
    explicit Frm4(QWidget* parent = nullptr);

    // Label32(k) as shown: the percentage of scale index k, "#########.##".
    QString percent(int k) const;
    QLabel* percentLabel(int k) const;

protected:
    void computeColumns() override;
    double barWidth(int k) const override;

private:
    static Layout sheetLayout();

    std::array<QLabel*, ScoreCount> m_Label32{};
};
