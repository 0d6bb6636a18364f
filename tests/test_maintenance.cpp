/*
 * Drives the backup and restore window, the exit confirmation, the About window and the flow
 * between them as a user would, by clicking widgets found by name, and then judges the recorded
 * dialogs, the signals and the files on disk. Before a test, init() builds a new program folder
 * with three examinees and switches dialog recording on, so messages are noted and answered from
 * preset answers. Helper functions make the files the tests feed in: good backups, altered ones
 * and a database caught in the middle of a commit. Tests of real dialogs switch recording off and
 * answer from a timer, because the click that opens a dialog does not return until it is closed.
 * cleanup() must delete the windows before the flow, and both before the folder.
 */
#include "About.h"
#include "AuditTrail.h"
#include "LeftToRight.h"
#include "Backup.h"
#include "BackupCheck.h"
#include "Catalogue.h"
#include "Child.h"
#include "Database.h"
#include "Dialogs.h"
#include "ExamineeStore.h"
#include "Faults.h"
#include "Flow.h"
#include "Fonts.h"
#include "Frm1.h"
#include "Frmbackup.h"
#include "Placement.h"
#include "ProgramFolder.h"
#include "ProgramSetup.h"
#include "SchemaUpgrade.h"
#include "TableView.h"
#include "exitpro.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPainter>
#include <QHeaderView>
#include <QTreeView>
#include <QKeyEvent>
#include <QAbstractItemView>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QStyleOption>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <memory>

#include <unistd.h>

namespace {
// Relative to the program folder and joined to it with m_folder->file(). The kept copy is written
// db2.mdb.before-restore in lower case, so on a file system that tells case apart the two
// spellings have to stay exactly as the tests have them.
const QString Db2 = QStringLiteral("DB/DB2.mdb");
const QString App = QStringLiteral("Kelvra205");
const QString ErrorTitle = QStringLiteral("خطا");
// The beginning of a copy failure. Tests append the system's own error text, such as "No such file
// or directory", and the line break in between is part of the comparison.
const QString CopyFailed = QStringLiteral("اشکال در ايجاد نسخه پشتيباني") + QStringLiteral("\r\n");
const QString EmptyTarget = QStringLiteral("لطفا مسير تهيه نسخه پشتيبان را وارد کنيد");
const QString TargetExists =
    QStringLiteral("فايل پشتيباني با اين نام قبلا ايجاد شده آيا ميخواهيد اين فايل را جايگزين کنيد؟");
const QString BackupMade = QStringLiteral("نسخه پشتيبان تهيه گرديد");
const QString ReplaceDeclined = QStringLiteral("عدم موفقيت در تهيه نسخه پشتيبان");
const QString EmptySource = QStringLiteral("لطفا مسير فايل مربوطه را وارد کنيد");
const QString RestoreQuestion = QStringLiteral("آيا ميخواهيد اطلاعات را بازيابي کنيد؟");
const QString RestoreDone = QStringLiteral("بازيابي اطلاعات انجام شد");
// The blank at the end belongs to the message. The tests compare whole strings, so trimming it
// here would make the declined restores fail.
const QString RestoreDeclined = QStringLiteral("عدم موفقيت در بازيابي اطلاعات ");
const QString CloseForms = QStringLiteral("تمامي فرم ها را ببندبد به جز فرم اصلي و اين پنجره");
// The opening words of a refusal. The reason follows in the same message, so tests check the start
// with startsWith() and the reason with contains().
const QString Refused = QStringLiteral("فايل انتخاب شده نسخه پشتيبان بانک اطلاعات آزمودني ها نيست");

// A file that cannot be opened gives "<missing>" and an empty file gives an empty array, so a
// comparison can tell a deleted file from an emptied one.
QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Opening with WriteOnly truncates, so existing content is replaced and not appended to. The
// result is false when the folder does not exist or fewer bytes were taken than given.
bool write(const QString& path, const QByteArray& content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// Every row of the examinee tables, every field, as another program reads them.
QStringList examineeRows(const QString& file)
{
    QStringList rows;
    // A connection name of its own keeps this reader apart from the connections the program holds
    // under other names.
    const QString name = QStringLiteral("rows");
    {
        // The block ends the life of db and of the queries on it before removeDatabase(), which
        // expects that nothing uses the connection any more.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // If the file cannot be opened, the list stays empty.
        if (db.open()) {
            for (const char* table : {"IDE", "Answer", "B2"}) {
                QSqlQuery q(db);
                // Sorting by rowid gives two files with the same rows the same list, whatever
                // order the engine would otherwise choose. If a table is missing, the query fails,
                // next() returns false and that table adds no row.
                q.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(QLatin1String(table)));
                while (q.next()) {
                    // The table's name leads the row, so equal cells in two different tables do
                    // not look like the same row.
                    QStringList cells{QLatin1String(table)};
                    // A null field is written as <null>, which keeps it apart from an empty text.
                    // For cells 7, null and empty in IDE the row reads IDE|7|<null>| with nothing
                    // after the last bar.
                    for (int c = 0; c < q.record().count(); ++c)
                        cells << (q.value(c).isNull() ? QStringLiteral("<null>") : q.value(c).toString());
                    rows << cells.join(QLatin1Char('|'));
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// The audit trail's rows as Action|Code|Field|Old|New, in order.
QStringList auditRows(const QString& file)
{
    // In SQLite, joining text with a null gives null, so without ifnull() one empty field would
    // blank the whole row. A restore row that has just an action and a new value comes out as
    // restore, four bars and the path.
    return ProgramFolder::column(file, "SELECT Action || '|' || ifnull(Code,'') || '|' || ifnull(Field,'') || '|' || "
                                       "ifnull(Old,'') || '|' || ifnull(New,'') FROM AuditLog ORDER BY ID");
}

QStringList codes(const QString& file)
{
    // Sorted by ID, which is the order of insertion here: the three examinees of init() come
    // before those a backup adds, as in 1, 2, 3, 7, 8.
    return ProgramFolder::column(file, QStringLiteral("SELECT Code FROM IDE ORDER BY ID"));
}

// Gives each code a row in IDE, Answer and B2, so an examinee is complete across the three tables.
// The code goes into the SQL text as it stands, so it must not contain an apostrophe.
void addExaminees(const QString& file, const QStringList& list)
{
    for (const QString& code : list) {
        ProgramFolder::exec(file,
                            QStringLiteral("INSERT INTO IDE (Code, FName) VALUES ('%1', 'n')").arg(code));
        // Field names that are numbers need the double quotes; without them SQLite would not take
        // 1 as a field name.
        ProgramFolder::exec(file,
                            QStringLiteral("INSERT INTO Answer (Code, \"1\") VALUES ('%1', '5')").arg(code));
        // This 2 in field 205 is what backupAndRestoreCarryAdministrations() later expects to find
        // among the archived answers.
        ProgramFolder::exec(file,
                            QStringLiteral("INSERT INTO B2 (Code, \"205\") VALUES ('%1', '2')").arg(code));
    }
}

// count examinees with the codes first, first + 1, ..., written at once.
void addMany(const QString& file, int first, int count)
{
    // The recursive query counts from first up to first + count - 1: for 100 and 200 the limit is
    // 299, which gives the codes 100 to 299. The starting row is produced before the limit is
    // looked at, so count has to be at least 1.
    const QString numbers = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n "
                                           "WHERE i < %2) ")
                                .arg(first)
                                .arg(first + count - 1);
    // One statement per table means one commit for the lot, where a loop over addExaminees() would
    // commit three times per examinee.
    ProgramFolder::exec(file, numbers + "INSERT INTO IDE (Code, FName) SELECT i, 'n' FROM n");
    ProgramFolder::exec(file, numbers + "INSERT INTO Answer (Code, \"1\") SELECT i, '5' FROM n");
    ProgramFolder::exec(file, numbers + "INSERT INTO B2 (Code, \"205\") SELECT i, '2' FROM n");
}

// A valid backup of an examinee database holding the given codes, made from the program's own file.
QString makeBackup(const ProgramFolder& folder, const QString& name, const QStringList& list)
{
    QDir().mkpath(folder.file("Back"));
    const QString path = folder.file("Back/" + name);
    // QFile::copy() does not overwrite, so a file left under this name would make the copy fail
    // and the old content would stay.
    QFile::remove(path);
    // The copy brings along whoever is already in the program's file. After init() with 1, 2 and
    // 3, a list of 7 and 8 makes a backup of five examinees.
    QFile::copy(folder.file(Db2), path);
    addExaminees(path, list);
    return path;
}

// The statements that make a copy of the program's own examinee file hostile in one way (or, for the
// last rows, different in a way that does no harm).
QStringList hostile(const QString& kind)
{
    // After any insert into IDE the new row is the one left: adding 1, 2 and 3 would end with 3
    // alone. This is why a trigger in a restored file matters, since it acts later, inside the
    // program's own saves.
    const QString keepOne =
        "CREATE TRIGGER keep_one AFTER INSERT ON IDE BEGIN DELETE FROM IDE WHERE ID <> new.ID; END";
    const QString everyone = "CREATE VIEW everyone AS SELECT * FROM IDE";
    if (kind == "trigger deleting rows")
        return {keepOne};
    if (kind == "recursive trigger") // a save that never ends
        return {"CREATE TRIGGER endless AFTER INSERT ON Answer BEGIN SELECT count(*) FROM (WITH RECURSIVE "
                "n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n); END"};
    if (kind == "view")
        return {everyone};
    if (kind == "extra table")
        return {"CREATE TABLE notes (t TEXT)"};
    // The trigger comes before the view, and the refusal expected in the check's data table names
    // them in that order too.
    if (kind == "trigger and view")
        return {keepOne, everyone};
    if (kind == "extra field")
        return {"ALTER TABLE IDE ADD COLUMN Note TEXT DEFAULT 'x'"};
    // A unique index is created only if the rows already there do not clash. addExaminees() does
    // not set LName, and SQLite lets any number of nulls stand in a unique index.
    if (kind == "extra index")
        return {"CREATE UNIQUE INDEX one_name ON IDE (LName)"};
    // The index keeps the program's name but leaves out code 1, so a check of names alone would
    // let it pass. The definition has to be compared as well.
    if (kind == "own index made otherwise")
        return {"DROP INDEX IDE_Code", "CREATE INDEX IDE_Code ON IDE (Code) WHERE Code <> '1'"};
    if (kind == "own index missing")
        return {"DROP INDEX IDE_FName"};
    // The same index with other letter case, blanks and no quotes. The check is expected to accept
    // it, so definitions cannot be compared character by character.
    if (kind == "own index written otherwise")
        return {"DROP INDEX IDE_Code", "create index ide_code on ide ( code )"};
    // Of an older version, or held to one.
    if (kind == "without its trail")
        return {"DROP TABLE AuditLog"};
    // Version 4 made the tables of item times, administrations and the clinic's shared settings.
    const QStringList beforeVersion4{"DROP TABLE ItemTime", "DROP TABLE Administration",
                                     "DROP TABLE AdministrationAnswer", "DROP TABLE ClinicValue"};
    // Only the version number is lowered. The tables and indexes of the current version stay, and
    // in a file that calls itself version 3 they count as foreign.
    if (kind == "a later version's table")
        return {"PRAGMA user_version = 3"};
    // Dropping a table in SQLite drops its indexes too, so these four statements leave nothing of
    // version 4 behind and the file is a plausible version 3.
    if (kind == "version 3")
        return beforeVersion4 + QStringList{"PRAGMA user_version = 3"};
    if (kind == "version 2")
        return beforeVersion4 + QStringList{"DROP TABLE AuditLog", "PRAGMA user_version = 2"};
    // The order matters for IDE_Code: the index must be dropped before another one can be created
    // under the same name. The version number is set last, once the content matches it.
    if (kind == "version 0")
        return beforeVersion4 + QStringList{"DROP TABLE AuditLog",        "DROP TABLE SecondEntry",
                                            "DROP TABLE Verification",    "DROP INDEX IDE_Code",
                                            "CREATE INDEX IDE_Code ON IDE (Code)", "PRAGMA user_version = 0"};
    // One above the version this program knows, computed from the constant so that the case stays
    // valid when the schema moves on.
    if (kind == "newer")
        return {QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion::Current + 1)};
    // An empty list means the kind is not one of these. The callers depend on it: they test for an
    // empty list to decide whether to alter a copy or to take another branch.
    return {};
}

// to and its journal as the disk holds them when the program stops in the middle of a commit on a copy of
// from: to has half-written pages, its journal the pages as they were.
bool crashMidCommit(const QString& from, const QString& to)
{
    const QString scratch = from + ".scratch";
    // All leftovers go first because QFile::copy() refuses an existing target. The target may be
    // the program's own database, as in restoreSettlesJournalFirst(), so from and to must be
    // different files.
    QFile::remove(scratch);
    QFile::remove(to);
    QFile::remove(to + "-journal");
    bool ok = QFile::copy(from, scratch);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "crash");
        db.setDatabaseName(scratch);
        ok = ok && db.open();
        QSqlQuery q(db);
        // With room for only five pages, SQLite cannot keep the changes in memory until the
        // commit. It has to write changed pages into the file early, and before that their old
        // content into the journal.
        ok = ok && q.exec("PRAGMA cache_size=5") && db.transaction();
        // 300 rows of 500 characters make about 150,000 characters, far beyond the five cached
        // pages, so pages are sure to spill while the transaction is open.
        for (int i = 0; ok && i < 300; ++i)
            ok = q.exec(QStringLiteral("INSERT INTO IDE (Code, FName) VALUES ('x%1', '%2')")
                            .arg(i)
                            .arg(QString(500, 'y')));
        // Both files are copied while the transaction is still open, which is the state a killed
        // program leaves. After the rollback below, the database would be whole again and its
        // journal gone.
        ok = ok && QFile::copy(scratch, to) && QFile::copy(scratch + "-journal", to + "-journal");
        db.rollback();
        db.close();
    }
    // Done outside the block, when the connection object and its query no longer exist.
    QSqlDatabase::removeDatabase("crash");
    QFile::remove(scratch);
    // A journal of some size is the proof that pages did spill. Without one the pair would be an
    // ordinary database and the tests built on it would show nothing.
    return ok && QFileInfo(to + "-journal").size() > 0;
}

// Turns the recorded dialogs into lines of kind, title and text that compare as plain strings. A
// file dialog appears as save or open with an empty title, its text holding folder, name and
// filter.
QStringList shown()
{
    QStringList out;
    for (const auto& s : Dialogs::shown())
        out << s.kind + "|" + s.title + "|" + s.text;
    return out;
}

// Builds the line that shown() gives for a message box. Icon and buttons are not part of it;
// real() and BoxDriver cover those.
QString box(const QString& title, const QString& text)
{
    return "message|" + title + "|" + text;
}

// Answers real message boxes as they come up, noting what each showed.
class BoxDriver : public QObject
{
public:
    // The answers are used up in order, one for each box that comes up, and Ok is taken once the
    // list is empty. Their order therefore has to follow the order of the boxes.
    explicit BoxDriver(QList<QMessageBox::StandardButton> answers) : m_answers(std::move(answers))
    {
        // A message box blocks the code that opened it but runs an event loop of its own, and this
        // timer fires inside that loop. Without it the test would wait at the first box.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* b = qobject_cast<QMessageBox*>(w);
                // A box that has been answered may still be visible at the next tick. Skipping it
                // keeps it from being noted twice and from using up the answer meant for the next
                // box.
                if (!b || !b->isVisible() || m_answered.contains(b))
                    continue;
                m_answered << b;
                // Noted before the click, since the click closes the box. The layout is the one
                // real() builds: title, text, icon number and button flags.
                seen << QStringLiteral("%1|%2|%3|%4")
                            .arg(b->windowTitle(), b->text())
                            .arg(int(b->icon()))
                            .arg(int(b->standardButtons()));
                // The answer is taken from the list even if the box has no such button. Nothing is
                // clicked then and the box is not tried again, so the answers must suit the boxes.
                const auto answer = m_answers.isEmpty() ? QMessageBox::Ok : m_answers.takeFirst();
                if (QAbstractButton* button = b->button(answer))
                    button->click();
            }
        });
        m_timer.start(20);
    }
    QStringList seen;

