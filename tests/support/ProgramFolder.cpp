/*
 * Gives a test a folder of its own as current directory, with its databases as SQLite files or on
 * a shared test server, and lets it query either with the same SQL. KELVRA_TEST_STORE picks the
 * store. exec(), column() and rows() pass the statement through forStore(), which rewrites SQLite
 * forms for PostgreSQL, and run it in withConnection(), which opens and removes a connection for
 * that one call. The constructor changes state of the whole process (current directory, settings
 * path, current store), so only one such folder should live at a time.
 */
#include "ProgramFolder.h"

#include "Catalogue.h"
#include "PgServer.h"
#include "ServerSchema.h"
#include "StoreChoice.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QRegularExpression>
#include <QUuid>
#include <QtGlobal>

namespace {
// One server serves the whole test process: testServer() starts it on first use, and the
// application's end deletes it.
PgServer* g_server = nullptr;

PgServer& testServer()
{
    if (!g_server) {
        if (!PgServer::installed())
            qFatal("KELVRA_TEST_STORE=server, but PostgreSQL's server programs are not installed");
        g_server = new PgServer;
        if (!g_server->start())
            qFatal("the test's PostgreSQL server did not start: %s", qPrintable(g_server->error()));
        // Stopped with the application, while its processes can still be waited for.
        qAddPostRoutine([] {
            delete g_server;
            // Cleared so that a later call starts a new server instead of using the deleted one.
            g_server = nullptr;
        });
    }
    return *g_server;
}

// A new database with the clinic's tables, made the store the program works on.
void useNewServerDatabase()
{
    // The counter is never reset, so successive folders get clinic1, clinic2 and so on, and do not
    // see each other's rows on the shared server.
    static int made = 0;
    PgServer& server = testServer();
    const QString name = QStringLiteral("clinic%1").arg(++made);
    if (!server.createDatabase(name, PgServer::Superuser))
        qFatal("cannot make database %s: %s", qPrintable(name), qPrintable(server.error()));
    const auto address = ParseServerUri(server.socketUri(name, PgServer::Superuser), QStringLiteral("test"));
    if (!address)
        qFatal("bad test URI: %s", qPrintable(address.result().message()));
    if (const Result prepared = PrepareServer(address.value()); !prepared)
        qFatal("cannot make the tables: %s", qPrintable(prepared.message()));
    // The store is switched only now, after the tables exist; an earlier failure ends the test
    // with qFatal.
    StoreChoice choice;
    choice.onServer = true;
    choice.server = address.value();
    choice.source = QStringLiteral("test");
    SetCurrentStore(choice);
}
} // namespace

bool ProgramFolder::onServer()
{
    return qEnvironmentVariable("KELVRA_TEST_STORE") == QLatin1String("server");
}

ProgramFolder::ProgramFolder(Skins skins, bool createDatabases) : m_previous(QDir::currentPath())
{
    // m_previous was read in the initializer list, before this change, so the destructor can go
    // back to it.
    QDir::setCurrent(m_dir.path());
    // The user's own settings (folders last used) belong to this folder too, not to whoever runs the tests.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QDir(m_dir.path()).filePath(QStringLiteral(".config")));
    // The program's modules (the update check's network part) are found as beside an installed program.
    if (const QString modules = qEnvironmentVariable("KELVRA_PROGRAM_DIR");
        !modules.isEmpty() && QCoreApplication::instance())
        QCoreApplication::addLibraryPath(modules);
    if (skins == WithSkins) {
        const QDir from(qEnvironmentVariable("KELVRA_SKIN_DIR"));
        for (const QString& skin : from.entryList({QStringLiteral("*.skn")}, QDir::Files))
            QFile::copy(from.filePath(skin), QDir(m_dir.path()).filePath(skin));
    }
    if (createDatabases && onServer()) {
        useNewServerDatabase();
    } else if (createDatabases) {
        const Result r = EnsureDatabaseFiles();
        if (!r)
            qFatal("cannot create the databases: %s", qPrintable(r.message()));
    }
}

ProgramFolder::~ProgramFolder()
{
    // This runs before m_dir is destroyed, so the process has left the folder by then.
    QDir::setCurrent(m_previous);
    // Without this reset the next folder's code could still work on this one's database.
    if (onServer())
        SetCurrentStore(StoreChoice());
}

