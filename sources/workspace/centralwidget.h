#pragma once

#include "centralwidgetdata.h"
#include "chartcompanions.h"
#include "tabheader.h"
#include "tablayout.h"
#include "tablistingmodels.h"
#include "tabmdiarea.h"
#include "tabscreener.h"
#include "tabsubwindows.h"
#include "ui_centralwidget.h"

#include <chatmessageitem.h>
#include <listingid.h>
#include <tidatastorage.h>

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <memory>

class BasicsModel;
class ChartAlertManager;
class ChartExtensionMenuInfo;
class ChartIndicatorManager;
class ChartLineExtensionInfo;
class ChartTextExtensionEditor;
class ChartToolManager;
class ChartWidget;
class EventsModel;
class FrameHold;
class FilterResultWidgetModel;
class MainWindowBase;
class MarketDataProvider;
class QAction;
class QDomDocument;
class QDomElement;
class QGridLayout;
class QKeyEvent;
class QMenu;
class QMouseEvent;
class QQmlContext;
class QQuickItem;
class QQuickWidget;
class QSettings;
class QToolButton;
class Settings;
class TIDataModel;

// One tab of the main window: a header strip (the form) over a QML
// multi-window area in which the sub-windows around one listing, or none, are
// opened, moved, resized and closed. The tab coordinates the pieces that do
// the work: the header's live side (TabHeader), the models around its
// listing (TabListingModels), the chart and its companions
// (ChartCompanions), the screener (TabScreener), and its element of the
// application-state document (TabLayout). It publishes their models to QML
// through a context of its own (TabQmlView), relays the chat client's
// signals to its chat models (TabChatRelays), hands typed letters and digits
// on to the symbol search (TabSearchKeys) and reaches the window only through
// MainWindowBase. It can leave the window's tab bar as a window of its own
// (undocked) and come back (docked). GUI thread only; it takes no lock.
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
    QWidget *getTabWidget() const { return m_header->tabButton(); }
    // Toggles the screener results between today and the previous day.
    void switchDay() { m_screener->switchDay(); }
    // Every sub-window goes; the window calls it before deleting a docked
    // tab.
    void tabCloseComponents();

    // The two header labels at the user's font factor.
    void updateFontSizes() { m_header->updateFontSizes(); }
    // The collapse strip below the header: shown while the tab is a window
    // of its own.
    void setTabCollapsedWidget(bool collapsed) { m_header->setCollapseStripShown(collapsed); }
    // Which toggle buttons a tab of this kind shows.
    QMap<QToolButton *, bool> getButtonsVisibility() const { return m_header->buttonsVisibility(); }
    void updateControlsVisibility();
    // Raises the sub-window named like the object that sent the current
    // signal.
    void bringToFront();
    // The keys typed next are the tab's: letters and digits go on to the
    // symbol search.
    void takeKeyboardFocus();

public slots:
    void undock();

    // The screener in the tab: its result sub-window and its builder.
    // `load` true: from a saved layout whose caller announces the change, and
    // the result keeps its columns, sorting and secondary filter.
    void addFilterResult(bool load = false, int posX = 90, int posY = 10, int width = 860, int height = 460)
    {
        m_screener->addFilterResult(load, posX, posY, width, height);
    }
    // At most one builder: a second call changes nothing.
    void addFilterBuilder(bool load = false, int posX = 341, int posY = 61, int width = 740, int height = 600,
                          QString condition = QString())
    {
        m_screener->addFilterBuilder(load, posX, posY, width, height, condition);
    }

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
    // The room is joined (true) or not (false) now; also sent once, with
    // the state of that moment, when the tab is wired to the transport.
    void chatOnlineChanged(bool online);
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
    // A double click on the name label asks for a symbol or a tab name.
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private slots:
    void dockTab();
    void closeTab();
    void onMDIAreaKeyPressed(int key) { emit keyPressed(key); }
    void resizeHeaderButtons() { m_header->resizeButtons(); }
    void updateHintLabel();
    void onThemeChanged() { m_header->onThemeChanged(); }
    // A sub-window closed itself from QML; the name is its kind id.
    void onWidgetClosed(const QVariant &name) { subwindowCloseEvent(name.toString()); }
    void subwindowCloseEvent(const QString &name) { m_subWindows->close(name); }
    void changeTabLabel(ListingId listingId, QList<int> fields, QList<QVariant> values);
    void onTradeOccured(ListingId listingId, float price, int volume, qlonglong ts);
    // The store's listings arrived: a restored tab whose symbol was missing
    // takes its listing now.
    void takeStoredSymbolListing();

    // The screener builder's requests (TabScreener does the work); runFilter
    // makes `filter` the tab's condition, fills the result from today's
    // listings and opens or raises the result; `forceReRun` is not read.
    void runFilter(QString filterName, QString filter, bool forceReRun = false, int posX = 90, int posY = 10,
                   int width = 860, int height = 460)
    {
        Q_UNUSED(forceReRun)
        m_screener->runFilter(filterName, filter, posX, posY, width, height);
    }
    void saveFilters() { m_screener->saveFilters(); }
    void exportFilter(QUrl fileUrl) { m_screener->exportFilter(fileUrl); }
    void importFilter(QUrl fileUrl) { m_screener->importFilter(fileUrl); }
    void onFilterBuilderClosed() { m_screener->onBuilderClosed(); }

    // --- Colour links and symbol following ----------------------------------
