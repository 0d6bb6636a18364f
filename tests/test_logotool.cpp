/*
 * Drives the logo tool's window by clicking its own buttons, then reads the database file over a
 * separate connection, so a store counts only once it has reached the file. Dialogs are recorded
 * rather than shown between init() and cleanup(): choose() queues the path the next file dialog
 * answers with, and messages() lists what the tool said. The lock tests start this same executable
 * a second time with --hold-lock, and main() sends that run to holdLock() instead of the tests.
 */
#include "Catalogue.h"
#include "Child.h"
#include "Database.h"
#include "Dialogs.h"
#include "DrawnOrder.h"
#include "FieldBinding.h"
#include "Frmpicture.h"
#include "LeftToRight.h"
#include "Logo.h"
#include "Placement.h"
#include "ProgramFolder.h"
#include "TableView.h"
#include "TestPictures.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QAbstractItemView>
#include <QFileDialog>
#include <QLineEdit>
#include <QImageWriter>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QtTest>

#include <cstdio>
#include <cstdlib>

using namespace TestPictures;

namespace {
// Expected when a store finds nothing chosen. Comparisons go by code point, and the word is
// spelled with the Arabic yeh, so retyping it with the Persian yeh would fail the tests though it
// looks alike.
const QString Pick = QStringLiteral("يک تصوير انتخاب کنيد");
const QString Done = QStringLiteral("آرم با موفقيت ذخيره شد");

// Makes missing parent folders and truncates a file that exists, so tests also call it to replace
// a picture already chosen. It ends the run with qFatal because QVERIFY cannot be used in a
// function that returns a value.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Closed by its destructor on return, so the buffered bytes are in the file before the caller
    // clicks anything.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Filled by position in rows(), so the order of the fields has to follow the columns of its
// SELECT.
struct Row
{
    QVariant ch1;
    QByteArray logo;
    // Kept apart from the bytes because toByteArray() gives an empty array both for NULL and for a
    // blob of no length.
    bool logoNull = true;
};

// The rows of the display-options table as another program reads them.
QList<Row> rows(const QString& file)
{
    QList<Row> out;
    // A random name keeps this connection from replacing one that a window or a TableView under
    // test still has open.
    const QString name = QUuid::createUuid().toString();
    {
        // The inner block destroys the query and the connection object before removeDatabase(),
        // which otherwise warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (!db.open())
            qFatal("cannot open %s", qPrintable(file));
        QSqlQuery q(db);
        // SQLite creates a missing file on opening, so a wrong path shows up only here, where
        // there is no table Test. Ordering by rowid gives at(0) a fixed meaning.
        if (!q.exec(QStringLiteral("SELECT ch1, Establishment_Logo FROM Test ORDER BY rowid")))
            qFatal("cannot read %s", qPrintable(file));
        while (q.next())
            out.push_back({q.value(0), q.value(1).toByteArray(), q.value(1).isNull()});
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// An empty path stands for a cancelled dialog. The path must be queued before the click, since the
// dialog is asked for and answered inside it.
void choose(Frmpicture* w, const QString& path)
{
    Dialogs::setNextFileName(path);
    child<QPushButton>(w, "cmdselectlogo")->click();
}

// click() runs the handler before it returns, so messages and the stored row can be checked on the
// next line. With the database locked, the call lasts as long as the tool waits.
void store(Frmpicture* w)
{
    child<QPushButton>(w, "cmdstore")->click();
}

// Null when nothing is shown. The pixmap comes by value, so one taken earlier keeps its picture
// when the label changes.
QPixmap preview(Frmpicture* w)
{
    return child<QLabel>(w, "Image1")->pixmap();
}

// Counts file dialogs as well as messages. With nothing recorded it gives an empty entry, so a
// comparison fails instead of reading past an empty list.
Dialogs::Shown lastShown()
{
    const QList<Dialogs::Shown> all = Dialogs::shown();
    return all.isEmpty() ? Dialogs::Shown{} : all.constLast();
}

// Leaves out the file dialogs, so choices do not disturb the count: one choose() and one
// successful store() record two entries, of which this returns one.
QStringList messages()
{
    QStringList out;
    for (const Dialogs::Shown& s : Dialogs::shown()) {
        if (s.kind == "message")
            out << s.text;
    }
    return out;
}

// Started as a second program: takes the write lock of a database file, says "locked", holds it for ms
// milliseconds and commits a change of its own, as Kelvra committing its logo flag would.
int holdLock(const QString& file, int ms)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        db.setDatabaseName(file);
        // Each failing step has its own exit code: 2 for opening, 3 for taking the lock or
        // changing the row, 4 for the commit. The waiting test checks for 0.
        if (!db.open())
            return 2;
        QSqlQuery q(db);
        // EXCLUSIVE takes the lock at once rather than at the first write. The UPDATE stays
        // uncommitted until the sleep is over, so a holder killed before then leaves ch1 as it
        // was.
        if (!q.exec(QStringLiteral("BEGIN EXCLUSIVE")) || !q.exec(QStringLiteral("UPDATE Test SET ch1=1")))
            return 3;
        std::printf("locked\n");
        // Output to a pipe is buffered in blocks. Without the flush the parent would read "locked"
        // only when this process ends and the lock is gone.
        std::fflush(stdout);
        // Holding the lock for a while is this helper's whole job.
        QThread::msleep(ms);
        if (!q.exec(QStringLiteral("COMMIT")))
            return 4;
        std::printf("released\n");
        std::fflush(stdout);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    return 0;
}

// Owns the second process, so the lock can last no longer than this object. Construction does not
// wait for the lock: poll locked() until it is true before relying on it.
class LockHolder
{
public:
    LockHolder(const QString& file, int ms)
    {
        // Together with the program's name this makes the four arguments main() tests for; file
        // and milliseconds must stay in this order.
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--hold-lock"), file, QString::number(ms)});
    }
    ~LockHolder()
    {
        // A holder that has already committed and exited is left alone; one still sleeping is
        // killed. Waiting for its end matters, because the system drops its file lock only then
        // and the next statement may need the database.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    // Adds whatever has arrived since the last call, because a line may come in pieces, such as
    // "loc" and then "ked\n". Once true it stays true, even after the lock is released, so it
    // tells that the lock was taken and not that it is still held.
    bool locked()
    {
        m_said += m_process.readAllStandardOutput();
        return m_said.contains("locked\n");
    }
    // Lets a test wait for the holder's own end and read its exit code.
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_said;
};
} // namespace

// Qt Test runs the private slots in the order declared and feeds each one from the _data slot of
// the same name, if there is one. init() and cleanup() run around every row, not just every
// function. The class has no fields: what outlives a test lies in Dialogs and in the open database
// connections.
class TestLogotool : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void signatures_data();
    void signatures();
    void windowAsLaidOut();
    void dialogFilterAndEarlierChoice();
    void storeIntoEmptyTableAddsRow();
    void storedPictureComesBackWholeAndShows_data();
    void storedPictureComesBackWholeAndShows();
    void storeWithoutPicture();
    void refusedChoiceLeavesNothingToStore_data();
    void refusedChoiceLeavesNothingToStore();
    void fileChangedAfterChoosing_data();
    void fileChangedAfterChoosing();
    void cutShortRefusedWhenChosenAndWhenStored_data();
    void cutShortRefusedWhenChosenAndWhenStored();
    void bytesAfterThePictureEndAreNoFault_data();
    void bytesAfterThePictureEndAreNoFault();
    void storesTheBytesItDecoded();
    void largePictureStoredWhole();
    void persianPathWithSpaces();
    void databaseMissingOrForeign_data();
    void databaseMissingOrForeign();
    void flagTickedAfterStoreKeepsNewLogo();
    void waitsForAnotherProgramsLock();
    void saysSoWhenLockIsNeverReleased();
    void realDialogsWired();
    void exitEndsAtOnce();
    void programNamesMissingDatabase();
};

// Recording has to be on before a window is built, since the constructor itself reports a database
// it cannot use.
void TestLogotool::init()
{
    Dialogs::setRecording(true);
    Dialogs::clearShown();
}

// Runs also after a failed check has left the test early, so no recorded entry or queued mode
// leaks into the next one.
void TestLogotool::cleanup()
{
    Dialogs::setRecording(false);
    Dialogs::clearShown();
}

void TestLogotool::signatures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The enum travels as an int, so the column needs no metatype of its own.
    QTest::addColumn<int>("format");
    using F = Logo::Format;
    QTest::newRow("bmp") << picture("bmp") << int(F::Bmp);
    QTest::newRow("ico") << picture("ico") << int(F::Ico);
    QTest::newRow("jpeg") << picture("jpg") << int(F::Jpeg);
    QTest::newRow("gif") << picture("gif") << int(F::Gif);
    QTest::newRow("png") << picture("png") << int(F::Unknown);
    QTest::newRow("text") << QByteArray("This is a letter, not a picture.\n") << int(F::Unknown);
    QTest::newRow("text starting BM")
        << QByteArray("BMW service due in May, the clinic car.\n") << int(F::Unknown);
    // Byte 2 holds the type: 1 for an icon, 2 for a cursor, as here. The length 8 must be given,
    // because without it the array would end at the first zero byte and be empty, repeating the
    // row below.
    QTest::newRow("cursor, not icon") << QByteArray("\0\0\2\0\1\0\20\20", 8) << int(F::Unknown);
    QTest::newRow("empty") << QByteArray() << int(F::Unknown);
    // The two bytes that open a JPEG are not enough by themselves to count as one.
    QTest::newRow("jpeg cut short") << QByteArray("\xFF\xD8", 2) << int(F::Unknown);
}

