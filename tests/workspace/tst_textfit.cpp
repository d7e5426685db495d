// Every text of the window can be read whole, at the "Normal" font and at
// the largest the user menu offers, on a large and a small screen: the Full
// View of a listing (chart, basics with key statistics, Level II, time and
// sales, news), the screener's builder, log and ranges, the left panel with its
// halts and an alert box's new-alert form, the tab's header and the tab bar.
// A text that cannot fit its box ends in an ellipsis and shows whole in its
// tool tip.
#include "workspacewindow.h"
#include "centralwidgettestaccess.h"

#include <augurcontroller.h>
#include <augurdatamodel.h>
#include <augurpredictionlevelswidget.h>
#include <leftpanelcontroller.h>
#include <listingsearchwidget.h>
#include <marketdata.h>
#include <marketcontent.h>
#include <quoteproxyserver.h>
#include <simplelistingfieldenum.h>
#include <syntheticmarketdirectory.h>
#include <timezone.h>

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QLineEdit>
#include <QPainter>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QLabel>
#include <QQuickView>
#include <QQuickWidget>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>

#include <functional>
#include <tuple>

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
    void elidedCellsShowTheirTextOnHover();
    void tableTitlesClearOfTheColumnChooser();
    void chatAugurAndSearchWholeOrElided_data();
    void chatAugurAndSearchWholeOrElided();
    void viewsFollowTheTextSize_data();
    void viewsFollowTheTextSize();
    void haltsTimeShowsTheTimeOfDay_data();
    void haltsTimeShowsTheTimeOfDay();
    void resultBookAndListsWholeAtTheLargestSize();
    void haltsOfAnEarlierDayKeepTheirDay_data();
    void haltsOfAnEarlierDayKeepTheirDay();
    void catalystsStayDistinctWhenShortened_data();
    void catalystsStayDistinctWhenShortened();
    void alertListTitlesStayApart_data();
    void alertListTitlesStayApart();
    void dropDownListsTakeTheTextSize_data();
    void dropDownListsTakeTheTextSize();
    void resultWindowHoldsItsPartsWhole_data();
    void resultWindowHoldsItsPartsWhole();

private:
    void build(QSize size, float fontFactor);
    void chooseTextSize(const QString &entry);
    QQuickItem *openScreener();
    QQuickItem *panelItem(const QString &name) const;
    void openViews();
    QStringList problems() const;
    void keepShots(const QString &prefix) const;
    void keepShot(const QString &name) const;
    ListingId listing(int index) const { return ListingId(m_market->listing(index).id); }

    std::unique_ptr<SyntheticMarket> m_market;
    std::shared_ptr<const MarketContent> m_content;
    QuoteProxyServer m_proxy;
    WorkspaceWindow m_w;
};

namespace {

// The sub-window of the tab's area that holds an item.
QQuickItem *frameOf(QQuickItem *item)
{
    QQuickItem *frame = item;
    while (frame->parentItem() && frame->parentItem()->objectName() != QLatin1String("mdiArea"))
        frame = frame->parentItem();
    return frame;
}

// The visible entries of an open drop-down list; a line in `found`, after
// `prefix`, for each whose text is not in the box's size.
int entriesInTheBoxSize(QQuickItem *list, int boxSize, const QString &prefix, QStringList &found)
{
    int entries = 0;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *parent) {
        for (QQuickItem *child : parent->childItems()) {
            if (!child->isVisible())
                continue;
            if (TextFit::isTextItem(child) && !child->property("text").toString().isEmpty()) {
                ++entries;
                const int size = child->property("font").value<QFont>().pixelSize();
                if (size != boxSize)
                    found << prefix
                            + QStringLiteral("entry %1 in %2 px, the box in %3 px")
                                  .arg(TextFit::quoted(child->property("text").toString()), QString::number(size),
                                       QString::number(boxSize));
            }
            walk(child);
        }
    };
    walk(list);
    return entries;
}

} // namespace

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
        chooseTextSize(QStringLiteral("Extra Large"));
        QCOMPARE(StyleManager::getFontFactor(), fontFactor);
    }
}

// The user menu's entry of that text size.
void TestTextFit::chooseTextSize(const QString &entry)
{
    QAction *chosen = nullptr;
    for (QAction *action : m_w.window->findChildren<QAction *>()) {
        if (action->text() == entry)
            chosen = action;
    }
    QVERIFY(chosen);
    chosen->trigger();
}

// The screener's builder and result (with its log and, shown, its ranges)
// in a new tab of their own; the builder's item.
QQuickItem *TestTextFit::openScreener()
{
    m_w.window->addNewTab();
    CentralWidget *screener = m_w.currentTab();
    screener->addFilterBuilder();
    screener->addFilterResult();
    QQuickItem *area = CentralWidgetTestAccess::mdiAreaItem(*screener);
    QQuickItem *builder = nullptr;
    QQuickItem *result = nullptr;
    if (!QTest::qWaitFor([&] {
            builder = findAnyItem(area, QStringLiteral("filter_builder"));
            result = findAnyItem(area, QStringLiteral("filterResultView"));
            return builder && result;
        }, 10000))
        return nullptr;
    result->setProperty("showSecondaryFilter", true);
    return builder;
}

// An item of the left panel's view.
QQuickItem *TestTextFit::panelItem(const QString &name) const
{
    for (QQuickWidget *view : m_w.window->findChildren<QQuickWidget *>()) {
        if (view->rootObject() && view->rootObject()->objectName() == QLatin1String("accordionList"))
            return findAnyItem(view->rootObject(), name);
    }
    return nullptr;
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
    ViewTest::keepShot(m_w.window->grab().toImage(), QStringLiteral("62a-xl1280-%1.png").arg(prefix));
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
    // Pictures of the largest font on the smaller screen, into the folder
    // QUORVANE_VIEW_SHOTS names.
    const bool shots =
        size == QSize(1280, 800) && fontFactor > 1 && !qEnvironmentVariableIsEmpty("QUORVANE_VIEW_SHOTS");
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
            ViewTest::keepShot(view->grabFramebuffer(), QStringLiteral("62a-xl1280-leftpanel-halts.png"));
            flick->setProperty("contentY", 0);
        }
    }

    // The screener's builder, log and ranges in a tab of their own.
    QQuickItem *builderView = openScreener();
    QVERIFY(builderView);
    // Two conditions, so that the builder shows its rows with their AND boxes.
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
        QQuickItem *frame = frameOf(builderView);
        const QSharedPointer<QQuickItemGrabResult> grab = frame->grabToImage();
        QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
        if (grab && ready.wait(5000))
            ViewTest::keepShot(grab->image(), QStringLiteral("62a-xl1280-builder.png"));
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
                ViewTest::keepShot(view->grabFramebuffer(), QStringLiteral("62a-xl1280-leftpanel-alertform.png"));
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

