#include "Migration.h"

#include "Catalogue.h"
#include "ClinicFiles.h"
#include "ClinicFolder.h"
#include "Database.h"
#include "SchemaUpgrade.h"
#include "TableRows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <map>

#include <fcntl.h>
#include <unistd.h>

namespace Migration {

namespace {

// The sum of one table's rows as a store gives them.
ResultOf<TableSum> SumOfRows(StoreApart& store, const TableShape& shape)
{
    TableSummer summer(shape.table);
    const Result r = store.streamOut(shape, [&](const Bulk::RowView& row) {
        summer.add(row);
        return Result::success();
    });
    if (!r)
        return r;
    return summer.sum();
}

Outcome failed(const Result& r)
{
    Outcome o;
    o.result = r;
    return o;
}

Outcome failed(FailureKind kind, const QString& message)
{
    return failed(Result::failure(kind, message));
}

// Where the clinic is: its four files (in the folder given with them), or its database on server.
StoreChoice theFiles()
{
    return StoreChoice();
}

StoreChoice theServer(const ServerAddress& server)
{
    StoreChoice store;
    store.onServer = true;
    store.server = server;
    return store;
}

QString rowsSaid(qint64 rows)
{
    return rows == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(rows);
}

// Told every so many rows of a large table, so a long copy shows it is moving.
constexpr qint64 ProgressRows = 10000;

// Callers count the row before calling, so rows starts at 1 and zero is not announced. A table of
// 25000 rows gives a line at 10000 and one at 20000; the caller's "copied" line gives the total.
// Progress may be an empty function, and calling that would throw, hence the test.
void tellRows(const Progress& progress, const QString& table, qint64 rows)
{
    if (progress && rows % ProgressRows == 0)
        progress(QStringLiteral("%1: %2 ...").arg(table, rowsSaid(rows)));
}

// The target's tables hold nothing but what a first start makes: the first rows of a new clinic's files,
// with the same IDs, and no examinee. Then the files' rows may take their place and nothing is lost.
Result checkNothingThere(StoreApart& target, const QList<TableShape>& shapes)
{
    QTemporaryDir fresh;
    if (!fresh.isValid())
        return Result::failure(
            FailureKind::DiskFullOrReadOnly, QStringLiteral("no temporary folder for the comparison: %1").arg(fresh.errorString()));
    if (Result r = MakeNewClinicFiles(fresh.path()); !r)
        return r;
    Result opened = Result::success();
    const std::unique_ptr<StoreApart> first =
        Database::openApart(theFiles(), fresh.path(), StoreApart::Access::Read, &opened);
    if (!first)
        return opened;
    for (const TableShape& shape : shapes) {
        const ResultOf<TableSum> want = SumOfRows(*first, shape);
        if (!want)
            return want.result();
        const ResultOf<TableSum> have = SumOfRows(target, shape);
        if (!have)
            return have.result();
        if (want.value().sha256 != have.value().sha256)
            return Result::failure(
                FailureKind::Invalid,
                QStringLiteral("the server's database already holds a clinic: table %1 holds %2%3. "
                               "kelvra-migrate --to copies into a new database only (or one where Kelvra "
                               "has only made its tables); nothing was written")
                    .arg(shape.table, rowsSaid(have.value().rows),
                         want.value().rows > 0 ? QStringLiteral(", not the first rows a new clinic has") : QString()));
    }
    return Result::success();
}

// The map sorts by table name, while the report should follow the order of the shapes. Both sides
// go through here, so the two lists handed to CompareSums line up. A table without a sum is left
// out.
QList<TableSum> inOrder(const QList<TableShape>& shapes, const std::map<QString, TableSum>& sums)
{
    QList<TableSum> out;
    for (const TableShape& s : shapes) {
        const auto it = sums.find(s.table);
        if (it != sums.end())
            out << it->second;
    }
    return out;
}

// Flushes the folder's entries (a rename, a new or removed file) to disk.
bool syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The marker of a move under way, naming the hidden folder the files come from; on disk, its folder's
// entry too, before the first file moves.
Result writeMoveMarker(const QString& marker, const QString& stagingName)
{
    QFile file(marker);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        file.write(stagingName.toUtf8() + '\n') != stagingName.toUtf8().size() + 1 || !file.flush() ||
        ::fsync(file.handle()) != 0)
        return Result::failure(FailureKind::DiskFullOrReadOnly, QStringLiteral("%1 cannot be written: %2")
                                   .arg(QDir::toNativeSeparators(marker), file.errorString()));
    file.close();
    if (!syncFolder(QFileInfo(marker).absolutePath()))
        return Result::failure(FailureKind::DiskFullOrReadOnly,
                               QStringLiteral("%1 cannot be flushed to disk").arg(QDir::toNativeSeparators(marker)));
    return Result::success();
}

Result removeMoveMarker(const QString& marker)
{
    if (!QFile::remove(marker) || !syncFolder(QFileInfo(marker).absolutePath()))
        return Result::failure(FailureKind::DiskFullOrReadOnly,
                               QStringLiteral("the move is done but %1 cannot be removed; remove it by hand")
                                   .arg(QDir::toNativeSeparators(marker)));
    return Result::success();
}

// A move a killed kelvra-migrate left half done in folder: finished from the hidden folder the marker
// names; with that folder gone, and so some files lost, the files already in place are taken away, so
// that the folder is empty again for a new copy. Says which on progress; fails when neither can be done.
Result settleUnfinishedMove(const QString& folder, const QString& marker, const Progress& progress)
{
    QFile file(marker);
    if (!file.open(QIODevice::ReadOnly))
        return Result::failure(FailureKind::Other, QStringLiteral("%1 cannot be read: %2")
                                   .arg(QDir::toNativeSeparators(marker), file.errorString()));
    const QString stagingName = QString::fromUtf8(file.readAll()).trimmed();
    file.close();
    // Only a folder of kelvra-migrate's own beside the files: the marker names nothing else.
    if (!stagingName.startsWith(QLatin1String(".kelvra-migrate-")) || stagingName.contains(QLatin1Char('/')) ||
        stagingName == QLatin1String(ClinicFolder::MoveMarker))
        return Result::failure(FailureKind::Invalid,
                               QStringLiteral("%1 does not name a folder of kelvra-migrate's; nothing was changed")
                                   .arg(QDir::toNativeSeparators(marker)));
    const QString staging = QDir(folder).filePath(stagingName);
    QStringList inPlace;
    QStringList waiting;
    for (const QString& name : DbFiles::all()) {
        const bool placed = QFileInfo::exists(ResolvePath(name, folder));
        const bool staged = QFileInfo::exists(ResolvePath(name, staging));
        if (placed && staged)
            return Result::failure(FailureKind::Invalid,
                                   QStringLiteral("%1 is both in its place and in %2; nothing was changed")
                                       .arg(ShownFileName(name), QDir::toNativeSeparators(staging)));
        if (placed)
            inPlace << name;
        else if (staged)
            waiting << name;
    }
    if (inPlace.size() + waiting.size() == DbFiles::all().size()) {
        for (const QString& name : std::as_const(waiting)) {
            const QString target = ResolvePath(name, folder);
            QDir().mkpath(QFileInfo(target).absolutePath());
            if (!QFile::rename(ResolvePath(name, staging), target))
                return Result::failure(
                    FailureKind::Other, QStringLiteral("%1 cannot be put in place").arg(QDir::toNativeSeparators(target)));
            syncFolder(QFileInfo(target).absolutePath());
        }
        if (Result r = removeMoveMarker(marker); !r)
            return r;
        QDir(staging).removeRecursively();
        if (progress)
            progress(QStringLiteral("finished the move an interrupted kelvra-migrate left: %1 put in place")
                         .arg(waiting.isEmpty() ? QStringLiteral("nothing more") : waiting.join(QStringLiteral(", "))));
        return Result::success();
    }
    // Part of the clinic is gone with its folder: what came of it is taken away, and copied anew.
    for (const QString& name : std::as_const(inPlace)) {
        if (!QFile::remove(ResolvePath(name, folder)))
            return Result::failure(FailureKind::DiskFullOrReadOnly, QStringLiteral("%1 cannot be removed")
                                       .arg(QDir::toNativeSeparators(ResolvePath(name, folder))));
    }
    if (Result r = removeMoveMarker(marker); !r)
        return r;
    QDir(staging).removeRecursively();
    if (progress)
        progress(QStringLiteral("undid the move an interrupted kelvra-migrate left (%1 was gone): %2 taken away")
                     .arg(QDir::toNativeSeparators(staging),
                          inPlace.isEmpty() ? QStringLiteral("nothing") : inPlace.join(QStringLiteral(", "))));
    return Result::success();
}

// One table from one store into the other, streamed a row at a time and summed on the way; a copy given
// up is dropped whole. The IDs the target gives next start past every ID the source has given.
ResultOf<TableSum> copyTable(StoreApart& from, StoreApart& to, const TableShape& shape, const Progress& progress)
{
    if (Result r = to.removeRows(shape); !r)
        return r;
    TableSummer summer(shape.table);
    qint64 highest = 0;
    qint64 rows = 0;
    Result r = Result::success();
    {
        std::unique_ptr<Bulk::RowWriter> writer = to.streamIn(shape, &r);
        if (writer)
            r = from.streamOut(shape, [&](const Bulk::RowView& row) {
                summer.add(row);
                highest = std::max(highest, row.id);
                tellRows(progress, shape.table, ++rows);
                return writer->add(row);
            });
        if (writer && r)
            r = writer->finish();
    }
    if (!r)
        return r;
    const ResultOf<qint64> given = from.highestIdGiven(shape);
    if (!given)
        return given.result();
    if (Result k = to.keepIdsPast(shape, std::max(highest, given.value())); !k)
        return k;
    TableSum sum = summer.sum();
    if (progress)
        progress(QStringLiteral("%1: %2 copied").arg(shape.table, rowsSaid(sum.rows)));
    return sum;
}

} // namespace

