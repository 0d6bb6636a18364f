#include "ClinicNorms.h"

#include "AuditTrail.h"
#include "Catalogue.h"
#include "Database.h"
#include "ReaderApart.h"
#include "ExamineeStore.h"
#include "StoreChoice.h"
#include "StoreFailure.h"
#include "TableView.h"

#include <QCoreApplication>
#include <QHash>
#include <QLocale>
#include <QMap>
#include <QPointer>
#include <QThread>

#include <cmath>
#include <vector>

namespace ClinicNorms {

namespace {
// What the figures were worked out from: the store, and the trail's last row then.
struct Key
{
    QString where;
    qint64 lastRow = -1;
    QString lastHash;
    bool operator==(const Key& o) const
    {
        return where == o.where && lastRow == o.lastRow && lastHash == o.lastHash;
    }
};
struct Kept
{
    Key key;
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

// The trail's last row: any write since the figures were worked out has added one after it.
ResultOf<Key> keyNow()
{
    TableView trail(DbFiles::Examinees, AuditTable);
    if (Result opened = trail.open(); !opened)
        return opened;
    if (Result last = trail.moveLast(); !last)
        return last;
    Key key;
    key.where = whereNow();
    key.lastRow = trail.noCurrentRow() ? 0 : trail.value(QStringLiteral("ID")).toLongLong();
    key.lastHash = trail.noCurrentRow() ? QString() : trail.text(QStringLiteral("Hash"));
    return key;
}

// Every examinee's administrations fed to the sample, earliest first: the archived ones are gathered by
// examinee and number, and each examinee's current answers come after his archived ones, being the latest.
class Gathering
{
public:
    void archivedAnswer(const QString& code, int administration, int item, int rating)
    {
        if (Questionnaire::IsItem(item))
            m_archived[code][administration][item - 1] = std::uint8_t(rating);
    }
    void examinee(const QString& code, const Scoring::Responses& current)
    {
        m_sample.beginExaminee();
        earlierOf(code);
        m_sample.add(current);
    }
    Scoring::ClinicStatistics finish()
    {
        // Administrations of a code no examinee is registered under any longer still were given by someone.
        for (const QString& code : m_archived.keys()) {
            m_sample.beginExaminee();
            earlierOf(code);
        }
        return m_sample.statistics();
    }

private:
    void earlierOf(const QString& code)
    {
        const auto found = m_archived.constFind(code);
        if (found == m_archived.cend())
            return;
        for (const Scoring::Responses& r : found.value())
            m_sample.add(r);
        m_archived.erase(found);
    }

