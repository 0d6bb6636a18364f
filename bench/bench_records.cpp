// bench_records [N]: the examinee list and the rows model on an examinee file of N examinees (100000 unless
// given). Each operation of the window is timed as the user meets it (the handler and the grid's update
// after it), beside the direct SQLite queries that answer the same question.
//
// Run on the offscreen platform; the exit code is always 0, the verdict is in the report.

#include "Catalogue.h"
#include "Dialogs.h"
#include "Fonts.h"
#include "FrmCode.h"
#include "RowsModel.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace {

constexpr double GoalUs = 100000.0; // every operation, at the median

[[noreturn]] void die(const char* what, sqlite3* db)
{
    std::fprintf(stderr, "bench_records: %s: %s\n", what, db ? sqlite3_errmsg(db) : "?");
    std::exit(1);
}

volatile size_t g_sink = 0;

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
    void exec(const QByteArray& sql)
    {
        if (sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            die(sql.constData(), m_db);
    }

private:
    sqlite3* m_db = nullptr;
};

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

    Statement& bind(int i, const QByteArray& text)
    {
        sqlite3_bind_text(m_stmt, i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int i, qint64 value)
    {
        sqlite3_bind_int64(m_stmt, i, value);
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
            m_last = sqlite3_column_int64(m_stmt, 0);
        }
        if (rc != SQLITE_DONE)
            die(sqlite3_sql(m_stmt), m_db);
        sqlite3_reset(m_stmt);
        return rows;
    }
    // The first column of the last row run() read.
    qint64 last() const { return m_last; }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    qint64 m_last = 0;
};

// ---------------------------------------------------------------------------------------------------------
// The examinee file: N examinees with codes "1".."N", each with an IDE, an Answer and a B2 row, every
// item answered.

QByteArray answerFill(const char* table, int from, int to, int n)
{
    QByteArray names = "Code,\"Group\"", values = "i, char(65+i%7)";
    for (int item = from; item <= to; ++item) {
        names += ",\"" + QByteArray::number(item) + '"';
        values += ",(i*" + QByteArray::number(item) + ")%7";
    }
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" + QByteArray::number(n) +
           ") INSERT INTO " + table + " (" + names + ") SELECT " + values + " FROM n";
}

void fillExaminees(const QString& path, int n)
{
    Connection db(path);
    db.exec("BEGIN");
    // Eight first names, seven last names: each name is shared by thousands, as in a large clinic.
    db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" + QByteArray::number(n) +
            ") INSERT INTO IDE (Code,FName,LName,Jens,Sen,Taahol,Tahsil,Date,Time,\"Group\") SELECT i, "
            "(CASE i%8 WHEN 0 THEN 'Sara' WHEN 1 THEN 'Nima' WHEN 2 THEN 'Leila' WHEN 3 THEN 'Omid' "
            "WHEN 4 THEN 'Mina' WHEN 5 THEN 'Kian' WHEN 6 THEN 'Parisa' ELSE 'Reza' END), "
            "(CASE i%7 WHEN 0 THEN 'Karimi' WHEN 1 THEN 'Ahmadi' WHEN 2 THEN 'Rostami' WHEN 3 THEN 'Moradi' "
            "WHEN 4 THEN 'Jafari' WHEN 5 THEN 'Hosseini' ELSE 'Sadeghi' END), "
            "'زن', 18+i%50, 'مجرد', 'BA', '1402/01/01', 'teacher', char(65+i%7) FROM n");
    db.exec(answerFill("Answer", 1, 102, n));
    db.exec(answerFill("B2", 103, 205, n));
    db.exec("COMMIT");
}

// ---------------------------------------------------------------------------------------------------------
// Timing and the report.

struct Timing
{
    double median = 0; // microseconds
    double p95 = 0;
};

double percentile(const std::vector<double>& sorted, double p)
{
    const size_t rank = size_t(std::ceil(p * double(sorted.size())));
    return sorted.at(std::clamp<size_t>(rank, 1, sorted.size()) - 1);
}

