/*
 * Runs an in-process HTTPS server that plays a REST account service for one account held in
 * memory. start() binds a port and serves from a background thread; each routed request is
 * recorded, then answered by the active fault or by its handler, and handlers reply mostly through
 * sendJson(). The account, sessions, faults and recorded requests are shared between the server's
 * threads and the callers under m_mutex, which is not recursive, so replies that go through
 * sendJson() are sent after the lock is released. m_wake cuts artificial delays short when the
 * server stops or the fault changes.
 */
#include "accountserver.h"

#include "socialapiserver.h"
#include "testcertificateauthority.h"

#include <httplib.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>

namespace {

constexpr const char *jsonType = "application/json; charset=utf-8";

std::string lower(std::string text)
{
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char holding a non-ASCII byte can have.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool startsWith(const std::string &text, const std::string &prefix)
{
    // compare() clamps the range to the text's length, so a text shorter than the prefix simply
    // compares unequal instead of throwing.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Gives 0 to 15 for a hex digit in either case and -1 for anything else; formDecode() relies on
// the -1 to recognise a malformed escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Form decoding as web servers do it: "+" is a blank, "%XX" a byte. That is
// exactly why a client must send a literal plus sign as "%2B".
std::string formDecode(const std::string &text)
{
    // One pass that never fails: a "%" without two hex digits after it is kept as it stands. For
    // example "a%2Bb+c" becomes "a+b c", while "50%" and "%zz" come out unchanged.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0
                   && hexValue(text[i + 2]) >= 0) {
            // The first digit is the high half of the byte: "%2B" gives 2 * 16 + 11 = 43, the plus
            // sign. The index then skips both digits, and the loop's own increment passes the "%".
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Splits the body at "&" and each item at its first "=", and decodes only afterwards, so an
// encoded "%26" or "%3D" stays part of the value. Order and duplicates are kept. "a=1&&b" gives
// ("a", "1") and ("b", ""): empty items are dropped, and a name without "=" gets an empty value.
std::vector<std::pair<std::string, std::string>> parseForm(const std::string &body)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t start = 0;
    // The start may equal the body's length, after a trailing "&" or for an empty body; that last
    // round finds an empty item and moves the start past the end, which ends the loop.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        const std::string item = body.substr(start, end - start);
        if (!item.empty()) {
            const size_t eq = item.find('=');
            if (eq == std::string::npos)
                pairs.emplace_back(formDecode(item), std::string());
            else
                pairs.emplace_back(formDecode(item.substr(0, eq)), formDecode(item.substr(eq + 1)));
        }
        start = end + 1;
    }
    return pairs;
}

// The first pair with the name wins when it is repeated. Null means the field is absent, which
// callers tell apart from a field sent empty. The pointer refers into the form, so the form must
// outlive it and stay unmodified.
const std::string *formValue(const std::vector<std::pair<std::string, std::string>> &form, const std::string &name)
{
    for (const auto &pair : form) {
        if (pair.first == name)
            return &pair.second;
    }
    return nullptr;
}

bool isForm(const httplib::Request &req)
{
    // Compares only the beginning, so a parameter such as "; charset=UTF-8" after the type is
    // accepted. A request without the header yields an empty string and is not a form.
    return startsWith(lower(req.get_header_value("Content-Type")), "application/x-www-form-urlencoded");
}

// Returns two lower-case digits for each byte asked for, so 16 bytes give 32 characters. The
// engine is one static object used from several threads, and its state changes with every draw,
// hence the mutex around the loop.
std::string randomHex(size_t bytes)
{
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    std::lock_guard<std::mutex> lock(mutex);
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes; ++i) {
        // Only the low eight bits of each draw are used; a value of 0xaf is written as "a" and
        // then "f".
        const auto value = static_cast<unsigned>(engine() & 0xff);
        out += digits[value >> 4];
        out += digits[value & 0xf];
    }
    return out;
}

std::string json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Builds the reply body shared by most routes: a success flag and a text for the user. Going
// through QJsonObject escapes quotes and other special characters in texts that echo request data,
// such as an e-mail address.
std::string message(bool success, const std::string &text)
{
    return json({{"success", success}, {"message", QString::fromStdString(text)}});
}

// Keeps an unset value, sent as JSON null, distinct from a set but empty one, sent as "".
QJsonValue optionalString(const std::optional<std::string> &value)
{
    return value ? QJsonValue(QString::fromStdString(*value)) : QJsonValue(QJsonValue::Null);
}

// Draws the starting picture in memory and returns it encoded as PNG: a blue disc on a transparent
// ground with a light head and shoulders.
std::string drawAvatar()
{
    QImage image(178, 178, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is encoded below.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x2f, 0x8c, 0xca));
        painter.drawEllipse(QRectF(0, 0, 178, 178));
        painter.setBrush(QColor(0xf4, 0xf7, 0xfb));
        painter.drawEllipse(QRectF(59, 34, 60, 60));
        // Qt counts angles in sixteenths of a degree, so 180 * 16 is a half turn. Starting from
        // three o'clock it covers the upper half of the circle, giving shoulders from y = 104 down
        // to y = 164.
        painter.drawChord(QRectF(29, 104, 120, 120), 0, 180 * 16);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

} // namespace

