#include "Report.h"

#include "LeftToRight.h"
#include "LogoPicture.h"

#include "Fonts.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGlyphRun>
#include <QHash>
#include <QImageReader>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRawFont>
#include <QSaveFile>
#include <QTextLayout>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

// The pictures are compiled into this static library; its resources must be named once to be linked in.
static void initReportResources()
{
    Q_INIT_RESOURCE(reports);
}

namespace {
constexpr qreal TwipsPerInch = 1440;
constexpr qreal TwipsPerPoint = 20;
// The thinnest rule a report draws: one pixel of the screen the reports were laid out on.
constexpr qreal RuleWidth = 15;
// A fixed text that does not fit its cell is set smaller, down to this size in points.
constexpr qreal SmallestPoints = 5;
// A value written in (a name, an address) goes down to 7 points and is then shortened at its end.
constexpr qreal SmallestValuePoints = 7;
constexpr QChar Ellipsis(0x2026);

const QString ScoreTitle = QStringLiteral("گزارش نتيجه آزمون 205 سوالي کلورا");
// Drawn through IsolateLeftToRight, so the telephone number keeps its digit groups in order.
const QString ScoreFooter = QStringLiteral("برنامه نويسي: گروه نرم افزاري کلورا - تلفن: 555-0100");
const QString VerifiedLine = QStringLiteral("پاسخنامه دو بار وارد و تطبيق داده شده است");
const QString ListsTitle = QStringLiteral("پرسشنامه 205 سوالي کلورا\nعبارات با نمره 5 و 6");
const QString ListsFooterPeople = ScoreFooter;
const QString ListsFooterWeb = QStringLiteral("www.kelvra-soft.example");

enum class Align
{
    Centre,
    Right
};

QFont reportFont(const QString& family, qreal points, bool bold = true)
{
    QFont f(Fonts::installedFamily(family));
    // Logical units are twips, so the size is given in them; unhinted, so a page measures alike on
    // paper, in a PDF and on screen.
    f.setPixelSize(qRound(points * TwipsPerPoint));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// How a text takes its box: wrapped inside its cell and set smaller down to a size (the default), or kept
// on one line and set smaller until the line fits the cell's width (a column heading). A pitch in ems
// sets the lines closer than the font's own line height, for lists of numbers, which have no marks above
// or below the letters.
struct Fit
{
    bool oneLine = false;
    qreal smallestPoints = SmallestPoints;
    qreal pitch = 0;
    // What still does not fit is shortened at its logical end with "…", rather than clipped.
    bool elide = false;
};
const Fit Ordinary{};
const Fit Heading{true};
const Fit Value{false, SmallestValuePoints, 0, true};
// An item list stays readable: it wraps, tightly spaced, rather than going below 8 points.
const Fit List{false, 8, 1.15};

struct Laid
{
    qreal height = 0;
    qreal widest = 0;
    int lines = 0;
};

// Where a left-to-right run (LRI ... PDI) that holds position begins; -1 when position is in none.
int runAround(const QString& text, int position)
{
    int start = -1;
    for (int i = 0; i < position && i < text.size(); ++i) {
        if (text.at(i) == QChar(0x2066))
            start = i;
        else if (text.at(i) == QChar(0x2069))
            start = -1;
    }
    return start;
}

Laid layOut(QTextLayout& layout, qreal width, qreal pitch)
{
    Laid laid;
    const QString& all = layout.text();
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // A telephone number or a web address is not broken at its hyphen or slash: the line ends before
        // it instead, when there is anything before it on the line.
        const int end = line.textStart() + line.textLength();
        if (end < all.size() && !all.at(end - 1).isSpace()) {
            const int run = runAround(all, end);
            if (run > line.textStart())
                line.setNumColumns(run - line.textStart(), width);
        }
        line.setPosition(QPointF(0, y));
        laid.height = y + line.height();
        y += pitch > 0 ? pitch : line.height();
        laid.widest = std::max(laid.widest, line.naturalTextWidth());
        ++laid.lines;
    }
    layout.endLayout();
    return laid;
}

// Where a band is drawn, and whether its texts go down as characters (printing, PDF) or as the outlines of
// their glyphs (the preview, whose page recorder would lay the texts out again left to right).
struct Canvas
{
    QPainter& p;
    bool outlines;
};

void drawGlyphs(Canvas& c, const QTextLayout& layout, const QPointF& at)
{
    if (!c.outlines) {
        layout.draw(&c.p, at);
        return;
    }
    QPainterPath path;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (int i = 0; i < glyphs.size(); ++i)
            path.addPath(font.pathForGlyph(glyphs[i]).translated(at + positions[i]));
    }
    c.p.fillPath(path, c.p.pen().color());
}

