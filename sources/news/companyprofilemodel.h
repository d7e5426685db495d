#pragma once

#include <companyprofiledata.h>
#include <listingid.h>
#include <marketdatarequest.h>

#include <QObject>
#include <QString>
#include <QUrl>

class RequestDispatcher;

// The company profile of a tab's listing ("companyProfile"): name and market,
// address and contacts, sector and industry, staff and description. The
// profile comes from the web service; the name, market, symbol, industry and
// sub-industry from the listing store. The company's address can be opened on
// a map, at the map service the "mapSearchAddress" setting names.
//
// A reply that comes after the listing changed is dropped. GUI thread only.
class CompanyProfileModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString displayName READ getDisplayName NOTIFY dataChanged)
    Q_PROPERTY(QString companyName READ getCompanyName NOTIFY dataChanged)
    Q_PROPERTY(QString marketName READ getMarketName NOTIFY dataChanged)
    Q_PROPERTY(QString symbol READ getSymbol NOTIFY dataChanged)
    Q_PROPERTY(QString address READ getAddress NOTIFY dataChanged)
    Q_PROPERTY(QString city READ getCity NOTIFY dataChanged)
    Q_PROPERTY(QString state READ getState NOTIFY dataChanged)
    Q_PROPERTY(QString country READ getCountry NOTIFY dataChanged)
    Q_PROPERTY(QString telephone READ getTelephone NOTIFY dataChanged)
    Q_PROPERTY(QString website READ getWebsite NOTIFY dataChanged)
    Q_PROPERTY(QString email READ getEmail NOTIFY dataChanged)
    Q_PROPERTY(QString sector READ getSector NOTIFY dataChanged)
    Q_PROPERTY(QString industry READ getIndustry NOTIFY dataChanged)
    Q_PROPERTY(QString subindustry READ getSubindustry NOTIFY dataChanged)
    Q_PROPERTY(QString employees READ getEmployees NOTIFY dataChanged)
    Q_PROPERTY(QString description READ getDescription NOTIFY dataChanged)
    Q_PROPERTY(QString postalCode READ getPostalCode NOTIFY dataChanged)
    Q_PROPERTY(bool isProfileAvailable READ getProfileAvailable NOTIFY dataChanged)
    // Whether a map service is configured: without one the view offers no map.
    Q_PROPERTY(bool mapAvailable READ isMapAvailable CONSTANT)
public:
    // Main-settings key of the map service's search address: an https
    // address, or an http one on this machine. Empty: no map.
    static const QString MAP_SEARCH_ADDRESS_KEY;
    static const QString DEFAULT_MAP_SEARCH_ADDRESS;

    CompanyProfileModel(RequestDispatcher *provider, const ListingId &id);
    ~CompanyProfileModel() override;

    void setListingId(const ListingId &id);
    ListingId listingId() const { return m_listing; }
    void sendRequest();
    // A request for the listing is on its way: no reply, nor its failure, yet.
    bool awaitingReply() const { return m_awaitingReply; }

    QString getDisplayName() const;
    QString getCompanyName() const { return m_profile.companyName; }
    QString getMarketName() const { return m_profile.marketName; }
    QString getSymbol() const { return m_profile.symbol; }
    QString getAddress() const { return m_profile.address; }
    QString getCity() const { return m_profile.city; }
    QString getState() const { return m_profile.stateName; }
    QString getCountry() const { return m_profile.country; }
    QString getTelephone() const { return m_profile.telephone; }
    QString getWebsite() const { return m_profile.website; }
    QString getEmail() const { return m_profile.email; }
    QString getSector() const { return m_profile.sector; }
    QString getIndustry() const { return m_profile.industry; }
    QString getSubindustry() const { return m_profile.subindustry; }
    QString getEmployees() const { return m_profile.employees; }
    QString getDescription() const { return m_profile.description; }
    QString getPostalCode() const { return m_profile.postalCode; }
    bool getProfileAvailable() const { return !m_listing.isNull(); }
    bool isMapAvailable() const { return mapSearchAddress().isValid(); }

    Q_INVOKABLE void setItemCursor(QString shape);
    Q_INVOKABLE void openMapView();

    // The text the map is searched for: address, city and country.
    QString mapQuery() const;
    // The map service's address for the company, empty without a query or
    // without a map service.
    QUrl mapUrl() const;
    // The configured map service; invalid (logged) when the setting is empty
    // or names an address that is neither https nor http on this machine.
    static QUrl mapSearchAddress();

signals:
    void dataChanged();

private slots:
    void onCompanyProfileData(CompanyProfileData data, MarketDataRequest::ErrorCode errorCode);

private:
    CompanyProfileData m_profile;
    ListingId m_listing;
    QString m_symbol;
    RequestDispatcher *m_provider = nullptr;
    quint64 m_generation = 0;
    bool m_awaitingReply = false;
};
