#pragma once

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

struct ParsedArguments
{
    bool help = false;
    ImportRequest request;
    QString error; // a bad argument, said in one line; empty when the arguments hold
};

[[nodiscard]] ParsedArguments ParseImportArguments(const QStringList& arguments);

QString ImportUsage();
QString ImportHelp();

} // namespace Import
