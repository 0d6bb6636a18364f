/*
 * Runs GetFileName and VerifySignature through tables of cases, then checks which vendor key
 * counts when the caller passes none. initTestCase makes three key pairs in a temporary folder
 * first, and the signature rows carry the paths of those keys. Each signature row writes the file,
 * signs its content, may then shorten the signature or overwrite the file, and compares the
 * verdict with an expected message, where an empty message means accepted. The last test picks the
 * key through the environment instead, so it sets and clears a variable that the whole process
 * shares.
 */
#include "GetFileName.h"
#include "OpenSsl.h"
#include "Signature.h"

#include <QTemporaryDir>
#include <QtTest>

// The pure parts of the updater: the file-name rule and the signature gate.
class TestUpdaterCore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void fileName_data();
    void fileName();
    void signature_data();
    void signature();
    void vendorKeySetting();

private:
    // Shared by all the tests: it holds the key files and the file being checked, and deletes them
    // when the test object is destroyed.
    QTemporaryDir m_dir;
    OpenSsl::KeyPair m_vendor;
    OpenSsl::KeyPair m_other;
    // A well-formed key of another algorithm, so that a refusal rests on the key's type and not on
    // unreadable bytes.
    OpenSsl::KeyPair m_rsa;
};

// QtTest calls this before any data function and runs no test when it fails, so the rows can rely
// on the key paths. An empty publicPem is taken to mean that no key was made.
void TestUpdaterCore::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_vendor = OpenSsl::makeKeyPair(m_dir.path(), "vendor");
    m_other = OpenSsl::makeKeyPair(m_dir.path(), "other");
    m_rsa =
        OpenSsl::makeKeyPair(m_dir.path(), "rsa", {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"});
    QVERIFY2(!m_vendor.publicPem.isEmpty() && !m_other.publicPem.isEmpty() && !m_rsa.publicPem.isEmpty(),
             "the openssl command is needed to make test keys");
}

void TestUpdaterCore::fileName_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");
    QTest::newRow("the installer") << "http://www.kelvra-soft.example/Soft/Kelvra/setup-Kelvra.exe"
                                   << "setup-Kelvra.exe";
    QTest::newRow("https site") << "https://www.kelvra-soft.example/Soft/Kelvra/setup-Kelvra.exe"
                                << "setup-Kelvra.exe";
    QTest::newRow("with a port") << "http://127.0.0.1:8080/Soft/Kelvra/setup-Kelvra.exe"
                                 << "setup-Kelvra.exe";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("one character") << "h"
                                   << "";
    QTest::newRow("scheme only") << "http://"
                                 << "";
    QTest::newRow("secure scheme only") << "https://"
                                        << "";
    QTest::newRow("upper-case scheme") << "HTTP://host/a.exe"
                                       << "";
    QTest::newRow("other scheme") << "ftp://host/a.exe"
                                  << "";
    QTest::newRow("leading blank") << " http://host/a.exe"
                                   << "";
    QTest::newRow("no dot") << "http://host/Soft/setup"
                            << "";
    QTest::newRow("dot only at the end") << "http://host/Soft/setup."
                                         << "";
    QTest::newRow("ends in / after a segment without a dot") << "http://host/Soft/"
                                                             << "";
    // The last character is never looked at, so a dotted folder comes back with its slash.
    QTest::newRow("ends in / after a dotted segment") << "http://host/v1.2/"
                                                      << "v1.2/";
    QTest::newRow("host only, one character") << "http://a"
                                              << "";
    QTest::newRow("dot at the start") << "http://host/.profile"
                                      << ".profile";
    // The dot belongs to the segment a.b, while the last segment is c, so the search for a dot
    // must not go past the last slash.
    QTest::newRow("dot in the folder only") << "http://host/a.b/c"
                                            << "";
    QTest::newRow("query kept") << "http://host/a.exe?x=1"
                                << "a.exe?x=1";
}

void TestUpdaterCore::fileName()
{
    QFETCH(QString, address);
    QFETCH(QString, name);
    QCOMPARE(GetFileName(address), name);
}

