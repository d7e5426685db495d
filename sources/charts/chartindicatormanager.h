#pragma once

#include "chartindicator.h"

#include <eventtype.h>
#include <listingid.h>

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QVector>

#include <utility>
#include <vector>

class ChartWidget;
class EventsModel;
class ListingDatastore;
class NewsModel;

// Puts a listing's headlines (the tab's news list) and market events (the
// listing's events list) onto its price chart as markers: one marker on the
// last bar that opened before each item, items whose markers would overlap
// merged into one. The markers follow the lists' inserts, removals and
// renumbering, the newest event marker follows live trades, hovering selects
// a marker and a double click on a single-headline marker opens its story.
//
// The tab owns the manager and makes a new one per chart and listing; the
// markers check the chart's "showNews" and "showEvents" themselves. GUI thread
// only, nothing locked: the lists reach the slots by direct connections.
class ChartIndicatorManager : public QObject
{
    Q_OBJECT
public:
    // Stores the lists and follows their row signals; no marker is made
    // before setChart. None of the pointers is owned.
    ChartIndicatorManager(ListingDatastore *datastore, NewsModel *newsModel, EventsModel *eventsModel,
                          QObject *parent = nullptr);
    ~ChartIndicatorManager() override;

    // Filters the chart's pointer events, follows its data and builds the
    // markers as soon as the chart has bars. A null chart does nothing.
    void setChart(ChartWidget *chart);
    // A live trade of the tab's listing, after the chart took it: the newest
    // event marker follows the bar it stands on. Only the time is used.
    void processTrade(const ListingId &listingId, float price, int size, qint64 time);

    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onNewsModelRowsInserted(QModelIndex parent, int first, int last);
    void onNewsModelRowsRemoved(QModelIndex parent, int first, int last);
    void onNewsDataChanged(QModelIndex topLeft, QModelIndex bottomRight, QVector<int> roles);
    void onEventsModelRowsInserted(QModelIndex parent, int first, int last);
    void onEventsModelRowsRemoved(QModelIndex parent, int first, int last);
    void onEventsDataChanged(QModelIndex topLeft, QModelIndex bottomRight, QVector<int> roles);
    void onChartDataChanged();

private:
    struct Row
    {
        qint64 time = 0;
        QString text;
        int number = 0;
        qint64 id = 0;
        EventType eventType{};
        int row = 0;
    };
    Row newsRow(int row);
    Row eventsRow(int row);
    static qint64 timeOf(QHash<qint64, qint64> &times, qint64 id, const QDateTime &dateTime);
    // Puts one row on the chart: a marker of its own, or into a neighbour.
    void place(IndicatorType type, const Row &row, bool atFront);
    void addIndicator(IndicatorType type, qint64 barTime, float open, float close, const QString &text, int number,
                      qint64 id, EventType eventType, int row);
    // The key of the marker a new item on that bar joins, or -1.
    qint64 checkItemNeighbors(IndicatorType type, qint64 barTime);
    void rememberCentre(qint64 key, qint64 barTime);
    QMap<qint64, QSharedPointer<ChartIndicator>> &markersOf(IndicatorType type);
    void renumber(IndicatorType type, const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void openStory(const QPointF &point);

    // Guarded: the tab may delete a chart before the manager made for it.
    QPointer<ChartWidget> m_chart;
    ListingDatastore *m_datastore = nullptr;
    NewsModel *m_newsModel = nullptr;
    EventsModel *m_eventsModel = nullptr;
    QMap<qint64, QSharedPointer<ChartIndicator>> m_newsMarkersById;
    QMap<qint64, QSharedPointer<ChartIndicator>> m_eventMarkersById;
    int m_resolutionId = -1;
    int m_timeframeId = -1;
    // While a rebuild runs, neither the bars nor the zoom change: the bar
    // centre of every marker is measured once, kept here in key order.
    bool m_rebuilding = false;
    std::vector<std::pair<qint64, float>> m_centres;
    // Each item's time in ms since the epoch, by kind and id. The lists keep
    // local date-times, whose conversion asks the C library's time zone code
    // (a file check per call where TZ is unset); an item's time never changes.
    QHash<qint64, qint64> m_newsTimes;
    QHash<qint64, qint64> m_eventTimes;

    // Test hooks: the markers by the id of the item that made them.
public:
    const QMap<qint64, QSharedPointer<ChartIndicator>> &newsMarkersForTest() const { return m_newsMarkersById; }
    const QMap<qint64, QSharedPointer<ChartIndicator>> &eventMarkersForTest() const { return m_eventMarkersById; }
    // Builds every marker again, as a new resolution would.
    void rebuildForTest()
    {
        m_resolutionId = -1;
        onChartDataChanged();
    }
};
