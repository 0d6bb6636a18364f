#pragma once

#include <QByteArray>
#include <QString>

class QFile;

// The gate before a downloaded installer may run: the vendor publishes beside it the detached Ed25519
// signature of its bytes and the announced version, and only a file that the vendor's public key verifies
// is let through.

// Outcome of a check: passed, or failed with a message a window can show as it stands.
class Verdict
{
public:
    static Verdict pass() { return Verdict(true, QString()); }
    static Verdict fail(const QString& message) { return Verdict(false, message); }
    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    const QString& message() const { return m_message; }

private:
    Verdict(bool ok, const QString& message) : m_ok(ok), m_message(message) {}
    bool m_ok;
    QString m_message;
};

struct VendorKey
{
    QByteArray pem; // empty when it could not be read
    QString error;  // why, when it could not
    QString origin; // the file it came from, empty for the built-in key
};

// The key that signs releases: the one built in; in a build with the test seams, the PEM public key in the
// file named by KELVRA_UPDATE_KEY when that is set.
VendorKey CurrentVendorKey();

// What the vendor signs for a release is the installer's bytes followed by the announced version text (the
// bytes of LastVersion.txt as published, unchanged), so that a signature vouches for one installer under
// one version and an older signed release cannot be announced as a newer one.

// Whether signature is a valid Ed25519 signature of the file's bytes followed by version under the given
// PEM public key.
Verdict VerifySignature(const QString& file, const QByteArray& version, const QByteArray& signature,
                        const QByteArray& publicKeyPem);
// The same under the current vendor key.
Verdict VerifySignature(const QString& file, const QByteArray& version, const QByteArray& signature);
// The same for a file open for reading, which may have no name yet (or one it opens); the messages call it
// name.
Verdict VerifySignature(QFile& data, const QString& name, const QByteArray& version,
                        const QByteArray& signature, const QByteArray& publicKeyPem);
Verdict VerifySignature(QFile& data, const QString& name, const QByteArray& version,
                        const QByteArray& signature);

struct Fetched
{
    QByteArray bytes;
    QString error; // empty on success
};

// Fetches a small file (a signature) whole, following only redirects that keep the security of the address;
// gives up after timeoutMs.
Fetched FetchSmallFile(const QString& address, int timeoutMs, qint64 maxBytes = 4096);
