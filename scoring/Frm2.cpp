/*
 * Builds and runs a fixed-size bar chart dialog in which 16 score boxes drive 16 bars. The
 * constructor lays out the particulars, then bands, bars and score boxes, then legend and buttons;
 * the order matters, since later children lie over earlier ones and the Escape shortcut needs the
 * exit button. Text arrives through setField, setFields or setSheet in the one array m_Text2, and
 * draw() turns its first 16 texts into bar rectangles. paintEvent adds the axes beneath the child
 * widgets, in the same twips the children are placed with.
 */
#include "Frm2.h"

#include "Catalogue.h"
#include "ChartKit.h"
#include "ChartMath.h"
#include "ChartShape.h"
#include "ChartTexts.h"
#include "Dialogs.h"
#include "Fonts.h"
#include "Printing.h"
#include "ScoringEngine.h"
#include "TableView.h"
#include "Version.h"

#include <QEvent>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>

using namespace ChartKit;

namespace {
constexpr int Width = 10515;
constexpr int Height = 8100;

// The visible boundary of each scale's bands: about three points per item.
constexpr std::array<int, Frm2::ScoreCount> CutOffY{5040, 4050, 4185, 4950, 4410, 5040, 5040, 4410,
                                                    4500, 4860, 4950, 4185, 5040, 4320, 4860, 4410};
// The plot's top and its zero line in twips. The tick marks put 10 points at y 5640 and 110 at y
// 2040, so a point is 36 twips: the first cut-off, y 5040, stands at (6000 - 5040) / 36, about
// 26.7 points.
constexpr int PlotTop = 1800;
constexpr int BaseY = 6000;
// The literals carry red in the low byte, the reverse of QRgb's order, hence the conversion.
constexpr QRgb Beige = Bgr(0x00A8CCF4);
constexpr QRgb Green = Bgr(0x008CCB85);
constexpr QRgb Red = Bgr(0x000000FF);

// Left edge of bar k in twips: 1650 for k 0, 8400 for k 15. buildPlot and draw share it, so a
// redraw changes only a bar's top and height. Bands, code labels and score boxes use the same step
// of 450 and have to move together with the bars.
int barLeft(int k)
{
    return 1650 + 450 * k;
}
} // namespace

Frm2::Frm2(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Frm2"));
    setWindowTitle(QString());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setLayoutDirection(Qt::RightToLeft);
    setFixedSize(Px(Width), Px(Height));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    buildHeader();
    buildPlot();
    buildFooter();
    m_Text11 = HiddenBox(this, "Text11");

    // Load: place; read the theme number the window carries (no theme is applied to charts).
    MoveTwips(this, 2340, 765);
    // Writes to m_Text11, so it has to come after the hidden box is made.
    readTheme();

    // Escape takes the same path as the exit button, which buildFooter must have made by now.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, m_Command6, &QPushButton::click);
}

Frm2::~Frm2() = default;

void Frm2::buildHeader()
{
    m_Frame1 = MakeControl<QFrame>(this, "Frame1");
    // The frame is the parent of the particulars, so the positions in the table below count from
    // its corner, not the window's.
    PlaceTwips(m_Frame1, 810, 0, 9135, 1395);
    m_Frame1->setFrameShape(QFrame::NoFrame);

    const QFont font = Fonts::font(Fonts::Nazanin, 12, true);
    struct Entry
    {
        // Index in m_Text2, continuing after the 16 scores.
        int field;
        const QString& caption;
        int top, captionLeft, captionWidth, boxWidth;
    };
    // Right to left: code, first name, last name, sex, age; then marital status, education, date, time.
    const Entry entries[] = {
        {16, ChartTexts::Chart1Code, 180, 8505, 510, 900},
        {17, ChartTexts::Chart1FName, 180, 6945, 510, 1350},
        {18, ChartTexts::Chart1LName, 180, 4155, 1290, 1500},
        {19, ChartTexts::Chart1Jens, 180, 2010, 585, 600},
        {20, ChartTexts::Chart1Sen, 180, 735, 510, 450},
        {21, ChartTexts::Chart1Taahol, 870, 7845, 1170, 1050},
        {22, ChartTexts::Chart1Tahsil, 870, 5220, 1470, 1500},
        {23, ChartTexts::Chart1Date, 870, 2955, 630, 1200},
        {24, ChartTexts::Chart1Time, 870, 1140, 630, 900},
    };
    for (const Entry& e : entries) {
        auto* box = new FittedLineEdit(m_Frame1);
        box->setObjectName(Element("Text2", e.field));
        box->setFrame(false);
        box->setFont(font);
        box->setAlignment(Right);
        box->setStyleSheet(QStringLiteral("QLineEdit { background: white; }"));
        // The box ends 30 twips left of its caption. For Code, 8505 - 900 - 30 gives a left edge
        // of 7575, so the box spans 7575 to 8475.
        PlaceTwips(box, e.captionLeft - e.boxWidth - 30, e.top, e.boxWidth, 420);
        auto* caption = Label(m_Frame1, Element("lblCaption", e.field), e.caption, font, Right, e.captionLeft,
                              e.top, e.captionWidth, 420);
        caption->setBuddy(box);
        m_Text2[e.field] = box;
    }
}

