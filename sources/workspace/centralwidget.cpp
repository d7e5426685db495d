#include "centralwidget.h"

#include "fullviewlayout.h"
#include "defaultpage.h"
#include "screenerpresets.h"
#include "workspaceconstants.h"

#include <alertboxmodel.h>
#include <alertcontroller.h>
#include <augurcontroller.h>
#include <augurdatamodel.h>
#include <basicsmodel.h>
#include <chartalertmanager.h>
#include <chartcontroller.h>
#include <chartcursortool.h>
#include <chartextensionmenuinfo.h>
#include <chartindicatormanager.h>
#include <chartlineextensioninfo.h>
#include <chartspace.h>
#include <charttextextensioneditor.h>
#include <charttoolmanager.h>
#include <chartwidget.h>
#include <chatcontroller.h>
#include <companyprofilemodel.h>
#include <eventsdatabase.h>
#include <eventsmodel.h>
#include <filterlogmodel.h>
#include <formatnumeric.h>
#include <keystatisticsmodel.h>
#include <level2displaywidget.h>
#include <listingdatastore.h>
#include <mainwindowbase.h>
#include <profile.h>
#include <qmlobjects.h>
#include <marketdataprovider.h>
#include <messagepresenter.h>
#include <newschatcontroller.h>
#include <newsmodel.h>
#include <profile.h>
#include <relatedstocksmodel.h>
#include <screenerfiltersfile.h>
#include <secfilingsmodel.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <stimesalemodel.h>
#include <storelockers.h>
#include <stylemanager.h>
#include <tidatamodel.h>
#include <transforminfo.h>
#include <uiconstants.h>
#include <utilities.h>
#include <watchlistcontroller.h>

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <QGridLayout>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QCursor>
#include <QInputDialog>
#include <QJSValue>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLayout>
#include <QLocale>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QTransform>

#include <cmath>
#include <limits>

namespace {
const QString MDI_AREA_COMPONENT = QStringLiteral("mdi_area");
const QString MDI_AREA_ROOT_FILE = QStringLiteral("Resources/qml/MdiAreaEmpty.qml");

QString priceText(float value)
{
    return FormatNumeric::movingDecimals(value, 2, 4, true, false);
}
}

CentralWidget::CentralWidget(MarketDataProvider *provider, ListingId listingId, quint64 id, QWidget *parent,
                             bool restoring, QString title, QString linkColor)
    : QWidget(parent)
    , m_provider(provider)
    , m_listingId(listingId)
    , m_id(id)
    , m_tabTitle(std::move(title))
    , m_linkColor(std::move(linkColor))
    , m_filterResultModel(provider->listingDatastore(), this)
    , m_bidSummary(provider, m_listingId, true)
    , m_askSummary(provider, m_listingId, false)
{
    MainWindowBase *window = qobject_cast<MainWindowBase *>(parent);

    ui.setupUi(this);
    // Company names come from the feed.
    ui.mainwindowHintLabel->setTextFormat(Qt::PlainText);
    ui.chatButton->hide();
    ui.newsStreamButton->hide();
    updateFontSizes();
    ui.mainwindowTabName->setText(NEW_TAB_TITLE);

    m_filterBuilderModel.setMarketDataProvider(provider);

    m_timeSaleModel = new STimeSaleModel(provider, this);
    m_newsModel = new NewsModel(provider, provider->newsDatastore(), window, this);
    m_secFilingsModel = new SecFilingsModel(provider, window, this);
    m_companyProfileModel = new CompanyProfileModel(provider, m_listingId);
    m_keyStatisticsLeftModel = new KeyStatisticsModel(provider, m_listingId, 0, this);
    m_keyStatisticsRightModel = new KeyStatisticsModel(provider, m_listingId, 1, this);

    m_eventsModel = provider->eventsDatabase()->getModelForListing(m_listingId);

    m_relatedModel = new RelatedStocksModel(provider->listingDatastore(), this);
    m_relatedModel->setLIsting(m_listingId);

    connect(this, &CentralWidget::dayTimeFormatChanged, m_keyStatisticsLeftModel, &KeyStatisticsModel::onDayTimeFormatChanged);
    connect(this, &CentralWidget::dayTimeFormatChanged, m_keyStatisticsRightModel, &KeyStatisticsModel::onDayTimeFormatChanged);
    connect(this, &CentralWidget::dayTimeFormatChanged, m_newsModel, &NewsModel::dayTimeFormatChanged);
    connect(this, &CentralWidget::dayTimeFormatChanged, m_secFilingsModel, &SecFilingsModel::dayTimeFormatChanged);
    connect(this, &CentralWidget::dayTimeFormatChanged, m_eventsModel.data(), &EventsModel::dayTimeFormatChanged);

    m_basicsModel = new BasicsModel(provider->listingDatastore(), m_listingId);
    connect(m_eventsModel.data(), &EventsModel::newEventReceived, m_basicsModel, &BasicsModel::eventReceived);

    m_chatController = new ChatController(provider, this);
    m_newsChatController = new NewsChatController(provider, this);
    // Without the listing the news chat has nothing to follow.
    m_chatController->setListingId(m_listingId);
    m_newsChatController->setListingId(m_listingId);
    connect(this, &CentralWidget::chatMessageReceived, m_chatController, &ChatController::updateMessages);
    connect(this, &CentralWidget::chatOnlineListReceived, m_chatController, &ChatController::updateUsersList);
    connect(this, &CentralWidget::chatNewUser, m_chatController, &ChatController::newUserJoined);
    connect(this, &CentralWidget::chatUserLeft, m_chatController, &ChatController::userLeft);
    connect(this, &CentralWidget::chatHistoryReceived, m_chatController, &ChatController::historyMessagesReceived);
    connect(this, &CentralWidget::chatUserRename, m_chatController, &ChatController::userRenamed);
    connect(this, &CentralWidget::shareControllerModel, m_newsChatController, &NewsChatController::sharedModelReceived);
    connect(this, &CentralWidget::displayServerMessages, m_chatController, &ChatController::setDisplayServerMessages);
    connect(m_chatController, &ChatController::notifyControllersDisplayServerMessagesChanged, this,
            &CentralWidget::notifyOtherControllersDisplayServerMessage);
    connect(m_chatController, &ChatController::sendNewChatMessage, this, &CentralWidget::sendChatMessage);
    connect(m_chatController, &ChatController::chatHistoryRequested, this, &CentralWidget::chatHistoryRequest);
    connect(m_chatController, &ChatController::sessionMessageReceived, m_newsChatController,
            &NewsChatController::updateMessages);
    connect(m_chatController, &ChatController::historicalMessagesReceived, m_newsChatController,
            &NewsChatController::historyMessagesReceived);
    connect(m_chatController, &ChatController::updateNewsController, m_newsChatController,
            &NewsChatController::updateMessagesUserRenamed);
    connect(m_newsChatController, &NewsChatController::needSharedModel, this, &CentralWidget::sharedModelRequested);
    connect(m_newsChatController, &NewsChatController::symbolClicked, m_chatController, &ChatController::symbolClicked);
    connect(m_newsChatController, &NewsChatController::sendNewChatMessage, m_chatController,
            &ChatController::sendChatMessage);
    connect(m_chatController, &ChatController::symbolClicked, this, &CentralWidget::chatSymbolClicked);

    m_filterLogModel = new FilterLogModel(provider->listingDatastore(), this);

    // A symbol clicked in the tab's chat comes into the tab as a typed one.
    connect(this, &CentralWidget::addSymbolChatRequested, this,
            [this](const QString &symbol) { applySymbolText(symbol, false); });

    connect(ui.mainwindowUndock, &QToolButton::clicked, this, &CentralWidget::undock);
    createAddMenu();
    connectCustomScannerButton();

    m_settings = new Settings(Utilities::getMainSettingsFilePath(), this);
    m_mainWindow = window;

    QQmlEngine *engine = m_mainWindow ? m_mainWindow->getEngine() : nullptr;
    m_quickWidget = engine ? new QQuickWidget(engine, this) : new QQuickWidget(this);
    m_quickWidget->setObjectName(QStringLiteral("mdiAreaView"));
    m_quickWidget->setResizeMode(QQuickWidget::SizeRootObjectToView);
    m_quickWidget->setAttribute(Qt::WA_AlwaysStackOnTop);
    m_quickWidget->setSource(QUrl(MDI_AREA_ROOT_FILE));
    ui.verticalLayout->addWidget(m_quickWidget);

    m_qmlContext = new QQmlContext(m_quickWidget->engine(), this);

    // A missing or broken component leaves an empty area: every later look-up
    // misses and skips only its own step.
    QQmlComponent *component = m_mainWindow ? m_mainWindow->getComponent(MDI_AREA_COMPONENT) : nullptr;
    if (!component) {
        qWarning().noquote() << "The tab has no MDI area: the component \"mdi_area\" was not loaded";
    } else if (!component->isReady()) {
        qWarning().noquote() << "The tab has no MDI area:" << component->errorString().trimmed();
    } else {
        QObject *created = component->create(m_qmlContext);
        m_mdiArea = qobject_cast<QQuickItem *>(created);
        if (!m_mdiArea) {
            qWarning().noquote() << "The tab has no MDI area: \"mdi_area\" did not make an item"
                                 << component->errorString().trimmed();
            delete created;
        } else {
            QQmlEngine::setObjectOwnership(m_mdiArea, QQmlEngine::CppOwnership);
            m_mdiArea->setParentItem(m_quickWidget->rootObject());
            connect(m_mdiArea, SIGNAL(keyPressed(int)), this, SLOT(onMDIAreaKeyPressed(int)));
        }
    }

    auto *fieldEnum = new SimpleListingFieldEnum(this);
    AugurController *augur = provider->augurController();
    m_qmlContext->setContextProperty(QStringLiteral("Field"), fieldEnum);
    m_qmlContext->setContextProperty(QStringLiteral("settings"), m_settings);
    m_qmlContext->setContextProperty(QStringLiteral("widgetData"), &m_widgetData);
    m_qmlContext->setContextProperty(QStringLiteral("queryConditionModel"), &m_filterBuilderModel);
    m_qmlContext->setContextProperty(QStringLiteral("watchlistController"),
                                     m_mainWindow ? m_mainWindow->getWatchlistController() : nullptr);
    m_qmlContext->setContextProperty(QStringLiteral("bidSummary"), &m_bidSummary);
    m_qmlContext->setContextProperty(QStringLiteral("askSummary"), &m_askSummary);
    m_qmlContext->setContextProperty(QStringLiteral("dataModel"), &m_filterResultModel);
    m_qmlContext->setContextProperty(QStringLiteral("filterLogDataModel"), m_filterLogModel);
    m_qmlContext->setContextProperty(QStringLiteral("timeSaleModel"), m_timeSaleModel);
    m_qmlContext->setContextProperty(QStringLiteral("newsModel"), m_newsModel);
    m_qmlContext->setContextProperty(QStringLiteral("secFilingsModel"), m_secFilingsModel);
    m_qmlContext->setContextProperty(QStringLiteral("eventsModel"), m_eventsModel.data());
    m_qmlContext->setContextProperty(QStringLiteral("controller"), m_chatController);
    m_qmlContext->setContextProperty(QStringLiteral("basicsModel"), m_basicsModel);
    m_qmlContext->setContextProperty(QStringLiteral("companyProfile"), m_companyProfileModel);
    m_qmlContext->setContextProperty(QStringLiteral("keyStatisticsLeftModel"), m_keyStatisticsLeftModel);
    m_qmlContext->setContextProperty(QStringLiteral("keyStatisticsRightModel"), m_keyStatisticsRightModel);
    m_qmlContext->setContextProperty(QStringLiteral("secondaryFilterData"), &m_secondaryFilterData);
    m_qmlContext->setContextProperty(QStringLiteral("newsChatController"), m_newsChatController);
    m_qmlContext->setContextProperty(QStringLiteral("symbolsModel"), augur ? augur->getModel() : nullptr);
    m_qmlContext->setContextProperty(QStringLiteral("relatedModel"), m_relatedModel);

    connect(&m_widgetData, SIGNAL(widgetClosed(QVariant)), this, SLOT(onWidgetClosed(QVariant)));

    Utilities::moveToNewLocation(DefaultPage::FILE_NAME);
    const QString defaultPagePath = Utilities::getSaveLocation() + QDir::separator() + DefaultPage::FILE_NAME;
    const bool defaultPageExists = QFile::exists(defaultPagePath);
    m_defaultPage = new QSettings(defaultPagePath, QSettings::IniFormat);
    if (!defaultPageExists)
        createDefaultPage();

    if (restoring) {
        ui.mainwindowTabName->setText(getSymbolName());
    } else {
        emit serializePropertyChanged();
        loadDefaultPage();
    }

    connect(ui.mainwindowDock, SIGNAL(clicked()), this, SLOT(dockTab()));
    ui.mainwindowDock->hide();

    createTabWidget();
    createCollapseTabHeader();

    connect(&m_widgetData, &CentralWidgetData::propertyChanged, this, &CentralWidget::serializePropertyChanged);

    if (!m_listingId.isNull())
        m_provider->subscribeSymbol(m_listingId, false, false);
    loadLabelsPriceData();
    loadListingInfo();

    connect(provider, &MarketDataProvider::tradeOccurred, this, &CentralWidget::onTradeOccured);
    connect(&m_filterResultModel, &FilterResultWidgetModel::reRunFilterFromFilterResult, this,
            &CentralWidget::reRunFilterResult);
    connect(&m_filterResultModel, &LiveDataModel::saveFilterResultWidgetState, this,
            &CentralWidget::serializePropertyChanged);
    connect(&m_filterResultModel, &FilterResultWidgetModel::restoreDefaultViewSignal, this,
            &CentralWidget::restoreDefaultScreenerView);
    connect(&m_filterResultModel, &FilterResultWidgetModel::showSavedColumnsMessagebox, this, [this] {
        MessagePresenter::information(this, QStringLiteral("Scans"),
                                      QStringLiteral("Current column set and sorting order saved as default.\n"));
    });
    connect(&m_filterResultModel, &FilterResultWidgetModel::showRestoredToDefaultsMessagebox, this, [this] {
        MessagePresenter::information(this, QStringLiteral("Scans"),
                                      QStringLiteral("Successfully restored default column set and sorting order.\n"));
    });
    connect(provider->listingDatastore(), &ListingDatastore::tradingStarted, this, &CentralWidget::onTradingStarted);
    connect(this, &CentralWidget::themeChanged, this, &CentralWidget::onThemeChanged);

    resizeHeaderButtons();
    syncScreenerDay();

    // Room for the widest usual price, change and percentage.
    QLayout *priceLayout = ui.priceContainer->layout();
    ui.priceContainer->setMinimumWidth(priceLayout->spacing() * (priceLayout->count() - 1) + ui.priceDirection->width()
                                       + QFontMetrics(ui.lastPrice->font()).horizontalAdvance(QStringLiteral("9999.9999"))
                                       + QFontMetrics(ui.netChange->font()).horizontalAdvance(QStringLiteral("-0.9999"))
                                       + QFontMetrics(ui.percChange->font()).horizontalAdvance(QStringLiteral("(-99.99%)")));
    createColorLinkMenu();
    updateControlsVisibility();

    connect(ui.fullViewButton, SIGNAL(customContextMenuRequested(const QPoint &)), this,
            SLOT(onTotalViewContextMenuRequested(const QPoint &)));
    if (m_mainWindow && m_mainWindow->getChartController())
        connect(m_mainWindow->getChartController(), SIGNAL(reloadIndicators()), this, SLOT(reloadIndicators()));
    // The chat room is one sub-window: the button opens and closes it.
    connect(ui.chatButton, &QToolButton::clicked, this, [this] {
        if (findInMdiArea(WorkspaceConstants::CHAT_WIDGET))
            subwindowCloseEvent(WorkspaceConstants::CHAT_WIDGET);
        else
            addChatRoom();
    });
}

