/*
 * Opens, closes, arranges, stores and restores the sub-windows of one tab and keeps the toolbar
 * buttons in step with them. Buttons, a stored layout, the default page and the Full View all go
 * through the same add methods, which point the models at the tab's listing, open the QML window
 * and call announceAdded. While m_arranging is above zero, additions and closings are only noted,
 * and finishArranging announces them together. A closed chart stays as a hidden item while other
 * kinds are destroyed, so code that asks what is open has to test visibility as well as existence.
 */
#include "tabsubwindows.h"

#include "chartcompanions.h"
#include "defaultpage.h"
#include "fullviewlayout.h"
#include "tablistingmodels.h"
#include "tabmdiarea.h"
#include "tabscreener.h"
#include "ui_centralwidget.h"
#include "workspaceconstants.h"

#include <basicsmodel.h>
#include <level2displaywidget.h>
#include <newsmodel.h>
#include <profile.h>
#include <qmlobjects.h>
#include <secfilingsmodel.h>
#include <settings.h>
#include <stimesalemodel.h>
#include <uiconstants.h>
#include <utilities.h>

#include <chartwidget.h>

#include <algorithm>

#include <QAction>
#include <QPair>
#include <QVector>
#include <QDomDocument>
#include <QDomElement>
#include <QDebug>
#include <QHash>
#include <QJsonDocument>
#include <QMenu>
#include <QQuickItem>
#include <QScopeGuard>
#include <QSettings>
#include <QSet>
#include <QToolButton>

namespace {
// The smallest chat room that still shows a few messages and its input.
constexpr int CHAT_MIN_WIDTH = 400;
constexpr int CHAT_MIN_HEIGHT = 300;
}

TabSubWindows::TabSubWindows(Ui_CentralWidget &form, const TabMdiArea *area, TabListingModels *models,
                             ChartCompanions *chart, TabScreener *screener, Settings *settings, QSettings *defaultPage,
                             QWidget *tab)
    : QObject(tab)
    , m_form(form)
    , m_area(area)
    , m_models(models)
    , m_chart(chart)
    , m_screener(screener)
    , m_settings(settings)
    , m_defaultPage(defaultPage)
    , m_tab(tab)
{
}

// To be called once: a second call would connect the handlers again and each click would act
// twice.
void TabSubWindows::connectButtons()
{
    using namespace WorkspaceConstants;
    // A click toggles the button first; each handler follows the new state.
    const auto toggle = [this](QToolButton *button, const QString &kind, auto open) {
        // Button, kind and action are captured by value, because `toggle` and its arguments are
        // gone when the first click comes.
        connect(button, &QAbstractButton::clicked, this, [this, button, kind, open] {
            if (button->isChecked())
                open();
            else
                close(kind);
        });
    };
    connect(m_form.fullViewButton, &QAbstractButton::clicked, this, [this] { addFullView(false); });
    toggle(m_form.chartingButton, CHART_WIDGET, [this] { addCharts(false, 0, 0, 670, 350, 0, 5, 1); });
    toggle(m_form.basicsButton, BASICS_WIDGET, [this] { addBasics(true, 0, 350, 180, 300); });
    toggle(m_form.level2Button, BOOK_SUMMARY_WIDGET, [this] { addBookSummary(true, 184, 350, 360, 300); });
    toggle(m_form.newsButton, NEWS_WIDGET, [this] { addLiveNews(true, 720, 350, 320, 300); });
    toggle(m_form.timeAndSalesButton, TIME_SALE_WIDGET, [this] { addTimeSale(true, 547, 350, 170, 300); });
    toggle(m_form.augurButton, AUGUR_WIDGET, [this] {
        // The tab's root QML item, the one the MDI area fills.
        const QQuickItem *area = m_area->item();
        const QQuickItem *root = area ? area->parentItem() : nullptr;
        const qreal width = root ? root->width() : 0;
        const qreal height = root ? root->height() : 0;
        // addAugur raises the size to at least 900 by 300. A root of 1200 by 800 gives 1185 by
        // 785; without a root the -15 by -15 computed here becomes 900 by 300.
        addAugur(true, 0, 0, static_cast<int>(width - 15), static_cast<int>(height - 15));
    });
    // Wired by hand rather than through `toggle`, because the hint has to be refreshed after
    // opening and after closing alike.
    connect(m_form.customScannerButton, &QToolButton::clicked, this, [this] {
        if (m_form.customScannerButton->isChecked())
            m_screener->addFilterBuilder(true, 0, 0, 960, 570, QString());
        else
            close(FILTER_BUILDER_WIDGET);
        emit hintChanged();
    });
    // The chat room is one sub-window: the button opens and closes it.
    connect(m_form.chatButton, &QToolButton::clicked, this, [this] {
        // Goes by whether the room exists, not by the button's checked state; addChatRoom and
        // close then set the button to match.
        if (m_area->find(CHAT_WIDGET)) {
            close(CHAT_WIDGET);
        } else {
            // In sight, where it hides the least of what the trader has open.
            const QRect place = m_area->freePlace(QSize(670, 400), QSize(CHAT_MIN_WIDTH, CHAT_MIN_HEIGHT),
                                                  QPoint(463, 22));
            addChatRoom(false, place.x(), place.y(), place.width(), place.height());
            // A room larger than the view grows the surface to take it in.
            m_area->takeIn(CHAT_WIDGET);
        }
    });
}

