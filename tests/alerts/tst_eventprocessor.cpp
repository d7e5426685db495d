/*
 * Feeds chosen prices to an event processor and compares the rows that arrive in its events model
 * with expected text. Before a test the fixture writes known highs and lows into a listing store,
 * then builds a model and a processor on top of them. A trade goes in through processEvents; the
 * processor's detectors judge it against the stored levels and their own last price, and what they
 * report comes out as model rows, newest first. Because detectors remember prices, the order of
 * trades within a test is part of its meaning. Some tests build a second processor for another
 * listing on the same store.
 */
#include <QtTest>

#include <eventprocessor.h>
#include <eventsmodel.h>
#include <indicatorevent.h>
#include <listingdatastore.h>
#include <simplelistingfieldenum.h>
#include "../common/freedblocks.h"
#include "../core/serialmessagehandler.h"
#include "eventrows.h"

// Trades through one listing's processor, with its highs and lows in a real
// listing store, and the events that reach the listing's model.
namespace {

using F = SimpleListingFieldEnum;

const ListingId Listing(4711);
// Given in UTC, so the millisecond value is the same whatever time zone the machine runs in.
const qint64 Start = QDateTime(QDate(2024, 3, 1), QTime(15, 0), Qt::UTC).toMSecsSinceEpoch();

// Highs rise and lows fall with the length of the period, so a price beyond one level is also
// beyond those of the shorter periods. Between 90 and 100 lies a band where no level is crossed;
// most paths start there.
FieldValueMap standardLevels()
{
    return {
        {F::eHigh, 100.0f},      {F::e5DayHigh, 105.0f}, {F::e10DayHigh, 110.0f}, {F::e26WeekHigh, 120.0f},
        {F::e52WeekHigh, 130.0f}, {F::eLow, 90.0f},       {F::e5DayLow, 85.0f},    {F::e10DayLow, 80.0f},
        {F::e26WeekLow, 70.0f},   {F::e52WeekLow, 60.0f},
    };
}

} // namespace

