// Screener runs as a user makes them: a filter built in the builder model (or
// stored, or written in the legacy text), compiled by the real compiler and
// run into a result table over a small store, the table's rows checked
// against what the user asked for. Catalysts with and without a chosen
// logic, catalysts alone, malformed legacy pieces, unfinished conditions,
// and watchlists that are empty or gone.
#include "../common/messagecapture.h"

#include <filterbuildermodel.h>
#include <filtercompiler.h>
#include <filterlist.h>
#include <filterresultaction.h>
#include <filterresultwidgethelper.h>
#include <filterresultwidgetmodel.h>
#include <listingdatastore.h>
#include <livedatahelper.h>
#include <livedatamodel.h>
#include <marketdataprovider.h>
#include <simplelistingfieldenum.h>
#include <timezone.h>
#include <watchlistcontroller.h>
#include <watchlistsmodel.h>

#include <QtTest>

#include <algorithm>
#include <memory>

using F = SimpleListingFieldEnum;

namespace {

// The news catalyst, by the name the builder offers it under.
QString news()
{
    return F::getFieldName(F::eNewsCount, 0);
}

// Listings 1..5, "S01".."S05", with Last 2, 4, 6, 8 and 10; only S04 has
// news. Each has the market maker's text, as live listings do.
struct Market
{
    MarketDataProvider provider{MarketDataProvider::WithoutStartUp};
    ListingDatastore *store = provider.listingDatastore();
    int sector = 0;

    Market()
    {
        for (int id = 1; id <= 5; ++id) {
            FieldValueMap values;
            values.insert(F::eSymbol, symbol(id));
            values.insert(F::eLast, float(id * 2));
            values.insert(F::eVolume, 1000.0f * id);
            values.insert(F::eNewsCount, id == 4 ? 2 : 0);
            values.insert(F::eMMID, QStringLiteral("NSDQ"));
            values.insert(F::eTime, TimeZone::currentLocalDateTime().toMSecsSinceEpoch());
            values.insert(F::eMarketId, int(F::NASDAQ));
            values.insert(F::eSector, QStringLiteral("Technology"));
            values.insert(F::eStockType, 0);
            store->setValues(values, ListingId(id), ListingDatastore::Today);
        }
        // As the data layer ends the initial data: the sectors become known.
        store->finishProcessingInitialData();
        sector = store->getValue(ListingId(1), F::eSector).toInt();
    }
    static QString symbol(int id) { return QStringLiteral("S%1").arg(id, 2, 10, QLatin1Char('0')); }
};

// A builder as the view leaves it after "clear": every market, sector and
// stock type, and the store's sector.
void freshBuilder(FilterBuilderModel &builder, const Market &market)
{
    builder.clearFilters();
    builder.addSector(market.sector);
}

// "name op value" as the builder's view makes it.
void addValueCondition(FilterBuilderModel &builder, const QString &name, int op, double value)
{
    builder.addFilterCondition(name);
    const int row = builder.rowCount() - 1;
    builder.changeFilterConditionCompareType(row, true);
    builder.changeFilterConditionOperator(row, op);
    builder.changeFilterConditionValue(row, value);
}

// Every market, sector and stock type, and these legacy conditions: the
// form a legacy entry of the filters file takes.
QString legacyFilterXml(const QString &conditions, const Market &market)
{
    FilterList list = getFilterListFromString_v0(conditions);
    FilterBuilderModel builder;
    const QList<int> markets = builder.getAllMarkets();
    const QList<int> stocks = builder.getAllStockTypes();
    list.markets = QSet<int>(markets.cbegin(), markets.cend());
    list.stocks = QSet<int>(stocks.cbegin(), stocks.cend());
    list.sectors = {market.sector};
    return getXMLFromFilterList(list);
}

// The run a tab makes; the rows' listing ids, ascending. Empty when the
// filter is refused.
QList<int> run(FilterResultWidgetModel &table, const QString &xml, WatchlistController *watchlists = nullptr)
{
    table.clearLiveDataModel();
    if (!table.setFilterCondition(xml, watchlists))
        return {};
    table.tryLock(-1);
    for (int id = 1; id <= 5; ++id)
        table.addListing(Market::symbol(id));
    table.unlock();
    QList<int> ids;
    for (int row = 0; row < table.rowCount(); ++row)
        ids << table.getItems(row)->getListingId().toInt();
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The warnings of the screener logged while compiling.
QStringList screenerWarnings(const MessageCapture &capture)
{
    QStringList lines;
    for (const QString &line : capture.messages(QtWarningMsg)) {
        if (line.startsWith(QLatin1String("Screener")))
            lines << line;
    }
    return lines;
}

} // namespace

class TestScreenerRuns : public QObject
{
    Q_OBJECT
    FilterCompiler m_compiler;

private slots:
    void initTestCase()
    {
        TimeZone::init();
        // Batches are not the subject: the refresh timer stays still.
        LiveDataModel::dataHelper()->initialize(nullptr);
        const_cast<QTimer *>(LiveDataModel::dataHelper()->refreshTimer())->stop();
        SimpleListingFieldEnum::fillFields();
        SimpleListingFieldEnum::fillMarkets();
        FilterCondition::setCompiler(&m_compiler);
    }

