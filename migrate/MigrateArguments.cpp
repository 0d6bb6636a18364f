/*
 * Turns the argument list of kelvra-migrate into a checked request, or into an error text for the
 * user, and holds the usage and help texts. Parsing goes in two stages: the options are first
 * collected one by one in whatever order they come, then the rules that span several options are
 * checked, and the server URI is parsed last. Only when that parse fails is the URI looked at
 * again, to choose an English explanation that quotes none of it.
 */
#include "MigrateArguments.h"

#include <QUrl>
#include <QUrlQuery>

namespace Migration {

namespace {
// The store refuses the URI and says why in the windows' words; here it is said in English, and what was
// written is never repeated.
QString whyRefused(const QString& uri)
{
    const QString text = uri.trimmed();
    if (!text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) &&
        !text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive))
        return QStringLiteral("it is not a postgresql:// URI (postgresql://user@host:port/dbname)");
    const QUrl url(text);
    bool secret = !url.password().isEmpty();
    for (const auto& item : QUrlQuery(url).queryItems())
        secret =
            secret || item.first == QLatin1String("password") || item.first == QLatin1String("sslpassword");
    if (secret)
        return QStringLiteral(
            "it carries a password; put the password in libpq's password file (~/.pgpass or "
            "PGPASSFILE) or a service file (?service=NAME) instead");
    // Reached by elimination, once the scheme is right and no password was found, so the text
    // lists likely causes instead of naming one.
    return QStringLiteral(
        "it is not written as postgresql://user@host:port/dbname?parameter=value (a port that "
        "is no number, a parameter libpq does not know, or a ';' in a value)");
}
} // namespace

QString MigrateUsage()
{
    return QStringLiteral(
        "usage: kelvra-migrate --to URI [--folder CLINIC_FOLDER] | --from URI --folder NEW_FOLDER");
}

QString MigrateHelp()
{
    return MigrateUsage() + QStringLiteral(R"(

Moves a clinic between its four database files (DB/DB.mdb, DB/DB2.mdb, kelvra.adz, sample.mdb) and a
PostgreSQL database, every table whole with its IDs, in one transaction.

  --to URI        copy the clinic's files onto the server database URI names, which must hold no clinic
                  (no Kelvra tables, or only those a first start made); the files are only read
  --from URI      copy the clinic on the server into new files in --folder, which must hold none of the four
  --folder FOLDER the clinic's folder (with --to, default: the folder Kelvra would use)
  --help          this text

URI: postgresql://user@host:port/dbname?sslmode=... without a password: libpq takes it from its password
file (~/.pgpass or PGPASSFILE) or a service file (?service=NAME, ~/.pg_service.conf or PGSERVICEFILE).

At the end the rows of every table are counted and summed (SHA-256) on both sides and printed; the copy is
kept only when they agree.

Exit status: 0 when the clinic was copied and checked, 2 for a bad argument, 1 for any other failure
(nothing was kept: the server's database or the folder is as it was).)");
}

ParsedArguments ParseMigrateArguments(const QStringList& arguments)
{
    ParsedArguments parsed;
    // Returns a copy of parsed with whatever request fields were already filled in, so a caller
    // must look at error before using the request.
    const auto fail = [&](const QString& why) {
        parsed.error = why;
        return parsed;
    };
    QString uri;
    QString direction;
    bool folderGiven = false;
    // An option added here needs its own branch in take, which treats everything but --folder as a
    // direction.
    static const CommandLine::Grammar grammar{
        {},
        {"--to", "--from", "--folder"},
        // Not repeated: it may be a password.
        [](const QString& option, const QString&) {
            return option.startsWith(QLatin1Char('-')) ? QStringLiteral("unknown option: %1").arg(option)
                                                       : QStringLiteral("unexpected argument");
        }};
    // Returns the error text, or an empty string when the option is accepted.
    const auto take = [&](const QString& option, const QString& value) -> QString {
        if (option == QLatin1String("--folder")) {
            if (folderGiven)
                return QStringLiteral("--folder given twice");
            // An empty folder in the request stands for the program's own, so an empty value is
            // refused here and not mistaken for a missing option.
            if (value.isEmpty())
                return QStringLiteral("--folder needs a folder");
            folderGiven = true;
            parsed.request.folder = value;
            return {};
        }
        // With --to A --to B the second call finds direction equal to option and says "given
        // twice"; with --to A --from B they differ.
        if (!direction.isEmpty())
            return direction == option ? QStringLiteral("%1 given twice").arg(option)
                                       : QStringLiteral("--to and --from cannot be given together");
        direction = option;
        uri = value;
        return {};
    };
    if (!CommandLine::Read(arguments, grammar, parsed, take))
        return parsed;
    if (direction.isEmpty())
        return fail(QStringLiteral("--to or --from is required"));
    parsed.request.direction =
        direction == QLatin1String("--to") ? Direction::ToServer : Direction::FromServer;
    // Checked only after all options are read, since --folder may follow --from.
    if (parsed.request.direction == Direction::FromServer && !folderGiven)
        return fail(QStringLiteral("--from needs --folder, the folder for the new files"));
    const ResultOf<ServerAddress> server = ParseServerUri(uri, direction);
    if (!server)
        return fail(QStringLiteral("the URI given to %1 is refused: %2").arg(direction, whyRefused(uri)));
    parsed.request.server = server.value();
    return parsed;
}

} // namespace Migration
