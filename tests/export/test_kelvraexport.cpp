// kelvra-export run as a program on a clinic's examinee file, its files read back by Python's csv, openpyxl,
// R's haven and PSPP and compared value by value with the examinee store and the score sheet.
#include "CrashWriter.h"
#include "ExamineeExport.h"
#include "ExamineeStore.h"
#include "Faults.h"
#include "ProgramFolder.h"
#include "Readers.h"
#include "ScoringEngine.h"
#include "SolarCalendar.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <tuple>
#include <unistd.h>

using namespace Export;

namespace {

// Must equal the separators the scripts in Readers.h write between cells and rows.
const QChar CellSep(0x241F);
const QChar RowSep(0x241E);

// What one run of the program left behind. An exit code of -1 stands for a run that did not finish
// in time, did not start or crashed, so it equals none of the codes 0, 1 and 2 the tests expect.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the program directly, or through bash when a prefix is given, so that a limit or a
// variable set by the prefix applies to it. The exec replaces the shell with the program, whose
// exit status is then the one QProcess sees.
Run RunExport(const QStringList& arguments, const QString& shellPrefix = QString())
{
    QProcess p;
    if (shellPrefix.isEmpty()) {
        p.start(QStringLiteral(KELVRA_EXPORT_EXE), arguments);
    } else {
        // Wraps each argument in single quotes for the shell and turns a quote inside into '\'':
        // it's becomes 'it'\''s'. Spaces and dollar signs in a path then pass through untouched.
        QStringList quoted;
        for (const QString& a : arguments)
            quoted << QLatin1Char('\'') + QString(a).replace(QLatin1String("'"), QLatin1String("'\\''")) +
                          QLatin1Char('\'');
        p.start(QStringLiteral("/bin/bash"),
                {QStringLiteral("-c"), shellPrefix + QStringLiteral("; exec '") + QStringLiteral(KELVRA_EXPORT_EXE) +
                                           QStringLiteral("' ") + quoted.join(QLatin1Char(' '))});
    }
    Run run;
    // Two minutes at most. On this early return the result keeps its -1 and empty texts, and the
    // QProcess going out of scope ends a program that is still running.
    if (!p.waitForFinished(120000))
        return run;
    // A process ended by a signal has no meaningful exit code, so it is reported as -1.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

// Particulars that are alike but for code, first name, group and date. Tahsil is left empty to see
// how an export gives an empty particular, and Time holds a comma, which a CSV has to quote.
Particulars Person(const QString& code, const QString& first, const QString& group, const QString& date)
{
    Particulars p;
    p.Code = code;
    p.FName = first;
    p.LName = QStringLiteral("کريمي");
    p.Jens = QStringLiteral("زن");
    p.Sen = QStringLiteral("34");
    p.Taahol = QStringLiteral("مجرد");
    p.Tahsil = QString();
    p.Date = date;
    p.Time = QStringLiteral("پرستار, شب");
    p.Group = group;
    return p;
}

// The same text that initTestCase puts together in SQL as 'a,b"c' || char(10) || 'd'; the two must
// stay equal, or looking the examinee up by this code finds nobody.
const QString OddCode = QStringLiteral("a,b\"c\nd");

// Each column of an export by name, its values in row order as the format's reader gives them: CSV by
// Python's csv, XLSX by openpyxl (type letter, colon, value), .sav by haven (NA for missing, a date as its
// days since 1970), with haven's class of each column under "class:" and its name.
QHash<QString, QStringList> ColumnsRead(const QString& format, const QString& path, QString* error)
{
    // Filled by one of two routes: haven gives a line per variable, ready to store by name, while
    // the CSV and XLSX readers give a line per row, which has to be turned into columns.
    QHash<QString, QStringList> columns;
    if (format == QLatin1String("sav") || format == QLatin1String("dta")) {
        const Readers::Output read = Readers::HavenCells(path);
        *error = read.ok ? QString() : read.error;
        for (const QString& line : read.text.split(RowSep, Qt::SkipEmptyParts)) {
            const QStringList parts = line.split(QLatin1Char('|'));
            // The line of value labels has two fields, not five, so it is taken out before the
            // values are looked for in field 4.
            if (parts[0] == QLatin1String("labels")) {
                columns.insert(parts[0], parts.value(1).split(CellSep));
                continue;
            }
            columns.insert(parts[0], parts.value(4).split(CellSep));
            columns.insert(QStringLiteral("class:") + parts[0], {parts.value(2)});
        }
        return columns;
    }
    const Readers::Output read = format == QLatin1String("csv") ? Readers::CsvCells(path) : Readers::XlsxCells(path);
    *error = read.ok ? QString() : read.error;
    QStringList rows = read.text.split(RowSep);
    // The first line XlsxCells prints describes the sheet and is no row. The split yields at least
    // one element even for empty text, so there is something to remove.
    if (format == QLatin1String("xlsx"))
        rows.removeFirst();
    // Reached with an empty list when the workbook could not be read; the caller learns why from
    // the error.
    if (rows.isEmpty())
        return columns;
    QStringList names = rows.takeFirst().split(CellSep);
    // Header cells carry their type letter as well: "s:Code" becomes "Code", so a column has the
    // same key in each format.
    if (format == QLatin1String("xlsx"))
        for (QString& n : names)
            n = n.mid(2);
    for (const QString& row : rows) {
        const QStringList cells = row.split(CellSep);
        // value(c) gives an empty string where a row is short, which keeps the columns equally
        // long and their indexes in step with the examinees.
        for (int c = 0; c < names.size(); ++c)
            columns[names[c]] << cells.value(c);
    }
    return columns;
}

// Whether any item of scale k was answered: an export gives its scores then, else leaves them missing.
bool Scored(const ExamineeAnswers& a, int k)
{
    // A scale's items are one unbroken run, both ends included: ab, for one, goes from item 10 to
    // item 27. One answered item is enough, and the loop stops there.
    const Questionnaire::Scale& s = Questionnaire::Scales[k];
    for (int item = s.firstItem; item <= s.lastItem; ++item)
        if (a.at(item).answered())
            return true;
    return false;
}

// Asks the program's own column list for the names, so a new column moves the expected positions
// with it. Tests look positions up here by name instead of writing numbers down.
QStringList Headers()
{
    QStringList names;
    for (const Column& c : ExamineeColumns())
        names << c.name;
    return names;
}

} // namespace

// Most tests read the clinic that initTestCase builds once and treat it as fixed. Those needing
// other examinees make a ProgramFolder of their own. ExamineeStore is given no path, so a
// ProgramFolder is set up before a store is opened.
class TestKelvraExport : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProgramFolder> m_folder;
    // Codes in the order the export gives them: by code as text.
    QStringList m_codes;

