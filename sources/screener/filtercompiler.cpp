#include "filtercompiler.h"

#include "analyticfilterconditionex.h"
#include "earningsfiltercondition.h"
#include "filterlist.h"
#include "listfiltercondition.h"
#include "valuefiltercondition.h"
#include "watchlistlistings.h"

#include <listingdatastore.h>
#include <simplelistingfieldenum.h>
#include <tifieldsubscription.h>
#include <tilistingfield.h>

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcScreener, "quorvane.screener")

const QChar kListSeparator = QLatin1Char('|');

// A field operand: an indicator when it has parameters, else a listing field
// by display name. Sets the id and the name table it came from. An empty
// name is no field (the catalogue would give it the market-maker id).
void resolveOperand(const QString &name, const QMap<QString, QVariant> &parameters, ListFilterCondition *root,
                    ListingDatastore *datastore, int &fieldId, int &day)
{
    if (name.isEmpty()) {
        fieldId = -1;
        day = 0;
        return;
    }
    if (!parameters.isEmpty()) {
        fieldId = getTI(name, parameters, root, datastore);
        day = 0;
        return;
    }
    const SimpleListingFieldEnum::FieldRef ref = SimpleListingFieldEnum::getFieldType(name);
    day = ref.second;
    if (ref.first == SimpleListingFieldEnum::eCount) {
        // The catalogue's "not found" is the first indicator id, which the
        // store would read as whatever indicator holds it: read nothing.
        qCWarning(lcScreener).noquote() << QStringLiteral("Screener condition names no listing field: \"%1\"; it "
                                                          "matches no listing")
                                               .arg(name);
        fieldId = -1;
        return;
    }
    fieldId = ref.first;
}

// Deletes the conditions of entries not yet moved into a tree, when building
// stops half-way.
struct PendingConditions
{
    QList<IntermediateCondition> items;
    ~PendingConditions()
    {
        for (const IntermediateCondition &item : qAsConst(items))
            delete item.condition;
    }
};

// One condition item as a leaf; `source` is how a warning names it: the
// legacy piece it was read from, or else its display text.
IntermediateCondition compileItem(const FilterResultItem &item, ListFilterCondition *root,
                                  ListingDatastore *datastore, const QString &source);

} // namespace

// --- Entry points ------------------------------------------------------------

std::unique_ptr<FilterCondition> FilterCompiler::createFilterFromXML(const QString &xml, ListingDatastore *datastore,
                                                                     WatchlistController *watchlistController)
{
    return compileXML(xml, datastore, watchlistController);
}

std::unique_ptr<FilterCondition> FilterCompiler::createFilterFromString_v0(const QString &conditions,
                                                                           ListingDatastore *datastore,
                                                                           const QString &markets,
                                                                           const QString &stockTypes,
                                                                           const QString &sectors,
                                                                           const QString &listingIds)
{
    return compileString_v0(conditions, datastore, markets, stockTypes, sectors, listingIds);
}

std::unique_ptr<ListFilterCondition> FilterCompiler::compileXML(const QString &xml, ListingDatastore *datastore,
                                                                WatchlistController *watchlistController)
{
    const FilterList list = getFilterListFromXML(xml);
    return compileFilterList(list, watchlistListingIds(watchlistController, list.watchlists), datastore);
}

std::unique_ptr<ListFilterCondition> FilterCompiler::compileFilterList(const FilterList &list,
                                                                       const QSet<ListingId> &listingIds,
                                                                       ListingDatastore *datastore)
{
    if (listingIds.isEmpty() && list.conditions.isEmpty() && list.markets.isEmpty())
        return nullptr;

    auto root = std::make_unique<ListFilterCondition>();
    root->setUIConditionString(getUIStringFromFilterList(list));
    // Watchlists that hold no listing, or are gone, narrow the filter to
    // nothing rather than widening it to the whole market.
    if (!list.watchlists.isEmpty())
        root->restrictToListings();
    for (const ListingId &id : listingIds)
        root->addListingId(id);
    for (int market : list.markets)
        root->addMarketId(market);
    // Only the stock types a list can offer are taken. Any other number (a
    // hand-edited or foreign file) cannot be held as a type and names none;
    // that includes -1, which is what a listing without a type reads as, not
    // a type a list offers.
    for (int stockType : list.stocks) {
        if (stockType >= SimpleListingFieldEnum::RegularSecurities && stockType <= SimpleListingFieldEnum::Others)
            root->addStockTypeId(static_cast<SimpleListingFieldEnum::StockTypes>(stockType));
    }
    for (int sector : list.sectors)
        root->addSectorId(sector);

    // Catalysts are compiled also when they are all the filter asks for.
    if (!list.conditions.isEmpty()) {
        PendingConditions pending;
        for (const FilterResultItem &item : list.conditions)
            pending.items.append(createFilterFromItem(item, root.get(), datastore));
        auto group = std::make_unique<ListFilterCondition>();
        group->copyAllIds(root.get());
        QList<IntermediateCondition> items;
        items.swap(pending.items);
        groupConditions(group.get(), items);
        root->addCondition(group.release());
    }

    // Catalysts: each asks that its field be above 0. Those marked AND join
    // the root's term beside the conditions; those marked OR form one list
    // that passes when any of them does, ANDed with the rest. By name, so
    // that equal filters build equal trees.
    QStringList names = list.news.keys();
    std::sort(names.begin(), names.end());
    std::unique_ptr<ListFilterCondition> anyOf;
    for (const QString &name : qAsConst(names)) {
        const NewsOperatorFilterHelper &catalyst = list.news[name];
        if (catalyst.getName().isEmpty()) {
            // Stored by builders that let the logic of a catalyst change
            // before it was ticked: it names nothing to ask for.
            qCWarning(lcScreener) << "Screener filter holds a catalyst without a name; it is left out";
            continue;
        }
        FilterResultItem item(catalyst.getName());
        item.setCompareType(FilterResultItem::Value);
        item.setOperator(FilterCondition::Greater);
        item.setNextOperation(catalyst.getLogicOperation());
        item.setValue(0.0f);
        std::unique_ptr<FilterCondition> condition(createFilterFromItem(item, root.get(), datastore).condition);
        if (catalyst.getLogicOperation() == 1) {
            if (!anyOf) {
                anyOf = std::make_unique<ListFilterCondition>();
                anyOf->copyAllIds(root.get());
            } else {
                anyOf->addTerm();
            }
            anyOf->addCondition(condition.release());
        } else {
            root->addCondition(condition.release());
        }
    }
    if (anyOf)
        root->addCondition(anyOf.release());
    return root;
}

