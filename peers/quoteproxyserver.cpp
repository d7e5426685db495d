/*
 * Answers HTTP GETs on loopback from data and settings that can be changed while it runs. listen()
 * starts the server on its own thread; a request enters handle(), which logs it and takes its
 * fault under m_mutex, has a plain Reply built by the servlet, the server list, the map echo or
 * the ContentService, and passes both to send(), which applies the fault and then compresses.
 * m_mutex guards the log, the faults, the stall state and the canned answers, and is released
 * before a method handler or the content service runs. stop() has to wake the workers waiting in
 * stall() before it joins the server thread.
 */
#include "quoteproxyserver.h"

#include "builtinlistingdirectory.h"
#include "contentservice.h"
#include "gzip.h"
#include "marketcontent.h"
#include "syntheticmarket.h"
#include "syntheticmarketdirectory.h"

#include <qm.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTimeZone>
#include <QUrlQuery>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

const QString QuoteProxyServer::SERVLET_PATH = QStringLiteral("/quoteServer/quoteServlet");
const QString QuoteProxyServer::SERVER_LIST_PATH = QStringLiteral("/servers_2.1.json");
const QString QuoteProxyServer::MAP_PATH = QStringLiteral("/map");

namespace {
const char *const host = "127.0.0.1";
// A stalled answer never outlives this, so a forgotten stall cannot keep a
// worker thread (and the server's shutdown) waiting for ever.
constexpr auto longestStall = std::chrono::minutes(5);

// Status 200 and the JSON content type come from the defaults of Reply, so the body is all there
// is to fill in.
QuoteProxyServer::Reply jsonReply(const QJsonObject &object)
{
    QuoteProxyServer::Reply reply;
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

// The message goes out as {"error":"unknown method"}. Such a reply still passes through send(), so
// a fault taken for the request applies to it as well.
QuoteProxyServer::Reply errorReply(int status, const QString &message)
{
    QuoteProxyServer::Reply reply = jsonReply(QJsonObject{{QStringLiteral("error"), message}});
    reply.status = status;
    return reply;
}

// Reads the raw target because httplib keeps its own parsed parameters in a multimap sorted by
// key, which would lose the order servletReply() checks and the request log reports.
QuoteProxyServer::QueryItems parseQuery(const std::string &target)
{
    const auto mark = target.find('?');
    if (mark == std::string::npos)
        return {};
    // With the mark as the last character this points at the string's terminator, which gives an
    // empty query.
    const QUrlQuery query(QString::fromUtf8(target.c_str() + mark + 1));
    return query.queryItems(QUrl::FullyDecoded);
}

// queryValue() stops at the first match, so this is how servletReply() notices a repeated item.
int countOf(const QuoteProxyServer::QueryItems &items, const QString &key)
{
    int count = 0;
    for (const auto &item : items)
        count += item.first == key ? 1 : 0;
    return count;
}
}

// An item that is present with an empty value and one that is missing both come back empty; use
// countOf() where the difference matters.
QString QuoteProxyServer::queryValue(const QueryItems &items, const QString &key)
{
    for (const auto &item : items) {
        if (item.first == key)
            return item.second;
    }
    return QString();
}

// The handler owns its Reply and returns a copy on each call, so what send() does to one answer
// does not show in the next.
QuoteProxyServer::MethodHandler QuoteProxyServer::fixedAnswer(const QByteArray &body, bool gzip,
                                                             const QByteArray &contentType)
{
    Reply reply;
    reply.contentType = contentType;
    reply.body = body;
    reply.gzip = gzip;
    return [reply](const QueryItems &) { return reply; };
}

QuoteProxyServer::QuoteProxyServer()
    : m_content(std::make_unique<ContentService>())
{
    // Content from the start, so the research methods have listings to answer for before
    // serveMarket() or setMarketContent() is called.
    m_content->setContent(std::make_shared<MarketContent>(BuiltInListingDirectory()));
}

QuoteProxyServer::~QuoteProxyServer()
{
    // A std::thread destroyed while still joinable ends the process, so the server thread is
    // joined here.
    stop();
}

// The port is bound on the calling thread, so a port already taken shows up here as false. On true
// the accept loop is running and port() is final until stop().
bool QuoteProxyServer::listen(quint16 port)
{
    if (m_server)
        return false;
    // stop() leaves the flag set; without this reset a Stall after a restart would return at once.
    m_stopping = false;
    m_server = std::make_unique<httplib::Server>();
    // An idle keep-alive connection holds a worker until this runs out, and
    // stop() waits for the workers.
    m_server->set_keep_alive_timeout(1);
    // A reply goes out as its headers and then its body: with Nagle's
    // algorithm on, the body waits for the client's delayed acknowledgement
    // of the headers, some 40 ms on every reply.
    m_server->set_tcp_nodelay(true);
    // One catch-all route, so that handle() sees and logs unknown paths too, and chooses by path
    // itself.
    m_server->Get(".*", [this](const httplib::Request &request, httplib::Response &response) {
        handle(request, response);
    });

    // bind_to_any_port() returns the port, or a negative number on failure, while bind_to_port()
    // returns a bool. Mapping the latter's false to -1 lets one check cover both.
    int bound = port;
    if (port == 0)
        bound = m_server->bind_to_any_port(host);
    else if (!m_server->bind_to_port(host, port))
        bound = -1;
    if (bound <= 0) {
        m_server.reset();
        return false;
    }
    m_port = static_cast<quint16>(bound);
    // Tells the wait below that listen_after_bind() has returned. If the accept loop ends at once,
    // is_running() may never be seen true, and the wait would spin for ever without this flag.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    m_thread = std::thread([server = m_server.get(), ended] {
        server->listen_after_bind();
        *ended = true;
    });
    // stop() only reaches a server whose accept loop has begun.
    while (!m_server->is_running() && !*ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The thread works through a plain pointer to the server, so it is joined before the server is
    // destroyed.
    if (*ended) {
        m_thread.join();
        m_server.reset();
        m_port = 0;
        return false;
    }
    return true;
}

