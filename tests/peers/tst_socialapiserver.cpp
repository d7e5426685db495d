/*
 * Drives the social API peer as a client would, over real connections with its test certificate
 * authority trusted. A request runs through one path: request() sets up TLS, token() or timeline()
 * adds the headers, and wait() turns the reply into a plain Answer. A timeline needs a bearer
 * token, so goodToken() comes before it in most tests. One server serves the whole run; init()
 * clears its faults, stalled answers and recorded requests before each test, while its count of
 * issued tokens runs on.
 */
#include <accountserver.h>
#include <builtinlistingdirectory.h>
#include <socialapiserver.h>
#include <testcertificateauthority.h>

#include <QEventLoop>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QtTest>

#include <memory>

using Route = SocialApiServer::Route;
using Fault = SocialApiServer::Fault;

// The social API peer itself: its checks, its posts and that each fault
// switch does what the feed's tests rely on.
class TestSocialApiServer : public QObject
{
    Q_OBJECT

private:
    // Declared before the server that is built from it and from the listings, so both are
    // destroyed after the server.
    TestCertificateAuthority authority;
    BuiltInListingDirectory listings;
    std::unique_ptr<SocialApiServer> server;
    QNetworkAccessManager network;

    // What is left of a reply once it is deleted. The status stays 0 when no HTTP status arrived,
    // and contentLength is empty when the header was absent.
    struct Answer {
        int status = 0;
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QByteArray body;
        int reads = 0;
        QByteArray contentLength;
    };

    // The text is appended to the base address as it is, so it must start with a slash.
    QNetworkRequest request(const QString &pathAndQuery)
    {
        QNetworkRequest request(QUrl(server->baseAddress() + pathAndQuery));
        QSslConfiguration configuration = request.sslConfiguration();
        // Replaces the list of authorities in this request only. The server's certificate comes
        // from the test authority, which the system does not know, so the handshake would fail
        // without this.
        configuration.setCaCertificates(
            QSslCertificate::fromData(QByteArray::fromStdString(authority.caCertificatePem()), QSsl::Pem));
        request.setSslConfiguration(configuration);
        return request;
    }

    // Runs an event loop until the reply has finished or 20 s have passed. It takes the reply over
    // and schedules its deletion, so callers must not use the pointer afterwards.
    Answer wait(QNetworkReply *reply)
    {
        Answer answer;
        // Collects the body as it arrives, so an answer sent in pieces ends up whole.
        connect(reply, &QNetworkReply::readyRead, this, [&answer, reply] {
            ++answer.reads;
            answer.body += reply->readAll();
        });
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Bound to the loop, so the timer does nothing once the loop is gone.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        // A reply that has already finished will not signal again, and the loop would then sit out
        // the full 20 s.
        if (!reply->isFinished())
            loop.exec();
        // Picks up what arrived before the connection above was made, as with a reply that was
        // started earlier.
        answer.body += reply->readAll();
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.error = reply->error();
        answer.contentLength = reply->rawHeader("Content-Length");
        reply->deleteLater();
        return answer;
    }

    // Joins the pair with a colon and encodes it: "a" and "b" become "a:b" and then "YTpi".
    QByteArray basic(const QString &key, const QString &secret) const
    {
        return "Basic " + (key + QLatin1Char(':') + secret).toUtf8().toBase64();
    }

    // An empty content type or authorization is not set at all, which is how the tests send a
    // request without credentials.
    Answer token(const QByteArray &contentType, const QByteArray &authorization, const QByteArray &body)
    {
        QNetworkRequest post = request(QStringLiteral("/oauth2/token"));
        if (!contentType.isEmpty())
            post.setRawHeader("Content-Type", contentType);
        if (!authorization.isEmpty())
            post.setRawHeader("Authorization", authorization);
        return wait(network.post(post, body));
    }

