#pragma once

#include <QRect>

class QWidget;

#include "Twips.h"

// Places a control inside its parent at left, top, width, height in twips.
void PlaceTwips(QWidget* w, int left, int top, int width, int height);
// Moves a window (its frame) to left, top in twips.
void MoveTwips(QWidget* w, int left, int top);
// A control's rectangle in twips, for tests and screenshots.
QRect RectTwips(const QWidget* w);