void TestLogotool::signatures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, format);
    QCOMPARE(int(Logo::FormatOf(bytes)), format);
}

void TestLogotool::windowAsLaidOut()
{
    ProgramFolder folder;
    // The starting point for the counts below; a connection left open by an earlier test fails
    // here rather than further down.
    QCOMPARE(Database::openCount(), 0);
    // On the heap so that it can be deleted before the last check, which wants the connection
    // closed with the window.
    auto* w = new Frmpicture(folder.path());
    // Opened with the window, without a word while the file is there (Kelvra spells it sample.mdb).
    QCOMPARE(Database::openCount(), 1);
    QVERIFY(Dialogs::shown().isEmpty());

    QVERIFY(w->windowTitle().isEmpty());
    QVERIFY(!w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(w->minimumSize(), w->maximumSize());
    // A twip is 1/1440 inch, so at 96 dots per inch 15 of them make a pixel: 4785 by 3225 is 319
    // by 215 pixels, and the preview's 2805 by 2205 is 187 by 147.
    QCOMPARE(RectTwips(w).size(), QSize(4785, 3225));
    const QColor grey = w->palette().color(QPalette::Window);
    // Any neutral grey from 192 to 254 passes, so the test does not hang on the exact shade of one
    // style.
    QVERIFY(grey.red() == grey.green() && grey.green() == grey.blue() && grey.red() >= 192 &&
            grey.red() < 255);

    auto* image = child<QLabel>(w, "Image1");
    QCOMPARE(RectTwips(image).size(), QSize(2805, 2205));
    QVERIFY(image->pixmap().isNull());
    // Holds the bottom edge of the button before. It starts at -1 so that a first button at y = 0
    // still counts as below it.
    int top = -1;
    for (auto [name, caption] : {std::pair{"cmdselectlogo", "انتخاب آرم"}, std::pair{"cmdstore", "ذخيره"},
                                 std::pair{"cmdexit", "خروج"}}) {
        auto* b = child<QPushButton>(w, name);
        QCOMPARE(b->text(), QString::fromUtf8(caption));
        // On the right of the preview, one above the other.
        QVERIFY(b->geometry().left() > image->geometry().right());
        QVERIFY(b->geometry().top() > top);
        top = b->geometry().bottom();
    }

    // The picture is stretched to the preview, whatever its own size.
    choose(w, writeFile(folder.file("pictures/wide.jpg"), encoded(drawing(QSize(400, 30)), "JPG")));
    // 400 by 30 is far from the label's proportions, so equal sizes mean that the picture was
    // stretched and not fitted inside.
    QCOMPARE(preview(w).size(), image->size());

    store(w);
    // Still one: the store went through the connection opened with the window.
    QCOMPARE(Database::openCount(), 1);
    delete w;
    QCOMPARE(Database::openCount(), 0);
}

void TestLogotool::dialogFilterAndEarlierChoice()
{
    ProgramFolder folder;
    Frmpicture w(folder.path());
    const QString first = writeFile(folder.file("pictures/first.jpg"), picture("jpg"));
    // Qt reads the patterns from the last pair of parentheses, separated by spaces. The first
    // pair, with semicolons, is only part of the name shown.
    const QString filter = QStringLiteral("Pictures (*.bmp;*.ico;*.jpg;*.gif) (*.bmp *.ico *.jpg *.gif)");
    QCOMPARE(Logo::QtFilter(Logo::PictureFilter), filter);

    // Cancelled before any choice: nothing chosen, nothing shown.
    choose(&w, QString());
    QCOMPARE(lastShown().kind, QStringLiteral("open"));
    // The record reads folder|path|filter. Before any choice the first two are empty, which leaves
    // the two bars.
    QCOMPARE(lastShown().text, QStringLiteral("||") + filter);
    QVERIFY(w.chosenPath().isEmpty());
    QVERIFY(preview(&w).isNull());

    choose(&w, first);
    QCOMPARE(w.chosenPath(), first);
    // Kept as an image because QPixmap has no comparison of its contents.
    const QImage shown = preview(&w).toImage();
    QVERIFY(!shown.isNull());

    // Cancelled later: the dialog offered the earlier choice, which stays chosen and shown.
    choose(&w, QString());
    QCOMPARE(lastShown().text, QFileInfo(first).absolutePath() + "|" + first + "|" + filter);
    QCOMPARE(w.chosenPath(), first);
    QCOMPARE(preview(&w).toImage(), shown);
    QVERIFY(messages().isEmpty());

    store(&w);
    // Three file dialogs were recorded as well, but messages() passes over them.
    QCOMPARE(messages(), QStringList{Done});
    QCOMPARE(rows(folder.file("sample.mdb")).value(0).logo, picture("jpg"));
}

void TestLogotool::storeIntoEmptyTableAddsRow()
{
    ProgramFolder folder;
    const QString db = folder.file("sample.mdb");
    // Removing the row forces the store to insert one; the other tests start with a row to update.
    QVERIFY(ProgramFolder::exec(db, "DELETE FROM Test"));
    Frmpicture w(folder.path());
    choose(&w, writeFile(folder.file("logo.jpg"), picture("jpg")));
    store(&w);
    QCOMPARE(lastShown().title, QStringLiteral("logoedit"));
    QCOMPARE(lastShown().text, Done);
    const QList<Row> stored = rows(db);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.at(0).logo, picture("jpg"));
    // toInt() gives 0 for NULL too, so this asks only that the new row does not switch the logo
    // on.
    QCOMPARE(stored.at(0).ch1.toInt(), 0);

    // The next store edits that row rather than adding another.
    store(&w);
    QCOMPARE(rows(db).size(), 1);
}

