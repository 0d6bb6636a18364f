#pragma once

#include "Result.h"

#include <QByteArrayView>

struct sqlite3;
struct sqlite3_stmt;

// The codes an import meets: those the clinic carries already, and each code of the file with the first
// line (a sheet's row) it is on. Kept in a private SQLite database in a temporary file, whose cache is
// SQLite's bounded one, so that the import's memory does not grow with the rows of the file or of the
// clinic.
class CodeIndex
{
public:
    CodeIndex();
    ~CodeIndex();
    CodeIndex(const CodeIndex&) = delete;
    CodeIndex& operator=(const CodeIndex&) = delete;

    // A failure when no temporary database could be made.
    const Result& opened() const { return m_opened; }

    // A code some row of the clinic carries; the same code more than once is kept once.
    Result addTaken(QByteArrayView code);

    // What a row's code is known for, the row itself now among them.
    struct Seen
    {
        bool taken = false;   // the clinic carries it
        qint64 firstLine = 0; // the first row of the file with it: this one's line when it is the first
        bool firstPassed = false; // that first row passed every check (a repeat refuses it now)
        bool firstRepeat = false; // this is the second row with the code
    };
    // Notes the code on line; passed is whether the row passed its own checks (its code being taken aside).
    ResultOf<Seen> see(QByteArrayView code, qint64 line, bool passed);

private:
    Result failed(const char* what) const;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_taken = nullptr;
    sqlite3_stmt* m_seen = nullptr;
    Result m_opened = Result::success();
};
