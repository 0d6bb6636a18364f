#include "StoreChoice.h"

#include "Catalogue.h"
#include "ClinicFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace {
const QString Example = QStringLiteral("postgresql://user@host:5432/dbname");

Result refused(const QString& source, const QString& why)
{
    return Result::failure(
        FailureKind::Invalid, QStringLiteral("نشاني بانک اطلاعات در %1 پذيرفته نيست: %2\nبرنامه بسته مي شود.").arg(source, why));
}

// libpq parameters that carry a secret. A URI is read back from the ini by anyone who can read the
// program folder, and an environment variable by every program of the same user (and is handed to every
// program Kelvra starts), so neither is a place for one.
bool isSecret(const QString& key)
{
    return key == QLatin1String("password") || key == QLatin1String("sslpassword");
}

// A conninfo value in single quotes, as libpq reads it.
QString quoted(QString value)
{
    value.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

bool isParameterName(const QString& key)
{
    if (key.isEmpty())
        return false;
    for (const QChar c : key) {
        if (!(c >= QLatin1Char('a') && c <= QLatin1Char('z')) && c != QLatin1Char('_'))
            return false;
    }
    return true;
}
} // namespace

QString ServerAddress::shown() const
{
    QString where = host;
    if (where.isEmpty())
        where = service.isEmpty() ? QStringLiteral("localhost") : QStringLiteral("service=") + service;
    if (port > 0)
        where += QLatin1Char(':') + QString::number(port);
    return where;
}

ResultOf<ServerAddress> ParseServerUri(const QString& text, const QString& source)
{
    const QString uri = text.trimmed();
    const qsizetype schemeEnd = uri.indexOf(QLatin1String("://"));
    const QString scheme = schemeEnd < 0 ? QString() : uri.left(schemeEnd).toLower();
    // What was written is not repeated: it may be anything, a password included.
    if (scheme != QLatin1String("postgresql") && scheme != QLatin1String("postgres"))
        return refused(source, QStringLiteral("نشاني PostgreSQL نيست؛ نمونه: %1").arg(Example));

    // A socket directory written percent-encoded in place of the host ("%2Fvar%2Frun%2Fpostgresql") is
    // no host name to QUrl: it is taken out before QUrl reads the rest.
    QString forUrl = uri;
    QString socketDirectory;
    const qsizetype authorityStart = schemeEnd + 3;
    qsizetype authorityEnd = uri.size();
    for (const QChar end : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = uri.indexOf(end, authorityStart);
        if (at >= 0 && at < authorityEnd)
            authorityEnd = at;
    }
    const QString authority = uri.mid(authorityStart, authorityEnd - authorityStart);
    const qsizetype hostStart = authority.lastIndexOf(QLatin1Char('@')) + 1;
    const QString hostAndPort = authority.mid(hostStart);
    if (hostAndPort.startsWith(QLatin1String("%2F"), Qt::CaseInsensitive)) {
        const qsizetype colon = hostAndPort.lastIndexOf(QLatin1Char(':'));
        socketDirectory =
            QUrl::fromPercentEncoding((colon < 0 ? hostAndPort : hostAndPort.left(colon)).toUtf8());
        forUrl = uri.left(authorityStart + hostStart) + QStringLiteral("localhost") +
                 (colon < 0 ? QString() : hostAndPort.mid(colon)) + uri.mid(authorityEnd);
    }

    const QUrl url(forUrl, QUrl::StrictMode);
    if (!url.isValid())
        return refused(source, QStringLiteral("درست نوشته نشده است؛ نمونه: %1").arg(Example));
    const QUrlQuery query(url);
    bool secret = !url.password(QUrl::FullyDecoded).isEmpty();
    for (const auto& item : query.queryItems(QUrl::FullyDecoded))
        secret = secret || isSecret(item.first);
    if (secret)
        return refused(source,
                       QStringLiteral("گذرواژه دارد. گذرواژه در اين نشاني نوشته نمي شود، چون هر کس "
                                      "که آن را ببيند آن را مي خواند؛ آن را در فايل گذرواژه PostgreSQL "
                                      "(PGPASSFILE) يا فايل سرويس آن (service=) بنويسيد."));

    ServerAddress address;
    address.user = url.userName(QUrl::FullyDecoded);
    address.host = socketDirectory.isEmpty() ? url.host(QUrl::FullyDecoded) : socketDirectory;
    address.port = url.port(-1);
    address.database = url.path(QUrl::FullyDecoded);
    if (address.database.startsWith(QLatin1Char('/')))
        address.database.remove(0, 1);

    QStringList options;
    bool timeoutGiven = false;
    bool nameGiven = false;
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("host")) {
            address.host = value;
        } else if (key == QLatin1String("port")) {
            bool ok = false;
            address.port = value.toInt(&ok);
            // What was written is not repeated: a password put in the wrong place would be shown.
            if (!ok || address.port <= 0 || address.port > 65535)
                return refused(source, QStringLiteral("پورت عدد درستي از 1 تا 65535 نيست."));
        } else if (key == QLatin1String("dbname")) {
            address.database = value;
        } else if (key == QLatin1String("user")) {
            address.user = value;
        } else {
            if (!isParameterName(key))
                return refused(source, QStringLiteral("پارامتر «%1» شناخته نيست.").arg(key));
            // Qt's driver turns every ';' of the options into a blank, inside quotes too.
            if (value.contains(QLatin1Char(';')))
                return refused(source, QStringLiteral("مقدار پارامتر %1 نويسه ; دارد.").arg(key));
            if (key == QLatin1String("service"))
                address.service = value;
            timeoutGiven = timeoutGiven || key == QLatin1String("connect_timeout");
            nameGiven = nameGiven || key == QLatin1String("application_name");
            options << key + QLatin1Char('=') + quoted(value);
        }
    }
    // libpq reads a database name holding '=' or starting as a URI as connection parameters of their own,
    // a password among them, past the check above.
    if (address.database.contains(QLatin1Char('=')) ||
        address.database.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
        address.database.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive))
        return refused(source, QStringLiteral("نام بانک اطلاعات نويسه = يا نشاني postgresql:// دارد و "
                                              "PostgreSQL آن را پارامترهاي اتصال مي خواند؛ نام بانک را "
                                              "به تنهايي بنويسيد."));
    // A server that does not answer holds the start no longer than a busy file holds a user action.
    if (!timeoutGiven)
        options << QStringLiteral("connect_timeout=") +
                       quoted(QString::number(StoreSetting::ConnectTimeoutSeconds));
    // Lets the server's administrator tell Kelvra's sessions apart.
    if (!nameGiven)
        options << QStringLiteral("fallback_application_name='Kelvra'");
    address.options = options.join(QLatin1Char(';'));
    return address;
}