AccountServer::Account AccountServer::demoAccount()
{
    Account account;
    account.email = demoEmail;
    account.password = demoPassword;
    // Must agree with the number in avatarPath: the download handler serves the picture only when
    // the number in the path equals the account's id.
    account.id = 17;
    account.firstName = "Dana";
    account.lastName = "Whitfield";
    account.occupation = "Equity trader";
    account.company = "Harbor Street Capital";
    account.country = "United States";
    account.state = "New York";
    account.city = "New York";
    // Uses the social server's own constant, so that both servers name the same user.
    account.twitterScreenName = SocialApiServer::demoScreenName;
    account.avatar = std::string(avatarPath);
    account.phone = "+1 212 555 0147";
    account.zipCode = "10004";
    account.createdAt = "2019-03-14 09:30:00";
    account.notes = "Demo account of the local peers";
    account.owner = "Harbor Street Capital";
    return account;
}

AccountServer::AccountServer()
    : m_authority(std::make_unique<TestCertificateAuthority>())
    , m_account(demoAccount())
    , m_avatarPng(drawAvatar())
{
}

// The thread has to be joined before the members go: destroying a joinable std::thread ends the
// program.
AccountServer::~AccountServer()
{
    stop();
}

int AccountServer::start(const std::string &host, int port)
{
    // Ends any earlier run first, so start() can be called again for another host or port.
    // Account, sessions and recorded requests carry over.
    stop();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_host = host;
        // stop() has just set this flag; left set, it would end every later delay and pause at
        // once.
        m_stopping = false;
    }
    if (!m_authority->isValid()) {
        std::fprintf(stderr, "account: cannot make the test certificate authority\n");
        return -1;
    }
    return listen(port) ? m_port : -1;
}

// Creates a fresh server, binds it and runs it on a new thread; used by start() and when a
// refused-connection fault is cleared. The previous thread must already be joined, since assigning
// over a joinable std::thread ends the program. Returns false when the certificate, the binding or
// the accept loop fails.
bool AccountServer::listen(int port)
{
    auto server = std::make_unique<httplib::SSLServer>(m_authority->serverCertificate(), m_authority->serverKey());
    if (!server->is_valid())
        return false;
    // The routes go in before the port is bound, so the first client to connect already finds
    // them.
    installRoutes(*server);
    int bound = port;
    if (port == 0) {
        bound = server->bind_to_any_port(m_host);
        if (bound <= 0)
            return false;
    } else if (!server->bind_to_port(m_host, port)) {
        return false;
    }
    // Keeps the port really bound, which differs from the argument when that is 0. setFault()
    // reuses it so that clients can come back to the same address.
    m_port = bound;
    m_server = std::move(server);
    httplib::SSLServer *raw = m_server.get();
    // Shared ownership, because the thread sets the flag when its loop ends, normally long after
    // this function has returned. It also ends the wait below if the loop quits before it was ever
    // seen running.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    m_thread = std::thread([raw, ended] {
        raw->listen_after_bind();
        *ended = true;
    });
    // A stop() before the loop runs would be lost and leave it in accept()
    // for ever, so return only once it is running.
    while (!raw->is_running() && !*ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !*ended;
}

