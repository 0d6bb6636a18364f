// bench_server_workstations [N] [W] [R]: W workstations (8 unless given) registering R examinees each (1000
// unless given) at once on the clinic's server, which holds N examinees (100000 unless given) already. Each
// workstation is a process of its own with its own connection, started by this one, and registers through
// ExamineeStore::create as the registration panel's save does. Every second code is one all workstations
// try (so that for each of them one wins and the others are refused as a taken code); the rest are the
// workstation's own.
//
// Checks on the server afterwards: no registration lost (every code a workstation was told is saved is
// there, with its two answer rows and its ten audit rows), none twice (as many rows as distinct codes), each
// refusal a Duplicate, each shared code saved once. Printed: registrations per second and the slowest save.
// The verdict is in the report; the exit code is 1 when a check failed.

#include "BenchKit.h"
#include "Catalogue.h"
#include "ExamineeStore.h"
#include "ServerKit.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

const char* const Bench = "bench_server_workstations";

Particulars someone(const QString& code, int workstation)
{
    Particulars p;
    p.Code = code;
    p.FName = QStringLiteral("Sara");
    p.LName = QStringLiteral("Karimi");
    p.Jens = QStringLiteral("زن");
    p.Sen = QStringLiteral("34");
    p.Taahol = QStringLiteral("مجرد");
    p.Tahsil = QStringLiteral("BA");
    p.Date = QStringLiteral("1403/02/10");
    p.Time = QStringLiteral("reception %1").arg(workstation);
    p.Group = QStringLiteral("B");
    return p;
}

QString codeOf(int workstation, int i)
{
    return i % 2 == 0 ? QStringLiteral("S%1").arg(i / 2) : QStringLiteral("W%1-%2").arg(workstation).arg(i);
}