// Does nothing when not listening, so it may be called twice, and the destructor may call it after
// an explicit stop. Afterwards listen() can be called again.
void QuoteProxyServer::stop()
{
    if (!m_server)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex so that a worker in stall() cannot test the flag, miss the
        // notification and then go to sleep.
        m_stopping = true;
    }
    // This comes before the join: a worker still in stall() would otherwise hold up the shutdown
    // until its time limit.
    m_stallReleased.notify_all();
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    m_server.reset();
    m_port = 0;
}

quint16 QuoteProxyServer::port() const
{
    return m_port;
}

QString QuoteProxyServer::hostAndPort() const
{
    return QStringLiteral("%1:%2").arg(QLatin1String(host)).arg(m_port);
}

QString QuoteProxyServer::baseUrl() const
{
    return QStringLiteral("http://") + hostAndPort();
}

QString QuoteProxyServer::servletUrl() const
{
    return baseUrl() + SERVLET_PATH;
}

QString QuoteProxyServer::serverListUrl() const
{
    return baseUrl() + SERVER_LIST_PATH;
}

QString QuoteProxyServer::mapUrl() const
{
    return baseUrl() + MAP_PATH;
}

// Everything is read from the market before m_mutex is taken for the final inserts, so requests
// are not held up while the content is being made.
void QuoteProxyServer::serveMarket(const SyntheticMarket &market)
{
    // For a market day in 2024 the loop gathers the holidays of 2023, 2024 and 2025.
    const QDate today = market.today();
    QList<QDate> holidays;
    for (int year = today.year() - 1; year <= today.year() + 1; ++year)
        holidays += SyntheticMarket::holidays(year);

    // Reports on the market's day count in both windows: a report after the
    // close is still ahead.
    auto reportingWithin = [&market, &today](int days) {
        // Day 0 is the market's own day and the last day counts too, so an argument of 1 covers
        // two calendar days and 3 covers four.
        QStringList symbols;
        for (int day = 0; day <= days; ++day)
            symbols += market.symbolsWithEarnings(today.addDays(day));
        return symbols;
    };
    // For a market on the 10th, the 24-hour list holds the reports of the 10th and 11th, and the
    // 72-hour list those of the 10th to the 13th.
    const QStringList within24 = reportingWithin(1);
    const QStringList within72 = reportingWithin(3);

    // News, profiles, statistics and filings of the same listings, with the
    // moves of the market's recent sessions.
    m_content->setContent(std::make_shared<MarketContent>(SyntheticMarketDirectory(market)));
    // The calendar counts the reports the market itself schedules, a year
    // either side of its day.
    const QDate earningsFrom = today.addDays(-370);
    // 370 is more than the 366 days of a leap year, so a full year on either side is covered with
    // a few days to spare.
    const QDate earningsTo = today.addDays(370);
    m_content->setEarningsCounts(market.earningsCounts(earningsFrom, earningsTo), earningsFrom, earningsTo);
    // The content's present is the market's.
    m_content->setClock(market.clock());

    std::lock_guard<std::mutex> lock(m_mutex);
    m_holidays = holidays;
    m_earnings.insert(24, within24);
    m_earnings.insert(72, within72);
}

