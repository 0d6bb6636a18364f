#include "Flow.h"

#include "About.h"
#include "Dialogs.h"
#include "Frm1.h"
#include "FrmCode.h"
#include "FrmTest.h"
#include "FrmUpdate.h"
#include "Frmbackup.h"
#include "FrmkLID.h"
#include "Frmpas2.h"
#include "Frmskin.h"
#include "Modules.h"
#include "Placement.h"
#include "ProfileSheet.h"
#include "TabletWindows.h"
#include "TestHook.h"
#include "Version.h"
#include "exitpro.h"

#include <QAccessible>
#include <QTimer>

#include <QApplication>
#include <QWindow>

Flow::Flow(QObject* parent) : QObject(parent), m_makeScoring([] { return new FrmkLID; }) {}

Flow::~Flow()
{
    delete m_test;
}

void Flow::start()
{
    showMain();
}

void Flow::showMain()
{
    auto* main = new Frm1;
    m_main = main;
    connect(main, &Frm1::leaveRequested, this, &Flow::leave);
    connect(main, &Frm1::themeRestartRequested, this, &Flow::restartTheme);
    connect(main, &Frm1::scoringRequested, this, &Flow::openScoring);
    connect(main, &Frm1::updateCheckRequested, this, &Flow::openUpdateCheck);
    connect(main, &Frm1::runTestRequested, this, &Flow::runTest);
    connect(main, &Frm1::answerSheetRequested, this, &Flow::openAnswerSheet);
    connect(main, &Frm1::examineeListRequested, this, &Flow::openExamineeList);
    connect(main, &Frm1::aboutRequested, this, &Flow::openAbout);
    TestHook::announceShown(main);
    main->show();
}

void Flow::leave()
{
    // The main window is closing for good; the exit confirmation is shown before it goes, so there is
    // always a window on screen. One at a time.
    if (m_exit || m_ended || m_askingAboutSessions)
        return;
    // Sessions on tablets end with the program: asked about first, once the main window has gone. Only a
    // module loaded already can have sessions; one never used is not loaded to ask it.
    if (TabletWindows* tablets = Modules::tabletsIfLoaded(); tablets && tablets->openSessions() > 0) {
        m_askingAboutSessions = true;
        QTimer::singleShot(0, this, &Flow::askAboutSessions);
        return;
    }
    confirmExit();
}

void Flow::askAboutSessions()
{
    m_askingAboutSessions = false;
    TabletWindows* tablets = Modules::tabletsIfLoaded();
    // Some may have finished meanwhile.
    if (const int open = tablets ? tablets->openSessions() : 0; open > 0) {
        const QMessageBox::StandardButton answer = Dialogs::message(
            nullptr,
            QStringLiteral("%1 جلسه آزمون روي تبلت يا گوشي هنوز باز است و با خروج از برنامه پايان مي يابد؛ "
                           "پاسخ هايي که تا کنون داده شده ذخيره شده است، ولي پاسخ هاي بعدي ديگر پذيرفته نمي شود.\n"
                           "آيا از برنامه خارج مي شويد؟")
                .arg(open),
            AppTitle, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            // The program and its sessions go on.
            showMainAgain();
            return;
        }
    }
    confirmExit();
}

void Flow::showMainAgain()
{
    showMain();
    // Taken to the front once the window before it is gone: a window shown while another still holds the
    // focus is left inactive by the window manager, and a screen reader then finds no window to read.
    QTimer::singleShot(0, m_main, [main = m_main] {
        if (main && main->isVisible()) {
            main->raise();
            main->activateWindow();
            // Told to assistive tools as a window of the program's that is new since they last looked:
            // they keep their own copy of the tree and heard the old main window go.
            QAccessibleEvent created(main.data(), QAccessible::ObjectCreated);
            QAccessible::updateAccessibility(&created);
        }
    });
}

