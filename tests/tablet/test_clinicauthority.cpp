/*
 * Checks which names the clinic's certificate carries, when it is issued again, how far the
 * authority's signature reaches, and that a certificate is loaded only with its own key. The tests
 * that need files prepare them in temporary folders of their own, so none relies on another having
 * run. Where trust is in question the verdict comes from the openssl command, which has to be
 * installed. Two tests are driven by tables: the rows of the _data function are fetched by the
 * test of the same name.
 */
#include "ClinicAuthority.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The clinic's authority and the server's certificate as openssl's own command reads them.
class TestClinicAuthority : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void namesAreTheMachinesPrivateOnes();
    void issuedAgainOnlyWhenNamesChange_data();
    void issuedAgainOnlyWhenNamesChange();
    void authorityVouchesForNothingPublic_data();
    void authorityVouchesForNothingPublic();
    void ownCertificateMustMatchItsKey();
};

namespace {
// A file that cannot be opened reads as empty, not as an error, so two missing files would compare
// equal. The tests check that Prepare succeeded before they compare contents.
QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// openssl verify of the server's certificate against the authority: its output and exit code.
QPair<int, QString> verify(const QString& folder)
{
    QProcess p;
    p.start(QStringLiteral("openssl"), {QStringLiteral("verify"), QStringLiteral("-CAfile"), folder + QStringLiteral("/ca.crt"),
                                        folder + QStringLiteral("/server.crt")});
    p.waitForFinished(30000);
    // Both streams are joined, so a failed check can print openssl's reason beside the exit code;
    // 0 means the certificate was accepted.
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}
} // namespace

void TestClinicAuthority::namesAreTheMachinesPrivateOnes()
{
    const QStringList names = ClinicAuthority::NamesFor(
        QStringLiteral("Room-3.clinic.example"),
        {QHostAddress(QStringLiteral("192.168.1.20")), QHostAddress(QStringLiteral("203.0.113.9")),
         QHostAddress(QStringLiteral("10.1.2.3")), QHostAddress(QStringLiteral("fe80::1%eth0")),
         QHostAddress(QStringLiteral("2001:db8::5")), QHostAddress(QStringLiteral("127.0.0.1"))});
    // The public addresses are left out: the authority may not vouch for them.
    QCOMPARE(names, QStringList({QStringLiteral("10.1.2.3"), QStringLiteral("127.0.0.1"), QStringLiteral("192.168.1.20"),
                                 QStringLiteral("fe80::1"), QStringLiteral("room-3.local")}));
}

void TestClinicAuthority::issuedAgainOnlyWhenNamesChange_data()
{
    QTest::addColumn<QStringList>("later");
    QTest::addColumn<bool>("reissued");
    const QStringList first{QStringLiteral("192.168.1.20"), QStringLiteral("room-3.local")};
    QTest::newRow("same names") << first << false;
    QTest::newRow("new lease") << QStringList{QStringLiteral("192.168.1.44"), QStringLiteral("room-3.local")} << true;
    QTest::newRow("one more address") << QStringList{QStringLiteral("10.0.0.7"), QStringLiteral("192.168.1.20"),
                                                     QStringLiteral("room-3.local")}
                                      << true;
}

void TestClinicAuthority::issuedAgainOnlyWhenNamesChange()
{
    QFETCH(QStringList, later);
    QFETCH(bool, reissued);
    QTemporaryDir dir;
    // This subfolder does not exist yet; Prepare has to create it.
    const QString folder = dir.filePath(QStringLiteral("tablet"));
    const ResultOf<ClinicAuthority::Identity> one =
        ClinicAuthority::Prepare(folder, {QStringLiteral("192.168.1.20"), QStringLiteral("room-3.local")}, false);
    QVERIFY2(one.ok(), qPrintable(one.message()));
    const QByteArray ca = read(folder + QStringLiteral("/ca.crt"));
    const QByteArray cert = read(folder + QStringLiteral("/server.crt"));
    QCOMPARE(verify(folder).first, 0);
    const ResultOf<ClinicAuthority::Identity> two = ClinicAuthority::Prepare(folder, later, false);
    QVERIFY2(two.ok(), qPrintable(two.message()));
    // The authority stays: a device trusts it once.
    QCOMPARE(read(folder + QStringLiteral("/ca.crt")), ca);
    // Compared byte for byte and in both directions: an unneeded new certificate fails the test
    // just as a missing one does.
    QCOMPARE(read(folder + QStringLiteral("/server.crt")) != cert, reissued);
    QCOMPARE(two.value().names, later);
    // Read back from the certificate itself, not only from what Prepare reports.
    QCOMPARE(ClinicAuthority::NamesOf(read(folder + QStringLiteral("/server.crt"))), later);
    // The certificate now in place must still be vouched for by the unchanged authority.
    const auto verified = verify(folder);
    QVERIFY2(verified.first == 0, qPrintable(verified.second));
    // The mask covers Qt's group bits (0x0070) and others' bits (0x0007): a private key may be
    // open to its owner alone.
    QCOMPARE(QFile::permissions(folder + QStringLiteral("/server.key")) & 0x0077, QFileDevice::Permissions());
    QCOMPARE(QFile::permissions(folder + QStringLiteral("/ca.key")) & 0x0077, QFileDevice::Permissions());
}

