#pragma once

#include "centralwidgetdata.h"
#include "tablayout.h"
#include "ui_centralwidget.h"

#include <booksummarymodel.h>
#include <chatmessageitem.h>
#include <filterbuildermodel.h>
#include <listingid.h>
#include <filterresultwidgetmodel.h>
#include <livedatamodel.h>
#include <secondaryfilterdata.h>
#include <tidatastorage.h>

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QPixmap>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <optional>

class BasicsModel;
class ChartAlertManager;
class ChartExtensionMenuInfo;
class ChartIndicatorManager;
class ChartLineExtensionInfo;
class ChartTextExtensionEditor;
class ChartToolManager;
class ChartWidget;
class ChatController;
class CompanyProfileModel;
class EventsModel;
class FilterLogModel;
class KeyStatisticsModel;
class MainWindowBase;
class MarketDataProvider;
class NewsChatController;
class NewsModel;
class QDomDocument;
class QDomElement;
class QGridLayout;
class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class QMouseEvent;
class QPushButton;
class QQmlContext;
class QQuickItem;
class QQuickWidget;
class QSettings;
class QToolButton;
class RelatedStocksModel;
class STimeSaleModel;
class SecFilingsModel;
class Settings;
class TIDataModel;

// One tab of the main window: a header strip (the form) over a QML
// multi-window area in which the sub-windows around one listing, or none, are
// opened, moved, resized and closed. The tab owns every model its sub-windows
// show and hands them to QML through a context of its own; it reaches the
// window only through MainWindowBase. It can leave the window's tab bar as a
// window of its own (undocked) and come back (docked). GUI thread only; it
// takes no lock.
class CentralWidget : public QWidget
{
    Q_OBJECT
public:
    // `parent` is the main window; restoring tabs open no default
    // sub-windows and wait for their saved layout.
    CentralWidget(MarketDataProvider *provider, ListingId listingId, quint64 id, QWidget *parent, bool restoring,
                  QString title, QString linkColor);
    ~CentralWidget() override;

    int getId() const { return static_cast<int>(m_id); }
    ListingId getListingId() const { return m_listingId; }
    // Empty without a listing, else the listing's symbol of today.
    QString getSymbolName();
    QString getTabTitle() const { return m_tabTitle; }
    void changeCentralWidgetTitle(const QString &title);
    // Shows the name in the header when the tab has no listing or the name is
    // a known symbol; announces it as the tab's title when asked to.
    void changeWindowName(const QString &name, bool announce);
    QString getLinkedColor() const { return m_linkColor; }
    bool tabDetached() const { return m_undocked; }
    QWidget *getTabWidget() const { return m_tabWidget; }
    // Toggles the screener results between today and the previous day.
    void switchDay();
    // Every sub-window goes; the window calls it before deleting a docked
    // tab.
    void tabCloseComponents();

    // The two header labels at the user's font factor.
    void updateFontSizes();
    // The collapse strip below the header: shown while the tab is a window
    // of its own.
    void setTabCollapsedWidget(bool collapsed);
    // Which toggle buttons a tab of this kind shows.
    QMap<QToolButton *, bool> getButtonsVisibility() const;
    void updateControlsVisibility();
    // Raises the sub-window named like the object that sent the current
    // signal.
    void bringToFront();

public slots:
    void undock();

    // The screener in the tab: its result sub-window and its builder.
    // `load` true: from a saved layout whose caller announces the change, and
    // the result keeps its columns, sorting and secondary filter.
    void addFilterResult(bool load = false, int posX = 90, int posY = 10, int width = 860, int height = 460);
    // At most one builder: a second call changes nothing.
    void addFilterBuilder(bool load = false, int posX = 341, int posY = 61, int width = 740, int height = 600,
                          QString condition = QString());

signals:
    void titleChanged(QString title);
    void undockTab();
    void tabClose();
    void serializePropertyChanged();
    void detachedWidgetClose(qulonglong uniqueId);
    void symbolChanged(QString linkedColor, ListingId id);
    void keyPressed(int key);
    void toolColorChanged(QColor color);
    // Inbound: the window's theme and date-format changes.
    void themeChanged();
    void dayTimeFormatChanged();

