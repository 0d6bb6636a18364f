#include "FileDownloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <sys/statvfs.h>
#endif

namespace {
const QString CR = QStringLiteral("\r");

// What the reply may hold before the server is made to wait: enough for steady throughput, small enough
// that memory does not follow the file size.
constexpr qint64 ReadBufferSize = 256 * 1024;
constexpr int MaxRedirects = 10;
constexpr qint64 YieldMs = 2;

bool isHttp(const QUrl& url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

int statusOf(const QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}

// The status line as the server sent it; the reply keeps the code and the reason phrase apart.
QString statusLine(const QNetworkReply* reply)
{
    const int status = statusOf(reply);
    if (status == 0)
        return QString();
    if (reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool())
        return QStringLiteral("HTTP/2 %1").arg(status) + CR;
    QString line = QStringLiteral("HTTP/1.1 %1").arg(status);
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    if (!reason.isEmpty())
        line += QLatin1Char(' ') + reason;
    return line + CR;
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// No way to the server at all: refused, no such host, no network.
bool cannotConnect(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return true;
    default:
        return false;
    }
}

// The percentage as a whole number, a half going to the even neighbour, computed exactly.
qint64 percentOf(qint64 received, qint64 expected)
{
    if (expected <= 0)
        return 0;
    const qint64 scaled = received * 100;
    qint64 whole = scaled / expected;
    const qint64 twice = (scaled % expected) * 2;
    if (twice > expected || (twice == expected && whole % 2 == 1))
        ++whole;
    return whole;
}

// The nearest folder that exists, for the free-space question about one that is still to be made.
QString existingAncestor(QString folder)
{
    while (!folder.isEmpty() && !QFileInfo::exists(folder)) {
        const QString up = QFileInfo(folder).absolutePath();
        if (up == folder)
            break;
        folder = up;
    }
    return folder;
}
} // namespace

bool RedirectAllowed(const QUrl& from, const QUrl& to)
{
    if (!to.isValid() || !isHttp(to))
        return false;
    return !(from.scheme() == QLatin1String("https") && to.scheme() == QLatin1String("http"));
}

FileDownloader::FileDownloader(QObject* parent) : QObject(parent), m_manager(new QNetworkAccessManager(this))
{
    setObjectName(QStringLiteral("FileDownloader"));
}

FileDownloader::~FileDownloader() = default;

void FileDownloader::Cancel()
{
    m_cancel = true;
    if (m_wake)
        m_wake->quit();
}

bool FileDownloader::DownloadFile(const QString& address, const QString& destination, const QString& userName,
                                  const QString& password)
{
    if (m_running)
        return false;
    m_running = true;
    QPointer<FileDownloader> alive(this);
    const bool complete = run(address, destination, userName, password);
    if (alive)
        m_running = false;
    return complete;
}

bool FileDownloader::run(const QString& address, const QString& destination, const QString& userName,
                         const QString& password)
{
    m_cancel = false;
    m_timedOut = false;
    m_errorRaised = false;
    m_bodyEnded = false;
    m_received = 0;
    m_expected = -1;
    m_redirects = 0;
    m_file.reset();
    m_current = address;
    m_userName = userName;
    m_password = password;

    Q_EMIT DownloadEvents(QStringLiteral("Getting file information"));
    if (!yield())
        return false;

    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || !isHttp(url)) {
        const QString what = !url.isValid() ? QStringLiteral("Malformed address")
                                            : QStringLiteral("Protocol \"%1\" is unknown").arg(url.scheme());
        raise(QStringLiteral("Error: ") + what + QStringLiteral(" occurred."));
        return endPhase();
    }
    m_origin = url;
    send(url);

    switch (checkAnswer()) {
    case Step::Gone:
        return false;
    case Step::End:
        return endPhase();
    case Step::Go:
        break;
    }
    if (!checkFreeSpace(destination))
        return endPhase();
    if (!yield())
        return false;
    m_received = 0;
    if (writeBody(destination) == Step::Gone)
        return false;
    return endPhase();
}

void FileDownloader::send(const QUrl& url)
{
    dropReply();
    m_url = url;
    QUrl target = url;
    // The credentials are for the site they were given for, not for wherever it redirects.
    if (url.scheme() == m_origin.scheme() && url.host() == m_origin.host() && url.port() == m_origin.port()) {
        if (!m_userName.isEmpty())
            target.setUserName(m_userName);
        if (!m_password.isEmpty())
            target.setPassword(m_password);
    }
    QNetworkRequest request(target);
    request.setRawHeader("Range", QByteArray("bytes=") + QByteArray::number(m_received) + '-');
    // The bytes on disk are the bytes the server counted, so its length can be checked.
    request.setRawHeader("Accept-Encoding", "identity");
    // Redirects are checked here, one by one, so none lowers the security of the address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    m_reply = m_manager->get(request);
    m_reply->setReadBufferSize(ReadBufferSize);
}

void FileDownloader::dropReply()
{
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    // Deleting a reply stops its transfer; an abort first would let a late report from the transfer
    // thread reach a reply that already holds an error. Never called from within one of its signals.
    delete reply;
}

