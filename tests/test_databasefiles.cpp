#include "Catalogue.h"
#include "CrashWriter.h"
#include "Faults.h"
#include "ProgramFolder.h"
#include "QuickCheck.h"
#include "StoreFailure.h"
#include "TableView.h"
#include "Database.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

// The database files as the start finds them: left by a crash, written by another version of the
// program, damaged.
class TestDatabaseFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void unfinishedCommitInReadOnlyFile_data();
    void unfinishedCommitInReadOnlyFile();
    void damagedFileTakesNoWrites();
};

namespace {
QByteArray digest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}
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
    for (const QString& said : {QStringLiteral("DB/DB2.mdb"), QStringLiteral("نيمه کاره"),
                                QStringLiteral("اجازه نوشتن")})
        QVERIFY2(started.message().contains(said), qPrintable(started.message()));
    QVERIFY2(!started.message().contains(QStringLiteral("آسيب")), qPrintable(started.message()));
    // A read-only file is left exactly as it was; in a read-only folder SQLite may play the journal back
    // but cannot remove it, and plays it back again next time.
    if (readOnly == QLatin1String("DB/DB2.mdb"))
        QCOMPARE(digest(path), file);
    QCOMPARE(digest(path + "-journal"), journal);
    // Once it may write, the start plays the journal back and goes on.
    QVERIFY(EnsureDatabaseFiles());
    QCOMPARE(ProgramFolder::column(path, "SELECT Code FROM IDE"), QStringList{"1"});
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
    QVERIFY(!HeldByAnotherConnection(added));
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

QTEST_GUILESS_MAIN(TestDatabaseFiles)
#include "test_databasefiles.moc"
