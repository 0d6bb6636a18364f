#include "AfterFirstPaint.h"
#include "AuditTrail.h"
#include "BackupCheck.h"
#include "Catalogue.h"
#include "ClinicFolder.h"
#include "Database.h"
#include "Dialogs.h"
#include "Flow.h"
#include "Fonts.h"
#include "ProgramSetup.h"
#include "QuickCheck.h"
#include "ServerSchema.h"
#include "SingleInstance.h"
#include "Version.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <atomic>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

namespace {
// The start-up check of the files, run once by whichever thread comes to it first: a thread started for
// it, or the GUI thread asking for the result before that thread has begun (a new thread may wait
// milliseconds for a processor while this one keeps its own), so the start never waits for a thread
// only to be let in.
class FolderCheck
{
public:
    FolderCheck() : m_state(std::make_shared<State>())
    {
        try {
            std::thread([state = m_state] { state->runIfFirst(); }).detach();
        } catch (const std::system_error&) {
            // No thread to be had: result() runs it.
        }
    }
    ResultOf<DatabaseFilesFound> result()
    {
        m_state->runIfFirst();
        m_state->done.wait();
        return m_state->found;
    }

private:
    struct State
    {
        std::atomic<bool> claimed{false};
        std::promise<void> finished;
        std::shared_future<void> done = finished.get_future().share();
        ResultOf<DatabaseFilesFound> found{Result::success()};
        void runIfFirst()
        {
            if (claimed.exchange(true))
                return;
            found = CheckDatabaseFiles();
            finished.set_value();
        }
    };
    std::shared_ptr<State> m_state;
};
} // namespace

int main(int argc, char* argv[])
{
    // A write past the file size limit fails with an error and its message, instead of ending us.
    Database::ignoreFileSizeSignal();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Kelvra"));
    PrepareApplication();

    // Databases and skins are named relative to the clinic's folder, wherever the launcher started us:
    // the program's own folder, or for an installed copy the one the clinic's files live in.
    const QString programs = ClinicFolder::programs();
    const QString clinic = ClinicFolder::locate();
    const bool installed = ClinicFolder::isInstalled(programs);
    if (installed)
        QDir().mkpath(clinic);
    if (!QDir::setCurrent(clinic)) {
        Dialogs::message(
            nullptr,
            QStringLiteral("پوشه %1 باز نشد و برنامه بسته مي شود.").arg(QDir::toNativeSeparators(clinic)),
            AppTitle, QMessageBox::Critical);
        return 1;
    }

    SingleInstance instance(clinic);
    if (!instance.acquire()) {
        if (!instance.error().isEmpty()) {
            Dialogs::message(nullptr, instance.error(), AppTitle, QMessageBox::Critical);
            return 1;
        }
        ShowAlreadyRunning();
        return 0;
    }

    // Under the lock, so two first starts never copy the skins over each other.
    if (installed) {
        const Result prepared = ClinicFolder::prepare(clinic, programs);
        if (!prepared) {
            Dialogs::message(nullptr, prepared.message(), AppTitle, QMessageBox::Critical);
            return 1;
        }
    }

    // A clinic database on a server (KELVRA_DATABASE, or Kelvra.ini beside the programs): its tables are
    // made or checked there before any window opens, and every table view then works on it; the files
    // beside the programs are neither read nor made.
    const ResultOf<StoreChoice> store = ChooseStore(programs);
    if (!store) {
        Dialogs::message(nullptr, store.result().message(), AppTitle, QMessageBox::Critical);
        return 1;
    }
    if (store.value().onServer) {
        if (const Result server = PrepareServer(store.value().server); !server) {
            Dialogs::message(nullptr, server.message(), AppTitle, QMessageBox::Critical);
            return 1;
        }
        SetCurrentStore(store.value());
        Flow flow;
        flow.start();
        // The one audit trail on the server is checked as the files' are: once the window is up, in a
        // thread of its own; a break is told once, and the program goes on.
        AuditCheck trail;
        QObject::connect(&trail, &AuditCheck::broken, [](const QString&, const QString& message) {
            Dialogs::message(nullptr, message, AppTitle, QMessageBox::Warning);
        });
        QTimer::singleShot(0, &trail, [&trail] { trail.start(AuditedFiles()); });
        return app.exec();
    }

    // The files are checked on a thread of their own while this one has Qt read the machine's fonts, the
    // largest single part of making the window; nothing is made or upgraded, and no window opens, before
    // the check is done, so a folder it refuses is told as before, ahead of anything else.
    FolderCheck check;
    (void)Fonts::installedFamily(Fonts::Titr);
    const ResultOf<DatabaseFilesFound> found = check.result();
    QStringList notices;
    const Result ready = found ? CompleteDatabaseFiles(found.value(), &notices) : found.result();
    if (!ready) {
        Dialogs::message(nullptr, ready.message(), AppTitle, QMessageBox::Critical);
        return 1;
    }
    // In a folder a group shares, the others can write what this start made.
    if (installed)
        ClinicFolder::shareWithGroupIfShared(clinic);

    Flow flow;
    flow.start();
    // Damage the start-up check cannot see (SQLite's quick check reads every page) is looked for once the
    // window is up, in a thread of its own; a damaged file takes no more writes from then on.
    QuickCheck damage;
    QObject::connect(&damage, &QuickCheck::damaged, [](const QString&, const QString& message) {
        Dialogs::message(nullptr, message, AppTitle, QMessageBox::Warning);
    });
    // The audit trails' chains are checked the same way; a break is told once, and the program goes on.
    AuditCheck trail;
    QObject::connect(&trail, &AuditCheck::broken, [](const QString&, const QString& message) {
        Dialogs::message(nullptr, message, AppTitle, QMessageBox::Warning);
    });
    // What refuses nothing waits for the window to be seen. A trigger or view put into the examinee file
    // from outside would run inside the program's saves: its warning comes before the first click, so
    // before any save can be asked for. Reading the file's schema against the program's own is the dearest
    // of the start's checks.
    const AfterFirstPaint afterPaint(flow.mainWindow(), [&damage, &trail, notices] {
        if (const auto foreign = ForeignSchemaObjects(ExamineeDatabasePath());
            foreign && !foreign.value().isEmpty())
            Dialogs::message(
                nullptr,
                QStringLiteral("در بانک اطلاعات آزمودني ها (DB/DB2.mdb) چيزي هست که ساخته برنامه نيست: "
                               "%1.\nممکن است هنگام ذخيره اطلاعات، اطلاعات ديگري را تغيير دهد يا پاک "
                               "کند؛ پيش از ثبت اطلاعات تازه، نسخه پشتيبان سالمي را بازيابي کنيد.")
                    .arg(foreign.value().join(QStringLiteral("، "))),
                AppTitle, QMessageBox::Warning);
        damage.start(DbFiles::all());
        trail.start(AuditedFiles());
        // What the start found that the clinic should know about (two examinees under one code, say).
        for (const QString& notice : notices)
            Dialogs::message(nullptr, notice, AppTitle, QMessageBox::Warning);
    });
    return app.exec();
}
