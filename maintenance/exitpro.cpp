#include "exitpro.h"

#include "Controls.h"
#include "Fonts.h"
#include "HoverButton.h"
#include "MaintenancePictures.h"
#include "Placement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

namespace {
const QString BackupCaption = QStringLiteral("تهيه نسخه پشتيبان");
const QString BlinkCaptionA = QStringLiteral(" تهيه نسخه پشتيبان");
const QString BlinkCaptionB = QStringLiteral("پشتيبان گيري");

QLabel* picture(QWidget* parent, const char* name, const QString& file, const QString& accessible, int left)
{
    auto* label = MakeControl<QLabel>(parent, name);
    label->setPixmap(QPixmap(file));
    label->setScaledContents(true);
    label->setAccessibleName(accessible);
    label->setCursor(Qt::PointingHandCursor);
    PlaceTwips(label, left, 2400, 1440, 525);
    return label;
}

QTimer* timer(QObject* parent, const char* name)
{
    auto* t = new QTimer(parent);
    t->setObjectName(QLatin1String(name));
    t->setInterval(500);
    return t;
}
} // namespace

exitpro::exitpro(QWidget* parent) : QWidget(parent)
{
    UseMaintenancePictures();
    setObjectName(QStringLiteral("exitpro"));
    setAttribute(Qt::WA_DeleteOnClose);
    // No border or title bar, and no task bar entry.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setFixedSize(Px(4305), Px(3330));
    // The caption is never seen (no title bar); the blinking passes it on to the check box.
    setWindowTitle(BackupCaption);
    QPalette teal = palette();
    teal.setColor(QPalette::Window, QColor(0, 192, 192));
    setPalette(teal);
    setAutoFillBackground(true);

    m_Label1 = MakeControl<QLabel>(this, "Label1");
    m_Label1->setText(QStringLiteral("آيا براي خروج از برنامه اطمينان داريد"));
    m_Label1->setAlignment(Qt::AlignCenter);
    m_Label1->setWordWrap(true);
    QFont question = Fonts::font(Fonts::Nazanin, 13, true);
    question.setPointSizeF(13.5);
    m_Label1->setFont(question);
    PlaceTwips(m_Label1, 120, 330, 4065, 840);

    m_Check1 = MakeControl<QCheckBox>(this, "Check1");
    m_Check1->setText(BackupCaption);
    m_Check1->setChecked(false);
    m_Check1->setFont(Fonts::font(Fonts::Nazanin, 12, true));
    QPalette cyan = m_Check1->palette();
    cyan.setColor(QPalette::Window, QColor(192, 255, 255));
    m_Check1->setPalette(cyan);
    // A button fills with its button colour unless told otherwise; this one stands on its own ground.
    m_Check1->setBackgroundRole(QPalette::Window);
    m_Check1->setAutoFillBackground(true);
    PlaceTwips(m_Check1, 795, 1440, 2715, 480);
    // Its place and size stay whichever caption the blinking gives it.
    m_Check1->setFixedSize(m_Check1->size());

    // Confirm on the right, cancel on the left; each a normal and a highlighted picture at one place.
    m_k1 = picture(this, "k1", QStringLiteral(":/maintenance/pictures/confirm.svg"), QStringLiteral("تأييد"),
                   2535);
    m_k2 = picture(this, "k2", QStringLiteral(":/maintenance/pictures/confirm_hover.svg"),
                   QStringLiteral("تأييد"), 2535);
    m_c1 = picture(this, "c1", QStringLiteral(":/maintenance/pictures/cancel.svg"), QStringLiteral("انصراف"),
                   330);
    m_c2 = picture(this, "c2", QStringLiteral(":/maintenance/pictures/cancel_hover.svg"),
                   QStringLiteral("انصراف"), 330);
    m_confirm = new HoverButton(m_k1, m_k2, this);
    m_cancel = new HoverButton(m_c1, m_c2, this);
    connect(m_confirm, &HoverButton::clicked, this, &exitpro::confirm);
    connect(m_cancel, &HoverButton::clicked, this, &exitpro::cancel);

    // Off the window: the window's cancel button in the keyboard's sense, yet it confirms, as Esc does.
    m_Command1 = MakeControl<QPushButton>(this, "Command1");
    PlaceTwips(m_Command1, -3000, -3000, 1215, 495);
    connect(m_Command1, &QPushButton::clicked, this, &exitpro::confirm);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, m_Command1, &QPushButton::click);

    // The blinking: Timer2 and Timer3 hand the window caption back and forth, tmCaptionAnimate copies it
    // into the check box. Made in this order, so that at a shared tick the caption changes before it is
    // copied.
    m_Timer2 = timer(this, "Timer2");
    m_Timer3 = timer(this, "Timer3");
    m_tmCaptionAnimate = timer(this, "tmCaptionAnimate");
    connect(m_Timer2, &QTimer::timeout, this, [this] {
        setWindowTitle(BlinkCaptionA);
        m_Timer3->start();
        m_Timer2->stop();
    });
    connect(m_Timer3, &QTimer::timeout, this, [this] {
        setWindowTitle(BlinkCaptionB);
        m_Timer2->start();
        m_Timer3->stop();
    });
    connect(m_tmCaptionAnimate, &QTimer::timeout, this, [this] { m_Check1->setText(windowTitle()); });
    m_Timer2->start();
    m_Timer3->start();
    m_tmCaptionAnimate->start();

    MoveTwips(this, 5000, 4500);
    m_confirm->reset();
    m_cancel->reset();
}

void exitpro::confirm()
{
    if (m_decided)
        return;
    m_decided = true;
    if (m_Check1->isChecked())
        Q_EMIT backupRequested();
    else
        Q_EMIT leaveConfirmed();
}

void exitpro::cancel()
{
    if (m_decided)
        return;
    m_decided = true;
    Q_EMIT cancelRequested();
    close();
}

void exitpro::closeEvent(QCloseEvent* event)
{
    // Closed by the window manager (Alt+F4) before a choice: that is no wish to leave.
    if (!m_decided) {
        m_decided = true;
        Q_EMIT cancelRequested();
    }
    QWidget::closeEvent(event);
}
