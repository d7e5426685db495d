/*
 * Produces the texts for one listing from two sources: the values copied from a hovered bar, or
 * the listing store when no bar is hovered. A valid m_hoverTime is the switch between them, so
 * hover() decides what timeText() and the texts built on prevText() return until the next hover()
 * or clearHover(). Bid, ask and halted state run on a separate path: loadQuote() takes a starting
 * point from the store, applyValue() updates it field by field, and hovering has no effect on
 * them.
 */
#include "chartreadout.h"

#include "chartbarseries.h"
#include "timeline.h"

#include <listingdatastore.h>
#include <listingfieldids.h>
#include <marketdata.h>
#include <requestdispatcher.h>
#include <technicalconstants.h>
#include <timezone.h>
#include <utilities.h>

#include <QLocale>

namespace {

QString numberText(float value)
{
    return QLocale().toString(double(value), 'g', 6);
}

} // namespace

// True means that a store was there, not that it held the values: a field that is missing or does
// not convert to a number comes out of toFloat() as 0.
bool ChartReadout::prevDay(const RequestDispatcher *provider, const ListingId &id, float &open, float &close,
                           float &high, float &low, float &volume, float &bid, float &ask)
{
    ListingDatastore *store = provider ? provider->listingDatastore() : nullptr;
    if (!store)
        return false;
    open = store->getValue(id, ListingFieldIds::ePrevDayOpen, ListingDatastore::Today).toFloat();
    close = store->getValue(id, ListingFieldIds::ePrevDayClose, ListingDatastore::Today).toFloat();
    high = store->getValue(id, ListingFieldIds::eHigh, ListingDatastore::PreviousDay).toFloat();
    low = store->getValue(id, ListingFieldIds::eLow, ListingDatastore::PreviousDay).toFloat();
    volume = store->getValue(id, ListingFieldIds::eVolume, ListingDatastore::PreviousDay).toFloat();
    bid = store->getValue(id, ListingFieldIds::eBid, ListingDatastore::PreviousDay).toFloat();
    ask = store->getValue(id, ListingFieldIds::eAsk, ListingDatastore::PreviousDay).toFloat();
    return true;
}

// x counts bars from the first one on screen, and offset is that bar's index in the series. With
// offset 100, x = 3.7 falls in the fourth visible bar and reads index 103.
void ChartReadout::hover(float x, size_t bars, int offset, const ChartBarSeries &shown, const Timeline &timeline)
{
    // Cleared before the range check, so that a mouse outside the bars ends the hover instead of
    // leaving the last bar's texts up.
    m_hoverTime = QDateTime();
    // Written as a negated range so that a NaN x, for which both comparisons are false, is turned
    // away too.
    if (!(x >= 0 && x < float(bars)))
        return;
    m_hoverTime = MarketData::marketDateTime(timeline.modelToTime(x));
    const size_t i = size_t(offset) + size_t(x);
    // The visible range may reach past the end of the series, so the index is checked before the
    // arrays are read.
    if (i < shown.size()) {
        m_hoverOpen = shown.open[i];
        m_hoverClose = shown.close[i];
        m_hoverHigh = shown.high[i];
        m_hoverLow = shown.low[i];
        m_hoverVolume = shown.volume[i];
    }
}

bool ChartReadout::hovering() const
{
    return m_hoverTime.isValid();
}

// Replaces the whole quote state. Without a store everything is reset, so that the quote of a
// listing loaded earlier does not stay on display.
void ChartReadout::loadQuote(const RequestDispatcher *provider, const ListingId &id)
{
    ListingDatastore *store = provider ? provider->listingDatastore() : nullptr;
    if (!store) {
        m_halted = false;
        m_ask = m_bid = 0;
        m_askValid = m_bidValid = false;
        return;
    }
    const QVariant ask = store->getValue(id, ListingFieldIds::eAsk, ListingDatastore::Today);
    const QVariant bid = store->getValue(id, ListingFieldIds::eBid, ListingDatastore::Today);
    m_halted = store->getValue(id, ListingFieldIds::eHalted, ListingDatastore::Today).toBool();
    m_ask = ask.toFloat();
    m_bid = bid.toFloat();
    // Validity is kept apart from the number because toFloat() gives 0 for a missing value: a
    // stored 0 shows as "0", a missing one as an empty text.
    m_askValid = ask.isValid() && !ask.isNull();
    m_bidValid = bid.isValid() && !bid.isNull();
}