// Draws text in box at the stated font; a text too long for the box wraps inside cell (the ruled area
// the box belongs to) and is set smaller until it fits there, as fit says.
void text(Canvas& c, const QString& s, const QRectF& box, QFont font, Align align,
          const QRectF& cell = QRectF(), Qt::LayoutDirection direction = Qt::RightToLeft,
          const Fit& fit = Ordinary)
{
    if (s.isEmpty())
        return;
    const QRectF area = cell.isNull() ? box : cell;
    QTextOption option(Qt::AlignAbsolute | (align == Align::Centre ? Qt::AlignHCenter : Qt::AlignRight));
    option.setTextDirection(direction);
    option.setWrapMode(fit.oneLine ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    // A line of its own may use the cell's width, short of the rules on either side.
    const QRectF lineBox = fit.oneLine ? area.adjusted(60, 0, -60, 0) : box;
    const int smallest = qRound(fit.smallestPoints * TwipsPerPoint);
    QString shown = s;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    bool elided = false;
    for (;;) {
        QTextLayout layout(shown, font, c.p.device());
        layout.setTextOption(option);
        const Laid laid = layOut(layout, lineBox.width(), fit.pitch * font.pixelSize());
        const bool fits = laid.height <= area.height() && laid.widest <= lineBox.width();
        if (!fits && fit.elide && !elided && font.pixelSize() <= smallest) {
            // The lines that fit stay; the last of them ends in "…" where the text was cut.
            int kept = 0;
            for (int i = 0; i < layout.lineCount(); ++i) {
                const QTextLine line = layout.lineAt(i);
                if (i > 0 && line.y() + line.height() > area.height())
                    break;
                kept = i;
            }
            const QTextLine last = layout.lineAt(kept);
            QString rest = shown.mid(last.textStart());
            const QFontMetricsF metrics(font, c.p.device());
            while (!rest.isEmpty() &&
                   metrics.horizontalAdvance(rest + Ellipsis) > lineBox.width() - metrics.averageCharWidth())
                rest.chop(1);
            shown = shown.left(last.textStart()) + rest.trimmed() + Ellipsis;
            elided = true;
            continue;
        }
        if (fits || font.pixelSize() <= smallest || elided) {
            qreal top = std::min(box.top(), area.bottom() - laid.height);
            top = std::max(top, area.top());
            c.p.save();
            if (!fits)
                c.p.setClipRect(area);
            drawGlyphs(c, layout, QPointF(lineBox.left(), top));
            c.p.restore();
            return;
        }
        font.setPixelSize(std::max(smallest, font.pixelSize() - 5));
    }
}

void hRule(QPainter& p, qreal left, qreal top, qreal length)
{
    p.drawLine(QLineF(left, top, left + length, top));
}

void vRule(QPainter& p, qreal left, qreal top, qreal length)
{
    p.drawLine(QLineF(left, top, left, top + length));
}

// The decoration pictures are drawn for the pixel sizes of the original bands; they are rendered at twice
// that so print stays sharp, and kept once made.
const QImage& decoration(const QString& resource, QSize pixels)
{
    static QHash<QString, QImage> made;
    static const bool linked = (initReportResources(), true);
    Q_UNUSED(linked);
    auto it = made.find(resource);
    if (it == made.end()) {
        QImageReader reader(resource);
        reader.setScaledSize(pixels * 2);
        QImage image = reader.read();
        if (image.isNull())
            qWarning("report decoration %s: %s", qPrintable(resource), qPrintable(reader.errorString()));
        it = made.insert(resource, image.convertToFormat(QImage::Format_RGB32));
    }
    return it.value();
}

void background(QPainter& p, const QString& resource, QSize pixels, const QRectF& band)
{
    const QImage& image = decoration(resource, pixels);
    if (!image.isNull())
        p.drawImage(band, image);
}

QPen rulePen()
{
    QPen pen(Qt::black, RuleWidth);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// The score page and the quality page after it share their ground, the clinic's name, a title and the
// footer line.
void drawScorePageGround(Canvas& c, const DataRPrint& d, const QString& title)
{
    background(c.p, QStringLiteral(":/reports/DataRPrint.svg"), QSize(450, 627), QRectF(0, 0, 6810, 9510));
    text(c, IsolateLeftToRight(d.clinicName), QRectF(630, 189, 6105, 510), reportFont(Fonts::Titr, 14.25),
         Align::Centre, QRectF(630, 60, 6105, 900), Qt::RightToLeft, Value);
    text(c, title, QRectF(630, 1071, 6105, 510), reportFont(Fonts::Nazanin, 12), Align::Centre,
         QRectF(630, 960, 6105, 780));
    text(c, IsolateLeftToRight(ScoreFooter), QRectF(960, 8640, 2550, 180), reportFont(Fonts::Arial, 6.75, false),
         Align::Centre);
}

void drawScoreReport(Canvas& c, const DataRPrint& d)
{
    QPainter& p = c.p;
    drawScorePageGround(c, d, ScoreTitle);
    const QFont nazanin = reportFont(Fonts::Nazanin, 9.75);
    const QFont mitra = reportFont(Fonts::Mitra, 9.75);

    // Particulars: headings on the first row of the table, values on the second.
    struct Particular
    {
        QString heading;
        QRectF headingBox;
        QString value;
        QRectF valueBox;
        qreal cellLeft, cellRight;
    };
    // clang-format off
    const Particular particulars[] = {
        {QStringLiteral("نام "),          {5480, 1827, 1158, 465}, d.firstName, {5480, 2331, 1155, 465}, 5481, 6678},
        {QStringLiteral("نام خانوادگي"),  {4031, 1827, 1410, 465}, d.lastName,  {4031, 2331, 1440, 465}, 3969, 5481},
        {QStringLiteral("سن"),            {3339, 1827, 591, 465},  d.age,       {3339, 2394, 591, 465},  3276, 3969},
        {QStringLiteral("ميزان تحصيلات"), {1890, 1827, 1350, 465}, d.education, {1890, 2394, 1344, 465}, 1827, 3276},
        {QStringLiteral("تاريخ"),         {693, 1827, 1134, 465},  d.date,      {693, 2394, 1092, 465},  693, 1827},
    };
    // clang-format on
    for (const Particular& field : particulars) {
        const qreal w = field.cellRight - field.cellLeft;
        text(c, field.heading, field.headingBox, nazanin, Align::Centre,
             QRectF(field.cellLeft, 1764, w, 567));
        text(c, IsolateLeftToRight(field.value), field.valueBox, nazanin, Align::Centre,
             QRectF(field.cellLeft, 2331, w, 567), Qt::RightToLeft, Value);
    }

    // Scores: indexes 0-7 in the right column, 8-15 in the left, top to bottom.
    const qreal tops[8] = {3087, 3654, 4221, 4788, 5355, 5921, 6488, 7055};
    const qreal rules[9] = {2961, 3591, 4158, 4725, 5292, 5859, 6426, 6993, 7623};
    for (int n = 0; n < 8; ++n) {
        const qreal cellTop = rules[n];
        const qreal cellHeight = rules[n + 1] - rules[n];
        text(c, d.captions[n], QRectF(4535, tops[n], 1985, 440), nazanin, Align::Right,
             QRectF(4488, cellTop, 2175, cellHeight));
        text(c, d.scores[n], QRectF(3969, tops[n], 459, 465), nazanin, Align::Centre,
             QRectF(3921, cellTop, 537, cellHeight));
        text(c, d.captions[n + 8], QRectF(1700, tops[n], 2150, 440), nazanin, Align::Right,
             QRectF(1653, cellTop, 2238, cellHeight));
        text(c, d.scores[n + 8], QRectF(1134, tops[n], 459, 465), nazanin, Align::Centre,
             QRectF(1086, cellTop, 537, cellHeight));
    }

    // Under the table, only for a sheet typed twice and settled against the paper.
    if (!d.verifiedOn.isEmpty())
        text(c, VerifiedLine + QStringLiteral("، ") + IsolateLeftToRight(d.verifiedOn),
             QRectF(1071, 7650, 5606, 210), reportFont(Fonts::Mitra, 8), Align::Centre);

    // Written colon first, as a left-to-right line shows it after the word to a Persian reader.
    text(c, QStringLiteral(":آدرس"), QRectF(6047, 7875, 555, 375), mitra, Align::Right, QRectF(),
         Qt::LeftToRight);
    text(c, IsolateLeftToRight(d.address), QRectF(1134, 7875, 4977, 753), mitra, Align::Right, QRectF(),
         Qt::RightToLeft, Value);

    p.setPen(rulePen());
    for (qreal top : {1764, 2331, 2898})
        hRule(p, 693, top, 5984);
    for (qreal left : {693, 1827, 3276, 3969, 5481, 6678})
        vRule(p, left, 1764, 1134);
    for (qreal top : rules)
        hRule(p, 1071, top, 5606);
    for (qreal left : {1071, 1638, 3906, 4473, 6678})
        vRule(p, left, 2961, 4662);
}

// The page after the scores: the response-quality indices of the same answers, on the same ground.
const QString QualityTitle = QStringLiteral("شاخص هاي کيفيت پاسخ");
const QString QualityNote =
    QStringLiteral("اين شاخص ها فقط مي گويند که پاسخ ها پيش از خواندن نيمرخ به نگاهي دوباره نياز دارند يا نه؛ "
                   "هيچ نمره اي را تغيير نمي دهند. زمان ها از سوالاتي است که زمان پاسخ آنها ثبت شده است.");

void drawQualityPage(Canvas& c, const DataRPrint& d)
{
    QPainter& p = c.p;
    drawScorePageGround(c, d, QualityTitle);
    const QFont nazanin = reportFont(Fonts::Nazanin, 9.75);
    const QFont mitra = reportFont(Fonts::Mitra, 9.75);

    const QString who = (d.firstName + QLatin1Char(' ') + d.lastName).simplified();
    text(c, IsolateLeftToRight(who), QRectF(3276, 1827, 3402, 465), nazanin, Align::Centre,
         QRectF(3276, 1764, 3402, 567), Qt::RightToLeft, Value);
    text(c, IsolateLeftToRight(d.date), QRectF(693, 1827, 2583, 465), nazanin, Align::Centre,
         QRectF(693, 1764, 2583, 567), Qt::RightToLeft, Value);

    // Columns right to left: the index, its figure, its threshold, the mark.
    const qreal lefts[5] = {693, 1827, 3276, 3969, 6678};
    const QString headings[4] = {QStringLiteral("وضعيت"), QStringLiteral("مرز بررسي"), QStringLiteral("مقدار"),
                                 QStringLiteral("شاخص")};
    constexpr qreal TableTop = 2520, RowHeight = 567;
    const auto cell = [&](int column, int row) {
        return QRectF(lefts[column], TableTop + row * RowHeight, lefts[column + 1] - lefts[column], RowHeight);
    };
    const auto inCell = [](const QRectF& cell) { return cell.adjusted(60, 63, -60, -39); };
    for (int column = 0; column < 4; ++column)
        text(c, headings[column], inCell(cell(column, 0)), nazanin, Align::Centre, cell(column, 0));
    const int rows = int(d.quality.size());
    for (int r = 0; r < rows; ++r) {
        const QualityRow& q = d.quality.at(r);
        text(c, q.caption, inCell(cell(3, r + 1)), nazanin, Align::Right, cell(3, r + 1));
        text(c, IsolateLeftToRight(q.figure), inCell(cell(2, r + 1)), nazanin, Align::Centre, cell(2, r + 1));
        text(c, q.limit, inCell(cell(1, r + 1)), nazanin, Align::Centre, cell(1, r + 1));
        text(c, q.mark, inCell(cell(0, r + 1)), nazanin, Align::Centre, cell(0, r + 1));
    }
    const qreal tableBottom = TableTop + (rows + 1) * RowHeight;
    text(c, QualityNote, QRectF(693, tableBottom + 180, 5985, 900), mitra, Align::Right);

    p.setPen(rulePen());
    for (qreal top : {1764.0, 2331.0})
        hRule(p, 693, top, 5985);
    for (qreal left : {693, 3276, 6678})
        vRule(p, left, 1764, 567);
    for (int r = 0; r <= rows + 1; ++r)
        hRule(p, 693, TableTop + r * RowHeight, 5985);
    for (qreal left : lefts)
        vRule(p, left, TableTop, (rows + 1) * RowHeight);
}

void drawLogo(Canvas& c, const DR2& d, const QRectF& box)
{
    QPainter& p = c.p;
    if (!d.logoShown)
        return;
    QString why;
    const QImage logo = DecodeLogo(d.logo, &why);
    if (logo.isNull()) {
        // A stored logo that cannot be read says so in its place.
        if (!why.isEmpty())
            text(c, UnreadableLogoText(), box, reportFont(Fonts::Tahoma, 8, false), Align::Centre);
        return;
    }
    // Kept in proportion and centred, so no logo is drawn out of shape.
    QSizeF size = QSizeF(logo.size()).scaled(box.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), size);
    target.moveCenter(box.center());
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, logo);
    p.restore();
}

