/*
 * Checks how the program picks its store and prepares a PostgreSQL server, from the text of a URI
 * to a started program. The early tests need no database: they give ChooseStore an environment
 * value and an ini file and look at the address or the refusal. The later ones make a new database
 * on a server shared by the run, pass its address to PrepareServer or EnsureServerSchema, and read
 * the result back through the server's own helper. The last ones start separate programs, since
 * ending a process cannot be tried from inside the test. Tests that change environment variables
 * do so through scoped objects.
 */
#include "Catalogue.h"
#include "PgServer.h"
#include "ScopedVariable.h"
#include "ServerSchema.h"
#include "StoreChoice.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

// The clinic's tables on a PostgreSQL server: which store a start chooses, the tables a first start makes,
// workstations starting together, and a server that is not there. Against a server of the test's own.
class TestServerStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void choosesStore_data();
    void choosesStore();
    void refusesUri_data();
    void refusesUri();
    void firstStartMakesTablesAndRows();
    void boundValuesComeBackAsWritten();
    void secondExamineeWithSameCodeRefused();
    void workstationsStartingTogetherAllSucceed();
    void passwordComesFromPasswordFile();
    void serviceFileNamesTheServer();
    void unreachableServerNamed_data();
    void unreachableServerNamed();
    void programWithServerChosen_data();
    void programWithServerChosen();
    void readingApartEndsWithTheProgram();

private:
    // A new empty database owned by a role of the tests, reached through the socket.
    QString newDatabase();
    // Turns a URI of the test's own into an address and expects it to parse; URIs meant to be
    // refused go through choose() instead.
    ServerAddress addressOf(const QString& uri);

    PgServer m_server;
    // Counts up through the whole run, so each database name is new on the shared server.
    int m_databases = 0;
};

namespace {
const QString Role = QStringLiteral("kelvra_clinic");
// Stands wherever a URI carries something that must not be repeated, so one search of a message
// for this text shows whether it leaked.
const QString Secret = QStringLiteral("S3cret-pw");

QString ini(const QString& uri)
{
    return QStringLiteral("[database]\nuri=%1\n").arg(uri);
}

// Runs ChooseStore on an ini file in a temporary folder. A null iniText leaves the file out,
// though its path is still passed on, so the missing file itself is tried. The file object closes
// at the end of the inner block, which puts the text on disk before ChooseStore reads it.
ResultOf<StoreChoice> choose(const QByteArray& environment, const QString& iniText)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(StoreSetting::IniFileName);
    if (!iniText.isNull()) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return Result::failure(QStringLiteral("cannot write the ini"));
        f.write(iniText.toUtf8());
    }
    return ChooseStore(environment, path);
}


