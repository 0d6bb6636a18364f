/*
 * Keeps the clinic's tables in SQLite files and gives Database its reads, writes and checks on one
 * of them. FileBackend::open() checks the file on disk, opens it through Qt, takes the driver's
 * sqlite3 handle and sets the connection up before handing it out. Reads use statements kept on
 * that handle where Qt and the program share one SQLite library, and QtSql elsewhere; attempts
 * return an Outcome that retryWhileBusy() acts on, and failure() words the last error code noted.
 * Copying whole stores, walking the audit trail and reading from other threads have their own
 * classes further down, the last two on read-only connections.
 */
#include "FileBackend.h"
#include "AuditHashing.h"
#include "AuditTrail.h"
#include "StoreFailure.h"

#include "Catalogue.h"
#include "Database.h"
#include "ReaderApart.h"
#include "SchemaUpgrade.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QVarLengthArray>

#include <sqlite3.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <vector>

namespace {
// -1 until the first open has compared the libraries.
int g_sameLibrary = -1;
// Half of the condition for reading through the handle: readsThroughHandle() also wants
// g_sameLibrary to be 1, so switching this on cannot force the handle where the libraries differ.
// The bulk copy's FileBulk::handle() does not look at it.
bool g_wantHandle = true;

// SQLite's extended codes keep the primary code in their low byte. SQLITE_BUSY_SNAPSHOT is 517,
// and 517 & 0xff gives 5, which is SQLITE_BUSY; compared whole, it would pass for an ordinary
// failure and not be waited for.
bool busyCode(int code)
{
    return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
}

// Qt carries the driver's code as text. Where that text is no number the answer is 0, which
// busyCode() does not take for busy and KindOfFileCode() turns into FailureKind::Other.
int nativeCode(const QSqlError& e)
{
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    return ok ? code : 0;
}

bool busyError(const QSqlError& e)
{
    return busyCode(nativeCode(e));
}

} // namespace

// Takes the extended code where there is one: a bare SQLITE_CONSTRAINT cannot be told from a
// duplicate and ends as Other. The reading flag matters for SQLITE_IOERR alone; the other codes
// mean the same for a read and a write.
FailureKind KindOfFileCode(int code, bool reading)
{
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return FailureKind::Busy;
    case SQLITE_CONSTRAINT:
        // The whole code is compared here, not its low byte. A taken unique value gives 2067 and
        // is a Duplicate; a trigger's refusal gives 1811, which shares the low byte 19 but is
        // Other.
        return (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY)
                   ? FailureKind::Duplicate
                   : FailureKind::Other;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return FailureKind::Damaged;
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return FailureKind::DiskFullOrReadOnly;
    case SQLITE_IOERR:
        // A write that the file system refused (no room, past a size limit); a read that failed is a file
        // that cannot be read back.
        return reading ? FailureKind::Damaged : FailureKind::DiskFullOrReadOnly;
    case SQLITE_CANTOPEN:
        return FailureKind::NotFound;
    default:
        return FailureKind::Other;
    }
}

FailureKind KindOfFileError(const QSqlError& error, bool reading)
{
    return KindOfFileCode(nativeCode(error), reading);
}

namespace {

// The text says that the file is in another program's hands, cannot be read or written now, and
// should be tried again once that program is closed. failure() uses it for Outcome::Busy, for
// reads and writes alike.
QString busyMessage(const QString& shown)
{
    return QStringLiteral("فايل %1 ").arg(shown) + QStringLiteral("در دست برنامه ديگري است") +
           QStringLiteral(" و اکنون خوانده يا نوشته نمي شود؛ پس از بسته شدن آن برنامه دوباره امتحان کنيد.");
}

// The text says that the file was taken from its place or exchanged for another, and asks the user
// to close the window and open it again. Opening again is the remedy because the device and inode
// are recorded in FileBackend::open().
QString movedMessage(const QString& shown)
{
    return QStringLiteral("فايل %1 از جاي خود برداشته يا با فايل ديگري عوض شده است؛ "
                          "اين پنجره را ببنديد و دوباره باز کنيد.")
        .arg(shown);
}

// Whether Qt's SQLite plugin and this program use one and the same SQLite library, so that the handle the
// plugin opened may be used with the functions linked here.
bool sameLibrary(const QSqlDatabase& db, sqlite3* handle)
{
    {
        QSqlQuery q(db);
        // Equal version and source ID are needed but do not settle it: a plugin with its own
        // built-in copy of the same release passes this test too, while keeping separate global
        // state. The tests below therefore look at the code that is really loaded.
        if (!q.exec(QStringLiteral("SELECT sqlite_version(), sqlite_source_id()")) || !q.next())
            return false;
        if (q.value(0).toString() != QLatin1String(sqlite3_libversion()) ||
            q.value(1).toString() != QLatin1String(sqlite3_sourceid()))
            return false;
    }
    // The plugin's calls into SQLite must land in the library linked here, not in a copy of its own: the
    // plugin is the module holding its driver's code, and asked for sqlite3_libversion it must give ours.
    const QSqlDriver* driver = db.driver();
    // An object with virtual functions starts with the pointer to its vtable on the platforms this
    // builds for, and the vtable lies in the module that defines the driver class. dladdr() turns
    // that address into the module's file name. The bytes are copied because reading the object
    // through another pointer type is not allowed.
    void* vtable = nullptr;
    std::memcpy(&vtable, static_cast<const void*>(driver), sizeof vtable);
    Dl_info info{};
    if (!vtable || !dladdr(vtable, &info) || !info.dli_fname)
        return false;
    // RTLD_NOLOAD gives a handle only for a module that is already in the process, so the test
    // cannot bring in a second copy of the plugin itself. A null answer means the module could not
    // be found that way, and the libraries then count as different.
    void* plugin = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (!plugin)
        return false;
    // dlsym() on the plugin's handle searches the plugin and the libraries it depends on, so it
    // finds a SQLite built into the plugin as well as a shared one beside it. dlclose() gives back
    // just the reference taken above; the driver in use keeps the module loaded, so the symbol
    // stays valid.
    void* symbol = dlsym(plugin, "sqlite3_libversion");
    dlclose(plugin);
    if (!symbol)
        return false;
    using Version = const char* (*)();
    // The pointer's bytes are copied because a cast from an object pointer to a function pointer
    // is not guaranteed by the C++ standard.
    Version theirs = nullptr;
    std::memcpy(&theirs, &symbol, sizeof theirs);
    // The same function gives the same static text.
    if (theirs() != sqlite3_libversion())
        return false;
    // And the handle's file is served by this library's own default file system layer.
    sqlite3_vfs* vfs = nullptr;
    // This is the first call that passes the plugin's handle to a function linked here, so it has
    // to stay last: with two libraries in the process the handle's inner layout might not be the
    // one this function expects.
    return sqlite3_file_control(handle, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) == SQLITE_OK && vfs &&
           vfs == sqlite3_vfs_find(nullptr);
}

// The device and inode pair names the file itself, whatever its path. stat() follows symbolic
// links, so a link is identified by its target. A directory or other special file counts as
// missing, and on false the two outputs are left as they were.
bool identify(const QString& path, quint64* device, quint64* inode)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *device = quint64(st.st_dev);
    *inode = quint64(st.st_ino);
    return true;
}

// A cell's text. The answer rows are a hundred one-digit cells each: those share ten texts made once, so
// reading a row costs no allocation per cell.
QString cellText(const char* text, int bytes)
{
    // Made once, at the first call. QString shares its data between copies, so handing out one of
    // the ten costs a reference count and no new memory.
    static const std::array<QString, 10> digits = [] {
        std::array<QString, 10> d;
        for (int i = 0; i < 10; ++i)
            d[size_t(i)] = QString(QChar(u'0' + i));
        return d;
    }();
    // The length is tested before the byte. A cell holding the single byte '7' gives index '7' -
    // '0' = 7; "12" has two bytes and "a" is no digit, so both are decoded in the ordinary way.
    if (bytes == 1 && text[0] >= '0' && text[0] <= '9')
        return digits[size_t(text[0] - '0')];
    return QString::fromUtf8(text, bytes);
}
} // namespace

// False until the libraries have been compared, since g_sameLibrary starts at -1 and only 1
// counts.
bool FileBackend::readsThroughHandle()
{
    return g_wantHandle && g_sameLibrary == 1;
}

void FileBackend::setReadThroughHandle(bool on)
{
    g_wantHandle = on;
}

