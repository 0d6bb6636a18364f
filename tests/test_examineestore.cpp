#include "Database.h"
#include "ExamineeStore.h"
#include "Registration.h"
#include "SolarCalendar.h"
#include "Faults.h"
#include "LockHolder.h"
#include "ProgramFolder.h"
#include "ServerSchema.h"
#include "StoreChoice.h"

#include <QFile>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QtTest>

#include <sys/stat.h>

// The examinee store without a window: its rules on codes, the three rows of an examinee kept together,
// answers kept apart by kind, and every write all or nothing under the faults a clinic meets (the file held
// by another program, a write refused half way, the file replaced).
namespace {
const QString Db2 = QStringLiteral("DB/DB2.mdb");

Particulars examinee(const QString& code, const QString& first = QStringLiteral("Sara"),
                     const QString& group = QStringLiteral("B"),
                     const QString& date = QStringLiteral("1402/08/05"))
{
    Particulars p;
    p.Code = code;
    p.FName = first;
    p.LName = QStringLiteral("Karimi");
    p.Jens = QStringLiteral("زن");
    p.Sen = QStringLiteral("34");
    p.Taahol = QStringLiteral("مجرد");
    p.Tahsil = QStringLiteral("BA");
    p.Date = date;
    p.Time = QStringLiteral("nurse");
    p.Group = group;
    return p;
}

// Every row of the examinee's tables, every field, as another program reads them ("<null>" for null).
QStringList contents(const QString& file = Db2)
{
    QStringList out;
    const QString name = QUuid::createUuid().toString();
    Q_UNUSED(name);
    for (const char* table : {"IDE", "Answer", "B2", "SecondEntry", "Verification", "ItemTime", "Administration",
                              "AdministrationAnswer", "ClinicValue"}) {
        for (const QStringList& row :
             ProgramFolder::rows(file, QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(QLatin1String(table))))
            out << (QStringList{QLatin1String(table)} + row).join(QLatin1Char('|'));
    }
    return out;
}

QStringList codes(const char* table)
{
    return ProgramFolder::column(Db2, QStringLiteral("SELECT \"Code\" FROM \"%1\" ORDER BY rowid").arg(table));
}
} // namespace

class TestExamineeStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();
    void createWritesThreeRows();
    void codeRules_data();
    void codeRules();
    void answersKeptApart();
    void changeCodeMovesAllThreeRows();
    void updateCarriesParticularsAndAnswers();
    void updateRefusesWhatRegistrationRefuses_data();
    void updateRefusesWhatRegistrationRefuses();
    void removeTakesEveryRow();
    void secondEntryKeptApartAndSettled();
    void verificationFollowsChanges_data();
    void verificationFollowsChanges();
    void fileWithoutDoubleEntryTablesStillSaves();
    void itemTimesSummedAndKeptWithTheExaminee();
    void itemTimeRefusals_data();
    void itemTimeRefusals();
    void clinicValuesSharedAndAudited();
    void archivedAdministrationsKeptApart();
    void administrationModeFromTheTrail_data();
    void administrationModeFromTheTrail();
    void archivingRefusals();
    void heldExamineeKeptWhole_data();
    void heldExamineeKeptWhole();
    void listFilters_data();
    void listFilters();
    void writesAllOrNothingUnderFaults_data();
    void writesAllOrNothingUnderFaults();
    void busyFileIsBusyNotMissing();
    void replacedFileIsLeftAlone();
    void readOnlyFileIsToldApart();

private:
    std::unique_ptr<ProgramFolder> m_folder;
};

// Every case twice: rows read through the SQLite handle, and through QtSql.
void TestExamineeStore::initTestCase_data()
{
    QTest::addColumn<bool>("throughHandle");
    // The server has no handle to read through.
    if (ProgramFolder::onServer()) {
        QTest::newRow("server") << false;
        return;
    }
    QTest::newRow("handle") << true;
    QTest::newRow("qtsql") << false;
}

void TestExamineeStore::initTestCase()
{
    Database::setBusyWait(200);
}

void TestExamineeStore::init()
{
    QFETCH_GLOBAL(bool, throughHandle);
    Database::setReadThroughHandle(throughHandle);
    m_folder = std::make_unique<ProgramFolder>();
}

void TestExamineeStore::cleanup()
{
    m_folder.reset();
}

void TestExamineeStore::createWritesThreeRows()
{
    ExamineeStore store;
    QVERIFY(store.create(examinee("7")).ok());
    const QStringList rows = contents();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0), QStringLiteral("IDE|1|7|Sara|Karimi|زن|34|مجرد|BA|1402/08/05|nurse|B"));
    // Both halves carry code and group, every answer empty.
    QVERIFY(rows.at(1).startsWith(QStringLiteral("Answer|1|7|B|<null>|")));
    QCOMPARE(rows.at(1).count(QStringLiteral("<null>")), Questionnaire::FirstHalfLast);
    QCOMPARE(rows.at(2).count(QStringLiteral("<null>")),
             Questionnaire::ItemCount - Questionnaire::FirstHalfLast);

    const ResultOf<Particulars> found = store.find("7");
    QVERIFY(found.ok());
    QVERIFY(found.value() == examinee("7"));
    QVERIFY(store.exists("7").value());
    // Matched exactly: no trimming, no reading as a number.
    for (const char* other : {"07", " 7", "7 "}) {
        QVERIFY(store.find(other).is(FailureKind::NotFound));
        QCOMPARE(store.exists(other).value(), false);
    }
    // Empty boxes are stored empty, as the table views store them.
    Particulars sparse;
    sparse.Code = QStringLiteral("it's");
    QVERIFY(store.create(sparse).ok());
    QCOMPARE(ProgramFolder::column(Db2, "SELECT quote(\"Time\") FROM \"IDE\" WHERE \"Code\"='it''s'"),
             QStringList{"NULL"});
    QVERIFY(store.find("it's").value() == sparse);
}

