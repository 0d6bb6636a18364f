/*
 * Lets the user edit name and address in boxes bound to a row of a view the panel does not own.
 * The name goes out through clinicNameChanged(), first from the view's own signals and, once
 * openPanel() has built the controls, from the name box, so one source speaks at a time. save()
 * commits the row and closes the panel; closing by itself writes nothing and undoes nothing.
 */
#include "ClinicNamePanel.h"

#include "Controls.h"
#include "Dialogs.h"
#include "FieldBinding.h"
#include "Fonts.h"
#include "Placement.h"
#include "TableView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The view has to be opened before this: it is asked here once, and one opened later would get no
// follower.
ClinicNamePanel::ClinicNamePanel(TableView* theme, QWidget* parent) : QFrame(parent), m_theme(theme)
{
    setObjectName(QStringLiteral("Frame9"));
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    // Hidden explicitly: a child otherwise appears as soon as the main window is shown.
    hide();
    // Until the panel is first opened the title follows the row itself; from then on the name box.
    if (m_theme->isOpen()) {
        // The context of both connections, so that deleting this one object ends them together.
        m_follower = new QObject(this);
        const int name = m_theme->column(QStringLiteral("Name"));
        connect(m_theme, &TableView::rowChanged, m_follower,
                [this] { Q_EMIT clinicNameChanged(clinicName()); });
        connect(m_theme, &TableView::fieldChanged, m_follower, [this, name](int column) {
            if (column == name)
                Q_EMIT clinicNameChanged(clinicName());
        });
    }
}

void ClinicNamePanel::build()
{
    // Built when first opened: until then its fonts would only delay the main window's start.
    if (m_Text2)
        return;
    // From here the name box reports changes; with the follower left in place a loaded row would
    // be reported twice.
    delete m_follower;
    m_follower = nullptr;
    const QFont font = Fonts::font(Fonts::Nazanin, 12, true);

    struct Row
    {
        const char* label;
        QString caption;
        QLineEdit** box;
        const char* name;
        int top;
    };
    const Row rows[] = {
        {"Label9_0", QStringLiteral(" :نام"), &m_Text2, "Text2", 300},
        {"Label9_1", QStringLiteral(" :آدرس"), &m_Text14, "Text14", 900},
    };
    for (const Row& r : rows) {
        auto* label = MakeControl<QLabel>(this, r.label);
        label->setText(r.caption);
        label->setFont(font);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        PlaceTwips(label, 4920, r.top, 1000, 405);
        auto* box = MakeControl<QLineEdit>(this, r.name);
        box->setFont(Fonts::font(Fonts::Nazanin, 12));
        box->setAlignment(Qt::AlignCenter);
        box->setLayoutDirection(Qt::RightToLeft);
        PlaceTwips(box, 240, r.top, 4560, 405);
        label->setBuddy(box);
        *r.box = box;
    }

    m_Command64 = MakeControl<QPushButton>(this, "Command64");
    m_Command64->setText(QStringLiteral("ذخيره "));
    m_Command64->setFont(font);
    PlaceTwips(m_Command64, 3195, 1560, 1500, 495);
    m_Command7 = MakeControl<QPushButton>(this, "Command7");
    m_Command7->setText(QStringLiteral("انصراف"));
    m_Command7->setFont(font);
    PlaceTwips(m_Command7, 1380, 1560, 1500, 495);
    setTabOrder(m_Text2, m_Text14);
    setTabOrder(m_Text14, m_Command64);
    setTabOrder(m_Command64, m_Command7);
    connect(m_Command64, &QPushButton::clicked, this, &ClinicNamePanel::save);
    // Only hides: what was typed stays in the row, and on the title label, until the row is read again.
    connect(m_Command7, &QPushButton::clicked, this, &ClinicNamePanel::closePanel);

    // Connected before the binding, so that a name the binding puts into the box reaches the title
    // too.
    connect(m_Text2, &QLineEdit::textChanged, this, &ClinicNamePanel::clinicNameChanged);
    if (m_theme->isOpen()) {
        Bind(m_theme, m_Text2, QStringLiteral("Name"));
        Bind(m_theme, m_Text14, QStringLiteral("Adress"));
    }
}

void ClinicNamePanel::openPanel()
{
    build();
    PlaceTwips(this, 1620, 840, 6075, 2295);
    show();
    raise();
}

void ClinicNamePanel::closePanel()
{
    hide();
}

QString ClinicNamePanel::clinicName() const
{
    // The box exists once build() has run, and may hold a name not yet stored.
    if (m_Text2)
        return m_Text2->text();
    return m_theme->isOpen() ? m_theme->text(QStringLiteral("Name")) : QString();
}

void ClinicNamePanel::save()
{
    // Not stored: the panel stays open with what was typed, for another try.
    if (!StoreOk(window(), m_theme->commit()))
        return;
    // The && ends at the first failure, so a second read follows only a successful one. The panel
    // closes either way, the row being stored already.
    StoreOk(window(), m_theme->refresh()) && StoreOk(window(), m_theme->refresh());
    closePanel();
}
