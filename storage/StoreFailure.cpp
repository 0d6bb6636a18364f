#include "StoreFailure.h"

#include "Database.h"

#include <QLatin1String>

bool HeldByAnotherConnection(const Result& failure)
{
    // The store words a file it gave up waiting for in one way (BusyFailureMark); SQLite's own words for
    // SQLITE_BUSY and SQLITE_LOCKED reach here only from connections outside the store's waiting.
    return !failure.ok() && (failure.message().contains(BusyFailureMark) ||
                             failure.message().contains(QLatin1String("database is locked")) ||
                             failure.message().contains(QLatin1String("database table is locked")));
}
