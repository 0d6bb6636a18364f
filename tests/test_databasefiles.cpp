#include "BackupCheck.h"
#include "Catalogue.h"
#include "ClinicFolder.h"
#include "ExamineeStore.h"
#include "CrashWriter.h"
#include "Database.h"
#include "Faults.h"
#include "LockHolder.h"
#include "ProgramFolder.h"
#include "QuickCheck.h"
#include "SchemaUpgrade.h"
#include "TableView.h"
#include "Unversioned.h"

#include <QCryptographicHash>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QtTest>

#include <future>

// The database files as the start finds them: left by a crash, written by another version of the
// program, damaged.
class TestDatabaseFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void unfinishedCommitInReadOnlyFile_data();
    void unfinishedCommitInReadOnlyFile();
    void startToldWhyFilesCannotBeHad_data();
    void startToldWhyFilesCannotBeHad();
    void damagedFileTakesNoWrites();
    void upgradesFileOfEarlierKelvra();
    void upgradesVersionOneFile();
    void upgradesVersionThreeFile();
    void newerFileRefusedUntouched_data();
    void newerFileRefusedUntouched();
    void checkOnItsOwnThreadRefusesAsTheStart_data();
    void checkOnItsOwnThreadRefusesAsTheStart();
    void takenCodeRefusedBySqlite_data();
    void takenCodeRefusedBySqlite();
    void sharedCodesKeptAndNamed();
};

namespace {
QByteArray digest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Every row of every table of a file, each as the quoted values of its fields, tables in their order.
QStringList everyRow(const QString& path)
{
    QStringList out;
    for (const QString& table :
         ProgramFolder::column(path, "SELECT name FROM sqlite_master WHERE type = "
                                     "'table' AND name NOT LIKE 'sqlite%' ORDER BY rowid")) {
        const QStringList fields =
            ProgramFolder::column(path, QStringLiteral("SELECT 'quote(\"' || name || '\")' FROM "
                                                       "pragma_table_info('%1')")
                                            .arg(table));
        for (const QString& row :
             ProgramFolder::column(path, QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY rowid")
                                             .arg(fields.join(QStringLiteral(" || ',' || ")), table)))
            out << table + QLatin1Char(':') + row;
    }
    return out;
}

// The schema objects of a file as SQLite keeps them.
QStringList schemaOf(const QString& path)
{
    return ProgramFolder::column(path,
                                 "SELECT type || ' ' || name || ': ' || ifnull(sql, '') FROM sqlite_master "
                                 "ORDER BY type, name");
}

int versionOf(const QString& path)
{
    return ProgramFolder::column(path, "PRAGMA user_version").value(0).toInt();
}

bool codeIndexUnique(const QString& path)
{
    return ProgramFolder::column(path,
                                 "SELECT \"unique\" FROM pragma_index_list('IDE') WHERE name = 'IDE_Code'") ==
           QStringList{"1"};
}

// Three examinees of an earlier Kelvra with their answer rows, and a clinic name.
bool addRows(const ProgramFolder& folder, const QStringList& codes = {"1", "2", "3"})
{
    const QString db2 = folder.file("DB/DB2.mdb");
    bool ok = ProgramFolder::exec(folder.file("DB/DB.mdb"), "UPDATE Theme SET Name = 'clinic', TH = '3'");
    for (const QString& code : codes) {
        ok = ok &&
             ProgramFolder::exec(db2, QStringLiteral("INSERT INTO IDE (Code, FName, Date) VALUES ('%1', "
                                                     "'name %1', '1402/01/0%1')")
                                          .arg(code)) &&
             ProgramFolder::exec(
                 db2, QStringLiteral("INSERT INTO Answer (Code, \"1\", \"102\") VALUES ('%1', '5', "
                                     "'')")
                          .arg(code)) &&
             ProgramFolder::exec(
                 db2, QStringLiteral("INSERT INTO B2 (Code, \"205\") VALUES ('%1', '0')").arg(code));
    }
    return ok;
}

const QStringList Files{"DB/DB.mdb", "DB/DB2.mdb", "kelvra.adz", "sample.mdb"};
} // namespace

