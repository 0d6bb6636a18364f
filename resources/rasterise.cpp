// kelvra_rasterise OUT.png IN.svg SCALE: draws one of our pictures at SCALE times its own size into a PNG
// file. Run at build time, so the program shows its pictures without loading an SVG renderer at start.

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: kelvra_rasterise OUT.png IN.svg SCALE\n");
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[2]));
    const int scale = std::max(1, std::atoi(argv[3]));
    if (reader.size().isValid())
        reader.setScaledSize(reader.size() * scale);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        std::fprintf(stderr, "kelvra_rasterise: %s: %s (is Qt's SVG image plugin installed?)\n", argv[2],
                     qPrintable(reader.errorString()));
        return 1;
    }
    if (!picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "kelvra_rasterise: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