private:
    QTimer m_timer;
    QList<QMessageBox::StandardButton> m_answers;
    // QPointer turns null when a box is destroyed, so a new box that happens to get the same
    // address is not mistaken for one already answered.
    QList<QPointer<QMessageBox>> m_answered;
};

// The expected counterpart of a BoxDriver line. The default is a box with a single Ok button;
// questions pass Yes and No.
QString real(const QString& title, const QString& text, QMessageBox::Icon icon,
             QMessageBox::StandardButtons buttons = QMessageBox::Ok)
{
    return QStringLiteral("%1|%2|%3|%4").arg(title, text).arg(int(icon)).arg(int(buttons));
}
// Whether a file dialog lays out its file lists and its name box left to right.
bool leftToRightLists(const QWidget* dialog)
{
    // Counts the parts looked at, so that a dialog without any list or name box gives false and
    // not an empty success.
    int parts = 0;
    for (const QWidget* part : dialog->findChildren<QWidget*>()) {
        if (!qobject_cast<const QAbstractItemView*>(part) && !qobject_cast<const QLineEdit*>(part))
            continue;
        ++parts;
        if (!part->isLeftToRight())
            return false;
    }
    return parts > 0;
}
} // namespace

// Qt Test runs the private slots in the order they are declared. init() and cleanup() surround
// every test and every row of a data table, and a slot whose name ends in _data supplies the rows
// for the slot it is named after.
class TestMaintenance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    // The restore check and the file names it refuses.
    void checkRefusesWhatIsNoExamineeDatabase_data();
    void checkRefusesWhatIsNoExamineeDatabase();
    void namesOfTheDatabaseFile_data();
    void namesOfTheDatabaseFile();

    // The backup window.
    void backupWindowLoads();
    void suggestedNameAndDialogs();
    void realFileDialogFromTimer();
    void backupCopiesAndEnds_data();
    void backupCopiesAndEnds();
    void backupRefusals_data();
    void backupRefusals();
    void backupFailureEndsWithMessage();
    void restoreRefusesBadFiles_data();
    void restoreRefusesBadFiles();
    void restoreReplacesAndKeepsPrevious();
    void backupAndRestoreCarryAdministrations();
    void restoreOfOlderBackupStartsItsTrail_data();
    void restoreOfOlderBackupStartsItsTrail();
    void startRemovesWhatAKilledRestoreLeft();
    void restoreFromMissingPath();
    void restoreFailingHalfWayKeepsDatabase();
    void restoreAsksWhenPreviousCannotBeKept();
    void restoreRefusedWhileDatabaseOpen();
    void restoreSettlesJournalFirst();
    void messagesOfTheTableForReal();
    void nothingStartsWhileCopying();
    void closingEndsTheProgram();

    // The exit confirmation.
    void exitWindowLoads();
    void checkBoxCaptionBlinks();
    void pictureButtonsFollowPointer();
    void escConfirms_data();
    void escConfirms();

    // The About window.
    void aboutLoads();
    void aboutLoopOrder();
    void aboutColours();
    void aboutCreditBoxContracts();

    // The program's flow through these windows.
    void flowExitConfirmCancelAndBackup();
    void mainWindowBackOnTheAccessibilityTree();
    void flowAboutIsModal();

private:
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<Flow> m_flow;
    // The time the backup window is told. Tests set it to move the window's clock without waiting
    // for real minutes to pass.
    QDateTime m_now;
    Frmbackup* openBackup();
    // Signals of the open backup window.
    int m_copies = 0;
    // Counted by openBackup() from closed(), as m_copies is from copyFinished(). Both are shared
    // by all backup windows of one test, so a test that opens several sees the sum.
    int m_closes = 0;
};

void TestMaintenance::initTestCase()
{
    PrepareApplication();
}

void TestMaintenance::init()
{
    // A new folder for each test and each data row, so what one test writes, damages or restores
    // does not reach the next.
    m_folder = std::make_unique<ProgramFolder>(ProgramFolder::WithSkins);
    QDir().mkpath(m_folder->file("Back"));
    // The examinees many tests count on: codes 1, 2 and 3 appear at the head of the expected lists
    // after a restore.
    addExaminees(m_folder->file(Db2), {"1", "2", "3"});
    // From here on dialogs are recorded and take their answers from setNextAnswer() and
    // setNextFileName(). Clearing the record afterwards drops what an earlier test left in it.
    Dialogs::setRecording(true);
    Dialogs::clearShown();
    // The window shows this moment as 1402.5.5 in the Persian calendar and as 14.05, the seconds
    // left out. Changing it means changing the expected labels and file names too.
    m_now = QDateTime(QDate(2023, 7, 27), QTime(14, 5, 30));
    m_copies = m_closes = 0;
}

void TestMaintenance::cleanup()
{
    // Deleting one window may take another with it. A QPointer to a window already gone is null,
    // and deleting null does nothing, so no window is deleted twice.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Windows with a parent are left out because their parent deletes them.
        if (!w->parentWidget() && !qobject_cast<QMessageBox*>(w))
            windows << w;
    }
    qDeleteAll(windows);
    // The flow is released after the windows and the folder last, when what used its files is
    // gone.
    m_flow.reset();
    Dialogs::setRecording(false);
    m_folder.reset();
}

Frmbackup* TestMaintenance::openBackup()
{
    // The window receives a function and not a time, so a later change of m_now is seen the next
    // time the window asks, such as at a tick of its clock.
    auto* w = new Frmbackup(nullptr, [this] { return m_now; });
    connect(w, &Frmbackup::copyFinished, this, [this] { ++m_copies; });
    connect(w, &Frmbackup::closed, this, [this] { ++m_closes; });
    // The caller does not own the window: it goes when it is closed, or cleanup() deletes it at
    // the end of the test.
    w->show();
    return w;
}

void TestMaintenance::checkRefusesWhatIsNoExamineeDatabase_data()
{
    // The kind picks how the file is made: by a branch of the test, by hostile(), or, when neither
    // knows it, as the path of a program file to copy. An empty reason means that the file must be
    // accepted.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("examinee database") << "examinees"
                                       << "";
    QTest::newRow("text file") << "text"
                               << "فايل بانک اطلاعاتي نيست يا آسيب ديده است";
    QTest::newRow("empty file") << "empty"
                                << "فايل خالي است.";
    QTest::newRow("truncated database") << "truncated"
                                        << "فايل بانک اطلاعاتي نيست يا آسيب ديده است";
    QTest::newRow("damaged page") << "damaged"
                                  << "آسيب ديده";
    // This kind and the two after it are paths of the program's other databases. They are sound
    // SQLite files, so what gives them away is the missing IDE table.
    QTest::newRow("settings database") << "DB/DB.mdb"
                                       << "جدول IDE در اين فايل نيست.";
    QTest::newRow("item database") << "kelvra.adz"
                                   << "جدول IDE در اين فايل نيست.";
    QTest::newRow("display database") << "sample.mdb"
                                      << "جدول IDE در اين فايل نيست.";
    QTest::newRow("an answer field missing") << "no field"
                                             << "فيلد 57 در جدول Answer نيست.";
    QTest::newRow("a folder") << "folder"
                              << "اين مسير يک فايل نيست.";
    QTest::newRow("left in the middle of a commit") << "journal"
                                                    << "فايل بانک اطلاعاتي نيست يا آسيب ديده است";
    // Objects the program did not make, each named; a trigger would run in the next save.
    const QString foreign = QStringLiteral("در اين فايل چيزي هست که ساخته برنامه نيست: %1.");
    QTest::newRow("trigger deleting rows") << "trigger deleting rows" << foreign.arg("تريگر keep_one");
    QTest::newRow("recursive trigger") << "recursive trigger" << foreign.arg("تريگر endless");
    QTest::newRow("view") << "view" << foreign.arg("نماي everyone");
    QTest::newRow("extra table") << "extra table" << foreign.arg("جدول notes");
    // Both objects must appear in one message, so the check cannot stop at the first thing it
    // finds.
    QTest::newRow("trigger and view") << "trigger and view" << foreign.arg("تريگر keep_one، نماي everyone");
    QTest::newRow("extra field") << "extra field" << foreign.arg("فيلد Note در جدول IDE");
    QTest::newRow("table defined otherwise") << "table defined otherwise" << foreign.arg("تعريف جدول IDE");
    QTest::newRow("extra index") << "extra index" << foreign.arg("ايندکس one_name");
    QTest::newRow("own index made otherwise")
        << "own index made otherwise" << foreign.arg("تعريف ايندکس IDE_Code");
    // An older file without one of the indexes, or one made in other words, is the program's own.
    QTest::newRow("own index missing") << "own index missing"
                                       << "";
    QTest::newRow("own index written otherwise") << "own index written otherwise"
                                                 << "";
    // Each file is held to its own version's schema: what that version has, and nothing a later one makes.
    QTest::newRow("without its trail")
        << "without its trail"
        << QStringLiteral("جدول AuditLog در اين فايل نيست، و فايلي از نسخه %1 بانک اطلاعات آن را دارد.")
               .arg(SchemaVersion::Current);
    QTest::newRow("a later version's table")
        << "a later version's table"
        << foreign.arg("جدول ItemTime، جدول Administration، جدول AdministrationAnswer، جدول ClinicValue، "
                       "ايندکس ItemTime_Item، ايندکس Administration_Number، ايندکس AdministrationAnswer_Item، "
                       "ايندکس ClinicValue_Name");
    // Older files that are true to their version are accepted. The restore brings them up to date
    // afterwards, as restoreOfOlderBackupStartsItsTrail() shows.
    QTest::newRow("version 3") << "version 3"
                               << "";
    QTest::newRow("version 2") << "version 2"
                               << "";
    QTest::newRow("version 0") << "version 0"
                               << "";
}

