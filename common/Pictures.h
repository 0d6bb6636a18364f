#pragma once

#include <QImage>
#include <QPixmap>

// Our own pictures, compiled in as bare pixels at twice their size (resources/PictureFormat.h): name is
// the picture's file name without extension ("banner"). Shown straight from the program's memory, with no
// image plugin or decoder; a null image for a name that is not there.
namespace Pictures {
QImage image(const QString& name);
QPixmap pixmap(const QString& name);
} // namespace Pictures
