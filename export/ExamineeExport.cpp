#include "ExamineeExport.h"

#include "AnswerScale.h"
#include "QuestionnaireLayout.h"
#include "ScoringEngine.h"

namespace Export {

namespace {

// The captions of IDE's fields as the registration labels them.
const QString ParticularCaptions[] = {
    QStringLiteral("کد"),   QStringLiteral("نام"),     QStringLiteral("نام خانوادگي"), QStringLiteral("جنس"),
    QStringLiteral("سن"),   QStringLiteral("تاهل"),    QStringLiteral("تحصيلات"),      QStringLiteral("تاريخ"),
    QStringLiteral("شغل"),  QStringLiteral("گروه"),
};
static_assert(sizeof(ParticularCaptions) / sizeof(ParticularCaptions[0]) == ParticularFields.size());

const QString PercentSuffix = QStringLiteral("_pct");

} // namespace

QVector<Column> ExamineeColumns(const FilterSummary& summary)
{
    QVector<Column> columns;
    columns.reserve(int(ParticularFields.size()) + Questionnaire::ItemCount + 2 * Questionnaire::ScaleCount + 1);
    for (int i = 0; i < int(ParticularFields.size()); ++i)
        columns.push_back({QLatin1String(ParticularFields[i].name), ParticularCaptions[i], ColumnKind::Text,
                           std::max(1, summary.longestBytes[i])});
    for (int item = 1; item <= Questionnaire::ItemCount; ++item)
        columns.push_back({QStringLiteral("Q%1").arg(item), QStringLiteral("سوال %1").arg(item),
                           ColumnKind::Answer, 1});
    for (const Questionnaire::Scale& s : Questionnaire::Scales)
        columns.push_back({s.code.toString(), s.caption.toString(), ColumnKind::Number, 1, 0});
    for (const Questionnaire::Scale& s : Questionnaire::Scales)
        columns.push_back({s.code.toString() + PercentSuffix, s.caption.toString() + QStringLiteral(" (درصد)"),
                           ColumnKind::Number, 1});
    columns.push_back({QStringLiteral("Unanswered"), QStringLiteral("تعداد سوال هاي بي پاسخ"), ColumnKind::Number, 1, 0});
    return columns;
}

QVector<QStringList> ExamineeCodebook(const QVector<Column>& columns)
{
    QVector<QStringList> rows{{QStringLiteral("Name"), QStringLiteral("Caption")}};
    for (const Column& c : columns)
        rows.push_back({c.name, c.caption});
    return rows;
}

AnswerLabels ExamineeAnswerLabels()
{
    AnswerLabels labels;
    labels.values.push_back({0, QStringLiteral("بدون پاسخ")});
    for (int value = 1; value <= Questionnaire::HighestAnswer; ++value)
        for (int option = 1; option <= OptionCount; ++option)
            if (OptionValue(option) == value)
                labels.values.push_back({value, OptionCaption(option)});
    labels.invalidValue = 9;
    labels.invalidLabel = QStringLiteral("پاسخ نامعتبر (متن ديگري ذخيره شده است)");
    return labels;
}

ExportOutcome ExportExaminees(ExamineeStore& store, Format format, const QString& target,
                              const ExamineeFilter& filter, const std::function<bool(const ExportProgress&)>& onProgress)
{
    ExportOutcome outcome;
    const ResultOf<FilterSummary> summary = store.summarise(filter);
    if (!summary) {
        outcome.result = summary.result();
        return outcome;
    }
    if (summary.value().count == 0) {
        outcome.nothingMatched = true;
        outcome.result = Result::failure(FailureKind::NotFound, QStringLiteral("No examinee matches; nothing was written."));
        return outcome;
    }
    const QVector<Column> columns = ExamineeColumns(summary.value());
    WriterOptions options;
    options.answerLabels = ExamineeAnswerLabels();
    options.sheetName = QStringLiteral("Examinees");
    options.codebook = ExamineeCodebook(columns);
    std::unique_ptr<TableWriter> writer = OpenWriter(format, target, options);
    if (Result r = writer->begin(columns, summary.value().count); !r) {
        outcome.result = r;
        return outcome;
    }

    ExportProgress progress{0, summary.value().count};
    Result failed = Result::success();
    Row row(columns.size());
    const Result read = store.forEachByCode(filter, [&](const Particulars& p, const ExamineeAnswers& answers) {
        // The summary counted the rows: a file that changes under the export is not written half.
        if (progress.done == progress.total) {
            failed = Result::failure(FailureKind::ConnectionLost,
                                     QStringLiteral("The examinees changed while they were exported; nothing was written."));
            return false;
        }
        int c = 0;
        for (const ParticularField& f : ParticularFields)
            row[c++] = Cell::ofText(p.*f.member);
        for (int item = 1; item <= Questionnaire::ItemCount; ++item)
            row[c++] = Cell::ofText(answers.at(item).text());
        const Scoring::ScoreSheet sheet = Scoring::ScoreExaminee(answers);
        for (int k = 0; k < Questionnaire::ScaleCount; ++k)
            row[c++] = Cell::ofNumber(sheet.raw[k]);
        for (int k = 0; k < Questionnaire::ScaleCount; ++k)
            row[c++] = Cell::ofNumber(sheet.percentage[k]);
        row[c++] = Cell::ofNumber(sheet.unansweredCount);
        if (Result r = writer->write(row); !r) {
            failed = r;
            return false;
        }
        ++progress.done;
        if (onProgress && !onProgress(progress)) {
            outcome.cancelled = true;
            return false;
        }
        return true;
    });
    if (!read) {
        outcome.result = read;
        return outcome;
    }
    if (!failed) {
        outcome.result = failed;
        return outcome;
    }
    if (outcome.cancelled)
        return outcome;
    if (progress.done != progress.total) {
        outcome.result = Result::failure(FailureKind::ConnectionLost,
                                         QStringLiteral("The examinees changed while they were exported; nothing was written."));
        return outcome;
    }
    outcome.result = writer->finish();
    outcome.rows = outcome.result ? progress.done : 0;
    return outcome;
}

} // namespace Export
