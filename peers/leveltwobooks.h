#pragma once

#include <leveltwowire.h>
#include <syntheticmarket.h>

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

// The market makers' books behind the local Level II server: per listing,
// a dozen or so market makers quoting around the synthetic market's inside
// bid and ask. Each change is made to the book and written as the frames
// that tell a client about it, so a client that applies the frames in order
// holds exactly the books kept here.
//
// The stream exercises what a client must get right: market makers joining
// with one side, sides pulled (size 0) and whole market makers withdrawn
// (both sizes 0), price-0 updates of a quoting market maker (stored as they
// are), price-0 and size-0 quotes of market makers not in the book (which
// create nothing), MMIDs padded with a NUL byte and frames of other types.
//
// The books follow the Level I quote: after every market event the best bid
// is the listing's bid and the best ask its ask (the market maker Level I
// names stands there), and no quote is left behind on the wrong side of
// them when they move, so a book is never crossed.
//
// Deterministic: the same market, stepped the same way, gives the same
// frames. Every entry kept here has at least one side with a price and a
// size, so a new subscriber can be given the book exactly.
class LevelTwoBooks
{
public:
    struct Entry
    {
        float bidPrice = 0;
        qint32 bidSize = 0;
        float askPrice = 0;
        qint32 askSize = 0;
    };
    using Book = QMap<QString, Entry>;

    enum class Action {
        RefreshBoth,      // type 3: new prices and sizes on both sides
        RefreshSide,      // type 4: one side
        PullSide,         // type 4 of size 0: the side goes, or the market maker when it was its last
        Withdraw,         // type 3 with both sizes 0: the market maker goes
        PriceZero,        // type 4 of price 0 with a size, on a market maker that quotes the other side
        Join,             // a market maker enters the book
        PhantomPriceZero, // a price-0 quote of a market maker not in the book
        PhantomSizeZero,  // a size-0 quote of a market maker not in the book
        UnknownType,      // a frame of a type the client skips
        WithdrawAll,      // every market maker goes, and with them the book
    };

    // How often the unusual cases come up, per market event of a listing.
    struct Mix
    {
        double withdraw = 0.03;
        double pullSide = 0.04;
        double priceZero = 0.03;
        double join = 0.04;
        double phantom = 0.03;
        double unknownType = 0.02;
        double nulPadding = 0.03; // per frame
    };

    struct Counts
    {
        qint64 bothSides = 0; // type 3 frames
        qint64 oneSide = 0;   // type 4 frames
        qint64 other = 0;     // frames of other types
        qint64 nulPadded = 0;
        qint64 removals = 0;  // market makers removed
        qint64 priceZero = 0;
        qint64 phantoms = 0;
    };

    explicit LevelTwoBooks(const SyntheticMarket *market);

    // Realistic market-maker ids.
    static const QStringList &marketMakers();

    void setMix(const Mix &mix);
    bool hasBook(int index) const;
    // The listing's book; empty when it has none.
    Book book(int index) const;
    const Counts &counts() const;

    // The frames that give a client without a book for the listing exactly
    // this book. Makes the book on first use.
    void appendSnapshot(int index, LevelTwoWire::Frames &out);
    // The changes that one market event brings to its listing's book.
    void appendUpdates(const SyntheticMarket::Event &event, LevelTwoWire::Frames &out);
    // Brings the listing's book in line with its Level I bid and ask (a book
    // nobody watched stands still while the quote moves); false when it was.
    bool keepInside(int index, LevelTwoWire::Frames &out);
    // Forgets every book: the market has moved on to a new day.
    void clear();
    // One change of the given kind; false (and nothing written) when the book
    // offers no place for it.
    bool apply(int index, Action action, LevelTwoWire::Frames &out);

private:
    enum Side { Bid, Ask };

    Book &bookOf(int index);
    quint64 next();
    double uniform();
    int below(int n);
    float tick(int index) const;
    float insidePrice(int index, Side side) const;
    float quotePrice(int index, Side side);
    qint32 quoteSize();
    QByteArray wireMmid(const QString &mmid);
    QString pick(const Book &book, bool (*fits)(const Entry &, int side), int *side);
    QString absentMarketMaker(const Book &book);
    void writeEntry(int index, const QString &mmid, const Entry &entry, LevelTwoWire::Frames &out);
    void writeSide(int index, const QString &mmid, Side side, float price, qint32 size, LevelTwoWire::Frames &out);
    void writeBoth(int index, const QString &mmid, const Entry &entry, LevelTwoWire::Frames &out);
    bool trade(int index, const SyntheticMarket::Event &event, LevelTwoWire::Frames &out);

    const SyntheticMarket *market;
    Mix mix;
    Counts counts_;
    QHash<int, Book> books;
    quint64 state;
};
