// A backup copy that is stopped half-way, for the tests of a killed copy: copies the file named first to
// the file named second with CopyFileChunked, says "copying" on standard output just before the chunk
// numbered third, and waits there (for a byte on standard input) until it is killed.
#include "Backup.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc != 4)
        return 2;
    const int stopBefore = std::atoi(argv[3]);
    int chunk = 0;
    CopyHooks hooks;
    hooks.yield = [&] {
        if (++chunk != stopBefore)
            return;
        std::fputs("copying\n", stdout);
        std::fflush(stdout);
        char byte;
        (void)::read(STDIN_FILENO, &byte, 1);
    };
    hooks.report = [](const QString& message) { std::fprintf(stderr, "%s\n", qPrintable(message)); };
    return CopyFileChunked(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), hooks) == 1 ? 0
                                                                                                         : 1;
}