public:
    // The following rule: a tab of the announced colour (not "unlinked")
    // that shows another listing and is not titled "augur" switches to it.
    void onSymbolChangedInSomeTab(const QString &linkedColor, const ListingId &listing);
    // Hands the symbol to the prediction-levels view, when the tab has one.
    void notifyColorDependentWidgets(const QString &symbol);
    // Switches the tab to the listing: subscription, header, events, chart and
    // every per-listing model; announces it with symbolChanged.
    void setListingId(const ListingId &listing);
public slots:
    // A symbol clicked in the tab's chat: a known one asks for its chat, an
    // unknown one is reported.
    void chatSymbolClicked(const QString &symbol);
private slots:
    void createColorLinkMenu();

    // --- Sub-window kinds, chart and alert hooks ----------------------------
public slots:
    // The creators: `load` is true when the sub-window comes from a saved
    // layout whose caller announces the change itself. QML and connections
    // by name may call them with fewer arguments.
    void addChatRoom(bool load = false, int posX = 463, int posY = 22, int width = 670, int height = 400)
    {
        m_subWindows->addChatRoom(load, posX, posY, width, height);
    }
    void addLiveNews(bool load = false, int posX = 125, int posY = 60, int width = 320, int height = 300)
    {
        m_subWindows->addLiveNews(load, posX, posY, width, height);
    }
    void addCalendar(bool load = false, int posX = 0, int posY = 0, int width = 700, int height = 450)
    {
        m_subWindows->addCalendar(load, posX, posY, width, height);
    }
    void addTimeSale(bool load = false, int posX = 385, int posY = 90, int width = 190, int height = 400)
    {
        m_subWindows->addTimeSale(load, posX, posY, width, height);
    }
    void addBookSummary(bool load = false, int posX = 379, int posY = 42, int width = 600, int height = 400)
    {
        m_subWindows->addBookSummary(load, posX, posY, width, height);
    }
    void addCharts(bool load = false, int posX = 0, int posY = 0, int width = 670, int height = 400,
                   int resolutionId = 0, int timeFrameId = 5, int showExtHours = 1)
    {
        m_subWindows->addCharts(load, posX, posY, width, height, resolutionId, timeFrameId, showExtHours);
    }
    void addBasics(bool load = false, int posX = 504, int posY = 0, int width = 190, int height = 245)
    {
        m_subWindows->addBasics(load, posX, posY, width, height);
    }
    void addAugur(bool load = false, int posX = 0, int posY = 0, int width = 1044, int height = 300)
    {
        m_subWindows->addAugur(load, posX, posY, width, height);
    }
    // Applies "userSettings/hideLevel2BookEntryBar" to the Level II sub-window.
    void showHideLevel2BookEntryBar() { m_subWindows->showHideLevel2BookEntryBar(); }
    // A halt or short-sale-restriction alert; only the tab of that listing
    // shows it in its basics.
    void onEventAdded(const ListingId &listingId, const QString &message);
    // Opens the Full View (chart over basics, Level II, time and sales and
    // news); with skipCheck false an unchecked fullViewButton closes the five.
    void addFullMontageView(bool skipCheck = true) { m_subWindows->addFullView(skipCheck); }

