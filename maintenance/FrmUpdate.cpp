#include "FrmUpdate.h"

#include "Catalogue.h"
#include "ClassicNumber.h"
#include "ClinicFolder.h"
#include "Controls.h"
#include "Dialogs.h"
#include "FieldBinding.h"
#include "Fonts.h"
#include "Launcher.h"
#include "Placement.h"
#include "Site.h"
#include "TableView.h"
#include "TextFetcher.h"
#include "Theme.h"
#include "Version.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPluginLoader>
#include <QPushButton>

double PublishedVersion(const QString& versionFile)
{
    return ReadNumber(versionFile);
}

// Joins the two parts as major 2, minor 5 into "2.5" and reads that with the same ReadNumber as
// the published text, so that both sides of the comparison in check() are formed alike.
double CurrentVersion()
{
    return ReadNumber(QString::number(VersionMajor()) + QLatin1Char('.') + QString::number(VersionMinor()));
}

FrmUpdate::FrmUpdate(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmUpdate"));
    // A dialog of the main window: fixed frame, not in the task bar.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(Px(6135), Px(3330));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setLayoutDirection(Qt::RightToLeft);

    m_Label1 = MakeControl<QLabel>(this, "Label1");
    PlaceTwips(m_Label1, 240, 180, 5655, 495);
    m_Label1->setAlignment(Qt::AlignCenter);
    m_Label1->setFont(Fonts::font(Fonts::Tahoma, 12, true));

    m_SkinLabel1 = MakeControl<QLabel>(this, "SkinLabel1");
    PlaceTwips(m_SkinLabel1, 240, 840, 5655, 1095);
    m_SkinLabel1->setWordWrap(true);
    m_SkinLabel1->setAlignment(Qt::AlignCenter);
    m_SkinLabel1->setFont(Fonts::font(Fonts::Nazanin, 11, true));
    m_SkinLabel1->setText(
        QStringLiteral("جهت به روز رساني نرم افزار ابتدا اتصال به اينترنت را چک کنيد سپس روي دکمه "
                       "آپديت کليک کنيد "));

    m_Command1 = MakeControl<QPushButton>(this, "Command1");
    m_Command1->setText(QStringLiteral("بررسي آپديت جديد"));
    m_Command1->setFont(Fonts::font(Fonts::Nazanin, 11, true));
    PlaceTwips(m_Command1, 3300, 2280, 2160, 555);
    m_Command2 = MakeControl<QPushButton>(this, "Command2");
    m_Command2->setText(QStringLiteral("خروج"));
    m_Command2->setFont(Fonts::font(Fonts::Nazanin, 11, true));
    PlaceTwips(m_Command2, 675, 2280, 2160, 555);
    // Enter starts the check, not the exit.
    m_Command1->setDefault(true);
    connect(m_Command1, &QPushButton::clicked, this, &FrmUpdate::check);
    connect(m_Command2, &QPushButton::clicked, this, [this] {
        if (!m_checking)
            close();
    });

    // The hidden box carries the stored theme from field TH to ApplyTheme below, so the table must
    // be opened and bound before that call. If opening fails, nothing is bound and the box's text
    // is passed on as it stands.
    m_Text2 = HiddenBox(this, "Text2");
    m_Adodc1 = new TableView(DbFiles::Settings, QStringLiteral("Theme"), this);
    if (StoreOk(this, m_Adodc1->open()))
        Bind(m_Adodc1, m_Text2, QStringLiteral("TH"));

    // Opening: caption and label, place, theme.
    setWindowTitle(VersionText());
    m_Label1->setText(VersionText());
    MoveTwips(this, 4085, 2745);
    m_skin = ApplyTheme(this, m_Text2->text(), SkinTable::Thirteen);
}

FrmUpdate::~FrmUpdate() = default;

ResultOf<QString> FrmUpdate::fetchVersionFile()
{
    // Looked for in Qt's library paths, the program folder first, when first needed; it stays loaded, and is
    // looked for again after a failure.
    static QObject* root = nullptr;
    static TextFetcher* fetcher = nullptr;
    if (!fetcher) {
        QPluginLoader module(QStringLiteral("kelvra_fetch"));
        root = module.instance();
        fetcher = qobject_cast<TextFetcher*>(root);
        if (!fetcher)
            return Result::failure(QStringLiteral("بخش بروز رساني برنامه (kelvra_fetch) پيدا نشد يا باز نشد؛ "
                                                  "برنامه را دوباره نصب کنيد.\n%1")
                                       .arg(module.errorString()));
        // Its network connections live in a thread of Qt's own, which they must not outlive: the fetcher
        // goes with the application.
        qAddPostRoutine([] {
            delete root;
            root = nullptr;
            fetcher = nullptr;
        });
    }
    return fetcher->fetch(Site::updatePage(QStringLiteral("/Soft/Kelvra/LastVersion.txt")), FetchTimeoutMs);
}

// Each way out after the cursor is set restores it exactly once, since override cursors stack. On
// the ways that end in a message, m_checking stays set until the message call returns, so the
// window cannot be closed beneath it.
void FrmUpdate::check()
{
    if (m_checking)
        return;
    // Set before the fetch, so that a click or close request handled while it runs is turned away.
    m_checking = true;
    m_Command1->setEnabled(false);
    setWindowTitle(QStringLiteral("Please wait..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);

    const ResultOf<QString> fetched = fetchVersionFile();
    if (!fetched) {
        QApplication::restoreOverrideCursor();
        Dialogs::message(this, fetched.message(), AppTitle, QMessageBox::Critical);
        backToIdle();
        return;
    }
    // A failed fetch reads as version 0, which is never newer.
    const double published = PublishedVersion(fetched.value());
    // Strictly greater: an equal or older published version goes on to the message below.
    if (published > CurrentVersion()) {
        // The installer is downloaded into the clinic's folder, which the clinic can write to.
        const QString clinic = ClinicFolder::current();
        const Result started = Launcher::start(ClinicFolder::programs() + QStringLiteral("/Kelvraupdate"),
                                               {clinic}, clinic, Launcher::Window::MinimisedFocused);
        QApplication::restoreOverrideCursor();
        if (started) {
            // Cleared before close(), because closeEvent() would otherwise refuse it and leave the
            // window open beside the updater.
            m_checking = false;
            Q_EMIT updaterStarted();
            close();
            return;
        }
        // Ending now would leave the clinic with neither the updater nor the program.
        Dialogs::message(this, started.message(), AppTitle, QMessageBox::Critical);
        // The window stays usable after a failed start, so the user can try again.
        backToIdle();
        return;
    }
    Dialogs::message(
        this,
        QStringLiteral("شما آخرين ورژن نرم افزار را داريد و يا اينکه ارتباط شما با اينترنت برقرار نمي باشد "),
        AppTitle, QMessageBox::Information);
    QApplication::restoreOverrideCursor();
    backToIdle();
}

// Undoes what check() did to the title, the button and the flag. The wait cursor is not included;
// the caller restores it.
void FrmUpdate::backToIdle()
{
    setWindowTitle(VersionText());
    m_Command1->setEnabled(true);
    m_checking = false;
}

void FrmUpdate::closeEvent(QCloseEvent* event)
{
    // Not while the fetch runs: its reply still belongs to this window.
    if (m_checking) {
        // An ignored close event leaves the window open; the request is dropped, not kept for
        // later.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void FrmUpdate::keyPressEvent(QKeyEvent* event)
{
    // Sent through the exit button, so that Escape meets the same m_checking test as a click, in
    // place of QDialog's own reject().
    if (event->key() == Qt::Key_Escape) {
        m_Command2->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