// Runs before, then times run, reps times after a warm-up.
Timing measure(const std::function<void()>& run, int reps, const std::function<void()>& before = {})
{
    std::vector<double> us;
    const int warmup = std::max(2, reps / 10);
    for (int i = 0; i < warmup + reps; ++i) {
        if (before)
            before();
        QElapsedTimer clock;
        clock.start();
        run();
        const qint64 ns = clock.nsecsElapsed();
        if (i >= warmup)
            us.push_back(double(ns) / 1000.0);
    }
    std::sort(us.begin(), us.end());
    return {percentile(us, 0.5), percentile(us, 0.95)};
}

struct Line
{
    QByteArray name;
    Timing window;
    Timing direct;
};

void printReport(const std::vector<Line>& lines, const QList<QByteArray>& failures)
{
    std::printf("\n%-44s %12s %12s %12s %7s  %s\n", "operation", "median", "p95", "direct med", "ratio",
                "under 100 ms?");
    std::printf("%-44s %13s %13s %13s\n", "", "(µs)", "(µs)", "(µs)");
    std::printf("%s\n", QByteArray(112, '-').constData());
    QList<QByteArray> misses = failures;
    for (const Line& l : lines) {
        const bool met = l.window.median <= GoalUs;
        std::printf("%-44s %12.1f %12.1f %12.1f %7.2f  %s\n", l.name.constData(), l.window.median,
                    l.window.p95, l.direct.median, l.window.median / l.direct.median, met ? "yes" : "NO");
        if (!met)
            misses << l.name;
    }
    if (misses.isEmpty()) {
        std::printf("\nALL GOALS MET\n");
    } else {
        std::printf("\nGOALS MISSED OR CHECKS FAILED:\n");
        for (const QByteArray& m : misses)
            std::printf("  %s\n", m.constData());
    }
}

template <typename T> T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QLatin1String(name));
    if (!c) {
        std::fprintf(stderr, "bench_records: no control %s\n", name);
        std::exit(1);
    }
    return c;
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// ---------------------------------------------------------------------------------------------------------

class Bench
{
public:
    Bench(const QString& path, int n)
        : m_n(n), m_direct(path), m_page(RowsModel::DefaultPageSize),
          m_rows(m_direct.handle(), "SELECT rowid,\"Code\",\"FName\",\"LName\",\"Group\" FROM \"IDE\" WHERE "
                                    "rowid>? ORDER BY rowid LIMIT ?"),
          m_all(m_direct.handle(),
                "SELECT rowid,\"Code\",\"FName\",\"LName\",\"Group\" FROM \"IDE\" ORDER BY rowid"),
          m_firstNames(m_direct.handle(),
                       "SELECT DISTINCT \"FName\" FROM \"IDE\" WHERE \"FName\">'' ORDER BY "
                       "\"FName\" LIMIT ?"),
          m_lastNames(m_direct.handle(), "SELECT DISTINCT \"LName\" FROM \"IDE\" WHERE \"LName\">'' ORDER BY "
                                         "\"LName\" LIMIT ?")
    {
    }

    void run()
    {
        rowsModel();
        window();
    }

    std::vector<Line> lines;
    QList<QByteArray> failures;

private:
    void check(bool ok, const QByteArray& what)
    {
        if (!ok)
            failures << "check failed: " + what;
    }

    int directPage(qint64 after = std::numeric_limits<qint64>::min())
    {
        return m_rows.bind(1, after).bind(2, qint64(m_page)).run();
    }