void drawListsReport(Canvas& c, const DR2& d)
{
    QPainter& p = c.p;
    background(p, QStringLiteral(":/reports/DR2.svg"), QSize(700, 975), QRectF(0, 0, 11445, 14430));

    const QFont titr = reportFont(Fonts::Titr, 14.25);
    const QFont nazanin = reportFont(Fonts::Nazanin, 9.75);
    const QFont nazanin12 = reportFont(Fonts::Nazanin, 12);
    const QFont arial = reportFont(Fonts::Arial, 14.25);

    text(c, ListsTitle, QRectF(4038, 499, 3437, 1045), titr, Align::Centre);
    drawLogo(c, d, QRectF(1051, 749, 2079, 1058));

    // Particulars, two lines.
    struct Field
    {
        QString s;
        QRectF box;
        Align align;
    };
    const QString name = d.firstName + QLatin1Char(' ') + d.lastName;
    const Field fields[] = {
        {QStringLiteral("نام و نام خانوادگي:"), {9552, 2580, 1353, 270}, Align::Centre},
        {name, {7631, 2592, 1890, 273}, Align::Right},
        {QStringLiteral("سن:"), {7035, 2592, 585, 273}, Align::Centre},
        {d.age, {6459, 2592, 585, 273}, Align::Right},
        {QStringLiteral("جنس:"), {5883, 2592, 585, 273}, Align::Centre},
        {d.sex, {5307, 2592, 585, 273}, Align::Right},
        {QStringLiteral("تاهل:"), {4731, 2592, 585, 273}, Align::Centre},
        {d.marital, {4059, 2592, 681, 273}, Align::Right},
        {QStringLiteral("ميزان تحصيلات"), {2736, 2580, 1350, 270}, Align::Centre},
        {d.education, {816, 2580, 1926, 270}, Align::Right},
        {QStringLiteral("شغل:"), {10416, 2964, 453, 270}, Align::Right},
        {d.occupation, {8208, 2964, 2214, 270}, Align::Right},
        {QStringLiteral("تاريخ:"), {7728, 2964, 453, 270}, Align::Right},
        {d.date, {6384, 2964, 1350, 270}, Align::Right},
        {QStringLiteral("تعداد سوالات بدون پاسخ:"), {4464, 2964, 1926, 270}, Align::Right},
        {d.unanswered, {3120, 2964, 1260, 270}, Align::Right},
    };
    // A particular may use the height of its line of the page, not more.
    for (int i = 0; i < int(std::size(fields)); ++i) {
        const Field& f = fields[i];
        const qreal lineTop = f.box.top() < 2900 ? 2520 : 2910;
        // Headings and values take turns; a value is written in and may need shortening.
        const bool value = i % 2 == 1;
        text(c, value ? IsolateLeftToRight(f.s) : f.s, f.box, nazanin, f.align,
             QRectF(f.box.left(), lineTop, f.box.width(), 390), Qt::RightToLeft, value ? Value : Ordinary);
    }

    // The lists table.
    const QRectF frame(720, 3312, 10275, 8403);
    text(c, QStringLiteral("طرحواره ها"), QRectF(8112, 3408, 2784, 480), arial, Align::Centre,
         QRectF(8031, 3327, 2949, 642));
    // The two list headings on one line each, clear of the rule below.
    text(c, QStringLiteral("عباراتي که نمره آنها 5 مي باشد"), QRectF(4752, 3408, 3162, 480), arial,
         Align::Centre, QRectF(4479, 3327, 3522, 642), Qt::RightToLeft, Heading);
    text(c, QStringLiteral("عباراتي که نمره آنها 6 مي باشد"), QRectF(1008, 3408, 3162, 480), arial,
         Align::Centre, QRectF(735, 3327, 3714, 642), Qt::RightToLeft, Heading);

    const qreal rowTops[ReportScaleCount] = {4008, 4575, 5046, 5517, 5988, 6458,  6929,  7400,
                                             7934, 8328, 8895, 9366, 9837, 10308, 10778, 11249};
    const qreal rules[ReportScaleCount] = {3984, 4464, 4944, 5424, 5904, 6384,  6864,  7344,
                                           7824, 8304, 8784, 9264, 9744, 10224, 10704, 11184};
    constexpr int Vh = 8;
    for (int n = 0; n < ReportScaleCount; ++n) {
        const qreal cellTop = rules[n] + RuleWidth;
        const qreal cellBottom = (n + 1 < ReportScaleCount ? rules[n + 1] : frame.bottom()) - RuleWidth / 2;
        const qreal cellHeight = cellBottom - cellTop;
        const qreal rowHeight = n == 0 ? 440 : 344;
        const qreal captionTop = n == Vh ? 7776 : rowTops[n];
        const qreal captionHeight = n == Vh ? 345 : rowHeight;
        text(c, d.captions[n], QRectF(8070, captionTop, 2730, captionHeight), nazanin12, Align::Right,
             QRectF(8031, cellTop, 2949, cellHeight));
        const QFont listFont = n == Vh ? reportFont(Fonts::Nazanin, 9) : nazanin;
        text(c, d.rated5[n], QRectF(4532, rowTops[n], 3459, rowHeight), listFont, Align::Centre,
             QRectF(4532, cellTop, 3459, cellHeight), Qt::RightToLeft, List);
        text(c, d.rated6[n], QRectF(788, rowTops[n], 3555, rowHeight), listFont, Align::Centre,
             QRectF(788, cellTop, 3555, cellHeight), Qt::RightToLeft, List);
    }

    text(c, IsolateLeftToRight(ListsFooterPeople), QRectF(3314, 13599, 5100, 345), nazanin, Align::Centre);
    text(c, LeftToRightPiece(ListsFooterWeb), QRectF(3314, 14017, 5100, 345), nazanin, Align::Centre);

    p.setPen(rulePen());
    p.setBrush(Qt::NoBrush);
    p.drawRect(frame);
    for (qreal top : rules)
        hRule(p, 720, top, 10275);
    for (qreal left : {8016, 4464})
        vRule(p, left, 3312, 8418);
}

