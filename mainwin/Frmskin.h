#pragma once

#include <QWidget>

class HoverButton;
class QLabel;
class QLineEdit;
class QPushButton;
class TableView;

// Shown while a theme change restarts the main window; its continue button brings the main window back
// with the new theme.
class Frmskin final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Frmskin)
public:
    explicit Frmskin(QWidget* parent = nullptr);

    QString appliedSkin() const { return m_skin; }
    // The continue button: asks for the main window and closes this one.
    void continueToMain();

Q_SIGNALS:
    void continueRequested();
    // Closed some other way than by continuing: no window is left to go on from.
    void closedWithoutContinuing();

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
