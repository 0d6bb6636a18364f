#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QVariant>

class QImageReader;

// The clinic logo as the logo tool stores it: the bytes of a BMP, ICO, JPEG or GIF file, told apart by
// their signature. Kelvra and logoedit read it through here alike, so a picture logoedit takes is a
// picture Kelvra shows.
namespace LogoPicture {
// Megabytes of decoded pixels a logo may take while it is read, above Qt's default of 128, which a
// camera's photograph passes (8000 by 6000 pixels are 183 MB).
constexpr int AllocationLimitMB = 512;
// The largest size a logo is kept at: more than its box on a page printed at 1200 dpi needs. A JPEG is
// decoded straight at this size, the other formats whole and then scaled.
constexpr QSize KeptSize(2048, 2048);
// Sets the allocation limit on a reader of a logo.
void prepare(QImageReader& reader);
} // namespace LogoPicture

// The logo in bytes, at most LogoPicture::KeptSize, its proportions kept. Anything that is no BMP, ICO,
// JPEG or GIF, empty bytes included, is no picture: a null image. why, when given, receives the reason a
// picture was not read (empty for empty bytes).
QImage DecodeLogo(const QByteArray& bytes, QString* why = nullptr);

// What a chart or a report shows in the logo's place when a stored logo cannot be read.
QString UnreadableLogoText();

// The stored logo flag: shown when it is not 0 (a number, a yes/no value or their text).
bool LogoFlagSet(const QVariant& ch1);