void TestLogotool::storedPictureComesBackWholeAndShows_data()
{
    QTest::addColumn<QString>("format");
    for (const char* f : {"bmp", "ico", "jpg", "gif"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

void TestLogotool::storedPictureComesBackWholeAndShows()
{
    QFETCH(QString, format);
    ProgramFolder folder;
    const QString db = folder.file("sample.mdb");
    // The row as Kelvra left it: the logo shown, an earlier and larger logo stored.
    QVERIFY(ProgramFolder::exec(db, "UPDATE Test SET ch1=1, Establishment_Logo=randomblob(50000)"));
    QSize size;
    const QByteArray bytes = picture(format, &size);
    const QString file = writeFile(folder.file("logo." + format), bytes);

    Frmpicture w(folder.path());
    choose(&w, file);
    QVERIFY(!preview(&w).isNull());
    store(&w);
    store(&w);
    QCOMPARE(messages(), (QStringList{Done, Done}));
    // One row, its flag as it was, and exactly the file's bytes once: no wrapper, no second copy.
    const QList<Row> stored = rows(db);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.at(0).ch1.toInt(), 1);
    QCOMPARE(stored.at(0).logo, bytes);
    // For a BLOB length() counts bytes, for TEXT it counts characters and stops at the first zero.
    // A logo stored as text would therefore give another number.
    QCOMPARE(ProgramFolder::column(db, "SELECT length(Establishment_Logo) FROM Test"),
             QStringList{QString::number(bytes.size())});

    // Kelvra shows it through its picture binding on the display-options row.
    TableView view(DbFiles::Display, "Test");
    QVERIFY(view.open());
    QLabel label;
    QVERIFY(BindPicture(&view, &label, "Establishment_Logo"));
    // Here the picture has its own size, which picture() reported through its second argument, and
    // not that of the tool's preview.
    QCOMPARE(label.pixmap().size(), size);
}

void TestLogotool::storeWithoutPicture()
{
    ProgramFolder folder;
    const QString db = folder.file("sample.mdb");
    Frmpicture w(folder.path());
    store(&w);
    // Counts every entry, so a file dialog opened by the store itself would fail here too.
    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(lastShown().kind, QStringLiteral("message"));
    QCOMPARE(lastShown().title, QStringLiteral("logoedit"));
    QCOMPARE(lastShown().text, Pick);
    QVERIFY(rows(db).at(0).logoNull);
}

void TestLogotool::refusedChoiceLeavesNothingToStore_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // The bytes decide, not the name: a PNG is a sound picture but not one of the four formats.
    QTest::newRow("png named .jpg") << "logo.jpg" << picture("png");
    QTest::newRow("pdf named .jpg") << "logo.jpg" << QByteArray("%PDF-1.4\n1 0 obj\n<<>>\nendobj\n%%EOF\n");
    QTest::newRow("text named .jpg") << "logo.jpg" << QByteArray("Clinic address: 1 Sample Street\n");
    // Four signature bytes and the seven letters of "garbage" make 11. The beginning looks like a
    // JPEG, so the refusal has to come from failing to read a picture.
    QTest::newRow("jpeg signature, no picture") << "broken.jpg" << QByteArray("\xFF\xD8\xFF\xE0garbage", 11);
    QTest::newRow("jpeg cut short") << "cut.jpg" << picture("jpg").left(picture("jpg").size() / 2);
    QTest::newRow("empty file") << "empty.gif" << QByteArray();
    // A folder named like a picture cannot be read as a file, not even by root.
    QTest::newRow("unreadable") << "folder.bmp" << QByteArray();
}

void TestLogotool::refusedChoiceLeavesNothingToStore()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    ProgramFolder folder;
    const QString db = folder.file("sample.mdb");
    const QString earlier = writeFile(folder.file("earlier.gif"), picture("gif"));
    QString bad = folder.file("chosen/" + name);
    // The row's empty bytes are not used for this name; a folder is made in place of the file.
    if (name == "folder.bmp")
        QVERIFY(QDir().mkpath(bad));
    else
        writeFile(bad, bytes);

    // A good picture is chosen and stored first, so the refused one has a choice, a preview and a
    // stored logo that it could wrongly leave or change.
    Frmpicture w(folder.path());
    choose(&w, earlier);
    store(&w);
    QCOMPARE(messages(), QStringList{Done});
    // Drops the message of the good store, so that at(0) below is the refusal.
    Dialogs::clearShown();

    choose(&w, bad);
    QCOMPARE(messages().size(), 1);
    QVERIFY2(WithoutIsolates(messages().at(0)).contains(QDir::toNativeSeparators(bad)), qPrintable(messages().at(0)));
    // The path reads from its leading "/" among the Persian words.
    QVERIFY2(DrawnOrder::readsLeftToRight(messages().at(0), QDir::toNativeSeparators(bad)),
             qPrintable(messages().at(0)));
    QCOMPARE(lastShown().title, QStringLiteral("logoedit"));
    // Not taken, and nothing else is chosen in its place: the preview is empty and a store asks for a
    // picture, as before any choice, leaving the stored logo as it was.
    QVERIFY(w.chosenPath().isEmpty());
    QVERIFY(preview(&w).isNull());
    store(&w);
    QCOMPARE(lastShown().text, Pick);
    QVERIFY(!messages().contains(Done));
    QCOMPARE(rows(db).at(0).logo, picture("gif"));
}

