// Tabs linked by colour inside a real main window: the header's colour-link
// menu, the prediction-levels notice, symbols clicked in a tab's chat, and
// the window's one chat client serving every tab against the local chat
// server.
#include <applicationwindow.h>
#include <augurcontroller.h>
#include <augurdatamodel.h>
#include <centralwidget.h>
#include <chatclient.h>
#include <chatcontroller.h>
#include <chatmessagemodel.h>
#include <globalevents.h>
#include <listingdatastore.h>
#include <marketdataprovider.h>
#include <profile.h>
#include <settings.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <utilities.h>

#include <QAction>
#include <QDomDocument>
#include <QMenu>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include "../chat/chatfixture.h"
#include "../common/filewrites.h"
#include "../common/marketstore.h"
#include "../common/viewtesttools.h"
#include "../mainwindow/accountfixture.h"
#include "../common/qmlwarningcheck.h"
#include "../mainwindow/windowtestaccess.h"
#include "centralwidgettestaccess.h"

#include <memory>

namespace {
constexpr int kWait = 10000;

QString fixture(const QString &name)
{
    return QUrl::fromLocalFile(qEnvironmentVariable("QUORVANE_WORKSPACE_FIXTURES") + QLatin1Char('/') + name)
        .toString();
}

// The menu's entries in menu order, by the colour each stands for.
const QStringList MENU_ORDER = {"red", "yellow", "blue", "green", "orange", "brown", "purple", "gray", "unlinked"};
}

class TestTabLinks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    // The colour-link menu.
    void menuFaceFollowsTheColourOfANewTab_data();
    void menuFaceFollowsTheColourOfANewTab();
    void choosingAnEntryChangesOnlyTheFaceAndTheColour();
    void unlinkedShowsTheBlankActionThatDoesNothing();
    void linkIconsAreDrawn();

    // Following.
    void followingBlueBlueRed_data();
    void followingBlueBlueRed();
    void unlinkedTabsNeverFollow();
    void aTabAlreadyOnTheListingDoesNothing();
    void augurTabKeepsItsListing_data();
    void augurTabKeepsItsListing();
    void colourOutsideTheNineFollowsOnlyItsOwnString();
    void tabTextsFollowLinkedSymbols();
    void linkedChangeWritesTheStateOnce();
    void announcementWithoutItsOwnSaveIsWrittenAsASwitch();
    // A trader stepping through listings.
    void switchRunIsWrittenOnceWithTheLastListing_data();
    void switchRunIsWrittenOnceWithTheLastListing();
    void steadySwitchingStillWrites();
    void waitingSwitchIsWrittenBeforeTheWindowGoes_data();
    void waitingSwitchIsWrittenBeforeTheWindowGoes();
    void randomStepsKeepTheFileWithTheWindow();

    // openView.
    void openViewUnlinkedChangesNothing_data();
    void openViewUnlinkedChangesNothing();
    void openViewScanerUsesTheCurrentTabsColour();
    void openViewForAnotherColourLeavesTheCurrentTab();
    void openViewAugurTabIsToldTheSymbol();
    void openViewWithOnlyTheAddTabTab();
    void openViewSwitchesEachTabOnceAndSavesOnce();
    void openViewReachesUndockedTabs_data();
    void openViewReachesUndockedTabs();
    void predictionLevelsOfAnUndockedTabOpenInItsOwnColour();

    // The prediction-levels notice.
    void colourDependentViewIsToldTheSymbol();
    void noPredictionLevelsViewIsNoFault();

    // Symbols clicked in the tab's chat.
    void chatSymbol_data();
    void chatSymbol();

    // The window's chat client.
    void chatClientCarriesTheProfile();
    void twoTabsOneClosing();
    void sharedRowsGoToTheAskingTabOnly();
    void serverMessagesSwitchReachesTheOtherTabs();
    void newNicknameRenamesTheUser();

private:
    void buildWindow();
    CentralWidget *currentTab() const;
    CentralWidget *makeTab(const QString &color, ListingId listing = ListingId(), const QString &title = "T");
    QObject *addView(CentralWidget *tab, const QString &kind, const QString &file);
    static QToolButton *linkButton(CentralWidget *tab)
    {
        return CentralWidgetTestAccess::form(*tab).mainwindowLinkButton;
    }
    static QAction *menuEntry(CentralWidget *tab, const QString &color);
    // A new tab of the window, made current, in that colour (and title).
    CentralWidget *windowTab(const QString &color, const QString &title = QString());
    int indexOf(CentralWidget *tab) const;
    // Moves a red tab to the listing as the trader does: in the tab itself,
    // or by a step in a red watchlist.
    void switchTo(CentralWidget *tab, int listing, bool fromWatchlist);
    // The listing symbol of every tab in the state file.
    QStringList symbolsOnFile() const;
    // The rows of the tab's room whose text holds `text`.
    int chatRows(CentralWidget *tab, const QString &text) const;
    // The chat-symbol boxes shown.
    QList<RecordedBox> messageBoxes() const;
    // A trader's double click on the row of `symbol` in the tab's
    // prediction-levels view.
    static bool doubleClickLevelsRow(CentralWidget *tab, const QString &symbol);

    std::unique_ptr<SyntheticMarket> m_market;
    ChatPeers m_chat;
    ServerListHost m_serverList;
    RecordingPresenter *m_presenter = nullptr;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<MarketDataProvider> m_provider;
    std::unique_ptr<ApplicationWindow> m_window;
};

void TestTabLinks::initTestCase()
{
    QmlWarningCheck::install();
    QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
    StyleManager::init();
    auto presenter = std::make_unique<RecordingPresenter>();
    m_presenter = presenter.get();
    MessagePresenter::install(std::move(presenter));
    m_market = std::make_unique<SyntheticMarket>(SyntheticMarket::smallUniverse(12));

    // The chat server, found through the server list as the program finds
    // it, and the signed-in user the window's client joins as.
    QVERIFY(m_chat.start());
    QJsonObject list{{QStringLiteral("chatInstanceAddress"), m_chat.server->address()}};
    QVERIFY(m_serverList.start(QJsonDocument(list).toJson()));
    Settings(Utilities::getMainSettingsFilePath()).setValue(QStringLiteral("serverListAddress"), m_serverList.url());
    ServerConfiguration::instance()->getServerList();
    ServerConfiguration::instance()->waitForServerList();
    QCOMPARE(ServerConfiguration::instance()->getDataServicesServerAddress(), m_chat.server->address());
    Profile::instance()->setUserID(m_chat.userId());
    Profile::instance()->setAccessToken(m_chat.token());
    Profile::instance()->setNickname(QStringLiteral("Ann"));
}

void TestTabLinks::init()
{
    QDir(Utilities::getSaveLocation()).removeRecursively();
    m_presenter->boxes.clear();
    buildWindow();
}

