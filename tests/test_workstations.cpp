#include "AuditTrail.h"
#include "Database.h"
#include "ExamineeStore.h"
#include "PgServer.h"
#include "ServerSchema.h"
#include "StoreChoice.h"
#include "TableView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// Several workstations on one clinic database: two receptionists saving one code at the same moment, a
// save that would overwrite another workstation's change, an examinee deleted while another shows him, and
// the server going away while the program works, each on a real server of the test's own.
class TestWorkstations : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void racingRegistrationsKeepOneExaminee();
    void saveNeverOverwritesAnotherWorkstation();
    void racingSavesOfOneExamineeKeepOne_data();
    void racingSavesOfOneExamineeKeepOne();
    void deletedExamineeIsToldOnNextAction();
    void lostServerIsToldAndReconnected();
    void frozenServerIsToldWithinTheBound_data();
    void frozenServerIsToldWithinTheBound();
    void commitWithoutAnswerGetsItsVerdict_data();
    void commitWithoutAnswerGetsItsVerdict();
    void serverTrailChainIsChecked();
    void exportReadsTheServer();

private:
    // Runs a statement as another workstation would, through a connection of its own.
    bool elsewhere(const QString& sql);
    QStringList column(const QString& sql) { return m_server.column(sql, m_database); }

    PgServer m_server;
    QString m_database;
    int m_made = 0;
};

namespace {
Particulars examinee(const QString& code)
{
    Particulars p;
    p.Code = code;
    p.FName = QStringLiteral("Sara");
    p.LName = QStringLiteral("Karimi");
    p.Group = QStringLiteral("B");
    return p;
}

pid_t parentOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // pid (name) state ppid ...; the name may hold blanks and brackets, so it is read past its last ')'.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> after = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return after.size() > 1 ? pid_t(after.at(1).toInt()) : 0;
}

// The test's server stopped whole, as a machine that hangs: the postmaster (the checkpointer's parent)
// first, so that it starts no process meanwhile, then every process it started. Resumed when this goes,
// and at the latest after a while whatever the test does, so a call that nothing bounds fails the test
// by its time instead of hanging it.
class Frozen
{
public:
    explicit Frozen(pid_t checkpointer)
    {
        const pid_t postmaster = parentOf(checkpointer);
        if (postmaster <= 1)
            return;
        m_stopped << postmaster;
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const pid_t pid = pid_t(entry.toInt(&number));
            if (number && parentOf(pid) == postmaster)
                m_stopped << pid;
        }
        for (pid_t pid : std::as_const(m_stopped))
            ::kill(pid, SIGSTOP);
        m_guard = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait_for(lock, std::chrono::seconds(20), [this] { return m_done; });
            resume();
        });
    }
    ~Frozen() { thaw(); }
    bool holds() const { return m_stopped.size() > 2; }
    void thaw()
    {
        if (!m_guard.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_one();
        m_guard.join();
    }

private:
    void resume()
    {
        for (pid_t pid : std::as_const(m_stopped))
            ::kill(pid, SIGCONT);
    }
    QList<pid_t> m_stopped;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_guard;
};
} // namespace

void TestWorkstations::initTestCase()
{
    if (!PgServer::installed())
        QSKIP("PostgreSQL's server programs are not installed; scripts/setup.sh --tests installs them");
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    // One user action waits no longer than this for another workstation's locks.
    Database::setBusyWait(1000);
}

void TestWorkstations::init()
{
    m_database = QStringLiteral("clinic_%1").arg(++m_made);
    QVERIFY2(m_server.createDatabase(m_database, PgServer::Superuser), qPrintable(m_server.error()));
    const auto address = ParseServerUri(m_server.socketUri(m_database, PgServer::Superuser), QStringLiteral("test"));
    QVERIFY(address);
    QVERIFY(PrepareServer(address.value()));
    StoreChoice choice;
    choice.onServer = true;
    choice.server = address.value();
    SetCurrentStore(choice);
}

