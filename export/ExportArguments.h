#pragma once

#include "CommandLine.h"
#include "ExamineeStore.h"
#include "TableWriter.h"

#include <QString>
#include <QStringList>

// The command line of kelvra-export, read without touching any file.
namespace Export {

struct ExportRequest
{
    enum class Mode
    {
        Examinees,  // the examinees' answers and scores
        Audit,      // the whole audit trail
        CheckAudit, // only check the audit trail's chain
        Codebook,   // only the codebook of the examinees' columns
    };
    Mode mode = Mode::Examinees;
    Format format = Format::Csv;
    QString output;
    QString folder; // the program folder; empty for the program's own
    bool forSpreadsheet = false; // a CSV whose texts no spreadsheet takes for formulas
    bool allAdministrations = false; // a row for each administration, not only the current one
    ExamineeFilter filter;
};

using ParsedArguments = CommandLine::Parsed<ExportRequest>;

[[nodiscard]] ParsedArguments ParseExportArguments(const QStringList& arguments);

QString ExportUsage();
QString ExportHelp();

} // namespace Export
