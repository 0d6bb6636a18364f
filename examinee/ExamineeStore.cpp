/*
 * Keeps examinees and what is recorded about them in one database: particulars in IDE, answers in
 * two half tables, and second typings, verification marks, item times and archived administrations
 * in tables of their own, found by the examinee's code. ensureOpen() opens the store on demand. A
 * write runs in a StoreTransaction: it checks, writes, appends to the audit trail and ends in
 * finish(), so data and trail are committed together, and an early return commits nothing. An
 * import instead keeps one transaction in m_import from beginImport() to commitImport() or
 * abandonImport().
 */
#include "ExamineeStore.h"

#include "AuditTrail.h"
#include "Catalogue.h"
#include "Database.h"
#include "ExamineeCode.h"
#include "Registration.h"

#include <QStringList>

#include <sqlite3.h>

#include <pwd.h>
#include <unistd.h>
#include <algorithm>
#include <limits>

namespace {
const QString Examinees = QStringLiteral("IDE");

const QString EmptyCode = QString::fromUtf16(RequiredParticulars.front().missing);
const QString TakenCode = QStringLiteral("فردديگري با اين کد ثبت شده");
const QString NoSuchExaminee = QStringLiteral("فردي با اين کد وجود ندارد");
const QString SecondEntries = QStringLiteral("SecondEntry");
const QString Verifications = QStringLiteral("Verification");
const QString ItemTimeTable = QStringLiteral("ItemTime");
const QString Administrations = QStringLiteral("Administration");
const QString AdministrationAnswers = QStringLiteral("AdministrationAnswer");
const QString ClinicValues = QStringLiteral("ClinicValue");
// An examinee's rows besides IDE, Answer and B2, found by his code: they follow a changed code and go
// with him when he is removed.
const QString CodeRowTables[] = {SecondEntries, Verifications, ItemTimeTable, Administrations, AdministrationAnswers};
// Item times of the administration still in progress are kept under number 0;
// archiveAdministration() moves them to the number it gives, which is 1 or higher, so the two do
// not meet.
const QString CurrentAdministration = QStringLiteral("0");
const QString TablesNotUpgraded =
    QStringLiteral("فايل آزمودني ها هنوز به نسخه تازه بانک اطلاعات برده نشده است؛ اين کار پس از اجراي دوباره "
                   "برنامه ممکن مي شود.");
const QString NotUpgraded = QStringLiteral("فايل آزمودني ها هنوز به نسخه تازه بانک اطلاعات برده نشده است؛ ورود دوم "
                                           "پاسخنامه پس از اجراي دوباره برنامه ممکن مي شود.");
const QString ChangedElsewhere =
    QStringLiteral("اطلاعات اين آزمودني را ايستگاه ديگري پس از باز شدن آن در اين پنجره تغيير داده است؛ چيزي "
                   "ذخيره نشد و اطلاعات کنوني نشان داده مي شود.");
const QString NoAnswerRow = QStringLiteral("رديف پاسخ هاي اين آزمودني در پرونده نيست؛ اين پاسخ ذخيره نشد.");

QString quoted(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// An empty text is an empty field, stored as null, as the table views store it: "" and "0" stay apart.
QVariant stored(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QString textOf(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

// The column list in the order of ParticularFields. particularsOf(), valuesOf() and the cell
// readers below go by position in that same order, so a column may be added only through the
// array. The text is built on the first call and kept.
const QString& particularColumns()
{
    static const QString list = [] {
        QStringList names;
        for (const ParticularField& f : ParticularFields)
            names << quoted(QLatin1String(f.name));
        return names.join(QLatin1Char(','));
    }();
    return list;
}

Particulars particularsOf(const QVector<QVariant>& row)
{
    Particulars p;
    for (int i = 0; i < int(ParticularFields.size()); ++i)
        p.*ParticularFields[i].member = textOf(row.value(i));
    return p;
}

// One value per column of particularColumns(), in its order. update() appends the row key after
// them for its WHERE, so an extra value added at the end here would shift that key.
QVariantList valuesOf(const Particulars& p)
{
    QVariantList values;
    for (const ParticularField& f : ParticularFields)
        values << stored(p.*f.member);
    return values;
}

// The answer fields of one half, in item order, for its SELECT.
// Made once: quoting a hundred names again cost more than the read of the row itself.
const QString& answerColumns(bool firstHalf)
{
    const auto listOf = [](int h) {
        QStringList names;
        const Questionnaire::Half half = Questionnaire::HalfItems(h);
        for (int item = half.firstItem; item <= half.lastItem; ++item)
            names << quoted(Questionnaire::AnswerFieldOf(item));
        return names.join(QLatin1Char(','));
    };
    static const QString lists[2] = {listOf(0), listOf(1)};
    return lists[firstHalf ? 0 : 1];
}

// A stored answer from its cell; the digits every answer record is full of are made once, not per cell.
StoredAnswer answerOf(QByteArrayView cell)
{
    // Indexed by the digit itself, 0 to HighestAnswer; a cell of one such character is answered
    // from here with a copy. Anything else, such as an empty cell or the text 12, goes through
    // StoredAnswer::fromText.
    static const std::array<StoredAnswer, Questionnaire::HighestAnswer + 1> digits = [] {
        std::array<StoredAnswer, Questionnaire::HighestAnswer + 1> made;
        for (int d = 0; d <= Questionnaire::HighestAnswer; ++d)
            made[d] = StoredAnswer::fromText(QString::number(d));
        return made;
    }();
    if (cell.size() == 1 && cell.at(0) >= '0' && cell.at(0) <= '0' + Questionnaire::HighestAnswer)
        return digits[cell.at(0) - '0'];
    return StoredAnswer::fromText(QString::fromUtf8(cell));
}

// An audited value: an empty particular or an unanswered item is recorded as NULL.
QString auditedValue(const QString& text)
{
    // QString() is null where an empty text is merely empty. particularRows() below tests isNull()
    // to leave out particulars without a value, and a text that is empty but not null would pass
    // that test.
    return text.isEmpty() ? QString() : text;
}

// The rows recording particulars as they were given (create) or as they were (delete): the code first,
// then each particular that holds something.
QVector<AuditEntry> particularRows(const QString& action, const Particulars& p, bool given)
{
    // The same walk serves both ends of a registration: given puts the value in the new column and
    // leaves the old one null, otherwise the other way round. An empty particular gets no row,
    // except the code, whose row history() needs to find where an examinee's trail begins.
    QVector<AuditEntry> rows;
    for (const ParticularField& f : ParticularFields) {
        const QString value = auditedValue(p.*f.member);
        if (value.isNull() && f.member != &Particulars::Code)
            continue;
        const QString field = QLatin1String(f.name);
        rows.push_back(given ? AuditEntry{action, p.Code, field, QString(), value}
                             : AuditEntry{action, p.Code, field, value, QString()});
    }
    return rows;
}

// One row for each item whose stored answer the changes alter.
void addAnswerRows(QVector<AuditEntry>* rows, const QString& code, const ExamineeAnswers& before,
                   const AnswerChanges& changes)
{
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        // Skips a digit typed again over the same one, and keys outside the questionnaire. before
        // must hold the answers as they were prior to the write; read after it, the items would
        // compare equal and the trail would stay empty.
        if (!Questionnaire::IsItem(it.key()) || before.at(it.key()) == it.value())
            continue;
        rows->push_back({AuditAction::Answer, code, QString::number(it.key()),
                         auditedValue(before.at(it.key()).text()), auditedValue(it.value().text())});
    }
}

// The shared tail of the look-ups by code. The caller binds the code, and the lowest row key wins
// when several rows carry it, so the methods that use this settle on the same row.
QString firstRowWhere(const QString& table, const QString& key)
{
    return QStringLiteral(" FROM %1 WHERE \"Code\"=? ORDER BY %2 LIMIT 1").arg(quoted(table), key);
}
} // namespace

ExamineeStore::ExamineeStore(const QString& fileName)
    : m_fileName(fileName.isEmpty() ? DbFiles::Examinees : fileName)
{
}

ExamineeStore::~ExamineeStore() = default;

Result ExamineeStore::open()
{
    QString error;
    FailureKind kind = FailureKind::Other;
    m_db = Database::open(m_fileName, &error, &kind);
    return m_db ? Result::success() : Result::failure(kind, error);
}

void ExamineeStore::close()
{
    m_db.reset();
}

Result ExamineeStore::ensureOpen()
{
    return m_db ? Result::success() : open();
}

// Gives the key of the first row with this code, or 0 when there is none; callers test for 0 as
// the sign of a missing row. It uses m_db directly, so the store has to be open already.
ResultOf<qint64> ExamineeStore::firstRow(const QString& table, const QString& code)
{
    QVector<QVariant> row;
    const Result read =
        m_db->read(QStringLiteral("SELECT ") + StoreDialect::RowKey + firstRowWhere(table, StoreDialect::RowKey), {code}, &row);
    if (!read)
        return read;
    return row.isEmpty() ? qint64(0) : row.at(0).toLongLong();
}

ResultOf<qint64> ExamineeStore::registeredRow(const QString& code)
{
    const ResultOf<qint64> row = firstRow(Examinees, code);
    if (row && row.value() == 0)
        return Result::failure(FailureKind::NotFound, NoSuchExaminee);
    return row;
}

// Finds the two halves separately, index 0 the first half and 1 the second. A missing half gives 0
// and is no failure here; writeAnswers() refuses it only when a change falls in that half.
ResultOf<ExamineeStore::AnswerRows> ExamineeStore::answerRows(const QString& code)
{
    AnswerRows rows{};
    const QString tables[2] = {Questionnaire::FirstHalfTable, Questionnaire::SecondHalfTable};
    for (int h = 0; h < 2; ++h) {
        const ResultOf<qint64> half = firstRow(tables[h], code);
        if (!half)
            return half.result();
        rows[h] = half.value();
    }
    return rows;
}

// The tables are searched in order and the first hit refuses the code as Duplicate. With
// inAnswerRowsToo false the loop stops after IDE; update() passes true, because it moves an
// examinee who brings answer rows of his own to the new code.
Result ExamineeStore::codeFree(const QString& code, bool inAnswerRowsToo)
{
    // Refused also for characters no one can see in a code box.
    if (!IsAcceptableCode(code))
        return Result::failure(FailureKind::Invalid, EmptyCode);
    // A code an answer row carries would find that row's answers for the new examinee.
    const QString tables[] = {Examinees, Questionnaire::FirstHalfTable, Questionnaire::SecondHalfTable};
    for (const QString& table : tables) {
        const ResultOf<qint64> row = firstRow(table, code);
        if (!row)
            return row.result();
        if (row.value() != 0)
            return Result::failure(FailureKind::Duplicate, TakenCode);
        if (!inAnswerRowsToo)
            break;
    }
    return Result::success();
}

ResultOf<bool> ExamineeStore::exists(const QString& code)
{
    if (Result opened = ensureOpen(); !opened)
        return opened;
    const ResultOf<qint64> row = firstRow(Examinees, code);
    if (!row)
        return row.result();
    return row.value() != 0;
}

ResultOf<Particulars> ExamineeStore::find(const QString& code)
{
    if (Result opened = ensureOpen(); !opened)
        return opened;
    QVector<QVariant> row;
    const Result read =
        m_db->read(QStringLiteral("SELECT ") + particularColumns() + firstRowWhere(Examinees, StoreDialect::RowKey),
                   {code}, &row);
    if (!read)
        return read;
    if (row.isEmpty())
        return Result::failure(FailureKind::NotFound, NoSuchExaminee);
    return particularsOf(row);
}

// Builds the WHERE text and appends its values to args in the order of the question marks. args is
// added to and not cleared, so a statement that needs the condition twice calls this twice.
// Columns carry the table's name because the joined answer tables have Code and Group columns too.
// The registration dates are not handled here: they are stored as text, and RegisteredWithin()
// judges them row by row.
QString ExamineeStore::conditionsOf(const ExamineeFilter& filter, QVariantList* args)
{
    QStringList conditions;
    const std::pair<const char*, const std::optional<QString>*> equal[] = {
        {"FName", &filter.firstName}, {"LName", &filter.lastName}, {"Group", &filter.group}};
    for (const auto& [field, value] : equal) {
        if (*value) {
            conditions << quoted(Examinees) + QLatin1Char('.') + quoted(QLatin1String(field)) +
                              QStringLiteral("=?");
            *args << **value;
        }
    }
    if (filter.codes) {
        if (filter.codes->isEmpty())
            return QStringLiteral(" WHERE 1=0");
        conditions << quoted(Examinees) + QStringLiteral(".\"Code\" IN (") +
                          QStringList(filter.codes->size(), QStringLiteral("?")).join(QLatin1Char(',')) +
                          QLatin1Char(')');
        for (const QString& code : *filter.codes)
            *args << code;
    }
    return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

namespace {
// Compared as dates, not as text: 1402/9/5 lies before 1402/10/01. A date that cannot be read is outside
// every range.
bool RegisteredWithin(const ExamineeFilter& filter, const QString& date)
{
    // Without bounds even an unreadable date passes; with one it is refused. Both bounds are
    // inclusive: from 1402/09/05 to 1402/09/05 keeps an examinee registered on that very day,
    // whether it is written 1402/9/5 or 1402/09/05.
    if (!filter.registeredFrom && !filter.registeredTo)
        return true;
    const std::optional<SolarDay> day = ReadSolarDate(date);
    return day && !(filter.registeredFrom && *day < *filter.registeredFrom) &&
           !(filter.registeredTo && *filter.registeredTo < *day);
}

QString TextOfCell(const QByteArrayView& cell)
{
    return cell.isNull() ? QString() : QString::fromUtf8(cell);
}

// The particulars of a row read by code, field for field as ParticularFields lists them.
void ParticularsOfCells(const QByteArrayView* cells, Particulars* p)
{
    for (int i = 0; i < int(ParticularFields.size()); ++i)
        p->*ParticularFields[i].member = TextOfCell(cells[i]);
}

// The answers of a row read by code from cells[c] on, each half its mark of a stored row ("1") and then
// its items; the index of the cell after them.
int AnswersOfCells(const QByteArrayView* cells, int c, ExamineeAnswers* answers)
{
    // c moves over one mark and the items of a half, then the same for the other half, so a
    // statement has to select its columns in exactly this order. Each call sets both marks and the
    // items of both halves, so one ExamineeAnswers can serve the next row without leftovers.
    for (int h = 0; h < 2; ++h) {
        const bool storedHalf = cells[c++] == QByteArrayView("1");
        (h == 0 ? answers->firstHalfStored : answers->secondHalfStored) = storedHalf;
        const Questionnaire::Half half = Questionnaire::HalfItems(h);
        for (int item = half.firstItem; item <= half.lastItem; ++item)
            answers->set(item, answerOf(cells[c++]));
    }
    return c;
}
} // namespace

ResultOf<QVector<Particulars>> ExamineeStore::list(const ExamineeFilter& filter)
{
    if (Result opened = ensureOpen(); !opened)
        return opened;
    QVariantList args;
    const QString sql = QStringLiteral("SELECT ") + particularColumns() + QStringLiteral(" FROM ") +
                        quoted(Examinees) + conditionsOf(filter, &args) + QStringLiteral(" ORDER BY ") +
                        StoreDialect::RowKey;
    QVector<QVector<QVariant>> rows;
    const Result read = m_db->readAll(sql, args, &rows);
    if (!read)
        return read;
    QVector<Particulars> out;
    out.reserve(rows.size());
    for (const QVector<QVariant>& row : std::as_const(rows)) {
        Particulars p = particularsOf(row);
        if (RegisteredWithin(filter, p.Date))
            out.push_back(std::move(p));
    }
    return out;
}

ResultOf<FilterSummary> ExamineeStore::summarise(const ExamineeFilter& filter)
{
    if (Result opened = ensureOpen(); !opened)
        return opened;
    QVariantList args;
    // Each examinee's archived administrations counted beside him, where the file has them.
    const bool archives = hasTable(Administrations);
    // The subquery adds one cell after the particulars, so it is read at index
    // ParticularFields.size() and only when archives is true. On a file without the table the
    // statement keeps its shorter form instead of failing.
    const QString sql = QStringLiteral("SELECT ") + particularColumns() +
                        (archives ? QStringLiteral(",(SELECT count(*) FROM %1 x WHERE x.\"Code\"=%2.\"Code\")")
                                        .arg(quoted(Administrations), quoted(Examinees))
                                  : QString()) +
                        QStringLiteral(" FROM ") + quoted(Examinees) + conditionsOf(filter, &args);
    FilterSummary summary;
    // The date cell is read straight from its position, without building Particulars; the number
    // has to follow the place of Date in ParticularFields.
    const int dateField = 7;
    const Result read = m_db->readTextRows(sql, args, [&](const QByteArrayView* cells, int count) {
        if (count < int(ParticularFields.size()) || !RegisteredWithin(filter, TextOfCell(cells[dateField])))
            return;
        ++summary.count;
        if (archives && count > int(ParticularFields.size()))
            summary.archived += cells[ParticularFields.size()].toByteArray().toLongLong();
        for (int i = 0; i < int(ParticularFields.size()); ++i)
            summary.longestBytes[i] = std::max(summary.longestBytes[i], int(cells[i].size()));
    });
    if (!read)
        return read;
    return summary;
}

Result ExamineeStore::forEachByCode(const ExamineeFilter& filter,
                                    const std::function<bool(const Particulars&, const ExamineeAnswers&)>& onEach)
{
    if (Result opened = ensureOpen(); !opened)
        return opened;
    // One statement reads every examinee with his first answer rows, so that a large export neither
    // holds the table in memory nor runs three statements per examinee.
    QStringList columns;
    for (const ParticularField& f : ParticularFields)
        columns << quoted(Examinees) + QLatin1Char('.') + quoted(QLatin1String(f.name));
    const QString halves[2] = {Questionnaire::FirstHalfTable, Questionnaire::SecondHalfTable};
    const QString alias[2] = {QStringLiteral("a"), QStringLiteral("b")};
    const QString& key = StoreDialect::RowKey;
    QString joins;
    // Each half is joined by the key of its first row under the code, the row firstRow() would
    // pick, so an examinee with two answer rows in a half still comes out once. The join is a left
    // one: an examinee without a row stays in the result, with the mark 0 and empty answers.
    for (int h = 0; h < 2; ++h) {
        columns << QStringLiteral("CASE WHEN %1.%2 IS NULL THEN 0 ELSE 1 END").arg(alias[h], key);
        const Questionnaire::Half half = Questionnaire::HalfItems(h);
        for (int item = half.firstItem; item <= half.lastItem; ++item)
            columns << alias[h] + QLatin1Char('.') + quoted(Questionnaire::AnswerFieldOf(item));
        joins += QStringLiteral(" LEFT JOIN %1 %2 ON %2.%4=(SELECT %4 FROM %1 WHERE \"Code\"=%3.\"Code\" "
                                "ORDER BY %4 LIMIT 1)")
                     .arg(quoted(halves[h]), alias[h], quoted(Examinees), key);
    }
    QVariantList args;
    const QString sql = QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) + QStringLiteral(" FROM ") +
                        quoted(Examinees) + joins + conditionsOf(filter, &args) +
                        QStringLiteral(" ORDER BY %1.\"Code\"%2, %1.%3").arg(quoted(Examinees), StoreDialect::TextOrder, key);

    const int particularCount = int(ParticularFields.size());
    const int expected = particularCount + 2 + Questionnaire::ItemCount;
    // The callback gives the reader nothing back, so once onEach has asked to stop, rows that
    // still arrive are ignored. Stopping early counts as success.
    bool stopped = false;
    // One p and one answers serve all rows, so onEach gets references whose contents change with
    // the next row and must copy what it wants to keep.
    Particulars p;
    ExamineeAnswers answers;
    const Result read = m_db->readTextRows(sql, args, [&](const QByteArrayView* cells, int count) {
        if (stopped || count != expected)
            return;
        ParticularsOfCells(cells, &p);
        if (!RegisteredWithin(filter, p.Date))
            return;
        AnswersOfCells(cells, particularCount, &answers);
        stopped = !onEach(p, answers);
    });
    if (!read)
        return read;
    return Result::success();
}

Result ExamineeStore::forEachAdministrationByCode(
    const ExamineeFilter& filter,
    const std::function<bool(const Particulars&, int, bool, const QString&, const ExamineeAnswers&)>& onEach)
{
    if (Result opened = ensureOpen(); !opened)
        return opened;
    if (!hasTable(Administrations) || !hasTable(AdministrationAnswers)) {
        // A file whose upgrade was put off has the current administration alone.
        return forEachByCode(filter, [&](const Particulars& p, const ExamineeAnswers& a) {
            return onEach(p, 1, true, p.Date, a);
        });
    }
    // The current answers as forEachByCode reads them, and each archived administration's answers turned
    // from a row per item into the same columns, in one statement ordered by code, then administration.
    const QString ide = quoted(Examinees);
    const QString& key = StoreDialect::RowKey;
    QStringList particulars;
    for (const ParticularField& f : ParticularFields)
        particulars << ide + QLatin1Char('.') + quoted(QLatin1String(f.name));
    const QString archivedCount = QStringLiteral("(SELECT count(*) FROM %1 x WHERE x.\"Code\"=%2.\"Code\")")
                                      .arg(quoted(Administrations), ide);
    const QString halves[2] = {Questionnaire::FirstHalfTable, Questionnaire::SecondHalfTable};
    const QString alias[2] = {QStringLiteral("a"), QStringLiteral("b")};
    // The two lists must have the same columns in the same order, since UNION ALL pairs them by
    // position: particulars, then for each half a mark and its answers, then number, current flag,
    // date, code and row key. A column added to one has to be added to the other and counted in
    // expected below.
    QStringList current = particulars;
    QStringList archived = particulars;
    QString joins;
    for (int h = 0; h < 2; ++h) {
        current << QStringLiteral("CASE WHEN %1.%2 IS NULL THEN 0 ELSE 1 END").arg(alias[h], key);
        archived << QStringLiteral("1");
        const Questionnaire::Half half = Questionnaire::HalfItems(h);
        for (int item = half.firstItem; item <= half.lastItem; ++item) {
            current << alias[h] + QLatin1Char('.') + quoted(Questionnaire::AnswerFieldOf(item));
            // GROUP BY leaves one row per administration. For each item only the value of its own
            // row is not null, and max() picks that value out of the group, whatever order the
            // answer rows are in.
            archived << QStringLiteral("max(CASE WHEN v.\"Item\"='%1' THEN v.\"Value\" END)").arg(item);
        }
        joins += QStringLiteral(" LEFT JOIN %1 %2 ON %2.%4=(SELECT %4 FROM %1 WHERE \"Code\"=%3.\"Code\" "
                                "ORDER BY %4 LIMIT 1)")
                     .arg(quoted(halves[h]), alias[h], ide, key);
    }
    // The current answers are numbered after the archived ones: with two archived they are 3, with
    // none they are 1. Only in the latter case does the date cell hold the registration date;
    // otherwise it is empty.
    current << archivedCount + QStringLiteral("+1 AS knumber") << QStringLiteral("1")
            << QStringLiteral("CASE WHEN %1=0 THEN %2.\"Date\" ELSE '' END").arg(archivedCount, ide)
            << ide + QStringLiteral(".\"Code\" AS kcode") << ide + QLatin1Char('.') + key + QStringLiteral(" AS kkey");
    archived << QStringLiteral("CAST(m.\"Number\" AS INTEGER)") << QStringLiteral("0") << QStringLiteral("m.\"Date\"")
             << ide + QStringLiteral(".\"Code\"") << ide + QLatin1Char('.') + key;
    QVariantList args;
    // The conditions are built twice because each half of the union has its own question marks;
    // the values go into args in the order in which the halves stand in the statement.
    const QString currentWhere = conditionsOf(filter, &args);
    const QString archivedWhere = conditionsOf(filter, &args);
    // The ordering works on the whole union, wrapped as u, by the names given in its first half.
    // kkey between code and number keeps two rows that share a code apart instead of mixing their
    // administrations. The particulars stand in the GROUP BY because they are selected without an
    // aggregate.
    const QString sql =
        QStringLiteral("SELECT * FROM (SELECT ") + current.join(QLatin1Char(',')) + QStringLiteral(" FROM ") + ide +
        joins + currentWhere + QStringLiteral(" UNION ALL SELECT ") + archived.join(QLatin1Char(',')) +
        QStringLiteral(" FROM %1 JOIN %2 m ON m.\"Code\"=%1.\"Code\" JOIN %3 v ON v.\"Code\"=m.\"Code\" AND "
                       "v.\"Administration\"=m.\"Number\"")
            .arg(ide, quoted(Administrations), quoted(AdministrationAnswers)) +
        archivedWhere + QStringLiteral(" GROUP BY ") + particulars.join(QLatin1Char(',')) +
        QStringLiteral(",%1.%2,m.\"Number\",m.\"Date\") u ORDER BY u.kcode%3, u.kkey, u.knumber")
            .arg(ide, key, StoreDialect::TextOrder);

    const int particularCount = int(ParticularFields.size());
    const int expected = particularCount + 2 + Questionnaire::ItemCount + 5;
    bool stopped = false;
    Particulars p;
    ExamineeAnswers answers;
    const Result read = m_db->readTextRows(sql, args, [&](const QByteArrayView* cells, int count) {
        if (stopped || count != expected)
            return;
        ParticularsOfCells(cells, &p);
        if (!RegisteredWithin(filter, p.Date))
            return;
        const int c = AnswersOfCells(cells, particularCount, &answers);
        const int number = cells[c].toByteArray().toInt();
        const bool current = cells[c + 1] == QByteArrayView("1");
        stopped = !onEach(p, number, current, TextOfCell(cells[c + 2]), answers);
    });
    if (!read)
        return read;
    return Result::success();
}

// The common end of the writing methods. If the commit is left unsettled, what identifies it is
// kept in m_unsettled for verdict(); a commit that settles does not clear an earlier one, which
// waits until verdict() has its answer.
Result ExamineeStore::finish(StoreTransaction& transaction)
{
    const Result done = transaction.commit();
    if (transaction.unsettled())
        m_unsettled = transaction.unsettled();
    return done;
}

// Asks the store whether the write that finish() left unsettled did land. The mark is dropped only
// when an answer came, true or false; a failure to ask keeps it, so the question can be repeated.
// With nothing outstanding the call is a NotFound failure.
ResultOf<bool> ExamineeStore::verdict()
{
    if (!m_unsettled)
        return Result::failure(FailureKind::NotFound, QStringLiteral("نوشتني در انتظار پاسخ سرور نيست."));
    if (Result opened = ensureOpen(); !opened)
        return opened;
    const ResultOf<bool> landed = m_db->landed(*m_unsettled);
    if (landed)
        m_unsettled.reset();
    return landed;
}

// Registers an examinee in one transaction: his IDE row, an answer row in each half with just code
// and group, and the trail rows. The answer rows are made now because writeAnswers() only updates;
// without them later answers would have no row to go to.
Result ExamineeStore::create(const Particulars& examinee)
{
    if (!IsAcceptableCode(examinee.Code))
        return Result::failure(FailureKind::Invalid, EmptyCode);
    if (Result opened = ensureOpen(); !opened)
        return opened;
    StoreTransaction transaction(m_db);
    if (!transaction.started())
        return transaction.started();
    // Checked inside the transaction: no other write can slip in between the check and the rows.
    if (Result free = codeFree(examinee.Code, false); !free)
        return free;
    QStringList marks(int(ParticularFields.size()), QStringLiteral("?"));
    Result r = m_db->write(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(quoted(Examinees), particularColumns(), marks.join(QLatin1Char(','))),
                           valuesOf(examinee));
    // Another workstation registered the code after the check above: the unique index refuses the row.
    if (r.is(FailureKind::Duplicate))
        return Result::failure(FailureKind::Duplicate, TakenCode);
    for (const QString& half : {Questionnaire::FirstHalfTable, Questionnaire::SecondHalfTable}) {
        if (!r)
            return r;
        r = m_db->write(QStringLiteral("INSERT INTO %1 (\"Code\",\"Group\") VALUES (?,?)").arg(quoted(half)),
                        {stored(examinee.Code), stored(examinee.Group)});
    }
    if (!r)
        return r;
    if (r = appendAudit(*m_db, particularRows(AuditAction::Create, examinee, true)); !r)
        return r;
    return finish(transaction);
}

namespace {
// Examinees whose trail rows are held before they are written.
constexpr int ImportTrailBatch = 1000;
const QString AnswersField = QStringLiteral("Answers");

QString insertOf(const QString& table, const QStringList& columns)
{
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quoted(table), columns.join(QLatin1Char(',')),
             QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')));
}

// Where an import goes back to when it takes back what it wrote, its transaction kept open.
const QString ImportStart = QStringLiteral("kelvra_import");

// The digits an answer is stored as, bound as they are.
const char AnswerDigits[] = "0123456";
} // namespace

// Opens the one transaction that all imported examinees share and sets a savepoint before the
// first of them. m_import is assigned only when both have succeeded, so a failed start leaves no
// import open, and the trail buffer starts empty.
Result ExamineeStore::beginImport()
{
    if (m_import)
        return Result::failure(FailureKind::Invalid, QStringLiteral("an import is open already"));
    if (Result opened = ensureOpen(); !opened)
        return opened;
    auto transaction = std::make_unique<StoreTransaction>(m_db);
    if (!transaction->started())
        return transaction->started();
    if (Result marked = m_db->control(QStringLiteral("SAVEPOINT ") + ImportStart); !marked)
        return marked;
    m_import = std::move(transaction);
    m_importTrail.clear();
    m_importedSinceFlush = 0;
    return Result::success();
}

// Takes back the rows written since beginImport() and forgets the trail rows still in memory;
// those already flushed go with the rollback. Rolling back to a savepoint keeps the savepoint, so
// this can be done again and the import goes on in the same transaction.
Result ExamineeStore::restartImport()
{
    if (!m_import)
        return Result::failure(FailureKind::Invalid, QStringLiteral("no import is open"));
    m_importTrail.clear();
    m_importedSinceFlush = 0;
    return m_db->control(QStringLiteral("ROLLBACK TO SAVEPOINT ") + ImportStart);
}

// Passes on the codes of IDE and of both answer tables, repeats included. importExaminee() does
// not search for a taken code itself and only reports a refused insert, so an importer can gather
// the codes here beforehand.
Result ExamineeStore::forEachTakenCode(const std::function<void(QByteArrayView code)>& onCode)
{
    if (Result opened = ensureOpen(); !opened)
        return opened;
    // UNION ALL: the caller keeps each code once, and the store makes no table of its own for it.
    const QString sql =
        QStringLiteral("SELECT \"Code\" FROM %1 UNION ALL SELECT \"Code\" FROM %2 UNION ALL SELECT \"Code\" FROM %3")
            .arg(quoted(Examinees), quoted(Questionnaire::FirstHalfTable), quoted(Questionnaire::SecondHalfTable));
    return m_db->readTextRows(sql, {}, [&](const QByteArrayView* cells, int count) {
        if (count > 0 && !cells[0].isNull())
            onCode(cells[0]);
    });
}

// Writes one examinee into the open import: the checks come before the first write, then his IDE
// row, both answer rows, and last his trail rows, which are held in memory. A failure in the
// middle does not undo the rows before it; that is left to restartImport() or to giving up the
// import.
Result ExamineeStore::importExaminee(const Particulars& examinee, const ExamineeAnswers& answers)
{
    if (!m_import)
        return Result::failure(FailureKind::Invalid, QStringLiteral("no import is open"));
    if (!IsAcceptableCode(examinee.Code))
        return Result::failure(FailureKind::Invalid, EmptyCode);
    // The answers in one text for the trail, a character per item with - for unanswered: item 1
    // answered 4, item 2 empty and item 3 answered 0 begin it with 4-0. originOf() reads it back
    // by the same positions.
    QString compact(Questionnaire::ItemCount, QLatin1Char('-'));
    // Each answer as the index of its digit, -1 unanswered.
    std::array<int, Questionnaire::ItemCount> digits;
    bool anyAnswered = false;
    for (int item = 1; item <= Questionnaire::ItemCount; ++item) {
        const StoredAnswer& a = answers.at(item);
        // Other is a text that is neither empty nor an answer digit; refusing it here keeps the
        // digit index below within AnswerDigits.
        if (a.kind() == StoredAnswer::Kind::Other)
            return Result::failure(FailureKind::Invalid,
                                   QStringLiteral("پاسخ سؤال %1 نه خالي است و نه عددي از 0 تا 6.").arg(item));
        digits[size_t(item - 1)] = a.answered() ? a.text().at(0).unicode() - u'0' : -1;
        if (a.answered()) {
            compact[item - 1] = a.text().at(0);
            anyAnswered = true;
        }
    }
    static const QString examineeRow = [] {
        QStringList names;
        for (const ParticularField& f : ParticularFields)
            names << quoted(QLatin1String(f.name));
        return insertOf(Examinees, names);
    }();
    // Both answer inserts name Code and Group first and then the items in item order, the order in
    // which either branch below binds the values.
    static const std::array<QString, 2> answerRow = [] {
        std::array<QString, 2> made;
        for (int half = 0; half < 2; ++half) {
            QStringList names{QStringLiteral("\"Code\""), QStringLiteral("\"Group\"")};
            const Questionnaire::Half items = Questionnaire::HalfItems(half);
            for (int item = items.firstItem; item <= items.lastItem; ++item)
                names << quoted(Questionnaire::AnswerFieldOf(item));
            made[size_t(half)] = insertOf(Questionnaire::HalfTable(half), names);
        }
        return made;
    }();
    Result r = Result::success();
    // On the files the rows are bound as UTF-8 through statements the store keeps, without a value made
    // for each of the two hundred cells; elsewhere they go as every other write.
    Result unprepared = Result::success();
    // Three outcomes are told apart: a statement means the SQLite path; no statement with
    // unprepared still successful means a store without kept statements; no statement with a
    // failure ends the import of this examinee with that failure.
    if (sqlite3_stmt* row = m_db->m_store->keptWrite(examineeRow, &unprepared)) {
        // The bytes are bound with SQLITE_STATIC, so SQLite keeps the pointers and copies nothing:
        // texts has to live until the statements that use it have been stepped. Declared outside
        // the loops, it also serves the answer rows, which bind the code and group from it again.
        std::array<QByteArray, ParticularFields.size()> texts;
        const auto bindText = [](sqlite3_stmt* stmt, int at, const QByteArray& text) {
            if (text.isEmpty())
                sqlite3_bind_null(stmt, at);
            else
                sqlite3_bind_text(stmt, at, text.constData(), int(text.size()), SQLITE_STATIC);
        };
        int codeAt = -1;
        int groupAt = -1;
        for (size_t i = 0; i < ParticularFields.size(); ++i) {
            texts[i] = (examinee.*ParticularFields[i].member).toUtf8();
            bindText(row, int(i) + 1, texts[i]);
            if (ParticularFields[i].member == &Particulars::Code)
                codeAt = int(i);
            else if (ParticularFields[i].member == &Particulars::Group)
                groupAt = int(i);
        }
        r = m_db->m_store->stepKept(row);
        for (int h = 0; h < 2 && r; ++h) {
            sqlite3_stmt* half = m_db->m_store->keptWrite(answerRow[size_t(h)], &unprepared);
            if (!half)
                return unprepared ? Result::failure(FailureKind::Other, QStringLiteral("the answer rows cannot be written"))
                                  : unprepared;
            bindText(half, 1, texts[size_t(codeAt)]);
            bindText(half, 2, texts[size_t(groupAt)]);
            const Questionnaire::Half items = Questionnaire::HalfItems(h);
            for (int item = items.firstItem; item <= items.lastItem; ++item) {
                // SQLite numbers parameters from 1: code and group take 1 and 2, the first item of
                // the half 3, and the item four after it 7.
                const int at = 3 + item - items.firstItem;
                const int digit = digits[size_t(item - 1)];
                if (digit < 0)
                    sqlite3_bind_null(half, at);
                else
                    sqlite3_bind_text(half, at, AnswerDigits + digit, 1, SQLITE_STATIC);
            }
            r = m_db->m_store->stepKept(half);
        }
    } else if (!unprepared) {
        return unprepared;
    } else {
        // The same rows through the general write. valuesOf() and stored() turn empty texts into
        // null as bindText does above, so both paths leave the same cells.
        r = m_db->writeInTransaction(examineeRow, valuesOf(examinee));
        for (int h = 0; h < 2 && r; ++h) {
            const Questionnaire::Half items = Questionnaire::HalfItems(h);
            QVariantList values{stored(examinee.Code), stored(examinee.Group)};
            values.reserve(2 + items.lastItem - items.firstItem + 1);
            for (int item = items.firstItem; item <= items.lastItem; ++item)
                values << stored(answers.at(item).text());
            r = m_db->writeInTransaction(answerRow[size_t(h)], values);
        }
    }
    if (r.is(FailureKind::Duplicate))
        return Result::failure(FailureKind::Duplicate, TakenCode);
    if (!r)
        return r;
    // Only now, with all three rows written, does the trail take him in, so an examinee who failed
    // leaves nothing in the buffer. One without a single answer gets no answers row.
    m_importTrail += particularRows(AuditAction::Import, examinee, true);
    if (anyAnswered)
        m_importTrail.push_back({AuditAction::Import, examinee.Code, AnswersField, QString(), compact});
    if (++m_importedSinceFlush >= ImportTrailBatch)
        return flushImportTrail();
    return Result::success();
}

// The buffer is emptied whether or not the write succeeded, so trail rows that failed are not
// tried again. After a failure the caller has to go back with restartImport() or give the import
// up for rows and trail to agree.
Result ExamineeStore::flushImportTrail()
{
    const Result r = appendAudit(*m_db, m_importTrail);
    m_importTrail.clear();
    m_importedSinceFlush = 0;
    return r;
}

Result ExamineeStore::commitImport()
{
    if (!m_import)
        return Result::failure(FailureKind::Invalid, QStringLiteral("no import is open"));
    // Moving m_import out ends the import whatever follows: if the last flush or the commit fails,
    // the local transaction is destroyed on return and beginImport() can start another.
    const std::unique_ptr<StoreTransaction> transaction = std::move(m_import);
    if (Result r = flushImportTrail(); !r)
        return r;
    return finish(*transaction);
}

void ExamineeStore::abandonImport()
{
    m_import.reset();
    m_importTrail.clear();
    m_importedSinceFlush = 0;
}

// Sends each change to the half its item belongs to, by row key and not by code, so it still finds
// the rows after their code was changed. The caller supplies the keys and the transaction. A key
// of 0 fails only when a change needs that half.
Result ExamineeStore::writeAnswers(qint64 firstHalfRow, qint64 secondHalfRow, const AnswerChanges& changes)
{
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const int item = it.key();
        if (!Questionnaire::IsItem(item))
            return Result::failure(FailureKind::Invalid,
                                   QStringLiteral("سؤال %1 در پرسشنامه نيست.").arg(item));
        const bool first = Questionnaire::InFirstHalf(item);
        const qint64 row = first ? firstHalfRow : secondHalfRow;
        if (row == 0)
            return Result::failure(FailureKind::NotFound, NoAnswerRow);
        // One statement per item, kept prepared: a save writes only the answers that changed.
        const Result r = m_db->writeInTransaction(
            (QStringLiteral("UPDATE %1 SET %2=? WHERE ") + StoreDialect::RowKey + QStringLiteral("=?"))
                .arg(quoted(Questionnaire::AnswerTableOf(item)), quoted(Questionnaire::AnswerFieldOf(item))),
            {stored(it.value().text()), row});
        if (!r)
            return r;
    }
    return Result::success();
}

// Changes particulars, code and answers in one transaction. Rows are looked up under the old code,
// so the order counts: the mark is dropped and the old values are read before any answer is
// written, and the answer rows take the new code only after their keys are known. asRead holds the
// particulars as the window read them and serves to tell changes made elsewhere from its own.
Result ExamineeStore::update(const QString& code, const Particulars& given, const AnswerChanges& answers,
                             const Particulars* asRead)
{
    Particulars examinee = given;
    const bool newCode = examinee.Code != code;
    if (newCode && !IsAcceptableCode(examinee.Code))
        return Result::failure(FailureKind::Invalid, EmptyCode);
    if (Result opened = ensureOpen(); !opened)
        return opened;
    StoreTransaction transaction(m_db);
    if (!transaction.started())
        return transaction.started();
    const ResultOf<qint64> row = registeredRow(code);
    if (!row)
        return row.result();
    // The new code must be free in the answer tables as well, for answer rows are found by code
    // alone. A code is also not changed while someone is answering under it, as his later saves
    // would look for rows that no longer carry it.
    if (newCode) {
        if (Result free = codeFree(examinee.Code, true); !free)
            return free;
        if (Result free = refuseWhileHeld(code, QStringLiteral("کد او را تغيير داد")); !free)
            return free;
    }
    // dropMarkIfChanged() compares the changes with the stored answers, so it has to run before
    // writeAnswers(). Its trail row goes under the old code ahead of the code row written below,
    // where history() finds it after following the change back.
    if (Result r = dropMarkIfChanged(code, answers); !r)
        return r;
    if (newCode) {
        if (Result r = moveDoubleEntryRows(code, examinee.Code); !r)
            return r;
    }
    // What is there now, for the trail: a row for each field that changes, one for each answer.
    QVector<QVariant> current;
    const QString& held = StoreDialect::HeldToCommit;
    if (Result read = m_db->read(QStringLiteral("SELECT ") + particularColumns() + QStringLiteral(" FROM ") +
                                     quoted(Examinees) + QStringLiteral(" WHERE ") + StoreDialect::RowKey +
                                     QStringLiteral("=?") + held,
                                 {row.value()}, &current);
        !read)
        return read;
    const Particulars before = particularsOf(current);
    if (asRead && m_db->sharedByWorkstations()) {
        for (const ParticularField& f : ParticularFields) {
            // Example: the window read A. If it now sends B while the row holds C, both sides
            // changed the field and the save is refused as Stale. If it still sends A, the loop
            // below takes C over.
            if (examinee.*f.member != asRead->*f.member && before.*f.member != asRead->*f.member)
                return Result::failure(FailureKind::Stale, ChangedElsewhere);
        }
        // Only what this window changed is written; the rest stays as other workstations left it.
        for (const ParticularField& f : ParticularFields) {
            if (examinee.*f.member == asRead->*f.member)
                examinee.*f.member = before.*f.member;
        }
    }
    // A particular is not emptied where the registration would not take it empty; one an earlier record
    // already lacks stays as it is, so its answers can still be saved.
    for (const RequiredParticular& rule : RequiredParticulars) {
        if (examinee.*rule.member != before.*rule.member && !IsGivenParticular(rule, examinee))
            return Result::failure(FailureKind::Invalid, QString::fromUtf16(rule.missing));
    }
    QVector<AuditEntry> trail;
    // The row stands under the new code with the old one as its old value; history() needs both to
    // go on from the new code to the old.
    if (newCode)
        trail.push_back({AuditAction::Code, examinee.Code, QStringLiteral("Code"), code, examinee.Code});
    for (const ParticularField& f : ParticularFields) {
        if (f.member != &Particulars::Code && before.*f.member != examinee.*f.member)
            trail.push_back({AuditAction::Change, examinee.Code, QLatin1String(f.name),
                             auditedValue(before.*f.member), auditedValue(examinee.*f.member)});
    }
    if (!answers.isEmpty()) {
        // Read before writeAnswers() replaces the values and while the answer rows still carry the
        // old code. this-> is needed because the parameter answers hides the method of that name.
        const ResultOf<ExamineeAnswers> earlier = this->answers(code);
        if (!earlier)
            return earlier.result();
        addAnswerRows(&trail, examinee.Code, earlier.value(), answers);
    }
    QStringList sets;
    for (const ParticularField& f : ParticularFields)
        sets << quoted(QLatin1String(f.name)) + QStringLiteral("=?");
    QVariantList values = valuesOf(examinee);
    values << row.value();
    Result r = m_db->write(
        (QStringLiteral("UPDATE %1 SET %2 WHERE ") + StoreDialect::RowKey + QStringLiteral("=?")).arg(quoted(Examinees), sets.join(QLatin1Char(','))),
        values);
    if (!r)
        return r;
    // IDE has the new code by now but the answer rows still have the old one, so the look-up goes
    // by code here; after the loop below it would no longer find them.
    const ResultOf<AnswerRows> rows = answerRows(code);
    if (!rows)
        return rows.result();
    const AnswerRows& halves = rows.value();
    const QString tables[2] = {Questionnaire::FirstHalfTable, Questionnaire::SecondHalfTable};
    for (int h = 0; h < 2; ++h) {
        // The answer rows are found by the code: they follow it, or the answers would be lost to him.
        if (newCode && halves[h] != 0) {
            r = m_db->write((QStringLiteral("UPDATE %1 SET \"Code\"=? WHERE ") + StoreDialect::RowKey + QStringLiteral("=?")).arg(quoted(tables[h])),
                            {stored(examinee.Code), halves[h]});
            if (!r)
                return r;
        }
    }
    if (r = writeAnswers(halves[0], halves[1], answers); !r)
        return r;
    if (r = appendAudit(*m_db, trail); !r)
        return r;
    return finish(transaction);
}

// Reads the particulars as stored and passes them back with only the code replaced, so update()
// makes the checks and moves the dependent rows.
Result ExamineeStore::changeCode(const QString& code, const QString& newCode)
{
    ResultOf<Particulars> found = find(code);
    if (!found)
        return found.result();
    Particulars changed = found.value();
    changed.Code = newCode;
    return update(code, changed);
}

Result ExamineeStore::remove(const QString& code)
{
    if (Result opened = ensureOpen(); !opened)
        return opened;
    StoreTransaction transaction(m_db);
    if (!transaction.started())
        return transaction.started();
    if (Result free = refuseWhileHeld(code, QStringLiteral("او را حذف کرد")); !free)
        return free;
    // IDE first: an examinee who is not registered is not removed, whatever answer rows carry the code.
    const QString tables[] = {Examinees, Questionnaire::SecondHalfTable, Questionnaire::FirstHalfTable};
    for (const QString& table : tables) {
        const ResultOf<qint64> row = firstRow(table, code);
        if (!row)
            return row.result();
        // A missing IDE row ends the removal, but a missing answer row is passed over, so an
        // examinee with only one half can still be removed.
        if (row.value() == 0) {
            if (table == Examinees)
                return Result::failure(FailureKind::NotFound, NoSuchExaminee);
            continue;
        }
        if (table == Examinees) {
            // The trail keeps who was removed: his code and particulars as they were.
            QVector<QVariant> removed;
            // The particulars are read by the key just found and written to the trail before the
            // DELETE, after which they could no longer be read.
            if (Result read = m_db->read(QStringLiteral("SELECT ") + particularColumns() +
                                             QStringLiteral(" FROM ") + quoted(Examinees) +
                                             (QStringLiteral(" WHERE ") + StoreDialect::RowKey + QStringLiteral("=?")),
                                         {row.value()}, &removed);
                !read)
                return read;
            if (Result r = appendAudit(*m_db, particularRows(AuditAction::Delete, particularsOf(removed), false));
                !r)
                return r;
        }
        const Result r =
            m_db->write((QStringLiteral("DELETE FROM %1 WHERE ") + StoreDialect::RowKey + QStringLiteral("=?")).arg(quoted(table)), {row.value()});
        if (!r)
            return r;
    }
    // A second typing, a mark, times or earlier administrations left behind would be taken for those of
    // the next examinee of this code.
    for (const QString& table : CodeRowTables) {
        if (!hasTable(table))
            continue;
        const Result r = m_db->write(QStringLiteral("DELETE FROM %1 WHERE \"Code\"=?").arg(quoted(table)), {code});
        if (!r)
            return r;
    }
    return finish(transaction);
}

// Gathers the current answers from the first row of each half. A half without a row is no failure:
// its items stay as ExamineeAnswers starts them and its stored flag is false, which lets a caller
// tell an empty half from a missing one.
ResultOf<ExamineeAnswers> ExamineeStore::answers(const QString& code)
{
    if (Result opened = ensureOpen(); !opened)
        return opened;
    // Made once, as the saves' statements are; each store puts its row key in place.
    static QHash<QString, std::array<QString, 2>> made;
    // Keyed by the row key's name because the statements contain it: a store with another row key
    // gets a pair of its own instead of the one made first.
    std::array<QString, 2>& selects = made[StoreDialect::RowKey];
    if (selects[0].isEmpty())
        selects = {QStringLiteral("SELECT ") + answerColumns(true) +
                       firstRowWhere(Questionnaire::FirstHalfTable, StoreDialect::RowKey),
                   QStringLiteral("SELECT ") + answerColumns(false) +
                       firstRowWhere(Questionnaire::SecondHalfTable, StoreDialect::RowKey)};
    ExamineeAnswers out;
    for (int h = 0; h < 2; ++h) {
        const int first = Questionnaire::HalfItems(h).firstItem;
        bool found = false;
        const Result read = m_db->readFirstCells(selects[size_t(h)], {code}, [&](const QByteArrayView* cells, int n) {
            found = true;
            for (int i = 0; i < n; ++i)
                out.set(first + i, answerOf(cells[i]));
        });
        if (!read)
            return read;
        (h == 0 ? out.firstHalfStored : out.secondHalfStored) = found;
    }
    return ResultOf<ExamineeAnswers>(std::move(out));
}

ResultOf<int> ExamineeStore::answerRowCount(const QString& code)
{
    if (Result opened = ensureOpen(); !opened)
        return opened;
    QVector<QVariant> row;
    const Result read = m_db->read(
        QStringLiteral("SELECT count(*) FROM %1 WHERE \"Code\"=?").arg(quoted(Questionnaire::FirstHalfTable)),
        {code}, &row);
    if (!read)
        return read;
    return row.value(0).toInt();
}

// Saves changed answers and the time spent on items together. With neither there is nothing to
// write, and the call succeeds without opening the store or starting a transaction.
Result ExamineeStore::saveAnswers(const QString& code, const AnswerChanges& changes, const ExamineeAnswers* asRead,
                                  const ItemTimes* spent)
{
    if (changes.isEmpty() && (!spent || spent->isEmpty()))
        return Result::success();
    if (Result opened = ensureOpen(); !opened)
        return opened;
    StoreTransaction transaction(m_db);
    if (!transaction.started())
        return transaction.started();
    // Each half's row comes with its stored answers, the trail's old values, in one look-up by code; a half
    // no change falls in is not read (answers typed in a row mostly stay in one). The statements are made
    // once; each store puts its row key in place.
    static QHash<QString, std::array<QString, 2>> made;
    const QString& key = StoreDialect::RowKey;
    std::array<QString, 2>& selects = made[key];
    const QString& held = StoreDialect::HeldToCommit;
    if (selects[0].isEmpty())
        selects = {QStringLiteral("SELECT ") + key + QLatin1Char(',') + answerColumns(true) +
                       firstRowWhere(Questionnaire::FirstHalfTable, key) + held,
                   QStringLiteral("SELECT ") + key + QLatin1Char(',') + answerColumns(false) +
                       firstRowWhere(Questionnaire::SecondHalfTable, key) + held};
    bool touched[2] = {false, false};
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        if (Questionnaire::IsItem(it.key()))
            touched[Questionnaire::HalfOf(it.key())] = true;
    // A half that no change touches keeps the key 0, which writeAnswers() would take for a missing
    // row. It does not ask for that half as long as HalfOf() and InFirstHalf() agree on the split.
    AnswerRows halves{};
    ExamineeAnswers before;
    for (int h = 0; h < 2; ++h) {
        if (!touched[h])
            continue;
        const int first = Questionnaire::HalfItems(h).firstItem;
        const Result read = m_db->readFirstCells(selects[size_t(h)], {code}, [&](const QByteArrayView* cells, int n) {
            // Cell 0 is the row key, so the answers begin at cell 1 and cell i holds item first +
            // i - 1. If no row is found the callback does not run and the key stays 0.
            halves[size_t(h)] = cells[0].toLongLong();
            for (int i = 1; i < n; ++i)
                before.set(first + i - 1, answerOf(cells[i]));
        });
        if (!read)
            return read;
        (h == 0 ? before.firstHalfStored : before.secondHalfStored) = halves[size_t(h)] != 0;
    }
    // Only items this save is about to change are compared. Item 5 read as 2 but stored by another
    // workstation as 3 refuses a save of item 5; a change made elsewhere to item 6 does not, since
    // this save leaves item 6 as it is.
    if (asRead && m_db->sharedByWorkstations()) {
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            // A half whose row is gone is no answer changed elsewhere: the write below says what is missing.
            if (Questionnaire::IsItem(it.key()) && halves[Questionnaire::HalfOf(it.key())] != 0 &&
                before.at(it.key()) != asRead->at(it.key()))
                return Result::failure(FailureKind::Stale, ChangedElsewhere);
        }
    }
    if (Result r = dropMarkIfChanged(code, changes); !r)
        return r;
    // For a failure other than NotFound, qint64(1) passes for a found row, so the look-up is
    // skipped and the original failure is returned. A NotFound is replaced only when the look-up
    // fails too.
    if (Result r = writeAnswers(halves[0], halves[1], changes); !r) {
        // No answer rows because the examinee himself is gone (deleted at another workstation, say).
        if (const ResultOf<qint64> registered = r.is(FailureKind::NotFound) ? registeredRow(code) : qint64(1);
            !registered)
            return registered.result();
        return r;
    }
    // A file whose upgrade was put off keeps the answers; the times, which only measure them, wait.
    if (spent && !spent->isEmpty() && hasTable(ItemTimeTable)) {
        if (Result r = addTimes(code, *spent); !r)
            return r;
    }
    QVector<AuditEntry> trail;
    addAnswerRows(&trail, code, before, changes);
    if (Result r = appendAudit(*m_db, trail); !r)
        return r;
    return finish(transaction);
}

