/*
 * Feeds trades to an STimeSaleModel in three ways and compares the rows it shows. Live trades are
 * emitted straight from the provider's signal, finished answers are handed to
 * onHistoricalDataReceived, and full requests travel to a local QuoteProxyServer that answers from
 * the Vendor's lists. A fresh provider, model and model tester are built for each test, while the
 * proxy and the vendor are shared and emptied in between. Tests of overlaps and dropped answers
 * stall a request, act while it is held, then release it and wait until everything is idle before
 * they look at the rows.
 */
#include "../webrequests/historytestsupport.h"

#include <historyfeed.h>
#include <settings.h>
#include <stimesalemodel.h>

#include <QAbstractItemModelTester>

#include <memory>
#include <mutex>

#include "../core/serialmessagehandler.h"

// Time and sales: the sorted insertion with its tick directions and texts,
// and the history requests against the quote proxy on loopback, answered by
// a vendor whose trades each test sets. The market clock stands at 10:00 New
// York time while the machine's zone is Tokyo's, a day ahead.
using namespace HistoryTest;
using Fault = QuoteProxyServer::Fault;
using Items = QuoteProxyServer::QueryItems;

namespace {

const QDate kToday(2017, 3, 8); // a Wednesday
const QDate kYesterday(2017, 3, 7);

// The time is in milliseconds since the epoch. The same type fills the vendor's lists and the data
// tables of the tests.
struct Trade
{
    qint64 time;
    float price;
    float volume;
};

// Turns a New York wall time into the epoch milliseconds that trades carry. Without a date it
// means the day of the test clock.
qint64 at(const QTime &newYorkTime, const QDate &date = kToday)
{
    return nyMs(date, newYorkTime);
}

// The vendor's trades per symbol, ascending, shared with the proxy's threads:
// the latest ones, or those of a range with both ends included.
class Vendor
{
public:
    void set(const QString &symbol, const QVector<Trade> &trades)
    {
        // The proxy's threads may be answering a request at this moment, so the list is replaced
        // under the lock that the handler takes to copy it.
        std::lock_guard<std::mutex> lock(state->mutex);
        state->trades.insert(symbol, trades);
    }

    void serveOn(QuoteProxyServer &proxy)
    {
        // The handler holds the shared state and not this object, so it stays valid for as long as
        // the proxy keeps it, even after the Vendor is gone.
        const std::shared_ptr<State> shared = state;
        auto handler = [shared](const Items &items) {
            QVector<Trade> trades;
            {
                std::lock_guard<std::mutex> lock(shared->mutex);
                // Copies the list and lets go of the lock before the answer is built. A symbol
                // that was never set gives an empty list.
                trades = shared->trades.value(itemValue(items, QStringLiteral("symbol")));
            }
            QVector<Trade> page;
            // The latest trades are not limited to one day: those of the day before are sent too,
            // and leaving them out is the model's part.
            if (itemValue(items, QStringLiteral("mtd")) == HistoryFeed::RECENT_TRADES) {
                page = trades;
            } else {
                const qint64 from = wallTime(items, "startDateTime");
                const qint64 to = wallTime(items, "endDateTime");
                for (const Trade &trade : trades) {
                    if (trade.time >= from && trade.time <= to)
                        page.append(trade);
                }
            }
            const int limit = itemValue(items, QStringLiteral("limit")).toInt();
            // Keeps the newest trades when there are more than the limit: of five trades with a
            // limit of 2, mid(3) leaves the last two. The max covers lists shorter than the limit.
            // A query without a limit counts as 0 and gets none.
            page = page.mid(std::max(0, int(page.size()) - limit));
            QJsonArray elements;
            // Runs backwards, so the answer lists the newest trade first, while the vendor's lists
            // are ascending.
            for (int i = page.size() - 1; i >= 0; --i) {
                elements.append(QJsonObject{{QStringLiteral("datetime"), nyText(page.at(i).time)},
                                            {QStringLiteral("price"), page.at(i).price},
                                            {QStringLiteral("volume"), page.at(i).volume}});
            }
            return compressed(QJsonObject{
                {QStringLiteral("results"),
                 QJsonObject{{QStringLiteral("trades"), QJsonObject{{QStringLiteral("trade"), elements}}}}}});
        };
        // One handler serves both methods and tells them apart by the query's mtd item.
        proxy.setVendorMethod(HistoryFeed::RECENT_TRADES, handler);
        proxy.setVendorMethod(HistoryFeed::HISTORIC_TRADES, handler);
    }

private:
    struct State
    {
        std::mutex mutex;
        QHash<QString, QVector<Trade>> trades;
    };

    static qint64 wallTime(const Items &items, const char *key)
    {
        // The query's text names no zone, and QDateTime would take it as the machine's local time,
        // here Tokyo's. Only its date and clock time are used, and nyMs reads them as New York's.
        const QDateTime text = QDateTime::fromString(itemValue(items, QString::fromLatin1(key)), Qt::ISODate);
        return nyMs(text.date(), text.time());
    }