void TestLogotool::fileChangedAfterChoosing_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::newRow("replaced by a png") << false;
    QTest::newRow("deleted") << true;
}

void TestLogotool::fileChangedAfterChoosing()
{
    QFETCH(bool, deleted);
    ProgramFolder folder;
    const QString db = folder.file("sample.mdb");
    // The hex spells "GIF89a", a six-byte marker that the check after the failed store can compare
    // directly.
    QVERIFY(ProgramFolder::exec(db, "UPDATE Test SET Establishment_Logo=x'474946383961'"));
    const QString file = writeFile(folder.file("logo.bmp"), picture("bmp"));
    Frmpicture w(folder.path());
    choose(&w, file);
    // Either way the chosen path stays the same; only what lies there changes, which the tool can
    // notice only by reading the file again when it stores.
    if (deleted)
        QVERIFY(QFile::remove(file));
    else
        writeFile(file, picture("png"));
    store(&w);
    QCOMPARE(messages().size(), 1);
    QVERIFY(WithoutIsolates(messages().at(0)).contains(QDir::toNativeSeparators(file)));
    QVERIFY(!messages().contains(Done));
    QCOMPARE(rows(db).at(0).logo, QByteArray("GIF89a"));

    // Still usable: a good file stores.
    writeFile(file, picture("bmp"));
    // No new choose() is needed: a failed store keeps the path, unlike a refused choice, which
    // clears it.
    store(&w);
    QCOMPARE(lastShown().text, Done);
    QCOMPARE(rows(db).at(0).logo, picture("bmp"));
}

