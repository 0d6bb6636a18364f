#include "ExamineeImport.h"

#include "CodeIndex.h"
#include "CsvReader.h"
#include "ExamineeExport.h"
#include "ReadAhead.h"
#include "Registration.h"
#include "SolarCalendar.h"
#include "XlsxReader.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>

#include <algorithm>

namespace Import {

namespace {

const QString StoredTextSuffix = QStringLiteral("Text");

// What a column of the file carries into the store.
struct Target
{
    enum Kind
    {
        Ignored,    // derived by the export; recomputed
        Particular, // a field of IDE
        Answer,     // an item's answer
    } kind = Ignored;
    int index = 0; // the particular's place in ParticularFields, or the item
};

// The export's columns by name: the particulars and the answers are taken, the rest is derived. Where the
// export writes a particular as a number (Sen), its stored text is the text column named after it (SenText),
// which is read in its place whenever the file has it.
QHash<QString, Target> ImportedColumns()
{
    QHash<QString, Target> targets;
    int item = 0;
    for (const Export::Column& c : Export::ExamineeColumns()) {
        Target t;
        if (c.kind == Export::ColumnKind::Answer) {
            t = {Target::Answer, ++item};
        } else {
            for (int i = 0; i < int(ParticularFields.size()); ++i) {
                const QString field = QLatin1String(ParticularFields[i].name);
                if (c.name == field ||
                    (c.kind == Export::ColumnKind::Text && c.name == field + StoredTextSuffix))
                    t = {Target::Particular, i};
            }
        }
        targets.insert(c.name, t);
    }
    return targets;
}

// A CSV for spreadsheets writes an apostrophe before a text that a spreadsheet would take for a formula.
QString WithoutFormulaGuard(const QString& text)
{
    if (text.startsWith(QLatin1Char('\'')) && Export::StartsFormula(text.mid(1)))
        return text.mid(1);
    return text;
}

QString FieldName(QString Particulars::*member)
{
    for (const ParticularField& f : ParticularFields)
        if (f.member == member)
            return QLatin1String(f.name);
    return QString();
}

QString Shown(QByteArrayView bytes)
{
    QString text = QString::fromUtf8(bytes);
    if (text.size() > 20)
        text = text.left(20) + QStringLiteral("...");
    return text;
}

class Rows
{
public:
    Rows(const QVector<Target>& columns, const QStringList& names) : m_columns(columns), m_names(names) {}