void TestTabLinks::buildWindow()
{
    m_engine = std::make_unique<QQmlEngine>();
    m_provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
    MarketStore::storeMarket(*m_provider->listingDatastore(), *m_market);
    m_window = std::make_unique<ApplicationWindow>(m_provider.get(), m_engine.get());
    m_window->loadApp();
    m_window->resize(1400, 800);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestTabLinks::cleanup()
{
    m_window.reset();
    m_provider.reset();
    m_engine.reset();
    // Whatever a test left in the room goes with its connection.
    QTRY_COMPARE_WITH_TIMEOUT(m_chat.server->connectionCount(), 0, kWait);
}

CentralWidget *TestTabLinks::currentTab() const
{
    return qobject_cast<CentralWidget *>(ApplicationWindowTestAccess::tabWidget(*m_window)->currentWidget());
}

CentralWidget *TestTabLinks::makeTab(const QString &color, ListingId listing, const QString &title)
{
    return new CentralWidget(m_provider.get(), listing, 99, m_window.get(), true, title, color);
}

QObject *TestTabLinks::addView(CentralWidget *tab, const QString &kind, const QString &file)
{
    QVariant frame;
    if (!CentralWidgetTestAccess::mdiAreaItem(*tab))
        return nullptr;
    QMetaObject::invokeMethod(CentralWidgetTestAccess::mdiAreaItem(*tab), "addWidget", Q_RETURN_ARG(QVariant, frame),
        Q_ARG(QVariant, kind), Q_ARG(QVariant, file), Q_ARG(QVariant, 10), Q_ARG(QVariant, 10), Q_ARG(QVariant, 120),
        Q_ARG(QVariant, 80));
    return frame.value<QObject *>();
}

QAction *TestTabLinks::menuEntry(CentralWidget *tab, const QString &color)
{
    QMenu *menu = linkButton(tab)->menu();
    if (!menu)
        return nullptr;
    for (QAction *action : menu->actions()) {
        if (action->objectName() == color)
            return action;
    }
    return nullptr;
}

int TestTabLinks::chatRows(CentralWidget *tab, const QString &text) const
{
    auto *controller = CentralWidgetTestAccess::qmlContext(*tab)
                           ->contextProperty(QStringLiteral("controller"))
                           .value<ChatController *>();
    auto *model = qobject_cast<QAbstractItemModel *>(controller ? controller->messageModel() : nullptr);
    if (!model)
        return -1;
    int rows = 0;
    for (int row = 0; row < model->rowCount(); ++row)
        rows += model->index(row, 0).data(ChatMessageModel::MessageRole).toString().contains(text) ? 1 : 0;
    return rows;
}

QList<RecordedBox> TestTabLinks::messageBoxes() const
{
    QList<RecordedBox> boxes;
    for (const RecordedBox &box : m_presenter->boxes) {
        if (box.title == QLatin1String("Message"))
            boxes << box;
    }
    return boxes;
}

// --- The colour-link menu --------------------------------------------------------

void TestTabLinks::menuFaceFollowsTheColourOfANewTab_data()
{
    QTest::addColumn<QString>("color");
    QTest::addColumn<bool>("hasFace");
    for (const QString &color : MENU_ORDER.mid(0, 8))
        QTest::newRow(qPrintable(color)) << color << true;
    QTest::newRow("unlinked") << "unlinked" << false;
    // An edited workspace file: no entry is chosen.
    QTest::newRow("outside the nine") << "magenta" << false;
    QTest::newRow("letter case differs") << "Red" << false;
}

void TestTabLinks::menuFaceFollowsTheColourOfANewTab()
{
    QFETCH(QString, color);
    QFETCH(bool, hasFace);
    std::unique_ptr<CentralWidget> tab(makeTab(color));
    QToolButton *button = linkButton(tab.get());
    QMenu *menu = button->menu();
    QVERIFY(menu);
    QCOMPARE(menu->parent(), tab.get());
    QCOMPARE(menu->title(), QStringLiteral("Color links"));
    QCOMPARE(menu->minimumWidth(), 30);
    QCOMPARE(menu->maximumWidth(), 30);
    QCOMPARE(menu->styleSheet(),
             QStringLiteral(" QMenu::item {padding: 2px 6px 2px 6px;} QMenu {margin: 2px 6px 2px 6px; } "));
    QStringList order;
    for (QAction *action : menu->actions()) {
        order << action->objectName();
        QVERIFY(action->text().isEmpty());
        QVERIFY2(!action->icon().isNull(), qPrintable(action->objectName()));
        QCOMPARE(action->parent(), menu);
    }
    QCOMPARE(order, MENU_ORDER);
    QCOMPARE(button->iconSize(), QSize(16, 16));
    QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);

    if (hasFace) {
        QCOMPARE(button->defaultAction(), menuEntry(tab.get(), color));
        QVERIFY(!button->icon().isNull());
    } else {
        // The form's own face.
        QVERIFY(!button->defaultAction());
        QVERIFY(button->icon().isNull());
    }
    // The colour is kept as given, whatever the face.
    QCOMPARE(tab->getLinkedColor(), color);
}

void TestTabLinks::choosingAnEntryChangesOnlyTheFaceAndTheColour()
{
    std::unique_ptr<CentralWidget> tab(makeTab("unlinked", ListingId(m_market->listing(1).id)));
    const ListingId before = tab->getListingId();
    QSignalSpy saved(tab.get(), &CentralWidget::serializePropertyChanged);
    QSignalSpy symbol(tab.get(), &CentralWidget::symbolChanged);
    QSignalSpy title(tab.get(), &CentralWidget::titleChanged);

    for (const QString &color : {QStringLiteral("blue"), QStringLiteral("gray"), QStringLiteral("red")}) {
        menuEntry(tab.get(), color)->trigger();
        QCOMPARE(tab->getLinkedColor(), color);
        QCOMPARE(linkButton(tab.get())->defaultAction(), menuEntry(tab.get(), color));
    }
    // A click on the button chooses its face again.
    linkButton(tab.get())->click();
    QCOMPARE(tab->getLinkedColor(), QStringLiteral("red"));

    QCOMPARE(saved.count(), 0);
    QCOMPARE(symbol.count(), 0);
    QCOMPARE(title.count(), 0);
    QCOMPARE(tab->getListingId(), before);
}

void TestTabLinks::unlinkedShowsTheBlankActionThatDoesNothing()
{
    std::unique_ptr<CentralWidget> tab(makeTab("green"));
    QToolButton *button = linkButton(tab.get());
    QCOMPARE(button->defaultAction(), menuEntry(tab.get(), "green"));

    menuEntry(tab.get(), "unlinked")->trigger();
    QCOMPARE(tab->getLinkedColor(), QStringLiteral("unlinked"));
    QAction *blank = button->defaultAction();
    QVERIFY(blank);
    QVERIFY(blank != menuEntry(tab.get(), "unlinked"));
    QVERIFY(blank->icon().isNull());
    QVERIFY(blank->text().isEmpty());
    QCOMPARE(blank->parent(), button->menu());
    QVERIFY(!button->menu()->actions().contains(blank));
    QVERIFY(button->icon().isNull());

    // The blank face is connected to nothing: a click changes nothing.
    QSignalSpy saved(tab.get(), &CentralWidget::serializePropertyChanged);
    button->click();
    QCOMPARE(tab->getLinkedColor(), QStringLiteral("unlinked"));
    QCOMPARE(button->defaultAction(), blank);
    QCOMPARE(saved.count(), 0);
}

void TestTabLinks::linkIconsAreDrawn()
{
    for (const QString &color : MENU_ORDER) {
        const QImage image(QStringLiteral("Resources/Icons/%1_link.png").arg(color));
        QVERIFY2(!image.isNull(), qPrintable(color));
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                drawn += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        }
        QVERIFY2(drawn > image.width() * image.height() / 10, qPrintable(color));
    }
    // Each colour has its own look.
    const QImage red(QStringLiteral("Resources/Icons/red_link.png"));
    const QImage blue(QStringLiteral("Resources/Icons/blue_link.png"));
    QVERIFY(red != blue);
}

