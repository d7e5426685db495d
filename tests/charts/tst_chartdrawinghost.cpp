// The drawing objects a chart hosts for its stored drawings: bound to the
// pane their store names or to every pane, waiting while that pane does not
// exist, made when it comes, and let go (never outliving it) when it leaves.

#include <chartdrawinghost.h>
#include <chartextensiondata.h>
#include <chartextensioninterface.h>
#include <chartspace.h>
#include <objectfactory.h>
#include <timeline.h>
#include <transforminfo.h>

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QQuickItem>
#include <QtTest>

#include <memory>
#include <vector>

// A drawing that records what is done to it.
class HostedDrawing : public ChartExtensionInterface
{
    Q_OBJECT
public:
    explicit HostedDrawing(QObject *parent = nullptr)
        : ChartExtensionInterface(parent)
    {
    }
    // Keeps the pane the host hands over, so a test can tell which one a drawing was bound to.
    void init(ChartToolManager *, ChartSpace *pane) override { owner = pane; }
    void paint(QPainter *, const TransformInfo &) override { ++paints; }
    // A null pane is recorded as the order to hide the info; the tests for leaving and clearing
    // look for it.
    void updateInfo(QMouseEvent *, ChartSpace *pane) override { infoHidden = pane == nullptr; }
    float getMinX() override { return 0; }
    float getMaxX() override { return 0; }
    ChartExtensionDataPtr getDataStorage() const override { return storage; }
    void setDataStorage(ChartExtensionDataPtr data) override { storage = data; }
    ExtensionLayer getLayer() override { return FrontLayer; }
    ChartSpace *getOwner() override { return owner; }
    Timeline *getTimeline() override { return nullptr; }
    bool isVisible() const override { return true; }
    void setVisible(bool) override {}
    void setSelectionState(SelectionState state) override { selection = state; }
    // Returning false lets the event travel on, so counting does not disturb the item that is
    // filtered.
    bool eventFilter(QObject *, QEvent *) override
    {
        ++filtered;
        return false;
    }

    ChartSpace *owner = nullptr;
    ChartExtensionDataPtr storage;
    int paints = 0;
    int filtered = 0;
    bool infoHidden = false;
    // Starts as Selected, so that NotSelected in a check can only come from a call made by the
    // host.
    SelectionState selection = Selected;
};

namespace {

// Builds an unattached store. An index of 0 or more names a position in the pane list, -1 stands
// for every pane, and the default class is the one registered in initTestCase().
ChartExtensionDataPtr store(int pane, const QByteArray &cls = "HostedDrawing")
{
    ChartExtensionDataPtr data(new ChartExtensionData);
    data->m_class = cls;
    data->setChartSpaceIndex(pane);
    return data;
}

} // namespace

class TestChartDrawingHost : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQuickItem> m_item;
    // Plain pointers in pane order: a position in this list is the index that a store names.
    QList<ChartSpace *> m_panes;
    Timeline m_timeline;

    // The new pane's index is the list's size before the call, so the first pane added after
    // init() is number 2. The host is not told; a test calls paneAdded() itself when it needs
    // that.
    ChartSpace *addPane()
    {
        auto *pane = new ChartSpace(m_item.get());
        pane->setPos(0, 0);
        pane->setSize(100, 100);
        m_panes.append(pane);
        return pane;
    }

    // Paints every pane's content; how often each drawing was painted.
    void paintAll()
    {
        // The image is never filled or looked at, since only the paint counts matter. It is
        // declared before the painter so that it outlives it.
        QImage image(100, 100, QImage::Format_ARGB32);
        QPainter painter(&image);
        for (ChartSpace *pane : qAsConst(m_panes))
            pane->paint(&painter, &m_timeline, ChartSpace::LayerContent);
    }

    // Gives null when the host has no object for the store, so a caller that goes on to use the
    // result must expect one.
    HostedDrawing *hosted(ChartDrawingHost &host, const ChartExtensionDataPtr &ext)
    {
        return qobject_cast<HostedDrawing *>(host.find(ext));
    }

