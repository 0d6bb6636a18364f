#include "SingleInstance.h"

#include "Catalogue.h"
#include "Dialogs.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

SingleInstance::SingleInstance(const QString& programDir)
    : m_folder(ResolvePath(QStringLiteral("DB"), programDir))
{
}

SingleInstance::~SingleInstance()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SingleInstance::acquire()
{
    m_error.clear();
    if (m_fd >= 0)
        return true;
    // Made first at a first start; two copies making it at once both end up opening the same folder.
    QDir().mkpath(m_folder);
    const QByteArray path = QFile::encodeName(m_folder);
    // Not inherited by the programs we start, so logoedit or the updater never keep the lock alive.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        m_error = QStringLiteral("در پوشه %1 نمي توان نوشت و برنامه بسته مي شود.")
                      .arg(QDir::toNativeSeparators(m_folder));
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        return false;
    }
    // A folder whose file system has no such locks cannot tell of another copy; the program runs
    // rather than not at all.
    m_fd = fd;
    return true;
}

void ShowAlreadyRunning()
{
    Dialogs::message(nullptr, QStringLiteral("برنامه در حال اجراست"), QStringLiteral("Warnnig"),
                     QMessageBox::Information);
}
