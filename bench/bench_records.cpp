// bench_records [N]: the examinee list and the rows model on an examinee file of N examinees (100000 unless
// given). Each operation of the window is timed as the user meets it (the handler and the grid's update
// after it), beside the direct SQLite queries that answer the same question.
//
// Run on the offscreen platform; the verdict is in the report, the exit code 1 only when a check failed.

#include "BenchKit.h"
#include "BenchWindows.h"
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

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace {

// In microseconds, like the timings it is compared with: 100000 is the 100 ms of the report's
// heading, and a median of exactly that still passes.
constexpr double GoalUs = 100000.0; // every operation, at the median

using BenchKit::child;
using BenchKit::Connection;
using BenchKit::Statement;
using BenchKit::Timing;

// Runs before, then times run, reps times after a warm-up.
Timing measure(const std::function<void()>& run, int reps, const std::function<void()>& before = {})
{
    // The warm-up is a tenth of the runs but at least two: 200 runs get 20, 40 get 4, and 10 get 2
    // rather than 1.
    return BenchKit::measure(reps, std::max(2, reps / 10), run, before);
}

// One row of the report: an operation through the window or its model, beside the plain queries
// that answer the same question. Only the window side is judged; the direct side is there for
// comparison.
struct Line
{
    QByteArray name;
    Timing window;
    Timing direct;
};

void printReport(const std::vector<Line>& lines, const QList<QByteArray>& failures)
{
    std::vector<BenchKit::Line> table;
    // Failed checks and missed goals end up in one list for the verdict, but a missed goal does
    // not go through failedCheck(), so slowness alone leaves the exit code as it was.
    QList<QByteArray> misses = failures;
    for (const Line& l : lines) {
        const bool met = l.window.median <= GoalUs;
        table.push_back({l.name, l.window, l.direct, met ? "yes" : "NO"});
        if (!met)
            misses << l.name;
    }
    BenchKit::printLines({44, "median", "p95", "under 100 ms?"}, table);
    BenchKit::printVerdict(misses, "GOALS MISSED OR CHECKS FAILED:");
}

// Lets the event loop do what a click or a changed text has queued, such as layout and painting.
// Several passes are made because handling one event may post another. Called inside a timed run,
// its cost counts towards the operation; called in a before step, it keeps leftover work out of
// the next timing.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// ---------------------------------------------------------------------------------------------------------

class Bench
{
public:
    // Prepares the direct queries once, so their timings hold binding and stepping but no parsing.
    // m_rows pages by key (rowid>? with a LIMIT), and the name queries leave out empty names and
    // NULLs, since NULL>'' is not true.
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
        // Must come before window(), which deletes examinees: the full scroll expects to read all
        // m_n rows.
        rowsModel();
        window();
    }

    std::vector<Line> lines;
    QList<QByteArray> failures;

private:
    // Notes the failure and carries on, so the remaining operations are still timed and reported.
    void check(bool ok, const QByteArray& what)
    {
        if (!ok) {
            failures << "check failed: " + what;
            BenchKit::failedCheck();
        }
    }

    // Reads one page of rows after the given rowid and returns how many came. The default is the
    // lowest 64-bit value, so the page starts at the table's first row.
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
            // The same model has been opened again and again by now, so holding just one page also
            // shows that a new open starts afresh instead of adding to the rows it had.
            check(m.rowsHeld() == qMin(m_page, m_n) && rows == m_page, "first page");
            lines.push_back({"rows model: first page", t, d});
        }
        {
            RowsModel m(DbFiles::Examinees, "IDE", columns);
            int rows = 0;
            const Timing t = measure(
                [&] {
                    // Touches one cell in each page, at rows 0, m_page, 2 * m_page and so on,
                    // which is enough to make the model fetch as it goes. The untimed open()
                    // before each run puts it back to its first page; without it, later runs could
                    // find rows already held.
                    for (int row = 0; row < m.rowCount(); row += m_page)
                        (void)m.text(row, 0);
                },
                10, [&] { (void)m.open(); });
            const Timing d = measure([&] { rows = m_all.run(); }, 10);
            check(m.text(m_n - 1, 0).size() > 0 && rows == m_n, "full scroll reads every row");
            lines.push_back({"rows model: full scroll, page by page", t, d});
        }
        {
            DistinctValuesModel names(DbFiles::Examinees, "IDE", "LName");
            int rows = 0;
            const Timing t = measure([&] { (void)names.open(); }, 200);
            const Timing d = measure([&] { rows = m_lastNames.bind(1, qint64(m_page)).run(); }, 200);
            // Seven is the number of different last names in the filled file; the check on opening
            // the window likewise counts on eight first names. Both change with the data that
            // fillExaminees writes.
            check(names.rowCount() == rows && rows == 7, "last names");
            lines.push_back({"name list: first page of last names", t, d});
        }
    }

    void window()
    {
        // Open: the window, its theme, the grid's first page and both name lists.
        int rows = 0;
        // Null at first, so the first delete does nothing. Each later before step removes the
        // previous window outside the timing, and the last one opened stays for the filters and
        // deletions below.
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
        auto* held = w->findChild<RowsModel*>();
        // The grid must report all m_n rows while its model holds only the first page, so an open
        // that loaded the whole table fails here.
        check(grid->model()->rowCount() == m_n && held && held->rowsHeld() == qMin(m_page, m_n) &&
                  rows == m_page + 8 + 7,
              "open shows the first page");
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
            // Whether the filter should find somebody; "Nobody" has to leave the grid empty.
            bool anyone;
        };
        const Filter filters[] = {
            {"filter by first name (Enter)", first, "FName", "Sara", true},
            {"filter by last name (Enter)", last, "LName", "Karimi", true},
            {"filter by group (typed)", group, "Group", "B", true},
            {"filter by first name, nobody", first, "FName", "Nobody", false},
        };
        for (const Filter& f : filters) {
            // A column name cannot be bound as a parameter, so it is joined into the text from the
            // fixed list above; the value itself is bound.
            Statement direct(m_direct.handle(),
                             "SELECT rowid,\"Code\",\"FName\",\"LName\",\"Group\" FROM \"IDE\" "
                             "WHERE \"" +
                                 f.field + "\"=? AND rowid>? ORDER BY rowid LIMIT ?");
            const Timing t = measure(
                [&] {
                    // The group list filters as soon as its text changes, while the name lists
                    // wait for Enter, which the emitted signal stands for.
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
                    // Goes back to group A between runs so that each run changes the filter.
                    // Setting "B" over "B" would emit no change signal, and the run would time
                    // nothing.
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
            // The grid shows the first page of those the direct query finds (fewer than a page on a small
            // file).
            check(qMin(grid->model()->rowCount(), m_page) == rows && (rows > 0) == f.anyone, f.name);
            lines.push_back({"examinee list: " + f.name, t, d});
        }

        // Deletion: from the click to the grid shown again, one examinee after another from the middle.
        auto* code = child<QLineEdit>(w, "Text5");
        auto* remove = child<QPushButton>(w, "Command2");
        // Shared by both deletion timings and not reset between them: with 1000 examinees the
        // window starts at code 500, and the direct deletes go on from the first code it left, so
        // they too find rows to remove.
        int next = m_n / 2;
        const Timing del = measure(
            [&] {
                remove->click();
                settle();
            },
            40,
            [&] {
                code->setText(QString::number(next++));
                // The answer has to be queued before the click, as the confirmation is asked
                // during it. Clearing the record leaves only the last deletion's dialogs for the
                // check below: the question, then the success message.
                Dialogs::setNextAnswer(QMessageBox::Yes);
                Dialogs::clearShown();
            });
        check(Dialogs::shown().size() == 2 &&
                  Dialogs::shown().at(1).text == QStringLiteral("حذف با موفقيت انجام گرفت"),
              "deletion done");
        // Each row is looked up by code and then deleted by rowid, so one row at most goes from
        // each table even where a code occurs twice.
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
                // One transaction makes the three deletes a single commit; without it each would
                // be committed, and synced to disk, by itself.
                m_direct.exec("BEGIN");
                const std::pair<Statement*, Statement*> pairs[] = {
                    {&ideByCode, &ideDelete}, {&b2ByCode, &b2Delete}, {&answerByCode, &answerDelete}};
                for (const auto& [find, erase] : pairs) {
                    // A table with no row for this code is passed over.
                    if (find->bind(1, c).run() == 1)
                        erase->bind(1, find->last()).run();
                }
                m_direct.exec("COMMIT");
                // The window shows its grid again after a deletion, so the direct side reads a
                // page too.
                rows = directPage();
            },
            40);
        lines.push_back({"examinee list: delete one examinee (Yes)", del, delDirect});
        delete w;
    }

    int m_n;
    // Must stay ahead of the statements: members are initialised in the order declared here and
    // each statement is prepared on this connection. Destruction runs the other way, so the
    // statements go first.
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
    BenchKit::WindowApp app(argc, argv);

    // Anything below 1000 is raised to it, as is text that is no number, which atoi reads as 0.
    // The checks want a full first page, and the deletions need enough rows above the middle.
    const int n = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;
    std::vector<Line> lines;
    QList<QByteArray> failures;
    {
        const BenchKit::ScratchFolder folder("bench_records", true);
        if (!folder.ok())
            return 1;
        const QString path = folder.examinees();
        QElapsedTimer clock;
        clock.start();
        BenchKit::fillExaminees(path, n);
        std::printf("bench_records: %d examinees in %s, filled in %.1f s (SQLite %s)\n", n, qPrintable(path),
                    double(clock.elapsed()) / 1000.0, sqlite3_libversion());
        // Shows the line before the long measuring starts, even when the output goes to a pipe or
        // a file.
        std::fflush(stdout);
        Bench bench(path, n);
        bench.run();
        // Copied out because bench ends with this block, before the folder does, and the report is
        // printed after both.
        lines = bench.lines;
        failures = bench.failures;
    }
    printReport(lines, failures);
    return BenchKit::exitCode();
}
