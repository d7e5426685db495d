/*
 * Holds the rows of a live table, formats their cells for the views and keeps them sorted by one
 * role. Batches from the shared helper enter at commitDataChanges, pass through runLocked to
 * applyBatch and applyChanges, which rewrite the cached cells and announce each row. Worker
 * threads share the row list under a recursive mutex; GUI work that finds it taken waits in
 * m_lockedWork until the lock comes free. The row order in m_items, the membership in m_listingIds
 * and the places in m_rowIndex describe the same rows, so a change to the list has to be followed
 * by an update of the other two.
 */
#include "livedatamodel.h"

#include "filtercondition.h"

#include <fieldinfo.h>
#include <formatnumeric.h>
#include <globalevents.h>
#include <marketdata.h>
#include <marketdataprovider.h>
#include <messagepresenter.h>
#include <simplelistingfieldenum.h>
#include <tifieldsubscription.h>
#include <tilistingfield.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <vector>

using F = SimpleListingFieldEnum;

// A role number as decimal text, the form the sort methods turn back with toInt(): 419 is 256 plus
// field id 163. It is a literal, so a renumbering of the fields would not carry over to it, and
// columnKind would then no longer meet it as the symbol role.
const QString LiveDataModel::SYMBOL_KEY = QStringLiteral("419");

namespace {

// Has to be constexpr, since its results serve as case labels in the switches below.
constexpr int roleOf(int field)
{
    return LiveDataItem::FIELD_ROLE_BASE + field;
}

// A change too small to show, or none known, is neither up nor down.
QChar changeLetter(float percentChange)
{
    // NaN is tested by name because every comparison with it is false: it would otherwise fall
    // through to "r". For example 0.000005 gives "b", 1.2 gives "g" and -0.02 gives "r".
    if (std::isnan(percentChange) || std::fabs(percentChange) < 0.00001f)
        return QLatin1Char('b');
    if (percentChange > 0)
        return QLatin1Char('g');
    return QLatin1Char('r');
}

// The fields applyChanges stores as they come. Sent down its number path, a company name would
// convert to 0 and be kept as a number cell such as "g0.00".
bool isTextField(int field)
{
    return field == F::eSymbol || field == F::eCompanyName || field == F::eMarket || field == F::eSectorName
        || field == F::eIndustry || field == F::eSubIndustry;
}

// With the offset of the trade's own instant: a last trade from before a
// daylight-saving change in either zone (Friday's, seen on Monday) would read
// an hour off with today's.
QString marketTimeOfDay(qint64 msecsSinceEpoch)
{
    return MarketData::marketDateTime(msecsSinceEpoch).time().toString(QStringLiteral("hh:mm:ss"));
}

// An indicator column's parameters text, "name|key=value|...", split as
// the indicator columns read it. False with fewer than two items.
bool parseColumnParameters(const QString &text, QString *name, QMap<QString, QVariant> *params)
{
    // For example "X|a=1|b" gives the name X and the one parameter a = "1", and returns true
    // although "b" was dropped. "X" alone returns false and leaves both outputs untouched.
    const QStringList items = text.split(QLatin1Char('|'));
    if (items.size() < 2)
        return false;
    *name = items.first();
    // Starts at 1, as item 0 is the name.
    for (int i = 1; i < items.size(); ++i) {
        // An item without "=" is passed over, and what follows a second "=" is lost: "a=1=2" gives
        // a = "1".
        const QStringList pieces = items.at(i).split(QLatin1Char('='));
        if (pieces.size() < 2)
            continue;
        // A key given twice keeps its last value, since insert replaces.
        params->insert(pieces.at(0), pieces.at(1));
    }
    return true;
}

} // namespace

// The mutex is recursive so that work already running under the lock can take it again through
// runLocked. A model made with connectRefresh false gets no live batches, and switchDay leaves it
// unconnected too.
LiveDataModel::LiveDataModel(const QString &title, ListingDatastore *datastore, QObject *parent, bool connectRefresh)
    : QAbstractListModel(parent)
    , m_sortingColumnKey(SYMBOL_KEY)
    , m_title(title)
    , m_datastore(datastore)
    , m_connectRefresh(connectRefresh)
    , m_mutex(std::make_unique<QRecursiveMutex>())
    , m_listColor(QStringLiteral("unlinked"))
{
    // The helper is shared by all models and is told the store again by each new one, before this
    // model connects to its signal.
    dataHelper()->initialize(datastore);
    if (m_connectRefresh)
        connectToHelper();
}

// Waiting work is dropped first: its closures hold this table's pointer and must not run once the
// table goes. The rows are then cleared directly under the lock, and the lock is given back
// because a mutex must not be destroyed while it is held.
LiveDataModel::~LiveDataModel()
{
    m_lockedWork.clear();
    // The subclasses have stopped their workers: the lock is free.
    tryLock(-1);
    clearRows();
    unlock();
}

LiveDataHelper *LiveDataModel::dataHelper()
{
    // Lives on the GUI thread with the application object and goes with it.
    static QPointer<LiveDataHelper> helper;
    // The QPointer turns null when the application object takes the helper with it, so a later
    // call makes a new helper instead of returning a dangling one.
    if (!helper)
        helper = new LiveDataHelper(QCoreApplication::instance());
    return helper;
}

// The connection is kept so that switchDay can cut exactly this one while the previous day is
// shown.
void LiveDataModel::connectToHelper()
{
    m_refreshConnection = connect(dataHelper(), &LiveDataHelper::refreshValues, this,
                                  &LiveDataModel::commitDataChanges);
}

// --- Readers -------------------------------------------------------------------

int LiveDataModel::rowCount(const QModelIndex &parent) const
{
    // A list: rows have no children.
    return parent.isValid() ? 0 : m_items.size();
}

int LiveDataModel::count() const
{
    return rowCount(QModelIndex());
}

bool LiveDataModel::predefined() const
{
    return false;
}

// Gives a null pointer for a row out of range. The copy returned keeps the row object alive even
// if the row leaves the table meanwhile, which removeRow relies on.
QSharedPointer<LiveDataItem> LiveDataModel::getItems(int row) const
{
    if (row < 0 || row >= m_items.size())
        return {};
    return m_items.at(row);
}

