#include "applicationwindow.h"
#include "ui_applicationwindow.h"

#include "firstframereveal.h"
#include "leftpanelcontroller.h"
#include "listingsearchwidget.h"
#include "profile.h"
#include "undockedwidget.h"

#include <alertbubblecontroller.h>
#include <alertcontroller.h>
#include <calendarlistmodel.h>
#include <calendarwidget.h>
#include <centralwidget.h>
#include <chartcontroller.h>
#include <charttoolmanager.h>
#include <globalevents.h>
#include <haltssrmodel.h>
#include <leftpanelcalendarcontroller.h>
#include <listingdatastore.h>
#include <marketdataprovider.h>
#include <messagepresenter.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <soundmanager.h>
#include <twittersourcemodel.h>
#include <uiconstants.h>
#include <utilities.h>
#include <watchlistcontroller.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>
#include <QSound>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtMath>

namespace {
const QString ALERT_SOUND_FILE = QStringLiteral("Resources/sounds/alert.wav");
}

ApplicationWindow::ApplicationWindow(MarketDataProvider *provider, QQmlEngine *engine, QWidget *parent)
    : MainWindowBase(parent)
    , ui(std::make_unique<Ui_ApplicationWindow>())
    , m_provider(provider)
    , m_engine(engine)
    , m_components(engine)
{
    ui->setupUi(this);
    shapeForm();
    // Out of sight until its first frame is painted: building the views
    // takes a while after the window is mapped, and an unpainted window
    // shows black.
    new FirstFrameReveal(this);
    m_footer = new WindowFooter(m_provider, footerWidgets(), this);

    // Types, meta-types and field names before any view is loaded.
    QmlComponentRegistry::registerWindowTypes();
    SimpleListingFieldEnum::fillFields();
    SimpleListingFieldEnum::fillMarkets();
    SimpleListingFieldEnum::fillStockTypes();

    // The window-wide controllers, in the order the views rely on.
    m_leftPanelController = new LeftPanelController(this);
    m_alertBubbleController = new AlertBubbleController(this);
    m_chartController = new ChartController(this);
    m_alertController = new AlertController(m_provider->listingDatastore(), m_leftPanelController, this);
    m_watchlistController = new WatchlistController(m_provider, this);
    // A watchlist is shown while a row of the panel shows it. Rows keep their
    // lists, not titles: a user list may be titled like a top list. A list
    // removed takes its rows with it.
    m_leftPanelController->setLists(m_watchlistController);
    connect(m_leftPanelController, &LeftPanelController::listAdded, m_watchlistController,
            &WatchlistController::onLeftPanelListAdded);
    connect(m_leftPanelController, &LeftPanelController::listRemoved, m_watchlistController,
            &WatchlistController::onLeftPanelListRemoved);
    connect(m_watchlistController, &WatchlistController::watchlistModelRemoved, m_leftPanelController,
            &LeftPanelController::removeListRows);
    connect(m_watchlistController, &WatchlistController::addWidgetToLeftPanel, this,
            &ApplicationWindow::onAddWidgetToLeftPanel);
    m_twitterModel = new TwitterSourceModel(this);
    m_haltSSRModel = new HaltSSRModel(m_provider->listingDatastore(), this);
    connect(m_haltSSRModel, &HaltSSRModel::alert, this, &ApplicationWindow::hsAlert);
    connect(this, &ApplicationWindow::dayTimeFormatChanged, m_haltSSRModel, &HaltSSRModel::dayTimeFormatChanged);
    createCalendar();

    m_chat = new WindowChatRelay(this);
    m_tabs = new TabManager(this, m_provider, ui->rightSideTabWidget, m_chat);
    m_chat->setTabs(&m_tabs->tabs());
    m_state = new ApplicationStatePersistence(this, ui->splitter, m_tabs, m_leftPanelController);
    m_router = new ListingRouter(this, m_provider, m_tabs, m_state);

    m_leftPanel = std::make_unique<LeftPanelViews>(
        this, m_provider, m_engine, &m_components,
        LeftPanelViews::Objects{m_leftPanelController, m_watchlistController, m_twitterModel, m_haltSSRModel,
                                m_alertController, m_calendarController, m_calendarListModel, m_calendarWidget});
    m_leftPanel->buildSideView(ui->leftSide->layout());
    showBetaTag();

    // The add-tab tab is the only tab; workspace tabs come before it.
    ui->rightSideTabWidget->tabBar()->setTabButton(1, QTabBar::RightSide, ui->addTabButton);
    ui->rightSideTabWidget->setTabEnabled(1, false);
    ui->rightSideTabWidget->removeTab(0);
    connect(ui->addTabButton, SIGNAL(clicked()), this, SLOT(addNewTab()));
    connect(ui->rightSideTabWidget, SIGNAL(tabCloseRequested(int)), this, SLOT(closeTab(int)));
    connect(ui->rightSideTabWidget, SIGNAL(tabBarDoubleClicked(int)), this, SLOT(tabDoubleClick(int)));

    buildProfileEditor();
    buildSettingsHighlight();
    m_footer->loadBottomBar(this);
    m_footer->setMarketStatus();

    createUserMenu();
    connect(this, &ApplicationWindow::dayTimeFormatChanged, this, &ApplicationWindow::setDayTimeFormat);
    connect(m_footer, &WindowFooter::dayTimeFormatChanged, this, &ApplicationWindow::dayTimeFormatChanged);
    m_footer->createDateTimeMenu();
    createTabRightClickMenu();
    createAddTabRightClickMenu();
    connect(ui->buttonSettings, &QToolButton::clicked, this, &ApplicationWindow::menuSettings);

    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect geometry = initialGeometry(screen->size());
        if (!geometry.isEmpty())
            setGeometry(geometry);
    }

    connect(ui->checkBoxPreviousDay, &QCheckBox::clicked, this, &ApplicationWindow::daySwitched);
    connect(this, &ApplicationWindow::daySwitched, m_watchlistController, &WatchlistController::switchDayWatclists);
    connect(this, &ApplicationWindow::daySwitched, this, &ApplicationWindow::switchDayWatclists);
    // Runs once for the window's life: the first lost server restarts the
    // program, later losses have nothing left to add.
    connect(m_provider, &MarketDataProvider::connectionProblem, this, &ApplicationWindow::connectionProblemOccured);
    // Every lost Level I server is shown at once, also while the market is
    // closed and no box is due.
    connect(m_provider, &MarketDataProvider::levelOneConnectionLost, m_footer, &WindowFooter::setConnectionIndicator);

    m_state->setFileName(Profile::instance()->getProfileUsername() + QStringLiteral(".xml"));

    m_footer->setConnectionIndicator();
    const QVector<QPair<QWidget *, int>> pixelSizes = {
        {ui->leftSideHeader, 13},     {ui->labelUsername, 13},     {ui->labelConnectedText, 11},
        {ui->labelIntradayText, 11},  {ui->labelIntradayDate, 11}, {ui->labelMarketClose, 11},
    };
    for (const auto &entry : pixelSizes) {
        QFont font = entry.first->font();
        font.setPixelSize(entry.second);
        entry.first->setFont(font);
    }
    // With the labels' fonts in place.
    m_footer->showSessionText();
    ui->rightSideTabWidget->setMovable(true);
    connect(ui->rightSideTabWidget->tabBar(), &QTabBar::tabMoved, this, &ApplicationWindow::tabIsMoved);
    connect(m_provider->listingDatastore(), &ListingDatastore::showSearchSymbolMessageBox, this,
            &ApplicationWindow::showMessageBoxSearchSymbol);
}

