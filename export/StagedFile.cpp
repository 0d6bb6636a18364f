/*
 * Stages a file so that its target changes only by a final rename. The caller opens it, then
 * either streams bytes into it or hands its path to a library, and commits last. Without a commit,
 * the temporary file is removed on destruction.
 */
#include "StagedFile.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace

StagedFile::StagedFile(const QString& target) : m_target(QFileInfo(target).absoluteFilePath())
{
    const QFileInfo info(m_target);
    // Staying in the target's folder keeps both names on one file system, which rename needs. For
    // /data/out.csv the template is /data/.out.csv.XXXXXX.
    m_temp.setFileTemplate(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                           QStringLiteral(".XXXXXX"));
}

Result StagedFile::open()
{
    const QFileInfo info(m_target);
    if (!info.absoluteDir().exists())
        return Result::failure(QStringLiteral("The folder %1 does not exist.").arg(info.absolutePath()));
    if (info.isDir())
        return Result::failure(QStringLiteral("%1 is a folder.").arg(m_target));
    if (!m_temp.open())
        return Result::failure(
            QStringLiteral("Cannot write in %1: %2").arg(info.absolutePath(), m_temp.errorString()));
    return Result::success();
}

QString StagedFile::pathForLibrary()
{
    // Closing keeps the file and its name; only destruction removes it.
    m_temp.close();
    return m_temp.fileName();
}

Result StagedFile::commit()
{
    const QString tempName = m_temp.fileName();
    if (m_temp.isOpen()) {
        if (!m_temp.flush())
            return Result::failure(QStringLiteral("Cannot write %1: %2").arg(m_target, m_temp.errorString()));
        m_temp.close();
    }
    const QByteArray temp = QFile::encodeName(tempName);
    // Reopened by name because the file may already be closed here, after a library wrote it.
    const int fd = ::open(temp.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        // Saved first, as close may overwrite errno.
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        return Result::failure(QStringLiteral("Cannot write %1: %2").arg(m_target, SystemError(err)));
    }
    ::close(fd);
    // A temporary file is private to its owner; the export gets the permissions of any new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(temp.constData(), 0666 & ~mask);
    if (std::rename(temp.constData(), QFile::encodeName(m_target).constData()) != 0)
        return Result::failure(QStringLiteral("Cannot replace %1: %2").arg(m_target, SystemError(errno)));
    // Only after the rename, so a failed commit still cleans up.
    m_temp.setAutoRemove(false);
    return Result::success();
}
