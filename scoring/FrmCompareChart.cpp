/*
 * Paints two score profiles as pairs of bars, with marks over the scales that changed reliably.
 * The owner hands a finished sheet to setSheet(), which keeps a copy and asks for a repaint;
 * paintEvent() draws from that copy and judges no change itself. Drawing is in twips, and
 * barTwips() is the one place that turns a raw score into a rectangle. print() prints this same
 * window with its buttons hidden.
 */
#include "FrmCompareChart.h"

#include "ChartKit.h"
#include "Dialogs.h"
#include "Fonts.h"
#include "Printing.h"
#include "Twips.h"
#include "Version.h"

#include <QPainter>
#include <QPushButton>
#include <QShortcut>

using namespace ChartKit;

namespace {
constexpr int Width = 12000;
constexpr int Height = 7800;
// The zero line. Heights are taken upwards from it, so a higher score has a smaller y.
constexpr int BaseY = 6000;
constexpr int TwipsPerPoint = 40; // 110 points up to y 1600
constexpr int AxisX = 1200;
// A group is 60 of margin, two bars of 240 with 20 between them, and 80 left over: 640 in all.
// Sixteen groups end at 1300 + 16 * 640 = 11540, inside the width of 12000.
constexpr int GroupLeft = 1300;
constexpr int GroupWidth = 640;
constexpr int BarWidth = 240;
constexpr int TopValue = 110;
const QColor EarlierColour(0x8a, 0x9b, 0xb4);
const QColor CurrentColour(0xd9, 0x6c, 0x1e);
// The comparison table colours its marks with the same two values; change them together.
const QColor IncreaseColour(0xc0, 0x1c, 0x28);
const QColor DecreaseColour(0x1b, 0x7f, 0x3b);
const QString Up = QStringLiteral("▲");
const QString Down = QStringLiteral("▼");
const QString JobName = QStringLiteral("نمودار مقايسه");
} // namespace

FrmCompareChart::FrmCompareChart(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FrmCompareChart"));
    // Closing destroys the window, so its owner needs a guarded pointer such as QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(JobName);
    setLayoutDirection(Qt::RightToLeft);
    setFixedSize(Px(Width), Px(Height));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    const QFont buttons = Fonts::font(Fonts::Nazanin, 11, true);
    m_printButton = MakeControl<QPushButton>(this, "cmdPrintChart");
    m_printButton->setText(QStringLiteral("چاپ نمودار"));
    m_printButton->setFont(buttons);
    PlaceTwips(m_printButton, 1200, 7140, 1400, 420);
    m_exitButton = MakeControl<QPushButton>(this, "cmdExitChart");
    m_exitButton->setText(QStringLiteral("خروج"));
    m_exitButton->setFont(buttons);
    PlaceTwips(m_exitButton, 2800, 7140, 1100, 420);
    connect(m_printButton, &QPushButton::clicked, this, &FrmCompareChart::print);
    connect(m_exitButton, &QPushButton::clicked, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, m_exitButton, &QPushButton::click);
}

void FrmCompareChart::setSheet(const Scoring::ComparisonSheet& sheet, const QString& examinee)
{
    // Copies are kept because painting happens later. paintEvent() reads a row for each scale, so
    // the sheet has to be set before the window is shown.
    m_sheet = sheet;
    m_examinee = examinee;
    update();
}

QRectF FrmCompareChart::barTwips(int scale, bool current, int raw)
{
    // The current bar stands 260 right of the earlier one. For scale 2 it starts at 1300 + 2 * 640
    // + 60 + 260 = 2900.
    const qreal left = GroupLeft + GroupWidth * scale + 60 + (current ? BarWidth + 20 : 0);
    // Limited to the axis: 35 gives 1400 twips and a top at y 4600, 120 is drawn as high as 110,
    // and a negative score gives no height.
    const qreal h = std::clamp(raw, 0, TopValue) * TwipsPerPoint;
    return QRectF(left, BaseY - h, BarWidth, h);
}

