/*
 * Serves the answering page over HTTPS, or over plain HTTP when no certificate is given, from a
 * thread of its own with a bounded pool of workers. start builds the server, registers the routes,
 * binds the port and waits until the loop runs; stop undoes this and is also called first by
 * start, so one server runs at a time. Requests for a session become a PageRequest for the
 * answering callback, whose reply is sent back. A 404 passes through notFound, which delays it by
 * the number of wrong tries from that address, and another reply clears that number.
 */
#include "TabletServer.h"

#include <QFile>
#include <QHostAddress>

#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <atomic>
#include <condition_variable>
#include <deque>

namespace {

// Requests are a few short fields: nothing larger is read.
constexpr size_t MostBody = 4096;
// Threads that serve connections, and connections accepted that wait for one; past that the accepting
// thread waits, and the system's backlog and then refusals hold the rest.
constexpr size_t Workers = 32;
constexpr size_t MostWaiting = 64;
constexpr time_t SlowClientSeconds = 5;
constexpr size_t MostKeptRequests = 100;
// A device's wrong tries are forgotten after this long without one.
constexpr auto ForgiveAfter = std::chrono::minutes(10);

// A pool of fixed size whose queue is bounded.
class BoundedPool final : public httplib::TaskQueue
{
public:
    // The threads start in the constructor's body, when the mutex and the conditions declared
    // after m_threads already exist.
    BoundedPool()
    {
        for (size_t i = 0; i < Workers; ++i)
            m_threads.emplace_back([this] { work(); });
    }
    // Called on the accepting thread and blocks it while the queue is full: with 32 connections
    // being served and 64 waiting, the 97th waits here. After shutdown it no longer waits.
    void enqueue(std::function<void()> fn) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_roomy.wait(lock, [this] { return m_jobs.size() < MostWaiting || m_shutdown; });
        m_jobs.push_back(std::move(fn));
        m_ready.notify_one();
    }
    void shutdown() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_shutdown = true;
        }
        m_ready.notify_all();
        m_roomy.notify_all();
        // Joined without holding the mutex, which the workers need in order to finish.
        for (std::thread& t : m_threads)
            t.join();
    }

private:
    // Leaves when the queue is empty and shutdown is set, so jobs already accepted are still run.
    void work()
    {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_ready.wait(lock, [this] { return !m_jobs.empty() || m_shutdown; });
                if (m_jobs.empty())
                    return;
                fn = std::move(m_jobs.front());
                m_jobs.pop_front();
                m_roomy.notify_one();
            }
            // Runs outside the lock; otherwise the workers would serve one connection at a time.
            fn();
        }
    }
    std::vector<std::thread> m_threads;
    std::deque<std::function<void()>> m_jobs;
    std::mutex m_mutex;
    std::condition_variable m_ready, m_roomy;
    bool m_shutdown = false;
};

struct Asset
{
    const char* path;
    QString resource;
    const char* type;
};

// A file that cannot be opened gives an empty body, so a missing font does not keep the server
// from starting.
QByteArray resourceBytes(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Passes the length along, since a font holds zero bytes at which a plain C string would end.
std::string text(const QByteArray& b)
{
    return std::string(b.constData(), size_t(b.size()));
}

// A missing field and an empty one look the same to the answering callback.
QByteArray param(const httplib::Request& req, const char* name)
{
    return req.has_param(name) ? QByteArray::fromStdString(req.get_param_value(name)) : QByteArray();
}

} // namespace

// With this policy, scripts and styles have to come from files of this server; inline ones in the
// page are blocked, and so is sending a form, which leaves requests made by the script.
const std::multimap<std::string, std::string>& TabletServer::securityHeaders()
{
    static const std::multimap<std::string, std::string> h{
        {"Cache-Control", "no-store"},
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'self'; style-src 'self'; font-src 'self'; img-src 'self'; "
         "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"X-Frame-Options", "DENY"},
        {"Cross-Origin-Resource-Policy", "same-origin"},
    };
    return h;
}

