#pragma once

#include "Result.h"

#include <QString>

#include <functional>

// The whole number a code begins with (leading blanks skipped; a blank inside it ends it), plus one, as
// decimal text: "7" gives "8", "007" gives "8", "A12" gives "1". Any length of digits is handled.
QString NextNumberAfter(const QString& code);

// The code proposed for a new examinee: nothing when there is no examinee yet (lastCode is null);
// otherwise the number after the last code, or the one after that when the first is taken. The second
// proposal is not tested again; the save refuses a taken code. A lookup that fails is the proposal's
// failure: a code that could not be looked up is never taken for a free one.
ResultOf<QString> ProposeNextCode(const QString& lastCode,
                                  const std::function<ResultOf<bool>(const QString&)>& codeExists);
