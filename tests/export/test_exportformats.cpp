// The three export formats read back by readers nobody here wrote: Python's csv, openpyxl, R's haven and
// PSPP. The fixture holds what breaks naive writers: Persian text, a code with a leading zero, a comma, a
// quote and a line break, an empty answer, a 0, and stored answers that are no answer value.
#include "Readers.h"
#include "TableWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Export;

namespace {

// The same two characters the scripts in Readers.h join cells and rows with; the two places have
// to change together.
const QChar CellSep(0x241F);
const QChar RowSep(0x241E);

// The tests address these columns by position (0 Code, 2 Q1, 5 ed, 6 ed_pct), so a column inserted
// in the middle shifts their expected values.
QVector<Column> FixtureColumns()
{
    return {
        {QStringLiteral("Code"), QStringLiteral("کد"), ColumnKind::Text, 16},
        {QStringLiteral("FName"), QStringLiteral("نام"), ColumnKind::Text, 16},
        {QStringLiteral("Q1"), QStringLiteral("سوال 1"), ColumnKind::Answer, 1},
        {QStringLiteral("Q2"), QStringLiteral("سوال 2"), ColumnKind::Answer, 1},
        {QStringLiteral("Q3"), QStringLiteral("سوال 3"), ColumnKind::Answer, 1},
        {QStringLiteral("ed"), QStringLiteral("محروميت هيجاني"), ColumnKind::Number, 1},
        {QStringLiteral("ed_pct"), QStringLiteral("محروميت هيجاني (درصد)"), ColumnKind::Number, 1},
    };
}

// One cell per column, in the order of FixtureColumns. Q1 holds the three awkward answers: empty,
// "x", and "12", which is a number but no answer value. 100.0 / 3 has no exact decimal form, so
// the tests compare it within a tolerance.
QVector<Row> FixtureRows()
{
    return {
        {Cell::ofText("007"), Cell::ofText(QStringLiteral("علي")), Cell::ofText(""), Cell::ofText("0"),
         Cell::ofText("6"), Cell::ofNumber(27), Cell::ofNumber(50)},
        {Cell::ofText("a,b"), Cell::ofText("q\"x"), Cell::ofText("x"), Cell::ofText("3"), Cell::ofText(""),
         Cell::ofNumber(0), Cell::ofNumber(0)},
        {Cell::ofText("line\nbreak"), Cell::ofText(""), Cell::ofText("12"), Cell::ofText("1"), Cell::ofText("5"),
         Cell::ofNumber(54), Cell::ofNumber(100.0 / 3)},
    };
}

// Labels for 0, 1 and 6, and 9 as the number that stands for text that is no answer value: in the
// .sav, Q1's "x" and "12" both come back as 9.
WriterOptions FixtureOptions()
{
    WriterOptions o;
    o.answerLabels.values = {{0, QStringLiteral("خانه در برگه پاسخ خالي شد")}, {1, QStringLiteral("کاملاً غلط")},
                             {6, QStringLiteral("کاملاً درست")}};
    o.answerLabels.invalidValue = 9;
    o.answerLabels.invalidLabel = QStringLiteral("پاسخ نامعتبر");
    return o;
}

// Runs a writer through its whole life: begin with the columns and the row count, one write per
// row, then finish. The first failure is returned at once and the writer is dropped without
// finish. By the time the caller reads the file, the writer has been destroyed.
Result WriteFixture(Format format, const QString& path)
{
    auto writer = OpenWriter(format, path, FixtureOptions());
    const QVector<Row> rows = FixtureRows();
    if (Result r = writer->begin(FixtureColumns(), rows.size()); !r)
        return r;
    for (const Row& row : rows)
        if (Result r = writer->write(row); !r)
            return r;
    return writer->finish();
}

// Empty parts are kept, so an empty cell still holds its place and later cells keep their index.
QStringList Split(const QString& text, QChar sep)
{
    return text.split(sep);
}

// A file that cannot be opened gives empty bytes, which then fail the caller's comparison.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Hidden entries are listed too, so a temporary file whose name starts with a dot would be
// noticed.
QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// Each test makes its own temporary folder and shares nothing with the others, so they can run
// singly or in any order.
class TestExportFormats : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void csvReadByPython()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("out.csv");
        const Result r = WriteFixture(Format::Csv, path);
        QVERIFY2(r.ok(), qPrintable(r.message()));

