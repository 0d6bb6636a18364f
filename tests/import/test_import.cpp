// The import of a CSV file into a clinic through the examinee store: what lands, what is refused and that
// a refusal leaves nothing written.
#include "AuditTrail.h"
#include "Catalogue.h"
#include "ExamineeImport.h"
#include "ExamineeStore.h"
#include "ImportFiles.h"
#include "ProgramFolder.h"

#include <QtTest>

using namespace ImportFiles;

// Feeds CSV files to Import::ImportCsv and checks what reaches the clinic, for good rows, spoilt
// rows, repeated codes and files that cannot be parsed. A test builds its bytes with the
// ImportFiles helpers, writes them to in.csv in its own program folder, imports them through an
// ExamineeStore and compares the reported outcome with what is stored. The row counts come
// straight from DB/DB2.mdb, so they do not rest on the import's own report. Of the two options
// after the path, the first asks for a dry run and the second skips bad rows; {} behaves as
// neither.
class TestImport : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProgramFolder> m_folder;

    static int Registered()
    {
        return ProgramFolder::column(QStringLiteral("DB/DB2.mdb"), QStringLiteral("SELECT count(*) FROM IDE"))
            .value(0)
            .toInt();
    }
    // Adds the Answer and B2 tables together, because a registered examinee has one row in each:
    // one examinee gives 2, and 1199 give 2398. Rows left in either table by a refused import show
    // up here.
    static int AnswerRows()
    {
        return ProgramFolder::column(
                   QStringLiteral("DB/DB2.mdb"),
                   QStringLiteral("SELECT (SELECT count(*) FROM Answer)+(SELECT count(*) FROM B2)"))
            .value(0)
            .toInt();
    }

