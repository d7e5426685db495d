#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class SSLServer;
struct Request;
struct Response;
}
class TestCertificateAuthority;

// The account server's REST API on loopback, over HTTPS with a certificate
// from a throw-away authority: sign-in, password reset and change, profile
// read and update, terms acceptance, avatar upload and download. It holds one
// account (the demo account unless a test sets another) and checks each
// request as the real server would: method, path, content type, the
// "access-token"/"client"/"uid" headers handed out at sign-in, and the form
// fields. Fault switches let tests see how the program copes with a server
// that misbehaves. Handlers run on the server's own threads; every public
// call is thread-safe.
class AccountServer
{
public:
    enum class Fault {
        None,
        RefusalWithLink,  // sign-in answers 401 with the refusal message (a link in it)
        BodyInPieces,     // replies arrive in several pieces, a pause between them
        UnparsableBody,   // 200 with a body that is not JSON
        ErrorStatus,      // the error status (500 unless set) with a plain-text body
        RefusedConnection,// nothing listens on the port until the fault is cleared
        DelayedReply,     // each reply waits the fault delay first
    };

    struct Account {
        std::string email;
        std::string password;
        int id = 17;
        std::string firstName;
        std::string lastName;
        std::string occupation;
        std::string company;
        std::string country;
        std::string state;
        std::string city;
        std::string twitterScreenName;
        std::optional<std::string> nickname; // no value: the profile sends null
        bool tosAccepted = false;
        // The profile's "avatar" text; no value: null. The default points at
        // the picture this server serves.
        std::optional<std::string> avatar;
        // Shown only by the web-socket sign-in's user record.
        std::string phone;
        std::string zipCode;
        std::string createdAt; // "yyyy-MM-dd HH:mm:ss"
        std::string notes;
        std::string owner;
    };

    // What a sign-in hands out; the three values every later request carries.
    struct Session {
        std::string accessToken;
        std::string client;
        std::string uid;
    };

    struct RecordedRequest {
        std::string method;
        std::string path;
        std::multimap<std::string, std::string> headers; // names in lower case
        std::string body;
        std::vector<std::pair<std::string, std::string>> form; // decoded, in order
        std::string uploadFileName;                             // multipart "file" part
        std::string uploadContentType;
    };

    static constexpr const char *demoEmail = "demo@quorvane.test";
    static constexpr const char *demoPassword = "Quorvane+demo1";
    static constexpr const char *avatarPath = "/avatars/17.png";

    // The account the server starts with: demoEmail and demoPassword.
    static Account demoAccount();

    AccountServer();
    ~AccountServer();
    AccountServer(const AccountServer &) = delete;
    AccountServer &operator=(const AccountServer &) = delete;

    // Listens on host (loopback) and port (0: one chosen by the system);
    // returns the port, or -1 when it cannot listen.
    int start(const std::string &host = "127.0.0.1", int port = 0);
    void stop();
    int port() const;
    // "https://127.0.0.1:<port>", the value for "subscriptionServer".
    std::string baseAddress() const;

    // The authority that signed the server's certificate, for the client's
    // trust store.
    std::string caCertificatePem() const;
    bool writeCaCertificate(const std::string &path) const;
    // The authority itself, for other peers that serve TLS under the same
    // trust (its server certificate names 127.0.0.1 and localhost).
    const TestCertificateAuthority &certificateAuthority() const;

    // Sessions, for the other peers that sign users in against this account
    // (the web-socket sign-in) or check who holds a token (chat):
    // a new session for the right e-mail and password, as the sign-in route
    // hands out; no value for a wrong pair.
    std::optional<Session> signIn(const std::string &email, const std::string &password);
    // A new session for the holder of a token handed out earlier to the
    // account with that e-mail (a remembered sign-in); no value otherwise.
    std::optional<Session> signInWithToken(const std::string &email, const std::string &accessToken);
    // The account an access token was handed out to; no value for a token
    // this server never issued, or one whose account has changed its e-mail.
    std::optional<Account> accountForToken(const std::string &accessToken) const;

    void setFault(Fault fault);
    Fault fault() const;
    void setDelayMs(int ms);                       // for DelayedReply; default 6500
    void setErrorStatus(int status);               // for ErrorStatus; default 500
    void setRefusalMessage(const std::string &m);  // for RefusalWithLink
    // Nicknames the server reports as taken on a profile update.
    void setTakenNicknames(const std::set<std::string> &nicknames);
    // The next request with this method and path is refused with the status
    // and a JSON body carrying the message (after its checks passed).
    void failNext(const std::string &method, const std::string &path, int status, const std::string &message);
    // The profile read answers this body verbatim (after the auth check);
    // no value: the account's profile.
    void setProfileReply(const std::optional<std::string> &body);

    Account account() const;
    void setAccount(const Account &account);
    std::string avatarPng() const;

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(const std::string &method, const std::string &path) const;
    void clearRequests();
    // Number of sign-in sessions handed out so far.
    int sessionCount() const;

private:
    bool listen(int port);
    void shutdownListener();
    void installRoutes(httplib::SSLServer &server);
    bool applyFault(const httplib::Request &req, httplib::Response &res);
    bool takePlannedFailure(const httplib::Request &req, httplib::Response &res);
    void record(const httplib::Request &req);
    bool authorised(const httplib::Request &req) const;
    // Answers 401 unless the request carries a signed-in session; true when
    // it has answered.
    bool refuseUnlessSignedIn(const httplib::Request &req, httplib::Response &res);
    void sendJson(httplib::Response &res, int status, const std::string &json);
    // Under m_mutex.
    Session openSessionLocked();

    void handleSignIn(const httplib::Request &req, httplib::Response &res);
    void handleProfile(const httplib::Request &req, httplib::Response &res);
    void handleResetPassword(const httplib::Request &req, httplib::Response &res);
    void handleChangePassword(const httplib::Request &req, httplib::Response &res);
    void handleUpdateUser(const httplib::Request &req, httplib::Response &res);
    void handleAvatarUpload(const httplib::Request &req, httplib::Response &res);
    void handleAvatarDownload(const httplib::Request &req, httplib::Response &res);

    std::unique_ptr<TestCertificateAuthority> m_authority;
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    std::string m_host = "127.0.0.1";
    int m_port = -1;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake; // ends delays early when the server stops
    bool m_stopping = false;
    Fault m_fault = Fault::None;
    int m_delayMs = 6500;
    int m_errorStatus = 500;
    std::string m_refusalMessage;
    std::set<std::string> m_takenNicknames;
    struct PlannedFailure {
        std::string method;
        std::string path;
        int status;
        std::string message;
    };
    std::vector<PlannedFailure> m_plannedFailures;
    std::optional<std::string> m_profileReply;
    Account m_account;
    std::string m_avatarPng;
    // access token -> (client, uid)
    std::map<std::string, std::pair<std::string, std::string>> m_sessions;
    int m_sessionCount = 0;
    std::vector<RecordedRequest> m_requests;
};