// A table counts as present when it has columns. With the store closed the answer is false, so
// callers open it first; otherwise a closed store would look like a file not yet upgraded.
bool ExamineeStore::hasTable(const QString& table)
{
    return m_db && !m_db->columns(table).isEmpty();
}

Result ExamineeStore::doubleEntryReady()
{
    if (Result opened = ensureOpen(); !opened)
        return opened;
    if (!hasTable(SecondEntries) || !hasTable(Verifications))
        return Result::failure(FailureKind::NotFound, NotUpgraded);
    return Result::success();
}

// Removes the verification mark when an answer it vouched for changes. The quick ways out come
// first: no changes, no table, no mark. It starts no transaction but relies on the caller's,
// because the mark, the answers and the trail row have to change together, and it has to be called
// while the old answers are still stored.
Result ExamineeStore::dropMarkIfChanged(const QString& code, const AnswerChanges& changes)
{
    if (changes.isEmpty() || !hasTable(Verifications))
        return Result::success();
    const ResultOf<qint64> mark = firstRow(Verifications, code);
    if (!mark)
        return mark.result();
    if (mark.value() == 0)
        return Result::success();
    // Only a different answer unmarks the sheet: a digit typed again over the same one changes nothing.
    const ResultOf<ExamineeAnswers> stored = answers(code);
    if (!stored)
        return stored.result();
    bool changed = false;
    for (auto it = changes.cbegin(); it != changes.cend() && !changed; ++it)
        changed = stored.value().at(it.key()) != it.value();
    if (!changed)
        return Result::success();
    const ResultOf<std::optional<Verification>> voided = verification(code);
    if (!voided)
        return voided.result();
    if (Result r = m_db->write(QStringLiteral("DELETE FROM %1 WHERE \"Code\"=?").arg(quoted(Verifications)), {code});
        !r)
        return r;
    // The trail shows that the sheet is no longer verified, not only which answers changed.
    const QString was = voided.value() ? QString::number(voided.value()->mismatches) : QString();
    return appendAudit(*m_db, {{AuditAction::Unverify, code, QStringLiteral("Mismatches"), was, QString()}});
}

