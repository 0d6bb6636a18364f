// kelvra-import: examinees with their answers from a CSV file or a workbook in the export's columns, from
// the command line, without a display.
#include "Catalogue.h"
#include "CommandProgram.h"
#include "ExamineeImport.h"
#include "ImportArguments.h"
#include "StoreChoice.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The store words its failures for the windows, in Persian; here they are told in English by their kind.
QString Explained(const Result& r, const QString& folder)
{
    // The path is built from the folder only to name the file in the message; nothing is opened
    // here.
    const QString file = QDir(folder).filePath(QStringLiteral("DB/DB2.mdb"));
    switch (r.kind()) {
    case FailureKind::Busy:
        return QStringLiteral("%1 is in use by another program; try again later; nothing was imported.")
            .arg(file);
    case FailureKind::Damaged:
        return QStringLiteral("%1 is damaged or is not a Kelvra database; restore a backup.").arg(file);
    case FailureKind::ConnectionLost:
        return QStringLiteral("%1 changed or went away while it was written; nothing was imported.")
            .arg(file);
    case FailureKind::DiskFullOrReadOnly:
        return QStringLiteral(
                   "%1 cannot be written (the disk is full or the file read only); nothing was imported.")
            .arg(file);
    // These kinds keep the store's own message, returned after the switch. They are listed without
    // a default so that a compiler that checks enum switches can point out a kind added later.
    case FailureKind::NotFound:
    case FailureKind::Duplicate:
    case FailureKind::Invalid:
    case FailureKind::Stale:
    case FailureKind::Cancelled:
    case FailureKind::Other:
        break;
    }
    return r.message();
}

} // namespace

// Each step returns its own exit code as soon as it ends the run, so the import is reached only
// with parsed arguments, an opened clinic and an examinee store that answered.
int main(int argc, char* argv[])
{
    const CommandLine::Program program(argc, argv, QStringLiteral("kelvra-import"));
    const Import::ParsedArguments parsed = Import::ParseImportArguments(program.arguments());
    if (const std::optional<int> ended = program.endsAt(parsed, Import::ImportUsage(), Import::ImportHelp()))
        return *ended;
    const Import::ImportRequest& request = parsed.request;
    // The input is named relative to where the command was given, the databases relative to the folder.
    const QString input = QFileInfo(request.input).absoluteFilePath();
    // Must follow the making of the absolute input path: the failure text further down takes the
    // current directory for the clinic's folder.
    if (const std::optional<int> failed = program.openClinic(request.folder))
        return *failed;
    if (const Result there = CurrentStore().examineesThere(); !there)
        return program.failed(there.message());

    ExamineeStore store;
    const Import::ImportOutcome outcome = Import::ImportFile(store, input, request.format, request.options);
    const QString where = request.format == Import::InputFormat::Xlsx ? QStringLiteral("row") : QStringLiteral("line");
    // Refusals are told before the result is looked at, so they are printed even when the import
    // as a whole failed. Column and reason go into one arg call, so a "%4" inside a column name is
    // not taken for a placeholder.
    for (const Import::Refusal& r : outcome.refused)
        program.complain(r.column.isEmpty()
                             ? QStringLiteral("%1 %2: %3").arg(where).arg(r.line).arg(r.reason)
                             : QStringLiteral("%1 %2, column %3: %4").arg(where).arg(r.line).arg(r.column, r.reason));
    if (!outcome.result)
        return program.failed(Explained(outcome.result, QDir::currentPath()));
    // Counted from the rows, not from the list of refusals: 120 rows with 117 imported give 3.
    const qint64 refused = outcome.rows - outcome.imported;
    if (request.options.dryRun)
        program.say(QStringLiteral("%1 examinee(s) would be imported from %2, %3 row(s) refused; nothing was written")
                .arg(outcome.imported)
                .arg(input)
                .arg(refused));
    else
        program.say(QStringLiteral("%1 examinee(s) imported from %2, %3 row(s) refused")
                        .arg(outcome.imported)
                        .arg(input)
                        .arg(refused));
    // Refused rows alone do not change the exit code; a script has to read the messages to learn
    // of them.
    return 0;
}
