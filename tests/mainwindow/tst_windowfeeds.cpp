// The main window over a started data layer and the local peers, before the
// market opens: a lost feed shows in the footer at once, no box comes while
// the market is closed, and at the open the feeds that can come back do and
// an outstanding Level I loss brings the connection-problem box. During the
// session, a tab's Level II, prediction-levels and chat views each say so
// while their peer is gone, and clear by themselves once it is back.
#include <accountserver.h>
#include <applicationwindow.h>
#include <augurcontroller.h>
#include <centralwidget.h>
#include <chatclient.h>
#include <chatserver.h>
#include <leveloneserver.h>
#include <leveltwoserver.h>
#include <listingdatastore.h>
#include <marketdataprovider.h>
#include <messagepresenter.h>
#include <predictionlevelsserver.h>
#include <profile.h>
#include <quoteproxyserver.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <timezone.h>
#include <utilities.h>

#include <QDir>
#include <QLabel>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

#include "../common/marketclock.h"
#include "../common/qmlwarningcheck.h"
#include "../common/viewtesttools.h"
#include "../feeds/quoteproxysetup.h"
#include "windowtestaccess.h"

#include <memory>

namespace {
const QString kUser = QStringLiteral("feeds.trader@example.com");
// Milliseconds, and only an upper bound: the QTRY waits return as soon as their condition holds,
// so a passing run does not spend it.
constexpr int kLong = 30000; // generous: the machine may be busy
// A trading day, ten minutes before the pre-market opens.
const QDate kWednesday(2024, 6, 12);
const QTime kBeforeTheOpen(3, 50);
const QTime kTheOpen(4, 0);

// Stands in for real message boxes. It answers Ok at once whatever buttons were offered, so no
// modal box holds up the event loop the waits depend on. Only titles are kept, so the tests can
// tell boxes apart by title but not by text.
class RecordingPresenter : public MessagePresenter
{
public:
    // In the order shown. The presenter outlives the single tests, so init() empties this list.
    QStringList boxes;
    QMessageBox::StandardButton show(Kind, QWidget *, const QString &title, const QString &, QMessageBox::StandardButtons,
                                     QMessageBox::StandardButton) override
    {
        boxes << title;
        return QMessageBox::Ok;
    }
};
}

// The market, the peers and the presenter are made once and serve all the tests; the provider, the
// QML engine and the window are built anew by start() and torn down by cleanup().
class TestWindowFeeds : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void lostFeedsShowAtOnceAndAreReportedAtTheOpen();
    void levelTwoAloneComesBackAtTheOpenWithoutABox();
    void lostPeersShowInTheTabsViews();

private:
    void start();
    // Null when no label has that name. Callers use the result unchecked and need the window that
    // start() builds.
    QLabel *label(const QString &name) const { return m_window->findChild<QLabel *>(name); }
    // The subscriptions the Level II server heard for a symbol from line `from` on.
    int levelTwoCount(const QString &command, const QString &symbol, int from) const;
    // Subscribes a listing through the first tab, as a user choosing it does.
    QString openListingInTheFirstTab();

    // Not owned: the installed MessagePresenter holds it, and this pointer only reads and clears
    // the recorded titles.
    RecordingPresenter *m_presenter = nullptr;
    SyntheticMarket *m_market = nullptr;
    LevelOneServer *m_levelOne = nullptr;
    LevelTwoServer *m_levelTwo = nullptr;
    PredictionLevelsServer *m_augur = nullptr;
    // Declared before m_chat, which keeps company with its address: members are destroyed in
    // reverse order, so the chat server goes first. The market is a child of this object and is
    // deleted later still, by the QObject base.
    AccountServer m_account;
    std::unique_ptr<ChatServer> m_chat;
    QuoteProxyServer m_proxy;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<MarketDataProvider> m_provider;
    std::unique_ptr<ApplicationWindow> m_window;
};