void TestExamineeStore::codeRules_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("kind");
    const int invalid = int(FailureKind::Invalid), duplicate = int(FailureKind::Duplicate),
              missing = int(FailureKind::NotFound);
    QTest::newRow("create empty") << "create"
                                  << "" << invalid;
    QTest::newRow("create taken") << "create"
                                  << "1" << duplicate;
    QTest::newRow("create with a line break") << "create"
                                              << "1\n"
                                              << invalid;
    QTest::newRow("change to empty") << "change"
                                     << "" << invalid;
    QTest::newRow("change to a code with a NUL") << "change" << QString::fromUtf8("3\0", 2) << invalid;
    QTest::newRow("change to a registered code") << "change"
                                                 << "2" << duplicate;
    // A code only an answer row carries would find that row's answers.
    QTest::newRow("change to a code of an orphan answer row") << "change"
                                                              << "9" << duplicate;
    QTest::newRow("change an unknown examinee") << "change unknown"
                                                << "5" << missing;
    QTest::newRow("remove an unknown examinee") << "remove"
                                                << "9" << missing;
}

// Refused codes change nothing, and the refusal says why by its kind.
void TestExamineeStore::codeRules()
{
    QFETCH(QString, operation);
    QFETCH(QString, code);
    QFETCH(int, kind);
    ExamineeStore store;
    QVERIFY(store.create(examinee("1")).ok());
    QVERIFY(store.create(examinee("2")).ok());
    QVERIFY(ProgramFolder::exec(Db2, "INSERT INTO \"B2\" (\"Code\") VALUES ('9')"));
    const QStringList before = contents();
    Result r = Result::success();
    if (operation == "create")
        r = store.create(examinee(code));
    else if (operation == "change")
        r = store.changeCode("1", code);
    else if (operation == "change unknown")
        r = store.changeCode("8", code);
    else
        r = store.remove(code);
    QVERIFY(!r.ok());
    QCOMPARE(int(r.kind()), kind);
    QVERIFY(!r.message().isEmpty());
    QCOMPARE(contents(), before);
}

void TestExamineeStore::answersKeptApart()
{
    ExamineeStore store;
    QVERIFY(store.create(examinee("5")).ok());
    // Another program's values: text the windows never write is kept exactly as found.
    QVERIFY(ProgramFolder::exec(
        Db2, "UPDATE \"Answer\" SET \"1\"='', \"2\"='0', \"3\"='12', \"4\"=' 5' WHERE \"Code\"='5'"));
    AnswerChanges changes;
    changes.insert(102, StoredAnswer::rated(6));
    changes.insert(103, StoredAnswer::zero());
    changes.insert(205, StoredAnswer::rated(1));
    changes.insert(150, StoredAnswer::fromText("x"));
    QVERIFY(store.saveAnswers("5", changes).ok());
    QCOMPARE(ProgramFolder::column(Db2, "SELECT \"102\" FROM \"Answer\""), QStringList{"6"});
    QCOMPARE(ProgramFolder::column(Db2, "SELECT \"103\" || \"205\" || \"150\" FROM \"B2\""), QStringList{"01x"});

    const ResultOf<ExamineeAnswers> read = store.answers("5");
    QVERIFY(read.ok());
    const ExamineeAnswers& a = read.value();
    QVERIFY(a.firstHalfStored && a.secondHalfStored);
    using K = StoredAnswer::Kind;
    const struct
    {
        int item;
        K kind;
        QString text;
        int rating;
    } expected[] = {{1, K::Unanswered, "", 0}, {2, K::Zero, "0", 0},      {3, K::Other, "12", 0},
                    {4, K::Other, " 5", 0},    {5, K::Unanswered, "", 0}, {102, K::Rated, "6", 6},
                    {103, K::Zero, "0", 0},    {150, K::Other, "x", 0},   {205, K::Rated, "1", 1}};
    for (const auto& e : expected) {
        QCOMPARE(int(a.at(e.item).kind()), int(e.kind));
        QCOMPARE(a.at(e.item).text(), e.text);
        QCOMPARE(a.at(e.item).rating(), e.rating);
    }

    // Clearing an answer stores null again, and a half without its row takes no answer at all.
    QVERIFY(store.saveAnswers("5", {{102, StoredAnswer()}}).ok());
    QCOMPARE(ProgramFolder::column(Db2, "SELECT quote(\"102\") FROM \"Answer\""), QStringList{"NULL"});
    QVERIFY(ProgramFolder::exec(Db2, "DELETE FROM \"B2\""));
    const QStringList before = contents();
    const Result r = store.saveAnswers("5", {{7, StoredAnswer::rated(3)}, {200, StoredAnswer::rated(2)}});
    QVERIFY(r.is(FailureKind::NotFound));
    QCOMPARE(contents(), before);
    const ExamineeAnswers half = store.answers("5").value();
    QVERIFY(half.firstHalfStored && !half.secondHalfStored);
    QCOMPARE(half.at(200).answered(), false);
    // No answer record at all reads as unanswered throughout.
    const ExamineeAnswers none = store.answers("nobody").value();
    QVERIFY(!none.firstHalfStored && !none.secondHalfStored && !none.at(1).answered());
}

void TestExamineeStore::changeCodeMovesAllThreeRows()
{
    ExamineeStore store;
    QVERIFY(store.create(examinee("1")).ok());
    QVERIFY(store.create(examinee("2")).ok());
    QVERIFY(store.saveAnswers("1", {{1, StoredAnswer::rated(4)}, {205, StoredAnswer::rated(5)}}).ok());
    QVERIFY(store.changeCode("1", "1'b").ok());
    for (const char* table : {"IDE", "Answer", "B2"})
        QCOMPARE(codes(table), QStringList({"1'b", "2"}));
    const ExamineeAnswers moved = store.answers("1'b").value();
    QCOMPARE(moved.at(1).rating(), 4);
    QCOMPARE(moved.at(205).rating(), 5);
    QVERIFY(store.find("1").is(FailureKind::NotFound));
    // The same code again is no change and no refusal.
    QVERIFY(store.changeCode("2", "2").ok());
}

void TestExamineeStore::updateCarriesParticularsAndAnswers()
{
    ExamineeStore store;
    // An earlier record without its education keeps it empty through a change of everything else.
    Particulars earlier = examinee("3");
    earlier.Tahsil.clear();
    QVERIFY(store.create(earlier).ok());
    Particulars changed = examinee("30", "Mina");
    changed.Tahsil.clear();
    QVERIFY(store.update("3", changed, {{50, StoredAnswer::rated(2)}, {150, StoredAnswer::rated(6)}}).ok());
    QVERIFY(store.find("30").value() == changed);
    QCOMPARE(ProgramFolder::column(Db2, "SELECT quote(\"Tahsil\") FROM \"IDE\""), QStringList{"NULL"});
    const ExamineeAnswers a = store.answers("30").value();
    QCOMPARE(a.at(50).rating(), 2);
    QCOMPARE(a.at(150).rating(), 6);
    QCOMPARE(codes("B2"), QStringList{"30"});
}

