// Random sequences of a trader's steps over the real window and its tabs,
// checked after every step against a plain model of the workspace: the tabs
// in their order, docked or in windows of their own, their listings and link
// colours, and the sub-windows each shows with their places and sizes. The
// live window and the state file are both compared: the file with what the
// last save must have written, and a start (after a quit or a kill) with
// what the file holds. Nothing shows a tab before the saves that follow a
// start: a tab is selected only where the trader has to select it to reach
// it, so tabs never shown since the start are saved again and again.
// Besides the sub-windows: scan results run from the presets menu with
// their names and conditions, tabs renamed by a double click, and starts
// on a file whose undocked tabs have places and sizes no window can have.
//
// QUORVANE_WORKSPACE_SEQUENCES sets how many random sequences run (a few by
// default, to keep the suite short) and QUORVANE_WORKSPACE_SEED the first
// seed; a failure prints its seed and every step up to it, and that seed
// alone runs the same steps again.
#include <applicationwindow.h>
#include <centralwidget.h>
#include <filtercompiler.h>
#include <filterbuildermodel.h>
#include <listingdatastore.h>
#include <marketdataprovider.h>
#include <messagepresenter.h>
#include <profile.h>
#include <screenerpresets.h>
#include <settings.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <utilities.h>
#include <workspaceconstants.h>

#include <QAction>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QInputDialog>
#include <QMenu>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QApplication>
#include <QRandomGenerator>
#include <QScreen>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtMath>
#include <QtTest>

#include "../common/marketstore.h"
#include "../common/qmlwarningcheck.h"
#include "../common/quietpresenter.h"
#include "../mainwindow/windowtestaccess.h"
#include "centralwidgettestaccess.h"
#include "storedgeometry.h"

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
const QString RESULT = QStringLiteral("filterresult");
const QString UNLINKED = QStringLiteral("unlinked");
const QString NEW_TAB = QStringLiteral("New Tab");

// The sub-windows the sequences open, move and close; the scan result is
// opened by a preset.
const QStringList KINDS = {CHART, NEWS, TIME_SALE, BASICS, BOOK, CALENDAR, AUGUR, RESULT};
// Names a trader gives tabs: none of them a symbol.
const QStringList TAB_NAMES = {QStringLiteral("Mine 2"), QStringLiteral("Morning list"), QStringLiteral("Gap ideas")};
// The presets the sequences run, as group and entry.
const QList<QPair<QString, QString>> PRESETS = {
    {QStringLiteral("Biggest $ Gainers"), QStringLiteral("$5 and under")},
    {QStringLiteral("Biggest % Gainers By Exchange"), QStringLiteral("NASDAQ")},
    {QStringLiteral("Earnings in past 24 hours"), QStringLiteral("up 5% intraday 24h")},
};
// Stored places and sizes of an undocked tab that no window can have, or
// that keep its title bar off the screen (a window that fits the screen
// with only its lowest 100 px or its rightmost 80 px in sight), as the
// attributes that say them.
QStringList hostileGeometries()
{
    return {
        QStringLiteral(R"(pos_x="60" pos_y="40" width="0" height="0")"),
        QStringLiteral(R"(pos_x="60" pos_y="40")"),
        QStringLiteral(R"(pos_x="60" pos_y="40" width="-640" height="-480")"),
        QStringLiteral(R"(pos_x="60" pos_y="40" width="1" height="1")"),
        QStringLiteral(R"(pos_x="60" pos_y="40" width="wide" height="NaN")"),
        StoredGeometry::aboveTheScreen(),
        StoredGeometry::leftOfTheScreen(),
    };
}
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
        {BOOK, {360, 200}},      {CALENDAR, {500, 400}}, {AUGUR, {900, 300}}, {RESULT, {775, 200}},
    };
    return sizes.value(kind);
}

// The least size a sub-window's frame states.
QSize leastSize(const QQuickItem *frame)
{
    return QSize(qCeil(frame->property("minimumWidth").toReal()), qCeil(frame->property("minimumHeight").toReal()));
}

