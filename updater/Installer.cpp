/*
 * Gives callers two replaceable actions, starting a program and ending the process, each held in a
 * function-local static. start and leave call whatever is held at that moment, so a setter affects
 * later calls only. Until one is set, start launches a detached process and leave ends this one
 * without running destructors.
 */
#include "Installer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdlib>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
std::function<QString(const QString&)>& starter()
{
    static std::function<QString(const QString&)> s = &Installer::startProgram;
    return s;
}

std::function<void()>& leaveHandler()
{
    // Straight out: a download in progress sits in nested event loops that a quit would not end.
    static std::function<void()> h = [] { std::_Exit(0); };
    return h;
}
} // namespace

bool Installer::makeRunnable(const QString& path)
{
    QFile file(path);
    // Adds the execute rights to those the file already has, so its read and write rights stay as
    // they are.
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

QString Installer::start(const QString& path)
{
    return starter()(path);
}

void Installer::setStarter(std::function<QString(const QString&)> s)
{
    starter() = std::move(s);
}

QString Installer::startProgram(const QString& path)
{
    QProcess process;
    // Made absolute so that the path does not depend on the working folder, which is changed on
    // the next line.
    process.setProgram(QFileInfo(path).absoluteFilePath());
    process.setWorkingDirectory(QFileInfo(path).absolutePath());
#ifdef Q_OS_WIN
    // Minimised; the desktop decides about the focus.
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        args->startupInfo->wShowWindow = SW_SHOWMINIMIZED;
    });
#endif
    // A detached program outlives this process, which may end right after the start.
    if (process.startDetached())
        return QString();
    return QStringLiteral("The installer, \"%1\" could not be started: %2")
        .arg(QDir::toNativeSeparators(path), process.errorString());
}

void Installer::leave()
{
    leaveHandler()();
}

void Installer::setLeaveHandler(std::function<void()> handler)
{
    leaveHandler() = std::move(handler);
}
