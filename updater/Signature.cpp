/*
 * Checks Ed25519 signatures with OpenSSL and fetches small files over HTTP or HTTPS. The
 * VerifySignature overloads all end in the one that takes a QFile and a key: those given a path
 * wrap it in a QFile, and those without a key get it from CurrentVendorKey. FetchSmallFile is
 * independent of them and waits in an event loop of its own. Failures come back as text, in a
 * Verdict or in the error of a Fetched.
 */
#include "Signature.h"

#include "FileDownloader.h"
#include "TestSeams.h"
#include "VendorKey.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {
constexpr qsizetype Ed25519SignatureSize = 64;

struct KeyFree
{
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct ContextFree
{
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// The BIO reads pem in place, so it is freed here while pem still lives; the key is a separate
// object owned by the returned pointer. Null means that no public key could be read from the text.
std::unique_ptr<EVP_PKEY, KeyFree> readKey(const QByteArray& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    if (!bio)
        return nullptr;
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return std::unique_ptr<EVP_PKEY, KeyFree>(key);
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}
} // namespace

// An empty origin marks the built-in key; VerifySignature goes by it when deciding whether a
// message can name a key file. A key file is read up to 65536 bytes.
VendorKey CurrentVendorKey()
{
    const QString path = TestSeams::vendorKeyFile();
    if (path.isEmpty())
        return {QByteArray(VendorKeyPem), QString(), QString()};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QByteArray(), file.errorString(), path};
    return {file.read(64 * 1024), QString(), path};
}

Verdict VerifySignature(QFile& data, const QString& name, const QByteArray& version,
                        const QByteArray& signature, const QByteArray& publicKeyPem)
{
    const auto key = readKey(publicKeyPem);
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519)
        return Verdict::fail(QStringLiteral("The vendor's public key is not a valid Ed25519 public key."));

    if (!data.isOpen() && !data.open(QIODevice::ReadOnly))
        return Verdict::fail(QStringLiteral("The downloaded file, \"%1\" could not be read: %2")
                                 .arg(QDir::toNativeSeparators(name), data.errorString()));
    // Ed25519 signs the message whole, so the installer and the version text go to it as one buffer.
    const qint64 size = data.size();
    // An empty file cannot be mapped, so it gets a pointer to a dummy byte of which nothing is
    // copied; a null pointer then means only that mapping failed.
    static const uchar nothing = 0;
    const uchar* bytes = size > 0 ? data.map(0, size) : &nothing;
    if (!bytes)
        return Verdict::fail(QStringLiteral("The downloaded file, \"%1\" could not be read: %2")
                                 .arg(QDir::toNativeSeparators(name), data.errorString()));
    // A file of 1000 bytes and a version of 6 make a message of 1006, with nothing in between. The
    // message holds its own copy, so the mapping can be released before the check.
    QByteArray message;
    message.reserve(qsizetype(size) + version.size());
    message.append(reinterpret_cast<const char*>(bytes), qsizetype(size));
    message.append(version);
    if (size > 0)
        data.unmap(const_cast<uchar*>(bytes));

    bool valid = false;
    if (signature.size() == Ed25519SignatureSize) {
        std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
        // The digest is null because Ed25519 does its own hashing. Only a result of 1 means
        // success: OpenSSL may also report errors as negative values, which a test for non-zero
        // would let pass.
        valid =
            context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
            EVP_DigestVerify(context.get(), reinterpret_cast<const uchar*>(signature.constData()),
                             static_cast<size_t>(signature.size()),
                             reinterpret_cast<const uchar*>(message.constData()),
                             static_cast<size_t>(message.size())) == 1;
    }
    if (!valid)
        return Verdict::fail(
            QStringLiteral("The downloaded file does not carry a valid signature of the vendor."));
    return Verdict::pass();
}

