#include "Frm1.h"

#include "AfterFirstPaint.h"
#include "Catalogue.h"
#include "ClassicNumber.h"
#include "ClinicNamePanel.h"
#include "Controls.h"
#include "Dialogs.h"
#include "FieldBinding.h"
#include "Fonts.h"
#include "ItemEditorPanel.h"
#include "QualityThresholdsPanel.h"
#include "Launcher.h"
#include "Pictures.h"
#include "Placement.h"
#include "RegistrationPanel.h"
#include "SettingsMenuPanel.h"
#include "Site.h"
#include "TableView.h"
#include "Theme.h"
#include "ThemeListPanel.h"
#include "Version.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>

Frm1::Frm1(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frm1"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Kelvra"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(Px(10710), Px(8490));
    setMouseTracking(true);

    m_SkinLabel1 = MakeControl<QLabel>(this, "SkinLabel1");
    PlaceTwips(m_SkinLabel1, 1200, 90, 8310, 600);
    m_SkinLabel1->setAlignment(Qt::AlignCenter);
    m_SkinLabel1->setFont(Fonts::font(Fonts::Titr, 18, true));

    m_CmdHelp = MakeControl<QPushButton>(this, "CmdHelp");
    PlaceTwips(m_CmdHelp, 120, 150, 900, 450);
    m_CmdHelp->setIcon(QIcon(Pictures::pixmap(QStringLiteral("help"))));
    m_CmdHelp->setIconSize(m_CmdHelp->size());
    m_CmdHelp->setFlat(true);
    m_CmdHelp->setAccessibleName(QStringLiteral("Help"));
    m_CmdHelp->setToolTip(QStringLiteral("براي مشاهده اين قسمت بايد به اينترنت کانکت شويد"));
    connect(m_CmdHelp, &QPushButton::clicked, this, [] { Launcher::openUrl(Site::help()); });

    m_SkinLabel9 = MakeControl<QLabel>(this, "SkinLabel9");
    PlaceTwips(m_SkinLabel9, 8400, 7140, 2190, 330);
    m_SkinLabel9->setAlignment(Qt::AlignCenter);
    m_SkinLabel9->setFont(Fonts::font(Fonts::Tahoma, 9, true));

    m_SkinLabel2 = MakeControl<QLabel>(this, "SkinLabel2");
    PlaceTwips(m_SkinLabel2, 120, 7500, 10470, 330);
    m_SkinLabel2->setFont(Fonts::font(Fonts::Nazanin, 11, true));
    m_SkinLabel2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_SkinLabel2->hide();

    m_Picture1 = MakeControl<QLabel>(this, "Picture1");
    PlaceTwips(m_Picture1, 120, 7860, 9000, 600);
    m_Picture1->setPixmap(Pictures::pixmap(QStringLiteral("banner")));
    m_Picture1->setScaledContents(true);
    m_Picture1->setCursor(Qt::PointingHandCursor);
    m_Picture1->setToolTip(QStringLiteral("جهت ورود به سايت کليک کنيد"));
    m_Picture1->setAccessibleName(QStringLiteral("Kelvra"));
    m_Picture1->installEventFilter(this);

    // The views first: the clinic name panel binds to the settings row.
    openViews();
    buildMenu();
    buildPanels();

    // Load: place, version, theme, item editor.
    MoveTwips(this, 2340, 765);
    m_SkinLabel9->setText(VersionText());
    m_skin = ApplyTheme(this, m_themeBound ? m_Adodc1->text(QStringLiteral("TH")) : QString(),
                        SkinTable::Eleven);
    PlaceTwips(m_Frame1, 1080, 720, 7155, 3180);
    new AfterFirstPaint(this, [this] { makeHiddenBoxes(); }, this);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, m_Command6, &QPushButton::click);
}

Frm1::~Frm1() = default;

