// The main window over a synthetic market across a restart: what one window
// saves, the next one on the same save folder brings back; renaming a tab by
// a double click; halt alerts reaching the tab of their listing.
#include <applicationstatefile.h>
#include <applicationwindow.h>
#include <centralwidget.h>
#include <chartwidget.h>
#include <filtercompiler.h>
#include <filterlist.h>
#include <simplelistingfieldenum.h>
#include <haltssrmodel.h>
#include <leftpanelcontroller.h>
#include <listingdatastore.h>
#include <marketdataprovider.h>
#include <messagepresenter.h>
#include <profile.h>
#include <settings.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <undockedwidget.h>
#include <utilities.h>

#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QPointer>
#include <QFile>
#include <QInputDialog>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "../common/marketstore.h"
#include "../common/messagecapture.h"
#include "../common/viewtesttools.h"
#include "../common/quietpresenter.h"
#include "../common/qmlwarningcheck.h"
#include "../workspace/centralwidgettestaccess.h"
#include "windowtestaccess.h"

#include <memory>

namespace {
const QStringList FULL_VIEW_KINDS = {QStringLiteral("chart"), QStringLiteral("news"), QStringLiteral("timesale"),
                                     QStringLiteral("booksummary"), QStringLiteral("basics")};


QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList subWindowKinds(CentralWidget *tab)
{
    QStringList kinds;
    QQuickItem *area = CentralWidgetTestAccess::mdiAreaItem(*tab)
        ? CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(QStringLiteral("mdiArea"))
        : nullptr;
    if (!area)
        return kinds;
    for (const QString &kind : {QStringLiteral("chart"), QStringLiteral("news"), QStringLiteral("calendar"),
                                QStringLiteral("timesale"), QStringLiteral("basics"), QStringLiteral("booksummary"),
                                QStringLiteral("filterresult"), QStringLiteral("filterbuilder")}) {
        auto *item = area->findChild<QQuickItem *>(kind);
        if (item && item->isVisible())
            kinds << kind;
    }
    return kinds;
}

QRect itemRect(CentralWidget *tab, const QString &kind)
{
    QQuickItem *area = CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(QStringLiteral("mdiArea"));
    auto *item = area ? area->findChild<QQuickItem *>(kind) : nullptr;
    return item ? QRect(int(item->x()), int(item->y()), int(item->width()), int(item->height())) : QRect();
}

QList<UndockedWidget *> undockedPanelWindows()
{
    QList<UndockedWidget *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<UndockedWidget *>(widget))
            windows << window;
    }
    return windows;
}

// A screener filter over every market, sector and stock type of the store.
QString filterXml(ListingDatastore *store, const QString &conditions)
{
    using F = SimpleListingFieldEnum;
    FilterList list = getFilterListFromString_v0(conditions);
    list.markets = {F::NYSE, F::NASDAQ, F::AMEX, F::OTCBB, F::PINKSHEETS, F::BATS};
    for (const ListingId &id : store->listingIds(ListingDatastore::Today))
        list.sectors.insert(store->getValue(id, F::eSector).toInt());
    for (int type = 0; type <= 28; ++type)
        list.stocks.insert(type);
    return getXMLFromFilterList(list);
}

// The element as lines of text, attributes sorted by name: the document's
// serializer writes them in no fixed order.
QStringList canonical(const QDomElement &element, int depth = 0)
{
    QStringList attributes;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i) {
        const QDomAttr attribute = map.item(i).toAttr();
        attributes << attribute.name() + QStringLiteral("=\"") + attribute.value() + QLatin1Char('"');
    }
    attributes.sort();
    QStringList lines{QString(depth, QLatin1Char(' ')) + element.tagName() + QLatin1Char(' ') + attributes.join(QLatin1Char(' '))};
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        lines << canonical(child, depth + 1);
    return lines;
}

