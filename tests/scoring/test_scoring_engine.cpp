/*
 * Checks how 205 stored answers are scored into sixteen scales, and the bar and percent arithmetic
 * behind the three charts, without opening a window. Rows of answer texts pass through record()
 * into ExamineeAnswers and on to ScoreExaminee(), and the sheet is compared with figures worked
 * out beforehand in the _data slots. For random mixes of answers, scoredAsTexts() recomputes the
 * sheet from the texts alone and serves as the yardstick. Items count from 1 and scales from 0,
 * while the QStringLists of answers count from 0, so a[154] is item 155.
 */
#include "ChartMath.h"
#include "ScoringEngine.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>

using namespace Scoring;

namespace {
// 205 stored values, every item holding the same text.
QStringList uniform(const QString& value)
{
    return QStringList(ItemCount, value);
}

// The answers as the examinee store reads 205 stored texts.
ExamineeAnswers record(const QStringList& values)
{
    // Needs a list of 205 texts, since at() asserts on an index beyond the end. Each text goes
    // through StoredAnswer::fromText, so the tests meet the same kinds of answer that stored text
    // produces.
    ExamineeAnswers a;
    for (int item = 1; item <= ItemCount; ++item)
        a.set(item, StoredAnswer::fromText(values.at(item - 1)));
    return a;
}

// The sheet worked out the plain way, from each answer's text alone: what the kinds of stored answers must
// come to.
ScoreSheet scoredAsTexts(const ExamineeAnswers& answers)
{
    ScoreSheet sheet;
    // The braces zero the sums; without them the += below would start from indeterminate values.
    std::array<double, ScaleCount> sums{};
    for (int item = 1; item <= ItemCount; ++item) {
        const StoredValue v = ReadStoredValue(answers.at(item).text());
        // Used as an index without a check. That holds because items 1 to 205 each belong to a
        // scale; outside that range ScaleOfItem gives -1.
        const int k = Questionnaire::ScaleOfItem(item);
        sums[k] += v.value;
        // An unanswered item is listed and counted, and it can never reach the lists of 5s and 6s.
        // Those compare the value exactly, so a value between 5 and 6 is in neither list though it
        // still counts in the sum.
        if (!v.answered) {
            sheet.unanswered += QStringLiteral(" %1  ").arg(item);
            ++sheet.unansweredCount;
        } else if (v.value == 5 || v.value == 6) {
            (v.value == 5 ? sheet.rated5 : sheet.rated6)[k] += QStringLiteral(" %1,").arg(item);
        }
    }
    // Rounding comes once a scale, after the adding. Three values of 5.6 would sum to 16.8 and
    // give 17, where rounding each first would give 18.
    for (int k = 0; k < ScaleCount; ++k) {
        sheet.raw[k] = int(std::lround(sums[k]));
        sheet.percentage[k] = PercentageScore(k, sheet.raw[k]);
    }
    return sheet;
}

// The test table holds its expected scores as QList<int>, and QCOMPARE wants both sides of one
// type, so the sheet's array is copied into a list.
QList<int> rawOf(const std::array<int, ScaleCount>& raw)
{
    return QList<int>(raw.begin(), raw.end());
}

QStringList listsOf(const std::array<QString, ScaleCount>& lists)
{
    return QStringList(lists.begin(), lists.end());
}

// With every answer at 1 a scale's raw score equals its number of items, which is why the result
// serves below as the expected scores of a sheet of ones.
QList<int> itemCounts()
{
    QList<int> out;
    for (const Scale& s : ScaleTable)
        out << s.itemCount;
    return out;
}

// Sixteen null strings. QString compares null and empty as equal, so this matches a sheet whose
// lists were never written to.
const QStringList NoLists(ScaleCount);
const QList<int> Ones = itemCounts();
} // namespace

// Qt Test runs the private slots in the order declared and calls a slot ending in _data first, to
// fill the table its namesake then runs through row by row. The class keeps no state, so no test
// depends on an earlier one.
class TestScoringEngine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void scaleTable();
    void scoring_data();
    void scoring();
    void textForms();
    void sheetOfStoredAnswers();
    void storedAnswersScoredAsTheirText();
    void readingStoredValues();
    void chart1BarTop_data();
    void chart1BarTop();
    void chart2BarWidth_data();
    void chart2BarWidth();
    void chart3Percent_data();
    void chart3Percent();
};

