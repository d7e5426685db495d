#include "historyfeed.h"

#include "contentrandom.h"
#include "contentservice.h"
#include "gzip.h"
#include "jsonnumber.h"
#include "walltext.h"

#include <technicalconstants.h>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPair>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numeric>


const QString HistoryFeed::FULL_HISTORY = QStringLiteral("getFullHistory.json");
const QString HistoryFeed::INTERVALS = QStringLiteral("getIntervals.json");
const QString HistoryFeed::RECENT_TRADES = QStringLiteral("getRecentTradesBySymbol.json");
const QString HistoryFeed::HISTORIC_TRADES = QStringLiteral("getHistoricTradesBySymbol.json");

namespace {

using Reply = QuoteProxyServer::Reply;
using QueryItems = QuoteProxyServer::QueryItems;

constexpr qint64 msPerMinute = 60000;
constexpr qint64 msPerSecond = 1000;
// The most trades one day is split into: a few per minute of the session.
constexpr int maxTradesPerDay = 1560;
// How far back answers reach, and the longest span one trades answer covers.
constexpr int maxDailyYears = 40;
constexpr int maxIntradayYears = 6;
constexpr int maxTradeDays = 31;
constexpr int maxTradeLimit = 10000;
// Live trades kept per listing; older ones give way first.
constexpr int maxLiveTradesPerListing = 500000;

enum Tag : quint64 { TagTime = 101, TagTimeShape, TagPath, TagSize, TagThinTime, TagThinPath, TagThinSize };

// Thin trading: at most this many trades in either stretch.
constexpr int maxThinTrades = 40;
// Listings whose session so far is kept at hand.
constexpr int maxCachedSessions = 8;

const QTimeZone &newYork()
{
    static const QTimeZone zone(QByteArrayLiteral("America/New_York"));
    return zone;
}

qint64 atNewYork(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, newYork()).toMSecsSinceEpoch();
}

QDate newYorkDateOf(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, newYork()).date();
}

// A daily bar's New York day as the vendor writes it, "yyyy-MM-dd".
QString dayText(qint64 ms)
{
    return QLocale::c().toString(newYorkDateOf(ms), QStringLiteral("yyyy-MM-dd"));
}

// Counter-based randomness, as the market draws its own: any value can be
// drawn again from its coordinates.
using ContentRandom::mix;

quint64 hashOf(quint64 seed, quint64 a, quint64 b, quint64 c, quint64 d)
{
    return mix(seed ^ mix(a * 0x100000001B3ull ^ mix(b * 0xC2B2AE3D27D4EB4Full ^ mix(c * 0x165667B19E3779F9ull ^ mix(d)))));
}

double uniform(quint64 seed, quint64 a, quint64 b, quint64 c, quint64 d)
{
    return double(hashOf(seed, a, b, c, d) >> 11) * (1.0 / 9007199254740992.0);
}

double normal(quint64 seed, quint64 a, quint64 b, quint64 c, quint64 d)
{
    const quint64 h = hashOf(seed, a, b, c, d ^ 0x5bd1e995);
    const double sum = double(h & 0xFFFF) + double((h >> 16) & 0xFFFF) + double((h >> 32) & 0xFFFF) + double(h >> 48);
    return (sum / 65536.0 - 2.0) * 1.7320508075688772;
}

float roundToTick(double price)
{
    const double tick = price >= 1.0 ? 0.01 : 0.0001;
    return float(std::max(tick, std::round(price / tick) * tick));
}

// Prices go out with the places they were quoted in, so that the client's
// float is the market's float.
double priceValue(float price)
{
    return double(std::llround(double(price) * 10000.0)) / 10000.0;
}

QString valueOf(const QueryItems &items, const QString &key)
{
    return QuoteProxyServer::queryValue(items, key);
}

// A date of a query, "yyyy-MM-dd". The plain form the clients send is read
// by hand: QDate::fromString runs a general format parser, a noticeable
// part of a short answer. Anything else is left to it, so what it takes
// stays taken and what it refuses stays refused.
QDate queryDate(const QString &text)
{
    if (text.size() == 10 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-')) {
        int fields[3] = {0, 0, 0};
        bool digits = true;
        for (int i = 0; i < 10 && digits; ++i) {
            if (i == 4 || i == 7)
                continue;
            const ushort c = text.at(i).unicode();
            digits = c >= '0' && c <= '9';
            int &field = fields[i < 4 ? 0 : i < 7 ? 1 : 2];
            field = field * 10 + int(c - '0');
        }
        if (digits) {
            const QDate date(fields[0], fields[1], fields[2]);
            if (date.isValid())
                return date;
        }
    }
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
}

Reply errorReply(int status, const QString &message)
{
    Reply reply;
    reply.status = status;
    reply.body = QJsonDocument(QJsonObject{{QStringLiteral("error"), message}}).toJson(QJsonDocument::Compact);
    return reply;
}

