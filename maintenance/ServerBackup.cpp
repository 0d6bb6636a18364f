/*
 * Backs up, checks and restores the clinic's tables on a PostgreSQL server by running pg_dump and
 * pg_restore as child processes. PgTools::find() locates a program, and ToolProcess::run() runs it
 * while an event loop keeps the window alive, turning cancelling, silence and bad exits into
 * failures of different kinds. A backup is dumped to a temporary file that then takes the target's
 * place. A backup file is judged by its listing, its stored version and its schema text, and
 * RestoreServer() relies on the caller having run that check first. The fallback folders and the
 * silence limit are shared by the whole process.
 */
#include "ServerBackup.h"

#include "DumpSchema.h"

#include "AuditTrail.h"
#include "Backup.h"
#include "BackupCheck.h"
#include "Catalogue.h"
#include "SchemaUpgrade.h"
#include "ServerSchema.h"

#include <QCollator>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>

namespace {
// Empty stands for DefaultFolders, so setting an empty pattern goes back to the default.
QString g_fallbackFolders;
// In milliseconds: 300000, which the message about a silent program shows as 300 seconds.
int g_silenceLimit = 5 * 60 * 1000;

// For verdicts on a backup file: the refusal text goes first and the reason on the next line. The
// kind is passed through, so a caller can still tell a damaged file from a foreign one.
Result refuse(FailureKind kind, const QString& why)
{
    return Result::failure(kind, BackupRefusedText + QLatin1Char('\n') + why);
}

// The lines of a program's standard error that say what went wrong; its progress lines (--verbose) left
// out. The last lines when none says so.
QString reasonIn(const QByteArray& errors)
{
    // The match is case-sensitive and covers both the programs' own lower-case words and the
    // server's upper-case ones: "pg_dump: error: ..." is kept, a progress line naming a table is
    // dropped. With no telling line the last three are used: of 10 lines mid(7) gives three, and
    // of 2 lines the start is held at 0 and both are given.
    const QStringList lines = QString::fromLocal8Bit(errors).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    static const QRegularExpression telling(QStringLiteral("error:|warning:|detail:|hint:|ERROR|FATAL|DETAIL|HINT"));
    QStringList said;
    for (const QString& line : lines) {
        if (telling.match(line).hasMatch())
            said << line.trimmed();
    }
    if (said.isEmpty())
        said = lines.mid(std::max<qsizetype>(0, lines.size() - 3));
    return said.join(QLatin1Char('\n'));
}

// The tables a backup of the clinic's tables at version holds: every table of the four files, less those
// a later upgrade made (a start makes them when they are missing), and the version's own table.
QStringList requiredTables(int version)
{
    // This is what must be there, while clinicTables() is what may be there. A table added by an
    // upgrade after version is left out here but still accepted when present. The contains() test
    // keeps a name found in more than one file from being listed twice.
    QStringList tables{QStringLiteral("kelvra_schema")};
    for (const QString& file : DbFiles::all()) {
        const QStringList later = TablesMadeAfter(file, version);
        for (const auto& [table, fields] : DbFiles::layoutOf(file)) {
            if (!later.contains(table) && !tables.contains(table))
                tables << table;
        }
    }
    return tables;
}

// Taken from the present layout, whatever version the backup has, since this set decides only
// whether a name belongs to the program.
QSet<QString> clinicTables()
{
    QSet<QString> tables{QStringLiteral("kelvra_schema")};
    for (const QString& file : DbFiles::all()) {
        for (const auto& [table, fields] : DbFiles::layoutOf(file))
            tables.insert(table);
    }
    return tables;
}

// The indexes Kelvra makes on the server, by name.
QSet<QString> clinicIndexes()
{
    // The names are read out of the statements that create them, so an index added there is known
    // here without a second list. The pattern takes a name with or without quotes: CREATE UNIQUE
    // INDEX "a_b" ON gives a_b. If the statements cannot be had, the set holds just the first
    // name, and a backup with other indexes is then refused rather than let through.
    QSet<QString> indexes{QStringLiteral("kelvra_schema_one_row")};
    static const QRegularExpression index(QStringLiteral("^CREATE (?:UNIQUE )?INDEX \"?([^\" ]+)\"? ON "));
    if (const auto statements = ServerSchemaStatements()) {
        for (const QString& sql : statements.value()) {
            if (const auto m = index.match(sql); m.hasMatch())
                indexes.insert(m.captured(1));
        }
    }
    return indexes;
}

// An absolute path means the same file whatever folder the child process works in, and it cannot
// be mistaken for an option: a file named "-x" is passed with its folder in front.
QString absolute(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

// The version in the backup's kelvra_schema row, read by pg_restore as the SQL text of that table's data.
ResultOf<int> versionIn(const QString& source, ToolProcess& tool, const QString& program)
{
    const auto text = tool.run(program, {QStringLiteral("--data-only"), QStringLiteral("--table=kelvra_schema"),
                                         QStringLiteral("--file=-"), absolute(source)});
    // A run that was cancelled, fell silent or failed keeps its own kind, and CheckServerBackup()
    // carries that kind on.
    if (!text)
        return text.result();
    // The row's data follows the COPY line: a line beginning "COPY " that names kelvra_schema,
    // followed by "7", gives 7. The bound i + 1 keeps the look at the next line inside the list.
    // For an empty table the next line is the end mark, which is no number, so the search runs out
    // and the backup counts as damaged.
    const QStringList lines = QString::fromUtf8(text.value()).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines.at(i).startsWith(QLatin1String("COPY ")) && lines.at(i).contains(QLatin1String("kelvra_schema"))) {
            bool ok = false;
            const int version = lines.at(i + 1).trimmed().toInt(&ok);
            if (ok)
                return version;
        }
    }
    return Result::failure(FailureKind::Damaged,
                           QStringLiteral("نسخه جدول ها در kelvra_schema اين نسخه پشتيبان نوشته نشده است."));
}
} // namespace

