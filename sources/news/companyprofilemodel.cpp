/*
 * Fetches the profile of one listing, completes it with fields from the listing store, and builds
 * the map address for the company. Setting a listing reads its symbol, raises the generation and
 * sends a request; the reply is taken only if listing and generation still match, and is then
 * merged and announced with one signal for all properties. The map functions work on whatever
 * profile is held at the time of the call.
 */
#include "companyprofilemodel.h"

#include "webviewloader.h"

#include <companyprofilerequest.h>
#include <listingdatastore.h>
#include <requestdispatcher.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <utilities.h>

#include <QCursor>
#include <QDebug>
#include <QGuiApplication>
#include <QHostAddress>
#include <QWidget>

const QString CompanyProfileModel::MAP_SEARCH_ADDRESS_KEY = QStringLiteral("mapSearchAddress");
const QString CompanyProfileModel::DEFAULT_MAP_SEARCH_ADDRESS = QStringLiteral("https://maps.google.com/maps");

CompanyProfileModel::CompanyProfileModel(RequestDispatcher *provider, const ListingId &id)
    : QObject(nullptr)
    , m_provider(provider)
{
    qRegisterMetaType<CompanyProfileData>("CompanyProfileData");
    qRegisterMetaType<MarketDataRequest::ErrorCode>("MarketDataRequest::ErrorCode");
    setListingId(id);
}

CompanyProfileModel::~CompanyProfileModel() = default;

void CompanyProfileModel::setListingId(const ListingId &id)
{
    m_listing = id;
    ListingDatastore *store = m_provider ? m_provider->listingDatastore() : nullptr;
    // Read before the request is made, because the request is built from the symbol. Without a
    // store the symbol is empty.
    m_symbol = store ? store->getValue(id, SimpleListingFieldEnum::eSymbol, ListingDatastore::Today).toString()
                     : QString();
    // Also raised when the same listing is set again, so a reply to the earlier request is dropped
    // although the listing matches.
    ++m_generation;
    sendRequest();
}

void CompanyProfileModel::sendRequest()
{
    // A reply for an earlier request is no longer awaited.
    m_awaitingReply = false;
    if (m_listing.isNull() || !m_provider)
        return;
    auto *request = new CompanyProfileRequest(m_symbol, nullptr);
    const ListingId listing = m_listing;
    const quint64 generation = m_generation;
    connect(request, &CompanyProfileRequest::companyProfileData, this,
            [this, listing, generation](const CompanyProfileData &data, MarketDataRequest::ErrorCode errorCode) {
                if (listing != m_listing || generation != m_generation) {
                    qDebug() << "A company profile for a listing no longer shown was dropped.";
                    return;
                }
                // Cleared first, so that anything reacting to dataChanged already finds the reply
                // no longer awaited.
                m_awaitingReply = false;
                onCompanyProfileData(data, errorCode);
            });
    m_awaitingReply = true;
    m_provider->sendRequest(request);
    // The previous company's details are blanked at once instead of standing under the new listing
    // until the reply comes.
    m_profile = CompanyProfileData();
    emit dataChanged();
}

void CompanyProfileModel::onCompanyProfileData(CompanyProfileData data, MarketDataRequest::ErrorCode errorCode)
{
    // After a failed request the profile stays blank, and no further change is announced.
    if (errorCode != MarketDataRequest::NoError)
        return;
    m_profile = data;
    ListingDatastore *store = m_provider ? m_provider->listingDatastore() : nullptr;
    auto text = [&](int field) {
        return store ? store->getValue(m_listing, field, ListingDatastore::Today).toString() : QString();
    };
    // These five fields come from the store and replace whatever the reply held in them, even when
    // the store's text is empty.
    m_profile.symbol = m_symbol;
    m_profile.marketName = text(SimpleListingFieldEnum::eMarket);
    m_profile.companyName = text(SimpleListingFieldEnum::eCompanyName);
    m_profile.industry = text(SimpleListingFieldEnum::eIndustry);
    m_profile.subindustry = text(SimpleListingFieldEnum::eSubIndustry);
    emit dataChanged();
}

QString CompanyProfileModel::getDisplayName() const
{
    // Name "A" with market "B" reads "A [B]"; without a market the brackets are left out.
    if (m_profile.marketName.isEmpty())
        return m_profile.companyName;
    return m_profile.companyName + QStringLiteral(" [") + m_profile.marketName + QLatin1Char(']');
}

// Override cursors form a stack: the hand pushes one and the arrow pops it. Each hand must
// therefore be followed by one arrow, or the hand stays on for the whole application. Other shapes
// are ignored.
void CompanyProfileModel::setItemCursor(QString shape)
{
    if (shape == QLatin1String("PointingHandCursor"))
        QGuiApplication::setOverrideCursor(QCursor(Qt::PointingHandCursor));
    else if (shape == QLatin1String("ArrowCursor"))
        QGuiApplication::restoreOverrideCursor();
}

QString CompanyProfileModel::mapQuery() const
{
    // Empty parts keep their separators: with no address, city "Paris" and country "France" give
    // ", Paris, France".
    return QStringList{m_profile.address, m_profile.city, m_profile.country}.join(QStringLiteral(", ")).simplified();
}

QUrl CompanyProfileModel::mapSearchAddress()
{
    // Asked by the profile view's bindings on every listing switch: the kept
    // value, not the settings file read again.
    const QString text = Settings::cachedValue(Utilities::getMainSettingsFilePath(), MAP_SEARCH_ADDRESS_KEY,
                                               DEFAULT_MAP_SEARCH_ADDRESS)
                             .toString()
                             .trimmed();
    if (text.isEmpty())
        return QUrl();
    const QUrl address(text, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    // Parses literal addresses only. A host name gives a null address, which is why "localhost" is
    // compared as text.
    const QHostAddress host(address.host());
    const bool loopback = address.host() == QLatin1String("localhost") || (!host.isNull() && host.isLoopback());
    if (address.isValid() && !address.host().isEmpty()
        && (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && loopback)))
        return address;
    qWarning().noquote() << QStringLiteral("The map search address \"%1\" is neither https nor on this machine; "
                                           "no map is offered.")
                                .arg(text);
    return QUrl();
}

QUrl CompanyProfileModel::mapUrl() const
{
    QUrl address = mapSearchAddress();
    const QString query = mapQuery();
    // The three parts are tested rather than the query, which is never empty: its commas remain
    // even when all parts are.
    if (!address.isValid() || (m_profile.address.isEmpty() && m_profile.city.isEmpty() && m_profile.country.isEmpty()))
        return QUrl();
    // Every character but the unreserved ones encoded: an address holding
    // "&" or "#" stays one query item.
    const QString existing = address.query(QUrl::FullyEncoded);
    const QString item = QStringLiteral("q=") + QString::fromLatin1(QUrl::toPercentEncoding(query));
    // A query already in the setting is kept and the search added to it: "z=5" with "1 Main St,
    // Paris, France" becomes "z=5&q=1%20Main%20St%2C%20Paris%2C%20France". Strict mode takes the
    // encoded text as it is.
    address.setQuery(existing.isEmpty() ? item : existing + QLatin1Char('&') + item, QUrl::StrictMode);
    return address;
}

void CompanyProfileModel::openMapView()
{
    const QUrl url = mapUrl();
    if (url.isEmpty())
        return;
    QWidget *window = WebViewLoader::createMapWindow(url);
    if (window)
        window->show();
}
