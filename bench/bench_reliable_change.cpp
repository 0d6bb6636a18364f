// bench_reliable_change [N [A]]: the clinic's spread and reliability of the 16 scales over an examinee file
// of N examinees (100000 unless given), every item answered 1 to 6, A of them (a tenth unless given) with
// an archived administration before the current one: worked out from the file (every answer row and every
// archived answer read through the examinee store, then summed), the summing alone over answers already in
// memory, and the figures asked for again with nothing written since (kept, so only the trail's last row is
// read); worked out apart as the comparison window has them (a read-only connection of its own, for a
// thread of its own), and what the window's thread waits for meanwhile. Beside them the direct queries
// that read the same answer rows.
//
// Goal: worked out from the file in under 2 s at the median. The exit code is 1 when a check failed (the
// figures then say nothing), else 0.

#include "BenchKit.h"
#include "Catalogue.h"
#include "ClinicNorms.h"
#include "ExamineeStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
constexpr double GoalUs = 2000000.0;
volatile double g_sink = 0;
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    QTemporaryDir folder;
    if (!folder.isValid() || !QDir::setCurrent(folder.path())) {
        std::fprintf(stderr, "bench_reliable_change: no temporary folder\n");
        return 1;
    }
    if (const Result ready = EnsureDatabaseFiles(); !ready) {
        std::fprintf(stderr, "bench_reliable_change: %s\n", qPrintable(ready.message()));
        return 1;
    }
    const QString path = QDir(folder.path()).absoluteFilePath(ResolvePath(DbFiles::Examinees));
    BenchKit::ExamineeFill fill;
    fill.firstAnswer = '1';
    BenchKit::fillExaminees(path, n, fill);
    const int archived = argc > 2 ? std::max(0, std::min(n, std::atoi(argv[2]))) : n / 10;
    {
        // An earlier administration of every tenth examinee (or as many as asked), all 205 answers.
        BenchKit::Connection db(path);
        db.exec("BEGIN");
        BenchKit::Statement administration(db.handle(),
                                           "INSERT INTO Administration (Code, Number, Date, Mode) "
                                           "VALUES (?, '1', '1401/01/01', 'sheet')");
        BenchKit::Statement answer(db.handle(),
                                   "INSERT INTO AdministrationAnswer (Code, Administration, Item, Value) "
                                   "VALUES (?, '1', ?, ?)");
        const int step = archived > 0 ? n / archived : 0;
        for (int a = 0; a < archived; ++a) {
            const QByteArray code = QByteArray::number(1 + a * step);
            administration.bind(1, code).run();
            for (int item = 1; item <= Questionnaire::ItemCount; ++item)
                answer.bind(1, code)
                    .bind(2, QByteArray::number(item))
                    .bind(3, QByteArray::number(1 + (item + a) % 6))
                    .run();
        }
        db.exec("COMMIT");
    }
    std::printf("bench_reliable_change: %d examinees, %d with an archived administration\n", n, archived);

    std::vector<BenchKit::Line> lines;
    QList<QByteArray> misses;
    const auto verdict = [&](const QByteArray& name, const BenchKit::Timing& t) {
        const bool met = t.median <= GoalUs;
        if (!met)
            misses << name;
        return QByteArray(met ? "met (< 2 s)" : "MISSED (< 2 s)");
    };

    // What the examinee store reads, kept in memory for the summing alone.
    std::vector<Scoring::Responses> all;
    {
        ExamineeStore store;
        const Result read =
            store.forEachByCode(ExamineeFilter(), [&](const Particulars&, const ExamineeAnswers& a) {
                all.push_back(Scoring::ResponsesOf(a));
                return true;
            });
        if (!read || int(all.size()) != n)
            BenchKit::warn("the store did not read every examinee");
    }

    BenchKit::Connection direct(path);
    BenchKit::Statement rows(
        direct.handle(),
        "SELECT * FROM IDE LEFT JOIN Answer a ON a.Code=IDE.Code LEFT JOIN B2 b ON b.Code=IDE.Code");
    BenchKit::Statement archivedRows(direct.handle(),
                                     "SELECT Code, Administration, Item, Value FROM AdministrationAnswer");
    const BenchKit::Timing directRead = BenchKit::measure(5, 1, [&] {
        rows.run();
        archivedRows.run();
    });

    ExamineeStore store;
    Scoring::ClinicStatistics figures;
    const BenchKit::Timing fromFile = BenchKit::measure(5, 1, [&] {
        const ResultOf<Scoring::ClinicStatistics> s = ClinicNorms::compute(store);
        if (!s)
            BenchKit::warn("the figures could not be worked out: " + s.result().message().toUtf8());
        else
            figures = s.value();
    });
    lines.push_back(
        {"worked out from the file", fromFile, directRead, verdict("worked out from the file", fromFile)});
    if (figures[1].examinees != n || !figures[1].sd || !figures[1].alpha)
        BenchKit::warn("not every examinee counted");

    // As the comparison window has them worked out: on a read-only connection of its own, in a thread.
    Scoring::ClinicStatistics apartFigures;
    const ClinicNorms::Source source = ClinicNorms::sourceNow();
    const BenchKit::Timing apart = BenchKit::measure(5, 1, [&] {
        const ResultOf<Scoring::ClinicStatistics> s = ClinicNorms::computeApart(source);
        if (!s)
            BenchKit::warn("the figures could not be worked out apart: " + s.result().message().toUtf8());
        else
            apartFigures = s.value();
    });
    lines.push_back({"worked out apart (own connection)", apart, directRead,
                     verdict("worked out apart (own connection)", apart)});
    for (int k = 0; k < Questionnaire::ScaleCount; ++k) {
        if (apartFigures[k].examinees != figures[k].examinees || apartFigures[k].sd != figures[k].sd ||
            apartFigures[k].alpha != figures[k].alpha)
            BenchKit::warn("the figures worked out apart differ from the store's");
    }
    // What the window's thread waits for after a write: the trail's last row read and the thread started.
    std::vector<double> waits;
    for (int turn = 0; turn < 20; ++turn) {
        ClinicNorms::forget();
        QElapsedTimer t;
        t.start();
        if (ClinicNorms::whenReady(&app, [](const ResultOf<Scoring::ClinicStatistics>&) {}))
            BenchKit::warn("the figures were kept with nothing worked out");
        waits.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    ClinicNorms::forget();
    const BenchKit::Timing handedOver = BenchKit::summarise(waits);
    lines.push_back({"the window's wait after a write", handedOver, std::nullopt, ""});

    const BenchKit::Timing summing = BenchKit::measure(5, 1, [&] {
        Scoring::ScaleSample sample;
        for (const Scoring::Responses& r : all) {
            sample.beginExaminee();
            sample.add(r);
        }
        g_sink = g_sink + *sample.statistics()[0].sd;
    });
    lines.push_back({"summed from answers in memory", summing, std::nullopt, ""});

    bool computed = false;
    if (!ClinicNorms::current(&computed) || !computed)
        BenchKit::warn("the first request did not work the figures out");
    const BenchKit::Timing kept = BenchKit::measure(50, 2, [&] {
        if (!ClinicNorms::current(&computed) || computed)
            BenchKit::warn("the figures were worked out again with nothing written");
    });
    lines.push_back({"asked again, nothing written since", kept, std::nullopt, ""});

    BenchKit::printLines({40, "median", "p95", "goal"}, lines);
    BenchKit::printVerdict(misses);
    QDir::setCurrent(QDir::tempPath());
    return BenchKit::exitCode();
}