void TabSubWindows::addChatRoom(bool load, int posX, int posY, int width, int height)
{
    using namespace WorkspaceConstants;
    // A second request only marks the button. It must not reach connectToChatRoom again, since the
    // room is left once for each window.
    if (m_area->find(CHAT_WIDGET)) {
        m_form.chatButton->setChecked(true);
        return;
    }
    QQuickItem *item = m_area->open(CHAT_WIDGET, QStringLiteral("ChatWidget.qml"), posX, posY, CHAT_MIN_WIDTH,
                                    CHAT_MIN_HEIGHT, width, height);
    announceAdded(load);
    if (!item)
        return;
    m_form.chatButton->setChecked(true);
    // However the item goes (its close button, a layout that destroys it,
    // the tab closing), the room is left once for it.
    connect(item, &QObject::destroyed, this, &TabSubWindows::chatRoomClosed);
    // Comes after the destroyed connection, so a room that is joined already has its way out in
    // place.
    emit connectToChatRoom();
}

void TabSubWindows::addLiveNews(bool load, int posX, int posY, int width, int height)
{
    using namespace WorkspaceConstants;
    if (m_area->find(NEWS_WIDGET))
        return;
    // The models get the tab's listing before the view opens, so it does not start on the data of
    // an earlier one. An open view has returned above and keeps what it shows.
    m_models->news()->setListingId(m_models->listing());
    m_models->secFilings()->setListingId(m_models->listing());
    m_area->open(NEWS_WIDGET, QStringLiteral("LiveNewsWidget.qml"), posX, posY, 285, 200, width, height);
    announceAdded(load);
}

void TabSubWindows::addCalendar(bool load, int posX, int posY, int width, int height)
{
    m_area->open(WorkspaceConstants::CALENDAR_WIDGET, QStringLiteral("CalendarView.qml"), posX, posY, 500, 400,
                 width, height);
    announceAdded(load);
}

void TabSubWindows::addTimeSale(bool load, int posX, int posY, int width, int height)
{
    using namespace WorkspaceConstants;
    if (m_area->find(TIME_SALE_WIDGET))
        return;
    // The old trades go first, so the new view does not show them under the listing set on the
    // next line.
    m_models->timeSale()->clearData();
    m_models->timeSale()->setListingId(m_models->listing());
    m_area->open(TIME_SALE_WIDGET, QStringLiteral("TimeSaleWidget.qml"), posX, posY, 170, 200, width, height);
    announceAdded(load);
}