public:
    // The chart's gridline opacity, 0 to 1; nothing without a chart.
    void setGridlineOpacity(float opacity) { m_chart->setGridlineOpacity(opacity); }
    // Null before the first chart.
    ChartToolManager *getChartToolManager() const { return m_chart->toolManager(); }
    // The creators' closing steps: announce unless `load`, then refresh the
    // geometry store.
    void restoreState(bool load);
    // Replaces the chart's indicators; nothing before the first chart or
    // without a symbol.
    void setIndicators(const QVector<TIDataStoragePtr> &indicators) { m_chart->setIndicators(indicators); }
    // The sub-windows of every kind that exist and are visible.
    int getOpenedWidgetsCount() const { return m_subWindows->openedCount(); }

private slots:
    // The chart asked for a price alert at this pixel of its item.
    void requestNewAlert(int xPosition, int target) { m_chart->requestNewAlert(xPosition, target); }
    void createNewAlert(QString type, QString compare, QString symbol, double target, int rearm_minutes,
                        QString delete_date, QString message, bool show_popup, bool play_sound)
    {
        m_chart->createNewAlert(type, compare, symbol, target, rearm_minutes, delete_date, message, show_popup,
                                play_sound);
    }
    // The chart's bars changed: until a live trade reaches the header, the
    // newest close is the shown price.
    void onChartLoaded();
    // The "Layout" menu of the Full View button: save the open sub-windows
    // as the user's Full View layout, or go back to the computed one.
    void onTotalViewContextMenuRequested(const QPoint &pos) { m_subWindows->showLayoutMenu(pos); }
    // Stores the tab's open sub-windows as the default page.
    void saveDefaultPage() { m_subWindows->saveDefaultPage(); }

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
    // or bottom edge, surplus space behind them trimmed. The sub-windows stay
    // where they are; an area that has no size yet (a tab not shown since
    // the start) leaves the surface as it is.
    void resizeCentralWidget() { m_mdi.fitSurface(); }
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

    // --- Full View layout, default page ---------------------------------------
    // The open sub-windows in the stored Full View layout's form: every kind
    // with "visible", and "geom" and "z" for the visible ones.
    QJsonObject collectWidgetsGeom() const { return m_subWindows->collectGeometry(); }
    // Writes the built-in default page into "pageDefault.ini".
    void createDefaultPage() { m_subWindows->createDefaultPage(); }
    // Opens the sub-windows the default page switches on, in its order.
    void loadDefaultPage() { m_subWindows->loadDefaultPage(); }
    void saveState() { emit serializePropertyChanged(); }

private:
    // The geometry of the sub-window `kind`; nothing without its item.
    void saveSubwindowBasicProperties(const QString &kind, QDomElement &element)
    {
        m_subWindows->writeGeometry(kind, element);
    }
    // The chart's, the builder's and the screener result's own attributes.
    void saveSubwindowSpecificProperties(const QString &kind, QDomElement &element)
    {
        m_subWindows->writeSpecific(kind, element);
    }

    // Puts a typed text into the tab: a known symbol other than the tab's own
    // switches the listing (opening the Full View on a tab that had none when
    // asked to); the text or symbol then names the tab.
    void applySymbolText(const QString &text, bool openFullViewWhenEmpty);
    // "Screener+" while the builder is open, the tab's title after.
    void showScreenerTitle(bool builderOpen);
    QObject *findInMdiArea(const QString &name) const { return m_mdi.find(name); }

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
    MainWindowBase *m_mainWindow = nullptr;
    QQuickWidget *m_quickWidget = nullptr;
    TabMdiArea m_mdi;
    QQmlContext *m_qmlContext = nullptr;
    CentralWidgetData m_widgetData;
    QSettings *m_defaultPage = nullptr;
    Settings *m_settings = nullptr;
    TabHeader *m_header = nullptr;
    // The sub-windows' frames while a new listing's replies are on their way.
    FrameHold *m_frameHold = nullptr;
    std::unique_ptr<TabListingModels> m_models;
    std::unique_ptr<TabScreener> m_screener;
    std::unique_ptr<ChartCompanions> m_chart;
    TabSubWindows *m_subWindows = nullptr;

    // --- Test hooks ----------------------------------------------------------
    // Reached only through CentralWidgetTestAccess (tests/workspace/
    // centralwidgettestaccess.h), which the tests and benchmarks define.
    friend class CentralWidgetTestAccess;
};