    // Expected particulars come from the store, not from the literals in initTestCase, so the
    // examinee inserted by SQL is compared in the same way as the registered ones.
    Particulars particulars(const QString& code)
    {
        ExamineeStore store;
        const ResultOf<Particulars> p = store.find(code);
        return p.value();
    }
    // The expected answers, read from the store again at each call; they also feed the scoring
    // engine for the expected scores.
    ExamineeAnswers answers(const QString& code)
    {
        ExamineeStore store;
        return store.answers(code).value();
    }

private Q_SLOTS:
    // Builds a clinic of four: 007 with nearly all items answered, the odd code with two answers,
    // 12 and 1403 with none. Three are registered through the store, the fourth by SQL. Later
    // tests count on these groups, dates and answers, so a change here reaches the filter and
    // merge tests as well.
    void initTestCase()
    {
        m_folder = std::make_unique<ProgramFolder>();
        ExamineeStore store;
        // Registered out of code order; dates cross the Solar year's end and one has no leading zeros.
        const Particulars people[] = {
            Person(QStringLiteral("12"), QStringLiteral("مريم"), QStringLiteral("A"), QStringLiteral("1403/05/05")),
            Person(QStringLiteral("007"), QStringLiteral("علي"), QStringLiteral("A"), QStringLiteral("1402/12/28")),
            Person(QStringLiteral("1403"), QStringLiteral("سارا"), QStringLiteral("C"), QStringLiteral("1402/9/5")),
        };
        for (const Particulars& p : people)
            QVERIFY2(store.create(p).ok(), qPrintable(p.Code));
        // A code with a comma, a quote and a line break, as a file of an earlier version may hold (today's
        // registration refuses the line break).
        QVERIFY(ProgramFolder::exec(
            QStringLiteral("DB/DB2.mdb"),
            QStringLiteral("INSERT INTO IDE (Code, FName, LName, Jens, Sen, Taahol, Date, Time, \"Group\") "
                           "VALUES ('a,b\"c' || char(10) || 'd', 'q\"x', 'کريمي', 'زن', '34', 'مجرد', '1403/01/02', "
                           "'پرستار, شب', 'B')")));
        // An examinee's answers lie in two tables, and this one did not come through store.create,
        // so the row in each half is inserted here under the same code.
        for (const char* half : {"Answer", "B2"})
            QVERIFY(ProgramFolder::exec(QStringLiteral("DB/DB2.mdb"),
                                        QStringLiteral("INSERT INTO %1 (Code, \"Group\") VALUES "
                                                       "('a,b\"c' || char(10) || 'd', 'B')")
                                            .arg(QLatin1String(half))));
        AnswerChanges full;
        // The remainder runs through 0 to 6: item 13 gets 6, item 14 gets 0, item 15 gets 1.
        for (int item = 1; item <= 205; ++item)
            full.insert(item, StoredAnswer::fromText(QString::number(item % 7)));
        // Replaces the first three answers with the special cases: none at all, a 0, and text that
        // is no answer value. The .sav test expects them as NA, 0 and 9.
        full.insert(1, StoredAnswer());
        full.insert(2, StoredAnswer::zero());
        full.insert(3, StoredAnswer::fromText(QStringLiteral("x")));
        QVERIFY(store.saveAnswers(QStringLiteral("007"), full).ok());
        // Items 5 and 205 lie in different halves of the answers, so both tables are written for
        // this code.
        QVERIFY(store.saveAnswers(OddCode, {{5, StoredAnswer::rated(6)}, {205, StoredAnswer::rated(5)}}).ok());
        // Compared as text, 12 comes before 1403 because 2 is less than 4 at the second character,
        // and the code starting with a letter follows the digits.
        m_codes = QStringList{QStringLiteral("007"), QStringLiteral("12"), QStringLiteral("1403"), OddCode};
    }
    void cleanupTestCase() { m_folder.reset(); }

    // Compares the CSV cell by cell: particulars and answers with the store, scores with the
    // scoring engine run on the same answers.
    void csvReadByPython()
    {
        const QString out = m_folder->file(QStringLiteral("all.csv"));
        const Run run = RunExport({"--format", "csv", "--output", out, "--folder", m_folder->path()});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY(run.out.contains(QLatin1String("4 examinee")));

        const Readers::Output read = Readers::CsvCells(out);
        QVERIFY2(read.ok, qPrintable(read.error));
        const QStringList rows = read.text.split(RowSep);
        // The header and four examinees. The line break inside the odd code must not count as a
        // row.
        QCOMPARE(rows.size(), 1 + m_codes.size());
        QCOMPARE(rows[0].split(CellSep), Headers());
        for (int r = 0; r < m_codes.size(); ++r) {
            const QStringList cells = rows[r + 1].split(CellSep);
            // 13 columns stand before Q1: ten particulars, SenText, DateGregorian and DateValid.
            // Then come 205 answers, 16 raw scores, 16 percentages and Unanswered, which make the
            // 33, and six response-quality columns: 257 together.
            QCOMPARE(cells.size(), 13 + 205 + 33 + 6);
            const Particulars p = particulars(m_codes[r]);
            // Each field pairs a column name with a pointer to the member it comes from, so the
            // loop covers the particulars without naming them.
            for (const ParticularField& f : ParticularFields)
                QCOMPARE(cells[Headers().indexOf(QLatin1String(f.name))], p.*f.member);
            QCOMPARE(cells[Headers().indexOf("SenText")], p.Sen);
            // From here c walks the rest of the row in column order, through the answers, the raw
            // scores, the percentages and Unanswered. Each loop has to advance it by its full
            // count, or the later comparisons look at the wrong cells.
            int c = Headers().indexOf("Q1");
            const ExamineeAnswers a = answers(m_codes[r]);
            for (int item = 1; item <= 205; ++item)
                QCOMPARE(cells[c++], a.at(item).text());
            const Scoring::ScoreSheet sheet = Scoring::ScoreExaminee(a);
            // A scale without an answered item must be an empty cell, not a 0: examinee 12, who
            // answered nothing, has sixteen of them.
            for (int k = 0; k < 16; ++k)
                QCOMPARE(cells[c++], Scored(a, k) ? QString::number(sheet.raw[k]) : QString());
            // Percentages are compared as numbers within a tolerance, since their decimal text may
            // differ in the last digits. c advances in the loop header, so both branches move on
            // by one.
            for (int k = 0; k < 16; ++k, ++c) {
                if (Scored(a, k))
                    QVERIFY(qAbs(cells[c].toDouble() - sheet.percentage[k]) < 1e-9);
                else
                    QCOMPARE(cells[c], QString());
            }
            // The comparison ends here; the six columns that follow are worked out in
            // qualityColumns.
            QCOMPARE(cells[c++], QString::number(sheet.unansweredCount));
        }
    }

