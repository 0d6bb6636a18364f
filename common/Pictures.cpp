#include "Pictures.h"

#include "PictureFormat.h"

#include <QGuiApplication>
#include <QResource>

QImage Pictures::image(const QString& name, int scale)
{
    const QResource file(QStringLiteral(":/pictures/%1-%2.pixels").arg(name).arg(scale));
    if (!file.isValid())
        return {};
    if (file.compressionAlgorithm() != QResource::NoCompression) {
        const QByteArray bytes = file.uncompressedData();
        const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
        const QSize size = PictureFormat::sizeOf(data, bytes.size());
        if (!size.isValid())
            return {};
        return QImage(data + PictureFormat::HeaderSize, size.width(), size.height(), PictureFormat::Format)
            .copy();
    }
    const QSize size = PictureFormat::sizeOf(file.data(), file.size());
    if (!size.isValid())
        return {};
    const uchar* pixels = file.data() + PictureFormat::HeaderSize;
    // The program's own bytes, read only; an image on them copies itself before any change. QImage wants
    // its rows on 4-byte boundaries, which the compiled-in data need not keep.
    const QImage shared(pixels, size.width(), size.height(), PictureFormat::Format);
    return reinterpret_cast<quintptr>(pixels) % 4 == 0 ? shared : shared.copy();
}

QPixmap Pictures::pixmap(const QString& name)
{
    const int scale = qApp->devicePixelRatio() > 1 ? 2 : 1;
    QPixmap p = QPixmap::fromImage(image(name, scale));
    p.setDevicePixelRatio(scale);
    return p;
}
