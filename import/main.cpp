// kelvra-import: examinees with their answers from a CSV file or a workbook in the export's columns, from
// the command line, without a display.
#include "Catalogue.h"
#include "ClinicFolder.h"
#include "Database.h"
#include "ExamineeImport.h"
#include "ImportArguments.h"
#include "StoreChoice.h"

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
QString Explained(const Result& r, const QString& folder)
{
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

int main(int argc, char* argv[])
{
    Database::ignoreFileSizeSignal();
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const Import::ParsedArguments parsed = Import::ParseImportArguments(arguments);
    if (parsed.help) {
        say(stdout, Import::ImportHelp());
        return 0;
    }
    if (!parsed.error.isEmpty()) {
        say(stderr, QStringLiteral("kelvra-import: ") + parsed.error);
        say(stderr, Import::ImportUsage());
        return 2;
    }
    const Import::ImportRequest& request = parsed.request;
    // The input is named relative to where the command was given, the databases relative to the folder.
    const QString input = QFileInfo(request.input).absoluteFilePath();
    const QString folder = request.folder.isEmpty() ? ClinicFolder::locate() : request.folder;
    if (!QFileInfo(folder).isDir()) {
        say(stderr, QStringLiteral("kelvra-import: no such folder: %1").arg(folder));
        return 1;
    }
    QDir::setCurrent(folder);
    // The clinic's server, where Kelvra beside this program is set to use one (and no folder was named).
    if (request.folder.isEmpty()) {
        const ResultOf<StoreChoice> store = ChooseStore(ClinicFolder::programs());
        if (!store) {
            say(stderr, QStringLiteral("kelvra-import: ") + store.message());
            return 1;
        }
        SetCurrentStore(store.value());
    }
    if (const Result there = CurrentStore().examineesThere(); !there) {
        say(stderr, QStringLiteral("kelvra-import: ") + there.message());
        return 1;
    }

    ExamineeStore store;
    const Import::ImportOutcome outcome = Import::ImportFile(store, input, request.format, request.options);
    const QString where = request.format == Import::InputFormat::Xlsx ? QStringLiteral("row") : QStringLiteral("line");
    for (const Import::Refusal& r : outcome.refused)
        say(stderr, r.column.isEmpty()
                        ? QStringLiteral("kelvra-import: %1 %2: %3").arg(where).arg(r.line).arg(r.reason)
                        : QStringLiteral("kelvra-import: %1 %2, column %3: %4")
                              .arg(where)
                              .arg(r.line)
                              .arg(r.column, r.reason));
    if (!outcome.result) {
        say(stderr, QStringLiteral("kelvra-import: ") + Explained(outcome.result, QDir::currentPath()));
        return 1;
    }
    const qint64 refused = outcome.rows - outcome.imported;
    if (request.options.dryRun)
        say(stdout,
            QStringLiteral("%1 examinee(s) would be imported from %2, %3 row(s) refused; nothing was written")
                .arg(outcome.imported)
                .arg(input)
                .arg(refused));
    else
        say(stdout, QStringLiteral("%1 examinee(s) imported from %2, %3 row(s) refused")
                        .arg(outcome.imported)
                        .arg(input)
                        .arg(refused));
    return 0;
}