// The order matters: stop() makes the accept loop return, join() waits for the thread, and only
// then may the server go, since the thread uses it through a raw pointer. Do not call this with
// m_mutex held, as requests still being answered may need it to finish. Does nothing when no
// server is running.
void AccountServer::shutdownListener()
{
    if (m_server)
        m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    m_server.reset();
}

void AccountServer::stop()
{
    {
        // The flag changes under the lock so that a waiting handler cannot test it, miss the
        // change and then sleep through the notification. Waking the handlers first keeps the join
        // below from sitting out a long delay.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    shutdownListener();
}

int AccountServer::port() const
{
    return m_port;
}

// With port 0 the address is known only once start() has succeeded, as the system picks the number
// then.
std::string AccountServer::baseAddress() const
{
    return "https://" + m_host + ":" + std::to_string(m_port);
}

std::string AccountServer::caCertificatePem() const
{
    return m_authority->caCertificatePem();
}

bool AccountServer::writeCaCertificate(const std::string &path) const
{
    return m_authority->writeCaCertificate(path);
}

const TestCertificateAuthority &AccountServer::certificateAuthority() const
{
    return *m_authority;
}

// Makes a token of 32 hex digits and a client id of 22, with the account's current e-mail as uid,
// and stores them under the token. Earlier sessions stay valid, so several can exist side by side.
// The caller must hold m_mutex.
AccountServer::Session AccountServer::openSessionLocked()
{
    Session session{randomHex(16), randomHex(11), m_account.email};
    m_sessions[session.accessToken] = {session.client, session.uid};
    ++m_sessionCount;
    return session;
}

std::optional<AccountServer::Session> AccountServer::signIn(const std::string &email, const std::string &password)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (email != m_account.email || password != m_account.password)
        return std::nullopt;
    return openSessionLocked();
}

// Both the e-mail stored with the token and the one passed in must equal the account's present
// e-mail. The new session comes in addition: the token that was presented keeps working.
std::optional<AccountServer::Session> AccountServer::signInWithToken(const std::string &email,
                                                                      const std::string &accessToken)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_sessions.find(accessToken);
    if (accessToken.empty() || it == m_sessions.end() || it->second.second != m_account.email
        || email != m_account.email)
        return std::nullopt;
    return openSessionLocked();
}

std::optional<AccountServer::Account> AccountServer::accountForToken(const std::string &accessToken) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_sessions.find(accessToken);
    // The end test comes before the entry is read, and the order of these conditions must stay
    // that way. The stored e-mail is compared with the current one, so changing the account's
    // e-mail through setAccount() cuts off tokens issued under the old one.
    if (accessToken.empty() || it == m_sessions.end() || it->second.second != m_account.email)
        return std::nullopt;
    return m_account;
}

// Opens or closes the listener only when the fault enters or leaves RefusedConnection; the other
// faults are read per request. The lock is released before that, because shutting down waits for
// handlers that may need it.
void AccountServer::setFault(Fault fault)
{
    Fault previous;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        previous = m_fault;
        m_fault = fault;
    }
    // Wakes handlers held by DelayedReply, which then see the changed fault and go on to answer at
    // once.
    m_wake.notify_all();
    if (fault == Fault::RefusedConnection && previous != Fault::RefusedConnection) {
        shutdownListener();
    } else if (previous == Fault::RefusedConnection && fault != Fault::RefusedConnection && m_port > 0) {
        if (!listen(m_port))
            std::fprintf(stderr, "account: cannot listen again on port %d\n", m_port);
    }
}

AccountServer::Fault AccountServer::fault() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fault;
}

// Applies to requests that arrive from now on; a delay already running keeps the length it began
// with.
void AccountServer::setDelayMs(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delayMs = ms;
}

