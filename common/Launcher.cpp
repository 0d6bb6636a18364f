#include "Launcher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>

namespace {
struct Seam
{
    bool recording = false;
    QStringList failures;
    QList<Launcher::Started> started;
};

Seam& seam()
{
    static Seam s;
    return s;
}

Result missing(const QString& program)
{
    return Result::failure(QStringLiteral("برنامه %1 پيدا نشد.").arg(QFileInfo(program).fileName()));
}
} // namespace

Result Launcher::start(const QString& program, const QStringList& arguments, const QString& workingDir,
                       Window window)
{
    Q_UNUSED(window); // the window managers we run under place new windows themselves
    const QFileInfo info(program);
    if (seam().recording) {
        seam().started.push_back({program, arguments, workingDir});
        if (!seam().failures.isEmpty())
            return Result::failure(seam().failures.takeFirst());
        return info.isFile() ? Result::success() : missing(program);
    }
    if (!info.isFile())
        return missing(program);
    QString why;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDir.isEmpty() ? info.absolutePath() : workingDir);
    if (!process.startDetached())
        return Result::failure(
            QStringLiteral("برنامه %1 اجرا نشد.\n%2").arg(info.fileName(), process.errorString()));
    return Result::success();
}

void Launcher::openUrl(const QUrl& url)
{
    if (seam().recording) {
        seam().started.push_back({url.toString(), {}, {}});
        return;
    }
    QDesktopServices::openUrl(url);
}

void Launcher::setRecording(bool on)
{
    seam().recording = on;
    if (!on)
        seam().failures.clear();
}

void Launcher::setNextStartFails(const QString& why)
{
    seam().failures.push_back(why);
}

QList<Launcher::Started> Launcher::started()
{
    return seam().started;
}

void Launcher::clearStarted()
{
    seam().started.clear();
}
