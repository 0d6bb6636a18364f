/*
 * Tests the response quality indices computed from one administration: longest run of equal
 * answers, number of responses, spread, even-odd agreement and answering times. It also covers the
 * steps after them: formatting a value to two decimals, flagging indices that pass a threshold,
 * and reading a threshold from typed text. Answers are written as lists of 205 texts and changed
 * by small helpers, so that empty and invalid texts go through the same conversion as valid ones.
 * Each test is a table of rows with expected values worked out by hand, where an invalid QVariant
 * means that no value is expected.
 */
#include "ResponseQuality.h"

#include <QtTest>

#include <cmath>

using namespace Scoring;

namespace {

// 205 stored texts, item 1 first.
ExamineeAnswers answersOf(const QStringList& texts)
{
    // value() yields an empty string past the end of the list, so a shorter list leaves its last
    // items unanswered.
    ExamineeAnswers a;
    for (int item = 1; item <= Questionnaire::ItemCount; ++item)
        a.set(item, StoredAnswer::fromText(texts.value(item - 1)));
    return a;
}

QStringList uniform(const QString& text)
{
    return QStringList(Questionnaire::ItemCount, text);
}

// Takes the list by value, so the caller's list stays as it was and calls can be nested. item
// counts from 1 and has to exist in the list.
QStringList with(QStringList texts, int item, const QString& text)
{
    texts[item - 1] = text;
    return texts;
}

// The scale's items answered by position: odd for its first, third, ... item, even for the others.
QStringList byPosition(QStringList texts, int scale, int odd, int even)
{
    // The position counts within the scale, not within the questionnaire: ab starts at item 10,
    // and that item is its first, so it gets the odd value.
    const Questionnaire::Scale& s = Questionnaire::Scales[scale];
    for (int item = s.firstItem; item <= s.lastItem; ++item)
        texts[item - 1] = QString::number((item - s.firstItem) % 2 == 0 ? odd : even);
    return texts;
}

// An invalid QVariant, which compareOptional reads as an index that must have no value. It differs
// from QVariant(0.0), which expects a real zero.
QVariant empty()
{
    return QVariant();
}

// A failed QVERIFY2 returns from this helper only; the failure is recorded and the calling test
// goes on, so one row can report several wrong indices.
void compareOptional(const std::optional<double>& got, const QVariant& expected, const char* what)
{
    if (!expected.isValid()) {
        QVERIFY2(!got,
                 qPrintable(QStringLiteral("%1 should be empty, is %2").arg(what).arg(got.value_or(0))));
        return;
    }
    QVERIFY2(got, qPrintable(QStringLiteral("%1 is empty").arg(what)));
    QVERIFY2(
        std::abs(*got - expected.toDouble()) < 1e-9,
        qPrintable(
            QStringLiteral("%1 is %2, not %3").arg(what).arg(*got, 0, 'g', 15).arg(expected.toDouble())));
}

} // namespace

class TestResponseQuality : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void indices_data();
    void indices();
    void times_data();
    void times();
    void twoDecimals_data();
    void twoDecimals();
    void review_data();
    void review();
    void readThreshold_data();
    void readThreshold();
};

