#pragma once

#include "ClinicAuthority.h"
#include "ExamineeStore.h"
#include "Result.h"
#include "TabletServer.h"
#include "TabletSettings.h"

#include <QBitArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QVector>

#include <atomic>
#include <memory>

// A session of the questionnaire on a tablet or phone: one examinee, the random token of its address, and
// how far it has come.
struct TabletSession
{
    enum class State
    {
        Waiting,   // the address not opened yet
        Answering, // the page open
        Finished,  // the examinee said he was done
        Ended,     // ended in the session window, or by its time running out
    };
    int id = 0;
    QString code;
    State state = State::Waiting;
    QDateTime opened;
    QDateTime expires;
    int currentItem = 0;  // the item the page is on (1 to 205), 0 before the first answer
    int answered = 0;
    int unanswered = 0;   // at the finish
    bool expired = false; // ended because its time ran out
    QString device;       // the address of the device last heard from
    bool open() const { return state == State::Waiting || state == State::Answering; }
};

// The sessions of this workstation, on the main thread. The server listens while at least one is open, on
// the address of the one interface chosen, and stops when the last one finishes or ends. Each answer the
// page sends is saved through the examinee store on the main thread, one transaction each, its audit rows
// naming the device's address and "examinee"; never in the middle of another write of this program (a
// window's transaction, or a question shown in the middle of one): it waits for that to end. An examinee
// has at most one session, and none while another writer of his answers holds him (ExamineeStore::hold).
class TabletSessions final : public QObject
{
    Q_OBJECT
public:
    // How long a session's address works at most.
    static constexpr qint64 Lifetime = 12 * 3600 * 1000LL;

    explicit TabletSessions(QObject* parent = nullptr);
    ~TabletSessions() override;

    // The one of the program, made at first use.
    static TabletSessions& instance();

    // The interface the page is served on (its name); the default route's unless chosen. Changing it
    // moves a running server there.
    QString interfaceName() const { return m_interface; }
    Result chooseInterface(const QString& name);
    const TabletSettings& settings() const { return m_settings; }
    void setSettings(const TabletSettings& s) { m_settings = s; }

    // Opens a session for the examinee (the server started if it is not running); lifetimeMs below
    // Lifetime for a shorter one.
    ResultOf<int> open(const QString& code, qint64 lifetimeMs = Lifetime);
    // Ends a session: its address stops working at once.
    void end(int id);
    const QVector<TabletSession>& sessions() const { return m_sessions; }
    const TabletSession* session(int id) const;
    // The address the device opens: scheme, the interface's address, the port and the token.
    QString addressOf(int id) const;
    // What the server's certificate names and the hash of its key, while it serves HTTPS.
    const ClinicAuthority::Identity& identity() const { return m_identity; }
    bool listening() const { return m_server.running(); }
    // Stops the server for a moment and starts it again on the same address (a new certificate after the
    // machine's addresses changed); sessions are kept.
    Result restartServer();
    void stopServerForNow();

    // Requests of the page that wait for another write of this program to end.
    int waitingRequests() const { return m_waiting; }

    // Answers one request of the page (on the main thread).
    PageReply answer(const PageRequest& request);

Q_SIGNALS:
    void changed();

private:
    TabletSession* byToken(const QByteArray& token);
    PageReply state(TabletSession& s);
    PageReply saveAnswer(TabletSession& s, const PageRequest& r);
    PageReply finish(TabletSession& s);
    void close(TabletSession& s, TabletSession::State to);
    Result ensureServer();
    void stopIfIdle();
    void checkAddresses();

    QVector<TabletSession> m_sessions;
    QHash<int, QByteArray> m_tokens;
    // The runs of the page a session has heard from, with the last answer each sent.
    QHash<int, QHash<QByteArray, qint64>> m_lastSeq;
    // Which items of each session's examinee are answered.
    QHash<int, QBitArray> m_given;
    int m_nextId = 1;
    int m_waiting = 0;
    QString m_interface;
    QString m_host;
    TabletSettings m_settings;
    ClinicAuthority::Identity m_identity;
    TabletServer m_server;
    std::shared_ptr<std::atomic<bool>> m_stopping;
    ExamineeStore m_store;
    QTimer m_addressCheck;
    QTimer m_expiryCheck;
};