std::shared_ptr<Database> FileBackend::open(const QString& path, const QString& fileName, QString* error,
                                            FailureKind* kind)
{
    const QString shown = ShownFileName(fileName);
    quint64 device = 0, inode = 0;
    // Asked before SQLite sees the path, because Qt's driver opens for reading and writing and
    // creates what is missing: a mistyped name would otherwise become a new, empty database and
    // not a NotFound. The numbers taken here are what stillThere() compares with later.
    if (!identify(path, &device, &inode)) {
        if (error)
            *error = QStringLiteral("فايل %1 پيدا نشد.").arg(shown);
        if (kind)
            *kind = FailureKind::NotFound;
        return nullptr;
    }
    const QString name = Database::connectionName(path);
    sqlite3* handle = nullptr;
    QString why;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Waiting for other programs is ours to bound, over all the statements of one user action.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        if (!db.open()) {
            why = db.lastError().text();
        } else {
            const QVariant native = db.driver()->handle();
            // The variant holds a sqlite3* by value, so constData() points at the pointer and is
            // dereferenced once more. The type name is compared first because the cast itself
            // checks nothing.
            if (native.isValid() && qstrcmp(native.typeName(), "sqlite3*") == 0)
                handle = *static_cast<sqlite3* const*>(native.constData());
            if (!handle)
                why = QStringLiteral("no SQLite handle");
            else if (g_sameLibrary < 0)
                g_sameLibrary = sameLibrary(db, handle) ? 1 : 0;
            if (g_sameLibrary == 0 && handle) {
                // Static, so the notice appears once in the program's life however many files are
                // opened.
                static bool told = false;
                if (!told)
                    qInfo("Qt's SQLite plugin uses another SQLite library than the program: rows are read "
                          "through QtSql");
                told = true;
            }
        }
        if (!handle) {
            // Qt wants no QSqlDatabase copy of a connection left when it is removed. The local
            // copy is therefore closed and replaced by an empty one before removeDatabase() is
            // called.
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            if (error)
                *error = QStringLiteral("فايل %1 باز نشد.\n%2").arg(shown, why);
            if (kind)
                *kind = FailureKind::Other;
            return nullptr;
        }
    }
    // Built with new because Database's constructor is private: FileBackend is its friend,
    // std::make_shared is not.
    std::shared_ptr<Database> made(new Database(name, path, shown));
    // The backend needs the Database it serves, so the Database is made first and given its
    // backend after. m_store then owns it, and the raw pointer is just for reaching FileBackend's
    // own members below. This must come before the first retryWhileBusy(), which asks m_store
    // whether to go on waiting.
    auto* file = new FileBackend(*made, handle, device, inode);
    made->m_store.reset(file);
    // Codes that tell a taken unique value from a trigger's refusal, in Qt's errors too.
    sqlite3_extended_result_codes(handle, 1);
    // A file a newer Kelvra wrote is neither read nor written: this one might misread or spoil it.
    int version = 0;
    // SQLite reads nothing of a file until the first statement needs it, so a locked file, or one
    // that is no database, shows itself here and not at open(). Each attempt makes a fresh query,
    // and why and m_lastCode are left holding the last attempt's error for failure() to word.
    const Outcome read = made->retryWhileBusy([&] {
        QSqlQuery q(made->connection());
        if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next()) {
            version = q.value(0).toInt();
            return Outcome::Done;
        }
        why = q.lastError().text();
        file->m_lastCode = nativeCode(q.lastError());
        return busyError(q.lastError()) ? Outcome::Busy : Outcome::Failed;
    });
    // Two different refusals meet here: the version could not be read, or it was read and is
    // higher than this program knows. A version equal to SchemaVersion::Current or below it goes
    // on.
    if (read != Outcome::Done || version > SchemaVersion::Current) {
        const Result failed = read != Outcome::Done ? file->failure(read, true, why)
                                                    : Result::failure(FailureKind::Invalid, NewerSchemaMessage(fileName, version));
        if (error)
            *error = failed.message();
        if (kind)
            *kind = failed.kind();
        return nullptr;
    }
    // A commit is on disk when it returns, and the file alone holds every committed row: the backup
    // copies just this file, so no write-ahead log beside it.
    for (const char* pragma : {"PRAGMA journal_mode=DELETE", "PRAGMA synchronous=FULL"}) {
        // Changing the journal mode can need the file to itself, for instance to leave write-ahead
        // logging, so another program's lock is waited for here as with the version above.
        const Outcome o = made->retryWhileBusy([&] {
            QSqlQuery q(made->connection());
            if (q.exec(QLatin1String(pragma)))
                return Outcome::Done;
            why = q.lastError().text();
            file->m_lastCode = nativeCode(q.lastError());
            return busyError(q.lastError()) ? Outcome::Busy : Outcome::Failed;
        });
        if (o != Outcome::Done) {
            // The code noted in the last attempt is still in m_lastCode, and failure() takes the
            // kind from it; for Busy it uses the waiting message and no code.
            const Result failed = file->failure(o, true, why);
            if (error)
                *error = failed.message();
            if (kind)
                *kind = failed.kind();
            return nullptr;
        }
    }
    return made;
}

FileBackend::~FileBackend()
{
    release();
}

// Finalizes the kept statements, since SQLite does not fully close a connection that still has
// some. The map is emptied with them, so a second call does nothing and a later boundRead()
// prepares afresh instead of using a dead pointer.
void FileBackend::release()
{
    for (sqlite3_stmt* stmt : std::as_const(m_reads))
        sqlite3_finalize(stmt);
    m_reads.clear();
}

namespace {
// This and the two functions below return references, so their texts are function statics that
// outlive any call. Being free functions, they serve both the backend's virtual getters and the
// static dialectOf().
const QString& rowKeyWords()
{
    static const QString words = QStringLiteral("rowid");
    return words;
}
const QString& textOrderWords()
{
    static const QString words;
    return words;
}
const QString& heldToCommitWords()
{
    static const QString words;
    return words;
}
} // namespace

// Static because FileReader::stream() needs the translation on another thread, where it has a bare
// sqlite3 handle and no FileBackend.
QString FileBackend::dialectOf(const QString& sql)
{
    return StoreDialect::InWords(sql, rowKeyWords(), textOrderWords(), heldToCommitWords());
}

const QString& FileBackend::rowKey() const
{
    return rowKeyWords();
}

const QString& FileBackend::textOrder() const
{
    return textOrderWords();
}

const QString& FileBackend::heldToCommit() const
{
    return heldToCommitWords();
}

// A file replaced by renaming another over it keeps its path but has a new inode, while the open
// handle stays with the old file. Without this test reads would go on serving rows of a file that
// is no longer in the folder. A path that is gone gives the same failure.
Result FileBackend::stillThere() const
{
    quint64 device = 0, inode = 0;
    if (!identify(m_db.path(), &device, &inode) || device != m_device || inode != m_inode)
        return Result::failure(FailureKind::ConnectionLost, movedMessage(m_db.m_shown));
    return Result::success();
}

// For Outcome::Failed the kind comes from m_lastCode, so noteFailure() or noteHandleFailure() must
// have run for the same error first; otherwise an older code decides. Busy needs no code and
// leaves detail out of the message.
Result FileBackend::failure(Outcome outcome, bool reading, const QString& detail) const
{
    if (outcome == Outcome::Busy)
        return Result::failure(FailureKind::Busy, busyMessage(m_db.m_shown));
    // The two texts say that reading the file, or writing to it, was not possible. SQLite's or
    // Qt's own wording follows on a line of its own.
    const QString what =
        reading ? QStringLiteral("خواندن فايل %1 ممکن نشد.") : QStringLiteral("نوشتن در فايل %1 ممکن نشد.");
    return Result::failure(KindOfFileCode(m_lastCode, reading), what.arg(m_db.m_shown) + QLatin1Char('\n') + detail);
}

// Keeps the code aside for a later failure() and tells at once whether the error is worth waiting
// for. The handle's counterpart is noteHandleFailure(), whose callers judge busy from the result
// code they already hold.
StoreBackend::Outcome FileBackend::noteFailure(const QSqlError& error, QString* why)
{
    *why = error.text();
    m_lastCode = nativeCode(error);
    return busyError(error) ? Outcome::Busy : Outcome::Failed;
}

bool FileBackend::pauseForOthers()
{
    return Database::pauseForOtherProgram();
}

// SQLite remembers just the latest call's error on a connection, so this belongs right after the
// failing call, before another statement runs on the handle.
QString FileBackend::noteHandleFailure()
{
    m_lastCode = sqlite3_extended_errcode(m_handle);
    return QString::fromUtf8(sqlite3_errmsg(m_handle));
}

// Gives a statement ready to step, with args bound in order. It stays owned by m_reads: callers
// reset it and clear its bindings but must not finalize it. The key is the SQL as the caller wrote
// it, so a repeated call finds its statement without translating the text again. *code is set when
// a statement has to be prepared.
sqlite3_stmt* FileBackend::boundRead(const QString& sql, const QVariantList& args, int* code)
{
    sqlite3_stmt* stmt = m_reads.value(sql);
    if (!stmt) {
        const QByteArray text = inDialect(sql).toUtf8();
        *code = sqlite3_prepare_v2(m_handle, text.constData(), int(text.size()), &stmt, nullptr);
        // A failed prepare leaves stmt null, and finalizing null does nothing. Nothing goes into
        // the map, so a text that failed while the file was busy is prepared again at the next
        // attempt.
        if (*code != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return nullptr;
        }
        m_reads.insert(sql, stmt);
    }
    for (int i = 0; i < args.size(); ++i) {
        const QVariant& v = args.at(i);
        // SQLite numbers parameters from 1 and the list counts from 0, so args.at(0) goes to
        // parameter 1.
        const int at = i + 1;
        // Tested before the types: a null QString still has the type QString and would otherwise
        // be bound as an empty text, which SQL does not treat as NULL.
        if (v.isNull()) {
            sqlite3_bind_null(stmt, at);
        } else if (v.typeId() == QMetaType::QString) {
            const QString t = v.toString();
            // The length is in bytes, two for each UTF-16 unit, so "abc" is passed as 6.
            // SQLITE_TRANSIENT makes SQLite copy the text at once; t is gone at the end of this
            // branch, well before the statement is stepped.
            sqlite3_bind_text16(stmt, at, t.utf16(), int(t.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
        } else if (v.typeId() == QMetaType::QByteArray) {
            const QByteArray b = v.toByteArray();
            sqlite3_bind_blob(stmt, at, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        } else if (v.typeId() == QMetaType::Double) {
            sqlite3_bind_double(stmt, at, v.toDouble());
        } else {
            // Integers of any width and booleans come here, so true is bound as 1. A value of a
            // type QVariant cannot turn into a number would be bound as 0.
            sqlite3_bind_int64(stmt, at, v.toLongLong());
        }
    }
    return stmt;
}

// Steps once, so rows after the first are not fetched. A query without a row is Done with row left
// empty, which is how callers tell the two apart.
StoreBackend::Outcome FileBackend::readByHandle(const QString& sql, const QVariantList& args,
                                                QVector<QVariant>* row, QString* error)
{
    int rc = SQLITE_OK;
    sqlite3_stmt* stmt = boundRead(sql, args, &rc);
    if (!stmt) {
        *error = noteHandleFailure();
        return busyCode(rc) ? Outcome::Busy : Outcome::Failed;
    }
    row->clear();
    const int step = sqlite3_step(stmt);
    if (step == SQLITE_ROW) {
        const int n = sqlite3_column_count(stmt);
        row->reserve(n);
        for (int c = 0; c < n; ++c) {
            // The type is asked before the value, because fetching a cell in another form may
            // convert it in place and its type is then undefined.
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                row->push_back(qlonglong(sqlite3_column_int64(stmt, c)));
                break;
            case SQLITE_FLOAT:
                row->push_back(sqlite3_column_double(stmt, c));
                break;
            case SQLITE_TEXT:
                row->push_back(cellText(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                        sqlite3_column_bytes(stmt, c)));
                break;
            case SQLITE_BLOB:
                row->push_back(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, c)),
                                          sqlite3_column_bytes(stmt, c)));
                break;
            // SQLITE_NULL arrives here and becomes an untyped, invalid QVariant, the same that
            // readByQtSql() makes of a null.
            default:
                row->push_back(QVariant());
                break;
            }
        }
    }
    const bool ok = step == SQLITE_ROW || step == SQLITE_DONE;
    if (!ok)
        *error = noteHandleFailure();
    // Reset at once: a statement left running would keep the file locked for other views and programs.
    sqlite3_reset(stmt);
    // Resetting does not drop bindings. Clearing them frees the copies SQLite holds and keeps this
    // call's values from reaching the next user of the kept statement.
    sqlite3_clear_bindings(stmt);
    if (ok)
        return Outcome::Done;
    row->clear();
    return busyCode(step) ? Outcome::Busy : Outcome::Failed;
}