// n is the number of wrong tries so far: 1 gives 250 ms, 3 gives 1000 and 6 gives 8000, where it
// stays. The limit on the shift also keeps a large n from overflowing.
int TabletServer::wrongTryDelay(int n)
{
    // 0.25 s, doubling, at most 8 s: a person who mistyped hardly waits, a guesser gets nowhere.
    return n <= 0 ? 0 : 250 << std::min(n - 1, 5);
}

TabletServer::TabletServer() = default;

TabletServer::~TabletServer()
{
    stop();
}

// Counts a wrong try for the device and holds its reply back accordingly. Runs on a worker thread.
void TabletServer::notFound(const std::string& device)
{
    int n = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Failures& f = m_failures[device];
        const auto now = std::chrono::steady_clock::now();
        if (f.count > 0 && now - f.last > ForgiveAfter)
            f.count = 0;
        n = ++f.count;
        f.last = now;
        // Addresses that stopped trying are dropped, so that many of them cannot fill memory.
        if (m_failures.size() > 4096) {
            // The entry just updated has last equal to now, so it is not among those dropped.
            for (auto it = m_failures.begin(); it != m_failures.end();)
                it = now - it->second.last > ForgiveAfter ? m_failures.erase(it) : std::next(it);
        }
    }
    // Sleeps after the lock is released, so the requests of other devices can be counted
    // meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(wrongTryDelay(n)));
}

void TabletServer::forgive(const std::string& device)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failures.erase(device);
}