    // Relays between the two chat view models and a chat transport.
    void chatMessageReceived(int id, QString from, QString content, bool remote);
    void chatOnlineListReceived(QStringList usersList);
    void chatNewUser(QString user);
    void chatUserLeft(QString user);
    void chatHistoryReceived(QList<ChatMessageItem> &messages, uint currentSessionMessagesNumber);
    void chatUserRename(QString message, QString oldUser, QString newUser);
    void shareControllerModel(QList<ChatMessageItem> &messages);
    void displayServerMessages(bool value);
    void sendChatMessage(QVariant msg);
    void chatHistoryRequest(int lastId);
    void sharedModelRequested();
    void notifyOtherControllersDisplayServerMessage();
    void addSymbolChatRequested(QString symbol);
    void connectToChatRoom();
    void chatRoomClosed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void dockTab();
    void closeTab();
    void onMDIAreaKeyPressed(int key);
    void resizeHeaderButtons();
    void updateHintLabel();
    void onThemeChanged();
    // A sub-window closed itself from QML; the name is its kind id.
    void onWidgetClosed(const QVariant &name);
    void subwindowCloseEvent(const QString &name);

    // The screener builder's requests. runFilter makes `filter` the tab's
    // condition, fills the result from today's listings and opens (at the
    // geometry given) or raises the result; `forceReRun` is not read. A run
    // asked for while another waits for the result's lock runs after it,
    // the newest such request winning.
    void runFilter(QString filterName, QString filter, bool forceReRun = false, int posX = 90, int posY = 10,
                   int width = 860, int height = 460);
    void saveFilters();
    void exportFilter(QUrl fileUrl);
    void importFilter(QUrl fileUrl);
    void onFilterBuilderClosed();

private:
    void createTabWidget();
    void createCollapseTabHeader();
    void prepareTabCollapseButton();
    // The collapse arrow of the current theme, turned by `angle` degrees.
    QPixmap collapseArrow(qreal angle) const;
    void syncScreenerDay();
    QObject *findInMdiArea(const QString &name) const;
    // Puts the screener-result view back to the user's default columns and
    // sorting; without the view only the model's sorting is reset.
    void restoreDefaultScreenerView();
    // Runs the tab's current screener condition again over today's listings.
    void reRunFilterResult();
    // At the start of trading: re-runs the screener while its result is open.
    void onTradingStarted();

    Ui_CentralWidget ui;
    MarketDataProvider *m_provider;
    ListingId m_listingId;
    // The symbol a restored tab was stored with while its listing is not in
    // the store (a start without the day's listings): it is written back as
    // it was until the tab takes a listing, so a passing outage loses nothing.
    QString m_storedSymbol;
    quint64 m_id;
    QString m_tabTitle;
    QString m_linkColor;
    bool m_undocked = false;
    bool m_closing = false;
    qint64 m_lastTradeTime = 0;
    STimeSaleModel *m_timeSaleModel = nullptr;
    NewsModel *m_newsModel = nullptr;
    SecFilingsModel *m_secFilingsModel = nullptr;
    CompanyProfileModel *m_companyProfileModel = nullptr;
    KeyStatisticsModel *m_keyStatisticsLeftModel = nullptr;
    KeyStatisticsModel *m_keyStatisticsRightModel = nullptr;
    QSharedPointer<EventsModel> m_eventsModel;
    ChatController *m_chatController = nullptr;
    NewsChatController *m_newsChatController = nullptr;
    // The screener's results ("dataModel").
    FilterResultWidgetModel m_filterResultModel;
    RelatedStocksModel *m_relatedModel = nullptr;
    FilterLogModel *m_filterLogModel = nullptr;
    BasicsModel *m_basicsModel = nullptr;
    BookSummaryModel m_bidSummary;
    BookSummaryModel m_askSummary;
    FilterBuilderModel m_filterBuilderModel;
    MainWindowBase *m_mainWindow = nullptr;
    QQuickWidget *m_quickWidget = nullptr;
    QQuickItem *m_mdiArea = nullptr;
    QQmlContext *m_qmlContext = nullptr;
    CentralWidgetData m_widgetData;
    QString m_filterText;
    SecondaryFilterData m_secondaryFilterData;
    QSettings *m_defaultPage = nullptr;
    QWidget *m_tabWidget = nullptr;
    Settings *m_settings = nullptr;

