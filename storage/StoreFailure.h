#pragma once

#include "Result.h"

class QSqlError;

// What a failed store operation tells about its cause, for windows that word the message themselves.
// Decided on the failure's kind, never on its words.
//
// True when the file stayed locked by another connection (another program writing to it) for the whole
// wait the connection allows, so the operation gave up without changing anything.
bool HeldByAnotherConnection(const Result& failure);

// The kind of a failure SQLite reported, from its extended result code (as a handle gives it, or as Qt's
// driver keeps it in QSqlError::nativeErrorCode()); reading tells a file that cannot be read back from one
// that cannot be written.
FailureKind KindOfFileCode(int code, bool reading);
FailureKind KindOfFileError(const QSqlError& error, bool reading);
// The kind of a failure the PostgreSQL server reported through Qt's driver, from the SQLSTATE it keeps in
// QSqlError::nativeErrorCode(); a statement that failed with no state found the connection gone.
FailureKind KindOfServerError(const QSqlError& error);