// --- Following ------------------------------------------------------------------------

CentralWidget *TestTabLinks::windowTab(const QString &color, const QString &title)
{
    m_window->addNewTab();
    CentralWidget *tab = currentTab();
    if (color != QLatin1String("unlinked"))
        menuEntry(tab, color)->trigger();
    if (!title.isEmpty())
        tab->changeCentralWidgetTitle(title);
    return tab;
}

void TestTabLinks::switchTo(CentralWidget *tab, int listing, bool fromWatchlist)
{
    if (fromWatchlist)
        m_window->openView(m_market->listing(listing).symbol, QStringLiteral("red"));
    else
        tab->setListingId(ListingId(m_market->listing(listing).id));
}

QStringList TestTabLinks::symbolsOnFile() const
{
    QStringList symbols;
    QFile file(m_window ? m_window->stateFilePath()
                        : Utilities::getSaveLocation() + QLatin1Char('/') + Profile::instance()->getProfileUsername()
                              + QStringLiteral(".xml"));
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        return {QStringLiteral("<unreadable>")};
    const QDomNodeList tabs = document.elementsByTagName(QStringLiteral("centralWidget"));
    for (int i = 0; i < tabs.size(); ++i)
        symbols << tabs.at(i).toElement().attribute(QStringLiteral("symbol"));
    return symbols;
}

int TestTabLinks::indexOf(CentralWidget *tab) const
{
    return ApplicationWindowTestAccess::tabWidget(*m_window)->indexOf(tab);
}

void TestTabLinks::followingBlueBlueRed_data()
{
    QTest::addColumn<bool>("undockFollower");
    QTest::newRow("docked follower") << false;
    QTest::newRow("undocked follower") << true;
}

void TestTabLinks::followingBlueBlueRed()
{
    QFETCH(bool, undockFollower);
    CentralWidget *first = windowTab("blue");
    CentralWidget *second = windowTab("blue");
    CentralWidget *third = windowTab("red");
    const ListingId thirdBefore(m_market->listing(0).id);
    third->setListingId(thirdBefore);
    if (undockFollower) {
        ApplicationWindowTestAccess::tabWidget(*m_window)->setCurrentWidget(second);
        second->undock();
        QVERIFY(second->tabDetached());
        QVERIFY(!second->parentWidget());
        // The new window keeps the size the tab had in the main window,
        // which depends on how far that window's start-up layout had come,
        // and the header cuts the name to fit its room: give it a known one.
        second->resize(m_window->size());
        QVERIFY(QTest::qWaitForWindowExposed(second));
    }

    const ListingId listing(m_market->listing(4).id);
    const QString symbol = m_market->listing(4).symbol;
    const QString thirdText = ApplicationWindowTestAccess::tabWidget(*m_window)->tabText(indexOf(third));
    QSignalSpy secondSaved(second, &CentralWidget::serializePropertyChanged);
    QSignalSpy secondTitle(second, &CentralWidget::titleChanged);
    QSignalSpy thirdSymbol(third, &CentralWidget::symbolChanged);
    first->setListingId(listing);

    QCOMPARE(second->getListingId(), listing);
    QCOMPARE(second->getTabTitle(), symbol);
    // The header fits the name to what its layout last measured; the buttons
    // and the price room of a tab with a listing are measured on a later turn
    // of the event loop, and only then is the name fitted to the room it has.
    QTRY_COMPARE_WITH_TIMEOUT(CentralWidgetTestAccess::form(*second).mainwindowTabName->text(), symbol, kWait);
    // The header name only: no title signal.
    QCOMPARE(secondTitle.count(), 0);
    QVERIFY(secondSaved.count() >= 1);
    if (undockFollower) {
        QCOMPARE(second->windowTitle(), symbol);
        QCOMPARE(indexOf(second), -1);
    } else {
        QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->tabText(indexOf(second)), symbol);
    }
    // The announcing tab's text shows the symbol too; the red tab is left
    // alone.
    QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->tabText(indexOf(first)), symbol);
    QCOMPARE(third->getListingId(), thirdBefore);
    QCOMPARE(thirdSymbol.count(), 0);
    QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->tabText(indexOf(third)), thirdText);
    QVERIFY(third->getTabTitle() != symbol);
}

void TestTabLinks::unlinkedTabsNeverFollow()
{
    CentralWidget *first = windowTab("unlinked");
    CentralWidget *second = windowTab("unlinked");
    const QString secondText = ApplicationWindowTestAccess::tabWidget(*m_window)->tabText(indexOf(second));
    QSignalSpy secondSaved(second, &CentralWidget::serializePropertyChanged);
    first->setListingId(ListingId(m_market->listing(2).id));
    QVERIFY(second->getListingId().isNull());
    QCOMPARE(second->getTabTitle(), QStringLiteral("New Tab"));
    QCOMPARE(secondSaved.count(), 0);
    // No tab text changes for an unlinked change, the sender's neither.
    QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->tabText(indexOf(second)), secondText);
    QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->tabText(indexOf(first)), QStringLiteral("New Tab"));
}

void TestTabLinks::aTabAlreadyOnTheListingDoesNothing()
{
    const ListingId listing(m_market->listing(6).id);
    CentralWidget *first = windowTab("blue");
    CentralWidget *second = windowTab("blue");
    second->setListingId(listing);
    QCOMPARE(first->getListingId(), listing);

    QSignalSpy firstSaved(first, &CentralWidget::serializePropertyChanged);
    QSignalSpy firstSymbol(first, &CentralWidget::symbolChanged);
    // Announced again (the cascade's own echo): nobody moves.
    first->onSymbolChangedInSomeTab(QStringLiteral("blue"), listing);
    QCOMPARE(firstSaved.count(), 0);
    QCOMPARE(firstSymbol.count(), 0);
}

void TestTabLinks::augurTabKeepsItsListing_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("Augur") << "Augur";
    QTest::newRow("AUGUR") << "AUGUR";
    QTest::newRow("augur") << "augur";
}

void TestTabLinks::augurTabKeepsItsListing()
{
    QFETCH(QString, title);
    CentralWidget *first = windowTab("blue");
    CentralWidget *augur = windowTab("blue", title);
    const QString text = ApplicationWindowTestAccess::tabWidget(*m_window)->tabText(indexOf(augur));
    QSignalSpy saved(augur, &CentralWidget::serializePropertyChanged);
    first->setListingId(ListingId(m_market->listing(3).id));
    QVERIFY(augur->getListingId().isNull());
    QCOMPARE(augur->getTabTitle(), title);
    QCOMPARE(saved.count(), 0);
    QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->tabText(indexOf(augur)), text);

    // It still announces its own changes, and the others follow.
    const ListingId own(m_market->listing(7).id);
    augur->setListingId(own);
    QCOMPARE(first->getListingId(), own);
}

