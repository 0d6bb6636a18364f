// bench_tableview [N]: how the table view and the registration panel fare on an examinee file of N
// examinees (100000 unless given). Each view operation is timed beside the same question put to SQLite
// through one prepared statement of its own, so the figures show what the view adds on top of the store.
//
// Run on the offscreen platform; the exit code is always 0, the verdict is in the report.

#include "Catalogue.h"
#include "Dialogs.h"
#include "Fonts.h"
#include "Frm1.h"
#include "TableView.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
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

// ---------------------------------------------------------------------------------------------------------
// SQLite, directly.

[[noreturn]] void die(const char* what, sqlite3* db)
{
    std::fprintf(stderr, "bench_tableview: %s: %s\n", what, db ? sqlite3_errmsg(db) : "?");
    std::exit(1);
}

// Every text read is summed here, so the compiler cannot drop a read nobody looks at.
volatile size_t g_sink = 0;

// One connection of its own to a file, set up as the program sets up its own.
class Connection
{
public:
    explicit Connection(const QString& path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK)
            die("open", m_db);
        sqlite3_busy_timeout(m_db, 5000);
        exec("PRAGMA journal_mode=DELETE");
        exec("PRAGMA synchronous=FULL");
    }
    ~Connection() { sqlite3_close_v2(m_db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return m_db; }
    void exec(const char* sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            die(sql, m_db);
    }

private:
    sqlite3* m_db = nullptr;
};