void AccountServer::setErrorStatus(int status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_errorStatus = status;
}

void AccountServer::setRefusalMessage(const std::string &m)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refusalMessage = m;
}

void AccountServer::setTakenNicknames(const std::set<std::string> &nicknames)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_takenNicknames = nicknames;
}

// Entries queue up and each is used once, so two calls for the same method and path refuse two
// matching requests, in the order they were planned.
void AccountServer::failNext(const std::string &method, const std::string &path, int status,
                             const std::string &message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_plannedFailures.push_back({method, path, status, message});
}

void AccountServer::setProfileReply(const std::optional<std::string> &body)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_profileReply = body;
}

// Removes the first entry that matches the request and answers with it; true means the reply is
// made and the handler must return. The password change, user update and avatar upload call it
// after their checks and before they change anything, so a planned failure leaves the account as
// it was.
bool AccountServer::takePlannedFailure(const httplib::Request &req, httplib::Response &res)
{
    std::optional<PlannedFailure> failure;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_plannedFailures.begin(); it != m_plannedFailures.end(); ++it) {
            if (it->method == req.method && it->path == req.path) {
                failure = *it;
                m_plannedFailures.erase(it);
                // Leaving at once is required, as erasing has invalidated the iterator.
                break;
            }
        }
    }
    if (!failure)
        return false;
    // Must stay outside the locked block above: sendJson() takes m_mutex itself.
    sendJson(res, failure->status, message(false, failure->message));
    return true;
}

AccountServer::Account AccountServer::account() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_account;
}

void AccountServer::setAccount(const Account &account)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_account = account;
}

std::string AccountServer::avatarPng() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_avatarPng;
}

// Returns a copy, so callers can go through it while further requests are being recorded.
std::vector<AccountServer::RecordedRequest> AccountServer::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<AccountServer::RecordedRequest> AccountServer::requestsTo(const std::string &method,
                                                                      const std::string &path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<RecordedRequest> out;
    for (const auto &request : m_requests) {
        if (request.method == method && request.path == path)
            out.push_back(request);
    }
    return out;
}

void AccountServer::clearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}

int AccountServer::sessionCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sessionCount;
}

// Runs before faults and handlers, so requests that are then refused or answered by a fault are
// recorded too. The copy is built without the lock, which is taken only to append it.
void AccountServer::record(const httplib::Request &req)
{
    RecordedRequest recorded;
    recorded.method = req.method;
    recorded.path = req.path;
    for (const auto &header : req.headers)
        recorded.headers.emplace(lower(header.first), header.second);
    recorded.body = req.body;
    if (isForm(req))
        recorded.form = parseForm(req.body);
    if (req.has_file("file")) {
        const auto file = req.get_file_value("file");
        recorded.uploadFileName = file.filename;
        recorded.uploadContentType = file.content_type;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(std::move(recorded));
}

// Faults that replace the answer altogether; true when the request is answered.
bool AccountServer::applyFault(const httplib::Request &, httplib::Response &res)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Only three faults are dealt with here. RefusalWithLink belongs to handleSignIn(),
    // BodyInPieces to sendJson() and RefusedConnection to setFault(); for those the handler runs
    // as usual.
    switch (m_fault) {
    case Fault::DelayedReply:
        // The wait gives up the lock, so other requests and setters proceed meanwhile. It ends
        // after the delay, on stop() or when the fault changes, and returning false then lets the
        // handler give its normal answer.
        m_wake.wait_for(lock, std::chrono::milliseconds(m_delayMs),
                        [this] { return m_stopping || m_fault != Fault::DelayedReply; });
        return false;
    case Fault::UnparsableBody:
        res.status = 200;
        res.set_content("<html><body>Down for maintenance {</body></html>", "text/html");
        return true;
    case Fault::ErrorStatus:
        res.status = m_errorStatus;
        res.set_content("Something went wrong on our side.", "text/plain");
        return true;
    default:
        return false;
    }
}

