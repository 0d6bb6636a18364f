#include "Backup.h"

#include "StagedOutput.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool g_running = false;

// The buffer: a whole number of chunks, about 1 MB.
constexpr qint64 BlockSize = qint64(CopyChunkSize) * 256;
// How often the default yield lets the event loop run.
constexpr qint64 YieldEveryMs = 2;

QString failure(const QString& description)
{
    return CopyFailedText + QStringLiteral("\r\n") + description;
}

QString systemError(int code)
{
    return qt_error_string(code);
}

// A file descriptor closed when it goes out of scope.
class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Takes fd in place of the one held, which is closed.
    void take(int fd)
    {
        reset();
        m_fd = fd;
    }
    // Closes now; the error of the close, 0 when it went well.
    int reset()
    {
        int err = 0;
        if (m_fd >= 0 && ::close(m_fd) != 0)
            err = errno;
        m_fd = -1;
        return err;
    }

private:
    int m_fd;
};

// Reads exactly n bytes; false with errno set on failure, or errno 0 when the file ended early.
bool readFully(int fd, char* buf, qint64 n)
{
    qint64 done = 0;
    while (done < n) {
        const ssize_t r = ::read(fd, buf + done, size_t(n - done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            if (r == 0)
                errno = 0;
            return false;
        }
        done += r;
    }
    return true;
}

bool writeFully(int fd, const char* buf, qint64 n)
{
    qint64 done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, buf + done, size_t(n - done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0)
            return false;
        done += w;
    }
    return true;
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

QString copy(const QString& source, const QString& destination, const std::function<void()>& yield)
{
    if (source.isEmpty() || destination.isEmpty())
        return systemError(ENOENT);
    const QByteArray src = QFile::encodeName(source);
    const QByteArray dst = QFile::encodeName(destination);

    Fd in(::open(src.constData(), O_RDONLY | O_CLOEXEC));
    if (!in.valid())
        return systemError(errno);
    struct stat from;
    if (::fstat(in.get(), &from) != 0)
        return systemError(errno);
    if (S_ISDIR(from.st_mode))
        return systemError(EISDIR);

    // The destination as it is now: a folder is no place for the copy, and a file its owner made
    // read-only is not replaced behind their back. Opening for writing without truncating touches nothing.
    struct stat to;
    const bool destinationExists = ::stat(dst.constData(), &to) == 0;
    if (destinationExists) {
        if (S_ISDIR(to.st_mode))
            return systemError(EISDIR);
        Fd probe(::open(dst.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
        if (!probe.valid())
            return systemError(errno);
    }

    const QByteArray folder = QFile::encodeName(QFileInfo(destination).absolutePath());
    // Where a copy killed before (on a file system without unnamed files) left its file: both ends of a
    // backup or restore, the backup folder (cleaned as the file is opened) and the database's.
    StagedOutput::removeStale(QFile::encodeName(QFileInfo(source).absolutePath()));

    const mode_t mode = destinationExists ? (to.st_mode & 07777) : (0666 & ~currentUmask());
    StagedOutput temp;
    if (const int err = temp.open(folder, mode))
        return systemError(err);
    // From here every way out that fails removes the temporary file.
    auto fail = [&](int code) {
        temp.discard();
        return code == 0 ? QStringLiteral("فايل مبدأ در حين نسخه برداري کوتاه شد") : systemError(code);
    };
    if (::fchmod(temp.fd(), mode) != 0)
        return fail(errno);

    // One buffer for the whole copy, however large the file. The bytes move through it a block of 256
    // chunks at a time, so that the small chunks cost few system calls; the yields still come before every
    // 4048-byte chunk, as responsive as reading one chunk at a time.
    std::unique_ptr<char[]> buffer(new char[size_t(BlockSize)]);
    const qint64 length = from.st_size;
    qint64 position = 0;
    while (position < length) {
        const qint64 block = qMin(BlockSize, length - position);
        for (qint64 at = 0; at < block; at += CopyChunkSize) {
            if (yield)
                yield();
            if (at == 0 && !readFully(in.get(), buffer.get(), block))
                return fail(errno);
        }
        if (!writeFully(temp.fd(), buffer.get(), block))
            return fail(errno);
        position += block;
    }
    // Synced, put in place and closed (the lock goes with the close, after the file has its place).
    if (const int err = temp.commit(dst))
        return systemError(err);
    return QString();
}
} // namespace

int CopyFileChunked(const QString& source, const QString& destination, const CopyHooks& hooks)
{
    QString error;
    if (g_running) {
        error = QStringLiteral("نسخه برداري ديگري در جريان است");
    } else {
        g_running = true;
        QElapsedTimer sinceEvents;
        const std::function<void()> yield = hooks.yield ? hooks.yield : [&sinceEvents] {
            // Between two chunks the window may repaint, tick its clock and take the user's clicks. With
            // nothing pending, a pass through the event loop costs about as much as moving a chunk, so after
            // the first chunk it is made once a couple of milliseconds have gone by: as responsive, at a
            // fraction of the cost.
            if (QCoreApplication::instance() &&
                (!sinceEvents.isValid() || sinceEvents.elapsed() >= YieldEveryMs)) {
                QCoreApplication::processEvents();
                sinceEvents.restart();
            }
        };
        error = copy(source, destination, yield);
        g_running = false;
    }
    if (error.isNull())
        return 1;
    if (hooks.report)
        hooks.report(failure(error));
    return 0;
}

bool CopyRunning()
{
    return g_running;
}

bool ReplaceFile(const QString& from, const QString& to, QString* why)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        *why = systemError(errno);
        return false;
    }
    const Fd folder(::open(QFile::encodeName(QFileInfo(to).absolutePath()).constData(), O_RDONLY | O_DIRECTORY));
    if (!folder.valid() || ::fsync(folder.get()) != 0) {
        *why = systemError(errno);
        return false;
    }
    return true;
}
