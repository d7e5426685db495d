#include "applicationwindow.h"

#include "applicationstatefile.h"
#include "qmenuex.h"

#include "leftpanelcontroller.h"
#include "listingsearchwidget.h"
#include "profile.h"
#include "undockedwidget.h"

#include <alertbubblecontroller.h>
#include <alertcontroller.h>
#include <augurpredictionlevels.h>
#include <calendarlistmodel.h>
#include <calendarwidget.h>
#include <centralwidget.h>
#include <augurpredictionlevelswidget.h>
#include <chartcontroller.h>
#include <chartextension.h>
#include <chartextensiondata.h>
#include <charttoolmanager.h>
#include <chartwidget.h>
#include <chatclient.h>
#include <chatcontroller.h>
#include <filterlogproxysortfiltermodel.h>
#include <globalevents.h>
#include <haltssrmodel.h>
#include <leftpanelcalendarcontroller.h>
#include <leftpanelwidgettype.h>
#include <level2displaywidget.h>
#include <livedatasortfilterproxymodel.h>
#include <marketdataprovider.h>
#include <quotechartcontrol.h>
#include <messagepresenter.h>
#include <newscontroller.h>
#include <secondaryfilterdata.h>
#include <serverconfiguration.h>
#include <settings.h>
#include <soundmanager.h>
#include <stylemanager.h>
#include <technicalconstants.h>
#include <listingdatastore.h>
#include <signinwidget.h>
#include <simplelistingfieldenum.h>
#include <tcpsocket.h>
#include <ti.h>
#include <tidatastorage.h>
#include <timezone.h>
#include <twittersourcemodel.h>
#include <uiconstants.h>
#include <utilities.h>
#include <watchlistcontroller.h>
#include <workspaceconstants.h>

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QDomDocument>
#include <QMouseEvent>
#include <QSlider>
#include <QSound>
#include <QWidgetAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopWidget>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFrame>
#include <QInputDialog>
#include <QLineEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>
#include <QSpacerItem>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
QFrame *whiteFrame(const QString &name, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setAutoFillBackground(true);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    frame->setPalette(palette);
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFrameShadow(QFrame::Raised);
    return frame;
}

QLabel *footerLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    label->setFont(font);
    return label;
}
}

ApplicationWindow::ApplicationWindow(MarketDataProvider *provider, QQmlEngine *engine, QWidget *parent)
    : MainWindowBase(parent)
    , m_provider(provider)
    , m_engine(engine)
{
    buildForm();

    // Types, meta-types and field names before any view is loaded.
    registerQmlTypes();
    registerMetaTypes();
    SimpleListingFieldEnum::fillFields();
    SimpleListingFieldEnum::fillMarkets();
    SimpleListingFieldEnum::fillStockTypes();

    // The window-wide controllers, in the order the views rely on.
    m_leftPanelController = new LeftPanelController(this);
    m_alertBubbleController = new AlertBubbleController(this);
    m_chartController = new ChartController(this);
    m_alertController = new AlertController(m_provider->listingDatastore(), m_leftPanelController, this);
    m_watchlistController = new WatchlistController(m_provider, this);
    // A watchlist is shown while the panel has its row.
    connect(m_leftPanelController, &LeftPanelController::widgetAdded, m_watchlistController,
            &WatchlistController::onLeftPanelWidgetAdded);
    connect(m_leftPanelController, &LeftPanelController::widgetRemoved, m_watchlistController,
            &WatchlistController::onLeftPanelWidgetRemoved);
    connect(m_watchlistController, &WatchlistController::addWidgetToLeftPanel, this,
            &ApplicationWindow::onAddWidgetToLeftPanel);
    m_twitterModel = new TwitterSourceModel(this);
    m_haltSSRModel = new HaltSSRModel(m_provider->listingDatastore(), this);
    connect(m_haltSSRModel, &HaltSSRModel::alert, this, &ApplicationWindow::hsAlert);
    connect(this, &ApplicationWindow::dayTimeFormatChanged, m_haltSSRModel, &HaltSSRModel::dayTimeFormatChanged);
    createCalendar();
    createChatClient();

    buildLeftPanelView();
    showBetaTag();
    buildProfileEditor();
    buildSettingsHighlight();
    setMarketStatus();

    createUserMenu();
    connect(this, &ApplicationWindow::dayTimeFormatChanged, this, &ApplicationWindow::setDayTimeFormat);
    createAndLoadDateTimeMenu();
    createTabRightClickMenu();
    createAddTabRightClickMenu();
    connect(m_buttonSettings, &QToolButton::clicked, this, &ApplicationWindow::menuSettings);

    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect geometry = initialGeometry(screen->size());
        if (!geometry.isEmpty())
            setGeometry(geometry);
    }

    connect(m_checkBoxPreviousDay, &QCheckBox::clicked, this, &ApplicationWindow::daySwitched);
    connect(this, &ApplicationWindow::daySwitched, m_watchlistController, &WatchlistController::switchDayWatclists);
    connect(this, &ApplicationWindow::daySwitched, this, &ApplicationWindow::switchDayWatclists);
    // Runs once for the window's life: the first lost server restarts the
    // program, later losses have nothing left to add.
    connect(m_provider, &MarketDataProvider::connectionProblem, this, &ApplicationWindow::connectionProblemOccured);

    m_stateFileName = Profile::instance()->getProfileUsername() + QStringLiteral(".xml");
    Utilities::moveToNewLocation(m_stateFileName);

    setConnectionIndicator();
    for (QWidget *widget : {static_cast<QWidget *>(m_leftSideHeader), static_cast<QWidget *>(m_labelUsername)}) {
        QFont font = widget->font();
        font.setPixelSize(13);
        widget->setFont(font);
    }
    m_tabWidget->setMovable(true);
    connect(m_tabWidget->tabBar(), &QTabBar::tabMoved, this, &ApplicationWindow::tabIsMoved);
    connect(m_provider->listingDatastore(), &ListingDatastore::showSearchSymbolMessageBox, this,
            &ApplicationWindow::showMessageBoxSearchSymbol);
}

ApplicationWindow::~ApplicationWindow()
{
    // While the form and the tabs still stand.
    saveApplicationState();
    // The tabs go first: their views show the window's controllers. Undocked
    // ones have no parent and would outlive the window.
    const QList<CentralWidget *> tabs = m_centralWidgets.values();
    m_centralWidgets.clear();
    for (CentralWidget *tab : tabs) {
        disconnect(tab, nullptr, this, nullptr);
        delete tab;
    }
    // The view goes before the controllers whose lists its delegates show.
    delete m_leftSideWidget;
}

void ApplicationWindow::registerQmlTypes()
{
    qmlRegisterType<ChartWidget>("SCharts", 1, 0, "BaseChart");
    qmlRegisterType<QuoteChartControl>("SCharts", 1, 0, "QuoteChartControl");
    SignInWidget::registerQmlType("SCharts");
    qmlRegisterType<ChartToolManager>("SCharts", 1, 0, "ToolManager");
    qmlRegisterType<LiveDataSortFilterProxyModel>("LiveData", 1, 0, "LiveDataSortFilterProxyModel");
    SimpleListingFieldEnum::registerQmlType();
    qmlRegisterType<LeftPanelWidgetType>("LeftPanelWidgetType", 1, 0, "LeftPanelWidgetType");
    qmlRegisterType<Level2DisplayWidget>("Level2DisplayWidget", 1, 0, "Level2Display");
    qmlRegisterType<AugurPredictionLevelsWidget>("AugurPredictionLevelsWidget", 1, 0, "AugurPredictionLevelsWidget");
}

void ApplicationWindow::registerMetaTypes()
{
    qRegisterMetaType<ChartExtensionDataPtr>("ChartExtensionDataPtr");
    qRegisterMetaType<TIDataStoragePtr>("TIDataStoragePtr");
    // The charts file stores a drawing's layer, selection and points as text;
    // a window built again (a restart in the same process, the tests) finds
    // them registered.
    ChartExtension::registerMetaTypes();
    qRegisterMetaType<AugurPredictionLevelsPtr>("AugurPredictionLevelsPtr");
    qRegisterMetaType<LeftPanelWidgetType::Type>("LeftPanelWidgetType::Type");
}

// Every property is set before the source, so the view finds them all when
// it loads. Controllers this build does not have are published as null, so
// the view can tell "absent" from "misspelt".
void ApplicationWindow::buildLeftPanelView()
{
    m_leftSideWidget = new QQuickWidget(this);
    m_leftSideWidget->setObjectName(QStringLiteral("leftSideWidget"));
    QQmlContext *context = m_leftSideWidget->rootContext();
    context->setContextProperty(QStringLiteral("watchlistController"), m_watchlistController);
    context->setContextProperty(QStringLiteral("TweetsModel"), m_twitterModel);
    context->setContextProperty(QStringLiteral("hsModel"), m_haltSSRModel);
    // The controller publishes its quick-filter bounds on this view itself.
    m_newsController = new NewsController(m_provider, this);
    context->setContextProperty(QStringLiteral("newsController"), m_newsController);
    m_fieldEnum = new SimpleListingFieldEnum(this);
    context->setContextProperty(QStringLiteral("Field"), m_fieldEnum);
    context->setContextProperty(QStringLiteral("alertController"), m_alertController);
    context->setContextProperty(QStringLiteral("calendarController"), m_calendarController);
    context->setContextProperty(QStringLiteral("calendarListModel"), m_calendarListModel);
    context->setContextProperty(QStringLiteral("calendarWidget"), m_calendarWidget);
    connect(m_alertController, &AlertController::alert, this, &ApplicationWindow::alert);
    context->setContextProperty(QStringLiteral("controller"), m_leftPanelController);
    m_leftSideWidget->setSource(QUrl(QStringLiteral("Resources/qml/AccordionList.qml")));
    m_leftSideWidget->setResizeMode(QQuickWidget::SizeRootObjectToView);
    m_leftSide->layout()->addWidget(m_leftSideWidget);

    if (QQuickItem *root = m_leftSideWidget->rootObject()) {
        connect(root, SIGNAL(appendModel(QString, QString)), m_watchlistController, SLOT(appendWatchlist(QString, QString)));
        connect(root, SIGNAL(saveState()), this, SLOT(saveStateSlot()));
        connect(root, SIGNAL(keyPressed(int)), this, SIGNAL(keyPressed(int)));
    } else {
        qWarning().noquote() << QStringLiteral("The left panel did not load: ") + m_leftSideWidget->errors().value(0).toString();
    }
}