void TestWindowFeeds::initTestCase()
{
    QmlWarningCheck::install();
    // The run needs QUORVANE_MACOS_DIR to name a directory that can be entered. A failure in
    // initTestCase() keeps Qt Test from running any of the tests.
    QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
    StyleManager::init();
    Profile::instance()->setEmail(kUser);
    auto presenter = std::make_unique<RecordingPresenter>();
    // Taken before the move below, which leaves the unique_ptr null.
    m_presenter = presenter.get();
    MessagePresenter::install(std::move(presenter));
    MarketClock::standAt(kWednesday, kBeforeTheOpen);

    m_market = new SyntheticMarket(SyntheticMarket::smallUniverse(40), this);
    m_levelOne = new LevelOneServer(m_market, this);
    // Port 0 asks for any free port, so the real numbers are read back with port() when the server
    // list is put together.
    QVERIFY(m_levelOne->listen(0));
    m_levelTwo = new LevelTwoServer(m_market, this);
    QVERIFY(m_levelTwo->listen(0));
    m_augur = new PredictionLevelsServer(m_market, this);
    m_augur->setListingLimit(5);
    QVERIFY(m_augur->listen(0));
    // The chat room, joined with the demo account's session as the sign-in
    // leaves it in the profile.
    m_chat = std::make_unique<ChatServer>(m_market, &m_account);
    QVERIFY(m_chat->listen());
    const auto session = m_account.signIn(AccountServer::demoEmail, AccountServer::demoPassword);
    // Guards the dereference below: without a session there is no token for the profile.
    QVERIFY(session);
    Profile::instance()->setAccessToken(QString::fromStdString(session->accessToken));
    Profile::instance()->setUserID(QString::number(m_account.account().id));
    Profile::instance()->setNickname(QStringLiteral("feeds_trader"));
    m_proxy.serveMarket(*m_market);
    QVERIFY(m_proxy.listen());
    // Built only after the peers listen, because their ports and the chat address are not known
    // earlier. The chat address is added by hand, as peerServers() is given only the other peers.
    QMap<QString, QString> servers =
        QuoteProxySetup::peerServers(m_levelOne->port(), m_levelTwo->port(), m_augur->port(), m_proxy);
    servers.insert(QStringLiteral("chatInstanceAddress"), m_chat->address());
    QuoteProxySetup::loadServerList(m_proxy, servers);
}

void TestWindowFeeds::init()
{
    // Undoes what an earlier test may have left, even one that stopped halfway: a clock at the
    // open or in the session, and peers still refusing clients.
    MarketClock::standAt(kWednesday, kBeforeTheOpen);
    m_levelTwo->setRejectAuthentication(false);
    m_augur->setFaults(PredictionLevelsServer::NoFault);
    m_chat->setFaults(ChatServer::NoFault);
    m_presenter->boxes.clear();
    // Removes the whole save directory, so nothing one test stored there reaches the window of the
    // next.
    QDir(Utilities::getSaveLocation()).removeRecursively();
}

void TestWindowFeeds::cleanup()
{
    // The window was given plain pointers to the provider and the engine, so it has to go before
    // both. The provider may be null here if a test failed early, hence the check.
    m_window.reset();
    if (m_provider)
        m_provider->stop();
    m_provider.reset();
    m_engine.reset();
    // The servers notice a closed client only through the event loop. Without these waits a
    // leftover connection could be counted in the next test, where start() expects exactly one at
    // the prediction-levels server.
    QTRY_COMPARE_WITH_TIMEOUT(m_levelOne->connectionCount(), 0, kLong);
    QTRY_COMPARE_WITH_TIMEOUT(m_levelTwo->connectionCount(), 0, kLong);
    QTRY_COMPARE_WITH_TIMEOUT(m_augur->connectionCount(), 0, kLong);
}

void TestWindowFeeds::cleanupTestCase()
{
    TimeZone::setClock(nullptr);
}

