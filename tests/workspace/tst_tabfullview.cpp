// The Full View of a tab (computed and stored layouts, what it closes and
// keeps), the header's toggle buttons, a symbol or name typed on the tab's
// name label, and the window's "Open Stock" flows.
#include "workspacewindow.h"

#include <booksummarymodel.h>
#include <chartspace.h>
#include <chartwidget.h>
#include <formatnumeric.h>
#include <fullviewlayout.h>
#include <transforminfo.h>
#include <globalevents.h>
#include <profile.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <workspaceconstants.h>

#include <QCursor>
#include <QInputDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QQmlContext>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QQuickWidget>

#include "../common/viewtesttools.h"
#include "../charts/chartwidgettestaccess.h"
#include "../common/qmlwarningcheck.h"
#include "centralwidgettestaccess.h"
#include "../mainwindow/windowtestaccess.h"

namespace {
// Every choice box asked, answered from a queue (Cancel when empty).
struct ChoiceAsked
{
    // The title, message and check box text are kept exactly as the code under test passed them,
    // so tests can compare the wording the user would read.
    QString title;
    QString text;
    QStringList buttons;
    // Runs parallel to `buttons`: the role at an index belongs to the button text at the same
    // index, because choose() appends to both lists in one loop.
    QList<QMessageBox::ButtonRole> roles;
    QString checkBox;
};
// One scripted reply. `button` is an index into the buttons passed to choose(), so 0 is the first
// one offered; -1 stands for a box closed without a button. `checked` is the state of the box's
// check box.
struct ChoiceAnswer
{
    int button;
    bool checked;
};

// Replaces the message boxes for the whole run, so no test blocks on a modal question. choose()
// records each question in `asked` and takes replies from the front of `answers`; init() empties
// both lists before each test. Only choose() is recorded, so an empty `asked` says nothing about
// plain messages that went through show().
class RecordingPresenter : public MessagePresenter
{
public:
    QList<ChoiceAsked> asked;
    QList<ChoiceAnswer> answers;