void TabSubWindows::addBookSummary(bool load, int posX, int posY, int width, int height)
{
    using namespace WorkspaceConstants;
    if (m_area->find(BOOK_SUMMARY_WIDGET))
        return;
    // Opened with -1 for both sizes; the wanted width and height are set below, once
    // level2Maximized is connected, so a signal caused by the resizing would already be heard.
    QQuickItem *item = m_area->open(BOOK_SUMMARY_WIDGET, QStringLiteral("BookSummaryWidget.qml"), posX, posY, 360,
                                    200, -1, -1);
    if (item) {
        // The signal is the view's; the frame around it has none.
        QObject *view = item;
        // A connection by name to a signal that does not exist fails with just a Qt warning, so
        // the frame is checked first and then the object in its "content" property.
        if (item->metaObject()->indexOfSignal("level2Maximized()") < 0)
            view = item->property("content").value<QObject *>();
        if (view && view->metaObject()->indexOfSignal("level2Maximized()") >= 0)
            connect(view, SIGNAL(level2Maximized()), this, SLOT(showHideLevel2BookEntryBar()));
        else
            qWarning().noquote() << "The Level II sub-window has no signal level2Maximized()";
        item->setWidth(width);
        item->setHeight(height);
    }
    announceAdded(load);
    if (auto *display = item ? item->findChild<Level2DisplayWidget *>(QStringLiteral("level2Display")) : nullptr) {
        // The display is the receiver, so these connections end with the window, while the two
        // summary models live on for the next one.
        connect(m_models->bidSummary(), &BookSummaryModel::gotData, display, &Level2DisplayWidget::bidDataArrived);
        connect(m_models->askSummary(), &BookSummaryModel::gotData, display, &Level2DisplayWidget::askDataArrived);
    }
    // A new window has to follow the stored setting from the start, not only after level2Maximized
    // is emitted.
    showHideLevel2BookEntryBar();
}

void TabSubWindows::showHideLevel2BookEntryBar()
{
    QObject *item = m_area->find(WorkspaceConstants::BOOK_SUMMARY_WIDGET);
    if (!item)
        return;
    // Read afresh on each call, so a changed setting takes effect the next time the view asks.
    const bool hide = m_settings->value(QStringLiteral("userSettings/hideLevel2BookEntryBar"), false).toBool();
    auto *plot = item->findChild<QQuickItem *>(QStringLiteral("plot"));
    auto *display = item->findChild<Level2DisplayWidget *>(QStringLiteral("level2Display"));
    if (hide) {
        auto *header = item->findChild<QQuickItem *>(QStringLiteral("header"));
        // Hiding the bar shrinks the plot to its header, or to 15 when there is none; showing it
        // again sets the plot to a fixed 41.
        if (plot)
            plot->setHeight(header ? header->height() : 15);
        if (display)
            display->setVisible(false);
    } else {
        if (plot)
            plot->setHeight(41);
        if (display)
            display->setVisible(true);
    }
}

void TabSubWindows::addCharts(bool load, int posX, int posY, int width, int height, int resolutionId,
                              int timeFrameId, int showExtHours)
{
    // There is no look for an open chart here, unlike in most add methods: a closed chart still
    // exists as a hidden item, so finding one would not mean that it is shown.
    m_chart->setUpChart(load, posX, posY, width, height, resolutionId, timeFrameId, showExtHours, m_models->news(),
                        m_models->events());
    announceAdded(load);
}

void TabSubWindows::addBasics(bool load, int posX, int posY, int width, int height)
{
    using namespace WorkspaceConstants;
    if (m_area->find(BASICS_WIDGET))
        return;
    m_models->basics()->setListingId(m_models->listing());
    m_area->open(BASICS_WIDGET, QStringLiteral("Basics.qml"), posX, posY, 170, 230, width, height);
    announceAdded(load);
}

void TabSubWindows::addAugur(bool load, int posX, int posY, int width, int height)
{
    using namespace WorkspaceConstants;
    if (m_area->find(AUGUR_WIDGET))
        return;
    // The smallest size is applied twice, as the window's limit and to the size asked for, so a
    // stored or computed size below it is raised before the window opens.
    m_area->open(AUGUR_WIDGET, QStringLiteral("AugurWidget.qml"), posX, posY, 900, 300, std::max(width, 900),
                 std::max(height, 300));
    // A stored tab comes back under the title it was saved with, which may
    // be one the trader gave it after the view opened.
    if (m_models->listing().isNull() && !m_restoring)
        emit augurOpenedWithoutListing();
    announceAdded(load);
}

