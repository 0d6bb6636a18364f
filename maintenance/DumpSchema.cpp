/*
 * Turns SQL schema text into tables, columns, constraints and indexes held as normalised text, and
 * compares two such schemas. Text passes through a tokenizer that cuts it into statements, then
 * through a reader that recognises CREATE TABLE, ALTER TABLE and CREATE INDEX by their leading
 * words and fills a DumpSchema. Statements are applied in order, and an ALTER TABLE needs its
 * CREATE TABLE to have been read before it. What the reader does not recognise is kept in
 * shortened form, so the comparison reports it instead of losing it. Everything is compared as
 * strings, so both schemas must go through the same folding, quoting and spacing.
 */
#include "DumpSchema.h"

#include "ServerSchema.h"

#include <QRegularExpression>

namespace {

// One lexical unit of a statement. Numbers are Words too, and an operator or a punctuation mark is
// a Symbol.
struct Token
{
    // Quoted is kept apart from Word so that a column named "default" or "check" in quotes is not
    // taken for the keyword: the keyword tests accept Word alone.
    enum Kind { Word, Quoted, String, Symbol } kind;
    QString text; // a word folded to lower case; a quoted name or a string as written inside its quotes
};

using Tokens = QList<Token>;

// A dollar sign may continue a word but not begin one, which leaves a leading $ free to open a
// dollar-quoted body.
bool isWordStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isWordPart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// The statements of a schema text, each as its tokens. Strings, quoted names and dollar-quoted bodies are
// read whole, comments and psql's backslash lines left out.
QList<Tokens> statementsOf(const QString& sql)
{
    QList<Tokens> out;
    Tokens current;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // Enters with i on the opening quote and leaves it after the closing one. A doubled quote
    // stands for one: 'it''s' gives the text it's. Without a closing quote the token runs to the
    // end of the text.
    auto quotedUntil = [&](QChar quote, Token::Kind kind) {
        QString text;
        ++i;
        while (i < n) {
            if (sql.at(i) == quote) {
                if (i + 1 < n && sql.at(i + 1) == quote) {
                    text += quote;
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            text += sql.at(i++);
        }
        current.push_back({kind, text});
    };
    // Each branch moves i forward, so the loop ends on any input. Quoted and commented text is
    // consumed whole by its branch, so a semicolon inside it does not end the statement.
    while (i < n) {
        const QChar c = sql.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            // An unclosed comment swallows the rest of the text.
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('\\') && current.isEmpty()) {
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\'')) {
            quotedUntil(c, Token::String);
        } else if (c == QLatin1Char('"')) {
            quotedUntil(c, Token::Quoted);
        } else if (c == QLatin1Char('$') && i + 1 < n &&
                   (sql.at(i + 1) == QLatin1Char('$') || isWordStart(sql.at(i + 1)))) {
            qsizetype tagEnd = i + 1;
            // isWordPart accepts $, so the closing $ of the tag has to be tested for separately or
            // the scan would run past it.
            while (tagEnd < n && sql.at(tagEnd) != QLatin1Char('$') && isWordPart(sql.at(tagEnd)))
                ++tagEnd;
            // No second $ follows the tag, so this is a lone symbol and reading resumes right
            // after it.
            if (tagEnd >= n || sql.at(tagEnd) != QLatin1Char('$')) {
                current.push_back({Token::Symbol, QString(c)});
                ++i;
                continue;
            }
            // The tag includes both dollar signs: for $a$x;y$a$ it is $a$, the body x;y becomes a
            // String token, and i lands after the second $a$. For $$ the tag is just $$.
            const QString tag = sql.mid(i, tagEnd - i + 1);
            const qsizetype end = sql.indexOf(tag, tagEnd + 1);
            const qsizetype stop = end < 0 ? n : end;
            current.push_back({Token::String, sql.mid(tagEnd + 1, stop - tagEnd - 1)});
            i = end < 0 ? n : end + tag.size();
        } else if (c == QLatin1Char(';')) {
            // Stray semicolons make no empty statements, so readers can count on at least one
            // token.
            if (!current.isEmpty())
                out.push_back(current);
            current.clear();
            ++i;
        } else if (isWordStart(c) || c.isDigit()) {
            qsizetype end = i + 1;
            // The dot joins a token only if it began with a digit: 1.5 is one token, while
            // public.x is three, which qualifiedName relies on.
            while (end < n && (isWordPart(sql.at(end)) || (c.isDigit() && sql.at(end) == QLatin1Char('.'))))
                ++end;
            // Folding happens here once, so keywords and plain names compare in lower case
            // everywhere below.
            current.push_back({Token::Word, sql.mid(i, end - i).toCaseFolded()});
            i = end;
        } else {
            // Two-character operators stay one token; textOf relies on this to write a cast
            // without spaces around its "::".
            static const QStringList pairs{QStringLiteral("::"), QStringLiteral("<>"), QStringLiteral("<="),
                                           QStringLiteral(">="), QStringLiteral("!="), QStringLiteral("||")};
            const QString two = sql.mid(i, 2);
            const bool pair = pairs.contains(two);
            current.push_back({Token::Symbol, pair ? two : QString(c)});
            i += pair ? 2 : 1;
        }
    }
    // The last statement needs no semicolon.
    if (!current.isEmpty())
        out.push_back(current);
    return out;
}

// The word must be given in lower case, as tokens are folded. A position past the end is simply
// false, so callers can look ahead without checking the size.
bool is(const Tokens& t, qsizetype at, const char* word)
{
    return at < t.size() && t.at(at).kind == Token::Word && t.at(at).text == QLatin1String(word);
}

bool isSymbol(const Tokens& t, qsizetype at, const char* symbol)
{
    return at < t.size() && t.at(at).kind == Token::Symbol && t.at(at).text == QLatin1String(symbol);
}

// Keywords pass as well, since a plain name and a keyword are both Words; callers test for the
// keywords they expect first.
bool isName(const Tokens& t, qsizetype at)
{
    return at < t.size() && (t.at(at).kind == Token::Word || t.at(at).kind == Token::Quoted);
}

// A name as the server keeps it: a quoted one as written, a plain one folded (already so).
QString nameAt(const Tokens& t, qsizetype at)
{
    return at < t.size() ? t.at(at).text : QString();
}

// A name, perhaps after its schema ("public."x""): the name, and the token after it in *at.
QString qualifiedName(const Tokens& t, qsizetype* at)
{
    QString name = nameAt(t, *at);
    ++*at;
    // The dot counts only when a name follows it; otherwise *at stays on the dot and the caller
    // sees it.
    if (isSymbol(t, *at, ".") && isName(t, *at + 1)) {
        name = nameAt(t, *at + 1);
        *at += 2;
    }
    return name;
}

// Gives one spelling for tokens that mean the same. A dollar-quoted $$it's$$ and a plain 'it''s'
// both come out as 'it''s', and "code" in quotes comes out as code, while "Code" keeps its quotes
// because its capital would be folded away without them.
QString shown(const Token& token)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_$]*$"));
    switch (token.kind) {
    case Token::Quoted:
        // Written plainly where it needs no quotes, as pg_dump writes it.
        return plain.match(token.text).hasMatch() ? token.text
                                                  : QLatin1Char('"') + token.text + QLatin1Char('"');
    case Token::String:
        return QLatin1Char('\'') + QString(token.text).replace(QLatin1Char('\''), QStringLiteral("''")) +
               QLatin1Char('\'');
    default:
        return token.text;
    }
}