    std::shared_ptr<State> state = std::make_shared<State>();
};

// "price:direction" per row, top to bottom.
QString rowsText(const STimeSaleModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        // The direction compares a row with the next older one below it: 1 for a higher price, -1
        // for a lower one, 0 for the same price or when nothing is below. Two rows at 10.01 and
        // 10.00 read "10.01:1 10.00:0".
        rows << model.data(index, STimeSaleModel::PriceRole).toString() + QLatin1Char(':')
                    + QString::number(model.data(index, STimeSaleModel::DirectionRole).toInt());
    }
    return rows.join(QLatin1Char(' '));
}

} // namespace

// Lets QTest carry lists of trades as data columns; Qt handles a QVector of a type once the type
// itself is declared.
Q_DECLARE_METATYPE(Trade)

class TestTimeSale : public QObject
{
    Q_OBJECT

    QuoteProxyServer proxy;
    Vendor vendor;
    // The model works on the provider and the tester on the model, so they are declared in that
    // order and destroyed in the reverse one.
    std::unique_ptr<MarketDataProvider> provider;
    std::unique_ptr<STimeSaleModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;

    void showPreviousTrades(bool show)
    {
        Settings(Utilities::getMainSettingsFilePath()).setValue(QStringLiteral("showPreviousTrades"), show);
    }

    void live(int listing, qint64 time, float price, int size)
    {
        // Sends the provider's own signal, with no network between. The tests read the rows right
        // after this call, without running the event loop.
        emit provider->tradeOccurred(ListingId(listing), price, size, time);
    }

    // Every request answered, reported and gone.
    void waitUntilIdle()
    {
        // The waits follow the way of an answer: out of the proxy, through the provider, into the
        // model. The model counts as done when it has no child objects left and no history
        // pending. The short wait at the end lets through events that are still queued.
        QTRY_COMPARE_WITH_TIMEOUT(proxy.stalledCount(), 0, longWait);
        QTRY_COMPARE_WITH_TIMEOUT(provider->requestsInFlight(), 0, longWait);
        QTRY_VERIFY_WITH_TIMEOUT(model->findChildren<QObject *>().isEmpty() && !model->isHistoryPending(), longWait);
        QTest::qWait(20);
    }

    void waitUntilStalled(int count)
    {
        QTRY_COMPARE_WITH_TIMEOUT(proxy.stalledCount(), count, longWait);
    }

    int tradeRequests(const QString &method) const
    {
        // Counts what the proxy has received since init cleared its list, so the numbers start
        // from zero in each test.
        int count = 0;
        for (const auto &request : proxy.receivedRequests())
            count += itemValue(request.queryItems, QStringLiteral("mtd")) == method ? 1 : 0;
        return count;
    }

