#pragma once

// What the price-history and trades tests share: a data layer that sends
// through the real MarketDataProvider (so every request goes over HTTP to the
// local quote proxy) with a store and a holiday list of its own, a clock that
// stands at any New York instant, and vendor answers built in the test.

#include <QtTest>

#include <gzip.h>
#include <historyfeed.h>
#include <listingdatastore.h>
#include <marketdata.h>
#include <marketdataprovider.h>
#include <quoteproxyserver.h>
#include <requestdispatcher.h>
#include <simplelistingfieldenum.h>
#include <timezone.h>
#include <unzipper.h>
#include <utilities.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>

#include <functional>

#include "../feeds/logcapture.h"
#include "../feeds/quoteproxysetup.h"

namespace HistoryTest {

constexpr int longWait = 30000;

inline QTimeZone newYork()
{
    return MarketData::marketTimeZone();
}

inline qint64 nyMs(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, newYork()).toMSecsSinceEpoch();
}

// As the vendor writes it: ASCII digits whatever the locale.
inline QString nyText(qint64 ms)
{
    return QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(ms, newYork()), QStringLiteral("yyyy-MM-ddThh:mm:ss"));
}

// ---- The market clock, standing still at a chosen instant.

struct Clock
{
    static inline QDateTime instant;
    static QDateTime now() { return instant.toLocalTime(); }

    // Sets the clock to a New York wall time and recomputes the offsets, as
    // a start-up at that instant would.
    static void setNewYork(const QDate &date, const QTime &time)
    {
        instant = QDateTime(date, time, newYork()).toUTC();
        TimeZone::setClock(&Clock::now);
        TimeZone::init();
    }
    static void reset()
    {
        TimeZone::setClock(nullptr);
        TimeZone::init();
    }
};

// ---- A data layer for the requests under test.

class Dispatcher : public RequestDispatcher
{
public:
    Dispatcher()
        : store(nullptr)
    {
    }

    void sendRequest(MarketDataRequest *request) override
    {
        sent.append(request);
        provider.sendRequest(request);
    }
    ListingDatastore *listingDatastore() const override { return const_cast<ListingDatastore *>(&store); }
    bool isMarketClosed(const QDate &date) const override
    {
        const int day = date.dayOfWeek();
        return day == Qt::Saturday || day == Qt::Sunday || holidays.contains(date);
    }

    void addListing(int id, const QString &symbol)
    {
        store.setValues({{SimpleListingFieldEnum::eSymbol, symbol}}, ListingId(id), ListingDatastore::Today);
    }

    MarketDataProvider provider{MarketDataProvider::WithoutStartUp};
    ListingDatastore store;
    QList<QDate> holidays;
    QList<QPointer<MarketDataRequest>> sent;
};

// Points the server configuration at the proxy: the requests find it there.
using QuoteProxySetup::useProxy;

// Waits until an object has been deleted (a compound after reporting, a
// request after the dispatcher disposed of it).
inline bool waitUntilGone(const QPointer<QObject> &object, int timeout = longWait)
{
    return QTest::qWaitFor([&object] { return object.isNull(); }, timeout);
}

// ---- Vendor answers.

inline QByteArray gzip(const QByteArray &data)
{
    return Gzip::compress(data);
}

// A gzip body of about 65 KiB that would inflate to one byte over the
// inflater's cap.
inline const QByteArray &compressionBomb()
{
    static const QByteArray bomb = Gzip::bomb(qint64(Unzipper::MaxOutputSize) + 1);
    return bomb;
}

// A body of a reply table as the vendor sends it: compressed, except the
// bomb, which already is.
inline QByteArray asSent(const QByteArray &body)
{
    return body == compressionBomb() ? body : gzip(body);
}

// The inflater's one line for a body it refused.
inline int bombRefusals()
{
    return LogCapture::texts(QtWarningMsg).filter(QStringLiteral("inflates to more than")).size();
}

inline QString itemValue(const QuoteProxyServer::QueryItems &items, const QString &key)
{
    return QuoteProxyServer::queryValue(items, key);
}

inline QuoteProxyServer::MethodHandler fixedBody(const QByteArray &body)
{
    return QuoteProxyServer::fixedAnswer(body);
}

inline QuoteProxyServer::Reply compressed(const QJsonObject &object)
{
    QuoteProxyServer::Reply reply;
    reply.body = gzip(QJsonDocument(object).toJson(QJsonDocument::Compact));
    return reply;
}

struct Bar
{
    qint64 time = 0;
    float open = 0;
    float high = 0;
    float low = 0;
    float close = 0;
    qint64 volume = 0;
};

// The vendor's reply shapes, newest first.
inline QJsonObject dailyReply(const QVector<Bar> &ascending)
{
    QJsonArray elements;
    for (int i = ascending.size() - 1; i >= 0; --i) {
        const Bar &bar = ascending.at(i);
        elements.append(QJsonObject{
            {QStringLiteral("date"), QDateTime::fromMSecsSinceEpoch(bar.time, newYork()).date().toString(Qt::ISODate)},
            {QStringLiteral("open"), bar.open},
            {QStringLiteral("high"), bar.high},
            {QStringLiteral("low"), bar.low},
            {QStringLiteral("close"), bar.close},
            {QStringLiteral("sharevolume"), double(bar.volume)}});
    }
    return QJsonObject{{QStringLiteral("results"),
                        QJsonObject{{QStringLiteral("history"),
                                     QJsonArray{QJsonObject{{QStringLiteral("eoddata"), elements}}}}}}};
}

