// Random sequences of a trader's steps over the real window and its tabs,
// checked after every step against a plain model of the workspace: the tabs
// in their order, docked or in windows of their own, their listings and link
// colours, and the sub-windows each shows with their places and sizes. The
// live window and the state file are both compared: the file with what the
// last save must have written, and a start (after a quit or a kill) with
// what the file holds. Nothing shows a tab before the saves that follow a
// start: a tab is selected only where the trader has to select it to reach
// it, so tabs never shown since the start are saved again and again.
//
// QUORVANE_WORKSPACE_SEQUENCES sets how many random sequences run (a few by
// default, to keep the suite short) and QUORVANE_WORKSPACE_SEED the first
// seed; a failure prints its seed and every step up to it, and that seed
// alone runs the same steps again.
#include <applicationwindow.h>
#include <centralwidget.h>
#include <listingdatastore.h>
#include <marketdataprovider.h>
#include <messagepresenter.h>
#include <profile.h>
#include <settings.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <utilities.h>

#include <QAction>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QMenu>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRandomGenerator>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include "../common/marketstore.h"
#include "../common/qmlwarningcheck.h"
#include "../common/quietpresenter.h"
#include "../mainwindow/windowtestaccess.h"
#include "centralwidgettestaccess.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <memory>

namespace {
const QString CHART = QStringLiteral("chart");
const QString NEWS = QStringLiteral("news");
const QString TIME_SALE = QStringLiteral("timesale");
const QString BASICS = QStringLiteral("basics");
const QString BOOK = QStringLiteral("booksummary");
const QString CALENDAR = QStringLiteral("calendar");
const QString AUGUR = QStringLiteral("augur");
const QString UNLINKED = QStringLiteral("unlinked");

// The sub-windows the sequences open, move and close.
const QStringList KINDS = {CHART, NEWS, TIME_SALE, BASICS, BOOK, CALENDAR, AUGUR};
const QStringList FULL_VIEW_KINDS = {CHART, TIME_SALE, BASICS, NEWS, BOOK};
const QStringList COLOURS = {QStringLiteral("red"),    QStringLiteral("yellow"), QStringLiteral("blue"),
                             QStringLiteral("green"),  QStringLiteral("orange"), QStringLiteral("brown"),
                             QStringLiteral("purple"), QStringLiteral("gray"),   UNLINKED};
// How many of the market's listings the steps choose from.
constexpr int LISTINGS = 6;
// Steps in one random sequence.
constexpr int STEPS = 40;

// The least size of each kind's frame.
QSize minimumSize(const QString &kind)
{
    static const QHash<QString, QSize> sizes = {
        {CHART, {670, 300}},     {NEWS, {285, 200}},     {TIME_SALE, {170, 200}}, {BASICS, {170, 230}},
        {BOOK, {360, 200}},      {CALENDAR, {500, 400}}, {AUGUR, {900, 300}},
    };
    return sizes.value(kind);
}

// The header button that opens and closes a kind; the calendar has none (a
// new tab's default page opens it).
QToolButton *kindButton(CentralWidget *tab, const QString &kind)
{
    Ui_CentralWidget &form = CentralWidgetTestAccess::form(*tab);
    const QHash<QString, QToolButton *> buttons = {
        {CHART, form.chartingButton}, {NEWS, form.newsButton},  {TIME_SALE, form.timeAndSalesButton},
        {BASICS, form.basicsButton},  {BOOK, form.level2Button}, {AUGUR, form.augurButton},
    };
    return buttons.value(kind);
}

// Where a button opens its kind; the prediction-levels view fills the area.
QRect buttonPlace(const QString &kind, const QSizeF &area)
{
    if (kind == CHART)
        return QRect(0, 0, 670, 350);
    if (kind == BASICS)
        return QRect(0, 350, 180, 300);
    if (kind == BOOK)
        return QRect(184, 350, 360, 300);
    if (kind == NEWS)
        return QRect(720, 350, 320, 300);
    if (kind == TIME_SALE)
        return QRect(547, 350, 170, 300);
    return QRect(0, 0, std::max(int(area.width() - 15), 900), std::max(int(area.height() - 15), 300));
}

// The Full View's arrangement for an MDI area of that size, with no layout
// of the user's own stored.
QHash<QString, QRect> fullViewPlaces(const QSizeF &area)
{
    const int width = int(area.width());
    const int height = int(area.height());
    const int w = width >= 1016 ? width - 10 : 1005;
    const int chartHeight = height > 560 ? height - 310 : 330;
    const int lower = height > 560 ? 295 : 230;
    const int top = chartHeight + 4;
    return {{CHART, QRect(0, 0, w, chartHeight)},   {BASICS, QRect(0, top, 180, lower)},
            {BOOK, QRect(184, top, 360, lower)},     {TIME_SALE, QRect(547, top, 170, lower)},
            {NEWS, QRect(720, top, w - 720, lower)}};
}

// One tab as the trader knows it.
struct TabState
{
    int id = 0;
    QString symbol;
    QString link = UNLINKED;
    bool undocked = false;
    // Titled "Augur" (the prediction levels opened without a listing): it
    // follows no linked tab.
    bool augurTitle = false;
    bool fullView = false;
    // The shown sub-windows by kind.
    QMap<QString, QRect> windows;
    // A closed chart is only hidden: shown again, it keeps its place. It is
    // not part of the layout and does not outlive the run.
    bool hiddenChart = false;
    QPoint hiddenChartAt;

