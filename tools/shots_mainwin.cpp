// The main window under every theme, with and without the registration panel, and the restart window.
#include "Shots.h"

#include "Frm1.h"
#include "Frmskin.h"
#include "SingleInstance.h"

#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

KELVRA_SHOTS(mainwin)
{
    {
        auto* w = new Frm1;
        Shots::save(w, QStringLiteral("Frm1"));
        QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
        // The pointer is made to enter the button first, as it would before a real click.
        QApplication::sendEvent(w->findChild<QPushButton*>(QStringLiteral("Command1")), &enter);
        w->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        w->findChild<QLineEdit*>(QStringLiteral("Text6"))->setText(QStringLiteral("مريم"));
        w->findChild<QComboBox*>(QStringLiteral("Combo2"))->setCurrentIndex(1);
        Shots::save(w, QStringLiteral("Frm1_registration"));
        delete w;
    }
    // Theme 0 is already covered by the pictures above, so this starts at 1. Each theme is stored
    // before its window is built, and the panel is opened in every one.
    for (int n = 1; n <= 11; ++n) {
        Shots::setTheme(n);
        auto* w = new Frm1;
        w->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        Shots::save(w, QStringLiteral("Frm1_theme%1").arg(n, 2, 10, QLatin1Char('0')));
        delete w;
    }
    for (int n : {0, 3, 7}) {
        Shots::setTheme(n);
        auto* s = new Frmskin;
        Shots::save(s, QStringLiteral("Frmskin_theme%1").arg(n, 2, 10, QLatin1Char('0')));
        // The highlighted picture is taken for one theme only, after the plain one, because the
        // enter event changes the window.
        if (n == 0) {
            // The pointer on the continue button brings its highlighted picture.
            QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
            QApplication::sendEvent(s->findChild<QLabel*>(QStringLiteral("k1")), &enter);
            Shots::save(s, QStringLiteral("Frmskin_highlighted"));
        }
        delete s;
    }
    // The boxes below are shown over the default look, not the last theme of the loop.
    Shots::setTheme(0);
    {
        // The real boxes, as the program shows them.
        auto* w = new Frm1;
        w->show();
        w->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        // Armed before the click, because the click blocks until the box closes, and it is the
        // timer that closes it.
        Shots::saveNextModal(QStringLiteral("notice"));
        w->findChild<QPushButton*>(QStringLiteral("Command8"))->click();
        delete w;
        // Each call serves one box, so the second box needs its own.
        Shots::saveNextModal(QStringLiteral("second_copy"));
        ShowAlreadyRunning();
    }
}