FileDownloader::Wait FileDownloader::waitForReply()
{
    QEventLoop loop;
    QTimer stall;
    stall.setSingleShot(true);
    connect(&stall, &QTimer::timeout, &loop, [this, &loop] {
        m_timedOut = true;
        loop.quit();
    });
    connect(m_reply, &QNetworkReply::metaDataChanged, &loop, &QEventLoop::quit);
    connect(m_reply, &QNetworkReply::readyRead, &loop, &QEventLoop::quit);
    connect(m_reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    QPointer<FileDownloader> alive(this);
    m_wake = &loop;
    stall.start(m_stallMs);
    loop.exec();
    if (!alive)
        return Wait::Destroyed;
    m_wake = nullptr;
    return Wait::News;
}

bool FileDownloader::yield()
{
    QPointer<FileDownloader> alive(this);
    QCoreApplication::processEvents();
    return !alive.isNull();
}

FileDownloader::Step FileDownloader::checkAnswer()
{
    for (;;) {
        while (statusOf(m_reply) == 0 && !m_reply->isFinished()) {
            if (m_cancel)
                return Step::End;
            if (m_timedOut) {
                raise(QStringLiteral("Error: ") + timeoutDescription() + QStringLiteral(" occurred."));
                return Step::End;
            }
            if (waitForReply() == Wait::Destroyed)
                return Step::Gone;
        }
        if (m_cancel)
            return Step::End;

        const int status = statusOf(m_reply);
        if (isRedirect(status) && m_redirects < MaxRedirects) {
            const QUrl to =
                m_url.resolved(QUrl::fromEncoded(m_reply->rawHeader("Location"), QUrl::StrictMode));
            if (m_reply->hasRawHeader("Location") && RedirectAllowed(m_url, to)) {
                ++m_redirects;
                m_current = to.toString(QUrl::RemoveUserInfo);
                send(to);
                continue;
            }
        }

        switch (status) {
        case 200:
        case 206: {
            const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
            m_expected = length.isValid() && length.toLongLong() >= 0 ? length.toLongLong() : -1;
            return Step::Go;
        }
        case 204:
            raise(QStringLiteral("Nothing to download!"));
            break;
        case 401:
            raise(QStringLiteral("Authorization failed!"));
            break;
        case 404:
            raise(QStringLiteral("The file, \"") + m_current + QStringLiteral("\" was not found!"));
            break;
        case 0: {
            // The server never answered with a status line.
            const QNetworkReply::NetworkError error = m_reply->error();
            if (cannotConnect(error)) {
                raise(QStringLiteral("Cannot establish connection."));
            } else if (error == QNetworkReply::RemoteHostClosedError || error == QNetworkReply::NoError) {
                raise(QStringLiteral("The server returned the following response:") + CR + CR +
                      QStringLiteral("<nothing>"));
            } else {
                raise(QStringLiteral("Error: ") + m_reply->errorString() + QStringLiteral(" occurred."));
                return Step::End;
            }
            break;
        }
        default:
            raise(QStringLiteral("The server returned the following response:") + CR + CR +
                  statusLine(m_reply));
            break;
        }
        m_cancel = true;
        return Step::End;
    }
}

bool FileDownloader::checkFreeSpace(const QString& destination)
{
    if (m_expected <= 0)
        return true;
    const QString folder = existingAncestor(QFileInfo(destination).absolutePath());
    const QStorageInfo volume(folder);
    qint64 free = volume.isValid() && volume.isReady() ? volume.bytesAvailable() : -1;
#ifdef Q_OS_UNIX
    // Where the mount table does not name the volume (a chroot, a container), ask the file system itself.
    struct statvfs fs;
    if (free < 0 && ::statvfs(QFile::encodeName(folder).constData(), &fs) == 0)
        free = qint64(fs.f_bavail) * qint64(fs.f_frsize);
#endif
    if (free >= 0 && free < m_expected) {
        raise(QStringLiteral("There is not enough free space on disk for this file."));
        return false;
    }
    return true;
}

FileDownloader::Step FileDownloader::writeBody(const QString& destination)
{
    const QString folder = QFileInfo(destination).absolutePath();
    if (!QFileInfo::exists(folder) && !QDir().mkdir(folder)) {
        raiseFileError(
            QFileDevice::OpenError,
            QStringLiteral("The folder \"%1\" could not be created").arg(QDir::toNativeSeparators(folder)));
        return Step::End;
    }
    m_file = std::make_unique<QSaveFile>(destination);
    if (!m_file->open(QIODevice::WriteOnly)) {
        raiseFileError(m_file->error(), m_file->errorString());
        m_file.reset();
        return Step::End;
    }
    // A new file, never the permissions of the one it replaces: nothing downloaded is runnable until checked.
    m_file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                           QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);

    QString percent;
    qint64 shown = -1;
    m_sinceYield.start();
    for (;;) {
        // A whole chunk, or what is left at the end of the body. The chunk is filled from whatever the reply
        // holds: the reply is refilled only as it is read, so waiting for a whole chunk with a part of one
        // in hand could wait for ever (it did, on bodies sent without a length).
        qint64 size = 0;
        while (size < ChunkSize) {
            const qint64 got = m_reply->read(m_buffer + size, ChunkSize - size);
            if (got > 0) {
                size += got;
                continue;
            }
            if (m_reply->isFinished() && m_reply->bytesAvailable() == 0) {
                m_bodyEnded = true;
                break;
            }
            if (m_cancel || m_timedOut)
                break;
            if (waitForReply() == Wait::Destroyed)
                return Step::Gone;
        }
        if (m_cancel)
            break;
        if (m_timedOut) {
            raise(QStringLiteral("Error: ") + timeoutDescription() + QStringLiteral(" occurred."));
            m_cancel = true;
            break;
        }
        if (size == 0)
            break;
        if (m_file->write(m_buffer, size) != size) {
            raiseFileError(m_file->error(), m_file->errorString());
            break;
        }
        if (m_cancel)
            break;
        m_received += size;
        const qint64 p = m_expected < 0 ? 0 : percentOf(m_received, m_expected);
        if (p != shown) {
            shown = p;
            percent = QString::number(p);
        }
        Q_EMIT DownloadProgress(percent);
        if (m_bodyEnded)
            break;
        // The loop gives way every YieldMs of steady reading, and whenever it waits for the network: a
        // pass of the event loop after every kilobyte would cost more than the copying itself.
        if (m_sinceYield.elapsed() >= YieldMs) {
            if (!yield())
                return Step::Gone;
            m_sinceYield.restart();
        }
    }

    if (m_bodyEnded && !m_cancel && !m_errorRaised) {
        const QNetworkReply::NetworkError error = m_reply->error();
        // A connection that ends before the announced length is told as a reset by the end phase.
        if (error != QNetworkReply::NoError && error != QNetworkReply::RemoteHostClosedError &&
            !(m_expected >= 0 && m_received == m_expected)) {
            raise(QStringLiteral("Error: ") + m_reply->errorString() + QStringLiteral(" occurred."));
            m_cancel = true;
        }
    }
    return Step::End;
}