void TestExamineeStore::updateRefusesWhatRegistrationRefuses_data()
{
    QTest::addColumn<int>("rule");
    QTest::addColumn<QString>("value");
    for (int k = 0; k < int(RequiredParticulars.size()); ++k)
        QTest::addRow("%d emptied", k) << k << QString();
    QTest::addRow("code with a line break") << 0 << QStringLiteral("3\n");
}

// The store refuses, with the registration's own notice, a change that leaves out what registering
// requires; nothing of the change is written.
void TestExamineeStore::updateRefusesWhatRegistrationRefuses()
{
    QFETCH(int, rule);
    QFETCH(QString, value);
    ExamineeStore store;
    QVERIFY(store.create(examinee("3")).ok());
    const QStringList trail = ProgramFolder::column(Db2, "SELECT count(*) FROM \"AuditLog\"");
    Particulars changed = examinee("3", "Mina");
    changed.*RequiredParticulars[rule].member = value;
    const Result r = store.update("3", changed, {{50, StoredAnswer::rated(2)}});
    QVERIFY(r.is(FailureKind::Invalid));
    QCOMPARE(r.message(), QString::fromUtf16(RequiredParticulars[rule].missing));
    QVERIFY(store.find("3").value() == examinee("3"));
    QVERIFY(!store.answers("3").value().at(50).answered());
    QCOMPARE(ProgramFolder::column(Db2, "SELECT count(*) FROM \"AuditLog\""), trail);
}

void TestExamineeStore::removeTakesEveryRow()
{
    ExamineeStore store;
    for (const char* code : {"1", "2", "3"})
        QVERIFY(store.create(examinee(code)).ok());
    QVERIFY(store.remove("2").ok());
    for (const char* table : {"IDE", "Answer", "B2"})
        QCOMPARE(codes(table), QStringList({"1", "3"}));
    // An examinee without his answer rows goes all the same.
    QVERIFY(ProgramFolder::exec(Db2, "DELETE FROM \"Answer\" WHERE \"Code\"='3'"));
    QVERIFY(store.remove("3").ok());
    QCOMPARE(codes("IDE"), QStringList{"1"});
    QCOMPARE(codes("B2"), QStringList{"1"});
}

// The second typing is kept apart from the answers, item by item, and taken up again by a store opened
// afresh; its settlement writes the paper's values into Answer and B2, marks the examinee and drops it.
void TestExamineeStore::secondEntryKeptApartAndSettled()
{
    {
        ExamineeStore store;
        QVERIFY(store.create(examinee("7")).ok());
        QVERIFY(store.saveAnswers("7", {{2, StoredAnswer::rated(4)}, {150, StoredAnswer::rated(1)}}).ok());
        QVERIFY(store.saveSecondEntry("7", {{2, StoredAnswer::rated(5)}, {150, StoredAnswer()}}).ok());
        // Typed again over: the later key stands.
        QVERIFY(store.saveSecondEntry("7", {{2, StoredAnswer::rated(4)}, {205, StoredAnswer::zero()}}).ok());
        QCOMPARE(store.saveSecondEntry("8", {{1, StoredAnswer::rated(1)}}).kind(), FailureKind::NotFound);
    }
    ExamineeStore store;
    const AnswerChanges typed{{2, StoredAnswer::rated(4)}, {150, StoredAnswer()}, {205, StoredAnswer::zero()}};
    QVERIFY(store.secondEntry("7").value() == typed);
    // The answers are not touched, and the sheet is not verified yet.
    QCOMPARE(store.answers("7").value().at(2), StoredAnswer::rated(4));
    QCOMPARE(store.answers("7").value().at(150), StoredAnswer::rated(1));
    QCOMPARE(store.answers("7").value().at(205), StoredAnswer());
    QVERIFY(!store.verification("7").value());

    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    QVERIFY(store.settleSecondEntry("7", {{150, StoredAnswer::rated(2)}, {205, StoredAnswer()}}, 2).ok());
    QCOMPARE(store.answers("7").value().at(150), StoredAnswer::rated(2));
    QCOMPARE(store.answers("7").value().at(2), StoredAnswer::rated(4));
    const std::optional<Verification> mark = store.verification("7").value();
    QVERIFY(mark);
    QCOMPARE(mark->mismatches, 2);
    QCOMPARE(mark->user, ExamineeStore::systemUser());
    QVERIFY(!mark->user.isEmpty());
    QVERIFY(mark->at >= before && mark->at <= QDateTime::currentDateTimeUtc().addSecs(1));
    QCOMPARE(ProgramFolder::column(Db2, "SELECT count(*) FROM \"Verification\" WHERE \"At\" LIKE '____-__-__T__:__:__Z'"),
             QStringList{"1"});
    QVERIFY(store.secondEntry("7").value().isEmpty());
}

void TestExamineeStore::verificationFollowsChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("markedCode"); // where the mark is afterwards, empty for none
    QTest::newRow("answer saved, another value") << "save other" << "";
    QTest::newRow("answer saved, the same value") << "save same" << "7";
    QTest::newRow("particulars with another answer") << "update other" << "";
    QTest::newRow("particulars only") << "update" << "7";
    QTest::newRow("code changed") << "code" << "70";
    QTest::newRow("removed") << "remove" << "";
}

