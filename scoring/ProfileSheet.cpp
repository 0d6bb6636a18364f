/*
 * Builds a chart window from a Layout given in twips and keeps its bars in step with the scores on
 * show. The constructor creates the controls before readViews(), which writes the clinic's header
 * into them. The score labels hold the scores: the setters put text there, and draw() reads it
 * back through barWidth() to size the bars. paintEvent() paints the table's frame, grid and
 * caption column beneath the controls from the same Layout. Printing uses the live window,
 * changing its look for the duration.
 */
#include "ProfileSheet.h"

#include "Catalogue.h"
#include "ChartKit.h"
#include "ChartMath.h"
#include "ChartShape.h"
#include "ChartTexts.h"
#include "Dialogs.h"
#include "Fonts.h"
#include "LogoPicture.h"
#include "Printing.h"
#include "ScoringEngine.h"
#include "TableView.h"
#include "Version.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>

using namespace ChartKit;

namespace {
// These values run blue, green, red from the high byte down, so 0x00FF0000 is pure blue. Bgr()
// turns them into the order QRgb uses.
constexpr QRgb Sheet = Bgr(0x00D5F7FB);
constexpr QRgb Band = Bgr(0x008B35EA);
constexpr QRgb Ground = Bgr(0x0094EA35);
constexpr QRgb Blue = Bgr(0x00FF0000);
constexpr QRgb Navy = Bgr(0x00800000);
constexpr QRgb EvenBar = Bgr(0x007413CC);
constexpr QRgb OddBar = Bgr(0x00808000);
constexpr int BarHeight = 315;
constexpr int BandHeight = 495;
constexpr int StripHeight = 600;
} // namespace

ProfileSheet::ProfileSheet(const Layout& layout, QWidget* parent) : QWidget(parent), m_layout(layout)
{
    setObjectName(QLatin1String(layout.name));
    // Qt deletes the sheet after an accepted close, so it must be created on the heap, and its
    // pointer must not be used once the close has been dealt with.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window);
    setWindowTitle(QString());
    setLayoutDirection(Qt::RightToLeft);
    resize(Px(layout.width), Px(layout.height));
    setAutoFillBackground(true);
    setBackground(QColor(Sheet));

    buildHeader();
    buildTable();
    buildFooter();
    m_Text1 = HiddenBox(this, "Text1");
    m_Check1 = MakeControl<QCheckBox>(this, "Check1");
    m_Check1->hide();

    // Load: place and read the clinic's header and logo; no theme is applied to the charts.
    MoveTwips(this, 2340, 765);
    readViews();

    // Escape clicks the exit button, so both ways out pass through close() and closeEvent(). The
    // button has to exist by now, which buildFooter() has seen to.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, m_Command6, &QPushButton::click);
}

ProfileSheet::~ProfileSheet() = default;

int ProfileSheet::rowTop(int k) const
{
    // Measured from the first row, row 7 starts at 3150 and row 8 at 3600 + 45 = 3645. The bars
    // take their tops from barTops instead, so moving a row means changing both.
    return m_layout.rowTop + 450 * k + (k >= 8 ? 45 : 0);
}

