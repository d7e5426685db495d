#include "newsupdater.h"

#include "newsdatastore.h"
#include "newsstorylink.h"

#include <newscacherequest.h>
#include <requestdispatcher.h>
#include <timezone.h>

#include <QDebug>
#include <QLocale>

#include <algorithm>

NewsUpdater::NewsUpdater(RequestDispatcher *provider, NewsDatastore *store)
    : QObject(store)
    , m_provider(provider)
    , m_store(store)
    , m_timer(this)
{
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    qRegisterMetaType<NewsData2>("NewsData2");
    qRegisterMetaType<MarketDataRequest::ErrorCode>("MarketDataRequest::ErrorCode");
    connect(&m_timer, SIGNAL(timeout()), this, SLOT(update()));
}

void NewsUpdater::start()
{
    m_timer.start(POLL_INTERVAL_MS);
    update();
}

void NewsUpdater::update()
{
    if (m_requestPending)
        return;
    qDebug().noquote() << QStringLiteral("Update news with id: ") + QString::number(m_lastId);
    sendCacheRequest();
}

void NewsUpdater::sendCacheRequest()
{
    if (!m_provider)
        return;
    m_requestPending = true;
    auto *request = new NewsCacheRequest(m_lastId, nullptr);
    m_request = request;
    connect(request, &NewsCacheRequest::newsDataReceived, this, &NewsUpdater::onNewsDataReceived);
    connect(request, &QObject::destroyed, this, &NewsUpdater::onRequestDestroyed);
    m_provider->sendRequest(request);
}

void NewsUpdater::onRequestDestroyed(QObject *request)
{
    // A request the data layer dropped without a reply (it was torn down, or
    // the request aborted) would otherwise hold every later tick off.
    if (request != m_request)
        return;
    m_request = nullptr;
    if (m_requestPending) {
        qWarning() << "News cache request ended without a reply; polling goes on at the next tick.";
        m_requestPending = false;
    }
}

void NewsUpdater::onNewsDataReceived(NewsData2 data, MarketDataRequest::ErrorCode errorCode)
{
    // By the New York wall clock; items of that one date are left out, today's
    // and older ones are handed over.
    const QDate marketYesterday = TimeZone::currentMarketWallTime().date().addDays(-1);

    bool handedOver = false;
    if (errorCode == MarketDataRequest::NoError) {
        // The lists are parallel; a short one ends the walk rather than the
        // program.
        const int count = std::min({data.sourceNames.size(), data.headlines.size(), data.newsIds.size(),
                                    data.dateTimes.size(), data.cacheNewsIds.size(), data.symbols.size()});
        // Oldest first: the cache lists its newest item first.
        for (int i = count - 1; i >= 0; --i) {
            const QDateTime &dateTime = data.dateTimes.at(i);
            if (dateTime.date() == marketYesterday)
                continue;
            const long long cacheId = data.cacheNewsIds.at(i);
            m_lastId = static_cast<unsigned long long>(cacheId);
            const QString &source = data.sourceNames.at(i);
            const bool secFiling = NewsStoryLink::isSecFilingSource(source);
            const QString link = NewsStoryLink::make(data.newsIds.at(i), secFiling);
            m_store->addNews(dateTime, data.symbols.at(i), source, data.headlines.at(i), link, cacheId,
                             data.newsIds.at(i), secFiling);
            handedOver = true;
        }
    }

    // The store may still drop what it is handed (symbols it cannot resolve):
    // the cache phase ends all the same, or the views would wait for a
    // stored item that may not come for the whole run.
    if (handedOver) {
        if (!m_firstReplyDone) {
            m_firstReplyDone = true;
            m_store->setCacheReceived(true);
        } else {
            m_store->onUpdateEnded();
        }
    }
    m_requestPending = false;
    m_request = nullptr;
}
