#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

class QWidget;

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

    struct Shown
    {
        QString kind; // "message", "input" or "notice"
        QString title;
        QString text;
    };

    // Test seam. While recording, every box is noted and answered at once (the next queued answer, else its
    // first button, an empty input, or OK for a notice).
    static void setRecording(bool on);
    static void setNextAnswer(QMessageBox::StandardButton answer);
    static void setNextInput(const QString& text);
    static QList<Shown> shown();
    static void clearShown();
};
