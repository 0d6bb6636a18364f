#pragma once

#include <QRect>

class QWidget;

// Window and control geometry is given in twips; 15 twips are one pixel at 96 dpi.
constexpr int TwipsPerPixel = 15;
constexpr int Px(int twips)
{
    return twips / TwipsPerPixel;
}
constexpr int Twips(int pixels)
{
    return pixels * TwipsPerPixel;
}

// Places a control inside its parent at left, top, width, height in twips.
void PlaceTwips(QWidget* w, int left, int top, int width, int height);
// Moves a window (its frame) to left, top in twips.
void MoveTwips(QWidget* w, int left, int top);
// A control's rectangle in twips, for tests and screenshots.
QRect RectTwips(const QWidget* w);
