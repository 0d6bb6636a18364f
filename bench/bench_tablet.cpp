// bench_tablet [N] [DEVICES] [SECONDS]: the tablet page's server on loopback, over HTTPS verified against
// the clinic's authority, on an examinee file of N examinees (100000 unless given).
//
// 1. The page's load (the page and its state, as a device asks for them) and one answer's save, each
//    timed as a device sees it, beside the same save made directly through the examinee store.
//    Goals: under 20 ms at the median, the save within 1.5 times the direct one.
// 2. DEVICES devices (20) answering at once, as fast as they can, for SECONDS seconds (120): every answer
//    acknowledged is stored once (one audit row each, its time added once), and Kelvra's memory stays
//    flat (the last quarter's resident size within 10% and 8 MB of the first quarter's).
// The exit code is 1 when a check failed, else 0.

#include "BenchKit.h"
#include "Catalogue.h"
#include "ExamineeStore.h"
#include "TabletSessions.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

constexpr double GoalUs = 20000.0;
constexpr double GoalRatio = 1.5;

double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

struct Device
{
    QString code;
    std::string token; // the path's token
    long sent = 0;     // answers acknowledged
    long refused = 0;
};

std::unique_ptr<httplib::SSLClient> client(int port, const std::string& ca)
{
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
    c->set_ca_cert_path(ca.c_str());
    c->enable_server_certificate_verification(true);
    c->set_keep_alive(true);
    c->set_tcp_nodelay(true);
    c->set_read_timeout(30, 0);
    return c;
}