// Tokens from..to as one text, spaced alike whichever way they were written.
QString textOf(const Tokens& t, qsizetype from, qsizetype to)
{
    QString out;
    for (qsizetype i = from; i < to && i < t.size(); ++i) {
        const QString piece = shown(t.at(i));
        // No space goes after an opening parenthesis, a dot or a cast, nor before a closing
        // parenthesis, a comma, a dot or a cast. So numeric(10,2) and numeric ( 10 , 2 ) both give
        // "numeric (10, 2)".
        const bool tight = !out.isEmpty() &&
                           (out.endsWith(QLatin1Char('(')) || out.endsWith(QLatin1Char('.')) ||
                            out.endsWith(QLatin1String("::")) ||
                            (t.at(i).kind == Token::Symbol &&
                             (piece == QLatin1String(")") || piece == QLatin1String(",") ||
                              piece == QLatin1String(".") || piece == QLatin1String("::"))));
        if (!out.isEmpty() && !tight)
            out += QLatin1Char(' ');
        out += piece;
    }
    return out;
}

// The end of the parenthesised group that opens at from (the index after its ')').
qsizetype groupEnd(const Tokens& t, qsizetype from)
{
    int depth = 0;
    for (qsizetype i = from; i < t.size(); ++i) {
        if (isSymbol(t, i, "("))
            ++depth;
        else if (isSymbol(t, i, ")") && --depth == 0)
            return i + 1;
    }
    // An unclosed group reaches to the end of the statement.
    return t.size();
}

