#pragma once

#include "Examinee.h"
#include "QuestionnaireLayout.h"
#include "ResponseQuality.h"

#include <QString>
#include <QStringView>

#include <array>

// Scoring of one examinee's 205 stored answers on the 16 scales. Pure computation: no widget, no database.
namespace Scoring {

constexpr int ItemCount = Questionnaire::ItemCount;
constexpr int ScaleCount = Questionnaire::ScaleCount;

using Scale = Questionnaire::Scale;
// The 16 scales in their fixed order; every score box, chart row and report row follows it.
inline constexpr const std::array<Scale, ScaleCount>& ScaleTable = Questionnaire::Scales;

struct StoredValue
{
    bool answered; // false for empty text
    double value;  // the number the text begins with; 0 for text that is no number
};
// Empty text is unanswered; "0" is an answered item of value 0; text that is no number reads 0.
[[nodiscard]] StoredValue ReadStoredValue(const QString& stored);

// The score sheet of one examinee.
struct ScoreSheet
{
    std::array<int, ScaleCount> raw{};
    // Items rated 5 and 6, one entry per item in ascending order: a blank, the number, a comma (" 3, 7,").
    std::array<QString, ScaleCount> rated5;
    std::array<QString, ScaleCount> rated6;
    // Unanswered items in ascending order: a blank, the number, two blanks (" 12   150  ").
    QString unanswered;
    int unansweredCount = 0;
    // Each raw score as a percentage of its scale's maximum (PercentageScore).
    std::array<double, ScaleCount> percentage{};
};

// The score sheet of an examinee's answers as the examinee store reads them: the classification (the rated-5
// and rated-6 lists, the unanswered list and count) and each scale's sum of its values, an unanswered item
// counting 0, with the percentages. Each answer is taken as the text it is stored as (ReadStoredValue).
[[nodiscard]] ScoreSheet ScoreExaminee(const ExamineeAnswers& answers);

// What the scoring window hands to the charts and the reports when their buttons are pressed: the score
// sheet of its last scoring as computed (never read back from what a box shows) with the response-quality
// indices of the same answers and the thresholds they were flagged by, the examinee's particulars as on
// display and the clinic's name and address.
struct HandedSheet
{
    ScoreSheet scored;
    QualityIndices quality;
    ReviewThresholds thresholds = DefaultReviewThresholds;
    Particulars examinee;
    QString clinicName;
    QString clinicAddress;
};

// A raw score as the score boxes show it: plain decimal digits ("27", "0").
[[nodiscard]] QString RawScoreText(int raw);
// raw × 100 ÷ the scale's maximum, in double precision; 0 for a scale index outside 0 to 15.
[[nodiscard]] double PercentageScore(int scale, double raw);

} // namespace Scoring
