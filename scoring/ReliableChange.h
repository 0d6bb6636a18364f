#pragma once

#include "Examinee.h"
#include "QuestionnaireLayout.h"

#include <QVector>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// Change between two administrations of one examinee, judged by the reliable change index: the change of a
// raw score against the change that the scale's own unreliability would make by chance. The spread and
// the reliability of each scale come from the clinic's own examinees where there are enough of them, else
// from values a clinician enters. Pure computation: no widget, no database.
namespace Scoring {

// The items of the scale without a response (a stored 1 to 6) in these answers, ascending.
[[nodiscard]] QVector<int> MissingItems(const ExamineeAnswers& answers, int scale);
// Whether every item of the scale has a response.
[[nodiscard]] bool ScaleComplete(const ExamineeAnswers& answers, int scale);

// One administration reduced to its responses, item n at [n - 1]: 1 to 6, 0 for no response.
using Responses = std::array<std::uint8_t, Questionnaire::ItemCount>;
[[nodiscard]] Responses ResponsesOf(const ExamineeAnswers& answers);

// What the clinic's complete administrations of one scale give.
struct ScaleStatistics
{
    int examinees = 0;
    // The sample standard deviation (n - 1) of the raw score; empty with fewer than two examinees.
    std::optional<double> sd;
    // Cronbach's alpha from the items' covariances, k / (k - 1) × (1 - Σ item variances / variance of the
    // raw score); empty where the raw score does not vary or there are fewer than two examinees.
    std::optional<double> alpha;
};
using ClinicStatistics = std::array<ScaleStatistics, Questionnaire::ScaleCount>;

// Gathers, scale by scale, the clinic's examinees each counted once with his earliest administration that
// is complete on the scale. An examinee's administrations are added together, earliest first, after
// beginExaminee(). Only sums of whole numbers are kept, so the figures are exact whatever the count and
// the memory does not grow with it.
class ScaleSample
{
public:
    ScaleSample();
    void beginExaminee();
    void add(const Responses& responses);
    void add(const ExamineeAnswers& answers) { add(ResponsesOf(answers)); }
    [[nodiscard]] ClinicStatistics statistics() const;

private:
    struct Sums
    {
        std::int64_t n = 0;
        std::vector<std::int64_t> sum;   // Σ x_i, one per item of the scale
        std::vector<std::int64_t> cross; // Σ x_i x_j, i <= j, row by row
    };
    std::array<Sums, Questionnaire::ScaleCount> m_sums;
    std::uint32_t m_taken = 0; // the scales the current examinee has given already
};

// Fewer examinees than this with a complete administration of a scale say too little of its spread and
// reliability; the clinician's entered values are taken then.
constexpr int MinimumClinicSample = 30;

// Values a clinician enters for a scale (from a manual or a study of his own); either may be missing.
struct EnteredNorm
{
    std::optional<double> sd;
    std::optional<double> reliability;
};
using EnteredNorms = std::array<EnteredNorm, Questionnaire::ScaleCount>;

enum class NormSource
{
    Clinic,  // the clinic's own examinees
    Entered, // the clinician's values
    None,    // neither: too few examinees and nothing entered
};

// The spread and reliability the index of one scale is worked with, and where they came from.
struct ScaleNorm
{
    NormSource source = NormSource::None;
    int examinees = 0; // the clinic's examinees with a complete administration of the scale
    std::optional<double> sd;
    std::optional<double> reliability;
};
using Norms = std::array<ScaleNorm, Questionnaire::ScaleCount>;

// The clinic's figures for each scale with at least MinimumClinicSample examinees, else the entered
// values when both are given, else none.
[[nodiscard]] Norms ChooseNorms(const ClinicStatistics& clinic, const EnteredNorms& entered);

// (current - earlier) / (sqrt(2) × sd × sqrt(1 - reliability)).
[[nodiscard]] double ReliableChangeIndex(int earlier, int current, double sd, double reliability);
// An index this large either way is beyond what the scale's unreliability makes in 19 of 20 cases.
constexpr double ReliableThreshold = 1.96;

enum class ChangeMark
{
    NotReliable,
    ReliableIncrease, // more of what the scale measures
    ReliableDecrease, // less of it: the improvement
};

// Why a scale has no index.
enum class NoIndex
{
    None,             // it has one
    MissingItems,     // an administration lacks a response on an item of the scale
    NoNorms,          // no spread and reliability to work with
    ReliabilityRange, // the reliability is not above 0 and below 1
    NoSpread,         // the standard deviation is 0
};

struct ScaleChange
{
    int earlier = 0; // raw scores, as the scoring window shows them
    int current = 0;
    int change = 0; // current - earlier
    QVector<int> missingEarlier;
    QVector<int> missingCurrent;
    NoIndex why = NoIndex::None;
    std::optional<double> rci;
    ChangeMark mark = ChangeMark::NotReliable;
};
using Comparison = std::array<ScaleChange, Questionnaire::ScaleCount>;

// Every scale of the two administrations compared, with the norms chosen for it.
[[nodiscard]] Comparison CompareAdministrations(const ExamineeAnswers& earlier,
                                                const ExamineeAnswers& current, const Norms& norms);

} // namespace Scoring