// Answers the next "Rename tab" dialog with text, or cancels it.
void answerRename(QWidget *window, const QString &text, bool accept)
{
    QTimer::singleShot(0, window, [window, text, accept] {
        auto *dialog = window->findChild<QInputDialog *>();
        if (!dialog)
            return;
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Rename tab"));
        QCOMPARE(dialog->labelText(), QStringLiteral("Enter new tab title:"));
        dialog->setTextValue(text);
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
}
}

class TestWindowRestart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void roundTripAcrossARestart();
    void renameByDoubleClick_data();
    void renameByDoubleClick();
    void doubleClickOnTheAddTabTabAsksNothing();
    void haltAlertReachesTheTabOfItsListing();
    void panelWindowsGoWithoutOutlivingTheirModels();
    void undockedAugurRetitlesOnlyItsOwnTab();
    void tabOrderComesBackAfterAKill_data();
    void tabOrderComesBackAfterAKill();
    void chartViewComesBackAfterAKill_data();
    void chartViewComesBackAfterAKill();
    void tabDockedAgainComesBackDocked();
    void fullViewButtonFollowsWhatComesBack_data();
    void fullViewButtonFollowsWhatComesBack();
    void panelWindowComesBackWithinReach_data();
    void panelWindowComesBackWithinReach();
    void layoutStaysPutOverTwoRestarts_data();
    void layoutStaysPutOverTwoRestarts();
    void maximizedWindowKeepsItsNormalGeometry_data();
    void maximizedWindowKeepsItsNormalGeometry();
    void windowLeftOnAGoneScreenComesBackOnOne_data();
    void windowLeftOnAGoneScreenComesBackOnOne();

private:
    void build();
    void destroy();
    // Writes the saved layout of a run that ended with one red tab on the
    // first listing; gives the file's path, or an empty one when it could
    // not be written.
    QString writeRedTabLayout() const;
    QString statePath() const
    {
        return Utilities::getSaveLocation() + QLatin1Char('/') + Profile::instance()->getProfileUsername()
               + QStringLiteral(".xml");
    }
    // The program killed now: the next run finds the state file as it is on
    // disk at this moment, whatever a later save would have added.
    void restartAfterKill()
    {
        const QByteArray onDisk = contents(statePath());
        QVERIFY(!onDisk.isEmpty());
        destroy();
        QFile file(statePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(onDisk), qint64(onDisk.size()));
        file.close();
        build();
    }
    // The tabs' stored titles in their order on the bar.
    QStringList barTitles() const
    {
        QStringList titles;
        QTabWidget *tabs = ApplicationWindowTestAccess::tabWidget(*m_window);
        for (int index = 0; index < tabs->count() - 1; ++index) {
            if (auto *tab = qobject_cast<CentralWidget *>(tabs->widget(index)))
                titles << tab->getTabTitle();
        }
        return titles;
    }
    QString symbol(int index) const { return m_market->listing(index).symbol; }
    ListingId listing(int index) const { return m_provider->listingDatastore()->getListingId(symbol(index), false); }
    // Shows every docked tab once, so that each surface is laid out in the
    // window's final size, and ends on the first.
    void settleTabs()
    {
        for (int index = ApplicationWindowTestAccess::tabWidget(*m_window)->count() - 2; index >= 0; --index) {
            ApplicationWindowTestAccess::tabWidget(*m_window)->setCurrentIndex(index);
            QCoreApplication::processEvents();
        }
    }
    CentralWidget *currentTab() const
    {
        return qobject_cast<CentralWidget *>(ApplicationWindowTestAccess::tabWidget(*m_window)->currentWidget());
    }

    FilterCompiler m_compiler;
    std::unique_ptr<SyntheticMarket> m_market;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<MarketDataProvider> m_provider;
    std::unique_ptr<ApplicationWindow> m_window;
};

void TestWindowRestart::initTestCase()
{
    QmlWarningCheck::install();
    QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
    StyleManager::init();
    Profile::instance()->setEmail(QStringLiteral("restart.trader@example.com"));
    MessagePresenter::install(std::make_unique<QuietPresenter>());
    m_market = std::make_unique<SyntheticMarket>(SyntheticMarket::smallUniverse(60));
    m_market->advance(200, false);
}

void TestWindowRestart::init()
{
    QDir(Utilities::getSaveLocation()).removeRecursively();
}

void TestWindowRestart::cleanup()
{
    qDeleteAll(undockedPanelWindows());
    destroy();
}

void TestWindowRestart::build()
{
    m_engine = std::make_unique<QQmlEngine>();
    m_provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
    MarketStore::storeMarket(*m_provider->listingDatastore(), *m_market);
    m_window = std::make_unique<ApplicationWindow>(m_provider.get(), m_engine.get());
    m_window->loadApp();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

QString TestWindowRestart::writeRedTabLayout() const
{
    const QString statePath =
        Utilities::getSaveLocation() + QLatin1Char('/') + Profile::instance()->getProfileUsername() + QStringLiteral(".xml");
    QDir().mkpath(Utilities::getSaveLocation());
    QFile file(statePath);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QStringLiteral("<application><leftPart/><rightPart>"
                              "<centralWidget tabTitle=\"%1\" symbol=\"%1\" link=\"red\"/>"
                              "</rightPart></application>")
                   .arg(symbol(0))
                   .toUtf8());
    return file.flush() ? statePath : QString();
}

void TestWindowRestart::destroy()
{
    m_window.reset();
    m_provider.reset();
    m_engine.reset();
}