Outcome CopyFilesToServer(const QString& folder, const ServerAddress& server, const Progress& progress)
{
    for (const QString& name : DbFiles::all()) {
        if (!QFileInfo(ResolvePath(name, folder)).isFile())
            return failed(
                FailureKind::NotFound,
                QStringLiteral("no %1 in %2: a clinic's folder holds DB/DB.mdb, DB/DB2.mdb, kelvra.adz "
                               "and sample.mdb")
                    .arg(ShownFileName(name), QDir::toNativeSeparators(folder)));
    }
    // One snapshot a file: Kelvra writing meanwhile cannot split an examinee's rows.
    Result opened = Result::success();
    const std::unique_ptr<StoreApart> files = Database::openApart(theFiles(), folder, StoreApart::Access::Read, &opened);
    if (!files)
        return failed(opened);
    // An older file has the same tables and fields, but for those a later upgrade makes (they go empty); a
    // newer one may hold what this build would lose.
    for (const QString& name : DbFiles::all()) {
        if (const ResultOf<int> version = files->schemaVersion(name); !version)
            return failed(version.result());
        else if (version.value() > SchemaVersion::Current)
            return failed(
                FailureKind::Invalid,
                QStringLiteral("%1 was written by a newer Kelvra (schema version %2; this kelvra-migrate "
                               "knows up to %3); nothing was copied")
                    .arg(ShownFileName(name))
                    .arg(version.value())
                    .arg(SchemaVersion::Current));
    }
    if (const ResultOf<QStringList> shared = files->sharedCodes(); !shared)
        return failed(shared.result());
    else if (!shared.value().isEmpty())
        return failed(
            FailureKind::Invalid,
            QStringLiteral("more than one examinee has the code %1 in DB/DB2.mdb; the server keeps one "
                           "examinee a code: give the others codes of their own in Kelvra first; "
                           "nothing was written")
                .arg(shared.value().mid(0, 5).join(QStringLiteral(", "))));

    const std::unique_ptr<StoreApart> target =
        Database::openApart(theServer(server), QString(), StoreApart::Access::Write, &opened);
    if (!target)
        return failed(opened);
    if (Result r = target->makeTables(); !r)
        return failed(
            r.kind(), QStringLiteral("the server's tables cannot be made or are not Kelvra's: %1").arg(r.message()));
    const QList<TableShape> shapes = Bulk::ClinicTables();
    if (Result r = target->fits(shapes); !r)
        return failed(r);
    if (Result r = files->fits(shapes); !r)
        return failed(r);
    if (Result r = target->lockAgainstWrites(shapes); !r)
        return failed(r);
    if (Result r = checkNothingThere(*target, shapes); !r)
        return failed(r);

    std::map<QString, TableSum> read;
    for (const TableShape& shape : shapes) {
        const ResultOf<TableSum> sum = copyTable(*files, *target, shape, progress);
        if (!sum)
            return failed(sum.result());
        read.emplace(shape.table, sum.value());
    }

    std::map<QString, TableSum> written;
    for (const TableShape& shape : shapes) {
        const ResultOf<TableSum> sum = SumOfRows(*target, shape);
        if (!sum)
            return failed(sum.result());
        written.emplace(shape.table, sum.value());
    }
    const Comparison compared = CompareSums(inOrder(shapes, read), inOrder(shapes, written),
                                            QStringLiteral("files"), QStringLiteral("server"));
    Outcome outcome;
    outcome.report = compared.report;
    if (!compared.same) {
        outcome.mismatch = true;
        outcome.result = Result::failure(FailureKind::Damaged, QStringLiteral(
            "the rows on the server differ from the files' rows; nothing was kept on the server"));
        return outcome;
    }
    outcome.result = target->commit();
    return outcome;
}

