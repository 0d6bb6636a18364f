#pragma once

#include <QWidget>

class HoverButton;
class QLabel;
class QLineEdit;
class QPushButton;
class TableView;

// Shown while a theme change restarts the main window; its continue button brings the main window back
// with the new theme.
class Frmskin : public QWidget
{
    Q_OBJECT
public:
    explicit Frmskin(QWidget* parent = nullptr);

    QString appliedSkin() const { return m_skin; }
    // Loads the main window afresh and closes this one.
    void continueToMain();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TableView* m_Adodc1;
    QLineEdit* m_Text1;
    QLabel* m_k1;
    QLabel* m_k2;
    QPushButton* m_Command1;
    HoverButton* m_continue;
    QString m_skin;
    bool m_continuing = false;
};