inline QJsonObject intervalReply(const QVector<Bar> &ascending)
{
    QJsonArray elements;
    for (int i = ascending.size() - 1; i >= 0; --i) {
        const Bar &bar = ascending.at(i);
        elements.append(QJsonObject{{QStringLiteral("startdatetime"), nyText(bar.time)},
                                    {QStringLiteral("open"), bar.open},
                                    {QStringLiteral("high"), bar.high},
                                    {QStringLiteral("low"), bar.low},
                                    {QStringLiteral("close"), bar.close},
                                    {QStringLiteral("sharevolume"), double(bar.volume)}});
    }
    return QJsonObject{{QStringLiteral("results"),
                        QJsonObject{{QStringLiteral("intraday"),
                                     QJsonArray{QJsonObject{{QStringLiteral("interval"), elements}}}}}}};
}

// A vendor whose every open day has a bar at every step of the regular
// session (09:30 to 16:00), or one daily bar, up to `until`. A bar's close is
// its index in the whole calendar, so tests can tell bars apart.
struct ScriptedVendor
{
    std::function<bool(const QDate &)> isOpen;
    qint64 until = std::numeric_limits<qint64>::max();
    // Only the bars from this New York time of day on (intraday).
    QTime firstBarTime = QTime(9, 30);

    QVector<Bar> intraday(const QDate &start, const QDate &end, int minutes) const
    {
        QVector<Bar> bars;
        for (QDate d = start; d <= end; d = d.addDays(1)) {
            if (!isOpen(d))
                continue;
            for (QTime t(9, 30); t < QTime(16, 0) && t >= QTime(9, 30); t = t.addSecs(60 * minutes)) {
                const qint64 time = nyMs(d, t);
                if (time >= until)
                    break;
                if (t < firstBarTime)
                    continue;
                bars.append(Bar{time, 10, 11, 9, float(d.toJulianDay() % 1000) + float(t.msecsSinceStartOfDay()) / 1e8f,
                                100});
            }
        }
        return bars;
    }

    QVector<Bar> daily(const QDate &start, const QDate &end) const
    {
        QVector<Bar> bars;
        for (QDate d = start; d <= end; d = d.addDays(1)) {
            if (isOpen(d) && nyMs(d, QTime(9, 30)) < until)
                bars.append(Bar{nyMs(d, QTime(0, 0)), 10, 11, 9, float(d.toJulianDay() % 100000), 1000});
        }
        return bars;
    }

    QuoteProxyServer::MethodHandler intervalsHandler() const
    {
        ScriptedVendor self = *this;
        return [self](const QuoteProxyServer::QueryItems &items) {
            const QDate start = QDate::fromString(itemValue(items, QStringLiteral("start")), Qt::ISODate);
            const QDate end = QDate::fromString(itemValue(items, QStringLiteral("end")), Qt::ISODate);
            const int minutes = itemValue(items, QStringLiteral("interval")).toInt();
            return compressed(intervalReply(self.intraday(start, end, minutes)));
        };
    }

    QuoteProxyServer::MethodHandler dailyHandler() const
    {
        ScriptedVendor self = *this;
        return [self](const QuoteProxyServer::QueryItems &items) {
            const QDate start = QDate::fromString(itemValue(items, QStringLiteral("start")), Qt::ISODate);
            const QDate end = QDate::fromString(itemValue(items, QStringLiteral("end")), Qt::ISODate);
            return compressed(dailyReply(self.daily(start, end)));
        };
    }
};

// A vendor open when the dispatcher's market is, with bars up to the clock's
// instant. The holidays are copied: the proxy answers on a thread of its own.
inline ScriptedVendor vendorFor(const Dispatcher &dispatcher)
{
    ScriptedVendor v;
    const QList<QDate> holidays = dispatcher.holidays;
    v.isOpen = [holidays](const QDate &d) { return d.dayOfWeek() <= 5 && !holidays.contains(d); };
    v.until = Clock::instant.toMSecsSinceEpoch();
    return v;
}

// The proxy's intraday and daily bar methods answered by the vendor.
inline void serveBars(QuoteProxyServer &server, const ScriptedVendor &vendor)
{
    server.setVendorMethod(HistoryFeed::INTERVALS, vendor.intervalsHandler());
    server.setVendorMethod(HistoryFeed::FULL_HISTORY, vendor.dailyHandler());
}

// The vendor requests the proxy received, with the route's items left off.
inline QList<QuoteProxyServer::QueryItems> vendorQueries(const QuoteProxyServer &server)
{
    QList<QuoteProxyServer::QueryItems> result;
    for (const auto &request : server.receivedRequests()) {
        if (request.path != QuoteProxyServer::SERVLET_PATH || itemValue(request.queryItems, QStringLiteral("mtd")).isEmpty())
            continue;
        QuoteProxyServer::QueryItems items = request.queryItems;
        if (items.size() >= 2)
            items = items.mid(0, items.size() - 2);
        result.append(items);
    }
    return result;
}

} // namespace HistoryTest