private Q_SLOTS:
    // Qt Test calls init and cleanup around each test function and, where there is a _data
    // function, around each of its rows. So every data row starts with a new folder and can
    // register code 900 again.
    void init() { m_folder = std::make_unique<ProgramFolder>(); }
    void cleanup() { m_folder.reset(); }

    // Quoted fields, doubled quotes, a line break inside quotes, the spreadsheet's apostrophe and the
    // derived columns' numbers, all as a researcher's file brings them.
    void cleanFile()
    {
        Particulars first = Person(QStringLiteral("007"));
        first.FName = QStringLiteral("سارا \"بانو\"\nدوم");
        Particulars second = Person(QStringLiteral("-12"));
        second.Date = QString();
        second.Time = QStringLiteral("=1+1");
        // The stored age is the text beside the number the export makes of it.
        second.Sen = QStringLiteral("۳۴ سال");
        // The shift gives the two examinees different answers: item 1 is 0 for the first and 3 for
        // the second, whose first unanswered item is 5 instead of 8. Answers stored under the
        // wrong code would fail the comparison below.
        QStringList secondRow = Row(second, SomeAnswers(3));
        // The file has the apostrophe before - and =, while second keeps the bare text, so the
        // comparison with find passes only if the import takes the apostrophe off.
        secondRow[Header().indexOf(QStringLiteral("Code"))] = QStringLiteral("'-12");
        secondRow[Header().indexOf(QStringLiteral("Time"))] = QStringLiteral("'=1+1");
        // Row has put the age both here and in the column of its stored text. Emptying this cell
        // leaves that other column as the only source of the Sen that find must return.
        secondRow[Header().indexOf(QStringLiteral("Sen"))] = QString();
        const QString file = m_folder->file(QStringLiteral("in.csv"));
        QVERIFY(Write(file, Csv({Header(), Row(first, SomeAnswers()), secondRow})));

        ExamineeStore store;
        const Import::ImportOutcome outcome = Import::ImportCsv(store, file, {});
        QVERIFY2(outcome.result.ok(), qPrintable(outcome.result.message()));
        QCOMPARE(outcome.rows, 2);
        QCOMPARE(outcome.imported, 2);
        QVERIFY(outcome.refused.isEmpty());

        for (const auto& [p, answers] :
             {std::pair{first, SomeAnswers()}, std::pair{second, SomeAnswers(3)}}) {
            // The lookup needs the code kept as text: 007 read as a number would lose its zeros
            // and not be found.
            QCOMPARE(store.find(p.Code).value(), p);
            const ExamineeAnswers stored = store.answers(p.Code).value();
            QVERIFY(stored.firstHalfStored && stored.secondHalfStored);
            for (int item = 1; item <= Questionnaire::ItemCount; ++item) {
                const QChar a = answers.at(item - 1);
                // An unanswered item is an empty cell in the file and must come back as empty
                // text, not as 0, which is an answer of its own.
                QCOMPARE(stored.at(item).text(), a == QLatin1Char('-') ? QString() : QString(a));
            }
        }
        // His history begins at the import: the code, every particular given and the answers.
        const QVector<AuditRecord> history = store.history(second.Code).value();
        // Ten particulars less the empty Date make 9, and the answers of the whole questionnaire
        // share one more record.
        QCOMPARE(history.size(), 9 + 1);
        for (const AuditRecord& r : history)
            QCOMPARE(r.action, AuditAction::Import);
        QCOMPARE(history.last().field, QStringLiteral("Code"));
        QCOMPARE(history.first().field, QStringLiteral("Answers"));
        QCOMPARE(history.first().newValue, SomeAnswers(3));
    }

    void refusedRow_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QList<qint64>>("lines");
        // Line 2 and 3 hold the first row (a line break in a name), 4 the row spoilt, 5 the last.
        const QList<qint64> spoilt{4};
        QTest::newRow("code taken") << "Code"
                                    << "900"
                                    << "Code"
                                    << "registered already" << spoilt;
        // The file's last row has code 2 as well. Both rows are refused, not just the later one,
        // hence two lines.
        QTest::newRow("code repeated") << "Code"
                                       << "2"
                                       << "Code"
                                       << "on line" << QList<qint64>{4, 5};
        // Field quotes only for commas, quotes and line breaks, so this tab stands bare in the
        // file.
        QTest::newRow("code invisible") << "Code"
                                        << "a\tb"
                                        << "Code"
                                        << "cannot be seen" << spoilt;
        QTest::newRow("code empty") << "Code"
                                    << ""
                                    << "Code"
                                    << "required" << spoilt;
        QTest::newRow("last name empty") << "LName"
                                         << ""
                                         << "LName"
                                         << "required" << spoilt;
        QTest::newRow("group empty") << "Group"
                                     << ""
                                     << "Group"
                                     << "required" << spoilt;
        QTest::newRow("no such month") << "Date"
                                       << "1403/13/01"
                                       << "Date"
                                       << "Solar Hijri" << spoilt;
        // The twelfth Solar Hijri month has 29 or 30 days, so day 31 is wrong here although months
        // 1 to 6 have one.
        QTest::newRow("no such day") << "Date"
                                     << "1403/12/31"
                                     << "Date"
                                     << "Solar Hijri" << spoilt;
        QTest::newRow("answer 7") << "Q7"
                                  << "7"
                                  << "Q7"
                                  << "0 to 6" << spoilt;
        QTest::newRow("answer text") << "Q205"
                                     << "x"
                                     << "Q205"
                                     << "0 to 6" << spoilt;
        // The empty field name makes refusedRow drop the row's last cell instead of overwriting
        // one. Such a refusal belongs to no single column, so the expected column is empty too.
        QTest::newRow("field missing") << ""
                                       << ""
                                       << ""
                                       << "fields where the header has" << spoilt;
    }
    void refusedRow()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, column);
        QFETCH(QString, reason);
        QFETCH(QList<qint64>, lines);
        ExamineeStore store;
        // This examinee is what "code taken" collides with, and the 1 in the counts of registered
        // examinees below.
        QVERIFY(store.create(Person(QStringLiteral("900"))).ok());
        Particulars first = Person(QStringLiteral("1"));
        first.FName = QStringLiteral("علي\nرضا");
        QStringList bad = Row(Person(QStringLiteral("3")), SomeAnswers());
        if (field.isEmpty())
            bad.removeLast();
        else
            bad[Header().indexOf(field)] = value;
        const QString file = m_folder->file(QStringLiteral("in.csv"));
        QVERIFY(Write(file, Csv({Header(), Row(first, SomeAnswers()), bad,
                                 Row(Person(QStringLiteral("2")), SomeAnswers(1))})));

        // Refused whole: nothing of any row is written.
        Import::ImportOutcome outcome = Import::ImportCsv(store, file, {});
        QVERIFY(!outcome.result.ok());
        QCOMPARE(outcome.result.kind(), FailureKind::Invalid);
        QCOMPARE(outcome.imported, 0);
        QCOMPARE(Registered(), 1);
        QCOMPARE(AnswerRows(), 2);
        QList<qint64> refusedLines;
        for (const Import::Refusal& r : outcome.refused) {
            QCOMPARE(r.column, column);
            QVERIFY2(r.reason.contains(reason), qPrintable(r.reason));
            refusedLines << r.line;
        }
        QCOMPARE(refusedLines, lines);

        // A dry run tells the same and writes nothing either.
        outcome = Import::ImportCsv(store, file, {true, true});
        QVERIFY(outcome.result.ok());
        // Three rows less the refused ones: 2 for a single spoilt row, 1 for the repeated code. In
        // a dry run this counts the rows that would go in.
        QCOMPARE(outcome.imported, 3 - lines.size());
        QCOMPARE(Registered(), 1);

        // With skipBad the other rows go in, and the same report.
        outcome = Import::ImportCsv(store, file, {false, true});
        QVERIFY2(outcome.result.ok(), qPrintable(outcome.result.message()));
        QCOMPARE(outcome.imported, 3 - lines.size());
        QCOMPARE(outcome.refused.size(), lines.size());
        QCOMPARE(Registered(), 1 + 3 - lines.size());
        QCOMPARE(store.exists(QStringLiteral("1")).value(), true);
        QCOMPARE(store.exists(QStringLiteral("3")).value(), false);
        QCOMPARE(store.exists(QStringLiteral("2")).value(), lines.size() == 1);
        QCOMPARE(store.find(QStringLiteral("900")).value(), Person(QStringLiteral("900")));
    }

    // A code an answer row carries is taken too: the new examinee would be given that row's answers.
    void codeOfAnAnswerRow()
    {
        // No examinee in IDE has code 5, so looking there alone would let the code through.
        QVERIFY(ProgramFolder::exec(QStringLiteral("DB/DB2.mdb"),
                                    QStringLiteral("INSERT INTO B2 (Code, \"Group\") VALUES ('5', 'A')")));
        const QString file = m_folder->file(QStringLiteral("in.csv"));
        QVERIFY(Write(file, Csv({Header(), Row(Person(QStringLiteral("5")), SomeAnswers())})));
        ExamineeStore store;
        const Import::ImportOutcome outcome = Import::ImportCsv(store, file, {});
        QVERIFY(!outcome.result.ok());
        QCOMPARE(outcome.refused.size(), 1);
        QCOMPARE(outcome.refused[0].column, QStringLiteral("Code"));
        QCOMPARE(Registered(), 0);
    }

    // A code repeated long after its first row, which skipBad had written by then with its trail: that row
    // is refused with its repeat, and neither it nor any of its trail is left in the clinic.
    void repeatedFarApart()
    {
        constexpr int Rows = 1200;
        QList<QStringList> rows{Header()};
        for (int i = 1; i <= Rows; ++i)
            rows << Row(Person(QString::number(i)), SomeAnswers(i));
        Particulars again = Person(QStringLiteral("5"));
        again.FName = QStringLiteral("سارا");
        rows << Row(again, SomeAnswers());
        const QString file = m_folder->file(QStringLiteral("in.csv"));
        QVERIFY(Write(file, Csv(rows)));
        const QList<qint64> repeatLines{6, Rows + 2};

        ExamineeStore store;
        // The order matters: the pass without skipBad must leave the clinic empty, or the second
        // would find its codes taken. Of 1201 rows, the two with code 5 drop out and 1199 go in.
        for (const bool skipBad : {false, true}) {
            const Import::ImportOutcome outcome = Import::ImportCsv(store, file, {false, skipBad});
            QCOMPARE(outcome.result.ok(), skipBad);
            QCOMPARE(outcome.imported, skipBad ? Rows - 1 : 0);
            QList<qint64> refusedLines;
            for (const Import::Refusal& r : outcome.refused) {
                QCOMPARE(r.kind, Import::RefusalKind::Repeated);
                refusedLines << r.line;
            }
            QCOMPARE(refusedLines, repeatLines);
            QCOMPARE(Registered(), skipBad ? Rows - 1 : 0);
            QCOMPARE(AnswerRows(), skipBad ? 2 * (Rows - 1) : 0);
        }
        QCOMPARE(store.exists(QStringLiteral("5")).value(), false);
        QVERIFY(store.history(QStringLiteral("5")).value().isEmpty());
        // The rows left differ only in code and answers, so the record count of examinee 6 serves
        // for the others. Requiring more than 1 keeps the product below from matching an empty
        // trail.
        const int perExaminee = int(store.history(QStringLiteral("6")).value().size());
        QVERIFY(perExaminee > 1);
        const auto trails = AuditChain::TrailsOf(CurrentStore(), {DbFiles::Examinees});
        QVERIFY2(trails.ok(), qPrintable(trails.result().message()));
        QCOMPARE(trails.value().size(), 1);
        QVERIFY(trails.value().first().open().ok());
        qint64 trailRows = 0;
        const auto broken = trails.value().first().check(nullptr, &trailRows);
        QVERIFY2(broken.ok(), qPrintable(broken.result().message()));
        QVERIFY(!broken.value());
        // Records of code 5 still in the trail would push the count above 1199 examinees' worth,
        // even if its history read as empty.
        QCOMPARE(trailRows, qint64(perExaminee) * (Rows - 1));
    }

    void unreadableFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QByteArray header = Csv({Header()});
        // Csv begins with the three bytes of the byte-order mark. They are cut off so that this
        // row can follow a header inside a file.
        const QByteArray row = Csv({Row(Person(QStringLiteral("1")), SomeAnswers())}).mid(3);
        QTest::newRow("empty") << QByteArray() << "no header";
        QTest::newRow("quote never closed") << header + row + "\"2,x\r\n"
                                            << "line 3: a quoted field is never closed";
        QTest::newRow("text after a quote")
            << header + "\"2\"x," + row << "line 2: text after the closing quote";
        QTest::newRow("quote inside a field") << header + "2\"," + row << "line 2: a quote inside a field";
        QTest::newRow("unknown column") << QByteArray("Code,FName,Age\r\n") << "\"Age\" is not a column";
        QTest::newRow("column twice") << QByteArray("Code,Code\r\n") << "Code is there twice";
        QTest::newRow("no code column") << QByteArray("FName,LName\r\n") << "no column Code";
    }
    void unreadableFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString file = m_folder->file(QStringLiteral("in.csv"));
        QVERIFY(Write(file, bytes));
        ExamineeStore store;
        // skipBad is on, yet the import must fail: it passes over bad rows, not a file whose
        // header or quoting cannot be read. The good row before the unclosed quote must not be
        // registered either.
        const Import::ImportOutcome outcome = Import::ImportCsv(store, file, {false, true});
        QVERIFY(!outcome.result.ok());
        QVERIFY2(outcome.result.message().contains(message), qPrintable(outcome.result.message()));
        QCOMPARE(Registered(), 0);
    }
};

// Runs the tests under a QCoreApplication, without a GUI, so nothing here may create widgets. The
// moc file is included below because a class with Q_OBJECT is defined in this .cpp.
QTEST_GUILESS_MAIN(TestImport)
#include "test_import.moc"
