// bench_download [MB...]: the updater's downloader against curl on one loopback server, file sizes 16 and 256
// MB unless given, each sent once with a Content-Length and once without one (the body then ends when the
// server closes the connection). Each download runs in a child process of its own (FileDownloader in this
// program started again with --child, curl as itself), so the peak memory of one download (VmHWM) is its
// own.
//
// Goals the report checks: the downloader within 2 times curl's time on the largest file, and its peak
// memory not growing with the file size (the largest size within 8 MB of the smallest), each with and
// without a length. The exit code is 1 only when a download failed or came out the wrong size.

#include "FileDownloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double MaxRatio = 2.0;
// In kB, as /proc reports the peak: 8192 kB is the 8 MB of the goal.
constexpr qint64 MaxGrowthKb = 8 * 1024;
constexpr int Runs = 3;

// Peak resident memory of this process so far, in kB.
qint64 peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmHWM:   52340 kB" loses its six-character label and its padding, and the
    // number before the unit is kept, here 52340. -1 means that the figure could not be read.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// --child URL DEST: one download with FileDownloader; prints "elapsed_ms peak_kb bytes".
int child(int argc, char* argv[])
{
    // main sends us here only with exactly four arguments and before it makes an application
    // object, since a process may have just one.
    QCoreApplication app(argc, argv);
    const QString url = QString::fromLocal8Bit(argv[2]);
    const QString dest = QString::fromLocal8Bit(argv[3]);
    FileDownloader downloader;
    QString error;
    // Keeps the last message, so that a failure can be explained on stderr, which the parent
    // passes on.
    QObject::connect(&downloader, &FileDownloader::DownloadErrors, [&](const QString& m) { error = m; });
    QElapsedTimer clock;
    clock.start();
    const bool ok = downloader.DownloadFile(url, dest);
    // Read as soon as the download returns, so that neither the output nor the look at the file
    // counts.
    const qint64 ms = clock.elapsed();
    if (!ok) {
        std::fprintf(stderr, "download failed: %s\n", qPrintable(error));
        return 1;
    }
    // Three numbers parted by single spaces, which runDownloader splits and counts; a change of
    // format has to be made in both places. The size lets the parent see that the whole body
    // arrived.
    std::printf("%lld %lld %lld\n", static_cast<long long>(ms), static_cast<long long>(peakKb()),
                static_cast<long long>(QFileInfo(dest).size()));
    return 0;
}

// A plain loopback HTTP server on its own threads: GET /N answers N MB of a fixed pattern, GET /Nu the same
// without a Content-Length.
class Server
{
public:
    Server()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free one, so the benchmark cannot collide with another
        // server. getsockname below then tells which it was, for url() to use.
        address.sin_port = 0;
        int one = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 16) != 0) {
            std::perror("bench_download: listen");
            std::exit(1);
        }
        socklen_t size = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        m_block.resize(1 << 20);
        // The low byte of i * 7: 0, 7, 14 and so on, with i = 37 giving 259 and so 3. The pattern
        // repeats every 256 bytes.
        for (size_t i = 0; i < m_block.size(); ++i)
            m_block[i] = static_cast<char>((i * 7) & 0xff);
        // Last in the constructor: the port and the block are complete before a request can be
        // served and do not change afterwards, so the serving threads read them without a lock.
        // The threads use this object, which therefore has to outlive their work.
        std::thread([this] { acceptLoop(); }).detach();
    }

    QString url(int megabytes, bool withLength) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2%3")
            .arg(m_port)
            .arg(megabytes)
            .arg(withLength ? "" : "u");
    }

