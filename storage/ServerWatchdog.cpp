#include "ServerWatchdog.h"

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;

struct Watched
{
    int socket = -1;
    Clock::time_point deadline;
    bool fired = false;
};

// One thread for the whole program, started by the first call watched; it sleeps until the earliest
// deadline. A socket is shut down only while its call is still watched, under the lock the caller takes to
// stop watching, so a descriptor closed and reused after the call is never touched.
class Watchdog
{
public:
    // Never destroyed: a connection closed while the program ends (a static's destructor) is still
    // watched, and the thread ends with the process.
    static Watchdog& instance()
    {
        static Watchdog* const dog = new Watchdog;
        return *dog;
    }

    unsigned long long watch(int socket, int boundMs)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const unsigned long long id = ++m_last;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(boundMs);
        m_watched.emplace(id, Watched{socket, deadline, false});
        // Calls come one after another with the same bound: the thread, already to wake before this
        // deadline, finds it then, and most calls cost no wake-up.
        if (deadline < m_wakeAt)
            m_wake.notify_one();
        return id;
    }

    void answered(unsigned long long id, int boundMs)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A later deadline needs no wake-up: the thread finds it when the earlier one comes.
        if (auto it = m_watched.find(id); it != m_watched.end())
            it->second.deadline = Clock::now() + std::chrono::milliseconds(boundMs);
    }

    bool unwatch(unsigned long long id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_watched.find(id);
        if (it == m_watched.end())
            return false;
        const bool fired = it->second.fired;
        m_watched.erase(it);
        return fired;
    }

private:
    Watchdog() : m_thread([this] { run(); }) {}

    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            const Clock::time_point now = Clock::now();
            Clock::time_point next = Clock::time_point::max();
            for (auto& [id, w] : m_watched) {
                if (w.fired)
                    continue;
                if (w.deadline <= now) {
                    ::shutdown(w.socket, SHUT_RDWR);
                    w.fired = true;
                } else if (w.deadline < next) {
                    next = w.deadline;
                }
            }
            m_wakeAt = next;
            if (next == Clock::time_point::max())
                m_wake.wait(lock);
            else
                m_wake.wait_until(lock, next);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<unsigned long long, Watched> m_watched;
    unsigned long long m_last = 0;
    Clock::time_point m_wakeAt = Clock::time_point::max(); // when the thread wakes next by itself
    std::thread m_thread; // last: started once the members it uses are made
};
} // namespace

ServerWatch::ServerWatch(int socket, int boundMs) : m_boundMs(boundMs)
{
    if (socket >= 0 && boundMs > 0)
        m_id = Watchdog::instance().watch(socket, boundMs);
}

ServerWatch::~ServerWatch()
{
    end();
}

void ServerWatch::answered()
{
    if (m_id)
        Watchdog::instance().answered(m_id, m_boundMs);
}

bool ServerWatch::end()
{
    if (m_id) {
        m_fired = Watchdog::instance().unwatch(m_id);
        m_id = 0;
    }
    return m_fired;
}