void ProfileSheet::buildHeader()
{
    const Layout& l = m_layout;
    const int tableRight = l.tableLeft + TableWidth;

    m_Label1_5 = Label(this, QStringLiteral("Label1_5"), QString(), Fonts::font(Fonts::Arial, 14.25, true),
                       Centre, l.nameLeft, l.nameTop, l.nameWidth, 390);
    m_Label1_5->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(Blue).name()));

    auto* band =
        Label(this, QStringLiteral("lblProduct"), ChartTexts::Product, Fonts::font(Fonts::Arial, 12, true),
              Centre, l.tableLeft, l.bandTop, TableWidth, BandHeight);
    band->setAutoFillBackground(true);
    QPalette bandColours = band->palette();
    bandColours.setColor(QPalette::Window, QColor(Band));
    bandColours.setColor(QPalette::WindowText, Qt::white); // the title-bar text colour
    band->setPalette(bandColours);

    // The programmer line sits in the band, clear of the logo.
    const int programmerWidth = 3300;
    const int programmerLeft =
        l.programmerAtLeft ? l.logoLeft + 1515 + 90 : tableRight - programmerWidth - 90;
    // This label is created after the band because later siblings stack on top; made earlier, it
    // would be covered. Its bottom lies 15 twips above the band's lower edge.
    auto* programmer = Label(this, QStringLiteral("lblProgrammer"), ChartTexts::Programmer,
                             Fonts::font(Fonts::Tahoma, 6.75, false), l.programmerAtLeft ? Left : Right,
                             programmerLeft, l.bandTop + BandHeight - 210, programmerWidth, 195);
    programmer->setPalette(bandColours);
    Fit(programmer);

    m_Image2 = MakeControl<QLabel>(this, "Image2");
    PlaceTwips(m_Image2, l.logoLeft, l.logoTop, 1515, 975);
    m_Image2->setScaledContents(true);
    m_Image2->setAccessibleName(QStringLiteral("logo"));
    // Alignment, wrapping and font serve the notice that readViews() puts here when a stored logo
    // cannot be decoded.
    m_Image2->setAlignment(Qt::AlignCenter);
    m_Image2->setWordWrap(true);
    m_Image2->setFont(Fonts::font(Fonts::Tahoma, 8.25, false));
    m_Image2->hide();

    // Particulars, right to left, each caption followed by its value.
    const QFont font = Fonts::font(Fonts::Tahoma, 8.25, false);
    const QFontMetrics metrics(font);
    struct Entry
    {
        int index;
        const QString& caption;
        int valueWidth;
    };
    const Entry firstRow[] = {
        {0, ChartTexts::SheetCode, 800},  {1, ChartTexts::SheetName, 1800},
        {2, ChartTexts::SheetAge, 400},   {3, ChartTexts::SheetMarital, 650},
        {4, ChartTexts::SheetSex, 500},   {5, ChartTexts::SheetEducation, 1100},
        {6, ChartTexts::SheetGroup, 300},
    };
    // Works leftwards from the given right edge: caption, then value, then a gap of 120. The
    // result is the right edge for the next entry. With a caption measuring 500 twips and a value
    // width of 800, the next entry starts 560 + 800 + 120 = 1480 further left.
    const auto place = [&](const Entry& e, int top, int right) {
        const int captionWidth = Twips(metrics.horizontalAdvance(e.caption)) + 60;
        auto* caption = Label(this, Element("lblCaption", e.index), e.caption, font, Right,
                              right - captionWidth, top, captionWidth, 240);
        m_lblSID[e.index] = Label(this, Element("lblSID", e.index), QString(), font, Right,
                                  right - captionWidth - e.valueWidth, top, e.valueWidth, 240);
        caption->setBuddy(m_lblSID[e.index]);
        return right - captionWidth - e.valueWidth - 120;
    };
    int right = tableRight - 60;
    for (const Entry& e : firstRow)
        right = place(e, l.particularsTop, right);
    // The date has its own row, so the returned edge is not needed. Indexes 7 and 8 get no label
    // and stay null in m_lblSID.
    place({9, ChartTexts::SheetDate, 1100}, l.dateTop, tableRight - 60);
}

