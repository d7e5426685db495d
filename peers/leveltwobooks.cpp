#include "leveltwobooks.h"

#include <QVector>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace {

using Entry = LevelTwoBooks::Entry;

// Side 0 is the bid and any other value the ask. Callers rely on this when they loop over 0 and 1
// or reach the opposite side as 1 - side.
float &priceOf(Entry &e, int side)
{
    return side == 0 ? e.bidPrice : e.askPrice;
}

qint32 &sizeOf(Entry &e, int side)
{
    return side == 0 ? e.bidSize : e.askSize;
}

float priceOf(const Entry &e, int side)
{
    return side == 0 ? e.bidPrice : e.askPrice;
}

qint32 sizeOf(const Entry &e, int side)
{
    return side == 0 ? e.bidSize : e.askSize;
}

// A side a client would show: a price and a size.
bool quoting(const Entry &e, int side)
{
    return priceOf(e, side) > 0 && sizeOf(e, side) > 0;
}

// One SplitMix64 step: the state moves on by a fixed amount and the result is mixed from it. The
// unsigned arithmetic is meant to wrap.
quint64 splitMix(quint64 &state)
{
    quint64 z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

// The market is kept as a pointer and read on later calls, so it must outlive this object. Taking
// the state from its seed makes a run repeatable.
LevelTwoBooks::LevelTwoBooks(const SyntheticMarket *market)
    : market(market)
    , state(market->options().seed ^ 0x4C324D4D4B52ull)
{
}

const QStringList &LevelTwoBooks::marketMakers()
{
    static const QStringList ids{
        QStringLiteral("NSDQ"), QStringLiteral("ARCX"), QStringLiteral("EDGX"), QStringLiteral("EDGA"),
        QStringLiteral("BATS"), QStringLiteral("BATY"), QStringLiteral("NYSE"), QStringLiteral("AMEX"),
        QStringLiteral("IEXG"), QStringLiteral("MEMX"), QStringLiteral("PHLX"), QStringLiteral("BOSX"),
        QStringLiteral("CINN"), QStringLiteral("CDRG"), QStringLiteral("GSCO"), QStringLiteral("MSCO"),
        QStringLiteral("UBSS"), QStringLiteral("VIRT"), QStringLiteral("SUSQ"), QStringLiteral("NITE"),
        QStringLiteral("JPMS"), QStringLiteral("MLCO"), QStringLiteral("CSTI"), QStringLiteral("JANE"),
        QStringLiteral("HRTF"), QStringLiteral("XTXM"), QStringLiteral("TWOS"), QStringLiteral("ETMM"),
        QStringLiteral("CANT"), QStringLiteral("WEDB"), QStringLiteral("RBCM"), QStringLiteral("BARD"),
    };
    return ids;
}

void LevelTwoBooks::setMix(const Mix &value)
{
    mix = value;
}

bool LevelTwoBooks::hasBook(int index) const
{
    return books.contains(index);
}

// Returns an empty book for a listing that has none yet, and does not create one. hasBook tells
// that case from a book that was emptied.
LevelTwoBooks::Book LevelTwoBooks::book(int index) const
{
    return books.value(index);
}

const LevelTwoBooks::Counts &LevelTwoBooks::counts() const
{
    return counts_;
}

void LevelTwoBooks::clear()
{
    // Counters and generator state carry on. A listing used again gets the same market makers and
    // sizes as its first book, with prices around the quote of that moment.
    books.clear();
}

quint64 LevelTwoBooks::next()
{
    return splitMix(state);
}

double LevelTwoBooks::uniform()
{
    // The top 53 bits, as many as a double holds exactly, divided by 2^53. The result is at least
    // 0 and below 1.
    return double(next() >> 11) * (1.0 / 9007199254740992.0);
}

// Gives 0 to n - 1. With n of 1 or less it returns 0 without a draw, so a choice from a single
// candidate does not advance the generator.
int LevelTwoBooks::below(int n)
{
    return n <= 1 ? 0 : int(next() % quint64(n));
}

float LevelTwoBooks::tick(int index) const
{
    return market->listing(index).tickSize;
}

float LevelTwoBooks::insidePrice(int index, Side side) const
{
    const SyntheticMarket::Quote &q = market->quote(index);
    float bid = q.bid;
    if (bid <= 0) {
        // A listing that does not trade today is still quoted around its
        // last price.
        bid = q.last > 0 ? q.last : market->previousDayQuote(index).last;
        if (bid <= 0)
            bid = 1.0f;
    }
    if (side == Bid)
        return bid;
    // An ask that is missing or not above the bid is replaced by one a tick higher: a bid of 10.00
    // with an ask of 0 and a tick of 0.01 gives 10.01.
    return q.ask > bid ? q.ask : bid + tick(index);
}

float LevelTwoBooks::quotePrice(int index, Side side)
{
    const float t = tick(index);
    // The sum of two draws is 0 to 4 ticks with 2 the most likely. With a tick of 0.01 and an
    // inside bid of 10.00, 3 ticks away gives 9.97.
    const int away = below(3) + below(3);
    const float inside = insidePrice(index, side);
    const double raw = side == Bid ? inside - double(away) * t : inside + double(away) * t;
    // Never through the inside, whatever the rounding.
    const float price = float(std::round(raw / t) * t);
    // A bid is also held at one tick or more, since a price of zero would not count as quoting. An
    // inside of 0.02 less 4 ticks of 0.01 is -0.02 and comes out as 0.01.
    return side == Bid ? std::max(std::min(price, inside), t) : std::max(price, inside);
}

// The size is at least 1, which callers need for a side that must count as quoting. About 8% are 1
// to 99, 4% are 5,000 to 24,900 and the rest 100 to 4,000, in hundreds.
qint32 LevelTwoBooks::quoteSize()
{
    const double u = uniform();
    if (u < 0.08)
        return 1 + below(99); // odd lot
    if (u < 0.12)
        return 100 * (50 + below(200));
    return 100 * (1 + below(40));
}

// Decided anew for each frame, so one market maker may arrive padded in one frame and plain in the
// next, and the reader has to see the same name. The junk bytes are 1 to 255, so the added NUL
// comes before any leftovers.
QByteArray LevelTwoBooks::wireMmid(const QString &mmid)
{
    QByteArray bytes = mmid.toLatin1();
    if (uniform() < mix.nulPadding) {
        // Fixed-width MMID fields padded with NUL, sometimes with leftovers
        // after the NUL: the text ends at the first zero byte.
        ++counts_.nulPadded;
        bytes.append('\0');
        const int junk = below(4);
        for (int k = 0; k < junk; ++k)
            bytes.append(char(1 + below(255)));
    }
    return bytes;
}

LevelTwoBooks::Book &LevelTwoBooks::bookOf(int index)
{
    auto it = books.find(index);
    if (it != books.end())
        return *it;

    // A listing's first book depends only on the market and the listing, not
    // on when or in which order listings were subscribed.
    const quint64 saved = std::exchange(state, market->options().seed * 0x100000001B3ull + quint64(index) * 0x9E37u + 17u);
    Book fresh;
    QStringList pool = marketMakers();
    // Gives 6 to 16 market makers. Each one is taken out of the pool when chosen, so none comes up
    // twice.
    const int count = 6 + below(11);
    for (int k = 0; k < count && !pool.isEmpty(); ++k) {
        const QString mmid = pool.takeAt(below(pool.size()));
        Entry e;
        // One draw settles the sides: below 0.05 the entry has an ask only, from 0.05 to 0.10 a
        // bid only, otherwise both. No entry starts without a quote.
        const double u = uniform();
        if (u >= 0.05) {
            e.bidPrice = quotePrice(index, Bid);
            e.bidSize = quoteSize();
        }
        if (u < 0.05 || u >= 0.10) {
            e.askPrice = quotePrice(index, Ask);
            e.askSize = quoteSize();
        }
        fresh.insert(mmid, e);
    }
    // Puts the shared sequence back where it was, so making a book does not shift the draws of
    // other listings.
    state = saved;
    return *books.insert(index, fresh);
}

// Chooses evenly among the pairs of market maker and side that pass the test. A test that ignores
// the side lists each market maker twice, which keeps their chances equal. When nothing passes,
// the name is empty and the side is left as it was.
QString LevelTwoBooks::pick(const Book &book, bool (*fits)(const Entry &, int side), int *side)
{
    QVector<QPair<QString, int>> candidates;
    for (auto it = book.cbegin(); it != book.cend(); ++it) {
        for (int s = 0; s < 2; ++s) {
            if (fits(it.value(), s))
                candidates.append({it.key(), s});
        }
    }
    if (candidates.isEmpty())
        return {};
    const auto &chosen = candidates.at(below(candidates.size()));
    if (side)
        *side = chosen.second;
    return chosen.first;
}

QString LevelTwoBooks::absentMarketMaker(const Book &book)
{
    QStringList absent;
    for (const QString &mmid : marketMakers()) {
        if (!book.contains(mmid))
            absent.append(mmid);
    }
    return absent.isEmpty() ? QString() : absent.at(below(absent.size()));
}

void LevelTwoBooks::writeSide(int index, const QString &mmid, Side side, float price, qint32 size,
                              LevelTwoWire::Frames &out)
{
    // Any non-zero side byte is a bid.
    quint8 sideByte = 0;
    if (side == Bid) {
        const double u = uniform();
        // About 2% of bids carry 0x02 and 2% carry 0xFF, so a client that compares with 1 would
        // show up. An ask skips this draw.
        sideByte = u < 0.02 ? 0x02 : u < 0.04 ? 0xFF : 0x01;
    }
    LevelTwoWire::appendOneSide(out, market->listing(index).id, sideByte, price, size, wireMmid(mmid));
    ++counts_.oneSide;
}

void LevelTwoBooks::writeBoth(int index, const QString &mmid, const Entry &e, LevelTwoWire::Frames &out)
{
    LevelTwoWire::appendBothSides(out, market->listing(index).id, e.bidPrice, e.bidSize, e.askPrice, e.askSize,
                                  wireMmid(mmid));
    ++counts_.bothSides;
}

void LevelTwoBooks::writeEntry(int index, const QString &mmid, const Entry &e, LevelTwoWire::Frames &out)
{
    if (quoting(e, Bid) && quoting(e, Ask)) {
        writeBoth(index, mmid, e, out);
        return;
    }
    // A client enters a market maker only on a side with a price and a size,
    // so that side goes first; the other follows as it stands.
    const Side first = quoting(e, Bid) ? Bid : Ask;
    const Side second = first == Bid ? Ask : Bid;
    writeSide(index, mmid, first, priceOf(e, first), sizeOf(e, first), out);
    // A side with a size but no price, as PriceZero leaves it, is still sent, while one with
    // neither is skipped. An ask of 300 at 10.02 beside a bid of 500 at 0 gives the ask frame,
    // then the bid frame.
    if (priceOf(e, second) != 0 || sizeOf(e, second) != 0)
        writeSide(index, mmid, second, priceOf(e, second), sizeOf(e, second), out);
}

bool LevelTwoBooks::keepInside(int index, LevelTwoWire::Frames &out)
{
    const SyntheticMarket::Quote &q = market->quote(index);
    // A listing without a Level I quote keeps its book around its last price.
    if (q.bid <= 0 || q.ask <= 0 || q.ask <= q.bid)
        return false;
    Book &book = bookOf(index);
    // Half a tick of slack absorbs float rounding, as real differences are whole ticks. With a bid
    // of 10.00 and a tick of 0.01, a quote at 10.01 is moved and one at 10.00 stays.
    const float half = tick(index) / 2;
    const int framesBefore = out.count();

    // Quotes the inside has moved through are moved back behind it.
    float bestBid = 0, bestAsk = 0;
    for (auto it = book.begin(); it != book.end(); ++it) {
        Entry &e = it.value();
        if (quoting(e, Bid) && e.bidPrice > q.bid + half) {
            e.bidPrice = quotePrice(index, Bid);
            writeSide(index, it.key(), Bid, e.bidPrice, e.bidSize, out);
        }
        if (quoting(e, Ask) && e.askPrice < q.ask - half) {
            e.askPrice = quotePrice(index, Ask);
            writeSide(index, it.key(), Ask, e.askPrice, e.askSize, out);
        }
        // The best prices are taken after the move above, so they describe the book the client now
        // has.
        if (quoting(e, Bid))
            bestBid = std::max(bestBid, e.bidPrice);
        if (quoting(e, Ask))
            bestAsk = bestAsk > 0 ? std::min(bestAsk, e.askPrice) : e.askPrice;
    }

    // The market maker Level I names stands at the inside, or another one
    // when it is not in the book.
    const auto standAtInside = [&](Side side, float price, qint32 size) {
        QString mmid = q.mmid;
        if (mmid.isEmpty())
            mmid = book.isEmpty() ? marketMakers().first() : book.firstKey();
        // Adds the market maker with this side alone if it is not in the book yet. If it is, its
        // other side is kept.
        Entry &e = book[mmid];
        priceOf(e, side) = price;
        sizeOf(e, side) = size > 0 ? size : quoteSize();
        writeSide(index, mmid, side, priceOf(e, side), sizeOf(e, side), out);
    };
    if (bestBid < q.bid - half)
        standAtInside(Bid, q.bid, q.bidSize);
    // A best ask of zero means that nobody offers, which the comparison with the inside alone
    // would miss. A missing bid needs no such test, as zero is already below the inside.
    if (bestAsk <= 0 || bestAsk > q.ask + half)
        standAtInside(Ask, q.ask, q.askSize);
    return out.count() > framesBefore;
}

// Makes the book if the listing has none. A book emptied by WithdrawAll still exists and yields no
// frames.
void LevelTwoBooks::appendSnapshot(int index, LevelTwoWire::Frames &out)
{
    const Book &book = bookOf(index);
    for (auto it = book.cbegin(); it != book.cend(); ++it)
        writeEntry(index, it.key(), it.value(), out);
}

// Makes one change and writes its frames, or returns false without a frame when the book offers no
// candidate. Phantoms and unknown types write a frame but leave the book as it is.
bool LevelTwoBooks::apply(int index, Action action, LevelTwoWire::Frames &out)
{
    Book &book = bookOf(index);
    // Removals leave at least this many market makers, so that only an
    // explicit WithdrawAll empties a book.
    constexpr int kKeep = 3;
    int side = 0;
    switch (action) {
    case Action::RefreshBoth: {
        const QString mmid = pick(book, [](const Entry &, int) { return true; }, nullptr);
        if (mmid.isEmpty())
            return false;
        Entry &e = book[mmid];
        e.bidPrice = quotePrice(index, Bid);
        e.bidSize = quoteSize();
        e.askPrice = quotePrice(index, Ask);
        e.askSize = quoteSize();
        writeBoth(index, mmid, e, out);
        return true;
    }
    case Action::RefreshSide: {
        const QString mmid = pick(book, [](const Entry &, int) { return true; }, &side);
        if (mmid.isEmpty())
            return false;
        Entry &e = book[mmid];
        priceOf(e, side) = quotePrice(index, Side(side));
        sizeOf(e, side) = quoteSize();
        writeSide(index, mmid, Side(side), priceOf(e, side), sizeOf(e, side), out);
        return true;
    }
    case Action::PullSide: {
        // The other side must still be quoting, or be empty, in which case the
        // market maker goes with this side.
        const bool mayRemove = book.size() > kKeep;
        // The side s is the one to pull. With more than three market makers, one with nothing on
        // its other side qualifies and leaves the book. With three or fewer, the other side must
        // be quoting, so no one drops out.
        const QString mmid = mayRemove
            ? pick(book, [](const Entry &e, int s) { return sizeOf(e, s) > 0 && (quoting(e, 1 - s) || sizeOf(e, 1 - s) == 0); }, &side)
            : pick(book, [](const Entry &e, int s) { return sizeOf(e, s) > 0 && quoting(e, 1 - s); }, &side);
        if (mmid.isEmpty())
            return false;
        Entry &e = book[mmid];
        // A size of zero is what withdraws the side. The price is zeroed too in about 30% of cases
        // and otherwise repeated, so a client must not depend on either form.
        const float price = uniform() < 0.3 ? 0.0f : priceOf(e, side);
        writeSide(index, mmid, Side(side), price, 0, out);
        // Has to match the test used for picking: an empty other side was accepted there only when
        // a removal was allowed.
        if (sizeOf(e, 1 - side) == 0) {
            book.remove(mmid);
            ++counts_.removals;
        } else {
            priceOf(e, side) = price;
            sizeOf(e, side) = 0;
        }
        return true;
    }
    case Action::Withdraw: {
        if (book.size() <= kKeep)
            return false;
        // Accepting side 0 alone lists each market maker once. The size check above guarantees a
        // candidate, so the name cannot be empty here.
        const QString mmid = pick(book, [](const Entry &, int s) { return s == 0; }, nullptr);
        Entry gone = book.take(mmid);
        if (uniform() < 0.3)
            gone.bidPrice = gone.askPrice = 0;
        gone.bidSize = gone.askSize = 0;
        writeBoth(index, mmid, gone, out);
        ++counts_.removals;
        return true;
    }
    case Action::PriceZero: {
        // The other side must be quoting, so the market maker stays visible after this one loses
        // its price. The entry keeps the new size with a price of zero, and a later snapshot
        // repeats it that way.
        const QString mmid = pick(book, [](const Entry &e, int s) { return quoting(e, 1 - s); }, &side);
        if (mmid.isEmpty())
            return false;
        Entry &e = book[mmid];
        priceOf(e, side) = 0;
        sizeOf(e, side) = quoteSize();
        writeSide(index, mmid, Side(side), 0, sizeOf(e, side), out);
        ++counts_.priceZero;
        return true;
    }
    case Action::Join: {
        const QString mmid = absentMarketMaker(book);
        if (mmid.isEmpty())
            return false;
        Entry e;
        // About 60% join on one side and the rest on both.
        if (uniform() < 0.6) {
            side = below(2);
            priceOf(e, side) = quotePrice(index, Side(side));
            sizeOf(e, side) = quoteSize();
            writeSide(index, mmid, Side(side), priceOf(e, side), sizeOf(e, side), out);
        } else {
            e.bidPrice = quotePrice(index, Bid);
            e.bidSize = quoteSize();
            e.askPrice = quotePrice(index, Ask);
            e.askSize = quoteSize();
            writeBoth(index, mmid, e, out);
        }
        book.insert(mmid, e);
        return true;
    }
    case Action::PhantomPriceZero:
    case Action::PhantomSizeZero: {
        // The name must be absent from the book, since the frame would otherwise change a quote
        // that the client already shows.
        const QString mmid = absentMarketMaker(book);
        if (mmid.isEmpty())
            return false;
        const bool priceZero = action == Action::PhantomPriceZero;
        if (uniform() < 0.5) {
            side = below(2);
            writeSide(index, mmid, Side(side), priceZero ? 0.0f : quotePrice(index, Side(side)),
                      priceZero ? quoteSize() : 0, out);
        } else {
            // Neither side of such a two-sided quote may enter the book.
            Entry e;
            e.bidPrice = priceZero ? 0.0f : quotePrice(index, Bid);
            e.bidSize = priceZero ? quoteSize() : 0;
            // Drawn apart from the bid, so one frame can mix a side without a price and a side
            // without a size. Each side has exactly one of the two at zero.
            e.askPrice = uniform() < 0.5 ? 0.0f : quotePrice(index, Ask);
            e.askSize = e.askPrice == 0 ? quoteSize() : 0;
            writeBoth(index, mmid, e, out);
        }
        ++counts_.phantoms;
        return true;
    }
    case Action::UnknownType: {
        static const qint8 types[] = {0, 1, 2, 5, 6, 7, 9, 12, 100, -1, -128};
        QByteArray rest;
        // The body is 0 to 24 random bytes. A client has to step over the frame by its framing, as
        // the content means nothing.
        const int length = below(25);
        for (int k = 0; k < length; ++k)
            rest.append(char(below(256)));
        LevelTwoWire::appendOther(out, types[below(int(std::size(types)))], market->listing(index).id, rest);
        ++counts_.other;
        return true;
    }
    case Action::WithdrawAll: {
        if (book.isEmpty())
            return false;
        for (auto it = book.cbegin(); it != book.cend(); ++it) {
            Entry gone = it.value();
            gone.bidSize = gone.askSize = 0;
            writeBoth(index, it.key(), gone, out);
            ++counts_.removals;
        }
        // The limit of three does not apply here. The empty book stays in place, so bookOf does
        // not make a fresh one and the next event refills it through Join.
        book.clear();
        return true;
    }
    }
    return false;
}

bool LevelTwoBooks::trade(int index, const SyntheticMarket::Event &event, LevelTwoWire::Frames &out)
{
    Book &book = bookOf(index);
    // A trade at or above the inside ask takes from the ask, anything lower from the bid.
    const int side = event.price >= insidePrice(index, Ask) ? Ask : Bid;
    QStringList hit;
    for (auto it = book.cbegin(); it != book.cend(); ++it) {
        if (quoting(it.value(), side))
            hit.append(it.key());
    }
    if (hit.isEmpty())
        return false;
    const QString mmid = hit.at(below(hit.size()));
    Entry &e = book[mmid];
    // A trade of 200 against 500 leaves 300, which is sent as the new size. A trade of 300 against
    // 100 counts as filled, and the excess is not passed on to another market maker.
    const qint32 left = sizeOf(e, side) - event.size;
    if (left > 0) {
        sizeOf(e, side) = left;
        writeSide(index, mmid, Side(side), priceOf(e, side), left, out);
        return true;
    }
    if (quoting(e, 1 - side)) {
        // Filled: the side is gone, the market maker stays on the other.
        sizeOf(e, side) = 0;
        writeSide(index, mmid, Side(side), priceOf(e, side), 0, out);
        return true;
    }
    // Filled and quoting nothing else: it comes back with a fresh size.
    sizeOf(e, side) = quoteSize();
    writeSide(index, mmid, Side(side), priceOf(e, side), sizeOf(e, side), out);
    return true;
}

void LevelTwoBooks::appendUpdates(const SyntheticMarket::Event &event, LevelTwoWire::Frames &out)
{
    const int index = event.index;
    Book &book = bookOf(index);
    if (book.isEmpty()) {
        // One market maker joins and keepInside fills in the inside. The event itself and the
        // random extra are skipped, as there was no quote for them to act on.
        apply(index, Action::Join, out);
        keepInside(index, out);
        return;
    }
    switch (event.kind) {
    case SyntheticMarket::Event::Quote: {
        const int changes = 1 + below(2);
        for (int k = 0; k < changes; ++k)
            apply(index, uniform() < 0.5 ? Action::RefreshBoth : Action::RefreshSide, out);
        break;
    }
    case SyntheticMarket::Event::Trade:
        trade(index, event, out);
        break;
    case SyntheticMarket::Event::SizeChange: {
        // The market's own size change names its market maker at the inside.
        const SyntheticMarket::Quote &q = market->quote(index);
        // Adds the named market maker if it is not in the book, then overwrites both sides.
        Entry &e = book[q.mmid];
        e.bidPrice = insidePrice(index, Bid);
        e.bidSize = q.bidSize > 0 ? q.bidSize : quoteSize();
        e.askPrice = insidePrice(index, Ask);
        e.askSize = q.askSize > 0 ? q.askSize : quoteSize();
        writeBoth(index, q.mmid, e, out);
        break;
    }
    case SyntheticMarket::Event::Halt:
        apply(index, Action::Withdraw, out);
        break;
    case SyntheticMarket::Event::Resume:
        apply(index, Action::Join, out);
        break;
    case SyntheticMarket::Event::ShortSaleRestriction:
        apply(index, Action::RefreshSide, out);
        break;
    }

    const double u = uniform();
    // The shares are stacked into one running threshold. With withdraw at 0.02 and pullSide at
    // 0.03, a draw of 0.04 fails the first test and passes the second at 0.05. Whatever the shares
    // leave short of 1 means no extra change.
    double edge = mix.withdraw;
    Action extra;
    if (u < edge) {
        extra = Action::Withdraw;
    } else if (u < (edge += mix.pullSide)) {
        extra = Action::PullSide;
    } else if (u < (edge += mix.priceZero)) {
        extra = Action::PriceZero;
    } else if (u < (edge += mix.join)) {
        extra = Action::Join;
    } else if (u < (edge += mix.phantom)) {
        extra = uniform() < 0.5 ? Action::PhantomPriceZero : Action::PhantomSizeZero;
    } else if (u < (edge += mix.unknownType)) {
        extra = Action::UnknownType;
    } else {
        keepInside(index, out);
        return;
    }
    apply(index, extra, out);
    // Must come last, because the extra change may have taken away the quote that stood at the
    // inside.
    keepInside(index, out);
}
