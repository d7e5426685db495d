#pragma once

#include <leftpanelwidgettype.h>
#include <listingid.h>
#include <mainwindowbase.h>

#include <QMap>
#include <QPair>
#include <QVector>
#include <QColor>
#include <QPixmap>
#include <QString>

class AlertBubbleController;
class AlertController;
class CentralWidget;
class HaltSSRModel;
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
class QSplitter;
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

    // --- Test hooks ----------------------------------------------------------
public:
    const QMap<quint64, CentralWidget *> &centralWidgets() const { return m_centralWidgets; }
    QTabWidget *tabWidget() const { return m_tabWidget; }
};
