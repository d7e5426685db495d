/*
 * Collects Level II updates for one side of a listing's book and turns them into sorted, coloured
 * rows. Provider signals reach addData(), directly or through updateValues() for a whole book, and
 * addData() leaves the newest update per market maker in pending. The timer then runs
 * commitChanges(), which takes pending, removes the rows it replaces, inserts the new ones by
 * price and recolours everything. Switching listings empties both pending and rows before the new
 * book is queued.
 */
#include "booksummarymodel.h"

#include <formatnumeric.h>
#include <level2datastore.h>
#include <marketdataprovider.h>
#include <timezone.h>

#include <QMutexLocker>
#include <QThread>

#include <array>
#include <tuple>

namespace {

// One colour per price level, repeating every four levels.
const std::array<QColor, 4> &colorTable()
{
    static const std::array<QColor, 4> table{QColor(91, 180, 114, 255), QColor(248, 90, 85, 255),
                                             QColor(250, 213, 84, 255), QColor(88, 179, 243, 255)};
    return table;
}

} // namespace

BookSummaryModel::BookSummaryModel(MarketDataProvider *provider, ListingId &listing, bool bidSide, QObject *parent)
    : QAbstractListModel(parent)
    , provider(provider)
    , listing(listing)
    , timer(this)
    , bidSide(bidSide)
{
    // Queues the current book, whose rows appear at the first commit. The gotData() signals sent
    // here reach nobody, as no receiver can be connected yet.
    updateValues();
    if (provider) {
        connect(provider, &MarketDataProvider::updateLevel2, this, &BookSummaryModel::updateValues);
        connect(provider, &MarketDataProvider::level2DataArrived, this, &BookSummaryModel::addData);
        // The state is read as well as followed, because a change signalled before the connection
        // is not delivered afterwards.
        live = provider->isLevel2Live();
        connect(provider, &MarketDataProvider::level2LiveChanged, this, [this](bool isLive) {
            if (live == isLive)
                return;
            live = isLive;
            emit liveChanged();
        });
        waitingForTheOpen = provider->isLevel2WaitingForTheOpen();
        connect(provider, &MarketDataProvider::level2WaitingForTheOpenChanged, this, [this](bool waiting) {
            if (waitingForTheOpen == waiting)
                return;
            waitingForTheOpen = waiting;
            emit waitsForTheOpenChanged();
        });
    }
    connect(&timer, &QTimer::timeout, this, &BookSummaryModel::commitChanges);
    timer.start(COMMIT_INTERVAL_MS);
}

BookSummaryModel::~BookSummaryModel() = default;

int BookSummaryModel::currentStamp()
{
    // For example, 09:30:00 is 34200000 ms into the day and gives the stamp 120600000.
    return TimeZone::currentLocalDateTime().time().msecsSinceStartOfDay() + STAMP_OFFSET_MS;
}

QColor BookSummaryModel::levelColor(int level)
{
    // Levels count from 1, so levels 1, 5 and 9 share the first table colour.
    QColor color = colorTable()[(level - 1) % 4];
    // Each later block of four levels is fainter; the last level of a block
    // is less faint than the other three.
    const int block = (level - 1) / 4;
    // Levels 1 to 4 get alpha 255. Level 5 gets 255 - 255 / 2, cut to 127, while level 8 gets 255
    // - 255 / 3 = 170. The block number stays below the divisor, so the alpha does not reach 0.
    const float alpha = 255.0f - float(block) * 255.0f / float(level / 4 + 1);
    color.setAlpha(int(alpha));
    return color;
}

void BookSummaryModel::setListingId(const ListingId &id)
{
    Q_ASSERT(QThread::currentThread() == thread());
    timer.stop();
    {
        // Updates queued for the old listing carry no listing id, so a later commit would show
        // them as rows of the new one.
        QMutexLocker locker(&mutex);
        pending.clear();
    }
    // Writes through the reference, so the creator's own listing changes as well.
    listing = id;

    beginResetModel();
    rows.clear();
    endResetModel();

    updateValues();
    // Restarting gives the new listing a full interval before its first commit.
    timer.start(COMMIT_INTERVAL_MS);
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

void BookSummaryModel::updateValues()
{
    if (!provider || listing.isNull())
        return;
    const Level2Datastore::Book *book = provider->level2Datastore()->getLevel2Map(listing);
    if (!book)
        return;
    // The book is written only on this thread; take a copy of what is needed
    // before addData, which emits, runs any receiver.
    const ListingId current = listing;
    QList<std::tuple<QString, float, int>> side;
    for (auto it = book->cbegin(); it != book->cend(); ++it) {
        const Level2Item &entry = *it.value();
        const float price = bidSide ? entry.bidPrice : entry.askPrice;
        // A market maker without a price on this side gets no row from the book.
        if (price > 0)
            side.append({it.key(), price, bidSide ? entry.bidSize : entry.askSize});
    }
    for (const auto &[mmid, price, size] : side)
        addData(current, mmid, price, bidSide, size);
}

void BookSummaryModel::addData(const ListingId &id, QString mmid, float price, bool bid, int size)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // The provider's signal is filtered here by listing and side, so both sides' models can listen
    // to it.
    if (listing.isNull() || id != listing || bid != bidSide)
        return;
    // Sent before the lock is taken, so a receiver may call back into the model. A size of 0 is
    // not announced but is still queued below, as it removes the row.
    if (size != 0)
        emit gotData(size, currentStamp());

    auto item = std::make_unique<BookSummaryItem>(mmid, price, size);
    const QString key = item->getMMID().toString();
    QMutexLocker locker(&mutex);
    // Replaces an earlier update of the same market maker: of three within one interval, the last
    // one counts.
    pending[key] = std::move(item);
}

