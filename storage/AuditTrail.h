#pragma once

#include "Result.h"
#include "StoreChoice.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class Database;
struct ServerAddress;
struct sqlite3;

// The audit trail: table AuditLog of the examinee file (and of kelvra.adz for the item texts), one row
// for each thing changed, written in the same transaction as the change. Each row's Hash is SHA-256 over
// the previous row's hash and this row's fields, so a row edited, removed or put in from outside breaks
// the chain from there on.
namespace AuditAction {
inline const QString Create = QStringLiteral("create");
inline const QString Change = QStringLiteral("change");
inline const QString Code = QStringLiteral("code");
inline const QString Answer = QStringLiteral("answer");
inline const QString Delete = QStringLiteral("delete");
inline const QString Verify = QStringLiteral("verify");
// A verified mark removed because an answer changed after it.
inline const QString Unverify = QStringLiteral("unverify");
inline const QString Restore = QStringLiteral("restore");
// An examinee registered with his answers from a file (kelvra-import).
inline const QString Import = QStringLiteral("import");
// An examinee's answers archived as a numbered administration when he takes the questionnaire again.
inline const QString Archive = QStringLiteral("archive");
// A setting every workstation shares (table ClinicValue), the field its name.
inline const QString Setting = QStringLiteral("setting");
} // namespace AuditAction

inline const QString AuditTable = QStringLiteral("AuditLog");

// The trail's columns in their stored order, each with the caption an export gives it; the inserts,
// the reads, the chain check and the exports all take the order from here.
struct AuditColumn
{
    const char* name;
    const char16_t* caption;
};
inline constexpr std::array<AuditColumn, 10> AuditColumns{{
    {"ID", u"شماره رديف"},
    {"At", u"زمان (UTC)"},
    {"Workstation", u"رايانه"},
    {"User", u"کاربر"},
    {"Action", u"کار"},
    {"Code", u"کد"},
    {"Field", u"فيلد"},
    {"Old", u"مقدار پيشين"},
    {"New", u"مقدار تازه"},
    {"Hash", u"نشان زنجيره"},
}};
// The columns as a statement lists them: "ID","At",...,"Hash".
QByteArray AuditColumnList();

// One row to be written. A null QString is stored as NULL, an empty one as an empty text.
struct AuditEntry
{
    QString action; // AuditAction
    QString code;   // the examinee's code (the item's number in kelvra.adz)
    QString field;  // the field changed: a particular ("FName"), an item ("17"), "Code"
    QString oldValue;
    QString newValue;
};

// One stored row, as read back.
struct AuditRecord
{
    qint64 id = 0;
    QString at; // UTC, ISO 8601 ("2024-03-05T08:15:02.117Z")
    QString workstation;
    QString user;
    QString action;
    QString code;
    QString field;
    QString oldValue;
    QString newValue;
    QString hash; // lower-case hex
};

// While one lives, the rows this thread appends name another author than this machine and its user:
// a device on the clinic's network that gave the answers, and who gave them.
class AuditAuthor
{
public:
    AuditAuthor(const QString& workstation, const QString& user);
    ~AuditAuthor();
    AuditAuthor(const AuditAuthor&) = delete;
    AuditAuthor& operator=(const AuditAuthor&) = delete;

private:
    const AuditAuthor* m_outer;

public:
    const QString workstation;
    const QString user;
    // The innermost author alive on this thread, or none.
    static const AuditAuthor* current();
};

// Appends the entries, in order, inside the transaction the caller has open on db (a StoreTransaction):
// they land with the change or not at all. The chain's last row is read once, inside that transaction,
// so two programs writing the same file cannot fork the chain. Every row carries this moment, this
// machine's host name and the operating-system user. Nothing is written for no entries; a failure (no
// transaction open, the table missing, the write refused) writes nothing and should roll the change back.
Result appendAudit(Database& db, const QVector<AuditEntry>& entries);

