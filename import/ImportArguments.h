#pragma once

#include "CommandLine.h"
#include "ExamineeImport.h"

#include <QString>
#include <QStringList>

// The command line of kelvra-import, read without touching any file.
namespace Import {

struct ImportRequest
{
    QString input;
    InputFormat format = InputFormat::Csv;
    QString folder; // the clinic's folder; empty for the one Kelvra uses
    ImportOptions options;
};

using ParsedArguments = CommandLine::Parsed<ImportRequest>;

[[nodiscard]] ParsedArguments ParseImportArguments(const QStringList& arguments);

QString ImportUsage();
QString ImportHelp();

} // namespace Import