bool faulted(int oldestFirstIndex)
{
    return oldestFirstIndex % 5 == 0;
}

// Bars of `minutes` aligned to New York midnight of the trades' day.
QVector<HistoryFeed::Bar> aggregate(const QVector<HistoryFeed::Trade> &trades, int minutes, qint64 dayStart)
{
    QVector<HistoryFeed::Bar> bars;
    const qint64 length = qint64(minutes) * msPerMinute;
    for (const HistoryFeed::Trade &trade : trades) {
        const qint64 start = dayStart + (trade.time - dayStart) / length * length;
        if (bars.isEmpty() || bars.last().time != start) {
            HistoryFeed::Bar bar;
            bar.time = start;
            bar.open = bar.high = bar.low = bar.close = trade.price;
            bars.append(bar);
        }
        HistoryFeed::Bar &bar = bars.last();
        bar.high = std::max(bar.high, trade.price);
        bar.low = std::min(bar.low, trade.price);
        bar.close = trade.price;
        bar.volume += trade.size;
    }
    return bars;
}

} // namespace

struct HistoryFeed::State
{
    struct Session
    {
        float open = 0;
        float high = 0;
        float low = 0;
        float last = 0;
        qint64 volume = 0;
    };

    mutable std::mutex mutex;
    // A private copy of the market for the daily history: the market itself
    // is not safe to use from the proxy's threads. Reference data is fixed
    // after construction; the daily-bar walk caches, so it is used locked.
    std::unique_ptr<SyntheticMarket> market;
    quint64 seed = 0;
    QDate todayDate;
    QVector<Session> session;
    // How far into today the session had got when the feed was made (New
    // York time of day; the day's end once it was over).
    QTime sessionAt;
    qint64 todayStart = 0;
    qint64 todayEnd = 0;
    HistoryFeed::Clock clock;
    // Guarded by the mutex.
    QHash<int, QVector<Trade>> live;
    mutable Fault fault = Fault::None;
    mutable int faultRemaining = -1;
    // Today's session so far of the listings asked for last, the latest
    // last: it is fixed for the day, and one listing switch starts each of
    // its bar and trade requests from it. Guarded by its own mutex, which
    // is never held with the other.
    mutable std::mutex sessionCacheMutex;
    mutable QVector<QPair<int, QVector<Trade>>> sessionCache;

    QDateTime now() const { return clock(); }

    int indexOf(const QString &symbol) const { return symbol.isEmpty() ? -1 : market->indexOfSymbol(symbol); }

