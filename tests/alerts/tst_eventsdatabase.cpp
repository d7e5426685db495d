#include <QtTest>

#include <eventsdatabase.h>
#include <eventsmodel.h>
#include <listingdatastore.h>
#include <simplelistingfieldenum.h>
#include "../common/freedblocks.h"
#include "../core/serialmessagehandler.h"

#include <optional>

// Subscriptions, trades and the tabs' models of the events store.
namespace {

using F = SimpleListingFieldEnum;

const ListingId First(101);
const ListingId Second(202);
const qint64 Start = QDateTime(QDate(2024, 3, 1), QTime(15, 0), Qt::UTC).toMSecsSinceEpoch();

} // namespace

class TestEventsDatabase : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void init()
    {
        m_store.reset(new ListingDatastore);
        for (const ListingId &id : {First, Second})
            m_store->setValues({{F::eHigh, 100.0f}, {F::eLow, 90.0f}}, id, ListingDatastore::Today);
        m_events.reset(new EventsDatabase(m_store.data(), nullptr));
    }

    void cleanup()
    {
        m_events.reset();
        m_store.reset();
    }

    void tradeWithoutProcessorIsIgnored()
    {
        m_events->onTradeOccured(First, 101, 100, Start);
        QVERIFY(!m_events->hasProcessor(First));
        // Asking for the model afterwards finds no event of that trade.
        QCOMPARE(m_events->getModelForListing(First)->rowCount(), 0);
    }

    void subscribedTradesReachTheModel()
    {
        m_events->subscribeForListing(First, true);
        QVERIFY(m_events->hasProcessor(First));
        const QSharedPointer<EventsModel> model = m_events->getModelForListing(First);
        m_events->onTradeOccured(First, 99, 100, Start);
        m_events->onTradeOccured(First, 101, 100, Start + 1000);
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->getData().at(0).getEvent(), QStringLiteral("Crossed above Day High at $101"));
        // Only that listing's model.
        m_events->subscribeForListing(Second, true);
        QCOMPARE(m_events->getModelForListing(Second)->rowCount(), 0);
    }

    // Events of both listings carry their own trade's local time, whether the
    // trades share their millisecond or not.
    void eventsCarryTheirTradesLocalTime_data()
    {
        QTest::addColumn<qint64>("firstTime");
        QTest::addColumn<qint64>("secondTime");
        QTest::newRow("same millisecond") << Start + 1000 << Start + 1000;
        QTest::newRow("a millisecond later") << Start + 1000 << Start + 1001;
        QTest::newRow("a minute later") << Start + 1000 << Start + 61000;
        QTest::newRow("earlier") << Start + 61000 << Start + 1000;
    }

    void eventsCarryTheirTradesLocalTime()
    {
        QFETCH(qint64, firstTime);
        QFETCH(qint64, secondTime);
        m_events->subscribeForListing(First, true);
        m_events->subscribeForListing(Second, true);
        const QSharedPointer<EventsModel> first = m_events->getModelForListing(First);
        const QSharedPointer<EventsModel> second = m_events->getModelForListing(Second);
        m_events->onTradeOccured(First, 99, 100, Start);
        m_events->onTradeOccured(Second, 99, 100, Start);
        m_events->onTradeOccured(First, 101, 100, firstTime);
        m_events->onTradeOccured(Second, 101, 100, secondTime);
        QCOMPARE(first->rowCount(), 1);
        QCOMPARE(second->rowCount(), 1);
        for (const auto &[model, time] : {std::make_pair(first, firstTime), std::make_pair(second, secondTime)}) {
            const QDateTime eventTime = model->getData().at(0).getDateTime();
            QCOMPARE(eventTime.timeSpec(), Qt::LocalTime);
            QCOMPARE(eventTime, QDateTime::fromMSecsSinceEpoch(time, Qt::LocalTime));
            QCOMPARE(eventTime.time(), QDateTime::fromMSecsSinceEpoch(time, Qt::LocalTime).time());
        }
    }

    void subscribingTwiceKeepsModelAndDetectors()
    {
        m_events->subscribeForListing(First, true);
        const QSharedPointer<EventsModel> model = m_events->getModelForListing(First);
        m_events->onTradeOccured(First, 99, 100, Start);
        m_events->subscribeForListing(First, true);
        QCOMPARE(m_events->getModelForListing(First), model);
        // The high detector still remembers 99, so 101 is a crossing.
        m_events->onTradeOccured(First, 101, 100, Start + 1000);
        QCOMPARE(model->rowCount(), 1);
    }

    void unsubscribeDropsModelAndProcessor()
    {
        m_events->subscribeForListing(First, true);
        const QSharedPointer<EventsModel> held = m_events->getModelForListing(First); // as a tab holds it
        m_events->onTradeOccured(First, 101, 100, Start);
        QCOMPARE(held->rowCount(), 1);

        m_events->subscribeForListing(First, false);
        QVERIFY(!m_events->hasProcessor(First));
        m_events->onTradeOccured(First, 99, 100, Start + 1000);
        m_events->onTradeOccured(First, 101, 100, Start + 2000);
        // The tab's model lives on but gets nothing more.
        QCOMPARE(held->rowCount(), 1);

        const QSharedPointer<EventsModel> fresh = m_events->getModelForListing(First);
        QVERIFY(fresh != held);
        QCOMPARE(fresh->rowCount(), 0);
        // Fresh detectors: the first trade above the high is a crossing again.
        m_events->onTradeOccured(First, 101, 100, Start + 3000);
        QCOMPARE(fresh->rowCount(), 1);
        QCOMPARE(held->rowCount(), 1);
    }

    // Listings are found by number on every trade: small and large numbers,
    // either side of where the direct index ends, alone and side by side.
    void everyListingNumberFindsItsProcessor_data()
    {
        QTest::addColumn<int>("number");
        for (int number : {0, 1, 4711, (1 << 18) - 1, 1 << 18, 2000000000})
            QTest::newRow(qPrintable(QString::number(number))) << number;
    }

    void everyListingNumberFindsItsProcessor()
    {
        QFETCH(int, number);
        const ListingId id(number);
        const ListingId other(number == 1 ? 2 : 1);
        for (const ListingId &listing : {id, other})
            m_store->setValues({{F::eHigh, 100.0f}, {F::eLow, 90.0f}}, listing, ListingDatastore::Today);
        m_events->subscribeForListing(other, true);
        m_events->subscribeForListing(id, true);
        const QSharedPointer<EventsModel> model = m_events->getModelForListing(id);
        const QSharedPointer<EventsModel> otherModel = m_events->getModelForListing(other);
        m_events->onTradeOccured(id, 99, 100, Start);
        m_events->onTradeOccured(id, 101, 100, Start + 1000);
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(otherModel->rowCount(), 0);

        m_events->subscribeForListing(id, false);
        m_events->onTradeOccured(id, 89, 100, Start + 2000);
        QCOMPARE(model->rowCount(), 1);
        // The other listing keeps its processor.
        m_events->onTradeOccured(other, 99, 100, Start + 3000);
        m_events->onTradeOccured(other, 101, 100, Start + 4000);
        QCOMPARE(otherModel->rowCount(), 1);

        // Subscribed again: a fresh processor under the same number.
        m_events->subscribeForListing(id, true);
        const QSharedPointer<EventsModel> fresh = m_events->getModelForListing(id);
        m_events->onTradeOccured(id, 101, 100, Start + 5000);
        QCOMPARE(fresh->rowCount(), 1);
    }

    void unsubscribeWithoutProcessorDoesNothing()
    {
        m_events->subscribeForListing(Second, true);
        m_events->subscribeForListing(First, false);
        QVERIFY(!m_events->hasProcessor(First));
        QVERIFY(m_events->hasProcessor(Second));
    }

    void modelRequestCreatesTheProcessor()
    {
        // A tab may ask before the first subscription; the subscription then
        // keeps that model.
        const QSharedPointer<EventsModel> model = m_events->getModelForListing(First);
        QVERIFY(m_events->hasProcessor(First));
        m_events->subscribeForListing(First, true);
        QCOMPARE(m_events->getModelForListing(First), model);
    }

    void unsubscribeDuringTheTradeIsSafe()
    {
        // A receiver of an event may end the listing's last subscription while
        // the trade that caused it is still being processed.
        m_events->subscribeForListing(First, true);
        const QSharedPointer<EventsModel> model = m_events->getModelForListing(First);
        connect(model.data(), &EventsModel::newEventReceived, this,
                [this] { m_events->subscribeForListing(First, false); });
        m_events->onTradeOccured(First, 89, 100, Start); // crosses the low and starts nothing else
        QCOMPARE(model->rowCount(), 1);
        QVERIFY(!m_events->hasProcessor(First));
    }

    void unsubscribeAtTheFirstOfSeveralEvents()
    {
        // The listing's last subscription ends at the first event of a trade
        // that gives two: the processor finishes the trade, and the tab that
        // holds the model gets both.
        m_events->subscribeForListing(First, true);
        const QSharedPointer<EventsModel> model = m_events->getModelForListing(First);
        m_events->onTradeOccured(First, 95, 100, Start);
        m_events->onTradeOccured(First, 96, 100, Start + 1000); // a move up begins
        std::optional<FreedBlocks> scribbled;
        connect(model.data(), &EventsModel::newEventReceived, this, [&] {
            if (!m_events->hasProcessor(First))
                return;
            m_events->subscribeForListing(First, false);
            scribbled.emplace(sizeof(EventProcessor) + 16);
        });
        m_events->onTradeOccured(First, 101, 100, Start + 2000);
        QVERIFY(!m_events->hasProcessor(First));
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->getData().at(0).getEvent(), QStringLiteral("Trending up - 5% move in 0 mins"));
        QCOMPARE(model->getData().at(1).getEvent(), QStringLiteral("Crossed above Day High at $101"));
    }

    void modelOutlivesTheStore()
    {
        m_events->subscribeForListing(First, true);
        const QSharedPointer<EventsModel> held = m_events->getModelForListing(First);
        m_events->onTradeOccured(First, 101, 100, Start);
        m_events.reset();
        QCOMPARE(held->rowCount(), 1);
    }

    void tradeSlotReachableByName()
    {
        // The data layer may also connect or invoke it through the meta-object.
        m_events->subscribeForListing(First, true);
        QVERIFY(QMetaObject::invokeMethod(m_events.data(), "onTradeOccured", Q_ARG(ListingId, First),
                                          Q_ARG(float, 101.0f), Q_ARG(int, 100), Q_ARG(qlonglong, Start)));
        QCOMPARE(m_events->getModelForListing(First)->rowCount(), 1);
        QVERIFY(m_events->metaObject()->indexOfSignal("addEvent(ListingId,QDateTime,QString,EventType)") >= 0);
    }

private:
    QScopedPointer<ListingDatastore> m_store;
    QScopedPointer<EventsDatabase> m_events;
};

QTEST_GUILESS_MAIN(TestEventsDatabase)
#include "tst_eventsdatabase.moc"