    QMessageBox::StandardButton show(Kind, QWidget *, const QString &, const QString &, QMessageBox::StandardButtons,
                                     QMessageBox::StandardButton) override
    {
        return QMessageBox::Ok;
    }
    int choose(QWidget *, const QString &title, const QString &text, const QVector<Choice> &buttons,
               const QString &checkBoxText, bool *checked) override
    {
        // Title, text and check box text are filled here and the two lists start empty; the loop
        // below fills them while it looks for the cancel button.
        ChoiceAsked entry{title, text, {}, {}, checkBoxText};
        int cancel = -1;
        for (int i = 0; i < buttons.size(); ++i) {
            entry.buttons << buttons.at(i).text;
            entry.roles << buttons.at(i).role;
            // The first button with the reject role wins. Without one, `cancel` stays -1, the same
            // value the tests use for a closed box.
            if (cancel < 0 && buttons.at(i).role == QMessageBox::RejectRole)
                cancel = i;
        }
        asked << entry;
        // With an empty queue a question is answered as cancelled and unticked. A question no test
        // expected therefore does not hang the run, but shows up as an extra entry in `asked`.
        const ChoiceAnswer answer = answers.isEmpty() ? ChoiceAnswer{cancel, false} : answers.takeFirst();
        // A null `checked` is accepted, so the caller does not have to offer a check box.
        if (checked)
            *checked = answer.checked;
        return answer.button;
    }
};

RecordingPresenter *presenter()
{
    // The cast is unchecked. It holds because initTestCase() installs a RecordingPresenter before
    // init() or any test calls this function; installing another kind of presenter later would
    // break it.
    return static_cast<RecordingPresenter *>(MessagePresenter::instance());
}

QQuickItem *item(CentralWidget *tab, const QString &name)
{
    // Finds a subwindow by its object name, which is its kind, such as "news". findChild() follows
    // QObject parents and ignores visibility, so a hidden chart is still found and an item that is
    // closed is found until it is really destroyed. The result is null when the tab has no area
    // item or no such child.
    return CentralWidgetTestAccess::mdiAreaItem(*tab)
        ? CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(name)
        : nullptr;
}

QRect rectOf(const QQuickItem *item)
{
    // The casts cut fractions off toward zero, so a position of 285.9 reads as 285.
    return QRect(int(item->x()), int(item->y()), int(item->width()), int(item->height()));
}

// The MDI area item at a fixed size, whatever the window's.
void pinArea(CentralWidget *tab, qreal width, qreal height)
{
    QQuickItem *area = CentralWidgetTestAccess::mdiAreaItem(*tab);
    // The fill anchor has to go before the sizes are set, because an anchored item takes its size
    // from the item it fills and would not keep the values written here. The Full View then
    // computes from exactly this width and height.
    QQmlProperty::write(area, QStringLiteral("anchors.fill"), QVariant::fromValue<QQuickItem *>(nullptr));
    area->setWidth(width);
    area->setHeight(height);
}

QString layoutKey()
{
    // The layout is stored per user, so the key is put together from the current profile's name at
    // the time of the call.
    return Profile::instance()->getProfileUsername() + QStringLiteral("/totalViewLayout");
}

void storeLayout(const QJsonObject &layout)
{
    Settings settings(Utilities::getMainSettingsFilePath());
    // The layout is saved as compact JSON text and not as a nested settings group, the same form
    // of text that the tests hand to FullViewLayout::read().
    settings.setValue(layoutKey(), QString::fromUtf8(QJsonDocument(layout).toJson(QJsonDocument::Compact)));
}

// Answers the next "Change symbol" dialog with `text` (or cancels it).
void answerSymbolDialog(const QString &text, bool accept = true)
{
    // Call this before the double click. The dialog blocks in its own event loop, and this queued
    // timer is what fires inside that loop while the dialog is the active modal widget. The lambda
    // copies its arguments because this function has returned by then. If no dialog is open when
    // the timer fires, nothing happens.
    QTimer::singleShot(0, [text, accept] {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // The text is set even when the dialog is about to be rejected, so a cancel test proves
        // that a valid symbol in the field is ignored.
        dialog->setTextValue(text);
        accept ? dialog->accept() : dialog->reject();
    });
}

// Visible items below `item` whose "text" is `text`.
int itemsWithText(QQuickItem *item, const QString &text)
{
    int found = 0;
    for (QQuickItem *child : item->childItems()) {
        // A hidden child is skipped with everything below it. The walk uses the visual tree,
        // unlike item(), which searches QObject children.
        if (!child->isVisible())
            continue;
        // An item without a "text" property yields an empty string here, so searching for an empty
        // text would count those items too. Nested items that both carry the text count
        // separately, which is why callers test for at least one.
        if (child->property("text").toString() == text)
            ++found;
        found += itemsWithText(child, text);
    }
    return found;
}

bool near(const QColor &a, const QColor &b, int tolerance = 12)
{
    // Each channel is compared alone and alpha is ignored. With the default tolerance, a red of
    // 122 accepts 110 to 134.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

void doubleClickAt(CentralWidget *tab, QWidget *target, QPoint at)
{
    // The cursor is put on the same spot as the event, so a handler that reads the cursor position
    // and one that reads the event agree on what was hit.
    QCursor::setPos(target->mapToGlobal(at));
    // The event is addressed to the tab and not to the target, so its local position must be in
    // the tab's coordinates while the global one stays on the target.
    QMouseEvent event(QEvent::MouseButtonDblClick, tab->mapFromGlobal(target->mapToGlobal(at)),
                      target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() returns only after the handler is done, including any dialog it ran, so callers
    // can check the result on the next line.
    QCoreApplication::sendEvent(tab, &event);
}

// The part of the scroller's view that no bar lies over, in the view's
// coordinates.
QRectF clearView(QQuickItem *scroller)
{
    // Starts from the whole view and takes off the thickness of each visible bar. For a view of
    // 1000 x 700 with both bars 10 thick, 990 x 690 remains. A bar that is missing or hidden takes
    // nothing away.
    QRectF clear(0, 0, scroller->width(), scroller->height());
    auto *horizontal = scroller->parentItem()->findChild<QQuickItem *>(QStringLiteral("mdiHorizontalBar"));
    auto *vertical = scroller->parentItem()->findChild<QQuickItem *>(QStringLiteral("mdiVerticalBar"));
    if (horizontal && horizontal->isVisible())
        clear.setBottom(clear.bottom() - horizontal->height());
    if (vertical && vertical->isVisible())
        clear.setRight(clear.right() - vertical->width());
    return clear;
}

// Moves a scroll bar as the user drags it, to `position` (0 at the start,
// 1 - size at the end), and lets the view follow.
void dragBar(QQuickItem *bar, qreal position)
{
    // A failed QVERIFY in a helper marks the test as failed but returns only from the helper; the
    // calling test runs on.
    QVERIFY(bar);
    QVERIFY(QMetaObject::invokeMethod(bar, "setPosition", Q_ARG(qreal, position)));
    // Lets the view take over the bar's new position before the caller reads contentX or contentY.
    QCoreApplication::processEvents();
}

// For one direction: the view offset that shows [from, to) whole, or as
// much of it as the view holds from `from`, within what the bar can reach.
qreal offsetShowing(qreal from, qreal to, qreal clear, qreal least, qreal most)
{
    // A window that fits is aligned with the view's far end: for 720 to 1270 in a view of 1000 the
    // offset is 270, which shows 270 to 1270. One that does not fit is shown from its start.
    const qreal wanted = to - from > clear ? from : to - clear;
    // Keeps the offset within what the bars can reach. For a window from 0 to 180 in a view of
    // 1000 the wanted offset is -820, which becomes `least`. A window that lies beyond `most`
    // stays partly out of sight, and the caller's check then fails.
    return qBound(least, wanted, most);
}
}

// Each test, and each data row, runs on a window newly built by init() and torn down by cleanup(),
// while the market and the presenter live for the whole run. A slot whose name ends in _data
// supplies the rows for the test of the same name.
class TestTabFullView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void computedLayout_data();
    void computedLayout();
    void storedLayoutReadsOverTheComputedOne_data();
    void storedLayoutReadsOverTheComputedOne();

    void fullViewLaysOutTheFiveKinds_data();
    void fullViewLaysOutTheFiveKinds();
    void hiddenKindIsNeitherOpenedNorMoved();
    void fullViewClosesOthersButAugur();
    void uncheckingClosesTheFiveOnly();
    void hiddenChartIsShownAgain();
    void openedWidgetsCountsVisibleKinds();
    void toggleButtonsOpenAndClose_data();
    void toggleButtonsOpenAndClose();
    void offscreenFullViewShowsTheListing();
    void everySubWindowScrollsIntoSight_data();
    void everySubWindowScrollsIntoSight();

    void doubleClickOutsideTheLabelDoesNothing();
    void typedSymbolSwitchesAndOpensTheFullView();
    void typedNameRenamesANewTab();
    void typedSymbolOnATabWithListing();
    void cancelledOrEmptyDialogChangesNothing();
    void undockedTitleRules();
    void undockedNewTabTakesTheSymbolAsTitle_data();
    void undockedNewTabTakesTheSymbolAsTitle();
    void chatSymbolSwitchesWithoutFullView();

    void searchIntoAnEmptyTabAsksNothing();
    void searchForTheSameListingAsksNothing();
    void searchAsksAndRemembers_data();
    void searchAsksAndRemembers();
    void searchWithoutTabsOpensOne();
    void watchlistOpensANewTabWhenNoneShowsIt();
    void watchlistAsks_data();
    void watchlistAsks();
    void watchlistShowsAnUndockedTab();
    void watchlistBringsAMinimizedUndockedTabBack_data();
    void watchlistBringsAMinimizedUndockedTabBack();
    void watchlistUnknownSymbolMatchesATabWithoutListing();

private:
    // Tests name listings by their index in the synthetic market, and symbol() uses the same
    // index, so listing(4) and symbol(4) belong together.
    ListingId listing(int index) const { return ListingId(m_market->listing(index).id); }
    QString symbol(int index) const { return m_market->listing(index).symbol; }
    int tabsWith(ListingId id) const;

    // Declared before m_w so that it is destroyed after it: the window is built on this market and
    // must not outlive it.
    std::unique_ptr<SyntheticMarket> m_market;
    WorkspaceWindow m_w;
};

void TestTabFullView::initTestCase()
{
    QmlWarningCheck::install();
    // The run stops here if this fails, because Qt Test skips all tests when initTestCase() fails.
    QVERIFY(WorkspaceWindow::enterBundle());
    // Has to be in place before the first window is built, since init() already goes through
    // presenter(), which relies on this type.
    MessagePresenter::install(std::make_unique<RecordingPresenter>());
    m_market = std::make_unique<SyntheticMarket>(SyntheticMarket::smallUniverse(12));
}

void TestTabFullView::init()
{
    // Answers that an aborted test left in the queue would otherwise be taken by the next test's
    // question.
    presenter()->asked.clear();
    presenter()->answers.clear();
    m_w.build(*m_market);
    QVERIFY(m_w.currentTab());
}

void TestTabFullView::cleanup()
{
    m_w.reset();
}

int TestTabFullView::tabsWith(ListingId id) const
{
    int count = 0;
    // The tests with undocked tabs expect those to be counted as well, so this goes over the
    // window's own list of tabs and not over the pages of its tab bar.
    for (CentralWidget *tab : ApplicationWindowTestAccess::centralWidgets(*m_w.window))
        count += tab->getListingId() == id ? 1 : 0;
    return count;
}

// --- Layouts ---------------------------------------------------------------------

void TestTabFullView::computedLayout_data()
{
    // The rows are chosen around the two thresholds of the layout, one in width and one in height,
    // with a row on either side of each.
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qreal>("height");
    QTest::addColumn<QRect>("chart");
    QTest::addColumn<QRect>("basics");
    QTest::addColumn<QRect>("book");
    QTest::addColumn<QRect>("timesale");
    QTest::addColumn<QRect>("news");
    // The chart is 10 narrower than the area, and news fills the rest of that width: 1270 - 720 =
    // 550. The lower row starts 4 below the chart, 490 + 4 = 494, and ends at 494 + 295 = 789,
    // which is 11 short of the height.
    QTest::newRow("1280 x 800") << 1280.0 << 800.0 << QRect(0, 0, 1270, 490) << QRect(0, 494, 180, 295)
                                << QRect(184, 494, 360, 295) << QRect(547, 494, 170, 295)
                                << QRect(720, 494, 550, 295);
    // Here the minimum sizes apply: the chart stays 1005 wide and the lower row ends at 334 + 230
    // = 564, so the windows reach past an area of 900 x 500 in both directions.
    QTest::newRow("900 x 500") << 900.0 << 500.0 << QRect(0, 0, 1005, 330) << QRect(0, 334, 180, 230)
                               << QRect(184, 334, 360, 230) << QRect(547, 334, 170, 230)
                               << QRect(720, 334, 285, 230);
    // 1015 - 10 = 1005 is just the minimum width, so chart and news are as wide as in the 900 row.
    QTest::newRow("width 1015") << 1015.0 << 800.0 << QRect(0, 0, 1005, 490) << QRect(0, 494, 180, 295)
                                << QRect(184, 494, 360, 295) << QRect(547, 494, 170, 295)
                                << QRect(720, 494, 285, 295);
    // One pixel more and the width counts again: 1016 - 10 = 1006 for the chart and 1006 - 720 =
    // 286 for news.
    QTest::newRow("width 1016") << 1016.0 << 800.0 << QRect(0, 0, 1006, 490) << QRect(0, 494, 180, 295)
                                << QRect(184, 494, 360, 295) << QRect(547, 494, 170, 295)
                                << QRect(720, 494, 286, 295);
    // At 560 the low arrangement still holds, with a chart of 330 above a row of 230, the same as
    // at 500.
    QTest::newRow("height 560") << 1280.0 << 560.0 << QRect(0, 0, 1270, 330) << QRect(0, 334, 180, 230)
                                << QRect(184, 334, 360, 230) << QRect(547, 334, 170, 230)
                                << QRect(720, 334, 550, 230);
    // At 561 the row is 295 high again and the chart gets what is left: 561 - 11 - 295 - 4 = 251.
    // The chart is therefore lower here than at 560, where it is 330.
    QTest::newRow("height 561") << 1280.0 << 561.0 << QRect(0, 0, 1270, 251) << QRect(0, 255, 180, 295)
                                << QRect(184, 255, 360, 295) << QRect(547, 255, 170, 295)
                                << QRect(720, 255, 550, 295);
    // The same rectangles as for 1016 x 561. Rounding up would give a chart of 1007 x 252 instead.
    QTest::newRow("fractions truncate") << 1016.9 << 561.9 << QRect(0, 0, 1006, 251) << QRect(0, 255, 180, 295)
                                        << QRect(184, 255, 360, 295) << QRect(547, 255, 170, 295)
                                        << QRect(720, 255, 286, 295);
}

void TestTabFullView::computedLayout()
{
    QFETCH(qreal, width);
    QFETCH(qreal, height);
    const QHash<QString, QRect> layout = FullViewLayout::computed(width, height);
    // The size is checked first because value() returns an empty rectangle for a missing kind and
    // would not reveal an extra one.
    QCOMPARE(layout.size(), 5);
    QTEST(layout.value(QStringLiteral("chart")), "chart");
    QTEST(layout.value(QStringLiteral("basics")), "basics");
    // The layout's key is "booksummary"; only the test column is called "book".
    QTEST(layout.value(QStringLiteral("booksummary")), "book");
    QTEST(layout.value(QStringLiteral("timesale")), "timesale");
    QTEST(layout.value(QStringLiteral("news")), "news");
}

void TestTabFullView::storedLayoutReadsOverTheComputedOne_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("chartVisible");
    QTest::addColumn<QRectF>("chart");
    QTest::addColumn<qreal>("chartZ");
    // The chart that FullViewLayout::computed() gives for 1280 x 800, the size the test passes to
    // read(). Rows that expect it prove the fallback.
    const QRectF computedChart(0, 0, 1270, 490);
    // No text, broken JSON and JSON that is not an object are all treated alike: every kind is
    // visible at its computed place.
    QTest::newRow("absent") << QString() << true << computedChart << 0.0;
    QTest::newRow("not JSON") << QStringLiteral("{chart:") << true << computedChart << 0.0;
    QTest::newRow("JSON array") << QStringLiteral("[1,2]") << true << computedChart << 0.0;
    // Hiding a kind does not lose its rectangle; the computed one is still returned with it.
    QTest::newRow("hidden") << QStringLiteral("{\"chart\":{\"visible\":false}}") << false << computedChart << 0.0;
    // Missing numbers are filled in one by one: x comes from the store, while y, width and height
    // stay computed.
    QTest::newRow("only x") << QStringLiteral("{\"chart\":{\"visible\":true,\"geom\":{\"x\":40},\"z\":3}}") << true
                            << QRectF(40, 0, 1270, 490) << 3.0;
    // The string "7" is not converted. x falls back to the computed 0 while the three real numbers
    // beside it are used.
    QTest::newRow("text where a number belongs")
        << QStringLiteral("{\"chart\":{\"geom\":{\"x\":\"7\",\"y\":5,\"w\":100,\"h\":60}}}") << true
        << QRectF(0, 5, 100, 60) << 0.0;
    // A kind counts as visible unless the store says otherwise.
    QTest::newRow("no visible key") << QStringLiteral("{\"chart\":{\"geom\":{\"x\":1,\"y\":2,\"w\":3,\"h\":4}}}")
                                    << true << QRectF(1, 2, 3, 4) << 0.0;
    // The Full View turns a stored place and size into whole pixels: one no
    // int holds, or no screen comes near, is no layout anybody saved.
    QTest::newRow("width past an int")
        << QStringLiteral("{\"chart\":{\"geom\":{\"x\":1,\"y\":2,\"w\":3e12,\"h\":4}}}") << true << computedChart
        << 0.0;
    // This x would still fit an int but lies far outside the accepted range. The whole stored
    // rectangle is dropped, so the valid y, width and height are not used either.
    QTest::newRow("x far off")
        << QStringLiteral("{\"chart\":{\"geom\":{\"x\":-2147483000,\"y\":2,\"w\":3,\"h\":4}}}") << true
        << computedChart << 0.0;
    // A negative size also rejects the rectangle as a whole, and x, y and width fall back with it.
    QTest::newRow("negative height")
        << QStringLiteral("{\"chart\":{\"geom\":{\"x\":1,\"y\":2,\"w\":3,\"h\":-4}}}") << true << computedChart
        << 0.0;
    // The limits of 100000 either way are inclusive and a height of 0 is accepted. The stacking
    // order has no such limit: 1e300 comes back unchanged.
    QTest::newRow("at the bounds")
        << QStringLiteral("{\"chart\":{\"geom\":{\"x\":-100000,\"y\":100000,\"w\":100000,\"h\":0},\"z\":1e300}}")
        << true << QRectF(-100000, 100000, 100000, 0) << 1e300;
}

