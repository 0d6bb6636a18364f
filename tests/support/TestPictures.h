#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

// Pictures the tests make for themselves, in the four logo formats and PNG.
namespace TestPictures {
// A small picture of our own (a disc on a blue ground), so each format's bytes differ from the others'.
QImage drawing(QSize size = QSize(48, 32));
// Qt reads GIF but cannot write it: a GIF written by hand, w by h, in the drawing's two colours.
QByteArray gif(int w, int h);
QByteArray encoded(const QImage& image, const char* format);
// An icon file holding each image in turn (Qt writes icons of one image only).
QByteArray icon(const QList<QImage>& images);
// The picture of a format ("bmp", "ico", "jpg", "gif", "png"), with the size it decodes to.
QByteArray picture(const QString& format, QSize* size = nullptr);
} // namespace TestPictures