// Lets the rows of the tables in CodeRowTables follow a changed code, inside update()'s
// transaction and after the new code was found free. The delete has to come before the update:
// second entries, for one, are unique by code and item, and rows left under the new code could
// clash with those moved to it.
Result ExamineeStore::moveDoubleEntryRows(const QString& code, const QString& newCode)
{
    for (const QString& table : CodeRowTables) {
        if (!hasTable(table))
            continue;
        // Rows under the new code belong to no examinee (none has it): they would pass to this one.
        Result r = m_db->write(QStringLiteral("DELETE FROM %1 WHERE \"Code\"=?").arg(quoted(table)), {newCode});
        if (r)
            r = m_db->write(QStringLiteral("UPDATE %1 SET \"Code\"=? WHERE \"Code\"=?").arg(quoted(table)),
                            {newCode, code});
        if (!r)
            return r;
    }
    return Result::success();
}

// Gives the second typing so far, item by item. An item not yet typed is absent, while one saved
// as empty is present with an empty answer, since saveSecondEntry() stores it as null.
ResultOf<AnswerChanges> ExamineeStore::secondEntry(const QString& code)
{
    if (Result ready = doubleEntryReady(); !ready)
        return ready;
    QVector<QVector<QVariant>> rows;
    const Result read = m_db->readAll(
        QStringLiteral("SELECT \"Item\",\"Value\" FROM %1 WHERE \"Code\"=? ORDER BY \"Item\"").arg(quoted(SecondEntries)),
        {code}, &rows);
    if (!read)
        return read;
    AnswerChanges typed;
    for (const QVector<QVariant>& row : std::as_const(rows)) {
        const int item = row.value(0).toInt();
        if (Questionnaire::IsItem(item))
            typed.insert(item, StoredAnswer::fromText(textOf(row.value(1))));
    }
    return typed;
}

