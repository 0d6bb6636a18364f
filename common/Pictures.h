#pragma once

#include <QImage>
#include <QPixmap>

// Our own pictures, compiled in as bare pixels at their size and at twice it (resources/PictureFormat.h):
// name is the picture's file name without extension ("banner"). Shown straight from the program's memory,
// with no image plugin or decoder; a null image for a name that is not there.
namespace Pictures {
// The picture drawn at scale 1 or 2.
QImage image(const QString& name, int scale);
// The picture for the screen: drawn at twice its size where the screen has more than one device pixel to
// a pixel, and saying so, so that a label or button of the picture's size shows it without scaling.
QPixmap pixmap(const QString& name);
} // namespace Pictures
