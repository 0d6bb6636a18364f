#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// Readers of exported files that nobody here wrote: Debian's Python with its csv module and openpyxl,
// PSPP and R's haven and readxl. Each prints what it read; the tests compare that with what was written.
namespace Readers {

struct Output
{
    bool ok = false;
    QString text;  // standard output, UTF-8
    QString error; // standard error, or why the reader did not run
};

inline Output Run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    Output out;
    if (!p.waitForStarted(10000)) {
        out.error = program + QStringLiteral(" did not start: ") + p.errorString();
        return out;
    }
    p.closeWriteChannel();
    p.waitForFinished(120000);
    out.text = QString::fromUtf8(p.readAllStandardOutput());
    out.error = QString::fromUtf8(p.readAllStandardError());
    out.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return out;
}

// Debian's own Python, where python3-openpyxl is installed (a python3 earlier on PATH may lack it).
inline Output Python(const QString& script, const QStringList& arguments)
{
    return Run(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + arguments);
}

// Each row of a CSV file as Python's csv module reads it, cells joined by U+241F and rows by U+241E, so
// that commas, quotes and line breaks inside cells survive the trip.
inline Output CsvCells(const QString& path)
{
    return Python(QStringLiteral(
                      "import csv,sys\n"
                      "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                      "    rows = list(csv.reader(f, strict=True))\n"
                      "sys.stdout.buffer.write('\\u241e'.join('\\u241f'.join(r) for r in rows).encode())\n"),
                  {path});
}

// Each cell of the first sheet as openpyxl reads it: its type letter (s text, n number, e empty), a colon
// and its value; on the first line the sheet's direction, frozen cell, the sheets' names, the header's
// filter, the rows printed on every page and the number format of the last column's first value.
inline Output XlsxCells(const QString& path)
{
    return Python(QStringLiteral(
                      "import openpyxl,sys\n"
                      "wb = openpyxl.load_workbook(sys.argv[1])\n"
                      "ws = wb.worksheets[0]\n"
                      "out = ['rtl=%s freeze=%s sheets=%s filter=%s titles=%s format=%s' % (ws.sheet_view.rightToLeft,"
                      " ws.freeze_panes, ','.join(wb.sheetnames), ws.auto_filter.ref, ws.print_title_rows,"
                      " ws.cell(2, ws.max_column).number_format)]\n"
                      "def cell(v):\n"
                      "    if v is None: return 'e:'\n"
                      "    if isinstance(v, str): return 's:' + v\n"
                      "    if hasattr(v, 'isoformat'): return 'd:' + v.date().isoformat()\n"
                      "    return 'n:' + repr(float(v))\n"
                      "for row in ws.iter_rows(values_only=True):\n"
                      "    out.append('\\u241f'.join(cell(v) for v in row))\n"
                      "sys.stdout.buffer.write('\\u241e'.join(out).encode())\n"),
                  {path});
}

// The text of each cell of the named sheet as openpyxl reads it, empty for an empty cell; cells joined by
// U+241F, rows by U+241E.
inline Output XlsxSheetText(const QString& path, const QString& sheet)
{
    return Python(QStringLiteral(
                      "import openpyxl,sys\n"
                      "ws = openpyxl.load_workbook(sys.argv[1])[sys.argv[2]]\n"
                      "rows = ['\\u241f'.join('' if v is None else str(v) for v in r) for r in ws.iter_rows(values_only=True)]\n"
                      "sys.stdout.buffer.write('\\u241e'.join(rows).encode())\n"),
                  {path, sheet});
}

// The width openpyxl reads of each column of the first sheet, joined by U+241F.
inline Output XlsxWidths(const QString& path)
{
    return Python(QStringLiteral(
                      "import openpyxl,sys\n"
                      "from openpyxl.utils import get_column_letter\n"
                      "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                      "w = [ws.column_dimensions[get_column_letter(c)].width for c in range(1, ws.max_column + 1)]\n"
                      "sys.stdout.buffer.write('\\u241f'.join('%g' % x for x in w).encode())\n"),
                  {path});
}

