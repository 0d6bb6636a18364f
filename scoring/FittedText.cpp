/*
 * Draws the text of labels and line edits so that it fits its width: first in a smaller font,
 * then, at the smallest size, cut with "…". Both widgets go through the same fit() from their
 * shown(), and their paintEvent draws its result. Only the painting changes; the widget's own text
 * and font stay as set. Cases the single-line drawing cannot serve go to the Qt base class.
 */
#include "FittedText.h"

#include "LeftToRight.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {
qreal advance(const QFont& font, const QString& text)
{
    // Measures the string after the same isolation fit() applies to its result, so the width
    // belongs to what is drawn.
    return QFontMetricsF(font).horizontalAdvance(IsolateLeftToRight(text));
}

int flagsFor(const QString& text, Qt::Alignment alignment)
{
    // As the plain label and the line edit do: the paragraph takes the direction of the first strong
    // letter.
    const bool rightToLeft = text.isRightToLeft();
    // visualAlignment mirrors left and right for right-to-left text, so AlignLeft puts a Persian
    // text at the right edge. Callers pass the full text, not the cut one, so cutting cannot
    // change the direction.
    int flags = QStyle::visualAlignment(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight, alignment);
    return flags | (rightToLeft ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight) | Qt::TextSingleLine;
}
} // namespace

FittedText::Fitted FittedText::fit(const QString& text, const QFont& font, qreal width)
{
    QFont f = font;
    if (advance(f, text) <= width)
        return {f, IsolateLeftToRight(text), true};
    // A font given in pixels is made smaller in pixels, one in points in quarter points.
    const bool pixels = f.pointSizeF() <= 0;
    // Pixels are reckoned at 96 to the inch: a limit of 6 points would be 8 pixels. pointSizeF()
    // is not positive for a font set in pixels.
    const qreal smallest = pixels ? SmallestPoints * 96 / 72 : SmallestPoints;
    const auto size = [&] { return pixels ? qreal(f.pixelSize()) : f.pointSizeF(); };
    // A font already at or under the limit skips this loop and goes straight to cutting. In
    // points, the max() stops the last step at the limit: with a limit of 7, 7.1 becomes 7 and not
    // 6.85.
    while (size() > smallest && advance(f, text) > width) {
        if (pixels)
            f.setPixelSize(std::max(qRound(smallest), f.pixelSize() - 1));
        else
            f.setPointSizeF(std::max(smallest, f.pointSizeF() - 0.25));
    }
    if (advance(f, text) <= width)
        return {f, IsolateLeftToRight(text), true};
    // Kept from the start: "…" stands where the text was cut, at its logical end.
    const QFontMetricsF metrics(f);
    QString kept = text;
    // The "…" is measured along with the text, so the result has room for it. If nothing fits, "…"
    // alone is left.
    while (!kept.isEmpty() && advance(f, kept + QChar(0x2026)) > width)
        kept.chop(1);
    return {f, IsolateLeftToRight(kept.trimmed() + QChar(0x2026)), false};
}

FittedText::Fitted FittedLabel::shown() const
{
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // Fits one pixel narrower than the area paintEvent draws into; the margins must be taken off
    // alike in both.
    return FittedText::fit(text(), font(), area.width() - 1);
}

void FittedLabel::paintEvent(QPaintEvent* event)
{
    // Markup and wrapped lines need QLabel's own layout, as fit() measures one line of plain
    // characters.
    if (textFormat() == Qt::RichText || (textFormat() == Qt::AutoText && Qt::mightBeRichText(text())) ||
        text().isEmpty() || wordWrap()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    // QLabel's paintEvent is not called on this path, so the frame has to be drawn here.
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const FittedText::Fitted fitted = shown();
    painter.setFont(fitted.font);
    QStyleOption option;
    option.initFrom(this);
    style()->drawItemText(&painter, area, flagsFor(text(), alignment()), option.palette, isEnabled(), fitted.text,
                          foregroundRole());
}

// Should match where QLineEdit puts its text, or the text would shift when the field gains focus
// and the base class paints it.
QRect FittedLineEdit::textArea() const
{
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    area = area.marginsRemoved(textMargins());
    // The line edit's own margin beside its text.
    return area.adjusted(2, 0, -2, 0);
}

FittedText::Fitted FittedLineEdit::shown() const
{
    return FittedText::fit(text(), font(), textArea().width());
}

void FittedLineEdit::paintEvent(QPaintEvent* event)
{
    // While focused, the full text, cursor and selection must show, so QLineEdit paints. It also
    // paints the placeholder of an empty field and keeps password characters hidden.
    if (hasFocus() || text().isEmpty() || echoMode() != QLineEdit::Normal) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    const FittedText::Fitted fitted = shown();
    painter.setFont(fitted.font);
    style()->drawItemText(&painter, textArea(), flagsFor(text(), alignment()) | Qt::AlignVCenter, palette(),
                          isEnabled(), fitted.text, QPalette::Text);
}
