#pragma once

#include "AuditTrail.h"
#include "Database.h"
#include "Examinee.h"
#include "Result.h"
#include "SolarCalendar.h"

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <functional>
#include <memory>
#include <optional>


// Which examinees a list shows: each condition given must hold. Names and the group are matched exactly;
// registration dates are compared as dates, both ends included, and a row whose date cannot be read as one
// is left out while either end is given.
struct ExamineeFilter
{
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> group;
    std::optional<SolarDay> registeredFrom;
    std::optional<SolarDay> registeredTo;
    // Any of these codes, each matched exactly.
    std::optional<QStringList> codes;
};

// How many examinees pass a filter, and the longest text of each particular among them in UTF-8 bytes
// (ParticularFields' order), for formats that fix a text's width before the first row.
struct FilterSummary
{
    qint64 count = 0;
    qint64 archived = 0; // their archived administrations
    std::array<int, 10> longestBytes{};
};

// Milliseconds an examinee spent on each item, from the item shown to its answer, summed over his visits to
// it, by item number.
using ItemTimes = QMap<int, qint64>;

// What made the answers of an administration.
namespace AdministrationMode {
inline const QString Screen = QStringLiteral("screen");     // the test window
inline const QString Sheet = QStringLiteral("sheet");       // a paper sheet typed in
inline const QString Tablet = QStringLiteral("tablet");     // the examinee's own device
inline const QString Imported = QStringLiteral("imported"); // kelvra-import
} // namespace AdministrationMode

// An earlier administration of the questionnaire, archived when the examinee took it again.
struct Administration
{
    int number = 0; // 1 for the first archived, then 2, 3, ...; 0 is the current one, never archived
    QString date;   // Solar Hijri, written as the registration writes its date
    QDateTime at;   // the UTC instant of its last answer; invalid where the trail did not know it
    QString mode;   // AdministrationMode
    std::optional<Verification> verified; // the verified mark it carried
};

// The examinees of one examinee file (tables IDE, Answer and B2): an examinee's particulars and answers,
// and every write that spans his rows, each in one transaction, all of it or none. Knows no widget.
//
// An examinee is found by his code, matched exactly; where a table holds more than one row with a code,
// the first one stored is his. Failures carry their kind (a taken code is Duplicate, an empty one Invalid,
// an unknown one NotFound, the file held by another program Busy, the file replaced ConnectionLost) and a
// message a window can show as it stands. Every write leaves its rows in the audit trail (AuditTrail.h)
// in the same transaction: create and delete the code and each particular given or removed, a change a
// row for each particular changed, a new code a code row, answers a row for each item whose answer changed.
class ExamineeStore
{
public:
    // The file as the windows name it, DB\DB2.mdb unless given.
    explicit ExamineeStore(const QString& fileName = QString());
    ~ExamineeStore();
    ExamineeStore(const ExamineeStore&) = delete;
    ExamineeStore& operator=(const ExamineeStore&) = delete;

    // Opens the file (every operation opens it when it is not open yet); never creates it.
    Result open();
    bool isOpen() const { return m_db != nullptr; }
    // Lets go of the file; the last user of it closes it for real.
    void close();

    // Whether an examinee (a row of IDE) has the code.
    ResultOf<bool> exists(const QString& code);
    // The examinee's particulars; NotFound when no row of IDE has the code.
    ResultOf<Particulars> find(const QString& code);
    // The examinees that pass the filter, in the order they were registered.
    ResultOf<QVector<Particulars>> list(const ExamineeFilter& filter = ExamineeFilter());
    ResultOf<FilterSummary> summarise(const ExamineeFilter& filter);
    // Every examinee that passes the filter with his answers, ordered by code as text (a row of IDE each,
    // with the first answer rows of his code), handed over one at a time so that memory does not grow with
    // their number. onEach returns false to stop there; that is no failure.
    Result forEachByCode(const ExamineeFilter& filter,
                         const std::function<bool(const Particulars&, const ExamineeAnswers&)>& onEach);
    // As forEachByCode, one row for each administration of every examinee who passes the filter: his
    // archived administrations, earliest first, each with its number and date, then his current answers,
    // numbered one past the last archived and dated by the registration where none was archived (else
    // undated: the current administration is dated when it is archived). Read in one statement.
    Result forEachAdministrationByCode(
        const ExamineeFilter& filter,
        const std::function<bool(const Particulars&, int number, bool current, const QString& date,
                                 const ExamineeAnswers&)>& onEach);

