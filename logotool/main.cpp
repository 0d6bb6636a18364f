#include "ClinicFolder.h"
#include "Fonts.h"
#include "Frmpicture.h"
#include "Launcher.h"
#include "TestHook.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("logoedit"));
    app.setLayoutDirection(Qt::RightToLeft);
    Fonts::InstallSubstitutions();

    // The logo goes into Sample.mdb in the clinic's folder: the one Kelvra names when it starts us, or,
    // started by hand, the one Kelvra would use.
    const QStringList arguments = QCoreApplication::arguments();
    Frmpicture window(arguments.size() > 1 ? arguments.at(1) : ClinicFolder::locate());
    // Started from Kelvra's settings, the tool comes up beside the main window without taking the focus.
    if (Launcher::takeStartUnfocused())
        window.setAttribute(Qt::WA_ShowWithoutActivating);
    TestHook::announceShown(&window);
    window.show();
    return app.exec();
}
