#include "Logo.h"

#include "LeftToRight.h"
#include "LogoPicture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStringList>
#include <QtEndian>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace {
quint16 le16(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

quint32 le32(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// A path inside a Persian message keeps its own order, its leading "/" included.
QString shown(const QString& path)
{
    return LeftToRightPiece(QDir::toNativeSeparators(path));
}

// Qt's readers hand back what they decoded of a file cut short, the rest grey or transparent, with at
// most a warning on the console. Each check below says whether the picture in the bytes is all there;
// it returns the reason when it is not, an empty string when it is.
const QString CutShort = QStringLiteral("فايل پيش از پايان تصوير تمام مي شود.");

// JPEG: libjpeg itself decodes the whole stream, at an eighth of the size since only its verdict
// counts. Its memory source reports "Premature end of JPEG file" when the bytes end before the end
// marker, and its entropy decoder reports data that stop or break off inside the picture.
struct JpegErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf failed;
    // libjpeg's own words for what went wrong; empty while nothing has.
    char broken[JMSG_LENGTH_MAX];
    bool cutShort;
};

[[noreturn]] void jpegFailed(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->broken);
    std::longjmp(errors->failed, 1);
}

void jpegMessage(j_common_ptr info, int level)
{
    // Trace messages (level 0 and up) say nothing about the picture.
    if (level >= 0)
        return;
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
        errors->cutShort = true;
        [[fallthrough]];
    case JWRN_MUST_RESYNC: // a piece missing inside the picture
        if (errors->broken[0] == '\0')
            (*info->err->format_message)(info, errors->broken);
        break;
    default:
        // Other warnings (an unknown JFIF revision, a stray byte between segments) leave the picture whole.
        break;
    }
}

