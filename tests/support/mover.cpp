// kelvra-migrate --from stopped on its way, for the tests of a move killed between its renames: moves the
// clinic on the server named first into new files in the folder named second, as kelvra-migrate does,
// says "stopped" on standard output when it has put as many files in their places as the third says (0:
// once the move is under way, before the first), and waits there (for a byte on standard input) until it
// is killed.
#include "Migration.h"
#include "StoreChoice.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const auto server = ParseServerUri(QString::fromLocal8Bit(argv[1]), QStringLiteral("mover"));
    if (!server)
        return 2;
    const int stopAfter = std::atoi(argv[3]);
    int placed = -1;
    const auto progress = [&](const QString& line) {
        if (!line.startsWith(QLatin1String("moving")) && !line.endsWith(QLatin1String(" in place")))
            return;
        if (++placed != stopAfter)
            return;
        std::fputs("stopped\n", stdout);
        std::fflush(stdout);
        char byte;
        (void)::read(STDIN_FILENO, &byte, 1);
    };
    const Migration::Outcome outcome =
        Migration::CopyServerToFiles(server.value(), QString::fromLocal8Bit(argv[2]), progress);
    return outcome.result ? 0 : 1;
}