    // Registers an examinee: his row of IDE and the two empty rows of his answer record, carrying his code
    // and group. Refused for an empty code or one with characters no one can see (Invalid: control
    // characters, line separators) and for a code an examinee has already (Duplicate).
    Result create(const Particulars& examinee);
    // Stores the particulars of the examinee registered under code, and with them the answers given; a new
    // code goes to his answer rows as well. Refused for a new code that create refuses and for one that
    // IDE, Answer or B2 carries already. Answers for a half whose row is missing are refused (NotFound), nothing written.
    //
    // With asRead (the particulars as the window read them) on a server, where other workstations write
    // the same examinee, a particular this save changes that another workstation changed since then is
    // not overwritten: nothing is written and the save is refused as Stale.
    Result update(const QString& code, const Particulars& examinee, const AnswerChanges& answers = {},
                  const Particulars* asRead = nullptr);
    // Gives the examinee a new code in all three tables, under the rules of update.
    Result changeCode(const QString& code, const QString& newCode);
    // Removes the examinee's row of IDE and his rows of Answer and B2 (those that exist); NotFound when IDE
    // has no such examinee.
    Result remove(const QString& code);

    // The answers of the answer record stored under code, and which of its rows exist; an examinee without
    // them reads as unanswered throughout.
    ResultOf<ExamineeAnswers> answers(const QString& code);
    // How many rows of Answer carry the code (the score report prints a page for each).
    ResultOf<int> answerRowCount(const QString& code);
    // Writes the changed answers into the examinee's answer rows, both halves together.
    // With asRead (the answers as the window read them) on a server, an item another workstation changed
    // since then is not overwritten: nothing is written and the save is refused as Stale.
    // With spent, the time of each item given is added as addItemTime adds it, in the same transaction
    // (left out in a file whose upgrade was put off, which has no table for them).
    Result saveAnswers(const QString& code, const AnswerChanges& changes, const ExamineeAnswers* asRead = nullptr,
                       const ItemTimes* spent = nullptr);

    // --- The second typing of an answer sheet, kept apart from the answers until it is settled ---------
    // The items typed so far in the examinee's second typing, each as its answer would be stored.
    ResultOf<AnswerChanges> secondEntry(const QString& code);
    // Keeps items of the second typing (each replaces what was typed for it before); the answers are not
    // touched. NotFound for a code no examinee has.
    Result saveSecondEntry(const QString& code, const AnswerChanges& typed);
    // Whether the examinee's sheet is marked as typed twice and settled; no value when it is not.
    ResultOf<std::optional<Verification>> verification(const QString& code);
    // Ends a second typing: the settled answers (the paper's value of each item the two typings disagreed
    // on) go into Answer and B2, the examinee is marked verified now by this computer's user with the
    // number of mismatches, and the second typing is dropped; all of it in one transaction. Any later
    // change of an answer, by whatever save, removes the mark in its own transaction.
    Result settleSecondEntry(const QString& code, const AnswerChanges& settled, int mismatches);

    // --- An import: many examinees registered with their answers in one transaction, all or none -------
    // Opens the import's transaction (Invalid while one is open already).
    Result beginImport();
    // Takes back every examinee imported since beginImport, inside the transaction, which stays open:
    // no other program's write comes between the rows taken back and those written next.
    Result restartImport();
    // The codes any row of IDE, Answer or B2 carries, one at a time as UTF-8 (a code under several rows
    // comes as often): an import refuses them, since an answer row under a code would be found for the
    // new examinee. Inside the import's transaction, no write of another program lands between this read
    // and the import's rows.
    Result forEachTakenCode(const std::function<void(QByteArrayView code)>& onCode);
    // Registers one examinee with his answers (each empty or a digit 0 to 6, else Invalid), his row of IDE
    // and both rows of his answer record, in the import's transaction. The trail gets rows of action
    // import: the code and each particular given, as create writes them, and one row "Answers" holding
    // the 205 answers, a character each ("-" for an unanswered item), when any is answered.
    Result importExaminee(const Particulars& examinee, const ExamineeAnswers& answers);
    // Writes the rest of the trail and commits: every examinee imported lands, or none does.
    Result commitImport();
    // Drops the import: nothing of it is written.
    void abandonImport();

