/*
 * Runs the news scan's QML view against a real controller and data provider, which in turn talk to
 * servers started inside the test, and checks what reaches the screen. The provider is started
 * once and shared by the tests, while each test builds its own controller and view and lets go of
 * them at its end. Headlines travel from the servers through the provider's news store into a
 * scan's model and from there into the view's rows, so most checks compare the model with the
 * visible items. Much of this arrives through the event loop, which is why results are polled for
 * rather than read at once.
 */
#include <filtercompiler.h>
#include <filtercondition.h>
#include <leveloneserver.h>
#include <leveltwoserver.h>
#include <listingdatastore.h>
#include <mainwindowbase.h>
#include <marketdataprovider.h>
#include <newscontroller.h>
#include <newsdatamodel.h>
#include <newsdatastore.h>
#include <predictionlevelsserver.h>
#include <quoteproxyserver.h>
#include <secondaryfilterdata.h>
#include <simplelistingfieldenum.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <timezone.h>
#include <utilities.h>

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtQml>
#include <QtTest>

#include <memory>

#include "../common/marketclock.h"
#include "../common/viewtesttools.h"
#include "../core/serialmessagehandler.h"
#include "../feeds/peerservers.h"
#include "../common/qmlwarningcheck.h"

// The news scan view as the left panel shows it, over a scan of the
// controller fed by the data layer started against the local peers: the
// headlines of the listings its quick filter accepts, with their time and
// symbols.
//
// Set QUORVANE_VIEW_SHOTS to a folder to keep a PNG of the view there.

using namespace ViewTest;

