/*
 * Keeps the key figures of one listing and hands them to a view as formatted text. The constructor
 * and refreshValues() read them from the datastore, and datastoreValuesChanged() brings later
 * changes for the current listing through the change fan-out. The figures are stored raw: setters
 * pass through assign(), which notifies only on a real change, and getters format at each read.
 * Events arrive separately through eventReceived(), and a switch of listing clears them.
 */
#include "basicsmodel.h"

#include <datetimeformat.h>
#include <formatnumeric.h>
#include <listingchangefanout.h>
#include <listingdatastore.h>
#include <simplelistingfieldenum.h>
#include <timezone.h>
#include <utilities.h>

#include <QLocale>

using F = SimpleListingFieldEnum;

BasicsModel::BasicsModel(ListingDatastore *store, ListingId id)
    : QObject(nullptr)
    , m_store(store)
    , m_listing(id)
{
    // The members are filled directly, without setters, because nothing can be connected to the
    // signals during construction.
    m_high = read(F::eHigh);
    m_low = read(F::eLow);
    m_open = read(F::eDayOpen);
    m_volume = read(F::eVolume);
    m_week52High = read(F::e52WeekHigh);
    m_avgVolume = read(F::e60ADV);
    m_mktCap = read(F::eMarketCapitalization);
    m_shares = read(F::eOutstandingShares);
    m_pe = read(F::ePERatio);
    m_eps = read(F::eEPS);
    m_float = read(F::eFloat);
    m_close = read(F::ePrevDayClose);
    m_halted = readHalted();

    // Only these eight figures follow the store live. The P/E ratio, EPS, float and previous close
    // change only through refreshValues(), that is, when a listing is set, or through a direct
    // call of their setters.
    m_liveSetters = {
        {F::eDayOpen, [this](const QVariant &value) { setOpen(value); }},
        {F::eHigh, [this](const QVariant &value) { setHigh(value); }},
        {F::e52WeekHigh, [this](const QVariant &value) { set52H(value); }},
        {F::eLow, [this](const QVariant &value) { setLow(value); }},
        {F::e60ADV, [this](const QVariant &value) { setAvgVolume(value); }},
        {F::eMarketCapitalization, [this](const QVariant &value) { setMktCap(value); }},
        {F::eOutstandingShares, [this](const QVariant &value) { setShares(value); }},
        {F::eVolume, [this](const QVariant &value) { setVolume(value); }},
    };
    // Registered last, when the values and the setter table are ready for the first batch.
    if (m_store)
        ListingChangeFanOut::of(m_store)->add(this, &BasicsModel::datastoreValuesChanged);
}

BasicsModel::~BasicsModel() = default;

QVariant BasicsModel::read(int field) const
{
    // Without a store every figure is an invalid QVariant, which the getters format as 0 and
    // readHalted() takes as false.
    return m_store ? m_store->getValue(m_listing, field, ListingDatastore::Today) : QVariant();
}

bool BasicsModel::readHalted() const
{
    return read(F::eHalted).toBool();
}

QString BasicsModel::priceText(const QVariant &value)
{
    // toFloat() returns 0 for a value that is missing or not numeric, so such a price shows as
    // zero.
    return FormatNumeric::movingDecimals(value.toFloat(), 2, 4, true, false);
}

QString BasicsModel::quantityText(const QVariant &value)
{
    // The conversion to float keeps about seven significant digits: 123456789 is passed on as
    // 123456792. Only the text is affected; the member keeps the full value.
    return Utilities::formatValue(value.toFloat());
}

void BasicsModel::setListingId(ListingId id)
{
    // The id changes before the refresh, because read() uses it for every field.
    m_listing = id;
    refreshValues();
}

void BasicsModel::refreshValues()
{
    setHigh(read(F::eHigh));
    setLow(read(F::eLow));
    setOpen(read(F::eDayOpen));
    setVolume(read(F::eVolume));
    set52H(read(F::e52WeekHigh));
    setAvgVolume(read(F::e60ADV));
    setMktCap(read(F::eMarketCapitalization));
    setShares(read(F::eOutstandingShares));
    setPe(read(F::ePERatio));
    setEps(read(F::eEPS));
    setFloat(read(F::eFloat));
    setClose(read(F::ePrevDayClose));
    // The event and the flag notify at every set (an event equal to the last
    // is news to the view); a switch clears or changes them only when it must.
    if (!m_event.isEmpty())
        setEvent(QString());
    if (!m_eventTime.isEmpty())
        setEventTime(QString());
    // Compared here because setHalted() itself always notifies.
    const bool halted = readHalted();
    if (halted != m_halted)
        setHalted(halted);
}

