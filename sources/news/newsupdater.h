#pragma once

#include <marketdatarequest.h>
#include <newsdata2.h>

#include <QObject>
#include <QTimer>

class NewsDatastore;
class RequestDispatcher;

// Polls the news cache every 30 s, one request at a time, and hands what
// arrives to the store with a story link for each item. GUI thread.
class NewsUpdater : public QObject
{
    Q_OBJECT
public:
    static constexpr int POLL_INTERVAL_MS = 30000;

    // The store becomes the parent. Also makes English (United States) the
    // program's default locale, which the research views' numbers rely on.
    NewsUpdater(RequestDispatcher *provider, NewsDatastore *store);

    // Polls at once, then at every tick.
    void start();

    // The cache id the next request asks to go beyond; 0 before any item.
    unsigned long long lastId() const { return m_lastId; }
    bool isRequestPending() const { return m_requestPending; }

public slots:
    // A poll now, unless one is out: a slow reply never has company.
    void update();

private slots:
    void onNewsDataReceived(NewsData2 data, MarketDataRequest::ErrorCode errorCode);
    void sendCacheRequest();

private:
    void onRequestDestroyed(QObject *request);

    RequestDispatcher *m_provider = nullptr;
    NewsDatastore *m_store = nullptr;
    bool m_requestPending = false;
    // The cache phase ends with the first reply that hands an item to the
    // store: until then nothing has been announced, and the lists wait for
    // cacheReceived.
    bool m_firstReplyDone = false;
    unsigned long long m_lastId = 0;
    QTimer m_timer;
    // The request out, only to recognise it when it goes.
    QObject *m_request = nullptr;
};