    // The examinee of one record, or the reasons it is refused (the code taken or repeated in the file
    // aside).
    bool read(const RecordReader& reader, Particulars* p, ExamineeAnswers* answers,
              QVector<Refusal>* refused) const
    {
        const qint64 line = reader.line();
        const QVector<QByteArrayView>& fields = reader.fields();
        *p = Particulars();
        *answers = ExamineeAnswers();
        if (fields.size() != m_columns.size()) {
            refused->push_back({line, QString(),
                                QStringLiteral("%1 fields where the header has %2")
                                    .arg(fields.size())
                                    .arg(m_columns.size()),
                                RefusalKind::FieldCount, QString::number(fields.size()), m_columns.size()});
            return false;
        }
        answers->firstHalfStored = answers->secondHalfStored = true;
        bool sound = true;
        for (int i = 0; i < fields.size(); ++i) {
            const Target& t = m_columns[i];
            const QByteArrayView cell = fields[i];
            if (t.kind == Target::Particular) {
                QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                const QString text = utf8(cell);
                if (utf8.hasError()) {
                    refused->push_back({line, m_names[i], QStringLiteral("not UTF-8 text"), RefusalKind::NotText});
                    sound = false;
                    continue;
                }
                p->*ParticularFields[size_t(t.index)].member = WithoutFormulaGuard(text);
            } else if (t.kind == Target::Answer) {
                if (cell.isEmpty())
                    continue;
                if (cell.size() == 1 && cell[0] >= '0' && cell[0] <= '0' + Questionnaire::HighestAnswer) {
                    answers->set(t.index,
                                 cell[0] == '0' ? StoredAnswer::zero() : StoredAnswer::rated(cell[0] - '0'));
                    continue;
                }
                refused->push_back({line, m_names[i],
                                    QStringLiteral("an answer is empty or 0 to %1, not \"%2\"")
                                        .arg(Questionnaire::HighestAnswer)
                                        .arg(Shown(cell)),
                                    RefusalKind::Answer, Shown(cell)});
                sound = false;
            }
        }
        for (const RequiredParticular& rule : RequiredParticulars) {
            if (IsGivenParticular(rule, *p))
                continue;
            const bool code = rule.member == &Particulars::Code;
            refused->push_back(
                {line, FieldName(rule.member),
                 code && !p->Code.isEmpty()
                     ? QStringLiteral("the code holds a character that cannot be seen (a control "
                                      "character or a line break)")
                     : QStringLiteral("required, but empty"),
                 code && !p->Code.isEmpty() ? RefusalKind::InvisibleCode : RefusalKind::Required});
            sound = false;
        }
        if (!p->Date.isEmpty() && !ReadSolarDate(p->Date)) {
            refused->push_back(
                {line, FieldName(&Particulars::Date),
                 QStringLiteral("\"%1\" is not a Solar Hijri date (YYYY/MM/DD) the calendar has")
                     .arg(p->Date),
                 RefusalKind::Date, p->Date});
            sound = false;
        }
        return sound;
    }

private:
    const QVector<Target>& m_columns;
    const QStringList& m_names;
};

Refusal RepeatedAt(qint64 line, const QString& code, const QString& where, qint64 other)
{
    return {line, FieldName(&Particulars::Code),
            QStringLiteral("the code %1 is on %2 %3 as well").arg(code, where).arg(other), RefusalKind::Repeated, code,
            other};
}

ImportOutcome Failed(ImportOutcome outcome, const Result& why)
{
    outcome.result = why;
    outcome.imported = 0;
    return outcome;
}

} // namespace

ImportOutcome ImportFile(ExamineeStore& store, const QString& file, InputFormat format,
                         const ImportOptions& options)
{
    ImportOutcome outcome;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return Failed(outcome,
                      Result::failure(FailureKind::NotFound,
                                      QStringLiteral("cannot read %1: %2").arg(file, in.errorString())));
    std::unique_ptr<RecordReader> source;
    // Mapped, not read: a large file costs no memory of its own, and can be read again.
    QByteArray whole;
    if (format == InputFormat::Xlsx) {
        in.close();
        source = std::make_unique<XlsxReader>(file);
    } else {
        QByteArrayView text;
        bool mapped = false;
        if (in.size() > 0) {
            if (const uchar* at = in.map(0, in.size())) {
                text = QByteArrayView(reinterpret_cast<const char*>(at), in.size());
                mapped = true;
            } else {
                whole = in.readAll();
                text = whole;
            }
        }
        auto csv = std::make_unique<CsvReader>(text, mapped);
        if (options.onProgress)
            csv->countRecords();
        source = std::move(csv);
    }
    // The file is parsed on a thread of its own while its rows are checked and written here.
    ReadAhead ahead(std::move(source));
    RecordReader& reader = ahead;
    // How a refusal names where its row is: a CSV file's line, a sheet's row.
    const QString where = format == InputFormat::Xlsx ? QStringLiteral("row") : QStringLiteral("line");
    const auto invalid = [&](const QString& why) {
        return Failed(outcome,
                      Result::failure(FailureKind::Invalid, QStringLiteral("%1: %2").arg(file, why)));
    };

    // The header names the columns; one the export does not write is refused rather than dropped unseen.
    RecordReader::Step step = reader.next();
    if (step == RecordReader::Step::Malformed)
        return invalid(reader.error());
    if (step == RecordReader::Step::End)
        return invalid(QStringLiteral("the file is empty; it has no header of column names"));
    const QHash<QString, Target> known = ImportedColumns();
    QVector<Target> columns;
    QStringList names;
    for (const QByteArrayView field : reader.fields()) {
        const QString name = WithoutFormulaGuard(QString::fromUtf8(field));
        const auto found = known.constFind(name);
        if (found == known.constEnd())
            return invalid(QStringLiteral("%1 %2: \"%3\" is not a column of Kelvra's export")
                               .arg(where)
                               .arg(reader.line())
                               .arg(name));
        if (names.contains(name))
            return invalid(
                QStringLiteral("%1 %2: the column %3 is there twice").arg(where).arg(reader.line()).arg(name));
        columns.push_back(*found);
        names << name;
    }
    // A particular's stored text before the number made of it.
    for (int i = 0; i < names.size(); ++i) {
        if (columns[i].kind != Target::Particular)
            continue;
        const QString field = QLatin1String(ParticularFields[size_t(columns[i].index)].name);
        if (names[i] == field && names.contains(field + StoredTextSuffix))
            columns[i].kind = Target::Ignored;
    }
    if (!names.contains(QLatin1String(ParticularFields[0].name)))
        return invalid(QStringLiteral("%1 %2: there is no column %3")
                           .arg(where)
                           .arg(reader.line())
                           .arg(QLatin1String(ParticularFields[0].name)));
    const auto cancelled = [&] {
        store.abandonImport();
        outcome.cancelled = true;
        outcome.refused.clear();
        return Failed(outcome, Result::failure(FailureKind::Other,
                                               QStringLiteral("the import was cancelled; nothing was imported")));
    };
    // The progress is told every so many rows, often enough for a bar to move smoothly.
    constexpr qint64 ProgressEvery = 64;

    // Checked inside the import's transaction: no other workstation registers a code between the check and
    // the rows. A dry run reads the codes as they are now.
    if (!options.dryRun) {
        if (Result r = store.beginImport(); !r)
            return Failed(outcome, r);
    }
    CodeIndex codes;
    Result indexed = codes.opened();
    if (indexed) {
        const Result read = store.forEachTakenCode([&](QByteArrayView code) {
            if (indexed)
                indexed = codes.addTaken(code);
        });
        if (!read)
            indexed = read;
    }
    if (!indexed) {
        store.abandonImport();
        return Failed(outcome, indexed);
    }
    const Rows rows(columns, names);

    // Each row is checked and, while nothing bars it, written as it is read, in the one transaction. A row
    // refused ends the writing unless the good rows are wanted (skipBad); nothing is committed then. A code
    // repeated in the file refuses every row with it, the first one too: where that one was written
    // already, what was written is taken back and the rows that passed are written again.
    const qint64 expected = reader.expectedRecords() > 0 ? reader.expectedRecords() - 1 : 0;
    bool writing = !options.dryRun;
    bool writeAgain = false;
    qint64 refusedRows = 0;
    const auto told = [&] {
        if (!options.onProgress || outcome.rows % ProgressEvery != 0)
            return true;
        if (!writing)
            return options.onProgress({false, outcome.rows, 0});
        return options.onProgress(
            {true, outcome.imported, expected ? std::max(expected - refusedRows, outcome.imported) : 0});
    };
    Particulars p;
    ExamineeAnswers answers;
    while ((step = reader.next()) == RecordReader::Step::Record) {
        ++outcome.rows;
        bool sound = rows.read(reader, &p, &answers, &outcome.refused);
        const qint64 line = reader.line();
        if (!p.Code.isEmpty()) {
            const ResultOf<CodeIndex::Seen> seen = codes.see(p.Code.toUtf8(), line, sound);
            if (!seen) {
                store.abandonImport();
                outcome.refused.clear();
                return Failed(outcome, seen.result());
            }
            if (seen.value().taken) {
                outcome.refused.push_back(
                    {line, FieldName(&Particulars::Code),
                     QStringLiteral("an examinee with the code %1 is registered already").arg(p.Code),
                     RefusalKind::Taken, p.Code});
                sound = false;
            }
            if (const qint64 first = seen.value().firstLine; first != line) {
                if (seen.value().firstRepeat) {
                    outcome.refused.push_back(RepeatedAt(first, p.Code, where, line));
                    if (seen.value().firstPassed) {
                        ++refusedRows;
                        if (writing && options.skipBad)
                            writeAgain = true;
                        writing = false;
                    }
                }
                outcome.refused.push_back(RepeatedAt(line, p.Code, where, first));
                sound = false;
            }
        }
        if (!sound) {
            ++refusedRows;
            if (!options.skipBad)
                writing = false;
        } else if (writing) {
            if (Result r = store.importExaminee(p, answers); !r) {
                store.abandonImport();
                outcome.refused.clear();
                return Failed(outcome, r);
            }
            ++outcome.imported;
        }
        if (!told())
            return cancelled();
    }
    if (step == RecordReader::Step::Malformed) {
        store.abandonImport();
        outcome.refused.clear();
        return invalid(reader.error());
    }
    std::stable_sort(outcome.refused.begin(), outcome.refused.end(),
                     [](const Refusal& a, const Refusal& b) { return a.line < b.line; });
    const qint64 good = outcome.rows - refusedRows;

    if (refusedRows > 0 && !options.skipBad) {
        store.abandonImport();
        outcome.imported = 0;
        outcome.result = Result::failure(FailureKind::Invalid,
                                         QStringLiteral("%1 of %2 row(s) refused; nothing was imported")
                                             .arg(refusedRows)
                                             .arg(outcome.rows));
        return outcome;
    }
    if (options.dryRun) {
        outcome.imported = good;
        return outcome;
    }

    if (writeAgain) {
        // The rows that passed, read once more from the file, into the transaction as it was begun.
        if (Result r = store.restartImport(); !r) {
            store.abandonImport();
            return Failed(outcome, r);
        }
        QSet<qint64> refusedLines;
        for (const Refusal& r : std::as_const(outcome.refused))
            refusedLines.insert(r.line);
        outcome.imported = 0;
        reader.rewind();
        (void)reader.next();
        while ((step = reader.next()) == RecordReader::Step::Record) {
            if (refusedLines.contains(reader.line()))
                continue;
            QVector<Refusal> none;
            rows.read(reader, &p, &answers, &none);
            if (Result r = store.importExaminee(p, answers); !r) {
                store.abandonImport();
                return Failed(outcome, r);
            }
            ++outcome.imported;
            if (options.onProgress && outcome.imported % ProgressEvery == 0 &&
                !options.onProgress({true, outcome.imported, good}))
                return cancelled();
        }
    }
    // A file that cannot be read the second time as it was the first is not imported half.
    if (step == RecordReader::Step::Malformed || outcome.imported != good) {
        store.abandonImport();
        return Failed(outcome, Result::failure(FailureKind::ConnectionLost,
                                               QStringLiteral("%1 could not be read again as it was read: %2")
                                                   .arg(file, reader.error().isEmpty()
                                                                  ? QStringLiteral("its rows changed")
                                                                  : reader.error())));
    }
    if (Result r = store.commitImport(); !r)
        return Failed(outcome, r);
    return outcome;
}

} // namespace Import