// The counterpart of readByHandle() for when the handle may not be used: same outcome, same row.
// The query belongs to the Database and is kept prepared for later calls, so this function
// finishes it but does not destroy it.
StoreBackend::Outcome FileBackend::readByQtSql(const QString& sql, const QVariantList& args,
                                               QVector<QVariant>* row, QString* error)
{
    bool busy = false;
    QSqlQuery* q = m_db.statement(sql, error, &busy);
    if (!q)
        return busy ? Outcome::Busy : Outcome::Failed;
    for (int i = 0; i < args.size(); ++i)
        q->bindValue(i, args.at(i));
    row->clear();
    Outcome o = Outcome::Done;
    if (!q->exec()) {
        o = noteFailure(q->lastError(), error);
    } else if (q->next()) {
        const int n = q->record().count();
        row->reserve(n);
        for (int c = 0; c < n; ++c) {
            const QVariant v = q->value(c);
            // Qt gives a null a type, such as a null QString. It is replaced by an untyped null so
            // that a caller sees the same row whichever way it was read.
            row->push_back(v.isNull() ? QVariant() : v);
        }
    } else if (q->lastError().isValid()) {
        // next() returns false both at the end of the rows and on a failure; the error tells
        // which. It is noted before finish(), which clears it.
        o = noteFailure(q->lastError(), error);
    }
    // Ends the run, and with it the read lock, while leaving the statement prepared.
    q->finish();
    if (o != Outcome::Done)
        row->clear();
    return o;
}

// The caller's row is emptied before anything can fail, so old values are not mistaken for an
// answer. The file's identity is checked once, ahead of the attempts; the waiting for other
// programs then happens inside retryWhileBusy().
Result FileBackend::read(const QString& sql, const QVariantList& args, QVector<QVariant>* row)
{
    Database::assertGuiThread();
    row->clear();
    if (Result there = stillThere(); !there)
        return there;
    QString why;
    // Chosen once, so that repeated attempts of one read go the same way.
    const bool handle = direct();
    const Outcome o = m_db.retryWhileBusy([&] {
        return handle ? readByHandle(sql, args, row, &why) : readByQtSql(sql, args, row, &why);
    });
    return o == Outcome::Done ? Result::success() : failure(o, true, why);
}

// Without the handle the row is read by read() and its values turned into UTF-8 here; with it the
// views point straight into SQLite's memory. In both cases they die when onRow returns, so a
// caller that keeps a text must copy it.
Result FileBackend::readFirstCells(const QString& sql, const QVariantList& args, const CellRow& onRow)
{
    if (!direct()) {
        QVector<QVariant> row;
        const Result r = read(sql, args, &row);
        if (!r || row.isEmpty())
            return r;
        // bytes owns the texts and cells just points into them, so both must live until onRow has
        // returned. Each is sized once beforehand.
        QVector<QByteArray> bytes(row.size());
        QVector<QByteArrayView> cells(row.size());
        for (int c = 0; c < row.size(); ++c) {
            // A null cell keeps its default view, whose data is null. An empty text gets a view of
            // length 0 with a pointer that is not null, so onRow can tell the two apart.
            if (!row.at(c).isNull()) {
                bytes[c] = row.at(c).toString().toUtf8();
                cells[c] = QByteArrayView(bytes.at(c).constData(), bytes.at(c).size());
            }
        }
        onRow(cells.constData(), int(cells.size()));
        return r;
    }
    Database::assertGuiThread();
    if (Result there = stillThere(); !there)
        return there;
    QString why;
    const Outcome o = m_db.retryWhileBusy([&] {
        int rc = SQLITE_OK;
        sqlite3_stmt* stmt = boundRead(sql, args, &rc);
        if (!stmt) {
            why = noteHandleFailure();
            return busyCode(rc) ? Outcome::Busy : Outcome::Failed;
        }
        const int step = sqlite3_step(stmt);
        if (step == SQLITE_ROW) {
            const int n = sqlite3_column_count(stmt);
            // Up to 128 cells fit on the stack; a wider row makes the array take heap memory and
            // works the same.
            QVarLengthArray<QByteArrayView, 128> cells(n);
            for (int c = 0; c < n; ++c) {
                // The text is asked for first and its length after, because sqlite3_column_bytes()
                // gives the length of the form the cell was last converted to. A null pointer is a
                // null cell.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                cells[c] = text ? QByteArrayView(text, sqlite3_column_bytes(stmt, c)) : QByteArrayView();
            }
            // Called before the reset, which would invalidate the views. An attempt that got a row
            // ends as Done and is not repeated, so onRow runs at most once.
            onRow(cells.constData(), n);
        }
        const bool ok = step == SQLITE_ROW || step == SQLITE_DONE;
        if (!ok)
            why = noteHandleFailure();
        // Reset at once: no read lock outlives the call.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return ok ? Outcome::Done : busyCode(step) ? Outcome::Busy : Outcome::Failed;
    });
    return o == Outcome::Done ? Result::success() : failure(o, true, why);
}

// Always goes through QtSql, handle or not, using the statement the Database keeps for this text.
// Rows are gathered in full before returning, and a failure leaves the list empty.
Result FileBackend::readAll(const QString& sql, const QVariantList& args, QVector<QVector<QVariant>>* rows)
{
    Database::assertGuiThread();
    rows->clear();
    if (Result there = stillThere(); !there)
        return there;
    QString why;
    const Outcome o = m_db.retryWhileBusy([&] {
        // Inside the attempt on purpose: one that met a lock half way may have added rows already,
        // and the next starts from the first row again. Without this they would be in the list
        // twice.
        rows->clear();
        bool busy = false;
        QSqlQuery* q = m_db.statement(sql, &why, &busy);
        if (!q)
            return busy ? Outcome::Busy : Outcome::Failed;
        for (int i = 0; i < args.size(); ++i)
            q->bindValue(i, args.at(i));
        Outcome done = Outcome::Done;
        if (!q->exec()) {
            done = Outcome::Failed;
        } else {
            const int n = q->record().count();
            while (q->next()) {
                // Cells stay as Qt gives them, so a null here keeps its type, unlike in read().
                // Test them with isNull() and not with isValid().
                QVector<QVariant> row(n);
                for (int c = 0; c < n; ++c)
                    row[c] = q->value(c);
                rows->push_back(std::move(row));
            }
            if (q->lastError().isValid())
                done = Outcome::Failed;
        }
        // Both failures above are settled here, before finish() clears the query's error.
        // noteFailure() may turn Failed into Busy, which sends retryWhileBusy() round again.
        if (done != Outcome::Done)
            done = noteFailure(q->lastError(), &why);
        // A statement left running would keep the file locked for other views and programs.
        q->finish();
        return done;
    });
    if (o != Outcome::Done)
        rows->clear();
    return o == Outcome::Done ? Result::success() : failure(o, true, why);
}