void QuoteProxyServer::setHolidays(const QList<QDate> &holidays)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_holidays = holidays;
}

// Replaces the list stored for that window. earningsReply() looks up 24 and 72, so a list under
// another number is kept but not served.
void QuoteProxyServer::setSymbolsWithEarnings(int withinHours, const QStringList &symbols)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_earnings.insert(withinHours, symbols);
}

void QuoteProxyServer::setServerList(const QMap<QString, QString> &servers)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_servers = servers;
    // A null body makes serverListReply() build the document from the keys again; otherwise a raw
    // body set earlier would hide the new list.
    m_serverListBody = QByteArray();
}

// Null and empty differ here: QByteArray() brings the keys back, while QByteArray("") is served as
// an empty document.
void QuoteProxyServer::setServerListBody(const QByteArray &body)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_serverListBody = body;
}

// servletReply() looks in this table before its built-in answers and the content service. It
// copies the handler out, so a request already being answered finishes with the old one.
void QuoteProxyServer::setProxyMethod(const QString &method, MethodHandler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (handler)
        m_proxyMethods.insert(method, std::move(handler));
    else
        m_proxyMethods.remove(method);
}

// A table apart from the proxy's own: a name registered here is found through "mtd" and not
// through "method" or "action".
void QuoteProxyServer::setVendorMethod(const QString &mtd, MethodHandler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (handler)
        m_vendorMethods.insert(mtd, std::move(handler));
    else
        m_vendorMethods.remove(mtd);
}

// Dates keep the order they were set in, as {"holidays":["2024-12-25"]}. The C locale keeps the
// digits independent of the system's language.
QuoteProxyServer::Reply QuoteProxyServer::holidaysReply()
{
    QJsonArray dates;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const QDate &date : qAsConst(m_holidays))
            dates.append(QLocale::c().toString(date, QStringLiteral("yyyy-MM-dd")));
    }
    return jsonReply(QJsonObject{{QStringLiteral("holidays"), dates}});
}

// The value is compared as text, so "024" is refused and toInt() cannot fail. A window with no
// list stored answers {"results":[]}.
QuoteProxyServer::Reply QuoteProxyServer::earningsReply(const QueryItems &items)
{
    const QString filling = QuoteProxyServer::queryValue(items, QStringLiteral("filling"));
    if (filling != QLatin1String("24") && filling != QLatin1String("72"))
        return errorReply(400, QStringLiteral("filling must be 24 or 72"));
    QStringList symbols;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        symbols = m_earnings.value(filling.toInt());
    }
    return jsonReply(QJsonObject{{QStringLiteral("results"), QJsonArray::fromStringList(symbols)}});
}

// A null pointer is ignored and the content in place stays.
void QuoteProxyServer::setMarketContent(std::shared_ptr<const MarketContent> content)
{
    if (content)
        m_content->setContent(std::move(content));
}

std::shared_ptr<const MarketContent> QuoteProxyServer::marketContent() const
{
    return m_content->content();
}

void QuoteProxyServer::setContentClock(std::function<QDateTime()> clock)
{
    m_content->setClock(std::move(clock));
}

void QuoteProxyServer::setNewsImageHost(const QString &host)
{
    m_content->setNewsImageHost(host);
}

