#pragma once

#include "Result.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// The clinic logo as it is stored: the bytes of a BMP, ICO, JPEG or GIF file exactly as read, with no
// header of ours, so every reader tells the format from the picture's own signature.
namespace Logo {
enum class Format
{
    Unknown,
    Bmp,
    Ico,
    Jpeg,
    Gif,
};

// The application title on the tool's message boxes.
inline const QString Title = QStringLiteral("logoedit");
// The file the logo lives in, under the program folder, and its table and field.
inline const QString DatabaseFile = QStringLiteral("Sample.mdb");
inline const QString Table = QStringLiteral("test");
inline const QString Field = QStringLiteral("Establishment_Logo");

// The Open dialog's filter in the tool's own form: description "|" patterns ";"-separated "|", repeated.
inline const QString PictureFilter =
    QStringLiteral("Pictures (*.bmp;*.ico;*.jpg;*.gif)|*.bmp;*.ico;*.jpg;*.gif|");
// The same filter as Qt's file dialog takes it: "description (pattern pattern)" entries joined by ";;".
QString QtFilter(const QString& classic);

// The format the bytes announce by their signature; Unknown for anything else (PNG, text, truncated).
Format FormatOf(const QByteArray& bytes);
// Qt's name of a format ("bmp", "ico", "jpeg", "gif"); empty for Unknown.
QByteArray QtFormatName(Format format);

// All bytes of a picture file. Fails with a message naming the file when it cannot be read or is not a
// BMP, ICO, JPEG or GIF by its signature, whatever its name says.
ResultOf<QByteArray> ReadPicture(const QString& path);
// The picture in bytes stretched to size, decoded straight at that size where the format allows it, so a
// large photograph is shown at once. Fails with a message naming path when the bytes do not decode, or
// do not decode whole (a file cut short, whose rest a reader would show grey).
ResultOf<QImage> Preview(const QByteArray& bytes, const QSize& size, const QString& path);

// A picture file as read once: its bytes, and the preview decoded from those very bytes, so what is
// shown and what is stored can never be two versions of a file that changed in between.
struct Picture
{
    QByteArray bytes;
    QImage preview;
};
// ReadPicture, then Preview of the bytes read; fails with either's message.
ResultOf<Picture> LoadPicture(const QString& path, const QSize& size);
} // namespace Logo