void TestMaintenance::checkRefusesWhatIsNoExamineeDatabase()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    // Big enough that cutting it in half leaves pages out.
    addMany(m_folder->file(Db2), 100, 200);
    const QString path = m_folder->file("Back/chosen.mdbB");
    // Read after the 200 extra examinees were added, so the altered versions below start from a
    // file of many pages.
    const QByteArray database = read(m_folder->file(Db2));
    if (kind == "examinees")
        QVERIFY(write(path, database));
    else if (kind == "text")
        QVERIFY(write(path, "Dear clinic,\nthis is a letter.\n"));
    else if (kind == "empty")
        QVERIFY(write(path, ""));
    else if (kind == "truncated")
        QVERIFY(write(path, database.left(database.size() / 2)));
    else if (kind == "damaged") {
        // With pages of 4096 bytes this spoils 600 bytes from offset 12288, the start of the
        // fourth page. The first page with the file header stays whole, so a look at the header
        // alone would not notice.
        QByteArray broken = database;
        for (int i = 4096 * 3; i < 4096 * 3 + 600; ++i)
            broken[i] = char(0x5a);
        QVERIFY(write(path, broken));
    } else if (kind == "no field") {
        QVERIFY(write(path, database));
        QVERIFY(ProgramFolder::exec(path, "ALTER TABLE Answer DROP COLUMN \"57\""));
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == "journal") {
        // Its journal beside it holds what the file alone lacks; a read-only look cannot settle it.
        QVERIFY(crashMidCommit(m_folder->file(Db2), path));
    } else if (kind == "table defined otherwise") {
        // Made as the program makes it, but for one condition on IDE that fails some saves.
        for (QString sql : DbFiles::schemaOf(DbFiles::Examinees)) {
            // The condition is put before the bracket that closes the table, which relies on
            // "Group" being the last field. If the text were not found, the table would stay as
            // the program makes it, the check would accept it and the test would fail.
            if (sql.startsWith("CREATE TABLE \"IDE\""))
                sql.replace("\"Group\" TEXT)", "\"Group\" TEXT, CHECK (\"Code\" <> '13'))");
            QVERIFY(ProgramFolder::exec(path, sql));
        }
        // A new SQLite file has version 0 and would be held to that version's schema. The number
        // must be set for the altered table to be compared with the current one.
        QVERIFY(ProgramFolder::exec(path, QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion::Current)));
    } else if (!hostile(kind).isEmpty()) {
        QVERIFY(write(path, database));
        for (const QString& sql : hostile(kind))
            QVERIFY(ProgramFolder::exec(path, sql));
    } else
        QVERIFY(QFile::copy(ResolvePath(kind), path));

    // A folder has no bytes to read and gets an empty array; the comparison after the check is
    // skipped for it.
    const QByteArray before = QFileInfo(path).isFile() ? read(path) : QByteArray();
    const Result r = CheckExamineeBackup(path);
    if (reason.isEmpty()) {
        QVERIFY2(r.ok(), qPrintable(r.message()));
    } else {
        QVERIFY(!r);
        // The refusal must open with the general sentence, and then the reason must occur
        // somewhere in it. The full text is printed on failure, since it tells which check
        // answered.
        QVERIFY2(r.message().startsWith(Refused), qPrintable(r.message()));
        QVERIFY2(r.message().contains(reason), qPrintable(r.message()));
    }
    // Looked at, never changed, and no journal made beside it (nor one there taken away).
    if (QFileInfo(path).isFile())
        QCOMPARE(read(path), before);
    QCOMPARE(QFile::exists(path + "-journal"), kind == "journal");
}

void TestMaintenance::namesOfTheDatabaseFile_data()
{
    // The @ in a path is replaced by the program folder's absolute path in the test. Rows without
    // it are relative, as the program itself writes its paths.
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("names");
    QTest::newRow("as the program names it") << "DB\\DB2.mdb" << true;
    QTest::newRow("lower case") << "db/db2.mdb" << true;
    QTest::newRow("upper case, backslashes, absolute") << "@\\DB\\DB2.MDB" << true;
    QTest::newRow("through ..") << "@/Back/../db/./Db2.Mdb" << true;
    // Neither this name nor that of the hard link resembles the database's, so comparing spellings
    // is not enough; the question is whether it is the same file.
    QTest::newRow("a link to it") << "@/link.mdbB" << true;
    QTest::newRow("a hard link to it") << "@/hard.mdbB" << true;
    // The journal counts as the database here, since writing to it would damage the database just
    // the same.
    QTest::newRow("its journal") << "DB/db2.mdb-journal" << true;
    QTest::newRow("a backup beside it") << "DB/DB2.mdb.bak" << false;
    QTest::newRow("the settings database") << "DB/DB.mdb" << false;
    QTest::newRow("a backup") << "@/Back/a.mdbB" << false;
}

void TestMaintenance::namesOfTheDatabaseFile()
{
    QFETCH(QString, path);
    QFETCH(bool, names);
    // On Unix QFile::link() makes a symbolic link, which can be followed to the real name. The
    // hard link below goes through the system call; it has no target to follow, so resolving the
    // path does not reveal it.
    QVERIFY(QFile::link(m_folder->file(Db2), m_folder->file("link.mdbB")));
    QVERIFY(::link(QFile::encodeName(m_folder->file(Db2)).constData(),
                   QFile::encodeName(m_folder->file("hard.mdbB")).constData()) == 0);
    path.replace("@", m_folder->path());
    QCOMPARE(NamesDatabaseFile(path, ExamineeDatabasePath()), names);
}

void TestMaintenance::backupWindowLoads()
{
    // The theme has to be stored before the window is created, because the window reads it when it
    // opens. This 7 shows again in the skin's name and in the hidden box Text3.
    ProgramFolder::exec("DB/DB.mdb", "UPDATE Theme SET TH='7'");
    Frmbackup* w = openBackup();
    QCOMPARE(w->windowTitle(), QStringLiteral("Back up ...  Reastor"));
    QCOMPARE(w->pos(), QPoint(Px(2340), Px(765)));
    QVERIFY(w->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // Equal limits mean a fixed size: the user cannot resize the window.
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QCOMPARE(w->appliedSkin(), QStringLiteral("Comander.skn"));
    QCOMPARE(child<QLabel>(w, "Label1")->text(), QStringLiteral("1402.5.5"));
    QCOMPARE(child<QLabel>(w, "Label3")->text(), QStringLiteral("1402.5.5"));
    QCOMPARE(child<QLabel>(w, "Label2")->text(), QStringLiteral("14.05"));
    QCOMPARE(child<QLineEdit>(w, "Text3")->text(), QStringLiteral("7"));
    QVERIFY(!child<QLineEdit>(w, "Text3")->isVisible());
    for (const char* name : {"b1", "b2"})
        QCOMPARE(child<QPushButton>(w, name)->text(), QStringLiteral("---"));
    QCOMPARE(child<QPushButton>(w, "VisualButtonEx2")->text(), QStringLiteral("BACKUP"));
    QCOMPARE(child<QPushButton>(w, "VisualButtonEx3")->text(), QStringLiteral("REASTOR"));
    QCOMPARE(child<QPushButton>(w, "Command1")->text(), QStringLiteral("خروج"));
    // The theme was read once; no file stays open for a copy to trip over.
    QCOMPARE(Database::openCount(), 0);

    // The clock ticks every second: 9 o'clock without a leading zero.
    auto* timer = child<QTimer>(w, "Timer1");
    QCOMPARE(timer->interval(), 1000);
    QVERIFY(timer->isActive());
    // A day later, at 9:07. The time label must follow at the next tick, while the date labels
    // keep the day on which the window was opened.
    m_now = QDateTime(QDate(2023, 7, 28), QTime(9, 7));
    // QTRY_COMPARE runs the event loop while it waits, five seconds by default. That lets the
    // window's own timer fire, which a plain comparison would not.
    QTRY_COMPARE(child<QLabel>(w, "Label2")->text(), QStringLiteral("9.07"));
    // The date labels stay those of the opening.
    QCOMPARE(child<QLabel>(w, "Label1")->text(), QStringLiteral("1402.5.5"));
    QCOMPARE(shown(), QStringList());
}

void TestMaintenance::suggestedNameAndDialogs()
{
    Frmbackup* w = openBackup();
    auto* target = child<QLineEdit>(w, "Text1");
    auto* source = child<QLineEdit>(w, "Text2");
    const QString back = m_folder->file("Back");
    const QString filter = QStringLiteral("Database Backup (*.mdbB)");
    // Both brackets in this text are the closing character. The comparison goes by characters, not
    // by how a right-to-left line looks on screen.
    const QString first = QStringLiteral("در تاريخ1402.5.5 ساعت)14.05).mdbB");
    QCOMPARE(w->suggestedName(), first);

    // Cancelled: the box keeps what it had, no message.
    target->setText("kept");
    // An empty file name stands for a cancelled dialog.
    Dialogs::setNextFileName(QString());
    child<QPushButton>(w, "b1")->click();
    QCOMPARE(target->text(), QStringLiteral("kept"));
    // The recorded line holds the kind, an empty title, the folder the dialog starts in, the
    // suggested name and the filter.
    QCOMPARE(shown(), QStringList{"save||" + back + "|" + first + "|" + filter});

    // A minute later (and past midnight) the time part follows the clock, the date part does not.
    Dialogs::clearShown();
    // One minute past midnight on the next day. The suggested name now mixes the date of the
    // opening, 1402.5.5, with the new time 0.01.
    m_now = QDateTime(QDate(2023, 7, 28), QTime(0, 1));
    QTRY_COMPARE(child<QLabel>(w, "Label2")->text(), QStringLiteral("0.01"));
    const QString second = QStringLiteral("در تاريخ1402.5.5 ساعت)0.01).mdbB");
    const QString chosen = back + "/" + second;
    Dialogs::setNextFileName(chosen);
    child<QPushButton>(w, "b1")->click();
    QCOMPARE(PathOf(target), chosen);
    QCOMPARE(shown(), QStringList{"save||" + back + "|" + second + "|" + filter});
    // Drawn from the left as it is written: the root, the folder, the date, the time, the extension. The
    // box is widened so that no part of the path is scrolled out of view while the caret is read.
    target->resize(2000, target->height());
    const QString drawn = target->text();
    // Puts the caret behind the first character of a part and returns where it is drawn, which
    // gives the order on screen and not the order in the string. The positions come from the text
    // as first set, so the call after retyping relies on the parts standing at the same places.
    const auto caretX = [target, &drawn](const QString& part) {
        target->setCursorPosition(drawn.indexOf(part) + 1);
        return target->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
    };
    const QStringList order{"/", "Back", "1402", "0.01", "mdbB"};
    // Comparing neighbours is enough: if each part lies left of the next, the whole path runs from
    // left to right.
    for (int i = 1; i < order.size(); ++i)
        QVERIFY2(caretX(order.at(i - 1)) < caretX(order.at(i)),
                 qPrintable(order.at(i - 1) + " drawn right of " + order.at(i)));
    // Typed over, the path keeps that order and the backup reads the path as typed.
    target->setText(QString());
    // One key event per character, so whatever the box does to its text on input happens at every
    // step, as in real typing. QLineEdit inserts the event's text, so the key code does not
    // matter.
    for (const QChar c : back + "/" + second) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &key);
    }
    QCOMPARE(PathOf(target), back + "/" + second);
    QVERIFY(caretX("1402") < caretX("0.01"));

    // One dialog serves both rows: the Open dialog comes up with the name the last row left in it.
    Dialogs::clearShown();
    // Cancelled, so the source box stays empty, but the record still shows the name the dialog was
    // opened with.
    Dialogs::setNextFileName(QString());
    child<QPushButton>(w, "b2")->click();
    QCOMPARE(source->text(), QString());
    QCOMPARE(shown(), QStringList{"open||" + back + "|" + chosen + "|" + filter});
    Dialogs::setNextFileName(back + "/old.mdbB");
    child<QPushButton>(w, "b2")->click();
    QCOMPARE(source->text(), back + "/old.mdbB");
    QCOMPARE(m_copies + m_closes, 0);
}