void TestTabLinks::colourOutsideTheNineFollowsOnlyItsOwnString()
{
    CentralWidget *first = windowTab("unlinked");
    CentralWidget *magenta = makeTab("magenta");
    CentralWidget *magentaToo = makeTab("magenta");
    CentralWidget *otherCase = makeTab("Magenta");
    for (CentralWidget *tab : {magenta, magentaToo, otherCase})
        connect(m_window.get(), &ApplicationWindow::symbolChangedInSomeTab, tab, &CentralWidget::onSymbolChangedInSomeTab);
    Q_UNUSED(first)
    const ListingId listing(m_market->listing(8).id);
    emit m_window->symbolChangedInSomeTab(QStringLiteral("magenta"), listing);
    QCOMPARE(magenta->getListingId(), listing);
    QCOMPARE(magentaToo->getListingId(), listing);
    QVERIFY(otherCase->getListingId().isNull());
    delete magenta;
    delete magentaToo;
    delete otherCase;
}

void TestTabLinks::tabTextsFollowLinkedSymbols()
{
    // A name of ten or more characters is shown whole.
    CentralWidget *first = windowTab("red");
    CentralWidget *second = windowTab("red");
    CentralWidget *augur = windowTab("red", "AUGUR");
    CentralWidget *blue = windowTab("blue");
    ApplicationWindowTestAccess::tabWidget(*m_window)->setTabText(indexOf(augur), QStringLiteral("AUGUR"));
    const QString blueText = ApplicationWindowTestAccess::tabWidget(*m_window)->tabText(indexOf(blue));
    const ListingId listing(m_market->listing(9).id);
    m_window->handleSymbolChangeInSomeTab(QStringLiteral("red"), listing);
    const QString symbol = m_market->listing(9).symbol;
    QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->tabText(indexOf(first)), symbol);
    QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->tabText(indexOf(second)), symbol);
    QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->tabText(indexOf(augur)), QStringLiteral("AUGUR"));
    QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->tabText(indexOf(blue)), blueText);
}

