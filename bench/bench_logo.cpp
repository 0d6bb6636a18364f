// bench_logo [MB]: how long the logo tool takes with a large picture (20 MB unless given): storing it from
// the tool's store button, choosing it (read, signature check and preview), and the store beside the same
// write put to SQLite through one prepared statement of its own.
//
// Run on the offscreen platform; the verdict is in the report, the exit code 1 only when a step or a check
// failed.

#include "BenchKit.h"
#include "Catalogue.h"
#include "Dialogs.h"
#include "Fonts.h"
#include "Frmpicture.h"
#include "Logo.h"
#include "LogoStore.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {
constexpr double MaxStoreMs = 1000.0; // storing the large picture, median

[[noreturn]] void die(const QByteArray& what)
{
    std::fprintf(stderr, "bench_logo: %s\n", what.constData());
    std::exit(1);
}

struct Timing
{
    double median = 0; // milliseconds
    double worst = 0;
};

// Times run reps times after one warm-up run (file cache, connection); before runs untimed ahead of each.
Timing measure(int reps, const std::function<void()>& run, const std::function<void()>& before = {})
{
    if (before)
        before();
    run();
    std::vector<double> ms;
    for (int i = 0; i < reps; ++i) {
        if (before)
            before();
        QElapsedTimer t;
        t.start();
        run();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        die("cannot write " + path.toUtf8());
}

// A 24-bit BMP of about mb megabytes: a gradient, so it is a picture and not one colour.
QByteArray bmpOf(int mb)
{
    const int side = int(std::sqrt(mb * 1'000'000.0 / 3.0)) + 1;
    QImage image(side, side, QImage::Format_RGB888);
    for (int y = 0; y < side; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < side; ++x) {
            line[3 * x] = uchar(x * 255 / side);
            line[3 * x + 1] = uchar(y * 255 / side);
            line[3 * x + 2] = uchar((x + y) & 0xFF);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// A JPEG of at least mb megabytes: noise at full quality is what makes a photograph file that large.
QByteArray jpegOf(int mb)
{
    int side = 1000;
    for (;;) {
        QImage image(side, side, QImage::Format_RGB32);
        auto* rng = QRandomGenerator::global();
        for (int y = 0; y < side; ++y) {
            auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
            for (int x = 0; x < side; ++x)
                line[x] = 0xFF000000u | (rng->generate() & 0xFFFFFFu);
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 100);
        if (bytes.size() >= mb * 1'000'000)
            return bytes;
        side = int(side * std::sqrt(mb * 1'000'000.0 / double(bytes.size())) * 1.02) + 1;
    }
}

// The same write as the store, on a connection of its own set up as the program sets up its own.
Timing direct(const QString& path, const QByteArray& a, const QByteArray& b, int reps)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
        die("open");
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "UPDATE Test SET Establishment_Logo=? WHERE rowid=(SELECT min(rowid) FROM Test)",
                       -1, &stmt, nullptr);
    bool flip = false;
    const Timing t = measure(reps, [&] {
        flip = !flip;
        const QByteArray& bytes = flip ? a : b;
        sqlite3_bind_blob(stmt, 1, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            die(sqlite3_errmsg(db));
        sqlite3_reset(stmt);
    });
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    return t;
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Fonts::InstallSubstitutions();
    const int mb = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int reps = BenchKit::turns(7);

    QTemporaryDir folder;
    QDir::setCurrent(folder.path());
    if (!EnsureDatabaseFiles())
        die("cannot create the databases");
    Dialogs::setRecording(true);

    // Two versions of each picture, one byte apart near the end, so that every store really writes.
    const QByteArray bmp = bmpOf(mb);
    const QByteArray jpeg = jpegOf(mb);
    const QByteArray bmp2 = QByteArray(bmp).replace(bmp.size() - 100, 1, "\x7F");
    // A second picture of its own: a byte changed in a JPEG's coded data can spoil it, and a spoilt
    // picture is refused.
    const QByteArray jpeg2 = jpegOf(mb);
    const QString bmpFile = folder.filePath("scan.bmp");
    const QString jpegFile = folder.filePath("photo.jpg");
    write(bmpFile, bmp);
    write(jpegFile, jpeg);

    struct Line
    {
        const char* name;
        Timing t;
    };
    std::vector<Line> lines;

    Frmpicture w(folder.path());
    auto* choose = w.findChild<QPushButton*>(QStringLiteral("cmdselectlogo"));
    auto* store = w.findChild<QPushButton*>(QStringLiteral("cmdstore"));
    for (auto [name, file] : {std::pair{"choose: BMP (read, check, preview)", bmpFile},
                              std::pair{"choose: JPEG (read, check, preview)", jpegFile}}) {
        lines.push_back({name, measure(reps, [&, f = file] {
                             Dialogs::setNextFileName(f);
                             choose->click();
                         })});
    }
    // Each store replaces a logo of the same size, as a clinic changing its logo does.
    struct Case
    {
        const char* name;
        QString file;
        const QByteArray* a;
        const QByteArray* b;
    };
    for (const Case& c : {Case{"store button: BMP replacing BMP", bmpFile, &bmp, &bmp2},
                          Case{"store button: JPEG replacing JPEG", jpegFile, &jpeg, &jpeg2}}) {
        Dialogs::setNextFileName(c.file);
        choose->click();
        bool flip = false;
        lines.push_back({c.name, measure(
                                     reps, [&] { store->click(); },
                                     [&] {
                                         flip = !flip;
                                         write(c.file, flip ? *c.b : *c.a);
                                     })});
    }
    const QString shown = Dialogs::shown().isEmpty() ? QString() : Dialogs::shown().constLast().text;
    if (shown != QStringLiteral("آرم با موفقيت ذخيره شد"))
        die("the store did not succeed: " + shown.toUtf8());
    {
        LogoStore logo(folder.path());
        if (!logo.open())
            die("open");
        bool flip = false;
        lines.push_back({"LogoStore::store alone: BMP", measure(reps, [&] {
                             flip = !flip;
                             if (!logo.store(flip ? bmp : bmp2))
                                 die("store");
                         })});
    }
    lines.push_back(
        {"direct: one UPDATE of the BMP", direct(ResolvePath(DbFiles::Display), bmp, bmp2, reps)});

    std::printf("picture sizes: BMP %.1f MB, JPEG %.1f MB; %d runs each\n\n", bmp.size() / 1e6,
                jpeg.size() / 1e6, reps);
    std::printf("%-42s %12s %12s\n", "operation", "median (ms)", "worst (ms)");
    std::printf("%s\n", QByteArray(68, '-').constData());
    for (const Line& l : lines)
        std::printf("%-42s %12.1f %12.1f\n", l.name, l.t.median, l.t.worst);
    bool met = true;
    for (const Line& l : lines) {
        if (QByteArray(l.name).startsWith("store") && l.t.median > MaxStoreMs) {
            std::printf("GOAL MISSED: %s median %.0f ms > %.0f ms\n", l.name, l.t.median, MaxStoreMs);
            met = false;
        }
    }
    if (met)
        std::printf("\nALL GOALS MET (store under %.0f ms)\n", MaxStoreMs);
    return 0;
}