void TestScoringEngine::scaleTable()
{
    QStringList codes;
    QList<int> maxima;
    for (const Scale& s : ScaleTable) {
        codes << s.code.toString();
        maxima << s.maximum;
    }
    // The order is part of the contract: scores, percentages and lists are arrays indexed by a
    // scale's place in this table.
    QCOMPARE(codes.join(' '), QStringLiteral("ed ab ma si ds su fa di vh em sb ss ei us et is"));
    // Each maximum is six times the scale's item count: ed has 9 items and so 54, ab has 18 and so
    // 108.
    QCOMPARE(maxima, (QList<int>{54, 108, 102, 60, 90, 54, 54, 90, 84, 66, 60, 102, 54, 96, 66, 90}));
    QCOMPARE(ScaleTable[8].caption.toString(), QStringLiteral("vh/ آسيب پذيري در برابر ضرر و بيماري"));
    QCOMPARE(ScaleTable[15].caption.toString(), QStringLiteral("is /خويشتن داري - خودانضباطي ناکافي"));
    // The last scale has a chart caption of its own, without blanks around the hyphen; the next
    // check takes a scale whose two captions are the same.
    QCOMPARE(ScaleTable[15].chartCaption.toString(), QStringLiteral("is /خويشتن داري-خودانضباطي ناکافي"));
    QCOMPARE(ScaleTable[4].chartCaption, ScaleTable[4].caption);
    // Both sides of a border: 154 closes ss and 155 opens ei, whose nine items end at 163. The two
    // calls with 0 and 206 lie just outside the questionnaire.
    QCOMPARE(Questionnaire::ScaleOfItem(154), 11);
    QCOMPARE(Questionnaire::ScaleOfItem(155), 12);
    QCOMPARE(Questionnaire::ScaleOfItem(164), 13);
    QCOMPARE(Questionnaire::ScaleOfItem(205), 15);
    QCOMPARE(Questionnaire::ScaleOfItem(0), -1);
    QCOMPARE(Questionnaire::ScaleOfItem(206), -1);
}

