// kelvra-migrate: a clinic's four files onto a PostgreSQL server, or a clinic on a server into new files.
#include "ClinicFolder.h"
#include "CommandProgram.h"
#include "MigrateArguments.h"
#include "Migration.h"

#include <QDir>
#include <QFileInfo>

int main(int argc, char* argv[])
{
    const CommandLine::Program program(argc, argv, QStringLiteral("kelvra-migrate"));
    const Migration::ParsedArguments parsed = Migration::ParseMigrateArguments(program.arguments());
    // A value here means the run ends with the arguments: it is the exit code, and neither files
    // nor server are touched.
    if (const std::optional<int> ended = program.endsAt(parsed, Migration::MigrateUsage(), Migration::MigrateHelp()))
        return *ended;
    const Migration::MigrateRequest& request = parsed.request;
    // The clinic's folder Kelvra itself would use, unless one is named.
    const QString folder =
        QFileInfo(request.folder.isEmpty() ? ClinicFolder::locate() : request.folder).absoluteFilePath();
    // Holds program by reference, which is sound because program lives until main returns, after
    // either copy is over.
    const auto progress = [&program](const QString& line) { program.say(line); };

    Migration::Outcome outcome;
    if (request.direction == Migration::Direction::ToServer) {
        // Checked in this direction alone: the files are read from the folder, while a copy from
        // the server makes a missing one.
        if (!QFileInfo(folder).isDir())
            return program.failed(QStringLiteral("no such folder: %1").arg(QDir::toNativeSeparators(folder)));
        outcome = Migration::CopyFilesToServer(folder, request.server, progress);
    } else {
        outcome = Migration::CopyServerToFiles(request.server, folder, progress);
    }
    // Printed before the result is looked at, so that a copy refused for a mismatch still shows
    // the counts and sums of both sides.
    if (!outcome.report.isEmpty())
        program.say(outcome.report);
    // Whatever failed() returns becomes the program's exit code.
    if (!outcome.result)
        return program.failed(outcome.result.message());
    program.say(
        request.direction == Migration::Direction::ToServer
            ? QStringLiteral("The clinic in %1 is on the server.").arg(QDir::toNativeSeparators(folder))
            : QStringLiteral("The clinic is in new files in %1.").arg(QDir::toNativeSeparators(folder)));
    return 0;
}
