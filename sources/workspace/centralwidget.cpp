/*
 * Runs one workspace tab: a header form above a QML area of sub-windows, both following a single
 * listing. The work is spread over helpers for the header, screener, listing models, chart and
 * sub-windows, which share the area holder and the settings; this class wires them together and
 * decides the order in which they change. A typed symbol, a colour link and a stored symbol that
 * becomes known late all reach setListingId(), which moves the subscription, the header, the chart
 * and the models and then announces the change. Trades come from the provider and are filtered
 * before they reach the header. The tab's layout is written to and read from the workspace XML,
 * and serializePropertyChanged tells listeners that there is something new to save.
 */
#include "centralwidget.h"

#include "chartcompanions.h"
#include "colorlinkmenu.h"
#include "defaultpage.h"
#include "framehold.h"
#include "fullviewlayout.h"
#include "tabchatrelays.h"
#include "tabheader.h"
#include "tablistingmodels.h"
#include "tabqmlview.h"
#include "tabscreener.h"
#include "tabsearchkeys.h"
#include "tabsubwindows.h"
#include "workspaceconstants.h"

#include <basicsmodel.h>
#include <chartcontroller.h>
#include <chartwidget.h>
#include <companyprofilemodel.h>
#include <eventsmodel.h>
#include <keystatisticsmodel.h>
#include <level2displaywidget.h>
#include <listingdatastore.h>
#include <mainwindowbase.h>
#include <marketdataprovider.h>
#include <messagepresenter.h>
#include <profile.h>
#include <qmlobjects.h>
#include <relatedstocksmodel.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <uiconstants.h>
#include <utilities.h>

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QToolButton>

namespace {
const QString MDI_AREA_COMPONENT = QStringLiteral("mdi_area");
const QString SCREENER_TITLE = QStringLiteral("Screener+");
}

