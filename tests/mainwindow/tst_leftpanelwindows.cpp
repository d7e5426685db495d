// The main window's part in the left panel's undocked windows and in the
// symbol search, against a listing store filled from the synthetic market:
// the halts list in a window of its own (built, shown, docked back, closed),
// the panel view's answers to the controller, the search corner of the tab
// bar with its wiring, and the user menu's left-opening sub-menus.
#include <applicationwindow.h>
#include <haltssrmodel.h>
#include <leftpanelcontroller.h>
#include <listingsearchwidget.h>
#include <marketdataprovider.h>
#include <messagepresenter.h>
#include <newscontroller.h>
#include <profile.h>
#include <qmenuex.h>
#include <secondaryfilterdata.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <undockedwidget.h>
#include <utilities.h>
#include <watchlistcontroller.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include "../common/marketstore.h"
#include "../common/viewtesttools.h"
#include "../common/qmlwarningcheck.h"

#include <memory>

using F = SimpleListingFieldEnum;

namespace {
// Stands in for real message boxes: show() logs the box and answers Ok at once, so no modal box
// can block a run that has nobody to click it.
class RecordingPresenter : public MessagePresenter
{
public:
    // One "title|text" entry per box, in the order shown. init() empties it, so entries of one
    // test don't run into the next.
    QStringList boxes;
    QMessageBox::StandardButton show(Kind, QWidget *, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        boxes << title + QLatin1Char('|') + text;
        return QMessageBox::Ok;
    }
};

const QString haltsTitle = QStringLiteral("Halts/SSR");

// Scans the application's top-level widgets, so it finds an undocked window whoever opened it,
// hidden ones included. The list is a snapshot; deleting a window leaves a dangling pointer in it.
QList<UndockedWidget *> undockedWindows()
{
    QList<UndockedWidget *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<UndockedWidget *>(widget))
            windows << window;
    }
    return windows;
}

// Clicks an item of a view through the widget that shows it.
void clickItem(QQuickWidget *view, QQuickItem *item)
{
    // The view's scene coordinates are used as widget coordinates: an item of 20 by 10 at scene
    // point (100, 40) is clicked at (110, 45). The item has to be laid out and inside the widget,
    // or the click lands elsewhere.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}
}

// The market, its two symbol lists and the presenter are made once for the whole run. The engine,
// the provider and the window are built anew by init() for each test and taken down by cleanup(),
// so a test may change them freely.
class TestLeftPanelWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void searchCornerSitsInTheTabBar();
    void searchButtonAndForwardedKeysReachTheBox();
    void themeChangeReachesThePopup();
    void undockedHaltsWindowShowsTheHaltedListings();
    void onlyHaltsAndNewsScansGetAWindow();
    void newsScanWindowGetsTheScanControllerAndItsFilterBounds();
    void panelButtonUndocksTheHaltsAndTheWindowsButtonDocksThem();
    void closingTheHaltsWindowTakesItsSectionOut();
    void renamedListRetitlesItsSection();
    void subMenuOpensToTheLeftOfItsEntry();

private:
    LeftPanelController *panel() const { return m_window->getLeftPanelController(); }
    // Root item of the panel's QML scene, null if the scene didn't load. init() checks it, so the
    // tests use it without asking again.
    QQuickItem *leftRoot() const { return m_window->getLeftSideWidget()->rootObject(); }
    // The panel's section of this title and kind, or null.
    QQuickItem *section(const QString &title, int kind) const;

    // Not owned: the unique_ptr goes to MessagePresenter::install(), and this only keeps access to
    // the recorded boxes.
    RecordingPresenter *m_presenter = nullptr;
    std::unique_ptr<SyntheticMarket> m_market;
    // Symbols halted when the market stopped advancing. A listing both halted and restricted is
    // entered here and not in m_restricted, so the two lists never overlap and their sizes can be
    // added.
    QStringList m_halted;
    QStringList m_restricted;
    // The window holds raw pointers to the engine and the provider, so both are declared before
    // it: members are destroyed in reverse order, which takes the window first.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<MarketDataProvider> m_provider;
    std::unique_ptr<ApplicationWindow> m_window;
};

