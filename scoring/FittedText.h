#pragma once

#include "LeftToRight.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QString>

// The examinee's particulars keep the boxes they were laid out in. A text too long for its box is set
// smaller, down to 7 points, and what still does not fit is cut at its logical end with a visible "…",
// so a name always shows its first letters. Numbers, codes and addresses in it read left to right.
namespace FittedText {
constexpr qreal SmallestPoints = 7;

struct Fitted
{
    QFont font;
    QString text; // as drawn: shortened if need be, its left-to-right runs isolated
    bool whole = true;
};

// text in font made to fit width pixels.
Fitted fit(const QString& text, const QFont& font, qreal width);
} // namespace FittedText

// A plain-text label whose text is fitted to its box as above; text() stays whole, and so does the tip.
class FittedLabel : public LeftToRightLabel
{
    Q_OBJECT
public:
    using LeftToRightLabel::LeftToRightLabel;
    // What paintEvent draws.
    FittedText::Fitted shown() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A box of a particular: while it has no focus its text is drawn fitted as above; with the focus it is
// edited as any line edit, whole and scrolled.
class FittedLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    // What paintEvent draws while the box has no focus.
    FittedText::Fitted shown() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textArea() const;
};