CentralWidget::~CentralWidget()
{
    delete m_chartIndicatorManager;
    m_chartIndicatorManager = nullptr;
    if (!parentWidget())
        emit detachedWidgetClose(m_id);
    if (!m_listingId.isNull())
        m_provider->subscribeSymbol(m_listingId, true, false);

    // A builder going with the tab must not retitle a window that may be
    // going too.
    if (QObject *builder = filterBuilderObject())
        builder->disconnect(this);
    // The sub-windows go before the models their bindings read.
    delete m_mdiArea;
    m_mdiArea = nullptr;
    delete m_timeSaleModel;
    delete m_newsModel;
    delete m_secFilingsModel;
    delete m_basicsModel;
    delete m_companyProfileModel;
    delete m_keyStatisticsLeftModel;
    delete m_keyStatisticsRightModel;
    delete m_chatController;
    delete m_newsChatController;
    delete m_filterLogModel;
    delete m_settings;
    delete m_defaultPage;
    // After the chart item: it holds the tool manager without a guard.
    delete m_chartToolManager;
    delete m_chartIndicatorModel;
    delete m_chartAlertManager;
    delete m_chartExtensionMenuInfo;
    delete m_chartLineExtensionInfo;
    delete m_chartTextExtensionEditor;
    delete m_qmlContext;
    // Only in a layout while the tab is undocked.
    if (m_collapseWidget && !m_collapseWidget->parent())
        delete m_collapseWidget;
}

QString CentralWidget::getSymbolName()
{
    if (m_listingId.isNull())
        return QString();
    return m_provider->listingDatastore()
        ->getValue(m_listingId, SimpleListingFieldEnum::eSymbol, ListingDatastore::Today)
        .toString();
}

void CentralWidget::changeCentralWidgetTitle(const QString &title)
{
    m_tabTitle = title;
}

void CentralWidget::changeWindowName(const QString &name, bool announce)
{
    if (m_listingId.isNull() || m_provider->listingDatastore()->validSymbolName(name))
        ui.mainwindowTabName->setText(name);
    if (announce)
        emit titleChanged(name);
    emit serializePropertyChanged();
}

void CentralWidget::switchDay()
{
    m_filterResultModel.switchDay();
}

void CentralWidget::tabCloseComponents()
{
    // The sub-windows are the children of "mdiArea"; the MDI area item's
    // own children are its scrolling surface.
    if (QObject *area = findInMdiArea(QStringLiteral("mdiArea"))) {
        const QList<QObject *> children = area->children();
        for (QObject *child : children)
            QmlObjects::destroy(child);
    }
    emit serializePropertyChanged();
}

void CentralWidget::keyPressEvent(QKeyEvent *event)
{
    QWidget::keyPressEvent(event);
    emit keyPressed(event->key());
}

void CentralWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    resizeHeaderButtons();
}

void CentralWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    resizeHeaderButtons();
}

void CentralWidget::onMDIAreaKeyPressed(int key)
{
    emit keyPressed(key);
}

void CentralWidget::undock()
{
    if (m_tabWidget) {
        m_tabWidget->deleteLater();
        m_tabWidget = nullptr;
        m_tabPriceLabel = nullptr;
        m_closeButton = nullptr;
    }
    m_undocked = true;
    emit undockTab();
    ui.mainwindowUndock->hide();
    ui.mainwindowDock->show();
}

void CentralWidget::dockTab()
{
    createTabWidget();
    if (m_mainWindow)
        m_mainWindow->attachTab(this);
    m_undocked = false;
    ui.mainwindowUndock->show();
    ui.mainwindowDock->hide();
}

void CentralWidget::closeTab()
{
    m_closing = true;
    emit tabClose();
}

void CentralWidget::onWidgetClosed(const QVariant &name)
{
    subwindowCloseEvent(name.toString());
}

void CentralWidget::subwindowCloseEvent(const QString &name)
{
    using namespace WorkspaceConstants;
    QObject *item = findInMdiArea(name);
    const auto remove = [item] { QmlObjects::destroy(item); };
    if (name == CALENDAR_WIDGET) {
        remove();
    } else if (name == CHAT_WIDGET) {
        remove();
        ui.chatButton->setChecked(false);
    } else if (name == CHART_WIDGET) {
        if (item)
            item->setProperty("visible", false);
        ui.chartingButton->setChecked(false);
        ui.fullViewButton->setChecked(false);
    } else if (name == NEWS_WIDGET) {
        remove();
        ui.newsButton->setChecked(false);
        ui.fullViewButton->setChecked(false);
    } else if (name == TIME_SALE_WIDGET) {
        remove();
        ui.timeAndSalesButton->setChecked(false);
        ui.fullViewButton->setChecked(false);
    } else if (name == FILTER_RESULT_WIDGET) {
        // The rows go on the next turn; the filter stops now, so no worker
        // refills them in between.
        QMetaObject::invokeMethod(&m_filterResultModel, "clearLiveDataModel", Qt::QueuedConnection);
        m_filterResultModel.removeFilter();
    } else if (name == BOOK_SUMMARY_WIDGET) {
        remove();
        ui.level2Button->setChecked(false);
        ui.fullViewButton->setChecked(false);
    } else if (name == BASICS_WIDGET) {
        remove();
        ui.basicsButton->setChecked(false);
        ui.fullViewButton->setChecked(false);
    } else if (name == FILTER_BUILDER_WIDGET) {
        remove();
        ui.customScannerButton->setChecked(false);
        m_filterBuilderModel.clearFilters();
    } else if (name == AUGUR_WIDGET) {
        remove();
        ui.augurButton->setChecked(false);
    }
    QMetaObject::invokeMethod(this, "updateHintLabel", Qt::QueuedConnection);
    emit serializePropertyChanged();
}

// --- Header ------------------------------------------------------------------

void CentralWidget::updateFontSizes()
{
    const float factor = StyleManager::getFontFactor();
    QFont hint = ui.mainwindowHintLabel->font();
    hint.setPixelSize(static_cast<int>(11 * factor));
    ui.mainwindowHintLabel->setFont(hint);
    QFont name = ui.mainwindowTabName->font();
    name.setPixelSize(static_cast<int>(32 * factor));
    ui.mainwindowTabName->setFont(name);
}

