// kelvra_rasterise OUT IN.svg SCALE: draws one of our pictures at SCALE times its own size into a file of
// bare pixels (see common/Pictures.h). Run at build time, so the program shows its pictures without an SVG
// renderer, an image plugin or a decoder at start.

#include "PictureFormat.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: kelvra_rasterise OUT IN.svg SCALE\n");
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[2]));
    const int scale = std::max(1, std::atoi(argv[3]));
    if (reader.size().isValid())
        reader.setScaledSize(reader.size() * scale);
    const QImage picture = reader.read().convertToFormat(PictureFormat::Format);
    if (picture.isNull()) {
        std::fprintf(stderr, "kelvra_rasterise: %s: %s (is Qt's SVG image plugin installed?)\n", argv[2],
                     qPrintable(reader.errorString()));
        return 1;
    }
    QFile out(QString::fromLocal8Bit(argv[1]));
    const QByteArray header = PictureFormat::header(picture.size());
    bool written = out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(header) == header.size();
    for (int y = 0; written && y < picture.height(); ++y) {
        const qint64 row = qint64(picture.width()) * 4;
        written = out.write(reinterpret_cast<const char*>(picture.constScanLine(y)), row) == row;
    }
    if (!written || !out.flush()) {
        std::fprintf(stderr, "kelvra_rasterise: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