// The order of construction matters: the helpers take raw pointers to the area holder, header,
// context, settings and to each other, so each one is built after whatever it is handed. A new
// helper has to go below its last argument and needs a place in the destructor's order too.
CentralWidget::CentralWidget(MarketDataProvider *provider, ListingId listingId, quint64 id, QWidget *parent,
                             bool restoring, QString title, QString linkColor)
    : QWidget(parent)
    , m_provider(provider)
    , m_listingId(listingId)
    , m_id(id)
    , m_tabTitle(std::move(title))
    , m_linkColor(std::move(linkColor))
{
    // Null when the parent is not a MainWindowBase, so calls on it here are made only after a
    // check.
    m_mainWindow = qobject_cast<MainWindowBase *>(parent);

    ui.setupUi(this);
    // Company names come from the feed.
    ui.mainwindowHintLabel->setTextFormat(Qt::PlainText);
    ui.chatButton->hide();
    ui.newsStreamButton->hide();
    m_header = new TabHeader(ui, this, provider->listingDatastore());
    m_header->setListing(m_listingId);
    m_header->updateFontSizes();
    m_header->setTabName(NEW_TAB_TITLE);

    m_screener = std::make_unique<TabScreener>(provider, m_mainWindow, &m_mdi, this);
    m_models = std::make_unique<TabListingModels>(provider, m_mainWindow, m_listingId, this);
    connect(this, &CentralWidget::dayTimeFormatChanged, m_models.get(), &TabListingModels::onDayTimeFormatChanged);
    TabChatRelays::wire(this, m_models->chat(), m_models->newsChat());
    // A symbol clicked in the tab's chat comes into the tab as a typed one.
    connect(this, &CentralWidget::addSymbolChatRequested, this,
            [this](const QString &symbol) { applySymbolText(symbol, false); });

    connect(ui.mainwindowUndock, &QToolButton::clicked, this, &CentralWidget::undock);
    m_screener->buildPresetsMenu(ui.scansButton);

    m_settings = new Settings(Utilities::getMainSettingsFilePath(), this);

    m_quickWidget = TabQmlView::createView(m_mainWindow ? m_mainWindow->getEngine() : nullptr, this);
    ui.verticalLayout->addWidget(m_quickWidget);
    m_frameHold = new FrameHold(m_quickWidget, this);

    m_qmlContext = new QQmlContext(m_quickWidget->engine(), this);
    if (QQuickItem *area = TabQmlView::createArea(
            m_mainWindow ? m_mainWindow->getComponent(MDI_AREA_COMPONENT) : nullptr, m_qmlContext, m_quickWidget)) {
        m_mdi.setItem(area);
        // QQuickItem has no keyPressed signal in C++; the area's QML declares it, so only the
        // string form of connect can reach it. A mismatch in the name or argument shows up as a
        // warning at run time, not as a compile error.
        connect(area, SIGNAL(keyPressed(int)), this, SLOT(onMDIAreaKeyPressed(int)));
    }

    m_chart = std::make_unique<ChartCompanions>(provider, m_mainWindow, &m_mdi, m_header, m_qmlContext, m_settings,
                                                this);
    m_chart->setListing(m_listingId);
    connect(m_chart.get(), &ChartCompanions::toolColorChanged, this, &CentralWidget::toolColorChanged);
    connect(m_chart.get(), &ChartCompanions::closeLoaded, this, &CentralWidget::onChartLoaded);
    connect(m_chart.get(), &ChartCompanions::viewChanged, this, &CentralWidget::serializePropertyChanged);
    connect(this, &CentralWidget::dayTimeFormatChanged, m_chart.get(), &ChartCompanions::dayTimeFormatChanged);
    connect(this, &CentralWidget::themeChanged, m_chart.get(), &ChartCompanions::themeChanged);

    // The context hands these objects to QML as plain pointers. That is why the destructor removes
    // the area, with the bindings that read them, before it lets the models and the screener go.
    TabQmlView::publish(m_qmlContext, this, m_provider, m_mainWindow, m_settings, &m_widgetData, m_screener.get(),
                        m_models.get());
    TabQmlView::publishLinkColor(m_qmlContext, m_linkColor);
    connect(&m_widgetData, SIGNAL(widgetClosed(QVariant)), this, SLOT(onWidgetClosed(QVariant)));

    Utilities::moveToNewLocation(DefaultPage::FILE_NAME);
    const QString defaultPagePath = Utilities::getSaveLocation() + QDir::separator() + DefaultPage::FILE_NAME;
    // Asked before the file is created below, because afterwards the answer would be yes in either
    // case. The same flag decides further down whether the default page still has to be written.
    const bool defaultPageExists = QFile::exists(defaultPagePath);
    // Owner-only like every file of the save folder: made so before the
    // first write, whose atomic rewrite keeps the mode of the file it
    // replaces; a file an older copy wrote open to others is closed.
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    // A file with mode rw-r--r-- has bits outside ownerOnly and is cut down to rw-------; one that
    // is already rw------- is left untouched. The mask can only take rights away, so a read-only
    // file stays read-only.
    const QFile::Permissions mode = QFileInfo(defaultPagePath).permissions();
    if (!defaultPageExists)
        Utilities::createPrivateFile(defaultPagePath);
    else if (mode & ~ownerOnly)
        QFile::setPermissions(defaultPagePath, mode & ownerOnly);
    m_defaultPage = new QSettings(defaultPagePath, QSettings::IniFormat);

    m_subWindows = new TabSubWindows(ui, &m_mdi, m_models.get(), m_chart.get(), m_screener.get(), m_settings,
                                     m_defaultPage, this);
    connect(m_subWindows, &TabSubWindows::added, this, &CentralWidget::restoreState);
    connect(m_subWindows, &TabSubWindows::augurOpenedWithoutListing, this,
            [this] { changeWindowName(QStringLiteral("Augur"), true); });
    // The hint is queued rather than updated at once, so it is worked out from the event loop,
    // after the sub-window's closing or arranging has run to its end. A call still waiting when
    // the tab is destroyed is dropped by Qt.
    const auto changed = [this] {
        QMetaObject::invokeMethod(this, "updateHintLabel", Qt::QueuedConnection);
        emit serializePropertyChanged();
    };
    connect(m_subWindows, &TabSubWindows::closed, this, changed);
    connect(m_subWindows, &TabSubWindows::arranged, this, changed);
    connect(m_subWindows, &TabSubWindows::connectToChatRoom, this, &CentralWidget::connectToChatRoom);
    connect(m_subWindows, &TabSubWindows::chatRoomClosed, this, &CentralWidget::chatRoomClosed);
    connect(m_subWindows, &TabSubWindows::hintChanged, this,
            [this] { QMetaObject::invokeMethod(this, "updateHintLabel", Qt::QueuedConnection); });
    m_subWindows->connectButtons();
    if (!defaultPageExists)
        createDefaultPage();

    connect(m_screener.get(), &TabScreener::subWindowAdded, this, &CentralWidget::restoreState);
    connect(m_screener.get(), &TabScreener::screenerTitleWanted, this, &CentralWidget::showScreenerTitle);
    connect(m_screener.get(), &TabScreener::resultChanged, this, &CentralWidget::serializePropertyChanged);
    connect(m_screener.get(), &TabScreener::hintChanged, this,
            [this] { QMetaObject::invokeMethod(this, "updateHintLabel", Qt::QueuedConnection); });

    // A restored tab does not load the default page, since its sub-windows come from the workspace
    // through restoreFromNode(). The name is empty while the tab has no listing.
    if (restoring) {
        m_header->setTabName(getSymbolName());
    } else {
        emit serializePropertyChanged();
        loadDefaultPage();
    }

    connect(ui.mainwindowDock, SIGNAL(clicked()), this, SLOT(dockTab()));
    ui.mainwindowDock->hide();

    m_header->createTabButton();
    connect(m_header, &TabHeader::closeRequested, this, &CentralWidget::closeTab);
    m_header->createCollapseStrip();

    connect(&m_widgetData, &CentralWidgetData::propertyChanged, this, &CentralWidget::serializePropertyChanged);

    // Pairs with the call that passes true for the same listing, made by setListingId() when the
    // tab moves on or by the destructor. Each new path that changes m_listingId has to keep that
    // pairing.
    if (!m_listingId.isNull())
        m_provider->subscribeSymbol(m_listingId, false, false);
    m_header->loadPriceData();
    m_header->loadListingInfo();

    connect(provider, &MarketDataProvider::tradeOccurred, this, &CentralWidget::onTradeOccured);
    connect(m_screener->resultModel(), &LiveDataModel::saveFilterResultWidgetState, this,
            &CentralWidget::serializePropertyChanged);
    connect(this, &CentralWidget::themeChanged, this, &CentralWidget::onThemeChanged);

    resizeHeaderButtons();
    if (m_mainWindow)
        m_screener->syncDay(m_mainWindow->isPrevDayChecked());

    m_header->reservePriceRoom();
    createColorLinkMenu();
    updateControlsVisibility();

    connect(ui.fullViewButton, SIGNAL(customContextMenuRequested(const QPoint &)), this,
            SLOT(onTotalViewContextMenuRequested(const QPoint &)));
}

