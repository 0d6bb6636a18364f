#include "Flow.h"

#include "Frm1.h"
#include "Frmskin.h"
#include "TestHook.h"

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
    TestHook::announceShown(main);
    main->show();
}

void Flow::leave()
{
    // Until the exit confirmation is in place, leaving ends the program.
    end();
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
