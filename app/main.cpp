#include "BackupCheck.h"
#include "Catalogue.h"
#include "Database.h"
#include "Dialogs.h"
#include "Flow.h"
#include "ProgramSetup.h"
#include "SingleInstance.h"
#include "Version.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[])
{
    // A write past the file size limit fails with an error and its message, instead of ending us.
    Database::ignoreFileSizeSignal();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Kelvra"));
    PrepareApplication();

    // Databases and skins are named relative to the program folder, wherever the launcher started us.
    QDir::setCurrent(QCoreApplication::applicationDirPath());

    SingleInstance instance(QCoreApplication::applicationDirPath());
    if (!instance.acquire()) {
        if (!instance.error().isEmpty()) {
            Dialogs::message(nullptr, instance.error(), AppTitle, QMessageBox::Critical);
            return 1;
        }
        ShowAlreadyRunning();
        return 0;
    }

    const Result ready = EnsureDatabaseFiles();
    if (!ready) {
        Dialogs::message(nullptr, ready.message(), AppTitle, QMessageBox::Critical);
        return 1;
    }
    // A trigger or view put into the examinee file from outside would run inside the program's saves.
    if (const auto foreign = ForeignSchemaObjects(ExamineeDatabasePath());
        foreign && !foreign.value().isEmpty())
        Dialogs::message(
            nullptr,
            QStringLiteral("در بانک اطلاعات آزمودني ها (DB/DB2.mdb) چيزي هست که ساخته برنامه نيست: "
                           "%1.\nممکن است هنگام ذخيره اطلاعات، اطلاعات ديگري را تغيير دهد يا پاک "
                           "کند؛ پيش از ثبت اطلاعات تازه، نسخه پشتيبان سالمي را بازيابي کنيد.")
                .arg(foreign.value().join(QStringLiteral("، "))),
            AppTitle, QMessageBox::Warning);

    Flow flow;
    flow.start();
    return app.exec();
}
