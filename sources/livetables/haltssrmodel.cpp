/*
 * Keeps a table of the listings whose halt or restriction flag is set today. A rebuild walks the
 * store and fills the rows; after that the store's change signal adds or removes one row at a time
 * and can raise an alert. m_items, m_shownListings and m_listingIds describe the same rows and
 * have to change together, and the row index is rebuilt after rows move. The two added cells are
 * worked out from the store whenever a view reads them. The settings are loaded once, at
 * construction, and written back as a whole.
 */
#include "haltssrmodel.h"

#include "columnwidths.h"

#include <datetimeformat.h>
#include <listingchangefanout.h>
#include <marketdata.h>
#include <profile.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <storelockers.h>
#include <timezone.h>
#include <utilities.h>

#include <QThread>

#include <algorithm>
#include <vector>

using F = SimpleListingFieldEnum;

namespace {

// The decimal text of TIME_ROLE and EVENT_ROLE. roleNames() writes the same text, setSortColumn()
// passes it on as the sort key and sort() compares against it, so these must change with the
// header's numbers.
const QString TIME_KEY = QStringLiteral("501");
const QString EVENT_KEY = QStringLiteral("502");
// The last role of the listing fields (256 + 169).
constexpr int LAST_FIELD_ROLE = LiveDataModel::FIELD_ROLE_BASE + F::eCount - 1;
constexpr char COLUMN_WIDTHS_KEY[] = "/haltSSRModel/columnWidths";

} // namespace

HaltSSRModel::HaltSSRModel(ListingDatastore *datastore, QObject *parent)
    : LiveDataModel(QStringLiteral("HaltSSR"), datastore, parent, true)
{
    if (datastore)
        ListingChangeFanOut::of(datastore)->add(this, &HaltSSRModel::datastoreValuesChanged);
    m_addedRoles = {TIME_ROLE, EVENT_ROLE};
    m_addedRoleNames = {{TIME_ROLE, QByteArrayLiteral("Time")}, {EVENT_ROLE, QByteArrayLiteral("Event")}};
    load();
    resetModel();
    // Has to run before followToday(), which writes the date with m_dateFormat.
    checkDayTimeFormat();
    m_dayTimer.setSingleShot(true);
    // A coarse timer may be off by 5 %, which is three minutes on an hour's wait, and the new day
    // would be announced that late.
    m_dayTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_dayTimer, &QTimer::timeout, this, &HaltSSRModel::followToday);
    followToday();
}

// --- Rows ------------------------------------------------------------------------

bool HaltSSRModel::isHalted(const ListingId &listingId) const
{
    // Reads today's record whatever day the table shows. Without a store the answer is false, so a
    // true flag also tells the callers that m_datastore is set.
    return m_datastore && m_datastore->getValue(listingId, F::eHalted, ListingDatastore::Today).toBool();
}

bool HaltSSRModel::isRestricted(const ListingId &listingId) const
{
    return m_datastore && m_datastore->getValue(listingId, F::eSSR, ListingDatastore::Today).toBool();
}

QString HaltSSRModel::symbolOf(const ListingId &listingId) const
{
    return m_datastore ? m_datastore->getValue(listingId, F::eSymbol, ListingDatastore::Today).toString() : QString();
}

