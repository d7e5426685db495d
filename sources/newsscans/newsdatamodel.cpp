/*
 * Builds the rows of one news scan from the items in the news store. Kind, search and watchlist
 * tests decide which items qualify; when a condition text is set, an item also needs a listing
 * that the listing filter has accepted. Rows are two parallel lists, news ids and sorting ids in
 * descending order of sorting id, with two sets beside them for quick duplicate tests; the items
 * themselves are fetched from the store on each read. A reset gathers the watchlist symbols,
 * clears the rows, then either sorts all qualifying items in at once or offers their symbols to
 * the filter, whose signals bring the rows in. Between resets, new items, filter decisions and
 * live values change rows one by one. The scan's settings are written to and read from XML, and
 * storedFormChanged tells of changes to them.
 */
#include "newsdatamodel.h"

#include "newsdatafiltermodel.h"

#include <columnwidths.h>
#include <datetimeformat.h>
#include <listingchangefanout.h>
#include <marketdata.h>
#include <livedatamodel.h>
#include <newsdatalistingitem.h>
#include <newsdatastore.h>
#include <storedxml.h>
#include <secondaryfilterdata.h>
#include <simplelistingfieldenum.h>
#include <watchlistcontroller.h>
#include <watchlistsmodel.h>

#include <QDesktopServices>
#include <QDomElement>
#include <QLocale>
#include <QSet>
#include <QTimer>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

const QString vendorCredit = QStringLiteral("via QuoteMedia");
const QString titlePrefix = QStringLiteral("NS_");

// The fixed locale keeps the time text the same whatever the system's language is. It is built on
// the first call and reused, as data() asks for it for each time cell.
const QLocale &english()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

// Headlines are dated in New York time, and the scans show them so. The
// cache reaches back over days: a headline from before a daylight-saving
// change in either zone needs the offset of its own instant, not today's.
QTime marketWallTime(const QDateTime &dateTime)
{
    // Milliseconds since the epoch name an instant without a zone, so the time zone the QDateTime
    // itself carries does not affect the result.
    return MarketData::marketDateTime(dateTime.toMSecsSinceEpoch()).time();
}

// Empty parts are skipped, so an absent attribute gives an empty list rather than a list holding
// one empty string.
QStringList splitList(const QString &text)
{
    return text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// The stored quick-filter bounds, in the order they are written.
struct Bound
{
    // The attribute name in the stored secondaryData element. Renaming one makes values saved
    // under the old name load as empty.
    const char *name;
    // Pointers to members, so that one loop can read from one SecondaryFilterData object and write
    // to another with the ->* operator.
    QString (SecondaryFilterData::*get)() const;
    void (SecondaryFilterData::*set)(const QString &);
};

// Copying from the shared data, writing and reading all walk this table. An entry added here takes
// part in all three; a value left out is neither copied nor stored.
const Bound bounds[] = {
    {"priceFrom", &SecondaryFilterData::getPriceFrom, &SecondaryFilterData::setPriceFrom},
    {"priceTo", &SecondaryFilterData::getPriceTo, &SecondaryFilterData::setPriceTo},
    {"volumeFrom", &SecondaryFilterData::getVolumeFrom, &SecondaryFilterData::setVolumeFrom},
    {"volumeTo", &SecondaryFilterData::getVolumeTo, &SecondaryFilterData::setVolumeTo},
    {"tradesFrom", &SecondaryFilterData::getTradesFrom, &SecondaryFilterData::setTradesFrom},
    {"tradesTo", &SecondaryFilterData::getTradesTo, &SecondaryFilterData::setTradesTo},
    {"dVolumeFrom", &SecondaryFilterData::getDVolumeFrom, &SecondaryFilterData::setDVolumeFrom},
    {"dVolumeTo", &SecondaryFilterData::getDVolumeTo, &SecondaryFilterData::setDVolumeTo},
    {"dayRangeFrom", &SecondaryFilterData::getDayRangeFrom, &SecondaryFilterData::setDayRangeFrom},
    {"dayRangeTo", &SecondaryFilterData::getDayRangeTo, &SecondaryFilterData::setDayRangeTo},
    {"epsFrom", &SecondaryFilterData::getEPSFrom, &SecondaryFilterData::setEPSFrom},
    {"epsTo", &SecondaryFilterData::getEPSTo, &SecondaryFilterData::setEPSTo},
    {"peRatioFrom", &SecondaryFilterData::getPeRatioFrom, &SecondaryFilterData::setPeRatioFrom},
    {"peRatioTo", &SecondaryFilterData::getPeRatioTo, &SecondaryFilterData::setPeRatioTo},
    {"smaFrom", &SecondaryFilterData::getSmaFrom, &SecondaryFilterData::setSmaFrom},
    {"smaTo", &SecondaryFilterData::getSmaTo, &SecondaryFilterData::setSmaTo},
    {"advFrom", &SecondaryFilterData::getAdvFrom, &SecondaryFilterData::setAdvFrom},
    {"advTo", &SecondaryFilterData::getAdvTo, &SecondaryFilterData::setAdvTo},
    {"adrFrom", &SecondaryFilterData::getAdrFrom, &SecondaryFilterData::setAdrFrom},
    {"adrTo", &SecondaryFilterData::getAdrTo, &SecondaryFilterData::setAdrTo},
    {"smaDays", &SecondaryFilterData::getSmaDays, &SecondaryFilterData::setSmaDays},
    {"advDays", &SecondaryFilterData::getAdvDays, &SecondaryFilterData::setAdvDays},
    {"adrDays", &SecondaryFilterData::getAdrDays, &SecondaryFilterData::setAdrDays},
    {"floatFrom", &SecondaryFilterData::getFloatFrom, &SecondaryFilterData::setFloatFrom},
    {"floatTo", &SecondaryFilterData::getFloatTo, &SecondaryFilterData::setFloatTo},
    {"percChgFrom", &SecondaryFilterData::getPercChgFrom, &SecondaryFilterData::setPercChgFrom},
    {"percChgTo", &SecondaryFilterData::getPercChgTo, &SecondaryFilterData::setPercChgTo},
};

} // namespace

