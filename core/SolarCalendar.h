#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// Solar Hijri dates counted from the epoch 1332/01/01 (21 March 1953).
struct SolarDay
{
    int year;
    int month;
    int day;
};

// Ordered as dates: by year, then month, then day.
inline bool operator<(const SolarDay& a, const SolarDay& b)
{
    return a.year != b.year ? a.year < b.year : a.month != b.month ? a.month < b.month : a.day < b.day;
}
inline bool operator==(const SolarDay& a, const SolarDay& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

bool IsSolarLeapYear(int year);
// Days since 1332/01/01 (n >= 0) to year, month and day.
SolarDay DaysToSolar(int n);

// The date of when as text: style 0 1402/08/05, 1 "5 آبان 1402", 2 "جمعه 1402/8/5", 3 "جمعه 5 آبان 1402",
// 4 1402.8.5; any other style gives empty text. Only the calendar date counts. Dates before the epoch are
// out of range and give empty text.
QString SolarDate(const QDate& when, int style = 0);
QString SolarDate(const QDateTime& when, int style = 0);

// The Gregorian day of a Solar Hijri one (which must be a day of its month); an invalid QDate before the
// epoch.
QDate SolarToGregorian(const SolarDay& day);

// A date as the windows write it, year, month and day separated by "/" (style 0, 1402/08/05) or "." (style
// 4, 1402.8.5), with or without leading zeros; nothing when the text is not such a date or names a day the
// month does not have.
std::optional<SolarDay> ReadSolarDate(const QString& text);
