/*
 * Starts other programs as detached processes and opens URLs through the desktop, reporting a
 * failed program start as a Result with a Persian message. A shared in-memory seam can take the
 * place of both: while recording is on, calls are only noted in it and nothing is launched. The
 * wish for an unfocused window travels to the started program in an environment variable, which
 * that program reads once through takeStartUnfocused.
 */
#include "Launcher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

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
    return Result::failure(FailureKind::NotFound, QStringLiteral("برنامه %1 پيدا نشد.").arg(QFileInfo(program).fileName()));
}
} // namespace

Result Launcher::start(const QString& program, const QStringList& arguments, const QString& workingDir,
                       Window window)
{
    const QFileInfo info(program);
    if (seam().recording) {
        // Noted before the outcome is decided, so failed starts are listed too. A queued failure
        // then wins over the file check, and each start uses up one.
        seam().started.push_back({program, arguments, workingDir});
        if (!seam().failures.isEmpty())
            return Result::failure(FailureKind::Other, seam().failures.takeFirst());
        return info.isFile() ? Result::success() : missing(program);
    }
    if (!info.isFile())
        return missing(program);
    QString why;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDir.isEmpty() ? info.absolutePath() : workingDir);
    // A window that is not to take the focus: the started program asks its window system for that when it
    // finds the variable. Minimising is the window manager's business and is not asked for.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A value inherited from this process's own environment would otherwise reach the child
    // whatever window was asked for.
    environment.remove(QLatin1String(StartUnfocusedVariable));
    if (window == Window::Normal)
        environment.insert(QLatin1String(StartUnfocusedVariable), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    if (!process.startDetached())
        return Result::failure(
            FailureKind::Other, QStringLiteral("برنامه %1 اجرا نشد.\n%2").arg(info.fileName(), process.errorString()));
    return Result::success();
}

// Reading also unsets the variable, so a second call gives false.
bool Launcher::takeStartUnfocused()
{
    const bool unfocused = qEnvironmentVariable(StartUnfocusedVariable) == QLatin1String("1");
    qunsetenv(StartUnfocusedVariable);
    return unfocused;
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
    // Switching off drops unused failures but keeps the started list until clearStarted.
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