// R's readxl on the first sheet as a researcher reads it, with no options: per column "name|type|values",
// values joined by U+241F (NA for an empty cell), a line each joined by U+241E.
inline Output ReadxlCells(const QString& path)
{
    return Run(QStringLiteral("Rscript"),
               {QStringLiteral("--vanilla"), QStringLiteral("-e"),
                QStringLiteral("suppressPackageStartupMessages(library(readxl));"
                               "d <- read_excel(commandArgs(trailingOnly=TRUE)[1]);"
                               "for (n in names(d)) { v <- d[[n]];"
                               " vals <- ifelse(is.na(v), 'NA', as.character(v));"
                               " cat(n, '|', class(v)[1], '|', paste(vals, collapse='\\u241f'), '\\u241e', sep='') }"),
                path});
}

// R's haven on a .sav file, user-missing values kept, or on a .dta file: per variable a line
// "name|label|class|values", values joined by U+241F (NA for system-missing, NA(a) for Stata's .a), and
// the value labels of the first labelled variable.
inline Output HavenCells(const QString& path)
{
    return Run(QStringLiteral("Rscript"),
               {QStringLiteral("--vanilla"), QStringLiteral("-e"),
                QStringLiteral(
                    "suppressPackageStartupMessages(library(haven));"
                    "a <- commandArgs(trailingOnly=TRUE);"
                    "d <- if (grepl('[.]dta$', a[1])) read_dta(a[1]) else read_sav(a[1], user_na=TRUE);"
                    "for (n in names(d)) { v <- d[[n]];"
                    " lab <- attr(v, 'label'); if (is.null(lab)) lab <- '';"
                    " na <- attr(v, 'na_values'); if (is.null(na)) na <- '';"
                    " u <- unclass(v); tg <- if (is.double(u)) is_tagged_na(u, 'a') else rep(FALSE, length(u));"
                    " vals <- ifelse(tg, 'NA(a)', ifelse(is.na(u), 'NA', as.character(u)));"
                    " cat(n, '|', lab, '|', class(v)[1], '|', paste(na, collapse=','), '|',"
                    " paste(vals, collapse='\\u241f'), '\\u241e', sep='') };"
                    "l <- NULL; for (n in names(d)) if (!is.null(attr(d[[n]], 'labels'))) { l <- attr(d[[n]], 'labels'); break };"
                    "if (!is.null(l)) cat('labels|', paste(paste(unname(l), names(l), sep='='), collapse='\\u241f'), '\\u241e', sep='')"),
                path});
}

// LibreOffice Calc, headless, opening each file as a user would (its own defaults) and saving the first
// sheet as a CSV into outDir; a profile of its own in workDir so that parallel runs do not share one.
inline Output LibreOfficeToCsv(const QStringList& files, const QString& outDir, const QString& workDir)
{
    return Run(QStringLiteral("soffice"),
               QStringList{QStringLiteral("-env:UserInstallation=file://") + workDir + QStringLiteral("/profile"),
                           QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("csv"),
                           QStringLiteral("--outdir"), outDir} +
                   files);
}

// LibreOffice headless converting files to another format (xlsx, csv) into outDir, as a researcher's
// "Save as" would, with a profile of its own in workDir.
inline Output LibreOfficeConvert(const QStringList& files, const QString& format, const QString& outDir,
                                 const QString& workDir)
{
    return Run(QStringLiteral("soffice"),
               QStringList{QStringLiteral("-env:UserInstallation=file://") + workDir + QStringLiteral("/profile"),
                           QStringLiteral("--headless"), QStringLiteral("--convert-to"), format,
                           QStringLiteral("--outdir"), outDir} +
                   files);
}

// PSPP's own reading: the dictionary and the listing of every case, as PSPP's CSV output.
inline Output PsppListing(const QString& savPath, const QString& workDir)
{
    const QString syntax = workDir + QStringLiteral("/read.sps");
    const QString output = workDir + QStringLiteral("/read.csv");
    QFile f(syntax);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Output{false, QString(), QStringLiteral("cannot write ") + syntax};
    f.write(QStringLiteral("GET FILE='%1'.\nDISPLAY DICTIONARY.\nLIST.\n").arg(savPath).toUtf8());
    f.close();
    Output run = Run(QStringLiteral("pspp"), {QStringLiteral("-O"), QStringLiteral("format=csv"),
                                              QStringLiteral("-o"), output, syntax});
    QFile o(output);
    if (o.open(QIODevice::ReadOnly))
        run.text = QString::fromUtf8(o.readAll());
    return run;
}

} // namespace Readers
