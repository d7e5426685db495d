#include <QtTest>

#include <cmath>
#include <limits>

#include <augurdatamodel.h>
#include <eventprocessor.h>
#include <eventsitem.h>
#include <eventsmodel.h>
#include <highindicatorevent.h>
#include <indicatorevent.h>
#include <lowindicatorevent.h>
#include <nearinghighindicatorevent.h>
#include <nearinglowindicatorevent.h>
#include <trendingindicatorevent.h>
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

// The processor's algorithm in its plainest form: every level read from the
// store and the prediction levels one by one, every detector asked with the
// trade's date-time, on every trade. The processor takes short cuts; it must
// send what this sends, in the same order, and leave every detector as this
// leaves its twin.
class PerTradeReference
{
public:
    PerTradeReference()
    {
        const auto make = [](EventType type, const char *kind, const char *name) -> QSharedPointer<IndicatorEvent> {
            const QString text = QString::fromLatin1(name);
            const QByteArray k(kind);
            if (k == "high")
                return QSharedPointer<IndicatorEvent>(new HighIndicatorEvent(text, type));
            if (k == "nearHigh")
                return QSharedPointer<IndicatorEvent>(new NearingHighIndicatorEvent(text, type));
            if (k == "low")
                return QSharedPointer<IndicatorEvent>(new LowIndicatorEvent(text, type));
            if (k == "nearLow")
                return QSharedPointer<IndicatorEvent>(new NearingLowIndicatorEvent(text, type));
            return QSharedPointer<IndicatorEvent>(new TrendingIndicatorEvent(text, type));
        };
        const char *const periods[] = {"Day", "5D", "10D", "26W", "52W"};
        const int highs[] = {F::eHigh, F::e5DayHigh, F::e10DayHigh, F::e26WeekHigh, F::e52WeekHigh};
        const int lows[] = {F::eLow, F::e5DayLow, F::e10DayLow, F::e26WeekLow, F::e52WeekLow};
        for (int p = 0; p < 5; ++p) {
            const QByteArray high = QByteArray(periods[p]) + " High";
            const QByteArray low = QByteArray(periods[p]) + " Low";
            m_groups[0][p] = {make(EventType(eHighDay + 2 * p), "high", high), highs[p]};
            m_groups[1][p] = {make(EventType(eNearHighDay + 2 * p), "nearHigh", high), highs[p]};
            m_groups[2][p] = {make(EventType(eLowDay + 2 * p), "low", low), lows[p]};
            m_groups[3][p] = {make(EventType(eNearLowDay + 2 * p), "nearLow", low), lows[p]};
        }
        m_trending = make(eTrending, "trending", "Trending up/down");
        m_resistance = make(eResistance, "high", "Resistance");
        m_support = make(eSupport, "low", "Support");
    }

    // What the processor would add to the model for this trade, in order.
    QStringList trade(const ListingDatastore &store, const AugurDataModel &levels, float price, qint64 time)
    {
        const QDateTime dateTime = QDateTime::fromMSecsSinceEpoch(time, Qt::UTC);
        QStringList added;
        QString messages[4];
        EventType types[4] = {};
        for (int group = 0; group < 4; ++group) {
            for (const Detector &d : m_groups[group]) {
                d.detector->setPrice(store.getValue(Listing, d.field, ListingDatastore::Today).toFloat());
                const QString message = d.detector->checkTriggered(dateTime, price);
                if (!message.isEmpty()) {
                    messages[group] = message;
                    types[group] = d.detector->getType();
                }
            }
        }
        for (int group = 0; group < 4; ++group) {
            if (!messages[group].isEmpty())
                added << QString::number(types[group]) + QLatin1Char('|') + messages[group];
        }
        m_resistance->setPrice(levels.getResistance(Listing));
        m_support->setPrice(levels.getSupport(Listing));
        for (const auto &detector : {m_trending, m_resistance, m_support}) {
            const QString message = detector->checkTriggered(dateTime, price);
            if (!message.isEmpty())
                added << QString::number(detector->getType()) + QLatin1Char('|') + message;
        }
        return added;
    }