void TestResponseQuality::indices_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("longString");
    QTest::addColumn<int>("responses");
    QTest::addColumn<QVariant>("irv");
    QTest::addColumn<QVariant>("evenOdd");

    const QStringList none = uniform(QString());
    // Scales ed, ab, ma answered by position, all others empty. Odd-position means 1, 2, 3 against even
    // ones 2, 2, 5: deviations (-1, 0, 1) and (-1, -1, 2), so r = 3 / sqrt(2 × 6) = sqrt(3) / 2, and
    // 2r / (1 + r) = 2 sqrt(3) / (2 + sqrt(3)) = 4 sqrt(3) - 6. The 18 items of ab are one run of 2.
    // Responses: five 1s and four 2s, eighteen 2s, nine 3s and eight 5s; sum 116, squares 374, n 44.
    const QStringList worked = byPosition(byPosition(byPosition(none, 0, 1, 2), 1, 2, 2), 2, 3, 5);
    // The sample SD over the 44 responses taken together, by n × squares less the squared sum,
    // over n(n - 1): 3000 / 1892, whose root is about 1.259.
    const double workedIrv = std::sqrt((44.0 * 374 - 116.0 * 116) / (44.0 * 43));

    // A run and a count can be 0, but a spread needs at least two responses, so the first two rows
    // expect it empty.
    QTest::newRow("no responses") << none << 0 << 0 << empty() << empty();
    QTest::newRow("one response") << with(none, 1, QStringLiteral("2")) << 1 << 1 << empty() << empty();
    // Equal answers give a spread of exactly 0, which is a value. The even-odd index is empty
    // instead, as the scale means do not vary and no correlation exists.
    QTest::newRow("all one value") << uniform(QStringLiteral("4")) << 205 << 205 << QVariant(0.0) << empty();
    // Every scale's halves are 1 against 6 or 6 against 1 as its first item is odd or even: r = -1.
    QStringList alternating;
    // With r = -1 the correction 2r / (1 + r) would divide by 0, so the row below expects no
    // value.
    for (int item = 1; item <= Questionnaire::ItemCount; ++item)
        alternating << (item % 2 ? QStringLiteral("1") : QStringLiteral("6"));
    // 103 ones and 102 sixes: sum 715, squares 3775.
    QTest::newRow("alternating 1 and 6")
        << alternating << 1 << 205 << QVariant(std::sqrt((205.0 * 3775 - 715.0 * 715) / (205.0 * 204)))
        << empty();
    // The empty item splits the answers into runs of 99 and 105. It ends a run and is not bridged,
    // even though the same answer follows.
    QTest::newRow("run broken by an empty item")
        << with(uniform(QStringLiteral("3")), 100, QString()) << 105 << 204 << QVariant(0.0) << empty();
    // A typed 0 is no response either: 49 equal answers come before it and 155 after.
    QTest::newRow("run broken by a 0") << with(uniform(QStringLiteral("4")), 50, QStringLiteral("0")) << 155
                                       << 204 << QVariant(0.0) << empty();
    // Only the exact texts count: neither 7 nor a 5 with a blank before it is a response, which
    // leaves runs of 149 and 54.
    QTest::newRow("other text is no response")
        << with(with(uniform(QStringLiteral("5")), 150, QStringLiteral("7")), 151, QStringLiteral(" 5"))
        << 149 << 203 << QVariant(0.0) << empty();
    // The expected agreement is about 0.928.
    QTest::newRow("even-odd worked by hand")
        << worked << 18 << 44 << QVariant(workedIrv) << QVariant(4 * std::sqrt(3.0) - 6);
    // si answered on its odd positions only: its even half has no response, so it stays out of r.
    QStringList oneHalf = worked;
    // These are the first, third, up to the ninth item of si. The items between them stay empty,
    // so the 6s form no run longer than 1.
    for (int item = 45; item <= 53; item += 2)
        oneHalf[item - 1] = QStringLiteral("6");
    // Five 6s more: sum 146, squares 554, n 49.
    QTest::newRow("a scale with one half unanswered is left out")
        << oneHalf << 18 << 49 << QVariant(std::sqrt((49.0 * 554 - 146.0 * 146) / (49.0 * 48)))
        << QVariant(4 * std::sqrt(3.0) - 6);
    // Means 1, 2, 3 against 3, 2, 2: r = -sqrt(3) / 2, corrected far below -1.
    // Five 1s, four 3s, eighteen 2s, nine 3s, eight 2s: sum 96, squares 226, n 44.
    QTest::newRow("strongly negative, clamped to -1")
        << byPosition(byPosition(byPosition(none, 0, 1, 3), 1, 2, 2), 2, 3, 2) << 18 << 44
        << QVariant(std::sqrt((44.0 * 226 - 96.0 * 96) / (44.0 * 43))) << QVariant(-1.0);
    // Five 1s, four 2s, nine 3s and nine 5s: sum 85, squares 327, n 27. A correlation over two
    // points would be 1 or -1 whatever the answers, and three scales are the fewest for which a
    // row here expects a value.
    QStringList twoScales = byPosition(byPosition(none, 0, 1, 2), 1, 3, 5);
    QTest::newRow("two scales are too few")
        << twoScales << 1 << 27 << QVariant(std::sqrt((27.0 * 327 - 85.0 * 85) / (27.0 * 26))) << empty();
    // The even means all 4: no variance in that list.
    QTest::newRow("no variance in one list")
        << byPosition(byPosition(byPosition(none, 0, 1, 4), 1, 2, 4), 2, 3, 4) << 1 << 44
        << QVariant(std::sqrt((44.0 * 458 - 134.0 * 134) / (44.0 * 43))) << empty();
}