// A sheet changed after verification loses the mark in the change's own transaction; a change that
// leaves every answer as it was keeps it, a new code takes it along, a removal takes it away.
void TestExamineeStore::verificationFollowsChanges()
{
    QFETCH(QString, change);
    QFETCH(QString, markedCode);
    ExamineeStore store;
    QVERIFY(store.create(examinee("7")).ok());
    QVERIFY(store.saveAnswers("7", {{9, StoredAnswer::rated(3)}}).ok());
    QVERIFY(store.saveSecondEntry("7", {{9, StoredAnswer::rated(3)}}).ok());
    QVERIFY(store.settleSecondEntry("7", {}, 0).ok());
    QVERIFY(store.saveSecondEntry("7", {{1, StoredAnswer::rated(1)}}).ok()); // a second typing begun again
    QVERIFY(store.verification("7").value());

    Result done = Result::success();
    if (change == "save other")
        done = store.saveAnswers("7", {{9, StoredAnswer::rated(4)}});
    else if (change == "save same")
        done = store.saveAnswers("7", {{9, StoredAnswer::rated(3)}});
    else if (change == "update other")
        done = store.update("7", examinee("7", "Mina"), {{9, StoredAnswer()}});
    else if (change == "update")
        done = store.update("7", examinee("7", "Mina"));
    else if (change == "code")
        done = store.changeCode("7", "70");
    else
        done = store.remove("7");
    QVERIFY(done.ok());
    QCOMPARE(ProgramFolder::column(Db2, "SELECT \"Code\" FROM \"Verification\""),
             markedCode.isEmpty() ? QStringList{} : QStringList{markedCode});
    if (change == "code") {
        QCOMPARE(store.secondEntry("70").value().size(), 1);
        QVERIFY(store.secondEntry("7").value().isEmpty());
    }
    if (change == "remove") {
        // The next examinee under that code starts with nothing of the one before.
        QVERIFY(store.create(examinee("7")).ok());
        QVERIFY(!store.verification("7").value());
        QVERIFY(store.secondEntry("7").value().isEmpty());
    }
}

// A file whose upgrade was put off lacks the tables of the second typing: answers are saved as ever, no
// sheet reads as verified, and the second typing is refused, saying why.
void TestExamineeStore::fileWithoutDoubleEntryTablesStillSaves()
{
    if (ProgramFolder::onServer())
        QSKIP("a fault of the files");
    QVERIFY(ProgramFolder::exec(Db2, "DROP TABLE SecondEntry"));
    QVERIFY(ProgramFolder::exec(Db2, "DROP TABLE Verification"));
    ExamineeStore store;
    QVERIFY(store.create(examinee("7")).ok());
    QVERIFY(store.saveAnswers("7", {{9, StoredAnswer::rated(3)}}).ok());
    QVERIFY(store.changeCode("7", "8").ok());
    QVERIFY(store.remove("8").ok());
    QVERIFY(store.create(examinee("7")).ok());
    QVERIFY(!store.verification("7").value());
    const ResultOf<AnswerChanges> second = store.secondEntry("7");
    QCOMPARE(second.kind(), FailureKind::NotFound);
    QVERIFY2(second.result().message().contains("نسخه تازه"), qPrintable(second.result().message()));
    QCOMPARE(store.settleSecondEntry("7", {}, 0).kind(), FailureKind::NotFound);
}

// An examinee whose answers a tablet session or an answer sheet writes, here or on another workstation, is
// not removed, renumbered or archived under it: refused with the reason, nothing written; once let go, the
// same write goes through.
void TestExamineeStore::heldExamineeKeptWhole_data()
{
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("reason");
    const QString tablet = QStringLiteral("روي تبلت يا گوشي باز است");
    const QString sheet = QStringLiteral("پاسخنامه اين آزمودني اکنون باز است");
    const QString elsewhere = QStringLiteral("در رايانه ديگري باز است");
    for (const char* write : {"remove", "changeCode", "archive"}) {
        QTest::addRow("tablet, %s", write) << "tablet" << write << tablet;
        QTest::addRow("answer sheet, %s", write) << "sheet" << write << sheet;
        QTest::addRow("another workstation, %s", write) << "workstation" << write << elsewhere;
    }
}

void TestExamineeStore::heldExamineeKeptWhole()
{
    QFETCH(QString, holder);
    QFETCH(QString, write);
    QFETCH(QString, reason);
    if (holder == QLatin1String("workstation") && !ProgramFolder::onServer())
        QSKIP("the files are worked on by one program");
    ExamineeStore store;
    QVERIFY(store.create(examinee("7")).ok());
    QVERIFY(store.saveAnswers("7", {{3, StoredAnswer::fromText(QStringLiteral("5"))}}).ok());
    QVERIFY(store.create(examinee("8")).ok());

    const QString other = QStringLiteral("elsewhere");
    // The register of holds outlives the store: a failed row leaves none for the next.
    const auto letGo = qScopeGuard([&store, &other] {
        store.letGo("7", ExamineeStore::Holder::Tablet);
        store.letGo("7", ExamineeStore::Holder::AnswerSheet);
        if (QSqlDatabase::contains(other)) {
            QSqlDatabase::database(other).close();
            QSqlDatabase::removeDatabase(other);
        }
    });
    if (holder == QLatin1String("tablet")) {
        QVERIFY(store.hold("7", ExamineeStore::Holder::Tablet).ok());
    } else if (holder == QLatin1String("sheet")) {
        QVERIFY(store.hold("7", ExamineeStore::Holder::AnswerSheet).ok());
    } else {
        // Another workstation's answer sheet: its own connection holds him.
        QVERIFY(OpenServerConnection(CurrentStore().server, other).ok());
        QSqlQuery take(QSqlDatabase::database(other));
        QVERIFY(take.exec(QStringLiteral("SELECT pg_advisory_lock(1264937078, hashtext('7'))")));
    }
    const auto attempt = [&store, &write]() -> Result {
        if (write == QLatin1String("remove"))
            return store.remove("7");
        if (write == QLatin1String("changeCode"))
            return store.changeCode("7", "70");
        return store.archiveAdministration("7").result();
    };
    const QStringList before = contents();
    const int trail = store.history("7").value().size();
    const Result refused = attempt();
    QCOMPARE(refused.kind(), FailureKind::Busy);
    QVERIFY2(refused.message().contains(reason), qPrintable(refused.message()));
    QCOMPARE(contents(), before);
    QCOMPARE(store.history("7").value().size(), trail);
    // Another examinee is not held with him.
    QVERIFY(store.changeCode("8", "80").ok());

    if (holder == QLatin1String("tablet")) {
        store.letGo("7", ExamineeStore::Holder::Tablet);
    } else if (holder == QLatin1String("sheet")) {
        store.letGo("7", ExamineeStore::Holder::AnswerSheet);
    } else {
        QSqlQuery release(QSqlDatabase::database(other));
        QVERIFY(release.exec(QStringLiteral("SELECT pg_advisory_unlock(1264937078, hashtext('7'))")));
    }
    const Result written = attempt();
    QVERIFY2(written.ok(), qPrintable(written.message()));
    // No hold is left behind by the refusal or by the write: he can be held again.
    if (write == QLatin1String("archive")) {
        QVERIFY(store.hold("7", ExamineeStore::Holder::Tablet).ok());
        store.letGo("7", ExamineeStore::Holder::Tablet);
    }
}

