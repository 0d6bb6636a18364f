#pragma once

#include <QFile>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// What poppler's pdftotext reads out of a PDF file, as a reader of the printed page would see it.
namespace PdfText {
inline bool available()
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-v")});
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit;
}

inline QString run(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), args);
    if (!p.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A PDF keeps the shaped form of each Arabic letter and the Persian yeh for the medial forms the fonts share
// with it; bidi marks come from the extractor. Text compared with what was printed is brought to base
// letters, Arabic yeh and no marks, with every run of blanks as two and none around an Arabic comma.
inline QString comparable(const QString& text)
{
    QString s = text.normalized(QString::NormalizationForm_KC);
    s.remove(
        QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]")));
    s.replace(QChar(0x06CC), QChar(0x064A));
    // The extractor moves the Arabic comma to either word beside it.
    s.replace(QRegularExpression(QStringLiteral(" *\\x{060C} *")), QStringLiteral("\u060C"));
    QStringList lines;
    for (QString line : s.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        line.replace(QRegularExpression(QStringLiteral(" {2,}")), QStringLiteral("  "));
        if (!line.isEmpty())
            lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

// The page text laid out as printed (pdftotext -layout), in comparable form; pages end with a form feed.
inline QString layout(const QString& pdf)
{
    return comparable(run({QStringLiteral("-layout"), pdf, QStringLiteral("-")}));
}

// A box of a report band in twips as a box of its PDF page in points: the band sits in the middle of an A4
// page (595 x 842 points) at 1440 twips per inch.
inline QRectF onA4(const QRectF& twips, const QSizeF& band)
{
    const QPointF origin((595 - band.width() / 20) / 2, (842 - band.height() / 20) / 2);
    return QRectF(origin + twips.topLeft() / 20, twips.size() / 20);
}

// The text inside box (points from the page's top left corner) on a page (the first unless said), as a
// reader finds it.
inline QString region(const QString& pdf, const QRectF& box, int page = 1)
{
    constexpr int dpi = 288; // four dots a point, so a box is cut to a quarter point
    const qreal k = dpi / 72.0;
    const auto n = [](qreal v) { return QString::number(qRound(v)); };
    return comparable(run({QStringLiteral("-layout"), QStringLiteral("-r"), QString::number(dpi),
                           QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                           QString::number(page), QStringLiteral("-x"), n(box.left() * k), QStringLiteral("-y"),
                           n(box.top() * k), QStringLiteral("-W"), n(box.width() * k), QStringLiteral("-H"),
                           n(box.height() * k), pdf, QStringLiteral("-")}))
        .remove(QLatin1Char('\f'))
        .trimmed();
}

struct Word
{
    QString text;
    QRectF box; // points from the page's top left corner
    int page;
};

// Every word with its box (pdftotext -bbox).
inline QList<Word> words(const QString& pdf)
{
    const QString html = run({QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    QList<Word> out;
    int page = -1;
    static const QRegularExpression tag(
        QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        const QRectF box(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                         QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
        out.push_back({comparable(m.captured(5)), box, page});
    }
    return out;
}

// The numbers of the words whose middle lies in box, in ascending order: a list cell's items whatever
// the order the extractor reads them in.
inline QList<int> numbersIn(const QList<Word>& all, const QRectF& box, int page = 0)
{
    QList<int> numbers;
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    for (const Word& w : all) {
        if (w.page != page || !box.contains(w.box.center()))
            continue;
        for (auto it = digits.globalMatch(w.text); it.hasNext();)
            numbers << it.next().captured(0).toInt();
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// A run of text as poppler's pdftohtml finds it, with the size of its font.
struct Sized
{
    QString text;
    QRectF box; // points from the page's top left corner
    qreal points;
};

// The runs of the first page with their font sizes in points (pdftohtml -xml; sizes to a third of a
// point).
inline QList<Sized> sized(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftohtml"), {QStringLiteral("-xml"), QStringLiteral("-i"), QStringLiteral("-stdout"),
                                          QStringLiteral("-q"), QStringLiteral("-zoom"), QStringLiteral("3"),
                                          QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                          QStringLiteral("1"), pdf});
    if (!p.waitForFinished(30000))
        return {};
    const QString xml = QString::fromUtf8(p.readAllStandardOutput());
    constexpr qreal zoom = 3;
    QHash<QString, qreal> sizes;
    static const QRegularExpression fontSizes(QStringLiteral("<fontspec id=\"(\\d+)\" size=\"(\\d+)\""));
    for (auto it = fontSizes.globalMatch(xml); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        sizes.insert(m.captured(1), m.captured(2).toDouble() / zoom);
    }
    QList<Sized> out;
    static const QRegularExpression run(
        QStringLiteral("<text top=\"(\\d+)\" left=\"(\\d+)\" width=\"(\\d+)\" height=\"(\\d+)\" "
                       "font=\"(\\d+)\">(.*)</text>"));
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    for (auto it = run.globalMatch(xml); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QRectF box(m.captured(2).toDouble() / zoom, m.captured(1).toDouble() / zoom,
                         m.captured(3).toDouble() / zoom, m.captured(4).toDouble() / zoom);
        out.push_back({comparable(QString(m.captured(6)).remove(tags)), box, sizes.value(m.captured(5))});
    }
    return out;
}

} // namespace PdfText