Result ExamineeStore::saveSecondEntry(const QString& code, const AnswerChanges& typed)
{
    if (typed.isEmpty())
        return Result::success();
    if (Result ready = doubleEntryReady(); !ready)
        return ready;
    StoreTransaction transaction(m_db);
    if (!transaction.started())
        return transaction.started();
    const ResultOf<qint64> examinee = registeredRow(code);
    if (!examinee)
        return examinee.result();
    for (auto it = typed.cbegin(); it != typed.cend(); ++it) {
        if (!Questionnaire::IsItem(it.key()))
            return Result::failure(FailureKind::Invalid, QStringLiteral("سؤال %1 در پرسشنامه نيست.").arg(it.key()));
        // A second save of the same item replaces its value through the conflict on code and item;
        // items not in typed keep what was typed before. A sheet can therefore be saved piece by
        // piece.
        const Result r = m_db->write(
            QStringLiteral("INSERT INTO %1 (\"Code\",\"Item\",\"Value\") VALUES (?,?,?) ON CONFLICT (\"Code\",\"Item\") "
                           "DO UPDATE SET \"Value\"=excluded.\"Value\"")
                .arg(quoted(SecondEntries)),
            {code, QString::number(it.key()), stored(it.value().text())});
        if (!r)
            return r;
    }
    return finish(transaction);
}