void AccountServer::sendJson(httplib::Response &res, int status, const std::string &body)
{
    res.status = status;
    bool pieces;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Read once under the lock, so a reply keeps its form even if the fault changes while it
        // is being sent.
        pieces = m_fault == Fault::BodyInPieces;
    }
    if (!pieces) {
        res.set_content(body, jsonType);
        return;
    }
    // Three pieces with a pause between them, so the client sees the body
    // arrive in separate reads.
    const size_t piece = std::max<size_t>(1, (body.size() + 2) / 3);
    // The library calls this function repeatedly after the handler has returned, with the offset
    // reached and the bytes left, so the body is captured by value. The declared length is the
    // full size, which lets the client know that more is to come.
    res.set_content_provider(body.size(), jsonType,
                             [this, body, piece](size_t offset, size_t length, httplib::DataSink &sink) {
                                 const size_t count = std::min(piece, length);
                                 // The first piece goes out at once and each later one after 150
                                 // ms. Only stopping the server shortens the pause; changing the
                                 // fault does not.
                                 if (offset > 0) {
                                     std::unique_lock<std::mutex> lock(m_mutex);
                                     m_wake.wait_for(lock, std::chrono::milliseconds(150),
                                                     [this] { return m_stopping; });
                                 }
                                 return sink.write(body.data() + offset, count);
                             });
}

// The token finds the session, and the client and uid headers must equal the values stored with it
// at sign-in. A right token with another session's client id is therefore refused.
bool AccountServer::authorised(const httplib::Request &req) const
{
    const std::string token = req.get_header_value("access-token");
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_sessions.find(token);
    return !token.empty() && it != m_sessions.end() && it->second.first == req.get_header_value("client")
        && it->second.second == req.get_header_value("uid");
}

// Handlers that need a session call this before looking at anything else, so a request without one
// gets 401 even if its body is malformed too.
bool AccountServer::refuseUnlessSignedIn(const httplib::Request &req, httplib::Response &res)
{
    if (authorised(req))
        return false;
    sendJson(res, 401, message(false, "You need to sign in or sign up before continuing."));
    return true;
}

void AccountServer::installRoutes(httplib::SSLServer &server)
{
    using Handler = void (AccountServer::*)(const httplib::Request &, httplib::Response &);
    // Turns a member function into a route callback with the fixed order of record, fault,
    // handler. A new route has to go through it, or its requests will be neither recorded nor
    // subject to the faults.
    auto wrap = [this](Handler handler) {
        return [this, handler](const httplib::Request &req, httplib::Response &res) {
            record(req);
            if (!applyFault(req, res))
                (this->*handler)(req, res);
        };
    };
    server.Post("/api/users/sign_in", wrap(&AccountServer::handleSignIn));
    server.Get("/api/users/profile", wrap(&AccountServer::handleProfile));
    server.Post("/api/users/password", wrap(&AccountServer::handleResetPassword));
    server.Put("/api/users/password", wrap(&AccountServer::handleChangePassword));
    server.Put("/api/users", wrap(&AccountServer::handleUpdateUser));
    server.Post("/api/users/avatar", wrap(&AccountServer::handleAvatarUpload));
    // The bracketed digits reach the handler as matches[1]: "/avatars/17.png" gives "17".
    server.Get(R"(/avatars/(\d+)\.png)", wrap(&AccountServer::handleAvatarDownload));
    // Only for requests no route took; answers streamed in pieces have an
    // empty body too and must be left alone.
    server.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (res.body.empty() && !res.content_provider_)
            res.set_content(message(false, "Not found"), jsonType);
    });
}