    bool allFullViewOpen() const
    {
        return std::all_of(FULL_VIEW_KINDS.begin(), FULL_VIEW_KINDS.end(),
                           [this](const QString &kind) { return windows.contains(kind); });
    }
};

QString describe(const TabState &tab, bool live)
{
    QStringList parts;
    if (live)
        parts << QStringLiteral("id %1").arg(tab.id);
    parts << QStringLiteral("symbol \"%1\"").arg(tab.symbol) << tab.link
          << (tab.undocked ? QStringLiteral("undocked") : QStringLiteral("docked"));
    if (tab.augurTitle)
        parts << QStringLiteral("titled Augur");
    if (live && tab.fullView)
        parts << QStringLiteral("Full View checked");
    for (auto it = tab.windows.cbegin(); it != tab.windows.cend(); ++it) {
        const QRect &r = it.value();
        parts << QStringLiteral("%1 (%2,%3 %4x%5)").arg(it.key()).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    return parts.join(QStringLiteral(", "));
}

QString describe(const QList<TabState> &tabs, bool live)
{
    QStringList lines;
    for (const TabState &tab : tabs)
        lines << QStringLiteral("    ") + describe(tab, live);
    return lines.isEmpty() ? QStringLiteral("    (no tab)") : lines.join(QLatin1Char('\n'));
}

// One step of the trader's. Tabs are named by their place in the saved
// order: the docked ones as on the bar, then the undocked ones.
struct Step
{
    enum Type {
        NewTab,
        CloseTab,
        CloseAllTabs,
        MoveTab,
        SelectTab,
        Open,
        Place,
        Close,
        FullView,
        Link,
        ChooseListing,
        Undock,
        Dock,
        Quit,
        Kill
    };
    Type type = NewTab;
    int tab = 0;
    int to = 0;
    QString name;
    QRect rect;

    QString text() const
    {
        switch (type) {
        case NewTab:
            return QStringLiteral("new tab");
        case CloseTab:
            return QStringLiteral("close tab %1").arg(tab);
        case CloseAllTabs:
            return QStringLiteral("close all tabs");
        case MoveTab:
            return QStringLiteral("move tab %1 to %2").arg(tab).arg(to);
        case SelectTab:
            return QStringLiteral("select tab %1").arg(tab);
        case Open:
            return QStringLiteral("tab %1: open %2").arg(tab).arg(name);
        case Place:
            return QStringLiteral("tab %1: %2 to (%3,%4) %5x%6")
                .arg(tab)
                .arg(name)
                .arg(rect.x())
                .arg(rect.y())
                .arg(rect.width())
                .arg(rect.height());
        case Close:
            return QStringLiteral("tab %1: close %2").arg(tab).arg(name);
        case FullView:
            return QStringLiteral("tab %1: Full View button").arg(tab);
        case Link:
            return QStringLiteral("tab %1: link %2").arg(tab).arg(name);
        case ChooseListing:
            return QStringLiteral("tab %1: choose %2").arg(tab).arg(name);
        case Undock:
            return QStringLiteral("undock tab %1").arg(tab);
        case Dock:
            return QStringLiteral("dock tab %1").arg(tab);
        case Quit:
            return QStringLiteral("quit and start again");
        case Kill:
            return QStringLiteral("kill and start again");
        }
        return QString();
    }
};

Step step(Step::Type type, int tab = 0, const QString &name = QString(), const QRect &rect = QRect(), int to = 0)
{
    Step s;
    s.type = type;
    s.tab = tab;
    s.name = name;
    s.rect = rect;
    s.to = to;
    return s;
}
}

Q_DECLARE_METATYPE(QList<Step>)

// The reference: what the trader has, and what the file must hold.
class WorkspaceModel
{
public:
    // The tabs in the saved order: the docked ones as on the bar, then the
    // undocked ones by ascending id.
    QList<TabState> tabs;
    // What the last save wrote.
    QList<TabState> saved;

