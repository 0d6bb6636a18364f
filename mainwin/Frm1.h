#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QPushButton;
class TableView;

// The main window: menu, clinic name and version, and the registration and settings panels inside it.
class Frm1 : public QWidget
{
    Q_OBJECT
public:
    explicit Frm1(QWidget* parent = nullptr);
    ~Frm1() override;

    // Hides the panels, drops an unsaved new examinee and enables the register button.
    void ClosePanels();
    // Stores theme number n and restarts the window through the theme restart window.
    void changeTheme(int n);
    // The skin file applied at load, empty for the default look.
    QString appliedSkin() const { return m_skin; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void buildMenu();
    void buildPanels();
    void buildRegistration();
    void openViews();
    void showHint(const QString& hint);
    void hideHint();

    void exitProgram();
    void startCalculator();
    void openRegistration();
    void proposeNextCode();
    void saveRegistration();
    void cancelRegistration();

    QString m_skin;

    // Views, as the window names them.
    TableView* m_Adodc1;  // Theme
    TableView* m_Adodc2;  // IDE, the new examinee row
    TableView* m_Adodc3;  // Answer, the menu's count and the new Answer row
    TableView* m_Adodc4;  // Answer
    TableView* m_Adodc5;  // IDE, code proposal and duplicate check
    TableView* m_Adodc6;  // B2, the new B2 row
    TableView* m_Adodc7;  // Test, the logo flag
    TableView* m_Adodc12; // QUS, the item editor

    QLabel* m_SkinLabel1;
    QLabel* m_SkinLabel9;
    QLabel* m_SkinLabel2;
    QPushButton* m_CmdHelp;
    QLabel* m_Picture1;
    QLineEdit* m_Text1; // TH
    QLineEdit* m_Text3; // restart marker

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

    QFrame* m_Frame10;
    QFrame* m_Frame8;
    QFrame* m_Frame6;
    QFrame* m_Frame9;
    QFrame* m_Frame1;

    // Registration panel.
    QLineEdit* m_Text11; // Code
    QLineEdit* m_Text6;  // FName
    QLineEdit* m_Text4;  // LName
    QLineEdit* m_Text5;  // Sen
    QLineEdit* m_Text7;  // Tahsil
    QLineEdit* m_Text8;  // Date
    QLineEdit* m_Text9;  // Time
    QComboBox* m_Combo1; // marital status
    QComboBox* m_Combo2; // sex
    QComboBox* m_Combo3; // group
    QLineEdit* m_Text15; // Taahol
    QLineEdit* m_Text16; // Jens
    QLineEdit* m_Text17; // Group
    QPushButton* m_Command8;
    QPushButton* m_Command10;
    QLineEdit* m_Textauto; // Code of the lookup view
    QLineEdit* m_Text13;   // FName of the lookup view
    QLineEdit* m_Text12;   // ID of the Answer view
    QLineEdit* m_Text10;   // Code of the second Answer view
    QLineEdit* m_Text18;   // Code of the B2 view

    // Clinic name panel.
    QLineEdit* m_Text2;  // Name
    QLineEdit* m_Text14; // Adress
};

#include <functional>

// What leaving the main window leads to: the end of the program unless a test says otherwise.
void LeaveProgram();
void SetLeaveHandler(std::function<void()> handler);
