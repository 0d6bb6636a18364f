#pragma once

#include "Result.h"

#include <QString>

namespace Migration {

// Makes the four files, empty as a first start makes them, in folder (its DB/ made too), through the
// storage layer's own creation: the current schema and its version, the first rows.
Result MakeNewClinicFiles(const QString& folder);

} // namespace Migration
