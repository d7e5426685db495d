/*
 * Feeds lists of quotes into a Level2Datastore and checks the book it then holds per listing and
 * market maker. The table in updates_data() drives updates(), which replays a row's quotes in
 * order and compares the book of listing 1 with the expected one. The rows separate two results
 * that are easy to confuse: a book that exists but is empty, and no book at all, for which
 * getLevel2Map() returns null. The remaining tests cover removal of a whole listing and the
 * identity of items across updates.
 */
#include <QtTest>

#include <level2datastore.h>

#include <array>

namespace {

// The arguments of one updateData() call, in call order, so a table row can list them in braces.
struct Quote
{
    int listing;
    QString mmid;
    float price;
    bool bid;
    int size;
};

// One market maker as the store should hold it: bid price, bid size, ask
// price, ask size.
using Sides = std::array<float, 4>;
using Expected = QMap<QString, Sides>;

} // namespace

// QTest columns carry their values through the meta-type system, so both types need declaring, and
// at global scope. The alias Expected also keeps the comma of the map's template arguments out of
// the macro.
Q_DECLARE_METATYPE(QVector<Quote>)
Q_DECLARE_METATYPE(Expected)

class TestLevel2Datastore : public QObject
{
    Q_OBJECT

private slots:
    void updates_data()
    {
        QTest::addColumn<QVector<Quote>>("quotes");
        QTest::addColumn<bool>("hasBook");
        QTest::addColumn<Expected>("book"); // of listing 1

        const QString a = QStringLiteral("NSDQ");
        const QString b = QStringLiteral("GSCO");
        // The expected flag is true although the book is empty: a first quote that creates no item
        // still leaves a non-null book of size 0.
        QTest::newRow("first quote of size 0 leaves an empty book")
            << QVector<Quote>{{1, a, 1.5f, true, 0}} << true << Expected{};
        QTest::newRow("first quote of price 0 leaves an empty book")
            << QVector<Quote>{{1, a, 0.0f, false, 300}} << true << Expected{};
        QTest::newRow("bid then ask make one item")
            << QVector<Quote>{{1, a, 1.50f, true, 100}, {1, a, 1.55f, false, 200}} << true
            << Expected{{a, {1.50f, 100, 1.55f, 200}}};
        // The withdrawn bid still stores its new price: the item ends with bid 1.49 and size 0,
        // not the old 1.50.
        QTest::newRow("a bid of size 0 keeps the item while the ask stands")
            << QVector<Quote>{{1, a, 1.50f, true, 100}, {1, a, 1.55f, false, 200}, {1, a, 1.49f, true, 0}} << true
            << Expected{{a, {1.49f, 0, 1.55f, 200}}};
        QTest::newRow("both sizes 0 remove the item and the book with it")
            << QVector<Quote>{{1, a, 1.50f, true, 100}, {1, a, 1.55f, false, 200}, {1, a, 1.49f, true, 0},
                              {1, a, 1.55f, false, 0}}
            << false << Expected{};
        // The ask of the first market maker was never quoted and counts as size 0, so a single bid
        // of size 0 is enough to remove it.
        QTest::newRow("removing one of two items keeps the book")
            << QVector<Quote>{{1, a, 1.50f, true, 100}, {1, b, 1.48f, true, 500}, {1, a, 0.0f, true, 0}} << true
            << Expected{{b, {1.48f, 500, 0, 0}}};
        // A price of 0 only stops an item from being created. Here the item exists, so its bid
        // goes from 1.50 x 100 to 0 x 300.
        QTest::newRow("a price-0 update of an existing item is stored as is")
            << QVector<Quote>{{1, a, 1.50f, true, 100}, {1, a, 1.55f, false, 200}, {1, a, 0.0f, true, 300}} << true
            << Expected{{a, {0.0f, 300, 1.55f, 200}}};
        QTest::newRow("size-0 and price-0 quotes of an unknown MMID create nothing")
            << QVector<Quote>{{1, a, 1.50f, true, 100}, {1, b, 1.50f, false, 0}, {1, b, 0.0f, true, 400}} << true
            << Expected{{a, {1.50f, 100, 0, 0}}};
        QTest::newRow("an empty book takes a later real quote")
            << QVector<Quote>{{1, a, 0.0f, true, 100}, {1, b, 2.0f, false, 700}} << true
            << Expected{{b, {0, 0, 2.0f, 700}}};
        QTest::newRow("the last quote per side wins")
            << QVector<Quote>{{1, a, 1.50f, true, 100}, {1, a, 1.52f, true, 900}, {1, a, 1.60f, false, 50},
                              {1, a, 1.58f, false, 60}}
            << true << Expected{{a, {1.52f, 900, 1.58f, 60}}};
        // The zero-size bid comes second, when the ask of 100 already stands, so its price of 1.50
        // is stored on a side never quoted before.
        QTest::newRow("one side's item removed only when the other side is 0 too")
            << QVector<Quote>{{1, a, 1.50f, false, 100}, {1, a, 1.50f, true, 0}} << true
            << Expected{{a, {1.50f, 0, 1.50f, 100}}};
        // The returning item starts from zeros: its bid is 0 x 0, not the 1.50 held before
        // removal. The second market maker keeps the book alive in between.
        QTest::newRow("a withdrawn market maker can come back")
            << QVector<Quote>{{1, a, 1.50f, true, 100}, {1, b, 1.40f, true, 100}, {1, a, 1.50f, true, 0},
                              {1, a, 1.61f, false, 400}}
            << true << Expected{{a, {0, 0, 1.61f, 400}}, {b, {1.40f, 100, 0, 0}}};
        QTest::newRow("other listings do not touch the book")
            << QVector<Quote>{{1, a, 1.50f, true, 100}, {2, a, 9.0f, true, 0}, {2, b, 9.1f, false, 300}} << true
            << Expected{{a, {1.50f, 100, 0, 0}}};
        QTest::newRow("MMIDs differing only in case are different market makers")
            << QVector<Quote>{{1, a, 1.50f, true, 100}, {1, a.toLower(), 1.51f, true, 200}} << true
            << Expected{{a, {1.50f, 100, 0, 0}}, {a.toLower(), {1.51f, 200, 0, 0}}};
    }

