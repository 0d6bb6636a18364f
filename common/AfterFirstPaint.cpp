#include "AfterFirstPaint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

AfterFirstPaint::AfterFirstPaint(QWidget* window, std::function<void()> work, QObject* parent)
    : QObject(parent), m_window(window), m_work(std::move(work))
{
    if (window)
        window->installEventFilter(this);
    QCoreApplication::instance()->installEventFilter(this);
}

bool AfterFirstPaint::eventFilter(QObject* watched, QEvent* event)
{
    if (m_done)
        return false;
    switch (event->type()) {
    case QEvent::Paint:
        // After the paint that is starting now, not inside it, and after what else waits for that paint
        // (the test hook's word that the window is up).
        if (watched == m_window)
            QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, &AfterFirstPaint::run); });
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        run();
        break;
    default:
        break;
    }
    return false;
}

void AfterFirstPaint::run()
{
    if (m_done)
        return;
    m_done = true;
    QCoreApplication::instance()->removeEventFilter(this);
    if (m_window)
        m_window->removeEventFilter(this);
    m_work();
}
