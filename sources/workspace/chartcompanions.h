#pragma once

#include <listingid.h>
#include <tidatastorage.h>

#include <QColor>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

class ChartAlertManager;
class ChartExtensionMenuInfo;
class ChartIndicatorManager;
class ChartLineExtensionInfo;
class ChartTextExtensionEditor;
class ChartToolManager;
class ChartWidget;
class EventsModel;
class MainWindowBase;
class MarketDataProvider;
class NewsModel;
class QQmlContext;
class QWidget;
class Settings;
class TabHeader;
class TabMdiArea;
class TIDataModel;

// A tab's chart and the seven objects that go with it: the drawing tools,
// the indicator model, the chart alerts, the indicator manager fed with the
// tab's trades, and the three drawing editors. All are made with the first
// chart and made anew by every chart set-up; the chart follows the tab's
// listing. Also the chart's hooks into the tab: new price alerts asked for
// on the chart, the newest close shown before the first trade, and the
// user's indicators. GUI thread only.
class ChartCompanions : public QObject
{
    Q_OBJECT
public:
    // `tab` parents the boxes; the context gets the companions' properties.
    // The header's last price is the one an alert asked for on the chart is
    // set against.
    ChartCompanions(MarketDataProvider *provider, MainWindowBase *window, const TabMdiArea *area,
                    const TabHeader *header, QQmlContext *context, Settings *settings, QWidget *tab);
    ~ChartCompanions() override;

    // The listing the chart shows, and its symbol of today.
    void setListing(const ListingId &listing) { m_listing = listing; }
    QString symbol() const;

    // Opens the chart sub-window, or shows the one that was closed, and sets
    // it up with new companions: `load` takes the time frame and resolution
    // given instead of the user's. `news` and `events` feed the indicator
    // manager.
    void setUpChart(bool load, int posX, int posY, int width, int height, int resolutionId, int timeFrameId,
                    int showExtHours, NewsModel *news, EventsModel *events);

    // The tab switched listings: the indicators go (before the switch), and
    // after it the indicator manager, the alerts and the chart follow.
    void clearIndicators();
    void followListing(NewsModel *news, EventsModel *events);

    // Every trade reaches the chart (it filters by listing itself); those of
    // the tab's listing also reach the indicator manager.
    void chartTrade(const ListingId &listingId, float price, int volume, qint64 time);
    void indicatorTrade(const ListingId &listingId, float price, int volume, qint64 time);

    void setGridlineOpacity(float opacity);
    // Nothing before the first chart, without a listing or a symbol.
    void setIndicators(const QVector<TIDataStoragePtr> &indicators);

    ChartToolManager *toolManager() const { return m_toolManager; }
    TIDataModel *indicatorModel() const { return m_indicatorModel; }
    ChartAlertManager *alertManager() const { return m_alertManager; }
    ChartIndicatorManager *indicatorManager() const { return m_indicatorManager; }
    ChartExtensionMenuInfo *extensionMenuInfo() const { return m_extensionMenuInfo; }
    ChartLineExtensionInfo *lineExtensionInfo() const { return m_lineExtensionInfo; }
    ChartTextExtensionEditor *textExtensionEditor() const { return m_textExtensionEditor; }
    // The chart the last set-up found, while it lives.
    ChartWidget *chart() const;
    // The chart item's "chartObject", or null.
    ChartWidget *chartObject() const;

    // The text an alert window starts with for the value under the pointer.
    static void alertTargetText(float value, QString &target, bool &isVolume);

public slots:
    // The chart asked for a price alert at this pixel of its item.
    void requestNewAlert(int xPosition, int target);
    void createNewAlert(QString type, QString compare, QString symbol, double target, int rearm_minutes,
                        QString delete_date, QString message, bool show_popup, bool play_sound);

signals:
    void toolColorChanged(QColor color);
    // Relayed to the chart: the tab's date format and theme changed.
    void dayTimeFormatChanged();
    void themeChanged();
    // The chart's bars changed: its newest close.
    void closeLoaded(float close);
    // The trader changed what the stored workspace keeps of the chart (its
    // timeframe, resolution or extended hours); once per turn of the event
    // loop.
    void viewChanged();

private:
    // Follows the chart's stored settings, or stops following them while
    // the set-up itself changes them.
    void watchChartView(ChartWidget *chart, bool watch);
    void chartViewChanged();
    void rebuild(NewsModel *news, EventsModel *events);
    void onChartLoaded();
    void connectChartAlerts();

    MarketDataProvider *m_provider;
    MainWindowBase *m_window;
    const TabMdiArea *m_area;
    const TabHeader *m_header;
    QQmlContext *m_context;
    Settings *m_settings;
    QWidget *m_tab;
    ListingId m_listing;

    ChartToolManager *m_toolManager = nullptr;
    TIDataModel *m_indicatorModel = nullptr;
    ChartAlertManager *m_alertManager = nullptr;
    ChartIndicatorManager *m_indicatorManager = nullptr;
    ChartExtensionMenuInfo *m_extensionMenuInfo = nullptr;
    ChartLineExtensionInfo *m_lineExtensionInfo = nullptr;
    ChartTextExtensionEditor *m_textExtensionEditor = nullptr;
    QMetaObject::Connection m_chartAlertConnection;
    // Set by the set-up: every trade reaches the chart without a search of
    // the QML tree.
    QPointer<ChartWidget> m_chart;
    bool m_viewChangeQueued = false;
};
