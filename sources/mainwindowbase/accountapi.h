#pragma once

#include <QJsonObject>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <functional>

// Conventions shared by every request to the account server: where it is,
// which addresses may receive credentials, how form bodies are written, how
// the extra certificate authority is trusted, and how a reply is read.
class AccountApi
{
public:
    AccountApi() = delete;

    static constexpr const char *signInPath = "/api/users/sign_in";
    static constexpr const char *profilePath = "/api/users/profile";
    static constexpr const char *resetPasswordPath = "/api/users/password";
    static constexpr const char *usersPath = "/api/users";
    static constexpr const char *avatarUploadPath = "/api/users/avatar";
    static constexpr const char *changePasswordPath = "/api/users/password";

    // Main settings key naming a PEM file of extra certificate authorities
    // that the account server's certificate may chain to (empty: none).
    static constexpr const char *extraCaFileKey = "extraCaFile";

    using FormFields = QList<QPair<QString, QString>>;

    // A reply that stalls this long (no bytes either way) is abandoned and
    // ends as a failed request: a silent server never leaves the sign-in form
    // or the start-up waiting for good.
    static constexpr int defaultTransferTimeoutMs = 30000;
    // No account reply (JSON, or the picture) comes near this; a reply that
    // grows past it is abandoned as failed.
    static constexpr qint64 maxReplyBytes = 8 * 1024 * 1024;

    // The account server's base address, without a trailing slash.
    static QString serverAddress();
    static QUrl url(const QString &path);

    // Credentials travel only over TLS (https, wss), or in the clear (http,
    // ws) to this machine.
    static bool mayCarryCredentials(const QUrl &url);

    // True when the URL is on the same scheme, host and port as the account
    // server itself.
    static bool isOnAccountServer(const QUrl &url);

    // Every byte outside the unreserved set is percent-encoded, so a "+" or
    // "&" in a value reaches the server as typed.
    static QByteArray formBody(const FormFields &fields);

    // A request carrying the trust settings; with formContentType, the form
    // content type as well.
    static QNetworkRequest request(const QUrl &url, bool formContentType);
    static void setAuthHeaders(QNetworkRequest &request, const QString &accessToken, const QString &client,
                               const QString &uid);
    static void applyTrust(QNetworkRequest &request);
    // Adds the extra certificate authorities to a TLS configuration (for
    // connections that are not network requests, such as web sockets).
    static void applyTrust(QSslConfiguration &configuration);

    // The reply's top-level object; ok is false when the body is not one.
    static QJsonObject parseObject(const QByteArray &body, bool *ok = nullptr);

    // The enumerator name of a network error, as the logs show it.
    static QString errorName(int code);

    // A finished reply as the account server's callers read it: the network
    // error, and the body's top-level object when it is one.
    struct Reply
    {
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QString errorText;
        QByteArray body;
        QJsonObject object;
        bool isObject = false;

        bool failed() const { return error != QNetworkReply::NoError; }
        QString errorName() const { return AccountApi::errorName(error); }
        // The server's own verdict and explanation, from the body.
        bool succeeded() const { return object.value(QLatin1String("success")).toBool(); }
        QString message() const { return object.value(QLatin1String("message")).toString(); }
    };

    // Reads the whole body of a finished reply.
    static Reply read(QNetworkReply *reply);

    // Reads a finished reply whose body explains success or failure. A body
    // that is a JSON object counts as the server's answer even when the
    // status was an error (the server explains itself there); such an error
    // is only logged. Otherwise a network error goes to report (its name
    // and text) and the result is false: there is nothing more to do.
    static bool readAnswer(QNetworkReply *reply, Reply *answer,
                           const std::function<void(const QString &code, const QString &detail)> &report);

    // Calls handler once the reply has finished, while context lives; the
    // reply is deleted after the handler has run. A reply that passes
    // maxReplyBytes is abandoned on the way.
    template <typename Handler>
    static void whenFinished(QNetworkReply *reply, QObject *context, Handler handler)
    {
        limitSize(reply);
        QObject::connect(reply, &QNetworkReply::finished, context, [reply, handler] {
            reply->deleteLater();
            handler(reply);
        });
    }

private:
    static void limitSize(QNetworkReply *reply);

public:
    // Test hooks: a shorter inactivity time-out (0 puts the default back).
    static void setTransferTimeout(int milliseconds);
    static int transferTimeout();
};
