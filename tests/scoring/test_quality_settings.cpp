// The review thresholds as the clinic keeps them, read and written through the examinee store and read back
// by another connection (another workstation), on the files and on the server.
#include "ExamineeStore.h"
#include "ProgramFolder.h"
#include "QualitySettings.h"

#include <QtTest>

#include <memory>

using namespace Scoring;

namespace {
const QString Db2 = QStringLiteral("DB/DB2.mdb");

bool keep(const QString& name, const QString& value)
{
    return ProgramFolder::exec(Db2, QStringLiteral("INSERT INTO \"ClinicValue\" (\"Name\", \"Value\") VALUES ('%1', '%2')")
                                        .arg(name, value));
}

QStringList kept()
{
    return ProgramFolder::column(Db2, "SELECT \"Name\" || '=' || \"Value\" FROM \"ClinicValue\" ORDER BY \"Name\"");
}

QStringList trail()
{
    return ProgramFolder::column(Db2, "SELECT \"Action\" || '|' || \"Field\" || '|' || coalesce(\"Old\", '-') || '|' || "
                                      "coalesce(\"New\", '-') FROM \"AuditLog\" ORDER BY \"ID\"");
}

QStringList texts(const ReviewThresholds& t)
{
    QStringList out;
    for (const ThresholdRule& rule : ThresholdRules)
        out << ThresholdText(t, rule.which);
    return out;
}
} // namespace

class TestQualitySettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { m_folder = std::make_unique<ProgramFolder>(); }
    void cleanup() { m_folder.reset(); }

    void keptByAnotherWorkstation_data();
    void keptByAnotherWorkstation();
    void writtenForEveryWorkstation();
    void writtenAllOrNone();
    void itemTimesInSeconds();

private:
    std::unique_ptr<ProgramFolder> m_folder;
};

void TestQualitySettings::keptByAnotherWorkstation_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("read");
    QTest::newRow("none kept: the defaults") << QStringList{} << QStringList{"18", "0.50", "0.30", "20"};
    QTest::newRow("all four") << QStringList{"quality/longstring=25", "quality/irv=0.8", "quality/evenodd=-0.1",
                                             "quality/fastitems=0"}
                              << QStringList{"25", "0.80", "-0.10", "0"};
    QTest::newRow("Persian digits") << QStringList{"quality/longstring=۳۰", "quality/irv=۰٫۷۵"}
                                    << QStringList{"30", "0.75", "0.30", "20"};
    // A value no threshold can have leaves that one at its default, never an index unflagged by accident.
    QTest::newRow("what is no value keeps the default")
        << QStringList{"quality/longstring=18.5", "quality/irv=abc", "quality/evenodd=2", "quality/fastitems=",
                       "quality/other=1"}
        << QStringList{"18", "0.50", "0.30", "20"};
}

void TestQualitySettings::keptByAnotherWorkstation()
{
    QFETCH(QStringList, values);
    QFETCH(QStringList, read);
    for (const QString& v : values)
        QVERIFY(keep(v.section('=', 0, 0), v.section('=', 1)));
    ExamineeStore store;
    const ResultOf<ReviewThresholds> got = QualitySettings::read(store);
    QVERIFY2(got.ok(), qPrintable(got.message()));
    QCOMPARE(texts(got.value()), read);
}

// What one workstation keeps is what another reads, each change in the trail with its old value; keeping the
// same again writes nothing.
void TestQualitySettings::writtenForEveryWorkstation()
{
    QVERIFY(keep("quality/irv", "0.50"));
    ReviewThresholds t = DefaultReviewThresholds;
    t.longStringAbove = 40;
    t.fastItemsAbove = 5;
    {
        ExamineeStore store;
        QVERIFY(QualitySettings::write(store, t).ok());
        QVERIFY(QualitySettings::write(store, t).ok());
    }
    QCOMPARE(kept(), (QStringList{"quality/evenodd=0.30", "quality/fastitems=5", "quality/irv=0.50",
                                  "quality/longstring=40"}));
    QCOMPARE(trail(), (QStringList{"setting|quality/evenodd|-|0.30", "setting|quality/fastitems|-|5",
                                   "setting|quality/longstring|-|40"}));
    ExamineeStore other;
    QCOMPARE(texts(QualitySettings::read(other).value()), (QStringList{"40", "0.50", "0.30", "5"}));
}

// The four are kept together: a refusal of the last leaves none of them changed.
void TestQualitySettings::writtenAllOrNone()
{
    QVERIFY(keep("quality/longstring", "30"));
    QVERIFY(ProgramFolder::exec(
        Db2, "CREATE TRIGGER full BEFORE UPDATE ON \"ClinicValue\" BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
    ReviewThresholds t{50, 1.0, 0.1, 10};
    ExamineeStore store;
    const Result failed = QualitySettings::write(store, t);
    QVERIFY(!failed.ok());
    QVERIFY2(failed.message().contains("disk is full"), qPrintable(failed.message()));
    QCOMPARE(kept(), QStringList{"quality/longstring=30"});
    QCOMPARE(trail(), QStringList{});
    QVERIFY(ProgramFolder::exec(Db2, "DROP TRIGGER full"));
    QVERIFY(QualitySettings::write(store, t).ok());
    QCOMPARE(texts(QualitySettings::read(store).value()), (QStringList{"50", "1.00", "0.10", "10"}));
}

// The times the test window records, in seconds, for the examinee's current answers only; nothing where
// none were recorded.
void TestQualitySettings::itemTimesInSeconds()
{
    ExamineeStore store;
    Particulars p;
    p.Code = QStringLiteral("7");
    p.FName = QStringLiteral("مريم");
    p.LName = QStringLiteral("احمدي");
    QVERIFY(store.create(p).ok());
    const ResultOf<std::optional<ItemSeconds>> none = QualitySettings::itemSeconds(store, "7");
    QVERIFY(none.ok());
    QVERIFY(!none.value());
    QVERIFY(store.addItemTime("7", 1, 1500).ok());
    QVERIFY(store.addItemTime("7", 1, 250).ok());
    QVERIFY(store.addItemTime("7", 205, 800).ok());
    const ResultOf<std::optional<ItemSeconds>> times = QualitySettings::itemSeconds(store, "7");
    QVERIFY(times.ok() && times.value());
    QCOMPARE(*times.value(), (ItemSeconds{{1, 1.75}, {205, 0.8}}));
}

QTEST_GUILESS_MAIN(TestQualitySettings)
#include "test_quality_settings.moc"
