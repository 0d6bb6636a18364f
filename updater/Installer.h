#pragma once

#include <QString>

#include <functional>

// How the updater hands over: it starts the verified installer as a program of its own and ends at once.
// Tests put recorders in place of both.
namespace Installer {
// Lets the owner run the file, which was downloaded without that right.
bool makeRunnable(const QString& path);
// Starts the program at path in its own folder, without waiting for it. Empty on success, else the reason.
QString start(const QString& path);
void setStarter(std::function<QString(const QString& path)> starter);
// Starts the program for real, whatever starter is set.
QString startProgram(const QString& path);

// Ends the updater at once, without any window's closing steps and with a download still running.
void leave();
void setLeaveHandler(std::function<void()> handler);
} // namespace Installer
