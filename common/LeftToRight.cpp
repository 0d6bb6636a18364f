#include "LeftToRight.h"

#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {
constexpr QChar Isolate(0x2066);
constexpr QChar PopIsolate(0x2069);
constexpr QChar LeftToRightMark(0x200E);

bool rightToLeft(QChar c)
{
    const QChar::Direction d = c.direction();
    return d == QChar::DirR || d == QChar::DirAL;
}

// After each run of right-to-left letters that more text follows, a left-to-right mark: what comes next
// (a number, a bracket, an extension) then belongs to the left-to-right order, not to the word before it.
QString markedPiece(const QString& piece)
{
    QString out;
    out.reserve(piece.size() + 4);
    for (int i = 0; i < piece.size(); ++i) {
        out += piece.at(i);
        if (rightToLeft(piece.at(i)) && i + 1 < piece.size()) {
            // Blanks between two words keep the words together as one phrase.
            int next = i + 1;
            while (next < piece.size() && piece.at(next) == QLatin1Char(' '))
                ++next;
            if (next < piece.size() && !rightToLeft(piece.at(next)) && piece.at(next) != LeftToRightMark)
                out += LeftToRightMark;
        }
    }
    return out;
}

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

// What may open a run before its first letter or digit: a path's root, a telephone number's plus.
bool opens(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('~') || c == QLatin1Char('+');
}
} // namespace

QString IsolateLeftToRight(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    int i = 0;
    while (i < text.size()) {
        if (text.at(i) == Isolate) {
            // Already isolated by whoever put the piece in: copied whole.
            const int close = text.indexOf(PopIsolate, i);
            const int end = close < 0 ? text.size() : close + 1;
            out += QStringView(text).mid(i, end - i);
            i = end;
            continue;
        }
        int start = i;
        // A path's leading slash or a number's plus, at the start or after a blank, begins the run with it.
        if (opens(text.at(i)) && (i == 0 || text.at(i - 1).isSpace())) {
            int j = i;
            while (j < text.size() && opens(text.at(j)))
                ++j;
            if (j < text.size() && strong(text.at(j)))
                i = j;
        }
        if (!strong(text.at(i))) {
            out += text.at(i++);
            continue;
        }
        int end = i + 1; // one past the last strong character of the run
        int depth = 0;   // brackets opened in the run and not yet closed
        int balanced = end;
        for (int j = end; j < text.size() && (strong(text.at(j)) || joins(text.at(j))); ++j) {
            if (text.at(j) == QLatin1Char('('))
                ++depth;
            else if (text.at(j) == QLatin1Char(')') && depth > 0 && --depth == 0)
                balanced = j + 1;
            if (strong(text.at(j)))
                end = j + 1;
        }
        end = qMax(end, depth == 0 ? balanced : 0);
        // A folder's closing slash belongs to the path.
        while (end < text.size() && (text.at(end) == QLatin1Char('/') || text.at(end) == QLatin1Char('\\')))
            ++end;
        // A line that is one run and nothing else is left as it is: there is nothing to keep it apart from.
        const auto lineBreak = [](QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); };
        int before = start;
        while (before > 0 && text.at(before - 1) == QLatin1Char(' '))
            --before;
        int after = end;
        while (after < text.size() && text.at(after) == QLatin1Char(' '))
            ++after;
        if ((before == 0 || lineBreak(text.at(before - 1))) && (after == text.size() || lineBreak(text.at(after)))) {
            out += QStringView(text).mid(start, end - start);
            i = end;
            continue;
        }
        out += Isolate;
        out += QStringView(text).mid(start, end - start);
        out += PopIsolate;
        i = end;
    }
    return out;
}

QString LeftToRightPiece(const QString& piece)
{
    if (piece.isEmpty())
        return piece;
    return Isolate + markedPiece(piece) + PopIsolate;
}

QString WithoutIsolates(QString text)
{
    return text.remove(Isolate).remove(PopIsolate).remove(LeftToRightMark);
}

void KeepPathLeftToRight(QLineEdit* box)
{
    // The box is a left-to-right paragraph of its own; only the marks inside the path are needed.
    box->setLayoutDirection(Qt::LeftToRight);
    QObject::connect(box, &QLineEdit::textChanged, box, [box](const QString& text) {
        const QString path = WithoutIsolates(text);
        const QString marked = markedPiece(path);
        if (marked == text)
            return;
        // The caret stays after the same character of the path.
        const int caret = WithoutIsolates(text.left(box->cursorPosition())).size();
        box->setText(marked);
        int place = 0;
        for (int seen = 0; place < marked.size() && seen < caret; ++place) {
            if (marked.at(place) != LeftToRightMark)
                ++seen;
        }
        box->setCursorPosition(place);
    });
}

QString PathOf(const QLineEdit* box)
{
    return WithoutIsolates(box->text());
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