// The filter's signals are connected before the first resetModel, which may already depend on
// them. The store's signals and the countChanged relays come after it, so a first fill done here
// announces no count.
NewsDataModel::NewsDataModel(NewsDatastore *newsStore, ListingDatastore *listingStore,
                             WatchlistController *watchlistController, const QString &title, QObject *parent)
    : QAbstractListModel(parent)
    , m_newsStore(newsStore)
    , m_listingStore(listingStore)
    , m_watchlistController(watchlistController)
    , m_title(title)
    , m_ownFilterData(new SecondaryFilterData())
    , m_listingFilter(new NewsDataFilterModel(listingStore, newsStore, this))
{
    // The parent deletes the filter data together with the model.
    m_ownFilterData->setParent(this);
    connect(m_listingFilter, &NewsDataFilterModel::listingAccepted, this, &NewsDataModel::onListingAccepted);
    connect(m_listingFilter, &NewsDataFilterModel::listingRejected, this, &NewsDataModel::onListingRejected);
    checkDayTimeFormat();
    resetModel();
    connect(m_newsStore, &NewsDatastore::newData, this, &NewsDataModel::onNewNews);
    connect(m_newsStore, &NewsDatastore::updateEnded, this, &NewsDataModel::onUpdateEnded);
    // The list that goes, not its title: another list may share it.
    if (m_watchlistController)
        connect(m_watchlistController, &WatchlistController::watchlistModelRemoved, this,
                &NewsDataModel::onWatchlistModelRemoved);
    ListingChangeFanOut::of(m_listingStore)->add(this, &NewsDataModel::datastoreValuesChanged);
    // Single insertions, removals and whole resets are the three ways the row count changes. Rows
    // added silently inside a reset are covered by its one modelReset.
    connect(this, &QAbstractItemModel::rowsInserted, this, &NewsDataModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &NewsDataModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &NewsDataModel::countChanged);
}

NewsDataModel::~NewsDataModel() = default;

// --- Reading -------------------------------------------------------------------

int NewsDataModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : m_newsIds.size();
}

// tooltipForItem compares its role argument with these names, so renaming one also changes what
// its callers must pass.
QHash<int, QByteArray> NewsDataModel::roleNames() const
{
    return {{TimeRole, "time"},         {SymbolRole, "symbol"},     {CustomRole, "custom"},
            {TypeRole, "type"},         {HeadlineRole, "headline"}, {SourceRole, "source"}};
}

// Rows keep ids only, so the item is looked up anew each time. Callers must be ready for a null
// pointer: a row out of range gives one.
NewsDataItemPtr NewsDataModel::itemAt(int row) const
{
    if (row < 0 || row >= m_newsIds.size())
        return NewsDataItemPtr();
    return m_newsStore->getItemWIthId(m_newsIds.at(row));
}

QVariant NewsDataModel::data(const QModelIndex &index, int role) const
{
    // Roles outside TimeRole to SourceRole get an empty value, so a new role must lie between
    // these two to be served.
    if (!index.isValid() || role < TimeRole || role > SourceRole)
        return QVariant();
    const NewsDataItemPtr item = itemAt(index.row());
    if (!item)
        return QVariant();
    switch (role) {
    case TimeRole: {
        const QDateTime dateTime = item->getDateTime();
        if (!dateTime.isValid())
            return QStringLiteral("-");
        return english().toString(marketWallTime(dateTime), m_timeFormat);
    }
    case SymbolRole:
        return item->getSymbol();
    case CustomRole: {
        // The column number is taken unchecked from the setter or the stored form, so an unknown
        // one ends here as a blank cell. The test relies on LastPriceColumn being the lowest and
        // NetChangeColumn the highest of the three.
        if (m_customColumn < LastPriceColumn || m_customColumn > NetChangeColumn)
            return QVariant();
        // An item about several symbols has no single price to show, so it gets a dash instead of
        // the figures of one of them.
        if (item->symbolsCount() > 1)
            return QStringLiteral("-");
        const ListingId id = item->getListingId();
        if (id.isNull())
            return QVariant();
        // Entries are made in addItemAtPosition when an item of the listing first becomes a row,
        // and datastoreValuesChanged keeps them current.
        const QSharedPointer<NewsDataListingItem> listing = m_listingItems.value(id.toInt());
        if (!listing)
            return QVariant();
        if (m_customColumn == LastPriceColumn)
            return listing->getLastPrice();
        if (m_customColumn == PercentChangeColumn)
            return listing->getPecrChg();
        // The range test above leaves net change as the one remaining choice.
        return listing->getNetChg();
    }
    case TypeRole:
        return item->isSecFiling() ? QStringLiteral("SEC") : QStringLiteral("News");
    case HeadlineRole: {
        const QString headline = item->getHeadline();
        return headline.isEmpty() ? QStringLiteral("-") : headline;
    }
    case SourceRole: {
        QString source = item->getSource();
        if (source.isEmpty())
            return QStringLiteral("-");
        if (source.contains(vendorCredit, Qt::CaseInsensitive))
            source.remove(vendorCredit, Qt::CaseSensitive);
        return source;
    }
    default:
        return QVariant();
    }
}

