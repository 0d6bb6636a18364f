// The import from the examinee list: the right-click menu, the Open dialog, the progress of a long file,
// the report of the rows refused with nothing written until the user imports the others, and a cancel
// that leaves nothing written.
#include "Dialogs.h"
#include "FrmCode.h"
#include "ImportFiles.h"
#include "ProgramFolder.h"
#include "ProgramSetup.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

using namespace ImportFiles;

namespace {
const QString MenuCaption = QStringLiteral("ورود آزمودني ها از فايل CSV يا XLSX ...");

int Registered()
{
    return ProgramFolder::column(QStringLiteral("DB/DB2.mdb"), QStringLiteral("SELECT count(*) FROM IDE"))
        .value(0)
        .toInt();
}

// Opens the grid's right-click menu and picks the import, as a user does.
void ChooseImportFromMenu(QTableView* grid)
{
    QTimer::singleShot(0, grid, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction* action : menu->actions()) {
            if (action->text() != MenuCaption)
                continue;
            menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
            return;
        }
        menu->close();
        QFAIL("the menu has no import");
    });
    const QPoint at = grid->viewport()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &event);
}

// rows examinees with codes from 1 on; the row of code spoilt has a month the calendar lacks.
QString WriteFile(const ProgramFolder& folder, int rows, int spoilt)
{
    QList<QStringList> lines{Header()};
    for (int i = 1; i <= rows; ++i) {
        QStringList row = Row(Person(QString::number(i)), SomeAnswers(i));
        if (i == spoilt)
            row[Header().indexOf(QStringLiteral("Date"))] = QStringLiteral("1403/13/01");
        lines << row;
    }
    const QString file = folder.file(QStringLiteral("clinic.csv"));
    return Write(file, Csv(lines)) ? file : QString();
}

QWidget* VisibleTopLevel(const char* className)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits(className))
            return w;
    return nullptr;
}
} // namespace

class TestListImport : public QObject
{
    Q_OBJECT
    std::unique_ptr<ProgramFolder> m_folder;

private Q_SLOTS:
    void initTestCase() { PrepareApplication(); }
    void init() { m_folder = std::make_unique<ProgramFolder>(ProgramFolder::WithSkins); }
    void cleanup()
    {
        Dialogs::setRecording(false);
        m_folder.reset();
    }

    // Through the real Open dialog: 1,500 rows, one refused. The progress shows; the report names the row,
    // the column and the reason while nothing is written yet; the others go in when the user asks.
    void refusedRowReportedThenTheOthersImported()
    {
        const QString file = WriteFile(*m_folder, 1500, 700);
        QVERIFY(!file.isEmpty());
        FrmCode list;
        list.show();
        auto* grid = list.findChild<QTableView*>(QStringLiteral("DataGrid1"));

        int progressMaximum = -1;
        QStringList report;
        int registeredWhileReported = -1;
        QString dialogTitle;
        QTimer watch;
        connect(&watch, &QTimer::timeout, &list, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(VisibleTopLevel("QFileDialog"))) {
                dialogTitle = dialog->windowTitle();
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                name->setText(file);
                static_cast<QDialog*>(dialog)->accept();
                return;
            }
            if (auto* progress = list.findChild<QProgressDialog*>(QStringLiteral("ImportProgress")))
                progressMaximum = std::max(progressMaximum, progress->maximum());
            QWidget* shown = VisibleTopLevel("FrmImportReport");
            if (!shown || !report.isEmpty())
                return;
            auto* refused = shown->findChild<QTableWidget*>(QStringLiteral("GridRefused"));
            for (int c = 0; c < refused->columnCount(); ++c)
                report << refused->item(0, c)->text();
            report << QString::number(refused->rowCount());
            registeredWhileReported = Registered();
            shown->findChild<QPushButton*>(QStringLiteral("CmdImportRest"))->click();
        });
        watch.start(5);
        ChooseImportFromMenu(grid);

        QTRY_COMPARE_WITH_TIMEOUT(Registered(), 1499, 60000);
        QCOMPARE(dialogTitle, QStringLiteral("ورود آزمودني ها از فايل"));
        QCOMPARE(report.value(0), QStringLiteral("701")); // the header is line 1
        QCOMPARE(report.value(1), QStringLiteral("Date"));
        QVERIFY2(report.value(2).contains(QStringLiteral("1403/13/01")), qPrintable(report.value(2)));
        QCOMPARE(report.value(3), QStringLiteral("1"));
        QCOMPARE(registeredWhileReported, 0);
        QCOMPARE(progressMaximum, 1499);
        QTRY_COMPARE(grid->model()->rowCount(), 1499);
    }

    // A cancel while the rows are written leaves none of them; without a refused row no report shows.
    void cancelWhileWriting()
    {
        const QString file = WriteFile(*m_folder, 3000, 0);
        Dialogs::setRecording(true);
        Dialogs::setNextFileName(file);
        FrmCode list;
        list.show();
        QTimer watch;
        bool cancelled = false;
        connect(&watch, &QTimer::timeout, &list, [&] {
            auto* progress = list.findChild<QProgressDialog*>(QStringLiteral("ImportProgress"));
            if (progress && progress->maximum() > 0 && progress->value() > 100 && !cancelled) {
                cancelled = true;
                progress->cancel();
            }
        });
        watch.start(1);
        ChooseImportFromMenu(list.findChild<QTableView*>(QStringLiteral("DataGrid1")));
        QTRY_VERIFY_WITH_TIMEOUT(!Dialogs::shown().isEmpty() && Dialogs::shown().last().kind == "notice", 60000);
        QVERIFY(cancelled);
        QCOMPARE(Dialogs::shown().last().text, QStringLiteral("ورود از فايل لغو شد؛ آزمودني اي ثبت نشد"));
        QCOMPARE(Registered(), 0);
    }
};

QTEST_MAIN(TestListImport)
#include "test_listimport.moc"
