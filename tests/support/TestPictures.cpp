#include "TestPictures.h"

#include <QBuffer>
#include <QPainter>

namespace TestPictures {
QImage drawing(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x20, 0x50, 0x90));
    QPainter p(&image);
    p.setBrush(QColor(0xF0, 0xB0, 0x30));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(QPoint(2, 2), size - QSize(4, 4)));
    return image;
}

// Qt reads GIF but cannot write it, so the test writes one: a four-colour palette and every pixel sent as
// a literal LZW code, with a clear code after each two so the code width stays at three bits.
QByteArray gif(int w, int h)
{
    QByteArray out("GIF89a");
    auto u16 = [&out](int v) {
        out.append(char(v & 0xFF));
        out.append(char((v >> 8) & 0xFF));
    };
    u16(w);
    u16(h);
    out.append(char(0x81)); // global colour table of 4 entries
    out.append('\0');
    out.append('\0');
    out.append("\x20\x50\x90\xF0\xB0\x30\xFF\xFF\xFF\x10\x10\x10", 12);
    out.append(',');
    u16(0);
    u16(0);
    u16(w);
    u16(h);
    out.append('\0');
    out.append(char(2)); // minimum code size: clear is 4, end is 5
    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    auto put = [&](int code) {
        bits |= quint32(code) << count;
        count += 3;
        while (count >= 8) {
            data.append(char(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    put(4);
    int sent = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            put((x / 4 + y / 4) % 2);
            if (++sent % 2 == 0)
                put(4);
        }
    }
    put(5);
    if (count > 0)
        data.append(char(bits & 0xFF));
    for (int i = 0; i < data.size(); i += 255) {
        const int n = int(qMin<qsizetype>(255, data.size() - i));
        out.append(char(n));
        out.append(data.mid(i, n));
    }
    out.append('\0');
    out.append(';');
    return out;
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format))
        qFatal("cannot write %s", format);
    return bytes;
}

QByteArray icon(const QList<QImage>& images)
{
    // Each image written as an icon of its own: a 6-byte header, one 16-byte entry, then its data.
    QList<QByteArray> singles;
    for (const QImage& image : images)
        singles << encoded(image, "ICO");
    QByteArray directory = singles.value(0).left(4);
    directory.append(char(singles.size()));
    directory.append('\0');
    QByteArray data;
    quint32 offset = quint32(6 + 16 * singles.size());
    for (const QByteArray& single : singles) {
        QByteArray entry = single.mid(6, 16);
        const QByteArray image = single.mid(22);
        for (int i = 0; i < 4; ++i)
            entry[12 + i] = char((offset >> (8 * i)) & 0xFF);
        directory += entry;
        data += image;
        offset += quint32(image.size());
    }
    return directory + data;
}

// The picture of a format as the tests use it, with the size it decodes to.
QByteArray picture(const QString& format, QSize* size)
{
    if (size)
        *size = format == "gif" ? QSize(20, 12) : QSize(48, 32);
    if (format == "gif")
        return gif(20, 12);
    if (format == "png")
        return encoded(drawing(), "PNG");
    if (format == "ico")
        return encoded(drawing(), "ICO");
    if (format == "bmp")
        return encoded(drawing(), "BMP");
    return encoded(drawing(), "JPG");
}

} // namespace TestPictures
