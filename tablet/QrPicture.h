#pragma once

#include <QImage>
#include <QString>

// A QR code of the text (libqrencode, error correction M), black modules on white with the quiet zone of
// four modules around, each module pixels square. A null image when the text does not fit.
QImage QrPicture(const QString& text, int pixels);