void TestWindowRestart::roundTripAcrossARestart()
{
    // A first run's layout: a red tab on a listing in Full View, a renamed
    // tab with a calendar, an undocked tab, the splitter, the window's place,
    // a panel row and an undocked halts list.
    const QString statePath = writeRedTabLayout();
    QVERIFY(!statePath.isEmpty());
    build();
    QCOMPARE(ApplicationWindowTestAccess::centralWidgets(*m_window).size(), 1);
    CentralWidget *red = ApplicationWindowTestAccess::centralWidgets(*m_window).value(1);
    QCOMPARE(red->getLinkedColor(), QStringLiteral("red"));
    red->addFullMontageView(true);
    QCOMPARE(subWindowKinds(red).size(), FULL_VIEW_KINDS.size());

    m_window->addNewTab();
    CentralWidget *ideas = currentTab();
    answerRename(m_window.get(), QStringLiteral("Ideas"), true);
    m_window->tabDoubleClick(ApplicationWindowTestAccess::tabWidget(*m_window)->currentIndex());
    QCOMPARE(ideas->getTabTitle(), QStringLiteral("Ideas"));
    // The new tab's own default page may hold sub-windows: the calendar is added to them.
    ideas->addCalendar(false, 30, 40, 500, 320);
    // A screener builder with its condition.
    const QString xml = filterXml(m_provider->listingDatastore(), QStringLiteral("(Last > 0)"));
    ideas->addFilterBuilder(false, 341, 61, 700, 500, xml);

    m_window->addNewTab();
    CentralWidget *away = currentTab();
    m_window->onListingSelected(listing(2), symbol(2));
    QCOMPARE(away->getListingId(), listing(2));
    // The tab's own undock button: its flag, then the window takes it off the bar.
    away->undock();
    QVERIFY(away->tabDetached());
    QVERIFY(!away->parentWidget());
    away->move(210, 160);
    // Within the screen: a stored size beyond what the screens show is cut
    // to them.
    away->resize(520, 410);

    m_window->setGeometry(40, 60, 1300, 820);
    ApplicationWindowTestAccess::splitter(*m_window)->setSizes({ 280, 1020 });
    LeftPanelController *panel = m_window->getLeftPanelController();
    panel->addWidget(QStringLiteral("Round trip"), LeftPanelWidgetType::WatchlistWidget);
    panel->detachWidget(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget);
    UndockedWidget *halts = panel->getDetachedWidget(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget);
    QVERIFY(halts);
    halts->move(700, 120);

    const QList<quint64> ids = ApplicationWindowTestAccess::centralWidgets(*m_window).keys();
    QStringList titles, links, symbols, kinds;
    for (CentralWidget *tab : ApplicationWindowTestAccess::centralWidgets(*m_window)) {
        titles << tab->getTabTitle();
        links << tab->getLinkedColor();
        symbols << tab->getSymbolName();
        kinds << subWindowKinds(tab).join(QLatin1Char(','));
    }
    const QRect chartRect = itemRect(red, QStringLiteral("chart"));
    const QRect calendarRect = itemRect(ideas, QStringLiteral("calendar"));
    const QList<int> splitterSizes = ApplicationWindowTestAccess::splitter(*m_window)->sizes();
    const QRect windowGeometry = m_window->geometry();
    const int panelRows = panel->rowCount();
    settleTabs();
    // Quitting: the close saves, the panel lets its windows go, and the
    // window's destruction must not save the panel without them.
    QVERIFY(m_window->close());
    destroy();
    qDeleteAll(undockedPanelWindows());
    const QByteArray firstRun = contents(statePath);
    QDomDocument first;
    QVERIFY(first.setContent(firstRun));

    // The next run on the same save folder.
    build();
    QCOMPARE(ApplicationWindowTestAccess::centralWidgets(*m_window).keys(), ids);
    QStringList titlesAfter, linksAfter, symbolsAfter, kindsAfter;
    for (CentralWidget *tab : ApplicationWindowTestAccess::centralWidgets(*m_window)) {
        titlesAfter << tab->getTabTitle();
        linksAfter << tab->getLinkedColor();
        symbolsAfter << tab->getSymbolName();
        kindsAfter << subWindowKinds(tab).join(QLatin1Char(','));
    }
    QCOMPARE(titlesAfter, titles);
    QCOMPARE(linksAfter, links);
    QCOMPARE(symbolsAfter, symbols);
    QCOMPARE(kindsAfter, kinds);
    CentralWidget *redAfter = ApplicationWindowTestAccess::centralWidgets(*m_window).value(1);
    QCOMPARE(redAfter->getListingId(), listing(0));
    QCOMPARE(itemRect(redAfter, QStringLiteral("chart")), chartRect);
    CentralWidget *ideasAfter = ApplicationWindowTestAccess::centralWidgets(*m_window).value(2);
    QCOMPARE(itemRect(ideasAfter, QStringLiteral("calendar")), calendarRect);
    QVERIFY(kindsAfter.at(1).contains(QStringLiteral("filterbuilder")));
    QVERIFY(!first.elementsByTagName(QStringLiteral("filterbuilder")).at(0).toElement().attribute(
                 QStringLiteral("condition")).isEmpty());
    CentralWidget *awayAfter = nullptr;
    for (CentralWidget *tab : ApplicationWindowTestAccess::centralWidgets(*m_window)) {
        if (tab->tabDetached())
            awayAfter = tab;
    }
    QVERIFY(awayAfter);
    QCOMPARE(awayAfter->getListingId(), listing(2));
    QCOMPARE(awayAfter->pos(), QPoint(210, 160));
    QCOMPARE(awayAfter->size(), QSize(520, 410));
    // The docked tabs are pages, the undocked one is not; the first is current.
    QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->count(),
        ApplicationWindowTestAccess::centralWidgets(*m_window).size());
    QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->currentIndex(), 0);
    QCOMPARE(m_window->geometry(), windowGeometry);
    QCOMPARE(ApplicationWindowTestAccess::splitter(*m_window)->sizes(), splitterSizes);
    LeftPanelController *panelAfter = m_window->getLeftPanelController();
    QCOMPARE(panelAfter->rowCount(), panelRows);
    QVERIFY(panelAfter->widgetExists(QStringLiteral("Round trip"), LeftPanelWidgetType::WatchlistWidget));
    UndockedWidget *haltsAfter =
        panelAfter->getDetachedWidget(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget);
    QVERIFY2(haltsAfter, firstRun.constData());
    QCOMPARE(haltsAfter->pos(), QPoint(700, 120));

    // What the restored window shows: its tabs and sub-windows, drawn.
    const QImage shot = m_window->grab().toImage();
    QVERIFY(ViewTest::isNotBlank(shot));
    ViewTest::keepShot(shot, QStringLiteral("restored-window.png"));

    // Nothing was lost or added on the way: the next save is the same
    // document. (A hidden tab's surface keeps the size of its last layout,
    // so both runs show every tab once before saving.)
    settleTabs();
    m_window->saveStateSlot();
    QDomDocument second;
    QVERIFY(second.setContent(contents(statePath)));
    const QStringList firstLines = canonical(first.documentElement());
    const QStringList secondLines = canonical(second.documentElement());
    for (int i = 0; i < qMin(firstLines.size(), secondLines.size()); ++i)
        QCOMPARE(secondLines.at(i), firstLines.at(i));
    QCOMPARE(secondLines.size(), firstLines.size());
}