// The kinds of all fields are looked up together on the first call and kept from then on, so
// data() pays one vector read per cell. An id outside the simple fields, such as an indicator's,
// counts as Float.
int LiveDataModel::fieldKind(int field) const
{
    if (field < 0 || field >= F::eCount)
        return FieldInfo::Float;
    if (m_fieldKinds.isEmpty()) {
        // Float is the fallback for every field the translation map does not name.
        m_fieldKinds.fill(FieldInfo::Float, F::eCount);
        auto *provider = m_datastore ? qobject_cast<MarketDataProvider *>(m_datastore->getMarketDataProvider())
                                     : nullptr;
        if (provider) {
            for (int id = 0; id < F::eCount; ++id)
                m_fieldKinds[id] = qint8(provider->getFieldType(F::Type(id)));
        } else {
            // A store without a data layer (tools, tests) reads the kinds the
            // data layer would have: the Level I wire map's, first match.
            QVector<bool> seen(F::eCount, false);
            const QHash<int, FieldInfo> map = FieldInfo::levelOneTranslationMap();
            for (const FieldInfo &info : map) {
                // The id is checked against the range before it is used as an index into both
                // vectors.
                if (info.field >= 0 && info.field < F::eCount && !seen.at(info.field)) {
                    seen[info.field] = true;
                    m_fieldKinds[info.field] = qint8(info.type);
                }
            }
        }
    }
    return m_fieldKinds.at(field);
}

int LiveDataModel::getDataType(int role) const
{
    // The number is taken as a field id as it is; a role names no field.
    return fieldKind(role);
}

// The order of the steps decides the result: indicator roles bypass the cells, text columns return
// before the missing test, and the remaining kinds format a number or an instant that is known to
// exist.
QVariant LiveDataModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (row < 0 || row >= m_items.size())
        return QVariant();
    const QSharedPointer<LiveDataItem> &item = m_items.at(row);
    // Qt's standard roles, DisplayRole among them, lie below 256 and get nothing from this model.
    if (!item || role < FIELD_ROLE_BASE)
        return QVariant();
    // Comes before any read of the item, which would cache a cell for the role. Indicator values
    // are asked from the store each time; taking the base off the role gives back the field id the
    // subscription was given.
    if (role >= INDICATOR_ROLE_BASE)
        return getTIValue(item->getListingId(), role - FIELD_ROLE_BASE);

    // The names show today's value even while the previous day is selected.
    switch (role) {
    case roleOf(F::eSymbol):
    case roleOf(F::eCompanyName):
    case roleOf(F::eMarket):
    case roleOf(F::eSectorName):
    case roleOf(F::eIndustry):
    case roleOf(F::eSubIndustry):
        return item->getValue(role, ListingDatastore::Today);
    default:
        break;
    }

    // The first read of a cell fetches it for the selected day and caches it under the role alone.
    // A later read with another day would get the same cell, which is why switchDay ends by
    // clearing them.
    const QVariant value = item->getValue(role, m_selectedDay);
    // No value, fresh or updated, in any column kind: no number to show.
    static const QString noValue = QStringLiteral("-");
    if (item->isMissing(role, m_selectedDay))
        return noValue;
    switch (role) {
    case roleOf(F::eTime):
    case roleOf(F::eLastTradeTime):
    case roleOf(F::eLastHighTime):
    case roleOf(F::eLastLowTime):
        return marketTimeOfDay(value.toLongLong());
    // The colour follows the percent change, not the net change's own sign, and the text is made
    // anew from the number. An updated cell may hold six significant digits, which this turns back
    // into 2 to 4 decimals: 0.25 with a percent change of 1.5 shows as "g0.25".
    case roleOf(F::eNetChange): {
        const float percentChange = item->number(roleOf(F::ePercChange), m_selectedDay);
        return LiveDataItem::numberText(changeLetter(percentChange), item->number(role, m_selectedDay));
    }
    default:
        break;
    }

    const int field = role - FIELD_ROLE_BASE;
    const int kind = fieldKind(field);
    // Keeps the cell's colour letter and formats its number again with 0 to 2 decimals. This is
    // needed after a live update, which stores whole numbers through setNumber as well: a volume
    // of 1234 then stands in the cell as "g1234.00".
    const auto wholeNumber = [&] {
        const QString text = value.toString();
        const QChar letter = text.isEmpty() ? QChar() : text.at(0);
        return QString(letter + FormatNumeric::movingDecimals(item->number(role, m_selectedDay), 0, 2, true, true));
    };
    // Long is tested before the percentage fields and Int after them, so a percentage field whose
    // kind is Int still shows its percent sign.
    if (kind == FieldInfo::Long)
        return wholeNumber();
    if (LiveDataItem::isPercentageField(field)) {
        // Only a positive number needs a sign added, as a negative one brings its own and zero has
        // none. In an English locale 1.234 shows as "+1.23 %" and -0.5 as "-0.50 %".
        const float x = item->number(role, m_selectedDay);
        return QString((x > 0 ? QStringLiteral("+") : QString()) + QLocale().toString(double(x), 'f', 2)
                       + QStringLiteral(" %"));
    }
    if (kind == FieldInfo::Int)
        return wholeNumber();
    // Whatever is left shows the cell as it is stored, letter included, for example "b12.50".
    return value;
}

// A role's name is its own number in decimal, so the name a column uses can be passed straight to
// getValue and sortModel, which read it back with toInt().
QHash<int, QByteArray> LiveDataModel::roleNames() const
{
    QHash<int, QByteArray> names;
    names.reserve(F::eCount + m_subscriptions.size());
    for (int role = FIELD_ROLE_BASE; role < INDICATOR_ROLE_BASE; ++role)
        names.insert(role, QByteArray::number(role));
    // Indicator roles exist only as long as a subscription stands for them, so they are added from
    // the current subscriptions rather than from a fixed range.
    for (TIFieldSubscription *subscription : m_subscriptions) {
        const int role = subscription->fieldId() + FIELD_ROLE_BASE;
        names.insert(role, QByteArray::number(role));
    }
    return names;
}

bool LiveDataModel::isOwnColumnRole(int role) const
{
    if (role < OWN_ROLE_BASE)
        return false;
    // Indicator field ids grow without bound: a role this high may still be
    // one of the table's indicator columns.
    for (TIFieldSubscription *subscription : m_subscriptions) {
        if (subscription->fieldId() + FIELD_ROLE_BASE == role)
            return false;
    }
    return true;
}

// Indicator columns have values for today alone; on the previous day every row shows "-", as does
// a listing the store has no value for.
QString LiveDataModel::getTIValue(const ListingId &listingId, int fieldId) const
{
    if (!m_datastore || m_selectedDay != ListingDatastore::Today)
        return QStringLiteral("-");
    const QVariant value = m_datastore->getValue(listingId, fieldId, m_selectedDay);
    return value.isValid() ? value.toString() : QStringLiteral("-");
}

// Gives the stored cell, not what data() shows: the colour letter is still in front, and a time
// field is the bare instant.
QVariant LiveDataModel::getValue(int row, const QString &role)
{
    if (row < 0 || row >= m_items.size() || !m_items.at(row))
        return QVariant();
    return m_items.at(row)->getValue(role, m_selectedDay);
}

