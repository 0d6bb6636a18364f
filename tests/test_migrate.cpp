// kelvra-migrate run as a program: a clinic's files onto a server of the test's own and back into new
// files, compared value by value with the original; what it refuses and leaves as it was; the comparison
// of the rows' sums.
#include "Catalogue.h"
#include "ClinicFiles.h"
#include "PgServer.h"
#include "ServerSchema.h"
#include "StoreChoice.h"
#include "TableRows.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

using namespace Migration;

namespace {
// The role each test database is created with and connected as. newDatabase and uriOf must agree
// on it, or the program would reach a database under a role it was not made for.
const QString Role = QStringLiteral("kelvra_clinic");

// What one run of the program left behind. The tests read it by exit code: 0 when the work was
// done, 1 when the clinic or the server was refused, 2 when the arguments were wrong.
struct Run
{
    // Stays -1 when the program did not start, did not end in time or crashed. No test expects -1,
    // so such a run fails whichever code was awaited.
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program and blocks until it ends. The arguments go as a list with no shell between, so
// a folder with a space or a URI with a question mark arrives as written.
Run migrate(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral(KELVRA_MIGRATE_EXE), arguments);
    Run run;
    // Two minutes without an end, or no start at all, gives back the untouched Run with both texts
    // empty. A program still running is killed as the QProcess is destroyed on return.
    if (!p.waitForFinished(120000))
        return run;
    // After a crash exitCode() means nothing, so a crash is turned into -1 and cannot pass for a
    // refusal.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// Puts the code and both streams into the failure message, since a failed check on the exit code
// alone would not tell why the program stopped.
QString said(const Run& run)
{
    return QStringLiteral("exit %1\nout: %2\nerr: %3").arg(run.exitCode).arg(run.out, run.err);
}

// Runs statements on a file with their values bound, through a connection of its own; the first failure
// is returned.
QString execOn(const QString& path, const QList<std::pair<QString, QVariantList>>& statements)
{
    // A fresh name for each call: adding a connection under a name in use would replace the one
    // already there.
    const QString name = QUuid::createUuid().toString();
    QString error;
    {
        // The inner block is needed: the connection and the query must be destroyed before
        // removeDatabase, which otherwise warns that the connection is still in use and leaves its
        // queries without a working connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            error = db.lastError().text();
        QSqlQuery q(db);
        for (const auto& [sql, values] : statements) {
            // Also catches a failed open, since error is then set before the first statement. With
            // an empty list of statements the open alone is tried.
            if (!error.isEmpty())
                break;
            // The SQLite driver takes one statement for each prepare, so a caller with several
            // passes them as separate entries. Preparing happens just before running, so a
            // statement may rely on what the one before it changed.
            if (!q.prepare(sql)) {
                error = sql + ": " + q.lastError().text();
                break;
            }
            // Values are bound by position, in the order of the question marks. Binding keeps
            // quotes and line breaks in a code out of the SQL text.
            for (const QVariant& v : values)
                q.addBindValue(v);
            if (!q.exec())
                error = sql + ": " + q.lastError().text();
        }
    }
    // Reached after the block above has closed the file, so the program under test finds no
    // connection of the test's own on it.
    QSqlDatabase::removeDatabase(name);
    return error;
}

// Every row of every table of a file with its ID, each value with its SQLite type and its bytes in hex,
// and the file's schema version and highest IDs given: what a stored file would show anyone.
QStringList dumpFile(const QString& path)
{
    const QString name = QUuid::createUuid().toString();
    QStringList out;
    {
        // As in execOn, the block ends the connection's use before its name is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Read-only, so that dumping cannot create a missing file or change the one being
        // examined.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            return {QStringLiteral("<cannot open %1>").arg(path)};
        QSqlQuery q(db);
        // The version comes first in the list, and clinicGoesToServerAndBack relies on that when
        // it compares the first() of two dumps.
        q.exec(QStringLiteral("PRAGMA user_version"));
        q.next();
        out << QStringLiteral("version ") + q.value(0).toString();
        // The names are gathered before the rows are read because the same query object runs the
        // next statements, which would end this result.
        QStringList tables;
        // sqlite_master lists sqlite_sequence as a table too, which is how the highest IDs given
        // get into the dump. Sorting by name makes two files comparable whatever order their
        // tables were made in.
        q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
        while (q.next())
            tables << q.value(0).toString();
        for (const QString& table : tables) {
            QStringList columns;
            q.exec(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table));
            while (q.next())
                columns << q.value(0).toString();
            // The row's number leads the cells, so a copy that renumbered its rows would differ
            // even with the same values.
            QStringList cells{QStringLiteral("rowid")};
            // The type in front keeps apart what hex alone would merge: the text IDE gives
            // text:494445, an empty text gives "text:" and a null gives "null:". Hex of a number
            // is that of its digits, so 11 gives integer:3131.
            for (const QString& c : columns)
                cells << QStringLiteral("typeof(\"%1\") || ':' || coalesce(hex(\"%1\"), '')").arg(c);
            // A fixed order of rows, as the dumps are compared line by line.
            q.exec(QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY rowid").arg(cells.join(','), table));
            while (q.next()) {
                QStringList row{table};
                for (int i = 0; i < cells.size(); ++i)
                    row << q.value(i).toString();
                // The bar cannot occur inside a cell, since a cell holds a type name, a colon and
                // hex digits, so the joined line stays unambiguous.
                out << row.join('|');
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// One sum over the bytes of the files, taken in the order of DbFiles::all(). Names are not hashed,
// so renaming a file to another case leaves the sum as it was, while a single changed byte alters
// it.
QByteArray fileBytesSum(const QString& folder)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& name : DbFiles::all()) {
        QFile f(ResolvePath(name, folder));
        // A missing file adds a mark of its own; without it, a file that vanished and a file that
        // became empty would give the same sum.
        if (f.open(QIODevice::ReadOnly))
            hash.addData(f.readAll());
        else
            hash.addData("<missing>");
    }
    return hash.result().toHex();
}

// A logo of every byte value, NULs and a JPEG's marks among them.
QByteArray logoBytes()
{
    // The length is given because the literal holds NUL bytes, at which a plain C string would
    // end. The quote and the backslash are bytes that careless escaping on the way to the server
    // would spoil.
    QByteArray bytes("\xff\xd8\xff\xe0\x00\x00'\\", 8);
    // 3000 bytes run through the 256 values more than eleven times, which with the eight in front
    // makes 3008 bytes.
    for (int i = 0; i < 3000; ++i)
        bytes.append(char(i % 256));
    return bytes;
}

// A comma, a double quote and a line break in one code: the characters that would split a field or
// a row if the rows travelled as delimited text without quoting. fileThatCannotGoRefused_data
// spells this value out in its SQL, so the two must change together.
const QString OddCode = QStringLiteral("a,b\"c\nd");
// Would end a quoted string and drop the table if a code were ever pasted into SQL instead of
// being passed as a value.
const QString QuoteCode = QStringLiteral("'; DROP TABLE \"IDE\"; --");

// A clinic's files in folder: Persian text, odd codes, null beside empty, answers of every kind, IDs with
// gaps and IDs given once and taken back, an edited item, the logo and its flag set.
QString makeClinic(const QString& folder)
{
    // An empty return means success, here and at the end; otherwise the text tells which step
    // failed, for the caller's QVERIFY2 to print.
    if (const Result made = MakeNewClinicFiles(folder); !made)
        return made.message();
    const QString db2 = ResolvePath(DbFiles::Examinees, folder);
    // Gathered first and run in one go on one connection, in this order. The order matters: the
    // change to sqlite_sequence must come after the inserts that create its row for IDE.
    QList<std::pair<QString, QVariantList>> examinees;
    const QString ide =
        QStringLiteral("INSERT INTO \"IDE\" (\"ID\", \"Code\", \"FName\", \"LName\", \"Jens\", "
                       "\"Sen\", \"Taahol\", \"Tahsil\", \"Date\", \"Time\", \"Group\") "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // A null that still has the type of a string, so it is stored as NULL and not as an empty
    // text.
    const QVariant null(QMetaType::fromType<QString>());
    // Empty but not a null QString. The two must stay distinct here, since the tests check that a
    // null and an empty field come back apart.
    const QString empty = QStringLiteral("");
    // The IDs 2, 5 and 7 are given explicitly to leave gaps, so a copy that numbered its rows
    // afresh from 1 would be noticed.
    examinees << std::pair{ide,
                           QVariantList{2, QStringLiteral("۱۲-الف"), QStringLiteral("زهرا"),
                                        QStringLiteral("کريمي"), QStringLiteral("زن"), QStringLiteral("34"),
                                        QStringLiteral("متاهل"), null, QStringLiteral("1402/10/01"),
                                        QStringLiteral("پرستار, شب\nدوم"), QStringLiteral("A")}};
    // Null and empty alternate between the fields, so that a copy which merged them, or shifted a
    // value by one field, would show.
    examinees << std::pair{
        ide, QVariantList{5, OddCode, empty, null, empty, null, empty, empty, null, empty, null}};
    examinees << std::pair{ide, QVariantList{7, QuoteCode, QStringLiteral("O'Brien \"Jr\""),
                                             QStringLiteral("ي ک ك ی"), null, null, null, null, null, null,
                                             QStringLiteral("G")}};
    // Answers: every value 0 to 6, empty, null and a text that is no answer.
    const QStringList kinds{"0", "1", "2", "3", "4", "5", "6", "", "x"};
    // The items are split between two tables: 1 to 102 in Answer, 103 to 205 in B2, with the
    // item's number as the column's name.
    for (const auto& [table, first, last] :
         {std::tuple{QStringLiteral("Answer"), 1, 102}, std::tuple{QStringLiteral("B2"), 103, 205}}) {
        // The row IDs 3 and 8 differ on purpose from the examinees' own IDs 2 and 5: the answers
        // belong to an examinee by code, and each table keeps its own numbering.
        for (const auto& [id, code] : {std::pair{3, QStringLiteral("۱۲-الف")}, std::pair{8, OddCode}}) {
            // Columns, marks and values grow in step; an item that is left out must be left out of
            // all three, or the later values would land in the wrong columns.
            QStringList columns{"\"ID\"", "\"Code\"", "\"Group\""};
            QStringList marks{"?", "?", "?"};
            QVariantList values{id, code, id == 3 ? QVariant(QStringLiteral("A")) : null};
            for (int item = first; item <= last; ++item) {
                // Every tenth item of the second examinee unanswered (null).
                if (id == 8 && item % 10 == 0)
                    continue;
                columns << QStringLiteral("\"%1\"").arg(item);
                marks << "?";
                // Cycles through the nine kinds, shifted by the row's ID. For row 3, item 1 takes
                // index 4 and holds "4", item 4 takes index 7 and is empty, and item 5 takes index
                // 8 and holds "x".
                values << kinds.at((item + id) % kinds.size());
            }
            // The column names are item numbers and have to be part of the SQL text, so they are
            // quoted; the values, the odd code among them, are bound.
            examinees << std::pair{QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                                       .arg(table, columns.join(','), marks.join(',')),
                                   values};
        }
    }
    // The current administration's times and an earlier one's, that administration with its answers, a
    // shared setting; in the order of their tables, as SQLite numbers their sequences.
    for (const auto& [administration, ms] : {std::pair{"1", "2500"}, std::pair{"0", "1"}})
        examinees << std::pair{QStringLiteral("INSERT INTO \"ItemTime\" (\"Code\", \"Administration\", \"Item\", "
                                              "\"Milliseconds\") VALUES (?, ?, '7', ?)"),
                               QVariantList{OddCode, QString::fromLatin1(administration), QString::fromLatin1(ms)}};
    // An earlier administration with text outside ASCII and a time with a fraction of a second, to
    // be found on the server and in the copied files character for character.
    examinees << std::pair{QStringLiteral("INSERT INTO \"Administration\" (\"Code\", \"Number\", \"Date\", \"At\", "
                                          "\"Mode\", \"VerifiedAt\", \"VerifiedBy\", \"Mismatches\") "
                                          "VALUES (?, '1', '1402/09/30', '2023-12-21T06:30:00.250Z', 'sheet', "
                                          "'2023-12-21T07:00:00Z', 'منشي', '2')"),
                           QVariantList{OddCode}};
    // The first item, the last of the first answer table and the last of all. Item 102 gets a
    // null, so clinicGoesToServerAndBack expects 1:0, 102:<null> and 205:0.
    for (int item : {1, 102, 205})
        examinees << std::pair{QStringLiteral("INSERT INTO \"AdministrationAnswer\" (\"Code\", \"Administration\", "
                                              "\"Item\", \"Value\") VALUES (?, '1', ?, ?)"),
                               QVariantList{OddCode, QString::number(item), item == 102 ? null : QVariant(QStringLiteral("0"))}};
    examinees << std::pair{QStringLiteral("INSERT INTO \"ClinicValue\" (\"Name\", \"Value\") VALUES (?, ?)"),
                           QVariantList{QStringLiteral("rci/ed"), QStringLiteral("۱۲٫۵ 0.8")}};
    // IDs given and taken back: the next examinee gets none of them.
    examinees << std::pair{QStringLiteral("UPDATE sqlite_sequence SET seq = 11 WHERE name = 'IDE'"),
                           QVariantList{}};
    // Stops at the first file that could not be filled; the later files are then left as
    // MakeNewClinicFiles made them.
    if (QString e = execOn(db2, examinees); !e.isEmpty())
        return e;
    // No WHERE clause, since this table holds a single row, which the report in
    // clinicGoesToServerAndBack counts as 1. The address has a CR LF, which a copy must not turn
    // into a bare line feed.
    if (QString e = execOn(ResolvePath(DbFiles::Settings, folder),
                           {{QStringLiteral("UPDATE \"Theme\" SET \"TH\" = ?, \"Name\" = ?, \"Adress\" = ?"),
                             {QStringLiteral("3"), QStringLiteral("مطب «آرامش»"),
                              QStringLiteral("تهران، خيابان 12\r\nطبقه ۲")}}});
        !e.isEmpty())
        return e;
    // Item 7 is edited in place. Item 9 is deleted and inserted again, so it gets ID 206 while the
    // table still holds 205 rows; the server must show that same ID.
    if (QString e = execOn(ResolvePath(DbFiles::Items, folder),
                           {{QStringLiteral("UPDATE \"QUS\" SET \"QU\" = ? WHERE \"code\" = '7'"),
                             {QStringLiteral("متني ويرايش شده، با \"نقل\" و\nسطر دوم")}},
                            {QStringLiteral("DELETE FROM \"QUS\" WHERE \"code\" = '9'"), {}},
                            {QStringLiteral("INSERT INTO \"QUS\" (\"code\", \"QU\") VALUES (?, ?)"),
                             {QStringLiteral("9"), empty}}});
        !e.isEmpty())
        return e;
    // The flag is written as a number and the logo as bytes, the types the program insists on: a
    // text in either place is what fileThatCannotGoRefused_data uses to provoke a refusal.
    return execOn(
        ResolvePath(DbFiles::Display, folder),
        {{QStringLiteral("UPDATE \"Test\" SET \"ch1\" = 1, \"Establishment_Logo\" = ?"), {logoBytes()}}});
}
} // namespace

// The tests share one server but take a new database for each data row, so what one leaves behind
// does not reach another. Qt Test calls a slot once for each row that its _data slot makes.
class TestMigrate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void clinicGoesToServerAndBack();
    void nonEmptyServerRefused_data();
    void nonEmptyServerRefused();
    void fileThatCannotGoRefused_data();
    void fileThatCannotGoRefused();
    void filesAlreadyThereRefused_data();
    void filesAlreadyThereRefused();
    void serverWithoutClinicRefused();
    void clinicOfEarlierVersionGoes();
    void largeClinicStreamedWhole_data();
    void largeClinicStreamedWhole();
    void moveKilledBetweenRenamesFinishedByRerun_data();
    void moveKilledBetweenRenamesFinishedByRerun();
    void badArguments_data();
    void badArguments();
    void sumsTellRowsApart_data();
    void sumsTellRowsApart();
    void reportShowsDifference();

private:
    QString newDatabase();
    // The URI passed to the program, for the same role that newDatabase creates the database with.
    // It goes by the server's socket, so no password has to be written in it.
    QString uriOf(const QString& db) const { return m_server.socketUri(db, Role); }
    // Every table of a server database as text, to see that a refusal wrote nothing.
    QStringList serverDump(const QString& db);

    // Started once in initTestCase and used by the tests that need a server; it lives as long as
    // the test object.
    PgServer m_server;
    // Counts the databases made so far, for newDatabase to build a fresh name from.
    int m_databases = 0;
};

// Missing server programs skip the run, while a missing driver or a server that does not start
// fails it. A skip here ends the whole class, including the tests of arguments and sums that need
// no server.
void TestMigrate::initTestCase()
{
    if (!PgServer::installed())
        QSKIP(qPrintable(QStringLiteral("PostgreSQL 15 server programs not installed in %1; "
                                        "scripts/setup.sh --tests installs them")
                             .arg(PgServer::programDir())));
    // Asked before the server is started, so that a missing driver is told by name and not as a
    // connection that fails later.
    QVERIFY2(QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")),
             "Qt's PostgreSQL driver is missing (libqt6sql6-psql, installed by scripts/setup.sh)");
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

// The counter is raised before use, so the first name is clinic_1. QVERIFY cannot stand here
// because it returns without a value; a failed creation is printed as a warning and the caller's
// next step on that database fails.
QString TestMigrate::newDatabase()
{
    const QString name = QStringLiteral("clinic_%1").arg(++m_databases);
    if (!m_server.createDatabase(name, Role))
        qWarning("%s", qPrintable(m_server.error()));
    return name;
}

// The first entry is the list of table names, the rest are rows of the six tables named below.
// Other tables show by name alone. A database without tables gives a list with one empty string,
// which is what the refusal tests compare with.
QStringList TestMigrate::serverDump(const QString& db)
{
    // string_agg over no tables gives null; coalesce turns it into an empty text, so that first()
    // has a definite value to split.
    QStringList out = m_server.column(
        QStringLiteral("SELECT coalesce(string_agg(table_name, ',' ORDER BY table_name), '') FROM "
                       "information_schema.tables WHERE table_schema = 'public'"),
        db);
    // Tables that are absent are passed over, as selecting from them would be an error. Splitting
    // at the commas matches whole names, not parts of longer ones.
    for (const char* table : {"Theme", "IDE", "Answer", "B2", "QUS", "Test"}) {
        if (out.first().split(',').contains(table))
            out << m_server.column(QStringLiteral("SELECT t::text FROM \"%1\" t ORDER BY \"ID\"").arg(table),
                                   db);
    }
    return out;
}

// The clinic's files onto a new server database and back into a new folder: every table, value for value
// and type for type, with its IDs; the files are only read; the server's IDs go on past the copied ones.
void TestMigrate::clinicGoesToServerAndBack()
{
    // The temporary folder is removed with everything in it when the test ends, whether it passes
    // or fails.
    QTemporaryDir clinic;
    QString made = makeClinic(clinic.path());
    QVERIFY2(made.isEmpty(), qPrintable(made));
    // Found without regard to case, as Kelvra finds them.
    QVERIFY(QDir(clinic.path()).rename("DB", "db"));
    // The other case is set before the sum and the dumps are taken, so both the program and the
    // test's own helpers have to find the files under it.
    QVERIFY(QDir(clinic.path()).rename("sample.mdb", "Sample.MDB"));
    // Taken before the program runs and compared right after it, so a single byte written into the
    // clinic's files would fail the test.
    const QByteArray before = fileBytesSum(clinic.path());
    // Read before the copy as well, so the way back is held against what the files held at the
    // start.
    QStringList original;
    for (const QString& name : DbFiles::all())
        original << dumpFile(ResolvePath(name, clinic.path()));

    const QString db = newDatabase();
    const Run to = migrate({"--to", uriOf(db), "--folder", clinic.path()});
    QVERIFY2(to.exitCode == 0, qPrintable(said(to)));
    // Checked before anything else is done with the folder, so a difference can come from the
    // program alone.
    QCOMPARE(fileBytesSum(clinic.path()), before);
    // The report: every table counted on both sides, the same sum.
    for (const char* line :
         {"Theme +1 +1 ", "IDE +3 +3 ", "Answer +2 +2 ", "B2 +2 +2 ", "QUS +205 +205 ", "Test +1 +1 ",
          "ItemTime +2 +2 ", "Administration +1 +1 ", "AdministrationAnswer +3 +3 ", "ClinicValue +1 +1 "})
        QVERIFY2(to.out.contains(QRegularExpression("\n" + QString::fromUtf8(line) + " *[0-9a-f]{64}\n")),
                 qPrintable(to.out));
    QVERIFY2(to.out.contains("Every table holds the same rows on both sides."), qPrintable(to.out));

    // On the server as the windows will read it: the flag a boolean, the logo's bytes, null apart from
    // empty, the IDs kept.
    QCOMPARE(m_server.column(
                 "SELECT \"ch1\"::text || ' ' || encode(\"Establishment_Logo\", 'hex') FROM \"Test\"", db),
             QStringList{"true " + logoBytes().toHex()});
    // ID 5 has an empty Tahsil and a null LName and so reads "5::<null>". Without the coalesce one
    // null would make the whole joined text null.
    QCOMPARE(m_server.column("SELECT \"ID\" || ':' || coalesce(\"Tahsil\", '<null>') || ':' || "
                             "coalesce(\"LName\", '<null>') FROM \"IDE\" ORDER BY \"ID\"",
                             db),
             (QStringList{"2:<null>:کريمي", "5::<null>", "7:<null>:ي ک ك ی"}));
    // The comma, the quote and the line break must have arrived as part of one value.
    QCOMPARE(m_server.column("SELECT \"Code\" FROM \"IDE\" WHERE \"ID\" = 5", db), QStringList{OddCode});
    QCOMPARE(m_server.column("SELECT \"Item\" || ':' || coalesce(\"Value\", '<null>') FROM \"AdministrationAnswer\" "
                             "ORDER BY \"ID\"",
                             db),
             (QStringList{"1:0", "102:<null>", "205:0"}));
    QCOMPARE(m_server.column("SELECT \"Mode\" || '|' || \"VerifiedBy\" FROM \"Administration\"", db),
             QStringList{"sheet|منشي"});
    // Item 9 was deleted and inserted again in makeClinic, so it carries 206 and not its first ID.
    QCOMPARE(m_server.column("SELECT \"ID\" FROM \"QUS\" WHERE \"code\" = '9'", db), QStringList{"206"});
    // The next examinee a workstation saves takes an ID past every one given.
    QCOMPARE(m_server.column("INSERT INTO \"IDE\" (\"Code\") VALUES ('new') RETURNING \"ID\"", db),
             QStringList{"12"});
    // The highest ID copied is 206, so the server must go on with 207.
    QCOMPARE(m_server.column("INSERT INTO \"QUS\" (\"code\") VALUES ('new') RETURNING \"ID\"", db),
             QStringList{"207"});
    // The two trial rows are removed so that the way back finds the clinic's rows alone. The
    // server's numbering does not step back with them, which is why the expected dump is adjusted
    // further down.
    QVERIFY(m_server.exec(
        {"DELETE FROM \"IDE\" WHERE \"Code\" = 'new'", "DELETE FROM \"QUS\" WHERE \"code\" = 'new'"}, db));

    QTemporaryDir back;
    // A folder that does not exist yet, with a space in its name: the program has to make it and
    // take the path whole.
    const QString folder = QDir(back.path()).filePath("clinic two");
    const Run from = migrate({"--from", uriOf(db), "--folder", folder});
    QVERIFY2(from.exitCode == 0, qPrintable(said(from)));
    QVERIFY2(from.out.contains("Every table holds the same rows on both sides."), qPrintable(from.out));
    // Filled in the same order of files as original, since the two lists are compared entry by
    // entry.
    QStringList copied;
    for (const QString& name : DbFiles::all())
        copied << dumpFile(ResolvePath(name, folder));
    // The IDs given meanwhile on the server, and taken back, are not given again by the files either.
    original.replaceInStrings(QRegularExpression("^sqlite_sequence\\|(\\d+)\\|text:494445\\|integer:3131$"),
                              "sqlite_sequence|\\1|text:494445|integer:3132");
    // Covers types, bytes, row numbers, schema versions and the highest IDs given in one
    // comparison, because dumpFile writes them all out.
    QCOMPARE(copied, original);
    // Only the four files: nothing of the work left beside them.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"DB", "kelvra.adz", "sample.mdb"}));
    // Kelvra starts on them as on its own, with nothing to tell.
    {
        // EnsureDatabaseFiles is given no folder and works on the current one. That is state of
        // the whole process, so it is put back before the checks, which leave the function when
        // they fail.
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder));
        QStringList notices;
        const Result start = EnsureDatabaseFiles(&notices);
        QDir::setCurrent(previous);
        QVERIFY2(start, qPrintable(start.message()));
        QCOMPARE(notices, QStringList{});
    }
    // Made as a first start makes them: the current schema and its version.
    QTemporaryDir fresh;
    // A new set of files serves as the measure, so this check needs no version number of its own
    // when the schema moves on.
    QVERIFY(MakeNewClinicFiles(fresh.path()));
    for (const QString& name : DbFiles::all())
        QCOMPARE(dumpFile(ResolvePath(name, folder)).first(),
                 dumpFile(ResolvePath(name, fresh.path())).first());
}

// Each row makes one small change to a freshly prepared database, in a different table, so a check
// that skipped one of these tables would let its row through.
void TestMigrate::nonEmptyServerRefused_data()
{
    QTest::addColumn<QString>("change"); // made on the server after a first start
    QTest::addColumn<QString>("table");  // named in the refusal

    QTest::newRow("an examinee") << "INSERT INTO \"IDE\" (\"Code\") VALUES ('1')"
                                 << "IDE";
    // No examinee goes with it, so a check that looked at the IDE table alone would take the
    // database for an empty one.
    QTest::newRow("answers without their examinee") << "INSERT INTO \"B2\" (\"Code\") VALUES ('1')"
                                                    << "B2";
    QTest::newRow("the clinic's name") << "UPDATE \"Theme\" SET \"Name\" = 'x'"
                                       << "Theme";
    // The number of rows stays the same here, so counting them is not enough; the contents have to
    // be compared with those of a first start.
    QTest::newRow("an item edited") << "UPDATE \"QUS\" SET \"QU\" = 'x' WHERE \"code\" = '205'"
                                    << "QUS";
    QTest::newRow("the logo flag set") << "UPDATE \"Test\" SET \"ch1\" = true"
                                       << "Test";
}

// A server database that already holds a clinic, however little of one: refused, and nothing written.
void TestMigrate::nonEmptyServerRefused()
{
    // PrepareServer makes the tables with their first rows, then the one change is applied.
    // Without the change the database would be as a first start leaves it, so the refusal is owed
    // to that change.
    QFETCH(QString, change);
    QFETCH(QString, table);
    QTemporaryDir clinic;
    const QString made = makeClinic(clinic.path());
    QVERIFY2(made.isEmpty(), qPrintable(made));
    const QString db = newDatabase();
    // A workstation's first start made the tables and their first rows.
    const ResultOf<ServerAddress> address = ParseServerUri(uriOf(db), "test");
    QVERIFY(address);
    const Result first = PrepareServer(address.value());
    QVERIFY2(first, qPrintable(first.message()));
    QVERIFY2(m_server.exec({change}, db), qPrintable(m_server.error()));
    // Read after the change, so the comparison at the end shows that the change itself has
    // survived too.
    const QStringList before = serverDump(db);

    // The clinic offered is a good one, so the reason for the refusal can lie in the server's
    // database alone.
    const Run run = migrate({"--to", uriOf(db), "--folder", clinic.path()});
    QVERIFY2(run.exitCode == 1, qPrintable(said(run)));
    QVERIFY2(run.err.contains("already holds a clinic") && run.err.contains("table " + table),
             qPrintable(said(run)));
    QCOMPARE(serverDump(db), before);
}

// The SQL is split at "; " by the test, so a value in it must not contain that pair of characters.
void TestMigrate::fileThatCannotGoRefused_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");