void ProfileSheet::buildTable()
{
    const Layout& l = m_layout;
    const int headingTop = l.tableTop + 75;
    const int headingHeight = 330;
    Fit(Label(this, QStringLiteral("lblHeading_0"), ChartTexts::HeadingScales,
              Fonts::font(Fonts::Arial, 12, true), Centre, l.captionLeft, headingTop,
              l.captionRight - l.captionLeft, headingHeight));
    Fit(Label(this, QStringLiteral("lblHeading_1"), *l.scoreHeading,
              Fonts::font(Fonts::ArabicTransparent, l.headingPoints, true), Centre, l.scoreLeft, headingTop,
              645, headingHeight));

    const QFont captionFont = Fonts::font(Fonts::Tahoma, 8.25, true);
    const QFont scoreFont = Fonts::font(Fonts::Arial, l.scorePoints, true);
    for (int k = 0; k < ScoreCount; ++k) {
        Fit(Label(this, Element("lblScale", k), Scoring::ScaleTable[k].chartCaption.toString(), captionFont,
                  Right, l.captionLeft + 60, rowTop(k), l.captionRight - l.captionLeft - 120, RowHeight));
        // The starting 0 gives draw() a figure to read before any scores are handed over.
        m_Label3[k] = Label(this, Element("Label3", k), QStringLiteral("0"), scoreFont, Centre, l.scoreLeft,
                            rowTop(k), 645, RowHeight);
        Numeric(m_Label3[k]);
        m_shpr[k] = new ChartShape(this, Element("shpr", k), QColor(k % 2 == 0 ? EvenBar : OddBar), false);
        m_shpr[k]->setTwipsRect(QRectF(l.barLeft, l.barTops[k], 0, BarHeight));
    }

    // Axis labels above the bar area, white on navy, centred on their values; the end ones are kept
    // within the bar area, clear of the score headings and of the frame.
    const QFont axisFont = Fonts::font(Fonts::MsSansSerif, 8.25, true);
    const int tableRight = l.tableLeft + TableWidth;
    for (int i = 0; i < l.axisValues.size(); ++i) {
        const int value = l.axisValues.at(i);
        const int width = value >= 100 ? 360 : value >= 10 ? 300 : 240;
        // One unit of score is 60 twips. A label for 50 is 300 wide and starts at zeroX + 3000 -
        // 150 = zeroX + 2850. A label for 0 would start at zeroX - 120, so it is pushed right to
        // zeroX + 30.
        const int left = std::clamp(l.zeroX + 60 * value - width / 2, l.zeroX + 30, tableRight - 30 - width);
        auto* label = Label(this, Element("lblAxis", i), QString::number(value), axisFont, Centre, left,
                            l.rowTop - 300, width, 225);
        Numeric(label);
        label->setAutoFillBackground(true);
        QPalette colours = label->palette();
        colours.setColor(QPalette::Window, QColor(Navy));
        colours.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(colours);
    }
}

void ProfileSheet::buildFooter()
{
    const Layout& l = m_layout;
    m_Label1_6 = Label(this, QStringLiteral("Label1_6"), QString(), Fonts::font(Fonts::Arial, 11.25, true),
                       Right, l.tableLeft, l.addressTop, TableWidth, 330);
    m_Label1_6->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(Blue).name()));

    m_picButtons = MakeControl<QFrame>(this, "picButtons");
    PlaceTwips(m_picButtons, l.tableLeft, l.stripTop, TableWidth, StripHeight);
    m_picButtons->setAutoFillBackground(true);
    QPalette strip = m_picButtons->palette();
    strip.setColor(QPalette::Window, QColor(Band));
    m_picButtons->setPalette(strip);

    const QString look = QStringLiteral("QPushButton { background: %1; border: 1px solid #404040; }"
                                        "QPushButton:pressed { background: #2bc07a; }")
                             .arg(QColor(Ground).name());
    const auto button = [&](const char* name, const QString& caption, double points, int left) {
        // The buttons are children of the strip, so their positions count from its corner, not the
        // sheet's. Lefts 1440 apart and a width of 1335 leave gaps of 105.
        auto* b = MakeControl<QPushButton>(m_picButtons, name);
        b->setText(caption);
        b->setFont(Fonts::font(Fonts::Tahoma, points, false));
        b->setStyleSheet(look);
        PlaceTwips(b, left, 90, 1335, 420);
        return b;
    };
    m_Command6 = button("Command6", ChartTexts::Exit, 9, 315);
    m_Command1 = button("Command1", ChartTexts::Draw, 8.25, 1755);
    m_Command2 = button("Command2", ChartTexts::Print23, 9, 3195);
    connect(m_Command6, &QPushButton::clicked, this, &QWidget::close);
    connect(m_Command1, &QPushButton::clicked, this, &ProfileSheet::draw);
    connect(m_Command2, &QPushButton::clicked, this, &ProfileSheet::print);
}

