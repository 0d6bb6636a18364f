/*
 * Runs a Database's reads, transaction control and bulk copies against a PostgreSQL server, partly
 * through QtSql and partly through libpq on the same connection. An action first passes
 * reconnect(), which replaces a session marked lost, and then runs under a watchdog that closes
 * the connection when the server stays silent too long. Failures are sorted by SQLSTATE into busy,
 * lost or other kinds, and m_lost and m_noAnswer carry what the watchdog found to the next message
 * and the next action. Three helpers open connections of their own beside it: an audit trail
 * walker, a whole-database store inside one transaction, and a snapshot reader for another thread.
 */
#include "ServerBackend.h"
#include "AuditTrail.h"

#include "Catalogue.h"
#include "Database.h"
#include "ReaderApart.h"
#include "ServerSchema.h"
#include "StoreFailure.h"
#include "ServerWatchdog.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVarLengthArray>
#include <QtEndian>

#include <cstring>

#include <libpq-fe.h>

namespace {
// The server's SQLSTATEs that mean the connection itself is gone (or going): the server shut down or
// restarted, the network broke, the session was ended by its administrator.
bool connectionState(const QString& state)
{
    // An empty state counts as a connection state because libpq reports a broken connection
    // without any SQLSTATE. Callers that hold the connection also ask PQstatus before they call it
    // lost.
    return state.isEmpty() || state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") ||
           state == QLatin1String("57P02") || state == QLatin1String("57P03");
}

// Another workstation holds what the statement needs: a lock waited for past the session's limit, a
// deadlock the server broke, a serialisation the server refused.
bool heldState(const QString& state)
{
    return state == QLatin1String("55P03") || state == QLatin1String("40P01") || state == QLatin1String("40001");
}

// The order decides: a lost connection wins over whatever state came with it, so a caller that has
// already found the connection broken gets ConnectionLost even with an empty state. States matched
// by no test, such as a syntax error, end as Other.
FailureKind kindOfState(const QString& state, bool lost)
{
    if (lost)
        return FailureKind::ConnectionLost;
    if (heldState(state))
        return FailureKind::Busy;
    if (state == QLatin1String("23505"))
        return FailureKind::Duplicate;
    // A full disk and a read-only transaction are one kind here, since in both cases the server
    // refuses to store while the rows themselves are whole.
    if (state == QLatin1String("53100") || state == QLatin1String("25006"))
        return FailureKind::DiskFullOrReadOnly;
    if (state.startsWith(QLatin1String("XX")))
        return FailureKind::Damaged;
    return FailureKind::Other;
}
} // namespace

FailureKind KindOfServerError(const QSqlError& error)
{
    // Works from the QSqlError alone, without the connection to ask, so an error that carries no
    // native code is reported as ConnectionLost. A 57P01 is ConnectionLost too, even when QtSql
    // gives it another type.
    const QString state = error.nativeErrorCode();
    return kindOfState(state, error.type() == QSqlError::ConnectionError || connectionState(state));
}

namespace {

QString serverReason(const QSqlError& e)
{
    // The server's own words come first; the driver's text is used only when the server said
    // nothing, as when the connection broke.
    const QString text = e.databaseText().trimmed();
    return text.isEmpty() ? e.text().trimmed() : text;
}

// A statement with ? placeholders in the server's numbered form; quoted texts and names are left alone.
QByteArray numberedPlaceholders(const QString& sql)
{
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    // The quote character now open, or null outside quotes. A doubled quote inside a text closes
    // and reopens at once, so 'it''s ?' keeps its question mark.
    QChar quote;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('?')) {
            // Numbers run from 1 in order of appearance, which is the order of the args list: "a =
            // ? AND b = ?" becomes "a = $1 AND b = $2".
            out += QLatin1Char('$') + QString::number(++n);
            continue;
        }
        out += c;
    }
    return out.toUtf8();
}

// A cell of a server's row as the QtSql reads give it, by the column's type.
QVariant serverValue(const QByteArrayView& cell, unsigned type)
{
    // A null view is SQL NULL, while an empty text arrives as a view with a pointer and length 0.
    // Testing isEmpty() here would turn empty texts into NULL.
    if (cell.isNull())
        return QVariant();
    // The cases are PostgreSQL's fixed type OIDs. Integers of any width come back as qlonglong,
    // and a type not listed is handed on as its text.
    switch (type) {
    case 20: // int8
    case 21: // int2
    case 23: // int4
        return QByteArray(cell.data(), cell.size()).toLongLong();
    case 16: // bool
        return cell.size() > 0 && cell[0] == 't';
    case 700: // float4
    case 701: // float8
        return QByteArray(cell.data(), cell.size()).toDouble();
    case 17: { // bytea, in its hex text form
        // PQunescapeBytea needs text ended by a zero byte, which a view does not promise, hence
        // the QByteArray copy. The result is libpq's memory: it is copied into out, with its
        // length because it may hold zero bytes, and then given back with PQfreemem.
        size_t length = 0;
        unsigned char* bytes =
            PQunescapeBytea(reinterpret_cast<const unsigned char*>(QByteArray(cell.data(), cell.size()).constData()),
                            &length);
        QByteArray out(reinterpret_cast<const char*>(bytes), qsizetype(length));
        PQfreemem(bytes);
        return out;
    }
    default:
        return QString::fromUtf8(cell.data(), cell.size());
    }
}

// The server gave no answer within the bound and the connection to it was closed. A read, or a write
// inside a transaction (which ends with the connection), changed nothing; a write on its own may have
// landed before the server stopped.
QString noAnswerMessage(const QString& shown, bool changedNothing)
{
    // The bound is in milliseconds and is rounded up to whole seconds, so 2500 is shown as 3 and a
    // short bound is not shown as 0.
    const QString head = QStringLiteral("%1 در %2 ثانيه پاسخي نداد و اتصال به آن بسته شد؛ ")
                             .arg(shown)
                             .arg((Database::answerWait() + 999) / 1000);
    return head + (changedNothing ? QStringLiteral("چيزي تغيير نکرد و آنچه در اين پنجره وارد کرده ايد سر جاي "
                                                   "خود مانده است. پس از پاسخ دادن سرور دوباره امتحان کنيد.")
                                  : QStringLiteral("معلوم نيست اين تغيير به آن رسيده است يا نه. پس از پاسخ "
                                                   "دادن سرور ببينيد چه در آن ثبت است."));
}

QString lostMessage(const QString& shown)
{
    return QStringLiteral("ارتباط با %1 قطع شد؛ آنچه در اين پنجره وارد کرده ايد سر جاي خود مانده است. "
                          "پس از برقرار شدن ارتباط دوباره امتحان کنيد.")
        .arg(shown);
}
} // namespace

ServerBackend::ServerBackend(Database& db, const ServerAddress& address) : m_db(db), m_address(address) {}

ServerBackend::~ServerBackend() = default;

// Returns a Database whose ServerBackend is connected and has its session set up, or null with
// error and kind filled where the caller gave them. A failure of kind Other is reported as
// ConnectionLost, so a caller sees each unexplained failure to open as a missing connection.
std::shared_ptr<Database> ServerBackend::open(const QString& key, const ServerAddress& address, QString* error,
                                              FailureKind* kind)
{
    const QString name = Database::connectionName(key);
    const QString shown = ServerShown(address);
    QString why;
    Result opened = OpenServerConnection(address, name);
    std::shared_ptr<Database> made(new Database(name, key, shown));
    auto* server = new ServerBackend(*made, address);
    // m_store owns the backend from here on; server stays a plain pointer for the checks below.
    // The backend refers back to *made, so the two live and die together, also when a failed
    // opening drops made on return.
    made->m_store.reset(server);
    // The reads go through libpq directly, so a driver that does not give out its connection is
    // refused here rather than at the first read. This must come after a successful opening, as
    // there is no handle before it.
    if (opened && !server->handle())
        opened = Result::failure(FailureKind::ConnectionLost,
                                 QStringLiteral("راه انداز PostgreSQL برنامه راه دسترسي به اتصال خود را نمي دهد."));
    if (opened && !server->prepareSession(&why))
        opened = Result::failure(FailureKind::ConnectionLost, why);
    if (!opened) {
        if (error)
            *error = QStringLiteral("به %1 وصل نشد.\n%2").arg(shown, opened.message());
        if (kind)
            *kind = opened.kind() == FailureKind::Other ? FailureKind::ConnectionLost : opened.kind();
        return nullptr;
    }
    return made;
}