// The result tells the caller which text to refresh. A halted update is stored but returns
// NoChange, so a caller interested in it has to look at halted() itself.
ChartReadout::Change ChartReadout::applyValue(int field, const QVariant &value)
{
    switch (field) {
    case ListingFieldIds::eHalted:
        m_halted = value.toBool();
        return NoChange;
    case ListingFieldIds::eAsk:
        m_ask = value.toFloat();
        // A live value makes the side valid even when loadQuote() found none, so the text appears
        // with the first quote.
        m_askValid = true;
        return AskChanged;
    case ListingFieldIds::eBid:
        m_bid = value.toFloat();
        m_bidValid = true;
        return BidChanged;
    default:
        return NoChange;
    }
}

bool ChartReadout::halted() const
{
    return m_halted;
}

QString ChartReadout::timeText(int resolutionId, const RequestDispatcher *provider) const
{
    if (m_hoverTime.isValid())
        return m_hoverTime.toString(resolutionId <= 3 ? QStringLiteral("hh:mm:ss") : QStringLiteral("yyyy.MM.dd"));
    // The trading day before the one today's data belongs to, named in
    // English whatever the system locale. That day turns at the pre-market
    // start, not at New York midnight, and a weekend or a holiday keeps the
    // last session's data: from midnight to 04:00, and on a closed day, the
    // calendar date would name the day of today's data, one day late.
    const QDateTime wall = MarketData::marketDateTime(TimeZone::currentMSecsSinceEpoch());
    QDate day = wall.date();
    // At 02:00 on a Tuesday the day counted from is still Monday, and the text names the Friday
    // before it, if neither is a holiday.
    if (wall.time() < PRE_MARKET_START_TIME)
        day = day.addDays(-1);
    // Steps back from date to the nearest day the market was open, date itself included. The limit
    // of 366 steps ends the loop even if the provider reports every day closed; without a provider
    // the date comes back unchanged.
    const auto lastOpenDayFrom = [provider](QDate date) {
        for (int m = 0; provider && provider->isMarketClosed(date) && m < 366; ++m)
            date = date.addDays(-1);
        return date;
    };
    // The inner call finds the day today's data belongs to, the outer one the open day before
    // that. On a Sunday the inner call gives Friday, one day less is Thursday, and Thursday is the
    // result unless it was a holiday.
    const QDate previous = lastOpenDayFrom(lastOpenDayFrom(day).addDays(-1));
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(previous, QStringLiteral("ddd MMM d, yyyy"));
}

// Shared by the five bar texts. A hovered bar is answered from hoverValue without touching the
// store; otherwise the previous day is read anew at each call, and the text is empty when there is
// no store.
QString ChartReadout::prevText(PrevValue which, float hoverValue, const RequestDispatcher *provider,
                              const ListingId &id) const
{
    if (m_hoverTime.isValid())
        return which == PrevVolume ? Utilities::stringFromNumber(hoverValue) : numberText(hoverValue);
    // PrevValue indexes this array, so its order must match prevDay()'s output parameters: open 0,
    // close 1, high 2, low 3, volume 4. Slots 5 and 6 only take the bid and ask, which no
    // PrevValue names.
    float values[7] = {};
    if (!prevDay(provider, id, values[0], values[1], values[2], values[3], values[4], values[5], values[6]))
        return QString();
    return which == PrevVolume ? Utilities::stringFromNumber(values[which]) : numberText(values[which]);
}

// The hover member is handed over even when no bar is hovered; prevText() ignores it then. The
// four methods below work the same way.
QString ChartReadout::openText(const RequestDispatcher *provider, const ListingId &id) const
{
    return prevText(PrevOpen, m_hoverOpen, provider, id);
}

QString ChartReadout::closeText(const RequestDispatcher *provider, const ListingId &id) const
{
    return prevText(PrevClose, m_hoverClose, provider, id);
}

QString ChartReadout::highText(const RequestDispatcher *provider, const ListingId &id) const
{
    return prevText(PrevHigh, m_hoverHigh, provider, id);
}

QString ChartReadout::lowText(const RequestDispatcher *provider, const ListingId &id) const
{
    return prevText(PrevLow, m_hoverLow, provider, id);
}

QString ChartReadout::volumeText(const RequestDispatcher *provider, const ListingId &id) const
{
    return prevText(PrevVolume, m_hoverVolume, provider, id);
}

QString ChartReadout::askText() const
{
    return m_askValid ? numberText(m_ask) : QString();
}

QString ChartReadout::bidText() const
{
    return m_bidValid ? numberText(m_bid) : QString();
}
