/*
 * Converts between day counts from a fixed epoch and Solar Hijri dates, and turns such dates into
 * text and back. Both directions walk year by year from 1332 and share IsSolarLeapYear for the
 * year lengths, so a change to that rule moves the later dates in both. The first six months have
 * 31 days, the next five 30 and the last 29 or 30, which is why 186 divides a year in the
 * arithmetic.
 */
#include "SolarCalendar.h"

#include <QStringList>

namespace {
const QDate Epoch(1953, 3, 21);

const QStringList& monthNames()
{
    static const QStringList names{
        QStringLiteral("فروردين"), QStringLiteral("ارديبهشت"), QStringLiteral("خرداد"),
        QStringLiteral("تير"),     QStringLiteral("مرداد"),    QStringLiteral("شهريور"),
        QStringLiteral("مهر"),     QStringLiteral("آبان"),     QStringLiteral("آذر"),
        QStringLiteral("دي"),      QStringLiteral("بهمن"),     QStringLiteral("اسفند")};
    return names;
}

// Sunday first.
const QStringList& weekdayNames()
{
    static const QStringList names{QStringLiteral("يکشنبه"),  QStringLiteral("دوشنبه"),
                                   QStringLiteral("سه شنبه"), QStringLiteral("چهارشنبه"),
                                   QStringLiteral("پنجشنبه"), QStringLiteral("جمعه"),
                                   QStringLiteral("شنبه")};
    return names;
}

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}
} // namespace

bool IsSolarLeapYear(int year)
{
    // Example: 1403 gives d = 94 and r = 30 - 2 = 28, a leap year; 1402 gives r = 27 and is not.
    // Subtracting d / 32 shifts the four-year step once in 32 years, so the leap year after 1370
    // is 1375.
    const int d = year - 1309;
    const int r = (d % 32) - (d / 32);
    return r % 4 == 0;
}

SolarDay DaysToSolar(int n)
{
    int year = 1332;
    for (;;) {
        const int length = IsSolarLeapYear(year) ? 366 : 365;
        if (n < length)
            break;
        n -= length;
        ++year;
    }
    // n is now the day of the year counted from 0: 185 gives month 6, day 31, while 220 leaves 34
    // after the subtraction and gives month 8, day 5.
    if (n <= 185)
        return {year, n / 31 + 1, n % 31 + 1};
    n -= 186;
    return {year, n / 30 + 7, n % 30 + 1};
}

QDate SolarToGregorian(const SolarDay& day)
{
    if (day.year < 1332)
        return QDate();
    qint64 n = 0;
    for (int year = 1332; year < day.year; ++year)
        n += IsSolarLeapYear(year) ? 366 : 365;
    n += day.month <= 7 ? (day.month - 1) * 31 : 186 + (day.month - 7) * 30;
    return Epoch.addDays(n + day.day - 1);
}

QString SolarDate(const QDate& when, int style)
{
    if (!when.isValid() || style < 0 || style > 4)
        return QString();
    const qint64 n = Epoch.daysTo(when);
    if (n < 0)
        return QString();
    const SolarDay s = DaysToSolar(static_cast<int>(n));
    // Qt counts Monday 1 to Sunday 7; the name table starts on Sunday.
    const QString weekday = weekdayNames().at(when.dayOfWeek() % 7);
    const QString month = monthNames().at(s.month - 1);
    const QString y = QString::number(s.year), m = QString::number(s.month), d = QString::number(s.day);
    switch (style) {
    case 0:
        return y + QLatin1Char('/') + twoDigits(s.month) + QLatin1Char('/') + twoDigits(s.day);
    case 1:
        return d + QLatin1Char(' ') + month + QLatin1Char(' ') + y;
    case 2:
        return weekday + QLatin1Char(' ') + y + QLatin1Char('/') + m + QLatin1Char('/') + d;
    case 3:
        return weekday + QLatin1Char(' ') + d + QLatin1Char(' ') + month + QLatin1Char(' ') + y;
    // Only style 4 comes here, as the range check above turned the others away.
    default:
        return y + QLatin1Char('.') + m + QLatin1Char('.') + d;
    }
}

QString SolarDate(const QDateTime& when, int style)
{
    return SolarDate(when.date(), style);
}

std::optional<SolarDay> ReadSolarDate(const QString& text)
{
    // One separator is chosen for the whole text, so a mix such as 1402/8.5 splits into two parts
    // and is refused.
    const QChar separator = text.contains(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('.');
    const QStringList parts = text.split(separator);
    if (parts.size() != 3)
        return std::nullopt;
    int numbers[3] = {};
    for (int i = 0; i < 3; ++i) {
        const QString& part = parts.at(i);
        if (part.isEmpty() || part.size() > (i == 0 ? 4 : 2))
            return std::nullopt;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
            numbers[i] = numbers[i] * 10 + (c.unicode() - '0');
        }
    }
    const SolarDay day{numbers[0], numbers[1], numbers[2]};
    if (day.month < 1 || day.month > 12 || day.day < 1)
        return std::nullopt;
    // 1403/12/30 passes because 1403 is a leap year; 1402/12/30 does not.
    const int length = day.month <= 6 ? 31 : day.month <= 11 ? 30 : (IsSolarLeapYear(day.year) ? 30 : 29);
    if (day.day > length)
        return std::nullopt;
    return day;
}