    // Compares the workbook with the store as the CSV test does, and also checks the type of each
    // cell through the letter openpyxl's value is given.
    void xlsxReadByOpenpyxl()
    {
        const QString out = m_folder->file(QStringLiteral("all.xlsx"));
        const Run run = RunExport({"--format", "xlsx", "--output", out, "--folder", m_folder->path()});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));

        const Readers::Output read = Readers::XlsxCells(out);
        QVERIFY2(read.ok, qPrintable(read.error));
        const QStringList rows = read.text.split(RowSep);
        // The line describing the sheet and the header come before the examinees, which is why
        // examinee r is at rows[r + 2].
        QCOMPARE(rows.size(), 2 + m_codes.size());
        // IW is column 257 (9 * 26 + 23), the width counted in the CSV test, and row 5 is the last
        // of four examinees under the header. The format is that of the last column, FastItems, in
        // the first examinee's row.
        QCOMPARE(rows[0], QStringLiteral("rtl=True freeze=A2 sheets=Examinees,Codebook filter=A1:IW5 titles=$1:$1 format=General"));
        QStringList names;
        for (const QString& cell : rows[1].split(CellSep))
            names << cell.mid(2);
        QCOMPARE(names, Headers());
        for (int r = 0; r < m_codes.size(); ++r) {
            const QStringList cells = rows[r + 2].split(CellSep);
            const Particulars p = particulars(m_codes[r]);
            for (const ParticularField& f : ParticularFields) {
                // Sen is the one particular written as a number, so "34" is expected as n:34.0;
                // the others are text, the date among them. An empty particular is an empty cell,
                // whatever its column.
                const QString v = p.*f.member;
                const QString expected = v.isEmpty()                     ? QStringLiteral("e:")
                                         : f.member == &Particulars::Sen ? QStringLiteral("n:%1.0").arg(v)
                                                                         : QStringLiteral("s:") + v;
                QCOMPARE(cells[Headers().indexOf(QLatin1String(f.name))], expected);
            }
            int c = Headers().indexOf("Q1");
            const ExamineeAnswers a = answers(m_codes[r]);
            for (int item = 1; item <= 205; ++item) {
                // Three outcomes by kind: for 007, Q1 is an empty cell, Q3 the text x, and Q2 the
                // number 0.0. Python prints a float, hence the ".0" after a whole answer.
                const StoredAnswer& s = a.at(item);
                const QString expected = s.kind() == StoredAnswer::Kind::Unanswered ? QStringLiteral("e:")
                                         : s.kind() == StoredAnswer::Kind::Other
                                             ? QStringLiteral("s:") + s.text()
                                             : QStringLiteral("n:%1.0").arg(s.text());
                QCOMPARE(cells[c++], expected);
            }
            // Raw scores are whole numbers, so they can be compared as text.
            const Scoring::ScoreSheet sheet = Scoring::ScoreExaminee(a);
            for (int k = 0; k < 16; ++k)
                QCOMPARE(cells[c++], Scored(a, k) ? QStringLiteral("n:%1.0").arg(sheet.raw[k]) : QStringLiteral("e:"));
        }
    }

    // The .sav is read by two programs: haven for the values, variable by variable, and PSPP as a
    // second opinion on whether the file is well formed and its Persian text intact.
    void savReadByHavenAndPspp()
    {
        const QString out = m_folder->file(QStringLiteral("all.sav"));
        const Run run = RunExport({"--format", "sav", "--output", out, "--folder", m_folder->path()});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));

        const Readers::Output haven = Readers::HavenCells(out);
        QVERIFY2(haven.ok, qPrintable(haven.error));
        // Keeps all fields of a line under the variable's name: 1 is the label, 3 the user-missing
        // values, 4 the values. The value labels are found under "labels", in field 1.
        QHash<QString, QStringList> variables;
        for (const QString& line : haven.text.split(RowSep, Qt::SkipEmptyParts)) {
            const QStringList parts = line.split(QLatin1Char('|'));
            variables.insert(parts[0], parts);
        }
        // One string for the four codes, so this checks their order as well as the comma, quote
        // and line break in the last.
        QCOMPARE(variables.value("Code").value(4), m_codes.join(CellSep));
        QCOMPARE(variables.value("FName").value(1), QStringLiteral("نام"));
        // Q1 empty (system-missing) for 007, Q2 its 0, Q3 the stored "x" as the user-missing 9.
        QCOMPARE(variables.value("Q1").value(4), QStringList({"NA", "NA", "NA", "NA"}).join(CellSep));
        QCOMPARE(variables.value("Q2").value(4), QStringList({"0", "NA", "NA", "NA"}).join(CellSep));
        QCOMPARE(variables.value("Q3").value(4), QStringList({"9", "NA", "NA", "NA"}).join(CellSep));
        QCOMPARE(variables.value("Q3").value(3), QStringLiteral("9"));
        // ed is the first scale, index 0. It is NA for an examinee who answered none of its items,
        // while Unanswered is expected as a number for each examinee.
        for (int r = 0; r < m_codes.size(); ++r) {
            const Scoring::ScoreSheet sheet = Scoring::ScoreExaminee(answers(m_codes[r]));
            QCOMPARE(variables.value("ed").value(4).split(CellSep).value(r),
                     Scored(answers(m_codes[r]), 0) ? QString::number(sheet.raw[0]) : QStringLiteral("NA"));
            QCOMPARE(variables.value("Unanswered").value(4).split(CellSep).value(r),
                     QString::number(sheet.unansweredCount));
        }
        QVERIFY(variables.value("labels").value(1).contains(QStringLiteral("6=کاملاً درست")));
        // 0 is labelled for what it is, an answer the answer sheet wrote for an emptied box.
        QVERIFY(variables.value("labels").value(1).startsWith(QStringLiteral("0=خانه در برگه پاسخ خالي شد")));

        // Besides the names from two rows, the output must show is_pct, a variable name from far
        // along the dictionary.
        const Readers::Output pspp = Readers::PsppListing(out, m_folder->path());
        QVERIFY2(pspp.ok, qPrintable(pspp.error + pspp.text));
        for (const QString& expected : {QStringLiteral("علي"), QStringLiteral("مريم"), QStringLiteral("is_pct")})
            QVERIFY2(pspp.text.contains(expected), qPrintable(expected));
    }

    // The codebook has a row for each column, in the columns' order, and says what the odd ones hold: the
    // same beside a CSV, alone, and on the workbook's second sheet.
    void codebookAgainstColumns()
    {
        const QString out = m_folder->file(QStringLiteral("coded.csv"));
        const Run run = RunExport({"--format", "csv", "--output", out, "--folder", m_folder->path()});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // The codebook takes the export's name with .codebook before the extension.
        const QString beside = m_folder->file(QStringLiteral("coded.codebook.csv"));
        const Readers::Output read = Readers::CsvCells(beside);
        QVERIFY2(read.ok, qPrintable(read.error));
        const QStringList rows = read.text.split(RowSep);
        QCOMPARE(rows[0].split(CellSep), (QStringList{"Name", "Caption", "Type", "Values", "Missing", "Rule", "Width"}));
        // The hash gives quick access by column name but loses the order, so the names are also
        // collected in a list and compared with the columns' order.
        QHash<QString, QStringList> byName;
        QStringList names;
        for (int r = 1; r < rows.size(); ++r) {
            // Positions used below: 1 caption, 2 type, 3 values, 4 missing, 5 rule. The row count
            // starts at 1 to pass over the header.
            const QStringList cells = rows[r].split(CellSep);
            QCOMPARE(cells.size(), 7);
            names << cells[0];
            byName.insert(cells[0], cells);
        }
        QCOMPARE(names, Headers());
        QCOMPARE(byName["Code"][1], QStringLiteral("کد"));
        QVERIFY(byName["Time"][5].contains(QLatin1String("occupation")));
        QVERIFY(byName["EvenOdd"][5].contains(QLatin1String("Spearman-Brown")));
        QVERIFY(byName["MedianSeconds"][4].contains(QLatin1String("no time was recorded")));
        QVERIFY(byName["Sen"][5].contains(QLatin1String("age")));
        QCOMPARE(byName["Jens"][3], QStringLiteral("مرد | زن"));
        QCOMPARE(byName["Q7"][2], QStringLiteral("integer"));
        QVERIFY(byName["Q7"][3].contains(QStringLiteral("6 = کاملاً درست")));
        QVERIFY(byName["Q7"][5].contains(QLatin1String("scale ed")));
        // Items 10 to 27 are 18, and 18 answers of at most 6 give 108, the divisor in the rule for
        // ab_pct that follows.
        QVERIFY2(byName["ab"][5].contains(QLatin1String("Q10 to Q27 (18 items)")) && byName["ab"][5].contains("maximum 108"),
                 qPrintable(byName["ab"][5]));
        QVERIFY(byName["ab_pct"][5].startsWith(QLatin1String("ab * 100 / 108")));

        const QString alone = m_folder->file(QStringLiteral("alone.csv"));
        // Run without a folder or a format: the codebook describes the columns and needs no
        // examinee database.
        const Run codebook = RunExport({"--codebook", "--output", alone});
        QVERIFY2(codebook.exitCode == 0, qPrintable(codebook.err));
        QFile a(alone), b(beside);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        // Byte for byte the same, so whether it was written beside an export of examinees or alone
        // makes no difference.
        QCOMPARE(a.readAll(), b.readAll());

        const QString book = m_folder->file(QStringLiteral("coded.xlsx"));
        const Run xlsx = RunExport({"--format", "xlsx", "--output", book, "--folder", m_folder->path()});
        QVERIFY2(xlsx.exitCode == 0, qPrintable(xlsx.err));
        // A workbook carries its codebook as a sheet, so no second file may appear beside it.
        QVERIFY(!QFileInfo::exists(m_folder->file(QStringLiteral("coded.codebook.xlsx"))));
        const Readers::Output sheet = Readers::XlsxSheetText(book, QStringLiteral("Codebook"));
        QVERIFY2(sheet.ok, qPrintable(sheet.error));
        // Both readers join cells and rows with the same separators and give an empty cell as
        // empty text, so sheet and CSV can be compared as whole strings.
        QCOMPARE(sheet.text, read.text);
    }

    // Dates as a researcher computes with them, beside the stored text: the last day of a Solar leap year,
    // the next year's first day in Persian digits without leading zeros, a month that does not exist; an
    // age that is a number, one in Persian digits and one that is no number. And a scale none of whose
    // items was answered is missing, while one answered with a 0 scores 0.
    void typedColumns_data()
    {
        // Each list holds the values of examinees 1, 2 and 3 in that order, written the way the
        // format's reader prints them. The facts are the same in the four rows; just the notation
        // differs.
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("gregorian");
        QTest::addColumn<QStringList>("valid");
        QTest::addColumn<QStringList>("age");
        QTest::addColumn<QStringList>("ed"); // its items empty for all, but 5 for the third
        QTest::addColumn<QStringList>("ab"); // a 0 for the first, 6 for the third
        QTest::addColumn<QStringList>("q20"); // other text for the third
        // A CSV shows a missing value as an empty cell: the date in month 13, the age that is a
        // word, and the scales without answers.
        QTest::newRow("csv") << "csv" << QStringList{"2025-03-20", "2025-03-21", ""} << QStringList{"1", "1", "0"}
                             << QStringList{"34", "", "40"} << QStringList{"", "", "5"} << QStringList{"0", "", "6"}
                             << QStringList{"", "", "x"};
        // The letters tell what kind of cell was written: a real date, a number, text or nothing.
        // The stored x stays text here, where .sav and .dta turn it into a missing value.
        QTest::newRow("xlsx") << "xlsx" << QStringList{"d:2025-03-20", "d:2025-03-21", "e:"}
                              << QStringList{"n:1.0", "n:1.0", "n:0.0"} << QStringList{"n:34.0", "e:", "n:40.0"}
                              << QStringList{"e:", "e:", "n:5.0"} << QStringList{"n:0.0", "e:", "n:6.0"}
                              << QStringList{"e:", "e:", "s:x"};
        // haven's dates count days from 1970-01-01: 2025-01-01 is day 20089, and 20 March is 78
        // days later, so 20167. The next day is 20168.
        QTest::newRow("sav") << "sav" << QStringList{"20167", "20168", "NA"} << QStringList{"1", "1", "0"}
                             << QStringList{"34", "NA", "40"} << QStringList{"NA", "NA", "5"}
                             << QStringList{"0", "NA", "6"} << QStringList{"NA", "NA", "9"};
        // Stata: the .sav's user-missing 9 is the extended missing value .a.
        QTest::newRow("dta") << "dta" << QStringList{"20167", "20168", "NA"} << QStringList{"1", "1", "0"}
                             << QStringList{"34", "NA", "40"} << QStringList{"NA", "NA", "5"}
                             << QStringList{"0", "NA", "6"} << QStringList{"NA", "NA", "NA(a)"};
    }
    // Registers three examinees in a folder of this test's own, exports them in one format and
    // compares the typed columns with the row's lists, then the stored text kept beside them.
    void typedColumns()
    {
        QFETCH(QString, format);
        QFETCH(QStringList, gregorian);
        QFETCH(QStringList, valid);
        QFETCH(QStringList, age);
        QFETCH(QStringList, ed);
        QFETCH(QStringList, ab);
        QFETCH(QStringList, q20);
        // The calendar's own word on the leap year the first date needs.
        QVERIFY(IsSolarLeapYear(1403));
        const ProgramFolder typed;
        ExamineeStore store;
        const QString dates[] = {QStringLiteral("1403/12/30"), QStringLiteral("۱۴۰۴/۱/۱"), QStringLiteral("1403/13/01")};
        const QString ages[] = {QStringLiteral("34"), QStringLiteral("سي"), QStringLiteral("۴۰")};
        // The codes 1, 2 and 3 sort in the order of registration, so index i in these arrays is
        // also the index in the values read back.
        for (int i = 0; i < 3; ++i) {
            Particulars p = Person(QString::number(i + 1), QStringLiteral("مريم"), QStringLiteral("A"), dates[i]);
            p.Sen = ages[i];
            // Longer than the usual width of a name: written whole, as a long string in Stata.
            if (i == 1)
                p.FName = QString(120, QChar(0x0645));
            QVERIFY2(store.create(p).ok(), qPrintable(p.Code));
        }
        // Item 10 belongs to ab, so the first examinee has an answered ab that scores 0, which
        // must not be taken for a missing score.
        QVERIFY(store.saveAnswers(QStringLiteral("1"), {{10, StoredAnswer::zero()}}).ok());
        // Item 1 gives ed its 5, item 11 gives ab its 6. Item 20 is in ab as well, but its x adds
        // nothing, so ab stays 6. Examinee 2 gets no answers and has both scales missing.
        QVERIFY(store.saveAnswers(QStringLiteral("3"), {{1, StoredAnswer::rated(5)}, {11, StoredAnswer::rated(6)}, {20, StoredAnswer::fromText("x")}}).ok());
        const QString out = typed.file(QStringLiteral("typed.") + format);
        const Run run = RunExport({"--format", format, "--output", out, "--folder", typed.path()});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QString error;
        const QHash<QString, QStringList> read = ColumnsRead(format, out, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(read.value("DateGregorian"), gregorian);
        QCOMPARE(read.value("DateValid"), valid);
        QCOMPARE(read.value("Sen"), age);
        QCOMPARE(read.value("ed"), ed);
        // Just the first two are compared: where ed is missing its percentage is too, in the same
        // notation. The third has a real percentage, which differs from the raw 5.
        QCOMPARE(read.value("ed_pct").mid(0, 2), ed.mid(0, 2));
        QCOMPARE(read.value("ab"), ab);
        // A raw score of 0 is 0 percent, so both columns print the same text here.
        QCOMPARE(read.value("ab_pct").value(0), ab.value(0));
        QCOMPARE(read.value("Q20"), q20);
        // 120 letters of two bytes each in UTF-8 are 240 bytes, beyond the width of 100 a name has
        // in the .sav; not one letter may be lost.
        QCOMPARE(read.value("FName").value(1),
                 (format == QLatin1String("xlsx") ? QStringLiteral("s:") : QString()) + QString(120, QChar(0x0645)));
        // Q20 must keep its labelled class although one of its values is a missing one, and the
        // labels must come along in both formats.
        if (format == QLatin1String("dta") || format == QLatin1String("sav")) {
            QVERIFY2(read.value("class:Q20").value(0).startsWith(QLatin1String("haven_labelled")),
                     qPrintable(read.value("class:Q20").join(',')));
            QVERIFY(read.value("labels").contains(QStringLiteral("6=کاملاً درست")));
        }
        // Gives the expected text the type prefix that the workbook's reader adds; the other
        // readers print it bare.
        const auto asText = [&](const QString& t) { return format == QLatin1String("xlsx") ? QStringLiteral("s:") + t : t; };
        QCOMPARE(read.value("Date"), (QStringList{asText(dates[0]), asText(dates[1]), asText(dates[2])}));
        QCOMPARE(read.value("SenText"), (QStringList{asText(ages[0]), asText(ages[1]), asText(ages[2])}));
        // The class shows that R takes the column for dates and not for plain day counts. CSV and
        // XLSX have no class entry in the columns read.
        if (format != QLatin1String("csv") && format != QLatin1String("xlsx"))
            QCOMPARE(read.value("class:DateGregorian"), QStringList{"Date"});
        // The typed and derived columns must stand next to their source: Sen with SenText at 4 and
        // 5, Date with its two companions from 8 on.
        QStringList order;
        for (const Column& c : ExamineeColumns())
            order << c.name;
        QCOMPARE(order.mid(4, 2), (QStringList{"Sen", "SenText"}));
        QCOMPARE(order.mid(8, 3), (QStringList{"Date", "DateGregorian", "DateValid"}));
    }

    // The response-quality columns after Unanswered, worked by hand: each scale's items answered alike
    // (its halves agree, 18 items of ab in a run) with three items' times, whose median 1.125 s rounds half
    // away from zero; 1 and 6 in turn (its halves' means correlate at -1, so no EvenOdd); a single 0, which
    // is no response. Times are missing where none were recorded.
    void qualityColumns_data()
    {
        // The expected numbers are the same for each format, so a row carries nothing but the
        // reader's mark for a missing value.
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("missing");
        QTest::newRow("csv") << "csv" << "";
        QTest::newRow("xlsx") << "xlsx" << "e:";
        QTest::newRow("sav") << "sav" << "NA";
        QTest::newRow("dta") << "dta" << "NA";
    }
    // Saves three answer patterns whose quality figures can be worked out by hand, exports them
    // and compares the six columns by value.
    void qualityColumns()
    {
        QFETCH(QString, format);
        QFETCH(QString, missing);
        const ProgramFolder folder;
        ExamineeStore store;
        AnswerChanges alike, alternating;
        for (int item = 1; item <= Questionnaire::ItemCount; ++item) {
            // Gives a scale one answer from 1 to 6 throughout. Neighbouring scales differ by one,
            // or by the step from 6 back to 1, so a run of equal answers ends where the scale
            // ends.
            alike.insert(item, StoredAnswer::rated(Questionnaire::ScaleOfItem(item) % 6 + 1));
            alternating.insert(item, StoredAnswer::rated(item % 2 ? 1 : 6));
        }
        for (const QString& code : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")})
            QVERIFY(store.create(Person(code, QStringLiteral("مريم"), QStringLiteral("A"), QStringLiteral("1403/01/05"))).ok());
        // Milliseconds for three items. The middle one is 1125, which is 1.125 s and rounds to
        // 1.13; the two at 1125 count as fast and the one at 3000 does not, so FastItems is 2.
        const ItemTimes spent{{1, 1125}, {2, 1125}, {3, 3000}};
        QVERIFY(store.saveAnswers(QStringLiteral("1"), alike, nullptr, &spent).ok());
        QVERIFY(store.saveAnswers(QStringLiteral("2"), alternating).ok());
        QVERIFY(store.saveAnswers(QStringLiteral("3"), {{1, StoredAnswer::zero()}}).ok());

        const QString out = folder.file(QStringLiteral("quality.") + format);
        const Run run = RunExport({"--format", format, "--output", out, "--folder", folder.path()});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QString error;
        const QHash<QString, QStringList> read = ColumnsRead(format, out, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // A column name, then the values for examinees 1, 2 and 3; an empty string stands for
        // missing. The 2.51 is the sample standard deviation of 103 ones and 102 sixes: squared
        // deviations of 1281.2 over 204 give 6.28, whose root is 2.506.
        const QStringList expected[] = {
            {"LongString", "18", "1", "0"},   {"IRV", "1.58", "2.51", ""},  {"EvenOdd", "1", "", ""},
            {"Responses", "205", "205", "0"}, {"MedianSeconds", "1.13", "", ""}, {"FastItems", "2", "", ""},
        };
        for (const QStringList& column : expected) {
            const QStringList values = read.value(column[0]);
            // Stops the test if a column is absent, before the loop indexes into its values.
            QCOMPARE(values.size(), 3);
            for (int r = 0; r < 3; ++r) {
                const QString want = column[r + 1];
                // An expected gap is compared as text with the format's own mark, since converting
                // it to a number would give 0 and hide the difference between missing and 0.
                if (want.isEmpty()) {
                    QCOMPARE(values[r], missing);
                    continue;
                }
                // Each reader prints a number its own way (1.0, 1); the value is what counts.
                const QString got = format == QLatin1String("xlsx") ? values[r].mid(2) : values[r];
                QVERIFY2(qAbs(got.toDouble() - want.toDouble()) < 1e-9, qPrintable(column[0] + ": " + values[r]));
            }
        }
        // Takes the names from Unanswered to the end, so a column added after FastItems fails here
        // too.
        const QStringList names = Headers();
        QCOMPARE(names.mid(names.indexOf("Unanswered") + 1),
                 (QStringList{"LongString", "IRV", "EvenOdd", "Responses", "MedianSeconds", "FastItems"}));
    }

    // Exports of different examinees of one clinic merge: each string keeps the width the codebook states,
    // not the longest value of that export.
    void subsetsMergeInR_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("sav") << "sav";
        QTest::newRow("dta") << "dta";
    }
    void subsetsMergeInR()
    {
        QFETCH(QString, format);
        QStringList files;
        // Group A holds 007 and 12, group C holds 1403. Their longest codes and names differ,
        // which would show if widths followed the data. The odd code is in group B and stays out.
        for (const char* group : {"A", "C"}) {
            files << m_folder->file(QStringLiteral("group%1.%2").arg(QLatin1String(group), format));
            const Run run = RunExport({"--format", format, "--output", files.last(), "--folder", m_folder->path(),
                                       "--group", group});
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        }
        // The script binds the two exports into one table and prints the row count, the string
        // formats of Code, FName and Time in the first file, those in the second, and the merged
        // codes, with a "|" between the parts after the first formats.
        const Readers::Output merged = Readers::Run(
            QStringLiteral("Rscript"),
            {QStringLiteral("--vanilla"), QStringLiteral("-e"),
             QStringLiteral("suppressPackageStartupMessages(library(haven));"
                            "a <- commandArgs(trailingOnly=TRUE);"
                            "r <- if (grepl('[.]dta$', a[1])) read_dta else read_sav;"
                            "d1 <- r(a[1]); d2 <- r(a[2]); m <- rbind(d1, d2);"
                            "f <- function(d) paste(sapply(c('Code','FName','Time'), function(n) {"
                            " x <- attributes(d[[n]]); if (!is.null(x$format.spss)) x$format.spss else x$format.stata }), collapse=' ');"
                            "cat(nrow(m), f(d1), '|', f(d2), '|', paste(m$Code, collapse=','), sep=' ')"),
             files[0], files[1]});
        QVERIFY2(merged.ok, qPrintable(merged.error));
        const QStringList parts = merged.text.split(QLatin1Char('|'));
        QCOMPARE(parts.size(), 3);
        // Two rows from A and one from C. The count shares its part with the first file's formats,
        // so the next check cuts off these two characters before comparing the formats of the two
        // files.
        QVERIFY2(parts[0].startsWith(QLatin1String("3 ")), qPrintable(merged.text));
        QCOMPARE(parts[0].mid(2).trimmed(), parts[1].trimmed());
        // haven shows the .sav's string widths (A100 for a name); of a .dta only its display format.
        if (format == QLatin1String("sav"))
            QVERIFY2(parts[1].contains(QLatin1String("A32 A100 A100")), qPrintable(merged.text));
        // The rows of the first file come before those of the second; within a file they are in
        // code order.
        QCOMPARE(parts[2].trimmed(), QStringLiteral("007,12,1403"));
    }

    // Each row pairs command-line filters with the codes expected, in the order the export gives
    // them.
    void filters_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("group") << QStringList{"--group", "A"} << QStringList{"007", "12"};
        // 007 is dated 1402/12/28 and the odd code 1403/01/02, on either side of the new year. 12
        // comes later, in month 5, and 1403 earlier, in month 9 of 1402.
        QTest::newRow("across the year's end")
            << QStringList{"--from", "1402/12/01", "--to", "1403/01/31"} << QStringList{"007", OddCode};
        // Examinee 1403 is stored as 1402/9/5. Compared as text it would fall after 1402/09/30,
        // because 9 is greater than 0, and be left out.
        QTest::newRow("dates as dates, not text")
            << QStringList{"--from", "1402/09/01", "--to", "1402/09/30"} << QStringList{"1403"};
        // Several codes add up, and the result follows the code order, not that of the options. A
        // code nobody has, 0, is passed over without an error and does not match 007.
        QTest::newRow("codes") << QStringList{"--code", "1403", "--code", "12", "--code", "0"}
                               << QStringList{"12", "1403"};
        // Conditions of different kinds must hold together: group A has 007 and 12, and of these
        // just 12 is dated in 1403.
        QTest::newRow("every condition") << QStringList{"--group", "A", "--from", "1403/01/01"} << QStringList{"12"};
    }
    void filters()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, codes);
        const QString out = m_folder->file(QStringLiteral("some.csv"));
        const Run run = RunExport(QStringList{"--format", "csv", "--output", out, "--folder", m_folder->path()} + options);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const Readers::Output read = Readers::CsvCells(out);
        QVERIFY2(read.ok, qPrintable(read.error));
        QStringList got;
        const QStringList rows = read.text.split(RowSep);
        // Row 0 is the header, and Code is the first column.
        for (int r = 1; r < rows.size(); ++r)
            got << rows[r].split(CellSep).first();
        QCOMPARE(got, codes);
    }

    // Exit code 2 is for a command line that cannot be understood, 1 for a sound one whose export
    // cannot be made. The message is a part of what must appear on standard error.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString out = QStringLiteral("refused.csv");
        QTest::newRow("no format") << QStringList{"--output", out} << 2 << "--format is required";
        QTest::newRow("unknown format") << QStringList{"--format", "pdf", "--output", out} << 2 << "unknown format";
        // There is no month 13, so the date is refused before any examinee is looked at.
        QTest::newRow("bad date") << QStringList{"--format", "csv", "--output", out, "--from", "1402/13/01"} << 2
                                  << "YYYY/MM/DD";
        QTest::newRow("for spreadsheet, not csv") << QStringList{"--format", "xlsx", "--output", out, "--for-spreadsheet"}
                                                  << 2 << "--for-spreadsheet writes a CSV";
        QTest::newRow("administrations neither current nor all")
            << QStringList{"--format", "csv", "--output", out, "--administrations", "last"} << 2
            << "--administrations takes current or all";
        QTest::newRow("unknown option") << QStringList{"--format", "csv", "--output", out, "--sort"} << 2
                                        << "unknown argument";
        // The clinic has the groups A, B and C; an export without a single examinee counts as a
        // failure, not as an empty file.
        QTest::newRow("nothing matches") << QStringList{"--format", "csv", "--output", out, "--group", "G"} << 1
                                         << "no examinee matches";
        // This row names its own folder, so the test does not add the clinic's.
        QTest::newRow("no database") << QStringList{"--format", "csv", "--output", out, "--folder", "/"} << 1
                                     << "no examinee database";
    }
    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // The folder is added here because the data rows are listed without it, apart from the one
        // that tests a wrong folder.
        if (!arguments.contains(QLatin1String("--folder")))
            arguments << QStringLiteral("--folder") << m_folder->path();
        const Run run = RunExport(arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // A wrong command line is answered with the usage text besides the message.
        if (exitCode == 2)
            QVERIFY(run.err.contains(QLatin1String("usage: kelvra-export")));
        QVERIFY(!QFile::exists(m_folder->file(QStringLiteral("refused.csv"))));
    }

    // A disk that fills up, a file size limit and a full temporary folder, in every format: the export
    // either fails with the disk's own reason and leaves the earlier file byte for byte, or writes a file
    // that its reader opens; either way nothing else is left beside it.
    void fullDiskKeepsEarlierFile_data()
    {
        // The fault is one of three: "limit" caps the size of a file the program may write, "disk"
        // puts the target on a small disk, "tmpdir" points TMPDIR at a small disk already full.
        // The bytes are the cap or the size of that disk.
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("audit");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QString>("reason"); // empty: the export succeeds
        // The system's own wording, taken at run time, so the test does not depend on one language
        // or C library. Passing the file size limit gives EFBIG, a full disk ENOSPC.
        const QString tooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));
        const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
        for (const char* format : {"csv", "xlsx", "sav"}) {
            // The sheet's rows need more than 16 kB, its zip less: the library's own temporary file runs
            // into the limit first.
            // A disk of 48 kB takes the sheet's rows but not what closing the workbook writes besides.
            const bool xlsx = QByteArray(format) == "xlsx";
            QTest::addRow("%s, file size limit", format) << format << false << "limit" << (xlsx ? 16384 : 2048)
                                                         << tooLarge;
            QTest::addRow("%s, full disk", format) << format << false << "disk" << (xlsx ? 49152 : 4096) << noSpace;
            // A full temporary folder must do no harm: the empty reason means the export is
            // expected to succeed.
            QTest::addRow("%s, full TMPDIR", format) << format << false << "tmpdir" << 8192 << QString();
        }
        QTest::newRow("audit xlsx, file size limit") << "xlsx" << true << "limit" << 2048 << tooLarge;
        QTest::newRow("audit xlsx, full disk") << "xlsx" << true << "disk" << 4096 << noSpace;
    }
    // Sets up an earlier file and one fault, runs the export, and then checks the folder, the exit
    // code and the target.
    void fullDiskKeepsEarlierFile()
    {
        QFETCH(QString, format);
        QFETCH(bool, audit);
        QFETCH(QString, fault);
        QFETCH(int, bytes);
        QFETCH(QString, reason);
        QTemporaryDir plain;
        std::unique_ptr<SmallDisk> disk;
        // The limit needs no disk, so those rows run where a small disk cannot be set up. Where it
        // is unavailable the row is skipped; a disk that is available but did not come up properly
        // is a failure.
        if (fault != QLatin1String("limit")) {
            disk = std::make_unique<SmallDisk>(bytes);
            if (disk->unavailable())
                QSKIP(qPrintable(disk->why()));
            QVERIFY2(disk->ok(), qPrintable(disk->why()));
        }
        // With the "tmpdir" fault the target stays in the ordinary folder, and just the temporary
        // files meet the full disk.
        const QString folder = fault == QLatin1String("disk") ? disk->path() : plain.path();
        const QString out = folder + QStringLiteral("/clinic.") + format;
        const QByteArray earlier = "last month's export";
        {
            QFile old(out);
            QVERIFY(old.open(QIODevice::WriteOnly));
            QCOMPARE(old.write(earlier), qint64(earlier.size()));
        }
        QString prefix;
        // bash counts ulimit -f in units of 1024 bytes, so 16384 becomes 16. A write past the
        // limit raises SIGXFSZ, which by default ends the process; exit code 1 with the EFBIG text
        // is reached if the program gets the error back instead.
        if (fault == QLatin1String("limit")) {
            prefix = QStringLiteral("ulimit -f %1").arg(bytes / 1024);
        } else if (fault == QLatin1String("tmpdir")) {
            // Unbuffered, so a block that no longer fits is seen at that very write. The loop goes
            // on in steps of 512 bytes until one is not taken whole, and its body has nothing to
            // do.
            QFile filler(disk->path() + QStringLiteral("/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(512, 'x');
            while (filler.write(block) == block.size()) {
            }
            prefix = QStringLiteral("export TMPDIR=") + disk->path();
        }
        QStringList arguments{"--format", format, "--output", out, "--folder", m_folder->path()};
        if (audit)
            arguments.prepend(QStringLiteral("--audit"));
        const Run run = RunExport(arguments, prefix);
        // The names the folder may hold afterwards. The codebook goes to the front because the
        // listing is sorted by name and "clinic.codebook" comes before "clinic.csv" and
        // "clinic.sav".
        QStringList written{QFileInfo(out).fileName()};
        // A CSV or .sav carries its codebook beside it.
        if (reason.isEmpty() && !audit && format != QLatin1String("xlsx"))
            written.prepend(QStringLiteral("clinic.codebook.csv"));
        // Hidden entries count as well, so a scratch folder left behind would fail here. This is
        // checked for success and failure alike.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), written);
        if (reason.isEmpty()) {
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            // Opened by the reader for its format: a file cut short would fail here even though
            // the program reported success.
            const Readers::Output read = format == QLatin1String("csv")    ? Readers::CsvCells(out)
                                         : format == QLatin1String("xlsx") ? Readers::XlsxCells(out)
                                                                           : Readers::HavenCells(out);
            QVERIFY2(read.ok, qPrintable(read.error));
            QVERIFY(read.text.contains(QStringLiteral("1403")));
            return;
        }
        // The message has to name both the target and the system's reason, so the user knows which
        // file was not written and why.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(out) && run.err.contains(reason), qPrintable(run.err));
        QFile old(out);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), earlier);
    }

    // An export killed on the way leaves the earlier file as it was and nothing but its scratch folder,
    // which the next export into that folder removes.
    void killedExportLeavesNoFile()
    {
        // The target folder is apart from the clinic's, so its listing shows nothing but what
        // exports put there.
        QTemporaryDir dir;
        const QDir folder(dir.path());
        const QString out = folder.filePath(QStringLiteral("clinic.xlsx"));
        const QByteArray earlier = "last month's export";
        {
            QFile old(out);
            QVERIFY(old.open(QIODevice::WriteOnly));
            QCOMPARE(old.write(earlier), qint64(earlier.size()));
        }
        {
            // Enough examinees with every item answered that the workbook takes a while.
            const ProgramFolder big;
            // A recursive query that counts from 1 to 6000. Put in front of each INSERT it makes
            // 6000 rows in one statement, far quicker than registering the examinees through the
            // store.
            const QString numbers = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n "
                                                   "WHERE i<6000) ");
            QVERIFY(ProgramFolder::exec(QStringLiteral("DB/DB2.mdb"),
                                        numbers + QStringLiteral("INSERT INTO IDE (Code, FName, \"Group\") "
                                                                 "SELECT i, 'سارا', 'A' FROM n")));
            // The answers are divided between the two tables, items 1 to 102 in one and 103 to 205
            // in the other, so the statement is built once for each.
            for (const auto& [table, first, last] : {std::tuple{"Answer", 1, 102}, std::tuple{"B2", 103, 205}}) {
                QStringList columns{QStringLiteral("Code")};
                QStringList values{QStringLiteral("i")};
                // The columns are named by item number and need quotes, or SQL would read them as
                // numbers. Each examinee gets the same answers, the item modulo 7.
                for (int item = first; item <= last; ++item) {
                    columns << QStringLiteral("\"%1\"").arg(item);
                    values << QStringLiteral("'%1'").arg(item % 7);
                }
                QVERIFY(ProgramFolder::exec(QStringLiteral("DB/DB2.mdb"),
                                            numbers + QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM n")
                                                          .arg(QLatin1String(table), columns.join(QLatin1Char(',')),
                                                               values.join(QLatin1Char(',')))));
            }
            // Started here and not through RunExport, which waits for the end and leaves no moment
            // to kill it.
            QProcess running;
            running.start(QStringLiteral(KELVRA_EXPORT_EXE),
                          {"--format", "xlsx", "--output", out, "--folder", big.path()});
            const QStringList scratch{QStringLiteral(".kelvra-export-*")};
            // Polls until the scratch folder shows up, the sign that the export is under way.
            // Killing earlier would test a program that had not yet touched the target's folder.
            QTRY_VERIFY(!folder.entryList(scratch, QDir::Dirs | QDir::Hidden).isEmpty());
            // On Unix this sends SIGKILL, which a program cannot catch, so none of its own
            // cleaning up can run.
            running.kill();
            QVERIFY(running.waitForFinished());
            // Makes sure the kill came in time: an export that had finished first would end
            // normally, and the checks below would prove nothing about an interrupted one.
            QCOMPARE(running.exitStatus(), QProcess::CrashExit);
        }
        const QStringList left = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        // Sorted by name, the scratch folder with its leading dot comes first and the earlier
        // workbook second; no half-written file may lie beside them.
        QCOMPARE(left.size(), 2);
        QVERIFY2(left[0].startsWith(QLatin1String(".kelvra-export-")) && left[1] == QLatin1String("clinic.xlsx"),
                 qPrintable(left.join(QLatin1Char(' '))));
        QFile old(out);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), earlier);

        // The next export has another format and another file name, so what it clears away is
        // found by the folder, not by the target's name.
        const Run next = RunExport({"--format", "csv", "--output", folder.filePath(QStringLiteral("next.csv")),
                                    "--folder", m_folder->path()});
        QVERIFY2(next.exitCode == 0, qPrintable(next.err));
        QCOMPARE(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{"clinic.xlsx", "next.codebook.csv", "next.csv"}));
    }

    // What exports killed on the way left beside their target goes at the next export there, whatever its
    // format; what a running export holds, or what is not an export's, stays.
    void leftoversOfKilledExportsRemoved()
    {
        QTemporaryDir dir;
        const QDir folder(dir.path());
        // An abandoned scratch folder, one this test will hold as a running export would, and one
        // that merely begins alike: "notes" has five characters where the other two endings have
        // six.
        for (const char* name : {".kelvra-export-Ab12Cd", ".kelvra-export-Run123", ".kelvra-export-notes"})
            QVERIFY(folder.mkdir(QLatin1String(name)));
        // The first file makes the abandoned folder non-empty, so removing it has to take the
        // contents along. The second is a leftover file that must go too, and the third is a
        // user's own.
        for (const char* name : {".kelvra-export-Ab12Cd/tmp.Xy12Zw34Ab", ".kelvra-copy-Zz9Yy0", "mine.txt"}) {
            QFile f(folder.filePath(QLatin1String(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Opens the folder itself, since the lock is taken on the folder and not on a file in it.
        const int running = ::open(QFile::encodeName(folder.filePath(".kelvra-export-Run123")).constData(),
                                   O_RDONLY | O_DIRECTORY);
        // Plays the part of a running export. The lock lasts as long as the descriptor is open, so
        // it has to stay open until the export has ended.
        QVERIFY(running >= 0 && ::flock(running, LOCK_EX) == 0);
        const QString out = folder.filePath(QStringLiteral("clinic.csv"));
        const Run run = RunExport({"--format", "csv", "--output", out, "--folder", m_folder->path()});
        ::close(running);
        // Checked after the descriptor is closed, because a failing QVERIFY2 returns from the test
        // at once and would leave it open.
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // Gone are the abandoned folder and the leftover copy. The locked folder and the two
        // things that are no export's remain, beside the new CSV and its codebook.
        QCOMPARE(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{".kelvra-export-Run123", ".kelvra-export-notes", "clinic.codebook.csv", "clinic.csv",
                              "mine.txt"}));
    }

    // The trail's check and its export judge each file as it is on disk: a trail removed from a file whose
    // version keeps one, a file a newer Kelvra wrote, and a file another program left a crash journal beside.
    void auditOfAFile_data()
    {
        // The tampering is an SQL statement run on the clinic's file; an empty one asks for a
        // crash journal instead. The exit code holds for both the check and the export of the
        // trail.
        QTest::addColumn<QString>("tamper");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("trail removed") << "DROP TABLE AuditLog" << 1 << "DB/DB2.mdb has no audit trail";
        QTest::newRow("newer version") << "PRAGMA user_version = 9" << 1 << "DB/DB2.mdb";
        // A crash journal is no damage to the trail: the check has to succeed, with no rows in a
        // clinic where nothing was recorded.
        QTest::newRow("crash journal") << QString() << 0 << "DB/DB2.mdb: the audit trail holds (0 rows)";
    }
    void auditOfAFile()
    {
        QFETCH(QString, tamper);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        const ProgramFolder clinic;
        const QString file = clinic.file(QStringLiteral("DB/DB2.mdb"));
        // Leaves the file as a program that died while committing the DELETE would, with its
        // journal still beside it.
        if (tamper.isEmpty())
            QVERIFY(CrashDuringCommit(file, {QStringLiteral("DELETE FROM IDE")}));
        else
            QVERIFY(ProgramFolder::exec(QStringLiteral("DB/DB2.mdb"), tamper));
        const Run check = RunExport({"--check-audit", "--folder", clinic.path()});
        QCOMPARE(check.exitCode, exitCode);
        // The verdict may go to standard output or standard error, depending on the outcome, so
        // both are searched.
        QVERIFY2((check.out + check.err).contains(said), qPrintable(check.out + check.err));
        // For a newer file the message must also give the version found, here 9.
        if (exitCode == 1 && tamper.startsWith(QLatin1String("PRAGMA")))
            QVERIFY2(check.err.contains(QLatin1String("9")), qPrintable(check.err));

        const QString out = clinic.file(QStringLiteral("trail.csv"));
        // The export must reach the same verdict as the check on the same file, and write no trail
        // file when that verdict is bad.
        const Run audit = RunExport({"--audit", "--format", "csv", "--output", out, "--folder", clinic.path()});
        QCOMPARE(audit.exitCode, exitCode);
        QCOMPARE(QFile::exists(out), exitCode == 0);
        // On failure the message names the database. On success the journal must be gone: SQLite
        // rolls back a journal left by a crash when the file is next read, and then deletes it.
        if (exitCode == 1)
            QVERIFY2(audit.err.contains(QLatin1String("DB/DB2.mdb")), qPrintable(audit.err));
        else
            QVERIFY(!QFile::exists(file + QStringLiteral("-journal")));
    }

    // Help was asked for, so the usage text is expected on standard output with exit code 0, where
    // a wrong command line gets it on standard error with 2. No folder or format is needed.
    void helpDescribesTheColumns()
    {
        const Run run = RunExport({"--help"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains(QLatin1String("usage: kelvra-export")));
        QVERIFY(run.out.contains(QLatin1String("Q1 to Q205")));
    }
};

QTEST_GUILESS_MAIN(TestKelvraExport)
#include "test_kelvraexport.moc"