    // SQLite takes the number without complaint, but the server's field is a boolean, for which 2
    // has no counterpart.
    QTest::newRow("logo flag neither 0 nor 1") << DbFiles::Display << "UPDATE \"Test\" SET \"ch1\" = 2"
                                               << "ch1 holds the number 2, neither 0 nor 1";
    QTest::newRow("logo flag a text") << DbFiles::Display << "UPDATE \"Test\" SET \"ch1\" = 'yes'"
                                      << "ch1 holds text, neither 0 nor 1";
    // SQLite lets a text column hold bytes. ID 40 is free in makeClinic's rows, and the refusal
    // has to name the table, the ID and the field, so that the row can be found.
    QTest::newRow("bytes in a text field")
        << DbFiles::Examinees << "INSERT INTO \"IDE\" (\"ID\", \"Code\", \"FName\") VALUES (40, 'b', x'00ff')"
        << "table IDE, ID 40: FName holds bytes, not text";
    QTest::newRow("text in the logo")
        << DbFiles::Display << "UPDATE \"Test\" SET \"Establishment_Logo\" = 'picture'"
        << "Establishment_Logo holds text, not bytes";
    QTest::newRow("a field Kelvra does not make")
        << DbFiles::Examinees << "ALTER TABLE \"IDE\" ADD COLUMN \"Note\" TEXT"
        << "table IDE has a field Note";
    // Nothing but the version is changed, so the refusal must come from the number and not from a
    // difference in the tables.
    QTest::newRow("written by a newer Kelvra")
        << DbFiles::Examinees << "PRAGMA user_version = 99"
        << "DB/DB2.mdb was written by a newer Kelvra (schema version 99";
    QTest::newRow("a table missing") << DbFiles::Items << "DROP TABLE \"QUS\""
                                     << "no table QUS";
    // The index goes first because it would refuse the second row. The code is OddCode written
    // out, which makeClinic has already given to ID 5.
    QTest::newRow("two examinees under one code")
        << DbFiles::Examinees
        << "DROP INDEX \"IDE_Code\"; INSERT INTO \"IDE\" (\"ID\", \"Code\") VALUES (41, 'a,b\"c\nd')"
        << "more than one examinee has the code a,b\"c\nd";
}

// A file holding what the server's tables cannot take as it is: refused, naming it, and the server's
// database left as it was, without even the tables.
void TestMigrate::fileThatCannotGoRefused()
{
    QFETCH(QString, file);
    QFETCH(QString, sql);
    QFETCH(QString, message);
    QTemporaryDir clinic;
    const QString made = makeClinic(clinic.path());
    QVERIFY2(made.isEmpty(), qPrintable(made));
    // execOn prepares one statement at a time, so a row with two is taken apart here and run in
    // order.
    for (const QString& statement : sql.split("; ")) {
        const QString e = execOn(ResolvePath(file, clinic.path()), {{statement, {}}});
        QVERIFY2(e.isEmpty(), qPrintable(e));
    }
    // Taken after the damage was done, since it is the damaged file that must be left as it is.
    const QByteArray before = fileBytesSum(clinic.path());
    const QString db = newDatabase();
    const Run run = migrate({"--to", uriOf(db), "--folder", clinic.path()});
    QVERIFY2(run.exitCode == 1, qPrintable(said(run)));
    QVERIFY2(run.err.contains(message), qPrintable(said(run)));
    // One empty string is serverDump's answer for a database without tables, so the tables made
    // for the copy, if there were any, must be gone as well.
    QCOMPARE(serverDump(db), QStringList{""});
    QCOMPARE(fileBytesSum(clinic.path()), before);
}

// The first row has a single file under a name in capitals, which a search for the exact spelling
// would miss; the second has the full set.
void TestMigrate::filesAlreadyThereRefused_data()
{
    QTest::addColumn<QStringList>("present"); // files in the folder before, spelt as there
    QTest::newRow("one of the four, spelt otherwise") << QStringList{"SAMPLE.MDB"};
    QTest::newRow("all four") << QStringList{"DB/DB.mdb", "DB/DB2.mdb", "kelvra.adz", "sample.mdb"};
}

// New files only: a folder holding any of the four is refused, and what it holds stays as it was.
void TestMigrate::filesAlreadyThereRefused()
{
    QFETCH(QStringList, present);
    // The server gets a whole clinic first, so the way back could succeed and the refusal can only
    // come from the files in the folder.
    const QString db = newDatabase();
    {
        QTemporaryDir clinic;
        const QString made = makeClinic(clinic.path());
        QVERIFY2(made.isEmpty(), qPrintable(made));
        const Run to = migrate({"--to", uriOf(db), "--folder", clinic.path()});
        QVERIFY2(to.exitCode == 0, qPrintable(said(to)));
    }
    QTemporaryDir folder;
    // Made in both cases, since a file under DB cannot be opened for writing before its folder
    // exists.
    QDir().mkpath(folder.filePath("DB"));
    for (const QString& name : present) {
        QFile f(folder.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Not a database at all: if the program wrote to the file or replaced it, the text would
        // not be read back the same.
        f.write("the clinic's own");
    }
    const QStringList entries =
        QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const Run run = migrate({"--from", uriOf(db), "--folder", folder.path()});
    QVERIFY2(run.exitCode == 1, qPrintable(said(run)));
    // The message has to give each file as it is spelt in the folder, SAMPLE.MDB in the first
    // case.
    for (const QString& name : present)
        QVERIFY2(run.err.contains(name) && run.err.contains("already there"), qPrintable(said(run)));
    // Hidden entries are listed too, so a working folder left behind by the refused run would
    // show.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entries);
    for (const QString& name : present) {
        QFile f(folder.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("the clinic's own"));
    }
}

// A server database Kelvra never used gives no files, and gets no tables.
void TestMigrate::serverWithoutClinicRefused()
{
    const QString db = newDatabase();
    QTemporaryDir folder;
    // Not created by the test. The check below holds whether the program made no folder or left an
    // empty one, as both list no entries.
    const QString target = folder.filePath("new");
    const Run run = migrate({"--from", uriOf(db), "--folder", target});
    QVERIFY2(run.exitCode == 1, qPrintable(said(run)));
    QVERIFY2(run.err.contains("holds no clinic") && run.err.contains(db), qPrintable(said(run)));
    QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
    // The way from the server must not prepare a database as a first start would: no tables may
    // appear.
    QCOMPARE(serverDump(db), QStringList{""});
}

// A clinic whose files Kelvra has not yet brought to the current version lacks the tables a later upgrade
// makes: they go to the server empty, and the rest as ever.
void TestMigrate::clinicOfEarlierVersionGoes()
{
    QTemporaryDir clinic;
    QString made = makeClinic(clinic.path());
    QVERIFY2(made.isEmpty(), qPrintable(made));
    const QString db2 = ResolvePath(DbFiles::Examinees, clinic.path());
    // Taking the two tables out and setting the version back gives a file of an earlier version,
    // while the three examinees stay in place.
    QList<std::pair<QString, QVariantList>> older{{"DROP TABLE \"SecondEntry\"", {}},
                                                  {"DROP TABLE \"Verification\"", {}},
                                                  {"PRAGMA user_version = 1", {}}};
    QVERIFY(execOn(db2, older).isEmpty());
    const QString db = newDatabase();
    const Run to = migrate({"--to", uriOf(db), "--folder", clinic.path()});
    QVERIFY2(to.exitCode == 0, qPrintable(said(to)));
    QVERIFY2(to.out.contains("IDE: 3 rows copied"), qPrintable(said(to)));
    // The table exists on the server although the file had none: a count of 0 comes back, where a
    // missing table would give an error.
    QCOMPARE(m_server.column("SELECT count(*) FROM \"SecondEntry\"", db), QStringList{"0"});
    QCOMPARE(m_server.column("SELECT count(*) FROM \"IDE\"", db), QStringList{"3"});
}

// ID 90000 lies far above the filled IDs, which end at 3099, so in the order of IDs the bad row
// comes after the others. Its bytes stand in column 103, the first item of B2.
void TestMigrate::largeClinicStreamedWhole_data()
{
    QTest::addColumn<QString>("bad");     // a statement leaving a row the server cannot take last in B2
    QTest::addColumn<QString>("message"); // the refusal, when there is one
    QTest::newRow("every row goes") << QString() << QString();
    QTest::newRow("the last answer row cannot go")
        << "INSERT INTO \"B2\" (\"ID\", \"Code\", \"103\") VALUES (90000, 'last', x'0a00')"
        << "table B2, ID 90000: 103 holds bytes, not text";
}

// A clinic of thousands of examinees and a logo of a megabyte: the rows stream to the server and back in
// many pieces, a row of the logo larger than any one of them, and come back value for value; a row that
// cannot go, after megabytes of rows went, leaves the server's database as it was.
void TestMigrate::largeClinicStreamedWhole()
{
    QFETCH(QString, bad);
    QFETCH(QString, message);
    QTemporaryDir clinic;
    const QString made = makeClinic(clinic.path());
    QVERIFY2(made.isEmpty(), qPrintable(made));
    // Counts from 100 to 3099, so each INSERT built on it adds 3000 rows, with IDs clear of the
    // few that makeClinic gave.
    const QString numbers = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n "
                                           "WHERE i < 3099) ");
    // LName is null for every third number and empty for the others. Between 100 and 3099 there
    // are 1000 multiples of 3, which gives the 1000 nulls and 2000 empty texts expected on the
    // server.
    QList<std::pair<QString, QVariantList>> fill{
        {numbers + "INSERT INTO \"IDE\" (\"ID\", \"Code\", \"FName\", \"LName\", \"Date\", "
                   "\"Group\") SELECT i, 'کد-' || i, 'نام ' || i, CASE WHEN i % 3 = 0 THEN NULL ELSE '' END, "
                   "'1402/01/' || (i % 30 + 1), 'B' FROM n",
         {}}};
    for (const auto& [table, first, last] :
         {std::tuple{QStringLiteral("Answer"), 1, 102}, std::tuple{QStringLiteral("B2"), 103, 205}}) {
        QStringList columns{"\"ID\"", "\"Code\""};
        QStringList values{"i", "'کد-' || i"};
        for (int item = first; item <= last; ++item) {
            columns << QStringLiteral("\"%1\"").arg(item);
            // With i = 100, item 1 gives 101: 101 % 11 is 2, so it is answered, and 101 % 7 gives
            // "3". Item 10 gives 110, a multiple of 11, and stays null. The cast keeps answers as
            // text.
            values << QStringLiteral("CASE WHEN (i + %1) % 11 = 0 THEN NULL ELSE CAST((i + %1) % 7 AS TEXT) END")
                          .arg(item);
        }
        fill << std::pair{numbers + QStringLiteral("INSERT INTO \"%1\" (%2) SELECT %3 FROM n")
                                        .arg(table, columns.join(','), values.join(',')),
                          QVariantList{}};
    }
    // Added after the filling statements, so the thousands of good rows are there before it.
    if (!bad.isEmpty())
        fill << std::pair{bad, QVariantList{}};
    QString e = execOn(ResolvePath(DbFiles::Examinees, clinic.path()), fill);
    QVERIFY2(e.isEmpty(), qPrintable(e));
    QByteArray logo;
    // The pattern shifts by one with each block of 256 bytes: byte 0 is 0 and byte 256 is 1.
    // Neighbouring blocks thus differ, and two of them swapped would show.
    for (int i = 0; i < 1024 * 1024; ++i)
        logo.append(char((i * 7 + i / 256) % 256));
    e = execOn(ResolvePath(DbFiles::Display, clinic.path()),
               {{QStringLiteral("UPDATE \"Test\" SET \"Establishment_Logo\" = ?"), {logo}}});
    QVERIFY2(e.isEmpty(), qPrintable(e));
    QStringList original;
    for (const QString& name : DbFiles::all())
        original << dumpFile(ResolvePath(name, clinic.path()));

    const QString db = newDatabase();
    const Run to = migrate({"--to", uriOf(db), "--folder", clinic.path()});
    // The bad row ends the test here: the refusal must name it, and the server must be without
    // tables, although rows had gone before it.
    if (!bad.isEmpty()) {
        QVERIFY2(to.exitCode == 1, qPrintable(said(to)));
        QVERIFY2(to.err.contains(message), qPrintable(said(to)));
        QCOMPARE(serverDump(db), QStringList{""});
        return;
    }
    QVERIFY2(to.exitCode == 0, qPrintable(said(to)));
    // The 3000 rows filled in come on top of makeClinic's 3 examinees and 2 rows in each answer
    // table.
    for (const char* line : {"IDE +3003 +3003 ", "Answer +3002 +3002 ", "B2 +3002 +3002 ", "Test +1 +1 "})
        QVERIFY2(to.out.contains(QRegularExpression("\n" + QString::fromUtf8(line) + " *[0-9a-f]{64}\n")),
                 qPrintable(to.out));
    // The server reckons the sum itself, so the megabyte is compared without being fetched as
    // text.
    QCOMPARE(m_server.column("SELECT md5(\"Establishment_Logo\") FROM \"Test\"", db),
             QStringList{QString::fromLatin1(QCryptographicHash::hash(logo, QCryptographicHash::Md5).toHex())});
    // Null apart from empty, in the streamed rows as in the files.
    QCOMPARE(m_server.column("SELECT count(*) FILTER (WHERE \"LName\" IS NULL) || ' ' || count(*) FILTER "
                             "(WHERE \"LName\" = '') FROM \"IDE\" WHERE \"ID\" >= 100",
                             db),
             QStringList{"1000 2000"});

    QTemporaryDir back;
    // The folder exists already but is empty, unlike in clinicGoesToServerAndBack, where the
    // program had to make it.
    const Run from = migrate({"--from", uriOf(db), "--folder", back.path()});
    QVERIFY2(from.exitCode == 0, qPrintable(said(from)));
    QStringList copied;
    for (const QString& name : DbFiles::all())
        copied << dumpFile(ResolvePath(name, back.path()));
    // No adjustment of the highest IDs is needed here, since nothing was inserted on the server
    // between the two copies.
    QCOMPARE(copied, original);
}

// The rows cover each point at which the move can stop, from none of the four files in place to
// all of them, and one case in which the files still to be moved are lost.
void TestMigrate::moveKilledBetweenRenamesFinishedByRerun_data()
{
    QTest::addColumn<int>("placed");       // files in their places when the move is killed
    QTest::addColumn<bool>("hiddenGone");  // the hidden folder they come from removed before the rerun
    QTest::newRow("before the first") << 0 << false;
    QTest::newRow("after one") << 1 << false;
    QTest::newRow("after two") << 2 << false;
    QTest::newRow("after three") << 3 << false;
    QTest::newRow("after the last") << 4 << false;
    // Two files are in place and the other two are gone with the folder, so the move cannot be
    // finished from what is on disk; the server still has the clinic, so it can be copied again.
    QTest::newRow("after two, the hidden folder gone") << 2 << true;
}

// kelvra-migrate --from killed between the renames that put the four files in place: Kelvra does not start
// on the half clinic (and makes nothing there), and a rerun finishes the move, or undoes it and copies
// afresh when the hidden folder is gone; either way the files are those a whole move makes.
void TestMigrate::moveKilledBetweenRenamesFinishedByRerun()
{
    QFETCH(int, placed);
    QFETCH(bool, hiddenGone);
    const QString db = newDatabase();
    {
        QTemporaryDir clinic;
        const QString made = makeClinic(clinic.path());
        QVERIFY2(made.isEmpty(), qPrintable(made));
        const Run to = migrate({"--to", uriOf(db), "--folder", clinic.path()});
        QVERIFY2(to.exitCode == 0, qPrintable(said(to)));
    }
    QTemporaryDir base;
    // An undisturbed run gives the files to compare with, taken from the same database as the
    // interrupted one.
    const QString whole = QDir(base.path()).filePath("whole");
    const Run wholeRun = migrate({"--from", uriOf(db), "--folder", whole});
    QVERIFY2(wholeRun.exitCode == 0, qPrintable(said(wholeRun)));
    QStringList expected;
    for (const QString& name : DbFiles::all())
        expected << dumpFile(ResolvePath(name, whole));

    const QString folder = QDir(base.path()).filePath("clinic");
    // A helper program makes the move and halts after the given number of files, since the moment
    // between two renames cannot be hit from outside with a plain run.
    QProcess mover;
    mover.start(QStringLiteral(KELVRA_MOVER), {uriOf(db), folder, QString::number(placed)});
    QVERIFY(mover.waitForReadyRead(60000));
    // The line tells that the helper has reached its stopping point. Killing it before that would
    // leave a folder in an unknown state.
    QCOMPARE(mover.readLine(), QByteArray("stopped\n"));
    // Kills outright, so the helper gets no chance to tidy up, as when the machine fails.
    mover.kill();
    QVERIFY(mover.waitForFinished(60000));
    // Lists the folder and, since a listing does not go into subfolders, the files under DB as
    // well; two of the four belong there.
    const auto entries = [&folder] {
        QStringList all = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& e : QDir(QDir(folder).filePath("DB")).entryList(QDir::Files | QDir::Hidden))
            all << "DB/" + e;
        return all;
    };
    const QStringList left = entries();
    // This marker is how a later start or rerun knows that a move was under way. It must be there
    // even when no file or all four are in place.
    QVERIFY2(left.contains(".kelvra-migrate-moving"), qPrintable(left.join(' ')));
    int inPlace = 0;
    for (const QString& name : DbFiles::all())
        inPlace += QFileInfo::exists(ResolvePath(name, folder)) ? 1 : 0;
    // Confirms that the helper stopped where it was told to; otherwise the row would test another
    // point than its name says.
    QCOMPARE(inPlace, placed);

