#pragma once

#include <QWidget>

class ClinicNamePanel;
class ItemEditorPanel;
class QualityThresholdsPanel;
class QFrame;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QPushButton;
class RegistrationPanel;
class SettingsMenuPanel;
class TableView;
class ThemeListPanel;

// The main window: menu, clinic name and version, and the registration and settings panels inside it.
// What lies beyond the window (the test, scoring, list, answer-sheet, About and update windows, leaving,
// the theme restart) it asks for with a signal; the program's flow opens those windows.
class Frm1 final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Frm1)
public:
    explicit Frm1(QWidget* parent = nullptr);
    ~Frm1() override;

    // Hides the panels (the item editor stays), drops an unsaved new examinee and enables the register
    // button.
    void ClosePanels();
    // Stores theme number n and restarts the window through the theme restart window.
    void changeTheme(int n);
    // The skin file applied at load, empty for the default look.
    QString appliedSkin() const { return m_skin; }

Q_SIGNALS:
    // The window is closing for good (exit button, Escape, close box); the exit confirmation follows.
    void leaveRequested();
    // A theme is stored and the window closes; the theme restart window follows.
    void themeRestartRequested();
    // Menu actions that open windows of their own. The window has made its own checks first (an Answer
    // row exists where the menu needs one) and closed its panels where the menu says so.
    void runTestRequested();
    void scoringRequested();
    void examineeListRequested();
    void answerSheetRequested();
    void aboutRequested();
    void updateCheckRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void buildMenu();
    void buildPanels();
    void openViews();
    // The two hidden boxes are made once the window has been painted (or at the first click or key), or
    // at their first use before that: a text box lays out its text in the default font as it is made, a font nothing painted on
    // the window uses, and loading it would hold the first paint up. Until then the marker is "2" and
    // the theme the settings row's TH.
    void makeHiddenBoxes();
    QLineEdit* themeBox();
    QLineEdit* markerBox();
    void showHint(const QString& hint);
    void hideHint();
    // True when the Answer table holds a row; a failed read is reported and counts as no.
    bool hasExaminee();

    void exitProgram();
    void startCalculator();
    void openRegistration();

    QString m_skin;
    bool m_leaving = false;

    // Views, as the window names them; the panels own theirs.
    TableView* m_Adodc1; // Theme, shared with the clinic name panel
    TableView* m_Adodc3; // Answer, the menu's count

    QLabel* m_SkinLabel1;
    QLabel* m_SkinLabel9;
    QLabel* m_SkinLabel2;
    QPushButton* m_CmdHelp;
    QLabel* m_Picture1;
    QLineEdit* m_Text1 = nullptr; // TH, bound when the settings row opened at load
    QLineEdit* m_Text3 = nullptr; // restart marker
    bool m_themeBound = false;

    QFrame* m_Frame7;
    QPushButton* m_Command1;
    QPushButton* m_Command2;
    QPushButton* m_Command3;
    QPushButton* m_Command4;
    QPushButton* m_Cmdpasokh;
    QPushButton* m_Command5;
    QPushButton* m_Command9;
    QPushButton* m_Command12;
    QPushButton* m_Cmdupdate7;
    QPushButton* m_Command6;

    RegistrationPanel* m_Frame10;
    SettingsMenuPanel* m_Frame8;
    ThemeListPanel* m_Frame6;
    ClinicNamePanel* m_Frame9;
    ItemEditorPanel* m_Frame1;
    QualityThresholdsPanel* m_qualityPanel = nullptr; // the review thresholds of the response-quality indices
};
