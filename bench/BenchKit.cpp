/*
 * Prepares and times the work the benchmarks compare, and prints the outcome. Connection and
 * Statement wrap SQLite and end the process through die() on a failed open, exec, prepare or step,
 * so callers carry no error paths. fillExaminees() uses both to write repeatable rows, while
 * measure() turns a callable into a Timing that printLines() sets out beside its direct
 * counterpart. Failed checks gather in one flag, set by warn() or failedCheck(), so exitCode() has
 * to be read after the last check.
 */
#include "BenchKit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

namespace BenchKit {

namespace {

// Every text read is summed here, so the compiler cannot drop a read nobody looks at.
volatile size_t g_sink = 0;

QByteArray number(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

} // namespace

QByteArray programName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QByteArray("bench") : name.toLocal8Bit();
}

void die(const char* what, sqlite3* db)
{
    std::fprintf(stderr, "%s: %s: %s\n", programName().constData(), what, db ? sqlite3_errmsg(db) : "?");
    std::exit(1);
}

void warn(const QByteArray& what)
{
    std::fprintf(stderr, "%s: check failed: %s\n", programName().constData(), what.constData());
    failedCheck();
}

namespace {
// Nothing sets this back to false, so one failed check decides the exit code of the whole run.
bool g_failed = false;
}

void failedCheck()
{
    g_failed = true;
}

int exitCode()
{
    return g_failed ? 1 : 0;
}

int turns(int usual)
{
    // Read from the environment once per process. Unset, or not a number, it gives 0 and usual
    // stands. Set to 3, a usual 200 becomes 3, while a usual 2 stays 2.
    static const int most = qEnvironmentVariableIntValue("KELVRA_BENCH_TURNS");
    return most > 0 ? std::min(usual, most) : usual;
}

// ---------------------------------------------------------------------------------------------------------

Connection::Connection(const QString& path)
{
    // Without SQLITE_OPEN_CREATE a missing file is an error here, instead of an empty database
    // whose tables would be missing later.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
        die("open", m_db);
    // A lock held by another connection is waited for up to five seconds before a statement fails
    // as busy.
    sqlite3_busy_timeout(m_db, 5000);
    exec("PRAGMA journal_mode=DELETE");
    exec("PRAGMA synchronous=FULL");
}

Connection::~Connection()
{
    sqlite3_close_v2(m_db);
}

void Connection::exec(const QByteArray& sql)
{
    if (sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        die(sql.constData(), m_db);
}

Statement::Statement(sqlite3* db, const QByteArray& sql) : m_db(db)
{
    // Only the first statement in sql is compiled: the null tail pointer drops whatever follows
    // it.
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK)
        die(sql.constData(), db);
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

int Statement::parameterCount() const
{
    return sqlite3_bind_parameter_count(m_stmt);
}

Statement& Statement::bind(int i, const QByteArray& text)
{
    // SQLITE_TRANSIENT makes SQLite take its own copy, so callers may pass temporaries that are
    // gone before run().
    sqlite3_bind_text(m_stmt, i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bind(int i, qint64 value)
{
    sqlite3_bind_int64(m_stmt, i, value);
    return *this;
}

int Statement::run()
{
    int rows = 0;
    int rc;
    while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
        ++rows;
        for (int c = 0, n = sqlite3_column_count(m_stmt); c < n; ++c) {
            // The text is asked for before its length: this call converts numbers to text, and
            // sqlite3_column_bytes() then counts the converted bytes.
            sqlite3_column_text(m_stmt, c);
            g_sink = g_sink + size_t(sqlite3_column_bytes(m_stmt, c));
        }
        // Overwritten on each row. A run that yields no rows leaves the value of the run before
        // it.
        m_last = sqlite3_column_int64(m_stmt, 0);
    }
    if (rc != SQLITE_DONE)
        die(sqlite3_sql(m_stmt), m_db);
    // Resetting keeps the bound values, so a later run needs only the changed parameters bound
    // again.
    sqlite3_reset(m_stmt);
    return rows;
}

QByteArray quoted(const QByteArray& name)
{
    return '"' + name + '"';
}

QList<QByteArray> columnsOf(sqlite3* db, const QByteArray& table)
{
    QList<QByteArray> out;
    sqlite3_stmt* info = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA table_info(" + quoted(table) + ")", -1, &info, nullptr) != SQLITE_OK)
        die("table_info", db);
    while (sqlite3_step(info) == SQLITE_ROW)
        out << reinterpret_cast<const char*>(sqlite3_column_text(info, 1));
    sqlite3_finalize(info);
    return out;
}

// ---------------------------------------------------------------------------------------------------------

namespace {

// The lengths 8, 7 and 7 are repeated as moduli in fillExaminees(); change them together.
const char* const FirstNames[] = {"Sara", "Nima", "Leila", "Omid", "Mina", "Kian", "Parisa", "Reza"};
const char* const LastNames[] = {"Karimi", "Ahmadi", "Rostami", "Moradi", "Jafari", "Hosseini", "Sadeghi"};
const char* const Groups[] = {"A", "B", "C", "D", "E", "F", "G"};

// An answer record row: code, group, and every item answered.
QByteArray answerInsert(sqlite3* db, const QByteArray& table)
{
    // Columns ID, Code and Group give INSERT INTO "T" ("Code","Group") VALUES (?,?) for a table T.
    // Parameter numbers thus follow the table's column order with ID taken out.
    QList<QByteArray> cols = columnsOf(db, table);
    cols.removeAll("ID");
    QByteArray names, marks;
    for (const QByteArray& c : cols) {
        names += (names.isEmpty() ? "" : ",") + quoted(c);
        marks += marks.isEmpty() ? "?" : ",?";
    }
    return "INSERT INTO " + quoted(table) + " (" + names + ") VALUES (" + marks + ")";
}

} // namespace

void fillExaminees(const QString& path, int n, const ExamineeFill& fill)
{
    Connection db(path);
    sqlite3* h = db.handle();
    db.exec("BEGIN");
    {
        // The inner block finalizes all three statements before COMMIT. With synchronous=FULL, a
        // single transaction also spares a disk sync for each row.
        Statement ide(h, fill.fullRecords
                             ? "INSERT INTO IDE (Code,FName,LName,Jens,Sen,Taahol,Tahsil,Date,Time,"
                               "\"Group\") VALUES (?,?,?,?,?,?,?,?,?,?)"
                             : "INSERT INTO IDE (Code,FName,LName,\"Group\") VALUES (?,?,?,?)");
        Statement answer(h, answerInsert(h, "Answer"));
        Statement b2(h, answerInsert(h, "B2"));
        QList<QByteArray> answers;
        for (char d = fill.firstAnswer; d <= fill.lastAnswer; ++d)
            answers << QByteArray(1, d);
        // The range must hold at least one character, since choices is a divisor below. '0' to '6'
        // gives 7.
        const unsigned choices = unsigned(answers.size());
        // The fixed seed makes every fill of the same size and options identical. Unsigned
        // overflow wraps by definition, and the shift drops the low bits, which repeat soonest in
        // such a generator. The first draw is 54236, and 54236 % 7 = 0 picks '0'.
        unsigned seed = 12345;
        auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
        for (int i = 1; i <= n; ++i) {
            const QByteArray code = QByteArray::number(i);
            const QByteArray group = fill.fullRecords ? Groups[i % 7] : "C";
            if (fill.fullRecords) {
                // The order follows the column list above. Row 1 becomes Nima Ahmadi, aged 19,
                // dated 1402/2/2, in group B.
                ide.bind(1, code)
                    .bind(2, FirstNames[i % 8])
                    .bind(3, LastNames[i % 7])
                    .bind(4, i % 2 ? "مرد" : "زن")
                    .bind(5, QByteArray::number(18 + i % 50))
                    .bind(6, i % 3 ? "متأهل" : "مجرد")
                    .bind(7, "BA")
                    .bind(8, "1402/" + QByteArray::number(1 + i % 12) + '/' + QByteArray::number(1 + i % 29))
                    .bind(9, "teacher")
                    .bind(10, group);
            } else {
                ide.bind(1, code).bind(2, "Sara").bind(3, "Karimi").bind(4, group);
            }
            ide.run();
            // Parameters 1 and 2 take code and group, so both tables must have those as their
            // first columns after ID. One sequence runs on through both halves.
            for (Statement* half : {&answer, &b2}) {
                half->bind(1, code).bind(2, group);
                for (int item = 3; item <= half->parameterCount(); ++item)
                    half->bind(item, answers.at(qsizetype(next() % choices)));
                half->run();
            }
        }
    }
    db.exec("COMMIT");
}

// ---------------------------------------------------------------------------------------------------------

double percentile(const std::vector<double>& sorted, double p)
{
    // For 20 figures, p = 0.95 gives rank 19, the value at index 18, and p = 0.5 gives rank 10,
    // the lower of the middle two. The clamp lifts rank 0 to 1; sorted must not be empty.
    const size_t rank = size_t(std::ceil(p * double(sorted.size())));
    return sorted.at(std::clamp<size_t>(rank, 1, sorted.size()) - 1);
}

Timing summarise(std::vector<double> us)
{
    std::sort(us.begin(), us.end());
    return {percentile(us, 0.5), percentile(us, 0.95)};
}

Timing measure(int reps, int warmup, const std::function<void()>& run, const std::function<void()>& before,
               const std::function<void()>& after)
{
    reps = turns(reps);
    warmup = turns(warmup);
    std::vector<double> us;
    us.reserve(size_t(reps));
    for (int i = 0; i < warmup + reps; ++i) {
        if (before)
            before();
        QElapsedTimer clock;
        // Started after before() and read ahead of after(), so neither counts towards the figure.
        clock.start();
        run();
        const qint64 ns = clock.nsecsElapsed();
        if (after)
            after();
        // Warm-up turns take the same steps but leave no figure.
        if (i >= warmup)
            us.push_back(double(ns) / 1000.0);
    }
    return summarise(std::move(us));
}

// ---------------------------------------------------------------------------------------------------------

void printLines(const Heads& heads, const std::vector<Line>& lines)
{
    std::printf("\n%-*s %12s %12s %12s %7s  %s\n", heads.nameWidth, "operation", heads.median, heads.p95,
                "direct med", "ratio", heads.verdict);
    std::printf("%-*s %13s %13s %13s\n", heads.nameWidth, "", "(µs)", "(µs)", "(µs)"); // µ is two bytes
    std::printf("%s\n", QByteArray(112, '-').constData());
    for (const Line& l : lines) {
        const QByteArray direct = l.direct ? number(l.direct->median, 1) : "-";
        // Medians of 30 and 20 print as 1.50: above 1 the measured operation is slower than the
        // direct query.
        const QByteArray ratio = l.direct ? number(l.measured.median / l.direct->median, 2) : "-";
        std::printf("%-*s %12.1f %12.1f %12s %7s  %s\n", heads.nameWidth, l.name.constData(),
                    l.measured.median, l.measured.p95, direct.constData(), ratio.constData(),
                    l.verdict.constData());
    }
}

void printVerdict(const QList<QByteArray>& misses, const char* heading)
{
    if (misses.isEmpty()) {
        std::printf("\nALL GOALS MET\n");
    } else {
        std::printf("\n%s\n", heading);
        for (const QByteArray& m : misses)
            std::printf("  %s\n", m.constData());
    }
}

} // namespace BenchKit
