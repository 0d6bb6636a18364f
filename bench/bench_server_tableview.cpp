// bench_server_tableview [N]: the table view and the examinee grid on the clinic's server, with N examinees
// (100000 unless given) in a PostgreSQL database on a private server reached through the loopback port.
// Each operation is timed turn about with the same statements sent through libpq directly on a connection
// of its own, prepared once, so the figures show what the view adds on top of the server.
//
// Goals: every operation within 2 times the direct statements and under 20 ms, both at the median. The
// exit code is 1 when a check failed; the verdict is in the report.

#include "BenchKit.h"
#include "BenchWindows.h"
#include "Catalogue.h"
#include "RowsModel.h"
#include "ServerKit.h"
#include "TableView.h"

#include <QApplication>
#include <QElapsedTimer>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace {

constexpr double GoalRatio = 2.0;
constexpr double GoalMs = 20.0;

using BenchKit::warn;
using ServerKit::Statement;

struct Figures
{
    double median = 0; // milliseconds
    double p95 = 0;
    double slowest = 0;
};

Figures figuresOf(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {BenchKit::percentile(ms, 0.5), BenchKit::percentile(ms, 0.95), ms.back()};
}

// One side of a case: what is timed, and what runs untimed before and after it.
struct Side
{
    std::function<void()> run;
    std::function<void()> before = {};
    std::function<void()> after = {};
};

struct Case
{
    QByteArray name;
    int reps;
    Side kelvra;
    Side direct;
    std::function<void()> setUp = {}; // once, before the case
    std::function<bool()> check = {}; // after it: did both sides answer the question?
};

// The two sides turn about, which goes first changing each round, so that a server slower for a while
// slows both alike.
std::pair<Figures, Figures> measure(const Case& c)
{
    const int reps = BenchKit::turns(c.reps);
    const int warmup = BenchKit::turns(std::max(5, c.reps / 10));
    std::vector<double> a, b;
    for (int i = 0; i < warmup + reps; ++i) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool kelvraNow = (turn == 0) == (i % 2 == 0);
            const Side& side = kelvraNow ? c.kelvra : c.direct;
            if (side.before)
                side.before();
            QElapsedTimer clock;
            clock.start();
            side.run();
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            if (side.after)
                side.after();
            if (i >= warmup)
                (kelvraNow ? a : b).push_back(ms);
        }
    }
    return {figuresOf(std::move(a)), figuresOf(std::move(b))};
}

QByteArray rowSelect(const QList<QByteArray>& columns, const char* tail)
{
    QByteArray list = "\"ID\"";
    for (const QByteArray& c : columns)
        list += ',' + BenchKit::quoted(c);
    return "SELECT " + list + " FROM \"IDE\" " + tail;
}

struct Line
{
    QByteArray name;
    Figures kelvra;
    Figures direct;
    QByteArray miss;
};

