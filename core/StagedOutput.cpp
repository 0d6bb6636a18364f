#include "StagedOutput.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The name of a named file beside its destination: the prefix and six letters or digits, as mkstemp
// makes them.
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

// Whether an unnamed file can later be given a name through /proc (which needs no privilege).
bool canNameUnnamedFiles()
{
    return ::access("/proc/self/fd", X_OK) == 0;
}

QByteArray procPath(int fd)
{
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return QByteArray(self);
}

// Flushes the folder's entry of a renamed file; file systems that cannot do it are left as they are.
void syncFolder(const QByteArray& folder)
{
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

} // namespace

// Each writer keeps a lock on its file while it runs, which the system lets go of however the writer
// ends; a file whose lock is free is stale.
void StagedOutput::removeStale(const QByteArray& folder)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTempName(entry->d_name))
            continue;
        const int file = ::openat(dirFd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (file < 0)
            continue;
        struct stat st;
        // Held while the name goes, so that a writer just making a file of that name sees it gone.
        if (::fstat(file, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(file, LOCK_EX | LOCK_NB) == 0)
            (void)::unlinkat(dirFd, entry->d_name, 0);
        ::close(file);
    }
    ::closedir(dir);
}

int StagedOutput::open(const QByteArray& folder, mode_t mode)
{
    discard();
    removeStale(folder);
    m_folder = folder;
#ifdef O_TMPFILE
    if (canNameUnnamedFiles()) {
        m_fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (m_fd >= 0)
            return ::flock(m_fd, LOCK_EX) == 0 ? 0 : errno;
        // Only a file system (or kernel) without unnamed files goes on to a named one.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return errno;
    }
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_name = folder + '/' + TempPrefix + QByteArray(TempSuffixLength, 'X');
        m_fd = ::mkstemp(m_name.data());
        if (m_fd < 0) {
            const int err = errno;
            m_name.clear();
            return err;
        }
        // A cleaner of another writer may have taken it between its making and the lock: then it is gone.
        struct stat st;
        if (::flock(m_fd, LOCK_EX) != 0 || ::fstat(m_fd, &st) != 0) {
            const int err = errno;
            discard();
            return err;
        }
        if (st.st_nlink > 0) {
            // mkstemp makes it private; a file system that keeps no permissions (a FAT stick) may refuse the
            // change, which is then no reason to fail.
            (void)::fchmod(m_fd, mode);
            return 0;
        }
        ::close(m_fd);
        m_fd = -1;
        m_name.clear();
    }
    return EEXIST;
}

QByteArray StagedOutput::path() const
{
    return m_name.isEmpty() ? procPath(m_fd) : m_name;
}

void StagedOutput::discard()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    if (!m_name.isEmpty())
        ::unlink(m_name.constData());
    m_name.clear();
}

// An unnamed file is linked under the destination's name when there is none, otherwise under a temporary
// name and renamed over it.
int StagedOutput::commit(const QByteArray& destination)
{
    if (m_fd < 0)
        return EBADF;
    // Every byte on disk before the destination is replaced.
    if (::fsync(m_fd) != 0) {
        const int err = errno;
        discard();
        return err;
    }
    auto failed = [this] {
        const int err = errno;
        discard();
        return err;
    };
    if (m_name.isEmpty()) {
        const QByteArray self = procPath(m_fd);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, destination.constData(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno != EEXIST)
                return failed();
            for (int attempt = 0;; ++attempt) {
                const QByteArray name = tempName(m_folder);
                if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
                    m_name = name;
                    break;
                }
                if (errno != EEXIST || attempt == 100)
                    return failed();
            }
        }
    }
    if (!m_name.isEmpty() && ::rename(m_name.constData(), destination.constData()) != 0)
        return failed();
    m_name.clear();
    // The lock goes with the close, after the file has its place.
    const int closed = ::close(m_fd) == 0 ? 0 : errno;
    m_fd = -1;
    if (closed)
        return closed;
    syncFolder(m_folder);
    return 0;
}
