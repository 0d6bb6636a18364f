// A test process that dies with its PostgreSQL server running: starts a PgServer, says "running <socket
// folder> <data folder's postmaster pid file>" on standard output, and waits (for a byte on standard
// input) until it is killed.
#include "PgServer.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    PgServer server;
    if (!server.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    std::printf("running %s\n", qPrintable(server.socketDirectory()));
    std::fflush(stdout);
    char byte;
    (void)::read(STDIN_FILENO, &byte, 1);
    return 0;
}