std::unique_ptr<ListFilterCondition> FilterCompiler::compileString_v0(const QString &conditions,
                                                                      ListingDatastore *datastore,
                                                                      const QString &markets,
                                                                      const QString &stockTypes,
                                                                      const QString &sectors,
                                                                      const QString &listingIds)
{
    if (listingIds.isEmpty() && conditions.isEmpty() && markets.isEmpty())
        return nullptr;

    auto root = std::make_unique<ListFilterCondition>();
    if (!listingIds.isEmpty()) {
        const QStringList parts = listingIds.split(kListSeparator, Qt::KeepEmptyParts);
        for (const QString &part : parts)
            root->addListingId(ListingId(part));
    }
    // Parts go through as they are: "ALL" selects every id, and an empty
    // part adds no market but the unknown stock type and sector (-1).
    for (const QString &part : markets.split(kListSeparator, Qt::KeepEmptyParts))
        root->addMarketId(part);
    for (const QString &part : stockTypes.split(kListSeparator, Qt::KeepEmptyParts))
        root->addStockTypeId(part);
    for (const QString &part : sectors.split(kListSeparator, Qt::KeepEmptyParts))
        root->addSectorId(part);

    if (!conditions.isEmpty()) {
        const FilterList list = getFilterListFromString_v0(conditions);
        // The pieces as the reader split them, one per condition, so that a
        // warning can quote what was written.
        static const QRegularExpression joins(QStringLiteral(" (AND|OR) "));
        const QStringList pieces = conditions.split(joins, Qt::KeepEmptyParts);
        PendingConditions pending;
        for (int i = 0; i < list.conditions.size(); ++i)
            pending.items.append(compileItem(list.conditions.at(i), root.get(), datastore, pieces.value(i)));
        QList<IntermediateCondition> items;
        items.swap(pending.items);
        groupConditions(root.get(), items);
        root->setUIConditionString(conditions);
    }
    return root;
}

// --- Leaves ------------------------------------------------------------------

IntermediateCondition createFilterFromItem(const FilterResultItem &item, ListFilterCondition *root,
                                           ListingDatastore *datastore)
{
    return compileItem(item, root, datastore, QString());
}

namespace {

IntermediateCondition compileItem(const FilterResultItem &item, ListFilterCondition *root,
                                  ListingDatastore *datastore, const QString &source)
{
    IntermediateCondition result;
    result.nextOperation = item.getNextOperation();
    result.group = item.getGroup();

    if (item.getEarnings() != FilterResultItem::NoEarnings) {
        result.condition =
            new EarningsFilterCondition(static_cast<ListingDatastore::EarningsInterval>(item.getEarnings()));
        return result;
    }

    // A piece the legacy reader could not read, or an analytic condition
    // whose right side was never chosen: no field to read, so no listing
    // passes, rather than a comparison with whatever an empty name reads.
    const bool analytic = item.getCompareType() != FilterResultItem::Value;
    if (item.getConditionName().isEmpty() || (analytic && item.getComparativeAnalyticName().isEmpty())) {
        qCWarning(lcScreener).noquote()
            << QStringLiteral("Screener condition \"%1\" lacks a field name; it matches no listing")
                   .arg(source.isEmpty() ? item.toUIString() : source);
    }

    int fieldId = -1;
    int fieldDay = 0;
    resolveOperand(item.getConditionName(), item.getPropertiesMapStep1(), root, datastore, fieldId, fieldDay);
    const auto op = static_cast<FilterCondition::Operator>(item.getOperator());

    if (item.getCompareType() == FilterResultItem::Value) {
        result.condition = new ValueFilterCondition(fieldId, fieldDay, op, item.getValue());
        return result;
    }

    int comparativeId = -1;
    int comparativeDay = 0;
    resolveOperand(item.getComparativeAnalyticName(), item.getPropertiesMapStep3(), root, datastore, comparativeId,
                   comparativeDay);
    if (item.getByValueOfEnabled()) {
        const QString unit = item.getMultiplier();
        const FilterCondition::Multiplier multiplier = unit == QLatin1String("$")   ? FilterCondition::Amount
                                                       : unit == QLatin1String("%") ? FilterCondition::Percent
                                                                                    : FilterCondition::Times;
        result.condition =
            new AnalyticFilterConditionEx(fieldId, fieldDay, op, comparativeId, comparativeDay, item.getByValueOf(),
                                          multiplier, item.getMoreLess() == QLatin1String("more"));
    } else {
        result.condition = new AnalyticFilterCondition(fieldId, fieldDay, op, comparativeId, comparativeDay);
    }
    return result;
}

} // namespace

