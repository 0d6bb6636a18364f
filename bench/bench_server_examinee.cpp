// bench_server_examinee [N]: the examinee store's writes on the clinic's server, with N examinees (100000
// unless given) in a PostgreSQL database on a private server reached through the loopback port, each write
// with its rows of the audit trail, as bench_audit times them on the files:
//
// - a registration (ExamineeStore::create: three rows and ten audit rows, one transaction);
// - the answer sheet's twentieth entry with the save it brings, through the window (both answer rows and
//   up to twenty audit rows);
// - a deletion (ExamineeStore::remove: three rows and ten audit rows).
//
// Goal: each under 50 ms at the median; the slowest is shown beside it. The exit code is 1 when a check failed; the
// verdict is in the report.

#include "BenchKit.h"
#include "BenchWindows.h"
#include "ExamineeStore.h"
#include "Frmpas2.h"
#include "ServerKit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr double GoalMs = 50.0;
constexpr int Reps = 200;

using BenchKit::child;
using BenchKit::warn;

struct Line
{
    QByteArray name;
    std::vector<double> ms;
    bool ok = true;
};

Particulars someone(const QString& code)
{
    Particulars p;
    p.Code = code;
    p.FName = QStringLiteral("Sara");
    p.LName = QStringLiteral("Karimi");
    p.Jens = QStringLiteral("زن");
    p.Sen = QStringLiteral("34");
    p.Taahol = QStringLiteral("مجرد");
    p.Tahsil = QStringLiteral("BA");
    p.Date = QStringLiteral("1402/08/05");
    p.Time = QStringLiteral("teacher");
    p.Group = QStringLiteral("B");
    return p;
}

std::vector<double> timed(int reps, int warmup, const std::function<void(int)>& run)
{
    reps = BenchKit::turns(reps);
    warmup = BenchKit::turns(warmup);
    std::vector<double> ms;
    for (int i = 0; i < warmup + reps; ++i) {
        QElapsedTimer clock;
        clock.start();
        run(i);
        if (i >= warmup)
            ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return ms;
}

// The twentieth entry of the answer sheet with its save, as bench_audit and bench_questionnaire time it.
std::vector<double> twentiethEntry(int n)
{
    auto* w = new Frmpas2;
    w->show();
    QCoreApplication::processEvents();
    child<QLineEdit>(w, QStringLiteral("Text4"))->setText(QString::number(n / 3));
    child<QPushButton>(w, QStringLiteral("Command1"))->click();
    auto* save = child<QPushButton>(w, QStringLiteral("Command4"));
    std::vector<double> saving;
    child<QLineEdit>(w, QStringLiteral("Txt1_1"))->setFocus();
    QCoreApplication::processEvents();
    for (int i = 0; i < (BenchKit::turns(Reps / 2) + 2) * 20; ++i) {
        QWidget* focus = w->focusWidget();
        if (!focus || focus->objectName() == QLatin1String("Txt1_205")) {
            save->click();
            child<QLineEdit>(w, QStringLiteral("Txt1_1"))->setFocus();
            focus = w->focusWidget();
        }
        auto* box = static_cast<QLineEdit*>(focus);
        box->selectAll();
        const int shown = box->text().isEmpty() ? 0 : box->text().toInt();
        const bool twentieth = w->entryCount() == 19;
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(box, Qt::Key(Qt::Key_1 + shown % 6));
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        QCoreApplication::processEvents();
        if (i >= 40 && twentieth)
            saving.push_back(ms);
    }
    // The save button's notice of success at the last box is answered at once, as every box here is.
    Dialogs::clearShown();
    delete w;
    return saving;
}

qint64 countOf(ServerKit::Connection& db, const QByteArray& sql)
{
    PGresult* r = PQexec(db.handle(), sql.constData());
    const qint64 value = PQresultStatus(r) == PGRES_TUPLES_OK ? std::atoll(PQgetvalue(r, 0, 0)) : -1;
    PQclear(r);
    return value;
}

} // namespace

int main(int argc, char* argv[])
{
    BenchKit::WindowApp app(argc, argv);
    const int n = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;

    const BenchKit::ScratchFolder folder("bench_server_examinee");
    if (!folder.ok())
        return 1;
    const ServerKit::ClinicServer server("bench_server_examinee");
    if (!server.ok())
        return 1;
    ServerKit::Connection direct(server.uri());
    QElapsedTimer clock;
    clock.start();
    ServerKit::fillExaminees(direct, n, {false, '1', '6'});
    std::printf("bench_server_examinee: %d examinees on %s, filled in %.1f s (server %d)\n", n,
                qPrintable(server.address().shown()), double(clock.elapsed()) / 1000.0,
                PQserverVersion(direct.handle()));
    std::fflush(stdout);

    std::vector<Line> lines;
    const qint64 auditBefore = countOf(direct, "SELECT count(*) FROM \"AuditLog\"");
    {
        ExamineeStore store;
        Line create{"registration (3 rows + 10 audit rows)", {}};
        create.ms = timed(Reps, 10, [&](int i) {
            if (const Result r = store.create(someone(QString::number(n + 1 + i))); !r) {
                create.ok = false;
                warn("create: " + r.message().toUtf8());
            }
        });
        lines.push_back(std::move(create));
        Line remove{"deletion (3 rows + 10 audit rows)", {}};
        remove.ms = timed(Reps, 10, [&](int i) {
            if (const Result r = store.remove(QString::number(n / 2 + i)); !r) {
                remove.ok = false;
                warn("remove: " + r.message().toUtf8());
            }
        });
        lines.push_back(std::move(remove));
    }
    lines.push_back({"answer sheet: twentieth entry with its save", twentiethEntry(n)});

    // What the writes left on the server.
    const qint64 registered = countOf(direct, "SELECT count(*) FROM \"IDE\"");
    const qint64 audit = countOf(direct, "SELECT count(*) FROM \"AuditLog\"") - auditBefore;
    if (registered != n) // as many registered as removed
        warn("examinees on the server: " + QByteArray::number(registered));
    std::printf("audit rows written: %lld\n", audit);

    std::printf("\n%-46s %9s %9s %9s %6s  %s\n", "operation", "median", "p95", "slowest", "runs", "goal met?");
    std::printf("%-46s %9s %9s %9s\n", "", "(ms)", "(ms)", "(ms)");
    std::printf("%s\n", QByteArray(96, '-').constData());
    QList<QByteArray> misses;
    for (Line& l : lines) {
        std::sort(l.ms.begin(), l.ms.end());
        const double median = BenchKit::percentile(l.ms, 0.5);
        const bool met = median <= GoalMs && l.ok;
        std::printf("%-46s %9.2f %9.2f %9.2f %6zu  %s\n", l.name.constData(), median,
                    BenchKit::percentile(l.ms, 0.95), l.ms.back(), l.ms.size(), met ? "yes" : "NO");
        if (!met)
            misses << l.name + (l.ok ? "" : " (a write failed)");
    }
    BenchKit::printVerdict(misses);
    return BenchKit::exitCode();
}
