#include "ClinicNorms.h"

#include "AuditTrail.h"
#include "Catalogue.h"
#include "ExamineeStore.h"
#include "StoreChoice.h"
#include "TableView.h"

#include <QDir>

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
    const StoreChoice& store = CurrentStore();
    return store.onServer
               ? QStringLiteral("server:") + store.server.shown() + QLatin1Char('/') + store.server.database
               : QStringLiteral("folder:") + QDir::currentPath();
}
} // namespace

ResultOf<Scoring::ClinicStatistics> compute(ExamineeStore& store)
{
    Scoring::ScaleSample sample;
    const Result read =
        store.forEachByCode(ExamineeFilter(), [&](const Particulars&, const ExamineeAnswers& answers) {
            sample.beginExaminee();
            sample.add(answers);
            return true;
        });
    if (!read)
        return read;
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

} // namespace ClinicNorms