void TestLogotool::cutShortRefusedWhenChosenAndWhenStored_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("whole");
    QTest::addColumn<QByteArray>("cut");
    for (const char* f : {"bmp", "ico", "jpg", "gif"}) {
        const QByteArray bytes = picture(f);
        // Without its end marker (JPEG, GIF) or its last pixel byte (BMP, ICO).
        QTest::addRow("%s without its last byte", f) << QString::fromLatin1(f) << bytes << bytes.chopped(1);
        // The multiplication comes first, since 4 / 5 alone is 0 in whole numbers. Of 1000 bytes
        // 800 remain.
        QTest::addRow("%s cut inside the picture", f)
            << QString::fromLatin1(f) << bytes << bytes.left(bytes.size() * 4 / 5);
    }
    // The reader shows an icon's first image; the file is no less cut short when a later one is.
    const QByteArray twoImages = icon({drawing(), drawing(QSize(16, 16))});
    // The missing 40 bytes come off the end, from the second image, so the first one still
    // decodes.
    QTest::newRow("ico of two images, the second cut") << "ico" << twoImages << twoImages.chopped(40);
    // A progressive JPEG is read scan by scan: what arrives of it would show as a blurred whole.
    QByteArray progressive;
    {
        // The writer and the buffer are gone at the end of this block, before the finished bytes
        // are measured and cut.
        QBuffer buffer(&progressive);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        QVERIFY(writer.write(drawing(QSize(160, 120))));
    }
    QTest::newRow("progressive jpg cut inside")
        << "jpg" << progressive << progressive.left(progressive.size() * 3 / 4);
}