// Makes the buttons from one table, from the top down, then connects them. A new entry needs its
// row here, a member for the button and a connection below.
void Frm1::buildMenu()
{
    m_Frame7 = MakeControl<QFrame>(this, "Frame7");
    m_Frame7->setFrameShape(QFrame::Box);
    PlaceTwips(m_Frame7, 8400, 780, 2190, 6300);
    m_Frame7->setMouseTracking(true);
    m_Frame7->installEventFilter(this);

    struct Item
    {
        QPushButton** button;
        const char* name;
        QString caption;
        QString hint;
    };
    const Item items[] = {
        {&m_Command1, "Command1", QStringLiteral("ثبت نام آزمودني"),
         QStringLiteral(" شما بايد هر آزمودني را ابتدا ثبت نام کرده و سپس روي دکمه اجراي تست کليک کرده و کد "
                        "آزمودني را وارد کنيد")},
        {&m_Command2, "Command2", QStringLiteral("اجراي تست"),
         QStringLiteral(
             " جهت جواب دادن به سؤالها روي اين دکمه کليک کنيد و کد آزمودني مورد نظر را وارد کنيد ")},
        {&m_Command3, "Command3", QStringLiteral("کليد گذاري"),
         QStringLiteral(" جهت کليد گذاري روي اين دکمه کليک مي کنيد")},
        {&m_Command4, "Command4", QStringLiteral("نمايش کد آزمودني"),
         QStringLiteral(" درصورتيکه کد آزمودني را فراموش کرده ايد با کليک بر روي  اين قسمت مي توانيد آن را "
                        "بدست بياوريد")},
        {&m_Cmdpasokh, "Cmdpasokh", QStringLiteral("پاسخنامه"), QString()},
        {&m_Command5, "Command5", QStringLiteral("ماشين حساب"), QString()},
        {&m_Command9, "Command9", QStringLiteral("تنظيمات"),
         QStringLiteral("با کليک بر روي اين دکمه شمامي توانيد:1- تم برنامه را عوض کنيد 2- نام و آدرس کلينيک "
                        "را وارد کنيد")},
        {&m_Command12, "Command12", QStringLiteral("درباره ما"), QString()},
        {&m_Cmdupdate7, "Cmdupdate7", QStringLiteral("بروز رساني"), QString()},
        {&m_Command6, "Command6", QStringLiteral("خروج"), QString()},
    };
    // In twips: the ten buttons start at 120, 720 and so on to 5520, and the last ends at 6030,
    // inside the panel's height of 6300.
    int top = 120;
    for (const Item& item : items) {
        auto* b = MakeControl<QPushButton>(m_Frame7, item.name);
        b->setText(item.caption);
        b->setFont(Fonts::font(Fonts::Nazanin, 13, true));
        PlaceTwips(b, 90, top, 2010, 510);
        b->setProperty("hint", item.hint);
        b->setMouseTracking(true);
        b->installEventFilter(this);
        *item.button = b;
        top += 600;
    }

    connect(m_Command1, &QPushButton::clicked, this, &Frm1::openRegistration);
    // With no examinee, or a count that cannot be read, the panels stay as they are and no signal
    // goes out. The next two entries do the same.
    connect(m_Command2, &QPushButton::clicked, this, [this] {
        if (hasExaminee()) {
            ClosePanels();
            Q_EMIT runTestRequested();
        }
    });
    connect(m_Command3, &QPushButton::clicked, this, [this] {
        if (hasExaminee()) {
            ClosePanels();
            Q_EMIT scoringRequested();
        }
    });
    connect(m_Command4, &QPushButton::clicked, this, [this] {
        if (hasExaminee()) {
            ClosePanels();
            Q_EMIT examineeListRequested();
        }
    });
    connect(m_Cmdpasokh, &QPushButton::clicked, this, &Frm1::answerSheetRequested);
    connect(m_Command12, &QPushButton::clicked, this, [this] {
        ClosePanels();
        Q_EMIT aboutRequested();
    });
    connect(m_Cmdupdate7, &QPushButton::clicked, this, &Frm1::updateCheckRequested);
    connect(m_Command5, &QPushButton::clicked, this, [this] {
        ClosePanels();
        startCalculator();
    });
    connect(m_Command9, &QPushButton::clicked, this, [this] {
        ClosePanels();
        m_Frame8->openPanel();
    });
    connect(m_Command6, &QPushButton::clicked, this, &Frm1::exitProgram);
}

