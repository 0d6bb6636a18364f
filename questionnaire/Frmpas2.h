#pragma once

#include "AnswerScale.h"
#include "Examinee.h"
#include "ItemBank.h"
#include "Result.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class ExamineeStore;
class MismatchDialog;
class QFrame;
class QMenu;
class QLabel;
class QLineEdit;
class QPushButton;
class TableView;

// The answer-sheet window: an operator types in a questionnaire answered on paper, one digit per item in a
// grid of 205 boxes on two pages. Entries are saved every twentieth entry, on the save button and before
// another examinee is selected.
//
// The sheet's right-click menu starts the second typing of the selected examinee's sheet: the same grid,
// empty, the first typing nowhere on show. Each entry of it is kept at once, apart from the answers, so it
// can be taken up again after the window was closed. Once every box is typed, the items on which the two
// disagree are settled against the paper and the examinee is marked verified.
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
    // Whether the second typing of the selected examinee's sheet is under way.
    bool inSecondEntry() const { return m_secondEntry; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildPages();
    void buildButtons();
    void openViews();

    void selectExaminee();
    // Keeps an answer of the examinee on display; its box shows it by the display rule.
    void showStored(int item, const StoredAnswer& answer);
    // Every entry box from its stored value, as the display rule shows it.
    void showStoredAnswers();
    // The page number, kept between 1 and 2, and the page it shows.
    void setPage(int page);
    void showPage(int page);
    int page() const;
    // False, after the notice, when the code box is empty or no examinee is selected.
    bool examineeChosen();
    void entryEdited(int item, const QString& text);
    // Writes the entries since the last save into both answer rows of the selected examinee, in one
    // transaction; a failure when either row is missing or could not be written.
    Result saveAnswers();
    void save();

    void showSheetMenu(const QPoint& at);
    // Starts, or takes up again, the second typing of the selected examinee's sheet.
    void startSecondEntry();
    // Back to the first typing as stored.
    void endSecondEntry();
    void secondEntryEdited(int item, const QString& text);
    // Writes the items of the second typing not yet kept.
    Result saveSecondEntry();
    // Every box typed: the mismatches are settled, or there are none and the sheet is verified.
    void compareEntries();
    void settle(const AnswerChanges& paper, int mismatches);
    // A box of the second typing as typed, empty while it is not.
    QString typedShown(int item) const;
    // The selected examinee's stored answers on the sheet, as the first typing shows them.
    void showFirstEntry(const ExamineeAnswers& answers);

    QString m_skin;
    bool m_typing = false;
    int m_counter = 0;
    bool m_selected = false;
    QString m_code; // of the selected examinee
    // The selected examinee's answers as stored, with the entries since; the entries not yet written.
    ExamineeAnswers m_answers;
    // The answers as the store gave them when the sheet was read, and as this window saved them since:
    // what another workstation's change is told apart from.
    ExamineeAnswers m_asRead;
    AnswerChanges m_changes;
    // The answers of a save whose commit awaits its verdict (ExamineeStore::awaitingVerdict), and his code.
    AnswerChanges m_unsettled;
    QString m_unsettledCode;
    // The second typing: whether it is under way, what was typed of it, and what is not yet kept.
    bool m_secondEntry = false;
    AnswerChanges m_typed;
    AnswerChanges m_typedUnsaved;
    QPointer<MismatchDialog> m_settlement;

    TableView* m_Adodc1; // Theme
    std::unique_ptr<ExamineeStore> m_store;

    QLineEdit* m_Txt1[ItemCount + 1] = {}; // entry boxes, from 1
    QLineEdit* m_Txt2[ItemCount + 1] = {}; // value holders: the stored text of each item
    QFrame* m_Frame1;                      // page 1
    QFrame* m_Frame2;                      // page 2
    QLineEdit* m_Text1;                    // TH
    QLineEdit* m_Text3;                    // page number
    QLineEdit* m_Text4;                    // code box
    QLineEdit* m_Text10;                   // name display
    QPushButton* m_Command1;               // select examinee
    QPushButton* m_Command2;               // previous page
    QPushButton* m_Command3;               // next page
    QPushButton* m_Command4;               // save
    QPushButton* m_Command5;               // exit
    QLabel* m_secondEntryNote;             // says the second typing is under way
    QMenu* m_sheetMenu;
};