    QHash<QString, QMap<int, Scoring::Responses>> m_archived;
    Scoring::ScaleSample m_sample;
};

// A stored answer's rating as StoredAnswer::rating() gives it: a lone digit 1 to 6, else none.
int ratingOf(const char* text, int length)
{
    return length == 1 && text[0] >= '1' && text[0] <= '0' + Questionnaire::HighestAnswer ? text[0] - '0' : 0;
}

// The statements of the reading: each examinee with his first answer rows, ordered by code as the
// examinee store orders them, and every archived answer.
QString currentAnswersSql()
{
    const QString key = StoreDialect::RowKey;
    QStringList columns{QStringLiteral("i.\"Code\"")};
    const QString halves[2] = {Questionnaire::FirstHalfTable, Questionnaire::SecondHalfTable};
    const QString alias[2] = {QStringLiteral("a"), QStringLiteral("b")};
    QString joins;
    for (int h = 0; h < 2; ++h) {
        const Questionnaire::Half half = Questionnaire::HalfItems(h);
        for (int item = half.firstItem; item <= half.lastItem; ++item)
            columns << alias[h] + QStringLiteral(".\"") + Questionnaire::AnswerFieldOf(item) + QLatin1Char('"');
        joins += QStringLiteral(" LEFT JOIN \"%1\" %2 ON %2.%3=(SELECT %3 FROM \"%1\" WHERE \"Code\"=i.\"Code\" "
                                "ORDER BY %3 LIMIT 1)")
                     .arg(halves[h], alias[h], key);
    }
    return QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) + QStringLiteral(" FROM \"IDE\" i") + joins +
           QStringLiteral(" ORDER BY i.\"Code\"") + StoreDialect::TextOrder + QStringLiteral(", i.") + key;
}
const QString ArchivedAnswersSql = QStringLiteral("SELECT \"Code\",\"Administration\",\"Item\",\"Value\" FROM \"AdministrationAnswer\"");

QString cellText(const char* text, int length)
{
    return text ? QString::fromUtf8(text, length) : QString();
}

// The rows of one examinee with his current answers, or of one archived answer, handed to the gathering.
void currentRow(Gathering& g, const char* const* cells, const int* lengths)
{
    Scoring::Responses r{};
    for (int item = 1; item <= Questionnaire::ItemCount; ++item)
        r[item - 1] = std::uint8_t(cells[item] ? ratingOf(cells[item], lengths[item]) : 0);
    g.examinee(cellText(cells[0], lengths[0]), r);
}
void archivedRow(Gathering& g, QByteArray& lastCode, QString& code, const char* const* cells, const int* lengths)
{
    const QByteArrayView codeCell(cells[0] ? cells[0] : "", lengths[0]);
    if (code.isNull() || codeCell != QByteArrayView(lastCode)) {
        lastCode = codeCell.toByteArray();
        code = cellText(cells[0], lengths[0]);
    }
    bool numbered = false, isItem = false;
    const int administration = QByteArrayView(cells[1] ? cells[1] : "", lengths[1]).toInt(&numbered);
    const int item = QByteArrayView(cells[2] ? cells[2] : "", lengths[2]).toInt(&isItem);
    if (numbered && isItem)
        g.archivedAnswer(code, administration, item, cells[3] ? ratingOf(cells[3], lengths[3]) : 0);
}

// Every administration read apart, archived ones first, then each examinee's current answers.
ResultOf<Scoring::ClinicStatistics> readApart(const ReaderApart::Source& source, StopReading* stop)
{
    Result failed = Result::success();
    std::unique_ptr<ReaderApart> reader = ReaderApart::Open(source, stop, &failed);
    if (!reader)
        return failed;
    Gathering gathering;
    // A file whose upgrade was put off keeps no archived administrations.
    const ResultOf<bool> archives = reader->hasTable(QStringLiteral("AdministrationAnswer"));
    if (!archives)
        return archives.result();
    QByteArray lastCode;
    QString code;
    if (archives.value()) {
        const Result read = reader->stream(ArchivedAnswersSql, 4, [&](const char* const* cells, const int* lengths) {
            archivedRow(gathering, lastCode, code, cells, lengths);
        });
        if (!read)
            return read;
    }
    const Result read = reader->stream(currentAnswersSql(), 1 + Questionnaire::ItemCount,
                                       [&](const char* const* cells, const int* lengths) { currentRow(gathering, cells, lengths); });
    if (!read)
        return read;
    return gathering.finish();
}

// The one working out under way, in a thread of its own, and the windows waiting for it. Its parent is
// the application, which stops and waits for it as the program ends.
class Work final : public QObject
{
public:
    using OnReady = std::function<void(const ResultOf<Scoring::ClinicStatistics>&)>;
    Work() : QObject(QCoreApplication::instance()) {}
    ~Work() override { stop(); }

    bool running() const { return m_thread != nullptr; }
    const Key& key() const { return m_key; }
    void wait(QObject* context, OnReady onReady) { m_waiting.push_back({QPointer<QObject>(context), std::move(onReady)}); }