// An empty optional means that there is no mark, and so does a file without the table; only a
// failed open or read is a failure.
ResultOf<std::optional<Verification>> ExamineeStore::verification(const QString& code)
{
    if (Result opened = ensureOpen(); !opened)
        return opened;
    // A file whose upgrade was put off has no marks.
    if (!hasTable(Verifications))
        return std::optional<Verification>();
    QVector<QVariant> row;
    const Result read = m_db->read(QStringLiteral("SELECT \"At\",\"User\",\"Mismatches\"") + firstRowWhere(Verifications, StoreDialect::RowKey),
                                   {code}, &row);
    if (!read)
        return read;
    if (row.isEmpty())
        return std::optional<Verification>();
    Verification mark;
    mark.at = QDateTime::fromString(textOf(row.value(0)), Qt::ISODate).toUTC();
    mark.user = textOf(row.value(1));
    mark.mismatches = row.value(2).toInt();
    return std::make_optional(mark);
}

// Ends a double entry: writes the settled answers, replaces the mark, clears the second typing and
// records the change, in one transaction. It does not go through dropMarkIfChanged(), since the
// mark is being replaced and not withdrawn.
Result ExamineeStore::settleSecondEntry(const QString& code, const AnswerChanges& settled, int mismatches)
{
    if (Result ready = doubleEntryReady(); !ready)
        return ready;
    StoreTransaction transaction(m_db);
    if (!transaction.started())
        return transaction.started();
    const ResultOf<qint64> examinee = registeredRow(code);
    if (!examinee)
        return examinee.result();
    const ResultOf<AnswerRows> rows = answerRows(code);
    if (!rows)
        return rows.result();
    const AnswerRows& halves = rows.value();
    if (halves[0] == 0 || halves[1] == 0)
        return Result::failure(FailureKind::NotFound, NoAnswerRow);
    const ResultOf<ExamineeAnswers> before = answers(code);
    if (!before)
        return before.result();
    if (Result r = writeAnswers(halves[0], halves[1], settled); !r)
        return r;
    Verification mark;
    mark.at = QDateTime::currentDateTimeUtc();
    mark.user = systemUser();
    mark.mismatches = mismatches;
    const QString at = mark.at.toString(Qt::ISODate);
    // Deleting first leaves one mark per code when an already verified sheet is settled again.
    // From here on each step runs only if the one before it succeeded.
    Result r = m_db->write(QStringLiteral("DELETE FROM %1 WHERE \"Code\"=?").arg(quoted(Verifications)), {code});
    if (r)
        r = m_db->write(QStringLiteral("INSERT INTO %1 (\"Code\",\"At\",\"User\",\"Mismatches\") VALUES (?,?,?,?)")
                            .arg(quoted(Verifications)),
                        {code, at, stored(mark.user), QString::number(mismatches)});
    // Settled: a second typing begun later starts from an empty sheet.
    if (r)
        r = m_db->write(QStringLiteral("DELETE FROM %1 WHERE \"Code\"=?").arg(quoted(SecondEntries)), {code});
    if (r)
        r = recordVerification(code, mark, before.value(), settled);
    if (!r)
        return r;
    return finish(transaction);
}