// Needs the handle and has no QtSql way of its own. It runs once, without the waiting of read().
// Rows reach onRow as they come, so when a failure is returned part way the earlier ones have
// already been handed over.
Result FileBackend::readTextRows(const QString& sql, const QVariantList& args, const CellRow& onRow)
{
    int rc = SQLITE_OK;
    sqlite3_stmt* stmt = boundRead(sql, args, &rc);
    // The message is SQLite's own; its kind from its code.
    const auto failed = [&] {
        return Result::failure(KindOfFileCode(sqlite3_extended_errcode(m_handle), true),
                               QString::fromUtf8(sqlite3_errmsg(m_handle)));
    };
    if (!stmt)
        return failed();
    const int n = sqlite3_column_count(stmt);
    // One buffer for the whole result. Its views are overwritten for each row, and SQLite may free
    // what they point to at the next step.
    QVector<QByteArrayView> cells(n);
    int step;
    while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int c = 0; c < n; ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            cells[c] = text ? QByteArrayView(text, sqlite3_column_bytes(stmt, c)) : QByteArrayView();
        }
        onRow(cells.constData(), n);
    }
    // Settled before the statement is reset, since failed() reads the connection's latest error.
    const Result outcome = step == SQLITE_DONE ? Result::success() : failed();
    // Reset at once, as read() does: no read lock outlives the call.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return outcome;
}

// Outside a transaction, or without the handle, this is an ordinary Database::write(). Inside one,
// the statement is kept in m_reads under its SQL text, so a run of similar rows is prepared once.
Result FileBackend::writeInTransaction(const QString& sql, const QVariantList& args)
{
    Database::assertGuiThread();
    if (!m_db.m_inTransaction || !direct())
        return m_db.write(sql, args);
    int rc = SQLITE_OK;
    sqlite3_stmt* stmt = boundRead(sql, args, &rc);
    if (!stmt) {
        const QString why = noteHandleFailure();
        return failure(busyCode(rc) ? Outcome::Busy : Outcome::Failed, false, why);
    }
    return stepKept(stmt);
}

// For a caller that binds the values itself and then calls stepKept(). A null result means one of
// two things: with *failed untouched there is no transaction or no handle, so the write must go
// another way; with *failed set the statement could not be prepared.
sqlite3_stmt* FileBackend::keptWrite(const QString& sql, Result* failed)
{
    if (!m_db.m_inTransaction || !direct())
        return nullptr;
    int rc = SQLITE_OK;
    sqlite3_stmt* stmt = boundRead(sql, {}, &rc);
    if (!stmt) {
        const QString why = noteHandleFailure();
        *failed = failure(busyCode(rc) ? Outcome::Busy : Outcome::Failed, false, why);
    }
    return stmt;
}

// Takes a statement whose values are already bound, runs it to its end and leaves it reset and
// without bindings, on the refused path too. It is not finalized, as it belongs to m_reads.
Result FileBackend::stepKept(sqlite3_stmt* stmt)
{
    // This path does not pass through Database::write(), so the refusal for a file found damaged
    // has to be asked for here, before the step that would change the file.
    if (const QString refused = Database::refusal(m_db.path()); !refused.isEmpty()) {
        sqlite3_clear_bindings(stmt);
        return Result::failure(FailureKind::Damaged, refused);
    }
    // Another program may hold the file for its own write, as for Database::write().
    QString why;
    const Outcome o = m_db.retryWhileBusy([&] {
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE)
            why = noteHandleFailure();
        // A reset keeps the bindings, so a busy write is stepped again with the same values. That
        // is why they are cleared after the loop and not in it: a second attempt would otherwise
        // write nulls.
        sqlite3_reset(stmt);
        return rc == SQLITE_DONE ? Outcome::Done : busyCode(rc) ? Outcome::Busy : Outcome::Failed;
    });
    sqlite3_clear_bindings(stmt);
    return o == Outcome::Done ? Result::success() : failure(o, false, why);
}

Result FileBackend::control(const QString& sql)
{
    return m_db.write(sql, {});
}

qint64 FileBackend::insertedId(QSqlQuery& ran) const
{
    return ran.lastInsertId().toLongLong();
}

const QString& FileBackend::columnsQuery() const
{
    static const QString sql = QStringLiteral("SELECT name FROM pragma_table_info(?)");
    return sql;
}

// Gives one row of two values: the highest ID ever given and the last row's hash. With rows 1 to
// 10 written and 9 and 10 removed from outside, the sequence still says 10, so the next row is 11
// and the walk finds 9 missing. Both coalesce calls matter, since max() of two values is NULL when
// either is; an empty trail gives 0 and a null hash.
Result FileBackend::readChainEnd(QVector<QVariant>* tip)
{
    // The next ID follows the highest ever given (SQLite's sequence), so rows taken off the end from
    // outside leave a gap the check finds.
    return read(QStringLiteral("SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE "
                               "name='AuditLog'),0),coalesce((SELECT max(\"ID\") FROM \"AuditLog\"),0)),"
                               "(SELECT \"Hash\" FROM \"AuditLog\" ORDER BY \"ID\" DESC LIMIT 1)"),
                {}, tip);
}

ResultOf<bool> FileBackend::landed(const ChangeMark&)
{
    // A file's commit always answers: there is never a change to look for.
    return Result::failure(FailureKind::NotFound, QStringLiteral("نوشتني در انتظار پاسخ نيست."));
}

Bulk::BulkRows& FileBackend::bulk()
{
    if (!m_bulk)
        m_bulk = std::make_unique<FileBulk>(m_db.m_name, m_db.m_shown);
    return *m_bulk;
}