    void updates()
    {
        QFETCH(QVector<Quote>, quotes);
        QFETCH(bool, hasBook);
        QFETCH(Expected, book);

        Level2Datastore store;
        for (const Quote &q : quotes)
            store.updateData(ListingId(q.listing), q.mmid, q.price, q.bid, q.size);

        // Fetched after the last quote, since an update can remove the book or create a new one.
        const Level2Datastore::Book *got = store.getLevel2Map(ListingId(1));
        QCOMPARE(got != nullptr, hasBook);
        // Rows that expect no book end here; a wrong null has already failed the comparison above.
        if (!got)
            return;
        // Equal sizes, together with each expected key being found, mean that the book has no
        // extra market makers.
        QCOMPARE(got->size(), book.size());
        for (auto it = book.cbegin(); it != book.cend(); ++it) {
            QVERIFY2(got->contains(it.key()), qPrintable(it.key()));
            const Level2Item &item = *got->value(it.key());
            QCOMPARE(item.bidPrice, it.value()[0]);
            // Sizes sit in the float array beside the prices; whole numbers this small, such as
            // 900, are exact in a float and convert back unchanged.
            QCOMPARE(item.bidSize, qint32(it.value()[1]));
            QCOMPARE(item.askPrice, it.value()[2]);
            QCOMPARE(item.askSize, qint32(it.value()[3]));
        }
    }

    void neverQuotedHasNoBook()
    {
        Level2Datastore store;
        // Asking for an unknown listing must not create its book; the second check shows the same
        // for removal.
        QVERIFY(!store.getLevel2Map(ListingId(5)));
        store.removeData(ListingId(5)); // nothing to remove: no effect
        QVERIFY(!store.getLevel2Map(ListingId(5)));
    }

    void removeDataDropsOnlyThatListing()
    {
        Level2Datastore store;
        // Both listings use the same MMID, so a removal that went by MMID would show up in listing
        // 2.
        store.updateData(ListingId(1), QStringLiteral("NSDQ"), 1.0f, true, 100);
        store.updateData(ListingId(2), QStringLiteral("NSDQ"), 2.0f, true, 100);
        store.removeData(ListingId(1));
        QVERIFY(!store.getLevel2Map(ListingId(1)));
        QVERIFY(store.getLevel2Map(ListingId(2)));
        QCOMPARE(store.getLevel2Map(ListingId(2))->size(), 1);
        // A new quote after the removal starts a fresh book.
        store.updateData(ListingId(1), QStringLiteral("GSCO"), 1.1f, false, 200);
        QCOMPARE(store.getLevel2Map(ListingId(1))->keys(), QStringList{QStringLiteral("GSCO")});
    }

    // The book views hold an item only while they read it; the item a view
    // holds must be the one later quotes change.
    void itemsAreUpdatedInPlace()
    {
        Level2Datastore store;
        store.updateData(ListingId(1), QStringLiteral("NSDQ"), 1.0f, true, 100);
        // Copies the shared pointer, not the item. Had the second quote replaced the item in the
        // book, this one would miss the ask of 1.2 x 300.
        const QSharedPointer<Level2Item> item = store.getLevel2Map(ListingId(1))->value(QStringLiteral("NSDQ"));
        store.updateData(ListingId(1), QStringLiteral("NSDQ"), 1.2f, false, 300);
        QCOMPARE(item->askPrice, 1.2f);
        QCOMPARE(item->askSize, 300);
    }
};

// No application object is created, as the store is called directly and needs no event loop.
QTEST_APPLESS_MAIN(TestLevel2Datastore)
#include "tst_level2datastore.moc"
