// Every text of the window can be read whole, at the "Normal" font and at
// the largest the user menu offers, on a large and a small screen: the Full
// View of a listing (chart, basics with key statistics, Level II, time and
// sales, news), the screener's builder and log, the left panel with its
// halts and an alert box's new-alert form, the tab's header and the tab bar.
// A text that cannot fit its box ends in an ellipsis and shows whole in its
// tool tip.
#include "workspacewindow.h"
#include "centralwidgettestaccess.h"

#include <leftpanelcontroller.h>
#include <marketcontent.h>
#include <quoteproxyserver.h>
#include <simplelistingfieldenum.h>
#include <syntheticmarketdirectory.h>

#include <QAction>
#include <QLabel>
#include <QQuickView>
#include <QQuickWidget>
#include <QTabBar>
#include <QToolButton>

#include "../common/qmlwarningcheck.h"
#include "../common/quietpresenter.h"
#include "../common/textfit.h"
#include "../common/viewtesttools.h"
#include "../feeds/quoteproxysetup.h"

using F = SimpleListingFieldEnum;

using ViewTest::findAnyItem;

class TestTextFit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void everyTextWholeOrElided_data();
    void everyTextWholeOrElided();
    void headerPriceInSightWhenNarrow_data();
    void headerPriceInSightWhenNarrow();
    void elidedTextShowsItWholeOnHover();

private:
    void build(QSize size, float fontFactor);
    void openViews();
    QStringList problems() const;
    void keepShots(const QString &prefix) const;
    ListingId listing(int index) const { return ListingId(m_market->listing(index).id); }

    std::unique_ptr<SyntheticMarket> m_market;
    std::shared_ptr<const MarketContent> m_content;
    QuoteProxyServer m_proxy;
    WorkspaceWindow m_w;
};

void TestTextFit::initTestCase()
{
    QmlWarningCheck::install();
    QVERIFY(WorkspaceWindow::enterBundle());
    MessagePresenter::install(std::make_unique<QuietPresenter>());
    m_market = std::make_unique<SyntheticMarket>(SyntheticMarket::smallUniverse(12));
    // Key statistics, the company, news and bars come from the quote proxy.
    m_content = std::make_shared<MarketContent>(SyntheticMarketDirectory(*m_market));
    m_proxy.setMarketContent(m_content);
    QVERIFY(m_proxy.listen());
    QVERIFY(QuoteProxySetup::useProxy(m_proxy));
}

void TestTextFit::cleanup()
{
    m_w.reset();
}

void TestTextFit::build(QSize size, float fontFactor)
{
    m_w.build(*m_market, size);
    // Two halted listings and one under a short-sale restriction, with
    // their times, as the Level I feed sets them.
    const qint64 morning = QDateTime(QDate::currentDate(), QTime(9, 45, 3)).toMSecsSinceEpoch();
    const struct {
        int index;
        F::Type flag;
        F::Type time;
        qint64 at;
    } events[] = {{1, F::eHalted, F::eHaltTime, morning},
                  {2, F::eHalted, F::eHaltTime, morning + 60000},
                  {3, F::eSSR, F::eSSRTime, morning + 120000}};
    for (const auto &event : events) {
        m_w.store()->setValues({{event.flag, 1}, {event.time, event.at}}, listing(event.index), ListingDatastore::Today);
        emit m_w.store()->valuesChanged(listing(event.index), {event.flag, event.time}, {1, event.at});
    }
    // The font size as the user picks it.
    if (!qFuzzyCompare(fontFactor, 1.0f)) {
        QAction *entry = nullptr;
        for (QAction *action : m_w.window->findChildren<QAction *>()) {
            if (action->text() == QLatin1String("Extra Large"))
                entry = action;
        }
        QVERIFY(entry);
        entry->trigger();
        QCOMPARE(StyleManager::getFontFactor(), fontFactor);
    }
}

// The views of a trader's day: a listing's Full View in the first tab, the
// screener's builder and log in a second, the halts and an alert box's form
// in the left panel.
void TestTextFit::openViews()
{
    CentralWidget *tab = m_w.currentTab();
    QVERIFY(tab);
    tab->setListingId(listing(0));
    tab->addFullMontageView(true);
    LeftPanelController *panel = m_w.window->getLeftPanelController();
    if (!panel->widgetExists(QStringLiteral("Halts/SSR"), QVariant(int(LeftPanelWidgetType::HaltSSRWidget))))
        panel->addWidget(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget);
    panel->addWidget(QStringLiteral("Morning alerts"), LeftPanelWidgetType::AlertWidget);
    // Key statistics and the chart's bars arrive from the proxy.
    QTRY_VERIFY_WITH_TIMEOUT(ViewTest::findItem(CentralWidgetTestAccess::mdiAreaItem(*tab), QStringLiteral("statRow")) != nullptr, 20000);
    QTest::qWait(500);
}

