/*
 * Shows a small frameless window whose one action is to continue. The picture, the Enter keys and
 * the off-screen button all end in continueToMain, which announces the request and closes the
 * window. The m_continuing flag links that method with closeEvent, which reports any other way of
 * closing through a separate signal.
 */
#include "Frmskin.h"

#include "Catalogue.h"
#include "Controls.h"
#include "Dialogs.h"
#include "FieldBinding.h"
#include "Fonts.h"
#include "HoverButton.h"
#include "Pictures.h"
#include "Placement.h"
#include "TableView.h"
#include "Theme.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

Frmskin::Frmskin(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frmskin"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setFixedSize(Px(4665), Px(3000));
    setAutoFillBackground(true);

    auto* title = MakeControl<QLabel>(this, "Label1");
    title->setText(QStringLiteral("Kelvra"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(Fonts::font(Fonts::Tahoma, 20, true));
    PlaceTwips(title, 0, 450, 4665, 900);

    m_Text1 = MakeControl<QLineEdit>(this, "Text1");
    m_Text1->hide();

    const QPixmap normal = Pictures::pixmap(QStringLiteral("continue"));
    const QPixmap highlighted = Pictures::pixmap(QStringLiteral("continue_hover"));
    m_k1 = MakeControl<QLabel>(this, "k1");
    m_k2 = MakeControl<QLabel>(this, "k2");
    // Both pictures take the same rectangle, so the highlighted one can replace the normal one
    // without anything moving.
    for (auto [label, picture] : {std::pair{m_k1, normal}, std::pair{m_k2, highlighted}}) {
        label->setPixmap(picture);
        label->setScaledContents(true);
        label->setAccessibleName(QStringLiteral("ادامه"));
        PlaceTwips(label, 1207, 1950, 2250, 600);
    }

    // Off screen: Enter presses it, to the same effect as the picture.
    m_Command1 = MakeControl<QPushButton>(this, "Command1");
    PlaceTwips(m_Command1, -3000, -3000, 1215, 495);
    connect(m_Command1, &QPushButton::clicked, this, &Frmskin::continueToMain);
    // Return and the keypad's Enter are different keys to Qt, so each needs its own shortcut.
    for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* s = new QShortcut(QKeySequence(key), this);
        connect(s, &QShortcut::activated, m_Command1, &QPushButton::click);
    }

    m_continue = new HoverButton(m_k1, m_k2, this);
    connect(m_continue, &HoverButton::clicked, this, &Frmskin::continueToMain);

    m_Adodc1 = new TableView(DbFiles::Settings, QStringLiteral("Theme"), this);
    // If the view does not open, the hidden box stays unbound and its text empty, and the window
    // is still built.
    if (StoreOk(this, m_Adodc1->open()))
        Bind(m_Adodc1, m_Text1, QStringLiteral("TH"));

    MoveTwips(this, 2340, 765);
    // Reads the theme from the hidden box, so it has to follow the binding above.
    m_skin = ApplyTheme(this, m_Text1->text(), SkinTable::Eleven);
    m_continue->reset();
}

void Frmskin::continueToMain()
{
    // A second press while the first is still being handled must not request the main window
    // twice.
    if (m_continuing)
        return;
    // Set before close(), which runs closeEvent at once; otherwise continuing would also be
    // reported as closing without it.
    m_continuing = true;
    Q_EMIT continueRequested();
    close();
}

void Frmskin::closeEvent(QCloseEvent* event)
{
    // Closed some other way than by continuing, no window would be left to end the program from.
    if (!m_continuing)
        Q_EMIT closedWithoutContinuing();
    QWidget::closeEvent(event);
}
