#pragma once

#include <QString>

class QWidget;

// The self-dismissing notice: a modal box titled "پيام", one OK button, closed by itself after the interval
// as if OK were pressed. The caller waits until it is closed.
void ShowNotice(QWidget* window, const QString& text, int intervalMs = 1000);
