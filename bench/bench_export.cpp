// bench_export [N]: kelvra-export of N / 10 and of N examinees (100,000 unless given) with every item
// answered to each format, beside sqlite3 -csv of the same joined rows and Python's xlsxwriter writing
// them to a workbook (its constant-memory mode, answers as numbers); each run a process of its own, so its
// time and its peak memory (maximum resident set) are its own. The peak memory at both sizes shows whether
// it grows with the examinees.
//
// The verdict is in the report; the exit code is 1 when an export, sqlite3 or Python failed, else 0.

#include "BenchKit.h"
#include "Catalogue.h"
#include "ChildRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using BenchKit::Figures;

namespace {
constexpr double MaxCsvRatio = 3.0; // kelvra-export csv against sqlite3 -csv
constexpr double MaxSeconds = 10.0; // every format
constexpr double MaxGrowthMb = 8.0; // peak memory at N against N / 10
constexpr int Runs = 3;

// The joined rows of the export, as one statement for sqlite3.
QString joinedRows()
{
    QStringList columns{"IDE.Code", "IDE.FName", "IDE.LName", "IDE.Jens", "IDE.Sen", "IDE.Taahol", "IDE.Tahsil",
                        "IDE.Date", "IDE.Time", "IDE.\"Group\""};
    for (int i = 1; i <= 205; ++i)
        columns << QStringLiteral("%1.\"%2\"").arg(i <= 102 ? "a" : "b").arg(i);
    return QStringLiteral("SELECT %1 FROM IDE LEFT JOIN Answer a ON a.rowid=(SELECT rowid FROM Answer WHERE "
                          "Code=IDE.Code ORDER BY rowid LIMIT 1) LEFT JOIN B2 b ON b.rowid=(SELECT rowid FROM B2 "
                          "WHERE Code=IDE.Code ORDER BY rowid LIMIT 1) ORDER BY IDE.Code, IDE.rowid;")
        .arg(columns.join(QLatin1Char(',')));
}

QString makeFolder(QTemporaryDir& dir, int n)
{
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const Result made = EnsureDatabaseFiles();
    QDir::setCurrent(previous);
    if (!made) {
        std::fprintf(stderr, "bench_export: %s\n", qPrintable(made.message()));
        std::exit(1);
    }
    BenchKit::fillExaminees(dir.filePath(QStringLiteral("DB/DB2.mdb")), n);
    return dir.path();
}

// Python's xlsxwriter writing the joined rows as sqlite3 reads them: the particulars as text, the answers
// as numbers, in its constant-memory mode.
const char* const PythonXlsx = R"(import sqlite3, sys, xlsxwriter
con = sqlite3.connect(sys.argv[1])
wb = xlsxwriter.Workbook(sys.argv[2], {'constant_memory': True})
ws = wb.add_worksheet('Examinees')
for r, row in enumerate(con.execute(sys.argv[3])):
    ws.write_row(r, 0, [v if i < 10 or v is None else int(v) for i, v in enumerate(row)])
wb.close()
)";

struct Size
{
    int n = 0;
    std::unique_ptr<QTemporaryDir> dir;
    QString folder;
};

struct Tool
{
    QByteArray name;
    std::function<Figures(const QString& folder)> run;
    Figures at[2];
};
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(10, std::atoi(argv[1])) : 100000;
    const QString exporter = QStringLiteral(KELVRA_EXPORT_EXE);
    QTemporaryDir out;
    Size sizes[2];
    sizes[0].n = std::max(1, n / 10);
    sizes[1].n = n;
    std::printf("bench_export: filling %d and %d examinees ...\n", sizes[0].n, sizes[1].n);
    std::fflush(stdout);
    for (Size& size : sizes) {
        size.dir = std::make_unique<QTemporaryDir>();
        size.folder = makeFolder(*size.dir, size.n);
    }
    const auto database = [](const QString& folder) { return QDir(folder).filePath(QStringLiteral("DB/DB2.mdb")); };

    std::vector<Tool> tools;
    tools.push_back({"sqlite3 -csv (joined)", [&](const QString& folder) {
                         return BenchKit::runChild({QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                                    QStringLiteral("sqlite3 -csv '%1' \"$0\" > '%2'")
                                                        .arg(database(folder), out.filePath(QStringLiteral("sqlite.csv"))),
                                                    joinedRows()});
                     }, {}});
    tools.push_back({"Python xlsxwriter", [&](const QString& folder) {
                         return BenchKit::runChild({QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"),
                                                    QLatin1String(PythonXlsx), database(folder),
                                                    out.filePath(QStringLiteral("python.xlsx")), joinedRows()});
                     }, {}});
    for (const char* format : {"csv", "xlsx", "sav", "dta"}) {
        tools.push_back({QByteArray("kelvra-export ") + format, [&, format](const QString& folder) {
                             return BenchKit::runChild({exporter, QStringLiteral("--format"), QLatin1String(format),
                                                        QStringLiteral("--output"),
                                                        out.filePath(QStringLiteral("export.") + QLatin1String(format)),
                                                        QStringLiteral("--folder"), folder});
                         }, {}});
    }
    for (Tool& tool : tools)
        for (int s = 0; s < 2; ++s)
            tool.at[s] = BenchKit::medianOf(Runs, [&] { return tool.run(sizes[s].folder); });

    const double direct = tools[0].at[1].ms;
    std::printf("\n%-24s %11s %9s %11s %9s %11s\n", "", "ms at N/10", "peak MB", "ms at N", "peak MB", "vs sqlite3");
    QList<QByteArray> misses;
    for (const Tool& tool : tools) {
        const Figures& small = tool.at[0];
        const Figures& big = tool.at[1];
        const double ratio = big.ms / direct;
        std::printf("%-24s %11.0f %9.1f %11.0f %9.1f %11.2f\n", tool.name.constData(), small.ms, small.peakMb, big.ms,
                    big.peakMb, ratio);
        if (!small.ok || !big.ok) {
            misses << tool.name + " failed" + (tool.name.startsWith("Python") ? " (is python3-xlsxwriter installed?)" : "");
            BenchKit::failedCheck();
        }
        if (!tool.name.startsWith("kelvra-export"))
            continue;
        if (big.ms > MaxSeconds * 1000)
            misses << tool.name + " over " + QByteArray::number(MaxSeconds) + " s";
        if (tool.name.endsWith("csv") && ratio > MaxCsvRatio)
            misses << "csv over " + QByteArray::number(MaxCsvRatio) + " times sqlite3 -csv";
        if (big.peakMb - small.peakMb > MaxGrowthMb)
            misses << tool.name + " peak memory grows with the examinees";
    }
    std::printf("(N = %d; medians of %d runs)\n\n", n, BenchKit::turns(Runs));
    BenchKit::printVerdict(misses);
    return BenchKit::exitCode();
}