// Gives the expected item texts from the program's own resource. Text ending in a line break
// splits into one part too many, "a\nb\n" giving "a", "b" and an empty part, so an empty last part
// is dropped. If the resource cannot be opened the list is empty and the comparison with the table
// fails.
QStringList itemLines()
{
    QFile f(QStringLiteral(":/items/items.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
} // namespace

// Skipping here skips the whole class when the server programs are not installed; a missing driver
// or a server that will not start is a failure.
void TestServerStore::initTestCase()
{
    if (!PgServer::installed())
        QSKIP(qPrintable(QStringLiteral("PostgreSQL 15 server programs not installed in %1; "
                                        "scripts/setup.sh --tests installs them")
                             .arg(PgServer::programDir())));
    QVERIFY2(QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")),
             "Qt's PostgreSQL driver is missing (libqt6sql6-psql, installed by scripts/setup.sh)");
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

// A failure is printed and the name returned all the same, so the test goes on to fail where it
// connects, with the server's own error already in the output.
QString TestServerStore::newDatabase()
{
    const QString name = QStringLiteral("clinic_%1").arg(++m_databases);
    if (!m_server.createDatabase(name, Role))
        qWarning("%s", qPrintable(m_server.error()));
    return name;
}

ServerAddress TestServerStore::addressOf(const QString& uri)
{
    const ResultOf<ServerAddress> address = ParseServerUri(uri, QStringLiteral("test"));
    // QVERIFY cannot be used here, as it leaves the function with a plain return and this one has
    // to return an address. The warning keeps the reason in the output.
    if (!address)
        qWarning("%s", qPrintable(address.message()));
    return address.value();
}

void TestServerStore::choosesStore_data()
{
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QString>("iniText"); // null: no ini file
    QTest::addColumn<bool>("onServer");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("option"); // one key='value' the driver is given

    const QString clinic = ini("postgresql://clinic@db.clinic.lan:5433/kelvra?sslmode=require");
    // A port of -1 means that none was given. In the rows that choose the files, the columns after
    // onServer are fillers, since the test returns before it reads them.
    QTest::newRow("nothing set: the files") << QByteArray() << QString() << false << "" << -1 << ""
                                            << ""
                                            << "";
    // The key counts in its own section alone: a uri under [other] does not choose a server.
    QTest::newRow("ini without the key") << QByteArray() << "[other]\nuri=postgresql://h/db\n"
                                         << false << "" << -1 << ""
                                         << ""
                                         << "";
    // A variable that is set but empty is treated as one that is not set, so the ini still
    // decides.
    QTest::newRow("empty environment leaves the ini")
        << QByteArray("") << clinic << true << "db.clinic.lan" << 5433 << "kelvra"
        << "clinic"
        << "sslmode='require'";
    // Both places name a server here, and host, database and user all come from the environment.
    QTest::newRow("environment wins")
        << QByteArray("postgres://desk@10.0.0.5/other") << clinic << true << "10.0.0.5" << -1 << "other"
        << "desk"
        << "";
    // A slash cannot stand in the host part of a URI, so the directory is written with %2F. A host
    // beginning with a slash is what libpq takes for a socket directory.
    QTest::newRow("socket directory in place of the host")
        << QByteArray("postgresql://desk@%2Fvar%2Frun%2Fpostgresql:5432/kelvra") << QString() << true
        << "/var/run/postgresql" << 5432 << "kelvra"
        << "desk"
        << "";
    QTest::newRow("socket directory from the ini")
        << QByteArray() << ini("postgresql://desk@%2Ftmp%2Fpg/kelvra") << true << "/tmp/pg" << -1 << "kelvra"
        << "desk"
        << "";
    // With nothing between the slashes, host and port come from the parameters and end up in the
    // same fields as if they stood in front. The %20 shows that parameter values are decoded too.
    QTest::newRow("socket directory as a parameter")
        << QByteArray("postgresql:///kelvra?host=/tmp/pg%20sock&port=6000") << QString() << true
        << "/tmp/pg sock" << 6000 << "kelvra"
        << ""
        << "";
    // The other fields stay unset so that libpq can fill them from its service file; a default put
    // in here would override what the file says.
    QTest::newRow("service file") << QByteArray("postgresql:///?service=clinic") << QString() << true << ""
                                  << -1 << ""
                                  << ""
                                  << "service='clinic'";
    // The escapes are UTF-8 bytes, two to each Persian letter, and have to be decoded together as
    // text. One byte at a time they would give other letters.
    QTest::newRow("names percent-decoded")
        << QByteArray("postgresql://%D9%85%D8%B7%D8%A8@h/%DA%A9%D9%84%D9%8A%D9%86%D9%8A%DA%A9") << QString()
        << true << "h" << -1 << QStringLiteral("کلينيک") << QStringLiteral("مطب") << "";
    // The URI gives no limit, so one of 5 seconds is added; libpq by itself would wait as long as
    // the system lets it.
    QTest::newRow("bounded wait for the server")
        << QByteArray("postgresql://h/db") << QString() << true << "h" << -1 << "db"
        << ""
        << "connect_timeout='5'";
    QTest::newRow("own wait kept") << QByteArray("postgresql://h/db?connect_timeout=2") << QString() << true
                                   << "h" << -1 << "db"
                                   << ""
                                   << "connect_timeout='2'";
    // The quote inside the value gets a backslash, because the value is put between single quotes
    // for the driver: it's becomes 'it\'s'.
    QTest::newRow("quote in a value")
        << QByteArray("postgresql://h/db?application_name=it's") << QString() << true << "h" << -1 << "db"
        << ""
        << "application_name='it\\'s'";
}

void TestServerStore::choosesStore()
{
    QFETCH(QByteArray, environment);
    QFETCH(QString, iniText);
    QFETCH(bool, onServer);
    const ResultOf<StoreChoice> choice = choose(environment, iniText);
    QVERIFY2(choice, qPrintable(choice.message()));
    QCOMPARE(choice.value().onServer, onServer);
    if (!onServer)
        return;
    const ServerAddress& server = choice.value().server;
    // QTEST compares with the data column named in its second argument, so those columns need no
    // QFETCH of their own.
    QTEST(server.host, "host");
    QTEST(server.port, "port");
    QTEST(server.database, "database");
    QTEST(server.user, "user");
    QFETCH(QString, option);
    // Splitting at semicolons is sound because a value that contains one is refused, as a row of
    // refusesUri_data shows.
    const QStringList options = server.options.split(QLatin1Char(';'));
    if (!option.isEmpty())
        QVERIFY2(options.contains(option), qPrintable(server.options));
    // Exactly one wait, the URI's own when it gives one.
    QCOMPARE(options.filter(QStringLiteral("connect_timeout=")).size(), 1);
}

// Each row gives a URI that has to be refused, the place it was written, and a word the message
// must contain. Rows without an ini show the environment variable named as the source, and the
// others the ini file.
void TestServerStore::refusesUri_data()
{
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QString>("iniText");
    QTest::addColumn<QString>("source"); // named in the message
    QTest::addColumn<QString>("said");

    const QString password = QStringLiteral("گذرواژه");
    QTest::newRow("password in the ini")
        << QByteArray() << ini("postgresql://clinic:" + Secret + "@h/db") << "Kelvra.ini" << password;
    QTest::newRow("password in the environment")
        << ("postgresql://clinic:" + Secret + "@h/db").toUtf8() << QString() << "KELVRA_DATABASE" << password;
    QTest::newRow("password as a parameter")
        << ("postgresql://h/db?password=" + Secret).toUtf8() << QString() << "KELVRA_DATABASE" << password;
    // The password of the client's key is refused in the same way as the role's own.
    QTest::newRow("key password as a parameter")
        << QByteArray() << ini("postgresql://h/db?sslpassword=" + Secret) << "Kelvra.ini" << password;
    QTest::newRow("another engine") << ("mysql://clinic:" + Secret + "@h/db").toUtf8() << QString()
                                    << "KELVRA_DATABASE"
                                    << "postgresql://";
    // libpq would accept this form, but the program takes URIs alone, and the message says how one
    // begins.
    QTest::newRow("key=value text") << ("host=h dbname=db password=" + Secret).toUtf8() << QString()
                                    << "KELVRA_DATABASE"
                                    << "postgresql://";
    // Ports end at 65535, so 99999 spoils the URI as a whole, and the message is again the one
    // about its form.
    QTest::newRow("port out of range")
        << QByteArray("postgresql://h:99999/db") << QString() << "KELVRA_DATABASE"
        << "postgresql://";
    // The port's text is the value that must not be repeated, so the message can name the
    // parameter but not what was written in it.
    QTest::newRow("port that is no number")
        << ("postgresql://h/db?port=" + Secret).toUtf8() << QString() << "KELVRA_DATABASE"
        << QStringLiteral("پورت");
    // The URI holds %3B and the semicolon appears once it is decoded, so the check has to look at
    // the decoded value. Left in, it would end the option early in the driver's list.
    QTest::newRow("semicolon the driver would split at")
        << ("postgresql://h/db?application_name=" + Secret + "%3Bb").toUtf8() << QString() << "KELVRA_DATABASE"
        << ";";
    // libpq would read these names as parameters of their own, the password among them.
    const QString parameters = QStringLiteral("پارامترهاي اتصال");
    // Decoded, %3D is an equals sign and %20 a blank, so the database name becomes a list of
    // parameters. A check for a password in the usual places of the URI would not find this one.
    QTest::newRow("parameters as the database name")
        << ("postgresql://h/dbname%3Dclinic%20password%3D" + Secret).toUtf8() << QString() << "KELVRA_DATABASE"
        << parameters;
    QTest::newRow("parameters as the dbname parameter")
        << QByteArray() << ini("postgresql://h/db?dbname=clinic%20password%3D" + Secret) << "Kelvra.ini"
        << parameters;
    // Here the name decodes to a whole URI with a role and password in it, through %3A for the
    // colon, %2F for the slash and %40 for the at sign.
    QTest::newRow("a URI as the database name")
        << ("postgresql://h/?dbname=postgresql%3A%2F%2Fclinic%3A" + Secret + "%40h%2Fdb").toUtf8() << QString()
        << "KELVRA_DATABASE" << parameters;
    // The first colon is written plainly and the rest is encoded, and the scheme is the short
    // postgres. Together they still decode to a URI, so the check must know both schemes.
    QTest::newRow("a short URI as the database name")
        << QByteArray() << ini("postgresql://h/postgres:%2F%2Fclinic%3A" + Secret + "%40h%2Fdb") << "Kelvra.ini"
        << parameters;
    QTest::newRow("parameter no server knows")
        << QByteArray() << ini("postgresql://h/db?Bad-Key=1") << "Kelvra.ini"
        << "Bad-Key";
}

// Refused before anything is reached, saying where the URI was written and that the program ends; a
// password is never repeated.
void TestServerStore::refusesUri()
{
    QFETCH(QByteArray, environment);
    QFETCH(QString, iniText);
    QFETCH(QString, source);
    QFETCH(QString, said);
    const ResultOf<StoreChoice> choice = choose(environment, iniText);
    QVERIFY(!choice);
    QVERIFY2(choice.message().contains(source), qPrintable(choice.message()));
    QVERIFY2(choice.message().contains(said), qPrintable(choice.message()));
    QVERIFY2(choice.message().contains(QStringLiteral("بسته مي شود")), qPrintable(choice.message()));
    QVERIFY2(!choice.message().contains(Secret), qPrintable(choice.message()));
}

// Goes through the states a start can meet on one database, in order: empty, complete, of version
// 1, damaged, and newer. Each stage builds on the one before, so moving a step changes what the
// later ones test. A second database at the end holds a foreign table.
void TestServerStore::firstStartMakesTablesAndRows()
{
    const QString db = newDatabase();
    const ServerAddress address = addressOf(m_server.socketUri(db, Role));
    const Result first = PrepareServer(address);
    QVERIFY2(first, qPrintable(first.message()));

    // Every field the program works with, in the files' order, an ID on every table.
    for (const QString& file : DbFiles::all()) {
        for (const auto& [table, fields] : DbFiles::layoutOf(file)) {
            QStringList expected = fields;
            // A layout without an ID gets one at the end, which is where the table must have it. A
            // layout that lists its own ID keeps it in its place.
            if (!expected.contains(QStringLiteral("ID")))
                expected << QStringLiteral("ID");
            QCOMPARE(
                m_server.column(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE "
                                               "table_name = '%1' ORDER BY ordinal_position")
                                    .arg(table),
                                db),
                expected);
        }
    }
    // Joins the type and the identity flag into one text, as in "bigint YES" for a number the
    // server gives out itself and "text NO" for an ordinary column.
    const QString typeOf =
        QStringLiteral("SELECT data_type || ' ' || is_identity FROM information_schema.columns "
                       "WHERE table_name = '%1' AND column_name = '%2'");
    QCOMPARE(m_server.column(typeOf.arg("IDE", "ID"), db), QStringList{"bigint YES"});
    QCOMPARE(m_server.column(typeOf.arg("QUS", "ID"), db), QStringList{"bigint YES"});
    QCOMPARE(m_server.column(typeOf.arg("Answer", "102"), db), QStringList{"text NO"});
    QCOMPARE(m_server.column(typeOf.arg("Test", "ch1"), db), QStringList{"boolean NO"});
    QCOMPARE(m_server.column(typeOf.arg("Test", "Establishment_Logo"), db), QStringList{"bytea NO"});

    // The first rows, the items in their order and the version.
    QCOMPARE(m_server.column("SELECT \"TH\" || '|' || \"Name\" || '|' || \"Adress\" FROM \"Theme\"", db),
             QStringList{"1||"});
    // Joined to text, a boolean reads "false". The coalesce turns a missing logo into the word
    // null, since a real null would swallow the whole line.
    QCOMPARE(m_server.column(
                 "SELECT \"ch1\" || '|' || coalesce(\"Establishment_Logo\"::text, 'null') FROM \"Test\"", db),
             QStringList{"false|null"});
    // The codes are text, so the rows are read in ID order: sorted by code, "10" would come before
    // "2". The loop gives "1" to "205" in the order the items were put in.
    QStringList codes;
    for (int n = 1; n <= 205; ++n)
        codes << QString::number(n);
    QCOMPARE(m_server.column("SELECT \"code\" FROM \"QUS\" ORDER BY \"ID\"", db), codes);
    QCOMPARE(m_server.column("SELECT \"QU\" FROM \"QUS\" ORDER BY \"ID\"", db), itemLines());
    QCOMPARE(m_server.column("SELECT version FROM kelvra_schema", db),
             QStringList{QString::number(ServerSchemaVersion)});
    QCOMPARE(m_server.column("SELECT count(*) FROM \"IDE\"", db), QStringList{"0"});

    // The next workstation finds them and adds nothing.
    const Result next = PrepareServer(address);
    QVERIFY2(next, qPrintable(next.message()));

    // Tables of version 1, made before the examinee file had those of the second typing, of item times and
    // administrations: they are added, with their indexes, the version becomes this build's, and nothing
    // else changes.
    QVERIFY2(m_server.exec({"DROP TABLE \"SecondEntry\"", "DROP TABLE \"Verification\"", "DROP TABLE \"ItemTime\"",
                            "DROP TABLE \"Administration\"", "DROP TABLE \"AdministrationAnswer\"",
                            "DROP TABLE \"ClinicValue\"", "UPDATE kelvra_schema SET version = 1"},
                           db),
             qPrintable(m_server.error()));
    const Result earlier = PrepareServer(address);
    QVERIFY2(earlier, qPrintable(earlier.message()));
    // The server makes an index ending in pkey for each primary key by itself. Those are left out,
    // and the six that remain are one for each table that was added.
    QCOMPARE(m_server.column("SELECT indexname FROM pg_indexes WHERE tablename IN ('SecondEntry', 'Verification', "
                             "'ItemTime', 'Administration', 'AdministrationAnswer', 'ClinicValue') "
                             "AND indexname NOT LIKE '%pkey' ORDER BY indexname",
                             db),
             (QStringList{"AdministrationAnswer_Item", "Administration_Number", "ClinicValue_Name", "ItemTime_Item",
                          "SecondEntry_Item", "Verification_Code"}));
    QCOMPARE(m_server.column("SELECT version FROM kelvra_schema", db),
             QStringList{QString::number(ServerSchemaVersion)});
    // Still 205, 1 and 1: completing the tables does not put the first rows in again, which would
    // have made 410 items and two rows in each of the others.
    QCOMPARE(m_server.column("SELECT count(*) FROM \"QUS\"", db), QStringList{"205"});
    QCOMPARE(m_server.column("SELECT count(*) FROM \"Theme\"", db), QStringList{"1"});
    QCOMPARE(m_server.column("SELECT count(*) FROM \"Test\"", db), QStringList{"1"});

    // A field taken away, a version from a newer build, tables of these names made by someone else: each
    // stops the start, names what is wrong and changes nothing.
    QVERIFY2(m_server.exec({"ALTER TABLE \"IDE\" DROP COLUMN \"Tahsil\""}, db), qPrintable(m_server.error()));
    Result r = PrepareServer(address);
    QVERIFY(!r);
    // The message has to name the field as well as the database, so that someone with several
    // databases knows where to look.
    QVERIFY2(r.message().contains("Tahsil") && r.message().contains(db), qPrintable(r.message()));
    // The dropped field is still missing, yet the message below speaks of the version. A newer
    // layout is not this build's to judge, so its version has to be looked at first.
    QVERIFY(m_server.exec({"UPDATE kelvra_schema SET version = version + 1"}, db));
    r = PrepareServer(address);
    QVERIFY(!r);
    QVERIFY2(r.message().contains(QStringLiteral("نسخه تازه تري")), qPrintable(r.message()));

    // A table with one of the program's names but without its other fields. The count of 1 at the
    // end shows that the start stopped before it added tables of its own beside it.
    const QString other = newDatabase();
    QVERIFY(m_server.exec({"CREATE TABLE \"QUS\" (\"code\" text)"}, other));
    r = PrepareServer(addressOf(m_server.socketUri(other, Role)));
    QVERIFY(!r);
    QVERIFY2(r.message().contains("QUS") && r.message().contains(other), qPrintable(r.message()));
    QCOMPARE(m_server.column("SELECT count(*) FROM information_schema.tables WHERE table_schema = 'public'",
                             other),
             QStringList{"1"});
}

// What the windows bind comes back as they wrote it: the check box's true and false, the logo's bytes,
// Persian text and an answer.
void TestServerStore::boundValuesComeBackAsWritten()
{
    const QString db = newDatabase();
    ServerConnection connection(addressOf(m_server.socketUri(db, Role)));
    QVERIFY2(connection.opened(), qPrintable(connection.opened().message()));
    // The tables are made over the same connection the queries then use, so what is tried is the
    // connection as the program sets it up.
    QVERIFY(EnsureServerSchema(connection));
    QSqlQuery q(connection.database());
    // The length is given because the data begin with a zero byte, at which a plain string would
    // end. The nine bytes are 0, 1, a quote, a backslash, 255, 137 and the letters PNG: the ones
    // most easily spoilt if binary data are escaped as text.
    QByteArray logo("\x00\x01'\\\xff\x89PNG", 9);
    // Brings the value to 70009 bytes, so a logo longer than 65535 bytes is covered as well.
    logo.append(QByteArray(70000, '\x7f'));
    // The first row starts with false, so writing true comes first and proves that the update took
    // effect. The pass with false then proves that it can be taken back.
    for (const bool shown : {true, false}) {
        QVERIFY(q.prepare("UPDATE \"Test\" SET \"ch1\" = ?, \"Establishment_Logo\" = ?"));
        q.addBindValue(QVariant(shown));
        q.addBindValue(logo);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        QVERIFY(q.exec("SELECT \"ch1\", \"Establishment_Logo\" FROM \"Test\""));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toBool(), shown);
        // Code that reads the check box as a number has to see 1 and 0, not the server's letters t
        // and f.
        QCOMPARE(q.value(0).toInt(), shown ? 1 : 0);
        QCOMPARE(q.value(1).toByteArray(), logo);
    }
    // Mixes Persian letters with a quote and a backslash, and the code below uses Persian digits,
    // so both the encoding and the binding are tried.
    const QString name = QStringLiteral("زهرا 'ک' \\ ي");
    QVERIFY(q.prepare("INSERT INTO \"IDE\" (\"Code\", \"FName\", \"Group\") VALUES (?, ?, ?)"));
    q.addBindValue(QStringLiteral("۱۲-الف"));
    q.addBindValue(name);
    q.addBindValue(QStringLiteral("1"));
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    QVERIFY(q.prepare("INSERT INTO \"Answer\" (\"Code\", \"7\") VALUES (?, ?)"));
    q.addBindValue(QStringLiteral("۱۲-الف"));
    q.addBindValue(QStringLiteral("6"));
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    // Item 8 was never bound. It has to come back as null, which is how an unanswered item differs
    // from an answer of empty text.
    QVERIFY(q.exec(
        "SELECT i.\"FName\", a.\"7\", a.\"8\" FROM \"IDE\" i JOIN \"Answer\" a ON a.\"Code\" = i.\"Code\""));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), name);
    QCOMPARE(q.value(1).toString(), QStringLiteral("6"));
    QVERIFY(q.value(2).isNull());
}

