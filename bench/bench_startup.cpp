// bench_startup [N] [RUNS] [KELVRA]: how long Kelvra takes from being started to its main window on screen,
// in a program folder holding N examinees (100000 unless given), beside a bare Qt window program started the
// same way: once with an empty window, once with a window showing one line of text. Each program is
// started RUNS times (15 unless given), turn about; a start ends when the program says its window has
// been painted (Kelvra under its test hook KELVRA_AUTOANSWER). KELVRA names another build of the program
// to time, the one built beside the benchmark unless given. Kelvra is also started as the package
// installs it, through a link bin/kelvra to lib/kelvra/Kelvra beside the marker that says "installed",
// with KELVRA_HOME naming the same folder: goal within 1.1 times the start from its own folder.
//
// The goal is judged against the window with text: an empty window never loads a font, which every
// window with a caption does, and that alone is most of what an empty window costs again.
//
// Kelvra is also started with a hot journal beside the examinee file, as a commit cut short by a crash
// leaves it (made before each of those starts by this program, run as "bench_startup --crash FILE SIZE",
// which kills itself in the middle of a transaction, small or large); goal: within 1.5 times Kelvra's
// clean start. Last, the quick check Kelvra runs after its start is timed on the same files, in its
// thread, while a timer ticks every millisecond on the event loop: the longest the loop waited between
// two ticks shows whether the check ever holds up the window.
//
// "bench_startup --layout FOLDER N [KELVRA]" lays out such a program folder alone and keeps it, for the
// start under X (bench/start_under_x.py).
//
// Run on the offscreen platform unless QT_QPA_PLATFORM says otherwise; the verdict is in the report, the
// exit code 1 when a start or the check failed.

#include "Catalogue.h"
#include "QuickCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
constexpr double MaxRatio = 1.5;          // Kelvra's median start against the bare window's
constexpr double MaxInstalledRatio = 1.1; // installed against started from its own folder

bool exec(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    std::fprintf(stderr, "bench_startup: %s\n", qPrintable(q.lastError().text()));
    return false;
}