namespace {

// Puts a name in SQL quotes, doubling those inside it, so that a"b becomes "a""b". It works on a
// copy, as replace() changes the string it is called on.
QString quotedName(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

QString idColumn(const Bulk::TableShape& shape)
{
    return shape.idIsRowid ? QStringLiteral("rowid") : QStringLiteral("\"ID\"");
}

// The ID first, then the fields in the shape's order. Readers and writers count on this: in a
// SELECT the ID is column 0 and field i is column i + 1, and in the INSERT the parameters follow
// the same order.
QString fieldList(const Bulk::TableShape& shape)
{
    QStringList names{idColumn(shape)};
    for (const Bulk::Field& f : shape.fields)
        names << quotedName(f.name);
    return names.join(QStringLiteral(", "));
}

QString insertOf(const Bulk::TableShape& shape)
{
    QStringList marks;
    // Runs once more than there are fields, for the ID in front: three fields give four marks.
    for (int i = 0; i <= shape.fields.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quotedName(shape.table), fieldList(shape), marks.join(QLatin1Char(',')));
}

// What a stored value is, as a refusal names it.
QString storedKind(int type, double number, qint64 integer)
{
    switch (type) {
    case SQLITE_TEXT:
        return QStringLiteral("text");
    case SQLITE_BLOB:
        return QStringLiteral("bytes");
    case SQLITE_FLOAT:
        return QStringLiteral("the number %1").arg(number);
    default:
        return QStringLiteral("the number %1").arg(integer);
    }
}

// A stored value (type as SQLite's column types, SQLITE_NULL for null) checked to be of its field's kind:
// empty when it is, else why not.
QString misfit(const Bulk::Field& field, int type, QByteArrayView data, double number, qint64 integer)
{
    using Bulk::FieldKind;
    // A null passes for a text or a byte field, but a flag must be 0 or 1. The tests after this
    // one can therefore take it that there is a value.
    if (type == SQLITE_NULL)
        return field.kind == FieldKind::Flag ? QStringLiteral("%1 is empty, neither 0 nor 1").arg(field.name)
                                             : QString();
    switch (field.kind) {
    case FieldKind::Text:
        if (type != SQLITE_TEXT)
            return QStringLiteral("%1 holds %2, not text").arg(field.name, storedKind(type, number, integer));
        if (data.contains('\0'))
            return QStringLiteral("%1 holds a text with a NUL character, which the server cannot store")
                .arg(field.name);
        return QString();
    case FieldKind::Bytes:
        if (type != SQLITE_BLOB)
            return QStringLiteral("%1 holds %2, not bytes").arg(field.name, storedKind(type, number, integer));
        return QString();
    case FieldKind::Flag:
        // The settings' check box writes 0 or 1; any other value has no boolean it would be without
        // changing it.
        if (type != SQLITE_INTEGER || (integer != 0 && integer != 1))
            return QStringLiteral("%1 holds %2, neither 0 nor 1; tick or clear the logo box in Kelvra's "
                                  "settings to store 0 or 1 there")
                .arg(field.name, storedKind(type, number, integer));
        return QString();
    }
    return QString();
}

// Called after misfit() has passed the cell, so a floating-point number does not get here and the
// default case is text. The value borrows data without copying, and holds no longer than the
// memory behind it.
Bulk::Value valueOf(int type, QByteArrayView data, qint64 integer)
{
    Bulk::Value v;
    switch (type) {
    case SQLITE_NULL:
        break;
    case SQLITE_INTEGER:
        v.kind = Bulk::Value::Kind::Integer;
        v.integer = integer;
        break;
    case SQLITE_BLOB:
        v.kind = Bulk::Value::Kind::Bytes;
        v.data = data;
        break;
    default:
        v.kind = Bulk::Value::Kind::Text;
        v.data = data;
        break;
    }
    return v;
}

// One stored cell handed to a bulk reading: checked against its field, then made its value; a misfit stops
// the reading, naming the table and the row.
Result takeCell(const QString& shown, const Bulk::TableShape& shape, int field, qint64 id, int type,
                QByteArrayView data, double number, qint64 integer, Bulk::Value* value)
{
    if (const QString why = misfit(shape.fields.at(field), type, data, number, integer); !why.isEmpty())
        return Result::failure(FailureKind::Invalid,
                               QStringLiteral("%1, table %2, ID %3: %4").arg(shown, shape.table).arg(id).arg(why));
    *value = valueOf(type, data, integer);
    return Result::success();
}

// A view that is never a null pointer, so that SQLite binds an empty value as empty and not as null.
const char* nonNull(QByteArrayView data)
{
    return data.data() ? data.data() : "";
}

// Writes rows through one prepared INSERT. It owns the statement and finalizes it, but borrows the
// connection, so it must be destroyed before the connection is closed.
class FileRowWriter final : public Bulk::RowWriter
{
public:
    FileRowWriter(sqlite3* handle, sqlite3_stmt* stmt, const Bulk::TableShape& shape, const QString& fileName)
        : m_handle(handle), m_stmt(stmt), m_shape(shape), m_fileName(fileName)
    {
    }
    ~FileRowWriter() override { sqlite3_finalize(m_stmt); }

    Result add(const Bulk::RowView& row) override
    {
        sqlite3_bind_int64(m_stmt, 1, row.id);
        for (int i = 0; i < row.count; ++i) {
            const Bulk::Value& v = row.values[i];
            // Parameter 1 is the ID and parameters count from 1, so field 0 goes to parameter 2.
            // Bindings survive the reset below, so a row must bring a value for each field, or the
            // previous row's would be used again.
            const int at = i + 2;
            switch (v.kind) {
            case Bulk::Value::Kind::Null:
                sqlite3_bind_null(m_stmt, at);
                break;
            case Bulk::Value::Kind::Integer:
                sqlite3_bind_int64(m_stmt, at, v.integer);
                break;
            case Bulk::Value::Kind::Text:
                // SQLITE_STATIC spares a copy: SQLite reads the row's own memory, which has to
                // stay in place until the step below, in this same call.
                sqlite3_bind_text(m_stmt, at, nonNull(v.data), int(v.data.size()), SQLITE_STATIC);
                break;
            case Bulk::Value::Kind::Bytes:
                // A null pointer given to sqlite3_bind_blob() binds NULL whatever the length, and
                // an empty view may have one. A zeroblob of length 0 keeps empty bytes distinct
                // from no value.
                if (v.data.isEmpty())
                    sqlite3_bind_zeroblob(m_stmt, at, 0);
                else
                    sqlite3_bind_blob(m_stmt, at, v.data.data(), int(v.data.size()), SQLITE_STATIC);
                break;
            }
        }
        const int rc = sqlite3_step(m_stmt);
        sqlite3_reset(m_stmt);
        if (rc != SQLITE_DONE) {
            // Still the step's error: sqlite3_reset() reports the failure of the statement's last
            // step again and does not wipe it.
            const int code = sqlite3_extended_errcode(m_handle);
            return Result::failure(KindOfFileCode(code, false),
                                   QStringLiteral("%1: table %2, ID %3 cannot be written: %4")
                                       .arg(ShownFileName(m_fileName), m_shape.table)
                                       .arg(row.id)
                                       .arg(QString::fromUtf8(sqlite3_errmsg(m_handle))));
        }
        return Result::success();
    }
    // Rows are written one by one in add(), so nothing is held back for the end. The commit is the
    // store's business.
    Result finish() override { return Result::success(); }

private:
    sqlite3* m_handle;
    sqlite3_stmt* m_stmt;
    Bulk::TableShape m_shape;
    QString m_fileName;
};

QVariant boundValue(const Bulk::Value& v)
{
    switch (v.kind) {
    case Bulk::Value::Kind::Null:
        // A typed null: QSqlQuery binds it as NULL, as the handle's writer does for the same kind.
        return QVariant(QMetaType::fromType<QString>());
    case Bulk::Value::Kind::Integer:
        return QVariant(v.integer);
    case Bulk::Value::Kind::Text:
        // Copies the data, where FileRowWriter lends it. fromUtf8() takes the length, so the view
        // needs no terminating zero.
        return QVariant(QString::fromUtf8(nonNull(v.data), v.data.size()));
    case Bulk::Value::Kind::Bytes:
        return QVariant(QByteArray(nonNull(v.data), v.data.size()));
    }
    return {};
}

QString failedWhy(const QSqlQuery& q)
{
    const QSqlError error = q.lastError();
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

// The same through QtSql, where this program may not use the plugin's handle.
class QtSqlRowWriter final : public Bulk::RowWriter
{
public:
    QtSqlRowWriter(std::unique_ptr<QSqlQuery> q, const Bulk::TableShape& shape, const QString& fileName)
        : m_q(std::move(q)), m_shape(shape), m_fileName(fileName)
    {
    }
    Result add(const Bulk::RowView& row) override
    {
        // QtSql counts parameters from 0, so the ID is 0 and field i is i + 1, one less than in
        // FileRowWriter.
        m_q->bindValue(0, row.id);
        for (int i = 0; i < row.count; ++i)
            m_q->bindValue(i + 1, boundValue(row.values[i]));
        if (!m_q->exec())
            return Result::failure(KindOfFileError(m_q->lastError(), false),
                                   QStringLiteral("%1: table %2, ID %3 cannot be written: %4")
                                       .arg(ShownFileName(m_fileName), m_shape.table)
                                       .arg(row.id)
                                       .arg(failedWhy(*m_q)));
        return Result::success();
    }
    Result finish() override { return Result::success(); }

private:
    std::unique_ptr<QSqlQuery> m_q;
    Bulk::TableShape m_shape;
    QString m_fileName;
};

} // namespace

FileBulk::FileBulk(const QString& connectionName, const QString& fileName)
    : m_connection(connectionName), m_fileName(fileName)
{
}

// Null means the caller must go through QtSql. The connection is looked up by name on each call
// and not opened by it. The libraries are compared here as well, because a store taken apart may
// be the first to open a file, before FileBackend::open() has run.
sqlite3* FileBulk::handle() const
{
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const QVariant native = db.driver() ? db.driver()->handle() : QVariant();
    if (!native.isValid() || qstrcmp(native.typeName(), "sqlite3*") != 0)
        return nullptr;
    sqlite3* h = *static_cast<sqlite3* const*>(native.constData());
    if (h && g_sameLibrary < 0)
        g_sameLibrary = sameLibrary(db, h) ? 1 : 0;
    return g_sameLibrary == 1 ? h : nullptr;
}

// Hands the table over row by row in ID order, without gathering it. A row's texts and bytes point
// into SQLite's memory and hold until the next step, so the sink must copy or write them before it
// returns. A misfit or a refusal by the sink ends the reading, with earlier rows already handed
// on.
Result FileBulk::streamOut(const Bulk::TableShape& shape, const Bulk::RowSink& sink)
{
    sqlite3* h = handle();
    if (!h)
        return streamOutByQtSql(shape, sink);
    const QString shown = ShownFileName(m_fileName);
    const auto failed = [&](const QString& what) {
        return Result::failure(KindOfFileCode(sqlite3_extended_errcode(h), true),
                               QStringLiteral("%1: %2: %3").arg(shown, what, QString::fromUtf8(sqlite3_errmsg(h))));
    };
    const QString what = QStringLiteral("table %1 cannot be read").arg(shape.table);
    const QByteArray sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                               .arg(fieldList(shape), quotedName(shape.table), idColumn(shape))
                               .toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return failed(what);
    }
    // Finalizes the statement on each way out from here, the early returns of a misfit and of the
    // sink included; left open, it would hold the connection.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> kept(stmt, sqlite3_finalize);
    const int n = int(shape.fields.size());
    QVarLengthArray<Bulk::Value, 128> values(n);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        Bulk::RowView row;
        row.id = sqlite3_column_int64(stmt, 0);
        for (int i = 0; i < n; ++i) {
            const int c = i + 1;
            const int type = sqlite3_column_type(stmt, c);
            QByteArrayView data;
            if (type == SQLITE_TEXT)
                data = QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                      sqlite3_column_bytes(stmt, c));
            else if (type == SQLITE_BLOB)
                data = QByteArrayView(static_cast<const char*>(sqlite3_column_blob(stmt, c)),
                                      sqlite3_column_bytes(stmt, c));
            // Each number is fetched just where the cell has that type. Asking for another form
            // could convert the cell and invalidate the view in data.
            const qint64 integer = type == SQLITE_INTEGER ? sqlite3_column_int64(stmt, c) : 0;
            const double number = type == SQLITE_FLOAT ? sqlite3_column_double(stmt, c) : 0.0;
            if (Result r = takeCell(shown, shape, i, row.id, type, data, number, integer, &values[i]); !r)
                return r;
        }
        row.values = values.constData();
        row.count = n;
        if (Result r = sink(row); !r)
            return r;
    }
    if (rc != SQLITE_DONE)
        return failed(what);
    return Result::success();
}

Result FileBulk::streamOutByQtSql(const Bulk::TableShape& shape, const Bulk::RowSink& sink)
{
    const QString shown = ShownFileName(m_fileName);
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // Forward-only keeps Qt from storing rows it has passed, which for a whole table would be the
    // whole table in memory.
    q.setForwardOnly(true);
    // Real numbers are to arrive as doubles. Under an integer policy a stored 0.5 would be cut to
    // 0 and pass for a valid flag, where misfit() should see the fraction.
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    const QString what = QStringLiteral("table %1 cannot be read").arg(shape.table);
    const auto failed = [&] {
        return Result::failure(KindOfFileError(q.lastError(), true),
                               QStringLiteral("%1: %2: %3").arg(shown, what, failedWhy(q)));
    };
    if (!q.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                    .arg(fieldList(shape), quotedName(shape.table), idColumn(shape))))
        return failed();
    const int n = int(shape.fields.size());
    // Owns the bytes the row's values point into. Each entry is replaced at the next row, which is
    // why the sink must be done with them by then.
    QVector<QByteArray> kept(n);
    QVector<Bulk::Value> values(n);
    while (q.next()) {
        Bulk::RowView row;
        row.id = q.value(0).toLongLong();
        for (int i = 0; i < n; ++i) {
            const QVariant v = q.value(i + 1);
            // Qt's type is turned back into SQLite's, so that takeCell() applies the same rules
            // and words the same refusals as for the handle. A null keeps this starting value.
            int type = SQLITE_NULL;
            qint64 integer = 0;
            double number = 0.0;
            if (v.isNull()) {
                kept[i] = QByteArray();
            } else if (v.typeId() == QMetaType::QString) {
                type = SQLITE_TEXT;
                kept[i] = v.toString().toUtf8();
            } else if (v.typeId() == QMetaType::QByteArray) {
                type = SQLITE_BLOB;
                kept[i] = v.toByteArray();
            } else if (v.typeId() == QMetaType::Double) {
                type = SQLITE_FLOAT;
                number = v.toDouble();
            } else {
                type = SQLITE_INTEGER;
                integer = v.toLongLong();
            }
            if (Result r = takeCell(shown, shape, i, row.id, type, QByteArrayView(kept[i]), number, integer,
                                    &values[i]);
                !r)
                return r;
        }
        row.values = values.constData();
        row.count = n;
        if (Result r = sink(row); !r)
            return r;
    }
    if (q.lastError().isValid())
        return failed();
    return Result::success();
}

