// Renders every window to PNG in the folder given, from a scratch program folder with sample data.
#include "Catalogue.h"
#include "Fonts.h"
#include "Frm1.h"
#include "Frmskin.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEnterEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {
QString g_out;

void save(QWidget* w, const QString& name)
{
    w->show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const QString file = QDir(g_out).filePath(name + QStringLiteral(".png"));
    if (!w->grab().save(file))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    else
        std::printf("%s\n", qPrintable(file));
}

void sql(const QString& file, const QString& statement)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("shots"));
        db.setDatabaseName(ResolvePath(file));
        db.open();
        QSqlQuery(db).exec(statement);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("shots"));
}

void setTheme(int n)
{
    sql(DbFiles::Settings, QStringLiteral("UPDATE Theme SET TH='%1'").arg(n));
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setLayoutDirection(Qt::RightToLeft);
    app.setQuitOnLastWindowClosed(false);
    Fonts::InstallSubstitutions();
    if (argc < 2) {
        std::fprintf(stderr, "usage: kelvra_shots OUTPUT_FOLDER\n");
        return 2;
    }
    g_out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(g_out);

    QTemporaryDir folder;
    const QDir program(QCoreApplication::applicationDirPath() + QStringLiteral("/../program"));
    for (const QString& skin : program.entryList({QStringLiteral("*.skn")}, QDir::Files))
        QFile::copy(program.filePath(skin), QDir(folder.path()).filePath(skin));
    QDir::setCurrent(folder.path());
    if (!EnsureDatabaseFiles())
        return 1;
    SetLeaveHandler([] {});
    sql(DbFiles::Settings,
        QStringLiteral("UPDATE Theme SET Name='درمانگاه روان نمونه', Adress='خيابان نمونه، پلاک 1'"));
    for (int i = 1; i <= 3; ++i)
        sql(DbFiles::Examinees, QStringLiteral("INSERT INTO IDE (Code, FName) VALUES ('%1', 'x')").arg(i));

    // The main window under every theme, the default look first.
    setTheme(0);
    {
        auto* w = new Frm1;
        save(w, QStringLiteral("Frm1"));
        QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
        QApplication::sendEvent(w->findChild<QPushButton*>(QStringLiteral("Command1")), &enter);
        w->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        w->findChild<QLineEdit*>(QStringLiteral("Text6"))->setText(QStringLiteral("مريم"));
        w->findChild<QComboBox*>(QStringLiteral("Combo2"))->setCurrentIndex(1);
        save(w, QStringLiteral("Frm1_registration"));
        delete w;
    }
    for (int n = 1; n <= 11; ++n) {
        setTheme(n);
        auto* w = new Frm1;
        w->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        save(w, QStringLiteral("Frm1_theme%1").arg(n, 2, 10, QLatin1Char('0')));
        delete w;
    }
    for (int n : {0, 3, 7}) {
        setTheme(n);
        auto* s = new Frmskin;
        save(s, QStringLiteral("Frmskin_theme%1").arg(n, 2, 10, QLatin1Char('0')));
        delete s;
    }
    {
        QMessageBox notice(QMessageBox::NoIcon, QStringLiteral("پيام"),
                           QStringLiteral("کد آزمودني را وارد کنيد"), QMessageBox::Ok);
        notice.setLayoutDirection(Qt::RightToLeft);
        save(&notice, QStringLiteral("notice"));
        QMessageBox warn(QMessageBox::Information, QStringLiteral("Warnnig"),
                         QStringLiteral("برنامه در حال اجراست"), QMessageBox::Ok);
        warn.setLayoutDirection(Qt::RightToLeft);
        save(&warn, QStringLiteral("second_copy"));
    }
    return 0;
}