CentralWidget::~CentralWidget()
{
    // The form goes with the widget, before the header does.
    m_header->releaseForm();
    // Without a parent the tab is a window of its own; the id tells the receiver which one is
    // going, as the object itself is already half destroyed.
    if (!parentWidget())
        emit detachedWidgetClose(m_id);
    if (!m_listingId.isNull())
        m_provider->subscribeSymbol(m_listingId, true, false);

    // A builder going with the tab must not retitle a window that may be
    // going too.
    if (QObject *builder = m_screener->builderObject())
        builder->disconnect(this);
    // The sub-windows go before the models their bindings read.
    delete m_mdi.item();
    // The screener, chart and sub-window helpers hold a pointer to m_mdi, so it is emptied at once
    // and whatever they do during the rest of the teardown finds no area instead of a deleted one.
    m_mdi.setItem(nullptr);
    m_models.reset();
    delete m_settings;
    m_settings = nullptr;
    // Created without a parent, so nothing else would delete it.
    delete m_defaultPage;
    m_chart.reset();
    // Goes after the area, whose items were created in this context and evaluate their bindings
    // through it.
    delete m_qmlContext;
    m_screener.reset();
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

// A tab with a listing shows a name in its header only if validSymbolName() accepts it, while an
// empty tab shows any text. The signals go out even when the header kept its old name.
void CentralWidget::changeWindowName(const QString &name, bool announce)
{
    if (m_listingId.isNull() || m_provider->listingDatastore()->validSymbolName(name))
        m_header->setTabName(name);
    if (announce)
        emit titleChanged(name);
    emit serializePropertyChanged();
}

void CentralWidget::tabCloseComponents()
{
    // The sub-windows are the children of "mdiArea"; the MDI area item's
    // own children are its scrolling surface.
    if (QObject *area = m_mdi.surface()) {
        // A copy of the list: destroying a child takes it out of its parent's own list, which must
        // not shift under the loop.
        const QList<QObject *> children = area->children();
        for (QObject *child : children)
            QmlObjects::destroy(child);
    }
    emit serializePropertyChanged();
}

void CentralWidget::keyPressEvent(QKeyEvent *event)
{
    // Only search keys are passed on through keyPressed. Accepting the event keeps such a key from
    // travelling on to the parent widget as well; the other keys get the default handling.
    if (!TabSearchKeys::forSearch(event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    emit keyPressed(event->key());
}

void CentralWidget::takeKeyboardFocus()
{
    // The tab itself, not an item of its view: a view's items take the keys
    // only while its window is active, and a pop-up (the search's list of
    // symbols, on Return) may still have them at this point.
    setFocus(Qt::OtherFocusReason);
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

void CentralWidget::undock()
{
    m_header->dropTabButton();
    // The flag and the header's state are set before undockTab goes out, so a receiver that calls
    // back into the tab, through changeTabLabel() for instance, already finds it undocked.
    m_undocked = true;
    m_header->setUndocked(true);
    emit undockTab();
    ui.mainwindowUndock->hide();
    ui.mainwindowDock->show();
}

void CentralWidget::dockTab()
{
    // The tab button exists again before attachTab() puts the tab back on the bar. The flag is
    // cleared only afterwards, so changeTabLabel() still ignores calls that arrive while the tab
    // is being attached.
    m_header->createTabButton();
    if (m_mainWindow)
        m_mainWindow->attachTab(this);
    m_undocked = false;
    m_header->setUndocked(false);
    ui.mainwindowUndock->show();
    ui.mainwindowDock->hide();
}

void CentralWidget::closeTab()
{
    // Both marks are set before the signal, because a directly connected receiver may begin taking
    // the tab down inside the emit. Keep the emit last.
    m_closing = true;
    m_screener->setClosing();
    emit tabClose();
}

// --- Header ------------------------------------------------------------------

void CentralWidget::updateControlsVisibility()
{
    m_header->applyButtonsVisibility();
    QMetaObject::invokeMethod(this, "updateHintLabel", Qt::QueuedConnection);
}

// Invoked by its name as a string from several places, so it has to stay a slot or invokable, and
// a rename has to be made in those strings too. A tab with a listing keeps its header text; the
// screener's hint is for empty tabs.
void CentralWidget::updateHintLabel()
{
    if (m_listingId.isNull())
        m_header->setHint(m_screener->hint());
}

void CentralWidget::changeTabLabel(ListingId listingId, QList<int> fields, QList<QVariant> values)
{
    if (!m_undocked)
        m_header->changeTabLabel(listingId, fields, values);
}

void CentralWidget::bringToFront()
{
    // The sender names the target: its objectName is looked up among the sub-windows, so a button
    // must carry the same name as the window it raises. Outside a signal there is no sender and
    // nothing happens.
    const QObject *origin = sender();
    if (!origin)
        return;
    if (QObject *item = findInMdiArea(origin->objectName()))
        QMetaObject::invokeMethod(item, "bringToFront", Qt::AutoConnection);
}

// --- Colour links and symbol following ---------------------------------------

void CentralWidget::createColorLinkMenu()
{
    auto *menu = new ColorLinkMenu(ui.mainwindowLinkButton, this);
    // The workspace file takes the colour at its next save; no listing
    // changes.
    connect(menu, &ColorLinkMenu::colorChosen, this, [this](const QString &color) {
        m_linkColor = color;
        TabQmlView::publishLinkColor(m_qmlContext, m_linkColor);
    });
    menu->build(m_linkColor);
}

void CentralWidget::onSymbolChangedInSomeTab(const QString &linkedColor, const ListingId &listing)
{
    // The test for the unlinked value comes on top of the colour comparison because two unlinked
    // tabs hold equal values and would otherwise follow each other. A tab titled "augur", in any
    // case, stays as it is even when its colour matches.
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
    // Runs at each symbolsUpdated until the store knows the symbol. A tab that got a listing some
    // other way in the meantime is left alone.
    if (m_storedSymbol.isEmpty() || !m_listingId.isNull())
        return;
    const ListingId listing = m_provider->listingDatastore()->getListingId(m_storedSymbol, false);
    if (listing.isNull())
        return;
    // Copied first, because setListingId() clears m_storedSymbol and the name is still needed
    // after it.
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
    // Three outcomes: a valid symbol with a listing is announced, and the constructor's connection
    // applies it to this tab; a valid one without a listing is dropped silently; anything else
    // brings up the message.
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

// The old listing's subscription ends while m_listingId still names it, then the frame is held,
// and only then do the header, chart and models move over. Callers set the tab's name and title
// themselves afterwards.
void CentralWidget::setListingId(const ListingId &listing)
{
    // A real listing replaces the symbol the tab was waiting for. Left in place, the symbol could
    // be saved again or looked up later, should the tab ever become empty.
    if (!listing.isNull())
        m_storedSymbol.clear();
    if (!m_listingId.isNull())
        m_provider->subscribeSymbol(m_listingId, true, false);
    m_chart->clearIndicators();

    // Taken before the switch, so that the models learn which views are open and the hold below
    // knows whether it has to wait for the basics.
    TabListingModels::OpenViews open;
    open.timeSale = findInMdiArea(WorkspaceConstants::TIME_SALE_WIDGET) != nullptr;
    open.basics = findInMdiArea(WorkspaceConstants::BASICS_WIDGET) != nullptr;
    // The switch and the replies that fill the open views draw in one
    // frame: the chart's history, and the basics' profile and statistics.
    // Replies of other views draw as they come. The header and the tab bar
    // name the new listing in that same frame, never one frame ahead of the
    // views over the old listing's.
    const bool chartShown = m_chart->chartObject() != nullptr;
    // The function answers whether the held frame may be drawn. It keeps only the two flags from
    // the moment of the switch and fetches the chart and models anew each time, so a chart closed
    // during the wait is simply no longer waited for.
    m_frameHold->hold(
        [this, chartShown, basics = open.basics] {
            if (chartShown) {
                const ChartWidget *chart = m_chart->chartObject();
                // isLoading() alone is not enough: until requestHistory() has run, the chart may
                // be idle and still on the old listing. Comparing with the member, not a copy,
                // also makes a hold follow a second switch made during the wait.
                if (chart && (chart->isLoading() || chart->getListingId() != m_listingId))
                    return false;
            }
            if (basics) {
                const CompanyProfileModel *profile = m_models->companyProfile();
                if (profile && profile->awaitingReply())
                    return false;
                for (const KeyStatisticsModel *statistics :
                     {m_models->keyStatisticsLeft(), m_models->keyStatisticsRight()}) {
                    if (statistics && statistics->awaitingReply())
                        return false;
                }
            }
            return true;
        },
        m_header->listingWidgets());

    m_listingId = listing;
    // Back to 0, or a first trade of the new listing that is older than the last one of the
    // previous listing would be dropped. Zero also lets onChartLoaded() show the chart's close
    // until a trade comes in.
    m_lastTradeTime = 0;
    m_header->setListing(listing);
    m_chart->setListing(listing);

    m_header->showTabPrice();
    m_header->loadPriceData();
    m_header->loadListingInfo();
    m_header->reservePriceRoom();

    m_provider->subscribeSymbol(m_listingId, false, false);
    m_chart->requestHistory();

    m_models->setListing(m_listingId, open);
    m_chart->followListing(m_models->news(), m_models->events());

    // Has to follow the assignment of m_listingId, which onSymbolChangedInSomeTab() compares with
    // the announced listing.
    emit symbolChanged(m_linkColor, m_listingId);
    emit serializePropertyChanged();
    updateControlsVisibility();
}

// --- Live price ------------------------------------------------------------------

void CentralWidget::onTradeOccured(ListingId listingId, float price, int volume, qlonglong ts)
{
    // The chart filters by listing itself.
    m_chart->chartTrade(listingId, price, volume, ts);
    // With a last time of 1000, a trade at 999 is dropped, while another at 1000 still counts,
    // since several trades can share a timestamp. The chart has been given the late trade already.
    if (listingId != m_listingId || m_lastTradeTime > ts)
        return;
    m_chart->indicatorTrade(listingId, price, volume, ts);
    m_lastTradeTime = ts;

    const ListingDatastore *store = m_provider->listingDatastore();
    float reference =
        store->getValue(m_listingId, SimpleListingFieldEnum::ePrevDayClose, ListingDatastore::Today).toFloat();
    // qFuzzyCompare() is relative and of no use against 0, so both sides are shifted by 1. A
    // previous close of 0 compares 1 with 1 and falls back to the day's open; 12.5 compares 13.5
    // with 1 and stays.
    if (qFuzzyCompare(1 + reference, 1.0f))
        reference = store->getValue(m_listingId, SimpleListingFieldEnum::eDayOpen, ListingDatastore::Today).toFloat();
    m_header->showTrade(price, reference);
}

void CentralWidget::onChartLoaded()
{
    ChartWidget *chart = m_chart->chartObject();
    // A live trade is newer than the history, so the chart's close is shown only while no trade
    // has been taken. The check for an empty stream guards back(), which is undefined on an empty
    // container.
    if (m_lastTradeTime != 0 || !chart || chart->closeStream().empty())
        return;
    m_header->showChartClose(chart->closeStream().back());
}

// --- Sub-window kinds ------------------------------------------------------------

void CentralWidget::restoreState(bool load)
{
    // With load set, the sub-window's arrival is not reported as a change to save; the state shown
    // is refreshed in both cases.
    if (!load)
        emit serializePropertyChanged();
    m_widgetData.refreshState();
}

void CentralWidget::onEventAdded(const ListingId &listingId, const QString &message)
{
    // The event is stamped with the time it arrives here, not with a time of its own.
    if (listingId == m_listingId)
        m_models->basics()->eventReceived(QDateTime::currentDateTime(), message);
}

// --- The screener in the tab -------------------------------------------------

void CentralWidget::showScreenerTitle(bool builderOpen)
{
    // m_tabTitle itself is not changed, so closing the builder brings the tab's name back and a
    // save made meanwhile still writes that name.
    const QString title = builderOpen ? SCREENER_TITLE : m_tabTitle;
    if (m_undocked)
        setWindowTitle(title);
    else if (m_mainWindow)
        m_mainWindow->setTabText(this, title);
    m_header->setTabName(title);
}

// --- A typed symbol or tab name --------------------------------------------------

void CentralWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    QWidget::mouseDoubleClickEvent(event);
    // The double click counts anywhere in the tab, so the cursor is mapped into the name label and
    // clicks outside it end here.
    const QPoint at = ui.mainwindowTabName->mapFromGlobal(QCursor::pos());
    if (!ui.mainwindowTabName->rect().contains(at))
        return;
    bool accepted = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("Change symbol"), QStringLiteral("Enter new symbol:"),
                                               QLineEdit::Normal, m_header->tabName(), &accepted,
                                               Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    if (!accepted || text.isEmpty())
        return;
    applySymbolText(text, true);
}

void CentralWidget::applySymbolText(const QString &text, bool openFullViewWhenEmpty)
{
    // On an empty tab, " abc " becomes the listing ABC and the name "ABC" if the store knows it;
    // otherwise the tab stays empty and is named "abc" as typed. Typing the listing the tab
    // already has skips the switch but still refreshes the names.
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
    // Read after the switch above, so a tab that has just received its first listing counts as
    // having one.
    const bool noListing = m_listingId.isNull();

    // A "New Tab" that has just been given a listing is named by it, in a
    // window of its own as on the bar.
    if (m_undocked) {
        // A title is replaced only when it is the new-tab text or itself a valid symbol; any other
        // name, such as one the user typed, survives a change of listing.
        const QString title = windowTitle();
        if (noListing && title == NEW_TAB_TITLE)
            setWindowTitle(trimmed);
        else if (!noListing && valid && (store->validSymbolName(title) || title == NEW_TAB_TITLE))
            setWindowTitle(upper);
    } else if (m_mainWindow) {
        const QString tabText = m_mainWindow->getTabText(this);
        if (noListing && tabText == NEW_TAB_TITLE)
            m_mainWindow->setTabText(this, trimmed);
        else if (!noListing && valid && (store->validSymbolName(tabText) || tabText == NEW_TAB_TITLE))
            m_mainWindow->setTabText(this, upper);
    }

    const QString name = noListing ? trimmed : upper;
    changeWindowName(name, false);
    m_tabTitle = name;
    emit serializePropertyChanged();
}

// --- Workspace XML ---------------------------------------------------------------

void CentralWidget::saveToNode(QDomDocument &document, QDomElement &tab)
{
    TabLayout layout;
    layout.listingId = m_listingId.toInt();
    layout.tabTitle = m_tabTitle;
    layout.link = m_linkColor;
    // Read through the store, which takes the listing's lock itself. A tab
    // still waiting for its stored listing keeps the stored symbol.
    layout.symbol = m_listingId.isNull() && !m_storedSymbol.isEmpty() ? m_storedSymbol : getSymbolName();

    resizeCentralWidget();
    // The same two size fields mean different things: the outer window's size for a detached tab,
    // the surface's for a docked one. restoreFromNode() reads them by the same flag.
    layout.detached = !parentWidget();
    if (layout.detached) {
        layout.posX = pos().x();
        layout.posY = pos().y();
        layout.width = width();
        layout.height = height();
    } else if (QQuickItem *surface = m_mdi.surface()) {
        layout.width = static_cast<int>(surface->property("width").toDouble());
        layout.height = static_cast<int>(surface->property("height").toDouble());
    }
    layout.relatedModel = m_models->related()->serialize();
    TabLayout::write(tab, layout);
    m_subWindows->writeElements(document, tab);
}

void CentralWidget::restoreFromNode(QDomElement &tab)
{
    const TabLayout layout = TabLayout::read(tab);
    // The store may not know the symbol yet, so it is kept and tried again at the next
    // symbolsUpdated. The unique connection prevents a second hookup if the tab is restored twice.
    if (m_listingId.isNull() && !layout.symbol.isEmpty()) {
        m_storedSymbol = layout.symbol;
        connect(m_provider->listingDatastore(), &ListingDatastore::symbolsUpdated, this,
                &CentralWidget::takeStoredSymbolListing, Qt::UniqueConnection);
    }
    QSize size(layout.width, layout.height);
    if (layout.detached) {
        // The window takes its current tab, this one, out of the bar, and
        // shows it where and as large as undocking does.
        undock();
        const QPoint stored(layout.posX, layout.posY);
        // No size stored, or one no window can be worked in: the window
        // keeps the size undocking gave it, and the surface its own.
        const QSize least = WorkspaceConstants::UNDOCKED_LEAST_SIZE;
        const bool usable = size.width() >= least.width() && size.height() >= least.height();
        QSize window = usable ? size : this->size();
        // No larger than the screens it comes back on can show: a file may
        // hold any size, and a window of the largest size the system makes
        // takes seconds to build and has its far edges out of reach.
        const QScreen *screen = QGuiApplication::screenAt(stored);
        // screenAt() gives null for a point on no screen, so the search goes from the stored place
        // to where undocking put the window and then to the primary screen.
        if (!screen)
            screen = QGuiApplication::screenAt(pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            window = window.boundedTo(screen->availableVirtualGeometry().size());
        resize(window);
        // A default QSize is -1 by -1, so the test further down fails and the surface keeps its
        // size.
        size = usable ? window : QSize();
        // The title bar starts where the window does: stored above or left
        // of every screen, or on one that is gone (a monitor unplugged
        // since), the window would be out of reach, and keeps the place
        // undocking gave it instead.
        const QList<QScreen *> screens = QGuiApplication::screens();
        if (std::any_of(screens.cbegin(), screens.cend(),
                        [&stored](const QScreen *screen) { return screen->availableGeometry().contains(stored); }))
            move(stored);
    }
    if (size.width() > 0 && size.height() > 0)
        setDimensions(TabLayout::boundedSize(size.width()), TabLayout::boundedSize(size.height()));
    m_models->related()->deserialize(layout.relatedModel);
    m_subWindows->restore(layout.subWindows);

    resizeCentralWidget();
    ui.scrollAreaWidgetContents->adjustSize();
    resizeHeaderButtons();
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
    // The receiver gets the values by position alone, and as they are all strings the compiler
    // cannot notice a swap. The three day counts stand before the percent-change pair, not at the
    // end; a new bound has to be added in the same place on both sides.
    m_screener->restoreBounds({priceFrom, priceTo,     volumeFrom, volumeTo,     tradesFrom,   tradesTo,   dVolumeFrom,
                               dVolumeTo, dayRangeFrom, dayRangeTo, epsFrom,     epsTo,        peRatioFrom, peRatioTo,
                               smaFrom,   smaTo,       advFrom,    advTo,        adrFrom,      adrTo,      smaDays,
                               advDays,   adrDays,     percChgFrom, percChgTo});
}

void CentralWidget::setDimensions(int width, int height)
{
    QObject *surface = m_mdi.surface();
    if (!surface)
        return;
    // These are not the width and height that saveToNode() reads. The names have to match the QML
    // item's properties exactly: for an undeclared name, setProperty() just adds a dynamic
    // property and reports no error.
    surface->setProperty("loadedWidth", width);
    surface->setProperty("loadedHeight", height);
}
