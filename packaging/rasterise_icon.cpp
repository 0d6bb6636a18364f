// kelvra_icon OUT.png IN.svg SIZE: draws the program's icon as a SIZE by SIZE PNG for the desktop's icon
// theme. Run at build time, as the pictures are.

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: kelvra_icon OUT.png IN.svg SIZE\n");
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[2]));
    const int size = std::atoi(argv[3]);
    if (size <= 0) {
        std::fprintf(stderr, "kelvra_icon: bad size %s\n", argv[3]);
        return 2;
    }
    reader.setScaledSize(QSize(size, size));
    const QImage icon = reader.read();
    if (icon.isNull()) {
        std::fprintf(stderr, "kelvra_icon: %s: %s (is Qt's SVG image plugin installed?)\n", argv[2],
                     qPrintable(reader.errorString()));
        return 1;
    }
    if (!icon.convertToFormat(QImage::Format_ARGB32).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "kelvra_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