void Frm1::buildPanels()
{
    m_Frame10 = new RegistrationPanel(this);
    connect(m_Frame10, &RegistrationPanel::saved, this, &Frm1::ClosePanels);
    connect(m_Frame10, &RegistrationPanel::cancelled, this, &Frm1::ClosePanels);

    m_Frame8 = new SettingsMenuPanel(this);
    m_Frame6 = new ThemeListPanel(this);
    m_Frame9 = new ClinicNamePanel(m_Adodc1, this);
    m_Frame1 = new ItemEditorPanel(this);
    // The theme list and the clinic name panel come with the menu, after the others are closed; the item
    // editor joins whatever is open.
    connect(m_Frame8, &SettingsMenuPanel::themeListRequested, this, [this] {
        ClosePanels();
        m_Frame8->openPanel();
        m_Frame6->openPanel();
    });
    connect(m_Frame8, &SettingsMenuPanel::clinicNameRequested, this, [this] {
        ClosePanels();
        m_Frame8->openPanel();
        m_Frame9->openPanel();
    });
    connect(m_Frame8, &SettingsMenuPanel::itemEditorRequested, m_Frame1, &ItemEditorPanel::openPanel);
    m_qualityPanel = new QualityThresholdsPanel(this);
    connect(m_Frame8, &SettingsMenuPanel::qualityThresholdsRequested, this, [this] {
        ClosePanels();
        m_Frame8->openPanel();
        m_qualityPanel->openPanel();
    });
    connect(m_Frame8, &SettingsMenuPanel::closeRequested, this, &Frm1::ClosePanels);
    connect(m_Frame6, &ThemeListPanel::themeChosen, this, &Frm1::changeTheme);

    // The title label shows the clinic name as loaded and as typed.
    connect(m_Frame9, &ClinicNamePanel::clinicNameChanged, m_SkinLabel1, &QLabel::setText);
    m_SkinLabel1->setText(m_Frame9->clinicName());
}

void Frm1::openViews()
{
    m_Adodc1 = new TableView(DbFiles::Settings, QStringLiteral("Theme"), this);
    // Opened when the menu first asks for the count: the examinee file is the largest to open, and the
    // start-up check has just read it.
    m_Adodc3 = new TableView(DbFiles::Examinees, QStringLiteral("Answer"), this);
    m_themeBound = StoreOk(this, m_Adodc1->open());
}

void Frm1::makeHiddenBoxes()
{
    if (m_Text1)
        return;
    m_Text1 = HiddenBox(this, "Text1");
    m_Text3 = HiddenBox(this, "Text3");
    if (m_themeBound)
        Bind(m_Adodc1, m_Text1, QStringLiteral("TH"));
    m_Text3->setText(QStringLiteral("2"));
}

QLineEdit* Frm1::themeBox()
{
    makeHiddenBoxes();
    return m_Text1;
}

QLineEdit* Frm1::markerBox()
{
    makeHiddenBoxes();
    return m_Text3;
}

// Opens the examinee view on first use; it then stays open until exitProgram(), so later calls
// only count. A failed open is tried again at the next click. One row is enough for true, none
// gives false.
bool Frm1::hasExaminee()
{
    if (!m_Adodc3->isOpen() && !StoreOk(this, m_Adodc3->open()))
        return false;
    const ResultOf<int> rows = m_Adodc3->recordCount();
    return StoreOk(this, rows.result()) && rows.value() >= 1;
}

// ClosePanels() enables the button, so disabling has to come after it, and only when the panel did
// open: the button would otherwise stay off with nothing to close.
void Frm1::openRegistration()
{
    ClosePanels();
    if (m_Frame10->openPanel())
        m_Command1->setEnabled(false);
}

void Frm1::ClosePanels()
{
    m_Frame6->closePanel();
    m_Frame10->closePanel();
    m_Frame8->closePanel();
    m_Frame9->closePanel();
    m_qualityPanel->closePanel();
    m_Command1->setEnabled(true);
}

