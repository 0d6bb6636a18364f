/*
 * Keeps an authority and a server certificate as PEM files in one folder and makes whichever is
 * missing or no longer fits. Prepare settles the authority's pair first, because the server
 * certificate is judged against it and signed with its key, and then reads or issues the server's
 * pair. NamesFor turns the machine's host name and addresses into the sorted list that Prepare
 * compares with the names inside the stored certificate. In Prepare a file that cannot be read or
 * parsed becomes a null object and counts as missing. Load leaves the authority out and checks a
 * pair from two given files.
 */
#include "ClinicAuthority.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <memory>

namespace ClinicAuthority {
namespace {

// Turns an OpenSSL free function into a deleter type, so that the unique_ptr aliases below release
// their object on an early return as well. unique_ptr does not call it for null.
template <typename T, void (*F)(T*)> struct Deleter
{
    void operator()(T* p) const { F(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

// Under another name Prepare would not find the stored file and would issue a new pair; for the
// authority's files that means each device has to be told to trust it again.
const QString CaCert = QStringLiteral("ca.crt");
const QString CaKey = QStringLiteral("ca.key");
const QString ServerCert = QStringLiteral("server.crt");
const QString ServerKey = QStringLiteral("server.key");

// Private IPv4 ranges, loopback and link-local, IPv6 unique-local and link-local, and .local names.
const char* const Constraints =
    "critical,permitted;IP:10.0.0.0/255.0.0.0,permitted;IP:172.16.0.0/255.240.0.0,"
    "permitted;IP:192.168.0.0/255.255.0.0,permitted;IP:127.0.0.0/255.0.0.0,"
    "permitted;IP:169.254.0.0/255.255.0.0,permitted;IP:fc00:0:0:0:0:0:0:0/fe00:0:0:0:0:0:0:0,"
    "permitted;IP:fe80:0:0:0:0:0:0:0/ffc0:0:0:0:0:0:0:0,"
    "permitted;IP:0:0:0:0:0:0:0:1/ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff,permitted;DNS:local";

// The same ranges, for the addresses a server certificate may name.
bool permitted(const QHostAddress& a)
{
    static const char* const ranges[] = {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "127.0.0.0/8",
                                         "169.254.0.0/16", "fc00::/7", "fe80::/10", "::1/128"};
    for (const char* r : ranges)
        if (a.isInSubnet(QHostAddress::parseSubnet(QLatin1String(r))))
            return true;
    return false;
}

// Devices have to trust a new authority again, so it lives far longer than the certificates it
// signs.
constexpr int AuthorityDays = 3650;
// Devices refuse a server certificate that is valid for longer than about 13 months.
constexpr int ServerDays = 397;
// With 397 days of life, a server certificate is replaced by the first Prepare from day 367 on.
constexpr int RenewWithinDays = 30;

Result failed(const QString& what)
{
    return Result::failure(FailureKind::Invalid, QStringLiteral("گواهي امنيتي ساخته نشد: %1").arg(what));
}

Key newKey()
{
    return Key(EVP_EC_gen("P-256"));
}

// The null cipher leaves the PEM unencrypted, so keyOf can read it back without a passphrase; who
// may read the stored file is decided by the permissions passed to writeFile.
QByteArray pemOfKey(EVP_PKEY* key)
{
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    // data points into the BIO's own memory, so the bytes are copied into the QByteArray before
    // bio is freed.
    const long n = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(n));
}

QByteArray pemOfCert(X509* cert)
{
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), cert);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(n));
}

// The BIO reads pem in place without copying it, so pem has to outlive it, as it does here. Empty
// or unparsable text gives null.
Key keyOf(const QByteArray& pem)
{
    Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    return Key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

// Parses the first certificate in the text and ignores what follows; in a file with a chain that
// is the server's own.
Cert certOf(const QByteArray& pem)
{
    Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    return Cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

// A missing, unreadable or empty file comes back as an empty array, which keyOf and certOf turn
// into null.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Written whole or not at all, with the permissions set before a byte of it is written.
Result writeFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions)
{
    // The file under path is replaced at commit(), so a failure before that leaves the previous
    // one as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(permissions) || f.write(bytes) != bytes.size() ||
        !f.commit())
        return failed(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), f.errorString()));
    return Result::success();
}