Result ExamineeStore::recordVerification(const QString& code, const Verification& mark,
                                         const ExamineeAnswers& before, const AnswerChanges& settled)
{
    // The settled answers as any answer change is recorded, then the verification itself.
    QVector<AuditEntry> trail;
    addAnswerRows(&trail, code, before, settled);
    trail.push_back({AuditAction::Verify, code, QStringLiteral("Mismatches"), QString(),
                     QString::number(mark.mismatches)});
    return appendAudit(*m_db, trail);
}

// The name is that of the effective user id in the password database; USER from the environment is
// used only when there is no entry or its name is empty.
QString ExamineeStore::systemUser()
{
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name && *entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

ResultOf<QVector<AuditRecord>> ExamineeStore::history(const QString& code)
{
    if (Result opened = ensureOpen(); !opened)
        return opened;
    // Example: an examinee registered as 12 became 15 in row 40. The first round reads the rows
    // under 15 from the newest down to 40; then under becomes 12 and before 40, and the second
    // round reads the rows under 12 older than 40, down to his create row.
    QVector<AuditRecord> out;
    QString under = code;
    qint64 before = std::numeric_limits<qint64>::max();
    // Newest first under his code; a code row that gave him this code leads on to the rows under the one
    // he had before it, up to that change. His create row is his first: older rows under the code are an
    // earlier examinee's.
    while (true) {
        // Each round ends in a return or moves before to a smaller ID, so the loop comes to an end
        // even if codes were changed to and fro.
        QVector<QVector<QVariant>> rows;
        const Result read = m_db->readAll(
            QStringLiteral("SELECT \"ID\",\"At\",\"Workstation\",\"User\",\"Action\",\"Code\",\"Field\","
                           "\"Old\",\"New\",\"Hash\" FROM \"AuditLog\" WHERE \"Code\"=? AND \"ID\"<? "
                           "ORDER BY \"ID\" DESC"),
            {under, before}, &rows);
        if (!read)
            return read;
        bool followed = false;
        for (const QVector<QVariant>& r : std::as_const(rows)) {
            AuditRecord a;
            a.id = r.value(0).toLongLong();
            QString* cells[] = {&a.at, &a.workstation, &a.user, &a.action, &a.code,
                                &a.field, &a.oldValue, &a.newValue, &a.hash};
            for (int c = 0; c < 9; ++c)
                *cells[c] = textOf(r.value(c + 1));
            out.push_back(a);
            // The code row is the first of a registration's rows.
            if ((a.action == AuditAction::Create || a.action == AuditAction::Import) &&
                a.field == QLatin1String("Code"))
                return out;
            if (a.action == AuditAction::Code && a.newValue == under && !a.oldValue.isNull() &&
                a.oldValue != under) {
                under = a.oldValue;
                before = a.id;
                followed = true;
                break;
            }
        }
        if (!followed)
            return out;
    }
}

Result ExamineeStore::administrationsReady()
{
    if (Result opened = ensureOpen(); !opened)
        return opened;
    for (const QString& table : {ItemTimeTable, Administrations, AdministrationAnswers, ClinicValues}) {
        if (!hasTable(table))
            return Result::failure(FailureKind::NotFound, TablesNotUpgraded);
    }
    return Result::success();
}

// Adds to the times of the current administration, not to archived ones. It starts no transaction:
// saveAnswers() and addItemTime() call it within theirs, so a bad item or a negative time met
// halfway fails the whole save.
Result ExamineeStore::addTimes(const QString& code, const ItemTimes& spent)
{
    if (!hasTable(ItemTimeTable))
        return Result::failure(FailureKind::NotFound, TablesNotUpgraded);
    // Milliseconds are stored as text, so both sides are cast to numbers for the sum and the
    // result back to text: 1500 stored and 700 added give 2200.
    for (auto it = spent.cbegin(); it != spent.cend(); ++it) {
        if (!Questionnaire::IsItem(it.key()))
            return Result::failure(FailureKind::Invalid, QStringLiteral("سؤال %1 در پرسشنامه نيست.").arg(it.key()));
        if (it.value() < 0)
            return Result::failure(FailureKind::Invalid, QStringLiteral("زمان منفي براي سؤال %1.").arg(it.key()));
        // Summed where it is kept, in one statement: two visits saved at once both count.
        const Result r = m_db->writeInTransaction(
            QStringLiteral("INSERT INTO %1 (\"Code\",\"Administration\",\"Item\",\"Milliseconds\") VALUES (?,?,?,?) "
                           "ON CONFLICT (\"Code\",\"Administration\",\"Item\") DO UPDATE SET \"Milliseconds\"="
                           "CAST(CAST(%1.\"Milliseconds\" AS BIGINT)+CAST(excluded.\"Milliseconds\" AS BIGINT) AS TEXT)")
                .arg(quoted(ItemTimeTable)),
            {code, CurrentAdministration, QString::number(it.key()), QString::number(it.value())});
        if (!r)
            return r;
    }
    return Result::success();
}

Result ExamineeStore::addItemTime(const QString& code, int item, qint64 milliseconds)
{
    if (!Questionnaire::IsItem(item))
        return Result::failure(FailureKind::Invalid, QStringLiteral("سؤال %1 در پرسشنامه نيست.").arg(item));
    if (milliseconds < 0)
        return Result::failure(FailureKind::Invalid, QStringLiteral("زمان منفي براي سؤال %1.").arg(item));
    if (Result ready = administrationsReady(); !ready)
        return ready;
    StoreTransaction transaction(m_db);
    if (!transaction.started())
        return transaction.started();
    if (const ResultOf<qint64> examinee = registeredRow(code); !examinee)
        return examinee.result();
    if (Result r = addTimes(code, {{item, milliseconds}}); !r)
        return r;
    return finish(transaction);
}

// Administration 0 is the current one, as addTimes() stores it; higher numbers are archived ones.
// An item without a time is absent from the map, which originOf() relies on.
ResultOf<ItemTimes> ExamineeStore::itemTimes(const QString& code, int administration)
{
    if (Result ready = administrationsReady(); !ready)
        return ready;
    QVector<QVector<QVariant>> rows;
    const Result read = m_db->readAll(
        QStringLiteral("SELECT \"Item\",\"Milliseconds\" FROM %1 WHERE \"Code\"=? AND \"Administration\"=?")
            .arg(quoted(ItemTimeTable)),
        {code, QString::number(administration)}, &rows);
    if (!read)
        return read;
    ItemTimes times;
    for (const QVector<QVariant>& row : std::as_const(rows)) {
        const int item = row.value(0).toInt();
        if (Questionnaire::IsItem(item))
            times.insert(item, row.value(1).toLongLong());
    }
    return times;
}

Result ExamineeStore::forEachItemTimes(
    const std::function<void(const QString&, int, const ItemTimes&)>& onEach)
{
    if (Result opened = ensureOpen(); !opened)
        return opened;
    if (!hasTable(ItemTimeTable))
        return Result::success();
    // Rows arrive one per item and are grouped here: a change of code or administration hands over
    // the group gathered so far. The ORDER BY is what keeps a group together. The first row meets
    // an empty times, so nothing is handed over before it.
    QString code;
    int administration = -1;
    ItemTimes times;
    const Result read = m_db->readTextRows(
        QStringLiteral("SELECT \"Code\",\"Administration\",\"Item\",\"Milliseconds\" FROM %1 "
                       "ORDER BY \"Code\",\"Administration\"")
            .arg(quoted(ItemTimeTable)),
        {}, [&](const QByteArrayView* cells, int count) {
            if (count != 4)
                return;
            const QString rowCode = TextOfCell(cells[0]);
            const int rowAdministration = cells[1].toByteArray().toInt();
            if (rowCode != code || rowAdministration != administration) {
                if (!times.isEmpty())
                    onEach(code, administration, times);
                code = rowCode;
                administration = rowAdministration;
                times.clear();
            }
            const int item = cells[2].toByteArray().toInt();
            if (Questionnaire::IsItem(item))
                times.insert(item, cells[3].toByteArray().toLongLong());
        });
    if (!read)
        return read;
    // The last group has no row after it to trigger the hand-over, so it is passed on here; a
    // table without rows leaves times empty and makes no call.
    if (!times.isEmpty())
        onEach(code, administration, times);
    return Result::success();
}

namespace {
// first is the index of Number in the row; the other six cells follow in the order of
// AdministrationColumns. The verification is filled only when VerifiedAt holds something, so an
// administration archived without a mark has no verified value rather than one with an empty date.
Administration administrationOf(const QVector<QVariant>& row, int first)
{
    Administration a;
    a.number = row.value(first).toInt();
    a.date = textOf(row.value(first + 1));
    a.at = QDateTime::fromString(textOf(row.value(first + 2)), Qt::ISODateWithMs).toUTC();
    a.mode = textOf(row.value(first + 3));
    if (!textOf(row.value(first + 4)).isEmpty()) {
        Verification mark;
        mark.at = QDateTime::fromString(textOf(row.value(first + 4)), Qt::ISODate).toUTC();
        mark.user = textOf(row.value(first + 5));
        mark.mismatches = row.value(first + 6).toInt();
        a.verified = mark;
    }
    return a;
}

const QString AdministrationColumns =
    QStringLiteral("\"Number\",\"Date\",\"At\",\"Mode\",\"VerifiedAt\",\"VerifiedBy\",\"Mismatches\"");
} // namespace

ResultOf<QVector<Administration>> ExamineeStore::administrations(const QString& code)
{
    if (Result ready = administrationsReady(); !ready)
        return ready;
    QVector<QVector<QVariant>> rows;
    const Result read = m_db->readAll(
        QStringLiteral("SELECT \"Number\",\"Date\",\"At\",\"Mode\",\"VerifiedAt\",\"VerifiedBy\",\"Mismatches\" "
                       "FROM %1 WHERE \"Code\"=?")
            .arg(quoted(Administrations)),
        {code}, &rows);
    if (!read)
        return read;
    QVector<Administration> out;
    for (const QVector<QVariant>& row : std::as_const(rows))
        out.push_back(administrationOf(row, 0));
    // Numbers are kept as text: ordered here, so 10 comes after 9.
    std::sort(out.begin(), out.end(), [](const Administration& x, const Administration& y) { return x.number < y.number; });
    return out;
}


Result ExamineeStore::forEachAdministration(
    const ExamineeFilter& filter,
    const std::function<bool(const Particulars&, const Administration&, const ExamineeAnswers&)>& onEach)
{
    if (Result ready = administrationsReady(); !ready)
        return ready;
    // One statement, its rows an item each, grouped here: a large export neither holds the tables in
    // memory nor runs a statement per administration.
    QStringList columns;
    for (const ParticularField& f : ParticularFields)
        columns << quoted(Examinees) + QLatin1Char('.') + quoted(QLatin1String(f.name));
    for (const QString& c : AdministrationColumns.split(QLatin1Char(',')))
        columns << QStringLiteral("ad.") + c;
    columns << QStringLiteral("aa.\"Item\"") << QStringLiteral("aa.\"Value\"");
    QVariantList args;
    // Both joins are inner ones, so an examinee without archived administrations does not come up.
    // Number and item are cast for the ordering: administration 10 follows 9, and the rows of one
    // administration arrive together.
    const QString sql =
        QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) + QStringLiteral(" FROM ") + quoted(Examinees) +
        QStringLiteral(" JOIN %1 ad ON ad.\"Code\"=%3.\"Code\" JOIN %2 aa ON aa.\"Code\"=ad.\"Code\" AND "
                       "aa.\"Administration\"=ad.\"Number\"")
            .arg(quoted(Administrations), quoted(AdministrationAnswers), quoted(Examinees)) +
        conditionsOf(filter, &args) +
        QStringLiteral(" ORDER BY %1.\"Code\"%2, %1.%3, CAST(ad.\"Number\" AS INTEGER), CAST(aa.\"Item\" AS INTEGER)")
            .arg(quoted(Examinees), StoreDialect::TextOrder, StoreDialect::RowKey);
    const int particularCount = int(ParticularFields.size());
    const int expected = particularCount + 7 + 2;
    bool stopped = false;
    bool pending = false;
    QString pendingKey;
    Particulars p;
    Administration a;
    ExamineeAnswers answers;
    // Hands over the administration gathered so far, if there is one, and clears pending in any
    // case, so the same group cannot be handed over twice.
    const auto flush = [&] {
        if (pending && !stopped)
            stopped = !onEach(p, a, answers);
        pending = false;
    };
    const Result read = m_db->readTextRows(sql, args, [&](const QByteArrayView* cells, int count) {
        if (stopped || count != expected)
            return;
        const QString code = TextOfCell(cells[0]);
        const QString number = TextOfCell(cells[particularCount]);
        // The zero character between the parts keeps code 1 with number 23 apart from code 12 with
        // number 3.
        const QString key = code + QChar(0) + number;
        // A new group: the previous one is handed over first, because p, a and answers are
        // overwritten next. When the date is out of range pending stays false, so the further rows
        // of that administration come through here and are turned away again.
        if (!pending || key != pendingKey) {
            flush();
            if (stopped)
                return;
            ParticularsOfCells(cells, &p);
            if (!RegisteredWithin(filter, p.Date))
                return;
            QVector<QVariant> row;
            for (int i = particularCount; i < particularCount + 7; ++i)
                row << (cells[i].isNull() ? QVariant() : QVariant(TextOfCell(cells[i])));
            a = administrationOf(row, 0);
            answers = ExamineeAnswers();
            answers.firstHalfStored = answers.secondHalfStored = true;
            pendingKey = key;
            pending = true;
        }
        answers.set(TextOfCell(cells[expected - 2]).toInt(), StoredAnswer::fromText(TextOfCell(cells[expected - 1])));
    });
    if (!read)
        return read;
    flush();
    return Result::success();
}