// Returns false with the reason in *why, which must not be null, when the certificate or key is
// unusable or the port cannot be bound; no server is left then. answering is called on the worker
// threads, several at a time, so it has to cope with that.
bool TabletServer::start(const QString& host, int port, const QByteArray& certificatePem, const QByteArray& keyPem,
                         Answering answering, QString* why)
{
    stop();
    if (!certificatePem.isEmpty()) {
        const QByteArray cert = certificatePem, key = keyPem;
        m_server = std::make_unique<httplib::SSLServer>([cert, key](SSL_CTX& ctx) {
            SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION);
            BIO* chain = BIO_new_mem_buf(cert.constData(), int(cert.size()));
            X509* leaf = PEM_read_bio_X509(chain, nullptr, nullptr, nullptr);
            // The context takes its own reference to the leaf, so it is freed here; the key below
            // is handled the same way.
            bool ok = leaf && SSL_CTX_use_certificate(&ctx, leaf) == 1;
            X509_free(leaf);
            while (X509* more = PEM_read_bio_X509(chain, nullptr, nullptr, nullptr))
                SSL_CTX_add_extra_chain_cert(&ctx, more); // owned by ctx from here on
            BIO_free(chain);
            BIO* keyBio = BIO_new_mem_buf(key.constData(), int(key.size()));
            EVP_PKEY* pkey = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
            ok = ok && pkey && SSL_CTX_use_PrivateKey(&ctx, pkey) == 1 && SSL_CTX_check_private_key(&ctx) == 1;
            EVP_PKEY_free(pkey);
            BIO_free(keyBio);
            // False makes the server invalid, which the is_valid check below reports.
            return ok;
        });
    } else {
        m_server = std::make_unique<httplib::Server>();
    }
    httplib::Server& s = *m_server;
    if (!s.is_valid()) {
        *why = QStringLiteral("گواهي يا کليد سرور خوانده نشد.");
        m_server.reset();
        return false;
    }
    // The server takes ownership of the pool and deletes it.
    s.new_task_queue = [] { return new BoundedPool(); };
    s.set_payload_max_length(MostBody);
    // Small replies go out at once rather than waiting for the device's acknowledgement of the last.
    s.set_tcp_nodelay(true);
    // A connection holds its worker while it lasts, so these limits give the thread back from a
    // device that is slow or silent.
    s.set_read_timeout(SlowClientSeconds, 0);
    s.set_write_timeout(SlowClientSeconds, 0);
    s.set_keep_alive_timeout(SlowClientSeconds);
    s.set_keep_alive_max_count(MostKeptRequests);
    s.set_default_headers(httplib::Headers(securityHeaders().begin(), securityHeaders().end()));
    // Runs for unknown paths as well as for a 404 from the answering callback, and empties the
    // body, so both look the same to the device.
    s.set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (res.status == 404) {
            notFound(req.remote_addr);
            res.set_content("", "text/plain");
        }
    });

    // The page's own files, read once.
    static const Asset assets[] = {
        {"/a/page.js", QStringLiteral(":/tablet/page.js"), "text/javascript; charset=utf-8"},
        {"/a/page.css", QStringLiteral(":/tablet/page.css"), "text/css; charset=utf-8"},
        {"/a/font.ttf", QStringLiteral("/usr/share/fonts/truetype/farsiweb/nazli.ttf"), "font/ttf"},
        {"/a/font-bold.ttf", QStringLiteral("/usr/share/fonts/truetype/farsiweb/nazlib.ttf"), "font/ttf"},
    };
    for (const Asset& a : assets) {
        // Read at each start and copied into the handler, so a changed file is served after the
        // next start.
        const std::string body = text(resourceBytes(a.resource));
        const std::string type = a.type;
        s.Get(a.path, [body, type](const httplib::Request&, httplib::Response& res) { res.set_content(body, type.c_str()); });
    }
    // Makes the handler for one kind of request. It refers to this object, which holds because
    // stop() ends the workers before the object goes.
    const auto forSession = [this, answering](PageRequest::Kind kind) {
        return [this, answering, kind](const httplib::Request& req, httplib::Response& res) {
            PageRequest r;
            r.kind = kind;
            r.token = QByteArray::fromStdString(req.matches[1]);
            r.device = QString::fromStdString(req.remote_addr);
            if (kind == PageRequest::Kind::Answer) {
                r.item = param(req, "item");
                r.value = param(req, "value");
                r.ms = param(req, "ms");
                r.run = param(req, "run");
                r.seq = param(req, "seq");
            }
            const PageReply reply = answering(r);
            // A 404 waits in the error handler, which sees every one of them.
            if (reply.status != 404)
                forgive(req.remote_addr);
            res.status = reply.status;
            res.set_content(text(reply.body), reply.type.constData());
        };
    };
    // The whole path has to match: /t/ with fewer than 16 characters fits no route and ends as a
    // 404, delayed like an unknown token.
    const std::string token = R"(/t/([A-Za-z0-9_-]{16,64}))";
    s.Get(token, forSession(PageRequest::Kind::Page));
    s.Get(token + "/state", forSession(PageRequest::Kind::State));
    s.Post(token + "/answer", forSession(PageRequest::Kind::Answer));
    s.Post(token + "/finish", forSession(PageRequest::Kind::Finish));

    // Bound here and not on the new thread, so that a taken port can be reported to the caller.
    if (!s.bind_to_port(host.toStdString(), port)) {
        *why = QStringLiteral("درگاه %1 روي %2 باز نشد؛ شايد برنامه ديگري آن را گرفته است.").arg(port).arg(host);
        m_server.reset();
        return false;
    }
    // Shared with the thread, which may still write to it after start has returned. It ends the
    // wait below early if the loop returns at once.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    m_thread = std::thread([this, ended] {
        m_server->listen_after_bind();
        *ended = true;
    });
    // stop() only reaches a server whose loop has begun: until then it would miss it, and the join wait
    // for ever.
    for (int waited = 0; !m_server->is_running() && !*ended && waited < 5000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// Does nothing when no server runs. The order matters: the thread uses m_server, so it is joined
// before the server is destroyed, and the join waits for requests in progress, a delayed 404
// included. The counts of wrong tries are kept for the next start.
void TabletServer::stop()
{
    if (!m_server)
        return;
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    m_server.reset();
}