// A symbol change in a tab with four followers is one user action: the state
// document is written once, once every tab has moved (a listing switch is
// written a moment later, not within the action), and the main settings file
// is left alone for a window geometry that did not change.
void TestTabLinks::linkedChangeWritesTheStateOnce()
{
    QList<CentralWidget *> reds;
    for (int i = 0; i < 5; ++i)
        reds << windowTab("red");
    // The geometry as it stands is on file; what the set-up posted is done.
    m_window->saveApplicationState();
    QCoreApplication::processEvents();
    FileWrites stateFile(m_window->stateFilePath());
    FileWrites settingsFile(Utilities::getMainSettingsFilePath());
    QVERIFY(stateFile.isValid() && settingsFile.isValid());
    const int writes = ApplicationWindowTestAccess::stateWrites(*m_window);

    const QString symbol = m_market->listing(5).symbol;
    reds.first()->setListingId(ListingId(m_market->listing(5).id));
    QCOMPARE(ApplicationWindowTestAccess::stateWrites(*m_window) - writes, 0);
    QTRY_COMPARE(ApplicationWindowTestAccess::stateWrites(*m_window) - writes, 1);
    QTest::qWait(2 * ApplicationStatePersistence::LISTING_SAVE_DELAY_MS);
    QCOMPARE(ApplicationWindowTestAccess::stateWrites(*m_window) - writes, 1);
    QCOMPARE(stateFile.count(), 1);
    QCOMPARE(settingsFile.count(), 0);

    // That one write holds every red tab on the new symbol.
    QFile file(m_window->stateFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QDomDocument document;
    QVERIFY(document.setContent(&file));
    const QDomNodeList tabs = document.elementsByTagName(QStringLiteral("centralWidget"));
    int onSymbol = 0;
    for (int i = 0; i < tabs.size(); ++i)
        onSymbol += tabs.at(i).toElement().attribute(QStringLiteral("symbol")) == symbol ? 1 : 0;
    QCOMPARE(onSymbol, reds.size());
}

// The followers' saves wait for the announcing tab's own; an announcement
// that is not followed by one is written all the same, as a listing switch.
void TestTabLinks::announcementWithoutItsOwnSaveIsWrittenAsASwitch()
{
    CentralWidget *announcer = windowTab("red");
    CentralWidget *follower = windowTab("red");
    QCoreApplication::processEvents();
    const int writes = ApplicationWindowTestAccess::stateWrites(*m_window);

    const ListingId listing(m_market->listing(7).id);
    emit announcer->symbolChanged(QStringLiteral("red"), listing);
    QCOMPARE(follower->getListingId(), listing);
    QCOMPARE(ApplicationWindowTestAccess::stateWrites(*m_window) - writes, 0);
    QTRY_COMPARE(ApplicationWindowTestAccess::stateWrites(*m_window) - writes, 1);
    QTest::qWait(2 * ApplicationStatePersistence::LISTING_SAVE_DELAY_MS);
    QCOMPARE(ApplicationWindowTestAccess::stateWrites(*m_window) - writes, 1);
}

// A trader stepping through a watchlist switches many times a second: the
// run is written once, a moment after it, and the file then holds the last
// listing of the run.
void TestTabLinks::switchRunIsWrittenOnceWithTheLastListing_data()
{
    QTest::addColumn<bool>("fromWatchlist");
    QTest::newRow("in the tab") << false;
    QTest::newRow("watchlist steps") << true;
}

void TestTabLinks::switchRunIsWrittenOnceWithTheLastListing()
{
    QFETCH(bool, fromWatchlist);
    CentralWidget *tab = windowTab("red");
    m_window->saveApplicationState();
    const int writes = ApplicationWindowTestAccess::stateWrites(*m_window);

    QElapsedTimer run;
    run.start();
    for (int i = 1; i <= 8; ++i) {
        switchTo(tab, i, fromWatchlist);
        QCoreApplication::processEvents();
    }
    // A slow machine may take longer than one wait for the run: one write
    // per wait at most, never one per switch.
    const int allowed = 1 + int(run.elapsed() / ApplicationStatePersistence::LISTING_SAVE_DELAY_MS);
    const QString last = m_market->listing(8).symbol;
    QTRY_VERIFY2(symbolsOnFile().contains(last), qPrintable(symbolsOnFile().join(QLatin1Char(' '))));
    QTest::qWait(2 * ApplicationStatePersistence::LISTING_SAVE_DELAY_MS);
    const int written = ApplicationWindowTestAccess::stateWrites(*m_window) - writes;
    QVERIFY2(written >= 1 && written <= allowed, qPrintable(QStringLiteral("%1 writes").arg(written)));
    QVERIFY(symbolsOnFile().contains(last));
}

// The write of a run is not put off by each new switch: a trader who never
// stops stepping still has the file follow.
void TestTabLinks::steadySwitchingStillWrites()
{
    CentralWidget *tab = windowTab("red");
    m_window->saveApplicationState();
    const int writes = ApplicationWindowTestAccess::stateWrites(*m_window);
    QElapsedTimer run;
    run.start();
    for (int i = 0; i < 16; ++i) {
        switchTo(tab, 1 + i % 10, true);
        QTest::qWait(ApplicationStatePersistence::LISTING_SAVE_DELAY_MS / 4);
    }
    const int written = ApplicationWindowTestAccess::stateWrites(*m_window) - writes;
    const int allowed = 1 + int(run.elapsed() / ApplicationStatePersistence::LISTING_SAVE_DELAY_MS);
    QVERIFY2(written >= 1 && written <= allowed,
             qPrintable(QStringLiteral("%1 writes in %2 ms").arg(written).arg(run.elapsed())));
}

// A switch still waiting for its write is on file before the window goes,
// the trader signs out or the program quits, and any other change writes it
// at once with its own.
void TestTabLinks::waitingSwitchIsWrittenBeforeTheWindowGoes_data()
{
    QTest::addColumn<QString>("step");
    QTest::newRow("window closed") << "close";
    QTest::newRow("signed out") << "logout";
    QTest::newRow("program quits") << "quit";
    QTest::newRow("window deleted") << "delete";
    QTest::newRow("a tab added") << "tab";
}

void TestTabLinks::waitingSwitchIsWrittenBeforeTheWindowGoes()
{
    QFETCH(QString, step);
    CentralWidget *tab = windowTab("red");
    m_window->saveApplicationState();
    const int writes = ApplicationWindowTestAccess::stateWrites(*m_window);
    const QString symbol = m_market->listing(4).symbol;
    switchTo(tab, 4, false);
    QCOMPARE(ApplicationWindowTestAccess::stateWrites(*m_window) - writes, 0);
    QVERIFY(!symbolsOnFile().contains(symbol));

    if (step == QLatin1String("close"))
        QVERIFY(m_window->close());
    else if (step == QLatin1String("logout"))
        m_window->applicationLogout();
    else if (step == QLatin1String("quit"))
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    else if (step == QLatin1String("delete"))
        m_window.reset();
    else
        m_window->addNewTab();
    // Before the event loop turns again.
    QVERIFY2(symbolsOnFile().contains(symbol), qPrintable(symbolsOnFile().join(QLatin1Char(' '))));
    if (!m_window)
        return;
    QCOMPARE(ApplicationWindowTestAccess::stateWrites(*m_window) - writes, 1);
    // Nothing is left waiting.
    QTest::qWait(2 * ApplicationStatePersistence::LISTING_SAVE_DELAY_MS);
    QCOMPARE(ApplicationWindowTestAccess::stateWrites(*m_window) - writes, 1);
}

// Random runs of the trader's steps (a switch in a tab, a watchlist step, a
// tab added or closed, a pause) against a plain list of what each tab
// shows: after every step that is not a switch, and after a pause, the file
// holds exactly the list; a switch never writes more than once.
void TestTabLinks::randomStepsKeepTheFileWithTheWindow()
{
    const int sequences = qEnvironmentVariableIsSet("QUORVANE_STATE_SEQUENCES")
                              ? qEnvironmentVariableIntValue("QUORVANE_STATE_SEQUENCES")
                              : 8;
    const quint32 firstSeed = qEnvironmentVariableIsSet("QUORVANE_STATE_SEED")
                                  ? quint32(qEnvironmentVariableIntValue("QUORVANE_STATE_SEED"))
                                  : 20261217u;
    const QStringList colours = {QStringLiteral("red"), QStringLiteral("blue")};
    struct Shown {
        QString colour;
        QString symbol;
    };
    // The tab the window started with is left out of the run.
    m_window->closeTab(0);
    QMap<CentralWidget *, Shown> model;
    auto sortedModel = [&model] {
        QStringList symbols;
        for (const Shown &shown : model)
            symbols << shown.symbol;
        symbols.sort();
        return symbols;
    };
    auto sortedFile = [this] {
        QStringList symbols = symbolsOnFile();
        symbols.sort();
        return symbols;
    };
    auto addTab = [&](const QString &colour) { model.insert(windowTab(colour), Shown{colour, QString()}); };
    addTab(QStringLiteral("red"));

    for (int sequence = 0; sequence < sequences; ++sequence) {
        const quint32 seed = firstSeed + quint32(sequence);
        QRandomGenerator random(seed);
        QStringList steps;
        for (int step = 0; step < 10; ++step) {
            const int writes = ApplicationWindowTestAccess::stateWrites(*m_window);
            const int kind = step == 9 ? 4 : random.bounded(5);
            bool switched = false;
            if (kind == 0 || kind == 1) {
                const int listing = random.bounded(12);
                const QString symbol = m_market->listing(listing).symbol;
                CentralWidget *tab = model.keys().at(random.bounded(model.size()));
                const QString colour = kind == 0 ? model.value(tab).colour : colours.at(random.bounded(2));
                if (kind == 0) {
                    steps << QStringLiteral("tab switch %1").arg(symbol);
                    tab->setListingId(ListingId(m_market->listing(listing).id));
                } else {
                    steps << QStringLiteral("%1 watchlist step %2").arg(colour, symbol);
                    m_window->openView(symbol, colour);
                }
                for (Shown &shown : model) {
                    if (shown.colour == colour)
                        shown.symbol = symbol;
                }
                switched = true;
            } else if (kind == 2 && model.size() < 4) {
                const QString colour = colours.at(random.bounded(2));
                steps << QStringLiteral("%1 tab added").arg(colour);
                addTab(colour);
            } else if (kind == 2 || (kind == 3 && model.size() > 1)) {
                CentralWidget *tab = model.keys().at(random.bounded(model.size()));
                steps << QStringLiteral("tab closed");
                model.remove(tab);
                m_window->closeTab(indexOf(tab));
            } else {
                steps << QStringLiteral("pause");
                QTest::qWait(ApplicationStatePersistence::LISTING_SAVE_DELAY_MS + 200);
            }
            QCoreApplication::processEvents();
            const QString where = QStringLiteral("seed %1, steps: %2").arg(seed).arg(steps.join(QStringLiteral(", ")));
            if (switched) {
                QVERIFY2(ApplicationWindowTestAccess::stateWrites(*m_window) - writes <= 1, qPrintable(where));
                continue;
            }
            QVERIFY2(sortedFile() == sortedModel(),
                     qPrintable(QStringLiteral("file %1, window %2; %3")
                                    .arg(sortedFile().join(QLatin1Char(' ')), sortedModel().join(QLatin1Char(' ')), where)));
        }
    }
}

// --- openView ---------------------------------------------------------------------------

void TestTabLinks::openViewUnlinkedChangesNothing_data()
{
    QTest::addColumn<QString>("color");
    QTest::newRow("unlinked") << "unlinked";
    QTest::newRow("UNLINKED") << "UNLINKED";
    QTest::newRow("scaner from an unlinked tab") << "scaner";
}

void TestTabLinks::openViewUnlinkedChangesNothing()
{
    QFETCH(QString, color);
    CentralWidget *first = currentTab();
    CentralWidget *second = windowTab("unlinked");
    QSignalSpy firstSaved(first, &CentralWidget::serializePropertyChanged);
    QSignalSpy secondSaved(second, &CentralWidget::serializePropertyChanged);
    QVERIFY(QFile::remove(m_window->stateFilePath()));
    m_window->openView(m_market->listing(1).symbol, color);
    QVERIFY(first->getListingId().isNull());
    QVERIFY(second->getListingId().isNull());
    QCOMPARE(firstSaved.count() + secondSaved.count(), 0);
    // Nothing saved.
    QVERIFY(!QFile::exists(m_window->stateFilePath()));
}

void TestTabLinks::openViewScanerUsesTheCurrentTabsColour()
{
    CentralWidget *red = windowTab("red");
    CentralWidget *blue = windowTab("blue");
    CentralWidget *redToo = windowTab("red");
    ApplicationWindowTestAccess::tabWidget(*m_window)->setCurrentWidget(redToo);
    const QString symbol = m_market->listing(2).symbol;
    const ListingId listing(m_market->listing(2).id);
    QVERIFY(QFile::remove(m_window->stateFilePath()));
    m_window->openView(symbol, QStringLiteral("scaner"));
    QTRY_VERIFY(QFile::exists(m_window->stateFilePath()));
    QCOMPARE(red->getListingId(), listing);
    QCOMPARE(redToo->getListingId(), listing);
    QVERIFY(blue->getListingId().isNull());
    QCOMPARE(red->getTabTitle(), symbol);
    QCOMPARE(redToo->getTabTitle(), symbol);
    QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->tabText(indexOf(red)), symbol);
    QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->tabText(indexOf(redToo)), symbol);
    QCOMPARE(blue->getTabTitle(), QStringLiteral("New Tab"));
}

