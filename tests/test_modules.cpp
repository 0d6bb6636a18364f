// The parts of the program that are modules, loaded when first asked for: missing from the program folder
// or not loadable, the user asking for one is told in a box which part is missing, and nothing else
// happens; with the folder as installed, the same window goes on to the feature.
#include "Child.h"
#include "Dialogs.h"
#include "ExamineeStore.h"
#include "Flow.h"
#include "Frm1.h"
#include "FrmCode.h"
#include "FrmTest.h"
#include "ProgramFolder.h"
#include "ProgramSetup.h"
#include "exitpro.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

class TestModules : public QObject
{
    Q_OBJECT
    std::unique_ptr<ProgramFolder> m_folder;
    QStringList m_paths;

    // The module folder as the case has it: no module at all, or files of the modules' names that are no
    // libraries.
    void breakModules(const QString& how)
    {
        m_paths = QCoreApplication::libraryPaths();
        const QString folder = m_folder->file(QStringLiteral("modules"));
        QVERIFY(QDir().mkpath(folder));
        if (how == QLatin1String("broken")) {
            for (const char* name : {"libkelvra_records.so", "libkelvra_tablets.so"}) {
                QFile f(folder + QLatin1Char('/') + QLatin1String(name));
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("not a library\n");
            }
        }
        QCoreApplication::setLibraryPaths({folder});
    }

    // Picks the entry named entry from the list's right-click menu over its first row.
    static void chooseFromMenu(FrmCode& list, const QString& entry)
    {
        auto* grid = list.findChild<QTableView*>(QStringLiteral("DataGrid1"));
        QTRY_VERIFY(grid->model()->rowCount() > 0);
        grid->setCurrentIndex(grid->model()->index(0, 0));
        QTimer::singleShot(0, grid, [entry] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QAction* action = menu->findChild<QAction*>(entry);
            QVERIFY(action && action->isEnabled());
            menu->close();
            action->trigger();
        });
        const QPoint at = grid->visualRect(grid->model()->index(0, 0)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &event);
    }

private Q_SLOTS:
    void initTestCase() { PrepareApplication(); }
    void init()
    {
        m_folder = std::make_unique<ProgramFolder>(ProgramFolder::WithSkins);
        Dialogs::setRecording(true);
        Dialogs::clearShown();
        ExamineeStore store;
        Particulars p;
        p.Code = QStringLiteral("2");
        p.FName = QStringLiteral("سارا");
        p.Group = QStringLiteral("A");
        QVERIFY(store.create(p).ok());
    }
    void cleanup()
    {
        if (!m_paths.isEmpty())
            QCoreApplication::setLibraryPaths(m_paths);
        m_paths.clear();
        Dialogs::setRecording(false);
        m_folder.reset();
    }

    // First, while no case has loaded a module: leaving a program that never opened a session asks
    // nothing more than the exit confirmation, and loads no tablets' module to find that out.
    void exitLoadsNoModule()
    {
        Flow flow;
        flow.setQuitOnEnd(false);
        flow.start();
        QPointer<Frm1> main = flow.mainWindow();
        child<QPushButton>(main, QStringLiteral("Command6"))->click();
        QTRY_VERIFY(main.isNull());
        QVERIFY(flow.exitWindow() && flow.exitWindow()->isVisible());
        QVERIFY(Dialogs::shown().isEmpty());
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QVERIFY(!maps.readAll().contains("libkelvra_tablets"));
        delete flow.exitWindow();
    }

    void listsMenuSaysWhatIsMissing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("module");
        for (const char* how : {"missing", "broken"}) {
            QTest::addRow("export %s", how) << how << "ExportShown" << "kelvra_records";
            QTest::addRow("import %s", how) << how << "ImportFile" << "kelvra_records";
            QTest::addRow("tablet %s", how) << how << "TabletSession" << "kelvra_tablets";
        }
    }
    void listsMenuSaysWhatIsMissing()
    {
        QFETCH(QString, how);
        QFETCH(QString, entry);
        QFETCH(QString, module);
        breakModules(how);
        FrmCode list;
        list.show();
        chooseFromMenu(list, entry);
        // One box, no file dialog asked for, no session window; the list stays.
        QTRY_COMPARE(Dialogs::shown().size(), 1);
        const Dialogs::Shown box = Dialogs::shown().first();
        QCOMPARE(box.kind, QStringLiteral("message"));
        QCOMPARE(box.title, QStringLiteral("Kelvra205"));
        QVERIFY2(box.text.contains(module) && box.text.contains(QStringLiteral("برنامه را دوباره نصب کنيد")),
                 qPrintable(box.text));
        QVERIFY(list.isVisible());
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY2(!w->isVisible() || w == &list, qPrintable(w->objectName()));
    }

    // The examinee in the test window stays there, his answers not closed on, when the tablets cannot be
    // reached.
    void testWindowStaysWithoutTheTablets()
    {
        breakModules(QStringLiteral("missing"));
        Flow flow;
        flow.setQuitOnEnd(false);
        flow.start();
        QPointer<Frm1> main = flow.mainWindow();
        Dialogs::setNextInput(QStringLiteral("2"));
        child<QPushButton>(main, QStringLiteral("Command2"))->click();
        QPointer<FrmTest> test;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<FrmTest*>(t); f && f->isVisible())
                test = f;
        QVERIFY(test);
        Dialogs::clearShown();
        child<QPushButton>(test, QStringLiteral("CmdTablet"))->click();
        QCOMPARE(Dialogs::shown().size(), 1);
        QVERIFY2(Dialogs::shown().first().text.contains(QStringLiteral("kelvra_tablets")),
                 qPrintable(Dialogs::shown().first().text));
        QVERIFY(test && test->isVisible());
        test->close();
    }

    // Found again once it is back: the export goes on to its Save dialog.
    void foundOnceBack()
    {
        breakModules(QStringLiteral("missing"));
        FrmCode list;
        list.show();
        chooseFromMenu(list, QStringLiteral("ExportShown"));
        QTRY_COMPARE(Dialogs::shown().size(), 1);
        QCoreApplication::setLibraryPaths(m_paths);
        Dialogs::clearShown();
        Dialogs::setNextFileName(QString());
        chooseFromMenu(list, QStringLiteral("ExportShown"));
        QTRY_COMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(Dialogs::shown().first().kind, QStringLiteral("save"));
    }
};

QTEST_MAIN(TestModules)
#include "test_modules.moc"
