#include "SettingsMenuPanel.h"

#include "Catalogue.h"
#include "ClinicFolder.h"
#include "Controls.h"
#include "Dialogs.h"
#include "FieldBinding.h"
#include "Fonts.h"
#include "FrmNorms.h"
#include "Launcher.h"
#include "Placement.h"
#include "TableView.h"
#include "Version.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

SettingsMenuPanel::SettingsMenuPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Frame8"));
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    hide();
}

void SettingsMenuPanel::build()
{
    // Built when first opened: until then its fonts and its view would only delay the main window's
    // start.
    if (m_Adodc7)
        return;
    const QFont font = Fonts::font(Fonts::Nazanin, 12, true);

    struct Button
    {
        QPushButton** button;
        const char* name;
        QString caption;
        int left, top, width, height;
    };
    // Right column: the other panels; left column: the logo.
    const Button buttons[] = {
        {&m_Command68, "Command68", QStringLiteral("تغيير تم برنامه"), 2760, 240, 2250, 495},
        {&m_Command67, "Command67", QStringLiteral(" تعريف نام کلينيک"), 2760, 900, 2250, 495},
        {&m_Cmndedit, "Cmndedit", QStringLiteral(" ويرايش سوالات"), 2760, 1560, 2250, 495},
        {&m_Command65, "Command65", QStringLiteral("انتخاب آرم کلينيک"), 225, 240, 2250, 495},
        {&m_Command69, "Command69", QStringLiteral("خروج"), 1867, 2640, 1500, 495},
        // Under the right column, clear of "خروج".
        {&m_CmdQuality, "CmdQuality", QStringLiteral("مرز بررسي پاسخ ها"), 2760, 2115, 2250, 450},
    };
    for (const Button& b : buttons) {
        auto* button = MakeControl<QPushButton>(this, b.name);
        button->setText(b.caption);
        button->setFont(font);
        PlaceTwips(button, b.left, b.top, b.width, b.height);
        *b.button = button;
    }

    m_Label1 = MakeControl<QLabel>(this, "Label1");
    m_Label1->setText(QStringLiteral("وضعيت نمايش آرم را مشخص نمائيد"));
    m_Label1->setFont(Fonts::font(Fonts::Nazanin, 10, true));
    m_Label1->setAlignment(Qt::AlignCenter);
    PlaceTwips(m_Label1, 90, 960, 2520, 405);
    m_Check1 = MakeControl<QCheckBox>(this, "Check1");
    m_Check1->setFont(font);
    PlaceTwips(m_Check1, 225, 1560, 2250, 495);
    m_Label1->setBuddy(m_Check1);

    setTabOrder(m_Command68, m_Command67);
    setTabOrder(m_Command67, m_Cmndedit);
    setTabOrder(m_Cmndedit, m_CmdQuality);
    setTabOrder(m_CmdQuality, m_Command65);
    setTabOrder(m_Command65, m_Check1);
    setTabOrder(m_Check1, m_Command69);

    // The clinician's SD and r for the reliable change, in the left column under the logo's flag.
    auto* norms = MakeControl<QPushButton>(this, "cmdNorms");
    norms->setText(QStringLiteral("انحراف معيار و پايايي"));
    norms->setFont(Fonts::font(Fonts::Nazanin, 11, true));
    PlaceTwips(norms, 225, 2115, 2250, 450);
    setTabOrder(m_Check1, norms);
    connect(norms, &QPushButton::clicked, this, [this] {
        FrmNorms dialog(window());
        if (dialog.ready())
            dialog.exec();
    });

    connect(m_Command68, &QPushButton::clicked, this, &SettingsMenuPanel::themeListRequested);
    connect(m_Command67, &QPushButton::clicked, this, &SettingsMenuPanel::clinicNameRequested);
    connect(m_Cmndedit, &QPushButton::clicked, this, &SettingsMenuPanel::itemEditorRequested);
    connect(m_CmdQuality, &QPushButton::clicked, this, &SettingsMenuPanel::qualityThresholdsRequested);
    connect(m_Command69, &QPushButton::clicked, this, &SettingsMenuPanel::closeRequested);
    connect(m_Command65, &QPushButton::clicked, this, &SettingsMenuPanel::startLogoTool);

    m_Adodc7 = new TableView(DbFiles::Display, QStringLiteral("Test"), this);
    if (StoreOk(window(), m_Adodc7->open()))
        Bind(m_Adodc7, m_Check1, QStringLiteral("ch1"));
    // The caption follows the flag, as loaded and as clicked.
    connect(m_Check1, &QCheckBox::toggled, this, &SettingsMenuPanel::showLogoCaption);
    showLogoCaption();
    connect(m_Check1, &QCheckBox::clicked, this, [this] {
        if (!m_Adodc7->isDirty())
            return;
        // A flag that could not be stored is said so, and the box shows the flag as it is stored, which is
        // what the reports and charts will use.
        const Result stored = m_Adodc7->commit();
        if (!StoreOk(window(), stored))
            StoreOk(window(), m_Adodc7->refresh());
    });
}

void SettingsMenuPanel::openPanel()
{
    build();
    PlaceTwips(this, 3015, 3780, 5235, 3375);
    show();
}

void SettingsMenuPanel::closePanel()
{
    hide();
}

void SettingsMenuPanel::closeViews()
{
    if (m_Adodc7)
        m_Adodc7->close();
}

void SettingsMenuPanel::showLogoCaption()
{
    m_Check1->setText(m_Check1->isChecked() ? QStringLiteral("آرم را نمايش دهد")
                                            : QStringLiteral("آرم را نمايش ندهد"));
}

void SettingsMenuPanel::startLogoTool()
{
    // The logo tool lives beside the program and writes the logo into the clinic's sample.mdb; it runs
    // on its own and we go on.
    const QString clinic = ClinicFolder::current();
    const Result started = Launcher::start(ClinicFolder::programs() + QStringLiteral("/logoedit"), {clinic},
                                           clinic, Launcher::Window::Normal);
    if (!started)
        Dialogs::message(window(), started.message(), AppTitle, QMessageBox::Warning);
}