private slots:
    void initTestCase()
    {
        // Has to come before any add(), because a store carries only the name of its class.
        ObjectFactory::registerClass<HostedDrawing>();
        m_timeline.reset(0, 60000, {60000, 120000});
    }

    // Runs before each test, which therefore starts with a fresh item and exactly two panes, 0 and
    // 1.
    void init()
    {
        m_item = std::make_unique<QQuickItem>();
        m_panes.clear();
        addPane();
        addPane();
    }

    void cleanup()
    {
        // The list is emptied first, so it holds no pane pointers while the item is torn down.
        m_panes.clear();
        m_item.reset();
    }

    void boundToItsPaneOrToEvery()
    {
        ChartDrawingHost host(m_item.get());
        const ChartExtensionDataPtr owned = store(1);
        const ChartExtensionDataPtr everywhere = store(-1);
        QVERIFY(host.add(owned, m_panes));
        QVERIFY(host.add(everywhere, m_panes));
        // Three refusals: an index that is neither a pane nor -1, a class that is not registered,
        // and a null store. None leaves an object behind, hence the count of 2 below.
        QVERIFY(!host.add(store(-2), m_panes));
        QVERIFY(!host.add(store(0, "NoSuchDrawing"), m_panes));
        QVERIFY(!host.add(ChartExtensionDataPtr(), m_panes));
        QCOMPARE(host.objects().size(), 2);
        paintAll();
        QCOMPARE(hosted(host, owned)->owner, m_panes.at(1));
        // With two panes, the bound drawing is painted once and the one on every pane twice.
        QCOMPARE(hosted(host, owned)->paints, 1);
        QCOMPARE(hosted(host, everywhere)->paints, 2);
        QCOMPARE(hosted(host, owned)->parent(), m_item.get());
    }

    void aStoreWaitsForItsPane()
    {
        ChartDrawingHost host(m_item.get());
        // Index 3 needs four panes and there are two, so the first pane added below is still not
        // enough.
        const ChartExtensionDataPtr onThird = store(3);
        const ChartExtensionDataPtr everywhere = store(-1);
        host.add(everywhere, m_panes);
        QVERIFY(!host.add(onThird, m_panes));
        QCOMPARE(host.find(onThird), nullptr);
        const QVector<ChartExtensionDataPtr> stores{everywhere, onThird};

        // addPane() appends before paneAdded() is called, so the list passed on already has the
        // new pane at its index.
        ChartSpace *second = addPane();
        host.paneAdded(second, stores, m_panes);
        QCOMPARE(host.find(onThird), nullptr);
        ChartSpace *third = addPane();
        host.paneAdded(third, stores, m_panes);
        QVERIFY(hosted(host, onThird));
        QCOMPARE(hosted(host, onThird)->owner, third);
        // Stores that have their object are not made twice.
        host.paneAdded(addPane(), stores, m_panes);
        QCOMPARE(host.objects().size(), 2);
        // Five panes exist by now: two from init() and three added here.
        paintAll();
        // The drawing of every pane is on the new ones too.
        QCOMPARE(hosted(host, everywhere)->paints, 5);
        QCOMPARE(hosted(host, onThird)->paints, 1);
    }

    void aLeavingPaneTakesItsObjects()
    {
        ChartDrawingHost host(m_item.get());
        ChartSpace *third = addPane();
        const ChartExtensionDataPtr onThird = store(2);
        const ChartExtensionDataPtr onPrice = store(0);
        const ChartExtensionDataPtr everywhere = store(-1);
        for (const auto &ext : {onThird, onPrice, everywhere})
            host.add(ext, m_panes);
        // A QPointer turns null when its object is destroyed, so the deletion can be observed
        // without touching freed memory.
        QPointer<HostedDrawing> leaving = hosted(host, onThird);
        m_item->installEventFilter(leaving);
        const quint64 revision = onThird->revision();

        // The pane leaves the list before the host is told, but stays alive until the explicit
        // delete further down.
        m_panes.removeOne(third);
        host.paneRemoved(third, {onThird, onPrice, everywhere}, m_panes);
        QCOMPARE(host.find(onThird), nullptr);
        QCOMPARE(host.objects().size(), 2);
        // The drawing is out of the host yet not destroyed, which is why its state can still be
        // read here.
        QVERIFY(leaving);
        QCOMPARE(leaving->selection, ChartExtensionInterface::NotSelected);
        QVERIFY(leaving->infoHidden);
        // sendEvent() delivers at once through the item's event filters; a filter still installed
        // would make the count 1.
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(m_item.get(), &event);
        QCOMPARE(leaving->filtered, 0);
        // The pane no longer paints anything of the chart's drawings.
        const int everywherePaints = hosted(host, everywhere)->paints;
        QImage image(100, 100, QImage::Format_ARGB32);
        QPainter painter(&image);
        third->paint(&painter, &m_timeline, ChartSpace::LayerContent);
        painter.end();
        QCOMPARE(hosted(host, everywhere)->paints, everywherePaints);
        QCOMPARE(leaving->paints, 0);
        delete third;
        // No event loop runs inside the test, so the deferred deletions are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!leaving);
        // The store is as it was, ready for the pane's return.
        QCOMPARE(onThird->revision(), revision);
        // Two panes were left, so this one takes index 2 again, the index onThird names.
        ChartSpace *again = addPane();
        host.paneAdded(again, {onThird, onPrice, everywhere}, m_panes);
        QCOMPARE(hosted(host, onThird)->owner, again);
    }

    void removeAndClear()
    {
        ChartDrawingHost host(m_item.get());
        const ChartExtensionDataPtr a = store(0);
        const ChartExtensionDataPtr b = store(-1);
        host.add(a, m_panes);
        host.add(b, m_panes);
        QPointer<HostedDrawing> first = hosted(host, a);
        QVERIFY(host.remove(a, m_panes));
        // The second call finds no object for the store and reports false.
        QVERIFY(!host.remove(a, m_panes));
        QCOMPARE(first->selection, ChartExtensionInterface::NotSelected);
        QPointer<HostedDrawing> second = hosted(host, b);
        host.clear(m_panes);
        QVERIFY(host.objects().isEmpty());
        QVERIFY(second->infoHidden);
        paintAll();
        QCOMPARE(second->paints, 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first && !second);
    }

    void destroyedHostDeletesItsObjects()
    {
        QPointer<HostedDrawing> drawing;
        {
            ChartDrawingHost host(m_item.get());
            // No variable keeps this store, so the drawing is fetched from objects() instead of by
            // find().
            host.add(store(0), m_panes);
            drawing = qobject_cast<HostedDrawing *>(host.objects().first());
            QVERIFY(drawing);
        }
        // No deferred deletions are delivered here, so the host's destructor has to delete the
        // drawing directly.
        QVERIFY(!drawing);
    }
};

QTEST_MAIN(TestChartDrawingHost)
#include "tst_chartdrawinghost.moc"
