#include <QtTest>

#include <levelonewire.h>
#include <simplelistingfieldenum.h>
#include <syntheticmarket.h>

#include <algorithm>

using F = SimpleListingFieldEnum;

class TestSyntheticMarket : public QObject
{
    Q_OBJECT

    SyntheticMarket *full = nullptr;

private slots:
    void initTestCase()
    {
        SyntheticMarket::Options options;
        options.today = QDate(2024, 6, 12);
        full = new SyntheticMarket(options, this);
    }

    void sameSeedSameMarket()
    {
        const auto options = SyntheticMarket::smallUniverse(200, 99);
        SyntheticMarket a(options), b(options);
        QCOMPARE(a.symbols(), b.symbols());
        for (int i = 0; i < a.listingCount(); i += 17) {
            for (int day = 0; day < 2; ++day) {
                const QVector<QVariant> va = a.fieldValues(i, day), vb = b.fieldValues(i, day);
                for (const auto &code : LevelOneWire::codes()) {
                    // Times of today's session follow the wall clock.
                    if (day == 0 && (code.field == F::eTime || code.field == F::eLastTradeTime || code.field == F::eLastChangeTime
                                     || code.field == F::eHaltTime || code.field == F::eSSRTime))
                        continue;
                    QCOMPARE(va.at(code.field), vb.at(code.field));
                }
            }
        }
        const auto ea = a.advance(3000, false), eb = b.advance(3000, false);
        QCOMPARE(ea.size(), eb.size());
        for (int k = 0; k < ea.size(); ++k) {
            QCOMPARE(ea[k].kind, eb[k].kind);
            QCOMPARE(ea[k].listingId, eb[k].listingId);
            QCOMPARE(ea[k].price, eb[k].price);
            QCOMPARE(ea[k].bid, eb[k].bid);
        }
        SyntheticMarket other(SyntheticMarket::smallUniverse(200, 100));
        QVERIFY(other.symbols() != a.symbols());
    }

    void fullUniverseCoversTheCatalogue()
    {
        QCOMPARE(full->listingCount(), 12000);
        QSet<QString> codes, sectors, industries, symbols;
        QSet<int> types, markets;
        QVector<float> prices;
        for (int i = 0; i < full->listingCount(); ++i) {
            const auto &l = full->listing(i);
            QCOMPARE(l.id, SyntheticMarket::FirstListingId + i);
            QCOMPARE(full->indexOfId(l.id), i);
            QCOMPARE(full->indexOfSymbol(l.symbol.toLower()), i);
            QVERIFY2(!symbols.contains(l.symbol), qPrintable(l.symbol));
            symbols.insert(l.symbol);
            QVERIFY(!l.companyName.isEmpty());
            QCOMPARE(l.companyName.toLatin1().size(), l.companyName.size());
            codes.insert(l.marketCode);
            markets.insert(l.market);
            types.insert(l.stockType);
            if (!l.sector.isEmpty())
                sectors.insert(l.sector);
            industries.insert(l.industry);
            QVERIFY(l.outstandingShares >= l.floatShares);
            QVERIFY(l.averageVolume > 0);
            prices << full->previousDayQuote(i).last;
        }
        QCOMPARE(codes, (QSet<QString>{"NSD", "NGS", "NSC", "NYE", "ARCA", "AMX", "OBB", "OTO", "BATS"}));
        QCOMPARE(markets.size(), 6);
        QVERIFY2(types.size() >= 25, qPrintable(QString::number(types.size())));
        QCOMPARE(sectors.size(), 11);
        QVERIFY(industries.size() > 50);
        std::sort(prices.begin(), prices.end());
        QVERIFY(prices.first() > 0);
        const float median = prices.at(prices.size() / 2);
        QVERIFY2(median > 2 && median < 60, qPrintable(QString::number(median)));
        QVERIFY(prices.at(prices.size() / 10) < 1.0f); // penny stocks
        QVERIFY(prices.last() > 500.0f);
    }

