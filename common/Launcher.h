#pragma once

#include "Result.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// Starting other programs (logoedit, Kelvraupdate, the installer, the calculator) and opening addresses in
// the browser go through here, so that a test can see what would have started without starting it.
class Launcher
{
public:
    // How the started program's window should come up; a desktop that cannot honour it takes it as a hint.
    enum class Window
    {
        Normal,           // normal window, focus stays with us
        MinimisedFocused, // minimised, focused
    };
    // A program of ours started with Window::Normal finds this in its environment (set to 1): its window
    // is to come up without taking the focus. takeStartUnfocused() reads it in the started program and
    // removes it, so nothing that program starts inherits it.
    static constexpr const char* StartUnfocusedVariable = "KELVRA_START_UNFOCUSED";
    static bool takeStartUnfocused();
    // Starts program (a full path) without waiting for it, with workingDir as its current directory.
    // A program that is missing or cannot start is a failure naming it.
    static Result start(const QString& program, const QStringList& arguments = {},
                        const QString& workingDir = QString(), Window window = Window::Normal);
    // Opens an address with the desktop's handler; failures are the desktop's to report.
    static void openUrl(const QUrl& url);

    struct Started
    {
        QString program; // a program's full path, or an address
        QStringList arguments;
        QString workingDir;
    };
    // Test seam: while recording, nothing starts; each request is noted, and start() succeeds unless
    // the program file does not exist or setNextStartFails() was called.
    static void setRecording(bool on);
    static void setNextStartFails(const QString& why);
    static QList<Started> started();
    static void clearStarted();
};