// value is in OpenSSL's configuration syntax, where a leading "critical" marks the extension. ctx
// supplies the issuer and subject that values such as "hash" and "keyid" are worked out from.
// X509_add_ext stores a copy, so ext is freed here whether or not it was added.
bool addExtension(X509* cert, X509V3_CTX* ctx, int nid, const char* value)
{
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// Changes the name object inside the certificate itself, so nothing has to be set back afterwards.
void setName(X509_NAME* name, const QString& commonName)
{
    const QByteArray cn = commonName.toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()),
                               int(cn.size()), -1, 0);
}

// Starts a certificate that makeAuthority and Prepare complete with names and extensions. Signing
// has to come last, since a change after it would make the signature wrong. The certificate takes
// its own reference to key, and the caller keeps his.
Cert newCert(EVP_PKEY* key, int days)
{
    Cert cert(X509_new());
    // Versions count from zero: 2 means X.509 v3, the version that can carry extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7f; // a positive number
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // An hour back, for a device whose clock runs a little behind.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    // Counted from now, not from notBefore: 397 days are 34,300,800 seconds, and with the hour
    // back the certificate spans 397 days and one hour.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), long(days) * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    return cert;
}

// Hashes the public key, not the certificate, so the pin would survive a new certificate over the
// same key; Prepare makes a new key with each server certificate, so there the pin changes too.
// The 32 bytes of digest become 44 characters; a key that cannot be encoded gives a null string.
QString pinOf(X509* cert)
{
    unsigned char* der = nullptr;
    // With der null, i2d_PUBKEY allocates the buffer itself, which is why it is freed below.
    const int n = i2d_PUBKEY(X509_get0_pubkey(cert), &der);
    if (n <= 0)
        return QString();
    unsigned char digest[32];
    unsigned int len = 0;
    EVP_Digest(der, size_t(n), digest, &len, EVP_sha256(), nullptr);
    OPENSSL_free(der);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(len)).toBase64());
}

// Reads the DNS and address entries back in the spelling and order that NamesFor produces, so
// stillGood can compare two lists directly. Entries of other kinds are skipped, and a certificate
// without the extension gives an empty list.
QStringList namesOf(X509* cert)
{
    QStringList names;
    auto* sans = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
    if (!sans)
        return names;
    for (int i = 0; i < sk_GENERAL_NAME_num(sans); ++i) {
        const GENERAL_NAME* g = sk_GENERAL_NAME_value(sans, i);
        if (g->type == GEN_DNS) {
            names << QString::fromUtf8(reinterpret_cast<const char*>(ASN1_STRING_get0_data(g->d.dNSName)),
                                       ASN1_STRING_length(g->d.dNSName));
        } else if (g->type == GEN_IPADD) {
            const int n = ASN1_STRING_length(g->d.iPAddress);
            const unsigned char* b = ASN1_STRING_get0_data(g->d.iPAddress);
            QHostAddress a;
            // The bytes are in network order: C0 A8 01 07 becomes 0xC0A80107, which is
            // 192.168.1.7.
            if (n == 4)
                a.setAddress(quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3]);
            else if (n == 16)
                a.setAddress(b);
            names << a.toString();
        }
    }
    GENERAL_NAMES_free(sans);
    std::sort(names.begin(), names.end());
    return names;
}

