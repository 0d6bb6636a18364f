// bench_tableview [N]: how the table view and the registration panel fare on an examinee file of N
// examinees (100000 unless given). Each view operation is timed beside the same question put to SQLite
// through one prepared statement of its own, so the figures show what the view adds on top of the store.
//
// Run on the offscreen platform; the verdict is in the report, the exit code 1 only when a step or a check
// failed.

#include "BenchKit.h"
#include "BenchWindows.h"
#include "Catalogue.h"
#include "Dialogs.h"
#include "Fonts.h"
#include "Frm1.h"
#include "TableView.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

namespace {

// Goals the report checks.
constexpr double MaxRatio = 3.0;              // view median against direct median
constexpr double MaxViewUs = 20000.0;         // any view operation, at p95
constexpr double MaxRegistrationUs = 50000.0; // registration open or save, median

using BenchKit::child;
using BenchKit::columnsOf;
using BenchKit::Connection;
using BenchKit::quoted;
using BenchKit::Statement;
using BenchKit::Timing;
using BenchKit::warn;

// The row fetch the view makes: rowid and every column, in the order of insertion.
QByteArray rowSelect(sqlite3* db, const QByteArray& table, const char* tail)
{
    QByteArray list = "rowid";
    for (const QByteArray& c : columnsOf(db, table))
        list += ',' + quoted(c);
    return "SELECT " + list + " FROM " + quoted(table) + ' ' + tail;
}

// One timed action; what runs before and after it in each repetition is not timed.
struct Action
{
    std::function<void()> run;
    std::function<void()> before = {};
    std::function<void()> after = {};
};

Timing measure(const Action& a, int reps, int warmup)
{
    return BenchKit::measure(reps, warmup, a.run, a.before, a.after);
}

// ---------------------------------------------------------------------------------------------------------
// The report.

struct Line
{
    QByteArray name;
    Timing view;
    std::optional<Timing> direct;
    QByteArray miss; // empty when the goal is met
};

void printReport(const std::vector<Line>& lines)
{
    std::vector<BenchKit::Line> table;
    QList<QByteArray> misses;
    for (const Line& l : lines) {
        table.push_back({l.name, l.view, l.direct, l.miss.isEmpty() ? "yes" : "NO: " + l.miss});
        if (!l.miss.isEmpty())
            misses << l.name + ": " + l.miss;
    }
    BenchKit::printLines({40, "view median", "view p95", "goal met?"}, table);
    BenchKit::printVerdict(misses);
}

QByteArray viewMiss(const Timing& view, const Timing& direct)
{
    QList<QByteArray> why;
    const double ratio = view.median / direct.median;
    if (ratio > MaxRatio)
        why << "ratio " + QByteArray::number(ratio, 'f', 1) + " > " + QByteArray::number(MaxRatio, 'f', 0);
    if (view.p95 > MaxViewUs)
        why << "p95 " + QByteArray::number(view.p95 / 1000.0, 'f', 1) + " ms > 20 ms";
    return why.join("; ");
}

QByteArray registrationMiss(const Timing& t)
{
    return t.median > MaxRegistrationUs
               ? "median " + QByteArray::number(t.median / 1000.0, 'f', 1) + " ms > 50 ms"
               : QByteArray();
}

// ---------------------------------------------------------------------------------------------------------
// The table view against SQLite.

struct Case
{
    QByteArray name;
    int reps;
    Action view;
    Action direct;
    std::function<void()> setUp = {}; // once, before the view is timed
    std::function<bool()> check = {}; // after both are timed: did they answer the question?
};

void benchTableView(const QString& path, int n, int& nextCode, std::vector<Line>& report)
{
    const QString examinees = DbFiles::Examinees;
    Connection direct(path);
    sqlite3* db = direct.handle();

    // The statements the view prepares, one of each.
    Statement ideFirst(db, rowSelect(db, "IDE", "ORDER BY rowid ASC LIMIT 1"));
    Statement ideLast(db, rowSelect(db, "IDE", "ORDER BY rowid DESC LIMIT 1"));
    Statement ideByCode(db, rowSelect(db, "IDE", "WHERE \"Code\"=? ORDER BY rowid ASC LIMIT 1"));
    Statement answerFirst(db, rowSelect(db, "Answer", "ORDER BY rowid ASC LIMIT 1"));
    Statement b2First(db, rowSelect(db, "B2", "ORDER BY rowid ASC LIMIT 1"));
    Statement countAll(db, "SELECT count(*) FROM \"IDE\"");
    Statement countByCode(db, "SELECT count(*) FROM \"IDE\" WHERE \"Code\"=?");
    Statement insertIde(db, "INSERT INTO \"IDE\" (\"Code\",\"FName\",\"LName\",\"Jens\",\"Sen\",\"Taahol\","
                            "\"Tahsil\",\"Date\",\"Time\",\"Group\") VALUES (?,?,?,?,?,?,?,?,?,?)");

    const QString middle = QString::number(n / 2 + 1);
    const QString nowhere = QStringLiteral("no-such-code");
    const QByteArray middleUtf8 = middle.toUtf8(), nowhereUtf8 = nowhere.toUtf8();
    int rows = 0;    // rows the last direct run gave
    int counted = 0; // what the view's last recordCount gave

    TableView fresh(examinees, QStringLiteral("IDE"));
    TableView ide(examinees, QStringLiteral("IDE"));
    TableView answer(examinees, QStringLiteral("Answer"));
    TableView b2(examinees, QStringLiteral("B2"));
    auto openViews = [&] {
        for (TableView* v : {&ide, &answer, &b2}) {
            if (!v->open())
                warn("open: " + v->lastError().toUtf8());
        }
    };

    // What a view's open does: connect (unless another view holds the file), list the columns, read row 1.
    std::optional<Connection> own;
    auto openDirect = [&](sqlite3* on) {
        rows = Statement(on, rowSelect(on, "IDE", "ORDER BY rowid ASC LIMIT 1")).run();
    };

    QString lastViewCode;
    auto insertView = [&] {
        lastViewCode = QString::number(nextCode++);
        ide.addNew();
        const std::pair<const char*, QString> fields[] = {
            {"Code", lastViewCode}, {"FName", "Sara"},   {"LName", "Karimi"}, {"Jens", "زن"},
            {"Sen", "34"},          {"Taahol", "متأهل"}, {"Tahsil", "BA"},    {"Date", "1403/01/15"},
            {"Time", "teacher"},    {"Group", "C"},
        };
        for (const auto& [field, value] : fields)
            ide.setField(QLatin1String(field), value);
        if (!ide.commit())
            warn("commit: " + ide.lastError().toUtf8());
    };
    auto insertDirect = [&] {
        insertIde.bind(1, QByteArray::number(nextCode++))
            .bind(2, "Sara")
            .bind(3, "Karimi")
            .bind(4, "زن")
            .bind(5, "34")
            .bind(6, "متأهل")
            .bind(7, "BA")
            .bind(8, "1403/01/15")
            .bind(9, "teacher")
            .bind(10, "C")
            .run();
    };

    // In this order: the first case needs the file closed, the second opens the views the rest use.
    const Case cases[] = {
        {"open IDE (file not open yet)",
         200,
         {[&] { (void)fresh.open(); }, {}, [&] { fresh.close(); }},
         {[&] { openDirect(own.emplace(path).handle()); }, {}, [&] { own.reset(); }},
         {},
         [&] { return rows == 1; }},
        {"open IDE (file already open)",
         200,
         {[&] { (void)fresh.open(); }, {}, [&] { fresh.close(); }},
         {[&] { openDirect(db); }},
         openViews,
         [&] { return rows == 1; }},
        {"refresh IDE",
         500,
         {[&] { (void)ide.refresh(); }},
         {[&] { rows = ideFirst.run(); }},
         {},
         [&] { return rows == 1 && ide.text("Code") == "1"; }},
        {"refresh Answer",
         500,
         {[&] { (void)answer.refresh(); }},
         {[&] { rows = answerFirst.run(); }},
         {},
         [&] { return rows == 1 && answer.text("Code") == "1"; }},
        {"refresh B2",
         500,
         {[&] { (void)b2.refresh(); }},
         {[&] { rows = b2First.run(); }},
         {},
         [&] { return rows == 1 && b2.text("Code") == "1"; }},
        {"moveLast IDE",
         500,
         {[&] { (void)ide.moveLast(); }},
         {[&] { rows = ideLast.run(); }},
         {},
         [&] { return rows == 1 && ide.text("Code") == QString::number(n); }},
        {"setFilter Code, middle code",
         500,
         {[&] { (void)ide.setFilter("Code", middle); }},
         {[&] { rows = ideByCode.bind(1, middleUtf8).run(); }},
         {},
         [&] { return rows == 1 && ide.text("Code") == middle; }},
        {"setFilter Code, no match",
         500,
         {[&] { (void)ide.setFilter("Code", nowhere); }},
         {[&] { rows = ideByCode.bind(1, nowhereUtf8).run(); }},
         {},
         [&] { return rows == 0 && ide.noCurrentRow(); }},
        {"recordCount IDE, unfiltered",
         200,
         {[&] { counted = ide.recordCount().value(); }},
         {[&] { rows = countAll.run(); }},
         [&] { (void)ide.refresh(); },
         [&] { return rows == 1 && counted == n; }},
        {"recordCount IDE, filtered on a code",
         500,
         {[&] { counted = ide.recordCount().value(); }},
         {[&] { rows = countByCode.bind(1, middleUtf8).run(); }},
         [&] { (void)ide.setFilter("Code", middle); },
         [&] { return rows == 1 && counted == 1; }},
        {"addNew+setField+commit IDE row",
         50,
         {insertView},
         {insertDirect},
         [&] { (void)ide.refresh(); },
         [&] { return ide.text("Code") == lastViewCode; }},
    };
    for (const Case& c : cases) {
        if (c.setUp)
            c.setUp();
        const int warmup = std::max(5, c.reps / 10);
        const Timing v = measure(c.view, c.reps, warmup);
        const Timing d = measure(c.direct, c.reps, warmup);
        if (c.check && !c.check())
            warn(c.name);
        report.push_back({c.name, v, d, viewMiss(v, d)});
    }
}

// ---------------------------------------------------------------------------------------------------------
// The registration panel of the main window.

void benchRegistration(int& nextCode, std::vector<Line>& report)
{
    const int Warmup = BenchKit::turns(5);
    const int Reps = BenchKit::turns(50);
    auto* w = new Frm1;
    w->show();
    QCoreApplication::processEvents();
    auto* open = child<QPushButton>(w, "Command1");
    QPushButton* save = nullptr; // the panel is built when first opened

    std::vector<double> opening, saving;
    for (int i = 0; i < Warmup + Reps; ++i) {
        QElapsedTimer clock;
        clock.start();
        open->click();
        const double openUs = double(clock.nsecsElapsed()) / 1000.0;
        QCoreApplication::processEvents();

        const QString expected = QString::number(nextCode++);
        if (child<QLineEdit>(w, "Text11")->text() != expected)
            warn("proposed code " + child<QLineEdit>(w, "Text11")->text().toUtf8() + ", expected " +
                 expected.toUtf8());
        child<QLineEdit>(w, "Text11")->setText(expected);
        child<QLineEdit>(w, "Text6")->setText(QStringLiteral("Mina"));
        child<QLineEdit>(w, "Text4")->setText(QStringLiteral("Rostami"));
        child<QLineEdit>(w, "Text5")->setText(QStringLiteral("27"));
        child<QLineEdit>(w, "Text7")->setText(QStringLiteral("MA"));
        for (const char* list : {"Combo1", "Combo2", "Combo3"})
            child<QComboBox>(w, list)->setCurrentIndex(0);

        if (!save)
            save = child<QPushButton>(w, "Command8");
        clock.restart();
        save->click();
        const double saveUs = double(clock.nsecsElapsed()) / 1000.0;
        QCoreApplication::processEvents();

        // A notice means the save was refused, and then its time says nothing.
        for (const Dialogs::Shown& s : Dialogs::shown())
            warn("dialog during registration: " + s.text.toUtf8());
        Dialogs::clearShown();
        if (i >= Warmup) {
            opening.push_back(openUs);
            saving.push_back(saveUs);
        }
    }
    delete w;

    for (auto [name, us] : {std::pair{"registration open (Command1)", &opening},
                            std::pair{"registration save (Command8)", &saving}}) {
        const Timing t = BenchKit::summarise(*us);
        report.push_back({name, t, std::nullopt, registrationMiss(t)});
    }
}

} // namespace

int main(int argc, char* argv[])
{
    BenchKit::WindowApp app(argc, argv);

    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;

    std::vector<Line> report;
    {
        const BenchKit::ScratchFolder folder("bench_tableview");
        if (!folder.ok())
            return 1;
        const QString path = folder.examinees();

        QElapsedTimer clock;
        clock.start();
        BenchKit::fillExaminees(path, n);
        std::printf("bench_tableview: %d examinees in %s, filled in %.1f s (SQLite %s)\n", n,
                    qPrintable(path), double(clock.elapsed()) / 1000.0, sqlite3_libversion());
        std::fflush(stdout);

        int nextCode = n + 1; // codes stay numeric, so the panel's proposal keeps following them
        benchTableView(path, n, nextCode, report);
        benchRegistration(nextCode, report);
    }
    printReport(report);
    return BenchKit::exitCode();
}
