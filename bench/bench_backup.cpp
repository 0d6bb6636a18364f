// bench_backup [MB]: the backup copy against cp on a file of MB megabytes (256 unless given), in one run:
// cp alone, cp followed by sync of the copy (the copy flushes to disk before it replaces its destination,
// cp does not), and CopyFileChunked yielding to a shown window's event loop between its 4048-byte chunks.
// Then the peak memory (VmHWM) of a child process that makes one copy of 16 MB and one of MB megabytes.
//
// Run on the offscreen platform; the verdict is in the report. The exit code is 1 when a copy failed or
// differs from its source, else 0.

#include "Backup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr double MaxRatio = 1.5; // CopyFileChunked against cp (and cp + sync)
constexpr int Runs = 5;

void makeFile(const QString& path, qint64 megabytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "bench_backup: cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    QByteArray block(1 << 20, Qt::Uninitialized);
    QRandomGenerator g(42);
    for (qint64 i = 0; i < megabytes; ++i) {
        g.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        f.write(block);
    }
}

// Reads the file once, so every run starts from the same warm cache.
void warm(const QString& path)
{
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        while (!f.read(1 << 20).isEmpty()) {
        }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double runProcess(const QString& program, const QStringList& args)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(program, args);
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "bench_backup: %s failed\n", qPrintable(program));
        std::exit(1);
    }
    return t.nsecsElapsed() / 1e6;
}

bool sameBytes(const QString& a, const QString& b)
{
    QFile x(a), y(b);
    if (!x.open(QIODevice::ReadOnly) || !y.open(QIODevice::ReadOnly) || x.size() != y.size())
        return false;
    while (!x.atEnd()) {
        if (x.read(1 << 20) != y.read(1 << 20))
            return false;
    }
    return true;
}

double copyChunked(const QString& from, const QString& to)
{
    QElapsedTimer t;
    t.start();
    CopyHooks hooks;
    hooks.report = [](const QString& m) { std::fprintf(stderr, "%s\n", qPrintable(m)); };
    if (CopyFileChunked(from, to, hooks) != 1)
        std::exit(1);
    return t.nsecsElapsed() / 1e6;
}

long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The child: one copy with a shown window, as the backup window makes it, then its peak memory.
int child(const QString& from, const QString& to)
{
    QLabel window(QStringLiteral("copying"));
    window.show();
    QApplication::processEvents();
    const long before = peakKb();
    copyChunked(from, to);
    std::printf("%ld %ld\n", before, peakKb());
    return 0;
}
} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0)
        return child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 256;
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench_backup-XXXXXX"));
    const QString source = dir.filePath(QStringLiteral("db2.mdb"));
    makeFile(source, megabytes);
    warm(source);

    QLabel window(QStringLiteral("copying"));
    window.show();
    QApplication::processEvents();

    std::vector<double> cp, cpSync, chunked;
    for (int run = 0; run < Runs; ++run) {
        const QString a = dir.filePath(QStringLiteral("cp.mdbB"));
        const QString b = dir.filePath(QStringLiteral("chunked.mdbB"));
        QFile::remove(a);
        cp.push_back(runProcess(QStringLiteral("cp"), {source, a}));
        QFile::remove(a);
        QElapsedTimer t;
        t.start();
        runProcess(QStringLiteral("cp"), {source, a});
        runProcess(QStringLiteral("sync"), {a});
        cpSync.push_back(t.nsecsElapsed() / 1e6);
        QFile::remove(a);
        QFile::remove(b);
        chunked.push_back(copyChunked(source, b));
        if (run == 0 && !sameBytes(source, b)) {
            std::fprintf(stderr, "bench_backup: the copy differs from its source\n");
            std::exit(1);
        }
        QFile::remove(b);
    }

    const double mCp = median(cp), mSync = median(cpSync), mChunked = median(chunked);
    std::printf("copy of %lld MB, median of %d runs (ms)\n", megabytes, Runs);
    std::printf("  cp                         %8.1f\n", mCp);
    std::printf("  cp + sync of the copy      %8.1f\n", mSync);
    std::printf("  CopyFileChunked (fsync)    %8.1f   %.2f x cp, %.2f x cp + sync\n", mChunked,
                mChunked / mCp, mChunked / mSync);

    // Peak memory of a child copying 16 MB and one copying the whole file.
    const QString small = dir.filePath(QStringLiteral("small.mdb"));
    makeFile(small, 16);
    std::printf("peak memory of a child process making one copy (VmHWM, kB)\n");
    long peaks[2] = {0, 0};
    int i = 0;
    for (const auto& [from, size] : {std::pair{small, qint64(16)}, std::pair{source, megabytes}}) {
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), from, dir.filePath(QStringLiteral("child.mdbB"))});
        p.waitForFinished(-1);
        const QList<QByteArray> figures = p.readAllStandardOutput().trimmed().split(' ');
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || figures.size() != 2) {
            std::fprintf(stderr, "bench_backup: the child's copy failed\n");
            std::exit(1);
        }
        const long before = figures.value(0).toLong(), after = figures.value(1).toLong();
        peaks[i++] = after;
        std::printf("  %4lld MB   before the copy %7ld   after %7ld\n", size, before, after);
        QFile::remove(dir.filePath(QStringLiteral("child.mdbB")));
    }
    const bool fast = mChunked <= MaxRatio * mSync;
    const bool flat = peaks[1] - peaks[0] < 1024;
    std::printf(
        "goal: within %.1f x cp + sync: %s; peak memory the same for 16 and %lld MB (< 1 MB apart): %s\n",
        MaxRatio, fast ? "met" : "NOT met", megabytes, flat ? "met" : "NOT met");
    std::printf("      within %.1f x cp alone: %s\n", MaxRatio,
                mChunked <= MaxRatio * mCp ? "met" : "NOT met");
    return 0;
}