void TestTabFullView::storedLayoutReadsOverTheComputedOne()
{
    QFETCH(QString, stored);
    const QHash<QString, FullViewLayout::Entry> entries = FullViewLayout::read(stored, 1280, 800);
    QCOMPARE(entries.size(), 5);
    const FullViewLayout::Entry chart = entries.value(QStringLiteral("chart"));
    QTEST(chart.visible, "chartVisible");
    QTEST(chart.rect, "chart");
    QTEST(chart.z, "chartZ");
    // The other kinds keep the computed arrangement.
    QCOMPARE(entries.value(QStringLiteral("news")).rect, QRectF(720, 494, 550, 295));
    // The stored texts name only the chart, so news must be visible by default.
    QVERIFY(entries.value(QStringLiteral("news")).visible);
}

// --- The Full View in a tab ---------------------------------------------------------

void TestTabFullView::fullViewLaysOutTheFiveKinds_data()
{
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qreal>("height");
    QTest::addColumn<QRect>("news");
    QTest::addColumn<QSizeF>("area");
    // The surface is 15 smaller each way than the union of the windows: 1270 - 15 = 1255 and 789 -
    // 15 = 774.
    QTest::newRow("1280 x 800") << 1280.0 << 800.0 << QRect(720, 494, 550, 295) << QSizeF(1255, 774);
    // The union is 1005 x 564 here, which leaves 990 x 549. The surface is larger than the area,
    // so the tab has to scroll.
    QTest::newRow("900 x 500") << 900.0 << 500.0 << QRect(720, 334, 285, 230) << QSizeF(990, 549);
}

void TestTabFullView::fullViewLaysOutTheFiveKinds()
{
    QFETCH(qreal, width);
    QFETCH(qreal, height);
    CentralWidget *tab = m_w.currentTab();
    tab->setListingId(listing(1));
    // The area must have its size before the Full View opens, since the layout is computed from
    // that size at that moment.
    pinArea(tab, width, height);
    tab->addFullMontageView(true);

    const QHash<QString, QRect> computed = FullViewLayout::computed(width, height);
    for (const QString &kind : FullViewLayout::kinds()) {
        QQuickItem *frame = item(tab, kind);
        QVERIFY2(frame, qPrintable(kind));
        // Comparing with the computed layout for each kind ties the placed windows to the
        // function; the literal for news below keeps the test from passing on a mistake that both
        // share.
        QCOMPARE(rectOf(frame), computed.value(kind));
    }
    QTEST(rectOf(item(tab, QStringLiteral("news"))), "news");
    QQuickItem *area = item(tab, QStringLiteral("mdiArea"));
    QTEST(QSizeF(area->width(), area->height()), "area");
    Ui_CentralWidget &ui = CentralWidgetTestAccess::form(*tab);
    // The Full View has to check the five kinds' own buttons as well as its own, or a later click
    // on one of them would open instead of close.
    for (QToolButton *button : {ui.fullViewButton, ui.chartingButton, ui.basicsButton, ui.level2Button,
                                ui.newsButton, ui.timeAndSalesButton})
        QVERIFY2(button->isChecked(), qPrintable(button->objectName()));
    QCOMPARE(tab->getOpenedWidgetsCount(), 5);
}

void TestTabFullView::hiddenKindIsNeitherOpenedNorMoved()
{
    CentralWidget *tab = m_w.currentTab();
    tab->setListingId(listing(1));
    pinArea(tab, 1280, 800);
    // News is opened beforehand at 33, 44, a place no layout uses, so any move by the Full View
    // would show.
    QObject *news = WorkspaceWindow::addView(tab, QStringLiteral("news"), WorkspaceWindow::fixture("PlainView.qml"),
                                             33, 44);
    QVERIFY(news);
    QJsonObject layout;
    // Level II and time and sales are left out of the stored layout on purpose: they must open at
    // their computed places.
    layout.insert(QStringLiteral("chart"), QJsonObject{{QStringLiteral("visible"), false}});
    layout.insert(QStringLiteral("news"), QJsonObject{{QStringLiteral("visible"), false}});
    layout.insert(QStringLiteral("basics"),
                  QJsonObject{{QStringLiteral("visible"), true},
                              {QStringLiteral("geom"), QJsonObject{{QStringLiteral("x"), 600}}},
                              {QStringLiteral("z"), 7}});
    // Has to be stored before the Full View is opened, which is when the layout is read.
    storeLayout(layout);
    tab->addFullMontageView(true);

    // A kind stored as hidden is not created at all, which differs from a chart the user closed:
    // that one still exists but is invisible.
    QVERIFY(!item(tab, QStringLiteral("chart")));
    QVERIFY(!CentralWidgetTestAccess::form(*tab).chartingButton->isChecked());
    // Hidden in the layout means left alone: a news window that is already open is neither closed
    // nor moved.
    QCOMPARE(item(tab, QStringLiteral("news"))->position(), QPointF(33, 44));
    QQuickItem *basics = item(tab, QStringLiteral("basics"));
    QVERIFY(basics);
    // Only x was stored, so y, width and height are those computed for 1280 x 800.
    QCOMPARE(rectOf(basics), QRect(600, 494, 180, 295));
    QCOMPARE(basics->z(), 7.0);
    // The union covers basics, Level II and time and sales only.
    QQuickItem *area = item(tab, QStringLiteral("mdiArea"));
    // Basics reaches furthest right, 600 + 180 = 780, and the row ends at 494 + 295 = 789. A
    // hidden chart that was still counted would make the width 1270 - 15.
    QCOMPARE(area->width(), 780.0 - 15);
    QCOMPARE(area->height(), 789.0 - 15);
    QVERIFY(CentralWidgetTestAccess::form(*tab).fullViewButton->isChecked());
}