Outcome CopyServerToFiles(const ServerAddress& server, const QString& folder, const Progress& progress)
{
    if (!QDir().mkpath(folder))
        return failed(FailureKind::DiskFullOrReadOnly, QStringLiteral("cannot make the folder %1").arg(QDir::toNativeSeparators(folder)));
    // A move killed between its renames is finished (or undone) before anything else.
    const QString marker = ClinicFolder::moveMarkerIn(folder);
    bool settledMove = false;
    if (QFileInfo::exists(marker)) {
        if (Result r = settleUnfinishedMove(folder, marker, progress); !r)
            return failed(r);
        settledMove = true;
    }
    QStringList present;
    for (const QString& name : DbFiles::all()) {
        if (QFileInfo::exists(ResolvePath(name, folder)))
            present << ShownFileName(ResolvePath(name, folder));
    }
    // The finished move is the clinic, checked as it was copied.
    if (settledMove && present.size() == DbFiles::all().size())
        return Outcome();
    if (!present.isEmpty())
        return failed(
            FailureKind::Invalid,
            QStringLiteral("%1 already there; kelvra-migrate --from makes new files only, so choose an "
                           "empty folder; nothing was written")
                .arg(present.join(QStringLiteral(", ")) +
                     (present.size() == 1 ? QStringLiteral(" is") : QStringLiteral(" are"))));

    // Every table as one moment left it, whatever the workstations write meanwhile.
    Result opened = Result::success();
    const std::unique_ptr<StoreApart> source =
        Database::openApart(theServer(server), QString(), StoreApart::Access::Read, &opened);
    if (!source)
        return failed(opened);
    const ResultOf<int> version = source->schemaVersion(DbFiles::Examinees);
    if (!version)
        return failed(version.result());
    if (version.value() == 0)
        return failed(FailureKind::NotFound,
                      QStringLiteral("%1 holds no clinic: Kelvra's tables are not there").arg(source->shown()));
    if (version.value() != SchemaVersion::Current)
        return failed(
            FailureKind::Invalid,
            QStringLiteral("the tables in %1 are of version %2; this kelvra-migrate reads version %3")
                .arg(source->shown())
                .arg(version.value())
                .arg(SchemaVersion::Current));
    const QList<TableShape> shapes = Bulk::ClinicTables();
    if (Result r = source->fits(shapes); !r)
        return failed(r);

    // Made and filled beside their places, on the same file system, so that each takes its place whole.
    QTemporaryDir staging(QDir(folder).filePath(QStringLiteral(".kelvra-migrate-XXXXXX")));
    if (!staging.isValid())
        return failed(FailureKind::DiskFullOrReadOnly, QStringLiteral("cannot write in %1: %2")
                          .arg(QDir::toNativeSeparators(folder), staging.errorString()));
    if (Result r = MakeNewClinicFiles(staging.path()); !r)
        return failed(r);

    std::map<QString, TableSum> read;
    {
        const std::unique_ptr<StoreApart> files =
            Database::openApart(theFiles(), staging.path(), StoreApart::Access::Write, &opened);
        if (!files)
            return failed(opened);
        for (const TableShape& shape : shapes) {
            const ResultOf<TableSum> sum = copyTable(*source, *files, shape, progress);
            if (!sum)
                return failed(sum.result());
            read.emplace(shape.table, sum.value());
        }
        if (Result r = files->commit(); !r)
            return failed(r);
    }

    std::map<QString, TableSum> written;
    {
        const std::unique_ptr<StoreApart> files =
            Database::openApart(theFiles(), staging.path(), StoreApart::Access::Read, &opened);
        if (!files)
            return failed(opened);
        for (const TableShape& shape : shapes) {
            const ResultOf<TableSum> sum = SumOfRows(*files, shape);
            if (!sum)
                return failed(sum.result());
            written.emplace(shape.table, sum.value());
        }
    }
    const Comparison compared = CompareSums(inOrder(shapes, read), inOrder(shapes, written),
                                            QStringLiteral("server"), QStringLiteral("files"));
    Outcome outcome;
    outcome.report = compared.report;
    if (!compared.same) {
        outcome.mismatch = true;
        outcome.result = Result::failure(
            FailureKind::Damaged, QStringLiteral("the files' rows differ from the rows on the server; no file was kept"));
        return outcome;
    }

    // Four renames are not one step: the marker says a move is under way until the last is done, so that a
    // move killed half-way is neither taken for a clinic by Kelvra nor refused by a rerun, which finishes it.
    for (const QString& name : DbFiles::all())
        QDir().mkpath(QFileInfo(ResolvePath(name, folder)).absolutePath());
    if (Result r = writeMoveMarker(marker, QFileInfo(staging.path()).fileName()); !r) {
        outcome.result = r;
        return outcome;
    }
    if (progress)
        progress(QStringLiteral("moving the files into place"));
    QStringList placed;
    for (const QString& name : DbFiles::all()) {
        const QString target = ResolvePath(name, folder);
        // rename never replaces a file that appeared meanwhile.
        if (!QFile::rename(ResolvePath(name, staging.path()), target)) {
            for (const QString& done : std::as_const(placed))
                QFile::remove(done);
            QFile::remove(marker);
            outcome.result = Result::failure(FailureKind::Other,
                                             QStringLiteral("%1 cannot be put in place; no file was kept")
                                                 .arg(QDir::toNativeSeparators(target)));
            return outcome;
        }
        syncFolder(QFileInfo(target).absolutePath());
        placed << target;
        if (progress)
            progress(QStringLiteral("%1 in place").arg(ShownFileName(name)));
    }
    if (Result r = removeMoveMarker(marker); !r) {
        outcome.result = r;
        return outcome;
    }
    ClinicFolder::shareWithGroupIfShared(folder);
    return outcome;
}

} // namespace Migration
