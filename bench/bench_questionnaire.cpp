// bench_questionnaire [N]: how the answer sheet and the test window fare on an examinee file of N examinees
// (100000 unless given), every one with all 205 items answered. Times what the operator waits for: the
// selection of an examinee (all 205 boxes filled), one typed entry (stored, counted, focus moved, no write),
// the twentieth entry with the save it brings, and the test window's Next (both answer rows written).
//
// Goals: selection under 30 ms and one entry under 2 ms at p95; the twentieth entry with its save under
// 20 ms at the median. Run on the offscreen platform; the verdict is in the report, the exit code 1 only
// when a check failed.

#include "BenchKit.h"
#include "BenchWindows.h"
#include "Catalogue.h"
#include "Dialogs.h"
#include "Fonts.h"
#include "FrmTest.h"
#include "Frmpas2.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using BenchKit::child;
using BenchKit::summarise;
using BenchKit::Timing;
using BenchKit::warn;

struct Line
{
    const char* name;
    Timing t;
    double goalUs; // 0 for none
    // Judged at the median: a write waits for the disk's sync, whose tail is the machine's, not ours.
    bool atMedian = false;
};

void benchAnswerSheet(const QString& path, int n, std::vector<Line>& report)
{
    const BenchKit::Connection direct(path);
    BenchKit::Statement firstItem(direct.handle(), "SELECT \"1\" FROM \"Answer\" WHERE \"Code\"=?");
    auto* w = new Frmpas2;
    w->show();
    QCoreApplication::processEvents();
    auto* code = child<QLineEdit>(w, QStringLiteral("Text4"));
    auto* select = child<QPushButton>(w, QStringLiteral("Command1"));
    auto* save = child<QPushButton>(w, QStringLiteral("Command4"));

    // Selection: examinees spread over the file, every box refilled each time.
    std::vector<double> selecting;
    const int warmup = BenchKit::turns(20);
    for (int i = 0; i < warmup + BenchKit::turns(200); ++i) {
        const QString c = QString::number(1 + (i * 7919) % n);
        code->setText(c);
        QElapsedTimer clock;
        clock.start();
        select->click();
        const double us = double(clock.nsecsElapsed()) / 1000.0;
        QCoreApplication::processEvents();
        // The first box shows the examinee's own first answer.
        if (firstItem.bind(1, c.toUtf8()).run() != 1 ||
            child<QLineEdit>(w, QStringLiteral("Txt1_1"))->text() != QString::number(firstItem.last()))
            warn("selected " + c.toUtf8());
        if (i >= warmup)
            selecting.push_back(us);
    }
    report.push_back({"answer sheet: select an examinee (205 boxes)", summarise(selecting), 30000});

    // Entries typed one after another from box 1, the focus following; every twentieth brings a save.
    std::vector<double> entries, saving;
    child<QLineEdit>(w, QStringLiteral("Txt1_1"))->setFocus();
    QCoreApplication::processEvents();
    // Two saves' worth of entries to warm up, then the timed ones.
    for (int i = 0; i < (2 + BenchKit::turns(38)) * 20; ++i) {
        QWidget* focus = w->focusWidget();
        if (!focus || focus->objectName() == QLatin1String("Txt1_205")) {
            save->click(); // untimed, starts the count again
            child<QLineEdit>(w, QStringLiteral("Txt1_1"))->setFocus();
            focus = w->focusWidget();
        }
        auto* box = static_cast<QLineEdit*>(focus);
        box->selectAll();
        // A digit other than the one shown, so that every key is an entry.
        const int shown = box->text().isEmpty() ? 0 : box->text().toInt();
        const bool twentieth = w->entryCount() == 19;
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(box, Qt::Key(Qt::Key_1 + shown % 6));
        const double us = double(clock.nsecsElapsed()) / 1000.0;
        QCoreApplication::processEvents();
        if (i >= 40)
            (twentieth ? saving : entries).push_back(us);
    }
    report.push_back({"answer sheet: one entry, no write", summarise(entries), 2000});
    report.push_back({"answer sheet: twentieth entry with its save", summarise(saving), 20000, true});
    for (const Dialogs::Shown& s : Dialogs::shown()) {
        if (s.kind == QLatin1String("message"))
            warn("message during the answer sheet: " + s.text.toUtf8());
    }
    Dialogs::clearShown();
    delete w;
}

void benchTestWindow(int n, std::vector<Line>& report)
{
    auto* w = new FrmTest;
    Dialogs::setNextInput(QString::number(n / 2));
    if (!w->runFromMain(nullptr))
        warn("test window not shown");
    child<QPushButton>(w, QStringLiteral("Command1"))->click();
    auto* next = child<QPushButton>(w, QStringLiteral("CmdNext"));
    auto* number = child<QLineEdit>(w, QStringLiteral("Text6"));
    std::vector<double> steps;
    const int warmup = BenchKit::turns(20);
    for (int i = 0; i < warmup + BenchKit::turns(200); ++i) {
        child<QRadioButton>(w, QStringLiteral("Option%1").arg(1 + i % 6))->click();
        QElapsedTimer clock;
        clock.start();
        next->click();
        const double us = double(clock.nsecsElapsed()) / 1000.0;
        QCoreApplication::processEvents();
        if (number->text() == QLatin1String("205"))
            number->setText(QStringLiteral("1"));
        if (i >= warmup)
            steps.push_back(us);
    }
    report.push_back({"test window: answer, then Next (writes both rows)", summarise(steps), 0});
    delete w;
}

} // namespace

int main(int argc, char* argv[])
{
    BenchKit::WindowApp app(argc, argv);

    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    std::vector<Line> report;
    {
        const BenchKit::ScratchFolder folder("bench_questionnaire");
        if (!folder.ok())
            return 1;
        QElapsedTimer clock;
        clock.start();
        // Short IDE rows; every answer one of the six choices, 1 to 6.
        BenchKit::fillExaminees(folder.examinees(), n, {false, '1', '6'});
        std::printf("bench_questionnaire: %d examinees, filled in %.1f s (SQLite %s)\n", n,
                    double(clock.elapsed()) / 1000.0, sqlite3_libversion());
        std::fflush(stdout);
        benchAnswerSheet(folder.examinees(), n, report);
        benchTestWindow(n, report);
    }

    std::printf("\n%-52s %12s %12s  %s\n", "operation", "median (µs)", "p95 (µs)", "goal met?");
    std::printf("%s\n", QByteArray(96, '-').constData());
    QList<QByteArray> misses;
    for (const Line& l : report) {
        QByteArray verdict = "-";
        if (l.goalUs > 0) {
            const double judged = l.atMedian ? l.t.median : l.t.p95;
            verdict = judged <= l.goalUs ? (l.atMedian ? "yes (median)" : "yes (p95)") : "NO";
            if (judged > l.goalUs)
                misses << QByteArray(l.name) + (l.atMedian ? ": median " : ": p95 ") +
                              QByteArray::number(judged / 1000.0, 'f', 2) + " ms > " +
                              QByteArray::number(l.goalUs / 1000.0, 'f', 0) + " ms";
        }
        std::printf("%-52s %12.1f %12.1f  %s\n", l.name, l.t.median, l.t.p95, verdict.constData());
    }
    BenchKit::printVerdict(misses);
    return BenchKit::exitCode();
}