namespace {
// Visible texts shortened with an ellipsis below `item`, whose middle lies
// in sight of `window`; one of each kind (the object name without its row
// and column numbers), since the rows of a table are alike.
void shortenedTexts(QQuickItem *item, const QRectF &window, QHash<QString, QQuickItem *> &found)
{
    for (QQuickItem *child : item->childItems()) {
        if (!child->isVisible() || child->opacity() <= 0)
            continue;
        if (child->inherits("QQuickText") && child->property("truncated").toBool()
            && child->property("toolTipText").isValid()) {
            const QPointF middle = child->mapToScene(QPointF(child->width() / 2, child->height() / 2));
            QString kind = TextFit::pathOf(child);
            kind.remove(QRegularExpression(QStringLiteral("[0-9]+")));
            if (window.contains(middle) && !found.contains(kind))
                found.insert(kind, child);
        }
        shortenedTexts(child, window, found);
    }
}

// The text of a tool tip shown in that window, empty when none shows.
QStringList shownTips(QQuickItem *root)
{
    QStringList tips;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        for (QQuickItem *child : item->childItems()) {
            if (!child->isVisible())
                continue;
            if (child->objectName() == QLatin1String("plainToolTipText"))
                tips << child->property("text").toString();
            walk(child);
        }
    };
    walk(root);
    return tips;
}
}

// A shortened cell shows its whole text when the mouse rests on it, also
// where the table's row takes the hover to mark the row under the mouse.
void TestTextFit::elidedCellsShowTheirTextOnHover()
{
    build(QSize(1280, 800), 1.3f);
    openViews();
    // The user narrowed every column of the panel's tables, as far as the
    // resize handle lets a column go.
    int narrowed = 0;
    for (QQuickWidget *view : m_w.window->findChildren<QQuickWidget *>()) {
        if (!view->isVisible() || !view->rootObject())
            continue;
        QVector<QQuickItem *> tables;
        std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
            for (QQuickItem *child : item->childItems()) {
                if (!child->isVisible())
                    continue;
                if (child->metaObject()->indexOfProperty("effectiveWidths") >= 0)
                    tables << child;
                collect(child);
            }
        };
        collect(view->quickWindow()->contentItem());
        for (QQuickItem *table : qAsConst(tables)) {
            if (table->property("columnCount").toInt() == 0)
                continue;
            QVariantList widths;
            for (int column = 0; column < table->property("columnCount").toInt(); ++column)
                widths << 32;
            table->setProperty("effectiveWidths", widths);
            ++narrowed;
        }
    }
    QVERIFY(narrowed > 0);
    // The halts, the panel's table with rows, in sight.
    for (QQuickWidget *view : m_w.window->findChildren<QQuickWidget *>()) {
        QQuickItem *halts = view->rootObject() ? findAnyItem(view->rootObject(), QStringLiteral("haltSSRWidget")) : nullptr;
        QQuickItem *flick = view->rootObject() ? findAnyItem(view->rootObject(), QStringLiteral("panelFlickable")) : nullptr;
        if (halts && flick)
            flick->setProperty("contentY", halts->mapToItem(flick->property("contentItem").value<QQuickItem *>(),
                                                            QPointF(0, 0)).y());
    }
    QTest::qWait(300);
    QStringList hovered;
    QStringList failures;
    for (QQuickWidget *view : m_w.window->findChildren<QQuickWidget *>()) {
        if (!view->isVisible() || !view->rootObject())
            continue;
        QQuickItem *root = view->quickWindow()->contentItem();
        QHash<QString, QQuickItem *> texts;
        shortenedTexts(root, QRectF(QPointF(0, 0), QSizeF(view->size())), texts);
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            QQuickItem *text = it.value();
            const QString whole = text->property("toolTipText").toString();
            const QPoint middle =
                text->mapToScene(QPointF(text->width() / 2, text->height() / 2)).toPoint();
            // Off the text first, so that the move onto it is a new hover.
            QTest::mouseMove(view, QPoint(1, 1));
            QTest::qWait(50);
            QTest::mouseMove(view, middle);
            hovered << it.key();
            if (!QTest::qWaitFor([&] { return shownTips(root).contains(whole); }, 3000))
                failures << QStringLiteral("%1 \"%2\": tips shown %3").arg(it.key(), whole,
                                                                          shownTips(root).join(QLatin1String(" | ")));
        }
    }
    // Cells of the tables' rows among them, not only titles.
    QVERIFY2(std::any_of(hovered.cbegin(), hovered.cend(),
                         [](const QString &kind) { return kind.contains(QLatin1String("cell_")); }),
             qPrintable(hovered.join(QLatin1Char('\n'))));
    qInfo().noquote() << "hovered:" << hovered.join(QLatin1String(", "));
    QVERIFY2(failures.isEmpty(), qPrintable(QLatin1Char('\n') + failures.join(QLatin1Char('\n'))));
}

// The column chooser sits over the header's right end: the title of the
// column under it gives way (elided, with its tool tip) instead of being
// painted over.
void TestTextFit::tableTitlesClearOfTheColumnChooser()
{
    build(QSize(1280, 800), 1.3f);
    int checked = 0;
    for (QQuickWidget *view : m_w.window->findChildren<QQuickWidget *>()) {
        if (!view->isVisible() || !view->rootObject())
            continue;
        QVector<QQuickItem *> choosers;
        std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
            for (QQuickItem *child : item->childItems()) {
                if (!child->isVisible())
                    continue;
                if (child->objectName() == QLatin1String("columnChooserButton"))
                    choosers << child;
                collect(child);
            }
        };
        collect(view->quickWindow()->contentItem());
        for (QQuickItem *chooser : qAsConst(choosers)) {
            QQuickItem *header = chooser->parentItem();
            const QRectF button = chooser->mapRectToScene(QRectF(0, 0, chooser->width(), chooser->height()));
            for (int column = 0;; ++column) {
                QQuickItem *title = findAnyItem(header, QStringLiteral("headerText_%1").arg(column));
                if (!title)
                    break;
                const QRectF painted = title->mapRectToScene(TextFit::paintedRect(title));
                const QRectF shown = header->mapRectToScene(QRectF(0, 0, header->width(), header->height()));
                if (!shown.intersects(painted))
                    continue;
                ++checked;
                QVERIFY2(!painted.intersects(button),
                         qPrintable(QStringLiteral("\"%1\" painted at %2..%3 under the chooser at %4")
                                        .arg(title->property("text").toString())
                                        .arg(painted.left()).arg(painted.right()).arg(button.left())));
            }
        }
    }
    QVERIFY(checked > 0);
}

