// The exit confirmation in both caption phases and with a highlighted button, the backup window with
// its messages, and the About window.
#include "Shots.h"

#include "About.h"
#include "Backup.h"
#include "Frmbackup.h"
#include "exitpro.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>

namespace {
// Lets the window's own timers run until done() holds (three seconds at most).
template <typename Done> void waitFor(Done done)
{
    // Returns without a word when the time runs out, so the picture is then taken in whatever
    // state the window has reached.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 3000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void hover(QWidget* w, const char* name)
{
    // Sent straight to the label, so the highlight does not depend on where the real pointer is.
    // sendEvent() returns after the label has handled it, and the next save shows the result.
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QApplication::sendEvent(w->findChild<QLabel*>(QLatin1String(name)), &enter);
}

// Builds a box of the same look instead of driving the program into the error. It is shown without
// exec(), so nothing blocks and no answer is needed.
void messageBox(const QString& name, QMessageBox::Icon icon, const QString& title, const QString& text,
                QMessageBox::StandardButtons buttons = QMessageBox::Ok)
{
    QMessageBox box(icon, title, text, buttons);
    box.setLayoutDirection(Qt::RightToLeft);
    Shots::save(&box, name);
}
} // namespace

KELVRA_SHOTS(maintenance)
{
    {
        auto* w = new exitpro;
        auto* check = w->findChild<QCheckBox*>(QStringLiteral("Check1"));
        Shots::save(w, QStringLiteral("exitpro_opened"));
        // The window changes this caption on its own timer, so the scene waits for each wording in
        // turn. The leading blank is part of the text compared.
        waitFor([&] { return check->text() == QStringLiteral(" تهيه نسخه پشتيبان"); });
        Shots::save(w, QStringLiteral("exitpro_caption1"));
        waitFor([&] { return check->text() == QStringLiteral("پشتيبان گيري"); });
        check->setChecked(true);
        Shots::save(w, QStringLiteral("exitpro_caption2_ticked"));
        hover(w, "k1");
        Shots::save(w, QStringLiteral("exitpro_confirm_highlighted"));
        // Back over the background, then onto cancel.
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // Goes to the window itself, not to a label, so the highlight on k1 is dropped before c1
        // gets its own.
        QApplication::sendEvent(w, &move);
        hover(w, "c1");
        Shots::save(w, QStringLiteral("exitpro_cancel_highlighted"));
        delete w;
    }
    // The theme is written to the settings database before the window is built, and a new window
    // is built for each one.
    for (int theme : {0, 7}) {
        Shots::setTheme(theme);
        // A fixed clock keeps the pictures the same from run to run. 27 July 2023 is 1402.5.5 in
        // the Iranian calendar, which with 14:05 matches the file name typed below.
        auto* w = new Frmbackup(nullptr, [] { return QDateTime(QDate(2023, 7, 27), QTime(14, 5)); });
        w->findChild<QLineEdit*>(QStringLiteral("Text1"))
            ->setText(QStringLiteral("/home/clinic/Kelvra/Back/در تاريخ1402.5.5 ساعت)14.05).mdbB"));
        // Pads the number to two digits, as in Frmbackup_theme00 and Frmbackup_theme07.
        Shots::save(w, QStringLiteral("Frmbackup_theme%1").arg(theme, 2, 10, QLatin1Char('0')));
        delete w;
    }
    Shots::setTheme(0);
    {
        // With the tables on a server, while pg_dump runs: the busy bar, and خروج turned into the cancel.
        auto* w = new Frmbackup(nullptr, [] { return QDateTime(QDate(2023, 7, 27), QTime(14, 5)); });
        w->findChild<QLineEdit*>(QStringLiteral("Text1"))
            ->setText(QStringLiteral("/home/clinic/Kelvra/Back/در تاريخ1402.5.5 ساعت)14.05).mdbB"));
        // No pg_dump is started: the running state is put on the window from outside, through its
        // object names. A renamed widget would make findChild() return null here.
        for (const char* name : {"Text1", "Text2", "b1", "b2", "VisualButtonEx2", "VisualButtonEx3"})
            w->findChild<QWidget*>(QLatin1String(name))->setEnabled(false);
        w->findChild<QPushButton*>(QStringLiteral("Command1"))->setText(QStringLiteral("انصراف"));
        w->findChild<QWidget*>(QStringLiteral("serverProgress"))->show();
        Shots::save(w, QStringLiteral("Frmbackup_server_running"));
        delete w;
    }
    {
        // The Save and Open dialogs over a Back folder with two earlier backups, in the detailed view
        // that shows sizes and dates.
        QDir().mkpath(QStringLiteral("Back"));
        // The folder is relative to the scratch folder, which is the current one while a scene
        // runs.
        for (const QString& name : {QStringLiteral("در تاريخ1402.5.4 ساعت)9.30).mdbB"),
                                    QStringLiteral("در تاريخ1402.5.5 ساعت)8.05).mdbB")}) {
            QFile f(QStringLiteral("Back/") + name);
            if (f.open(QIODevice::WriteOnly))
                f.write(QByteArray(23, 'x'));
        }
        auto* w = new Frmbackup(nullptr, [] { return QDateTime(QDate(2023, 7, 27), QTime(14, 5)); });
        w->show();
        for (const auto& [button, shot] : {std::pair{"b1", "Frmbackup_save_dialog"},
                                           std::pair{"b2", "Frmbackup_open_dialog"}}) {
            // May live on the stack, because click() below does not return until the dialog has
            // been closed.
            QTimer poll;
            QString name = QLatin1String(shot);
            QObject::connect(&poll, &QTimer::timeout, &poll, [&poll, name] {
                // The cast needs Qt's own file dialog; any other modal widget is passed over and
                // the timer tries again.
                auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                if (!dialog || !dialog->isVisible())
                    return;
                // Has to stop before waitFor(), which processes events and would let this handler
                // start again inside itself.
                poll.stop();
                dialog->setViewMode(QFileDialog::Detail);
                // The folder is listed by a worker; wait until both files are in.
                auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("treeView"));
                // Two rows are the two backups written above. Without a view the condition stays
                // false and the wait ends on its time limit.
                waitFor([&] { return view && view->model()->rowCount(view->rootIndex()) >= 2; });
                Shots::save(dialog, name);
                // Closes the dialog with no file chosen, so click() returns and the loop goes on
                // to the next button.
                dialog->reject();
            });
            // Started before the click, since no code after the click runs while the dialog is
            // open.
            poll.start(50);
            w->findChild<QPushButton*>(QLatin1String(button))->click();
        }
        delete w;
    }
    messageBox(QStringLiteral("Frmbackup_copy_failed"), QMessageBox::Critical, QStringLiteral("Kelvra205"),
               CopyFailedText + QStringLiteral("\r\nNo space left on device"));
    messageBox(
        QStringLiteral("Frmbackup_target_exists"), QMessageBox::NoIcon, QStringLiteral("Kelvra205"),
        QStringLiteral("فايل پشتيباني با اين نام قبلا ايجاد شده آيا ميخواهيد اين فايل را جايگزين کنيد؟"),
        QMessageBox::Yes | QMessageBox::No);
    {
        auto* a = new About;
        Shots::save(a, QStringLiteral("About_opened"));
        // Steps the scrolling by hand rather than waiting for it in real time; the credit line is
        // then given time to reach its full sentence.
        for (int i = 0; i < 140; ++i)
            a->scrollStep();
        waitFor([&] {
            return a->findChild<QLineEdit*>(QStringLiteral("Text1"))->text() == About::creditSentence();
        });
        Shots::save(a, QStringLiteral("About_scrolled"));
        delete a;
    }
}
