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
    // The thresholds of the response-quality indices.
    void qualityThresholdsRequested(); // CmdQuality
    void closeRequested();      // Command69

private:
    // The controls and the view, made when the menu is first opened.
    void build();
    void startLogoTool();
    void showLogoCaption();

    TableView* m_Adodc7 = nullptr; // Test, the logo flag
    QPushButton* m_Command68 = nullptr;
    QPushButton* m_Command67 = nullptr;
    QPushButton* m_Cmndedit = nullptr;
    QPushButton* m_CmdQuality = nullptr;
    QPushButton* m_Command65 = nullptr;
    QLabel* m_Label1 = nullptr;
    QCheckBox* m_Check1 = nullptr;
    QPushButton* m_Command69 = nullptr;
};