    // --- Time per item, administrations, settings the clinic shares -------------------------------------
    // Adds milliseconds to the time of an item of the examinee's current administration. Invalid for a
    // number that is no item or a negative time, NotFound for a code no examinee has. Times are not in
    // the audit trail: they measure the answers the trail records.
    Result addItemTime(const QString& code, int item, qint64 milliseconds);
    // The times of one of the examinee's administrations (0: the current one), only items with a time.
    ResultOf<ItemTimes> itemTimes(const QString& code, int administration = 0);
    // The times of every examinee's administrations (0 the current one), one after another in one
    // statement (an export reads them beside the answers without a statement per examinee); nothing for a
    // file whose upgrade was put off.
    Result forEachItemTimes(
        const std::function<void(const QString& code, int administration, const ItemTimes& times)>& onEach);
    // The examinee's archived administrations, the earliest first; none for an examinee who has taken the
    // questionnaire once.
    ResultOf<QVector<Administration>> administrations(const QString& code);
    // Every archived administration of the examinees that pass the filter, with its answers, ordered by
    // code as text and then by number, handed over one at a time so that memory does not grow with their
    // number (the current administrations are forEachByCode's). onEach returns false to stop there.
    Result forEachAdministration(
        const ExamineeFilter& filter,
        const std::function<bool(const Particulars&, const Administration&, const ExamineeAnswers&)>& onEach);
    // The answers of one administration: 0 the current answers (as answers() reads them), another an
    // archived one; NotFound for a number the examinee has no administration of.
    ResultOf<ExamineeAnswers> administrationAnswers(const QString& code, int number);
    // Archives the examinee's current answers as his next administration and starts a new, empty one:
    // his answers, verified mark and item times go to the administration numbered one past his last
    // (dated and given its mode as the trail tells, see docs/administrations.md), and his answer rows are
    // left unanswered, with no second typing and no mark; all of it, with the trail's archive rows, in
    // one transaction. Gives the new administration's number. NotFound for a code no examinee has,
    // Invalid when nothing is answered.
    ResultOf<int> archiveAdministration(const QString& code);
    // Every answer of every archived administration in the file, handed over one at a time in no stated
    // order (the clinic's figures over all administrations gather them themselves); a file whose upgrade
    // was put off has none.
    Result forEachArchivedAnswer(
        const std::function<void(const QString& code, int administration, int item, const StoredAnswer& answer)>& onEach);
    // A setting every workstation shares, by name; no value when it was never set.
    ResultOf<std::optional<QString>> clinicValue(const QString& name);
    // Stores a setting, with its old and new value in the audit trail (action setting, the name as the
    // field); Invalid for an empty name. Setting the value it has writes nothing.
    Result setClinicValue(const QString& name, const QString& value);
    // Several settings that belong together, as setClinicValue stores each: all of them or none.
    Result setClinicValues(const QMap<QString, QString>& values);

    // A write on a server whose commit went without an answer (the connection lost on the way, the server
    // not answering in time) may have landed whole or not at all; where the store could not ask at once,
    // the write failed as ConnectionLost and awaits its verdict.
    bool awaitingVerdict() const { return m_unsettled.has_value(); }
    // Whether that write reached the server, asked once the server answers: true when it is there whole,
    // false when nothing of it is (it may be made again). A failure (the server still not answering) keeps
    // it awaiting.
    ResultOf<bool> verdict();

