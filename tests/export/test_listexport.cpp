// The export from the examinee list: the right-click menu on the grid, the Save dialog, the progress of a
// long export with its cancel, and the file the shown examinees end up in.
#include "Dialogs.h"
#include "Faults.h"
#include "FrmCode.h"
#include "ProgramFolder.h"
#include "ProgramSetup.h"
#include "Readers.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <cstring>

namespace {
const QString Db2 = QStringLiteral("DB/DB2.mdb");
const QString MenuCaption = QStringLiteral("خروجي گرفتن از آزمودني هاي نمايش داده شده ...");

// n examinees with codes "1".."n" in group A and their empty answer rows, in one statement each.
bool Register(int n, const QString& group)
{
    // The seed row is 1 and each step adds one while i is below n, so n = 3 gives 1, 2, 3; n = 0
    // would still give the seed row.
    const QString numbers = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) ")
                                .arg(n);
    // .arg(group) binds to the INSERT text alone, before the two texts are joined, so %1 there is
    // the group and not the number. The && chain stops at the first statement that fails.
    return ProgramFolder::exec(Db2, numbers + QStringLiteral("INSERT INTO IDE (Code, FName, LName, \"Group\", Date) "
                                                             "SELECT i, 'سارا', 'کريمي', '%1', '1403/01/01' FROM n")
                                                  .arg(group)) &&
           ProgramFolder::exec(Db2, numbers + QStringLiteral("INSERT INTO Answer (Code, \"Group\", \"1\") "
                                                             "SELECT i, '%1', '5' FROM n").arg(group)) &&
           ProgramFolder::exec(Db2, numbers + QStringLiteral("INSERT INTO B2 (Code, \"Group\") SELECT i, '%1' FROM n")
                                                  .arg(group));
}

// Opens the grid's right-click menu and picks the export, as a user does.
void ChooseExportFromMenu(QTableView* grid)
{
    QTimer::singleShot(0, grid, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        // The export is the menu's first entry; others follow it.
        const QList<QAction*> actions = menu->actions();
        QVERIFY(!actions.isEmpty());
        QCOMPARE(actions[0]->text(), MenuCaption);
        menu->setActiveAction(actions[0]);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    const QPoint at = grid->viewport()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &event);
}

QStringList CsvCodes(const QString& path)
{
    const Readers::Output read = Readers::CsvCells(path);
    QStringList codes;
    const QStringList rows = read.text.split(QChar(0x241E));
    // Row 0 is the header: for 1500 examinees the text holds 1501 rows and the list gets 1500
    // codes. An empty text splits into one empty row and gives no codes.
    for (int r = 1; r < rows.size(); ++r)
        codes << rows[r].split(QChar(0x241F)).first();
    return codes;
}
} // namespace

class TestListExport : public QObject
{
    Q_OBJECT
    std::unique_ptr<ProgramFolder> m_folder;

private Q_SLOTS:
    void initTestCase() { PrepareApplication(); }
    void init() { m_folder = std::make_unique<ProgramFolder>(ProgramFolder::WithSkins); }
    // Runs after a failed test too, so recording does not leak into a test that needs the real
    // dialog. The window is a local of the test and is gone before its folder.
    void cleanup()
    {
        Dialogs::setRecording(false);
        m_folder.reset();
    }

    // The real Save dialog: a name typed without a suffix takes the file type chosen; only the group shown
    // goes to the file.
    void shownExamineesThroughTheRealSaveDialog()
    {
        QVERIFY(Register(3, QStringLiteral("B")));
        QVERIFY(ProgramFolder::exec(Db2, "INSERT INTO IDE (Code, FName, \"Group\") VALUES ('x7', 'ندا', 'C')"));
        FrmCode list;
        list.show();
        auto* group = list.findChild<QComboBox*>(QStringLiteral("Combo3"));
        group->setEditText(QStringLiteral("C"));
        auto* grid = list.findChild<QTableView*>(QStringLiteral("DataGrid1"));
        QTRY_COMPARE(grid->model()->rowCount(), 1);

        const QString typed = m_folder->file(QStringLiteral("clinic"));
        QStringList filters;
        QTimer::singleShot(50, &list, [&] {
            QFileDialog* dialog = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                    dialog = d;
            QVERIFY(dialog);
            filters = dialog->nameFilters();
            dialog->selectNameFilter(QStringLiteral("SPSS data file for SPSS, PSPP and R (*.sav)"));
            dialog->setDirectory(m_folder->path());
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(QStringLiteral("clinic"));
            static_cast<QDialog*>(dialog)->accept();
        });
        ChooseExportFromMenu(grid);
        QCOMPARE(filters, (QStringList{"CSV for R, Python and SPSS (*.csv)", "XLSX for Excel and LibreOffice (*.xlsx)",
                                       "SPSS data file for SPSS, PSPP and R (*.sav)"}));
        QTRY_VERIFY(QFile::exists(typed + QStringLiteral(".sav")));
        const Readers::Output haven = Readers::HavenCells(typed + QStringLiteral(".sav"));
        QVERIFY2(haven.ok, qPrintable(haven.error));
        QVERIFY2(haven.text.startsWith(QStringLiteral("Code|کد|character||x7")), qPrintable(haven.text.left(80)));
    }

