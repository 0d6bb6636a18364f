// The two reports on paper: what a PDF of each holds and where, read back with poppler's pdftotext.
#include "Dialogs.h"
#include "Fonts.h"
#include "PdfText.h"
#include "Report.h"
#include "ReportSample.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Both reports are measured in twips from the top left corner of their band, while the extractor
// wants points from the corner of the page. In ScoreBand, x 3906 becomes 3906 / 20 + (595 - 340.5)
// / 2 = 322.55 points. The band passed must be the one the box was measured in, since its size
// sets the margin added.
QRectF onPage(const QRectF& twips, const QSizeF& band)
{
    return PdfText::onA4(twips, band);
}

// The numbers keep the order of the list. PdfText::numbersIn() returns its own sorted, so a list
// compared with it has to be ascending.
QList<int> numbersOf(const QString& list)
{
    QList<int> numbers;
    for (const QString& entry : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // SkipEmptyParts drops only parts with no characters at all; a part made of blanks would
        // still reach toInt() and count as 0.
        if (!entry.trimmed().isEmpty())
            numbers << entry.trimmed().toInt();
    }
    return numbers;
}

// Builds a list in the form numbersOf() takes apart again: listOf(10, 12) gives " 10, 11, 12,",
// with the comma after the last item too.
QString listOf(int first, int last)
{
    QString s;
    for (int item = first; item <= last; ++item)
        s += QStringLiteral(" %1,").arg(item);
    return s;
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Qt writes no GIF; this is a whole GIF file of one blue pixel.
const QByteArray BlueGif = QByteArray::fromHex("47494638396101000100800000"
                                               "0000ff"
                                               "ffffff"
                                               "2c00000000010001000002024401003b");

// Band sizes in twips. onPage() centres a band of this size on A4, so a wrong width or height here
// shifts every box looked up on that report by half the error.
const QSizeF ScoreBand(6810, 9510);
const QSizeF ListsBand(11445, 14430);
// Lines between the rows of the lists table, and its bottom.
const qreal ListRules[17] = {3984, 4464, 4944, 5424, 5904,  6384,  6864,  7344, 7824,
                             8304, 8784, 9264, 9744, 10224, 10704, 11184, 11715};
// Half the width of a rule.
constexpr qreal RuleHalf = 7.5;
// Lines between the rows of the scores table.
const qreal ScoreRules[9] = {2961, 3591, 4158, 4725, 5292, 5859, 6426, 6993, 7623};

// Row scale lies between ListRules[scale] and ListRules[scale + 1], so 17 rules serve scales 0 to
// 15. A rating other than 5 means the left column. listCell(11, 6) is 720, 9264 and 3744 x 480
// twips.
QRectF listCell(int scale, int rating)
{
    const qreal left = rating == 5 ? 4464 : 720;
    const qreal right = rating == 5 ? 8016 : 4464;
    return QRectF(left, ListRules[scale], right - left, ListRules[scale + 1] - ListRules[scale]);
}

// The scores stand in two columns of eight rows, scales 0 to 7 in the right one and 8 to 15 in the
// left. Scale 11 gives row 3 at left 1071, from 4725 down to 5292.
QRectF scoreCell(int scale)
{
    const int row = scale % 8;
    const qreal left = scale < 8 ? 3906 : 1071;
    return QRectF(left, ScoreRules[row], 567, ScoreRules[row + 1] - ScoreRules[row]);
}
} // namespace

// QtTest runs initTestCase() first and then the slots in the order declared, each _data slot
// feeding the test of the same name. Tests that only look at the plain samples share the two PDFs
// and the word list made at the start; tests that change the data write a PDF of their own.
class TestReportPages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void goldenText_data();
    void goldenText();
    void scoresInTheirCells();
    void listsInTheirCells();
    void particularsInTheirBoxes_data();
    void particularsInTheirBoxes();
    void longListWrapsInsideItsCell_data();
    void longListWrapsInsideItsCell();
    void listHeadingsOnOneLine_data();
    void listHeadingsOnOneLine();
    void logo_data();
    void logo();
    void onePagePerRow_data();
    void onePagePerRow();
    void failedPdfLeavesFileAlone();
    void numbersDrawnLeftToRight_data();
    void numbersDrawnLeftToRight();
    void lowerTabInsideTheBand();
    void longValueShortenedAtItsEnd_data();
    void longValueShortenedAtItsEnd();