    Fault takeFault() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (fault == Fault::None || faultRemaining == 0)
            return Fault::None;
        if (faultRemaining > 0)
            --faultRemaining;
        return fault;
    }

    // The market's daily bars of every trading day from `from` up to the day
    // before today, oldest first.
    QVector<SyntheticMarket::DailyBar> pastDailyBars(int index, const QDate &from) const
    {
        int count = 0;
        const QDate earliest = todayDate.addYears(-maxDailyYears);
        for (QDate d = SyntheticMarket::previousTradingDay(todayDate); d >= from && d >= earliest;
             d = SyntheticMarket::previousTradingDay(d))
            ++count;
        if (count == 0)
            return {};
        std::lock_guard<std::mutex> lock(mutex);
        return market->dailyBars(index, count);
    }

    // One day's trades between `start` and `end`: the first at
    // the open, the last at the close, one each at the high and the low, and
    // sizes that add up to the volume.
    QVector<Trade> synthesize(int index, const QDate &day, float open, float high, float low, float close,
                              qint64 volume, qint64 start, qint64 end) const
    {
        QVector<Trade> trades;
        if (volume <= 0 || end <= start)
            return trades;
        const SyntheticMarket::Listing &listing = market->listing(index);
        const double averageTradeSize = listing.tickSize < 0.01f ? 8000.0 : 180.0;
        const int count = int(std::min<qint64>(
            volume, std::clamp<qint64>(std::llround(double(volume) / averageTradeSize), 4, maxTradesPerDay)));
        const quint64 a = quint64(index);
        const quint64 b = quint64(day.toJulianDay());

        // Times: busier near both ends of the stretch, whole seconds.
        const qint64 span = end - start;
        QVector<qint64> times(count);
        for (int j = 0; j < count; ++j) {
            const double u = uniform(seed, a, b, quint64(j), TagTime);
            const double x = uniform(seed, a, b, quint64(j), TagTimeShape) < 0.5 ? u : (1.0 - std::cos(M_PI * u)) / 2.0;
            const qint64 offset = std::min<qint64>(span - 1, qint64(x * double(span)));
            times[j] = start + offset / msPerSecond * msPerSecond;
        }
        std::sort(times.begin(), times.end());

        // Prices: a bridge from the open to the close in log terms, kept
        // within the day's range, its extremes moved onto the high and low.
        const double sigma = listing.dailyVolatility * std::sqrt(double(span) / (6.5 * 3600000.0));
        const double step = sigma / std::sqrt(double(count));
        QVector<double> walk(count, 0.0);
        for (int j = 1; j < count; ++j)
            walk[j] = walk[j - 1] + step * normal(seed, a, b, quint64(j), TagPath);
        QVector<float> prices(count);
        const double logOpen = std::log(std::max(1e-6, double(open)));
        const double logClose = std::log(std::max(1e-6, double(close)));
        for (int j = 0; j < count; ++j) {
            const double f = count > 1 ? double(j) / double(count - 1) : 0.0;
            const double value = std::exp(logOpen + f * (logClose - logOpen) + walk[j] - f * walk[count - 1]);
            prices[j] = std::clamp(roundToTick(value), low, high);
        }
        prices[0] = open;
        prices[count - 1] = close;
        if (count >= 3) {
            const auto interiorBegin = prices.begin() + 1, interiorEnd = prices.end() - 1;
            const auto top = std::max_element(interiorBegin, interiorEnd);
            *top = high;
            if (count >= 4) {
                auto bottom = interiorBegin;
                for (auto it = interiorBegin; it != interiorEnd; ++it) {
                    if (it != top && (bottom == top || *it < *bottom))
                        bottom = it;
                }
                *bottom = low;
            }
        }

        // Sizes: uneven, at least one share each, adding up to the volume.
        QVector<double> weights(count);
        for (int j = 0; j < count; ++j)
            weights[j] = std::exp(0.7 * normal(seed, a, b, quint64(j), TagSize));
        const double totalWeight = std::accumulate(weights.cbegin(), weights.cend(), 0.0);
        QVector<qint64> sizes(count);
        qint64 assigned = 0;
        for (int j = 0; j < count; ++j) {
            sizes[j] = std::max<qint64>(1, qint64(double(volume) * weights[j] / totalWeight));
            assigned += sizes[j];
        }
        // What the rounding left over goes to the largest size; an overshoot
        // is taken back from the largest down. Mostly a little is left over
        // and one size is the largest: then the full order by size (ties as
        // the sort leaves them, which decides the trades) is not needed.
        const auto largest = std::max_element(sizes.cbegin(), sizes.cend());
        if (assigned <= volume && std::count(sizes.cbegin(), sizes.cend(), *largest) == 1) {
            sizes[int(largest - sizes.cbegin())] += volume - assigned;
        } else {
            QVector<int> bySize(count);
            std::iota(bySize.begin(), bySize.end(), 0);
            std::sort(bySize.begin(), bySize.end(), [&sizes](int x, int y) { return sizes[x] > sizes[y]; });
            if (assigned < volume)
                sizes[bySize.first()] += volume - assigned;
            for (int k = 0; assigned > volume && k < count; ++k) {
                const qint64 take = std::min(assigned - volume, sizes[bySize[k]] - 1);
                sizes[bySize[k]] -= take;
                assigned -= take;
            }
        }

        trades.resize(count);
        for (int j = 0; j < count; ++j)
            trades[j] = Trade{times[j], prices[j], sizes[j]};
        return trades;
    }

    QVector<Trade> todayTrades(int index) const
    {
        QVector<Trade> trades = sessionSoFar(index);
        {
            std::lock_guard<std::mutex> lock(mutex);
            trades += live.value(index);
        }
        std::stable_sort(trades.begin(), trades.end(), [](const Trade &x, const Trade &y) { return x.time < y.time; });
        return trades;
    }

    // Today's session so far, made once while the listing stays among the
    // last few asked for.
    QVector<Trade> sessionSoFar(int index) const
    {
        {
            std::lock_guard<std::mutex> lock(sessionCacheMutex);
            for (int i = sessionCache.size() - 1; i >= 0; --i) {
                if (sessionCache.at(i).first == index) {
                    sessionCache.append(sessionCache.takeAt(i));
                    return sessionCache.last().second;
                }
            }
        }
        QVector<Trade> trades = synthesizeSessionSoFar(index);
        std::lock_guard<std::mutex> lock(sessionCacheMutex);
        const bool cached = std::any_of(sessionCache.cbegin(), sessionCache.cend(),
                                        [index](const QPair<int, QVector<Trade>> &entry) { return entry.first == index; });
        if (!cached) {
            if (sessionCache.size() >= maxCachedSessions)
                sessionCache.removeFirst();
            sessionCache.append({index, trades});
        }
        return trades;
    }

    // Today up to where the session stood, split as a past day is: thin
    // trading at the open's price before it, the session with the day's
    // high and low, thin trading at the last price after the close.
    QVector<Trade> synthesizeSessionSoFar(int index) const
    {
        const Session &s = session.at(index);
        if (s.volume <= 0 || sessionAt <= PRE_MARKET_START_TIME)
            return {};
        const qint64 preStart = atNewYork(todayDate, PRE_MARKET_START_TIME);
        const QTime until = std::min(sessionAt, AFTER_HOURS_END_TIME);
        if (until <= TRADING_HOURS_START_TIME) {
            // Only the pre-market so far: it holds the day's range.
            return synthesize(index, todayDate, s.open, s.high, s.low, s.last, s.volume, preStart,
                              atNewYork(todayDate, until));
        }
        const double share = SyntheticMarket::volumeShare(until);
        qint64 pre = qint64(double(s.volume) * SyntheticMarket::volumeShare(TRADING_HOURS_START_TIME) / share);
        qint64 post = until > AFTER_HOURS_START_TIME
            ? qint64(double(s.volume) * (share - SyntheticMarket::volumeShare(AFTER_HOURS_START_TIME)) / share)
            : 0;
        if (pre < 2 || (until > AFTER_HOURS_START_TIME && post < 2) || s.volume - pre - post < 4)
            pre = post = 0;
        QVector<Trade> trades = thinTrades(index, todayDate, 1, s.open, s.open, s.low, s.high, pre, preStart,
                                           atNewYork(todayDate, TRADING_HOURS_START_TIME));
        trades += synthesize(index, todayDate, s.open, s.high, s.low, s.last, s.volume - pre - post,
                             atNewYork(todayDate, TRADING_HOURS_START_TIME),
                             atNewYork(todayDate, std::min(until, AFTER_HOURS_START_TIME)));
        if (post > 0)
            trades += thinTrades(index, todayDate, 2, s.last, s.last, s.low, s.high, post,
                                 atNewYork(todayDate, AFTER_HOURS_START_TIME), atNewYork(todayDate, until));
        return trades;
    }

    // A few trades between `start` and `end`, from `first` to `last` in price
    // with a little noise inside [low, high], whose sizes add up to `volume`.
    QVector<Trade> thinTrades(int index, const QDate &day, quint64 stretch, float first, float last, float low,
                              float high, qint64 volume, qint64 start, qint64 end) const
    {
        QVector<Trade> trades;
        if (volume <= 0 || end <= start)
            return trades;
        const int count = int(std::min<qint64>(volume, std::clamp<qint64>(volume / 200, 2, maxThinTrades)));
        const quint64 a = quint64(index);
        const quint64 b = quint64(day.toJulianDay()) * 4 + stretch;
        QVector<qint64> times(count);
        for (int j = 0; j < count; ++j) {
            const qint64 offset = qint64(uniform(seed, a, b, quint64(j), TagThinTime) * double(end - start - 1));
            times[j] = start + offset / msPerSecond * msPerSecond;
        }
        std::sort(times.begin(), times.end());
        // The stretch opens and closes with a print: its first second and its last.
        times.first() = start;
        times.last() = std::max(start, (end - 1) / msPerSecond * msPerSecond);
        qint64 assigned = 0;
        trades.resize(count);
        for (int j = 0; j < count; ++j) {
            const double f = count > 1 ? double(j) / double(count - 1) : 0.0;
            const double noise = 0.002 * normal(seed, a, b, quint64(j), TagThinPath);
            const float price = std::clamp(roundToTick((double(first) + f * double(last - first)) * (1.0 + noise)),
                                           low, high);
            const qint64 size =
                j == count - 1 ? volume - assigned
                               : std::max<qint64>(1, qint64(double(volume) / count
                                                            * (0.5 + uniform(seed, a, b, quint64(j), TagThinSize))));
            const qint64 kept = std::min(size, volume - assigned - (count - 1 - j));
            assigned += kept;
            trades[j] = Trade{times[j], price, kept};
        }
        trades.first().price = first;
        trades.last().price = last;
        return trades;
    }

    // A past day: thin trading from 04:00 (beginning at the day's open), the
    // session from 09:30 to 16:00 (reaching the day's high and low), and thin
    // trading up to 20:00 (ending at the day's close); together they make the
    // day's bar.
    QVector<Trade> pastTrades(int index, const SyntheticMarket::DailyBar &bar) const
    {
        qint64 pre = qint64(double(bar.volume) * SyntheticMarket::volumeShare(TRADING_HOURS_START_TIME));
        qint64 post = qint64(double(bar.volume) * (1.0 - SyntheticMarket::volumeShare(AFTER_HOURS_START_TIME)));
        if (pre < 2 || post < 2 || bar.volume - pre - post < 4)
            pre = post = 0;
        QVector<Trade> trades = thinTrades(index, bar.date, 1, bar.open, bar.open, bar.low, bar.high, pre,
                                           atNewYork(bar.date, PRE_MARKET_START_TIME),
                                           atNewYork(bar.date, TRADING_HOURS_START_TIME));
        trades += synthesize(index, bar.date, bar.open, bar.high, bar.low, bar.close, bar.volume - pre - post,
                             atNewYork(bar.date, TRADING_HOURS_START_TIME),
                             atNewYork(bar.date, AFTER_HOURS_START_TIME));
        trades += thinTrades(index, bar.date, 2, bar.close, bar.close, bar.low, bar.high, post,
                             atNewYork(bar.date, AFTER_HOURS_START_TIME), atNewYork(bar.date, AFTER_HOURS_END_TIME));
        return trades;
    }

    QVector<Bar> daily(int index, const QDate &from, const QDate &to) const
    {
        QVector<Bar> bars;
        if (index < 0 || !from.isValid() || !to.isValid() || from > to)
            return bars;
        for (const SyntheticMarket::DailyBar &day : pastDailyBars(index, from)) {
            if (day.date < from || day.date > to)
                continue;
            bars.append(Bar{atNewYork(day.date, QTime(0, 0)), day.open, day.high, day.low, day.close, day.volume});
        }
        if (todayDate >= from && todayDate <= to) {
            const QVector<Bar> whole = aggregate(todayTrades(index), 24 * 60, todayStart);
            if (!whole.isEmpty())
                bars.append(whole.first());
        }
        return bars;
    }

    QVector<Bar> intraday(int index, QDate from, const QDate &to, int minutes) const
    {
        QVector<Bar> bars;
        if (index < 0 || !from.isValid() || !to.isValid() || from > to || minutes <= 0)
            return bars;
        from = std::max(from, to.addYears(-maxIntradayYears));
        for (const SyntheticMarket::DailyBar &day : pastDailyBars(index, from)) {
            if (day.date >= from && day.date <= to)
                bars += aggregate(pastTrades(index, day), minutes, atNewYork(day.date, QTime(0, 0)));
        }
        if (todayDate >= from && todayDate <= to)
            bars += aggregate(todayTrades(index), minutes, todayStart);
        return bars;
    }

    QVector<Trade> tradesBetween(int index, qint64 from, qint64 to) const
    {
        QVector<Trade> result;
        if (index < 0 || from > to)
            return result;
        QDate first = newYorkDateOf(from);
        const QDate last = newYorkDateOf(to);
        first = std::max(first, last.addDays(-maxTradeDays));
        auto keep = [&result, from, to](const QVector<Trade> &trades) {
            for (const Trade &trade : trades) {
                if (trade.time >= from && trade.time <= to)
                    result.append(trade);
            }
        };
        for (const SyntheticMarket::DailyBar &day : pastDailyBars(index, first)) {
            if (day.date >= first && day.date <= last)
                keep(pastTrades(index, day));
        }
        if (todayDate >= first && todayDate <= last)
            keep(todayTrades(index));
        return result;
    }

    // The latest trades of the most recent day that has any.
    QVector<Trade> recentTrades(int index, int limit) const
    {
        QVector<Trade> trades = todayTrades(index);
        if (trades.isEmpty()) {
            QDate day = todayDate;
            for (int step = 0; step < 10 && trades.isEmpty(); ++step) {
                day = SyntheticMarket::previousTradingDay(day);
                const QVector<SyntheticMarket::DailyBar> bars = pastDailyBars(index, day);
                if (!bars.isEmpty())
                    trades = pastTrades(index, bars.first());
            }
        }
        return trades.mid(std::max(0, int(trades.size()) - limit));
    }

    Reply finish(const QJsonObject &object, const QueryItems &items, Fault fault) const
    {
        return finish(QJsonDocument(object).toJson(QJsonDocument::Compact), items, fault);
    }

    Reply finish(QByteArray json, const QueryItems &items, Fault fault) const
    {
        if (fault == Fault::InvalidJson)
            json = json.left(json.size() / 2);
        Reply reply;
        if (valueOf(items, QStringLiteral("gzip")) == QLatin1String("on") && fault != Fault::PlainBody) {
            reply.body = Gzip::compress(json);
            reply.contentType = "application/x-gzip";
        } else {
            reply.body = json;
        }
        return reply;
    }

    QJsonObject barElement(const Bar &bar, int oldestFirstIndex, Fault fault, int minutes, WallText &wallText) const
    {
        QJsonObject element;
        if (minutes <= 0) {
            element.insert(QStringLiteral("date"), dayText(bar.time));
        } else {
            element.insert(QStringLiteral("startdatetime"), wallText(bar.time));
            element.insert(QStringLiteral("enddatetime"), wallText(bar.time + minutes * msPerMinute - msPerSecond));
        }
        element.insert(QStringLiteral("open"), priceValue(bar.open));
        element.insert(QStringLiteral("high"), priceValue(bar.high));
        element.insert(QStringLiteral("low"), priceValue(bar.low));
        element.insert(QStringLiteral("close"), priceValue(bar.close));
        element.insert(QStringLiteral("sharevolume"), double(bar.volume));
        if (faulted(oldestFirstIndex)) {
            switch (fault) {
            case Fault::NaPrices:
                element.insert(QStringLiteral("open"), QStringLiteral("n/a"));
                element.insert(QStringLiteral("high"), QStringLiteral("N/A"));
                break;
            case Fault::ZeroPrices:
                element.insert(QStringLiteral("close"), 0);
                element.insert(QStringLiteral("low"), 0);
                break;
            case Fault::TextVolumes:
                element.insert(QStringLiteral("sharevolume"), QString::number(bar.volume));
                break;
            default:
                break;
            }
        }
        return element;
    }

    // The fault-free answer written straight as text, byte for byte what
    // the document below would give (keys in order, numbers in the shortest
    // form that reads back the same): building thousands of JSON objects
    // first made the peer, not the client, the slow end of a listing switch.
    QByteArray plainBarsJson(int index, const QVector<Bar> &bars, bool daily, int minutes) const
    {
        QByteArray json;
        json.reserve(64 + bars.size() * (daily ? 90 : 140));
        json += daily ? "{\"results\":{\"history\":[" : "{\"results\":{\"intraday\":[";
        if (index >= 0) {
            json += daily ? "{\"eoddata\":[" : "{\"interval\":[";
            WallText wallText(newYork());
            for (int k = bars.size() - 1; k >= 0; --k) {
                const Bar &bar = bars.at(k);
                if (k != bars.size() - 1)
                    json += ',';
                json += "{\"close\":";
                JsonNumber::append(json, priceValue(bar.close));
                if (daily) {
                    json += ",\"date\":\"";
                    wallText.appendDate(json, bar.time);
                    json += '"';
                } else {
                    json += ",\"enddatetime\":\"";
                    wallText.append(json, bar.time + minutes * msPerMinute - msPerSecond);
                    json += '"';
                }
                json += ",\"high\":";
                JsonNumber::append(json, priceValue(bar.high));
                json += ",\"low\":";
                JsonNumber::append(json, priceValue(bar.low));
                json += ",\"open\":";
                JsonNumber::append(json, priceValue(bar.open));
                json += ",\"sharevolume\":";
                JsonNumber::append(json, double(bar.volume));
                if (!daily) {
                    json += ",\"startdatetime\":\"";
                    wallText.append(json, bar.time);
                    json += '"';
                }
                json += '}';
            }
            json += ']';
            if (!daily) {
                json += ",\"interval_minutes\":";
                json += QByteArray::number(minutes);
            }
            json += ",\"symbol\":";
            appendText(json, market->listing(index).symbol);
            json += '}';
        }
        json += "]}}";
        return json;
    }

    // A text escaped as the document escapes it.
    static void appendText(QByteArray &json, const QString &text)
    {
        json += QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    }

    // The fault-free trades answer written straight as text, byte for byte
    // what the document would give, as the bars answer is.
    QByteArray plainTradesJson(int index, const QVector<Trade> &trades) const
    {
        QByteArray json;
        json.reserve(64 + trades.size() * 64);
        json += "{\"results\":{\"trades\":{";
        if (index >= 0) {
            json += "\"symbol\":";
            appendText(json, market->listing(index).symbol);
            json += ',';
        }
        json += "\"trade\":[";
        WallText wallText(newYork());
        for (int k = trades.size() - 1; k >= 0; --k) {
            const Trade &trade = trades.at(k);
            if (k != trades.size() - 1)
                json += ',';
            json += "{\"datetime\":\"";
            wallText.append(json, trade.time);
            json += "\",\"price\":";
            JsonNumber::append(json, priceValue(trade.price));
            json += ",\"volume\":";
            JsonNumber::append(json, double(trade.size));
            json += '}';
        }
        json += "]}}}";
        return json;
    }

    Reply barsReply(const QueryItems &items, bool daily) const
    {
        const QString symbol = valueOf(items, QStringLiteral("symbol"));
        const QDate start = queryDate(valueOf(items, QStringLiteral("start")));
        const QDate end = queryDate(valueOf(items, QStringLiteral("end")));
        if (symbol.isEmpty())
            return errorReply(400, QStringLiteral("symbol missing"));
        if (!start.isValid() || !end.isValid())
            return errorReply(400, QStringLiteral("start and end must be yyyy-MM-dd"));
        int minutes = 0;
        if (!daily) {
            bool ok = false;
            minutes = valueOf(items, QStringLiteral("interval")).toInt(&ok);
            if (!ok || minutes <= 0 || minutes > 24 * 60)
                return errorReply(400, QStringLiteral("interval must be a number of minutes"));
        }
        const Fault fault = takeFault();

        const int index = indexOf(symbol);
        const QVector<Bar> bars = daily ? this->daily(index, start, end) : intraday(index, start, end, minutes);
        if (fault == Fault::None)
            return finish(plainBarsJson(index, bars, daily, minutes), items, fault);
        QJsonArray elements;
        WallText wallText(newYork());
        for (int k = bars.size() - 1; k >= 0; --k)
            elements.append(barElement(bars.at(k), k, fault, minutes, wallText));

        QJsonObject results;
        if (index >= 0) {
            const QString key = daily ? QStringLiteral("eoddata") : QStringLiteral("interval");
            QJsonObject list{{QStringLiteral("symbol"), market->listing(index).symbol}, {key, elements}};
            if (!daily)
                list.insert(QStringLiteral("interval_minutes"), minutes);
            results.insert(daily ? QStringLiteral("history") : QStringLiteral("intraday"), QJsonArray{list});
        } else {
            results.insert(daily ? QStringLiteral("history") : QStringLiteral("intraday"), QJsonArray());
        }
        if (daily && fault == Fault::EquityInfo && index >= 0) {
            results.insert(QStringLiteral("equityinfo"),
                           QJsonObject{{QStringLiteral("longname"), market->listing(index).companyName},
                                       {QStringLiteral("shortname"), market->listing(index).symbol}});
        }
        return finish(QJsonObject{{QStringLiteral("results"), results}}, items, fault);
    }

    Reply tradesReply(const QueryItems &items, bool recent) const
    {
        const QString symbol = valueOf(items, QStringLiteral("symbol"));
        if (symbol.isEmpty())
            return errorReply(400, QStringLiteral("symbol missing"));
        bool ok = false;
        int limit = valueOf(items, QStringLiteral("limit")).toInt(&ok);
        if (!ok || limit <= 0)
            limit = recent ? 50 : 1000;
        limit = std::min(limit, maxTradeLimit);

        auto readWallTime = [&items](const QString &key, bool &present, bool &valid) {
            const QString text = valueOf(items, key);
            present = !text.isEmpty();
            const QDateTime wall = QDateTime::fromString(text, QStringLiteral("yyyy-MM-ddThh:mm:ss"));
            valid = wall.isValid();
            return valid ? atNewYork(wall.date(), wall.time()) : qint64(0);
        };
        bool startPresent = false, startValid = false, endPresent = false, endValid = false;
        qint64 from = readWallTime(QStringLiteral("startDateTime"), startPresent, startValid);
        qint64 to = readWallTime(QStringLiteral("endDateTime"), endPresent, endValid);
        if ((startPresent && !startValid) || (endPresent && !endValid))
            return errorReply(400, QStringLiteral("date-times must be yyyy-MM-ddThh:mm:ss"));
        const Fault fault = takeFault();

        const int index = indexOf(symbol);
        QVector<Trade> trades;
        if (recent || (!startPresent && !endPresent)) {
            if (index >= 0)
                trades = recentTrades(index, limit);
        } else {
            if (!endPresent)
                to = now().toMSecsSinceEpoch();
            if (!startPresent)
                from = atNewYork(newYorkDateOf(to), QTime(0, 0));
            // The end names a whole second and takes all of it in.
            trades = tradesBetween(index, from, to + msPerSecond - 1);
            trades = trades.mid(std::max(0, int(trades.size()) - limit));
        }

        if (fault == Fault::None)
            return finish(plainTradesJson(index, trades), items, fault);
        QJsonArray elements;
        WallText wallText(newYork());
        for (int k = trades.size() - 1; k >= 0; --k) {
            const Trade &trade = trades.at(k);
            QJsonObject element{{QStringLiteral("datetime"), wallText(trade.time)},
                                {QStringLiteral("price"), priceValue(trade.price)},
                                {QStringLiteral("volume"), double(trade.size)}};
            if (faulted(k)) {
                if (fault == Fault::NaPrices)
                    element.insert(QStringLiteral("price"), QStringLiteral("n/a"));
                else if (fault == Fault::ZeroPrices)
                    element.insert(QStringLiteral("price"), 0);
                else if (fault == Fault::TextVolumes)
                    element.insert(QStringLiteral("volume"), QString::number(trade.size));
            }
            elements.append(element);
        }
        QJsonObject tradesObject{{QStringLiteral("trade"), elements}};
        if (index >= 0)
            tradesObject.insert(QStringLiteral("symbol"), market->listing(index).symbol);
        return finish(QJsonObject{{QStringLiteral("results"), QJsonObject{{QStringLiteral("trades"), tradesObject}}}},
                      items, fault);
    }
};

