/*
 * Runs a live AccountServer and talks to it over HTTPS with an ordinary QNetworkAccessManager, so
 * certificate, header, form and fault handling are checked as a client meets them. init() starts a
 * new server before a test and cleanup() destroys it, so sessions and faults do not carry over.
 * signIn() and the tests build requests with request(), which trusts the server's own authority,
 * and pass the reply to wait(), which turns it into an Answer that header() and json() read. One
 * test also calls the server's session functions directly and tries the tokens from both sides.
 */
#include <accountserver.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QtTest>

#include <memory>

using Fault = AccountServer::Fault;

// The account peer itself: its certificate, its checks and that each fault
// switch really does what the client tests rely on.
class TestAccountServer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AccountServer> server;
    QNetworkAccessManager network;

    // A copy of what the tests need from a reply, because wait() gives the reply up for deletion
    // before it returns.
    struct Answer {
        int status = 0;
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QByteArray body;
        // Counts readyRead signals and not the final drain after the reply finishes, so it tells
        // how often data came in while the transfer was still running.
        int reads = 0;
        QList<QNetworkReply::RawHeaderPair> headers;
    };

    // Reads the address and the authority from the current server at each call, so it may only be
    // used between init() and cleanup().
    QNetworkRequest request(const QString &path, const QByteArray &contentType = {})
    {
        QNetworkRequest request(QUrl(QString::fromStdString(server->baseAddress()) + path));
        QSslConfiguration configuration = request.sslConfiguration();
        const std::string pem = server->caCertificatePem();
        // Replaces the list of accepted authorities instead of adding to it: the connection
        // succeeds through this server's certificate or not at all.
        configuration.setCaCertificates(QSslCertificate::fromData(QByteArray::fromStdString(pem), QSsl::Pem));
        request.setSslConfiguration(configuration);
        if (!contentType.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        return request;
    }

    // Takes the reply over: it is scheduled for deletion here, and callers must not touch it
    // afterwards. A nested event loop makes the asynchronous request look like a plain call.
    Answer wait(QNetworkReply *reply)
    {
        Answer answer;
        connect(reply, &QNetworkReply::readyRead, this, [&answer, reply] {
            ++answer.reads;
            answer.body += reply->readAll();
        });
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Bounds the wait to 20 seconds. A reply that got no response by then yields status 0,
        // because the missing status attribute converts to 0, and the caller's comparison fails
        // instead of hanging.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        // Fetches bytes that no readyRead handler has taken yet. readAll() returns unread data
        // only, so nothing is added twice.
        answer.body += reply->readAll();
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.error = reply->error();
        answer.headers = reply->rawHeaderPairs();
        reply->deleteLater();
        return answer;
    }

    // HTTP header names do not depend on case, so neither does the search. The first match wins,
    // and an absent header gives an empty array.
    static QByteArray header(const Answer &answer, const QByteArray &name)
    {
        for (const auto &pair : answer.headers) {
            if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
                return pair.second;
        }
        return {};
    }

    static QJsonObject json(const Answer &answer)
    {
        return QJsonDocument::fromJson(answer.body).object();
    }

    // An empty body stands for the demo account's credentials. They are percent-encoded because a
    // form decoder reads a bare plus as a blank; encoded, it travels as %2B.
    Answer signIn(const QByteArray &body = {}, const QByteArray &contentType = "application/x-www-form-urlencoded")
    {
        const QByteArray form = body.isEmpty()
            ? "email=" + QUrl::toPercentEncoding(AccountServer::demoEmail) + "&password="
                + QUrl::toPercentEncoding(AccountServer::demoPassword)
            : body;
        return wait(network.post(request(QStringLiteral("/api/users/sign_in"), contentType), form));
    }

private slots:
    void init()
    {
        server = std::make_unique<AccountServer>();
        QVERIFY(server->start() > 0);
    }

    void cleanup()
    {
        server.reset();
    }

    void certificateNamesLoopbackAndChainsToTheAuthority()
    {
        const auto leaf = QSslCertificate::fromData(QByteArray::fromStdString(server->caCertificatePem()));
        // The PEM text holds one certificate, the authority's. That the served certificate chains
        // to it and names the host follows from the sign-in below, since Qt checks both before it
        // sends the request.
        QCOMPARE(leaf.size(), 1);
        const Answer answer = signIn();
        QCOMPARE(answer.error, QNetworkReply::NoError);
        QCOMPARE(answer.status, 200);
        QVERIFY(!header(answer, "Access-Token").isEmpty());
        QVERIFY(!header(answer, "Client").isEmpty());
        QCOMPARE(header(answer, "Uid"), QByteArray(AccountServer::demoEmail));
        QCOMPARE(json(answer).value("success").toBool(), true);
    }

    void untrustedClientsFailTheHandshake()
    {
        // Built without request(), so the server's authority is unknown to this client and the
        // connection ends before any HTTP is exchanged.
        QNetworkRequest plain(QUrl(QString::fromStdString(server->baseAddress()) + "/api/users/profile"));
        const Answer answer = wait(network.get(plain));
        QCOMPARE(answer.error, QNetworkReply::SslHandshakeFailedError);
    }

    void sessionHeadersAreChecked()
    {
        const Answer session = signIn();
        QNetworkRequest read = request(QStringLiteral("/api/users/profile"));
        QCOMPARE(wait(network.get(read)).status, 401);

        read.setRawHeader("access-token", header(session, "Access-Token"));
        read.setRawHeader("client", header(session, "Client"));
        // The token and client are genuine here, so the 401 is due to the uid alone. Setting the
        // header again below replaces this value.
        read.setRawHeader("uid", "someone.else@quorvane.test");
        QCOMPARE(wait(network.get(read)).status, 401);

        read.setRawHeader("uid", header(session, "Uid"));
        const Answer profile = wait(network.get(read));
        QCOMPARE(profile.status, 200);
        QCOMPARE(json(profile).value("id").toInt(), 17);
        // isNull() holds for a JSON null but not for a missing key, so the nickname must be
        // present in the answer.
        QVERIFY(json(profile).value("nickname").isNull());
        QCOMPARE(json(profile).value("avatar").toString(), QString::fromLatin1(AccountServer::avatarPath));
    }

    void formsAreChecked()
    {
        QCOMPARE(signIn({}, "application/json").status, 415);
        // A plus sign sent literally is a blank to the server.
        const QByteArray literalPlus = "email=" + QUrl::toPercentEncoding(AccountServer::demoEmail)
            + "&password=Quorvane+demo1";
        QCOMPARE(signIn(literalPlus).status, 401);
        // Looks at the latest recorded request, so it must come before the next one is sent. Index
        // 1 is the password, the second field of the form.
        QCOMPARE(server->requests().back().form.at(1).second, std::string("Quorvane demo1"));
        QCOMPARE(wait(network.get(request(QStringLiteral("/api/users/nothing")))).status, 404);
    }

    void bodyInPiecesArrivesInSeveralReads()
    {
        server->setFault(Fault::BodyInPieces);
        const Answer answer = signIn();
        QCOMPARE(answer.status, 200);
        QVERIFY2(answer.reads >= 2, qPrintable(QString::number(answer.reads)));
        QCOMPARE(json(answer).value("success").toBool(), true);
    }

    void refusedConnectionAndBack()
    {
        const int port = server->port();
        server->setFault(Fault::RefusedConnection);
        QCOMPARE(signIn().error, QNetworkReply::ConnectionRefusedError);
        server->setFault(Fault::None);
        // Clients keep the address they were given, so the server has to come back on the port it
        // had before refusing.
        QCOMPARE(server->port(), port);
        QCOMPARE(signIn().status, 200);
    }

    void sessionsForOtherPeers()
    {
        QVERIFY(!server->signIn(AccountServer::demoEmail, "wrong"));
        QVERIFY(!server->signIn("someone.else@quorvane.test", AccountServer::demoPassword));
        const auto session = server->signIn(AccountServer::demoEmail, AccountServer::demoPassword);
        QVERIFY(session);
        QCOMPARE(session->uid, std::string(AccountServer::demoEmail));
        // The two refused sign-ins above must not have left a session behind.
        QCOMPARE(server->sessionCount(), 1);

        const auto holder = server->accountForToken(session->accessToken);
        QVERIFY(holder);
        QCOMPARE(holder->id, 17);
        QVERIFY(!server->accountForToken(""));
        QVERIFY(!server->accountForToken("not-a-token"));
        // A client id is not a token.
        QVERIFY(!server->accountForToken(session->client));

        // A token from the REST sign-in counts as well.
        const Answer answer = signIn();
        QVERIFY(server->accountForToken(header(answer, "Access-Token").toStdString()));

        // A remembered sign-in: the token of that account only.
        QVERIFY(!server->signInWithToken("someone.else@quorvane.test", session->accessToken));
        QVERIFY(!server->signInWithToken(AccountServer::demoEmail, "not-a-token"));
        QVERIFY(!server->signInWithToken(AccountServer::demoEmail, ""));
        const auto renewed = server->signInWithToken(AccountServer::demoEmail, session->accessToken);
        QVERIFY(renewed);
        QVERIFY(renewed->accessToken != session->accessToken);
        QVERIFY(server->accountForToken(renewed->accessToken));

        // The renewed session works for the REST API too.
        QNetworkRequest read = request(QStringLiteral("/api/users/profile"));
        read.setRawHeader("access-token", QByteArray::fromStdString(renewed->accessToken));
        read.setRawHeader("client", QByteArray::fromStdString(renewed->client));
        read.setRawHeader("uid", QByteArray::fromStdString(renewed->uid));
        QCOMPARE(wait(network.get(read)).status, 200);

        // Tokens of an account whose e-mail changed no longer name it.
        AccountServer::Account moved = AccountServer::demoAccount();
        moved.email = "moved@quorvane.test";
        server->setAccount(moved);
        QVERIFY(!server->accountForToken(session->accessToken));
        QVERIFY(!server->signInWithToken("moved@quorvane.test", session->accessToken));
    }

    void stopEndsADelayedReply()
    {
        // The delay is twice the 30 seconds allowed below, so a stop() that sat out the delay
        // would fail the test.
        server->setDelayMs(60000);
        server->setFault(Fault::DelayedReply);
        QNetworkReply *reply = network.post(request(QStringLiteral("/api/users/sign_in"),
                                                    "application/x-www-form-urlencoded"),
                                            QByteArray("email=a"));
        // Without this wait, stop() could run before the request arrived, and there would be no
        // delayed reply to end.
        QTRY_VERIFY_WITH_TIMEOUT(!server->requests().empty(), 20000);
        QElapsedTimer clock;
        clock.start();
        server->stop();
        QVERIFY(clock.elapsed() < 30000);
        reply->abort();
        reply->deleteLater();
    }
};

QTEST_MAIN(TestAccountServer)
#include "tst_accountserver.moc"
