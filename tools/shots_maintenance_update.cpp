// The update check, idle and while it waits for the vendor's site.
#include "Shots.h"

#include "FrmUpdate.h"

#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

KELVRA_SHOTS(updatecheck)
{
    // A site that accepts and never answers, so the window stays in its checking state for the picture.
    QTcpServer silent;
    silent.listen(QHostAddress::LocalHost);
    QList<QTcpSocket*> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = silent.nextPendingConnection())
            held << s;
    });
    qputenv("KELVRA_SITE", "http://127.0.0.1:" + QByteArray::number(silent.serverPort()));
    FrmUpdate w;
    Shots::save(&w, QStringLiteral("FrmUpdate_idle"));
    QTimer::singleShot(400, &w, [&] {
        Shots::save(&w, QStringLiteral("FrmUpdate_checking"));
        Shots::saveNextModal(QStringLiteral("FrmUpdate_message"));
        for (QTcpSocket* s : held)
            s->abort();
    });
    w.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    qunsetenv("KELVRA_SITE");
}