void TestWindowFeeds::start()
{
    m_provider = std::make_unique<MarketDataProvider>(kUser);
    QSignalSpy finished(m_provider.get(), &MarketDataProvider::startingFinished);
    // wait() answers only to a signal emitted after it is called, so the spy is looked at first.
    QVERIFY(!finished.isEmpty() || finished.wait(kLong));
    QCOMPARE(finished.first().first().toBool(), true);
    // Waited for separately from startingFinished, so that a test that cuts this connection really
    // has one to cut.
    QTRY_COMPARE_WITH_TIMEOUT(m_augur->connectionCount(), 1, kLong);
    m_provider->listingDatastore()->finishProcessingInitialData();
    m_engine = std::make_unique<QQmlEngine>();
    m_window = std::make_unique<ApplicationWindow>(m_provider.get(), m_engine.get());
    m_window->loadApp();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The starting point for the footer checks: a later change of text then comes from what the
    // test did.
    QCOMPARE(label(QStringLiteral("labelConnectedText"))->text(), QStringLiteral("CONNECTED"));
}

// Counts logged lines of the form command?key=value&key=value. For "subscribe?symbol=ABC&x=1", q
// is 9, the command is "subscribe" and the pairs are "symbol=ABC" and "x=1". Whole pairs are
// compared, so asking for AB does not count ABC. An empty symbol counts the command whatever its
// arguments; a line without '?' has no pairs and counts only that way.
int TestWindowFeeds::levelTwoCount(const QString &command, const QString &symbol, int from) const
{
    int count = 0;
    for (const QString &line : m_levelTwo->requestLines().mid(from)) {
        const int q = line.indexOf(QLatin1Char('?'));
        if ((q < 0 ? line : line.left(q)) != command)
            continue;
        const QStringList pairs = q < 0 ? QStringList() : line.mid(q + 1).split(QLatin1Char('&'));
        if (symbol.isEmpty() || pairs.contains(QStringLiteral("symbol=") + symbol))
            ++count;
    }
    return count;
}

// The tab takes a listing id while the Level II server logs symbols, so the symbol is looked up in
// the data store and returned for the caller to match against the server's log.
QString TestWindowFeeds::openListingInTheFirstTab()
{
    auto *tab = qobject_cast<CentralWidget *>(ApplicationWindowTestAccess::tabWidget(*m_window)->widget(0));
    const QString symbol = m_market->listing(3).symbol;
    tab->setListingId(m_provider->listingDatastore()->getListingId(symbol, false));
    return symbol;
}

void TestWindowFeeds::lostFeedsShowAtOnceAndAreReportedAtTheOpen()
{
    start();
    const QString symbol = openListingInTheFirstTab();
    // The subscription must have reached the server before the cut. It also keeps the first
    // sign-in and subscribe ahead of the position taken next, so the counts see only what follows
    // the loss.
    QTRY_VERIFY_WITH_TIMEOUT(m_levelTwo->subscriptions().contains(symbol), kLong);

    // Every feed goes, ten minutes before the open.
    const int from = m_levelTwo->requestLines().size();
    m_levelOne->closeConnections(true);
    m_levelTwo->closeConnections(true);
    m_augur->disconnectClients();
    QLabel *text = label(QStringLiteral("labelConnectedText"));
    // Two seconds instead of kLong, because showing the loss promptly is part of what is tested.
    QTRY_COMPARE_WITH_TIMEOUT(text->text(), QStringLiteral("LIMITED CONNECTIVITY"), 2000);
    QCOMPARE(text->toolTip(), QStringLiteral("Not all servers could be reached. Some of the listings might be "
                                             "missing. Restart to try to reconnect."));
    QVERIFY(text->styleSheet().contains(QLatin1String("rgb(221, 202, 90)")));
    QVERIFY(label(QStringLiteral("labelConnectedImage"))->styleSheet().contains(QLatin1String("warning_icon.png")));
    // The provider must have noticed both losses before the quiet period starts, or the checks
    // after it would prove nothing about reconnecting.
    QTRY_VERIFY_WITH_TIMEOUT(!m_provider->level2Connection(), kLong);
    QTRY_VERIFY_WITH_TIMEOUT(!m_provider->augurController()->currentProvider(), kLong);
    // While closed: no box, and nothing connects again.
    QTest::qWait(1500);
    // Plain compares after a fixed wait: a QTRY check would pass at its first look, and here the
    // absence has to last.
    QCOMPARE(m_presenter->boxes, QStringList());
    QCOMPARE(levelTwoCount(QStringLiteral("authenticate"), QString(), from), 0);
    QCOMPARE(m_augur->connectionCount(), 0);

    // The peers are back (they listen); the market opens. 04:00 is also the
    // footer's day change, which logs out on its own: only the connection
    // problem's log-out is counted here.
    auto *bar = m_window->findChild<QQuickWidget *>(QStringLiteral("bottomBar"));
    QVERIFY(bar && bar->rootObject());
    // The name must match the QML property exactly. For an unknown name setProperty() just adds a
    // dynamic property, and the day change would then add a second log-out to the count below.
    bar->rootObject()->setProperty("dayChangeSent", true);
    QSignalSpy logout(m_window.get(), &ApplicationWindow::logout);
    MarketClock::standAt(kWednesday, kTheOpen);
    QTRY_COMPARE_WITH_TIMEOUT(levelTwoCount(QStringLiteral("authenticate"), QString(), from), 1, kLong);
    // Nobody touches the tab again, so this subscribe shows that the reconnect restores the open
    // listing by itself.
    QTRY_COMPARE_WITH_TIMEOUT(levelTwoCount(QStringLiteral("subscribe"), symbol, from), 1, kLong);
    QTRY_COMPARE_WITH_TIMEOUT(m_augur->connectionCount(), 1, kLong);
    QTRY_COMPARE_WITH_TIMEOUT(m_presenter->boxes, QStringList{QStringLiteral("Connection problem")}, kLong);
    // Compared without waiting, so the log-out must already have been emitted when the box is
    // seen.
    QCOMPARE(logout.count(), 1);
    // Once only.
    QTest::qWait(1500);
    QCOMPARE(m_presenter->boxes.size(), 1);
}