namespace {
// The three word functions hold their strings as function statics because rowKey(), textOrder()
// and heldToCommit() return references, and because the static dialectOf() needs the same words
// without a backend object.
const QString& rowKeyWords()
{
    static const QString words = QStringLiteral("\"ID\"");
    return words;
}
const QString& textOrderWords()
{
    static const QString words = QStringLiteral(" COLLATE \"C\"");
    return words;
}
const QString& heldToCommitWords()
{
    static const QString words = QStringLiteral(" FOR UPDATE");
    return words;
}
} // namespace

// Static, so that ServerReader can put a query in the server's words on its own thread without
// touching a ServerBackend.
QString ServerBackend::dialectOf(const QString& sql)
{
    return StoreDialect::InWords(sql, rowKeyWords(), textOrderWords(), heldToCommitWords());
}

const QString& ServerBackend::rowKey() const
{
    return rowKeyWords();
}

const QString& ServerBackend::textOrder() const
{
    return textOrderWords();
}

const QString& ServerBackend::heldToCommit() const
{
    return heldToCommitWords();
}

// Gives the libpq connection that QtSql opened and still owns, so it must not be finished here. It
// is asked for afresh at each use, since reconnect() closes the old connection and a kept pointer
// would dangle.
pg_conn* ServerBackend::handle() const
{
    const QVariant native = m_db.connection().driver()->handle();
    // The driver wraps the pointer in a QVariant under one of two type names. constData() gives
    // the address of the stored pointer, hence the one dereference.
    if (native.isValid() && (qstrcmp(native.typeName(), "pg_conn*") == 0 || qstrcmp(native.typeName(), "PGconn*") == 0))
        return *static_cast<PGconn* const*>(native.constData());
    return nullptr;
}

// Starts the bound for one call; callEnds() must follow before the next callStarts(). m_noAnswer
// is cleared first, so that afterwards it speaks of this call and not of an earlier one.
void ServerBackend::callStarts()
{
    m_noAnswer = false;
    PGconn* conn = handle();
    m_watch.emplace(conn ? PQsocket(conn) : -1, Database::answerWait());
}

void ServerBackend::callEnds()
{
    // end() tells whether the watchdog fired. If it did, it has closed the connection, so the
    // session is marked lost and the next action opens a new one.
    if (m_watch && m_watch->end()) {
        m_noAnswer = true;
        m_lost = true;
    }
    m_watch.reset();
}

// Brackets a QtSql call with callStarts() and callEnds(), and hands back its result after the
// flags are set, so the caller can look at m_noAnswer straight away.
template <typename Call> auto ServerBackend::watched(Call call)
{
    callStarts();
    auto result = call();
    callEnds();
    return result;
}

// Sets what belongs to one session, so it must run after each opening and not just the first: a
// new session starts with the server's default lock_timeout and has another process number.
bool ServerBackend::prepareSession(QString* why)
{
    // A statement waits for another workstation's locks as long as one user action waits for a busy
    // file, and then fails as busy; nothing waits without end.
    QSqlQuery q(m_db.connection());
    // The session is named by its process and start, so that a commit it sent without an answer can be
    // looked for from the next session once this one is gone.
    if (watched([&] { return q.exec(QStringLiteral("SET lock_timeout = %1").arg(Database::busyWait())); }) &&
        watched([&] {
            // The process number alone does not name a session, because the system gives numbers
            // again. The start time is kept as text so that landed() can compare it exactly,
            // without rounding.
            return q.exec(QStringLiteral("SELECT pid, extract(epoch FROM backend_start)::text FROM "
                                         "pg_stat_activity WHERE pid = pg_backend_pid()"));
        })) {
        if (q.next()) {
            m_backend = q.value(0).toInt();
            m_backendStart = q.value(1).toString();
        }
        return true;
    }
    *why = m_noAnswer ? noAnswerMessage(m_db.m_shown, true) : serverReason(q.lastError());
    return false;
}

// Called before an action touches the server. It does nothing while the session is held to be
// good; otherwise it drops what belonged to the old session, opens the connection again and sets
// the session up.
Result ServerBackend::reconnect()
{
    if (!m_lost)
        return Result::success();
    // A transaction died with its session. Going on in a new one would run the remaining writes
    // without the earlier ones, so the action fails until the transaction has been given up.
    if (m_db.m_inTransaction)
        return Result::failure(FailureKind::ConnectionLost, lostMessage(m_db.m_shown));
    // The statements prepared on the lost session are gone with it.
    watched([&] {
        m_db.m_statements.clear();
        return true;
    });
    // These names exist only on the old session. Left in the map, they would make readByServer()
    // run a statement the new session has never prepared.
    m_serverStatements.clear();
    m_db.m_unprepared.reset();
    {
        QSqlDatabase db = m_db.connection();
        db.close();
        QString why;
        if (!db.open())
            return Result::failure(FailureKind::ConnectionLost,
                                   lostMessage(m_db.m_shown) + QLatin1Char('\n') + serverReason(db.lastError()));
        if (!prepareSession(&why)) {
            db.close();
            return Result::failure(FailureKind::ConnectionLost, lostMessage(m_db.m_shown) + QLatin1Char('\n') + why);
        }
    }
    // Cleared only after the session is fully set up. An attempt that fails part way leaves m_lost
    // true, so the next action tries again from the beginning.
    m_lost = false;
    m_noAnswer = false;
    return Result::success();
}

// Answers from the flag alone and sends nothing, so a connection that broke since the last call is
// not noticed here.
Result ServerBackend::stillThere() const
{
    return m_lost ? Result::failure(FailureKind::ConnectionLost, lostMessage(m_db.m_shown)) : Result::success();
}

// Turns an outcome into the user's message. The lost cases are tested before Busy, and with no
// answer the text depends on whether the work can have changed anything: a read, or a write in a
// transaction, cannot. The kind of an ordinary failure comes from m_lastState, so noteFailure() or
// noteServerFailure() must have run just before.
Result ServerBackend::failure(Outcome outcome, bool reading, const QString& detail) const
{
    const QString& shown = m_db.m_shown;
    if (m_lost && m_noAnswer)
        return Result::failure(FailureKind::ConnectionLost, noAnswerMessage(shown, reading || m_db.m_inTransaction));
    if (m_lost)
        return Result::failure(FailureKind::ConnectionLost, lostMessage(shown) + QLatin1Char('\n') + detail);
    if (outcome == Outcome::Busy)
        return Result::failure(FailureKind::Busy,
                               QStringLiteral("رديف هايي از %1 که اين کار مي خواهد در دست ايستگاه ديگري است؛ "
                                              "چند لحظه بعد دوباره امتحان کنيد.")
                                   .arg(shown));
    const QString what =
        reading ? QStringLiteral("خواندن از %1 ممکن نشد.") : QStringLiteral("نوشتن در %1 ممکن نشد.");
    return Result::failure(kindOfState(m_lastState, false), what.arg(shown) + QLatin1Char('\n') + detail);
}

StoreBackend::Outcome ServerBackend::noteFailure(const QSqlError& error, QString* why)
{
    return noteServerFailure(error.nativeErrorCode(), serverReason(error), why);
}

StoreBackend::Outcome ServerBackend::noteServerFailure(const QString& state, const QString& message, QString* why)
{
    *why = message.trimmed();
    // Kept for failure(), which gets only the outcome and the text and derives the kind from this
    // state.
    m_lastState = state;
    // Busy is settled before the connection is looked at: a lock timeout or a deadlock leaves the
    // session usable, so it must not lead to a reconnect.
    if (heldState(state))
        return Outcome::Busy;
    // A failure of a connection going away, or one the server gave no reason for: when libpq finds the
    // connection broken, the next action opens it afresh.
    if (PGconn* conn = handle(); connectionState(state) && (!conn || PQstatus(conn) == CONNECTION_BAD))
        m_lost = true;
    return Outcome::Failed;
}

