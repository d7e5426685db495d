#pragma once

#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

#include <livedatamodel.h>

#include "filteraction.h"

class FilterCondition;
class NewsDatastore;
class NewsDataFilterHelper;

// The listing filter of one news scan: tells the scan which listings pass its
// conditions (listingAccepted) and which stop passing (listingRejected). It
// is never shown; its row list holds the listings with news that the worker
// has accepted.
//
// Listings are judged two ways: symbols the scan offers (addListing) on the
// GUI thread, and the live batches on the filter's own worker thread
// (NewsDataFilterHelper), which sends its decisions back to
// commitDataChanges.
//
// Threads and locks. Everything here runs on the GUI thread except
// calculateDataChanges of the worker object, which holds the model lock
// (tryLock(-1)) for a whole batch, then takes the news store's read lock and
// the listing store's locks per look-up. The condition, the secondary
// condition and the row list change on the GUI thread under the model lock
// only. Each change of the condition, clear and reset starts a new
// generation: decisions of an older one are dropped when they arrive.
class NewsDataFilterModel : public LiveDataModel
{
    Q_OBJECT
public:
    NewsDataFilterModel(ListingDatastore *listingStore, NewsDatastore *newsStore, QObject *parent = nullptr);
    ~NewsDataFilterModel() override;

    // Builds the condition (the screener's legacy condition text and the
    // "|"-separated market, stock-type, sector and listing-id lists) and
    // starts the worker unless it runs. Empty conditions, markets and
    // listing ids give no condition: the worker then does nothing.
    void setFilterCondition(const QString &conditions, const QString &markets, const QString &stockTypes,
                            const QString &sectors, const QString &listingIds);
    // Deletes the condition and stops the worker, waiting for its thread to
    // end, so a following setFilterCondition always starts a new one.
    void removeFilter();
    bool hasFilterCondition() const;

    // Whether the row passes the secondary condition (true without one).
    // Worker thread, with the model lock held.
    bool filterSecondaryFilter(QSharedPointer<LiveDataItem> item) const;

    QString getFullFilterString() const { return m_fullFilterString; }
    void setFullFilterString(const QString &text) { m_fullFilterString = text; }

    // Empties the rows and the accepted set under the model lock, and starts
    // a new generation.
    Q_INVOKABLE void clearLiveDataModel();

    NewsDatastore *newsDatastore() const { return m_newsStore; }
    // The condition, for the worker under the model lock.
    const FilterCondition *filterCondition() const { return m_filterCondition.get(); }
    quint64 generation() const { return m_generation.load(); }
    // Forgets a listing taken in when it was offered; whether it was. Worker
    // thread, with the model lock held.
    bool forgetOffered(const ListingId &id) { return m_listingIds.remove(id); }
    bool isWorkerRunning() const { return m_workerThread->isRunning(); }

    void resetModel() override;

public slots:
    void addListing(const QString &symbol) override;
    // GUI thread: applies a worker's decisions of the current generation.
    void commitDataChanges(FilterAction::Actions actions);
    void clearSecondaryFilter();

signals:
    void listingAccepted(ListingId id);
    void listingRejected(ListingId id);

private:
    void startWorker();
    void stopWorker();
    // Applied in arrival order.
    void applyActions(const FilterAction::Actions &actions);
    // Empties the rows and judges every listing of the store again; under
    // the lock.
    void rebuildRows();
    void newGeneration() { m_generation.fetch_add(1); }

    std::unique_ptr<FilterCondition> m_filterCondition;
    QThread *m_workerThread;
    QString m_fullFilterString;
    NewsDatastore *m_newsStore;
    std::atomic<quint64> m_generation{0};
};