int getTI(const QString &name, const QMap<QString, QVariant> &parameters, ListFilterCondition *root,
          ListingDatastore *datastore)
{
    // Absent keys read as the stored filters always have: periods and
    // deviations 0, MA kinds unknown, the SAR factors 0.
    TIListingField::AbsentValues absent;
    absent.interval = TIListingField::UnknownInterval;
    absent.wholeNumber = 0;
    absent.ma = TIListingField::UnknownMA;
    absent.accelerationF = 0.0f;
    absent.afMAX = 0.0f;
    std::unique_ptr<TIListingField> field = TIListingField::create(name, parameters, absent);
    if (!field) {
        qCWarning(lcScreener).noquote()
            << QStringLiteral("Screener condition names no indicator: \"%1\"; it matches no listing").arg(name);
        return -1;
    }
    return subscripeForTI(std::move(field), root, datastore);
}

int subscripeForTI(std::unique_ptr<TIListingField> field, ListFilterCondition *root, ListingDatastore *datastore)
{
    TIFieldSubscription *subscription = datastore->addTIFieldForAllListings(std::move(field));
    if (!subscription) {
        // The store has said why: no indicator computation installed, or a
        // field that would keep too many bars.
        qCWarning(lcScreener) << "The screener's indicator condition was not taken by the listing store: "
                                 "it matches no listing";
        return -1;
    }
    root->addSubscription(subscription);
    return subscription->fieldId();
}

// --- Grouping ----------------------------------------------------------------

void groupConditions(ListFilterCondition *target, QList<IntermediateCondition> &items)
{
    QList<int> open; // group numbers, outermost first
    if (items.size() >= 2) {
        // Closing groups shortens the list: the bound is read afresh.
        for (int b = 0; b < items.size() - 1; ++b) {
            const int group = items.at(b).group;
            if (group < 1) {
                for (int i = 0; i < open.size(); ++i)
                    b = finishGroup(target, items, b);
                open.clear();
                continue;
            }
            const int depth = open.indexOf(group);
            if (depth >= 0) {
                for (int i = depth + 1; i < open.size(); ++i)
                    b = finishGroup(target, items, b);
                open.erase(open.begin() + depth + 1, open.end());
            } else {
                open.append(group);
            }
        }
        int end = items.size() - 1;
        for (int i = 0; i < open.size(); ++i)
            end = finishGroup(target, items, end);
    }
    for (const IntermediateCondition &item : qAsConst(items)) {
        target->addCondition(item.condition);
        if (item.nextOperation == 1)
            target->addTerm();
    }
}

int finishGroup(ListFilterCondition *target, QList<IntermediateCondition> &items, int end)
{
    const int group = items.at(end - 1).group;
    int start = end - 1;
    while (start > 0 && items.at(start - 1).group == group)
        --start;

    auto list = std::make_unique<ListFilterCondition>();
    list->copyAllIds(target);
    for (int k = start; k <= end; ++k) {
        const IntermediateCondition entry = items.at(start);
        list->addCondition(entry.condition);
        if (entry.nextOperation == 1)
            list->addTerm();
        if (k < end)
            items.removeAt(start);
    }
    // The entry that closed the group keeps its link; the group takes its
    // place.
    items[start].condition = list.release();
    return start;
}

FilterCondition::Operator symbolToOp(const QString &symbol)
{
    if (symbol == QLatin1String("="))
        return FilterCondition::Equal;
    if (symbol == QLatin1String(">="))
        return FilterCondition::GreaterOrEqual;
    if (symbol == QLatin1String("<="))
        return FilterCondition::LessOrEqual;
    if (symbol == QLatin1String(">"))
        return FilterCondition::Greater;
    return FilterCondition::Less;
}

FilterCondition::Multiplier symbolToMultiplier(const QString &symbol)
{
    if (symbol == QLatin1String("$"))
        return FilterCondition::Amount;
    if (symbol == QLatin1String("%"))
        return FilterCondition::Percent;
    return FilterCondition::Times;
}
