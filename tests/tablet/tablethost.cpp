// Kelvra's sessions on a tablet, run for a browser test: a clinic's folder of its own (or a PostgreSQL
// server of its own under KELVRA_TEST_STORE=server), the server on loopback, and a line of commands on
// standard input for each thing the test does at the clinic's end, answered on standard output.
#include "Child.h"
#include "Controls.h"
#include "Dialogs.h"
#include "ExamineeStore.h"
#include "Frmpas2.h"
#include "ProgramFolder.h"
#include "ProgramSetup.h"
#include "ScoringEngine.h"
#include "TabletSessions.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// Writes one reply in UTF-8 and flushes it. Standard output is block-buffered when it leads to a
// pipe, so without the flush the test would wait for a line still lying in the buffer.
void say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Port 0 lets the system pick an unused port. The probe closes when the function returns, which
// leaves the number for the sessions' server to bind.
int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The words of the "state" reply; the browser test compares them as text. There is no default
// label, so a compiler's switch warning can point at a state added later.
const char* stateName(TabletSession::State s)
{
    switch (s) {
    case TabletSession::State::Waiting: return "waiting";
    case TabletSession::State::Answering: return "answering";
    case TabletSession::State::Finished: return "finished";
    case TabletSession::State::Ended: return "ended";
    }
    return "?";
}

// Carries out the test's commands against the store and the sessions. The sessions are only
// borrowed: main must set the pointer before the first run. The sheet is filled by "hold" and
// emptied by "release", so one examinee's answer sheet can stay open across commands.
struct Host
{
    ExamineeStore store;
    TabletSessions* sessions = nullptr;
    std::unique_ptr<Frmpas2> sheet;

    // Goes through the whole list and keeps the last match, so a newer session wins over an ended
    // one of the same code. Null when the code has had none. Callers use the pointer at once and
    // do not keep it.
    const TabletSession* last(const QString& code)
    {
        const TabletSession* found = nullptr;
        for (const TabletSession& s : sessions->sessions())
            if (s.code == code)
                found = &s;
        return found;
    }

    // The sheet typed as an operator types it: the code selected, a digit a box, saved.
    QString typeSheet(const QString& code, const QString& digits)
    {
        Frmpas2 w;
        w.show();
        child<QLineEdit>(&w, QStringLiteral("Text4"))->setText(code);
        child<QPushButton>(&w, QStringLiteral("Command1"))->click();
        // Boxes count from 1 and the string from 0: with "31", box 1 gets 3 and box 2 gets 1. The
        // key is reckoned from Key_0, so the text may hold digits only.
        for (int i = 1; i <= digits.size(); ++i) {
            QLineEdit* box = child<QLineEdit>(&w, ArrayName("Txt1", i));
            box->setFocus();
            // Selected first, so that the digit replaces what the box already shows instead of
            // being added to it.
            box->selectAll();
            QTest::keyClick(box, Qt::Key(Qt::Key_0 + digits.at(i - 1).digitValue()));
        }
        child<QPushButton>(&w, QStringLiteral("Command4"))->click();
        // Says only that the keys were sent and the button clicked; what was stored is asked for
        // with "answers".
        return QStringLiteral("ok");
    }