private:
    // Writes the report under name in m_dir and gives back the full path; a second call with the
    // same name writes to the same path.
    QString pdf(const Report& report, const QString& name);
    // Holds every PDF of the run and is removed with its contents when the test object goes.
    QTemporaryDir m_dir;
    QString m_scorePdf;
    QString m_listsPdf;
    // The words of m_listsPdf, read once, because each call of PdfText::words() starts the
    // extractor again.
    QList<PdfText::Word> m_listWords;
};

void TestReportPages::initTestCase()
{
    // A failure in initTestCase() makes QtTest skip the tests, so a machine without the tool gets
    // this one message and not a failure from each of them.
    QVERIFY2(PdfText::available(), "pdftotext (poppler-utils) is needed to read the reports back");
    // The substitutions come before the first report is built, so that all the PDFs are laid out
    // under the same font rules.
    Fonts::InstallSubstitutions();
    // logo() relies on this: it reads back the recorded dialogs to see that none came up.
    Dialogs::setRecording(true);
    m_scorePdf = pdf(Report(Sample::scoreReport()), QStringLiteral("score.pdf"));
    m_listsPdf = pdf(Report(Sample::itemLists()), QStringLiteral("lists.pdf"));
    m_listWords = PdfText::words(m_listsPdf);
    // PdfText::run() gives an empty string when the extractor does not finish in time, and that
    // would leave no words; it is caught here before the tests look into cells.
    QVERIFY(!m_listWords.isEmpty());
}

QString TestReportPages::pdf(const Report& report, const QString& name)
{
    const QString path = m_dir.filePath(name);
    const Result written = report.writePdf(path);
    // A failed write only warns, and the path is returned all the same. The caller notices when
    // the text read back from that path does not match.
    if (!written)
        qWarning("%s", qPrintable(written.message()));
    return path;
}

void TestReportPages::goldenText_data()
{
    QTest::addColumn<bool>("scoreReport");
    QTest::addColumn<QString>("golden");
    QTest::newRow("score report") << true << QStringLiteral("DataRPrint.txt");
    QTest::newRow("item-lists report") << false << QStringLiteral("DR2.txt");
}

// The whole page text of the pattern examinee, as a reader finds it, against the text checked in.
void TestReportPages::goldenText()
{
    QFETCH(bool, scoreReport);
    QFETCH(QString, golden);
    const Report report = scoreReport ? Report(Sample::scoreReport()) : Report(Sample::itemLists());
    const QString text = PdfText::layout(pdf(report, golden + QStringLiteral(".pdf")));
    const QString goldenPath = QDir(QStringLiteral(KELVRA_GOLDEN_DIR)).filePath(golden);
    // With the variable set, the golden file is rewritten from the current output and then
    // compared as usual, so such a run checks little more than that the file reads back. The inner
    // scope closes the file before it is opened again for reading.
    if (qEnvironmentVariableIsSet("KELVRA_UPDATE_GOLDEN")) {
        QFile out(goldenPath);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text.toUtf8() + '\n');
    }
    QFile in(goldenPath);
    QVERIFY2(in.open(QIODevice::ReadOnly), qPrintable(goldenPath));
    // trimmed() takes off the line break written after the last line, which would otherwise count
    // as one more, empty line.
    const QStringList expected = QString::fromUtf8(in.readAll()).trimmed().split(QLatin1Char('\n'));
    const QStringList actual = text.split(QLatin1Char('\n'));
    // The lines both texts have are compared before the counts, so a failure names the first line
    // that differs and not merely a different number of lines.
    for (int i = 0; i < std::min(expected.size(), actual.size()); ++i)
        QCOMPARE(actual[i], expected[i]);
    QCOMPARE(actual.size(), expected.size());
}

