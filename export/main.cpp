// kelvra-export: the clinic's examinees to CSV, XLSX or SPSS .sav from the command line, without a display.
#include "AuditExport.h"
#include "AuditTrail.h"
#include "Catalogue.h"
#include "CommandProgram.h"
#include "StoreChoice.h"
#include "ExamineeExport.h"
#include "ExportArguments.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The store words its failures for the windows, in Persian; here they are told in English by their kind.
QString Explained(const Export::ExportOutcome& outcome, const QString& folder)
{
    const Result& r = outcome.result;
    const QString file = QDir(folder).filePath(QStringLiteral("DB/DB2.mdb"));
    if (outcome.nothingMatched)
        return QStringLiteral("no examinee matches; no file was written.");
    switch (r.kind()) {
    case FailureKind::Busy:
        return QStringLiteral("%1 is in use by another program; try again later.").arg(file);
    case FailureKind::NotFound:
        return QStringLiteral("no examinee database in %1 (looked for %2).").arg(folder, file);
    case FailureKind::Damaged:
        return QStringLiteral("%1 is damaged or is not a Kelvra database; restore a backup.").arg(file);
    case FailureKind::ConnectionLost:
        return QStringLiteral("%1 changed or went away while it was read; nothing was written.").arg(file);
    case FailureKind::DiskFullOrReadOnly:
    case FailureKind::Duplicate:
    case FailureKind::Invalid:
    case FailureKind::Stale:
    case FailureKind::Cancelled:
    case FailureKind::Other:
        break;
    }
    return r.message();
}

// Checks each audited file's chain: one line when all hold (status 0), else a line for each break, or for
// a file that could not be read (status 1).
int checkAudit(const CommandLine::Program& program)
{
    const auto trails = AuditChain::TrailsOf(CurrentStore(), AuditedFiles());
    if (!trails)
        return program.failed(trails.message());
    QStringList holding;
    bool broken = false;
    for (const AuditChain::Trail& trail : trails.value()) {
        if (const Result opened = trail.open(); !opened) {
            program.complain(opened.message());
            broken = true;
            continue;
        }
        qint64 rows = 0;
        const auto found = trail.check(nullptr, &rows);
        if (!found) {
            program.complain(QStringLiteral("the audit trail of %1 could not be read: %2")
                                 .arg(ShownFileName(trail.name), found.message()));
            broken = true;
        } else if (found.value()) {
            program.say(AuditChain::brokenLine(trail.name, *found.value()));
            broken = true;
        } else {
            holding << AuditChain::holdsLine(trail.name, rows);
        }
    }
    if (broken)
        return 1;
    program.say(holding.join(QStringLiteral("; ")));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    const CommandLine::Program program(argc, argv, QStringLiteral("kelvra-export"));
    const Export::ParsedArguments parsed = Export::ParseExportArguments(program.arguments());
    if (const std::optional<int> ended = program.endsAt(parsed, Export::ExportUsage(), Export::ExportHelp()))
        return *ended;
    const Export::ExportRequest& request = parsed.request;
    // The output is named relative to where the command was given, the databases relative to the folder.
    const QString output = QFileInfo(request.output).absoluteFilePath();
    // The codebook says what the columns are; it needs no clinic.
    if (request.mode == Export::ExportRequest::Mode::Codebook) {
        if (const Result r = Export::WriteCodebook(output); !r)
            return program.failed(r.message());
        program.say(QStringLiteral("codebook written to %1").arg(output));
        return 0;
    }
    // Without --folder, the examinees and the audit trail are read where the windows read them.
    if (const std::optional<int> failed = program.openClinic(request.folder))
        return *failed;
    if (request.mode == Export::ExportRequest::Mode::CheckAudit)
        return checkAudit(program);
    if (request.mode == Export::ExportRequest::Mode::Audit) {
        const ResultOf<qint64> rows = Export::ExportAudit(request.format, output, AuditedFiles());
        if (!rows)
            return program.failed(rows.message());
        program.say(QStringLiteral("%1 audit row(s) written to %2").arg(rows.value()).arg(output));
        return 0;
    }

    ExamineeStore store;
    const Export::ExportOutcome outcome = Export::ExportExaminees(store, request.format, output, request.filter, {},
                                                                  request.forSpreadsheet, request.allAdministrations);
    if (!outcome.result)
        return program.failed(Explained(outcome, QDir::currentPath()));
    program.say(request.allAdministrations
                    ? QStringLiteral("%1 administration(s) written to %2").arg(outcome.rows).arg(output)
                    : QStringLiteral("%1 examinee(s) written to %2").arg(outcome.rows).arg(output));
    return 0;
}