QStringList TestTextFit::problems() const
{
    QStringList found;
    for (QQuickWidget *view : m_w.window->findChildren<QQuickWidget *>()) {
        if (view->isVisible() && view->rootObject())
            TextFit::checkItems(view->quickWindow()->contentItem(), found);
    }
    TextFit::checkLabels(m_w.window.get(), found);
    found.removeDuplicates();
    return found;
}

void TestTextFit::keepShots(const QString &prefix) const
{
    const QString folder = QStringLiteral("/work/shots");
    if (!QDir(folder).exists())
        return;
    m_w.window->grab().save(folder + QStringLiteral("/62a-xl1280-%1.png").arg(prefix));
}

void TestTextFit::everyTextWholeOrElided_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<float>("fontFactor");
    QTest::newRow("1600x1000 Normal") << QSize(1600, 1000) << 1.0f;
    QTest::newRow("1600x1000 Extra Large") << QSize(1600, 1000) << 1.3f;
    QTest::newRow("1280x800 Normal") << QSize(1280, 800) << 1.0f;
    QTest::newRow("1280x800 Extra Large") << QSize(1280, 800) << 1.3f;
}

void TestTextFit::everyTextWholeOrElided()
{
    QFETCH(QSize, size);
    QFETCH(float, fontFactor);
    build(size, fontFactor);
    openViews();
    QStringList found = problems();
    const bool shots = size == QSize(1280, 800) && fontFactor > 1;
    if (shots) {
        keepShots(QStringLiteral("fullview"));
        // The halts section of the panel, in sight.
        for (QQuickWidget *view : m_w.window->findChildren<QQuickWidget *>()) {
            QQuickItem *halts = view->rootObject() ? findAnyItem(view->rootObject(), QStringLiteral("haltSSRWidget")) : nullptr;
            QQuickItem *flick = view->rootObject() ? findAnyItem(view->rootObject(), QStringLiteral("panelFlickable")) : nullptr;
            if (!halts || !flick)
                continue;
            const qreal top = halts->mapToItem(flick->property("contentItem").value<QQuickItem *>(), QPointF(0, 0)).y();
            flick->setProperty("contentY", std::max(0.0, top - 60));
            QTest::qWait(300);
            view->grabFramebuffer().save(QStringLiteral("/work/shots/62a-xl1280-leftpanel-halts.png"));
            flick->setProperty("contentY", 0);
        }
    }

    // The screener's builder and log in a tab of their own.
    m_w.window->addNewTab();
    CentralWidget *screener = m_w.currentTab();
    QVERIFY(screener && screener != nullptr);
    screener->addFilterBuilder();
    screener->addFilterResult();
    // Two conditions, so that the builder shows its rows with their AND boxes.
    QQuickItem *builderView = nullptr;
    QTRY_VERIFY((builderView = findAnyItem(CentralWidgetTestAccess::mdiAreaItem(*screener), QStringLiteral("filter_builder"))) != nullptr);
    QObject *builder = builderView->findChild<QObject *>(QStringLiteral("builder"));
    QVERIFY(builder);
    const QStringList fields = builderView->property("fieldNames").toStringList();
    QVERIFY(fields.size() > 2);
    for (const QString &field : {fields.first(), fields.last()})
        QVERIFY(QMetaObject::invokeMethod(builder, "edit", Q_ARG(QVariant, QStringLiteral("addCondition")),
                                          Q_ARG(QVariant, QVariantList{field})));
    QTRY_VERIFY(findAnyItem(builderView, QStringLiteral("nextOperation_1")) != nullptr);
    QTest::qWait(500);
    found << problems();
    found.removeDuplicates();
    if (shots) {
        keepShots(QStringLiteral("screener"));
        QQuickItem *frame = builderView;
        while (frame->parentItem() && frame->parentItem()->objectName() != QLatin1String("mdiArea"))
            frame = frame->parentItem();
        const QSharedPointer<QQuickItemGrabResult> grab = frame->grabToImage();
        QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
        if (grab && ready.wait(5000))
            grab->image().save(QStringLiteral("/work/shots/62a-xl1280-builder.png"));
    }

    // The new-alert form over the left panel.
    QQuickItem *alertList = nullptr;
    for (QQuickWidget *view : m_w.window->findChildren<QQuickWidget *>()) {
        if (view->rootObject() && view->rootObject()->objectName() == QLatin1String("accordionList"))
            alertList = findAnyItem(view->rootObject(), QStringLiteral("alertList"));
    }
    if (!found.isEmpty())
        qInfo().noquote() << found.join(QLatin1Char('\n'));
    QVERIFY(alertList);
    QObject *popup = alertList->findChild<QObject *>(QStringLiteral("newAlertPopup"));
    QVERIFY(popup);
    QVERIFY(QMetaObject::invokeMethod(popup, "open"));
    QTRY_VERIFY(popup->property("opened").toBool());
    found << problems();
    found.removeDuplicates();
    if (shots) {
        // The panel's last sections, the halts and the alert box, in sight
        // under the form.
        QQuickItem *panelRoot = alertList->window()->contentItem();
        if (QQuickItem *flick = findAnyItem(panelRoot, QStringLiteral("panelFlickable")))
            flick->setProperty("contentY", std::max(0.0, flick->property("contentHeight").toReal() - flick->height()));
        QTest::qWait(300);
        for (QQuickWidget *view : m_w.window->findChildren<QQuickWidget *>()) {
            if (view->quickWindow() == alertList->window())
                view->grabFramebuffer().save(QStringLiteral("/work/shots/62a-xl1280-leftpanel-alertform.png"));
        }
    }
    QVERIFY2(found.isEmpty(), qPrintable(QLatin1Char('\n') + found.join(QLatin1Char('\n'))));
}

