/*
 * Turns the numbers of a comparison into the finished texts of a sheet, one row per scale, and
 * works out no score or index itself. ComparisonSheetOf walks the scales once: it fills each row,
 * adds a note where a scale has no index, and counts where the SD and reliability came from. The
 * counts become one closing sentence about the sources after the loop. The helpers before it only
 * format, and keep no state between calls.
 */
#include "ComparisonSheet.h"

#include "ResponseQuality.h"

namespace Scoring {

namespace {
const QString Increase = QStringLiteral("افزايش پايا");
const QString Decrease = QStringLiteral("کاهش پايا (بهبود)");
const QString NoReliableChange = QStringLiteral("بدون تغيير پايا");
const QString NoIndexMark = QStringLiteral("بدون شاخص");
const QString FromClinic = QStringLiteral("کلينيک با %1 نفر");
const QString FromEntered = QStringLiteral("مقادير واردشده");
const QString FromNone = QStringLiteral("—");
const QString ListSeparator = QStringLiteral("، ");

QString items(const QVector<int>& list)
{
    QStringList out;
    for (int item : list)
        out << QString::number(item);
    return out.join(ListSeparator);
}

// Four significant digits without trailing zeros: 0.84567 gives "0.8457" and 12.50 gives "12.5".
// An absent value gives a dash.
QString figure(const std::optional<double>& v)
{
    return v ? QString::number(*v, 'g', 4) : QStringLiteral("—");
}

// The items without a response, or all of them in a word where none has one (a new, empty sheet).
QString missing(const QVector<int>& list, int scale)
{
    // Comparing sizes is enough only while the list holds items of this scale, each once. A scale
    // of 5 items with 5 listed reads "all items"; with 2 listed it reads like "item 3، 7".
    return list.size() == Questionnaire::Scales[scale].itemCount ? QStringLiteral("همه سوالات")
                                                                 : QStringLiteral("سوال ") + items(list);
}

// One note line for a scale without an index. The caller asks only when c.why is not None, so the
// empty results never reach the notes.
QString whyNot(const ScaleChange& c, const ScaleNorm& n, const QString& code, int scale)
{
    switch (c.why) {
    case NoIndex::None:
        return QString();
    case NoIndex::MissingItems: {
        // Either administration can lack answers, or both. With both, the two parts are joined by
        // "and" in one line, the earlier one first.
        QStringList parts;
        if (!c.missingEarlier.isEmpty())
            parts << QStringLiteral("در اجراي پيشين ") + missing(c.missingEarlier, scale);
        if (!c.missingCurrent.isEmpty())
            parts << QStringLiteral("در اجراي کنوني ") + missing(c.missingCurrent, scale);
        return QStringLiteral("طرحواره %1: بي پاسخ %2").arg(code, parts.join(QStringLiteral(" و ")));
    }
    case NoIndex::NoNorms:
        // Chained arg() calls fill the lowest-numbered marker left, so their order must stay code,
        // examinees found, examinees needed.
        return QStringLiteral(
                   "طرحواره %1: تنها %2 آزمودني با اجراي کامل در کلينيک (کمتر از %3) و انحراف معيار و "
                   "پايايي در تنظيمات وارد نشده است")
            .arg(code)
            .arg(n.examinees)
            .arg(MinimumClinicSample);
    case NoIndex::ReliabilityRange:
        return QStringLiteral("طرحواره %1: پايايي %2 بايد بيشتر از 0 و کمتر از 1 باشد")
            .arg(code, figure(n.reliability));
    case NoIndex::NoSpread:
        // An absent SD is written as 0 here, not as the dash that figure() gives for no value.
        return QStringLiteral("طرحواره %1: انحراف معيار %2 است").arg(code, figure(n.sd.value_or(0)));
    }
    return QString();
}

QString signedNumber(int n)
{
    // QString::number writes the minus itself, so only the plus is added; 0 stays without a sign.
    return n > 0 ? QStringLiteral("+%1").arg(n) : QString::number(n);
}
} // namespace

QString MarkText(ChangeMark mark)
{
    switch (mark) {
    case ChangeMark::ReliableIncrease:
        return Increase;
    case ChangeMark::ReliableDecrease:
        return Decrease;
    case ChangeMark::NotReliable:
        // Leaves the switch for the shared return below, which also answers for a value outside
        // the enumeration.
        break;
    }
    return NoReliableChange;
}

QString NoIndexText()
{
    return NoIndexMark;
}

// The comparison, the norms and the sheet's arrays are all indexed by the same scale number, so
// the norms must be the ones the comparison was made with, or rows and notes would name the wrong
// source.
ComparisonSheet ComparisonSheetOf(const Comparison& comparison, const Norms& norms,
                                  const QString& earlierName, const QString& currentName)
{
    ComparisonSheet sheet;
    sheet.earlierName = earlierName;
    sheet.currentName = currentName;
    int fromClinic = 0, fromEntered = 0, fromNone = 0;
    // -1 stands for "no clinic scale met yet". The minimum has to test for it, since min(-1, 40)
    // would stay -1; the maximum needs no test. Samples of 40, 35 and 38 end as 35 and 40.
    int fewest = -1, most = -1;
    for (int k = 0; k < Questionnaire::ScaleCount; ++k) {
        const ScaleChange& c = comparison[k];
        const ScaleNorm& n = norms[k];
        ComparisonRow& row = sheet.rows[k];
        const Questionnaire::Scale& s = Questionnaire::Scales[k];
        row.caption = s.caption.toString();
        row.code = s.code.toString();
        row.earlier = QString::number(c.earlier);
        row.current = QString::number(c.current);
        row.change = signedNumber(c.change);
        row.rci = TwoDecimals(c.rci);
        // The mark counts only where there is an index. Without one the text says so, while the
        // chart mark falls back to NotReliable, so the chart alone does not tell the two cases
        // apart.
        row.mark = c.rci ? MarkText(c.mark) : NoIndexMark;
        row.chartMark = c.rci ? c.mark : ChangeMark::NotReliable;
        sheet.earlierRaw[k] = c.earlier;
        sheet.currentRaw[k] = c.current;
        switch (n.source) {
        case NormSource::Clinic:
            row.source = FromClinic.arg(n.examinees);
            ++fromClinic;
            fewest = fewest < 0 ? n.examinees : std::min(fewest, n.examinees);
            most = std::max(most, n.examinees);
            break;
        case NormSource::Entered:
            row.source = FromEntered;
            ++fromEntered;
            break;
        case NormSource::None:
            row.source = FromNone;
            ++fromNone;
            break;
        }
        if (c.why != NoIndex::None)
            sheet.notes << whyNot(c, n, row.code, k);
    }
    QStringList parts;
    if (fromClinic > 0) {
        // One number when all clinic scales rest on equally many examinees, else a range such as
        // "35 تا 40". fromClinic above 0 means both limits were set.
        const QString count =
            fewest == most ? QString::number(most) : QStringLiteral("%1 تا %2").arg(fewest).arg(most);
        parts << QStringLiteral("%1 مقياس از داده هاي کلينيک (%2 آزمودني، هر کدام با نخستين اجراي کامل)")
                     .arg(fromClinic)
                     .arg(count);
    }
    if (fromEntered > 0)
        parts << QStringLiteral("%1 مقياس از مقادير واردشده در تنظيمات").arg(fromEntered);
    if (fromNone > 0)
        parts << QStringLiteral("%1 مقياس بدون انحراف معيار و پايايي").arg(fromNone);
    // A source that no scale used adds no part, so the sentence names just those that occur.
    sheet.sources = QStringLiteral("منبع انحراف معيار و پايايي: ") + parts.join(QStringLiteral("؛ "));
    return sheet;
}

} // namespace Scoring