namespace AuditChain {
// The hash of one row: SHA-256 over the previous row's hash (null for the first row) and the row's ID,
// At, Workstation, User, Action, Code, Field, Old and New, in that order, each as a marker byte (0 for
// NULL, 1 for a value) followed, for a value, by its UTF-8 length as 4 bytes big-endian and the bytes.
// Given as lower-case hex. The same as QCryptographicHash's SHA-256 of those bytes.
QString hashOf(const QString& previousHash, const AuditRecord& row);

// The rows that carry entries on from a chain whose last row has lastId and lastHash (0 and null for an
// empty chain): IDs one after another, this moment, this machine's host name and the operating-system
// user, each hash chained on. What every store writes for them.
QVector<AuditRecord> nextRows(qint64 lastId, const QString& lastHash, const QVector<AuditEntry>& entries);

// Where the chain first fails: the row, and what is wrong with it.
struct Break
{
    enum class Kind
    {
        Altered, // its hash does not match: it or the row before it was changed, or it was put in from outside
        Missing, // rows before it were taken out (its ID does not follow the previous one)
    };
    qint64 row = 0;
    Kind kind = Kind::Altered;
    qint64 missingFrom = 0; // for Missing: the first ID not there
};

// The two stores' walkers, each written with its backend (FileBackend.cpp, ServerBackend.cpp); the trails
// TrailsOf lists call them, so that no caller needs to know which one it has.
//
// Reads every row of the file's AuditLog in ID order on a read-only connection of its own and checks the
// chain: each ID one after the previous (a row taken out leaves a gap), each Hash what hashOf gives. No
// break when the chain holds (a file without the table holds an empty chain). Fails when the file cannot
// be read, or when stop is set (the check was stopped). rows, when given, is how many were read.
ResultOf<std::optional<Break>> check(const QString& path, const std::atomic<bool>* stop = nullptr,
                                     qint64* rows = nullptr);

// The same for the one AuditLog of the clinic's database on a server, read through a connection of its
// own on the calling thread, a batch of rows at a time.
ResultOf<std::optional<Break>> checkServer(const ServerAddress& address, const std::atomic<bool>* stop = nullptr,
                                           qint64* rows = nullptr);
// Hands every row of the server's AuditLog to onRow in ID order, as checkServer reads them.
Result forEachServer(const ServerAddress& address, const std::function<bool(const AuditRecord&)>& onRow);
// Hands every row of the file's AuditLog to onRow in ID order, read on a read-only connection of its
// own; onRow returns false to stop there. A file without the table has no rows.
Result forEach(const QString& path, const std::function<bool(const AuditRecord&)>& onRow);

// One audit trail of the store this process works on, walked as its store reads it: a file's, or the one
// trail of the clinic's database on a server.
struct Trail
{
    QString name;  // as the command line names it: the file as the windows name it, or the server
    QString shown; // as an export of the trail names where each row came from
    // Opened as the exports open a file first: a journal another program left is played back, a file a
    // newer Kelvra wrote refused, a trail removed from a file whose version keeps one refused.
    std::function<Result()> open;
    std::function<Result(const std::function<bool(const AuditRecord&)>&)> forEach;
    std::function<ResultOf<std::optional<Break>>(const std::atomic<bool>* stop, qint64* rows)> check;
    // What the start's warning of a break names: the file as the windows name it, or the trail's table on
    // a server; and the warning itself, in Persian (brokenMessage, brokenServerMessage).
    QString warnedAs;
    std::function<QString(const Break&)> warning;
};

// The trails of store, as its backend hands them out with its own walker: each of fileNames that exists
// (resolved against the current directory), or the server's one trail. Fails, in English for the command line, when the clinic's files have no examinee
// file.
ResultOf<QList<Trail>> TrailsOf(const StoreChoice& store, const QStringList& fileNames);

// The one line saying, in English for the command line, that the chain of fileName (as the windows name
// it) holds, or where it breaks.
QString holdsLine(const QString& fileName, qint64 rows);
QString brokenLine(const QString& fileName, const Break& found);
// The start's warning of a break, in Persian.
QString brokenMessage(const QString& fileName, const Break& found);
// The same for the clinic's database on a server, named as messages name it.
QString brokenServerMessage(const QString& databaseShown, const Break& found);
} // namespace AuditChain

// The files whose trail Kelvra keeps, as the windows name them.
QStringList AuditedFiles();

// Writes the restore row into a restored examinee file at path (not open in the program), naming the
// backup file it came from; brings the file to the current schema first when it is older (without a copy
// beside it: the backup itself is what it was). The row is the chain's next.
Result RecordRestore(const QString& path, const QString& backupFile);

// The same for the clinic's database on the server this process works on (CurrentStore()), after a
// restore put its tables back: the row goes through appendAudit on the shared connection, in a
// transaction of its own, chained on as every other workstation's rows are.
Result RecordServerRestore(const QString& backupFile);

// The chain check of the audit trails after the start, in a thread of its own, each trail walked on a
// read-only connection of its own, so the windows go on. Reports the first break of each trail once.
class AuditCheck : public QObject
{
    Q_OBJECT
public:
    explicit AuditCheck(QObject* parent = nullptr);
    // Stops a check still running and waits for its thread.
    ~AuditCheck() override;
    AuditCheck(const AuditCheck&) = delete;
    AuditCheck& operator=(const AuditCheck&) = delete;

    // Checks the trails of the store this process works on (CurrentStore()): the files' among fileNames
    // (as the windows write them; a missing one is passed over), or the one trail of the clinic's database
    // on a server.
    void start(const QStringList& fileNames);
    bool isRunning() const { return m_thread && m_thread->isRunning(); }

Q_SIGNALS:
    // The chain of the file breaks; message is brokenMessage's.
    void broken(const QString& fileName, const QString& message);
    void finished();

private:
    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_stop{false};
};