void TestWorkstations::cleanup()
{
    SetCurrentStore(StoreChoice());
    if (!m_server.running())
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

bool TestWorkstations::elsewhere(const QString& sql)
{
    return m_server.exec({sql}, m_database);
}

// Two workstations, each Kelvra's main window in a process of its own, save the same new code at the same
// moment, round after round: one saves, the other shows the duplicate notice, and the code has one
// examinee with one answer record.
void TestWorkstations::racingRegistrationsKeepOneExaminee()
{
    const QString uri = m_server.loopbackUri(m_database, PgServer::Superuser);
    std::unique_ptr<QProcess> desks[2];
    for (auto& desk : desks) {
        desk = std::make_unique<QProcess>();
        desk->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        desk->start(QStringLiteral(KELVRA_REGISTRAR), {uri});
    }
    const auto lineOf = [](QProcess& p) {
        while (!p.canReadLine()) {
            if (!p.waitForReadyRead(30000))
                return QByteArray("<no answer>");
        }
        return p.readLine().trimmed();
    };
    for (auto& desk : desks)
        QCOMPARE(lineOf(*desk), QByteArray("ready"));
    const int rounds = 20;
    for (int round = 1; round <= rounds; ++round) {
        const QByteArray code = "race-" + QByteArray::number(round) + "\n";
        for (auto& desk : desks)
            desk->write(code);
        for (auto& desk : desks)
            desk->waitForBytesWritten();
        QStringList outcomes{QString::fromUtf8(lineOf(*desks[0])), QString::fromUtf8(lineOf(*desks[1]))};
        outcomes.sort();
        QCOMPARE(outcomes, (QStringList{"duplicate", "saved"}));
    }
    for (auto& desk : desks) {
        desk->closeWriteChannel();
        QVERIFY(desk->waitForFinished(30000));
    }
    for (const char* table : {"IDE", "Answer", "B2"}) {
        QCOMPARE(column(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)),
                 QStringList{QString::number(rounds)});
        QCOMPARE(column(QStringLiteral("SELECT count(DISTINCT \"Code\") FROM \"%1\"").arg(table)),
                 QStringList{QString::number(rounds)});
    }
}

// A value another workstation changed after this one read it is not overwritten, neither through a table
// view nor through the examinee store; the current value is what this workstation then shows. A field
// nobody else touched is saved as ever.
void TestWorkstations::saveNeverOverwritesAnotherWorkstation()
{
    ExamineeStore store;
    QVERIFY(store.create(examinee("1")));
    TableView view(QStringLiteral("DB\\DB2.mdb"), QStringLiteral("IDE"));
    QVERIFY(view.open());
    QVERIFY(view.setFilter(QStringLiteral("Code"), QStringLiteral("1")));
    QVERIFY(elsewhere(QStringLiteral("UPDATE \"IDE\" SET \"FName\"='Mina' WHERE \"Code\"='1'")));

    view.setField(QStringLiteral("FName"), QStringLiteral("Leila"));
    const Result refused = view.commit();
    QVERIFY(refused.is(FailureKind::Stale));
    QVERIFY2(refused.message().contains(QStringLiteral("ايستگاه ديگري")), qPrintable(refused.message()));
    QCOMPARE(view.text(QStringLiteral("FName")), QStringLiteral("Mina"));
    QCOMPARE(column("SELECT \"FName\" FROM \"IDE\""), QStringList{"Mina"});
    // Another field, changed by nobody else since the read: saved.
    view.setField(QStringLiteral("LName"), QStringLiteral("Ahmadi"));
    QVERIFY(view.commit());
    QCOMPARE(column("SELECT \"FName\" || ' ' || \"LName\" FROM \"IDE\""), QStringList{"Mina Ahmadi"});

    // The store, given the particulars as the window read them.
    const Particulars asRead = store.find("1").value();
    QVERIFY(elsewhere(QStringLiteral("UPDATE \"IDE\" SET \"Tahsil\"='MA' WHERE \"Code\"='1'")));
    Particulars edited = asRead;
    edited.Tahsil = QStringLiteral("PhD");
    const Result stale = store.update("1", edited, {}, &asRead);
    QVERIFY(stale.is(FailureKind::Stale));
    QCOMPARE(column("SELECT \"Tahsil\" FROM \"IDE\""), QStringList{"MA"});
    QCOMPARE(column("SELECT count(*) FROM \"AuditLog\" WHERE \"Field\"='Tahsil'"), QStringList{"0"});
    edited = asRead;
    edited.Sen = QStringLiteral("35");
    QVERIFY(store.update("1", edited, {}, &asRead));
    QCOMPARE(column("SELECT \"Sen\" || ' ' || \"Tahsil\" FROM \"IDE\""), QStringList{"35 MA"});
}

