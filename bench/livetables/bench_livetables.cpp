// Live tables at market size: 12,000 rows of the local peers' market.
//  - one live batch changing Last, Volume and % Chg of every row, applied
//    while a proxy keeps the rows sorted by % Chg (target: 16 ms);
//  - sortModel by a numeric column with every cell cold (target: 10 ms);
//  - LiveTable.qml scrolled 100 rows a frame, offscreen (target: 16 ms a
//    frame);
//  - the related stocks taking another listing, as a tab does on a listing
//    change (target: 20 ms);
//  - the halts monitor switching between today and the previous day, which
//    rebuilds it over every listing of the day (target: 10 ms);
//  - the table's secondary filter "(Last >= 1) AND (Volume >= 100000)" with
//    a proxy attached (target: 50 ms), and the proxy's own with the same
//    text (target: 20 ms).
#include <benchmark/benchmark.h>

#include <filtercompiler.h>
#include <filtercondition.h>

#include "../benchhome.h"

#include <haltssrmodel.h>
#include <livedatamodel.h>
#include <livedatasortfilterproxymodel.h>
#include <listingdatastore.h>
#include <relatedstocksmodel.h>
#include <simplelistingfieldenum.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <timezone.h>

#include <QDir>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <memory>

using F = SimpleListingFieldEnum;

namespace {

constexpr int kRows = 12000;

QString roleKey(int field)
{
    return QString::number(field + 256);
}

// The peers' market in a store, and a table of every listing.
struct Market
{
    SyntheticMarket market{[] {
        SyntheticMarket::Options options;
        options.listingCount = kRows;
        return options;
    }()};
    ListingDatastore store;
    std::unique_ptr<LiveDataModel> model;
    QString text; // the watchlist text of every listing

    Market()
    {
        QString text = QStringLiteral("All");
        for (int index = 0; index < market.listingCount(); ++index) {
            const ListingId id(market.listing(index).id);
            for (int day : {ListingDatastore::Today, ListingDatastore::PreviousDay}) {
                const QVector<QVariant> values = market.fieldValues(index, day);
                FieldValueMap map;
                for (int field = 0; field < values.size(); ++field) {
                    if (values.at(field).isValid())
                        map.insert(F::Type(field), values.at(field));
                }
                store.setValues(map, id, day);
            }
            text += QStringLiteral("|%1*%2").arg(id.toInt()).arg(market.listing(index).symbol);
        }
        store.finishProcessingInitialData();
        model = std::make_unique<LiveDataModel>(QStringLiteral("All"), &store, nullptr, false);
        model->deserialize(text);
        this->text = text;
    }

    // Every row's Last, Volume and % Chg moved by a step.
    LiveDataHelper::ChangedValues batch(int step) const
    {
        LiveDataHelper::ChangedValues values;
        values.reserve(kRows);
        for (int index = 0; index < market.listingCount(); ++index) {
            const SyntheticMarket::Quote &quote = market.quote(index);
            const float move = float(((index * 7 + step * 13) % 21) - 10) * 0.01f;
            values.insert(ListingId(market.listing(index).id),
                          {{F::eLast, quote.last + move},
                           {F::eVolume, qlonglong(quote.volume + step * 100)},
                           {F::ePercChange, float((index * 31 + step * 17) % 2001 - 1000) / 100.0f}});
        }
        return values;
    }
};

// Made by main once the application object exists, and gone before it.
Market *g_market = nullptr;

Market &market()
{
    return *g_market;
}

void BM_CommitBatchSortedByPercentChange(benchmark::State &state)
{
    Market &m = market();
    LiveDataSortFilterProxyModel proxy;
    proxy.classBegin();
    proxy.setSource(m.model.get());
    proxy.setSortRole(roleKey(F::ePercChange).toLatin1());
    proxy.setSortOrder(Qt::DescendingOrder);
    proxy.componentComplete();
    const LiveDataHelper::ChangedValues batches[2] = {m.batch(1), m.batch(2)};
    int layouts = 0;
    QObject::connect(&proxy, &QAbstractItemModel::layoutChanged, [&layouts] { ++layouts; });
    m.model->commitDataChanges(batches[0]); // cells warm, as a running table's are
    int step = 0;
    for (auto _ : state) {
        m.model->commitDataChanges(batches[step & 1]);
        ++step;
    }
    state.counters["rows"] = proxy.rowCount();
    state.counters["resorts/batch"] = double(layouts) / double(step + 1);
}
BENCHMARK(BM_CommitBatchSortedByPercentChange)->Unit(benchmark::kMillisecond);

void BM_SortModelColdCells(benchmark::State &state)
{
    Market &m = market();
    int order = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const QSharedPointer<LiveDataItem> &item : *m.model->getItemList())
            item->clearValues();
        order = 1 - order;
        state.ResumeTiming();
        m.model->sortModel(roleKey(F::eLast), order);
    }
    state.counters["rows"] = m.model->rowCount();
}
BENCHMARK(BM_SortModelColdCells)->Unit(benchmark::kMillisecond);

const QString kSecondaryFilter = QStringLiteral("(Last >= 1) AND (Volume >= 100000)");

