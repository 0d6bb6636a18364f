#pragma once

#include <QString>

// The one reading of numbers written in stored text (theme number, restart marker, last examinee code,
// version file, answer values): leading blanks are skipped, then an optional sign, the digits and at most
// one decimal point that the text begins with; the first other character, a blank included, ends the
// number. "5 6" reads 5, " 7" reads 7, "2.4 word" reads 2.4; text that begins with no number reads 0.
// The decimal point is "." whatever the locale.
double ReadNumber(const QString& text);

// The digits that text begins with after its leading blanks, as text of any length ("" when none):
// " 0012x" gives "0012".
QString LeadingDigits(const QString& text);
