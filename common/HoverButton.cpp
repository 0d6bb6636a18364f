/*
 * Makes a button of two labels by filtering the events of both and of the widget behind them, so
 * that one label is shown at a time.
 */
#include "HoverButton.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

HoverButton::HoverButton(QLabel* normal, QLabel* highlighted, QWidget* background)
    : QObject(background), m_normal(normal), m_highlighted(highlighted), m_background(background)
{
    // Without tracking, Qt reports moves only while a mouse button is held, and the swaps rely on
    // them.
    background->setMouseTracking(true);
    normal->setMouseTracking(true);
    highlighted->setCursor(Qt::PointingHandCursor);
    normal->installEventFilter(this);
    highlighted->installEventFilter(this);
    background->installEventFilter(this);
    reset();
}

void HoverButton::reset()
{
    m_highlighted->hide();
    m_normal->show();
}

bool HoverButton::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type t = event->type();
    if (watched == m_normal && (t == QEvent::Enter || t == QEvent::MouseMove)) {
        m_normal->hide();
        m_highlighted->show();
    } else if (watched == m_background && t == QEvent::MouseMove) {
        // A second way back besides the Leave below, for a pointer already on the background.
        reset();
    } else if (watched == m_highlighted && t == QEvent::Leave) {
        reset();
    } else if (watched == m_highlighted && t == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Q_EMIT clicked();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