// The text begins with the state letter, for example "hABC" for a halted ABC. getSybolForRow takes
// that letter off, and an empty text stays empty there.
QString LiveDataModel::getSymbolName(int row)
{
    if (row < 0 || row >= m_items.size() || !m_items.at(row))
        return QString();
    return m_items.at(row)->getValue(roleOf(F::eSymbol), ListingDatastore::Today).toString();
}

QString LiveDataModel::getSybolForRow(int row)
{
    return getSymbolName(row).mid(1);
}

// --- Live update ---------------------------------------------------------------

void LiveDataModel::commitDataChanges(LiveDataHelper::ChangedValues changedValues)
{
    // The batch is captured by value and the result sits in a shared flag because both may outlive
    // this call: if a worker holds the lock, the two closures run later from runWaitingWork.
    // batchCommitted is sent after this section gives the lock back, and only for a batch that
    // touched a row.
    Q_ASSERT(QThread::currentThread() == thread());
    auto committed = std::make_shared<bool>(false);
    runLocked([this, changedValues, committed] { *committed = applyBatch(changedValues); },
              [this, committed] {
                  if (*committed)
                      emit batchCommitted();
              });
}

// Looks each row's listing up in the batch rather than the other way round, so a listing shown in
// two rows is updated in both. Returns whether any row was touched.
bool LiveDataModel::applyBatch(const LiveDataHelper::ChangedValues &changedValues)
{
    // The rows the batch changes, found first so that a batch that changes
    // none is not announced.
    // The batch's place of each is kept rather than its fields, which
    // would share the batch's storage once per row found.
    struct Change
    {
        int row;
        // Points into the caller's batch, which stays unchanged for the whole call, so the
        // iterator remains valid through the second loop.
        LiveDataHelper::ChangedValues::const_iterator at;
    };
    std::vector<Change> changes;
    const auto notFound = changedValues.cend();
    for (int row = 0; row < m_items.size(); ++row) {
        const LiveDataItem *item = m_items.at(row).data();
        if (!item)
            continue;
        const auto it = changedValues.constFind(item->getListingId());
        if (it != notFound)
            changes.push_back({row, it});
    }
    if (changes.empty())
        return false;
    // Sent before the first cell is rewritten, so a listener can still read the old values.
    emit batchAboutToBeCommitted();
    for (const Change &change : changes) {
        // The rows were found just now under the lock: their indexes are valid.
        const QModelIndex idx = createIndex(change.row, 0);
        applyChanges(*m_items.at(change.row), change.at.value(), idx);
        emit dataChanged(idx, idx);
    }
    return true;
}

// Net change and percent change depend on each other's cells, yet the letter comes out the same
// whichever is met first. If percent change is first, the net change branch reads its new number;
// if net change is first, the percent change branch recolours the number just stored.
void LiveDataModel::applyChanges(LiveDataItem &item, const ChangedFields &changes, const QModelIndex &idx)
{
    const int netChangeRole = roleOf(F::eNetChange);
    const int percentChangeRole = roleOf(F::ePercChange);
    bool stateChanged = false;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const int field = it.key();
        const int role = field + FIELD_ROLE_BASE;
        // Only noted here, as both states may change in one batch; the symbol cell is rebuilt
        // once, after the loop.
        if (field == F::eHalted || field == F::eSSR)
            stateChanged = true;

        if (isTextField(field)) {
            // The batch carries the bare symbol, while the cell needs its state letter in front.
            if (field == F::eSymbol) {
                // Rebuilt with today's state letter, as the cell first reads.
                item.setValue(role, QString(item.symbolLetter() + it.value().toString()));
            } else {
                item.setValue(role, it.value());
            }
            continue;
        }
        // Kept away from the float below: at about 1.7 trillion milliseconds, neighbouring floats
        // lie 131072 ms apart, more than two minutes.
        if (LiveDataItem::isTimeField(field)) {
            item.setValue(role, it.value());
            continue;
        }
        // A number that is none (NaN, or a value taken away) shows and sorts
        // as the cell first read from one does.
        const float now = it.toFloat();
        // A value taken away converts to 0 just as a real zero does, so validity tells them apart:
        // a valid 0 stays a number.
        const bool noNumber = std::isnan(now) || (now == 0.0f && !it.value().isValid());
        if (field == F::ePercChange) {
            if (noNumber)
                item.setNoNumber(role);
            else
                item.setValue(role, it.value());
            const QChar letter = changeLetter(now);
            // The net change and its missing state have to be read before the placeholder below
            // overwrites the cell they come from.
            const bool netChangeMissing = item.isMissing(netChangeRole, m_selectedDay);
            const float netChange = item.number(netChangeRole, m_selectedDay);
            static const QString noValue = QStringLiteral("-");
            item.setValue(netChangeRole, noValue);
            emit dataChanged(idx, idx);
            // Made when a view reads it: most rows of a full market's batch
            // are never shown.
            if (netChangeMissing)
                item.setNoNumber(netChangeRole);
            else
                item.setSignificantNumber(netChangeRole, letter, netChange);
            emit dataChanged(idx, idx);
        } else if (noNumber) {
            item.setNoNumber(role);
        } else if (field == F::eNetChange) {
            // Reads the percent change through its cell, which is built from the store if no one
            // has read it yet; a missing one reads as NaN and gives "b".
            item.setNumber(role, changeLetter(item.number(percentChangeRole, m_selectedDay)), now);
        } else if (LiveDataItem::isPercentageField(field)) {
            // Stored without a letter, since data() adds the sign and the percent mark itself.
            item.setValue(role, it.value());
        } else {
            // Equal values are "g"; a value replacing a missing one too.
            const float old = item.number(role, m_selectedDay);
            // For example 10.4 after 10.5 is stored as "r10.40", and 10.4 once more as "g10.40". A
            // comparison with NaN is false, which is how a value following a missing one becomes
            // "g".
            item.setNumber(role, old > now ? QLatin1Char('r') : QLatin1Char('g'), now);
        }
    }
    // A halt or a short-sale restriction shows in the symbol cell at once.
    const int symbolRole = roleOf(F::eSymbol);
    // A symbol cell not read yet needs nothing, as its first read fetches the current letter. If
    // the batch brought the symbol itself, the loop has already rebuilt the cell with that letter.
    if (stateChanged && item.hasValue(symbolRole) && !changes.contains(F::eSymbol)) {
        // Removing the cell is what forces the rebuild: getValue would otherwise return the cached
        // text.
        item.removeValue(symbolRole);
        item.getValue(symbolRole, ListingDatastore::Today);
    }
}

// --- The model lock ------------------------------------------------------------