// Draws the surface that shows an item once, as the screen would: its
// layouts follow what changed, and what they call for later runs.
void drawOnce(const QQuickItem *item)
{
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *view = qobject_cast<QQuickWidget *>(widget);
        if (view && view->quickWindow() == item->window())
            view->grabFramebuffer();
    }
    QCoreApplication::processEvents();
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
    QString title = NEW_TAB;
    bool fullView = false;
    // The shown sub-windows by kind.
    QMap<QString, QRect> windows;
    // The scan the result window shows, while it is open: its name and
    // filter XML.
    QString resultName;
    QString resultCondition;
    // An undocked tab's window: its place and size as shown, or as stored.
    // Not part of the model: every undocked window must be usable and have
    // its title bar on a screen, and once saved the file holds it as shown.
    QRect window;
    // A closed chart is only hidden: shown again, it keeps its place. It is
    // not part of the layout and does not outlive the run.
    bool hiddenChart = false;
    QPoint hiddenChartAt;

    // Titled "Augur" (the prediction levels opened without a listing): it
    // follows no linked tab and keeps its title when it takes a listing.
    bool augurTitle() const { return title.compare(QLatin1String("augur"), Qt::CaseInsensitive) == 0; }
    void closeResult()
    {
        windows.remove(RESULT);
        resultName.clear();
        resultCondition.clear();
    }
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
          << (tab.undocked ? QStringLiteral("undocked") : QStringLiteral("docked"))
          << QStringLiteral("titled \"%1\"").arg(tab.title);
    if (tab.windows.contains(RESULT))
        parts << QStringLiteral("scan \"%1\" of %2 characters").arg(tab.resultName).arg(tab.resultCondition.size());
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
        Preset,
        Rename,
        Quit,
        Kill,
        // Quit, then start on the file with an undocked tab's stored place
        // and size replaced.
        HostileGeometry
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
        case Preset:
            return QStringLiteral("tab %1: preset %2").arg(tab).arg(name);
        case Rename:
            return QStringLiteral("rename tab %1 \"%2\"").arg(tab).arg(name);
        case Quit:
            return QStringLiteral("quit and start again");
        case Kill:
            return QStringLiteral("kill and start again");
        case HostileGeometry:
            return QStringLiteral("quit, store undocked tab %1 with %2, start again").arg(tab).arg(name);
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
    // Whether anything was saved since the start: until then the file holds
    // the undocked windows as the start found them.
    bool savedSinceStart = false;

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
    void save()
    {
        saved = tabs;
        savedSinceStart = true;
    }
    // A start rebuilds the saved tabs in document order with fresh ids.
    void start()
    {
        tabs = saved;
        savedSinceStart = false;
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
            if (i != from && tabs.at(i).link == link && !tabs.at(i).augurTitle()) {
                tabs[i].symbol = symbol;
                tabs[i].title = symbol;
            }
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
    // The filter XML of a preset, as the presets menu runs it.
    static QString presetXml(const QString &group, const QString &entry);
    // Rewrites the undocked tab at that place in the state file with the
    // attributes of a hostile place and size.
    void storeGeometry(int index, const QString &attributes);
    static void settle();

    FilterCompiler m_compiler;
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
    // Start-up installs the compiler that scan runs need.
    FilterCondition::setCompiler(&m_compiler);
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
    // As the data layer ends the initial data: the presets' sectors become
    // known.
    m_provider->listingDatastore()->finishProcessingInitialData();
    m_window = std::make_unique<ApplicationWindow>(m_provider.get(), m_engine.get());
    m_window->resize(1400, 800);
    m_window->loadApp();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    settle();
}

QString TestWorkspaceSequence::presetXml(const QString &group, const QString &entry)
{
    const FilterBuilderModel builder;
    for (const ScreenerPresets::Group &g : ScreenerPresets::build(builder.getAllSectors(), builder.getAllStockTypes())) {
        for (const ScreenerPresets::Entry &e : g.entries) {
            if (e.title == group && e.text == entry)
                return e.xml;
        }
    }
    return QString();
}

