#pragma once

#include <algorithm>

#include <QFont>
#include <QGlyphRun>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

// Where the characters of a text land when it is drawn as a line of a right-to-left paragraph, as a
// message box, a label or a report cell draws it: what a reader sees, left to right.
namespace DrawnOrder {

// The x position of the left edge of the character at index, in the layout of text.
inline qreal leftOf(const QString& text, int index, const QFont& font = QFont(),
                    Qt::LayoutDirection paragraph = Qt::RightToLeft)
{
    QString laid = text;
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, font);
    QTextOption option;
    option.setTextDirection(paragraph);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(1e6);
    layout.endLayout();
    // The glyphs drawn for that one character, wherever the line's runs put them.
    qreal left = 1e9;
    for (const QGlyphRun& run : layout.glyphRuns(index, 1)) {
        for (const QPointF& at : run.positions())
            left = std::min(left, at.x());
    }
    return left;
}

// Whether piece, found in text, is drawn with its first character left of its second and its last right
// of the one before: a path or a number read left to right among Persian words.
inline bool readsLeftToRight(const QString& text, const QString& piece, const QFont& font = QFont())
{
    const int at = text.indexOf(piece);
    if (at < 0 || piece.size() < 2)
        return false;
    const int last = at + int(piece.size()) - 1;
    return leftOf(text, at, font) < leftOf(text, at + 1, font) &&
           leftOf(text, last - 1, font) < leftOf(text, last, font);
}

} // namespace DrawnOrder
