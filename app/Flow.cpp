#include "Flow.h"

#include "About.h"
#include "Frm1.h"
#include "Frmbackup.h"
#include "Frmskin.h"
#include "Placement.h"
#include "exitpro.h"

#include <QCoreApplication>

Flow::Flow(QObject* parent) : QObject(parent) {}

Flow::~Flow() = default;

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
    connect(main, &Frm1::aboutRequested, this, &Flow::openAbout);
    main->show();
}

void Flow::leave()
{
    // The main window is closing for good; the exit confirmation is shown before it goes, so there is
    // always a window on screen. One at a time.
    if (m_exit || m_ended)
        return;
    auto* exit = new exitpro;
    m_exit = exit;
    connect(exit, &exitpro::leaveConfirmed, this, &Flow::end);
    connect(exit, &exitpro::backupRequested, this, &Flow::openBackup);
    connect(exit, &exitpro::cancelRequested, this, [this] {
        // It closes itself; a new main window may leave again at once.
        m_exit = nullptr;
        showMain();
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
    About about(m_main);
    about.exec();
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
        if (main && !m_ended)
            main->show();
    });
    scoring->show();
    m_main->hide();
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
