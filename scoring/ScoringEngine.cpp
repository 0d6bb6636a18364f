#include "ScoringEngine.h"

#include "ClassicNumber.h"

#include <cmath>

namespace Scoring {

namespace {
void appendListed(QString& list, int item)
{
    list += QLatin1Char(' ');
    list += QString::number(item);
    list += QLatin1Char(',');
}

void appendUnanswered(QString& list, int item)
{
    list += QLatin1Char(' ');
    list += QString::number(item);
    list += QLatin1String("  ");
}
} // namespace

int ScaleOfItem(int item)
{
    return Questionnaire::ScaleOfItem(item);
}

void AnswerRecord::set(int item, const QString& stored)
{
    if (item >= 1 && item <= ItemCount)
        m_values[item - 1] = stored;
}

QString AnswerRecord::value(int item) const
{
    return (item >= 1 && item <= ItemCount) ? m_values[item - 1] : QString();
}

StoredValue ReadStoredValue(const QString& stored)
{
    if (stored.isEmpty())
        return {false, 0};
    return {true, ReadNumber(stored)};
}

ScoreSheet ClassifyAnswers(const AnswerRecord& answers)
{
    ScoreSheet sheet;
    for (int item = 1; item <= ItemCount; ++item) {
        const StoredValue v = ReadStoredValue(answers.value(item));
        if (!v.answered) {
            appendUnanswered(sheet.unanswered, item);
            ++sheet.unansweredCount;
            continue;
        }
        const int k = ScaleOfItem(item);
        if (v.value == 5)
            appendListed(sheet.rated5[k], item);
        else if (v.value == 6)
            appendListed(sheet.rated6[k], item);
    }
    return sheet;
}

std::array<int, ScaleCount> RawScores(const AnswerRecord& answers)
{
    std::array<double, ScaleCount> sums{};
    for (int item = 1; item <= ItemCount; ++item)
        sums[ScaleOfItem(item)] += ReadStoredValue(answers.value(item)).value;
    std::array<int, ScaleCount> raw{};
    for (int k = 0; k < ScaleCount; ++k)
        raw[k] = static_cast<int>(std::lround(sums[k]));
    return raw;
}

ScoreSheet ScoreAnswers(const AnswerRecord& answers)
{
    ScoreSheet sheet = ClassifyAnswers(answers);
    sheet.raw = RawScores(answers);
    for (int k = 0; k < ScaleCount; ++k)
        sheet.percentage[k] = PercentageScore(k, sheet.raw[k]);
    return sheet;
}

AnswerRecord RecordOf(const ExamineeAnswers& answers)
{
    AnswerRecord record;
    for (int item = 1; item <= ItemCount; ++item)
        record.set(item, answers.at(item).text());
    return record;
}

ScoreSheet ScoreExaminee(const ExamineeAnswers& answers)
{
    return ScoreAnswers(RecordOf(answers));
}

QString RawScoreText(int raw)
{
    return QString::number(raw);
}

double PercentageScore(int scale, double raw)
{
    if (scale < 0 || scale >= ScaleCount)
        return 0;
    return raw * 100.0 / ScaleTable[scale].maximum;
}

} // namespace Scoring
