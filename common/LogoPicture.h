#pragma once

#include <QByteArray>
#include <QImage>
#include <QVariant>

// The clinic logo as the logo tool stores it: the bytes of a BMP, ICO, JPEG or GIF file, told apart by
// their signature. Anything else, empty bytes included, is no picture: a null image.
QImage DecodeLogo(const QByteArray& bytes);

// The stored logo flag: shown when it is not 0 (a number, a yes/no value or their text).
bool LogoFlagSet(const QVariant& ch1);
