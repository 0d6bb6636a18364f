// A logo stored by the logo tool shows where the clinic sees it: charts 2 and 3 and the item-lists report,
// for each of the four formats, only while the display flag is set.
#include "Child.h"
#include "Dialogs.h"
#include "Frm3.h"
#include "Frm4.h"
#include "Frmpicture.h"
#include "LogoPicture.h"
#include "LogoStore.h"
#include "ProgramFolder.h"
#include "Report.h"
#include "TableView.h"
#include "TestPictures.h"

#include <QLabel>
#include <QPushButton>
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
    void photographTakenByTheToolIsShown();
    void unreadableLogoSaysSo();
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
    const QImage band = Report(data).pageImage(0, 96);
    const QRect logoBox(1051 / 15, 749 / 15, 2079 / 15, 1058 / 15);
    const int ground = groundPixels(band, logoBox);
    QVERIFY2(flag ? ground > 200 : ground == 0, qPrintable(QString::number(ground)));
}

void TestLogoDisplay::photographTakenByTheToolIsShown()
{
    ProgramFolder folder;
    // A camera's photograph: 8000 by 6000 pixels decode to 183 MB, past Qt's default limit of 128.
    const QString file = folder.file("photo.jpg");
    QVERIFY(TestPictures::drawing(QSize(8000, 6000)).save(file, "JPEG", 90));
    {
        Dialogs::setRecording(true);
        Dialogs::clearShown();
        Frmpicture tool(folder.path());
        Dialogs::setNextFileName(file);
        child<QPushButton>(&tool, "cmdselectlogo")->click();
        child<QPushButton>(&tool, "cmdstore")->click();
        // The Open dialog, then the one message.
        QCOMPARE(Dialogs::shown().size(), 2);
        QCOMPARE(Dialogs::shown().constLast().text, QStringLiteral("آرم با موفقيت ذخيره شد"));
        Dialogs::setRecording(false);
    }
    QVERIFY(ProgramFolder::exec(folder.file("sample.mdb"), QStringLiteral("UPDATE Test SET ch1=1")));

    Frm3 chart2;
    chart2.show();
    chart2.draw();
    QVERIFY(chart2.logoShown());

    TableView test(QStringLiteral("sample.mdb"), QStringLiteral("Test"));
    QVERIFY(test.open().ok());
    DR2 data;
    data.logo = test.value(QStringLiteral("Establishment_Logo")).toByteArray();
    data.logoShown = true;
    const QImage band = Report(data).pageImage(0, 96);
    const int ground = groundPixels(band, QRect(1051 / 15, 749 / 15, 2079 / 15, 1058 / 15));
    QVERIFY2(ground > 200, qPrintable(QString::number(ground)));
}

void TestLogoDisplay::unreadableLogoSaysSo()
{
    ProgramFolder folder;
    // Bytes another program left: a JPEG's signature and nothing of a picture after it.
    const QByteArray broken("\xFF\xD8\xFF\xE0 no picture here", 21);
    {
        LogoStore store(folder.path());
        QVERIFY(store.open().ok());
        QVERIFY(store.store(broken).ok());
    }
    QVERIFY(ProgramFolder::exec(folder.file("sample.mdb"), QStringLiteral("UPDATE Test SET ch1=1")));
    Frm3 chart2;
    chart2.show();
    chart2.draw();
    QVERIFY(!chart2.logoShown());
    auto* place = child<QLabel>(&chart2, "Image2");
    QVERIFY(place->isVisible());
    QCOMPARE(place->text(), UnreadableLogoText());

    // The report says the same in the logo's box, in words a reader finds on the page.
    DR2 data;
    data.logo = broken;
    data.logoShown = true;
    const QImage band = Report(data).pageImage(0, 96);
    int ink = 0;
    const QRect box(1051 / 15, 749 / 15, 2079 / 15, 1058 / 15);
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            ink += qGray(band.pixel(x, y)) < 100;
    QVERIFY2(ink > 20, qPrintable(QString::number(ink)));
}

QTEST_MAIN(TestLogoDisplay)
#include "test_logodisplay.moc"