void TestTextFit::chatAugurAndSearchWholeOrElided_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<float>("fontFactor");
    QTest::newRow("1600x1000 Normal") << QSize(1600, 1000) << 1.0f;
    QTest::newRow("1280x800 Extra Large") << QSize(1280, 800) << 1.3f;
}

// The tab's chat room with a conversation under way, the prediction levels
// of a few listings, and the symbol search listing what a prefix matches.
void TestTextFit::chatAugurAndSearchWholeOrElided()
{
    QFETCH(QSize, size);
    QFETCH(float, fontFactor);
    build(size, fontFactor);
    CentralWidget *tab = m_w.currentTab();
    QVERIFY(tab);
    QQuickItem *area = CentralWidgetTestAccess::mdiAreaItem(*tab);
    QVERIFY(area);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')).toLower();
    // The halt alerts' bubbles closed, as the trader would, so that they
    // hide none of the views.
    for (QQuickWidget *view : m_w.window->findChildren<QQuickWidget *>()) {
        if (view->isVisible() && view->source().fileName() == QLatin1String("AlertBubble.qml"))
            QVERIFY(QMetaObject::invokeMethod(view->rootObject(), "closeBubble"));
    }
    const auto bubbleShown = [this] {
        const QList<QQuickWidget *> views = m_w.window->findChildren<QQuickWidget *>();
        return std::any_of(views.cbegin(), views.cend(), [](QQuickWidget *view) {
            return view->isVisible() && view->source().fileName() == QLatin1String("AlertBubble.qml");
        });
    };
    QTRY_VERIFY(!bubbleShown());

    // Chat: first in a tab with no listing, then with one, the room's
    // members and a few messages, one naming a symbol.
    CentralWidgetTestAccess::form(*tab).chatButton->click();
    QQuickItem *chat = nullptr;
    QTRY_VERIFY((chat = ViewTest::findItem(area, QStringLiteral("chatWidget"))) != nullptr);
    QTest::qWait(300);
    QStringList found = problems();
    tab->setListingId(listing(0));
    emit tab->chatOnlineListReceived(QStringList{QStringLiteral("dana.w"), QStringLiteral("marcus_trades"), QStringLiteral("lee")});
    const QString symbol = m_market->listing(0).symbol;
    const struct {
        const char *from;
        QString text;
    } messages[] = {{"dana.w", QStringLiteral("Morning all. Anyone watching the open?")},
                    {"marcus_trades", QStringLiteral("$%1 volume is picking up before the bell").arg(symbol)},
                    {"lee", QStringLiteral("Level II shows a wall of sellers at the half dollar, I would wait for "
                                           "it to clear before adding")},
                    {"dana.w", QStringLiteral("Agreed. Stops under yesterday's low.")}};
    int id = 100;
    for (const auto &message : messages)
        emit tab->chatMessageReceived(id++, QString::fromLatin1(message.from), message.text, true);
    QTest::qWait(500);
    found << problems();
    keepShot(QStringLiteral("chat-%1.png").arg(tag));
    CentralWidgetTestAccess::form(*tab).chatButton->click();
    QTRY_VERIFY(!ViewTest::findItem(area, QStringLiteral("chatWidget")));

    // Augur: levels of three listings about their last prices.
    AugurDataModel *levels = m_w.provider->augurController()->getModel();
    for (int index = 0; index < 3; ++index) {
        const double last = m_w.store()->getValue(listing(index), F::eLast).toDouble();
        QVERIFY2(last > 0, qPrintable(m_market->listing(index).symbol));
        levels->addStock(listing(index), last * 1.01, last * 0.99, 3 + index, 2, last,
                         {{last * 1.02, 4}, {last * 1.04, 2}, {last * 1.07, 1}},
                         {{last * 0.98, 5}, {last * 0.96, 3}, {last * 0.93, 1}});
    }
    CentralWidgetTestAccess::form(*tab).augurButton->click();
    QQuickItem *augur = nullptr;
    QTRY_VERIFY((augur = ViewTest::findItem(area, QStringLiteral("augurWidget"))) != nullptr);
    QQuickItem *firstRow = nullptr;
    QTRY_VERIFY((firstRow = ViewTest::findItem(augur, QStringLiteral("levelRow"))) != nullptr);
    QTest::qWait(300);
    // A click on a row shows its ladder of levels.
    QQuickWidget *mdiView = nullptr;
    for (QQuickWidget *view : tab->findChildren<QQuickWidget *>()) {
        if (view->quickWindow() == area->window())
            mdiView = view;
    }
    QVERIFY(mdiView);
    QTest::mouseClick(mdiView, Qt::LeftButton, Qt::NoModifier,
                      firstRow->mapToScene(QPointF(firstRow->width() / 3, firstRow->height() / 2)).toPoint());
    QTRY_VERIFY(!augur->property("selectedSymbol").toString().isEmpty());
    QQuickItem *ladderItem = nullptr;
    QTRY_VERIFY((ladderItem = ViewTest::findItem(augur, QStringLiteral("ladder"))) != nullptr);
    QTest::qWait(500);
    // The ladder's counts above its circles and distances below them each
    // have a line of its font.
    auto *ladder = qobject_cast<AugurPredictionLevelsWidget *>(ladderItem);
    QVERIFY(ladder);
    const QFontMetrics ladderMetrics(ladder->font());
    const int cell = ladder->calcMaxNumberWidth(ladderMetrics) + 10;
    QVERIFY2((ladder->height() - cell) / 2 >= ladderMetrics.height(),
             qPrintable(QStringLiteral("a ladder %1 px high for cells of %2 and lines of %3")
                            .arg(ladder->height()).arg(cell).arg(ladderMetrics.height())));
    found << problems();
    keepShot(QStringLiteral("augur-%1.png").arg(tag));
    CentralWidgetTestAccess::form(*tab).augurButton->click();
    QTRY_VERIFY(!ViewTest::findItem(area, QStringLiteral("augurWidget")));

    // The symbol search with the listings a prefix matches.
    ListingSearchWidget *search = m_w.window->findChild<ListingSearchWidget *>();
    QVERIFY(search);
    search->lineEdit()->setFocus();
    QTest::keyClicks(search->lineEdit(), symbol.left(1));
    QAbstractItemView *popup = search->completer()->popup();
    QTRY_VERIFY(popup->isVisible());
    QVERIFY(popup->model()->rowCount() > 0);
    QTest::qWait(300);
    // Each entry as its delegate paints it: the symbol over the company name.
    for (int row = 0; row < popup->model()->rowCount(); ++row) {
        const QRect entry = popup->visualRect(popup->model()->index(row, 0));
        if (!entry.isValid() || !popup->viewport()->rect().intersects(entry))
            continue;
        if (entry.width() > popup->viewport()->width() + 1)
            found << QStringLiteral("search entry %1 wider than the pop-up").arg(row);
    }
    if (popup->horizontalScrollBar() && popup->horizontalScrollBar()->isVisible())
        found << QStringLiteral("search pop-up scrolls sideways");
    found << problems();
    if (!qEnvironmentVariableIsEmpty("QUORVANE_VIEW_SHOTS")) {
        // The pop-up is a window of its own: painted onto the main window's
        // grab where it shows.
        QImage shot = m_w.window->grab().toImage();
        QPainter painter(&shot);
        painter.drawPixmap(m_w.window->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab());
        painter.end();
        ViewTest::keepShot(shot, QStringLiteral("search-%1.png").arg(tag));
    }
    found.removeDuplicates();
    QVERIFY2(found.isEmpty(), qPrintable(QLatin1Char('\n') + found.join(QLatin1Char('\n'))));
}

