#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

// Key pairs and signatures made at run time with the openssl command, exactly as the vendor signs a release.
namespace OpenSsl {
inline bool run(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral("openssl"), arguments);
    // A command that cannot start, crashes, returns non-zero or outlasts 30 seconds counts as
    // failed.
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

struct KeyPair
{
    QString privatePem;
    QString publicPem;
};

// Makes NAME.pem (private) and NAME.pub.pem (public) in the folder.
inline KeyPair makeKeyPair(const QString& folder, const QString& name,
                           const QStringList& algorithm = {QStringLiteral("-algorithm"),
                                                           QStringLiteral("ed25519")})
{
    const QString priv = QDir(folder).filePath(name + QStringLiteral(".pem"));
    const QString pub = QDir(folder).filePath(name + QStringLiteral(".pub.pem"));
    // The public key is derived from the private file, so genpkey must succeed first; if either
    // step fails, both paths come back empty.
    if (!run(QStringList{QStringLiteral("genpkey")} + algorithm +
             QStringList{QStringLiteral("-out"), priv}) ||
        !run({QStringLiteral("pkey"), QStringLiteral("-in"), priv, QStringLiteral("-pubout"),
              QStringLiteral("-out"), pub}))
        return {};
    return {priv, pub};
}

// The detached signature of the file: the 64 bytes of openssl pkeyutl -sign -rawin.
inline QByteArray sign(const QString& privatePem, const QString& file)
{
    // The signature is written beside the signed file, whose folder must therefore be writable,
    // and is removed once read.
    const QString out = file + QStringLiteral(".made.sig");
    if (!run({QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-rawin"),
              QStringLiteral("-inkey"), privatePem, QStringLiteral("-in"), file, QStringLiteral("-out"),
              out}))
        return QByteArray();
    QFile f(out);
    f.open(QIODevice::ReadOnly);
    const QByteArray sig = f.readAll();
    f.close();
    QFile::remove(out);
    return sig;
}

// pkeyutl signs a file here, so the bytes pass through a fixed name in the folder, overwriting any
// file of that name.
inline QByteArray signBytes(const QString& privatePem, const QString& folder, const QByteArray& bytes)
{
    const QString file = QDir(folder).filePath(QStringLiteral("to-sign.bin"));
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    const QByteArray sig = sign(privatePem, file);
    QFile::remove(file);
    return sig;
}

// A release's signature as the vendor makes it: of the installer's bytes followed by the announced version
// text, the bytes of LastVersion.txt as published.
inline QByteArray signRelease(const QString& privatePem, const QString& folder, const QByteArray& installer,
                              const QByteArray& version)
{
    return signBytes(privatePem, folder, installer + version);
}

// A file that cannot be opened reads as empty, just like an empty one.
inline QByteArray readAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace OpenSsl
