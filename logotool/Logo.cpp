#include "Logo.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QStringList>
#include <QtEndian>

namespace {
quint16 le16(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

quint32 le32(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}
} // namespace

QString Logo::QtFilter(const QString& classic)
{
    const QStringList parts = classic.split(QLatin1Char('|'));
    QStringList entries;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns)
            p = p.trimmed();
        entries << parts.at(i) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

Logo::Format Logo::FormatOf(const QByteArray& b)
{
    // BMP: "BM", then a bitmap information header of one of the sizes the format has had.
    if (b.size() >= 18 && b.startsWith("BM")) {
        switch (le32(b, 14)) {
        case 12:
        case 16:
        case 40:
        case 52:
        case 56:
        case 64:
        case 108:
        case 124:
            return Format::Bmp;
        default:
            break;
        }
    }
    // ICO: reserved 0, type 1 (2 would be a cursor), at least one image.
    if (b.size() >= 6 && le16(b, 0) == 0 && le16(b, 2) == 1 && le16(b, 4) >= 1)
        return Format::Ico;
    if (b.size() >= 3 && b.startsWith("\xFF\xD8\xFF"))
        return Format::Jpeg;
    if (b.startsWith("GIF87a") || b.startsWith("GIF89a"))
        return Format::Gif;
    return Format::Unknown;
}

QByteArray Logo::QtFormatName(Format format)
{
    switch (format) {
    case Format::Bmp:
        return "bmp";
    case Format::Ico:
        return "ico";
    case Format::Jpeg:
        return "jpeg";
    case Format::Gif:
        return "gif";
    case Format::Unknown:
        break;
    }
    return QByteArray();
}

ResultOf<QByteArray> Logo::ReadPicture(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result::failure(
            QStringLiteral("فايل %1 خوانده نشد:\n%2").arg(shown(path), file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Result::failure(
            QStringLiteral("فايل %1 خوانده نشد:\n%2").arg(shown(path), file.errorString()));
    if (FormatOf(bytes) == Format::Unknown)
        return Result::failure(
            QStringLiteral("فايل %1 تصوير BMP، ICO، JPEG يا GIF نيست و آرم نمي شود.").arg(shown(path)));
    return bytes;
}

ResultOf<QImage> Logo::Preview(const QByteArray& bytes, const QSize& size, const QString& path)
{
    const Format format = FormatOf(bytes);
    if (format == Format::Unknown)
        return Result::failure(
            QStringLiteral("فايل %1 تصوير BMP، ICO، JPEG يا GIF نيست و آرم نمي شود.").arg(shown(path)));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Decoded as the signature says, never as the file's name suggests.
    QImageReader reader(&buffer, QtFormatName(format));
    reader.setScaledSize(size);
    QImage image = reader.read();
    if (image.isNull())
        return Result::failure(QStringLiteral("تصوير فايل %1 باز نشد؛ فايل ناقص يا آسيب ديده است.\n%2")
                                   .arg(shown(path), reader.errorString()));
    // The reader stretches what it cannot decode at the size asked; this only makes sure of it.
    if (image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}
