/*
 * Drives the alert bubbles, the new-alert form and the alert list through their QML properties,
 * functions and object names, and checks what comes out on the C++ side: box models, signals, the
 * saved XML and widget geometry. The form and list tests build a market, then a controller over
 * its store, then a view that load() opens with that controller as a context property; the bubble
 * tests work on a plain window instead. Live prices enter through feedLast() and come back later
 * as signals or changed rows, so those checks wait. Save folder, message texts and log are emptied
 * before each test, and the fixture is taken down from the view back to the market.
 */
#include <QtTest>

#include "../common/marketstore.h"
#include "../common/viewtesttools.h"
#include "../feeds/logcapture.h"
#include "panelfixture.h"
#include "../common/qmlwarningcheck.h"

#include <alertboxmodel.h>
#include <alertbubblecontroller.h>
#include <alertcontroller.h>
#include <listingdatastore.h>
#include <messagepresenter.h>
#include <profile.h>
#include <simplelistingfieldenum.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <timezone.h>
#include <utilities.h>

#include <QAnimationDriver>
#include <QVariantAnimation>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickView>
#include <QQuickWidget>
#include <QTemporaryDir>

#include <ctime>
#include <memory>

// The alert views: the bubbles and their stacking, the new-alert form and the
// alert list over a store filled from the local peers' market.
namespace {

using F = SimpleListingFieldEnum;

// Set on the profile in initTestCase() and used again by alertsFile(); both must use the same
// address, as the file name's prefix is derived from it.
const QString kEmail = QStringLiteral("alert.viewer@example.com");

// The local peers' market, loaded into a store as the initial data loads it.
struct PeerMarket
{
    SyntheticMarket market{SyntheticMarket::smallUniverse(40)};
    ListingDatastore store;

    // Both members are built before this body runs, so the store is filled as soon as a PeerMarket
    // exists.
    PeerMarket()
    {
        MarketStore::storeMarket(store, market);
    }
    // symbol() and id() with the same index speak of the same listing, so a test can feed a price
    // by id and look for the symbol in the result.
    QString symbol(int index) const { return market.listing(index).symbol; }
    ListingId id(int index) const { return ListingId(market.listing(index).id); }
};

// Answers every message box with Ok at once and keeps its text, so a test does not wait for a
// click and can check afterwards what was said.
class RecordingPresenter : public MessagePresenter
{
public:
    // The list is not owned and must outlive the presenter; here it is the test object's m_boxes,
    // which init() empties in place so that the pointer stays good.
    explicit RecordingPresenter(QStringList *texts) : m_texts(texts) {}
    QMessageBox::StandardButton show(Kind, QWidget *, const QString &, const QString &text,
                                     QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        m_texts->append(text);
        return QMessageBox::Ok;
    }

private:
    QStringList *m_texts;
};

QString alertsFile()
{
    return Utilities::getSaveLocation() + QLatin1Char('/') + Profile::userPrefixFor(kEmail)
        + QStringLiteral("_alerts.xml");
}

// The object of that name below root: a QObject child, or a visible item
// (view delegates have their view's content item as parent item only).
QObject *child(QObject *root, const QString &name)
{
    // A null root gives null, so lookups can be nested: child(child(root, row), cell) copes with a
    // missing row.
    if (!root)
        return nullptr;
    // This search covers all QObject descendants and takes hidden ones too; visibility counts only
    // in the item walk below.
    if (QObject *found = root->findChild<QObject *>(name))
        return found;
    if (auto *item = qobject_cast<QQuickItem *>(root)) {
        for (QQuickItem *below : item->childItems()) {
            // A hidden item is passed over with everything beneath it in the item tree.
            if (!below->isVisible())
                continue;
            if (below->objectName() == name)
                return below;
            if (QObject *found = child(below, name))
                return found;
        }
    }
    return nullptr;
}

// The animation clock of QML timers, moved on by the test alone.
class TestAnimationClock : public QAnimationDriver
{
public:
    // While installed, this driver supplies the time for Qt's animations, so the object has to
    // live as long as anything that is to follow it.
    TestAnimationClock() { install(); }
    ~TestAnimationClock() override { uninstall(); }