void AccountServer::handleSignIn(const httplib::Request &req, httplib::Response &res)
{
    if (!isForm(req))
        return sendJson(res, 415, message(false, "Unsupported content type"));
    const auto form = parseForm(req.body);
    const std::string *email = formValue(form, "email");
    const std::string *password = formValue(form, "password");

    // An empty refusal stands for success further down. Checking the credentials and opening the
    // session happen under one lock, so the account cannot change in between.
    std::string refusal;
    Session session;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Tested before the credentials, so with this fault even the right e-mail and password are
        // refused.
        if (m_fault == Fault::RefusalWithLink) {
            refusal = m_refusalMessage.empty()
                ? "Your market data subscription needs a signed exchange agreement. Sign it at "
                      + ("https://" + m_host + ":" + std::to_string(m_port) + "/agreement?user=17")
                      + " and then sign in again."
                : m_refusalMessage;
        } else if (!email || !password || *email != m_account.email || *password != m_account.password) {
            refusal = "Invalid login credentials. Please try again.";
        } else {
            session = openSessionLocked();
        }
    }
    if (!refusal.empty())
        return sendJson(res, 401, message(false, refusal));
    // The session travels in the response headers, not in the JSON body; the client sends these
    // values back as "access-token", "client" and "uid".
    res.set_header("Access-Token", session.accessToken);
    res.set_header("Client", session.client);
    res.set_header("Uid", session.uid);
    res.set_header("Token-Type", "Bearer");
    sendJson(res, 200, message(true, "Signed in successfully."));
}

void AccountServer::handleProfile(const httplib::Request &req, httplib::Response &res)
{
    if (refuseUnlessSignedIn(req, res))
        return;
    std::optional<std::string> verbatim;
    QJsonObject profile;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The override and the account are copied under one lock, and the reply is built after it
        // is released. An override is sent exactly as given, without being parsed, so it may be
        // invalid JSON.
        verbatim = m_profileReply;
        const Account &a = m_account;
        profile = {
            {"success", true},
            {"id", a.id},
            {"email", QString::fromStdString(a.email)},
            {"firstName", QString::fromStdString(a.firstName)},
            {"lastName", QString::fromStdString(a.lastName)},
            {"occupation", QString::fromStdString(a.occupation)},
            {"company", QString::fromStdString(a.company)},
            {"country", QString::fromStdString(a.country)},
            {"state", QString::fromStdString(a.state)},
            {"city", QString::fromStdString(a.city)},
            {"twitter_screenname", QString::fromStdString(a.twitterScreenName)},
            {"nickname", optionalString(a.nickname)},
            {"tos_agreement", a.tosAccepted},
            {"avatar", optionalString(a.avatar)},
        };
    }
    sendJson(res, 200, verbatim ? *verbatim : json(profile));
}

// Needs no session. It only answers whether the address belongs to the account; no mail is sent
// and the password stays as it is.
void AccountServer::handleResetPassword(const httplib::Request &req, httplib::Response &res)
{
    if (!isForm(req))
        return sendJson(res, 415, message(false, "Unsupported content type"));
    const auto form = parseForm(req.body);
    const std::string *email = formValue(form, "email");
    bool known;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The null test comes first because the field may be missing. The reply for a missing or
        // empty address is chosen before the one for an unknown address, which reads the pointer.
        known = email && *email == m_account.email;
    }
    if (!email || email->empty())
        return sendJson(res, 422, message(false, "You must provide an email address"));
    if (!known)
        return sendJson(res, 404, message(false, "Unable to find user with email '" + *email + "'"));
    sendJson(res, 200, message(true, "An email has been sent to '" + *email + "' containing instructions for "
                                         "resetting your password."));
}

void AccountServer::handleChangePassword(const httplib::Request &req, httplib::Response &res)
{
    if (refuseUnlessSignedIn(req, res))
        return;
    if (!isForm(req))
        return sendJson(res, 415, message(false, "Unsupported content type"));
    const auto form = parseForm(req.body);
    const std::string *password = formValue(form, "password");
    // Measures the decoded value: "a%2Bbcde" is eight characters in the body but "a+bcde", six,
    // here, and passes.
    if (!password || password->size() < 6)
        return sendJson(res, 422, message(false, "Password is too short (minimum is 6 characters)"));
    if (takePlannedFailure(req, res))
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Existing sessions are untouched, so the client stays signed in; the new password counts
        // from the next sign-in.
        m_account.password = *password;
    }
    sendJson(res, 200, message(true, "Your password has been successfully updated."));
}