void Frm1::changeTheme(int n)
{
    // Marked as restarting only once the row is read: a window left as it was must still ask to leave.
    if (!StoreOk(this, m_Adodc1->refresh()))
        return;
    markerBox()->setText(QStringLiteral("1"));
    themeBox()->setText(QString::number(n));
    // A theme that could not be stored is no reason to restart: the window stays as it is.
    if (!StoreOk(this, m_Adodc1->commit())) {
        markerBox()->setText(QStringLiteral("2"));
        StoreOk(this, m_Adodc1->refresh());
        return;
    }
    StoreOk(this, m_Adodc1->refresh());
    Q_EMIT themeRestartRequested();
    close();
}

void Frm1::exitProgram()
{
    // Nothing unsaved survives leaving; the files are let go before the exit confirmation, which may
    // lead to a backup or restore of the examinee file.
    for (TableView* v : {m_Adodc1, m_Adodc3}) {
        if (v->isOpen())
            StoreOk(this, v->refresh());
    }
    // The panels close while the views are still open. m_Frame9 works on m_Adodc1 itself and has
    // no closeViews() of its own.
    ClosePanels();
    for (TableView* v : {m_Adodc1, m_Adodc3})
        v->close();
    m_Frame10->closeViews();
    m_Frame8->closeViews();
    m_Frame1->closeViews();
    close();
}

void Frm1::startCalculator()
{
    // Whichever desktop calculator the machine has; none is not an error worth a message.
    for (const char* name :
         {"gnome-calculator", "kcalc", "mate-calc", "galculator", "qalculate-gtk", "xcalc"}) {
        // findExecutable() searches PATH and gives an empty string for a missing program. The
        // first one found wins, so kcalc starts only where gnome-calculator is absent.
        const QString program = QStandardPaths::findExecutable(QLatin1String(name));
        if (!program.isEmpty()) {
            (void)Launcher::start(program, {}, QString(), Launcher::Window::MinimisedFocused);
            return;
        }
    }
}

void Frm1::closeEvent(QCloseEvent* event)
{
    ClosePanels();
    if (!m_leaving && ReadNumber(markerBox()->text()) != 1) {
        m_leaving = true;
        Q_EMIT leaveRequested();
    }
    event->accept();
}

void Frm1::mouseMoveEvent(QMouseEvent* event)
{
    // A move over a menu button comes here too when the button leaves it unhandled; only the window
    // background hides the bar.
    auto* under = qobject_cast<QPushButton*>(childAt(event->position().toPoint()));
    if (!under || under->parentWidget() != m_Frame7)
        hideHint();
    QWidget::mouseMoveEvent(event);
}

void Frm1::showHint(const QString& hint)
{
    m_SkinLabel2->show();
    m_SkinLabel2->setText(hint);
}

void Frm1::hideHint()
{
    m_SkinLabel2->clear();
    m_SkinLabel2->hide();
}

// Watches the menu buttons, the menu panel and the banner. For hints it only looks at the events
// and lets them pass, so the buttons still work; the banner's mouse release is used up here.
bool Frm1::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type t = event->type();
    if (auto* button = qobject_cast<QPushButton*>(watched); button && button->parentWidget() == m_Frame7) {
        const QString hint = button->property("hint").toString();
        if ((t == QEvent::Enter || t == QEvent::MouseMove) && !hint.isEmpty())
            showHint(hint);
    } else if (watched == m_Frame7 && t == QEvent::MouseMove) {
        // A move over a button that the button leaves unhandled comes on to the panel: only a move over
        // the panel itself, between the buttons, hides the bar.
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (!qobject_cast<QPushButton*>(m_Frame7->childAt(at)))
            hideHint();
    } else if (watched == m_Picture1 && t == QEvent::MouseButtonRelease) {
        for (const QUrl& url : {QUrl(Site::home()), QUrl(Site::shop()), Site::product()})
            Launcher::openUrl(url);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
