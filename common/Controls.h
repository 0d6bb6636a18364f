#pragma once

#include <QLineEdit>
#include <QWidget>

// A control of a window, named as the window's layout names it so tests and screenshots find it.
template <typename W> W* MakeControl(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

// A text box through which the window reads or writes a field; never shown.
inline QLineEdit* HiddenBox(QWidget* parent, const char* name)
{
    auto* box = MakeControl<QLineEdit>(parent, name);
    box->hide();
    return box;
}
