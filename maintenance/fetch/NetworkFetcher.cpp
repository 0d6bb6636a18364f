/*
 * Turns Qt's asynchronous GET into a plain call: fetch() sends the request and waits in a local
 * event loop until the reply finishes or is aborted.
 */
#include "TextFetcher.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QTimer>

class NetworkFetcher final : public QObject, public TextFetcher
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KelvraTextFetcher_iid)
    Q_INTERFACES(TextFetcher)

public:
    QString fetch(const QUrl& url, int timeoutMs) override
    {
        QNetworkRequest request(url);
        request.setTransferTimeout(timeoutMs);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply* reply = m_network.get(request);
        // The time-out below has this loop as its context, so leaving fetch() drops a pending shot
        // before it could touch a deleted reply.
        QEventLoop wait;
        connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
        // The transfer time-out covers a stalled transfer; this covers a connection that never completes.
        QTimer::singleShot(timeoutMs + 2000, &wait, [reply] { reply->abort(); });
        if (!reply->isFinished())
            wait.exec(QEventLoop::ExcludeUserInputEvents);
        // Integer division keeps the status class: 204 gives 2, 404 gives 4, no status 0.
        const bool ok = reply->error() == QNetworkReply::NoError &&
                        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() / 100 == 2;
        const QString body = ok ? QString::fromUtf8(reply->readAll()) : QString();
        reply->deleteLater();
        return body;
    }

private:
    QNetworkAccessManager m_network;
};

#include "NetworkFetcher.moc"