    int dockedCount() const
    {
        return int(std::count_if(tabs.begin(), tabs.end(), [](const TabState &t) { return !t.undocked; }));
    }
    int freeId() const
    {
        int id = 1;
        while (std::any_of(tabs.begin(), tabs.end(), [id](const TabState &t) { return t.id == id; }))
            ++id;
        return id;
    }
    void sortUndocked()
    {
        const int docked = dockedCount();
        std::stable_sort(tabs.begin() + docked, tabs.end(),
                         [](const TabState &a, const TabState &b) { return a.id < b.id; });
    }
    void save() { saved = tabs; }
    // A start rebuilds the saved tabs in document order with fresh ids.
    void start()
    {
        tabs = saved;
        int id = 1;
        for (TabState &tab : tabs) {
            tab.id = id++;
            tab.hiddenChart = false;
            tab.fullView = tab.allFullViewOpen();
        }
    }
    // A tab of `link` switched to `symbol`: the others of that colour follow,
    // unless they are titled "augur".
    void follow(int from, const QString &symbol)
    {
        const QString link = tabs.at(from).link;
        if (link == UNLINKED)
            return;
        for (int i = 0; i < tabs.size(); ++i) {
            if (i != from && tabs.at(i).link == link && !tabs.at(i).augurTitle)
                tabs[i].symbol = symbol;
        }
    }
};

class TestWorkspaceSequence : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fixedSequences_data();
    void fixedSequences();
    void randomSequences_data();
    void randomSequences();

private:
    void start();
    void stop();
    // Runs the steps one by one, checking after each; the text names the
    // sequence in a failure.
    void run(const std::function<bool(Step *)> &next, const QString &name);
    // Does one step on the window and on the model.
    void perform(const Step &step);
    // A step that the model allows, drawn at random.
    Step randomStep(QRandomGenerator &random) const;
    // Empty when the window and the file agree with the model.
    QString differences() const;

    QList<TabState> liveTabs() const;
    QList<TabState> fileTabs(QString *error) const;
    QList<CentralWidget *> tabsInOrder() const;
    CentralWidget *reach(int index) const;
    QQuickItem *surface(CentralWidget *tab) const;
    QString statePath() const
    {
        return Utilities::getSaveLocation() + QLatin1Char('/') + Profile::instance()->getProfileUsername()
               + QStringLiteral(".xml");
    }
    QString symbol(int index) const { return m_market->listing(index).symbol; }
    static void settle();

    std::unique_ptr<SyntheticMarket> m_market;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<MarketDataProvider> m_provider;
    std::unique_ptr<ApplicationWindow> m_window;
    WorkspaceModel m_model;
};

void TestWorkspaceSequence::initTestCase()
{
    QmlWarningCheck::install();
    QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
    StyleManager::init();
    Profile::instance()->setEmail(QStringLiteral("sequence.trader@example.com"));
    MessagePresenter::install(std::make_unique<QuietPresenter>());
    m_market = std::make_unique<SyntheticMarket>(SyntheticMarket::smallUniverse(20));
    m_market->advance(50, false);
}

void TestWorkspaceSequence::init()
{
    QDir(Utilities::getSaveLocation()).removeRecursively();
    QVERIFY(QDir().mkpath(Utilities::getSaveLocation()));
    // A listing chosen in the search replaces the current tab's, without
    // asking.
    Settings settings(Utilities::getMainSettingsFilePath());
    settings.setValue(QStringLiteral("userSettings/stockSearchOpenNewTab"), 0);
    // A new tab opens the calendar, from its default page.
    QSettings page(Utilities::getSaveLocation() + QStringLiteral("/pageDefault.ini"), QSettings::IniFormat);
    page.setValue(QStringLiteral("calendar/default"), QStringLiteral("true"));
    page.setValue(QStringLiteral("calendar/posX"), 40);
    page.setValue(QStringLiteral("calendar/posY"), 30);
    page.setValue(QStringLiteral("calendar/width"), 700);
    page.setValue(QStringLiteral("calendar/height"), 450);
    page.sync();
    m_model = WorkspaceModel();
}