namespace {
// The line height of every visible text below `root`, by where it stands and
// what it says (several of a kind: each one's).
QHash<QString, QList<qreal>> textHeights(QQuickItem *root)
{
    QHash<QString, QList<qreal>> heights;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        for (QQuickItem *child : item->childItems()) {
            if (!child->isVisible() || child->opacity() <= 0)
                continue;
            const QString text = child->property("text").toString();
            if (TextFit::isTextItem(child) && !text.trimmed().isEmpty())
                heights[TextFit::pathOf(child) + QLatin1Char(' ') + TextFit::quoted(text)]
                    << QFontMetricsF(child->property("font").value<QFont>()).height();
            walk(child);
        }
    };
    walk(root);
    return heights;
}

// The texts that did not grow with the text size: at the larger size each
// is at least `growth` times as high as it was.
QStringList notGrown(const QHash<QString, QList<qreal>> &before, const QHash<QString, QList<qreal>> &after,
                     qreal growth, int *compared)
{
    QStringList found;
    *compared = 0;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const auto now = after.constFind(it.key());
        if (now == after.cend())
            continue;
        ++*compared;
        const qreal was = *std::max_element(it.value().cbegin(), it.value().cend());
        const qreal is = *std::min_element(now.value().cbegin(), now.value().cend());
        if (is < was * growth)
            found << QStringLiteral("%1: %2 px high, %3 px before").arg(it.key()).arg(is).arg(was);
    }
    found.sort();
    return found;
}
}

void TestTextFit::viewsFollowTheTextSize_data()
{
    QTest::addColumn<QString>("view");
    QTest::newRow("filter builder") << QStringLiteral("filter_builder");
    QTest::newRow("filter result") << QStringLiteral("filterResultView");
    QTest::newRow("filter log") << QStringLiteral("filterLog");
    QTest::newRow("secondary filter") << QStringLiteral("secondaryFilter");
    QTest::newRow("chat") << QStringLiteral("chatWidget");
    QTest::newRow("drop-down list") << QStringLiteral("logFilterRole");
    QTest::newRow("chart menu") << QStringLiteral("chartMenu");
}

// The views open, the trader picks Extra Large: every text of each view
// grows with the size, as in every other view.
void TestTextFit::viewsFollowTheTextSize()
{
    QFETCH(QString, view);
    build(QSize(1600, 1000), 1.0f);
    CentralWidget *first = m_w.currentTab();
    QQuickItem *root = nullptr;
    // A drop-down list and the chart's menu show while they are open: they
    // are opened again at the larger size, as the trader would.
    std::function<QQuickItem *()> reopen;
    if (view == QLatin1String("logFilterRole")) {
        QVERIFY(openScreener());
        QQuickItem *box = nullptr;
        QTRY_VERIFY((box = findAnyItem(CentralWidgetTestAccess::mdiAreaItem(*m_w.currentTab()), view)) != nullptr);
        reopen = [box]() -> QQuickItem * {
            auto *popup = box->property("popup").value<QObject *>();
            if (!popup || !QMetaObject::invokeMethod(popup, "close") || !QMetaObject::invokeMethod(popup, "open"))
                return nullptr;
            QTest::qWait(300);
            return popup->property("contentItem").value<QQuickItem *>();
        };
        QVERIFY((root = reopen()) != nullptr);
    } else if (view == QLatin1String("chartMenu")) {
        first->setListingId(listing(0));
        first->addFullMontageView(true);
        QQuickItem *area = CentralWidgetTestAccess::mdiAreaItem(*first);
        QQuickItem *menu = nullptr;
        QTRY_VERIFY((menu = findAnyItem(area, view)) != nullptr);
        QQuickWidget *surface = nullptr;
        for (QQuickWidget *widget : m_w.window->findChildren<QQuickWidget *>()) {
            if (widget->quickWindow() == menu->window())
                surface = widget;
        }
        QVERIFY(surface);
        QQuickItem *chartArea = menu->parentItem();
        reopen = [surface, chartArea, menu]() -> QQuickItem * {
            const QPointF middle = chartArea->mapToScene(QPointF(chartArea->width() / 2, chartArea->height() / 2));
            QTest::keyClick(surface, Qt::Key_Escape);
            QTest::mouseClick(surface, Qt::RightButton, Qt::NoModifier, middle.toPoint());
            return QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000) ? menu : nullptr;
        };
        QTest::qWait(500);
        QVERIFY((root = reopen()) != nullptr);
    } else if (view == QLatin1String("chatWidget")) {
        first->setListingId(listing(0));
        CentralWidgetTestAccess::form(*first).chatButton->click();
        emit first->chatOnlineListReceived(QStringList{QStringLiteral("dana.w"), QStringLiteral("lee")});
        emit first->chatMessageReceived(100, QStringLiteral("dana.w"), QStringLiteral("Morning all."), true);
        QTRY_VERIFY((root = ViewTest::findItem(CentralWidgetTestAccess::mdiAreaItem(*first), view)) != nullptr);
    } else {
        QQuickItem *builder = openScreener();
        QVERIFY(builder);
        QTRY_VERIFY((root = findAnyItem(CentralWidgetTestAccess::mdiAreaItem(*m_w.currentTab()), view)) != nullptr);
        if (view == QLatin1String("filter_builder")) {
            QObject *edits = builder->findChild<QObject *>(QStringLiteral("builder"));
            const QStringList fields = builder->property("fieldNames").toStringList();
            QVERIFY(edits && !fields.isEmpty());
            QVERIFY(QMetaObject::invokeMethod(edits, "edit", Q_ARG(QVariant, QStringLiteral("addCondition")),
                                              Q_ARG(QVariant, QVariantList{fields.first()})));
        }
    }
    QTest::qWait(300);
    const QHash<QString, QList<qreal>> normal = textHeights(root);
    QVERIFY(normal.size() > 2);

    chooseTextSize(QStringLiteral("Extra Large"));
    QCOMPARE(StyleManager::getFontFactor(), 1.3f);
    if (reopen) {
        QTest::qWait(300);
        QVERIFY((root = reopen()) != nullptr);
    }
    int compared = 0;
    QStringList found;
    QTRY_VERIFY2((found = notGrown(normal, textHeights(root), 1.15, &compared)).isEmpty(),
                 qPrintable(QLatin1Char('\n') + found.join(QLatin1Char('\n'))));
    QVERIFY2(compared * 2 > normal.size(), qPrintable(QStringLiteral("%1 of %2 texts compared").arg(compared).arg(normal.size())));
}

