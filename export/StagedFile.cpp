/*
 * Collects an export's bytes in a 64 KiB buffer, writes them to the staged output's descriptor and
 * has that output take the target's place on commit. open() has to come first: it checks the
 * folder, clears out leftover scratch folders and sets up the descriptor that flush() writes to.
 * The first write error is kept in m_error and fails every later flush, and with it the commit.
 * Scratch folders are emptied by the same removeScratch() whether their owner drops them or a
 * later export finds them, and a lock on the open folder tells the two cases apart.
 */
#include "StagedFile.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr qint64 BufferSize = 64 * 1024;
void removeStaleScratch(const QByteArray& parent);
} // namespace

// Made absolute once, so a later change of the working directory cannot move the target between
// open() and commit().
StagedFile::StagedFile(const QString& target) : m_target(QFileInfo(target).absoluteFilePath()) {}

Result StagedFile::failure(const QString& why) const
{
    return Result::failure(FailureKind::DiskFullOrReadOnly, QStringLiteral("Cannot write %1: %2").arg(m_target, why));
}

Result StagedFile::open()
{
    const QFileInfo info(m_target);
    if (!info.absoluteDir().exists())
        return Result::failure(FailureKind::Invalid, QStringLiteral("The folder %1 does not exist.").arg(info.absolutePath()));
    if (info.isDir())
        return Result::failure(FailureKind::Invalid, QStringLiteral("%1 is a folder.").arg(m_target));
    // The export gets the permissions of any new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // What exports killed on the way left here goes first (the staged file's own kind goes as it opens).
    removeStaleScratch(QFile::encodeName(info.absolutePath()));
    // With a umask of 022 the mode is 0666 & ~022 = 0644.
    if (const int err = m_output.open(QFile::encodeName(info.absolutePath()), 0666 & ~mask))
        return Result::failure(FailureKind::DiskFullOrReadOnly, QStringLiteral("Cannot write in %1: %2")
                                   .arg(info.absolutePath(), QString::fromLocal8Bit(std::strerror(err))));
    m_buffer.reserve(BufferSize);
    return Result::success();
}

bool StagedFile::write(const char* data, qint64 length)
{
    if (m_buffer.size() + length > BufferSize && !flush())
        return false;
    // The buffer is empty here, so replacing it loses nothing: with even 1 byte held, 1 + 65536
    // exceeds BufferSize and the check above has flushed it.
    if (length >= BufferSize) {
        m_buffer = QByteArray(data, int(length));
        return flush();
    }
    m_buffer.append(data, int(length));
    return true;
}

bool StagedFile::flush()
{
    // A failed flush leaves the buffer uncleared though part of it may be written, so trying again
    // would write those bytes twice.
    if (m_error)
        return false;
    qint64 done = 0;
    while (done < m_buffer.size()) {
        // The system may take fewer bytes than offered; done moves on by what it took and the loop
        // offers the rest.
        const ssize_t w = ::write(m_output.fd(), m_buffer.constData() + done, size_t(m_buffer.size() - done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0) {
            m_error = errno;
            return false;
        }
        done += w;
    }
    m_buffer.clear();
    return true;
}

QString StagedFile::errorString() const
{
    return QString::fromLocal8Bit(std::strerror(m_error ? m_error : EIO));
}

Result StagedFile::commit()
{
    if (!flush())
        return failure(errorString());
    if (const int err = m_output.commit(QFile::encodeName(m_target)))
        return failure(QString::fromLocal8Bit(std::strerror(err)));
    return Result::success();
}

namespace {

constexpr char ScratchPrefix[] = ".kelvra-export-";
constexpr int ScratchSuffixLength = 6;

bool isScratchName(const char* name)
{
    // sizeof counts the closing NUL, hence the - 1: 15 characters of prefix and 6 of suffix make a
    // name of exactly 21.
    const size_t prefix = sizeof(ScratchPrefix) - 1;
    if (std::strncmp(name, ScratchPrefix, prefix) != 0 || std::strlen(name) != prefix + ScratchSuffixLength)
        return false;
    for (const char* c = name + prefix; *c; ++c) {
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')))
            return false;
    }
    return true;
}

// Removes the files in the folder open as dirFd (a scratch folder holds no folders), then the folder.
void removeScratch(int parentFd, const char* name, int dirFd)
{
    // closedir() closes the descriptor it was given, so it gets a duplicate; dirFd stays open for
    // unlinkat() and keeps its lock.
    const int listFd = ::dup(dirFd);
    if (DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr) {
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                (void)::unlinkat(dirFd, entry->d_name, 0);
        }
        ::closedir(dir);
    } else if (listFd >= 0) {
        ::close(listFd);
    }
    (void)::unlinkat(parentFd, name, AT_REMOVEDIR);
}

void removeStaleScratch(const QByteArray& parent)
{
    DIR* dir = ::opendir(parent.constData());
    if (!dir)
        return;
    const int parentFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!isScratchName(entry->d_name))
            continue;
        // O_NOFOLLOW refuses a symbolic link that bears a scratch name, so the cleaning never
        // empties a folder elsewhere.
        const int folder = ::openat(parentFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0)
            continue;
        struct stat st;
        // LOCK_NB makes a folder still in use fail at once instead of waiting for its export to
        // end.
        if (::fstat(folder, &st) == 0 && st.st_uid == ::geteuid() && ::flock(folder, LOCK_EX | LOCK_NB) == 0)
            removeScratch(parentFd, entry->d_name, folder);
        ::close(folder);
    }
    ::closedir(dir);
}

} // namespace

int ScratchFolder::make(const QByteArray& parent)
{
    remove();
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray path = parent + '/' + ScratchPrefix + QByteArray(ScratchSuffixLength, 'X');
        if (!::mkdtemp(path.data()))
            return errno;
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A file system that cannot lock a folder (some network ones) gets no lock; its cleaning then finds
        // no folder free either, and leaves every scratch folder there alone.
        if (fd >= 0)
            (void)::flock(fd, LOCK_EX);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            // Saved first, since close() and rmdir() may overwrite errno.
            const int err = errno;
            if (fd >= 0)
                ::close(fd);
            (void)::rmdir(path.constData());
            return err;
        }
        // Another export's cleaning may have taken it between its making and the lock.
        if (st.st_nlink > 0) {
            // The descriptor stays open until remove(), because closing it would release the lock.
            m_fd = fd;
            m_path = path;
            return 0;
        }
        ::close(fd);
    }
    return EEXIST;
}

void ScratchFolder::remove()
{
    if (m_fd < 0)
        return;
    const QByteArray parent = QFile::encodeName(QFileInfo(QFile::decodeName(m_path)).absolutePath());
    const int parentFd = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd >= 0) {
        // m_fd is closed only after this, so the folder stays locked while it is emptied.
        removeScratch(parentFd, QFile::encodeName(QFileInfo(QFile::decodeName(m_path)).fileName()).constData(),
                      m_fd);
        ::close(parentFd);
    }
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}
