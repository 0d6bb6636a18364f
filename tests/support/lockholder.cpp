// kelvra_lockholder FILE MODE [MS]: another program holding a lock on a database file. MODE is
// "exclusive" (no one else reads or writes), "reserved" (others read, no one else writes) or "shared"
// (others read, no one may commit a write). Says "locked" on standard output once the lock is held, and
// lets go when a line arrives on standard input, when the input closes, or after MS milliseconds.

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: kelvra_lockholder FILE exclusive|reserved|shared [MS]\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[2]);
    const int forMs = argc > 3 ? std::atoi(argv[3]) : -1;
    int rc = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
        if (!db.open()) {
            std::fprintf(stderr, "kelvra_lockholder: %s\n", qPrintable(db.lastError().text()));
            return 1;
        }
        QSqlQuery q(db);
        const QString begin = mode == QLatin1String("exclusive")  ? QStringLiteral("BEGIN EXCLUSIVE")
                              : mode == QLatin1String("reserved") ? QStringLiteral("BEGIN IMMEDIATE")
                                                                  : QStringLiteral("BEGIN");
        bool ok = q.exec(begin);
        // A read inside the transaction keeps its shared lock until the transaction ends.
        if (ok && mode == QLatin1String("shared"))
            ok = q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) && q.next();
        if (!ok) {
            std::fprintf(stderr, "kelvra_lockholder: %s\n", qPrintable(q.lastError().text()));
            return 1;
        }
        std::printf("locked\n");
        std::fflush(stdout);
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (poll(&in, 1, forMs) > 0) {
            char line[64];
            if (read(STDIN_FILENO, line, sizeof line) < 0)
                rc = 1;
        }
        q.finish();
        q.exec(QStringLiteral("ROLLBACK"));
        q.finish();
        db.close();
    }
    std::printf("released\n");
    std::fflush(stdout);
    return rc;
}