void TestWindowRestart::renameByDoubleClick_data()
{
    QTest::addColumn<int>("startListing"); // -1: none
    QTest::addColumn<QString>("typed");     // as typed; "<symbol n>" stands for a listing's symbol
    QTest::addColumn<bool>("accept");
    QTest::addColumn<int>("endListing");
    QTest::addColumn<QString>("tabText");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("fullViewOpened");

    QTest::newRow("empty tab, a symbol in lower case") << -1 << " <symbol 3> " << true << 3 << "<SYMBOL 3>"
                                                      << "<SYMBOL 3>" << true;
    QTest::newRow("empty tab, a name") << -1 << "My ideas" << true << -1 << "My ideas" << "My ideas" << false;
    QTest::newRow("empty tab, a long name is cut") << -1 << "Semiconductors" << true << -1 << "Semico..."
                                                   << "Semiconductors" << false;
    QTest::newRow("empty tab, blanks only") << -1 << "   " << true << -1 << "" << "" << false;
    QTest::newRow("listing, another symbol") << 4 << "<symbol 5>" << true << 5 << "<SYMBOL 5>" << "<SYMBOL 5>" << false;
    QTest::newRow("listing, a name keeps the text") << 4 << "Watch" << true << 4 << "<SYMBOL 4>" << "Watch" << false;
    QTest::newRow("listing, its own symbol") << 4 << "<symbol 4>" << true << 4 << "<SYMBOL 4>" << "<SYMBOL 4>"
                                             << false;
    QTest::newRow("cancelled") << 4 << "Other" << false << 4 << "<SYMBOL 4>" << "<SYMBOL 4>" << false;
    QTest::newRow("empty text") << -1 << "" << true << -1 << "New Tab" << "New Tab" << false;
}

void TestWindowRestart::renameByDoubleClick()
{
    QFETCH(int, startListing);
    QFETCH(QString, typed);
    QFETCH(bool, accept);
    QFETCH(int, endListing);
    QFETCH(QString, tabText);
    QFETCH(QString, title);
    QFETCH(bool, fullViewOpened);
    const auto expand = [this](QString text) {
        for (int i = 0; i < 10; ++i) {
            text.replace(QStringLiteral("<symbol %1>").arg(i), symbol(i).toLower());
            text.replace(QStringLiteral("<SYMBOL %1>").arg(i), symbol(i));
        }
        return text;
    };
    build();
    CentralWidget *tab = currentTab();
    QVERIFY(tab);
    // The first start's tab may open a default page; the rename starts from an empty area.
    tab->tabCloseComponents();
    if (startListing >= 0)
        m_window->onListingSelected(listing(startListing), symbol(startListing));
    const int openedBefore = tab->getOpenedWidgetsCount();
    const int writesBefore = ApplicationWindowTestAccess::stateWrites(*m_window);

    answerRename(m_window.get(), expand(typed), accept);
    emit ApplicationWindowTestAccess::tabWidget(*m_window)->tabBarDoubleClicked(
        ApplicationWindowTestAccess::tabWidget(*m_window)->currentIndex());

    QCOMPARE(tab->getListingId(), endListing >= 0 ? listing(endListing) : ListingId());
    QCOMPARE(m_window->getTabText(), expand(tabText));
    QCOMPARE(tab->getTabTitle(), expand(title));
    if (fullViewOpened)
        QVERIFY(tab->getOpenedWidgetsCount() > openedBefore);
    else if (startListing >= 0)
        QCOMPARE(tab->getOpenedWidgetsCount(), openedBefore);
    // An accepted rename is saved; a cancelled or empty one writes nothing.
    const bool saves = accept && !typed.isEmpty();
    QCOMPARE(ApplicationWindowTestAccess::stateWrites(*m_window) > writesBefore, saves);
    if (saves) {
        QDomDocument document;
        QVERIFY(document.setContent(contents(m_window->stateFilePath())));
        QCOMPARE(document.elementsByTagName(QStringLiteral("centralWidget")).at(0).toElement().attribute(
                     QStringLiteral("tabTitle")),
                 expand(title));
    }
}

void TestWindowRestart::doubleClickOnTheAddTabTabAsksNothing()
{
    build();
    bool asked = false;
    QTimer::singleShot(0, m_window.get(), [&] {
        if (auto *dialog = m_window->findChild<QInputDialog *>()) {
            asked = true;
            dialog->reject();
        }
    });
    m_window->tabDoubleClick(ApplicationWindowTestAccess::tabWidget(*m_window)->count() - 1);
    QCoreApplication::processEvents();
    QVERIFY(!asked);
}

void TestWindowRestart::haltAlertReachesTheTabOfItsListing()
{
    build();
    m_window->onListingSelected(listing(6), symbol(6));
    CentralWidget *first = currentTab();
    m_window->addNewTab();
    m_window->onListingSelected(listing(7), symbol(7));
    CentralWidget *second = currentTab();
    QVERIFY(first != second);
    const auto eventOf = [](CentralWidget *tab) {
        QObject *basics = CentralWidgetTestAccess::qmlContext(*tab)
                              ->contextProperty(QStringLiteral("basicsModel"))
                              .value<QObject *>();
        return basics ? basics->property("event").toString() : QStringLiteral("<no basics>");
    };
    const QString before = eventOf(second);
    const QString message = symbol(6) + QStringLiteral(" halted");
    emit m_window->haltSSRModel()->alert(listing(6), message);
    QVERIFY2(eventOf(first).contains(message), qPrintable(eventOf(first)));
    QCOMPARE(eventOf(second), before);
}

