#pragma once

#include <QFrame>

class QCheckBox;
class QLabel;
class QPushButton;
class TableView;

// The settings menu Frame8 of the main window: the buttons that open the theme list, the clinic name
// panel and the item editor, the logo tool's button and the logo display flag. Opening the other panels
// involves the main window's ClosePanels, so the menu asks for them; the logo tool and the flag are its
// own.
class SettingsMenuPanel final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsMenuPanel)
public:
    explicit SettingsMenuPanel(QWidget* parent);

    // Shows the menu at its place.
    void openPanel();
    void closePanel();
    // Lets go of the display options file (leaving the program).
    void closeViews();

Q_SIGNALS:
    void themeListRequested();  // Command68
    void clinicNameRequested(); // Command67
    void itemEditorRequested(); // Cmndedit
    void closeRequested();      // Command69

private:
    void startLogoTool();
    void showLogoCaption();

    TableView* m_Adodc7; // Test, the logo flag
    QPushButton* m_Command68;
    QPushButton* m_Command67;
    QPushButton* m_Cmndedit;
    QPushButton* m_Command65;
    QLabel* m_Label1;
    QCheckBox* m_Check1;
    QPushButton* m_Command69;
};
