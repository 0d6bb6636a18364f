#pragma once

#include <QString>

// Whether text typed as an examinee code may be stored or looked up: not empty, with no control character
// (Unicode category Cc: NUL, tab, line breaks, escape, delete, the C1 range), no line or paragraph
// separator and no half of a surrogate pair. Such characters are invisible in a code box or no text at
// all, and a NUL makes other readers of the file see a shorter code than the one stored. Zero-width
// joiners and the other format characters stay allowed: Persian typing uses them.
bool IsAcceptableCode(const QString& code);
