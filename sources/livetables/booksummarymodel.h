#pragma once

#include "booksummaryitem.h"

#include <listingid.h>

#include <QAbstractListModel>
#include <QColor>
#include <QMutex>
#include <QString>
#include <QTimer>

#include <map>
#include <memory>
#include <vector>

class MarketDataProvider;

// One side (bid or ask) of the Level II book of a tab's listing: one row per
// market maker with its price and size, bids from the highest price down,
// asks from the lowest up, each row coloured by its price level.
//
// Updates are gathered as they arrive, the latest per market maker, and
// applied to the rows once a second; every update of the side with a size is
// also announced at once through gotData() for the arrival display.
//
// The listing is the creator's own member, held by reference: the model always
// follows the tab's current listing. GUI thread only.
class BookSummaryModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(bool colorUpdate READ doColorUpdate WRITE setColorUpdate NOTIFY colorUpdateChanged)
    // Whether the rows follow the Level II server. While it is false the
    // book is not live (the data layer has lost its Level II connection and
    // not yet opened a new session); the rows are empty then, and a view
    // must say why rather than show an empty book as if it were one.
    Q_PROPERTY(bool live READ isLive NOTIFY liveChanged)
    // While the book is not live: whether the data layer waits for the
    // market to open (04:00 New York time on a trading day) before it asks
    // the Level II server again, rather than asking again by itself soon.
    Q_PROPERTY(bool waitsForTheOpen READ waitsForTheOpen NOTIFY waitsForTheOpenChanged)
public:
    enum Roles { MmidRole = Qt::UserRole + 1, BidRole, SizeRole };

    static constexpr int COMMIT_INTERVAL_MS = 1000;
    // The stamps of gotData: local time of day in milliseconds plus one day.
    static constexpr int STAMP_OFFSET_MS = 86400000;

    BookSummaryModel(MarketDataProvider *provider, ListingId &listing, bool bidSide, QObject *parent = nullptr);
    ~BookSummaryModel() override;

    // Switches to another listing: the rows go at once and the new listing's
    // book is queued for the next commit.
    void setListingId(const ListingId &listing);

    Q_INVOKABLE int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Invalid outside the rows.
    Q_INVOKABLE QColor getRowColor(int row) const;

    bool doColorUpdate() const { return colorUpdate; }
    // Flips the value whatever is written: the views use the change itself.
    void setColorUpdate(bool value);

    bool isBidSide() const { return bidSide; }
    bool isLive() const { return live; }
    bool waitsForTheOpen() const { return waitingForTheOpen; }

    // The colour of the first row at price level `level` (1 for the best
    // price): the four table colours in turn, fainter block by block.
    static QColor levelColor(int level);

    // The current local time of day as a gotData stamp.
    static int currentStamp();

public slots:
    // Queues the whole current book of the listing.
    void updateValues();
    // Queues one update of one market maker.
    void addData(const ListingId &listing, QString mmid, float price, bool bid, int size);

signals:
    void gotData(int s, int timestamp);
    void colorUpdateChanged();
    void liveChanged();
    void waitsForTheOpenChanged();

private slots:
    void commitChanges();

private:
    void colorRows();

    std::vector<std::unique_ptr<BookSummaryItem>> rows;
    MarketDataProvider *provider;
    ListingId &listing;
    // The latest update per upper-cased market-maker id since the last commit.
    std::map<QString, std::unique_ptr<BookSummaryItem>> pending;
    QTimer timer;
    // Guards pending only; a leaf lock.
    QMutex mutex;
    const bool bidSide;
    bool colorUpdate = false;
    bool live = false;
    bool waitingForTheOpen = false;
};