    // Both days carry every field the feed sends, and the days agree with
    // each other and with the history.
    void bothDaysComplete()
    {
        int restricted = 0, halted = 0;
        for (int i = 0; i < full->listingCount(); i += 7) {
            const QVector<QVariant> today = full->fieldValues(i, 0);
            const QVector<QVariant> before = full->fieldValues(i, 1);
            for (const auto &code : LevelOneWire::codes()) {
                QVERIFY2(today.at(code.field).isValid(), qPrintable(QString::number(code.code)));
                QVERIFY2(before.at(code.field).isValid(), qPrintable(QString::number(code.code)));
            }
            QCOMPARE(today.at(F::ePrevDayClose).toFloat(), before.at(F::eLast).toFloat());
            QCOMPARE(today.at(F::ePrevDayOpen).toFloat(), before.at(F::eDayOpen).toFloat());
            QCOMPARE(today.at(F::eClose2DaysAgo).toFloat(), before.at(F::ePrevDayClose).toFloat());
            QCOMPARE(today.at(F::eSymbol).toString(), full->listing(i).symbol);
            QCOMPARE(today.at(F::eStockType).toInt(), full->listing(i).stockType);
            for (const QVector<QVariant> &day : {today, before}) {
                QVERIFY(day.at(F::eHigh).toFloat() >= day.at(F::eLow).toFloat());
                QVERIFY(day.at(F::e52WeekHigh).toFloat() >= day.at(F::e26WeekHigh).toFloat());
                QVERIFY(day.at(F::e26WeekHigh).toFloat() >= day.at(F::e5DayHigh).toFloat());
                QVERIFY(day.at(F::e5DayHigh).toFloat() >= day.at(F::eHigh).toFloat());
                QVERIFY(day.at(F::e52WeekLow).toFloat() <= day.at(F::e5DayLow).toFloat());
                QVERIFY(day.at(F::eNewsCount3Days).toInt() >= day.at(F::eNewsCount).toInt());
                QVERIFY(day.at(F::eSpread).toFloat() >= 0);
            }
            const auto bars = full->dailyBars(i, 61);
            QCOMPARE(bars.last().date, full->previousTradingDay());
            QCOMPARE(bars.last().close, before.at(F::eLast).toFloat());
            QCOMPARE(bars.last().high, before.at(F::eHigh).toFloat());
            double sum = 0;
            for (int k = bars.size() - 5; k < bars.size(); ++k)
                sum += bars[k].close;
            QVERIFY(qAbs(today.at(F::e5SMA).toFloat() - sum / 5) <= 1e-3 * sum / 5 + 1e-4);
            if (today.at(F::eSSR).toInt()) {
                ++restricted;
                QVERIFY(today.at(F::eSSRTime).toLongLong() > 0);
            }
            halted += today.at(F::eHalted).toInt();
        }
        QVERIFY(restricted > 0);
        Q_UNUSED(halted);
    }

    void historyIsConsistentAcrossLengths()
    {
        const auto shortBars = full->dailyBars(5, 10);
        const auto longBars = full->dailyBars(5, 600);
        QCOMPARE(longBars.size(), 600);
        for (int k = 0; k < 10; ++k) {
            QCOMPARE(shortBars[k].date, longBars[590 + k].date);
            QCOMPARE(shortBars[k].close, longBars[590 + k].close);
        }
        for (int k = 1; k < longBars.size(); ++k) {
            QVERIFY(longBars[k - 1].date < longBars[k].date);
            QVERIFY(SyntheticMarket::isTradingDay(longBars[k].date));
            QVERIFY(longBars[k].low <= qMin(longBars[k].open, longBars[k].close));
            QVERIFY(longBars[k].high >= qMax(longBars[k].open, longBars[k].close));
            QVERIFY(longBars[k].low > 0);
        }
    }