void TestScoringEngine::scoring_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QList<int>>("raw");
    QTest::addColumn<QStringList>("rated5");
    QTest::addColumn<QStringList>("rated6");
    QTest::addColumn<QString>("unanswered");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("edPercent");

    // ed holds nine 1s, so its percentage is 9 * 100 / 54, about 16.67.
    QTest::newRow("all 1") << uniform("1") << Ones << NoLists << NoLists << QString() << 0 << 900.0 / 54;

    QList<int> maxima;
    QStringList full;
    for (const Scale& s : ScaleTable) {
        maxima << s.maximum;
        QString list;
        for (int item = s.firstItem; item <= s.lastItem; ++item)
            list += QStringLiteral(" %1,").arg(item);
        full << list;
    }
    // Guards the expected lists themselves: they are built by a loop, and a slip there would
    // otherwise be blamed on the engine.
    QCOMPARE(full.first(), QStringLiteral(" 1, 2, 3, 4, 5, 6, 7, 8, 9,"));
    QTest::newRow("all 6") << uniform("6") << maxima << NoLists << full << QString() << 0 << 100.0;

    {
        QStringList a = uniform("1");
        // Index 154 is item 155, the first of ei: eight 1s and a 6 make 14. Counted one scale too
        // early it would lift ss from 17 to 22.
        a[154] = "6";
        QList<int> raw = Ones;
        raw[12] = 14; // ei; ss keeps its 17
        QStringList six = NoLists;
        six[12] = " 155,";
        QTest::newRow("155 in ei") << a << raw << NoLists << six << QString() << 0 << 900.0 / 54;
    }
    {
        QStringList a = uniform("5");
        // Item 7 is left empty, so ed keeps eight 5s, 40 of 54 or about 74.07 percent. The maximum
        // stays 54: an unanswered item does not shrink it.
        a[6] = "";
        QList<int> raw;
        QStringList five;
        for (const Scale& s : ScaleTable) {
            raw << 5 * s.itemCount;
            QString list;
            for (int item = s.firstItem; item <= s.lastItem; ++item)
                list += QStringLiteral(" %1,").arg(item);
            five << list;
        }
        raw[0] = 40;
        five[0] = " 1, 2, 3, 4, 5, 6, 8, 9,";
        QTest::newRow("7 empty, all 5") << a << raw << five << NoLists << QString(" 7  ") << 1 << 4000.0 / 54;
    }
    {
        QString all;
        for (int item = 1; item <= ItemCount; ++item)
            all += QStringLiteral(" %1  ").arg(item);
        QTest::newRow("nothing answered") << QStringList(ItemCount, QString()) << QList<int>(ScaleCount, 0)
                                          << NoLists << NoLists << all << 205 << 0.0;
    }
    {
        QStringList a = uniform("1");
        // Item 10, the first of ab, falls from 1 to 0, hence 17 for 18. The unanswered list stays
        // empty because a stored 0 is an answer.
        a[9] = "0";
        QList<int> raw = Ones;
        raw[1] = 17;
        QTest::newRow("a 0 is answered") << a << raw << NoLists << NoLists << QString() << 0 << 900.0 / 54;
    }
    {
        QStringList a = uniform("1");
        // Neither "x" nor a single blank is a number, and yet both are answers: ab loses two
        // points, 18 to 16, and nothing is listed as unanswered.
        a[9] = "x";
        a[10] = " ";
        QList<int> raw = Ones;
        raw[1] = 16;
        QTest::newRow("no number counts 0") << a << raw << NoLists << NoLists << QString() << 0 << 900.0 / 54;
    }
    {
        QStringList a = uniform("1");
        for (int i = 0; i < 9; ++i)
            a[i] = "3";
        QList<int> raw = Ones;
        raw[0] = 27;
        QTest::newRow("27 on ed") << a << raw << NoLists << NoLists << QString() << 0 << 50.0;
        // The row above keeps its own copy of the list, so it can be altered for the next one: two
        // 4s and seven 3s give 29, or 29 * 100 / 54 = 53.7037 percent.
        a[0] = "4";
        a[1] = "4";
        raw[0] = 29;
        QTest::newRow("29 on ed") << a << raw << NoLists << NoLists << QString() << 0 << 53.703703703703702;
    }
}

void TestScoringEngine::scoring()
{
    QFETCH(QStringList, answers);
    QFETCH(QList<int>, raw);
    QFETCH(QStringList, rated5);
    QFETCH(QStringList, rated6);
    QFETCH(QString, unanswered);
    QFETCH(int, count);
    QFETCH(double, edPercent);

    const ScoreSheet sheet = ScoreExaminee(record(answers));
    QCOMPARE(rawOf(sheet.raw), raw);
    QCOMPARE(listsOf(sheet.rated5), rated5);
    QCOMPARE(listsOf(sheet.rated6), rated6);
    QCOMPARE(sheet.unanswered, unanswered);
    QCOMPARE(sheet.unansweredCount, count);

    // QCOMPARE allows doubles a tiny relative difference. The checks below use == because a full
    // scale and half of ed must come out as exactly 100 and 50.
    QCOMPARE(PercentageScore(0, sheet.raw[0]), edPercent);
    if (QByteArray(QTest::currentDataTag()) == "all 6") {
        for (int k = 0; k < ScaleCount; ++k)
            QVERIFY(PercentageScore(k, sheet.raw[k]) == 100.0);
    }
    if (QByteArray(QTest::currentDataTag()) == "27 on ed")
        QVERIFY(PercentageScore(0, 27) == 50.0);
}