// A panel window hidden from the panel, and one still open when the window
// closes, are both deleted: neither outlives the halts model its view reads,
// and no view logs a warning about a model that has gone.
void TestWindowRestart::panelWindowsGoWithoutOutlivingTheirModels()
{
    MessageCapture capture;
    build();
    LeftPanelController *panel = m_window->getLeftPanelController();
    panel->detachWidget(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget);
    panel->detachWidget(QStringLiteral("Halts 2"), LeftPanelWidgetType::HaltSSRWidget);
    QPointer<UndockedWidget> hidden =
        panel->getDetachedWidget(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget);
    QPointer<UndockedWidget> open = panel->getDetachedWidget(QStringLiteral("Halts 2"), LeftPanelWidgetType::HaltSSRWidget);
    QVERIFY(hidden && open);

    panel->hideWidget(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget);
    QVERIFY(hidden && !hidden->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!hidden);

    // The close writes the open window into the state first.
    QVERIFY(m_window->close());
    QDomDocument state;
    QFile file(m_window->stateFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(state.setContent(&file));
    QCOMPARE(state.elementsByTagName(QStringLiteral("undockedWidget")).size(), 1);
    QVERIFY(open && !open->isVisible());
    // Destroyed with the window at the latest, before its models go, even
    // without a turn of the event loop in between.
    destroy();
    QVERIFY(!open);
    QCoreApplication::processEvents();
    QStringList qmlMessages;
    for (const QString &message : capture.messages()) {
        if (message.contains(QLatin1String(".qml:")))
            qmlMessages << message;
    }
    QCOMPARE(qmlMessages, QStringList());
}

// An undocked tab without a listing names itself "Augur" when it opens the
// prediction levels, and comes back under that name; the docked tab that is
// current keeps its text, its title and its following.
void TestWindowRestart::undockedAugurRetitlesOnlyItsOwnTab()
{
    const QString statePath = writeRedTabLayout();
    QVERIFY(!statePath.isEmpty());
    build();
    CentralWidget *red = ApplicationWindowTestAccess::centralWidgets(*m_window).value(1);
    QVERIFY(red);
    m_window->addNewTab();
    CentralWidget *lone = currentTab();
    QVERIFY(lone != red && lone->getListingId().isNull());
    lone->undock();
    QVERIFY(lone->tabDetached());
    ApplicationWindowTestAccess::tabWidget(*m_window)->setCurrentWidget(red);

    lone->addAugur();
    QCOMPARE(lone->getTabTitle(), QStringLiteral("Augur"));
    QCOMPARE(lone->windowTitle(), QStringLiteral("Augur"));
    const auto checkRed = [this](CentralWidget *tab, int index) {
        QCOMPARE(tab->getTabTitle(), symbol(index));
        QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->tabText(
                     ApplicationWindowTestAccess::tabWidget(*m_window)->indexOf(tab)),
            symbol(index));
        QCOMPARE(tab->getLinkedColor(), QStringLiteral("red"));
    };
    checkRed(red, 0);
    // It still follows its colour.
    m_window->openView(symbol(1), QStringLiteral("red"));
    QCOMPARE(red->getListingId(), listing(1));
    checkRed(red, 1);

    QVERIFY(m_window->close());
    destroy();
    qDeleteAll(undockedPanelWindows());

    build();
    CentralWidget *redAfter = nullptr;
    CentralWidget *loneAfter = nullptr;
    for (CentralWidget *tab : ApplicationWindowTestAccess::centralWidgets(*m_window))
        (tab->tabDetached() ? loneAfter : redAfter) = tab;
    QVERIFY(redAfter && loneAfter);
    QCOMPARE(currentTab(), redAfter);
    checkRed(redAfter, 1);
    QCOMPARE(loneAfter->getTabTitle(), QStringLiteral("Augur"));
    QCOMPARE(loneAfter->windowTitle(), QStringLiteral("Augur"));
    m_window->openView(symbol(2), QStringLiteral("red"));
    QCOMPARE(redAfter->getListingId(), listing(2));
    checkRed(redAfter, 2);
    QVERIFY(loneAfter->getListingId().isNull());
}


void TestWindowRestart::tabOrderComesBackAfterAKill_data()
{
    QTest::addColumn<int>("closed");
    QTest::addColumn<QString>("added");
    QTest::addColumn<QList<QPoint>>("moves");
    QTest::addColumn<QStringList>("expected");
    // Three titled tabs Alpha, Beta, Gamma to start with.
    QTest::newRow("last dragged to the front") << -1 << QString() << QList<QPoint>{QPoint(2, 0)}
                                               << QStringList{"Gamma", "Alpha", "Beta"};
    QTest::newRow("first dragged to the end") << -1 << QString() << QList<QPoint>{QPoint(0, 2)}
                                              << QStringList{"Beta", "Gamma", "Alpha"};
    // The new tab takes the freed lowest id but sits last on the bar.
    QTest::newRow("opened after the first closed") << 0 << QStringLiteral("Delta") << QList<QPoint>()
                                                   << QStringList{"Beta", "Gamma", "Delta"};
    QTest::newRow("opened, then another dragged to the front")
        << 1 << QStringLiteral("Delta") << QList<QPoint>{QPoint(1, 0)} << QStringList{"Gamma", "Alpha", "Delta"};
}

