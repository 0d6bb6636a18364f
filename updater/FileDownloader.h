#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QEventLoop;
class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;

// Downloads one file over HTTP or HTTPS on the caller's thread, yielding to the event loop between steps so
// the host's window (its cancel button, its timer) stays alive. Every outcome arrives through the events:
// either DowloadComplete and no error, or the error messages and no completion. The body goes to a
// temporary file beside the destination, which takes the destination's name only once it is complete and
// the check, when one is set, has let it through.
class FileDownloader : public QObject
{
    Q_OBJECT
public:
    explicit FileDownloader(QObject* parent = nullptr);
    ~FileDownloader() override;

    // Stops a running download: at once while requesting, after the current chunk while writing. The
    // partial file is removed and no event follows.
    void Cancel();
    // Runs the whole download before returning; true when the file was written complete.
    bool DownloadFile(const QString& address, const QString& destination, const QString& userName = QString(),
                      const QString& password = QString());

Q_SIGNALS:
    void DownloadErrors(const QString& message);
    void DownloadEvents(const QString& status);
    void DowloadComplete();
    // The percentage received, as the text of a whole number.
    void DownloadProgress(const QString& percent);

public:
    static constexpr int ChunkSize = 1024;
    static constexpr int DefaultStallTimeoutMs = 30000;

    // Waiting this long without a byte from the server, for the answer or within the body, ends the
    // download with a time-out error.
    void setStallTimeout(int ms) { m_stallMs = ms; }
    int stallTimeout() const { return m_stallMs; }
    bool isRunning() const { return m_running; }

    // Decides whether a whole body may take the destination's name; it reads the bytes as written from the
    // file it is given, which has no name of its own yet, and tells its own reasons for a refusal. A refused
    // file is discarded and no event follows; the check may serve the event loop meanwhile.
    using Check = std::function<bool(QFile& written)>;
    void setCheck(Check check) { m_check = std::move(check); }

private:
    enum class Wait
    {
        News,
        Destroyed
    };
    // Go on, go to the end phase, or leave at once because this object was destroyed by a handler.
    enum class Step
    {
        Go,
        End,
        Gone
    };
    bool run(const QString& address, const QString& destination, const QString& userName,
             const QString& password);
    void send(const QUrl& url);
    void dropReply();
    // Serves the event loop until the reply has news, Cancel is called or the stall time-out passes.
    Wait waitForReply();
    // One pass of the event loop; false when this object went away meanwhile.
    bool yield();
    // The answer's status decides whether the body is read.
    Step checkAnswer();
    bool checkFreeSpace(const QString& destination);
    Step writeBody(const QString& destination);
    bool endPhase();
    // Runs the check on the whole body; Step::Gone when this object went away meanwhile.
    Step checkWritten();
    void raise(const QString& message);
    void raiseFileError(int number, const QString& description);
    QString timeoutDescription() const;

    QNetworkAccessManager* m_manager;
    QNetworkReply* m_reply = nullptr;
    QEventLoop* m_wake = nullptr;
    std::unique_ptr<QSaveFile> m_file;
    QUrl m_url;
    QUrl m_origin;     // the address as given, before any redirect
    QString m_current; // the address as the messages name it, after any redirect
    QString m_userName;
    QString m_password;
    int m_redirects = 0;
    bool m_cancel = false;
    bool m_running = false;
    bool m_timedOut = false;
    bool m_errorRaised = false;
    bool m_bodyEnded = false;
    qint64 m_received = 0;
    qint64 m_expected = -1; // -1: the server named no length
    int m_stallMs = DefaultStallTimeoutMs;
    QElapsedTimer m_sinceYield;
    Check m_check;
    char m_buffer[ChunkSize];
};

// Whether a redirect from one address to another may be followed: only to HTTP or HTTPS, and never from
// HTTPS down to plain HTTP.
bool RedirectAllowed(const QUrl& from, const QUrl& to);
