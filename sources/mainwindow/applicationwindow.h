#pragma once

#include <leftpanelwidgettype.h>
#include <listingid.h>
#include <mainwindowbase.h>

#include "applicationstatepersistence.h"
#include "leftpanelviews.h"
#include "listingrouter.h"
#include "qmlcomponentregistry.h"
#include "symbolsearchwait.h"
#include "tabmanager.h"
#include "usermenu.h"
#include "windowchatrelay.h"
#include "windowfooter.h"

#include <QColor>
#include <QMap>
#include <QPair>
#include <QPixmap>
#include <QString>
#include <QVector>

#include <memory>

class AlertBubbleController;
class AlertController;
class CalendarListModel;
class CalendarWidget;
class CentralWidget;
class ChatClient;
class HaltSSRModel;
class LeftPanelCalendarController;
class LeftPanelController;
class ListingSearchWidget;
class MarketDataProvider;
class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
class QMouseEvent;
class QQmlComponent;
class QQmlEngine;
class QQuickWidget;
class QSlider;
class QSound;
class QSplitter;
class QTabWidget;
class QToolButton;
class SimpleListingFieldEnum;
class TwitterSourceModel;
class Ui_ApplicationWindow;
class WatchlistController;

// The workstation's main window: the left side, the workspace tabs with the
// search and user corners, and the status footer. It builds the frame and
// the window-wide controllers and coordinates the pieces that do the work:
// the tabs (TabManager), where a chosen listing goes (ListingRouter), the
// application-state document (ApplicationStatePersistence), the user menu
// (UserMenu), the footer (WindowFooter), the chat relay (WindowChatRelay),
// the QML types and named components (QmlComponentRegistry) and the left
// panel's views (LeftPanelViews). The start-up controller shows it once the
// data layer has started.
class ApplicationWindow : public MainWindowBase
{
    Q_OBJECT
public:
    ApplicationWindow(MarketDataProvider *provider, QQmlEngine *engine, QWidget *parent = nullptr);
    ~ApplicationWindow() override;

    // Second construction stage; called once, before the window is shown.
    void loadApp();

    // The named components of the second stage, name and file, in the order
    // they are loaded.
    static const QVector<QPair<QString, QString>> &componentFiles()
    {
        return QmlComponentRegistry::componentFiles();
    }
    // The left panel of a first start: the four top lists and the halts list.
    static const QVector<QPair<QString, LeftPanelWidgetType::Type>> &defaultPanelRows()
    {
        return LeftPanelViews::defaultPanelRows();
    }

    QQmlComponent *getComponent(const QString &name) const override { return m_components.component(name); }
    QQmlEngine *getEngine() const override { return m_engine; }
    WatchlistController *getWatchlistController() const override { return m_watchlistController; }
    ChartController *getChartController() const override { return m_chartController; }
    LeftPanelController *getLeftPanelController() const override { return m_leftPanelController; }
    // Null until the left panel's view is built: the news controller made
    // with it reads the view already.
    QQuickWidget *getLeftSideWidget() const override { return m_leftPanel ? m_leftPanel->sideView() : nullptr; }
    NewsController *getNewsController() const override
    {
        return m_leftPanel ? m_leftPanel->newsController() : nullptr;
    }
    AlertController *getAlertController() override { return m_alertController; }
    float getGridlineOpacity() const override { return m_userMenu->gridlineOpacity(); }
    // The window of an undocked news scan (kind 4, component "newsscan") or
    // halts list (kind 5, "haltssr"); null for other kinds or when the
    // component did not load.
    UndockedWidget *createUndockedWidget(const QString &title, LeftPanelWidgetType::Type type) override
    {
        return m_leftPanel ? m_leftPanel->createUndockedWidget(title, type) : nullptr;
    }

    // The workspace tabs, docked and undocked.
    int getCentragWidgetsCount() const { return m_tabs->tabs().size(); }
    // The current tab's text: fewer than 10 characters unchanged, a longer
    // one cut to its first 6 and "...".
    void setTabText(const QString &text) { m_tabs->setCurrentTabText(text); }
    QString getTabText() const { return m_tabs->currentTabText(); }
    // A tab's own text, also before the tab is on the bar.
    void setTabText(QWidget *tab, const QString &text) override { m_tabs->setTabText(tab, text); }
    QString getTabText(const QWidget *tab) const override { return m_tabs->tabText(tab); }
    // The current tab's button on the right of its tab-bar entry.
    void setTabWidget(QWidget *widget) { m_tabs->setCurrentTabButton(widget); }
    void setUpdateAvailable(bool available) { m_userMenu->setUpdateAvailable(available); }
    void setFocusOnSearchField();
    bool isPrevDayChecked() const override;
    // The halts and short-sale-restriction monitor ("hsModel" of the left
    // panel's views).
    HaltSSRModel *haltSSRModel() const { return m_haltSSRModel; }

    // The texts and styles of the connection indicator for the data layer's
    // state.
    using ConnectionIndicator = WindowFooter::ConnectionIndicator;
    static ConnectionIndicator connectionIndicator(bool allServersAvailable, bool holidayDataAvailable)
    {
        return WindowFooter::connectionIndicator(allServersAvailable, holidayDataAvailable);
    }
    // The window's geometry for a screen of the given size, or an empty
    // rectangle when the form's own size fits.
    static QRect initialGeometry(const QSize &screenSize);

    // A new tab on the symbol with the Full View.
    void createNewTabWithFullView(const QString &symbol) { m_router->createNewTabWithFullView(symbol); }
    // Shows the symbol in every tab of the link colour, docked or not; "scaner" and
    // "augur" stand for the current tab's colour. "augur" tabs keep their
    // listing but their prediction-levels view is told the symbol.
    void openView(const QString &symbol, const QString &color) { m_router->openView(symbol, color); }
    // Wires a tab's chat relays to the window's one chat client, both ways.
    void connectChatRelays(CentralWidget *tab) { m_chat->connectTab(tab); }
    ChatClient *chatClient() const { return m_chat->client(); }