// Kept apart from anything with a destructor: longjmp skips destructors.
bool jpegDecodesWhole(const QByteArray& bytes, JpegErrors& errors, std::vector<JSAMPLE>& row)
{
    jpeg_decompress_struct info;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFailed;
    errors.manager.emit_message = jpegMessage;
    errors.broken[0] = '\0';
    errors.cutShort = false;
    if (setjmp(errors.failed)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    (void)jpeg_read_header(&info, TRUE);
    info.scale_num = 1;
    info.scale_denom = 8;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    (void)jpeg_start_decompress(&info);
    row.resize(size_t(info.output_width) * size_t(info.output_components));
    JSAMPROW rows[1] = {row.data()};
    while (info.output_scanline < info.output_height)
        (void)jpeg_read_scanlines(&info, rows, 1);
    // Reads on to the end marker, so a file that lacks only that is caught too.
    (void)jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return errors.broken[0] == '\0';
}

QString jpegWhole(const QByteArray& bytes)
{
    JpegErrors errors;
    std::vector<JSAMPLE> row;
    if (jpegDecodesWhole(bytes, errors, row))
        return QString();
    const QString words = QString::fromLocal8Bit(errors.broken);
    return errors.cutShort ? CutShort + QLatin1Char('\n') + words : words;
}

// GIF: every block's chain of sub-blocks, walked by their own lengths, up to the trailer that ends the
// file. Qt's reader shows the part of a frame it got and says nothing.
QString gifWhole(const QByteArray& b)
{
    const qsizetype size = b.size();
    qsizetype at = 13;
    if (size < at)
        return CutShort;
    const auto colourTable = [&b](qsizetype packedAt) -> qsizetype {
        const quint8 packed = quint8(b.at(packedAt));
        return (packed & 0x80) ? 3 * (qsizetype(2) << (packed & 7)) : 0;
    };
    at += colourTable(10);
    // Skips a chain of sub-blocks; false when the bytes end inside it.
    const auto subBlocks = [&]() {
        while (at < size) {
            const quint8 length = quint8(b.at(at));
            at += 1 + length;
            if (length == 0)
                return at <= size;
        }
        return false;
    };
    while (at < size) {
        switch (quint8(b.at(at))) {
        case 0x3B: // trailer
            return QString();
        case 0x21: // extension: its label, then its data
            at += 2;
            if (!subBlocks())
                return CutShort;
            break;
        case 0x2C: // image: its descriptor, a local colour table, the code size, then its data
            if (at + 10 > size)
                return CutShort;
            at += 10 + colourTable(at + 9) + 1;
            if (!subBlocks())
                return CutShort;
            break;
        default:
            return QStringLiteral("فايل GIF از بايت %1 آسيب ديده است.").arg(at);
        }
    }
    return CutShort;
}

// BMP: the pixels the header declares must all be in the file. Qt's reader stops at the end of the
// bytes and keeps the rows it has.
QString bmpWhole(const QByteArray& b)
{
    // The file header, then the bitmap header, whose size FormatOf has read.
    const qsizetype header = 14;
    const quint32 headerSize = le32(b, header);
    if (header + qint64(headerSize) > b.size())
        return CutShort;
    qint64 width = 0, height = 0, bits = 0;
    quint32 compression = 0, imageSize = 0;
    if (headerSize == 12) {
        width = le16(b, header + 4);
        height = le16(b, header + 6);
        bits = le16(b, header + 10);
    } else {
        width = qint32(le32(b, header + 4));
        height = qAbs(qint64(qint32(le32(b, header + 8))));
        bits = le16(b, header + 14);
        if (headerSize >= 24) {
            compression = le32(b, header + 16);
            imageSize = le32(b, header + 20);
        }
    }
    // Bytes from the start of the pixels to the end of the file.
    const qint64 available = b.size() - qint64(le32(b, 10));
    if (available < 0)
        return CutShort;
    switch (compression) {
    case 0:   // none
    case 3:   // bit fields
    case 6: { // bit fields with alpha
        const qint64 stride = (width * bits + 31) / 32 * 4;
        // Divided rather than multiplied: a hostile header's rows times stride can overflow.
        return stride > 0 && height > available / stride ? CutShort : QString();
    }
    default: // run lengths, or pictures inside Qt does not read: their size is stated, when it is
        return qint64(imageSize) > available ? CutShort : QString();
    }
}

// ICO: every image its directory lists must lie within the bytes.
QString icoWhole(const QByteArray& b)
{
    const int count = le16(b, 4);
    const qint64 directoryEnd = 6 + 16 * qint64(count);
    if (directoryEnd > b.size())
        return CutShort;
    for (int i = 0; i < count; ++i) {
        const qsizetype entry = 6 + 16 * i;
        const qint64 length = le32(b, entry + 8);
        const qint64 offset = le32(b, entry + 12);
        if (length == 0 || offset < directoryEnd || offset + length > b.size())
            return CutShort;
    }
    return QString();
}

QString whole(const QByteArray& bytes, Logo::Format format)
{
    switch (format) {
    case Logo::Format::Bmp:
        return bmpWhole(bytes);
    case Logo::Format::Ico:
        return icoWhole(bytes);
    case Logo::Format::Jpeg:
        return jpegWhole(bytes);
    case Logo::Format::Gif:
        return gifWhole(bytes);
    case Logo::Format::Unknown:
        break;
    }
    return QString();
}

QString undecodable(const QString& path, const QString& why)
{
    return QStringLiteral("تصوير فايل %1 باز نشد؛ فايل ناقص يا آسيب ديده است.\n%2").arg(shown(path), why);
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
        return Result::failure(file.error() == QFileDevice::OpenError && !QFileInfo::exists(path) ? FailureKind::NotFound
                                                                                                  : FailureKind::Damaged,
                               QStringLiteral("فايل %1 خوانده نشد:\n%2").arg(shown(path), file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Result::failure(file.error() == QFileDevice::OpenError && !QFileInfo::exists(path) ? FailureKind::NotFound
                                                                                                  : FailureKind::Damaged,
                               QStringLiteral("فايل %1 خوانده نشد:\n%2").arg(shown(path), file.errorString()));
    if (FormatOf(bytes) == Format::Unknown)
        return Result::failure(
            FailureKind::Invalid, QStringLiteral("فايل %1 تصوير BMP، ICO، JPEG يا GIF نيست و آرم نمي شود.").arg(shown(path)));
    return bytes;
}

ResultOf<QImage> Logo::Preview(const QByteArray& bytes, const QSize& size, const QString& path)
{
    const Format format = FormatOf(bytes);
    if (format == Format::Unknown)
        return Result::failure(
            FailureKind::Invalid, QStringLiteral("فايل %1 تصوير BMP، ICO، JPEG يا GIF نيست و آرم نمي شود.").arg(shown(path)));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Decoded as the signature says, never as the file's name suggests.
    QImageReader reader(&buffer, QtFormatName(format));
    LogoPicture::prepare(reader);
    reader.setScaledSize(size);
    QImage image = reader.read();
    if (image.isNull())
        return Result::failure(FailureKind::Invalid, undecodable(path, reader.errorString()));
    // What the reader made of a file cut short is no logo: it is refused with the same words.
    const QString missing = whole(bytes, format);
    if (!missing.isEmpty())
        return Result::failure(FailureKind::Invalid, undecodable(path, missing));
    // Taken only when Kelvra reads it too, as it reads every stored logo: a picture too large for that is
    // refused here, never stored to be missing from the charts and the report.
    QString unshown;
    if (DecodeLogo(bytes, &unshown).isNull())
        return Result::failure(
            FailureKind::Invalid, QStringLiteral("فايل %1 آرم نمي شود، چون Kelvra آن را نشان نمي دهد:\n%2").arg(shown(path), unshown));
    // The reader stretches what it cannot decode at the size asked; this only makes sure of it.
    if (image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

ResultOf<Logo::Picture> Logo::LoadPicture(const QString& path, const QSize& size)
{
    const ResultOf<QByteArray> bytes = ReadPicture(path);
    if (!bytes)
        return bytes.result();
    const ResultOf<QImage> preview = Preview(bytes.value(), size, path);
    if (!preview)
        return preview.result();
    return Picture{bytes.value(), preview.value()};
}
