#pragma once

// What the news-scan tests share: a listing store and news store of a data
// layer that never starts, listings of known prices, headlines put straight
// into the store, a condition compiler whose conditions read the last price,
// and the live batch the listing filters' workers take.

#include <QtTest>

#include <filtercondition.h>
#include <filterconditioncompiler.h>
#include <listingdatastore.h>
#include <livedatahelper.h>
#include <livedataitem.h>
#include <livedatamodel.h>
#include <marketdataprovider.h>
#include <newsdatastore.h>
#include <simplelistingfieldenum.h>

#include <QRegularExpression>

#include <atomic>
#include <memory>

namespace NewsScanFixture {

using F = SimpleListingFieldEnum;

// Conditions of the form "(Last >= 10) AND (Last <= 20)", as the quick
// filter writes them: they pass a listing whose last price lies within the
// bounds. Like the screener's factory, it builds nothing from empty
// conditions, markets and listing ids.
class PriceCompiler : public FilterConditionCompiler
{
public:
    struct PriceCondition : FilterCondition
    {
        float low = -1e30f;
        float high = 1e30f;
        std::atomic<int> *evaluations = nullptr;
        bool filter(QSharedPointer<LiveDataItem> item, ListingDatastore *store, ListingDatastore::Day day) const override
        {
            if (evaluations)
                evaluations->fetch_add(1);
            const float last = store->getValue(item->getListingId(), F::eLast, day).toFloat();
            return last >= low && last <= high;
        }
        void getUsedFields(QSet<int> &fields) const override { fields.insert(F::eLast); }
    };

    std::atomic<int> evaluations{0};
    QStringList markets;

    PriceCompiler() { FilterCondition::setCompiler(this); }
    ~PriceCompiler() override { FilterCondition::setCompiler(nullptr); }

    std::unique_ptr<FilterCondition> createFilterFromXML(const QString &, ListingDatastore *,
                                                         WatchlistController *) override
    {
        return nullptr;
    }
    std::unique_ptr<FilterCondition> createFilterFromString_v0(const QString &conditions, ListingDatastore *,
                                                               const QString &marketList, const QString &,
                                                               const QString &, const QString &listingIds) override
    {
        markets.append(marketList);
        if (conditions.isEmpty() && marketList.isEmpty() && listingIds.isEmpty())
            return nullptr;
        auto condition = std::make_unique<PriceCondition>();
        condition->evaluations = &evaluations;
        const QRegularExpression low(QStringLiteral("Last >= ([0-9.]+)"));
        const QRegularExpression high(QStringLiteral("Last <= ([0-9.]+)"));
        const auto lowMatch = low.match(conditions);
        if (lowMatch.hasMatch())
            condition->low = lowMatch.captured(1).toFloat();
        const auto highMatch = high.match(conditions);
        if (highMatch.hasMatch())
            condition->high = highMatch.captured(1).toFloat();
        return condition;
    }
};

// A data layer that never connects: its listing store and its news store.
struct Stores
{
    MarketDataProvider provider{MarketDataProvider::WithoutStartUp};
    qint64 nextNewsId = 1000;

    ListingDatastore *listings() const { return provider.listingDatastore(); }
    NewsDatastore *news() const { return provider.newsDatastore(); }

    void addListing(int id, const QString &symbol, float last)
    {
        FieldValueMap values;
        values.insert(F::eSymbol, symbol);
        values.insert(F::eLast, last);
        values.insert(F::ePercChange, 0.0f);
        values.insert(F::eNetChange, 0.0f);
        listings()->setValues(values, ListingId(id), ListingDatastore::Today);
    }

    void setLast(int id, float last)
    {
        FieldValueMap values;
        values.insert(F::eLast, last);
        listings()->setValues(values, ListingId(id), ListingDatastore::Today);
    }

    // Returns the item's news id.
    qint64 addNews(const QStringList &symbols, const QString &headline, bool sec = false,
                   const QString &source = QStringLiteral("Business Wire"),
                   const QDateTime &at = QDateTime::currentDateTime())
    {
        const qint64 id = nextNewsId++;
        news()->addNews(at, symbols, source, headline, QStringLiteral("http://127.0.0.1:1/story?id=%1").arg(id), id,
                        id + 500000, sec);
        return id;
    }
};

// A batch of live changes for the listing filters' workers, as the shared
// batching helper sends it.
inline void sendBatch(const QList<int> &listings)
{
    LiveDataHelper::ChangedValues batch;
    for (int id : listings)
        batch[ListingId(id)].insert(F::eLast, QVariant());
    emit LiveDataModel::dataHelper()->refreshValues(batch);
}

} // namespace NewsScanFixture