void TestTabLinks::openViewForAnotherColourLeavesTheCurrentTab()
{
    CentralWidget *red = windowTab("red");
    CentralWidget *current = windowTab("blue");
    QCOMPARE(currentTab(), current);
    const QString symbol = m_market->listing(5).symbol;
    // A watchlist linked red asks: the current blue tab keeps its title and
    // text.
    m_window->openView(symbol, QStringLiteral("RED"));
    QCOMPARE(red->getListingId(), ListingId(m_market->listing(5).id));
    QCOMPARE(red->getTabTitle(), symbol);
    QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->tabText(indexOf(red)), symbol);
    QVERIFY(current->getListingId().isNull());
    QCOMPARE(current->getTabTitle(), QStringLiteral("New Tab"));
    QCOMPARE(m_window->getTabText(), QStringLiteral("New Tab"));
}

void TestTabLinks::openViewAugurTabIsToldTheSymbol()
{
    CentralWidget *red = windowTab("red");
    CentralWidget *augur = windowTab("red", "AUGUR");
    QVERIFY(addView(augur, "augur", fixture("AugurProbe.qml")));
    QVERIFY(addView(red, "augur", fixture("AugurProbe.qml")));
    const QString symbol = m_market->listing(6).symbol;
    // The prediction-levels view asks through the application's events.
    emit GlobalEvents::instance()->globalEventOpenView(symbol, QStringLiteral("augur"));
    QVERIFY(augur->getListingId().isNull());
    QCOMPARE(augur->getTabTitle(), QStringLiteral("AUGUR"));
    QCOMPARE(red->getListingId(), ListingId(m_market->listing(6).id));
    for (CentralWidget *tab : {red, augur}) {
        auto *probe = CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QObject *>(QStringLiteral("augurWidget"));
        QVERIFY(probe);
        QCOMPARE(probe->property("received").toStringList(), QStringList{symbol});
    }
}

void TestTabLinks::openViewWithOnlyTheAddTabTab()
{
    m_window->closeTab(0);
    QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->count(), 1);
    for (const QString &color : {QStringLiteral("scaner"), QStringLiteral("red")}) {
        QVERIFY(QFile::remove(m_window->stateFilePath()));
        m_window->openView(m_market->listing(1).symbol, color);
        // Saved all the same.
        QVERIFY(QFile::exists(m_window->stateFilePath()));
    }
    QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->count(), 1);
    QCOMPARE(m_window->getCentragWidgetsCount(), 0);
}

// A tab taken out into a window of its own keeps its colour link: a
// watchlist of that colour moves it as it moves the docked ones, also when it
// is the only tab of the colour, and its colour-dependent views are told.
void TestTabLinks::openViewReachesUndockedTabs_data()
{
    QTest::addColumn<bool>("dockedRedToo");
    QTest::newRow("undocked alone in its colour") << false;
    QTest::newRow("undocked beside a docked one") << true;
}

void TestTabLinks::openViewReachesUndockedTabs()
{
    QFETCH(bool, dockedRedToo);
    CentralWidget *blue = windowTab("blue");
    CentralWidget *docked = dockedRedToo ? windowTab("red") : nullptr;
    CentralWidget *undocked = windowTab("red");
    QVERIFY(addView(undocked, "augur", fixture("AugurProbe.qml")));
    undocked->undock();
    QVERIFY(undocked->tabDetached());
    QCOMPARE(indexOf(undocked), -1);
    ApplicationWindowTestAccess::tabWidget(*m_window)->setCurrentWidget(blue);

    const QString symbol = m_market->listing(7).symbol;
    const ListingId listing(m_market->listing(7).id);
    QSignalSpy switches(undocked, &CentralWidget::symbolChanged);
    const int writes = ApplicationWindowTestAccess::stateWrites(*m_window);
    m_window->openView(symbol, QStringLiteral("red"));

    QCOMPARE(undocked->getListingId(), listing);
    QCOMPARE(switches.count(), 1);
    QCOMPARE(undocked->getTabTitle(), symbol);
    QCOMPARE(undocked->windowTitle(), symbol);
    QCOMPARE(indexOf(undocked), -1);
    auto *probe = CentralWidgetTestAccess::mdiAreaItem(*undocked)->findChild<QObject *>(QStringLiteral("augurWidget"));
    QVERIFY(probe);
    QCOMPARE(probe->property("received").toStringList(), QStringList{symbol});
    if (docked)
        QCOMPARE(docked->getListingId(), listing);
    QVERIFY(blue->getListingId().isNull());
    QTRY_COMPARE(ApplicationWindowTestAccess::stateWrites(*m_window), writes + 1);
    // The stored workspace has the undocked tab on the listing.
    QFile file(m_window->stateFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QDomDocument document;
    QVERIFY(document.setContent(&file));
    QStringList detachedSymbols;
    const QDomNodeList tabs = document.elementsByTagName(QStringLiteral("centralWidget"));
    for (int i = 0; i < tabs.size(); ++i) {
        const QDomElement tab = tabs.at(i).toElement();
        if (tab.attribute(QStringLiteral("detached")) == QLatin1String("true"))
            detachedSymbols << tab.attribute(QStringLiteral("symbol"));
    }
    QCOMPARE(detachedSymbols, QStringList{symbol});
}

bool TestTabLinks::doubleClickLevelsRow(CentralWidget *tab, const QString &symbol)
{
    auto *view = tab->findChild<QQuickWidget *>(QStringLiteral("mdiAreaView"));
    QQuickItem *area = CentralWidgetTestAccess::mdiAreaItem(*tab);
    if (!view || !area)
        return false;
    QQuickItem *row = nullptr;
    for (QQuickItem *candidate : ViewTest::findItems(area, QStringLiteral("levelRow"))) {
        if (candidate->property("rowSymbol").toString() == symbol)
            row = candidate;
    }
    if (!row)
        return false;
    const QPoint at = row->mapToScene(QPointF(row->width() / 4, row->height() / 2)).toPoint();
    if (!view->rect().contains(at))
        return false;
    // The widget form of a double click ends on the press: the release
    // that a mouse sends lets go of the grab.
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at);
    return true;
}