void TestExamineeStore::listFilters_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("all, in registration order") << ""
                                                << ""
                                                << ""
                                                << "" << QStringList{"a", "b", "c", "d", "e"};
    QTest::newRow("first name") << "Sara"
                                << ""
                                << ""
                                << "" << QStringList{"a", "c", "e"};
    QTest::newRow("name and group") << "Sara"
                                    << "A"
                                    << ""
                                    << "" << QStringList{"c"};
    // As dates, not as text: 1402/9/5 lies before 1402/10/01; a date nobody can read is left out.
    QTest::newRow("from a date") << ""
                                 << ""
                                 << "1402/09/01"
                                 << "" << QStringList{"b", "c", "d"};
    QTest::newRow("range, both ends included") << ""
                                               << ""
                                               << "1402/9/5"
                                               << "1402.10.1" << QStringList{"b", "d"};
    QTest::newRow("up to a date") << ""
                                  << ""
                                  << ""
                                  << "1402/09/30" << QStringList{"a", "b"};
}

void TestExamineeStore::listFilters()
{
    QFETCH(QString, first);
    QFETCH(QString, group);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, expected);
    ExamineeStore store;
    QVERIFY(store.create(examinee("a", "Sara", "B", "1402/08/05")).ok());
    QVERIFY(store.create(examinee("b", "Mina", "B", "1402/9/5")).ok());
    QVERIFY(store.create(examinee("c", "Sara", "A", "1402/11/20")).ok());
    QVERIFY(store.create(examinee("d", "Mina", "A", "1402/10/01")).ok());
    QVERIFY(store.create(examinee("e", "Sara", "C", "soon")).ok());
    ExamineeFilter filter;
    if (!first.isEmpty())
        filter.firstName = first;
    if (!group.isEmpty())
        filter.group = group;
    if (!from.isEmpty())
        filter.registeredFrom = ReadSolarDate(from);
    if (!to.isEmpty())
        filter.registeredTo = ReadSolarDate(to);
    const ResultOf<QVector<Particulars>> listed = store.list(filter);
    QVERIFY(listed.ok());
    QStringList got;
    for (const Particulars& p : listed.value())
        got << p.Code;
    QCOMPARE(got, expected);
}

// The time of each item is summed over the examinee's visits, kept with his answers when they are saved
// together, follows his code and goes with him.
void TestExamineeStore::itemTimesSummedAndKeptWithTheExaminee()
{
    {
        ExamineeStore store;
        for (const char* code : {"7", "8"})
            QVERIFY(store.create(examinee(code)).ok());
        QVERIFY(store.addItemTime("7", 3, 1500).ok());
        QVERIFY(store.addItemTime("7", 3, 700).ok());
        QVERIFY(store.addItemTime("8", 3, 90).ok());
        const ItemTimes spent{{3, 300}, {205, 4000}};
        QVERIFY(store.saveAnswers("7", {{3, StoredAnswer::rated(6)}, {205, StoredAnswer::rated(1)}}, nullptr, &spent)
                    .ok());
        // Times alone, with no answer changed, are kept too.
        const ItemTimes again{{205, 1}};
        QVERIFY(store.saveAnswers("7", {}, nullptr, &again).ok());
    }
    ExamineeStore store;
    QCOMPARE(store.itemTimes("7").value(), (ItemTimes{{3, 2500}, {205, 4001}}));
    QCOMPARE(store.itemTimes("8").value(), (ItemTimes{{3, 90}}));
    QCOMPARE(store.itemTimes("7", 1).value(), ItemTimes{});
    QCOMPARE(store.answers("7").value().at(205), StoredAnswer::rated(1));
    // As another program reads them: one row an item.
    QCOMPARE(ProgramFolder::column(Db2, "SELECT \"Code\" || '|' || \"Administration\" || '|' || \"Item\" || '|' || "
                                        "\"Milliseconds\" FROM \"ItemTime\" ORDER BY \"Code\", \"Item\""),
             (QStringList{"7|0|205|4001", "7|0|3|2500", "8|0|3|90"}));

    QVERIFY(store.changeCode("7", "70").ok());
    QCOMPARE(store.itemTimes("70").value(), (ItemTimes{{3, 2500}, {205, 4001}}));
    QCOMPARE(store.itemTimes("7").value(), ItemTimes{});
    QVERIFY(store.remove("70").ok());
    // A later examinee of that code starts without them.
    QVERIFY(store.create(examinee("70")).ok());
    QCOMPARE(store.itemTimes("70").value(), ItemTimes{});
    QCOMPARE(store.itemTimes("8").value(), (ItemTimes{{3, 90}}));
}

void TestExamineeStore::itemTimeRefusals_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("item");
    QTest::addColumn<qint64>("milliseconds");
    QTest::addColumn<int>("kind");
    QTest::newRow("item 0") << "7" << 0 << qint64(10) << int(FailureKind::Invalid);
    QTest::newRow("item 206") << "7" << 206 << qint64(10) << int(FailureKind::Invalid);
    QTest::newRow("negative time") << "7" << 5 << qint64(-1) << int(FailureKind::Invalid);
    QTest::newRow("no such examinee") << "9" << 5 << qint64(10) << int(FailureKind::NotFound);
}

void TestExamineeStore::itemTimeRefusals()
{
    QFETCH(QString, code);
    QFETCH(int, item);
    QFETCH(qint64, milliseconds);
    QFETCH(int, kind);
    ExamineeStore store;
    QVERIFY(store.create(examinee("7")).ok());
    const QStringList before = contents();
    const Result r = store.addItemTime(code, item, milliseconds);
    QCOMPARE(int(r.kind()), kind);
    QVERIFY(!r.message().isEmpty());
    QCOMPARE(contents(), before);
}

