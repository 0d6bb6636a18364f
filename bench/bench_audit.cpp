// bench_audit [N] [M]: the audit trail's cost on an examinee file of N examinees (100000 unless given) whose
// trail already holds M rows (1000000 unless given), every row chained.
//
// - The store's writes, each with its audit rows (a registration: 10 rows; a deletion: 10 rows; 20 answers
//   saved: up to 20 rows), timed turn about with the statements the store ran before it kept a trail, run
//   directly through SQLite on a connection of its own set up as the program's: the same writes without
//   the trail. Goals: under 20 ms at the median and within 1.3 times the writes without the trail.
// - The answer sheet's twentieth entry with the save it brings, through the window: under 20 ms at the median.
// - The chain check of the whole trail: under 2 s; and while it runs in its thread, the longest pause of the
//   window's event loop (a 5 ms timer), which should stay near the timer's own period.
//
// Run on the offscreen platform; the verdict is in the report, the exit code 1 only when a check failed.

#include "AuditTrail.h"
#include "BenchKit.h"
#include "BenchWindows.h"
#include "Catalogue.h"
#include "ExamineeStore.h"
#include "Frmpas2.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

// In microseconds, the unit measurePair and twentiethEntry record in, so 20000 is the 20 ms goal.
// It is held against medians, and a single slow write does not fail it.
constexpr double GoalUs = 20000.0;
constexpr double GoalRatio = 1.3;
constexpr double CheckGoalMs = 2000.0;
// Timed rounds for each side. With the 5 warm-up rounds and one code for each side a round, each
// of the three store benchmarks uses 310 codes in a row.
constexpr int Reps = 150;

using BenchKit::child;
using BenchKit::Connection;
using BenchKit::Statement;
using BenchKit::Timing;
using BenchKit::warn;

// m rows of a valid chain, spread over the examinees' codes as a clinic's years of work would leave them.
void fillTrail(const QString& path, int n, qint64 m)
{
    // One transaction around all the rows: without it each insert would be a commit of its own,
    // and filling a million rows would take far longer.
    Connection db(path);
    db.exec("BEGIN");
    Statement insert(db.handle(), "INSERT INTO \"AuditLog\" (\"ID\",\"At\",\"Workstation\",\"User\",\"Action\","
                                  "\"Code\",\"Field\",\"Old\",\"New\",\"Hash\") VALUES (?,?,?,?,?,?,?,?,?,?)");
    // The hash of the row before, fed into the next row's hash. The rows must therefore be made in
    // ID order, one after another.
    QString previous;
    AuditRecord r;
    r.workstation = QStringLiteral("reception");
    r.user = QStringLiteral("nurse");
    r.action = AuditAction::Answer;
    const QDateTime start(QDate(2023, 3, 21), QTime(8, 0), Qt::UTC);
    // The counter is 64 bits wide because of the product below: at id 1000000, id * 7919 is
    // 7919000000, more than 32 bits hold.
    for (qint64 id = 1; id <= m; ++id) {
        r.id = id;
        r.at = start.addSecs(id * 7).toString(Qt::ISODateWithMs);
        // Steps through codes 1 to n with a long stride, so neighbouring rows belong to different
        // examinees: with n = 100000, id 1 gives code 7920 and id 2 gives 15839.
        r.code = QString::number(1 + (id * 7919) % n);
        r.field = QString::number(1 + id % Questionnaire::ItemCount);
        // The old and new ratings lie three apart on the circle of 1 to 6, so every row records a
        // real change: id 1 goes from 2 to 5, id 4 from 5 to 2.
        r.oldValue = QString::number(1 + id % 6);
        r.newValue = QString::number(1 + (id + 3) % 6);
        // Must come after every field of r is set and before the binds: the hash covers the record
        // as it stands here, and the same texts are then written beside it. A field changed in
        // between would leave a row that does not match its hash.
        previous = AuditChain::hashOf(previous, r);
        insert.bind(1, id)
            .bind(2, r.at.toUtf8())
            .bind(3, r.workstation.toUtf8())
            .bind(4, r.user.toUtf8())
            .bind(5, r.action.toUtf8())
            .bind(6, r.code.toUtf8())
            .bind(7, r.field.toUtf8())
            .bind(8, r.oldValue.toUtf8())
            .bind(9, r.newValue.toUtf8()).bind(10, previous.toUtf8()).run();
    }
    db.exec("COMMIT");
}

