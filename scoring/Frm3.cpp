/*
 * Gives ProfileSheet the geometry, in twips, of a sheet for raw scores; the base class does the
 * drawing, with its own barWidth() left in force.
 */
#include "Frm3.h"

#include "ChartTexts.h"

ProfileSheet::Layout Frm3::sheetLayout()
{
    Layout l{};
    l.name = "Frm3";
    l.width = 11565;
    l.height = 10965;
    l.nameLeft = 1905;
    l.nameTop = 510;
    l.nameWidth = 9030;
    l.logoLeft = 585;
    l.logoTop = 495;
    l.bandTop = 915;
    l.programmerAtLeft = true;
    l.particularsTop = 1545;
    l.dateTop = 1785;
    l.tableLeft = 495;
    l.tableTop = 2250;
    l.captionLeft = 540;
    l.captionRight = 3660;
    l.scoreLeft = 3690;
    l.scorePoints = 12;
    l.scoreHeading = &ChartTexts::HeadingScore2;
    l.headingPoints = 12;
    l.zeroX = 4365;
    l.barLeft = 4380;
    l.rowTop = 2700;
    // One top per scale, 0 to 60 twips below rowTop(k): row 6 starts at 2700 + 6 * 450 = 5400, its
    // bar at 5460.
    l.barTops = {2715, 3165, 3600, 4065, 4530, 4995, 5460, 5880,
                 6345, 6810, 7275, 7695, 8160, 8625, 9075, 9540};
    l.axisValues = {0, 20, 40, 60, 80, 100, 110};
    l.dottedValues = {20, 40, 60, 80, 100};
    l.solidValues = {0};
    l.stripTop = 9960;
    l.addressTop = 10590;
    return l;
}

Frm3::Frm3(QWidget* parent) : ProfileSheet(sheetLayout(), parent) {}
