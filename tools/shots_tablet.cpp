// The session window with three sessions in their states, and the question on leaving with sessions open.
#include "Shots.h"

#include "ExamineeStore.h"
#include "Flow.h"
#include "FrmTablet.h"
#include "Modules.h"
#include "TabletSessions.h"
#include "TabletWindows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>

// Pictures the tablet sessions without any tablet: requests are handed straight to the shared
// TabletSessions object, as if a page had sent them. Both picture sets first move that object to a
// free port and choose the loopback interface, then open their sessions. The sessions belong to
// the shared object and not to a window, so each set ends them itself when it is done.
KELVRA_SHOTS(FrmTablet)
{
    ExamineeStore store;
    for (const char* code : {"101", "102", "103"}) {
        Particulars p;
        p.Code = QString::fromLatin1(code);
        p.Group = QStringLiteral("A");
        (void)store.create(p);
    }
    TabletSessions& sessions = TabletSessions::instance();
    TabletSettings settings = sessions.settings();
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Port 0 lets the system pick a free one. It is read before close(), since a closed server
    // reports 0, and the probe must let go of it before the sessions can listen there.
    settings.port = probe.serverPort();
    probe.close();
    sessions.setSettings(settings);
    (void)sessions.chooseInterface(QStringLiteral("lo"));
    // Plays one device from opening to the last answer. A session that cannot be opened is
    // skipped, and the window then shows fewer.
    const auto device = [&](const QString& code, int answered, bool finish) {
        const ResultOf<int> id = sessions.open(code);
        if (!id)
            return;
        PageRequest r;
        // The token is whatever follows the last slash of the session's address.
        r.token = sessions.addressOf(id.value()).section(QLatin1Char('/'), -1).toLatin1();
        r.device = QStringLiteral("192.168.1.31");
        r.kind = PageRequest::Kind::State;
        sessions.answer(r);
        r.kind = PageRequest::Kind::Answer;
        r.run = "shots";
        for (int i = 1; i <= answered; ++i) {
            r.item = QByteArray::number(i);
            // Values run from 1 to 6: item 1 sends 2, item 5 sends 6, item 6 sends 1.
            r.value = QByteArray::number(i % 6 + 1);
            r.seq = QByteArray::number(i);
            sessions.answer(r);
        }
        if (finish) {
            r.kind = PageRequest::Kind::Finish;
            sessions.answer(r);
        }
    };
    device(QStringLiteral("101"), 205, false);
    device(QStringLiteral("102"), 200, true);
    device(QStringLiteral("103"), 41, false);
    FrmTablet* w = FrmTablet::openFor(nullptr, QStringLiteral("103"));
    Shots::save(w, QStringLiteral("FrmTablet"));
    w->close();
    for (const TabletSession& s : sessions.sessions())
        sessions.end(s.id);
}

KELVRA_SHOTS(FlowTabletExit)
{
    TabletSessions& sessions = TabletSessions::instance();
    TabletSettings settings = sessions.settings();
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    settings.port = probe.serverPort();
    probe.close();
    sessions.setSettings(settings);
    (void)sessions.chooseInterface(QStringLiteral("lo"));
    // Opened as the list opens them, through the module, so that the exit finds it loaded.
    TabletWindows* tablets = Modules::tablets(nullptr);
    if (!tablets)
        return;
    for (const char* code : {"1", "2"})
        tablets->openFor(nullptr, QString::fromLatin1(code));
    // Only the windows are closed; the sessions stay open, which is what makes the exit ask.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<FrmTablet*>(w))
            w->close();
    Flow flow;
    // Without this the end of the flow could quit the application in the middle of the pictures.
    flow.setQuitOnEnd(false);
    flow.start();
    QPointer<Frm1> main = flow.mainWindow();
    // Arranged before close(), because the question is modal and holds that call until it is
    // answered.
    Shots::saveNextModal(QStringLiteral("Flow_tablet_sessions_open"));
    main->close();
    // The question closed by the shot counts as a no: a main window again.
    QElapsedTimer clock;
    clock.start();
    // Waits for a visible main window other than the closed one, for at most five seconds, so a
    // window that never returns cannot hang the run.
    while (!(flow.mainWindow() && flow.mainWindow() != main && flow.mainWindow()->isVisible()) && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    for (const TabletSession& s : sessions.sessions())
        sessions.end(s.id);
    delete flow.mainWindow();
}