// The time column of the halts, where the panel holds no date and time: the
// time of day, whole, in every row (the date is the same in nearly all).
void TestTextFit::haltsTimeShowsTheTimeOfDay_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<float>("fontFactor");
    QTest::newRow("1280x800 Normal") << QSize(1280, 800) << 1.0f;
    QTest::newRow("1280x800 Extra Large") << QSize(1280, 800) << 1.3f;
    QTest::newRow("1600x1000 Extra Large") << QSize(1600, 1000) << 1.3f;
}

void TestTextFit::haltsTimeShowsTheTimeOfDay()
{
    QFETCH(QSize, size);
    QFETCH(float, fontFactor);
    build(size, fontFactor);
    LeftPanelController *panel = m_w.window->getLeftPanelController();
    if (!panel->widgetExists(QStringLiteral("Halts/SSR"), QVariant(int(LeftPanelWidgetType::HaltSSRWidget))))
        panel->addWidget(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget);
    QQuickItem *table = nullptr;
    QTRY_VERIFY((table = panelItem(QStringLiteral("haltSSRTable"))) != nullptr);
    // The three events of build(), as the model words their times.
    const QStringList times{QStringLiteral("09:45:03"), QStringLiteral("09:46:03"), QStringLiteral("09:47:03")};
    QStringList shown;
    const auto timesWhole = [&] {
        shown.clear();
        for (int row = 0; row < 3; ++row) {
            QQuickItem *cell = findAnyItem(table, QStringLiteral("cell_%1_0").arg(row));
            if (!cell)
                return false;
            // What the cell paints: its text whole, or cut at the end.
            const QString text = cell->property("text").toString();
            shown << (cell->property("truncated").toBool() ? text + QStringLiteral(" (cut)") : text);
        }
        for (const QString &time : times) {
            const bool whole = std::any_of(shown.cbegin(), shown.cend(), [&time](const QString &text) {
                return text.contains(time) && !text.endsWith(QLatin1String("(cut)"));
            });
            if (!whole)
                return false;
        }
        return true;
    };
    QTRY_VERIFY2(timesWhole(), qPrintable(shown.join(QLatin1String(" | "))));
    // Cut to the time of day, the whole stands in the cell's tool tip.
    for (int row = 0; row < 3; ++row) {
        QQuickItem *cell = findAnyItem(table, QStringLiteral("cell_%1_0").arg(row));
        const QString whole = cell->property("toolTipText").toString();
        QVERIFY2(whole.contains(QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy"))), qPrintable(whole));
        QVERIFY(whole.endsWith(cell->property("text").toString()));
    }
}



namespace {
// Parts of `item`'s visible descendants that lie outside it: what a view
// squeezed below its contents' height paints over its neighbours. Items
// inside a flickable's content are left to it (they scroll into sight).
void outside(QQuickItem *item, QQuickItem *box, QStringList &found)
{
    for (QQuickItem *child : item->childItems()) {
        if (!child->isVisible() || child->opacity() <= 0 || child->width() <= 0 || child->height() <= 0)
            continue;
        if (child->inherits("QQuickFlickable"))
            continue;
        const QRectF shown = child->mapRectToItem(box, QRectF(0, 0, child->width(), child->height()));
        const QRectF room(0, 0, box->width(), box->height());
        if (!room.adjusted(-1, -1, 1, 1).contains(shown) && !child->objectName().isEmpty())
            found << QStringLiteral("%1 at %2,%3 %4x%5 outside %6 (%7x%8)")
                         .arg(TextFit::pathOf(child))
                         .arg(shown.x())
                         .arg(shown.y())
                         .arg(shown.width())
                         .arg(shown.height())
                         .arg(TextFit::pathOf(box))
                         .arg(box->width())
                         .arg(box->height());
        outside(child, box, found);
    }
}

// Visible texts below `root` whose glyphs run into each other, whatever
// items hold them.
void textsRunTogether(QQuickItem *root, QStringList &found)
{
    QList<QPair<QQuickItem *, QRectF>> texts;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        for (QQuickItem *child : item->childItems()) {
            if (!child->isVisible() || child->opacity() <= 0)
                continue;
            if (TextFit::isTextItem(child) && !child->property("text").toString().trimmed().isEmpty()) {
                QRectF painted = TextFit::paintedRect(child);
                // An elided text paints no wider than its box.
                painted.setWidth(std::min(painted.width(), child->width()));
                texts.append({child, child->mapRectToItem(root, painted)});
            }
            walk(child);
        }
    };
    walk(root);
    for (int i = 0; i < texts.size(); ++i) {
        for (int j = i + 1; j < texts.size(); ++j) {
            const QRectF overlap = texts.at(i).second.intersected(texts.at(j).second);
            if (overlap.width() > 1 && overlap.height() > 1)
                found << TextFit::quoted(texts.at(i).first->property("text").toString()) + QStringLiteral(" runs into ")
                        + TextFit::quoted(texts.at(j).first->property("text").toString());
        }
        const QRectF room(0, 0, root->width(), root->height());
        if (!room.adjusted(-1, -1, 1, 1).contains(texts.at(i).second))
            found << TextFit::quoted(texts.at(i).first->property("text").toString()) + QStringLiteral(" leaves ")
                    + TextFit::pathOf(root);
    }
}
} // namespace

// At the largest text size on the smaller screen: the screener's result at
// the size it opens with, its ranges and its log shown, keeps the log's
// controls, header and rows whole inside the log, and the log inside the
// window; the Level II header's texts (the inside market, the spread, the
// legend) stay apart; a drop-down list shows its entries in the text size
// and whole.
void TestTextFit::resultBookAndListsWholeAtTheLargestSize()
{
    build(QSize(1280, 800), 1.3f);
    openViews();
    // The Level II header of the Full View, with the book's quotes in.
    QQuickItem *area = CentralWidgetTestAccess::mdiAreaItem(*m_w.currentTab());
    QQuickItem *plot = nullptr;
    QTRY_VERIFY((plot = findAnyItem(area, QStringLiteral("plot"))) != nullptr);
    QQuickItem *header = findAnyItem(plot, QStringLiteral("header"));
    QVERIFY(header);
    QQuickItem *spread = findAnyItem(header, QStringLiteral("spread"));
    QVERIFY(spread);
    // Quotes of a dear listing, with the widest texts they make.
    for (const auto &quote : {std::make_tuple("NSDQ", 1234.5625f, true, 1234567), std::make_tuple("ARCA", 1234.8125f, false, 2345678)})
        emit m_w.provider->level2DataArrived(listing(0), QString::fromLatin1(std::get<0>(quote)), std::get<1>(quote),
                                             std::get<2>(quote), std::get<3>(quote));
    QTRY_VERIFY_WITH_TIMEOUT(spread->isVisible(), 20000);
    QTest::qWait(300);
    QStringList found;
    textsRunTogether(header, found);
    QVERIFY2(found.isEmpty(), qPrintable(QLatin1Char('\n') + found.join(QLatin1Char('\n'))));
    QVERIFY2(!spread->property("truncated").toBool() || spread->property("toolTipText").toString().startsWith(QLatin1String("Spread")),
             qPrintable(spread->property("text").toString()));

    QVERIFY(openScreener());
    QQuickItem *screener = CentralWidgetTestAccess::mdiAreaItem(*m_w.currentTab());
    QQuickItem *result = findAnyItem(screener, QStringLiteral("filterResultView"));
    QQuickItem *log = findAnyItem(screener, QStringLiteral("filterLog"));
    QVERIFY(result && log);
    QTRY_VERIFY(log->isVisible() && result->property("showSecondaryFilter").toBool());
    QTest::qWait(500);
    outside(log, log, found);
    outside(result, result, found);
    QQuickItem *rows = findAnyItem(log, QStringLiteral("logRows"));
    QVERIFY(rows);
    const qreal rowHeight = log->property("rowHeight").toReal();
    if (rows->height() < 2 * rowHeight - 1)
        found << QStringLiteral("the log shows %1 px of rows, less than two rows of %2").arg(rows->height()).arg(rowHeight);
    QVERIFY2(found.isEmpty(), qPrintable(QLatin1Char('\n') + found.join(QLatin1Char('\n'))));

    // The log's drop-down lists, open.
    for (const QString &name : {QStringLiteral("logFilterRole"), QStringLiteral("logFilterSyntax")}) {
        QQuickItem *box = findAnyItem(log, name);
        QVERIFY(box);
        auto *popup = box->property("popup").value<QObject *>();
        QVERIFY(popup && QMetaObject::invokeMethod(popup, "open"));
        QTRY_VERIFY(popup->property("opened").toBool());
        auto *list = popup->property("contentItem").value<QQuickItem *>();
        QVERIFY(list);
        const int boxSize = box->property("font").value<QFont>().pixelSize();
        const int entries = entriesInTheBoxSize(list, boxSize, name + QStringLiteral(": "), found);
        QVERIFY2(entries >= 3, qPrintable(QStringLiteral("%1: %2 entries shown").arg(name).arg(entries)));
        TextFit::checkItems(list, found);
        QVERIFY(QMetaObject::invokeMethod(popup, "close"));
    }
    QVERIFY2(found.isEmpty(), qPrintable(QLatin1Char('\n') + found.join(QLatin1Char('\n'))));
}

// A short-sale restriction of yesterday beside today's halts, with the time
// column too narrow for whole dates: today's rows show their time of day,
// yesterday's keeps its day (month and day) before its time, never the bare
// time that reads as later today.
void TestTextFit::haltsOfAnEarlierDayKeepTheirDay_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<float>("fontFactor");
    QTest::newRow("1280x800 Normal") << QSize(1280, 800) << 1.0f;
    QTest::newRow("1280x800 Extra Large") << QSize(1280, 800) << 1.3f;
}