// Two workstations that both passed the registration's own check of a new code: the server keeps one.
void TestServerStore::secondExamineeWithSameCodeRefused()
{
    const QString db = newDatabase();
    const ServerAddress address = addressOf(m_server.socketUri(db, Role));
    QVERIFY(PrepareServer(address));
    // Two connections of their own, as two workstations have, so the refusal comes from the server
    // and not from anything one connection remembers.
    ServerConnection reception(address);
    ServerConnection testingRoom(address);
    QVERIFY(reception.opened() && testingRoom.opened());
    const QString insert = QStringLiteral("INSERT INTO \"IDE\" (\"Code\", \"FName\") VALUES (?, ?)");
    QSqlQuery first(reception.database());
    QVERIFY(first.prepare(insert));
    first.addBindValue(QStringLiteral("A-17"));
    first.addBindValue(QStringLiteral("first"));
    QVERIFY2(first.exec(), qPrintable(first.lastError().text()));
    QSqlQuery second(testingRoom.database());
    QVERIFY(second.prepare(insert));
    second.addBindValue(QStringLiteral("A-17"));
    second.addBindValue(QStringLiteral("second"));
    QVERIFY(!second.exec());
    // The test looks at the server's code and not at its words, which change with the server's
    // language.
    QCOMPARE(second.lastError().nativeErrorCode(), QStringLiteral("23505")); // unique_violation
    // Binding starts again at the first place after an exec, even a failed one, so the same
    // prepared statement serves for another code. It also shows that the refusal left the
    // connection fit for use.
    second.addBindValue(QStringLiteral("A-18"));
    second.addBindValue(QStringLiteral("second"));
    QVERIFY2(second.exec(), qPrintable(second.lastError().text()));
    QCOMPARE(m_server.column("SELECT \"Code\" || ' ' || \"FName\" FROM \"IDE\" ORDER BY \"ID\"", db),
             (QStringList{"A-17 first", "A-18 second"}));
}