// Prepares the INSERT once and gives a writer that owns it; rows are then added one at a time.
// nullptr comes with *failed set. Nothing is begun or committed here, so the transaction is the
// caller's.
std::unique_ptr<Bulk::RowWriter> FileBulk::streamIn(const Bulk::TableShape& shape, Result* failed)
{
    const QString shown = ShownFileName(m_fileName);
    const QString what = QStringLiteral("table %1 cannot be written").arg(shape.table);
    if (sqlite3* h = handle()) {
        const QByteArray sql = insertOf(shape).toUtf8();
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            *failed = Result::failure(KindOfFileCode(sqlite3_extended_errcode(h), false),
                                      QStringLiteral("%1: %2: %3").arg(shown, what, QString::fromUtf8(sqlite3_errmsg(h))));
            return nullptr;
        }
        return std::make_unique<FileRowWriter>(h, stmt, shape, m_fileName);
    }
    auto q = std::make_unique<QSqlQuery>(QSqlDatabase::database(m_connection, false));
    if (!q->prepare(insertOf(shape))) {
        *failed = Result::failure(KindOfFileError(q->lastError(), false),
                                  QStringLiteral("%1: %2: %3").arg(shown, what, failedWhy(*q)));
        return nullptr;
    }
    return std::make_unique<QtSqlRowWriter>(std::move(q), shape, m_fileName);
}

// The file's audit walker: the trail read on a read-only connection of its own, row by row through
// SQLite's own handle, each hash checked over the very bytes the file holds.
namespace {
using AuditHashing::HashedCells;
using AuditHashing::addCell;
using AuditHashing::sha256Hex;

// A read-only connection of our own, closed when it goes; nothing of the file's schema is run.
class TrailReader
{
public:
    // A constructor cannot return the failure, so the code is kept in m_rc: prepare() then answers
    // false and failed() words it.
    explicit TrailReader(const QString& path)
    {
        m_rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        if (m_rc != SQLITE_OK)
            return;
        // A write of the windows holds the file only for its commit.
        sqlite3_busy_timeout(m_db, 10000);
        // With these three off, functions not marked harmless are refused when the schema calls
        // them, triggers do not fire and a query naming a view fails. What the file's schema
        // defines is thus kept from running during the walk.
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    }
    ~TrailReader()
    {
        // The statement goes first, because sqlite3_close() refuses while one is left. Both calls
        // accept null, and SQLite gives a handle that needs closing even for most failed opens.
        sqlite3_finalize(m_stmt);
        sqlite3_close(m_db);
    }
    TrailReader(const TrailReader&) = delete;
    TrailReader& operator=(const TrailReader&) = delete;

    QString error() const
    {
        // The handle is null just when SQLite could not get memory for it. There is no connection
        // to ask then, so the code from opening is put into words.
        return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(m_rc));
    }
    // The walk's failure, with the kind SQLite's result code tells.
    Result failed() const
    {
        return Result::failure(KindOfFileCode(m_db ? sqlite3_extended_errcode(m_db) : m_rc, true), error());
    }
    // Prepares the walk through the rows; false with hasTable cleared when the file has no trail.
    bool prepare(bool* hasTable)
    {
        *hasTable = false;
        if (m_rc != SQLITE_OK)
            return false;
        sqlite3_stmt* probe = nullptr;
        if (sqlite3_prepare_v2(m_db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name='AuditLog'", -1,
                               &probe, nullptr) != SQLITE_OK)
            return false;
        const int rc = sqlite3_step(probe);
        sqlite3_finalize(probe);
        // No row, but a clean end, means the file has no such table: true is returned with
        // *hasTable false. Any other code is a failure to read, which callers must not take for a
        // missing trail.
        if (rc != SQLITE_ROW)
            return rc == SQLITE_DONE;
        *hasTable = true;
        // ID order is what the check rests on, and the callers read cells by position, so
        // AuditColumnList() must begin with the ID and keep the hash after the hashed cells.
        const QByteArray sql = QByteArray("SELECT ") + AuditColumnList() + " FROM \"AuditLog\" ORDER BY \"ID\"";
        return sqlite3_prepare_v2(m_db, sql.constData(), -1, &m_stmt, nullptr) == SQLITE_OK;
    }
    sqlite3_stmt* statement() const { return m_stmt; }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

QString trailCellText(sqlite3_stmt* stmt, int c)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt, c)) : QString();
}
} // namespace

// Walks the trail in ID order and stops at the first break; an empty optional means that the rows
// read hold together, or that there is no trail. *rows, where asked for, counts the rows read with
// the broken one among them.
ResultOf<std::optional<AuditChain::Break>> AuditChain::check(const QString& path, const std::atomic<bool>* stop,
                                                             qint64* rows)
{
    if (rows)
        *rows = 0;
    TrailReader reader(path);
    bool hasTable = false;
    if (!reader.prepare(&hasTable))
        return reader.failed();
    if (!hasTable)
        return std::optional<Break>();
    sqlite3_stmt* stmt = reader.statement();
    // One buffer for the whole walk: a million rows are read in a second or so.
    QByteArray encoded;
    encoded.reserve(1024);
    char previous[64]; // hex of the row before
    char computed[64];
    bool first = true;
    qint64 lastId = 0;
    qint64 count = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // The stop is looked at before the first row and then at each 4096th (0, 4096, 8192 and so
        // on), so that the atomic read costs next to nothing per row.
        if (stop && (count & 0xfff) == 0 && stop->load())
            return Result::failure(FailureKind::Other, QStringLiteral("stopped"));
        ++count;
        const qint64 id = sqlite3_column_int64(stmt, 0);
        // IDs must run 1, 2, 3 without a gap, and lastId starts at 0, so rows removed from the
        // front show as well. If row 9 follows row 7, the break is reported at 9 with 8 as the
        // first missing ID.
        if (id != lastId + 1) {
            if (rows)
                *rows = count;
            return std::optional<Break>(Break{id, Break::Kind::Missing, lastId + 1});
        }
        // resize(0) keeps the memory reserved above, where clear() would give it back and cost an
        // allocation per row.
        encoded.resize(0);
        // The hash of the row before goes in first, which is what ties the rows together. The
        // first row has none: the flag marks the cell null, as previous holds nothing yet.
        addCell(&encoded, previous, sizeof previous, first);
        // Columns 0 to HashedCells - 1 are hashed, the ID among them; the stored hash is the
        // column right after. The type is asked before the text, which could convert the cell.
        for (int c = 0; c < HashedCells; ++c) {
            const bool null = sqlite3_column_type(stmt, c) == SQLITE_NULL;
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            addCell(&encoded, text, sqlite3_column_bytes(stmt, c), null);
        }
        sha256Hex(encoded, computed);
        const auto* stored = reinterpret_cast<const char*>(sqlite3_column_text(stmt, HashedCells));
        // The length is compared before the bytes, so memcmp() does not read past a shorter stored
        // text. A changed cell gives another hash than the one stored with its row, so the break
        // is reported at that row.
        if (!stored || sqlite3_column_bytes(stmt, HashedCells) != int(sizeof computed) ||
            std::memcmp(stored, computed, sizeof computed) != 0) {
            if (rows)
                *rows = count;
            return std::optional<Break>(Break{id, Break::Kind::Altered, 0});
        }
        // The computed hash equals the stored one here, and copying it saves holding on to
        // SQLite's memory, which the next step invalidates.
        std::memcpy(previous, computed, sizeof previous);
        first = false;
        lastId = id;
    }
    if (rows)
        *rows = count;
    // The loop also ends on a read error. Without this test a trail that could be read just half
    // way would be reported as whole.
    if (rc != SQLITE_DONE)
        return reader.failed();
    return std::optional<Break>();
}

// Hands the records over in ID order without checking their hashes. Returning false from onRow
// ends the walk as a success, and so does a file with no trail. The same record object is filled
// again for each row, so onRow must copy what it keeps.
Result AuditChain::forEach(const QString& path, const std::function<bool(const AuditRecord&)>& onRow)
{
    TrailReader reader(path);
    bool hasTable = false;
    if (!reader.prepare(&hasTable))
        return reader.failed();
    if (!hasTable)
        return Result::success();
    sqlite3_stmt* stmt = reader.statement();
    AuditRecord row;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        row.id = sqlite3_column_int64(stmt, 0);
        // These must stand in the order of AuditColumnList() after the ID: cell c is filled from
        // column c + 1, so the nine take columns 1 to 9. A column added there has to be added here
        // in the same place.
        QString* cells[] = {&row.at,   &row.workstation, &row.user,     &row.action, &row.code,
                            &row.field, &row.oldValue,   &row.newValue, &row.hash};
        for (int c = 0; c < 9; ++c)
            *cells[c] = trailCellText(stmt, c + 1);
        if (!onRow(row))
            return Result::success();
    }
    return rc == SQLITE_DONE ? Result::success() : reader.failed();
}

