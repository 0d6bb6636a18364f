// bench_examinee [N]: the examinee store on an examinee file of N examinees (100000 unless given). Each
// operation is timed beside the same statements run directly through SQLite, on a connection of its own set
// up as the program's: create, change code, remove, read the answers, save twenty answers.
//
// Goals: within 1.5 times the direct statements and under 20 ms each at the median; the verdict is in the
// report. The exit code is 1 when a check failed (the figures then say nothing), else 0.

#include "BenchKit.h"
#include "Catalogue.h"
#include "ExamineeStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

// Times five store operations against hand-written SQL on a second connection to the same examinee
// file, and judges each by its median. main builds the database in a temporary folder, fills it
// and hands its path to Bench, whose run() goes through the operations in turn. Each operation
// supplies two lambdas, one for the store and one for the direct statements, and measurePair
// alternates them. The two lambdas draw from one counter, so each call moves on to another code.
// Results gather in lines and misses, which main copies out and prints.
constexpr double GoalUs = 20000.0;
constexpr double GoalRatio = 1.5;
constexpr int Reps = 60;

using BenchKit::Connection;
using BenchKit::Statement;
using BenchKit::Timing;

// Times the store's operation and the direct statements turn about, so that a disk that is slower for a
// while slows both alike.
std::pair<Timing, Timing> measurePair(int reps, int warmup, const std::function<void()>& store,
                                      const std::function<void()>& direct)
{
    reps = BenchKit::turns(reps);
    warmup = BenchKit::turns(warmup);
    std::vector<double> a, b;
    // Warm-up rounds run in full and are only left out of the figures, so they use up codes from
    // the callers' counters too. With 5 warm-up and 60 measured rounds, the two sides together
    // make 130 calls.
    for (int i = 0; i < warmup + reps; ++i) {
        for (int side = 0; side < 2; ++side) {
            // Which goes first changes each round.
            const bool storeNow = (side == 0) == (i % 2 == 0);
            QElapsedTimer clock;
            clock.start();
            (storeNow ? store : direct)();
            const double us = double(clock.nsecsElapsed()) / 1000.0;
            if (i >= warmup)
                (storeNow ? a : b).push_back(us);
        }
    }
    // The store's timing comes first, and callers unpack the pair in that order as t and d.
    return {BenchKit::summarise(std::move(a)), BenchKit::summarise(std::move(b))};
}

// Only the code varies. The other nine values are the ones the direct statements in create() and
// changeCode() bind, so a change here must be made there too, or the two sides would write
// different rows.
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

// Twenty answers over both halves, as the answer sheet saves them.
AnswerChanges twentyAnswers(int round)
{
    AnswerChanges changes;
    // Stepping by 11 keeps the items apart: with 205 items, 11 shares no factor with the count, so
    // twenty steps never meet the same item. Round 0 gives items 1, 12, 23 and so on up to 199,
    // then wraps to 5. A repeated item would leave fewer than twenty changes. The ratings cycle
    // through 1 to 6.
    for (int i = 0; i < 20; ++i)
        changes.insert(1 + (round * 7 + i * 11) % Questionnaire::ItemCount,
                       StoredAnswer::rated(1 + (round + i) % 6));
    return changes;
}

// Holds both sides' access to the file and collects the outcome. The store is given no path here,
// while the direct connection gets one, so the current folder must already be the one holding the
// database when a Bench is made.
class Bench
{
public:
    Bench(const QString& path, int n) : m_n(n), m_direct(path) {}

    // The operations change the same file one after another, so they are kept to separate ranges
    // of codes: new ones above n, code changes from 1, removals from n/2, reads and saves from n/4
    // up to n/2.
    void run()
    {
        create();
        changeCode();
        remove();
        answers();
        saveAnswers();
    }

    std::vector<BenchKit::Line> lines;
    QList<QByteArray> misses;

private:
    sqlite3* h() const { return m_direct.handle(); }

    // A failed check both appears in the report and is passed to BenchKit, whereas a missed goal
    // in add() only goes into misses.
    void check(bool ok, const QByteArray& what)
    {
        if (!ok) {
            misses << "check failed: " + what;
            BenchKit::failedCheck();
        }
    }