bool LiveDataModel::runLocked(std::function<void()> work, std::function<void()> after)
{
    // Returns true if the work has run and false if it was queued, so a caller may not count on
    // its effect right after the call. Both functions must own what they use, since they may run
    // after the caller has returned.
    Q_ASSERT(QThread::currentThread() == thread());
    // Inside a section of this thread that holds the lock the work is part
    // of that section; otherwise it takes its turn behind the work that
    // waits.
    const bool now = m_guiLockDepth > 0 ? tryLock(-1) : (m_lockedWork.empty() && tryLock(0));
    if (now) {
        if (work)
            work();
        // The lock goes back before the follow-up, so what its signals set off does not hold up a
        // worker. In a nested call the outer section still holds it.
        unlock();
        if (after)
            after();
        return true;
    }
    m_lockedWork.push_back({std::move(work), std::move(after)});
    // Atomic because a worker reads it in unlock(), while the queue itself is touched on the GUI
    // thread alone. It is raised after the work is in the queue.
    m_workWaiting.store(true);
    // The worker may have let go before it could see the work.
    QMetaObject::invokeMethod(this, &LiveDataModel::runWaitingWork, Qt::QueuedConnection);
    return false;
}

// Takes the lock anew for each piece of work, so a worker can get its turn in between.
void LiveDataModel::runWaitingWork()
{
    Q_ASSERT(QThread::currentThread() == thread());
    const QPointer<LiveDataModel> self(this);
    while (!m_lockedWork.empty()) {
        // Held again: the worker hands the turn back when it lets go.
        if (!tryLock(0))
            return;
        // Moved out and popped before it runs, as the work or its follow-up may call runLocked and
        // change the queue.
        LockedWork next = std::move(m_lockedWork.front());
        m_lockedWork.pop_front();
        // Cleared with the last piece, while the lock is held, so that workers stop posting calls
        // for an empty queue.
        if (m_lockedWork.empty())
            m_workWaiting.store(false);
        if (next.work)
            next.work();
        unlock();
        if (next.after)
            next.after();
        // A follow-up may lead to the table being deleted; the loop condition must not touch the
        // queue after that.
        if (!self)
            return;
    }
}

// A timeout of 0 tries once and -1 waits without limit. Each success must be paired with one
// unlock() on the same thread, which also keeps the depth count right.
bool LiveDataModel::tryLock(int timeout)
{
    // Qt's mutex is seen by the thread sanitizer through the shim of the
    // sanitizer build; nothing to annotate here.
    const bool locked = m_mutex->tryLock(timeout);
    // The depth counts the GUI thread's holds only, so that thread can read and write it without
    // synchronisation.
    if (locked && QThread::currentThread() == thread())
        ++m_guiLockDepth;
    return locked;
}

void LiveDataModel::unlock()
{
    // The depth falls before the mutex is released. A release on the GUI thread posts no call:
    // while that thread holds the lock, runLocked runs work at once instead of queueing it.
    const bool gui = QThread::currentThread() == thread();
    if (gui)
        --m_guiLockDepth;
    m_mutex->unlock();
    // A table stops its worker, and waits for it, before it goes: the table
    // is still here.
    if (!gui && m_workWaiting.load())
        QMetaObject::invokeMethod(this, &LiveDataModel::runWaitingWork, Qt::QueuedConnection);
}

// --- Listings ------------------------------------------------------------------

void LiveDataModel::setTitle(const QString &title)
{
    m_title = title;
    emit titleChanged();
}

void LiveDataModel::setListColor(const QString &listColor)
{
    m_listColor = listColor;
    emit listColorChanged();
}

// Takes one or more symbols parted by spaces, commas or semicolons: "abc, def;ghi" gives ABC, DEF
// and GHI. Those that cannot be added are collected and reported in one message after the rest are
// in.
void LiveDataModel::addListing(const QString &tickerSymbol)
{
    Q_ASSERT(QThread::currentThread() == thread());
    static const QRegularExpression separators(QStringLiteral("(\\s|,|;)"));
    // Skipping empty parts matters for input such as "abc, def", where the comma and the space are
    // two separators with nothing between them.
    const QStringList parts = tickerSymbol.split(separators, Qt::SkipEmptyParts);

    QString notFound;
    int notFoundCount = 0;
    QString alreadyAdded;
    int alreadyAddedCount = 0;
    for (const QString &part : parts) {
        const QString key = part.trimmed().toUpper();
        const ListingId id = m_datastore ? m_datastore->getListingId(key) : ListingId();
        // A symbol typed twice in one input is reported as already added, since the first one
        // enters the set within this same loop.
        if (m_listingIds.contains(id)) {
            // The count serves twice: it puts a comma before every symbol but the first, and it
            // later chooses between the singular and plural wording.
            if (alreadyAddedCount++ > 0)
                alreadyAdded += QStringLiteral(", ");
            alreadyAdded += key;
        } else if (id.isNull()) {
            if (notFoundCount++ > 0)
                notFound += QStringLiteral(", ");
            notFound += key;
        } else {
            auto item = QSharedPointer<LiveDataItem>::create(m_datastore, id);
            // Finds the place the current sort order asks for; -1 means no row sorts after the new
            // one, which then goes to the end.
            int position = checkPositionInsert(0, rowCount(), item);
            if (position < 0)
                position = rowCount();
            beginInsertRows(QModelIndex(), position, position);
            m_items.insert(position, item);
            endInsertRows();
            emit rowCountChanged();
            // The new row pushes those behind it down by one, so their places are written again;
            // the rows before it keep theirs.
            for (int row = position; row < m_items.size(); ++row)
                m_rowIndex.insert(m_items.at(row)->getListingId(), row);
            m_listingIds.insert(id);
            // Without this the indicator columns would not cover the new listing.
            for (TIFieldSubscription *subscription : qAsConst(m_subscriptions))
                subscription->addListing(id);
        }
    }

    QString message;
    if (!notFound.isEmpty()) {
        message += notFoundCount == 1 ? QStringLiteral("Symbol ") : QStringLiteral("Symbols ");
        message += notFound;
        message += notFoundCount == 1 ? QStringLiteral(" is not found. \n") : QStringLiteral(" are not found. \n");
    }
    if (!alreadyAdded.isEmpty()) {
        message += alreadyAddedCount == 1 ? QStringLiteral("Symbol ") : QStringLiteral("Symbols ");
        message += alreadyAdded;
        message += alreadyAddedCount == 1
            ? QStringLiteral(" is already added to this watchlist.\nScroll to see if it is maybe out of visible area.")
            : QStringLiteral(" are already added to this watchlist.\nScroll to see if they are maybe out of visible area.");
    }
    if (!message.isEmpty())
        MessagePresenter::information(nullptr, QStringLiteral("Message"), message, QMessageBox::Ok);
}