QString PgTools::fallbackFolders()
{
    return g_fallbackFolders.isEmpty() ? DefaultFolders : g_fallbackFolders;
}

void PgTools::setFallbackFolders(const QString& pattern)
{
    g_fallbackFolders = pattern;
}

// The PATH wins over the fallback folders, even when those hold a newer version. The failure names
// both places, so the user can see where the program was looked for.
ResultOf<QString> PgTools::find(const QString& program)
{
    const QString onPath = QStandardPaths::findExecutable(program);
    if (!onPath.isEmpty())
        return onPath;
    // One component of the pattern may hold a '*': the folders it matches, newest version first.
    const QString pattern = fallbackFolders();
    const QStringList parts = pattern.split(QLatin1Char('/'));
    const qsizetype star = std::find_if(parts.begin(), parts.end(),
                                        [](const QString& p) { return p.contains(QLatin1Char('*')); }) -
                           parts.begin();
    QStringList folders;
    if (star == parts.size()) {
        folders << pattern;
    } else {
        const QString parent = parts.mid(0, star).join(QLatin1Char('/'));
        const QString rest = parts.mid(star + 1).join(QLatin1Char('/'));
        QStringList versions = QDir(parent.isEmpty() ? QStringLiteral("/") : parent)
                                   .entryList({parts.at(star)}, QDir::Dirs | QDir::NoDotAndDotDot);
        // Numeric order compares runs of digits as numbers, so "16" comes before "9.6" in this
        // descending sort. Plain text order would put "9.6" first and pick the older program.
        QCollator numeric;
        numeric.setNumericMode(true);
        std::sort(versions.begin(), versions.end(),
                  [&numeric](const QString& a, const QString& b) { return numeric.compare(a, b) > 0; });
        for (const QString& v : versions)
            folders << parent + QLatin1Char('/') + v + (rest.isEmpty() ? QString() : QLatin1Char('/') + rest);
    }
    // The first folder with an executable file of that name wins, so the order built above decides
    // the version. A version folder without the program is passed over.
    for (const QString& folder : folders) {
        const QFileInfo candidate(folder + QLatin1Char('/') + program);
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return Result::failure(FailureKind::NotFound,
                           QStringLiteral("برنامه %1 پيدا نشد؛ نه در مسيرهاي PATH هست و نه در %2. بسته "
                                          "postgresql-client را نصب کنيد.")
                               .arg(program, pattern));
}

ToolProcess::ToolProcess(QObject* parent) : QObject(parent) {}

// Kills a program still running, so none outlives the object; with none running, cancel() does
// nothing.
ToolProcess::~ToolProcess()
{
    cancel();
}

int ToolProcess::silenceLimit()
{
    return g_silenceLimit;
}

// The timer takes this value when a run starts, so set it before the run it is meant for.
void ToolProcess::setSilenceLimit(int ms)
{
    g_silenceLimit = ms;
}

// The flag is set before the kill, so that run(), woken by the program's end, reports a cancel and
// not a crash. With no program running nothing is set.
void ToolProcess::cancel()
{
    if (!m_process)
        return;
    m_cancelled = true;
    m_process->kill();
}

// Blocks until the program ends and returns its standard output, but events are still handled
// meanwhile, which is how cancel() gets called. m_process and the two flags describe a single run,
// so a second run() must not be started on the same object from within that event loop.
ResultOf<QByteArray> ToolProcess::run(const QString& program, const QStringList& arguments)
{
    const QString name = QFileInfo(program).fileName();
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // A program that reads its standard input meets the end at once instead of waiting for an
    // answer nobody can give.
    process.setStandardInputFile(QProcess::nullDevice());
    QByteArray out;
    QByteArray errors;
    QEventLoop loop;
    QTimer silence;
    silence.setSingleShot(true);
    silence.setInterval(g_silenceLimit);
    m_cancelled = m_silent = false;
    // The limit is on silence, not on the whole run: output on either stream starts the timer
    // again. A dump of an hour passes as long as no gap between outputs reaches the limit, and
    // this is why the long runs are given --verbose.
    connect(&silence, &QTimer::timeout, &process, [this, &process] {
        m_silent = true;
        process.kill();
    });
    connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
        out += process.readAllStandardOutput();
        silence.start();
    });
    connect(&process, &QProcess::readyReadStandardError, &loop, [&] {
        errors += process.readAllStandardError();
        silence.start();
    });
    connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    process.start();
    // Returns before m_process is set and before the timer starts, so a program that did not start
    // leaves no state behind. A missing program is told apart from other start failures by its
    // kind.
    if (!process.waitForStarted(-1))
        return Result::failure(process.error() == QProcess::FailedToStart ? FailureKind::NotFound : FailureKind::Other,
                               QStringLiteral("برنامه %1 اجرا نشد: %2").arg(name, process.errorString()));
    // Points to a local object, so it must be cleared again before this method returns; it is set
    // only once the program has started, which is the time cancel() can act on it.
    m_process = &process;
    silence.start();
    Q_EMIT started();
    // A program may have ended already, or been ended by a slot of started(). Its finished signal
    // would then have called quit() before exec(), which has no effect on a loop not yet running,
    // and the wait would not end.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    m_process = nullptr;
    // Takes what arrived after the last ready signal; without it the end of the output, or the
    // line naming the error, could be lost.
    out += process.readAllStandardOutput();
    errors += process.readAllStandardError();
    // Cancelling and silence are tested before the exit status, because a killed program also
    // counts as an abnormal exit and would otherwise be reported as having failed by itself.
    if (m_cancelled)
        return Result::failure(FailureKind::Cancelled, QStringLiteral("برنامه %1 به خواست شما متوقف شد.").arg(name));
    if (m_silent)
        // Taken to hang: most often a server that no longer answers.
        return Result::failure(FailureKind::ConnectionLost,
                               QStringLiteral("برنامه %1 در %2 ثانيه هيچ پيشرفتي گزارش نکرد و متوقف شد.")
                                   .arg(name)
                                   .arg(g_silenceLimit / 1000));
    // Invalid is the kind for a program that ran and ended badly. CheckServerBackup() depends on
    // it to tell a file pg_restore cannot read from a cancelled or silent run.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return Result::failure(FailureKind::Invalid,
                               QStringLiteral("برنامه %1 کار را تمام نکرد:\n%2").arg(name, reasonIn(errors)));
    return out;
}