const QString CompareTitle = QStringLiteral("گزارش مقايسه دو اجراي پرسشنامه 205 سوالي کلورا");
const QString CompareFormula = QStringLiteral("RCI = (X2 − X1) / (√2 · SD · √(1 − r))");
const QString CompareReading =
    QStringLiteral("X1 نمره اجراي پيشين و X2 نمره اجراي کنوني است. تغييري که قدر مطلق RCI آن 1.96 يا بيشتر "
                   "باشد پايا است. نمره بالاتر يعني بيشتر آنچه طرحواره مي سنجد، پس کاهش پايا بهبود است.");

void drawComparisonReport(Canvas& c, const DRCompare& d)
{
    QPainter& p = c.p;
    const QFont titr = reportFont(Fonts::Titr, 14.25);
    const QFont nazanin12 = reportFont(Fonts::Nazanin, 12);
    const QFont nazanin = reportFont(Fonts::Nazanin, 10);
    const QFont small = reportFont(Fonts::Nazanin, 9);

    text(c, CompareTitle, QRectF(720, 360, 10005, 600), titr, Align::Centre);
    text(c, IsolateLeftToRight(d.clinicName), QRectF(720, 980, 10005, 450), nazanin12, Align::Centre,
         QRectF(720, 960, 10005, 480), Qt::RightToLeft, Value);

    // The examinee and the two administrations, right to left.
    const qreal line1 = 1560, line2 = 2040;
    text(c, QStringLiteral("نام و نام خانوادگي:"), QRectF(9300, line1, 1725, 420), nazanin, Align::Right);
    text(c, IsolateLeftToRight(d.name), QRectF(6300, line1, 2950, 420), nazanin, Align::Right, QRectF(),
         Qt::RightToLeft, Value);
    text(c, QStringLiteral("کد:"), QRectF(5400, line1, 850, 420), nazanin, Align::Right);
    text(c, IsolateLeftToRight(d.code), QRectF(3600, line1, 1750, 420), nazanin, Align::Right, QRectF(),
         Qt::RightToLeft, Value);
    text(c, QStringLiteral("اجراي پيشين:"), QRectF(9700, line2, 1325, 420), nazanin, Align::Right);
    text(c, IsolateLeftToRight(d.earlierName), QRectF(6000, line2, 3650, 420), nazanin, Align::Right, QRectF(),
         Qt::RightToLeft, Value);
    text(c, QStringLiteral("اجراي کنوني:"), QRectF(4650, line2, 1300, 420), nazanin, Align::Right);
    text(c, IsolateLeftToRight(d.currentName), QRectF(725, line2, 3875, 420), nazanin, Align::Right, QRectF(),
         Qt::RightToLeft, Value);

    // The table: headings, then a row for each scale.
    for (int col = 0; col < CompareColumnCount; ++col) {
        const QRectF cell = CompareCell(-1, col);
        text(c, d.headings[col], cell.adjusted(30, 60, -30, -30), nazanin, Align::Centre, cell, Qt::RightToLeft,
             Heading);
    }
    for (int row = 0; row < ReportScaleCount; ++row) {
        for (int col = 0; col < CompareColumnCount; ++col) {
            const QRectF cell = CompareCell(row, col);
            // A figure reads left to right; the caption sits at the right of its cell.
            const bool figure = col >= 1 && col <= 4;
            // A figure is set left to right, so a sign stays before its digits.
            text(c, d.cells[row][col], cell.adjusted(45, 45, -45, -15),
                 col == 0 ? small : nazanin, col == 0 ? Align::Right : Align::Centre, cell,
                 figure ? Qt::LeftToRight : Qt::RightToLeft, col == 0 || col >= 5 ? Value : Ordinary);
        }
    }
    const QRectF first = CompareCell(-1, CompareColumnCount - 1);
    const QRectF last = CompareCell(ReportScaleCount - 1, 0);
    const QRectF table(first.left(), first.top(), last.right() - first.left(), last.bottom() - first.top());

    // Under the table: where SD and r came from, why a scale has no index, and how the index is read.
    qreal y = table.bottom() + 150;
    text(c, d.sources, QRectF(725, y, 10300, 400), small, Align::Right, QRectF(725, y, 10300, 600));
    y += 560;
    const QString notes = d.notes.join(QLatin1Char('\n'));
    if (!notes.isEmpty())
        text(c, notes, QRectF(725, y, 10300, 2400), small, Align::Right, QRectF(725, y, 10300, 2600),
             Qt::RightToLeft, Value);
    text(c, CompareFormula, QRectF(725, 12900, 10300, 330), small, Align::Centre, QRectF(), Qt::LeftToRight);
    text(c, CompareReading, QRectF(725, 13260, 10300, 600), small, Align::Right, QRectF(725, 13230, 10300, 700));
    text(c, IsolateLeftToRight(ScoreFooter), QRectF(3314, 14017, 5100, 300), reportFont(Fonts::Arial, 6.75, false),
         Align::Centre);

    p.setPen(rulePen());
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(360, 200, 10725, 14030), 240, 240);
    p.drawRect(table);
    hRule(p, table.left(), CompareCell(0, 0).top(), table.width());
    for (int row = 1; row < ReportScaleCount; ++row)
        hRule(p, table.left(), CompareCell(row, 0).top(), table.width());
    for (int col = 0; col + 1 < CompareColumnCount; ++col)
        vRule(p, CompareCell(-1, col).left(), table.top(), table.height());
}

