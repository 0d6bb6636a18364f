#pragma once

#include <QString>
#include <QWidget>
#include <QtGlobal>

// The control of a window with this objectName; a test that names a control the window lacks stops at once,
// naming it.
template <typename T> T* child(QWidget* w, const QString& name)
{
    T* c = w->findChild<T*>(name);
    if (!c)
        qFatal("no control %s", qPrintable(name));
    return c;
}