namespace {

const QString kUser = QStringLiteral("trader@example.com");
// Milliseconds: the upper limit for waits that depend on the servers. A wait ends as soon as its
// condition holds, so a large value costs time only on failure.
constexpr int kLong = 30000;
const QDate kMarketDay(2024, 6, 12);

using MarketClock::standAt;

// Walks the visual children, not the QObject children, since items made by a view's delegates hang
// in the visual tree. It goes on below a match, so nested items of the same name are found too,
// parents before their children.
void collectItems(QQuickItem *parent, const QString &name, QList<QQuickItem *> &found)
{
    for (QQuickItem *child : parent->childItems()) {
        if (child->objectName() == name)
            found.append(child);
        collectItems(child, name, found);
    }
}

QList<QQuickItem *> allItems(QQuickItem *parent)
{
    QList<QQuickItem *> found;
    for (QQuickItem *child : parent->childItems())
        found << child << allItems(child);
    return found;
}

// The first match in depth-first order, or null. A null parent also gives null, so calls can be
// nested without a check between them.
QQuickItem *itemOf(QQuickItem *parent, const QString &name)
{
    QList<QQuickItem *> found;
    if (parent)
        collectItems(parent, name, found);
    return found.value(0);
}

// A missing item yields a text such as "<no cell_time>", so that a comparison fails with the
// item's name in the log instead of crashing.
QString textOf(QQuickItem *parent, const char *name)
{
    auto *item = itemOf(parent, QLatin1String(name));
    return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

// The visible rows, in the order of the model's rows.
QList<QQuickItem *> rowsOf(QQuickItem *parent)
{
    QList<QQuickItem *> found;
    if (parent)
        collectItems(parent, QStringLiteral("scanRow"), found);
    QList<QQuickItem *> shown;
    // Items that exist but are hidden are left out, so a caller counts only what can be seen.
    for (QQuickItem *item : qAsConst(found)) {
        if (item->isVisible())
            shown.append(item);
    }
    // The order of the visual children need not be the order of the rows, so each item is placed
    // by the index its delegate was given in its own QML context.
    auto rowOf = [](QQuickItem *item) { return qmlContext(item)->contextProperty(QStringLiteral("index")).toInt(); };
    std::sort(shown.begin(), shown.end(), [&rowOf](QQuickItem *a, QQuickItem *b) { return rowOf(a) < rowOf(b); });
    return shown;
}

class TestWindow : public MainWindowBase
{
public:
    bool isPrevDayChecked() const override { return false; }
};

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase before them and
// cleanupTestCase after. The provider and the warnings live across all of them.
class TestNewsScanView : public QObject, private PeerServers
{
    Q_OBJECT

    FilterCompiler compiler;
    std::unique_ptr<MarketDataProvider> provider;
    TestWindow window;
    // Gathered from each view shown and not emptied between tests.
    QList<QQmlError> warnings;

    // The scan view of that title over the controller, shown in `view` at
    // 640 x 420 with its QML warnings collected; null (with the reason
    // logged) when it could not be made or shown.
    QQuickItem *showScan(NewsController &controller, QQuickView &view, const QString &title)
    {
        // Connected before the component is created, so warnings raised while the QML loads are
        // caught as well.
        connect(view.engine(), &QQmlEngine::warnings, this, [this](const QList<QQmlError> &list) { warnings += list; });
        view.resize(640, 420);
        // The names set here are what the QML looks up. The context belongs to the view, so it
        // lives as long as the items created in it.
        auto *context = new QQmlContext(view.engine()->rootContext(), &view);
        context->setContextProperty(QStringLiteral("newsController"), &controller);
        context->setContextProperty(QStringLiteral("secondaryFilterData"), controller.getSecondaryFilterData());
        // A null typed as QObject pointer makes the name known to the QML with the value null; a
        // name left unset would raise a ReferenceError when used.
        context->setContextProperty(QStringLiteral("watchlistController"), QVariant::fromValue<QObject *>(nullptr));
        context->setContextProperty(QStringLiteral("controller"), QVariant::fromValue<QObject *>(nullptr));
        context->setContextProperty(QStringLiteral("title"), title);
        QQmlComponent component(view.engine(), QUrl::fromLocalFile(qmlFile(QStringLiteral("NewsScanWidget.qml"))));
        auto *root = qobject_cast<QQuickItem *>(component.create(context));
        // Null both when the QML fails to load and when its root is not an item.
        if (!root) {
            qWarning().noquote() << component.errorString();
            return nullptr;
        }
        // Two parents are needed: the QObject parent owns the item and deletes it with the view,
        // the visual parent puts it into the scene.
        root->setParent(&view);
        root->setParentItem(view.contentItem());
        // The item was not loaded through the view's own source, so the view does not size it; it
        // gets the window's 640 x 420 by hand.
        root->setSize(QSizeF(640, 420));
        view.show();
        return QTest::qWaitForWindowExposed(&view) ? root : nullptr;
    }

private slots:
    void initTestCase()
    {
        QmlWarningCheck::install();
        SerialMessageHandler::install();
        QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
        StyleManager::init();
        SimpleListingFieldEnum::fillFields();
        FilterCondition::setCompiler(&compiler);
        // The clock is set before the servers and the provider start, so that both sides begin on
        // the same market time.
        standAt(kMarketDay, QTime(15, 0));

        QVERIFY(startServers(this, 60, 3));
        // The served content is dated by the same shifted clock, given in UTC.
        proxy.setContentClock([] { return MarketClock::shiftedClock().toUTC(); });
        QVERIFY(serve());

        provider = std::make_unique<MarketDataProvider>(kUser);
        QSignalSpy finished(provider.get(), &MarketDataProvider::startingFinished);
        // A signal already recorded is accepted first, since wait() would otherwise wait for
        // another one.
        QVERIFY(!finished.isEmpty() || finished.wait(kLong));
        QCOMPARE(finished.first().first().toBool(), true);
        // As start-up does once the initial data is in: the sector table.
        provider->listingDatastore()->finishProcessingInitialData();
        // The cache may have arrived during the wait above, before this spy existed, so the
        // store's own flag is asked before waiting for the signal.
        QSignalSpy cache(provider->newsDatastore(), &NewsDatastore::cacheReceived);
        QVERIFY(provider->newsDatastore()->isCacheReceived() || cache.wait(kLong));
    }

    void cleanupTestCase()
    {
        // The provider goes first, while the servers still run, so that the closing of its
        // connections can be counted below.
        provider.reset();
        FilterCondition::setCompiler(nullptr);
        // The servers learn of a closed connection through the event loop, so the sum is polled
        // until it reaches 0.
        QTRY_COMPARE_WITH_TIMEOUT(levelOne->connectionCount() + levelTwo->connectionCount(), 0, kLong);
        TimeZone::setClock(nullptr);
    }

    void aScanShowsTheAcceptedListingsHeadlines()
    {
        // No scans of an earlier run.
        QDir saves(Utilities::getSaveLocation());
        for (const QString &name : saves.entryList({QStringLiteral("*newsscans.xml")}, QDir::Files))
            saves.remove(name);
        NewsController controller(provider.get(), &window);
        QCOMPARE(controller.count(), 0);
        auto *scan = qobject_cast<NewsDataModel *>(controller.createNew(QStringLiteral("Movers")));
        QVERIFY(scan);

        // Listings at 20 and above, as the quick filter sets them.
        SecondaryFilterData *bounds = controller.getSecondaryFilterData();
        // Cleared first, so that the lower price is the only bound in the filter.
        bounds->clearSecondaryFilterData();
        bounds->setPriceFrom(QStringLiteral("20"));

        QQuickView view;
        QQuickItem *root = showScan(controller, view, QStringLiteral("Movers"));
        QVERIFY(root);

        // Every headline first; then the view applies the quick filter.
        QTRY_VERIFY_WITH_TIMEOUT(scan->rowCount() > 0, kLong);
        // Kept for the comparison below: the filtered list must be shorter than this but not
        // empty, which shows that the bound rejects some headlines and accepts others.
        const int unfiltered = scan->rowCount();
        // invokeMethod returns false when the QML root has no such function, so this also checks
        // that it exists.
        QVERIFY(QMetaObject::invokeMethod(root, "applyQuickFilter"));
        QCOMPARE(scan->filterCondition(), bounds->createFilterString());
        // Two empty strings would pass the comparison above, so the condition must hold something.
        QVERIFY(!scan->filterCondition().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(scan->rowCount() > 0, kLong);
        QVERIFY(scan->rowCount() < unfiltered);
        // The scan's own bounds follow the panel's.
        QCOMPARE(qobject_cast<SecondaryFilterData *>(scan->getSecondaryFilterData())->getPriceFrom(),
                 QStringLiteral("20"));

        // Each listed headline names a listing at 20 or more.
        ListingDatastore *store = provider->listingDatastore();
        for (int row = 0; row < scan->rowCount(); ++row) {
            bool accepted = false;
            // One symbol at the bound is enough: a headline naming listings at 12 and 25 is
            // accepted through the second, one naming only the listing at 12 is not.
            for (const QString &symbol : scan->getSymbolsForRow(row)) {
                const ListingId id = store->getListingId(symbol);
                if (store->getValue(id, SimpleListingFieldEnum::eLast).toFloat() >= 20)
                    accepted = true;
            }
            QVERIFY2(accepted, qPrintable(scan->getSymbolsForRow(row).join(QLatin1Char(' '))));
        }

        // The rows shown are the scan's: time, symbol and headline.
        QList<QQuickItem *> rows;
        // The rows are collected anew at each poll. With 50 headlines three visible rows are
        // enough, with 2 both must show, as a list need not create items for rows outside its
        // area.
        QTRY_VERIFY((rows = rowsOf(root)).size() >= qMin(3, scan->rowCount()));
        for (int row = 0; row < rows.size(); ++row) {
            // The sorted rows are taken to begin at the model's first row, so the position in the
            // list serves as the model's row.
            const QModelIndex index = scan->index(row);
            const QString time = scan->data(index, NewsDataModel::TimeRole).toString();
            // A twelve-hour time with two digits in each part: 02:05:09 PM matches, 2:05:09 PM
            // does not.
            QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d (AM|PM)$")).match(time).hasMatch());
            QCOMPARE(textOf(rows.at(row), "cell_time"), time);
            QCOMPARE(textOf(rows.at(row), "cell_symbol"), scan->data(index, NewsDataModel::SymbolRole).toString());
            QCOMPARE(textOf(rows.at(row), "cell_headline"), scan->data(index, NewsDataModel::HeadlineRole).toString());
            QCOMPARE(itemOf(rows.at(row), QStringLiteral("secMark"))->isVisible(), scan->checkIfRowIsSEC(row));
        }
        QCOMPARE(itemOf(root, QStringLiteral("scanStatus"))->isVisible(), false);

        // News only, then all again.
        QVERIFY(QMetaObject::invokeMethod(root, "showKinds", Q_ARG(QVariant, 1)));
        // Read without a wait, so the model must already hold the chosen kind when the call
        // returns.
        for (int row = 0; row < scan->rowCount(); ++row)
            QVERIFY(!scan->checkIfRowIsSEC(row));
        QVERIFY(QMetaObject::invokeMethod(root, "showKinds", Q_ARG(QVariant, 0)));

        // The view's changes were saved.
        QVERIFY(QFile::exists(NewsController::filePath()));

        // Gives the scene time to draw the latest change before the picture is taken.
        QTest::qWait(300);
        const QImage image = grab(&view);
        QVERIFY(isNotBlank(image));
        keepShot(image, QStringLiteral("newsscan.png"));

        // The warnings are logged one by one before QFAIL, which leaves the function.
        if (!warnings.isEmpty()) {
            for (const QQmlError &error : qAsConst(warnings))
                qWarning().noquote() << error.toString();
            QFAIL("the view produced QML warnings");
        }
    }

    // A vendor headline is text, whatever it holds: its tool tip shows the
    // characters, and an image it names is not fetched.
    void aHeadlineWithMarkupShowsItsCharacters()
    {
        QTcpServer images;
        // No port is given, so the system picks a free one; the headline's image address is built
        // with it.
        QVERIFY(images.listen(QHostAddress::LocalHost));
        int requests = 0;
        connect(&images, &QTcpServer::newConnection, this, [&] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = images.nextPendingConnection()) {
                ++requests;
                socket->close();
            }
        });

        NewsController controller(provider.get(), &window);
        auto *scan = qobject_cast<NewsDataModel *>(controller.createNew(QStringLiteral("Markup")));
        QVERIFY(scan);
        QQuickView view;
        QQuickItem *root = showScan(controller, view, QStringLiteral("Markup"));
        QVERIFY(root);
        // The list is filled first, so that the story added below has to take its place above
        // existing headlines.
        QTRY_VERIFY_WITH_TIMEOUT(scan->rowCount() > 0, kLong);

        // The newest headline of all, on a listing of the market.
        const QString headline = QStringLiteral("<b>Upgrade</b> for $%1 <img src=\"http://127.0.0.1:%2/chart.png\"> & more")
                                     .arg(market->listing(0).symbol)
                                     .arg(images.serverPort());
        // A minute ahead of the clock puts the story at row 0: at a clock reading of 15:00:10 it
        // is dated 15:01:10.
        const QDateTime newest = MarketClock::shiftedClock().addSecs(60);
        // The story goes straight into the news store, and the model has to pick it up from there.
        QVERIFY(provider->newsDatastore()->addNews(newest, {market->listing(0).symbol}, QStringLiteral("Wire"), headline,
                                                   QStringLiteral("https://example.com/story"), 9000000001LL,
                                                   9000000001LL, false));
        QTRY_COMPARE_WITH_TIMEOUT(scan->data(scan->index(0), NewsDataModel::HeadlineRole).toString(), headline, kLong);
        // The model is checked before the view. The rows are looked up at each poll because items
        // may be replaced while the list changes; with no row yet the text is the "<no ...>" one.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(rowsOf(root).value(0), "cell_headline"), headline, kLong);
        QQuickItem *cell = itemOf(rowsOf(root).value(0), QStringLiteral("cell_headline"));
        QVERIFY(cell);
        // As plain text the tags are shown as characters and the img tag loads nothing.
        QCOMPARE(cell->property("textFormat").toInt(), 0); // Text.PlainText

        // The pointer rests on the headline until its tool tip shows.
        const QPoint at = cell->mapToScene(QPointF(20, cell->height() / 2)).toPoint();
        // Two moves, at 15 and then 20 pixels into the cell, so that the pointer is seen to move
        // over it before it rests.
        QTest::mouseMove(&view, at - QPoint(5, 0));
        QTest::mouseMove(&view, at);
        QQuickItem *tip = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The search covers the whole window, since a tool tip may lie outside the view's
                // root. The cell carries the same text and is therefore excluded.
                for (QQuickItem *item : allItems(view.contentItem())) {
                    if (item != cell && item->inherits("QQuickText") && item->isVisible()
                        && item->property("text").toString() == headline)
                        tip = item;
                }
                return tip != nullptr;
            }(),
            5000);
        QCOMPARE(tip->property("textFormat").toInt(), 0); // Text.PlainText
        QVERIFY(tip->property("implicitWidth").toReal() > 0);
        // An image would be requested asynchronously, so a request gets a second to arrive before
        // the count is trusted to be 0.
        QTest::qWait(1000);
        QCOMPARE(requests, 0);

