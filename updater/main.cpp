#include "ClinicFolder.h"
#include "Progress.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Kelvraupdate"));
    // The installer goes into the folder Kelvra names, its clinic's folder; started by hand, into the one
    // Kelvra would use (its own folder, unless installed from the package, whose folder is not ours to
    // write).
    const QStringList arguments = QCoreApplication::arguments();
    const QString folder = arguments.size() > 1 ? arguments.at(1) : ClinicFolder::locate();
    QDir().mkpath(folder);
    auto* window = new Progress(folder);
    window->show();
    return app.exec();
}