// Builds and stores a self-signed authority over key, which stays the caller's. *made is set after
// both files are written, so on failure it keeps its old value.
Result makeAuthority(const QString& folder, EVP_PKEY* key, const QString& hostName, bool groupReads, Cert* made)
{
    Cert cert = newCert(key, AuthorityDays);
    setName(X509_get_subject_name(cert.get()), QStringLiteral("Kelvra clinic authority (%1)").arg(hostName));
    // Issuer and subject are the same name, and ctx below gets the same certificate for both
    // roles: that is what makes it self-signed.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    // pathlen:0 lets the authority sign server certificates but no further authorities. The "hash"
    // identifier is the one that server certificates later point to through "keyid".
    if (!addExtension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:TRUE,pathlen:0") ||
        !addExtension(cert.get(), &ctx, NID_key_usage, "critical,keyCertSign,cRLSign") ||
        !addExtension(cert.get(), &ctx, NID_subject_key_identifier, "hash") ||
        !addExtension(cert.get(), &ctx, NID_name_constraints, Constraints) ||
        X509_sign(cert.get(), key, EVP_sha256()) <= 0)
        return failed(QStringLiteral("authority"));
    const auto keyMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                         (groupReads ? QFileDevice::ReadGroup : QFileDevice::Permissions());
    // The key goes first. If the certificate then fails to be written, the folder holds a key
    // without its partner, which the pair check in Prepare finds at the next call and answers with
    // a new authority.
    if (Result r = writeFile(QDir(folder).filePath(CaKey), pemOfKey(key), keyMode); !r)
        return r;
    if (Result r = writeFile(QDir(folder).filePath(CaCert), pemOfCert(cert.get()),
                             keyMode | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        !r)
        return r;
    *made = std::move(cert);
    return Result::success();
}

// Whether the stored server certificate still serves: from this authority, for these names, not near its end.
bool stillGood(X509* server, X509* authority, const QStringList& names)
{
    // The signature check notices a replaced authority. names has to be sorted as namesOf sorts,
    // since the same names in another order count as a change.
    if (!server || X509_verify(server, X509_get0_pubkey(authority)) != 1 || namesOf(server) != names)
        return false;
    time_t soon = time(nullptr) + time_t(RenewWithinDays) * 24 * 3600;
    // X509_cmp_time returns 0 for a time it cannot read, so such a certificate counts as near its
    // end.
    return X509_cmp_time(X509_get0_notAfter(server), &soon) > 0;
}

} // namespace