void TestWorkspaceSequence::cleanup()
{
    stop();
}

void TestWorkspaceSequence::start()
{
    m_engine = std::make_unique<QQmlEngine>();
    m_provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
    MarketStore::storeMarket(*m_provider->listingDatastore(), *m_market);
    m_window = std::make_unique<ApplicationWindow>(m_provider.get(), m_engine.get());
    m_window->resize(1400, 800);
    m_window->loadApp();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    settle();
}

void TestWorkspaceSequence::stop()
{
    m_window.reset();
    m_provider.reset();
    m_engine.reset();
}

void TestWorkspaceSequence::settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QList<CentralWidget *> TestWorkspaceSequence::tabsInOrder() const
{
    QList<CentralWidget *> tabs;
    QTabWidget *bar = ApplicationWindowTestAccess::tabWidget(*m_window);
    for (int index = 0; index < bar->count() - 1; ++index) {
        if (auto *tab = qobject_cast<CentralWidget *>(bar->widget(index)))
            tabs << tab;
    }
    for (CentralWidget *tab : ApplicationWindowTestAccess::centralWidgets(*m_window)) {
        if (!tabs.contains(tab))
            tabs << tab;
    }
    return tabs;
}

// The tab at that place, made reachable: a docked one is selected, as the
// trader has to click it first; an undocked one is a window of its own.
CentralWidget *TestWorkspaceSequence::reach(int index) const
{
    CentralWidget *tab = tabsInOrder().value(index);
    if (tab && !tab->tabDetached()) {
        ApplicationWindowTestAccess::tabWidget(*m_window)->setCurrentWidget(tab);
        settle();
    }
    return tab;
}

QQuickItem *TestWorkspaceSequence::surface(CentralWidget *tab) const
{
    QQuickItem *area = CentralWidgetTestAccess::mdiAreaItem(*tab);
    return area ? area->findChild<QQuickItem *>(QStringLiteral("mdiArea")) : nullptr;
}

QList<TabState> TestWorkspaceSequence::liveTabs() const
{
    QList<TabState> states;
    for (CentralWidget *tab : tabsInOrder()) {
        TabState state;
        state.id = tab->getId();
        state.symbol = tab->getSymbolName();
        state.link = tab->getLinkedColor();
        state.undocked = tab->tabDetached();
        state.augurTitle = tab->getTabTitle().compare(QLatin1String("augur"), Qt::CaseInsensitive) == 0;
        state.fullView = CentralWidgetTestAccess::form(*tab).fullViewButton->isChecked();
        if (QQuickItem *area = surface(tab)) {
            const QList<QQuickItem *> items = area->childItems();
            for (QQuickItem *item : items) {
                if (!KINDS.contains(item->objectName()) || !item->isVisible())
                    continue;
                const QRect rect(qRound(item->x()), qRound(item->y()), qRound(item->width()), qRound(item->height()));
                if (state.windows.contains(item->objectName()))
                    state.windows.insert(item->objectName() + QStringLiteral(" (twice)"), rect);
                else
                    state.windows.insert(item->objectName(), rect);
            }
        }
        states << state;
    }
    return states;
}