    {
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder));
        const Result start = EnsureDatabaseFiles();
        QDir::setCurrent(previous);
        // The message must lead the user on: it names the marker and the command that completes
        // the move.
        QVERIFY(!start);
        QVERIFY2(start.message().contains(".kelvra-migrate-moving") && start.message().contains("kelvra-migrate --from"),
                 qPrintable(start.message()));
        // The start must not have filled the gaps with new, empty files, which would mix with the
        // clinic's own.
        QCOMPARE(entries(), left);
    }

    // Removes the hidden folder and spares the marker, which bears the same beginning of name, so
    // the rerun knows of the move but has no files left to finish it with.
    if (hiddenGone) {
        for (const QString& e : left) {
            if (e.startsWith(".kelvra-migrate-") && e != ".kelvra-migrate-moving")
                QVERIFY(QDir(QDir(folder).filePath(e)).removeRecursively());
        }
    }
    const Run rerun = migrate({"--from", uriOf(db), "--folder", folder});
    QVERIFY2(rerun.exitCode == 0, qPrintable(said(rerun)));
    // The output tells which way was taken, which the files alone could not show, as they are the
    // same in both.
    QVERIFY2(rerun.out.contains(hiddenGone ? "undid the move" : "finished the move"), qPrintable(said(rerun)));
    QStringList copied;
    for (const QString& name : DbFiles::all())
        copied << dumpFile(ResolvePath(name, folder));
    QCOMPARE(copied, expected);
    // The marker and the hidden folder must be gone too, or Kelvra would go on refusing to start.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"DB", "kelvra.adz", "sample.mdb"}));
}

