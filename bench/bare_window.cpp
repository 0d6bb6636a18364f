// bench_barewindow [text]: the yardstick for Kelvra's start-up, a bare Qt window program of the main
// window's size that says "shown bare" on standard error once its window has first been painted, as Kelvra
// does under its test hook. With "text" the window shows one line of text, and so loads the fonts, as
// every window with a caption must.

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {
class FirstPaint final : public QObject
{
protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, this, [] {
                std::fprintf(stderr, "shown bare\n");
                std::fflush(stderr);
            });
        }
        return false;
    }

private:
    bool m_seen = false;
};
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setObjectName(QStringLiteral("bare"));
    window.setWindowTitle(QStringLiteral("Kelvra"));
    window.setFixedSize(714, 566);
    if (argc > 1 && qstrcmp(argv[1], "text") == 0) {
        auto* line = new QLabel(QStringLiteral("Kelvra205 2.3"), &window);
        line->move(20, 20);
    }
    FirstPaint paint;
    window.installEventFilter(&paint);
    window.show();
    return app.exec();
}
