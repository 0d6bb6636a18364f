#pragma once

#include <QString>

#include <functional>

// The whole number a code begins with (leading blanks skipped; a blank inside it ends it), plus one, as decimal
// text: "7" gives "8", "007" gives "8", "A12" gives "1". Any length of digits is handled.
QString NextNumberAfter(const QString& code);

// The code proposed for a new examinee: nothing when there is no examinee yet (lastCode is null);
// otherwise the number after the last code, or the one after that when the first is taken. The second
// proposal is not tested again; the save refuses a taken code.
QString ProposeNextCode(const QString& lastCode, const std::function<bool(const QString&)>& codeExists);