private:
    void acceptLoop()
    {
        for (;;) {
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            // A thread for each connection, with its own copy of the descriptor, so a client still
            // being served does not keep the next one waiting.
            std::thread([this, fd] { serve(fd); }).detach();
        }
    }

    void serve(int fd)
    {
        std::string request;
        char buffer[4096];
        // A request may arrive in several pieces, so it is gathered until the blank line that ends
        // the headers. A client that leaves before then gets no answer.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                ::close(fd);
                return;
            }
            request.append(buffer, static_cast<size_t>(n));
        }
        // Skips the space after the method and the slash: in "GET /16u HTTP/1.1" the space is at
        // 3, so the path starts at 5 with "16u".
        const size_t path = request.find(' ') + 2;
        char* end = nullptr;
        // Stops at the first character that is not a digit, which is the u of a request without a
        // length or the space after the path.
        const long long megabytes = std::strtoll(request.c_str() + path, &end, 10);
        const bool withLength = *end != 'u';
        // Megabytes of 2^20 bytes: 16 gives 16777216, the same sum main uses for the size it
        // expects.
        const long long length = megabytes << 20;
        const std::string head =
            "HTTP/1.1 200 OK\r\n" +
            (withLength ? "Content-Length: " + std::to_string(length) + "\r\n" : std::string()) +
            "Content-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
        bool ok = sendAll(fd, head.data(), head.size());
        // The block is exactly 1 MB, so whole blocks add up to the length announced: 256 of them
        // for 256 MB. A block of another size could overshoot it.
        for (long long sent = 0; ok && sent < length; sent += static_cast<long long>(m_block.size()))
            ok = sendAll(fd, m_block.data(), m_block.size());
        ::shutdown(fd, SHUT_WR);
        // Our side has been shut for writing, which tells the client that the body is over.
        // Reading on until the client closes as well keeps close from resetting the connection
        // over unread bytes and cutting off the end of the body.
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(fd);
    }

    static bool sendAll(int fd, const char* data, size_t size)
    {
        while (size > 0) {
            // send may take less than it was offered, so the loop goes on from where it stopped.
            // MSG_NOSIGNAL turns a client that has gone into a failed call; otherwise SIGPIPE
            // would end the whole benchmark.
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    int m_listener = -1;
    quint16 m_port = 0;
    std::vector<char> m_block;
};

struct Figures
{
    double ms = 0;
    // Stays 0 for curl, whose memory is not measured.
    qint64 peakKb = 0;
};

double median(std::vector<double> v)
{
    // Sorts its own copy. The list must not be empty; with three runs the middle is index 1.
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

Figures runDownloader(const QString& self, const QString& url, const QString& dest, qint64 expected)
{
    std::vector<double> times;
    qint64 peak = 0;
    for (int i = 0; i < Runs; ++i) {
        QProcess p;
        p.start(self, {QStringLiteral("--child"), url, dest});
        // Ten minutes for one download, in milliseconds, so that a stalled transfer ends the
        // benchmark instead of hanging it.
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            std::fprintf(stderr, "FileDownloader child failed: %s\n", p.readAllStandardError().constData());
            std::exit(1);
        }
        const QList<QByteArray> out = p.readAllStandardOutput().trimmed().split(' ');
        // A short or overlong file ends the benchmark, as its time would say nothing about a
        // download of this size.
        if (out.size() != 3 || out[2].toLongLong() != expected) {
            std::fprintf(stderr, "FileDownloader wrote the wrong size\n");
            std::exit(1);
        }
        times.push_back(out[0].toDouble());
        // The time reported is the median, but the memory is the highest of the runs, so one run
        // that grew is not hidden by the others.
        peak = std::max(peak, out[1].toLongLong());
        // Each run starts with no file at the destination, and a leftover cannot pass the size
        // check of the run after it.
        QFile::remove(dest);
    }
    return {median(times), peak};
}

Figures runCurl(const QString& url, const QString& dest, qint64 expected)
{
    std::vector<double> times;
    for (int i = 0; i < Runs; ++i) {
        QProcess p;
        p.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), dest,
                                         QStringLiteral("-w"), QStringLiteral("%{time_total}"), url});
        if (!p.waitForFinished(600000) || p.exitCode() != 0 || QFileInfo(dest).size() != expected) {
            std::fprintf(stderr, "curl failed (is it installed?)\n");
            std::exit(1);
        }
        // curl reports its own transfer time in seconds, 0.125 being 125 ms. Starting the process
        // is left out, as it is for the child, whose clock starts once it is running.
        times.push_back(p.readAllStandardOutput().trimmed().toDouble() * 1000.0);
        QFile::remove(dest);
    }
    return {median(times), 0};
}
} // namespace

int main(int argc, char* argv[])
{
    // Before anything else, so that the child starts no server of its own and its peak memory
    // holds nothing of the parent's work.
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return child(argc, argv);

    QCoreApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {16, 256};

    // Lives until the end of main, as both clients fetch from it in every run.
    Server server;
    QTemporaryDir dir;
    const QString dest = QDir(dir.path()).filePath(QStringLiteral("setup-Kelvra.exe"));
    const QString self = QCoreApplication::applicationFilePath();

    std::printf(
        "| size | FileDownloader ms | MB/s | curl ms | MB/s | ratio | FileDownloader peak memory |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|\n");
    // Indexed by withLength: slot 1 is with a length, slot 0 without one. The same holds for
    // peaks.
    bool fastEnough[2] = {false, false};
    std::vector<qint64> peaks[2];
    for (const bool withLength : {true, false}) {
        for (int mb : sizes) {
            const qint64 bytes = qint64(mb) << 20;
            const QString url = server.url(mb, withLength);
            const Figures ours = runDownloader(self, url, dest, bytes);
            const Figures curl = runCurl(url, dest, bytes);
            // The floor of 0.001 ms keeps a curl time of zero from dividing by zero.
            const double ratio = ours.ms / std::max(curl.ms, 0.001);
            // Overwritten for each size, so the last one given decides. Sizes named on the command
            // line should therefore go from small to large.
            fastEnough[withLength] = ratio <= MaxRatio; // the verdict is the largest file's
            peaks[withLength].push_back(ours.peakKb);
            // MB/s is the size over the time in seconds: 256 MB in 500 ms is 512.
            std::printf("| %d MB%s | %.0f | %.0f | %.0f | %.0f | %.2f | %.1f MB |\n", mb,
                        withLength ? "" : ", no length", ours.ms, mb / (ours.ms / 1000.0), curl.ms,
                        mb / (curl.ms / 1000.0), ratio, ours.peakKb / 1024.0);
            std::fflush(stdout);
        }
    }
    std::printf("\nmedian of %d runs each\n", Runs);
    for (const bool withLength : {true, false}) {
        // The last size's peak less the first's, in kB: 40000 and then 41000 make 1000, well
        // within the 8192 allowed. With a single size both are the same figure and the growth is
        // 0.
        const qint64 growth = peaks[withLength].back() - peaks[withLength].front();
        std::printf("%s: within %.0fx curl at %d MB: %s; peak memory growth from %d MB to %d MB %.1f MB "
                    "(goal under %lld MB): %s\n",
                    withLength ? "with a length" : "without a length", MaxRatio, sizes.back(),
                    fastEnough[withLength] ? "met" : "NOT MET", sizes.front(), sizes.back(), growth / 1024.0,
                    static_cast<long long>(MaxGrowthKb / 1024), growth <= MaxGrowthKb ? "met" : "NOT MET");
    }
    return 0;
}