void TestReportPages::scoresInTheirCells()
{
    const ScaleTexts scores = Sample::patternScores();
    for (int n = 0; n < ReportScaleCount; ++n) {
        const QString inCell = PdfText::region(m_scorePdf, onPage(scoreCell(n), ScoreBand));
        // The score is compared as it stands, without comparable(), so the sample has to hold it
        // in that form already. The two-argument arg() fills %2 and %3 in one pass, which keeps a
        // percent sign read from the page from being taken for a place marker.
        QVERIFY2(
            inCell == scores[n],
            qPrintable(QStringLiteral("scale %1: '%2' in the cell of '%3'").arg(n).arg(inCell, scores[n])));
    }
}

void TestReportPages::listsInTheirCells()
{
    const ScaleTexts rated5 = Sample::patternRated5();
    const ScaleTexts rated6 = Sample::patternRated6();
    for (int n = 0; n < ReportScaleCount; ++n) {
        // numbersIn() counts pages from 0 and PdfText::region() from 1; both defaults mean the
        // first page. A scale with an empty list must have no number at all in its cell.
        QCOMPARE(PdfText::numbersIn(m_listWords, onPage(listCell(n, 5), ListsBand)), numbersOf(rated5[n]));
        QCOMPARE(PdfText::numbersIn(m_listWords, onPage(listCell(n, 6), ListsBand)), numbersOf(rated6[n]));
    }
}

void TestReportPages::particularsInTheirBoxes_data()
{
    QTest::addColumn<bool>("scoreReport");
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<QString>("value");
    const DataRPrint s = Sample::scoreReport();
    const DR2 l = Sample::itemLists();
    // Boxes are in twips within the band of their own report. The five cells of the score report's
    // middle row touch one another: the date ends at 693 + 1134 = 1827, where education begins,
    // and so on to 6678. A value that strays therefore shows up in its neighbour's box.
    QTest::newRow("clinic name") << true << QRectF(630, 60, 6105, 900) << s.clinicName;
    QTest::newRow("first name") << true << QRectF(5481, 2331, 1197, 567) << s.firstName;
    QTest::newRow("last name") << true << QRectF(3969, 2331, 1512, 567) << s.lastName;
    QTest::newRow("age") << true << QRectF(3276, 2331, 693, 567) << s.age;
    QTest::newRow("education") << true << QRectF(1827, 2331, 1449, 567) << s.education;
    QTest::newRow("date") << true << QRectF(693, 2331, 1134, 567) << s.date;
    QTest::newRow("address") << true << QRectF(1134, 7875, 4977, 753) << s.address;
    QTest::newRow("lists: name") << false << QRectF(7631, 2520, 1890, 390) << l.firstName + " " + l.lastName;
    QTest::newRow("lists: age") << false << QRectF(6459, 2520, 585, 390) << l.age;
    QTest::newRow("lists: sex") << false << QRectF(5307, 2520, 585, 390) << l.sex;
    QTest::newRow("lists: marital status") << false << QRectF(4059, 2520, 681, 390) << l.marital;
    QTest::newRow("lists: education") << false << QRectF(816, 2520, 1926, 390) << l.education;
    QTest::newRow("lists: occupation") << false << QRectF(8208, 2910, 2214, 390) << l.occupation;
    // The date's box reaches 6 twips into the next heading's, whose last letter ends there.
    QTest::newRow("lists: date") << false << QRectF(6400, 2910, 1320, 390) << l.date;
    QTest::newRow("lists: unanswered count") << false << QRectF(3120, 2910, 1260, 390) << l.unanswered;
}

void TestReportPages::particularsInTheirBoxes()
{
    QFETCH(bool, scoreReport);
    QFETCH(QRectF, box);
    QFETCH(QString, value);
    const QString found = PdfText::region(scoreReport ? m_scorePdf : m_listsPdf,
                                          onPage(box, scoreReport ? ScoreBand : ListsBand));
    // The match is exact, so a piece of a neighbouring text fails it too. The expected value goes
    // through comparable() because the page text has, for one, Persian yeh turned into Arabic yeh.
    // A value broken over two lines would come back with a line break in it and not match.
    QCOMPARE(found, PdfText::comparable(value));
}