class TestEventProcessor : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        // The expected texts hold prices such as $104.97. Fixing the default locale keeps a
        // machine set to a decimal comma from changing them.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Qt Test runs init and cleanup around every data row too, so no row sees a last price left
    // behind by an earlier one.
    void init()
    {
        m_store.reset(new ListingDatastore);
        // Other listings stay without values unless a test writes them;
        // unknownListingGivesOnlyTrending relies on that.
        m_store->setValues(standardLevels(), Listing, ListingDatastore::Today);
        m_model.reset(new EventsModel);
        m_processor.reset(new EventProcessor(m_store.data(), m_model, nullptr, Listing));
    }

    void cleanup()
    {
        // The processor goes first because it was given a plain pointer to the store and reads
        // levels through it.
        m_processor.reset();
        m_model.reset();
        m_store.reset();
    }

    void storeHoldsTheLevels()
    {
        // Guards the fixture: the store keeps the levels as given.
        QCOMPARE(m_store->getValue(Listing, F::e26WeekLow, ListingDatastore::Today).toFloat(), 70.0f);
        QCOMPARE(m_store->getValue(Listing, F::e52WeekHigh, ListingDatastore::Today).toFloat(), 130.0f);
    }

    void pricePaths_data()
    {
        QTest::addColumn<QVector<float>>("prices"); // one second apart
        // A row is the number of the event type, a bar, then the event's text.
        QTest::addColumn<QStringList>("expected"); // rows newest first

        QTest::newRow("nothing crossed") << QVector<float>{95, 96, 95.5f} << QStringList{};
        QTest::newRow("day high") << QVector<float>{99, 101} << QStringList{"1|Crossed above Day High at $101"};
        // 131 passes all five highs in one trade (100, 105, 110, 120 and 130), yet one crossing is
        // expected, that of the longest period.
        QTest::newRow("longest period wins")
            << QVector<float>{99, 131} << QStringList{"9|Crossed above 52W High at $131"};
        QTest::newRow("three highs at once give the 10-day high")
            << QVector<float>{99, 111} << QStringList{"5|Crossed above 10D High at $111"};
        // 104.97 is past 100 and 0.03 short of 105. Crossing and nearing are separate groups, so
        // neither suppresses the other; the crossing is sent first and therefore ends up below.
        QTest::newRow("crossing one high while nearing the next")
            << QVector<float>{99, 104.97f}
            << QStringList{"4|Raised near 5D High at $104.97", "1|Crossed above Day High at $104.97"};
        QTest::newRow("nearing two highs: the longer period")
            << QVector<float>{99, 99.5f, 99.97f}
            << QStringList{"2|Raised near Day High at $99.97"};
        // The mirror case: 80.03 is below 90 and 85 but still 0.03 above 80. So the 5-day low is
        // the longest one crossed and the 10-day low the one being neared.
        QTest::newRow("lows")
            << QVector<float>{91, 80.03f}
            << QStringList{"16|Dropped near 10D Low at $80.03", "13|Crossed below 5D Low at $80.03"};
        QTest::newRow("52-week low") << QVector<float>{91, 59} << QStringList{"19|Crossed below 52W Low at $59"};
        QTest::newRow("26-week high") << QVector<float>{99, 121} << QStringList{"7|Crossed above 26W High at $121"};
        QTest::newRow("nearing the 26-week high")
            << QVector<float>{99, 119.97f}
            << QStringList{"8|Raised near 26W High at $119.97", "5|Crossed above 10D High at $119.97"};
        QTest::newRow("26-week low") << QVector<float>{91, 69} << QStringList{"17|Crossed below 26W Low at $69"};
        QTest::newRow("nearing the 26-week low")
            << QVector<float>{91, 70.03f}
            << QStringList{"18|Dropped near 26W Low at $70.03", "15|Crossed below 10D Low at $70.03"};
        // 101 crosses 100 and 89 crosses 90. The steps back to 99 and 91 only return to the band
        // between the levels and add no row.
        QTest::newRow("up and down again")
            << QVector<float>{99, 101, 99, 89, 91}
            << QStringList{"11|Crossed below Day Low at $89", "1|Crossed above Day High at $101"};
        // The move begins at 96 and is 5.2 % up at 101: the trending event is
        // sent after the group events, so it ends up on top.
        QTest::newRow("trending above the crossing")
            << QVector<float>{95, 96, 101}
            << QStringList{"21|Trending up - 5% move in 0 mins", "1|Crossed above Day High at $101"};
    }

    void pricePaths()
    {
        QFETCH(QVector<float>, prices);
        QFETCH(QStringList, expected);
        for (int i = 0; i < prices.size(); ++i)
            m_processor->processEvents(prices.at(i), 100, Start + i * 1000);
        // Compares the whole list, so a surplus event or a changed order fails as well as a
        // missing one.
        QCOMPARE(eventRows(*m_model), expected);
    }

    void losingDetectorsStillSeeTheTrade()
    {
        m_processor->processEvents(99, 100, Start);
        m_processor->processEvents(131, 100, Start + 1000);
        QCOMPARE(eventRows(*m_model), QStringList{"9|Crossed above 52W High at $131"});
        // Every high detector took the trade as its last price, so none fires
        // again on the next trade above its level.
        for (EventType type : {eHighDay, eHigh5D, eHigh10D, eHigh26W, eHigh52W})
            QCOMPARE(m_processor->getDetector(type)->getLastPrice(), 131.0f);
        // A detector still holding 99 would take 99 to 132 as a crossing of its own level and add
        // a second row.
        m_processor->processEvents(132, 100, Start + 2000);
        QCOMPARE(m_model->rowCount(), 1);
    }

    void fourGroupEventsFromOneTrade()
    {
        // Levels out of their usual order (a low above a high) let one trade
        // cross in every group: the low detectors start far above any price.
        // The 52-week high takes in the day's High; above the trade, it is
        // not crossed.
        m_store->setValues({{F::eHigh, 10.0f}, {F::e5DayHigh, 15.02f}, {F::eLow, 20.0f}, {F::e5DayLow, 14.98f},
                            {F::e10DayHigh, 0.0f}, {F::e26WeekHigh, 0.0f}, {F::e52WeekHigh, 40.0f},
                            {F::e10DayLow, 0.0f}, {F::e26WeekLow, 0.0f}, {F::e52WeekLow, 0.0f}},
                           Listing, ListingDatastore::Today);
        // 15 is above the day high of 10, 0.02 under 15.02, below the day low of 20 and 0.02 over
        // 14.98: one event for each group. The zeros must count as no level, since 15 is above a
        // 10-day high of 0 and the longer period would otherwise win over the day high.
        m_processor->processEvents(15, 100, Start);
        QCOMPARE(eventRows(*m_model), (QStringList{"14|Dropped near 5D Low at $15", "11|Crossed below Day Low at $15",
                                              "4|Raised near 5D High at $15", "1|Crossed above Day High at $15"}));
    }

    void levelsAreReadAtEveryTrade()
    {
        // This first trade is already a crossing of 100. Clearing the model removes its row, while
        // the detectors go on remembering 101.
        m_processor->processEvents(101, 100, Start);
        m_model->clearData();
        // A new day high arrives; the next crossing is judged against it.
        m_store->setValues({{F::eHigh, 102.0f}}, Listing, ListingDatastore::Today);
        // 101.5 is above the old high of 100 but below the new 102, so nothing may fire; 102.5
        // then crosses 102 from below.
        m_processor->processEvents(101.5f, 100, Start + 1000);
        QCOMPARE(m_model->rowCount(), 0);
        m_processor->processEvents(102.5f, 100, Start + 2000);
        QCOMPARE(eventRows(*m_model), QStringList{"1|Crossed above Day High at $102.5"});
    }

    void missingPeriodGivesNoEvents()
    {
        // A listing number of its own is needed because init has already stored the 26-week levels
        // under the usual one.
        const ListingId partial(4712);
        FieldValueMap levels = standardLevels();
        levels.remove(F::e26WeekHigh);
        levels.remove(F::e26WeekLow);
        m_store->setValues(levels, partial, ListingDatastore::Today);
        QSharedPointer<EventsModel> model(new EventsModel);
        EventProcessor processor(m_store.data(), model, nullptr, partial);

        // Up through every high, down through every low, one by one.
        const QVector<float> path{99, 101, 106, 111, 121, 131, 91, 89, 84, 79, 69, 59};
        for (int i = 0; i < path.size(); ++i)
            processor.processEvents(path.at(i), 100, Start + i * 1000);
        QSet<int> types;
        for (const EventsItem &item : model->getData()) {
            // Trending depends on the size of a move and not on stored levels, so it is left out
            // of the comparison.
            if (item.getType() != eTrending)
                types.insert(item.getType());
        }
        // The set is exact, so near events would fail it too: the path stops at least 1 short of
        // the next level each time. 121 and 69 pass 120 and 70, where the 26-week levels would
        // have been.
        QCOMPARE(types, (QSet<int>{eHighDay, eHigh5D, eHigh10D, eHigh52W, eLowDay, eLow5D, eLow10D, eLow52W}));
    }

    void unknownListingGivesOnlyTrending()
    {
        QSharedPointer<EventsModel> model(new EventsModel);
        EventProcessor processor(m_store.data(), model, nullptr, ListingId(999));
        // The percentage in the expected text is not the measured move: 51 to 150 alone is a rise
        // of about 194 %.
        const QVector<float> path{50, 51, 150, 10, 1};
        for (int i = 0; i < path.size(); ++i)
            processor.processEvents(path.at(i), 100, Start + i * 1000);
        QCOMPARE(eventRows(*model), QStringList{"21|Trending up - 5% move in 0 mins"});
    }

    void noPredictionLevelsLeavesResistanceAndSupportSilent()
    {
        // Without a prediction-levels model both levels read as unknown.
        const QVector<float> path{99, 140, 50, 140};
        for (int i = 0; i < path.size(); ++i)
            m_processor->processEvents(path.at(i), 100, Start + i * 1000);
        QCOMPARE(m_processor->getDetector(eResistance)->getPrice(), 0.0f);
        QCOMPARE(m_processor->getDetector(eSupport)->getPrice(), 0.0f);
        for (const EventsItem &item : m_model->getData())
            QVERIFY(item.getType() != eResistance && item.getType() != eSupport);
    }

    void vwapDetectorsExistButNeverRun()
    {
        // The path passes 100.5 three times. The detectors' price must still be 0 afterwards,
        // which shows that the stored value never reached them.
        m_store->setValues({{F::eVWAP, 100.5f}}, Listing, ListingDatastore::Today);
        const QVector<float> path{99, 101, 99, 101};
        for (int i = 0; i < path.size(); ++i)
            m_processor->processEvents(path.at(i), 100, Start + i * 1000);
        for (EventType type : {eHighVWAP, eNearHighVWAP, eLowVWAP, eNearLowVWAP}) {
            const auto detector = m_processor->getDetector(type);
            QVERIFY(detector);
            QCOMPARE(detector->getName(), QStringLiteral("VWAP"));
            QCOMPARE(detector->getPrice(), 0.0f);
        }
        for (const EventsItem &item : m_model->getData())
            QVERIFY(item.getType() < eHighVWAP);
    }

    void detectorTable_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        const char *periods[] = {"Day", "5D", "10D", "26W", "52W"};
        // Each period takes two neighbouring numbers, the odd one for crossing and the even one
        // for nearing, and both share a name. Period 3 gives 7 and 8 for "26W High", 17 and 18 for
        // "26W Low".
        for (int period = 0; period < 5; ++period) {
            const QString high = QString::fromLatin1(periods[period]) + QStringLiteral(" High");
            const QString low = QString::fromLatin1(periods[period]) + QStringLiteral(" Low");
            QTest::addRow("%d", 1 + 2 * period) << 1 + 2 * period << high;
            QTest::addRow("%d", 2 + 2 * period) << 2 + 2 * period << high;
            QTest::addRow("%d", 11 + 2 * period) << 11 + 2 * period << low;
            QTest::addRow("%d", 12 + 2 * period) << 12 + 2 * period << low;
        }
        QTest::newRow("21") << 21 << "Trending up/down";
        QTest::newRow("22") << 22 << "Resistance";
        QTest::newRow("23") << 23 << "Support";
    }

    void detectorTable()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        const auto detector = m_processor->getDetector(EventType(type));
        QVERIFY(detector);
        QCOMPARE(int(detector->getType()), type);
        QCOMPARE(detector->getName(), name);
    }

    void eventsCarryTheTradeTime()
    {
        // The spy has to exist before the trades, as it records only signals sent after its
        // creation.
        QSignalSpy received(m_model.data(), &EventsModel::newEventReceived);
        // Not a whole second, so a time cut to seconds on its way would show.
        const qint64 time = Start + 1234;
        m_processor->processEvents(99, 100, Start);
        m_processor->processEvents(101, 100, time);
        QCOMPARE(received.count(), 1);
        const QDateTime sent = received.at(0).at(0).toDateTime();
        // Milliseconds since the epoch compare the instant itself, independent of time zone; the
        // time spec is checked separately.
        QCOMPARE(sent.toMSecsSinceEpoch(), time);
        QCOMPARE(sent.timeSpec(), Qt::LocalTime);
        QCOMPARE(m_model->getData().at(0).getDateTime(), sent);
    }

    void detectorsOutliveTheirProcessor()
    {
        // A detector handed out keeps working once its processor is gone,
        // with the state the processor's trades left in it.
        m_processor->processEvents(99, 100, Start);
        const QSharedPointer<IndicatorEvent> high = m_processor->getDetector(eHighDay);
        const QSharedPointer<IndicatorEvent> low = m_processor->getDetector(eLowDay);
        const QSharedPointer<IndicatorEvent> support = m_processor->getDetector(eSupport);
        // From here on the three shared pointers keep their detectors alive. A detector that
        // reached back into its processor would be reading freed memory.
        m_processor.reset();
        const FreedBlocks scribbled(sizeof(EventProcessor));
        QCOMPARE(high->getLastPrice(), 99.0f);
        QCOMPARE(high->getPrice(), 100.0f);
        QCOMPARE(low->getLastPrice(), 99.0f);
        QCOMPARE(support->getLastPrice(), IndicatorEvent::LowStartPrice); // no level: the trade passed it by
        // Called directly, the detector returns its text instead of adding a row. It is a crossing
        // only because 99 is still remembered, and the call then stores 101 as the last price.
        QCOMPARE(high->checkTriggered(QDateTime::fromMSecsSinceEpoch(Start + 1000, Qt::UTC), 101),
                 QStringLiteral("Crossed above Day High at $101"));
        QCOMPARE(high->getLastPrice(), 101.0f);
    }

private:
    // Declared before the processor, so that members destroyed in reverse order also release the
    // processor first.
    QScopedPointer<ListingDatastore> m_store;
    QSharedPointer<EventsModel> m_model;
    QScopedPointer<EventProcessor> m_processor;
};

QTEST_GUILESS_MAIN(TestEventProcessor)
#include "tst_eventprocessor.moc"