void ApplicationWindow::showBetaTag()
{
    Settings settings(Utilities::getMainSettingsFilePath());
    if (settings.value(QStringLiteral("showBetaTag"), true).toBool())
        m_topLeftBarBetaLogo->setPixmap(QPixmap(QStringLiteral("Resources/icons/BETA_tag.png")));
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

void ApplicationWindow::buildForm()
{
    setObjectName(QStringLiteral("ApplicationWindow"));
    setWindowTitle(QStringLiteral("Quorvane"));
    resize(1043, 845);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAutoFillBackground(true);

    auto *rootLayout = new QVBoxLayout(this);
    rootLayout->setObjectName(QStringLiteral("verticalLayout_5"));
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    m_splitter->setHandleWidth(0);
    m_splitter->setChildrenCollapsible(false);
    rootLayout->addWidget(m_splitter);

    // The header holds the logos; the left-panel view goes below it.
    m_leftSide = new QWidget(m_splitter);
    m_leftSide->setObjectName(QStringLiteral("leftSide"));
    m_leftSide->setMinimumSize(260, 0);
    m_leftSide->setBaseSize(300, 1000);
    m_leftSide->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_leftSide->setAutoFillBackground(true);
    QPalette leftPalette = m_leftSide->palette();
    leftPalette.setColor(QPalette::Window, QColor(234, 234, 234));
    leftPalette.setColor(QPalette::Base, Qt::white);
    m_leftSide->setPalette(leftPalette);
    auto *leftLayout = new QVBoxLayout(m_leftSide);
    leftLayout->setObjectName(QStringLiteral("verticalLayout"));
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    auto *leftHeader = new QFrame(m_leftSide);
    leftHeader->setObjectName(QStringLiteral("leftSideHeader"));
    leftHeader->setFixedHeight(40);
    leftHeader->setAutoFillBackground(true);
    QPalette headerPalette = leftHeader->palette();
    headerPalette.setColor(QPalette::Active, QPalette::Window, QColor(248, 248, 248));
    headerPalette.setColor(QPalette::Inactive, QPalette::Window, QColor(240, 240, 240));
    headerPalette.setColor(QPalette::Disabled, QPalette::Window, QColor(240, 240, 240));
    leftHeader->setPalette(headerPalette);
    leftLayout->addWidget(leftHeader);
    m_leftSideHeader = leftHeader;
    m_topLeftBarLogo = new QLabel(leftHeader);
    m_topLeftBarLogo->setObjectName(QStringLiteral("topLeftBarLogo"));
    m_topLeftBarLogo->setGeometry(14, 9, 135, 18);
    m_topLeftBarLogo->setTextFormat(Qt::RichText);
    m_topLeftBarLogo->setText(QStringLiteral("<img src=\"Resources/Icons/qrv.png\" width=\"16\" height=\"16\">"
                                             "&nbsp;<span style=\"color:#043749; font-weight:bold;\">QUORVANE</span>"));
    m_topLeftBarBetaLogo = new QLabel(leftHeader);
    m_topLeftBarBetaLogo->setObjectName(QStringLiteral("TopLeftBarBetaLogo"));
    m_topLeftBarBetaLogo->setGeometry(150, 20, 46, 14);
    m_topLeftBarBetaLogo->raise();
    m_topLeftBarLogo->raise();

    auto *rightSide = new QWidget(m_splitter);
    rightSide->setObjectName(QStringLiteral("rightSide"));
    auto *rightLayout = new QGridLayout(rightSide);
    rightLayout->setObjectName(QStringLiteral("gridLayout_3"));
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);

    m_tabWidget = new QTabWidget(rightSide);
    m_tabWidget->setObjectName(QStringLiteral("rightSideTabWidget"));
    m_tabWidget->setFocusPolicy(Qt::NoFocus);
    m_tabWidget->setIconSize(QSize(13, 13));
    m_tabWidget->setElideMode(Qt::ElideNone);
    m_tabWidget->setUsesScrollButtons(true);
    rightLayout->addWidget(m_tabWidget, 0, 0);

    // Only the add-tab tab: workspace tabs are opened by the workspace.
    auto *addTab = new QWidget(m_tabWidget);
    addTab->setObjectName(QStringLiteral("addTab"));
    m_tabWidget->addTab(addTab, QString());
    auto *addTabButton = new QToolButton(m_tabWidget);
    addTabButton->setObjectName(QStringLiteral("addTabButton"));
    addTabButton->setText(QStringLiteral("+"));
    addTabButton->setStyleSheet(QStringLiteral("QToolButton{\nmargin-top:10px;\nbackground-color: transparent;\nborder:none;\n}"));
    addTabButton->setIcon(QIcon(QStringLiteral("Resources/Icons/glyphicons_432_plus.png")));
    addTabButton->setIconSize(QSize(12, 12));
    m_tabWidget->tabBar()->setTabButton(0, QTabBar::RightSide, addTabButton);
    m_tabWidget->setTabEnabled(0, false);
    connect(addTabButton, SIGNAL(clicked()), this, SLOT(addNewTab()));
    connect(m_tabWidget, SIGNAL(tabCloseRequested(int)), this, SLOT(closeTab(int)));
    connect(m_tabWidget, SIGNAL(tabBarDoubleClicked(int)), this, SLOT(tabDoubleClick(int)));

    // The search corner: the symbol search and its button, centred.
    m_leftCornerWidget = new QWidget(this);
    m_leftCornerWidget->setObjectName(QStringLiteral("leftCornerWidget"));
    m_leftCornerWidget->setGeometry(208, 57, 169, 67);
    m_leftCornerWidget->setMinimumSize(100, 50);
    m_leftCornerWidget->setMaximumSize(16777215, 800);
    auto *searchColumn = new QVBoxLayout(m_leftCornerWidget);
    searchColumn->setObjectName(QStringLiteral("verticalLayout_2"));
    searchColumn->setContentsMargins(0, 0, 0, 0);
    searchColumn->setSpacing(0);
    searchColumn->addItem(new QSpacerItem(20, 82, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto *searchRow = new QHBoxLayout();
    searchRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    searchRow->setSpacing(0);
    searchRow->addItem(new QSpacerItem(16, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_listingSearchWidget = new ListingSearchWidget(m_leftCornerWidget);
    m_listingSearchWidget->setObjectName(QStringLiteral("listingSearchWidget"));
    m_listingSearchWidget->setMinimumSize(50, 35);
    m_listingSearchWidget->setMaximumSize(90, 35);
    searchRow->addWidget(m_listingSearchWidget);
    searchRow->addItem(new QSpacerItem(1, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    m_searchButton = new QToolButton(m_leftCornerWidget);
    m_searchButton->setObjectName(QStringLiteral("searchButton"));
    m_searchButton->setText(QStringLiteral("..."));
    m_searchButton->setIconSize(QSize(18, 18));
    m_searchButton->setPopupMode(QToolButton::InstantPopup);
    m_searchButton->setStyleSheet(QStringLiteral(" QToolButton { \n     border: 1px solid transparent;\n     background-color:transparent;\n"
                                                 "margin-left:0px;\nmargin-bottom:7px;\n }\nQToolButton::menu-indicator { image: none; }"));
    searchRow->addWidget(m_searchButton);
    searchRow->addItem(new QSpacerItem(16, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    searchColumn->addLayout(searchRow);
    searchColumn->addItem(new QSpacerItem(20, 81, QSizePolicy::Minimum, QSizePolicy::Expanding));

    m_rightCornerWidget = new QWidget(this);
    m_rightCornerWidget->setObjectName(QStringLiteral("rightCornerWidget"));
    m_rightCornerWidget->setStyleSheet(QStringLiteral("QWidget {\nmargin-top:8px;\n}"));
    auto *cornerLayout = new QHBoxLayout(m_rightCornerWidget);
    cornerLayout->setObjectName(QStringLiteral("horizontalLayout_3"));
    cornerLayout->setContentsMargins(0, 0, 5, 0);
    cornerLayout->setSpacing(0);
    m_labelProfilePicture = new QLabel(m_rightCornerWidget);
    m_labelProfilePicture->setObjectName(QStringLiteral("labelProfilePicture"));
    m_labelProfilePicture->setFixedSize(30, 30);
    m_labelProfilePicture->setAlignment(Qt::AlignCenter);
    cornerLayout->addWidget(m_labelProfilePicture);
    m_labelUsername = new QLabel(QStringLiteral("Username"), m_rightCornerWidget);
    m_labelUsername->setObjectName(QStringLiteral("labelUsername"));
    m_labelUsername->setMinimumHeight(30);
    m_labelUsername->setMaximumSize(240, 40);
    m_labelUsername->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    cornerLayout->addWidget(m_labelUsername);
    cornerLayout->addSpacing(12);
    m_buttonSettings = new QToolButton(m_rightCornerWidget);
    m_buttonSettings->setObjectName(QStringLiteral("buttonSettings"));
    m_buttonSettings->setFixedSize(20, 28);
    m_buttonSettings->setFocusPolicy(Qt::NoFocus);
    m_buttonSettings->setText(QStringLiteral("..."));
    m_buttonSettings->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }\nQToolButton {\nborder:none;\n}"));
    m_buttonSettings->setIcon(QIcon(QStringLiteral("Resources/Icons/cogwheel.png")));
    m_buttonSettings->setIconSize(QSize(30, 30));
    cornerLayout->addWidget(m_buttonSettings);
    cornerLayout->addSpacing(10);

    m_splitter->addWidget(m_leftSide);
    m_splitter->addWidget(rightSide);
    // The tabs take the room; the panel keeps its own width.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({340, 700});

    buildFooter();
}

void ApplicationWindow::buildFooter()
{
    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("footer"));
    footer->setFixedHeight(45);
    auto *footerGrid = new QGridLayout(footer);
    footerGrid->setObjectName(QStringLiteral("gridLayout_2"));
    footerGrid->setContentsMargins(0, 0, 0, 0);
    auto *footerFrame = whiteFrame(QStringLiteral("footerFrame"), footer);
    footerFrame->setFrameShape(QFrame::StyledPanel);
    footerGrid->addWidget(footerFrame, 0, 0);
    layout()->addWidget(footer);

    auto *row = new QHBoxLayout(footerFrame);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(10);

    auto *connectedFrame = whiteFrame(QStringLiteral("connectedFrame"), footerFrame);
    connectedFrame->setFixedSize(200, 38);
    m_labelConnectedImage = new QLabel(connectedFrame);
    m_labelConnectedImage->setObjectName(QStringLiteral("labelConnectedImage"));
    m_labelConnectedImage->setGeometry(26, 12, 35, 17);
    m_labelConnectedText = footerLabel(QStringLiteral("labelConnectedText"), QStringLiteral("CONNECTED"), connectedFrame);
    m_labelConnectedText->setGeometry(52, 14, 160, 17);
    row->addWidget(connectedFrame);
    row->addSpacing(85);

    auto *intradayFrame = whiteFrame(QStringLiteral("intradayFrame"), footerFrame);
    intradayFrame->setFixedHeight(38);
    auto *intradayRow = new QHBoxLayout(intradayFrame);
    intradayRow->setObjectName(QStringLiteral("horizontalLayout_7"));
    intradayRow->setSpacing(6);
    m_labelMarketClose = footerLabel(QStringLiteral("labelMarketClose"), QStringLiteral("MARKET CLOSED"), intradayFrame);
    m_labelIntradayText = footerLabel(QStringLiteral("labelIntradayText"), QString(), intradayFrame);
    m_labelIntradayDate = footerLabel(QStringLiteral("labelIntradayDate"), QString(), intradayFrame);
    m_labelIntradayDate->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    intradayRow->addWidget(m_labelMarketClose);
    intradayRow->addWidget(m_labelIntradayText);
    intradayRow->addWidget(m_labelIntradayDate);
    row->addWidget(intradayFrame);
    row->addSpacing(17);

    auto *progressBarFrame = whiteFrame(QStringLiteral("progressBarFrame"), footerFrame);
    progressBarFrame->setFixedHeight(38);
    progressBarFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *progressRow = new QHBoxLayout(progressBarFrame);
    progressRow->setObjectName(QStringLiteral("horizontalLayout_5"));
    progressRow->setSpacing(6);
    progressRow->setContentsMargins(0, 4, 0, 0);
    m_startTimeText = new QLabel(QStringLiteral("7:00 AM"), progressBarFrame);
    m_startTimeText->setObjectName(QStringLiteral("startTimeText"));
    progressRow->addWidget(m_startTimeText);
    m_bottomBar = new QQuickWidget(progressBarFrame);
    m_bottomBar->setObjectName(QStringLiteral("bottomBar"));
    m_bottomBar->setMinimumWidth(160);
    m_bottomBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_bottomBar->setResizeMode(QQuickWidget::SizeRootObjectToView);
    m_bottomBar->setSource(QUrl(QStringLiteral("Resources/qml/BottomProgressBar.qml")));
    if (QQuickItem *root = m_bottomBar->rootObject()) {
        // Local minus New York time, in minutes.
        root->setProperty("timeZoneDiff", TimeZone::getOffset() / -60);
        root->setProperty("preMarketStartMinute", PRE_MARKET_START_TIME.msecsSinceStartOfDay() / 60000);
        root->setProperty("regularStartMinute", TRADING_HOURS_START_TIME.msecsSinceStartOfDay() / 60000);
        root->setProperty("afterHoursStartMinute", AFTER_HOURS_START_TIME.msecsSinceStartOfDay() / 60000);
        root->setProperty("afterHoursEndMinute", AFTER_HOURS_END_TIME.msecsSinceStartOfDay() / 60000);
        connect(root, SIGNAL(notifyLabelFooter(QString)), this, SLOT(updateLabelFooter(QString)));
        connect(root, SIGNAL(dayChange()), this, SLOT(dayChange()));
    }
    progressRow->addWidget(m_bottomBar);
    m_closeTimeText = new QLabel(QStringLiteral("8:00 PM"), progressBarFrame);
    m_closeTimeText->setObjectName(QStringLiteral("closeTimeText"));
    m_closeTimeText->setMaximumWidth(55);
    progressRow->addWidget(m_closeTimeText);
    progressRow->addSpacing(15);
    row->addWidget(progressBarFrame, 1);

    auto *previousDayFrame = whiteFrame(QStringLiteral("previousDayFrame"), footerFrame);
    previousDayFrame->setMinimumSize(140, 38);
    previousDayFrame->setMaximumHeight(38);
    auto *previousDayRow = new QHBoxLayout(previousDayFrame);
    previousDayRow->setObjectName(QStringLiteral("horizontalLayout_6"));
    m_checkBoxPreviousDay = new QCheckBox(QStringLiteral("Previous day"), previousDayFrame);
    m_checkBoxPreviousDay->setObjectName(QStringLiteral("checkBoxPreviousDay"));
    m_checkBoxPreviousDay->setFocusPolicy(Qt::NoFocus);
    QPalette checkPalette = m_checkBoxPreviousDay->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        checkPalette.setColor(role, QColor(160, 160, 160));
    m_checkBoxPreviousDay->setPalette(checkPalette);
    previousDayRow->addWidget(m_checkBoxPreviousDay);
    row->addWidget(previousDayFrame);
    row->addSpacing(30);
}


// Colours are written rgb(): Qt's style sheets refuse rgba() without an alpha
// value and leave the text black.
ApplicationWindow::ConnectionIndicator ApplicationWindow::connectionIndicator(bool allServersAvailable,
                                                                             bool holidayDataAvailable)
{
    if (allServersAvailable && holidayDataAvailable) {
        return {QStringLiteral("#labelConnectedImage{ background-image: url(Resources/Icons/ok_icon.png); background-repeat:none; }"),
                QStringLiteral("#labelConnectedText{ color: rgb(88, 185, 87);  font: bold 12px; }"),
                QStringLiteral("CONNECTED"), QString()};
    }
    return {QStringLiteral("#labelConnectedImage{ background-image: url(Resources/Icons/warning_icon.png); background-repeat:none; }"),
            QStringLiteral("#labelConnectedText{ color: rgb(221, 202, 90);  font: bold 12px; }"),
            QStringLiteral("LIMITED CONNECTIVITY"),
            holidayDataAvailable
                ? QStringLiteral("Not all servers could be reached. Some of the listings might be missing. Restart to try to reconnect.")
                : QStringLiteral("Holiday calendar couldn't be pulled from server. Restart to try to reconnect.")};
}

QRect ApplicationWindow::initialGeometry(const QSize &screenSize)
{
    if (screenSize.width() < 1720 || screenSize.height() <= 844)
        return QRect(15, 15, screenSize.width() - 30, screenSize.height() - 80);
    return QRect();
}

void ApplicationWindow::setConnectionIndicator()
{
    const ConnectionIndicator indicator =
        connectionIndicator(m_provider->allServersAvailable(), m_provider->holidayDataAvailable());
    m_labelConnectedImage->setStyleSheet(indicator.imageStyle);
    m_labelConnectedText->setStyleSheet(indicator.textStyle);
    m_labelConnectedText->setText(indicator.text);
    m_labelConnectedText->setToolTip(indicator.toolTip);
}

void ApplicationWindow::setMarketStatus()
{
    const QDate newYorkToday = TimeZone::currentMarketWallTime().date();
    if (m_provider->isMarketClosed(newYorkToday)) {
        if (QQuickItem *root = m_bottomBar->rootObject())
            root->setProperty("marketClosed", true);
        m_labelIntradayText->hide();
        m_labelMarketClose->show();
    } else {
        m_labelIntradayText->show();
        m_labelMarketClose->hide();
    }
}

void ApplicationWindow::setDayTimeFormat()
{
    Settings settings(Utilities::getMainSettingsFilePath());
    const bool dayFirst = settings.value(DAY_TIME_FORMAT_KEY, QString()).toString() == EU_DATE_TIME_FORMAT;
    const QDate today = TimeZone::currentLocalDateTime().date();
    m_labelIntradayDate->setText(today.toString(dayFirst ? QStringLiteral("dd/MM/yyyy") : QStringLiteral("MM/dd/yyyy")));
    m_startTimeText->setText(dayFirst ? QStringLiteral("7:00") : QStringLiteral("7AM"));
    m_closeTimeText->setText(dayFirst ? QStringLiteral("20:00") : QStringLiteral("8PM"));
    if (QQuickItem *root = m_bottomBar->rootObject())
        root->setProperty("timeFormat", dayFirst ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm:ss AP"));
}

void ApplicationWindow::loadApp()
{
    m_searchButton->setIcon(QIcon(QPixmap(QStringLiteral("Resources/Icons/glyphicons_027_search.png"))));
    m_tabWidget->setCornerWidget(m_leftCornerWidget, Qt::TopLeftCorner);
    m_listingSearchWidget->setListingDatastore(m_provider->listingDatastore());
    connect(m_listingSearchWidget, &ListingSearchWidget::listingSelected, this, &ApplicationWindow::onListingSelected);
    connect(this, &ApplicationWindow::keyPressed, m_listingSearchWidget, &ListingSearchWidget::outsideKeyPressed);
    connect(m_searchButton, &QToolButton::clicked, m_listingSearchWidget,
            [this] { m_listingSearchWidget->onLineEditReturnPressed(); });
    connect(this, &ApplicationWindow::themeChanged, m_listingSearchWidget, &ListingSearchWidget::themeChanged);

    const QPixmap picture = Profile::instance()->getProfilePicture();
    const QPixmap shown = picture.isNull() ? QPixmap(QStringLiteral("Resources/Icons/default_user_icon.png")) : picture;
    m_labelProfilePicture->setPixmap(shown.scaled(27, 27, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    m_labelUsername->setText(Profile::instance()->getFullName());
    m_labelUsername->setStyleSheet(QStringLiteral("QLabel {margin-top:10px; color:rgb(200, 200, 200); font: bold 15px;}"));
    m_tabWidget->setCornerWidget(m_rightCornerWidget, Qt::TopRightCorner);
    m_labelProfilePicture->setStyleSheet(QStringLiteral("QLabel {margin-bottom:1px;}"));
    connect(Profile::instance(), &Profile::usernameChanged, this, &ApplicationWindow::usernameChanged);
    connect(Profile::instance(), &Profile::profilePicturePathChanged, this, &ApplicationWindow::profilePictureChanged);
    Profile::instance()->loadProfile(Profile::instance()->getEmail());

    qmlRegisterType<ChartWidget>("SCharts", 1, 0, "BaseChart");
    qmlRegisterType<TI>("SCharts", 1, 0, "TI");
    qmlRegisterType<QuoteChartControl>("SCharts", 1, 0, "QuoteChartControl");
    qmlRegisterType<ChartToolManager>("SCharts", 1, 0, "ToolManager");
    qmlRegisterType<TCPSocket>("Sockets", 1, 0, "AbstractTCPSocket");
    qmlRegisterType<FilterLogProxySortFilterModel>("FilterLogData", 1, 0, "FilterLogProxySortFilterModel");
    qmlRegisterType<Level2DisplayWidget>("Level2DisplayWidget", 1, 0, "Level2Display");

    loadComponents();
    connect(GlobalEvents::instance(), &GlobalEvents::globalEventCreateFullView, this,
            &ApplicationWindow::onWatchlistListingSelected);
    connect(GlobalEvents::instance(), &GlobalEvents::globalEventOpenView, this, &ApplicationWindow::openView);

    // A file that does not parse has been set aside by the loader: the start
    // goes on as a first one, and the next save starts a new file.
    const bool hasState = ApplicationStateFile(Utilities::getSaveLocation(), m_stateFileName).exists();
    if (!hasState || !loadApplicationState()) {
        // A first start: the view cannot tell it from a panel the user
        // emptied, so the window puts the default lists in itself.
        for (const auto &row : defaultPanelRows())
            m_leftPanelController->addWidget(row.first, row.second);
        emit m_leftPanelController->loaded();
        m_saveState = true;
        addNewTab();
    }
    m_saveState = true;

    emit componentCreated();
    m_labelUsername->setText(Profile::instance()->getFullName());
}

const QVector<QPair<QString, QString>> &ApplicationWindow::componentFiles()
{
    static const QVector<QPair<QString, QString>> files = {
        {QStringLiteral("filter_builder"), QStringLiteral("Resources/qml/FilterBuilder.qml")},
        {QStringLiteral("book_summary"), QStringLiteral("Resources/qml/BookSummaryWidget.qml")},
        {QStringLiteral("chat"), QStringLiteral("Resources/qml/ChatWidget.qml")},
        {QStringLiteral("live_news"), QStringLiteral("Resources/qml/LiveNewsWidget.qml")},
        {QStringLiteral("calendar"), QStringLiteral("Resources/qml/CalendarView.qml")},
        {QStringLiteral("charts"), QStringLiteral("Resources/qml/Charts.qml")},
        {QStringLiteral("time_sale"), QStringLiteral("Resources/qml/TimeSaleWidget.qml")},
        {QStringLiteral("filter_result"), QStringLiteral("Resources/qml/FilterResult.qml")},
        {QStringLiteral("mdi_area"), QStringLiteral("Resources/qml/MdiArea.qml")},
        {QStringLiteral("basics"), QStringLiteral("Resources/qml/Basics.qml")},
        {QStringLiteral("newsscan"), QStringLiteral("Resources/qml/NewsScanWidget.qml")},
        {QStringLiteral("haltssr"), QStringLiteral("Resources/qml/HaltSSRWidget.qml")},
    };
    return files;
}

const QVector<QPair<QString, LeftPanelWidgetType::Type>> &ApplicationWindow::defaultPanelRows()
{
    static const QVector<QPair<QString, LeftPanelWidgetType::Type>> rows = {
        {QStringLiteral("Top % Gainers"), LeftPanelWidgetType::WatchlistWidget},
        {QStringLiteral("Top % Losers"), LeftPanelWidgetType::WatchlistWidget},
        {QStringLiteral("New Highs"), LeftPanelWidgetType::WatchlistWidget},
        {QStringLiteral("New Lows"), LeftPanelWidgetType::WatchlistWidget},
        {QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget},
    };
    return rows;
}

// The engine owns the components; a component that fails stays in the map
// (the tabs that ask for it get an unusable one) and is logged once here.
void ApplicationWindow::loadComponents()
{
    if (!m_engine) {
        qWarning() << "No QML engine: the named components are not loaded";
        return;
    }
    for (const auto &file : componentFiles()) {
        m_components.insert(file.first,
                            new QQmlComponent(m_engine, QUrl(file.second), QQmlComponent::PreferSynchronous, m_engine));
    }
    for (auto it = m_components.cbegin(); it != m_components.cend(); ++it) {
        if (it.value()->isError())
            qDebug().noquote() << "Error loading component " + it.value()->url().toString() << it.value()->errorString();
    }
}

QQmlComponent *ApplicationWindow::getComponent(const QString &name) const
{
    return m_components.value(name, nullptr);
}

NewsController *ApplicationWindow::getNewsController() const
{
    return m_newsController;
}

int ApplicationWindow::getCentragWidgetsCount() const
{
    return m_centralWidgets.size();
}

// --- Workspace tabs ------------------------------------------------------------

quint64 ApplicationWindow::generateUniqueKey() const
{
    quint64 id = 1;
    while (m_centralWidgets.contains(id))
        ++id;
    return id;
}

void ApplicationWindow::addNewTab()
{
    const quint64 id = generateUniqueKey();
    auto *tab = new CentralWidget(m_provider, ListingId(), id, this, false, NEW_TAB_TITLE,
                                  QStringLiteral("unlinked"));
    m_centralWidgets.insert(id, tab);
    saveApplicationState();
    m_tabWidget->insertTab(m_tabWidget->count() - 1, tab, NEW_TAB_TITLE);
    m_tabWidget->setCurrentIndex(m_tabWidget->count() - 2);
    setTabWidget(tab->getTabWidget());
    connectTab(tab);
    reselectCurrentTab();
}

void ApplicationWindow::connectTab(CentralWidget *tab)
{
    connect(tab, SIGNAL(undockTab()), this, SLOT(tabUndock()));
    connect(tab, SIGNAL(titleChanged(QString)), this, SLOT(setCentralWidgetTitle(QString)));
    connect(tab, SIGNAL(tabClose()), this, SLOT(tabCloseSlot()));
    connect(tab, &CentralWidget::serializePropertyChanged, this, &ApplicationWindow::saveApplicationState);
    connect(tab, &CentralWidget::detachedWidgetClose, this, &ApplicationWindow::centralWidgetClosed);
    connect(tab, &CentralWidget::keyPressed, this, &ApplicationWindow::keyPressed);
    connect(tab, &CentralWidget::toolColorChanged, this, &ApplicationWindow::onToolColorChanged);
    connect(this, &ApplicationWindow::themeChanged, tab, &CentralWidget::themeChanged);
    connect(this, &ApplicationWindow::dayTimeFormatChanged, tab, &CentralWidget::dayTimeFormatChanged);
    connect(tab, &CentralWidget::symbolChanged, this, &ApplicationWindow::handleSymbolChangeInSomeTab);
    connect(this, &ApplicationWindow::symbolChangedInSomeTab, tab, &CentralWidget::onSymbolChangedInSomeTab);
    connectChatRelays(tab);
}

void ApplicationWindow::reselectCurrentTab()
{
    const int index = m_tabWidget->currentIndex();
    m_tabWidget->setCurrentIndex(index + 1);
    m_tabWidget->setCurrentIndex(index);
}

void ApplicationWindow::closeTab(int index)
{
    auto *tab = qobject_cast<CentralWidget *>(m_tabWidget->widget(index));
    if (!tab)
        return;
    centralWidgetClosed(static_cast<unsigned long long>(tab->getId()));
    tab->tabCloseComponents();
    m_tabWidget->removeTab(index);
    delete tab;
}

void ApplicationWindow::tabCloseSlot()
{
    auto *tab = qobject_cast<CentralWidget *>(sender());
    if (!tab || !tab->getTabWidget())
        return;
    QTabBar *bar = m_tabWidget->tabBar();
    const QWidget *button = tab->getTabWidget();
    const int index = bar->tabAt(button->mapTo(bar, QPoint(0, 0)));
    if (index < 0)
        return;
    if (index > 0 && index == m_tabWidget->currentIndex())
        m_tabWidget->setCurrentIndex(index - 1);
    emit m_tabWidget->tabCloseRequested(index);
    reselectCurrentTab();
}

void ApplicationWindow::centralWidgetClosed(unsigned long long id)
{
    m_centralWidgets.remove(id);
    saveApplicationState();
}

void ApplicationWindow::tabUndock()
{
    const int index = m_tabWidget->currentIndex();
    auto *tab = qobject_cast<CentralWidget *>(m_tabWidget->widget(index));
    if (!tab)
        return;
    const QString text = m_tabWidget->tabText(index);
    if (index > 0)
        m_tabWidget->setCurrentIndex(index - 1);
    m_tabWidget->removeTab(index);
    reselectCurrentTab();

    tab->setWindowTitle(text);
    tab->setParent(nullptr);
    tab->setTabCollapsedWidget(true);
    const QRect screen = QApplication::desktop()->screenGeometry(this);
    tab->move(screen.topLeft() + QPoint(50, 50));
    tab->show();
    tab->setAttribute(Qt::WA_DeleteOnClose);
    saveApplicationState();
}

void ApplicationWindow::attachTab(QWidget *widget)
{
    auto *tab = qobject_cast<CentralWidget *>(widget);
    if (!tab)
        return;
    QString title = tab->windowTitle();
    tab->setTabCollapsedWidget(false);
    if (title.size() >= 8)
        title = title.left(5) + QStringLiteral("...");
    // Back in the bar, the tab is no window of its own any more.
    tab->setAttribute(Qt::WA_DeleteOnClose, false);
    m_tabWidget->insertTab(m_tabWidget->count() - 1, tab, title);
    m_tabWidget->setCurrentIndex(m_tabWidget->count() - 2);
    setTabWidget(tab->getTabWidget());
    reselectCurrentTab();
}

void ApplicationWindow::tabIsMoved(int from, int to)
{
    if (from == m_tabWidget->count() - 1)
        m_tabWidget->tabBar()->moveTab(to, from);
}

void ApplicationWindow::setCentralWidgetTitle(const QString &title)
{
    auto *tab = qobject_cast<CentralWidget *>(m_tabWidget->currentWidget());
    if (!tab)
        return;
    const QString stored = tab->getTabTitle();
    if (m_provider->listingDatastore()->validSymbolName(stored) || stored == NEW_TAB_TITLE
        || stored.compare(QLatin1String("augur"), Qt::CaseInsensitive) != 0) {
        setTabText(title);
        tab->changeCentralWidgetTitle(title);
    }
}

void ApplicationWindow::setTabText(const QString &text)
{
    const QString shown = text.size() < 10 ? text : text.left(6) + QStringLiteral("...");
    m_tabWidget->setTabText(m_tabWidget->currentIndex(), shown);
}

QString ApplicationWindow::getTabText() const
{
    return m_tabWidget->tabText(m_tabWidget->currentIndex());
}

void ApplicationWindow::setTabWidget(QWidget *widget)
{
    m_tabWidget->tabBar()->setTabButton(m_tabWidget->currentIndex(), QTabBar::RightSide, widget);
}

void ApplicationWindow::switchDayWatclists()
{
    for (CentralWidget *tab : qAsConst(m_centralWidgets))
        tab->switchDay();
}

void ApplicationWindow::setUpdateAvailable(bool available)
{
    m_updateNowAction->setVisible(available);
    m_checkUpdatesAction->setVisible(!available);
}

void ApplicationWindow::setFocusOnSearchField()
{
    m_listingSearchWidget->outsideKeyPressed(-1);
}

UndockedWidget *ApplicationWindow::createUndockedWidget(const QString &title, LeftPanelWidgetType::Type type)
{
    QString name;
    if (type == LeftPanelWidgetType::HaltSSRWidget)
        name = QStringLiteral("haltssr");
    else if (type == LeftPanelWidgetType::NewsScanWidget)
        name = QStringLiteral("newsscan");
    else
        return nullptr;
    QQmlComponent *component = getComponent(name);
    if (!component || !component->isReady()) {
        qWarning().noquote() << QStringLiteral("No undocked window for \"%1\": the component \"%2\" is not loaded").arg(title, name);
        return nullptr;
    }

    auto *window = new UndockedWidget(title, type, m_engine);
    QQmlContext *context = window->getQmlContext();
    context->setContextProperty(QStringLiteral("controller"), m_leftPanelController);
    context->setContextProperty(QStringLiteral("newsController"), m_newsController);
    context->setContextProperty(QStringLiteral("watchlistController"), m_watchlistController);
    context->setContextProperty(QStringLiteral("hsModel"), m_haltSSRModel);
    context->setContextProperty(QStringLiteral("secondaryFilterData"),
                                m_newsController ? m_newsController->getSecondaryFilterData() : nullptr);
    context->setContextProperty(QStringLiteral("Field"), m_fieldEnum);
    if (!window->setComponent(component)) {
        delete window;
        return nullptr;
    }

    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen)
        window->move(screen->geometry().topLeft() + QPoint(50, 50));
    window->show();
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window;
}

bool ApplicationWindow::isPrevDayChecked() const
{
    return m_checkBoxPreviousDay->isChecked();
}

void ApplicationWindow::applicationLogout()
{
    saveApplicationState();
    emit logout();
}

void ApplicationWindow::updateLabelFooter(const QString &text)
{
    m_labelIntradayText->setText(text);
}

void ApplicationWindow::usernameChanged()
{
    const QString name = Profile::instance()->getFullName();
    m_labelUsername->setText(name);
    m_userNameAction->setText(name);
}

void ApplicationWindow::profilePictureChanged()
{
    m_labelProfilePicture->setPixmap(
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
    m_userMenu->popup(m_buttonSettings->mapToGlobal(QPoint(m_buttonSettings->width() - 180, 40)));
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
    const int x = qMax(0, (width() - 1) / 2 - (m_profileWidget->width() - 1) / 2);
    const int y = qMax(0, (height() - 1) / 2 - (m_profileWidget->height() - 1) / 2);
    m_profileWidget->move(x, y);
    m_profileWidget->raise();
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
    m_closed = false;
    MainWindowBase::showEvent(event);
}

void ApplicationWindow::closeEvent(QCloseEvent *event)
{
    // Undocked tabs are windows of their own: they go out of sight with the
    // window.
    for (CentralWidget *tab : qAsConst(m_centralWidgets))
        tab->hide();
    saveApplicationState();
    m_closed = true;
    emit closeNewsBoxes();
    emit appClosing();
    event->accept();
}

// --- Colour links, opening a symbol for a colour, the chat owner -------------

void ApplicationWindow::handleSymbolChangeInSomeTab(const QString &linkedColor, const ListingId &listingId)
{
    emit symbolChangedInSomeTab(linkedColor, listingId);

    if (linkedColor == WorkspaceConstants::LINK_UNLINKED)
        return;
    const QString symbol = m_provider->listingDatastore()
                               ->getValue(listingId, SimpleListingFieldEnum::eSymbol, ListingDatastore::Today)
                               .toString();
    // The full symbol, without the cutting rule; the sending tab included.
    for (int index = 0; index < m_tabWidget->count() - 1; ++index) {
        auto *tab = qobject_cast<CentralWidget *>(m_tabWidget->widget(index));
        if (!tab || tab->getTabTitle().compare(QLatin1String("augur"), Qt::CaseInsensitive) == 0)
            continue;
        if (tab->getLinkedColor() == linkedColor && !tab->tabDetached())
            m_tabWidget->setTabText(index, symbol);
    }
}

void ApplicationWindow::openView(const QString &symbol, const QString &color)
{
    qDebug().noquote() << "Open symbol: " + symbol;
    auto *current = qobject_cast<CentralWidget *>(m_tabWidget->currentWidget());
    QString colour = color;
    if (colour.compare(QLatin1String("scaner"), Qt::CaseInsensitive) == 0
        || colour.compare(QLatin1String("augur"), Qt::CaseInsensitive) == 0) {
        colour = current ? current->getLinkedColor() : QString();
    }
    if (colour.compare(WorkspaceConstants::LINK_UNLINKED, Qt::CaseInsensitive) == 0)
        return;

    const ListingId listing = m_provider->listingDatastore()->getListingId(symbol, true);
    for (int index = 0; index < m_tabWidget->count() - 1; ++index) {
        auto *tab = qobject_cast<CentralWidget *>(m_tabWidget->widget(index));
        if (!tab || tab->getLinkedColor().compare(colour, Qt::CaseInsensitive) != 0)
            continue;
        if (tab->getTabTitle().compare(QLatin1String("augur"), Qt::CaseInsensitive) != 0) {
            tab->setListingId(listing);
            // The title signal retitles the current tab, whichever tab sends
            // it: only the current tab announces; the others take the title
            // themselves and their tab text comes with the symbol change.
            if (tab == current) {
                tab->changeWindowName(symbol, true);
            } else {
                tab->changeWindowName(symbol, false);
                tab->changeCentralWidgetTitle(symbol);
            }
        }
        tab->notifyColorDependentWidgets(symbol);
    }
    saveApplicationState();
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

void ApplicationWindow::createChatClient()
{
    m_chatClient = new ChatClient(this);
    Profile *profile = Profile::instance();
    m_chatClient->setInfo(profile->getNickname(), profile->getUserID(), profile->accessToken());
    connect(profile, &Profile::newNickname, m_chatClient, &ChatClient::renameUser);
    // The profile read of the second stage may bring the name and id later:
    // the next join uses them.
    connect(profile, &Profile::loadFinished, m_chatClient, [this](bool success) {
        if (!success)
            return;
        Profile *current = Profile::instance();
        m_chatClient->setInfo(current->getNickname(), current->getUserID(), current->accessToken());
    });
}

void ApplicationWindow::connectChatRelays(CentralWidget *tab)
{
    ChatClient *client = m_chatClient;
    // The server's news reach the tab's chat.
    connect(client, &ChatClient::messageReceived, tab, &CentralWidget::chatMessageReceived);
    connect(client, &ChatClient::onlineListReceived, tab, &CentralWidget::chatOnlineListReceived);
    connect(client, &ChatClient::newUserJoined, tab, &CentralWidget::chatNewUser);
    connect(client, &ChatClient::roomLeft, tab, &CentralWidget::chatUserLeft);
    connect(client, &ChatClient::historyReceived, tab, &CentralWidget::chatHistoryReceived);
    connect(client, &ChatClient::userRenamed, tab, &CentralWidget::chatUserRename);

    // The tab's requests reach the server.
    connect(tab, &CentralWidget::sendChatMessage, client, &ChatClient::sendChatMessage);
    connect(tab, &CentralWidget::chatHistoryRequest, client, &ChatClient::requestHistoryData);
    connect(tab, &CentralWidget::connectToChatRoom, client, [client] {
        client->startConnect(ServerConfiguration::instance()->getDataServicesServerAddress());
        client->joinChatRoom();
    });
    connect(tab, &CentralWidget::chatRoomClosed, client, [client] {
        client->roomClosed();
        client->stopConnect();
    });

    // The messages seen so far go to the tab that asks, only.
    const auto shareWith = [client](CentralWidget *receiver) {
        const QMetaObject::Connection link =
            connect(client, &ChatClient::shareControllerModel, receiver, &CentralWidget::shareControllerModel);
        client->sharedModelRequested();
        disconnect(link);
    };
    connect(tab, &CentralWidget::sharedModelRequested, client, [tab, shareWith] { shareWith(tab); });

    // The server-messages switch is stored by the view that changed it; the
    // other tabs take the stored value.
    connect(tab, &CentralWidget::notifyOtherControllersDisplayServerMessage, this, [this, tab] {
        const bool display = Settings(Utilities::getMainSettingsFilePath())
                                 .value(ChatController::DISPLAY_SERVER_MESSAGES_KEY)
                                 .toBool();
        for (CentralWidget *other : qAsConst(m_centralWidgets)) {
            if (other != tab)
                emit other->displayServerMessages(display);
        }
    });

    // The tab's news chat asked for the shared rows while the tab was being
    // built, before this wiring: it gets them now, once.
    shareWith(tab);
}

// --- A chosen listing into a tab ---------------------------------------------

namespace {
const QString STOCK_SEARCH_OPEN_NEW_TAB = QStringLiteral("userSettings/stockSearchOpenNewTab");
const QString WATCHLIST_SYMBOL_OPEN_NEW_TAB = QStringLiteral("userSettings/watchlistSymbolOpenNewTab");
const QString OPEN_STOCK_TITLE = QStringLiteral("Open Stock");
const QString SET_AS_DEFAULT = QStringLiteral("Set as default");
}

void ApplicationWindow::onListingSelected(const ListingId &listingId, const QString &tabName)
{
    // Only the add-tab tab is left.
    if (m_tabWidget->count() <= 1)
        addNewTab();
    auto *tab = qobject_cast<CentralWidget *>(m_tabWidget->currentWidget());
    if (!tab)
        return;
    const bool wasEmpty = tab->getListingId().isNull();
    if (!listingId.isNull() && listingId != tab->getListingId()) {
        Settings settings(Utilities::getMainSettingsFilePath());
        const int choice = settings.value(STOCK_SEARCH_OPEN_NEW_TAB, -1).toInt();
        if (m_provider->listingDatastore()->validSymbolName(tabName) && !wasEmpty) {
            if (choice == -1) {
                bool remember = false;
                const int pressed = MessagePresenter::choice(
                    this, OPEN_STOCK_TITLE,
                    QStringLiteral("Do you want to replace the contents of the current tab or open a new tab?"),
                    {{QStringLiteral("Open in New Tab"), QMessageBox::YesRole},
                     {QStringLiteral("Replace"), QMessageBox::NoRole},
                     {QStringLiteral("Cancel"), QMessageBox::RejectRole}},
                    SET_AS_DEFAULT, &remember);
                if (pressed == 0) {
                    if (remember)
                        settings.setValue(STOCK_SEARCH_OPEN_NEW_TAB, 1);
                    createNewTabWithFullView(tabName);
                    return;
                }
                if (pressed != 1)
                    return;
                if (remember)
                    settings.setValue(STOCK_SEARCH_OPEN_NEW_TAB, 0);
            } else if (choice == 1) {
                createNewTabWithFullView(tabName);
                return;
            }
        }
        tab->setListingId(listingId);
    }
    tab->changeWindowName(tabName, true);
    if (wasEmpty && tab->getOpenedWidgetsCount() <= 0)
        tab->addFullMontageView(true);
    saveApplicationState();
}

void ApplicationWindow::createNewTabWithFullView(const QString &symbol)
{
    addNewTab();
    auto *tab = qobject_cast<CentralWidget *>(m_tabWidget->currentWidget());
    if (!tab)
        return;
    tab->setListingId(m_provider->listingDatastore()->getListingId(symbol, true));
    tab->changeWindowName(symbol, true);
    tab->addFullMontageView(true);
    saveApplicationState();
}

void ApplicationWindow::onWatchlistListingSelected(const QString &symbol)
{
    const ListingId listing = m_provider->listingDatastore()->getListingId(symbol, false);
    CentralWidget *shown = nullptr;
    for (CentralWidget *tab : qAsConst(m_centralWidgets)) {
        if (tab->getListingId() == listing) {
            shown = tab;
            break;
        }
    }
    if (!shown) {
        createNewTabWithFullView(symbol);
        saveApplicationState();
        return;
    }
    Settings settings(Utilities::getMainSettingsFilePath());
    int choice = settings.value(WATCHLIST_SYMBOL_OPEN_NEW_TAB, -1).toInt();
    if (!m_provider->listingDatastore()->validSymbolName(symbol) || shown->getListingId().isNull()) {
        saveApplicationState();
        return;
    }
    if (choice == -1) {
        bool remember = false;
        const int pressed = MessagePresenter::choice(
            this, OPEN_STOCK_TITLE,
            QStringLiteral("Symbol is already opened, do you want to open it in a new tab or show existing tab?"),
            {{QStringLiteral("Open in New Tab"), QMessageBox::YesRole},
             {QStringLiteral("Show Existing Tab"), QMessageBox::NoRole},
             {QStringLiteral("Cancel"), QMessageBox::RejectRole}},
            SET_AS_DEFAULT, &remember);
        if (pressed != 0 && pressed != 1)
            return;
        choice = pressed == 0 ? 1 : 0;
        if (remember)
            settings.setValue(WATCHLIST_SYMBOL_OPEN_NEW_TAB, choice);
    }
    if (choice == 1) {
        createNewTabWithFullView(symbol);
        return;
    }
    if (choice == 0) {
        if (shown->tabDetached())
            shown->activateWindow();
        else
            m_tabWidget->setCurrentWidget(shown);
    }
    saveApplicationState();
}

void ApplicationWindow::onToolColorChanged(QColor color)
{
    for (CentralWidget *tab : qAsConst(m_centralWidgets)) {
        if (ChartToolManager *tools = tab->getChartToolManager())
            tools->setToolColor(color, false);
    }
}

// --- Application state, menus, alerts and boxes ----------------------------------

namespace {
const QString USER_MENU_STYLE_SHEET = QStringLiteral(
    "QMenu {background-color: white; border: 1px solid rgb(200,200,200); width: 170px;}"
    "QMenu::item {color: black; background-color: transparent;}"
    "QMenu::item:selected {color: white; background-color: rgb(4,55,73);}"
    "QMenu::item:disabled {color: rgb(100,100,100);}"
    "QMenu::separator {height: 1px; background: rgb(200,200,200); margin-left: 0px; margin-right: 0px;}");
const QString DATE_MENU_STYLE_SHEET = QStringLiteral(
    "QMenu {background-color: white; border: 1px solid rgb(200,200,200);}"
    "QMenu::item {color: black; background-color: transparent;}"
    "QMenu::item:selected {color: white; background-color: rgb(4,55,73);}"
    "QMenu::item:disabled {color: rgb(100,100,100);}");
const QString DATE_SUBMENU_STYLE_SHEET = QStringLiteral(
    "QMenu {background-color: white; border: 1px solid rgb(200,200,200);}"
    "QMenu::item {height: 22px; padding: 0px 50px 0px 10px;}"
    "QMenu::item:selected {color: white; background-color: rgb(4,55,73);}"
    "QMenu::indicator {width: 15px; height: 15px;}");

const QString FONT_FACTOR_KEY = QStringLiteral("userSettings/fontFactor");
const QString STOCK_SEARCH_KEY = QStringLiteral("userSettings/stockSearchOpenNewTab");
const QString STOCK_DOUBLE_CLICK_KEY = QStringLiteral("userSettings/watchlistSymbolOpenNewTab");
const QString DEFAULT_TOOL_KEY = QStringLiteral("userSettings/defaultTool");
const QString GRIDLINE_OPACITY_KEY = QStringLiteral("userSettings/gridlineOpacity");
const QString HIDE_LEVEL2_ENTRY_BAR_KEY = QStringLiteral("userSettings/hideLevel2BookEntryBar");
const QString ALERT_SOUND_FILE = QStringLiteral("Resources/sounds/alert.wav");

// Equal as single-precision values are: the difference at most a 100000th of
// the smaller one.
bool sameFactor(float a, float b)
{
    return std::fabs(a - b) * 100000.f <= std::min(std::fabs(a), std::fabs(b));
}

QDomElement firstDescendant(const QDomElement &root, const QString &name)
{
    if (root.isNull())
        return QDomElement();
    return root.elementsByTagName(name).at(0).toElement();
}
}

QString ApplicationWindow::stateFilePath() const
{
    return ApplicationStateFile(Utilities::getSaveLocation(), m_stateFileName).path();
}

void ApplicationWindow::saveStateSlot()
{
    saveApplicationState();
}

void ApplicationWindow::saveApplicationState()
{
    // Once closed, the window has written its last state: the close lets the
    // panel's undocked windows go, and a later save would drop them.
    if (!m_saveState || m_closed)
        return;
    {
        Settings settings(Utilities::getMainSettingsFilePath());
        settings.setValue(ApplicationStateFile::geometryKey(Profile::instance()->getProfileUsername()), saveGeometry());
    }
    // A state file that could not be read stays untouched until the user
    // changed something (the guard then sets it aside first).
    if (!m_unreadableStateStart.isNull() && m_stateGuard.isHeldBack()
        && ApplicationStateFile::bytesOf(stateDocument(false)) == m_unreadableStateStart)
        return;
    Utilities::checkSaveLocation();
    ApplicationStateFile(Utilities::getSaveLocation(), m_stateFileName).write(stateDocument(true), &m_stateGuard);
}

QDomDocument ApplicationWindow::stateDocument(bool withSizes)
{
    QDomDocument document;
    QDomElement application = document.createElement(QStringLiteral("application"));
    QDomElement leftPart = document.createElement(QStringLiteral("leftPart"));
    QDomElement rightPart = document.createElement(QStringLiteral("rightPart"));
    if (withSizes) {
        const QList<int> sizes = m_splitter->sizes();
        leftPart.setAttribute(QStringLiteral("width"), QString::number(sizes.value(0)));
        rightPart.setAttribute(QStringLiteral("width"), QString::number(sizes.value(1)));
    }
    document.appendChild(application);
    application.appendChild(leftPart);
    application.appendChild(rightPart);
    for (CentralWidget *tab : qAsConst(m_centralWidgets)) {
        QDomElement element = document.createElement(QStringLiteral("centralWidget"));
        rightPart.appendChild(element);
        tab->saveToNode(document, element);
    }
    m_leftPanelController->saveAll(document, leftPart);
    return document;
}

bool ApplicationWindow::loadApplicationState()
{
    const ApplicationStateFile file(Utilities::getSaveLocation(), m_stateFileName);
    QDomDocument document;
    QString keptAs;
    const PerUserFile::ReadStatus status = file.read(&document, &keptAs);
    m_stateGuard.loaded(status, keptAs);
    if (status == PerUserFile::ReadStatus::Missing)
        return false;
    if (status == PerUserFile::ReadStatus::Unreadable) {
        // Nothing is restored and no tab opened; the panel still learns that
        // loading is over.
        m_leftPanelController->loadAll(QDomElement());
        m_unreadableStateStart = ApplicationStateFile::bytesOf(stateDocument(false));
        return true;
    }

    {
        const QString prefix = Profile::instance()->getProfileUsername();
        Settings settings(Utilities::getMainSettingsFilePath());
        ApplicationStateFile::moveLegacyGeometry(settings, prefix);
        restoreGeometry(settings.value(ApplicationStateFile::geometryKey(prefix)).toByteArray());
    }
    if (status == PerUserFile::ReadStatus::SetAside)
        return false;

    const QDomElement root = document.firstChildElement();
    const QDomElement rightPart = firstDescendant(root, QStringLiteral("rightPart"));
    QVector<QDomElement> tabElements;
    if (!rightPart.isNull()) {
        const QDomNodeList found = rightPart.elementsByTagName(QStringLiteral("centralWidget"));
        for (int i = 0; i < found.size(); ++i)
            tabElements.append(found.at(i).toElement());
    }
    ListingDatastore *store = m_provider->listingDatastore();
    for (QDomElement &element : tabElements) {
        const quint64 id = generateUniqueKey();
        const QString title = element.attribute(QStringLiteral("tabTitle"));
        const QString symbol = element.attribute(QStringLiteral("symbol"));
        const ListingId listing = symbol.isEmpty() ? ListingId() : store->getListingId(symbol, false);
        const QString link = element.hasAttribute(QStringLiteral("link")) ? element.attribute(QStringLiteral("link"))
                                                                          : QStringLiteral("unlinked");
        auto *tab = new CentralWidget(m_provider, listing, id, this, true, title, link);
        // Before the wiring: only the tab's own header takes the title.
        if (listing.isNull())
            tab->changeWindowName(title, true);
        m_centralWidgets.insert(id, tab);
        m_tabWidget->insertTab(m_tabWidget->count() - 1, tab, title);
        connectTab(tab);
        m_tabWidget->setCurrentIndex(m_tabWidget->count() - 2);
        setCentralWidgetTitle(title);
        setTabWidget(tab->getTabWidget());
        // A tab saved undocked leaves the bar here, through tabUndock.
        tab->restoreFromNode(element);
        tab->updateFontSizes();
    }
    m_tabWidget->setCurrentIndex(0);

    const QDomElement leftPart = firstDescendant(root, QStringLiteral("leftPart"));
    m_leftPanelController->loadAll(leftPart);
    const QString width = QStringLiteral("width");
    if (leftPart.hasAttribute(width) && rightPart.hasAttribute(width))
        m_splitter->setSizes({leftPart.attribute(width).toInt(nullptr, 10), rightPart.attribute(width).toInt(nullptr, 10)});
    return true;
}

QMenu *ApplicationWindow::createSubMenu(const QString &title, QMenu *parentMenu)
{
    auto *menu = new QMenuEx(title, parentMenu, this);
    menu->setStyleSheet(MENU_STYLE_SHEET);
    parentMenu->addMenu(menu);
    return menu;
}

void ApplicationWindow::createUserMenu()
{
    m_menuSettings = new Settings(Utilities::getMainSettingsFilePath(), this);
    m_userMenu = new QMenu(this);
    m_userMenu->setObjectName(QStringLiteral("userMenu"));
    m_userMenu->setStyleSheet(USER_MENU_STYLE_SHEET);
    m_userMenu->setLayoutDirection(Qt::RightToLeft);
    connect(m_userMenu, &QMenu::aboutToHide, this, &ApplicationWindow::menuSettingsHide);
    m_userNameAction = m_userMenu->addAction(Profile::instance()->getFullName());
    m_userNameAction->setEnabled(false);
    QAction *editProfileAction = m_userMenu->addAction(QStringLiteral("Edit Profile"));
    connect(editProfileAction, &QAction::triggered, this, &ApplicationWindow::editProfile);
    m_userMenu->addSeparator();
    m_userMenu->addAction(QStringLiteral("Platform"))->setEnabled(false);

    createThemeMenu();
    createFontSizeMenu();
    createDefaultsMenu();
    createChartMenu();
    createLevel2Menu();

    m_checkUpdatesAction = m_userMenu->addAction(QStringLiteral("Check for updates"));
    connect(m_checkUpdatesAction, &QAction::triggered, this, &ApplicationWindow::checkUpdatesTriggered);
    m_updateNowAction = m_userMenu->addAction(QStringLiteral("Update Now"));
    connect(m_updateNowAction, &QAction::triggered, this, &ApplicationWindow::updateNowTriggered);
    m_updateNowAction->setVisible(false);
    QAction *logoutAction = m_userMenu->addAction(QStringLiteral("Logout"));
    connect(logoutAction, &QAction::triggered, this, &ApplicationWindow::applicationLogout);
    QAction *resetAction = m_userMenu->addAction(QStringLiteral("Reset"));
    connect(resetAction, &QAction::triggered, this, [] { Utilities::resetApplication(); });
    QAction *versionAction = m_userMenu->addAction(QStringLiteral("Version: " QUORVANE_VERSION));
    versionAction->setEnabled(false);
}

void ApplicationWindow::createThemeMenu()
{
    QMenu *menu = createSubMenu(QStringLiteral(" Themes"), m_userMenu);
    auto *group = new QActionGroup(menu);
    QAction *light = menu->addAction(QStringLiteral("Light Theme"));
    QAction *dark = menu->addAction(QStringLiteral("Dark Theme"));
    for (QAction *action : {light, dark}) {
        action->setCheckable(true);
        group->addAction(action);
    }
    menu->addSeparator();

    const bool isLight = m_menuSettings->value(THEME_KEY, QStringLiteral("light")).toString() == QLatin1String("light");
    StyleManager::loadTheme(isLight ? LightTheme : DarkTheme);
    (isLight ? light : dark)->setChecked(true);
    emit themeChanged();

    connect(light, &QAction::triggered, this, [this] {
        StyleManager::loadTheme(LightTheme);
        m_menuSettings->setValue(THEME_KEY, QStringLiteral("light"));
        emit themeChanged();
    });
    connect(dark, &QAction::triggered, this, [this] {
        StyleManager::loadTheme(DarkTheme);
        m_menuSettings->setValue(THEME_KEY, QStringLiteral("dark"));
        emit themeChanged();
    });
}

void ApplicationWindow::createFontSizeMenu()
{
    static const QVector<QPair<float, QString>> sizes = {
        {0.7f, QStringLiteral("Extra Small")}, {0.85f, QStringLiteral("Small")}, {1.0f, QStringLiteral("Normal")},
        {1.15f, QStringLiteral("Large")},      {1.3f, QStringLiteral("Extra Large")},
    };
    QMenu *menu = createSubMenu(QStringLiteral(" Font Size"), m_userMenu);
    auto *group = new QActionGroup(menu);
    QVector<QAction *> entries;
    for (const auto &size : sizes) {
        QAction *action = menu->addAction(size.second);
        action->setCheckable(true);
        group->addAction(action);
        const float factor = size.first;
        connect(action, &QAction::toggled, this, [this, factor](bool checked) {
            if (!checked)
                return;
            StyleManager::setFontFactor(factor);
            m_menuSettings->setValue(FONT_FACTOR_KEY, static_cast<double>(factor));
            emit themeChanged();
        });
        entries.append(action);
    }
    const float stored = m_menuSettings->value(FONT_FACTOR_KEY, 1.0).toFloat();
    QAction *chosen = entries.at(2);
    for (int i = 0; i < sizes.size(); ++i) {
        if (sameFactor(sizes.at(i).first, stored)) {
            chosen = entries.at(i);
            break;
        }
    }
    chosen->setChecked(true);
}

void ApplicationWindow::createDefaultsMenu()
{
    QMenu *defaults = createSubMenu(QStringLiteral(" Defaults"), m_userMenu);
    const auto addChoices = [this, defaults](const QString &title, const QString &key, const QStringList &texts) {
        QMenu *menu = createSubMenu(title, defaults);
        auto *group = new QActionGroup(menu);
        const int stored = m_menuSettings->value(key, -1).toInt();
        QVector<QAction *> actions;
        for (int i = 0; i < texts.size(); ++i) {
            const int value = i - 1;
            QAction *action = menu->addAction(texts.at(i));
            action->setCheckable(true);
            group->addAction(action);
            action->setChecked(value == stored);
            connect(action, &QAction::toggled, this, [this, key, value](bool checked) {
                if (checked)
                    m_menuSettings->setValue(key, value);
            });
            actions.append(action);
        }
        // The "Set as default" boxes store a choice behind the menu's back:
        // the menu shows the stored one when it opens, writing nothing.
        connect(menu, &QMenu::aboutToShow, this, [this, key, actions] {
            const int value = m_menuSettings->value(key, -1).toInt();
            if (value < -1 || value > 1)
                return;
            const QSignalBlocker blocker(actions.at(value + 1));
            actions.at(value + 1)->setChecked(true);
        });
        return actions;
    };
    m_stockSearchActions = addChoices(QStringLiteral(" Stock Search"), STOCK_SEARCH_KEY,
                                      {QStringLiteral("Ask"), QStringLiteral("Replace"), QStringLiteral("Open In New Tab")});
    m_stockDoubleClickActions =
        addChoices(QStringLiteral(" Stock Double Click"), STOCK_DOUBLE_CLICK_KEY,
                   {QStringLiteral("Ask"), QStringLiteral("Show Existing Tab"), QStringLiteral("Open In New Tab")});
}

void ApplicationWindow::createChartMenu()
{
    struct Option {
        QString text;
        QString key;
        bool byDefault;
    };
    static const QVector<Option> options = {
        {QStringLiteral("Fixed candle width"), QStringLiteral("userSettings/fixedCandleWidth"), false},
        {QStringLiteral("Show empty candles"), QStringLiteral("userSettings/showEmptyCandles"), true},
        {QStringLiteral("Preserve zoom"), QStringLiteral("userSettings/preserveZoom"), true},
        {QStringLiteral("Draw candle borders"), QStringLiteral("userSettings/candleBorder"), false},
        {QStringLiteral("Cursor cross lines"), QStringLiteral("userSettings/cursorCrossLines"), true},
        {QStringLiteral("Limit zoom"), QStringLiteral("userSettings/limitChartZoom"), true},
    };
    QMenu *menu = createSubMenu(QStringLiteral(" Chart"), m_userMenu);
    for (const auto &option : options) {
        QAction *action = menu->addAction(option.text);
        action->setCheckable(true);
        const QString key = option.key;
        action->setChecked(m_menuSettings->value(key, option.byDefault).toBool());
        connect(action, &QAction::toggled, this, [this, key](bool checked) {
            m_menuSettings->setValue(key, checked);
            emit themeChanged();
        });
    }

    QMenu *tools = createSubMenu(QStringLiteral(" Default Tool"), menu);
    auto *group = new QActionGroup(tools);
    const int storedTool = m_menuSettings->value(DEFAULT_TOOL_KEY, 0).toInt();
    const QStringList toolNames = {QStringLiteral("Cursor Tool"), QStringLiteral("Zoom Tool")};
    for (int value = 0; value < toolNames.size(); ++value) {
        QAction *action = tools->addAction(toolNames.at(value));
        action->setCheckable(true);
        group->addAction(action);
        action->setChecked(value == storedTool);
        connect(action, &QAction::toggled, this, [this, value](bool checked) {
            if (checked)
                m_menuSettings->setValue(DEFAULT_TOOL_KEY, value);
        });
    }

    createGridlineSlider(createSubMenu(QStringLiteral(" Gridline opacity"), menu));
}

void ApplicationWindow::createGridlineSlider(QMenu *parentMenu)
{
    auto *holder = new QWidget(parentMenu);
    holder->setMaximumHeight(20);
    auto *row = new QHBoxLayout(holder);
    row->setSpacing(10);
    row->setContentsMargins(10, 0, 5, 0);
    m_gridlineSlider = new QSlider(Qt::Horizontal, holder);
    m_gridlineSlider->setObjectName(QStringLiteral("gridlineSlider"));
    m_gridlineSlider->setRange(0, 100);
    m_gridlineSlider->setTracking(true);
    m_gridlineSlider->setInvertedAppearance(true);
    m_gridlineLabel = new QLabel(holder);
    m_gridlineLabel->setObjectName(QStringLiteral("gridlineLabel"));
    m_gridlineLabel->setAlignment(Qt::AlignCenter);
    m_gridlineLabel->setFixedWidth(m_gridlineLabel->fontMetrics().horizontalAdvance(QStringLiteral("100%")));
    row->addWidget(m_gridlineSlider);
    row->addWidget(m_gridlineLabel);

    // Text that is no number reads as 0.
    const float opacity = qBound(0.f, m_menuSettings->value(GRIDLINE_OPACITY_KEY, 0).toFloat(), 1.f);
    // Rounded, not cut: 0.53 read back as a float is a hair below 0.53 and
    // would come back as 52.
    m_gridlineSlider->setValue(qRound(opacity * float(m_gridlineSlider->maximum() - m_gridlineSlider->minimum()))
                               + m_gridlineSlider->minimum());
    m_gridlineLabel->setText(QString::number(m_gridlineSlider->value()) + QLatin1Char('%'));
    connect(m_gridlineSlider, &QSlider::valueChanged, this, [this](int value) {
        const float stored = Utilities::normalize(value, m_gridlineSlider->minimum(), m_gridlineSlider->maximum());
        m_menuSettings->setValue(GRIDLINE_OPACITY_KEY, static_cast<double>(stored));
        m_gridlineLabel->setText(QString::number(m_gridlineSlider->value()) + QLatin1Char('%'));
    });
    connect(m_gridlineSlider, &QSlider::valueChanged, this, &ApplicationWindow::onGridlineSliderChanged);

    auto *action = new QWidgetAction(parentMenu);
    action->setDefaultWidget(holder);
    parentMenu->addAction(action);
}

void ApplicationWindow::createLevel2Menu()
{
    QMenu *menu = createSubMenu(QStringLiteral(" Level 2"), m_userMenu);
    QAction *hide = menu->addAction(QStringLiteral("Hide Level Book Entry Bar"));
    hide->setCheckable(true);
    hide->setChecked(m_menuSettings->value(HIDE_LEVEL2_ENTRY_BAR_KEY, false).toBool());
    connect(hide, &QAction::toggled, this, [this](bool checked) {
        m_menuSettings->setValue(HIDE_LEVEL2_ENTRY_BAR_KEY, checked);
        for (CentralWidget *tab : qAsConst(m_centralWidgets))
            tab->showHideLevel2BookEntryBar();
    });
}

float ApplicationWindow::getGridlineOpacity() const
{
    if (!m_gridlineSlider)
        return 0.0f;
    return Utilities::normalize(m_gridlineSlider->value(), m_gridlineSlider->minimum(), m_gridlineSlider->maximum());
}

void ApplicationWindow::onGridlineSliderChanged(int)
{
    const float opacity = getGridlineOpacity();
    // Undocked tabs are not pages and keep theirs.
    for (int index = 0; index < m_tabWidget->count(); ++index) {
        if (auto *tab = qobject_cast<CentralWidget *>(m_tabWidget->widget(index)))
            tab->setGridlineOpacity(opacity);
    }
}

void ApplicationWindow::tabDoubleClick(int index)
{
    if (index == m_tabWidget->count() - 1)
        return;
    // The dialog runs an event loop: the tab may go meanwhile.
    const QPointer<CentralWidget> tab = qobject_cast<CentralWidget *>(m_tabWidget->currentWidget());
    if (!tab)
        return;
    bool accepted = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("Rename tab"), QStringLiteral("Enter new tab title:"),
                                               QLineEdit::Normal, getTabText(), &accepted,
                                               Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    if (!accepted || text.isEmpty() || !tab)
        return;

    const QString name = text.trimmed();
    const QString upper = name.toUpper();
    const ListingId listing = m_provider->listingDatastore()->getListingId(upper, true);
    const bool found = !listing.isNull();
    const bool wasEmpty = tab->getListingId().isNull();
    if (found && listing != tab->getListingId()) {
        tab->setListingId(listing);
        if (wasEmpty && tab->getOpenedWidgetsCount() < 1)
            tab->addFullMontageView(true);
        setTabText(upper);
    } else if (wasEmpty) {
        setTabText(found ? upper : name);
    } else if (found) {
        setTabText(upper);
    }
    const QString title = found ? upper : name;
    tab->changeWindowName(title, false);
    tab->changeCentralWidgetTitle(title);
    saveApplicationState();
}

void ApplicationWindow::createAndLoadDateTimeMenu()
{
    m_dateTimeSettings = new Settings(Utilities::getMainSettingsFilePath(), this);
    m_dateTimeMenu = new QMenu(m_labelIntradayDate);
    m_dateTimeMenu->setObjectName(QStringLiteral("dateTimeMenu"));
    m_dateTimeMenu->setStyleSheet(DATE_MENU_STYLE_SHEET);
    auto *group = new QActionGroup(m_dateTimeMenu);
    const QVector<QPair<QString, QString>> formats = {
        {QStringLiteral("   Month/Day/Year 12H Time"), US_DATE_TIME_FORMAT},
        {QStringLiteral("   Day/Month/Year 24H Time"), EU_DATE_TIME_FORMAT},
    };
    QVector<QAction *> actions;
    for (const auto &format : formats) {
        auto *action = new QAction(format.first, m_dateTimeMenu);
        action->setCheckable(true);
        group->addAction(action);
        const QString value = format.second;
        connect(action, &QAction::triggered, this, [this, value] {
            m_dateTimeSettings->setValue(DAY_TIME_FORMAT_KEY, value);
            emit dayTimeFormatChanged();
        });
        actions.append(action);
    }
    const bool dayFirst = m_dateTimeSettings->value(DAY_TIME_FORMAT_KEY, QString()).toString() == EU_DATE_TIME_FORMAT;
    actions.at(dayFirst ? 1 : 0)->setChecked(true);
    setDayTimeFormat();

    auto *formatMenu = new QMenu(QStringLiteral("Date Time format"), this);
    formatMenu->setStyleSheet(DATE_SUBMENU_STYLE_SHEET);
    formatMenu->addActions({actions.at(0), actions.at(1)});
    m_dateTimeMenu->addMenu(formatMenu);
}

void ApplicationWindow::createTabRightClickMenu()
{
    m_tabMenu = new QMenu(m_tabWidget->tabBar());
    m_tabMenu->setObjectName(QStringLiteral("tabMenu"));
    m_tabMenu->setStyleSheet(MENU_STYLE_SHEET);
    connect(m_tabMenu->addAction(QStringLiteral("Close All Other Tabs")), &QAction::triggered, this,
            [this] { closeTabsExcept(m_tabWidget->currentIndex()); });
    connect(m_tabMenu->addAction(QStringLiteral("Close All Tabs")), &QAction::triggered, this,
            [this] { closeTabsExcept(-1); });
}

void ApplicationWindow::createAddTabRightClickMenu()
{
    m_addTabMenu = new QMenu(m_tabWidget->tabBar());
    m_addTabMenu->setObjectName(QStringLiteral("addTabMenu"));
    m_addTabMenu->setStyleSheet(MENU_STYLE_SHEET);
    connect(m_addTabMenu->addAction(QStringLiteral("Close All")), &QAction::triggered, this,
            [this] { closeTabsExcept(-1); });
}

void ApplicationWindow::closeTabsExcept(int keep)
{
    // Closing a page left of the kept one moves it; the page itself is kept.
    QWidget *kept = keep >= 0 ? m_tabWidget->widget(keep) : nullptr;
    for (int index = m_tabWidget->count() - 2; index >= 0; --index) {
        if (m_tabWidget->widget(index) != kept)
            emit m_tabWidget->tabCloseRequested(index);
    }
}

void ApplicationWindow::mousePressEvent(QMouseEvent *event)
{
    const QPoint cursor = m_labelIntradayDate->mapFromGlobal(QCursor::pos());
    if (m_labelIntradayDate->rect().contains(cursor) && event->button() == Qt::RightButton) {
        const QPoint at(m_labelIntradayDate->x() - m_labelIntradayDate->width(), m_labelIntradayDate->y());
        m_dateTimeMenu->popup(m_labelIntradayDate->mapToGlobal(at));
    }
    if (event->button() != Qt::RightButton)
        return;

    QTabBar *bar = m_tabWidget->tabBar();
    const QPoint position = bar->mapFrom(this, event->pos());
    for (int index = 0; index < bar->count(); ++index) {
        // The bar's upper edge and the close buttons are not the tab's.
        if (!bar->tabRect(index).adjusted(0, 12, -4, 0).contains(position))
            continue;
        if (index == bar->count() - 1) {
            m_addTabMenu->popup(bar->mapToGlobal(position));
        } else {
            m_tabWidget->setCurrentIndex(index);
            m_tabMenu->popup(bar->mapToGlobal(position));
        }
        return;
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
    for (CentralWidget *tab : qAsConst(m_centralWidgets))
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
