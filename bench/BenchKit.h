#pragma once

// What the benchmarks share: a direct SQLite connection beside the program's own, the examinee file they
// fill, timing with median and p95, and the report lines. Messages name the benchmark by its program name.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace BenchKit {

// The benchmark's name at the head of its messages.
QByteArray programName();

[[noreturn]] void die(const char* what, sqlite3* db);

// A check that failed: the figures beside it say nothing, but the run goes on and ends with exitCode() 1.
void warn(const QByteArray& what);
// The same, said in the report rather than at once.
void failedCheck();
// 1 once a check has failed (a benchmark that no longer measures what it says), else 0. Missed goals
// leave it 0: they are the report's verdict, read by whoever runs the benchmark.
int exitCode();

// How many turns a timed loop takes: usual, or no more than KELVRA_BENCH_TURNS when that is set, as the
// test command sets it to run every benchmark once at a tiny size so that none stops working unseen.
int turns(int usual);

// A control of a window by its objectName; without it the benchmark cannot go on.
template <typename T> T* child(QObject* w, const QString& name)
{
    T* c = w->findChild<T*>(name);
    if (!c) {
        std::fprintf(stderr, "%s: no control %s\n", programName().constData(), qPrintable(name));
        std::exit(1);
    }
    return c;
}

// ---------------------------------------------------------------------------------------------------------
// SQLite, directly.

// One connection of its own to a file, set up as the program sets up its own.
class Connection
{
public:
    explicit Connection(const QString& path);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return m_db; }
    void exec(const QByteArray& sql);

private:
    sqlite3* m_db = nullptr;
};

// A prepared statement, prepared once and run as often as needed.
class Statement
{
public:
    Statement(sqlite3* db, const QByteArray& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int parameterCount() const;
    // Parameters count from 1, as SQLite counts them.
    Statement& bind(int i, const QByteArray& text);
    Statement& bind(int i, qint64 value);
    // Steps through every row reading each column as text, then resets; gives the number of rows.
    int run();
    // The first column of the last row run() read.
    qint64 last() const { return m_last; }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    qint64 m_last = 0;
};

QByteArray quoted(const QByteArray& name);
QList<QByteArray> columnsOf(sqlite3* db, const QByteArray& table);

// ---------------------------------------------------------------------------------------------------------
// The examinee file.

struct ExamineeFill
{
    // Every IDE field filled, names, groups and the rest changing from row to row; otherwise the code,
    // "Sara", "Karimi" and group "C" on every row, the answer rows in group "C" too.
    bool fullRecords = true;
    // Every item answered with a digit from firstAnswer to lastAnswer, drawn from a fixed sequence.
    char firstAnswer = '0';
    char lastAnswer = '6';
};

// N examinees with codes "1".."N", each with an IDE, an Answer and a B2 row, in one transaction.
void fillExaminees(const QString& path, int n, const ExamineeFill& fill = {});

// ---------------------------------------------------------------------------------------------------------
// Timing.

struct Timing
{
    double median = 0; // microseconds
    double p95 = 0;
};

// The value at rank ceil(p * size) of sorted figures.
double percentile(const std::vector<double>& sorted, double p);
Timing summarise(std::vector<double> us);

// Times run reps times after warmup runs; before and after run untimed around each.
Timing measure(int reps, int warmup, const std::function<void()>& run,
               const std::function<void()>& before = {}, const std::function<void()>& after = {});

// ---------------------------------------------------------------------------------------------------------
// The report.

// One operation beside the direct query that answers the same question.
struct Line
{
    QByteArray name;
    Timing measured;
    std::optional<Timing> direct;
    QByteArray verdict; // the goal column
};

struct Heads
{
    int nameWidth;
    const char* median;
    const char* p95;
    const char* verdict;
};

// The table: median and p95 of each operation, the direct median and the ratio of the two medians.
void printLines(const Heads& heads, const std::vector<Line>& lines);

// ALL GOALS MET, or the heading and what was missed.
void printVerdict(const QList<QByteArray>& misses, const char* heading = "GOALS MISSED:");

} // namespace BenchKit