// A setting every workstation shares reads back from a store opened afresh; each change leaves its old and
// new value in the trail, and setting the same value again writes nothing.
void TestExamineeStore::clinicValuesSharedAndAudited()
{
    {
        ExamineeStore store;
        QVERIFY(!store.clinicValue("quality/longstring").value().has_value());
        QVERIFY(store.setClinicValue("quality/longstring", "40").ok());
        QVERIFY(store.setClinicValue("quality/longstring", "40").ok());
        QVERIFY(store.setClinicValue("quality/longstring", "35").ok());
        QVERIFY(store.setClinicValue("rci/ed", "").ok());
        QCOMPARE(store.setClinicValue(" ", "1").kind(), FailureKind::Invalid);
    }
    ExamineeStore store;
    QCOMPARE(store.clinicValue("quality/longstring").value(), std::optional<QString>("35"));
    QCOMPARE(store.clinicValue("rci/ed").value(), std::optional<QString>(""));
    QCOMPARE(ProgramFolder::column(Db2, "SELECT \"Action\" || '|' || coalesce(\"Code\", '-') || '|' || \"Field\" || '|' || "
                                        "coalesce(\"Old\", '-') || '|' || coalesce(\"New\", '-') FROM \"AuditLog\" "
                                        "ORDER BY \"ID\""),
             (QStringList{"setting|-|quality/longstring|-|40", "setting|-|quality/longstring|40|35",
                          "setting|-|rci/ed|-|-"}));
}

// Archiving keeps the answers, the verified mark and the times of the administration, numbered, and
// leaves a new, empty one on which the answers of the next sheet go as before; both read back apart.
void TestExamineeStore::archivedAdministrationsKeptApart()
{
    ExamineeStore store;
    QVERIFY(store.create(examinee("7")).ok());
    QVERIFY(store.create(examinee("8")).ok());
    const AnswerChanges first{{1, StoredAnswer::rated(5)}, {102, StoredAnswer::zero()}, {103, StoredAnswer::rated(2)},
                              {205, StoredAnswer::rated(6)}};
    const ItemTimes spent{{1, 2100}};
    QVERIFY(store.saveAnswers("7", first, nullptr, &spent).ok());
    QVERIFY(store.saveAnswers("8", {{1, StoredAnswer::rated(1)}}).ok());
    QVERIFY(store.saveSecondEntry("7", first).ok());
    QVERIFY(store.settleSecondEntry("7", {}, 0).ok());
    const Verification mark = store.verification("7").value().value();
    const QDateTime lastAnswer = QDateTime::fromString(
        ProgramFolder::column(Db2, "SELECT \"At\" FROM \"AuditLog\" WHERE \"Code\"='7' AND \"Action\"='answer' "
                                   "ORDER BY \"ID\" DESC LIMIT 1").value(0),
        Qt::ISODateWithMs);
    QVERIFY(lastAnswer.isValid());

    QCOMPARE(store.archiveAdministration("7").value(), 1);
    // The current administration starts empty: no answer, no second typing, no mark, no time.
    const ExamineeAnswers now = store.answers("7").value();
    for (int item = 1; item <= Questionnaire::ItemCount; ++item)
        QVERIFY2(!now.at(item).answered(), qPrintable(QString::number(item)));
    QVERIFY(now.firstHalfStored && now.secondHalfStored);
    QVERIFY(!store.verification("7").value());
    QVERIFY(store.secondEntry("7").value().isEmpty());
    QCOMPARE(store.itemTimes("7").value(), ItemTimes{});
    QCOMPARE(store.itemTimes("7", 1).value(), spent);
    // Another examinee's answers are his own.
    QCOMPARE(store.answers("8").value().at(1), StoredAnswer::rated(1));
    QVERIFY(store.administrations("8").value().isEmpty());

    // A new sheet typed into the new administration, then archived in its turn.
    const AnswerChanges second{{1, StoredAnswer::rated(3)}, {150, StoredAnswer::rated(4)}};
    QVERIFY(store.saveAnswers("7", second).ok());
    QCOMPARE(store.archiveAdministration("7").value(), 2);
    QVERIFY(store.saveAnswers("7", {{1, StoredAnswer::rated(6)}}).ok());

    ExamineeStore fresh;
    const QVector<Administration> kept = fresh.administrations("7").value();
    QCOMPARE(kept.size(), 2);
    QCOMPARE(kept.at(0).number, 1);
    QCOMPARE(kept.at(0).mode, AdministrationMode::Sheet); // the settled sheet's answers outnumber the timed ones
    QCOMPARE(kept.at(0).at, lastAnswer);
    QCOMPARE(kept.at(0).date, SolarDate(lastAnswer.toLocalTime().date()));
    QVERIFY(kept.at(0).verified.has_value());
    QCOMPARE(kept.at(0).verified->at, mark.at);
    QCOMPARE(kept.at(0).verified->user, mark.user);
    QCOMPARE(kept.at(0).verified->mismatches, 0);
    QCOMPARE(kept.at(1).number, 2);
    QVERIFY(!kept.at(1).verified.has_value());
    ExamineeAnswers expected;
    expected.apply(first);
    for (int number : {1, 2}) {
        const ExamineeAnswers archived = fresh.administrationAnswers("7", number).value();
        for (int item = 1; item <= Questionnaire::ItemCount; ++item)
            QCOMPARE(archived.at(item), expected.at(item));
        expected = ExamineeAnswers();
        expected.apply(second);
    }
    QCOMPARE(fresh.administrationAnswers("7", 0).value().at(1), StoredAnswer::rated(6));
    QCOMPARE(fresh.administrationAnswers("7", 3).kind(), FailureKind::NotFound);
    // All of them at once, code by code and number by number, each with its answers; a filter keeps to
    // the examinees it names.
    QVERIFY(fresh.saveAnswers("8", {{2, StoredAnswer::rated(2)}}).ok());
    QCOMPARE(fresh.archiveAdministration("8").value(), 1);
    QStringList seen;
    QVERIFY(fresh.forEachAdministration(ExamineeFilter(), [&](const Particulars& p, const Administration& a,
                                                               const ExamineeAnswers& answers) {
        seen << QStringLiteral("%1|%2|%3|%4|%5|%6")
                    .arg(p.Code)
                    .arg(a.number)
                    .arg(a.mode, answers.at(1).text(), answers.at(150).text(), answers.at(205).text());
        return true;
    }));
    QCOMPARE(seen, (QStringList{"7|1|sheet|5||6", "7|2|sheet|3|4|", "8|1|sheet|1||"}));
    ExamineeFilter onlyEight;
    onlyEight.codes = QStringList{"8"};
    seen.clear();
    QVERIFY(fresh.forEachAdministration(onlyEight, [&](const Particulars& p, const Administration& a,
                                                       const ExamineeAnswers& answers) {
        seen << p.Code + QString::number(a.number) + answers.at(2).text();
        return false;
    }));
    QCOMPARE(seen, QStringList{"812"});

    // The trail says what was archived, and under which number.
    QCOMPARE(ProgramFolder::column(Db2, "SELECT \"Field\" || '|' || coalesce(\"New\", '-') FROM \"AuditLog\" "
                                        "WHERE \"Action\"='archive' ORDER BY \"ID\""),
             (QStringList{"Answers|-", "Mode|sheet", "Administration|1", "Answers|-", "Mode|sheet", "Administration|2",
                          "Answers|-", "Mode|sheet", "Administration|1"}));

    // A changed code takes them along; removing the examinee takes them away.
    QVERIFY(fresh.changeCode("7", "77").ok());
    QCOMPARE(fresh.administrations("77").value().size(), 2);
    QCOMPARE(fresh.itemTimes("77", 1).value(), spent);
    QVERIFY(fresh.remove("77").ok());
    QVERIFY(fresh.create(examinee("77")).ok());
    QVERIFY(fresh.administrations("77").value().isEmpty());
    QCOMPARE(fresh.itemTimes("77", 1).value(), ItemTimes{});
    QCOMPARE(ProgramFolder::column(Db2, "SELECT \"Code\", count(*) FROM \"AdministrationAnswer\" GROUP BY \"Code\""),
             QStringList{"8"});
}