void TestReportPages::longListWrapsInsideItsCell_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("rating");
    QTest::addColumn<QString>("list");
    // True demands at least two lines; false demands nothing, and the list may then take one line
    // or more.
    QTest::addColumn<bool>("wraps");
    QTest::newRow("ss, every item rated 6") << 11 << 6 << listOf(138, 154) << true;
    QTest::newRow("ab, all 18 items rated 5") << 1 << 5 << listOf(10, 27) << true;
    QTest::newRow("vh, every item rated 5, smaller row font") << 8 << 5 << listOf(103, 116) << false;
    QTest::newRow("is, every item rated 6, last row") << 15 << 6 << listOf(191, 205) << false;
}

void TestReportPages::longListWrapsInsideItsCell()
{
    QFETCH(int, scale);
    QFETCH(int, rating);
    QFETCH(QString, list);
    QFETCH(bool, wraps);
    DR2 data = Sample::itemLists();
    // With all other lists emptied, any number found in the table must come from the list under
    // test, which the check over the whole table below depends on.
    for (int n = 0; n < ReportScaleCount; ++n)
        data.rated5[n] = data.rated6[n] = QString();
    (rating == 5 ? data.rated5 : data.rated6)[scale] = list;
    const QList<PdfText::Word> words = PdfText::words(pdf(Report(data), QStringLiteral("long.pdf")));

    const QRectF cell = onPage(listCell(scale, rating), ListsBand);
    // Equal lists mean that no item was lost, doubled or cut into two numbers on the way to the
    // page.
    QCOMPARE(PdfText::numbersIn(words, cell), numbersOf(list));
    // Nothing of the list spills out of its cell into the table.
    QCOMPARE(PdfText::numbersIn(words, onPage(QRectF(720, 3984, 7296, 7731), ListsBand)), numbersOf(list));
    QList<qreal> lineTops;
    for (const PdfText::Word& w : words) {
        if (cell.contains(w.box.center())) {
            // numbersIn() goes by the middle of a word, so a number hanging over the edge would
            // still have counted; here its whole box has to fit.
            QVERIFY2(cell.contains(w.box), qPrintable(w.text + QStringLiteral(" crosses its cell's edge")));
            bool known = false;
            // Tops less than 2 points apart belong to one line, since words on a line need not
            // have quite the same top. Tops of 300, 300.4 and 311.5 make two lines.
            for (qreal top : lineTops)
                known = known || qAbs(top - w.box.top()) < 2;
            if (!known)
                lineTops << w.box.top();
        }
    }
    if (wraps)
        QVERIFY2(lineTops.size() >= 2, "the list stays on one line");
    // Wrapped, not shrunk out of reach of the eye: no run of the list below 8 points.
    const QRectF table = onPage(QRectF(720, 3984, 7296, 7731), ListsBand);
    int runs = 0;
    for (const PdfText::Sized& run : PdfText::sized(m_dir.filePath(QStringLiteral("long.pdf")))) {
        // Only runs with a digit and with their middle inside the table are the list's; headings
        // and scale names may have other sizes.
        if (!table.contains(run.box.center()) || !run.text.contains(QRegularExpression(QStringLiteral("\\d"))))
            continue;
        ++runs;
        // Sizes arrive as whole numbers at threefold zoom, so they move in steps of a third of a
        // point: 24 reads as 8 and passes, 23 reads as 7.67 and fails the limit of 7.8.
        QVERIFY2(run.points >= 8 - 0.2,
                 qPrintable(QStringLiteral("'%1' at %2 points").arg(run.text).arg(run.points)));
    }
    // PdfText::sized() returns nothing when pdftohtml cannot be run, and the loop above would then
    // pass without having checked a single run.
    QVERIFY(runs > 0);
}

void TestReportPages::listHeadingsOnOneLine_data()
{
    QTest::addColumn<qreal>("left");
    QTest::addColumn<qreal>("right");
    // The same column edges as in listCell().
    QTest::newRow("rated 5") << qreal(4464) << qreal(8016);
    QTest::newRow("rated 6") << qreal(720) << qreal(4464);
}

