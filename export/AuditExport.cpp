/*
 * Writes audit trails into one table by reading them twice. ExportAudit gets the trails from
 * TrailsOf, opens each of them, counts the rows and measures their texts, then hands those figures
 * to the writer and reads the trails again to write them. Cells are placed by position, so
 * AuditColumns and the two text arrays in ExportAudit have to keep one order. The writer is
 * finished only when the second reading gave exactly as many rows as the first.
 */
#include "AuditExport.h"

#include "AuditTrail.h"
#include "Catalogue.h"
#include "Database.h"
#include "SchemaUpgrade.h"
#include "ServerSchema.h"
#include "StoreChoice.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <functional>

namespace Export {

QVector<Column> AuditColumns()
{
    QVector<Column> columns{{QStringLiteral("File"), QStringLiteral("فايل"), ColumnKind::Text}};
    // The leading :: is needed: inside Export the plain name means this function, not the table of
    // columns.
    for (const AuditColumn& c : ::AuditColumns) {
        const bool id = qstrcmp(c.name, "ID") == 0;
        columns.push_back(id ? Column{QLatin1String(c.name), QString::fromUtf16(c.caption), ColumnKind::Number, 1, 0}
                             : Column{QLatin1String(c.name), QString::fromUtf16(c.caption), ColumnKind::Text});
    }
    return columns;
}

namespace {
// Widths are counted in UTF-8 bytes, where a Persian letter takes two, not in characters.
int bytesOf(const QString& text)
{
    return int(text.toUtf8().size());
}
} // namespace

ResultOf<qint64> ExportAudit(Format format, const QString& target, const QStringList& fileNames)
{
    QVector<Column> columns = AuditColumns();
    // Where the rows are read: each file's trail, or the one trail of the clinic's database on a server.
    using Reader = std::function<Result(const std::function<bool(const AuditRecord&)>&)>;
    QList<std::pair<QString, Reader>> files;
    const auto trails = AuditChain::TrailsOf(CurrentStore(), fileNames);
    if (!trails)
        return trails.result();
    for (const AuditChain::Trail& trail : trails.value()) {
        // Opening comes before any reading, so a trail that cannot be opened ends the export
        // before a writer exists.
        if (Result opened = trail.open(); !opened)
            return opened;
        files.push_back({trail.shown, trail.forEach});
    }
    // A first pass counts the rows and measures the texts: a .sav header states both before any row.
    qint64 total = 0;
    for (const auto& [shown, readRows] : std::as_const(files)) {
        columns[0].textBytes = std::max(columns[0].textBytes, bytesOf(shown));
        const Result read = readRows([&](const AuditRecord& r) {
            ++total;
            const QString* texts[] = {&r.at, &r.workstation, &r.user, &r.action, &r.code,
                                      &r.field, &r.oldValue, &r.newValue, &r.hash};
            // File and ID stand first, so text i belongs to column i + 2: r.at (0) to column 2,
            // r.hash (8) to column 10.
            for (int i = 0; i < 9; ++i)
                columns[i + 2].textBytes = std::max(columns[i + 2].textBytes, bytesOf(*texts[i]));
            return true;
        });
        if (!read)
            return read;
    }
    WriterOptions options;
    options.rightToLeft = false;
    options.sheetName = QStringLiteral("Audit");
    std::unique_ptr<TableWriter> writer = OpenWriter(format, target, options);
    if (Result r = writer->begin(columns, total); !r)
        return r;
    qint64 written = 0;
    Result failed = Result::success();
    Row row(columns.size());
    for (const auto& [shown, readRows] : std::as_const(files)) {
        const Result read = readRows([&](const AuditRecord& r) {
            // One row more than begin was told would contradict the stated total, so it is refused
            // before it is written.
            if (written == total) {
                failed = Result::failure(FailureKind::ConnectionLost,
                                         QStringLiteral("The audit trail grew while it was exported; nothing was written."));
                return false;
            }
            row[0] = Cell::ofText(shown);
            row[1] = Cell::ofNumber(double(r.id));
            const QString* texts[] = {&r.at, &r.workstation, &r.user, &r.action, &r.code,
                                      &r.field, &r.oldValue, &r.newValue, &r.hash};
            for (int i = 0; i < 9; ++i)
                row[i + 2] = Cell::ofText(*texts[i]);
            if (Result w = writer->write(row); !w) {
                failed = w;
                return false;
            }
            ++written;
            return true;
        });
        // A failure inside the callback is kept in failed, apart from the reader's own result, so
        // both are looked at after each trail.
        if (!read)
            return read;
        if (!failed)
            return failed;
    }
    // Catches a trail that gave fewer rows than were counted; returning here skips finish, which
    // would put the file in place.
    if (written != total)
        return Result::failure(FailureKind::ConnectionLost,
                               QStringLiteral("The audit trail changed while it was exported; nothing was written."));
    if (Result r = writer->finish(); !r)
        return r;
    return written;
}

} // namespace Export
