/*
 * Keeps a lock in a child process and steers it through its pipes: hold() returns once the child
 * reports the lock on its output, and release() sends a newline, closes the child's input and
 * waits for it to end, killing it after ten seconds.
 */
#include "LockHolder.h"

#include <QFileInfo>

LockHolder::~LockHolder()
{
    release();
}

bool LockHolder::hold(const QString& file, Mode mode, int forMs)
{
    // Indexed by Mode, so the order must follow the enum.
    const char* modes[] = {"exclusive", "reserved", "shared"};
    QStringList arguments{QFileInfo(file).absoluteFilePath(), QString::fromLatin1(modes[mode])};
    if (forMs >= 0)
        arguments << QString::number(forMs);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(KELVRA_LOCKHOLDER), arguments);
    if (!m_process.waitForStarted(10000))
        return false;
    QByteArray said;
    // Output can arrive in pieces, so it is gathered until the whole line is there.
    while (!said.contains("locked\n")) {
        if (!m_process.waitForReadyRead(10000))
            return false;
        said += m_process.readAllStandardOutput();
    }
    return true;
}

void LockHolder::release()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.write("\n");
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(10000))
        m_process.kill();
    m_process.waitForFinished(10000);
}