    qint64 now() const { return m_now; }
    // The time moves before advance() is called, because advance() makes the animations read
    // elapsed().
    void advanceBy(int milliseconds)
    {
        m_now += milliseconds;
        advance();
    }
    // Counted from the latest start(), not from construction: started at 300 and now at 450 gives
    // 150. now() is not reset by a restart, so times taken from it can be compared throughout a
    // test.
    qint64 elapsed() const override { return m_now - m_startedAt; }

protected:
    void start() override
    {
        // Noted before the base class starts, so elapsed() already begins at 0 for whoever asks
        // during the start.
        m_startedAt = m_now;
        QAnimationDriver::start();
    }

private:
    qint64 m_now = 0;
    qint64 m_startedAt = 0;
};

} // namespace

class TestAlertViews : public QObject
{
    Q_OBJECT

    QString m_resources;
    // Texts of the message boxes since the last init(), written by the RecordingPresenter.
    QStringList m_boxes;
    // Each of the next four may use those above it: the controller is given the store and the
    // panel, the view is given the controller. Members are destroyed in reverse order, so keep
    // this order of declaration.
    std::unique_ptr<PeerMarket> m_peers;
    std::unique_ptr<PanelFixture> m_panel;
    std::unique_ptr<AlertController> m_controller;
    std::unique_ptr<QQuickView> m_view;

    // Null until load() has made a view, and also when the QML could not be created.
    QQuickItem *root() const { return m_view ? m_view->rootObject() : nullptr; }