void TestExamineeStore::administrationModeFromTheTrail_data()
{
    QTest::addColumn<QString>("madeBy");
    QTest::addColumn<QString>("mode");
    QTest::newRow("the test window, which times its items") << "screen" << "screen";
    QTest::newRow("a typed sheet") << "sheet" << "sheet";
    QTest::newRow("the examinee's device") << "tablet" << "tablet";
    QTest::newRow("kelvra-import") << "import" << "imported";
    QTest::newRow("an import with most items typed over on a sheet") << "import then sheet" << "sheet";
    QTest::newRow("answers from before the trail") << "no trail" << "sheet";
}

// What made the answers and when, as the trail since the registration tells; where it tells nothing,
// the registration's date.
void TestExamineeStore::administrationModeFromTheTrail()
{
    QFETCH(QString, madeBy);
    QFETCH(QString, mode);
    ExamineeStore store;
    AnswerChanges answers;
    ItemTimes spent;
    for (int item = 1; item <= 10; ++item) {
        answers.insert(item, StoredAnswer::rated(1 + item % 6));
        spent.insert(item, 1000 + item);
    }
    if (madeBy.startsWith("import")) {
        QVERIFY(store.beginImport().ok());
        ExamineeAnswers imported;
        imported.apply(answers);
        QVERIFY(store.importExaminee(examinee("7", "Sara", "B", "1401/02/03"), imported).ok());
        QVERIFY(store.commitImport().ok());
        if (madeBy == "import then sheet") {
            AnswerChanges typed;
            for (int item = 1; item <= 6; ++item)
                typed.insert(item, StoredAnswer::rated(6 - item % 6));
            QVERIFY(store.saveAnswers("7", typed).ok());
        }
    } else {
        QVERIFY(store.create(examinee("7", "Sara", "B", "1401/02/03")).ok());
        if (madeBy == "no trail") {
            QVERIFY(ProgramFolder::exec(Db2, "UPDATE \"Answer\" SET \"1\"='4', \"2\"='0' WHERE \"Code\"='7'"));
            QVERIFY(ProgramFolder::exec(Db2, "DELETE FROM \"AuditLog\""));
        } else {
            QVERIFY(store.saveAnswers("7", answers, nullptr, madeBy == "screen" ? &spent : nullptr).ok());
        }
        if (madeBy == "tablet")
            QVERIFY(ProgramFolder::exec(Db2, "UPDATE \"AuditLog\" SET \"User\"='examinee' WHERE \"Action\"='answer'"));
    }
    QCOMPARE(store.archiveAdministration("7").value(), 1);
    const Administration kept = store.administrations("7").value().value(0);
    QCOMPARE(kept.mode, mode);
    if (madeBy == "no trail") {
        QCOMPARE(kept.date, QStringLiteral("1401/02/03"));
        QVERIFY(!kept.at.isValid());
        QCOMPARE(ProgramFolder::column(Db2, "SELECT coalesce(\"At\", '-') FROM \"Administration\""), QStringList{"-"});
    } else {
        QVERIFY(kept.at.isValid());
        QCOMPARE(kept.date, SolarDate(kept.at.toLocalTime().date()));
    }
}

void TestExamineeStore::archivingRefusals()
{
    ExamineeStore store;
    QVERIFY(store.create(examinee("7")).ok());
    const QStringList before = contents();
    // Nothing answered yet: there is nothing to keep.
    const ResultOf<int> empty = store.archiveAdministration("7");
    QCOMPARE(empty.kind(), FailureKind::Invalid);
    QVERIFY(!empty.message().isEmpty());
    QCOMPARE(store.archiveAdministration("9").kind(), FailureKind::NotFound);
    QCOMPARE(contents(), before);
}

void TestExamineeStore::writesAllOrNothingUnderFaults_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("trigger");
    // Each trigger refuses the last statement the operation runs, after the others have written.
    QTest::newRow("create") << "create"
                            << "BEFORE INSERT ON B2";
    QTest::newRow("change code") << "change"
                                 << "BEFORE UPDATE ON B2";
    QTest::newRow("update with answers") << "update"
                                         << "BEFORE UPDATE ON B2";
    QTest::newRow("remove") << "remove"
                            << "BEFORE DELETE ON Answer";
    QTest::newRow("save answers") << "save"
                                  << "BEFORE UPDATE ON B2";
    QTest::newRow("settle second typing") << "settle"
                                          << "BEFORE DELETE ON SecondEntry";
    QTest::newRow("keep second typing") << "second"
                                        << "BEFORE UPDATE ON SecondEntry";
    QTest::newRow("save answers with their times") << "times"
                                                   << "BEFORE INSERT ON ItemTime";
    QTest::newRow("set a clinic value") << "setting"
                                        << "BEFORE INSERT ON AuditLog";
    QTest::newRow("archive the answers") << "archive"
                                         << "BEFORE UPDATE ON B2";
}