// The feed's current day. Swapped whole when the market moves on to a new
// day; answers that are under way finish with the day they started on.
struct HistoryFeed::Holder
{
    mutable std::mutex mutex;
    std::shared_ptr<State> state;

    std::shared_ptr<State> current() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return state;
    }
};

namespace {

std::shared_ptr<HistoryFeed::State> makeState(const SyntheticMarket &market, const HistoryFeed::Clock &clock)
{
    auto state = std::make_shared<HistoryFeed::State>();
    HistoryFeed::State &s = *state;
    SyntheticMarket::Options options = market.options();
    options.today = market.today();
    s.market = std::make_unique<SyntheticMarket>(options);
    s.seed = mix(options.seed ^ 0x4869737446656564ull);
    s.todayDate = market.today();
    s.clock = clock;
    s.todayStart = atNewYork(s.todayDate, QTime(0, 0));
    s.todayEnd = atNewYork(s.todayDate.addDays(1), QTime(0, 0));

    s.session.resize(market.listingCount());
    for (int i = 0; i < market.listingCount(); ++i) {
        const SyntheticMarket::Quote &q = market.quote(i);
        s.session[i] = HistoryFeed::State::Session{q.open, q.high, q.low, q.last, q.volume};
    }

    // Today's session as it stood by now: all of it once the day is over,
    // nothing before it has begun.
    const QDateTime now = s.now().toTimeZone(newYork());
    s.sessionAt = now.date() < s.todayDate ? QTime(0, 0)
        : now.date() > s.todayDate         ? QTime(23, 59, 59, 999)
                                           : now.time();
    return state;
}

} // namespace