    // Takes the words of one command line and returns the reply. The first word picks the branch.
    // value() gives an empty string for a missing word, so a short command does not read past the
    // list.
    QString run(const QStringList& c)
    {
        const QString cmd = c.value(0), code = c.value(1);
        if (cmd == QLatin1String("register")) {
            Particulars p;
            p.Code = code;
            p.FName = QStringLiteral("آزمودني");
            p.LName = code;
            p.Group = QStringLiteral("A");
            const Result r = store.create(p);
            return r ? QStringLiteral("ok") : QStringLiteral("error ") + r.message();
        }
        if (cmd == QLatin1String("open")) {
            const ResultOf<int> id = c.size() > 2 ? sessions->open(code, c.at(2).toLongLong()) : sessions->open(code);
            return id ? QStringLiteral("url ") + sessions->addressOf(id.value()) : QStringLiteral("error ") + id.message();
        }
        if (cmd == QLatin1String("end")) {
            // Ending a code that has no session is answered "ok" as well.
            if (const TabletSession* s = last(code))
                sessions->end(s->id);
            return QStringLiteral("ok");
        }
        if (cmd == QLatin1String("state")) {
            const TabletSession* s = last(code);
            // The order is state, current item, answered, unanswered.
            return s ? QStringLiteral("state %1 %2 %3 %4").arg(QLatin1String(stateName(s->state))).arg(s->currentItem)
                           .arg(s->answered).arg(s->unanswered)
                     : QStringLiteral("state none");
        }
        if (cmd == QLatin1String("pause")) {
            sessions->stopServerForNow();
            // Here the second word is a time in milliseconds, not a code: "pause 500" is answered
            // at once and the server comes back half a second later. With the sessions as its
            // context, the timer is dropped if they are destroyed first.
            QTimer::singleShot(c.value(1).toInt(), sessions, [this] { (void)sessions->restartServer(); });
            return QStringLiteral("ok");
        }
        if (cmd == QLatin1String("listening"))
            return sessions->listening() ? QStringLiteral("yes") : QStringLiteral("no");
        if (cmd == QLatin1String("answers")) {
            const ResultOf<ExamineeAnswers> a = store.answers(code);
            if (!a)
                return QStringLiteral("error ") + a.message();
            QString text;
            // A dash stands for an unanswered item, so the position gives the item: 4 on item 1
            // and 5 on item 3 begin "4-5".
            for (int i = 1; i <= Questionnaire::ItemCount; ++i)
                text += a.value().at(i).answered() ? a.value().at(i).text() : QStringLiteral("-");
            return QStringLiteral("answers ") + text;
        }
        if (cmd == QLatin1String("scores")) {
            const ResultOf<ExamineeAnswers> a = store.answers(code);
            if (!a)
                return QStringLiteral("error ") + a.message();
            // Reckoned afresh from the stored answers; only the raw scores are sent.
            const Scoring::ScoreSheet sheet = Scoring::ScoreExaminee(a.value());
            QStringList raw;
            for (int r : sheet.raw)
                raw << QString::number(r);
            return QStringLiteral("scores ") + raw.join(QLatin1Char(','));
        }
        if (cmd == QLatin1String("audit")) {
            // The answer rows of the examinee's history: how many, and who and where they name.
            const ResultOf<QVector<AuditRecord>> h = store.history(code);
            if (!h)
                return QStringLiteral("error ") + h.message();
            int rows = 0;
            QStringList who;
            for (const AuditRecord& r : h.value()) {
                if (r.action != AuditAction::Answer)
                    continue;
                ++rows;
                const QString w = r.workstation + QLatin1Char('|') + r.user;
                // Each workstation and user pair is listed once though every answer row is
                // counted: three rows from two pairs give "audit 3 a|x,b|y".
                if (!who.contains(w))
                    who << w;
            }
            return QStringLiteral("audit %1 %2").arg(rows).arg(who.join(QLatin1Char(',')));
        }
        if (cmd == QLatin1String("times")) {
            // The time stored for each item that has one: "item:ms" in item order.
            const ResultOf<ItemTimes> t = store.itemTimes(code);
            if (!t)
                return QStringLiteral("error ") + t.message();
            QStringList cells;
            for (auto it = t.value().cbegin(); it != t.value().cend(); ++it)
                cells << QStringLiteral("%1:%2").arg(it.key()).arg(it.value());
            return QStringLiteral("times ") + cells.join(QLatin1Char(','));
        }
        if (cmd == QLatin1String("sheet"))
            return typeSheet(code, c.value(2));
        if (cmd == QLatin1String("hold")) {
            // The answer sheet left open on him.
            sheet = std::make_unique<Frmpas2>();
            sheet->show();
            child<QLineEdit>(sheet.get(), QStringLiteral("Text4"))->setText(code);
            // Cleared just before the click, so that any box found afterwards comes from this
            // selection.
            Dialogs::clearShown();
            child<QPushButton>(sheet.get(), QStringLiteral("Command1"))->click();
            const QList<Dialogs::Shown> shown = Dialogs::shown();
            return shown.isEmpty() ? QStringLiteral("ok") : QStringLiteral("refused ") + shown.last().text;
        }
        if (cmd == QLatin1String("release")) {
            // Destroys the window. With no sheet held this does nothing.
            sheet.reset();
            return QStringLiteral("ok");
        }
        if (cmd == QLatin1String("quit")) {
            // Queued, so the event loop ends only after "bye" has been written.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            return QStringLiteral("bye");
        }
        return QStringLiteral("error unknown command");
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    PrepareApplication();
    // Boxes are noted and answered at once: nobody sits at this workstation.
    Dialogs::setRecording(true);
    ProgramFolder folder(ProgramFolder::WithSkins);
    // The clinic's name, which the page shows.
    ProgramFolder::exec(QStringLiteral("DB/DB.mdb"), QStringLiteral("UPDATE Theme SET Name='درمانگاه آرام'"));
    Host host;
    TabletSessions sessions;
    // Set before any command can run, since run uses the pointer unchecked. The sessions are
    // declared after the host and so are destroyed before it.
    host.sessions = &sessions;
    // Read, changed and written back, so that the settings other than the port keep their values.
    TabletSettings settings = sessions.settings();
    settings.port = freePort();
    sessions.setSettings(settings);
    (void)sessions.chooseInterface(QStringLiteral("lo"));
    // The server's key and the authority, made before the first session so that the browser can pin it.
    const ResultOf<int> probe = [&]() -> ResultOf<int> {
        // The lambda lets a failed registration and a failed opening come out through one result,
        // reported in one place below.
        if (Result r = host.store.create(Particulars{QStringLiteral("probe"), {}, {}, {}, {}, {}, {}, {}, {}, QStringLiteral("A")}); !r)
            return r;
        return sessions.open(QStringLiteral("probe"));
    }();
    if (!probe) {
        say(QStringLiteral("error ") + probe.message());
        return 1;
    }
    // The examinee "probe" stays in the store, but his session is over before the test is told
    // anything.
    sessions.end(probe.value());
    say(QStringLiteral("pin ") + sessions.identity().keyPin);
    say(QStringLiteral("ca ") + sessions.identity().authorityFile);
    say(QStringLiteral("port %1").arg(settings.port));
    // Watched from the event loop, because a blocking read here would keep the server from
    // answering the browser.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    // Holds the beginning of a line whose end has not arrived yet.
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buf[65536];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            // At end of input the descriptor stays readable, so the notifier is switched off or it
            // would keep firing until the loop ends.
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buf, int(n));
        // One read may bring several commands or part of one: "state 1\nsta" runs the first and
        // keeps "sta" for the next read. Blank lines get no reply. Words are split at spaces, so
        // no argument can contain one.
        for (int nl = pending.indexOf('\n'); nl >= 0; nl = pending.indexOf('\n')) {
            const QString line = QString::fromUtf8(pending.left(nl)).trimmed();
            pending.remove(0, nl + 1);
            if (!line.isEmpty())
                say(host.run(line.split(QLatin1Char(' '), Qt::SkipEmptyParts)));
        }
    });
    return app.exec();
}
