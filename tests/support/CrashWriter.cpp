/*
 * Runs a helper program on a database file and reports whether it died as wanted: its exit, its
 * output and the journal it left must all agree.
 */
#include "CrashWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

bool CrashDuringCommit(const QString& file, const QStringList& statements)
{
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(QStringLiteral(KELVRA_CRASHWRITER),
                 QStringList{QFileInfo(file).absoluteFilePath()} + statements);
    if (!writer.waitForFinished(60000)) {
        qWarning("kelvra_crashwriter did not end");
        writer.kill();
        writer.waitForFinished(10000);
        return false;
    }
    const bool killed = writer.exitStatus() == QProcess::CrashExit &&
                        writer.readAllStandardOutput().contains("journal written\n");
    if (!killed)
        qWarning("kelvra_crashwriter ended without a hot journal");
    // SQLite's journal takes the database's name plus a suffix, so test.db leaves test.db-journal;
    // a missing or empty one has size 0 and gives false.
    return killed && QFileInfo(file + QStringLiteral("-journal")).size() > 0;
}