void CentralWidget::createTabWidget()
{
    m_tabWidget = new QWidget(this);
    m_tabWidget->setFixedSize(69, 38);

    m_tabPriceLabel = new QLabel(m_tabWidget);
    QFont font = m_tabPriceLabel->font();
    font.setPixelSize(11);
    m_tabPriceLabel->setFont(font);
    m_tabPriceLabel->setFixedSize(56, 28);
    m_tabPriceLabel->move(0, 10);
    m_tabPriceLabel->setObjectName(QStringLiteral("tabPriceLabel"));
    if (m_listingId.isNull()) {
        m_tabPriceLabel->setText(QStringLiteral("-"));
    } else {
        const float last = m_provider->listingDatastore()
                               ->getValue(m_listingId, SimpleListingFieldEnum::eLast, ListingDatastore::Today)
                               .toFloat();
        m_tabPriceLabel->setText(priceText(last));
        m_shownTabPrice = last;
    }

    m_closeButton = new QPushButton(m_tabWidget);
    m_closeButton->setObjectName(QStringLiteral("tabCloseButton"));
    m_closeButton->setGeometry(57, 14, 11, 11);
    const QPixmap close = QPixmap(QStringLiteral("Resources/Icons/close_tab_big.png"))
                              .scaled(11, 11, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    m_closeButton->setIcon(QIcon(close));
    m_closeButton->setIconSize(QSize(11, 11));
    m_closeButton->setStyleSheet(QStringLiteral("border:none;"));
    connect(m_closeButton, SIGNAL(clicked()), this, SLOT(closeTab()));
}

QPixmap CentralWidget::collapseArrow(qreal angle) const
{
    Settings settings(Utilities::getMainSettingsFilePath());
    const bool light = settings.value(THEME_KEY, QStringLiteral("light")).toString() == QLatin1String("light");
    const QPixmap image(light ? QStringLiteral("Resources/Icons/show_left_menu_white.png")
                              : QStringLiteral("Resources/Icons/show_left_menu_black.png"));
    return image.transformed(QTransform().rotate(angle), Qt::FastTransformation);
}

void CentralWidget::createCollapseTabHeader()
{
    m_collapseArrow = collapseArrow(-90);

    m_collapseButton = new QToolButton();
    m_collapseButton->setObjectName(QStringLiteral("tabCollapseButton"));
    m_collapseButton->setFixedSize(50, 8);
    m_collapseButton->setGeometry(0, 0, 50, 8);
    m_collapseButton->setIcon(QIcon(m_collapseArrow));
    m_collapseButton->setIconSize(QSize(50, 8));
    m_collapseButton->setStyleSheet(QStringLiteral("QToolButton {border: none;}"));
    m_collapseButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_collapseButton->setText(QStringLiteral("collapse"));
    m_collapseButton->setCheckable(true);
    m_collapseButton->setChecked(false);

    m_collapseWidget = new QWidget();
    m_collapseWidget->setObjectName(QStringLiteral("tabCollapseWidget"));
    m_collapseWidget->setMinimumSize(0, 10);
    m_collapseWidget->setMaximumSize(16777215, 10);
    auto *layout = new QHBoxLayout(m_collapseWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_collapseButton, 1, Qt::AlignHCenter | Qt::AlignTop);
    layout->setStretch(0, 1);

    m_headerGrid = new QGridLayout();
    m_headerGrid->setVerticalSpacing(0);
    m_headerGrid->setContentsMargins(0, 0, 0, 0);
    m_headerGrid->addWidget(ui.mainwindowtoolbar, 0, 0);
    ui.verticalLayout->insertLayout(0, m_headerGrid, 0);

    connect(m_collapseButton, &QToolButton::clicked, this, [this](bool checked) {
        ui.mainwindowtoolbar->setVisible(!checked);
        m_collapseArrow = m_collapseArrow.transformed(QTransform().rotate(180), Qt::FastTransformation);
        m_collapseButton->setIcon(QIcon(m_collapseArrow));
    });
}

void CentralWidget::setTabCollapsedWidget(bool collapsed)
{
    if (collapsed) {
        m_headerGrid->addWidget(m_collapseWidget, 1, 0);
        m_collapseWidget->show();
    } else {
        m_headerGrid->removeWidget(m_collapseWidget);
        m_collapseWidget->hide();
    }
}

void CentralWidget::prepareTabCollapseButton()
{
    m_collapseArrow = collapseArrow(ui.mainwindowtoolbar->isVisibleTo(this) ? -90 : 90);
    m_collapseButton->setIcon(QIcon(m_collapseArrow));
}

QMap<QToolButton *, bool> CentralWidget::getButtonsVisibility() const
{
    const bool noListing = m_listingId.isNull();
    return {
        {ui.scansButton, noListing},
        {ui.customScannerButton, noListing},
        {ui.fullViewButton, !noListing},
        {ui.chartingButton, true},
        {ui.basicsButton, true},
        {ui.level2Button, true},
        {ui.chatButton, true},
        {ui.newsButton, true},
        {ui.newsStreamButton, false},
        {ui.timeAndSalesButton, true},
        {ui.augurButton, noListing},
    };
}

void CentralWidget::updateControlsVisibility()
{
    const QMap<QToolButton *, bool> visibility = getButtonsVisibility();
    for (auto it = visibility.cbegin(); it != visibility.cend(); ++it)
        it.key()->setVisible(it.value());
    QMetaObject::invokeMethod(this, "updateHintLabel", Qt::QueuedConnection);
}

void CentralWidget::updateHintLabel()
{
    if (!m_listingId.isNull())
        return;
    auto *results = qobject_cast<QQuickItem *>(findInMdiArea(WorkspaceConstants::FILTER_RESULT_WIDGET));
    if (results && results->isVisible())
        ui.mainwindowHintLabel->setText(m_filterResultModel.getFilterResultName());
    else
        ui.mainwindowHintLabel->setText(QString());
}

int CentralWidget::fullWidth(const QString &buttonName)
{
    return buttonName == QLatin1String("timeAndSalesButton") ? 73 : 80;
}

int CentralWidget::compactWidth(const QString &buttonName)
{
    if (buttonName == QLatin1String("timeAndSalesButton"))
        return 76;
    if (buttonName == QLatin1String("customScannerButton"))
        return 80;
    if (buttonName == QLatin1String("fullViewButton"))
        return 65;
    return 50;
}

void CentralWidget::resizeHeaderButtons()
{
    const QMap<QToolButton *, bool> visibility = getButtonsVisibility();
    int fullSum = 0;
    int compactSum = 0;
    int shown = 0;
    for (auto it = visibility.cbegin(); it != visibility.cend(); ++it) {
        if (!it.value())
            continue;
        fullSum += fullWidth(it.key()->objectName());
        compactSum += compactWidth(it.key()->objectName());
        ++shown;
    }
    const int spacing = ui.btnsContainer->layout()->spacing();
    const int fullNeed = fullSum + spacing * (shown + 1);
    const int compactNeed = compactSum + spacing * (shown + 1);
    const int available = ui.btnsContainer->width();

    int height = ui.scrollArea->height();
    if (ui.scrollArea->horizontalScrollBar()->isVisible())
        height -= ui.scrollArea->horizontalScrollBar()->height();

    if (available < fullNeed && available > compactNeed)
        m_headerMode = HeaderMode::Medium;
    else if (available <= compactNeed)
        m_headerMode = HeaderMode::Narrow;
    else
        m_headerMode = HeaderMode::Wide;

    const QToolButton *const sized[] = {ui.fullViewButton, ui.chartingButton, ui.basicsButton,
                                        ui.level2Button,   ui.scansButton,    ui.newsButton,  ui.chatButton,
                                        ui.augurButton,    ui.timeAndSalesButton, ui.customScannerButton};
    for (const QToolButton *constButton : sized) {
        auto *button = const_cast<QToolButton *>(constButton);
        int width = 40;
        if (m_headerMode == HeaderMode::Wide)
            width = fullWidth(button->objectName());
        else if (m_headerMode == HeaderMode::Medium)
            width = compactWidth(button->objectName());
        // Unchanged sizes are left alone: every change lays the header out
        // again.
        const QSize size(width, height);
        if (button->minimumSize() != size)
            button->setMinimumSize(size);
        if (button->maximumSize() != size)
            button->setMaximumSize(size);
    }

    if (m_headerMode == HeaderMode::Narrow) {
        QString sheet = qApp->styleSheet();
        sheet.replace(QStringLiteral("_active.png"), QStringLiteral("_active_noText.png"), Qt::CaseInsensitive);
        sheet.replace(QStringLiteral("_inactive.png"), QStringLiteral("_inactive_noText.png"), Qt::CaseInsensitive);
        if (styleSheet() != sheet)
            setStyleSheet(sheet);
    } else if (!styleSheet().isEmpty()) {
        setStyleSheet(QString());
    }
}

void CentralWidget::onThemeChanged()
{
    resizeHeaderButtons();
    updateFontSizes();
    prepareTabCollapseButton();
}

void CentralWidget::bringToFront()
{
    const QObject *origin = sender();
    if (!origin)
        return;
    if (QObject *item = findInMdiArea(origin->objectName()))
        QMetaObject::invokeMethod(item, "bringToFront", Qt::AutoConnection);
}

// --- Screener results ----------------------------------------------------------

void CentralWidget::syncScreenerDay()
{
    if (!m_mainWindow)
        return;
    const ListingDatastore::Day day = m_filterResultModel.getSelectedDay();
    const bool previousDayChecked = m_mainWindow->isPrevDayChecked();
    if ((day == ListingDatastore::Today && previousDayChecked)
        || (day == ListingDatastore::PreviousDay && !previousDayChecked))
        m_filterResultModel.switchDay();
}

void CentralWidget::restoreDefaultScreenerView()
{
    auto *view = qobject_cast<QQuickItem *>(findInMdiArea(QStringLiteral("liveDataModel")));
    const QString sortingColumnKey = m_filterResultModel.getDefaultSortingColumn();
    const int order = m_filterResultModel.getDefaultSortingOrder();
    m_filterResultModel.setSortingColumnKey(sortingColumnKey);
    m_filterResultModel.setSortingOrder(static_cast<LiveDataModel::SortingOrder>(order));
    if (!view)
        return;
    const QVector<QString> shownFields = m_filterResultModel.getShownFields();
    for (const QString &field : shownFields)
        QMetaObject::invokeMethod(view, "restoreFilterResultColumns", Q_ARG(QVariant, QVariant(field)));
    const QString columnName = SimpleListingFieldEnum::getFieldName(sortingColumnKey.toInt() - 256);
    QMetaObject::invokeMethod(view, "setSortingColumn", Q_ARG(QVariant, QVariant(columnName)));
    QMetaObject::invokeMethod(view, "setSortingOrder", Q_ARG(QVariant, QVariant(order)));
}

void CentralWidget::reRunFilterResult()
{
    runFilter(m_filterResultModel.getFilterResultName(), m_filterText, false, 90, 10, 860, 460);
}

void CentralWidget::onTradingStarted()
{
    QObject *area = findInMdiArea(QStringLiteral("mdiArea"));
    if (area && area->findChild<QObject *>(WorkspaceConstants::FILTER_RESULT_WIDGET))
        reRunFilterResult();
}

QObject *CentralWidget::findInMdiArea(const QString &name) const
{
    if (!m_mdiArea || name.isEmpty())
        return nullptr;
    return m_mdiArea->findChild<QObject *>(name);
}

// --- Colour links and symbol following ---------------------------------------

void CentralWidget::createColorLinkMenu()
{
    using namespace WorkspaceConstants;
    // Menu order; the icons are drawn at build time.
    static const QStringList colors = {LINK_RED,    LINK_YELLOW, LINK_BLUE,  LINK_GREEN, LINK_ORANGE,
                                       LINK_BROWN,  LINK_PURPLE, LINK_GRAY};
    const auto icon = [](const QString &color) {
        return QIcon(QStringLiteral("Resources/Icons/%1_link.png").arg(color));
    };

    m_colorLinkMenu = new QMenu(QStringLiteral("Color links"), this);
    m_colorLinkMenu->setObjectName(QStringLiteral("colorLinkMenu"));
    m_colorLinkMenu->setFixedWidth(30);
    m_colorLinkMenu->setStyleSheet(
        QStringLiteral(" QMenu::item {padding: 2px 6px 2px 6px;} QMenu {margin: 2px 6px 2px 6px; } "));

    QList<QAction *> actions;
    for (const QString &color : colors) {
        auto *action = new QAction(icon(color), QString(), m_colorLinkMenu);
        action->setObjectName(color);
        connect(action, &QAction::triggered, this, [this, action, color] { setLinkColorFromMenu(action, color); });
        actions << action;
    }
    auto *unlinked = new QAction(icon(LINK_UNLINKED), QString(), m_colorLinkMenu);
    unlinked->setObjectName(LINK_UNLINKED);
    m_blankLinkAction = new QAction(m_colorLinkMenu);
    m_blankLinkAction->setObjectName(QStringLiteral("blankLink"));
    connect(unlinked, &QAction::triggered, this, [this] { setLinkColorFromMenu(m_blankLinkAction, LINK_UNLINKED); });
    actions << unlinked;
    m_colorLinkMenu->addActions(actions);

    QToolButton *button = ui.mainwindowLinkButton;
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setMenu(m_colorLinkMenu);

    // "unlinked" and unknown colours keep the form's face.
    const int index = colors.indexOf(m_linkColor);
    if (index >= 0)
        actions.at(index)->activate(QAction::Trigger);
}

void CentralWidget::setLinkColorFromMenu(QAction *face, const QString &color)
{
    // Only the face and the colour: the workspace file takes the colour at
    // its next save, and no listing changes.
    ui.mainwindowLinkButton->setDefaultAction(face);
    m_linkColor = color;
}

void CentralWidget::onSymbolChangedInSomeTab(const QString &linkedColor, const ListingId &listing)
{
    if (linkedColor == WorkspaceConstants::LINK_UNLINKED || listing == m_listingId
        || m_tabTitle.compare(QLatin1String("augur"), Qt::CaseInsensitive) == 0 || linkedColor != m_linkColor)
        return;

    const QString symbol = m_provider->listingDatastore()
                               ->getValue(listing, SimpleListingFieldEnum::eSymbol, ListingDatastore::Today)
                               .toString();
    // This tab's own announcement comes back here and finds it on the
    // listing already: the cascade ends.
    setListingId(listing);
    changeWindowName(symbol, false);
    m_tabTitle = symbol;
    if (m_undocked)
        setWindowTitle(symbol);
    emit serializePropertyChanged();
}

void CentralWidget::takeStoredSymbolListing()
{
    if (m_storedSymbol.isEmpty() || !m_listingId.isNull())
        return;
    const ListingId listing = m_provider->listingDatastore()->getListingId(m_storedSymbol, false);
    if (listing.isNull())
        return;
    const QString symbol = m_storedSymbol;
    disconnect(m_provider->listingDatastore(), &ListingDatastore::symbolsUpdated, this,
               &CentralWidget::takeStoredSymbolListing);
    setListingId(listing);
    changeWindowName(symbol, false);
    emit serializePropertyChanged();
}

void CentralWidget::notifyColorDependentWidgets(const QString &symbol)
{
    if (QObject *augur = findInMdiArea(QStringLiteral("augurWidget")))
        QMetaObject::invokeMethod(augur, "colorLinkedSymbolAdded", Q_ARG(QVariant, QVariant(symbol)));
}

void CentralWidget::chatSymbolClicked(const QString &symbol)
{
    ListingDatastore *store = m_provider->listingDatastore();
    if (store->validSymbolName(symbol)) {
        if (!store->getListingId(symbol).isNull())
            emit addSymbolChatRequested(symbol);
        return;
    }
    // The symbol comes from a chat message: shown as plain text.
    MessagePresenter::notify(MessagePresenter::Kind::Information, this, QStringLiteral("Message"),
                             QStringLiteral("Ticker symbol ") + symbol + QStringLiteral(" not found.\n"),
                             Qt::WindowModal, Qt::PlainText);
}

// --- Listing switch ------------------------------------------------------------

void CentralWidget::setListingId(const ListingId &listing)
{
    if (!listing.isNull())
        m_storedSymbol.clear();
    if (!m_listingId.isNull())
        m_provider->subscribeSymbol(m_listingId, true, false);
    if (m_chartIndicatorModel)
        m_chartIndicatorModel->clearIndicators();

    m_listingId = listing;
    m_lastTradeTime = 0;

    if (!m_undocked && m_tabPriceLabel) {
        const float last = m_provider->listingDatastore()
                               ->getValue(m_listingId, SimpleListingFieldEnum::eLast, ListingDatastore::Today)
                               .toFloat();
        m_tabPriceLabel->setText(priceText(last));
        m_shownTabPrice = last;
    }
    loadLabelsPriceData();
    loadListingInfo();

    m_provider->subscribeSymbol(m_listingId, false, false);

    // The old events model may serve other tabs: only its ties to this tab go.
    if (m_eventsModel) {
        disconnect(m_eventsModel.data(), nullptr, m_basicsModel, nullptr);
        disconnect(this, nullptr, m_eventsModel.data(), nullptr);
        disconnect(m_eventsModel.data(), nullptr, this, nullptr);
    }
    m_eventsModel = m_provider->eventsDatabase()->getModelForListing(m_listingId);
    m_qmlContext->setContextProperty(QStringLiteral("eventsModel"), m_eventsModel.data());

    delete m_chartIndicatorManager;
    m_chartIndicatorManager =
        new ChartIndicatorManager(m_provider->listingDatastore(), m_newsModel, m_eventsModel.data(), nullptr);

    connect(this, &CentralWidget::dayTimeFormatChanged, m_eventsModel.data(), &EventsModel::dayTimeFormatChanged);
    connect(m_eventsModel.data(), &EventsModel::newEventReceived, m_basicsModel, &BasicsModel::eventReceived);

    disconnect(m_chartAlertConnection);
    AlertController *alerts = m_mainWindow ? m_mainWindow->getAlertController() : nullptr;
    if (m_chartAlertManager && alerts)
        m_chartAlertConnection = connect(alerts->getChartModel(getSymbolName()),
                                         SIGNAL(alert(QString,QString,QString,float,float,QString,bool,bool)),
                                         m_chartAlertManager, SLOT(alertTriggered(QString,QString,QString,float,float)));

    if (QObject *chartItem = findInMdiArea(WorkspaceConstants::CHART_WIDGET)) {
        if (auto *chart = chartItem->findChild<ChartWidget *>(QStringLiteral("chartObject"))) {
            chart->setListingId(m_listingId, false);
            if (ChartController *charts = m_mainWindow ? m_mainWindow->getChartController() : nullptr)
                setIndicators(charts->getIndicators(getSymbolName(), true));
            m_chartIndicatorManager->setChart(chart);
            const QString prefix = Profile::instance()->getProfileUsername();
            chart->setShowAlerts(m_settings->value(prefix + kChartShowAlertsKey, true).toBool());
            chart->setShowEvents(m_settings->value(prefix + kChartShowEventsKey, true).toBool());
            chart->setShowNews(m_settings->value(prefix + kChartShowNewsKey, true).toBool());
        }
        if (m_chartToolManager) {
            if (auto *cursor =
                    dynamic_cast<ChartCursorTool *>(m_chartToolManager->getChartTool(ChartToolManager::CursorTool)))
                cursor->deselectAll();
        }
    }

    if (findInMdiArea(WorkspaceConstants::TIME_SALE_WIDGET))
        m_timeSaleModel->setListingId(m_listingId);
    m_newsModel->setListingId(m_listingId);
    m_secFilingsModel->setListingId(m_listingId);
    m_relatedModel->setLIsting(m_listingId);
    if (findInMdiArea(WorkspaceConstants::BASICS_WIDGET))
        m_basicsModel->setListingId(m_listingId);
    m_companyProfileModel->setListingId(m_listingId);
    m_keyStatisticsLeftModel->setListingId(m_listingId);
    m_keyStatisticsRightModel->setListingId(m_listingId);
    m_bidSummary.setListingId(m_listingId);
    m_askSummary.setListingId(m_listingId);
    m_chatController->setListingId(m_listingId);
    m_newsChatController->setListingId(m_listingId);

    emit symbolChanged(m_linkColor, m_listingId);
    emit serializePropertyChanged();
    updateControlsVisibility();
}

// --- Price header ----------------------------------------------------------------

namespace {
const QString NET_UP = QStringLiteral("QLabel { font-size:15px;font-weight:bold; color:green;}");
const QString NET_DOWN = QStringLiteral("QLabel { font-size:15px;font-weight:bold; color:red;}");
const QString PERC_UP = QStringLiteral("QLabel { font-size:15px; color:green;}");
const QString PERC_DOWN = QStringLiteral("QLabel { font-size:15px; color:red;}");
const QString LIVE_NET_UP = QStringLiteral("QLabel { font-size:15px;font-weight:bold;  border-radius: 6px; color:green;}");
const QString LIVE_NET_DOWN = QStringLiteral("QLabel { font-size:15px;font-weight:bold;  border-radius: 6px; color:red;}");
const QString LIVE_PERC_UP = QStringLiteral("QLabel { font-size:15px;  border-radius: 6px; color:green;}");
const QString LIVE_PERC_DOWN = QStringLiteral("QLabel { font-size:15px;  border-radius: 6px; color:red;}");
const QString TAB_TRADE_UP = QStringLiteral("QLabel { font-weight:bold; color:green;  font-size:11px;}");
const QString TAB_TRADE_DOWN = QStringLiteral("QLabel { font-weight:bold; color:red; font-size:11px;}");
const QString TAB_LAST_UP = QStringLiteral("QLabel { font-weight:bold; font-size:11px; color:green;}");
const QString TAB_LAST_DOWN = QStringLiteral("QLabel { font-weight:bold;  font-size:11px; color:red;}");

QString percentText(float value)
{
    return QLatin1Char('(') + QLocale().toString(double(value), 'f', 2) + QStringLiteral("%)");
}

QPixmap triangle(const QString &file)
{
    return QPixmap(file).scaled(20, 17, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// A style sheet set again re-polishes the label even when it is the same,
// and a busy listing trades many times a second.
void restyle(QWidget *widget, const QString &sheet)
{
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}
}

void CentralWidget::loadLabelsPriceData()
{
    if (m_listingId.isNull())
        return;
    const ListingDatastore *store = m_provider->listingDatastore();
    const float last = store->getValue(m_listingId, SimpleListingFieldEnum::eLast, ListingDatastore::Today).toFloat();
    const float net = store->getValue(m_listingId, SimpleListingFieldEnum::eNetChange, ListingDatastore::Today).toFloat();
    const float perc =
        store->getValue(m_listingId, SimpleListingFieldEnum::ePercChange, ListingDatastore::Today).toFloat();
    ui.lastPrice->setText(priceText(last));
    m_shownLastPrice = last;
    ui.priceDirection->clear();
    restyle(ui.netChange, net > 0 ? NET_UP : NET_DOWN);
    ui.netChange->setText(priceText(net));
    restyle(ui.percChange, perc > 0 ? PERC_UP : PERC_DOWN);
    ui.percChange->setText(percentText(perc));
}

void CentralWidget::loadListingInfo()
{
    if (m_listingId.isNull())
        return;
    const ListingDatastore *store = m_provider->listingDatastore();
    ui.mainwindowHintLabel->setText(
        store->getValue(m_listingId, SimpleListingFieldEnum::eCompanyName, ListingDatastore::Today).toString()
        + QStringLiteral(" - ")
        + store->getValue(m_listingId, SimpleListingFieldEnum::eMarket, ListingDatastore::Today).toString());
}

void CentralWidget::showPriceDirection(float price)
{
    if (price > m_shownLastPrice) {
        if (m_upTriangle.isNull())
            m_upTriangle = triangle(QStringLiteral("Resources/Icons/green_triangle.png"));
        ui.priceDirection->setPixmap(m_upTriangle);
    } else if (price < m_shownLastPrice) {
        restyle(ui.priceDirection, QStringLiteral("QLabel {margin-top:5px;}"));
        if (m_downTriangle.isNull())
            m_downTriangle = triangle(QStringLiteral("Resources/Icons/red_triangle.png"));
        ui.priceDirection->setPixmap(m_downTriangle);
    } else {
        ui.priceDirection->clear();
    }
    ui.lastPrice->setText(priceText(price));
    m_shownLastPrice = price;
}

void CentralWidget::onTradeOccured(ListingId listingId, float price, int volume, qlonglong ts)
{
    // The chart filters by listing itself.
    if (m_chart)
        m_chart->onTradeOccured(listingId, price, volume, ts);
    if (listingId != m_listingId || m_lastTradeTime > ts)
        return;
    if (m_chartIndicatorManager)
        m_chartIndicatorManager->processTrade(listingId, price, volume, ts);
    m_lastTradeTime = ts;

    const ListingDatastore *store = m_provider->listingDatastore();
    float reference =
        store->getValue(m_listingId, SimpleListingFieldEnum::ePrevDayClose, ListingDatastore::Today).toFloat();
    if (qFuzzyCompare(1 + reference, 1.0f))
        reference = store->getValue(m_listingId, SimpleListingFieldEnum::eDayOpen, ListingDatastore::Today).toFloat();

    showPriceDirection(price);

    const float change = price - reference;
    restyle(ui.netChange, change > 0 ? LIVE_NET_UP : LIVE_NET_DOWN);
    ui.netChange->setText(priceText(change));
    // Without any reference price there is no percentage to show.
    if (qFuzzyCompare(1 + reference, 1.0f)) {
        ui.percChange->clear();
    } else {
        const float percent = change * 100 / reference;
        restyle(ui.percChange, percent > 0 ? LIVE_PERC_UP : LIVE_PERC_DOWN);
        ui.percChange->setText(percentText(percent));
    }

    if (!m_undocked && m_tabPriceLabel) {
        m_tabPriceLabel->setText(priceText(price));
        if (price > m_shownTabPrice)
            restyle(m_tabPriceLabel, TAB_TRADE_UP);
        else if (price < m_shownTabPrice)
            restyle(m_tabPriceLabel, TAB_TRADE_DOWN);
        m_shownTabPrice = price;
    }
}

void CentralWidget::changeTabLabel(ListingId listingId, QList<int> fields, QList<QVariant> values)
{
    if (listingId.isNull() || listingId != m_listingId || m_undocked || !m_tabPriceLabel)
        return;
    for (int i = 0; i < fields.size() && i < values.size(); ++i) {
        if (fields.at(i) != SimpleListingFieldEnum::eLast)
            continue;
        const float price = values.at(i).toFloat();
        m_tabPriceLabel->setText(priceText(price));
        if (price > m_shownTabPrice)
            restyle(m_tabPriceLabel, TAB_LAST_UP);
        else if (price < m_shownTabPrice)
            restyle(m_tabPriceLabel, TAB_LAST_DOWN);
        m_shownTabPrice = price;
    }
}

void CentralWidget::updateLabelsPriceData(ListingId listingId, QList<int> fields, QList<QVariant> values)
{
    if (listingId.isNull() || listingId != m_listingId)
        return;
    for (int i = 0; i < fields.size() && i < values.size(); ++i) {
        const float value = values.at(i).toFloat();
        switch (fields.at(i)) {
        case SimpleListingFieldEnum::eLast:
            showPriceDirection(value);
            break;
        case SimpleListingFieldEnum::eNetChange:
            restyle(ui.netChange, value > 0 ? LIVE_NET_UP : LIVE_NET_DOWN);
            ui.netChange->setText(priceText(value));
            break;
        case SimpleListingFieldEnum::ePercChange:
            restyle(ui.percChange, value > 0 ? LIVE_PERC_UP : LIVE_PERC_DOWN);
            ui.percChange->setText(percentText(value));
            break;
        default:
            break;
        }
    }
}

// --- Sub-window kinds ------------------------------------------------------------

QQuickItem *CentralWidget::openSubWindow(const QString &kind, const QString &file, int posX, int posY, int minWidth,
                                         int minHeight, int width, int height)
{
    if (m_mdiArea)
        QMetaObject::invokeMethod(m_mdiArea, "addWidget", Qt::DirectConnection, Q_ARG(QVariant, QVariant(kind)),
                                  Q_ARG(QVariant, QVariant(file)), Q_ARG(QVariant, QVariant(posX)),
                                  Q_ARG(QVariant, QVariant(posY)), Q_ARG(QVariant, QVariant(minWidth)),
                                  Q_ARG(QVariant, QVariant(minHeight)));
    auto *item = qobject_cast<QQuickItem *>(findInMdiArea(kind));
    if (item && width >= 0 && height >= 0) {
        item->setWidth(width);
        item->setHeight(height);
    }
    return item;
}

void CentralWidget::restoreState(bool load)
{
    if (!load)
        emit serializePropertyChanged();
    m_widgetData.refreshState();
}

void CentralWidget::addChatRoom(bool load, int posX, int posY, int width, int height)
{
    using namespace WorkspaceConstants;
    if (findInMdiArea(CHAT_WIDGET)) {
        ui.chatButton->setChecked(true);
        return;
    }
    QQuickItem *item = openSubWindow(CHAT_WIDGET, QStringLiteral("ChatWidget.qml"), posX, posY, 400, 300, width,
                                     height);
    restoreState(load);
    if (!item)
        return;
    ui.chatButton->setChecked(true);
    // However the item goes (its close button, a layout that destroys it,
    // the tab closing), the room is left once for it.
    connect(item, &QObject::destroyed, this, [this] { emit chatRoomClosed(); });
    emit connectToChatRoom();
}

void CentralWidget::addLiveNews(bool load, int posX, int posY, int width, int height)
{
    using namespace WorkspaceConstants;
    if (findInMdiArea(NEWS_WIDGET))
        return;
    m_newsModel->setListingId(m_listingId);
    m_secFilingsModel->setListingId(m_listingId);
    openSubWindow(NEWS_WIDGET, QStringLiteral("LiveNewsWidget.qml"), posX, posY, 285, 200, width, height);
    restoreState(load);
}

void CentralWidget::addCalendar(bool load, int posX, int posY, int width, int height)
{
    openSubWindow(WorkspaceConstants::CALENDAR_WIDGET, QStringLiteral("CalendarView.qml"), posX, posY, 500, 400,
                  width, height);
    restoreState(load);
}

void CentralWidget::addTimeSale(bool load, int posX, int posY, int width, int height)
{
    using namespace WorkspaceConstants;
    if (findInMdiArea(TIME_SALE_WIDGET))
        return;
    m_timeSaleModel->clearData();
    m_timeSaleModel->setListingId(m_listingId);
    openSubWindow(TIME_SALE_WIDGET, QStringLiteral("TimeSaleWidget.qml"), posX, posY, 170, 200, width, height);
    restoreState(load);
}

void CentralWidget::addBookSummary(bool load, int posX, int posY, int width, int height)
{
    using namespace WorkspaceConstants;
    if (findInMdiArea(BOOK_SUMMARY_WIDGET))
        return;
    QQuickItem *item = openSubWindow(BOOK_SUMMARY_WIDGET, QStringLiteral("BookSummaryWidget.qml"), posX, posY, 360,
                                     200, -1, -1);
    if (item) {
        // The signal is the view's; the frame around it has none.
        QObject *view = item;
        if (item->metaObject()->indexOfSignal("level2Maximized()") < 0)
            view = item->property("content").value<QObject *>();
        if (view && view->metaObject()->indexOfSignal("level2Maximized()") >= 0)
            connect(view, SIGNAL(level2Maximized()), this, SLOT(showHideLevel2BookEntryBar()));
        else
            qWarning().noquote() << "The Level II sub-window has no signal level2Maximized()";
        item->setWidth(width);
        item->setHeight(height);
    }
    restoreState(load);
    if (auto *display = item ? item->findChild<Level2DisplayWidget *>(QStringLiteral("level2Display")) : nullptr) {
        connect(&m_bidSummary, &BookSummaryModel::gotData, display, &Level2DisplayWidget::bidDataArrived);
        connect(&m_askSummary, &BookSummaryModel::gotData, display, &Level2DisplayWidget::askDataArrived);
    }
    showHideLevel2BookEntryBar();
}

void CentralWidget::showHideLevel2BookEntryBar()
{
    QObject *item = findInMdiArea(WorkspaceConstants::BOOK_SUMMARY_WIDGET);
    if (!item)
        return;
    const bool hide = m_settings->value(QStringLiteral("userSettings/hideLevel2BookEntryBar"), false).toBool();
    auto *plot = item->findChild<QQuickItem *>(QStringLiteral("plot"));
    auto *display = item->findChild<Level2DisplayWidget *>(QStringLiteral("level2Display"));
    if (hide) {
        auto *header = item->findChild<QQuickItem *>(QStringLiteral("header"));
        if (plot)
            plot->setHeight(header ? header->height() : 15);
        if (display)
            display->setVisible(false);
    } else {
        if (plot)
            plot->setHeight(41);
        if (display)
            display->setVisible(true);
    }
}

void CentralWidget::addBasics(bool load, int posX, int posY, int width, int height)
{
    using namespace WorkspaceConstants;
    if (findInMdiArea(BASICS_WIDGET))
        return;
    m_basicsModel->setListingId(m_listingId);
    openSubWindow(BASICS_WIDGET, QStringLiteral("Basics.qml"), posX, posY, 170, 230, width, height);
    restoreState(load);
}

void CentralWidget::addAugur(bool load, int posX, int posY, int width, int height)
{
    using namespace WorkspaceConstants;
    if (findInMdiArea(AUGUR_WIDGET))
        return;
    openSubWindow(AUGUR_WIDGET, QStringLiteral("AugurWidget.qml"), posX, posY, 900, 300, std::max(width, 900),
                  std::max(height, 300));
    if (m_listingId.isNull())
        changeWindowName(QStringLiteral("Augur"), true);
    restoreState(load);
}

ChartWidget *CentralWidget::chartObject() const
{
    QObject *item = findInMdiArea(WorkspaceConstants::CHART_WIDGET);
    return item ? item->findChild<ChartWidget *>(QStringLiteral("chartObject")) : nullptr;
}

void CentralWidget::rebuildChartCompanions()
{
    if (m_chartToolManager)
        m_chartToolManager->deleteLater();
    if (m_chartIndicatorModel)
        m_chartIndicatorModel->deleteLater();
    if (m_chartAlertManager)
        m_chartAlertManager->deleteLater();
    delete m_chartIndicatorManager;
    if (m_chartExtensionMenuInfo)
        m_chartExtensionMenuInfo->deleteLater();
    if (m_chartLineExtensionInfo)
        m_chartLineExtensionInfo->deleteLater();
    if (m_chartTextExtensionEditor)
        m_chartTextExtensionEditor->deleteLater();

    m_chartToolManager = new ChartToolManager();
    connect(m_chartToolManager, &ChartToolManager::toolColorChanged, this, &CentralWidget::toolColorChanged,
            Qt::DirectConnection);
    m_chartIndicatorModel = new TIDataModel(nullptr);
    m_chartAlertManager = new ChartAlertManager(nullptr);
    m_chartIndicatorManager = new ChartIndicatorManager(m_provider->listingDatastore(), m_newsModel,
                                                        m_eventsModel.data(), nullptr);
    m_chartExtensionMenuInfo = new ChartExtensionMenuInfo(0, 0, false, nullptr, nullptr);
    m_chartLineExtensionInfo = new ChartLineExtensionInfo();
    m_chartTextExtensionEditor = new ChartTextExtensionEditor();
}

void CentralWidget::addCharts(bool load, int posX, int posY, int width, int height, int resolutionId,
                              int timeFrameId, int showExtHours)
{
    using namespace WorkspaceConstants;
    rebuildChartCompanions();
    m_qmlContext->setContextProperty(QStringLiteral("toolsManager"), m_chartToolManager);
    m_qmlContext->setContextProperty(QStringLiteral("extMenuModel"), m_chartExtensionMenuInfo);
    m_qmlContext->setContextProperty(QStringLiteral("trendLineInfoModel"), m_chartLineExtensionInfo);
    m_qmlContext->setContextProperty(QStringLiteral("textEditor"), m_chartTextExtensionEditor);
    m_qmlContext->setContextProperty(QStringLiteral("dataModelTI"), m_chartIndicatorModel);
    m_chartToolManager->setQmlContext(m_qmlContext);

    auto *item = qobject_cast<QQuickItem *>(findInMdiArea(CHART_WIDGET));
    if (item)
        item->setProperty("visible", true);
    else
        item = openSubWindow(CHART_WIDGET, QStringLiteral("Charts.qml"), posX, posY, 670, 300, -1, -1);
    ChartWidget *chart = nullptr;
    if (!item) {
        qWarning().noquote() << "The chart sub-window has no item \"chart\": its chart is not set up";
    } else {
        item->setWidth(width);
        item->setHeight(height);
        chart = item->findChild<ChartWidget *>(QStringLiteral("chartObject"));
        if (!chart)
            qWarning().noquote() << "The chart sub-window has no \"chartObject\": its chart is not set up";
    }

    // A reopened chart keeps the item and its connections; only the
    // companions are new.
    const bool newChart = chart && chart != m_chart;
    if (chart) {
        chart->setToolManager(m_chartToolManager);
        if (newChart)
            connect(chart, &ChartWidget::dataChanged, this, &CentralWidget::onChartLoaded);
    }
    if (m_mainWindow)
        setGridlineOpacity(m_mainWindow->getGridlineOpacity());
    if (newChart) {
        if (QObject *root = findInMdiArea(QStringLiteral("chartRoot")))
            connect(root, SIGNAL(requestNewAlert(int,int)), this, SLOT(requestNewAlert(int,int)));
        else
            qWarning().noquote() << "The chart sub-window has no \"chartRoot\": it cannot ask for alerts";
        connect(this, &CentralWidget::dayTimeFormatChanged, chart, &ChartWidget::updateLayout);
        connect(this, &CentralWidget::themeChanged, chart, &ChartWidget::themeChanged);
        connect(chart, &ChartWidget::defaultTimeframeAndResolutionSaved, this, [this] {
            MessagePresenter::information(this, QStringLiteral("Chart"),
                                          QStringLiteral("Current chart setup saved as default\n"));
        });
    }

    AlertController *alerts = m_mainWindow ? m_mainWindow->getAlertController() : nullptr;
    disconnect(m_chartAlertConnection);
    if (alerts)
        m_chartAlertConnection = connect(alerts->getChartModel(getSymbolName()),
                                         SIGNAL(alert(QString,QString,QString,float,float,QString,bool,bool)),
                                         m_chartAlertManager, SLOT(alertTriggered(QString,QString,QString,float,float)));

    ChartController *charts = m_mainWindow ? m_mainWindow->getChartController() : nullptr;
    if (chart)
        chart->setMarketDataProvider(m_provider);
    if (charts) {
        connect(charts, &ChartController::indicatorAdded, m_chartIndicatorModel,
                qOverload<QString, TIDataStoragePtr>(&TIDataModel::addIndicator));
        connect(charts, &ChartController::indicatorRemoved, m_chartIndicatorModel,
                qOverload<QString, TIDataStoragePtr>(&TIDataModel::removeIndicator));
    }

    if (chart) {
        m_chart = chart;
        chart->setListingId(m_listingId, true);
        if (load) {
            chart->setTimeframeID(timeFrameId, true);
            chart->setResolutionID(resolutionId, true);
        } else {
            const QString prefix = Profile::instance()->getProfileUsername();
            chart->setTimeframeID(m_settings->value(prefix + kChartTimeframeKey, 5).toInt(), true);
            chart->setResolutionID(m_settings->value(prefix + kChartResolutionKey, 0).toInt(), true);
        }
        chart->sendHistoricalRequest(false);
        chart->setShowExtendedHours(showExtHours != 0);
        const QString prefix = Profile::instance()->getProfileUsername();
        chart->setShowAlerts(m_settings->value(prefix + kChartShowAlertsKey, true).toBool());
        chart->setShowEvents(m_settings->value(prefix + kChartShowEventsKey, true).toBool());
        chart->setShowNews(m_settings->value(prefix + kChartShowNewsKey, true).toBool());

        m_chartToolManager->setChart(chart);
        m_chartAlertManager->setChart(chart);
        m_chartAlertManager->setToolManager(m_chartToolManager);
        m_chartIndicatorModel->setChart(chart);
        chart->setChartController(charts);

        if (charts)
            setIndicators(charts->getIndicators(getSymbolName(), true));
        m_chartIndicatorManager->setChart(chart);
    }
    restoreState(load);
}

void CentralWidget::setGridlineOpacity(float opacity)
{
    auto *chart = m_mdiArea ? m_mdiArea->findChild<ChartWidget *>(QStringLiteral("chartObject")) : nullptr;
    if (!chart)
        return;
    chart->setChartGridlineOpacity(opacity);
    update();
}

// --- Alerts, events and chart hooks ------------------------------------------------

void CentralWidget::alertTargetText(float value, QString &target, bool &isVolume)
{
    const double v = value;
    const bool whole = std::isfinite(v) && std::floor(v) == v
                       && v >= double(std::numeric_limits<qint32>::min())
                       && v <= double(std::numeric_limits<qint32>::max());
    if (whole) {
        target = QString::number(v, 'g', 15);
        isVolume = true;
    } else {
        target = QString::number(v, 'g', 6);
        isVolume = false;
    }
}

void CentralWidget::requestNewAlert(int xPosition, int target)
{
    QQmlEngine *engine = m_mainWindow ? m_mainWindow->getEngine() : m_quickWidget->engine();
    QQmlComponent component(engine, QUrl(QStringLiteral("Resources/qml/CreateNewAlertWindow.qml")));
    QObject *created = component.create(m_qmlContext);
    auto *window = qobject_cast<QQuickWindow *>(created);
    if (!window) {
        qWarning().noquote() << "The alert window did not load:" << component.errorString().trimmed();
        delete created;
        return;
    }
    connect(window, SIGNAL(createAlert(QString,QString,QString,double,int,QString,QString,bool,bool)), this,
            SLOT(createNewAlert(QString,QString,QString,double,int,QString,QString,bool,bool)));

    const QString symbol = m_listingId.isNull()
                               ? QString()
                               : m_provider->listingDatastore()
                                     ->getValue(m_listingId, SimpleListingFieldEnum::eSymbol, ListingDatastore::Today)
                                     .toString();
    if (symbol.isEmpty()) {
        // Never shown: it goes now rather than waiting for a close.
        delete window;
        return;
    }
    window->setProperty("symbol", symbol);
    // The tab keeps no reference: a closed window goes by itself.
    connect(window, &QWindow::visibleChanged, window, [window](bool visible) {
        if (!visible)
            QmlObjects::destroy(window);
    });

    ChartWidget *chart = chartObject();
    ChartSpace *pane = chart ? chart->getChartSpace(QPointF(xPosition, target)) : nullptr;
    if (!pane) {
        qWarning().noquote() << "No alert window: the chart has no pane at" << xPosition << target;
        delete window;
        return;
    }
    const TransformInfo *transform = pane->getTransformInfo();
    float bottom = 0;
    float top = 0;
    transform->getModelYBounds(bottom, top);
    const QRectF rect = transform->getBoundingRect();
    const float value = rect.height() == 0
                            ? top
                            : float(top - (target - rect.top()) * (top - bottom) / rect.height());
    QString text;
    bool isVolume = false;
    alertTargetText(value, text, isVolume);
    window->setProperty("target", text);
    window->setProperty("isVolume", isVolume);
    window->show();
}

void CentralWidget::createNewAlert(QString type, QString compare, QString symbol, double target, int rearm_minutes,
                                   QString delete_date, QString message, bool show_popup, bool play_sound)
{
    AlertController *alerts = m_mainWindow ? m_mainWindow->getAlertController() : nullptr;
    if (!alerts)
        return;
    auto *model = qobject_cast<AlertBoxModel *>(alerts->getChartModel(getSymbolName()));
    if (!model)
        return;
    model->addChartItem(type, compare, symbol, static_cast<float>(target), rearm_minutes, delete_date, message,
                        show_popup, play_sound, false, QDateTime::currentDateTime());
}

void CentralWidget::onChartLoaded()
{
    if (m_lastTradeTime != 0)
        return;
    ChartWidget *chart = chartObject();
    if (!chart || chart->closeStream().empty())
        return;
    const float close = chart->closeStream().back();
    const QString text = priceText(close);
    ui.lastPrice->setText(text);
    m_shownLastPrice = close;
    ui.priceDirection->clear();
    if (m_undocked || !m_tabPriceLabel)
        return;
    m_tabPriceLabel->setText(text);
    if (close > m_shownTabPrice)
        m_tabPriceLabel->setStyleSheet(QStringLiteral("QLabel { font-weight:bold; color:green;  font-size:11px;}"));
    else if (close < m_shownTabPrice)
        m_tabPriceLabel->setStyleSheet(QStringLiteral("QLabel { font-weight:bold; color:red; font-size:11px;}"));
    m_shownTabPrice = close;
}

void CentralWidget::setIndicators(const QVector<TIDataStoragePtr> &indicators)
{
    if (!m_chartIndicatorModel || m_listingId.isNull() || getSymbolName().isEmpty())
        return;
    m_chartIndicatorModel->setIndicators(indicators);
}

void CentralWidget::reloadIndicators()
{
    ChartController *charts = m_mainWindow ? m_mainWindow->getChartController() : nullptr;
    if (!charts || !m_chartIndicatorModel || m_listingId.isNull())
        return;
    const QString symbol = getSymbolName();
    if (symbol.isEmpty())
        return;
    m_chartIndicatorModel->setIndicators(charts->getIndicators(symbol, false));
}

void CentralWidget::onEventAdded(const ListingId &listingId, const QString &message)
{
    if (listingId == m_listingId)
        m_basicsModel->eventReceived(QDateTime::currentDateTime(), message);
}

ChartWidget *CentralWidget::chartForTest() const
{
    return m_chart.data();
}

// --- Add menu ------------------------------------------------------------------

void CentralWidget::createAddMenu()
{
    connect(ui.fullViewButton, &QAbstractButton::clicked, this, [this] { addFullMontageView(false); });
    connect(ui.chartingButton, &QAbstractButton::clicked, this, [this] {
        if (ui.chartingButton->isChecked())
            addCharts(false, 0, 0, 670, 350, 0, 5, 1);
        else
            subwindowCloseEvent(WorkspaceConstants::CHART_WIDGET);
    });
    connect(ui.basicsButton, &QAbstractButton::clicked, this, [this] {
        if (ui.basicsButton->isChecked())
            addBasics(true, 0, 350, 180, 300);
        else
            subwindowCloseEvent(WorkspaceConstants::BASICS_WIDGET);
    });
    connect(ui.level2Button, &QAbstractButton::clicked, this, [this] {
        if (ui.level2Button->isChecked())
            addBookSummary(true, 184, 350, 360, 300);
        else
            subwindowCloseEvent(WorkspaceConstants::BOOK_SUMMARY_WIDGET);
    });
    connect(ui.newsButton, &QAbstractButton::clicked, this, [this] {
        if (ui.newsButton->isChecked())
            addLiveNews(true, 720, 350, 320, 300);
        else
            subwindowCloseEvent(WorkspaceConstants::NEWS_WIDGET);
    });
    connect(ui.timeAndSalesButton, &QAbstractButton::clicked, this, [this] {
        if (ui.timeAndSalesButton->isChecked())
            addTimeSale(true, 547, 350, 170, 300);
        else
            subwindowCloseEvent(WorkspaceConstants::TIME_SALE_WIDGET);
    });
    connect(ui.augurButton, &QAbstractButton::clicked, this, [this] {
        if (ui.augurButton->isChecked()) {
            const QQuickItem *root = m_quickWidget ? m_quickWidget->rootObject() : nullptr;
            const qreal width = root ? root->width() : 0;
            const qreal height = root ? root->height() : 0;
            addAugur(true, 0, 0, static_cast<int>(width - 15), static_cast<int>(height - 15));
        } else {
            subwindowCloseEvent(WorkspaceConstants::AUGUR_WIDGET);
        }
    });
    createScreenerPresetsMenu();
}

// --- Full View -------------------------------------------------------------------

void CentralWidget::addFullMontageView(bool skipCheck)
{
    using namespace WorkspaceConstants;
    if (!skipCheck && !ui.fullViewButton->isChecked()) {
        for (const QString &kind : {CHART_WIDGET, TIME_SALE_WIDGET, BOOK_SUMMARY_WIDGET, BASICS_WIDGET, NEWS_WIDGET})
            subwindowCloseEvent(kind);
        return;
    }
    if (!m_mdiArea)
        return;

    const qreal areaWidth = m_mdiArea->width();
    const qreal areaHeight = m_mdiArea->height();

    // Which sub-windows exist decides below between moving one and adding it.
    QQuickItem *area = m_mdiArea->findChild<QQuickItem *>(QStringLiteral("mdiArea"));
    QHash<QString, QQuickItem *> existing;
    if (area) {
        for (const QString &kind : {CHAT_WIDGET, NEWS_WIDGET, CHART_WIDGET, CALENDAR_WIDGET, TIME_SALE_WIDGET,
                                    BASICS_WIDGET, FILTER_RESULT_WIDGET, BOOK_SUMMARY_WIDGET, FILTER_BUILDER_WIDGET}) {
            if (auto *item = area->findChild<QQuickItem *>(kind))
                existing.insert(kind, item);
        }
    }

    const QString stored =
        m_settings->value(Profile::instance()->getProfileUsername() + QLatin1Char('/') + TOTAL_VIEW_LAYOUT_KEY)
            .toString();
    const QHash<QString, FullViewLayout::Entry> entries = FullViewLayout::read(stored, areaWidth, areaHeight);

    if (QQuickItem *chat = existing.value(CHAT_WIDGET))
        QMetaObject::invokeMethod(chat, "destroyWindow");
    if (existing.contains(FILTER_BUILDER_WIDGET))
        subwindowCloseEvent(FILTER_BUILDER_WIDGET);
    if (QQuickItem *results = existing.value(FILTER_RESULT_WIDGET))
        QMetaObject::invokeMethod(results, "destroyWindow");
    if (QQuickItem *calendar = existing.value(CALENDAR_WIDGET))
        QMetaObject::invokeMethod(calendar, "destroyWindow");

    const QHash<QString, QToolButton *> buttons = {
        {CHART_WIDGET, ui.chartingButton}, {TIME_SALE_WIDGET, ui.timeAndSalesButton}, {BASICS_WIDGET, ui.basicsButton},
        {NEWS_WIDGET, ui.newsButton},      {BOOK_SUMMARY_WIDGET, ui.level2Button},
    };
    QRectF united;
    for (const QString &kind : FullViewLayout::kinds()) {
        const FullViewLayout::Entry entry = entries.value(kind);
        if (!entry.visible)
            continue;
        const QRectF rect = entry.rect;
        if (QQuickItem *item = existing.value(kind)) {
            item->setWidth(rect.width());
            item->setHeight(rect.height());
            item->setX(rect.x());
            item->setY(rect.y());
            // A closed chart is only hidden.
            if (kind == CHART_WIDGET)
                item->setVisible(true);
        } else {
            const int x = static_cast<int>(rect.x());
            const int y = static_cast<int>(rect.y());
            const int width = static_cast<int>(rect.width());
            const int height = static_cast<int>(rect.height());
            if (kind == CHART_WIDGET)
                addCharts(false, x, y, width, height, 0, 5, 1);
            else if (kind == TIME_SALE_WIDGET)
                addTimeSale(true, x, y, width, height);
            else if (kind == BASICS_WIDGET)
                addBasics(true, x, y, width, height);
            else if (kind == NEWS_WIDGET)
                addLiveNews(true, x, y, width, height);
            else
                addBookSummary(true, x, y, width, height);
        }
        if (auto *item = qobject_cast<QQuickItem *>(findInMdiArea(kind)))
            item->setZ(entry.z);
        buttons.value(kind)->setChecked(true);
        united = united.isNull() ? rect : united.united(rect);
    }
    // Nothing laid out: the area keeps its size.
    if (area && !united.isNull()) {
        area->setProperty("width", united.left() + united.width() - 15);
        area->setProperty("height", united.top() + united.height() - 15);
    }
    ui.fullViewButton->setChecked(true);
}

int CentralWidget::getOpenedWidgetsCount() const
{
    int count = 0;
    for (const QString &kind : WorkspaceConstants::WIDGET_KINDS) {
        const QObject *item = findInMdiArea(kind);
        if (item && item->property("visible").toBool())
            ++count;
    }
    return count;
}

// --- A typed symbol or tab name --------------------------------------------------

void CentralWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    QWidget::mouseDoubleClickEvent(event);
    const QPoint at = ui.mainwindowTabName->mapFromGlobal(QCursor::pos());
    if (!ui.mainwindowTabName->rect().contains(at))
        return;
    bool accepted = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("Change symbol"), QStringLiteral("Enter new symbol:"),
                                               QLineEdit::Normal, ui.mainwindowTabName->text(), &accepted,
                                               Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    if (!accepted || text.isEmpty())
        return;
    applySymbolText(text, true);
}

void CentralWidget::applySymbolText(const QString &text, bool openFullViewWhenEmpty)
{
    const QString trimmed = text.trimmed();
    const QString upper = trimmed.toUpper();
    const ListingDatastore *store = m_provider->listingDatastore();

    const ListingId found = store->getListingId(upper);
    if (!found.isNull() && found != m_listingId) {
        const bool wasEmpty = m_listingId.isNull();
        setListingId(found);
        if (wasEmpty && openFullViewWhenEmpty)
            addFullMontageView(true);
    }
    const bool valid = store->validSymbolName(upper);
    const bool noListing = m_listingId.isNull();

    if (m_undocked) {
        const QString title = windowTitle();
        if (noListing && title == NEW_TAB_TITLE)
            setWindowTitle(trimmed);
        else if (!noListing && valid && store->validSymbolName(title))
            setWindowTitle(upper);
    } else if (m_mainWindow) {
        const QString tabText = m_mainWindow->getTabText();
        if (noListing && tabText == NEW_TAB_TITLE)
            m_mainWindow->setTabText(trimmed);
        else if (!noListing && valid && (store->validSymbolName(tabText) || tabText == NEW_TAB_TITLE))
            m_mainWindow->setTabText(upper);
    }

    const QString name = noListing ? trimmed : upper;
    changeWindowName(name, false);
    m_tabTitle = name;
    emit serializePropertyChanged();
}

// --- Workspace XML ---------------------------------------------------------------

void CentralWidget::saveToNode(QDomDocument &document, QDomElement &tab)
{
    using namespace WorkspaceConstants;
    // The written order of the children; the reader takes them in document
    // order, so this is also the order they come back in.
    static const QStringList savedKinds = {CHAT_WIDGET,          NEWS_WIDGET,         CALENDAR_WIDGET,
                                           CHART_WIDGET,         TIME_SALE_WIDGET,    BASICS_WIDGET,
                                           FILTER_RESULT_WIDGET, BOOK_SUMMARY_WIDGET, FILTER_BUILDER_WIDGET,
                                           AUGUR_WIDGET};
    QObject *surface = findInMdiArea(QStringLiteral("mdiArea"));
    QVector<QQuickItem *> found;
    for (const QString &kind : savedKinds)
        found << (surface ? surface->findChild<QQuickItem *>(kind) : nullptr);

    tab.setAttribute(QStringLiteral("listingId"), m_listingId.toInt());
    tab.setAttribute(QStringLiteral("tabTitle"), m_tabTitle);
    tab.setAttribute(QStringLiteral("link"), m_linkColor);
    // Read through the store, which takes the listing's lock itself. A tab
    // still waiting for its stored listing keeps the stored symbol.
    tab.setAttribute(QStringLiteral("symbol"),
                     m_listingId.isNull() && !m_storedSymbol.isEmpty() ? m_storedSymbol : getSymbolName());

    resizeCentralWidget();
    int width = 0;
    int height = 0;
    if (surface) {
        width = static_cast<int>(surface->property("width").toDouble());
        height = static_cast<int>(surface->property("height").toDouble());
    }
    if (parentWidget()) {
        tab.setAttribute(QStringLiteral("detached"), QStringLiteral("false"));
        tab.setAttribute(QStringLiteral("width"), width);
        tab.setAttribute(QStringLiteral("height"), height);
    } else {
        tab.setAttribute(QStringLiteral("detached"), QStringLiteral("true"));
        tab.setAttribute(QStringLiteral("pos_x"), pos().x());
        tab.setAttribute(QStringLiteral("pos_y"), pos().y());
        tab.setAttribute(QStringLiteral("width"), this->width());
        tab.setAttribute(QStringLiteral("height"), this->height());
    }
    tab.setAttribute(QStringLiteral("relatedModel"), m_relatedModel->serialize());

    for (int i = 0; i < savedKinds.size(); ++i) {
        QQuickItem *item = found.at(i);
        const QString &kind = savedKinds.at(i);
        // A closed chart is only hidden; it is not part of the layout.
        if (!item || (kind == CHART_WIDGET && !item->isVisible()))
            continue;
        QDomElement element = document.createElement(kind);
        tab.appendChild(element);
        saveSubwindowBasicProperties(kind, element);
        if (kind == CHART_WIDGET || kind == FILTER_RESULT_WIDGET || kind == FILTER_BUILDER_WIDGET)
            saveSubwindowSpecificProperties(kind, element);
    }
}

void CentralWidget::saveSubwindowBasicProperties(const QString &kind, QDomElement &element)
{
    auto *item = qobject_cast<QQuickItem *>(findInMdiArea(kind));
    if (!item)
        return;
    element.setAttribute(QStringLiteral("width"), TabLayout::geometryText(item->width()));
    element.setAttribute(QStringLiteral("height"), TabLayout::geometryText(item->height()));
    element.setAttribute(QStringLiteral("posX"), TabLayout::geometryText(item->x()));
    element.setAttribute(QStringLiteral("posY"), TabLayout::geometryText(item->y()));
}

void CentralWidget::saveSubwindowSpecificProperties(const QString &kind, QDomElement &element)
{
    using namespace WorkspaceConstants;
    QObject *item = findInMdiArea(kind);
    if (!item)
        return;
    if (kind == CHART_WIDGET) {
        const ChartWidget *chart = item->findChild<ChartWidget *>(QStringLiteral("chartObject"));
        if (!chart)
            return;
        element.setAttribute(QStringLiteral("resolutionId"), chart->getResolutionID());
        element.setAttribute(QStringLiteral("timeFrameId"), chart->getTimeframeID());
        element.setAttribute(QStringLiteral("showExtendedHours"), chart->showExtendedHours() ? 1 : 0);
    } else if (kind == FILTER_BUILDER_WIDGET) {
        element.setAttribute(QStringLiteral("condition"), m_filterBuilderModel.getFilterConditionXML());
    } else if (kind == FILTER_RESULT_WIDGET) {
        element.setAttribute(QStringLiteral("name"), m_filterResultModel.getFilterResultName());
        element.setAttribute(QStringLiteral("condition"), m_filterText);
        QStringList fields;
        for (const QString &field : m_filterResultModel.getShownFields())
            fields << field;
        element.setAttribute(QStringLiteral("fields"), fields.join(QLatin1Char('|')));
        element.setAttribute(QStringLiteral("sortingColumn"), m_filterResultModel.sortingColumnKey());
        element.setAttribute(QStringLiteral("sortingOrder"), static_cast<int>(m_filterResultModel.sortingOrder()));
        const SecondaryFilterData &bounds = m_secondaryFilterData;
        const QStringList values = {
            bounds.getPriceFrom(),   bounds.getPriceTo(),    bounds.getVolumeFrom(),  bounds.getVolumeTo(),
            bounds.getTradesFrom(),  bounds.getTradesTo(),   bounds.getDVolumeFrom(), bounds.getDVolumeTo(),
            bounds.getDayRangeFrom(), bounds.getDayRangeTo(), bounds.getEPSFrom(),    bounds.getEPSTo(),
            bounds.getPeRatioFrom(), bounds.getPeRatioTo(),  bounds.getSmaFrom(),     bounds.getSmaTo(),
            bounds.getAdvFrom(),     bounds.getAdvTo(),      bounds.getAdrFrom(),     bounds.getAdrTo(),
            bounds.getSmaDays(),     bounds.getAdvDays(),    bounds.getAdrDays(),     bounds.getPercChgFrom(),
            bounds.getPercChgTo(),
        };
        const QStringList &names = TabLayout::secondaryFilterAttributes();
        for (int i = 0; i < names.size(); ++i)
            element.setAttribute(names.at(i), values.at(i));
    }
}

void CentralWidget::restoreFromNode(QDomElement &tab)
{
    using namespace WorkspaceConstants;
    const TabLayout layout = TabLayout::read(tab);

    const QString storedSymbol = tab.attribute(QStringLiteral("symbol"));
    if (m_listingId.isNull() && !storedSymbol.isEmpty()) {
        m_storedSymbol = storedSymbol;
        connect(m_provider->listingDatastore(), &ListingDatastore::symbolsUpdated, this,
                &CentralWidget::takeStoredSymbolListing, Qt::UniqueConnection);
    }

    if (layout.detached) {
        // The window takes its current tab, this one, out of the bar.
        undock();
        move(layout.posX, layout.posY);
        resize(layout.width, layout.height);
    }
    if (layout.width > 0 && layout.height > 0)
        setDimensions(layout.width, layout.height);
    m_relatedModel->deserialize(layout.relatedModel);

    QSet<QString> opened;
    for (const TabLayout::SubWindow &window : layout.subWindows) {
        restoreSubWindow(window);
        opened.insert(window.kind);
    }

    // Only after every sub-window is back, the chart's first.
    const QList<QPair<QString, QToolButton *>> marks = {
        {CHART_WIDGET, ui.chartingButton},         {TIME_SALE_WIDGET, ui.timeAndSalesButton},
        {BOOK_SUMMARY_WIDGET, ui.level2Button},    {BASICS_WIDGET, ui.basicsButton},
        {FILTER_BUILDER_WIDGET, ui.customScannerButton}, {NEWS_WIDGET, ui.newsButton},
        {AUGUR_WIDGET, ui.augurButton},
    };
    for (const auto &mark : marks) {
        if (opened.contains(mark.first))
            mark.second->setChecked(true);
    }

    resizeCentralWidget();
    ui.scrollAreaWidgetContents->adjustSize();
    resizeHeaderButtons();
}

void CentralWidget::restoreSubWindow(const TabLayout::SubWindow &window)
{
    using namespace WorkspaceConstants;
    const int x = window.x;
    const int y = window.y;
    const int w = window.width;
    const int h = window.height;
    if (window.kind == CHART_WIDGET) {
        addCharts(true, x, y, w, h, window.resolutionId, window.timeFrameId, window.showExtendedHours);
    } else if (window.kind == NEWS_WIDGET) {
        addLiveNews(true, x, y, w, h);
    } else if (window.kind == CALENDAR_WIDGET) {
        addCalendar(true, x, y, w, h);
    } else if (window.kind == TIME_SALE_WIDGET) {
        addTimeSale(true, x, y, w, h);
    } else if (window.kind == BASICS_WIDGET) {
        addBasics(true, x, y, w, h);
    } else if (window.kind == FILTER_RESULT_WIDGET) {
        applyStoredResultModel(window);
        runFilter(window.name, window.condition, false, x, y, w, h);
        // A run that opens the window resets the result to the user's
        // defaults; the stored view is what the user left, so it goes on
        // again over them.
        applyStoredResultModel(window);
        applyStoredResultView(window);
    } else if (window.kind == BOOK_SUMMARY_WIDGET) {
        addBookSummary(true, x, y, w, h);
    } else if (window.kind == FILTER_BUILDER_WIDGET) {
        addFilterBuilder(true, x, y, w, h, window.condition);
    } else if (window.kind == AUGUR_WIDGET) {
        addAugur(true, x, y, w, h);
    }
}

void CentralWidget::applyStoredResultModel(const TabLayout::SubWindow &window)
{
    if (window.hasColumns) {
        m_filterResultModel.setFieldsToShow(window.fields);
        m_filterResultModel.setSortingColumnKey(window.sortingColumn);
        m_filterResultModel.setSortingOrder(window.sortingOrder == 0 ? LiveDataModel::Ascending
                                                                     : LiveDataModel::Descending);
    }
    if (window.hasBounds) {
        const QStringList &b = window.bounds;
        restoreSecondaryFilterData(b.at(0), b.at(1), b.at(2), b.at(3), b.at(4), b.at(5), b.at(6), b.at(7), b.at(8),
                                   b.at(9), b.at(10), b.at(11), b.at(12), b.at(13), b.at(14), b.at(15), b.at(16),
                                   b.at(17), b.at(18), b.at(19), b.at(20), b.at(21), b.at(22), b.at(23), b.at(24));
        m_filterResultModel.setSecondaryFilterCondition(m_secondaryFilterData.createFilterString());
    }
}

void CentralWidget::applyStoredResultView(const TabLayout::SubWindow &window)
{
    if (!window.hasColumns)
        return;
    QObject *view = findInMdiArea(QStringLiteral("liveDataModel"));
    if (!view)
        return;
    showResultSettings(view);
}

void CentralWidget::restoreSecondaryFilterData(
    const QString &priceFrom, const QString &priceTo, const QString &volumeFrom, const QString &volumeTo,
    const QString &tradesFrom, const QString &tradesTo, const QString &dVolumeFrom, const QString &dVolumeTo,
    const QString &dayRangeFrom, const QString &dayRangeTo, const QString &epsFrom, const QString &epsTo,
    const QString &peRatioFrom, const QString &peRatioTo, const QString &smaFrom, const QString &smaTo,
    const QString &advFrom, const QString &advTo, const QString &adrFrom, const QString &adrTo,
    const QString &smaDays, const QString &advDays, const QString &adrDays, const QString &percChgFrom,
    const QString &percChgTo)
{
    SecondaryFilterData &data = m_secondaryFilterData;
    data.setPriceFrom(priceFrom);
    data.setPriceTo(priceTo);
    data.setVolumeFrom(volumeFrom);
    data.setVolumeTo(volumeTo);
    data.setTradesFrom(tradesFrom);
    data.setTradesTo(tradesTo);
    data.setDVolumeFrom(dVolumeFrom);
    data.setDVolumeTo(dVolumeTo);
    data.setDayRangeFrom(dayRangeFrom);
    data.setDayRangeTo(dayRangeTo);
    data.setEPSFrom(epsFrom);
    data.setEPSTo(epsTo);
    data.setPeRatioFrom(peRatioFrom);
    data.setPeRatioTo(peRatioTo);
    data.setSmaFrom(smaFrom);
    data.setSmaTo(smaTo);
    data.setAdvFrom(advFrom);
    data.setAdvTo(advTo);
    data.setAdrFrom(adrFrom);
    data.setAdrTo(adrTo);
    data.setSmaDays(smaDays);
    data.setAdvDays(advDays);
    data.setAdrDays(adrDays);
    data.setPercChgFrom(percChgFrom);
    data.setPercChgTo(percChgTo);
}

void CentralWidget::setDimensions(int width, int height)
{
    QObject *surface = findInMdiArea(QStringLiteral("mdiArea"));
    if (!surface)
        return;
    surface->setProperty("loadedWidth", width);
    surface->setProperty("loadedHeight", height);
}

void CentralWidget::resizeCentralWidget()
{
    auto *surface = qobject_cast<QQuickItem *>(findInMdiArea(QStringLiteral("mdiArea")));
    if (!m_mdiArea || !surface)
        return;
    const auto setWidth = [surface](int value) { surface->setProperty("width", value); };
    const auto setHeight = [surface](int value) { surface->setProperty("height", value); };

    const int rw = static_cast<int>(m_mdiArea->width());
    const int rh = static_cast<int>(m_mdiArea->height());
    int aw = static_cast<int>(surface->width());
    int ah = static_cast<int>(surface->height());
    if (aw < rw)
        setWidth(rw - 20);
    if (ah < rh)
        setHeight(rh - 20);

    // Every sub-window, shown or not: a closed chart is only hidden.
    QVector<QQuickItem *> windows;
    const QList<QQuickItem *> items = surface->findChildren<QQuickItem *>();
    for (QQuickItem *item : items) {
        if (WorkspaceConstants::WIDGET_KINDS.contains(item->objectName()))
            windows << item;
    }
    int minX = aw;
    int minY = ah;
    int maxR = 0;
    int maxB = 0;
    for (const QQuickItem *item : qAsConst(windows)) {
        const int x = qRound(item->x());
        const int y = qRound(item->y());
        minX = qMin(minX, x);
        minY = qMin(minY, y);
        maxR = qMax(maxR, x + qRound(item->width()));
        maxB = qMax(maxB, y + qRound(item->height()));
    }
    // From here minX == aw means no empty space at the left, and minY == ah
    // none at the top.
    if (minX == 0)
        minX = aw;
    if (maxR == aw)
        maxR = 0;
    if (minY == 0)
        minY = ah;
    if (maxB == ah)
        maxB = 0;

    // Grow to take in windows that reach past the edge.
    if (maxR > rw && minX == aw)
        setWidth(maxR + 20);
    if (maxB > rh && minY == ah)
        setHeight(maxB + 20);

    if (windows.isEmpty()) {
        setWidth(rw - 20);
        setHeight(rh - 20);
    }

    // Take the empty space in front of the windows out, then trim what is
    // left over behind them.
    if (minX < aw - maxR && aw > rw && minX > 0) {
        for (QQuickItem *item : qAsConst(windows))
            item->setProperty("x", qRound(item->x()) - minX);
        aw -= minX;
        setWidth(aw < rw ? rw - 20 : aw);
    }
    if (aw - maxR > 0 && aw > rw && minX > aw - maxR)
        setWidth(maxR < rw ? rw - 20 : maxR);

    if (minY < ah - maxB && ah > rh && minY > 0) {
        for (QQuickItem *item : qAsConst(windows))
            item->setProperty("y", qRound(item->y()) - minY);
        ah -= minY;
        setHeight(ah < rh ? rh - 20 : ah);
    }
    if (ah - maxB > 0 && ah > rh && minY > ah - maxB)
        setHeight(maxB < rh ? rh - 20 : maxB);
}

// --- The screener in the tab -------------------------------------------------

namespace {
const QString SCREENER_TITLE = QStringLiteral("Screener+");
const QString FILTER_BUILDER_FILE = QStringLiteral("FilterBuilder.qml");
const QString FILTER_RESULT_FILE = QStringLiteral("FilterResult.qml");
const QString BUILDER_OBJECT = QStringLiteral("builder");
const QString RESULT_VIEW_OBJECT = QStringLiteral("liveDataModel");

// The result of a QML function as a list of texts, whether the engine
// handed it over as a list or as a script value.
QStringList stringsOf(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QJSValue>())
        return value.value<QJSValue>().toVariant().toStringList();
    return value.toStringList();
}
}

void CentralWidget::connectCustomScannerButton()
{
    connect(ui.customScannerButton, &QToolButton::clicked, this, [this] {
        if (ui.customScannerButton->isChecked())
            addFilterBuilder(true, 0, 0, 960, 570, QString());
        else
            subwindowCloseEvent(WorkspaceConstants::FILTER_BUILDER_WIDGET);
        QMetaObject::invokeMethod(this, "updateHintLabel", Qt::QueuedConnection);
    });
}

void CentralWidget::addFilterResult(bool load, int posX, int posY, int width, int height)
{
    using WorkspaceConstants::FILTER_RESULT_WIDGET;
    if (!load) {
        m_filterResultModel.setSortingColumnKey(m_filterResultModel.getDefaultSortingColumn());
        m_filterResultModel.setSortingOrder(
            static_cast<LiveDataModel::SortingOrder>(m_filterResultModel.getDefaultSortingOrder()));
        m_filterResultModel.setFieldsToShow(m_filterResultModel.getDefaultFields());
        m_secondaryFilterData.setFieldValuesFromDefault();
        m_filterResultModel.setSecondaryFilterCondition(m_secondaryFilterData.createFilterString());
    }
    if (QQuickItem *item =
            openSubWindow(FILTER_RESULT_WIDGET, FILTER_RESULT_FILE, posX, posY, 775, 200, width, height)) {
        for (const char *line : {"resizeLine", "resizeLineMA"}) {
            if (auto *handle = item->findChild<QQuickItem *>(QLatin1String(line)))
                handle->setCursor(Qt::SizeVerCursor);
        }
        if (QObject *view = findInMdiArea(RESULT_VIEW_OBJECT)) {
            showResultSettings(view);
            view->setProperty("savingAllowed", true);
        }
    }
    restoreState(load);
}

void CentralWidget::showResultSettings(QObject *view)
{
    // The sort order is read first: naming the column may turn it.
    const QString sortColumn =
        SimpleListingFieldEnum::getFieldName(m_filterResultModel.sortingColumnKey().toInt() - 256, 0);
    const bool ascending = m_filterResultModel.sortingOrder() == LiveDataModel::Ascending;
    const QVector<QString> fields = m_filterResultModel.getShownFields();
    for (const QString &field : fields)
        QMetaObject::invokeMethod(view, "restoreFilterResultColumns", Q_ARG(QVariant, field));
    QMetaObject::invokeMethod(view, "setSortingColumn", Q_ARG(QVariant, sortColumn));
    QMetaObject::invokeMethod(view, "setSortingOrder", Q_ARG(QVariant, ascending));
}

QObject *CentralWidget::filterBuilderObject() const
{
    QObject *item = findInMdiArea(WorkspaceConstants::FILTER_BUILDER_WIDGET);
    return item ? item->findChild<QObject *>(BUILDER_OBJECT) : nullptr;
}

void CentralWidget::showScreenerTitle(const QString &title)
{
    if (m_undocked)
        setWindowTitle(title);
    else if (m_mainWindow)
        m_mainWindow->setTabText(title);
    ui.mainwindowTabName->setText(title);
}

void CentralWidget::addFilterBuilder(bool load, int posX, int posY, int width, int height, QString condition)
{
    using WorkspaceConstants::FILTER_BUILDER_WIDGET;
    if (findInMdiArea(FILTER_BUILDER_WIDGET))
        return;
    openSubWindow(FILTER_BUILDER_WIDGET, FILTER_BUILDER_FILE, posX, posY, 960, 570, width, height);
    restoreState(load);

    QObject *builder = filterBuilderObject();
    if (builder) {
        FilterBuilderModel *model = &m_filterBuilderModel;
        connect(builder, SIGNAL(removeCondition(int)), model, SLOT(removeFilterCondition(int)));
        connect(builder, SIGNAL(addCondition(QString)), model, SLOT(addFilterCondition(QString)));
        connect(builder, SIGNAL(addPropertyCondition(QString, QString)), model,
                SLOT(addFilterConditionProperty(QString, QString)));
        connect(builder, SIGNAL(changeOperator(int, int)), model, SLOT(changeFilterConditionOperator(int, int)));
        connect(builder, SIGNAL(changeValue(int, double)), model, SLOT(changeFilterConditionValue(int, double)));
        connect(builder, SIGNAL(changeCompareType(int, bool)), model,
                SLOT(changeFilterConditionCompareType(int, bool)));
        connect(builder, SIGNAL(changeNextOperation(int, int)), model, SLOT(changeFilterNextOperation(int, int)));
        connect(builder, SIGNAL(addComparativeAnalytic(int, QString)), model,
                SLOT(addComparativeAnalytic(int, QString)));
        connect(builder, SIGNAL(clearComparativeAnalyticProperties(int)), model, SLOT(clearAnalyticProperties(int)));
        connect(builder, SIGNAL(addComparativeAnalyticProperty(int, QString, QString)), model,
                SLOT(addComparativeAnalyticProperty(int, QString, QString)));
        connect(builder, SIGNAL(changeAnalyticByValueOf(int, double)), model,
                SLOT(changeAnalyticByValueOf(int, double)));
        connect(builder, SIGNAL(changeAnalyticMultiplier(int, QString)), model,
                SLOT(changeAnalyticMultiplier(int, QString)));
        connect(builder, SIGNAL(changeAnalyticMoreLess(int, QString)), model,
                SLOT(changeAnalyticMoreLess(int, QString)));
        connect(builder, SIGNAL(changeAnalyticGroup(int, int)), model, SLOT(changeAnalyticGroup(int, int)));
        connect(builder, SIGNAL(enableByValueOf(int, bool)), model, SLOT(enableAnalyticByValueOf(int, bool)));
        connect(builder, SIGNAL(exportFilter(QUrl)), this, SLOT(exportFilter(QUrl)));
        connect(builder, SIGNAL(importFilter(QUrl)), this, SLOT(importFilter(QUrl)));
        connect(builder, SIGNAL(runFilter(QString, QString)), this, SLOT(runFilter(QString, QString)));
        connect(builder, SIGNAL(saveFilters()), this, SLOT(saveFilters()));
        connect(builder, SIGNAL(closed()), this, SLOT(onFilterBuilderClosed()));
    }

    showScreenerTitle(SCREENER_TITLE);

    if (builder) {
        Utilities::checkSaveLocation();
        Utilities::moveToNewLocation(QStringLiteral("filters.xml"));
        const QList<ScreenerFiltersFile::Entry> saved =
            ScreenerFiltersFile::load(ScreenerFiltersFile::path(), m_filterBuilderModel);
        for (const ScreenerFiltersFile::Entry &entry : saved) {
            QMetaObject::invokeMethod(builder, "addFilter", Q_ARG(QVariant, entry.title), Q_ARG(QVariant, entry.xml),
                                      Q_ARG(QVariant, false));
        }
        QMetaObject::invokeMethod(builder, "loadFilter", Q_ARG(QVariant, condition));
    }
}

void CentralWidget::onFilterBuilderClosed()
{
    if (m_closing)
        return;
    showScreenerTitle(m_tabTitle);
}

void CentralWidget::saveFilters()
{
    QObject *builder = filterBuilderObject();
    if (!builder)
        return;
    QVariant strings;
    QMetaObject::invokeMethod(builder, "getFilterStrings", Q_RETURN_ARG(QVariant, strings));
    ScreenerFiltersFile::save(ScreenerFiltersFile::path(), stringsOf(strings));
}

void CentralWidget::exportFilter(QUrl fileUrl)
{
    ScreenerFiltersFile::exportFilter(fileUrl.toLocalFile(), m_filterBuilderModel.getFilterConditionXML());
}

void CentralWidget::importFilter(QUrl fileUrl)
{
    QString xml;
    if (ScreenerFiltersFile::importFilter(fileUrl.toLocalFile(), &xml))
        m_filterBuilderModel.loadConditionsFromXML(xml);
}

void CentralWidget::runFilter(QString filterName, QString filter, bool forceReRun, int posX, int posY, int width,
                              int height)
{
    Q_UNUSED(forceReRun)
    const FilterRun run{filterName, filter, posX, posY, width, height};
    // Waiting for the result's lock runs the event loop, which can ask for
    // another run: it waits until this one is done, and only the newest of
    // those runs.
    if (m_filterRunning) {
        m_heldFilterRun = run;
        return;
    }
    m_filterRunning = true;
    runFilterNow(run);
    while (m_heldFilterRun) {
        const FilterRun held = *m_heldFilterRun;
        m_heldFilterRun.reset();
        runFilterNow(held);
    }
    m_filterRunning = false;
}

void CentralWidget::runFilterNow(const FilterRun &run)
{
    m_filterText = run.filter;
    m_filterResultModel.clearLiveDataModel();
    emit m_filterResultModel.clearLog();
    if (!m_filterResultModel.setFilterCondition(run.filter,
                                                m_mainWindow ? m_mainWindow->getWatchlistController() : nullptr))
        return;

    // Nothing is held here: the wait runs the event loop.
    m_filterResultModel.tryActiveLock();
    ListingDatastore *store = m_provider->listingDatastore();
    for (auto it = store->begin(ListingDatastore::Today); it != store->end(ListingDatastore::Today); ++it) {
        QString symbol;
        {
            // Released before the offer, which reads the same listing again
            // while the processor may be waiting to write it.
            StoreReadLocker locker(it->getLock());
            symbol = it->getSimpleField(SimpleListingFieldEnum::eSymbol).toString();
        }
        m_filterResultModel.addListing(symbol);
    }
    m_filterResultModel.unlock();

    QObject *area = findInMdiArea(QStringLiteral("mdiArea"));
    if (QObject *results = area ? area->findChild<QObject *>(WorkspaceConstants::FILTER_RESULT_WIDGET) : nullptr)
        QMetaObject::invokeMethod(results, "bringToFront");
    else
        addFilterResult(false, run.posX, run.posY, run.width, run.height);
    m_filterResultModel.setFilterResultName(run.name);

    if (QObject *view = findInMdiArea(RESULT_VIEW_OBJECT)) {
        // A fresh run fills the whole table at once: no flashes for it.
        QMetaObject::invokeMethod(view, "coloringDisabled");
        QTimer::singleShot(500, this, [this] {
            if (QObject *later = findInMdiArea(RESULT_VIEW_OBJECT))
                QMetaObject::invokeMethod(later, "coloringEnabled");
        });
    }
    QMetaObject::invokeMethod(this, "updateHintLabel", Qt::QueuedConnection);
}

// --- Full View layout menu, screener presets, default page --------------------------

void CentralWidget::onTotalViewContextMenuRequested(const QPoint &pos)
{
    auto *menu = new QMenu(tr("Layout"), this);
    menu->setStyleSheet(MENU_STYLE_SHEET);
    // Each request builds its own menu; it goes once it has closed and its
    // choice has run.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    const QString key = Profile::instance()->getProfileUsername() + QLatin1Char('/')
                        + WorkspaceConstants::TOTAL_VIEW_LAYOUT_KEY;
    if (getOpenedWidgetsCount() > 0) {
        QAction *save = menu->addAction(tr("Save current view as default"));
        connect(save, &QAction::triggered, this, [this, key] {
            const QByteArray json = QJsonDocument(collectWidgetsGeom()).toJson(QJsonDocument::Compact);
            m_settings->setValue(key, QString::fromUtf8(json));
        });
    }
    QAction *reset = menu->addAction(tr("Reset default"));
    connect(reset, &QAction::triggered, this, [this, key] {
        m_settings->setValue(key, QVariant());
        addFullMontageView(true);
    });
    menu->popup(ui.fullViewButton->mapToGlobal(pos));
}

QJsonObject CentralWidget::collectWidgetsGeom() const
{
    using namespace WorkspaceConstants;
    QJsonObject layout;
    for (const QString &kind : WIDGET_KINDS) {
        QJsonObject entry{{LAYOUT_VISIBLE_KEY, false}};
        const QObject *item = findInMdiArea(kind);
        if (item && item->property("visible").toBool()) {
            const QRectF rect(item->property("x").toReal(), item->property("y").toReal(),
                              item->property("width").toReal(), item->property("height").toReal());
            entry.insert(LAYOUT_GEOMETRY_KEY, Utilities::toJson(rect));
            entry.insert(LAYOUT_VISIBLE_KEY, true);
            entry.insert(LAYOUT_Z_KEY, item->property("z").toReal());
        }
        layout.insert(kind, entry);
    }
    return layout;
}

void CentralWidget::createScreenerPresetsMenu()
{
    auto *root = new QMenu(ScreenerPresets::ROOT_TITLE, this);
    const QList<ScreenerPresets::Group> groups =
        ScreenerPresets::build(m_filterBuilderModel.getAllSectors(), m_filterBuilderModel.getAllStockTypes());
    for (const ScreenerPresets::Group &group : groups) {
        auto *menu = new QMenu(group.title, root);
        menu->setIcon(QIcon(group.iconFile));
        root->addMenu(menu);
        for (const ScreenerPresets::Entry &entry : group.entries) {
            auto *action = new QAction(entry.text, root);
            menu->addAction(action);
            connect(action, &QAction::triggered, this, [this, entry] {
                runFilter(entry.resultName(), entry.xml, false, 90, 10, 860, 460);
            });
        }
    }
    root->setStyleSheet(ScreenerPresets::MENU_STYLE_SHEET);
    ui.scansButton->setMenu(root);
}

void CentralWidget::createDefaultPage()
{
    DefaultPage::writeDefaults(*m_defaultPage);
}

void CentralWidget::loadDefaultPage()
{
    using namespace WorkspaceConstants;
    const QList<DefaultPage::Entry> entries = DefaultPage::read(*m_defaultPage);
    for (const DefaultPage::Entry &e : entries) {
        // A new tab does not join the chat room on its own: the chat opens
        // from its button only.
        if (e.kind == CHAT_WIDGET)
            continue;
        if (e.kind == NEWS_WIDGET)
            addLiveNews(false, e.x, e.y, e.width, e.height);
        else if (e.kind == CALENDAR_WIDGET)
            addCalendar(false, e.x, e.y, e.width, e.height);
        else if (e.kind == CHART_WIDGET)
            addCharts(false, e.x, e.y, e.width, e.height, 0, 5, 1);
        else if (e.kind == TIME_SALE_WIDGET)
            addTimeSale(false, e.x, e.y, e.width, e.height);
        else if (e.kind == FILTER_RESULT_WIDGET)
            addFilterResult(false, e.x, e.y, e.width, e.height);
        else if (e.kind == BOOK_SUMMARY_WIDGET)
            addBookSummary(false, e.x, e.y, e.width, e.height);
        else if (e.kind == FILTER_BUILDER_WIDGET)
            addFilterBuilder(false, e.x, e.y, e.width, e.height, QString());
    }
}

void CentralWidget::saveDefaultPage()
{
    // The sub-windows are the items under "mdiArea" named by their kind id;
    // a closed chart is only hidden and is not part of the page.
    QList<QPair<QString, QRectF>> subWindows;
    if (auto *area = qobject_cast<QQuickItem *>(findInMdiArea(QStringLiteral("mdiArea")))) {
        const QList<QQuickItem *> items = area->childItems();
        for (const QQuickItem *item : items) {
            if (!WorkspaceConstants::WIDGET_KINDS.contains(item->objectName()) || !item->isVisible())
                continue;
            subWindows.append({item->objectName(), QRectF(item->x(), item->y(), item->width(), item->height())});
        }
    }
    DefaultPage::write(*m_defaultPage, subWindows);
}

void CentralWidget::saveState()
{
    emit serializePropertyChanged();
}
