#pragma once

#include <QFrame>
#include <QString>

#include <memory>

class ExamineeStore;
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
    ~RegistrationPanel() override;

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
    // The controls and views, made when the panel is first opened.
    void build();
    // Opens the views not open yet, binding them the first time; false, with a message shown, when one
    // cannot be opened.
    bool openViews();
    bool proposeNextCode();
    void save();
    void cancel();

    TableView* m_Adodc2 = nullptr; // IDE, the new examinee row
    TableView* m_Adodc5 = nullptr; // IDE, code proposal and duplicate check
    // Registers the examinee: his row and both halves of his answer record.
    std::unique_ptr<ExamineeStore> m_store;

    QLineEdit* m_Text11 = nullptr; // Code
    QLineEdit* m_Text6 = nullptr;  // FName
    QLineEdit* m_Text4 = nullptr;  // LName
    QLineEdit* m_Text5 = nullptr;  // Sen
    QLineEdit* m_Text7 = nullptr;  // Tahsil
    QLineEdit* m_Text8 = nullptr;  // Date
    QLineEdit* m_Text9 = nullptr;  // Time
    QComboBox* m_Combo1 = nullptr; // marital status
    QComboBox* m_Combo2 = nullptr; // sex
    QComboBox* m_Combo3 = nullptr; // group
    QLineEdit* m_Text15 = nullptr; // Taahol
    QLineEdit* m_Text16 = nullptr; // Jens
    QLineEdit* m_Text17 = nullptr; // Group
    QPushButton* m_Command8 = nullptr;
    QPushButton* m_Command10 = nullptr;
    QLineEdit* m_Textauto = nullptr; // Code of the lookup view
    QLineEdit* m_Text13 = nullptr;   // FName of the lookup view
    bool m_bound = false;
    // The code of the registration whose commit awaits its verdict (ExamineeStore::awaitingVerdict).
    QString m_awaitedCode;
};