void LiveDataModel::removeRow(int index)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // The row the view names is taken now; by the time the lock is free a
    // worker's actions may have moved it.
    const QSharedPointer<LiveDataItem> chosen = getItems(index);
    if (!chosen)
        return;
    // The closure keeps the row object, and the index only as a hint of where to start looking, as
    // the work may run after the rows have moved.
    runLocked([this, chosen, index] {
        const int row = rowOfItem(chosen, index);
        if (row >= 0)
            takeRow(row);
    });
}

// Searches outwards from the given row, since a row that moved is likely still close. With near 5
// and the item now at 7 it tries 5, then 4 and 6, then 3 and 7. It compares row objects, not
// listings, and returns -1 once both sides have run off the list.
int LiveDataModel::rowOfItem(const QSharedPointer<LiveDataItem> &item, int near) const
{
    const int n = m_items.size();
    for (int d = 0;; ++d) {
        const int below = near - d;
        const int above = near + d;
        if (below < 0 && above >= n)
            return -1;
        if (below >= 0 && below < n && m_items.at(below) == item)
            return below;
        if (above >= 0 && above < n && m_items.at(above) == item)
            return above;
    }
}

void LiveDataModel::takeRow(int index)
{
    // Under the model lock, so that a worker's walk over the rows never sees
    // the list change.
    if (index < 0 || index >= m_items.size())
        return;
    beginRemoveRows(QModelIndex(), index, index);
    // The local copy keeps the object alive after it has left the list, as its listing is still
    // needed below.
    const QSharedPointer<LiveDataItem> item = m_items.takeAt(index);
    endRemoveRows();
    emit rowCountChanged();

    const ListingId listing = item ? item->getListingId() : ListingId();
    m_listingIds.remove(listing);
    m_rowIndex.remove(listing);
    // The rows behind the gap have moved up by one, so their places are written again from the gap
    // on.
    for (int row = index; row < m_items.size(); ++row)
        m_rowIndex.insert(m_items.at(row)->getListingId(), row);
    for (TIFieldSubscription *subscription : qAsConst(m_subscriptions))
        subscription->removeListing(listing);
}

// Writes the title and then one "|id*symbol" per row, for example "Mine|12*ABC|40*DEF". The symbol
// comes from the store, not from the cell, and so has no state letter.
QString LiveDataModel::serialize() const
{
    QString text = m_title;
    for (const QSharedPointer<LiveDataItem> &item : m_items) {
        const ListingId listing = item->getListingId();
        text += QLatin1Char('|');
        text += QString::number(listing.toInt());
        text += QLatin1Char('*');
        if (m_datastore)
            text += m_datastore->getValue(listing, F::eSymbol, ListingDatastore::Today).toString();
    }
    return text;
}

// Reads what serialize wrote, but finds each listing by its symbol; the number before "*" is not
// used. Rows are appended in the stored order without sorting, to those already there.
void LiveDataModel::deserialize(const QString &text)
{
    if (text.isEmpty())
        return;
    const QStringList parts = text.split(QLatin1Char('|'));
    m_title = parts.first();
    for (int i = 1; i < parts.size(); ++i) {
        // An entry that does not split into exactly two pieces is passed over, and the rest are
        // still read.
        const QStringList pieces = parts.at(i).split(QLatin1Char('*'));
        if (pieces.size() != 2)
            continue;
        const QString &symbol = pieces.at(1);
        const ListingId id = m_datastore ? m_datastore->getListingId(symbol) : ListingId();
        // The id is tested first, so the store is asked to validate only a symbol it has an id
        // for.
        if (id.isNull() || !m_datastore->validSymbolName(symbol))
            continue;
        const int row = rowCount();
        beginInsertRows(QModelIndex(), row, row);
        m_items.append(QSharedPointer<LiveDataItem>::create(m_datastore, id));
        endInsertRows();
        emit rowCountChanged();
        m_listingIds.insert(id);
        m_rowIndex.insert(id, row);
    }
    // The subscriptions get the whole set once at the end instead of one call per row.
    for (TIFieldSubscription *subscription : qAsConst(m_subscriptions))
        subscription->addListingSet(m_listingIds);
}

// --- Sorting -------------------------------------------------------------------

LiveDataModel::ColumnKind LiveDataModel::columnKind(int role, bool insertion)
{
    // The kind selects which member of SortValue is filled and compared. With insertion set, the
    // four name columns are compared by the number their text reads as, which is 0 for a text that
    // is none, while a full sort compares the text itself.
    switch (role) {
    case roleOf(F::eSymbol):
    case roleOf(F::eMarket):
        return ColumnKind::Text;
    case roleOf(F::eCompanyName):
    case roleOf(F::eSectorName):
    case roleOf(F::eIndustry):
    case roleOf(F::eSubIndustry):
        return insertion ? ColumnKind::Number : ColumnKind::Text;
    case roleOf(F::eTime):
    case roleOf(F::eLastTradeTime):
    case roleOf(F::eLastHighTime):
    case roleOf(F::eLastLowTime):
        return ColumnKind::Time;
    default:
        return ColumnKind::Number;
    }
}

namespace {

LiveDataModel::SortValue valueOfCell(const QVariant &cell, int role, LiveDataModel::ColumnKind kind, bool percentage)
{
    // Fills just the member that belongs to the kind, so both sides of a comparison have to be
    // made with the same kind.
    LiveDataModel::SortValue value;
    switch (kind) {
    case LiveDataModel::ColumnKind::Text:
        value.text = cell.toString();
        // The symbol's state letter does not take part.
        value.textOffset = role == roleOf(F::eSymbol) && !value.text.isEmpty() ? 1 : 0;
        break;
    case LiveDataModel::ColumnKind::Time:
        value.time = cell.toLongLong();
        break;
    case LiveDataModel::ColumnKind::Number:
        // A percentage cell has no letter in front. Read through numberOf, a text "12.5" would
        // lose its first character and count as 2.5.
        value.number = percentage ? cell.toFloat() : LiveDataItem::numberOf(cell);
        break;
    }
    return value;
}

} // namespace

LiveDataModel::SortValue LiveDataModel::sortValue(const QSharedPointer<LiveDataItem> &item, int role,
                                                  ColumnKind kind) const
{
    if (!item)
        return SortValue();
    // Takes the number the cell keeps, so that sorting does not make the text of cells no view has
    // read.
    if (kind == ColumnKind::Number) {
        SortValue value;
        value.number = item->number(role, m_selectedDay);
        return value;
    }
    const ListingDatastore::Day day = kind == ColumnKind::Number ? m_selectedDay : ListingDatastore::Today;
    return valueOfCell(item->getValue(role, day), role, kind,
                       LiveDataItem::isPercentageField(role - FIELD_ROLE_BASE));
}