void TestDatabaseFiles::unfinishedCommitInReadOnlyFile_data()
{
    QTest::addColumn<QString>("readOnly");
    QTest::newRow("file") << "DB/DB2.mdb";
    QTest::newRow("folder") << "DB";
}

// A hot journal that cannot be played back, or not removed once played back, stops the start with a
// message that says what to do, not that the file is damaged.
void TestDatabaseFiles::unfinishedCommitInReadOnlyFile()
{
    QFETCH(QString, readOnly);
    ProgramFolder folder;
    const QString path = folder.file("DB/DB2.mdb");
    QVERIFY(ProgramFolder::exec(path, "INSERT INTO IDE (Code) VALUES ('1')"));
    QVERIFY(CrashDuringCommit(path, {"DELETE FROM IDE"}));
    const QByteArray file = digest(path), journal = digest(path + "-journal");
    const auto writable = QFile::permissions(folder.file(readOnly));
    QVERIFY(QFile::setPermissions(folder.file(readOnly), QFile::ReadOwner | QFile::ExeOwner));
    Result started = Result::success();
    {
        WithoutFileOverride ordinaryUser;
        QVERIFY(ordinaryUser.ok());
        started = EnsureDatabaseFiles();
    }
    QVERIFY(QFile::setPermissions(folder.file(readOnly), writable));
    QVERIFY(!started);
    for (const QString& said :
         {QStringLiteral("DB/DB2.mdb"), QStringLiteral("نيمه کاره"), QStringLiteral("اجازه نوشتن")})
        QVERIFY2(started.message().contains(said), qPrintable(started.message()));
    QVERIFY2(!started.message().contains(QStringLiteral("آسيب")), qPrintable(started.message()));
    QCOMPARE(int(started.kind()), int(FailureKind::DiskFullOrReadOnly));
    // A read-only file is left exactly as it was; in a read-only folder SQLite may play the journal back
    // but cannot remove it, and plays it back again next time.
    if (readOnly == QLatin1String("DB/DB2.mdb"))
        QCOMPARE(digest(path), file);
    QCOMPARE(digest(path + "-journal"), journal);
    // Once it may write, the start plays the journal back and goes on.
    QVERIFY(EnsureDatabaseFiles());
    QCOMPARE(ProgramFolder::column(path, "SELECT Code FROM IDE"), QStringList{"1"});
}

void TestDatabaseFiles::startToldWhyFilesCannotBeHad_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("kind");
    QTest::newRow("folder read only") << "read-only" << int(FailureKind::DiskFullOrReadOnly);
    QTest::newRow("disk full") << "full" << int(FailureKind::DiskFullOrReadOnly);
    QTest::newRow("file held by another program") << "held" << int(FailureKind::Busy);
}