std::pair<Timing, Timing> measurePair(int reps, int warmup, const std::function<void()>& store,
                                      const std::function<void()>& direct)
{
    reps = BenchKit::turns(reps);
    warmup = BenchKit::turns(warmup);
    std::vector<double> a, b;
    for (int i = 0; i < warmup + reps; ++i) {
        for (int side = 0; side < 2; ++side) {
            const bool storeNow = (side == 0) == (i % 2 == 0);
            QElapsedTimer clock;
            clock.start();
            (storeNow ? store : direct)();
            const double us = double(clock.nsecsElapsed()) / 1000.0;
            if (i >= warmup)
                (storeNow ? a : b).push_back(us);
        }
    }
    return {BenchKit::summarise(std::move(a)), BenchKit::summarise(std::move(b))};
}

Particulars someone(const QString& code)
{
    // The same values that create() binds on its direct side, so both sides write rows of equal
    // content. Change one and the other has to follow, or the ratio compares different writes.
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

AnswerChanges twentyAnswers(int round)
{
    // Depends on the round alone, so a code's changes can be made again from its number. Items go
    // up in steps of 11, wrapped into 1 to ItemCount; ratings run through 1 to 6: in round 0, i =
    // 5 gives 6 and i = 6 gives 1 again.
    AnswerChanges changes;
    for (int i = 0; i < 20; ++i)
        changes.insert(1 + (round * 7 + i * 11) % Questionnaire::ItemCount,
                       StoredAnswer::rated(1 + (round + i) % 6));
    return changes;
}

class StoreBench
{
public:
    StoreBench(const QString& path, int n) : m_n(n), m_direct(path) {}

    std::vector<BenchKit::Line> lines;
    QList<QByteArray> misses;

    void run()
    {
        // Each step works on codes of its own: with 100000 examinees, registrations take 100001 to
        // 100310, deletions 50000 to 50309 and saves 75000 to 75309. A range moved onto another
        // would have the store delete or change examinees that are already gone.
        create();
        remove();
        saveAnswers();
    }

private:
    sqlite3* h() const { return m_direct.handle(); }

    void add(const QByteArray& name, const Timing& store, const Timing& direct, bool ok)
    {
        if (!ok) {
            misses << "check failed: " + name;
            BenchKit::failedCheck();
        }
        const double ratio = direct.median > 0 ? store.median / direct.median : 0;
        const bool met = store.median <= GoalUs && ratio <= GoalRatio;
        lines.push_back({name, store, direct, met ? "yes" : "NO"});
        if (!met)
            misses << name;
    }

    qint64 firstRow(const QByteArray& table, const QByteArray& code)
    {
        // A reference into the map, so that the statement made on a table's first lookup stays
        // there. Later lookups only bind and run it, and preparation is paid once, normally in the
        // warm-up rounds.
        auto& s = m_firstRow[table];
        if (!s)
            s = std::make_unique<Statement>(h(), "SELECT rowid FROM " + BenchKit::quoted(table) +
                                                     " WHERE \"Code\"=? ORDER BY rowid LIMIT 1");
        // 0 stands for no such row. Where a code occurs more than once the lowest rowid is taken.
        return s->bind(1, code).run() == 1 ? s->last() : 0;
    }

    void create()
    {
        // Shared by both sides, each call taking the next number, so no code is registered twice:
        // with 100000 examinees the store takes 100001, the direct side 100002 and then 100003,
        // the store 100004.
        int next = m_n + 1;
        bool ok = true;
        // The call stands before && ok on purpose: the other way round, one failure would
        // short-circuit all later writes and the timings would be of nothing.
        const auto storeSide = [&] { ok = m_store.create(someone(QString::number(next++))) && ok; };
        // Prepared here, outside the timed lambda, so that the direct side is charged for running
        // its statements and not for parsing them.
        Statement ide(
            h(), "INSERT INTO \"IDE\" (\"Code\",\"FName\",\"LName\",\"Jens\",\"Sen\",\"Taahol\",\"Tahsil\","
                 "\"Date\",\"Time\",\"Group\") VALUES (?,?,?,?,?,?,?,?,?,?)");
        Statement answer(h(), "INSERT INTO \"Answer\" (\"Code\",\"Group\") VALUES (?,?)");
        Statement b2(h(), "INSERT INTO \"B2\" (\"Code\",\"Group\") VALUES (?,?)");
        const auto directSide = [&] {
            const QByteArray code = QByteArray::number(next++);
            m_direct.exec("BEGIN");
            // A lookup inside the timed part, which also checks that the code is new; a row
            // already there marks the whole measurement as failed.
            ok = firstRow("IDE", code) == 0 && ok;
            ide.bind(1, code).bind(2, "Sara").bind(3, "Karimi").bind(4, "زن").bind(5, "34").bind(6, "مجرد");
            ide.bind(7, "BA").bind(8, "1402/08/05").bind(9, "teacher").bind(10, "B").run();
            answer.bind(1, code).bind(2, "B").run();
            b2.bind(1, code).bind(2, "B").run();
            m_direct.exec("COMMIT");
        };
        const auto [t, d] = measurePair(Reps, 5, storeSide, directSide);
        add("registration (3 rows + 10 audit rows)", t, d, ok);
    }

    void remove()
    {
        // Starts in the middle of the filled codes, so each deletion finds an examinee with its
        // rows in all three tables.
        int next = m_n / 2;
        bool ok = true;
        const auto storeSide = [&] { ok = m_store.remove(QString::number(next++)) && ok; };
        Statement ide(h(), "DELETE FROM \"IDE\" WHERE rowid=?");
        Statement b2(h(), "DELETE FROM \"B2\" WHERE rowid=?");
        Statement answer(h(), "DELETE FROM \"Answer\" WHERE rowid=?");
        // The store clears a second typing and a verified mark of the code as well, trail or not.
        Statement second(h(), "DELETE FROM \"SecondEntry\" WHERE \"Code\"=?");
        Statement mark(h(), "DELETE FROM \"Verification\" WHERE \"Code\"=?");
        const auto directSide = [&] {
            const QByteArray code = QByteArray::number(next++);
            m_direct.exec("BEGIN");
            // Finds the row by its code, then deletes by rowid, which takes exactly one row even
            // if a code were there twice.
            ide.bind(1, firstRow("IDE", code)).run();
            b2.bind(1, firstRow("B2", code)).run();
            answer.bind(1, firstRow("Answer", code)).run();
            second.bind(1, code).run();
            mark.bind(1, code).run();
            m_direct.exec("COMMIT");
        };
        const auto [t, d] = measurePair(Reps, 5, storeSide, directSide);
        add("deletion (3 rows + 10 audit rows)", t, d, ok);
    }

    void saveAnswers()
    {
        // Codes from n/4 on in turn, short of n/2 where the deletions began.
        const auto code = [this](int k) { return m_n / 4 + k % (m_n / 4); };
        int next = 0;
        bool ok = true;
        const auto storeSide = [&] {
            ok = m_store.saveAnswers(QString::number(code(next)), twentyAnswers(next)) && ok;
            ++next;
        };
        std::vector<std::unique_ptr<Statement>> updates(Questionnaire::ItemCount + 1);
        for (int item = 1; item <= Questionnaire::ItemCount; ++item)
            updates[size_t(item)] = std::make_unique<Statement>(
                h(), "UPDATE " + BenchKit::quoted(Questionnaire::InFirstHalf(item) ? "Answer" : "B2") +
                         " SET " + BenchKit::quoted(QByteArray::number(item)) + "=? WHERE rowid=?");
        const auto directSide = [&] {
            const QByteArray examinee = QByteArray::number(code(next));
            const AnswerChanges changes = twentyAnswers(next++);
            m_direct.exec("BEGIN");
            const qint64 rows[2] = {firstRow("Answer", examinee), firstRow("B2", examinee)};
            // Whether the sheet was verified, which a changed answer undoes: the store asks, trail or not.
            ok = firstRow("Verification", examinee) == 0 && ok;
            for (auto it = changes.cbegin(); it != changes.cend(); ++it)
                updates[size_t(it.key())]
                    ->bind(1, it.value().text().toUtf8())
                    .bind(2, rows[Questionnaire::InFirstHalf(it.key()) ? 0 : 1])
                    .run();
            m_direct.exec("COMMIT");
        };
        const auto [t, d] = measurePair(Reps, 5, storeSide, directSide);
        add("save 20 answers (+ up to 20 audit rows)", t, d, ok);
    }

    int m_n;
    Connection m_direct;
    ExamineeStore m_store;
    // Declared after m_direct so that it is destroyed before it: the statements belong to that
    // connection and must be finalised while it is still open.
    std::map<QByteArray, std::unique_ptr<Statement>> m_firstRow;
};

// The twentieth entry of the answer sheet with its save, as bench_questionnaire times it.
Timing twentiethEntry(int n)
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
    // Two saves to warm up, then the timed ones.
    for (int i = 0; i < (2 + BenchKit::turns(38)) * 20; ++i) {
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
        const double us = double(clock.nsecsElapsed()) / 1000.0;
        QCoreApplication::processEvents();
        if (i >= 40 && twentieth)
            saving.push_back(us);
    }
    // A message means a save was refused, and then its time says nothing.
    for (const Dialogs::Shown& s : Dialogs::shown())
        warn("message during the answer sheet: " + s.text.toUtf8());
    Dialogs::clearShown();
    delete w;
    return BenchKit::summarise(std::move(saving));
}

} // namespace