    // The header's tab-bar button, collapse strip and their state.
    QLabel *m_tabPriceLabel = nullptr;
    QPushButton *m_closeButton = nullptr;
    QToolButton *m_collapseButton = nullptr;
    QWidget *m_collapseWidget = nullptr;
    QGridLayout *m_headerGrid = nullptr;
    QPixmap m_collapseArrow;
    float m_shownLastPrice = 0;
    float m_shownTabPrice = 0;
    QMetaObject::Connection m_chartAlertConnection;

    // --- Colour links and symbol following ----------------------------------
public:
    // The following rule: a tab of the announced colour (not "unlinked")
    // that shows another listing and is not titled "augur" switches to it.
    void onSymbolChangedInSomeTab(const QString &linkedColor, const ListingId &listing);
    // Hands the symbol to the prediction-levels view, when the tab has one.
    void notifyColorDependentWidgets(const QString &symbol);
public slots:
    // A symbol clicked in the tab's chat: a known one asks for its chat, an
    // unknown one is reported.
    void chatSymbolClicked(const QString &symbol);
private slots:
    void createColorLinkMenu();
private:
    void setLinkColorFromMenu(QAction *face, const QString &color);
    QMenu *m_colorLinkMenu = nullptr;
    // The button's face once "unlinked" was chosen: no icon, no text.
    QAction *m_blankLinkAction = nullptr;

    // --- Sub-window kinds, chart and alert hooks ---------------------------------
public slots:
    // The creators: `load` is true when the sub-window comes from a saved
    // layout whose caller announces the change itself. QML and connections
    // by name may call them with fewer arguments.
    void addChatRoom(bool load = false, int posX = 463, int posY = 22, int width = 670, int height = 400);
    void addLiveNews(bool load = false, int posX = 125, int posY = 60, int width = 320, int height = 300);
    void addCalendar(bool load = false, int posX = 0, int posY = 0, int width = 700, int height = 450);
    void addTimeSale(bool load = false, int posX = 385, int posY = 90, int width = 190, int height = 400);
    void addBookSummary(bool load = false, int posX = 379, int posY = 42, int width = 600, int height = 400);
    void addCharts(bool load = false, int posX = 0, int posY = 0, int width = 670, int height = 400,
                   int resolutionId = 0, int timeFrameId = 5, int showExtHours = 1);
    void addBasics(bool load = false, int posX = 504, int posY = 0, int width = 190, int height = 245);
    void addAugur(bool load = false, int posX = 0, int posY = 0, int width = 1044, int height = 300);
    // Applies "userSettings/hideLevel2BookEntryBar" to the Level II sub-window.
    void showHideLevel2BookEntryBar();
    // A halt or short-sale-restriction alert; only the tab of that listing
    // shows it in its basics.
    void onEventAdded(const ListingId &listingId, const QString &message);

public:
    // The chart's gridline opacity, 0 to 1; nothing without a chart.
    void setGridlineOpacity(float opacity);
    // Null before the first chart.
    ChartToolManager *getChartToolManager() const { return m_chartToolManager; }
    // The creators' closing steps: announce unless `load`, then refresh the
    // geometry store.
    void restoreState(bool load);
    // Replaces the chart's indicators; nothing before the first chart or
    // without a symbol.
    void setIndicators(const QVector<TIDataStoragePtr> &indicators);

private slots:
    // The chart asked for a price alert at this pixel of its item.
    void requestNewAlert(int xPosition, int target);
    void createNewAlert(QString type, QString compare, QString symbol, double target, int rearm_minutes,
                        QString delete_date, QString message, bool show_popup, bool play_sound);
    // The chart's bars changed: until a live trade reaches the header, the
    // newest close is the shown price.
    void onChartLoaded();
    // The user's default indicators changed.
    void reloadIndicators();

private:
    // Opens the kind's view through the MDI area's "addWidget" and sizes the
    // new item; returns the item, or null when the view was not made.
    QQuickItem *openSubWindow(const QString &kind, const QString &file, int posX, int posY, int minWidth,
                              int minHeight, int width, int height);
    // The chart companions, replaced as a whole by every addCharts.
    void rebuildChartCompanions();
    // The chart item's "chartObject", or null.
    ChartWidget *chartObject() const;
    // The text an alert window starts with for the value under the pointer.
    static void alertTargetText(float value, QString &target, bool &isVolume);

