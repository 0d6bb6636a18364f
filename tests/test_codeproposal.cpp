/*
 * Checks how ProposeNextCode derives the next examinee code from the last one, asking a
 * caller-supplied lookup whether a code is taken. The lookups here are lambdas, so no database is
 * involved, and they return a ResultOf, which keeps a failed read apart from a free code.
 */
#include "CodeProposal.h"

#include <QtTest>

class TestCodeProposal : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void propose_data();
    void propose();
    void failedLookupIsNoProposal();
};

void TestCodeProposal::propose_data()
{
    QTest::addColumn<QString>("lastCode");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no examinee") << QString() << QStringList{} << QString();
    QTest::newRow("1 to 7") << "7" << QStringList{"1", "2", "3", "4", "5", "6", "7"} << "8";
    QTest::newRow("7 with 8 present") << "7" << QStringList{"8", "7"} << "9";
    // 8 is taken, so the proposal moves on to 9 and stops there without a lookup, although 9 is
    // stored too. A proposal can therefore still be a taken code.
    QTest::newRow("second proposal not tested again") << "7" << QStringList{"8", "9", "7"} << "9";
    QTest::newRow("letter first") << "A12" << QStringList{"A12"} << "1";
    // There is a last examinee here, only with an empty code, so numbering starts at 1; the null
    // code of the first row gives no proposal.
    QTest::newRow("empty code") << "" << QStringList{""} << "1";
    QTest::newRow("leading zeros") << "007" << QStringList{"007"} << "8";
    QTest::newRow("digits then letters") << "12b" << QStringList{"12b"} << "13";
    QTest::newRow("leading blank") << " 5" << QStringList{" 5"} << "6";
    QTest::newRow("blank inside ends the number") << "5 6" << QStringList{"5 6"} << "6";
    QTest::newRow("carry") << "99" << QStringList{"99"} << "100";
    // The carry runs through all the digits of a number too long for a 64-bit integer.
    QTest::newRow("beyond 64 bits") << "99999999999999999999999" << QStringList{}
                                    << "100000000000000000000000";
    QTest::newRow("persian digits are no number") << QStringLiteral("۱۲") << QStringList{} << "1";
}

void TestCodeProposal::propose()
{
    QFETCH(QString, lastCode);
    QFETCH(QStringList, stored);
    QFETCH(QString, expected);
    const ResultOf<QString> got =
        ProposeNextCode(lastCode, [&](const QString& code) { return ResultOf<bool>(stored.contains(code)); });
    QVERIFY(got.ok());
    QCOMPARE(got.value(), expected);
}

void TestCodeProposal::failedLookupIsNoProposal()
{
    // The lookup's failure must come back with its message, and not as 8.
    const ResultOf<QString> got = ProposeNextCode(QStringLiteral("7"), [](const QString&) {
        return ResultOf<bool>(Result::failure(QStringLiteral("busy")));
    });
    QVERIFY(!got.ok());
    QCOMPARE(got.message(), QStringLiteral("busy"));
}

QTEST_APPLESS_MAIN(TestCodeProposal)
#include "test_codeproposal.moc"