void TestTextFit::headerPriceInSightWhenNarrow_data()
{
    QTest::addColumn<float>("fontFactor");
    QTest::newRow("Normal") << 1.0f;
    QTest::newRow("Extra Large") << 1.3f;
}

// At 1100 px the header cannot hold everything at its full size: the name
// gives way first, and the listing's price, change and percentage stay whole
// and in sight.
void TestTextFit::headerPriceInSightWhenNarrow()
{
    QFETCH(float, fontFactor);
    build(QSize(1100, 800), fontFactor);
    CentralWidget *tab = m_w.currentTab();
    tab->setListingId(listing(0));
    QTest::qWait(200);
    Ui_CentralWidget &ui = CentralWidgetTestAccess::form(*tab);
    for (QLabel *label : {ui.lastPrice, ui.netChange, ui.percChange}) {
        QVERIFY2(!label->text().isEmpty(), qPrintable(label->objectName()));
        QStringList found;
        TextFit::checkLabel(label, found);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
        const QRect shown = label->visibleRegion().boundingRect();
        QVERIFY2(shown.width() >= label->width() - 1,
                 qPrintable(QStringLiteral("%1: %2 of %3 px in sight").arg(label->objectName()).arg(shown.width()).arg(label->width())));
    }
    // The name gave way, and says what it is in its tool tip.
    const QString name = ui.mainwindowTabName->text();
    QVERIFY2(name.endsWith(QChar(0x2026)) && name.size() >= 2, qPrintable(name));
    const QString whole = ui.mainwindowTabName->toolTip();
    QVERIFY2(whole.startsWith(name.chopped(1)) && whole.size() > name.size() - 1, qPrintable(whole));
    // A wide window shows it whole again, with no tool tip.
    m_w.window->resize(1600, 1000);
    QTRY_COMPARE(ui.mainwindowTabName->text(), whole);
    QVERIFY(ui.mainwindowTabName->toolTip().isEmpty());
}

// What the checks above take on trust: the whole text of an elided line is
// what its tool tip shows.
void TestTextFit::elidedTextShowsItWholeOnHover()
{
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl::fromLocalFile(ViewTest::qmlFile(QStringLiteral("ElidedText.qml"))));
    QQuickItem *text = view.rootObject();
    QVERIFY(text);
    const QString whole = QStringLiteral("Shares Outstanding (most recent quarter)");
    text->setProperty("text", whole);
    view.resize(60, 20);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(text->property("truncated").toBool());
    QTest::mouseMove(&view, QPoint(30, 10));
    QObject *tip = nullptr;
    QTRY_VERIFY((tip = text->findChild<QObject *>(QStringLiteral("elidedTextTip"))) != nullptr);
    QCOMPARE(tip->property("text").toString(), whole);
    QTRY_VERIFY(tip->property("visible").toBool());

    // Once the box holds it, nothing is shortened and no tip comes.
    view.resize(400, 20);
    QTRY_VERIFY(!text->property("truncated").toBool());
    QTRY_VERIFY(!text->findChild<QObject *>(QStringLiteral("elidedTextTip")));
}

QTEST_MAIN(TestTextFit)
#include "tst_textfit.moc"