    ChartToolManager *m_chartToolManager = nullptr;
    TIDataModel *m_chartIndicatorModel = nullptr;
    ChartAlertManager *m_chartAlertManager = nullptr;
    ChartIndicatorManager *m_chartIndicatorManager = nullptr;
    ChartExtensionMenuInfo *m_chartExtensionMenuInfo = nullptr;
    ChartLineExtensionInfo *m_chartLineExtensionInfo = nullptr;
    ChartTextExtensionEditor *m_chartTextExtensionEditor = nullptr;

    // --- Listing switch, price header, add menu, Full View, symbol text ------
public:
    // Switches the tab to the listing: subscription, header, events, chart and
    // every per-listing model; announces it with symbolChanged.
    void setListingId(const ListingId &listing);
    // The sub-windows of every kind that exist and are visible.
    int getOpenedWidgetsCount() const;

public slots:
    // Opens the Full View (chart over basics, Level II, time and sales and
    // news); with skipCheck false an unchecked fullViewButton closes the five.
    void addFullMontageView(bool skipCheck = true);

protected:
    // A double click on the name label asks for a symbol or a tab name.
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private slots:
    void onTradeOccured(ListingId listingId, float price, int volume, qlonglong ts);
    void changeTabLabel(ListingId listingId, QList<int> fields, QList<QVariant> values);
    // The store's listings arrived: a restored tab whose symbol was missing
    // takes its listing now.
    void takeStoredSymbolListing();

private:
    void loadLabelsPriceData();
    void loadListingInfo();
    void updateLabelsPriceData(ListingId listingId, QList<int> fields, QList<QVariant> values);
    void createAddMenu();
    // Puts a typed text into the tab: a known symbol other than the tab's own
    // switches the listing (opening the Full View on a tab that had none when
    // asked to); the text or symbol then names the tab.
    void applySymbolText(const QString &text, bool openFullViewWhenEmpty);
    void showPriceDirection(float price);

    // Set by addCharts: every trade reaches the chart without a search of
    // the QML tree.
    QPointer<ChartWidget> m_chart;
    // The direction markers, scaled once.
    QPixmap m_upTriangle;
    QPixmap m_downTriangle;

    // --- Workspace XML ----------------------------------------------------------
public:
    // Writes the tab into its element of the application-state document:
    // listing, title, link, where it stands, the related-stocks settings and
    // one child per open sub-window. Fits the sub-windows' surface first.
    // `tab` is made and attached by the window; children are made with
    // `document`.
    void saveToNode(QDomDocument &document, QDomElement &tab);
    // Rebuilds the tab from an element saveToNode wrote: undocks it when it
    // was a window of its own (the window must hold it as its current tab),
    // sizes the surface, re-opens the sub-windows in document order without
    // announcing them, and checks their header buttons.
    void restoreFromNode(QDomElement &tab);
    // Fits the surface that holds the sub-windows ("mdiArea") to them: at
    // least the area less a margin, grown to take in windows past its right
    // or bottom edge, with empty space in front of the windows taken out.
    void resizeCentralWidget();
    // The surface's stored size ("loadedWidth", "loadedHeight"); nothing
    // without the surface.
    void setDimensions(int width, int height);
    // The 25 stored bounds of the screener's secondary filter, price first,
    // the percentage change last.
    void restoreSecondaryFilterData(const QString &priceFrom, const QString &priceTo, const QString &volumeFrom,
                                    const QString &volumeTo, const QString &tradesFrom, const QString &tradesTo,
                                    const QString &dVolumeFrom, const QString &dVolumeTo,
                                    const QString &dayRangeFrom, const QString &dayRangeTo, const QString &epsFrom,
                                    const QString &epsTo, const QString &peRatioFrom, const QString &peRatioTo,
                                    const QString &smaFrom, const QString &smaTo, const QString &advFrom,
                                    const QString &advTo, const QString &adrFrom, const QString &adrTo,
                                    const QString &smaDays, const QString &advDays, const QString &adrDays,
                                    const QString &percChgFrom, const QString &percChgTo);

private:
    // The geometry of the sub-window `kind`; nothing without its item.
    void saveSubwindowBasicProperties(const QString &kind, QDomElement &element);
    // The chart's, the builder's and the screener result's own attributes.
    void saveSubwindowSpecificProperties(const QString &kind, QDomElement &element);
    void restoreSubWindow(const TabLayout::SubWindow &window);
    // The stored columns, sorting and secondary filter onto the result model.
    void applyStoredResultModel(const TabLayout::SubWindow &window);
    // The stored columns and sorting onto an open result view.
    void applyStoredResultView(const TabLayout::SubWindow &window);
    // Puts the result model's columns and sort onto the result view.
    void showResultSettings(QObject *view);

