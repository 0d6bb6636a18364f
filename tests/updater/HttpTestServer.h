#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QString>

class QTcpServer;
class QTcpSocket;

// A small HTTP server on 127.0.0.1 for the downloader's tests: each path gets a scripted answer, sent as
// written (any status line and headers, or nothing at all), and the connection then closes or stalls.
class HttpTestServer : public QObject
{
    Q_OBJECT
public:
    struct Answer
    {
        QByteArray head;       // status line and header lines, each ending in CR LF; empty sends no head
        QByteArray body;       // sent after the blank line that ends the head
        qint64 bodyBytes = -1; // how much of the body to send; -1 for all of it
        bool stall = false;    // afterwards keep the connection open and send nothing more
    };

    // Plain HTTP, or HTTPS with the given certificate and key.
    explicit HttpTestServer(const QSslConfiguration& tls = QSslConfiguration(), QObject* parent = nullptr);
    ~HttpTestServer() override;

    quint16 port() const;
    QString url(const QString& path) const;
    // Listens on another loopback address instead (127.0.0.2 is another host to a client, with no name to
    // resolve); false when it cannot.
    bool listenOn(const QHostAddress& address);
    void answer(const QString& path, const Answer& answer);
    // Requests for the path without these Basic credentials get a 401 challenge instead of its answer.
    void requireBasic(const QString& path, const QByteArray& user, const QByteArray& password);
    // The head of every request received, in order.
    QList<QByteArray> requests() const { return m_requests; }

    // Answers that say the connection closes after them, as it does.
    static Answer ok(const QByteArray& body, const QByteArray& status = "200 OK");
    static Answer status(const QByteArray& statusLine, const QByteArray& extraHeaders = QByteArray());

Q_SIGNALS:
    void requestReceived(const QByteArray& head);

private:
    void serve(QTcpSocket* socket);
    void reply(QTcpSocket* socket, const QByteArray& head);

    QTcpServer* m_server;
    bool m_tls;
    QString m_host = QStringLiteral("127.0.0.1");
    QHash<QString, Answer> m_answers;
    QHash<QString, QByteArray> m_credentials;
    QList<QByteArray> m_requests;
    QList<QTcpSocket*> m_stalled;
};