void FrmCompareChart::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(1.0 / TwipsPerPixel, 1.0 / TwipsPerPixel);

    const QFont title = Fonts::font(Fonts::Nazanin, 13, true);
    const QFont small = Fonts::font(Fonts::Tahoma, 8);
    const QFont codes = Fonts::font(Fonts::Tahoma, 9, true);
    // A point is 20 twips, so 13 points become 260 units, which the painter's scale brings back to
    // size. The font must be sized in points, since pointSizeF() is -1 for one sized in pixels.
    const auto twipsFont = [](QFont f) {
        // Sizes in twips, as the painter draws in them.
        f.setPixelSize(qRound(f.pointSizeF() * 20));
        return f;
    };

    p.setPen(Qt::black);
    p.setFont(twipsFont(title));
    p.drawText(QRectF(300, 100, Width - 600, 450), Qt::AlignCenter,
               QStringLiteral("مقايسه دو اجرا") +
                   (m_examinee.isEmpty() ? QString() : QStringLiteral(" — ") + m_examinee));

    // Legend: the two administrations, then the marks.
    p.setFont(twipsFont(small));
    // The entry is laid out leftwards from its right edge. For 11600 the swatch runs from 11300 to
    // 11600 and the text box from 7600 to 11220, 80 short of the swatch.
    const auto swatch = [&](qreal right, const QColor& colour, const QString& what) {
        p.fillRect(QRectF(right - 300, 700, 300, 220), colour);
        p.setPen(Qt::black);
        // Without AlignAbsolute the window's right-to-left direction would mirror the alignment to
        // the left.
        p.drawText(QRectF(right - 4000, 640, 3620, 340),
                   Qt::AlignRight | Qt::AlignVCenter | Qt::AlignAbsolute, what);
    };
    swatch(Width - 400, EarlierColour, m_sheet.earlierName);
    swatch(Width - 4600, CurrentColour, m_sheet.currentName);
    p.setPen(IncreaseColour);
    p.drawText(QRectF(300, 560, 3300, 300), Qt::AlignRight | Qt::AlignVCenter | Qt::AlignAbsolute,
               Up + QLatin1Char(' ') + Scoring::MarkText(Scoring::ChangeMark::ReliableIncrease));
    p.setPen(DecreaseColour);
    p.drawText(QRectF(300, 860, 3300, 300), Qt::AlignRight | Qt::AlignVCenter | Qt::AlignAbsolute,
               Down + QLatin1Char(' ') + Scoring::MarkText(Scoring::ChangeMark::ReliableDecrease));

    // Axis, ticks every 10 points, and the base line.
    QPen axis(Qt::black, 30);
    p.setPen(axis);
    p.drawLine(QPointF(AxisX, BaseY - TopValue * TwipsPerPoint), QPointF(AxisX, BaseY));
    p.drawLine(QPointF(AxisX, BaseY), QPointF(GroupLeft + GroupWidth * Questionnaire::ScaleCount, BaseY));
    QPen grid(QColor(0xd0, 0xd0, 0xd0), 10, Qt::DotLine);
    // Drawn before the bars, so that they cover the grid. The line for 10 is at y 5600, the one
    // for 110 at y 1600.
    for (int v = 10; v <= TopValue; v += 10) {
        const qreal y = BaseY - v * TwipsPerPoint;
        p.setPen(grid);
        p.drawLine(QPointF(AxisX, y), QPointF(GroupLeft + GroupWidth * Questionnaire::ScaleCount, y));
        p.setPen(axis);
        p.drawLine(QPointF(AxisX - 100, y), QPointF(AxisX, y));
        p.setPen(Qt::black);
        p.drawText(QRectF(AxisX - 800, y - 150, 650, 300),
                   Qt::AlignRight | Qt::AlignVCenter | Qt::AlignAbsolute, QString::number(v));
    }

    // The bars of each scale, its code under them and its mark above.
    for (int k = 0; k < Questionnaire::ScaleCount; ++k) {
        const QRectF earlier = barTwips(k, false, m_sheet.earlierRaw[k]);
        const QRectF current = barTwips(k, true, m_sheet.currentRaw[k]);
        p.fillRect(earlier, EarlierColour);
        p.fillRect(current, CurrentColour);
        p.setFont(twipsFont(small));
        p.setPen(Qt::black);
        // The figure is the raw score itself, so a bar cut off at the top of the axis still tells
        // its value.
        p.drawText(QRectF(earlier.left() - 60, earlier.top() - 230, BarWidth + 120, 220), Qt::AlignCenter,
                   QString::number(m_sheet.earlierRaw[k]));
        p.drawText(QRectF(current.left() - 60, current.top() - 230, BarWidth + 120, 220), Qt::AlignCenter,
                   QString::number(m_sheet.currentRaw[k]));
        p.setFont(twipsFont(codes));
        const QRectF group(GroupLeft + GroupWidth * k, BaseY + 40, GroupWidth, 300);
        p.drawText(group, Qt::AlignCenter, m_sheet.rows[k].code);
        const Scoring::ChangeMark mark = m_sheet.rows[k].chartMark;
        // NotReliable draws nothing. FrmCompare also sets it while the clinic's figures are
        // unknown, so the chart then has bars without marks.
        if (mark != Scoring::ChangeMark::NotReliable) {
            // Measured from the higher bar, to clear its figure. With 30 and 45 the tops are 4800
            // and 4200: the mark takes 3640 to 3960, the figure 3970 to 4190.
            const qreal top = std::min(earlier.top(), current.top()) - 560;
            p.setPen(mark == Scoring::ChangeMark::ReliableIncrease ? IncreaseColour : DecreaseColour);
            p.drawText(QRectF(group.left(), top, GroupWidth, 320), Qt::AlignCenter,
                       mark == Scoring::ChangeMark::ReliableIncrease ? Up : Down);
        }
    }
    // The loop leaves the font of the codes set, and perhaps the colour of a mark, so both are set
    // again.
    p.setPen(Qt::black);
    p.setFont(twipsFont(small));
    p.drawText(QRectF(300, 6450, Width - 600, 560),
               Qt::AlignRight | Qt::AlignTop | Qt::AlignAbsolute | Qt::TextWordWrap, m_sheet.sources);
}

void FrmCompareChart::print()
{
    // The buttons are hidden for the print alone and are back before a message can appear. The
    // window stays open afterwards.
    m_printButton->hide();
    m_exitButton->hide();
    const Result printed = Printing::printWindow(
        this, m_examinee.isEmpty() ? JobName : JobName + QStringLiteral(" - ") + m_examinee);
    m_printButton->show();
    m_exitButton->show();
    if (!printed)
        Dialogs::message(this, printed.message(), AppTitle, QMessageBox::Warning);
}
