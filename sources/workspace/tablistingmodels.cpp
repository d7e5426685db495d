/*
 * Builds one set of models around a listing and moves them together when the tab switches to
 * another. The constructor creates and connects them; setListing() stores the new listing, swaps
 * the events model, then passes m_listing to the others, to basics and time and sales only while
 * those are open. Apart from the events model, each object stays the same over a switch, so a
 * pointer taken from its getter still holds afterwards.
 */
#include "tablistingmodels.h"

#include <basicsmodel.h>
#include <chatcontroller.h>
#include <companyprofilemodel.h>
#include <eventsdatabase.h>
#include <eventsmodel.h>
#include <keystatisticsmodel.h>
#include <mainwindowbase.h>
#include <marketdataprovider.h>
#include <newschatcontroller.h>
#include <newsmodel.h>
#include <relatedstocksmodel.h>
#include <secfilingsmodel.h>
#include <stimesalemodel.h>

TabListingModels::TabListingModels(MarketDataProvider *provider, MainWindowBase *window, ListingId listing,
                                   QObject *tab)
    : QObject(tab)
    , m_provider(provider)
    , m_listing(listing)
    // The book models keep a reference to the listing they follow.
    , m_bidSummary(provider, m_listing, true)
    , m_askSummary(provider, m_listing, false)
{
    m_timeSale = new STimeSaleModel(provider, this);
    m_news = new NewsModel(provider, provider->newsDatastore(), window, this);
    m_secFilings = new SecFilingsModel(provider, window, this);
    m_companyProfile = new CompanyProfileModel(provider, m_listing);
    // The two columns read one reply: they take the listing together.
    m_keyStatisticsLeft = new KeyStatisticsModel(provider, ListingId(), 0, this);
    m_keyStatisticsRight = new KeyStatisticsModel(provider, ListingId(), 1, this);
    KeyStatisticsModel::setListingIdOfColumns(m_listing, {m_keyStatisticsLeft, m_keyStatisticsRight});

    m_basics = new BasicsModel(provider->listingDatastore(), m_listing);
    m_events = provider->eventsDatabase()->getModelForListing(m_listing);

    m_related = new RelatedStocksModel(provider->listingDatastore(), this);
    m_related->setLIsting(m_listing);

    connect(this, &TabListingModels::dayTimeFormatChanged, m_keyStatisticsLeft,
            &KeyStatisticsModel::onDayTimeFormatChanged);
    connect(this, &TabListingModels::dayTimeFormatChanged, m_keyStatisticsRight,
            &KeyStatisticsModel::onDayTimeFormatChanged);
    connect(this, &TabListingModels::dayTimeFormatChanged, m_news, &NewsModel::dayTimeFormatChanged);
    connect(this, &TabListingModels::dayTimeFormatChanged, m_secFilings, &SecFilingsModel::dayTimeFormatChanged);
    // These two ties hang on the current events model, so takeEventsModel() makes them again for
    // each new one; a tie added here is needed there as well.
    connect(this, &TabListingModels::dayTimeFormatChanged, m_events.data(), &EventsModel::dayTimeFormatChanged);
    connect(m_events.data(), &EventsModel::newEventReceived, m_basics, &BasicsModel::eventReceived);

    m_chat = new ChatController(provider, this);
    m_newsChat = new NewsChatController(provider, this);
    // Without the listing the news chat has nothing to follow.
    m_chat->setListingId(m_listing);
    m_newsChat->setListingId(m_listing);
}

TabListingModels::~TabListingModels()
{
    // The company profile and basics models were given no parent, so they go only here. Deleting a
    // child takes it off its parent's list, so the parented ones are not deleted twice.
    delete m_timeSale;
    delete m_news;
    delete m_secFilings;
    delete m_basics;
    delete m_companyProfile;
    delete m_keyStatisticsLeft;
    delete m_keyStatisticsRight;
    delete m_chat;
    delete m_newsChat;
}

void TabListingModels::onDayTimeFormatChanged()
{
    emit dayTimeFormatChanged();
}

void TabListingModels::takeEventsModel()
{
    // The old events model may serve other tabs: only its ties to this tab go.
    if (m_events) {
        disconnect(m_events.data(), nullptr, m_basics, nullptr);
        disconnect(this, nullptr, m_events.data(), nullptr);
    }
    // The old ties are cut before this: should the store return the same model again, each
    // connection still exists once and no signal arrives twice.
    m_events = m_provider->eventsDatabase()->getModelForListing(m_listing);
    connect(this, &TabListingModels::dayTimeFormatChanged, m_events.data(), &EventsModel::dayTimeFormatChanged);
    connect(m_events.data(), &EventsModel::newEventReceived, m_basics, &BasicsModel::eventReceived);
    emit eventsModelChanged(m_events.data());
}

void TabListingModels::setListing(const ListingId &listing, OpenViews open)
{
    // Stored first: takeEventsModel() looks up the model by m_listing, and the book models, which
    // refer to it, see the new listing from here on.
    m_listing = listing;
    takeEventsModel();

    // The answers a switch's frame waits for are asked for first.
    if (open.basics)
        m_basics->setListingId(m_listing);
    m_companyProfile->setListingId(m_listing);
    KeyStatisticsModel::setListingIdOfColumns(m_listing, {m_keyStatisticsLeft, m_keyStatisticsRight});
    // With timeSale false and basics true, a switch from A to B moves basics to B and leaves time
    // and sales on A.
    if (open.timeSale)
        m_timeSale->setListingId(m_listing);
    m_news->setListingId(m_listing);
    m_secFilings->setListingId(m_listing);
    m_related->setLIsting(m_listing);
    m_bidSummary.setListingId(m_listing);
    m_askSummary.setListingId(m_listing);
    m_chat->setListingId(m_listing);
    m_newsChat->setListingId(m_listing);
}