void TabSubWindows::close(const QString &kind)
{
    using namespace WorkspaceConstants;
    // Looked up once, before anything is withdrawn. It may be null; the buttons and the signal
    // below are still handled then.
    QObject *item = m_area->find(kind);
    if (kind == CHART_WIDGET) {
        // The chart is hidden, not destroyed, so its item and settings are there when it is shown
        // again. Everything that writes or counts windows has to leave hidden ones out.
        if (item)
            item->setProperty("visible", false);
    } else if (WIDGET_KINDS.contains(kind) && item) {
        // Out of the look-ups first, so that find no longer returns this item even if the object
        // itself goes a little later.
        TabMdiArea::withdraw(item);
        QmlObjects::destroy(item);
    }
    // The scan result's window goes like the others; its run stops with it.
    if (kind == FILTER_RESULT_WIDGET)
        m_screener->resultClosed();
    // The buttons each kind unchecks; the Full View's too for the five it
    // opens.
    const QHash<QString, QToolButton *> buttons = {
        {CHAT_WIDGET, m_form.chatButton},
        {NEWS_WIDGET, m_form.newsButton},
        {TIME_SALE_WIDGET, m_form.timeAndSalesButton},
        {BOOK_SUMMARY_WIDGET, m_form.level2Button},
        {BASICS_WIDGET, m_form.basicsButton},
        {FILTER_BUILDER_WIDGET, m_form.customScannerButton},
        {AUGUR_WIDGET, m_form.augurButton},
        {CHART_WIDGET, m_form.chartingButton},
    };
    // Kinds without a button, such as the calendar and the scan result, give a null pointer here
    // and change nothing.
    if (QToolButton *button = buttons.value(kind))
        button->setChecked(false);
    if (FullViewLayout::kinds().contains(kind))
        m_form.fullViewButton->setChecked(false);
    // Before the signal below, so that a slot that saves the tab no longer meets the conditions of
    // the closed builder.
    if (kind == FILTER_BUILDER_WIDGET)
        m_screener->builderClosed();
    // Inside an arrangement the change is just recorded; finishArranging sends one signal for the
    // whole set.
    if (m_arranging > 0)
        m_changedWhileArranging = true;
    else
        emit closed();
}

void TabSubWindows::finishArranging()
{
    // Each increment of m_arranging needs exactly one call of this method. Closing the Full View
    // counts 0 to 1, closes five kinds that set the flag, then counts back to 0 and emits once.
    // The flag is cleared before the signal, so a slot that starts another arrangement begins with
    // a clean one.
    if (--m_arranging == 0 && m_changedWhileArranging) {
        m_changedWhileArranging = false;
        emit arranged();
    }
}

void TabSubWindows::announceAdded(bool load)
{
    // Counterpart of the test at the end of close. `load` is dropped during an arrangement,
    // because `arranged` replaces the single announcements.
    if (m_arranging > 0)
        m_changedWhileArranging = true;
    else
        emit added(load);
}

int TabSubWindows::openedCount() const
{
    int count = 0;
    for (const QString &kind : WorkspaceConstants::WIDGET_KINDS) {
        const QObject *item = m_area->find(kind);
        // Existence is not enough: a closed chart is still found, but it is not visible.
        if (item && item->property("visible").toBool())
            ++count;
    }
    return count;
}

// --- Full View -------------------------------------------------------------------

QString TabSubWindows::fullViewLayoutKey() const
{
    // The profile's user name is part of the key, so each user of the same settings has a Full
    // View layout of their own.
    return Profile::instance()->getProfileUsername() + QLatin1Char('/') + WorkspaceConstants::TOTAL_VIEW_LAYOUT_KEY;
}