    void add(const QByteArray& name, const Timing& store, const Timing& direct)
    {
        // A direct median of zero gives a ratio of 0, which leaves only the absolute limit to
        // decide. Otherwise both limits must hold: 900 µs against 500 µs is a ratio of 1.8 and
        // misses, although it is far below 20,000 µs.
        const double ratio = direct.median > 0 ? store.median / direct.median : 0;
        const bool met = store.median <= GoalUs && ratio <= GoalRatio;
        lines.push_back({name, store, direct, met ? "yes" : "NO"});
        if (!met)
            misses << name;
    }

    // The rowid of the first row of a table with a code, as the store finds an examinee's row.
    qint64 firstRow(const QByteArray& table, const QByteArray& code)
    {
        // One lookup statement per table is built on first use and then reused by all the
        // operations.
        auto& s = m_firstRow[table];
        if (!s)
            s = std::make_unique<Statement>(h(), "SELECT rowid FROM " + BenchKit::quoted(table) +
                                                     " WHERE \"Code\"=? ORDER BY rowid LIMIT 1");
        // 0 means that no row has the code; callers compare against it to test whether a code is
        // free or present.
        return s->bind(1, code).run() == 1 ? s->last() : 0;
    }

    void create()
    {
        // Numbering starts just past n, the first code the filled examinees are expected to leave
        // free.
        int next = m_n + 1;
        bool ok = true;
        // The call stands before "&& ok" so that it still runs after an earlier failure; the other
        // way round, later rounds would time nothing. Once false, ok stays false.
        const auto storeSide = [&] { ok = m_store.create(someone(QString::number(next++))) && ok; };
        Statement ide(
            h(), "INSERT INTO \"IDE\" (\"Code\",\"FName\",\"LName\",\"Jens\",\"Sen\",\"Taahol\",\"Tahsil\","
                 "\"Date\",\"Time\",\"Group\") VALUES (?,?,?,?,?,?,?,?,?,?)");
        Statement answer(h(), "INSERT INTO \"Answer\" (\"Code\",\"Group\") VALUES (?,?)");
        Statement b2(h(), "INSERT INTO \"B2\" (\"Code\",\"Group\") VALUES (?,?)");
        const auto directSide = [&] {
            const QByteArray code = QByteArray::number(next++);
            m_direct.exec("BEGIN");
            // The new code must be unused before the rows go in, and the lookup is part of the
            // timed transaction.
            ok = firstRow("IDE", code) == 0 && ok;
            ide.bind(1, code).bind(2, "Sara").bind(3, "Karimi").bind(4, "زن").bind(5, "34").bind(6, "مجرد");
            ide.bind(7, "BA").bind(8, "1402/08/05").bind(9, "teacher").bind(10, "B").run();
            answer.bind(1, code).bind(2, "B").run();
            b2.bind(1, code).bind(2, "B").run();
            m_direct.exec("COMMIT");
        };
        const auto [t, d] = measurePair(Reps, 5, storeSide, directSide);
        check(ok, "create");
        add("create (three rows, one transaction)", t, d);
    }

