/*
 * Encodes text with libqrencode and paints its modules as squares.
 */
#include "QrPicture.h"

#include <QPainter>

#include <qrencode.h>

QImage QrPicture(const QString& text, int pixels)
{
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library pick the smallest size that fits.
    QRcode* code = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code)
        return QImage();
    constexpr int Quiet = 4;
    // 29 modules at 5 pixels give (29 + 8) * 5 = 185.
    const int side = (code->width + 2 * Quiet) * pixels;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                p.fillRect((x + Quiet) * pixels, (y + Quiet) * pixels, pixels, pixels, Qt::black);
    p.end();
    QRcode_free(code);
    return image;
}
