#include "newsdatafiltermodel.h"

#include "newsdatafilterhelper.h"

#include <filtercondition.h>
#include <listingdata.h>
#include <newsdatastore.h>
#include <simplelistingfieldenum.h>

#include <QDebug>

#include <utility>

NewsDataFilterModel::NewsDataFilterModel(ListingDatastore *listingStore, NewsDatastore *newsStore, QObject *parent)
    : LiveDataModel(QStringLiteral("NewsDataFilterModel"), listingStore, parent, false)
    , m_workerThread(new QThread())
    , m_newsStore(newsStore)
{
    m_workerThread->setObjectName(QStringLiteral("NewsScanFilter"));
}

NewsDataFilterModel::~NewsDataFilterModel()
{
    stopWorker();
    delete m_workerThread;
    m_filterCondition.reset();
}

void NewsDataFilterModel::setFilterCondition(const QString &conditions, const QString &markets,
                                             const QString &stockTypes, const QString &sectors,
                                             const QString &listingIds)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Built before the lock: compiling may subscribe indicator fields in the
    // store, and the worker need not wait for it.
    std::unique_ptr<FilterCondition> condition = FilterCondition::createFilterFromString_v0(
        conditions, getDatastore(), markets, stockTypes, sectors, listingIds);
    tryLock(-1);
    m_filterCondition.swap(condition);
    newGeneration();
    unlock();
    // The old condition goes once no batch can be using it.
    condition.reset();
    if (!m_workerThread->isRunning())
        startWorker();
}

void NewsDataFilterModel::startWorker()
{
    auto *helper = new NewsDataFilterHelper(this);
    helper->moveToThread(m_workerThread);
    connect(dataHelper(), &LiveDataHelper::refreshValues, helper, &NewsDataFilterHelper::calculateDataChanges);
    connect(helper, &NewsDataFilterHelper::commitDataChanges, this, &NewsDataFilterModel::commitDataChanges);
    // The finished thread deletes its worker, on that thread, before it ends
    // (with the batches still queued for it): before stopWorker's wait
    // returns.
    connect(
        m_workerThread, &QThread::finished, helper, [helper] { delete helper; }, Qt::DirectConnection);
    m_workerThread->start(QThread::InheritPriority);
}

void NewsDataFilterModel::stopWorker()
{
    if (!m_workerThread->isRunning())
        return;
    m_workerThread->exit(0);
    m_workerThread->wait();
}

void NewsDataFilterModel::removeFilter()
{
    Q_ASSERT(QThread::currentThread() == thread());
    tryLock(-1);
    std::unique_ptr<FilterCondition> condition = std::move(m_filterCondition);
    newGeneration();
    unlock();
    condition.reset();
    stopWorker();
}

bool NewsDataFilterModel::hasFilterCondition() const
{
    Q_ASSERT(QThread::currentThread() == thread());
    return m_filterCondition != nullptr;
}

bool NewsDataFilterModel::filterSecondaryFilter(QSharedPointer<LiveDataItem> item) const
{
    if (!m_secondaryFilter)
        return true;
    return m_secondaryFilter->filter(item, m_datastore, getSelectedDay());
}

void NewsDataFilterModel::clearLiveDataModel()
{
    Q_ASSERT(QThread::currentThread() == thread());
    tryLock(-1);
    newGeneration();
    LiveDataModel::clearLiveDataModel();
    unlock();
}

void NewsDataFilterModel::clearSecondaryFilter()
{
    Q_ASSERT(QThread::currentThread() == thread());
    // One section: the new generation and the condition it stands for.
    runLocked([this] {
        newGeneration();
        LiveDataModel::setSecondaryFilterCondition(QString());
    });
}

void NewsDataFilterModel::addListing(const QString &symbol)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (symbol == QLatin1String("-"))
        return;
    const ListingId id = getDatastore()->getListingId(symbol.trimmed().toUpper(), false);
    if (id.isNull())
        return;
    // Accepted at most once between two resets; a listing that failed is
    // judged again when offered again. The worker reads and thins the set
    // under the lock.
    tryLock(-1);
    const bool taken = m_listingIds.contains(id);
    unlock();
    if (taken)
        return;
    const QSharedPointer<LiveDataItem> item(new LiveDataItem(getDatastore(), id));
    if (m_filterCondition && !m_filterCondition->filter(item, getDatastore(), getSelectedDay()))
        return;
    if (m_secondaryFilter && !m_secondaryFilter->filter(item, getDatastore(), getSelectedDay()))
        return;
    tryLock(-1);
    m_listingIds.insert(id);
    unlock();
    emit listingAccepted(id);
}

void NewsDataFilterModel::resetModel()
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Batches judged before the reset arrive as an older generation.
    runLocked([this] { rebuildRows(); });
}

void NewsDataFilterModel::rebuildRows()
{
    newGeneration();
    beginResetModel();
    clearLiveDataModelNoSubscriptions();
    // The symbol is read under the record's lock, which is released before
    // addListing reads the same record again through the store.
    ListingDatastore *store = getDatastore();
    QStringList symbols;
    for (auto it = store->begin(ListingDatastore::Today); it != store->end(ListingDatastore::Today); ++it) {
        it->lockForRead();
        const QString symbol = it->getSimpleFieldString(SimpleListingFieldEnum::eSymbol);
        it->unlock();
        addListing(symbol);
    }
    endResetModel();
}

void NewsDataFilterModel::commitDataChanges(FilterAction::Actions actions)
{
    Q_ASSERT(QThread::currentThread() == thread());
    applyActions(actions);
}

void NewsDataFilterModel::applyActions(const FilterAction::Actions &actions)
{
    if (actions.isEmpty())
        return;
    tryLock(-1);
    if (actions.first().generation != m_generation.load()) {
        // The worker changed the row list when it judged the batch. Listings
        // it took in under the old conditions leave again unannounced, so the
        // next batch judges them afresh (and announces them if they pass);
        // listings it let go are gone from the rows either way, so their
        // holders hear of it. One let go without a row was only in the old
        // accepted set: the new conditions judge it afresh.
        QVector<ListingId> letGo;
        for (const FilterAction &action : actions) {
            if (!action.item)
                continue;
            if (action.type == FilterAction::Accepted)
                m_items.removeOne(action.item);
            else if (action.type == FilterAction::Rejected && action.row >= 0)
                letGo.append(action.item->getListingId());
        }
        unlock();
        qDebug().noquote() << QStringLiteral("A news scan filter batch of %1 decisions came after its conditions "
                                             "changed and was dropped.")
                                  .arg(actions.size());
        for (const ListingId &id : letGo)
            emit listingRejected(id);
        return;
    }
    for (const FilterAction &action : actions) {
        // A row above the row count belongs to a list that has since shrunk.
        if (action.row > m_items.size() || !action.item)
            continue;
        if (action.type == FilterAction::Accepted)
            emit listingAccepted(action.item->getListingId());
        else if (action.type == FilterAction::Rejected)
            emit listingRejected(action.item->getListingId());
    }
    unlock();
}