namespace {
// Opens the file as the windows do, with its version check, then makes sure the trail is there at
// all. The walkers cannot tell this: to check() and forEach() a file without the table is just a
// file with nothing to walk.
Result openFileTrail(const QString& fileName)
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
    // Both halves count. An empty column list means the table is absent, and that is in order only
    // when AuditLog is among the tables made by upgrades after this file's version.
    if (db->columns(table).isEmpty() && !TablesMadeAfter(fileName, at).contains(table))
        return Result::failure(FailureKind::Damaged,
                               QStringLiteral("%1 has no audit trail (no table %2), yet its database version %3 "
                                              "keeps one: the trail was removed.")
                                   .arg(shown, table)
                                   .arg(at));
    return Result::success();
}
} // namespace


// Gives each existing file its four functions; names without a file are left out silently. The
// functions hold their own copies of the name and path, so they may be called after fileNames is
// gone. The path is resolved here, once, while opening resolves the name anew.
QList<AuditChain::Trail> FileBackend::trails(const QStringList& fileNames)
{
    QList<AuditChain::Trail> out;
    for (const QString& name : fileNames) {
        const QString path = ResolvePath(name);
        if (!QFileInfo(path).isFile())
            continue;
        out.push_back(AuditChain::Trail{name, ShownFileName(name), [name] { return openFileTrail(name); },
                                        [path](const std::function<bool(const AuditRecord&)>& onRow) {
                                            return AuditChain::forEach(path, onRow);
                                        },
                                        [path](const std::atomic<bool>* stop, qint64* rows) {
                                            return AuditChain::check(path, stop, rows);
                                        },
                                        name,
                                        [name](const AuditChain::Break& found) {
                                            return AuditChain::brokenMessage(name, found);
                                        }});
    }
    return out;
}

// The clinic's four files of a folder taken whole, each on a private connection of its own inside its own
// transaction. Read, a file is never changed, a journal beside it included.
namespace {

class FilesApart final : public StoreApart
{
public:
    // Parts are made first and then opened in order. The first failure ends the opening and stays
    // in m_started, which apart() turns into a null result; files already opened are closed by the
    // destructor.
    FilesApart(const QString& folder, Access access) : m_folder(folder)
    {
        for (const QString& name : DbFiles::all())
            m_parts.push_back(std::make_unique<Part>(name, ResolvePath(name, folder)));
        for (const auto& part : m_parts) {
            if (m_started = part->open(access); !m_started)
                return;
        }
    }
    // Parts that were not committed are rolled back, so dropping the store undoes what was written
    // to them.
    ~FilesApart() override
    {
        for (const auto& part : m_parts)
            part->close();
    }

    const Result& started() const { return m_started; }

    QString shown() const override { return QDir::toNativeSeparators(m_folder); }

    ResultOf<int> schemaVersion(const QString& file) override { return partOf(file).version(); }

    // The files were made with their tables before they were opened.
    Result makeTables() override { return Result::success(); }

    Result fits(const QList<Bulk::TableShape>& shapes) override
    {
        for (const Bulk::TableShape& shape : shapes) {
            if (Result r = partOf(shape.file).fits(shape); !r)
                return r;
        }
        return Result::success();
    }

    // Lists each code that stands on more than one row, once and in order; rows without a code are
    // left aside. Two rows with "A1" and one with "A2" give just "A1".
    ResultOf<QStringList> sharedCodes() override
    {
        Part& part = partOf(DbFiles::Examinees);
        QSqlQuery q(part.db());
        if (!q.exec(QStringLiteral("SELECT \"Code\" FROM \"IDE\" WHERE \"Code\" IS NOT NULL "
                                   "GROUP BY \"Code\" HAVING count(*) > 1 ORDER BY \"Code\"")))
            return part.failure(QStringLiteral("its examinees cannot be read"), q);
        QStringList codes;
        while (q.next())
            codes << q.value(0).toString();
        return codes;
    }

    // A file written to is held whole from its transaction's begin.
    Result lockAgainstWrites(const QList<Bulk::TableShape>&) override { return Result::success(); }

    // Deleting the rows does not touch sqlite_sequence, so the IDs given before are still counted
    // in the file.
    Result removeRows(const Bulk::TableShape& shape) override
    {
        Part& part = partOf(shape.file);
        QSqlQuery q(part.db());
        if (!q.exec(QStringLiteral("DELETE FROM %1").arg(quotedName(shape.table))))
            return part.failure(QStringLiteral("table %1 cannot be written").arg(shape.table), q);
        return Result::success();
    }

