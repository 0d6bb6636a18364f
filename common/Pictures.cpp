#include "Pictures.h"

#include "PictureFormat.h"

#include <QGuiApplication>
#include <QResource>

QImage Pictures::image(const QString& name, int scale)
{
    const QResource file(QStringLiteral(":/pictures/%1-%2.pixels").arg(name).arg(scale));
    if (!file.isValid())
        return {};
    // Stored uncompressed, the bytes are the program's own, read only: an image on them copies itself before
    // any change.
    const bool inPlace = file.compressionAlgorithm() == QResource::NoCompression;
    const QByteArray bytes =
        inPlace ? QByteArray::fromRawData(reinterpret_cast<const char*>(file.data()), file.size())
                : file.uncompressedData();
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const QSize size = PictureFormat::sizeOf(data, bytes.size());
    if (!size.isValid())
        return {};
    const uchar* pixels = data + PictureFormat::HeaderSize;
    const QImage onBytes(pixels, size.width(), size.height(), PictureFormat::Format);
    // Decompressed bytes go with this call; and QImage wants its rows on 4-byte boundaries, which the
    // compiled-in data need not keep.
    return inPlace && reinterpret_cast<quintptr>(pixels) % 4 == 0 ? onBytes : onBytes.copy();
}

QPixmap Pictures::pixmap(const QString& name)
{
    const int scale = qApp->devicePixelRatio() > 1 ? 2 : 1;
    QPixmap p = QPixmap::fromImage(image(name, scale));
    p.setDevicePixelRatio(scale);
    return p;
}