// The prediction-levels model is one for every tab: a double click in the
// view of a tab in a window of its own opens the listing in the tabs of that
// tab's colour, whichever tab the main window shows, and follows that tab's
// own colour when the trader changes it.
void TestTabLinks::predictionLevelsOfAnUndockedTabOpenInItsOwnColour()
{
    AugurDataModel *levels = m_provider->augurController()->getModel();
    QVERIFY(levels);
    for (int i : {3, 4, 5}) {
        const double pivot = 10.0 * i;
        levels->addStock(ListingId(m_market->listing(i).id), pivot + 1, pivot - 1, 0, 0, pivot,
                         {{pivot + 0.5, 0}}, {{pivot - 0.5, 0}});
    }
    CentralWidget *red = windowTab("red");
    CentralWidget *blue = windowTab("blue");
    CentralWidget *green = windowTab("green");
    CentralWidget *undocked = windowTab("green");
    undocked->setListingId(ListingId(m_market->listing(1).id));
    undocked->changeWindowName(m_market->listing(1).symbol, true);
    undocked->addAugur();
    undocked->undock();
    QVERIFY(undocked->tabDetached());
    undocked->resize(1400, 800);
    QVERIFY(QTest::qWaitForWindowExposed(undocked));
    QQuickItem *view =
        CentralWidgetTestAccess::mdiAreaItem(*undocked)->findChild<QQuickItem *>(QStringLiteral("augurWidget"));
    QVERIFY(view);
    QTRY_COMPARE(ViewTest::findItems(view, QStringLiteral("levelRow")).size(), 3);

    // The main window shows another colour's tab, then yet another.
    auto *bar = ApplicationWindowTestAccess::tabWidget(*m_window);
    bar->setCurrentWidget(blue);
    bar->setCurrentWidget(red);
    QCOMPARE(view->property("linkColor").toString(), QStringLiteral("green"));

    const ListingId first(m_market->listing(3).id);
    QVERIFY(doubleClickLevelsRow(undocked, m_market->listing(3).symbol));
    QTRY_COMPARE(green->getListingId(), first);
    QCOMPARE(undocked->getListingId(), first);
    QVERIFY(red->getListingId().isNull());
    QVERIFY(blue->getListingId().isNull());

    // The trader links the undocked tab blue.
    menuEntry(undocked, "blue")->trigger();
    QCOMPARE(view->property("linkColor").toString(), QStringLiteral("blue"));
    bar->setCurrentWidget(green);
    const ListingId second(m_market->listing(5).id);
    QVERIFY(doubleClickLevelsRow(undocked, m_market->listing(5).symbol));
    QTRY_COMPARE(blue->getListingId(), second);
    QCOMPARE(undocked->getListingId(), second);
    QCOMPARE(green->getListingId(), first);
    QVERIFY(red->getListingId().isNull());
}

// Three docked red tabs, the current one among them: the first switch has
// the others follow, and none switches a second time; every one is renamed,
// and the state is written once for the whole action.
void TestTabLinks::openViewSwitchesEachTabOnceAndSavesOnce()
{
    QList<CentralWidget *> reds = {windowTab("red"), windowTab("red"), windowTab("red")};
    CentralWidget *blue = windowTab("blue");
    ApplicationWindowTestAccess::tabWidget(*m_window)->setCurrentWidget(reds.at(1));
    // Every switch of a tab to a listing announces itself once.
    QList<std::shared_ptr<QSignalSpy>> switches;
    for (CentralWidget *tab : reds)
        switches << std::make_shared<QSignalSpy>(tab, &CentralWidget::symbolChanged);
    QSignalSpy blueSwitches(blue, &CentralWidget::symbolChanged);
    const int writes = ApplicationWindowTestAccess::stateWrites(*m_window);

    const QString symbol = m_market->listing(3).symbol;
    m_window->openView(symbol, QStringLiteral("red"));

    for (int i = 0; i < reds.size(); ++i) {
        CentralWidget *tab = reds.at(i);
        QCOMPARE(switches.at(i)->count(), 1);
        QCOMPARE(tab->getListingId(), ListingId(m_market->listing(3).id));
        QCOMPARE(tab->getTabTitle(), symbol);
        QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->tabText(indexOf(tab)), symbol);
    }
    QCOMPARE(blueSwitches.count(), 0);
    QTRY_COMPARE(ApplicationWindowTestAccess::stateWrites(*m_window) - writes, 1);
    QTest::qWait(2 * ApplicationStatePersistence::LISTING_SAVE_DELAY_MS);
    QCOMPARE(ApplicationWindowTestAccess::stateWrites(*m_window) - writes, 1);
    QCOMPARE(currentTab(), reds.at(1));
}

// --- The prediction-levels notice --------------------------------------------------

void TestTabLinks::colourDependentViewIsToldTheSymbol()
{
    CentralWidget *tab = currentTab();
    QVERIFY(addView(tab, "augur", fixture("AugurProbe.qml")));
    auto *probe = CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QObject *>(QStringLiteral("augurWidget"));
    QVERIFY(probe);
    tab->notifyColorDependentWidgets(QStringLiteral("AAPL"));
    tab->notifyColorDependentWidgets(QStringLiteral("MSFT"));
    QCOMPARE(probe->property("received").toStringList(), (QStringList{"AAPL", "MSFT"}));
}

void TestTabLinks::noPredictionLevelsViewIsNoFault()
{
    CentralWidget *tab = currentTab();
    QVERIFY(addView(tab, "augur", fixture("PlainView.qml")));
    QVERIFY(!CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QObject *>(QStringLiteral("augurWidget")));
    LogCapture log;
    LogCapture::lines().clear();
    tab->notifyColorDependentWidgets(QStringLiteral("AAPL"));
    // No call made, so nothing logged (a failed invoke would warn).
    QVERIFY2(LogCapture::lines().isEmpty(), qPrintable(LogCapture::lines().join('\n')));
}

// --- Symbols clicked in the tab's chat ---------------------------------------------

void TestTabLinks::chatSymbol_data()
{
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<bool>("known");
    QTest::newRow("known, as clicked in lower case") << m_market->listing(3).symbol.toLower() << true;
    QTest::newRow("known") << m_market->listing(5).symbol << true;
    QTest::newRow("unknown") << QStringLiteral("zzzq") << false;
    // Chat text: the box shows it as it is, never as markup.
    QTest::newRow("markup") << QStringLiteral("<b>x</b>") << false;
}

void TestTabLinks::chatSymbol()
{
    QFETCH(QString, clicked);
    QFETCH(bool, known);
    CentralWidget *tab = currentTab();
    auto *controller = CentralWidgetTestAccess::qmlContext(*tab)
                           ->contextProperty(QStringLiteral("controller"))
                           .value<ChatController *>();
    QVERIFY(controller);
    QSignalSpy requested(tab, &CentralWidget::addSymbolChatRequested);

    // The way the chat view reports a click: through the tab's controller.
    controller->messageSymbolClicked(clicked);

    const QString symbol = clicked.toUpper();
    if (known) {
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requested.at(0).at(0).toString(), symbol);
        QVERIFY(messageBoxes().isEmpty());
    } else {
        QCOMPARE(requested.count(), 0);
        QCOMPARE(messageBoxes().size(), 1);
        const RecordedBox box = messageBoxes().at(0);
        QCOMPARE(box.kind, MessagePresenter::Kind::Information);
        QCOMPARE(box.title, QStringLiteral("Message"));
        QCOMPARE(box.text, QStringLiteral("Ticker symbol ") + symbol + QStringLiteral(" not found.\n"));
        QCOMPARE(box.format, Qt::PlainText);
    }
}

// --- The window's chat client --------------------------------------------------------