QStringList NamesFor(const QString& hostName, const QList<QHostAddress>& addresses)
{
    QStringList names;
    // Keeps the part before the first dot: Clinic-PC.lan becomes clinic-pc.local.
    if (!hostName.isEmpty())
        names << hostName.section(QLatin1Char('.'), 0, 0).toLower() + QStringLiteral(".local");
    for (const QHostAddress& a : addresses) {
        QHostAddress plain = a;
        // An IPv6 link-local address may carry the interface, as in fe80::1%eth0. A certificate
        // cannot hold that part, so leaving it in would make the list differ from namesOf each
        // time.
        plain.setScopeId(QString());
        // An address the authority may not vouch for (a public one) is left out: the device reaches the
        // server on its private address.
        if (permitted(plain) && !names.contains(plain.toString()))
            names << plain.toString();
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Empty both for text without a readable certificate and for a certificate without a
// subjectAltName.
QStringList NamesOf(const QByteArray& certificatePem)
{
    Cert cert = certOf(certificatePem);
    return cert ? namesOf(cert.get()) : QStringList();
}

// Can be called again at will: while the stored pairs fit, no new ones are issued. names should
// come from NamesFor or be sorted the same way, otherwise stillGood refuses the stored certificate
// on each call.
ResultOf<Identity> Prepare(const QString& folder, const QStringList& names, bool groupReads)
{
    if (!QDir().mkpath(folder))
        return failed(QDir::toNativeSeparators(folder));
    // Set on each call, so an existing folder follows a changed groupReads. The group needs the
    // execute right to open files inside the folder.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                      (groupReads ? QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                  : QFileDevice::Permissions()));
    const QDir dir(folder);
    Key caKey = keyOf(readAll(dir.filePath(CaKey)));
    Cert ca = certOf(readAll(dir.filePath(CaCert)));
    const QString host = names.isEmpty() ? QString() : names.first();
    if (!caKey || !ca || X509_check_private_key(ca.get(), caKey.get()) != 1) {
        caKey = newKey();
        if (!caKey)
            return failed(QStringLiteral("key"));
        // Replaces ca as well, so a server certificate signed by the former authority fails
        // stillGood below and is issued again.
        if (Result r = makeAuthority(folder, caKey.get(), host, groupReads, &ca); !r)
            return r;
    }
    const auto keyMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                         (groupReads ? QFileDevice::ReadGroup : QFileDevice::Permissions());
    Key key = keyOf(readAll(dir.filePath(ServerKey)));
    Cert server = certOf(readAll(dir.filePath(ServerCert)));
    if (!key || !server || X509_check_private_key(server.get(), key.get()) != 1 ||
        !stillGood(server.get(), ca.get(), names)) {
        key = newKey();
        server = newCert(key.get(), ServerDays);
        setName(X509_get_subject_name(server.get()), host.isEmpty() ? QStringLiteral("kelvra") : host);
        X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
        QStringList alt;
        for (const QString& n : names)
            alt << (QHostAddress(n).isNull() ? QStringLiteral("DNS:") : QStringLiteral("IP:")) + n;
        const QByteArray altText = alt.join(QLatin1Char(',')).toLatin1();
        X509V3_CTX ctx;
        // Issuer and subject differ here: "hash" is taken from the server's key, "keyid" from the
        // authority's identifier.
        X509V3_set_ctx(&ctx, ca.get(), server.get(), nullptr, nullptr, 0);
        // An empty list of names ends here as a failure, before anything is signed or written.
        if (names.isEmpty() || !addExtension(server.get(), &ctx, NID_basic_constraints, "critical,CA:FALSE") ||
            !addExtension(server.get(), &ctx, NID_key_usage, "critical,digitalSignature") ||
            !addExtension(server.get(), &ctx, NID_ext_key_usage, "serverAuth") ||
            !addExtension(server.get(), &ctx, NID_subject_key_identifier, "hash") ||
            !addExtension(server.get(), &ctx, NID_authority_key_identifier, "keyid:always") ||
            !addExtension(server.get(), &ctx, NID_subject_alt_name, altText.constData()) ||
            X509_sign(server.get(), caKey.get(), EVP_sha256()) <= 0)
            return failed(QStringLiteral("server"));
        if (Result r = writeFile(dir.filePath(ServerKey), pemOfKey(key.get()), keyMode); !r)
            return r;
        if (Result r = writeFile(dir.filePath(ServerCert), pemOfCert(server.get()),
                                 keyMode | QFileDevice::ReadGroup | QFileDevice::ReadOther);
            !r)
            return r;
    }
    Identity id;
    // The server's certificate has to stand first, since the reader of this text takes the first
    // one as its own and the rest as the chain.
    id.certificatePem = pemOfCert(server.get()) + pemOfCert(ca.get());
    id.keyPem = pemOfKey(key.get());
    id.authorityFile = dir.filePath(CaCert);
    id.keyPin = pinOf(server.get());
    id.names = namesOf(server.get());
    return id;
}

// Takes the pair as it is: neither the dates nor the names are judged, just that both parse and
// belong together. certificatePem keeps the whole file with any chain, while pin and names come
// from its first certificate.
ResultOf<Identity> Load(const QString& certificateFile, const QString& keyFile)
{
    Identity id;
    id.certificatePem = readAll(certificateFile);
    id.keyPem = readAll(keyFile);
    Cert cert = certOf(id.certificatePem);
    Key key = keyOf(id.keyPem);
    if (!cert || !key || X509_check_private_key(cert.get(), key.get()) != 1)
        return Result::failure(FailureKind::Invalid,
                               QStringLiteral("گواهي %1 و کليد %2 با هم خوانده نشدند.")
                                   .arg(QDir::toNativeSeparators(certificateFile), QDir::toNativeSeparators(keyFile)));
    id.keyPin = pinOf(cert.get());
    id.names = namesOf(cert.get());
    return id;
}

} // namespace ClinicAuthority
