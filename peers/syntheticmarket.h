#pragma once

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

#include <sessionpath.h>

class QTimer;

// One deterministic stock market that every local peer serves: a universe of
// listings with reference data, two days of Level I values, daily history,
// market holidays, earnings dates, and a live session of quotes and trades.
//
// The market keeps New York's trading day: it quotes and trades from 04:00 to
// 20:00 on the days the exchange is open, thinly outside the regular session,
// and is silent at night, at weekends and on holidays. At night its "today"
// is the last session, as it closed.
//
// Everything is derived from the seed and the day: two markets built with the
// same options on the same day hold the same listings, the same history and,
// stepped the same way, produce the same events. Not thread-safe: use it from
// the thread it lives on (a peer that needs it elsewhere builds its own copy
// from the same options); clock() is the exception.
class SyntheticMarket : public QObject
{
    Q_OBJECT
public:
    // The current instant.
    using Clock = std::function<QDateTime()>;

    // Where the market's day stands.
    enum class Session {
        Closed,     // before 04:00, from 20:00, and on days the exchange is shut
        PreMarket,  // 04:00 to 09:30: thin trading
        Regular,    // 09:30 to 16:00
        AfterHours, // 16:00 to 20:00: thin trading
    };

    // The server's Level I record count is an unsigned 16-bit number and holds
    // both days plus the day marker, which bounds the universe.
    static constexpr int MaxListings = 32000;
    static constexpr int FirstListingId = 1001;

    struct Options
    {
        quint64 seed = 20240607;
        int listingCount = 12000;
        // Live events (quotes, trades, size changes, status changes) per second
        // over the whole universe while the session runs.
        double eventsPerSecond = 4000.0;
        int tickInterval = 50; // ms between batches of live events
        double tradeShare = 0.30;
        double sizeChangeShare = 0.05;
        // Chance per live event of the regular session that the listing it
        // picks is halted; halts come in the regular session only.
        double haltChance = 1.0 / 40000.0;
        int haltSeconds = 300;
        // The trading day the market stands on. Invalid: the one the clock is
        // in, which is the last session at night, at weekends and on
        // holidays; such a market moves on to the next trading day when that
        // day's pre-market begins. A valid day holds for the market's life:
        // on that day the market follows the clock; on any other day it
        // stands half-way through that day's session (12:45) and runs on
        // from there at the real pace.
        QDate today;
        // The current instant; empty: the program's market clock
        // (TimeZone::currentLocalDateTime), which tests pin.
        Clock clock;
    };

    // A handful of listings on a fixed date: quick to build, for tests.
    static Options smallUniverse(int listingCount = 40, quint64 seed = 7);

    // Reference data of one listing; fixed for the market's life.
    struct Listing
    {
        int id = 0;
        QString symbol;
        QString companyName;
        QString marketCode;   // as the Level I feed sends it: "NSD", "NYE", "ARCA", "OTO", ...
        int market = -1;      // SimpleListingFieldEnum::Markets
        int stockType = 0;    // SimpleListingFieldEnum::StockTypes
        QString sector;       // empty for funds and indices
        QString industry;
        QString subIndustry;
        qint64 outstandingShares = 0;
        qint64 floatShares = 0;
        float eps = 0;
        float shortInterestRatio = 0;
        float dailyVolatility = 0; // standard deviation of daily log returns
        float tickSize = 0.01f;
        qint64 averageVolume = 0;
        float activity = 0;        // relative share of the live events
    };

    // The listing's values now (today) or at the previous close.
    struct Quote
    {
        float bid = 0;
        float ask = 0;
        float last = 0;
        int bidSize = 0;
        int askSize = 0;
        float bidChange = 0;
        float askChange = 0;
        QString mmid;
        float open = 0;
        float high = 0;
        float low = 0;
        qint64 volume = 0;
        int trades = 0;
        double turnover = 0;
        int lastTradeSize = 0;
        qint64 lastTradeTime = 0;  // ms since the epoch
        qint64 lastChangeTime = 0; // ms since the epoch
        bool halted = false;
        bool shortSaleRestricted = false;
        qint64 haltTime = 0; // ms since the epoch, 0 when never halted
        qint64 ssrTime = 0;  // ms since the epoch, 0 when not restricted
    };

    struct DailyBar
    {
        QDate date;
        float open = 0;
        float high = 0;
        float low = 0;
        float close = 0;
        qint64 volume = 0;
    };

    struct Event
    {
        enum Kind : quint8 {
            Trade,        // price, size, time
            Quote,        // bid, ask
            SizeChange,   // bid and ask sizes, their changes, market maker
            Halt,         // trading halted (haltTime set)
            Resume,       // trading resumed
            ShortSaleRestriction, // short-sale restriction switched on (ssrTime set)
        };
        Kind kind = Quote;
        int index = 0;     // listing index
        int listingId = 0;
        float price = 0;   // trade price
        int size = 0;      // trade size
        float bid = 0;
        float ask = 0;
        qint32 time = 0;   // ms since New York midnight
        qint64 epochTime = 0; // the same instant, ms since the epoch
    };

    explicit SyntheticMarket(QObject *parent = nullptr);
    explicit SyntheticMarket(const Options &options, QObject *parent = nullptr);

    const Options &options() const;
    int listingCount() const;
    const Listing &listing(int index) const;
    const Quote &quote(int index) const;           // today, live
    const Quote &previousDayQuote(int index) const; // the previous trading day's close
    // Where the listing's day is heading; the live price wanders around it.
    const SessionPath &path(int index) const;
    // -1 when unknown. Symbols match without regard to case.
    int indexOfId(int listingId) const;
    int indexOfSymbol(const QString &symbol) const;
    QStringList symbols() const;

