/*
 * Keeps the questionnaire sessions and answers the page's requests for them on the main thread.
 * Opening a session takes hold of the examinee in the store, makes sure the server listens, and
 * gives out a random token that forms the address. A request arrives on a server thread, is queued
 * to the main thread, waits there while another write is under way, and is then matched to its
 * session by token and read from or saved to the store. Closing a session takes back its token and
 * lets go of the examinee; the server stops shortly after the last one closes. The m_stopping flag
 * is shared by both threads and releases server threads that still wait when the server is to
 * stop.
 */
#include "TabletSessions.h"

#include "AnswerScale.h"
#include "AuditTrail.h"
#include "ItemTexts.h"
#include "NetworkChoice.h"
#include "QuestionnaireLayout.h"
#include "TableView.h"

#include <QCoreApplication>
#include <QBitArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSysInfo>

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>

#include <future>

namespace {

const QString Examinee = QStringLiteral("examinee");
// How long a request of the page waits for the main thread before the page is told to try again.
constexpr auto MostWait = std::chrono::seconds(8);

QByteArray json(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Without an object the body is an empty JSON object, so the bare 503 and 410 replies still carry
// valid JSON.
PageReply reply(int status, const QJsonObject& o = QJsonObject())
{
    PageReply r;
    r.status = status;
    r.body = json(o);
    return r;
}

PageReply notFound()
{
    PageReply r;
    r.status = 404;
    r.type = "text/plain; charset=utf-8";
    return r;
}

// 18 bytes encode to exactly 24 Base64 characters of the URL alphabet, which can stand in a path
// without escaping. An empty result means the random generator failed, and the caller must check
// for it, as an empty token must not open a session.
QByteArray newToken()
{
    unsigned char bytes[18]; // 144 bits
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// A whole number of at most digits digits, no sign, no blank; -1 for anything else.
qint64 number(const QByteArray& text, int digits)
{
    // The length limit also keeps the conversion in range: the longest text accepted by the
    // callers here has 12 digits. With digits = 3, "042" gives 42, while "1000", "-1" and an empty
    // text give -1.
    if (text.isEmpty() || text.size() > digits)
        return -1;
    for (char c : text)
        if (c < '0' || c > '9')
            return -1;
    return text.toLongLong();
}

// Gives an empty name when the table can't be opened or has no row; the page is still served then.
QString clinicName()
{
    TableView theme(QStringLiteral("DB\\DB.mdb"), QStringLiteral("Theme"));
    if (!theme.open() || !theme.moveFirst())
        return QString();
    return theme.text(QStringLiteral("Name"));
}

// True only when the folder has both the set-group-ID bit, by which new files take over the
// folder's group, and write permission for the group. A folder that can't be examined counts as
// not shared.
bool sharedFolder(const QString& folder)
{
    struct stat info;
    return ::stat(QFile::encodeName(folder).constData(), &info) == 0 && (info.st_mode & S_ISGID) &&
           (info.st_mode & S_IWGRP);
}

QBitArray givenOf(const ExamineeAnswers& answers)
{
    QBitArray given(Questionnaire::ItemCount);
    // Items count from 1 and bits from 0, so item 1 is bit 0; saveAnswer uses the same shift.
    for (int i = 1; i <= Questionnaire::ItemCount; ++i)
        given.setBit(i - 1, answers.at(i).answered());
    return given;
}

const QString& pageHtml()
{
    // Read from the resources once, at the first request, and kept for the life of the program.
    static const QString html = [] {
        QFile f(QStringLiteral(":/tablet/index.html"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }();
    return html;
}

} // namespace

TabletSessions::TabletSessions(QObject* parent)
    : QObject(parent), m_settings(TabletSettings::read()), m_stopping(std::make_shared<std::atomic<bool>>(false))
{
    // Only the expiry timer is started here. The address timer runs along with the server:
    // ensureServer starts it and stopServerForNow stops it.
    m_interface = NetworkChoice::defaultInterface();
    m_addressCheck.setInterval(60 * 1000);
    connect(&m_addressCheck, &QTimer::timeout, this, &TabletSessions::checkAddresses);
    // A session whose time ran out ends then, whether or not its device asks again.
    m_expiryCheck.setInterval(1000);
    connect(&m_expiryCheck, &QTimer::timeout, this, [this] {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (TabletSession& s : m_sessions)
            if (s.open() && now >= s.expires) {
                // Set before close, which emits changed(), so that listeners already see why the
                // session ended.
                s.expired = true;
                close(s, TabletSession::State::Ended);
            }
    });
    m_expiryCheck.start();
}

// The server goes first, so that no server thread still waits on this object. The holds are then
// released directly rather than through close, which would emit a signal and set a timer on an
// object being destroyed.
TabletSessions::~TabletSessions()
{
    stopServerForNow();
    for (TabletSession& s : m_sessions)
        if (s.open())
            m_store.letGo(s.code, ExamineeStore::Holder::Tablet);
}

TabletSessions& TabletSessions::instance()
{
    static TabletSessions* one = [] {
        auto* made = new TabletSessions();
        // The program ends: the server stops and the examinees are let go of before the event loop is gone.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, made, [made] {
                for (TabletSession& s : made->m_sessions)
                    if (s.open())
                        made->close(s, TabletSession::State::Ended);
                made->stopServerForNow();
            });
        return made;
    }();
    return *one;
}

// The new name is kept even when the restart fails, so the next start of the server tries that
// interface. With no server running, the name is only noted for later.
Result TabletSessions::chooseInterface(const QString& name)
{
    if (name == m_interface)
        return Result::success();
    m_interface = name;
    return m_server.running() ? restartServer() : Result::success();
}

const TabletSession* TabletSessions::session(int id) const
{
    for (const TabletSession& s : m_sessions)
        if (s.id == id)
            return &s;
    return nullptr;
}

// Empty for a session that has closed, since close removes its token, and while no host address is
// known.
QString TabletSessions::addressOf(int id) const
{
    if (!m_tokens.contains(id) || m_host.isEmpty())
        return QString();
    return QStringLiteral("%1://%2:%3/t/%4")
        .arg(m_settings.plainHttp ? QStringLiteral("http") : QStringLiteral("https"), m_host)
        .arg(m_settings.port)
        .arg(QString::fromLatin1(m_tokens.value(id)));
}

// The steps go from checks without effect to those that must be undone: once the examinee is held,
// each later failure lets go of him before returning. The session is entered in the list only when
// its hold, the server and its token are all there.
ResultOf<int> TabletSessions::open(const QString& code, qint64 lifetimeMs)
{
    const ResultOf<bool> known = m_store.exists(code);
    if (!known)
        return known.result();
    if (!known.value())
        return Result::failure(FailureKind::NotFound, QStringLiteral("فردي با اين مشخصات وجود ندارد"));
    for (const TabletSession& s : m_sessions)
        if (s.open() && s.code == code)
            return Result::failure(FailureKind::Duplicate, QStringLiteral("اين آزمودني همين حالا جلسه اي باز دارد."));
    if (Result r = m_store.hold(code, ExamineeStore::Holder::Tablet); !r)
        return r;
    if (Result r = ensureServer(); !r) {
        m_store.letGo(code, ExamineeStore::Holder::Tablet);
        return r;
    }
    const QByteArray token = newToken();
    if (token.isEmpty()) {
        m_store.letGo(code, ExamineeStore::Holder::Tablet);
        // The server may have been started just above for this session alone; it keeps running if
        // another session is open.
        stopIfIdle();
        return Result::failure(FailureKind::Other, QStringLiteral("عدد تصادفي براي نشاني جلسه ساخته نشد."));
    }
    TabletSession s;
    s.id = m_nextId++;
    s.code = code;
    s.opened = QDateTime::currentDateTimeUtc();
    // The lifetime can be shortened but not stretched: asking for 24 hours gives 12. With 0 the
    // session is due at once and the next expiry tick ends it.
    s.expires = s.opened.addMSecs(std::min(lifetimeMs, Lifetime));
    m_sessions << s;
    m_tokens.insert(s.id, token);
    Q_EMIT changed();
    return s.id;
}

void TabletSessions::end(int id)
{
    for (TabletSession& s : m_sessions)
        if (s.id == id && s.open())
            close(s, TabletSession::State::Ended);
}

// Ends a session in either final state; it stays in m_sessions for display, but without token,
// sequence numbers or answered items. The state is set first, so that the test for remaining open
// sessions doesn't count this one. The server isn't stopped directly, because finish calls this
// while a server thread still waits for the reply: the stop flag would turn that reply into a 503.
void TabletSessions::close(TabletSession& s, TabletSession::State to)
{
    s.state = to;
    m_tokens.remove(s.id);
    m_lastSeq.remove(s.id);
    m_given.remove(s.id);
    m_store.letGo(s.code, ExamineeStore::Holder::Tablet);
    // With nothing left to write, the file is let go of (opened again by the next session).
    if (std::none_of(m_sessions.cbegin(), m_sessions.cend(), [](const TabletSession& o) { return o.open(); }))
        m_store.close();
    Q_EMIT changed();
    // The reply that finished it is still to go out.
    QTimer::singleShot(1000, this, &TabletSessions::stopIfIdle);
}

// Looks at the sessions anew when the timer fires, so a session opened within that second keeps
// the server running.
void TabletSessions::stopIfIdle()
{
    for (const TabletSession& s : m_sessions)
        if (s.open())
            return;
    stopServerForNow();
}

void TabletSessions::stopServerForNow()
{
    // Must come before stop(), which waits for the server's threads. Those may be waiting for the
    // main thread, which is busy here; the flag lets them give up within about 50 ms instead of
    // after the full MostWait.
    m_stopping->store(true);
    m_server.stop();
    m_addressCheck.stop();
}

Result TabletSessions::restartServer()
{
    stopServerForNow();
    return ensureServer();
}

// Does nothing when the server runs, so open can call it for each session. Otherwise it finds the
// address, prepares the certificate and starts listening, in that order, and a failure at any step
// leaves the server stopped.
Result TabletSessions::ensureServer()
{
    if (m_server.running())
        return Result::success();
    m_host.clear();
    // If the interface is listed with several addresses, the last one is taken.
    for (const ServedInterface& i : NetworkChoice::interfaces())
        if (i.name == m_interface)
            m_host = i.address.toString();
    if (m_host.isEmpty())
        return Result::failure(FailureKind::NotFound,
                               QStringLiteral("شبکه %1 اکنون نشاني اي ندارد؛ شبکه ديگري را برگزينيد.").arg(m_interface));
    // Cleared first, so that with plain HTTP the certificate and key passed to the server are
    // empty and it starts without TLS.
    m_identity = ClinicAuthority::Identity();
    if (!m_settings.plainHttp) {
        // A certificate file named in the settings is loaded as it is. Otherwise one is prepared
        // in the "tablet" folder under the working directory, for this machine's name and present
        // addresses.
        const ResultOf<ClinicAuthority::Identity> id =
            !m_settings.certificateFile.isEmpty()
                ? ClinicAuthority::Load(m_settings.certificateFile, m_settings.keyFile)
                : ClinicAuthority::Prepare(QDir::current().filePath(QStringLiteral("tablet")),
                                           ClinicAuthority::NamesFor(QSysInfo::machineHostName(),
                                                                     NetworkChoice::currentAddresses()),
                                           sharedFolder(QDir::currentPath()));
        if (!id)
            return id.result();
        m_identity = id.value();
    }
    // Each start gets a flag of its own. Deliveries left over from the previous run hold the old
    // flag, which stays true, so they drop out instead of answering after a restart.
    m_stopping = std::make_shared<std::atomic<bool>>(false);
    auto stopping = m_stopping;
    TabletSessions* self = this; // the server is stopped before this object goes
    // Runs on a server thread and blocks it until the main thread has answered, the server stops
    // or MostWait passes. The promise, the closure and the waiting mark are shared pointers
    // because the server thread may leave first while the delivery is still queued. The closure
    // also holds itself, so that it survives from one retry to the next.
    TabletServer::Answering bridge = [self, stopping](const PageRequest& r) -> PageReply {
        auto promise = std::make_shared<std::promise<PageReply>>();
        std::future<PageReply> answered = promise->get_future();
        const auto deliver = std::make_shared<std::function<void()>>();
        auto waiting = std::make_shared<bool>(false);
        *deliver = [self, r, promise, deliver, stopping, waiting] {
            if (stopping->load()) {
                if (*waiting)
                    --self->m_waiting;
                return;
            }
            // Another write of this program is under way, perhaps with a window's question showing in the
            // middle of it: this one waits for its end.
            if (self->m_store.writeUnderWay()) {
                // A request is counted once however many retries it needs; the mark is touched on
                // the main thread only and needs no lock.
                if (!*waiting) {
                    *waiting = true;
                    ++self->m_waiting;
                }
                // Tries again by timer instead of blocking, as the write it waits for needs the
                // main thread's event loop to finish.
                QTimer::singleShot(20, self, [deliver] { (*deliver)(); });
                return;
            }
            if (*waiting)
                --self->m_waiting;
            // This also runs when the server thread has already given up with a 503. An answer is
            // then saved all the same, and when the page sends it again, its sequence number shows
            // saveAnswer that it is already written.
            promise->set_value(self->answer(r));
            // The closure's hold on itself ends here.
            QTimer::singleShot(0, self, [deliver] { *deliver = nullptr; });
        };
        QMetaObject::invokeMethod(self, [deliver] { if (*deliver) (*deliver)(); }, Qt::QueuedConnection);
        const auto until = std::chrono::steady_clock::now() + MostWait;
        // Waits in slices of 50 ms, because the future alone wouldn't wake this thread when the
        // server is to stop.
        while (answered.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            if (stopping->load() || std::chrono::steady_clock::now() > until)
                return reply(503);
        }
        return answered.get();
    };
    QString why;
    if (!m_server.start(m_host, m_settings.port, m_identity.certificatePem, m_identity.keyPem, bridge, &why))
        return Result::failure(FailureKind::Busy, why);
    m_addressCheck.start();
    return Result::success();
}

// Only a certificate prepared by this program depends on the machine's names and addresses. With
// plain HTTP or a certificate from the settings there is nothing to renew, and the running server
// is left alone.
void TabletSessions::checkAddresses()
{
    if (m_settings.plainHttp || !m_settings.certificateFile.isEmpty() || !m_server.running())
        return;
    if (ClinicAuthority::NamesFor(QSysInfo::machineHostName(), NetworkChoice::currentAddresses()) != m_identity.names)
        (void)restartServer();
}

TabletSession* TabletSessions::byToken(const QByteArray& token)
{
    TabletSession* found = nullptr;
    // Every token is compared, each in constant time, so the time taken tells nothing of them.
    for (auto it = m_tokens.cbegin(); it != m_tokens.cend(); ++it) {
        const QByteArray& t = it.value();
        // The sizes must be equal before the bytes are compared, since the comparison reads
        // t.size() bytes from both; a shorter token would be read past its end.
        if (t.size() == token.size() && CRYPTO_memcmp(t.constData(), token.constData(), size_t(t.size())) == 0)
            for (TabletSession& s : m_sessions)
                if (s.id == it.key())
                    found = &s;
    }
    // The expiry timer ticks once a second, so a request can come in between the end of the time
    // and the next tick. It is refused here, and the session closed in the same way.
    if (found && QDateTime::currentDateTimeUtc() >= found->expires) {
        found->expired = true;
        close(*found, TabletSession::State::Ended);
        return nullptr;
    }
    return found && found->open() ? found : nullptr;
}

// Every kind of request passes the token check first, and the device's address is noted only after
// a match. A wrong, ended or expired token gets the same 404.
PageReply TabletSessions::answer(const PageRequest& request)
{
    TabletSession* s = byToken(request.token);
    if (!s)
        return notFound();
    s->device = request.device;
    switch (request.kind) {
    case PageRequest::Kind::Page: {
        PageReply r;
        r.body = pageHtml().toUtf8();
        r.type = "text/html; charset=utf-8";
        return r;
    }
    case PageRequest::Kind::State:
        return state(*s);
    case PageRequest::Kind::Answer:
        return saveAnswer(*s, request);
    case PageRequest::Kind::Finish:
        return finish(*s);
    }
    return notFound();
}

// Gives the page all it needs to start or resume: texts, captions and the answers stored so far.
// It also refreshes the session's count and set of answered items from the store, so a reload
// corrects them.
PageReply TabletSessions::state(TabletSession& s)
{
    const ResultOf<ExamineeAnswers> stored = m_store.answers(s.code);
    if (!stored)
        return reply(503);
    // The texts and captions are built at the first load and shared by all sessions, unlike the
    // answers and the clinic's name.
    static const QJsonArray items = [] {
        QJsonArray a;
        for (const QString& t : CompiledItemTexts())
            a << t;
        return a;
    }();
    static const QJsonArray captions = [] {
        QJsonArray a;
        for (int o = 1; o <= OptionCount; ++o)
            a << QJsonArray{OptionValue(o), OptionCaption(o)};
        return a;
    }();
    static const QString instruction =
        CompiledTextLines(QStringLiteral(":/items/instructions.txt")).join(QLatin1Char('\n')).trimmed();
    // Read afresh, so that a name changed in the settings shows at the next page load.
    const QString clinic = clinicName();
    // One character per item: '-' for unanswered, the rating's digit for a rated one, '0' for one
    // answered in another way. Item 1 rated 3, item 2 open and item 3 answered without a rating
    // begin the string with "3-0".
    QByteArray answers(Questionnaire::ItemCount, '-');
    s.answered = 0;
    for (int i = 1; i <= Questionnaire::ItemCount; ++i) {
        const StoredAnswer& a = stored.value().at(i);
        if (a.answered()) {
            answers[i - 1] = a.kind() == StoredAnswer::Kind::Rated ? char('0' + a.rating()) : '0';
            ++s.answered;
        }
    }
    m_given[s.id] = givenOf(stored.value());
    if (s.state == TabletSession::State::Waiting)
        s.state = TabletSession::State::Answering;
    // Set only at the first load; a reload keeps the place reached. The first '-' at index 1 gives
    // item 2. With no '-' left, indexOf gives -1, the sum is 0, and max makes it item 1.
    if (s.currentItem == 0)
        s.currentItem = std::max(1, int(answers.indexOf('-')) + 1);
    Q_EMIT changed();
    return reply(200, {{"clinic", clinic},
                       {"instruction", instruction},
                       {"items", items},
                       {"captions", captions},
                       {"answers", QString::fromLatin1(answers)}});
}

// Checks the request, skips a repeated one, saves the answer, and only then moves the session
// forward, so a failed save leaves its progress as it was.
PageReply TabletSessions::saveAnswer(TabletSession& s, const PageRequest& r)
{
    // Text that isn't a plain number becomes -1 and fails the range checks below. The limit of 3
    // digits keeps the item well within an int.
    const qint64 item = number(r.item, 3), value = number(r.value, 1), seq = number(r.seq, 12);
    // The time on the item as the page measured it: up to a day, else the answer is refused as malformed.
    const qint64 ms = r.ms.isEmpty() ? 0 : number(r.ms, 8);
    static const QRegularExpression runForm(QStringLiteral("^[A-Za-z0-9]{1,32}$"));
    if (!Questionnaire::IsItem(int(item)) || value < 1 || value > Questionnaire::HighestAnswer || seq < 1 ||
        ms < 0 || ms > 24 * 3600 * 1000LL || !runForm.match(QString::fromLatin1(r.run)).hasMatch())
        return reply(400, {{"error", QStringLiteral("bad answer")}});
    // An answer the page sent again, its reply having been lost on the way, is not written twice.
    qint64& last = m_lastSeq[s.id][r.run];
    if (seq <= last)
        return reply(200, {{"seq", seq}});
    // Which items are answered, known from the page's load, or read once here.
    QBitArray& given = m_given[s.id];
    if (given.isEmpty()) {
        const ResultOf<ExamineeAnswers> stored = m_store.answers(s.code);
        if (!stored)
            return reply(503);
        given = givenOf(stored.value());
    }
    Result saved = Result::success();
    {
        // Lives for this block only, so that the audit rows of this one save name the device and
        // the examinee.
        const AuditAuthor author(r.device, Examinee);
        const ItemTimes spent{{int(item), ms}};
        saved = m_store.saveAnswers(s.code, {{int(item), StoredAnswer::rated(int(value))}}, nullptr, &spent);
    }
    if (!saved) {
        // The examinee was removed meanwhile: the session has nothing left to write to.
        if (saved.is(FailureKind::NotFound)) {
            // This removes the session's entries in m_lastSeq and m_given, to which last and given
            // refer, so neither may be used after it.
            close(s, TabletSession::State::Ended);
            return reply(410);
        }
        return reply(503);
    }
    // Moved on only after the save succeeded. After a 503 the page can send the same number again
    // and it will be written.
    last = seq;
    // Counts items, not saves: changing the answer to an item already answered leaves the count
    // alone.
    if (!given.testBit(int(item) - 1)) {
        given.setBit(int(item) - 1);
        ++s.answered;
    }
    // The last item has no successor, so the place stays on it.
    s.currentItem = std::min<int>(int(item) + 1, Questionnaire::ItemCount);
    s.state = TabletSession::State::Answering;
    Q_EMIT changed();
    return reply(200, {{"seq", seq}});
}

// Counts afresh from the store rather than trusting the running count. Open items don't prevent
// finishing; they are reported, so with items 3 and 9 open the reply lists [3,9] and unanswered is
// 2. If the store can't be read, the session stays open and the page can ask again.
PageReply TabletSessions::finish(TabletSession& s)
{
    const ResultOf<ExamineeAnswers> stored = m_store.answers(s.code);
    if (!stored)
        return reply(503);
    QJsonArray open;
    for (int i = 1; i <= Questionnaire::ItemCount; ++i)
        if (!stored.value().at(i).answered())
            open << i;
    // Both counts are set before close, whose signal tells listeners to look at the session.
    s.unanswered = int(open.size());
    s.answered = Questionnaire::ItemCount - s.unanswered;
    close(s, TabletSession::State::Finished);
    return reply(200, {{"unanswered", open}});
}
