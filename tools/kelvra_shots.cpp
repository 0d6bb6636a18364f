// Renders every window to PNG in the folder given, from a scratch program folder with sample data.
#include "Shots.h"

#include "Catalogue.h"
#include "ProgramSetup.h"

#include <QApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <utility>
#include <vector>

namespace {
QString g_out;

// The list is a local static, built on first use, because scenes register from static objects in
// other source files and the order in which those are initialised is not fixed.
std::vector<std::pair<QString, std::function<void()>>>& scenes()
{
    static std::vector<std::pair<QString, std::function<void()>>> all;
    return all;
}
} // namespace

Shots::Scene::Scene(const char* name, std::function<void()> run)
{
    scenes().emplace_back(QString::fromLatin1(name), std::move(run));
}

void Shots::save(QWidget* w, const QString& name)
{
    w->show();
    // Handling one event can queue others, such as a layout followed by a repaint, so a single
    // pass might catch the window half drawn.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    saveAsIs(w, name);
}

void Shots::saveAsIs(QWidget* w, const QString& name)
{
    w->show();
    const QString file = QDir(g_out).filePath(name + QStringLiteral(".png"));
    if (!w->grab().save(file))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    else
        std::printf("%s\n", qPrintable(file));
}

void Shots::saveNextModal(const QString& name)
{
    // The caller is about to block in the box's own event loop, so the work has to come from a
    // timer that fires inside that loop.
    auto* poll = new QTimer;
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, name] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || !box->isVisible())
            return;
        // Stopped before saving, because save runs the event loop and another timeout would handle
        // the same box again.
        poll->stop();
        poll->deleteLater();
        QApplication::processEvents();
        save(box, name);
        box->close();
    });
    poll->start();
}

void Shots::sql(const QString& file, const QString& statement)
{
    {
        // The handle and the query must be gone before removeDatabase, which otherwise warns that
        // the connection is still in use; hence the inner block.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("shots"));
        db.setDatabaseName(ResolvePath(file));
        db.open();
        QSqlQuery(db).exec(statement);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("shots"));
}

void Shots::setTheme(int n)
{
    sql(DbFiles::Settings, QStringLiteral("UPDATE Theme SET TH='%1'").arg(n));
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    PrepareApplication();
    if (argc < 2) {
        std::fprintf(stderr, "usage: kelvra_shots OUTPUT_FOLDER [SCENE...]\n");
        return 2;
    }
    // Made absolute at once, since each scene changes the current folder and a relative path would
    // then lead into the scratch folder.
    g_out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(g_out);
    QStringList only;
    for (int i = 2; i < argc; ++i)
        only << QString::fromLocal8Bit(argv[i]);

    const QDir program(QCoreApplication::applicationDirPath() + QStringLiteral("/../program"));
    // The program's modules (the update check's network part) are found as beside the program.
    QCoreApplication::addLibraryPath(program.absolutePath());
    for (const auto& [name, run] : scenes()) {
        // With no names after the output folder, every scene runs; otherwise only exact matches
        // do.
        if (!only.isEmpty() && !only.contains(name))
            continue;
        // Each scene gets a fresh folder, so one scene's data never shows in another's pictures.
        QTemporaryDir folder;
        for (const QString& skin : program.entryList({QStringLiteral("*.skn")}, QDir::Files))
            QFile::copy(program.filePath(skin), QDir(folder.path()).filePath(skin));
        // Comes before the databases are created and filled, so that they belong to this scene's
        // scratch folder.
        QDir::setCurrent(folder.path());
        if (!EnsureDatabaseFiles())
            return 1;
        Shots::sql(
            DbFiles::Settings,
            QStringLiteral("UPDATE Theme SET Name='درمانگاه روان نمونه', Adress='خيابان نمونه، پلاک 1'"));
        for (int i = 1; i <= 3; ++i)
            Shots::sql(DbFiles::Examinees,
                       QStringLiteral("INSERT INTO IDE (Code, FName) VALUES ('%1', 'x')").arg(i));
        Shots::setTheme(0);
        run();
        // Steps out before folder is destroyed at the end of the pass, as some systems refuse to
        // delete the current folder.
        QDir::setCurrent(program.path());
    }
    return 0;
}