// Number 0 is the current administration, read from the half tables; any other number is sought in
// the archive. The administration itself is looked up first, so an unknown number is a NotFound
// failure and not a set of empty answers.
ResultOf<ExamineeAnswers> ExamineeStore::administrationAnswers(const QString& code, int number)
{
    if (number == 0)
        return answers(code);
    if (Result ready = administrationsReady(); !ready)
        return ready;
    QVector<QVariant> held;
    if (Result read = m_db->read(QStringLiteral("SELECT 1 FROM %1 WHERE \"Code\"=? AND \"Number\"=?").arg(quoted(Administrations)),
                                 {code, QString::number(number)}, &held);
        !read)
        return read;
    if (held.isEmpty())
        return Result::failure(FailureKind::NotFound,
                               QStringLiteral("آزمون شماره %1 اين آزمودني در پرونده نيست.").arg(number));
    QVector<QVector<QVariant>> rows;
    const Result read = m_db->readAll(
        QStringLiteral("SELECT \"Item\",\"Value\" FROM %1 WHERE \"Code\"=? AND \"Administration\"=?")
            .arg(quoted(AdministrationAnswers)),
        {code, QString::number(number)}, &rows);
    if (!read)
        return read;
    ExamineeAnswers out;
    out.firstHalfStored = out.secondHalfStored = true;
    for (const QVector<QVariant>& row : std::as_const(rows))
        out.set(row.value(0).toInt(), StoredAnswer::fromText(textOf(row.value(1))));
    return ResultOf<ExamineeAnswers>(std::move(out));
}

Result ExamineeStore::forEachArchivedAnswer(
    const std::function<void(const QString& code, int administration, int item, const StoredAnswer& answer)>& onEach)
{
    if (Result opened = ensureOpen(); !opened)
        return opened;
    if (!hasTable(AdministrationAnswers))
        return Result::success();
    // Rows of one administration come together as they were archived; the code's text is made once for them.
    QByteArray lastCode;
    QString code;
    return m_db->readTextRows(
        QStringLiteral("SELECT \"Code\",\"Administration\",\"Item\",\"Value\" FROM %1").arg(quoted(AdministrationAnswers)),
        {}, [&](const QByteArrayView* cells, int count) {
            if (count != 4)
                return;
            // The code's text is made again only when its bytes differ from the last row's; rows
            // in another order would cost time but give the same result. The test for a null code
            // covers the first row, whose code could equal the still empty lastCode.
            if (cells[0] != QByteArrayView(lastCode) || code.isNull()) {
                lastCode = cells[0].toByteArray();
                code = TextOfCell(cells[0]);
            }
            bool numbered = false, isItem = false;
            const int administration = cells[1].toInt(&numbered);
            const int item = cells[2].toInt(&isItem);
            if (numbered && isItem)
                onEach(code, administration, item, StoredAnswer::fromText(TextOfCell(cells[3])));
        });
}

ResultOf<std::optional<QString>> ExamineeStore::clinicValue(const QString& name)
{
    if (Result ready = administrationsReady(); !ready)
        return ready;
    QVector<QVariant> row;
    if (Result read = m_db->read(QStringLiteral("SELECT \"Value\" FROM %1 WHERE \"Name\"=?").arg(quoted(ClinicValues)),
                                 {name}, &row);
        !read)
        return read;
    // No row gives an empty optional and a row with an empty value gives an empty text, so a
    // setting not made differs from one made empty.
    if (row.isEmpty())
        return std::optional<QString>();
    return std::make_optional(textOf(row.value(0)));
}

Result ExamineeStore::setClinicValue(const QString& name, const QString& value)
{
    return setClinicValues({{name, value}});
}