QList<TabState> TestWorkspaceSequence::fileTabs(QString *error) const
{
    QList<TabState> states;
    QFile file(statePath());
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no state file");
        return states;
    }
    QDomDocument document;
    if (!document.setContent(&file)) {
        *error = QStringLiteral("the state file does not parse");
        return states;
    }
    const QDomElement right = document.documentElement().firstChildElement(QStringLiteral("rightPart"));
    for (QDomElement tab = right.firstChildElement(QStringLiteral("centralWidget")); !tab.isNull();
         tab = tab.nextSiblingElement(QStringLiteral("centralWidget"))) {
        TabState state;
        state.symbol = tab.attribute(QStringLiteral("symbol"));
        state.link = tab.attribute(QStringLiteral("link"), UNLINKED);
        state.undocked = tab.attribute(QStringLiteral("detached")) == QLatin1String("true");
        state.augurTitle = tab.attribute(QStringLiteral("tabTitle")).compare(QLatin1String("augur"), Qt::CaseInsensitive) == 0;
        for (QDomElement child = tab.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            const auto number = [&child](const char *name) {
                return int(child.attribute(QLatin1String(name)).toDouble());
            };
            QString kind = child.tagName();
            if (state.windows.contains(kind))
                kind += QStringLiteral(" (twice)");
            state.windows.insert(kind, QRect(number("posX"), number("posY"), number("width"), number("height")));
        }
        states << state;
    }
    return states;
}

QString TestWorkspaceSequence::differences() const
{
    QStringList found;
    const QList<TabState> live = liveTabs();
    const auto same = [](const TabState &a, const TabState &b, bool live) {
        return a.symbol == b.symbol && a.link == b.link && a.undocked == b.undocked && a.augurTitle == b.augurTitle
               && a.windows == b.windows && (!live || (a.id == b.id && a.fullView == b.fullView));
    };
    const auto equal = [&same](const QList<TabState> &a, const QList<TabState> &b, bool live) {
        if (a.size() != b.size())
            return false;
        for (int i = 0; i < a.size(); ++i) {
            if (!same(a.at(i), b.at(i), live))
                return false;
        }
        return true;
    };
    if (!equal(live, m_model.tabs, true))
        found << QStringLiteral("  the window shows\n%1\n  where the trader has\n%2")
                     .arg(describe(live, true), describe(m_model.tabs, true));
    QString error;
    const QList<TabState> onFile = fileTabs(&error);
    if (!error.isEmpty())
        found << QStringLiteral("  ") + error;
    else if (!equal(onFile, m_model.saved, false))
        found << QStringLiteral("  the state file holds\n%1\n  where the last save wrote\n%2")
                     .arg(describe(onFile, false), describe(m_model.saved, false));
    return found.join(QLatin1Char('\n'));
}

