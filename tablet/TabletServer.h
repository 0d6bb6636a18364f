#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

// One request of the page, as the server thread hands it to the sessions on the main thread.
struct PageRequest
{
    enum class Kind
    {
        Page,   // the page itself, for a session's token
        State,  // what the page shows and what is answered
        Answer, // one item answered
        Finish, // the examinee says he is done
    };
    Kind kind = Kind::Page;
    QByteArray token;
    QString device; // the device's address
    // For an answer: the item and value as sent, the time on it in ms, the page's run and its count.
    QByteArray item, value, ms, run, seq;
};

struct PageReply
{
    int status = 200;
    QByteArray body;
    QByteArray type = "application/json; charset=utf-8";
};

// The HTTP(S) server of the tablet page: cpp-httplib, on a thread of its own, listening on one address.
// Its handlers run on cpp-httplib's own threads; each request for a session goes to the answering function
// given at start (which hands it to the main thread and waits) and its reply goes back as it is. What
// reaches the network is bounded: bodies, headers, the threads that serve connections and those that wait
// for one, keep-alive, and slow clients' time. Every reply carries the security headers. An unknown
// address or token is answered 404 after a delay that grows with that device's wrong tries.
class TabletServer
{
public:
    using Answering = std::function<PageReply(const PageRequest&)>;

    TabletServer();
    ~TabletServer();
    TabletServer(const TabletServer&) = delete;
    TabletServer& operator=(const TabletServer&) = delete;

    // Starts listening on host:port, with TLS when certificate and key (PEM) are given. The files the page
    // consists of are read from the resources. False with why when the port cannot be bound.
    bool start(const QString& host, int port, const QByteArray& certificatePem, const QByteArray& keyPem,
               Answering answering, QString* why);
    // Stops listening and waits for the server's threads.
    void stop();
    bool running() const { return m_thread.joinable(); }

    // The delay before the 404 of a device's n-th wrong try in a row, in ms.
    static int wrongTryDelay(int n);
    // The security headers every reply carries.
    static const std::multimap<std::string, std::string>& securityHeaders();

private:
    struct Failures
    {
        int count = 0;
        std::chrono::steady_clock::time_point last;
    };
    void notFound(const std::string& device);
    void forgive(const std::string& device);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    std::mutex m_mutex;
    std::map<std::string, Failures> m_failures;
};
