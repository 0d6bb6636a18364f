// The updater window, idle and half-way through a download.
#include "Shots.h"

#include "Progress.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

KELVRA_SHOTS(updater)
{
    auto* w = new Progress(QStringLiteral("."));
    Shots::save(w, QStringLiteral("Progress_idle"));
    // Half-way as the download shows it: the bar at 50, the label after the timer's tick, the cancel caption.
    w->findChild<QProgressBar*>(QStringLiteral("ProgressBar"))->setValue(50);
    w->findChild<QLabel*>(QStringLiteral("Label4"))->setText(QStringLiteral("50"));
    w->findChild<QPushButton*>(QStringLiteral("cmdUpdate"))->setText(QStringLiteral("انصراف"));
    Shots::save(w, QStringLiteral("Progress_halfway"));
    delete w;
}
