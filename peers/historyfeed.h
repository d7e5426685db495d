#pragma once

#include "quoteproxyserver.h"
#include "syntheticmarket.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QVector>

#include <functional>
#include <memory>

// The data vendor's price history behind the quote proxy, answered from the
// synthetic market: "getFullHistory.json" (daily bars, years back),
// "getIntervals.json" (intraday bars of any number of minutes),
// "getRecentTradesBySymbol.json" and "getHistoricTradesBySymbol.json"
// (individual trades), each listed newest first and gzip-compressed on
// "gzip=on", as the vendor does.
//
// Everything agrees with the live session: past days are the market's own
// daily bars, split into trades whose first, last, highest and lowest prices
// and total size are those of the bar (thin pre-market trading from 04:00 at
// about the open, the session from 09:30 to 16:00 with the high and the low,
// thin after-hours trading up to 20:00 ending at the close); today is the
// session as the market stood when the feed was made, split the same way over
// the part of the day that had passed (none before 04:00, all of it after
// 20:00), followed by every live trade the market announces. Intraday bars are
// those trades summed up, so a day's bars add up to its daily bar, and today's
// daily bar is the live quote's open, high, low, last and volume. Trades made
// by SyntheticMarket::generate without announcing them are not seen. When the
// market moves on to a new day, the feed does too.
//
// Thread-safe: the proxy answers on threads of its own. Make the feed on the
// market's thread; the methods stay registered (and safe to call) after the
// feed is gone, answering from what it held.
class HistoryFeed : public QObject
{
    Q_OBJECT
public:
    // Faults in the vendor's own answers. The transport's faults (HTTP
    // errors, dropped connections, stalls) are the proxy's:
    // QuoteProxyServer::setFault.
    enum class Fault {
        None,
        NaPrices,    // every fifth element from the oldest: "open" and "high" are "n/a" (prices of trades too)
        ZeroPrices,  // every fifth element from the oldest: "close" and "low" are 0 (prices of trades too)
        TextVolumes, // every fifth element from the oldest: its volume is a text
        EquityInfo,  // the daily answer's "results" also holds "equityinfo"
        InvalidJson, // a compressed body that is cut off in the middle of the JSON
        PlainBody,   // the body is not compressed, whatever "gzip" says
    };

    struct Bar
    {
        qint64 time = 0; // start of the bar, ms since the epoch
        float open = 0;
        float high = 0;
        float low = 0;
        float close = 0;
        qint64 volume = 0;
    };

    struct Trade
    {
        qint64 time = 0; // whole seconds, ms since the epoch
        float price = 0;
        qint64 size = 0;
    };

    // The current instant; the market's clock when empty.
    using Clock = std::function<QDateTime()>;

    static const QString FULL_HISTORY;
    static const QString INTERVALS;
    static const QString RECENT_TRADES;
    static const QString HISTORIC_TRADES;

    // Today's session as the market stands now, and its live trades from now
    // on. `clock` decides how much of today had traded when the market's day
    // is the clock's New York day.
    explicit HistoryFeed(SyntheticMarket *market, Clock clock = Clock(), QObject *parent = nullptr);
    ~HistoryFeed() override;

    // Registers the four vendor methods on the proxy.
    void serveOn(QuoteProxyServer &proxy);

    // A fault applies to the next `count` answers of the four methods, or to
    // every one while count is negative.
    void setFault(Fault fault, int count = -1);

    QDate today() const;
    // Oldest first. Daily bars start at New York midnight of their day.
    QVector<Bar> dailyBars(const QString &symbol, const QDate &from, const QDate &to) const;
    // Bars of `minutes` aligned to New York midnight, oldest first.
    QVector<Bar> intradayBars(const QString &symbol, const QDate &from, const QDate &to, int minutes) const;
    // Trades with from <= time <= to, oldest first.
    QVector<Trade> trades(const QString &symbol, qint64 from, qint64 to) const;

    struct State;

private:
    struct Holder;

    void onTicked(const QVector<SyntheticMarket::Event> &events);

    std::shared_ptr<Holder> m_holder;
    Clock m_clock;
};
