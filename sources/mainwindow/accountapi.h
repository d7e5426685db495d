#pragma once

#include <QJsonObject>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QString>
#include <QUrl>

class QNetworkReply;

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

    // The account server's base address, without a trailing slash.
    static QString serverAddress();
    static QUrl url(const QString &path);

    // Credentials travel only over TLS, or in the clear to this machine.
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

    // The reply's top-level object; ok is false when the body is not one.
    static QJsonObject parseObject(const QByteArray &body, bool *ok = nullptr);

    // The enumerator name of a network error, as the logs show it.
    static QString errorName(int code);
};
