// bench_migrate [N]: kelvra-migrate of a clinic of N examinees (100,000 unless given), each with every item
// answered, onto a PostgreSQL server of the benchmark's own and back into new files, beside the plain tools
// moving the same rows of the same tables: sqlite3 -csv piped into psql's \copy ... from stdin, and psql's
// \copy ... to stdout piped into sqlite3's .import. Each run is a process of its own (the plain tools one
// shell running every table's pipe), so its time and its peak memory are its own; each on a database or
// folder of its own, with the tables a first start makes there and, for the plain tools, their first rows
// taken out first. Then kelvra-migrate's peak memory at N / 10, to show that it does not grow with the
// examinees.
//
// The verdict is in the report; the exit code is 1 when a copy failed or did not carry every examinee.

#include "BenchKit.h"
#include "ChildRun.h"
#include "Catalogue.h"
#include "PgServer.h"
#include "ServerSchema.h"
#include "StoreChoice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
constexpr double MaxRatio = 2.0;    // kelvra-migrate against the plain tools, each way
constexpr double MaxGrowthMb = 8.0; // peak memory at N against N / 10
constexpr int Runs = 3;
const QString Role = QStringLiteral("kelvra_clinic");

using BenchKit::Figures;
using BenchKit::runChild;

// The median of the runs by time; ok only when every run was.
Figures medianOf(const std::function<Figures()>& run)
{
    return BenchKit::medianOf(Runs, run);
}

// A table as kelvra-migrate moves it: its file, its columns in the file's order, whether the file keeps
// its ID as SQLite's rowid.
struct Table
{
    QString file;
    QString name;
    QStringList columns; // with ID where the file has it
    bool idIsRowid = false;
};

QList<Table> tables()
{
    QList<Table> out;
    QSet<QString> taken;
    for (const QString& file : DbFiles::all()) {
        for (const auto& [name, fields] : DbFiles::layoutOf(file)) {
            // The server keeps one audit trail, the examinee file's.
            if (taken.contains(name))
                continue;
            taken.insert(name);
            out << Table{file, name, fields, !fields.contains(QStringLiteral("ID"))};
        }
    }
    return out;
}

QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString quotedList(const QStringList& names)
{
    QStringList out;
    for (const QString& n : names)
        out << quoted(n);
    return out.join(QLatin1Char(','));
}

// A shell script of one pipe a table, as someone moving the rows by hand would write it.
QString toServerScript(const QString& folder, const QString& uri)
{
    QString script;
    for (const Table& t : tables()) {
        const QString file = ResolvePath(t.file, folder);
        const QStringList serverColumns = t.idIsRowid ? QStringList{QStringLiteral("ID")} + t.columns : t.columns;
        const QString fileColumns =
            t.idIsRowid ? QStringLiteral("rowid,") + quotedList(t.columns) : quotedList(t.columns);
        script += QStringLiteral("sqlite3 -csv '%1' 'SELECT %2 FROM %3 ORDER BY %4' | psql -q -v ON_ERROR_STOP=1 "
                                 "'%5' -c '\\copy %3 (%6) FROM STDIN WITH (FORMAT csv)'\n")
                      .arg(file, fileColumns, quoted(t.name), t.idIsRowid ? QStringLiteral("rowid") : quoted("ID"),
                           uri, quotedList(serverColumns));
    }
    return script;
}

QString toFilesScript(const QString& uri, const QString& folder)
{
    QString script;
    for (const Table& t : tables()) {
        script += QStringLiteral("psql -q -v ON_ERROR_STOP=1 '%1' -c '\\copy (SELECT %2 FROM %3 ORDER BY \"ID\") TO "
                                 "STDOUT WITH (FORMAT csv)' | sqlite3 '%4' '.import --csv /dev/stdin %5'\n")
                      .arg(uri, quotedList(t.columns), quoted(t.name), ResolvePath(t.file, folder), t.name);
    }
    return script;
}

