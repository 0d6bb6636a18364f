#include "Backup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

// Flushes the folder's entry of a renamed file; file systems that cannot do it are left as they are.
void syncFolder(const QByteArray& folder)
{
    Fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        (void)::fsync(dir.get());
}

// The name of a copy's temporary file beside its destination: the prefix and six letters or digits, as
// mkstemp makes them.
constexpr char TempPrefix[] = ".kelvra-copy-";
constexpr int TempSuffixLength = 6;

bool isTempName(const char* name)
{
    const size_t prefix = sizeof(TempPrefix) - 1;
    if (::strncmp(name, TempPrefix, prefix) != 0 || ::strlen(name) != prefix + TempSuffixLength)
        return false;
    for (const char* c = name + prefix; *c; ++c) {
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')))
            return false;
    }
    return true;
}

QByteArray tempName(const QByteArray& folder)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name = folder + '/' + TempPrefix;
    for (int i = 0; i < TempSuffixLength; ++i)
        name += letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))];
    return name;
}

// Removes what copies killed on the way left in folder: temporary files of ours that no running copy
// holds. Each copy keeps a lock on its file while it runs, which the system lets go of however the copy
// ends; a file whose lock is free is stale.
void removeStaleCopies(const QByteArray& folder)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTempName(entry->d_name))
            continue;
        Fd file(::openat(dirFd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        struct stat st;
        if (!file.valid() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        // Held while the name goes, so that a copy just making a file of that name sees it gone.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0)
            (void)::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

// The file the bytes go to while they are copied, locked for as long as it is open.
struct TempFile
{
    Fd fd;
    // Empty while the file has no name (an unnamed file of Linux, which a killed copy cannot leave).
    QByteArray name;
};

// Whether an unnamed file can later be given a name through /proc (which needs no privilege).
bool canNameUnnamedFiles()
{
    return ::access("/proc/self/fd", X_OK) == 0;
}

// An unnamed file in folder where the file system makes one, a named one otherwise; -1 with errno set.
int openTemp(const QByteArray& folder, mode_t mode, TempFile* temp)
{
#ifdef O_TMPFILE
    if (canNameUnnamedFiles()) {
        temp->fd.take(::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (temp->fd.valid())
            return ::flock(temp->fd.get(), LOCK_EX);
        // Only a file system (or kernel) without unnamed files goes on to a named one.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return -1;
    }
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp->name = folder + '/' + TempPrefix + QByteArray(TempSuffixLength, 'X');
        temp->fd.take(::mkstemp(temp->name.data()));
        if (!temp->fd.valid())
            return -1;
        // A cleaner of another copy may have taken it between its making and the lock: then it is gone.
        struct stat st;
        if (::flock(temp->fd.get(), LOCK_EX) != 0 || ::fstat(temp->fd.get(), &st) != 0)
            return -1;
        if (st.st_nlink > 0)
            return 0;
    }
    errno = EEXIST;
    return -1;
}

// Puts the finished temporary file in the destination's place in one step: the destination is the old
// file or the new one, never anything between. An unnamed file is linked under the destination's name
// when there is none, otherwise under a temporary name and renamed over it.
int replaceWith(TempFile* temp, const QByteArray& folder, const QByteArray& destination)
{
    if (temp->name.isEmpty()) {
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", temp->fd.get());
        if (::linkat(AT_FDCWD, self, AT_FDCWD, destination.constData(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno != EEXIST)
            return -1;
        for (int attempt = 0;; ++attempt) {
            const QByteArray name = tempName(folder);
            if (::linkat(AT_FDCWD, self, AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
                temp->name = name;
                break;
            }
            if (errno != EEXIST || attempt == 100)
                return -1;
        }
    }
    return ::rename(temp->name.constData(), destination.constData());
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
    // backup or restore, the backup folder and the database's.
    removeStaleCopies(folder);
    removeStaleCopies(QFile::encodeName(QFileInfo(source).absolutePath()));

    const mode_t mode = destinationExists ? (to.st_mode & 07777) : (0666 & ~currentUmask());
    TempFile temp;
    if (openTemp(folder, mode, &temp) != 0) {
        const int err = errno;
        if (!temp.name.isEmpty())
            ::unlink(temp.name.constData());
        return systemError(err);
    }
    // From here every way out that fails removes the temporary file (an unnamed one goes with its close).
    auto fail = [&](int code) {
        temp.fd.reset();
        if (!temp.name.isEmpty())
            ::unlink(temp.name.constData());
        return code == 0 ? QStringLiteral("فايل مبدأ در حين نسخه برداري کوتاه شد") : systemError(code);
    };
    if (::fchmod(temp.fd.get(), mode) != 0)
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
        if (!writeFully(temp.fd.get(), buffer.get(), block))
            return fail(errno);
        position += block;
    }
    // Every byte on disk before the destination is replaced.
    if (::fsync(temp.fd.get()) != 0)
        return fail(errno);
    if (replaceWith(&temp, folder, dst) != 0)
        return fail(errno);
    // The lock goes with the close, after the file has its place.
    if (const int err = temp.fd.reset())
        return systemError(err);
    syncFolder(folder);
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