// Does nothing if the table is already set to this column and order; resortModel sorts regardless,
// which is needed once values have changed.
void LiveDataModel::sortModel(const QString &columnKey, int order, bool refresh)
{
    if (order == m_sortingOrder && columnKey == m_sortingColumnKey)
        return;
    resortModel(columnKey, order, refresh);
}

void LiveDataModel::resortModel(const QString &columnKey, int order, bool refresh)
{
    // Order and key are set inside the locked work, together with the rows they describe, so a
    // worker under the lock does not see a new key with the old order.
    runLocked([this, columnKey, order, refresh] {
        m_sortingOrder = SortingOrder(order);
        m_sortingColumnKey = columnKey;
        // Goes through sort() so that a subclass's own sort is used, inside one announcement made
        // here. Any order other than Ascending sorts descending.
        announceReorder([this, order] { sort(0, order != Ascending ? Qt::DescendingOrder : Qt::AscendingOrder); });
        if (refresh)
            refreshView();
        // sort() moves rows without touching m_rowIndex, so the places are rebuilt here.
        rebuildRowIndex();
    });
}

// The column argument is ignored: the table has a single model column, and the key set by
// resortModel decides what is compared.
void LiveDataModel::sort(int, Qt::SortOrder order)
{
    if (m_inAnnouncedSort)
        sortRows(order);
    else
        announceReorder([this, order] { sortRows(order); });
}

void LiveDataModel::sortRows(Qt::SortOrder order)
{
    const int role = m_sortingColumnKey.toInt();
    const ColumnKind kind = columnKind(role);
    const bool descending = order == Qt::DescendingOrder;
    // Each row's value is read once; the rows are then written back into
    // the list's own places, which allocates nothing.
    struct Keyed
    {
        SortValue value;
        QSharedPointer<LiveDataItem> item;
    };
    // Comparing values copied beforehand also keeps them fixed during the sort. std::sort needs a
    // consistent order, which values changing in the store midway would break.
    std::vector<Keyed> keyed;
    const int n = m_items.size();
    keyed.reserve(size_t(n));
    for (int row = 0; row < n; ++row) {
        // Cold cells are read from the store: the rows' objects and records
        // are asked for a few rows ahead.
        if (row + 8 < n)
            __builtin_prefetch(m_items.at(row + 8).data());
        if (row + 4 < n)
            m_items.at(row + 4)->prefetchRecord();
        QSharedPointer<LiveDataItem> &item = m_items[row];
        // Items in braces are evaluated from left to right, so the value is read before the
        // pointer is moved away. From here until the last loop the list's places are empty.
        keyed.push_back({sortValue(item, role, kind), std::move(item)});
    }
    // std::sort is not stable, so rows with equal values may change places among themselves.
    std::sort(keyed.begin(), keyed.end(), [kind, descending](const Keyed &a, const Keyed &b) {
        return sortsBefore(a.value, b.value, kind, descending);
    });
    for (int row = 0; row < m_items.size(); ++row)
        m_items[row] = std::move(keyed[size_t(row)].item);
}

