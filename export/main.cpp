// kelvra-export: the clinic's examinees to CSV, XLSX or SPSS .sav from the command line, without a display.
#include "AuditExport.h"
#include "AuditTrail.h"
#include "Catalogue.h"
#include "ClinicFolder.h"
#include "StoreChoice.h"
#include "Database.h"
#include "ExamineeExport.h"
#include "ExportArguments.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

void say(FILE* to, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fputc('\n', to);
}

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
int checkAudit()
{
    const auto trails = AuditChain::TrailsOf(CurrentStore(), AuditedFiles());
    if (!trails) {
        say(stderr, QStringLiteral("kelvra-export: ") + trails.message());
        return 1;
    }
    QStringList holding;
    bool broken = false;
    for (const AuditChain::Trail& trail : trails.value()) {
        if (const Result opened = trail.open(); !opened) {
            say(stderr, QStringLiteral("kelvra-export: ") + opened.message());
            broken = true;
            continue;
        }
        qint64 rows = 0;
        const auto found = trail.check(nullptr, &rows);
        if (!found) {
            say(stderr, QStringLiteral("kelvra-export: the audit trail of %1 could not be read: %2")
                            .arg(ShownFileName(trail.name), found.message()));
            broken = true;
        } else if (found.value()) {
            say(stdout, AuditChain::brokenLine(trail.name, *found.value()));
            broken = true;
        } else {
            holding << AuditChain::holdsLine(trail.name, rows);
        }
    }
    if (broken)
        return 1;
    say(stdout, holding.join(QStringLiteral("; ")));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // A write past the file size limit fails with its message (the export is then dropped whole).
    Database::ignoreFileSizeSignal();
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const Export::ParsedArguments parsed = Export::ParseExportArguments(arguments);
    if (parsed.help) {
        say(stdout, Export::ExportHelp());
        return 0;
    }
    if (!parsed.error.isEmpty()) {
        say(stderr, QStringLiteral("kelvra-export: ") + parsed.error);
        say(stderr, Export::ExportUsage());
        return 2;
    }
    const Export::ExportRequest& request = parsed.request;
    // The output is named relative to where the command was given, the databases relative to the folder.
    const QString output = QFileInfo(request.output).absoluteFilePath();
    // The codebook says what the columns are; it needs no clinic.
    if (request.mode == Export::ExportRequest::Mode::Codebook) {
        if (const Result r = Export::WriteCodebook(output); !r) {
            say(stderr, QStringLiteral("kelvra-export: ") + r.message());
            return 1;
        }
        say(stdout, QStringLiteral("codebook written to %1").arg(output));
        return 0;
    }
    // Without --folder, the clinic's folder Kelvra itself uses: its own folder for a copy in a build or
    // dist folder, the user's data folder (or KELVRA_HOME) for an installed one.
    const QString folder = request.folder.isEmpty() ? ClinicFolder::locate() : request.folder;
    if (!QFileInfo(folder).isDir()) {
        say(stderr, QStringLiteral("kelvra-export: no such folder: %1").arg(folder));
        return 1;
    }
    QDir::setCurrent(folder);

    // The clinic's server, where Kelvra beside this program is set to use one (and no folder was named):
    // the examinees and the audit trail are read there, as the windows read them.
    if (request.folder.isEmpty()) {
        const ResultOf<StoreChoice> store = ChooseStore(ClinicFolder::programs());
        if (!store) {
            say(stderr, QStringLiteral("kelvra-export: ") + store.message());
            return 1;
        }
        SetCurrentStore(store.value());
    }
    if (request.mode == Export::ExportRequest::Mode::CheckAudit)
        return checkAudit();
    if (request.mode == Export::ExportRequest::Mode::Audit) {
        const ResultOf<qint64> rows = Export::ExportAudit(request.format, output, AuditedFiles());
        if (!rows) {
            say(stderr, QStringLiteral("kelvra-export: ") + rows.message());
            return 1;
        }
        say(stdout, QStringLiteral("%1 audit row(s) written to %2").arg(rows.value()).arg(output));
        return 0;
    }

    ExamineeStore store;
    const Export::ExportOutcome outcome = Export::ExportExaminees(store, request.format, output, request.filter, {},
                                                                  request.forSpreadsheet, request.allAdministrations);
    if (!outcome.result) {
        say(stderr, QStringLiteral("kelvra-export: ") + Explained(outcome, QDir::currentPath()));
        return 1;
    }
    say(stdout, request.allAdministrations
                    ? QStringLiteral("%1 administration(s) written to %2").arg(outcome.rows).arg(output)
                    : QStringLiteral("%1 examinee(s) written to %2").arg(outcome.rows).arg(output));
    return 0;
}
