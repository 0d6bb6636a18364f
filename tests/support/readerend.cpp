// A program ending while a reading apart of its own waits on the server: starts a reading of the IDE table
// of the server named first on a thread, as the clinic's figures are read, says "reading" on standard
// output, and returns from main at the first byte on standard input (or its end). The reading belongs to
// an object the application owns, which stops it and waits for its thread as the application goes, as
// the program's own readings do.
#include "ReaderApart.h"
#include "StoreChoice.h"

#include <QCoreApplication>

#include <cstdio>
#include <thread>

#include <unistd.h>

namespace {
class Reading final : public QObject
{
public:
    explicit Reading(const ReaderApart::Source& source) : QObject(QCoreApplication::instance())
    {
        m_thread = std::thread([this, source] {
            Result failed = Result::success();
            const std::unique_ptr<ReaderApart> reader = ReaderApart::Open(source, &m_stop, &failed);
            if (reader)
                (void)reader->stream(QStringLiteral("SELECT \"Code\" FROM \"IDE\""), 1, [](const char* const*, const int*) {});
        });
    }
    ~Reading() override
    {
        m_stop.request();
        m_thread.join();
    }

private:
    ReadingStop m_stop;
    std::thread m_thread;
};
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const auto server = ParseServerUri(QString::fromLocal8Bit(argv[1]), QStringLiteral("readerend"));
    if (!server)
        return 2;
    ReaderApart::Source source;
    source.onServer = true;
    source.server = server.value();
    new Reading(source);
    std::fputs("reading\n", stdout);
    std::fflush(stdout);
    char byte;
    (void)::read(STDIN_FILENO, &byte, 1);
    return 0;
}