// Replaces the method's earlier fault together with what was left of its count. The name is
// matched against the request's "mtd", else its "method", else its "action"; a count of 0 has no
// effect.
void QuoteProxyServer::setMethodFault(const QString &method, Fault fault, int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_methodFaults.insert(method, {fault, count});
}

// Affects requests still to come. One already waiting in stall() has taken its fault and goes on
// waiting.
void QuoteProxyServer::clearFaults()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_servletFault = {};
    m_serverListFault = {};
    m_methodFaults.clear();
}

void QuoteProxyServer::setFault(Fault fault, int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_servletFault = {fault, count};
}

void QuoteProxyServer::setTricklePause(int milliseconds)
{
    // Atomic rather than guarded, since send() reads it without m_mutex. A trickle under way keeps
    // the pause it started with.
    m_tricklePauseMs = milliseconds;
}

void QuoteProxyServer::setServerListFault(Fault fault, int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_serverListFault = {fault, count};
}

// Raising a number, rather than setting a flag, frees the requests that wait now and needs no
// resetting: a later stall remembers the new number and waits for the next call.
void QuoteProxyServer::releaseStalled()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_stallGeneration;
    }
    m_stallReleased.notify_all();
}

// Lets a caller wait until a request has really reached its stall before releasing it.
int QuoteProxyServer::stalledCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stalled;
}

QList<QuoteProxyServer::ReceivedRequest> QuoteProxyServer::receivedRequests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

void QuoteProxyServer::clearReceivedRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received.clear();
}

// The caller must hold m_mutex, as the count is changed in place. A count of 2 yields the fault
// twice, reaches 0 and then gives None; a negative count is not lowered and so never runs out.
QuoteProxyServer::Fault QuoteProxyServer::takeFault(FaultState &state)
{
    if (state.fault == Fault::None || state.remaining == 0)
        return Fault::None;
    if (state.remaining > 0)
        --state.remaining;
    return state.fault;
}

// Runs on a worker thread of the server, possibly several at once. The request is logged before
// its answer is made, so a stalled or broken one is already in receivedRequests().
void QuoteProxyServer::handle(const httplib::Request &request, httplib::Response &response)
{
    const QString path = QString::fromStdString(request.path);
    const QueryItems items = parseQuery(request.target);

    Fault fault = Fault::None;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.append({path, items});
        if (path == SERVLET_PATH) {
            // "mtd" comes first because a forwarded request also carries method=proxy: for
            // mtd=getNewsCache&method=proxy the fault is looked up under "getNewsCache", not
            // "proxy".
            QString method = QuoteProxyServer::queryValue(items, QStringLiteral("mtd"));
            if (method.isEmpty())
                method = QuoteProxyServer::queryValue(items, QStringLiteral("method"));
            if (method.isEmpty())
                method = QuoteProxyServer::queryValue(items, QStringLiteral("action"));
            const auto methodFault = m_methodFaults.find(method);
            if (methodFault != m_methodFaults.end())
                fault = takeFault(*methodFault);
            // The endpoint's count is left alone when the method's fault applied. With one method
            // fault and two endpoint faults set, three requests for that method in a row fail.
            if (fault == Fault::None)
                fault = takeFault(m_servletFault);
        } else if (path == SERVER_LIST_PATH)
            fault = takeFault(m_serverListFault);
    }

    // The lock is released by now: servletReply() and serverListReply() take it themselves, and
    // std::mutex cannot be locked twice by one thread.
    Reply reply;
    if (path == SERVLET_PATH)
        reply = servletReply(items);
    else if (path == SERVER_LIST_PATH)
        reply = serverListReply();
    else if (path == MAP_PATH) {
        reply.contentType = "text/plain; charset=utf-8";
        reply.body = QuoteProxyServer::queryValue(items, QStringLiteral("q")).toUtf8();
    } else if (const auto document = m_content->document(path, baseUrl()))
        reply = *document;
    else
        reply = errorReply(404, QStringLiteral("no such path"));
    send(fault, std::move(reply), response);
}