    void cleanupTestCase() { FilterCondition::setCompiler(nullptr); }

    // The catalyst's AND/OR chosen before it is ticked changes nothing (the
    // view does not offer it then); chosen after, it stays.
    void catalystLogicBeforeAndAfterTicking()
    {
        Market market;
        FilterResultWidgetModel table(market.store);
        table.setIgnoreTimecheck(true);
        FilterBuilderModel builder;
        freshBuilder(builder, market);
        addValueCondition(builder, QStringLiteral("Last"), FilterCondition::Greater, 5);
        QCOMPARE(run(table, builder.getFilterConditionXML()), QList<int>({3, 4, 5}));

        builder.changeCatalystLogicOperation(news(), 1);
        QVERIFY(builder.getNews().isEmpty());
        QVERIFY(!builder.getFilterConditionXML().contains(QStringLiteral("logicOperation")));
        QCOMPARE(run(table, builder.getFilterConditionXML()), QList<int>({3, 4, 5}));

        // Ticked, then OR chosen: the catalyst holds, with its OR.
        builder.addNews(news(), 0);
        builder.changeCatalystLogicOperation(news(), 1);
        QCOMPARE(builder.getNews(), QStringList{news()});
        QCOMPARE(builder.catalystLogicOperation(news()), 1);
        const QString xml = builder.getFilterConditionXML();
        QCOMPARE(getFilterListFromXML(xml).news.value(news()).getLogicOperation(), 1);
        QCOMPARE(run(table, xml), QList<int>{4});
        table.removeFilter();
    }

    // A filter stored with a nameless catalyst (made by the old builder)
    // runs as the user built it, with one warning; the reader keeps it.
    void storedNamelessCatalyst()
    {
        Market market;
        FilterResultWidgetModel table(market.store);
        table.setIgnoreTimecheck(true);
        FilterBuilderModel builder;
        freshBuilder(builder, market);
        addValueCondition(builder, QStringLiteral("Last"), FilterCondition::Greater, 5);
        FilterList stored = getFilterListFromXML(builder.getFilterConditionXML());
        stored.news.insert(news(), NewsOperatorFilterHelper(QString(), 1));
        const QString xml = getXMLFromFilterList(stored);
        QVERIFY(xml.contains(QStringLiteral("<condition logicOperation=\"OR\"></condition>")));
        QCOMPARE(getFilterListFromXML(xml).news.size(), 1);

        MessageCapture capture;
        QCOMPARE(run(table, xml), QList<int>({3, 4, 5}));
        QCOMPARE(screenerWarnings(capture),
                 QStringList{QStringLiteral("Screener filter holds a catalyst without a name; it is left out")});
        // Loaded into a builder and run from there, the same.
        builder.loadConditionsFromXML(xml);
        QCOMPARE(run(table, builder.getFilterConditionXML()), QList<int>({3, 4, 5}));
        table.removeFilter();
    }

