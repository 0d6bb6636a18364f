#pragma once

#include <QLineEdit>
#include <QString>
#include <QWidget>

// The name of element index of a control array: ArrayName("Txt1", 17) is "Txt1_17".
inline QString ArrayName(const char* array, int index)
{
    return QLatin1String(array) + QLatin1Char('_') + QString::number(index);
}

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

// An element of a control array, named ArrayName(array, index).
template <typename W> W* MakeElement(QWidget* parent, const char* array, int index)
{
    auto* w = new W(parent);
    w->setObjectName(ArrayName(array, index));
    return w;
}
