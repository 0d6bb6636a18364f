#include "Catalogue.h"
#include "ItemBank.h"
#include "ProgramFolder.h"

#include <QSet>
#include <QtTest>

class TestItemBank : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyItemHasItsOwnText();
    void noTextOutsideTheItems_data();
    void noTextOutsideTheItems();
    void headingAndInstructions();
    void newItemsFileHoldsEveryItem();
};

// Letters as Persian is typed: Arabic yeh, alef maksura and Arabic kaf have no place in our own texts.
static bool typedAsPersian(const QString& text)
{
    return !text.contains(QChar(0x064A)) && !text.contains(QChar(0x0649)) && !text.contains(QChar(0x0643));
}

void TestItemBank::everyItemHasItsOwnText()
{
    QSet<QString> seen;
    for (int n = 1; n <= ItemCount; ++n) {
        const QString text = ItemText(n);
        QVERIFY2(!text.isEmpty(), qPrintable(QString::number(n)));
        QVERIFY2(text == text.trimmed() && !text.contains(QLatin1Char('\n')), qPrintable(QString::number(n)));
        QVERIFY2(typedAsPersian(text), qPrintable(QString::number(n)));
        QVERIFY2(!seen.contains(text), qPrintable(QString::number(n)));
        seen.insert(text);
    }
}

void TestItemBank::noTextOutsideTheItems_data()
{
    QTest::addColumn<int>("n");
    QTest::newRow("0") << 0;
    QTest::newRow("206") << 206;
    QTest::newRow("-1") << -1;
}

void TestItemBank::noTextOutsideTheItems()
{
    QFETCH(int, n);
    QVERIFY(ItemText(n).isEmpty());
}

void TestItemBank::headingAndInstructions()
{
    const QString heading = TestHeading();
    const QString instructions = TestInstructions();
    QVERIFY(!heading.isEmpty() && !heading.contains(QLatin1Char('\n')) && heading == heading.trimmed());
    QVERIFY(heading.contains(QStringLiteral("طرحواره")));
    QVERIFY(instructions.size() > heading.size() && instructions == instructions.trimmed());
    QVERIFY(typedAsPersian(heading) && typedAsPersian(instructions));
}

void TestItemBank::newItemsFileHoldsEveryItem()
{
    ProgramFolder folder;
    const QString adz = folder.file(QStringLiteral("kelvra.adz"));
    QStringList codes;
    QStringList texts;
    for (int n = 1; n <= ItemCount; ++n) {
        codes << QString::number(n);
        texts << ItemText(n);
    }
    QCOMPARE(ProgramFolder::column(adz, QStringLiteral("SELECT code FROM QUS ORDER BY rowid")), codes);
    QCOMPARE(ProgramFolder::column(adz, QStringLiteral("SELECT QU FROM QUS ORDER BY rowid")), texts);
    // Codes are text, found by the item editor's filter as written.
    QCOMPARE(ProgramFolder::column(adz, QStringLiteral("SELECT QU FROM QUS WHERE code = '102'")),
             QStringList{ItemText(102)});

    // An edited text survives the next start: a file that exists is never filled again.
    QVERIFY(ProgramFolder::exec(adz, QStringLiteral("UPDATE QUS SET QU = 'edited' WHERE code = '7'")));
    QVERIFY(EnsureDatabaseFiles());
    QCOMPARE(ProgramFolder::column(adz, QStringLiteral("SELECT count(*) FROM QUS")), QStringList{"205"});
    QCOMPARE(ProgramFolder::column(adz, QStringLiteral("SELECT QU FROM QUS WHERE code = '7'")),
             QStringList{"edited"});

    // A lost kelvra.adz is made again with its items, beside the files that were kept.
    QVERIFY(QFile::remove(adz));
    QVERIFY(EnsureDatabaseFiles());
    QCOMPARE(ProgramFolder::column(adz, QStringLiteral("SELECT QU FROM QUS ORDER BY rowid")), texts);
}

QTEST_GUILESS_MAIN(TestItemBank)
#include "test_itembank.moc"