void TestLeftPanelWindows::initTestCase()
{
    QmlWarningCheck::install();
    // Relative paths resolve against this directory from here on. If it can't be entered, the run
    // fails here and not later on missing files.
    QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
    StyleManager::init();
    auto presenter = std::make_unique<RecordingPresenter>();
    // The raw pointer has to be taken before the move, which leaves the local unique_ptr null.
    m_presenter = presenter.get();
    MessagePresenter::install(std::move(presenter));

    // A session that has run a while, with halts more frequent than usual.
    SyntheticMarket::Options options = SyntheticMarket::smallUniverse(300);
    options.haltChance = 0.01;
    m_market = std::make_unique<SyntheticMarket>(options);
    m_market->advance(1500, false);
    for (int index = 0; index < m_market->listingCount(); ++index) {
        // Halted is asked first, so a listing with both marks counts once, as halted.
        if (m_market->quote(index).halted)
            m_halted << m_market->listing(index).symbol;
        else if (m_market->quote(index).shortSaleRestricted)
            m_restricted << m_market->listing(index).symbol;
    }
    // With an empty list the later comparisons would be 0 against 0 and pass on an empty table.
    // The message gives both counts, so a change of the market options that causes this is easy to
    // spot.
    QVERIFY2(!m_halted.isEmpty() && !m_restricted.isEmpty(),
             qPrintable(QStringLiteral("%1 halted, %2 restricted").arg(m_halted.size()).arg(m_restricted.size())));
}

void TestLeftPanelWindows::init()
{
    m_presenter->boxes.clear();
    // The test's home lasts between runs: the monitor and the panel start
    // as on a first start.
    Settings settings(Utilities::getMainSettingsFilePath());
    // allKeys() returns a list of its own, so removing entries doesn't disturb the loop. The
    // slashes on both sides limit the match to keys that have this name as a whole group below
    // another one.
    for (const QString &key : settings.allKeys()) {
        if (key.contains(QStringLiteral("/haltSSRModel/")))
            settings.remove(key);
    }
    m_engine = std::make_unique<QQmlEngine>();
    m_provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
    // The store is filled before the window exists, so whatever loadApp() sets up finds the
    // listings already there.
    MarketStore::storeMarket(*m_provider->listingDatastore(), *m_market);
    m_window = std::make_unique<ApplicationWindow>(m_provider.get(), m_engine.get());
    m_window->loadApp();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Fails here with a clear message when the panel's scene didn't load, where the tests would
    // otherwise dereference null.
    QVERIFY(leftRoot());
}

void TestLeftPanelWindows::cleanup()
{
    // The undocked windows are top-level and use the window's engine.
    qDeleteAll(undockedWindows());
    // Reverse order of init(): the window goes while the provider and the engine it points to
    // still exist.
    m_window.reset();
    m_provider.reset();
    m_engine.reset();
    QDir save(Utilities::getSaveLocation());
    // Keeps what was saved under this profile from reaching the next test. It runs after the
    // window is gone, so a file written during its teardown is removed as well.
    save.remove(Profile::instance()->getProfileUsername() + QStringLiteral(".xml"));
}

