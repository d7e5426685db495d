// What the chart benchmarks share: a data layer that holds one listing and
// sends nothing, and a chart whose paint the benchmark calls itself.
#pragma once

#include <chartwidget.h>
#include <listingdatastore.h>
#include <listingfieldids.h>
#include <requestdispatcher.h>

#include <QDate>
#include <QString>

namespace BenchChart {

// Listing 1, "BENCH". A request is not sent, and so not taken.
class Dispatcher : public RequestDispatcher
{
public:
    Dispatcher()
        : store(nullptr)
    {
        store.setValues({{ListingFieldIds::eSymbol, QStringLiteral("BENCH")},
                         {ListingFieldIds::eCompanyName, QStringLiteral("Bench Corp")}},
                        ListingId(1), ListingDatastore::Today);
    }
    void sendRequest(MarketDataRequest *) override {}
    ListingDatastore *listingDatastore() const override { return const_cast<ListingDatastore *>(&store); }
    bool isMarketClosed(const QDate &date) const override { return date.dayOfWeek() > 5; }

    ListingDatastore store;
};

// The chart's paint is the scene graph's to call; the benchmark calls it as
// the scene graph would.
class PaintableChart : public ChartWidget
{
public:
    using ChartWidget::paint;
};

} // namespace BenchChart