void run(const QString& uri, int n, std::vector<Line>& report)
{
    ServerKit::Connection direct(uri);
    // The view lists the server's ID first, then every field.
    const QList<QByteArray> columns = direct.columnsOf("IDE");

    // The statements the view and the grid send, one of each.
    Statement first(direct, rowSelect(columns, "ORDER BY \"ID\" ASC LIMIT 1"));
    Statement last(direct, rowSelect(columns, "ORDER BY \"ID\" DESC LIMIT 1"));
    Statement after(direct, rowSelect(columns, "WHERE \"ID\">? ORDER BY \"ID\" ASC LIMIT 1"));
    Statement before(direct, rowSelect(columns, "WHERE \"ID\"<? ORDER BY \"ID\" DESC LIMIT 1"));
    Statement byId(direct, rowSelect(columns, "WHERE \"ID\"=? ORDER BY \"ID\" ASC LIMIT 1"));
    Statement byCode(direct, rowSelect(columns, "WHERE \"Code\"=? ORDER BY \"ID\" ASC LIMIT 1"));
    Statement countAll(direct, "SELECT count(*) FROM \"IDE\"");
    Statement countByCode(direct, "SELECT count(*) FROM \"IDE\" WHERE \"Code\"=?");
    Statement update(direct, "UPDATE \"IDE\" SET \"FName\"=? WHERE \"ID\"=? AND \"FName\" IS NOT DISTINCT FROM ? "
                             "RETURNING \"ID\"");
    // The examinee list's grid: code, names, group, and the time of the verification mark.
    const QByteArray gridSelect =
        "SELECT \"ID\",\"Code\",\"FName\",\"LName\",\"Group\",(SELECT l.\"At\" FROM \"Verification\" AS l "
        "WHERE l.\"Code\"=\"IDE\".\"Code\" ORDER BY l.\"ID\" LIMIT 1) FROM \"IDE\" WHERE ";
    Statement page(direct, gridSelect + "\"ID\">? ORDER BY \"ID\" LIMIT ?");
    const QByteArray pageSize = QByteArray::number(RowsModel::DefaultPageSize);
    const QByteArray lowest = QByteArray::number(std::numeric_limits<qint64>::min());

    const QString middle = QString::number(n / 2 + 1);
    const QString nowhere = QStringLiteral("no-such-code");
    const QByteArray middleUtf8 = middle.toUtf8(), nowhereUtf8 = nowhere.toUtf8();

    int rows = 0;    // rows the last direct run gave
    int counted = 0; // what the view's last recordCount gave
    qint64 walk = 0; // the direct side's current row
    const QString examinees = DbFiles::Examinees;
    TableView fresh(examinees, QStringLiteral("IDE"));
    TableView ide(examinees, QStringLiteral("IDE"));
    RowsModel grid(examinees, QStringLiteral("IDE"),
                   {{QStringLiteral("Code"), QStringLiteral("کد")},
                    {QStringLiteral("FName"), QStringLiteral("نام")},
                    {QStringLiteral("LName"), QStringLiteral("نام خانوادگي")},
                    {QStringLiteral("Group"), QStringLiteral("گروه")},
                    {QStringLiteral("Code"), QStringLiteral("تاييد"), QStringLiteral("Verification"),
                     QStringLiteral("At")}});

    // What a view's first open does on a workstation: connect, set the session's lock wait, list the
    // table's columns, read the first row.
    std::optional<ServerKit::Connection> own;
    auto openDirect = [&] {
        own.emplace(uri);
        own->exec("SET lock_timeout = 5000");
        own->columnsOf("IDE");
        rows = Statement(*own, rowSelect(columns, "ORDER BY \"ID\" ASC LIMIT 1")).run();
    };

    // The edited field flips between two names; each side edits a row of its own, next to each other.
    const QString viewCode = QString::number(n / 3);
    const QByteArray directRow = QByteArray::number(n / 3 + 1);
    const char* const names[2] = {"Sara", "Nima"};
    QByteArray directName;
    {
        PGresult* r = PQexec(direct.handle(), "SELECT \"FName\" FROM \"IDE\" WHERE \"ID\"=" + directRow);
        directName = PQgetvalue(r, 0, 0);
        PQclear(r);
    }
    auto commitDirect = [&] {
        const QByteArray to = directName == names[0] ? names[1] : names[0];
        direct.exec("BEGIN");
        rows = update.run({to, directRow, directName});
        byId.run({directRow});
        direct.exec("COMMIT");
        directName = to;
    };
    QString viewName;

    const Case cases[] = {
        {"open IDE (first view: connects)",
         60,
         {[&] { (void)fresh.open(); }, {}, [&] { fresh.close(); }},
         {openDirect, {}, [&] { own.reset(); }},
         {},
         [&] { return rows == 1; }},
        {"open IDE (connection already open)",
         300,
         {[&] { (void)fresh.open(); }, {}, [&] { fresh.close(); }},
         {[&] { rows = first.run(); }},
         [&] {
             if (!ide.open())
                 warn("open: " + ide.lastError().toUtf8());
             if (!grid.open())
                 warn("grid open: " + grid.lastRead().message().toUtf8());
         },
         [&] { return rows == 1 && fresh.isOpen() == false; }},
        {"moveFirst IDE",
         300,
         {[&] { (void)ide.moveFirst(); }},
         {[&] { rows = first.run(); }},
         {},
         [&] { return rows == 1 && ide.text("Code") == "1"; }},
        {"moveNext IDE",
         300,
         {[&] { (void)ide.moveNext(); }},
         {[&] {
             rows = after.run({QByteArray::number(walk)});
             walk = after.first();
         }},
         [&] {
             (void)ide.refresh();
             first.run();
             walk = first.first();
         },
         [&] { return rows == 1 && !ide.noCurrentRow(); }},
        {"movePrevious IDE",
         300,
         {[&] { (void)ide.movePrevious(); }},
         {[&] {
             rows = before.run({QByteArray::number(walk)});
             walk = before.first();
         }},
         {},
         [&] { return rows == 1 && !ide.noCurrentRow(); }},
        {"moveLast IDE",
         300,
         {[&] { (void)ide.moveLast(); }},
         {[&] { rows = last.run(); }},
         {},
         [&] { return rows == 1 && ide.text("Code") == QString::number(n); }},
        {"setFilter Code, middle code",
         300,
         {[&] { (void)ide.setFilter("Code", middle); }},
         {[&] { rows = byCode.run({middleUtf8}); }},
         {},
         [&] { return rows == 1 && ide.text("Code") == middle; }},
        {"setFilter Code, no match",
         300,
         {[&] { (void)ide.setFilter("Code", nowhere); }},
         {[&] { rows = byCode.run({nowhereUtf8}); }},
         {},
         [&] { return rows == 0 && ide.noCurrentRow(); }},
        {"recordCount IDE, unfiltered",
         100,
         {[&] { counted = ide.recordCount().value(); }},
         {[&] {
             countAll.run();
             rows = int(countAll.first());
         }},
         [&] { (void)ide.refresh(); },
         [&] { return rows == n && counted == n; }},
        {"recordCount IDE, filtered on a code",
         300,
         {[&] { counted = ide.recordCount().value(); }},
         {[&] {
             countByCode.run({middleUtf8});
             rows = int(countByCode.first());
         }},
         [&] { (void)ide.setFilter("Code", middle); },
         [&] { return rows == 1 && counted == 1; }},
        {"commit an edited field (FName)",
         200,
         {[&] {
              if (!ide.commit())
                  warn("commit: " + ide.lastError().toUtf8());
          },
          [&] {
              viewName = ide.text("FName") == QLatin1String(names[0]) ? names[1] : names[0];
              ide.setField("FName", viewName);
          }},
         {commitDirect},
         [&] { (void)ide.setFilter("Code", viewCode); },
         [&] { return rows == 1 && ide.text("FName") == viewName && !ide.isDirty(); }},
        {"grid first page (RowsModel refresh)",
         200,
         {[&] { (void)grid.refresh(); }},
         {[&] { rows = page.run({lowest, pageSize}); }},
         {},
         [&] { return rows == RowsModel::DefaultPageSize && grid.rowsHeld() == RowsModel::DefaultPageSize; }},
        {"grid next page (RowsModel, the page after the first)",
         200,
         {[&] { (void)grid.text(RowsModel::DefaultPageSize, 0); }, [&] { (void)grid.refresh(); }},
         {[&] { rows = page.run({QByteArray::number(grid.rowId(RowsModel::DefaultPageSize - 1)), pageSize}); }},
         {},
         [&] { return rows == RowsModel::DefaultPageSize && grid.rowsHeld() == 2 * RowsModel::DefaultPageSize; }},
    };
    for (const Case& c : cases) {
        if (c.setUp)
            c.setUp();
        const auto [k, d] = measure(c);
        if (c.check && !c.check())
            warn(c.name);
        QList<QByteArray> why;
        const double ratio = k.median / d.median;
        if (ratio > GoalRatio)
            why << "ratio " + QByteArray::number(ratio, 'f', 2) + " > 2";
        if (k.median > GoalMs)
            why << "median " + QByteArray::number(k.median, 'f', 1) + " ms > 20 ms";
        report.push_back({c.name, k, d, why.join("; ")});
        std::fflush(stderr);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    BenchKit::WindowApp app(argc, argv);
    const int n = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;

    const BenchKit::ScratchFolder folder("bench_server_tableview");
    if (!folder.ok())
        return 1;
    const ServerKit::ClinicServer server("bench_server_tableview");
    if (!server.ok())
        return 1;
    std::vector<Line> report;
    {
        ServerKit::Connection fill(server.uri());
        QElapsedTimer clock;
        clock.start();
        ServerKit::fillExaminees(fill, n);
        std::printf("bench_server_tableview: %d examinees on %s, filled in %.1f s (server %d, libpq %d)\n", n,
                    qPrintable(server.address().shown()), double(clock.elapsed()) / 1000.0,
                    PQserverVersion(fill.handle()), PQlibVersion());
        std::fflush(stdout);
    }
    run(server.uri(), n, report);

    std::printf("\n%-40s %11s %11s %11s %7s  %s\n", "operation", "Kelvra med", "Kelvra p95", "libpq med", "ratio",
                "goal met?");
    std::printf("%-40s %11s %11s %11s\n", "", "(ms)", "(ms)", "(ms)");
    std::printf("%s\n", QByteArray(100, '-').constData());
    QList<QByteArray> misses;
    for (const Line& l : report) {
        std::printf("%-40s %11.3f %11.3f %11.3f %7.2f  %s\n", l.name.constData(), l.kelvra.median, l.kelvra.p95,
                    l.direct.median, l.kelvra.median / l.direct.median,
                    l.miss.isEmpty() ? "yes" : ("NO: " + l.miss).constData());
        if (!l.miss.isEmpty())
            misses << l.name + ": " + l.miss;
    }
    BenchKit::printVerdict(misses);
    return BenchKit::exitCode();
}
