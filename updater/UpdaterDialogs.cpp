#include "UpdaterDialogs.h"

namespace {
struct Seam
{
    bool recording = false;
    QList<UpdaterDialogs::Shown> shown;
};

Seam& seam()
{
    static Seam s;
    return s;
}
} // namespace

void UpdaterDialogs::message(QWidget* parent, const QString& text, const QString& title,
                             QMessageBox::Icon icon)
{
    if (seam().recording) {
        seam().shown.push_back({title, text, icon});
        return;
    }
    // The download messages break their lines with a lone CR, which a label would not show as a break.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(icon, title, shown, QMessageBox::Ok, parent);
    box.setLayoutDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    box.exec();
}

void UpdaterDialogs::setRecording(bool on)
{
    seam().recording = on;
}

QList<UpdaterDialogs::Shown> UpdaterDialogs::shown()
{
    return seam().shown;
}

void UpdaterDialogs::clearShown()
{
    seam().shown.clear();
}
