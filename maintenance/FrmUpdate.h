#pragma once

#include "Result.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TableView;

// The update check: shows the running version and, on request, reads the latest published version from
// the vendor's site; a higher one starts the updater, which the flow follows by ending the program.
class FrmUpdate final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FrmUpdate)
public:
    explicit FrmUpdate(QWidget* parent = nullptr);
    ~FrmUpdate() override;

    QString appliedSkin() const { return m_skin; }
    // How long a fetch of the version file may take before it counts as failed.
    static constexpr int FetchTimeoutMs = 10000;

Q_SIGNALS:
    // Kelvraupdate is running; the main program ends now.
    void updaterStarted();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void check();
    // The version file as fetched, empty when the fetch failed; a failure when the network module is
    // missing.
    ResultOf<QString> fetchVersionFile();
    void backToIdle();

    TableView* m_Adodc1;
    QLineEdit* m_Text2; // TH
    QLabel* m_Label1;
    QLabel* m_SkinLabel1;
    QPushButton* m_Command1;
    QPushButton* m_Command2;
    QString m_skin;
    bool m_checking = false;
};

// The published version read from the version file's text: its leading number, "." as the decimal point.
double PublishedVersion(const QString& versionFile);
// The running version as a number (2.3).
double CurrentVersion();
