#include "Migration.h"

#include "Catalogue.h"
#include "ClinicFiles.h"
#include "ClinicFolder.h"
#include "SchemaUpgrade.h"
#include "ServerSchema.h"
#include "ServerTables.h"
#include "StoreFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <map>

#include <fcntl.h>
#include <unistd.h>

namespace Migration {

namespace {

// The sum of one table's rows as a reader (the server's tables or a file) gives them.
template <typename Reader> ResultOf<TableSum> SumOfRows(Reader& reader, const TableShape& shape)
{
    TableSummer summer(shape.table);
    const Result r = reader.readRows(shape, [&](const Bulk::RowView& row) {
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

QString serverShown(const ServerAddress& address)
{
    const QString database = address.database.isEmpty() ? address.user : address.database;
    return database.isEmpty() ? address.shown()
                              : QStringLiteral("database %1 on %2").arg(database, address.shown());
}

// Connected, in a transaction that rolls back unless committed.
class ServerSession
{
public:
    explicit ServerSession(const ServerAddress& address) : m_connection(address)
    {
        if (!m_connection.opened()) {
            const QSqlError error = m_connection.database().lastError();
            const QString why = error.databaseText().trimmed().isEmpty() ? m_connection.opened().message()
                                                                         : error.databaseText().trimmed();
            m_started = Result::failure(m_connection.opened().kind(),
                                        QStringLiteral("cannot connect to %1: %2").arg(serverShown(address), why));
            return;
        }
        QSqlDatabase db = m_connection.database();
        if (!db.transaction()) {
            m_started = Result::failure(
                KindOfServerError(db.lastError()),
                QStringLiteral("%1: %2").arg(serverShown(address), db.lastError().databaseText().trimmed()));
            return;
        }
        m_open = true;
        m_started = Result::success();
    }
    ~ServerSession()
    {
        if (m_open)
            m_connection.database().rollback();
    }
    ServerSession(const ServerSession&) = delete;
    ServerSession& operator=(const ServerSession&) = delete;

    const Result& started() const { return m_started; }
    ServerConnection& connection() { return m_connection; }
    Result run(const QString& sql)
    {
        QSqlQuery q(m_connection.database());
        if (!q.exec(sql))
            return Result::failure(KindOfServerError(q.lastError()), q.lastError().databaseText().trimmed());
        return Result::success();
    }
    Result commit()
    {
        m_open = false;
        QSqlDatabase db = m_connection.database();
        if (!db.commit()) {
            const QString why = db.lastError().databaseText().trimmed();
            const FailureKind kind = KindOfServerError(db.lastError());
            db.rollback();
            return Result::failure(kind, QStringLiteral("the server did not keep the rows: %1").arg(why));
        }
        return Result::success();
    }

private:
    ServerConnection m_connection;
    Result m_started = Result::failure(FailureKind::ConnectionLost, QString());
    bool m_open = false;
};

QString rowsSaid(qint64 rows)
{
    return rows == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(rows);
}

// Told every so many rows of a large table, so a long copy shows it is moving.
constexpr qint64 ProgressRows = 10000;

void tellRows(const Progress& progress, const QString& table, qint64 rows)
{
    if (progress && rows % ProgressRows == 0)
        progress(QStringLiteral("%1: %2 ...").arg(table, rowsSaid(rows)));
}

QList<TableShape> shapesOf(const QList<TableShape>& shapes, const QString& file)
{
    QList<TableShape> out;
    for (const TableShape& s : shapes) {
        if (s.file == file)
            out << s;
    }
    return out;
}

// The server's tables hold nothing but what a first start makes: the first rows of a new clinic's files,
// with the same IDs, and no examinee. Then the files' rows may take their place and nothing is lost.
Result checkNothingThere(ServerTables& tables, const QList<TableShape>& shapes)
{
    QTemporaryDir fresh;
    if (!fresh.isValid())
        return Result::failure(
            FailureKind::DiskFullOrReadOnly, QStringLiteral("no temporary folder for the comparison: %1").arg(fresh.errorString()));
    if (Result r = MakeNewClinicFiles(fresh.path()); !r)
        return r;
    for (const QString& file : DbFiles::all()) {
        ClinicFile first(file, ResolvePath(file, fresh.path()), true);
        if (!first.opened())
            return first.opened();
        for (const TableShape& shape : shapesOf(shapes, file)) {
            TableSummer expected(shape.table);
            Result r = first.readRows(shape, [&](const Bulk::RowView& row) {
                expected.add(row);
                return Result::success();
            });
            if (!r)
                return r;
            TableSummer present(shape.table);
            r = tables.readRows(shape, [&](const Bulk::RowView& row) {
                present.add(row);
                return Result::success();
            });
            if (!r)
                return r;
            const TableSum want = expected.sum();
            const TableSum have = present.sum();
            if (want.sha256 != have.sha256)
                return Result::failure(
                    FailureKind::Invalid,
                    QStringLiteral("the server's database already holds a clinic: table %1 holds %2%3. "
                                   "kelvra-migrate --to copies into a new database only (or one where Kelvra "
                                   "has only made its tables); nothing was written")
                        .arg(shape.table, rowsSaid(have.rows),
                             want.rows > 0 ? QStringLiteral(", not the first rows a new clinic has")
                                           : QString()));
        }
    }
    return Result::success();
}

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

} // namespace

Outcome CopyFilesToServer(const QString& folder, const ServerAddress& server, const Progress& progress)
{
    std::map<QString, std::unique_ptr<ClinicFile>> files;
    for (const QString& name : DbFiles::all()) {
        const QString path = ResolvePath(name, folder);
        if (!QFileInfo(path).isFile())
            return failed(
                FailureKind::NotFound,
                QStringLiteral("no %1 in %2: a clinic's folder holds DB/DB.mdb, DB/DB2.mdb, kelvra.adz "
                               "and sample.mdb")
                    .arg(ShownFileName(name), QDir::toNativeSeparators(folder)));
        auto file = std::make_unique<ClinicFile>(name, path, true);
        if (!file->opened())
            return failed(file->opened());
        // An older file has the same tables and fields, but for those a later upgrade makes (they go
        // empty); a newer one may hold what this build would lose.
        if (const ResultOf<int> version = file->schemaVersion(); !version)
            return failed(version.result());
        else if (version.value() > SchemaVersion::Current)
            return failed(
                FailureKind::Invalid,
                QStringLiteral("%1 was written by a newer Kelvra (schema version %2; this kelvra-migrate "
                               "knows up to %3); nothing was copied")
                    .arg(ShownFileName(name))
                    .arg(version.value())
                    .arg(SchemaVersion::Current));
        // One read transaction a file: Kelvra writing meanwhile cannot split an examinee's rows.
        if (Result r = file->begin(); !r)
            return failed(r);
        files.emplace(name, std::move(file));
    }
    if (const ResultOf<QStringList> shared = files.at(DbFiles::Examinees)->sharedCodes(); !shared)
        return failed(shared.result());
    else if (!shared.value().isEmpty())
        return failed(
            FailureKind::Invalid,
            QStringLiteral("more than one examinee has the code %1 in DB/DB2.mdb; the server keeps one "
                           "examinee a code: give the others codes of their own in Kelvra first; "
                           "nothing was written")
                .arg(shared.value().mid(0, 5).join(QStringLiteral(", "))));

    ServerSession session(server);
    if (!session.started())
        return failed(session.started());
    if (Result r = EnsureServerSchemaWithin(session.connection()); !r)
        return failed(
            r.kind(), QStringLiteral("the server's tables cannot be made or are not Kelvra's: %1").arg(r.message()));
    ServerTables tables(session.connection());
    const ResultOf<QList<TableShape>> shapes = tables.shapes();
    if (!shapes)
        return failed(shapes.result());
    for (const TableShape& shape : shapes.value()) {
        if (Result r = files.at(shape.file)->checkFields(shape); !r)
            return failed(r);
    }
    if (Result r = tables.lockAgainstWrites(shapes.value()); !r)
        return failed(r);
    if (Result r = checkNothingThere(tables, shapes.value()); !r)
        return failed(r);

    std::map<QString, TableSum> read;
    for (const TableShape& shape : shapes.value()) {
        ClinicFile& file = *files.at(shape.file);
        if (Result r = tables.removeRows(shape); !r)
            return failed(r);
        TableSummer summer(shape.table);
        qint64 highest = 0;
        qint64 rows = 0;
        Result r = Result::success();
        {
            // Streamed from one store into the other, a row at a time; a copy given up is dropped whole.
            std::unique_ptr<Bulk::RowWriter> writer = tables.writer(shape, &r);
            if (writer)
                r = file.readRows(shape, [&](const Bulk::RowView& row) {
                    summer.add(row);
                    highest = std::max(highest, row.id);
                    tellRows(progress, shape.table, ++rows);
                    return writer->add(row);
                });
            if (writer && r)
                r = writer->finish();
        }
        if (!r)
            return failed(r);
        const ResultOf<qint64> given = file.highestIdGiven(shape);
        if (!given)
            return failed(given.result());
        if (Result k = tables.keepIdsPast(shape, std::max(highest, given.value())); !k)
            return failed(k);
        read.emplace(shape.table, summer.sum());
        if (progress)
            progress(QStringLiteral("%1: %2 copied").arg(shape.table, rowsSaid(read.at(shape.table).rows)));
    }

    std::map<QString, TableSum> written;
    for (const TableShape& shape : shapes.value()) {
        const ResultOf<TableSum> sum = SumOfRows(tables, shape);
        if (!sum)
            return failed(sum.result());
        written.emplace(shape.table, sum.value());
    }
    const Comparison compared = CompareSums(inOrder(shapes.value(), read), inOrder(shapes.value(), written),
                                            QStringLiteral("files"), QStringLiteral("server"));
    Outcome outcome;
    outcome.report = compared.report;
    if (!compared.same) {
        outcome.mismatch = true;
        outcome.result = Result::failure(FailureKind::Damaged, QStringLiteral(
            "the rows on the server differ from the files' rows; nothing was kept on the server"));
        return outcome;
    }
    outcome.result = session.commit();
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

    ServerSession session(server);
    if (!session.started())
        return failed(session.started());
    // Every table as one moment left it, whatever the workstations write meanwhile.
    if (Result r = session.run(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
        !r)
        return failed(r.kind(), QStringLiteral("%1: %2").arg(serverShown(server), r.message()));
    ServerTables tables(session.connection());
    const ResultOf<int> version = tables.schemaVersion();
    if (!version)
        return failed(version.result());
    if (version.value() == 0)
        return failed(
            FailureKind::NotFound, QStringLiteral("%1 holds no clinic: Kelvra's tables are not there").arg(serverShown(server)));
    if (version.value() != ServerSchemaVersion)
        return failed(
            FailureKind::Invalid,
            QStringLiteral("the tables in %1 are of version %2; this kelvra-migrate reads version %3")
                .arg(serverShown(server))
                .arg(version.value())
                .arg(ServerSchemaVersion));
    const ResultOf<QList<TableShape>> shapes = tables.shapes();
    if (!shapes)
        return failed(shapes.result());

    // Made and filled beside their places, on the same file system, so that each takes its place whole.
    QTemporaryDir staging(QDir(folder).filePath(QStringLiteral(".kelvra-migrate-XXXXXX")));
    if (!staging.isValid())
        return failed(FailureKind::DiskFullOrReadOnly, QStringLiteral("cannot write in %1: %2")
                          .arg(QDir::toNativeSeparators(folder), staging.errorString()));
    if (Result r = MakeNewClinicFiles(staging.path()); !r)
        return failed(r);

    std::map<QString, TableSum> read;
    for (const QString& name : DbFiles::all()) {
        ClinicFile file(name, ResolvePath(name, staging.path()), false);
        if (!file.opened())
            return failed(file.opened());
        if (Result r = file.begin(); !r)
            return failed(r);
        for (const TableShape& shape : shapesOf(shapes.value(), name)) {
            if (Result r = file.removeRows(shape); !r)
                return failed(r);
            TableSummer summer(shape.table);
            qint64 rows = 0;
            Result r = Result::success();
            {
                std::unique_ptr<Bulk::RowWriter> writer = file.writer(shape, &r);
                if (writer)
                    r = tables.readRows(shape, [&](const Bulk::RowView& row) {
                        summer.add(row);
                        tellRows(progress, shape.table, ++rows);
                        return writer->add(row);
                    });
                if (writer && r)
                    r = writer->finish();
            }
            if (!r)
                return failed(r);
            if (!shape.idIsRowid) {
                const ResultOf<qint64> given = tables.lastIdGiven(shape);
                if (!given)
                    return failed(given.result());
                if (Result k = file.keepIdsPast(shape, given.value()); !k)
                    return failed(k);
            }
            read.emplace(shape.table, summer.sum());
            if (progress)
                progress(
                    QStringLiteral("%1: %2 copied").arg(shape.table, rowsSaid(read.at(shape.table).rows)));
        }
        if (Result r = file.commit(); !r)
            return failed(r);
    }

    std::map<QString, TableSum> written;
    for (const QString& name : DbFiles::all()) {
        ClinicFile file(name, ResolvePath(name, staging.path()), true);
        if (!file.opened())
            return failed(file.opened());
        for (const TableShape& shape : shapesOf(shapes.value(), name)) {
            const ResultOf<TableSum> sum = SumOfRows(file, shape);
            if (!sum)
                return failed(sum.result());
            written.emplace(shape.table, sum.value());
        }
    }
    const Comparison compared = CompareSums(inOrder(shapes.value(), read), inOrder(shapes.value(), written),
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