// The custom format is one that pg_restore can list and read; a plain SQL dump is not. The lock
// timeout of 60 seconds is shorter than the default silence limit of five minutes, so a table
// locked by someone else ends in pg_dump's own error instead of being taken for a hang.
QStringList DumpArguments(const ServerAddress& address, const QString& file)
{
    return {QStringLiteral("--format=custom"), QStringLiteral("--verbose"), QStringLiteral("--lock-wait-timeout=60s"),
            QStringLiteral("--dbname=") + ConnectionInfo(address), QStringLiteral("--file=") + absolute(file)};
}

QStringList ListArguments(const QString& file)
{
    return {QStringLiteral("--list"), absolute(file)};
}

// One transaction makes the restore all or nothing: an error leaves the database as it was.
// --clean drops each object of the backup before making it again, and --if-exists keeps an object
// missing on the server from being an error that would undo the whole. Without owners, the objects
// belong to the user who connects, so the backup's owner need not exist there.
QStringList RestoreArguments(const ServerAddress& address, const QString& file)
{
    return {QStringLiteral("--single-transaction"), QStringLiteral("--clean"), QStringLiteral("--if-exists"),
            QStringLiteral("--no-owner"), QStringLiteral("--verbose"),
            QStringLiteral("--dbname=") + ConnectionInfo(address), absolute(file)};
}