void TestWorkstations::racingSavesOfOneExamineeKeepOne_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("table"); // the row both saves write
    QTest::addColumn<QString>("field");   // its audit rows' field
    QTest::addColumn<QStringList>("values");

    QTest::newRow("an answer") << "answer" << "Answer" << "1" << QStringList{"2", "3"};
    QTest::newRow("a particular") << "particular" << "IDE" << "Tahsil" << QStringList{"MA", "PhD"};
}

// Two workstations, each in a process of its own, read one examinee at the same moment and save different
// changes of one value against what they read: a row held elsewhere keeps both waiting until both have read
// and are saving, then lets go. One is saved; the other is told that another workstation changed it, and
// writes nothing.
void TestWorkstations::racingSavesOfOneExamineeKeepOne()
{
    QFETCH(QString, what);
    QFETCH(QString, table);
    QFETCH(QString, field);
    QFETCH(QStringList, values);
    {
        ExamineeStore store;
        QVERIFY(store.create(examinee("1")));
    }
    const QString holderName = QStringLiteral("holder");
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), holderName);
        holder.setHostName(m_server.socketDirectory());
        holder.setPort(m_server.port());
        holder.setDatabaseName(m_database);
        holder.setUserName(PgServer::Superuser);
        QVERIFY2(holder.open(), qPrintable(holder.lastError().text()));
        QVERIFY(holder.transaction());
        QSqlQuery hold(holder);
        QVERIFY2(hold.exec(QStringLiteral("SELECT 1 FROM \"%1\" WHERE \"Code\"='1' FOR UPDATE").arg(table)) &&
                     hold.next(),
                 qPrintable(hold.lastError().text()));

        const QString uri = m_server.socketUri(m_database, PgServer::Superuser);
        std::unique_ptr<QProcess> desks[2];
        for (int i = 0; i < 2; ++i) {
            desks[i] = std::make_unique<QProcess>();
            desks[i]->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            desks[i]->start(QStringLiteral(KELVRA_SAVER), {uri, "1", what, values.at(i)});
        }
        const QString waiting = QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE "
                                               "datname = current_database() AND wait_event_type = 'Lock'");
        QTRY_COMPARE_WITH_TIMEOUT(column(waiting), QStringList{"2"}, 60000);
        QVERIFY(holder.rollback());

        QStringList outcomes;
        for (auto& desk : desks) {
            QVERIFY(desk->waitForFinished(60000));
            outcomes << QString::fromUtf8(desk->readAllStandardOutput()).trimmed();
        }
        const int winner = int(outcomes.indexOf(QStringLiteral("saved")));
        QVERIFY2(winner >= 0, qPrintable(outcomes.join(" | ")));
        QCOMPARE(outcomes.at(1 - winner), QStringLiteral("stale"));
        ExamineeStore store;
        QCOMPARE(what == QLatin1String("answer") ? store.answers("1").value().at(1).text()
                                                 : store.find("1").value().Tahsil,
                 values.at(winner));
        QCOMPARE(column(QStringLiteral("SELECT count(*) FROM \"AuditLog\" WHERE \"Field\"='%1'").arg(field)),
                 QStringList{"1"});
    }
    QSqlDatabase::removeDatabase(holderName);
}

