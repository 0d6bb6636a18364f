#include "Dialogs.h"
#include "DigitKeyFilter.h"
#include "Fonts.h"
#include "HoverButton.h"
#include "LeftToRight.h"
#include "Notice.h"
#include "Placement.h"
#include "ProgramFolder.h"
#include "Theme.h"
#include "Version.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextLayout>
#include <QTimer>
#include <QDir>
#include <QSettings>
#include <QtTest>

namespace {
// Filled by collect() and read by shippedSkinsAllParse(). It is global because a Qt message
// handler is a plain function pointer and cannot carry state of its own; whoever installs the
// handler clears the list first.
QStringList g_warnings;
void collect(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    // Anything but debug output counts, so even an info message fails the skin being checked.
    if (type != QtDebugMsg)
        g_warnings << text;
}

// Finds the notice now on screen by its object name, or gives null when none is visible.
// ShowNotice() holds its caller until the box closes, so tests call this from a timer while it is
// open, and afterwards to see that it has gone.
QMessageBox* openNotice()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w);
            box && box->isVisible() && box->objectName() == "notice")
            return box;
    }
    return nullptr;
}
// Where the character at index is drawn when text is laid out as a Persian line (right to left).
qreal drawnAt(const QString& text, int index)
{
    // Measured in the same font for both positions a test compares; the x values mean nothing
    // except relative to each other in one text.
    QTextLayout layout(text, Fonts::font(Fonts::Arial, 12, true));
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    // Lines may be created only between beginLayout() and endLayout().
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Wide enough to keep the test texts on one line; if one wrapped, x positions from different
    // lines could not be compared.
    line.setLineWidth(2000);
    layout.endLayout();
    // Between the character and the next, inside a run, so the side of a run's edge does not matter.
    return line.cursorToX(index + 1);
}
} // namespace

class TestUiServices : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void skinTables_data();
    void skinTables();
    void missingOrUnreadableSkinKeepsDefaultLook();
    void skinFoundWithoutRegardToCase();
    void shippedSkinsAllParse();
    void noticeClosesItself_data();
    void noticeClosesItself();
    void noticeClosedEarlyByUser();
    void digitFilter_data();
    void digitFilter();
    void versionText();
    void hoverButtonSwapsPictures();
    void placementInTwips();
    void fontsAskForAnInstalledFamily();
    void leftToRightRunsKeepTheirOrder_data();
    void leftToRightRunsKeepTheirOrder();
    void leftToRightLabelDrawsIsolatedRuns();
    void fileDialogsKeepTheUsersLastFolder();
};

// The same number can mean different skins in the two tables: "7" is Comander.skn in the eleven
// and TopSecret.skn in the thirteen. An empty skin column means that no skin is applied, as for 12
// in the table that ends at 11.
void TestUiServices::skinTables_data()
{
    QTest::addColumn<QString>("th");
    QTest::addColumn<bool>("thirteen");
    QTest::addColumn<QString>("skin");
    QTest::newRow("1") << "1" << false << "chizh.skn";
    QTest::newRow("4") << "4" << false << "_temp.skn";
    QTest::newRow("7 eleven") << "7" << false << "Comander.skn";
    QTest::newRow("7 thirteen") << "7" << true << "TopSecret.skn";
    QTest::newRow("11") << "11" << false << "office2007.skn";
    QTest::newRow("11 thirteen") << "11" << true << "office2007.skn";
    QTest::newRow("12 eleven") << "12" << false << "";
    QTest::newRow("12 thirteen") << "12" << true << "OrionNext.skn";
    QTest::newRow("13 thirteen") << "13" << true << "Retro.skn";
    QTest::newRow("14 thirteen") << "14" << true << "";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("0") << "0" << false << "";
    // A fraction matches no skin, and it is not rounded: 2.5 gives nothing, while 2.0 below equals
    // 2 and gives Green.skn.
    QTest::newRow("2.5") << "2.5" << false << "";
    QTest::newRow("2.0 is 2") << "2.0" << false << "Green.skn";
    QTest::newRow("negative") << "-3" << true << "";
    QTest::newRow("letters") << "abc" << false << "";
    QTest::newRow("number then text") << "9 paper" << false << "Paper.skn";
    // Reading stops at the blank after the 1, so this is skin 1 and not skin 10.
    QTest::newRow("blank ends the number") << " 1 0 " << false << "chizh.skn";
}