// Checks the secret's place, number and value in that order, then finds the method. A registered
// handler wins over a built-in answer, and that over the content service; a name none of them
// knows ends in 404.
QuoteProxyServer::Reply QuoteProxyServer::servletReply(const QueryItems &items)
{
    // The workstation appends its route items after the request's own: the
    // secret is always last, preceded by method=proxy for a forwarded method.
    if (items.isEmpty() || items.last().first != QLatin1String("secret"))
        return errorReply(403, QStringLiteral("the secret must be the last query item"));
    // The last item is known to be a secret, so any count but 1 means a repeated one.
    if (countOf(items, QStringLiteral("secret")) != 1)
        return errorReply(400, QStringLiteral("more than one secret"));
    if (!isValidSecret(items.last().second))
        return errorReply(403, QStringLiteral("invalid secret"));

    // Handlers and the content service get the items without the secret; a forwarded method still
    // sees method=proxy.
    const QueryItems own = items.mid(0, items.size() - 1);
    MethodHandler handler;
    if (countOf(own, QStringLiteral("mtd")) > 0) {
        if (own.isEmpty() || own.last() != qMakePair(QStringLiteral("method"), QStringLiteral("proxy")))
            return errorReply(400, QStringLiteral("a forwarded method needs method=proxy before the secret"));
        // The last item is method=proxy, so a count of 1 rules out a second, conflicting method
        // earlier in the query.
        if (countOf(own, QStringLiteral("method")) != 1 || countOf(own, QStringLiteral("mtd")) != 1)
            return errorReply(400, QStringLiteral("exactly one mtd and one method expected"));
        const QString mtd = QuoteProxyServer::queryValue(own, QStringLiteral("mtd"));
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Copied under the lock and called after it, so a handler may call the setters of this
            // class without a deadlock.
            handler = m_vendorMethods.value(mtd);
        }
        // An empty result means that the content does not know the method, and control falls
        // through to the 404 below.
        if (!handler) {
            if (const auto reply = m_content->vendorMethod(mtd, own, baseUrl()))
                return *reply;
        }
    } else {
        // The calendar names its method an "action"; it is routed as a method.
        const int methods = countOf(own, QStringLiteral("method"));
        const int actions = countOf(own, QStringLiteral("action"));
        // Either name will do, but not both: method=a&action=b is refused, as is a query with
        // neither.
        if (methods + actions != 1)
            return errorReply(400, QStringLiteral("exactly one method expected"));
        const QString method = QuoteProxyServer::queryValue(own, methods == 1 ? QStringLiteral("method")
                                                                               : QStringLiteral("action"));
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            handler = m_proxyMethods.value(method);
        }
        if (!handler && method == QLatin1String("getHolidays"))
            return holidaysReply();
        if (!handler && method == QLatin1String("getSymbolsWithEarnings"))
            return earningsReply(own);
        if (!handler) {
            if (const auto reply = m_content->proxyMethod(method, own, baseUrl()))
                return *reply;
        }
    }
    if (!handler)
        return errorReply(404, QStringLiteral("unknown method"));
    return handler(own);
}

// Holds m_mutex while the document is built, which works because jsonReply() takes no lock.
QuoteProxyServer::Reply QuoteProxyServer::serverListReply()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_serverListBody.isNull()) {
        Reply reply;
        reply.body = m_serverListBody;
        return reply;
    }
    QJsonObject object;
    for (auto it = m_servers.cbegin(); it != m_servers.cend(); ++it)
        object.insert(it.key(), it.value());
    return jsonReply(object);
}