HistoryFeed::HistoryFeed(SyntheticMarket *market, Clock clock, QObject *parent)
    : QObject(parent)
    , m_holder(std::make_shared<Holder>())
    , m_clock(clock ? std::move(clock) : market->clock())
{
    m_holder->state = makeState(*market, m_clock);
    connect(market, &SyntheticMarket::ticked, this, &HistoryFeed::onTicked);
    // A new day starts from that day's history, with no live trades yet; a
    // fault that was set stays.
    connect(market, &SyntheticMarket::dayStarted, this, [this, market] {
        std::shared_ptr<State> next = makeState(*market, m_clock);
        const std::shared_ptr<State> before = m_holder->current();
        {
            std::lock_guard<std::mutex> lock(before->mutex);
            next->fault = before->fault;
            next->faultRemaining = before->faultRemaining;
        }
        std::lock_guard<std::mutex> lock(m_holder->mutex);
        m_holder->state = std::move(next);
    });
}

HistoryFeed::~HistoryFeed() = default;

void HistoryFeed::serveOn(QuoteProxyServer &proxy)
{
    std::shared_ptr<const Holder> holder = m_holder;
    proxy.setVendorMethod(FULL_HISTORY,
                          [holder](const QueryItems &items) { return holder->current()->barsReply(items, true); });
    proxy.setVendorMethod(INTERVALS,
                          [holder](const QueryItems &items) { return holder->current()->barsReply(items, false); });
    proxy.setVendorMethod(RECENT_TRADES,
                          [holder](const QueryItems &items) { return holder->current()->tradesReply(items, true); });
    proxy.setVendorMethod(HISTORIC_TRADES,
                          [holder](const QueryItems &items) { return holder->current()->tradesReply(items, false); });
}