void TestTextFit::haltsOfAnEarlierDayKeepTheirDay()
{
    QFETCH(QSize, size);
    QFETCH(float, fontFactor);
    build(size, fontFactor);
    const QDate today = MarketData::marketDate(TimeZone::currentMSecsSinceEpoch());
    const QDate earlier = today.addDays(-1);
    const qint64 at = MarketData::marketTimeToMSecs(earlier, QTime(12, 45, 42));
    m_w.store()->setValues({{F::eSSR, 1}, {F::eSSRTime, at}}, listing(4), ListingDatastore::Today);
    emit m_w.store()->valuesChanged(listing(4), {F::eSSR, F::eSSRTime}, {1, at});
    LeftPanelController *panel = m_w.window->getLeftPanelController();
    if (!panel->widgetExists(QStringLiteral("Halts/SSR"), QVariant(int(LeftPanelWidgetType::HaltSSRWidget))))
        panel->addWidget(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget);
    QQuickItem *table = nullptr;
    QTRY_VERIFY((table = panelItem(QStringLiteral("haltSSRTable"))) != nullptr);
    QQuickItem *first = nullptr;
    QTRY_VERIFY((first = findAnyItem(table, QStringLiteral("cell_3_0"))) != nullptr);
    // The column as narrow as the view lets it go on its own: room for a
    // day and a time to the minute.
    const QFontMetricsF metrics(first->property("font").value<QFont>());
    const int narrow = int(std::ceil(metrics.horizontalAdvance(QStringLiteral("00/00 00:00 PM")))) + 14;
    table->setProperty("columnWidths", QVariantList{narrow});
    QVERIFY(QMetaObject::invokeMethod(table, "resolveColumns"));

    const QString day = earlier.toString(QStringLiteral("MM/dd"));
    QStringList shown;
    const auto shortened = [&] {
        shown.clear();
        int todays = 0;
        int earliers = 0;
        for (int row = 0; row < 4; ++row) {
            QQuickItem *cell = findAnyItem(table, QStringLiteral("cell_%1_0").arg(row));
            if (!cell)
                return false;
            const QString text = cell->property("text").toString();
            const QString whole = cell->property("toolTipText").toString();
            const bool cut = cell->property("truncated").toBool();
            shown << (cut ? text + QStringLiteral(" (cut)") : text);
            if (whole.startsWith(earlier.toString(QStringLiteral("MM/dd/yyyy")))) {
                // The day first, whole, and the hour and minute after it.
                if (cut || !text.startsWith(day + QLatin1Char(' ')) || !text.contains(QLatin1String("12:45")))
                    return false;
                ++earliers;
            } else if (whole.startsWith(today.toString(QStringLiteral("MM/dd/yyyy")))) {
                // Shortened to the time of day, whole.
                if (cut || text.contains(QLatin1Char('/')) || !whole.endsWith(text))
                    return false;
                ++todays;
            }
        }
        return todays == 3 && earliers == 1;
    };
    QTRY_VERIFY2(shortened(), qPrintable(shown.join(QLatin1String(" | "))));
}

