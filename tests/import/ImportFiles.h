#pragma once

#include "Examinee.h"
#include "ExamineeExport.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

// Files in the export's columns, written here as a researcher's spreadsheet or an earlier export would.
namespace ImportFiles {

inline QStringList Header()
{
    QStringList names;
    for (const Export::Column& c : Export::ExamineeColumns())
        names << c.name;
    return names;
}

inline Particulars Person(const QString& code)
{
    Particulars p;
    p.Code = code;
    p.FName = QStringLiteral("مريم");
    p.LName = QStringLiteral("کريمي");
    p.Jens = QStringLiteral("زن");
    p.Sen = QStringLiteral("34");
    p.Taahol = QStringLiteral("مجرد");
    p.Tahsil = QStringLiteral("ليسانس");
    p.Date = QStringLiteral("1403/01/05");
    p.Time = QStringLiteral("پرستار, شب");
    p.Group = QStringLiteral("A");
    return p;
}

// A row of the export's columns: each particular in its column (and in the column of its stored text
// where the export has one beside it), the answers (a character each, "-" for an unanswered item) and, in
// every column the export derives, a number the import must pass over.
inline QStringList Row(const Particulars& p, const QString& answers)
{
    QStringList cells;
    for (const QString& name : Header()) {
        QString cell = QStringLiteral("999");
        for (const ParticularField& f : ParticularFields)
            if (name == QLatin1String(f.name) || name == QLatin1String(f.name) + QStringLiteral("Text"))
                cell = p.*f.member;
        if (name.startsWith(QLatin1Char('Q'))) {
            const QChar a = answers.at(name.mid(1).toInt() - 1);
            cell = a == QLatin1Char('-') ? QString() : QString(a);
        }
        cells << cell;
    }
    return cells;
}

// Answers 0 to 6 and unanswered items in turn.
inline QString SomeAnswers(int shift = 0)
{
    QString a;
    for (int item = 1; item <= Questionnaire::ItemCount; ++item)
        a += QLatin1Char("-0123456"[(item + shift) % 8]);
    return a;
}

inline QByteArray Field(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    if (!utf8.contains(',') && !utf8.contains('"') && !utf8.contains('\n') && !utf8.contains('\r'))
        return utf8;
    return '"' + utf8.replace("\"", "\"\"") + '"';
}

// The rows as CSV with a byte-order mark and CR LF line ends, as the export writes them.
inline QByteArray Csv(const QList<QStringList>& rows)
{
    QByteArray out = "\xEF\xBB\xBF";
    for (const QStringList& row : rows) {
        QByteArrayList fields;
        for (const QString& cell : row)
            fields << Field(cell);
        out += fields.join(',') + "\r\n";
    }
    return out;
}

inline bool Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace ImportFiles