    void load(const QString &file, const QVariantMap &properties)
    {
        m_view = std::make_unique<QQuickView>();
        // The context property and the initial properties go in before setSource(), which creates
        // the root object and evaluates its bindings.
        m_view->rootContext()->setContextProperty(QStringLiteral("alertController"), m_controller.get());
        m_view->setInitialProperties(properties);
        // The root item follows the window's size; alertListSavesItsHeight() depends on this when
        // it resizes the view.
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        m_view->setSource(QUrl::fromLocalFile(ViewTest::qmlFile(file)));
        QStringList errors;
        for (const QQmlError &error : m_view->errors())
            errors << error.toString();
        // A local file is loaded within setSource(), so the status is settled here and the errors,
        // if any, can be printed with the failure.
        QVERIFY2(m_view->status() == QQuickView::Ready, qPrintable(errors.join(QLatin1Char('\n'))));
        m_view->resize(360, 480);
        m_view->show();
        // The grabs in the tests need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    bool submit()
    {
        // A QML function without declared types hands its result back as a QVariant, so the return
        // argument must have that type; true means the alert was accepted.
        QVariant result;
        QMetaObject::invokeMethod(root(), "submit", Q_RETURN_ARG(QVariant, result));
        return result.toBool();
    }

    // field and compare are positions in the form's two boxes, not field numbers: field 0 is Last
    // and compare 1 is ">", so 0, 1 and "10" give Last > 10.
    void fill(const QString &symbol, int field, int compare, const QString &target)
    {
        child(root(), QStringLiteral("symbolField"))->setProperty("text", symbol);
        child(root(), QStringLiteral("fieldBox"))->setProperty("currentIndex", field);
        child(root(), QStringLiteral("compareBox"))->setProperty("currentIndex", compare);
        child(root(), QStringLiteral("targetField"))->setProperty("text", target);
    }

    // getModel() makes a box that does not exist yet. The save folder is empty at the start of a
    // test, so the first call here creates "Peers" and later calls find it again.
    AlertBoxModel *peersBox() { return qobject_cast<AlertBoxModel *>(m_controller->getModel(QStringLiteral("Peers"))); }

    // A live Last of the peers' market for one listing, through the store's
    // real-time processor and change timer.
    void feedLast(int index, float last)
    {
        m_peers->store.setLiveValues({{F::eLast, last}}, m_peers->id(index), 0);
    }

private slots:
    void initTestCase()
    {
        QmlWarningCheck::install();
        LogCapture::install();
        // Takes the time zone from the TZ environment variable into the C library before
        // TimeZone::init().
        tzset();
        TimeZone::init();
        Profile::instance()->setEmail(kEmail);
        // Expected cell texts are built with QLocale(), which follows this default, so view and
        // test write numbers alike.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_resources = QString::fromLocal8Bit(qgetenv("QUORVANE_MACOS_DIR"));
        // The bubble component is looked up relative to the current directory, so the whole suite
        // has to run from the resources folder.
        QVERIFY(QDir::setCurrent(m_resources));
        StyleManager::init();
        SimpleListingFieldEnum::fillFields();
        // The presenter is handed over for good; the test keeps only the list it writes to.
        MessagePresenter::install(std::make_unique<RecordingPresenter>(&m_boxes));
    }

    void init()
    {
        // Set anew for each test because missingComponentLeavesNoBubble() moves to a temporary
        // directory that is gone when it ends.
        QVERIFY(QDir::setCurrent(m_resources));
        // Alerts saved by an earlier test would otherwise be there for the next controller to
        // load.
        QDir(Utilities::getSaveLocation()).removeRecursively();
        m_boxes.clear();
        LogCapture::clear();
    }

    // Qt Test calls this after a failed test as well, so it must cope with members that were never
    // set; reset() on an empty pointer does nothing. The view goes first since its bindings use
    // the controller, and the store goes last since the controller points to it.
    void cleanup()
    {
        m_view.reset();
        m_controller.reset();
        m_panel.reset();
        m_peers.reset();
    }

    // --- Bubbles ---

    void bubblesStackFromTheBottomRight()
    {
        QWidget window;
        window.resize(1000, 800);
        window.show();
        AlertBubbleController bubbles(&window);
        for (int i = 0; i < 6; ++i)
            bubbles.createBubble(QStringLiteral("S%1").arg(i), QStringLiteral("message %1").arg(i));
        QCOMPARE(bubbles.bubbleCount(), 6);
        QCOMPARE(bubbles.bubbleWidget(0)->size(), QSize(300, 100));
        QCOMPARE(bubbles.bubbleWidget(0)->parentWidget(), &window);
        // The gaps are 50 to the right (1000 - 300 - 650) and 10 below (800 - 100 - 690). Each
        // further bubble sits its height plus 10 higher, so bubble 4 is at 690 - 4 * 110 = 250.
        QCOMPARE(bubbles.bubbleWidget(0)->pos(), QPoint(650, 690));
        QCOMPARE(bubbles.bubbleWidget(1)->pos(), QPoint(650, 580));
        QCOMPARE(bubbles.bubbleWidget(4)->pos(), QPoint(650, 250));
        for (int i = 0; i < 5; ++i)
            QVERIFY(bubbles.bubbleWidget(i)->isVisible());
        // A sixth place at y = 140 would still be inside the window, so it is the limit of five
        // that hides this bubble, not a lack of room.
        QVERIFY(!bubbles.bubbleWidget(5)->isVisible());
        QCOMPARE(bubbles.bubbleRoot(2)->property("symbol").toString(), QStringLiteral("S2"));
        QCOMPARE(bubbles.bubbleRoot(2)->property("message").toString(), QStringLiteral("message 2"));

        // The oldest closes: the rest move down one place, the sixth shows.
        QPointer<QWidget> oldest(bubbles.bubbleWidget(0));
        // The widgets are held by pointer because closing bubble 0 shifts the index of all the
        // others.
        QQuickWidget *sixth = bubbles.bubbleWidget(5);
        QQuickWidget *second = bubbles.bubbleWidget(1);
        QMetaObject::invokeMethod(bubbles.bubbleRoot(0), "closeBubble");
        QCOMPARE(bubbles.bubbleCount(), 5);
        QVERIFY(!oldest->isVisible());
        QCOMPARE(second->pos(), QPoint(650, 690));
        QVERIFY(sixth->isVisible());
        QCOMPARE(sixth->pos(), QPoint(650, 250));
        // The closed bubble is hidden and uncounted at once, but its widget is deleted only when
        // the event loop runs, hence the wait.
        QTRY_VERIFY(oldest.isNull());
    }

    void tallBubblesThatDoNotFitAreHidden()
    {
        QWidget window;
        window.resize(1000, 500);
        window.show();
        AlertBubbleController bubbles(&window);
        for (int i = 0; i < 3; ++i)
            bubbles.createBubble(QString(), QStringLiteral("halted %1").arg(i));
        for (int i = 0; i < 3; ++i)
            bubbles.bubbleRoot(i)->setHeight(200);
        // The widget takes its height from the root item and may do so a little later; stacking
        // again before that would use the old heights.
        QTRY_COMPARE(bubbles.bubbleWidget(2)->height(), 200);
        bubbles.redrawBubbles();
        // From the bottom up: 500 - 10 - 200 = 290, then 290 - 10 - 200 = 80. The third would
        // begin at 80 - 210 = -130, above the window's edge, so it stays hidden although only two
        // are showing.
        QCOMPARE(bubbles.bubbleWidget(0)->pos(), QPoint(650, 290));
        QCOMPARE(bubbles.bubbleWidget(1)->pos(), QPoint(650, 80));
        QVERIFY(bubbles.bubbleWidget(1)->isVisible());
        QVERIFY(!bubbles.bubbleWidget(2)->isVisible());
    }

    void bubbleClosesByItsTimerAndOnlyOnce()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        AlertBubbleController bubbles(&window);
        bubbles.createBubble(QStringLiteral("AAA"), QStringLiteral("first"));
        bubbles.createBubble(QStringLiteral("BBB"), QStringLiteral("second"));
        QQuickItem *first = bubbles.bubbleRoot(0);
        QCOMPARE(first->property("lifetime").toInt(), 10000);
        // The item outlives its first closing, since no event loop runs before the second call.
        // That call must not take the neighbour that has moved to index 0.
        QMetaObject::invokeMethod(first, "closeBubble");
        // The same bubble again (its timer after its button): nothing more.
        QMetaObject::invokeMethod(first, "closeBubble");
        QCOMPARE(bubbles.bubbleCount(), 1);
        QCOMPARE(bubbles.bubbleRoot(0)->property("symbol").toString(), QStringLiteral("BBB"));
        // The timer of a bubble already on screen must take up the new lifetime: QTRY_COMPARE
        // gives up after five seconds, before the normal ten would be over.
        bubbles.bubbleRoot(0)->setProperty("lifetime", 50);
        QTRY_COMPARE(bubbles.bubbleCount(), 0);
    }

