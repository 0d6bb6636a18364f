#pragma once

#include "CommandLine.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace CommandLine {

// Writes one line, at once: a long run's progress is seen as it goes.
void Say(FILE* to, const QString& line);

// The start of a command-line program, without a display: a write past the file size limit fails with its
// message instead of ending the program (what it writes is then dropped whole), then the application.
class Program
{
public:
    Program(int& argc, char** argv, const QString& name);

    // The arguments after the program's name.
    [[nodiscard]] QStringList arguments() const;
    // Where the reading ends the run: the help on standard output (status 0), or the bad argument and the
    // usage on standard error (status 2); nothing when the run goes on.
    [[nodiscard]] std::optional<int> endsAt(const Outcome& read, const QString& usage, const QString& help) const;

    // The clinic the run works on, made the current folder: the one named, else the one Kelvra itself uses
    // (its own folder for a copy in a build or dist folder, the user's data folder or KELVRA_HOME for an
    // installed one) on the server Kelvra beside this program is set to use, if any. Nothing when it is
    // open; else the status of the failed run (1), said.
    [[nodiscard]] std::optional<int> openClinic(const QString& named) const;

    void say(const QString& line) const;
    // A failure on standard error, after the program's name.
    void complain(const QString& line) const;
    // Complains and gives the status of a failed run (1).
    int failed(const QString& line) const;

private:
    QCoreApplication m_application;
    QString m_name;
};

} // namespace CommandLine