// The builder's catalysts at the size the tab gives the builder: each shows
// what it is, whole or cut so that no two look alike.
void TestTextFit::catalystsStayDistinctWhenShortened_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<float>("fontFactor");
    QTest::newRow("1280x800 Normal") << QSize(1280, 800) << 1.0f;
    QTest::newRow("1280x800 Extra Large") << QSize(1280, 800) << 1.3f;
}

void TestTextFit::catalystsStayDistinctWhenShortened()
{
    QFETCH(QSize, size);
    QFETCH(float, fontFactor);
    build(size, fontFactor);
    QQuickItem *builder = openScreener();
    QVERIFY(builder);
    QTest::qWait(300);
    QStringList names;
    QStringList shown;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        for (QQuickItem *child : item->childItems()) {
            if (child->objectName().startsWith(QLatin1String("catalyst_")) && child->isVisible()) {
                auto *label = child->property("contentItem").value<QQuickItem *>();
                QVERIFY(label);
                const QString text = label->property("text").toString();
                const QFontMetricsF metrics(label->property("font").value<QFont>());
                const qreal room = label->width() - label->property("leftPadding").toReal()
                    - label->property("rightPadding").toReal();
                names << text;
                shown << (label->property("truncated").toBool() ? metrics.elidedText(text, Qt::ElideRight, room) : text);
            }
            walk(child);
        }
    };
    walk(builder);
    QCOMPARE(names.size(), 9);
    QStringList distinct = shown;
    distinct.removeDuplicates();
    QVERIFY2(distinct.size() == shown.size(), qPrintable(shown.join(QLatin1String(" | "))));
}

// The alert box of the left panel with its titles cut short: each title
// stands apart from the next, so that no two read as one word.
void TestTextFit::alertListTitlesStayApart_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<float>("fontFactor");
    QTest::newRow("1280x800 Normal") << QSize(1280, 800) << 1.0f;
    QTest::newRow("1280x800 Extra Large") << QSize(1280, 800) << 1.3f;
}

void TestTextFit::alertListTitlesStayApart()
{
    QFETCH(QSize, size);
    QFETCH(float, fontFactor);
    build(size, fontFactor);
    m_w.window->getLeftPanelController()->addWidget(QStringLiteral("Morning alerts"), LeftPanelWidgetType::AlertWidget);
    QQuickItem *list = nullptr;
    QTRY_VERIFY((list = panelItem(QStringLiteral("alertList"))) != nullptr);
    QTest::qWait(300);
    QList<QQuickItem *> titles;
    for (const QString &name : {QStringLiteral("Symbol"), QStringLiteral("Field"), QStringLiteral("Compare"),
                                QStringLiteral("Target"), QStringLiteral("Fired")}) {
        std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *item) -> QQuickItem * {
            for (QQuickItem *child : item->childItems()) {
                if (child->isVisible() && TextFit::isTextItem(child) && child->property("text").toString() == name)
                    return child;
                if (QQuickItem *found = find(child))
                    return found;
            }
            return nullptr;
        };
        QQuickItem *title = find(list);
        QVERIFY2(title, qPrintable(name));
        titles << title;
    }
    QStringList close;
    for (int i = 0; i + 1 < titles.size(); ++i) {
        // The glyphs as painted: cut short, the whole box.
        auto painted = [](QQuickItem *text) {
            QRectF rect = TextFit::paintedRect(text);
            if (text->property("truncated").toBool())
                rect.setRight(text->width() - text->property("rightPadding").toReal());
            return text->mapRectToScene(rect);
        };
        const qreal gap = painted(titles.at(i + 1)).left() - painted(titles.at(i)).right();
        if (gap < 3)
            close << QStringLiteral("%1|%2: %3 px apart").arg(titles.at(i)->property("text").toString(),
                                                             titles.at(i + 1)->property("text").toString())
                         .arg(gap);
    }
    QVERIFY2(close.isEmpty(), qPrintable(close.join(QLatin1String(", "))));
}

// The screener's result window as it opens, with its ranges and its log
// shown: the table keeps room for three rows below its header, the ranges
// show their first two rows of bounds whole (the rest scroll), the log keeps
// its controls and two rows, and nothing leaves the window; at the normal
// and the largest text size.
void TestTextFit::resultWindowHoldsItsPartsWhole_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<float>("fontFactor");
    QTest::newRow("1280x800 Normal") << QSize(1280, 800) << 1.0f;
    QTest::newRow("1280x800 Extra Large") << QSize(1280, 800) << 1.3f;
    QTest::newRow("1600x1000 Extra Large") << QSize(1600, 1000) << 1.3f;
}

void TestTextFit::resultWindowHoldsItsPartsWhole()
{
    QFETCH(QSize, size);
    QFETCH(float, fontFactor);
    build(size, fontFactor);
    QVERIFY(openScreener());
    QQuickItem *area = CentralWidgetTestAccess::mdiAreaItem(*m_w.currentTab());
    QQuickItem *result = findAnyItem(area, QStringLiteral("filterResultView"));
    QVERIFY(result);
    QQuickItem *frame = frameOf(result);
    QTRY_VERIFY(result->property("showSecondaryFilter").toBool() && result->property("showLog").toBool());
    QTest::qWait(300);

    QStringList found;
    QQuickItem *table = findAnyItem(result, QStringLiteral("resultTable"));
    QQuickItem *rows = table ? findAnyItem(table, QStringLiteral("liveTableRows")) : nullptr;
    QVERIFY(table && rows);
    const qreal rowHeight = table->property("rowHeight").toReal();
    if (rows->height() < 3 * rowHeight - 1)
        found << QStringLiteral("the table has %1 px for rows of %2").arg(rows->height()).arg(rowHeight);
    QQuickItem *pane = findAnyItem(result, QStringLiteral("secondaryFilterPane"));
    QVERIFY(pane);
    for (const QString &bound : {QStringLiteral("bound_priceFrom"), QStringLiteral("bound_volumeFrom")}) {
        QQuickItem *field = findAnyItem(pane, bound);
        QVERIFY2(field, qPrintable(bound));
        const QRectF shown = field->mapRectToItem(pane, QRectF(0, 0, field->width(), field->height()));
        if (shown.top() < -1 || shown.bottom() > pane->height() + 1)
            found << QStringLiteral("%1 at %2 to %3 in ranges %4 px high")
                         .arg(bound)
                         .arg(shown.top())
                         .arg(shown.bottom())
                         .arg(pane->height());
    }
    QQuickItem *log = findAnyItem(result, QStringLiteral("filterLog"));
    QQuickItem *logRows = log ? findAnyItem(log, QStringLiteral("logRows")) : nullptr;
    QVERIFY(log && logRows);
    if (logRows->height() < 2 * log->property("rowHeight").toReal() - 1)
        found << QStringLiteral("the log shows %1 px of rows").arg(logRows->height());
    outside(result, result, found);
    const QRectF inFrame = result->mapRectToItem(frame, QRectF(0, 0, result->width(), result->height()));
    if (inFrame.bottom() > frame->height() + 1)
        found << QStringLiteral("the result reaches %1 px in a window %2 px high").arg(inFrame.bottom()).arg(frame->height());
    keepShot(QStringLiteral("result-window-%1x%2-%3.png").arg(size.width()).arg(size.height()).arg(double(fontFactor)));
    QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("window %1x%2\n").arg(frame->width()).arg(frame->height())
                                         + found.join(QLatin1Char('\n'))));
}

