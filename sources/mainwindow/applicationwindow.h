#pragma once

#include <mainwindowbase.h>

class MarketDataProvider;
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
class SimpleListingFieldEnum;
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

    int getCentragWidgetsCount() const;
    void setUpdateAvailable(bool available);
    void setFocusOnSearchField();
    bool isPrevDayChecked() const override;
    QQmlEngine *getEngine() const { return m_engine; }
    WatchlistController *getWatchlistController() const { return m_watchlistController; }
    // The left panel's view ("Resources/qml/AccordionList.qml").
    QQuickWidget *getLeftSideWidget() const { return m_leftPanelView; }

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
    void logout();
    void themeChanged();
    void appClosing();
    void dayTimeFormatChanged();
    void startConnectionCheckReadyTimer();
    void checkUpdatesTriggered();
    void updateNowTriggered();
    void keyPressed(int key);

public slots:
    void applicationLogout();
    void updateLabelFooter(const QString &text);
    void usernameChanged();
    void profilePictureChanged();
    void dayChange();
    void connectionProblemOccured();
    void setDayTimeFormat();
    void menuSettings();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The view types the window's QML uses, each in its own module at 1.0.
    static void registerQmlTypes();
    void buildForm();
    void buildFooter();
    void buildLeftPanel();
    void createUserMenu();
    void setConnectionIndicator();
    void setMarketStatus();

    MarketDataProvider *m_provider;
    QQmlEngine *m_engine;

    QSplitter *m_splitter = nullptr;
    QWidget *m_leftSide = nullptr;
    QTabWidget *m_tabWidget = nullptr;
    QWidget *m_leftCornerWidget = nullptr;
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

    WatchlistController *m_watchlistController = nullptr;
    SimpleListingFieldEnum *m_fieldEnum = nullptr;
    QQuickWidget *m_leftPanelView = nullptr;

    QMenu *m_userMenu = nullptr;
    QAction *m_userNameAction = nullptr;
    QAction *m_checkUpdatesAction = nullptr;
    QAction *m_updateNowAction = nullptr;
    bool m_connectionProblemShown = false;
};
