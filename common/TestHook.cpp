/*
 * Reports a window's first paint on standard error, through an event filter that the window owns
 * and that removes itself after reporting.
 */
#include "TestHook.h"

#include "TestSeams.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {
class FirstPaint final : public QObject
{
public:
    explicit FirstPaint(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // Said once the paint that is starting now is done.
            const QByteArray name = watched->objectName().toUtf8();
            // The zero timer fires only back in the event loop. With this object as its context, a
            // window destroyed first cancels the report, and m_seen keeps further paints from
            // queueing another.
            QTimer::singleShot(0, this, [this, name] {
                std::fprintf(stderr, "shown %s\n", name.constData());
                std::fflush(stderr);
                deleteLater();
            });
        }
        return false;
    }

private:
    bool m_seen = false;
};
} // namespace

bool TestHook::enabled()
{
    return TestSeams::autoAnswer();
}

void TestHook::announceShown(QWidget* window)
{
    if (enabled() && window)
        new FirstPaint(window);
}
