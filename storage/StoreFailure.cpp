/*
 * Tests a failure's kind for Busy, whatever its message says.
 */
#include "StoreFailure.h"

bool HeldByAnotherConnection(const Result& failure)
{
    return failure.is(FailureKind::Busy);
}