    // --- One writer of an examinee's answers at a time ---------------------------------------------------
    // The answer sheet (its second typing with it) and a session on a tablet each hold the examinee whose
    // answers they write while they are open, so that no two of them write his answers at once: on this
    // workstation, and on a server on any other (the server lets go of a workstation's holds when its
    // connection ends, a workstation that died with it). Busy, with a message a window shows, while he is
    // held by another. Holding him again for the same kind of holder is refused as well. While he is held,
    // remove, a new code (update, changeCode) and archiveAdministration refuse him as Busy, nothing
    // written, on this workstation and any other: the holder's next answer would find no one.
    enum class Holder
    {
        AnswerSheet,
        Tablet,
    };
    Result hold(const QString& code, Holder holder);
    // Lets go of a hold this program has (nothing for one it has not).
    void letGo(const QString& code, Holder holder);
    // Whether a write of this program is under way on the file (its transaction open, perhaps with a
    // window's question showing in the middle of it): a write handed in from elsewhere waits for its end.
    bool writeUnderWay() const { return m_db && m_db->inTransaction(); }

    // The computer's user as the mark names him.
    static QString systemUser();
    // The examinee's rows of the audit trail, newest first: those under his code, and under the codes he
    // had before, back to his registration (or to the trail's first row).
    ResultOf<QVector<AuditRecord>> history(const QString& code);

private:
    Result ensureOpen();
    // Busy while the examinee is held, here or (on a server) on another workstation, with a message naming
    // the holder and what is refused ("او را حذف کرد"); on a server he is kept from being held until the
    // caller's transaction ends. Called inside that transaction.
    Result refuseWhileHeld(const QString& code, const QString& refused);
    // Commits the write's transaction, keeping what to look for when the commit went without an answer.
    Result finish(StoreTransaction& transaction);
    // Whether the file holds a table; a file whose upgrade was put off lacks the later ones.
    bool hasTable(const QString& table);
    // Refused when the file lacks the tables of the second typing.
    Result doubleEntryReady();
    // Removes the examinee's verification mark when the changes would store an answer other than the one
    // stored, inside the caller's transaction.
    Result dropMarkIfChanged(const QString& code, const AnswerChanges& changes);
    // The rows of the second typing and the mark follow a changed code (inside the caller's transaction).
    Result moveDoubleEntryRows(const QString& code, const QString& newCode);
    // The record of a settled second typing for the examinee's history, written in the settlement's own
    // transaction so that no mark is set without it.
    Result recordVerification(const QString& code, const Verification& mark, const ExamineeAnswers& before,
                              const AnswerChanges& settled);
    // The WHERE conditions of a filter's names, group and codes on IDE, with their values.
    static QString conditionsOf(const ExamineeFilter& filter, QVariantList* args);
    // The rowid of the first row of table with the code, 0 when there is none.
    ResultOf<qint64> firstRow(const QString& table, const QString& code);
    // The rowid of the examinee's row of IDE; NotFound when there is none.
    ResultOf<qint64> registeredRow(const QString& code);
    // The rowids of his rows of Answer and B2, 0 for a row that is missing.
    using AnswerRows = std::array<qint64, 2>;
    ResultOf<AnswerRows> answerRows(const QString& code);
    // Refuses an empty code, and one that any of the three tables carries.
    Result codeFree(const QString& code, bool inAnswerRowsToo);
    Result writeAnswers(qint64 firstHalfRow, qint64 secondHalfRow, const AnswerChanges& changes);

    // Refused when the file lacks the tables of item times and administrations.
    Result administrationsReady();
    // What made the current answers, and when the last of them was given, as the trail since the last
    // archiving tells.
    struct AnswersOrigin
    {
        QString mode;
        QDateTime at;
    };
    ResultOf<AnswersOrigin> originOf(const QString& code, const ExamineeAnswers& current);
    // Adds the times to the current administration's, inside the caller's transaction.
    Result addTimes(const QString& code, const ItemTimes& spent);

    // The import's audit rows go in a few at a time, so that its memory does not grow with the file.
    Result flushImportTrail();

    QString m_fileName;
    std::shared_ptr<Database> m_db;
    std::unique_ptr<StoreTransaction> m_import;
    QVector<AuditEntry> m_importTrail;
    int m_importedSinceFlush = 0;
    std::optional<ChangeMark> m_unsettled;
};