void TestWindowFeeds::levelTwoAloneComesBackAtTheOpenWithoutABox()
{
    start();
    const QString symbol = openListingInTheFirstTab();
    QTRY_VERIFY_WITH_TIMEOUT(m_levelTwo->subscriptions().contains(symbol), kLong);

    const int from = m_levelTwo->requestLines().size();
    m_levelTwo->closeConnections(true);
    QTRY_VERIFY_WITH_TIMEOUT(!m_provider->level2Connection(), kLong);
    QTest::qWait(1500);
    QCOMPARE(levelTwoCount(QStringLiteral("authenticate"), QString(), from), 0);
    QCOMPARE(label(QStringLiteral("labelConnectedText"))->text(), QStringLiteral("CONNECTED"));

    MarketClock::standAt(kWednesday, kTheOpen);
    QTRY_COMPARE_WITH_TIMEOUT(levelTwoCount(QStringLiteral("authenticate"), QString(), from), 1, kLong);
    QTRY_COMPARE_WITH_TIMEOUT(levelTwoCount(QStringLiteral("subscribe"), symbol, from), 1, kLong);
    // Gives an unwanted box time to appear after the reconnect before its absence is checked.
    QTest::qWait(1500);
    QCOMPARE(m_presenter->boxes, QStringList());
    QCOMPARE(label(QStringLiteral("labelConnectedText"))->text(), QStringLiteral("CONNECTED"));
}

