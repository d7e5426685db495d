#pragma once

#include <leftpanelwidgettype.h>
#include <listingid.h>
#include <mainwindowbase.h>
#include <peruserfileguard.h>

#include "symbolsearchwait.h"

#include <QMap>
#include <QPair>
#include <QVector>
#include <QColor>
#include <QDomDocument>
#include <QPixmap>
#include <QString>

class AlertBubbleController;
class AlertController;
class CalendarListModel;
class CalendarWidget;
class ChatClient;
class CentralWidget;
class HaltSSRModel;
class LeftPanelCalendarController;
class LeftPanelController;
class ListingSearchWidget;
class MarketDataProvider;
class QQmlComponent;
class SimpleListingFieldEnum;
class TwitterSourceModel;
class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
class QQmlEngine;
class QQuickWidget;
class QMouseEvent;
class QSlider;
class QSound;
class QSplitter;
class Settings;
class QTabWidget;
class QToolButton;
class WatchlistController;

// The workstation's main window: the left side, the workspace tabs with the
// search and user corners, and the status footer. This is the frame the
// start-up controller shows once the data layer has started; workspace tabs
// and the left-panel views are added to it by their own subsystems.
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
    static const QVector<QPair<QString, QString>> &componentFiles();
    // The left panel of a first start: the four top lists and the halts list.
    static const QVector<QPair<QString, LeftPanelWidgetType::Type>> &defaultPanelRows();

    QQmlComponent *getComponent(const QString &name) const override;
    QQmlEngine *getEngine() const override { return m_engine; }
    WatchlistController *getWatchlistController() const override { return m_watchlistController; }
    ChartController *getChartController() const override { return m_chartController; }
    LeftPanelController *getLeftPanelController() const override { return m_leftPanelController; }
    QQuickWidget *getLeftSideWidget() const override { return m_leftSideWidget; }
    NewsController *getNewsController() const override;
    AlertController *getAlertController() override { return m_alertController; }
    float getGridlineOpacity() const override;
    // The window of an undocked news scan (kind 4, component "newsscan") or
    // halts list (kind 5, "haltssr"); null for other kinds or when the
    // component did not load.
    UndockedWidget *createUndockedWidget(const QString &title, LeftPanelWidgetType::Type type) override;

    // The workspace tabs, docked and undocked.
    int getCentragWidgetsCount() const;
    // The current tab's text: fewer than 10 characters unchanged, a longer
    // one cut to its first 6 and "...".
    void setTabText(const QString &text) override;
    QString getTabText() const override;
    // The current tab's button on the right of its tab-bar entry.
    void setTabWidget(QWidget *widget);
    void setUpdateAvailable(bool available);
    void setFocusOnSearchField();
    bool isPrevDayChecked() const override;
    // The halts and short-sale-restriction monitor ("hsModel" of the left
    // panel's views).
    HaltSSRModel *haltSSRModel() const { return m_haltSSRModel; }

    // The texts and styles of the connection indicator for the data layer's
    // start-up outcome.
    struct ConnectionIndicator {
        QString imageStyle;
        QString textStyle;
        QString text;
        QString toolTip;
    };
    static ConnectionIndicator connectionIndicator(bool allServersAvailable, bool holidayDataAvailable);
    // The window's geometry for a screen of the given size, or an empty
    // rectangle when the form's own size fits.
    static QRect initialGeometry(const QSize &screenSize);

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
    void setCentralWidgetTitle(const QString &title);
    void tabUndock();
    void addNewTab();
    void closeTab(int index);
    void tabCloseSlot();
    void centralWidgetClosed(unsigned long long id);
    void tabIsMoved(int from, int to);
    void switchDayWatclists();
    void editProfile();
    void hideProfilePage();
    void menuSettings();
    void menuSettingsHide();
    void applicationLogout();
    void updateLabelFooter(const QString &text);
    void usernameChanged();
    void profilePictureChanged();
    void dayChange();
    void connectionProblemOccured();
    void setDayTimeFormat();
    void onAddWidgetToLeftPanel(const QString &name, LeftPanelWidgetType::Type type);

    // A listing chosen in the search box, from a watchlist or another view.
    void onListingSelected(const ListingId &listingId, const QString &tabName);
    void onWatchlistListingSelected(const QString &symbol);
    void onToolColorChanged(QColor color);