    // Catalysts are asked also when they are all the filter holds.
    void catalystOnlyFilter_data()
    {
        QTest::addColumn<int>("logic");
        QTest::newRow("AND") << 0;
        QTest::newRow("OR") << 1;
    }
    void catalystOnlyFilter()
    {
        QFETCH(int, logic);
        Market market;
        FilterResultWidgetModel table(market.store);
        table.setIgnoreTimecheck(true);
        FilterBuilderModel builder;
        freshBuilder(builder, market);
        builder.addNews(news(), logic);
        QCOMPARE(run(table, builder.getFilterConditionXML()), QList<int>{4});
        // Without markets or listings it is still no filter at all.
        builder.clearFilters();
        for (int m : builder.getAllMarkets())
            builder.removeMarket(m);
        builder.addNews(news(), logic);
        QVERIFY(!table.setFilterCondition(builder.getFilterConditionXML(), nullptr));
        table.removeFilter();
    }

    // The operands named after the previous day read the previous day's
    // values, each in every way a run reaches them: built in the builder,
    // written in the legacy text of a stored filter, as a live table's
    // secondary filter, and by the worker when the listings come in a live
    // batch. Today's values are set to keep another set of listings than
    // the previous day's.
    void previousDayOperands_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("field");
        for (const int field : {int(F::eVolume), int(F::eHigh), int(F::eLow), int(F::eTrades), int(F::eTurnover),
                                int(F::eDayRange)}) {
            const QString name = F::getFieldName(field, 1);
            QTest::newRow(qPrintable(name)) << name << field;
        }
    }
    void previousDayOperands()
    {
        QFETCH(QString, name);
        QFETCH(int, field);
        QVERIFY(name.startsWith(QLatin1String("Yesterday ")) || name == QLatin1String("Prev Range"));
        const auto reference = F::getFieldType(name);
        QCOMPARE(int(reference.first), field);
        QCOMPARE(reference.second, 1);
        Market market;
        // Today rising with the listing, the previous day falling.
        for (int id = 1; id <= 5; ++id) {
            market.store->setValues({{F::Type(field), float(id * 10)}}, ListingId(id), ListingDatastore::Today);
            market.store->setValues({{F::eSymbol, Market::symbol(id)}, {F::Type(field), float((6 - id) * 10)}},
                                    ListingId(id), ListingDatastore::PreviousDay);
        }
        const float threshold = 25;
        const auto above = [&](ListingDatastore::Day day) {
            QList<int> ids;
            for (int id = 1; id <= 5; ++id) {
                const QVariant value = market.store->getValue(ListingId(id), field, day);
                if (value.isValid() && value.toFloat() > threshold)
                    ids << id;
            }
            return ids;
        };
        const QList<int> expected = above(ListingDatastore::PreviousDay);
        QVERIFY(!expected.isEmpty());
        QVERIFY(expected != above(ListingDatastore::Today));

        FilterResultWidgetModel table(market.store);
        table.setIgnoreTimecheck(true);
        FilterBuilderModel builder;
        freshBuilder(builder, market);
        addValueCondition(builder, name, FilterCondition::Greater, threshold);
        const QString built = builder.getFilterConditionXML();
        QCOMPARE(run(table, built), expected);
        const QString legacy = QStringLiteral("(%1 > %2)").arg(name).arg(threshold);
        QCOMPARE(run(table, legacyFilterXml(legacy, market)), expected);
        // The legacy text read as a live table reads it: as its secondary
        // filter, beside a filter every listing passes.
        table.setSecondaryFilterCondition(legacy);
        QCOMPARE(run(table, legacyFilterXml(QStringLiteral("(Last > 0)"), market)), expected);
        table.clearSecondaryFilter();

        // The worker: no row yet, and every listing in one batch.
        table.clearLiveDataModel();
        QVERIFY(table.setFilterCondition(built, nullptr));
        FilterResultWidgetHelper helper(&table);
        QSignalSpy vectors(&helper, &FilterResultWidgetHelper::commitDataChanges);
        LiveDataHelper::ChangedValues batch;
        for (int id = 1; id <= 5; ++id)
            batch[ListingId(id)].insert(field, float(id * 10));
        helper.calculateDataChanges(batch);
        QCOMPARE(vectors.count(), 1);
        table.commitDataChanges(vectors.first().at(0).value<FilterResultAction::Actions>());
        QList<int> ids;
        for (int row = 0; row < table.rowCount(); ++row)
            ids << table.getItems(row)->getListingId().toInt();
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, expected);
        table.removeFilter();
    }

    // Pieces the legacy reader cannot read match no listing, with one
    // warning quoting the piece: they neither empty nor widen the rest.
    void malformedLegacyText_data()
    {
        QTest::addColumn<QString>("conditions");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QString>("piece");
        QTest::newRow("no parentheses") << QStringLiteral("Last >= 5") << QList<int>{} << QStringLiteral("Last >= 5");
        QTest::newRow("no closing parenthesis")
            << QStringLiteral("(Last >= 5") << QList<int>{} << QStringLiteral("(Last >= 5");
        QTest::newRow("OR beside a good piece")
            << QStringLiteral("(Last > 7) OR Last >= 5") << QList<int>({4, 5}) << QStringLiteral("Last >= 5");
        QTest::newRow("AND beside a good piece")
            << QStringLiteral("(Last >= 5 AND (Last > 1)") << QList<int>{} << QStringLiteral("(Last >= 5");
    }
    void malformedLegacyText()
    {
        QFETCH(QString, conditions);
        QFETCH(QList<int>, rows);
        QFETCH(QString, piece);
        Market market;
        FilterResultWidgetModel table(market.store);
        table.setIgnoreTimecheck(true);
        const QString warning = QStringLiteral("Screener condition \"%1\" lacks a field name; it matches no listing");

        // As a legacy entry of the filters file.
        {
            MessageCapture capture;
            QCOMPARE(run(table, legacyFilterXml(conditions, market)), rows);
            QCOMPARE(screenerWarnings(capture).size(), 1);
            QVERIFY(screenerWarnings(capture).first().startsWith(QStringLiteral("Screener condition \"(")));
        }
        // As a secondary filter over a result of every listing: the warning
        // quotes the piece as written.
        const auto shownRows = [&] {
            QList<int> shown;
            for (int row = 0; row < table.rowCount(); ++row)
                shown << table.getItems(row)->getListingId().toInt();
            std::sort(shown.begin(), shown.end());
            return shown;
        };
        QCOMPARE(run(table, legacyFilterXml(QStringLiteral("(Last > 0)"), market)),
                 QList<int>({1, 2, 3, 4, 5}));
        // A well-formed one keeps what it should.
        table.setSecondaryFilterCondition(QStringLiteral("(Last > 7)"));
        QCOMPARE(shownRows(), QList<int>({4, 5}));
        table.clearSecondaryFilter();
        QCOMPARE(run(table, legacyFilterXml(QStringLiteral("(Last > 0)"), market)),
                 QList<int>({1, 2, 3, 4, 5}));
        MessageCapture capture;
        table.setSecondaryFilterCondition(conditions);
        QCOMPARE(screenerWarnings(capture), QStringList{warning.arg(piece)});
        QCOMPARE(shownRows(), rows);
        table.removeFilter();
    }

    // An analytic condition whose right side was never chosen matches no
    // listing, alone or beside others.
    void unfinishedCondition()
    {
        Market market;
        FilterResultWidgetModel table(market.store);
        table.setIgnoreTimecheck(true);
        FilterBuilderModel builder;
        freshBuilder(builder, market);
        builder.addFilterCondition(QStringLiteral("Last"));
        builder.changeFilterConditionCompareType(0, false);
        builder.changeFilterConditionOperator(0, FilterCondition::Greater);
        {
            MessageCapture capture;
            QCOMPARE(run(table, builder.getFilterConditionXML()), QList<int>{});
            QCOMPARE(screenerWarnings(capture).size(), 1);
            QVERIFY(screenerWarnings(capture).first().contains(QStringLiteral("\"(Last > ")));
        }
        // "Last > 7" OR the unfinished one.
        builder.removeFilterCondition(0);
        addValueCondition(builder, QStringLiteral("Last"), FilterCondition::Greater, 7);
        builder.changeFilterNextOperation(0, 1);
        builder.addFilterCondition(QStringLiteral("Volume"));
        builder.changeFilterConditionCompareType(1, false);
        QCOMPARE(run(table, builder.getFilterConditionXML()), QList<int>({4, 5}));
        // Finished, it compares as asked.
        builder.addComparativeAnalytic(1, QStringLiteral("Last"));
        builder.changeFilterConditionOperator(1, FilterCondition::Greater);
        QCOMPARE(run(table, builder.getFilterConditionXML()), QList<int>({1, 2, 3, 4, 5}));
        table.removeFilter();
    }

    // A filter naming watchlists matches the listings of those that exist,
    // none when they hold none; a watchlist that is gone is logged by name.
    void watchlists_data()
    {
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QStringList>("missing");
        QTest::newRow("one with listings") << QStringList{"Tech"} << QList<int>({2, 5}) << QStringList{};
        QTest::newRow("empty") << QStringList{"Empty"} << QList<int>{} << QStringList{};
        QTest::newRow("deleted") << QStringList{"Deleted"} << QList<int>{} << QStringList{"Deleted"};
        QTest::newRow("deleted beside one with listings")
            << QStringList{"Tech", "Deleted"} << QList<int>({2, 5}) << QStringList{"Deleted"};
        QTest::newRow("empty beside one with listings")
            << QStringList{"Tech", "Empty"} << QList<int>({2, 5}) << QStringList{};
    }
    void watchlists()
    {
        QFETCH(QStringList, named);
        QFETCH(QList<int>, rows);
        QFETCH(QStringList, missing);
        Market market;
        WatchlistController controller(&market.provider, nullptr);
        LiveDataModel *tech = controller.createNew(QStringLiteral("Tech"));
        tech->addListing(Market::symbol(2));
        tech->addListing(Market::symbol(5));
        tech->addListing(Market::symbol(1)); // Last 2: fails the condition
        controller.createNew(QStringLiteral("Empty"));
        controller.createNew(QStringLiteral("Deleted"))->addListing(Market::symbol(3));
        controller.remove(QStringLiteral("Deleted"));

        FilterResultWidgetModel table(market.store);
        table.setIgnoreTimecheck(true);
        FilterBuilderModel builder;
        freshBuilder(builder, market);
        addValueCondition(builder, QStringLiteral("Last"), FilterCondition::Greater, 3);
        for (const QString &name : named)
            builder.addWatchlist(name);
        MessageCapture capture;
        QCOMPARE(run(table, builder.getFilterConditionXML(), &controller), rows);
        QStringList expected;
        for (const QString &name : missing)
            expected << QStringLiteral("Screener filter names the watchlist \"%1\", which does not exist; it adds "
                                       "no listing")
                            .arg(name);
        QCOMPARE(screenerWarnings(capture), expected);
        table.removeFilter();
    }
};

QTEST_MAIN(TestScreenerRuns)
#include "tst_screenerruns.moc"