void BM_SecondaryFilterOnTheTable(benchmark::State &state)
{
    Market &m = market();
    double removed = 0;
    std::unique_ptr<LiveDataModel> model;
    std::unique_ptr<LiveDataSortFilterProxyModel> proxy;
    for (auto _ : state) {
        state.PauseTiming();
        proxy.reset();
        model = std::make_unique<LiveDataModel>(QStringLiteral("All"), &m.store, nullptr, false);
        model->deserialize(m.text);
        proxy = std::make_unique<LiveDataSortFilterProxyModel>();
        proxy->classBegin();
        proxy->setSource(model.get());
        proxy->setSortRole(roleKey(F::ePercChange).toLatin1());
        proxy->setSortOrder(Qt::DescendingOrder);
        proxy->componentComplete();
        const int before = model->rowCount();
        state.ResumeTiming();
        model->setSecondaryFilterCondition(kSecondaryFilter);
        // As a view would ask, so the proxy's own work is counted.
        benchmark::DoNotOptimize(proxy->rowCount());
        state.PauseTiming();
        removed = double(before - model->rowCount()) / double(before);
        state.ResumeTiming();
    }
    proxy.reset();
    model.reset();
    state.counters["removed"] = removed;
}
BENCHMARK(BM_SecondaryFilterOnTheTable)->Unit(benchmark::kMillisecond);

void BM_SecondaryFilterOnTheProxy(benchmark::State &state)
{
    Market &m = market();
    LiveDataSortFilterProxyModel proxy;
    proxy.classBegin();
    proxy.setSource(m.model.get());
    proxy.setSortRole(roleKey(F::ePercChange).toLatin1());
    proxy.setSortOrder(Qt::DescendingOrder);
    proxy.componentComplete();
    for (auto _ : state) {
        state.PauseTiming();
        proxy.setSecondaryFilterCondition(QString());
        state.ResumeTiming();
        proxy.setSecondaryFilterCondition(kSecondaryFilter);
    }
    state.counters["shown"] = double(proxy.rowCount()) / double(m.model->rowCount());
}
BENCHMARK(BM_SecondaryFilterOnTheProxy)->Unit(benchmark::kMillisecond);

void BM_LiveTableScroll100RowsAFrame(benchmark::State &state)
{
    Market &m = market();
    QQuickView view;
    view.setInitialProperties({{QStringLiteral("source"), QVariant::fromValue<QObject *>(m.model.get())},
                               {QStringLiteral("columns"),
                                QStringList{roleKey(F::eSymbol), roleKey(F::eLast), roleKey(F::eNetChange),
                                            roleKey(F::ePercChange), roleKey(F::eVolume), roleKey(F::eBid),
                                            roleKey(F::eAsk), roleKey(F::eHigh), roleKey(F::eLow)}}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("Resources/qml/LiveTable.qml"))));
    if (view.status() != QQuickView::Ready) {
        state.SkipWithError("LiveTable.qml did not load (run from the bundle's Contents/MacOS folder)");
        return;
    }
    view.resize(1000, 800);
    view.show();
    QQuickItem *rows = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("liveTableRows"));
    int frames = 0;
    QObject::connect(&view, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
    // One frame, as the render loop draws it on an update request.
    const auto renderFrame = [&view] {
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(&view, &request);
    };
    QCoreApplication::processEvents();
    renderFrame();
    const qreal rowHeight = view.rootObject()->property("rowHeight").toReal();
    const qreal end = rowHeight * kRows - rows->height();
    qreal y = 0;
    for (auto _ : state) {
        y += 100 * rowHeight;
        if (y > end)
            y = 0;
        rows->setProperty("contentY", y);
        renderFrame();
    }
    state.counters["frames"] = frames;
}
BENCHMARK(BM_LiveTableScroll100RowsAFrame)->Unit(benchmark::kMillisecond);

void BM_RelatedStocksSetListing(benchmark::State &state)
{
    Market &m = market();
    RelatedStocksModel related(&m.store, nullptr);
    int index = 0;
    qint64 rows = 0;
    qint64 changes = 0;
    for (auto _ : state) {
        // A different listing each time, as a tab moves through its symbols.
        index = (index + 7919) % m.market.listingCount();
        related.setLIsting(ListingId(m.market.listing(index).id));
        rows += related.rowCount();
        ++changes;
    }
    state.counters["listings"] = m.market.listingCount();
    state.counters["rows/listing"] = changes ? double(rows) / double(changes) : 0.0;
}
BENCHMARK(BM_RelatedStocksSetListing)->Unit(benchmark::kMillisecond);

void BM_HaltSSRDaySwitch(benchmark::State &state)
{
    Market &m = market();
    HaltSSRModel halts(&m.store, nullptr);
    for (auto _ : state)
        halts.switchDay();
    state.counters["listings"] = m.market.listingCount();
    state.counters["rows"] = halts.rowCount();
}
BENCHMARK(BM_HaltSSRDaySwitch)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    qSetMessagePattern(QString());
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // Themes and views are found in the bundle, as the program finds them;
    // the environment may point at another bundle.
    const QByteArray bundle = qgetenv("QUORVANE_MACOS_DIR");
    QDir::setCurrent(bundle.isEmpty() ? QStringLiteral(QUORVANE_MACOS_DIR) : QString::fromLocal8Bit(bundle));
    TimeZone::init();
    SimpleListingFieldEnum::fillFields();
    StyleManager::init();
    qmlRegisterType<LiveDataSortFilterProxyModel>("LiveData", 1, 0, "LiveDataSortFilterProxyModel");
    benchmark::Initialize(&argc, argv);
    FilterCompiler compiler;
    FilterCondition::setCompiler(&compiler);
    Market shared;
    g_market = &shared;
    benchmark::RunSpecifiedBenchmarks();
    g_market = nullptr;
    return 0;
}