public:
    // A new tab on the symbol with the Full View.
    void createNewTabWithFullView(const QString &symbol);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The view types the window's QML uses, each in its own module at 1.0.
    static void registerQmlTypes();
    static void registerMetaTypes();
    void buildForm();
    void buildLeftPanelView();
    void buildProfileEditor();
    void buildSettingsHighlight();
    void showBetaTag();
    void loadComponents();
    void buildFooter();
    void createUserMenu();
    void setConnectionIndicator();
    void setMarketStatus();
    // The smallest positive tab id not in use.
    quint64 generateUniqueKey() const;
    void connectTab(CentralWidget *tab);
    // Hides and shows the current tab again.
    void reselectCurrentTab();

    MarketDataProvider *m_provider;
    QQmlEngine *m_engine;
    QMap<QString, QQmlComponent *> m_components;
    // Every workspace tab by id, docked or undocked, in ascending id.
    QMap<quint64, CentralWidget *> m_centralWidgets;
    // Nothing is written to the state file until the second stage has put
    // the panel and the tabs in place.
    bool m_saveState = false;
    QString m_stateFileName;
    // How the state file started in this run: one that could not be read is
    // not replaced while the window still shows what it started with.
    PerUserFileGuard m_stateGuard{QStringLiteral("Window layout and tabs")};
    // That start's document without the splitter's sizes, which the window
    // sets as it is shown; null unless the file could not be read.
    QByteArray m_unreadableStateStart;

    LeftPanelController *m_leftPanelController = nullptr;
    AlertBubbleController *m_alertBubbleController = nullptr;
    ChartController *m_chartController = nullptr;
    AlertController *m_alertController = nullptr;
    WatchlistController *m_watchlistController = nullptr;
    TwitterSourceModel *m_twitterModel = nullptr;
    SimpleListingFieldEnum *m_fieldEnum = nullptr;
    QQuickWidget *m_leftSideWidget = nullptr;
    QQuickWidget *m_profileWidget = nullptr;
    QWidget *m_settingsHighlight = nullptr;
    QLabel *m_settingsHighlightIcon = nullptr;
    QPixmap m_settingsHighlightPixmap;

    // The window-wide controllers and models, children of the window.
    HaltSSRModel *m_haltSSRModel = nullptr;
    NewsController *m_newsController = nullptr;

    QSplitter *m_splitter = nullptr;
    QWidget *m_leftSide = nullptr;
    QFrame *m_leftSideHeader = nullptr;
    QLabel *m_topLeftBarLogo = nullptr;
    QLabel *m_topLeftBarBetaLogo = nullptr;
    QTabWidget *m_tabWidget = nullptr;
    QWidget *m_leftCornerWidget = nullptr;
    ListingSearchWidget *m_listingSearchWidget = nullptr;
    QToolButton *m_searchButton = nullptr;
    QWidget *m_rightCornerWidget = nullptr;
    QLabel *m_labelProfilePicture = nullptr;
    QLabel *m_labelUsername = nullptr;
    QToolButton *m_buttonSettings = nullptr;
    QLabel *m_labelConnectedImage = nullptr;
    QLabel *m_labelConnectedText = nullptr;
    QLabel *m_labelMarketClose = nullptr;
    QLabel *m_labelIntradayText = nullptr;
    QLabel *m_labelIntradayDate = nullptr;
    QLabel *m_startTimeText = nullptr;
    QLabel *m_closeTimeText = nullptr;
    QQuickWidget *m_bottomBar = nullptr;
    QCheckBox *m_checkBoxPreviousDay = nullptr;


    QMenu *m_userMenu = nullptr;
    QAction *m_userNameAction = nullptr;
    QAction *m_checkUpdatesAction = nullptr;
    QAction *m_updateNowAction = nullptr;
    bool m_connectionProblemShown = false;

    // --- Colour links, opening a symbol for a colour, the chat owner ---------
