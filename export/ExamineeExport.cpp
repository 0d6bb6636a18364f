/*
 * Turns the examinees that pass a filter into one table, a row per examinee or per administration,
 * with particulars, answers, scores and response-quality indices. ExportExaminees first asks the
 * store for a summary, which fixes the text widths and the row count, builds the columns from it,
 * loads the item times into a hash, and then fills one row at a time as the store hands examinees
 * over. ExamineeColumns and the row-filling lambda are tied only by position, so a column added in
 * one needs its cell at the same place in the other. The codebook is made from the same column
 * list by name, and is finished after the data.
 */
#include "ExamineeExport.h"

#include "AnswerScale.h"
#include "QuestionnaireLayout.h"
#include "Registration.h"
#include "ResponseQuality.h"
#include "ScoringEngine.h"
#include "SolarCalendar.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace Export {

namespace {

// The string width of each particular in .sav and .dta, in UTF-8 bytes (a Persian letter takes two): the
// same in every export, so that exports of different examinees merge. A longer value widens its column in
// that export and is never cut.
constexpr int ParticularBytes[] = {32, 100, 100, 16, 16, 32, 100, 20, 100, 8};
// Widths are matched to particulars by index. This stops a build where their number differs, but
// not one where the order does, so a reordered ParticularFields needs its widths moved by hand.
static_assert(sizeof(ParticularBytes) / sizeof(ParticularBytes[0]) == ParticularFields.size());

// Shared by the column names and the codebook's lookup, which finds a percentage column by scale
// code plus this suffix.
const QString PercentSuffix = QStringLiteral("_pct");

// An administration's date is written as the registration's is.
constexpr int AdministrationDateBytes = 20;

// Digits as a register may hold them: ASCII, Persian (U+06F0) or Arabic-Indic (U+0660), as ASCII; other
// characters as they are.
QString AsciiDigits(const QString& text)
{
    // Each digit is replaced in place, one character for one, so the length stays that of the
    // stored text. U+06F7 is 7 past U+06F0 and becomes '0' + 7, the ASCII 7.
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar(u'0' + (u - 0x06F0));
        else if (u >= 0x0660 && u <= 0x0669)
            c = QChar(u'0' + (u - 0x0660));
    }
    return out;
}

} // namespace

