/*
 * Decodes logo bytes and reads the flag that shows the logo.
 */
#include "LogoPicture.h"

#include "ClassicNumber.h"

namespace {
const char* formatOf(const QByteArray& bytes)
{
    if (bytes.startsWith("BM"))
        return "BMP";
    // The length is given because the zero bytes would end a plain C string at once.
    if (bytes.startsWith(QByteArray("\x00\x00\x01\x00", 4)))
        return "ICO";
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return "JPEG";
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return "GIF";
    return nullptr;
}
} // namespace

QImage DecodeLogo(const QByteArray& bytes)
{
    const char* format = formatOf(bytes);
    return format ? QImage::fromData(bytes, format) : QImage();
}

bool LogoFlagSet(const QVariant& ch1)
{
    if (ch1.isNull())
        return false;
    if (ch1.typeId() == QMetaType::QString) {
        const QString text = ch1.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        // QVariant's own toBool() would take a text such as "00" for true, so text is read as a
        // number.
        return ReadNumber(text) != 0;
    }
    return ch1.toBool();
}