void HistoryFeed::setFault(Fault fault, int count)
{
    const std::shared_ptr<State> state = m_holder->current();
    std::lock_guard<std::mutex> lock(state->mutex);
    state->fault = fault;
    state->faultRemaining = count;
}

QDate HistoryFeed::today() const
{
    return m_holder->current()->todayDate;
}

QVector<HistoryFeed::Bar> HistoryFeed::dailyBars(const QString &symbol, const QDate &from, const QDate &to) const
{
    const std::shared_ptr<State> state = m_holder->current();
    return state->daily(state->indexOf(symbol), from, to);
}

QVector<HistoryFeed::Bar> HistoryFeed::intradayBars(const QString &symbol, const QDate &from, const QDate &to,
                                                    int minutes) const
{
    const std::shared_ptr<State> state = m_holder->current();
    return state->intraday(state->indexOf(symbol), from, to, minutes);
}

QVector<HistoryFeed::Trade> HistoryFeed::trades(const QString &symbol, qint64 from, qint64 to) const
{
    const std::shared_ptr<State> state = m_holder->current();
    return state->tradesBetween(state->indexOf(symbol), from, to);
}

void HistoryFeed::onTicked(const QVector<SyntheticMarket::Event> &events)
{
    const std::shared_ptr<State> state = m_holder->current();
    State &s = *state;
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const SyntheticMarket::Event &event : events) {
        if (event.kind != SyntheticMarket::Event::Trade || event.epochTime < s.todayStart
            || event.epochTime >= s.todayEnd)
            continue;
        QVector<Trade> &trades = s.live[event.index];
        if (trades.size() >= maxLiveTradesPerListing)
            trades.remove(0, maxLiveTradesPerListing / 10);
        trades.append(Trade{event.epochTime / msPerSecond * msPerSecond, event.price, event.size});
    }
}
