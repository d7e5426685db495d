/*
 * Turns date-window requests into rows, in a loop between sendRequest() and
 * onFilingsDataReceived(). A reply with filings appends them and leaves the next step to the view
 * through checkForMore; a reply without any widens the window and asks again by itself. The last
 * row's date fixes where the next window ends, so the rows are also the record of how far back the
 * fetching has come. m_generation and m_pending decide whether an answer still counts, and
 * m_requestWaiting holds a request back while the filings are out of sight.
 */
#include "secfilingsmodel.h"

#include <datetimeformat.h>
#include <listingdatastore.h>
#include <requestdispatcher.h>
#include <secfilingsrequest.h>
#include <simplelistingfieldenum.h>
#include <timezone.h>
#include <uiconstants.h>

#include <QCursor>
#include <QDebug>
#include <QGuiApplication>

#include <algorithm>
#include <memory>

SecFilingsModel::SecFilingsModel(RequestDispatcher *provider, MainWindowBase *window, QObject *parent)
    : QAbstractListModel(parent)
    , m_provider(provider)
    , m_window(window)
{
    qRegisterMetaType<SecFilingsData>("SecFilingsData");
    qRegisterMetaType<MarketDataRequest::ErrorCode>("MarketDataRequest::ErrorCode");
    checkDayTimeFormat();
    setCheckForMore(true);
}

SecFilingsModel::~SecFilingsModel() = default;

int SecFilingsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant SecFilingsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return QVariant();
    const SecFilingsItem &item = m_rows.at(index.row());
    const QString date = item.getDate().isValid() ? item.getDate().toString(m_dateFormat) : QString();
    switch (role) {
    case DateRole:
        return item.getDate().isValid() ? date : QStringLiteral("-");
    case TypeRole:
        return item.getType();
    case DateTypeRole:
        // With a valid date this gives two lines, the date above the form. Without one the form
        // stands alone, and no dash is shown as DateRole does.
        return item.getDate().isValid() ? date + QLatin1Char('\n') + item.getType() : item.getType();
    case GroupRole:
        return item.getGroup();
    case DescriptionRole:
        return item.getDescription();
    case HtmlRole:
        return item.getHTML();
    case DocRole:
        return item.getDOC();
    case PdfRole:
        return item.getPDF();
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> SecFilingsModel::roleNames() const
{
    return {
        {DateRole, "date"},   {TypeRole, "type"}, {DateTypeRole, "datetype"}, {GroupRole, "group"},
        {DescriptionRole, "description"},          {HtmlRole, "html"},         {DocRole, "doc"},
        {PdfRole, "pdf"},
    };
}

void SecFilingsModel::setCheckForMore(bool checkForMore)
{
    m_checkForMore = checkForMore;
    emit checkForMoreChanged();
}

// Notifies only when loading really flips: replacing one request by another, as a widened window
// does, stays silent.
void SecFilingsModel::setPending(QObject *request)
{
    const bool wasLoading = isLoading();
    m_pending = request;
    if (wasLoading != isLoading())
        emit loadingChanged();
}

void SecFilingsModel::checkDayTimeFormat()
{
    m_dateFormat = DateTimeFormat::current().date;
}

// The format is part of the text data() returns, so views have to read every row again although no
// row moved.
void SecFilingsModel::dayTimeFormatChanged()
{
    emit layoutAboutToBeChanged();
    checkDayTimeFormat();
    emit layoutChanged();
}

void SecFilingsModel::setListingId(const ListingId &listingId)
{
    m_listing = listingId;
    ListingDatastore *store = m_provider ? m_provider->listingDatastore() : nullptr;
    m_symbol = store ? store->getValue(listingId, SimpleListingFieldEnum::eSymbol, ListingDatastore::Today).toString()
                     : QString();
    // What is still out belongs to the listing left.
    ++m_generation;
    // The old request is not aborted, only forgotten: its handlers still run, but find the
    // generation changed and leave the new listing's state alone.
    setPending(nullptr);
    clearData();
    setCheckForMore(true);
    requestWhenInSight();
}

void SecFilingsModel::setInSight(bool inSight)
{
    if (inSight == m_inSight)
        return;
    m_inSight = inSight;
    emit inSightChanged();
    // Coming into sight alone sends nothing; a request goes out only if one was held back
    // meanwhile.
    if (m_inSight && m_requestWaiting)
        sendRequest();
}

void SecFilingsModel::requestWhenInSight()
{
    // Out of sight each switch would ask for, parse and hold filings nobody
    // reads; the view asks when it shows them.
    m_requestWaiting = !m_inSight;
    if (!m_requestWaiting)
        sendRequest();
}

void SecFilingsModel::sendRequest()
{
    // Cleared before the early return, so a tab without a listing leaves nothing waiting for the
    // next time in sight.
    m_requestWaiting = false;
    if (m_listing.isNull() || m_symbol == NEW_TAB_TITLE || !m_provider)
        return;
    // The next window ends the day before the last row. With a last row of 10 March and a 5-day
    // window it runs from 4 to 9 March.
    const QDate last = m_rows.isEmpty() ? TimeZone::currentMarketWallTime().date()
                                        : m_rows.last().getDate().addDays(-1);
    const QDate first = last.addDays(-m_windowDays);
    // Turned off while the request is out, so a view that follows the flag does not ask for the
    // same window twice.
    setCheckForMore(false);

    auto *request = new SecFilingsRequest(m_symbol, first, last, nullptr);
    const ListingId listing = m_listing;
    // The listing alone is not enough: after switching from A to B and back to A, a late reply to
    // the first request would match the listing, but not the generation.
    const quint64 generation = m_generation;
    // Shared by both handlers, since destroyed also comes after a normal reply and must not report
    // that one as failed.
    auto answered = std::make_shared<bool>(false);
    connect(request, &SecFilingsRequest::filingsDataReceived, this,
            [this, request, listing, generation, answered](const SecFilingsData &data,
                                                           MarketDataRequest::ErrorCode code) {
                *answered = true;
                if (listing != m_listing || generation != m_generation) {
                    qDebug() << "SEC filings for a listing no longer shown were dropped.";
                    return;
                }
                onFilingsDataReceived(data, code);
                // A wider window may already be out in its place.
                if (m_pending == request)
                    setPending(nullptr);
            });
    // The object is already being destroyed here, so its pointer is only compared, never followed.
    connect(request, &QObject::destroyed, this, [this, request, listing, generation, answered] {
        if (*answered || listing != m_listing || generation != m_generation || request != m_pending)
            return;
        // A failed request reports nothing: without this the view could
        // never ask again.
        qWarning() << "An SEC filings request ended without a reply.";
        setPending(nullptr);
        setCheckForMore(true);
        emit requestFailed();
    });
    // Set before sending, so that a request ending inside sendRequest() is already recognised as
    // the current one.
    setPending(request);
    m_provider->sendRequest(request);
}

void SecFilingsModel::onFilingsDataReceived(const SecFilingsData &data, MarketDataRequest::ErrorCode code)
{
    // The lists are parallel; the shortest one sets the count, so no index runs past an end.
    const int count = std::min({data.dates.size(), data.types.size(), data.groups.size(), data.descriptions.size(),
                                data.htmlLinks.size(), data.docLinks.size(), data.pdfLinks.size()});
    if (code == MarketDataRequest::NoError && count > 0) {
        // Filings were found, so the next, older window starts narrow again.
        m_windowDays = FIRST_WINDOW_DAYS;
        setCheckForMore(true);
        for (int i = 0; i < count; ++i) {
            addSecFilings(SecFilingsItem(data.dates.at(i), data.types.at(i), data.groups.at(i),
                                         data.descriptions.at(i), data.htmlLinks.at(i), data.docLinks.at(i),
                                         data.pdfLinks.at(i)));
        }
    } else if (m_windowDays > LONGEST_WINDOW_DAYS) {
        setCheckForMore(false);
    } else {
        // Empty replies widen the window from 5 to 15, 45, 135 and 405 days. As no row was added,
        // each still ends on the same day. 405 is past the limit, so an empty reply to that one
        // stops the search.
        m_windowDays *= 3;
        requestWhenInSight();
    }
    // One notice for the lot: a view takes it as one per row.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(m_rows.size() - 1));
}

void SecFilingsModel::addSecFilings(const SecFilingsItem &item)
{
    // Rows are added at the end, so an older window continues below the filings already shown.
    beginInsertRows(QModelIndex(), m_rows.size(), m_rows.size());
    m_rows.append(item);
    endInsertRows();
}

void SecFilingsModel::clearData()
{
    // An empty list would announce the removal of rows 0 to -1, which is no valid range.
    if (m_rows.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, m_rows.size() - 1);
    m_rows.clear();
    endRemoveRows();
}

// Override cursors form a stack: each hand cursor set needs one arrow call to take it off again.
// Other shapes are ignored.
void SecFilingsModel::setItemCursor(QString shape)
{
    if (shape == QLatin1String("PointingHandCursor"))
        QGuiApplication::setOverrideCursor(QCursor(Qt::PointingHandCursor));
    else if (shape == QLatin1String("ArrowCursor"))
        QGuiApplication::restoreOverrideCursor();
}
