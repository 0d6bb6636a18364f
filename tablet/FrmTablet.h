#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TabletSessions;

// The sessions on tablets and phones: each examinee's session with its state, the address of the one
// chosen as text and as a QR code to scan, its end, and the network the page is served on. Opened for
// an examinee from the examinee list and from the test window; the sessions go on when it closes.
class FrmTablet : public QDialog
{
    Q_OBJECT
public:
    FrmTablet(TabletSessions& sessions, QWidget* parent = nullptr);

    // Opens a session for the examinee (or shows the one he has) in a window over parent; the window is
    // shown even when the session could not be opened, with the reason given in a box.
    static FrmTablet* openFor(QWidget* parent, const QString& code);

    // How the list names a session's state.
    static QString stateText(int state, int currentItem, int unanswered, bool expired);

    void select(int sessionId);

private:
    void refresh();
    void showChosen();
    void chooseInterface(int index);
    int chosenId() const;

    TabletSessions& m_sessions;
    QComboBox* m_interface;
    QLabel* m_plainWarning;
    QLabel* m_trust;
    QTableWidget* m_list;
    QLabel* m_qr;
    QLineEdit* m_address;
    QPushButton* m_end;
    int m_chosen = 0;
};