// Each list heading reads on one line, above the rule under the headings.
void TestReportPages::listHeadingsOnOneLine()
{
    QFETCH(qreal, left);
    QFETCH(qreal, right);
    const QRectF headingCell = onPage(QRectF(left, 3312, right - left, 3984 - 3312), ListsBand);
    // The upper edge of the rule, 3984 - 7.5 = 3976.5 twips, comes to 259.075 points on the page.
    // Only the top of this box is used; its left edge and size do not matter.
    const qreal rule = onPage(QRectF(0, 3984 - RuleHalf, 1, 1), ListsBand).top();
    QList<PdfText::Word> heading;
    for (const PdfText::Word& w : m_listWords) {
        if (w.page == 0 && headingCell.contains(w.box.center()))
            heading << w;
    }
    QVERIFY(!heading.isEmpty());
    for (const PdfText::Word& w : heading) {
        // Every word is held against the first one found, with a point of play. A heading that
        // wrapped would have words a whole line lower.
        QVERIFY2(qAbs(w.box.top() - heading.first().box.top()) < 1,
                 qPrintable(w.text + QStringLiteral(" on a second line")));
        QVERIFY2(w.box.bottom() < rule, qPrintable(w.text + QStringLiteral(" on the rule")));
        QVERIFY2(headingCell.contains(w.box), qPrintable(w.text + QStringLiteral(" leaves its column")));
    }
}

void TestReportPages::logo_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<bool>("shown");
    QImage blue(60, 30, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QTest::newRow("BMP") << encoded(blue, "BMP") << true << true;
    QTest::newRow("ICO") << encoded(blue.scaled(32, 32), "ICO") << true << true;
    QTest::newRow("JPEG") << encoded(blue, "JPEG") << true << true;
    QTest::newRow("GIF") << BlueGif << true << true;
    QTest::newRow("flag not set") << encoded(blue, "BMP") << false << false;
    // From here on the flag is set but the bytes are not a picture the report shows. The page must
    // then come out without a logo, and without a dialog.
    QTest::newRow("no logo stored") << QByteArray() << true << false;
    QTest::newRow("bytes that are no picture") << QByteArray("not a picture at all") << true << false;
    // The length is given because the bytes contain a zero, where a plain C string would end after
    // seven of the fifteen.
    QTest::newRow("a GIF header over garbage") << QByteArray("GIF89a\x01\x00garbage", 15) << true << false;
    QTest::newRow("a PNG, which the logo tool never stores") << encoded(blue, "PNG") << true << false;
}

void TestReportPages::logo()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, flag);
    QFETCH(bool, shown);
    DR2 data = Sample::itemLists();
    data.logo = bytes;
    data.logoShown = flag;
    // Cleared before the report is built, so that the check at the end covers building, drawing
    // and writing this report and nothing from earlier rows.
    Dialogs::clearShown();
    const Report report(data);
    const QImage page = report.pageImage(0, 96);
    // The middle of the logo box, 1051, 749, 2079 x 1058 twips.
    const QColor middle = page.pixelColor(qRound((1051 + 2079 / 2.0) / 15), qRound((749 + 1058 / 2.0) / 15));
    // Limits in place of pure blue, because JPEG does not keep colours exactly.
    const bool blueThere = middle.blue() > 200 && middle.red() < 60 && middle.green() < 60;
    QCOMPARE(blueThere, shown);
    QVERIFY(report.writePdf(m_dir.filePath(QStringLiteral("logo.pdf"))).ok());
    QVERIFY(Dialogs::shown().isEmpty());
}

void TestReportPages::onePagePerRow_data()
{
    QTest::addColumn<bool>("scoreReport");
    QTest::addColumn<int>("rows");
    QTest::newRow("score report, one row") << true << 1;
    QTest::newRow("item-lists report, one row") << false << 1;
    QTest::newRow("item-lists report, two clinic rows") << false << 2;
}

