#include <QtTest>

#include <augurdatamodel.h>
#include <eventprocessor.h>
#include <eventsmodel.h>
#include <indicatorevent.h>
#include <listingdatastore.h>
#include <simplelistingfieldenum.h>
#include "../core/serialmessagehandler.h"
#include "eventrows.h"

// Resistance and support crossings, with the levels of a prediction-levels
// model that follows the same trades.
namespace {

using F = SimpleListingFieldEnum;

const ListingId Listing(4711);
const qint64 Start = QDateTime(QDate(2024, 3, 1), QTime(15, 0), Qt::UTC).toMSecsSinceEpoch();

using Ladder = QList<QPair<double, int>>;

} // namespace

class TestEventLevels : public QObject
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
        m_store->setValues({{F::eHigh, 100.9f}, {F::e5DayHigh, 120.0f}, {F::e10DayHigh, 121.0f},
                            {F::e26WeekHigh, 122.0f}, {F::e52WeekHigh, 123.0f}, {F::eLow, 99.1f},
                            {F::e5DayLow, 80.0f}, {F::e10DayLow, 79.0f}, {F::e26WeekLow, 78.0f},
                            {F::e52WeekLow, 77.0f}},
                           Listing, ListingDatastore::Today);
        // The prediction-levels row takes its last price from the store.
        m_store->setValues({{F::eLast, 100.0f}}, Listing, ListingDatastore::Today);

        m_levels.reset(new AugurDataModel(m_store.data()));
        addRow();
        m_model.reset(new EventsModel);
        m_processor.reset(new EventProcessor(m_store.data(), m_model, m_levels.data(), Listing));
    }

    void cleanup()
    {
        m_processor.reset();
        m_model.reset();
        m_levels.reset();
        m_store.reset();
    }

    void fixtureLevels()
    {
        QCOMPARE(m_levels->getResistance(Listing), 101.0f);
        QCOMPARE(m_levels->getSupport(Listing), 99.0f);
    }

    void crossings_data()
    {
        QTest::addColumn<QVector<float>>("prices"); // one second apart
        QTest::addColumn<QStringList>("expected");  // rows newest first

        QTest::newRow("between the levels") << QVector<float>{100.2f, 100.7f, 99.3f} << QStringList{};
        QTest::newRow("resistance above the day high")
            << QVector<float>{100.5f, 101.5f}
            << QStringList{"22|Crossed above Resistance at $101.5", "1|Crossed above Day High at $101.5"};
        QTest::newRow("support below the day low")
            << QVector<float>{99.5f, 98.5f}
            << QStringList{"23|Crossed below Support at $98.5", "11|Crossed below Day Low at $98.5"};
        // The model moves its resistance up the ladder after the first
        // crossing; the next crossing is of the new level.
        QTest::newRow("resistance follows the ladder")
            << QVector<float>{100.5f, 101.5f, 101.8f, 102.3f}
            << QStringList{"22|Crossed above Resistance at $102.3", "22|Crossed above Resistance at $101.5",
                           "1|Crossed above Day High at $101.5"};
        QTest::newRow("support follows the ladder")
            << QVector<float>{99.5f, 98.5f, 98.2f, 97.7f}
            << QStringList{"23|Crossed below Support at $97.7", "23|Crossed below Support at $98.5",
                           "11|Crossed below Day Low at $98.5"};
        // The first trade is below every known low (the low detectors start
        // far above); later the independent events are sent after the group
        // event, trending first, so resistance ends on top.
        QTest::newRow("independent events above the group event")
            << QVector<float>{96, 96.5f, 101.5f}
            << QStringList{"22|Crossed above Resistance at $101.5", "21|Trending up - 5% move in 0 mins",
                           "1|Crossed above Day High at $101.5", "23|Crossed below Support at $96",
                           "11|Crossed below Day Low at $96"};
    }

    void crossings()
    {
        QFETCH(QVector<float>, prices);
        QFETCH(QStringList, expected);
        for (int i = 0; i < prices.size(); ++i)
            trade(prices.at(i), Start + i * 1000);
        QCOMPARE(eventRows(*m_model), expected);
    }

    void listingWithoutRowStaysSilent()
    {
        m_levels->removeStock(Listing);
        trade(100.5f, Start);
        trade(101.5f, Start + 1000);
        trade(98.5f, Start + 2000);
        QCOMPARE(m_processor->getDetector(eResistance)->getPrice(), 0.0f);
        QCOMPARE(m_processor->getDetector(eSupport)->getPrice(), 0.0f);
        for (const EventsItem &item : m_model->getData())
            QVERIFY(item.getType() != eResistance && item.getType() != eSupport);
    }

    void lostLevelKeepsTheLastPrice()
    {
        trade(100.5f, Start);
        m_levels->removeStock(Listing);
        // Above the old resistance while it is unknown: no event, and the
        // detector still remembers 100.5.
        trade(101.5f, Start + 1000);
        QCOMPARE(m_processor->getDetector(eResistance)->getLastPrice(), 100.5f);
        addRow();
        trade(101.6f, Start + 2000);
        QCOMPARE(eventRows(*m_model).first(), QStringLiteral("22|Crossed above Resistance at $101.6"));
    }

private:
    // The data layer hands a trade to the events store first and only then
    // to the prediction levels, so each trade is judged against the levels
    // of the trades before it.
    void trade(float price, qint64 time)
    {
        m_processor->processEvents(price, 100, time);
        m_levels->tradeOccurred(Listing, price);
    }

    void addRow()
    {
        m_levels->addStock(Listing, 100.8, 99.2, 0, 0, 100.0, Ladder{{101.0, 0}, {102.0, 0}, {103.0, 0}},
                           Ladder{{99.0, 0}, {98.0, 0}, {97.0, 0}});
    }

    QScopedPointer<ListingDatastore> m_store;
    QScopedPointer<AugurDataModel> m_levels;
    QSharedPointer<EventsModel> m_model;
    QScopedPointer<EventProcessor> m_processor;
};

QTEST_GUILESS_MAIN(TestEventLevels)
#include "tst_eventlevels.moc"
