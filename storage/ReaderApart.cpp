/*
 * Lets one thread stop a database read running on another, and works out where such a read goes.
 * The reading thread registers its connection or socket, request() sets the flag and breaks off
 * whatever is registered, and stoppedFailure() and StoppedReading() agree on the failure that
 * marks a stop.
 */
#include "ReaderApart.h"

#include "Catalogue.h"
#include "Database.h"

#include <QFileInfo>

#include <sys/socket.h>

#include <sqlite3.h>

void ReadingStop::request()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_stop = true;
    if (m_reading)
        sqlite3_interrupt(m_reading);
    // shutdown(), never close(): libpq still owns the descriptor.
    if (m_socket >= 0)
        ::shutdown(m_socket, SHUT_RDWR);
}

bool ReadingStop::reading(sqlite3* db)
{
    // Registration and request() share this lock: either request() finds the handle, or the caller
    // gets false here.
    std::lock_guard<std::mutex> hold(m_lock);
    m_reading = db;
    return !m_stop;
}

bool ReadingStop::readingSocket(int socket)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_socket = socket;
    return !m_stop;
}

namespace {
const QString StoppedText = QStringLiteral("stopped");
} // namespace

Result ReadingStop::stoppedFailure()
{
    return Result::failure(FailureKind::Cancelled, StoppedText);
}

ReaderApart::Source ReaderApart::SourceNow()
{
    Source s;
    const StoreChoice& store = CurrentStore();
    s.onServer = store.onServer;
    if (s.onServer)
        s.server = store.server;
    else
        s.path = QFileInfo(ResolvePath(DbFiles::Examinees)).absoluteFilePath();
    return s;
}

std::unique_ptr<ReaderApart> ReaderApart::Open(const Source& source, ReadingStop* stop, Result* failed)
{
    return Database::readerApart(source, stop, failed);
}

bool StoppedReading(const Result& r)
{
    return !r && r.kind() == FailureKind::Cancelled && r.message() == StoppedText;
}