void TabSubWindows::addFullView(bool skipCheck)
{
    using namespace WorkspaceConstants;
    // Whatever the Full View opens, moves and closes is announced once, when
    // its sub-windows are all in place: a save in between would hold half of
    // the change.
    ++m_arranging;
    // Covers the early returns below; without it they would leave the counter raised, and later
    // additions and closings would go unannounced.
    auto announce = qScopeGuard([this] { finishArranging(); });
    // With `skipCheck` the layout is applied whatever the button shows, which the "Reset default"
    // action needs. Otherwise an unchecked button means the Full View was just switched off.
    if (!skipCheck && !m_form.fullViewButton->isChecked()) {
        for (const QString &kind : {CHART_WIDGET, TIME_SALE_WIDGET, BOOK_SUMMARY_WIDGET, BASICS_WIDGET, NEWS_WIDGET})
            close(kind);
        return;
    }
    QQuickItem *root = m_area->item();
    if (!root)
        return;

    // Which sub-windows exist decides below between moving one and adding it.
    QQuickItem *area = m_area->surface();
    QHash<QString, QQuickItem *> existing;
    if (area) {
        // The Augur window is not in this list, so the Full View leaves it where it is.
        for (const QString &kind : {CHAT_WIDGET, NEWS_WIDGET, CHART_WIDGET, CALENDAR_WIDGET, TIME_SALE_WIDGET,
                                    BASICS_WIDGET, FILTER_RESULT_WIDGET, BOOK_SUMMARY_WIDGET, FILTER_BUILDER_WIDGET}) {
            if (auto *item = m_area->subWindow(kind))
                existing.insert(kind, item);
        }
    }

    const QString stored = m_settings->value(fullViewLayoutKey()).toString();
    const QHash<QString, FullViewLayout::Entry> entries = FullViewLayout::read(stored, root->width(), root->height());

    // Out of every look-up before they go, so that the save that follows
    // writes the Full View without them.
    for (const QString &kind : {CHAT_WIDGET, FILTER_BUILDER_WIDGET, FILTER_RESULT_WIDGET, CALENDAR_WIDGET}) {
        QQuickItem *item = existing.value(kind);
        if (!item)
            continue;
        // Set by hand, since the windows withdrawn below do not pass through close, which would
        // set it.
        m_changedWhileArranging = true;
        if (kind == FILTER_BUILDER_WIDGET) {
            // The builder takes the full close, because its conditions have to be cleared and its
            // button unchecked along with the window.
            close(FILTER_BUILDER_WIDGET);
            continue;
        }
        TabMdiArea::withdraw(item);
        QMetaObject::invokeMethod(item, "destroyWindow");
    }

    // Has to hold each kind that FullViewLayout::kinds() lists: value() gives null for a missing
    // one, and the loop below calls through the pointer without a test.
    const QHash<QString, QToolButton *> buttons = {
        {CHART_WIDGET, m_form.chartingButton}, {TIME_SALE_WIDGET, m_form.timeAndSalesButton},
        {BASICS_WIDGET, m_form.basicsButton},  {NEWS_WIDGET, m_form.newsButton},
        {BOOK_SUMMARY_WIDGET, m_form.level2Button},
    };
    QRectF united;
    for (const QString &kind : FullViewLayout::kinds()) {
        const FullViewLayout::Entry entry = entries.value(kind);
        // A kind the layout does not show is passed over, not closed: if its window is open, it
        // keeps its place.
        if (!entry.visible)
            continue;
        const QRectF rect = entry.rect;
        m_changedWhileArranging = true;
        if (QQuickItem *item = existing.value(kind)) {
            // An existing window is moved instead of reopened, so it keeps its contents. The add
            // methods would not help here, as most of them return at once for an open kind.
            item->setWidth(rect.width());
            item->setHeight(rect.height());
            item->setX(rect.x());
            item->setY(rect.y());
            // A closed chart is only hidden.
            if (kind == CHART_WIDGET)
                item->setVisible(true);
        } else {
            // The add methods take whole pixels, so the cast drops the fraction: 250.7 becomes
            // 250. Windows that are moved keep the exact value.
            const int x = static_cast<int>(rect.x());
            const int y = static_cast<int>(rect.y());
            const int width = static_cast<int>(rect.width());
            const int height = static_cast<int>(rect.height());
            if (kind == CHART_WIDGET)
                addCharts(false, x, y, width, height, 0, 5, 1);
            else if (kind == TIME_SALE_WIDGET)
                addTimeSale(true, x, y, width, height);
            else if (kind == BASICS_WIDGET)
                addBasics(true, x, y, width, height);
            else if (kind == NEWS_WIDGET)
                addLiveNews(true, x, y, width, height);
            else
                addBookSummary(true, x, y, width, height);
        }
        // Looked up again because the window may have been created just above. The stacking order
        // is set afterwards, as the add methods take none.
        if (QQuickItem *item = m_area->findItem(kind))
            item->setZ(entry.z);
        buttons.value(kind)->setChecked(true);
        united = united.isNull() ? rect : united.united(rect);
    }
    // The count is lowered by hand here, so the guard must be dismissed first. Otherwise it would
    // lower it again on return, to -1, and the test for zero would be off from then on.
    announce.dismiss();
    finishArranging();
    // Nothing laid out: the area keeps its size.
    if (area && !united.isNull()) {
        // Right and bottom edge of all the rectangles together, less 15. A chart at 0,0 of 670 by
        // 350 and basics at 0,350 of 180 by 300 unite to 670 by 650, so the area becomes 655 by
        // 635.
        area->setProperty("width", united.left() + united.width() - 15);
        area->setProperty("height", united.top() + united.height() - 15);
    }
    // Needed for the path with `skipCheck`, where no click has checked the button.
    m_form.fullViewButton->setChecked(true);
}

