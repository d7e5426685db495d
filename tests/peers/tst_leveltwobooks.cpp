// The Level II books behind the local server follow the Level I quote: the
// best bid and ask are the listing's, and no quote is left on the wrong side
// of them when they move.
#include <QtTest>

#include "../common/marketclock.h"

#include <leveltwobooks.h>
#include <syntheticmarket.h>

namespace {

// What is wrong with the book against the listing's Level I quote; empty
// when nothing is.
QString disagreement(const SyntheticMarket &market, const LevelTwoBooks &books, int index)
{
    // Bound by reference: the quote is read as the market stands when this is called, not as it
    // stood at some earlier event.
    const SyntheticMarket::Quote &q = market.quote(index);
    // Prices are floats, so they are compared to within half a tick: with a tick of 0.01, a book
    // off by 0.01 fails while float noise far below 0.005 passes.
    const float half = market.listing(index).tickSize / 2;
    // Zero means that no quote has been seen on that side yet.
    float bestBid = 0, bestAsk = 0;
    const LevelTwoBooks::Book book = books.book(index);
    for (auto it = book.cbegin(); it != book.cend(); ++it) {
        const LevelTwoBooks::Entry &e = it.value();
        // An entry may quote one side only, so each side is judged by itself and counts only if
        // both its price and its size are positive.
        if (e.bidPrice > 0 && e.bidSize > 0)
            bestBid = std::max(bestBid, e.bidPrice);
        // A plain minimum would stay at the starting zero, so the first ask is taken as it is:
        // asks of 10.03 and then 10.01 give 10.03, then 10.01.
        if (e.askPrice > 0 && e.askSize > 0)
            bestAsk = bestAsk > 0 ? std::min(bestAsk, e.askPrice) : e.askPrice;
    }
    const QString symbol = market.listing(index).symbol;
    // Tested first, because a missing ask is 0 and the next check would report it as crossed.
    if (bestBid <= 0 || bestAsk <= 0)
        return QStringLiteral("%1: a side is empty").arg(symbol);
    // A bid equal to the ask counts as crossed too.
    if (bestBid >= bestAsk)
        return QStringLiteral("%1: crossed, bid %2 over ask %3").arg(symbol).arg(bestBid).arg(bestAsk);
    if (std::abs(bestBid - q.bid) > half || std::abs(bestAsk - q.ask) > half)
        return QStringLiteral("%1: book %2 x %3, Level I %4 x %5").arg(symbol).arg(bestBid).arg(bestAsk).arg(q.bid).arg(q.ask);
    return {};
}

} // namespace

class TestLevelTwoBooks : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test, so both start from 11:00 on a Wednesday.
    void init() { MarketClock::standAt(QDate(2024, 6, 12), QTime(11, 0)); }
    void cleanupTestCase() { TimeZone::setClock(nullptr); }

    void booksFollowLevelOne()
    {
        SyntheticMarket market(SyntheticMarket::smallUniverse(20));
        // Declared after the market it points to, so it is destroyed first.
        LevelTwoBooks books(&market);
        QVector<int> watched;
        for (int i = 0; i < market.listingCount(); ++i) {
            // A listing without a bid cannot pass disagreement(), which demands both sides.
            if (market.quote(i).bid <= 0)
                continue;
            LevelTwoWire::Frames frames;
            // The book is brought in line with the quote before the snapshot is taken from it.
            books.keepInside(i, frames);
            books.appendSnapshot(i, frames);
            QVERIFY(!frames.isEmpty());
            const QString wrong = disagreement(market, books, i);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
            watched << i;
        }
        // Guards the loop above, which would pass with nothing checked if every listing were
        // skipped.
        QVERIFY(watched.size() > 10);

        int events = 0;
        for (int step = 0; step < 100; ++step) {
            // advance() has returned before the first event is handled, so the quote compared
            // against is the one at the end of the step. If a listing has two events in a step,
            // its book must agree with that quote after the first one already.
            for (const SyntheticMarket::Event &e : market.advance(200, false)) {
                LevelTwoWire::Frames frames;
                books.appendUpdates(e, frames);
                const QString wrong = disagreement(market, books, e.index);
                QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("after event %1: %2").arg(events).arg(wrong)));
                ++events;
            }
        }
        // More than 100 events a step on average, so the agreement has been tried on many moves.
        QVERIFY(events > 10000);
        // Agreement alone would not show that quotes in the way were ever taken out.
        QVERIFY(books.counts().removals > 0);
    }

    // A book nobody watched stood still while the quote moved on: it catches
    // up before anyone is given it.
    void aBookNobodyWatchedCatchesUp()
    {
        SyntheticMarket market(SyntheticMarket::smallUniverse(20));
        LevelTwoBooks books(&market);
        // Starts at listing 0 and moves only to a strictly higher activity, so a tie keeps the
        // lower index.
        int busiest = 0;
        for (int i = 1; i < market.listingCount(); ++i) {
            if (market.listing(i).activity > market.listing(busiest).activity)
                busiest = i;
        }
        LevelTwoWire::Frames frames;
        books.keepInside(busiest, frames);
        books.appendSnapshot(busiest, frames);
        // A copy, not a reference, since advance() changes the market's own quote.
        const SyntheticMarket::Quote before = market.quote(busiest);
        // Moves the market without passing its events to the book. It stops once the bid is three
        // ticks away either way: from 50.00 with a tick of 0.01, at 49.97 or 50.03 or beyond.
        for (int step = 0; step < 500 && std::abs(market.quote(busiest).bid - before.bid) < 3 * market.listing(busiest).tickSize;
             ++step)
            market.advance(500, false);
        // Tells a real move from a loop that ran out of its 500 steps.
        QVERIFY(std::abs(market.quote(busiest).bid - before.bid) >= 3 * market.listing(busiest).tickSize);
        LevelTwoWire::Frames update;
        // The return value and the frames must agree: true with something to send here, false with
        // nothing on the second call.
        QVERIFY(books.keepInside(busiest, update));
        QVERIFY(!update.isEmpty());
        const QString wrong = disagreement(market, books, busiest);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        // In line now: nothing more to send.
        LevelTwoWire::Frames none;
        QVERIFY(!books.keepInside(busiest, none));
        QVERIFY(none.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLevelTwoBooks)
#include "tst_leveltwobooks.moc"
