#pragma once

#include <QFrame>

class QPushButton;

// The theme list Frame6 of the main window: eleven buttons, one per theme, and its own exit. The theme
// change itself is the main window's (it restarts the window), so a button only says which theme.
class ThemeListPanel final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThemeListPanel)
public:
    explicit ThemeListPanel(QWidget* parent);

    void openPanel();
    void closePanel();

Q_SIGNALS:
    void themeChosen(int number);

private:
    // The buttons, made when the panel is first opened.
    void build();

    bool m_built = false;
};