public:
    // Shows the symbol in every docked tab of the link colour; "scaner" and
    // "augur" stand for the current tab's colour. "augur" tabs keep their
    // listing but their prediction-levels view is told the symbol.
    void openView(const QString &symbol, const QString &color);
    // Wires a tab's chat relays to the window's one chat client, both ways.
    // Every tab the window makes, new or restored, goes through it once.
    void connectChatRelays(CentralWidget *tab);
    ChatClient *chatClient() const { return m_chatClient; }
public slots:
    // A tab switched its listing: every tab hears it (and follows when it
    // shares the colour), then the tab texts of that colour show the symbol.
    void handleSymbolChangeInSomeTab(const QString &linkedColor, const ListingId &listingId);
private:
    void createChatClient();
    // The window's market calendar, shared by the left panel and the tabs'
    // calendar sub-windows.
    void createCalendar();
    ChatClient *m_chatClient = nullptr;
    LeftPanelCalendarController *m_calendarController = nullptr;
    CalendarListModel *m_calendarListModel = nullptr;
    CalendarWidget *m_calendarWidget = nullptr;

    // --- Application state, menus, alerts and boxes --------------------------
public:
    // Rewrites the application-state document (left panel, tabs, splitter)
    // and the window geometry; nothing before the second stage has ended.
    void saveApplicationState();
    // Restores the geometry, the tabs and the left panel from the state
    // document. False when the document could not be used (missing, set
    // aside because it did not parse, unreadable).
    bool loadApplicationState();
    QString stateFilePath() const;
private:
    QDomDocument stateDocument(bool withSizes);
public:

public slots:
    void saveStateSlot();
    void tabDoubleClick(int index);
    void onGridlineSliderChanged(int value);
    void alert(const QString &type, const QString &compare, const QString &symbol, float target, float alert_value,
               const QString &message, bool show_popup, bool play_sound);
    void hsAlert(const ListingId &listingId, const QString &message);
    void showMessageBoxSearchSymbol(const QString &symbol);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QMenu *createSubMenu(const QString &title, QMenu *parentMenu);
    void createThemeMenu();
    void createFontSizeMenu();
    void createDefaultsMenu();
    void createChartMenu();
    void createGridlineSlider(QMenu *parentMenu);
    void createLevel2Menu();
    void createAndLoadDateTimeMenu();
    void createTabRightClickMenu();
    void createAddTabRightClickMenu();
    // Closes every workspace page, from the last one down, but `keep`.
    void closeTabsExcept(int keep);

    // The user menu's settings and the date-format menu's, children of the window.
    Settings *m_menuSettings = nullptr;
    Settings *m_dateTimeSettings = nullptr;
    QMenu *m_dateTimeMenu = nullptr;
    QMenu *m_tabMenu = nullptr;
    QMenu *m_addTabMenu = nullptr;
    QSlider *m_gridlineSlider = nullptr;
    QLabel *m_gridlineLabel = nullptr;
    // " Stock Search" and " Stock Double Click": "Ask", then the entries of
    // the values 0 and 1; the "Set as default" boxes check one of them.
    QVector<QAction *> m_stockSearchActions;
    QVector<QAction *> m_stockDoubleClickActions;
    // The alert sound, loaded at the first alert.
    QSound *m_alertSound = nullptr;
    SymbolSearchWait::Clock m_waitClock;
    // Set by the close event, cleared when the window shows again.
    bool m_closed = false;

    // --- Test hooks ----------------------------------------------------------
public:
    const QMap<quint64, CentralWidget *> &centralWidgets() const { return m_centralWidgets; }
    QTabWidget *tabWidget() const { return m_tabWidget; }
    QSplitter *splitter() const { return m_splitter; }
    QMenu *tabMenu() const { return m_tabMenu; }
    QMenu *addTabMenu() const { return m_addTabMenu; }
    QMenu *dateTimeMenu() const { return m_dateTimeMenu; }
    QSlider *gridlineSlider() const { return m_gridlineSlider; }
    QLabel *gridlineLabel() const { return m_gridlineLabel; }
    // The wait box's clock; empty is the machine's.
    void setWaitClock(SymbolSearchWait::Clock clock) { m_waitClock = std::move(clock); }
};
