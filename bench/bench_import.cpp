// bench_import [N]: kelvra-import of N / 10 and of N examinees (100,000 unless given), every item answered,
// from the CSV and from the workbook kelvra-export writes of them, each into an empty clinic, checked and
// written and checked alone (--dry-run); beside sqlite3 loading the same CSV into a table of its own
// (.import), the plain tool's floor. Each run a process of its own, so its time and its peak memory
// (maximum resident set) are its own; the peak memory at both sizes shows whether it grows.
//
// "bench_import --layout FOLDER N" lays out a clinic folder of N examinees alone and keeps it, for a
// profile of kelvra-export or kelvra-import on it.
//
// The verdict is in the report; the exit code is 1 when an import, an export or sqlite3 failed, else 0.

#include "BenchKit.h"
#include "Catalogue.h"
#include "ChildRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using BenchKit::Figures;

namespace {
constexpr double MaxSeconds = 10.0;  // every import of N examinees
constexpr double MaxGrowthMb = 8.0;  // peak memory at N against N / 10
constexpr int Runs = 3;

// The clinic's files in folder, with n examinees.
bool makeClinic(const QString& folder, int n)
{
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder);
    const Result made = EnsureDatabaseFiles();
    QDir::setCurrent(previous);
    if (!made) {
        std::fprintf(stderr, "bench_import: %s\n", qPrintable(made.message()));
        return false;
    }
    if (n > 0)
        BenchKit::fillExaminees(QDir(folder).filePath(QStringLiteral("DB/DB2.mdb")), n);
    return true;
}

struct Size
{
    int n = 0;
    std::unique_ptr<QTemporaryDir> source;
    QString csv;
    QString xlsx;
};

struct Tool
{
    QByteArray name;
    std::function<Figures(const Size&)> run;
    Figures at[2];
};
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--layout") == 0) {
        const QString folder = QString::fromLocal8Bit(argv[2]);
        return QDir().mkpath(folder) && makeClinic(folder, std::max(0, std::atoi(argv[3]))) ? 0 : 1;
    }
    const int n = argc > 1 ? std::max(10, std::atoi(argv[1])) : 100000;
    const QString exporter = QStringLiteral(KELVRA_EXPORT_EXE);
    const QString importer = QStringLiteral(KELVRA_IMPORT_EXE);
    Size sizes[2];
    sizes[0].n = std::max(1, n / 10);
    sizes[1].n = n;
    std::printf("bench_import: filling and exporting %d and %d examinees ...\n", sizes[0].n, sizes[1].n);
    std::fflush(stdout);
    QList<QByteArray> misses;
    for (Size& size : sizes) {
        size.source = std::make_unique<QTemporaryDir>();
        if (!makeClinic(size.source->path(), size.n))
            return 1;
        size.csv = size.source->filePath(QStringLiteral("clinic.csv"));
        size.xlsx = size.source->filePath(QStringLiteral("clinic.xlsx"));
        for (const QString& file : {size.csv, size.xlsx}) {
            const Figures made = BenchKit::runChild({exporter, QStringLiteral("--format"), QFileInfo(file).suffix(),
                                                     QStringLiteral("--output"), file, QStringLiteral("--folder"),
                                                     size.source->path()});
            if (!made.ok) {
                std::fprintf(stderr, "bench_import: kelvra-export of %s failed\n", qPrintable(file));
                return 1;
            }
        }
    }

    // Every run imports into an empty clinic of its own.
    QTemporaryDir scratch;
    const QString target = scratch.filePath(QStringLiteral("clinic"));
    const auto emptyClinic = [&] {
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        if (!makeClinic(target, 0))
            std::exit(1);
    };
    const QString table = scratch.filePath(QStringLiteral("plain.db"));
    std::vector<Tool> tools;
    tools.push_back({"sqlite3 .import csv", [&](const Size& size) {
                         QFile::remove(table);
                         return BenchKit::runChild({QStringLiteral("/usr/bin/sqlite3"), table,
                                                    QStringLiteral(".import --csv '%1' examinees").arg(size.csv)});
                     }, {}});
    for (const char* format : {"csv", "xlsx"}) {
        for (const bool dry : {false, true}) {
            tools.push_back({QByteArray("kelvra-import ") + format + (dry ? " --dry-run" : ""),
                             [&, format, dry](const Size& size) {
                                 emptyClinic();
                                 QStringList args{importer, QStringLiteral("--format"), QLatin1String(format),
                                                  QStringLiteral("--input"),
                                                  QLatin1String(format) == QLatin1String("csv") ? size.csv : size.xlsx,
                                                  QStringLiteral("--folder"), target};
                                 if (dry)
                                     args << QStringLiteral("--dry-run");
                                 return BenchKit::runChild(args);
                             }, {}});
        }
    }
    for (Tool& tool : tools)
        for (int s = 0; s < 2; ++s)
            tool.at[s] = BenchKit::medianOf(Runs, [&] { return tool.run(sizes[s]); });

    const double plain = tools[0].at[1].ms;
    std::printf("\n%-30s %11s %9s %11s %9s %11s\n", "", "ms at N/10", "peak MB", "ms at N", "peak MB", "vs sqlite3");
    for (const Tool& tool : tools) {
        const Figures& small = tool.at[0];
        const Figures& big = tool.at[1];
        std::printf("%-30s %11.0f %9.1f %11.0f %9.1f %11.2f\n", tool.name.constData(), small.ms, small.peakMb, big.ms,
                    big.peakMb, big.ms / plain);
        if (!small.ok || !big.ok) {
            misses << tool.name + " failed";
            BenchKit::failedCheck();
        }
        if (!tool.name.startsWith("kelvra-import"))
            continue;
        if (big.ms > MaxSeconds * 1000)
            misses << tool.name + " over " + QByteArray::number(MaxSeconds) + " s";
        if (big.peakMb - small.peakMb > MaxGrowthMb)
            misses << tool.name + " peak memory grows with the examinees";
    }
    std::printf("(N = %d; CSV %.1f MB, XLSX %.1f MB; medians of %d runs)\n\n", n,
                double(QFileInfo(sizes[1].csv).size()) / 1e6, double(QFileInfo(sizes[1].xlsx).size()) / 1e6,
                BenchKit::turns(Runs));
    BenchKit::printVerdict(misses);
    return BenchKit::exitCode();
}