void TestTabFullView::fullViewClosesOthersButAugur()
{
    CentralWidget *tab = m_w.currentTab();
    tab->setListingId(listing(2));
    pinArea(tab, 1280, 800);
    const QString plain = WorkspaceWindow::fixture("PlainView.qml");
    for (const QString &kind : {QStringLiteral("chat"), QStringLiteral("calendar"), QStringLiteral("filterresult"),
                                QStringLiteral("augur")})
        QVERIFY(WorkspaceWindow::addView(tab, kind, plain));
    tab->addFullMontageView(true);
    // Closed views may be destroyed on a later turn of the event loop, so the test waits for each
    // to disappear.
    QTRY_VERIFY(!item(tab, QStringLiteral("chat")));
    QTRY_VERIFY(!item(tab, QStringLiteral("calendar")));
    QTRY_VERIFY(!item(tab, QStringLiteral("filterresult")));
    QVERIFY(item(tab, QStringLiteral("augur")));
    // The five kinds of the Full View and augur.
    QCOMPARE(tab->getOpenedWidgetsCount(), 6);
}

void TestTabFullView::uncheckingClosesTheFiveOnly()
{
    CentralWidget *tab = m_w.currentTab();
    tab->setListingId(listing(2));
    pinArea(tab, 1280, 800);
    tab->addFullMontageView(true);
    const QString plain = WorkspaceWindow::fixture("PlainView.qml");
    // These are added after the Full View has opened, because opening it would have closed chat
    // and calendar.
    for (const QString &kind : {QStringLiteral("chat"), QStringLiteral("calendar"), QStringLiteral("augur")})
        QVERIFY(WorkspaceWindow::addView(tab, kind, plain));

    QTest::mouseClick(CentralWidgetTestAccess::form(*tab).fullViewButton, Qt::LeftButton);
    QVERIFY(!CentralWidgetTestAccess::form(*tab).fullViewButton->isChecked());
    // Four of the five kinds are really destroyed, on a later turn of the event loop, hence the
    // waiting checks.
    QTRY_VERIFY(!item(tab, QStringLiteral("news")));
    QTRY_VERIFY(!item(tab, QStringLiteral("timesale")));
    QTRY_VERIFY(!item(tab, QStringLiteral("basics")));
    QTRY_VERIFY(!item(tab, QStringLiteral("booksummary")));
    // The chart is only hidden.
    QVERIFY(item(tab, QStringLiteral("chart")));
    QVERIFY(!item(tab, QStringLiteral("chart"))->isVisible());
    for (const QString &kind : {QStringLiteral("chat"), QStringLiteral("calendar"), QStringLiteral("augur")})
        QVERIFY2(item(tab, kind), qPrintable(kind));
    // The single buttons must follow when the Full View closes their windows, the chart's included
    // although the chart still exists.
    for (QToolButton *button : { CentralWidgetTestAccess::form(*tab).chartingButton,
             CentralWidgetTestAccess::form(*tab).newsButton, CentralWidgetTestAccess::form(*tab).level2Button })
        QVERIFY(!button->isChecked());

    // Clicking again opens it again.
    QTest::mouseClick(CentralWidgetTestAccess::form(*tab).fullViewButton, Qt::LeftButton);
    QVERIFY(CentralWidgetTestAccess::form(*tab).fullViewButton->isChecked());
    QTRY_VERIFY(item(tab, QStringLiteral("news")));
    // The hidden chart is shown again by the second click.
    QVERIFY(item(tab, QStringLiteral("chart"))->isVisible());
}

void TestTabFullView::hiddenChartIsShownAgain()
{
    CentralWidget *tab = m_w.currentTab();
    tab->setListingId(listing(3));
    pinArea(tab, 1280, 800);
    tab->addFullMontageView(true);
    // Kept to prove later that the same item comes back and not a new one with the same name.
    QQuickItem *chart = item(tab, QStringLiteral("chart"));
    QVERIFY(chart);
    // The close is called by name, as when the user closes the subwindow. invokeMethod() returns
    // false if there is no such method, so a rename fails here.
    QVERIFY(QMetaObject::invokeMethod(tab, "subwindowCloseEvent", Q_ARG(QString, QStringLiteral("chart"))));
    QVERIFY(!chart->isVisible());
    // The chart still exists but is hidden, and hidden windows are not counted.
    QCOMPARE(tab->getOpenedWidgetsCount(), 4);

    // A different size than before, so the rectangle checked below can only come from the second
    // layout and not from the chart's old place.
    pinArea(tab, 900, 500);
    tab->addFullMontageView(true);
    QCOMPARE(item(tab, QStringLiteral("chart")), chart);
    QVERIFY(chart->isVisible());
    QCOMPARE(rectOf(chart), QRect(0, 0, 1005, 330));
    // A second chart with the same name would escape item(), which returns a single match.
    QCOMPARE(CentralWidgetTestAccess::mdiAreaItem(*tab)->findChildren<QQuickItem *>(QStringLiteral("chart")).size(), 1);
}

void TestTabFullView::openedWidgetsCountsVisibleKinds()
{
    CentralWidget *tab = m_w.currentTab();
    QCOMPARE(tab->getOpenedWidgetsCount(), 0);
    const QString plain = WorkspaceWindow::fixture("PlainView.qml");
    QVERIFY(WorkspaceWindow::addView(tab, QStringLiteral("calendar"), plain));
    // A view whose name is not a known kind is in the area but must not change the count, which
    // stays at 1.
    QObject *other = WorkspaceWindow::addView(tab, QStringLiteral("notakind"), plain);
    QVERIFY(other);
    QCOMPARE(tab->getOpenedWidgetsCount(), 1);
    QObject *augur = WorkspaceWindow::addView(tab, QStringLiteral("augur"), plain);
    QCOMPARE(tab->getOpenedWidgetsCount(), 2);
    // Hiding is enough to lower the count; the view need not be destroyed.
    augur->setProperty("visible", false);
    QCOMPARE(tab->getOpenedWidgetsCount(), 1);
}

void TestTabFullView::toggleButtonsOpenAndClose_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");
    // A window opened by its own button goes to a fixed default place, not the Full View's: the
    // lower row starts at 350 and is 300 high, and the chart is 670 x 350 whatever the area's
    // size.
    QTest::newRow("basics") << "basicsButton" << "basics" << QRect(0, 350, 180, 300);
    QTest::newRow("Level II") << "level2Button" << "booksummary" << QRect(184, 350, 360, 300);
    QTest::newRow("news") << "newsButton" << "news" << QRect(720, 350, 320, 300);
    QTest::newRow("time and sales") << "timeAndSalesButton" << "timesale" << QRect(547, 350, 170, 300);
    QTest::newRow("chart") << "chartingButton" << "chart" << QRect(0, 0, 670, 350);
}

void TestTabFullView::toggleButtonsOpenAndClose()
{
    QFETCH(QString, button);
    QFETCH(QString, kind);
    CentralWidget *tab = m_w.currentTab();
    tab->setListingId(listing(4));
    // Looked up by object name, so the first column must match the names in the form.
    auto *toggle = tab->findChild<QToolButton *>(button);
    QVERIFY(toggle);
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(toggle->isChecked());
    QQuickItem *frame = item(tab, kind);
    QVERIFY(frame);
    QTEST(rectOf(frame), "geometry");

    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(!toggle->isChecked());
    // Closing the chart only hides it, so the pointer stays valid and can be asked. The other
    // kinds are destroyed, so `frame` must not be touched any more and the name is looked up
    // afresh.
    if (kind == QLatin1String("chart"))
        QVERIFY(!frame->isVisible());
    else
        QTRY_VERIFY(!item(tab, kind));
}