// Workstations started at the same moment on a new database: all start, and the tables hold one set of
// first rows.
void TestServerStore::workstationsStartingTogetherAllSucceed()
{
    // Whether the starts really collide depends on timing, so the race is run five times, each on
    // a new empty database.
    constexpr int Rounds = 5;
    constexpr int Workstations = 4;
    for (int round = 0; round < Rounds; ++round) {
        const QString db = newDatabase();
        const ServerAddress address = addressOf(m_server.socketUri(db, Role));
        std::atomic<int> connecting{Workstations};
        // Each thread writes to the element with its own number, so no lock is needed. The vector
        // has its full size beforehand, because growing it would move elements that other threads
        // are writing.
        std::vector<QString> failures(Workstations);
        std::vector<std::thread> workstations;
        for (int w = 0; w < Workstations; ++w) {
            workstations.emplace_back([&, w] {
                // Made inside the thread because a Qt database connection may be used only by the
                // thread that created it.
                ServerConnection connection(address);
                // Every one connected before any looks at the tables, so their checks meet.
                connecting.fetch_sub(1);
                // The counter goes from 4 to 0, and no thread passes before the last has
                // connected. It is lowered whether or not the connection opened, so a failed one
                // cannot leave the others spinning.
                while (connecting.load() > 0)
                    std::this_thread::yield();
                const Result r = EnsureServerSchema(connection);
                failures[w] = r ? QString() : r.message();
            });
        }
        // Joining comes before the results are read, and the checks are made on the test's own
        // thread, where a failing QVERIFY can end the test.
        for (std::thread& t : workstations)
            t.join();
        for (const QString& failure : failures)
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(m_server.column("SELECT count(*) FROM \"QUS\"", db), QStringList{"205"});
        QCOMPARE(m_server.column("SELECT count(*) FROM \"Theme\"", db), QStringList{"1"});
        QCOMPARE(m_server.column("SELECT count(*) FROM \"Test\"", db), QStringList{"1"});
        // A second version row would mean that two workstations had both taken themselves for the
        // first.
        QCOMPARE(m_server.column("SELECT count(*) FROM kelvra_schema", db), QStringList{"1"});
    }
}