    void rowsModel()
    {
        const QList<RowsModel::Column> columns{
            {"Code", "کد"}, {"FName", "نام"}, {"LName", "نام خانوادگي"}, {"Group", "گروه"}};
        RowsModel keep(DbFiles::Examinees, "IDE",
                       columns); // holds the file open, as the window's other views do
        check(keep.open().ok(), "rows model open");
        {
            RowsModel m(DbFiles::Examinees, "IDE", columns);
            int rows = 0;
            const Timing t = measure([&] { (void)m.open(); }, 200);
            const Timing d = measure([&] { rows = directPage(); }, 200);
            check(m.rowCount() == m_page && rows == m_page, "first page");
            lines.push_back({"rows model: first page", t, d});
        }
        {
            RowsModel m(DbFiles::Examinees, "IDE", columns);
            int rows = 0;
            const Timing t = measure(
                [&] {
                    while (m.canFetchMore({}))
                        m.fetchMore({});
                },
                10, [&] { (void)m.open(); });
            const Timing d = measure([&] { rows = m_all.run(); }, 10);
            check(m.rowCount() == m_n && rows == m_n, "full scroll reads every row");
            lines.push_back({"rows model: full scroll, page by page", t, d});
        }
        {
            DistinctValuesModel names(DbFiles::Examinees, "IDE", "LName");
            int rows = 0;
            const Timing t = measure([&] { (void)names.open(); }, 200);
            const Timing d = measure([&] { rows = m_lastNames.bind(1, qint64(m_page)).run(); }, 200);
            check(names.rowCount() == rows && rows == 7, "last names");
            lines.push_back({"name list: first page of last names", t, d});
        }
    }

    void window()
    {
        // Open: the window, its theme, the grid's first page and both name lists.
        int rows = 0;
        FrmCode* w = nullptr;
        const Timing open = measure(
            [&] {
                w = new FrmCode;
                w->show();
                settle();
            },
            50, [&] { delete w; });
        const Timing openDirect = measure(
            [&] {
                rows = directPage();
                rows += m_firstNames.bind(1, qint64(m_page)).run();
                rows += m_lastNames.bind(1, qint64(m_page)).run();
            },
            200);
        auto* grid = child<QTableView>(w, "DataGrid1");
        check(grid->model()->rowCount() == m_page && rows == m_page + 8 + 7, "open shows the first page");
        lines.push_back({"examinee list: open (FrmCode shown)", open, openDirect});

        auto* first = child<QComboBox>(w, "DataCombo6");
        auto* last = child<QComboBox>(w, "DataCombo1");
        auto* group = child<QComboBox>(w, "Combo3");
        struct Filter
        {
            QByteArray name;
            QComboBox* list;
            QByteArray field;
            QByteArray value;
            int expected;
        };
        const Filter filters[] = {
            {"filter by first name (Enter)", first, "FName", "Sara", m_page},
            {"filter by last name (Enter)", last, "LName", "Karimi", m_page},
            {"filter by group (typed)", group, "Group", "B", m_page},
            {"filter by first name, nobody", first, "FName", "Nobody", 0},
        };
        for (const Filter& f : filters) {
            Statement direct(m_direct.handle(),
                             "SELECT rowid,\"Code\",\"FName\",\"LName\",\"Group\" FROM \"IDE\" "
                             "WHERE \"" +
                                 f.field + "\"=? AND rowid>? ORDER BY rowid LIMIT ?");
            const Timing t = measure(
                [&] {
                    if (f.list == group) {
                        group->lineEdit()->setText(QString::fromUtf8(f.value));
                    } else {
                        f.list->lineEdit()->setText(QString::fromUtf8(f.value));
                        Q_EMIT f.list->lineEdit()->returnPressed();
                    }
                    settle();
                },
                100,
                [&] {
                    group->lineEdit()->setText("A");
                    settle();
                });
            const Timing d = measure(
                [&] {
                    rows = direct.bind(1, f.value)
                               .bind(2, std::numeric_limits<qint64>::min())
                               .bind(3, qint64(m_page))
                               .run();
                },
                200);
            check(grid->model()->rowCount() == f.expected && rows == f.expected, f.name);
            lines.push_back({"examinee list: " + f.name, t, d});
        }

        // Deletion: from the click to the grid shown again, one examinee after another from the middle.
        auto* code = child<QLineEdit>(w, "Text5");
        auto* remove = child<QPushButton>(w, "Command2");
        int next = m_n / 2;
        const Timing del = measure(
            [&] {
                remove->click();
                settle();
            },
            40,
            [&] {
                code->setText(QString::number(next++));
                Dialogs::setNextAnswer(QMessageBox::Yes);
                Dialogs::clearShown();
            });
        check(Dialogs::shown().size() == 2 &&
                  Dialogs::shown().at(1).text == QStringLiteral("حذف با موفقيت انجام گرفت"),
              "deletion done");
        Statement ideByCode(m_direct.handle(),
                            "SELECT rowid FROM \"IDE\" WHERE \"Code\"=? ORDER BY rowid LIMIT 1");
        Statement b2ByCode(m_direct.handle(),
                           "SELECT rowid FROM \"B2\" WHERE \"Code\"=? ORDER BY rowid LIMIT 1");
        Statement answerByCode(m_direct.handle(),
                               "SELECT rowid FROM \"Answer\" WHERE \"Code\"=? ORDER BY rowid LIMIT 1");
        Statement ideDelete(m_direct.handle(), "DELETE FROM \"IDE\" WHERE rowid=?");
        Statement b2Delete(m_direct.handle(), "DELETE FROM \"B2\" WHERE rowid=?");
        Statement answerDelete(m_direct.handle(), "DELETE FROM \"Answer\" WHERE rowid=?");
        const Timing delDirect = measure(
            [&] {
                const QByteArray c = QByteArray::number(next++);
                m_direct.exec("BEGIN");
                const std::pair<Statement*, Statement*> pairs[] = {
                    {&ideByCode, &ideDelete}, {&b2ByCode, &b2Delete}, {&answerByCode, &answerDelete}};
                for (const auto& [find, erase] : pairs) {
                    if (find->bind(1, c).run() == 1)
                        erase->bind(1, find->last()).run();
                }
                m_direct.exec("COMMIT");
                rows = directPage();
            },
            40);
        lines.push_back({"examinee list: delete one examinee (Yes)", del, delDirect});
        delete w;
    }

