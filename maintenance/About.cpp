/*
 * Builds a frameless credits window and animates it with three timers that the constructor starts.
 * The labels first carry the opening four entries; scrollStep() moves them up and gives a label
 * that reaches the upper limit the next entry, with m_lineCounter as the place in the loop.
 * colourStep() recolours the first and third label, while creditStep() edits the text of m_Text1
 * one match a tick until the sentence reads normally. The steps are driven by the event loop and
 * keep their state in members between ticks, so each does a little work and returns.
 */
#include "About.h"

#include "Controls.h"
#include "Fonts.h"
#include "LeftToRight.h"
#include "MaintenancePictures.h"
#include "Placement.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include <cmath>
#include <random>

namespace {
constexpr int WindowHeight = 7200;
constexpr int RecycleLine = 1000;
constexpr int LabelLeft = 240;
constexpr int LabelWidth = 7950;
constexpr int LabelHeight = 495;

// The standard 16-colour palette, by index.
QColor paletteColour(int index)
{
    static const QColor colours[16] = {{0, 0, 0},       {0, 0, 128},   {0, 128, 0},   {0, 128, 128},
                                       {128, 0, 0},     {128, 0, 128}, {128, 128, 0}, {192, 192, 192},
                                       {128, 128, 128}, {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
                                       {255, 0, 0},     {255, 0, 255}, {255, 255, 0}, {255, 255, 255}};
    // The mask keeps the lookup inside the sixteen entries: 16 gives black again, 17 the dark blue
    // of index 1.
    return colours[index & 15];
}

// A fraction in [0, 1) from one sequence for the whole run, never reseeded: the colours come out the same
// at every start.
double randomFraction()
{
    static std::minstd_rand generator;
    // Subtracting min() makes the lowest draw 0, and the 1.0 added to the divisor keeps the
    // highest just under 1.
    return double(generator() - generator.min()) / (double(generator.max() - generator.min()) + 1.0);
}

// QLabel paints its text in the WindowText role. The palette is copied, changed in that role alone
// and set again, so the other roles stay as they were.
void setColour(QLabel* label, const QColor& colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}
} // namespace

// The constructor takes the first four by index and scrollStep() wraps at nine, so a change in the
// number of entries needs a change there too.
QStringList About::entries()
{
    return {QStringLiteral("نام نرم افزار:"),
            QStringLiteral("نرم افزار پرسشنامه 205 سؤالي کلورا (فرم بلند)"),
            QStringLiteral("برنامه نويس: ") + QStringLiteral("تيم توسعه کلورا، بخش باليني"),
            QStringLiteral("تلفن : ") + QStringLiteral("000-0000000"),
            QStringLiteral(" ايميل : ") + QStringLiteral("info@kelvra.example"),
            QStringLiteral(" وب سايت : ") + QStringLiteral("www.kelvra.example"),
            QStringLiteral("فروشگاه : ") + QStringLiteral("shop.kelvra.example"),
            QString(),
            QString()};
}

QString About::creditSentence()
{
    return QStringLiteral("Created by the Kelvra team");
}

// "by the" comes out as "b  y  .  t  h  e". creditStep() turns each "." into a blank, so the
// sentence itself must not contain one.
QString About::spacedCreditSentence()
{
    // Runs of blanks between the letters, a "." where a word ends.
    QStringList words;
    for (const QString& word : creditSentence().split(QLatin1Char(' '))) {
        QStringList letters;
        for (const QChar c : word)
            letters << QString(c);
        words << letters.join(QStringLiteral("  "));
    }
    return words.join(QStringLiteral("  .  "));
}

About::About(QWidget* parent) : QDialog(parent)
{
    UseMaintenancePictures();
    setObjectName(QStringLiteral("About"));
    // No border or title bar, and no task bar entry.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    // Fixed before the picture is scaled, because the scaling below takes its measure from size().
    setFixedSize(Px(8430), Px(WindowHeight));

    // The background picture fills the window.
    const QPixmap background = QPixmap(QStringLiteral(":/maintenance/pictures/about_background.svg"))
                                   .scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPalette p = palette();
    p.setBrush(QPalette::Window, background);
    setPalette(p);
    setAutoFillBackground(true);

    QFont lineFont = Fonts::font(Fonts::Arial, 15, true);
    lineFont.setPointSizeF(15.75);
    // The system's colour, not a skin's: the window takes no theme (it is opened without a parent, out of
    // reach of the main window's style sheet).
    const QColor highlightText = QApplication::palette().color(QPalette::HighlightedText);
    const int tops[4] = {1920, 2640, 3240, 3840};
    const QStringList all = entries();
    for (int i = 0; i < 4; ++i) {
        // The telephone number and the addresses keep their left-to-right order in the Persian lines.
        QLabel* label = MakeControl<LeftToRightLabel>(
            this, QStringLiteral("Label%1").arg(i + 1).toLatin1().constData());
        label->setFont(lineFont);
        // In a right-to-left widget Qt mirrors AlignRight to the left edge; AlignAbsolute keeps it
        // on the right.
        label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        label->setLayoutDirection(Qt::RightToLeft);
        setColour(label, highlightText);
        m_Label[std::size_t(i)] = label;
        // scrollStep() counts with this value and does not read the widget's geometry back, so
        // rounding in the placement cannot add up.
        m_top[std::size_t(i)] = tops[i];
        label->setText(all.at(i));
        PlaceTwips(label, LabelLeft, tops[i], LabelWidth, LabelHeight);
    }
    // Entries 1 to 4 are on show, so the first label to be recycled gets the fifth, at index 4.
    m_lineCounter = 4;

    m_Text1 = MakeControl<QLineEdit>(this, "Text1");
    m_Text1->setReadOnly(true);
    m_Text1->setAlignment(Qt::AlignCenter);
    m_Text1->setLayoutDirection(Qt::LeftToRight);
    m_Text1->setFont(Fonts::font(Fonts::Arial, 10, true));
    m_Text1->setFocusPolicy(Qt::NoFocus);
    QPalette blue = m_Text1->palette();
    blue.setColor(QPalette::Text, QColor(0, 0, 255));
    m_Text1->setPalette(blue);
    PlaceTwips(m_Text1, 720, 6135, 6990, 390);
    m_Text1->setText(spacedCreditSentence());
    // First phase of creditStep(): blanks are deleted. It moves on to the second phase, "." into a
    // blank, by itself.
    m_search = QStringLiteral(" ");
    m_replacement = QString();

    m_Command1 = MakeControl<QPushButton>(this, "Command1");
    m_Command1->setIcon(QIcon(QStringLiteral(":/maintenance/pictures/about_exit.svg")));
    m_Command1->setFlat(true);
    m_Command1->setAccessibleName(QStringLiteral("خروج"));
    m_Command1->setToolTip(QStringLiteral("خروج"));
    m_Command1->setCursor(Qt::PointingHandCursor);
    m_Command1->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    PlaceTwips(m_Command1, 240, 6600, 1440, 525);
    // Read after PlaceTwips has given the button its size, so that the icon fills it.
    m_Command1->setIconSize(m_Command1->size());
    connect(m_Command1, &QPushButton::clicked, this, &QDialog::accept);
    // Left to QDialog, Escape would reject the dialog; through the button both ways out end in
    // accept().
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, m_Command1, &QPushButton::click);

