#pragma once

#include "Result.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

// The clinic's own certificate authority and the tablet server's certificate, made with OpenSSL.
//
// At first use the authority's key and certificate are made in a folder of the clinic's; its name
// constraints let it vouch only for private and link-local addresses and for names under .local, so a
// device that trusts it trusts nothing on the internet because of it. The server's certificate names
// the machine's NAME.local and its addresses of now, and is issued again when they change (a new DHCP
// lease), when it nears its end, or when the authority is another. Keys are readable by their owner
// alone (and by the clinic's group where the clinic's folder is shared).
namespace ClinicAuthority {

struct Identity
{
    QByteArray certificatePem; // the server's certificate, then the authority's where it was made here
    QByteArray keyPem;
    QString authorityFile;     // the authority's certificate to hand to devices; empty for a clinic's own
    // base64 of SHA-256 over the server key's SubjectPublicKeyInfo, as browsers pin a key.
    QString keyPin;
    QStringList names; // what the server's certificate names (DNS names and addresses as text)
};

// The names a server certificate for hostName and these addresses carries: NAME.local and each address
// the authority may vouch for.
QStringList NamesFor(const QString& hostName, const QList<QHostAddress>& addresses);

// The authority in folder (made when missing) and a server certificate from it for the names.
ResultOf<Identity> Prepare(const QString& folder, const QStringList& names, bool groupReads);

// A clinic's own certificate (PEM, the chain after it) and key instead.
ResultOf<Identity> Load(const QString& certificateFile, const QString& keyFile);

// The names a PEM certificate carries in its subjectAltName.
QStringList NamesOf(const QByteArray& certificatePem);

} // namespace ClinicAuthority