// Compares the listing's flags with whether it has a row: flagged without a row inserts one, a row
// without flags is removed, and the other two cases change nothing. The signal's values are
// ignored because a batch may carry just one of the two flags, while the decision needs both.
void HaltSSRModel::datastoreValuesChanged(const ListingId &listingId, const QList<int> &fieldIds,
                                          const QList<QVariant> &)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Nearly every batch is of prices and sizes.
    if (!fieldIds.contains(F::eHalted) && !fieldIds.contains(F::eSSR))
        return;
    const bool halted = isHalted(listingId);
    const bool restricted = isRestricted(listingId);
    const bool shown = m_shownListings.contains(listingId.toInt());

    if (shown) {
        // Halted to restricted or back only changes what the row reads.
        if (halted || restricted)
            return;
        // m_shownListings knows the item but not its position, which changes with every sort, so
        // the row has to be searched for.
        int row = -1;
        for (int i = 0; i < m_items.size(); ++i) {
            if (m_items.at(i) && m_items.at(i)->getListingId() == listingId) {
                row = i;
                break;
            }
        }
        if (row < 0) {
            // The row went another way (the table was cleared): the index
            // must not keep the listing out for good.
            m_shownListings.remove(listingId.toInt());
            m_listingIds.remove(listingId);
            return;
        }
        // Views must hear of the removal while the row still exists, and the containers may change
        // only between the begin and end calls.
        beginRemoveRows(QModelIndex(), row, row);
        m_items.removeAt(row);
        m_shownListings.remove(listingId.toInt());
        m_listingIds.remove(listingId);
        endRemoveRows();
        emit rowCountChanged();
        // The rows below have moved up by one: with row 2 of five gone, rows 3 and 4 are now 2 and
        // 3.
        rebuildRowIndex();
        // Comes last, so that a receiver reading the table finds the row already gone. The symbol
        // comes from the store and does not need the row.
        if (m_showAlerts)
            emit alert(listingId, QStringLiteral("%1 is not halted/under SSR anymore").arg(symbolOf(listingId)));
        return;
    }

    if (!halted && !restricted)
        return;
    // The row is appended first, so with three rows it is announced as row 3, and sort() then
    // moves it. sort() also rebuilds the row index, which is why this path has no call of its own.
    const int n = rowCount();
    beginInsertRows(QModelIndex(), n, n);
    auto item = QSharedPointer<LiveDataItem>::create(m_datastore, listingId);
    m_items.append(item);
    m_shownListings.insert(listingId.toInt(), item);
    m_listingIds.insert(listingId);
    endInsertRows();
    emit rowCountChanged();
    // The new row goes to its place under the table's sort, announced so
    // that views and persistent indexes follow.
    sort(0, sortingOrder() != Ascending ? Qt::DescendingOrder : Qt::AscendingOrder);
    // A listing that is both halted and restricted is announced as halted, the same precedence as
    // in the event and time cells.
    if (m_showAlerts) {
        emit alert(listingId, QStringLiteral("%1 is %2")
                                  .arg(symbolOf(listingId), halted ? QStringLiteral("halted") : QStringLiteral("under SSR")));
    }
}

// Rebuilds all rows within one model reset, which makes views drop their old indexes. The rows are
// left in the order of the store's walk; nothing is sorted here.
void HaltSSRModel::resetModel()
{
    Q_ASSERT(QThread::currentThread() == thread());
    beginResetModel();
    m_items.clear();
    m_shownListings.clear();
    m_listingIds.clear();
    if (m_datastore) {
        // The rows come from the shown day's listings, the states from today:
        // both flags of a listing are read under one hold of its record's
        // lock, which is released before the next listing.
        const auto flagged = [](const ListingData &record) {
            // Has to stay the same test as in datastoreValuesChanged(), or a rebuild and the
            // change handler would disagree on which listings have a row.
            return record.getSimpleField(F::eHalted).toBool() || record.getSimpleField(F::eSSR).toBool();
        };
        const bool today = getSelectedDay() == ListingDatastore::Today;
        const ListingDatastore::const_iterator end = m_datastore->end(getSelectedDay());
        for (ListingDatastore::const_iterator it = m_datastore->begin(getSelectedDay()); it != end; ++it) {
            const ListingId listingId = it.key();
            // Starts as false, so a listing whose callback is not run gets no row.
            bool shown = false;
            if (today) {
                // The walk's record is today's already.
                StoreReadLocker locker(it->getLock());
                shown = flagged(*it);
            } else {
                m_datastore->readTodayRecord(listingId, [&](const ListingData &record) { shown = flagged(record); });
            }
            if (!shown)
                continue;
            auto item = QSharedPointer<LiveDataItem>::create(m_datastore, listingId);
            m_items.append(item);
            m_shownListings.insert(listingId.toInt(), item);
            m_listingIds.insert(listingId);
        }
    }
    rebuildRowIndex();
    endResetModel();
    emit rowCountChanged();
}

bool HaltSSRModel::predefined() const
{
    return true;
}

// --- Cells -----------------------------------------------------------------------

qint64 HaltSSRModel::itemMSecs(const ListingId &listingId) const
{
    // The halt wins when both flags are set. Once the halt ends and the restriction stays, the
    // same row reads the restriction's time instead.
    if (isHalted(listingId))
        return m_datastore->getValue(listingId, F::eHaltTime, ListingDatastore::Today).toLongLong();
    if (isRestricted(listingId))
        return m_datastore->getValue(listingId, F::eSSRTime, ListingDatastore::Today).toLongLong();
    return 0;
}