// A start that cannot have its files tells no room or no right to write, and another program holding a
// file, each as itself: none of them is a damaged file, and each is mended by something else.
void TestDatabaseFiles::startToldWhyFilesCannotBeHad()
{
    QFETCH(QString, fault);
    QFETCH(int, kind);
    Result started = Result::success();
    if (fault == QLatin1String("held")) {
        ProgramFolder folder;
        const int share = Database::busyWait();
        const auto restore = qScopeGuard([share] { Database::setBusyWait(share); });
        Database::setBusyWait(300);
        LockHolder lock;
        QVERIFY(lock.hold(folder.file("DB/DB2.mdb"), LockHolder::Exclusive));
        started = EnsureDatabaseFiles();
    } else if (fault == QLatin1String("read-only")) {
        ProgramFolder folder(ProgramFolder::NoSkins, false);
        const auto writable = QFile::permissions(folder.path());
        QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
        {
            WithoutFileOverride ordinaryUser;
            QVERIFY(ordinaryUser.ok());
            started = EnsureDatabaseFiles();
        }
        QVERIFY(QFile::setPermissions(folder.path(), writable));
    } else {
        SmallDisk disk(256 * 1024);
        if (disk.unavailable())
            QSKIP(qPrintable(disk.why()));
        QVERIFY2(disk.ok(), qPrintable(disk.why()));
        {
            QFile filler(disk.path() + QStringLiteral("/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(512, 'x');
            while (filler.write(block) == block.size()) {
            }
        }
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(disk.path()));
        started = EnsureDatabaseFiles();
        QVERIFY(QDir::setCurrent(before));
    }
    QVERIFY(!started);
    QCOMPARE(int(started.kind()), kind);
}

// A file that passes the start-up check but fails SQLite's quick check is named once the check has run
// beside the program, and from then on no write reaches it; reads, and the other files, go on.
void TestDatabaseFiles::damagedFileTakesNoWrites()
{
    ProgramFolder folder;
    const QString path = folder.file("DB/DB2.mdb");
    QVERIFY(DamageExamineeIndex(path));
    QVERIFY(EnsureDatabaseFiles());

    QuickCheck check;
    QSignalSpy damaged(&check, &QuickCheck::damaged);
    QSignalSpy finished(&check, &QuickCheck::finished);
    check.start(DbFiles::all());
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(damaged.count(), 1);
    QCOMPARE(damaged.at(0).at(0).toString(), DbFiles::Examinees);
    const QString message = damaged.at(0).at(1).toString();
    QVERIFY2(message.contains("DB/DB2.mdb") && message.contains(QStringLiteral("نسخه پشتيبان")) &&
                 message.contains(QStringLiteral("بازيابي")),
             qPrintable(message));

    const QByteArray before = digest(path);
    TableView ide(DbFiles::Examinees, "IDE");
    QVERIFY(ide.open());
    QVERIFY(ide.setFilter("Code", "17"));
    QCOMPARE(ide.text("FName"), QStringLiteral("first17"));
    ide.addNew();
    QVERIFY(ide.setField("Code", "new"));
    const Result added = ide.commit();
    QVERIFY(!added);
    QVERIFY2(added.message().contains("DB/DB2.mdb") && added.message().contains(QStringLiteral("آسيب")),
             qPrintable(added.message()));
    QVERIFY(added.is(FailureKind::Damaged));
    StoreTransaction transaction(ide.database());
    QVERIFY(!transaction.started());
    QCOMPARE(digest(path), before);
    QVERIFY(!QFile::exists(path + "-journal"));

    // The other files were found sound and take writes as before.
    TableView theme(DbFiles::Settings, "Theme");
    QVERIFY(theme.open());
    QVERIFY(theme.setField("Name", "clinic"));
    QVERIFY(theme.commit());
    // Checked again (as at the next start of the same run), a refused file is passed over.
    check.start(DbFiles::all());
    QTRY_COMPARE(finished.count(), 2);
    QCOMPARE(damaged.count(), 1);
}

// A clinic's files from before schema versions are copied beside themselves, then brought to the current
// version in place: every row kept, the examinee file's schema now the one a new file gets. A copy
// already there is never replaced, and a second start changes nothing.
void TestDatabaseFiles::upgradesFileOfEarlierKelvra()
{
    QStringList newSchema;
    {
        ProgramFolder fresh;
        newSchema = schemaOf(fresh.file("DB/DB2.mdb"));
        QCOMPARE(versionOf(fresh.file("DB/DB2.mdb")), SchemaVersion::Current);
    }
    ProgramFolder folder;
    QVERIFY(MakeUnversioned(folder));
    QVERIFY(addRows(folder));
    QVERIFY(!codeIndexUnique(folder.file("DB/DB2.mdb")));
    const QByteArray earlierCopy = "a copy kept from an earlier upgrade";
    {
        QFile f(folder.file("DB/DB.mdb.before-upgrade"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(earlierCopy);
    }
    // A backup of the earlier Kelvra's may be restored: its plain code index is Kelvra's own.
    QVERIFY(CheckExamineeBackup(folder.file("DB/DB2.mdb")));
    QHash<QString, QByteArray> before;
    QHash<QString, QStringList> rows;
    for (const QString& file : Files) {
        QCOMPARE(versionOf(folder.file(file)), 0);
        before.insert(file, digest(folder.file(file)));
        rows.insert(file, everyRow(folder.file(file)));
    }
    QStringList notices;
    QVERIFY(EnsureDatabaseFiles(&notices));
    QVERIFY2(notices.isEmpty(), qPrintable(notices.join('\n')));
    for (const QString& file : Files) {
        const QString path = folder.file(file);
        QCOMPARE(versionOf(path), SchemaVersion::Current);
        QCOMPARE(everyRow(path), rows.value(file));
        QCOMPARE(ProgramFolder::column(path, "PRAGMA integrity_check"), QStringList{"ok"});
        // Beside the file, in DB/ or in the program folder.
        QCOMPARE(BeforeUpgradeCopyOf(path), path + ".before-upgrade");
        if (file == QLatin1String("DB/DB.mdb"))
            QCOMPARE(QCryptographicHash::hash(earlierCopy, QCryptographicHash::Sha256),
                     digest(path + ".before-upgrade"));
        else
            QCOMPARE(digest(path + ".before-upgrade"), before.value(file));
    }
    QVERIFY(codeIndexUnique(folder.file("DB/DB2.mdb")));
    QCOMPARE(schemaOf(folder.file("DB/DB2.mdb")), newSchema);
    QCOMPARE(ForeignSchemaObjects(folder.file("DB/DB2.mdb")).value(), QStringList{});
    QVERIFY(CheckExamineeBackup(folder.file("DB/DB2.mdb")));
    QHash<QString, QByteArray> upgraded;
    for (const QString& file : Files)
        upgraded.insert(file, digest(folder.file(file)) + digest(folder.file(file) + ".before-upgrade"));
    QVERIFY(EnsureDatabaseFiles(&notices));
    QCOMPARE(notices, QStringList{});
    for (const QString& file : Files)
        QCOMPARE(digest(folder.file(file)) + digest(folder.file(file) + ".before-upgrade"),
                 upgraded.value(file));
}

// A file of version 1 passes the start's check without the tables of the second typing, gets them exactly
// as a new file has them (so a restore takes it), and keeps every row; its copy from before is beside it.
void TestDatabaseFiles::upgradesVersionOneFile()
{
    QStringList newSchema;
    {
        ProgramFolder fresh;
        newSchema = schemaOf(fresh.file("DB/DB2.mdb"));
    }
    ProgramFolder folder;
    QVERIFY(MakeVersionOne(folder));
    QVERIFY(addRows(folder));
    const QString db2 = folder.file("DB/DB2.mdb");
    QCOMPARE(versionOf(db2), 1);
    const QStringList rows = everyRow(db2);
    const QByteArray before = digest(db2);
    QStringList notices;
    QVERIFY(EnsureDatabaseFiles(&notices));
    QCOMPARE(notices, QStringList{});
    QCOMPARE(versionOf(db2), SchemaVersion::Current);
    QCOMPARE(schemaOf(db2), newSchema);
    QCOMPARE(everyRow(db2), rows);
    QCOMPARE(digest(db2 + ".before-upgrade"), before);
    QCOMPARE(ForeignSchemaObjects(db2).value(), QStringList{});
    QVERIFY(CheckExamineeBackup(db2));
    for (const char* file : {"DB/DB.mdb", "kelvra.adz", "sample.mdb"})
        QCOMPARE(versionOf(folder.file(file)), SchemaVersion::Current);
    // One code per item of the second typing, one mark per examinee.
    QVERIFY(ProgramFolder::exec(db2, "INSERT INTO SecondEntry (Code, Item, Value) VALUES ('1', 5, '3')"));
    QVERIFY(!ProgramFolder::exec(db2, "INSERT INTO SecondEntry (Code, Item, Value) VALUES ('1', 5, '4')"));
    QVERIFY(ProgramFolder::exec(db2, "INSERT INTO Verification (Code, Mismatches) VALUES ('1', 0)"));
    QVERIFY(!ProgramFolder::exec(db2, "INSERT INTO Verification (Code, Mismatches) VALUES ('1', 2)"));
}

// A file of version 3, the last before item times and administrations, gets their tables as a new file has
// them and keeps every row, its trail among them; the store then keeps times and settings in it.
void TestDatabaseFiles::upgradesVersionThreeFile()
{
    QStringList newSchema;
    {
        ProgramFolder fresh;
        newSchema = schemaOf(fresh.file("DB/DB2.mdb"));
    }
    ProgramFolder folder;
    QVERIFY(MakeAtVersion(folder, 3));
    QVERIFY(addRows(folder));
    const QString db2 = folder.file("DB/DB2.mdb");
    QVERIFY(ProgramFolder::exec(db2, "INSERT INTO AuditLog (At, Action, Code, Field, New) VALUES "
                                     "('2026-05-01T08:00:00.000Z', 'answer', '1', '1', '5')"));
    QVERIFY(ProgramFolder::exec(db2, "INSERT INTO Verification (Code, At, User, Mismatches) VALUES "
                                     "('1', '2026-05-01T08:00:01Z', 'nurse', '0')"));
    QCOMPARE(versionOf(db2), 3);
    // Its backup is Kelvra's own at its version.
    QVERIFY(CheckExamineeBackup(db2));
    const QStringList rows = everyRow(db2);
    QStringList notices;
    QVERIFY(EnsureDatabaseFiles(&notices));
    QCOMPARE(notices, QStringList{});
    QCOMPARE(versionOf(db2), SchemaVersion::Current);
    QCOMPARE(schemaOf(db2), newSchema);
    QCOMPARE(everyRow(db2), rows);
    QCOMPARE(ForeignSchemaObjects(db2).value(), QStringList{});
    QVERIFY(CheckExamineeBackup(db2));
    ExamineeStore store;
    QVERIFY(store.addItemTime("1", 1, 2500).ok());
    QVERIFY(store.setClinicValue("quality/irv", "0.5").ok());
    QCOMPARE(store.itemTimes("1").value(), (ItemTimes{{1, 2500}}));
    QCOMPARE(store.clinicValue("quality/irv").value(), std::optional<QString>("0.5"));
}

void TestDatabaseFiles::newerFileRefusedUntouched_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::newRow("examinees") << "DB/DB2.mdb"
                               << "IDE";
    QTest::newRow("settings") << "DB/DB.mdb"
                              << "Theme";
    QTest::newRow("items") << "kelvra.adz"
                           << "QUS";
    QTest::newRow("display options") << "sample.mdb"
                                     << "Test";
}

// A file a newer Kelvra wrote stops the start with a message naming it and its version; no file is
// written or made, and no window or tool opens it.
void TestDatabaseFiles::newerFileRefusedUntouched()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    ProgramFolder folder;
    const int newer = SchemaVersion::Current + 1;
    QVERIFY(ProgramFolder::exec(folder.file(file), QStringLiteral("PRAGMA user_version = %1").arg(newer)));
    const QString missing = file == QLatin1String("kelvra.adz") ? "sample.mdb" : "kelvra.adz";
    QVERIFY(QFile::remove(folder.file(missing)));
    QHash<QString, QByteArray> before;
    for (const QString& f : Files)
        before.insert(f, digest(folder.file(f)));

    const Result started = EnsureDatabaseFiles();
    QVERIFY(!started);
    QVERIFY2(started.message().contains(file) && started.message().contains(QString::number(newer)),
             qPrintable(started.message()));
    TableView view(file, table);
    const Result opened = view.open();
    QVERIFY(!opened);
    QCOMPARE(opened.message(), started.message());
    for (const QString& f : Files) {
        QCOMPARE(digest(folder.file(f)), before.value(f));
        QVERIFY(!QFile::exists(folder.file(f) + ".before-upgrade"));
        QVERIFY(!QFile::exists(folder.file(f) + "-journal"));
    }
}

void TestDatabaseFiles::checkOnItsOwnThreadRefusesAsTheStart_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("a newer examinee file") << "newer";
    QTest::newRow("a letter for the settings file") << "letter";
    QTest::newRow("a move cut short") << "marker";
}

