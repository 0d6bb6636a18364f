#include "ItemEditorPanel.h"

#include "Catalogue.h"
#include "Controls.h"
#include "Dialogs.h"
#include "FieldBinding.h"
#include "Fonts.h"
#include "Notice.h"
#include "Placement.h"
#include "TableView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

ItemEditorPanel::ItemEditorPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Frame1"));
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    hide();
}

void ItemEditorPanel::build()
{
    // Built when first opened: until then its fonts and its view would only delay the main window's
    // start.
    if (m_Adodc12)
        return;
    const QFont font = Fonts::font(Fonts::Nazanin, 12, true);

    auto* label = MakeControl<QLabel>(this, "Label1_0");
    label->setText(QStringLiteral(": شماره سوال  "));
    label->setFont(font);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PlaceTwips(label, 5400, 240, 1560, 405);
    // Any text: the number is matched as typed, with no key filter.
    m_Text21 = MakeControl<QLineEdit>(this, "Text21");
    m_Text21->setFont(Fonts::font(Fonts::Arial, 11, true));
    m_Text21->setAlignment(Qt::AlignCenter);
    PlaceTwips(m_Text21, 4200, 240, 1140, 405);
    label->setBuddy(m_Text21);

    m_Text22 = MakeControl<QPlainTextEdit>(this, "Text22");
    m_Text22->setFont(Fonts::font(Fonts::Nazanin, 12));
    m_Text22->setLayoutDirection(Qt::RightToLeft);
    m_Text22->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_Text22->setAccessibleName(QStringLiteral("متن سوال"));
    PlaceTwips(m_Text22, 240, 780, 6675, 1680);

    m_Command16 = MakeControl<QPushButton>(this, "Command16");
    m_Command16->setText(QStringLiteral("ذخيره "));
    m_Command16->setFont(font);
    PlaceTwips(m_Command16, 3675, 2580, 1500, 495);
    m_Command15 = MakeControl<QPushButton>(this, "Command15");
    m_Command15->setText(QStringLiteral("انصراف"));
    m_Command15->setFont(font);
    PlaceTwips(m_Command15, 1980, 2580, 1500, 495);
    setTabOrder(m_Text21, m_Text22);
    setTabOrder(m_Text22, m_Command16);
    setTabOrder(m_Command16, m_Command15);

    m_Adodc12 = new TableView(DbFiles::Items, QStringLiteral("QUS"), this);
    if (StoreOk(window(), m_Adodc12->open()))
        Bind(m_Adodc12, m_Text22, QStringLiteral("QU"));

    connect(m_Text21, &QLineEdit::textChanged, this, &ItemEditorPanel::lookUp);
    connect(m_Command16, &QPushButton::clicked, this, &ItemEditorPanel::save);
    connect(m_Command15, &QPushButton::clicked, this, &ItemEditorPanel::closePanel);
}

void ItemEditorPanel::openPanel()
{
    build();
    show();
    raise();
    // Item 1, read afresh even when the box already says 1: an edit not saved does not outlive the editor.
    if (m_Text21->text() == QLatin1String("1"))
        lookUp();
    else
        m_Text21->setText(QStringLiteral("1"));
}

void ItemEditorPanel::closePanel()
{
    hide();
}

void ItemEditorPanel::closeViews()
{
    if (m_Adodc12)
        m_Adodc12->close();
}

void ItemEditorPanel::lookUp()
{
    // An empty box means item 1; putting it there brings this lookup round again.
    if (m_Text21->text().isEmpty()) {
        m_Text21->setText(QStringLiteral("1"));
        return;
    }
    if (!m_Adodc12->isOpen())
        return;
    StoreOk(window(), m_Adodc12->setFilter(QStringLiteral("code"), m_Text21->text()));
}

void ItemEditorPanel::save()
{
    // With no item of that number there is nothing to store the text in; saying it was saved would be
    // false.
    if (!m_Adodc12->isOpen() || m_Adodc12->noCurrentRow()) {
        ShowNotice(window(), QStringLiteral("سوالي با اين شماره وجود ندارد؛ چيزي ذخيره نشد"));
        return;
    }
    // The item's number is what its text is recorded under in the file's trail.
    if (!StoreOk(window(), m_Adodc12->commitAudited(m_Adodc12->text(QStringLiteral("code")))))
        return;
    ShowNotice(window(), QStringLiteral("تغييرات با موفقيت ذخيره شد"));
}