// The parts of from..to split at commas outside parentheses, each as [begin, end).
QList<std::pair<qsizetype, qsizetype>> splitAtCommas(const Tokens& t, qsizetype from, qsizetype to)
{
    QList<std::pair<qsizetype, qsizetype>> parts;
    int depth = 0;
    qsizetype begin = from;
    for (qsizetype i = from; i < to; ++i) {
        // Depth keeps numeric(10,2) or a key over several columns in one part, since their commas
        // are not separators.
        if (isSymbol(t, i, "("))
            ++depth;
        else if (isSymbol(t, i, ")"))
            --depth;
        else if (depth == 0 && isSymbol(t, i, ",")) {
            parts.push_back({begin, i});
            begin = i + 1;
        }
    }
    // A trailing comma, or an empty range, adds no part.
    if (begin < to)
        parts.push_back({begin, to});
    return parts;
}

// The words that begin a column's constraint, ending its type or its default.
bool constraintWord(const Tokens& t, qsizetype at)
{
    static const QStringList words{QStringLiteral("default"),   QStringLiteral("not"),
                                   QStringLiteral("null"),      QStringLiteral("primary"),
                                   QStringLiteral("generated"), QStringLiteral("check"),
                                   QStringLiteral("unique"),    QStringLiteral("references"),
                                   QStringLiteral("collate"),   QStringLiteral("constraint")};
    // Only a Word qualifies, so a quoted name or a string with the same text does not cut a type
    // or default short.
    return at < t.size() && t.at(at).kind == Token::Word && words.contains(t.at(at).text);
}

// The end of what follows a keyword up to the next constraint word outside parentheses.
qsizetype untilConstraintWord(const Tokens& t, qsizetype from, qsizetype to)
{
    // Words inside parentheses are skipped, so a condition such as (a is not null) does not end
    // the text it belongs to.
    int depth = 0;
    for (qsizetype i = from; i < to; ++i) {
        if (isSymbol(t, i, "("))
            ++depth;
        else if (isSymbol(t, i, ")"))
            --depth;
        else if (depth == 0 && constraintWord(t, i))
            return i;
    }
    return to;
}

// "generated by default as identity (...)" or "generated always as identity": the kind, and *at past it;
// empty when the words there are none of these.
QString identityAt(const Tokens& t, qsizetype* at, qsizetype to)
{
    // Works on a copy of the position: *at changes only on success, so after an empty answer the
    // caller can read the same words in another way.
    qsizetype i = *at;
    if (!is(t, i, "generated"))
        return QString();
    QString kind;
    if (is(t, i + 1, "by") && is(t, i + 2, "default")) {
        kind = QStringLiteral("by default");
        i += 3;
    } else if (is(t, i + 1, "always")) {
        kind = QStringLiteral("always");
        i += 2;
    } else {
        return QString();
    }
    if (!is(t, i, "as") || !is(t, i + 1, "identity"))
        return QString();
    i += 2;
    // The sequence's options: its name and steps are the server's own business.
    if (i < to && isSymbol(t, i, "("))
        i = groupEnd(t, i);
    *at = i;
    return kind;
}

// One column of a CREATE TABLE, its constraints on it into table.
void readColumn(const Tokens& t, qsizetype from, qsizetype to, DumpTable* table)
{
    const QString name = nameAt(t, from);
    DumpColumn column;
    qsizetype i = from + 1;
    // The type can be several words: in "code character varying(20) not null" it runs up to "not"
    // and gives "character varying (20)".
    const qsizetype typeEnd = untilConstraintWord(t, i, to);
    column.type = textOf(t, i, typeEnd);
    i = typeEnd;
    while (i < to) {
        if (is(t, i, "constraint")) {
            // Skips the keyword and the constraint's name; the constraint itself is read on the
            // next turn.
            i += 2;
        } else if (is(t, i, "not") && is(t, i + 1, "null")) {
            column.notNull = true;
            i += 2;
        } else if (is(t, i, "null")) {
            // A plain NULL states what a column already allows, so nothing is recorded.
            ++i;
        } else if (is(t, i, "default")) {
            // "default null" stops at once, since null is a constraint word, and leaves the
            // default empty, the same as a column without one.
            const qsizetype end = untilConstraintWord(t, i + 1, to);
            column.defaultValue = textOf(t, i + 1, end);
            i = end;
        } else if (is(t, i, "primary") && is(t, i + 1, "key")) {
            // Stored on the table in the form that "add constraint x primary key (id)" also
            // yields, so both ways of declaring the key compare equal.
            table->constraints << QStringLiteral("primary key (%1)").arg(shown(t.at(from)));
            column.notNull = true;
            // A computed column, "generated always as (a + b) stored", is no identity: identityAt
            // leaves i alone and the branch below keeps its text whole.
            i += 2;
        } else if (const QString identity = identityAt(t, &i, to); !identity.isEmpty()) {
            column.identity = identity;
            column.notNull = true;
        } else {
            // The search starts one token on because i itself usually stands on a constraint word;
            // starting there would take nothing and loop forever.
            const qsizetype end = untilConstraintWord(t, i + 1, to);
            column.other << textOf(t, i, end);
            i = end;
        }
    }
    table->columns.insert(name, column);
}