// A prepared statement, prepared once and run as often as needed.
class Statement
{
public:
    Statement(sqlite3* db, const QByteArray& sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK)
            die(sql.constData(), db);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int parameterCount() const { return sqlite3_bind_parameter_count(m_stmt); }
    // Parameters count from 1, as SQLite counts them.
    Statement& bind(int i, const QByteArray& text)
    {
        sqlite3_bind_text(m_stmt, i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Steps through every row reading each column as text, then resets; gives the number of rows.
    int run()
    {
        int rows = 0;
        int rc;
        while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
            ++rows;
            for (int c = 0, n = sqlite3_column_count(m_stmt); c < n; ++c) {
                sqlite3_column_text(m_stmt, c);
                g_sink = g_sink + size_t(sqlite3_column_bytes(m_stmt, c));
            }
        }
        if (rc != SQLITE_DONE)
            die(sqlite3_sql(m_stmt), m_db);
        sqlite3_reset(m_stmt);
        return rows;
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

QByteArray quoted(const QByteArray& name)
{
    return '"' + name + '"';
}

QList<QByteArray> columnsOf(sqlite3* db, const QByteArray& table)
{
    QList<QByteArray> out;
    sqlite3_stmt* info = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA table_info(" + quoted(table) + ")", -1, &info, nullptr) != SQLITE_OK)
        die("table_info", db);
    while (sqlite3_step(info) == SQLITE_ROW)
        out << reinterpret_cast<const char*>(sqlite3_column_text(info, 1));
    sqlite3_finalize(info);
    return out;
}

// The row fetch the view makes: rowid and every column, in the order of insertion.
QByteArray rowSelect(sqlite3* db, const QByteArray& table, const char* tail)
{
    QByteArray list = "rowid";
    for (const QByteArray& c : columnsOf(db, table))
        list += ',' + quoted(c);
    return "SELECT " + list + " FROM " + quoted(table) + ' ' + tail;
}

// ---------------------------------------------------------------------------------------------------------
// The examinee file.

const char* const FirstNames[] = {"Sara", "Nima", "Leila", "Omid", "Mina", "Kian", "Parisa", "Reza"};
const char* const LastNames[] = {"Karimi", "Ahmadi", "Rostami", "Moradi", "Jafari", "Hosseini", "Sadeghi"};
const char* const Groups[] = {"A", "B", "C", "D", "E", "F", "G"};
const char* const Answers[] = {"0", "1", "2", "3", "4", "5", "6"};

// An answer record row: code, group, and every item answered.
QByteArray answerInsert(sqlite3* db, const QByteArray& table)
{
    QList<QByteArray> cols = columnsOf(db, table);
    cols.removeAll("ID");
    QByteArray names, marks;
    for (const QByteArray& c : cols) {
        names += (names.isEmpty() ? "" : ",") + quoted(c);
        marks += marks.isEmpty() ? "?" : ",?";
    }
    return "INSERT INTO " + quoted(table) + " (" + names + ") VALUES (" + marks + ")";
}

// N examinees with codes "1".."N", each with an IDE, an Answer and a B2 row, in one transaction.
void fillExaminees(const QString& path, int n)
{
    Connection db(path);
    sqlite3* h = db.handle();
    db.exec("BEGIN");
    {
        Statement ide(h, "INSERT INTO IDE (Code,FName,LName,Jens,Sen,Taahol,Tahsil,Date,Time,\"Group\") "
                         "VALUES (?,?,?,?,?,?,?,?,?,?)");
        Statement answer(h, answerInsert(h, "Answer"));
        Statement b2(h, answerInsert(h, "B2"));
        unsigned seed = 12345;
        auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
        for (int i = 1; i <= n; ++i) {
            const QByteArray code = QByteArray::number(i);
            const QByteArray group = Groups[i % 7];
            ide.bind(1, code)
                .bind(2, FirstNames[i % 8])
                .bind(3, LastNames[i % 7])
                .bind(4, i % 2 ? "مرد" : "زن")
                .bind(5, QByteArray::number(18 + i % 50))
                .bind(6, i % 3 ? "متأهل" : "مجرد")
                .bind(7, "BA")
                .bind(8, "1402/" + QByteArray::number(1 + i % 12) + '/' + QByteArray::number(1 + i % 29))
                .bind(9, "teacher")
                .bind(10, group)
                .run();
            for (Statement* half : {&answer, &b2}) {
                half->bind(1, code).bind(2, group);
                for (int item = 3; item <= half->parameterCount(); ++item)
                    half->bind(item, Answers[next() % 7]);
                half->run();
            }
        }
    }
    db.exec("COMMIT");
}

// ---------------------------------------------------------------------------------------------------------
// Timing.

struct Timing
{
    double median = 0; // microseconds
    double p95 = 0;
};

// One timed action; what runs before and after it in each repetition is not timed.
struct Action
{
    std::function<void()> run;
    std::function<void()> before = {};
    std::function<void()> after = {};
};

double percentile(const std::vector<double>& sorted, double p)
{
    const size_t rank = size_t(std::ceil(p * double(sorted.size())));
    return sorted.at(std::clamp<size_t>(rank, 1, sorted.size()) - 1);
}

Timing measure(const Action& a, int reps, int warmup)
{
    std::vector<double> us;
    us.reserve(size_t(reps));
    for (int i = 0; i < warmup + reps; ++i) {
        if (a.before)
            a.before();
        QElapsedTimer clock;
        clock.start();
        a.run();
        const qint64 ns = clock.nsecsElapsed();
        if (a.after)
            a.after();
        if (i >= warmup)
            us.push_back(double(ns) / 1000.0);
    }
    std::sort(us.begin(), us.end());
    return {percentile(us, 0.5), percentile(us, 0.95)};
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
    std::printf("\n%-40s %12s %12s %12s %7s  %s\n", "operation", "view median", "view p95", "direct med",
                "ratio", "goal met?");
    std::printf("%-40s %13s %13s %13s\n", "", "(µs)", "(µs)", "(µs)"); // µ is two bytes
    std::printf("%s\n", QByteArray(112, '-').constData());
    for (const Line& l : lines) {
        const QByteArray direct = l.direct ? QByteArray::number(l.direct->median, 'f', 1) : "-";
        const QByteArray ratio =
            l.direct ? QByteArray::number(l.view.median / l.direct->median, 'f', 2) : "-";
        std::printf("%-40s %12.1f %12.1f %12s %7s  %s\n", l.name.constData(), l.view.median, l.view.p95,
                    direct.constData(), ratio.constData(),
                    l.miss.isEmpty() ? "yes" : ("NO: " + l.miss).constData());
    }
    QList<QByteArray> misses;
    for (const Line& l : lines) {
        if (!l.miss.isEmpty())
            misses << l.name + ": " + l.miss;
    }
    if (misses.isEmpty()) {
        std::printf("\nALL GOALS MET\n");
    } else {
        std::printf("\nGOALS MISSED:\n");
        for (const QByteArray& m : misses)
            std::printf("  %s\n", m.constData());
    }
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

void warn(const QByteArray& what)
{
    std::fprintf(stderr, "bench_tableview: check failed: %s\n", what.constData());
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

template <typename T> T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QLatin1String(name));
    if (!c) {
        std::fprintf(stderr, "bench_tableview: no control %s\n", name);
        std::exit(1);
    }
    return c;
}

void benchRegistration(int& nextCode, std::vector<Line>& report)
{
    constexpr int Warmup = 5;
    constexpr int Reps = 50;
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
        std::sort(us->begin(), us->end());
        const Timing t{percentile(*us, 0.5), percentile(*us, 0.95)};
        report.push_back({name, t, std::nullopt, registrationMiss(t)});
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QApplication::setQuitOnLastWindowClosed(false);
    Fonts::InstallSubstitutions();
    Dialogs::setRecording(true);

    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;

    const QString previous = QDir::currentPath();
    std::vector<Line> report;
    {
        QTemporaryDir folder;
        if (!folder.isValid() || !QDir::setCurrent(folder.path())) {
            std::fprintf(stderr, "bench_tableview: no temporary folder\n");
            return 0;
        }
        const Result ready = EnsureDatabaseFiles();
        if (!ready) {
            std::fprintf(stderr, "bench_tableview: %s\n", qPrintable(ready.message()));
            return 0;
        }
        const QString path = ResolvePath(DbFiles::Examinees);

        QElapsedTimer clock;
        clock.start();
        fillExaminees(path, n);
        std::printf("bench_tableview: %d examinees in %s, filled in %.1f s (SQLite %s)\n", n,
                    qPrintable(path), double(clock.elapsed()) / 1000.0, sqlite3_libversion());
        std::fflush(stdout);

        int nextCode = n + 1; // codes stay numeric, so the panel's proposal keeps following them
        benchTableView(path, n, nextCode, report);
        benchRegistration(nextCode, report);
        QDir::setCurrent(previous);
    }
    printReport(report);
    return 0;
}
