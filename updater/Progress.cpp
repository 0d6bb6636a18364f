/*
 * Shows a fixed-size window that downloads an installer, has it checked, starts it and ends the
 * program. One button starts and cancels: startOrCancel calls the downloader, whose DownloadFile
 * returns only when the download is over, so signals, timer ticks and further clicks are handled
 * while that call is still running. A complete body must pass signatureHolds before it gets its
 * final name, and only then does downloadComplete start it. backToIdle makes the button and the
 * bar ready for another attempt.
 */
#include "Progress.h"

#include "FileDownloader.h"
#include "GetFileName.h"
#include "Installer.h"
#include "Signature.h"
#include "Site.h"
#include "Twips.h"
#include "UpdaterDialogs.h"
#include "Version.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {
// Besides being the caption, this text is the window's state: startOrCancel compares the button's
// text with it, so the idle caption must be set from this constant.
const QString Download = QStringLiteral("دانلود");
const QString CancelCaption = QStringLiteral("انصراف");
const QString CR = QStringLiteral("\r");

template <typename W> W* control(QWidget* parent, const char* name, int left, int top, int width, int height)
{
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(Px(left), Px(top), Px(width), Px(height));
    return w;
}

QFont makeFont(const QString& family, int pointSize, bool bold)
{
    QFont f(family);
    f.setPointSize(pointSize);
    f.setBold(bold);
    return f;
}
} // namespace

// The pictures are compiled into this static library; the declaration the macro makes must be global.
static void initResources()
{
    Q_INIT_RESOURCE(updater);
}

Progress::Progress(const QString& folder, QWidget* parent)
    : QWidget(parent), m_folder(folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder)
{
    // Must run before the background is loaded below, since resources in a static library may not
    // register themselves and the picture would then not be found.
    initResources();
    setObjectName(QStringLiteral("Progress"));
    setWindowTitle(QStringLiteral("Downloading File ... "));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setLayoutDirection(Qt::LeftToRight);
    m_background = QPixmap(QStringLiteral(":/updater/background.svg"));

    // The address row lies below the window's height: there, but never seen.
    m_Label1 = control<QLabel>(this, "Label1", 240, 3060, 1320, 300);
    m_Label1->setText(QStringLiteral("Address File :"));
    m_Text = control<QLineEdit>(this, "Text", 1620, 3030, 6540, 330);
    // The hidden field is the one place the address is kept: address() reads it back, and both the
    // destination and the signature's address are derived from it.
    m_Text->setText(Site::updates() + QStringLiteral("/Soft/Kelvra/setup-Kelvra.exe"));
    m_Label1->setBuddy(m_Text);

    m_Label3 = control<QLabel>(this, "Label3", 360, 150, 3900, 720);
    m_Label3->setText(QStringLiteral("Kelvra"));
    m_Label3->setFont(makeFont(QStringLiteral("Arial"), 26, true));
    m_Label3->setStyleSheet(QStringLiteral("color: #1d3f73;"));

    const QString contacts[2] = {QStringLiteral("support@kelvra-soft.example"),
                                 QUrl(Site::home()).host().isEmpty() ? Site::home()
                                                                     : QUrl(Site::home()).host()};
    for (int i = 0; i < 2; ++i) {
        m_Label2[i] = control<QLabel>(this, i == 0 ? "Label2_0" : "Label2_1", 390, 900 + i * 300, 4500, 300);
        m_Label2[i]->setText(contacts[i]);
        m_Label2[i]->setFont(makeFont(QStringLiteral("Tahoma"), 8, false));
        m_Label2[i]->setStyleSheet(QStringLiteral("color: #2c4d7a;"));
    }

    m_ProgressBar = control<QProgressBar>(this, "ProgressBar", 360, 1710, 6480, 330);
    m_ProgressBar->setRange(0, 100);
    m_ProgressBar->setValue(0);
    m_ProgressBar->setTextVisible(false);

    m_Label4 = control<QLabel>(this, "Label4", 6960, 1530, 1260, 660);
    m_Label4->setText(QStringLiteral("0"));
    m_Label4->setFont(makeFont(QStringLiteral("Arial"), 20, true));
    m_Label4->setStyleSheet(QStringLiteral("color: #ff00ff;"));
    m_Label4->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_cmdUpdate = control<QPushButton>(this, "cmdUpdate", 5400, 2280, 1335, 435);
    m_cmdUpdate->setText(Download);
    m_cmdUpdate->setLayoutDirection(Qt::RightToLeft);
    m_Command1 = control<QPushButton>(this, "Command1", 6885, 2280, 1335, 435);
    m_Command1->setText(QStringLiteral("خروج"));
    m_Command1->setLayoutDirection(Qt::RightToLeft);

    m_Timer1 = new QTimer(this);
    m_Timer1->setObjectName(QStringLiteral("Timer1"));
    m_Timer1->setInterval(1000);

    m_FileDownloader = new FileDownloader(this);

    connect(m_cmdUpdate, &QPushButton::clicked, this, &Progress::startOrCancel);
    connect(m_Command1, &QPushButton::clicked, this, [] { Installer::leave(); });
    connect(m_Timer1, &QTimer::timeout, this, &Progress::showPercentage);
    m_FileDownloader->setCheck([this](QFile& written) { return signatureHolds(written); });
    connect(m_FileDownloader, &FileDownloader::DownloadProgress, this, &Progress::downloadProgress);
    connect(m_FileDownloader, &FileDownloader::DowloadComplete, this, &Progress::downloadComplete);
    connect(m_FileDownloader, &FileDownloader::DownloadErrors, this, &Progress::downloadErrors);

    // The window is cut off at its height, which hides the address row; both are hidden besides.
    setFixedSize(Px(8400), Px(2900));
    move(Px(2475), Px(1620));
    m_Text->hide();
    m_Label1->hide();
    // Runs as long as the window does, not just during a download, so the label also follows the
    // bar back to 0 after a reset.
    m_Timer1->start();
}

