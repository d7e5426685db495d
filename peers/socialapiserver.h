#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
class SSLServer;
struct Request;
struct Response;
}
class ListingDirectory;
class TestCertificateAuthority;

// The social network's public API on loopback, over HTTPS with a certificate
// of the account server's authority:
//   POST /oauth2/token hands out an application-only bearer token for the
//   consumer key and secret of this run (Basic credentials, the form content
//   type with its charset, "grant_type=client_credentials"), else 403;
//   GET /1.1/statuses/user_timeline.json?screen_name=… answers the account's
//   20 newest posts for a token it handed out (else 401; an unknown account
//   404), with the "entities" lists and the "user" object.
// The accounts post about the listings of the market they are given. Their
// pictures, and those of the posts, are served over plain HTTP on loopback.
// Every request is recorded. Fault switches make one route misbehave the way
// real servers do; a fault changes an answer that passed the route's checks.
// Thread-safe: both servers run on threads of their own.
class SocialApiServer
{
public:
    enum class Route { Token, Timeline };

    enum class Fault {
        None,
        BodyInPieces,     // the body in three pieces, a pause between them
        ErrorStatus,      // the error status (500 unless set) with an "errors" object
        Stall,            // the headers and the first bytes, then nothing until releaseStalled() or stop()
        NotJson,          // 200 with an HTML page
        WrongShape,       // the timeline as an object holding the posts; the token reply as an array
        NonObjectElement, // the timeline with a number among its posts
        OtherDateShape,   // the timeline's "created_at" as "2016-03-15T14:05:09Z"
        Oversized,        // the answer padded past 1 MiB, its length declared
        OversizedChunked, // the same, sent in chunks with no length declared
    };

    struct Link {
        QString url;         // the short address that stands in the text
        QString expandedUrl;
        QString displayUrl;
    };

    struct Post {
        quint64 id = 0;
        QDateTime createdAt; // UTC
        QString text;
        // The entities as the API lists them: each occurrence in the text,
        // in the order they stand.
        QStringList hashtags;
        QStringList mentions; // screen names
        QList<Link> urls;
        QList<Link> media;
    };

    struct Account {
        QString screenName;
        QString name;
        QString description;
        QString location;
        QList<Post> posts; // newest first
    };

    struct RecordedRequest {
        Route route = Route::Token;
        QString method;
        QString path;
        QList<QPair<QString, QString>> query; // decoded, in order
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    // The account the account server's demo user follows.
    static constexpr const char *demoScreenName = "HarborStreetDesk";
    static constexpr int timelineLength = 20;
    static constexpr const char *tokenContentType = "application/x-www-form-urlencoded;charset=UTF-8";
    static constexpr const char *tokenBody = "grant_type=client_credentials";

    // The authority must outlive the server. The listings are read here.
    SocialApiServer(const TestCertificateAuthority &authority, const ListingDirectory &listings);
    ~SocialApiServer();
    SocialApiServer(const SocialApiServer &) = delete;
    SocialApiServer &operator=(const SocialApiServer &) = delete;

    // Listens on 127.0.0.1: the API on port (0: one chosen by the system),
    // the pictures on a port of their own. False when either cannot listen.
    bool start(int port = 0);
    void stop();
    int port() const;
    int picturePort() const;
    // "https://127.0.0.1:<port>", the value for "socialFeed/apiAddress".
    QString baseAddress() const;
    // "http://127.0.0.1:<picture port>"
    QString pictureAddress() const;

    // Made fresh for every server: 25 and 50 letters and digits.
    QString consumerKey() const;
    QString consumerSecret() const;

    QStringList screenNames() const;
    Account account(const QString &screenName) const;
    // Adds the account, or replaces the one with its screen name.
    void setAccount(const Account &account);
    // The post as the timeline sends it (pictures named on this server).
    QByteArray postJson(const QString &screenName, int index) const;

    void setFault(Route route, Fault fault);
    void clearFaults();
    void setErrorStatus(int status);
    void releaseStalled();
    int stalledCount() const;

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(Route route) const;
    void clearRequests();
    int tokensIssued() const;

private:
    struct Reply {
        int status = 200;
        std::string contentType = "application/json; charset=utf-8";
        std::string body;
    };

    void installRoutes(httplib::SSLServer &server);
    void installPictureRoutes(httplib::Server &server);
    void record(Route route, const httplib::Request &req);
    Reply tokenReply(const httplib::Request &req, Fault fault);
    Reply timelineReply(const httplib::Request &req, Fault fault);
    void send(Fault fault, Reply reply, httplib::Response &res);
    Fault faultOf(Route route) const;
    // Waits until released or stopped; false when stopped.
    bool stall();
    bool pause(int ms);
    // Both under m_mutex.
    QByteArray timelineJson(const Account &account, Fault fault) const;
    QJsonObject postObject(const Account &account, const Post &post, Fault fault) const;
    QByteArray picture(const QString &kind, const QString &name);

    std::unique_ptr<httplib::SSLServer> m_api;
    std::unique_ptr<httplib::Server> m_pictures;
    std::thread m_apiThread;
    std::thread m_pictureThread;
    int m_port = -1;
    int m_picturePort = -1;

    const TestCertificateAuthority &m_authority;
    const QString m_consumerKey;
    const QString m_consumerSecret;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    quint64 m_stallGeneration = 0;
    int m_stalled = 0;
    std::map<Route, Fault> m_faults;
    int m_errorStatus = 500;
    QMap<QString, Account> m_accounts; // by screen name in lower case
    QSet<QString> m_tokens;
    std::vector<RecordedRequest> m_requests;
    QHash<QString, QByteArray> m_pictureCache;
};