// A role that must give a password is reached through libpq's password file, named by PGPASSFILE; the URI
// carries none. Without the file the server refuses, and the message says so.
void TestServerStore::passwordComesFromPasswordFile()
{
    const QString db = QStringLiteral("clinic_password");
    // Made at random for each run, so finding it in a message later could not be a coincidence.
    const QString password = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QVERIFY2(m_server.exec(
                 {QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(PgServer::PasswordRole, password),
                  QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(db, PgServer::PasswordRole)}),
             qPrintable(m_server.error()));
    QTemporaryDir home;
    const QString passFile = home.filePath("pgpass");
    {
        // The block closes the file, so its lines are on disk before libpq opens it. Each line has
        // host, port, database, role and password parted by colons, and there is one for the
        // socket and one for the loopback address.
        QFile f(passFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // For a socket outside the default directory libpq matches the directory itself.
        for (const QString& host : {m_server.socketDirectory(), QStringLiteral("127.0.0.1")})
            f.write(QStringLiteral("%1:%2:%3:%4:%5\n")
                        .arg(host)
                        .arg(m_server.port())
                        .arg(db, PgServer::PasswordRole, password)
                        .toUtf8());
        // libpq ignores a password file others may read.
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    // Held in an optional so that the variable can be pointed elsewhere in the middle of the test;
    // it is put back when the function is left.
    std::optional<ScopedVariable> passwordFile(std::in_place, "PGPASSFILE", passFile);
    for (const QString& uri :
         {m_server.socketUri(db, PgServer::PasswordRole), m_server.loopbackUri(db, PgServer::PasswordRole)}) {
        // The URI goes through ChooseStore, as it would at a real start, which also shows that a
        // URI without a password is accepted.
        const ResultOf<StoreChoice> choice = ChooseStore(uri.toUtf8(), QString());
        QVERIFY2(choice, qPrintable(choice.message()));
        const Result r = PrepareServer(choice.value().server);
        QVERIFY2(r, qPrintable(uri + "\n" + r.message()));
    }
    QCOMPARE(m_server.column("SELECT count(*) FROM \"QUS\"", db), QStringList{"205"});

    // Points to a file that does not exist instead of clearing the variable: without PGPASSFILE
    // libpq would look in the home folder of whoever runs the tests. emplace destroys the old
    // setting before it makes the new one.
    passwordFile.emplace("PGPASSFILE", home.filePath("none"));
    const Result refused = PrepareServer(addressOf(m_server.loopbackUri(db, PgServer::PasswordRole)));
    QVERIFY(!refused);
    QVERIFY2(refused.message().contains("127.0.0.1") && refused.message().contains("password"),
             qPrintable(refused.message()));
    QVERIFY(!refused.message().contains(password));
}

// A URI that names only a service: libpq takes the server, the database and the role from its service
// file, named by PGSERVICEFILE.
void TestServerStore::serviceFileNamesTheServer()
{
    const QString db = newDatabase();
    QTemporaryDir home;
    const QString serviceFile = home.filePath("pg_service.conf");
    {
        // Closed at the end of this block, so the section is complete on disk before libpq looks
        // for it.
        QFile f(serviceFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[clinic]\nhost=%1\nport=%2\ndbname=%3\nuser=%4\n")
                    .arg(m_server.socketDirectory())
                    .arg(m_server.port())
                    .arg(db, Role)
                    .toUtf8());
    }
    const ScopedVariable services("PGSERVICEFILE", serviceFile);
    const ResultOf<StoreChoice> choice = ChooseStore(QByteArray("postgresql://?service=clinic"), QString());
    QVERIFY2(choice, qPrintable(choice.message()));
    // The address holds nothing but the service's name, so reaching the right database proves that
    // libpq filled in the server, the port, the database and the role.
    const Result r = PrepareServer(choice.value().server);
    QVERIFY2(r, qPrintable(r.message()));
    QCOMPARE(m_server.column("SELECT count(*) FROM \"QUS\"", db), QStringList{"205"});

    // Choosing succeeds even for a service no file describes, because the file is read when the
    // connection is made. The failure therefore belongs to PrepareServer, and its message has only
    // the service to name.
    const ResultOf<StoreChoice> unknown = ChooseStore(QByteArray("postgresql://?service=branch"), QString());
    QVERIFY(unknown);
    const Result missing = PrepareServer(unknown.value().server);
    QVERIFY(!missing);
    QVERIFY2(missing.message().contains("service=branch"), qPrintable(missing.message()));
}

// Each row is one way to fail, and reason is a piece of the text libpq or the server gives for it.
// Keeping that text in the message lets a technician tell the cases apart.
void TestServerStore::unreachableServerNamed_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<bool>("socket");
    QTest::addColumn<QString>("database"); // empty: one with the tables, made by the clinic's role
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QString>("reason"); // libpq's words

    // A stopped server takes its socket file with it, so the path is what is missing. On a port
    // the machine still answers and refuses, which gives the other text in the next row.
    QTest::newRow("stopped, on its socket") << true << true << "clinic" << Role << ""
                                            << "No such file or directory";
    QTest::newRow("stopped, on its port") << true << false << "clinic" << Role << ""
                                          << "Connection refused";
    QTest::newRow("no such database") << false << false << "nowhere" << Role << ""
                                      << "does not exist";
    // This role may log in but was given no rights to the clinic's tables, so the connection opens
    // and the failure comes when the tables are looked at.
    QTest::newRow("role without rights") << false << true << "" << "kelvra_bare" << ""
                                         << "permission denied";
    // A value libpq refuses, which might be a secret written in the wrong parameter, is not repeated.
    QTest::newRow("value libpq refuses") << false << true << "clinic" << Role << "?sslmode=" + Secret
                                         << "invalid sslmode value";
}

// The server stopped, the database missing, a role refused or a value libpq refuses: the failure names the
// server and the database and gives the reason, and says the program ends.
void TestServerStore::unreachableServerNamed()
{
    QFETCH(bool, stopped);
    QFETCH(bool, socket);
    QFETCH(QString, database);
    QFETCH(QString, role);
    QFETCH(QString, parameters);
    QFETCH(QString, reason);
    PgServer other;
    PgServer* server = &m_server;
    // The server is started and stopped again, so its port and directory are real ones that no
    // longer answer.
    if (stopped) {
        QVERIFY2(other.start(), qPrintable(other.error()));
        QVERIFY2(other.stop(), qPrintable(other.error()));
        server = &other;
    }
    // The tables are made under the clinic's role first, so the bare role meets tables that belong
    // to someone else. Roles are shared by all databases of a server, hence the drop before the
    // create.
    if (database.isEmpty()) {
        database = newDatabase();
        QVERIFY(PrepareServer(addressOf(m_server.socketUri(database, Role))));
        QVERIFY2(m_server.exec({QStringLiteral("DROP ROLE IF EXISTS %1").arg(role),
                                QStringLiteral("CREATE ROLE %1 LOGIN").arg(role)}),
                 qPrintable(m_server.error()));
    }
    const QString uri =
        (socket ? server->socketUri(database, role) : server->loopbackUri(database, role)) + parameters;
    const Result r = PrepareServer(addressOf(uri));
    QVERIFY(!r);
    const QString host = socket ? server->socketDirectory() : QStringLiteral("127.0.0.1");
    // The place is named as host:port, where a socket's host is its directory.
    QVERIFY2(r.message().contains(QStringLiteral("%1:%2").arg(host).arg(server->port())),
             qPrintable(r.message()));
    QVERIFY2(r.message().contains(database), qPrintable(r.message()));
    QVERIFY2(r.message().contains(reason), qPrintable(r.message()));
    QVERIFY2(r.message().contains(QStringLiteral("بسته مي شود")), qPrintable(r.message()));
    // The row with a refused sslmode is the one this guards: libpq's own message quotes the value,
    // so it has to be taken out before the reason is passed on.
    QVERIFY2(!r.message().contains(Secret), qPrintable(r.message()));
}

void TestServerStore::programWithServerChosen_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("fromIni");
    QTest::addColumn<QString>("said");

    // The two rows also divide the two places a server can be named: this one sets the environment
    // variable, the next writes the ini file.
    QTest::newRow("server stopped") << false << false << "Connection refused";
    QTest::newRow("server ready, chosen in the ini") << true << true << QStringLiteral("shown ");
}