    int m_n;
    Connection m_direct;
    int m_page;
    Statement m_rows;
    Statement m_all;
    Statement m_firstNames;
    Statement m_lastNames;
};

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

    const int n = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;
    const QDir program(QCoreApplication::applicationDirPath() + QStringLiteral("/../program"));
    const QString previous = QDir::currentPath();
    std::vector<Line> lines;
    QList<QByteArray> failures;
    {
        QTemporaryDir folder;
        if (!folder.isValid() || !QDir::setCurrent(folder.path())) {
            std::fprintf(stderr, "bench_records: no temporary folder\n");
            return 0;
        }
        // The installation's first theme, so the window pays for its skin as it does for the user.
        for (const QString& skin : program.entryList({QStringLiteral("*.skn")}, QDir::Files))
            QFile::copy(program.filePath(skin), QDir(folder.path()).filePath(skin));
        const Result ready = EnsureDatabaseFiles();
        if (!ready) {
            std::fprintf(stderr, "bench_records: %s\n", qPrintable(ready.message()));
            return 0;
        }
        const QString path = ResolvePath(DbFiles::Examinees);
        QElapsedTimer clock;
        clock.start();
        fillExaminees(path, n);
        std::printf("bench_records: %d examinees in %s, filled in %.1f s (SQLite %s)\n", n, qPrintable(path),
                    double(clock.elapsed()) / 1000.0, sqlite3_libversion());
        std::fflush(stdout);
        Bench bench(path, n);
        bench.run();
        lines = bench.lines;
        failures = bench.failures;
        QDir::setCurrent(previous);
    }
    printReport(lines, failures);
    return 0;
}
