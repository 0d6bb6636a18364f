// A logo stored by the logo tool shows where the clinic sees it: charts 2 and 3 and the item-lists report,
// for each of the four formats, only while the display flag is set.
#include "Frm3.h"
#include "Frm4.h"
#include "LogoStore.h"
#include "ProgramFolder.h"
#include "Report.h"
#include "TableView.h"
#include "TestPictures.h"

#include <QLabel>
#include <QtTest>

namespace {
// Pixels of the drawing's blue ground inside a rectangle of the picture.
int groundPixels(const QImage& image, const QRect& rect)
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - 0x20) < 24 && qAbs(c.green() - 0x50) < 24 && qAbs(c.blue() - 0x90) < 24)
                ++n;
        }
    }
    return n;
}
} // namespace

class TestLogoDisplay : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shownWhereTheClinicSeesIt_data();
    void shownWhereTheClinicSeesIt();
};

void TestLogoDisplay::shownWhereTheClinicSeesIt_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("flag");
    for (const char* f : {"bmp", "ico", "jpg", "gif"}) {
        QTest::addRow("%s shown", f) << QString::fromLatin1(f) << true;
        QTest::addRow("%s flag off", f) << QString::fromLatin1(f) << false;
    }
}

void TestLogoDisplay::shownWhereTheClinicSeesIt()
{
    QFETCH(QString, format);
    QFETCH(bool, flag);
    ProgramFolder folder;
    const QByteArray bytes = TestPictures::picture(format);
    {
        LogoStore store(folder.path());
        QVERIFY(store.open().ok());
        QVERIFY(store.store(bytes).ok());
    }
    QVERIFY(
        ProgramFolder::exec(folder.file("sample.mdb"), QStringLiteral("UPDATE Test SET ch1=%1").arg(flag)));

    // Charts 2 and 3 read the row themselves.
    Frm3 chart2;
    Frm4 chart3;
    for (ProfileSheet* chart : {static_cast<ProfileSheet*>(&chart2), static_cast<ProfileSheet*>(&chart3)}) {
        chart->show();
        chart->draw();
        QCOMPARE(chart->logoShown(), flag);
    }

    // The item-lists report gets the stored bytes and the flag as the scoring window reads them.
    TableView test(QStringLiteral("sample.mdb"), QStringLiteral("Test"));
    QVERIFY(test.open().ok());
    QCOMPARE(test.value(QStringLiteral("Establishment_Logo")).toByteArray(), bytes);
    DR2 data;
    data.logo = test.value(QStringLiteral("Establishment_Logo")).toByteArray();
    data.logoShown = test.value(QStringLiteral("ch1")).toBool();
    const QImage band = Report(data).bandImage(96);
    const QRect logoBox(1051 / 15, 749 / 15, 2079 / 15, 1058 / 15);
    const int ground = groundPixels(band, logoBox);
    QVERIFY2(flag ? ground > 200 : ground == 0, qPrintable(QString::number(ground)));
}

QTEST_MAIN(TestLogoDisplay)
#include "test_logodisplay.moc"