QString ConnectionInfo(const ServerAddress& address)
{
    QStringList parts;
    if (!address.host.isEmpty())
        parts << QStringLiteral("host=") + quoted(address.host);
    if (address.port > 0)
        parts << QStringLiteral("port=") + quoted(QString::number(address.port));
    if (!address.database.isEmpty())
        parts << QStringLiteral("dbname=") + quoted(address.database);
    if (!address.user.isEmpty())
        parts << QStringLiteral("user=") + quoted(address.user);
    // Already key='value', quoted as above; no value holds a ';' (ParseServerUri refuses one).
    for (const QString& option : address.options.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        parts << option.trimmed();
    return parts.join(QLatin1Char(' '));
}

QString WithoutParameterValues(const ServerAddress& address, QString message)
{
    for (const QString& option : address.options.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype equals = option.indexOf(QLatin1Char('='));
        const QString key = option.left(equals).trimmed();
        QString value = option.mid(equals + 1).trimmed();
        if (key == QLatin1String("service") || value.size() < 2)
            continue;
        // Undoes quoted().
        QString plain;
        for (qsizetype i = 1; i + 1 < value.size(); ++i) {
            if (value.at(i) == QLatin1Char('\\') && i + 2 < value.size())
                ++i;
            plain += value.at(i);
        }
        if (!plain.isEmpty())
            message.replace(QLatin1Char('"') + plain + QLatin1Char('"'), QStringLiteral("\"...\""));
    }
    return message;
}

ResultOf<StoreChoice> ChooseStore(const QByteArray& environmentValue, const QString& iniPath)
{
    QString uri;
    QString source;
    if (!environmentValue.trimmed().isEmpty()) {
        uri = QString::fromLocal8Bit(environmentValue);
        source = QString::fromLatin1(StoreSetting::EnvironmentVariable);
    } else if (QFileInfo(iniPath).isFile()) {
        const QSettings ini(iniPath, QSettings::IniFormat);
        source = QFileInfo(iniPath).fileName();
        if (ini.status() != QSettings::NoError)
            return Result::failure(ini.status() == QSettings::AccessError ? FailureKind::NotFound : FailureKind::Damaged,
                                   QStringLiteral("فايل %1 خوانده نشد؛ برنامه بسته مي شود.").arg(source));
        // A value with a comma comes back as a list unless it was written in double quotes.
        const QVariant value = ini.value(StoreSetting::IniKey);
        uri = value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(','))
                                                       : value.toString();
    }
    StoreChoice choice;
    if (uri.trimmed().isEmpty())
        return choice;
    const ResultOf<ServerAddress> server = ParseServerUri(uri, source);
    if (!server)
        return server.result();
    choice.onServer = true;
    choice.server = server.value();
    choice.source = source;
    return choice;
}

ResultOf<StoreChoice> ChooseStore(const QString& programDir)
{
    return ChooseStore(qgetenv(StoreSetting::EnvironmentVariable),
                       MachineSettings::fileFor(programDir, ClinicFolder::isInstalled(programDir)));
}

namespace {
StoreChoice& currentStore()
{
    static StoreChoice choice;
    return choice;
}
} // namespace

const StoreChoice& CurrentStore()
{
    return currentStore();
}

void SetCurrentStore(const StoreChoice& choice)
{
    currentStore() = choice;
}

QString StoreChoice::identity() const
{
    return onServer ? QStringLiteral("server:") + server.shown() + QLatin1Char('/') + server.database
                    : QStringLiteral("folder:") + QDir::currentPath();
}

Result StoreChoice::examineesThere() const
{
    if (!onServer && !QFileInfo::exists(ResolvePath(DbFiles::Examinees)))
        return Result::failure(FailureKind::NotFound,
                               QStringLiteral("no examinee database in %1").arg(QDir::currentPath()));
    return Result::success();
}