QDateTime HaltSSRModel::getItemTime(const ListingId &listingId) const
{
    // Moves the instant itself so that its clock reading becomes New York's; the result is not the
    // true moment any more. getOffset() is given no instant, so the shift does not depend on the
    // listing's time, unlike in timeText().
    return QDateTime::fromMSecsSinceEpoch(itemMSecs(listingId)).addSecs(TimeZone::getOffset());
}

QString HaltSSRModel::getItemEvent(const ListingId &listingId) const
{
    if (isHalted(listingId))
        return QStringLiteral("Halt");
    if (isRestricted(listingId))
        return QStringLiteral("SSR");
    return QStringLiteral("-");
}

// A listing that has just lost both flags reads as the epoch, the evening of 31 December 1969 in
// New York, until its row is removed.
QString HaltSSRModel::timeText(const ListingId &listingId) const
{
    // With the offset of the instant itself: a restriction runs into the next
    // day and may have begun before a daylight-saving change in either zone.
    const QDateTime time = MarketData::marketDateTime(itemMSecs(listingId));
    return time.date().toString(m_dateFormat) + QLatin1Char(' ') + time.time().toString(m_timeFormat);
}

QString HaltSSRModel::todayDateText() const
{
    // Uses the same format as timeText(), so that a view can match this text against the date in a
    // time cell.
    return MarketData::marketDate(TimeZone::currentMSecsSinceEpoch()).toString(m_dateFormat);
}

// Runs at construction, at each timeout and after a format change, and always starts the
// single-shot timer again; without that the day would no longer be followed.
void HaltSSRModel::followToday()
{
    const QString today = todayDateText();
    // Most wake-ups find the same day and stay silent.
    if (today != m_announcedToday) {
        m_announcedToday = today;
        emit todayDateTextChanged();
    }
    // New York's next midnight on the program's clock. A timer that fires a
    // moment early finds the same day and waits out the rest; waiting an
    // hour at most follows a clock set forward or back within the hour.
    const qint64 now = TimeZone::currentMSecsSinceEpoch();
    // Taken from the calendar rather than as 24 hours from now, since a New York day has 23 or 25
    // hours when daylight saving changes.
    const qint64 midnight = MarketData::marketTimeToMSecs(MarketData::marketDate(now).addDays(1), QTime(0, 0));
    constexpr qint64 longestWait = 60 * 60 * 1000;
    // At 20:00 midnight is 14,400,000 ms away and the wait is cut to 3,600,000; at 23:30 it is the
    // full 1,800,000. The lower bound of 1 keeps a zero or negative wait from reaching the timer.
    m_dayTimer.start(int(std::clamp<qint64>(midnight - now, 1, longestWait)));
}

QVariant HaltSSRModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    // An invalid index has row -1 and ends here, as does a row whose item is null.
    if (row < 0 || row >= rowCount() || !m_items.at(row))
        return QVariant();
    if (role == EVENT_ROLE)
        return getItemEvent(m_items.at(row)->getListingId());
    if (role == TIME_ROLE)
        return timeText(m_items.at(row)->getListingId());
    return LiveDataModel::data(index, role);
}

// Each role's name is its own number as text: the listing fields from FIELD_ROLE_BASE to
// LAST_FIELD_ROLE, then 501 and 502. The column texts and widths use this table to tell which
// roles are known.
QHash<int, QByteArray> HaltSSRModel::roleNames() const
{
    QHash<int, QByteArray> names;
    names.reserve(F::eCount + m_addedRoles.size());
    for (int role = FIELD_ROLE_BASE; role <= LAST_FIELD_ROLE; ++role)
        names.insert(role, QByteArray::number(role));
    for (int role : m_addedRoles)
        names.insert(role, QByteArray::number(role));
    return names;
}

