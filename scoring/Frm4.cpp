/*
 * Extends the common sheet with a percentage column between the raw scores and the bars. On each
 * draw() the base class first calls computeColumns(), which turns the raw score texts into
 * percentage texts, then barWidth(), which measures the bar from the percentage text, so bar and
 * figure agree.
 */
#include "Frm4.h"

#include "ChartKit.h"
#include "ChartMath.h"
#include "ChartTexts.h"
#include "Fonts.h"

#include <QLabel>

using namespace ChartKit;

namespace {
// The column starts where the score column ends, 4140 + 645 = 4785, and ends at 5430, 15 twips
// before the zero line at 5445.
constexpr int PercentLeft = 4785;

} // namespace

ProfileSheet::Layout Frm4::sheetLayout()
{
    Layout l{};
    l.name = "Frm4";
    l.width = 12450;
    // Tall enough for the address line under the button strip, which the classic height cut off.
    l.height = 11250;
    l.nameLeft = 2535;
    l.nameTop = 780;
    l.nameWidth = 8850;
    l.logoLeft = 1035;
    l.logoTop = 810;
    l.bandTop = 1185;
    l.programmerAtLeft = false;
    l.particularsTop = 1815;
    l.dateTop = 2085;
    l.tableLeft = 945;
    l.tableTop = 2520;
    l.captionLeft = 990;
    l.captionRight = 4110;
    l.scoreLeft = 4140;
    l.scorePoints = 11.25;
    l.scoreHeading = &ChartTexts::HeadingScore3;
    l.headingPoints = 9.75;
    l.zeroX = 5445;
    l.barLeft = 5445;
    l.rowTop = 2970;
    l.barTops = {2985, 3435, 3870, 4335, 4800, 5265, 5730, 6150,
                 6615, 7080, 7545, 7965, 8430, 8895, 9345, 9810};
    // 50 gets a solid line instead of a dotted one; 100 gets a label but no line.
    l.axisValues = {0, 20, 40, 50, 60, 80, 100};
    l.dottedValues = {20, 40, 60, 80};
    l.solidValues = {0, 50};
    l.stripTop = 10230;
    l.addressTop = 10860;
    return l;
}

// The base constructor must not draw: these labels do not exist until this body has run.
Frm4::Frm4(QWidget* parent) : ProfileSheet(sheetLayout(), parent)
{
    const Layout& l = layout();
    Fit(Label(this, QStringLiteral("lblHeading_2"), ChartTexts::HeadingPercent,
              Fonts::font(Fonts::ArabicTransparent, l.headingPoints, true), Centre, PercentLeft,
              l.tableTop + 75, 645, 330));
    const QFont font = Fonts::font(Fonts::Arial, 11.25, true);
    for (int k = 0; k < ScoreCount; ++k)
        m_Label32[k] = Label(this, Element("Label32", k), QStringLiteral("0"), font, Centre, PercentLeft,
                             rowTop(k), 645, RowHeight);
    for (QLabel* label : m_Label32)
        Numeric(label);
}

QString Frm4::percent(int k) const
{
    return (k >= 0 && k < ScoreCount) ? m_Label32[k]->text() : QString();
}

QLabel* Frm4::percentLabel(int k) const
{
    return (k >= 0 && k < ScoreCount) ? m_Label32[k] : nullptr;
}

// Has to run before barWidth(), which reads the texts written here.
void Frm4::computeColumns()
{
    for (int k = 0; k < ScoreCount; ++k)
        m_Label32[k]->setText(ChartMath::Chart3PercentText(k, score(k)));
}

double Frm4::barWidth(int k) const
{
    return ChartMath::Chart3BarWidth(m_Label32[k]->text());
}
