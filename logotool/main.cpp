#include "Fonts.h"
#include "Frmpicture.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("logoedit"));
    app.setLayoutDirection(Qt::RightToLeft);
    Fonts::InstallSubstitutions();

    // The logo goes into Sample.mdb beside the tool, wherever it was started from.
    Frmpicture window(QCoreApplication::applicationDirPath());
    window.show();
    return app.exec();
}