// Gives no value for text that is not a date, which the export turns into an empty DateGregorian
// and a DateValid of 0. For example 1400/01/01 is 2021-03-21.
std::optional<QDate> StoredDateAsGregorian(const QString& stored)
{
    const QString ascii = AsciiDigits(stored);
    // Text without a slash is never taken for a date, whatever ReadSolarDate would make of it.
    if (!ascii.contains(QLatin1Char('/')))
        return std::nullopt;
    const std::optional<SolarDay> day = ReadSolarDate(ascii);
    if (!day)
        return std::nullopt;
    // The conversion can still end in an invalid QDate, which must not reach the day count made
    // from it later.
    const QDate date = SolarToGregorian(*day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// Accepts digits alone: "25" and its Persian form give 25 and "007" gives 7, while a sign, a space
// or a decimal point anywhere gives no value. The caller keeps the original text in SenText, so
// nothing typed is lost.
std::optional<int> StoredWholeNumber(const QString& stored)
{
    const QString ascii = AsciiDigits(stored);
    // Nine digits reach 999999999 at most, which fits an int; ten could overflow it, so toInt
    // below cannot fail.
    if (ascii.isEmpty() || ascii.size() > 9)
        return std::nullopt;
    for (const QChar c : ascii)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return ascii.toInt();
}

// Fixes the order of the table. The lambda in ExportExaminees fills its cells by a running index
// in this same order, including the extra columns after Sen, Group and Date, so both have to
// change together.
QVector<Column> ExamineeColumns(const FilterSummary& summary, bool administrations)
{
    QVector<Column> columns;
    // The 3 are SenText, DateGregorian and DateValid, the 7 run from Unanswered to FastItems. The
    // two administration columns are not counted; the vector grows for them.
    columns.reserve(int(ParticularFields.size()) + 3 + Questionnaire::ItemCount + 2 * Questionnaire::ScaleCount + 7);
    for (int i = 0; i < int(ParticularFields.size()); ++i) {
        const QString name = QLatin1String(ParticularFields[i].name);
        // The fixed width is a floor. With a first name of 120 bytes as the longest, FName becomes
        // 120 wide instead of 100; with 40 it stays 100.
        const int bytes = std::max(ParticularBytes[i], summary.longestBytes[i]);
        if (name == QLatin1String("Sen")) {
            // A number where the stored text is one, the text beside it.
            columns.push_back({name, ParticularFields[i].caption, ColumnKind::Number, 1, 0});
            columns.push_back({QStringLiteral("SenText"), ParticularFields[i].caption + QStringLiteral(" (متن)"),
                               ColumnKind::Text, bytes});
            continue;
        }
        columns.push_back({name, ParticularFields[i].caption, ColumnKind::Text, bytes});
        // These two follow Group directly and exist only when administrations are exported. The
        // lambda makes the same choice from its allAdministrations flag, so the flag given here
        // must be the same one.
        if (name == QLatin1String("Group") && administrations) {
            columns.push_back({QStringLiteral("Administration"), QStringLiteral("شماره اجرا"), ColumnKind::Number, 1, 0});
            columns.push_back({QStringLiteral("AdministrationDate"), QStringLiteral("تاريخ اجرا"), ColumnKind::Text,
                               AdministrationDateBytes});
        }
        if (name == QLatin1String("Date")) {
            columns.push_back({QStringLiteral("DateGregorian"), ParticularFields[i].caption + QStringLiteral(" (ميلادي)"),
                               ColumnKind::Date, 1, 0});
            columns.push_back({QStringLiteral("DateValid"), ParticularFields[i].caption + QStringLiteral(" معتبر"),
                               ColumnKind::Number, 1, 0});
        }
    }
    // The codebook reads the item number back out of this name, so the single letter in front has
    // to stay a single letter.
    for (int item = 1; item <= Questionnaire::ItemCount; ++item)
        columns.push_back({QStringLiteral("Q%1").arg(item), QStringLiteral("سوال %1").arg(item),
                           ColumnKind::Answer, 1});
    // All raw scores come first and then all percentages, not in pairs, as the lambda writes them
    // in two loops.
    for (const Questionnaire::Scale& s : Questionnaire::Scales)
        columns.push_back({s.code.toString(), s.caption.toString(), ColumnKind::Number, 1, 0});
    for (const Questionnaire::Scale& s : Questionnaire::Scales)
        columns.push_back({s.code.toString() + PercentSuffix, s.caption.toString() + QStringLiteral(" (درصد)"),
                           ColumnKind::Number, 1});
    columns.push_back({QStringLiteral("Unanswered"), QStringLiteral("تعداد سوال هاي بي پاسخ"), ColumnKind::Number, 1, 0});
    // How carefully the answers look to have been given, beside the scores.
    columns.push_back({QStringLiteral("LongString"), QStringLiteral("طولاني ترين رشته پاسخ يکسان"), ColumnKind::Number, 1, 0});
    columns.push_back({QStringLiteral("IRV"), QStringLiteral("پراکندگي پاسخ ها"), ColumnKind::Number, 1, 2});
    columns.push_back({QStringLiteral("EvenOdd"), QStringLiteral("همساني نيمه هاي فرد و زوج"), ColumnKind::Number, 1, 2});
    columns.push_back({QStringLiteral("Responses"), QStringLiteral("تعداد پاسخ هاي 1 تا 6"), ColumnKind::Number, 1, 0});
    columns.push_back({QStringLiteral("MedianSeconds"), QStringLiteral("ميانه زمان هر سوال (ثانيه)"), ColumnKind::Number, 1, 2});
    columns.push_back({QStringLiteral("FastItems"), QStringLiteral("تعداد سوال هاي زير 2 ثانيه"), ColumnKind::Number, 1, 0});
    return columns;
}

namespace {

// What a particular holds, said for a researcher, and the registration's own choices where it offers some.
struct ParticularNote
{
    QString values;
    QString rule;
};

// An empty rule means the name is not a particular. ExamineeCodebook relies on that to skip other
// columns, so a note without a rule would never be shown.
ParticularNote NoteOf(const QString& name)
{
    const auto choices = [](const QStringList& list) { return list.join(QStringLiteral(" | ")); };
    if (name == QLatin1String("Code"))
        return {QString(), QStringLiteral("the examinee's code as registered; text, so 007 keeps its zeros")};
    if (name == QLatin1String("FName"))
        return {QString(), QStringLiteral("first name as registered")};
    if (name == QLatin1String("LName"))
        return {QString(), QStringLiteral("family name as registered")};
    if (name == QLatin1String("Jens"))
        return {choices(RegistrationChoices::Sex), QStringLiteral("sex, the text chosen at registration")};
    if (name == QLatin1String("Sen"))
        return {QString(), QStringLiteral("age in years: the stored text read as a whole number (ASCII or Persian "
                                          "digits), missing where it is none; the text itself is SenText")};
    if (name == QLatin1String("SenText"))
        return {QString(), QStringLiteral("age, the text typed at registration, as stored")};
    if (name == QLatin1String("DateGregorian"))
        return {QString(), QStringLiteral("Date in the Gregorian calendar: a date in XLSX, .sav and .dta, YYYY-MM-DD "
                                          "in CSV; empty where DateValid is 0")};
    if (name == QLatin1String("DateValid"))
        return {QStringLiteral("1 | 0"),
                QStringLiteral("1 when Date reads year/month/day in ASCII or Persian digits, with or without "
                               "leading zeros, and is a day of the Solar Hijri calendar from 1332/01/01 on; else 0")};
    if (name == QLatin1String("Taahol"))
        return {choices(RegistrationChoices::Marital), QStringLiteral("marital status, the text chosen at registration")};
    if (name == QLatin1String("Tahsil"))
        return {QString(), QStringLiteral("education, as typed at registration")};
    if (name == QLatin1String("Date"))
        return {QString(), QStringLiteral("registration date in the Solar Hijri calendar, as stored (year/month/day)")};
    if (name == QLatin1String("Time"))
        return {QString(), QStringLiteral("occupation, as typed at registration (the register calls this field Time)")};
    if (name == QLatin1String("Group"))
        return {choices(RegistrationChoices::Groups), QStringLiteral("the group chosen at registration")};
    return {};
}

// An answer counts as an integer although its cell may hold other stored text, which the codebook
// explains under Missing. A number is an integer only when its column has no decimals.
QString TypeOf(const Column& c)
{
    switch (c.kind) {
    case ColumnKind::Text:
        return QStringLiteral("text");
    case ColumnKind::Answer:
        return QStringLiteral("integer");
    case ColumnKind::Number:
        return c.decimals == 0 ? QStringLiteral("integer") : QStringLiteral("number");
    case ColumnKind::Date:
        return QStringLiteral("date");
    }
    return QString();
}

// The response-quality indices: a response is a stored 1 to 6; 0, other text and empty are none.
struct QualityNote
{
    QString values;
    QString missing;
    QString rule;
};

// Like NoteOf, answers with an empty rule for a name it does not know. The names have to match
// those given in ExamineeColumns, since nothing else links the two.
QualityNote QualityNoteOf(const QString& name)
{
    const QString twoDecimals = QStringLiteral("; two decimals, rounded half away from zero");
    const QString noTimes = QStringLiteral("empty where no time was recorded for the examinee's current answers "
                                           "(the test window and the tablet record them, the answer sheet does not)");
    const QString items = QString::number(Questionnaire::ItemCount);
    if (name == QLatin1String("LongString"))
        return {QStringLiteral("0 to ") + items, QString(),
                QStringLiteral("the longest run of consecutive items (by number) with the same response, a response "
                               "being a stored 1 to 6; an item without one (empty, 0, other text) ends a run; 0 "
                               "without responses")};
    if (name == QLatin1String("IRV"))
        return {QStringLiteral("0 to 2.5"), QStringLiteral("empty with fewer than two responses"),
                QStringLiteral("the standard deviation (n - 1 in the denominator) of the responses 1 to 6") + twoDecimals};
    if (name == QLatin1String("EvenOdd"))
        return {QStringLiteral("-1 to 1"),
                QStringLiteral("empty with fewer than three scales whose both halves have a response, with no "
                               "variance in either list of means, or with r = -1"),
                QStringLiteral("for each scale the mean response of its odd-positioned and of its even-positioned "
                               "items; the Pearson correlation r of the two means across the scales where both "
                               "halves have a response, Spearman-Brown corrected, 2r / (1 + r), at least -1") +
                    twoDecimals};
    if (name == QLatin1String("Responses"))
        return {QStringLiteral("0 to ") + items, QString(), QStringLiteral("the number of items with a response 1 to 6")};
    if (name == QLatin1String("MedianSeconds"))
        return {QStringLiteral("seconds"), noTimes,
                QStringLiteral("the median of the items' times in seconds (of an even count, the mean of the two "
                               "middle ones)") + twoDecimals};
    if (name == QLatin1String("FastItems"))
        return {QStringLiteral("0 to ") + items, noTimes,
                QStringLiteral("the number of items answered in under %1 seconds").arg(Scoring::FastItemSeconds)};
    return {};
}

// Used for both the Missing and the Rule cell of a scale, so the two name its items alike. A
// scale's items are one unbroken range of numbers.
QString ItemsOf(const Questionnaire::Scale& s)
{
    return QStringLiteral("Q%1 to Q%2 (%3 items)").arg(s.firstItem).arg(s.lastItem).arg(s.itemCount);
}

} // namespace

// Row 0 holds the headings, and each column then gets one row of seven cells: 0 to 2 are filled at
// once, 3 to 6 (Values, Missing, Rule, Width) by whichever blocks below know the column's name.
// StageCodebook uses row 0 as its column names, and an XLSX export takes the rows whole.
QVector<QStringList> ExamineeCodebook(const QVector<Column>& columns)
{
    const AnswerLabels labels = ExamineeAnswerLabels();
    QStringList answerValues;
    for (const auto& [value, label] : labels.values)
        answerValues << QStringLiteral("%1 = %2").arg(value).arg(label);
    const QString answerMissing =
        QStringLiteral("empty: not answered (system-missing in .sav and .dta); any other stored text: that text "
                       "in CSV and XLSX, %1 = %2 in .sav (user-missing), .a in .dta")
            .arg(labels.invalidValue)
            .arg(labels.invalidLabel);

    QVector<QStringList> rows{{QStringLiteral("Name"), QStringLiteral("Caption"), QStringLiteral("Type"),
                               QStringLiteral("Values"), QStringLiteral("Missing"), QStringLiteral("Rule"),
                               QStringLiteral("Width")}};
    for (const Column& c : columns) {
        QStringList row{c.name, c.caption, TypeOf(c), QString(), QString(), QString(), QString()};
        // SenText is no particular of its own and borrows the width of Sen; the Sen column is a
        // number and gets none. The width shown is the fixed one from ParticularBytes, not the
        // column's textBytes, which a long value may have widened.
        for (int i = 0; i < int(ParticularFields.size()); ++i)
            if (c.name == QLatin1String(ParticularFields[i].name) ||
                (c.name == QLatin1String("SenText") && ParticularFields[i].member == &Particulars::Sen))
                if (c.kind == ColumnKind::Text)
                    row[6] = QStringLiteral("%1 bytes").arg(ParticularBytes[i]);
        if (c.kind == ColumnKind::Answer) {
            // "Q12" without its first letter gives 12, which then leads to the scale the item
            // belongs to.
            const int item = c.name.mid(1).toInt();
            const Questionnaire::Scale& s = Questionnaire::Scales[Questionnaire::ScaleOfItem(item)];
            row[3] = answerValues.join(QStringLiteral("; "));
            row[4] = answerMissing;
            row[5] = QStringLiteral("item %1 of scale %2").arg(item).arg(s.code.toString());
        } else if (const ParticularNote note = NoteOf(c.name); !note.rule.isEmpty()) {
            row[3] = note.values;
            // Sen and DateGregorian are derived from text and can be empty although something was
            // stored, so they have reasons of their own. DateValid is written as 1 or 0 in each
            // row and has no missing case.
            row[4] = c.name == QLatin1String("Sen")             ? QStringLiteral("empty where the stored text is no whole number")
                     : c.name == QLatin1String("DateGregorian") ? QStringLiteral("empty where Date is no valid date")
                     : c.name == QLatin1String("DateValid")     ? QString()
                                                                : QStringLiteral("empty when not given");
            row[5] = note.rule;
        }
        // A scale stands behind two columns. Both get the same Missing text, as the export leaves
        // both cells empty together, while Values and Rule differ between the raw score and the
        // percentage.
        for (const Questionnaire::Scale& s : Questionnaire::Scales) {
            const QString code = s.code.toString();
            if (c.name == code || c.name == code + PercentSuffix)
                row[4] = QStringLiteral("empty (system-missing in .sav and .dta) when none of %1 was answered, every one "
                                        "empty; an item holding 0 is answered. The scoring window shows 0 then")
                             .arg(ItemsOf(s));
            if (c.name == code) {
                row[3] = QStringLiteral("0 to %1").arg(s.maximum);
                row[5] = QStringLiteral("raw score: the sum of %1, each 0 to %2; an item not answered counts 0, "
                                        "other stored text the number it begins with (else 0); maximum %3")
                             .arg(ItemsOf(s))
                             .arg(Questionnaire::HighestAnswer)
                             .arg(s.maximum);
            } else if (c.name == code + PercentSuffix) {
                row[3] = QStringLiteral("0 to 100");
                row[5] = QStringLiteral("%1 * 100 / %2, the raw score as a percentage of its maximum").arg(code).arg(s.maximum);
            }
        }
        if (c.name == QLatin1String("Administration")) {
            row[3] = QStringLiteral("1, 2, ...");
            row[5] = QStringLiteral("with --administrations all: the administration the row's answers and scores are of, "
                                    "1 the earliest; the examinee's archived administrations, then his current one, "
                                    "numbered one past the last archived");
        } else if (c.name == QLatin1String("AdministrationDate")) {
            row[4] = QStringLiteral("empty for a current administration after an archived one: it is dated when it is "
                                    "archived");
            row[5] = QStringLiteral("the administration's date in the Solar Hijri calendar, as the registration writes Date: "
                                    "an archived one's as archived, the current one's the registration date when it is "
                                    "the first");
            row[6] = QStringLiteral("%1 bytes").arg(AdministrationDateBytes);
        }
        if (c.name == QLatin1String("Unanswered")) {
            row[3] = QStringLiteral("0 to %1").arg(Questionnaire::ItemCount);
            row[5] = QStringLiteral("the number of items Q1 to Q%1 not answered (empty)").arg(Questionnaire::ItemCount);
        }
        // Runs last and replaces cells 3 to 5 as a group, including Missing, which is left empty
        // for an index that has a value in each row.
        if (const QualityNote note = QualityNoteOf(c.name); !note.rule.isEmpty()) {
            row[3] = note.values;
            row[4] = note.missing;
            row[5] = note.rule;
        }
        rows.push_back(row);
    }
    return rows;
}

// Only the last suffix is dropped: out/list.sav gives out/list.codebook.csv, a.b.csv gives
// a.b.codebook.csv, and a name without a suffix keeps its whole name in front.
QString CodebookBeside(const QString& target)
{
    const QFileInfo info(target);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? info.fileName() : info.fileName().chopped(suffix.size() + 1);
    return info.dir().filePath(base + QStringLiteral(".codebook.csv"));
}

namespace {

// The codebook as a CSV of text columns, staged like every export; finish() puts it in place.
Result StageCodebook(const QString& target, std::unique_ptr<TableWriter>& writer,
                     const QVector<Column>& of = ExamineeColumns())
{
    // The writer is handed back through the reference, begun and filled but not finished, so that
    // the caller decides when the codebook appears. On failure the reference may hold a writer
    // that must not be finished.
    const QVector<QStringList> rows = ExamineeCodebook(of);
    QVector<Column> columns;
    for (const QString& name : rows.first())
        columns.push_back({name, QString(), ColumnKind::Text});
    writer = OpenWriter(Format::Csv, target);
    // The heading row becomes the column names, so it is not counted as a row, and the loop below
    // starts at 1 for the same reason.
    if (Result r = writer->begin(columns, rows.size() - 1); !r)
        return r;
    Row row(columns.size());
    for (int r = 1; r < rows.size(); ++r) {
        for (int c = 0; c < columns.size(); ++c)
            row[c] = Cell::ofText(rows[r].value(c));
        if (Result written = writer->write(row); !written)
            return written;
    }
    return Result::success();
}

// A codebook that could not be written fails its export, which is named first.
Result WithCodebook(const QString& target, const Result& written)
{
    if (written)
        return written;
    // Both texts go into one arg call, which fills the places in a single pass: a path that itself
    // contains %2 is not mistaken for the message's place. The failure keeps its kind, so callers
    // can still tell the cases apart.
    return Result::failure(written.kind(), QStringLiteral("Cannot write %1 with its codebook: %2").arg(target, written.message()));
}

} // namespace

// Writes a codebook with no export beside it, for the columns ExamineeColumns gives by default,
// and so finishes it at once.
Result WriteCodebook(const QString& target)
{
    std::unique_ptr<TableWriter> writer;
    if (Result r = StageCodebook(target, writer); !r)
        return r;
    return writer->finish();
}

AnswerLabels ExamineeAnswerLabels()
{
    AnswerLabels labels;
    // 0 is an answer, scored 0: the answer sheet writes it when its box is emptied.
    labels.values.push_back({0, QStringLiteral("خانه در برگه پاسخ خالي شد")});
    // Goes by value and searches the options for it, so the labels come out in rising value even
    // where the options are numbered in another order. An option's caption is paired with its
    // value through OptionValue, not through its own number.
    for (int value = 1; value <= Questionnaire::HighestAnswer; ++value)
        for (int option = 1; option <= OptionCount; ++option)
            if (OptionValue(option) == value)
                labels.values.push_back({value, OptionCaption(option)});
    // Must stay outside the values labelled above, since a .sav stores it in place of other text;
    // equal to an answer's value, it would make the two indistinguishable.
    labels.invalidValue = 9;
    labels.invalidLabel = QStringLiteral("پاسخ نامعتبر (متن ديگري ذخيره شده است)");
    return labels;
}

// Runs in a fixed order: summary, columns, writer, item times, rows, codebook, finish. Each early
// return leaves the writer unfinished, so the target is not put in place by a failed or cancelled
// export. The outcome tells apart a failure, a cancellation and a filter nobody passes.
ExportOutcome ExportExaminees(ExamineeStore& store, Format format, const QString& target,
                              const ExamineeFilter& filter, const std::function<bool(const ExportProgress&)>& onProgress,
                              bool forSpreadsheet, bool allAdministrations)
{
    ExportOutcome outcome;
    const ResultOf<FilterSummary> summary = store.summarise(filter);
    if (!summary) {
        outcome.result = summary.result();
        return outcome;
    }
    // Leaves before a writer is opened, and sets a flag of its own so that an empty selection can
    // be told from other NotFound failures.
    if (summary.value().count == 0) {
        outcome.nothingMatched = true;
        outcome.result = Result::failure(FailureKind::NotFound, QStringLiteral("No examinee matches; nothing was written."));
        return outcome;
    }
    const QVector<Column> columns = ExamineeColumns(summary.value(), allAdministrations);
    WriterOptions options;
    options.answerLabels = ExamineeAnswerLabels();
    options.sheetName = QStringLiteral("Examinees");
    options.forSpreadsheet = forSpreadsheet;
    // A workbook carries its codebook inside; the other formats get a file beside them further
    // down.
    if (format == Format::Xlsx)
        options.codebook = ExamineeCodebook(columns);
    // The current administration of each examinee is in count already, and archived adds the
    // earlier ones: 10 examinees with 4 archived administrations among them make 14 rows.
    const qint64 rowCount = summary.value().count + (allAdministrations ? summary.value().archived : 0);
    std::unique_ptr<TableWriter> writer = OpenWriter(format, target, options);
    if (Result r = writer->begin(columns, rowCount); !r) {
        outcome.result = r;
        return outcome;
    }

    // The times come from a table of their own: each timed examinee's median and fast items, read once
    // beside the rows rather than a statement per examinee.
    struct Timed
    {
        // Both stay without a value for an administration that has no times, which leaves the
        // cells empty rather than 0.
        std::optional<double> medianSeconds;
        std::optional<int> fastItems;
    };
    // By code and administration (0 the current one).
    QHash<QPair<QString, int>, Timed> timed;
    // This reads the times of the whole file, not just of those who pass the filter; entries no
    // row asks for are simply left unused.
    const Result times = store.forEachItemTimes([&](const QString& code, int administration, const ItemTimes& spent) {
        Scoring::ItemSeconds seconds;
        // Stored times are in milliseconds and the indices work in seconds: 1500 becomes 1.5.
        for (auto it = spent.cbegin(); it != spent.cend(); ++it)
            seconds.insert(it.key(), double(it.value()) / 1000.0);
        // Empty answers are enough here, since only the two indices made from times are kept.
        // Those made from answers are computed row by row below.
        const Scoring::QualityIndices q = Scoring::ResponseQuality(ExamineeAnswers(), seconds);
        timed.insert({code, administration}, {q.medianSeconds, q.fastItems});
    });
    if (!times) {
        outcome.result = times;
        return outcome;
    }
    // Rounded where they are made, so that every format holds the same two decimals.
    const auto rounded = [](const std::optional<double>& v) {
        // A missing index becomes an empty cell, never 0, which would read as a measured value.
        return v ? Cell::ofNumber(Scoring::TwoDecimals(v).toDouble()) : Cell();
    };

    ExportProgress progress{0, rowCount};
    Result failed = Result::success();
    // One row is reused for all examinees, so each cell has to be written each time, empty ones
    // included; a skipped cell would keep the previous examinee's value.
    Row row(columns.size());
    // The administration a row is of (0 the current one; its number once archived, as the times are kept)
    // and its date.
    int timesOf = 0;
    int administration = 0;
    QString administrationDate;
    const auto onEach = [&](const Particulars& p, const ExamineeAnswers& answers) {
        // The summary counted the rows: a file that changes under the export is not written half.
        if (progress.done == progress.total) {
            failed = Result::failure(FailureKind::ConnectionLost,
                                     QStringLiteral("The examinees changed while they were exported; nothing was written."));
            return false;
        }
        // Steps through the columns in the order ExamineeColumns laid them down; each step below
        // writes one cell and moves on by one.
        int c = 0;
        for (const ParticularField& f : ParticularFields) {
            const QString& stored = p.*f.member;
            if (f.member == &Particulars::Sen) {
                const std::optional<int> age = StoredWholeNumber(stored);
                // An age that is no whole number leaves the number empty, and the text in the next
                // cell still shows what was typed.
                row[c++] = age ? Cell::ofNumber(*age) : Cell();
                row[c++] = Cell::ofText(stored);
                continue;
            }
            row[c++] = Cell::ofText(stored);
            if (f.member == &Particulars::Group && allAdministrations) {
                row[c++] = Cell::ofNumber(administration);
                row[c++] = Cell::ofText(administrationDate);
            }
            if (f.member == &Particulars::Date) {
                const std::optional<QDate> day = StoredDateAsGregorian(stored);
                // A date cell holds days since 1970-01-01: 2021-03-21 is 18707, and an earlier
                // date is negative.
                row[c++] = day ? Cell::ofNumber(double(QDate(1970, 1, 1).daysTo(*day))) : Cell();
                row[c++] = Cell::ofNumber(day ? 1 : 0);
            }
        }
        for (int item = 1; item <= Questionnaire::ItemCount; ++item)
            row[c++] = Cell::ofText(answers.at(item).text());
        const Scoring::ScoreSheet sheet = Scoring::ScoreExaminee(answers);
        // A scale none of whose items was answered has no score to analyse: missing, where the scoring
        // window shows 0.
        std::array<bool, Questionnaire::ScaleCount> scored{};
        // Stops at the first answered item of each scale. An item holding 0 is answered, so a
        // scale of zeros scores 0, while one with nothing stored stays empty.
        for (const Questionnaire::Scale& s : Questionnaire::Scales)
            for (int item = s.firstItem; item <= s.lastItem && !scored[s.index]; ++item)
                scored[s.index] = answers.at(item).answered();
        // Cells go by scale index and the columns by position in Scales, so a scale's index has to
        // equal its position there.
        for (int k = 0; k < Questionnaire::ScaleCount; ++k)
            row[c++] = scored[k] ? Cell::ofNumber(sheet.raw[k]) : Cell();
        for (int k = 0; k < Questionnaire::ScaleCount; ++k)
            row[c++] = scored[k] ? Cell::ofNumber(sheet.percentage[k]) : Cell();
        row[c++] = Cell::ofNumber(sheet.unansweredCount);
        // Called without times, so only longString, irv, evenOdd and responses are taken from it;
        // the other two indices come from the hash.
        const Scoring::QualityIndices q = Scoring::ResponseQuality(answers);
        // A key that is not in the hash gives an empty Timed, so an examinee without recorded
        // times needs no case of his own.
        const Timed t = timed.value({p.Code, timesOf});
        row[c++] = Cell::ofNumber(q.longString);
        row[c++] = rounded(q.irv);
        row[c++] = rounded(q.evenOdd);
        row[c++] = Cell::ofNumber(q.responses);
        row[c++] = rounded(t.medianSeconds);
        row[c++] = t.fastItems ? Cell::ofNumber(*t.fastItems) : Cell();
        if (Result r = writer->write(row); !r) {
            failed = r;
            return false;
        }
        // Counted only once the row is written, so the progress shown and the final comparison
        // both speak of rows the writer has taken.
        ++progress.done;
        // The callback may be left out. When it returns false the reading stops, even if this was
        // the last row, and the export counts as cancelled.
        if (onProgress && !onProgress(progress)) {
            outcome.cancelled = true;
            return false;
        }
        return true;
    };
    const Result read =
        allAdministrations
            ? store.forEachAdministrationByCode(filter, [&](const Particulars& p, int number, bool current,
                                                            const QString& date, const ExamineeAnswers& answers) {
                  administration = number;
                  // The number shown and the key of the times differ for the current
                  // administration. With two archived, the rows are numbered 1, 2 and 3, but their
                  // times are looked up under 1, 2 and 0. In an export of current answers alone
                  // timesOf stays 0.
                  timesOf = current ? 0 : number;
                  administrationDate = date;
                  return onEach(p, answers);
              })
            : store.forEachByCode(filter, onEach);
    if (!read) {
        outcome.result = read;
        return outcome;
    }
    // Stopping from the callback is no failure to the store, so a failed write or a surplus row is
    // known only from this variable.
    if (!failed) {
        outcome.result = failed;
        return outcome;
    }
    // Has to come before the count is compared: a cancelled export usually has fewer rows than its
    // total and would otherwise be reported as a change of the file.
    if (outcome.cancelled)
        return outcome;
    // The header already states the total, so a file with fewer rows would contradict it.
    if (progress.done != progress.total) {
        outcome.result = Result::failure(FailureKind::ConnectionLost,
                                         QStringLiteral("The examinees changed while they were exported; nothing was written."));
        return outcome;
    }
    // Beside a CSV or .sav its codebook, staged once the rows are, put in place only with the data.
    std::unique_ptr<TableWriter> codebook;
    if (format != Format::Xlsx) {
        // Staged before the data is finished, so a codebook that cannot be written stops the
        // export while the target is still untouched.
        if (Result r = StageCodebook(CodebookBeside(target), codebook, columns); !r) {
            outcome.result = WithCodebook(target, r);
            return outcome;
        }
    }
    // The data goes first and the codebook follows only if that succeeded, so no new codebook
    // appears for an export that failed.
    outcome.result = writer->finish();
    if (outcome.result && codebook)
        outcome.result = WithCodebook(target, codebook->finish());
    // Rows are reported only when both files were finished; a failure of either gives 0.
    outcome.rows = outcome.result ? progress.done : 0;
    return outcome;
}

} // namespace Export
