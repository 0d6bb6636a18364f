#pragma once

#include "Controls.h"
#include "FittedText.h"
#include "LeftToRight.h"
#include "Placement.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>

// Small pieces the chart windows are built from.
namespace ChartKit {

// The classic colour notation &H00BBGGRR&.
constexpr QRgb Bgr(unsigned value)
{
    return qRgb(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// Physical right and left, whatever the window's direction.
constexpr Qt::Alignment Right = Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter;
constexpr Qt::Alignment Left = Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter;
constexpr Qt::Alignment Centre = Qt::AlignCenter;

inline QLabel* Label(QWidget* parent, const QString& name, const QString& text, const QFont& font,
                     Qt::Alignment alignment, int left, int top, int width, int height)
{
    // Codes, dates, telephone numbers and addresses among the Persian texts keep their own order; a text
    // too long for its place is set smaller and then shortened at its end, never cut at its start.
    auto* label = new FittedLabel(parent);
    label->setObjectName(name);
    label->setText(text);
    label->setFont(font);
    label->setAlignment(alignment);
    PlaceTwips(label, left, top, width, height);
    return label;
}

// The stand-in fonts of some machines are wider than the fonts the charts were drawn with: a fixed text
// that would not fit its place is set a little smaller rather than cut off.
inline void Fit(QLabel* label, double smallestPoints = 6)
{
    QFont f = label->font();
    const int room = label->contentsRect().width() - 2;
    while (f.pointSizeF() > smallestPoints && QFontMetrics(f).horizontalAdvance(label->text()) > room)
        f.setPointSizeF(f.pointSizeF() - 0.25);
    label->setFont(f);
}

// Numbers read left to right even in a right-to-left window ("100." keeps its point after the digits).
inline void Numeric(QWidget* w)
{
    w->setLayoutDirection(Qt::LeftToRight);
}

// The name of element index of a control array: Text2_0, Label3_15.
inline QString Element(const char* array, int index)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(array)).arg(index);
}

} // namespace ChartKit