    void changeCode()
    {
        // Codes are taken from 1 upwards and each gets a "c" appended, as 17 becomes 17c, so a new
        // code cannot collide with a purely numeric one.
        int next = 1;
        bool ok = true;
        const auto storeSide = [&] {
            const QString code = QString::number(next++);
            ok = m_store.changeCode(code, code + QStringLiteral("c")) && ok;
        };
        Statement find(h(),
                       "SELECT \"Code\",\"FName\",\"LName\",\"Jens\",\"Sen\",\"Taahol\",\"Tahsil\",\"Date\","
                       "\"Time\",\"Group\" FROM \"IDE\" WHERE \"Code\"=? ORDER BY rowid LIMIT 1");
        Statement ide(
            h(), "UPDATE \"IDE\" SET \"Code\"=?,\"FName\"=?,\"LName\"=?,\"Jens\"=?,\"Sen\"=?,\"Taahol\"=?,"
                 "\"Tahsil\"=?,\"Date\"=?,\"Time\"=?,\"Group\"=? WHERE rowid=?");
        Statement answer(h(), "UPDATE \"Answer\" SET \"Code\"=? WHERE rowid=?");
        Statement b2(h(), "UPDATE \"B2\" SET \"Code\"=? WHERE rowid=?");
        const auto directSide = [&] {
            const QByteArray code = QByteArray::number(next++);
            const QByteArray to = code + 'c';
            // This read happens before the transaction and its result is not used; it is there for
            // its share of the time.
            find.bind(1, code).run();
            m_direct.exec("BEGIN");
            const qint64 row = firstRow("IDE", code);
            // The old code must exist and the new one must be free in all three tables. A missing
            // row ends the test at once, without the other lookups.
            ok = row != 0 && firstRow("IDE", to) == 0 && firstRow("Answer", to) == 0 &&
                 firstRow("B2", to) == 0 && ok;
            ide.bind(1, to).bind(2, "Sara").bind(3, "Karimi").bind(4, "زن").bind(5, "34").bind(6, "مجرد");
            ide.bind(7, "BA").bind(8, "1402/08/05").bind(9, "teacher").bind(10, "B").bind(11, row).run();
            // The row is looked up by the old code, which this table still holds because only IDE
            // has been updated so far.
            answer.bind(1, to).bind(2, firstRow("Answer", code)).run();
            b2.bind(1, to).bind(2, firstRow("B2", code)).run();
            m_direct.exec("COMMIT");
        };
        const auto [t, d] = measurePair(Reps, 5, storeSide, directSide);
        check(ok, "change code");
        add("change code (three tables, one transaction)", t, d);
    }

    void remove()
    {
        int next = m_n / 2;
        bool ok = true;
        const auto storeSide = [&] { ok = m_store.remove(QString::number(next++)) && ok; };
        Statement ide(h(), "DELETE FROM \"IDE\" WHERE rowid=?");
        Statement b2(h(), "DELETE FROM \"B2\" WHERE rowid=?");
        Statement answer(h(), "DELETE FROM \"Answer\" WHERE rowid=?");
        const auto directSide = [&] {
            const QByteArray code = QByteArray::number(next++);
            m_direct.exec("BEGIN");
            // Each row is found by its code and then deleted by rowid, so only the first row with
            // that code goes from each table.
            ide.bind(1, firstRow("IDE", code)).run();
            b2.bind(1, firstRow("B2", code)).run();
            answer.bind(1, firstRow("Answer", code)).run();
            m_direct.exec("COMMIT");
        };
        const auto [t, d] = measurePair(Reps, 5, storeSide, directSide);
        check(ok, "remove");
        add("remove (three rows, one transaction)", t, d);
    }

    // The codes from n/4 on, in turn, short of n/2 where the removals began.
    int quarterCode(int k) const { return m_n / 4 + k % (m_n / 4); }

    void answers()
    {
        // Reading changes nothing, so codes may come round again: with 1,000 examinees the range
        // holds 250 codes, fewer than the calls made here.
        int next = 0;
        bool ok = true;
        const auto storeSide = [&] {
            const ResultOf<ExamineeAnswers> a = m_store.answers(QString::number(quarterCode(next++)));
            ok = a && a.value().firstHalfStored && a.value().secondHalfStored && ok;
        };
        QByteArray first = "SELECT ", second = "SELECT ";
        for (int item = 1; item <= Questionnaire::ItemCount; ++item) {
            QByteArray& list = Questionnaire::InFirstHalf(item) ? first : second;
            // The list ends in a space only straight after "SELECT ", so the first column gets no
            // comma before it and each later one does. Columns are named by item number.
            list += (list.endsWith(' ') ? "" : ",") + BenchKit::quoted(QByteArray::number(item));
        }
        Statement a(h(), first + " FROM \"Answer\" WHERE \"Code\"=? ORDER BY rowid LIMIT 1");
        Statement b(h(), second + " FROM \"B2\" WHERE \"Code\"=? ORDER BY rowid LIMIT 1");
        const auto directSide = [&] {
            const QByteArray code = QByteArray::number(quarterCode(next++));
            ok = a.bind(1, code).run() == 1 && b.bind(1, code).run() == 1 && ok;
        };
        const auto [t, d] = measurePair(Reps * 5, 20, storeSide, directSide);
        check(ok, "answers");
        add("answers (205, both rows)", t, d);
    }

