/*
 * Puts strings through IsAcceptableCode and compares its verdict with the one in the row. Blanks,
 * quotes, non-Latin digits, invisible format characters and complete surrogate pairs must pass.
 * Empty text, control characters, line or paragraph separators and surrogates without their
 * partner must be refused, wherever in the code they stand.
 */
#include "ExamineeCode.h"

#include <QtTest>

class TestExamineeCode : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void acceptable_data();
    void acceptable();
};

void TestExamineeCode::acceptable_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("acceptable");
    QTest::newRow("digits") << "12" << true;
    QTest::newRow("letters, blanks and quotes as typed") << " A'12 \"x\" " << true;
    QTest::newRow("persian digits") << QStringLiteral("۱۲") << true;
    QTest::newRow("zero-width non-joiner") << QStringLiteral("الف\u200C۱") << true;
    QTest::newRow("right-to-left mark") << QStringLiteral("\u200F12") << true;
    QTest::newRow("no-break space") << QStringLiteral("1\u00A02") << true;
    QTest::newRow("beyond the first plane") << QStringLiteral("1\U0001F600") << true;
    QTest::newRow("empty") << "" << false;
    // Built from QChar(0), since a "\0" literal would convert to an empty string and merely repeat
    // the row above.
    QTest::newRow("one NUL") << QString(QChar(0)) << false;
    QTest::newRow("inner NUL") << QString("12") + QChar(0) + "3" << false;
    QTest::newRow("tab") << "1\t2" << false;
    QTest::newRow("line feed at the end") << "12\n" << false;
    QTest::newRow("carriage return") << "\r12" << false;
    QTest::newRow("escape") << "1\x1b" << false;
    QTest::newRow("delete") << "1\x7f" << false;
    QTest::newRow("C1 control") << QStringLiteral("1\u0085") << false;
    QTest::newRow("line separator") << QStringLiteral("1\u2028") << false;
    QTest::newRow("paragraph separator") << QStringLiteral("1\u2029") << false;
    QTest::newRow("lone high surrogate") << QString("1") + QChar(0xD83D) << false;
    QTest::newRow("lone low surrogate") << QString(QChar(0xDE00)) + "1" << false;
}

void TestExamineeCode::acceptable()
{
    QFETCH(QString, code);
    QFETCH(bool, acceptable);
    QCOMPARE(IsAcceptableCode(code), acceptable);
}

QTEST_GUILESS_MAIN(TestExamineeCode)
#include "test_examineecode.moc"