    // The screener in the tab.
    struct FilterRun
    {
        QString name;
        QString filter;
        int posX;
        int posY;
        int width;
        int height;
    };
    void runFilterNow(const FilterRun &run);
    // The builder's "builder" object, or nullptr without a builder.
    QObject *filterBuilderObject() const;
    // "Screener+" while the builder is open, the tab's title after.
    void showScreenerTitle(const QString &title);
    void connectCustomScannerButton();
    bool m_filterRunning = false;
    std::optional<FilterRun> m_heldFilterRun;
    // --- Full View layout menu, screener presets, default page ------------------
public:
    // The open sub-windows in the stored Full View layout's form: every kind
    // with "visible", and "geom" and "z" for the visible ones.
    QJsonObject collectWidgetsGeom() const;
    // Writes the built-in default page into "pageDefault.ini".
    void createDefaultPage();
    // Opens the sub-windows the default page switches on, in its order.
    void loadDefaultPage();
    void saveState();

private slots:
    // The "Layout" menu of the Full View button: save the open sub-windows
    // as the user's Full View layout, or go back to the computed one.
    void onTotalViewContextMenuRequested(const QPoint &pos);
    // Stores the tab's open sub-windows as the default page.
    void saveDefaultPage();

private:
    // The "QRV Filter" menu of the scans button.
    void createScreenerPresetsMenu();

    // --- Test hooks ----------------------------------------------------------
public:
    Ui_CentralWidget &form() { return ui; }
    QQuickItem *mdiAreaItem() const { return m_mdiArea; }
    QQmlContext *qmlContext() const { return m_qmlContext; }
    CentralWidgetData *widgetData() { return &m_widgetData; }
    FilterResultWidgetModel *filterResultModel() { return &m_filterResultModel; }
    QWidget *collapseWidget() const { return m_collapseWidget; }
    QGridLayout *headerGrid() const { return m_headerGrid; }
    bool isClosing() const { return m_closing; }
    // The screener condition a re-run runs again.
    void setScreenerConditionForTest(const QString &condition) { m_filterText = condition; }
    QString screenerConditionForTest() const { return m_filterText; }
    // The header buttons' width mode as the last sizing chose it.
    enum class HeaderMode { Wide, Medium, Narrow };
    HeaderMode headerMode() const { return m_headerMode; }
    static int fullWidth(const QString &buttonName);
    static int compactWidth(const QString &buttonName);
    // The chart companions and the chart that addCharts set up.
    TIDataModel *chartIndicatorModelForTest() const { return m_chartIndicatorModel; }
    ChartAlertManager *chartAlertManagerForTest() const { return m_chartAlertManager; }
    ChartIndicatorManager *chartIndicatorManagerForTest() const { return m_chartIndicatorManager; }
    ChartExtensionMenuInfo *chartExtensionMenuInfoForTest() const { return m_chartExtensionMenuInfo; }
    ChartLineExtensionInfo *chartLineExtensionInfoForTest() const { return m_chartLineExtensionInfo; }
    ChartTextExtensionEditor *chartTextExtensionEditorForTest() const { return m_chartTextExtensionEditor; }
    ChartWidget *chartForTest() const;
    BasicsModel *basicsModelForTest() const { return m_basicsModel; }
    static void alertTargetTextForTest(float value, QString &target, bool &isVolume)
    {
        alertTargetText(value, target, isVolume);
    }

private:
    HeaderMode m_headerMode = HeaderMode::Wide;
};
