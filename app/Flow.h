#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

#include "Frm1.h"
#include "Frmbackup.h"
#include "exitpro.h"
class FrmTest;
class QWidget;

// The one owner of the hand-overs between top-level windows. Windows say what the user asked for with
// signals; the flow creates, shows, hides and closes the windows that follow, and ends the program. No
// window knows which window comes after it. The program never ends by itself in a gap between two
// windows (Qt's quit on the last window closed is off); it ends only through end().
class Flow final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Flow)
public:
    explicit Flow(QObject* parent = nullptr);
    ~Flow() override;

    // Whether end() leaves the event loop; tests keep it off and watch ended().
    void setQuitOnEnd(bool quit) { m_quitOnEnd = quit; }
    // The scoring window is made by this factory (a window that deletes itself on close): FrmkLID unless a
    // test gives a stand-in.
    void setScoringFactory(std::function<QWidget*()> make) { m_makeScoring = std::move(make); }

    // Shows a fresh main window.
    void start();
    Frm1* mainWindow() const { return m_main; }
    // The exit confirmation and the backup window while they exist.
    exitpro* exitWindow() const { return m_exit; }
    Frmbackup* backupWindow() const { return m_backup; }
    // Ends the program at once: no other window's closing steps run.
    void end();

Q_SIGNALS:
    void ended();

private:
    void showMain();
    void leave();
    // The question before leaving while sessions on tablets are open, and the exit confirmation.
    void askAboutSessions();
    void confirmExit();
    // A fresh main window after the exit was declined, taken to the front.
    void showMainAgain();
    void restartTheme();
    void openScoring();
    void openUpdateCheck();
    void runTest();
    void openAnswerSheet();
    void openExamineeList();
    void openBackup();
    void openAbout();

    QPointer<Frm1> m_main;
    QPointer<QWidget> m_scoring;
    // Loaded at the first run-test and kept, as the run-test opening needs: an opening whose code prompt
    // fails leaves it loaded, and a run's end puts it back to its next opening.
    QPointer<FrmTest> m_test;
    QPointer<exitpro> m_exit;
    QPointer<Frmbackup> m_backup;
    std::function<QWidget*()> m_makeScoring;
    bool m_quitOnEnd = true;
    bool m_ended = false;
    bool m_askingAboutSessions = false;
};