bool FileDownloader::endPhase()
{
    bool complete = false;
    if (m_file && m_bodyEnded && !m_cancel && !m_errorRaised) {
        // Without a length the body is whole only when the connection ended it cleanly.
        complete = m_expected >= 0 ? m_received == m_expected : m_reply->error() == QNetworkReply::NoError;
    }
    if (complete && m_expected < 0) {
        // Only now is the share known; the host may still cancel in its handler.
        Q_EMIT DownloadProgress(QStringLiteral("100"));
        complete = !m_cancel;
    }
    if (complete && m_check) {
        const Step step = checkWritten();
        if (step == Step::Gone)
            return false;
        complete = step == Step::Go;
    }
    if (complete) {
        if (!m_file->commit()) {
            raiseFileError(m_file->error(), m_file->errorString());
            complete = false;
        }
    }
    if (!complete) {
        if (!m_file)
            m_cancel = true;
        else if (!m_cancel && !m_errorRaised)
            raise(QStringLiteral("The connection with the server was reset."));
        if (m_file)
            m_file->cancelWriting();
    }
    m_file.reset();
    dropReply();
    if (complete && !m_cancel)
        Q_EMIT DowloadComplete();
    return complete;
}

FileDownloader::Step FileDownloader::checkWritten()
{
    // The check reads the very file that will take the name, through its own handle: on Linux that file
    // has no name at all until it is committed, so a kill meanwhile leaves nothing.
    if (!m_file->flush()) {
        raiseFileError(m_file->error(), m_file->errorString());
        return Step::End;
    }
    // The handle's position is shared with the writer, which writes nothing more: the reader starts at 0.
    QFile written;
    if (!written.open(m_file->handle(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle) ||
        !written.seek(0)) {
        raiseFileError(written.error(), written.errorString());
        return Step::End;
    }
    QPointer<FileDownloader> alive(this);
    const bool passed = m_check(written);
    if (!alive)
        return Step::Gone;
    if (!passed || m_cancel) {
        // The check has told its reasons; nothing more is said.
        m_cancel = true;
        return Step::End;
    }
    return Step::Go;
}

void FileDownloader::raise(const QString& message)
{
    m_errorRaised = true;
    Q_EMIT DownloadErrors(message);
}

void FileDownloader::raiseFileError(int number, const QString& description)
{
    raise(QStringLiteral("Cannot write file to disk.") + CR + CR + QStringLiteral("Error %1: ").arg(number) +
          description);
    m_cancel = true;
}

QString FileDownloader::timeoutDescription() const
{
    const QString span = m_stallMs % 1000 == 0 ? QStringLiteral("%1 seconds").arg(m_stallMs / 1000)
                                               : QStringLiteral("%1 ms").arg(m_stallMs);
    return QStringLiteral("Time-out (nothing received for %1)").arg(span);
}
