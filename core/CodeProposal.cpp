/*
 * Proposes a code by adding one to the last code's leading digits, and once more if the lookup
 * finds that number taken.
 */
#include "CodeProposal.h"

#include "ClassicNumber.h"

QString NextNumberAfter(const QString& code)
{
    QString digits = LeadingDigits(code);
    // Decimal increment on the text itself, so long codes never overflow.
    int i = digits.size() - 1;
    // The carry runs from the right: "199" becomes "190", "100", then "200".
    for (; i >= 0; --i) {
        if (digits.at(i) == QLatin1Char('9')) {
            digits[i] = QLatin1Char('0');
        } else {
            digits[i] = QChar(digits.at(i).unicode() + 1);
            break;
        }
    }
    // No digit took the carry: "99" has become "00" and now "100"; a code without digits gives
    // "1".
    if (i < 0)
        digits.prepend(QLatin1Char('1'));
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    return digits;
}

ResultOf<QString> ProposeNextCode(const QString& lastCode,
                                  const std::function<ResultOf<bool>(const QString&)>& codeExists)
{
    // An empty but non-null code goes on and proposes from "1".
    if (lastCode.isNull())
        return QString();
    const QString first = NextNumberAfter(lastCode);
    const ResultOf<bool> taken = codeExists(first);
    if (!taken)
        return taken.result();
    return taken.value() ? NextNumberAfter(first) : first;
}