void TestWorkspaceSequence::perform(const Step &s)
{
    WorkspaceModel &m = m_model;
    QTabWidget *bar = ApplicationWindowTestAccess::tabWidget(*m_window);
    switch (s.type) {
    case Step::NewTab: {
        auto *add = m_window->findChild<QAbstractButton *>(QStringLiteral("addTabButton"));
        QVERIFY(add);
        add->click();
        TabState tab;
        tab.id = m.freeId();
        tab.windows.insert(CALENDAR, QRect(40, 30, 700, 450));
        m.tabs.insert(m.dockedCount(), tab);
        m.save();
        break;
    }
    case Step::CloseTab: {
        CentralWidget *tab = tabsInOrder().value(s.tab);
        if (tab->tabDetached())
            tab->close();
        else
            QMetaObject::invokeMethod(tab, "closeTab");
        m.tabs.removeAt(s.tab);
        m.save();
        break;
    }
    case Step::CloseAllTabs: {
        QMenu *menu = ApplicationWindowTestAccess::tabMenu(*m_window);
        for (QAction *action : menu->actions()) {
            if (action->text() == QLatin1String("Close All Tabs"))
                action->trigger();
        }
        m.tabs.erase(std::remove_if(m.tabs.begin(), m.tabs.end(), [](const TabState &t) { return !t.undocked; }),
                     m.tabs.end());
        m.save();
        break;
    }
    case Step::MoveTab:
        bar->tabBar()->moveTab(s.tab, s.to);
        m.tabs.move(s.tab, s.to);
        m.save();
        break;
    case Step::SelectTab:
        reach(s.tab);
        break;
    case Step::Open: {
        CentralWidget *tab = reach(s.tab);
        TabState &t = m.tabs[s.tab];
        const QSizeF area = CentralWidgetTestAccess::mdiAreaItem(*tab)->size();
        kindButton(tab, s.name)->click();
        QRect place = buttonPlace(s.name, area);
        if (s.name == CHART && t.hiddenChart) {
            place.moveTopLeft(t.hiddenChartAt);
            t.hiddenChart = false;
        }
        t.windows.insert(s.name, place);
        if (s.name == AUGUR && t.symbol.isEmpty())
            t.augurTitle = true;
        m.save();
        break;
    }
    case Step::Place: {
        CentralWidget *tab = reach(s.tab);
        QQuickItem *item = surface(tab)->findChild<QQuickItem *>(s.name);
        // What a drag of the title bar or an edge leaves when it is let go.
        item->setX(s.rect.x());
        item->setY(s.rect.y());
        item->setWidth(s.rect.width());
        item->setHeight(s.rect.height());
        QMetaObject::invokeMethod(item, "commitGeometry");
        m.tabs[s.tab].windows.insert(s.name, s.rect);
        m.save();
        break;
    }
    case Step::Close: {
        CentralWidget *tab = reach(s.tab);
        // The frame's close button.
        CentralWidgetTestAccess::widgetData(*tab)->closeWidget(s.name);
        TabState &t = m.tabs[s.tab];
        if (s.name == CHART) {
            t.hiddenChart = true;
            t.hiddenChartAt = t.windows.value(CHART).topLeft();
        }
        t.windows.remove(s.name);
        if (FULL_VIEW_KINDS.contains(s.name))
            t.fullView = false;
        m.save();
        break;
    }
    case Step::FullView: {
        CentralWidget *tab = reach(s.tab);
        TabState &t = m.tabs[s.tab];
        const QSizeF area = CentralWidgetTestAccess::mdiAreaItem(*tab)->size();
        CentralWidgetTestAccess::form(*tab).fullViewButton->click();
        if (t.fullView) {
            for (const QString &kind : FULL_VIEW_KINDS) {
                if (kind == CHART && t.windows.contains(CHART)) {
                    t.hiddenChart = true;
                    t.hiddenChartAt = t.windows.value(CHART).topLeft();
                }
                t.windows.remove(kind);
            }
            t.fullView = false;
        } else {
            const QHash<QString, QRect> places = fullViewPlaces(area);
            for (const QString &kind : FULL_VIEW_KINDS)
                t.windows.insert(kind, places.value(kind));
            t.windows.remove(CALENDAR);
            t.hiddenChart = false;
            t.fullView = true;
        }
        m.save();
        break;
    }
    case Step::Link: {
        CentralWidget *tab = reach(s.tab);
        auto *menu = tab->findChild<QMenu *>(QStringLiteral("colorLinkMenu"));
        auto *action = menu ? menu->findChild<QAction *>(s.name) : nullptr;
        QVERIFY(action);
        action->trigger();
        // The file takes the colour at the next save.
        m.tabs[s.tab].link = s.name;
        break;
    }
    case Step::ChooseListing: {
        CentralWidget *tab = reach(s.tab);
        const ListingId listing = m_provider->listingDatastore()->getListingId(s.name, false);
        m_window->onListingSelected(listing, s.name);
        TabState &t = m.tabs[s.tab];
        const bool wasEmpty = t.symbol.isEmpty();
        if (t.symbol != s.name) {
            t.symbol = s.name;
            m.follow(s.tab, s.name);
        }
        if (wasEmpty && t.windows.isEmpty()) {
            const QHash<QString, QRect> places = fullViewPlaces(CentralWidgetTestAccess::mdiAreaItem(*tab)->size());
            for (const QString &kind : FULL_VIEW_KINDS)
                t.windows.insert(kind, places.value(kind));
            if (t.hiddenChart)
                t.hiddenChart = false;
            t.fullView = true;
        }
        m.save();
        break;
    }
    case Step::Undock: {
        CentralWidget *tab = reach(s.tab);
        CentralWidgetTestAccess::form(*tab).mainwindowUndock->click();
        TabState t = m.tabs.takeAt(s.tab);
        t.undocked = true;
        m.tabs.append(t);
        m.sortUndocked();
        m.save();
        break;
    }
    case Step::Dock: {
        CentralWidget *tab = tabsInOrder().value(s.tab);
        CentralWidgetTestAccess::form(*tab).mainwindowDock->click();
        TabState t = m.tabs.takeAt(s.tab);
        t.undocked = false;
        m.tabs.insert(m.dockedCount(), t);
        m.save();
        break;
    }
    case Step::Quit:
        stop();
        m.save();
        m.start();
        start();
        break;
    case Step::Kill: {
        QFile file(statePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray onDisk = file.readAll();
        file.close();
        stop();
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(onDisk), qint64(onDisk.size()));
        file.close();
        m.start();
        start();
        break;
    }
    }
    settle();
}

