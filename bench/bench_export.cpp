// bench_export [N]: kelvra-export of N examinees with every item answered (100,000 unless given) to each
// format, beside sqlite3 -csv of the same joined rows; each run a process of its own, so its time and its
// peak memory (maximum resident set) are its own. Then the peak memory of each format at N / 10 examinees,
// to show that it does not grow with their number.
//
// The verdict is in the report; the exit code is 1 when an export or sqlite3 failed, else 0.

#include "BenchKit.h"
#include "Catalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <fcntl.h>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr double MaxCsvRatio = 3.0; // kelvra-export csv against sqlite3 -csv
constexpr double MaxSeconds = 10.0; // every format
constexpr double MaxGrowthMb = 8.0; // peak memory at N against N / 10
constexpr int Runs = 3;

struct Figures
{
    double ms = 0;
    double peakMb = 0;
    bool ok = false;
};

// Runs argv to its end: wall time and the child's maximum resident set.
Figures runChild(const QStringList& args)
{
    std::vector<QByteArray> bytes;
    for (const QString& a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        // The exporter's line of success would only clutter the report.
        if (const int null = open("/dev/null", O_WRONLY); null >= 0)
            dup2(null, STDOUT_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Figures f;
    f.ms = double(t.nsecsElapsed()) / 1e6;
    f.peakMb = double(usage.ru_maxrss) / 1024.0;
    f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return f;
}

Figures medianOf(const std::function<Figures()>& run)
{
    std::vector<Figures> all;
    for (int i = 0; i < BenchKit::turns(Runs); ++i)
        all.push_back(run());
    std::sort(all.begin(), all.end(), [](const Figures& a, const Figures& b) { return a.ms < b.ms; });
    Figures m = all[all.size() / 2];
    m.ok = std::all_of(all.begin(), all.end(), [](const Figures& f) { return f.ok; });
    return m;
}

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
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(10, std::atoi(argv[1])) : 100000;
    const QString exporter = QStringLiteral(KELVRA_EXPORT_EXE);
    QTemporaryDir big, small, out;
    std::printf("bench_export: filling %d and %d examinees ...\n", n, n / 10);
    std::fflush(stdout);
    const QString bigFolder = makeFolder(big, n);
    const QString smallFolder = makeFolder(small, n / 10);

    const QString csvOut = out.filePath(QStringLiteral("sqlite.csv"));
    const Figures direct = medianOf([&] {
        return runChild({QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                         QStringLiteral("sqlite3 -csv '%1' \"$0\" > '%2'")
                             .arg(QDir(bigFolder).filePath(QStringLiteral("DB/DB2.mdb")), csvOut),
                         joinedRows()});
    });
    std::printf("\n%-24s %10s %10s %10s %12s\n", "", "median ms", "peak MB", "vs sqlite3", "peak MB N/10");
    std::printf("%-24s %10.0f %10.1f %10s %12s\n", "sqlite3 -csv (joined)", direct.ms, direct.peakMb, "1.00", "");
    QList<QByteArray> misses;
    if (!direct.ok) {
        misses << "sqlite3 -csv failed (is the sqlite3 program installed?)";
        BenchKit::failedCheck();
    }
    for (const char* format : {"csv", "xlsx", "sav"}) {
        const QString target = out.filePath(QStringLiteral("export.") + QLatin1String(format));
        const auto exportOf = [&](const QString& folder) {
            return runChild({exporter, QStringLiteral("--format"), QLatin1String(format), QStringLiteral("--output"),
                             target, QStringLiteral("--folder"), folder});
        };
        const Figures f = medianOf([&] { return exportOf(bigFolder); });
        const Figures s = exportOf(smallFolder);
        const double ratio = f.ms / direct.ms;
        std::printf("%-24s %10.0f %10.1f %10.2f %12.1f\n",
                    qPrintable(QStringLiteral("kelvra-export %1").arg(QLatin1String(format))), f.ms, f.peakMb,
                    ratio, s.peakMb);
        if (!f.ok || !s.ok) {
            misses << QByteArray("kelvra-export ") + format + " failed";
            BenchKit::failedCheck();
        }
        if (f.ms > MaxSeconds * 1000)
            misses << QByteArray(format) + " over " + QByteArray::number(MaxSeconds) + " s";
        if (QByteArray(format) == "csv" && ratio > MaxCsvRatio)
            misses << "csv over " + QByteArray::number(MaxCsvRatio) + " times sqlite3 -csv";
        if (f.peakMb - s.peakMb > MaxGrowthMb)
            misses << QByteArray(format) + " peak memory grows with the examinees";
    }
    std::printf("\n");
    BenchKit::printVerdict(misses);
    return BenchKit::exitCode();
}