void BookSummaryModel::commitChanges()
{
    Q_ASSERT(QThread::currentThread() == thread());
    std::map<QString, std::unique_ptr<BookSummaryItem>> taken;
    {
        QMutexLocker locker(&mutex);
        if (pending.empty())
            return;
        // Swapping keeps the lock short and leaves it free while the row signals below run
        // receivers.
        taken.swap(pending);
    }

    // Market makers with an update leave their rows; each run of such rows is
    // announced as it goes.
    int row = 0;
    while (row < int(rows.size())) {
        if (taken.find(rows[row]->getMMID().toString()) == taken.end()) {
            ++row;
            continue;
        }
        // With rows A, B, C, D and updates for B and C, rows 1 to 2 go in one announcement. The
        // row index then stands on D, so it is not advanced after the removal.
        int last = row;
        while (last + 1 < int(rows.size()) && taken.find(rows[last + 1]->getMMID().toString()) != taken.end())
            ++last;
        beginRemoveRows(QModelIndex(), row, last);
        rows.erase(rows.begin() + row, rows.begin() + last + 1);
        endRemoveRows();
    }

    // Mirrors the prices of rows index by index, sparing a QVariant conversion per comparison.
    // Each insertion below must change both.
    std::vector<float> prices;
    prices.reserve(rows.size() + taken.size());
    for (const auto &item : rows)
        prices.push_back(item->getBid().toFloat());

    // In ascending id order: among equal prices of one commit, the greater id
    // ends up first.
    for (auto &entry : taken) {
        std::unique_ptr<BookSummaryItem> &item = entry.second;
        const float price = item->getBid().toFloat();
        if (item->getSize().toInt() == 0 || price == 0)
            continue; // the market maker has left this side
        int index = 0;
        const int count = int(prices.size());
        // Stops at the first row whose price is no better than the new one, so the new row goes
        // ahead of its equals. With bids 10.5, 10.4, 10.4, a new 10.4 is inserted at index 1.
        if (bidSide) {
            while (index < count && !(prices[index] <= price))
                ++index;
        } else {
            while (index < count && !(prices[index] >= price))
                ++index;
        }
        beginInsertRows(QModelIndex(), index, index);
        rows.insert(rows.begin() + index, std::move(item));
        prices.insert(prices.begin() + index, price);
        endInsertRows();
    }

    colorRows();
    // Tells the views to fetch colours again, even when the commit left no rows. The argument has
    // no effect on the result.
    setColorUpdate(!colorUpdate);
}

void BookSummaryModel::colorRows()
{
    if (rows.empty())
        return;
    rows[0]->setColor(levelColor(1));
    emit dataChanged(index(0), index(0));

    int level = 1;
    float previous = rows[0]->getBid().toFloat();
    for (int row = 1; row < int(rows.size()); ++row) {
        const float price = rows[row]->getBid().toFloat();
        // Rows are sorted, so equal prices are neighbours and share a level: 10.5, 10.4, 10.4,
        // 10.3 become levels 1, 2, 2, 3.
        if (price != previous)
            ++level;
        previous = price;
        rows[row]->setColor(levelColor(level));
        emit dataChanged(index(row), index(row));
    }
}

void BookSummaryModel::setColorUpdate(bool)
{
    colorUpdate = !colorUpdate;
    emit colorUpdateChanged();
}

int BookSummaryModel::rowCount(const QModelIndex &parent) const
{
    // A list: rows have no children.
    return parent.isValid() ? 0 : int(rows.size());
}

QVariant BookSummaryModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1 and ends here too.
    const int row = index.row();
    if (row < 0 || row >= int(rows.size()))
        return QVariant();
    const BookSummaryItem &item = *rows[row];
    switch (role) {
    case MmidRole:
        return item.getMMID();
    case BidRole:
        return FormatNumeric::movingDecimals(item.getBid().toFloat(), 2, 4, true, false);
    case SizeRole:
        return item.getSize().toInt();
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> BookSummaryModel::roleNames() const
{
    return {{MmidRole, "mmid"}, {BidRole, "bid"}, {SizeRole, "size"}};
}

QColor BookSummaryModel::getRowColor(int row) const
{
    if (row < 0 || row >= int(rows.size()))
        return QColor();
    return rows[row]->getColor();
}