void TestTabFullView::offscreenFullViewShowsTheListing()
{
    // A listing of the peers' market, chosen in the search as a user would.
    const int index = 0;
    // The listing is chosen through the window and not set on the tab, so the Full View opens as
    // part of the flow.
    const ListingId id = listing(index);
    m_w.window->onListingSelected(id, symbol(index));
    CentralWidget *tab = m_w.currentTab();
    QCOMPARE(tab->getListingId(), id);
    QCOMPARE(tab->getOpenedWidgetsCount(), 5);

    // The market's bars of the listing reach the chart as its reply would,
    // one a minute up to now (the chart shows minutes).
    const QVector<SyntheticMarket::DailyBar> daily = m_market->dailyBars(index, 60);
    // The chart is later set to show the last 40 bars, which have to exist.
    QVERIFY(daily.size() >= 40);
    HistoricalPriceData data;
    const qint64 minute = 60000;
    // The integer division cuts the clock to a whole minute. With 60 bars the first starts 60
    // minutes before the current minute and the last one minute before it.
    const qint64 firstBar = (QDateTime::currentMSecsSinceEpoch() / minute - daily.size()) * minute;
    for (const SyntheticMarket::DailyBar &bar : daily) {
        // The size is read before the append, so it is the index of this bar: bar 0 lies at
        // firstBar, bar 1 one minute later.
        data.time.append(firstBar + data.time.size() * minute);
        data.open.append(bar.open);
        data.close.append(bar.close);
        data.high.append(bar.high);
        data.low.append(bar.low);
        data.volume.append(float(bar.volume));
    }
    ChartWidget *chart = CentralWidgetTestAccess::chart(*tab);
    QVERIFY(chart);
    // The chart's own request has no quote proxy here: its failure comes
    // first, then the bars.
    QTRY_VERIFY_WITH_TIMEOUT(!chart->isLoading(), 10000);
    // Delivering the bars earlier would let the late failure of the chart's own request arrive
    // after them.
    ChartWidgetTestAccess::deliver(*chart, data, 0, MarketDataRequest::NoError);
    const float n = float(chart->closeStream().size());
    // Shows the last 40 bars and leaves room for two more at the right: with 60 bars the range is
    // 20 to 62.
    chart->setBounds(n - 40, n + 2, false);

    // Level II quotes and prints of the listing.
    auto *bids = qobject_cast<BookSummaryModel *>(
        CentralWidgetTestAccess::qmlContext(*tab)->contextProperty(QStringLiteral("bidSummary")).value<QObject *>());
    auto *asks = qobject_cast<BookSummaryModel *>(
        CentralWidgetTestAccess::qmlContext(*tab)->contextProperty(QStringLiteral("askSummary")).value<QObject *>());
    // Quotes and prints are built around the last close, with bids below it and asks above, so the
    // prices fit the chart.
    const float last = daily.last().close;
    bids->addData(id, QStringLiteral("NSDQ"), last - 0.05f, true, 300);
    bids->addData(id, QStringLiteral("ARCX"), last - 0.10f, true, 500);
    asks->addData(id, QStringLiteral("EDGX"), last + 0.05f, false, 400);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Equal to the price of the last print in the loop below: for i = 4 it is 0.05 * 5 = 0.25
    // above the close, with a size of 100 * 5 = 500. The tape and the header are checked against
    // these two values.
    const float printPrice = last + 0.25f;
    for (int i = 0; i < 5; ++i)
        emit m_w.provider->tradeOccurred(id, last + 0.05f * float(i + 1), 100 * (i + 1), now + i);
    // Waits for the models first and the views after, so a timeout tells which of the two did not
    // follow.
    QTRY_VERIFY_WITH_TIMEOUT(bids->rowCount() >= 2 && asks->rowCount() >= 1, 5000);
    QQuickItem *book = item(tab, QStringLiteral("booksummary"));
    QTRY_VERIFY_WITH_TIMEOUT(itemsWithText(book, QStringLiteral("NSDQ")) >= 1, 5000);
    QVERIFY(itemsWithText(book, QStringLiteral("EDGX")) >= 1);
    QQuickItem *tape = item(tab, QStringLiteral("timesale"));
    // The ARCX bid also has a size of 500, so the search is limited to the time and sales window.
    QTRY_VERIFY_WITH_TIMEOUT(itemsWithText(tape, QStringLiteral("500")) >= 1, 5000);

    // The header follows the last print.
    const QString priceText = FormatNumeric::movingDecimals(printPrice, 2, 4, true, false);
    QCOMPARE(CentralWidgetTestAccess::form(*tab).lastPrice->text(), priceText);

    // Gives the scene time to draw the new data before it is grabbed.
    QTest::qWait(100);
    auto *view = tab->findChild<QQuickWidget *>(QStringLiteral("mdiAreaView"));
    QVERIFY(view);
    // This image holds only the QML area, and the candle check reads its pixels. The grab of the
    // whole tab further down adds the widget header and is only kept as a picture.
    const QImage image = view->grabFramebuffer();
    ViewTest::keepShot(image, QStringLiteral("tabfullview.png"));
    QVERIFY(ViewTest::isNotBlank(image));
    const QImage whole = tab->grab().toImage();
    ViewTest::keepShot(whole, QStringLiteral("tabfullview-header.png"));

    // Candle bodies at their bars' centres, in their direction's colour.
    const QColor up(0x7a, 0xc9, 0x43);
    const QColor down(0xff, 0x1d, 0x25);
    // The chart's corner in scene coordinates, needed because the grabbed image covers the whole
    // area while the transform is relative to the chart.
    const QPointF origin = chart->mapToScene(QPointF(0, 0));
    const TransformInfo *t = chart->getChartSpace(0)->getTransformInfo();
    const auto &open = chart->openStream();
    const auto &close = chart->closeStream();
    float xMin = 0;
    float xMax = 0;
    ChartWidgetTestAccess::visibleRange(*chart, xMin, xMax);
    int checked = 0;
    int matched = 0;
    // Leaves out bars cut off at either edge of the visible range. With a range of 20 to 62 and 60
    // bars it checks 21 to 59, and the room at the right is never read.
    for (int i = std::max(0, int(xMin) + 1); i < int(close.size()) && i < int(xMax); ++i) {
        // Bodies lower than 4 pixels are skipped, as one sampled pixel could easily miss them.
        if (std::fabs(t->scaleY * (close[size_t(i)] - open[size_t(i)])) < 4)
            continue;
        // The sample point is the middle of the body: half a bar to the right of the index, and
        // halfway between open and close.
        const QPointF p = origin
            + QPointF(t->offsetX + t->scaleX * (float(i) + 0.5f),
                      t->offsetY + t->scaleY * (open[size_t(i)] + close[size_t(i)]) / 2);
        ++checked;
        // Each body must have the colour of its own direction, so a chart drawn in one colour, or
        // with the two swapped, does not pass.
        matched += near(QColor(image.pixel(p.toPoint())), close[size_t(i)] >= open[size_t(i)] ? up : down) ? 1 : 0;
    }
    // Without a minimum the next check would pass on nothing, as 0 of 0 satisfies it.
    QVERIFY2(checked >= 10, qPrintable(QString::number(checked)));
    // One bar in ten may miss. The division rounds down: of 39 bars, 35 have to match.
    QVERIFY2(matched >= checked * 9 / 10, qPrintable(QStringLiteral("%1 of %2").arg(matched).arg(checked)));
}

// At a narrow window the Full View's windows are wider than the view, and
// the Full View sets the surface short of them: each must still come wholly
// into sight with the bars, also after the user moves a window past the
// surface's corner and after the window shrinks.
void TestTabFullView::everySubWindowScrollsIntoSight_data()
{
    QTest::addColumn<QSize>("windowSize");
    QTest::addColumn<QSize>("shrunkTo");
    QTest::addColumn<bool>("moveNews");
    // An empty QSize is invalid, which the test reads as "do not shrink".
    QTest::newRow("1100 x 800") << QSize(1100, 800) << QSize() << false;
    QTest::newRow("1280 x 800") << QSize(1280, 800) << QSize() << false;
    QTest::newRow("1100 x 800, news moved past the corner") << QSize(1100, 800) << QSize() << true;
    QTest::newRow("1600 x 1000 shrunk to 1100 x 800") << QSize(1600, 1000) << QSize(1100, 800) << false;
    QTest::newRow("1600 x 1000, news moved, shrunk") << QSize(1600, 1000) << QSize(1100, 700) << true;
}

