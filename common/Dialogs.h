#pragma once

#include "Result.h"

#include <QList>
#include <QMessageBox>
#include <QString>

class QWidget;

// What an Open or Save dialog is set up with; a dialog object of a window keeps its last settings.
struct FileDialogSetup
{
    QString title;
    QString folder;   // initial folder
    QString fileName; // preset name (Save) or previous choice
    QString filter;   // Qt form: "Database Backup (*.mdbB)"
    // When set, the folder of the last file chosen under this name is kept in the user's own settings and
    // the dialog opens there the next time, in place of folder.
    QString remember = QString();
};

// Every message box, input box and self-dismissing notice of the program goes through here, so that a test
// can answer the next one without a click. Without a queued answer the real dialog runs.
class Dialogs
{
public:
    static QMessageBox::StandardButton message(QWidget* parent, const QString& text, const QString& title,
                                               QMessageBox::Icon icon,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    // The typed text; empty when the box is cancelled, as the classic input box gives.
    static QString input(QWidget* parent, const QString& prompt, const QString& title,
                         const QString& defaultText = QString());
    // A modal box titled "پيام" with one OK button that presses itself after intervalMs.
    static void notice(QWidget* parent, const QString& text, int intervalMs);
    // The full path chosen, empty when the dialog is cancelled.
    static QString openFileName(QWidget* parent, const FileDialogSetup& setup);
    static QString saveFileName(QWidget* parent, const FileDialogSetup& setup);

    struct Shown
    {
        QString kind; // "message", "input", "notice", "open" or "save"
        QString title;
        QString text; // for a file dialog: its initial folder, "|", preset name, "|", filter
    };

    // Test seam. While recording, every box is noted and answered at once (the next queued answer, else its
    // first button, an empty input, or OK for a notice).
    static void setRecording(bool on);
    static void setNextAnswer(QMessageBox::StandardButton answer);
    static void setNextInput(const QString& text);
    // The answer of the next Open or Save dialog; an empty name is a cancelled dialog.
    static void setNextFileName(const QString& path);
    static QList<Shown> shown();
    static void clearShown();
};

// Shows a failed store operation's message in a box titled with the application title and gives false;
// gives true for success. Windows use it so that every failure of the store reaches the user.
bool StoreOk(QWidget* parent, const Result& result);