QJsonObject TabSubWindows::collectGeometry() const
{
    using namespace WorkspaceConstants;
    QJsonObject layout;
    for (const QString &kind : WIDGET_KINDS) {
        // Each kind gets an entry, with "visible" false to begin with; an open window overwrites
        // that and adds its geometry and z. The stored layout thus says explicitly which kinds are
        // closed.
        QJsonObject entry{{LAYOUT_VISIBLE_KEY, false}};
        const QObject *item = m_area->find(kind);
        if (item && item->property("visible").toBool()) {
            const QRectF rect(item->property("x").toReal(), item->property("y").toReal(),
                              item->property("width").toReal(), item->property("height").toReal());
            entry.insert(LAYOUT_GEOMETRY_KEY, Utilities::toJson(rect));
            entry.insert(LAYOUT_VISIBLE_KEY, true);
            entry.insert(LAYOUT_Z_KEY, item->property("z").toReal());
        }
        layout.insert(kind, entry);
    }
    return layout;
}

void TabSubWindows::updateFullViewButton()
{
    // Only which kinds the stored layout shows counts here, not where.
    QQuickItem *root = m_area->item();
    const QString stored = m_settings->value(fullViewLayoutKey()).toString();
    const QHash<QString, FullViewLayout::Entry> entries =
        FullViewLayout::read(stored, root ? root->width() : 0, root ? root->height() : 0);
    bool expected = false;
    bool allOpen = true;
    for (const QString &kind : FullViewLayout::kinds()) {
        if (!entries.value(kind).visible)
            continue;
        expected = true;
        const QObject *item = m_area->find(kind);
        if (!item || !item->property("visible").toBool())
            allOpen = false;
    }
    // `expected` is needed because allOpen stays true when the layout shows nothing, and the
    // button must not light up then. If the layout shows chart and news and news is closed,
    // allOpen is false and the button goes off. Other open windows do not count.
    m_form.fullViewButton->setChecked(expected && allOpen);
}

void TabSubWindows::showLayoutMenu(const QPoint &pos)
{
    auto *menu = new QMenu(tr("Layout"), m_tab);
    menu->setStyleSheet(MENU_STYLE_SHEET);
    // Each request builds its own menu; it goes once it has closed and its
    // choice has run.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    // Fetched once and captured by both actions, so the choice is stored for the profile the menu
    // was opened under.
    const QString key = fullViewLayoutKey();
    // With nothing open the entry is left out; saving then would store a Full View that shows no
    // window at all.
    if (openedCount() > 0) {
        QAction *save = menu->addAction(tr("Save current view as default"));
        connect(save, &QAction::triggered, this, [this, key] {
            // The geometry is collected when the action runs, not when the menu is built.
            const QByteArray json = QJsonDocument(collectGeometry()).toJson(QJsonDocument::Compact);
            m_settings->setValue(key, QString::fromUtf8(json));
        });
    }
    QAction *reset = menu->addAction(tr("Reset default"));
    connect(reset, &QAction::triggered, this, [this, key] {
        m_settings->setValue(key, QVariant());
        // Applies the layout at once, and passes true because the button may be unchecked when the
        // menu is used.
        addFullView(true);
    });
    // popup returns at once, which is why the menu is allocated and deletes itself. `pos` is
    // relative to the Full View button.
    menu->popup(m_form.fullViewButton->mapToGlobal(pos));
}

// --- The sub-windows in the workspace element -------------------------------------

