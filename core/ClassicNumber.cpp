/*
 * Reads numbers by gathering the accepted characters one at a time and converting only those, so
 * trailing text cannot spoil the result.
 */
#include "ClassicNumber.h"

namespace {
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r');
}

// Only ASCII digits count; a Persian digit ends the number.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

int firstNonBlank(const QString& text)
{
    int i = 0;
    while (i < text.size() && isBlank(text.at(i)))
        ++i;
    return i;
}
} // namespace

double ReadNumber(const QString& text)
{
    int i = firstNonBlank(text);
    QString number;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        number += text.at(i++);
    bool point = false;
    bool digit = false;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (isDigit(c)) {
            number += c;
            digit = true;
        } else if (c == QLatin1Char('.') && !point) {
            number += c;
            point = true;
        } else {
            break;
        }
    }
    // A lone sign or point has no digit and reads 0.
    if (!digit)
        return 0;
    // "5." becomes "5"; the digit check above ensures that a digit remains.
    if (number.endsWith(QLatin1Char('.')))
        number.chop(1);
    bool ok = false;
    const double v = number.toDouble(&ok); // QString::toDouble is locale-independent
    // A number too large for a double fails to convert and also reads 0.
    return ok ? v : 0;
}

QString LeadingDigits(const QString& text)
{
    int i = firstNonBlank(text);
    const int from = i;
    while (i < text.size() && isDigit(text.at(i)))
        ++i;
    return text.mid(from, i - from);
}