// The real program started with a server chosen: it connects, makes the tables and opens its window on
// them, or names the server it cannot reach and ends; either way it makes no file of the four.
void TestServerStore::programWithServerChosen()
{
    QFETCH(bool, running);
    QFETCH(bool, fromIni);
    QFETCH(QString, said);
    PgServer stoppedServer;
    QString db = QStringLiteral("clinic");
    QString uri;
    if (running) {
        db = newDatabase();
        uri = m_server.loopbackUri(db, Role);
    } else {
        QVERIFY2(stoppedServer.start() && stoppedServer.stop(), qPrintable(stoppedServer.error()));
        uri = stoppedServer.loopbackUri(db, Role);
    }
    QTemporaryDir folder;
    // The program is copied to a folder of its own, so the ini beside it is the test's, and any
    // data file it made would appear there and be found by the checks at the end.
    const QString exe = folder.filePath("Kelvra");
    QVERIFY(QFile::copy(QStringLiteral(KELVRA_EXE), exe));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KELVRA_AUTOANSWER", "1");
    // Whoever runs the tests may have the variable set, and the environment wins over the ini, so
    // it is removed before either way is tried.
    env.remove(StoreSetting::EnvironmentVariable);
    if (fromIni) {
        QFile f(folder.filePath("kelvra.ini")); // found without regard to case
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini(uri).toUtf8());
    } else {
        env.insert(StoreSetting::EnvironmentVariable, uri);
    }
    QProcess kelvra;
    kelvra.setProcessEnvironment(env);
    kelvra.start(exe, {});
    // Standard error arrives in pieces, and each read returns what is new. The waiting check below
    // adds every piece to this text, so words split between two reads are still found.
    QString shown;
    if (running) {
        // The main window on screen: the start went through, on the server.
        QTRY_VERIFY_WITH_TIMEOUT((shown += QString::fromUtf8(kelvra.readAllStandardError())).contains(said),
                                 30000);
        // No message box came up on the way to the window.
        QVERIFY2(!shown.contains("message ["), qPrintable(shown));
        // The program would stay open at its window, so it is ended by force, and its exit code is
        // not looked at in this row.
        kelvra.kill();
        QVERIFY(kelvra.waitForFinished(10000));
        QCOMPARE(m_server.column("SELECT count(*) FROM \"QUS\"", db), QStringList{"205"});
    } else {
        QVERIFY(kelvra.waitForFinished(30000));
        // A normal end with code 1 means that the program closed by itself after its message; a
        // crash would not count as having refused.
        QCOMPARE(kelvra.exitStatus(), QProcess::NormalExit);
        QCOMPARE(kelvra.exitCode(), 1);
        shown = QString::fromUtf8(kelvra.readAllStandardError());
        QVERIFY2(shown.contains("message [Kelvra205]") && shown.contains(said), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("127.0.0.1:")), qPrintable(shown));
    }
    // Looked for in both rows: neither a server that works nor one that fails may send the program
    // back to its data files.
    QVERIFY(!QFileInfo::exists(folder.filePath("DB/DB2.mdb")));
    QVERIFY(!QFileInfo::exists(folder.filePath("kelvra.adz")));
    QVERIFY(!QFileInfo::exists(folder.filePath("sample.mdb")));
}

