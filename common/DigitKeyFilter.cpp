#include "DigitKeyFilter.h"

#include "Notice.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

DigitKeyFilter* DigitKeyFilter::install(QLineEdit* box)
{
    auto* filter = new DigitKeyFilter(box);
    box->installEventFilter(filter);
    return filter;
}

bool DigitKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
        return false;
    default:
        break;
    }
    const QString typed = key->text();
    if (typed.isEmpty() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    if (typed.size() == 1 && typed.at(0) >= QLatin1Char('0') && typed.at(0) <= QLatin1Char('9'))
        return false;
    QApplication::beep();
    ShowNotice(qobject_cast<QWidget*>(watched) ? static_cast<QWidget*>(watched)->window() : nullptr,
               QStringLiteral("شما بايد عدد وارد كنيد"));
    return true;
}