// At the largest text size, each drop-down list of the views opens in the
// size of its box's text, whole or elided with its tool tip: the chart's
// kind of indicator, the builder's new condition, the interval and average
// of an indicator column of a table, and the alert window's field and
// comparison.
void TestTextFit::dropDownListsTakeTheTextSize_data()
{
    QTest::addColumn<QString>("box");
    QTest::newRow("chart's Add indicator") << QStringLiteral("indicatorKind");
    QTest::newRow("builder's new condition") << QStringLiteral("newCondition");
    QTest::newRow("table's indicator interval") << QStringLiteral("indicatorIntervalBox");
    QTest::newRow("table's indicator average") << QStringLiteral("indicatorAverageBox_");
    QTest::newRow("alert window's field") << QStringLiteral("typeBox");
    QTest::newRow("alert window's comparison") << QStringLiteral("compareBox");
}

void TestTextFit::dropDownListsTakeTheTextSize()
{
    QFETCH(QString, box);
    build(QSize(1600, 1000), 1.3f);
    QQuickItem *item = nullptr;
    std::unique_ptr<QObject> alertWindow;
    if (box == QLatin1String("indicatorKind")) {
        openViews();
        QTRY_VERIFY((item = findAnyItem(CentralWidgetTestAccess::mdiAreaItem(*m_w.currentTab()), box)) != nullptr);
        // The chart's indicator panel, opened as its toolbar button does.
        QQuickItem *chart = item;
        while (chart && !chart->property("indicatorPanelOpen").isValid())
            chart = chart->parentItem();
        QVERIFY(chart);
        chart->setProperty("indicatorPanelOpen", true);
    } else if (box == QLatin1String("newCondition")) {
        QVERIFY(openScreener());
        QTRY_VERIFY((item = findAnyItem(CentralWidgetTestAccess::mdiAreaItem(*m_w.currentTab()), box)) != nullptr);
    } else if (box.startsWith(QLatin1String("indicator"))) {
        // The result table's column chooser, on an indicator with averages.
        QVERIFY(openScreener());
        QQuickItem *table = nullptr;
        QTRY_VERIFY((table = findAnyItem(CentralWidgetTestAccess::mdiAreaItem(*m_w.currentTab()),
                                         QStringLiteral("resultTable"))) != nullptr);
        QObject *proxy = table->property("proxy").value<QObject *>();
        auto *chooser = table->findChild<QObject *>(QStringLiteral("columnChooser"));
        QVERIFY(proxy && chooser);
        QStringList names;
        QVERIFY(QMetaObject::invokeMethod(proxy, "indicatorNames", Q_RETURN_ARG(QStringList, names)));
        QString withAverage;
        for (const QString &name : qAsConst(names)) {
            QStringList keys;
            QVERIFY(QMetaObject::invokeMethod(proxy, "indicatorParameters", Q_RETURN_ARG(QStringList, keys),
                                              Q_ARG(QString, name)));
            if (keys.contains(QStringLiteral("maTYPE")) && withAverage.isEmpty())
                withAverage = name;
        }
        QVERIFY(!withAverage.isEmpty());
        QVERIFY(QMetaObject::invokeMethod(chooser, "open"));
        QTRY_VERIFY(chooser->property("opened").toBool());
        chooser->setProperty("pendingIndicator", withAverage);
        QQuickItem *form = chooser->property("contentItem").value<QQuickItem *>();
        QVERIFY(form);
        QTRY_VERIFY((item = box.endsWith(QLatin1Char('_')) ? findAnyItem(form, box + QStringLiteral("maTYPE"))
                                                           : findAnyItem(form, box)) != nullptr);
    } else {
        QQmlComponent component(m_w.engine.get(),
                                QUrl::fromLocalFile(ViewTest::qmlFile(QStringLiteral("CreateNewAlertWindow.qml"))));
        alertWindow.reset(component.create());
        QVERIFY2(alertWindow, qPrintable(component.errorString()));
        alertWindow->setProperty("symbol", QStringLiteral("ABC"));
        alertWindow->setProperty("target", QStringLiteral("12.5"));
        auto *window = qobject_cast<QQuickWindow *>(alertWindow.get());
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        item = window->findChild<QQuickItem *>(box);
    }
    QVERIFY(item);
    QTRY_VERIFY(item->isVisible());
    auto *popup = item->property("popup").value<QObject *>();
    QVERIFY(popup && QMetaObject::invokeMethod(popup, "open"));
    QTRY_VERIFY(popup->property("opened").toBool());
    QTest::qWait(100);
    auto *list = popup->property("contentItem").value<QQuickItem *>();
    QVERIFY(list);
    const int boxSize = item->property("font").value<QFont>().pixelSize();
    QVERIFY(boxSize > 12);
    QStringList found;
    const int entries = entriesInTheBoxSize(list, boxSize, QString(), found);
    TextFit::checkItems(list, found);
    QVERIFY2(entries >= 2, qPrintable(QStringLiteral("%1 entries shown").arg(entries)));
    QVERIFY2(found.isEmpty(), qPrintable(QLatin1Char('\n') + found.join(QLatin1Char('\n'))));
    QVERIFY(QMetaObject::invokeMethod(popup, "close"));
}

void TestTextFit::keepShot(const QString &name) const
{
    if (!qEnvironmentVariableIsEmpty("QUORVANE_VIEW_SHOTS"))
        ViewTest::keepShot(m_w.window->grab().toImage(), name);
}

QTEST_MAIN(TestTextFit)
#include "tst_textfit.moc"
