// kelvra-import run as a program: its exit status and report, and a clinic's CSV export imported into an
// empty clinic and exported again, byte for byte.
#include "ExamineeStore.h"
#include "ImportFiles.h"
#include "ProgramFolder.h"

#include <QProcess>
#include <QtTest>

using namespace ImportFiles;

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

Run Start(const char* program, const QStringList& arguments)
{
    QProcess p;
    p.start(QString::fromUtf8(program), arguments);
    Run run;
    if (!p.waitForFinished(120000))
        return run;
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

QByteArray Contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestKelvraImport : public QObject
{
    Q_OBJECT

    static int Registered(const QString& folder)
    {
        return ProgramFolder::column(QDir(folder).filePath(QStringLiteral("DB/DB2.mdb")),
                                     QStringLiteral("SELECT count(*) FROM IDE"))
            .value(0)
            .toInt();
    }

private Q_SLOTS:
    void exitStatus()
    {
        ProgramFolder folder;
        const QString good = folder.file(QStringLiteral("good.csv"));
        const QString bad = folder.file(QStringLiteral("bad.csv"));
        QStringList spoilt = Row(Person(QStringLiteral("2")), SomeAnswers());
        spoilt[Header().indexOf(QStringLiteral("Date"))] = QStringLiteral("1403/13/01");
        QVERIFY(Write(good, Csv({Header(), Row(Person(QStringLiteral("1")), SomeAnswers())})));
        QVERIFY(Write(bad, Csv({Header(), Row(Person(QStringLiteral("3")), SomeAnswers()), spoilt})));

        QCOMPARE(Start(KELVRA_IMPORT_EXE, {"--input", good}).exitCode, 2);
        QCOMPARE(Start(KELVRA_IMPORT_EXE, {"--format", "xlsx", "--input", good}).exitCode, 2);
        QCOMPARE(Start(KELVRA_IMPORT_EXE, {"--format", "csv"}).exitCode, 2);

        Run run = Start(KELVRA_IMPORT_EXE, {"--format", "csv", "--input", bad, "--folder", folder.path()});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(
            run.err.contains(QLatin1String("line 3, column Date: \"1403/13/01\" is not a Solar Hijri date")),
            qPrintable(run.err));
        QCOMPARE(Registered(folder.path()), 0);

        run = Start(KELVRA_IMPORT_EXE,
                    {"--format", "csv", "--input", good, "--folder", folder.path(), "--dry-run"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QLatin1String("1 examinee(s) would be imported")), qPrintable(run.out));
        QCOMPARE(Registered(folder.path()), 0);

        run = Start(KELVRA_IMPORT_EXE, {"--format", "csv", "--input", good, "--folder", folder.path()});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(Registered(folder.path()), 1);

        // The same file again: every code is taken now.
        run = Start(KELVRA_IMPORT_EXE, {"--format", "csv", "--input", good, "--folder", folder.path()});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(
                     QLatin1String("line 2, column Code: an examinee with the code 1 is registered already")),
                 qPrintable(run.err));

        run = Start(KELVRA_IMPORT_EXE,
                    {"--format", "csv", "--input", bad, "--folder", folder.path(), "--skip-bad"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QLatin1String("1 examinee(s) imported")), qPrintable(run.out));
        QVERIFY(run.err.contains(QLatin1String("line 3, column Date")));
        QCOMPARE(Registered(folder.path()), 2);
    }

    // Exported as it is or for spreadsheets, imported into an empty clinic and exported again: the same
    // bytes.
    void roundTrip_data()
    {
        QTest::addColumn<bool>("forSpreadsheet");
        QTest::newRow("csv") << false;
        QTest::newRow("csv for spreadsheets") << true;
    }
    void roundTrip()
    {
        QFETCH(bool, forSpreadsheet);
        auto source = std::make_unique<ProgramFolder>();
        {
            ExamineeStore store;
            Particulars odd = Person(QStringLiteral("a,b\"c"));
            odd.FName = QStringLiteral("q\"x\r\nدوم");
            odd.Date = QString();
            odd.Time = QString();
            Particulars spaced = Person(QStringLiteral(" 0012 "));
            spaced.Sen = QStringLiteral("۳۴");
            spaced.Date = QStringLiteral("1402/9/5");
            Particulars formula = Person(QStringLiteral("-5"));
            formula.FName = QStringLiteral("@x");
            formula.Time = QStringLiteral("=1+1");
            for (const Particulars& p :
                 {Person(QStringLiteral("12")), Person(QStringLiteral("007")), odd, spaced, formula})
                QVERIFY2(store.create(p).ok(), qPrintable(p.Code));
            AnswerChanges full;
            for (int item = 1; item <= Questionnaire::ItemCount; ++item)
                full.insert(item, StoredAnswer::fromText(QString::number(item % 7)));
            full.insert(1, StoredAnswer());
            QVERIFY(store.saveAnswers(QStringLiteral("007"), full).ok());
            QVERIFY(
                store.saveAnswers(odd.Code, {{5, StoredAnswer::rated(6)}, {205, StoredAnswer::zero()}}).ok());
        }
        ProgramFolder target;
        const QString plain = target.file(QStringLiteral("plain.csv"));
        const QString carried = target.file(QStringLiteral("carried.csv"));
        const QString again = target.file(QStringLiteral("again.csv"));
        Run run =
            Start(KELVRA_EXPORT_EXE, {"--format", "csv", "--output", plain, "--folder", source->path()});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QStringList exported{"--format", "csv", "--output", carried, "--folder", source->path()};
        if (forSpreadsheet)
            exported << QStringLiteral("--for-spreadsheet");
        run = Start(KELVRA_EXPORT_EXE, exported);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(Contents(carried).contains("'=1+1"), forSpreadsheet);
        run = Start(KELVRA_IMPORT_EXE, {"--format", "csv", "--input", carried, "--folder", target.path()});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(QLatin1String("5 examinee(s) imported")), qPrintable(run.out));
        run = Start(KELVRA_EXPORT_EXE, {"--format", "csv", "--output", again, "--folder", target.path()});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QByteArray before = Contents(plain);
        QVERIFY(before.size() > 1000);
        QCOMPARE(Contents(again), before);
    }
};

QTEST_GUILESS_MAIN(TestKelvraImport)
#include "test_kelvraimport.moc"
