#pragma once

#include "Result.h"

#include <QMap>
#include <QString>
#include <QStringList>

// The definition of the clinic's tables as a schema text gives it: Kelvra's own statements, or the SQL
// pg_restore prints of a backup's schema (--schema-only). Both are read into one shape, so that what a
// backup would put on the server is compared, column by column, with what Kelvra makes there. Pure: no
// server, no window.

struct DumpColumn
{
    QString type;         // as the server names it, folded: "text", "bigint", "boolean"
    QString defaultValue; // the expression, empty when none
    bool notNull = false;
    QString identity;     // "by default", "always" or empty
    QStringList other;    // anything more (a condition, a reference, a collation, a computed value)
};

struct DumpTable
{
    QMap<QString, DumpColumn> columns; // by name
    QStringList constraints;           // each as its definition, names left out: "primary key (ID)"
};

struct DumpIndex
{
    QString table;
    QString definition; // "unique btree (Code)"
};

struct DumpSchema
{
    QMap<QString, DumpTable> tables;
    QMap<QString, DumpIndex> indexes;
    // Statements that neither make nor change a table or index of the shapes above, each shortened.
    QStringList unknown;
};

// Reads the statements of sql: CREATE TABLE, ALTER TABLE, CREATE INDEX; the session settings pg_dump
// writes first, owners, rows (INSERT) and comments are passed over. Names lose their schema ("public.").
DumpSchema ReadSchemaText(const QString& sql);

// Kelvra's own tables on the server, as its schema statements make them.
ResultOf<DumpSchema> OwnServerSchema();

// What found holds that own does not, or holds otherwise, for its tables and indexes, each named for a
// message ("پيش فرض ستون IDE.FName: CURRENT_USER"). A table own has and found lacks is not named here (the
// listing's check knows which a backup may lack); a missing column or index of a table found is.
QStringList SchemaDifferences(const DumpSchema& own, const DumpSchema& found);
