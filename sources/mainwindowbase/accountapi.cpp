#include "accountapi.h"

#include <serverconfiguration.h>
#include <settings.h>
#include <utilities.h>

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace {
int s_transferTimeoutMs = AccountApi::defaultTransferTimeoutMs;
const char *const tooLargeProperty = "quorvaneTooLarge";
} // namespace

void AccountApi::setTransferTimeout(int milliseconds)
{
    s_transferTimeoutMs = milliseconds > 0 ? milliseconds : defaultTransferTimeoutMs;
}

int AccountApi::transferTimeout()
{
    return s_transferTimeoutMs;
}

void AccountApi::limitSize(QNetworkReply *reply)
{
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received <= maxReplyBytes || reply->property(tooLargeProperty).toBool())
            return;
        reply->setProperty(tooLargeProperty, true);
        reply->abort();
    });
}

QString AccountApi::serverAddress()
{
    return ServerConfiguration::instance()->getSubscriptionServerAddress();
}

QUrl AccountApi::url(const QString &path)
{
    return QUrl(serverAddress() + path);
}

bool AccountApi::mayCarryCredentials(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        return true;
    if (scheme != QLatin1String("http") && scheme != QLatin1String("ws"))
        return false;
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

bool AccountApi::isOnAccountServer(const QUrl &url)
{
    const QUrl server(serverAddress());
    if (!url.isValid() || !server.isValid() || server.host().isEmpty())
        return false;
    const int defaultPort = server.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    return url.scheme().compare(server.scheme(), Qt::CaseInsensitive) == 0
        && url.host().compare(server.host(), Qt::CaseInsensitive) == 0
        && url.port(defaultPort) == server.port(defaultPort) && url.userInfo().isEmpty();
}

QByteArray AccountApi::formBody(const FormFields &fields)
{
    QByteArray body;
    for (const auto &field : fields) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(field.first);
        body += '=';
        body += QUrl::toPercentEncoding(field.second);
    }
    return body;
}

QNetworkRequest AccountApi::request(const QUrl &url, bool formContentType)
{
    QNetworkRequest request(url);
    if (formContentType)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    // Redirects could carry the form (and its password) to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(s_transferTimeoutMs);
    applyTrust(request);
    return request;
}

void AccountApi::setAuthHeaders(QNetworkRequest &request, const QString &accessToken, const QString &client,
                                const QString &uid)
{
    request.setRawHeader(QByteArrayLiteral("access-token"), accessToken.toUtf8());
    request.setRawHeader(QByteArrayLiteral("client"), client.toUtf8());
    request.setRawHeader(QByteArrayLiteral("uid"), uid.toUtf8());
}

void AccountApi::applyTrust(QNetworkRequest &request)
{
    if (request.url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return;
    QSslConfiguration configuration = request.sslConfiguration();
    applyTrust(configuration);
    request.setSslConfiguration(configuration);
}

void AccountApi::applyTrust(QSslConfiguration &configuration)
{
    const QString caFile = Settings(Utilities::getMainSettingsFilePath())
                               .value(QLatin1String(extraCaFileKey), QString())
                               .toString();
    if (caFile.isEmpty())
        return;
    QFile file(caFile);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Extra certificate authority file cannot be read:" << caFile;
        return;
    }
    const QList<QSslCertificate> authorities = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    if (authorities.isEmpty()) {
        qWarning() << "Extra certificate authority file holds no certificate:" << caFile;
        return;
    }
    // Naming authorities explicitly stops the on-demand loading of the
    // system's own, so those are added too: the extra file widens the trust,
    // it never replaces it.
    configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + configuration.caCertificates()
                                    + authorities);
}

QJsonObject AccountApi::parseObject(const QByteArray &body, bool *ok)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    const bool isObject = error.error == QJsonParseError::NoError && document.isObject();
    if (ok)
        *ok = isObject;
    return isObject ? document.object() : QJsonObject();
}

QString AccountApi::errorName(int code)
{
    const QMetaEnum metaEnum = QMetaEnum::fromType<QNetworkReply::NetworkError>();
    const char *name = metaEnum.valueToKey(code);
    return name ? QString::fromLatin1(name) : QString::number(code);
}

AccountApi::Reply AccountApi::read(QNetworkReply *reply)
{
    Reply result;
    result.error = reply->error();
    const bool tooLarge = reply->property(tooLargeProperty).toBool();
    // Nothing but the two bounds above abandons an account reply.
    if (tooLarge) {
        result.errorText = QStringLiteral("The account server's reply passed %1 bytes and was abandoned.")
                               .arg(maxReplyBytes);
    } else if (result.error == QNetworkReply::OperationCanceledError) {
        result.errorText = QStringLiteral("The account server did not answer within %1 s.")
                               .arg(s_transferTimeoutMs / 1000.0);
    } else if (result.failed()) {
        result.errorText = reply->errorString();
    }
    if (tooLarge)
        return result;
    result.body = reply->readAll();
    result.object = parseObject(result.body, &result.isObject);
    return result;
}

bool AccountApi::readAnswer(QNetworkReply *reply, Reply *answer,
                            const std::function<void(const QString &code, const QString &detail)> &report)
{
    *answer = read(reply);
    if (!answer->failed())
        return true;
    if (!answer->isObject) {
        report(answer->errorName(), answer->errorText);
        return false;
    }
    qWarning().noquote() << "Account server answered" << answer->errorName() << answer->errorText;
    return true;
}