// What the form leaves to the code: the logo, and the room the splitter gives
// each side.
void ApplicationWindow::shapeForm()
{
    ui->topLeftBarLogo->setTextFormat(Qt::RichText);
    ui->topLeftBarLogo->setText(QStringLiteral("<img src=\"Resources/Icons/qrv.png\" width=\"16\" height=\"16\">"
                                               "&nbsp;<span style=\"color:#043749; font-weight:bold;\">QUORVANE</span>"));
    // The tabs take the room; the panel keeps its own width.
    ui->splitter->setStretchFactor(0, 0);
    ui->splitter->setStretchFactor(1, 1);
    ui->splitter->setSizes({340, 700});
}

WindowFooter::Widgets ApplicationWindow::footerWidgets() const
{
    WindowFooter::Widgets widgets;
    widgets.connectedImage = ui->labelConnectedImage;
    widgets.connectedText = ui->labelConnectedText;
    widgets.marketClose = ui->labelMarketClose;
    widgets.intradayText = ui->labelIntradayText;
    widgets.intradayDate = ui->labelIntradayDate;
    widgets.startTime = ui->startTimeText;
    widgets.closeTime = ui->closeTimeText;
    widgets.bottomBar = ui->bottomBar;
    return widgets;
}

ApplicationWindow::~ApplicationWindow()
{
    // While the form and the tabs still stand.
    saveApplicationState();
    // The tabs go first: their views show the window's controllers. Undocked
    // ones have no parent and would outlive the window.
    const QList<CentralWidget *> tabs = m_tabs->tabs().values();
    for (CentralWidget *tab : tabs) {
        m_tabs->forget(static_cast<quint64>(tab->getId()));
        disconnect(tab, nullptr, this, nullptr);
        delete tab;
    }
    // The view goes before the controllers whose lists its delegates show.
    m_leftPanel->deleteSideView();
    // The form's widgets are the window's children; only the table of them
    // goes here.
    ui.reset();
}