void TestMaintenance::realFileDialogFromTimer()
{
    // The real Save dialog, answered from a timer: it opens in Back with the suggested name and the filter.
    Dialogs::setRecording(false);
    Frmbackup* w = openBackup();
    QString folder, name;
    QStringList filters;
    bool listsLeftToRight = false;
    bool nameFromLeft = false;
    QStringList labels;
    bool folderFromLeft = false;
    QTimer poll;
    // The lambda runs while the click below is still waiting for the dialog. It writes into the
    // local variables by reference, and they are judged once the click has returned.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* dialog = w->findChild<QFileDialog*>();
        // fileNameEdit is the name Qt's own file dialog gives its name box. A dialog drawn by the
        // desktop has no such child, and then nothing here would be found.
        auto* edit = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
        // Until the preset name is in, the dialog is still setting itself up.
        if (!dialog || !dialog->isVisible() || !edit || edit->text().isEmpty())
            return;
        // Stopped before anything else, so that a further tick cannot read or accept the dialog a
        // second time.
        poll.stop();
        folder = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        name = WithoutIsolates(edit->text());
        listsLeftToRight = leftToRightLists(dialog);
        for (auto label : {QFileDialog::LookIn, QFileDialog::FileName, QFileDialog::FileType,
                           QFileDialog::Accept, QFileDialog::Reject})
            labels << dialog->labelText(label);
        // The folder box draws its path as the dialog reads, left to right, though painters start in the
        // program's right-to-left direction: drawn so, it is the very picture of the path drawn from the left.
        auto* lookIn = dialog->findChild<QComboBox*>(QStringLiteral("lookInCombo"));
        // Draws one fixed path into a small white picture with the given direction and style, so
        // two ways of drawing can be compared pixel by pixel.
        const auto drawn = [lookIn](Qt::LayoutDirection direction, QStyle* style) {
            QImage image(300, 30, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setLayoutDirection(direction);
            painter.setFont(lookIn->font());
            style->drawItemText(&painter, image.rect(), Qt::AlignLeft | Qt::AlignVCenter, lookIn->palette(), true,
                                QStringLiteral("/tmp/Back"), QPalette::Text);
            return image;
        };
        // Two conditions. The folder box's style must draw in right-to-left direction what the
        // application's style draws in left-to-right, and the application's style must itself
        // differ between the two directions. Without the second, the match would hold even if
        // direction made no difference.
        folderFromLeft = drawn(Qt::RightToLeft, lookIn->style()) == drawn(Qt::LeftToRight, QApplication::style()) &&
                         drawn(Qt::RightToLeft, QApplication::style()) != drawn(Qt::LeftToRight, QApplication::style());
        // The suggested name reads from the left: its start left of its extension.
        edit->home(false);
        // The caret's place at the start of the name is compared with its place at the end; in a
        // name drawn from the left, the start has the smaller x.
        const int start = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
        edit->end(false);
        nameFromLeft = start < edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
        // Accepted as suggested, in one go, before the dialog's folder listing can come in between.
        edit->setText(edit->text());
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    poll.start(20);
    // Returns when the timer has accepted the dialog. If the poll never got that far, the click
    // would not come back.
    child<QPushButton>(w, "b1")->click();
    QCOMPARE(folder, m_folder->file("Back"));
    QCOMPARE(name, w->suggestedName());
    QCOMPARE(filters, QStringList{"Database Backup (*.mdbB)"});
    // The name as suggested, nothing added to it.
    QCOMPARE(PathOf(child<QLineEdit>(w, "Text1")), m_folder->file("Back/") + w->suggestedName());
    // File names, sizes and dates read as anywhere else on the desktop, the name box included.
    QVERIFY(listsLeftToRight);
    QVERIFY(nameFromLeft);
    QVERIFY(folderFromLeft);
    QCOMPARE(labels, (QStringList{"پوشه:", "نام فايل:", "نوع فايل:", "ذخيره", "انصراف"}));

    // The Open dialog the same.
    QVERIFY(write(m_folder->file("Back/old.mdbB"), "old"));
    listsLeftToRight = false;
    // The starting entry makes the last comparison fail if the poll never came to judge the
    // columns. An empty list at the start would pass unseen.
    QStringList cutColumns{"not looked at"};
    int columnPolls = 0;
    QTimer openPoll;
    connect(&openPoll, &QTimer::timeout, this, [&] {
        auto* dialog = w->findChild<QFileDialog*>();
        auto* edit = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
        // The Save dialog from the first half may be the one found. The mode check waits until it
        // is an Open dialog.
        if (!dialog || !dialog->isVisible() || dialog->acceptMode() != QFileDialog::AcceptOpen || !edit)
            return;
        // The listing comes from a worker; the columns are judged once the backup is in it.
        auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        // File dialogs fill their listing from a worker thread, so the view can be visible and
        // still empty. The file written above gives it a row to wait for.
        if (!list || list->model()->rowCount(list->rootIndex()) < 1)
            return;
        // Size, type and date whole in their columns, once the file's details are in and the columns have
        // followed them (both come in through the event loop; judged for up to two seconds of polls).
        const QModelIndex file = list->model()->index(0, 0, list->rootIndex());
        // Cleared at each poll, so that the last look decides and not what was still loading
        // before.
        cutColumns.clear();
        for (int column = 1; column <= 3; ++column) {
            const QString text = file.siblingAtColumn(column).data().toString();
            const int width = QFontMetrics(list->font()).horizontalAdvance(text);
            // An empty cell counts as cut too: it means that the details of the file have not
            // arrived yet, and the poll has to go on.
            if (text.isEmpty() || width > list->header()->sectionSize(column))
                cutColumns << QStringLiteral("%1: %2 px in %3").arg(text).arg(width).arg(list->header()->sectionSize(column));
        }
        // 100 polls of 20 ms are the two seconds allowed. After that the test goes on with the
        // entries still in the list, so the failure shows each text with its width and the width
        // of its column.
        if (!cutColumns.isEmpty() && ++columnPolls < 100)
            return;
        openPoll.stop();
        listsLeftToRight = leftToRightLists(dialog);
        // Typed and accepted in one go, as above.
        edit->setText(m_folder->file("Back/old.mdbB"));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    openPoll.start(20);
    child<QPushButton>(w, "b2")->click();
    QCOMPARE(child<QLineEdit>(w, "Text2")->text(), m_folder->file("Back/old.mdbB"));
    QVERIFY(listsLeftToRight);
    QCOMPARE(cutColumns, QStringList{});
}

void TestMaintenance::backupCopiesAndEnds_data()
{
    // exists tells whether a file already stands under that name and the question about replacing
    // it is to be expected.
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("exists");
    QTest::newRow("new file, chosen") << "@/Back/new.mdbB" << false;
    QTest::newRow("typed by hand, backslashes") << "@\\Back\\typed.mdbB" << false;
    QTest::newRow("replacing a larger backup") << "@/Back/old.mdbB" << true;
    // The path differs from Back/old.mdbB only in letter case. It has to find the existing file,
    // ask about it and replace it, and not make a second one beside it.
    QTest::newRow("replacing, name in another case") << "@/back/OLD.MDBB" << true;
}

void TestMaintenance::backupCopiesAndEnds()
{
    QFETCH(QString, target);
    QFETCH(bool, exists);
    // If the copy wrote over this file without shortening it, old bytes would remain at the end,
    // and the byte comparison would show them.
    QVERIFY(write(m_folder->file("Back/old.mdbB"), QByteArray(300000, 'x')));
    target.replace("@", m_folder->path());
    Frmbackup* w = openBackup();
    child<QLineEdit>(w, "Text1")->setText(target);
    // Prepared for every row, but it is needed only where the question comes up.
    Dialogs::setNextAnswer(QMessageBox::Yes);
    child<QPushButton>(w, "VisualButtonEx2")->click();
    QStringList expected;
    if (exists)
        expected << box(App, TargetExists);
    expected << box(App, BackupMade);
    QCOMPARE(shown(), expected);
    // The target may be spelled with backslashes or in another case. ResolvePath() leads to the
    // file as it is named on disk.
    QCOMPARE(read(ResolvePath(target)), read(m_folder->file(Db2)));
    QCOMPARE(m_copies, 1);
}

void TestMaintenance::backupRefusals_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("messages");
    const QString itself = box(ErrorTitle, QStringLiteral("اين مسير همان بانک اطلاعات آزمودني هاست و نسخه "
                                                          "پشتيبان نمي تواند روي آن نوشته شود؛ نام ديگري "
                                                          "براي فايل پشتيبان انتخاب کنيد"));
    QTest::newRow("empty") << "" << QStringList{box(ErrorTitle, EmptyTarget)};
    // Declining brings a second message, and the old backup must stay as it was.
    QTest::newRow("replace declined")
        << "@/Back/old.mdbB" << QStringList{box(App, TargetExists), box(App, ReplaceDeclined)};
    QTest::newRow("the database itself") << "@/DB/DB2.mdb" << QStringList{itself};
    // Three spellings of one file. A copy onto itself would destroy the database, so the refusal
    // must not depend on how the path is written.
    QTest::newRow("the database, other spelling") << "@\\db\\DB2.MDB" << QStringList{itself};
    QTest::newRow("the database, relative") << "DB/db2.mdb" << QStringList{itself};
}

void TestMaintenance::backupRefusals()
{
    QFETCH(QString, target);
    QFETCH(QStringList, messages);
    const QByteArray old("an older backup");
    QVERIFY(write(m_folder->file("Back/old.mdbB"), old));
    const QByteArray database = read(m_folder->file(Db2));
    target.replace("@", m_folder->path());
    Frmbackup* w = openBackup();
    child<QLineEdit>(w, "Text1")->setText(target);
    Dialogs::setNextAnswer(QMessageBox::No);
    child<QPushButton>(w, "VisualButtonEx2")->click();
    QCOMPARE(shown(), messages);
    // Nothing written, the window stays for another try.
    QCOMPARE(read(m_folder->file("Back/old.mdbB")), old);
    QCOMPARE(read(m_folder->file(Db2)), database);
    // Hidden files are listed as well, so a half-made or temporary file left beside the backup
    // would be noticed.
    QCOMPARE(QDir(m_folder->file("Back")).entryList(QDir::Files | QDir::Hidden), QStringList{"old.mdbB"});
    QVERIFY(w->isVisible());
    QCOMPARE(m_copies + m_closes, 0);
}

void TestMaintenance::backupFailureEndsWithMessage()
{
    Frmbackup* w = openBackup();
    // The folder Gone does not exist. The backup must report the system's error and not create the
    // folder.
    child<QLineEdit>(w, "Text1")->setText(m_folder->file("Gone/new.mdbB"));
    child<QPushButton>(w, "VisualButtonEx2")->click();
    // The copy's own message, no success notice; the program ends all the same.
    QCOMPARE(shown(), QStringList{box(App, CopyFailed + "No such file or directory")});
    QVERIFY(!QFile::exists(m_folder->file("Gone")));
    // copyFinished() is sent after a failed copy too. A refusal is different: it sends nothing and
    // leaves the window open for another try.
    QCOMPARE(m_copies, 1);
}

void TestMaintenance::restoreRefusesBadFiles_data()
{
    // message is the beginning of the expected text and named a part it has to contain. Every
    // string contains the empty one, so rows with an empty named ask for nothing further.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("named");
    QTest::newRow("empty path") << "" << EmptySource << "";
    QTest::newRow("the database itself")
        << "itself"
        << QStringLiteral(
               "اين مسير همان بانک اطلاعات آزمودني هاست و نمي تواند منبع بازيابي باشد؛ فايل پشتيبان را "
               "انتخاب کنيد")
        << "";
    QTest::newRow("text file") << "text" << Refused << "";
    QTest::newRow("empty file") << "empty" << Refused << "";
    QTest::newRow("truncated database") << "truncated" << Refused << "";
    QTest::newRow("settings database") << "settings" << Refused << "";
    // A backup that would run something inside the program's saves, or carries what it did not make:
    // refused, naming what was found.
    QTest::newRow("trigger deleting rows") << "trigger deleting rows" << Refused << "تريگر keep_one";
    QTest::newRow("recursive trigger") << "recursive trigger" << Refused << "تريگر endless";
    QTest::newRow("view") << "view" << Refused << "نماي everyone";
    QTest::newRow("extra table") << "extra table" << Refused << "جدول notes";
    QTest::newRow("without its trail") << "without its trail" << Refused << "جدول AuditLog";
    // Told in the restore's words, naming the backup; the program goes on.
    QTest::newRow("written by a newer Kelvra")
        << "newer" << QStringLiteral("نسخه پشتيبان ")
        << QStringLiteral("را نسخه تازه تري از برنامه ساخته است (نسخه %1 بانک اطلاعات؛ اين برنامه تا نسخه %2 را "
                          "مي شناسد) و بازيابي نشد")
               .arg(SchemaVersion::Current + 1)
               .arg(SchemaVersion::Current);
}

void TestMaintenance::restoreRefusesBadFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(QString, named);
    const QString backup = makeBackup(*m_folder, "good.mdbB", {"7", "8"});
    const QString path = m_folder->file("Back/chosen.mdbB");
    // The empty path and the database itself match none of these branches, so no file is made for
    // them. The truncated file loses its last 4096 bytes, one page of that size, while its header
    // still counts that page.
    if (kind == "text")
        QVERIFY(write(path, "1;2;3\nnot a database\n"));
    else if (kind == "empty")
        QVERIFY(write(path, ""));
    else if (kind == "truncated")
        QVERIFY(write(path, read(backup).left(int(QFileInfo(backup).size()) - 4096)));
    else if (kind == "settings")
        QVERIFY(QFile::copy(m_folder->file("DB/DB.mdb"), path));
    else if (!hostile(kind).isEmpty()) {
        QVERIFY(QFile::copy(backup, path));
        for (const QString& sql : hostile(kind))
            QVERIFY(ProgramFolder::exec(path, sql));
    }
    const QByteArray database = read(m_folder->file(Db2));
    QVERIFY(write(m_folder->file("DB/db2.mdb.before-restore"), "earlier"));

    Frmbackup* w = openBackup();
    child<QLineEdit>(w, "Text2")
        ->setText(kind.isEmpty()     ? QString()
                  : kind == "itself" ? m_folder->file("db/db2.MDB")
                                     : path);
    // Yes is prepared although no question may come. If the window asked all the same, the restore
    // would go ahead and the comparisons below would fail.
    Dialogs::setNextAnswer(QMessageBox::Yes);
    child<QPushButton>(w, "VisualButtonEx3")->click();
    const QStringList seen = shown();
    // Exactly one box: the refusal stands alone, without the restore question before it or a
    // second message after it.
    QCOMPARE(seen.size(), 1);
    QVERIFY2(seen.constFirst().startsWith(box(ErrorTitle, message)), qPrintable(seen.constFirst()));
    QVERIFY2(seen.constFirst().contains(named), qPrintable(seen.constFirst()));
    // The message has to name the chosen file, and must not contain the words that speak of
    // closing.
    if (kind == "newer")
        QVERIFY2(seen.constFirst().contains(path) && !seen.constFirst().contains("بسته مي شود"),
                 qPrintable(seen.constFirst()));
    // Refused before the question; the database and the earlier safety copy are as they were.
    QCOMPARE(read(m_folder->file(Db2)), database);
    QCOMPARE(read(m_folder->file("DB/db2.mdb.before-restore")), QByteArray("earlier"));
    // The folder holds the two databases and the earlier kept copy, and no working copy from the
    // refused restore.
    QCOMPARE(QDir(m_folder->file("DB")).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"DB.mdb", "DB2.mdb", "db2.mdb.before-restore"}));
    QVERIFY(w->isVisible());
    QCOMPARE(m_copies + m_closes, 0);
}