// The messages are parts of what is expected on standard error. The word S3cret stands for a
// password in the rows below, and badArguments checks that it is not repeated in either stream.
void TestMigrate::badArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    const QString uri = QStringLiteral("postgresql://clinic@127.0.0.1:1/kelvra");
    QTest::newRow("nothing") << QStringList{} << "--to or --from is required";
    QTest::newRow("--to without its URI") << QStringList{"--to"} << "--to needs a value";
    QTest::newRow("both ways") << QStringList{"--to", uri, "--from", uri} << "cannot be given together";
    // The second one is written with an equals sign, so both spellings must count as the same
    // option.
    QTest::newRow("--to twice") << QStringList{"--to", uri, "--to=" + uri} << "--to given twice";
    QTest::newRow("--from without a folder") << QStringList{"--from", uri} << "--from needs --folder";
    QTest::newRow("an unknown option") << QStringList{"--to", uri, "--force"} << "unknown option: --force";
    // A stray word may be a password typed in the wrong place, so the message must report it
    // without quoting it.
    QTest::newRow("a stray word") << QStringList{"--to", uri, "S3cret"} << "unexpected argument";
    QTest::newRow("a password in the URI")
        << QStringList{"--to", "postgresql://clinic:S3cret@h/kelvra"} << "carries a password";
    QTest::newRow("a password as a parameter")
        << QStringList{"--from", "postgresql://h/kelvra?password=S3cret", "--folder", "x"}
        << "carries a password";
    // The URI is refused for its scheme, and the message must still not show the password inside
    // it.
    QTest::newRow("another engine") << QStringList{"--to", "mysql://clinic:S3cret@h/kelvra"}
                                    << "not a postgresql:// URI";
    QTest::newRow("a port that is no number")
        << QStringList{"--to", "postgresql://h/kelvra?port=abc"} << "not written as postgresql://";
}