Step TestWorkspaceSequence::randomStep(QRandomGenerator &random) const
{
    const WorkspaceModel &m = m_model;
    const int docked = m.dockedCount();
    const int count = m.tabs.size();
    const auto pick = [&random](int size) { return int(random.bounded(size)); };
    // How often each step is drawn, in parts of the whole. Starts are the
    // slowest steps: a few per sequence.
    static const QVector<QPair<Step::Type, int>> weights = {
        {Step::NewTab, 6},         {Step::CloseTab, 3}, {Step::CloseAllTabs, 1}, {Step::MoveTab, 2},
        {Step::SelectTab, 3},      {Step::Open, 15},    {Step::Place, 30},       {Step::Close, 10},
        {Step::FullView, 5},       {Step::Link, 5},     {Step::ChooseListing, 5}, {Step::Undock, 3},
        {Step::Dock, 3},           {Step::Quit, 4},     {Step::Kill, 4},
    };
    static const int total = std::accumulate(weights.begin(), weights.end(), 0,
                                             [](int sum, const QPair<Step::Type, int> &w) { return sum + w.second; });
    for (;;) {
        int roll = pick(total);
        Step::Type type = Step::Quit;
        for (const auto &weight : weights) {
            if (roll < weight.second) {
                type = weight.first;
                break;
            }
            roll -= weight.second;
        }
        switch (type) {
        case Step::NewTab:
            if (count < 5)
                return step(Step::NewTab);
            break;
        case Step::CloseTab:
            if (count > 0)
                return step(Step::CloseTab, pick(count));
            break;
        case Step::CloseAllTabs:
            if (docked > 0)
                return step(Step::CloseAllTabs);
            break;
        case Step::MoveTab:
            if (docked > 1) {
                const int from = pick(docked);
                int to = pick(docked - 1);
                if (to >= from)
                    ++to;
                return step(Step::MoveTab, from, QString(), QRect(), to);
            }
            break;
        case Step::SelectTab:
            if (docked > 0)
                return step(Step::SelectTab, pick(docked));
            break;
        case Step::Open:
            if (count > 0) {
                const int tab = pick(count);
                QStringList closed;
                for (const QString &kind : KINDS) {
                    if (kind != CALENDAR && !m.tabs.at(tab).windows.contains(kind))
                        closed << kind;
                }
                if (!closed.isEmpty())
                    return step(Step::Open, tab, closed.at(pick(closed.size())));
            }
            break;
        case Step::Place:
            if (count > 0) {
                const int tab = pick(count);
                const QStringList open = m.tabs.at(tab).windows.keys();
                if (!open.isEmpty()) {
                    const QString kind = open.at(pick(open.size()));
                    const QSize least = minimumSize(kind);
                    const QRect rect(pick(900), pick(500), least.width() + pick(300), least.height() + pick(200));
                    return step(Step::Place, tab, kind, rect);
                }
            }
            break;
        case Step::Close:
            if (count > 0) {
                const int tab = pick(count);
                const QStringList open = m.tabs.at(tab).windows.keys();
                if (!open.isEmpty())
                    return step(Step::Close, tab, open.at(pick(open.size())));
            }
            break;
        case Step::FullView:
            if (count > 0)
                return step(Step::FullView, pick(count));
            break;
        case Step::Link:
            if (count > 0)
                return step(Step::Link, pick(count), COLOURS.at(pick(COLOURS.size())));
            break;
        case Step::ChooseListing:
            // The search box chooses for the window's current tab.
            if (docked > 0)
                return step(Step::ChooseListing, pick(docked), symbol(pick(LISTINGS)));
            break;
        case Step::Undock:
            if (docked > 0 && count - docked < 2)
                return step(Step::Undock, pick(docked));
            break;
        case Step::Dock:
            if (count > docked)
                return step(Step::Dock, docked + pick(count - docked));
            break;
        case Step::Quit:
        case Step::Kill:
            return step(type);
        }
    }
}