QStringList answerFields(QSqlDatabase& db, const QString& table)
{
    QSqlQuery q(db);
    QStringList out;
    q.exec(QStringLiteral("SELECT name FROM pragma_table_info('%1') WHERE name NOT IN ('ID','Code','Group')")
               .arg(table));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// N examinees with codes "1".."N", each with an IDE, an Answer and a B2 row, every item answered.
bool fillExaminees(const QString& path, int n)
{
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(path);
        ok = db.open();
        const QString numbers =
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ")
                .arg(n);
        ok = ok && exec(db, QStringLiteral("BEGIN")) &&
             exec(db, QStringLiteral("INSERT INTO IDE (Code, FName, LName, Jens, Sen, Taahol, Tahsil, Date, "
                                     "Time, \"Group\") %1 SELECT i, 'Sara', 'Karimi', 'زن', 18 + i % 50, "
                                     "'مجرد', 'BA', '1402/08/05', 'teacher', char(65 + i % 7) FROM n")
                          .arg(numbers));
        for (const char* name : {"Answer", "B2"}) {
            const QString table = QString::fromLatin1(name);
            QStringList names{QStringLiteral("Code"), QStringLiteral("\"Group\"")};
            QStringList values{QStringLiteral("i"), QStringLiteral("char(65 + i % 7)")};
            for (const QString& item : answerFields(db, table)) {
                names << QLatin1Char('"') + item + QLatin1Char('"');
                values << QStringLiteral("CAST((i * 7 + %1) % 7 AS TEXT)").arg(item);
            }
            ok = ok && exec(db, QStringLiteral("INSERT INTO %1 (%2) %3 SELECT %4 FROM n")
                                    .arg(table, names.join(QLatin1Char(',')), numbers,
                                         values.join(QLatin1Char(','))));
        }
        ok = ok && exec(db, QStringLiteral("COMMIT"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return ok;
}

// Milliseconds from starting the program to its word that the window is on screen; -1 when it never
// came.
double startOnce(const QString& program, const QString& folder, const QStringList& arguments = {},
                 const QString& kelvraHome = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KELVRA_AUTOANSWER"), QStringLiteral("1"));
    env.remove(QStringLiteral("KELVRA_HOME"));
    if (!kelvraHome.isEmpty())
        env.insert(QStringLiteral("KELVRA_HOME"), kelvraHome);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    p.setReadChannel(QProcess::StandardError);
    QByteArray said;
    QElapsedTimer clock;
    clock.start();
    p.start(program, arguments);
    double ms = -1;
    while (p.waitForReadyRead(30000)) {
        said += p.readAllStandardError();
        if (said.contains("shown ")) {
            ms = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    p.kill();
    p.waitForFinished(10000);
    if (ms < 0)
        std::fprintf(stderr, "bench_startup: %s never showed its window: %s\n", qPrintable(program),
                     said.constData());
    return ms;
}

// The crashing half of the benchmark, killed in the middle of a transaction on the examinee file whose
// journal has reached the disk: "small" is one registration (three rows, a few pages to undo), "large"
// changes every examinee's first name (some 8 MB to undo). Each adds enough new pages to spill a cache too
// small to hold them, so part of the transaction is in the file itself.
int crashDuringCommit(const char* path, const char* size)
{
    const bool large = qstrcmp(size, "large") == 0;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 1;
    const QByteArray change =
        large ? QByteArray("UPDATE IDE SET FName = 'lost'")
              : QByteArray("INSERT INTO IDE (Code, FName) VALUES ('new', 'lost'); "
                           "INSERT INTO Answer (Code) VALUES ('new'); INSERT INTO B2 (Code) VALUES ('new')");
    const QByteArray filler =
        QByteArray("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                   "i < ") +
        (large ? "1500" : "100") + ") INSERT INTO bench_filler SELECT randomblob(4000) FROM n";
    for (const QByteArray& sql :
         {QByteArray("PRAGMA synchronous=FULL"), QByteArray("PRAGMA cache_size=8"),
          QByteArray("BEGIN IMMEDIATE"), change, QByteArray("CREATE TABLE bench_filler (b BLOB)"), filler}) {
        if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "bench_startup --crash: %s\n", sqlite3_errmsg(db));
            return 1;
        }
    }
    ::kill(::getpid(), SIGKILL);
    return 1;
}

// Leaves a hot journal beside path; false when the crashing run did not get that far.
bool leaveHotJournal(const QString& path, const QString& size)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--crash"), path, size});
    p.waitForFinished(120000);
    const bool hot =
        p.exitStatus() == QProcess::CrashExit && QFileInfo(path + QStringLiteral("-journal")).size() > 0;
    if (!hot)
        std::fprintf(stderr, "bench_startup: no hot journal beside %s\n", qPrintable(path));
    // What the killed program wrote reaches the disk before the start is timed, as it has by the time a
    // clinic starts again after a crash or a power cut; otherwise the start's own sync would wait for it.
    for (const QString& file : {path, path + QStringLiteral("-journal")}) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            ::fsync(f.handle());
    }
    return hot;
}

// A program folder as an installation has it: Kelvra and the bare window, the skins and modules beside
// them, the databases in their places with n examinees.
bool layOut(const QString& folder, const QString& built, int n)
{
    const QDir dir(folder);
    bool ok = QFile::copy(built, dir.filePath(QStringLiteral("Kelvra"))) &&
              QFile::copy(QStringLiteral(BARE_EXE), dir.filePath(QStringLiteral("bench_barewindow")));
    const QDir shipped(QStringLiteral(KELVRA_PROGRAM_DIR));
    for (const QString& file :
         shipped.entryList({QStringLiteral("*.skn"), QStringLiteral("*.so")}, QDir::Files))
        ok = ok && QFile::copy(shipped.filePath(file), dir.filePath(file));
    const QString previous = QDir::currentPath();
    ok = ok && QDir::setCurrent(folder);
    if (ok) {
        const Result made = EnsureDatabaseFiles();
        if (!made)
            std::fprintf(stderr, "bench_startup: %s\n", qPrintable(made.message()));
        ok = made && fillExaminees(ResolvePath(DbFiles::Examinees), n);
    }
    QDir::setCurrent(previous);
    return ok;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--crash") == 0)
        return crashDuringCommit(argv[2], argv[3]);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    // The program folder alone, kept, for the start under X (bench/start_under_x.py).
    if ((argc == 4 || argc == 5) && qstrcmp(argv[1], "--layout") == 0)
        return layOut(QString::fromLocal8Bit(argv[2]),
                      argc == 5 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral(KELVRA_EXE),
                      std::max(0, std::atoi(argv[3])))
                   ? 0
                   : 1;
    const int n = argc > 1 ? std::max(0, std::atoi(argv[1])) : 100000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;

    QTemporaryDir folder;
    const QDir dir(folder.path());
    const QString kelvra = dir.filePath(QStringLiteral("Kelvra"));
    const QString bare = dir.filePath(QStringLiteral("bench_barewindow"));
    const QString built = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral(KELVRA_EXE);
    bool ok = folder.isValid() && layOut(folder.path(), built, n);
    const QDir shipped(QStringLiteral(KELVRA_PROGRAM_DIR));
    // The same program as installed, its clinic's folder the one above.
    QTemporaryDir installation;
    const QDir top(installation.path());
    ok = ok && top.mkpath(QStringLiteral("lib/kelvra")) && top.mkpath(QStringLiteral("bin"));
    const QDir lib(top.filePath(QStringLiteral("lib/kelvra")));
    ok = ok && QFile::copy(built, lib.filePath(QStringLiteral("Kelvra")));
    for (const QString& file :
         shipped.entryList({QStringLiteral("*.skn"), QStringLiteral("*.so")}, QDir::Files))
        ok = ok && QFile::copy(shipped.filePath(file), lib.filePath(file));
    QFile marker(lib.filePath(QStringLiteral("kelvra.installed")));
    ok = ok && marker.open(QIODevice::WriteOnly);
    marker.close();
    const QString installed = top.filePath(QStringLiteral("bin/kelvra"));
    ok = ok && QFile::link(QStringLiteral("../lib/kelvra/Kelvra"), installed);
    const QString previous = QDir::currentPath();
    if (!ok) {
        std::fprintf(stderr, "bench_startup: cannot lay out the program folder\n");
        return 1;
    }
    std::printf("bench_startup: program folder with %d examinees, %d starts each on %s\n", n, runs,
                qgetenv("QT_QPA_PLATFORM").constData());
    std::fflush(stdout);

    const QString examinees = dir.filePath(QStringLiteral("DB/DB2.mdb"));
    struct Program
    {
        QString label;
        QString path;
        QStringList arguments;
        QString kelvraHome;
        QString hotJournal; // the transaction cut short before each start, none when empty
        std::vector<double> ms;
    };
    std::vector<Program> programs{
        {QStringLiteral("Kelvra, %1 examinees").arg(n), kelvra, {}, {}, {}, {}},
        {QStringLiteral("bare Qt window, one line of text"), bare, {QStringLiteral("text")}, {}, {}, {}},
        {QStringLiteral("bare Qt window, empty"), bare, {}, {}, {}, {}},
        {QStringLiteral("Kelvra installed, through bin/kelvra"), installed, {}, folder.path(), {}, {}},
        {QStringLiteral("Kelvra, hot journal of one registration"),
         kelvra,
         {},
         {},
         QStringLiteral("small"),
         {}},
        {QStringLiteral("Kelvra, hot journal of every first name changed"),
         kelvra,
         {},
         {},
         QStringLiteral("large"),
         {}},
    };
    // One start of each first, so that none pays for a cold disk cache alone.
    for (const Program& p : programs) {
        if (!p.hotJournal.isEmpty() && !leaveHotJournal(examinees, p.hotJournal))
            return 1;
        startOnce(p.path, folder.path(), p.arguments, p.kelvraHome);
    }
    for (int i = 0; i < runs; ++i) {
        for (Program& p : programs) {
            if (!p.hotJournal.isEmpty() && !leaveHotJournal(examinees, p.hotJournal))
                return 1;
            const double ms = startOnce(p.path, folder.path(), p.arguments, p.kelvraHome);
            if (ms < 0)
                return 1;
            p.ms.push_back(ms);
        }
    }
    std::printf(
        "\n| program | median ms | fastest ms | Kelvra's median against it |\n|---|---:|---:|---:|\n");
    const double k = median(programs.front().ms);
    for (const Program& p : programs) {
        const double m = median(p.ms);
        std::printf("| %s | %.1f | %.1f | %.2f |\n", qPrintable(p.label), m,
                    *std::min_element(p.ms.begin(), p.ms.end()), m > 0 ? k / m : 0.0);
    }
    const double ratio = k / std::max(1e-9, median(programs.at(1).ms));
    std::printf("\nagainst the window with text: %.2f, goal within %.1f: %s\n", ratio, MaxRatio,
                ratio <= MaxRatio ? "met" : "NOT MET");
    const double installedRatio = median(programs.at(3).ms) / std::max(1e-9, k);
    std::printf("installed against its own folder: %.2f, goal within %.1f: %s\n", installedRatio,
                MaxInstalledRatio, installedRatio <= MaxInstalledRatio ? "met" : "NOT MET");
    for (std::size_t i = 4; i < programs.size(); ++i) {
        const double hot = median(programs.at(i).ms) / std::max(1e-9, k);
        std::printf("%s, against the clean start: %.2f, goal within %.1f: %s\n",
                    qPrintable(programs.at(i).label), hot, MaxRatio, hot <= MaxRatio ? "met" : "NOT MET");
    }

    // The quick check, as the program runs it after its start, beside the event loop; and the event loop
    // alone for as long, as the measure of what the machine itself makes a timer wait.
    std::vector<double> checkMs, gapMs, idleGapMs;
    bool damaged = false;
    for (int i = 0; i < std::max(3, runs / 3); ++i) {
        for (const bool checking : {true, false}) {
            QDir::setCurrent(folder.path());
            QuickCheck check;
            QElapsedTimer clock, sinceTick;
            double longest = 0;
            QTimer tick;
            tick.setTimerType(Qt::PreciseTimer);
            tick.setInterval(1);
            QObject::connect(&tick, &QTimer::timeout, [&] {
                longest = std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6);
                sinceTick.restart();
            });
            QObject::connect(&check, &QuickCheck::damaged, [&] { damaged = true; });
            QObject::connect(&check, &QuickCheck::finished, &app, &QCoreApplication::quit);
            clock.start();
            sinceTick.start();
            tick.start();
            if (checking)
                check.start(DbFiles::all());
            else
                QTimer::singleShot(int(median(checkMs)), &app, &QCoreApplication::quit);
            app.exec();
            (checking ? gapMs : idleGapMs).push_back(longest);
            if (checking)
                checkMs.push_back(double(clock.nsecsElapsed()) / 1e6);
            QDir::setCurrent(previous);
        }
    }
    if (damaged)
        std::fprintf(stderr, "bench_startup: the quick check found damage\n");
    std::printf(
        "\n| quick check of the four files, in its thread | median ms | longest ms |\n|---|---:|---:|\n");
    std::printf("| the check, start to finish | %.1f | %.1f |\n", median(checkMs),
                *std::max_element(checkMs.begin(), checkMs.end()));
    std::printf("| the event loop's longest wait between two 1 ms ticks meanwhile | %.1f | %.1f |\n",
                median(gapMs), *std::max_element(gapMs.begin(), gapMs.end()));
    std::printf("| the same with no check running | %.1f | %.1f |\n", median(idleGapMs),
                *std::max_element(idleGapMs.begin(), idleGapMs.end()));
    return damaged ? 1 : 0;
}