// --- Properties ----------------------------------------------------------------

void NewsDataModel::setTitle(const QString &title)
{
    m_title = title;
    emit titleChanged();
    emit storedFormChanged();
}

void NewsDataModel::setCheckForMore(bool value)
{
    m_checkForMore = value;
    emit checkForMoreChanged();
}

void NewsDataModel::setDetached(bool value)
{
    m_detached = value;
    emit detachedChanged();
    emit storedFormChanged();
}

void NewsDataModel::setSearchString(const QString &text)
{
    m_searchString = text;
    // The rows are rebuilt before the signals go out, so once the cache has been received,
    // listeners already find rows that match the new text.
    resetModel();
    emit searchStringChanged();
    emit storedFormChanged();
}

void NewsDataModel::setCustomColumn(int column)
{
    m_customColumn = column;
    emit customColumnChanged();
    // The column choice affects what a cell shows, not which items are listed, so a repaint is
    // enough and no reset is needed.
    allRowsChanged();
    emit storedFormChanged();
}

void NewsDataModel::saveHeight(int h)
{
    // The early return keeps a view that writes its height back on savedHeightChanged from going
    // round in a loop.
    if (h == m_savedHeight)
        return;
    m_savedHeight = h;
    emit savedHeightChanged();
}

void NewsDataModel::setColumnRoles(const QStringList &colRoles)
{
    // Roles set again unchanged must not report a change of the stored form.
    if (colRoles == m_columnRoles)
        return;
    m_columnRoles = colRoles;
    emit storedFormChanged();
}

QObject *NewsDataModel::getSecondaryFilterData()
{
    // Hands out the scan's own copy, not the shared data. Edits to the shared object show here
    // after copySecondaryFilterData has run.
    return m_ownFilterData;
}

// Gives 1 for news only, 2 for SEC filings only and 0 for both. The three show methods set at most
// one hide flag, so the order of the tests does not matter for them.
int NewsDataModel::shownKinds() const
{
    if (m_hideSecFilings)
        return 1;
    if (m_hideNews)
        return 2;
    return 0;
}

QStringList NewsDataModel::watchlistTitles() const
{
    QStringList titles;
    for (LiveDataModel *watchlist : watchlists())
        titles.append(watchlist->title());
    return titles;
}

// Returns a new list without the pointers whose watchlist has been deleted. Because it is a copy,
// callers may change m_watchlists while they loop over it.
QList<LiveDataModel *> NewsDataModel::watchlists() const
{
    QList<LiveDataModel *> lists;
    for (const QPointer<LiveDataModel> &watchlist : m_watchlists) {
        if (watchlist)
            lists.append(watchlist.data());
    }
    return lists;
}

// --- The item tests ------------------------------------------------------------

bool NewsDataModel::isTypeValid(NewsDataItemPtr item) const
{
    if (item->isSecFiling())
        return !m_hideSecFilings;
    return !m_hideNews;
}