void TestExamineeStore::writesAllOrNothingUnderFaults()
{
    QFETCH(QString, operation);
    QFETCH(QString, trigger);
    ExamineeStore store;
    QVERIFY(store.create(examinee("1")).ok());
    const AnswerChanges both{{1, StoredAnswer::rated(3)}, {204, StoredAnswer::rated(4)}};
    // A second typing under way, whose settlement and later entries are refused.
    QVERIFY(store.saveSecondEntry("1", {{1, StoredAnswer::rated(2)}, {204, StoredAnswer::rated(2)}}).ok());
    // Answers with their times for the archiving to take.
    if (operation == "archive") {
        const ItemTimes spent{{204, 900}};
        QVERIFY(store.saveAnswers("1", both, nullptr, &spent).ok());
    }
    QVERIFY(ProgramFolder::exec(
        Db2, QStringLiteral("CREATE TRIGGER full %1 BEGIN SELECT RAISE(ABORT, 'disk is full'); END")
                 .arg(trigger)));
    const QStringList before = contents();
    auto run = [&]() {
        if (operation == "create")
            return store.create(examinee("2"));
        if (operation == "change")
            return store.changeCode("1", "10");
        if (operation == "update")
            return store.update("1", examinee("1", "Mina"), both);
        if (operation == "remove")
            return store.remove("1");
        if (operation == "settle")
            return store.settleSecondEntry("1", both, 2);
        if (operation == "second")
            return store.saveSecondEntry("1", {{5, StoredAnswer::rated(5)}, {204, StoredAnswer::rated(6)}});
        if (operation == "times") {
            const ItemTimes spent{{1, 1200}, {204, 800}};
            return store.saveAnswers("1", both, nullptr, &spent);
        }
        if (operation == "setting")
            return store.setClinicValue("rci/ed", "12.5 0.8");
        if (operation == "archive")
            return store.archiveAdministration("1").result();
        return store.saveAnswers("1", both);
    };
    const Result failed = run();
    QVERIFY(!failed.ok());
    QCOMPARE(int(failed.kind()), int(FailureKind::Other));
    QVERIFY2(failed.message().contains("disk is full"), qPrintable(failed.message()));
    QCOMPARE(contents(), before);

    // Nothing is left half open: once the fault goes, the same operation goes through.
    QVERIFY(ProgramFolder::exec(Db2, "DROP TRIGGER full"));
    QVERIFY(run().ok());
    QVERIFY(contents() != before);
}

// Another program holding the file: every operation says the file is busy (never that the examinee is
// missing or the code free), writes nothing, and works once the file is let go.
void TestExamineeStore::busyFileIsBusyNotMissing()
{
    if (ProgramFolder::onServer())
        QSKIP("a fault of the files");
    ExamineeStore store;
    QVERIFY(store.create(examinee("1")).ok());
    const QStringList before = contents();
    {
        LockHolder lock;
        QVERIFY(lock.hold(Db2));
        QVERIFY(store.exists("1").is(FailureKind::Busy));
        QVERIFY(store.find("1").is(FailureKind::Busy));
        QVERIFY(store.answers("1").is(FailureKind::Busy));
        QVERIFY(store.list().is(FailureKind::Busy));
        QVERIFY(store.create(examinee("2")).is(FailureKind::Busy));
        QVERIFY(store.changeCode("1", "3").is(FailureKind::Busy));
        QVERIFY(store.remove("1").is(FailureKind::Busy));
        QVERIFY(store.saveAnswers("1", {{1, StoredAnswer::rated(2)}}).is(FailureKind::Busy));
    }
    QCOMPARE(contents(), before);
    // Others may read while it writes; a write waits for readers and gives up as busy, the reads go on.
    {
        LockHolder lock;
        QVERIFY(lock.hold(Db2, LockHolder::Shared));
        QVERIFY(store.find("1").ok());
        QVERIFY(store.create(examinee("2")).is(FailureKind::Busy));
    }
    QCOMPARE(contents(), before);
    QVERIFY(store.create(examinee("2")).ok());
}

// The file replaced under the store (a copy put in its place): the store reads and writes neither file,
// and a store opened afresh reads the new one.
void TestExamineeStore::replacedFileIsLeftAlone()
{
    if (ProgramFolder::onServer())
        QSKIP("a fault of the files");
    ExamineeStore store;
    QVERIFY(store.create(examinee("1")).ok());
    QVERIFY(QFile::copy(Db2, "other.mdb"));
    QVERIFY(ProgramFolder::exec("other.mdb", "UPDATE IDE SET Code='9'"));
    QVERIFY(QFile::remove(Db2));
    QVERIFY(QFile::rename("other.mdb", Db2));
    const QStringList replaced = contents();

    QVERIFY(store.find("9").is(FailureKind::ConnectionLost));
    QVERIFY(store.create(examinee("2")).is(FailureKind::ConnectionLost));
    QVERIFY(store.remove("9").is(FailureKind::ConnectionLost));
    QVERIFY(store.saveAnswers("9", {{1, StoredAnswer::rated(1)}}).is(FailureKind::ConnectionLost));
    QCOMPARE(contents(), replaced);

    store.close();
    QCOMPARE(store.find("9").value().Code, QStringLiteral("9"));
}

void TestExamineeStore::readOnlyFileIsToldApart()
{
    if (ProgramFolder::onServer())
        QSKIP("a fault of the files");
    WithoutFileOverride plainUser;
    QVERIFY(plainUser.ok());
    ExamineeStore store;
    QVERIFY(store.create(examinee("1")).ok());
    store.close();
    QVERIFY(::chmod("DB/DB2.mdb", 0444) == 0);
    const Result r = store.create(examinee("2"));
    QVERIFY(::chmod("DB/DB2.mdb", 0644) == 0);
    QVERIFY2(r.is(FailureKind::DiskFullOrReadOnly), qPrintable(r.message()));
    QCOMPARE(codes("IDE"), QStringList{"1"});
}

QTEST_GUILESS_MAIN(TestExamineeStore)
#include "test_examineestore.moc"