    // The highest ID the table ever gave, which can be above the highest still there. 0 stands for
    // none: a table known by rowid keeps no such count, and one that never had a row has no entry.
    ResultOf<qint64> highestIdGiven(const Bulk::TableShape& shape) override
    {
        if (shape.idIsRowid)
            return qint64(0);
        Part& part = partOf(shape.file);
        QSqlQuery q(part.db());
        const QString what = QStringLiteral("its IDs cannot be read");
        // A file whose tables of their own IDs never held a row has no sqlite_sequence.
        if (!q.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'sqlite_sequence'")))
            return part.failure(what, q);
        if (!q.next())
            return qint64(0);
        if (!q.prepare(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?")))
            return part.failure(what, q);
        q.addBindValue(shape.table);
        if (!q.exec())
            return part.failure(what, q);
        return q.next() ? q.value(0).toLongLong() : qint64(0);
    }

    // Say the highest row copied has ID 40 but the other store had given up to 45. The inserts
    // left the sequence at 40; it is raised to 45, and the next new row gets 46. max() keeps a
    // sequence that is already higher from being lowered.
    Result keepIdsPast(const Bulk::TableShape& shape, qint64 highest) override
    {
        if (shape.idIsRowid || highest <= 0)
            return Result::success();
        Part& part = partOf(shape.file);
        QSqlQuery q(part.db());
        const QString what = QStringLiteral("its IDs cannot be written");
        // Every insert made the table's row there; an ID the other store gave and took back is not given
        // again.
        if (!q.prepare(QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?")))
            return part.failure(what, q);
        q.addBindValue(highest);
        q.addBindValue(shape.table);
        if (!q.exec())
            return part.failure(what, q);
        // No row was updated when nothing was ever inserted into the table, so its entry is made
        // here. Without it an empty table would start again at 1, although the other store had
        // given higher IDs.
        if (q.numRowsAffected() == 0) {
            if (!q.prepare(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)")))
                return part.failure(what, q);
            q.addBindValue(shape.table);
            q.addBindValue(highest);
            if (!q.exec())
                return part.failure(what, q);
        }
        return Result::success();
    }

    // Each file has a transaction of its own, committed in turn. A failure returns at once: files
    // before it stay committed, and those not yet committed are rolled back when the store is
    // destroyed.
    Result commit() override
    {
        for (const auto& part : m_parts) {
            if (Result r = part->commit(); !r)
                return r;
        }
        return Result::success();
    }

    Result streamOut(const Bulk::TableShape& shape, const Bulk::RowSink& sink) override
    {
        Part& part = partOf(shape.file);
        // An older file that Kelvra has not brought up to date yet has none of its rows.
        if (part.madeByLaterUpgrade(shape))
            return Result::success();
        return part.bulk.streamOut(shape, sink);
    }
    std::unique_ptr<Bulk::RowWriter> streamIn(const Bulk::TableShape& shape, Result* failed) override
    {
        return partOf(shape.file).bulk.streamIn(shape, failed);
    }

private:
    // One file on its connection.
    struct Part
    {
        // The connection name carries a fresh UUID, so two stores taken apart at once, even from
        // the same folder, do not replace each other's connections in Qt's list.
        Part(const QString& fileName, const QString& path)
            : fileName(fileName), path(path),
              connection(QStringLiteral("kelvra-apart:") + QUuid::createUuid().toString()), bulk(connection, fileName)
        {
        }
        QSqlDatabase db() const { return QSqlDatabase::database(connection, false); }

        Result open(Access access)
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(path);
            const bool readOnly = access == Access::Read;
            // SQLite itself does the waiting here, up to this long for each lock. The windows'
            // connections have it set to 0 and count the wait over a whole user action instead.
            QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(Database::busyWait());
            if (readOnly)
                options += QStringLiteral(";QSQLITE_OPEN_READONLY");
            db.setConnectOptions(options);
            if (!db.open())
                return Result::failure(KindOfFileError(db.lastError(), readOnly),
                                       QStringLiteral("%1 cannot be opened: %2").arg(ShownFileName(fileName), db.lastError().text()));
            // A file that is no database opens all the same; its first read says what it is.
            {
                QSqlQuery q(db);
                if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !q.next())
                    return Result::failure(KindOfFileError(q.lastError(), true),
                                           QStringLiteral("%1 is not a database Kelvra can read: %2")
                                               .arg(ShownFileName(fileName), q.lastError().text()));
            }
            // Read, one snapshot of the file: Kelvra writing meanwhile cannot split an examinee's rows.
            // Written, the file is held against other writers from the first.
            if (readOnly ? !db.transaction() : !QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE")))
                return Result::failure(KindOfFileError(db.lastError(), false),
                                       QStringLiteral("%1: %2").arg(ShownFileName(fileName), db.lastError().text()));
            // Set once the transaction has really begun, so that close() does not roll back one
            // that never started.
            inTransaction = true;
            return Result::success();
        }
        void close()
        {
            {
                // The inner block ends this copy of the connection before removeDatabase(), which
                // wants none in use. Copes with a part that was never opened: there is then
                // nothing to roll back or close.
                QSqlDatabase handle = db();
                if (inTransaction)
                    handle.rollback();
                if (handle.isOpen())
                    handle.close();
            }
            QSqlDatabase::removeDatabase(connection);
        }
        Result commit()
        {
            QSqlDatabase handle = db();
            if (!handle.commit())
                return Result::failure(KindOfFileError(handle.lastError(), false),
                                       QStringLiteral("%1: %2").arg(ShownFileName(fileName), handle.lastError().text()));
            inTransaction = false;
            return Result::success();
        }
        Result failure(const QString& what, const QSqlQuery& q) const
        {
            const QSqlError error = q.lastError();
            const QString why = error.databaseText().isEmpty() ? error.text() : error.databaseText();
            // A read that failed on the disk is a file that cannot be read back, a write one that cannot be
            // written.
            const QString sql = q.lastQuery().trimmed();
            const bool reading = sql.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive) ||
                                 sql.startsWith(QLatin1String("PRAGMA"), Qt::CaseInsensitive);
            return Result::failure(KindOfFileError(error, reading),
                                   QStringLiteral("%1: %2: %3").arg(ShownFileName(fileName), what, why));
        }
        ResultOf<int> version()
        {
            QSqlQuery q(db());
            if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
                return failure(QStringLiteral("its version cannot be read"), q);
            return q.value(0).toInt();
        }
        // Whether the table is one a later upgrade step makes and this older file does not have yet.
        bool madeByLaterUpgrade(const Bulk::TableShape& shape)
        {
            const ResultOf<int> v = version();
            if (!v || !TablesMadeAfter(fileName, v.value()).contains(shape.table))
                return false;
            QSqlQuery q(db());
            if (!q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?")))
                return false;
            q.addBindValue(shape.table);
            return q.exec() && !q.next();
        }
        // Every field of the table is there, and no other: a field the other store has no place for would
        // be lost.
        Result fits(const Bulk::TableShape& shape)
        {
            QSqlQuery q(db());
            if (!q.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)")))
                return failure(QStringLiteral("its tables cannot be read"), q);
            q.addBindValue(shape.table);
            if (!q.exec())
                return failure(QStringLiteral("its tables cannot be read"), q);
            QStringList present;
            while (q.next())
                present << q.value(0).toString();
            // Order matters: an absent table is accepted first where the file's version explains
            // it, and is damage otherwise. The same question makes streamOut() give no rows for
            // it.
            if (present.isEmpty() && madeByLaterUpgrade(shape))
                return Result::success();
            if (present.isEmpty())
                return Result::failure(FailureKind::Damaged,
                                       QStringLiteral("%1 has no table %2: it is not a Kelvra database")
                                           .arg(ShownFileName(fileName), shape.table));
            QStringList wanted;
            // A table known by rowid has no ID field of its own. If one is found there, it counts
            // as a field without a place and is refused below.
            if (!shape.idIsRowid)
                wanted << QStringLiteral("ID");
            for (const Bulk::Field& f : shape.fields)
                wanted << f.name;
            for (const QString& name : std::as_const(wanted)) {
                if (!present.contains(name, Qt::CaseInsensitive))
                    return Result::failure(FailureKind::Damaged,
                                           QStringLiteral("%1: table %2 has no field %3: it is not a Kelvra database")
                                               .arg(ShownFileName(fileName), shape.table, name));
            }
            // The reverse look: a missing field above means damage, while an extra one here is
            // Invalid, since the file may be sound and the copy would still drop data. Names are
            // compared without regard to case, as SQLite compares them.
            for (const QString& name : std::as_const(present)) {
                if (!wanted.contains(name, Qt::CaseInsensitive))
                    return Result::failure(
                        FailureKind::Invalid,
                        QStringLiteral("%1: table %2 has a field %3 that Kelvra does not make; the server has no "
                                       "place for it, so nothing was copied")
                            .arg(ShownFileName(fileName), shape.table, name));
            }
            return Result::success();
        }

        QString fileName;
        QString path;
        // Must stay declared before bulk: members are initialized in declaration order, and bulk
        // is built from this name.
        QString connection;
        FileBulk bulk;
        bool inTransaction = false;
    };

    // The file must be spelled exactly as in DbFiles::all(); the comparison regards case and no
    // path is resolved.
    Part& partOf(const QString& file)
    {
        for (const auto& part : m_parts) {
            if (part->fileName == file)
                return *part;
        }
        Q_ASSERT_X(false, "storage", "a file of the clinic's four");
        return *m_parts.front();
    }

    QString m_folder;
    std::vector<std::unique_ptr<Part>> m_parts;
    // Starts as a failure, so the store does not count as started before a part has been opened.
    Result m_started = Result::failure(FailureKind::ConnectionLost, QString());
};

} // namespace

std::unique_ptr<StoreApart> FileBackend::apart(const QString& folder, StoreApart::Access access, Result* failed)
{
    auto store = std::make_unique<FilesApart>(folder, access);
    // The failure is copied out before the store goes; its destructor then closes the files that
    // did open.
    if (!store->started()) {
        *failed = store->started();
        return nullptr;
    }
    return store;
}

// A reading apart of the examinee file, for a thread other than the windows'.
namespace {

// The examinee file opened read-only, one snapshot for every read; nothing of the file's schema is run.
class FileReader final : public ReaderApart
{
public:
    FileReader(sqlite3* db, ReadingStop* stop) : m_db(db), m_stop(stop) {}
    // The stop is told that no reading is left before the handle is closed. In the other order it
    // would for a moment still have a handle that no longer exists.
    ~FileReader() override
    {
        if (m_stop)
            m_stop->reading(nullptr);
        sqlite3_close(m_db);
    }

    static std::unique_ptr<ReaderApart> open(const QString& path, ReadingStop* stop, Result* failed)
    {
        sqlite3* db = nullptr;
        const int opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        // The reader is made before the result is looked at, because SQLite usually gives a handle
        // for a failed open too. From here its destructor closes it on each early return.
        auto reader = std::make_unique<FileReader>(db, stop);
        if (opened != SQLITE_OK) {
            *failed = reader->failure(opened);
            return nullptr;
        }
        // A write of the windows holds the file only for its commit.
        sqlite3_busy_timeout(db, 10000);
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
        // False means a stop was asked for before the reading began, so the opening ends as
        // stopped, not as a failure of the file.
        if (stop && !stop->reading(db)) {
            *failed = ReadingStop::stoppedFailure();
            return nullptr;
        }
        // A plain BEGIN takes its snapshot at the first read and holds it until the transaction
        // ends, here when the connection closes. Reads made one after another through the same
        // reader thus agree with each other, whatever the windows save in between.
        if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
            *failed = reader->failure(SQLITE_ERROR);
            return nullptr;
        }
        return reader;
    }

    ResultOf<bool> hasTable(const QString& table) override
    {
        bool found = false;
        const int rc = run("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?", table, 1,
                           [&](const char* const*, const int*) { found = true; });
        if (rc != SQLITE_DONE)
            return outcome(rc);
        return found;
    }

    Result stream(const QString& sql, int columns, const OnRow& onRow) override
    {
        // The null QString tells run() that there is no parameter to bind.
        return outcome(run(FileBackend::dialectOf(sql), QString(), columns, onRow));
    }

private:
    Result failure(int rc) const
    {
        return Result::failure(KindOfFileCode(m_db ? sqlite3_extended_errcode(m_db) : rc, true),
                               QStringLiteral("%1: %2").arg(ShownFileName(DbFiles::Examinees),
                                                           QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc))));
    }
    Result outcome(int rc) const
    {
        // Asked before the result code: an interrupted statement ends with an error, which would
        // otherwise be told as a fault of the file. A reading that finished just as the stop came
        // is reported as stopped too.
        if (m_stop && m_stop->requested())
            return ReadingStop::stoppedFailure();
        return rc == SQLITE_DONE ? Result::success() : failure(rc);
    }
    // Prepares, runs and finalizes one statement, and returns SQLite's last code, SQLITE_DONE when
    // the rows were read to the end. A null cell reaches onRow as a null pointer with length 0,
    // and the pointers hold only during the call.
    int run(const QString& text, const QString& bound, int columns, const OnRow& onRow)
    {
        const QByteArray sql = text.toUtf8();
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &stmt, nullptr);
        if (rc != SQLITE_OK)
            return rc;
        const QByteArray value = bound.toUtf8();
        // Tested with isNull() and not isEmpty(), so that an empty text can still be bound. value
        // outlives the statement, so SQLite may use it without a copy.
        if (!bound.isNull())
            sqlite3_bind_text(stmt, 1, value.constData(), int(value.size()), SQLITE_STATIC);
        std::vector<const char*> cells(static_cast<size_t>(columns));
        std::vector<int> lengths(static_cast<size_t>(columns));
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (sqlite3_column_count(stmt) != columns)
                continue;
            for (int c = 0; c < columns; ++c) {
                cells[size_t(c)] = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                lengths[size_t(c)] = sqlite3_column_bytes(stmt, c);
            }
            onRow(cells.data(), lengths.data());
        }
        sqlite3_finalize(stmt);
        return rc;
    }

    sqlite3* m_db;
    ReadingStop* m_stop;
};

} // namespace

std::unique_ptr<ReaderApart> FileBackend::readerApart(const QString& path, ReadingStop* stop, Result* failed)
{
    return FileReader::open(path, stop, failed);
}