Figures runScript(const QString& path, const QString& script)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(script.toUtf8()) < 0)
        return {};
    f.close();
    return runChild({QStringLiteral("bash"), QStringLiteral("-e"), QStringLiteral("-o"), QStringLiteral("pipefail"), path});
}

void makeFiles(const QString& folder)
{
    QDir().mkpath(folder);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder);
    const Result made = EnsureDatabaseFiles();
    QDir::setCurrent(previous);
    if (!made) {
        std::fprintf(stderr, "bench_migrate: %s\n", qPrintable(made.message()));
        std::exit(1);
    }
}

// Empty files of the current schema, as a first start makes them, without their first rows.
bool makeEmptyFiles(const QString& folder)
{
    makeFiles(folder);
    for (const Table& t : tables()) {
        BenchKit::Connection db(ResolvePath(t.file, folder));
        db.exec("DELETE FROM " + quoted(t.name).toUtf8());
    }
    return true;
}

class Bench
{
public:
    bool start()
    {
        if (!PgServer::installed()) {
            std::fprintf(stderr, "bench_migrate: the PostgreSQL server programs are not installed\n");
            return false;
        }
        if (!m_server.start()) {
            std::fprintf(stderr, "bench_migrate: %s\n", qPrintable(m_server.error()));
            return false;
        }
        return true;
    }
    // A new database holding the tables a workstation's first start makes there; with bare, without their
    // first rows. Its URI.
    QString newDatabase(bool bare)
    {
        const QString name = QStringLiteral("clinic_%1").arg(++m_databases);
        if (!m_server.createDatabase(name, Role)) {
            std::fprintf(stderr, "bench_migrate: %s\n", qPrintable(m_server.error()));
            std::exit(1);
        }
        const QString uri = m_server.socketUri(name, Role);
        const ResultOf<ServerAddress> address = ParseServerUri(uri, QStringLiteral("bench_migrate"));
        const Result made = address ? PrepareServer(address.value()) : address.result();
        if (!made) {
            std::fprintf(stderr, "bench_migrate: %s\n", qPrintable(made.message()));
            std::exit(1);
        }
        if (bare) {
            QStringList statements;
            for (const Table& t : tables())
                statements << QStringLiteral("DELETE FROM %1").arg(quoted(t.name));
            if (!m_server.exec(statements, name)) {
                std::fprintf(stderr, "bench_migrate: %s\n", qPrintable(m_server.error()));
                std::exit(1);
            }
        }
        m_names.insert(uri, name);
        return uri;
    }
    qint64 examineesOn(const QString& uri)
    {
        return m_server.column(QStringLiteral("SELECT count(*) FROM \"IDE\""), m_names.value(uri)).value(0).toLongLong();
    }

private:
    PgServer m_server;
    int m_databases = 0;
    QHash<QString, QString> m_names;
};

