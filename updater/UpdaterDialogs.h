#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

class QWidget;

// Every message box of the updater goes through here, so a test can see it without a click.
class UpdaterDialogs
{
public:
    static void message(QWidget* parent, const QString& text, const QString& title, QMessageBox::Icon icon);

    struct Shown
    {
        QString title;
        QString text;
        QMessageBox::Icon icon;
    };
    // Test seam: while recording, every box is noted and closed at once.
    static void setRecording(bool on);
    static QList<Shown> shown();
    static void clearShown();
};
