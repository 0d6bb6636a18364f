#include "SingleInstance.h"

#include "Catalogue.h"

#include <QDir>

SingleInstance::SingleInstance(const QString& programDir)
{
    m_folder = ResolvePath(QStringLiteral("DB"), programDir);
    // Hidden, and gone again when the program ends; a lock left by a crash names a process that is no
    // longer running and is taken over.
    m_lock = std::make_unique<QLockFile>(QDir(m_folder).filePath(QStringLiteral(".Kelvra.lock")));
    m_lock->setStaleLockTime(0);
}

bool SingleInstance::acquire()
{
    m_error.clear();
    QDir().mkpath(m_folder);
    if (m_lock->tryLock(0))
        return true;
    if (m_lock->error() != QLockFile::LockFailedError)
        m_error = QStringLiteral("در پوشه %1 نمي توان نوشت و برنامه بسته مي شود.")
                      .arg(QDir::toNativeSeparators(m_folder));
    return false;
}
