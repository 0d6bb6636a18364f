// kelvra_progress_child FOLDER: the updater's window in a program of its own, writing into FOLDER, that
// presses "دانلود" at once; the site and the key come from KELVRA_SITE and KELVRA_UPDATE_KEY as in
// Kelvraupdate. A test ends it with a kill at the moment it wants to look at what is left.

#include "Progress.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: kelvra_progress_child FOLDER\n");
        return 2;
    }
    Progress window(QString::fromLocal8Bit(argv[1]));
    window.show();
    QTimer::singleShot(0, &window, [&window] { window.findChild<QPushButton*>("cmdUpdate")->click(); });
    return app.exec();
}
