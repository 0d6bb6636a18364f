#pragma once

#include <QPixmap>
#include <QWidget>

class FileDownloader;
class Verdict;
class QFile;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

// The updater's only window: downloads the new installer from the vendor's site with a progress bar, checks
// the vendor's signature, starts the installer and ends.
class Progress final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Progress)
public:
    // folder: where the installer is written and started from; the updater's own folder when empty.
    explicit Progress(const QString& folder = QString(), QWidget* parent = nullptr);

    FileDownloader* downloader() const { return m_FileDownloader; }
    QString address() const;
    // The updater folder, "/" and the file name of the address.
    QString destination() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void startOrCancel();
    void showPercentage();
    void downloadProgress(const QString& percent);
    // The gate before the download takes the installer's name: the vendor's signature of its bytes and
    // of the announced version, which must be newer than this one.
    bool signatureHolds(QFile& written);
    Verdict releaseVerdict(QFile& written);
    void downloadComplete();
    void downloadErrors(const QString& message);
    void backToIdle();

    QString m_folder;
    QPixmap m_background;
    QLabel* m_Label1;
    QLineEdit* m_Text;
    QProgressBar* m_ProgressBar;
    QLabel* m_Label4;
    QLabel* m_Label3;
    QLabel* m_Label2[2];
    QPushButton* m_cmdUpdate;
    QPushButton* m_Command1;
    QTimer* m_Timer1;
    FileDownloader* m_FileDownloader;
};
