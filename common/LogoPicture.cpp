/*
 * Turns stored logo bytes into a picture no larger than KeptSize. The signature picks the reader,
 * the size read before decoding decides whether to scale or refuse, and a last scaling catches
 * what still came out larger. A failure gives a null image and, when asked for, its reason. The
 * logo's flag is read here too, whichever type it was stored as.
 */
#include "LogoPicture.h"

#include "ClassicNumber.h"

#include <QBuffer>
#include <QImageReader>

namespace {
const char* formatOf(const QByteArray& bytes)
{
    if (bytes.startsWith("BM"))
        return "BMP";
    // The length is given because the signature begins with a zero byte; a plain literal would end
    // there and, as an empty prefix, match everything.
    if (bytes.startsWith(QByteArray("\x00\x00\x01\x00", 4)))
        return "ICO";
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return "JPEG";
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return "GIF";
    return nullptr;
}
} // namespace

void LogoPicture::prepare(QImageReader& reader)
{
    reader.setAllocationLimit(AllocationLimitMB);
}

QImage DecodeLogo(const QByteArray& bytes, QString* why)
{
    const auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return QImage();
    };
    if (bytes.isEmpty())
        return fail(QString());
    const char* format = formatOf(bytes);
    if (!format)
        return fail(QStringLiteral("آرم ذخيره شده تصوير BMP، ICO، JPEG يا GIF نيست."));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    LogoPicture::prepare(reader);
    const QSize size = reader.size();
    const QSize kept = LogoPicture::KeptSize;
    const bool larger = size.isValid() && (size.width() > kept.width() || size.height() > kept.height());
    // Only the JPEG reader decodes at a smaller size; the others would decode whole and then scale.
    if (larger && qstrcmp(format, "JPEG") == 0)
        reader.setScaledSize(size.scaled(kept, Qt::KeepAspectRatio));
    // Four bytes a pixel, in 64 bits so the product cannot overflow: 12000 by 12000 needs
    // 576,000,000 bytes, over the limit's 536,870,912. A JPEG given a scaled size passes, as it is
    // not decoded whole.
    if (size.isValid() && !reader.scaledSize().isValid() &&
        qint64(size.width()) * size.height() * 4 > qint64(LogoPicture::AllocationLimitMB) * 1024 * 1024)
        return fail(QStringLiteral("تصوير آرم %1 در %2 نقطه است و بزرگتر از آن است که خوانده شود.")
                        .arg(size.width())
                        .arg(size.height()));
    QImage image = reader.read();
    if (image.isNull())
        return fail(QStringLiteral("تصوير آرم خوانده نشد: %1").arg(reader.errorString()));
    if (image.width() > kept.width() || image.height() > kept.height())
        image = image.scaled(kept, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (why)
        why->clear();
    return image;
}

QString UnreadableLogoText()
{
    return QStringLiteral("آرم خوانده نشد");
}

bool LogoFlagSet(const QVariant& ch1)
{
    if (ch1.isNull())
        return false;
    if (ch1.typeId() == QMetaType::QString) {
        const QString text = ch1.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        // "-1" counts as set; "0", blank text and "false" read 0 and do not.
        return ReadNumber(text) != 0;
    }
    return ch1.toBool();
}