void TestMaintenance::restoreReplacesAndKeepsPrevious()
{
    const QString backup = makeBackup(*m_folder, "good.mdbB", {"7", "8"});
    // An older kept copy is replaced.
    QVERIFY(write(m_folder->file("DB/db2.mdb.before-restore"), "older"));
    // Taken as bytes, since the kept copy must later equal the replaced database exactly.
    const QByteArray previous = read(m_folder->file(Db2));
    Frmbackup* w = openBackup();
    child<QLineEdit>(w, "Text2")->setText(backup);

    // Declined first: nothing happens, the window stays.
    Dialogs::setNextAnswer(QMessageBox::No);
    child<QPushButton>(w, "VisualButtonEx3")->click();
    QCOMPARE(shown(), (QStringList{box(App, RestoreQuestion), box(App, RestoreDeclined)}));
    QCOMPARE(read(m_folder->file(Db2)), previous);
    QCOMPARE(read(m_folder->file("DB/db2.mdb.before-restore")), QByteArray("older"));
    QCOMPARE(m_copies, 0);

    Dialogs::clearShown();
    Dialogs::setNextAnswer(QMessageBox::Yes);
    child<QPushButton>(w, "VisualButtonEx3")->click();
    QCOMPARE(shown(), (QStringList{box(App, RestoreQuestion), box(App, RestoreDone)}));
    // Compared by rows and not by bytes: the restore adds a row to the audit trail, so the
    // restored file differs from the backup.
    QCOMPARE(examineeRows(m_folder->file(Db2)), examineeRows(backup));
    QCOMPARE(codes(m_folder->file(Db2)), (QStringList{"1", "2", "3", "7", "8"}));
    // The restored file's trail is the backup's and the row naming where it came from, chained on.
    QCOMPARE(auditRows(m_folder->file(Db2)), auditRows(backup) << "restore||||" + QFileInfo(backup).absoluteFilePath());
    // An empty optional is the answer for a trail whose chain holds, here including the row the
    // restore added.
    QVERIFY(AuditChain::check(m_folder->file(Db2)).value() == std::nullopt);
    // The backup is first made ready under this name beside the database. It must be gone once the
    // restore is through.
    QVERIFY(!QFile::exists(m_folder->file("DB/DB2.mdb.restoring")));
    QCOMPARE(read(m_folder->file("DB/db2.mdb.before-restore")), previous);
    QVERIFY(!QFile::exists(m_folder->file("DB/DB2.mdb-journal")));
    QCOMPARE(m_copies, 1);
    // The restored file is one the program starts with.
    QVERIFY(EnsureDatabaseFiles());
}

// An examinee's earlier administrations and item times go into a backup with his answers, and its restore
// brings them back after he was deleted.
void TestMaintenance::backupAndRestoreCarryAdministrations()
{
    // Times for items 1 and 205. They are saved with the first administration and must come back
    // under number 1.
    const ItemTimes spent{{1, 1200}, {205, 700}};
    {
        // The store lives in a block of its own so that it is gone before the copy starts; backup
        // and restore are refused while the examinee file is open.
        ExamineeStore store;
        // Saves 4 for item 1 and archives that as administration 1, then saves 6. The backup now
        // holds two different answers to the same item, so the restore can be seen to keep them
        // apart.
        QVERIFY(store.saveAnswers("2", {{1, StoredAnswer::rated(4)}}, nullptr, &spent).ok());
        QCOMPARE(store.archiveAdministration("2").value(), 1);
        QVERIFY(store.saveAnswers("2", {{1, StoredAnswer::rated(6)}}).ok());
    }
    const QString target = m_folder->file("Back/administrations.mdbB");
    Frmbackup* w = openBackup();
    child<QLineEdit>(w, "Text1")->setText(target);
    child<QPushButton>(w, "VisualButtonEx2")->click();
    QCOMPARE(shown(), QStringList{box(App, BackupMade)});
    QVERIFY(CheckExamineeBackup(target));
    {
        ExamineeStore store;
        // Deleting the examinee makes sure that what is read after the restore comes from the
        // backup and was not simply still there.
        QVERIFY(store.remove("2").ok());
        QVERIFY(store.administrations("2").value().isEmpty());
    }
    Dialogs::clearShown();
    Frmbackup* again = openBackup();
    child<QLineEdit>(again, "Text2")->setText(target);
    Dialogs::setNextAnswer(QMessageBox::Yes);
    child<QPushButton>(again, "VisualButtonEx3")->click();
    QCOMPARE(shown(), (QStringList{box(App, RestoreQuestion), box(App, RestoreDone)}));
    // Opened after the restore, so it reads the file that was put in place.
    ExamineeStore store;
    const QVector<Administration> kept = store.administrations("2").value();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.at(0).mode, AdministrationMode::Screen);
    const ExamineeAnswers first = store.administrationAnswers("2", 1).value();
    QCOMPARE(first.at(1), StoredAnswer::rated(4));
    // Item 205 was not among the saved answers. Its 2 comes from the row addExaminees() put into
    // B2, so archiving takes over the stored answers as a whole and not just the last ones saved.
    QCOMPARE(first.at(205), StoredAnswer::fromText("2"));
    QCOMPARE(store.answers("2").value().at(1), StoredAnswer::rated(6));
    QCOMPARE(store.itemTimes("2", 1).value(), spent);
}

// A backup made before the audit trail existed is brought to the current schema on its way in, and
// its trail begins with the restore.
void TestMaintenance::restoreOfOlderBackupStartsItsTrail_data()
{
    QTest::addColumn<QString>("kind");
    // Made before the audit trail, with the second typing's tables; and before either, with a plain index
    // on the codes.
    QTest::newRow("version 2") << "version 2";
    QTest::newRow("version 0") << "version 0";
}

void TestMaintenance::restoreOfOlderBackupStartsItsTrail()
{
    QFETCH(QString, kind);
    const QString backup = makeBackup(*m_folder, "older.mdbB", {"7"});
    for (const QString& sql : hostile(kind))
        QVERIFY(ProgramFolder::exec(backup, sql));
    // Kept to show that the upgrade works on a copy: the backup chosen by the user has to remain
    // byte for byte what it was.
    const QByteArray original = read(backup);
    Frmbackup* w = openBackup();
    child<QLineEdit>(w, "Text2")->setText(backup);
    Dialogs::setNextAnswer(QMessageBox::Yes);
    child<QPushButton>(w, "VisualButtonEx3")->click();
    QCOMPARE(shown(), (QStringList{box(App, RestoreQuestion), box(App, RestoreDone)}));
    const QString db2 = m_folder->file(Db2);
    QCOMPARE(codes(db2), (QStringList{"1", "2", "3", "7"}));
    // The file in place has the current version, although the backup said 2 or 0.
    QCOMPARE(ProgramFolder::column(db2, "PRAGMA user_version"), QStringList{QString::number(SchemaVersion::Current)});
    // One row in all, since the backup had no trail to carry over. It names the backup by its
    // absolute path.
    QCOMPARE(auditRows(db2), QStringList{"restore||||" + QFileInfo(backup).absoluteFilePath()});
    QCOMPARE(read(backup), original);
    // The same check that a backup has to pass, now applied to the upgraded database: it holds the
    // file to the current schema, so a table or field missed on the way would be found.
    QVERIFY(CheckExamineeBackup(db2));
    QVERIFY(EnsureDatabaseFiles());
}

// A restore killed on the way leaves its copies beside the database; the next start takes them away and
// nothing else.
void TestMaintenance::startRemovesWhatAKilledRestoreLeft()
{
    const QByteArray database = read(m_folder->file(Db2));
    QVERIFY(write(m_folder->file("DB/db2.mdb.before-restore"), "earlier"));
    // The working copy, its journal, and the unfinished version of the kept copy. The finished
    // kept copy has a similar name and must survive the cleaning.
    for (const char* left : {"DB/DB2.mdb.restoring", "DB/DB2.mdb.restoring-journal", "DB/db2.mdb.before-restore.restoring"})
        QVERIFY(write(m_folder->file(left), "left by a killed restore"));
    // Runs the program's check of its database files at start, which is where the leftovers are
    // taken away.
    QVERIFY(EnsureDatabaseFiles());
    QCOMPARE(QDir(m_folder->file("DB")).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"DB.mdb", "DB2.mdb", "db2.mdb.before-restore"}));
    QCOMPARE(read(m_folder->file(Db2)), database);
    QCOMPARE(read(m_folder->file("DB/db2.mdb.before-restore")), QByteArray("earlier"));
}

void TestMaintenance::restoreFromMissingPath()
{
    const QByteArray database = read(m_folder->file(Db2));
    Frmbackup* w = openBackup();
    child<QLineEdit>(w, "Text2")->setText(m_folder->file("Back/nothing.mdbB"));
    Dialogs::setNextAnswer(QMessageBox::Yes);
    child<QPushButton>(w, "VisualButtonEx3")->click();
    // The question comes before the file is found missing. A missing file is reported as a failed
    // copy with the system's error, not as a file that is no backup.
    QCOMPARE(shown(),
             (QStringList{box(App, RestoreQuestion), box(App, CopyFailed + "No such file or directory")}));
    QCOMPARE(read(m_folder->file(Db2)), database);
    QCOMPARE(m_copies, 1);
}

