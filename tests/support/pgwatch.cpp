// The watchdog of a test's PostgreSQL server. pg_ctl leaves the postmaster as no child of the test, so
// nothing of the test's end reaches it, and a test runner that kills a test kills its children with it.
// So PgServer starts this detached (no child of the test either), with the test's process id, the
// cluster's data folder and the temporary folder holding it. It holds the test process by a pidfd and
// waits for it to end, however it ends; then it stops the server at once (SIGQUIT to the postmaster named
// in postmaster.pid, SIGKILL if it lingers) and removes the folder. When the test ends in order, PgServer
// stops the server itself and kills this watchdog first.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <ftw.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path);
}

pid_t postmasterOf(const char* dataFolder)
{
    char path[4096];
    std::snprintf(path, sizeof path, "%s/postmaster.pid", dataFolder);
    FILE* f = std::fopen(path, "r");
    if (!f)
        return 0;
    long pid = 0;
    if (std::fscanf(f, "%ld", &pid) != 1)
        pid = 0;
    std::fclose(f);
    return pid_t(pid);
}

bool gone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

void pause(long ms)
{
    timespec t{ms / 1000, (ms % 1000) * 1000000};
    ::nanosleep(&t, nullptr);
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 4)
        return 2;
    const pid_t test = pid_t(std::atol(argv[1]));
    const int held = int(::syscall(SYS_pidfd_open, test, 0));
    if (held >= 0) {
        pollfd ended{held, POLLIN, 0};
        while (::poll(&ended, 1, -1) < 0 && errno == EINTR) {
        }
    } else if (errno != ESRCH) {
        return 1;
    }
    // The test has ended without stopping its server. A postmaster just starting writes its pid file a
    // moment after pg_ctl starts it.
    for (int tries = 0; tries < 40; ++tries) {
        const pid_t postmaster = postmasterOf(argv[2]);
        if (postmaster > 0) {
            ::kill(postmaster, SIGQUIT);
            for (int wait = 0; wait < 100 && !gone(postmaster); ++wait)
                pause(50);
            if (!gone(postmaster))
                ::kill(postmaster, SIGKILL);
            break;
        }
        pause(50);
    }
    ::nftw(argv[3], removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    return 0;
}
