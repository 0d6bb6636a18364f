#pragma once

#include <QFrame>

class QComboBox;
class QLineEdit;
class QPushButton;
class TableView;

// The registration panel Frame10 of the main window: a new examinee's particulars, a proposed code and
// today's date; saving writes the examinee's IDE row and the empty halves of the answer record together.
class RegistrationPanel final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RegistrationPanel)
public:
    explicit RegistrationPanel(QWidget* parent);

    // Shows the panel with a new pending row, today's date and a proposed code. False, with the panel
    // left closed and a message shown, when the examinees cannot be read.
    bool openPanel();
    // Hides the panel and drops an unsaved new examinee.
    void closePanel();
    // Lets go of the examinee file (leaving the program).
    void closeViews();

Q_SIGNALS:
    // The examinee and both answer rows are on disk.
    void saved();
    void cancelled();

private:
    void openViews();
    bool proposeNextCode();
    void save();
    void cancel();

    TableView* m_Adodc2; // IDE, the new examinee row
    TableView* m_Adodc5; // IDE, code proposal and duplicate check
    TableView* m_Adodc3; // Answer, the new Answer row
    TableView* m_Adodc6; // B2, the new B2 row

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
};
