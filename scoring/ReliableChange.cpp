/*
 * Works out whether a change in raw score between two administrations exceeds what the scale's
 * unreliability explains. ScaleSample gathers whole-number sums from complete administrations, and
 * statistics() turns them into a spread and an alpha for each scale. ChooseNorms() picks those or
 * the entered values, and CompareAdministrations() applies the choice to two sets of answers.
 * Responses are read as 0 for a missing one throughout.
 */
#include "ReliableChange.h"

#include "ScoringEngine.h"

#include <cmath>

namespace Scoring {

QVector<int> MissingItems(const ExamineeAnswers& answers, int scale)
{
    QVector<int> missing;
    if (scale < 0 || scale >= Questionnaire::ScaleCount)
        return missing;
    const Questionnaire::Scale& s = Questionnaire::Scales[scale];
    for (int item = s.firstItem; item <= s.lastItem; ++item) {
        if (answers.at(item).rating() == 0)
            missing << item;
    }
    return missing;
}

// A scale index outside the table has no missing items and so counts as complete; callers must
// check the range themselves.
bool ScaleComplete(const ExamineeAnswers& answers, int scale)
{
    return MissingItems(answers, scale).isEmpty();
}

Responses ResponsesOf(const ExamineeAnswers& answers)
{
    Responses r{};
    for (int item = 1; item <= Questionnaire::ItemCount; ++item)
        r[item - 1] = std::uint8_t(answers.at(item).rating());
    return r;
}

ScaleSample::ScaleSample()
{
    for (const Questionnaire::Scale& s : Questionnaire::Scales) {
        Sums& sums = m_sums[s.index];
        sums.sum.assign(s.itemCount, 0);
        // Covariances are symmetric, so only pairs with i <= j are stored: three items need 3 × 4
        // / 2 = 6 places.
        sums.cross.assign(s.itemCount * (s.itemCount + 1) / 2, 0);
    }
}

void ScaleSample::beginExaminee()
{
    m_taken = 0;
}

// A scale's bit is set only once a complete administration is counted. An incomplete one leaves it
// clear, so a later administration of the same examinee can still supply that scale.
void ScaleSample::add(const Responses& responses)
{
    for (const Questionnaire::Scale& s : Questionnaire::Scales) {
        const std::uint32_t bit = 1u << s.index;
        if (m_taken & bit)
            continue;
        const std::uint8_t* x = responses.data() + (s.firstItem - 1);
        bool complete = true;
        for (int i = 0; i < s.itemCount && complete; ++i)
            complete = x[i] != 0;
        if (!complete)
            continue;
        m_taken |= bit;
        Sums& sums = m_sums[s.index];
        ++sums.n;
        std::int64_t* cross = sums.cross.data();
        for (int i = 0; i < s.itemCount; ++i) {
            const int xi = x[i];
            sums.sum[i] += xi;
            // The pointer moves through the pairs in the order (0,0), (0,1) ... (1,1) ...;
            // statistics() must read them in that same order.
            for (int j = i; j < s.itemCount; ++j)
                *cross++ += xi * x[j];
        }
    }
}

ClinicStatistics ScaleSample::statistics() const
{
    ClinicStatistics out;
    for (const Questionnaire::Scale& s : Questionnaire::Scales) {
        const Sums& sums = m_sums[s.index];
        ScaleStatistics& st = out[s.index];
        st.examinees = int(sums.n);
        // With one examinee n (n - 1) is 0, and the division below would have no meaning.
        if (sums.n < 2)
            continue;
        // n (n - 1) times each covariance, in whole numbers: n Σ x_i x_j - Σ x_i Σ x_j.
        const std::int64_t n = sums.n;
        std::int64_t trace = 0, total = 0;
        const std::int64_t* cross = sums.cross.data();
        for (int i = 0; i < s.itemCount; ++i) {
            for (int j = i; j < s.itemCount; ++j) {
                // Two examinees answering (1, 2) and (3, 4) give sums 4 and 6 and products 10, 14
                // and 20, so each scaled value is 4. Then trace is 8, total is 4 + 4 + 2 × 4 = 16,
                // and the variance is 16 / 2 = 8, that of the raw scores 3 and 7.
                const std::int64_t scaled = n * *cross++ - sums.sum[i] * sums.sum[j];
                if (i == j) {
                    trace += scaled;
                    total += scaled;
                } else {
                    total += 2 * scaled;
                }
            }
        }
        const double norm = double(n) * double(n - 1);
        st.sd = std::sqrt(double(total) / norm);
        if (total > 0) {
            const double k = s.itemCount;
            st.alpha = k / (k - 1) * (1.0 - double(trace) / double(total));
        }
    }
    return out;
}

Norms ChooseNorms(const ClinicStatistics& clinic, const EnteredNorms& entered)
{
    Norms norms;
    for (int k = 0; k < Questionnaire::ScaleCount; ++k) {
        ScaleNorm& n = norms[k];
        n.examinees = clinic[k].examinees;
        // Enough examinees settle the source even if alpha is empty; entered values do not fill
        // the gap, so spread and reliability share one source.
        if (clinic[k].examinees >= MinimumClinicSample) {
            n.source = NormSource::Clinic;
            n.sd = clinic[k].sd;
            n.reliability = clinic[k].alpha;
        } else if (entered[k].sd && entered[k].reliability) {
            n.source = NormSource::Entered;
            n.sd = entered[k].sd;
            n.reliability = entered[k].reliability;
        }
    }
    return norms;
}

double ReliableChangeIndex(int earlier, int current, double sd, double reliability)
{
    // Needs sd above 0 and reliability below 1. From 40 to 30 with sd 5 and reliability 0.8 the
    // divisor is about 3.16 and the index about -3.16.
    return (current - earlier) / (std::sqrt(2.0) * sd * std::sqrt(1.0 - reliability));
}

Comparison CompareAdministrations(const ExamineeAnswers& earlier, const ExamineeAnswers& current,
                                  const Norms& norms)
{
    const std::array<int, ScaleCount> before = ScoreExaminee(earlier).raw;
    const std::array<int, ScaleCount> now = ScoreExaminee(current).raw;
    Comparison out;
    for (int k = 0; k < Questionnaire::ScaleCount; ++k) {
        ScaleChange& c = out[k];
        c.earlier = before[k];
        c.current = now[k];
        c.change = c.current - c.earlier;
        c.missingEarlier = MissingItems(earlier, k);
        c.missingCurrent = MissingItems(current, k);
        const ScaleNorm& norm = norms[k];
        // The first reason that applies is kept, and passing the whole chain guarantees that sd
        // and reliability hold values when they are read below. The raw scores and their change
        // are filled in either way.
        if (!c.missingEarlier.isEmpty() || !c.missingCurrent.isEmpty())
            c.why = NoIndex::MissingItems;
        else if (norm.source == NormSource::None)
            c.why = NoIndex::NoNorms;
        // The clinic's raw scores not varying leaves no alpha; its SD of 0 says why.
        else if (!norm.sd || *norm.sd <= 0.0 || !std::isfinite(*norm.sd))
            c.why = NoIndex::NoSpread;
        else if (!norm.reliability || !(*norm.reliability > 0.0 && *norm.reliability < 1.0))
            c.why = NoIndex::ReliabilityRange;
        if (c.why != NoIndex::None)
            continue;
        c.rci = ReliableChangeIndex(c.earlier, c.current, *norm.sd, *norm.reliability);
        if (std::abs(*c.rci) >= ReliableThreshold)
            c.mark = *c.rci > 0 ? ChangeMark::ReliableIncrease : ChangeMark::ReliableDecrease;
    }
    return out;
}

} // namespace Scoring