// Exit 2, the reason and the usage line on standard error, nothing reached, a password never repeated.
void TestMigrate::badArguments()
{
    // Code 2 keeps a wrong command line apart from a refusal of the clinic, which gives 1.
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Run run = migrate(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message), qPrintable(said(run)));
    QVERIFY2(run.err.contains("usage: kelvra-migrate --to URI"), qPrintable(said(run)));
    QVERIFY2(!run.err.contains("S3cret") && !run.out.contains("S3cret"), qPrintable(said(run)));

    // Help that was asked for is no error: it goes to standard output with code 0, where the usage
    // line above goes to standard error.
    const Run help = migrate({"--help"});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.startsWith("usage: kelvra-migrate"));
}

// Each pair differs in one respect that a careless sum would miss, such as the type of a cell, the
// border between two fields or the order of the rows.
void TestMigrate::sumsTellRowsApart_data()
{
    QTest::addColumn<QList<Row>>("first");
    QTest::addColumn<QList<Row>>("second");

    const auto row = [](qint64 id, QVector<Cell> cells) { return Row{id, cells}; };
    const Cell a = Cell::ofText("a");
    // A text cell made from a null QString still counts as an empty text; only Cell::null() is a
    // null.
    QTest::newRow("null and empty") << QList<Row>{row(1, {Cell::null()})}
                                    << QList<Row>{row(1, {Cell::ofText(QString())})};
    QTest::newRow("text and its bytes")
        << QList<Row>{row(1, {Cell::ofText("ab")})} << QList<Row>{row(1, {Cell::ofBytes("ab")})};
    // Both rows read "ab" when their cells are strung together, so the sum has to take in where
    // each cell ends.
    QTest::newRow("a value moved between fields")
        << QList<Row>{row(1, {Cell::ofText("ab"), Cell::ofText("")})}
        << QList<Row>{row(1, {Cell::ofText("a"), Cell::ofText("b")})};
    QTest::newRow("another ID") << QList<Row>{row(1, {a})} << QList<Row>{row(2, {a})};
    // The sum depends on the order of the rows, so both sides of a copy have to be read in the
    // same order, or equal tables would be reported as different.
    QTest::newRow("rows in another order") << QList<Row>{row(1, {a}), row(2, {Cell::ofText("b")})}
                                           << QList<Row>{row(2, {Cell::ofText("b")}), row(1, {a})};
    QTest::newRow("a row more") << QList<Row>{row(1, {a})} << QList<Row>{row(1, {a}), row(2, {a})};
    QTest::newRow("the flag") << QList<Row>{row(1, {Cell::ofInteger(0)})}
                              << QList<Row>{row(1, {Cell::ofInteger(1)})};
    // The lengths are given because the bytes start with a NUL, at which a plain literal would be
    // cut to nothing and both cells would be equal.
    QTest::newRow("one byte of the logo") << QList<Row>{row(1, {Cell::ofBytes(QByteArray("\x00\x01", 2))})}
                                          << QList<Row>{row(1, {Cell::ofBytes(QByteArray("\x00\x02", 2))})};
    // The two words look alike but begin with different code points for the letter kaf. Text must
    // be summed as it is stored, without being brought to one form first.
    QTest::newRow("a Persian letter's form")
        << QList<Row>{row(1, {Cell::ofText("کي")})} << QList<Row>{row(1, {Cell::ofText("كي")})};
}