        if (!warnings.isEmpty()) {
            for (const QQmlError &error : qAsConst(warnings))
                qWarning().noquote() << error.toString();
            QFAIL("the view produced QML warnings");
        }
    }

    // A column dragged wider is kept with the scan in the news-scans file:
    // the scan's view opens with it at the next start, the headline taking
    // the room the others leave.
    void aSizedColumnComesBackWithTheScan()
    {
        // With the old files gone, the scan made below is the only one the second controller can
        // find.
        QDir saves(Utilities::getSaveLocation());
        for (const QString &name : saves.entryList({QStringLiteral("*newsscans.xml")}, QDir::Files))
            saves.remove(name);
        // Rounded to whole pixels, so widths can be compared with the drag's distance; -1 stands
        // for a missing header.
        const auto widthOf = [](QQuickItem *root, const char *role) {
            QQuickItem *header = itemOf(root, QStringLiteral("header_") + QLatin1String(role));
            return header ? qRound(header->width()) : -1;
        };

        int timeWidth = 0;
        int symbolWidth = 0;
        int headlineWidth = 0;
        {
            // The block ends the first controller and its view before the file is read, so what
            // the second view shows can come only from what was saved.
            NewsController controller(provider.get(), &window);
            QVERIFY(controller.createNew(QStringLiteral("Sized")));
            QQuickView view;
            QQuickItem *root = showScan(controller, view, QStringLiteral("Sized"));
            QVERIFY(root);
            QQuickItem *header = itemOf(root, QStringLiteral("header_symbol"));
            QVERIFY(header);
            QQuickItem *handle = itemOf(header, QStringLiteral("resizeHandle_symbol"));
            QVERIFY(handle);
            // The headline takes what the others leave: it has no handle.
            QVERIFY(!itemOf(itemOf(root, QStringLiteral("header_headline")), QStringLiteral("resizeHandle_headline"))
                         ->isVisible());
            timeWidth = widthOf(root, "time");
            const int before = qRound(header->width());
            headlineWidth = widthOf(root, "headline");
            const QPoint from = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
            QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, from);
            // Moved in steps of 10 up to 40, as a hand would, so that a drag can begin on an early
            // step and follow the later ones.
            for (int dx = 10; dx <= 40; dx += 10)
                QTest::mouseMove(&view, from + QPoint(dx, 0));
            QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, from + QPoint(40, 0));
            // The column grows by the distance dragged and the headline gives up the same amount:
            // 80 and 300 become 120 and 260, with the time column unchanged.
            QTRY_COMPARE(widthOf(root, "symbol"), before + 40);
            symbolWidth = before + 40;
            QCOMPARE(widthOf(root, "headline"), headlineWidth - 40);
            QCOMPARE(widthOf(root, "time"), timeWidth);
        }
        QFile file(NewsController::filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // On failure the whole file is logged.
        QVERIFY2(text.contains("columnWidths="), text.constData());

        NewsController again(provider.get(), &window);
        // The scan is there without a call of createNew, so it was read from the file.
        QCOMPARE(again.count(), 1);
        QQuickView view;
        QQuickItem *root = showScan(again, view, QStringLiteral("Sized"));
        QVERIFY(root);
        // Polled until the saved width is applied; the other two columns are read once it is.
        QTRY_COMPARE(widthOf(root, "symbol"), symbolWidth);
        QCOMPARE(widthOf(root, "time"), timeWidth);
        QCOMPARE(widthOf(root, "headline"), headlineWidth - 40);

        if (!warnings.isEmpty()) {
            for (const QQmlError &error : qAsConst(warnings))
                qWarning().noquote() << error.toString();
            QFAIL("the view produced QML warnings");
        }
    }
};

// Supplies main() with the application object and event loop that the views and signal waits need.
// The moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestNewsScanView)
#include "tst_newsscanview.moc"
