#include "Progress.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Kelvraupdate"));
    auto* window = new Progress;
    window->show();
    return app.exec();
}