// Two different sets of rows never give one sum; the same rows always do.
void TestMigrate::sumsTellRowsApart()
{
    QFETCH(QList<Row>, first);
    QFETCH(QList<Row>, second);
    // Both sets are summed under the same table name, so a difference can come from the rows
    // alone. Each call starts a new summer, with nothing carried over from the one before.
    const auto sumOf = [](const QList<Row>& rows) {
        TableSummer summer("T");
        for (const Row& r : rows)
            summer.add(r);
        return summer.sum();
    };
    QVERIFY(sumOf(first).sha256 != sumOf(second).sha256);
    QCOMPARE(sumOf(first).sha256, sumOf(first).sha256);
    QVERIFY(!CompareSums({sumOf(first)}, {sumOf(second)}, "files", "server").same);
    // The opposite check: a comparison that answered "different" to everything would pass the line
    // above but not this one.
    QVERIFY(CompareSums({sumOf(second)}, {sumOf(second)}, "files", "server").same);
}

// The printed report: both sides' counts and sums of every table, the table that differs marked.
void TestMigrate::reportShowsDifference()
{
    // Takes the table's name as well, since the report prints it and compares the sums table by
    // table.
    const auto sum = [](const QString& table, QList<Row> rows) {
        TableSummer summer(table);
        for (const Row& r : rows)
            summer.add(r);
        return summer.sum();
    };
    const TableSum theme = sum("Theme", {Row{1, {Cell::ofText("1")}}});
    const TableSum ide = sum("IDE", {Row{1, {Cell::ofText("x")}}, Row{2, {Cell::null()}}});
    // Differs from ide in one cell, an empty text in place of a null. Both have two rows, so the
    // counts agree and the sums alone tell them apart.
    const TableSum ideChanged = sum("IDE", {Row{1, {Cell::ofText("x")}}, Row{2, {Cell::ofText("")}}});
    const TableSum ideShort = sum("IDE", {Row{1, {Cell::ofText("x")}}});
    const Comparison c = CompareSums({theme, ide}, {theme, ideChanged}, "files", "server");
    QVERIFY(!c.same);
    const QStringList lines = c.report.split('\n');
    // A heading, a line for each of the two tables and the verdict. A line break at the end would
    // make a fifth, empty entry.
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines.at(0).startsWith("table        files    server  SHA-256"), qPrintable(c.report));
    // Where the sides agree, the sum is printed once; where they differ, as in the next line, both
    // are printed with the name of their side.
    QCOMPARE(lines.at(1), "Theme            1         1  " + theme.sha256.toHex());
    QCOMPARE(lines.at(2), QStringLiteral("IDE              2         2  files %1, server %2  DIFFERENT")
                              .arg(QString::fromLatin1(ide.sha256.toHex()),
                                   QString::fromLatin1(ideChanged.sha256.toHex())));
    QCOMPARE(lines.at(3), "The files and the server do not hold the same rows.");
    // The sides' names are swapped here to show that they come from the arguments and stand in the
    // order given. The counts differ this time, 2 against 1.
    const Comparison shorter = CompareSums({theme, ide}, {theme, ideShort}, "server", "files");
    QVERIFY2(shorter.report.contains(QStringLiteral("IDE              2         1  server ")),
             qPrintable(shorter.report));
    // A table that one side lacks altogether counts as a difference, although the table they share
    // has the same sum.
    QVERIFY(!CompareSums({theme, ide}, {theme}, "files", "server").same);
}

// Makes a main with a QCoreApplication and no windows, so the test runs without a display while
// processes and database drivers still have the application object they rely on.
QTEST_GUILESS_MAIN(TestMigrate)
#include "test_migrate.moc"