// One word found in the headline is enough, in any case and also inside a longer word: "beat rate"
// accepts "Corporate news". An empty text accepts everything, while a text of spaces has no words
// and accepts nothing.
bool NewsDataModel::fitsSearchConditions(NewsDataItemPtr item) const
{
    if (m_searchString.isEmpty())
        return true;
    const QString headline = item->getHeadline();
    for (const QString &word : m_searchString.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (headline.contains(word, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool NewsDataModel::isSymbolValid(NewsDataItemPtr item) const
{
    // No symbols means no restriction, whether no list is followed or the followed lists are
    // empty.
    if (m_watchlistSymbols.isEmpty())
        return true;
    for (const QString &symbol : item->getSymbols()) {
        if (m_watchlistSymbols.contains(symbol))
            return true;
    }
    return false;
}

// resetModel repeats these three tests in its passesAll, with the words and symbols prepared once.
// A change to one must be made in the other, or a new item and a reset would disagree on what is
// listed.
bool NewsDataModel::passes(const NewsDataItemPtr &item) const
{
    return isTypeValid(item) && fitsSearchConditions(item) && isSymbolValid(item);
}

// A match of either id counts. This keeps sorting ids unique among the rows even if two items with
// different news ids share one.
bool NewsDataModel::isListed(const NewsDataItemPtr &item) const
{
    return m_listedNewsIds.contains(qint64(item->getNewsId())) || m_listedSortingIds.contains(item->getNewsSortingId());
}

// --- Rows ----------------------------------------------------------------------

int NewsDataModel::findPosition(NewsDataItemPtr item) const
{
    // The rows are in descending arrival order: the new row goes after the
    // last one that arrived later, found by halving.
    const int s = item->getNewsSortingId();
    // Needs m_sortingIds in descending order. With rows 9, 7, 4 and a new id 5, the ids above 5
    // are the first two, so the result is 2, between 7 and 4. An empty list gives 0, and an id
    // below all others gives the row count.
    const auto after = std::partition_point(m_sortingIds.cbegin(), m_sortingIds.cend(), [s](int id) { return id > s; });
    return int(after - m_sortingIds.cbegin());
}

// Emits no model signals: the caller must either be inside a reset or have called beginInsertRows
// for this position. Both lists and both sets must change together, since other methods rely on
// them agreeing.
void NewsDataModel::addItemAtPosition(NewsDataItemPtr item, int position)
{
    const qint64 newsId = qint64(item->getNewsId());
    if (position < m_newsIds.size()) {
        m_newsIds.insert(position, newsId);
        m_sortingIds.insert(position, item->getNewsSortingId());
    } else {
        m_newsIds.append(newsId);
        m_sortingIds.append(item->getNewsSortingId());
    }
    m_listedNewsIds.insert(newsId);
    m_listedSortingIds.insert(item->getNewsSortingId());
    const int key = item->getListingId().toInt();
    auto found = m_listingItems.constFind(key);
    // Clearing or removing rows leaves the listing's entry in place, and live changes go on
    // updating it, so an entry found here needs no fresh prices from the store.
    if (found != m_listingItems.cend()) {
        found.value()->addNewsId(newsId);
        return;
    }
    auto listing = QSharedPointer<NewsDataListingItem>::create();
    const ListingId id = item->getListingId();
    // Starting values come from the store, so the row has figures to show before the listing's
    // next live change arrives.
    listing->setLastPrice(m_listingStore->getValue(id, SimpleListingFieldEnum::eLast, ListingDatastore::Today).toFloat());
    listing->setPercChg(m_listingStore->getValue(id, SimpleListingFieldEnum::ePercChange, ListingDatastore::Today).toFloat());
    listing->setNetChg(m_listingStore->getValue(id, SimpleListingFieldEnum::eNetChange, ListingDatastore::Today).toFloat());
    listing->addNewsId(newsId);
    m_listingItems.insert(key, listing);
}

// The guarded way in: an item already listed is left alone. insertRow makes no such check, so its
// callers must do it first.
void NewsDataModel::addNews(NewsDataItemPtr item)
{
    if (isListed(item))
        return;
    insertRow(item);
}

void NewsDataModel::insertRow(const NewsDataItemPtr &item)
{
    // The position is worked out before beginInsertRows, which must name the final row while the
    // lists are still unchanged.
    const int position = findPosition(item);
    beginInsertRows(QModelIndex(), position, position);
    addItemAtPosition(item, position);
    endInsertRows();
}

// The silent counterpart of insertRow for use inside a reset, where row insertions must not be
// announced separately.
void NewsDataModel::addItem(NewsDataItemPtr item)
{
    addItemAtPosition(item, findPosition(item));
}

void NewsDataModel::resetModel()
{
    // Without the cache there is nothing to list, so the call tries again later. The settings are
    // read when the retry runs, so changes made meanwhile count. The timer is bound to this object
    // and does not fire once the model is gone.
    if (!m_newsStore->isCacheReceived()) {
        QTimer::singleShot(CACHE_RETRY_MS, this, &NewsDataModel::resetModel);
        return;
    }
    beginResetModel();
    // Tells onListingAccepted to add rows silently. It must be set before the first addListing
    // call below, which can reach that slot at once.
    m_inReset = true;
    // Must come before the tests are prepared, since the set of watched symbols below is built
    // from its result.
    loadSymbols();
    clearRows();
    // The condition is applied again although its text is the same: the rows have just been
    // cleared, and the filter must accept the listings afresh for them to return.
    if (!m_filterCondition.isEmpty())
        setSecondaryFilterCondition(m_filterCondition);

    // The kind, search and watchlist tests, read once for the whole walk.
    const QStringList words = m_searchString.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Kept apart from the word list so that a text of spaces alone gives the same answer as
    // fitsSearchConditions.
    const bool searching = !m_searchString.isEmpty();
    const QSet<QString> watched(m_watchlistSymbols.cbegin(), m_watchlistSymbols.cend());
    auto passesAll = [&](const NewsDataItem &item) {
        // The conditional picks the hide flag that belongs to the item's own kind.
        if (item.isSecFiling() ? m_hideSecFilings : m_hideNews)
            return false;
        if (searching) {
            const QString headline = item.getHeadline();
            if (!std::any_of(words.cbegin(), words.cend(),
                             [&headline](const QString &word) { return headline.contains(word, Qt::CaseInsensitive); }))
                return false;
        }
        if (!watched.isEmpty()) {
            const QStringList symbols = item.getSymbols();
            if (!std::any_of(symbols.cbegin(), symbols.cend(),
                             [&watched](const QString &symbol) { return watched.contains(symbol); }))
                return false;
        }
        return true;
    };

    if (m_filterCondition.isEmpty()) {
        // Every passing item is listed: gathered, then put in arrival order
        // at once rather than searched into place one by one.
        std::vector<const NewsDataItem *> listed;
        // The vector borrows plain pointers from the store's shared ones, so no item may leave the
        // store before the loop that adds the rows has ended.
        for (auto it = m_newsStore->cbegin(); it != m_newsStore->cend(); ++it) {
            if (passesAll(*it.value()))
                listed.push_back(it.value().data());
        }
        // Descending, the order that findPosition expects when it later places single items.
        std::sort(listed.begin(), listed.end(), [](const NewsDataItem *a, const NewsDataItem *b) {
            return a->getNewsSortingId() > b->getNewsSortingId();
        });
        m_newsIds.reserve(int(listed.size()));
        m_sortingIds.reserve(int(listed.size()));
        // After the sort equal ids are neighbours, so remembering one id is enough: 9, 7, 7, 4
        // becomes the rows 9, 7, 4.
        int previous = -1;
        for (const NewsDataItem *item : listed) {
            // Sorting ids are unique in the store; a repeat is never listed twice.
            if (item->getNewsSortingId() == previous)
                continue;
            previous = item->getNewsSortingId();
            // The current row count as position means append, which is right because the items
            // arrive sorted. The lookup by id turns the plain pointer back into a shared one.
            addItemAtPosition(m_newsStore->getItemWIthId(qint64(item->getNewsId())), m_newsIds.size());
        }
    } else {
        // Items come in as the listing filter accepts their listings.
        for (auto it = m_newsStore->cbegin(); it != m_newsStore->cend(); ++it) {
            const NewsDataItemPtr &item = it.value();
            // Rows appear during this very walk: accepting a listing adds all its passing items at
            // once, so later items of that listing are found listed and skipped.
            if (!passesAll(*item) || isListed(item))
                continue;
            // Filter and model live on one thread, so an acceptance runs onListingAccepted before
            // addListing returns, while the reset is still open.
            for (const QString &symbol : item->getSymbols())
                m_listingFilter->addListing(symbol);
        }
    }
    // Cleared before endResetModel, whose signal runs other code: a row added from there must be
    // announced as an insertion.
    m_inReset = false;
    endResetModel();
    setCheckForMore(false);
}

void NewsDataModel::onNewNews(NewsDataItemPtr item)
{
    setCheckForMore(false);
    // The null test must come first, as passes() reads the item.
    if (!item || !passes(item))
        return;
    if (!m_filterCondition.isEmpty()) {
        // A listing accepted for the first time here adds its stored items through
        // onListingAccepted, possibly this one too.
        for (const QString &symbol : item->getSymbols())
            m_listingFilter->addListing(symbol);
        // A listing accepted earlier is skipped by addListing without a signal, so its new item
        // has to be added here. The isListed test covers the case where the signal has already
        // done so.
        if (!isListed(item) && hasAcceptedListing(item))
            addNews(item);
    } else {
        addNews(item);
    }
}

// One accepted listing among the item's symbols is enough. Symbols are turned into listing ids
// because the accepted set is kept by id.
bool NewsDataModel::hasAcceptedListing(const NewsDataItemPtr &item) const
{
    if (m_acceptedListings.isEmpty())
        return false;
    const QStringList symbols = item->getSymbols();
    return std::any_of(symbols.cbegin(), symbols.cend(), [this](const QString &symbol) {
        return m_acceptedListings.contains(m_listingStore->getListingId(symbol, false));
    });
}

// Reached directly from addListing, also in the middle of a reset, and from the worker's batches
// through the filter's commitDataChanges. The id is remembered so that later news of the listing
// can be added by onNewNews.
void NewsDataModel::onListingAccepted(const ListingId &id)
{
    m_acceptedListings.insert(id);
    for (const NewsDataItemPtr &item : m_newsStore->getItemsForStock(id)) {
        if (!passes(item) || isListed(item))
            continue;
        // Inside a reset a begin and end pair for single rows would break the model protocol, so
        // the item goes in silently and endResetModel announces it.
        if (m_inReset)
            addItem(item);
        else
            insertRow(item);
    }
}

void NewsDataModel::onListingRejected(const ListingId &id)
{
    m_acceptedListings.remove(id);
    for (const NewsDataItemPtr &item : m_newsStore->getItemsForStock(id)) {
        // Looked up anew for each item, since every removal shifts the rows below it. Items that
        // were not listed give -1 and are passed over.
        const int row = m_newsIds.indexOf(qint64(item->getNewsId()));
        if (row < 0)
            continue;
        // Rejections come from the worker's batches and not from addListing, so they do not arise
        // in the walk of a reset and can be announced directly.
        beginRemoveRows(QModelIndex(), row, row);
        removeRowAt(row);
        endRemoveRows();
    }
}

// takeAt hands back the id it removes, so the same id leaves the list and its set. Must be called
// between beginRemoveRows and endRemoveRows.
void NewsDataModel::removeRowAt(int row)
{
    m_listedNewsIds.remove(m_newsIds.takeAt(row));
    m_listedSortingIds.remove(m_sortingIds.takeAt(row));
}

// Emits nothing, so it belongs inside a reset. The accepted listings are not touched here;
// setSecondaryFilterCondition clears those.
void NewsDataModel::clearRows()
{
    m_newsIds.clear();
    m_sortingIds.clear();
    m_listedNewsIds.clear();
    m_listedSortingIds.clear();
}

// --- The listing filter --------------------------------------------------------

void NewsDataModel::setSecondaryFilterCondition(const QString &cond)
{
    // Kept because resetModel applies it again. That call passes this very member as the argument,
    // so the text must not be cleared before it is used below.
    m_filterCondition = cond;
    QStringList markets;
    for (int code : {2, 1, 3, 4, 5, 6})
        markets.append(SimpleListingFieldEnum::getMarketName(SimpleListingFieldEnum::Markets(code)));
    // Both sides must forget together. A listing still in the filter's accepted set would be
    // passed over by addListing without a signal, and would then be absent from this set. Each of
    // the two filter calls below also starts a new generation, so batches judged earlier are
    // dropped when they arrive.
    m_acceptedListings.clear();
    m_listingFilter->clearLiveDataModel();
    m_listingFilter->setFilterCondition(cond, markets.join(QLatin1Char('|')), QStringLiteral("ALL"),
                                        QStringLiteral("ALL"), QString());
}

void NewsDataModel::reRunFilter()
{
    // The reset works from the condition text and not from the bounds, so copying them afterwards
    // does not affect its result.
    resetModel();
    copySecondaryFilterData();
}

void NewsDataModel::copySecondaryFilterData()
{
    if (!m_sharedFilterData)
        return;
    // Every bound, Float's too: the condition reads it, and the scan's
    // stored form keeps it.
    bool changed = false;
    for (const Bound &bound : bounds) {
        const QString value = (m_sharedFilterData->*bound.get)();
        // Compared before the setter runs, since afterwards the two would be equal. The setter is
        // called for each entry, also once a difference has been found.
        changed = changed || value != (m_ownFilterData->*bound.get)();
        (m_ownFilterData->*bound.set)(value);
    }
    // One signal covers the whole copy, however many values differ, and none is sent if all were
    // equal.
    if (changed)
        emit storedFormChanged();
}

// --- Kinds ---------------------------------------------------------------------

void NewsDataModel::showNewsOnly()
{
    // The hide flags are not written by serialize, so the three show methods rebuild the rows
    // without reporting a change of the stored form.
    m_hideSecFilings = true;
    m_hideNews = false;
    resetModel();
}

void NewsDataModel::showSECFilingsOnly()
{
    m_hideSecFilings = false;
    m_hideNews = true;
    resetModel();
}

void NewsDataModel::showAll()
{
    m_hideSecFilings = false;
    m_hideNews = false;
    resetModel();
}

// --- Watchlists ----------------------------------------------------------------

LiveDataModel *NewsDataModel::findWatchlist(const QString &title) const
{
    return findWatchlist(title, 0);
}

// The rank counts from 0 among the lists that share the title, in the order of the controller's
// model. Null is returned when there are fewer such lists.
LiveDataModel *NewsDataModel::findWatchlist(const QString &title, int rank) const
{
    if (!m_watchlistController)
        return nullptr;
    auto *watchlists = qobject_cast<WatchlistsModel *>(m_watchlistController->getModel());
    if (!watchlists)
        return nullptr;
    for (int row = 0; row < watchlists->rowCount(); ++row) {
        LiveDataModel *list = watchlists->modelAt(row);
        // The rank goes down only on a matching title, because && stops earlier otherwise. For
        // rank 1 and the titles A, B, A, the first A compares 1 and lowers it to 0, B is not
        // counted, and the second A is returned.
        if (list && list->title() == title && rank-- == 0)
            return list;
    }
    return nullptr;
}

// Expects a list that is not null and not yet followed, and leaves the reset to the caller. The
// pointer stored is a QPointer, so the scan does not own the list and the entry turns null when
// the list is deleted.
void NewsDataModel::follow(LiveDataModel *list)
{
    m_watchlists.append(list);
    connect(list, &LiveDataModel::rowCountChanged, this, &NewsDataModel::onRowCountChanged, Qt::UniqueConnection);
    // The file names the lists by title.
    connect(list, &LiveDataModel::titleChanged, this, &NewsDataModel::storedFormChanged, Qt::UniqueConnection);
    // A list deleted without the controller saying so first (the
    // controller going with the window) is let go of too.
    connect(list, &QObject::destroyed, this, &NewsDataModel::onWatchlistDestroyed, Qt::UniqueConnection);
}

void NewsDataModel::unfollow(LiveDataModel *list)
{
    if (!list)
        return;
    // Undoes exactly the connections that follow() makes, so a connection added there needs its
    // counterpart here. Taking the list out of m_watchlists is left to the caller.
    disconnect(list, &LiveDataModel::rowCountChanged, this, &NewsDataModel::onRowCountChanged);
    disconnect(list, &LiveDataModel::titleChanged, this, &NewsDataModel::storedFormChanged);
    disconnect(list, &QObject::destroyed, this, &NewsDataModel::onWatchlistDestroyed);
}

bool NewsDataModel::hasModel(const QString &title)
{
    for (LiveDataModel *watchlist : watchlists()) {
        if (watchlist->title() == title)
            return true;
    }
    return false;
}

// Works by title: nothing is added if a followed list already has it. addList compares the objects
// instead, so it can follow a second list of the same title.
void NewsDataModel::addModel(const QString &title)
{
    if (hasModel(title))
        return;
    addList(findWatchlist(title));
}

void NewsDataModel::removeModel(const QString &title)
{
    for (LiveDataModel *watchlist : watchlists()) {
        if (watchlist->title() == title) {
            removeList(watchlist);
            return;
        }
    }
}

bool NewsDataModel::hasList(QObject *list) const
{
    // An object of another type casts to null, which watchlists() does not contain, so the answer
    // is false.
    return list && watchlists().contains(qobject_cast<LiveDataModel *>(list));
}

void NewsDataModel::addList(QObject *list)
{
    auto *watchlist = qobject_cast<LiveDataModel *>(list);
    if (!watchlist || hasList(watchlist))
        return;
    follow(watchlist);
    // The followed list's symbols change which items pass, so the rows are rebuilt. resetModel
    // reads the symbols from m_watchlists, which is why follow() comes first.
    resetModel();
    emit storedFormChanged();
}

void NewsDataModel::removeList(QObject *list)
{
    auto *watchlist = qobject_cast<LiveDataModel *>(list);
    if (!watchlist || !hasList(watchlist))
        return;
    m_watchlists.removeAll(watchlist);
    unfollow(watchlist);
    resetModel();
    emit storedFormChanged();
}

bool NewsDataModel::dropWatchlist(QObject *list)
{
    // From the list's destroyed() the pointers to it are null already:
    // every entry of it, or every emptied one, goes.
    const int before = m_watchlists.size();
    m_watchlists.erase(std::remove_if(m_watchlists.begin(), m_watchlists.end(),
                                      [list](const QPointer<LiveDataModel> &watchlist) {
                                          return !watchlist || watchlist.data() == list;
                                      }),
                       m_watchlists.end());
    // An unchanged size means the scan did not follow the list, and the rows need no rebuilding.
    if (m_watchlists.size() == before)
        return false;
    // During destroyed() only the QObject part of the list is left, so the cast gives null and
    // unfollow is skipped; Qt drops the connections of a deleted object itself.
    if (auto *watchlist = qobject_cast<LiveDataModel *>(list))
        unfollow(watchlist);
    resetModel();
    return true;
}

void NewsDataModel::onWatchlistModelRemoved(QObject *list)
{
    // The user deleted a list the scan followed: the file must no longer
    // name it, or a later list of its title would be followed in its place.
    if (dropWatchlist(list))
        emit storedFormChanged();
}

// Does not report a change of the stored form, unlike onWatchlistModelRemoved: a list that goes
// with its controller was not taken out by the user.
void NewsDataModel::onWatchlistDestroyed(QObject *list)
{
    dropWatchlist(list);
}

void NewsDataModel::onRowCountChanged()
{
    resetModel();
}

void NewsDataModel::loadSymbols()
{
    m_watchlistSymbols.clear();
    // Only for finding repeats quickly: a symbol in two followed lists is kept once, at the place
    // where it first appeared.
    QSet<QString> seen;
    for (LiveDataModel *watchlist : watchlists()) {
        for (int row = 0; row < watchlist->rowCount(); ++row) {
            const QSharedPointer<LiveDataItem> item = watchlist->getItems(row);
            if (!item)
                continue;
            const QString symbol =
                m_listingStore->getValue(item->getListingId(), SimpleListingFieldEnum::eSymbol, ListingDatastore::Today)
                    .toString();
            if (!seen.contains(symbol)) {
                seen.insert(symbol);
                m_watchlistSymbols.append(symbol);
            }
        }
    }
}

// --- Live values and updates ---------------------------------------------------

void NewsDataModel::datastoreValuesChanged(const ListingId &listing, const QList<int> &fields,
                                           const QList<QVariant> &values)
{
    // Changes also arrive for listings that have no entry here, and those end at this point.
    const QSharedPointer<NewsDataListingItem> item = m_listingItems.value(listing.toInt());
    if (!item)
        return;
    // Fields and values are matched by position, so the shorter list sets the limit.
    const int n = qMin(fields.size(), values.size());
    for (int i = 0; i < n; ++i) {
        switch (fields.at(i)) {
        case SimpleListingFieldEnum::ePercChange:
            item->setPercChg(values.at(i).toFloat());
            break;
        case SimpleListingFieldEnum::eNetChange:
            item->setNetChg(values.at(i).toFloat());
            break;
        case SimpleListingFieldEnum::eLast:
            item->setLastPrice(values.at(i).toFloat());
            break;
        default:
            break;
        }
    }
    // The walk goes over the rows and not over the entry's ids, because the entry can still hold
    // ids of items that are no longer listed. The empty role list in the signal stands for all
    // roles.
    for (int row = 0; row < m_newsIds.size(); ++row) {
        if (item->hasNewsId(m_newsIds.at(row)))
            emit dataChanged(index(row), index(row), {});
    }
}

void NewsDataModel::onUpdateEnded()
{
    if (m_newsIds.isEmpty())
        return;
    // The rows hold ids and read their items on demand, so a repaint is enough to show items that
    // the update has changed. The test above matters because an empty list has no valid first
    // index.
    emit dataChanged(index(0), index(m_newsIds.size() - 1), {});
}

// --- Row services --------------------------------------------------------------

void NewsDataModel::openNewsAt(int index)
{
    const NewsDataItemPtr item = itemAt(index);
    if (!item)
        return;
    // Tolerant mode lets QUrl correct small mistakes such as unescaped spaces. An empty text gives
    // an invalid URL, so such an item opens nothing.
    const QUrl url(item->getNewsSource(), QUrl::TolerantMode);
    if (!url.isValid())
        return;
    // A filing goes to the desktop's own handler, while other news is passed on through the
    // openUrl signal for its receivers to show.
    if (item->isSecFiling())
        QDesktopServices::openUrl(url);
    else
        emit openUrl(url);
}

bool NewsDataModel::checkIfRowIsSEC(int index)
{
    const NewsDataItemPtr item = itemAt(index);
    return item && item->isSecFiling();
}

QString NewsDataModel::tooltipForItem(int row, const QString &role)
{
    const NewsDataItemPtr item = itemAt(row);
    if (!item)
        return QString();
    const QHash<int, QByteArray> names = roleNames();
    // The role arrives by name, so it is compared with the entries of roleNames. Roles other than
    // symbol and headline have no tooltip.
    if (role == QLatin1String(names.value(SymbolRole)))
        return item->tooltip();
    if (role == QLatin1String(names.value(HeadlineRole)))
        return item->getHeadline();
    return QString();
}

QStringList NewsDataModel::getSymbolsForRow(int row)
{
    const NewsDataItemPtr item = itemAt(row);
    return item ? item->getSymbols() : QStringList();
}

// --- Time format ---------------------------------------------------------------

void NewsDataModel::checkDayTimeFormat()
{
    // Kept in a member because data() needs it for each time cell. A new format therefore takes
    // effect when dayTimeFormatChanged is called.
    m_timeFormat = DateTimeFormat::current().time;
}

void NewsDataModel::dayTimeFormatChanged()
{
    checkDayTimeFormat();
    allRowsChanged();
}

void NewsDataModel::allRowsChanged()
{
    const int rows = rowCount();
    if (rows > 0)
        emit dataChanged(index(0), index(rows - 1));
}

QVariantList NewsDataModel::getColumnWidths() const
{
    return ColumnWidths::toVariants(m_columnWidths);
}

void NewsDataModel::setColumnWidths(const QVariantList &widths)
{
    const QList<int> columnWidths = ColumnWidths::fromVariants(widths);
    // Compared after the conversion, so widths reported again unchanged do not mark the stored
    // form as changed.
    if (columnWidths == m_columnWidths)
        return;
    m_columnWidths = columnWidths;
    emit storedFormChanged();
}

// --- Stored form ---------------------------------------------------------------

void NewsDataModel::serialize(QXmlStreamWriter &writer) const
{
    // The user's text: what XML cannot hold is replaced.
    writer.writeAttribute(QStringLiteral("title"), StoredXml::writable(m_title));
    // A bool is written as 0 or 1, and deserialize takes any number other than 0 as true.
    writer.writeAttribute(QStringLiteral("detached"), QString::number(m_detached));
    writer.writeAttribute(QStringLiteral("widgetHeight"), QString::number(m_savedHeight));
    writer.writeAttribute(QStringLiteral("customColumn"), QString::number(m_customColumn));
    writer.writeAttribute(QStringLiteral("columnRoles"), StoredXml::writable(m_columnRoles.join(QLatin1Char(';'))));
    writer.writeAttribute(QStringLiteral("filterString"), StoredXml::writable(m_searchString));
    writer.writeAttribute(QStringLiteral("watchlists"), StoredXml::writable(watchlistTitles().join(QLatin1Char(';'))));
    // Only once the user has sized a column, after what every reader knows.
    if (ColumnWidths::anyKept(m_columnWidths))
        writer.writeAttribute(QStringLiteral("columnWidths"), ColumnWidths::toText(m_columnWidths, QLatin1Char(';')));
    // The attributes above belong to the element the caller has opened. Once this child is started
    // they can no longer be added to it, so a new attribute of the scan must be written before
    // this line.
    writer.writeStartElement(QStringLiteral("secondaryData"));
    for (const Bound &bound : bounds)
        writer.writeAttribute(QLatin1String(bound.name), StoredXml::writable((m_ownFilterData->*bound.get)()));
    writer.writeEndElement();
}

void NewsDataModel::deserialize(const QDomElement &element)
{
    // The members are set directly and not through the setters, which would rebuild the rows and
    // report a changed stored form for each value. One reset at the end covers them all.
    m_title = element.attribute(QStringLiteral("title")).remove(titlePrefix, Qt::CaseSensitive);
    m_detached = element.attribute(QStringLiteral("detached"), QStringLiteral("0")).toInt() != 0;
    m_savedHeight = element.attribute(QStringLiteral("widgetHeight"), QStringLiteral("-1")).toInt();
    m_customColumn = element.attribute(QStringLiteral("customColumn"), QStringLiteral("0")).toInt();
    m_searchString = element.attribute(QStringLiteral("filterString"));
    const QStringList watchlists = splitList(element.attribute(QStringLiteral("watchlists")));
    m_columnRoles = splitList(element.attribute(QStringLiteral("columnRoles")));
    m_columnWidths = ColumnWidths::fromText(element.attribute(QStringLiteral("columnWidths")), QLatin1Char(';'));
    // The n-th mention of a title is the n-th list of that title: a scan
    // that followed two lists of one title follows both again. A list is
    // followed once, however often it is named.
    QHash<QString, int> mentions;
    for (const QString &name : watchlists) {
        // The counter starts at 0 for a new name and goes up after use: "A;A" asks for rank 0 and
        // then rank 1. If there is just one list A, the second request gives null and is skipped.
        // The watchlists must therefore be loaded before the scan is read.
        LiveDataModel *watchlist = findWatchlist(name, mentions[name]++);
        if (!watchlist || hasList(watchlist))
            continue;
        follow(watchlist);
    }
    // If the element is absent, the null element returned here gives empty attributes, so the loop
    // below resets each bound to an empty text.
    const QDomElement secondary = element.firstChildElement(QStringLiteral("secondaryData"));
    for (const Bound &bound : bounds)
        (m_ownFilterData->*bound.set)(secondary.attribute(QLatin1String(bound.name)));
    // Comes after the bounds, from which the text is made, and before the reset, which reads the
    // text to choose between listing items directly and going through the filter.
    setSecondaryFilterCondition(m_ownFilterData->createFilterString());
    resetModel();
}
