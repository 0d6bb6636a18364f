#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

// Runs start work that can wait until the window has been seen: once its first paint is done, and in any
// case before the program takes its first click or key, so that nothing the user does comes before it.
class AfterFirstPaint final : public QObject
{
public:
    AfterFirstPaint(QWidget* window, std::function<void()> work, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void run();

    QPointer<QWidget> m_window;
    std::function<void()> m_work;
    bool m_done = false;
};
