/*
 * Answers HTTP requests on a loopback port with replies the test has scripted. A new connection
 * goes to serve(), which gathers bytes until a blank line ends the head, records and announces
 * that head, then passes it to reply(). There the path is looked up among the scripted answers and
 * required credentials, and the connection is closed or left hanging. The lookup happens when the
 * request arrives, so a test may change an answer between two requests. Everything runs on
 * signals, so the owning thread's event loop must be running.
 */
#include "HttpTestServer.h"

#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

HttpTestServer::HttpTestServer(const QSslConfiguration& tls, QObject* parent)
    : QObject(parent), m_tls(!tls.localCertificate().isNull())
{
    if (m_tls) {
        auto* server = new QSslServer(this);
        server->setSslConfiguration(tls);
        m_server = server;
    } else {
        m_server = new QTcpServer(this);
    }
    // With QSslServer this signal comes once the TLS handshake is done, so serve() sees plain
    // request bytes in both modes.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* socket = m_server->nextPendingConnection())
            serve(socket);
    });
    // No port is given, so the system picks a free one; listenOn() picks anew, and a url() taken
    // before it is stale.
    m_server->listen(QHostAddress::LocalHost);
}

HttpTestServer::~HttpTestServer()
{
    // abort() emits disconnected, which only schedules the deletion, so m_stalled does not change
    // while this loop walks it.
    for (QTcpSocket* s : m_stalled)
        s->abort();
}

quint16 HttpTestServer::port() const
{
    return m_server->serverPort();
}

QString HttpTestServer::url(const QString& path) const
{
    return QStringLiteral("%1://%2:%3%4").arg(m_tls ? "https" : "http", m_host).arg(port()).arg(path);
}

bool HttpTestServer::listenOn(const QHostAddress& address)
{
    m_server->close();
    if (!m_server->listen(address))
        return false;
    m_host = address.toString();
    return true;
}

void HttpTestServer::answer(const QString& path, const Answer& answer)
{
    m_answers.insert(path, answer);
}

void HttpTestServer::requireBasic(const QString& path, const QByteArray& user, const QByteArray& password)
{
    // Kept as a whole header line: "u" and "p" give "Authorization: Basic dTpw" with its CR LF, so
    // a longer token that merely begins alike does not match.
    m_credentials.insert(path, "Authorization: Basic " + (user + ':' + password).toBase64() + "\r\n");
}

HttpTestServer::Answer HttpTestServer::ok(const QByteArray& body, const QByteArray& status)
{
    Answer a;
    a.head = "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
             "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
    a.body = body;
    return a;
}

HttpTestServer::Answer HttpTestServer::status(const QByteArray& statusLine, const QByteArray& extraHeaders)
{
    Answer a;
    a.head = statusLine + "\r\n" + extraHeaders + "Content-Length: 0\r\nConnection: close\r\n";
    return a;
}

void HttpTestServer::serve(QTcpSocket* socket)
{
    // Held by the connection below, so it goes with it whichever of the two ends first: a socket still open
    // when this server goes is deleted after the server's own connections are gone.
    auto pending = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, this, [this, socket] { m_stalled.removeAll(socket); });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, pending] {
        *pending += socket->readAll();
        const qsizetype end = pending->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = pending->left(end + 4);
        pending->remove(0, end + 4);
        m_requests.push_back(head);
        Q_EMIT requestReceived(head);
        reply(socket, head);
    });
}

void HttpTestServer::reply(QTcpSocket* socket, const QByteArray& head)
{
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine.at(1)) : QString();
    Answer a = m_answers.value(path, status("HTTP/1.1 404 Not Found"));
    if (m_credentials.contains(path) && !head.contains(m_credentials.value(path)))
        a = status("HTTP/1.1 401 Unauthorized", "WWW-Authenticate: Basic realm=\"clinic\"\r\n");
    if (!a.head.isEmpty()) {
        socket->write(a.head + "\r\n");
        // Content-Length still states the full size when bodyBytes cuts the body, which leaves the
        // client waiting for the rest.
        socket->write(a.bodyBytes < 0 ? a.body : a.body.left(a.bodyBytes));
    }
    if (a.stall) {
        m_stalled.push_back(socket);
        return;
    }
    socket->disconnectFromHost();
}