// Where the band goes on a page: its real size in the middle of the paintable area, or as large as the
// area allows when the paper is too small for it.
void placeBand(QPainter& p, QPagedPaintDevice& device, const QSizeF& band)
{
    qreal sx = device.logicalDpiX() / TwipsPerInch;
    qreal sy = device.logicalDpiY() / TwipsPerInch;
    const qreal areaWidth = device.width();
    const qreal areaHeight = device.height();
    const qreal shrink = std::min({1.0, areaWidth / (band.width() * sx), areaHeight / (band.height() * sy)});
    sx *= shrink;
    sy *= shrink;
    p.translate(std::max(0.0, (areaWidth - band.width() * sx) / 2),
                std::max(0.0, (areaHeight - band.height() * sy) / 2));
    p.scale(sx, sy);
}

const QString NoPage = QStringLiteral("گزارش صفحه اي براي چاپ ندارد.");
const QString CannotPaint = QStringLiteral("صفحه گزارش آماده نشد.");
} // namespace

Report::Report(const DataRPrint& data) : m_data(data) {}

Report::Report(const DR2& data) : m_data(data) {}

Report::Report(const DRCompare& data) : m_data(data) {}

QString Report::name() const
{
    if (std::holds_alternative<DRCompare>(m_data))
        return QStringLiteral("DRCompare");
    return std::holds_alternative<DataRPrint>(m_data) ? QStringLiteral("DataRPrint") : QStringLiteral("DR2");
}

