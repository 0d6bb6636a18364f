// kelvra-import run as a program: its exit status and report, a workbook a researcher made with openpyxl,
// and a clinic's export (CSV, XLSX, the XLSX saved again by LibreOffice) imported into an empty clinic and
// exported again as CSV, byte for byte.
#include "ExamineeStore.h"
#include "ImportFiles.h"
#include "ProgramFolder.h"
#include "Readers.h"

#include <QProcess>
#include <QtTest>

using namespace ImportFiles;

namespace {

// What one finished run left behind. An exitCode of -1 stands for a run that gave no status of its
// own, so it can match none of the 0, 1 and 2 the tests expect.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program to its end and blocks meanwhile. If it cannot be started or is still running
// after 120 seconds, the default Run goes back, with -1 and both texts empty; a process still
// running is killed when p goes out of scope. A failing check that prints an empty message may
// therefore mean that the program never ran.
Run Start(const char* program, const QStringList& arguments)
{
    QProcess p;
    p.start(QString::fromUtf8(program), arguments);
    Run run;
    if (!p.waitForFinished(120000))
        return run;
    // After a crash QProcess's exitCode() means nothing, so only a normal exit passes its number
    // on.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // The two channels are kept apart because the tests rely on which one carries a text: refusals
    // are looked for in err, counts of examinees in out. Decoding follows the locale, which does
    // no harm to the ASCII phrases the tests search for.
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

// The whole file as bytes, with no text mode that would turn CRLF into LF. A file that cannot be
// opened gives an empty array, the same as an empty file, so a caller comparing two files must
// first make sure that one has content.
QByteArray Contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each test makes its own ProgramFolder, so nothing registered in one is seen by another; within a
// test the runs share a folder and build on each other.
class TestKelvraImport : public QObject
{
    Q_OBJECT

    static int Registered(const QString& folder)
    {
        // Reads the count from the database file itself, not from the program's report. If the
        // query gives no row, value(0) is an empty string and the result is 0.
        return ProgramFolder::column(QDir(folder).filePath(QStringLiteral("DB/DB2.mdb")),
                                     QStringLiteral("SELECT count(*) FROM IDE"))
            .value(0)
            .toInt();
    }

private Q_SLOTS:
    // Goes through the three exit codes: 2 for a wrong command line, 1 for a refused file, 0 for
    // success. The order matters, as the runs share one folder: those that must write nothing come
    // while the count is still 0, then good.csv brings it to 1 and the usable row of bad.csv to 2.
    void exitStatus()
    {
        ProgramFolder folder;
        const QString good = folder.file(QStringLiteral("good.csv"));
        const QString bad = folder.file(QStringLiteral("bad.csv"));
        QStringList spoilt = Row(Person(QStringLiteral("2")), SomeAnswers());
        // There is no month 13. The cell is found through the header, so the test does not depend
        // on the column order.
        spoilt[Header().indexOf(QStringLiteral("Date"))] = QStringLiteral("1403/13/01");
        QVERIFY(Write(good, Csv({Header(), Row(Person(QStringLiteral("1")), SomeAnswers())})));
        QVERIFY(Write(bad, Csv({Header(), Row(Person(QStringLiteral("3")), SomeAnswers()), spoilt})));

        // In turn: no format, a format that is not known, no input.
        QCOMPARE(Start(KELVRA_IMPORT_EXE, {"--input", good}).exitCode, 2);
        QCOMPARE(Start(KELVRA_IMPORT_EXE, {"--format", "ods", "--input", good}).exitCode, 2);
        QCOMPARE(Start(KELVRA_IMPORT_EXE, {"--format", "csv"}).exitCode, 2);

        // A CSV file given as a workbook is refused as one, not read as rows.
        Run run = Start(KELVRA_IMPORT_EXE, {"--format", "xlsx", "--input", good, "--folder", folder.path()});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QLatin1String("not an XLSX workbook")), qPrintable(run.err));

        run = Start(KELVRA_IMPORT_EXE, {"--format", "csv", "--input", bad, "--folder", folder.path()});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(
            run.err.contains(QLatin1String("line 3, column Date: \"1403/13/01\" is not a Solar Hijri date")),
            qPrintable(run.err));
        // The valid row with code 3 stays out too: without --skip-bad, one bad row refuses the
        // whole file.
        QCOMPARE(Registered(folder.path()), 0);

        run = Start(KELVRA_IMPORT_EXE,
                    {"--format", "csv", "--input", good, "--folder", folder.path(), "--dry-run"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QLatin1String("1 examinee(s) would be imported")), qPrintable(run.out));
        // The dry run reports the examinee but leaves the database alone; otherwise the real
        // import next would find code 1 taken.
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
        // The row passed over is still reported, although the exit status is 0.
        QVERIFY(run.err.contains(QLatin1String("line 3, column Date")));
        QCOMPARE(Registered(folder.path()), 2);
    }