void TestMaintenance::restoreFailingHalfWayKeepsDatabase()
{
    const QString backup = makeBackup(*m_folder, "big.mdbB", {});
    // 600 examinees more, the codes 1000 to 1599, so the backup grows to more than twice the size
    // of the database.
    addMany(backup, 1000, 600);
    const QByteArray database = read(m_folder->file(Db2));
    QVERIFY(write(m_folder->file("DB/db2.mdb.before-restore"), "earlier"));
    // Makes sure that the limit below falls between the two: the database, with a page to spare,
    // fits under it and the backup does not.
    QVERIFY(database.size() * 2 < QFileInfo(backup).size());
    Frmbackup* w = openBackup();
    child<QLineEdit>(w, "Text2")->setText(backup);
    Dialogs::setNextAnswer(QMessageBox::Yes);
    {
        // Room for the copy kept beside the database, not for the backup: the disk fills up half-way.
        FileSizeLimit full(database.size() + 4096);
        // Confirms that the limit is in force before anything depends on it. It is held in this
        // block alone, so the files are read back under normal conditions.
        QVERIFY(full.ok());
        child<QPushButton>(w, "VisualButtonEx3")->click();
    }
    QCOMPARE(shown(), (QStringList{box(App, RestoreQuestion), box(App, CopyFailed + "File too large")}));
    QCOMPARE(read(m_folder->file(Db2)), database);
    QCOMPARE(codes(m_folder->file(Db2)), (QStringList{"1", "2", "3"}));
    // The earlier safety copy stays: the restore did not go through.
    QCOMPARE(QDir(m_folder->file("DB")).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"DB.mdb", "DB2.mdb", "db2.mdb.before-restore"}));
    QCOMPARE(read(m_folder->file("DB/db2.mdb.before-restore")), QByteArray("earlier"));
    QCOMPARE(m_copies, 1);
}

void TestMaintenance::restoreAsksWhenPreviousCannotBeKept()
{
    const QString backup = makeBackup(*m_folder, "good.mdbB", {"9"});
    const QByteArray database = read(m_folder->file(Db2));
    // A folder where the kept copy should go: it cannot be made.
    QVERIFY(QDir().mkpath(m_folder->file("DB/db2.mdb.before-restore")));
    Frmbackup* w = openBackup();
    child<QLineEdit>(w, "Text2")->setText(backup);

    // The two answers are used in order: Yes to the restore itself, then No to going on without a
    // kept copy.
    Dialogs::setNextAnswer(QMessageBox::Yes);
    Dialogs::setNextAnswer(QMessageBox::No);
    child<QPushButton>(w, "VisualButtonEx3")->click();
    QStringList seen = shown();
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen.at(0), box(App, RestoreQuestion));
    // Only the beginning is compared. It says which copy could not be made and gives the system's
    // error; the question itself follows after that.
    QVERIFY2(
        seen.at(1).startsWith(box(App, QStringLiteral("نسخه بانک اطلاعات فعلي (DB/db2.mdb.before-restore) "
                                                      "ساخته نشد:\n") +
                                           CopyFailed + "Is a directory")),
        qPrintable(seen.at(1)));
    QCOMPARE(seen.at(2), box(App, RestoreDeclined));
    QCOMPARE(read(m_folder->file(Db2)), database);
    // Declining the second question counts as a declined restore. No copy has ended, and the
    // window can be used again right away.
    QCOMPARE(m_copies, 0);

    // Going on without it restores.
    Dialogs::clearShown();
    // The same click with Yes twice. The folder is still in the way, so the second question comes
    // again, and this time the restore goes through without a kept copy.
    Dialogs::setNextAnswer(QMessageBox::Yes);
    Dialogs::setNextAnswer(QMessageBox::Yes);
    child<QPushButton>(w, "VisualButtonEx3")->click();
    seen = shown();
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen.at(2), box(App, RestoreDone));
    QCOMPARE(codes(m_folder->file(Db2)), (QStringList{"1", "2", "3", "9"}));
    QCOMPARE(m_copies, 1);
}

void TestMaintenance::restoreRefusedWhileDatabaseOpen()
{
    const QString backup = makeBackup(*m_folder, "good.mdbB", {"9"});
    const QByteArray database = read(m_folder->file(Db2));
    // A window somewhere still holds the examinee file.
    TableView held(DbFiles::Examinees, QStringLiteral("IDE"));
    // An open table is enough to hold the examinee file, and both commands have to notice it.
    QVERIFY(held.open());
    Frmbackup* w = openBackup();
    child<QLineEdit>(w, "Text2")->setText(backup);
    child<QLineEdit>(w, "Text1")->setText(m_folder->file("Back/new.mdbB"));
    Dialogs::setNextAnswer(QMessageBox::Yes);
    child<QPushButton>(w, "VisualButtonEx3")->click();
    child<QPushButton>(w, "VisualButtonEx2")->click();
    // The sentence both refusals share. The restore has the ordinary error title and adds the
    // request to close the other forms, while the backup uses the title Error and the bare
    // sentence.
    const QString open =
        QStringLiteral("بانک اطلاعات برنامه هنوز باز است و در اين حال نسخه برداري انجام نمي شود.");
    QCOMPARE(shown(), (QStringList{box(App, RestoreQuestion), box(ErrorTitle, open + " " + CloseForms),
                                   box("Error", open)}));
    QCOMPARE(read(m_folder->file(Db2)), database);
    QVERIFY(!QFile::exists(m_folder->file("Back/new.mdbB")));
    QVERIFY(!QFile::exists(m_folder->file("DB/db2.mdb.before-restore")));
    // A refusal because of an open file does not send copyFinished(), so the program would go on.
    QCOMPARE(m_copies, 0);

    // Another file held open (a chart on the settings) is no reason to refuse.
    held.close();
    TableView settings(DbFiles::Settings, QStringLiteral("Theme"));
    QVERIFY(settings.open());
    Dialogs::clearShown();
    child<QPushButton>(w, "VisualButtonEx2")->click();
    QCOMPARE(shown(), QStringList{box(App, BackupMade)});
    QCOMPARE(read(m_folder->file("Back/new.mdbB")), database);
}

void TestMaintenance::restoreSettlesJournalFirst()
{
    // The program stopped in the middle of a commit: DB2.mdb holds half-written pages and its journal the
    // pages as they were. A restored file must not get that journal.
    const QString backup = makeBackup(*m_folder, "good.mdbB", {"9"});
    // The interrupted commit is staged on a copy, because crashMidCommit() first removes its
    // target, here DB2.mdb itself, and could not read from it any more.
    const QString copy = m_folder->file("copy.mdb");
    QVERIFY(QFile::copy(m_folder->file(Db2), copy));
    QVERIFY(crashMidCommit(copy, m_folder->file(Db2)));

    Frmbackup* w = openBackup();
    child<QLineEdit>(w, "Text2")->setText(backup);
    Dialogs::setNextAnswer(QMessageBox::Yes);
    child<QPushButton>(w, "VisualButtonEx3")->click();
    QCOMPARE(shown(), (QStringList{box(App, RestoreQuestion), box(App, RestoreDone)}));
    // A journal left beside the new file would be played back by SQLite at the next opening and
    // would write old pages into the restored database.
    QVERIFY(!QFile::exists(m_folder->file("DB/DB2.mdb-journal")));
    QCOMPARE(examineeRows(m_folder->file(Db2)), examineeRows(backup));
    QCOMPARE(codes(m_folder->file(Db2)), (QStringList{"1", "2", "3", "9"}));
    // Asks SQLite to go through the whole file. Pages of the old database mixed into the new one
    // would be reported here and not only when they are read.
    QCOMPARE(ProgramFolder::column(m_folder->file(Db2), "PRAGMA integrity_check"), QStringList{"ok"});
    // The kept copy is the database as it was before the interrupted commit.
    QCOMPARE(codes(m_folder->file("DB/db2.mdb.before-restore")), (QStringList{"1", "2", "3"}));
}

void TestMaintenance::messagesOfTheTableForReal()
{
    // Real message boxes, answered from a timer: text, title, icon and buttons of each.
    Dialogs::setRecording(false);
    QVERIFY(write(m_folder->file("Back/old.mdbB"), "old"));
    const QString backup = makeBackup(*m_folder, "good.mdbB", {"9"});
    Frmbackup* w = openBackup();
    {
        // The eight answers follow the clicks below: Ok for the empty target, No and Ok for the
        // declined replacement, Ok for the empty source, No and Ok for the declined restore, Yes
        // and Ok for the one that is carried out.
        BoxDriver driver({QMessageBox::Ok, QMessageBox::No, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::No,
                          QMessageBox::Ok, QMessageBox::Yes, QMessageBox::Ok});
        child<QPushButton>(w, "VisualButtonEx2")->click();
        child<QLineEdit>(w, "Text1")->setText(m_folder->file("Back/old.mdbB"));
        child<QPushButton>(w, "VisualButtonEx2")->click();
        child<QPushButton>(w, "VisualButtonEx3")->click();
        child<QLineEdit>(w, "Text2")->setText(backup);
        child<QPushButton>(w, "VisualButtonEx3")->click();
        child<QPushButton>(w, "VisualButtonEx3")->click();
        const auto yesNo = QMessageBox::Yes | QMessageBox::No;
        QCOMPARE(driver.seen, (QStringList{
                                  real(ErrorTitle, EmptyTarget, QMessageBox::Warning),
                                  real(App, TargetExists, QMessageBox::NoIcon, yesNo),
                                  real(App, ReplaceDeclined, QMessageBox::Information),
                                  real(ErrorTitle, EmptySource, QMessageBox::Warning),
                                  real(App, RestoreQuestion, QMessageBox::NoIcon, yesNo),
                                  real(App, RestoreDeclined, QMessageBox::NoIcon),
                                  real(App, RestoreQuestion, QMessageBox::NoIcon, yesNo),
                                  real(App, RestoreDone, QMessageBox::NoIcon),
                              }));
        // Of the five clicks only the last restore got as far as copying; empty paths and declined
        // questions do not count.
        QCOMPARE(m_copies, 1);
    }

    // A copy failure, in a window of its own: the error icon.
    {
        // The first driver is gone by now. Two drivers at the same time would both answer the same
        // box and mix up their lists.
        BoxDriver failure({QMessageBox::Ok});
        Frmbackup* second = openBackup();
        child<QLineEdit>(second, "Text1")->setText(m_folder->file("Gone/x.mdbB"));
        child<QPushButton>(second, "VisualButtonEx2")->click();
        QCOMPARE(failure.seen,
                 QStringList{real(App, CopyFailed + "No such file or directory", QMessageBox::Critical)});
    }
    // Backup made: no icon.
    BoxDriver made({QMessageBox::Ok});
    Frmbackup* third = openBackup();
    child<QLineEdit>(third, "Text1")->setText(m_folder->file("Back/new.mdbB"));
    child<QPushButton>(third, "VisualButtonEx2")->click();
    QCOMPARE(made.seen, QStringList{real(App, BackupMade, QMessageBox::NoIcon)});
}

void TestMaintenance::nothingStartsWhileCopying()
{
    Frmbackup* w = openBackup();
    child<QLineEdit>(w, "Text1")->setText(m_folder->file("Back/new.mdbB"));
    // Filled so that restore() cannot stop at an empty source. If it does nothing, that has to be
    // because a copy is running.
    child<QLineEdit>(w, "Text2")->setText(m_folder->file("Back/new.mdbB"));
    bool during = false;
    QStringList seenDuring;
    // Runs between two chunks of the copy: every command the user could give meanwhile.
    QTimer::singleShot(0, this, [&] {
        // Records whether this really ran inside the copy. If the copy had already ended, the
        // clicks below would prove nothing.
        during = CopyRunning();
        for (const char* name : {"VisualButtonEx2", "VisualButtonEx3", "b1", "b2", "Command1"})
            child<QPushButton>(w, name)->click();
        // Called directly as well, since a disabled button would swallow the click and hide a
        // method that does start a second copy.
        w->backup();
        w->restore();
        QTest::keyClick(w, Qt::Key_Escape);
        w->close();
        // Taken inside the copy, so it shows that the commands met with silence and did not queue
        // a message for later.
        seenDuring = shown();
    });
    child<QPushButton>(w, "VisualButtonEx2")->click();
    QVERIFY(during);
    QCOMPARE(seenDuring, QStringList());
    QCOMPARE(shown(), QStringList{box(App, BackupMade)});
    QCOMPARE(read(m_folder->file("Back/new.mdbB")), read(m_folder->file(Db2)));
    QCOMPARE(m_copies, 1);
    // Neither Esc, the exit button nor close() got through while the copy was running. A window
    // that went away here would leave the copy without the object it works for.
    QCOMPARE(m_closes, 0);
    QVERIFY(w->isVisible());
}

