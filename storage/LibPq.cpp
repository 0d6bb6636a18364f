// The calls the storage layer makes into libpq, which is loaded only when a clinic works on a server: it
// comes with some twenty libraries of its own (TLS, Kerberos, LDAP), and loading them cost every start
// on the files a few milliseconds. A connection to a server comes from Qt's PostgreSQL driver, which
// loads libpq itself, or from a reading apart (PQconnectdb), which loads it here; should it not load, each
// call answers as a dead connection would.

#include <libpq-fe.h>

#include <dlfcn.h>

#include <cstdio>

namespace {

void* library()
{
    static void* const handle = [] {
        void* h = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
        if (!h)
            std::fprintf(stderr, "Kelvra: %s\n", dlerror());
        return h;
    }();
    return handle;
}

// The library's own function of that name, looked up once; null when libpq did not load.
template <typename F> F real(F& cached, const char* name)
{
    if (!cached && library())
        cached = reinterpret_cast<F>(dlsym(library(), name));
    return cached;
}

#define KELVRA_PQ(name) static decltype(&::name) f = nullptr; auto* const fn = real(f, #name)

char unloaded[] = "libpq could not be loaded";

} // namespace

extern "C" {

void PQclear(PGresult* res)
{
    KELVRA_PQ(PQclear);
    if (fn)
        fn(res);
}

PGconn* PQconnectdb(const char* conninfo)
{
    KELVRA_PQ(PQconnectdb);
    return fn ? fn(conninfo) : nullptr;
}

void PQfinish(PGconn* conn)
{
    KELVRA_PQ(PQfinish);
    if (fn)
        fn(conn);
}

ConnStatusType PQstatus(const PGconn* conn)
{
    KELVRA_PQ(PQstatus);
    return fn ? fn(conn) : CONNECTION_BAD;
}

ExecStatusType PQresultStatus(const PGresult* res)
{
    KELVRA_PQ(PQresultStatus);
    return fn ? fn(res) : PGRES_FATAL_ERROR;
}

unsigned char* PQunescapeBytea(const unsigned char* strtext, size_t* retbuflen)
{
    KELVRA_PQ(PQunescapeBytea);
    return fn ? fn(strtext, retbuflen) : nullptr;
}

int PQsetSingleRowMode(PGconn* conn)
{
    KELVRA_PQ(PQsetSingleRowMode);
    return fn ? fn(conn) : 0;
}

int PQsendQueryPrepared(PGconn* conn, const char* stmtName, int nParams, const char* const* paramValues,
                        const int* paramLengths, const int* paramFormats, int resultFormat)
{
    KELVRA_PQ(PQsendQueryPrepared);
    return fn ? fn(conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat) : 0;
}

char* PQresultErrorMessage(const PGresult* res)
{
    KELVRA_PQ(PQresultErrorMessage);
    return fn ? fn(res) : unloaded;
}

char* PQresultErrorField(const PGresult* res, int fieldcode)
{
    KELVRA_PQ(PQresultErrorField);
    return fn ? fn(res, fieldcode) : nullptr;
}

PGresult* PQprepare(PGconn* conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes)
{
    KELVRA_PQ(PQprepare);
    return fn ? fn(conn, stmtName, query, nParams, paramTypes) : nullptr;
}

int PQntuples(const PGresult* res)
{
    KELVRA_PQ(PQntuples);
    return fn ? fn(res) : 0;
}

int PQnfields(const PGresult* res)
{
    KELVRA_PQ(PQnfields);
    return fn ? fn(res) : 0;
}

char* PQgetvalue(const PGresult* res, int tup_num, int field_num)
{
    KELVRA_PQ(PQgetvalue);
    return fn ? fn(res, tup_num, field_num) : nullptr;
}

int PQgetlength(const PGresult* res, int tup_num, int field_num)
{
    KELVRA_PQ(PQgetlength);
    return fn ? fn(res, tup_num, field_num) : 0;
}

int PQgetisnull(const PGresult* res, int tup_num, int field_num)
{
    KELVRA_PQ(PQgetisnull);
    return fn ? fn(res, tup_num, field_num) : 1;
}

PGresult* PQgetResult(PGconn* conn)
{
    KELVRA_PQ(PQgetResult);
    return fn ? fn(conn) : nullptr;
}

Oid PQftype(const PGresult* res, int field_num)
{
    KELVRA_PQ(PQftype);
    return fn ? fn(res, field_num) : 0;
}

void PQfreemem(void* ptr)
{
    KELVRA_PQ(PQfreemem);
    if (fn)
        fn(ptr);
}

int PQsocket(const PGconn* conn)
{
    KELVRA_PQ(PQsocket);
    return fn ? fn(conn) : -1;
}

char* PQerrorMessage(const PGconn* conn)
{
    KELVRA_PQ(PQerrorMessage);
    return fn ? fn(conn) : unloaded;
}

} // extern "C"

extern "C" {

PGresult* PQexec(PGconn* conn, const char* query)
{
    KELVRA_PQ(PQexec);
    return fn ? fn(conn, query) : nullptr;
}

PGresult* PQexecParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                       const char* const* paramValues, const int* paramLengths, const int* paramFormats, int resultFormat)
{
    KELVRA_PQ(PQexecParams);
    return fn ? fn(conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat) : nullptr;
}

int PQgetCopyData(PGconn* conn, char** buffer, int async)
{
    KELVRA_PQ(PQgetCopyData);
    return fn ? fn(conn, buffer, async) : -2;
}

int PQputCopyData(PGconn* conn, const char* buffer, int nbytes)
{
    KELVRA_PQ(PQputCopyData);
    return fn ? fn(conn, buffer, nbytes) : -1;
}

int PQputCopyEnd(PGconn* conn, const char* errormsg)
{
    KELVRA_PQ(PQputCopyEnd);
    return fn ? fn(conn, errormsg) : -1;
}

} // extern "C"
