#include "Flow.h"

#include "Frm1.h"
#include "FrmUpdate.h"
#include "FrmTest.h"
#include "Frmpas2.h"
#include "FrmCode.h"
#include "FrmkLID.h"
#include "Frmskin.h"
#include "TestHook.h"

#include <QCoreApplication>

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