void Flow::confirmExit()
{
    // Every file is let go before a backup or restore may copy the examinee database: the test window
    // kept loaded between runs holds its views.
    delete m_test;
    auto* exit = new exitpro;
    m_exit = exit;
    connect(exit, &exitpro::leaveConfirmed, this, &Flow::end);
    connect(exit, &exitpro::backupRequested, this, &Flow::openBackup);
    connect(exit, &exitpro::cancelRequested, this, [this] {
        // It closes itself; a new main window may leave again at once.
        m_exit = nullptr;
        showMainAgain();
    });
    // Its final place; it is shown only there.
    MoveTwips(exit, 5000, 1500);
    exit->show();
    exit->raise();
    exit->activateWindow();
}

void Flow::openBackup()
{
    if (m_backup || m_ended)
        return;
    auto* backup = new Frmbackup;
    m_backup = backup;
    // From here every way out ends the program: a backup or restore that reached the copy, or closing.
    connect(backup, &Frmbackup::copyFinished, this, &Flow::end);
    connect(backup, &Frmbackup::closed, this, &Flow::end);
    backup->show();
    backup->raise();
    backup->activateWindow();
    // Hidden, not closed: its closing would bring the main window back.
    if (m_exit)
        m_exit->hide();
}

void Flow::openAbout()
{
    if (!m_main)
        return;
    // Modal over the main window, which waits until it closes. Not its child: a child window would take
    // the main window's skin, and the About window has no theme, only its own picture.
    auto* about = new About;
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->setWindowModality(Qt::ApplicationModal);
    connect(m_main, &QObject::destroyed, about, &QObject::deleteLater);
    about->winId();
    about->windowHandle()->setTransientParent(m_main->windowHandle());
    about->show();
    about->activateWindow();
}

void Flow::restartTheme()
{
    // Shown before the main window closes, so there is always a window on screen.
    auto* restart = new Frmskin;
    connect(restart, &Frmskin::continueRequested, this, &Flow::showMain);
    connect(restart, &Frmskin::closedWithoutContinuing, this, &Flow::end);
    restart->show();
}

void Flow::openScoring()
{
    if (!m_makeScoring || !m_main)
        return;
    // One scoring window at a time.
    if (m_scoring) {
        m_scoring->raise();
        m_scoring->activateWindow();
        return;
    }
    QWidget* scoring = m_makeScoring();
    scoring->setAttribute(Qt::WA_DeleteOnClose);
    m_scoring = scoring;
    QPointer<Frm1> main = m_main;
    connect(scoring, &QObject::destroyed, this, [this, main] {
        if (m_ended)
            return;
        if (main)
            main->show();
        // Charts 2 and 3 are windows of their own and may outlive the scoring window that opened them;
        // leaving one then brings a scoring window back, opened afresh when none is left.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* chart = qobject_cast<ProfileSheet*>(window); chart && chart->isVisible())
                connect(chart, &ProfileSheet::closed, this, &Flow::openScoring, Qt::UniqueConnection);
        }
    });
    scoring->show();
    m_main->hide();
}

void Flow::openUpdateCheck()
{
    if (!m_main)
        return;
    FrmUpdate check(m_main);
    // The updater replaces the program: it ends at once.
    connect(&check, &FrmUpdate::updaterStarted, this, &Flow::end);
    check.exec();
}

void Flow::runTest()
{
    if (!m_main)
        return;
    if (!m_test) {
        m_test = new FrmTest;
        // What the main window does once the modal run is over.
        connect(m_test, &QDialog::finished, m_test, &FrmTest::resetAfterRun);
    }
    m_test->runFromMain(m_main);
}

void Flow::openAnswerSheet()
{
    if (!m_main)
        return;
    auto* sheet = new Frmpas2;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::ApplicationModal);
    sheet->show();
    sheet->activateWindow();
}

void Flow::openExamineeList()
{
    if (!m_main)
        return;
    // Modal over the main window, which waits until the list closes.
    auto* list = new FrmCode(m_main);
    list->setWindowModality(Qt::ApplicationModal);
    list->show();
}

void Flow::end()
{
    if (m_ended)
        return;
    m_ended = true;
    Q_EMIT ended();
    if (m_quitOnEnd)
        QCoreApplication::exit(0);
}