QString Progress::address() const
{
    return m_Text->text();
}

QString Progress::destination() const
{
    // With the folder C:/Up and an address ending in /Soft/a.exe this gives C:/Up/a.exe. An
    // address without a usable file name leaves just the folder and the slash.
    return m_folder + QLatin1Char('/') + GetFileName(address());
}

void Progress::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.drawPixmap(rect(), m_background);
    QWidget::paintEvent(event);
}

void Progress::closeEvent(QCloseEvent* event)
{
    event->accept();
    Installer::leave();
}

// A click during a download enters this method again while the first call is still inside
// DownloadFile. The caption is therefore changed before that call, so that the second click takes
// the cancel branch. The result of DownloadFile is not needed, as the outcome comes through the
// signals.
void Progress::startOrCancel()
{
    if (m_cmdUpdate->text() == Download) {
        m_cmdUpdate->setText(CancelCaption);
        m_ProgressBar->setValue(0);
        m_FileDownloader->DownloadFile(address(), destination());
    } else {
        m_FileDownloader->Cancel();
        // A cancelled download raises no event, so nothing else would reset the button.
        backToIdle();
    }
}

void Progress::showPercentage()
{
    m_Label4->setText(QString::number(m_ProgressBar->value()));
}

void Progress::downloadProgress(const QString& percent)
{
    m_ProgressBar->setValue(percent.toInt());
}

// Runs inside DownloadFile. The button is disabled because fetching the version and the signature
// serves the event loop, and a click would otherwise cancel in the middle of the check. After a
// pass it stays disabled until a later handler calls backToIdle.
bool Progress::signatureHolds(QFile& written)
{
    // Nothing downloaded runs, or even stands under the installer's name, before the vendor's signature of
    // its bytes and of the announced version has been checked, and that version is newer than ours.
    m_cmdUpdate->setEnabled(false);
    const Verdict verdict = releaseVerdict(written);
    if (!verdict) {
        // The downloader discards the file once this returns.
        UpdaterDialogs::message(
            this, verdict.message() + CR + CR + QStringLiteral("The downloaded file was deleted."),
            QStringLiteral("Error"), QMessageBox::Critical);
        // A refusal raises neither a completion nor an error, so the window is reset here.
        backToIdle();
        return false;
    }
    return true;
}

// Returns at the first step that fails. The version is compared before the signature is fetched,
// so a release that is not newer is refused without that second request.
Verdict Progress::releaseVerdict(QFile& written)
{
    const QString versionAddress = Site::updatePage(QStringLiteral("/Soft/Kelvra/LastVersion.txt")).toString();
    // The downloader's stall time-out serves here as the limit for the whole fetch, not for a
    // pause between bytes.
    const Fetched version = FetchSmallFile(versionAddress, m_FileDownloader->stallTimeout());
    if (!version.error.isEmpty())
        return Verdict::fail(QStringLiteral("The announced version, \"%1\" could not be downloaded: %2.")
                                 .arg(versionAddress, version.error));
    // This trimmed copy of at most 40 characters is for the comparison and the message only. The
    // signature covers the published bytes, any line end included, so version.bytes is what goes
    // to VerifySignature.
    const QString announced = QString::fromUtf8(version.bytes).trimmed().left(40);
    if (!AnnouncesNewerVersion(announced))
        return Verdict::fail(QStringLiteral("The announced version, \"%1\" is not newer than this one, %2.%3.")
                                 .arg(announced)
                                 .arg(VersionMajor())
                                 .arg(VersionMinor()));
    const QString signatureAddress = address() + QStringLiteral(".sig");
    const Fetched signature = FetchSmallFile(signatureAddress, m_FileDownloader->stallTimeout());
    if (!signature.error.isEmpty())
        return Verdict::fail(QStringLiteral("The signature file, \"%1\" could not be downloaded: %2.")
                                 .arg(signatureAddress, signature.error));
    // The destination only names the file in messages; the bytes are read from written, which does
    // not have that name yet.
    return VerifySignature(written, destination(), version.bytes, signature.bytes);
}

void Progress::downloadComplete()
{
    const QString file = destination();
    UpdaterDialogs::message(this, QStringLiteral("دانلود فايل با موفقيت به پايان رسيد "),
                            QStringLiteral("Success"), QMessageBox::Information);
    // Reset before the installer is started, so that a failed start leaves a window from which the
    // download can be tried again.
    backToIdle();
    QString failure;
    if (!Installer::makeRunnable(file))
        failure = QStringLiteral("The installer, \"%1\" could not be made runnable.")
                      .arg(QDir::toNativeSeparators(file));
    else
        failure = Installer::start(file);
    if (!failure.isEmpty()) {
        UpdaterDialogs::message(this, failure, QStringLiteral("Error"), QMessageBox::Critical);
        return;
    }
    Installer::leave();
}

void Progress::downloadErrors(const QString& message)
{
    UpdaterDialogs::message(this, message, QStringLiteral("Error"), QMessageBox::Critical);
    backToIdle();
    // The downloader relies on this: its end phase then raises no completion after an error.
    m_FileDownloader->Cancel();
}

// The caption makes startOrCancel take its start branch again, and enabling the button undoes what
// signatureHolds did. The percentage label follows at the next timer tick.
void Progress::backToIdle()
{
    m_cmdUpdate->setText(Download);
    m_cmdUpdate->setEnabled(true);
    m_ProgressBar->setValue(0);
}
