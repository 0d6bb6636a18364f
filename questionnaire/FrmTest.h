#pragma once

#include "Examinee.h"
#include "ItemTiming.h"
#include "Result.h"

#include <QDialog>

#include <memory>

class ExamineeStore;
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
    // Every answer given since the last write, both answer rows in one transaction.
    Result commitAnswers();
    void saveAndExit();

    QString m_skin;
    // The code the rows were selected by.
    QString m_code;
    // The examinee's answers as stored when the run began, with the answers given since.
    ExamineeAnswers m_answers;
    // The answers given and not yet written.
    AnswerChanges m_changes;
    // Time per item of this run, saved with the answers.
    ItemTiming m_timing;
    // The item the answer holder stands for: the one shown last, none (0) before the first.
    int m_shownItem = 0;

    TableView* m_Adodc1; // Theme
    TableView* m_Adodc3; // IDE, the examinee frame
    std::unique_ptr<ExamineeStore> m_store;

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
