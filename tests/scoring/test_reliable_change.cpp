/*
 * Tests how change between two administrations is scored, from the clinic's SD and alpha per scale
 * to the notes shown for scales without an index. Helpers build answer sets and norm arrays, which
 * pass through ScaleSample, ChooseNorms, CompareAdministrations and ComparisonSheetOf, each taking
 * what the one before it returned. The clinic statistics are held against a separate computation
 * in R, so that test needs Rscript and the psych package; the others compare with figures worked
 * out by hand. The tests share no state, since each builds its own sample and norms.
 */
#include "ComparisonSheet.h"
#include "ReliableChange.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace Scoring;

namespace {

// A small generator of our own, so that the clinic is the same on every machine.
class Draws
{
public:
    explicit Draws(quint64 seed) : m_state(seed) {}
    // Advances the state by one step and returns a number above 0 and at most 1.
    double uniform()
    {
        // The unsigned product wraps modulo 2^64, which is well defined, so the sequence depends
        // on the seed alone.
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top 53 bits plus 1 run from 1 to 2^53. The result is therefore never 0, and the
        // logarithm in normal() stays finite.
        return double((m_state >> 11) + 1) / double((1ULL << 53) + 1);
    }
    // Box-Muller: two uniform draws become one standard normal value. The second value the method
    // could yield is not kept, so each call advances the state twice.
    double normal()
    {
        return std::sqrt(-2.0 * std::log(uniform())) * std::cos(6.283185307179586 * uniform());
    }

private:
    quint64 m_state;
};

// One administration of an examinee whose answers follow his standing on a common factor with the given
// loading (0: answers at random), items 1 to 205.
ExamineeAnswers administration(Draws& draws, double standing, double loading)
{
    ExamineeAnswers a;
    for (int item = 1; item <= Questionnaire::ItemCount; ++item) {
        // The squares of the two weights add up to 1, so for a standard normal standing z has
        // variance 1 whatever the loading. With loading 0.6 the weights are 0.6 and 0.8, and two
        // items correlate at 0.36 before rounding. The loading has to stay within -1 and 1 for the
        // root to be real.
        const double z = loading * standing + std::sqrt(1.0 - loading * loading) * draws.normal();
        // A z of 1 gives 4.9 and so 5; a z of -3 gives -0.7, rounded to -1, which the clamp below
        // lifts to 1. Without the clamp, extreme draws would leave the 1 to 6 scale and count as
        // missing items.
        const int value = int(std::lround(3.5 + 1.4 * z));
        a.set(item, StoredAnswer::rated(std::clamp(value, 1, 6)));
    }
    return a;
}

// A complete administration when value is 1 to 6; the tests then change single items or one scale
// of it.
ExamineeAnswers uniform(int value)
{
    ExamineeAnswers a;
    for (int item = 1; item <= Questionnaire::ItemCount; ++item)
        a.set(item, StoredAnswer::rated(value));
    return a;
}

// A scale's items answered so that its raw score is raw (as evenly as the items allow).
ExamineeAnswers withRaw(ExamineeAnswers a, int scale, int raw)
{
    // raw has to lie between the scale's item count and six times that count. Below it the last
    // items would get 0, which counts as missing, and above it some would get more than 6.
    const Questionnaire::Scale& s = Questionnaire::Scales[scale];
    for (int i = 0; i < s.itemCount; ++i) {
        const int left = s.itemCount - i;
        // Takes the share of what is left, rounded up. A raw score of 40 over nine items gives
        // four 5s and then five 4s.
        const int value = raw / left + (raw % left ? 1 : 0);
        a.set(s.firstItem + i, StoredAnswer::rated(value));
        // The rest passes to the items still to come. The last one has left equal to 1 and takes
        // the whole remainder, so the sum comes out exactly.
        raw -= value;
    }
    return a;
}

// What R reported, indexed by scale. The figures are to be used only when ran is true; after a
// failed run error holds what R wrote to its standard error.
struct RFigures
{
    bool ran = false;
    QString error;
    std::array<double, Questionnaire::ScaleCount> alpha{};
    std::array<double, Questionnaire::ScaleCount> sd{};
};

// psych::alpha's raw alpha (keys not checked) and sd of the raw score, per scale, from one CSV of item
// columns per scale as R reads it.
RFigures figuresOfR(const QString& dir)
{
    RFigures out;
    QProcess r;
    // The directory travels as an argument of its own, which commandArgs picks up, so a path with
    // blanks needs no quoting inside the R code. Seventeen significant digits are enough to read
    // back the same double, so printing adds nothing to the differences tested later.
    r.start(
        QStringLiteral("Rscript"),
        {QStringLiteral("--vanilla"), QStringLiteral("-e"),
         QStringLiteral("suppressPackageStartupMessages(library(psych));"
                        "d <- commandArgs(trailingOnly=TRUE)[1];"
                        "for (k in 0:15) { m <- read.csv(file.path(d, paste0('scale', k, '.csv')));"
                        " a <- suppressWarnings(alpha(m, check.keys=FALSE, warnings=FALSE))$total$raw_alpha;"
                        " cat(k, sprintf('%.17g', a), sprintf('%.17g', sd(rowSums(m))), '\\n') }"),
         dir});
    // Fails when Rscript could not be started, when it takes longer than two minutes, or when the
    // script stops with an error, as it does without psych.
    if (!r.waitForFinished(120000) || r.exitCode() != 0) {
        out.error = QString::fromUtf8(r.readAllStandardError());
        return out;
    }
    const QStringList lines =
        QString::fromUtf8(r.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        // cat puts a blank before the newline too; skipping empty parts keeps that from counting
        // as a fourth field.
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() != 3)
            continue;
        const int k = f[0].toInt();
        out.alpha[k] = f[1].toDouble();
        out.sd[k] = f[2].toDouble();
    }
    // The R loop prints one line per scale, so fewer lines mean that some scale has no figures.
    out.ran = lines.size() == Questionnaire::ScaleCount;
    return out;
}