void TestUiServices::skinTables()
{
    QFETCH(QString, th);
    QFETCH(bool, thirteen);
    QFETCH(QString, skin);
    ProgramFolder folder(ProgramFolder::NoSkins, false);
    // Each file names itself, so the sheet applied shows which was loaded.
    for (const char* name : {"chizh.skn", "Green.skn", "galaxy.skn", "_temp.skn", "B-Studio.skn", "Mac.skn",
                             "Comander.skn", "metallic.skn", "Paper.skn", "winaqua.skn", "office2007.skn",
                             "TopSecret.skn", "OrionNext.skn", "Retro.skn"}) {
        // The file object goes out of scope at the end of each pass, which closes and flushes it,
        // so all the skins are complete on disk before ApplyTheme() reads one.
        QFile f(folder.file(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("/* " + QByteArray(name) + " */ QWidget { color: #123456; }");
    }
    QWidget window;
    // The result is the name of the skin applied, empty when there is none. The window's sheet is
    // checked as well, so a right name with the wrong file loaded would still fail.
    const QString applied = ApplyTheme(&window, th, thirteen ? SkinTable::Thirteen : SkinTable::Eleven);
    QCOMPARE(applied, skin);
    if (skin.isEmpty())
        QCOMPARE(window.styleSheet(), QString());
    else
        QVERIFY(window.styleSheet().contains(skin));
}

void TestUiServices::missingOrUnreadableSkinKeepsDefaultLook()
{
    ProgramFolder folder(ProgramFolder::NoSkins, false);
    QWidget window;
    // A sheet is set beforehand so that a missing skin is seen to clear it; on a bare window,
    // doing nothing would look the same.
    window.setStyleSheet("QWidget { color: red; }");
    QCOMPARE(ApplyTheme(&window, "3", SkinTable::Eleven), QString());
    QCOMPARE(window.styleSheet(), QString());
    // A folder where the file should be cannot be read as one.
    QVERIFY(QDir().mkdir(folder.file("galaxy.skn")));
    QCOMPARE(ApplyTheme(&window, "3", SkinTable::Eleven), QString());
    // A null window is accepted and gives an empty name.
    QCOMPARE(ApplyTheme(nullptr, "3", SkinTable::Eleven), QString());
}

void TestUiServices::skinFoundWithoutRegardToCase()
{
    ProgramFolder folder(ProgramFolder::NoSkins, false);
    // The name on disk differs from the table's in case only. On a case-sensitive file system a
    // plain open of Comander.skn would miss it.
    QFile f(folder.file("comander.SKN"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("/* the commander skin */ QWidget { color: #654321; }");
    // Closed by hand because f is still in scope when ApplyTheme() reads the file, and unflushed
    // text would be missing.
    f.close();
    QWidget window;
    // The name returned is the table's spelling, not the one on disk.
    QCOMPARE(ApplyTheme(&window, "7", SkinTable::Eleven), QStringLiteral("Comander.skn"));
    QVERIFY(window.styleSheet().contains("the commander skin"));
}

void TestUiServices::shippedSkinsAllParse()
{
    ProgramFolder folder(ProgramFolder::WithSkins, false);
    QStringList shipped = QDir(folder.path()).entryList({"*.skn"}, QDir::Files);
    // contains() compares case here, so the shipped files must be spelled exactly as in the table,
    // although loading would forgive a difference.
    for (int n = 1; n <= 13; ++n)
        QVERIFY2(shipped.contains(SkinFileFor(n, SkinTable::Thirteen)), qPrintable(QString::number(n)));
    // Asked for by name because the thirteen table has TopSecret.skn at 7, where the eleven has
    // this one.
    QVERIFY(shipped.contains("Comander.skn"));
    for (const QString& name : shipped) {
        QWidget window;
        auto* button = new QPushButton("x", &window);
        auto* box = new QLineEdit(&window);
        g_warnings.clear();
        // Qt reports a style sheet it cannot parse as a warning and carries on, so the warnings
        // are the way to notice it.
        auto previous = qInstallMessageHandler(collect);
        QFile f(folder.file(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        window.setStyleSheet(QString::fromUtf8(f.readAll()));
        // Polishing applies the sheet without showing the window, and the button and the box bring
        // their own rules into use. The grab below also paints them, so warnings given while
        // drawing are caught too.
        window.ensurePolished();
        button->ensurePolished();
        box->ensurePolished();
        window.grab();
        // The previous handler goes back before the checks, so that their own output reaches Qt
        // Test and not the list.
        qInstallMessageHandler(previous);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(name + ": " + g_warnings.join("; ")));
        // An empty skin file would raise no warning, so it has to be caught separately.
        QVERIFY2(!window.styleSheet().trimmed().isEmpty(), qPrintable(name));
    }
}

void TestUiServices::noticeClosesItself_data()
{
    QTest::addColumn<int>("interval");
    QTest::newRow("one second") << 1000;
    QTest::newRow("two seconds") << 2000;
}

void TestUiServices::noticeClosesItself()
{
    QFETCH(int, interval);
    QWidget owner;
    owner.show();
    QString title, text;
    int buttons = 0;
    // Fires inside ShowNotice()'s own event loop, well before the shortest interval of 1000 ms
    // ends. Capturing by reference is sound because the locals outlive the call.
    QTimer::singleShot(200, [&] {
        if (QMessageBox* box = openNotice()) {
            title = box->windowTitle();
            text = box->text();
            buttons = box->buttons().size();
        }
    });
    QElapsedTimer clock;
    clock.start();
    ShowNotice(&owner, QStringLiteral("شما بايد عدد وارد كنيد"), interval);
    const qint64 took = clock.elapsed();
    QCOMPARE(title, QStringLiteral("پيام"));
    QCOMPARE(text, QStringLiteral("شما بايد عدد وارد كنيد"));
    QCOMPARE(buttons, 1);
    // The lower bound allows for 50 ms of timer slack and the upper one for a slow machine: an
    // interval of 1000 must take from 950 to under 5000 ms.
    QVERIFY2(took >= interval - 50 && took < interval + 4000, qPrintable(QString::number(took)));
    QVERIFY(!openNotice());
}

void TestUiServices::noticeClosedEarlyByUser()
{
    QTimer::singleShot(100, [] {
        if (QMessageBox* box = openNotice())
            box->button(QMessageBox::Ok)->click();
    });
    QElapsedTimer clock;
    clock.start();
    // There is no owner here, and the interval of 2000 lies well above the 1500 checked below, so
    // passing means that the click closed the box and not the timer.
    ShowNotice(nullptr, "x", 2000);
    QVERIFY(clock.elapsed() < 1500);
}

void TestUiServices::digitFilter_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("notice");
    QTest::newRow("digit 0") << int(Qt::Key_0) << "0"
                             << "10" << false;
    QTest::newRow("digit 9") << int(Qt::Key_9) << "9"
                             << "19" << false;
    // Backspace arrives with a control character as its text. It is no digit, yet it must pass
    // without a notice, or the box could not be corrected.
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << "\b"
                               << "" << false;
    QTest::newRow("enter") << int(Qt::Key_Return) << "\r"
                           << "1" << false;
    QTest::newRow("letter") << int(Qt::Key_A) << "a"
                            << "1" << true;
    QTest::newRow("blank") << int(Qt::Key_Space) << " "
                           << "1" << true;
    QTest::newRow("minus") << int(Qt::Key_Minus) << "-"
                           << "1" << true;
    // A digit in the Unicode sense is not enough: QChar::isDigit() is true for this one and the
    // next, but both must be refused with a notice.
    QTest::newRow("persian digit") << 0x06F5 << QStringLiteral("۵") << "1" << true;
    QTest::newRow("arabic-indic digit") << 0x0665 << QStringLiteral("٥") << "1" << true;
    // A key without text enters nothing, so there is nothing to refuse and no notice.
    QTest::newRow("arrow types nothing") << int(Qt::Key_Left) << ""
                                         << "1" << false;
}

void TestUiServices::digitFilter()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(bool, notice);
    QLineEdit box;
    // Leaves room for exactly one more character after the "1" set below. setText() puts the
    // cursor at the end, so typing 0 gives "10" and not "01".
    box.setMaxLength(2);
    DigitKeyFilter::install(&box);
    box.setText("1");
    box.show();
    // Recording is on and the list emptied just before the key press, so shown() holds what this
    // press caused and nothing from an earlier row. The list is still readable after recording is
    // switched off.
    Dialogs::setRecording(true);
    Dialogs::clearShown();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&box, &press);
    Dialogs::setRecording(false);
    QCOMPARE(box.text(), expected);
    const auto shown = Dialogs::shown();
    QCOMPARE(shown.size(), notice ? 1 : 0);
    if (notice) {
        QCOMPARE(shown.first().kind, QStringLiteral("notice"));
        QCOMPARE(shown.first().title, QStringLiteral("پيام"));
        QCOMPARE(shown.first().text, QStringLiteral("شما بايد عدد وارد كنيد"));
    }
}

void TestUiServices::versionText()
{
    // Compared whole, so a change of version number must be made here too.
    QCOMPARE(VersionText(), QStringLiteral("Kelvra205 2.3"));
}

void TestUiServices::hoverButtonSwapsPictures()
{
    QWidget window;
    window.resize(300, 200);
    auto* normal = new QLabel(&window);
    auto* highlighted = new QLabel(&window);
    // Both pictures lie in the same place, so one swaps for the other under a mouse that does not
    // move.
    for (QLabel* l : {normal, highlighted})
        l->setGeometry(50, 50, 100, 40);
    // Declared after the window, so it is destroyed first, while the two labels, which the window
    // owns, still exist.
    HoverButton button(normal, highlighted, &window);
    QSignalSpy clicks(&button, &HoverButton::clicked);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(normal->isVisible() && !highlighted->isVisible());

    // The point is (5, 5) in the label, which sits at (50, 50), hence (55, 55) in the window. The
    // event is sent by hand so that the real cursor's position does not matter.
    QEnterEvent enter(QPointF(5, 5), QPointF(55, 55), QPointF(55, 55));
    QApplication::sendEvent(normal, &enter);
    QVERIFY(!normal->isVisible() && highlighted->isVisible());
    // The click goes to the highlighted picture because that is the one visible under the mouse by
    // now.
    QTest::mouseClick(highlighted, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
    QTest::mouseMove(&window, QPoint(250, 180));
    // The move is also sent straight to the window, at a point outside the pictures' 100 by 40
    // area, so the swap back does not depend on the window system reporting the cursor.
    QMouseEvent move(QEvent::MouseMove, QPointF(250, 180), QPointF(250, 180), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&window, &move);
    QVERIFY(normal->isVisible() && !highlighted->isVisible());
}

void TestUiServices::placementInTwips()
{
    QWidget parent;
    QWidget child(&parent);
    // 15 twips make a pixel here: 1500 / 15 = 100, 780 / 15 = 52, 6675 / 15 = 445 and 2895 / 15 =
    // 193. All four divide evenly, so the way back below gives the same twips.
    PlaceTwips(&child, 1500, 780, 6675, 2895);
    QCOMPARE(child.geometry(), QRect(100, 52, 445, 193));
    QCOMPARE(RectTwips(&child), QRect(1500, 780, 6675, 2895));
}

// Supplies main() with the QApplication that widgets need. The slots defined below it still run,
// since the class above already declares them.
QTEST_MAIN(TestUiServices)
// A named family the machine lacks is asked for by its first stand-in that is there; one that is there,
// or one with no stand-in there, by its own name.
void TestUiServices::fontsAskForAnInstalledFamily()
{
    const QStringList installed = QFontDatabase::families();
    QVERIFY(!installed.isEmpty());
    const QString present = installed.first();
    QFont::insertSubstitutions(QStringLiteral("Kelvra Missing Face"),
                               {QStringLiteral("Kelvra Missing Too"), present});
    QFont::insertSubstitutions(QStringLiteral("Kelvra Lone Face"), {QStringLiteral("Kelvra Missing Too")});
    QCOMPARE(Fonts::installedFamily(QStringLiteral("Kelvra Missing Face")), present);
    QCOMPARE(Fonts::installedFamily(QStringLiteral("Kelvra Lone Face")), QStringLiteral("Kelvra Lone Face"));
    QCOMPARE(Fonts::installedFamily(present), present);
    const QFont f = Fonts::font(QStringLiteral("Kelvra Missing Face"), 12, true);
    QCOMPARE(f.family(), present);
    QCOMPARE(f.pointSize(), 12);
    QVERIFY(f.bold());
}

void TestUiServices::leftToRightRunsKeepTheirOrder_data()
{
    QTest::addColumn<QString>("text");
    // True passes the whole text to LeftToRightPiece() as one name; false lets
    // IsolateLeftToRight() find the runs inside a sentence.
    QTest::addColumn<bool>("wholePiece");
    QTest::addColumn<QString>("leftPart");
    QTest::addColumn<QString>("rightPart");
    QTest::newRow("telephone") << QStringLiteral("تلفن : 000-0000000") << false << "00" << "0000000";
    QTest::newRow("numbers joined by a dash") << QStringLiteral("نسخه 2.3 - 14") << false << "2.3" << "14";
    QTest::newRow("file name with Persian words, whole")
        << QStringLiteral("در تاريخ1402.5.5 ساعت)14.05).mdbB") << true << "1402" << "mdbB";
    QTest::newRow("path in a message keeps its leading slash")
        << QStringLiteral("فايل /tmp/Back/x.mdbB پيدا نشد") << false << "/t" << "Back";
    // The left part is "+9" because drawnAt() measures between a character and the next, so both
    // should belong to the same run.
    QTest::newRow("telephone with its plus") << QStringLiteral("تلفن +98 21 555-0100") << false << "+9"
                                             << "0100";
    // This row and the next share one text and check its pieces pairwise: folder left of date, and
    // date left of time.
    QTest::newRow("Persian file name in a path: date before time")
        << QStringLiteral("/tmp/Back/در تاريخ1405.10.13 ساعت)21.30).mdbB") << true << "1405" << "21.30";
    QTest::newRow("Persian file name in a path: folder before date")
        << QStringLiteral("/tmp/Back/در تاريخ1405.10.13 ساعت)21.30).mdbB") << true << "Back" << "1405";
    // This text already carries isolating marks, and isolating it again must not upset the order.
    // It is also why the comparison strips the marks from both sides.
    QTest::newRow("path isolated before, in a message")
        << (QStringLiteral("اشکال در ") + LeftToRightPiece(QStringLiteral("/tmp/در تاريخ1405.1.1.mdbB")) +
            QStringLiteral(" پيدا نشد"))
        << false << "/t" << "1405";
}

// What a reader sees: the left part of a number, address or name is drawn left of its right part.
void TestUiServices::leftToRightRunsKeepTheirOrder()
{
    QFETCH(QString, text);
    QFETCH(bool, wholePiece);
    QFETCH(QString, leftPart);
    QFETCH(QString, rightPart);
    const QString drawn = wholePiece ? LeftToRightPiece(text) : IsolateLeftToRight(text);
    // First occurrence for the left part, last for the right. In the telephone row "00" is found
    // at the start of 000, and "0000000" after the dash.
    const int left = drawn.indexOf(leftPart);
    const int right = drawn.lastIndexOf(rightPart);
    QVERIFY(left >= 0 && right >= 0);
    QVERIFY2(drawnAt(drawn, left) < drawnAt(drawn, right),
             qPrintable(QStringLiteral("%1 drawn right of %2").arg(leftPart, rightPart)));
    // Only the isolating marks are added.
    QCOMPARE(WithoutIsolates(drawn), WithoutIsolates(text));
    // Text without such runs, or that is one run alone, is left alone.
    QCOMPARE(IsolateLeftToRight(QStringLiteral("1402/08/05")), QStringLiteral("1402/08/05"));
    QCOMPARE(IsolateLeftToRight(QStringLiteral("آيا ميخواهيد اطلاعات را بازيابي کنيد؟")),
             QStringLiteral("آيا ميخواهيد اطلاعات را بازيابي کنيد؟"));
}

void TestUiServices::leftToRightLabelDrawsIsolatedRuns()
{
    const QString phone = QStringLiteral("تلفن : 000-0000000");
    // Takes over the label and deletes it after drawing. Font, size, direction and alignment are
    // the same for every label, so two images can differ only through the label's class or its
    // text.
    const auto drawn = [](QLabel* label, const QString& text) {
        label->setText(text);
        label->setLayoutDirection(Qt::RightToLeft);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setFont(Fonts::font(Fonts::Arial, 14, true));
        label->resize(300, 40);
        const QImage image = label->grab().toImage();
        delete label;
        return image;
    };
    const QImage isolated = drawn(new LeftToRightLabel, phone);
    QCOMPARE(isolated, drawn(new QLabel, IsolateLeftToRight(phone)));
    // Without this the equality above would prove little, since isolating might have changed
    // nothing visible.
    QVERIFY(isolated != drawn(new QLabel, phone));
    LeftToRightLabel label;
    label.setText(phone);
    // The marks are for drawing alone; text() gives back what was set.
    QCOMPARE(label.text(), phone);
}

// Exports and reports open where this user last saved one of them, each kind its own folder, kept in the
// user's settings; a dialog without a name to remember by opens where it is told (the backup window's Back).
void TestUiServices::fileDialogsKeepTheUsersLastFolder()
{
    ProgramFolder folder(ProgramFolder::NoSkins, false);
    QVERIFY(QDir().mkpath("out/lists"));
    const QString lists = QDir::current().absoluteFilePath("out/lists");
    const QString documents = QDir::current().absoluteFilePath("Documents");
    Dialogs::setRecording(true);
    // Gives the folder a dialog opened in, which is the recorded text up to its first '|'. The
    // answer is what the user picks, so it shows only in the next call; an empty one is a cancel.
    // With nothing recorded, value(0) gives an empty entry and the comparison fails instead of
    // crashing.
    const auto openedIn = [](const FileDialogSetup& setup, const QString& answer) {
        Dialogs::clearShown();
        Dialogs::setNextFileName(answer);
        (void)Dialogs::saveFileName(nullptr, setup);
        return Dialogs::shown().value(0).text.section(QLatin1Char('|'), 0, 0);
    };
    const FileDialogSetup exports{QStringLiteral("خروجي"), documents, QStringLiteral("Kelvra.csv"),
                                  QStringLiteral("CSV (*.csv)"), QStringLiteral("exports")};
    const FileDialogSetup reports{QStringLiteral("PDF"), documents, QStringLiteral("r.pdf"), QStringLiteral("PDF (*.pdf)"),
                                  QStringLiteral("reports")};
    // No Documents folder: the home folder, never a folder that is not there.
    QCOMPARE(openedIn(exports, lists + "/a.csv"), QDir::homePath());
    QCOMPARE(openedIn(exports, QString()), lists); // cancelled: the folder stays
    QCOMPARE(openedIn(exports, lists + "/b.csv"), lists);
    // The exports' folder is already remembered, but reports have none of their own yet and still
    // start from home.
    QCOMPARE(openedIn(reports, QString()), QDir::homePath());
    QVERIFY(QDir().mkpath("Documents"));
    // Nothing was remembered from the cancelled dialog before, so the Documents folder is used as
    // soon as it exists.
    QCOMPARE(openedIn(reports, QString()), documents);
    // Where it is kept: the user's own settings.
    const QSettings user(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelvra"),
                         QStringLiteral("Kelvra-user"));
    QCOMPARE(user.value("folders/exports").toString(), lists);
    // The settings file lies below the current folder, so the test does not write into the real
    // user's settings.
    QVERIFY(user.fileName().startsWith(QDir::current().absolutePath()));
    // The last field, the name to remember by, is left out, so the file picked in the first call
    // below does not move the second one away from Back.
    const FileDialogSetup backup{QStringLiteral("b"), QStringLiteral("Back"), QStringLiteral("x.mdbB"),
                                 QStringLiteral("Database Backup (*.mdbB)")};
    QCOMPARE(openedIn(backup, lists + "/c.mdbB"), QStringLiteral("Back"));
    QCOMPARE(openedIn(backup, QString()), QStringLiteral("Back"));
    Dialogs::setRecording(false);
}

#include "test_uiservices.moc"