void TestUpdaterCore::signature_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("signedBy");   // private key, "" for none
    QTest::addColumn<QByteArray>("tamper");  // replaces the file's content after signing, when set
    QTest::addColumn<int>("signatureBytes"); // keep this many bytes of the signature, -1 for all
    QTest::addColumn<QString>("key");        // public key the check uses
    QTest::addColumn<QByteArray>("version"); // the announced version the check is given; signed: "2.4\n"
    QTest::addColumn<QString>("message");    // "" when valid

    const QString bad = "The downloaded file does not carry a valid signature of the vendor.";
    // The line end is part of the signed bytes: four bytes here, not three.
    const QByteArray Signed = "2.4\n";
    const QByteArray content = QByteArray("MZ installer ") + QByteArray(5000, 'k');
    QByteArray flipped = content;
    // The prefix is 13 bytes long, so index 100 falls among the k's and exactly one byte differs
    // while the length stays 5013. Writing to flipped detaches it, which leaves content as it was.
    flipped[100] = 'j';
    QTest::newRow("good") << content << m_vendor.privatePem << QByteArray() << -1 << m_vendor.publicPem << Signed << "";
    QTest::newRow("one byte changed")
        << content << m_vendor.privatePem << flipped << -1 << m_vendor.publicPem << Signed << bad;
    QTest::newRow("byte appended") << content << m_vendor.privatePem << content + "x" << -1
                                   << m_vendor.publicPem << Signed << bad;
    QTest::newRow("another key") << content << m_other.privatePem << QByteArray() << -1 << m_vendor.publicPem
                                 << Signed << bad;
    // One byte short of the 64 that an Ed25519 signature has.
    QTest::newRow("cut short") << content << m_vendor.privatePem << QByteArray() << 63 << m_vendor.publicPem
                               << Signed << bad;
    QTest::newRow("no signature") << content << QString() << QByteArray() << -1 << m_vendor.publicPem << Signed << bad;
    // The signature itself is good here, so the key alone causes the refusal, and the message has
    // to say so instead of blaming the file.
    QTest::newRow("not an Ed25519 key")
        << content << m_vendor.privatePem << QByteArray() << -1 << m_rsa.publicPem << Signed
        << "The vendor's public key is not a valid Ed25519 public key.";
    // The version is part of what is signed: an older signed release cannot be announced as another.
    QTest::newRow("another version") << content << m_vendor.privatePem << QByteArray() << -1
                                     << m_vendor.publicPem << QByteArray("2.5\n") << bad;
    // Only the line end is missing, which shows that the version is compared byte for byte and not
    // trimmed first.
    QTest::newRow("version text changed") << content << m_vendor.privatePem << QByteArray() << -1
                                          << m_vendor.publicPem << QByteArray("2.4") << bad;
    QTest::newRow("no version") << content << m_vendor.privatePem << QByteArray() << -1 << m_vendor.publicPem
                                << QByteArray() << bad;
}

void TestUpdaterCore::signature()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, signedBy);
    QFETCH(QByteArray, tamper);
    QFETCH(int, signatureBytes);
    QFETCH(QString, key);
    QFETCH(QByteArray, version);
    QFETCH(QString, message);

    const QString file = m_dir.filePath("setup-Kelvra.exe");
    {
        // The inner block closes the file, so its bytes are on disk before VerifySignature opens
        // it by name.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Signs the original content with version "2.4\n" whatever the row announces; the version
    // column reaches only the check, which is how a mismatch arises.
    QByteArray sig =
        signedBy.isEmpty() ? QByteArray() : OpenSsl::signRelease(signedBy, m_dir.path(), content, "2.4\n");
    if (!signedBy.isEmpty())
        QCOMPARE(sig.size(), 64);
    if (signatureBytes >= 0)
        sig = sig.left(signatureBytes);
    // Tests for null, not for empty: QByteArray() leaves the file alone, whereas an empty but
    // non-null value would truncate it to nothing.
    if (!tamper.isNull()) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(tamper);
    }
    // Takes the contents of the key file, not its path; vendorKeySetting leaves this argument out
    // to exercise the configured key.
    const Verdict verdict = VerifySignature(file, version, sig, OpenSsl::readAll(key));
    QCOMPARE(verdict.message(), message);
    QCOMPARE(verdict.ok(), message.isEmpty());
}

// KELVRA_UPDATE_KEY names the key that replaces the built-in one; a key that cannot be read fails the check.
void TestUpdaterCore::vendorKeySetting()
{
    const QString file = m_dir.filePath("setup-Kelvra.exe");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("release bytes");
    }
    const QByteArray sig = OpenSsl::signRelease(m_vendor.privatePem, m_dir.path(), "release bytes", "3.0");

    // A value inherited from the shell would otherwise stand in for the built-in key in the next
    // two checks.
    qunsetenv("KELVRA_UPDATE_KEY");
    QVERIFY(CurrentVendorKey().origin.isEmpty());
    // The built-in key is a sound Ed25519 key, and not the one the test signed with.
    QCOMPARE(VerifySignature(file, "3.0", sig).message(),
             QString("The downloaded file does not carry a valid signature of the vendor."));

    qputenv("KELVRA_UPDATE_KEY", m_vendor.publicPem.toLocal8Bit());
    QVERIFY2(VerifySignature(file, "3.0", sig).ok(), qPrintable(VerifySignature(file, "3.0", sig).message()));

    const QString missing = m_dir.filePath("nowhere.pem");
    qputenv("KELVRA_UPDATE_KEY", missing.toLocal8Bit());
    const Verdict unreadable = VerifySignature(file, "3.0", sig);
    QVERIFY(!unreadable);
    // Only the beginning is compared, because the text after the colon gives the reason for the
    // failure and can differ between systems.
    QVERIFY2(unreadable.message().startsWith("The vendor's public key, \"" +
                                             QDir::toNativeSeparators(missing) + "\" could not be read: "),
             qPrintable(unreadable.message()));

    // The file can be read but holds "release bytes", so this reaches the parsing failure and not
    // the reading one. Unlike in the signature table, the message names the path, since the key
    // came from a file.
    qputenv("KELVRA_UPDATE_KEY", file.toLocal8Bit()); // not a key at all
    QCOMPARE(VerifySignature(file, "3.0", sig).message(), "The vendor's public key, \"" +
                                                       QDir::toNativeSeparators(file) +
                                                       "\" is not a valid Ed25519 public key.");
    qunsetenv("KELVRA_UPDATE_KEY");
}

QTEST_GUILESS_MAIN(TestUpdaterCore)
#include "test_updatercore.moc"