    // A workbook as a researcher makes one in Python: a first sheet of another name, shared strings, codes
    // and ages typed as numbers, a code shown with leading zeros by its format, a date typed as a day, an
    // empty row, and a row with a month the calendar lacks.
    void workbookFromOpenpyxl()
    {
        ProgramFolder folder;
        const QString book = folder.file(QStringLiteral("researcher.xlsx"));
        // Ten columns of particulars, then one per item. The script's full rows follow the same
        // order, with ten values and then 205 answers.
        QStringList header{"Code", "FName", "LName", "Jens", "Sen", "Taahol", "Tahsil", "Date", "Time", "Group"};
        for (int item = 1; item <= Questionnaire::ItemCount; ++item)
            header << QStringLiteral("Q%1").arg(item);
        // The script gets the path as argv[1] and the header as argv[2]. Answers are i % 7, left
        // empty at every fifth item: item 1 holds 1, item 5 nothing, item 6 holds 6 and item 7
        // holds 0. Rows count from 1 with the header, so cell(3, 1) is the code 7, shown as 007,
        // and cell(3, 8) its date. The empty append still uses up row 4, which puts the bad date
        // in row 5.
        const Readers::Output made = Readers::Python(
            QStringLiteral(
                "import openpyxl, sys, datetime\n"
                "wb = openpyxl.Workbook()\n"
                "ws = wb.active\n"
                "ws.title = 'my data'\n"
                "wb.create_sheet('notes').append(['not', 'this'])\n"
                "ws.append(sys.argv[2].split(','))\n"
                "answers = [(i % 7) if i % 5 else None for i in range(1, 206)]\n"
                "ws.append([12, 'مريم', 'کريمي', 'زن', 34, 'مجرد', 'ليسانس', '1403/01/05', 'x', 'A'] + answers)\n"
                "ws.append([7, 'سارا', 'کريمي', 'زن', 41.0, 'مجرد', 'ليسانس', datetime.datetime(1403, 1, 6), None, 'B'] + answers)\n"
                "ws.cell(3, 1).number_format = '000'\n"
                "ws.cell(3, 8).number_format = 'yyyy/mm/dd'\n"
                "ws.append([])\n"
                "ws.append(['13', 'علي', 'رضايي', 'مرد', '30', 'مجرد', 'ديپلم', '1403/13/01', '', 'C'])\n"
                "wb.save(sys.argv[1])\n"),
            {book, header.join(QLatin1Char(','))});
        QVERIFY2(made.ok, qPrintable(made.error));

        // Refused whole, the refusal told by the sheet's row.
        Run run = Start(KELVRA_IMPORT_EXE, {"--format", "xlsx", "--input", book, "--folder", folder.path()});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QLatin1String("row 5, column Date: \"1403/13/01\" is not a Solar Hijri date")),
                 qPrintable(run.err));
        QCOMPARE(Registered(folder.path()), 0);

        run = Start(KELVRA_IMPORT_EXE,
                    {"--format", "xlsx", "--input", book, "--folder", folder.path(), "--skip-bad"});
        QCOMPARE(run.exitCode, 0);
        // Codes 12 and 007; the empty row is neither an examinee nor an error.
        QVERIFY2(run.out.contains(QLatin1String("2 examinee(s) imported")), qPrintable(run.out));
        const QString db = QDir(folder.path()).filePath(QStringLiteral("DB/DB2.mdb"));
        // What the sheet shows: 12, 007 by its format, the ages as whole numbers, the day as yyyy/mm/dd.
        QCOMPARE(ProgramFolder::rows(db, QStringLiteral("SELECT Code, Sen, Date, ifnull(Time, '') FROM IDE ORDER BY rowid")),
                 (QList<QStringList>{{"12", "34", "1403/01/05", "x"}, {"007", "41", "1403/01/06", ""}}));
        // The double quotes make "1" a column name; a bare 1 would be the number. Item 5 must come
        // back empty and item 7 as 0, so an empty cell and a typed zero stay distinct.
        QCOMPARE(ProgramFolder::rows(db, QStringLiteral("SELECT \"1\", ifnull(\"5\", ''), \"6\", \"7\" FROM Answer "
                                                        "WHERE Code = '007'")),
                 (QList<QStringList>{{"1", "", "6", "0"}}));
    }

    // A workbook whose sheet is cut short or damaged halfway is refused with the part named, and nothing
    // of the rows read before lands; the reading ends while the sheet is still being inflated ahead.
    void brokenWorkbook_data()
    {
        // The script compares this with "cut"; any other value takes the branch that flips bytes.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        // The sheet is halved before it is zipped again, so the archive is sound and only the XML
        // ends too early.
        QTest::newRow("cut short") << "cut"
                                   << "is no well-formed XML";
        // Here the compressed data itself is hit. That can show as a failed inflate, a wrong
        // checksum or bad XML, so only the name of the part is expected.
        QTest::newRow("bytes damaged") << "flip"
                                       << "xl/worksheets/sheet1.xml";
    }
    void brokenWorkbook()
    {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        ProgramFolder folder;
        const QString book = folder.file(QStringLiteral("broken.xlsx"));
        QStringList header{"Code", "FName", "LName", "Jens", "Sen", "Taahol", "Tahsil", "Date", "Time", "Group"};
        for (int item = 1; item <= Questionnaire::ItemCount; ++item)
            header << QStringLiteral("Q%1").arg(item);
        // A thousand valid rows, so that many can be read before the damage. In the flip branch,
        // the two lengths at offset 26 of the local header are those of the name and the extra
        // field; the data starts after the 30 fixed bytes and both of these. From the middle of
        // it, 64 bytes are changed, while the archive's directory stays intact.
        const Readers::Output made = Readers::Python(
            QStringLiteral(
                "import openpyxl, sys, zipfile, struct, io\n"
                "wb = openpyxl.Workbook()\n"
                "ws = wb.active\n"
                "ws.append(sys.argv[2].split(','))\n"
                "for i in range(1, 1001):\n"
                "    ws.append([str(i), 'مريم', 'کريمي', 'زن', '34', 'مجرد', 'ليسانس', '1403/01/05', 'x', 'A'] +\n"
                "              [(i + k) % 7 for k in range(205)])\n"
                "made = io.BytesIO()\n"
                "wb.save(made)\n"
                "z = zipfile.ZipFile(made)\n"
                "sheet = 'xl/worksheets/sheet1.xml'\n"
                "if sys.argv[3] == 'cut':\n"
                "    out = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                "    for info in z.infolist():\n"
                "        data = z.read(info.filename)\n"
                "        out.writestr(info, data[:len(data) // 2] if info.filename == sheet else data)\n"
                "    out.close()\n"
                "else:\n"
                "    raw = bytearray(made.getvalue())\n"
                "    info = z.getinfo(sheet)\n"
                "    n, m = struct.unpack('<HH', raw[info.header_offset + 26:info.header_offset + 30])\n"
                "    middle = info.header_offset + 30 + n + m + info.compress_size // 2\n"
                "    for k in range(64):\n"
                "        raw[middle + k] ^= 0x5A\n"
                "    open(sys.argv[1], 'wb').write(raw)\n"),
            {book, header.join(QLatin1Char(',')), damage});
        QVERIFY2(made.ok, qPrintable(made.error));

        // Neither option may turn a broken file into a success: --skip-bad passes over bad rows,
        // not over a sheet that cannot be read to its end.
        for (const char* skipBad : {"--dry-run", "--skip-bad"}) {
            const Run run =
                Start(KELVRA_IMPORT_EXE, {"--format", "xlsx", "--input", book, "--folder", folder.path(), skipBad});
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.err.contains(reason), qPrintable(run.err));
            QCOMPARE(Registered(folder.path()), 0);
        }
    }

    // Exported as it is, for spreadsheets, as a workbook, or as a workbook LibreOffice opened and saved
    // again, imported into an empty clinic and exported again as CSV: the same bytes.
    void roundTrip_data()
    {
        // Used both as the --format of the two programs and as the extension of the file carried
        // over.
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("forSpreadsheet");
        QTest::addColumn<bool>("throughLibreOffice");
        QTest::newRow("csv") << "csv" << false << false;
        QTest::newRow("csv for spreadsheets") << "csv" << true << false;
        QTest::newRow("xlsx") << "xlsx" << false << false;
        QTest::newRow("xlsx saved by LibreOffice") << "xlsx" << false << true;
    }
    void roundTrip()
    {
        QFETCH(QString, format);
        QFETCH(bool, forSpreadsheet);
        QFETCH(bool, throughLibreOffice);
        auto source = std::make_unique<ProgramFolder>();
        {
            // The inner block closes the store before the export program opens the same folder.
            ExamineeStore store;
            // The comma and the quote force CSV quoting, as do the quote and the line break in the
            // name below.
            Particulars odd = Person(QStringLiteral("a,b\"c"));
            odd.FName = QStringLiteral("q\"x\r\nدوم");
            odd.Date = QString();
            odd.Time = QString();
            // Spaces, leading zeros, Persian digits and an unpadded date must all come back as
            // typed; tidying any of them would change the bytes.
            Particulars spaced = Person(QStringLiteral(" 0012 "));
            spaced.Sen = QStringLiteral("۳۴");
            spaced.Date = QStringLiteral("1402/9/5");
            // Values starting with -, @ or = are what a spreadsheet may take for a formula.
            Particulars formula = Person(QStringLiteral("-5"));
            formula.FName = QStringLiteral("@x");
            formula.Time = QStringLiteral("=1+1");
            for (const Particulars& p :
                 {Person(QStringLiteral("12")), Person(QStringLiteral("007")), odd, spaced, formula})
                QVERIFY2(store.create(p).ok(), qPrintable(p.Code));
            AnswerChanges full;
            for (int item = 1; item <= Questionnaire::ItemCount; ++item)
                full.insert(item, StoredAnswer::fromText(QString::number(item % 7)));
            // Replaces the 1 from the loop, so this sheet has an unanswered item 1 beside a stored
            // 0 at item 7.
            full.insert(1, StoredAnswer());
            QVERIFY(store.saveAnswers(QStringLiteral("007"), full).ok());
            QVERIFY(
                store.saveAnswers(odd.Code, {{5, StoredAnswer::rated(6)}, {205, StoredAnswer::zero()}}).ok());
        }
        ProgramFolder target;
        const QString plain = target.file(QStringLiteral("plain.csv"));
        QString carried = target.file(QStringLiteral("carried.") + format);
        const QString again = target.file(QStringLiteral("again.csv"));
        // The reference is always a plain CSV, whatever form the carried file takes.
        Run run =
            Start(KELVRA_EXPORT_EXE, {"--format", "csv", "--output", plain, "--folder", source->path()});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QStringList exported{"--format", format, "--output", carried, "--folder", source->path()};
        if (forSpreadsheet)
            exported << QStringLiteral("--for-spreadsheet");
        run = Start(KELVRA_EXPORT_EXE, exported);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // The apostrophe before a formula must be there only when asked for. As again.csv must
        // equal the plain export, the import has to take it off. An XLSX is compressed, so its
        // bytes are not searched.
        if (format == QLatin1String("csv"))
            QCOMPARE(Contents(carried).contains("'=1+1"), forSpreadsheet);
        if (throughLibreOffice) {
            // The converted file is called carried.xlsx as well, so it needs a folder of its own.
            const QString saved = target.file(QStringLiteral("saved"));
            QVERIFY(QDir().mkpath(saved));
            const Readers::Output converted =
                Readers::LibreOfficeConvert({carried}, QStringLiteral("xlsx"), saved, target.path());
            carried = QDir(saved).filePath(QStringLiteral("carried.xlsx"));
            QVERIFY2(converted.ok && QFileInfo::exists(carried), qPrintable(converted.error));
        }
        run = Start(KELVRA_IMPORT_EXE, {"--format", format, "--input", carried, "--folder", target.path()});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(QLatin1String("5 examinee(s) imported")), qPrintable(run.out));
        run = Start(KELVRA_EXPORT_EXE, {"--format", "csv", "--output", again, "--folder", target.path()});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QByteArray before = Contents(plain);
        // Contents gives an empty array for an unreadable file; without this check two missing
        // exports would count as equal.
        QVERIFY(before.size() > 1000);
        // LibreOffice keeps a line break inside a cell as LF alone: the name's CR is its loss, not ours.
        if (throughLibreOffice)
            before.replace("q\"\"x\r\n", "q\"\"x\n");
        // Row by row first, so that a difference shows where it is.
        QCOMPARE(Contents(again).split('\n'), before.split('\n'));
        QCOMPARE(Contents(again), before);
    }
};

// QCoreApplication is enough, as the test shows no window of its own.
QTEST_GUILESS_MAIN(TestKelvraImport)
#include "test_kelvraimport.moc"
