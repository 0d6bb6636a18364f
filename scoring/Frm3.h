#pragma once

#include "ProfileSheet.h"

// Chart 2: the raw score of each scale as a bar on a scale from 0 to 110, 60 twips per point.
class Frm3 final : public ProfileSheet
{
    Q_OBJECT
public:
    explicit Frm3(QWidget* parent = nullptr);

private:
    static Layout sheetLayout();
};
