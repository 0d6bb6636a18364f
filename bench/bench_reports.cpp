// bench_reports [RUNS]: how long each printed report takes to become a PDF file (20 runs unless given),
// first run apart (it loads the fonts and draws the decoration pictures once), and how long a preview
// takes to open with its pages made.
//
// Run on the offscreen platform; the verdict is in the report, the exit code 1 only when a step or a check
// failed.

#include "Fonts.h"
#include "Report.h"
#include "ReportPreview.h"
#include "ReportSample.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {
// Runs each report through time(), prints one table row per operation and ends with a verdict
// line. The PDF cases are built up front from the Sample data, two of them altered, and each is
// written repeatedly to one path in a temporary folder. Two flags gather the outcome: met drops
// when a PDF case reaches the limit, failed when a write or a preview goes wrong. Previews are
// timed the same way but have no part in the verdict.
constexpr double GoalMs = 300; // each report's PDF, at p95

struct Figures
{
    double first;
    double median;
    double p95;
};

// Calls once() runs + 1 times: the first call is kept out of the sorted samples, so start-up cost
// cannot shift the median or p95. runs must be at least 1, because at() computes size() - 1 and
// needs a sample to return.
Figures time(int runs, const std::function<void()>& once)
{
    QElapsedTimer t;
    t.start();
    once();
    const double first = t.nsecsElapsed() / 1e6;
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        t.restart();
        once();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    // Picks the sample nearest to rank q: with 20 samples, 0.5 gives index 10 (9.5 + 0.5) and 0.95
    // gives index 18 (18.05 + 0.5, cut down), so the slowest run is left out.
    const auto at = [&ms](double q) {
        return ms[std::min(ms.size() - 1, size_t(q * (ms.size() - 1) + 0.5))];
    };
    return {first, at(0.5), at(0.95)};
}

QByteArray logo()
{
    QImage image(480, 240, QImage::Format_RGB32);
    image.fill(QColor(0x1f, 0x6f, 0x8b));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

QString longList(int first, int last)
{
    QString s;
    for (int item = first; item <= last; ++item)
        s += QStringLiteral(" %1,").arg(item);
    return s;
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Fonts::InstallSubstitutions();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));

    DR2 withLogo = Sample::itemLists();
    withLogo.logo = logo();
    withLogo.logoShown = true;
    DR2 everySix = Sample::itemLists();
    // The 16 ranges follow one another without gap or overlap from 1 to 205, so each item lands in
    // exactly one list. The loop below indexes them by scale, so ReportScaleCount must not exceed
    // 16.
    const int ranges[16][2] = {{1, 9},     {10, 27},   {28, 44},   {45, 54},   {55, 69},   {70, 78},
                               {79, 87},   {88, 102},  {103, 116}, {117, 127}, {128, 137}, {138, 154},
                               {155, 163}, {164, 179}, {180, 190}, {191, 205}};
    for (int n = 0; n < ReportScaleCount; ++n) {
        everySix.rated5[n].clear();
        everySix.rated6[n] = longList(ranges[n][0], ranges[n][1]);
    }

    struct Case
    {
        const char* name;
        Report report;
    };
    // Built before the clock starts, so the PDF rows time writePdf() alone and not the making of
    // the Report.
    const Case cases[] = {
        {"score report", Report(Sample::scoreReport())},
        {"item-lists report", Report(Sample::itemLists())},
        {"item-lists report with a logo", Report(withLogo)},
        {"item-lists report, every item rated 6", Report(everySix)},
    };

    std::printf("bench_reports: %d runs each, milliseconds\n\n", runs);
    std::printf("| operation | first | median | p95 | PDF size |\n|---|---:|---:|---:|---:|\n");
    bool met = true, failed = false;
    for (const Case& c : cases) {
        const Figures f = time(runs, [&] {
            if (!c.report.writePdf(path)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                failed = true;
            }
        });
        met = met && f.p95 < GoalMs;
        // Each run writes to the same path, so the size is that of the last PDF, in whole units of
        // 1024 bytes.
        std::printf("| PDF of the %s | %.1f | %.1f | %.1f | %lld kB |\n", c.name, f.first, f.median, f.p95,
                    QFileInfo(path).size() / 1024);
    }
    // Parent handed to both kinds of preview. It is declared outside the loop so that it outlives
    // them.
    QWidget scoring;
    for (const bool score : {true, false}) {
        // Here the sample data is built inside the timed call, and so is the deletion of the
        // preview; both count towards the figures. A preview passes only with exactly one page.
        const Figures f = time(runs, [&] {
            ReportPreview* p = score ? Reports::OpenScoreReport(&scoring, true, Sample::scoreReport())
                                     : Reports::OpenItemListsReport(&scoring, Sample::itemLists());
            if (!p || p->preview()->pageCount() != 1) {
                std::fprintf(stderr, "preview did not open\n");
                failed = true;
            }
            delete p;
        });
        std::printf("| preview of the %s opened | %.1f | %.1f | %.1f | |\n",
                    score ? "score report" : "item-lists report", f.first, f.median, f.p95);
    }
    std::printf("\ngoal: each PDF under %.0f ms at p95: %s\n", GoalMs, met ? "met" : "NOT MET");
    return failed ? 1 : 0;
}
