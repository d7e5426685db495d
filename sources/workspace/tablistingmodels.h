#pragma once

#include <booksummarymodel.h>
#include <listingid.h>

#include <QObject>
#include <QSharedPointer>

class BasicsModel;
class ChatController;
class CompanyProfileModel;
class EventsModel;
class KeyStatisticsModel;
class MainWindowBase;
class MarketDataProvider;
class NewsChatController;
class NewsModel;
class RelatedStocksModel;
class STimeSaleModel;
class SecFilingsModel;

// The models a tab keeps around its one listing: time and sales, news and
// filings, the company profile and key statistics, the listing's events and
// basics, the related stocks, both sides of the Level II book and the two
// chat views. One call moves them all to another listing. The tab publishes
// them to its QML context; they live as long as the tab. GUI thread only.
class TabListingModels : public QObject
{
    Q_OBJECT
public:
    // `tab` is the models' Qt parent, through this object.
    TabListingModels(MarketDataProvider *provider, MainWindowBase *window, ListingId listing, QObject *tab);
    ~TabListingModels() override;

    // The views that show only while their sub-window is open take the
    // listing when it opens; these say which are open now.
    struct OpenViews
    {
        bool timeSale = false;
        bool basics = false;
    };
    // Every model on the new listing, the events model replaced
    // (eventsModelChanged()) before the others move.
    void setListing(const ListingId &listing, OpenViews open);
    ListingId listing() const { return m_listing; }

    STimeSaleModel *timeSale() const { return m_timeSale; }
    NewsModel *news() const { return m_news; }
    SecFilingsModel *secFilings() const { return m_secFilings; }
    CompanyProfileModel *companyProfile() const { return m_companyProfile; }
    KeyStatisticsModel *keyStatisticsLeft() const { return m_keyStatisticsLeft; }
    KeyStatisticsModel *keyStatisticsRight() const { return m_keyStatisticsRight; }
    EventsModel *events() const { return m_events.data(); }
    RelatedStocksModel *related() const { return m_related; }
    BasicsModel *basics() const { return m_basics; }
    BookSummaryModel *bidSummary() { return &m_bidSummary; }
    BookSummaryModel *askSummary() { return &m_askSummary; }
    ChatController *chat() const { return m_chat; }
    NewsChatController *newsChat() const { return m_newsChat; }

public slots:
    // Relayed to every model that shows dates.
    void onDayTimeFormatChanged();

signals:
    void dayTimeFormatChanged();
    // The listing's events model took the place of the previous one.
    void eventsModelChanged(EventsModel *events);

private:
    void takeEventsModel();

    MarketDataProvider *m_provider;
    ListingId m_listing;
    BookSummaryModel m_bidSummary;
    BookSummaryModel m_askSummary;
    STimeSaleModel *m_timeSale = nullptr;
    NewsModel *m_news = nullptr;
    SecFilingsModel *m_secFilings = nullptr;
    CompanyProfileModel *m_companyProfile = nullptr;
    KeyStatisticsModel *m_keyStatisticsLeft = nullptr;
    KeyStatisticsModel *m_keyStatisticsRight = nullptr;
    // Shared with the events store, which may serve other tabs with it.
    QSharedPointer<EventsModel> m_events;
    RelatedStocksModel *m_related = nullptr;
    BasicsModel *m_basics = nullptr;
    ChatController *m_chat = nullptr;
    NewsChatController *m_newsChat = nullptr;
};
