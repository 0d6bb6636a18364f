#pragma once

// What the questionnaire tests read back from DB/DB2.mdb and from the boxes shown.
#include "AnswerScale.h"
#include "Dialogs.h"
#include "ProgramFolder.h"

#include <QStringList>
#include <QtTest>

namespace AnswerRows {
inline const QString Db2 = QStringLiteral("DB/DB2.mdb");

// The one value a query gives, or "<n rows>" when it gives another number of rows.
inline QString one(const QString& sql)
{
    const QStringList rows = ProgramFolder::column(Db2, sql);
    return rows.size() == 1 ? rows.first() : QStringLiteral("<%1 rows>").arg(rows.size());
}

// The stored answer of an item, as its own table holds it ("<null>" when unanswered).
inline QString answerOf(const QString& code, int item)
{
    return one(QStringLiteral("SELECT \"%1\" FROM %2 WHERE Code='%3'")
                   .arg(AnswerFieldOf(item), AnswerTableOf(item), code));
}

// Writes an answer straight into the file, as an earlier session would have left it.
inline void store(const QString& code, int item, const QString& value)
{
    QVERIFY(ProgramFolder::exec(Db2, QStringLiteral("UPDATE %1 SET \"%2\"='%3' WHERE Code='%4'")
                                         .arg(AnswerTableOf(item), AnswerFieldOf(item), value, code)));
}

// Every box shown since the last clear, as "kind:text".
inline QStringList shown()
{
    QStringList out;
    for (const auto& s : Dialogs::shown())
        out << s.kind + ":" + s.text;
    return out;
}
} // namespace AnswerRows