// Gives each scale the same figures, so a test may look at whichever scale it likes. An alpha of
// nullopt stands for a clinic that has none.
ClinicStatistics clinicOf(int examinees, double sd, std::optional<double> alpha)
{
    ClinicStatistics c;
    for (ScaleStatistics& s : c) {
        s.examinees = examinees;
        s.sd = sd;
        s.alpha = alpha;
    }
    return c;
}

// Either figure may be absent, which is how a half-filled entry is set up.
EnteredNorms enteredOf(std::optional<double> sd, std::optional<double> r)
{
    EnteredNorms e;
    for (EnteredNorm& n : e)
        n = {sd, r};
    return e;
}

} // namespace

// Qt needs these declarations before the enums can be column types in addColumn and QFETCH. They
// stand outside the namespaces because the macro specialises a Qt template at global scope, hence
// the qualified names.
Q_DECLARE_METATYPE(Scoring::NormSource)
Q_DECLARE_METATYPE(Scoring::NoIndex)
Q_DECLARE_METATYPE(Scoring::ChangeMark)

class TestReliableChange : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs slots by name: a slot ending in _data fills the table, and the slot of the
    // same name without the ending runs once per row.
    void clinicAgainstR_data();
    void clinicAgainstR();
    void index_data();
    void index();
    void sources_data();
    void sources();
    void sampleSize();
    void missingItemsNamed();
    void notesSayWhy();
};

void TestReliableChange::clinicAgainstR_data()
{
    // The loading also decides which bounds the alpha has to keep at the end of the test.
    QTest::addColumn<double>("loading");
    QTest::newRow("answers sharing a common factor") << 0.6;
    QTest::newRow("answers at random") << 0.0;
}