    // Past a thousand rows the export shows its progress, and its cancel leaves no file.
    void longExportShowsProgressAndCancels()
    {
        QVERIFY(Register(1500, QStringLiteral("A")));
        Dialogs::setRecording(true);
        FrmCode list;
        list.show();
        auto* grid = list.findChild<QTableView*>(QStringLiteral("DataGrid1"));

        const QString path = m_folder->file(QStringLiteral("all.csv"));
        bool progressSeen = false;
        Dialogs::clearShown();
        Dialogs::setNextFileName(path);
        // Looked for at every turn of the event loop the export gives.
        QTimer watch;
        // Searched for by name at each tick, as the dialog may not exist yet. The flag, once true,
        // stays true after the dialog is gone.
        connect(&watch, &QTimer::timeout, &list, [&] {
            auto* progress = list.findChild<QProgressDialog*>(QStringLiteral("ExportProgress"));
            progressSeen = progressSeen || (progress && progress->isVisible() && progress->maximum() == 1500);
        });
        watch.start(0);
        ChooseExportFromMenu(grid);
        watch.stop();
        QVERIFY(progressSeen);
        QCOMPARE(CsvCodes(path).size(), 1500);
        QCOMPARE(Dialogs::shown().last().text, QStringLiteral("خروجي 1500 آزمودني ذخيره شد"));

        const QString cancelled = m_folder->file(QStringLiteral("cancelled.csv"));
        Dialogs::setNextFileName(cancelled);
        QTimer cancel;
        connect(&cancel, &QTimer::timeout, &list, [&] {
            if (auto* progress = list.findChild<QProgressDialog*>(QStringLiteral("ExportProgress")))
                progress->cancel();
        });
        cancel.start(0);
        ChooseExportFromMenu(grid);
        QCOMPARE(Dialogs::shown().last().text, QStringLiteral("خروجي گرفتن لغو شد؛ فايلي نوشته نشد"));
        QVERIFY(!QFile::exists(cancelled));
        // On Unix, names starting with a dot are listed only with QDir::Hidden; a partly written
        // file left under such a name would show up here.
        QCOMPARE(QDir(m_folder->path()).entryList({QStringLiteral(".cancelled*")}, QDir::Hidden | QDir::Files),
                 QStringList());
    }

    // A workbook that cannot be written whole (a file size limit stands for a full disk) is told with the
    // disk's reason, and the earlier file of that name stays as it was, with nothing beside it or left open.
    void failedWorkbookKeepsEarlierFile()
    {
        // The sheet's rows need more than the limit, its zip less.
        QVERIFY(Register(120, QStringLiteral("A")));
        Dialogs::setRecording(true);
        FrmCode list;
        list.show();
        auto* grid = list.findChild<QTableView*>(QStringLiteral("DataGrid1"));
        QTRY_COMPARE(grid->model()->rowCount(), 120);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("clinic.xlsx"));
        const QByteArray earlier = "last month's workbook";
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            QCOMPARE(old.write(earlier), qint64(earlier.size()));
        }
        Dialogs::clearShown();
        Dialogs::setNextFileName(path);
        {
            const FileSizeLimit limit(48 * 1024);
            QVERIFY(limit.ok());
            ChooseExportFromMenu(grid);
        }
        // Nothing of the failed export stays open, holding disk space while the program runs.
        const QDir open(QStringLiteral("/proc/self/fd"));
        for (const QFileInfo& fd : open.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
            QVERIFY2(!fd.symLinkTarget().startsWith(folder.path()), qPrintable(fd.symLinkTarget()));
        QVERIFY(!Dialogs::shown().isEmpty());
        const Dialogs::Shown told = Dialogs::shown().last();
        QCOMPARE(told.kind, QStringLiteral("message"));
        QVERIFY2(told.text.contains(path) && told.text.contains(QString::fromLocal8Bit(std::strerror(EFBIG))),
                 qPrintable(told.text));
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), earlier);
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("clinic.xlsx")});
    }
};

QTEST_MAIN(TestListExport)
#include "test_listexport.moc"