// The program checks the files on a thread of its own while it reads the fonts: there the check refuses
// what the start refuses, in the same words, and makes nothing, not even a missing file.
void TestDatabaseFiles::checkOnItsOwnThreadRefusesAsTheStart()
{
    QFETCH(QString, fault);
    ProgramFolder folder;
    QVERIFY(QFile::remove(folder.file("sample.mdb")));
    if (fault == QLatin1String("newer")) {
        QVERIFY(ProgramFolder::exec(folder.file("DB/DB2.mdb"),
                                    QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion::Current + 1)));
    } else {
        QFile f(fault == QLatin1String("letter") ? folder.file("DB/DB.mdb")
                                                 : ClinicFolder::moveMarkerIn(folder.path()));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("Dear clinic, this is not a database.\n");
    }
    const ResultOf<DatabaseFilesFound> found = std::async(std::launch::async, CheckDatabaseFiles).get();
    QVERIFY(!found);
    QVERIFY(!QFile::exists(folder.file("sample.mdb")));
    const Result started = EnsureDatabaseFiles();
    QVERIFY(!started);
    QCOMPARE(found.message(), started.message());
    QCOMPARE(found.kind(), started.kind());
    QVERIFY(!QFile::exists(folder.file("sample.mdb")));
}

void TestDatabaseFiles::takenCodeRefusedBySqlite_data()
{
    QTest::addColumn<bool>("newExaminee");
    QTest::newRow("a new examinee") << true;
    QTest::newRow("a changed code") << false;
}