void TestWindowRestart::tabOrderComesBackAfterAKill()
{
    QFETCH(int, closed);
    QFETCH(QString, added);
    QFETCH(QList<QPoint>, moves);
    QFETCH(QStringList, expected);
    build();
    QTabWidget *tabs = ApplicationWindowTestAccess::tabWidget(*m_window);
    // The first start's own tab is the first of the three.
    const QStringList titles = {QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")};
    for (int i = 0; i < titles.size(); ++i) {
        if (i > 0)
            m_window->addNewTab();
        currentTab()->changeWindowName(titles.at(i), true);
        currentTab()->changeCentralWidgetTitle(titles.at(i));
    }
    QCOMPARE(barTitles(), titles);
    if (closed >= 0)
        emit tabs->tabCloseRequested(closed);
    if (!added.isEmpty()) {
        m_window->addNewTab();
        currentTab()->changeWindowName(added, true);
        currentTab()->changeCentralWidgetTitle(added);
    }
    for (const QPoint &move : moves)
        tabs->tabBar()->moveTab(move.x(), move.y());
    QCOMPARE(barTitles(), expected);

    restartAfterKill();
    QCOMPARE(barTitles(), expected);
    QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->currentIndex(), 0);
}

void TestWindowRestart::chartViewComesBackAfterAKill_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("timeframe");
    QTest::addColumn<int>("resolution");
    QTest::addColumn<bool>("extendedHours");
    // What the chart's own controls set, as its view does, on a chart that
    // opened with timeframe 5, resolution 0 and extended hours.
    QTest::newRow("timeframe, with its resolution") << QStringLiteral("timeframeID") << QVariant(10) << 10 << 4 << true;
    QTest::newRow("resolution") << QStringLiteral("resolutionID") << QVariant(2) << 5 << 2 << true;
    QTest::newRow("extended hours off") << QStringLiteral("showExtendedHours") << QVariant(false) << 5 << 0 << false;
}

void TestWindowRestart::chartViewComesBackAfterAKill()
{
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    QFETCH(int, timeframe);
    QFETCH(int, resolution);
    QFETCH(bool, extendedHours);
    const auto chartOf = [](CentralWidget *tab) -> ChartWidget * {
        QQuickItem *area = CentralWidgetTestAccess::mdiAreaItem(*tab);
        QQuickItem *item = area ? area->findChild<QQuickItem *>(QStringLiteral("chart")) : nullptr;
        return item ? item->findChild<ChartWidget *>(QStringLiteral("chartObject")) : nullptr;
    };
    QVERIFY(!writeRedTabLayout().isEmpty());
    build();
    CentralWidget *tab = ApplicationWindowTestAccess::centralWidgets(*m_window).value(1);
    QVERIFY(tab);
    // Opened from its button: the user's default timeframe and resolution.
    tab->addCharts(false, 0, 0, 670, 350, 0, 5, 1);
    ChartWidget *chart = chartOf(tab);
    QVERIFY(chart);
    QCOMPARE(chart->getTimeframeID(), 5);
    QCOMPARE(chart->getResolutionID(), 0);
    QVERIFY(chart->showExtendedHours());

    if (property == QLatin1String("showExtendedHours"))
        chart->setShowExtendedHours(value.toBool());
    else
        QVERIFY(chart->setProperty(qPrintable(property), value));
    QCOMPARE(chart->getTimeframeID(), timeframe);
    QCOMPARE(chart->getResolutionID(), resolution);
    QCOMPARE(chart->showExtendedHours(), extendedHours);
    QCoreApplication::processEvents();

    restartAfterKill();
    CentralWidget *after = ApplicationWindowTestAccess::centralWidgets(*m_window).value(1);
    QVERIFY(after);
    ChartWidget *chartAfter = chartOf(after);
    QVERIFY(chartAfter);
    QCOMPARE(chartAfter->getTimeframeID(), timeframe);
    QCOMPARE(chartAfter->getResolutionID(), resolution);
    QCOMPARE(chartAfter->showExtendedHours(), extendedHours);
}

void TestWindowRestart::tabDockedAgainComesBackDocked()
{
    QVERIFY(!writeRedTabLayout().isEmpty());
    build();
    CentralWidget *tab = ApplicationWindowTestAccess::centralWidgets(*m_window).value(1);
    tab->undock();
    QVERIFY(!tab->parentWidget());
    CentralWidgetTestAccess::form(*tab).mainwindowDock->click();
    QVERIFY(tab->parentWidget());
    QVERIFY(!tab->tabDetached());

    restartAfterKill();
    CentralWidget *after = ApplicationWindowTestAccess::centralWidgets(*m_window).value(1);
    QVERIFY(after);
    QVERIFY(!after->tabDetached());
    QVERIFY(after->parentWidget());
    QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->indexOf(after), 0);
}

void TestWindowRestart::fullViewButtonFollowsWhatComesBack_data()
{
    QTest::addColumn<QString>("closed");
    QTest::addColumn<bool>("undocked");
    QTest::addColumn<bool>("checked");
    QTest::newRow("docked, Full View open") << QString() << false << true;
    QTest::newRow("undocked, docked again after the restart") << QString() << true << true;
    QTest::newRow("docked, news closed since") << QStringLiteral("news") << false << false;
    QTest::newRow("undocked, chart closed since, docked again") << QStringLiteral("chart") << true << false;
}