void TestTabFullView::everySubWindowScrollsIntoSight()
{
    QFETCH(QSize, windowSize);
    QFETCH(QSize, shrunkTo);
    QFETCH(bool, moveNews);
    // The window gets its size before the Full View opens, so that the layout is computed for it.
    m_w.window->resize(windowSize);
    QCoreApplication::processEvents();
    m_w.window->onListingSelected(listing(0), symbol(0));
    CentralWidget *tab = m_w.currentTab();
    QCOMPARE(tab->getOpenedWidgetsCount(), 5);
    QQuickItem *surface = item(tab, QStringLiteral("mdiArea"));
    QVERIFY(surface);
    QQuickItem *news = item(tab, QStringLiteral("news"));
    QVERIFY(news);
    if (moveNews) {
        // The title bar dragged as far as the user likes.
        news->setX(surface->width() + 200);
        news->setY(surface->height() + 100);
    }
    // The subwindows were laid out for the larger window, so after shrinking they reach beyond the
    // view.
    if (shrunkTo.isValid())
        m_w.window->resize(shrunkTo);
    QTest::qWait(50);

    QQuickItem *scroller = CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(QStringLiteral("mdiScroller"));
    QVERIFY(scroller);
    QQuickItem *horizontal = CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(QStringLiteral("mdiHorizontalBar"));
    QQuickItem *vertical = CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(QStringLiteral("mdiVerticalBar"));
    QVERIFY(horizontal && vertical);
    // Measured only after the move and the resize, since both can change which bars are visible
    // and how much they cover.
    const QRectF clear = clearView(scroller);

    // The view's offsets at the bars' two ends: what the user can reach.
    dragBar(horizontal, 0);
    dragBar(vertical, 0);
    const QPointF first(scroller->property("contentX").toReal(), scroller->property("contentY").toReal());
    // A bar's position is the start of its handle, so the furthest one is 1 - size. With a handle
    // of 0.8 the end is at 0.2.
    dragBar(horizontal, 1 - horizontal->property("size").toReal());
    dragBar(vertical, 1 - vertical->property("size").toReal());
    const QPointF last(scroller->property("contentX").toReal(), scroller->property("contentY").toReal());

    bool wider = false;
    for (const QString &kind : FullViewLayout::kinds()) {
        QQuickItem *frame = item(tab, kind);
        QVERIFY2(frame && frame->isVisible(), qPrintable(kind));
        const QRectF rect(frame->x(), frame->y(), frame->width(), frame->height());
        // Each edge of a window wider or taller than the view in turn.
        const QVector<QRectF> parts = {
            QRectF(rect.topLeft(), QSizeF(qMin(rect.width(), clear.width()), qMin(rect.height(), clear.height()))),
            QRectF(QPointF(qMax(rect.left(), rect.right() - clear.width()),
                           qMax(rect.top(), rect.bottom() - clear.height())),
                   rect.bottomRight())};
        // Remembers whether any window was too wide for the view, so the check at the end can tell
        // that the hard case was really covered.
        wider = wider || rect.width() > clear.width();
        for (const QRectF &part : parts) {
            // The offset is set directly but kept between the two ends read from the bars, so it
            // never shows a window that the user could not scroll to.
            scroller->setProperty("contentX",
                                  offsetShowing(part.left(), part.right(), clear.width(), first.x(), last.x()));
            scroller->setProperty("contentY",
                                  offsetShowing(part.top(), part.bottom(), clear.height(), first.y(), last.y()));
            QCoreApplication::processEvents();
            // The part is shifted into the window's own coordinates first, then mapped to the
            // view. The mapping includes the scroll offset, so this is where the part is really
            // seen.
            const QRectF shown = frame->mapRectToItem(scroller, part.translated(-rect.topLeft()));
            // Half a pixel of slack on each side absorbs rounding of the scroll offsets.
            QVERIFY2(clear.adjusted(-0.5, -0.5, 0.5, 0.5).contains(shown),
                     qPrintable(QStringLiteral("%1: %2,%3 %4x%5 in a view of %6x%7")
                                    .arg(kind)
                                    .arg(shown.x())
                                    .arg(shown.y())
                                    .arg(shown.width())
                                    .arg(shown.height())
                                    .arg(clear.width())
                                    .arg(clear.height())));
        }
    }
    // Guards the test itself: if every window fitted into a narrow view, the left and right parts
    // would be the same and scrolling sideways would go untested.
    if (windowSize.width() == 1100 || shrunkTo.isValid())
        QVERIFY2(wider, "the narrow window's chart is wider than its view");
}

// --- A typed symbol or name ---------------------------------------------------------

void TestTabFullView::doubleClickOutsideTheLabelDoesNothing()
{
    CentralWidget *tab = m_w.currentTab();
    QSignalSpy serialized(tab, &CentralWidget::serializePropertyChanged);
    bool asked = false;
    // Only notes and dismisses a dialog that should not appear; without this a wrongly opened
    // dialog would block the test. Capturing `asked` by reference works because the timer fires by
    // the processEvents() call below, while the variable is still alive.
    QTimer::singleShot(0, [&asked] {
        if (auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget())) {
            asked = true;
            dialog->reject();
        }
    });
    doubleClickAt(tab, CentralWidgetTestAccess::form(*tab).mainwindowHintLabel, QPoint(2, 2));
    QCoreApplication::processEvents();
    QVERIFY(!asked);
    // Nothing was changed, so the tab must not ask to be saved either.
    QCOMPARE(serialized.count(), 0);
    QCOMPARE(CentralWidgetTestAccess::form(*tab).mainwindowTabName->text(), QStringLiteral("New Tab"));
}

void TestTabFullView::typedSymbolSwitchesAndOpensTheFullView()
{
    CentralWidget *tab = m_w.currentTab();
    QVERIFY(tab->getListingId().isNull());
    // Spaces around the text and lower case check that the input is trimmed and matched to a
    // symbol regardless of case.
    answerSymbolDialog(QStringLiteral("  ") + symbol(5).toLower() + QStringLiteral(" "));
    doubleClickAt(tab, CentralWidgetTestAccess::form(*tab).mainwindowTabName, QPoint(3, 3));
    QCOMPARE(tab->getListingId(), listing(5));
    // The name is fitted to the header's room as the header is laid out
    // again for the listing's price, which a busy machine may do a turn later.
    QTRY_COMPARE(CentralWidgetTestAccess::form(*tab).mainwindowTabName->text(), symbol(5));
    QCOMPARE(tab->getTabTitle(), symbol(5));
    QCOMPARE(m_w.window->getTabText(), symbol(5));
    // The tab had no listing before, which is why typing a symbol also opens the Full View here.
    QVERIFY(CentralWidgetTestAccess::form(*tab).fullViewButton->isChecked());
    QVERIFY(item(tab, QStringLiteral("chart")));
    QVERIFY(item(tab, QStringLiteral("booksummary")));
}

void TestTabFullView::typedNameRenamesANewTab()
{
    CentralWidget *tab = m_w.currentTab();
    QSignalSpy serialized(tab, &CentralWidget::serializePropertyChanged);
    // A text that matches no symbol becomes the tab's name, without the surrounding spaces.
    answerSymbolDialog(QStringLiteral(" My tab "));
    doubleClickAt(tab, CentralWidgetTestAccess::form(*tab).mainwindowTabName, QPoint(3, 3));
    QVERIFY(tab->getListingId().isNull());
    QCOMPARE(CentralWidgetTestAccess::form(*tab).mainwindowTabName->text(), QStringLiteral("My tab"));
    QCOMPARE(tab->getTabTitle(), QStringLiteral("My tab"));
    QCOMPARE(m_w.window->getTabText(), QStringLiteral("My tab"));
    // A new name has to be saved, so the tab must announce the change at least once.
    QVERIFY(serialized.count() >= 1);
    QCOMPARE(tab->getOpenedWidgetsCount(), 0);

    // A renamed tab keeps its bar text; the name label and title follow.
    answerSymbolDialog(QStringLiteral("A much longer name"));
    doubleClickAt(tab, CentralWidgetTestAccess::form(*tab).mainwindowTabName, QPoint(3, 3));
    // Typed names reach the bar only while it still reads "New Tab"; the first rename has already
    // used that up.
    QCOMPARE(m_w.window->getTabText(), QStringLiteral("My tab"));
    QCOMPARE(tab->getTabTitle(), QStringLiteral("A much longer name"));

    // On a fresh "New Tab" tab a long name is cut on the bar.
    m_w.window->addNewTab();
    CentralWidget *second = m_w.currentTab();
    answerSymbolDialog(QStringLiteral("ABCDEFGHIJ"));
    doubleClickAt(second, CentralWidgetTestAccess::form(*second).mainwindowTabName, QPoint(3, 3));
    // Ten characters are cut to the first six and three dots on the bar, while the tab's title
    // keeps the full name.
    QCOMPARE(m_w.window->getTabText(), QStringLiteral("ABCDEF..."));
    QCOMPARE(second->getTabTitle(), QStringLiteral("ABCDEFGHIJ"));
}

void TestTabFullView::typedSymbolOnATabWithListing()
{
    CentralWidget *tab = m_w.currentTab();
    tab->setListingId(listing(1));
    // Puts the symbol on the tab bar as well, so the test starts from a tab that is named by its
    // symbol.
    tab->changeWindowName(symbol(1), true);
    QCOMPARE(m_w.window->getTabText(), symbol(1));

    answerSymbolDialog(symbol(2).toLower());
    doubleClickAt(tab, CentralWidgetTestAccess::form(*tab).mainwindowTabName, QPoint(3, 3));
    QCOMPARE(tab->getListingId(), listing(2));
    QCOMPARE(m_w.window->getTabText(), symbol(2));
    // The header fits the name once it has measured the room a tab with a
    // listing leaves it, on a later turn of the event loop.
    QTRY_COMPARE(CentralWidgetTestAccess::form(*tab).mainwindowTabName->text(), symbol(2));
    // No Full View for a tab that had a listing.
    QCOMPARE(tab->getOpenedWidgetsCount(), 0);

    // A text that is no symbol leaves listing and bar text as they are.
    answerSymbolDialog(QStringLiteral("nosuchsymbol"));
    // On a tab with a listing an unknown text is dropped, where an empty tab would have taken it
    // as its new name.
    doubleClickAt(tab, CentralWidgetTestAccess::form(*tab).mainwindowTabName, QPoint(3, 3));
    QCOMPARE(tab->getListingId(), listing(2));
    QCOMPARE(m_w.window->getTabText(), symbol(2));
    QCOMPARE(CentralWidgetTestAccess::form(*tab).mainwindowTabName->text(), symbol(2));
}