Verdict VerifySignature(QFile& data, const QString& name, const QByteArray& version,
                        const QByteArray& signature)
{
    const VendorKey key = CurrentVendorKey();
    if (key.pem.isEmpty())
        return Verdict::fail(QStringLiteral("The vendor's public key, \"%1\" could not be read: %2")
                                 .arg(QDir::toNativeSeparators(key.origin), key.error));
    const Verdict verdict = VerifySignature(data, name, version, signature, key.pem);
    // The key is parsed again only after a failure with a key from a file, to replace the general
    // message by one that names that file.
    if (!verdict && !key.origin.isEmpty() && !readKey(key.pem))
        return Verdict::fail(
            QStringLiteral("The vendor's public key, \"%1\" is not a valid Ed25519 public key.")
                .arg(QDir::toNativeSeparators(key.origin)));
    return verdict;
}

Verdict VerifySignature(const QString& file, const QByteArray& version, const QByteArray& signature,
                        const QByteArray& publicKeyPem)
{
    QFile data(file);
    return VerifySignature(data, file, version, signature, publicKeyPem);
}

Verdict VerifySignature(const QString& file, const QByteArray& version, const QByteArray& signature)
{
    QFile data(file);
    return VerifySignature(data, file, version, signature);
}

// Blocks the caller but serves the event loop, so the caller's window can receive clicks
// meanwhile. One single-shot timer covers the whole call, redirects included.
Fetched FetchSmallFile(const QString& address, int timeoutMs, qint64 maxBytes)
{
    QNetworkAccessManager manager;
    QUrl url(address, QUrl::StrictMode);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    limit.start(timeoutMs);

    // Allows eleven requests, the first and ten redirects; an eleventh redirect ends in the error
    // after the loop.
    for (int redirects = 0; redirects <= 10; ++redirects) {
        if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
            return {QByteArray(), QStringLiteral("the address is not an http or https address")};
        QNetworkRequest request(url);
        // Asks for the body uncompressed, since the caller needs the exact bytes that were
        // published.
        request.setRawHeader("Accept-Encoding", "identity");
        // Redirects are left to this loop so that each target passes RedirectAllowed before it is
        // requested.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        QByteArray body;
        bool tooLarge = false;
        QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
            // Reads at most one byte past the limit: with 4096, a 4097th byte proves the file too
            // large without taking in the rest.
            body += reply->read(maxBytes + 1 - body.size());
            if (body.size() > maxBytes) {
                tooLarge = true;
                loop.quit();
            }
        });
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A quit before exec has no effect, so waiting on a finished reply would last until the
        // time limit.
        if (!reply->isFinished())
            loop.exec();
        if (timedOut) {
            reply->abort();
            return {QByteArray(), QStringLiteral("no answer within %1 seconds").arg(timeoutMs / 1000.0)};
        }
        if (tooLarge) {
            reply->abort();
            return {QByteArray(), QStringLiteral("the file is larger than a signature")};
        }
        // Picks up what was still unread when the reply finished, which is why the size is tested
        // once more below.
        body += reply->read(maxBytes + 1 - body.size());
        const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int status = statusValue.isValid() ? statusValue.toInt() : 0;
        if (isRedirect(status) && reply->hasRawHeader("Location")) {
            const QUrl to = url.resolved(QUrl::fromEncoded(reply->rawHeader("Location"), QUrl::StrictMode));
            if (!RedirectAllowed(url, to))
                return {QByteArray(), QStringLiteral("redirected to a less secure address")};
            url = to;
            continue;
        }
        if (status == 0)
            return {QByteArray(), reply->errorString()};
        if (status != 200)
            return {QByteArray(),
                    QStringLiteral("the server answered %1 %2")
                        .arg(status)
                        .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
                        .trimmed()};
        // A connection can break after a 200 has arrived, and a partial body must not be returned
        // as a whole one.
        if (reply->error() != QNetworkReply::NoError)
            return {QByteArray(), reply->errorString()};
        if (body.size() > maxBytes)
            return {QByteArray(), QStringLiteral("the file is larger than a signature")};
        return {body, QString()};
    }
    return {QByteArray(), QStringLiteral("too many redirects")};
}
