#include "ClinicNorms.h"

#include "AuditTrail.h"
#include "Catalogue.h"
#include "ExamineeStore.h"
#include "StoreChoice.h"
#include "TableView.h"

#include <QDir>
#include <QLocale>

#include <QHash>
#include <QMap>
#include <cmath>

namespace ClinicNorms {

namespace {
struct Kept
{
    QString where;
    qint64 lastRow = -1;
    QString lastHash;
    Scoring::ClinicStatistics statistics;
};
std::optional<Kept>& kept()
{
    static std::optional<Kept> k;
    return k;
}

QString whereNow()
{
    return CurrentStore().identity();
}
} // namespace

ResultOf<Scoring::ClinicStatistics> compute(ExamineeStore& store)
{
    // The archived administrations first, by examinee and number; each examinee's current answers come
    // after his archived ones, being the latest.
    QHash<QString, QMap<int, Scoring::Responses>> archived;
    const Result archive = store.forEachArchivedAnswer(
        [&](const QString& code, int administration, int item, const StoredAnswer& answer) {
            if (Questionnaire::IsItem(item))
                archived[code][administration][item - 1] = std::uint8_t(answer.rating());
        });
    if (!archive)
        return archive;

    Scoring::ScaleSample sample;
    const auto earlierOf = [&](const QString& code) {
        const auto found = archived.constFind(code);
        if (found == archived.cend())
            return;
        for (const Scoring::Responses& r : found.value())
            sample.add(r);
        archived.erase(found);
    };
    const Result read =
        store.forEachByCode(ExamineeFilter(), [&](const Particulars& p, const ExamineeAnswers& answers) {
            sample.beginExaminee();
            earlierOf(p.Code);
            sample.add(answers);
            return true;
        });
    if (!read)
        return read;
    // Administrations of a code no examinee is registered under any longer still were given by someone.
    for (const QString& code : archived.keys()) {
        sample.beginExaminee();
        earlierOf(code);
    }
    return sample.statistics();
}

ResultOf<Scoring::ClinicStatistics> current(bool* computed)
{
    if (computed)
        *computed = false;
    // The trail's last row: any write since the figures were worked out has added one after it.
    TableView trail(DbFiles::Examinees, AuditTable);
    if (Result opened = trail.open(); !opened)
        return opened;
    if (Result last = trail.moveLast(); !last)
        return last;
    const qint64 lastRow = trail.noCurrentRow() ? 0 : trail.value(QStringLiteral("ID")).toLongLong();
    const QString lastHash = trail.noCurrentRow() ? QString() : trail.text(QStringLiteral("Hash"));
    const QString where = whereNow();
    std::optional<Kept>& k = kept();
    if (k && k->where == where && k->lastRow == lastRow && k->lastHash == lastHash)
        return k->statistics;

    ExamineeStore store;
    const ResultOf<Scoring::ClinicStatistics> figures = compute(store);
    if (!figures)
        return figures.result();
    k = Kept{where, lastRow, lastHash, figures.value()};
    if (computed)
        *computed = true;
    return figures;
}

void forget()
{
    kept().reset();
}

QString SdSetting(int scale)
{
    return QStringLiteral("rci/%1/sd").arg(Questionnaire::Scales[scale].code);
}

QString ReliabilitySetting(int scale)
{
    return QStringLiteral("rci/%1/r").arg(Questionnaire::Scales[scale].code);
}

QString ValueText(const std::optional<double>& value)
{
    return value ? QString::number(*value, 'g', 12) : QString();
}

std::optional<double> ValueOf(const QString& text)
{
    QString s = text.trimmed();
    for (QChar& c : s) {
        if (c.unicode() >= 0x06F0 && c.unicode() <= 0x06F9)
            c = QChar('0' + (c.unicode() - 0x06F0));
        else if (c.unicode() >= 0x0660 && c.unicode() <= 0x0669)
            c = QChar('0' + (c.unicode() - 0x0660));
        else if (c == QChar(0x066B) || c == QChar(0x060C) || c == QLatin1Char(','))
            c = QLatin1Char('.');
    }
    if (s.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(s, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

ResultOf<Scoring::EnteredNorms> entered(ExamineeStore& store)
{
    Scoring::EnteredNorms out;
    for (int k = 0; k < Questionnaire::ScaleCount; ++k) {
        for (const bool sd : {true, false}) {
            const ResultOf<std::optional<QString>> kept =
                store.clinicValue(sd ? SdSetting(k) : ReliabilitySetting(k));
            // A file whose upgrade was put off keeps no clinic values.
            if (kept.result().is(FailureKind::NotFound))
                return out;
            if (!kept)
                return kept.result();
            const std::optional<double> v = kept.value() ? ValueOf(*kept.value()) : std::nullopt;
            (sd ? out[k].sd : out[k].reliability) = v;
        }
    }
    return out;
}

} // namespace ClinicNorms