    void saveAnswers()
    {
        int next = 0;
        bool ok = true;
        const auto storeSide = [&] {
            ok = m_store.saveAnswers(QString::number(quarterCode(next)), twentyAnswers(next)) && ok;
            // Advanced in a statement of its own because the order in which the two arguments
            // above are evaluated is not fixed; both must see the same round.
            ++next;
        };
        // One slot more than there are items, so that an item number, which starts at 1, serves as
        // the index. Slot 0 stays empty and must not be used.
        std::vector<std::unique_ptr<Statement>> updates(Questionnaire::ItemCount + 1);
        for (int item = 1; item <= Questionnaire::ItemCount; ++item)
            updates[size_t(item)] = std::make_unique<Statement>(
                h(), "UPDATE " + BenchKit::quoted(Questionnaire::InFirstHalf(item) ? "Answer" : "B2") +
                         " SET " + BenchKit::quoted(QByteArray::number(item)) + "=? WHERE rowid=?");
        const auto directSide = [&] {
            const QByteArray code = QByteArray::number(quarterCode(next));
            const AnswerChanges changes = twentyAnswers(next++);
            m_direct.exec("BEGIN");
            // Both rowids are looked up once per save, and the updates then pick index 0 for the
            // first half and 1 for the second.
            const qint64 rows[2] = {firstRow("Answer", code), firstRow("B2", code)};
            for (auto it = changes.cbegin(); it != changes.cend(); ++it)
                updates[size_t(it.key())]
                    ->bind(1, it.value().text().toUtf8())
                    .bind(2, rows[Questionnaire::InFirstHalf(it.key()) ? 0 : 1])
                    .run();
            m_direct.exec("COMMIT");
        };
        const auto [t, d] = measurePair(Reps, 5, storeSide, directSide);
        check(ok, "save answers");
        add("save 20 answers (both rows, one transaction)", t, d);
    }

    int m_n;
    // Declared before m_firstRow, so it is destroyed after the cached statements that were built
    // on its handle.
    Connection m_direct;
    ExamineeStore m_store;
    std::map<QByteArray, std::unique_ptr<Statement>> m_firstRow;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The minimum of 1,000 keeps the code ranges apart. There, 130 code changes use 1 to 130,
    // reads and saves 250 to 499, removals 500 to 629, and new examinees start at 1001. Text that
    // is not a number counts as 0 and so also gives 1,000.
    const int n = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;
    QTemporaryDir folder;
    // Must come before the database files are made and the store is used, since both depend on the
    // current folder.
    if (!folder.isValid() || !QDir::setCurrent(folder.path())) {
        std::fprintf(stderr, "bench_examinee: no temporary folder\n");
        return 1;
    }
    if (const Result ready = EnsureDatabaseFiles(); !ready) {
        std::fprintf(stderr, "bench_examinee: %s\n", qPrintable(ready.message()));
        return 1;
    }
    const QString path = QDir(folder.path()).absoluteFilePath(ResolvePath(DbFiles::Examinees));
    QElapsedTimer clock;
    clock.start();
    BenchKit::fillExaminees(path, n);
    std::printf("bench_examinee: %d examinees, filled in %.1f s (SQLite %s)\n", n,
                double(clock.elapsed()) / 1000.0, sqlite3_libversion());
    std::vector<BenchKit::Line> lines;
    QList<QByteArray> misses;
    {
        // The inner block ends the Bench, and with it the connection and statements, before the
        // temporary folder is removed; the results are copied out first.
        Bench bench(path, n);
        bench.run();
        lines = bench.lines;
        misses = bench.misses;
    }
    BenchKit::printLines({46, "store med", "store p95", "goal met?"}, lines);
    BenchKit::printVerdict(misses, "GOALS MISSED OR CHECKS FAILED:");
    // Steps out of the temporary folder before its destructor deletes it, as some platforms refuse
    // to remove the current folder.
    QDir::setCurrent(QDir::tempPath());
    return BenchKit::exitCode();
}