void TestLogotool::cutShortRefusedWhenChosenAndWhenStored()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, whole);
    QFETCH(QByteArray, cut);
    ProgramFolder folder;
    const QString db = folder.file("sample.mdb");
    const QByteArray earlier = encoded(drawing(QSize(16, 16)), "BMP");
    // As a hex literal the picture needs no quoting inside the SQL text.
    QVERIFY(ProgramFolder::exec(db, "UPDATE Test SET Establishment_Logo=x'" + earlier.toHex() + "'"));
    const QString file = writeFile(folder.file("logo." + format), cut);

    // When chosen: refused, nothing shown, nothing chosen.
    Frmpicture w(folder.path());
    choose(&w, file);
    QCOMPARE(messages().size(), 1);
    // Kept to be compared word for word with the message of the later store, which names the same
    // path.
    const QString refusal = messages().at(0);
    QVERIFY2(WithoutIsolates(refusal).contains(QDir::toNativeSeparators(file)), qPrintable(refusal));
    QVERIFY(preview(&w).isNull());
    QVERIFY(w.chosenPath().isEmpty());

    // When stored: the whole file was chosen, then cut short on disk. The same words, the earlier logo kept.
    writeFile(file, whole);
    choose(&w, file);
    // Still one, so choosing the whole file brought no complaint and the next message can come
    // only from the store.
    QCOMPARE(messages().size(), 1);
    writeFile(file, cut);
    store(&w);
    QCOMPARE(messages(), (QStringList{refusal, refusal}));
    QCOMPARE(rows(db).at(0).logo, earlier);
}

void TestLogotool::bytesAfterThePictureEndAreNoFault_data()
{
    QTest::addColumn<QString>("format");
    // Some cameras and editors leave data after the end marker; the picture itself is whole.
    for (const char* f : {"jpg", "gif"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

void TestLogotool::bytesAfterThePictureEndAreNoFault()
{
    QFETCH(QString, format);
    ProgramFolder folder;
    // 300 zero bytes and a short text follow the end marker. The last check compares all of it, so
    // the tail must be stored and not trimmed off.
    const QByteArray bytes = picture(format) + QByteArray(300, '\0') + "trailing note";
    Frmpicture w(folder.path());
    choose(&w, writeFile(folder.file("logo." + format), bytes));
    store(&w);
    QCOMPARE(messages(), QStringList{Done});
    QCOMPARE(rows(folder.file("sample.mdb")).at(0).logo, bytes);
}

void TestLogotool::storesTheBytesItDecoded()
{
    ProgramFolder folder;
    const QString file = writeFile(folder.file("logo.bmp"), picture("bmp"));
    Frmpicture w(folder.path());
    choose(&w, file);
    const QImage chosen = preview(&w).toImage();

    // Replaced on disk by another sound picture: what is stored is that picture, read once, and the preview
    // shows the very bytes stored, not the picture chosen earlier.
    const QByteArray other = picture("gif");
    writeFile(file, other);
    store(&w);
    QCOMPARE(messages(), QStringList{Done});
    QCOMPARE(rows(folder.file("sample.mdb")).at(0).logo, other);
    const QImage shown = preview(&w).toImage();
    // Shows that the preview did change; otherwise the comparison below could not tell the new
    // picture from the old.
    QVERIFY(shown != chosen);
    const ResultOf<QImage> decoded = Logo::Preview(other, shown.size(), file);
    QVERIFY(decoded);
    // The expected image goes through QPixmap and back, as the shown one did, so both have had the
    // same conversion of pixel format.
    QCOMPARE(shown, QPixmap::fromImage(decoded.value()).toImage());
}

void TestLogotool::largePictureStoredWhole()
{
    ProgramFolder folder;
    // About 20 MB: a 24-bit BMP of 2600 by 2600 pixels.
    QImage big(2600, 2600, QImage::Format_RGB888);
    big.fill(QColor(0x30, 0x60, 0x90));
    const QByteArray bytes = encoded(big, "BMP");
    // A row takes 2600 * 3 = 7800 bytes, a multiple of 4 and so without padding; 2600 rows make
    // 20,280,000 bytes and the header comes on top.
    QVERIFY(bytes.size() > 20'000'000);
    const QString file = writeFile(folder.file("scan.bmp"), bytes);
    Frmpicture w(folder.path());
    choose(&w, file);
    QCOMPARE(preview(&w).size(), child<QLabel>(&w, "Image1")->size());
    store(&w);
    QCOMPARE(lastShown().text, Done);
    QVERIFY(rows(folder.file("sample.mdb")).at(0).logo == bytes);
}

void TestLogotool::persianPathWithSpaces()
{
    ProgramFolder scratch;
    const QString program = scratch.file("پوشه برنامه کلينيک");
    QVERIFY(QDir().mkpath(program));
    // The copy is spelled Sample.mdb while the other tests use sample.mdb. The tool has to find
    // both, also where file names are case-sensitive.
    QVERIFY(QFile::copy(scratch.file("sample.mdb"), program + "/Sample.mdb"));
    const QByteArray bytes = picture("jpg");
    const QString file = writeFile(scratch.file("تصاوير آرم/آرم کلينيک ما.jpg"), bytes);
    Frmpicture w(program);
    QVERIFY(Dialogs::shown().isEmpty());
    choose(&w, file);
    store(&w);
    QCOMPARE(messages(), QStringList{Done});
    QCOMPARE(rows(program + "/Sample.mdb").at(0).logo, bytes);
}

void TestLogotool::databaseMissingOrForeign_data()
{
    QTest::addColumn<QByteArray>("content");
    // Empty content means that no file is written at all, not that an empty one is.
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("a letter named Sample.mdb") << QByteArray("Dear clinic, this is not a database.\n");
}

void TestLogotool::databaseMissingOrForeign()
{
    QFETCH(QByteArray, content);
    QTemporaryDir folder;
    const QString db = folder.path() + "/Sample.mdb";
    if (!content.isEmpty())
        writeFile(db, content);
    Frmpicture w(folder.path());
    // Said by the constructor, before anything is clicked.
    QCOMPARE(messages().size(), 1);
    QVERIFY2(WithoutIsolates(messages().at(0)).contains(QDir::toNativeSeparators(db)),
             qPrintable(messages().at(0)));
    QCOMPARE(lastShown().title, QStringLiteral("logoedit"));

    // The window stays usable and says the same on every store, but never makes or touches the file.
    choose(&w, writeFile(folder.path() + "/pictures/logo.jpg", picture("jpg")));
    store(&w);
    QCOMPARE(messages().size(), 2);
    QCOMPARE(messages().at(1), messages().at(0));
    if (content.isEmpty()) {
        // Only files are listed, so the pictures folder made above does not count. SQLite would
        // create a missing database on opening it, and that file would appear here.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{});
    } else {
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"Sample.mdb"});
        QFile f(db);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }
}

void TestLogotool::flagTickedAfterStoreKeepsNewLogo()
{
    ProgramFolder folder;
    const QString db = folder.file("sample.mdb");
    // Kelvra's settings panel, open on the same row since before the store.
    TableView kelvra(DbFiles::Display, "Test");
    // Opened before the store, so this view read the row while it still had no new logo.
    QVERIFY(kelvra.open());
    QCheckBox Check1;
    QVERIFY(Bind(&kelvra, &Check1, "ch1"));

    Frmpicture w(folder.path());
    const QByteArray bytes = picture("ico");
    choose(&w, writeFile(folder.file("logo.ico"), bytes));
    store(&w);
    QCOMPARE(lastShown().text, Done);

    Check1.setChecked(true);
    // The commit may write only what changed. Writing back the whole row as this view read it
    // would undo the logo just stored.
    QVERIFY(kelvra.commit());
    const QList<Row> stored = rows(db);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.at(0).ch1.toInt(), 1);
    QCOMPARE(stored.at(0).logo, bytes);
}

