#pragma once

#include <QFrame>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TableView;

// The item editor Frame1 of the main window: the stored text of one item of the question bank (QUS of
// kelvra.adz), looked up by its number as typed. It stays open through the main window's ClosePanels; only
// its own cancel button hides it.
class ItemEditorPanel final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ItemEditorPanel)
public:
    explicit ItemEditorPanel(QWidget* parent);

    // Shows the editor on item 1.
    void openPanel();
    void closePanel();
    // Lets go of the question bank file (leaving the program).
    void closeViews();

private:
    // The controls and the view, made when the editor is first opened.
    void build();
    void lookUp();
    void save();

    TableView* m_Adodc12 = nullptr;     // QUS
    QLineEdit* m_Text21 = nullptr;      // item number
    QPlainTextEdit* m_Text22 = nullptr; // QU
    QPushButton* m_Command16 = nullptr;
    QPushButton* m_Command15 = nullptr;
};