void Frm2::buildPlot()
{
    // Tick labels: "10" at the first mark above the base line up to "110".
    const QFont tickFont = Fonts::font(Fonts::Arial, 9, true);
    for (int i = 0; i < 11; ++i) {
        // Ten points take 360 twips: i 0 is the value 10 at y 5640, i 10 is 110 at y 2040.
        // paintEvent repeats this formula for the marks, so change both together.
        const int y = 5640 - 360 * i;
        const int value = 10 * (i + 1);
        Numeric(Label(this, Element("lblTick", i), QString::number(value), tickFont, Right,
                      value == 110 ? 855 : 870, y - 120, 450, 240));
    }

    // Bands behind the bars: beige above the cut-off, green below, the green in front.
    for (int k = 0; k < ScoreCount; ++k) {
        // A band is 30 twips wider than the step, so neighbours overlap and no gap shows between
        // them. The last one is widened and ends at 9030, just past the end of the base line at
        // 9000.
        const double left = 1575 + 450 * k;
        const double width = k == ScoreCount - 1 ? 705 : 480;
        auto* above = new ChartShape(this, Element("Shape11", 2 * k), QColor(Beige), false);
        above->setTwipsRect(QRectF(left, PlotTop, width, BaseY - PlotTop));
        auto* below = new ChartShape(this, Element("Shape11", 2 * k + 1), QColor(Green), false);
        below->setTwipsRect(QRectF(left, CutOffY[k], width, BaseY - CutOffY[k]));
    }

    const QFont codeFont = Fonts::font(Fonts::Tahoma, 9.75, true);
    const QFont scoreFont = Fonts::font(Fonts::Tahoma, 9, true);
    for (int k = 0; k < ScoreCount; ++k) {
        // Created after the bands, so the bars lie in front of them. Even indexes are black and
        // odd ones red, and a bar has no height until draw() gives it one.
        m_Shape1[k] =
            new ChartShape(this, Element("Shape1", k), k % 2 == 0 ? QColor(Qt::black) : QColor(Red), true);
        m_Shape1[k]->setTwipsRect(QRectF(barLeft(k), ChartMath::Chart1BaseY, 255, 0));

        Label(this, Element("lblCode", k), Scoring::ScaleTable[k].code.toString(), codeFont, Centre,
              barLeft(k) - 90, 6045, 435, 240);

        // No signal of this box is connected here, so a score typed into it shows in its bar at
        // the next draw().
        auto* box = new QLineEdit(this);
        box->setObjectName(Element("Text2", k));
        box->setFont(scoreFont);
        box->setAlignment(Qt::AlignCenter);
        box->setAccessibleName(Scoring::ScaleTable[k].code.toString());
        Numeric(box);
        PlaceTwips(box, 1590 + 450 * k, 6285, 405, 315);
        m_Text2[k] = box;
    }
}

void Frm2::buildFooter()
{
    const QFont legendFont = Fonts::font(Fonts::Arial, 12, true);
    auto* swatchAbove = new ChartShape(this, QStringLiteral("shpLegend_0"), QColor(Beige), true);
    swatchAbove->setTwipsRect(QRectF(6435, 6930, 705, 285));
    Fit(Label(this, QStringLiteral("lblLegend_0"), ChartTexts::LegendAbove, legendFont, Left, 7200, 6900,
              3270, 345));
    auto* swatchBelow = new ChartShape(this, QStringLiteral("shpLegend_1"), QColor(Green), true);
    swatchBelow->setTwipsRect(QRectF(6435, 7290, 705, 315));
    Fit(Label(this, QStringLiteral("lblLegend_1"), ChartTexts::LegendBelow, legendFont, Left, 7200, 7275,
              3270, 345));

    const QFont buttonFont = Fonts::font(Fonts::Nazanin, 12, true);
    const auto button = [&](const char* name, const QString& caption, int left) {
        auto* b = MakeControl<QPushButton>(this, name);
        b->setText(caption);
        b->setFont(buttonFont);
        // Buttons in a QDialog are auto-default otherwise, and Enter in a score box would then
        // press one of them.
        b->setAutoDefault(false);
        PlaceTwips(b, left, 7440, 1335, 450);
        return b;
    };
    m_Command2 = button("Command2", ChartTexts::Print1, 1620);
    m_Command1 = button("Command1", ChartTexts::Draw, 3180);
    m_Command6 = button("Command6", ChartTexts::Exit, 4680);
    connect(m_Command1, &QPushButton::clicked, this, &Frm2::draw);
    connect(m_Command2, &QPushButton::clicked, this, &Frm2::print);
    connect(m_Command6, &QPushButton::clicked, this, &Frm2::close);
    // With the focus here, none of the particulars' boxes starts in its editing state, in which
    // the text is not fitted.
    m_Command1->setFocus();
}