void ProfileSheet::readViews()
{
    // A file the sheet cannot read leaves its part of the header empty; the chart still draws.
    TableView theme(DbFiles::Settings, QStringLiteral("Theme"));
    if (theme.open()) {
        m_Text1->setText(theme.text(QStringLiteral("TH")));
        m_Label1_5->setText(theme.text(QStringLiteral("Name")));
        m_Label1_6->setText(theme.text(QStringLiteral("Adress")));
    }
    TableView display(DbFiles::Display, QStringLiteral("Test"));
    if (display.open()) {
        m_Check1->setChecked(LogoFlagSet(display.value(QStringLiteral("ch1"))));
        const QByteArray stored = display.value(QStringLiteral("Establishment_Logo")).toByteArray();
        QString why;
        m_logo = DecodeLogo(stored, &why);
        // A stored logo that cannot be read says so in its place rather than leaving the place empty.
        m_logoUnread = m_logo.isNull() && !why.isEmpty();
        // The notice is set only while m_logo is null, so the setPixmap() further down, which
        // would replace the text, does not run after it.
        if (m_logoUnread) {
            m_Image2->setText(UnreadableLogoText());
            m_Image2->setToolTip(why);
        }
    }
    if (!m_logo.isNull())
        m_Image2->setPixmap(QPixmap::fromImage(m_logo));
    // draw() repeats this test; a change to one has to be made in the other.
    m_Image2->setVisible(m_Check1->isChecked() && (!m_logo.isNull() || m_logoUnread));
}

void ProfileSheet::setScore(int k, const QString& text)
{
    if (k < 0 || k >= ScoreCount)
        return;
    m_Label3[k]->setText(text);
    draw();
}

void ProfileSheet::setScores(const QStringList& texts)
{
    // A list shorter than the table leaves the remaining rows with their earlier figures, and
    // surplus texts are ignored. Writing the labels directly, not through setScore(), avoids a
    // redraw for each row.
    for (int k = 0; k < ScoreCount && k < texts.size(); ++k)
        m_Label3[k]->setText(texts.at(k));
    draw();
}

void ProfileSheet::setSheet(const Scoring::HandedSheet& sheet)
{
    QStringList scores;
    for (int raw : sheet.scored.raw)
        scores << Scoring::RawScoreText(raw);
    setScores(scores);
    const Particulars& p = sheet.examinee;
    // The order must match ParticularIndexes entry for entry: the eighth text, the date, goes to
    // lblSID(9). The loop runs by the size of ParticularIndexes, so adding an index there without
    // a text here would read past the end.
    const QString shown[] = {
        p.Code, p.FName + QLatin1Char(' ') + p.LName, p.Sen, p.Taahol, p.Jens, p.Tahsil, p.Group, p.Date};
    for (int i = 0; i < int(ParticularIndexes.size()); ++i)
        setParticular(ParticularIndexes[i], shown[i]);
}

QString ProfileSheet::score(int k) const
{
    return (k >= 0 && k < ScoreCount) ? m_Label3[k]->text() : QString();
}

QLabel* ProfileSheet::scoreLabel(int k) const
{
    return (k >= 0 && k < ScoreCount) ? m_Label3[k] : nullptr;
}

void ProfileSheet::setParticular(int index, const QString& text)
{
    if (QLabel* label = particularLabel(index))
        label->setText(text);
}

QString ProfileSheet::particular(int index) const
{
    const QLabel* label = particularLabel(index);
    return label ? label->text() : QString();
}

QLabel* ProfileSheet::particularLabel(int index) const
{
    // Null covers both an index outside the array and the two slots without a label, so
    // setParticular() and particular() need only the one test.
    return (index >= 0 && index < int(m_lblSID.size())) ? m_lblSID[index] : nullptr;
}

double ProfileSheet::barWidth(int k) const
{
    return ChartMath::Chart2BarWidth(m_Label3[k]->text());
}

void ProfileSheet::draw()
{
    // This has to come before the loop, because an overriding barWidth() may depend on the columns
    // it fills.
    computeColumns();
    // Only the width varies. The left edge is fixed, so bars grow to the right although the
    // sheet's layout direction is right to left.
    for (int k = 0; k < ScoreCount; ++k)
        m_shpr[k]->setTwipsRect(QRectF(m_layout.barLeft, m_layout.barTops[k], barWidth(k), BarHeight));
    m_Image2->setVisible(m_Check1->isChecked() && (!m_logo.isNull() || m_logoUnread));
}

QRectF ProfileSheet::barTwips(int k) const
{
    return (k >= 0 && k < ScoreCount) ? m_shpr[k]->twipsRect() : QRectF();
}

bool ProfileSheet::logoShown() const
{
    // isVisibleTo() asks whether the label would show with the sheet, so the answer holds before
    // the window itself is shown. The pixmap test rules out the notice for an unreadable logo,
    // which is visible but is no picture.
    return m_Image2->isVisibleTo(this) && !m_Image2->pixmap().isNull();
}