    // The trading day the market stands on, and the one before it.
    QDate today() const;
    QDate previousTradingDay() const;

    // The market's clock: New York date and time now. The function it
    // returns may be called from any thread and outlives the market.
    Clock clock() const;
    QDateTime now() const;
    // Where today's session stands now.
    Session session() const;
    // Where the session of a market standing on `day` stands at a New York
    // date and time: closed on any other date.
    static Session sessionAt(const QDate &day, const QDateTime &newYork);
    // The trading day whose session is the latest to have begun at a New York
    // date and time (its pre-market has started).
    static QDate sessionDayAt(const QDateTime &newYork);
    // One line for logs and scripts: "session regular 2024-06-12", or
    // "session closed (last session 2024-06-11)".
    QString sessionLine() const;
    // The share of a day's volume that has traded by a New York time of day:
    // a little before the open, nearly all of it in the regular session, a
    // little after hours.
    static double volumeShare(const QTime &newYorkTime);
    // Live events per second outside the regular session, as a share of the
    // regular session's rate.
    static constexpr double ThinTradingRate = 0.04;

    // Every Level I listing field of one day (0 today, 1 the previous trading
    // day), indexed by SimpleListingFieldEnum::Type; fields the feed does not
    // carry are invalid.
    QVector<QVariant> fieldValues(int index, int day) const;

    // The last count daily bars before today, oldest first; the newest is the
    // previous trading day. Any count works (years back); it is recomputed on
    // each call, not stored.
    QVector<DailyBar> dailyBars(int index, int count) const;

    // New York Stock Exchange holidays (weekday dates the market is closed).
    static QList<QDate> holidays(int year);
    static bool isTradingDay(const QDate &date);
    static QDate previousTradingDay(const QDate &date);
    static QDate nextTradingDay(const QDate &date);

    // Quarterly earnings reports of operating companies (funds report none).
    bool hasEarnings(int index, const QDate &date) const;
    QList<int> listingsWithEarnings(const QDate &date) const;
    QStringList symbolsWithEarnings(const QDate &date) const;
    // How many listings report on each date from `from` to `to` (dates with
    // no report are left out).
    QHash<QDate, int> earningsCounts(const QDate &from, const QDate &to) const;

    // The live session: batches of events at the configured rate (a small
    // share of it outside the regular session, none while closed), each batch
    // applied to the quotes and then announced with ticked().
    void start();
    void stop();
    bool isRunning() const;
    // Makes count events now, when the session is open, and applies them;
    // announces them with ticked() when notify is set. Returns them. A market
    // that follows the clock first moves on to a new trading day that has
    // begun.
    QVector<Event> advance(int count, bool notify = true);
    // Appends count events to out without announcing them, whatever the hour:
    // for a benchmark peer that streams as fast as it can.
    void generate(int count, QVector<Event> &out);

signals:
    void ticked(const QVector<SyntheticMarket::Event> &events);
    // A market that follows the clock has moved on to a new trading day: its
    // values and history are those a market built now would have.
    void dayStarted(const QDate &day);

private:
    // Operating companies report quarterly; funds, preferreds and the like do not.
    bool reportsEarnings(int index) const;
    // The listing's report date for the quarter (0..3) whose season opens in `year`.
    QDate earningsDate(int index, int year, int quarter) const;
    void onTimer();
    // Moves a market that follows the clock on to a trading day that has
    // begun; true when it did.
    bool followTheDay();
    void build();
    void buildSessions();
    void buildListing(int index, QSet<QString> &usedSymbols);
    void buildSession(int index, const QDateTime &now);
    void resumeDueHalts(qint64 now, qint32 timeOfDay, QVector<Event> &out);
    void generateAt(const QDateTime &newYork, Session session, int count, QVector<Event> &out);
    int pickListing(double u) const;
    double normal(quint64 a, quint64 b, quint64 c) const;
    double uniform(quint64 a, quint64 b, quint64 c) const;
    float roundToTick(int index, double price) const;
    // Statistics over the bars before one snapshot's day.
    struct History
    {
        float open[6] = {};      // [1] the day before, ... [5] five days before
        float close[6] = {};
        float priorHigh[7] = {}; // N in {2, 5, 10, 20, 40, 126, 252}: the N - 1 days before
        float priorLow[7] = {};
        float sma[6] = {};       // N in {5, 10, 15, 20, 30, 60}
        float adv[7] = {};       // N in {2, 5, 10, 15, 20, 30, 60}
        float adr[7] = {};
    };

    Options opts;
    Clock marketClock;
    QDate todayDate;
    QVector<float> anchors; // each listing's close on the previous trading day
    QVector<SessionPath> paths;
    QVector<Listing> listings;
    QVector<Quote> live;
    QVector<Quote> previous;
    QVector<History> histories[2]; // [0] today's snapshot, [1] the previous day's
    QHash<int, qint64> haltEnds; // listing index -> when its halt ends (ms since the epoch)
    mutable QVector<QDate> tradingDaysBack; // [0] the previous trading day, [1] the one before, ...
    QVector<double> cumulativeActivity;
    QHash<int, int> idToIndex;
    QHash<QString, int> symbolToIndex;
    QVector<int> halted;
    QTimer *timer = nullptr;
    QElapsedTimer pace;
    qint64 lastTickAt = 0;
    double pendingEvents = 0;
    quint64 eventCounter = 0;
};

Q_DECLARE_METATYPE(SyntheticMarket::Event)
