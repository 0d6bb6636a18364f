#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QtEndian>

// The compiled-in pictures are bare pixels, drawn at build time: a 16-byte header ("KPX1", then width and
// height as little-endian 32-bit numbers, then four zero bytes) and the rows, top first, 4 bytes a pixel in
// the byte order of QImage's premultiplied ARGB32 on the machine that built them, which is the one that
// runs them. Nothing needs decoding when a window shows them.
namespace PictureFormat {
constexpr QImage::Format Format = QImage::Format_ARGB32_Premultiplied;
constexpr int HeaderSize = 16;

inline QByteArray header(QSize size)
{
    QByteArray h("KPX1");
    h.resize(HeaderSize, '\0');
    qToLittleEndian<quint32>(quint32(size.width()), h.data() + 4);
    qToLittleEndian<quint32>(quint32(size.height()), h.data() + 8);
    return h;
}

// The size a header gives for length bytes in all; invalid when they are no such picture.
inline QSize sizeOf(const uchar* data, qint64 length)
{
    if (length < HeaderSize || qstrncmp(reinterpret_cast<const char*>(data), "KPX1", 4) != 0)
        return {};
    const quint32 w = qFromLittleEndian<quint32>(data + 4);
    const quint32 h = qFromLittleEndian<quint32>(data + 8);
    if (w == 0 || h == 0 || w > 16384 || h > 16384 || length != HeaderSize + qint64(w) * h * 4)
        return {};
    return QSize(int(w), int(h));
}
} // namespace PictureFormat