void TestWorkspaceSequence::run(const std::function<bool(Step *)> &next, const QString &name)
{
    start();
    // A first start: one new tab, empty but for its default page.
    TabState first;
    first.id = 1;
    first.windows.insert(CALENDAR, QRect(40, 30, 700, 450));
    m_model.tabs = {first};
    m_model.save();
    QStringList done;
    QString found = differences();
    if (!found.isEmpty())
        QFAIL(qPrintable(QStringLiteral("%1, at the first start:\n%2").arg(name, found)));
    Step s;
    while (next(&s)) {
        done << s.text();
        perform(s);
        if (QTest::currentTestFailed())
            return;
        found = differences();
        if (!found.isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1, after the steps\n    %2\n%3")
                                 .arg(name, done.join(QStringLiteral("\n    ")), found)));
    }
}

void TestWorkspaceSequence::fixedSequences_data()
{
    QTest::addColumn<QList<Step>>("steps");
    // A tab not shown since the start is saved twice by the chart opened in
    // the first tab: its windows stay where they were.
    QTest::newRow("a tab not shown since the start, saved twice")
        << QList<Step>{step(Step::NewTab),
                       step(Step::Place, 1, CALENDAR, QRect(307, 300, 700, 450)),
                       step(Step::Open, 1, NEWS),
                       step(Step::Place, 1, NEWS, QRect(307, 33, 321, 258)),
                       step(Step::SelectTab, 0),
                       step(Step::Quit),
                       step(Step::Open, 0, CHART)};
    QTest::newRow("a window at (50,20) in a tab not shown since the start")
        << QList<Step>{step(Step::NewTab), step(Step::Place, 1, CALENDAR, QRect(50, 20, 700, 450)),
                       step(Step::SelectTab, 0), step(Step::Quit), step(Step::Open, 0, NEWS),
                       step(Step::Place, 0, NEWS, QRect(10, 10, 300, 250))};
    // In a tab on show: a window past the right edge grows the surface, the
    // next save trims it to the window's right edge, and the save after takes
    // that edge for "no window" and moves every window left.
    QTest::newRow("a shown tab whose surface ends at its windows' edge")
        << QList<Step>{step(Step::Place, 0, CALENDAR, QRect(0, 0, 1400, 450)), step(Step::Open, 0, NEWS),
                       step(Step::Place, 0, CALENDAR, QRect(100, 0, 1300, 450))};
    // A new tab is saved in its place on the bar, before the undocked tabs,
    // as every later save writes it.
    QTest::newRow("a new tab beside an undocked one")
        << QList<Step>{step(Step::NewTab), step(Step::Undock, 0), step(Step::NewTab), step(Step::Kill),
                       step(Step::Undock, 1), step(Step::NewTab)};
    // A closed window is gone from the save that follows the close.
    QTest::newRow("close, then kill")
        << QList<Step>{step(Step::Open, 0, NEWS), step(Step::Close, 0, NEWS), step(Step::Kill)};
    QTest::newRow("Full View over open windows, then kill")
        << QList<Step>{step(Step::Open, 0, NEWS), step(Step::Open, 0, BASICS), step(Step::Open, 0, CHART),
                       step(Step::Open, 0, TIME_SALE), step(Step::Open, 0, BOOK), step(Step::FullView, 0),
                       step(Step::Kill)};
}

void TestWorkspaceSequence::fixedSequences()
{
    QFETCH(QList<Step>, steps);
    int at = 0;
    run([&steps, &at](Step *s) {
        if (at == steps.size())
            return false;
        *s = steps.at(at++);
        return true;
    }, QString::fromLatin1(QTest::currentDataTag()));
}

void TestWorkspaceSequence::randomSequences_data()
{
    QTest::addColumn<quint32>("seed");
    bool ok = false;
    int sequences = qEnvironmentVariableIntValue("QUORVANE_WORKSPACE_SEQUENCES", &ok);
    if (!ok || sequences < 1)
        sequences = 4;
    const quint32 first = quint32(qEnvironmentVariableIntValue("QUORVANE_WORKSPACE_SEED"));
    for (int i = 0; i < sequences; ++i) {
        const quint32 seed = first + quint32(i);
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
}

void TestWorkspaceSequence::randomSequences()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    // The steps are drawn as the sequence goes, each from the model as it
    // stands: a failing seed draws the same steps again.
    int left = STEPS;
    run([this, &random, &left](Step *s) {
        if (left-- == 0)
            return false;
        *s = randomStep(random);
        return true;
    }, QStringLiteral("seed %1").arg(seed));
}

QTEST_MAIN(TestWorkspaceSequence)

#include "tst_workspacesequence.moc"