namespace {
template <typename Fn> auto withConnection(const QString& file, Fn fn)
{
    const QString name = QUuid::createUuid().toString();
    // Value-initialised, so when the connection cannot be opened the caller gets false from exec()
    // and an empty list from column() or rows().
    decltype(fn(std::declval<QSqlDatabase&>())) out{};
    // On the server the file is not used: the connection goes to the current store's one database,
    // whichever file the test names.
    if (ProgramFolder::onServer() && CurrentStore().onServer) {
        if (OpenServerConnection(CurrentStore().server, name)) {
            // The second argument stops Qt from opening the connection by itself;
            // OpenServerConnection() has just set it up under this name. As in the other branch,
            // db goes out of scope before removeDatabase().
            QSqlDatabase db = QSqlDatabase::database(name, false);
            out = fn(db);
            db.close();
        }
    } else {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open())
            out = fn(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// A cell as the files give it: the server's booleans (the logo flag) as 1 and 0.
QString cellText(const QVariant& v)
{
    // Null gets a text of its own, so a test can tell it from an empty cell.
    if (v.isNull())
        return QStringLiteral("<null>");
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return v.toString();
}

// A test's statement as the store in use takes it: on the server rows are addressed by ID.
QString forStore(const QString& sql)
{
    if (!ProgramFolder::onServer())
        return sql;
    // The server keeps the names' spelling only when they are quoted, as SQLite does not need them.
    static const QRegularExpression names = [] {
        QStringList known;
        for (const QString& file : DbFiles::all()) {
            for (const auto& [table, fields] : DbFiles::layoutOf(file)) {
                known << QRegularExpression::escape(table);
                for (const QString& field : fields) {
                    // A name that begins with a digit needs quotes in SQLite too, so statements
                    // already carry them.
                    if (!field.front().isDigit())
                        known << QRegularExpression::escape(field);
                }
            }
        }
        known.removeDuplicates();
        // The look-around skips a name that is part of a longer word, already quoted, or right
        // beside a single quote. With FName as a known field, FName=1 becomes "FName"=1, while
        // 'FName' and XFName stay as they are.
        return QRegularExpression(QStringLiteral("(?<![\"\\w'.])(%1)(?![\"\\w'])").arg(known.join(QLatin1Char('|'))));
    }();
    QString out = sql;
    // Quoting comes first because later patterns count on it: the trigger pattern wants a quoted
    // table, and the logo rule wants "ch1".
    out.replace(names, QStringLiteral("\"\\1\""));
    // A trigger that refuses a write, the tests' stand-in for a full disk, in the server's form; the
    // server drops a trigger by its table, so each one's table is remembered.
    static QHash<QString, QString> triggerTables;
    // With IDE a known table, CREATE TRIGGER t BEFORE INSERT ON IDE BEGIN SELECT RAISE(ABORT,
    // 'full'); END becomes a function kelvra_test_t that raises 'full' and a trigger "t" calling
    // it. The trigger's name must not be a known table or field name: it would be quoted by now
    // and no longer match.
    static const QRegularExpression refusing(QStringLiteral(
        "^CREATE TRIGGER (\\w+) (BEFORE|AFTER) (INSERT|UPDATE|DELETE) ON (\"\\w+\") BEGIN SELECT RAISE\\(ABORT, "
        "'([^']*)'\\); END$"));
    if (const auto m = refusing.match(out); m.hasMatch()) {
        triggerTables.insert(m.captured(1), m.captured(4));
        return QStringLiteral("CREATE OR REPLACE FUNCTION kelvra_test_%1() RETURNS trigger LANGUAGE plpgsql AS "
                              "$$BEGIN RAISE EXCEPTION '%5'; END$$; CREATE TRIGGER \"%1\" %2 %3 ON %4 FOR EACH ROW "
                              "EXECUTE FUNCTION kelvra_test_%1()")
            .arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4), m.captured(5));
    }
    // This finds the table only for a trigger created through this function earlier in the same
    // process.
    static const QRegularExpression dropping(QStringLiteral("^DROP TRIGGER (\\w+)$"));
    if (const auto m = dropping.match(out); m.hasMatch())
        return QStringLiteral("DROP TRIGGER \"%1\" ON %2").arg(m.captured(1), triggerTables.value(m.captured(1)));
    // The word boundaries keep varchar( from being taken for char(. X'00ff' becomes decode('00ff',
    // 'hex'), and "ch1"=-1 becomes "ch1"=(-1<>0), which is true.
    return out.replace(QRegularExpression(QStringLiteral("\\browid\\b")), QStringLiteral("\"ID\""))
        .replace(QRegularExpression(QStringLiteral("\\bquote\\(")), QStringLiteral("quote_nullable("))
        .replace(QRegularExpression(QStringLiteral("\\bchar\\(")), QStringLiteral("chr("))
        .replace(QRegularExpression(QStringLiteral("\\bifnull\\(")), QStringLiteral("coalesce("))
        .replace(QRegularExpression(QStringLiteral("\\bX'([0-9a-fA-F]*)'")), QStringLiteral("decode('\\1', 'hex')"))
        // The logo flag is a boolean there.
        .replace(QRegularExpression(QStringLiteral("\"ch1\"=(-?\\d+)")), QStringLiteral("\"ch1\"=(\\1<>0)"));
}
} // namespace

bool ProgramFolder::exec(const QString& file, const QString& text)
{
    const QString sql = forStore(text);
    return withConnection(file, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        // A refused statement is an expected outcome for some callers, so it gives a warning and
        // false rather than ending the test.
        const bool ok = q.exec(sql);
        if (!ok)
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return ok;
    });
}

QStringList ProgramFolder::column(const QString& file, const QString& text)
{
    const QString sql = forStore(text);
    return withConnection(file, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        QStringList out;
        if (!q.exec(sql))
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        // After a failed query next() is false at once, so the caller gets an empty list, the same
        // as for a query without rows; only the warning tells them apart.
        while (q.next())
            out << cellText(q.value(0));
        return out;
    });
}

QList<QStringList> ProgramFolder::rows(const QString& file, const QString& text)
{
    const QString sql = forStore(text);
    return withConnection(file, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        QList<QStringList> out;
        if (!q.exec(sql))
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        while (q.next()) {
            QStringList cells;
            // The width comes from the result itself, so the inner lists have as many cells as the
            // query has columns, nulls included.
            for (int c = 0; c < q.record().count(); ++c)
                cells << cellText(q.value(c));
            out << cells;
        }
        return out;
    });
}