void TestReportPages::onePagePerRow()
{
    QFETCH(bool, scoreReport);
    QFETCH(int, rows);
    DataRPrint s = Sample::scoreReport();
    DR2 l = Sample::itemLists();
    s.rows = l.rows = rows;
    const Report report = scoreReport ? Report(s) : Report(l);
    // run() and not layout(): comparable() trims each line, form feeds included, and the pages
    // could no longer be told apart.
    const QString text = PdfText::run(
        {QStringLiteral("-layout"), pdf(report, QStringLiteral("rows.pdf")), QStringLiteral("-")});
    // A form feed ends each page, the last one too, so two pages split into three parts, of which
    // the empty last one is skipped.
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QCOMPARE(pages.size(), rows);
    for (const QString& page : pages)
        QCOMPARE(PdfText::comparable(page), PdfText::comparable(pages.first()));
}

void TestReportPages::failedPdfLeavesFileAlone()
{
    const QString path = m_dir.filePath(QStringLiteral("kept.pdf"));
    {
        // The scope closes the file, so its text is on disk before writePdf() is given the same
        // path.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an earlier report");
    }
    DR2 none = Sample::itemLists();
    // No rows means no page to print, which makes the write fail although the path itself is good.
    none.rows = 0;
    const Result noPage = Report(none).writePdf(path);
    QVERIFY(!noPage.ok());
    QVERIFY(noPage.message().contains(QDir::toNativeSeparators(path)));
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("an earlier report"));
    // Closed before the path is written again below; the same object is then opened afresh to read
    // the new contents.
    kept.close();

    const QString nowhere = m_dir.filePath(QStringLiteral("no such folder/report.pdf"));
    const Result noFolder = Report(Sample::scoreReport()).writePdf(nowhere);
    QVERIFY(!noFolder.ok());
    QVERIFY(noFolder.message().contains(QDir::toNativeSeparators(nowhere)));
    // A failed write must not leave an empty or partial file behind.
    QVERIFY(!QFile::exists(nowhere));

    // The same file written in full replaces the earlier one.
    QVERIFY(Report(Sample::scoreReport()).writePdf(path).ok());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QVERIFY(kept.readAll().startsWith("%PDF"));
}

void TestReportPages::numbersDrawnLeftToRight_data()
{
    QTest::addColumn<bool>("scoreReport");
    QTest::addColumn<QString>("address"); // the clinic's address on the score report; empty: the sample's
    QTest::addColumn<QString>("left");    // drawn left of right, in one word
    QTest::addColumn<QString>("right");
    // The web address is too long to end the first line: it starts the second whole.
    const QString withWeb = QStringLiteral("خيابان نمونه، کوچه دوم، پلاک 12، "
                                           "www.markaz-khadamat-ravan-ara.example تلفن 555-0123");
    QTest::newRow("score report: telephone") << true << QString() << "555" << "0100";
    QTest::newRow("item-lists report: telephone") << false << QString() << "555" << "0100";
    QTest::newRow("score report: web address") << true << withWeb << "www.markaz-khadamat-ravan" << "ara.example";
    QTest::newRow("score report: telephone in the address") << true << withWeb << "555" << "0123";
}

// What a reader sees: where the parts of a number or an address lie on the page, not the order the
// extractor reads them in. The word is found whole, on one line, and its left half holds its first part.
void TestReportPages::numbersDrawnLeftToRight()
{
    QFETCH(bool, scoreReport);
    QFETCH(QString, address);
    QFETCH(QString, left);
    QFETCH(QString, right);
    DataRPrint score = Sample::scoreReport();
    if (!address.isEmpty())
        score.address = address;
    const QString file = scoreReport ? pdf(Report(score), QStringLiteral("order.pdf")) : m_listsPdf;
    // The parts are joined by the hyphen between them, so "555" and "0100" are looked for as
    // "555-0100". Finding that in one word shows that the number was neither broken over lines nor
    // split.
    const QString whole = left + QLatin1Char('-') + right;
    QRectF box;
    for (const PdfText::Word& w : PdfText::words(file)) {
        if (w.text.contains(whole))
            box = w.box;
    }
    QVERIFY2(!box.isNull(), qPrintable(whole + QStringLiteral(" is not one word on the page")));
    // Each half reaches a point beyond the word's outer edges but stops at its middle. A word from
    // 100 to 130 + 30 is read as 99 to 130 and 130 to 161.
    const QString leftHalf = PdfText::region(file, QRectF(box.left() - 1, box.top() - 1, box.width() / 2 + 1,
                                                          box.height() + 2));
    const QString rightHalf = PdfText::region(file, QRectF(box.center().x(), box.top() - 1,
                                                           box.width() / 2 + 1, box.height() + 2));
    // Only the first three and last three characters are looked for, as the cut may run through a
    // character in the middle. For 555-0100 the left half must have "555" and not "100", and the
    // right half the reverse; a number drawn in swapped order fails both.
    QVERIFY2(leftHalf.contains(left.left(3)) && !leftHalf.contains(right.right(3)), qPrintable(leftHalf));
    QVERIFY2(rightHalf.contains(right.right(3)) && !rightHalf.contains(left.left(3)), qPrintable(rightHalf));
}