void TestClinicAuthority::authorityVouchesForNothingPublic_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("clinic's .local") << QStringLiteral("DNS:desk.local") << true;
    QTest::newRow("private address") << QStringLiteral("IP:172.20.1.5") << true;
    QTest::newRow("a bank's name") << QStringLiteral("DNS:bank.example.com") << false;
    QTest::newRow("public address") << QStringLiteral("IP:8.8.8.8") << false;
    QTest::newRow("next to the private range") << QStringLiteral("IP:172.32.0.1") << false;
}

// Someone holding the authority's key signs a certificate for another name: openssl refuses what lies
// outside the authority's constraints.
void TestClinicAuthority::authorityVouchesForNothingPublic()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    QTemporaryDir dir;
    // Prepared for room-3.local only, yet desk.local must pass: the constraint is on the kind of
    // name, not on this one machine.
    QVERIFY(ClinicAuthority::Prepare(dir.path(), {QStringLiteral("room-3.local")}, false).ok());
    const QString csr = dir.filePath(QStringLiteral("other.csr")), crt = dir.filePath(QStringLiteral("other.crt"));
    // Makes a new key and a request carrying the name under test. -nodes leaves the key without a
    // passphrase, so openssl does not stop to ask for one.
    QCOMPARE(QProcess::execute(QStringLiteral("openssl"),
                               {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                                QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
                                QStringLiteral("-keyout"), dir.filePath(QStringLiteral("other.key")), QStringLiteral("-subj"),
                                QStringLiteral("/CN=other"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=") + name,
                                QStringLiteral("-out"), csr}),
             0);
    // copyall carries the alternative name from the request into the certificate; without it the
    // name under test would be lost. Signing is expected to succeed for the public names too,
    // since the refusal belongs to verification.
    QCOMPARE(QProcess::execute(QStringLiteral("openssl"),
                               {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), csr, QStringLiteral("-CA"),
                                dir.filePath(QStringLiteral("ca.crt")), QStringLiteral("-CAkey"), dir.filePath(QStringLiteral("ca.key")),
                                QStringLiteral("-copy_extensions"), QStringLiteral("copyall"), QStringLiteral("-days"),
                                QStringLiteral("30"), QStringLiteral("-out"), crt}),
             0);
    QProcess p;
    p.start(QStringLiteral("openssl"), {QStringLiteral("verify"), QStringLiteral("-CAfile"), dir.filePath(QStringLiteral("ca.crt")), crt});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode() == 0, accepted);
}

// Two folders give two separate keys. The first certificate loads with its own key and reports its
// names; paired with the second folder's key it must be refused.
void TestClinicAuthority::ownCertificateMustMatchItsKey()
{
    QTemporaryDir a, b;
    QVERIFY(ClinicAuthority::Prepare(a.path(), {QStringLiteral("room-3.local")}, false).ok());
    QVERIFY(ClinicAuthority::Prepare(b.path(), {QStringLiteral("room-4.local")}, false).ok());
    const ResultOf<ClinicAuthority::Identity> own =
        ClinicAuthority::Load(a.filePath(QStringLiteral("server.crt")), a.filePath(QStringLiteral("server.key")));
    QVERIFY(own.ok());
    QCOMPARE(own.value().names, QStringList{QStringLiteral("room-3.local")});
    QVERIFY(!ClinicAuthority::Load(a.filePath(QStringLiteral("server.crt")), b.filePath(QStringLiteral("server.key"))).ok());
}

// No window is needed, so a core application is enough.
QTEST_GUILESS_MAIN(TestClinicAuthority)
#include "test_clinicauthority.moc"
