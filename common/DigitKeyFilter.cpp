/*
 * Filters what is typed into a line edit by looking at each key press before the box does:
 * returning false lets the key through, returning true swallows it.
 */
#include "DigitKeyFilter.h"

#include "Notice.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

DigitKeyFilter* DigitKeyFilter::install(QLineEdit* box)
{
    return install(box, QStringLiteral("0123456789"), true);
}

DigitKeyFilter* DigitKeyFilter::install(QLineEdit* box, const QString& accepted, bool notice)
{
    // The box is the parent, so the filter is deleted with it and the caller need not keep the
    // pointer.
    auto* filter = new DigitKeyFilter(box, accepted, notice);
    box->installEventFilter(filter);
    return filter;
}

bool DigitKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    Q_EMIT keyPressed();
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
        return false;
    default:
        break;
    }
    // The filter judges typed characters; keys that type nothing are editing keys and pass.
    const QString typed = key->text();
    if (typed.isEmpty() || !typed.at(0).isPrint() ||
        (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    // One key press can carry several characters, and such a text is refused even if each of them
    // is accepted.
    if (typed.size() == 1 && m_accepted.contains(typed.at(0)))
        return false;
    QApplication::beep();
    if (m_notice)
        ShowNotice(qobject_cast<QWidget*>(watched) ? static_cast<QWidget*>(watched)->window() : nullptr,
                   QStringLiteral("شما بايد عدد وارد كنيد"));
    return true;
}