void TestMaintenance::closingEndsTheProgram()
{
    for (int way = 0; way < 3; ++way) {
        m_closes = 0;
        Frmbackup* w = openBackup();
        // Closing is expected to delete the window as well, and the QPointer shows when that has
        // happened.
        QPointer<Frmbackup> gone(w);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        if (way == 0)
            QTest::keyClick(w, Qt::Key_Escape);
        else if (way == 1)
            child<QPushButton>(w, "Command1")->click();
        else
            w->close(); // the close box
        // The signal must have come by the time the click or key returns. The deletion is waited
        // for, since it may need a turn of the event loop.
        QCOMPARE(m_closes, 1);
        QTRY_VERIFY(gone.isNull());
    }
    QCOMPARE(m_copies, 0);
    QCOMPARE(shown(), QStringList());
}

void TestMaintenance::exitWindowLoads()
{
    auto* w = new exitpro;
    w->show();
    QVERIFY(w->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(w->windowFlags().testFlag(Qt::Tool)); // no task bar entry
    QCOMPARE(w->size(), QSize(Px(4305), Px(3330)));
    QCOMPARE(w->pos(), QPoint(Px(5000), Px(4500)));
    QCOMPARE(w->palette().color(QPalette::Window), QColor(0, 192, 192));
    QCOMPARE(child<QLabel>(w, "Label1")->text(), QStringLiteral("آيا براي خروج از برنامه اطمينان داريد"));
    QVERIFY(child<QLabel>(w, "Label1")->font().bold());
    auto* check = child<QCheckBox>(w, "Check1");
    QCOMPARE(check->text(), QStringLiteral("تهيه نسخه پشتيبان"));
    QVERIFY(!check->isChecked());
    QCOMPARE(check->font().family(), Fonts::installedFamily(Fonts::Nazanin));
    QCOMPARE(check->font().pointSize(), 12);
    for (const char* name : {"k1", "k2", "c1", "c2"}) {
        auto* picture = child<QLabel>(w, name);
        QCOMPARE(picture->size(), QSize(96, 35));
        QCOMPARE(picture->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(!picture->pixmap().isNull());
    }
    // Confirm on the right, cancel on the left.
    QVERIFY(child<QLabel>(w, "k1")->x() > child<QLabel>(w, "c1")->x());
    QVERIFY(child<QLabel>(w, "k1")->isVisible() && !child<QLabel>(w, "k2")->isVisible());
    QVERIFY(child<QLabel>(w, "c1")->isVisible() && !child<QLabel>(w, "c2")->isVisible());
    for (const char* name : {"Timer2", "Timer3", "tmCaptionAnimate"}) {
        QCOMPARE(child<QTimer>(w, name)->interval(), 500);
        // All three run from the opening (no event has been handled since).
        QVERIFY(child<QTimer>(w, name)->isActive());
    }
}

void TestMaintenance::checkBoxCaptionBlinks()
{
    auto* w = new exitpro;
    w->show();
    auto* check = child<QCheckBox>(w, "Check1");
    // The leading blank sets this caption apart from the one shown at opening, which has none.
    // Waiting for it therefore proves that the blinking has begun.
    const QString a = QStringLiteral(" تهيه نسخه پشتيبان");
    const QString b = QStringLiteral("پشتيبان گيري");
    QTRY_COMPARE(check->text(), a);
    QTRY_COMPARE(check->text(), b);
    check->setChecked(true);
    QTRY_COMPARE(check->text(), a);
    // The window title blinks as well, though it is hidden on a frameless window.
    QTRY_COMPARE(w->windowTitle(), b);
    QTRY_COMPARE(check->text(), b);
    // Blinking leaves the tick alone.
    QVERIFY(check->isChecked());

    // The box stands still on its light cyan ground whichever caption it shows: same place, same size,
    // the tick drawn at the same spot.
    const QRect place = check->geometry();
    // Cuts the tick's square out of a picture of the box. The style is asked for the rectangle, so
    // no fixed numbers are needed for it.
    const auto tickStrip = [check] {
        QStyleOptionButton option;
        option.initFrom(check);
        return check->grab().toImage().copy(
            check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, check));
    };
    const QImage tickAtB = tickStrip();
    // A point at the left edge, half-way down, where neither tick nor caption is expected: it
    // shows the ground colour.
    QCOMPARE(check->grab().toImage().pixelColor(2, check->height() / 2), QColor(192, 255, 255));
    QTRY_COMPARE(check->text(), a);
    QCOMPARE(check->geometry(), place);
    QCOMPARE(tickStrip(), tickAtB);
    QCOMPARE(check->grab().toImage().pixelColor(2, check->height() / 2), QColor(192, 255, 255));
}

void TestMaintenance::pictureButtonsFollowPointer()
{
    auto* w = new exitpro;
    w->show();
    auto* k1 = child<QLabel>(w, "k1");
    auto* k2 = child<QLabel>(w, "k2");
    auto* c1 = child<QLabel>(w, "c1");
    auto* c2 = child<QLabel>(w, "c2");
    // Enter events are sent straight to the labels, so the test does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QApplication::sendEvent(k1, &enter);
    QVERIFY(!k1->isVisible() && k2->isVisible());
    QApplication::sendEvent(c1, &enter);
    QVERIFY(!c1->isVisible() && c2->isVisible());
    // Over the background both come back.
    QTest::mouseMove(w, QPoint(5, 5));
    QVERIFY(k1->isVisible() && !k2->isVisible());
    QVERIFY(c1->isVisible() && !c2->isVisible());
}

void TestMaintenance::escConfirms_data()
{
    QTest::addColumn<bool>("tick");
    QTest::addColumn<bool>("whileSecondCaption");
    // whileSecondCaption waits for the other caption before the box is ticked, so the choice must
    // follow the tick and not the text shown.
    QTest::addColumn<bool>("byPicture");
    QTest::newRow("Esc, no backup") << false << false << false;
    QTest::newRow("Esc, backup") << true << false << false;
    QTest::newRow("Esc, ticked while the caption blinks") << true << true << false;
    QTest::newRow("picture, no backup") << false << false << true;
    QTest::newRow("picture, backup") << true << false << true;
}

void TestMaintenance::escConfirms()
{
    QFETCH(bool, tick);
    QFETCH(bool, whileSecondCaption);
    QFETCH(bool, byPicture);
    auto* w = new exitpro;
    int leave = 0, backup = 0, cancel = 0;
    connect(w, &exitpro::leaveConfirmed, this, [&] { ++leave; });
    connect(w, &exitpro::backupRequested, this, [&] { ++backup; });
    connect(w, &exitpro::cancelRequested, this, [&] { ++cancel; });
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    if (whileSecondCaption)
        QTRY_COMPARE(child<QCheckBox>(w, "Check1")->text(), QStringLiteral("پشتيبان گيري"));
    child<QCheckBox>(w, "Check1")->setChecked(tick);
    // Entering the first picture brings up the second, and the click goes to that one, as it would
    // under a real pointer.
    if (byPicture) {
        QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
        QApplication::sendEvent(child<QLabel>(w, "k1"), &enter);
        QTest::mouseClick(child<QLabel>(w, "k2"), Qt::LeftButton);
    } else {
        QTest::keyClick(w, Qt::Key_Escape);
    }
    // One of the two signals is sent, never both: the tick decides between leaving and the backup.
    QCOMPARE(leave, tick ? 0 : 1);
    QCOMPARE(backup, tick ? 1 : 0);
    QCOMPARE(cancel, 0);
    // Asked once; a second Esc does nothing more.
    QTest::keyClick(w, Qt::Key_Escape);
    QCOMPARE(leave + backup, 1);
}

void TestMaintenance::aboutLoads()
{
    About a;
    a.show();
    QVERIFY(a.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(a.windowFlags().testFlag(Qt::Tool));
    QCOMPARE(a.size(), QSize(Px(8430), Px(7200)));
    QCOMPARE(a.pos(), QPoint(Px(1100), Px(1200)));
    const QStringList entries = About::entries();
    // Nine entries for four labels, so scrolling has to hand them out in turn.
    QCOMPARE(entries.size(), 9);
    QCOMPARE(entries.at(0), QStringLiteral("نام نرم افزار:"));
    QVERIFY(entries.at(1).contains(QStringLiteral("پرسشنامه 205 سؤالي کلورا")));
    QVERIFY(entries.at(2).startsWith(QStringLiteral("برنامه نويس: ")));
    QVERIFY(entries.at(3).startsWith(QStringLiteral("تلفن : ")));
    QVERIFY(entries.at(4).startsWith(QStringLiteral(" ايميل : ")));
    QVERIFY(entries.at(5).startsWith(QStringLiteral(" وب سايت : ")));
    QVERIFY(entries.at(6).startsWith(QStringLiteral("فروشگاه : ")));
    // Contact lines on a reserved documentation domain.
    for (int i : {4, 5, 6})
        QVERIFY(entries.at(i).endsWith(".example"));
    QCOMPARE(entries.at(7), QString());
    QCOMPARE(entries.at(8), QString());
    // Upper edges in twips: a gap of 720 after the first line and of 600 between the others. They
    // are read before the event loop runs again, so the scrolling timer has not moved them yet.
    const int tops[4] = {1920, 2640, 3240, 3840};
    for (int i = 0; i < 4; ++i) {
        auto* label = child<QLabel>(&a, QStringLiteral("Label%1").arg(i + 1).toLatin1().constData());
        QCOMPARE(label->text(), entries.at(i));
        // Drawn with the telephone number's and the addresses' own left-to-right order.
        QVERIFY(qobject_cast<LeftToRightLabel*>(label));
        QCOMPARE(RectTwips(label).top(), tops[i]);
        QVERIFY(label->alignment().testFlag(Qt::AlignRight));
        QVERIFY(label->font().bold());
    }
    // Four entries have been given out, so the next label to be recycled gets the fifth.
    QCOMPARE(a.lineCounter(), 4);
    QCOMPARE(child<QTimer>(&a, "Timer10")->interval(), 55);
    QCOMPARE(child<QTimer>(&a, "Timer1")->interval(), 700);
    QCOMPARE(child<QTimer>(&a, "Timer3")->interval(), 1);
    for (const char* name : {"Timer10", "Timer1", "Timer3"})
        QVERIFY(child<QTimer>(&a, name)->isActive());
    auto* credit = child<QLineEdit>(&a, "Text1");
    QVERIFY(credit->isReadOnly());
    QCOMPARE(credit->alignment(), Qt::AlignCenter);

    // The exit picture and Esc close it.
    auto* exit = child<QPushButton>(&a, "Command1");
    QVERIFY(!exit->icon().isNull());
    QCOMPARE(exit->accessibleName(), QStringLiteral("خروج"));
    // The window stands on the stack, so closing hides it, and it can be shown again to try Esc.
    exit->click();
    QVERIFY(!a.isVisible());
    a.show();
    a.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&a));
    QTest::keyClick(&a, Qt::Key_Escape);
    QVERIFY(!a.isVisible());
}

