#pragma once

#include "newsitem.h"

#include <listingid.h>
#include <marketdatarequest.h>
#include <newsdata.h>

#include <QAbstractListModel>
#include <QDate>
#include <QList>
#include <QSet>
#include <QTimer>

class MainWindowBase;
class NewsDatastore;
class RequestDispatcher;

// The news headlines of one listing, newest first: the headlines of a chosen
// period, newer ones added as the listing's news count changes, older ones on
// request, and a story window for a headline. A tab keeps one for its
// listing ("newsModel"); the chart's news markers read its rows.
//
// Every request carries the listing and the period it was sent for; a reply
// that comes after the listing or the period changed is dropped. GUI thread
// only.
class NewsModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString day READ day WRITE setDay NOTIFY dayChanged)
    Q_PROPERTY(bool checkForMore READ checkForMore WRITE setCheckForMore NOTIFY checkForMoreChanged)
    // A period or older-headlines request of the current listing is out.
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
public:
    enum Roles {
        DateRole = 257,
        TimeRole,
        SourceRole,
        DateTimeRole,
        DateTimeSourceRole,
        HeadlineRole,
        NumRole,
    };

    // A change of the news count within this long of a reply asks nothing.
    static constexpr int HOLD_OFF_MS = 30000;
    // The period a new model shows.
    static const QString DEFAULT_DAY;

    NewsModel(RequestDispatcher *provider, NewsDatastore *newsStore, MainWindowBase *window,
              QObject *parent = nullptr);
    ~NewsModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Period load for 0 (and below), older headlines for a positive count.
    Q_INVOKABLE void sendRequest(int numOfHeadlines = 0);
    Q_INVOKABLE void openNewsAt(int index);
    Q_INVOKABLE bool checkIfRowIsSEC(int index) const;

    int count() const { return m_rows.size(); }
    QString day() const { return m_day; }
    void setDay(const QString &day);
    bool checkForMore() const { return m_checkForMore; }
    void setCheckForMore(bool checkForMore);
    bool isLoading() const { return !m_loads.isEmpty(); }

    void setListingId(const ListingId &listingId);
    ListingId listingId() const { return m_listingId; }
    const QList<NewsItem> &getData() const { return m_rows; }

    void getNewNews(const ListingId &listingId, const QList<int> &fields, const QList<QVariant> &values);
    void sendNewNewsRequest();
    void onNewsDataReceived(const NewsData &data, MarketDataRequest::ErrorCode errorCode);
    void checkDayTimeFormat();

    // Row operations of their own: append, insert on top, whether the top row
    // has the id, remove every row.
    void addNews(const NewsItem &item);
    void addNewNews(const NewsItem &item);
    bool newNews(unsigned long long id) const;
    void clearData();

    void dayTimeFormatChanged();
    void openExternalLinkFromNews(const QUrl &url);

    // The first day of a period, counted back from `today`; an unknown name
    // is today.
    static QDate firstDayOf(const QString &period, const QDate &today);
    // "via QuoteMedia" (exactly so) out of a source that names it in any
    // letter case.
    static QString cleanSource(const QString &source);
    bool isHoldingOff() const { return m_holdOff.isActive(); }

signals:
    void countChanged();
    void dayChanged();
    void checkForMoreChanged();
    // A period or older-headlines request ended without headlines: it failed,
    // or its reply never came.
    void requestFailed();
    void loadingChanged();

private slots:
    void sendInitialRequest();

private:
    enum class Kind { Period, Older, Newer };

    void send(const QDate &start, const QDate &end, int perTopic, unsigned long long lastId, Kind kind);
    void hook();
    void unhook();
    void removeAllRows();
    void setLoads(const QSet<QObject *> &loads);
    QString dateText(const QDateTime &wallTime) const;
    QString timeText(const NewsItem &item, const QDateTime &wallTime) const;

    QList<NewsItem> m_rows;
    RequestDispatcher *m_provider = nullptr;
    NewsDatastore *m_newsStore = nullptr;
    QString m_symbol;
    QString m_dateFormat;
    QString m_timeFormat;
    ListingId m_listingId;
    QString m_day;
    bool m_checkForMore = true;
    QTimer m_holdOff;
    MainWindowBase *m_window = nullptr;
    // Raised by every listing switch and period load: replies of requests
    // sent before it are dropped.
    quint64 m_generation = 0;
    // The period and older-headlines requests of this generation still out.
    QSet<QObject *> m_loads;
    bool m_hooked = false;

public:
    // Test hooks: a shorter hold-off.
    void setHoldOffInterval(int milliseconds) { m_holdOff.setInterval(milliseconds); }
};
