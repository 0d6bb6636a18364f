/*
 * Walks the code's UTF-16 units, stepping over whole surrogate pairs and refusing at the first
 * unacceptable character.
 */
#include "ExamineeCode.h"

bool IsAcceptableCode(const QString& code)
{
    if (code.isEmpty())
        return false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c.isHighSurrogate() && i + 1 < code.size() && code.at(i + 1).isLowSurrogate()) {
            ++i; // beyond the first plane there is no control character or separator
            continue;
        }
        // Whole pairs were skipped above, so a surrogate that gets here is a lone half.
        if (c.isSurrogate())
            return false;
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return false;
        default:
            break;
        }
    }
    return true;
}
