// A workstation of the racing-save tests: reads one examinee as a window would, then saves one change
// against what it read, through the examinee store on the server given. Prints "saved", "stale" (another
// workstation changed it since the read) or "failed <message>".
//   kelvra_saver URI CODE answer|particular VALUE
#include "Database.h"
#include "ExamineeStore.h"
#include "ServerSchema.h"
#include "StoreChoice.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: kelvra_saver URI CODE answer|particular VALUE\n");
        return 2;
    }
    const auto address = ParseServerUri(args.at(1), QStringLiteral("saver"));
    if (!address) {
        std::fprintf(stderr, "%s\n", qPrintable(address.result().message()));
        return 2;
    }
    StoreChoice choice;
    choice.onServer = true;
    choice.server = address.value();
    SetCurrentStore(choice);
    // The test holds the row until both workstations wait on it, however slowly each one started.
    Database::setBusyWait(60000);
    const QString code = args.at(2);
    ExamineeStore store;
    Result saved = Result::success();
    if (args.at(3) == QLatin1String("answer")) {
        const ResultOf<ExamineeAnswers> asRead = store.answers(code);
        if (!asRead)
            saved = asRead.result();
        else
            saved = store.saveAnswers(code, {{1, StoredAnswer::rated(args.at(4).toInt())}}, &asRead.value());
    } else {
        const ResultOf<Particulars> asRead = store.find(code);
        if (!asRead) {
            saved = asRead.result();
        } else {
            Particulars edited = asRead.value();
            edited.Tahsil = args.at(4);
            saved = store.update(code, edited, {}, &asRead.value());
        }
    }
    const QString outcome = saved                             ? QStringLiteral("saved")
                            : saved.is(FailureKind::Stale) ? QStringLiteral("stale")
                                                           : QStringLiteral("failed ") + saved.message();
    std::printf("%s\n", outcome.toUtf8().constData());
    return 0;
}