int main(int argc, char* argv[])
{
    BenchKit::WindowApp app(argc, argv);
    const int n = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;
    const qint64 m = argc > 2 ? std::max<qint64>(1000, std::atoll(argv[2])) : 1000000;
    QList<QByteArray> misses;
    const BenchKit::ScratchFolder folder("bench_audit");
    if (!folder.ok())
        return 1;
    QElapsedTimer clock;
    clock.start();
    BenchKit::fillExaminees(folder.examinees(), n, {false, '1', '6'});
    fillTrail(folder.examinees(), n, m);
    std::printf("bench_audit: %d examinees, %lld audit rows, filled in %.1f s (SQLite %s)\n", n, m,
                double(clock.elapsed()) / 1000.0, sqlite3_libversion());
    std::fflush(stdout);

    std::vector<BenchKit::Line> lines;
    {
        StoreBench bench(folder.examinees(), n);
        bench.run();
        lines = bench.lines;
        misses << bench.misses;
    }
    const Timing entry = twentiethEntry(n);
    const bool entryMet = entry.median <= GoalUs;
    lines.push_back({"answer sheet: twentieth entry with its save", entry, std::nullopt, entryMet ? "yes" : "NO"});
    if (!entryMet)
        misses << "answer sheet: twentieth entry with its save";
    BenchKit::printLines({46, "with trail med", "with trail p95", "goal met?"}, lines);

    // The chain check, alone and then in its thread under a running event loop.
    std::vector<double> alone;
    qint64 rows = 0;
    for (int i = 0; i < 3; ++i) {
        clock.restart();
        const auto found = AuditChain::check(folder.examinees(), nullptr, &rows);
        alone.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (!found || found.value()) {
            misses << "check failed: the chain of the filled trail";
            BenchKit::failedCheck();
        }
    }
    std::sort(alone.begin(), alone.end());
    const double checkMs = alone[1];
    AuditCheck check;
    QSignalSpy finished(&check, &AuditCheck::finished);
    QTimer tick;
    tick.setInterval(5);
    QElapsedTimer sinceTick;
    double longestGapMs = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestGapMs = std::max(longestGapMs, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    clock.restart();
    sinceTick.start();
    tick.start();
    check.start({DbFiles::Examinees});
    while (finished.isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double threadMs = double(clock.nsecsElapsed()) / 1e6;
    tick.stop();
    std::printf("\nchain check of %lld rows: %.0f ms (median of 3), goal under %.0f ms: %s\n", rows, checkMs,
                CheckGoalMs, checkMs <= CheckGoalMs ? "yes" : "NO");
    std::printf("chain check in its thread beside the window: %.0f ms; longest pause of a 5 ms timer meanwhile: "
                "%.1f ms\n",
                threadMs, longestGapMs);
    if (checkMs > CheckGoalMs)
        misses << "chain check of the trail";
    if (longestGapMs > 50)
        misses << "the window paused during the chain check";
    BenchKit::printVerdict(misses, "GOALS MISSED OR CHECKS FAILED:");
    return BenchKit::exitCode();
}