QSizeF Report::bandTwips() const
{
    return std::holds_alternative<DataRPrint>(m_data) ? QSizeF(6810, 9510) : QSizeF(11445, 14430);
}

int Report::rows() const
{
    return std::visit([](const auto& d) { return d.rows; }, m_data);
}

QString Report::suggestedFileName() const
{
    QString who;
    QString what;
    if (const auto* d = std::get_if<DataRPrint>(&m_data)) {
        who = d->firstName + QLatin1Char(' ') + d->lastName;
        what = QStringLiteral("گزارش نمرات");
    } else if (const auto* d = std::get_if<DRCompare>(&m_data)) {
        who = d->name;
        what = QStringLiteral("گزارش مقايسه");
    } else {
        const auto& l = std::get<DR2>(m_data);
        who = l.firstName + QLatin1Char(' ') + l.lastName;
        what = QStringLiteral("گزارش عبارات");
    }
    // A name typed at registration may hold characters no file name can.
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    QString base = what;
    who = who.simplified();
    if (!who.isEmpty())
        base += QStringLiteral(" - ") + who;
    for (QChar& c : base) {
        if (forbidden.contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    return base + QStringLiteral(".pdf");
}

int Report::pagesPerRow() const
{
    const auto* d = std::get_if<DataRPrint>(&m_data);
    return d && !d->quality.isEmpty() ? 2 : 1;
}

void Report::drawPage(QPainter& painter, int page, Text text) const
{
    const auto* d = std::get_if<DataRPrint>(&m_data);
    if (page == 0 || !d) {
        drawBand(painter, text);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::black);
    Canvas canvas{painter, text == Text::Outlines};
    drawQualityPage(canvas, *d);
    painter.restore();
}

QImage Report::pageImage(int page, qreal dpi) const
{
    const QSizeF band = bandTwips();
    const qreal scale = dpi / TwipsPerInch;
    QImage image(qCeil(band.width() * scale), qCeil(band.height() * scale), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    drawPage(painter, page);
    return image;
}

void Report::drawBand(QPainter& painter, Text text) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::black);
    Canvas canvas{painter, text == Text::Outlines};
    if (const auto* d = std::get_if<DataRPrint>(&m_data))
        drawScoreReport(canvas, *d);
    else if (const auto* d = std::get_if<DRCompare>(&m_data))
        drawComparisonReport(canvas, *d);
    else
        drawListsReport(canvas, std::get<DR2>(m_data));
    painter.restore();
}

QPageLayout Report::defaultPageLayout() const
{
    const QPageSize a4(QPageSize::A4);
    const QSizeF page = a4.size(QPageSize::Point);
    const QSizeF band = bandTwips() / TwipsPerPoint;
    const qreal side = std::max(0.0, (page.width() - band.width()) / 2);
    const qreal end = std::max(0.0, (page.height() - band.height()) / 2);
    return QPageLayout(a4, QPageLayout::Portrait, QMarginsF(side, end, side, end), QPageLayout::Point);
}

Result Report::printable() const
{
    return rows() > 0 ? Result::success() : Result::failure(FailureKind::Invalid, NoPage);
}

Result Report::print(QPagedPaintDevice& device, Text text) const
{
    if (const Result ok = printable(); !ok)
        return ok;
    QPainter painter;
    if (!painter.begin(&device))
        return Result::failure(FailureKind::Other, CannotPaint);
    for (int page = 0; page < rows() * pagesPerRow(); ++page) {
        if (page > 0 && !device.newPage()) {
            painter.end();
            return Result::failure(FailureKind::Other, CannotPaint);
        }
        painter.save();
        placeBand(painter, device, bandTwips());
        drawPage(painter, page % pagesPerRow(), text);
        painter.restore();
    }
    if (!painter.end())
        return Result::failure(FailureKind::Other, CannotPaint);
    return Result::success();
}

Result Report::writePdf(const QString& path, const QPageLayout& layout) const
{
    const auto failed = [&path](const QString& why) {
        return Result::failure(FailureKind::DiskFullOrReadOnly, QStringLiteral("فايل PDF ذخيره نشد:\n") +
                               LeftToRightPiece(QDir::toNativeSeparators(path)) +
                               QStringLiteral("\n") + why);
    };
    if (const Result ok = printable(); !ok)
        return failed(ok.message());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(file.errorString());
    {
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Kelvra"));
        writer.setTitle(name());
        writer.setResolution(1200);
        if (!writer.setPageLayout(layout))
            writer.setPageLayout(defaultPageLayout());
        const Result painted = print(writer);
        if (!painted) {
            file.cancelWriting();
            return failed(painted.message());
        }
    }
    if (!file.commit())
        return failed(file.errorString());
    return Result::success();
}
