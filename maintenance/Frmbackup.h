#pragma once

#include "Dialogs.h"
#include "Result.h"

#include <QDateTime>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;
class ToolProcess;
class QPushButton;
class QTimer;
class TableView;

// The backup and restore window, the last step of leaving the program: copies the examinee database to
// a backup file, or a checked backup file back over it; with the tables on a server, pg_dump and
// pg_restore do the same for the clinic's database. Every backup or restore that reaches the copy,
// and every way of closing the window, ends the program (the flow does it on copyFinished and closed).
class Frmbackup final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Frmbackup)
public:
    using Clock = std::function<QDateTime()>;
    // now gives the current date and time (the system clock when empty).
    explicit Frmbackup(QWidget* parent = nullptr, Clock now = {});
    ~Frmbackup() override;

    QString appliedSkin() const { return m_skin; }
    // The name the Save dialog is preset with: "در تاريخ", the date copy label, " ساعت)", the time
    // label, ")" and ".mdbB".
    QString suggestedName() const;

    // The buttons: "---" of each row, BACKUP, REASTOR.
    void chooseTarget();
    void chooseSource();
    void backup();
    void restore();

Q_SIGNALS:
    // A backup or restore reached the copy, whether the copy succeeded or not.
    void copyFinished();
    // The window was closed ("خروج", Esc, the close box).
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString timeText() const;
    QString programFolder() const;
    // Shows a message of this window; the title is the application title unless given.
    QMessageBox::StandardButton say(const QString& text, QMessageBox::Icon icon,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    const QString& title = QString());
    // The checks every copy needs: no connection to the examinee database open, no journal left beside
    // it. Empty when the copy may go ahead, otherwise why not.
    QString readyToCopy(const QString& database);
    // Runs one copy with the window held still; shows the copy's own failure message.
    bool runCopy(const QString& source, const QString& destination);
    void setBusy(bool busy);
    void backupOnServer(const QString& target);
    void restoreOnServer(const QString& source);
    // Runs one step of the server's programs with the window held still but for "خروج", which cancels
    // it, and a busy bar.
    Result runTool(const std::function<Result()>& step);

    Clock m_now;
    QString m_skin;
    bool m_copying = false;
    bool m_finished = false;
    // One dialog serves both rows and keeps what the last of them set.
    FileDialogSetup m_CommonDialog1;

    TableView* m_Adodc1; // Theme, read once for the theme
    QLineEdit* m_Text1;  // backup target
    QLineEdit* m_Text2;  // restore source
    QLineEdit* m_Text3;  // TH
    QLabel* m_Label1;    // date
    QLabel* m_Label2;    // time
    QLabel* m_Label3;    // date copy
    QPushButton* m_b1;
    QPushButton* m_b2;
    QPushButton* m_VisualButtonEx2; // BACKUP
    QPushButton* m_VisualButtonEx3; // REASTOR
    QPushButton* m_Command1;        // خروج
    QTimer* m_Timer1;
    QProgressBar* m_progress; // shown while a server program runs
    ToolProcess* m_tool;
};