void ApplicationWindow::showBetaTag()
{
    Settings settings(Utilities::getMainSettingsFilePath());
    if (settings.value(QStringLiteral("showBetaTag"), true).toBool())
        ui->TopLeftBarBetaLogo->setPixmap(QPixmap(QStringLiteral("Resources/icons/BETA_tag.png")));
}

void ApplicationWindow::buildProfileEditor()
{
    m_profileWidget = new QQuickWidget(this);
    m_profileWidget->setObjectName(QStringLiteral("profileWidget"));
    m_profileWidget->rootContext()->setContextProperty(QStringLiteral("profile"), Profile::instance());
    m_profileWidget->setSource(QUrl(QStringLiteral("Resources/qml/EditProfile.qml")));
    m_profileWidget->setResizeMode(QQuickWidget::SizeViewToRootObject);
    m_profileWidget->setAttribute(Qt::WA_AlwaysStackOnTop);
    m_profileWidget->show();
    m_profileWidget->hide();
    if (QQuickItem *root = m_profileWidget->rootObject())
        connect(root, SIGNAL(close()), this, SLOT(hideProfilePage()));
}

void ApplicationWindow::buildSettingsHighlight()
{
    m_settingsHighlight = new QWidget(this);
    m_settingsHighlight->setObjectName(QStringLiteral("settingsHighlight"));
    m_settingsHighlightIcon = new QLabel(this);
    m_settingsHighlightIcon->setObjectName(QStringLiteral("settingsHighlightIcon"));
    m_settingsHighlightPixmap = QPixmap(QStringLiteral("Resources/Icons/cogwheel.png"))
                                    .scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_settingsHighlight->setStyleSheet(QStringLiteral("QWidget {background-color:rgb(4,55,73);}"));
    m_settingsHighlightIcon->setPixmap(m_settingsHighlightPixmap);
    m_settingsHighlight->hide();
    m_settingsHighlightIcon->hide();
}

QRect ApplicationWindow::initialGeometry(const QSize &screenSize)
{
    if (screenSize.width() < 1720 || screenSize.height() <= 844)
        return QRect(15, 15, screenSize.width() - 30, screenSize.height() - 80);
    return QRect();
}

