// Under a real X server and window manager: the logo tool, started through the launcher as the settings
// start it, comes up without taking the focus from the window the user works in.
#include "Launcher.h"
#include "ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <xcb/xcb.h>

#include <memory>

namespace {
// A connection of the test's own to the X server, to read what the window manager publishes.
class X
{
public:
    explicit X(const QByteArray& display) : m_c(xcb_connect(display.constData(), nullptr))
    {
        if (xcb_connection_has_error(m_c) == 0)
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~X() { xcb_disconnect(m_c); }
    bool ok() const { return m_root != 0; }
    xcb_window_t root() const { return m_root; }

    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : 0;
        free(reply);
        return a;
    }
    // The 32-bit values of a property, empty when the window has none.
    QList<quint32> values(xcb_window_t window, const char* property)
    {
        auto* reply = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
        QList<quint32> out;
        if (reply && reply->format == 32) {
            const auto* v = static_cast<const quint32*>(xcb_get_property_value(reply));
            for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
                out << v[i];
        }
        free(reply);
        return out;
    }
    QList<quint32> clients() { return values(m_root, "_NET_CLIENT_LIST"); }
    quint32 active()
    {
        const QList<quint32> a = values(m_root, "_NET_ACTIVE_WINDOW");
        return a.isEmpty() ? 0 : a.first();
    }
    // Mapped and managed: the window manager has given it the normal state.
    bool shown(quint32 window)
    {
        const QList<quint32> state = values(window, "WM_STATE");
        return !state.isEmpty() && state.first() == 1;
    }
    // The window manager answers requests in order: once it has answered this one, it has done with
    // every window mapped before, its choice of focus included.
    bool sync()
    {
        const xcb_window_t probe = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, probe, m_root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_client_message_event_t request{};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = probe;
        request.type = atom("_NET_REQUEST_FRAME_EXTENTS");
        xcb_send_event(m_c, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&request));
        xcb_flush(m_c);
        const bool answered = QTest::qWaitFor([&] { return !values(probe, "_NET_FRAME_EXTENTS").isEmpty(); }, 20000);
        xcb_destroy_window(m_c, probe);
        xcb_flush(m_c);
        return answered;
    }

private:
    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
};
} // namespace

class TestStartFocus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void logoToolLeavesTheFocus_data();
    void logoToolLeavesTheFocus();

private:
    // Starts logoedit as a user would from a terminal, and waits until the window manager shows it.
    quint32 startPlainly(QProcess& process);
    quint32 newClient(const QList<quint32>& before);

    QProcess m_server;
    QProcess m_windowManager;
    QByteArray m_display;
    std::unique_ptr<X> m_x;
    std::unique_ptr<ProgramFolder> m_folder;
    QString m_logoedit;
    QProcessEnvironment m_xEnvironment;
};

void TestStartFocus::initTestCase()
{
    const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString manager = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (server.isEmpty() || manager.isEmpty())
        QSKIP("needs Xvfb and openbox (scripts/setup.sh installs them)");

    // The server picks a free display and writes its number to its standard output.
    m_server.start(server, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("1280x1024x24")});
    QVERIFY(m_server.waitForStarted());
    QByteArray number;
    QTRY_VERIFY_WITH_TIMEOUT((number += m_server.readAllStandardOutput()).contains('\n'), 20000);
    m_display = ':' + number.trimmed();
    m_x = std::make_unique<X>(m_display);
    QVERIFY(m_x->ok());

    m_xEnvironment = QProcessEnvironment::systemEnvironment();
    m_xEnvironment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
    m_xEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_xEnvironment.remove(QLatin1String(Launcher::StartUnfocusedVariable));
    m_windowManager.setProcessEnvironment(m_xEnvironment);
    m_windowManager.start(manager, {QStringLiteral("--sm-disable")});
    QVERIFY(m_windowManager.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!m_x->values(m_x->root(), "_NET_SUPPORTING_WM_CHECK").isEmpty(), 20000);

    // The tool in a program folder of its own, with its database beside it.
    m_folder = std::make_unique<ProgramFolder>();
    m_logoedit = m_folder->file(QStringLiteral("logoedit"));
    QVERIFY(QFile::copy(QStringLiteral(LOGOEDIT_EXE), m_logoedit));
    QVERIFY(QFile::setPermissions(m_logoedit, QFile::permissions(m_logoedit) | QFile::ExeOwner));
}

void TestStartFocus::cleanupTestCase()
{
    for (QProcess* p : {&m_windowManager, &m_server}) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(10000))
                p->kill();
        }
    }
}

quint32 TestStartFocus::newClient(const QList<quint32>& before)
{
    quint32 found = 0;
    const bool appeared = QTest::qWaitFor(
        [&] {
            for (quint32 w : m_x->clients()) {
                if (!before.contains(w) && m_x->shown(w))
                    found = w;
            }
            return found != 0;
        },
        30000);
    return appeared ? found : 0;
}

quint32 TestStartFocus::startPlainly(QProcess& process)
{
    const QList<quint32> before = m_x->clients();
    process.setProcessEnvironment(m_xEnvironment);
    process.start(m_logoedit, {});
    return process.waitForStarted() ? newClient(before) : 0;
}

void TestStartFocus::logoToolLeavesTheFocus_data()
{
    QTest::addColumn<bool>("throughLauncher");
    QTest::newRow("started by the settings, through the launcher") << true;
    // Without the launcher's request a new window takes the focus, as the window manager gives it.
    QTest::newRow("started plainly") << false;
}

void TestStartFocus::logoToolLeavesTheFocus()
{
    QFETCH(bool, throughLauncher);
    // The window the user works in: it has the focus.
    QProcess working;
    const quint32 workingWindow = startPlainly(working);
    QVERIFY(workingWindow != 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_x->active(), workingWindow, 20000);

    const QList<quint32> before = m_x->clients();
    QProcess plain;
    if (throughLauncher) {
        // The launcher's child inherits this process's environment, display and platform included.
        qputenv("DISPLAY", m_display);
        qputenv("QT_QPA_PLATFORM", "xcb");
        const Result started = Launcher::start(m_logoedit, {}, m_folder->path(), Launcher::Window::Normal);
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QVERIFY2(started.ok(), qPrintable(started.message()));
    } else {
        plain.setProcessEnvironment(m_xEnvironment);
        plain.start(m_logoedit, {});
        QVERIFY(plain.waitForStarted());
    }
    const quint32 tool = newClient(before);
    QVERIFY(tool != 0);
    QVERIFY(m_x->sync());
    QCOMPARE(m_x->active(), throughLauncher ? workingWindow : tool);

    // Every tool window goes, the launched one by its pid as the window manager knows it.
    const QList<quint32> pid = m_x->values(tool, "_NET_WM_PID");
    if (throughLauncher && !pid.isEmpty())
        QProcess::execute(QStringLiteral("kill"), {QString::number(pid.first())});
    for (QProcess* p : {&plain, &working}) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(10000);
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_x->clients().contains(tool) && !m_x->clients().contains(workingWindow), 20000);
}

QTEST_MAIN(TestStartFocus)
#include "test_startfocus.moc"