// Texts over 80 characters keep 77 and gain three dots, so the result never exceeds 80.
QString shortened(const Tokens& t)
{
    const QString text = textOf(t, 0, t.size());
    return text.size() > 80 ? text.left(77) + QStringLiteral("...") : text;
}

// ALTER TABLE's actions on a table known; false for one this reading does not know.
bool alterTable(const Tokens& t, qsizetype from, DumpTable* table)
{
    // One statement may carry several actions, applied in turn. When one is not understood the
    // function returns false, and the actions before it have already changed the table.
    for (const auto& [begin, end] : splitAtCommas(t, from, t.size())) {
        qsizetype i = begin;
        // Who owns the table plays no part in the comparison.
        if (is(t, i, "owner") && is(t, i + 1, "to"))
            continue;
        if (is(t, i, "add") && is(t, i + 1, "constraint") && isName(t, i + 2)) {
            // Skips "add constraint" and the name, so keys that differ only in name are equal.
            table->constraints << textOf(t, i + 3, end);
            continue;
        }
        if (is(t, i, "add") && (is(t, i + 1, "primary") || is(t, i + 1, "unique") || is(t, i + 1, "check") ||
                                is(t, i + 1, "foreign"))) {
            table->constraints << textOf(t, i + 1, end);
            continue;
        }
        // Whatever is neither handled above nor an ALTER of a column, ADD COLUMN for instance,
        // makes the whole statement unknown.
        if (!is(t, i, "alter"))
            return false;
        ++i;
        if (is(t, i, "column"))
            ++i;
        const QString name = nameAt(t, i);
        auto column = table->columns.find(name);
        // The column must have come from the CREATE TABLE read earlier.
        if (column == table->columns.end())
            return false;
        ++i;
        // Comparing with end makes sure that no words are left over in the action; with extra
        // words it falls through to the refusal below.
        if (is(t, i, "drop") && is(t, i + 1, "default") && i + 2 == end) {
            column->defaultValue.clear();
        } else if (is(t, i, "set") && is(t, i + 1, "default")) {
            column->defaultValue = textOf(t, i + 2, end);
        } else if (is(t, i, "set") && is(t, i + 1, "not") && is(t, i + 2, "null") && i + 3 == end) {
            column->notNull = true;
        } else if (is(t, i, "drop") && is(t, i + 1, "not") && is(t, i + 2, "null") && i + 3 == end) {
            column->notNull = false;
        } else if (is(t, i, "type") || (is(t, i, "set") && is(t, i + 1, "data") && is(t, i + 2, "type"))) {
            i += is(t, i, "type") ? 1 : 3;
            qsizetype typeEnd = i;
            // A USING expression only converts existing rows, so it is dropped; a collation is
            // kept among the column's other properties, where readColumn puts it too.
            while (typeEnd < end && !is(t, typeEnd, "using") && !is(t, typeEnd, "collate"))
                ++typeEnd;
            column->type = textOf(t, i, typeEnd);
            if (is(t, typeEnd, "collate"))
                column->other << textOf(t, typeEnd, end);
        } else if (is(t, i, "add")) {
            ++i;
            const QString identity = identityAt(t, &i, end);
            // Both an unrecognised form and words left after the identity are refused.
            if (identity.isEmpty() || i != end)
                return false;
            column->identity = identity;
            // As in readColumn, an identity implies NOT NULL, so it makes no difference whether it
            // was declared in the CREATE TABLE or added later.
            column->notNull = true;
        } else {
            return false;
        }
    }
    return true;
}