    QList<QPair<EventType, float>> lastPrices() const
    {
        QList<QPair<EventType, float>> out;
        for (const auto &group : m_groups) {
            for (const Detector &d : group)
                out << qMakePair(d.detector->getType(), d.detector->getLastPrice());
        }
        for (const auto &detector : {m_trending, m_resistance, m_support})
            out << qMakePair(detector->getType(), detector->getLastPrice());
        return out;
    }

private:
    struct Detector
    {
        QSharedPointer<IndicatorEvent> detector;
        int field = 0;
    };
    Detector m_groups[4][5];
    QSharedPointer<IndicatorEvent> m_trending;
    QSharedPointer<IndicatorEvent> m_resistance;
    QSharedPointer<IndicatorEvent> m_support;
};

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

    // Random trades around the levels (small steps, jumps across several
    // levels, pauses longer and shorter than the nearing hold-off), with the
    // store's levels moving and the prediction-levels row leaving and coming
    // back between trades.
    void sameEventsAsEveryDetectorOnEveryTrade_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("trades");
        // Now and then a level or a price that no market sends: not a
        // number, infinite, negative, next to nothing, or just on the edge
        // of a comparison.
        QTest::addColumn<bool>("oddValues");
        for (quint32 seed : {1u, 7u, 42u, 2024u, 99991u})
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed << 4000 << false;
        for (quint32 seed : {3u, 1234u, 77777u})
            QTest::newRow(qPrintable(QStringLiteral("odd values, seed %1").arg(seed))) << seed << 4000 << true;
    }

    void sameEventsAsEveryDetectorOnEveryTrade()
    {
        QFETCH(quint32, seed);
        QFETCH(int, trades);
        QFETCH(bool, oddValues);
        QRandomGenerator random(seed);
        const auto oddValue = [&](float near) {
            const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(), -5.0f, 1e-7f, 1e-6f, near,
                                    near + IndicatorEvent::NearingBand, near - IndicatorEvent::NearingBand,
                                    near + IndicatorEvent::Epsilon, 0.0f};
            return values[random.bounded(int(sizeof values / sizeof values[0]))];
        };
        PerTradeReference reference;
        QStringList expected;
        float price = 100.0f;
        qint64 time = Start;
        const F::Type levelFields[] = {F::eHigh,  F::e5DayHigh, F::e10DayHigh, F::e26WeekHigh, F::e52WeekHigh,
                                   F::eLow,   F::e5DayLow,  F::e10DayLow,  F::e26WeekLow,  F::e52WeekLow};
        bool rowThere = true;
        for (int i = 0; i < trades; ++i) {
            const int dice = int(random.bounded(100));
            if (dice < 60)
                price += float(int(random.bounded(11)) - 5) * 0.01f;
            else if (dice < 90)
                price += float(int(random.bounded(401)) - 200) * 0.01f;
            else
                price = 75.0f + float(random.bounded(5000)) * 0.01f;
            price = std::max(price, 0.01f);
            time += random.bounded(100) < 80 ? qint64(random.bounded(2000)) : qint64(random.bounded(20000));

            const float tradePrice = oddValues && random.bounded(20) == 0 ? oddValue(price) : price;

            const int change = int(random.bounded(100));
            if (change < 5) {
                // A level moves, sometimes to unknown (0).
                const F::Type field = levelFields[random.bounded(10)];
                float level = random.bounded(10) == 0 ? 0.0f : 75.0f + float(random.bounded(5000)) * 0.01f;
                if (oddValues && random.bounded(3) == 0)
                    level = oddValue(price);
                m_store->setValues(FieldValueMap{{field, QVariant(level)}}, Listing, ListingDatastore::Today);
            } else if (change < 7) {
                if (rowThere)
                    m_levels->removeStock(Listing);
                else
                    addRow();
                rowThere = !rowThere;
            }

            // The model shows the newest first.
            for (const QString &added : reference.trade(*m_store, *m_levels, tradePrice, time))
                expected.prepend(added);
            trade(tradePrice, time);
            // Every detector's state as its twin's, after every trade.
            for (const auto &last : reference.lastPrices()) {
                const float lastPrice = m_processor->getDetector(last.first)->getLastPrice();
                // Not a number compares unequal even to itself.
                if (lastPrice != last.second && !(std::isnan(lastPrice) && std::isnan(last.second)))
                    QFAIL(qPrintable(QStringLiteral("trade %1, type %2: last price %3, not %4")
                                             .arg(i)
                                             .arg(last.first)
                                             .arg(double(lastPrice))
                                             .arg(double(last.second))));
            }
        }
        QVERIFY(expected.size() > 50);
        const QStringList rows = eventRows(*m_model);
        QCOMPARE(rows.size(), expected.size());
        QCOMPARE(rows, expected);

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