    void start(const Key& key, const Source& source)
    {
        m_key = key;
        m_stop = std::make_unique<StopReading>();
        const quint64 generation = ++m_generation;
        m_thread.reset(QThread::create([this, source, stop = m_stop.get(), generation] {
            ResultOf<Scoring::ClinicStatistics> figures = computeApart(source, stop);
            if (stop->requested())
                return;
            QMetaObject::invokeMethod(
                this, [this, figures, generation] { finished(generation, figures); }, Qt::QueuedConnection);
        }));
        m_thread->start(QThread::LowPriority);
    }
    // Ends the working out under way; nobody waiting is told.
    void stop()
    {
        if (!m_thread)
            return;
        m_stop->request();
        m_thread->wait();
        m_thread.reset();
        m_stop.reset();
        m_waiting.clear();
    }

private:
    struct Waiting
    {
        QPointer<QObject> context;
        OnReady onReady;
    };
    void finished(quint64 generation, const ResultOf<Scoring::ClinicStatistics>& figures)
    {
        // A working out stopped after it had handed its figures over: they are no one's any more.
        if (generation != m_generation || !m_thread)
            return;
        m_thread->wait();
        m_thread.reset();
        m_stop.reset();
        if (figures)
            kept() = Kept{m_key, figures.value()};
        std::vector<Waiting> waiting;
        waiting.swap(m_waiting);
        for (const Waiting& w : waiting) {
            if (w.context)
                w.onReady(figures);
        }
    }

    Key m_key;
    quint64 m_generation = 0;
    std::unique_ptr<StopReading> m_stop;
    std::unique_ptr<QThread> m_thread;
    std::vector<Waiting> m_waiting;
};

QPointer<Work>& work()
{
    static QPointer<Work> w;
    return w;
}
} // namespace

ResultOf<Scoring::ClinicStatistics> compute(ExamineeStore& store)
{
    Gathering gathering;
    const Result archive = store.forEachArchivedAnswer(
        [&](const QString& code, int administration, int item, const StoredAnswer& answer) {
            gathering.archivedAnswer(code, administration, item, answer.rating());
        });
    if (!archive)
        return archive;
    const Result read =
        store.forEachByCode(ExamineeFilter(), [&](const Particulars& p, const ExamineeAnswers& answers) {
            gathering.examinee(p.Code, Scoring::ResponsesOf(answers));
            return true;
        });
    if (!read)
        return read;
    return gathering.finish();
}

Source sourceNow()
{
    return ReaderApart::SourceNow();
}

ResultOf<Scoring::ClinicStatistics> computeApart(const Source& source, StopReading* stop)
{
    return readApart(source, stop);
}

ResultOf<Scoring::ClinicStatistics> current(bool* computed)
{
    if (computed)
        *computed = false;
    const ResultOf<Key> key = keyNow();
    if (!key)
        return key.result();
    std::optional<Kept>& k = kept();
    if (k && k->key == key.value())
        return k->statistics;

    ExamineeStore store;
    const ResultOf<Scoring::ClinicStatistics> figures = compute(store);
    if (!figures)
        return figures.result();
    k = Kept{key.value(), figures.value()};
    if (computed)
        *computed = true;
    return figures;
}

bool whenReady(QObject* context, std::function<void(const ResultOf<Scoring::ClinicStatistics>&)> onReady)
{
    const ResultOf<Key> key = keyNow();
    if (!key) {
        onReady(key.result());
        return true;
    }
    const std::optional<Kept>& k = kept();
    if (k && k->key == key.value()) {
        onReady(k->statistics);
        return true;
    }
    QPointer<Work>& w = work();
    if (!w)
        w = new Work;
    // A working out for another clinic's folder or server says nothing of this one.
    if (w->running() && w->key().where != key.value().where)
        w->stop();
    w->wait(context, std::move(onReady));
    if (!w->running())
        w->start(key.value(), sourceNow());
    return false;
}

bool working()
{
    return work() && work()->running();
}

void forget()
{
    kept().reset();
    if (work())
        work()->stop();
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