// Sorts one statement by its first words. Each path either records something in the schema, passes
// the statement over on purpose, or adds it to unknown.
void readStatement(const Tokens& t, DumpSchema* schema)
{
    qsizetype i = 0;
    if (is(t, 0, "set") || is(t, 0, "insert"))
        return;
    // pg_dump's first lines: the search path emptied for the session.
    if (is(t, 0, "select") && is(t, 1, "pg_catalog") && isSymbol(t, 2, ".") && is(t, 3, "set_config"))
        return;
    if (is(t, 0, "create") && is(t, 1, "table")) {
        i = 2;
        if (is(t, i, "if") && is(t, i + 1, "not") && is(t, i + 2, "exists"))
            i += 3;
        if (!isName(t, i)) {
            schema->unknown << shortened(t);
            return;
        }
        const QString name = qualifiedName(t, &i);
        if (!isSymbol(t, i, "(")) {
            schema->unknown << shortened(t);
            return;
        }
        const qsizetype close = groupEnd(t, i);
        DumpTable table;
        // The range leaves out the outer parentheses; with them inside, every comma would be at
        // depth one and nothing would split.
        for (const auto& [begin, end] : splitAtCommas(t, i + 1, close - 1)) {
            static const QStringList tableConstraints{QStringLiteral("constraint"), QStringLiteral("check"),
                                                      QStringLiteral("primary"),    QStringLiteral("unique"),
                                                      QStringLiteral("foreign"),    QStringLiteral("exclude"),
                                                      QStringLiteral("like")};
            // A part that opens with one of these words belongs to the table, not to a column. A
            // leading "constraint" is dropped with its name, as in alterTable.
            if (t.at(begin).kind == Token::Word && tableConstraints.contains(t.at(begin).text))
                table.constraints << textOf(t, is(t, begin, "constraint") ? begin + 2 : begin, end);
            else
                readColumn(t, begin, end, &table);
        }
        // What follows the columns (inheritance, partitions, storage options) is none of Kelvra's.
        if (close < t.size())
            table.constraints << textOf(t, close, t.size());
        // A second CREATE TABLE of the same name replaces the first, along with any changes made
        // to it.
        schema->tables.insert(name, table);
        return;
    }
    if (is(t, 0, "alter") && is(t, 1, "table")) {
        i = 2;
        if (is(t, i, "if") && is(t, i + 1, "exists"))
            i += 2;
        if (is(t, i, "only"))
            ++i;
        // Without a name the lookup uses an empty string; like a table not read yet, a failed
        // lookup sends the statement to unknown.
        const QString name = isName(t, i) ? qualifiedName(t, &i) : QString();
        auto table = schema->tables.find(name);
        if (table == schema->tables.end() || !alterTable(t, i, &*table))
            schema->unknown << shortened(t);
        return;
    }
    if (is(t, 0, "create") && (is(t, 1, "index") || (is(t, 1, "unique") && is(t, 2, "index")))) {
        const bool unique = is(t, 1, "unique");
        i = unique ? 3 : 2;
        if (is(t, i, "concurrently"))
            ++i;
        if (is(t, i, "if") && is(t, i + 1, "not") && is(t, i + 2, "exists"))
            i += 3;
        if (!isName(t, i)) {
            schema->unknown << shortened(t);
            return;
        }
        const QString name = qualifiedName(t, &i);
        // An index without a name ends here as well: "on" is taken as its name, and the word after
        // it is not "on".
        if (!is(t, i, "on")) {
            schema->unknown << shortened(t);
            return;
        }
        ++i;
        if (is(t, i, "only"))
            ++i;
        DumpIndex index;
        index.table = qualifiedName(t, &i);
        // PostgreSQL uses btree when no method is given, so an index written without USING equals
        // one that spells it out.
        QString method = QStringLiteral("btree");
        if (is(t, i, "using") && i + 1 < t.size()) {
            method = t.at(i + 1).text;
            i += 2;
        }
        // "create unique index x on public.t using btree (code)" gives "unique btree (code)". The
        // index's name is the map key and the table has its own field, so neither appears here.
        index.definition = (unique ? QStringLiteral("unique ") : QString()) + method + QLatin1Char(' ') +
                           textOf(t, i, t.size());
        schema->indexes.insert(name, index);
        return;
    }
    schema->unknown << shortened(t);
}

