#pragma once

// Runs a program to its end as a process of its own, so that its time and its peak memory (maximum
// resident set) are its own; the median of a few such runs.

#include "BenchKit.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace BenchKit {

struct Figures
{
    double ms = 0;
    double peakMb = 0;
    double cpuMs = 0; // the child's own processor time, user and system: the rest is others' or waiting
    bool ok = false;
};

// Runs argv to its end (a bare name looked for in PATH): wall time, the child's processor time and its
// maximum resident set. Its standard output goes nowhere.
inline Figures runChild(const QStringList& args)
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
        if (const int null = open("/dev/null", O_WRONLY); null >= 0)
            dup2(null, STDOUT_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Figures f;
    f.ms = double(t.nsecsElapsed()) / 1e6;
    f.peakMb = double(usage.ru_maxrss) / 1024.0;
    f.cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return f;
}

// The run of median time among runs (fewer under KELVRA_BENCH_TURNS); ok only when every run was.
// before runs untimed ahead of each.
inline Figures medianOf(int runs, const std::function<Figures()>& run, const std::function<void()>& before = {})
{
    std::vector<Figures> all;
    for (int i = 0; i < turns(runs); ++i) {
        if (before)
            before();
        all.push_back(run());
    }
    std::sort(all.begin(), all.end(), [](const Figures& a, const Figures& b) { return a.ms < b.ms; });
    Figures m = all[all.size() / 2];
    m.ok = std::all_of(all.begin(), all.end(), [](const Figures& f) { return f.ok; });
    return m;
}

} // namespace BenchKit
