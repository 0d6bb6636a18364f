#pragma once

#include "Result.h"

#include <QDialog>

class QButtonGroup;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TableView;

// The test window: one examinee answers the 205 items on screen, one at a time, with the six options of the
// answer scale. The window stays loaded between runs; after each run the flow puts it back to the state of
// a freshly loaded window with resetAfterRun().
class FrmTest final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FrmTest)
public:
    explicit FrmTest(QWidget* parent = nullptr);
    ~FrmTest() override;

    // The opening from the main window's run-test button: refreshes the views, asks for the code (notices
    // over owner for an empty or unknown code), selects the examinee's three rows and shows the window
    // modally. False when the window was not shown.
    bool runFromMain(QWidget* owner);
    // What the main window sets on the window after a run: the state of the next opening, with the
    // examinee frame shown before Start.
    void resetAfterRun();

    // The skin file applied at load, empty for the default look.
    QString appliedSkin() const { return m_skin; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildExamineeFrame();
    void buildOptions();
    void openViews();
    // The load steps of a newly created window.
    void load();

    void start();
    void numberChanged(const QString& text);
    void showItem(int n);
    void showStoredOnOptions(const QString& stored);
    void clearOptions();
    void optionClicked(int option);
    int currentNumber() const;
    void step(int by);
    // Every pending answer of both answer rows, in one transaction.
    Result commitAnswers();
    void saveAndExit();

    QString m_skin;
    // The code the rows were selected by.
    QString m_code;
    // The answer holder's field: view and column of the item shown last; none before the first item.
    TableView* m_holderView = nullptr;
    int m_holderColumn = -1;
    bool m_tying = false;

    TableView* m_Adodc1;       // Theme
    TableView* m_Adodc2;       // Answer
    TableView* m_Adodc3;       // IDE, the examinee frame
    TableView* m_Adodc4;       // B2
    TableView* m_Adodc5;       // IDE, the check that a changed code is free
    TableView* m_codeInAnswer; // Answer and B2, the same check on the answer rows
    TableView* m_codeInB2;

    QLabel* m_SkinLabel3; // heading
    QLabel* m_SkinLabel4; // instructions
    QLabel* m_SkinLbl5;   // item text
    QFrame* m_Frame1;     // examinee frame
    QGroupBox* m_Frame2;  // option frame
    QButtonGroup* m_options;
    QRadioButton* m_Option[6];
    QLineEdit* m_Text6;  // item number
    QLineEdit* m_Text12; // answer holder
    QLineEdit* m_Text2;  // TH
    QLineEdit* m_Text15; // Answer ID
    QLineEdit* m_Text16; // B2 ID
    QLineEdit* m_Text14; // B2 Code
    QLineEdit* m_Text13; // FName of the check view
    QPushButton* m_CmdBack;
    QPushButton* m_CmdNext;
    QPushButton* m_Command1; // Start
    QPushButton* m_Command5; // Save and exit

    // The examinee frame.
    QLineEdit* m_Text1;  // Code
    QLineEdit* m_Text3;  // FName
    QLineEdit* m_Text4;  // LName
    QLineEdit* m_Text10; // Jens
    QLineEdit* m_Text5;  // Sen
    QLineEdit* m_Text11; // Taahol
    QLineEdit* m_Text7;  // Tahsil
    QLineEdit* m_Text8;  // Date
    QLineEdit* m_Text9;  // Time
};