// The header shows the Full View as on when its sub-windows come back open,
// whether the tab comes back on the bar or as a window docked again later.
void TestWindowRestart::fullViewButtonFollowsWhatComesBack()
{
    QFETCH(QString, closed);
    QFETCH(bool, undocked);
    QFETCH(bool, checked);
    QVERIFY(!writeRedTabLayout().isEmpty());
    build();
    CentralWidget *tab = ApplicationWindowTestAccess::centralWidgets(*m_window).value(1);
    QVERIFY(tab);
    tab->addFullMontageView(true);
    QVERIFY(CentralWidgetTestAccess::form(*tab).fullViewButton->isChecked());
    if (!closed.isEmpty()) {
        QVERIFY(QMetaObject::invokeMethod(tab, "subwindowCloseEvent", Q_ARG(QString, closed)));
        QVERIFY(!CentralWidgetTestAccess::form(*tab).fullViewButton->isChecked());
        // A closed sub-window goes once the event loop runs.
        QTRY_COMPARE(subWindowKinds(tab).size(), FULL_VIEW_KINDS.size() - 1);
    }
    if (undocked)
        tab->undock();
    settleTabs();
    QVERIFY(m_window->close());
    destroy();
    build();

    CentralWidget *after = ApplicationWindowTestAccess::centralWidgets(*m_window).value(1);
    QVERIFY(after);
    QCOMPARE(after->tabDetached(), undocked);
    QCOMPARE(subWindowKinds(after).size(), FULL_VIEW_KINDS.size() - (closed.isEmpty() ? 0 : 1));
    if (undocked) {
        QCOMPARE(CentralWidgetTestAccess::form(*after).fullViewButton->isChecked(), checked);
        CentralWidgetTestAccess::form(*after).mainwindowDock->click();
        QVERIFY(!after->tabDetached());
    }
    QCOMPARE(CentralWidgetTestAccess::form(*after).fullViewButton->isChecked(), checked);
}

void TestWindowRestart::panelWindowComesBackWithinReach_data()
{
    QTest::addColumn<QPoint>("stored");
    QTest::addColumn<bool>("kept");
    QTest::newRow("on the screen") << QPoint(300, 120) << true;
    QTest::newRow("partly past the screen's edge") << QPoint(600, 300) << true;
    // A monitor that has been unplugged since.
    QTest::newRow("right of every screen") << QPoint(5000, 200) << false;
    QTest::newRow("above every screen") << QPoint(100, -4000) << false;
}

void TestWindowRestart::panelWindowComesBackWithinReach()
{
    QFETCH(QPoint, stored);
    QFETCH(bool, kept);
    QDir().mkpath(Utilities::getSaveLocation());
    QFile file(statePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<application><leftPart>"
                              "<undockedWidget itemTitle=\"Halts/SSR\" source=\"HaltSSR\" x=\"%1\" y=\"%2\""
                              " width=\"420\" height=\"450\"/>"
                              "</leftPart><rightPart><centralWidget tabTitle=\"%3\" symbol=\"%3\"/></rightPart>"
                              "</application>")
                   .arg(stored.x())
                   .arg(stored.y())
                   .arg(symbol(0))
                   .toUtf8());
    file.close();
    build();
    UndockedWidget *halts = m_window->getLeftPanelController()->getDetachedWidget(
        QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget);
    QVERIFY(halts);
    QCOMPARE(halts->size(), QSize(420, 450));
    const QPoint opened = m_window->screen()->geometry().topLeft() + QPoint(50, 50);
    QCOMPARE(halts->pos(), kept ? stored : opened);
}

namespace {
// What a trader sees of the arrangement: the window, the splitter and the
// undocked tabs.
struct Arrangement {
    QRect geometry;
    QRect normalGeometry;
    Qt::WindowStates state;
    QList<int> splitter;
    QList<QRect> undocked;