void HaltSSRModel::dayTimeFormatChanged()
{
    // The formats come first: followToday() then compares the date in its new form with the one
    // last announced and emits the change.
    checkDayTimeFormat();
    followToday();
    // Nothing moves; views read every shown cell again.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

void HaltSSRModel::checkDayTimeFormat()
{
    const DateTimeFormat format = DateTimeFormat::current();
    m_dateFormat = format.date;
    m_timeFormat = format.time;
}

// --- Sorting ---------------------------------------------------------------------

void HaltSSRModel::sort(int column, Qt::SortOrder order)
{
    // The sort key decides, not the column argument, which matters at most to the base class.
    const QString key = sortingColumnKey();
    const bool byTime = key == TIME_KEY;
    if (!byTime && key != EVENT_KEY) {
        LiveDataModel::sort(column, order);
        rebuildRowIndex();
        return;
    }
    const bool descending = order == Qt::DescendingOrder;
    // The callback may reorder m_items but not change which items it holds or how many.
    announceReorder([this, byTime, descending] {
        // Each row's key is read from the store once rather than at every
        // comparison; the order is the same.
        struct Keyed
        {
            qint64 time = 0;
            QString event;
            QSharedPointer<LiveDataItem> item;
        };
        std::vector<Keyed> keyed;
        keyed.reserve(size_t(m_items.size()));
        // Every slot gets an entry, null items included, so that the refill below has one for each
        // row. A null item keeps time 0 and an empty event, and the empty text sorts before "Halt"
        // and "SSR".
        for (QSharedPointer<LiveDataItem> &item : m_items) {
            Keyed entry;
            if (item) {
                const ListingId listingId = item->getListingId();
                if (byTime)
                    entry.time = getItemTime(listingId).toMSecsSinceEpoch();
                else
                    entry.event = getItemEvent(listingId);
            }
            // Leaves the slot in m_items null until the refill, so the listing id had to be read
            // before this.
            entry.item = std::move(item);
            keyed.push_back(std::move(entry));
        }
        // Rows with equal keys keep their order, so sorting by time and then by event leaves the
        // halts in time order. Descending swaps the operands instead of negating the result,
        // because a comparison that is true for equal keys is not a valid ordering.
        std::stable_sort(keyed.begin(), keyed.end(), [byTime, descending](const Keyed &a, const Keyed &b) {
            if (byTime)
                return descending ? a.time > b.time : a.time < b.time;
            return descending ? b.event < a.event : a.event < b.event;
        });
        for (int row = 0; row < m_items.size(); ++row)
            m_items[row] = std::move(keyed[size_t(row)].item);
    });
    rebuildRowIndex();
}

// The index is stored even when it is out of range, and the sort key then stays as it was. With
// "501" as the first column, index 0 makes the key "501" and the next sort() goes by time.
void HaltSSRModel::setSortColumn(int index)
{
    m_sortColumn = index;
    if (index < 0 || index >= m_columnRoles.size())
        return;
    const QHash<int, QByteArray> names = roleNames();
    const auto name = names.constFind(m_columnRoles.at(index).toInt());
    if (name != names.cend())
        setSortingColumnKey(QString::fromLatin1(name.value()));
}

// --- Columns and settings ----------------------------------------------------------

QStringList HaltSSRModel::getAddedColumnRoles() const
{
    QStringList roles;
    for (int role : m_addedRoles)
        roles << QString::number(role);
    return roles;
}

// Walks m_addedRoles just as getAddedColumnRoles() does, so entry i of both lists means the same
// column. The hash alone would give no fixed order.
QStringList HaltSSRModel::getAddedColumnNames() const
{
    QStringList names;
    for (int role : m_addedRoles)
        names << QString::fromLatin1(m_addedRoleNames.value(role));
    return names;
}

// Offered to the caller only: load() leaves m_columnRoles empty when no columns are stored.
QStringList HaltSSRModel::getDefaultColumns() const
{
    return {TIME_KEY, EVENT_KEY, QString::number(FIELD_ROLE_BASE + F::eSymbol),
            QString::number(FIELD_ROLE_BASE + F::eLast), QString::number(FIELD_ROLE_BASE + F::eVolume)};
}

// Fields are written by name, so a stored column does not depend on the field's number. Roles 501
// and 256 give "501|" and the name of field 0. A separator left at the end does no harm, as
// columnRolesOf() skips empty parts.
QString HaltSSRModel::columnsText() const
{
    const QHash<int, QByteArray> names = roleNames();
    QString text;
    for (int i = 0; i < m_columnRoles.size(); ++i) {
        const int role = m_columnRoles.at(i).toInt();
        if (!names.contains(role))
            continue;
        if (role <= LAST_FIELD_ROLE)
            text += SimpleListingFieldEnum::getFieldName(role - FIELD_ROLE_BASE, 0);
        else if (role >= OWN_ROLE_BASE)
            text += QString::number(role);
        // A skipped last role leaves the separator before it in place.
        if (i != m_columnRoles.size() - 1)
            text += QLatin1Char('|');
    }
    return text;
}

QString HaltSSRModel::columnWidthsText() const
{
    if (!ColumnWidths::anyKept(m_columnWidths))
        return QString();
    const QHash<int, QByteArray> names = roleNames();
    QList<int> kept;
    for (int i = 0; i < m_columnRoles.size(); ++i) {
        // The same columns as the column text, so that the two stay parallel.
        if (names.contains(m_columnRoles.at(i).toInt()))
            kept.append(m_columnWidths.value(i));
    }
    // Asked again because the sized column may be one that was skipped: roles 501 and 900 with
    // widths 0 and 80 keep just the 0, and the text is empty.
    return ColumnWidths::anyKept(kept) ? ColumnWidths::toText(kept, QLatin1Char('|')) : QString();
}

QVariantList HaltSSRModel::getColumnWidths() const
{
    return ColumnWidths::toVariants(m_columnWidths);
}

void HaltSSRModel::setColumnWidths(const QVariantList &widths)
{
    m_columnWidths = ColumnWidths::fromVariants(widths);
}

QStringList HaltSSRModel::columnRolesOf(const QString &text)
{
    QStringList roles;
    // Skipping empty parts also turns an empty text into no columns instead of one nameless
    // column.
    const QStringList parts = text.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        bool isNumber = false;
        const int number = part.toInt(&isNumber);
        // Numbers from 500 up are roles already. Anything else is looked up as a field name, even
        // a smaller number: "256" is not taken as role 256.
        if (isNumber && number > 499) {
            roles << part;
        } else {
            // A name the field table does not know reads as the first
            // indicator role, which this table has not: it drops out at the
            // next save.
            roles << QString::number(SimpleListingFieldEnum::getFieldType(part).first + FIELD_ROLE_BASE);
        }
    }
    return roles;
}

