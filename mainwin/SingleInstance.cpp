#include "SingleInstance.h"

#include "Dialogs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

SingleInstance::SingleInstance(const QString& programDir)
{
    // Kept in the temporary folder, keyed by the program folder, so the clinic's folder stays clean and a
    // copy left by a crash is recognised as stale.
    const QByteArray key =
        QCryptographicHash::hash(QFileInfo(programDir).absoluteFilePath().toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    m_lock = std::make_unique<QLockFile>(
        QDir::temp().filePath(QStringLiteral("kelvra-%1.lock").arg(QString::fromLatin1(key))));
    m_lock->setStaleLockTime(0);
}

bool SingleInstance::acquire()
{
    return m_lock->tryLock(0);
}

void ShowAlreadyRunning()
{
    Dialogs::message(nullptr, QStringLiteral("برنامه در حال اجراست"), QStringLiteral("Warnnig"),
                     QMessageBox::Information);
}
