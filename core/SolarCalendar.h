#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// Solar Hijri dates counted from the epoch 1332/01/01 (21 March 1953).
struct SolarDay
{
    int year;
    int month;
    int day;
};

bool IsSolarLeapYear(int year);
// Days since 1332/01/01 (n >= 0) to year, month and day.
SolarDay DaysToSolar(int n);

// The date of when as text: style 0 1402/08/05, 1 "5 آبان 1402", 2 "جمعه 1402/8/5", 3 "جمعه 5 آبان 1402",
// 4 1402.8.5; any other style gives empty text. Only the calendar date counts. Dates before the epoch are
// out of range and give empty text.
QString SolarDate(const QDate& when, int style = 0);
QString SolarDate(const QDateTime& when, int style = 0);
