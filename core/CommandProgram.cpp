/*
 * Carries a command-line run from its start to its exit status: the constructor sets up the
 * application, endsAt turns a finished reading into a status, and openClinic makes the clinic's
 * folder current. An empty optional means that the run goes on. Failures go to standard error
 * through complain.
 */
#include "CommandProgram.h"

#include "ClinicFolder.h"
#include "Database.h"
#include "StoreChoice.h"

#include <QDir>
#include <QFileInfo>

namespace CommandLine {

void Say(FILE* to, const QString& line)
{
    std::fputs(line.toLocal8Bit().constData(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

namespace {
// Called in the initializer list so that the signal is ignored before the application is
// constructed; argc is handed on by reference because QCoreApplication keeps using it.
int& ignoringFileSizeSignal(int& argc)
{
    Database::ignoreFileSizeSignal();
    return argc;
}
} // namespace

Program::Program(int& argc, char** argv, const QString& name)
    : m_application(ignoringFileSizeSignal(argc), argv), m_name(name)
{
}

QStringList Program::arguments() const
{
    return QCoreApplication::arguments().mid(1);
}

std::optional<int> Program::endsAt(const Outcome& read, const QString& usage, const QString& help) const
{
    if (read.help) {
        say(help);
        return 0;
    }
    if (!read.error.isEmpty()) {
        complain(read.error);
        Say(stderr, usage);
        return 2;
    }
    return std::nullopt;
}

std::optional<int> Program::openClinic(const QString& named) const
{
    const QString folder = named.isEmpty() ? ClinicFolder::locate() : named;
    if (!QFileInfo(folder).isDir())
        return failed(QStringLiteral("no such folder: %1").arg(folder));
    QDir::setCurrent(folder);
    // A store is chosen only when no folder was named; a named folder leaves the current store as
    // it is.
    if (named.isEmpty()) {
        const ResultOf<StoreChoice> store = ChooseStore(ClinicFolder::programs());
        if (!store)
            return failed(store.message());
        SetCurrentStore(store.value());
    }
    return std::nullopt;
}

void Program::say(const QString& line) const
{
    Say(stdout, line);
}

void Program::complain(const QString& line) const
{
    Say(stderr, m_name + QStringLiteral(": ") + line);
}

int Program::failed(const QString& line) const
{
    complain(line);
    return 1;
}

} // namespace CommandLine
