// kelvra_crashwriter FILE [SQL...]: a program killed in the middle of a commit. Opens the database file,
// begins a transaction, runs each SQL statement given, then writes several megabytes more through a cache
// too small to hold them, so that SQLite has written its rollback journal and some of the changed pages
// into the file itself. It then kills itself (SIGKILL), leaving a hot journal beside a file that holds
// half a transaction, as a crash or a power cut during a long commit does. Exits with 1, without being
// killed, when anything goes wrong before that.

#include <sqlite3.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {
long long sizeOf(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

bool run(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "kelvra_crashwriter: %s: %s\n", sql, error ? error : "?");
    sqlite3_free(error);
    return false;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kelvra_crashwriter FILE [SQL...]\n");
        return 2;
    }
    const std::string path = argv[1];
    const long long before = sizeOf(path);
    sqlite3* db = nullptr;
    if (before <= 0 || sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "kelvra_crashwriter: cannot open %s\n", path.c_str());
        return 1;
    }
    // As Kelvra writes: a rollback journal, every commit synced.
    if (!run(db, "PRAGMA journal_mode=DELETE") || !run(db, "PRAGMA synchronous=FULL") ||
        !run(db, "PRAGMA cache_size=8") || !run(db, "BEGIN IMMEDIATE"))
        return 1;
    for (int i = 2; i < argc; ++i) {
        if (!run(db, argv[i]))
            return 1;
    }
    if (!run(db, "CREATE TABLE kelvra_crash_filler (b BLOB)") ||
        !run(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
                 "INSERT INTO kelvra_crash_filler SELECT randomblob(4000) FROM n"))
        return 1;
    // The cache spilled: the file itself has grown with pages of the unfinished transaction, and the
    // journal that undoes them is on disk.
    if (sizeOf(path) <= before || sizeOf(path + "-journal") <= 0) {
        std::fprintf(stderr, "kelvra_crashwriter: nothing of the transaction reached the file\n");
        return 1;
    }
    std::printf("journal written\n");
    std::fflush(stdout);
    ::kill(::getpid(), SIGKILL);
    return 1;
}