    void holidays_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<QList<QDate>>("expected");
        QTest::newRow("2024") << 2024
                              << QList<QDate>{{2024, 1, 1}, {2024, 1, 15}, {2024, 2, 19}, {2024, 3, 29}, {2024, 5, 27},
                                              {2024, 6, 19}, {2024, 7, 4}, {2024, 9, 2}, {2024, 11, 28}, {2024, 12, 25}};
        // New Year's Day on a Saturday is not observed; Christmas on a
        // Sunday moves to Monday.
        QTest::newRow("2022") << 2022
                              << QList<QDate>{{2022, 1, 17}, {2022, 2, 21}, {2022, 4, 15}, {2022, 5, 30}, {2022, 6, 20},
                                              {2022, 7, 4}, {2022, 9, 5}, {2022, 11, 24}, {2022, 12, 26}};
        QTest::newRow("2021") << 2021
                              << QList<QDate>{{2021, 1, 1}, {2021, 1, 18}, {2021, 2, 15}, {2021, 4, 2}, {2021, 5, 31},
                                              {2021, 7, 5}, {2021, 9, 6}, {2021, 11, 25}, {2021, 12, 24}};
        QTest::newRow("2027") << 2027
                              << QList<QDate>{{2027, 1, 1}, {2027, 1, 18}, {2027, 2, 15}, {2027, 3, 26}, {2027, 5, 31},
                                              {2027, 6, 18}, {2027, 7, 5}, {2027, 9, 6}, {2027, 11, 25}, {2027, 12, 24}};
    }

    void holidays()
    {
        QFETCH(int, year);
        QFETCH(QList<QDate>, expected);
        QCOMPARE(SyntheticMarket::holidays(year), expected);
    }

    void tradingDays()
    {
        QCOMPARE(SyntheticMarket::previousTradingDay(QDate(2024, 7, 5)), QDate(2024, 7, 3));
        QCOMPARE(SyntheticMarket::previousTradingDay(QDate(2024, 1, 2)), QDate(2023, 12, 29));
        QCOMPARE(SyntheticMarket::nextTradingDay(QDate(2024, 3, 28)), QDate(2024, 4, 1));
        QVERIFY(!SyntheticMarket::isTradingDay(QDate(2024, 6, 15)));
        QCOMPARE(full->previousTradingDay(), QDate(2024, 6, 11));
    }

    void earningsOncePerQuarter()
    {
        int companies = 0;
        for (int i = 0; i < 300; ++i) {
            const auto &l = full->listing(i);
            int reports = 0;
            for (QDate d(2024, 1, 1); d.year() == 2024; d = d.addDays(1))
                reports += full->hasEarnings(i, d) ? 1 : 0;
            if (l.stockType == F::ETF || l.stockType == F::ETN || l.stockType == F::W || l.stockType == F::U) {
                QCOMPARE(reports, 0);
            } else if (reports) {
                ++companies;
                QCOMPARE(reports, 4);
            }
        }
        QVERIFY(companies > 100);
        const QStringList reporting = full->symbolsWithEarnings(QDate(2024, 5, 1));
        QVERIFY(!reporting.isEmpty());
        for (const QString &symbol : reporting)
            QVERIFY(full->hasEarnings(full->indexOfSymbol(symbol), QDate(2024, 5, 1)));
    }

    void liveEventsMoveTheQuotes()
    {
        SyntheticMarket market(SyntheticMarket::smallUniverse(50));
        QSignalSpy ticked(&market, &SyntheticMarket::ticked);
        const auto events = market.advance(20000);
        QCOMPARE(ticked.count(), 1);
        QHash<int, int> kinds;
        for (const auto &e : events) {
            kinds[e.kind]++;
            QVERIFY(market.indexOfId(e.listingId) == e.index);
            if (e.kind == SyntheticMarket::Event::Quote)
                QVERIFY(e.ask > e.bid && e.bid > 0);
            if (e.kind == SyntheticMarket::Event::Trade)
                QVERIFY(e.price > 0 && e.size > 0);
        }
        QVERIFY(kinds.value(SyntheticMarket::Event::Trade) > 3000);
        QVERIFY(kinds.value(SyntheticMarket::Event::Quote) > 10000);
        QVERIFY(kinds.value(SyntheticMarket::Event::SizeChange) > 300);
        // The last trade of each listing is its last price now.
        QHash<int, float> lastTrade;
        for (const auto &e : events) {
            if (e.kind == SyntheticMarket::Event::Trade)
                lastTrade[e.index] = e.price;
        }
        for (auto it = lastTrade.cbegin(); it != lastTrade.cend(); ++it)
            QCOMPARE(market.quote(it.key()).last, it.value());
    }

    void haltsAndResumes()
    {
        auto options = SyntheticMarket::smallUniverse(20);
        options.haltChance = 0.05;
        options.haltSeconds = 0;
        SyntheticMarket market(options);
        const auto first = market.advance(400, false);
        int halts = 0;
        for (const auto &e : first) {
            if (e.kind == SyntheticMarket::Event::Halt) {
                ++halts;
            }
        }
        QVERIFY(halts > 0);
        QTest::qWait(5);
        const auto second = market.advance(1, false);
        int resumes = 0;
        for (const auto &e : second)
            resumes += e.kind == SyntheticMarket::Event::Resume ? 1 : 0;
        QVERIFY(resumes > 0);
    }

    void sessionRunsAtItsRate()
    {
        auto options = SyntheticMarket::smallUniverse(30);
        options.eventsPerSecond = 2000;
        options.tickInterval = 20;
        SyntheticMarket market(options);
        int events = 0;
        connect(&market, &SyntheticMarket::ticked, this, [&events](const QVector<SyntheticMarket::Event> &batch) { events += batch.size(); });
        market.start();
        QVERIFY(market.isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(events > 200, 20000);
        market.stop();
        QVERIFY(!market.isRunning());
    }
};

QTEST_GUILESS_MAIN(TestSyntheticMarket)
#include "tst_syntheticmarket.moc"