// The names are checked before anything is written, and the values go in one transaction, so a
// failure on one of them commits none. Trimming is only for the test; the name is stored as given.
Result ExamineeStore::setClinicValues(const QMap<QString, QString>& values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.key().trimmed().isEmpty())
            return Result::failure(FailureKind::Invalid, QStringLiteral("نام تنظيم خالي است."));
    }
    if (Result ready = administrationsReady(); !ready)
        return ready;
    StoreTransaction transaction(m_db);
    if (!transaction.started())
        return transaction.started();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString& name = it.key();
        const QString& value = it.value();
        QVector<QVariant> row;
        if (Result read = m_db->read(QStringLiteral("SELECT \"Value\" FROM %1 WHERE \"Name\"=?").arg(quoted(ClinicValues)) +
                                         StoreDialect::HeldToCommit,
                                     {name}, &row);
            !read)
            return read;
        // had keeps a missing row apart from an empty value: setting an empty text for the first
        // time is written and recorded, setting it again is not.
        const bool had = !row.isEmpty();
        const QString before = had ? textOf(row.value(0)) : QString();
        if (had && before == value)
            continue;
        Result r = m_db->write(QStringLiteral("INSERT INTO %1 (\"Name\",\"Value\") VALUES (?,?) ON CONFLICT (\"Name\") "
                                              "DO UPDATE SET \"Value\"=excluded.\"Value\"")
                                   .arg(quoted(ClinicValues)),
                               {name, value});
        if (r)
            r = appendAudit(*m_db, {{AuditAction::Setting, QString(), name, had ? auditedValue(before) : QString(),
                                     auditedValue(value)}});
        if (!r)
            return r;
    }
    return finish(transaction);
}

namespace {
// The user the trail names for answers the examinee gave on his own device.
const QString ExamineeUser = QStringLiteral("examinee");
} // namespace

// Tells when the current answers were last written and by which means, from the trail and the item
// times. It only reads, and archiveAdministration() has to call it before the times and answers
// are moved.
ResultOf<ExamineeStore::AnswersOrigin> ExamineeStore::originOf(const QString& code, const ExamineeAnswers& current)
{
    const ResultOf<QVector<AuditRecord>> trail = history(code);
    if (!trail)
        return trail.result();
    const ResultOf<ItemTimes> timed = itemTimes(code);
    if (!timed)
        return timed.result();
    // Each answered item is put down to the newest row that wrote it: the examinee's device, an import,
    // or a clinician at the test window (which times every item it shows) or at an answer sheet.
    std::array<QString, Questionnaire::ItemCount> madeBy;
    AnswersOrigin origin;
    // An item with a time was shown at the test window; one without came from a sheet. This
    // decides only for answer rows not made on the examinee's device, and for answers with no
    // trail row at all.
    const auto clinician = [&](int item) {
        return timed.value().contains(item) ? AdministrationMode::Screen : AdministrationMode::Sheet;
    };
    // The trail runs from newest to oldest, so the first row met for an item is the one that
    // counts, and older ones find madeBy already filled. An archive row ends the walk, because
    // what lies beyond it belongs to an earlier administration.
    for (const AuditRecord& row : trail.value()) {
        if (row.action == AuditAction::Archive)
            break;
        const bool importedAnswers = row.action == AuditAction::Import && row.field == AnswersField;
        if (row.action != AuditAction::Answer && !importedAnswers)
            continue;
        if (!origin.at.isValid())
            origin.at = QDateTime::fromString(row.at, Qt::ISODateWithMs).toUTC();
        if (importedAnswers) {
            // An import's answers stand in one text by item position, with - for unanswered; a
            // text shorter than the questionnaire ends the loop early. An item answered anew after
            // the import keeps the mode of the later row.
            for (int item = 1; item <= Questionnaire::ItemCount && item <= row.newValue.size(); ++item) {
                if (row.newValue.at(item - 1) != QLatin1Char('-') && madeBy[size_t(item - 1)].isEmpty())
                    madeBy[size_t(item - 1)] = AdministrationMode::Imported;
            }
            continue;
        }
        const int item = row.field.toInt();
        if (Questionnaire::IsItem(item) && madeBy[size_t(item - 1)].isEmpty())
            madeBy[size_t(item - 1)] = row.user == ExamineeUser ? AdministrationMode::Tablet : clinician(item);
    }
    // The mode that made most of the answers; a tie goes to the earlier in this list.
    const QString modes[] = {AdministrationMode::Screen, AdministrationMode::Sheet, AdministrationMode::Tablet,
                             AdministrationMode::Imported};
    // Only items answered now are counted; one that was answered and later emptied has a row in
    // the trail but no say in the mode.
    QHash<QString, int> count;
    for (int item = 1; item <= Questionnaire::ItemCount; ++item) {
        if (!current.at(item).answered())
            continue;
        const QString& by = madeBy[size_t(item - 1)];
        ++count[by.isEmpty() ? clinician(item) : by];
    }
    origin.mode = modes[0];
    // A later mode wins only with a strictly greater count: Screen 40 and Sheet 40 stay Screen.
    // With nothing answered the mode is Screen as well.
    for (const QString& mode : modes) {
        if (count.value(mode) > count.value(origin.mode))
            origin.mode = mode;
    }
    return origin;
}

// Turns the current answers into a numbered administration and empties the sheet for the next one,
// in one transaction. Origin, date and mark are gathered first, since the later steps move the
// times, delete the mark and clear the answers they are taken from. The number is returned only
// once the commit has succeeded.
ResultOf<int> ExamineeStore::archiveAdministration(const QString& code)
{
    if (Result ready = administrationsReady(); !ready)
        return ready;
    if (!hasTable(Verifications) || !hasTable(SecondEntries))
        return Result::failure(FailureKind::NotFound, TablesNotUpgraded);
    StoreTransaction transaction(m_db);
    if (!transaction.started())
        return transaction.started();
    const ResultOf<qint64> registered = registeredRow(code);
    if (!registered)
        return registered.result();
    if (Result free = refuseWhileHeld(code, QStringLiteral("آزمون او را بايگاني کرد")); !free)
        return free;
    // His answer rows held to the commit: a save of another workstation waits, and an archiving there
    // finds them empty.
    const QString& key = StoreDialect::RowKey;
    AnswerRows halves{};
    for (int h = 0; h < 2; ++h) {
        QVector<QVariant> row;
        if (Result read = m_db->read(QStringLiteral("SELECT ") + key + firstRowWhere(Questionnaire::HalfTable(h), key) +
                                         StoreDialect::HeldToCommit,
                                     {code}, &row);
            !read)
            return read;
        halves[size_t(h)] = row.isEmpty() ? 0 : row.at(0).toLongLong();
    }
    const ResultOf<ExamineeAnswers> current = answers(code);
    if (!current)
        return current.result();
    // emptied lists the items that hold any text, even one that is no valid answer, and is later
    // written over them. compact shows a text longer than one character as ?; the archived answer
    // rows keep it in full.
    AnswerChanges emptied;
    QString compact(Questionnaire::ItemCount, QLatin1Char('-'));
    for (int item = 1; item <= Questionnaire::ItemCount; ++item) {
        const StoredAnswer& a = current.value().at(item);
        if (a.text().isEmpty())
            continue;
        emptied.insert(item, StoredAnswer());
        compact[item - 1] = a.text().size() == 1 ? a.text().at(0) : QLatin1Char('?');
    }
    if (emptied.isEmpty())
        return Result::failure(FailureKind::Invalid,
                               QStringLiteral("اين آزمودني هنوز پاسخي نداده است و آزموني براي بايگاني ندارد."));
    QVector<QVector<QVariant>> numbers;
    if (Result read = m_db->readAll(QStringLiteral("SELECT \"Number\" FROM %1 WHERE \"Code\"=?").arg(quoted(Administrations)),
                                    {code}, &numbers);
        !read)
        return read;
    // One more than the highest number so far: 1, 2 and 10 give 11, and no archive gives 1. The
    // maximum is taken here because the numbers are text in the table.
    int number = 1;
    for (const QVector<QVariant>& row : std::as_const(numbers))
        number = std::max(number, row.value(0).toInt() + 1);
    const QString numberText = QString::number(number);

    const ResultOf<AnswersOrigin> origin = originOf(code, current.value());
    if (!origin)
        return origin.result();
    // The date is that of the newest answer in local time; if the trail gives no readable time,
    // the registration date is used.
    QString date;
    if (origin.value().at.isValid()) {
        date = SolarDate(origin.value().at.toLocalTime().date());
    } else {
        const ResultOf<Particulars> registration = find(code);
        if (!registration)
            return registration.result();
        date = registration.value().Date;
    }
    const ResultOf<std::optional<Verification>> mark = verification(code);
    if (!mark)
        return mark.result();
    // The values follow the column list of the insert below. The mark is copied in here because
    // its own row is deleted further down; without a mark its three columns are null.
    QVariantList row{code, numberText, stored(date),
                     origin.value().at.isValid() ? QVariant(origin.value().at.toString(Qt::ISODateWithMs)) : QVariant(),
                     origin.value().mode};
    if (mark.value())
        row << mark.value()->at.toString(Qt::ISODate) << stored(mark.value()->user)
            << QString::number(mark.value()->mismatches);
    else
        row << QVariant() << QVariant() << QVariant();
    Result r = m_db->write(insertOf(Administrations, {QStringLiteral("\"Code\""), QStringLiteral("\"Number\""),
                                                      QStringLiteral("\"Date\""), QStringLiteral("\"At\""),
                                                      QStringLiteral("\"Mode\""), QStringLiteral("\"VerifiedAt\""),
                                                      QStringLiteral("\"VerifiedBy\""), QStringLiteral("\"Mismatches\"")}),
                           row);
    // Another workstation archived him at the same moment and took the number.
    if (r.is(FailureKind::Duplicate))
        return Result::failure(FailureKind::Stale, ChangedElsewhere);
    const QString answerRow = insertOf(AdministrationAnswers, {QStringLiteral("\"Code\""), QStringLiteral("\"Administration\""),
                                                               QStringLiteral("\"Item\""), QStringLiteral("\"Value\"")});
    // Each item gets a row, unanswered ones with a null value, so an administration archived here
    // has rows for the inner joins that read it back.
    for (int item = 1; item <= Questionnaire::ItemCount && r; ++item)
        r = m_db->writeInTransaction(answerRow, {code, numberText, QString::number(item),
                                                 stored(current.value().at(item).text())});
    // The times gathered under 0 take the new number, which leaves 0 free for the next
    // administration.
    if (r)
        r = m_db->write(QStringLiteral("UPDATE %1 SET \"Administration\"=? WHERE \"Code\"=? AND \"Administration\"=?")
                            .arg(quoted(ItemTimeTable)),
                        {numberText, code, CurrentAdministration});
    for (const QString& table : {Verifications, SecondEntries}) {
        if (r)
            r = m_db->write(QStringLiteral("DELETE FROM %1 WHERE \"Code\"=?").arg(quoted(table)), {code});
    }
    if (r)
        r = writeAnswers(halves[0], halves[1], emptied);
    // The newest of the rows is the administration's: the history of the next one begins after it.
    if (r)
        r = appendAudit(*m_db, {{AuditAction::Archive, code, AnswersField, compact, QString()},
                                {AuditAction::Archive, code, QStringLiteral("Mode"), QString(), origin.value().mode},
                                {AuditAction::Archive, code, QStringLiteral("Administration"), QString(), numberText}});
    if (!r)
        return r;
    if (Result done = finish(transaction); !done)
        return done;
    return number;
}