    MoveTwips(this, 1100, 1200);

    // The timers are children of the dialog and go with it. Ticks come from the event loop, so
    // none arrives before the constructor is done.
    auto timer = [this](const char* name, int interval, void (About::*step)()) {
        auto* t = new QTimer(this);
        t->setObjectName(QLatin1String(name));
        t->setInterval(interval);
        t->setTimerType(Qt::PreciseTimer);
        connect(t, &QTimer::timeout, this, step);
        t->start();
        return t;
    };
    m_Timer10 = timer("Timer10", 55, &About::scrollStep);
    m_Timer1 = timer("Timer1", 700, &About::colourStep);
    m_Timer3 = timer("Timer3", 1, &About::creditStep);
}

// A recycled label starts from 5700 and rises 15 twips a tick: after 314 ticks, about 17 seconds,
// it stands at 990 and the next tick recycles it. The first label, starting at 1920, gets to 990
// after 62 ticks.
void About::scrollStep()
{
    // At most one label a tick goes back to the bottom, with the next entry of the loop.
    for (std::size_t i = 0; i < m_Label.size(); ++i) {
        if (m_top[i] <= RecycleLine) {
            m_top[i] = WindowHeight - 1500;
            ++m_lineCounter;
            m_Label[i]->setText(entries().value(m_lineCounter - 1));
            // Stopping here lets the counter grow by one a tick at most, so the test for exactly 9
            // below cannot be jumped over.
            break;
        }
    }
    if (m_lineCounter == 9)
        m_lineCounter = 0;
    for (std::size_t i = 0; i < m_Label.size(); ++i) {
        m_top[i] -= 15;
        PlaceTwips(m_Label[i], LabelLeft, m_top[i], LabelWidth, LabelHeight);
    }
}

// The first label walks through the even palette indices 0, 2 up to 14; the next step makes 16,
// which starts again at 0.
void About::colourStep()
{
    if (m_colourIndex > 15)
        m_colourIndex = 0;
    setColour(m_Label[0], paletteColour(m_colourIndex));
    m_colourIndex += 2;
    // Three separate statements fix the order of the draws, which the arguments of a single call
    // would leave open.
    const int red = int(std::lround(randomFraction() * 255));
    const int green = int(std::lround(randomFraction() * 255));
    const int blue = int(std::lround(randomFraction() * 255));
    setColour(m_Label[2], QColor(red, green, blue));
}

// One match is replaced each tick. The 50 blanks of the spaced sentence go first, leaving
// "Created.by.the.Kelvra.team"; one tick switches the pair, and four more turn the dots into
// blanks.
void About::creditStep()
{
    // An empty search text would match at index 0 on every tick, and an equal pair would rewrite
    // the same text without end.
    if (m_search.isEmpty() || m_search == m_replacement)
        return;
    QString text = m_Text1->text();
    const int at = text.indexOf(m_search);
    // Reached when the blanks are used up, and again on each tick after the last dot is gone: the
    // same pair is then set once more and the text stays at rest.
    if (at < 0) {
        m_search = QStringLiteral(".");
        m_replacement = QStringLiteral(" ");
        return;
    }
    text.replace(at, m_search.size(), m_replacement);
    m_Text1->setText(text);
}