// Walks the items of the "sections" object by index. Title and kind must both match, since lists
// of different kinds could share a title. The result belongs to the scene and is good only until
// the panel rebuilds its sections.
QQuickItem *TestLeftPanelWindows::section(const QString &title, int kind) const
{
    QQuickItem *sections = leftRoot()->findChild<QQuickItem *>(QStringLiteral("sections"));
    if (!sections)
        return nullptr;
    for (int i = 0; i < sections->property("count").toInt(); ++i) {
        QQuickItem *item = nullptr;
        // itemAt() is reached by name through the meta-object, so no C++ type for the QML object
        // is needed. The item stays null when the call fails or there is no item at that index,
        // and the loop passes over it.
        QMetaObject::invokeMethod(sections, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
        if (item && item->property("sectionTitle").toString() == title && item->property("sectionKind").toInt() == kind)
            return item;
    }
    return nullptr;
}

void TestLeftPanelWindows::searchCornerSitsInTheTabBar()
{
    auto *tabs = m_window->findChild<QTabWidget *>(QStringLiteral("rightSideTabWidget"));
    QWidget *corner = tabs->cornerWidget(Qt::TopLeftCorner);
    QVERIFY(corner);
    QCOMPARE(corner->objectName(), QStringLiteral("leftCornerWidget"));
    auto *box = corner->findChild<ListingSearchWidget *>(QStringLiteral("listingSearchWidget"));
    QVERIFY(box);
    // The height is fixed at 35, while the width may vary between 50 and 90 with the room in the
    // tab bar.
    QCOMPARE(box->minimumSize(), QSize(50, 35));
    QCOMPARE(box->maximumSize(), QSize(90, 35));
    QVERIFY(box->isVisible());
    auto *button = corner->findChild<QToolButton *>(QStringLiteral("searchButton"));
    QVERIFY(button);
    QVERIFY(!button->icon().isNull());
    QCOMPARE(button->iconSize(), QSize(18, 18));
    // Bound to the data layer's store: every listing of the market.
    QCOMPARE(box->model()->rowCount(), m_market->listingCount());
}

void TestLeftPanelWindows::searchButtonAndForwardedKeysReachTheBox()
{
    auto *box = m_window->findChild<ListingSearchWidget *>(QStringLiteral("listingSearchWidget"));
    // The spy is in place before any key is sent, so a selection made while typing would also
    // count and break the check for exactly one.
    QSignalSpy selected(box, &ListingSearchWidget::listingSelected);
    m_window->activateWindow();
    // A widget gets keyboard focus only in an active window, so the focus check below would time
    // out without this wait.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));

    // Start-up moves the focus into the box.
    m_window->setFocusOnSearchField();
    QTRY_VERIFY(box->lineEdit()->hasFocus());
    // The box must start empty, as the comparison after typing expects the symbol and nothing
    // else.
    QCOMPARE(box->lineEdit()->text(), QString());

    // Keys typed in a tab or the panel arrive through the window.
    const QString symbol = m_market->listing(7).symbol;
    // One signal per UTF-16 unit, as key presses would come: a symbol of four letters makes four
    // signals.
    for (const QChar c : symbol)
        emit m_window->keyPressed(c.unicode());
    QCOMPARE(box->lineEdit()->text(), symbol);
    QTest::mouseClick(m_window->findChild<QToolButton *>(QStringLiteral("searchButton")), Qt::LeftButton);
    QCOMPARE(selected.count(), 1);
    // The signal carries the listing's id first and its symbol second. Both are checked, so the
    // typed text must have been resolved to the right listing.
    QCOMPARE(selected.first().at(0).value<ListingId>(), ListingId(m_market->listing(7).id));
    QCOMPARE(selected.first().at(1).toString(), symbol);
}

void TestLeftPanelWindows::themeChangeReachesThePopup()
{
    auto *box = m_window->findChild<ListingSearchWidget *>(QStringLiteral("listingSearchWidget"));
    const QString previous = qApp->styleSheet();
    // A sheet no theme would contain, so a match can't come from what the popup had before.
    qApp->setStyleSheet(QStringLiteral("QListView { color: rgb(1, 2, 3); }"));
    // Emitted by hand, because the check is on the popup's own sheet, which qApp->setStyleSheet()
    // doesn't fill. There is no wait after it: the handler has to run within the emit.
    emit m_window->themeChanged();
    QCOMPARE(box->completer()->popup()->styleSheet(), qApp->styleSheet());
    // The application's sheet outlives the window, so it is put back for the tests that follow.
    qApp->setStyleSheet(previous);
}

void TestLeftPanelWindows::undockedHaltsWindowShowsTheHaltedListings()
{
    // Goes straight to the controller without a click. The window must exist and be registered
    // when the call returns, as the next line fetches it.
    panel()->detachWidget(haltsTitle, LeftPanelWidgetType::HaltSSRWidget);
    UndockedWidget *window = panel()->getDetachedWidget(haltsTitle, LeftPanelWidgetType::HaltSSRWidget);
    QVERIFY(window);
    QVERIFY(window->isWindow());
    QVERIFY(window->isVisible());
    QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(window->windowTitle(), haltsTitle);
    // The offset counts from the corner of the main window's screen, not from the desktop's
    // origin: on a screen starting at (1920, 0) the window opens at (1970, 50).
    QCOMPARE(window->pos(), m_window->screen()->geometry().topLeft() + QPoint(50, 50));
    QQmlContext *context = window->getQmlContext();
    // The context properties are compared by address, so the window's QML must work on the very
    // objects the main window uses and not on copies.
    QCOMPARE(context->contextProperty(QStringLiteral("controller")).value<QObject *>(), panel());
    QCOMPARE(context->contextProperty(QStringLiteral("watchlistController")).value<QObject *>(),
             m_window->getWatchlistController());
    QCOMPARE(context->contextProperty(QStringLiteral("hsModel")).value<QObject *>(), m_window->haltSSRModel());
    QVERIFY(qobject_cast<SimpleListingFieldEnum *>(context->contextProperty(QStringLiteral("Field")).value<QObject *>()));

    QQuickItem *halts = window->getItem();
    QVERIFY(halts);
    QCOMPARE(halts->objectName(), QStringLiteral("haltSSRWidget"));
    QVERIFY(halts->property("undocked").toBool());
    window->resize(560, 640);
    // The list must follow the window's size. The resize reaches the QML item through events,
    // hence the retrying check.
    QTRY_COMPARE(halts->height(), 640.0);
    QTRY_COMPARE(halts->property("haltedCount").toInt(), m_halted.size());
    QCOMPARE(halts->property("restrictedCount").toInt(), m_restricted.size());
    QQuickItem *table = ViewTest::findItem(halts, QStringLiteral("haltSSRTable"));
    QVERIFY(table);
    // One row per listing of either kind: 3 halted and 5 restricted make 8 rows. This holds
    // because no symbol is in both lists.
    QTRY_COMPARE(table->property("rowCount").toInt(), m_halted.size() + m_restricted.size());
    // The bar shows the window's title and the button that docks it back.
    QCOMPARE(ViewTest::findItem(halts, QStringLiteral("haltSSRTitle"))->property("text").toString(), haltsTitle);
    QVERIFY(ViewTest::findItem(halts, QStringLiteral("dockButton")));
    QVERIFY(!ViewTest::findItem(halts, QStringLiteral("heightGrip")));
    // The window's frame is its only grip: nothing inside offers one that
    // would move nothing.
    QVERIFY(ViewTest::heightGrips(halts).isEmpty());
    // The first rows are halted or restricted listings of the market.
    for (int row = 0; row < std::min(5, m_halted.size() + m_restricted.size()); ++row) {
        // Cells are named by row and column, and column 2 holds the symbol, so "cell_0_2" is the
        // symbol of the first row.
        QQuickItem *cell = ViewTest::findItem(table, QStringLiteral("cell_%1_2").arg(row));
        QVERIFY(cell);
        const QString symbol = cell->property("text").toString();
        QVERIFY2(m_halted.contains(symbol) || m_restricted.contains(symbol), qPrintable(symbol));
    }

    // The conversion drops the alpha channel, so transparent pixels don't play into the blank
    // check.
    const QImage image = window->getQuickWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    ViewTest::keepShot(image, QStringLiteral("undocked-halts.png"));
    QVERIFY(ViewTest::isNotBlank(image));
}

void TestLeftPanelWindows::onlyHaltsAndNewsScansGetAWindow()
{
    // Asked of the main window directly. Each of these kinds must give null, and the count below
    // shows that no window was left behind by the refusal.
    for (auto kind : {LeftPanelWidgetType::WatchlistWidget, LeftPanelWidgetType::AlertWidget,
                      LeftPanelWidgetType::CalendarWidget, LeftPanelWidgetType::SocialFeedWidget,
                      LeftPanelWidgetType::InvalidType})
        QVERIFY(!m_window->createUndockedWidget(QStringLiteral("X"), kind));
    QCOMPARE(undockedWindows().size(), 0);
}

void TestLeftPanelWindows::newsScanWindowGetsTheScanControllerAndItsFilterBounds()
{
    QQmlComponent *scans = m_window->getComponent(QStringLiteral("newsscan"));
    QVERIFY(scans && scans->isReady());
    NewsController *news = m_window->getNewsController();
    QVERIFY(news);
    // The scan is created under the same title that is detached below, so the window has a real
    // scan to refer to.
    QVERIFY(news->createNew(QStringLiteral("Tech")));

    panel()->detachWidget(QStringLiteral("Tech"), LeftPanelWidgetType::NewsScanWidget);
    UndockedWidget *window = panel()->getDetachedWidget(QStringLiteral("Tech"), LeftPanelWidgetType::NewsScanWidget);
    QVERIFY(window);
    QQmlContext *context = window->getQmlContext();
    QCOMPARE(context->contextProperty(QStringLiteral("newsController")).value<QObject *>(), news);
    QCOMPARE(context->contextProperty(QStringLiteral("secondaryFilterData")).value<QObject *>(),
             static_cast<QObject *>(news->getSecondaryFilterData()));
    QCOMPARE(context->contextProperty(QStringLiteral("title")).toString(), QStringLiteral("Tech"));
    window->close();
}

void TestLeftPanelWindows::panelButtonUndocksTheHaltsAndTheWindowsButtonDocksThem()
{
    // A first start puts the halts list into the panel.
    QCOMPARE(panel()->findIndexByTitle(haltsTitle, LeftPanelWidgetType::HaltSSRWidget), panel()->rowCount() - 1);
    QQuickItem *halts = nullptr;
    // The assignment inside the check is repeated on each try, so halts ends up holding the item
    // found. The extra parentheses mark it as intended.
    QTRY_VERIFY((halts = ViewTest::findItem(leftRoot(), QStringLiteral("haltSSRWidget"))));
    QCOMPARE(halts->property("panelTitle").toString(), haltsTitle);
    QVERIFY(!halts->property("undocked").toBool());
    QQuickItem *detach = ViewTest::findItem(halts, QStringLiteral("detachButton"));
    QVERIFY(detach);
    // In sight, so the click lands on it.
    QQuickItem *flick = leftRoot()->findChild<QQuickItem *>(QStringLiteral("panelFlickable"));
    m_window->getLeftSideWidget()->resize(m_window->getLeftSideWidget()->width(), 1400);
    // While nothing has been scrolled yet, the list's position relative to the flickable equals
    // its offset in the content, so a list 600 below the top gives a contentY of 600. The lower
    // bound of 0 prevents scrolling above the start.
    flick->setProperty("contentY", std::max(0.0, halts->mapToItem(flick, QPointF()).y()));
    QSignalSpy removed(panel(), &LeftPanelController::widgetRemoved);
    clickItem(m_window->getLeftSideWidget(), detach);

    QCOMPARE(removed.count(), 1);
    QCOMPARE(panel()->findIndexByTitle(haltsTitle, LeftPanelWidgetType::HaltSSRWidget), -1);
    // A QPointer, because the window deletes itself after docking and the end of the test waits
    // for this pointer to turn null.
    QPointer<UndockedWidget> window = panel()->getDetachedWidget(haltsTitle, LeftPanelWidgetType::HaltSSRWidget);
    QVERIFY(window);
    QVERIFY(m_window->haltSSRModel()->detached());
    // The controller's row is gone at once, but the QML item may be destroyed only when events are
    // processed, so this check retries.
    QTRY_VERIFY(!ViewTest::findItem(leftRoot(), QStringLiteral("haltSSRWidget")));

    // The window's button brings it back as the panel's last section.
    QSignalSpy added(panel(), &LeftPanelController::widgetAdded);
    window->resize(500, 500);
    QQuickItem *dock = ViewTest::findItem(window->getItem(), QStringLiteral("dockButton"));
    QVERIFY(dock);
    // Before layout the button has no width and clickItem() would aim at its edge, so the click
    // waits for a real size.
    QTRY_VERIFY(dock->width() > 0);
    clickItem(window->getQuickWidget(), dock);
    QCOMPARE(added.count(), 1);
    QCOMPARE(panel()->findIndexByTitle(haltsTitle, LeftPanelWidgetType::HaltSSRWidget), panel()->rowCount() - 1);
    // The controller must have forgotten the window by now, although the object itself may live
    // until the event loop deletes it, which the retrying check below covers.
    QVERIFY(!panel()->getDetachedWidget(haltsTitle, LeftPanelWidgetType::HaltSSRWidget));
    QVERIFY(!m_window->haltSSRModel()->detached());
    QTRY_VERIFY(!window);
    QTRY_VERIFY(ViewTest::findItem(leftRoot(), QStringLiteral("haltSSRWidget")));
}

void TestLeftPanelWindows::closingTheHaltsWindowTakesItsSectionOut()
{
    QVERIFY(section(haltsTitle, LeftPanelWidgetType::HaltSSRWidget));
    panel()->detachWidget(haltsTitle, LeftPanelWidgetType::HaltSSRWidget);
    // Set explicitly, as this test doesn't go through the panel's button. The flag then starts out
    // true, and finding it false after the close means something.
    m_window->haltSSRModel()->setDetached(true);
    QPointer<UndockedWidget> window = panel()->getDetachedWidget(haltsTitle, LeftPanelWidgetType::HaltSSRWidget);
    QVERIFY(window);
    // Created after detaching, so the count covers the close alone.
    QSignalSpy removed(panel(), &LeftPanelController::widgetRemoved);
    QVERIFY(window->close());
    // The view hid the list: no section, no row, not detached any more.
    QCOMPARE(removed.count(), 1);
    QCOMPARE(panel()->findIndexByTitle(haltsTitle, LeftPanelWidgetType::HaltSSRWidget), -1);
    QVERIFY(!section(haltsTitle, LeftPanelWidgetType::HaltSSRWidget));
    QVERIFY(!m_window->haltSSRModel()->detached());
    QTRY_VERIFY(!window);
}

void TestLeftPanelWindows::renamedListRetitlesItsSection()
{
    panel()->addWidget(QStringLiteral("Tech"), LeftPanelWidgetType::NewsScanWidget);
    QTRY_VERIFY(section(QStringLiteral("Tech"), LeftPanelWidgetType::NewsScanWidget));
    // The section is looked up right after this call with no retry, so the rename has to reach the
    // QML item before it returns.
    panel()->titleChanged(QStringLiteral("Tech"), QStringLiteral("Tech Movers"), LeftPanelWidgetType::NewsScanWidget);
    QQuickItem *renamed = section(QStringLiteral("Tech Movers"), LeftPanelWidgetType::NewsScanWidget);
    QVERIFY(renamed);
    // Together with the row check below, this shows that the section was renamed in place: the old
    // title is gone and the list is still last.
    QVERIFY(!section(QStringLiteral("Tech"), LeftPanelWidgetType::NewsScanWidget));
    QCOMPARE(panel()->findIndexByTitle(QStringLiteral("Tech Movers"), LeftPanelWidgetType::NewsScanWidget),
             panel()->rowCount() - 1);
    QQuickItem *header = ViewTest::findItem(renamed, QStringLiteral("sectionTitle"));
    QVERIFY(header);
    // Only the end is compared, which leaves room for other text in front of the title.
    QVERIFY(header->property("text").toString().endsWith(QStringLiteral("Tech Movers")));
}

void TestLeftPanelWindows::subMenuOpensToTheLeftOfItsEntry()
{
    // The menu's width is taken off x and y stays: 800 - 170 = 630, so its right edge meets the
    // given point.
    QCOMPARE(QMenuEx::placement(QPoint(800, 300), 170), QPoint(630, 300));

    QMenu userMenu;
    userMenu.addAction(QStringLiteral("Edit Profile"));
    auto *formats = new QMenuEx(QStringLiteral("Date format"), &userMenu, &userMenu);
    formats->addAction(QStringLiteral("MM/dd/yyyy"));
    formats->addAction(QStringLiteral("dd/MM/yyyy, a longer entry"));
    userMenu.addMenu(formats);
    userMenu.popup(QPoint(500, 120));
    QVERIFY(QTest::qWaitForWindowExposed(&userMenu));
    // A point away from the entry, so that ending up beside the entry shows the requested place
    // was overridden.
    formats->popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(formats));
    formats->repaint();
    // Top left corner of the sub-menu's entry, turned into screen coordinates because pos() of a
    // popup is given in those.
    const QPoint entry = userMenu.mapToGlobal(userMenu.actionGeometry(formats->menuAction()).topLeft());
    QTRY_COMPARE(formats->pos(), QPoint(entry.x() - formats->sizeHint().width(), entry.y()));
    // QRect::right() is left + width - 1. With the entry at x = 500 and a menu 170 wide, the menu
    // starts at 330 and its right is 499, so the two touch without overlapping.
    QVERIFY(formats->geometry().right() < entry.x());

    // Without a parent menu it opens where it is asked to.
    QMenuEx plain(QStringLiteral("Plain"), nullptr);
    plain.addAction(QStringLiteral("One"));
    plain.popup(QPoint(40, 60));
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    plain.repaint();
    QCOMPARE(plain.pos(), QPoint(40, 60));
}

// Creates a QApplication, which the widgets need, and runs the private slots. The moc output is
// included below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestLeftPanelWindows)
#include "tst_leftpanelwindows.moc"