// The file itself keeps a code to one examinee, whatever the windows check before writing: a row with a
// taken code is refused through the store and by SQLite to any other program, and nothing is written.
void TestDatabaseFiles::takenCodeRefusedBySqlite()
{
    QFETCH(bool, newExaminee);
    ProgramFolder folder;
    QVERIFY(addRows(folder));
    const QString db2 = folder.file("DB/DB2.mdb");
    const QStringList rows = everyRow(db2);
    TableView ide(DbFiles::Examinees, "IDE");
    QVERIFY(ide.open());
    if (newExaminee) {
        ide.addNew();
    } else {
        QVERIFY(ide.setFilter("Code", "2"));
        QVERIFY(!ide.noCurrentRow());
    }
    QVERIFY(ide.setField("Code", "1"));
    const Result written = ide.commit();
    QVERIFY(!written);
    QVERIFY2(written.message().contains("DB/DB2.mdb"), qPrintable(written.message()));
    QVERIFY(written.is(FailureKind::Duplicate));
    QCOMPARE(everyRow(db2), rows);
    QVERIFY(!ProgramFolder::exec(db2, "INSERT INTO IDE (Code) VALUES ('3')"));
    QCOMPARE(everyRow(db2), rows);
}

// An earlier file where examinees already share codes keeps every row and its plain index, and each start
// names the codes; once they differ, the next start makes the index unique.
void TestDatabaseFiles::sharedCodesKeptAndNamed()
{
    ProgramFolder folder;
    QVERIFY(MakeUnversioned(folder));
    QVERIFY(addRows(folder, {"7", "12", "7", "3", "12", "12"}));
    const QString db2 = folder.file("DB/DB2.mdb");
    const QStringList rows = everyRow(db2);
    QByteArray upgraded;
    for (int start = 1; start <= 2; ++start) {
        QStringList notices;
        QVERIFY(EnsureDatabaseFiles(&notices));
        QCOMPARE(notices.size(), 1);
        const QString notice = notices.constFirst();
        for (const QString& said : {QStringLiteral("DB/DB2.mdb"), QStringLiteral("«7»، «12»")})
            QVERIFY2(notice.contains(said), qPrintable(notice));
        QVERIFY2(!notice.contains(QStringLiteral("«3»")), qPrintable(notice));
        QCOMPARE(everyRow(db2), rows);
        QCOMPARE(versionOf(db2), SchemaVersion::Current);
        QVERIFY(!codeIndexUnique(db2));
        QCOMPARE(ForeignSchemaObjects(db2).value(), QStringList{});
        QVERIFY(QFile::exists(db2 + ".before-upgrade"));
        // Only the first start writes: the version.
        if (start == 1)
            upgraded = digest(db2);
        QCOMPARE(digest(db2), upgraded);
    }
    // Registration still refuses a taken code by reading first; the clinic gives the others new codes.
    QVERIFY(ProgramFolder::exec(db2, "UPDATE IDE SET Code = Code || '-' || ID WHERE ID IN (3, 5, 6)"));
    QStringList notices;
    QVERIFY(EnsureDatabaseFiles(&notices));
    QCOMPARE(notices, QStringList{});
    QVERIFY(codeIndexUnique(db2));
    QCOMPARE(ProgramFolder::column(db2, "SELECT Code FROM IDE ORDER BY ID"),
             (QStringList{"7", "12", "7-3", "3", "12-5", "12-6"}));
}

QTEST_GUILESS_MAIN(TestDatabaseFiles)
#include "test_databasefiles.moc"