    // Rewrites the application-state document (left panel, tabs, splitter)
    // and the window geometry; nothing before the second stage has ended.
    void saveApplicationState() { m_state->save(); }
    // A window of the layout besides this one (an undocked tab, an undocked
    // panel view): its moves and resizes are saved once they rest.
    void watchLayoutWindow(QWidget *window) { m_state->watchWindow(window); }
    // Restores the geometry, the tabs and the left panel from the state
    // document. False when the document could not be used (missing, set
    // aside because it did not parse, unreadable).
    bool loadApplicationState() { return m_state->load(); }
    QString stateFilePath() const { return m_state->filePath(); }

signals:
    void tabIsClicked();
    void logout();
    void startConnectionCheckReadyTimer();
    void symbolChangedInSomeTab(QString linkedColor, ListingId id);
    void displayChatServerMessagesChanged(bool value);
    void checkUpdatesTriggered();
    void updateNowTriggered();
    void keyPressed(int key);

public slots:
    void attachTab(QWidget *widget) override;
    // Retitles the tab that sent the title.
    void setCentralWidgetTitle(const QString &title);
    void tabUndock() { m_tabs->undockCurrent(); }
    void addNewTab() { m_tabs->addNewTab(); }
    void closeTab(int index) { m_tabs->closeTab(index); }
    void tabCloseSlot();
    void centralWidgetClosed(unsigned long long id);
    void tabIsMoved(int from, int to);
    void switchDayWatclists();
    void editProfile();
    void hideProfilePage();
    void menuSettings();
    void menuSettingsHide();
    void applicationLogout();
    void updateLabelFooter(const QString &text) { m_footer->updateLabelFooter(text); }
    void usernameChanged();
    void profilePictureChanged();
    void dayChange();
    void connectionProblemOccured();
    void setDayTimeFormat() { m_footer->setDayTimeFormat(); }
    void onAddWidgetToLeftPanel(const QString &name, LeftPanelWidgetType::Type type);

    // A listing chosen in the search box, from a watchlist or another view.
    void onListingSelected(const ListingId &listingId, const QString &tabName)
    {
        m_router->onListingSelected(listingId, tabName);
    }
    void onWatchlistListingSelected(const QString &symbol) { m_router->onWatchlistListingSelected(symbol); }
    void onToolColorChanged(QColor color);
    // A tab switched its listing: every tab hears it (and follows when it
    // shares the colour), then the tab texts of that colour show the symbol.
    void handleSymbolChangeInSomeTab(const QString &linkedColor, const ListingId &listingId);
    void saveStateSlot() { saveApplicationState(); }
    void tabDoubleClick(int index) { m_tabs->renameByDoubleClick(index); }
    void onGridlineSliderChanged(int value);
    void alert(const QString &type, const QString &compare, const QString &symbol, float target, float alert_value,
               const QString &message, bool show_popup, bool play_sound);
    void hsAlert(const ListingId &listingId, const QString &message);
    void showMessageBoxSearchSymbol(const QString &symbol);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void shapeForm();
    WindowFooter::Widgets footerWidgets() const;
    void buildProfileEditor();
    // Bounds the profile editor by the window's room and centres it.
    void placeProfileEditor();
    void buildSettingsHighlight();
    void showBetaTag();
    void createUserMenu();
    void createTabRightClickMenu();
    void createAddTabRightClickMenu();
    // The window's market calendar, shared by the left panel and the tabs'
    // calendar sub-windows.
    void createCalendar();

    // The form: the frame's widgets, children of the window.
    std::unique_ptr<Ui_ApplicationWindow> ui;
    MarketDataProvider *m_provider;
    QQmlEngine *m_engine;
    QmlComponentRegistry m_components;

    LeftPanelController *m_leftPanelController = nullptr;
    AlertBubbleController *m_alertBubbleController = nullptr;
    ChartController *m_chartController = nullptr;
    AlertController *m_alertController = nullptr;
    WatchlistController *m_watchlistController = nullptr;
    TwitterSourceModel *m_twitterModel = nullptr;
    HaltSSRModel *m_haltSSRModel = nullptr;
    LeftPanelCalendarController *m_calendarController = nullptr;
    CalendarListModel *m_calendarListModel = nullptr;
    CalendarWidget *m_calendarWidget = nullptr;

    WindowChatRelay *m_chat = nullptr;
    TabManager *m_tabs = nullptr;
    ApplicationStatePersistence *m_state = nullptr;
    ListingRouter *m_router = nullptr;
    UserMenu *m_userMenu = nullptr;
    WindowFooter *m_footer = nullptr;

    std::unique_ptr<LeftPanelViews> m_leftPanel;
    QQuickWidget *m_profileWidget = nullptr;
    QWidget *m_settingsHighlight = nullptr;
    QLabel *m_settingsHighlightIcon = nullptr;
    QPixmap m_settingsHighlightPixmap;

    QMenu *m_tabMenu = nullptr;
    QMenu *m_addTabMenu = nullptr;
    bool m_connectionProblemShown = false;
    // The alert sound, loaded at the first alert.
    QSound *m_alertSound = nullptr;
    SymbolSearchWait::Clock m_waitClock;

    // --- Test hooks ----------------------------------------------------------
    // Reached only through ApplicationWindowTestAccess (tests/mainwindow/
    // windowtestaccess.h), which the tests and benchmarks define.
    friend class ApplicationWindowTestAccess;
    QTabWidget *tabWidget() const;
    QSplitter *splitter() const;
};