// Puts the column back into words for a difference message; the comparison itself uses sameColumn.
QString describe(const DumpColumn& c)
{
    QStringList parts{c.type};
    if (!c.defaultValue.isEmpty())
        parts << QStringLiteral("default ") + c.defaultValue;
    if (c.notNull)
        parts << QStringLiteral("not null");
    if (!c.identity.isEmpty())
        parts << QStringLiteral("generated %1 as identity").arg(c.identity);
    parts << c.other;
    return parts.join(QLatin1Char(' '));
}

// Types and defaults are compared as text, so "int" and "integer" count as different. The order of
// the entries in other matters too.
bool sameColumn(const DumpColumn& a, const DumpColumn& b)
{
    return a.type == b.type && a.defaultValue == b.defaultValue && a.notNull == b.notNull &&
           a.identity == b.identity && a.other == b.other;
}
} // namespace

// Does not fail: text it cannot place ends up in unknown, so a caller must look there before
// taking the tables as the full picture.
DumpSchema ReadSchemaText(const QString& sql)
{
    DumpSchema schema;
    for (const Tokens& statement : statementsOf(sql))
        readStatement(statement, &schema);
    return schema;
}

// Runs the program's own statements through the same reader as a backup's, which is what makes the
// two comparable. The semicolon in the separator is needed, as it is what the tokenizer splits on.
// If the statements cannot be obtained, that failure is passed on.
ResultOf<DumpSchema> OwnServerSchema()
{
    const auto statements = ServerSchemaStatements();
    if (!statements)
        return statements.result();
    return ReadSchemaText((statements.value() + ServerVersionTableStatements()).join(QStringLiteral(";\n")));
}

// An empty list means no difference was found. The maps are walked in key order, so the same two
// schemas give the same messages in the same order: tables first, then indexes, then unknown
// statements.
QStringList SchemaDifferences(const DumpSchema& own, const DumpSchema& found)
{
    QStringList said;
    for (auto table = found.tables.cbegin(); table != found.tables.cend(); ++table) {
        const auto ours = own.tables.constFind(table.key());
        if (ours == own.tables.cend()) {
            said << QStringLiteral("جدول %1").arg(table.key());
            // A table that own lacks is named once; its columns and constraints have nothing to be
            // compared with.
            continue;
        }
        for (auto column = table->columns.cbegin(); column != table->columns.cend(); ++column) {
            const auto ourColumn = ours->columns.constFind(column.key());
            if (ourColumn == ours->columns.cend())
                said << QStringLiteral("ستون %1.%2").arg(table.key(), column.key());
            else if (!sameColumn(*column, *ourColumn))
                said << QStringLiteral("تعريف ستون %1.%2 (%3)").arg(table.key(), column.key(), describe(*column));
        }
        for (auto column = ours->columns.cbegin(); column != ours->columns.cend(); ++column) {
            if (!table->columns.contains(column.key()))
                said << QStringLiteral("جدول %1 بدون ستون %2").arg(table.key(), column.key());
        }
        // Constraints are matched by their text wherever they stand in the list, so their order
        // does not matter.
        for (const QString& constraint : table->constraints) {
            if (!ours->constraints.contains(constraint))
                said << QStringLiteral("قيد %1 در جدول %2").arg(constraint, table.key());
        }
        for (const QString& constraint : ours->constraints) {
            if (!table->constraints.contains(constraint))
                said << QStringLiteral("جدول %1 بدون قيد %2").arg(table.key(), constraint);
        }
    }
    for (auto index = found.indexes.cbegin(); index != found.indexes.cend(); ++index) {
        const auto ours = own.indexes.constFind(index.key());
        if (ours == own.indexes.cend())
            said << QStringLiteral("ايندکس %1").arg(index.key());
        else if (ours->table != index->table || ours->definition != index->definition)
            said << QStringLiteral("تعريف ايندکس %1 (%2)").arg(index.key(), index->definition);
    }
    for (auto index = own.indexes.cbegin(); index != own.indexes.cend(); ++index) {
        // An index is missed only when its table is present in found; otherwise each table left
        // out of a backup would also report its indexes.
        if (found.tables.contains(index->table) && !found.indexes.contains(index.key()))
            said << QStringLiteral("جدول %1 بدون ايندکس %2").arg(index->table, index.key());
    }
    for (const QString& statement : found.unknown)
        said << QStringLiteral("دستور «%1»").arg(statement);
    return said;
}