void TestTabFullView::cancelledOrEmptyDialogChangesNothing()
{
    CentralWidget *tab = m_w.currentTab();
    QSignalSpy serialized(tab, &CentralWidget::serializePropertyChanged);
    // A real symbol is typed and then cancelled, so only the cancel can explain that the tab stays
    // empty.
    answerSymbolDialog(symbol(3), false);
    doubleClickAt(tab, CentralWidgetTestAccess::form(*tab).mainwindowTabName, QPoint(3, 3));
    // An accepted but empty text counts as no input: it neither switches nor clears the name.
    answerSymbolDialog(QString());
    doubleClickAt(tab, CentralWidgetTestAccess::form(*tab).mainwindowTabName, QPoint(3, 3));
    QVERIFY(tab->getListingId().isNull());
    QCOMPARE(serialized.count(), 0);
}

void TestTabFullView::undockedTitleRules()
{
    CentralWidget *tab = m_w.currentTab();
    tab->undock();
    QVERIFY(tab->tabDetached());
    QCOMPARE(tab->windowTitle(), QStringLiteral("New Tab"));
    // With no listing, the typed name becomes the title of the undocked window, trimmed as on the
    // bar.
    answerSymbolDialog(QStringLiteral(" My window "));
    doubleClickAt(tab, CentralWidgetTestAccess::form(*tab).mainwindowTabName, QPoint(3, 3));
    QCOMPARE(tab->windowTitle(), QStringLiteral("My window"));

    // Its title is no symbol: a switch keeps the window title.
    answerSymbolDialog(symbol(4));
    doubleClickAt(tab, CentralWidgetTestAccess::form(*tab).mainwindowTabName, QPoint(3, 3));
    QCOMPARE(tab->getListingId(), listing(4));
    QCOMPARE(tab->windowTitle(), QStringLiteral("My window"));

    // A symbol title follows the next symbol.
    tab->setWindowTitle(symbol(4));
    answerSymbolDialog(symbol(6).toLower());
    doubleClickAt(tab, CentralWidgetTestAccess::form(*tab).mainwindowTabName, QPoint(3, 3));
    QCOMPARE(tab->windowTitle(), symbol(6));
    // The undocked tab is a window of its own, so the test removes it before cleanup() resets the
    // main window.
    delete tab;
}

// A "New Tab" in a window of its own that is given a symbol is titled by
// that symbol, as it would be on the bar, and keeps it when docked again.
void TestTabFullView::undockedNewTabTakesTheSymbolAsTitle_data()
{
    QTest::addColumn<bool>("typed");
    QTest::newRow("typed in the symbol dialog") << true;
    QTest::newRow("clicked in the chat") << false;
}

void TestTabFullView::undockedNewTabTakesTheSymbolAsTitle()
{
    QFETCH(bool, typed);
    // A second tab is opened and undocked, so the main window keeps a docked one.
    m_w.window->addNewTab();
    CentralWidget *tab = m_w.currentTab();
    tab->undock();
    QVERIFY(tab->tabDetached());
    QCOMPARE(tab->windowTitle(), QStringLiteral("New Tab"));
    if (typed) {
        answerSymbolDialog(symbol(4).toLower());
        doubleClickAt(tab, CentralWidgetTestAccess::form(*tab).mainwindowTabName, QPoint(3, 3));
    } else {
        // Emitted on the tab itself, as when a symbol is clicked in the chat. Both ways must lead
        // to the same listing and titles.
        emit tab->addSymbolChatRequested(symbol(4));
    }
    QCOMPARE(tab->getListingId(), listing(4));
    QCOMPARE(tab->getTabTitle(), symbol(4));
    QCOMPARE(tab->windowTitle(), symbol(4));

    // Docking has to hand the title back to the bar, so the symbol must be there and not "New
    // Tab".
    CentralWidgetTestAccess::form(*tab).mainwindowDock->click();
    QVERIFY(!tab->tabDetached());
    // Symbols of eight or more characters are expected as their first five and three dots:
    // ABCDEFGH would read ABCDE... on the bar.
    QCOMPARE(m_w.window->getTabText(), symbol(4).size() >= 8 ? symbol(4).left(5) + "..." : symbol(4));
}

void TestTabFullView::chatSymbolSwitchesWithoutFullView()
{
    CentralWidget *tab = m_w.currentTab();
    emit tab->addSymbolChatRequested(symbol(7));
    QCOMPARE(tab->getListingId(), listing(7));
    QCOMPARE(tab->getTabTitle(), symbol(7));
    // Unlike a symbol typed on an empty tab, one from the chat only switches the listing and opens
    // no windows.
    QCOMPARE(tab->getOpenedWidgetsCount(), 0);
    QVERIFY(!CentralWidgetTestAccess::form(*tab).fullViewButton->isChecked());
}

// --- "Open Stock" ---------------------------------------------------------------------

void TestTabFullView::searchIntoAnEmptyTabAsksNothing()
{
    CentralWidget *tab = m_w.currentTab();
    m_w.window->onListingSelected(listing(1), symbol(1));
    // There is nothing to replace in a tab without a listing, so it is used without a question.
    QVERIFY(presenter()->asked.isEmpty());
    QCOMPARE(tab->getListingId(), listing(1));
    QCOMPARE(m_w.window->getTabText(), symbol(1));
    QVERIFY(CentralWidgetTestAccess::form(*tab).fullViewButton->isChecked());
    QCOMPARE(tab->getOpenedWidgetsCount(), 5);
}

void TestTabFullView::searchForTheSameListingAsksNothing()
{
    CentralWidget *tab = m_w.currentTab();
    tab->setListingId(listing(1));
    // The spies start after the listing is set, so they see only what the search causes.
    QSignalSpy switched(tab, &CentralWidget::symbolChanged);
    QSignalSpy retitled(tab, &CentralWidget::titleChanged);
    m_w.window->onListingSelected(listing(1), symbol(1));
    QVERIFY(presenter()->asked.isEmpty());
    QCOMPARE(switched.count(), 0);
    // The listing is not switched again, but the title is still set once.
    QCOMPARE(retitled.count(), 1);
    // A tab that had its listing gets no Full View.
    QCOMPARE(tab->getOpenedWidgetsCount(), 0);
}

void TestTabFullView::searchAsksAndRemembers_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("button"); // -1: no box expected
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("newTab");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<int>("storedAfter");
    // A setting of -1 means nothing is stored. Stored values are 1 for a new tab and 0 for
    // replacing, so "remember" with button 0 stores 1 and with button 1 stores 0.
    QTest::newRow("ask, open in new tab") << -1 << 0 << false << true << false << -1;
    QTest::newRow("ask, open in new tab, remember") << -1 << 0 << true << true << false << 1;
    QTest::newRow("ask, replace") << -1 << 1 << false << false << true << -1;
    QTest::newRow("ask, replace, remember") << -1 << 1 << true << false << true << 0;
    // Cancelling with the check box ticked must not store a choice.
    QTest::newRow("ask, cancel") << -1 << 2 << true << false << false << -1;
    QTest::newRow("ask, closed") << -1 << -1 << false << false << false << -1;
    QTest::newRow("setting new tab") << 1 << -2 << false << true << false << 1;
    QTest::newRow("setting replace") << 0 << -2 << false << false << true << 0;
    // A stored value that is neither 0 nor 1 acts like replace, asks nothing and is left as it is.
    QTest::newRow("unknown setting replaces") << 5 << -2 << false << false << true << 5;
}

void TestTabFullView::searchAsksAndRemembers()
{
    QFETCH(int, setting);
    QFETCH(int, button);
    QFETCH(bool, remember);
    QFETCH(bool, newTab);
    QFETCH(bool, replaced);
    QFETCH(int, storedAfter);
    const QString key = QStringLiteral("userSettings/stockSearchOpenNewTab");
    // With -1 the key is left absent, and the final check reads an absent key as -1 again.
    if (setting != -1)
        Settings(Utilities::getMainSettingsFilePath()).setValue(key, setting);
    CentralWidget *tab = m_w.currentTab();
    tab->setListingId(listing(1));
    const int tabsBefore = m_w.window->getCentragWidgetsCount();
    // From -1 up a box is expected and gets this answer; -2 marks the rows where a stored setting
    // decides without asking.
    if (button >= -1)
        presenter()->answers << ChoiceAnswer{button, remember};

    m_w.window->onListingSelected(listing(2), symbol(2));

    if (button >= -1) {
        QCOMPARE(presenter()->asked.size(), 1);
        const ChoiceAsked asked = presenter()->asked.first();
        QCOMPARE(asked.title, QStringLiteral("Open Stock"));
        QCOMPARE(asked.text,
                 QStringLiteral("Do you want to replace the contents of the current tab or open a new tab?"));
        QCOMPARE(asked.buttons, (QStringList{"Open in New Tab", "Replace", "Cancel"}));
        QCOMPARE(asked.roles, (QList<QMessageBox::ButtonRole>{QMessageBox::YesRole, QMessageBox::NoRole,
                                                              QMessageBox::RejectRole}));
        QCOMPARE(asked.checkBox, QStringLiteral("Set as default"));
    } else {
        QVERIFY(presenter()->asked.isEmpty());
    }
    // On cancel both the number of tabs and the listing of the current tab must stay as they were.
    QCOMPARE(m_w.window->getCentragWidgetsCount(), tabsBefore + (newTab ? 1 : 0));
    QCOMPARE(tab->getListingId(), replaced ? listing(2) : listing(1));
    if (newTab) {
        CentralWidget *opened = m_w.currentTab();
        QVERIFY(opened != tab);
        QCOMPARE(opened->getListingId(), listing(2));
        QCOMPARE(m_w.window->getTabText(), symbol(2));
        QVERIFY(CentralWidgetTestAccess::form(*opened).fullViewButton->isChecked());
    }
    QCOMPARE(Settings(Utilities::getMainSettingsFilePath()).value(key, -1).toInt(), storedAfter);
}

