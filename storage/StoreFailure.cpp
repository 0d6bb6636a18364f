#include "StoreFailure.h"

#include <QLatin1String>

bool HeldByAnotherConnection(const Result& failure)
{
    // SQLite words SQLITE_BUSY and SQLITE_LOCKED this way in every version; the views pass its text on.
    return !failure.ok() && (failure.message().contains(QLatin1String("database is locked")) ||
                             failure.message().contains(QLatin1String("database table is locked")));
}
