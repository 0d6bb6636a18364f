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
    for (const AuditColumn& c : ::AuditColumns) {
        const bool id = qstrcmp(c.name, "ID") == 0;
        columns.push_back(id ? Column{QLatin1String(c.name), QString::fromUtf16(c.caption), ColumnKind::Number, 1, 0}
                             : Column{QLatin1String(c.name), QString::fromUtf16(c.caption), ColumnKind::Text});
    }
    return columns;
}

Result OpenTrail(const QString& fileName)
{
    const QString shown = ShownFileName(fileName);
    QString why;
    FailureKind kind = FailureKind::Other;
    const std::shared_ptr<Database> db = Database::open(fileName, &why, &kind);
    if (!db)
        return Result::failure(kind, why);
    QSqlQuery version(db->connection());
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next())
        return Result::failure(FailureKind::Damaged,
                               QStringLiteral("%1 could not be read: %2").arg(shown, version.lastError().text()));
    const int at = version.value(0).toInt();
    // A trail that is gone is no trail that holds: only a file from before the trail may lack it.
    const QString table = QStringLiteral("AuditLog");
    if (db->columns(table).isEmpty() && !TablesMadeAfter(fileName, at).contains(table))
        return Result::failure(FailureKind::Damaged,
                               QStringLiteral("%1 has no audit trail (no table %2), yet its database version %3 "
                                              "keeps one: the trail was removed.")
                                   .arg(shown, table)
                                   .arg(at));
    return Result::success();
}

namespace {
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
    if (CurrentStore().onServer) {
        const ServerAddress server = CurrentStore().server;
        files.push_back({ServerShown(server), [server](const std::function<bool(const AuditRecord&)>& onRow) {
                             return AuditChain::forEachServer(server, onRow);
                         }});
    }
    for (const QString& name : CurrentStore().onServer ? QStringList() : fileNames) {
        const QString path = ResolvePath(name);
        if (!QFileInfo(path).isFile())
            continue;
        if (Result opened = OpenTrail(name); !opened)
            return opened;
        files.push_back({ShownFileName(name), [path](const std::function<bool(const AuditRecord&)>& onRow) {
                                 return AuditChain::forEach(path, onRow);
                             }});
    }
    // A first pass counts the rows and measures the texts: a .sav header states both before any row.
    qint64 total = 0;
    for (const auto& [shown, readRows] : std::as_const(files)) {
        columns[0].textBytes = std::max(columns[0].textBytes, bytesOf(shown));
        const Result read = readRows([&](const AuditRecord& r) {
            ++total;
            const QString* texts[] = {&r.at, &r.workstation, &r.user, &r.action, &r.code,
                                      &r.field, &r.oldValue, &r.newValue, &r.hash};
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
        if (!read)
            return read;
        if (!failed)
            return failed;
    }
    if (written != total)
        return Result::failure(FailureKind::ConnectionLost,
                               QStringLiteral("The audit trail changed while it was exported; nothing was written."));
    if (Result r = writer->finish(); !r)
        return r;
    return written;
}

} // namespace Export