void Frm2::readTheme()
{
    TableView theme(DbFiles::Settings, QStringLiteral("Theme"));
    // Chart 1 applies no theme; a settings file it cannot read leaves the box empty.
    if (theme.open())
        m_Text11->setText(theme.text(QStringLiteral("TH")));
}

void Frm2::setField(int index, const QString& text)
{
    // An index outside 0 to 24 is ignored. The particulars have no part in the bars, so writing
    // one does not redraw.
    if (index < 0 || index >= FieldCount)
        return;
    m_Text2[index]->setText(text);
    if (index < ScoreCount)
        draw();
}

void Frm2::setFields(const QStringList& texts)
{
    // Stops at the shorter of the two: a short list leaves the remaining boxes as they were, and
    // surplus texts are dropped.
    for (int i = 0; i < FieldCount && i < texts.size(); ++i)
        m_Text2[i]->setText(texts.at(i));
    draw();
}

void Frm2::setSheet(const Scoring::HandedSheet& sheet)
{
    // The order is that of m_Text2: the 16 scores fill 0 to 15, so Code lands on 16 and Time on
    // 24. A particular moved here has to be moved in buildHeader's table too.
    QStringList fields;
    for (int raw : sheet.scored.raw)
        fields << Scoring::RawScoreText(raw);
    const Particulars& p = sheet.examinee;
    fields << p.Code << p.FName << p.LName << p.Jens << p.Sen << p.Taahol << p.Tahsil << p.Date << p.Time;
    setFields(fields);
}

QString Frm2::field(int index) const
{
    return (index >= 0 && index < FieldCount) ? m_Text2[index]->text() : QString();
}

QLineEdit* Frm2::fieldBox(int index) const
{
    // Null outside 0 to 24, so a caller with an unchecked index has to test the result.
    return (index >= 0 && index < FieldCount) ? m_Text2[index] : nullptr;
}

void Frm2::draw()
{
    for (int k = 0; k < ScoreCount; ++k) {
        // Chart1BarTop turns the text into the bar's upper edge. The height is what remains down
        // to the base, so the foot of the bar stays in place whatever the score.
        const double top = ChartMath::Chart1BarTop(m_Text2[k]->text());
        m_Shape1[k]->setTwipsRect(QRectF(barLeft(k), top, 255, ChartMath::Chart1BaseY - top));
    }
}

QRectF Frm2::barTwips(int k) const
{
    return (k >= 0 && k < ScoreCount) ? m_Shape1[k]->twipsRect() : QRectF();
}

void Frm2::setButtonsVisible(bool on)
{
    m_Command1->setVisible(on);
    m_Command2->setVisible(on);
    m_Command6->setVisible(on);
}

void Frm2::print()
{
    // The window itself is what gets printed, so the buttons have to be gone before that.
    setButtonsVisible(false);
    // Named in the printer's queue for the chart and the examinee, as a saved report is.
    const QString who = (m_Text2[17]->text() + QLatin1Char(' ') + m_Text2[18]->text()).simplified();
    // simplified() reduces two empty names and the space between them to nothing, and the job then
    // carries the chart's title alone.
    const Result printed = Printing::printWindow(
        this, who.isEmpty() ? ChartTexts::JobChart1 : ChartTexts::JobChart1 + QStringLiteral(" - ") + who);
    // A chart says nothing when a print fails, except that there is no printer to print on.
    if (!printed && !Printing::printerAvailable())
        Dialogs::message(this, printed.message(), AppTitle, QMessageBox::Warning);
    // The constructor sets no delete-on-close, so the dialog outlives close(), and the buttons are
    // brought back for its next showing.
    close();
    setButtonsVisible(true);
}

bool Frm2::event(QEvent* event)
{
    // Drawn as it comes up, too, for a window manager that shows it without activating it.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show)
        draw();
    return QDialog::event(event);
}

void Frm2::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.scale(1.0 / TwipsPerPixel, 1.0 / TwipsPerPixel);
    QPen pen(Qt::black, 2);
    // A cosmetic pen stays 2 pixels wide; otherwise the scale would shrink it to 2 twips.
    pen.setCosmetic(true);
    p.setPen(pen);
    // Child widgets cover what is painted here. The bands start at x 1575 and end at y 6000, so
    // the axes run just left of them and along their lower edge, where they stay visible.
    p.drawLine(QPointF(1485, PlotTop), QPointF(1470, BaseY));
    p.drawLine(QPointF(1470, BaseY), QPointF(9000, 6030));
    for (int i = 0; i < 11; ++i) {
        const int y = 5640 - 360 * i;
        p.drawLine(QPointF(1350, y), QPointF(1470, y));
    }
}