// Runs one query through libpq as a prepared statement and hands its rows to onRow. The views
// given to onRow point into libpq's result and end with it, so onRow must copy what it keeps. An
// error can come after rows were already handed over; the outcome tells whether the set was
// complete. The caller runs reconnect() first and turns an outcome other than Done into a message
// with failure().
StoreBackend::Outcome ServerBackend::readByServer(const QString& sql, const QVariantList& args, bool firstOnly,
                                                  const RowOf& onRow, QString* why)
{
    PGconn* conn = handle();
    // Watched from the first byte sent to the last row; each answer the server gives starts the bound afresh.
    m_noAnswer = false;
    ServerWatch watch(conn ? PQsocket(conn) : -1, Database::answerWait());
    // Ends the watch on every way out of the function. It is declared after watch, so it is
    // destroyed first while watch still exists, and its flags are set before the caller gets to
    // call failure().
    struct Told
    {
        ServerBackend* server;
        ServerWatch* watch;
        ~Told()
        {
            if (watch->end()) {
                server->m_noAnswer = true;
                server->m_lost = true;
            }
        }
    } told{this, &watch};
    // Takes over r and frees it. With a null r, as when sending failed, the text comes from the
    // connection and the state is empty, so noteServerFailure() decides by PQstatus whether the
    // connection is lost.
    const auto failedResult = [&](PGresult* r) {
        // Both are copied out before the result is freed: they point into it.
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        const QString code = QString::fromLatin1(state ? state : "");
        const QString message = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(conn));
        PQclear(r);
        return noteServerFailure(code, message, why);
    };
    // Each distinct text is prepared once per session. The key is the query as the caller wrote
    // it, so the dialect and the placeholders are worked out only the first time.
    QByteArray name = m_serverStatements.value(sql);
    if (name.isEmpty()) {
        // Names count up with the map: the first is kelvra_1, the next kelvra_2. A statement that
        // fails to prepare is not entered, so its name is free for the next one.
        const QByteArray candidate = "kelvra_" + QByteArray::number(m_serverStatements.size() + 1);
        PGresult* prepared =
            PQprepare(conn, candidate.constData(), numberedPlaceholders(inDialect(sql)).constData(), 0, nullptr);
        if (PQresultStatus(prepared) != PGRES_COMMAND_OK)
            return failedResult(prepared);
        PQclear(prepared);
        m_serverStatements.insert(sql, candidate);
        name = candidate;
    }
    // texts owns the bytes that values points to. It has its full size before the loop and each
    // element is set before its pointer is taken, so the pointers hold until the query is sent.
    QVector<QByteArray> texts(args.size());
    QVector<const char*> values(args.size());
    QVector<int> lengths(args.size());
    QVector<int> formats(args.size());
    for (int i = 0; i < args.size(); ++i) {
        const QVariant& v = args.at(i);
        if (v.isNull()) {
            // A null pointer is how libpq is told SQL NULL; the length and format of that place
            // are ignored.
            values[i] = nullptr;
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::QByteArray:
            texts[i] = v.toByteArray();
            formats[i] = 1; // sent as it is, not as text
            break;
        case QMetaType::Bool:
            texts[i] = v.toBool() ? "true" : "false";
            break;
        case QMetaType::Double:
            // Seventeen significant digits bring any double back exactly. 0.1 is sent as
            // 0.10000000000000001, which the server reads as the same number; fewer digits could
            // store a neighbouring value.
            texts[i] = QByteArray::number(v.toDouble(), 'g', 17);
            break;
        default:
            texts[i] = v.toString().toUtf8();
            break;
        }
        values[i] = texts.at(i).constData();
        // The length matters for the binary arguments, which may hold zero bytes. Text arguments
        // are read up to their ending zero.
        lengths[i] = int(texts.at(i).size());
    }
    if (!PQsendQueryPrepared(conn, name.constData(), int(args.size()), values.constData(), lengths.constData(),
                             formats.constData(), 0))
        return failedResult(nullptr);
    // Row by row, so a long read never holds all its rows at once; a read of one row takes it whole.
    if (!firstOnly)
        PQsetSingleRowMode(conn);
    Outcome outcome = Outcome::Done;
    bool delivered = false;
    QVarLengthArray<QByteArrayView, 256> cells;
    QVarLengthArray<unsigned, 256> types;
    // The loop runs until PQgetResult gives null, even after a failure or once the one wanted row
    // is taken. libpq accepts no new query on the connection before that.
    while (PGresult* r = PQgetResult(conn)) {
        watch.answered();
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
            const int n = PQnfields(r);
            cells.resize(n);
            types.resize(n);
            for (int c = 0; c < n; ++c)
                types[c] = PQftype(r, c);
            // In row-by-row mode each result holds one row, and a last empty one closes the set.
            // For firstOnly the whole answer is in one result and the loop stops after its first
            // row, so a query that matches many rows still calls onRow once.
            for (int t = 0; outcome == Outcome::Done && t < PQntuples(r) && !(firstOnly && delivered); ++t) {
                // SQL NULL becomes a view without a pointer and an empty value a view with one,
                // which is how serverValue() tells them apart.
                for (int c = 0; c < n; ++c)
                    cells[c] = PQgetisnull(r, t, c) ? QByteArrayView()
                                                     : QByteArrayView(PQgetvalue(r, t, c), PQgetlength(r, t, c));
                onRow(cells.constData(), types.constData(), n);
                delivered = true;
            }
            PQclear(r);
        } else if (status == PGRES_COMMAND_OK) {
            PQclear(r);
        } else if (outcome == Outcome::Done) {
            outcome = failedResult(r);
        } else {
            PQclear(r);
        }
    }
    // A connection that broke without an error result would otherwise pass for the end of the
    // rows, and a short answer would be taken as whole.
    if (outcome == Outcome::Done && PQstatus(conn) == CONNECTION_BAD)
        outcome = failedResult(nullptr);
    return outcome;
}

// Reads the first row. A query that matches nothing is a success with an empty row, so callers
// tell "no such row" by row being empty; on failure row is empty as well.
Result ServerBackend::read(const QString& sql, const QVariantList& args, QVector<QVariant>* row)
{
    Database::assertGuiThread();
    row->clear();
    if (Result there = reconnect(); !there)
        return there;
    QString why;
    // The server itself waits for other workstations, within the session's lock limit: one attempt.
    const Outcome o = readByServer(sql, args, true, [&](const QByteArrayView* cells, const unsigned* types, int n) {
        row->reserve(n);
        for (int c = 0; c < n; ++c)
            row->push_back(serverValue(cells[c], types[c]));
    }, &why);
    if (o != Outcome::Done)
        row->clear();
    return o == Outcome::Done ? Result::success() : failure(o, true, why);
}

// As read(), but the cells go to onRow as the server's text without being made into QVariants.
// onRow is not called when nothing matches.
Result ServerBackend::readFirstCells(const QString& sql, const QVariantList& args, const CellRow& onRow)
{
    Database::assertGuiThread();
    if (Result there = reconnect(); !there)
        return there;
    QString why;
    const Outcome o = readByServer(sql, args, true, [&](const QByteArrayView* cells, const unsigned*, int n) {
        onRow(cells, n);
    }, &why);
    return o == Outcome::Done ? Result::success() : failure(o, true, why);
}

Result ServerBackend::readAll(const QString& sql, const QVariantList& args, QVector<QVector<QVariant>>* rows)
{
    Database::assertGuiThread();
    rows->clear();
    if (Result there = reconnect(); !there)
        return there;
    QString why;
    const Outcome o = readByServer(sql, args, false, [&](const QByteArrayView* cells, const unsigned* types, int n) {
        QVector<QVariant> row(n);
        for (int c = 0; c < n; ++c)
            row[c] = serverValue(cells[c], types[c]);
        rows->push_back(std::move(row));
    }, &why);
    // Rows that came before the failure are dropped, so a caller never sees part of an answer as
    // if it were the whole.
    if (o != Outcome::Done)
        rows->clear();
    return o == Outcome::Done ? Result::success() : failure(o, true, why);
}

// Streams the rows as text cells without gathering them. What onRow has taken before a failure
// cannot be called back, so the caller must look at the result before using it.
Result ServerBackend::readTextRows(const QString& sql, const QVariantList& args, const CellRow& onRow)
{
    Database::assertGuiThread();
    Result r = reconnect();
    QString why;
    if (r) {
        const Outcome o = readByServer(sql, args, false, [&](const QByteArrayView* cells, const unsigned*, int n) {
            onRow(cells, n);
        }, &why);
        if (o != Outcome::Done)
            r = failure(o, true, why);
    }
    return r;
}

Result ServerBackend::writeInTransaction(const QString& sql, const QVariantList& args)
{
    return m_db.write(sql, args);
}

// A kept SQLite statement has no meaning on a server, so this part of the shared interface refuses
// whatever it is given.
Result ServerBackend::stepKept(sqlite3_stmt*)
{
    return Result::failure(FailureKind::Other, QStringLiteral("اين نوشتن بر سرور انجام نمي شود."));
}

// Runs statements such as BEGIN and COMMIT. Because of reconnect(), a BEGIN after a lost
// connection starts on a new session, while a COMMIT inside a lost transaction is refused instead
// of being sent to a session that knows nothing of it.
Result ServerBackend::control(const QString& sql)
{
    Database::assertGuiThread();
    if (Result there = reconnect(); !there)
        return there;
    // The server prepares no transaction control; it is run as it stands.
    QSqlQuery q(m_db.connection());
    if (watched([&] { return q.exec(sql); }))
        return Result::success();
    QString why;
    const Outcome o = noteFailure(q.lastError(), &why);
    // A BEGIN changes nothing, and a COMMIT without an answer is the transaction's to settle.
    if (m_lost && m_noAnswer)
        return Result::failure(FailureKind::ConnectionLost, noAnswerMessage(m_db.m_shown, true));
    return failure(o, false, why);
}