// The orange tab behind the footer lines is whole: its rounded end lies inside the band, not cut off by the
// band's lower edge.
void TestReportPages::lowerTabInsideTheBand()
{
    const QImage band = Report(Sample::itemLists()).pageImage(0, 96);
    // White paper fails on its blue and black print on its red, so only the tab's colour passes.
    const auto orange = [](QColor c) { return c.red() > 200 && c.green() > 120 && c.green() < 190 && c.blue() < 110; };
    // Left of the footer's words, inside the tab.
    const int x = band.width() * 3 / 10;
    QVERIFY2(orange(band.pixelColor(x, band.height() - 12)), qPrintable(band.pixelColor(x, band.height() - 12).name()));
    // The last two pixel rows must be free of orange. A tab cut off by the band's edge would still
    // be orange there.
    for (int y = band.height() - 2; y < band.height(); ++y)
        QVERIFY2(!orange(band.pixelColor(x, y)), qPrintable(band.pixelColor(x, y).name()));
}

void TestReportPages::longValueShortenedAtItsEnd_data()
{
    QTest::addColumn<bool>("scoreReport");
    QTest::addColumn<QRectF>("cell");
    // The same boxes as for these values in particularsInTheirBoxes_data(); they have to change
    // together.
    QTest::newRow("score report: last name") << true << QRectF(3969, 2331, 1512, 567);
    QTest::newRow("item-lists report: name") << false << QRectF(7631, 2520, 1890, 390);
}

// A value too long for its cell keeps its first letters and ends in "…" inside the cell.
void TestReportPages::longValueShortenedAtItsEnd()
{
    QFETCH(bool, scoreReport);
    QFETCH(QRectF, cell);
    // Eighty letters: more than two lines of the score report's cell at 7 points.
    const QString last = QStringLiteral("طباطبايي اصفهاني نژاد کاظمي شيراز زادگان").repeated(2);
    DataRPrint score = Sample::scoreReport();
    score.lastName = last;
    DR2 lists = Sample::itemLists();
    // Name and surname share one cell on this report. Without a first name the cell starts with
    // the long surname, whose first word is looked for below.
    lists.firstName.clear();
    lists.lastName = last;
    const QString file =
        pdf(scoreReport ? Report(score) : Report(lists), QStringLiteral("long.pdf"));
    const QSizeF band = scoreReport ? ScoreBand : ListsBand;
    const QString inCell = PdfText::region(file, onPage(cell, band));
    // comparable() normalises to compatibility form, which spells the single ellipsis character as
    // three full stops.
    QVERIFY2(inCell.endsWith(QStringLiteral("...")), qPrintable(inCell)); // "…" as the extractor gives it
    QVERIFY2(inCell.contains(PdfText::comparable(QStringLiteral("طباطبايي"))), qPrintable(inCell));
    // Nothing of it outside the cell.
    const QString below = PdfText::region(file, onPage(QRectF(cell.left(), cell.bottom(), cell.width(), 200), band));
    QVERIFY2(!below.contains(PdfText::comparable(QStringLiteral("کاظمي"))), qPrintable(below));
}

// Supplies main() with the application object that fonts and painting need. The moc include after
// it is required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestReportPages)
#include "test_reportpages.moc"