void TestResponseQuality::indices()
{
    QFETCH(QStringList, texts);
    QFETCH(int, longString);
    QFETCH(int, responses);
    QFETCH(QVariant, irv);
    QFETCH(QVariant, evenOdd);

    const QualityIndices q = ResponseQuality(answersOf(texts));
    QCOMPARE(q.longString, longString);
    QCOMPARE(q.responses, responses);
    compareOptional(q.irv, irv, "IRV");
    compareOptional(q.evenOdd, evenOdd, "EvenOdd");
    // No times were passed, so both time indices must be empty rather than 0.
    QVERIFY(!q.medianSeconds);
    QVERIFY(!q.fastItems);
}

void TestResponseQuality::times_data()
{
    // Pairs of item number and seconds.
    QTest::addColumn<ItemSeconds>("times");
    QTest::addColumn<QVariant>("median");
    QTest::addColumn<int>("fast");

    // Sorted they are 1.5, 2, 3 and 10, so the median is (2 + 3) / 2. Only 1.5 lies below 2
    // seconds.
    QTest::newRow("even count: mean of the middle two, 2 s is not fast")
        << ItemSeconds{{1, 1.5}, {2, 3.0}, {3, 2.0}, {4, 10.0}} << QVariant(2.5) << 1;
    // The middle one of 0.5, 1.9 and 5; the first two are under 2 seconds.
    QTest::newRow("odd count") << ItemSeconds{{7, 1.9}, {8, 5.0}, {205, 0.5}} << QVariant(1.9) << 2;
    QTest::newRow("times of no item and clock faults left out")
        << ItemSeconds{{0, 1.0}, {206, 1.0}, {5, -3.0}, {6, std::nan("")}, {9, 4.0}} << QVariant(4.0) << 0;
    // Here -1 is a marker in the table for a count that must be empty, as opposed to 0 fast items.
    QTest::newRow("no item timed") << ItemSeconds{} << empty() << -1;
}

void TestResponseQuality::times()
{
    QFETCH(ItemSeconds, times);
    QFETCH(QVariant, median);
    QFETCH(int, fast);

    // The same answer for each item gives a known run and count, checked below.
    const QualityIndices q = ResponseQuality(answersOf(uniform(QStringLiteral("2"))), times);
    compareOptional(q.medianSeconds, median, "MedianSeconds");
    if (fast < 0)
        QVERIFY(!q.fastItems);
    else
        QCOMPARE(q.fastItems.value_or(-1), fast);
    // Times change no other index.
    QCOMPARE(q.longString, 205);
    QCOMPARE(q.responses, 205);
}

void TestResponseQuality::twoDecimals_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    // Halves exact in binary: away from zero, not to even.
    QTest::newRow("half up") << QVariant(0.125) << QStringLiteral("0.13");
    QTest::newRow("half down") << QVariant(-0.125) << QStringLiteral("-0.13");
    // Rounding gives a negative zero, whose sign must not reach the text.
    QTest::newRow("a small negative is no -0.00") << QVariant(-0.001) << QStringLiteral("0.00");
    QTest::newRow("trailing zeros") << QVariant(-1.0) << QStringLiteral("-1.00");
    QTest::newRow("empty") << empty() << QString();
}

void TestResponseQuality::twoDecimals()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QCOMPARE(TwoDecimals(value.isValid() ? std::optional<double>(value.toDouble()) : std::nullopt), text);
}

