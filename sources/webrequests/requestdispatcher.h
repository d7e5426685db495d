#pragma once

#include <QHash>

class ListingDatastore;
struct FieldInfo;
class MarketDataRequest;
class QDate;

// How requests and compound requests reach the data layer without depending
// on it. MarketDataProvider implements it.
class RequestDispatcher
{
public:
    virtual ~RequestDispatcher() = default;

    // Takes ownership of a request it sends; a request without a route is
    // neither sent nor taken.
    virtual void sendRequest(MarketDataRequest *request) = 0;
    virtual ListingDatastore *listingDatastore() const = 0;
    virtual bool isMarketClosed(const QDate &date) const = 0;

    // The vendor's field code (the Level I wire code) -> the listing field it
    // fills. Readers only look codes up. A dispatcher without a Level I feed
    // has no map (nullptr), and every code reads as unknown.
    virtual const QHash<int, FieldInfo> *getQMFieldTranslationMap() const { return nullptr; }
};