void TestWindowFeeds::lostPeersShowInTheTabsViews()
{
    // Replaces the early clock from init() before anything starts, so the feeds are lost and
    // retried within the session and need no move of the clock to come back.
    MarketClock::standAt(kWednesday, QTime(10, 0));
    start();
    const QString symbol = openListingInTheFirstTab();
    auto *tab = qobject_cast<CentralWidget *>(ApplicationWindowTestAccess::tabWidget(*m_window)->widget(0));
    QVERIFY(tab);
    tab->addBookSummary();
    tab->addAugur();
    tab->addChatRoom();
    // Each view's notice, as the trader would see it in the tab.
    const auto notice = [tab](const char *name) -> QQuickItem * {
        // A view without a root object yet is passed over, and null is returned if no view has the
        // item. The waits below therefore call this again until the views have loaded.
        for (QQuickWidget *view : tab->findChildren<QQuickWidget *>()) {
            if (QQuickItem *found = view->rootObject()
                    ? ViewTest::findAnyItem(view->quickWindow()->contentItem(), QLatin1String(name))
                    : nullptr)
                return found;
        }
        return nullptr;
    };
    QQuickItem *book = nullptr;
    QQuickItem *levels = nullptr;
    QQuickItem *chat = nullptr;
    // The assignment inside the condition keeps the item that ended the wait. The pointers are
    // used to the end of the test, so the tab's views must stay in place.
    QTRY_VERIFY_WITH_TIMEOUT((book = notice("level2Offline")) != nullptr, kLong);
    QTRY_VERIFY_WITH_TIMEOUT((levels = notice("augurOffline")) != nullptr, kLong);
    QTRY_VERIFY_WITH_TIMEOUT((chat = notice("chatOffline")) != nullptr, kLong);
    QTRY_VERIFY_WITH_TIMEOUT(m_levelTwo->subscriptions().contains(symbol), kLong);
    // All three notices must be hidden first, so that their showing later can only follow from the
    // cut.
    QTRY_VERIFY_WITH_TIMEOUT(!book->isVisible() && !levels->isVisible() && !chat->isVisible(), kLong);

    // Short delays let several failed attempts and the final return fit well inside the waits.
    m_provider->setLevel2RetryDelays(100, 400);
    m_provider->augurController()->setReconnectDelays(100, 400);
    m_window->chatClient()->setRetryDelays(100, 400);
    // A join that gets no answer has to time out before the client tries again, so this is kept
    // short too.
    m_window->chatClient()->setJoinTimeout(500);
    // The three peers go, and take nobody back for a while; Level I stays.
    QSignalSpy chatConnections(m_chat.get(), &ChatServer::clientConnected);
    QSignalSpy levelsRefused(m_augur, &PredictionLevelsServer::clientRejected);
    const int from = m_levelTwo->requestLines().size();
    // The faults are set before the connections are cut. The other way round, a quick retry could
    // be accepted in between, hiding a notice too soon and adding a subscribe to the final count.
    m_levelTwo->setRejectAuthentication(true);
    m_augur->setFaults(PredictionLevelsServer::Refuse);
    m_chat->setFaults(ChatServer::SilentAccept);
    m_levelTwo->closeConnections(true);
    m_augur->disconnectClients();
    m_chat->disconnectClients();
    QTRY_VERIFY_WITH_TIMEOUT(book->isVisible(), kLong);
    QTRY_VERIFY_WITH_TIMEOUT(levels->isVisible(), kLong);
    QTRY_VERIFY_WITH_TIMEOUT(chat->isVisible(), kLong);
    // Attempts made meanwhile bring none of them back.
    QTRY_VERIFY_WITH_TIMEOUT(levelTwoCount(QStringLiteral("authenticate"), QString(), from) >= 2, kLong);
    // Each peer shows an attempt differently: Level II logs the authenticate line, this one
    // reports a rejected client, and the chat server reports a connection. Two of each mean the
    // clients went on trying after a first failure.
    QTRY_VERIFY_WITH_TIMEOUT(levelsRefused.count() >= 2, kLong);
    QTRY_VERIFY_WITH_TIMEOUT(chatConnections.count() >= 2, kLong);
    QVERIFY(book->isVisible() && levels->isVisible() && chat->isVisible());
    QCOMPARE(m_presenter->boxes, QStringList());

    // Lifting the faults is all that is done here; the clients' own retries must do the rest.
    m_levelTwo->setRejectAuthentication(false);
    m_augur->setFaults(PredictionLevelsServer::NoFault);
    m_chat->setFaults(ChatServer::NoFault);
    QTRY_VERIFY_WITH_TIMEOUT(!book->isVisible(), kLong);
    QTRY_VERIFY_WITH_TIMEOUT(!levels->isVisible(), kLong);
    QTRY_VERIFY_WITH_TIMEOUT(!chat->isVisible(), kLong);
    // Several authenticate lines but one subscribe: the refused attempts never got as far as
    // subscribing, and the one that succeeded did so once.
    QTRY_COMPARE_WITH_TIMEOUT(levelTwoCount(QStringLiteral("subscribe"), symbol, from), 1, kLong);
    QCOMPARE(m_presenter->boxes, QStringList());
}

// Supplies main() with the application object. The moc output is included below because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestWindowFeeds)
#include "tst_windowfeeds.moc"
