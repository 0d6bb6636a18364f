/*
 * Compares SolarDate's text for known Gregorian days in each numbered style, then checks the leap
 * year rule and DaysToSolar directly. The table-driven tests get their rows from the slot with the
 * same name plus _data, which Qt Test runs first. Nothing here needs an application object or
 * event loop, hence the appless main.
 */
#include "SolarCalendar.h"

#include <QtTest>

class TestCalendar : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void styleZero_data();
    void styleZero();
    void otherStyles_data();
    void otherStyles();
    void timeOfDayIgnored();
    void leapYears();
};

// The rows sit on edges where an off-by-one shows. 1399 is leap, so 2021-03-20 is 12/30 and the
// next day opens 1400; 1402 is plain, so 2024-03-19 is already its last day, 12/29. Month 6 has 31
// days, which puts 06/31 on 22 September and 07/01 on the 23rd.
void TestCalendar::styleZero_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");
    QTest::newRow("epoch") << QDate(1953, 3, 21) << "1332/01/01";
    QTest::newRow("1979") << QDate(1979, 2, 11) << "1357/11/22";
    QTest::newRow("2000") << QDate(2000, 1, 1) << "1378/10/11";
    QTest::newRow("1399 leap end") << QDate(2021, 3, 20) << "1399/12/30";
    QTest::newRow("1400 start") << QDate(2021, 3, 21) << "1400/01/01";
    QTest::newRow("1402 start") << QDate(2023, 3, 21) << "1402/01/01";
    QTest::newRow("aban") << QDate(2023, 10, 27) << "1402/08/05";
    QTest::newRow("1402 not leap") << QDate(2024, 3, 19) << "1402/12/29";
    QTest::newRow("1403 start") << QDate(2024, 3, 20) << "1403/01/01";
    QTest::newRow("1403 leap end") << QDate(2025, 3, 20) << "1403/12/30";
    QTest::newRow("1404 start") << QDate(2025, 3, 21) << "1404/01/01";
    QTest::newRow("last day of month 6") << QDate(2023, 9, 22) << "1402/06/31";
    QTest::newRow("first day of month 7") << QDate(2023, 9, 23) << "1402/07/01";
}

void TestCalendar::styleZero()
{
    QFETCH(QDate, date);
    QFETCH(QString, expected);
    QCOMPARE(SolarDate(date), expected);
    // Leaving the style out has to mean style 0.
    QCOMPARE(SolarDate(date, 0), expected);
}

void TestCalendar::otherStyles_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("expected");
    // One day in four styles: unlike style 0, which pads to 1402/08/05, styles 2 and 4 write month
    // and day without leading zeros.
    const QDate friday(2023, 10, 27);
    QTest::newRow("1") << friday << 1 << QStringLiteral("5 آبان 1402");
    QTest::newRow("2") << friday << 2 << QStringLiteral("جمعه 1402/8/5");
    QTest::newRow("3") << friday << 3 << QStringLiteral("جمعه 5 آبان 1402");
    QTest::newRow("4") << friday << 4 << QStringLiteral("1402.8.5");
    QTest::newRow("2 tuesday") << QDate(2024, 3, 19) << 2 << QStringLiteral("سه شنبه 1402/12/29");
    QTest::newRow("4 tir") << QDate(2024, 7, 4) << 4 << QStringLiteral("1403.4.14");
    QTest::newRow("3 sunday") << QDate(2024, 3, 24) << 3 << QStringLiteral("يکشنبه 5 فروردين 1403");
    QTest::newRow("3 saturday") << QDate(2024, 3, 23) << 3 << QStringLiteral("شنبه 4 فروردين 1403");
    // A style number outside 0 to 4 yields empty text, not a fallback to style 0.
    QTest::newRow("5 is empty") << friday << 5 << QString();
    QTest::newRow("negative is empty") << friday << -1 << QString();
}

void TestCalendar::otherStyles()
{
    QFETCH(QDate, date);
    QFETCH(int, style);
    QFETCH(QString, expected);
    QCOMPARE(SolarDate(date, style), expected);
}

void TestCalendar::timeOfDayIgnored()
{
    const QDate d(2024, 3, 19);
    // The last millisecond matters: rounding a fractional day up would turn 1402/12/29 into
    // 1403/01/01.
    for (const QTime t : {QTime(0, 0), QTime(12, 30), QTime(23, 59, 59, 999)})
        QCOMPARE(SolarDate(QDateTime(d, t), 2), QStringLiteral("سه شنبه 1402/12/29"));
}

void TestCalendar::leapYears()
{
    // Leap years are mostly four years apart, but 1337 to 1342, 1370 to 1375 and 1403 to 1408 are
    // gaps of five, so a plain remainder by four cannot pass.
    const QList<int> expected{1333, 1337, 1342, 1346, 1350, 1354, 1358, 1362, 1366, 1370, 1375, 1379,
                              1383, 1387, 1391, 1395, 1399, 1403, 1408, 1412, 1416, 1420, 1424, 1428};
    QList<int> found;
    for (int y = 1333; y <= 1428; ++y) {
        if (IsSolarLeapYear(y))
            found << y;
    }
    QCOMPARE(found, expected);
    // Each year's last day is followed by Farvardin 1 of the next.
    const SolarDay end = DaysToSolar(365 + 366 - 1); // 1332 plain, 1333 leap
    // Day 0 is 1332/01/01. The plain year 1332 takes days 0 to 364 and leap 1333 takes 365 to 730,
    // so day 730 is 1333/12/30.
    QCOMPARE(end.year, 1333);
    QCOMPARE(end.month, 12);
    QCOMPARE(end.day, 30);
}

QTEST_APPLESS_MAIN(TestCalendar)
#include "test_calendar.moc"