    Items lastRequest(const QString &method) const
    {
        // Stays empty when no request of that method has come in. Later requests overwrite earlier
        // ones, which leaves the last.
        Items last;
        for (const auto &request : proxy.receivedRequests()) {
            if (itemValue(request.queryItems, QStringLiteral("mtd")) == method)
                last = request.queryItems;
        }
        return last;
    }

private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        // Fixes the decimal point, so that the price texts compared below do not depend on the
        // machine's locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(proxy.listen());
        QVERIFY(useProxy(proxy));
        vendor.serveOn(proxy);
    }

    void init()
    {
        // Sets the clock before the model is built. Which trades count as today's and where a
        // window up to now ends both follow from it.
        Clock::setNewYork(kToday, QTime(10, 0));
        proxy.clearFaults();
        proxy.clearReceivedRequests();
        // The vendor outlives the single test, so the trades of the one before are taken out here.
        vendor.set(QStringLiteral("ABC"), {});
        vendor.set(QStringLiteral("XYZ"), {});
        // Off by default, so that setListingId sends no request unless a test asks for previous
        // trades.
        showPreviousTrades(false);
        provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
        // The requests name a symbol while the model knows only listing ids. These entries tie
        // listing 1 to ABC and listing 2 to XYZ.
        provider->listingDatastore()->setValues({{SimpleListingFieldEnum::eSymbol, QStringLiteral("ABC")}},
                                                ListingId(1), ListingDatastore::Today);
        provider->listingDatastore()->setValues({{SimpleListingFieldEnum::eSymbol, QStringLiteral("XYZ")}},
                                                ListingId(2), ListingDatastore::Today);
        model = std::make_unique<STimeSaleModel>(provider.get());
        // Created without a parent. As a child of the model it would keep waitUntilIdle from ever
        // finding the model without children.
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    void cleanup()
    {
        // Comes first: a request that is still held, perhaps by a test that failed midway, would
        // otherwise keep the wait below busy until it times out.
        proxy.releaseStalled();
        if (model)
            waitUntilIdle();
        // From the user to the used: the tester watches the model, and the model was built on the
        // provider.
        tester.reset();
        model.reset();
        provider.reset();
    }

    void cleanupTestCase() { Clock::reset(); }

    // ---- Rows ------------------------------------------------------------

    void insertionAndDirection_data()
    {
        QTest::addColumn<QString>("trades"); // "ms after 10:00:price" in arrival order
        QTest::addColumn<QString>("rows");   // "price:direction" top to bottom
        QTest::addRow("first trade") << "0:10.00" << "10.00:0";
        QTest::addRow("equal times: the later above") << "0:10.00 0:10.01" << "10.01:1 10.00:0";
        // The second trade goes below the first and changes the tick of the row above it, which
        // was 0 when it stood alone and is 1 against 9.50.
        QTest::addRow("older than every row") << "2000:10.00 1000:9.50" << "10.00:1 9.50:0";
        // This row and the next need a comparison by number. As texts, "10.00" sorts before "9.99"
        // and both ticks would point the wrong way.
        QTest::addRow("10.00 over 9.99") << "0:9.99 1000:10.00" << "10.00:1 9.99:0";
        QTest::addRow("9.99 over 10.00") << "0:10.00 1000:9.99" << "9.99:-1 10.00:0";
        QTest::addRow("equal prices") << "0:10.00 1000:10.00" << "10.00:0 10.00:0";
        // The last trade lands in the middle, so its own tick is found against the row below,
        // 10.10 under 10.20, and that of the row above is found again, 10.00 under 10.10.
        QTest::addRow("between two rows") << "3000:10.00 1000:10.20 2000:10.10" << "10.00:-1 10.10:-1 10.20:0";
        // The late trade goes under two rows and only touches its neighbour: 10.00 turns to -1
        // against 10.10, while 10.05 at the top keeps its 1.
        QTest::addRow("below the top") << "2000:10.00 3000:10.05 1000:10.10" << "10.05:1 10.00:-1 10.10:0";
    }

    void insertionAndDirection()
    {
        QFETCH(QString, trades);
        QFETCH(QString, rows);
        model->setListingId(ListingId(1));
        for (const QString &trade : trades.split(QLatin1Char(' '))) {
            const QStringList parts = trade.split(QLatin1Char(':'));
            // A part such as "2000:10.00" becomes a trade at 10:00:02 for 10.00. The parts are
            // sent as written, so the arrival order need not be the time order.
            live(1, at(QTime(10, 0)) + parts.at(0).toLongLong(), parts.at(1).toFloat(), 100);
        }
        QCOMPARE(rowsText(*model), rows);
        for (int row = 0; row < model->rowCount(); ++row)
            QCOMPARE(model->getDirection(row), model->data(model->index(row), STimeSaleModel::DirectionRole).toInt());
        // Rows past either end have no direction and give 0, the value of an unchanged price.
        QCOMPARE(model->getDirection(model->rowCount()), 0);
        QCOMPARE(model->getDirection(-1), 0);
    }

    void cellTexts()
    {
        model->setListingId(ListingId(1));
        // A size of 0 is shown as a dash, and the quarter of a second is left out of the time
        // text.
        live(1, at(QTime(10, 15, 30, 250)), 12.3f, 0);
        // Prices show at least two decimals and here up to four: 12.34567 is rounded to 12.3457,
        // while 12.3 is filled up to 12.30.
        live(1, at(QTime(10, 15, 31)), 12.34567f, 300);
        QCOMPARE(model->rowCount(), 2);
        const QModelIndex top = model->index(0);
        const QModelIndex below = model->index(1);
        QCOMPARE(model->data(top, STimeSaleModel::TimeRole).toString(), QStringLiteral("10:15:31"));
        QCOMPARE(model->data(below, STimeSaleModel::TimeRole).toString(), QStringLiteral("10:15:30"));
        QCOMPARE(model->data(top, STimeSaleModel::PriceRole).toString(), QStringLiteral("12.3457"));
        QCOMPARE(model->data(below, STimeSaleModel::PriceRole).toString(), QStringLiteral("12.30"));
        QCOMPARE(model->data(top, STimeSaleModel::SizeRole).userType(), int(QMetaType::Int));
        QCOMPARE(model->data(top, STimeSaleModel::SizeRole).toInt(), 300);
        QCOMPARE(model->data(below, STimeSaleModel::SizeRole).toString(), QStringLiteral("-"));

        // A trade from history keeps its size as a float.
        HistoricalTimeAndSalesData history;
        // A minute before both live trades' hour and older than either, so the row lands at the
        // bottom, at index 2.
        history.time = {at(QTime(9, 59))};
        history.price = {12.0f};
        history.volume = {200.0f};
        model->onHistoricalDataReceived(history, MarketDataRequest::NoError);
        QCOMPARE(model->data(model->index(2), STimeSaleModel::SizeRole).userType(), int(QMetaType::Float));
        QCOMPARE(model->data(model->index(2), STimeSaleModel::SizeRole).toFloat(), 200.0f);

        // Three rows exist, so index 3 is invalid. The two lines after it ask a valid row for
        // roles outside the model's own range. All of them give an invalid QVariant.
        QVERIFY(!model->data(model->index(3), STimeSaleModel::TimeRole).isValid());
        QVERIFY(!model->data(top, 0).isValid());
        QVERIFY(!model->data(top, STimeSaleModel::DirectionRole + 1).isValid());
        QCOMPARE(model->roleNames().value(STimeSaleModel::TimeRole), QByteArray("time"));
        QCOMPARE(model->roleNames().value(STimeSaleModel::DirectionRole), QByteArray("direction"));
    }

    void countFollowsTheRows()
    {
        QSignalSpy counted(model.get(), &STimeSaleModel::countChanged);
        QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
        // Clearing an empty table sends no signal. An empty row range must not be announced to a
        // view.
        model->clearData(); // nothing to remove
        QCOMPARE(removed.count(), 0);
        QCOMPARE(counted.count(), 0);

        model->setListingId(ListingId(1));
        live(1, at(QTime(10, 0)), 10.0f, 100);
        live(1, at(QTime(10, 0, 1)), 10.1f, 100);
        QCOMPARE(model->property("count").toInt(), 2);
        QCOMPARE(counted.count(), 2);

        model->clearData();
        QCOMPARE(removed.count(), 1);
        // Two insertions gave two count signals, and clearing both rows adds a single one.
        QCOMPARE(counted.count(), 3);
        QCOMPARE(model->count(), 0);
        QCOMPARE(model->listingId(), ListingId(1)); // kept: its trades still come in
        live(1, at(QTime(10, 0, 2)), 10.2f, 100);
        QCOMPARE(model->count(), 1);
    }

    void otherListingsNeverReachTheRows()
    {
        // The provider announces trades of all listings to the model, which has to pick out its
        // own; with no listing set, none is.
        live(1, at(QTime(10, 0)), 10.0f, 100); // no listing yet
        QCOMPARE(model->rowCount(), 0);
        model->setListingId(ListingId(1));
        live(2, at(QTime(10, 0)), 10.0f, 100);
        QCOMPARE(model->rowCount(), 0);
        live(1, at(QTime(10, 0)), 10.0f, 100);
        QCOMPARE(model->rowCount(), 1);
        // An invalid id empties the table and leaves the model without a listing, so the trade
        // that follows is ignored as at the start.
        model->setListingId(ListingId());
        QCOMPARE(model->rowCount(), 0);
        live(1, at(QTime(10, 0)), 10.0f, 100);
        QCOMPARE(model->rowCount(), 0);
    }

    void historyMergesByTimeAndSkipsEarlierDays()
    {
        model->setListingId(ListingId(1));
        live(1, at(QTime(9, 59, 30)), 10.10f, 100);
        live(1, at(QTime(9, 58, 30)), 10.00f, 100);

        HistoricalTimeAndSalesData history;
        // The first trade is from the day before and is skipped. The other three fall below,
        // between and above the two live rows, which are at 9:59:30 and 9:58:30.
        history.time = {at(QTime(15, 59), kYesterday), at(QTime(9, 58)), at(QTime(9, 59)), at(QTime(10, 0))};
        history.price = {9.00f, 9.90f, 10.05f, 10.20f};
        history.volume = {100, 100, 100, 100};
        model->onHistoricalDataReceived(history, MarketDataRequest::NoError);
        QCOMPARE(rowsText(*model), QStringLiteral("10.20:1 10.10:1 10.05:1 10.00:1 9.90:0"));

        // A failed answer, and one of an earlier New York day only.
        model->onHistoricalDataReceived(history, MarketDataRequest::ServerError);
        HistoricalTimeAndSalesData yesterday;
        // In Tokyo, 14 hours ahead, both trades already carry the date of the 8th. Only the New
        // York calendar puts them on the day before, the second one by a single second.
        yesterday.time = {at(QTime(10, 0), kYesterday), at(QTime(23, 59, 59), kYesterday)};
        yesterday.price = {9.0f, 9.1f};
        yesterday.volume = {100, 100};
        model->onHistoricalDataReceived(yesterday, MarketDataRequest::NoError);
        QCOMPARE(model->rowCount(), 5);
    }

    // The vendor stamps trades to the second; an answer lists one second's
    // trades in the order they printed, so that order (and each print's
    // tick against the one before it) holds on screen, also when an older
    // answer brings more of a second the rows already show.
    void historyKeepsTheOrderWithinASecond_data()
    {
        QTest::addColumn<QString>("answers"); // "price,price|price" per answer, all at 10:00:00
        QTest::addColumn<QString>("rows");
        // The first price of an answer printed first and ends at the bottom, so a rising second
        // shows rising ticks.
        QTest::addRow("rising in one second") << "10.00,10.01,10.02" << "10.02:1 10.01:1 10.00:0";
        QTest::addRow("falling in one second") << "10.02,10.01,10.00" << "10.00:-1 10.01:-1 10.02:0";
        QTest::addRow("older answer, same second") << "10.01,10.02|10.00" << "10.02:1 10.01:1 10.00:0";
        // Two prints come after the row that is already shown, yet belong below it, and still in
        // their own order: 10.01 directly under 10.02, then 10.00. Live trades of equal time go
        // the other way, the later one above.
        QTest::addRow("older answer, two of the second") << "10.02|10.00,10.01" << "10.02:1 10.01:1 10.00:0";
    }

    void historyKeepsTheOrderWithinASecond()
    {
        QFETCH(QString, answers);
        QFETCH(QString, rows);
        model->setListingId(ListingId(1));
        // Each part is one answer and one call, the newer answer first, as paging back brings
        // them.
        for (const QString &answer : answers.split(QLatin1Char('|'))) {
            HistoricalTimeAndSalesData history;
            for (const QString &price : answer.split(QLatin1Char(','))) {
                history.time.append(at(QTime(10, 0)));
                history.price.append(price.toFloat());
                history.volume.append(100);
            }
            model->onHistoricalDataReceived(history, MarketDataRequest::NoError);
        }
        QCOMPARE(rowsText(*model), rows);
    }

    // A new listing's first answer fills the empty table in one insertion
    // (the view follows one change, not one per print), with the rows in
    // time order whatever the answer's order, and each tick against the
    // next older print.
    void firstAnswerFillsTheTableAtOnce()
    {
        model->setListingId(ListingId(1));
        QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        HistoricalTimeAndSalesData history;
        // The times are out of order on purpose. Sorted from the newest they give 10.01, 10.03 and
        // 10.02, so the ticks are -1 against 10.03, 1 against 10.02 and 0 at the bottom.
        history.time = {at(QTime(10, 0, 2)), at(QTime(10, 0)), at(QTime(10, 0, 1))};
        history.price = {10.01f, 10.02f, 10.03f};
        history.volume = {100, 100, 100};
        model->onHistoricalDataReceived(history, MarketDataRequest::NoError);
        QCOMPARE(rowsText(*model), QStringLiteral("10.01:-1 10.03:1 10.02:0"));
        QCOMPARE(inserted.count(), 1);
        // The signal's arguments are the parent, the first row and the last: rows 0 to 2 in one
        // step.
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(inserted.at(0).at(2).toInt(), 2);
        // The ticks are worked out before the rows are inserted, so no row has to be announced as
        // changed afterwards.
        QCOMPARE(changed.count(), 0);

        // The next answer merges row by row into what is shown.
        HistoricalTimeAndSalesData older;
        older.time = {at(QTime(9, 59))};
        older.price = {10.00f};
        older.volume = {100};
        model->onHistoricalDataReceived(older, MarketDataRequest::NoError);
        // The row at 10.02 was the oldest and had no tick; with 10.00 below it now shows 1. The
        // rows above it stay as they were.
        QCOMPARE(rowsText(*model), QStringLiteral("10.01:-1 10.03:1 10.02:1 10.00:0"));
    }

    // Paging back from an oldest row whose second the latest trades cut in
    // two: the rest of that second goes below what is shown of it.
    void loadMoreBringsTheRestOfTheOldestSecond()
    {
        // The vendor has three trades in the second of 10:00:00, of which the answer below brings
        // the last two. Loading more asks up to and including that second, so all three come back:
        // two are shown already, and 10.00 is the one to add.
        vendor.set(QStringLiteral("ABC"), {{at(QTime(9, 59, 59)), 9.99f, 100},
                                           {at(QTime(10, 0)), 10.00f, 100},
                                           {at(QTime(10, 0)), 10.01f, 100},
                                           {at(QTime(10, 0)), 10.02f, 100}});
        model->setListingId(ListingId(1));
        HistoricalTimeAndSalesData latest;
        latest.time = {at(QTime(10, 0)), at(QTime(10, 0))};
        latest.price = {10.01f, 10.02f};
        latest.volume = {100, 100};
        model->onHistoricalDataReceived(latest, MarketDataRequest::NoError);
        model->loadMoreHistoricalData();
        waitUntilIdle();
        QCOMPARE(rowsText(*model), QStringLiteral("10.02:1 10.01:1 10.00:1 9.99:0"));
    }

    // ---- History from the quote proxy --------------------------------------

    void latestTradesOfTodayOnly()
    {
        vendor.set(QStringLiteral("ABC"), {{at(QTime(15, 59), kYesterday), 9.00f, 100},
                                           {at(QTime(9, 30)), 10.10f, 100},
                                           {at(QTime(9, 45)), 10.05f, 200},
                                           {at(QTime(9, 59, 59)), 10.20f, 300}});
        // Written before the switch, because setListingId is the point where the model takes the
        // setting up.
        showPreviousTrades(true);
        model->setListingId(ListingId(1));
        // The request counts as pending as soon as the switch returns, before the event loop has
        // run.
        QVERIFY(model->isHistoryPending());
        waitUntilIdle();
        QCOMPARE(rowsText(*model), QStringLiteral("10.20:1 10.05:-1 10.10:0"));
        QCOMPARE(tradeRequests(HistoryFeed::RECENT_TRADES), 1);
        QCOMPARE(itemValue(lastRequest(HistoryFeed::RECENT_TRADES), QStringLiteral("symbol")), QStringLiteral("ABC"));
    }

    // Live trades that come while the latest trades are on their way are in
    // the answer too (at the whole second); each shows once, and a print
    // just like one of them but older stays.
    void overlapWithLiveTradesNotDoubled_data()
    {
        QTest::addColumn<QVector<Trade>>("answer");
        QTest::addColumn<QVector<Trade>>("liveTrades");
        QTest::addColumn<QString>("rows");
        // The live trades carry milliseconds and the answer whole seconds: 10:00:00.600 and
        // 10:00:00 at the same price and size are one trade. Comparing the exact times would show
        // both.
        QTest::addRow("two live trades") << QVector<Trade>{{at(QTime(9, 59)), 10.00f, 100},
                                                           {at(QTime(10, 0)), 10.01f, 100},
                                                           {at(QTime(10, 0, 1)), 10.02f, 200}}
                                         << QVector<Trade>{{at(QTime(10, 0)) + 600, 10.01f, 100},
                                                           {at(QTime(10, 0, 1)) + 100, 10.02f, 200}}
                                         << "10.02:1 10.01:1 10.00:0";
        // The answer holds two equal prints and one of them came live. One live trade cancels one
        // print of the answer, not both, so 10.01 stands twice above 10.00.
        QTest::addRow("identical older print") << QVector<Trade>{{at(QTime(9, 59)), 10.00f, 100},
                                                                 {at(QTime(10, 0)), 10.01f, 100},
                                                                 {at(QTime(10, 0)), 10.01f, 100}}
                                               << QVector<Trade>{{at(QTime(10, 0)) + 600, 10.01f, 100}}
                                               << "10.01:0 10.01:1 10.00:0";
        // The live trade at 10.03 is not in the answer although the answer reaches past its time.
        // It stays, and only the one at 10.04, which is in both, is matched.
        QTest::addRow("answer newer than the first live trade")
            << QVector<Trade>{{at(QTime(9, 59)), 10.00f, 100}, {at(QTime(10, 0, 3)), 10.04f, 100}}
            << QVector<Trade>{{at(QTime(10, 0, 2)) + 10, 10.03f, 100}, {at(QTime(10, 0, 3)) + 10, 10.04f, 100}}
            << "10.04:1 10.03:1 10.00:0";
    }

    void overlapWithLiveTradesNotDoubled()
    {
        QFETCH(QVector<Trade>, answer);
        QFETCH(QVector<Trade>, liveTrades);
        QFETCH(QString, rows);
        vendor.set(QStringLiteral("ABC"), answer);
        // Set before the switch, which sends the request at once. Only one request is held.
        proxy.setMethodFault(HistoryFeed::RECENT_TRADES, Fault::Stall, 1);
        showPreviousTrades(true);
        model->setListingId(ListingId(1));
        // The live trades must come while the request is out, so the test goes on only when the
        // proxy holds it.
        waitUntilStalled(1);
        for (const Trade &trade : liveTrades)
            live(1, trade.time, trade.price, int(trade.volume));
        proxy.releaseStalled();
        waitUntilIdle();
        QCOMPARE(rowsText(*model), rows);
    }

    void answerAfterAListingSwitchIsDropped()
    {
        vendor.set(QStringLiteral("ABC"), {{at(QTime(9, 50)), 10.00f, 100}, {at(QTime(9, 55)), 10.50f, 100}});
        vendor.set(QStringLiteral("XYZ"), {{at(QTime(9, 51)), 50.00f, 100}});
        // Holds the request for ABC only; the one for XYZ after the switch is answered straight
        // away.
        proxy.setMethodFault(HistoryFeed::RECENT_TRADES, Fault::Stall, 1);
        showPreviousTrades(true);
        model->setListingId(ListingId(1));
        waitUntilStalled(1);
        model->setListingId(ListingId(2));
        // The first request is still stalled, so waitUntilIdle could not finish here. The new
        // listing's single row is awaited instead.
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 1, longWait);
        proxy.releaseStalled();
        waitUntilIdle();
        QCOMPARE(tradeRequests(HistoryFeed::RECENT_TRADES), 2);
        QCOMPARE(rowsText(*model), QStringLiteral("50.00:0"));

        // The same listing again: the first answer belongs to rows gone too.
        proxy.setMethodFault(HistoryFeed::RECENT_TRADES, Fault::Stall, 1);
        // Both requests now ask for listing 2, so comparing listing ids cannot tell the old answer
        // from the new one. Each switch has to make the requests before it obsolete.
        model->setListingId(ListingId(2));
        waitUntilStalled(1);
        model->setListingId(ListingId(2));
        // Two requests from the first half and two from this one. The held answer is let go only
        // after the newer request has gone out.
        QTRY_COMPARE_WITH_TIMEOUT(tradeRequests(HistoryFeed::RECENT_TRADES), 4, longWait);
        proxy.releaseStalled();
        waitUntilIdle();
        QCOMPARE(rowsText(*model), QStringLiteral("50.00:0"));
    }

    void withoutPreviousTradesOnlyLoadMoreFetches()
    {
        vendor.set(QStringLiteral("ABC"), {{at(QTime(9, 56)), 10.00f, 100}, {at(QTime(9, 58)), 10.10f, 100}});
        model->setListingId(ListingId(1));
        QVERIFY(!model->isHistoryPending());
        live(1, at(QTime(10, 0)) + 500, 10.20f, 100);
        // Gives a request that should not exist the time to arrive, as a count of zero straight
        // after the call would prove little.
        QTest::qWait(100);
        QCOMPARE(tradeRequests(HistoryFeed::RECENT_TRADES), 0);

        model->loadMoreHistoricalData();
        QVERIFY(model->isHistoryPending());
        waitUntilIdle();
        QCOMPARE(tradeRequests(HistoryFeed::HISTORIC_TRADES), 1);
        const Items query = lastRequest(HistoryFeed::HISTORIC_TRADES);
        // The window covers the five minutes up to the oldest row. That row is at 10:00:00.500 and
        // the end is its whole second, 10:00:00, so the start is 9:55:00.
        QCOMPARE(itemValue(query, QStringLiteral("startDateTime")), QStringLiteral("2017-03-08T09:55:00"));
        QCOMPARE(itemValue(query, QStringLiteral("endDateTime")), QStringLiteral("2017-03-08T10:00:00"));
        QCOMPARE(rowsText(*model), QStringLiteral("10.20:1 10.10:1 10.00:0"));
    }

    // The setting is kept between switches, and a change of it is taken at
    // the next switch of the same model.
    void previousTradesSettingIsFollowedBetweenSwitches()
    {
        model->setListingId(ListingId(1));
        QVERIFY(!model->isHistoryPending());
        model->setListingId(ListingId(2));
        QVERIFY(!model->isHistoryPending());

        showPreviousTrades(true);
        model->setListingId(ListingId(1));
        QVERIFY(model->isHistoryPending());
        // The vendor has no trades here, so the answers are empty. Waiting for them still matters,
        // or the next switch would come while a request is out.
        waitUntilIdle();
        model->setListingId(ListingId(2));
        QVERIFY(model->isHistoryPending());
        waitUntilIdle();
        QCOMPARE(tradeRequests(HistoryFeed::RECENT_TRADES), 2);

        showPreviousTrades(false);
        model->setListingId(ListingId(1));
        QVERIFY(!model->isHistoryPending());
        // The count stays at two: with the setting off again, the switch sends nothing.
        QCOMPARE(tradeRequests(HistoryFeed::RECENT_TRADES), 2);
    }

    void loadMoreWithoutRowsAsksUpToNow()
    {
        vendor.set(QStringLiteral("ABC"), {{at(QTime(9, 57)), 10.00f, 100}});
        model->setListingId(ListingId(1));
        model->loadMoreHistoricalData();
        waitUntilIdle();
        // With no row to count back from, the window ends at the market clock's present time,
        // 10:00.
        QCOMPARE(itemValue(lastRequest(HistoryFeed::HISTORIC_TRADES), QStringLiteral("endDateTime")),
                 QStringLiteral("2017-03-08T10:00:00"));
        QCOMPARE(rowsText(*model), QStringLiteral("10.00:0"));

        model->setListingId(ListingId()); // without a listing nothing is sent
        model->loadMoreHistoricalData();
        QVERIFY(!model->isHistoryPending());
    }

    void secondLoadMoreWhileOnePendingDoesNothing()
    {
        // The window of the first request runs from 9:55 to 10:00, so the trade at 9:54 is left
        // for the second one.
        vendor.set(QStringLiteral("ABC"), {{at(QTime(9, 54)), 9.90f, 100}, {at(QTime(9, 58)), 10.00f, 100}});
        model->setListingId(ListingId(1));
        live(1, at(QTime(10, 0)), 10.10f, 100);
        proxy.setMethodFault(HistoryFeed::HISTORIC_TRADES, Fault::Stall, 1);
        model->loadMoreHistoricalData();
        waitUntilStalled(1);
        // While the first request is held, further calls are dropped and not queued, so pressing
        // again does not page back several windows.
        model->loadMoreHistoricalData();
        model->loadMoreHistoricalData();
        QTest::qWait(100);
        QCOMPARE(tradeRequests(HistoryFeed::HISTORIC_TRADES), 1);
        proxy.releaseStalled();
        waitUntilIdle();
        QCOMPARE(rowsText(*model), QStringLiteral("10.10:1 10.00:0"));

        // The next five minutes back: the oldest row's own trade is in the
        // answer again and shows once.
        model->loadMoreHistoricalData();
        waitUntilIdle();
        QCOMPARE(tradeRequests(HistoryFeed::HISTORIC_TRADES), 2);
        // The oldest row is now at 9:58, and the window from 9:53 to 9:58 holds both trades of the
        // vendor. The one at 10.00 is recognised as the row itself and only 9.90 is added.
        QCOMPARE(rowsText(*model), QStringLiteral("10.10:1 10.00:1 9.90:0"));
    }

    void loadMoreWaitsForTheLatestTrades()
    {
        vendor.set(QStringLiteral("ABC"), {{at(QTime(9, 58)), 10.00f, 100}});
        proxy.setMethodFault(HistoryFeed::RECENT_TRADES, Fault::Stall, 1);
        showPreviousTrades(true);
        model->setListingId(ListingId(1));
        waitUntilStalled(1);
        // The latest trades decide which row is the oldest, and a window is counted back from that
        // row. No historic request goes out before they are in.
        model->loadMoreHistoricalData();
        QTest::qWait(100);
        QCOMPARE(tradeRequests(HistoryFeed::HISTORIC_TRADES), 0);
        proxy.releaseStalled();
        waitUntilIdle();
        QCOMPARE(rowsText(*model), QStringLiteral("10.00:0"));
    }

    // The window ends in the oldest row's second, so the answer holds that
    // row's trade again: it shows once, an identical older print stays. A
    // quiet stock's window may hold nothing but that second: "Earlier" must
    // still reach the trades before it, not bring the same window back each
    // time.
    void loadMoreAtTheWindowEnd_data()
    {
        QTest::addColumn<QVector<Trade>>("answer");
        QTest::addColumn<QString>("rows");
        QTest::addRow("the oldest row again") << QVector<Trade>{{at(QTime(9, 58)), 10.00f, 100},
                                                                {at(QTime(10, 0)), 10.01f, 100}}
                                              << "10.01:1 10.00:0";
        // One of the two equal prints stands for the row on screen and is left out, the other is
        // an older trade of its own and goes below it.
        QTest::addRow("and an identical print") << QVector<Trade>{{at(QTime(9, 58)), 10.00f, 100},
                                                                  {at(QTime(10, 0)), 10.01f, 100},
                                                                  {at(QTime(10, 0)), 10.01f, 100}}
                                                << "10.01:0 10.01:1 10.00:0";
        // Price and second agree for both prints, but the size differs. The one of 100 is the row
        // itself; the one of 300 is a different trade and stays.
        QTest::addRow("another size in that second") << QVector<Trade>{{at(QTime(10, 0)), 10.01f, 100},
                                                                       {at(QTime(10, 0)), 10.01f, 300}}
                                                     << "10.01:0 10.01:0";
        // The trade at 9:40 lies before the window from 9:55 to 10:00, which holds nothing but the
        // oldest row. The single call in the test must still bring it.
        QTest::addRow("one earlier trade") << QVector<Trade>{{at(QTime(9, 40)), 9.90f, 100},
                                                             {at(QTime(10, 0)), 10.01f, 100}}
                                           << "10.01:1 9.90:0";
        QTest::addRow("earlier in the second before")
            << QVector<Trade>{{at(QTime(9, 59, 59)), 10.05f, 100}, {at(QTime(10, 0)), 10.01f, 100}}
            << "10.01:-1 10.05:0";
        // The only earlier trade is from the day before. The search has to end with the row
        // unchanged and nothing pending, or waitUntilIdle would time out.
        QTest::addRow("nothing earlier today")
            << QVector<Trade>{{at(QTime(15, 0), kYesterday), 9.00f, 100}, {at(QTime(10, 0)), 10.01f, 100}}
            << "10.01:0";
    }

    void loadMoreAtTheWindowEnd()
    {
        QFETCH(QVector<Trade>, answer);
        QFETCH(QString, rows);
        vendor.set(QStringLiteral("ABC"), answer);
        model->setListingId(ListingId(1));
        // The row keeps its half second while the vendor's trades are at the full one, so the
        // match has to go by the second.
        live(1, at(QTime(10, 0)) + 500, 10.01f, 100);
        model->loadMoreHistoricalData();
        waitUntilIdle();
        QCOMPARE(rowsText(*model), rows);
    }

    void loadMoreAnswerAfterClearDataIsDropped()
    {
        vendor.set(QStringLiteral("ABC"), {{at(QTime(9, 58)), 10.00f, 100}});
        model->setListingId(ListingId(1));
        live(1, at(QTime(10, 0)), 10.10f, 100);
        proxy.setMethodFault(HistoryFeed::HISTORIC_TRADES, Fault::Stall, 1);
        model->loadMoreHistoricalData();
        waitUntilStalled(1);
        model->clearData();
        // Clearing gives up the request at once, although its answer is still on the way, and the
        // model is free to ask again.
        QVERIFY(!model->isHistoryPending());
        proxy.releaseStalled();
        // Waits on the provider's side until the late answer has been dealt with, then a little
        // longer, so that a row it might add would be seen.
        QTRY_COMPARE_WITH_TIMEOUT(provider->requestsInFlight(), 0, longWait);
        QTest::qWait(50);
        QCOMPARE(model->rowCount(), 0);
    }

    void failedAnswerLeavesTheRows()
    {
        vendor.set(QStringLiteral("ABC"), {{at(QTime(9, 58)), 10.00f, 100}});
        model->setListingId(ListingId(1));
        live(1, at(QTime(10, 0)), 10.10f, 100);
        // The fault holds for one request, so the second attempt gets a proper answer.
        proxy.setMethodFault(HistoryFeed::HISTORIC_TRADES, Fault::HttpError, 1);
        model->loadMoreHistoricalData();
        waitUntilIdle();
        // The live row stays as it was, with its tick still 0 because nothing older came in.
        QCOMPARE(rowsText(*model), QStringLiteral("10.10:0"));
        model->loadMoreHistoricalData(); // not held back by the failed one
        waitUntilIdle();
        QCOMPARE(rowsText(*model), QStringLiteral("10.10:1 10.00:0"));
    }
};

// Supplies main with an application object, whose event loop the waits need. The moc output
// follows the class because the class is declared in this source file.
QTEST_MAIN(TestTimeSale)
#include "tst_timesale.moc"