void TestLogotool::waitsForAnotherProgramsLock()
{
    ProgramFolder folder;
    const QString db = folder.file("sample.mdb");
    const QByteArray bytes = picture("gif");
    Frmpicture w(folder.path());
    choose(&w, writeFile(folder.file("logo.gif"), bytes));

    // The 1500 ms begin when the holder has the lock, not when it is started, so a slow start does
    // not shorten them.
    LockHolder kelvra(db, 1500);
    QTRY_VERIFY_WITH_TIMEOUT(kelvra.locked(), 20000);
    // Clicked while the lock is held, so the one message expected, that of success, can come only
    // after waiting it out.
    store(&w);
    QCOMPARE(messages(), QStringList{Done});
    QVERIFY(kelvra.process().waitForFinished(20000));
    QCOMPARE(kelvra.process().exitCode(), 0);
    // Both writes landed: the other program's flag and the tool's logo.
    const QList<Row> stored = rows(db);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.at(0).ch1.toInt(), 1);
    QCOMPARE(stored.at(0).logo, bytes);
}

void TestLogotool::saysSoWhenLockIsNeverReleased()
{
    ProgramFolder folder;
    const QString db = folder.file("sample.mdb");
    const QByteArray bytes = picture("bmp");
    Frmpicture w(folder.path());
    choose(&w, writeFile(folder.file("logo.bmp"), bytes));
    {
        // Two minutes, so that the tool gives up first. Should it wait longer, the holder would
        // commit and the flag checked at the end would be 1.
        LockHolder kelvra(db, 120000);
        QTRY_VERIFY_WITH_TIMEOUT(kelvra.locked(), 20000);
        store(&w);
        QCOMPARE(messages().size(), 1);
        const QString said = messages().at(0);
        QVERIFY2(said.contains("Kelvra") && WithoutIsolates(said).contains(QDir::toNativeSeparators(db)),
                 qPrintable(said));
        QVERIFY(!messages().contains(Done));
    } // the other program goes, its lock with it

    // Nothing was written meanwhile, and the tool stores as soon as the file is free.
    QVERIFY(rows(db).at(0).logoNull);
    store(&w);
    QCOMPARE(lastShown().text, Done);
    QCOMPARE(rows(db).at(0).logo, bytes);
    // The holder had set the flag to 1 but was killed before its commit, so SQLite discards the
    // change.
    QCOMPARE(rows(db).at(0).ch1.toInt(), 0);
}

