// The quote proxy's research content for the synthetic market tells what the
// market did: mover headlines name the listing's real change, and company
// facts stay within what companies of the kind have.
#include <QtTest>

#include "../common/marketclock.h"

#include <marketcontent.h>
#include <syntheticmarket.h>
#include <syntheticmarketdirectory.h>
#include <technicalconstants.h>

#include <QRegularExpression>

#include <cmath>
#include <memory>

namespace {

// The clock and the market's options both take this date, so the two agree on which day is today.
const QDate kWednesday(2024, 6, 12);

// Arrivals are turned to this zone before their date and time are compared with trading days and
// hours.
QTimeZone newYork()
{
    return QTimeZone(QByteArrayLiteral("America/New_York"));
}

} // namespace

// The market and its content are built once and read by both tests, which change neither.
class TestMarketContent : public QObject
{
    Q_OBJECT

    std::unique_ptr<SyntheticMarket> market;
    // Declared after the market it is made from, so it is destroyed before it.
    std::unique_ptr<MarketContent> content;

private slots:
    void initTestCase()
    {
        // Late in the session, so that today has news of its own moves.
        MarketClock::standAt(kWednesday, QTime(15, 30));
        SyntheticMarket::Options options;
        options.today = kWednesday;
        market = std::make_unique<SyntheticMarket>(options);
        content = std::make_unique<MarketContent>(SyntheticMarketDirectory(*market));
    }

    void cleanupTestCase() { TimeZone::setClock(nullptr); }

    void moverHeadlinesTellTheMove()
    {
        const QDateTime now = market->now();
        MarketContent::HeadlineQuery query;
        query.topics = market->symbols();
        // Reaches back to 27 May. Through 12 June that is 13 weekdays at most, fewer than the 20
        // daily bars asked for below, which leaves room for the close before the earliest
        // headline.
        query.start = kWednesday.addDays(-16);
        // Far above what a topic should bring, so that the limit does not hide headlines from the
        // check.
        query.perTopic = 1000000;
        const QVector<MarketContent::NewsItem> items = content->headlines(query, now);
        QVERIFY(items.size() > 1000);

        // Captures the symbol, the direction and the unsigned percentage: "(ABC) Shares Fall 2.5%
        // " gives ABC, Fall and 2.5.
        const QRegularExpression mover(QStringLiteral("\\((\\S+)\\) Shares (Rise|Fall) ([0-9.]+)% "));
        int today = 0, before = 0;
        for (const MarketContent::NewsItem &item : items) {
            const QRegularExpressionMatch match = mover.match(item.headline);
            // Headlines of other kinds are passed over; the two counters at the end make sure that
            // some did match.
            if (!match.hasMatch())
                continue;
            const int index = market->indexOfSymbol(match.captured(1));
            QVERIFY2(index >= 0, qPrintable(item.headline));
            const QDateTime at = item.arrival.toTimeZone(newYork());
            // Only in a session, from its open on.
            QVERIFY2(SyntheticMarket::isTradingDay(at.date()), qPrintable(item.headline));
            QVERIFY2(at.time() >= TRADING_HOURS_START_TIME, qPrintable(item.headline));

            double change = 0;
            // A headline of today is held against the price at its own arrival time, over the
            // previous day's last: 51 after 50 is +2%. Earlier days are held against close over
            // close.
            if (at.date() == market->today()) {
                const double close = market->previousDayQuote(index).last;
                change = (market->path(index).priceAt(at.time()) / close - 1.0) * 100.0;
                ++today;
            } else {
                const QVector<SyntheticMarket::DailyBar> bars = market->dailyBars(index, 20);
                int k = bars.size() - 1;
                // Searches back from the last bar and stops at 0 whether or not the date matches.
                // The check for k > 0 therefore catches a missing day as well as a first bar,
                // which has no close before it.
                while (k > 0 && bars.at(k).date != at.date())
                    --k;
                QVERIFY2(k > 0, qPrintable(item.headline));
                change = (double(bars.at(k).close) / double(bars.at(k - 1).close) - 1.0) * 100.0;
                ++before;
            }
            // The headline carries its sign as a word, so "Fall 2.5" becomes -2.5.
            const double told = match.captured(3).toDouble() * (match.captured(2) == QLatin1String("Rise") ? 1 : -1);
            // Leaves room for a figure rounded to one decimal, which can be off by 0.05: a change
            // of 2.34 told as 2.3 differs by 0.04.
            QVERIFY2(std::abs(told - change) < 0.06,
                     qPrintable(QStringLiteral("%1 at %2: the change was %3%")
                                    .arg(item.headline, at.toString(Qt::ISODate)).arg(change)));
        }
        // Both ways of working out the change must have been used, or half of this test would
        // prove nothing.
        QVERIFY2(today > 0 && before > 0, qPrintable(QStringLiteral("%1 today, %2 before").arg(today).arg(before)));
    }

    void staffIsInRange()
    {
        int companies = 0;
        for (int i = 0; i < market->listingCount(); ++i) {
            const QString symbol = market->listing(i).symbol;
            // Every listing needs a profile, but only companies go on to the staff checks.
            const std::optional<MarketContent::Profile> profile = content->profile(symbol);
            QVERIFY(profile);
            if (!profile->company)
                continue;
            ++companies;
            // The ceiling depends on the sector: 300000 employees pass in Consumer Discretionary
            // and fail in Industrials. Sectors not named here share the last figure.
            const qint64 largest = profile->sector == QLatin1String("Consumer Discretionary") ? 500000
                : profile->sector == QLatin1String("Industrials")                           ? 200000
                                                                                             : 400000;
            QVERIFY2(profile->employees >= 12 && profile->employees <= largest,
                     qPrintable(QStringLiteral("%1 (%2) employs %3").arg(symbol, profile->industry).arg(profile->employees)));
            QVERIFY(profile->description.contains(QStringLiteral(" employs about ")));
        }
        // Keeps the range check from passing on a market with few companies or none.
        QVERIFY(companies > 5000);
    }
};

QTEST_GUILESS_MAIN(TestMarketContent)
#include "tst_marketcontent.moc"