        // The bytes are checked before Python reads them, because its utf-8-sig decoding drops the
        // byte order mark and the csv module accepts other line ends: neither would show in the
        // cells.
        const QByteArray bytes = ReadAll(path);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // The literal is split after the mark because a hex escape takes in every hex digit that
        // follows: the C of Code would become part of \xBF.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF" "Code,FName,Q1,Q2,Q3,ed,ed_pct\r\n"));
        QVERIFY(bytes.endsWith("\r\n"));

        const Readers::Output read = Readers::CsvCells(path);
        QVERIFY2(read.ok, qPrintable(read.error));
        const QStringList rows = Split(read.text, RowSep);
        // The header and three rows. The line break inside the third code sits in a quoted cell
        // and must not make a fifth.
        QCOMPARE(rows.size(), 4);
        QCOMPARE(Split(rows[1], CellSep),
                 (QStringList{"007", QStringLiteral("علي"), "", "0", "6", "27", "50"}));
        QCOMPARE(Split(rows[2], CellSep), (QStringList{"a,b", "q\"x", "x", "3", "", "0", "0"}));
        const QStringList third = Split(rows[3], CellSep);
        QCOMPARE(third.mid(0, 6), (QStringList{"line\nbreak", "", "12", "1", "5", "54"}));
        QVERIFY(qAbs(third[6].toDouble() - 100.0 / 3) < 1e-9);
    }

    // Reads the workbook twice: once for the cell types and sheet settings, once for the column
    // widths.
    void xlsxReadByOpenpyxl()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("out.xlsx");
        const Result r = WriteFixture(Format::Xlsx, path);
        QVERIFY2(r.ok(), qPrintable(r.message()));

        const Readers::Output read = Readers::XlsxCells(path);
        QVERIFY2(read.ok, qPrintable(read.error));
        const QStringList rows = Split(read.text, RowSep);
        // One header row of names: every row below it is an examinee's.
        QCOMPARE(rows.size(), 5);
        // Of the five lines, this first one is XlsxCells' description of the sheet. The filter
        // A1:G4 spans seven columns and four rows, the header among them; the format 0.00 is that
        // of G2, the first row's ed_pct.
        QCOMPARE(rows[0], QStringLiteral("rtl=True freeze=A2 sheets=Data filter=A1:G4 titles=$1:$1 format=0.00"));
        QCOMPARE(Split(rows[1], CellSep),
                 (QStringList{"s:Code", "s:FName", "s:Q1", "s:Q2", "s:Q3", "s:ed", "s:ed_pct"}));
        // The type letters matter as much as the values: the code 007 stays text, the answer "0"
        // becomes a number, and the empty answer is an empty cell, not a 0.
        QCOMPARE(Split(rows[2], CellSep),
                 (QStringList{"s:007", QStringLiteral("s:علي"), "e:", "n:0.0", "n:6.0", "n:27.0", "n:50.0"}));
        QCOMPARE(Split(rows[3], CellSep), (QStringList{"s:a,b", "s:q\"x", "s:x", "n:3.0", "e:", "n:0.0", "n:0.0"}));
        const QStringList third = Split(rows[4], CellSep);
        // "12" in an answer column stays text, because it is no answer value.
        QCOMPARE(third.mid(0, 6), (QStringList{"s:line\nbreak", "e:", "s:12", "n:1.0", "n:5.0", "n:54.0"}));
        QVERIFY(qAbs(third[6].mid(2).toDouble() - 100.0 / 3) < 1e-9);

        // Wide enough for the name with its filter button, and for a code of its width whole.
        const Readers::Output widths = Readers::XlsxWidths(path);
        QVERIFY2(widths.ok, qPrintable(widths.error));
        const QStringList w = Split(widths.text, CellSep);
        QCOMPARE(w.size(), 7);
        QVERIFY2(w[0].toDouble() >= 16 && w[0].toDouble() <= 40, qPrintable(widths.text));
        // From Q1 on, past the two text columns: Q1 needs at least 2 + 2 = 4, ed_pct 6 + 2 = 8.
        for (int c = 2; c < 7; ++c)
            QVERIFY2(w[c].toDouble() >= FixtureColumns()[c].name.size() + 2, qPrintable(widths.text));
    }

    void xlsxReadByReadxl()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("out.xlsx");
        const Result r = WriteFixture(Format::Xlsx, path);
        QVERIFY2(r.ok(), qPrintable(r.message()));

        // With no options: the names from the header, answers and scores as numbers, codes as text.
        const Readers::Output read = Readers::ReadxlCells(path);
        QVERIFY2(read.ok, qPrintable(read.error));
        // The R script ends each line with the row separator, so a plain split would give an empty
        // eighth part after the seven columns.
        const QStringList lines = read.text.split(RowSep, Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 7);
        // Fields are name, type and values. The split relies on no fixture value holding a "|".
        const auto line = [&](int i) { return lines[i].split(QLatin1Char('|')); };
        QCOMPARE(line(0), (QStringList{"Code", "character", QStringList({"007", "a,b", "line\nbreak"}).join(CellSep)}));
        QCOMPARE(line(3), (QStringList{"Q2", "numeric", QStringList({"0", "3", "1"}).join(CellSep)}));
        QCOMPARE(line(4), (QStringList{"Q3", "numeric", QStringList({"6", "NA", "5"}).join(CellSep)}));
        QCOMPARE(line(5), (QStringList{"ed", "numeric", QStringList({"27", "0", "54"}).join(CellSep)}));
        // Name and type alone, as 100.0 / 3 has no exact text to compare with.
        QCOMPARE(line(6).mid(0, 2), (QStringList{"ed_pct", "numeric"}));
    }

    // What LibreOffice Calc makes of the files: the workbook's code 007 stays 007, and the CSV written for
    // spreadsheets keeps a stored =1+1 as that text, its apostrophe telling Calc so; the plain CSV keeps it
    // exact for other readers.
    void spreadsheetKeepsCodesAndFormulasAsText()
    {
        QTemporaryDir dir;
        // Inputs and results need separate folders: converting sheet.csv gives another sheet.csv.
        QVERIFY(QDir(dir.path()).mkdir("in") && QDir(dir.path()).mkdir("out"));
        const QString book = dir.filePath("in/book.xlsx");
        QVERIFY(WriteFixture(Format::Xlsx, book).ok());
        const QString sheet = dir.filePath("in/sheet.csv");
        const QString plain = dir.filePath("plain.csv");
        const QVector<Column> columns{{"Code", "", ColumnKind::Text, 8}, {"FName", "", ColumnKind::Text, 8},
                                      {"Q1", "", ColumnKind::Answer, 1}};
        // Each cell starts with a character that can make a spreadsheet take it for a formula: =,
        // - and @.
        const Row row{Cell::ofText("=1+1"), Cell::ofText("-2"), Cell::ofText("@x")};
        // The same row goes out twice, with forSpreadsheet as the one difference between the two
        // files.
        for (const auto& [path, forSpreadsheet] : {std::pair{sheet, true}, std::pair{plain, false}}) {
            WriterOptions options;
            options.forSpreadsheet = forSpreadsheet;
            auto writer = OpenWriter(Format::Csv, path, options);
            QVERIFY(writer->begin(columns, 1).ok() && writer->write(row).ok() && writer->finish().ok());
        }
        QCOMPARE(ReadAll(sheet), QByteArray("\xEF\xBB\xBF" "Code,FName,Q1\r\n'=1+1,'-2,'@x\r\n"));
        QCOMPARE(ReadAll(plain), QByteArray("\xEF\xBB\xBF" "Code,FName,Q1\r\n=1+1,-2,@x\r\n"));

        const Readers::Output run = Readers::LibreOfficeToCsv({book, sheet}, dir.filePath("out"), dir.path());
        QVERIFY2(run.ok, qPrintable(run.error + run.text));
        const QString fromBook = QString::fromUtf8(ReadAll(dir.filePath("out/book.csv")));
        QVERIFY2(fromBook.split(QLatin1Char('\n')).value(1).startsWith(QLatin1String("007,")), qPrintable(fromBook));
        const QString fromSheet = QString::fromUtf8(ReadAll(dir.filePath("out/sheet.csv")));
        // Trimming drops a carriage return at the line's end. Splitting at bare commas works
        // because these three cells hold none.
        const QStringList cells = fromSheet.split(QLatin1Char('\n')).value(1).trimmed().split(QLatin1Char(','));
        // Looks for the text inside the cell, so an apostrophe kept in front of it is accepted; a
        // formula that was computed would show 2 and fail.
        QVERIFY2(cells.value(0).contains(QLatin1String("=1+1")) && cells.value(1).contains(QLatin1String("-2")),
                 qPrintable(fromSheet));
    }

    void savReadByHaven()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("out.sav");
        const Result r = WriteFixture(Format::Sav, path);
        QVERIFY2(r.ok(), qPrintable(r.message()));

        const Readers::Output read = Readers::HavenCells(path);
        QVERIFY2(read.ok, qPrintable(read.error));
        QStringList lines = read.text.split(RowSep, Qt::SkipEmptyParts);
        // Seven variables, then the line of value labels.
        QCOMPARE(lines.size(), 8);
        // Fields by position: 0 name, 1 label, 2 class, 3 user-missing values, 4 the values.
        const auto line = [&](int i) { return lines[i].split(QLatin1Char('|')); };
        const QStringList codes{"007", "a,b", "line\nbreak"};
        QCOMPARE(line(0), (QStringList{"Code", QStringLiteral("کد"), "character", "", codes.join(CellSep)}));
        // A string variable has no system-missing value, so the empty name comes back as empty
        // text, not as NA.
        QCOMPARE(line(1)[4], QStringList({QStringLiteral("علي"), "q\"x", ""}).join(CellSep));
        // Empty is system-missing; text that is no answer value is the user-missing 9.
        const QStringList q1{"NA", "9", "9"};
        QCOMPARE(line(2), (QStringList{"Q1", QStringLiteral("سوال 1"), "haven_labelled_spss", "9", q1.join(CellSep)}));
        QCOMPARE(line(3)[4], QStringList({"0", "3", "1"}).join(CellSep));
        QCOMPARE(line(4)[4], QStringList({"6", "NA", "5"}).join(CellSep));
        QCOMPARE(line(5).mid(0, 3), (QStringList{"ed", QStringLiteral("محروميت هيجاني"), "numeric"}));
        QCOMPARE(line(5)[4], QStringList({"27", "0", "54"}).join(CellSep));
        QVERIFY(qAbs(line(6)[4].split(CellSep)[2].toDouble() - 100.0 / 3) < 1e-6);
        // HavenCells prints the labels of the first labelled variable, here Q1. The fourth, for 9,
        // comes from invalidValue and invalidLabel, not from the list of values.
        const QStringList labels{QStringLiteral("0=خانه در برگه پاسخ خالي شد"), QStringLiteral("1=کاملاً غلط"),
                                 QStringLiteral("6=کاملاً درست"), QStringLiteral("9=پاسخ نامعتبر")};
        QCOMPARE(lines[7], QStringLiteral("labels|") + labels.join(CellSep));
    }

    void savReadByPspp()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("out.sav");
        const Result r = WriteFixture(Format::Sav, path);
        QVERIFY2(r.ok(), qPrintable(r.message()));

        const Readers::Output read = Readers::PsppListing(path, dir.path());
        QVERIFY2(read.ok, qPrintable(read.error + read.text));
        // The output is searched for "error" as well, beside the exit code checked above. This
        // works because no fixture text contains the word.
        QVERIFY2(!read.text.contains(QLatin1String("error"), Qt::CaseInsensitive), qPrintable(read.text));
        // The dictionary: Persian variable labels and value labels, and the missing value of the answers.
        for (const QString& expected : {QStringLiteral("محروميت هيجاني"), QStringLiteral("کاملاً درست"),
                                        QStringLiteral("پاسخ نامعتبر"), QStringLiteral("سوال 1")})
            QVERIFY2(read.text.contains(expected), qPrintable(expected));
        // The listing: one line per case, strings as stored.
        QVERIFY2(read.text.contains(QLatin1String("007,")), qPrintable(read.text));
        QVERIFY2(read.text.contains(QStringLiteral("علي")), qPrintable(read.text));
    }

    void failureLeavesTargetAndNoTemporaryFile_data()
    {
        // Carried as an int, which QTest can store without a metatype declaration for the enum.
        QTest::addColumn<int>("format");
        QTest::newRow("csv") << int(Format::Csv);
        QTest::newRow("xlsx") << int(Format::Xlsx);
        QTest::newRow("sav") << int(Format::Sav);
    }
    void failureLeavesTargetAndNoTemporaryFile()
    {
        QFETCH(int, format);
        QTemporaryDir dir;
        // No extension, so one path serves the three formats; the writer is told its format
        // separately.
        const QString path = dir.filePath("out");
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("earlier export");
        }
        {
            // The writer lives in this block so that it is destroyed, and its temporary file with
            // it, before the folder is listed.
            auto writer = OpenWriter(Format(format), path, FixtureOptions());
            QVERIFY(writer->begin(FixtureColumns(), 2).ok());
            QVERIFY(writer->write(FixtureRows()[0]).ok());
            // A row that cannot be written ends the export; the writer is dropped unfinished.
            QVERIFY(!writer->write(Row{Cell::ofText("short")}).ok());
        }
        // The old content has to survive although begin and one write had succeeded.
        QCOMPARE(ReadAll(path), QByteArray("earlier export"));
        QCOMPARE(Entries(dir.path()), QStringList{"out"});
    }

    void savTextLongerThanItsWidthFails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("out.sav");
        auto writer = OpenWriter(Format::Sav, path, FixtureOptions());
        QVector<Column> columns = FixtureColumns();
        // The code 007 takes three bytes, one more than this width; the row must be refused, not
        // cut to "00".
        columns[0].textBytes = 2;
        QVERIFY(writer->begin(columns, 1).ok());
        const Result r = writer->write(FixtureRows()[0]);
        QVERIFY(!r.ok());
        QVERIFY(r.message().contains(path));
        // Destroys the writer before the folder is listed; no target existed here, so nothing at
        // all may remain.
        writer.reset();
        QVERIFY(Entries(dir.path()).isEmpty());
    }

    void missingFolderIsNamed()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("absent/out.csv");
        auto writer = OpenWriter(Format::Csv, path);
        // The failure is expected from begin, before a row is asked for.
        const Result r = writer->begin(FixtureColumns(), 0);
        QVERIFY(!r.ok());
        QVERIFY2(r.message().contains(dir.filePath("absent")), qPrintable(r.message()));
    }
};

QTEST_GUILESS_MAIN(TestExportFormats)
#include "test_exportformats.moc"
