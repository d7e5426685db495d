#pragma once

#include "augurdataitem.h"

#include <listingnumberindex.h>
#include <simplelistingfieldenum.h>

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QVariant>


class ListingDatastore;

// The prediction-levels rows, one per listing the server streams. Fed by
// AugurController with the server's records and the live trades and values of
// those listings; read by the QML view, the ladder widgets and the market-event
// processor. GUI thread only.
class AugurDataModel : public QAbstractListModel
{
    Q_OBJECT
    // Whether the rows follow the server: its controller has a connection
    // the server has accepted. While false the levels are not live (the
    // rows are gone, or kept as they were while the market is closed), and
    // a view must say so.
    Q_PROPERTY(bool live READ isLive NOTIFY liveChanged)
public:
    enum Role {
        SymbolRole = Qt::UserRole,
        MinRole,
        SupportRole,
        SupportTapsRole,
        ShortDeltaRole,
        ShortDeltaProgressRole,
        ShortSignalRole,
        MaxRole,
        ResistanceRole,
        ResistanceTapsRole,
        LongDeltaRole,
        LongDeltaProgressRole,
        LongSignalRole,
        LastRole,
        ChangeRole,
        VolumeRole,
        FloatRole,
        MktCapRole,
        ShortRatioRole,
        UpticksRatioRole,
        DownticksRatioRole,
        UpticksCountRole,
        DownticksCountRole,
        PivotRole,
    };

    AugurDataModel(ListingDatastore *datastore, QObject *parent = nullptr);

    Q_INVOKABLE int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    QHash<int, QByteArray> roleNames() const override;

    void addStock(const ListingId &listingId, double buyTrigger, double sellTrigger, int upTicks, int downTicks,
                  double pivot, QList<QPair<double, int>> resistances, QList<QPair<double, int>> supports);
    void updateStock(const ListingId &listingId, double buyTrigger, double sellTrigger, int upTicks, int downTicks);
    void removeStock(const ListingId &listingId);
    void removeAll();
    void refreshView();

    Q_INVOKABLE QVariant getPredictionForSymbol(const QString &symbol) const;
    QSharedPointer<AugurDataItem> findItem(const ListingId &listingId) const;
    float getSupport(const ListingId &listingId) const;
    float getResistance(const ListingId &listingId) const;
    // Both, as the two above give them, with one lookup: the market events
    // read them on every trade.
    void getLevels(const ListingId &listingId, float *resistance, float *support) const
    {
        const Slot *slot = slotOf(listingId);
        *resistance = slot ? slot->item->currentResistancePrice() : 0.0f;
        *support = slot ? slot->item->currentSupportPrice() : 0.0f;
    }

    void tradeOccurred(const ListingId &listingId, float price);
    // A hint that a trade of the listing comes shortly, in steps, each given
    // once what the one before asked for has arrived; it changes nothing.
    // Step 0 asks the memory for where the listing's row is found, step 1
    // for the row's item and ladder, step 2 for the ladder's levels: the
    // trade (and the market events before it) then find them in cache.
    void prefetchTrade(const ListingId &listingId, int step) const
    {
        if (step == 0)
            m_slots.prefetch(listingId);
        else if (const Slot *slot = m_slots.find(listingId))
            prefetchRow(*slot, step);
    }
    void updateStockValues(const ListingId &listingId, const QList<int> &fields, const QList<QVariant> &values);
    void setStartCountingTaps(bool counting);
    bool startedCounting() const;

    Q_INVOKABLE void sortModel(const QString &columnKey, int order, bool refresh = true);
    Q_INVOKABLE void openSymbolInNewTab(const QString &symbol);
    // Asks for the symbol in the tabs of the main window's current tab's
    // colour.
    Q_INVOKABLE void openView(const QString &symbol);
    // Asks for the symbol in the tabs of `linkColor`: a view takes its own
    // tab's colour, since the model is shared by every tab and the current
    // one is not where a view in an undocked tab is.
    Q_INVOKABLE void openView(const QString &symbol, const QString &linkColor);

    QString sortColumnKey() const { return m_sortColumnKey; }

    bool isLive() const { return m_live; }
    void setLive(bool live)
    {
        if (m_live == live)
            return;
        m_live = live;
        emit liveChanged();
    }

signals:
    void rowRemoved(const QString &symbol);
    void liveChanged();

private:
    // Where a listing's row is, and its item.
    struct Slot
    {
        AugurDataItem *item = nullptr;
        // The item's ladder, for the hints of prefetchTrade only.
        const AugurPredictionLevels *ladder = nullptr;
        int row = -1;
        // None: the listing has no row.
        explicit operator bool() const { return item != nullptr; }
    };
    // The listing's slot, or null when it has no row. Every subscribed
    // trade asks twice: the market events read the levels, then the trade
    // moves them.
    const Slot *slotOf(const ListingId &listingId) const { return m_slots.find(listingId); }
    int rowOf(const ListingId &listingId) const
    {
        const Slot *slot = slotOf(listingId);
        return slot ? slot->row : -1;
    }
    // Steps 1 and 2 of prefetchTrade.
    void prefetchRow(const Slot &slot, int step) const;
    void rebuildIndex();
    float storeFloat(const ListingId &listingId, int field) const;
    QVariant storeValue(const ListingId &listingId, int field) const;
    QVariant sortKey(const AugurDataItem &item) const;

    QList<QSharedPointer<AugurDataItem>> m_rows;
    // The slot of each listing; a listing has at most one row, since adding
    // it again updates the row it has. The items are the rows' own.
    ListingNumberIndex<Slot> m_slots;
    QString m_sortColumnKey = QStringLiteral("symbol");
    QHash<QString, SimpleListingFieldEnum::Type> m_columnKeys;
    ListingDatastore *m_datastore = nullptr;
    bool m_countingTaps = false;
    bool m_live = false;
};