void TabSubWindows::writeElements(QDomDocument &document, QDomElement &tab) const
{
    using namespace WorkspaceConstants;
    QQuickItem *surface = m_area->surface();
    QVector<QPair<QString, QQuickItem *>> written;
    for (const QString &kind : TabLayout::writtenKinds()) {
        QQuickItem *item = m_area->subWindow(kind);
        // A closed chart is only hidden; it is not part of the layout.
        if (!item || (kind == CHART_WIDGET && !item->isVisible()))
            continue;
        written.append({kind, item});
    }
    // Every sub-window opens in front of those already there, so the
    // document order is the stacking order a restart brings back. On screen
    // the higher z is in front, and of equal z (the Full View's) the later
    // child of the surface.
    const QList<QQuickItem *> children = surface ? surface->childItems() : QList<QQuickItem *>();
    // Sorts from back to front: a chart with z 1 and news with z 0 are written news first, so a
    // restart opens the chart last and in front.
    std::stable_sort(written.begin(), written.end(), [&children](const auto &a, const auto &b) {
        if (a.second->z() != b.second->z())
            return a.second->z() < b.second->z();
        return children.indexOf(a.second) < children.indexOf(b.second);
    });
    for (const auto &entry : written) {
        const QString &kind = entry.first;
        QDomElement element = document.createElement(kind);
        tab.appendChild(element);
        writeGeometry(kind, element);
        // These three kinds store more than a geometry: the chart its time settings, the result
        // and the builder their filter.
        if (kind == CHART_WIDGET || kind == FILTER_RESULT_WIDGET || kind == FILTER_BUILDER_WIDGET)
            writeSpecific(kind, element);
    }
}

void TabSubWindows::writeGeometry(const QString &kind, QDomElement &element) const
{
    if (QQuickItem *item = m_area->findItem(kind))
        TabLayout::writeGeometry(element, QRectF(item->x(), item->y(), item->width(), item->height()));
}

void TabSubWindows::writeSpecific(const QString &kind, QDomElement &element) const
{
    using namespace WorkspaceConstants;
    QObject *item = m_area->find(kind);
    if (!item)
        return;
    TabLayout::SubWindow window;
    window.kind = kind;
    if (kind == CHART_WIDGET) {
        const ChartWidget *chart = item->findChild<ChartWidget *>(QStringLiteral("chartObject"));
        // Without a chart object the element keeps its geometry and gets no time settings.
        if (!chart)
            return;
        window.resolutionId = chart->getResolutionID();
        window.timeFrameId = chart->getTimeframeID();
        window.showExtendedHours = chart->showExtendedHours() ? 1 : 0;
    } else if (kind == FILTER_BUILDER_WIDGET) {
        // Taken from the builder's model, so conditions that are edited but not yet run are stored
        // too.
        window.condition = m_screener->builderCondition();
    } else if (kind == FILTER_RESULT_WIDGET) {
        m_screener->writeResult(window);
    }
    TabLayout::writeSpecific(element, window);
}

