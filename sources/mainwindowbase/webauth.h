#pragma once

#include "auth.h"

#include <QDir>

class NetworkCookieJar;
class QNetworkAccessManager;

// A local back end that accepts one configured user name and password. The
// pair lives in the main settings file as the user name, a random salt and
// the password's PBKDF2-HMAC-SHA256 hash ("webAuth/user", "webAuth/salt",
// "webAuth/passwordHash"); with none configured every attempt fails. The
// outcome is emitted before authenticate() returns.
class WebAuth : public Auth
{
    Q_OBJECT
public:
    static constexpr const char *userKey = "webAuth/user";
    static constexpr const char *saltKey = "webAuth/salt";
    static constexpr const char *passwordHashKey = "webAuth/passwordHash";
    static constexpr int hashIterations = 200000;

    // The text and the number are kept as given; nothing reads them.
    WebAuth(const QString &text, int number);
    ~WebAuth() override;

    // The cookie folder: "cookies" in the save folder.
    static QDir tmpDir();

    // Stores the pair (with a fresh salt) in the main settings file; false
    // when no salt could be made.
    static bool setCredentials(const QString &userName, const QString &password);

    QString authenticate(const QString &userName, const QString &password, bool remember, bool fresh) override;

private:
    QString m_text;
    int m_number;
    QNetworkAccessManager *m_network;
    NetworkCookieJar *m_cookieJar;
};