Result CheckDumpListing(const QByteArray& listing, int version)
{
    // Each entry: "ID; OID OID KIND SCHEMA NAME... OWNER", the kind one or more words.
    static const QStringList kinds{QStringLiteral("SEQUENCE OWNED BY"), QStringLiteral("SEQUENCE SET"),
                                   QStringLiteral("TABLE DATA"),        QStringLiteral("CONSTRAINT"),
                                   QStringLiteral("SEQUENCE"),          QStringLiteral("TABLE"),
                                   QStringLiteral("INDEX")};
    // From "215; 1259 16390 TABLE public Visits bob" the capture is "TABLE public Visits bob":
    // kind, schema, name and owner.
    static const QRegularExpression entry(QStringLiteral("^\\d+; \\d+ \\d+ (.*)$"));
    const QSet<QString> tables = clinicTables();
    const QSet<QString> indexes = clinicIndexes();
    QSet<QString> made;
    QSet<QString> filled;
    QString schema;
    QStringList foreign;
    bool entries = false;
    for (const QString& raw : QString::fromUtf8(listing).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        const auto m = entry.match(line);
        if (!m.hasMatch())
            return refuse(FailureKind::Damaged, QStringLiteral("فهرست محتواي آن خوانا نيست."));
        entries = true;
        const QString rest = m.captured(1);
        QString kind;
        // The first match wins, so the longer kinds must stand before the shorter ones they begin
        // with. With "TABLE" ahead of "TABLE DATA", a data entry would be read as a table in a
        // schema called DATA.
        for (const QString& k : kinds) {
            if (rest.startsWith(k + QLatin1Char(' '))) {
                kind = k;
                break;
            }
        }
        const QStringList words = rest.mid(kind.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A kind outside the list, a function or a trigger for instance, counts as foreign,
        // because pg_restore would create it on the live server. The last word, the owner, is cut
        // from the text shown.
        if (kind.isEmpty() || words.size() < 2) {
            foreign << rest.section(QLatin1Char(' '), 0, -2);
            continue;
        }
        // The first known entry sets the schema, and an entry in another one is foreign even if
        // its name is right.
        if (schema.isEmpty())
            schema = words.at(0);
        // The name, and for a constraint the table it belongs to.
        const QString name = words.at(1);
        // A sequence is judged by its table: "_ID_seq" has 7 characters, so "Visits_ID_seq" is cut
        // to "Visits" and that must be a known table.
        bool ours = words.at(0) == schema;
        if (kind == QLatin1String("TABLE") || kind == QLatin1String("TABLE DATA") ||
            kind == QLatin1String("CONSTRAINT"))
            ours = ours && tables.contains(name);
        else if (kind.startsWith(QLatin1String("SEQUENCE")))
            ours = ours && name.endsWith(QLatin1String("_ID_seq")) && tables.contains(name.chopped(7));
        else if (kind == QLatin1String("INDEX"))
            ours = ours && indexes.contains(name);
        // Foreign entries are gathered and not refused one by one, so the message can name them
        // all at once.
        if (!ours) {
            foreign << kind + QLatin1Char(' ') + words.at(0) + QLatin1Char('.') + name;
            continue;
        }
        if (kind == QLatin1String("TABLE"))
            made.insert(name);
        else if (kind == QLatin1String("TABLE DATA"))
            filled.insert(name);
    }
    if (!entries)
        return refuse(FailureKind::Damaged, QStringLiteral("چيزي در آن نيست."));
    if (!foreign.isEmpty())
        return refuse(FailureKind::Invalid, QStringLiteral("در اين نسخه پشتيبان چيزي هست که ساخته برنامه نيست: %1.")
                          .arg(foreign.join(QStringLiteral("، "))));
    // Reached only when nothing foreign was found. The version decides which tables may be
    // missing, so the same listing can pass for an old version and fail for a newer one.
    for (const QString& table : requiredTables(version)) {
        if (!made.contains(table))
            return refuse(FailureKind::Damaged, QStringLiteral("جدول %1 در اين نسخه پشتيبان نيست.").arg(table));
    }
    // pg_dump writes a data entry for an empty table too, so a table without one was dumped
    // without its rows. Restoring it with --clean would replace a filled table by an empty one.
    for (const QString& table : std::as_const(made)) {
        if (!filled.contains(table))
            return refuse(FailureKind::Damaged, QStringLiteral("رديف هاي جدول %1 در اين نسخه پشتيبان نيست.").arg(table));
    }
    return Result::success();
}

Result BackupServer(const ServerAddress& address, const QString& target, ToolProcess& tool)
{
    const auto program = PgTools::find(QStringLiteral("pg_dump"));
    if (!program)
        return program.result();
    // Refused before the dump runs, since a folder under that name could not be replaced
    // afterwards and the long run would be wasted.
    const QFileInfo info(target);
    if (info.exists() && !info.isFile())
        return Result::failure(FailureKind::Invalid, QStringLiteral("اين مسير يک فايل نيست."));
    // Beside the target, so that it takes the target's place in one rename; pg_dump flushes it to disk
    // before it ends.
    QTemporaryFile temporary(info.absolutePath() + QStringLiteral("/.kelvra-dump-XXXXXX"));
    if (!temporary.open())
        return Result::failure(FailureKind::DiskFullOrReadOnly, temporary.errorString());
    // Closing keeps the file and its name reserved for pg_dump to write into. Until the
    // replacement below, every return lets the destructor delete it, so a failed or cancelled dump
    // leaves an earlier backup untouched.
    temporary.close();
    const auto ran = tool.run(program.value(), DumpArguments(address, temporary.fileName()));
    if (!ran)
        return ran.result();
    QString why;
    if (!ReplaceFile(temporary.fileName(), info.absoluteFilePath(), &why))
        return Result::failure(FailureKind::DiskFullOrReadOnly, why);
    // The file now stands under the target's name, so the destructor has nothing left to remove
    // under the temporary one.
    temporary.setAutoRemove(false);
    return Result::success();
}

// The checks go from cheap to costly, and each relies on the one before: the file exists, its
// listing holds the program's own objects, its version is one this program takes, its tables are
// complete for that version, and its columns match. pg_restore runs here without a database to
// connect to, so the server is not touched.
Result CheckServerBackup(const QString& source, ToolProcess& tool)
{
    const auto program = PgTools::find(QStringLiteral("pg_restore"));
    if (!program)
        return program.result();
    const QFileInfo info(source);
    if (!info.exists())
        return refuse(FailureKind::NotFound, QStringLiteral("اين فايل وجود ندارد."));
    if (!info.isFile())
        return refuse(FailureKind::Invalid, QStringLiteral("اين مسير يک فايل نيست."));
    const auto listing = tool.run(program.value(), ListArguments(source));
    // Only a bad exit means the file is not a server backup. Cancelling or a silent program is
    // passed on as it is by the next test, without the refusal text.
    if (listing.is(FailureKind::Invalid))
        return refuse(FailureKind::Invalid, QStringLiteral("نسخه پشتيبان سرور PostgreSQL نيست.\n") + listing.message());
    if (!listing)
        return listing.result();
    // This first pass makes sure that kelvra_schema is in the backup, as requiredTables() begins
    // with it, before the version is read from it. The listing is checked again further down, then
    // against the version found.
    if (Result ours = CheckDumpListing(listing.value()); !ours)
        return ours;
    const auto version = versionIn(source, tool, program.value());
    if (!version)
        return refuse(version.kind(), version.message());
    // One of an earlier version is taken: the start after the restore brings its tables up to date.
    if (version.value() < OldestServerSchemaVersion || version.value() > ServerSchemaVersion)
        return refuse(FailureKind::Invalid, QStringLiteral("جدول هاي آن نسخه %1 است و اين نسخه برنامه با نسخه %2 کار مي کند.")
                          .arg(version.value())
                          .arg(ServerSchemaVersion));
    if (Result whole = CheckDumpListing(listing.value(), version.value()); !whole)
        return whole;
    // Every table as Kelvra makes it at that version: a default or a condition added to a column would
    // come back on the live server and change what every save writes or refuses.
    const auto schema = tool.run(program.value(), {QStringLiteral("--schema-only"), QStringLiteral("--file=-"),
                                                   absolute(source)});
    if (!schema)
        return refuse(schema.kind(), schema.message());
    return CheckDumpSchema(schema.value());
}

// Compares the backup's schema text with the schema the program makes for itself; an empty list of
// differences means a match. If the program's own schema cannot be had, that failure is returned
// without the refusal text, since it says nothing about the backup.
Result CheckDumpSchema(const QByteArray& schemaText)
{
    const auto own = OwnServerSchema();
    if (!own)
        return own.result();
    const QStringList foreign = SchemaDifferences(own.value(), ReadSchemaText(QString::fromUtf8(schemaText)));
    if (!foreign.isEmpty())
        return refuse(FailureKind::Invalid, QStringLiteral("در اين نسخه پشتيبان چيزي هست که ساخته برنامه نيست: %1.")
                          .arg(foreign.join(QStringLiteral("، "))));
    return Result::success();
}

// Does not check the source itself: restoreOnServer() runs CheckServerBackup() and asks the user
// before it calls this. A failure from the run means nothing was changed, while a later one means
// the data is already in, and its message begins by saying so.
Result RestoreServer(const ServerAddress& address, const QString& source, ToolProcess& tool)
{
    const auto program = PgTools::find(QStringLiteral("pg_restore"));
    if (!program)
        return program.result();
    if (const auto ran = tool.run(program.value(), RestoreArguments(address, source)); !ran)
        return ran.result();
    // The restore is in; what follows can only fail to be noted, and says so.
    const QString restoredBut = QStringLiteral("اطلاعات از نسخه پشتيبان بازيابي شد، اما: %1");
    ServerConnection connection(address);
    // A backup of an earlier version brings its older tables with it, so the schema is brought up
    // to date before the restore is recorded. If this fails, the record is not written.
    if (Result tables = EnsureServerSchema(connection); !tables)
        return tables.reworded(restoredBut.arg(tables.message()));
    if (Result noted = RecordServerRestore(absolute(source)); !noted)
        return noted.reworded(restoredBut.arg(noted.message()));
    return Result::success();
}
