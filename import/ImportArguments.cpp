/*
 * Turns the command line of kelvra-import into an ImportRequest and supplies the usage and help
 * texts. CommandLine::Read walks the arguments against a grammar and hands options to a callback
 * here, which stores them in the request or answers with a complaint. The two required options are
 * looked for only once that walk has succeeded, so a complaint about an argument comes before one
 * about a missing option.
 */
#include "ImportArguments.h"

namespace Import {

QString ImportUsage()
{
    return QStringLiteral(
        "usage: kelvra-import --format csv|xlsx --input FILE [--folder PROGRAM_FOLDER] [--dry-run] [--skip-bad]");
}

QString ImportHelp()
{
    return ImportUsage() + QStringLiteral(R"(

Registers examinees with their answers from a file in the columns kelvra-export writes: Code, FName,
LName, Jens, Sen, Taahol, Tahsil, Date, Time, Group and Q1 to Q205. The columns the export derives (the
scores and the like) are passed over: Kelvra recomputes them. Every row is checked as the registration
checks a new examinee (the code and every required particular, a code not registered yet and not
repeated in the file, a Solar Hijri date or none, answers empty or 0 to 6) before anything is written,
and all rows are written together or none.

  --format csv     a CSV file (UTF-8, with or without a byte-order mark)
  --format xlsx    a workbook: its sheet "Examinees", else its first sheet, with a header row of names;
                   a number in a text column (a code, say) is read as the sheet shows it
  --input FILE     the file to read
  --folder FOLDER  the clinic's folder holding DB/DB2.mdb (default: the one Kelvra uses)
  --dry-run        check every row and report, write nothing
  --skip-bad       import the rows that pass, and report each row refused
  --help           this text

Each refused row is reported on a line of its own: its line in the file (a sheet's row number), the
column, the reason.

Exit status: 0 when the rows were imported (or, with --dry-run, would be), 2 for a bad argument, 1 for
any other failure (a row refused without --skip-bad, the file or the database could not be read, the
write refused); nothing is written then.)");
}

ParsedArguments ParseImportArguments(const QStringList& arguments)
{
    ParsedArguments parsed;
    // The request's format starts as Csv, so its value alone cannot tell a missing --format from
    // --format csv; this flag does.
    bool formatGiven = false;
    // Returns a copy of parsed, so a failure keeps whatever was read before it, with error set.
    const auto fail = [&](const QString& why) {
        parsed.error = why;
        return parsed;
    };
    static const CommandLine::Grammar grammar{{"--dry-run", "--skip-bad"}, {"--format", "--input", "--folder"}, {}};
    // Checks and stores one option: returns the complaint, or an empty string once the value is in
    // the request.
    const auto take = [&](const QString& option, const QString& value) -> QString {
        if (option == QLatin1String("--dry-run") || option == QLatin1String("--skip-bad")) {
            (option == QLatin1String("--dry-run") ? parsed.request.options.dryRun
                                                  : parsed.request.options.skipBad) = true;
        } else if (option == QLatin1String("--format")) {
            if (value == QLatin1String("csv"))
                parsed.request.format = InputFormat::Csv;
            else if (value == QLatin1String("xlsx"))
                parsed.request.format = InputFormat::Xlsx;
            else
                return QStringLiteral("unknown format: %1 (csv, xlsx)").arg(value);
            formatGiven = true;
        } else if (option == QLatin1String("--input")) {
            if (value.isEmpty())
                return QStringLiteral("--input needs a file name");
            parsed.request.input = value;
        } else {
            // The one option of the grammar left is --folder. An empty value is let through, since
            // it stands for the default folder.
            parsed.request.folder = value;
        }
        return {};
    };
    if (!CommandLine::Read(arguments, grammar, parsed, take))
        return parsed;
    if (!formatGiven)
        return fail(QStringLiteral("--format is required"));
    // An empty value was refused in take, so an empty input here means the option was not given.
    if (parsed.request.input.isEmpty())
        return fail(QStringLiteral("--input is required"));
    return parsed;
}

} // namespace Import