qint64 examineesIn(const QString& folder)
{
    BenchKit::Connection db(ResolvePath(DbFiles::Examinees, folder));
    BenchKit::Statement count(db.handle(), "SELECT count(*) FROM IDE");
    count.run();
    return count.last();
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(10, std::atoi(argv[1])) : 100000;
    const QString migrate = QStringLiteral(KELVRA_MIGRATE_EXE);
    Bench bench;
    if (!bench.start())
        return 1;
    QTemporaryDir work;
    std::printf("bench_migrate: filling %d and %d examinees ...\n", n, n / 10);
    std::fflush(stdout);
    const QString big = work.filePath(QStringLiteral("big"));
    const QString small = work.filePath(QStringLiteral("small"));
    for (const auto& [folder, count] : {std::pair{big, n}, std::pair{small, n / 10}}) {
        makeFiles(folder);
        BenchKit::fillExaminees(ResolvePath(DbFiles::Examinees, folder), count);
    }
    const QString script = work.filePath(QStringLiteral("plain.sh"));
    int folders = 0;
    const auto newFolder = [&] { return work.filePath(QStringLiteral("back-%1").arg(++folders)); };
    QList<QByteArray> misses;
    const auto check = [&](bool ok, const QByteArray& what) {
        if (!ok) {
            misses << what;
            BenchKit::failedCheck();
        }
    };

    // Onto the server: each run into a database of its own.
    QString migrated; // the last database kelvra-migrate filled, read back below
    const Figures plainTo = medianOf([&] {
        const QString uri = bench.newDatabase(true);
        Figures f = runScript(script, toServerScript(big, uri));
        f.ok = f.ok && bench.examineesOn(uri) == n;
        return f;
    });
    const Figures to = medianOf([&] {
        migrated = bench.newDatabase(false);
        Figures f = runChild({migrate, QStringLiteral("--to"), migrated, QStringLiteral("--folder"), big});
        f.ok = f.ok && bench.examineesOn(migrated) == n;
        return f;
    });
    const QString smallDb = bench.newDatabase(false);
    const Figures toSmall = runChild({migrate, QStringLiteral("--to"), smallDb, QStringLiteral("--folder"), small});

    // Back into new files: each run into a folder of its own.
    const Figures plainBack = medianOf([&] {
        const QString folder = newFolder();
        makeEmptyFiles(folder);
        Figures f = runScript(script, toFilesScript(migrated, folder));
        f.ok = f.ok && examineesIn(folder) == n;
        return f;
    });
    const Figures back = medianOf([&] {
        const QString folder = newFolder();
        Figures f = runChild({migrate, QStringLiteral("--from"), migrated, QStringLiteral("--folder"), folder});
        f.ok = f.ok && examineesIn(folder) == n;
        return f;
    });
    const QString smallFolder = newFolder();
    const Figures backSmall =
        runChild({migrate, QStringLiteral("--from"), smallDb, QStringLiteral("--folder"), smallFolder});

    std::printf("\n%-44s %10s %10s %10s %8s %12s\n", "", "median ms", "its cpu ms", "peak MB", "ratio",
                "peak MB N/10");
    const auto line = [](const char* name, const Figures& f, const Figures* plain, const Figures* small) {
        std::printf("%-44s %10.0f %10.0f %10.1f %8s %12s\n", name, f.ms, f.cpuMs, f.peakMb,
                    plain ? qPrintable(QString::number(f.ms / plain->ms, 'f', 2)) : "1.00",
                    small ? qPrintable(QString::number(small->peakMb, 'f', 1)) : "");
    };
    line("sqlite3 -csv | psql \\copy from stdin", plainTo, nullptr, nullptr);
    line("kelvra-migrate --to", to, &plainTo, &toSmall);
    line("psql \\copy to stdout | sqlite3 .import", plainBack, nullptr, nullptr);
    line("kelvra-migrate --from", back, &plainBack, &backSmall);
    std::printf("\n");

    check(plainTo.ok && plainBack.ok, "the plain tools failed (are sqlite3 and psql installed?)");
    check(to.ok && toSmall.ok, "kelvra-migrate --to failed or did not carry every examinee");
    check(back.ok && backSmall.ok, "kelvra-migrate --from failed or did not carry every examinee");
    if (to.ms > MaxRatio * plainTo.ms)
        misses << "kelvra-migrate --to over " + QByteArray::number(MaxRatio) + " times the plain tools";
    if (back.ms > MaxRatio * plainBack.ms)
        misses << "kelvra-migrate --from over " + QByteArray::number(MaxRatio) + " times the plain tools";
    if (to.peakMb - toSmall.peakMb > MaxGrowthMb || back.peakMb - backSmall.peakMb > MaxGrowthMb)
        misses << "kelvra-migrate's peak memory grows with the examinees";
    BenchKit::printVerdict(misses);
    return BenchKit::exitCode();
}
