#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class SyntheticMarket;

namespace httplib {
class Server;
struct Request;
struct Response;
}

class ContentService;
class MarketContent;

// The quote proxy and the server list, over HTTP on loopback.
//
// "/quoteServer/quoteServlet" answers the proxy's own methods (named by
// "method", or by "action" for the calendar's "getEventCount") and the vendor
// methods it forwards (named by "mtd"), after checking
// the items the workstation appends to every query: "method=proxy" then
// "secret" for a forwarded method, "secret" alone for the proxy's own, and the
// secret's value against the day's token. "/servers_2.1.json" serves the server
// list. "/map" stands in for a web map service: it answers its "q" as plain
// text. The research methods (news, stories, company profiles, key statistics,
// filings) answer from a ContentService, which also serves the story and
// filing pages their links name. Every request is recorded with its query
// items in the order they came, whatever the path, so tests can check what the
// workstation sent.
//
// Fault switches make either endpoint, or one method, misbehave the way real
// servers do.
// Thread-safe: the HTTP server runs on threads of its own.
class QuoteProxyServer
{
public:
    using QueryItems = QList<QPair<QString, QString>>;

    enum class Fault {
        None,
        HttpError,       // status 500
        ConnectionReset, // the connection closes in the middle of the body
        Stall,           // no answer until releaseStalled() or stop()
        NotJson,         // a body that does not parse as JSON
        WrongShape,      // valid JSON or XML that is not the document the client expects
        Truncated,       // the reply's own body cut in half: neither JSON nor XML
        PlainBody,       // the reply's own body, uncompressed although gzip was asked
        Trickle,         // the reply's own body in eight pieces, the trickle pause before each
        BadNumber,       // the reply's first "count" attribute reads "n/a" instead of a number
    };

    struct ReceivedRequest {
        QString path;
        QueryItems queryItems;
    };

    struct Reply {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
        // Compressed with gzip on the way out (after any fault has been
        // applied to the plain body), as the client asked.
        bool gzip = false;
    };
    // Answers one method from the query items of its request.
    using MethodHandler = std::function<Reply(const QueryItems &items)>;
    // The value of the first item named key; empty when there is none.
    static QString queryValue(const QueryItems &items, const QString &key);
    // The same answer whatever the query.
    static MethodHandler fixedAnswer(const QByteArray &body, bool gzip = false,
                                     const QByteArray &contentType = "application/json");

    static const QString SERVLET_PATH;
    static const QString SERVER_LIST_PATH;
    static const QString MAP_PATH;

    QuoteProxyServer();
    ~QuoteProxyServer();
    QuoteProxyServer(const QuoteProxyServer &) = delete;
    QuoteProxyServer &operator=(const QuoteProxyServer &) = delete;

    // Listens on 127.0.0.1; port 0 lets the system choose.
    bool listen(quint16 port = 0);
    void stop();
    quint16 port() const;
    QString hostAndPort() const;
    QString baseUrl() const;
    QString servletUrl() const;
    QString serverListUrl() const;
    QString mapUrl() const;

    // Takes the holidays (of the market's year and the years either side) and
    // the symbols reporting earnings within 24 and 72 hours of the market's
    // day from the synthetic market, as they stand now, and makes the
    // research content for its listings, on the market's clock. Call it on
    // the market's thread, and again when the market starts a new day.
    void serveMarket(const SyntheticMarket &market);

    // The market data the proxy's own methods answer from.
    void setHolidays(const QList<QDate> &holidays);
    // withinHours is 24 or 72, the "filling" of "getSymbolsWithEarnings".
    void setSymbolsWithEarnings(int withinHours, const QStringList &symbols);

    // The server list: the keys and addresses it names, or a raw document
    // served as it is (a null array goes back to the keys).
    void setServerList(const QMap<QString, QString> &servers);
    void setServerListBody(const QByteArray &body);

    // Further methods, or other answers for the proxy's own ("getHolidays",
    // "getSymbolsWithEarnings"); an empty handler takes a method back out.
    void setProxyMethod(const QString &method, MethodHandler handler);
    void setVendorMethod(const QString &mtd, MethodHandler handler);

    // The research content (news, stories, company profiles, key statistics,
    // filings) and the clock it is generated for (the system clock when
    // empty). A made-up market of its own until given one.
    void setMarketContent(std::shared_ptr<const MarketContent> content);
    std::shared_ptr<const MarketContent> marketContent() const;
    void setContentClock(std::function<QDateTime()> clock);
    // The image host in the print button of story pages (the vendor's,
    // "www.quotemedia.com", unless set).
    void setNewsImageHost(const QString &host);

    // A fault applies to the next `count` requests of its endpoint, or to
    // every one while count is negative.
    void setFault(Fault fault, int count = -1);
    // The same for one method ("getNewsCache", "getFilings.xml", ...) only;
    // it comes before the endpoint's fault.
    void setMethodFault(const QString &method, Fault fault, int count = -1);
    // Every fault of both endpoints and of every method off.
    void clearFaults();
    void setServerListFault(Fault fault, int count = -1);
    void releaseStalled();
    int stalledCount() const;
    void setTricklePause(int milliseconds); // for Trickle; 100 by default

    QList<ReceivedRequest> receivedRequests() const;
    void clearReceivedRequests();

private:
    struct FaultState {
        Fault fault = Fault::None;
        int remaining = -1;
    };

    void handle(const httplib::Request &request, httplib::Response &response);
    Reply servletReply(const QueryItems &items);
    Reply serverListReply();
    Reply holidaysReply();
    Reply earningsReply(const QueryItems &items);
    Fault takeFault(FaultState &state);
    void send(Fault fault, Reply reply, httplib::Response &response);
    void stall();
    bool isValidSecret(const QString &secret) const;

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    quint16 m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_stallReleased;
    quint64 m_stallGeneration = 0;
    int m_stalled = 0;
    bool m_stopping = false;
    std::atomic<int> m_tricklePauseMs{100};

    QList<QDate> m_holidays;
    QHash<int, QStringList> m_earnings;
    QMap<QString, QString> m_servers;
    QByteArray m_serverListBody;
    QHash<QString, MethodHandler> m_proxyMethods;
    QHash<QString, MethodHandler> m_vendorMethods;
    FaultState m_servletFault;
    FaultState m_serverListFault;
    QList<ReceivedRequest> m_received;
    QHash<QString, FaultState> m_methodFaults;
    std::unique_ptr<ContentService> m_content;
};
