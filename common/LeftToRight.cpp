#include "LeftToRight.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {
constexpr QChar Isolate(0x2066);
constexpr QChar PopIsolate(0x2069);

// Letters written left to right and European digits begin and end a run.
bool strong(QChar c)
{
    const QChar::Direction d = c.direction();
    return d == QChar::DirL || d == QChar::DirEN;
}

// What may stand between two parts of one run: a number's separators, an address's or a path's
// punctuation, blanks between words.
bool joins(QChar c)
{
    static const QString marks = QStringLiteral(" -.,:/\\@_+()#%&=?~'*|");
    return marks.contains(c);
}
} // namespace

QString IsolateLeftToRight(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    int i = 0;
    while (i < text.size()) {
        if (!strong(text.at(i))) {
            out += text.at(i++);
            continue;
        }
        int end = i + 1; // one past the last strong character of the run
        for (int j = end; j < text.size() && (strong(text.at(j)) || joins(text.at(j))); ++j) {
            if (strong(text.at(j)))
                end = j + 1;
        }
        // A text that is one run and nothing else is left as it is: there is nothing to keep it apart from.
        if (i == 0 && end == text.size())
            return text;
        out += Isolate;
        out += QStringView(text).mid(i, end - i);
        out += PopIsolate;
        i = end;
    }
    return out;
}

QString LeftToRightPiece(const QString& piece)
{
    if (piece.isEmpty())
        return piece;
    return Isolate + piece + PopIsolate;
}

QString WithoutIsolates(QString text)
{
    return text.remove(Isolate).remove(PopIsolate);
}

void LeftToRightLabel::paintEvent(QPaintEvent* event)
{
    if (textFormat() == Qt::RichText || (textFormat() == Qt::AutoText && Qt::mightBeRichText(text())) ||
        text().isEmpty()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // As the plain label does: the paragraph takes the direction of the text's first strong letter.
    const bool rightToLeft = text().isRightToLeft();
    int flags = QStyle::visualAlignment(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight, alignment());
    flags |= rightToLeft ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;
    if (wordWrap())
        flags |= Qt::TextWordWrap;
    QStyleOption option;
    option.initFrom(this);
    style()->drawItemText(&painter, area, flags, option.palette, isEnabled(), IsolateLeftToRight(text()),
                          foregroundRole());
}