    bool operator==(const Arrangement &other) const
    {
        return geometry == other.geometry && normalGeometry == other.normalGeometry && state == other.state
               && splitter == other.splitter && undocked == other.undocked;
    }
    QString text() const
    {
        const auto rect = [](const QRect &r) {
            return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        QStringList parts{rect(geometry), QStringLiteral("normal ") + rect(normalGeometry),
                          QStringLiteral("state %1").arg(int(state))};
        QStringList sizes;
        for (int size : splitter)
            sizes << QString::number(size);
        parts << QStringLiteral("splitter ") + sizes.join(QLatin1Char('/'));
        for (const QRect &r : undocked)
            parts << QStringLiteral("undocked ") + rect(r);
        return parts.join(QStringLiteral("; "));
    }
};

Arrangement arrangementOf(ApplicationWindow &window)
{
    QCoreApplication::processEvents();
    Arrangement arrangement;
    arrangement.geometry = window.geometry();
    arrangement.normalGeometry = window.normalGeometry();
    arrangement.state = window.windowState();
    arrangement.splitter = ApplicationWindowTestAccess::splitter(window)->sizes();
    for (CentralWidget *tab : ApplicationWindowTestAccess::centralWidgets(window)) {
        if (tab->isWindow())
            arrangement.undocked << QRect(tab->pos(), tab->size());
    }
    return arrangement;
}
}

// The window, the splitter and the undocked tabs come back where they were
// left, and stay there restart after restart: a window that grew or moved by
// a few pixels at every start would end up anywhere.
void TestWindowRestart::layoutStaysPutOverTwoRestarts_data()
{
    QTest::addColumn<QString>("arranged");
    QTest::newRow("as the first start opened it") << "first start";
    QTest::newRow("moved and resized") << "window";
    // Where the content's own minimum decides the width.
    QTest::newRow("as narrow as it goes") << "narrowest";
    QTest::newRow("splitter dragged, a tab undocked") << "splitter and undocked";
}

void TestWindowRestart::layoutStaysPutOverTwoRestarts()
{
    QFETCH(QString, arranged);
    QVERIFY(!writeRedTabLayout().isEmpty());
    build();
    if (arranged == QLatin1String("narrowest")) {
        m_window->setGeometry(60, 70, 1, 1);
        QVERIFY(m_window->width() > 1);
    } else if (arranged != QLatin1String("first start")) {
        m_window->setGeometry(60, 70, 1250, 780);
        QCOMPARE(m_window->geometry(), QRect(60, 70, 1250, 780));
    }
    if (arranged == QLatin1String("splitter and undocked")) {
        ApplicationWindowTestAccess::splitter(*m_window)->setSizes({310, 930});
        m_window->addNewTab();
        m_window->onListingSelected(listing(3), symbol(3));
        CentralWidget *away = currentTab();
        away->undock();
        QVERIFY(away->isWindow());
        QVERIFY(QTest::qWaitForWindowExposed(away));
        away->setGeometry(230, 150, 760, 540);
    }
    // As the trader sees it at the close.
    const Arrangement left = arrangementOf(*m_window);
    for (int run = 1; run <= 2; ++run) {
        QVERIFY(m_window->close());
        destroy();
        build();
        // A window that takes its size a moment after it is shown would
        // have done so by the footer bar's second tick.
        QQuickWidget *bar = m_window->findChild<QQuickWidget *>(QStringLiteral("bottomBar"));
        QVERIFY(bar && bar->rootObject());
        QSignalSpy ticks(bar->rootObject(), SIGNAL(notifyLabelFooter(QString)));
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 2, 5000);
        const Arrangement back = arrangementOf(*m_window);
        QVERIFY2(back == left, qPrintable(QStringLiteral("run %1:\n left %2\n back %3")
                                              .arg(run)
                                              .arg(left.text(), back.text())));
    }
}

// Maximized at the close, maximized at the next start; the size it had
// before is kept for when the trader restores it.
void TestWindowRestart::maximizedWindowKeepsItsNormalGeometry_data()
{
    QTest::addColumn<QRect>("normal");
    QTest::newRow("inside the screen") << QRect(70, 80, 1150, 720);
    // Where a restore pushes a window down by a title bar's height.
    QTest::newRow("near the top edge") << QRect(3, 5, 1150, 720);
}

void TestWindowRestart::maximizedWindowKeepsItsNormalGeometry()
{
    QFETCH(QRect, normal);
    QVERIFY(!writeRedTabLayout().isEmpty());
    build();
    m_window->setGeometry(normal);
    m_window->showMaximized();
    QTRY_VERIFY(m_window->isMaximized());
    QCOMPARE(m_window->normalGeometry(), normal);
    for (int run = 1; run <= 2; ++run) {
        QVERIFY(m_window->close());
        destroy();
        build();
        QTRY_VERIFY2(m_window->isMaximized(), qPrintable(QStringLiteral("run %1").arg(run)));
        const QRect kept = m_window->normalGeometry();
        QVERIFY2(kept == normal, qPrintable(QStringLiteral("run %1: %2,%3 %4x%5")
                                                .arg(run).arg(kept.x()).arg(kept.y()).arg(kept.width()).arg(kept.height())));
    }
    m_window->showNormal();
    QTRY_COMPARE(m_window->geometry(), normal);
}

void TestWindowRestart::windowLeftOnAGoneScreenComesBackOnOne_data()
{
    QTest::addColumn<QRect>("stored");
    QTest::newRow("right of every screen") << QRect(4200, 150, 1100, 700);
    QTest::newRow("below every screen") << QRect(100, 3500, 1100, 700);
    QTest::newRow("left of every screen") << QRect(-2600, 100, 1100, 700);
}

// A monitor unplugged since the close: the window comes back, with its size,
// where the trader can reach it.
void TestWindowRestart::windowLeftOnAGoneScreenComesBackOnOne()
{
    QFETCH(QRect, stored);
    QVERIFY(!writeRedTabLayout().isEmpty());
    {
        QWidget elsewhere;
        elsewhere.setGeometry(stored);
        Settings(Utilities::getMainSettingsFilePath())
            .setValue(ApplicationStateFile::geometryKey(Profile::instance()->getProfileUsername()), elsewhere.saveGeometry());
    }
    build();
    QCoreApplication::processEvents();
    // The title bar's start is on the screen, and the window is no bigger
    // than the screen unless its content needs more.
    const QRect frame = m_window->frameGeometry();
    const QRect screen = m_window->screen()->availableGeometry();
    const QString shown = QStringLiteral("%1,%2 %3x%4 on %5x%6, content at least %7")
                              .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                              .arg(screen.width()).arg(screen.height()).arg(m_window->minimumWidth());
    QVERIFY2(screen.contains(frame.topLeft()), qPrintable(shown));
    QVERIFY2(m_window->width() <= qMax(screen.width(), m_window->minimumWidth()), qPrintable(shown));
    QVERIFY2(m_window->height() <= qMax(screen.height(), m_window->minimumHeight()), qPrintable(shown));
}

QTEST_MAIN(TestWindowRestart)
#include "tst_windowrestart.moc"