void ApplicationWindow::loadApp()
{
    ui->searchButton->setIcon(QIcon(QPixmap(QStringLiteral("Resources/Icons/glyphicons_027_search.png"))));
    ui->rightSideTabWidget->setCornerWidget(ui->leftCornerWidget, Qt::TopLeftCorner);
    ui->listingSearchWidget->setListingDatastore(m_provider->listingDatastore());
    connect(ui->listingSearchWidget, &ListingSearchWidget::listingSelected, this, &ApplicationWindow::onListingSelected);
    connect(this, &ApplicationWindow::keyPressed, ui->listingSearchWidget, &ListingSearchWidget::outsideKeyPressed);
    connect(ui->searchButton, &QToolButton::clicked, ui->listingSearchWidget,
            [this] { ui->listingSearchWidget->onLineEditReturnPressed(); });
    connect(this, &ApplicationWindow::themeChanged, ui->listingSearchWidget, &ListingSearchWidget::themeChanged);

    const QPixmap picture = Profile::instance()->getProfilePicture();
    const QPixmap shown = picture.isNull() ? QPixmap(QStringLiteral("Resources/Icons/default_user_icon.png")) : picture;
    ui->labelProfilePicture->setPixmap(shown.scaled(27, 27, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    ui->labelUsername->setText(Profile::instance()->getFullName());
    ui->labelUsername->setStyleSheet(QStringLiteral("QLabel {margin-top:10px; color:rgb(200, 200, 200); font: bold 15px;}"));
    ui->rightSideTabWidget->setCornerWidget(ui->rightCornerWidget, Qt::TopRightCorner);
    ui->labelProfilePicture->setStyleSheet(QStringLiteral("QLabel {margin-bottom:1px;}"));
    connect(Profile::instance(), &Profile::usernameChanged, this, &ApplicationWindow::usernameChanged);
    connect(Profile::instance(), &Profile::profilePicturePathChanged, this, &ApplicationWindow::profilePictureChanged);
    Profile::instance()->loadProfile(Profile::instance()->getEmail());

    QmlComponentRegistry::registerSubWindowTypes();
    m_components.load();
    connect(GlobalEvents::instance(), &GlobalEvents::globalEventCreateFullView, this,
            &ApplicationWindow::onWatchlistListingSelected);
    connect(GlobalEvents::instance(), &GlobalEvents::globalEventOpenView, this, &ApplicationWindow::openView);

    // A file that cannot be opened or does not parse has been set aside by
    // the loader (or, when even that failed, is left alone by every save):
    // the start goes on as a first one, and its first save starts a new file.
    const bool hasState = m_state->exists();
    if (!hasState || !loadApplicationState()) {
        // A first start: the view cannot tell it from a panel the user
        // emptied, so the window puts the default lists in itself.
        for (const auto &row : defaultPanelRows())
            m_leftPanelController->addWidget(row.first, row.second);
        emit m_leftPanelController->loaded();
        m_state->setSavingEnabled(true);
        addNewTab();
    }
    m_state->setSavingEnabled(true);

    emit componentCreated();
    ui->labelUsername->setText(Profile::instance()->getFullName());
}

QTabWidget *ApplicationWindow::tabWidget() const
{
    return ui->rightSideTabWidget;
}

QSplitter *ApplicationWindow::splitter() const
{
    return ui->splitter;
}

// --- Workspace tabs ------------------------------------------------------------

void ApplicationWindow::centralWidgetClosed(unsigned long long id)
{
    m_tabs->forget(id);
    saveApplicationState();
}

void ApplicationWindow::tabCloseSlot()
{
    m_tabs->closeTabOf(qobject_cast<CentralWidget *>(sender()));
}

void ApplicationWindow::setCentralWidgetTitle(const QString &title)
{
    // A tab's own title signal retitles that tab; a direct call the current
    // one.
    auto *tab = qobject_cast<CentralWidget *>(sender());
    m_tabs->retitle(tab ? tab : m_tabs->currentTab(), title);
}

void ApplicationWindow::tabIsMoved(int from, int to)
{
    m_tabs->keepAddTabLast(from, to);
    // The order on the bar is part of the stored workspace.
    saveApplicationState();
}

void ApplicationWindow::attachTab(QWidget *widget)
{
    if (auto *tab = qobject_cast<CentralWidget *>(widget))
        m_tabs->attach(tab);
}

void ApplicationWindow::handleSymbolChangeInSomeTab(const QString &linkedColor, const ListingId &listingId)
{
    // The tabs that follow each ask for a save: one write for them all. The
    // announcing tab saves once this returns, and that save is the one.
    const ApplicationStatePersistence::Hold hold(m_state, qobject_cast<CentralWidget *>(sender())
                                                              ? ApplicationStatePersistence::Hold::Release::WithNextSave
                                                              : ApplicationStatePersistence::Hold::Release::Now);
    emit symbolChangedInSomeTab(linkedColor, listingId);
    const QString symbol = m_provider->listingDatastore()
                               ->getValue(listingId, SimpleListingFieldEnum::eSymbol, ListingDatastore::Today)
                               .toString();
    m_tabs->showSymbolOnLinkedTabs(linkedColor, symbol);
}

void ApplicationWindow::switchDayWatclists()
{
    for (CentralWidget *tab : m_tabs->tabs())
        tab->switchDay();
}

void ApplicationWindow::onToolColorChanged(QColor color)
{
    for (CentralWidget *tab : m_tabs->tabs()) {
        if (ChartToolManager *tools = tab->getChartToolManager())
            tools->setToolColor(color, false);
    }
}

void ApplicationWindow::onGridlineSliderChanged(int)
{
    const float opacity = getGridlineOpacity();
    // Undocked tabs too: they are docked again with whatever they were
    // given meanwhile.
    for (CentralWidget *tab : m_tabs->tabs())
        tab->setGridlineOpacity(opacity);
}

void ApplicationWindow::createTabRightClickMenu()
{
    m_tabMenu = new QMenu(ui->rightSideTabWidget->tabBar());
    m_tabMenu->setObjectName(QStringLiteral("tabMenu"));
    m_tabMenu->setStyleSheet(MENU_STYLE_SHEET);
    connect(m_tabMenu->addAction(QStringLiteral("Close All Other Tabs")), &QAction::triggered, this,
            [this] { m_tabs->closeTabsExcept(ui->rightSideTabWidget->currentIndex()); });
    connect(m_tabMenu->addAction(QStringLiteral("Close All Tabs")), &QAction::triggered, this,
            [this] { m_tabs->closeTabsExcept(-1); });
}

void ApplicationWindow::createAddTabRightClickMenu()
{
    m_addTabMenu = new QMenu(ui->rightSideTabWidget->tabBar());
    m_addTabMenu->setObjectName(QStringLiteral("addTabMenu"));
    m_addTabMenu->setStyleSheet(MENU_STYLE_SHEET);
    connect(m_addTabMenu->addAction(QStringLiteral("Close All")), &QAction::triggered, this,
            [this] { m_tabs->closeTabsExcept(-1); });
}

void ApplicationWindow::mousePressEvent(QMouseEvent *event)
{
    if (m_footer->dateLabelUnderCursor() && event->button() == Qt::RightButton)
        m_footer->popUpDateTimeMenu();
    if (event->button() != Qt::RightButton)
        return;

    QTabBar *bar = ui->rightSideTabWidget->tabBar();
    const QPoint position = bar->mapFrom(this, event->pos());
    for (int index = 0; index < bar->count(); ++index) {
        // The bar's upper edge and the close buttons are not the tab's.
        if (!bar->tabRect(index).adjusted(0, 12, -4, 0).contains(position))
            continue;
        if (index == bar->count() - 1) {
            m_addTabMenu->popup(bar->mapToGlobal(position));
        } else {
            ui->rightSideTabWidget->setCurrentIndex(index);
            m_tabMenu->popup(bar->mapToGlobal(position));
        }
        return;
    }
}

// --- The user menu, the profile and the account ------------------------------

void ApplicationWindow::createUserMenu()
{
    m_userMenu = new UserMenu(this);
    connect(m_userMenu, &UserMenu::themeChanged, this, &ApplicationWindow::themeChanged);
    connect(m_userMenu, &UserMenu::editProfileRequested, this, &ApplicationWindow::editProfile);
    connect(m_userMenu, &UserMenu::logoutRequested, this, &ApplicationWindow::applicationLogout);
    connect(m_userMenu, &UserMenu::checkUpdatesTriggered, this, &ApplicationWindow::checkUpdatesTriggered);
    connect(m_userMenu, &UserMenu::updateNowTriggered, this, &ApplicationWindow::updateNowTriggered);
    connect(m_userMenu, &UserMenu::gridlineSliderChanged, this, &ApplicationWindow::onGridlineSliderChanged);
    connect(m_userMenu, &UserMenu::level2EntryBarChanged, this, [this] {
        for (CentralWidget *tab : m_tabs->tabs())
            tab->showHideLevel2BookEntryBar();
    });
    m_userMenu->build();
    connect(m_userMenu->menu(), &QMenu::aboutToHide, this, &ApplicationWindow::menuSettingsHide);
}


void ApplicationWindow::setFocusOnSearchField()
{
    ui->listingSearchWidget->outsideKeyPressed(-1);
}

bool ApplicationWindow::isPrevDayChecked() const
{
    return ui->checkBoxPreviousDay->isChecked();
}

void ApplicationWindow::applicationLogout()
{
    saveApplicationState();
    emit logout();
}

void ApplicationWindow::usernameChanged()
{
    const QString name = Profile::instance()->getFullName();
    ui->labelUsername->setText(name);
    m_userMenu->setUserName(name);
}

void ApplicationWindow::profilePictureChanged()
{
    ui->labelProfilePicture->setPixmap(
        Profile::instance()->getProfilePicture().scaled(27, 27, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void ApplicationWindow::dayChange()
{
    // The previous-day file belongs to the day that just ended; the restarted
    // program builds a fresh one.
    const QString previousDayFile = Utilities::getPrevDayDataFilePath();
    if (QFile::exists(previousDayFile))
        QFile::remove(previousDayFile);
    saveApplicationState();
    emit logout();
}

void ApplicationWindow::connectionProblemOccured()
{
    disconnect(m_provider, &MarketDataProvider::connectionProblem, this, &ApplicationWindow::connectionProblemOccured);
    if (m_connectionProblemShown)
        return;
    m_connectionProblemShown = true;
    MessagePresenter::information(nullptr, QStringLiteral("Connection problem"),
                                  QStringLiteral("Connection problem detected. Please check your connection and start application again."));
    saveApplicationState();
    emit logout();
}

void ApplicationWindow::menuSettings()
{
    m_userMenu->menu()->popup(ui->buttonSettings->mapToGlobal(QPoint(ui->buttonSettings->width() - 180, 40)));
    const int w = width();
    m_settingsHighlight->setGeometry(QRect(QPoint(w - 48, 0), QPoint(w - 4, 39)));
    m_settingsHighlightIcon->setGeometry(QRect(QPoint(w - 33, 10), QPoint(w - 18, 25)));
    m_settingsHighlightIcon->show();
    m_settingsHighlight->show();
    // The icon is drawn over the highlight.
    m_settingsHighlightIcon->raise();
}

void ApplicationWindow::menuSettingsHide()
{
    m_settingsHighlight->hide();
    m_settingsHighlightIcon->hide();
}

void ApplicationWindow::editProfile()
{
    m_profileWidget->setVisible(true);
    placeProfileEditor();
    m_profileWidget->raise();
}

void ApplicationWindow::placeProfileEditor()
{
    // The editor is no larger than the window, and its form scrolls: at the
    // largest fonts a small window left its lower fields and buttons out of
    // reach.
    if (QQuickItem *root = m_profileWidget->rootObject()) {
        root->setProperty("availableWidth", width());
        root->setProperty("availableHeight", height());
        const QSize size(qCeil(root->width()), qCeil(root->height()));
        if (!size.isEmpty() && m_profileWidget->size() != size)
            m_profileWidget->resize(size);
    }
    const int x = qMax(0, (width() - 1) / 2 - (m_profileWidget->width() - 1) / 2);
    const int y = qMax(0, (height() - 1) / 2 - (m_profileWidget->height() - 1) / 2);
    m_profileWidget->move(x, y);
}

void ApplicationWindow::hideProfilePage()
{
    m_profileWidget->hide();
    m_profileWidget->move(0, 0);
}

void ApplicationWindow::onAddWidgetToLeftPanel(const QString &name, LeftPanelWidgetType::Type type)
{
    m_leftPanelController->addWidget(name, type);
    saveApplicationState();
}

void ApplicationWindow::showEvent(QShowEvent *event)
{
    m_state->setClosed(false);
    MainWindowBase::showEvent(event);
}

void ApplicationWindow::resizeEvent(QResizeEvent *event)
{
    MainWindowBase::resizeEvent(event);
    // An open profile editor keeps within the window's new room.
    if (m_profileWidget && m_profileWidget->isVisible())
        placeProfileEditor();
}

void ApplicationWindow::closeEvent(QCloseEvent *event)
{
    // Undocked tabs are windows of their own: they go out of sight with the
    // window.
    for (CentralWidget *tab : m_tabs->tabs())
        tab->hide();
    saveApplicationState();
    m_state->setClosed(true);
    emit closeNewsBoxes();
    emit appClosing();
    event->accept();
}

void ApplicationWindow::createCalendar()
{
    m_calendarController = new LeftPanelCalendarController(m_provider, this);
    m_calendarController->loadCalendarRecords();
    m_calendarListModel = new CalendarListModel(m_provider, this);
    m_calendarWidget = new CalendarWidget();
    m_calendarWidget->setParent(this);
    // The tabs' calendar sub-windows read the same three through the shared
    // engine.
    if (m_engine) {
        QQmlContext *root = m_engine->rootContext();
        root->setContextProperty(QStringLiteral("calendarController"), m_calendarController);
        root->setContextProperty(QStringLiteral("calendarListModel"), m_calendarListModel);
        root->setContextProperty(QStringLiteral("calendarWidget"), m_calendarWidget);
    }
}

void ApplicationWindow::alert(const QString &, const QString &, const QString &symbol, float, float,
                              const QString &message, bool show_popup, bool play_sound)
{
    if (show_popup)
        m_alertBubbleController->createBubble(symbol, message);
    if (play_sound) {
        if (!m_alertSound)
            m_alertSound = new QSound(ALERT_SOUND_FILE, this);
        SoundManager::instance()->play(*m_alertSound);
    }
}

void ApplicationWindow::hsAlert(const ListingId &listingId, const QString &message)
{
    m_alertBubbleController->createBubble(QString(), message);
    for (CentralWidget *tab : m_tabs->tabs())
        tab->onEventAdded(listingId, message);
}

void ApplicationWindow::showMessageBoxSearchSymbol(const QString &symbol)
{
    SymbolSearchWait wait(symbol, m_waitClock);
    connect(m_provider, &MarketDataProvider::missingSymbolReceived, &wait, &SymbolSearchWait::onMissingSymbolReceived);
    wait.start();
    MessagePresenter::instance()->showUntil(MessagePresenter::Kind::Information, this, QStringLiteral("Symbol search"),
                                            QStringLiteral("Please wait. Symbol search is running on the server."),
                                            &wait, SIGNAL(finished()));
}