// Serves two kinds of request on one route. A form with "tos_agreement" changes only that flag and
// its other fields are ignored; any other form must carry the complete profile.
void AccountServer::handleUpdateUser(const httplib::Request &req, httplib::Response &res)
{
    if (refuseUnlessSignedIn(req, res))
        return;
    if (!isForm(req))
        return sendJson(res, 415, message(false, "Unsupported content type"));
    const auto form = parseForm(req.body);

    if (const std::string *tos = formValue(form, "tos_agreement")) {
        if (takePlannedFailure(req, res))
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Only the exact text "true" sets the flag; any other value clears it.
            m_account.tosAccepted = *tos == "true";
        }
        return sendJson(res, 200, message(true, "Terms of service accepted."));
    }

    static const char *fields[] = {"first_name", "last_name", "occupation", "company", "country",
                                   "state", "city", "twitter_screenname", "nickname"};
    // Checks presence only, so an empty value is accepted and clears that field. Every name read
    // through formValue() below must be in this list, since those results are dereferenced without
    // a further test.
    for (const char *field : fields) {
        if (!formValue(form, field))
            return sendJson(res, 422, message(false, std::string("Missing field ") + field));
    }
    if (takePlannedFailure(req, res))
        return;
    const std::string nickname = *formValue(form, "nickname");
    std::string refusal;
    {
        // The nickname rules and the changes share one lock and one decision: a refused nickname
        // leaves all the other fields unchanged as well.
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::string own = "User_" + std::to_string(m_account.id);
        if (m_takenNicknames.count(nickname)) {
            refusal = "Nickname has already been taken";
        } else if (startsWith(lower(nickname), "user_") && nickname != own) {
            refusal = "Nickname is reserved";
        } else {
            Account &a = m_account;
            a.firstName = *formValue(form, "first_name");
            a.lastName = *formValue(form, "last_name");
            a.occupation = *formValue(form, "occupation");
            a.company = *formValue(form, "company");
            a.country = *formValue(form, "country");
            a.state = *formValue(form, "state");
            a.city = *formValue(form, "city");
            a.twitterScreenName = *formValue(form, "twitter_screenname");
            // Keeping the server-made nickname leaves it unset, as before.
            if (nickname != own || a.nickname)
                a.nickname = nickname;
        }
    }
    if (!refusal.empty())
        return sendJson(res, 422, message(false, refusal));
    sendJson(res, 200, message(true, "Your profile has been updated."));
}

void AccountServer::handleAvatarUpload(const httplib::Request &req, httplib::Response &res)
{
    if (refuseUnlessSignedIn(req, res))
        return;
    if (!req.is_multipart_form_data() || !req.has_file("file"))
        return sendJson(res, 422, message(false, "No picture was sent"));
    const auto file = req.get_file_value("file");
    // The length is that of the eight-byte signature every PNG file starts with. Only these bytes
    // and the declared type are checked; the rest of the picture is stored without being decoded.
    static const std::string pngSignature("\x89PNG\r\n\x1a\n", 8);
    if (file.content_type != "image/png" || !startsWith(file.content, pngSignature))
        return sendJson(res, 422, message(false, "The picture must be a PNG image"));
    if (takePlannedFailure(req, res))
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_avatarPng = file.content;
        // Points the profile back at this server's picture, in case the account had no avatar or
        // one at another address.
        m_account.avatar = std::string(avatarPath);
    }
    sendJson(res, 200, message(true, "Your picture has been updated."));
}

// Needs no session, so a client can load the picture as a plain image address.
void AccountServer::handleAvatarDownload(const httplib::Request &req, httplib::Response &res)
{
    std::string png;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The id is compared as text, so "017" does not match 17.
        if (req.matches.size() < 2 || req.matches[1] != std::to_string(m_account.id)) {
            res.status = 404;
            // Set directly rather than through sendJson(), which would lock m_mutex a second time
            // on this thread.
            res.set_content(message(false, "Not found"), jsonType);
            return;
        }
        // Copied so that an upload on another thread can replace the picture while this one is
        // being sent.
        png = m_avatarPng;
    }
    res.status = 200;
    res.set_content(png, "image/png");
}