QString ServerBackend::inserting(const QString& sql) const
{
    // The server tells a new row's ID only when asked for it.
    return sql + QStringLiteral(" RETURNING \"ID\"");
}

// Reads the row that the RETURNING added by inserting() brings, so ran must be executed and not
// yet stepped. Gives 0 when no row came back.
qint64 ServerBackend::insertedId(QSqlQuery& ran) const
{
    return ran.next() ? ran.value(0).toLongLong() : 0;
}

const QString& ServerBackend::columnsQuery() const
{
    static const QString sql = QStringLiteral("SELECT column_name FROM information_schema.columns WHERE "
                                              "table_schema = current_schema() AND table_name = ? "
                                              "ORDER BY ordinal_position");
    return sql;
}

void ServerBackend::shownColumns(const QString& table, QStringList* names) const
{
    // The server gives every table an ID to address its rows by; a table whose file has none is shown
    // with the fields of the file, so the windows see the same table on either store.
    if (!names->contains(QLatin1String("ID")))
        return;
    // Starts as true, so a table that none of the layouts names keeps its ID column. Only a layout
    // that has the table without an ID takes it away.
    bool fileHasId = true;
    for (const QString& file : DbFiles::all()) {
        for (const auto& [name, fields] : DbFiles::layoutOf(file)) {
            if (name == table)
                fileHasId = fields.contains(QLatin1String("ID"));
        }
    }
    if (!fileHasId)
        names->removeAll(QStringLiteral("ID"));
}

// Must run inside a transaction: the advisory lock is held until that transaction ends, and
// outside one it would be gone as soon as the first read finished. tip then holds the highest ID,
// or 0 for an empty trail, and that row's hash, or null.
Result ServerBackend::readChainEnd(QVector<QVariant>* tip)
{
    // Every workstation appends to the one chain: each waits for the one before it to commit, so that no
    // two rows follow the same tip.
    Result r = read(QStringLiteral("SELECT 1 FROM (SELECT pg_advisory_xact_lock(7203948151106219617)) AS held"),
                    {}, tip);
    // The tip is read by a second statement on purpose. Under PostgreSQL's default isolation a
    // statement sees what was committed when it began, so one that also waited for the lock would
    // miss the row committed during its wait.
    if (r)
        r = read(QStringLiteral("SELECT coalesce(max(\"ID\"),0),(SELECT \"Hash\" FROM \"AuditLog\" "
                                "ORDER BY \"ID\" DESC LIMIT 1) FROM \"AuditLog\""),
                 {}, tip);
    return r;
}

// Names a change by its audit row and by the session that sends its commit; landed() needs both to
// find out later what became of it.
std::optional<ChangeMark> ServerBackend::markOf(qint64 auditId, const QString& hash) const
{
    return ChangeMark{auditId, hash, m_backend, m_backendStart};
}

// Answers whether a commit that got no reply took effect. It ends the old session if it still
// runs, makes sure it is gone, and only then looks for the audit row; looked for earlier, a
// missing row could still appear afterwards. The start time is compared along with the process
// number, so that another session under a reused number is not ended.
ResultOf<bool> ServerBackend::landed(const ChangeMark& mark)
{
    // The session that sent the commit may still be finishing it (a stopped server goes on where it
    // stopped): it is ended first, waiting for it within half the bound, so that what is found is final.
    QVector<QVariant> row;
    const QString session = QStringLiteral(" FROM pg_stat_activity WHERE pid = ? AND "
                                           "extract(epoch FROM backend_start)::text = ?");
    // The server waits at most half of this side's bound, so its answer arrives before the
    // watchdog would close the connection. With a bound of 10000 milliseconds it waits up to 5000.
    Result r = read(QStringLiteral("SELECT count(pg_terminate_backend(pid, ?))") + session,
                    {qint64(Database::answerWait() / 2), mark.backend, mark.backendStart}, &row);
    if (r)
        r = read(QStringLiteral("SELECT count(*)") + session, {mark.backend, mark.backendStart}, &row);
    if (!r)
        return r;
    // The session outlived the wait, so neither answer would be final. It is reported as a failure
    // and the caller can ask again.
    if (row.value(0).toLongLong() != 0)
        return Result::failure(FailureKind::ConnectionLost,
                               QStringLiteral("نوشتن پيشين در %1 هنوز تمام نشده است؛ چند لحظه بعد دوباره امتحان کنيد.")
                                   .arg(m_db.m_shown));
    // The ID alone would not do: if the commit did not land, another change may have taken the
    // same ID. The hash tells the two apart.
    r = read(QStringLiteral("SELECT count(*) FROM \"AuditLog\" WHERE \"ID\" = ? AND \"Hash\" = ?"),
             {mark.auditId, mark.hash}, &row);
    if (!r)
        return r;
    return row.value(0).toLongLong() != 0;
}

// Made at first use. It is given the connection's name rather than its handle, so it goes on
// working after reconnect() has replaced the connection. The callbacks hold this, which is sound
// because the backend owns the ServerBulk.
Bulk::BulkRows& ServerBackend::bulk()
{
    if (!m_bulk)
        m_bulk = std::make_unique<ServerBulk>(
            m_db.m_name, [this] { callStarts(); }, [this] { callEnds(); });
    return *m_bulk;
}