void TestWorkspaceSequence::storeGeometry(int index, const QString &attributes)
{
    QFile file(statePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QDomDocument document;
    QVERIFY(document.setContent(&file));
    file.close();
    const QDomElement right = document.documentElement().firstChildElement(QStringLiteral("rightPart"));
    QDomElement tab = right.firstChildElement(QStringLiteral("centralWidget"));
    for (int i = 0; i < index; ++i)
        tab = tab.nextSiblingElement(QStringLiteral("centralWidget"));
    QCOMPARE(tab.attribute(QStringLiteral("detached")), QStringLiteral("true"));
    QVERIFY(StoredGeometry::replace(tab, attributes));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(document.toByteArray(1));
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
        state.title = tab->getTabTitle();
        if (state.undocked)
            state.window = QRect(tab->pos(), tab->size());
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
        if (state.windows.contains(RESULT)) {
            state.resultName = CentralWidgetTestAccess::filterResultModel(*tab)->getFilterResultName();
            state.resultCondition = CentralWidgetTestAccess::screenerCondition(*tab);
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
        state.title = tab.attribute(QStringLiteral("tabTitle"));
        if (state.undocked)
            state.window = QRect(tab.attribute(QStringLiteral("pos_x")).toInt(),
                                 tab.attribute(QStringLiteral("pos_y")).toInt(),
                                 tab.attribute(QStringLiteral("width")).toInt(),
                                 tab.attribute(QStringLiteral("height")).toInt());
        for (QDomElement child = tab.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            const auto number = [&child](const char *name) {
                return int(child.attribute(QLatin1String(name)).toDouble());
            };
            QString kind = child.tagName();
            if (kind == RESULT) {
                state.resultName = child.attribute(QStringLiteral("name"));
                state.resultCondition = child.attribute(QStringLiteral("condition"));
            }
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
        return a.symbol == b.symbol && a.link == b.link && a.undocked == b.undocked && a.title == b.title
               && a.windows == b.windows && a.resultName == b.resultName && a.resultCondition == b.resultCondition
               && (!live || (a.id == b.id && a.fullView == b.fullView));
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

    // Undocked windows: usable and in reach, whatever the file they came
    // from held, and once saved the file holds them as they are shown.
    const QSize least = WorkspaceConstants::UNDOCKED_LEAST_SIZE;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (int i = 0; i < live.size(); ++i) {
        const TabState &tab = live.at(i);
        if (!tab.undocked)
            continue;
        const QRect &w = tab.window;
        const auto text = [](const QRect &r) {
            return QStringLiteral("(%1,%2) %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        if (w.width() < least.width() || w.height() < least.height())
            found << QStringLiteral("  the undocked tab %1 is a window of %2, too small to use").arg(i).arg(text(w));
        if (std::none_of(screens.begin(), screens.end(),
                         [&w](const QScreen *screen) { return screen->availableGeometry().contains(w.topLeft()); }))
            found << QStringLiteral("  the undocked tab %1 at %2 has its title bar off the screens").arg(i).arg(text(w));
        if (m_model.savedSinceStart && error.isEmpty() && i < onFile.size() && onFile.at(i).window != w)
            found << QStringLiteral("  the undocked tab %1 shows as %2 where the file holds %3")
                         .arg(i)
                         .arg(text(w), text(onFile.at(i).window));
    }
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
            t.title = QStringLiteral("Augur");
        m.save();
        break;
    }
    case Step::Place: {
        CentralWidget *tab = reach(s.tab);
        QQuickItem *item = surface(tab)->findChild<QQuickItem *>(s.name);
        // What a drag of the title bar or an edge leaves when it is let go.
        // The trader sees the frame drawn all through the drag: its view
        // lays out at each width it passes, and an edge stops at the least
        // size the frame then states (the scan result's buttons wrap into a
        // second row when it is narrow, and the frame keeps them whole).
        const auto settle = [item] {
            QSize least;
            for (int pass = 0; pass < 4 && least != leastSize(item); ++pass) {
                least = leastSize(item);
                drawOnce(item);
            }
        };
        item->setX(s.rect.x());
        item->setY(s.rect.y());
        item->setWidth(s.rect.width());
        settle();
        item->setHeight(s.rect.height());
        settle();
        const QRect rect(s.rect.topLeft(), s.rect.size().expandedTo(leastSize(item)));
        QMetaObject::invokeMethod(item, "commitGeometry");
        m.tabs[s.tab].windows.insert(s.name, rect);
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
        if (s.name == RESULT)
            t.closeResult();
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
            t.closeResult();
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
        if (!t.augurTitle())
            t.title = s.name;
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
    case Step::Preset: {
        CentralWidget *tab = reach(s.tab);
        const QStringList names = s.name.split(QLatin1Char('|'));
        QAction *chosen = nullptr;
        for (QAction *group : CentralWidgetTestAccess::form(*tab).scansButton->menu()->actions()) {
            if (!group->menu() || group->menu()->title() != names.value(0))
                continue;
            for (QAction *entry : group->menu()->actions()) {
                if (entry->text() == names.value(1))
                    chosen = entry;
            }
        }
        QVERIFY(chosen);
        chosen->trigger();
        const QString name = names.join(QLatin1Char(' '));
        // The run waits while the result's worker holds its lock.
        QTRY_COMPARE(CentralWidgetTestAccess::filterResultModel(*tab)->getFilterResultName(), name);
        TabState &t = m.tabs[s.tab];
        // A new result window opens where the presets put it; an open one
        // stays where it is and shows the new scan.
        if (!t.windows.contains(RESULT))
            t.windows.insert(RESULT, QRect(90, 10, 860, 460));
        t.resultName = name;
        t.resultCondition = presetXml(names.value(0), names.value(1));
        QVERIFY(!t.resultCondition.isEmpty());
        m.save();
        break;
    }
    case Step::Rename: {
        CentralWidget *tab = reach(s.tab);
        QTimer::singleShot(0, m_window.get(), [this, &s] {
            auto *dialog = m_window->findChild<QInputDialog *>();
            QVERIFY(dialog);
            dialog->setTextValue(s.name);
            dialog->accept();
        });
        m_window->tabDoubleClick(bar->indexOf(tab));
        m.tabs[s.tab].title = s.name;
        m.save();
        break;
    }
    case Step::Quit:
        stop();
        m.save();
        m.start();
        start();
        break;
    case Step::HostileGeometry:
        stop();
        m.save();
        storeGeometry(s.tab, s.name);
        if (QTest::currentTestFailed())
            return;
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
        {Step::Dock, 3},           {Step::Preset, 4},   {Step::Rename, 3},       {Step::Quit, 4},
        {Step::Kill, 4},           {Step::HostileGeometry, 2},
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
                    if (kind != CALENDAR && kind != RESULT && !m.tabs.at(tab).windows.contains(kind))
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
        case Step::Preset:
            if (count > 0) {
                const QPair<QString, QString> &preset = PRESETS.at(pick(PRESETS.size()));
                return step(Step::Preset, pick(count), preset.first + QLatin1Char('|') + preset.second);
            }
            break;
        case Step::Rename:
            // A double click on the tab bar renames a docked tab.
            if (docked > 0)
                return step(Step::Rename, pick(docked), TAB_NAMES.at(pick(TAB_NAMES.size())));
            break;
        case Step::HostileGeometry:
            if (count > docked) {
                const QStringList geometries = hostileGeometries();
                return step(Step::HostileGeometry, docked + pick(count - docked),
                            geometries.at(pick(geometries.size())));
            }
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
    // The result window's close button closes it, for good.
    const QString dollarFive = PRESETS.at(0).first + QLatin1Char('|') + PRESETS.at(0).second;
    const QString nasdaq = PRESETS.at(1).first + QLatin1Char('|') + PRESETS.at(1).second;
    QTest::newRow("a scan result closed, then kill")
        << QList<Step>{step(Step::Preset, 0, dollarFive), step(Step::Close, 0, RESULT), step(Step::Kill)};
    // The file names the scan the window shows, from the first save of its
    // run on.
    QTest::newRow("a first preset, then kill") << QList<Step>{step(Step::Preset, 0, dollarFive), step(Step::Kill)};
    QTest::newRow("a preset over an open result, then kill")
        << QList<Step>{step(Step::Preset, 0, dollarFive), step(Step::Preset, 0, nasdaq), step(Step::Kill)};
    // A start brings back the name the trader gave the tab.
    QTest::newRow("a tab holding prediction levels renamed, then quit")
        << QList<Step>{step(Step::Open, 0, AUGUR), step(Step::Rename, 0, TAB_NAMES.at(0)), step(Step::Quit)};
    for (const QString &geometry : hostileGeometries()) {
        QTest::newRow(qPrintable(QStringLiteral("an undocked tab stored with %1, then a save").arg(geometry)))
            << QList<Step>{step(Step::NewTab), step(Step::Undock, 1), step(Step::HostileGeometry, 1, geometry),
                           step(Step::Open, 1, NEWS)};
    }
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
