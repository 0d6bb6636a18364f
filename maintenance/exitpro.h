#pragma once

#include <QWidget>

class HoverButton;
class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

// The exit confirmation: asks whether to leave, with a check box for a backup first. It says what the
// user chose; the program's flow ends the program, opens the backup window or brings the main window back.
class exitpro final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(exitpro)
public:
    explicit exitpro(QWidget* parent = nullptr);

    // The confirm picture and Esc: leave, or make a backup first when the box is ticked.
    void confirm();
    // The cancel picture (and closing the window some other way): back to the main window.
    void cancel();

Q_SIGNALS:
    // Leave at once.
    void leaveConfirmed();
    // Leave through the backup window; this window is to be hidden.
    void backupRequested();
    // Stay: a fresh main window; this window closes itself.
    void cancelRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_Label1;
    QCheckBox* m_Check1;
    QLabel* m_k1;
    QLabel* m_k2;
    QLabel* m_c1;
    QLabel* m_c2;
    QPushButton* m_Command1;
    QTimer* m_Timer2;
    QTimer* m_Timer3;
    QTimer* m_tmCaptionAnimate;
    HoverButton* m_confirm;
    HoverButton* m_cancel;
    // Once the user has chosen, nothing else is asked for.
    bool m_decided = false;
};