void TestTabLinks::chatClientCarriesTheProfile()
{
    ChatClient *client = m_window->chatClient();
    QVERIFY(client);
    QCOMPARE(client->parent(), m_window.get());
    QCOMPARE(client->connectionCount(), 0);
    // Joining proves name, id and token reached the client: the server
    // checks the last two against the account's session.
    emit currentTab()->connectToChatRoom();
    QTRY_VERIFY_WITH_TIMEOUT(client->joinedChat(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(m_chat.server->onlineUsers().contains(QStringLiteral("Ann")), kWait);
    emit currentTab()->chatRoomClosed();
}

void TestTabLinks::twoTabsOneClosing()
{
    ChatClient *client = m_window->chatClient();
    CentralWidget *first = currentTab();
    m_window->addNewTab();
    CentralWidget *second = currentTab();
    QVERIFY(first && second && first != second);

    // The server's log runs over the whole test run.
    const auto leaves = [this] { return m_chat.server->receivedOperations().count(QStringLiteral("leave_room")); };
    const int leftBefore = leaves();
    // Each opens its chat sub-window.
    first->addChatRoom();
    QTRY_VERIFY_WITH_TIMEOUT(client->joinedChat(), kWait);
    second->addChatRoom();
    QCOMPARE(client->connectionCount(), 2);
    QCOMPARE(client->roomJoinCount(), 2);
    // One connection serves both tabs.
    QTRY_COMPARE_WITH_TIMEOUT(m_chat.server->connectionCount(), 1, kWait);

    // A message of the room reaches both tabs' chats, once each.
    m_chat.server->post(m_chat.server->crowd().value(0), QStringLiteral("probe one 5f3a"));
    QTRY_COMPARE_WITH_TIMEOUT(chatRows(first, QStringLiteral("probe one 5f3a")), 1, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(chatRows(second, QStringLiteral("probe one 5f3a")), 1, kWait);

    // The first tab closes: the room and the connection stay for the
    // second.
    m_window->closeTab(ApplicationWindowTestAccess::tabWidget(*m_window)->indexOf(first));
    QCOMPARE(client->connectionCount(), 1);
    QCOMPARE(client->roomJoinCount(), 1);
    m_chat.server->post(m_chat.server->crowd().value(1), QStringLiteral("probe two 9c1e"));
    QTRY_COMPARE_WITH_TIMEOUT(chatRows(second, QStringLiteral("probe two 9c1e")), 1, kWait);
    QCOMPARE(leaves(), leftBefore);
    QVERIFY(client->isConnected());

    // The second one's chat closing leaves the room and lets the connection
    // go.
    QObject *chat = CentralWidgetTestAccess::mdiAreaItem(*second)->findChild<QObject *>(QStringLiteral("chat"));
    QVERIFY(chat);
    QMetaObject::invokeMethod(
        CentralWidgetTestAccess::widgetData(*second), "closeWidget", Q_ARG(QVariant, QStringLiteral("chat")));
    QTRY_COMPARE_WITH_TIMEOUT(leaves(), leftBefore + 1, kWait);
    QCOMPARE(client->connectionCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_chat.server->connectionCount(), 0, kWait);
}

void TestTabLinks::sharedRowsGoToTheAskingTabOnly()
{
    ChatClient *client = m_window->chatClient();
    CentralWidget *first = currentTab();
    emit first->connectToChatRoom();
    QTRY_VERIFY_WITH_TIMEOUT(client->joinedChat(), kWait);
    m_chat.server->post(m_chat.server->crowd().value(0), QStringLiteral("$") + m_chat.market.listing(0).symbol);
    QTRY_VERIFY_WITH_TIMEOUT(!client->messages().isEmpty(), kWait);

    // A tab made later is handed the rows once, as soon as it is wired; the
    // tabs already there are not.
    int firstShared = 0;
    connect(first, &CentralWidget::shareControllerModel, this, [&firstShared](QList<ChatMessageItem> &) { ++firstShared; });
    std::unique_ptr<CentralWidget> later(makeTab("unlinked"));
    QList<int> sizes;
    connect(later.get(), &CentralWidget::shareControllerModel, this,
            [&sizes](QList<ChatMessageItem> &messages) { sizes << messages.size(); });
    m_window->connectChatRelays(later.get());
    QCOMPARE(sizes, QList<int>{client->messages().size()});
    QCOMPARE(firstShared, 0);

    // Asking again answers the asker alone.
    emit later->sharedModelRequested();
    QCOMPARE(sizes.size(), 2);
    QCOMPARE(firstShared, 0);
    emit first->sharedModelRequested();
    QCOMPARE(firstShared, 1);
    QCOMPARE(sizes.size(), 2);

    emit first->chatRoomClosed();
}

void TestTabLinks::serverMessagesSwitchReachesTheOtherTabs()
{
    CentralWidget *first = currentTab();
    m_window->addNewTab();
    CentralWidget *second = currentTab();
    m_window->addNewTab();
    CentralWidget *third = currentTab();
    QSignalSpy toFirst(first, &CentralWidget::displayServerMessages);
    QSignalSpy toSecond(second, &CentralWidget::displayServerMessages);
    QSignalSpy toThird(third, &CentralWidget::displayServerMessages);

    for (bool stored : {false, true}) {
        // The switch in the first tab's chat view stores the value, then
        // tells its controller.
        Settings(Utilities::getMainSettingsFilePath()).setValue(ChatController::DISPLAY_SERVER_MESSAGES_KEY, stored);
        auto *controller = CentralWidgetTestAccess::qmlContext(*first)
                               ->contextProperty(QStringLiteral("controller"))
                               .value<ChatController *>();
        controller->displayServerMessagesChanged();
        QCOMPARE(toFirst.count(), 0);
        QCOMPARE(toSecond.count(), 1);
        QCOMPARE(toThird.count(), 1);
        QCOMPARE(toSecond.takeFirst().at(0).toBool(), stored);
        QCOMPARE(toThird.takeFirst().at(0).toBool(), stored);
        // The other tabs' controllers took it.
        auto *other = CentralWidgetTestAccess::qmlContext(*second)
                          ->contextProperty(QStringLiteral("controller"))
                          .value<ChatController *>();
        QCOMPARE(other->property("showServerMessages").toBool(), stored);
    }
}

void TestTabLinks::newNicknameRenamesTheUser()
{
    ChatClient *client = m_window->chatClient();
    emit currentTab()->connectToChatRoom();
    QTRY_VERIFY_WITH_TIMEOUT(client->joinedChat(), kWait);
    emit Profile::instance()->newNickname(QStringLiteral("Annie"));
    QTRY_VERIFY_WITH_TIMEOUT(m_chat.server->receivedOperations().contains(QStringLiteral("rename")), kWait);
    QJsonObject rename;
    for (const QJsonObject &request : m_chat.server->receivedRequests()) {
        if (request.value(QStringLiteral("operation")).toString() == QLatin1String("rename"))
            rename = request;
    }
    QCOMPARE(rename.value(QStringLiteral("newUsername")).toString(), QStringLiteral("Annie"));
    QTRY_VERIFY_WITH_TIMEOUT(m_chat.server->onlineUsers().contains(QStringLiteral("Annie")), kWait);
    emit currentTab()->chatRoomClosed();
}

QTEST_MAIN(TestTabLinks)
#include "tst_tablinks.moc"