void TestMaintenance::aboutLoopOrder()
{
    About a;
    // With the timers stopped, nothing moves but what the test steps itself, and positions can be
    // compared exactly.
    for (const char* name : {"Timer10", "Timer1", "Timer3"})
        child<QTimer>(&a, name)->stop();
    const QStringList entries = About::entries();
    QList<QLabel*> labels;
    for (int i = 1; i <= 4; ++i)
        labels << child<QLabel>(&a, QStringLiteral("Label%1").arg(i).toLatin1().constData());

    // Label1 reaches the 1000-twip line after 62 steps of 15 twips (1920 - 930 = 990) and is recycled
    // on the next; until then nothing is recycled and the others keep scrolling.
    for (int i = 0; i < 62; ++i)
        a.scrollStep();
    // 990 is already above the 1000 line, yet the label still has its first entry: the recycling
    // takes place in the step after the line was passed.
    QCOMPARE(a.labelTop(0), 990);
    QCOMPARE(labels.at(0)->text(), entries.at(0));
    QCOMPARE(a.labelTop(1), 2640 - 62 * 15);
    // The 63rd step. The label is set to 5700 with its new entry and then moved by the usual 15,
    // so it ends at 5685.
    a.scrollStep();
    QCOMPARE(labels.at(0)->text(), entries.at(4));
    QCOMPARE(a.labelTop(0), 5700 - 15);
    QCOMPARE(RectTwips(labels.at(0)).top(), 5685);
    QCOMPARE(a.lineCounter(), 5);

    // From then on, the entries come round 5, 6, 7, 8, 9, 1, 2, 3, ... one label at a time.
    QStringList order{entries.at(4)};
    QList<int> counters{5};
    QStringList last;
    for (QLabel* l : labels)
        last << l->text();
    // Ends when twelve entries have been seen. The 3000 steps are a stop in case the recycling
    // does not happen.
    for (int step = 0; step < 3000 && order.size() < 12; ++step) {
        const int before = a.lineCounter();
        a.scrollStep();
        for (int i = 0; i < 4; ++i) {
            // A label stands at 5685 only in the step that recycled it, because the next one moves
            // it on by 15. The position is therefore enough to tell which label has just got a new
            // entry.
            if (a.labelTop(i) == 5685) {
                order << labels.at(i)->text();
                counters << a.lineCounter();
                QVERIFY(a.lineCounter() != before);
            }
        }
    }
    QCOMPARE(order, (QStringList{entries.at(4), entries.at(5), entries.at(6), entries.at(7), entries.at(8),
                                 entries.at(0), entries.at(1), entries.at(2), entries.at(3), entries.at(4),
                                 entries.at(5), entries.at(6)}));
    // The counter is set back to 0 once entry 9 has been given out.
    QCOMPARE(counters, (QList<int>{5, 6, 7, 8, 0, 1, 2, 3, 4, 5, 6, 7}));
}

void TestMaintenance::aboutColours()
{
    About a;
    for (const char* name : {"Timer10", "Timer1", "Timer3"})
        child<QTimer>(&a, name)->stop();
    auto* first = child<QLabel>(&a, "Label1");
    auto* third = child<QLabel>(&a, "Label3");
    QList<QColor> seen;
    QSet<QRgb> randoms;
    for (int i = 0; i < 9; ++i) {
        // Nine steps for a cycle of eight colours: the ninth is back at black, where the series
        // began.
        a.colourStep();
        seen << first->palette().color(QPalette::WindowText);
        randoms << third->palette().color(QPalette::WindowText).rgb();
    }
    QCOMPARE(seen, (QList<QColor>{QColor(0, 0, 0), QColor(0, 128, 0), QColor(128, 0, 0), QColor(128, 128, 0),
                                  QColor(128, 128, 128), QColor(0, 255, 0), QColor(255, 0, 0),
                                  QColor(255, 255, 0), QColor(0, 0, 0)}));
    // The third label takes random colours, which may repeat. More than five different ones out of
    // nine allows for that and still rules out a fixed colour.
    QVERIFY(randoms.size() > 5);
}

void TestMaintenance::aboutCreditBoxContracts()
{
    About a;
    // This timer ticks every millisecond, so it must stand still for the steps to be counted one
    // by one.
    child<QTimer>(&a, "Timer3")->stop();
    auto* box = child<QLineEdit>(&a, "Text1");
    const QString spaced = About::spacedCreditSentence();
    QCOMPARE(box->text(), spaced);
    const int blanks = spaced.count(' ');
    const int dots = spaced.count('.');
    // Makes sure the spaced sentence has plenty of blanks to lose, so the first phase is a real
    // one and not over after a tick or two.
    QVERIFY(blanks > 2 * dots);
    // First a blank goes each tick, until none is left: the words joined by dots.
    for (int i = 1; i <= blanks; ++i) {
        a.creditStep();
        QCOMPARE(box->text().count(' '), blanks - i);
    }
    QCOMPARE(box->text(), QString(About::creditSentence()).replace(' ', '.'));
    // A tick to find no blank, then a dot turns into a blank each tick.
    a.creditStep();
    QCOMPARE(box->text(), QString(About::creditSentence()).replace(' ', '.'));
    for (int i = 1; i <= dots; ++i) {
        a.creditStep();
        QCOMPARE(box->text().count('.'), dots - i);
    }
    QCOMPARE(box->text(), About::creditSentence());
    // Further ticks must change nothing. The blanks now in the box are those of the finished
    // sentence, and starting over would remove them again.
    for (int i = 0; i < 5; ++i)
        a.creditStep();
    QCOMPARE(box->text(), About::creditSentence());

    // The timer does all this by itself.
    About b;
    QTRY_COMPARE(child<QLineEdit>(&b, "Text1")->text(), About::creditSentence());
}

// Back from the exit window, the main window is the active window and on the accessibility tree, as it
// was at the start, and the exit window is off it; each time.
void TestMaintenance::mainWindowBackOnTheAccessibilityTree()
{
    m_flow = std::make_unique<Flow>();
    // Keeps the end of the flow from quitting the application that the other tests still need.
    m_flow->setQuitOnEnd(false);
    m_flow->start();
    for (int round = 0; round < 3; ++round) {
        // Fetched anew in each round, because the main window is deleted on the way to the exit
        // window and another one takes its place.
        QPointer<Frm1> main = m_flow->mainWindow();
        QTRY_VERIFY(main->isActiveWindow());
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(main);
        QVERIFY(window);
        QVERIFY(window->state().active);
        QVERIFY(!window->state().invisible);
        QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
        QList<QObject*> windows;
        // Lists what an assistive program would find under the application. Equality with a list
        // of just the main window also proves that the exit window is gone from it.
        for (int i = 0; i < app->childCount(); ++i)
            windows << app->child(i)->object();
        QCOMPARE(windows, QList<QObject*>{main.data()});
        QTest::keyClick(main, Qt::Key_Escape);
        QTRY_VERIFY(main.isNull());
        exitpro* exit = nullptr;
        // The exit window belongs to the flow and is not handed out here, so it is looked up among
        // the visible top-level windows.
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* w = qobject_cast<exitpro*>(t); w && w->isVisible())
                exit = w;
        QVERIFY(exit);
        QPointer<exitpro> gone(exit);
        QTest::mouseClick(child<QLabel>(exit, "c2"), Qt::LeftButton);
        QTRY_VERIFY(gone.isNull());
    }
}

void TestMaintenance::flowExitConfirmCancelAndBackup()
{
    m_flow = std::make_unique<Flow>();
    m_flow->setQuitOnEnd(false);
    int ended = 0;
    connect(m_flow.get(), &Flow::ended, this, [&] { ++ended; });
    m_flow->start();
    // The argument is a null pointer that serves only to name the type. Its value is not used, and
    // the result is a list of the visible windows of that type.
    auto visible = [](auto* sample) {
        QList<std::remove_pointer_t<decltype(sample)>*> out;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* w = qobject_cast<decltype(sample)>(t); w && w->isVisible())
                out << w;
        return out;
    };
    const auto exits = [&] { return visible(static_cast<exitpro*>(nullptr)); };
    const auto mains = [&] { return visible(static_cast<Frm1*>(nullptr)); };

    // Cancel brings a fresh main window back; closing by the window manager counts as cancel.
    for (int way = 0; way < 2; ++way) {
        QPointer<Frm1> main = m_flow->mainWindow();
        child<QPushButton>(main, "Command6")->click();
        QTRY_VERIFY(main.isNull());
        QCOMPARE(exits().size(), 1);
        exitpro* exit = exits().constFirst();
        // The flow puts the window higher up than it stands when opened alone: 1500 from the top
        // where exitWindowLoads() finds 4500.
        QCOMPARE(exit->pos(), QPoint(Px(5000), Px(1500)));
        QPointer<exitpro> gone(exit);
        if (way == 0) {
            QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
            QApplication::sendEvent(child<QLabel>(exit, "c1"), &enter);
            QTest::mouseClick(child<QLabel>(exit, "c2"), Qt::LeftButton);
        } else {
            exit->close();
        }
        QTRY_VERIFY(gone.isNull());
        QCOMPARE(mains().size(), 1);
        // The window on screen has to be the one the flow hands out, or later clicks would go to
        // another object.
        QVERIFY(mains().constFirst() == m_flow->mainWindow());
        QCOMPARE(ended, 0);
    }

    // Confirmed with the box ticked: the backup window, the exit window hidden; its backup ends. The test
    // window, loaded by a run-test whose prompt was cancelled and kept for the next run, lets go of the
    // examinee file when the program is left.
    QPointer<Frm1> main = m_flow->mainWindow();
    child<QPushButton>(main, "Command2")->click();
    // Confirms that the examinee file is held at this point. Otherwise the backup at the end would
    // succeed whether or not the file had been released.
    QVERIFY(DatabaseInUse(ExamineeDatabasePath()));
    main->close(); // the close box
    QTRY_VERIFY(main.isNull());
    QCOMPARE(exits().size(), 1);
    exitpro* exit = exits().constFirst();
    exit->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(exit));
    child<QCheckBox>(exit, "Check1")->setChecked(true);
    // Esc confirms here, and with the box ticked that opens the backup window and does not end the
    // program: ended is still 0 until the copy is done.
    QTest::keyClick(exit, Qt::Key_Escape);
    QVERIFY(m_flow->backupWindow());
    QVERIFY(m_flow->backupWindow()->isVisible());
    QVERIFY(!exit->isVisible());
    QCOMPARE(mains().size(), 0);
    QCOMPARE(ended, 0);
    Frmbackup* backup = m_flow->backupWindow();
    child<QLineEdit>(backup, "Text1")->setText(m_folder->file("Back/last.mdbB"));
    child<QPushButton>(backup, "VisualButtonEx2")->click();
    QCOMPARE(ended, 1);
    // Only the last dialog is compared, since the cancelled prompt of the test run was recorded
    // before it.
    QCOMPARE(shown().mid(shown().size() - 1), QStringList{box(App, BackupMade)});
    QCOMPARE(read(m_folder->file("Back/last.mdbB")), read(m_folder->file(Db2)));
    QCOMPARE(mains().size(), 0);
}

void TestMaintenance::flowAboutIsModal()
{
    // A skinned main window: its look stays its own.
    ProgramFolder::exec("DB/DB.mdb", "UPDATE Theme SET TH='7'");
    m_flow = std::make_unique<Flow>();
    m_flow->setQuitOnEnd(false);
    m_flow->start();
    Frm1* main = m_flow->mainWindow();
    child<QPushButton>(main, "Command1")->click();
    QVERIFY(child<QWidget>(main, "Frame10")->isVisible());
    child<QPushButton>(main, "Command12")->click();
    // The panels closed first; then the About window, modal over the main window.
    QVERIFY(!child<QWidget>(main, "Frame10")->isVisible());
    QVERIFY(!main->styleSheet().isEmpty());
    // The click has already returned while the window is up, so the About window is modal without
    // holding the caller in a loop of its own. It can be examined without a timer.
    auto* about = qobject_cast<About*>(QApplication::activeModalWidget());
    QVERIFY(about);
    QVERIFY(about->isVisible());
    QCOMPARE(about->windowModality(), Qt::ApplicationModal);
    QCOMPARE(child<QLabel>(about, "Label1")->text(), QStringLiteral("نام نرم افزار:"));
    // No theme: its own background picture fills the window, and the lines are in the system's
    // highlight-text colour.
    const QImage shown = about->grab().toImage();
    // The expected picture is scaled by the same call, size and smoothing as assumed for the
    // window, because the points are compared for exact colour.
    const QImage picture = QPixmap(QStringLiteral(":/maintenance/pictures/about_background.svg"))
                               .scaled(about->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .toImage();
    for (const QPoint at : {QPoint(4, 4), QPoint(about->width() - 4, about->height() / 2)})
        QCOMPARE(shown.pixelColor(at), picture.pixelColor(at));
    const QColor highlightText = QApplication::palette().color(QPalette::HighlightedText);
    // Labels 1 and 3 are left out: aboutColours() shows that their colour changes as the timer
    // runs.
    for (const char* name : {"Label2", "Label4"})
        QCOMPARE(child<QLabel>(about, name)->palette().color(QPalette::WindowText), highlightText);
    QPointer<About> gone(about);
    QVERIFY(QTest::qWaitForWindowActive(about));
    QTest::keyClick(about, Qt::Key_Escape);
    QTRY_VERIFY(gone.isNull());
    QVERIFY(main->isVisible());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included at the end
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestMaintenance)
#include "test_maintenance.moc"