// One workstation: says "ready" once connected, registers when told "go", then reports on stdout: a line
// "saved <code>" for each registration saved, and "done <saved> <duplicates> <other failures> <slowest ms>".
int workstation(int index, const QString& uri, int registrations)
{
    QTemporaryDir folder;
    if (!folder.isValid() || !QDir::setCurrent(folder.path()))
        return 1;
    if (!ServerKit::chooseServer(uri, Bench))
        return 1;
    ExamineeStore store;
    if (const Result opened = store.open(); !opened) {
        std::fprintf(stderr, "%s: workstation %d: %s\n", Bench, index, qPrintable(opened.message()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 1;
    int saved = 0, duplicates = 0, other = 0;
    double slowest = 0;
    QByteArray out;
    for (int i = 0; i < registrations; ++i) {
        const QString code = codeOf(index, i);
        QElapsedTimer clock;
        clock.start();
        const Result r = store.create(someone(code, index));
        slowest = std::max(slowest, double(clock.nsecsElapsed()) / 1e6);
        if (r) {
            ++saved;
            out += "saved " + code.toUtf8() + '\n';
        } else if (r.kind() == FailureKind::Duplicate) {
            ++duplicates;
        } else {
            ++other;
            std::fprintf(stderr, "%s: workstation %d, code %s: %s\n", Bench, index, qPrintable(code),
                         qPrintable(r.message()));
        }
    }
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::printf("done %d %d %d %.3f\n", saved, duplicates, other, slowest);
    return 0;
}

qint64 valueOf(ServerKit::Connection& db, const QByteArray& sql)
{
    PGresult* r = PQexec(db.handle(), sql.constData());
    const qint64 value = PQresultStatus(r) == PGRES_TUPLES_OK ? std::atoll(PQgetvalue(r, 0, 0)) : -1;
    PQclear(r);
    return value;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args.at(1) == QLatin1String("--workstation"))
        return workstation(args.at(2).toInt(), args.at(3), args.at(4).toInt());

    const int n = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;
    const int stations = argc > 2 ? std::clamp(std::atoi(argv[2]), 2, 40) : 8;
    const int each = argc > 3 ? std::max(10, std::atoi(argv[3])) : 1000;

    const ServerKit::ClinicServer server(Bench);
    if (!server.ok())
        return 1;
    ServerKit::Connection direct(server.uri());
    QElapsedTimer clock;
    clock.start();
    ServerKit::fillExaminees(direct, n);
    std::printf("%s: %d examinees on %s, filled in %.1f s; %d workstations, %d registrations each\n", Bench, n,
                qPrintable(server.address().shown()), double(clock.elapsed()) / 1000.0, stations, each);
    std::fflush(stdout);

    std::vector<std::unique_ptr<QProcess>> children;
    for (int i = 0; i < stations; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--workstation"), QString::number(i), server.uri(), QString::number(each)});
        children.push_back(std::move(p));
    }
    for (auto& p : children) {
        if (!p->waitForReadyRead(60000) || !p->readLine().startsWith("ready")) {
            std::fprintf(stderr, "%s: a workstation did not start\n", Bench);
            return 1;
        }
    }
    clock.restart();
    for (auto& p : children) {
        p->write("go\n");
        p->waitForBytesWritten();
    }
    for (auto& p : children)
        p->waitForFinished(-1);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;

    QList<QByteArray> failures;
    int saved = 0, duplicates = 0, other = 0;
    double slowest = 0;
    QSet<QString> savedCodes;
    int savedTwice = 0;
    for (auto& p : children) {
        bool done = false;
        for (const QByteArray& line : p->readAllStandardOutput().split('\n')) {
            if (line.startsWith("saved ")) {
                const QString code = QString::fromUtf8(line.mid(6));
                if (savedCodes.contains(code))
                    ++savedTwice;
                savedCodes.insert(code);
            } else if (line.startsWith("done ")) {
                const QList<QByteArray> f = line.split(' ');
                saved += f.value(1).toInt();
                duplicates += f.value(2).toInt();
                other += f.value(3).toInt();
                slowest = std::max(slowest, f.value(4).toDouble());
                done = true;
            }
        }
        if (!done || p->exitCode() != 0)
            failures << "a workstation ended without its report";
    }

    // What the server holds.
    const qint64 rows = valueOf(direct, "SELECT count(*) FROM \"IDE\"") - n;
    const qint64 distinct = valueOf(direct, "SELECT count(DISTINCT \"Code\") FROM \"IDE\"") - n;
    const qint64 answerRows = valueOf(direct, "SELECT count(*) FROM \"Answer\"") - n;
    const qint64 b2Rows = valueOf(direct, "SELECT count(*) FROM \"B2\"") - n;
    const qint64 auditRows = valueOf(direct, "SELECT count(*) FROM \"AuditLog\" WHERE \"Action\"='create'");
    const qint64 auditAll = valueOf(direct, "SELECT count(*) FROM \"AuditLog\"");
    qint64 missing = 0;
    {
        ServerKit::Statement find(direct, "SELECT count(*) FROM \"IDE\" WHERE \"Code\"=?");
        for (const QString& code : std::as_const(savedCodes)) {
            find.run({code.toUtf8()});
            if (find.first() != 1)
                ++missing;
        }
    }
    const int shared = (each + 1) / 2;
    const qint64 sharedSaved = valueOf(direct, "SELECT count(*) FROM \"IDE\" WHERE \"Code\" LIKE 'S%'");
    const int attempts = stations * each;

    std::printf("\nregistrations tried        %d (%d codes shared by all workstations, %d of their own each)\n",
                attempts, shared, each - shared);
    std::printf("saved                      %d\n", saved);
    std::printf("refused as taken           %d (expected %d)\n", duplicates, (stations - 1) * shared);
    std::printf("other failures             %d\n", other);
    std::printf("wall time                  %.2f s\n", seconds);
    std::printf("throughput                 %.0f registrations saved per second, %.0f tried per second\n",
                saved / seconds, attempts / seconds);
    std::printf("slowest save               %.2f ms\n", slowest);
    std::printf("on the server: %lld new IDE rows, %lld distinct codes, %lld Answer and %lld B2 rows, "
                "%lld audit rows of registrations (%lld in all)\n",
                rows, distinct, answerRows, b2Rows, auditRows, auditAll);

    if (other != 0)
        failures << "registrations failed other than as a taken code: " + QByteArray::number(other);
    if (saved + duplicates + other != attempts)
        failures << "registrations unaccounted for";
    if (rows != saved || distinct != rows || savedCodes.size() != saved || savedTwice != 0)
        failures << "rows on the server do not match the registrations saved";
    if (missing != 0)
        failures << QByteArray::number(missing) + " codes reported saved are not on the server";
    if (answerRows != rows || b2Rows != rows)
        failures << "answer rows do not match the registrations";
    if (auditRows != 10 * qint64(saved))
        failures << "audit rows do not match the registrations";
    if (sharedSaved != shared || duplicates != (stations - 1) * shared)
        failures << "a shared code was saved other than once";
    BenchKit::printVerdict(failures, "CHECKS FAILED:");
    return failures.isEmpty() ? 0 : 1;
}