void TestScoringEngine::textForms()
{
    QStringList a = uniform("1");
    a[2] = "5";
    a[6] = "5";
    // One null and one empty text: both must count as unanswered.
    a[11] = QString();
    a[149] = "";
    const ScoreSheet sheet = ScoreExaminee(record(a));
    QCOMPARE(sheet.rated5[0], QStringLiteral(" 3, 7,"));
    // The sizes pin the blanks: " 3, 7," is 6 characters, and " 12  " with " 150  " makes 5 + 6 =
    // 11.
    QCOMPARE(sheet.rated5[0].size(), 6);
    QCOMPARE(sheet.unanswered, QStringLiteral(" 12   150  "));
    QCOMPARE(sheet.unanswered.size(), 11);
    QCOMPARE(RawScoreText(27), QStringLiteral("27"));
    QCOMPARE(RawScoreText(0), QStringLiteral("0"));
    QCOMPARE(RawScoreText(108), QStringLiteral("108"));
}

// The sheet of answers as the examinee store reads them follows the same rules: each answer counted as the
// text it is stored as, percentages of each scale's maximum.
void TestScoringEngine::sheetOfStoredAnswers()
{
    ExamineeAnswers answers;
    for (int item = 1; item <= ItemCount; ++item)
        answers.set(item, StoredAnswer::rated(1));
    answers.set(1, StoredAnswer::rated(6));
    answers.set(2, StoredAnswer::zero());
    answers.set(3, StoredAnswer());
    answers.set(4, StoredAnswer::fromText(" 5")); // read as 5, as the engine reads stored text
    answers.set(155, StoredAnswer::fromText("x"));
    const ScoreSheet sheet = ScoreExaminee(answers);
    // Items 1 to 9 in turn: 6, a zero, an unanswered one counting 0, the text " 5" read as 5, and
    // five 1s, together 16.
    QCOMPARE(sheet.raw[0], 6 + 0 + 0 + 5 + 5);
    QCOMPARE(sheet.rated6[0], QStringLiteral(" 1,"));
    QCOMPARE(sheet.rated5[0], QStringLiteral(" 4,"));
    QCOMPARE(sheet.unanswered, QStringLiteral(" 3  "));
    QCOMPARE(sheet.unansweredCount, 1);
    // Eight 1s; the "x" at item 155 adds nothing and is not listed as unanswered either.
    QCOMPARE(sheet.raw[12], 8);
    QCOMPARE(sheet.percentage[0], 16 * 100.0 / 54);
    QCOMPARE(sheet.percentage[15], 100.0 / 6);
}

// The sheet of stored answers takes each answer's value from its kind; it must be the sheet of their texts
// for every mix of kinds.
void TestScoringEngine::storedAnswersScoredAsTheirText()
{
    // Besides the plain ratings there are texts with a blank, a sign, a fraction or a leading
    // zero, and numbers out of range, where scoring by kind and scoring by text could part.
    const QString texts[] = {"", "0", "1", "2", "3", "4", "5", "6", "x", " 5", "7", "5.6", "-2", "06"};
    // The fixed seed makes each run draw the same 200 sheets, so a failure can be repeated.
    QRandomGenerator random(2026);
    for (int round = 0; round < 200; ++round) {
        ExamineeAnswers answers;
        for (int item = 1; item <= ItemCount; ++item)
            answers.set(item, StoredAnswer::fromText(texts[random.bounded(int(std::size(texts)))]));
        const ScoreSheet fast = ScoreExaminee(answers);
        const ScoreSheet plain = scoredAsTexts(answers);
        QCOMPARE(fast.raw, plain.raw);
        // std::array has no tolerant comparison in QCOMPARE, so these percentages must be equal to
        // the last bit.
        QCOMPARE(fast.percentage, plain.percentage);
        QCOMPARE(fast.rated5, plain.rated5);
        QCOMPARE(fast.rated6, plain.rated6);
        QCOMPARE(fast.unanswered, plain.unanswered);
        QCOMPARE(fast.unansweredCount, plain.unansweredCount);
    }
}

void TestScoringEngine::readingStoredValues()
{
    QCOMPARE(ReadStoredValue(QString()).answered, false);
    QCOMPARE(ReadStoredValue("").answered, false);
    QCOMPARE(ReadStoredValue("0").answered, true);
    QCOMPARE(ReadStoredValue("0").value, 0.0);
    QCOMPARE(ReadStoredValue("6").value, 6.0);
    // Text that is no number has the same value as an empty one, 0; only the answered flag tells
    // them apart.
    QCOMPARE(ReadStoredValue("x").answered, true);
    QCOMPARE(ReadStoredValue("x").value, 0.0);
}