void BasicsModel::datastoreValuesChanged(const ListingId &id, const QList<int> &fields, const QList<QVariant> &values)
{
    // Batches for other listings come through the same fan-out and are dropped here.
    if (id != m_listing)
        return;
    for (const auto &setter : m_liveSetters) {
        // The two lists run in parallel. With fields eLow and eVolume and values 10.5 and 900,
        // eLow is found at 0 and sets 10.5, eVolume at 1 and sets 900. If the values held only
        // 10.5, position 1 would be out of range and the volume would stay as it was.
        const int position = fields.indexOf(setter.first);
        if (position >= 0 && position < values.size())
            setter.second(values.at(position));
    }
    // The batch only signals that the flag may have changed; its state is read from the store, and
    // the view is notified even if it is the same.
    if (fields.contains(F::eHalted))
        setHalted(readHalted());
}

void BasicsModel::eventReceived(const QDateTime &time, const QString &text)
{
    // An event equal to the last still reaches the view as a change.
    setEvent(QString());
    setEvent(text);
    // The local clock time shifted as a plain wall clock to New York's.
    const QDateTime local = time.toLocalTime();
    // Marked as UTC so that adding the offset is plain arithmetic, untouched by daylight saving
    // changes of the local zone. With an offset of -18000 seconds, 15:30 becomes 10:30 and 02:00
    // becomes 21:00 of the day before; only the time of day is shown.
    const QDateTime wallTime = QDateTime(local.date(), local.time(), Qt::UTC).addSecs(TimeZone::getOffset());
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    setEventTime(english.toString(wallTime.time(), DateTimeFormat::current().time));
}

void BasicsModel::setEvent(const QString &event)
{
    m_event = event;
    emit eventChanged();
}

void BasicsModel::setEventTime(const QString &eventTime)
{
    m_eventTime = eventTime;
    emit eventTimeChanged();
}

void BasicsModel::setHalted(bool halted)
{
    m_halted = halted;
    emit haltedChanged();
}

void BasicsModel::assign(QVariant &member, const QVariant &value, void (BasicsModel::*changed)())
{
    // Every notification makes the view read and lay out its text again: a
    // switch between listings of equal values, or a batch that repeats a
    // value, changes nothing shown.
    if (member == value && member.userType() == value.userType())
        return;
    // Stored before the signal, so a view that reads back from its handler gets the new value.
    member = value;
    emit (this->*changed)();
}

// The text is built anew at each call and returned as a string inside the QVariant, so callers
// cannot get the raw number from these getters.
QVariant BasicsModel::getHigh() const { return priceText(m_high); }
QVariant BasicsModel::getLow() const { return priceText(m_low); }
QVariant BasicsModel::getOpen() const { return priceText(m_open); }
QVariant BasicsModel::getVolume() const { return quantityText(m_volume); }
QVariant BasicsModel::get52H() const { return priceText(m_week52High); }
QVariant BasicsModel::getAvgVolume() const { return quantityText(m_avgVolume); }
QVariant BasicsModel::getMktCap() const { return quantityText(m_mktCap); }
QVariant BasicsModel::getShares() const { return quantityText(m_shares); }
QVariant BasicsModel::getPe() const { return quantityText(m_pe); }
QVariant BasicsModel::getEps() const { return priceText(m_eps); }
QVariant BasicsModel::getFloat() const { return quantityText(m_float); }
QVariant BasicsModel::getClose() const { return priceText(m_close); }

// Each setter pairs a member with the signal for it; a wrong pairing would compile, since all the
// signals have the same type, and leave the view showing old text.
void BasicsModel::setHigh(const QVariant &value) { assign(m_high, value, &BasicsModel::highChanged); }
void BasicsModel::setLow(const QVariant &value) { assign(m_low, value, &BasicsModel::lowChanged); }
void BasicsModel::setOpen(const QVariant &value) { assign(m_open, value, &BasicsModel::openChanged); }
void BasicsModel::setVolume(const QVariant &value) { assign(m_volume, value, &BasicsModel::volumeChanged); }
void BasicsModel::set52H(const QVariant &value) { assign(m_week52High, value, &BasicsModel::week52Changed); }
void BasicsModel::setAvgVolume(const QVariant &value) { assign(m_avgVolume, value, &BasicsModel::avgVolumeChanged); }
void BasicsModel::setMktCap(const QVariant &value) { assign(m_mktCap, value, &BasicsModel::mktCapChanged); }
void BasicsModel::setShares(const QVariant &value) { assign(m_shares, value, &BasicsModel::sharesChanged); }
void BasicsModel::setPe(const QVariant &value) { assign(m_pe, value, &BasicsModel::peChanged); }
void BasicsModel::setEps(const QVariant &value) { assign(m_eps, value, &BasicsModel::epsChanged); }
void BasicsModel::setFloat(const QVariant &value) { assign(m_float, value, &BasicsModel::floatChanged); }
void BasicsModel::setClose(const QVariant &value) { assign(m_close, value, &BasicsModel::closeChanged); }
