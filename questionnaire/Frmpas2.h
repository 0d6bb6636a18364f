#pragma once

#include "AnswerScale.h"
#include "ItemBank.h"
#include "Result.h"

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class TableView;

// The answer-sheet window: an operator types in a questionnaire answered on paper, one digit per item in a
// grid of 205 boxes on two pages. Entries are saved every twentieth entry, on the save button and before
// another examinee is selected.
class Frmpas2 final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Frmpas2)
public:
    explicit Frmpas2(QWidget* parent = nullptr);
    ~Frmpas2() override;

    // The skin file applied at load, empty for the default look.
    QString appliedSkin() const { return m_skin; }
    // Entries processed since the last save.
    int entryCount() const { return m_counter; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildPages();
    void buildButtons();
    void openViews();

    void selectExaminee();
    // Filters the answer views on a code, or shows no row of them for an empty one.
    Result filterAnswers(const QString& code);
    // Every entry box from its stored value, as the display rule shows it.
    void showStoredAnswers();
    // The page number, kept between 1 and 2, and the page it shows.
    void setPage(int page);
    void showPage(int page);
    int page() const;
    // False, after the notice, when the code box is empty or no examinee is selected.
    bool examineeChosen();
    void entryEdited(int item, const QString& text);
    // Writes both answer rows of the selected examinee in one transaction; a failure when either row is
    // missing or could not be written.
    Result saveAnswers();
    void save();

    QString m_skin;
    bool m_typing = false;
    int m_counter = 0;
    bool m_selected = false;
    QString m_code; // of the selected examinee

    TableView* m_Adodc1; // Theme
    TableView* m_Adodc2; // Answer, items 1 to 102
    TableView* m_Adodc3; // B2, items 103 to 205: one view, so one commit writes the whole row
    TableView* m_Adodc8; // IDE

    QLineEdit* m_Txt1[ItemCount + 1] = {}; // entry boxes, from 1
    QLineEdit* m_Txt2[ItemCount + 1] = {}; // value holders
    QFrame* m_Frame1;                      // page 1
    QFrame* m_Frame2;                      // page 2
    QLineEdit* m_Text1;                    // TH
    QLineEdit* m_Text2;                    // B2 Code
    QLineEdit* m_Text3;                    // page number
    QLineEdit* m_Text4;                    // code box
    QLineEdit* m_Text5;                    // Answer Code
    QLineEdit* m_Text6;                    // B2 Code, second holder
    QLineEdit* m_Text7;                    // FName
    QLineEdit* m_Text8;                    // LName
    QLineEdit* m_Text10;                   // name display
    QPushButton* m_Command1;               // select examinee
    QPushButton* m_Command2;               // previous page
    QPushButton* m_Command3;               // next page
    QPushButton* m_Command4;               // save
    QPushButton* m_Command5;               // exit
};