void TestScoringEngine::chart1BarTop_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<double>("top");
    QTest::newRow("0 on the base line") << "0" << 6015.0;
    // The base line lies at 6015 and a point is worth 36.12: 6015 - 27 * 36.12 = 5039.76. Text
    // that is no number, empty text and negative numbers all stay on the base line.
    QTest::newRow("27 meets the ed cut-off") << "27" << 5039.76;
    QTest::newRow("108, highest raw score") << "108" << 2114.04;
    QTest::newRow("110 reaches the top tick") << "110" << 2041.8;
    QTest::newRow("typed text") << "abc" << 6015.0;
    QTest::newRow("empty") << "" << 6015.0;
    QTest::newRow("negative") << "-5" << 6015.0;
}

void TestScoringEngine::chart1BarTop()
{
    QFETCH(QString, box);
    QFETCH(double, top);
    QCOMPARE(ChartMath::Chart1BarTop(box), top);
    QCOMPARE(ChartMath::Chart1BarHeight(box), 6015 - top);
    // The bar for 27 has to meet the cut-off line at 5040 to within half a unit.
    if (box == "27")
        QVERIFY(qAbs(ChartMath::Chart1BarTop(box) - 5040) < 0.5);
}

void TestScoringEngine::chart2BarWidth_data()
{
    QTest::addColumn<QString>("score");
    QTest::addColumn<double>("width");
    QTest::newRow("0") << "0" << 0.0;
    QTest::newRow("50") << "50" << 3000.0;
    // Sixty units a point, whatever the scale's maximum: 54 * 60 = 3240.
    QTest::newRow("54") << "54" << 3240.0;
    QTest::newRow("108") << "108" << 6480.0;
    QTest::newRow("no number") << "x" << 0.0;
}

void TestScoringEngine::chart2BarWidth()
{
    QFETCH(QString, score);
    QFETCH(double, width);
    QCOMPARE(ChartMath::Chart2BarWidth(score), width);
}

void TestScoringEngine::chart3Percent_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("score");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("width");
    QTest::newRow("0 is a lone point") << 0 << "0"
                                       << "." << 0.0;
    QTest::newRow("54 on ed") << 0 << "54"
                              << "100." << 6000.0;
    // The width follows the text shown, not the exact percentage: 53.7 * 60 = 3222, where 53.7037
    // would give about 3222.2. Likewise 33.33 gives 1999.8 and not 2000.
    QTest::newRow("29 on ed") << 0 << "29"
                              << "53.7" << 3222.0;
    QTest::newRow("27 on ed") << 0 << "27"
                              << "50." << 3000.0;
    QTest::newRow("30 on is") << 15 << "30"
                              << "33.33" << 1999.8;
    // 3 of 96 is 3.125, a tie at the second decimal that goes up to 3.13. The next row, 1 of 108,
    // shows that a percentage below 1 is written without its leading zero.
    QTest::newRow("3 on us rounds half up") << 13 << "3"
                                            << "3.13" << 187.8;
    QTest::newRow("1 on ab") << 1 << "1"
                             << ".93" << 55.8;
    QTest::newRow("108 on ab") << 1 << "108"
                               << "100." << 6000.0;
}

void TestScoringEngine::chart3Percent()
{
    QFETCH(int, scale);
    QFETCH(QString, score);
    QFETCH(QString, shown);
    QFETCH(double, width);
    QCOMPARE(ChartMath::Chart3PercentText(scale, score), shown);
    // The width is computed from the expected text, so a wrong text above does not hide or cause a
    // wrong width here.
    QCOMPARE(ChartMath::Chart3BarWidth(shown), width);
    QCOMPARE(ChartMath::PercentText(0.05), QStringLiteral(".05"));
    QCOMPARE(ChartMath::PercentText(0.5), QStringLiteral(".5"));
    QCOMPARE(ChartMath::PercentText(1234.5), QStringLiteral("1234.5"));
}

// Runs without an application object, so tests added here must not need widgets or an event loop.
QTEST_APPLESS_MAIN(TestScoringEngine)
#include "test_scoring_engine.moc"