// ConnectionReset and Trickle stream the body and return early; the other faults alter the reply
// and leave the switch for the common compression and sending below. The Reply is a copy, so the
// changes stay with this request.
void QuoteProxyServer::send(Fault fault, Reply reply, httplib::Response &response)
{
    switch (fault) {
    case Fault::None:
        break;
    case Fault::HttpError:
        reply.status = 500;
        reply.contentType = "text/plain";
        reply.body = "Internal Server Error";
        reply.gzip = false;
        break;
    case Fault::ConnectionReset: {
        // Promise the whole body, hand over half of it and drop the connection.
        auto body = std::make_shared<std::string>(reply.body.constData(), reply.body.size());
        // Half of 0 or 1 bytes would be nothing, and the break would not fall inside the body.
        // Padding makes an empty body 16 bytes long, of which 8 are sent.
        if (body->size() < 2)
            body->append(16, ' ');
        response.status = reply.status;
        response.set_content_provider(body->size(), reply.contentType.toStdString(),
                                      [body](size_t offset, size_t, httplib::DataSink &sink) {
                                          if (offset == 0)
                                              sink.write(body->data(), body->size() / 2);
                                          // False makes httplib give up the response, so the
                                          // client is left short of the announced length.
                                          return false;
                                      });
        return;
    }
    case Fault::Stall:
        // Once released, timed out or stopped, the request gets its ordinary reply.
        stall();
        break;
    case Fault::Trickle: {
        // Compressed first, so that the pieces are cut from the bytes that really travel.
        if (reply.gzip)
            reply.body = Gzip::compress(reply.body);
        auto body = std::make_shared<std::string>(reply.body.constData(), reply.body.size());
        // Rounded up, so there are at most eight pieces: 100 bytes go as seven of 13 and one of 9.
        // The minimum of 1 keeps a piece from being empty.
        const size_t piece = std::max<size_t>(1, (body->size() + 7) / 8);
        const int pause = m_tricklePauseMs.load();
        response.status = reply.status;
        response.set_content_provider(body->size(), reply.contentType.toStdString(),
                                      [body, piece, pause](size_t offset, size_t, httplib::DataSink &sink) {
                                          // httplib calls again with a higher offset until the
                                          // whole size is written, so the pause comes before the
                                          // first piece too.
                                          std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                                          return sink.write(body->data() + offset,
                                                            std::min(piece, body->size() - offset));
                                      });
        return;
    }
    case Fault::NotJson:
        reply.status = 200;
        reply.contentType = "text/html";
        reply.body = "<html><body>Service temporarily unavailable</body></html>";
        break;
    case Fault::WrongShape:
        reply.status = 200;
        if (reply.contentType.contains("xml"))
            reply.body = "<?xml version=\"1.0\"?><error><message><![CDATA[No data available]]></message></error>";
        else
            reply.body = "[" + reply.body + "]";
        break;
    case Fault::Truncated:
        reply.status = 200;
        // Cut before compression: the client can unpack the gzip data and finds the document
        // inside it broken off.
        reply.body.truncate(reply.body.size() / 2);
        break;
    case Fault::PlainBody:
        reply.gzip = false;
        break;
    case Fault::BadNumber: {
        reply.status = 200;
        // The 7 added below is the length of count=" with its quote, so start is the first
        // character of the value: count="12" becomes count="n/a". A body without the attribute
        // goes out as it is.
        const int at = reply.body.indexOf("count=\"");
        if (at >= 0) {
            const int start = at + 7;
            const int end = reply.body.indexOf('"', start);
            // Also false when the closing quote is missing, since end is then -1, and when the
            // value is empty.
            if (end > start)
                reply.body.replace(start, end - start, "n/a");
        }
        break;
    }
    }
    if (reply.gzip)
        reply.body = Gzip::compress(reply.body);
    response.status = reply.status;
    response.set_content(reply.body.constData(), static_cast<size_t>(reply.body.size()),
                         reply.contentType.toStdString());
}

// The wait gives up m_mutex while it sleeps, so other requests and the setters carry on. The
// generation is read under the same lock, so a release cannot slip in between reading it and
// waiting.
void QuoteProxyServer::stall()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const quint64 generation = m_stallGeneration;
    ++m_stalled;
    m_stallReleased.wait_for(lock, longestStall,
                             [&] { return m_stopping || m_stallGeneration != generation; });
    --m_stalled;
}

// Accepts the token generateSecretToken() gives without a date, the one for today and the one for
// yesterday; an empty secret is refused before any comparison.
bool QuoteProxyServer::isValidSecret(const QString &secret) const
{
    if (secret.isEmpty())
        return false;
    // The day is New York's. A request sent just before midnight may arrive
    // after it, so the previous day's token still counts.
    const QDate today = QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone("America/New_York")).date();
    return secret == QM::generateSecretToken() || secret == QM::generateSecretToken(today)
        || secret == QM::generateSecretToken(today.addDays(-1));
}
