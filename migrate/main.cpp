// kelvra-migrate: a clinic's four files onto a PostgreSQL server, or a clinic on a server into new files.
#include "ClinicFolder.h"
#include "Database.h"
#include "MigrateArguments.h"
#include "Migration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

void say(FILE* to, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

} // namespace

int main(int argc, char* argv[])
{
    // A write past the file size limit fails with its message (the new files are then dropped).
    Database::ignoreFileSizeSignal();
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const Migration::ParsedArguments parsed = Migration::ParseMigrateArguments(arguments);
    if (parsed.help) {
        say(stdout, Migration::MigrateHelp());
        return 0;
    }
    if (!parsed.error.isEmpty()) {
        say(stderr, QStringLiteral("kelvra-migrate: ") + parsed.error);
        say(stderr, Migration::MigrateUsage());
        return 2;
    }
    const Migration::MigrateRequest& request = parsed.request;
    // The clinic's folder Kelvra itself would use, unless one is named.
    const QString folder =
        QFileInfo(request.folder.isEmpty() ? ClinicFolder::locate() : request.folder).absoluteFilePath();
    const auto progress = [](const QString& line) { say(stdout, line); };

    Migration::Outcome outcome;
    if (request.direction == Migration::Direction::ToServer) {
        if (!QFileInfo(folder).isDir()) {
            say(stderr,
                QStringLiteral("kelvra-migrate: no such folder: %1").arg(QDir::toNativeSeparators(folder)));
            return 1;
        }
        outcome = Migration::CopyFilesToServer(folder, request.server, progress);
    } else {
        outcome = Migration::CopyServerToFiles(request.server, folder, progress);
    }
    if (!outcome.report.isEmpty())
        say(stdout, outcome.report);
    if (!outcome.result) {
        say(stderr, QStringLiteral("kelvra-migrate: ") + outcome.result.message());
        return 1;
    }
    say(stdout,
        request.direction == Migration::Direction::ToServer
            ? QStringLiteral("The clinic in %1 is on the server.").arg(QDir::toNativeSeparators(folder))
            : QStringLiteral("The clinic is in new files in %1.").arg(QDir::toNativeSeparators(folder)));
    return 0;
}