void TabSubWindows::restore(const QVector<TabLayout::SubWindow> &windows)
{
    using namespace WorkspaceConstants;
    // Keeps addAugur from asking for a new title while the stored one is coming back. The guard on
    // the next line ends this state however the method is left.
    m_restoring = true;
    auto restored = qScopeGuard([this] { m_restoring = false; });
    QSet<QString> opened;
    // A copy of each entry, because position and size are brought into range below. Windows open
    // in the order of the list, which is also their stacking order.
    for (TabLayout::SubWindow w : windows) {
        // Position and size come from a stored layout and may lie outside what can be shown, so
        // they are bounded before any window is built from them.
        w.x = TabLayout::boundedPosition(w.x);
        w.y = TabLayout::boundedPosition(w.y);
        w.width = TabLayout::boundedSize(w.width);
        w.height = TabLayout::boundedSize(w.height);
        if (w.kind == CHART_WIDGET)
            addCharts(true, w.x, w.y, w.width, w.height, w.resolutionId, w.timeFrameId, w.showExtendedHours);
        else if (w.kind == NEWS_WIDGET)
            addLiveNews(true, w.x, w.y, w.width, w.height);
        else if (w.kind == CALENDAR_WIDGET)
            addCalendar(true, w.x, w.y, w.width, w.height);
        else if (w.kind == TIME_SALE_WIDGET)
            addTimeSale(true, w.x, w.y, w.width, w.height);
        else if (w.kind == BASICS_WIDGET)
            addBasics(true, w.x, w.y, w.width, w.height);
        else if (w.kind == FILTER_RESULT_WIDGET)
            m_screener->restoreResult(w);
        else if (w.kind == BOOK_SUMMARY_WIDGET)
            addBookSummary(true, w.x, w.y, w.width, w.height);
        else if (w.kind == FILTER_BUILDER_WIDGET)
            m_screener->addFilterBuilder(true, w.x, w.y, w.width, w.height, w.condition);
        else if (w.kind == AUGUR_WIDGET)
            addAugur(true, w.x, w.y, w.width, w.height);
        opened.insert(w.kind);
    }

    // Only after every sub-window is back, the chart's first.
    const QList<QPair<QString, QToolButton *>> marks = {
        {CHART_WIDGET, m_form.chartingButton},
        {TIME_SALE_WIDGET, m_form.timeAndSalesButton},
        {BOOK_SUMMARY_WIDGET, m_form.level2Button},
        {BASICS_WIDGET, m_form.basicsButton},
        {FILTER_BUILDER_WIDGET, m_form.customScannerButton},
        {NEWS_WIDGET, m_form.newsButton},
        {AUGUR_WIDGET, m_form.augurButton},
    };
    for (const auto &mark : marks) {
        if (opened.contains(mark.first))
            mark.second->setChecked(true);
    }
    // Comes last, since it compares the stored Full View with the windows now open; called
    // earlier, it would find them missing.
    updateFullViewButton();
}

// --- Default page ------------------------------------------------------------------

void TabSubWindows::createDefaultPage()
{
    DefaultPage::writeDefaults(*m_defaultPage);
}

void TabSubWindows::loadDefaultPage()
{
    using namespace WorkspaceConstants;
    // Unlike restore, the windows opened below pass `load` as false, so they are announced like
    // additions of the user.
    const QList<DefaultPage::Entry> entries = DefaultPage::read(*m_defaultPage);
    for (const DefaultPage::Entry &e : entries) {
        // A new tab does not join the chat room on its own: the chat opens
        // from its button only.
        if (e.kind == CHAT_WIDGET)
            continue;
        if (e.kind == NEWS_WIDGET)
            addLiveNews(false, e.x, e.y, e.width, e.height);
        else if (e.kind == CALENDAR_WIDGET)
            addCalendar(false, e.x, e.y, e.width, e.height);
        else if (e.kind == CHART_WIDGET)
            addCharts(false, e.x, e.y, e.width, e.height, 0, 5, 1);
        else if (e.kind == TIME_SALE_WIDGET)
            addTimeSale(false, e.x, e.y, e.width, e.height);
        else if (e.kind == FILTER_RESULT_WIDGET)
            m_screener->addFilterResult(false, e.x, e.y, e.width, e.height);
        else if (e.kind == BOOK_SUMMARY_WIDGET)
            addBookSummary(false, e.x, e.y, e.width, e.height);
        else if (e.kind == FILTER_BUILDER_WIDGET)
            m_screener->addFilterBuilder(false, e.x, e.y, e.width, e.height, QString());
    }
}

void TabSubWindows::saveDefaultPage()
{
    // The sub-windows are the items under "mdiArea" named by their kind id;
    // a closed chart is only hidden and is not part of the page.
    QList<QPair<QString, QRectF>> subWindows;
    // Without a surface the list stays empty, and the page is written with no sub-windows.
    if (QQuickItem *area = m_area->surface()) {
        const QList<QQuickItem *> items = area->childItems();
        for (const QQuickItem *item : items) {
            // The surface may have children that are no sub-windows, so an item counts only if its
            // object name is one of the known kinds.
            if (!WorkspaceConstants::WIDGET_KINDS.contains(item->objectName()) || !item->isVisible())
                continue;
            subWindows.append({item->objectName(), QRectF(item->x(), item->y(), item->width(), item->height())});
        }
    }
    DefaultPage::write(*m_defaultPage, subWindows);
}