void LiveDataModel::announceReorder(const std::function<void()> &reorder)
{
    // Inside an announced reorder (a subclass's sort called from sortModel)
    // the outer one announces the whole change once.
    if (m_inAnnouncedSort) {
        reorder();
        return;
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // Persistent indexes are followed by row object, as row numbers mean nothing after the
    // reorder. The pointers are compared but not dereferenced.
    QVector<const LiveDataItem *> followed;
    followed.reserve(before.size());
    for (const QModelIndex &index : before)
        followed.append(index.row() < m_items.size() ? m_items.at(index.row()).data() : nullptr);

    m_inAnnouncedSort = true;
    reorder();
    // Lowered before layoutChanged, so that a sort started by a listener makes its own
    // announcement.
    m_inAnnouncedSort = false;

    if (!before.isEmpty()) {
        QHash<const LiveDataItem *, int> rows;
        rows.reserve(m_items.size());
        // Runs from the last row to the first because insert replaces: an object held by two rows
        // ends up with its first one.
        for (int row = m_items.size() - 1; row >= 0; --row)
            rows.insert(m_items.at(row).data(), row);
        QModelIndexList after;
        after.reserve(before.size());
        for (int i = 0; i < before.size(); ++i) {
            // A row object the reorder dropped gets -1, and its persistent index becomes invalid.
            const int row = rows.value(followed.at(i), -1);
            after.append(row < 0 ? QModelIndex() : index(row, 0));
        }
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void LiveDataModel::rebuildRowIndex()
{
    m_rowIndex.clear();
    m_rowIndex.reserve(m_items.size());
    for (int row = 0; row < m_items.size(); ++row)
        m_rowIndex.insert(m_items.at(row)->getListingId(), row);
}

void LiveDataModel::refreshView()
{
    // One notice for the whole table; views treat it as one per row.
    if (!m_items.isEmpty())
        emit dataChanged(index(0, 0), index(m_items.size() - 1, 0));
}

bool LiveDataModel::sortingColumnChanged(const QString &column) const
{
    return column == m_sortingColumnKey;
}

// Returns the first row in [first, end) that the item sorts before, or -1 if there is none. In a
// descending table of 9, 7, 4 the value 5 gives row 2. It walks row by row because live updates
// can leave the list out of order, where a binary search could miss; an item equal to a row goes
// behind it.
int LiveDataModel::checkPositionInsert(int first, int end, const QSharedPointer<LiveDataItem> &item) const
{
    if (first >= end)
        return -1;
    const int role = m_sortingColumnKey.toInt();
    const ColumnKind kind = columnKind(role, true);
    const bool descending = m_sortingOrder == Descending;
    const SortValue value = sortValue(item, role, kind);
    end = qMin(end, m_items.size());
    for (int row = qMax(first, 0); row < end; ++row) {
        if (sortsBefore(value, sortValue(m_items.at(row), role, kind), kind, descending))
            return row;
    }
    return -1;
}

// Tells whether a row has to pass its neighbour: up asks about the one above, otherwise the one
// below. Ascending, a 3 under a 5 must move up. Equal values give false both ways, so ties do not
// make rows swap back and forth.
bool LiveDataModel::checkOrderChange(QVariant &value, QVariant &neighbour, bool up, bool percentage) const
{
    const int role = m_sortingColumnKey.toInt();
    const ColumnKind kind = columnKind(role, true);
    const bool descending = m_sortingOrder == Descending;
    const SortValue own = valueOfCell(value, role, kind, percentage);
    const SortValue other = valueOfCell(neighbour, role, kind, percentage);
    return up ? sortsBefore(own, other, kind, descending) : sortsBefore(other, own, kind, descending);
}

// Moves one row to its place after its sorting value has changed. It looks at the direct
// neighbours first, so a row that still fits costs two comparisons at most, and it moves in one
// direction only.
void LiveDataModel::checkPositionsUpdate(int row)
{
    if (row < 0 || row >= m_items.size())
        return;
    const int role = m_sortingColumnKey.toInt();
    const bool percentage = LiveDataItem::isPercentageField(role - FIELD_ROLE_BASE);
    // This copy keeps the row object alive between take() and move(), when the list does not hold
    // it.
    const QSharedPointer<LiveDataItem> item = m_items.at(row);
    QVariant value = item->getValue(role, m_selectedDay);
    const ListingId listing = item->getListingId();

    const auto move = [&](int to) {
        beginInsertRows(QModelIndex(), to, to);
        m_items.insert(to, item);
        endInsertRows();
        emit dataChanged(index(to, 0), index(to, 0));
    };
    const auto take = [&] {
        beginRemoveRows(QModelIndex(), row, row);
        m_items.removeAt(row);
        endRemoveRows();
    };

    // The first two rows never move up, the last two never down.
    if (m_rowIndex.value(listing, 0) > 0 && row >= 2) {
        QVariant above = m_items.at(row - 1)->getValue(role, m_selectedDay);
        if (checkOrderChange(value, above, true, percentage)) {
            take();
            // Only the rows above are searched, as the row is known to belong before its upper
            // neighbour; -1 puts it back where it was.
            int to = checkPositionInsert(0, row, item);
            move(to < 0 ? row : to);
            rebuildRowIndex();
            return;
        }
    }
    const int n = m_items.size();
    if (m_rowIndex.value(listing, 0) < n - 2 && row < n - 2) {
        QVariant below = m_items.at(row + 1)->getValue(role, m_selectedDay);
        if (checkOrderChange(value, below, false, percentage)) {
            take();
            // n was counted before the row was taken, so n - 1 is now the length of the list. With
            // n = 6 and row = 2, rows 2 to 4 are searched and -1 appends the row at 5.
            int to = checkPositionInsert(row, n - 1, item);
            move(to < 0 ? n - 1 : to);
            rebuildRowIndex();
        }
    }
}

// --- Indicator columns -----------------------------------------------------------

int LiveDataModel::createSubscription(const QString &parameters)
{
    // Returns the role of the new column, or 0 if the text cannot be read, names no indicator or
    // the store refuses it. Column roles start at 256, so 0 cannot be mistaken for one.
    Q_ASSERT(QThread::currentThread() == thread());
    QString name;
    QMap<QString, QVariant> params;
    if (!parseColumnParameters(parameters, &name, &params))
        return 0;
    std::unique_ptr<TIListingField> field = TIListingField::create(name, params);
    if (!field) {
        qWarning() << "Indicator column" << parameters << "names no indicator";
        return 0;
    }
    QSet<ListingId> listings;
    listings.reserve(m_items.size());
    for (const QSharedPointer<LiveDataItem> &item : qAsConst(m_items))
        listings.insert(item->getListingId());
    // Without an indicator computation the store logs the refusal itself.
    TIFieldSubscription *subscription =
        m_datastore ? m_datastore->addTIFieldForListingSet(std::move(field), listings) : nullptr;
    if (!subscription)
        return 0;
    // Makes the model the owner, so a subscription not removed earlier is deleted with the table.
    subscription->setParent(this);
    // The title is the key in m_subscriptions. getColumnNameTI builds it in the same way, so the
    // text it returns can be given to removeSubscription.
    const QString title = TIListingField::getStringRepresentation(name, params);
    // A column of the same title is replaced; its claim ends with it.
    if (TIFieldSubscription *replaced = m_subscriptions.value(title))
        replaced->deleteLater();
    m_subscriptions.insert(title, subscription);
    // data() takes the same base off again to get back to the store's field id.
    return subscription->fieldId() + FIELD_ROLE_BASE;
}

QString LiveDataModel::getColumnNameTI(const QString &roleTI) const
{
    QString name;
    QMap<QString, QVariant> params;
    if (!parseColumnParameters(roleTI, &name, &params))
        return QStringLiteral("tiColumn");
    return TIListingField::getStringRepresentation(name, params);
}

// Builds the indicator field just to ask for its refusal, without subscribing anything. A text
// that cannot be read and a name that gives no field both return an empty string.
QString LiveDataModel::refusalTI(const QString &parameters)
{
    QString name;
    QMap<QString, QVariant> params;
    if (!parseColumnParameters(parameters, &name, &params))
        return QString();
    const std::unique_ptr<TIListingField> field = TIListingField::create(name, params);
    return field ? field->refusal() : QString();
}

void LiveDataModel::removeSubscription(const QString &subscriptionTitle)
{
    // take() gives null for a title the table does not have, which is then ignored. Deletion waits
    // for the event loop, so a caller still inside one of the subscription's signals does not lose
    // it.
    TIFieldSubscription *subscription = m_subscriptions.take(subscriptionTitle);
    if (subscription)
        subscription->deleteLater();
}

void LiveDataModel::clearSubscriptions()
{
    for (TIFieldSubscription *subscription : qAsConst(m_subscriptions))
        subscription->deleteLater();
    m_subscriptions.clear();
}

// --- Clearing and day switching -----------------------------------------------------

void LiveDataModel::clearLiveDataModel()
{
    runLocked([this] { clearRows(); });
}

// Must run under the model lock, as the destructor and clearLiveDataModel arrange. One removal is
// announced around the whole loop, and the indicator columns go with the rows.
void LiveDataModel::clearRows()
{
    const int n = rowCount();
    if (n > 0) {
        beginRemoveRows(QModelIndex(), 0, n - 1);
        // Each row object goes with every other entry that holds it, one
        // count notice per object.
        QHash<const LiveDataItem *, int> entries;
        entries.reserve(n);
        // Counted beforehand so that removeAll, which scans the whole list, is called only for an
        // object that stands in more than one row.
        for (const QSharedPointer<LiveDataItem> &item : qAsConst(m_items))
            ++entries[item.data()];
        while (!m_items.isEmpty()) {
            const QSharedPointer<LiveDataItem> first = m_items.takeFirst();
            if (entries.value(first.data()) > 1)
                m_items.removeAll(first);
            emit rowCountChanged();
        }
        endRemoveRows();
    }
    clearSubscriptions();
    m_listingIds.clear();
    m_rowIndex.clear();
}

// Empties the table but keeps its indicator columns. Unlike clearRows it sends no rowCountChanged,
// which is left to the caller.
void LiveDataModel::clearLiveDataModelNoSubscriptions()
{
    const int n = rowCount();
    if (n > 0) {
        beginRemoveRows(QModelIndex(), 0, n - 1);
        m_items.clear();
        endRemoveRows();
    }
    m_listingIds.clear();
    m_rowIndex.clear();
}

void LiveDataModel::switchDay()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_ignoreDaySwitch)
        return;
    LiveDataHelper *helper = dataHelper();
    // While the previous day is shown the model is cut off from the helper, so live values of
    // today do not overwrite that day's cells.
    if (m_selectedDay == ListingDatastore::PreviousDay) {
        if (m_connectRefresh) {
            connectToHelper();
            commitDataChanges(helper->getChangedValues());
        }
        m_selectedDay = ListingDatastore::Today;
    } else {
        if (m_connectRefresh) {
            disconnect(m_refreshConnection);
            commitDataChanges(helper->getChangedValues());
        }
        m_selectedDay = ListingDatastore::PreviousDay;
    }
    // Needed on both paths: cells are cached by role without their day, so those already read
    // would go on showing the other day.
    resetModel();
}

// --- The secondary filter ------------------------------------------------------------

bool LiveDataModel::filterRows(int row) const
{
    // A row out of range counts as rejected, while without a filter every existing row passes.
    if (row < 0 || row >= m_items.size())
        return false;
    if (!m_secondaryFilter)
        return true;
    return m_secondaryFilter->filter(m_items.at(row), m_datastore, m_selectedDay);
}

void LiveDataModel::setSecondaryFilterCondition(const QString &cond)
{
    Q_ASSERT(QThread::currentThread() == thread());
    static const QString all = QStringLiteral("ALL");
    // Built before the locks: compiling may subscribe indicator fields in
    // the store, and the workers need not wait for it.
    auto condition = std::make_shared<std::unique_ptr<FilterCondition>>(
        FilterCondition::createFilterFromString_v0(cond, m_datastore, all, all, all, QString()));
    // Counted from the user's step on: a worker that holds the lock now
    // judges by the filter this one replaces, and must not keep what it
    // judged (see secondaryFilterWaiting).
    ++m_secondaryFiltersWaiting;
    // The condition travels in a shared pointer because std::function needs closures it can copy,
    // which a unique_ptr would prevent.
    runLocked(
        [this, condition] {
            // Counted down under the lock, in the same section that puts the new filter in place.
            // It is a count and not a flag because several filters may be waiting at once.
            --m_secondaryFiltersWaiting;
            applySecondaryFilter(std::move(*condition));
        },
        [this] { emit rowCountChanged(); });
}

void LiveDataModel::applySecondaryFilter(std::unique_ptr<FilterCondition> condition)
{
    m_filterMutex.lock();
    // The workers read the condition only under the model lock.
    m_secondaryFilter = std::move(condition);
    // Called when the new condition is in place but before any row has been tested or removed.
    secondaryFilterReplaced();

    // Each row is tested once. A few runs of rejected rows are announced
    // as one removal each; past that the table is announced as reset, which
    // a sorting proxy takes in one pass instead of one per run.
    const int n = m_items.size();
    std::vector<bool> kept(size_t(n), true);
    int runs = 0;
    for (int row = 0; row < n; ++row) {
        // All rows are tested before the first removal, so the marks refer to the original row
        // numbers.
        kept[size_t(row)] = filterRows(row);
        // A run starts at a rejected row whose predecessor was kept: kept, out, out, kept, out
        // makes 2 runs.
        if (!kept[size_t(row)] && (row == 0 || kept[size_t(row) - 1]))
            ++runs;
    }
    const bool removed = runs > 0;
    if (runs > kMaxAnnouncedRemovals) {
        beginResetModel();
        QList<QSharedPointer<LiveDataItem>> rows;
        rows.reserve(n);
        for (int row = 0; row < n; ++row) {
            if (kept[size_t(row)])
                rows.append(std::move(m_items[row]));
        }
        m_items.swap(rows);
        endResetModel();
    } else if (removed) {
        // The rows removed so far, taken off an original row number to get its current one. For
        // kept, out, out, kept, out the first run is removed at row 1, and the second, originally
        // row 4, at 4 - 2 = 2.
        int taken = 0;
        for (int row = 0; row < n;) {
            if (kept[size_t(row)]) {
                ++row;
                continue;
            }
            int end = row + 1;
            while (end < n && !kept[size_t(end)])
                ++end;
            const int first = row - taken;
            beginRemoveRows(QModelIndex(), first, first + (end - row) - 1);
            m_items.erase(m_items.begin() + first, m_items.begin() + first + (end - row));
            endRemoveRows();
            taken += end - row;
            row = end;
        }
    }
    // The kept rows' places; the removed listings keep their last entries,
    // as they keep their place in the set and in the indicator columns.
    if (removed) {
        for (int i = 0; i < m_items.size(); ++i)
            m_rowIndex.insert(m_items.at(i)->getListingId(), i);
    }
    m_filterMutex.unlock();
}

// Drops the cached cells but not the rows, so each cell is read again for the selected day when a
// view next asks. The layout signals make the views do that; order and persistent indexes stay as
// they are.
void LiveDataModel::resetModel()
{
    emit layoutAboutToBeChanged();
    for (int row = 0; row < rowCount(); ++row) {
        if (const QSharedPointer<LiveDataItem> &item = m_items.at(row))
            item->clearValues();
    }
    emit layoutChanged();
}

// --- View operations -----------------------------------------------------------------

QColor LiveDataModel::getRowColor(int r, const QColor &c) const
{
    // Odd rows take the colour as given and even rows a lighter one. White cannot get lighter and
    // comes back unchanged, so darker(105) sets the even rows off instead.
    if (r % 2 != 0)
        return c;
    const QColor lighter = c.lighter(150);
    return lighter == c ? c.darker(105) : lighter;
}

void LiveDataModel::setItemCursor(const QString &shape)
{
    // Qt keeps override cursors on a stack: each "SplitHCursor" pushes one and needs its own
    // "ArrowCursor" to take it off again. Other names are ignored.
    if (shape == QLatin1String("SplitHCursor"))
        QGuiApplication::setOverrideCursor(QCursor(Qt::SplitHCursor));
    else if (shape == QLatin1String("ArrowCursor"))
        QGuiApplication::restoreOverrideCursor();
}

void LiveDataModel::createFullView(const QVariant &symbol)
{
    emit GlobalEvents::instance()->globalEventCreateFullView(symbol.toString());
}

void LiveDataModel::openView(const QVariant &symbol, const QVariant &listColor)
{
    emit GlobalEvents::instance()->globalEventOpenView(symbol.toString(), listColor.toString());
}

void LiveDataModel::columnAdded(const QString &fieldName)
{
    m_shownFields.append(fieldName);
}

void LiveDataModel::clearAddedColumns()
{
    m_shownFields.clear();
}

void LiveDataModel::filterResultPropertyChanged()
{
    emit saveFilterResultWidgetState();
}
