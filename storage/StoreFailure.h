#pragma once

#include "Result.h"

// What a failed store operation tells about its cause, for windows that word the message themselves.
// Decided on the failure's kind, never on its words.
//
// True when the file stayed locked by another connection (another program writing to it) for the whole
// wait the connection allows, so the operation gave up without changing anything.
bool HeldByAnotherConnection(const Result& failure);
