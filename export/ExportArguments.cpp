#include "ExportArguments.h"

namespace Export {

QString ExportUsage()
{
    return QStringLiteral(
        "usage: kelvra-export --format csv|xlsx|sav|dta --output FILE [--folder PROGRAM_FOLDER] [--code CODE]... "
        "[--group GROUP] [--from YYYY/MM/DD] [--to YYYY/MM/DD] [--for-spreadsheet] [--administrations current|all]\n"
        "       kelvra-export --audit --format csv|xlsx|sav|dta --output FILE [--folder PROGRAM_FOLDER]\n"
        "       kelvra-export --check-audit [--folder PROGRAM_FOLDER]\n"
        "       kelvra-export --codebook --output FILE");
}

QString ExportHelp()
{
    // The raw string opens with two line breaks: the first ends the last usage line, the second
    // leaves a blank one. A closing parenthesis directly followed by a double quote would end the
    // literal, so the text must not contain that pair.
    return ExportUsage() + QStringLiteral(R"(

Exports the clinic's examinees, one row each, ordered by code: the registration fields (Code, FName,
LName, Jens, Sen as a number and SenText as stored, Taahol, Tahsil, Date as stored with DateGregorian and
DateValid, Time, Group), the answers Q1 to Q205, the raw scores of the 16
scales (ed ... is), their percentages (ed_pct ... is_pct), the number of unanswered items and the
response-quality indices (LongString, IRV, EvenOdd, Responses, MedianSeconds, FastItems).

  --format csv|xlsx|sav|dta  CSV (UTF-8, for R, Python and SPSS), Excel workbook (Excel, LibreOffice), SPSS
                         data file (SPSS, PSPP, R) or Stata 14 data file (version 118, UTF-8)
  --output FILE          the file to write; it replaces FILE only once complete
  --folder FOLDER        the clinic's folder holding DB/DB2.mdb (default: the one Kelvra uses)
  --code CODE            only this examinee; may be given more than once
  --group GROUP          only examinees of this group (A to G)
  --from YYYY/MM/DD      registered on or after this Solar Hijri date
  --to YYYY/MM/DD        registered on or before this Solar Hijri date
  --for-spreadsheet      with --format csv: a CSV for spreadsheets, each text beginning with =, +, -, @, a
                         tab or a carriage return written with a leading apostrophe so that none is taken
                         for a formula (the plain CSV keeps every text exact, for R, Python and PSPP)
  --administrations all  a row for each administration of each examinee, the archived ones (earliest
                         first) and the current one, with the columns Administration (its number) and
                         AdministrationDate after Group; current (the default): his current answers only
  --audit                the audit trail instead, every row of DB/DB2.mdb's and of kelvra.adz's: File, ID,
                         At (UTC), Workstation, User, Action, Code, Field, Old, New, Hash
  --codebook             the codebook alone, as a CSV: each column's name, Persian caption, type, values,
                         missing values and rule (a CSV or .sav export writes it beside as NAME.codebook.csv,
                         an XLSX carries it as the sheet Codebook)
  --check-audit          write nothing: check that the audit trails' chains hold, say so in one line, or
                         name the first row that breaks each (exit status 1)
  --help                 this text

Exit status: 0 when the file was written (or the chains hold), 2 for a bad argument, 1 for any other
failure (nothing matched, the database could not be read, the file could not be written, a chain
broken).)");
}

