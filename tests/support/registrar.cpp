// A workstation of the race tests: Kelvra's main window on the server given, registering one examinee per
// round through the registration panel, as a receptionist would. Each line read on standard input starts
// a round with the code on it; the outcome goes to standard output, one line a round: "saved",
// "duplicate", or "failed <message>".
#include "Child.h"
#include "Dialogs.h"
#include "Flow.h"
#include "Frm1.h"
#include "ProgramFolder.h"
#include "ProgramSetup.h"
#include "ServerSchema.h"
#include "StoreChoice.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kelvra_registrar URI\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PrepareApplication();
    const auto address = ParseServerUri(QString::fromLocal8Bit(argv[1]), QStringLiteral("registrar"));
    if (!address) {
        std::fprintf(stderr, "%s\n", qPrintable(address.result().message()));
        return 2;
    }
    // The skins beside the program, no files of the clinic: its tables are on the server.
    ProgramFolder folder(ProgramFolder::WithSkins, false);
    StoreChoice choice;
    choice.onServer = true;
    choice.server = address.value();
    SetCurrentStore(choice);
    if (const Result ready = PrepareServer(address.value()); !ready) {
        std::fprintf(stderr, "%s\n", qPrintable(ready.message()));
        return 2;
    }
    Dialogs::setRecording(true);
    Flow flow;
    flow.setQuitOnEnd(false);
    flow.start();
    Frm1* w = flow.mainWindow();
    std::printf("ready\n");
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        Dialogs::clearShown();
        child<QPushButton>(w, "Command1")->click();
        child<QLineEdit>(w, "Text11")->setText(QString::fromStdString(line));
        child<QLineEdit>(w, "Text6")->setText(QStringLiteral("Sara"));
        child<QLineEdit>(w, "Text4")->setText(QStringLiteral("Karimi"));
        child<QLineEdit>(w, "Text5")->setText(QStringLiteral("34"));
        child<QLineEdit>(w, "Text7")->setText(QStringLiteral("BA"));
        child<QComboBox>(w, "Combo2")->setCurrentIndex(1);
        child<QComboBox>(w, "Combo1")->setCurrentIndex(1);
        child<QComboBox>(w, "Combo3")->setCurrentIndex(2);
        child<QPushButton>(w, "Command8")->click();
        QString outcome = QStringLiteral("saved");
        for (const auto& shown : Dialogs::shown()) {
            outcome = shown.text == QStringLiteral("فردديگري با اين کد ثبت شده")
                          ? QStringLiteral("duplicate")
                          : QStringLiteral("failed ") + QString(shown.text).replace(QLatin1Char('\n'), QLatin1Char(' '));
        }
        // A refused registration leaves the panel open; it is put away for the next round.
        if (child<QFrame>(w, "Frame10")->isVisible())
            child<QPushButton>(w, "Command10")->click();
        std::printf("%s\n", outcome.toUtf8().constData());
        std::fflush(stdout);
    }
    return 0;
}
