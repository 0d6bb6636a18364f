#include "CodeIndex.h"

#include <QString>

#include <sqlite3.h>

CodeIndex::CodeIndex()
{
    // An empty name is a private database in a temporary file, removed when it is closed; nothing of it is
    // ever kept, so it is neither journalled nor synced, and it is one transaction never committed.
    if (sqlite3_open_v2("", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        m_opened = failed("no temporary database for the codes");
        return;
    }
    const char* setup = "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA temp_store=FILE;"
                        "CREATE TABLE Codes (Code TEXT PRIMARY KEY, Taken INTEGER NOT NULL, Line INTEGER,"
                        " Passed INTEGER NOT NULL, Seen INTEGER NOT NULL) WITHOUT ROWID; BEGIN";
    if (sqlite3_exec(m_db, setup, nullptr, nullptr, nullptr) != SQLITE_OK) {
        m_opened = failed("the temporary database for the codes cannot be set up");
        return;
    }
    // A row of the file notes its line where it is the first with its code; the first row's outcome is
    // kept with it, the rows seen counted. Taken stays as the clinic's codes put it.
    const char* taken = "INSERT OR IGNORE INTO Codes VALUES (?1, 1, NULL, 0, 0)";
    const char* seen = "INSERT INTO Codes VALUES (?1, 0, ?2, ?3, 1) ON CONFLICT (Code) DO UPDATE SET"
                       " Line = coalesce(Line, excluded.Line),"
                       " Passed = CASE WHEN Line IS NULL THEN excluded.Passed AND NOT Taken ELSE Passed END,"
                       " Seen = Seen + 1 RETURNING Taken, Line, Passed, Seen";
    if (sqlite3_prepare_v2(m_db, taken, -1, &m_taken, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(m_db, seen, -1, &m_seen, nullptr) != SQLITE_OK)
        m_opened = failed("the temporary database for the codes cannot be set up");
}

CodeIndex::~CodeIndex()
{
    sqlite3_finalize(m_taken);
    sqlite3_finalize(m_seen);
    sqlite3_close(m_db);
}

Result CodeIndex::failed(const char* what) const
{
    return Result::failure(FailureKind::Other,
                           QStringLiteral("%1: %2").arg(QString::fromUtf8(what),
                                                        QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "out of memory")));
}

Result CodeIndex::addTaken(QByteArrayView code)
{
    sqlite3_bind_text(m_taken, 1, code.data() ? code.data() : "", int(code.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(m_taken);
    sqlite3_reset(m_taken);
    return rc == SQLITE_DONE ? Result::success() : failed("a code cannot be kept");
}

ResultOf<CodeIndex::Seen> CodeIndex::see(QByteArrayView code, qint64 line, bool passed)
{
    sqlite3_bind_text(m_seen, 1, code.data() ? code.data() : "", int(code.size()), SQLITE_STATIC);
    sqlite3_bind_int64(m_seen, 2, line);
    sqlite3_bind_int(m_seen, 3, passed ? 1 : 0);
    Seen seen;
    int rc = sqlite3_step(m_seen);
    if (rc == SQLITE_ROW) {
        seen.taken = sqlite3_column_int(m_seen, 0) != 0;
        seen.firstLine = sqlite3_column_int64(m_seen, 1);
        seen.firstPassed = sqlite3_column_int(m_seen, 2) != 0;
        seen.firstRepeat = sqlite3_column_int(m_seen, 3) == 2;
        rc = sqlite3_step(m_seen);
    }
    sqlite3_reset(m_seen);
    if (rc != SQLITE_DONE)
        return failed("a code cannot be kept");
    return seen;
}