void TestTabFullView::searchWithoutTabsOpensOne()
{
    // Closes the only tab, so there is no current tab to fill or to ask about.
    m_w.window->closeTab(0);
    QCOMPARE(m_w.window->getCentragWidgetsCount(), 0);
    m_w.window->onListingSelected(listing(3), symbol(3));
    QCOMPARE(m_w.window->getCentragWidgetsCount(), 1);
    QCOMPARE(m_w.currentTab()->getListingId(), listing(3));
    QVERIFY(presenter()->asked.isEmpty());
}

void TestTabFullView::watchlistOpensANewTabWhenNoneShowsIt()
{
    m_w.currentTab()->setListingId(listing(1));
    // Goes through the global signal, which also checks that the window is connected to it. The
    // tests below call the window's slot directly.
    emit GlobalEvents::instance()->globalEventCreateFullView(symbol(4));
    QCOMPARE(m_w.window->getCentragWidgetsCount(), 2);
    QCOMPARE(m_w.currentTab()->getListingId(), listing(4));
    QCOMPARE(m_w.window->getTabText(), symbol(4));
    QVERIFY(CentralWidgetTestAccess::form(*m_w.currentTab()).fullViewButton->isChecked());
    QVERIFY(presenter()->asked.isEmpty());
}

void TestTabFullView::watchlistAsks_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("button"); // -2: no box expected
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("newTab");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("storedAfter");
    QTest::newRow("ask, open in new tab, remember") << -1 << 0 << true << true << false << 1;
    // Showing the existing tab is the second button, and remembering it stores 0; a new tab stores
    // 1.
    QTest::newRow("ask, show existing") << -1 << 1 << false << false << true << -1;
    QTest::newRow("ask, show existing, remember") << -1 << 1 << true << false << true << 0;
    QTest::newRow("ask, cancel") << -1 << 2 << true << false << false << -1;
    QTest::newRow("setting show") << 0 << -2 << false << false << true << 0;
    QTest::newRow("setting new tab") << 1 << -2 << false << true << false << 1;
    // An unknown value does nothing here: no box, no new tab, no change of tab. In the search flow
    // the same kind of value replaces the listing.
    QTest::newRow("unknown setting") << 7 << -2 << false << false << false << 7;
}

void TestTabFullView::watchlistAsks()
{
    QFETCH(int, setting);
    QFETCH(int, button);
    QFETCH(bool, remember);
    QFETCH(bool, newTab);
    QFETCH(bool, shown);
    QFETCH(int, storedAfter);
    const QString key = QStringLiteral("userSettings/watchlistSymbolOpenNewTab");
    if (setting != -1)
        Settings(Utilities::getMainSettingsFilePath()).setValue(key, setting);
    CentralWidget *holder = m_w.currentTab();
    holder->setListingId(listing(5));
    // The new tab is the current one and has no listing, so a jump back to `holder` can be seen.
    m_w.window->addNewTab();
    CentralWidget *other = m_w.currentTab();
    QVERIFY(other != holder);
    if (button >= -1)
        presenter()->answers << ChoiceAnswer{button, remember};

    m_w.window->onWatchlistListingSelected(symbol(5));

    if (button >= -1) {
        QCOMPARE(presenter()->asked.size(), 1);
        const ChoiceAsked asked = presenter()->asked.first();
        QCOMPARE(asked.title, QStringLiteral("Open Stock"));
        QCOMPARE(asked.text,
                 QStringLiteral("Symbol is already opened, do you want to open it in a new tab or show existing tab?"));
        QCOMPARE(asked.buttons, (QStringList{"Open in New Tab", "Show Existing Tab", "Cancel"}));
        QCOMPARE(asked.roles.last(), QMessageBox::RejectRole);
        QCOMPARE(asked.checkBox, QStringLiteral("Set as default"));
    } else {
        QVERIFY(presenter()->asked.isEmpty());
    }
    // Counts the tabs with this listing and not all tabs: the new one makes it 2, while showing or
    // cancelling leaves 1.
    QCOMPARE(tabsWith(listing(5)), newTab ? 2 : 1);
    // Showing must bring `holder` to the front, and a cancelled or ignored request must leave the
    // other tab current.
    if (shown)
        QCOMPARE(m_w.currentTab(), holder);
    else if (!newTab)
        QCOMPARE(m_w.currentTab(), other);
    QCOMPARE(Settings(Utilities::getMainSettingsFilePath()).value(key, -1).toInt(), storedAfter);
}

void TestTabFullView::watchlistShowsAnUndockedTab()
{
    // 0 is the stored choice for showing the existing tab, so no question is asked.
    Settings(Utilities::getMainSettingsFilePath()).setValue(QStringLiteral("userSettings/watchlistSymbolOpenNewTab"), 0);
    CentralWidget *holder = m_w.currentTab();
    holder->setListingId(listing(6));
    holder->undock();
    m_w.window->addNewTab();
    // Taken after the new tab was added, so any later difference comes from the watchlist alone.
    // The undocked tab has no page on the bar that could be selected.
    const int barCount = ApplicationWindowTestAccess::tabWidget(*m_w.window)->count();
    const int current = ApplicationWindowTestAccess::tabWidget(*m_w.window)->currentIndex();
    m_w.window->onWatchlistListingSelected(symbol(6));
    QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_w.window)->count(), barCount);
    QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_w.window)->currentIndex(), current);
    QCOMPARE(tabsWith(listing(6)), 1);
    delete holder;
}

// "Show Existing Tab" for a tab in a window of its own that the trader
// minimized: the window comes back into sight, whether the choice was
// stored or answered in the question box.
void TestTabFullView::watchlistBringsAMinimizedUndockedTabBack_data()
{
    QTest::addColumn<int>("setting");
    QTest::newRow("stored choice") << 0;
    // Here -1 is written to the settings and not left absent; it must lead to the question all the
    // same.
    QTest::newRow("answered") << -1;
}

void TestTabFullView::watchlistBringsAMinimizedUndockedTabBack()
{
    QFETCH(int, setting);
    Settings(Utilities::getMainSettingsFilePath())
        .setValue(QStringLiteral("userSettings/watchlistSymbolOpenNewTab"), setting);
    if (setting == -1)
        presenter()->answers << ChoiceAnswer{1, false};
    CentralWidget *holder = m_w.currentTab();
    holder->setListingId(listing(6));
    holder->undock();
    // The window has to be on screen before it is minimized, or the minimized state checked next
    // would not be dependable.
    QVERIFY(QTest::qWaitForWindowExposed(holder));
    holder->showMinimized();
    QVERIFY(holder->isMinimized());
    m_w.window->addNewTab();

    m_w.window->onWatchlistListingSelected(symbol(6));

    QVERIFY(!holder->isMinimized());
    QVERIFY(holder->isVisible());
    // The tab comes back as its own window; showing it must not dock it.
    QVERIFY(holder->tabDetached());
    QCOMPARE(tabsWith(listing(6)), 1);
    delete holder;
}

void TestTabFullView::watchlistUnknownSymbolMatchesATabWithoutListing()
{
    // The first tab has no listing: an unknown symbol matches it.
    m_w.window->onWatchlistListingSelected(QStringLiteral("NOSUCH"));
    // An unknown symbol has no listing, which equals the null listing of the empty tab. That tab
    // counts as already showing it, so none is added.
    QCOMPARE(m_w.window->getCentragWidgetsCount(), 1);
    QVERIFY(presenter()->asked.isEmpty());
    // With no such tab a new one opens without a listing.
    m_w.currentTab()->setListingId(listing(1));
    m_w.window->onWatchlistListingSelected(QStringLiteral("NOSUCH"));
    QCOMPARE(m_w.window->getCentragWidgetsCount(), 2);
    QVERIFY(m_w.currentTab()->getListingId().isNull());
}

// Supplies main() and runs the private slots in the order they are declared. The moc file has to
// be included after it because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestTabFullView)
#include "tst_tabfullview.moc"