// 200 examinees; some came twice, and on a scale their first administration left unanswered it is the
// second that counts; some never completed a scale, which leaves them out of that scale alone.
void TestReliableChange::clinicAgainstR()
{
    QFETCH(double, loading);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The rows expected to count, one list per scale. The first entry is the header that read.csv
    // takes as column names, so the number of examinees is the size less 1.
    std::array<QStringList, Questionnaire::ScaleCount> csv;
    for (const Questionnaire::Scale& s : Questionnaire::Scales) {
        QStringList header;
        for (int item = s.firstItem; item <= s.lastItem; ++item)
            header << QStringLiteral("i%1").arg(item);
        csv[s.index] << header.join(QLatin1Char(','));
    }
    const auto row = [](const ExamineeAnswers& a, const Questionnaire::Scale& s) {
        QStringList cells;
        for (int item = s.firstItem; item <= s.lastItem; ++item)
            cells << a.at(item).text();
        return cells.join(QLatin1Char(','));
    };

    // A fixed seed, so a failure can be repeated with the same answers.
    Draws draws(20270104);
    ScaleSample sample;
    for (int e = 0; e < 200; ++e) {
        const double standing = draws.normal();
        ExamineeAnswers first = administration(draws, standing, loading);
        // Drawn for each examinee, even when it is not used, so that the draws one examinee takes
        // do not depend on who came twice.
        const ExamineeAnswers second = administration(draws, standing, loading);
        // Every third examinee came twice and every second one has a gap, so both cases, a gap
        // with and without a second administration, occur.
        const bool twice = e % 3 == 0;
        // The scale his first administration misses an item of: a 0 typed, a text, or nothing.
        const int gap = e % Questionnaire::ScaleCount;
        // Both the scale and the item within it move on with e, so the gaps do not all fall on one
        // item. Examinee 18 misses an item of scale 2, as 18 % 16 is 2.
        const int gapItem = Questionnaire::Scales[gap].firstItem + e % Questionnaire::Scales[gap].itemCount;
        if (e % 2 == 0)
            first.set(gapItem,
                      e % 4 == 0 ? StoredAnswer::zero() : StoredAnswer::fromText(QStringLiteral("x")));
        // Administrations added from here on belong to this examinee until the next call. Without
        // it a second administration would not start a new person, and the count would be wrong.
        sample.beginExaminee();
        sample.add(first);
        if (twice)
            sample.add(second);
        // Builds the expected selection independently of ScaleSample: the first administration
        // where it is complete, else the second, else no row. On scale 0 thirteen examinees have a
        // gap (0, 16, up to 192); five of them came twice, so eight drop out and 192 remain.
        for (const Questionnaire::Scale& s : Questionnaire::Scales) {
            if (e % 2 != 0 || s.index != gap)
                csv[s.index] << row(first, s);
            else if (twice)
                csv[s.index] << row(second, s);
        }
    }
    for (int k = 0; k < Questionnaire::ScaleCount; ++k) {
        // The file object ends with each turn of the loop, which flushes and closes it before R
        // reads the directory.
        QFile f(dir.filePath(QStringLiteral("scale%1.csv").arg(k)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(csv[k].join(QLatin1Char('\n')).toUtf8() + '\n');
    }

    const RFigures r = figuresOfR(dir.path());
    QVERIFY2(r.ran, qPrintable(r.error));
    const ClinicStatistics mine = sample.statistics();
    for (int k = 0; k < Questionnaire::ScaleCount; ++k) {
        const QByteArray scale = Questionnaire::Scales[k].code.toString().toLatin1();
        // Checked before the figures, since a wrong choice of administrations would otherwise show
        // only as a small difference in SD or alpha.
        QCOMPARE(mine[k].examinees, int(csv[k].size() - 1));
        // Both are optional; this has to hold before they are dereferenced below.
        QVERIFY2(mine[k].sd && mine[k].alpha, scale.constData());
        QVERIFY2(std::abs(*mine[k].sd - r.sd[k]) < 1e-9, qPrintable(QStringLiteral("%1: sd %2, R %3")
                                                                        .arg(scale)
                                                                        .arg(*mine[k].sd, 0, 'g', 17)
                                                                        .arg(r.sd[k], 0, 'g', 17)));
        QVERIFY2(std::abs(*mine[k].alpha - r.alpha[k]) < 1e-9, qPrintable(QStringLiteral("%1: alpha %2, R %3")
                                                                              .arg(scale)
                                                                              .arg(*mine[k].alpha, 0, 'g', 17)
                                                                              .arg(r.alpha[k], 0, 'g', 17)));
        // A sanity check on the data itself, apart from the agreement with R: a shared factor must
        // give a high alpha and random answers one near 0. The bounds are wide because a sample of
        // 200 scatters, and an alpha from random answers may be negative.
        if (loading > 0)
            QVERIFY2(*mine[k].alpha > 0.6, scale.constData());
        else
            QVERIFY2(std::abs(*mine[k].alpha) < 0.35, scale.constData());
    }
}

// Scale 0 has nine items, so the raw scores used here, 20 to 40, can each be reached with ratings
// of 1 to 6.
void TestReliableChange::index_data()
{
    QTest::addColumn<int>("earlier");
    QTest::addColumn<int>("current");
    QTest::addColumn<double>("sd");
    QTest::addColumn<double>("reliability");
    QTest::addColumn<double>("rci");
    QTest::addColumn<Scoring::ChangeMark>("mark");
    // 13 / (sqrt(2) × 10 × sqrt(0.2)) = 13 / 6.32456 = 2.05548
    QTest::newRow("reliable increase")
        << 27 << 40 << 10.0 << 0.8 << 2.0554804791094465 << ChangeMark::ReliableIncrease;
    QTest::newRow("a decrease within chance")
        << 40 << 28 << 10.0 << 0.8 << -1.8973665961010275 << ChangeMark::NotReliable;
    QTest::newRow("reliable decrease")
        << 40 << 27 << 10.0 << 0.8 << -2.0554804791094465 << ChangeMark::ReliableDecrease;
    // With r = 0.5 the index is change / sd: 1 / 0.5103 shows as 1.96 but falls short of it.
    QTest::newRow("1.9596 is not 1.96")
        << 20 << 21 << 0.5103 << 0.5 << 1.959631589261219 << ChangeMark::NotReliable;
    QTest::newRow("1.96002 is") << 20 << 21 << 0.5102 << 0.5 << 1.9600156801254411
                                << ChangeMark::ReliableIncrease;
    QTest::newRow("no change") << 30 << 30 << 10.0 << 0.8 << 0.0 << ChangeMark::NotReliable;
}

void TestReliableChange::index()
{
    QFETCH(int, earlier);
    QFETCH(int, current);
    QFETCH(double, sd);
    QFETCH(double, reliability);
    QFETCH(double, rci);
    QFETCH(Scoring::ChangeMark, mark);
    // No clinic examinees, so the entered figures are the ones chosen.
    const Norms norms = ChooseNorms(clinicOf(0, 0, std::nullopt), enteredOf(sd, reliability));
    const Comparison c =
        CompareAdministrations(withRaw(uniform(3), 0, earlier), withRaw(uniform(3), 0, current), norms);
    QCOMPARE(c[0].earlier, earlier);
    QCOMPARE(c[0].current, current);
    QCOMPARE(c[0].change, current - earlier);
    QCOMPARE(c[0].why, NoIndex::None);
    QVERIFY(c[0].rci);
    // The tolerance is far finer than the gap between 1.9596 and 1.96, so an index rounded to two
    // decimals would fail here.
    QVERIFY2(std::abs(*c[0].rci - rci) < 1e-12, qPrintable(QString::number(*c[0].rci, 'g', 17)));
    QCOMPARE(c[0].mark, mark);
    // The other scales did not move.
    QCOMPARE(c[1].change, 0);
    QCOMPARE(c[1].mark, ChangeMark::NotReliable);
}

// The rci of rows that expect no index is a filler; sources() compares it only where there is an
// index.
void TestReliableChange::sources_data()
{
    QTest::addColumn<int>("examinees");
    QTest::addColumn<QVariant>("clinicSd");
    QTest::addColumn<QVariant>("clinicAlpha");
    QTest::addColumn<QVariant>("enteredSd");
    QTest::addColumn<QVariant>("enteredR");
    QTest::addColumn<Scoring::NormSource>("source");
    QTest::addColumn<Scoring::NoIndex>("why");
    QTest::addColumn<double>("rci");
    const QVariant none;
    // Change 13 throughout; clinic sd 10, alpha 0.8 gives 2.05548; entered sd 13, r 0.5 gives 1.
    QTest::newRow("30 examinees: the clinic's, over what was entered")
        << 30 << QVariant(10.0) << QVariant(0.8) << QVariant(13.0) << QVariant(0.5) << NormSource::Clinic
        << NoIndex::None << 2.0554804791094465;
    QTest::newRow("29 examinees: what was entered")
        << 29 << QVariant(10.0) << QVariant(0.8) << QVariant(13.0) << QVariant(0.5) << NormSource::Entered
        << NoIndex::None << 1.0;
    QTest::newRow("29 examinees, nothing entered") << 29 << QVariant(10.0) << QVariant(0.8) << none << none
                                                   << NormSource::None << NoIndex::NoNorms << 0.0;
    // One figure is not enough: the SD and the reliability have to be entered together.
    QTest::newRow("only an SD entered")
        << 0 << none << none << QVariant(13.0) << none << NormSource::None << NoIndex::NoNorms << 0.0;
    QTest::newRow("clinic alpha 0") << 40 << QVariant(10.0) << QVariant(0.0) << none << none
                                    << NormSource::Clinic << NoIndex::ReliabilityRange << 0.0;
    QTest::newRow("clinic alpha below 0, what was entered not taken instead")
        << 40 << QVariant(10.0) << QVariant(-0.2) << QVariant(13.0) << QVariant(0.5) << NormSource::Clinic
        << NoIndex::ReliabilityRange << 0.0;
    QTest::newRow("entered r 1") << 0 << none << none << QVariant(13.0) << QVariant(1.0)
                                 << NormSource::Entered << NoIndex::ReliabilityRange << 0.0;
    QTest::newRow("entered r above 1") << 0 << none << none << QVariant(13.0) << QVariant(1.2)
                                       << NormSource::Entered << NoIndex::ReliabilityRange << 0.0;
    QTest::newRow("entered SD 0") << 0 << none << none << QVariant(0.0) << QVariant(0.7)
                                  << NormSource::Entered << NoIndex::NoSpread << 0.0;
    // Without spread there is no alpha either; the row expects the missing spread to be named as
    // the reason, not the reliability.
    QTest::newRow("clinic SD 0, no alpha")
        << 30 << QVariant(0.0) << none << none << none << NormSource::Clinic << NoIndex::NoSpread << 0.0;
}

void TestReliableChange::sources()
{
    QFETCH(int, examinees);
    QFETCH(QVariant, clinicSd);
    QFETCH(QVariant, clinicAlpha);
    QFETCH(QVariant, enteredSd);
    QFETCH(QVariant, enteredR);
    QFETCH(Scoring::NormSource, source);
    QFETCH(Scoring::NoIndex, why);
    QFETCH(double, rci);
    const auto opt = [](const QVariant& v) {
        return v.isValid() ? std::optional<double>(v.toDouble()) : std::nullopt;
    };
    // An invalid clinicSd becomes 0 here. That has no effect in the rows that use it, as they have
    // 0 examinees and the clinic's figures are not chosen.
    const Norms norms = ChooseNorms(clinicOf(examinees, clinicSd.toDouble(), opt(clinicAlpha)),
                                    enteredOf(opt(enteredSd), opt(enteredR)));
    QCOMPARE(norms[5].source, source);
    // The clinic's count is kept whichever source was taken, so a note can still say how many
    // examinees there were.
    QCOMPARE(norms[5].examinees, examinees);
    const Comparison c =
        CompareAdministrations(withRaw(uniform(3), 5, 27), withRaw(uniform(3), 5, 40), norms);
    QCOMPARE(c[5].why, why);
    QCOMPARE(bool(c[5].rci), why == NoIndex::None);
    if (c[5].rci)
        QVERIFY2(std::abs(*c[5].rci - rci) < 1e-12, qPrintable(QString::number(*c[5].rci, 'g', 17)));
    // The change in raw score is reported even where no index can be formed.
    QCOMPARE(c[5].change, 13);
}

// The clinic's figures count from the thirtieth examinee complete on a scale; an examinee who came
// twice counts once; one who answers alike throughout gives no spread.
void TestReliableChange::sampleSize()
{
    ScaleSample sample;
    for (int e = 0; e < 29; ++e) {
        sample.beginExaminee();
        // Raw scores from 10 up keep each of the nine items at 1 or more, so each first
        // administration is complete.
        sample.add(withRaw(uniform(3), 0, 10 + e));
        sample.add(withRaw(uniform(3), 0, 50)); // his second administration is not counted
    }
    ClinicStatistics c = sample.statistics();
    QCOMPARE(c[0].examinees, 29);
    // One examinee short of thirty and nothing entered, so there is no source at all.
    QCOMPARE(ChooseNorms(c, EnteredNorms{})[0].source, NormSource::None);
    // Raw scores 10 to 38: the sample SD of 29 consecutive numbers is sqrt(29 × 30 / 12).
    QVERIFY(std::abs(*c[0].sd - std::sqrt(29.0 * 30.0 / 12.0)) < 1e-12);

    // One unanswered item in scale 0 keeps this examinee out of that scale.
    ExamineeAnswers incomplete = uniform(4);
    incomplete.set(3, StoredAnswer());
    sample.beginExaminee();
    sample.add(incomplete);
    QCOMPARE(sample.statistics()[0].examinees, 29);
    // No beginExaminee before this: it is the same person's second administration, which now
    // completes scale 0 and makes him the thirtieth.
    sample.add(uniform(4));
    c = sample.statistics();
    QCOMPARE(c[0].examinees, 30);
    QCOMPARE(ChooseNorms(c, EnteredNorms{})[0].source, NormSource::Clinic);

    // Every examinee alike on every scale.
    ScaleSample alike;
    for (int e = 0; e < 40; ++e) {
        alike.beginExaminee();
        alike.add(uniform(2));
    }
    const ClinicStatistics same = alike.statistics();
    QCOMPARE(same[9].examinees, 40);
    // QCOMPARE compares doubles relative to their size, so against 0.0 only an exact zero passes.
    QCOMPARE(*same[9].sd, 0.0);
    QVERIFY(!same[9].alpha);
}

void TestReliableChange::missingItemsNamed()
{
    ExamineeAnswers earlier = uniform(3), current = uniform(4);
    earlier.set(3, StoredAnswer::zero());
    earlier.set(7, StoredAnswer());
    current.set(9, StoredAnswer::fromText(QStringLiteral("x")));
    current.set(205, StoredAnswer());
    // The clinic has usable figures for each scale, so a missing item is the only thing that can
    // prevent an index.
    const Comparison c = CompareAdministrations(earlier, current, ChooseNorms(clinicOf(100, 10, 0.8), {}));
    QCOMPARE(c[0].why, NoIndex::MissingItems);
    QCOMPARE(c[0].missingEarlier, QVector<int>({3, 7}));
    QCOMPARE(c[0].missingCurrent, QVector<int>({9}));
    QVERIFY(!c[0].rci);
    // Still scored as the scoring window scores it: the 0 and the text add nothing.
    QCOMPARE(c[0].earlier, 21);
    QCOMPARE(c[0].current, 32);
    QCOMPARE(c[15].missingCurrent, QVector<int>({205}));
    QCOMPARE(c[15].why, NoIndex::MissingItems);
    // The scale before the last is complete on both sides, so a gap must not affect its
    // neighbours.
    QCOMPARE(c[14].why, NoIndex::None);
}

// What the comparison says for each scale without an index, and where its figures came from.
void TestReliableChange::notesSayWhy()
{
    // Each of the first five scales gets a different reason: wholly unanswered, one item missing,
    // SD 0, reliability out of range, and no norms. The first two have no norms either, yet their
    // notes must name the missing items.
    ExamineeAnswers current = uniform(4);
    for (int item = 1; item <= 9; ++item)
        current.set(item, StoredAnswer());
    current.set(12, StoredAnswer::zero());
    EnteredNorms entered;
    entered[2] = {0.0, 0.8};
    entered[3] = {10.0, 1.5};
    const Norms norms = ChooseNorms(clinicOf(5, 10, 0.8), entered);
    const ComparisonSheet sheet = ComparisonSheetOf(CompareAdministrations(uniform(3), current, norms), norms,
                                                    QStringLiteral("اجراي 1"), QStringLiteral("اجراي 2"));
    // No scale has an index here, so there is one note for each.
    QCOMPARE(sheet.notes.size(), Questionnaire::ScaleCount);
    QCOMPARE(sheet.notes.mid(0, 5),
             (QStringList{"طرحواره ed: بي پاسخ در اجراي کنوني همه سوالات",
                          "طرحواره ab: بي پاسخ در اجراي کنوني سوال 12", "طرحواره ma: انحراف معيار 0 است",
                          "طرحواره si: پايايي 1.5 بايد بيشتر از 0 و کمتر از 1 باشد",
                          "طرحواره ds: تنها 5 آزمودني با اجراي کامل در کلينيک (کمتر از 30) و انحراف معيار و "
                          "پايايي در تنظيمات وارد نشده است"}));
    // Scales 2 and 3 count as having entered figures although those figures give no index; the
    // other 14 have none.
    QCOMPARE(sheet.sources,
             QStringLiteral("منبع انحراف معيار و پايايي: 2 مقياس از مقادير واردشده در تنظيمات؛ "
                            "14 مقياس بدون انحراف معيار و پايايي"));
    QCOMPARE(sheet.rows[0].earlier, QStringLiteral("27"));
    QCOMPARE(sheet.rows[0].current, QStringLiteral("0"));
    QCOMPARE(sheet.rows[0].change, QStringLiteral("-27"));
    // Fifteen items each one point higher; an increase carries its plus sign.
    QCOMPARE(sheet.rows[4].change, QStringLiteral("+15"));
    QCOMPARE(sheet.rows[4].mark, QStringLiteral("بدون شاخص"));
    QCOMPARE(sheet.rows[4].rci, QString());
}

// QProcess needs a core application object, but nothing here draws, so no display is required.
QTEST_GUILESS_MAIN(TestReliableChange)
#include "test_reliable_change.moc"