void TestResponseQuality::review_data()
{
    QTest::addColumn<int>("longString");
    QTest::addColumn<QVariant>("irv");
    QTest::addColumn<QVariant>("evenOdd");
    QTest::addColumn<QVariant>("fastItems");
    QTest::addColumn<QString>("flags"); // LongString, IRV, EvenOdd, FastItems

    // A value equal to its threshold is not flagged. The run and the fast items are flagged above
    // theirs, the other two below.
    QTest::newRow("at every threshold") << 18 << QVariant(0.5) << QVariant(0.3) << QVariant(20) << "0000";
    QTest::newRow("past every threshold") << 19 << QVariant(0.49) << QVariant(0.29) << QVariant(21) << "1111";
    QTest::newRow("empty indices are not flagged") << 0 << empty() << empty() << empty() << "0000";
}

void TestResponseQuality::review()
{
    QFETCH(int, longString);
    QFETCH(QVariant, irv);
    QFETCH(QVariant, evenOdd);
    QFETCH(QVariant, fastItems);
    QFETCH(QString, flags);

    // The indices are set directly, without any answers, so that each one can be put exactly on or
    // just past its threshold.
    QualityIndices q;
    q.longString = longString;
    if (irv.isValid())
        q.irv = irv.toDouble();
    if (evenOdd.isValid())
        q.evenOdd = evenOdd.toDouble();
    if (fastItems.isValid())
        q.fastItems = fastItems.toInt();
    const ReviewFlags f = ToReview(q);
    const auto bit = [](bool b) { return b ? QLatin1Char('1') : QLatin1Char('0'); };
    // One string for the four flags, so a failing row shows at once which of them differ.
    QCOMPARE(QString() + bit(f.longString) + bit(f.irv) + bit(f.evenOdd) + bit(f.fastItems), flags);
}

void TestResponseQuality::readThreshold_data()
{
    // The enum travels as an int, which needs no declaration to Qt, and is cast back in
    // readThreshold().
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("value");
    const int run = int(Threshold::LongString), irv = int(Threshold::Irv), halves = int(Threshold::EvenOdd),
              fast = int(Threshold::FastItems);
    QTest::newRow("a count") << run << "18" << QVariant(18.0);
    QTest::newRow("blanks around it") << fast << " 20 " << QVariant(20.0);
    QTest::newRow("Persian digits and decimal mark") << irv << "۰٫۵" << QVariant(0.5);
    QTest::newRow("Arabic-Indic digits") << run << "٢٥" << QVariant(25.0);
    QTest::newRow("a negative agreement") << halves << "-0.25" << QVariant(-0.25);
    // No run can be longer than the 205 items, and a flag needs a longer one, so this value never
    // flags.
    QTest::newRow("the whole questionnaire switches the run off") << run << "205" << QVariant(205.0);
    // The smallest count allowed for fast items, with which a single one is flagged. A run has to
    // be at least 1, as a row below shows.
    QTest::newRow("no fast item allowed") << fast << "0" << QVariant(0.0);
    QTest::newRow("a count with a fraction") << run << "18.5" << QVariant();
    QTest::newRow("a run shorter than one") << run << "0" << QVariant();
    QTest::newRow("past the questionnaire") << fast << "206" << QVariant();
    // Agreement may be negative but not above 1, while the spread may not be negative.
    QTest::newRow("agreement past 1") << halves << "1.01" << QVariant();
    QTest::newRow("a negative spread") << irv << "-0.1" << QVariant();
    // Equal to 0.1 and within range, yet refused, because a threshold has to be written in plain
    // digits.
    QTest::newRow("an exponent") << irv << "1e-1" << QVariant();
    QTest::newRow("not a number") << irv << "nan" << QVariant();
    QTest::newRow("a comma") << irv << "0,5" << QVariant();
    QTest::newRow("empty") << fast << "" << QVariant();
}

// What a clinician types, or another workstation kept, is a threshold only as a number in its range.
void TestResponseQuality::readThreshold()
{
    QFETCH(int, which);
    QFETCH(QString, text);
    QFETCH(QVariant, value);
    const std::optional<double> got = ReadThreshold(Threshold(which), text);
    // Comparing presence first makes a refused text fail here, and a value is read only when there
    // is one.
    QCOMPARE(got.has_value(), value.isValid());
    if (got)
        QCOMPARE(*got, value.toDouble());
}

// No application object is created, so the code tested here must not depend on one, for instance
// on an event loop.
QTEST_APPLESS_MAIN(TestResponseQuality)
#include "test_response_quality.moc"