// One workstation deletes the examinee another shows: the other's next action says he is gone.
void TestWorkstations::deletedExamineeIsToldOnNextAction()
{
    ExamineeStore store;
    QVERIFY(store.create(examinee("7")));
    TableView view(QStringLiteral("DB\\DB2.mdb"), QStringLiteral("IDE"));
    QVERIFY(view.open());
    QVERIFY(view.setFilter(QStringLiteral("Code"), QStringLiteral("7")));
    for (const char* table : {"IDE", "Answer", "B2"})
        QVERIFY(elsewhere(QStringLiteral("DELETE FROM \"%1\"").arg(table)));

    view.setField(QStringLiteral("FName"), QStringLiteral("Leila"));
    const Result edited = view.commit();
    QVERIFY(edited.is(FailureKind::NotFound));
    QVERIFY(view.noCurrentRow());
    const Result answered = store.saveAnswers("7", {{1, StoredAnswer::rated(3)}});
    QVERIFY(answered.is(FailureKind::NotFound));
    QCOMPARE(answered.message(), QStringLiteral("فردي با اين کد وجود ندارد"));
    QCOMPARE(column("SELECT count(*) FROM \"IDE\""), QStringList{"0"});
}

// The server stops while the program works: the next action says the connection is lost, naming the
// server, and keeps what was typed; once the server is back, the next action reconnects and saves.
void TestWorkstations::lostServerIsToldAndReconnected()
{
    ExamineeStore store;
    QVERIFY(store.create(examinee("1")));
    TableView view(QStringLiteral("DB\\DB2.mdb"), QStringLiteral("IDE"));
    QVERIFY(view.open());
    QVERIFY(m_server.stop());

    view.addNew();
    view.setField(QStringLiteral("Code"), QStringLiteral("2"));
    const Result lost = view.commit();
    QVERIFY(lost.is(FailureKind::ConnectionLost));
    QVERIFY2(lost.message().contains(m_database), qPrintable(lost.message()));
    QVERIFY(view.isPending());
    QCOMPARE(view.text(QStringLiteral("Code")), QStringLiteral("2"));
    // Every action after it says the same, until the server is back.
    QVERIFY(store.create(examinee("3")).is(FailureKind::ConnectionLost));

    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    QVERIFY(view.commit());
    QVERIFY(store.create(examinee("3")));
    QCOMPARE(column("SELECT string_agg(\"Code\", ',' ORDER BY \"ID\") FROM \"IDE\""), QStringList{"1,2,3"});
}

void TestWorkstations::frozenServerIsToldWithinTheBound_data()
{
    QTest::addColumn<bool>("writing");
    QTest::newRow("a registration (Qt's driver)") << true;
    QTest::newRow("a look-up (libpq)") << false;
}

// The server hangs whole while a workstation works: the action fails within the bound Kelvra sets, saying
// that the server does not answer and that nothing was changed; nothing is written, and once the server
// runs again the next action works.
void TestWorkstations::frozenServerIsToldWithinTheBound()
{
    QFETCH(bool, writing);
    const int bound = Database::answerWait();
    Database::setAnswerWait(1000);
    ExamineeStore store;
    QVERIFY(store.create(examinee("1")));
    const QStringList checkpointer = column("SELECT pid FROM pg_stat_activity WHERE backend_type = 'checkpointer'");
    QCOMPARE(checkpointer.size(), 1);
    Result failed = Result::success();
    qint64 took = 0;
    {
        Frozen frozen(pid_t(checkpointer.first().toInt()));
        QVERIFY(frozen.holds());
        QElapsedTimer clock;
        clock.start();
        failed = writing ? store.create(examinee("2")) : store.find("1").result();
        took = clock.elapsed();
    }
    Database::setAnswerWait(bound);
    QVERIFY(failed.is(FailureKind::ConnectionLost));
    QVERIFY2(took < 5000, qPrintable(QString::number(took)));
    QVERIFY2(failed.message().contains(QStringLiteral("در 1 ثانيه پاسخي نداد")) &&
                 failed.message().contains(QStringLiteral("چيزي تغيير نکرد")) && failed.message().contains(m_database),
             qPrintable(failed.message()));
    QVERIFY(!store.awaitingVerdict());
    QCOMPARE(column("SELECT string_agg(\"Code\", ',') FROM \"IDE\""), QStringList{"1"});
    QVERIFY(store.create(examinee("2")));
    QCOMPARE(column("SELECT string_agg(\"Code\", ',' ORDER BY \"ID\") FROM \"IDE\""), QStringList{"1,2"});
}