    // Each call has the server issue another token. If the answer is refused or not the expected
    // JSON, the result is an empty string, not a failure, so tests that care must check it.
    QString goodToken()
    {
        const Answer answer = token(SocialApiServer::tokenContentType,
                                    basic(server->consumerKey(), server->consumerSecret()), SocialApiServer::tokenBody);
        return QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("access_token")).toString();
    }

    // An empty bearer sends no Authorization header. The name goes into the query unescaped, so it
    // must need no escaping.
    Answer timeline(const QString &screenName, const QString &bearer)
    {
        QNetworkRequest get =
            request(QStringLiteral("/1.1/statuses/user_timeline.json?screen_name=") + screenName);
        if (!bearer.isEmpty())
            get.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
        return wait(network.get(get));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(authority.isValid());
        // Made here and not as a plain member, so that the authority is checked before a server is
        // built on it.
        server = std::make_unique<SocialApiServer>(authority, listings);
        QVERIFY(server->start());
        // Pictures are served on a port of their own, apart from the API.
        QVERIFY(server->picturePort() > 0 && server->picturePort() != server->port());
    }

    // Runs before every test and every data row. A test that fails halfway leaves its fault set,
    // and this keeps it from spoiling the next; the cleared record also lets a row expect exactly
    // one request.
    void init()
    {
        server->clearFaults();
        server->releaseStalled();
        server->clearRequests();
    }

    void consumerPairIsFreshLettersAndDigits()
    {
        const QRegularExpression alphanumeric(QStringLiteral("^[A-Za-z0-9]+$"));
        QCOMPARE(server->consumerKey().size(), 25);
        QCOMPARE(server->consumerSecret().size(), 50);
        QVERIFY(alphanumeric.match(server->consumerKey()).hasMatch());
        QVERIFY(alphanumeric.match(server->consumerSecret()).hasMatch());
        // A second server, never started: its pair alone shows that the values are not fixed.
        SocialApiServer other(authority, listings);
        QVERIFY(other.consumerKey() != server->consumerKey());
        QVERIFY(other.consumerSecret() != server->consumerSecret());
        // The account server's demo user follows an account this peer knows.
        QCOMPARE(QString::fromStdString(AccountServer::demoAccount().twitterScreenName),
                 QString::fromLatin1(SocialApiServer::demoScreenName));
        QVERIFY(server->screenNames().contains(QString::fromLatin1(SocialApiServer::demoScreenName)));
    }

    void tokenRouteChecksTheRequest_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        // The number stands for a header that cannot be written in the row, because the right pair
        // is known only once the server exists.
        QTest::addColumn<int>("credentials"); // 0 right, 1 wrong secret, 2 none, 3 bearer
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        const QByteArray form = SocialApiServer::tokenContentType;
        const QByteArray body = SocialApiServer::tokenBody;
        QTest::newRow("right") << form << 0 << body << 200;
        // The content type must match in full. The form type alone, without its charset, is
        // refused just like JSON.
        QTest::newRow("content type without charset") << QByteArray("application/x-www-form-urlencoded") << 0 << body
                                                      << 403;
        QTest::newRow("json content type") << QByteArray("application/json") << 0 << body << 403;
        QTest::newRow("wrong secret") << form << 1 << body << 403;
        QTest::newRow("no credentials") << form << 2 << body << 403;
        QTest::newRow("bearer credentials") << form << 3 << body << 403;
        QTest::newRow("other grant") << form << 0 << QByteArray("grant_type=password") << 403;
        QTest::newRow("empty body") << form << 0 << QByteArray() << 403;
    }

    void tokenRouteChecksTheRequest()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(int, credentials);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // The wrong secret is the right one with an "x" added, so only the comparison of the
        // secret can refuse it. The bearer row sends the right secret under the wrong scheme.
        const QByteArray authorization = credentials == 0 ? basic(server->consumerKey(), server->consumerSecret())
            : credentials == 1 ? basic(server->consumerKey(), server->consumerSecret() + QLatin1Char('x'))
            : credentials == 2 ? QByteArray()
                               : QByteArray("Bearer ") + server->consumerSecret().toLatin1();
        // The server is shared between rows, so the count is compared with its value just before,
        // not with a fixed number.
        const int before = server->tokensIssued();
        const Answer answer = token(contentType, authorization, body);
        QCOMPARE(answer.status, status);
        const QJsonObject object = QJsonDocument::fromJson(answer.body).object();
        if (status == 200) {
            QCOMPARE(object.value(QStringLiteral("token_type")).toString(), QStringLiteral("bearer"));
            QVERIFY(!object.value(QStringLiteral("access_token")).toString().isEmpty());
            QCOMPARE(server->tokensIssued(), before + 1);
        } else {
            // A refusal still carries JSON with a list of errors, and it must not use up a token.
            QVERIFY(object.value(QStringLiteral("errors")).isArray());
            QCOMPARE(server->tokensIssued(), before);
        }
        // Refused requests are recorded too, so the count is one in every row.
        QCOMPARE(server->requestsTo(Route::Token).size(), size_t(1));
    }

    void everyTokenIsFresh()
    {
        // Both tokens are fetched before either is used, so the first must still work after the
        // second was issued.
        const QString first = goodToken();
        const QString second = goodToken();
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        QVERIFY(first != second);
        QCOMPARE(timeline(QString::fromLatin1(SocialApiServer::demoScreenName), first).status, 200);
        QCOMPARE(timeline(QString::fromLatin1(SocialApiServer::demoScreenName), second).status, 200);
    }

    void timelineChecksTokenAndAccount_data()
    {
        QTest::addColumn<QString>("screenName");
        // A number again, since a valid token has to be requested while the test runs.
        QTest::addColumn<int>("bearer"); // 0 issued, 1 none, 2 made up
        QTest::addColumn<int>("status");
        QTest::newRow("known") << QStringLiteral("TapeReaderNYC") << 0 << 200;
        // Account names are matched without regard to letter case.
        QTest::newRow("other letter case") << QStringLiteral("tapereadernyc") << 0 << 200;
        QTest::newRow("no token") << QStringLiteral("TapeReaderNYC") << 1 << 401;
        QTest::newRow("made-up token") << QStringLiteral("TapeReaderNYC") << 2 << 401;
        QTest::newRow("unknown account") << QStringLiteral("NobodyHere") << 0 << 404;
        // With a valid token, an empty name is an unknown account and gives 404, not a complaint
        // about the token.
        QTest::newRow("empty name") << QString() << 0 << 404;
    }

    void timelineChecksTokenAndAccount()
    {
        QFETCH(QString, screenName);
        QFETCH(int, bearer);
        QFETCH(int, status);
        // Only case 0 asks the server for a token; the made-up one was never issued.
        const QString value = bearer == 0 ? goodToken() : bearer == 1 ? QString() : QStringLiteral("AAAAmadeup");
        const Answer answer = timeline(screenName, value);
        QCOMPARE(answer.status, status);
        const QJsonDocument document = QJsonDocument::fromJson(answer.body);
        // A timeline is a bare array, while an error is an object with a list, so the two outcomes
        // are told apart by shape as well as by status.
        if (status == 200)
            QCOMPARE(document.array().size(), SocialApiServer::timelineLength);
        else
            QVERIFY(document.object().value(QStringLiteral("errors")).isArray());
    }

    void postsAreAboutTheMarketWithTheirEntities()
    {
        // Hashtags are looked up here, so a post may only name symbols from the listings the
        // server was given.
        QSet<QString> symbols;
        for (const ListingDirectory::Entry &entry : listings.entries())
            symbols.insert(entry.symbol);

        const Answer answer = timeline(QString::fromLatin1(SocialApiServer::demoScreenName), goodToken());
        QCOMPARE(answer.status, 200);
        const QJsonArray posts = QJsonDocument::fromJson(answer.body).array();
        QCOMPARE(posts.size(), SocialApiServer::timelineLength);

        // Stays invalid until the first post has been read, which has nothing to be compared with.
        QDateTime previous;
        // Notes which kinds of content turned up. Without it, posts with no entities at all would
        // pass, as the loops over them would not run.
        QSet<QString> kinds;
        const QString format = QStringLiteral("ddd MMM dd hh:mm:ss +0000 yyyy");
        for (const QJsonValue &value : posts) {
            const QJsonObject post = value.toObject();
            const QString text = post.value(QStringLiteral("text")).toString();
            // Day and month names are English, so the C locale reads them whatever the machine's
            // language, as in "Wed Jun 12 14:30:00 +0000 2024".
            QDateTime created = QLocale::c().toDateTime(post.value(QStringLiteral("created_at")).toString(), format);
            QVERIFY2(created.isValid(), qPrintable(post.value(QStringLiteral("created_at")).toString()));
            // The text is UTC ("+0000"), which the parse reads as local time:
            // west of Greenwich every post would stand in the future.
            created.setTimeSpec(Qt::UTC);
            // Newest first, all in the past.
            QVERIFY(created <= QDateTime::currentDateTimeUtc().addSecs(60));
            // Strictly older: two posts with the same time would fail.
            if (previous.isValid())
                QVERIFY(created < previous);
            previous = created;

            const QJsonObject entities = post.value(QStringLiteral("entities")).toObject();
            // The indices are a start and an end, with the end not included. In "Up #ABC now" the
            // tag has 3 and 7, so four characters from position 3 give "#ABC". A failed comparison
            // leaves only this lambda: the test is marked as failed, but the loop goes on.
            auto checkIndices = [&text](const QJsonObject &entity, const QString &shown) {
                const QJsonArray at = entity.value(QStringLiteral("indices")).toArray();
                QCOMPARE(text.mid(at.at(0).toInt(), at.at(1).toInt() - at.at(0).toInt()), shown);
            };
            for (const QJsonValue &tag : entities.value(QStringLiteral("hashtags")).toArray()) {
                const QString symbol = tag.toObject().value(QStringLiteral("text")).toString();
                QVERIFY2(symbols.contains(symbol), qPrintable(symbol));
                // The entity stores the bare symbol, while its indices take in the "#" as well.
                // Mentions and their "@" work the same way.
                checkIndices(tag.toObject(), QLatin1Char('#') + symbol);
                kinds.insert(QStringLiteral("hashtag"));
            }
            for (const QJsonValue &mention : entities.value(QStringLiteral("user_mentions")).toArray()) {
                const QString name = mention.toObject().value(QStringLiteral("screen_name")).toString();
                // Only accounts that this server knows may be mentioned, so following a mention
                // leads to a timeline.
                QVERIFY(server->screenNames().contains(name));
                checkIndices(mention.toObject(), QLatin1Char('@') + name);
                kinds.insert(QStringLiteral("mention"));
            }
            // Links and pictures have the same fields, so one loop checks both. The indices cover
            // the short address in the text, not the display form.
            for (const char *list : {"urls", "media"}) {
                for (const QJsonValue &link : entities.value(QLatin1String(list)).toArray()) {
                    const QString url = link.toObject().value(QStringLiteral("url")).toString();
                    QVERIFY(url.startsWith(QStringLiteral("https://t.co/")));
                    QVERIFY(!link.toObject().value(QStringLiteral("display_url")).toString().isEmpty());
                    checkIndices(link.toObject(), url);
                    kinds.insert(QLatin1String(list));
                }
            }
            // Line breaks come as CR LF, and at least one post must have them, so that clients
            // meet the case.
            if (text.contains(QStringLiteral("\r\n")))
                kinds.insert(QStringLiteral("crlf"));

            const QJsonObject user = post.value(QStringLiteral("user")).toObject();
            QCOMPARE(user.value(QStringLiteral("screen_name")).toString(),
                     QString::fromLatin1(SocialApiServer::demoScreenName));
            QCOMPARE(user.value(QStringLiteral("name")).toString(), QStringLiteral("Harbor Street Desk"));
            QCOMPARE(user.value(QStringLiteral("profile_image_url")).toString(),
                     server->pictureAddress() + QStringLiteral("/profile_images/HarborStreetDesk_normal.png"));
        }
        // Compared as whole sets: each of the five kinds must have appeared somewhere in the
        // timeline.
        QCOMPARE(kinds, (QSet<QString>{QStringLiteral("hashtag"), QStringLiteral("mention"), QStringLiteral("urls"),
                                       QStringLiteral("media"), QStringLiteral("crlf")}));
    }

    void picturesComeOverHttp()
    {
        // A bare request without the test authority or a token, because the picture address needs
        // neither.
        QNetworkRequest get(
            QUrl(server->pictureAddress() + QStringLiteral("/profile_images/TapeReaderNYC_normal.png")));
        Answer answer = wait(network.get(get));
        QCOMPARE(answer.status, 200);
        // Data that is not a readable PNG gives a null image of size 0 by 0, so this checks the
        // format as well as the size.
        QCOMPARE(QImage::fromData(answer.body, "PNG").size(), QSize(48, 48));

        // A well-formed path for an account that does not exist.
        QNetworkRequest unknown(
            QUrl(server->pictureAddress() + QStringLiteral("/profile_images/NobodyHere_normal.png")));
        QCOMPARE(wait(network.get(unknown)).status, 404);
    }

    // A fault belongs to one route. While the timeline misbehaves the token route still answers
    // normally, so goodToken() can be used inside the same call.
    void faultsMisbehaveAsNamed()
    {
        const QString name = QString::fromLatin1(SocialApiServer::demoScreenName);

        server->setFault(Route::Token, Fault::BodyInPieces);
        // The token can only be read if the pieces join up to valid JSON.
        QVERIFY(!goodToken().isEmpty());
        server->clearFaults();

        server->setFault(Route::Timeline, Fault::ErrorStatus);
        // The fault switches the error on and this call picks the code.
        server->setErrorStatus(503);
        QCOMPARE(timeline(name, goodToken()).status, 503);
        server->clearFaults();

        // The status says success and only the body is broken, so a client that looks at the
        // status alone would be misled.
        server->setFault(Route::Timeline, Fault::NotJson);
        Answer answer = timeline(name, goodToken());
        QCOMPARE(answer.status, 200);
        QVERIFY(QJsonDocument::fromJson(answer.body).isNull());

        // Still valid JSON, but the array of posts is wrapped in an object under "statuses".
        server->setFault(Route::Timeline, Fault::WrongShape);
        answer = timeline(name, goodToken());
        QCOMPARE(QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("statuses")).toArray().size(),
                 SocialApiServer::timelineLength);
        // Set only after the timeline above has been fetched, since that needed a proper token.
        // The route is called directly because goodToken() would reduce the odd answer to an empty
        // string.
        server->setFault(Route::Token, Fault::WrongShape);
        answer = token(SocialApiServer::tokenContentType, basic(server->consumerKey(), server->consumerSecret()),
                       SocialApiServer::tokenBody);
        QVERIFY(QJsonDocument::fromJson(answer.body).isArray());
        server->clearFaults();

        // One foreign element is put in at position 1 and no post is lost for it, hence the length
        // plus one.
        server->setFault(Route::Timeline, Fault::NonObjectElement);
        const QJsonArray posts = QJsonDocument::fromJson(timeline(name, goodToken()).body).array();
        QCOMPARE(posts.size(), SocialApiServer::timelineLength + 1);
        QVERIFY(!posts.at(1).isObject());

        // Only the first post's date is read; it must now parse as an ISO date.
        server->setFault(Route::Timeline, Fault::OtherDateShape);
        const QJsonArray isoPosts = QJsonDocument::fromJson(timeline(name, goodToken()).body).array();
        QVERIFY(QDateTime::fromString(isoPosts.first().toObject().value(QStringLiteral("created_at")).toString(),
                                      Qt::ISODate)
                    .isValid());

        // More than 1 MiB, yet a correct answer otherwise: the length header is true and the usual
        // number of posts can be read.
        server->setFault(Route::Timeline, Fault::Oversized);
        answer = timeline(name, goodToken());
        QVERIFY(answer.body.size() > 1024 * 1024);
        QCOMPARE(answer.contentLength.toInt(), answer.body.size());
        QCOMPARE(QJsonDocument::fromJson(answer.body).array().size(), SocialApiServer::timelineLength);
        // Just as large but without a length header, so a client learns the size only while it
        // reads.
        server->setFault(Route::Timeline, Fault::OversizedChunked);
        answer = timeline(name, goodToken());
        QVERIFY(answer.body.size() > 1024 * 1024);
        QVERIFY(answer.contentLength.isEmpty());
        server->clearFaults();

        // A stall holds the answer until it is released.
        server->setFault(Route::Timeline, Fault::Stall);
        // The stall is set on the timeline alone, so this token still arrives at once.
        const QString bearer = goodToken();
        // Built by hand, because timeline() would wait for the answer before releaseStalled()
        // could be called.
        QNetworkRequest stalledRequest =
            request(QStringLiteral("/1.1/statuses/user_timeline.json?screen_name=") + name);
        stalledRequest.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
        QNetworkReply *stalled = network.get(stalledRequest);
        // Waits until the server itself reports the held request. Otherwise the pause below might
        // pass before the request had even arrived.
        QTRY_COMPARE_WITH_TIMEOUT(server->stalledCount(), 1, 20000);
        // Keeps the event loop running, so an answer sent too early would be noticed by the next
        // check.
        QTest::qWait(300);
        QVERIFY(!stalled->isFinished());
        server->releaseStalled();
        // The reply may or may not have finished by now, and wait() copes with both. After the
        // release it must be a complete, normal timeline.
        answer = wait(stalled);
        QCOMPARE(answer.status, 200);
        QCOMPARE(QJsonDocument::fromJson(answer.body).array().size(), SocialApiServer::timelineLength);
    }
};

QTEST_MAIN(TestSocialApiServer)
#include "tst_socialapiserver.moc"