void ProfileSheet::setBackground(const QColor& colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
}

void ProfileSheet::setButtonsVisible(bool on)
{
    m_Command6->setVisible(on);
    m_Command1->setVisible(on);
    m_Command2->setVisible(on);
}

void ProfileSheet::print()
{
    // The window itself is what gets printed, so its look is changed first. The result is kept
    // until buttons and background are back, so a failed print restores them too and the warning
    // appears over the normal sheet.
    setButtonsVisible(false);
    setBackground(Qt::white);
    // Named in the printer's queue for the chart and the examinee, as a saved report is.
    const QString chart = objectName() == QLatin1String("Frm3") ? ChartTexts::JobChart2 : ChartTexts::JobChart3;
    // Blank first and last names still leave the space that setSheet() puts between them.
    // simplified() reduces that to nothing, and the job is then named by the chart alone.
    const QString who = m_lblSID[1]->text().simplified();
    const Result printed =
        Printing::printWindow(this, who.isEmpty() ? chart : chart + QStringLiteral(" - ") + who);
    setButtonsVisible(true);
    setBackground(QColor(Sheet));
    // A chart says nothing when a print fails, except that there is no printer to print on.
    if (!printed && !Printing::printerAvailable())
        Dialogs::message(this, printed.message(), AppTitle, QMessageBox::Warning);
}

// The event is only observed, and QWidget still handles it. Opening can bring both Show and
// WindowActivate; a second draw() just works out the bars again from the same labels.
bool ProfileSheet::event(QEvent* event)
{
    // Drawn as it comes up, too, for a window manager that shows it without activating it.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show)
        draw();
    return QWidget::event(event);
}

void ProfileSheet::closeEvent(QCloseEvent* event)
{
    // closed() goes out while the sheet still exists, since the deletion asked for in the
    // constructor follows this handler. A directly connected slot can therefore still read scores
    // and particulars.
    event->accept();
    Q_EMIT closed();
}

void ProfileSheet::paintEvent(QPaintEvent*)
{
    const Layout& l = m_layout;
    const int tableRight = l.tableLeft + TableWidth;
    const int tableBottom = l.tableTop + TableHeight;
    QPainter p(this);
    // From here on coordinates are in twips, so Layout figures are used without conversion.
    p.scale(1.0 / TwipsPerPixel, 1.0 / TwipsPerPixel);

    p.fillRect(QRectF(l.captionLeft, l.tableTop, l.captionRight - l.captionLeft, TableHeight),
               QColor(Ground));

    QPen thin(QColor(0x60, 0x60, 0x60), 1);
    // A cosmetic pen keeps its width in pixels. Under the scale above, an ordinary pen of width 1
    // would be one twip wide.
    thin.setCosmetic(true);
    p.setPen(thin);
    for (int k = 0; k < ScoreCount; ++k) {
        // Rows are 450 apart and labels 375 high, which leaves 75 between them; 38 puts the line
        // about midway. Above row 8 the gap is 120, so there the line sits nearer the lower label.
        const int y = rowTop(k) - 38;
        p.drawLine(QPointF(l.tableLeft, y), QPointF(tableRight, y));
    }

    const int gridTop = l.rowTop - 60;
    QPen dotted(Qt::black, 1, Qt::DotLine);
    dotted.setCosmetic(true);
    p.setPen(dotted);
    // The grid uses the same 60 twips per unit as the axis labels, so a line for 50 stands at
    // zeroX + 3000, under the centre of its number.
    for (int v : l.dottedValues)
        p.drawLine(QPointF(l.zeroX + 60 * v, gridTop), QPointF(l.zeroX + 60 * v, tableBottom));
    QPen solid(Qt::black, 1);
    solid.setCosmetic(true);
    p.setPen(solid);
    for (int v : l.solidValues)
        p.drawLine(QPointF(l.zeroX + 60 * v, gridTop), QPointF(l.zeroX + 60 * v, tableBottom));

    QPen frame(Qt::black, 2);
    frame.setCosmetic(true);
    p.setPen(frame);
    p.drawRect(QRectF(l.tableLeft, l.tableTop, TableWidth, TableHeight));
}