    // A burst of twelve: five on screen at a time, and each stays its whole
    // lifetime from the moment it comes into view. The animation clock that
    // runs the bubbles' timers is the test's.
    void burstBubblesEachStayTheirFullTime()
    {
        // Declared first and so destroyed last, after the animation and the bubbles that run on
        // it.
        TestAnimationClock clock;
        // QML timers wait on a real timer while nothing else animates; with
        // an animation running they follow the animation clock.
        QVariantAnimation keepsTheClockRunning;
        keepsTheClockRunning.setStartValue(0.0);
        keepsTheClockRunning.setEndValue(1.0);
        keepsTheClockRunning.setDuration(1000);
        // Loops without end, so the animation clock stays in use until the test is over.
        keepsTheClockRunning.setLoopCount(-1);
        keepsTheClockRunning.start();
        QWidget window;
        window.resize(1000, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        AlertBubbleController bubbles(&window);
        constexpr int kBurst = 12;
        for (int i = 0; i < kBurst; ++i)
            bubbles.createBubble(QStringLiteral("S%1").arg(i), QStringLiteral("alert %1").arg(i));
        QCOMPARE(bubbles.bubbleCount(), kBurst);
        const int lifetime = bubbles.bubbleRoot(0)->property("lifetime").toInt();
        QCOMPARE(lifetime, 10000);

        // When each bubble (by its symbol) came on screen and went.
        QHash<QString, qint64> shownAt;
        QHash<QString, qint64> closedAt;
        QHash<QString, QPointer<QQuickWidget>> widgets;
        for (int i = 0; i < kBurst; ++i)
            widgets.insert(bubbles.bubbleRoot(i)->property("symbol").toString(), bubbles.bubbleWidget(i));
        // Notes the current time for each bubble that has appeared or gone since the last look. A
        // bubble still waiting is hidden too, so it counts as gone only once it has been seen; a
        // deleted widget counts as gone as well.
        const auto look = [&] {
            for (auto it = widgets.cbegin(); it != widgets.cend(); ++it) {
                if (!closedAt.contains(it.key()) && (!it.value() || !it.value()->isVisible())
                    && shownAt.contains(it.key()))
                    closedAt.insert(it.key(), clock.now());
                if (it.value() && it.value()->isVisible() && !shownAt.contains(it.key()))
                    shownAt.insert(it.key(), clock.now());
            }
        };
        // Taken before the clock moves, so the first five bubbles have a start time of 0.
        look();
        QCOMPARE(shownAt.size(), 5);
        constexpr int kStep = 50;
        // The bound of 4 * 10000 ms leaves room for three waves of about 10000 each and ends the
        // loop if a bubble never closes.
        for (int t = 0; t < 4 * lifetime && bubbles.bubbleCount() > 0; t += kStep) {
            clock.advanceBy(kStep);
            // Lets timers, closings and deferred deletions take effect before the bubbles are
            // looked at.
            QCoreApplication::processEvents();
            look();
        }
        QCOMPARE(bubbles.bubbleCount(), 0);
        QCOMPARE(closedAt.size(), kBurst);
        for (int i = 0; i < kBurst; ++i) {
            const QString symbol = QStringLiteral("S%1").arg(i);
            // Both times are seen only at steps of 50 ms, so up to two steps over the lifetime are
            // allowed: 10000 to 10100. A bubble whose time ran while it was still waiting would
            // fall short.
            const qint64 onScreen = closedAt.value(symbol) - shownAt.value(symbol);
            QVERIFY2(onScreen >= lifetime && onScreen <= lifetime + 2 * kStep,
                     qPrintable(QStringLiteral("%1 was on screen for %2 ms").arg(symbol).arg(onScreen)));
        }
        // In three waves of at most five.
        QCOMPARE(shownAt.value(QStringLiteral("S5")) - shownAt.value(QStringLiteral("S0")),
                 closedAt.value(QStringLiteral("S0")) - shownAt.value(QStringLiteral("S0")));
        // Twelve bubbles come as 5, 5 and 2, so S10 opens the third wave.
        QVERIFY(shownAt.value(QStringLiteral("S10")) > shownAt.value(QStringLiteral("S5")));
    }

    void bubbleShowsPlainText()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        AlertBubbleController bubbles(&window);
        bubbles.createBubble(QStringLiteral("AAA"), QStringLiteral("<b>Last</b> < 10 & falling"));
        QQuickItem *bubble = bubbles.bubbleRoot(0);
        QObject *message = child(bubble, QStringLiteral("bubbleMessage"));
        QVERIFY(message);
        QCOMPARE(message->property("text").toString(), QStringLiteral("<b>Last</b> < 10 & falling"));
        // The text property reads the same in any format; it is the format that keeps <b> from
        // being taken as markup.
        QCOMPARE(message->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(child(bubble, QStringLiteral("bubbleSymbol"))->property("text").toString(), QStringLiteral("AAA"));
        const QImage shot = bubbles.bubbleWidget(0)->grabFramebuffer();
        ViewTest::keepShot(shot, QStringLiteral("alertbubble.png"));
        QVERIFY(ViewTest::isNotBlank(shot, QPoint(150, 95)));
    }

    void missingComponentLeavesNoBubble()
    {
        QTemporaryDir elsewhere;
        // Away from the resources folder, the relative lookup of the component fails.
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        QWidget window;
        window.resize(800, 600);
        AlertBubbleController bubbles(&window);
        // The warning has to be announced before createBubble() causes it; the text is a pattern,
        // so the dot is escaped.
        QmlWarningCheck::expect(QStringLiteral("AlertBubble\\.qml: No such file or directory"));
        bubbles.createBubble(QStringLiteral("AAA"), QStringLiteral("lost"));
        QCOMPARE(bubbles.bubbleCount(), 0);
        QVERIFY(window.findChildren<QQuickWidget *>().isEmpty());
        int lines = 0;
        for (const QString &line : LogCapture::texts(QtWarningMsg))
            lines += line.contains(QStringLiteral("cannot be shown")) ? 1 : 0;
        // One failed bubble is reported once, not zero times and not repeatedly.
        QCOMPARE(lines, 1);
    }

    // --- The new-alert form over the peers' market ---

    void formAddsAnAlertThatFires()
    {
        m_peers = std::make_unique<PeerMarket>();
        m_panel = std::make_unique<PanelFixture>();
        // The one test that passes a real panel, because it checks that the box comes into it; the
        // others pass null.
        m_controller = std::make_unique<AlertController>(&m_peers->store, m_panel->panel());
        m_peers->store.setEmitSignals(true);
        const int index = 3;
        const float last = m_peers->store.getValue(m_peers->id(index), F::eLast).toFloat();
        QVERIFY(last > 0);
        load(QStringLiteral("NewAlertForm.qml"), {{QStringLiteral("box"), QVariant::fromValue<QObject *>(peersBox())}});

        // Last > the present price, delete date set, re-arm every 3 minutes.
        fill(m_peers->symbol(index).toLower() + QLatin1Char(' '), 0, 1, QString::number(last, 'f', 2));
        child(root(), QStringLiteral("rearmNever"))->setProperty("checked", false);
        child(root(), QStringLiteral("rearmMinutes"))->setProperty("value", 3);
        child(root(), QStringLiteral("deleteCheck"))->setProperty("checked", true);
        child(root(), QStringLiteral("deleteDateField"))->setProperty("text", QStringLiteral("2031-04-07"));
        child(root(), QStringLiteral("deleteTimeField"))->setProperty("text", QStringLiteral("9:05"));
        child(root(), QStringLiteral("messageField"))->setProperty("text", QStringLiteral("breakout"));
        child(root(), QStringLiteral("soundCheck"))->setProperty("checked", false);
        const QImage shot = ViewTest::grab(m_view.get());
        ViewTest::keepShot(shot, QStringLiteral("newalertform.png"));
        QVERIFY(ViewTest::isNotBlank(shot));
        // added is declared in QML and has no C++ member to point to, so the spy needs the string
        // form.
        QSignalSpy added(root(), SIGNAL(added()));
        QVERIFY(submit());
        QCOMPARE(added.count(), 1);

        AlertBoxModel *box = peersBox();
        QCOMPARE(box->rowCount(), 1);
        const AlertItem &item = box->items().at(0);
        QCOMPARE(item.getSymbol(), m_peers->symbol(index));
        QCOMPARE(item.getListingId(), m_peers->id(index));
        QCOMPARE(item.getTypeName(), QStringLiteral("Last"));
        QCOMPARE(item.getCompare(), QStringLiteral(">"));
        QCOMPARE(item.getTarget(), QString::number(last, 'f', 2).toFloat());
        QCOMPARE(item.getRearmMinutes(), 3);
        QCOMPARE(item.getDeleteDate(), QDateTime(QDate(2031, 4, 7), QTime(9, 5)));
        QCOMPARE(item.getMessage(), QStringLiteral("breakout"));
        QVERIFY(item.showPopup());
        QVERIFY(!item.playSound());
        // Saving may still be going on after submit(), so the file is read only once the writes
        // are done.
        m_controller->waitForWrites();
        QFile file(alertsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Date parts are written without leading zeros: 2031-04-07 9:05 becomes 2031 - 4 - 7 9:5.
        QVERIFY(file.readAll().contains("delete_date=\"2031 - 4 - 7 9:5\""));

        // The market moves up through the target: the alert fires once, and
        // the box comes into the left panel.
        QSignalSpy alerts(m_controller.get(), &AlertController::alert);
        // Rounding moves the target by half a cent at most, so half a unit more is surely above
        // it.
        const float higher = last + 0.5f;
        feedLast(index, higher);
        QTRY_COMPARE_WITH_TIMEOUT(alerts.count(), 1, 5000);
        QCOMPARE(alerts.at(0).at(2).toString(), m_peers->symbol(index));
        QCOMPARE(alerts.at(0).at(4).toFloat(), higher);
        QCOMPARE(alerts.at(0).at(5).toString(), QStringLiteral("breakout"));
        QCOMPARE(m_panel->rows(), (QList<QPair<QString, int>>{{QStringLiteral("Peers"), 1}}));
        feedLast(index, higher + 0.5f);
        // The price is still above the target, but the alert re-arms only after 3 minutes; the
        // wait gives a wrong second alert time to show up.
        QTest::qWait(1500);
        QCOMPARE(alerts.count(), 1);
    }

    // The delete date the form offers (tomorrow, 16:00) is one it accepts,
    // and the alerts file keeps it in ASCII digits, whatever digits the
    // user's locale writes. The suite also runs under such a locale.
    void formDefaultDeleteDateIsKept()
    {
        m_peers = std::make_unique<PeerMarket>();
        m_controller = std::make_unique<AlertController>(&m_peers->store, nullptr);
        load(QStringLiteral("NewAlertForm.qml"), {{QStringLiteral("box"), QVariant::fromValue<QObject *>(peersBox())}});
        const QDate tomorrow = QDate::currentDate().addDays(1);
        fill(m_peers->symbol(0), 0, 0, QStringLiteral("10"));
        child(root(), QStringLiteral("deleteCheck"))->setProperty("checked", true);
        // A refusal prints the form's own error text, which tells why the offered date was not
        // taken.
        QVERIFY2(submit(), qPrintable(child(root(), QStringLiteral("formError"))->property("text").toString()));
        QCOMPARE(peersBox()->items().at(0).getDeleteDate(), QDateTime(tomorrow, QTime(16, 0)));
        m_controller->waitForWrites();
        QFile file(alertsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // QString::number() writes ASCII digits in any locale, so the expected text does not
        // depend on the user's.
        const QString expected = QStringLiteral("delete_date=\"%1 - %2 - %3 16:0\"")
                                     .arg(QString::number(tomorrow.year()), QString::number(tomorrow.month()),
                                          QString::number(tomorrow.day()));
        QVERIFY2(file.readAll().contains(expected.toUtf8()), qPrintable(expected));
    }

    void formRefusesBadInput_data()
    {
        // An empty symbol stands for the market's first listing and an empty deleteDate leaves the
        // delete check alone, so each row spoils one input.
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("deleteDate");
        QTest::addColumn<bool>("boxShown");
        QTest::newRow("target not a number") << "" << "abc" << "" << false;
        QTest::newRow("target with trailing text") << "" << "12abc" << "" << false;
        QTest::newRow("target empty") << "" << "" << "" << false;
        QTest::newRow("target two points") << "" << "1.2.3" << "" << false;
        QTest::newRow("unknown symbol") << "NOSUCH" << "10" << "" << true;
        // Well formed, but February has no 30th day.
        QTest::newRow("delete date not a date") << "" << "10" << "2031-02-30" << false;
    }
    void formRefusesBadInput()
    {
        QFETCH(QString, symbol);
        QFETCH(QString, target);
        QFETCH(QString, deleteDate);
        QFETCH(bool, boxShown);
        m_peers = std::make_unique<PeerMarket>();
        m_controller = std::make_unique<AlertController>(&m_peers->store, nullptr);
        load(QStringLiteral("NewAlertForm.qml"), {{QStringLiteral("box"), QVariant::fromValue<QObject *>(peersBox())}});
        fill(symbol.isEmpty() ? m_peers->symbol(0) : symbol, 0, 0, target);
        if (!deleteDate.isEmpty()) {
            child(root(), QStringLiteral("deleteCheck"))->setProperty("checked", true);
            child(root(), QStringLiteral("deleteDateField"))->setProperty("text", deleteDate);
        }
        QVERIFY(!submit());
        // A refused form must not leave a half-made alert in the box.
        QCOMPARE(peersBox()->rowCount(), 0);
        QObject *error = child(root(), QStringLiteral("formError"));
        QVERIFY(error->property("visible").toBool());
        QVERIFY(!error->property("text").toString().isEmpty());
        // An unknown symbol is reported in a message box as well as in the form; the other errors
        // appear in the form alone.
        QCOMPARE(m_boxes.size(), boxShown ? 1 : 0);
        if (boxShown)
            QVERIFY(m_boxes.first().startsWith(QStringLiteral("Ticker symbol NOSUCH not found.")));
    }

    // --- The alert list ---

    void alertListShowsTheBox()
    {
        m_peers = std::make_unique<PeerMarket>();
        m_controller = std::make_unique<AlertController>(&m_peers->store, nullptr);
        m_peers->store.setEmitSignals(true);
        AlertBoxModel *box = peersBox();
        const float last = m_peers->store.getValue(m_peers->id(0), F::eLast).toFloat();
        // The target lies one below the present price, so the alert has not fired when the list
        // opens and its status cell is still empty.
        box->addItem(QStringLiteral("Last"), QStringLiteral("<"), m_peers->symbol(0), last - 1, -1, QString(),
                     QString(), true, false);
        box->addItem(QStringLiteral("Volume"), QStringLiteral(">="), m_peers->symbol(1), 1e9f, -1, QString(),
                     QString(), true, false);
        // Saved before the view is loaded, so that the list can offer it as its preferred height.
        box->saveHeight(260);
        load(QStringLiteral("AlertList.qml"), {{QStringLiteral("title"), QStringLiteral("Peers")}});
        QCOMPARE(root()->property("rows").toInt(), 2);
        QCOMPARE(root()->property("preferredHeight").toInt(), 260);
        QObject *row0 = child(root(), QStringLiteral("alertRow_0"));
        QVERIFY(row0);
        // Cells are named after their column role: 260 is the symbol, 257 the field, 258 the
        // comparison, 259 the target and 261 the status. This 260 has nothing to do with the
        // height above.
        QCOMPARE(child(row0, QStringLiteral("cell_260"))->property("text").toString(), m_peers->symbol(0));
        QCOMPARE(child(row0, QStringLiteral("cell_257"))->property("text").toString(), QStringLiteral("Last"));
        QCOMPARE(child(row0, QStringLiteral("cell_258"))->property("text").toString(), QStringLiteral("<"));
        QCOMPARE(child(row0, QStringLiteral("cell_259"))->property("text").toString(),
                 QLocale().toString(last - 1, 'g', 6));
        QCOMPARE(child(row0, QStringLiteral("cell_261"))->property("text").toString(), QString());
        QObject *row1 = child(root(), QStringLiteral("alertRow_1"));
        // Six significant digits are too few to write 1e9 out, so this also covers the exponent
        // form.
        QCOMPARE(child(row1, QStringLiteral("cell_259"))->property("text").toString(), QLocale().toString(1e9f, 'g', 6));
        QCOMPARE(row0->property("color").value<QColor>(),
                 box->getRowColor(0, root()->property("baseRowColor").value<QColor>()));
        const QImage shot = ViewTest::grab(m_view.get());
        ViewTest::keepShot(shot, QStringLiteral("alertlist.png"));
        QVERIFY(ViewTest::isNotBlank(shot));

        // The market falls through the target: the row shows it fired.
        feedLast(0, last - 2);
        QTRY_COMPARE_WITH_TIMEOUT(child(row0, QStringLiteral("cell_261"))->property("text").toString().contains(
                                      QStringLiteral("fired")),
                                  true, 5000);
        QCOMPARE(row0->property("color").value<QColor>(), root()->property("firedColor").value<QColor>());

        // Columns: hiding one is kept with the box.
        QMetaObject::invokeMethod(root(), "setColumnShown", Q_ARG(QVariant, QStringLiteral("258")),
                                  Q_ARG(QVariant, false));
        QCOMPARE(m_controller->getColumnRoles(QStringLiteral("Peers")),
                 (QStringList{QStringLiteral("260"), QStringLiteral("257"), QStringLiteral("259"),
                              QStringLiteral("261")}));
        // The row is looked up again on each try instead of through row0, so it does not matter if
        // its delegate has been replaced.
        QTRY_VERIFY(!child(child(root(), QStringLiteral("alertRow_0")), QStringLiteral("cell_258")));
        m_controller->waitForWrites();
        QFile file(alertsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("<column role=\"261\"/>"));

        // Removing the first alert from its menu.
        box->removeItem(0);
        QTRY_COMPARE(root()->property("rows").toInt(), 1);

        // Renaming keeps the columns; a taken title is refused.
        m_controller->getModel(QStringLiteral("Other"));
        QVariant renamed;
        QMetaObject::invokeMethod(root(), "rename", Q_RETURN_ARG(QVariant, renamed),
                                  Q_ARG(QVariant, QStringLiteral("Other")));
        QVERIFY(!renamed.toBool());
        QMetaObject::invokeMethod(root(), "rename", Q_RETURN_ARG(QVariant, renamed),
                                  Q_ARG(QVariant, QStringLiteral("Movers")));
        QVERIFY(renamed.toBool());
        QCOMPARE(m_controller->getModelList(), (QStringList{QStringLiteral("Movers"), QStringLiteral("Other")}));
        // Four of the five columns, as 258 was hidden under the old title.
        QCOMPARE(m_controller->getColumnRoles(QStringLiteral("Movers")).size(), 4);
        QCOMPARE(root()->property("rows").toInt(), 1);

        // Deleting the box.
        QMetaObject::invokeMethod(root(), "deleteBox");
        QCOMPARE(m_controller->getModelList(), QStringList{QStringLiteral("Other")});
    }

    void alertListSavesItsHeight()
    {
        m_peers = std::make_unique<PeerMarket>();
        m_controller = std::make_unique<AlertController>(&m_peers->store, nullptr);
        load(QStringLiteral("AlertList.qml"), {{QStringLiteral("title"), QStringLiteral("Peers")}});
        // load() opened the view 480 high, so this changes the height alone; the save may follow a
        // little later, hence the wait.
        m_view->resize(360, 333);
        QTRY_COMPARE(peersBox()->getSavedHeight(), 333);
    }
};

// Creates a full QApplication, which the QWidget windows and QQuickWidget bubbles need.
QTEST_MAIN(TestAlertViews)
#include "tst_alertviews.moc"