namespace {

QString quotedName(const QString& name)
{
    // A quote within the name is doubled, so a"b becomes "a""b" and the name cannot end early.
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// ID first, then the fields in the shape's order. Both directions of the copy count on this:
// column 0 is the ID and column k is shape.fields[k - 1].
QString fieldList(const Bulk::TableShape& shape)
{
    QStringList names{QStringLiteral("\"ID\"")};
    for (const Bulk::Field& f : shape.fields)
        names << quotedName(f.name);
    return names.join(QStringLiteral(", "));
}

// The start of PostgreSQL's binary copy form: its signature, no flags, no extension.
constexpr char CopySignature[] = "PGCOPY\n\377\r\n";
// Ten written characters and the literal's own ending zero, which is the eleventh byte of the
// signature.
constexpr int CopySignatureSize = 11;

// Binary copy numbers are in network byte order, hence the swap. The cast keeps the bits, so -1
// goes out as two bytes of 255.
void putInt16(QByteArray& out, qint16 v)
{
    const quint16 u = qToBigEndian(quint16(v));
    out.append(reinterpret_cast<const char*>(&u), 2);
}

void putInt32(QByteArray& out, qint32 v)
{
    const quint32 u = qToBigEndian(quint32(v));
    out.append(reinterpret_cast<const char*>(&u), 4);
}

qint32 int32At(const char* p)
{
    return qint32(qFromBigEndian<quint32>(p));
}

// Why a call on the connection failed, with its kind from the SQLSTATE (res may be null).
Result copyFailure(pg_conn* conn, PGresult* res, const QString& what)
{
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    const QString code = state ? QString::fromLatin1(state) : QString();
    const char* said = res ? PQresultErrorMessage(res) : nullptr;
    QString why = QString::fromUtf8(said && *said ? said : (conn ? PQerrorMessage(conn) : "no connection")).trimmed();
    // Without a result the code is empty and PQstatus alone decides. An error on a connection that
    // still works keeps the kind of its own state.
    const bool lost = !conn || (connectionState(code) && PQstatus(conn) == CONNECTION_BAD);
    return Result::failure(kindOfState(code, lost), QStringLiteral("%1: %2").arg(what, why));
}

// Reads every result left on the connection, so that the next statement finds it idle; the first
// failure among them, or success.
Result drain(pg_conn* conn, const QString& what)
{
    Result first = Result::success();
    while (PGresult* res = PQgetResult(conn)) {
        const ExecStatusType status = PQresultStatus(res);
        if (first && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            first = copyFailure(conn, res, what);
        PQclear(res);
    }
    return first;
}

// Brackets one libpq call with the connection's bound, where it has one.
struct Bounded
{
    // A reference, not a copy, so the function must outlive this object. In this code both are
    // members of the object whose method holds the bracket. Either function may be empty, and then
    // that end does nothing.
    const std::function<void()>& ends;
    Bounded(const std::function<void()>& starts, const std::function<void()>& e) : ends(e)
    {
        if (starts)
            starts();
    }
    ~Bounded()
    {
        if (ends)
            ends();
    }
};

// Writes rows in PostgreSQL's binary copy form into a buffer and sends it in large pieces. The
// connection is in copy mode for the writer's whole life, so no other statement may run on it
// until finish() or the destructor has drained it.
class ServerRowWriter final : public Bulk::RowWriter
{
public:
    ServerRowWriter(pg_conn* conn, const Bulk::TableShape& shape, std::function<void()> starts,
                    std::function<void()> ends)
        : m_conn(conn), m_shape(shape), m_starts(std::move(starts)), m_ends(std::move(ends)),
          m_what(QStringLiteral("the server's table %1 cannot be written").arg(shape.table))
    {
        m_out.reserve(FlushBytes + 4096);
        m_out.append(CopySignature, CopySignatureSize);
        // Flags and extension length, both 0. With the signature the header is 19 bytes, and it
        // leaves with the first flush, also when no row is ever added.
        putInt32(m_out, 0);
        putInt32(m_out, 0);
    }
    ~ServerRowWriter() override
    {
        if (!m_open)
            return;
        // Given up half-way: the server drops what came, and the transaction with it.
        Bounded bounded(m_starts, m_ends);
        // An error text instead of null makes the server fail the COPY. The answer is drained so
        // that the rollback that follows finds the connection idle.
        PQputCopyEnd(m_conn, "the copy was given up");
        (void)drain(m_conn, m_what);
    }

    Result add(const Bulk::RowView& row) override
    {
        // Sized first and written in place: appended a piece at a time, the appends cost more than the
        // server's reading of the row.
        qsizetype size = 2 + 4 + 8;
        for (int i = 0; i < row.count; ++i) {
            const Bulk::Value& v = row.values[i];
            size += 4;
            if (v.kind == Bulk::Value::Kind::Text || v.kind == Bulk::Value::Kind::Bytes)
                size += v.data.size();
            else if (v.kind == Bulk::Value::Kind::Integer)
                size += isFlag(i) ? 1 : QByteArray::number(v.integer).size();
        }
        // This loop and the one above must agree on each value's size to the byte: a difference
        // would write past the buffer or leave stray bytes that shift the rest of the copy.
        const qsizetype start = m_out.size();
        m_out.resize(start + size);
        char* at = m_out.data() + start;
        // The count includes the ID, so a shape of three fields sends 4.
        qToBigEndian(qint16(row.count + 1), at);
        at += 2;
        qToBigEndian(qint32(8), at);
        at += 4;
        qToBigEndian(row.id, at);
        at += 8;
        for (int i = 0; i < row.count; ++i) {
            const Bulk::Value& v = row.values[i];
            QByteArrayView data;
            QByteArray number;
            char flag = 0;
            switch (v.kind) {
            case Bulk::Value::Kind::Null:
                // Length -1 is SQL NULL and has no bytes after it. An empty text has length 0
                // instead, so the two stay apart.
                qToBigEndian(qint32(-1), at);
                at += 4;
                continue;
            case Bulk::Value::Kind::Integer:
                if (isFlag(i)) {
                    flag = v.integer != 0 ? 1 : 0;
                    data = QByteArrayView(&flag, 1);
                } else {
                    // An integer outside a flag field goes out as its decimal digits, 1234 as four
                    // bytes, because the column behind it is text and not a number. number is
                    // declared outside the switch so that data still points to living bytes at the
                    // memcpy.
                    number = QByteArray::number(v.integer);
                    data = number;
                }
                break;
            case Bulk::Value::Kind::Text:
            case Bulk::Value::Kind::Bytes:
                data = v.data;
                break;
            }
            qToBigEndian(qint32(data.size()), at);
            at += 4;
            // An empty view may have no pointer, and memcpy must not be given a null one even for
            // zero bytes.
            if (!data.isEmpty())
                std::memcpy(at, data.data(), size_t(data.size()));
            at += data.size();
        }
        return m_out.size() >= FlushBytes ? flush() : Result::success();
    }

    Result finish() override
    {
        // A field count of -1 ends the binary form. It goes into the buffer after the last row, so
        // flush() always has something to send here.
        putInt16(m_out, -1);
        if (Result r = flush(); !r)
            return r;
        // Set only once the last piece is sent. If that flush fails the writer stays open and the
        // destructor gives the copy up; past this point the connection is drained here and the
        // destructor must not do it again.
        m_open = false;
        Bounded bounded(m_starts, m_ends);
        if (PQputCopyEnd(m_conn, nullptr) != 1) {
            const Result failed = copyFailure(m_conn, nullptr, m_what);
            (void)drain(m_conn, m_what);
            return failed;
        }
        // The server checks constraints and reports bad rows while it finishes the copy, so
        // success is known only from these results and not from add().
        return drain(m_conn, m_what);
    }

private:
    // What goes to the server in one call: large enough that calls cost nothing beside the rows.
    static constexpr qsizetype FlushBytes = 256 * 1024;

    bool isFlag(int field) const
    {
        // A field beyond the shape counts as no flag rather than being read out of range.
        return field < m_shape.fields.size() && m_shape.fields.at(field).kind == Bulk::FieldKind::Flag;
    }

    Result flush()
    {
        if (m_out.isEmpty())
            return Result::success();
        Bounded bounded(m_starts, m_ends);
        const int sent = PQputCopyData(m_conn, m_out.constData(), int(m_out.size()));
        // Kept at its size for the next rows.
        m_out.resize(0);
        if (sent != 1)
            return copyFailure(m_conn, nullptr, m_what);
        return Result::success();
    }

    pg_conn* m_conn;
    Bulk::TableShape m_shape;
    std::function<void()> m_starts;
    std::function<void()> m_ends;
    QString m_what;
    QByteArray m_out;
    bool m_open = true;
};

} // namespace

ServerBulk::ServerBulk(const QString& connectionName, std::function<void()> starts, std::function<void()> ends)
    : m_connection(connectionName), m_starts(std::move(starts)), m_ends(std::move(ends))
{
}

pg_conn* ServerBulk::handle() const
{
    // The false keeps QtSql from opening a closed connection as a side effect. Looking the
    // connection up by name at each call gives the handle in use now.
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const QVariant native = db.driver() ? db.driver()->handle() : QVariant();
    if (native.isValid() && (qstrcmp(native.typeName(), "pg_conn*") == 0 || qstrcmp(native.typeName(), "PGconn*") == 0))
        return *static_cast<PGconn* const*>(native.constData());
    return nullptr;
}

// Copies a table out in ID order and hands each row to sink. The views in a row point into the
// receive buffer and the values array is used again for the next row, so sink must copy what it
// keeps. Whatever goes wrong, the copy is read to its end, so the connection is left usable.
Result ServerBulk::streamOut(const Bulk::TableShape& shape, const Bulk::RowSink& sink)
{
    const QString what = QStringLiteral("the server's table %1 cannot be read").arg(shape.table);
    pg_conn* conn = handle();
    if (!conn)
        return Result::failure(FailureKind::ConnectionLost, QStringLiteral("%1: no connection").arg(what));
    const QByteArray sql = QStringLiteral("COPY (SELECT %1 FROM %2 ORDER BY \"ID\") TO STDOUT (FORMAT binary)")
                               .arg(fieldList(shape), quotedName(shape.table))
                               .toUtf8();
    {
        Bounded bounded(m_starts, m_ends);
        PGresult* res = PQexec(conn, sql.constData());
        if (PQresultStatus(res) != PGRES_COPY_OUT) {
            const Result failed = copyFailure(conn, res, what);
            PQclear(res);
            (void)drain(conn, what);
            return failed;
        }
        PQclear(res);
    }
    const int n = int(shape.fields.size());
    QVarLengthArray<Bulk::Value, 128> values(n);
    // Bytes received and not yet taken. A message need not end at a row's end, so the start of a
    // cut row stays here until the rest has come.
    QByteArray pending;
    bool headerRead = false;
    bool ended = false;
    Result outcome = Result::success();
    const auto damaged = [&](const QString& why) {
        return Result::failure(FailureKind::Damaged, QStringLiteral("%1: %2").arg(what, why));
    };
    // Takes every whole row in pending to sink; a row cut between two messages waits for the next.
    const auto takeRows = [&]() {
        qsizetype pos = 0;
        const char* const p = pending.constData();
        const qsizetype size = pending.size();
        if (!headerRead) {
            // Eleven bytes of signature, four of flags and four of extension length. Until these
            // 19 are there, nothing is decided.
            if (size < CopySignatureSize + 8)
                return;
            if (std::memcmp(p, CopySignature, CopySignatureSize) != 0) {
                outcome = damaged(QStringLiteral("the copy does not begin as PostgreSQL's binary form"));
                ended = true;
                return;
            }
            // The extension's length stands at offset 15, after the signature and the flags. Its
            // content is stepped over, not read.
            const qint32 extension = int32At(p + CopySignatureSize + 4);
            if (size < CopySignatureSize + 8 + extension)
                return;
            pos = CopySignatureSize + 8 + extension;
            headerRead = true;
        }
        while (!ended && size - pos >= 2) {
            const qint16 count = qint16(qFromBigEndian<quint16>(p + pos));
            if (count == -1) {
                ended = true;
                pos += 2;
                break;
            }
            // With three fields in the shape a row must have 4 columns. Any other number means the
            // rows cannot be matched to the shape, so reading stops there.
            if (count != n + 1) {
                outcome = damaged(QStringLiteral("a row of %1 fields, not %2").arg(count).arg(n + 1));
                ended = true;
                break;
            }
            // at runs ahead through the row while pos stays at its start. If the row turns out to
            // be cut, pos has not moved and the row is read again from its count when more bytes
            // have come.
            qsizetype at = pos + 2;
            bool whole = true;
            Bulk::RowView row;
            for (int k = 0; k <= n && whole; ++k) {
                if (size - at < 4) {
                    whole = false;
                    break;
                }
                const qint32 length = int32At(p + at);
                at += 4;
                if (length > 0 && size - at < length) {
                    whole = false;
                    break;
                }
                // Length -1 means NULL and 0 an empty value; neither has bytes to pass over.
                const QByteArrayView data(p + at, length > 0 ? length : 0);
                if (length > 0)
                    at += length;
                if (k == 0) {
                    if (length != 8) {
                        outcome = damaged(QStringLiteral("a row without its ID"));
                        ended = true;
                        return;
                    }
                    row.id = qint64(qFromBigEndian<quint64>(data.data()));
                    continue;
                }
                Bulk::Value& v = values[k - 1];
                // Cleared first because the array still holds the row before; a NULL then stays in
                // this default state and does not show the old value.
                v = Bulk::Value();
                if (length < 0)
                    continue;
                switch (shape.fields.at(k - 1).kind) {
                case Bulk::FieldKind::Text:
                    v.kind = Bulk::Value::Kind::Text;
                    v.data = data;
                    break;
                case Bulk::FieldKind::Bytes:
                    v.kind = Bulk::Value::Kind::Bytes;
                    v.data = data;
                    break;
                case Bulk::FieldKind::Flag:
                    v.kind = Bulk::Value::Kind::Integer;
                    v.integer = (length == 1 && data.at(0) != 0) ? 1 : 0;
                    break;
                }
            }
            if (!whole)
                break;
            pos = at;
            if (outcome) {
                row.values = values.constData();
                row.count = n;
                // After a failure the rest is still read off the connection, but no longer handed on.
                outcome = sink(row);
            }
        }
        // Only now, after the sinks have run, may the bytes go: the views handed to them pointed
        // into this buffer.
        pending.remove(0, pos);
    };
    // Each message is libpq's memory and is freed after it is added to pending. Once the rows have
    // ended, later messages are read and dropped, because the connection is free only after the
    // copy has been read out.
    for (;;) {
        char* data = nullptr;
        int got;
        {
            Bounded bounded(m_starts, m_ends);
            got = PQgetCopyData(conn, &data, 0);
        }
        if (got > 0) {
            if (!ended) {
                pending.append(data, got);
                takeRows();
            }
            PQfreemem(data);
            continue;
        }
        if (got == -1)
            break;
        // -2: the connection failed under the copy.
        const Result failed = copyFailure(conn, nullptr, what);
        (void)drain(conn, what);
        return failed;
    }
    Result finished = Result::success();
    {
        Bounded bounded(m_starts, m_ends);
        finished = drain(conn, what);
    }
    if (!finished)
        return finished;
    // The closing -1 was never seen although the server reported no error, so rows may be missing
    // and the read does not count as whole. A failure noted earlier is returned as it is.
    if (outcome && !ended)
        return damaged(QStringLiteral("the copy ended before its last row"));
    return outcome;
}

// Puts the connection into copy mode and returns the writer that will take it out again, or null
// with failed set. The writer must be finished or destroyed before anything else runs on this
// connection.
std::unique_ptr<Bulk::RowWriter> ServerBulk::streamIn(const Bulk::TableShape& shape, Result* failed)
{
    const QString what = QStringLiteral("the server's table %1 cannot be written").arg(shape.table);
    pg_conn* conn = handle();
    if (!conn) {
        *failed = Result::failure(FailureKind::ConnectionLost, QStringLiteral("%1: no connection").arg(what));
        return nullptr;
    }
    const QByteArray sql = QStringLiteral("COPY %1 (%2) FROM STDIN (FORMAT binary)")
                               .arg(quotedName(shape.table), fieldList(shape))
                               .toUtf8();
    Bounded bounded(m_starts, m_ends);
    PGresult* res = PQexec(conn, sql.constData());
    if (PQresultStatus(res) != PGRES_COPY_IN) {
        *failed = copyFailure(conn, res, what);
        PQclear(res);
        (void)drain(conn, what);
        return nullptr;
    }
    PQclear(res);
    return std::make_unique<ServerRowWriter>(conn, shape, m_starts, m_ends);
}

// The server's audit walker: the clinic's one trail read through a connection of its own, a cursor's
// batch of rows at a time, each row's hash worked out again from its fields.
Result AuditChain::forEachServer(const ServerAddress& address, const std::function<bool(const AuditRecord&)>& onRow)
{
    // The random part gives each walk its own QtSql connection name, so two walks at once do not
    // replace each other's connection.
    const QString name = QStringLiteral("kelvra-audit:") + QUuid::createUuid().toString();
    Result out = Result::success();
    {
        out = OpenServerConnection(address, name);
        QSqlDatabase db = QSqlDatabase::database(name, false);
        QSqlQuery q(db);
        q.setForwardOnly(true);
        const auto failed = [&] {
            return Result::failure(KindOfServerError(q.lastError()),
                                   QStringLiteral("%1: %2").arg(ServerShown(address), q.lastError().text()));
        };
        // A cursor hands the rows over a batch at a time: a million rows never sit in memory at once.
        if (out && (!q.exec(QStringLiteral("BEGIN READ ONLY")) ||
                    !q.exec(QString::fromLatin1("DECLARE trail NO SCROLL CURSOR FOR SELECT " + AuditColumnList() +
                                                        " FROM \"AuditLog\" ORDER BY \"ID\""))))
            out = failed();
        // Keeps NULL and empty text apart: NULL gives a null string and an empty cell a non-null
        // empty one, so the record holds the fields as they are stored.
        const auto text = [&](int c) {
            const QVariant v = q.value(c);
            if (v.isNull())
                return QString();
            const QString t = v.toString();
            return t.isNull() ? QStringLiteral("") : t;
        };
        // Fetches until a batch comes back empty: 25000 rows take four fetches, of 10000, 10000,
        // 5000 and 0. A false from onRow ends the walk early and still counts as success, so the
        // caller must remember why it stopped.
        for (bool more = out.ok(); more;) {
            if (!q.exec(QStringLiteral("FETCH 10000 FROM trail"))) {
                out = failed();
                break;
            }
            more = false;
            while (q.next()) {
                AuditRecord row;
                row.id = q.value(0).toLongLong();
                row.at = text(1);
                row.workstation = text(2);
                row.user = text(3);
                row.action = text(4);
                row.code = text(5);
                row.field = text(6);
                row.oldValue = text(7);
                row.newValue = text(8);
                row.hash = text(9);
                if (!onRow(row)) {
                    more = false;
                    break;
                }
                more = true;
            }
        }
        if (db.isOpen())
            q.exec(QStringLiteral("ROLLBACK"));
        db.close();
    }
    // The query and the database object ended with the block above. QtSql must not remove a
    // connection while either still refers to it.
    QSqlDatabase::removeDatabase(name);
    return out;
}

// Walks the trail and stops at the first row that does not follow the one before it. Returns that
// break, an empty optional when the whole trail holds, or a failure when it could not be read or
// was stopped. rows gets the number of rows looked at, the broken one included, in each of these
// cases.
ResultOf<std::optional<AuditChain::Break>> AuditChain::checkServer(const ServerAddress& address,
                                                                   const std::atomic<bool>* stop, qint64* rows)
{
    std::optional<Break> found;
    bool stopped = false;
    QString previous;
    qint64 lastId = 0;
    qint64 count = 0;
    const Result read = forEachServer(address, [&](const AuditRecord& row) {
        if (stop && stop->load()) {
            stopped = true;
            return false;
        }
        ++count;
        // IDs must run 1, 2, 3 without a gap: rows 1, 2, 4 give a break at 4 with 3 as the first
        // missing ID. This is tested before the hash, since a missing row would also make the next
        // hash differ and be taken for an altered one.
        if (row.id != lastId + 1) {
            found = Break{row.id, Break::Kind::Missing, lastId + 1};
            return false;
        }
        // Each hash takes in the one before it, so a changed row shows at its own place. The first
        // row is hashed with an empty previous value.
        const QString computed = hashOf(previous, row);
        if (row.hash != computed) {
            found = Break{row.id, Break::Kind::Altered, 0};
            return false;
        }
        previous = computed;
        lastId = row.id;
        return true;
    });
    if (rows)
        *rows = count;
    if (!read)
        return read;
    // A stop is a failure, so that a walk cut short cannot be read as a trail found whole.
    if (stopped)
        return Result::failure(FailureKind::Other, QStringLiteral("stopped"));
    return found;
}

QList<AuditChain::Trail> ServerBackend::trails(const ServerAddress& server)
{
    // The functions copy the address, because the trail can be used long after this call and its
    // argument are gone.
    return {AuditChain::Trail{server.shown(), ServerShown(server), [] { return Result::success(); },
                              [server](const std::function<bool(const AuditRecord&)>& onRow) {
                                  return AuditChain::forEachServer(server, onRow);
                              },
                              [server](const std::atomic<bool>* stop, qint64* rows) {
                                  return AuditChain::checkServer(server, stop, rows);
                              },
                              AuditTable,
                              [server](const AuditChain::Break& found) {
                                  return AuditChain::brokenServerMessage(ServerShown(server), found);
                              }}};
}

// The clinic's database on a server taken whole, on a connection of its own inside one transaction.
namespace {

QString databaseShown(const ServerAddress& address)
{
    // PostgreSQL takes the user's name as the database when none is given, so that name is the one
    // shown.
    const QString database = address.database.isEmpty() ? address.user : address.database;
    return database.isEmpty() ? address.shown() : QStringLiteral("database %1 on %2").arg(database, address.shown());
}

// The identity sequence of a table's ID, as pg_get_serial_sequence takes the table: a quoted name.
const QString SequenceOf = QStringLiteral("pg_get_serial_sequence(?, 'ID')");

// One connection and one transaction from construction to commit(). A store that is destroyed
// without commit() rolls everything back, so a copy given up half-way leaves no rows behind. The
// constructor cannot return an error, so started() must be looked at before any other use.
class ServerApart final : public StoreApart
{
public:
    ServerApart(const ServerAddress& address, Access access)
        : m_connection(address), m_bulk(m_connection.database().connectionName())
    {
        if (!m_connection.opened()) {
            const QSqlError error = m_connection.database().lastError();
            const QString why = error.databaseText().trimmed().isEmpty() ? m_connection.opened().message()
                                                                         : error.databaseText().trimmed();
            m_started = Result::failure(m_connection.opened().kind(),
                                        QStringLiteral("cannot connect to %1: %2").arg(shown(), why));
            return;
        }
        QSqlDatabase db = m_connection.database();
        if (!db.transaction()) {
            m_started = Result::failure(KindOfServerError(db.lastError()),
                                        QStringLiteral("%1: %2").arg(shown(), db.lastError().databaseText().trimmed()));
            return;
        }
        // Set as soon as a transaction exists, so the destructor also rolls back when the
        // isolation step below fails.
        m_open = true;
        // Every table as one moment left it, whatever the workstations write meanwhile.
        if (access == Access::Read) {
            // Must be the transaction's first statement: PostgreSQL refuses to change the
            // isolation level once a query has run.
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"))) {
                m_started = Result::failure(KindOfServerError(q.lastError()),
                                            QStringLiteral("%1: %2").arg(shown(), q.lastError().databaseText().trimmed()));
                return;
            }
        }
        m_started = Result::success();
    }
    ~ServerApart() override
    {
        if (m_open)
            m_connection.database().rollback();
    }

    const Result& started() const { return m_started; }

    QString shown() const override { return databaseShown(m_connection.address()); }

    ResultOf<int> schemaVersion(const QString&) override
    {
        QSqlQuery q(m_connection.database());
        // to_regclass gives NULL for a missing table instead of an error. That matters inside this
        // transaction, where an error would make each later statement fail as well. A missing or
        // empty version table counts as version 0.
        if (!q.exec(QStringLiteral("SELECT to_regclass('kelvra_schema') IS NOT NULL")) || !q.next())
            return failure(QStringLiteral("the server's tables cannot be read"), q);
        if (!q.value(0).toBool())
            return 0;
        if (!q.exec(QStringLiteral("SELECT version FROM kelvra_schema")))
            return failure(QStringLiteral("the server's tables cannot be read"), q);
        return q.next() ? q.value(0).toInt() : 0;
    }

    Result makeTables() override { return EnsureServerSchemaWithin(m_connection); }

    Result fits(const QList<Bulk::TableShape>& shapes) override
    {
        QSqlQuery q(m_connection.database());
        if (!q.exec(QStringLiteral("SELECT table_name, column_name, data_type FROM information_schema.columns "
                                   "WHERE table_schema = current_schema()")))
            return failure(QStringLiteral("the server's tables cannot be read"), q);
        // Columns by table, then type by column, from one query. A missing table or column gives
        // an empty type, which matches none of the expected ones, so absence and a wrong type are
        // both caught by the comparisons below.
        QHash<QString, QHash<QString, QString>> types;
        while (q.next())
            types[q.value(0).toString()].insert(q.value(1).toString(), q.value(2).toString());
        for (const Bulk::TableShape& shape : shapes) {
            const QHash<QString, QString> columns = types.value(shape.table);
            if (columns.value(QStringLiteral("ID")) != QLatin1String("bigint"))
                return Result::failure(FailureKind::Damaged,
                                       QStringLiteral("the server's table %1 has no ID of Kelvra's kind").arg(shape.table));
            for (const Bulk::Field& field : shape.fields) {
                if (columns.value(field.name) != typeOf(field.kind))
                    return Result::failure(FailureKind::Damaged,
                                           QStringLiteral("the server's table %1 has no field %2 of Kelvra's kind")
                                               .arg(shape.table, field.name));
            }
        }
        return Result::success();
    }

    // The unique constraint on the code keeps one examinee a code.
    ResultOf<QStringList> sharedCodes() override { return QStringList(); }

    Result lockAgainstWrites(const QList<Bulk::TableShape>& shapes) override
    {
        QStringList names;
        for (const Bulk::TableShape& s : shapes)
            names << quotedName(s.table);
        QSqlQuery q(m_connection.database());
        // Other sessions can still read the tables but must wait to change them. All are locked in
        // one statement, and the lock lasts until the transaction ends.
        if (!q.exec(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(names.join(QStringLiteral(", ")))))
            return failure(QStringLiteral("the server's tables cannot be locked against other workstations"), q);
        return Result::success();
    }

    Result removeRows(const Bulk::TableShape& shape) override
    {
        QSqlQuery q(m_connection.database());
        // A DELETE leaves the identity sequence where it stands, so emptying a table does not by
        // itself make old IDs come again.
        if (!q.exec(QStringLiteral("DELETE FROM %1").arg(quotedName(shape.table))))
            return failure(QStringLiteral("the server's table %1 cannot be written").arg(shape.table), q);
        return Result::success();
    }

    ResultOf<qint64> highestIdGiven(const Bulk::TableShape& shape) override
    {
        QSqlQuery q(m_connection.database());
        // The function gives NULL for a sequence that has not yet handed out an ID, which becomes
        // 0 here.
        if (!q.prepare(QStringLiteral("SELECT coalesce(pg_sequence_last_value(%1::regclass), 0)").arg(SequenceOf)))
            return failure(QStringLiteral("the IDs of %1 cannot be read").arg(shape.table), q);
        q.addBindValue(quotedName(shape.table));
        if (!q.exec() || !q.next())
            return failure(QStringLiteral("the IDs of %1 cannot be read").arg(shape.table), q);
        return q.value(0).toLongLong();
    }

    Result keepIdsPast(const Bulk::TableShape& shape, qint64 highest) override
    {
        QSqlQuery q(m_connection.database());
        // With is_called false the next ID is the value itself.
        if (!q.prepare(QStringLiteral("SELECT setval(%1, ?, ?)").arg(SequenceOf)))
            return failure(QStringLiteral("the IDs of %1 cannot be set").arg(shape.table), q);
        q.addBindValue(quotedName(shape.table));
        // A sequence that counts from 1 refuses the value 0. So highest 0 becomes setval(1, false)
        // and the next ID is 1, while highest 57 becomes setval(57, true) and the next is 58.
        q.addBindValue(std::max<qint64>(highest, 1));
        q.addBindValue(highest > 0);
        if (!q.exec())
            return failure(QStringLiteral("the IDs of %1 cannot be set").arg(shape.table), q);
        return Result::success();
    }

    Result commit() override
    {
        // Cleared before the attempt: whichever way it goes, the transaction is finished here and
        // the destructor must not roll back a second time.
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

    Result streamOut(const Bulk::TableShape& shape, const Bulk::RowSink& sink) override
    {
        return m_bulk.streamOut(shape, sink);
    }
    std::unique_ptr<Bulk::RowWriter> streamIn(const Bulk::TableShape& shape, Result* failed) override
    {
        return m_bulk.streamIn(shape, failed);
    }

private:
    // The names are those information_schema uses in data_type, which fits() compares as text;
    // "bool" would not match there.
    static QString typeOf(Bulk::FieldKind kind)
    {
        switch (kind) {
        case Bulk::FieldKind::Bytes:
            return QStringLiteral("bytea");
        case Bulk::FieldKind::Flag:
            return QStringLiteral("boolean");
        case Bulk::FieldKind::Text:
            break;
        }
        return QStringLiteral("text");
    }
    Result failure(const QString& what, const QSqlQuery& q) const
    {
        const QSqlError error = q.lastError();
        const QString why = error.databaseText().trimmed().isEmpty() ? error.text() : error.databaseText().trimmed();
        return Result::failure(KindOfServerError(error), QStringLiteral("%1: %2").arg(what, why));
    }

    // Declared before m_bulk, which takes its connection name from it in the constructor and must
    // be destroyed before it.
    ServerConnection m_connection;
    ServerBulk m_bulk;
    Result m_started = Result::failure(FailureKind::ConnectionLost, QString());
    bool m_open = false;
};

} // namespace

std::unique_ptr<StoreApart> ServerBackend::apart(const ServerAddress& address, StoreApart::Access access, Result* failed)
{
    auto store = std::make_unique<ServerApart>(address, access);
    if (!store->started()) {
        *failed = store->started();
        return nullptr;
    }
    return store;
}

// A reading apart of the clinic's database on its server, for a thread other than the windows'.
namespace {

// A connection of its own to the clinic's server in a read-only, repeatable-read transaction; a cursor
// hands the rows over a batch at a time, so a stop is seen between batches and no batch waits long.
class ServerReader final : public ReaderApart
{
public:
    ServerReader(const ServerAddress& address, ReadingStop* stop) : m_address(address), m_stop(stop) {}
    ~ServerReader() override
    {
        // The socket is withdrawn before it is closed. Otherwise a stop arriving late could act on
        // a number the system has since given to something else.
        if (m_stop)
            m_stop->readingSocket(-1);
        if (m_conn && PQstatus(m_conn) == CONNECTION_OK) {
            ServerWatch watch(PQsocket(m_conn), Database::answerWait());
            PQclear(PQexec(m_conn, "ROLLBACK"));
        }
        PQfinish(m_conn);
    }

    // Connects, registers the socket with stop and begins the snapshot, in that order, so that a
    // stop can already break the BEGIN. On each failure the half-made reader is dropped and its
    // destructor closes the connection.
    static std::unique_ptr<ReaderApart> open(const ServerAddress& address, ReadingStop* stop, Result* failed)
    {
        auto reader = std::make_unique<ServerReader>(address, stop);
        // A libpq connection of the reading's own, never one of QtSql's: those are closed from the windows'
        // thread as the program ends, under a call of this thread still waiting on its socket.
        const QByteArray info = (ConnectionInfo(address) + QStringLiteral(" client_encoding='UTF8'")).toUtf8();
        reader->m_conn = PQconnectdb(info.constData());
        if (PQstatus(reader->m_conn) != CONNECTION_OK) {
            const QString why = WithoutParameterValues(address, QString::fromUtf8(PQerrorMessage(reader->m_conn)).trimmed());
            *failed = Result::failure(FailureKind::ConnectionLost,
                                      QStringLiteral("به %1 وصل نشد.\n%2").arg(ServerShown(address), why));
            return nullptr;
        }
        if (stop && !stop->readingSocket(PQsocket(reader->m_conn))) {
            *failed = ReadingStop::stoppedFailure();
            return nullptr;
        }
        reader->call("BEGIN READ ONLY ISOLATION LEVEL REPEATABLE READ", 0, nullptr);
        if (!reader->m_failure) {
            *failed = reader->m_failure;
            return nullptr;
        }
        return reader;
    }

    ResultOf<bool> hasTable(const QString& table) override
    {
        bool found = false;
        // Quoted because to_regclass reads its argument as SQL would and folds an unquoted name to
        // lower case. A table that does not exist gives NULL, which IS NOT NULL turns into false
        // rather than an error.
        const QByteArray name = QStringLiteral("\"%1\"").arg(table).toUtf8();
        const char* values[1] = {name.constData()};
        call("SELECT to_regclass($1) IS NOT NULL", 1,
             [&](const char* const* cells, const int*) { found = cells[0] && cells[0][0] == 't'; }, values);
        if (!m_failure)
            return m_failure;
        return found;
    }

    // Reads a query through a cursor, 2000 rows at a time, until a fetch brings none: 4500 rows
    // take four fetches. columns must be the query's own column count, as call() hands rows on
    // only when they agree. The pointers given to onRow last only for that call.
    Result stream(const QString& sql, int columns, const OnRow& onRow) override
    {
        call("DECLARE apart NO SCROLL CURSOR FOR " + ServerBackend::dialectOf(sql).toUtf8(), 0, nullptr);
        while (m_failure && !(m_stop && m_stop->requested()) && call("FETCH 2000 FROM apart", columns, onRow) > 0) {
        }
        // The cursor's name is the same for each query, so it must be closed before the next
        // stream() can declare it. After a failure this call does nothing.
        call("CLOSE apart", 0, nullptr);
        // Asked before m_failure, because a stop may itself have made the last call fail and
        // should be told as a stop and not as a lost server.
        if (m_stop && m_stop->requested())
            return ReadingStop::stoppedFailure();
        return m_failure;
    }

private:
    // One call under the watchdog, as the windows' calls are; its rows to onRow, their count returned.
    int call(const QByteArray& sql, int columns, const OnRow& onRow, const char* const* values = nullptr)
    {
        if (!m_failure)
            return 0;
        ServerWatch watch(PQsocket(m_conn), Database::answerWait());
        // values, when given, holds exactly one text argument; its type is left to the server.
        PGresult* res = values ? PQexecParams(m_conn, sql.constData(), 1, nullptr, values, nullptr, nullptr, 0)
                               : PQexec(m_conn, sql.constData());
        // The watch ends before the result is looked at, since whether it fired decides both the
        // message and the kind: a connection closed by the watchdog is told as silence and not
        // with libpq's wording.
        const bool fired = watch.end();
        const ExecStatusType status = PQresultStatus(res);
        int rows = 0;
        if (status == PGRES_TUPLES_OK && onRow && PQnfields(res) == columns) {
            rows = PQntuples(res);
            std::vector<const char*> cells(static_cast<size_t>(columns));
            std::vector<int> lengths(static_cast<size_t>(columns));
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < columns; ++c) {
                    // NULL is passed as a null pointer and an empty text as a pointer with length
                    // 0. Both arrays are filled again for each row.
                    cells[size_t(c)] = PQgetisnull(res, r, c) ? nullptr : PQgetvalue(res, r, c);
                    lengths[size_t(c)] = PQgetlength(res, r, c);
                }
                onRow(cells.data(), lengths.data());
            }
        } else if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const QString why = fired ? QStringLiteral("%1 در %2 ثانيه پاسخي نداد و اتصال به آن بسته شد.")
                                            .arg(ServerShown(m_address))
                                            .arg((Database::answerWait() + 999) / 1000)
                                      : QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(m_conn)).trimmed();
            const bool lost = fired || PQstatus(m_conn) != CONNECTION_OK;
            m_failure = Result::failure(lost ? FailureKind::ConnectionLost : FailureKind::Other,
                                        QStringLiteral("%1: %2").arg(ServerShown(m_address), WithoutParameterValues(m_address, why)));
        }
        PQclear(res);
        return rows;
    }

    ServerAddress m_address;
    ReadingStop* m_stop;
    PGconn* m_conn = nullptr;
    Result m_failure = Result::success();
};

} // namespace

std::unique_ptr<ReaderApart> ServerBackend::readerApart(const ServerAddress& address, ReadingStop* stop, Result* failed)
{
    return ServerReader::open(address, stop, failed);
}