void TestLogotool::realDialogsWired()
{
    ProgramFolder folder;
    const QString file = writeFile(folder.file("pictures/logo.jpg"), picture("jpg"));
    // Turns off what init() switched on: from here the real dialogs open, and each has to be
    // closed by the test or the click never returns.
    Dialogs::setRecording(false);
    Frmpicture w(folder.path());
    w.show();

    QStringList filters;
    QString comboText;
    bool leftToRight = false;
    // The click below blocks in the dialog's own event loop. A timer queued beforehand fires
    // inside that loop, and the locals it captures are still alive because the click has not
    // returned.
    QTimer::singleShot(0, &w, [&] {
        auto* dialog = w.findChild<QFileDialog*>();
        QVERIFY(dialog);
        filters = dialog->nameFilters();
        // File names read left to right, in the list and in the name box.
        auto* list = dialog->findChild<QAbstractItemView*>("treeView");
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        leftToRight = list && name && list->isLeftToRight() && name->isLeftToRight();
        if (auto* combo = dialog->findChild<QComboBox*>("fileTypeCombo"))
            comboText = combo->currentText();
        dialog->selectFile(file);
        // accept() is protected in QFileDialog but public in QDialog. The cast gets past that, and
        // the virtual call still reaches the file dialog's version.
        static_cast<QDialog*>(dialog)->accept();
    });
    child<QPushButton>(&w, "cmdselectlogo")->click();
    QCOMPARE(filters, QStringList{Logo::QtFilter(Logo::PictureFilter)});
    QVERIFY2(comboText.startsWith("Pictures (*.bmp;*.ico;*.jpg;*.gif)"), qPrintable(comboText));
    QCOMPARE(w.chosenPath(), file);
    QVERIFY(leftToRight);

    QString title, text;
    // Starts as a value the test does not expect, so a box that never came up cannot pass for one
    // without an icon.
    QMessageBox::Icon icon = QMessageBox::Critical;
    QTimer::singleShot(0, &w, [&] {
        auto* box = w.findChild<QMessageBox*>();
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    store(&w);
    QCOMPARE(title, QStringLiteral("logoedit"));
    QCOMPARE(text, Done);
    QCOMPARE(icon, QMessageBox::NoIcon);
}

void TestLogotool::exitEndsAtOnce()
{
    ProgramFolder folder;
    // The first round leaves by the exit button, the second by closing the window. Both have a
    // picture chosen but not stored, the case where a question might be expected.
    for (bool closeBox : {false, true}) {
        auto* w = new Frmpicture(folder.path());
        w->setAttribute(Qt::WA_DeleteOnClose);
        // Turns null when the window is destroyed, which may happen only after a return to the
        // event loop; hence the polling check below.
        QPointer<Frmpicture> alive(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        choose(w, writeFile(folder.file("logo.jpg"), picture("jpg")));
        if (closeBox)
            w->close();
        else
            child<QPushButton>(w, "cmdexit")->click();
        // Gone without a question, the database let go with it.
        QTRY_VERIFY(alive.isNull());
        QCOMPARE(Database::openCount(), 0);
        QVERIFY(messages().isEmpty());
    }
}

void TestLogotool::programNamesMissingDatabase()
{
    QTemporaryDir folder;
    const QString exe = QDir(folder.path()).filePath("logoedit");
    // The program is copied into an otherwise empty folder, so the folder beside it surely has no
    // database.
    QVERIFY(QFile::copy(QStringLiteral(LOGOEDIT_EXE), exe));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KELVRA_AUTOANSWER", "1");
    QProcess logoedit;
    logoedit.setProcessEnvironment(env);
    // Differs from the program's folder, so the path in the message tells which of the two was
    // searched.
    logoedit.setWorkingDirectory(QDir::tempPath());
    logoedit.start(exe, {});
    QVERIFY(logoedit.waitForStarted());
    QString said;
    // Each poll appends the newly arrived output before searching, so a message that comes in
    // pieces is still found.
    QTRY_VERIFY_WITH_TIMEOUT(
        (said += QString::fromUtf8(logoedit.readAllStandardError())).contains("Sample.mdb"), 20000);
    QVERIFY2(said.contains("message [logoedit]") && said.contains(folder.path()), qPrintable(said));
    // It looked beside itself, not in the folder it was started from, and made nothing there.
    QCOMPARE(logoedit.state(), QProcess::Running);
    logoedit.kill();
    QVERIFY(logoedit.waitForFinished(10000));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"logoedit"});
}

int main(int argc, char* argv[])
{
    // Tested before any QApplication exists, as the helper needs no window or display. It still
    // makes a QCoreApplication, which Qt needs to load the SQLite driver.
    if (argc == 4 && qstrcmp(argv[1], "--hold-lock") == 0) {
        QCoreApplication app(argc, argv);
        return holdLock(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    }
    QApplication app(argc, argv);
    // Set before any window is built. It also gives the left-to-right checks in realDialogsWired()
    // their force: without it Qt's default direction could satisfy them.
    app.setLayoutDirection(Qt::RightToLeft);
    TestLogotool test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_logotool.moc"