void TestWorkstations::commitWithoutAnswerGetsItsVerdict_data()
{
    // What the server does at the registration's COMMIT: waits for a lock the test holds, or ends the
    // session; and, for a wait, whether the test lets go once the bound has passed.
    QTest::addColumn<QString>("atCommit");
    QTest::addColumn<bool>("letGo");
    QTest::newRow("answer after the bound: it landed") << "wait" << true;
    QTest::newRow("no answer ever: it did not land") << "wait" << false;
    QTest::newRow("connection dropped in the commit") << "drop" << false;
}

// The COMMIT of a registration goes out and no answer comes back. Where the connection simply dropped,
// the store asks at once on a new one and says it was not saved; where the server stopped answering, it
// says the outcome is not known, and the verdict asked afterwards tells saved or not saved as the server
// holds it (the session that sent the COMMIT ended first, so the answer is final). Never "try again"
// over a registration that landed, never a second examinee.
void TestWorkstations::commitWithoutAnswerGetsItsVerdict()
{
    QFETCH(QString, atCommit);
    QFETCH(bool, letGo);
    const QString body = atCommit == "wait"
                             ? QStringLiteral("PERFORM set_config('lock_timeout', '20s', true); "
                                              "PERFORM pg_advisory_xact_lock(4242);")
                             : QStringLiteral("PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(5);");
    QVERIFY(m_server.exec({QStringLiteral("CREATE FUNCTION at_commit() RETURNS trigger LANGUAGE plpgsql AS "
                                          "$$BEGIN %1 RETURN NULL; END$$")
                               .arg(body),
                           "CREATE CONSTRAINT TRIGGER at_commit AFTER INSERT ON \"IDE\" DEFERRABLE INITIALLY "
                           "DEFERRED FOR EACH ROW EXECUTE FUNCTION at_commit()"},
                          m_database));
    QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("holder"));
    holder.setHostName(m_server.socketDirectory());
    holder.setPort(m_server.port());
    holder.setDatabaseName(m_database);
    holder.setUserName(PgServer::Superuser);
    QVERIFY(holder.open());
    QSqlQuery hold(holder);
    QVERIFY(hold.exec("SELECT pg_advisory_lock(4242)"));

    const int bound = Database::answerWait();
    Database::setAnswerWait(atCommit == "wait" ? 1000 : 30000);
    ExamineeStore store;
    const Result sent = store.create(examinee("2"));
    QVERIFY(sent.is(FailureKind::ConnectionLost));
    if (atCommit == "drop") {
        QVERIFY2(sent.message().contains(QStringLiteral("به آن نرسيد")), qPrintable(sent.message()));
        QVERIFY(!store.awaitingVerdict());
    } else {
        QVERIFY2(sent.message().contains(QStringLiteral("هنوز معلوم نيست")), qPrintable(sent.message()));
        QVERIFY(store.awaitingVerdict());
        if (letGo) {
            QVERIFY(hold.exec("SELECT pg_advisory_unlock(4242)"));
            QTRY_COMPARE(column("SELECT count(*) FROM \"IDE\""), QStringList{"1"});
        }
        const ResultOf<bool> landed = store.verdict();
        QVERIFY2(landed, qPrintable(landed.message()));
        QCOMPARE(landed.value(), letGo);
        QVERIFY(!store.awaitingVerdict());
    }
    Database::setAnswerWait(bound);
    QCOMPARE(column("SELECT count(*) FROM \"IDE\""), QStringList{letGo ? "1" : "0"});
    QCOMPARE(column("SELECT count(*) FROM \"Answer\""), QStringList{letGo ? "1" : "0"});
    // Not landed, the same registration then goes through as any other.
    QVERIFY(m_server.exec({"DROP TRIGGER at_commit ON \"IDE\""}, m_database));
    const Result again = store.create(examinee("2"));
    QVERIFY(letGo ? again.is(FailureKind::Duplicate) : again.ok());
    QCOMPARE(column("SELECT count(*) FROM \"IDE\""), QStringList{"1"});
    hold.finish();
    holder.close();
    holder = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
}