QString HaltSSRModel::settingsKey(const char *suffix) const
{
    // The suffix brings its own leading slash, so the user name becomes the top group and users
    // sharing the file stay apart.
    return Profile::instance()->getProfileUsername() + QLatin1String(suffix);
}

// Assigns the members directly. The setters would call save(), which writes every setting and
// would overwrite stored values that have not been read yet.
void HaltSSRModel::load()
{
    const Settings settings(Utilities::getMainSettingsFilePath());
    m_savedHeight = settings.value(settingsKey("/haltSSRModel/height"), -1).toInt();
    m_showAlerts = settings.value(settingsKey("/haltSSRModel/showAlerts"), true).toBool();
    m_detached = settings.value(settingsKey("/haltSSRModel/detached"), false).toBool();
    m_columnRoles = columnRolesOf(settings.value(settingsKey("/haltSSRModel/defaultFields"), QString()).toString());
    m_columnWidths = ColumnWidths::fromText(settings.value(settingsKey(COLUMN_WIDTHS_KEY), QString()).toString(),
                                            QLatin1Char('|'));
    m_sortColumn = settings.value(settingsKey("/haltSSRModel/sortingColumn"), -1).toInt();
    m_sortOrder = settings.value(settingsKey("/haltSSRModel/sortingOrder"), -1).toInt();
}

void HaltSSRModel::save()
{
    Settings settings(Utilities::getMainSettingsFilePath());
    settings.setValue(settingsKey("/haltSSRModel/detached"), m_detached);
    settings.setValue(settingsKey("/haltSSRModel/showAlerts"), m_showAlerts);
    settings.setValue(settingsKey("/haltSSRModel/height"), m_savedHeight);
    settings.setValue(settingsKey("/haltSSRModel/defaultFields"), columnsText());
    settings.setValue(settingsKey("/haltSSRModel/sortingColumn"), m_sortColumn);
    settings.setValue(settingsKey("/haltSSRModel/sortingOrder"), m_sortOrder);
    // Written only once the user has sized a column: the settings of a
    // table left at its own widths stay as they always were.
    const QString widths = columnWidthsText();
    // Removing the key keeps earlier widths from coming back at the next load.
    if (widths.isEmpty())
        settings.remove(settingsKey(COLUMN_WIDTHS_KEY));
    else
        settings.setValue(settingsKey(COLUMN_WIDTHS_KEY), widths);
}

void HaltSSRModel::saveHeight(int height)
{
    m_savedHeight = height;
    save();
}

void HaltSSRModel::setShowAlerts(bool showAlerts)
{
    // Gates the alert() signal alone; rows come and go the same way while alerts are off.
    m_showAlerts = showAlerts;
    emit showAlertsChanged();
    save();
}

void HaltSSRModel::setDetached(bool detached)
{
    m_detached = detached;
    emit detachedChanged();
    save();
}