std::string tokenOf(const QString& address)
{
    return address.section(QLatin1Char('/'), -1).toStdString();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(100, std::atoi(argv[1])) : 100000;
    const int devices = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const int seconds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 120;
    QTemporaryDir folder;
    if (!folder.isValid() || !QDir::setCurrent(folder.path()) || !EnsureDatabaseFiles()) {
        std::fprintf(stderr, "bench_tablet: no clinic's folder\n");
        return 1;
    }
    const QString path = QDir(folder.path()).absoluteFilePath(ResolvePath(DbFiles::Examinees));
    BenchKit::fillExaminees(path, n);
    std::printf("bench_tablet: %d examinees, %d devices for %d s\n", n, devices, seconds);

    ExamineeStore store;
    TabletSessions sessions;
    TabletSettings settings;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        settings.port = probe.serverPort();
    }
    sessions.setSettings(settings);
    (void)sessions.chooseInterface(QStringLiteral("lo"));
    const QString middle = QString::number(n / 2);
    const ResultOf<int> one = sessions.open(middle);
    if (!one) {
        std::fprintf(stderr, "bench_tablet: %s\n", qPrintable(one.message()));
        return 1;
    }
    const std::string ca = sessions.identity().authorityFile.toStdString();
    const std::string base = "/t/" + tokenOf(sessions.addressOf(one.value()));
    const int reps = BenchKit::turns(60);

    // A device's view, from a thread of its own while the main thread serves; turn about with each answer,
    // the same save made directly through the store on the main thread, for another examinee in the middle
    // of the file, so that a disk slower for a while slows both alike.
    const QString other = QString::number(n / 2 + 1);
    BenchKit::Timing load, save, direct;
    std::thread device1([&] {
        auto c = client(settings.port, ca);
        load = BenchKit::measure(reps, 3, [&] {
            auto page = c->Get(base.c_str());
            auto state = c->Get((base + "/state").c_str());
            if (!page || page->status != 200 || !state || state->status != 200 || state->body.size() < 10000)
                BenchKit::warn("the page did not load");
        });
        std::vector<double> viaPage, viaStore;
        for (long seq = 1; seq <= reps + 3; ++seq) {
            const std::string value = std::to_string(1 + (seq % 2) * 5);
            const std::string body = "item=7&value=" + value + "&ms=900&run=b&seq=" + std::to_string(seq);
            QElapsedTimer t;
            t.start();
            auto r = c->Post((base + "/answer").c_str(), body, "application/x-www-form-urlencoded");
            const double us = double(t.nsecsElapsed()) / 1000.0;
            if (!r || r->status != 200)
                BenchKit::warn("an answer was refused");
            double storeUs = 0;
            QMetaObject::invokeMethod(
                &app,
                [&] {
                    const ItemTimes spent{{7, 900}};
                    QElapsedTimer d;
                    d.start();
                    if (!store.saveAnswers(other, {{7, StoredAnswer::rated(1 + int(seq % 2) * 5)}}, nullptr, &spent))
                        BenchKit::warn("a direct save failed");
                    storeUs = double(d.nsecsElapsed()) / 1000.0;
                },
                Qt::BlockingQueuedConnection);
            if (seq > 3) {
                viaPage.push_back(us);
                viaStore.push_back(storeUs);
            }
        }
        save = BenchKit::summarise(viaPage);
        direct = BenchKit::summarise(viaStore);
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    device1.join();
    sessions.end(one.value());

    // Many devices at once.
    std::vector<Device> all(static_cast<size_t>(devices));
    for (int d = 0; d < devices; ++d) {
        Particulars p;
        p.Code = QStringLiteral("device%1").arg(d + 1);
        p.Group = QStringLiteral("A");
        if (!store.create(p))
            BenchKit::warn("a device's examinee was not registered");
        const ResultOf<int> id = sessions.open(p.Code);
        if (!id) {
            BenchKit::warn("a session was not opened");
            continue;
        }
        all[static_cast<size_t>(d)] = {p.Code, tokenOf(sessions.addressOf(id.value()))};
    }
    std::atomic<bool> stop{false};
    std::vector<double> rss;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] { rss.push_back(residentMb()); });
    sample.start(250);
    std::vector<std::thread> threads;
    std::atomic<int> running{devices};
    QElapsedTimer clock;
    clock.start();
    for (Device& dev : all) {
        threads.emplace_back([&] {
            auto c = client(settings.port, ca);
            const std::string answer = "/t/" + dev.token + "/answer";
            c->Get(("/t/" + dev.token + "/state").c_str());
            long seq = 0;
            while (!stop.load()) {
                const long item = seq % 205 + 1, round = seq / 205;
                ++seq;
                // Each round gives every item another value than the round before: every save is a change.
                const std::string body = "item=" + std::to_string(item) + "&value=" +
                                         std::to_string((round + item) % 6 + 1) + "&ms=1&run=d&seq=" +
                                         std::to_string(seq);
                auto r = c->Post(answer.c_str(), body, "application/x-www-form-urlencoded");
                if (r && r->status == 200)
                    ++dev.sent;
                else
                    ++dev.refused;
            }
            if (--running == 0)
                QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
        });
    }
    QTimer::singleShot(seconds * 1000, [&] { stop = true; });
    app.exec();
    for (std::thread& t : threads)
        t.join();
    sample.stop();
    const double elapsed = double(clock.elapsed()) / 1000.0;

    long total = 0, refused = 0, stored = 0, timed = 0;
    for (const Device& dev : all) {
        total += dev.sent;
        refused += dev.refused;
        const ResultOf<QVector<AuditRecord>> h = store.history(dev.code);
        long rows = 0;
        for (const AuditRecord& r : h.value())
            rows += r.action == AuditAction::Answer && r.user == QLatin1String("examinee");
        stored += rows;
        const ResultOf<ItemTimes> t = store.itemTimes(dev.code);
        for (qint64 ms : t.value())
            timed += ms;
        if (rows != dev.sent)
            BenchKit::warn(QByteArray("a device's answers were not each stored once: ") + dev.code.toUtf8());
    }
    if (refused)
        BenchKit::warn("answers were refused");
    if (timed != total)
        BenchKit::warn("the times added are not one an answer");
    const size_t quarter = std::max<size_t>(1, rss.size() / 4);
    double first = 0, last = 0;
    for (size_t i = 0; i < quarter && i < rss.size(); ++i) {
        first += rss[i];
        last += rss[rss.size() - 1 - i];
    }
    first /= double(quarter);
    last /= double(quarter);

    std::vector<BenchKit::Line> lines{
        {"page load (page and state)", load, std::nullopt, load.median < GoalUs ? "yes" : "NO"},
        {"one answer saved, as the device sees it", save, direct,
         save.median < GoalUs && save.median <= GoalRatio * direct.median ? "yes" : "NO"},
    };
    BenchKit::printLines({44, "median", "p95", "goal met?"}, lines);
    std::printf("%d devices, %.1f s: %ld answers stored (%.0f a second), each once: %s; %ld refused\n", devices,
                elapsed, total, double(total) / elapsed, stored == total ? "yes" : "NO", refused);
    const bool flat = last <= first * 1.1 && last - first <= 8.0;
    std::printf("resident memory: first quarter %.1f MB, last quarter %.1f MB: flat: %s\n", first, last,
                flat ? "yes" : "NO");
    QList<QByteArray> misses;
    if (load.median >= GoalUs)
        misses << "page load";
    if (save.median >= GoalUs || save.median > GoalRatio * direct.median)
        misses << "answer save";
    if (!flat)
        misses << "memory";
    BenchKit::printVerdict(misses, "GOALS MISSED OR CHECKS FAILED:");
    for (const TabletSession& s : sessions.sessions())
        sessions.end(s.id);
    QDir::setCurrent(QDir::tempPath());
    return BenchKit::exitCode();
}