// The server's one audit trail, written by every workstation, is checked as a file's is: a row changed
// or taken out from outside is found.
void TestWorkstations::serverTrailChainIsChecked()
{
    ExamineeStore store;
    for (const char* code : {"1", "2", "3"})
        QVERIFY(store.create(examinee(code)));
    qint64 rows = 0;
    auto found = AuditChain::checkServer(CurrentStore().server, nullptr, &rows);
    QVERIFY2(found, qPrintable(found.message()));
    QVERIFY(!found.value());
    QCOMPARE(rows, 12); // the code and three particulars of each
    QVERIFY(elsewhere(QStringLiteral("UPDATE \"AuditLog\" SET \"New\"='Mina' WHERE \"ID\"=6")));
    found = AuditChain::checkServer(CurrentStore().server);
    QVERIFY(found && found.value());
    QCOMPARE(found.value()->row, 6);
    QCOMPARE(found.value()->kind, AuditChain::Break::Kind::Altered);
    QVERIFY(elsewhere(QStringLiteral("DELETE FROM \"AuditLog\" WHERE \"ID\" IN (4, 5, 6)")));
    found = AuditChain::checkServer(CurrentStore().server);
    QVERIFY(found && found.value());
    QCOMPARE(found.value()->row, 7);
    QCOMPARE(found.value()->kind, AuditChain::Break::Kind::Missing);
    QVERIFY(AuditChain::brokenServerMessage(ServerShown(CurrentStore().server), *found.value()).contains(m_database));

    // The start's check, in its thread, says it once, naming the database.
    AuditCheck check;
    QSignalSpy broken(&check, &AuditCheck::broken);
    QSignalSpy finished(&check, &AuditCheck::finished);
    check.start(AuditedFiles());
    QTRY_COMPARE(finished.count(), 1);
    QTRY_COMPARE(broken.count(), 1);
    QCOMPARE(broken.at(0).at(0).toString(), AuditTable);
    const QString said = broken.at(0).at(1).toString();
    QVERIFY2(said.contains(m_database) && said.contains(QStringLiteral("از رديف 7 گسسته")), qPrintable(said));
}

// kelvra-export beside a Kelvra set to the server reads the examinees and the trail there: the CSV holds
// every examinee, read back by Python's csv module, and the chain check says it holds.
void TestWorkstations::exportReadsTheServer()
{
    ExamineeStore store;
    for (const char* code : {"b,1", "a\"2"})
        QVERIFY(store.create(examinee(code)));
    QTemporaryDir out;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(StoreSetting::EnvironmentVariable), m_server.loopbackUri(m_database, PgServer::Superuser));
    const auto run = [&](const QStringList& arguments) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KELVRA_EXPORT), arguments);
        p.waitForFinished(60000);
        return std::pair{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
    };
    const QString csv = out.filePath("examinees.csv");
    auto [status, said] = run({"--format", "csv", "--output", csv});
    QVERIFY2(status == 0, qPrintable(said));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {"-c", "import csv,sys; r=list(csv.reader(open(sys.argv[1], encoding='utf-8-sig'))); "
                        "print('|'.join(row[0] for row in r[1:]))",
                  csv});
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).trimmed(), QStringLiteral("a\"2|b,1"));
    std::tie(status, said) = run({"--check-audit"});
    QCOMPARE(status, 0);
    QVERIFY2(said.contains("holds (8 rows)"), qPrintable(said));
}

QTEST_GUILESS_MAIN(TestWorkstations)
#include "test_workstations.moc"
