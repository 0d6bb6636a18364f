#pragma once

#include "Result.h"
#include "StoreChoice.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

struct sqlite3;

// Ends a reading apart early from another thread: a file's statement is interrupted, a server's
// connection is shut down under the call waiting on it (as the watchdog does), so no stop waits on the
// server.
class ReadingStop
{
public:
    void request();
    bool requested() const { return m_stop; }
    // The file's connection being read, for request() to interrupt; false when stopped already.
    bool reading(sqlite3* db);
    // The server connection's socket being read (libpq's PQsocket), -1 for none; false when stopped already.
    bool readingSocket(int socket);
    // The failure a reading the stop ended fails with (StoppedReading() tells it).
    static Result stoppedFailure();

private:
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    sqlite3* m_reading = nullptr;
    int m_socket = -1;
};

// A read-only reading of the examinee file, or of the clinic's database on its server, on a connection of
// its own, for a thread other than the windows' (whose connection is theirs alone): all its reads see one
// snapshot, and every call on a server is bounded as the windows' calls are (Database::answerWait()).
class ReaderApart
{
public:
    // Where a reading apart reads, taken on the windows' thread from the store in use.
    struct Source
    {
        bool onServer = false;
        QString path;
        ServerAddress server;
    };
    [[nodiscard]] static Source SourceNow();

    // The cells of one row, null for NULL, each with its length in bytes (UTF-8 text as stored).
    using OnRow = std::function<void(const char* const* cells, const int* lengths)>;

    // Opens the connection and begins its snapshot; nullptr with the failure in *failed. stop may be null.
    [[nodiscard]] static std::unique_ptr<ReaderApart> Open(const Source& source, ReadingStop* stop, Result* failed);
    virtual ~ReaderApart() = default;

    // Whether the store has the table (a file whose upgrade was put off lacks the newer ones).
    [[nodiscard]] virtual ResultOf<bool> hasTable(const QString& table) = 0;
    // Every row of sql, written with the marks of StoreDialect, handed to onRow; rows of another width are
    // passed over. A reading the stop ended fails.
    [[nodiscard]] virtual Result stream(const QString& sql, int columns, const OnRow& onRow) = 0;
};

// The refusal a stopped reading ends with.
[[nodiscard]] bool StoppedReading(const Result& r);