ParsedArguments ParseExportArguments(const QStringList& arguments)
{
    ParsedArguments parsed;
    bool formatGiven = false;
    const auto fail = [&](const QString& why) {
        parsed.error = why;
        return parsed;
    };
    static const CommandLine::Grammar grammar{
        {"--for-spreadsheet", "--audit", "--check-audit", "--codebook"},
        {"--format", "--output", "--folder", "--code", "--group", "--from", "--to", "--administrations"},
        {}};
    const auto take = [&](const QString& option, const QString& value) -> QString {
        if (option == QLatin1String("--for-spreadsheet")) {
            parsed.request.forSpreadsheet = true;
        } else if (option == QLatin1String("--audit") || option == QLatin1String("--check-audit") ||
                   option == QLatin1String("--codebook")) {
            const auto mode = option == QLatin1String("--audit")       ? ExportRequest::Mode::Audit
                              : option == QLatin1String("--codebook") ? ExportRequest::Mode::Codebook
                                                                      : ExportRequest::Mode::CheckAudit;
            if (parsed.request.mode != ExportRequest::Mode::Examinees && parsed.request.mode != mode)
                return QStringLiteral("--audit, --check-audit and --codebook exclude each other");
            parsed.request.mode = mode;
        } else if (option == QLatin1String("--format")) {
            const std::optional<Format> format = FormatNamed(value);
            if (!format)
                return QStringLiteral("unknown format: %1 (csv, xlsx, sav or dta)").arg(value);
            parsed.request.format = *format;
            formatGiven = true;
        } else if (option == QLatin1String("--output")) {
            if (value.isEmpty())
                return QStringLiteral("--output needs a file name");
            parsed.request.output = value;
        } else if (option == QLatin1String("--folder")) {
            parsed.request.folder = value;
        } else if (option == QLatin1String("--code")) {
            if (!parsed.request.filter.codes)
                parsed.request.filter.codes = QStringList();
            parsed.request.filter.codes->append(value);
        } else if (option == QLatin1String("--group")) {
            parsed.request.filter.group = value;
        } else if (option == QLatin1String("--administrations")) {
            if (value != QLatin1String("all") && value != QLatin1String("current"))
                return QStringLiteral("--administrations takes current or all, not %1").arg(value);
            parsed.request.allAdministrations = value == QLatin1String("all");
        } else {
            // Only the command line's own form: the dates of the file may be written otherwise.
            const std::optional<SolarDay> day = value.contains(QLatin1Char('/')) ? ReadSolarDate(value) : std::nullopt;
            if (!day)
                return QStringLiteral("%1 takes a Solar Hijri date as YYYY/MM/DD, not %2").arg(option, value);
            (option == QLatin1String("--from") ? parsed.request.filter.registeredFrom
                                               : parsed.request.filter.registeredTo) = *day;
        }
        return {};
    };
    if (!CommandLine::Read(arguments, grammar, parsed, take))
        return parsed;
    const auto& f = parsed.request.filter;
    if (parsed.request.mode != ExportRequest::Mode::Examinees &&
        (f.codes || f.group || f.registeredFrom || f.registeredTo || parsed.request.allAdministrations))
        return fail(QStringLiteral("--code, --group, --from, --to and --administrations choose examinees, not audit rows or the codebook"));
    if (parsed.request.mode == ExportRequest::Mode::Codebook) {
        if (formatGiven && parsed.request.format != Format::Csv)
            return fail(QStringLiteral("--codebook writes a CSV"));
        if (parsed.request.output.isEmpty())
            return fail(QStringLiteral("--output is required"));
        return parsed;
    }
    if (parsed.request.mode == ExportRequest::Mode::CheckAudit) {
        if (formatGiven || !parsed.request.output.isEmpty())
            return fail(QStringLiteral("--check-audit writes no file: no --format or --output"));
        return parsed;
    }
    if (!formatGiven)
        return fail(QStringLiteral("--format is required"));
    if (parsed.request.output.isEmpty())
        return fail(QStringLiteral("--output is required"));
    if (parsed.request.forSpreadsheet &&
        (parsed.request.mode != ExportRequest::Mode::Examinees || parsed.request.format != Format::Csv))
        return fail(QStringLiteral("--for-spreadsheet writes a CSV of the examinees (--format csv)"));
    if (f.registeredFrom && f.registeredTo && *f.registeredTo < *f.registeredFrom)
        return fail(QStringLiteral("--from lies after --to"));
    return parsed;
}

} // namespace Export