// A program ending while a reading of its own on a thread waits on the server (another workstation
// holding the table) ends at once: the stop reaches the reading's connection, which nothing else closed
// under it first.
void TestServerStore::readingApartEndsWithTheProgram()
{
    const QString db = newDatabase();
    const QString uri = m_server.socketUri(db, Role);
    const Result made = PrepareServer(addressOf(uri));
    QVERIFY2(made, qPrintable(made.message()));
    const QString holderName = QStringLiteral("holder");
    QVERIFY(OpenServerConnection(addressOf(uri), holderName));
    {
        // The false keeps Qt from opening the connection again if it was lost, which would hide
        // that the lock had gone. The block ends the query and the handle before removeDatabase at
        // the end.
        QSqlQuery hold(QSqlDatabase::database(holderName, false));
        QVERIFY(hold.exec("BEGIN"));
        // Even a plain SELECT waits behind ACCESS EXCLUSIVE, so the other program's reading stops
        // here until the rollback.
        QVERIFY(hold.exec("LOCK TABLE \"IDE\" IN ACCESS EXCLUSIVE MODE"));
        QProcess program;
        program.start(QStringLiteral(KELVRA_READEREND), {uri});
        QVERIFY(program.waitForReadyRead(10000));
        QCOMPARE(program.readLine(), QByteArray("reading\n"));
        // The line "reading" says the program has started its reading, not that the server has it
        // waiting. Without this wait the end could come before the lock was met, and the test
        // would prove nothing.
        QTRY_COMPARE(m_server.column("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'", db),
                     QStringList{"1"});
        // Closing the program's standard input is how it is told to end.
        program.closeWriteChannel();
        // The result is kept and judged later, so that a failure does not leave the table locked
        // or the program running. The lock is held until after the wait, because giving it up
        // sooner would let the reading finish by itself.
        const bool ended = program.waitForFinished(5000);
        if (!ended)
            program.kill();
        QVERIFY(hold.exec("ROLLBACK"));
        // After a kill the process still has to be waited for, or its object would be destroyed
        // while it runs.
        QVERIFY(ended || program.waitForFinished(5000));
        QVERIFY2(ended, "the program waited for the server as it ended");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
    QSqlDatabase::database(holderName, false).close();
    QSqlDatabase::removeDatabase(holderName);
}

// The tests in this class open no window themselves, so an application without a display is
// enough; the program with windows runs as a process of its own.
QTEST_GUILESS_MAIN(TestServerStore)
#include "test_serverstore.moc"
