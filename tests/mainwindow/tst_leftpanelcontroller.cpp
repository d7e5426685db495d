// The left panel's list model: rows found by title and kind together, the
// signals its users rely on (order included), the refresh that makes views
// rebuild every delegate, and the panel's part of the application-state
// document. A QAbstractItemModelTester watches the model in every test.
#include <globalevents.h>
#include <leftpanelcontroller.h>
#include <mainwindowbase.h>

#include <QAbstractItemModelTester>
#include <QDomDocument>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
class PanelWindow : public MainWindowBase
{
public:
    bool isPrevDayChecked() const override { return false; }
};

using Rows = QVector<QPair<QString, int>>;
}

class TestLeftPanelController : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void rolesAndRows();
    void addAppendsEqualRowsToo();
    void removeTakesTheFirstRowOfThatTitleAndKind_data();
    void removeTakesTheFirstRowOfThatTitleAndKind();
    void widgetTypeLooksAtWatchlistsOnly();
    void changeTitleIsSilent();
    void widgetExistsComparesTitleAndKind_data();
    void widgetExistsComparesTitleAndKind();
    void exchangeWatchlistsAnnouncesTheNewNameFirst();
    void exchangeWatchlistsIgnoresOtherKinds();
    void swapRows_data();
    void swapRows();
    void refreshCountsNoRowsBetweenItsAnnouncements();
    void refreshOfAnEmptyPanelAnnouncesNothing();
    void typeByName_data();
    void typeByName();
    void findIndexByTitleDefaultsToWatchlists();
    void loadAllReadsTitlesAndKinds();
    void loadAllOfANullElementStillSignalsLoaded();
    void savedOrderSurvivesAReload();
    void createFullViewAsksTheWholeProgram();

private:
    void fill(const Rows &rows);
    Rows rows() const;

    std::unique_ptr<PanelWindow> m_window;
    LeftPanelController *m_panel = nullptr;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void TestLeftPanelController::init()
{
    m_window = std::make_unique<PanelWindow>();
    m_panel = new LeftPanelController(m_window.get());
    m_tester = std::make_unique<QAbstractItemModelTester>(m_panel, QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestLeftPanelController::cleanup()
{
    m_tester.reset();
    m_window.reset();
    m_panel = nullptr;
}

void TestLeftPanelController::fill(const Rows &rows)
{
    for (const auto &row : rows)
        m_panel->addWidget(row.first, row.second);
}

Rows TestLeftPanelController::rows() const
{
    Rows result;
    for (int i = 0; i < m_panel->rowCount(); ++i) {
        const QModelIndex index = m_panel->index(i);
        result.append({index.data(LeftPanelController::TitleRole).toString(),
                       index.data(LeftPanelController::TypeRole).toInt()});
    }
    return result;
}

void TestLeftPanelController::rolesAndRows()
{
    QCOMPARE(m_panel->parent(), m_window.get());
    const QHash<int, QByteArray> roles = m_panel->roleNames();
    QCOMPARE(roles.size(), 2);
    QCOMPARE(roles.value(257), QByteArray("title"));
    QCOMPARE(roles.value(258), QByteArray("type"));
    fill({{"Top % Gainers", 0}, {"Halts/SSR", 5}});
    QCOMPARE(m_panel->property("rowCount").toInt(), 2);
    QCOMPARE(m_panel->data(m_panel->index(1), 258), QVariant(5));
    QCOMPARE(m_panel->data(m_panel->index(1), Qt::DisplayRole), QVariant());
    QCOMPARE(m_panel->data(m_panel->index(2), 257), QVariant());
}

void TestLeftPanelController::addAppendsEqualRowsToo()
{
    QSignalSpy added(m_panel, &LeftPanelController::widgetAdded);
    fill({{"Tech", 4}, {"Tech", 4}, {"Tech", 0}});
    QCOMPARE(rows(), (Rows{{"Tech", 4}, {"Tech", 4}, {"Tech", 0}}));
    QCOMPARE(added.count(), 3);
    QCOMPARE(added.at(2), (QVariantList{QStringLiteral("Tech"), 0}));
}

void TestLeftPanelController::removeTakesTheFirstRowOfThatTitleAndKind_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QVariant>("type");
    QTest::addColumn<Rows>("left");
    QTest::addColumn<int>("expectedSignals");
    const Rows start{{"A", 1}, {"A", 0}, {"B", 0}, {"A", 0}};
    QTest::newRow("first of two equal") << "A" << QVariant(0) << Rows{{"A", 1}, {"B", 0}, {"A", 0}} << 1;
    QTest::newRow("kind as text") << "A" << QVariant(QStringLiteral("1")) << Rows{{"A", 0}, {"B", 0}, {"A", 0}} << 1;
    QTest::newRow("no such kind") << "B" << QVariant(4) << start << 0;
    QTest::newRow("no such title") << "C" << QVariant(0) << start << 0;
}

void TestLeftPanelController::removeTakesTheFirstRowOfThatTitleAndKind()
{
    QFETCH(QString, title);
    QFETCH(QVariant, type);
    QFETCH(Rows, left);
    QFETCH(int, expectedSignals);
    fill({{"A", 1}, {"A", 0}, {"B", 0}, {"A", 0}});
    QSignalSpy removed(m_panel, &LeftPanelController::widgetRemoved);
    m_panel->removeWidget(title, type);
    QCOMPARE(rows(), left);
    QCOMPARE(removed.count(), expectedSignals);
    if (expectedSignals)
        QCOMPARE(removed.first(), (QVariantList{title, type.toInt()}));
}

void TestLeftPanelController::widgetTypeLooksAtWatchlistsOnly()
{
    fill({{"A", 1}});
    QCOMPARE(m_panel->getWidgetType(QStringLiteral("A")), int(LeftPanelWidgetType::InvalidType));
    fill({{"A", 0}});
    QCOMPARE(m_panel->getWidgetType(QStringLiteral("A")), int(LeftPanelWidgetType::WatchlistWidget));
}

void TestLeftPanelController::changeTitleIsSilent()
{
    fill({{"A", 4}, {"A", 0}});
    QSignalSpy changed(m_panel, &QAbstractItemModel::dataChanged);
    QSignalSpy added(m_panel, &LeftPanelController::widgetAdded);
    m_panel->changeTitle(QStringLiteral("A"), QStringLiteral("B"), 0);
    m_panel->changeTitle(QStringLiteral("X"), QStringLiteral("Y"), 0);
    QCOMPARE(rows(), (Rows{{"A", 4}, {"B", 0}}));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(added.count(), 0);
}

void TestLeftPanelController::widgetExistsComparesTitleAndKind_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QVariant>("type");
    QTest::addColumn<bool>("exists");
    QTest::newRow("title and kind") << "Halts/SSR" << QVariant(5) << true;
    QTest::newRow("kind as text") << "Halts/SSR" << QVariant(QStringLiteral("5")) << true;
    QTest::newRow("other kind") << "Halts/SSR" << QVariant(0) << false;
    QTest::newRow("title in other case") << "halts/ssr" << QVariant(5) << false;
}

void TestLeftPanelController::widgetExistsComparesTitleAndKind()
{
    QFETCH(QString, title);
    QFETCH(QVariant, type);
    QFETCH(bool, exists);
    fill({{"Top % Gainers", 0}, {"Halts/SSR", 5}});
    QCOMPARE(m_panel->widgetExists(title, type), exists);
}

void TestLeftPanelController::exchangeWatchlistsAnnouncesTheNewNameFirst()
{
    fill({{"A", 1}, {"A", 0}});
    QStringList events;
    connect(m_panel, &LeftPanelController::widgetAdded, this,
            [&](const QString &title, int type) { events << QStringLiteral("added %1 %2").arg(title).arg(type); });
    connect(m_panel, &LeftPanelController::widgetRemoved, this,
            [&](const QString &title, int type) { events << QStringLiteral("removed %1 %2").arg(title).arg(type); });
    connect(m_panel, &QAbstractItemModel::dataChanged, this,
            [&](const QModelIndex &from, const QModelIndex &to) {
                events << QStringLiteral("changed %1-%2").arg(from.row()).arg(to.row());
            });
    m_panel->exchangeWatchlists(QStringLiteral("A"), QStringLiteral("B"));
    QCOMPARE(events, (QStringList{"added B 0", "removed A 0", "changed 1-1"}));
    QCOMPARE(rows(), (Rows{{"A", 1}, {"B", 0}}));
}

void TestLeftPanelController::exchangeWatchlistsIgnoresOtherKinds()
{
    fill({{"A", 1}});
    QSignalSpy added(m_panel, &LeftPanelController::widgetAdded);
    QSignalSpy removed(m_panel, &LeftPanelController::widgetRemoved);
    QSignalSpy changed(m_panel, &QAbstractItemModel::dataChanged);
    m_panel->exchangeWatchlists(QStringLiteral("A"), QStringLiteral("B"));
    QCOMPARE(rows(), (Rows{{"A", 1}}));
    QCOMPARE(added.count() + removed.count() + changed.count(), 0);
}

void TestLeftPanelController::swapRows_data()
{
    QTest::addColumn<int>("src");
    QTest::addColumn<int>("dst");
    QTest::addColumn<bool>("notify");
    QTest::addColumn<Rows>("after");
    QTest::addColumn<QList<int>>("changedRows");
    const Rows start{{"a", 0}, {"b", 0}, {"c", 5}, {"d", 3}, {"e", 0}};
    QTest::newRow("first and last") << 0 << 4 << true << Rows{{"e", 0}, {"b", 0}, {"c", 5}, {"d", 3}, {"a", 0}}
                                    << QList<int>{0, 4};
    QTest::newRow("backwards") << 3 << 1 << true << Rows{{"a", 0}, {"d", 3}, {"c", 5}, {"b", 0}, {"e", 0}}
                               << QList<int>{3, 1};
    QTest::newRow("without notification") << 0 << 1 << false << Rows{{"b", 0}, {"a", 0}, {"c", 5}, {"d", 3}, {"e", 0}}
                                          << QList<int>{};
    QTest::newRow("past the end") << 0 << 5 << true << start << QList<int>{};
    QTest::newRow("negative") << -1 << 2 << true << start << QList<int>{};
}

void TestLeftPanelController::swapRows()
{
    QFETCH(int, src);
    QFETCH(int, dst);
    QFETCH(bool, notify);
    QFETCH(Rows, after);
    QFETCH(QList<int>, changedRows);
    fill({{"a", 0}, {"b", 0}, {"c", 5}, {"d", 3}, {"e", 0}});
    QList<int> changed;
    connect(m_panel, &QAbstractItemModel::dataChanged, this, [&](const QModelIndex &from, const QModelIndex &to) {
        QCOMPARE(from, to);
        changed << from.row();
    });
    m_panel->swapRows(src, dst, notify);
    QCOMPARE(rows(), after);
    QCOMPARE(changed, changedRows);
}

void TestLeftPanelController::refreshCountsNoRowsBetweenItsAnnouncements()
{
    fill({{"a", 0}, {"b", 5}, {"c", 3}});
    QStringList events;
    connect(m_panel, &QAbstractItemModel::rowsAboutToBeRemoved, this, [&](const QModelIndex &, int first, int last) {
        events << QStringLiteral("remove %1-%2 of %3").arg(first).arg(last).arg(m_panel->rowCount());
    });
    connect(m_panel, &QAbstractItemModel::rowsRemoved, this,
            [&](const QModelIndex &, int, int) { events << QStringLiteral("removed, %1 left").arg(m_panel->rowCount()); });
    connect(m_panel, &QAbstractItemModel::rowsAboutToBeInserted, this, [&](const QModelIndex &, int first, int last) {
        events << QStringLiteral("insert %1-%2 into %3").arg(first).arg(last).arg(m_panel->rowCount());
    });
    connect(m_panel, &QAbstractItemModel::rowsInserted, this,
            [&](const QModelIndex &, int, int) { events << QStringLiteral("inserted, %1 now").arg(m_panel->rowCount()); });
    m_panel->triggerRefresh();
    QCOMPARE(events, (QStringList{"remove 0-2 of 3", "removed, 0 left", "insert 0-2 into 0", "inserted, 3 now"}));
    QCOMPARE(rows(), (Rows{{"a", 0}, {"b", 5}, {"c", 3}}));
}

void TestLeftPanelController::refreshOfAnEmptyPanelAnnouncesNothing()
{
    QSignalSpy removing(m_panel, &QAbstractItemModel::rowsAboutToBeRemoved);
    QSignalSpy inserting(m_panel, &QAbstractItemModel::rowsAboutToBeInserted);
    m_panel->triggerRefresh();
    QCOMPARE(removing.count() + inserting.count(), 0);
}

void TestLeftPanelController::typeByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::newRow("Watchlist") << "Watchlist" << 0;
    QTest::newRow("Alert") << "Alert" << 1;
    QTest::newRow("Calendar") << "Calendar" << 2;
    QTest::newRow("SocialFeed") << "SocialFeed" << 3;
    QTest::newRow("NewsScan") << "NewsScan" << 4;
    QTest::newRow("HaltSSR") << "HaltSSR" << 5;
    QTest::newRow("lower case") << "watchlist" << 6;
    QTest::newRow("unknown") << "Foo" << 6;
    QTest::newRow("empty") << "" << 6;
}

void TestLeftPanelController::typeByName()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QCOMPARE(int(LeftPanelController::typeByName(name)), type);
    if (type != 6)
        QCOMPARE(LeftPanelController::nameOfType(type), name);
}

void TestLeftPanelController::findIndexByTitleDefaultsToWatchlists()
{
    fill({{"X", 4}, {"X", 0}, {"Y", 5}});
    QCOMPARE(m_panel->findIndexByTitle(QStringLiteral("X")), 1);
    QCOMPARE(m_panel->findIndexByTitle(QStringLiteral("X"), LeftPanelWidgetType::NewsScanWidget), 0);
    QCOMPARE(m_panel->findIndexByTitle(QStringLiteral("Y")), -1);
}

void TestLeftPanelController::loadAllReadsTitlesAndKinds()
{
    QDomDocument doc;
    QVERIFY(doc.setContent(QStringLiteral(
        "<state><leftPart>"
        "<leftPanelWidget itemTitle=\"NS_Tech\" source=\"NewsScan\"/>"
        "<group><leftPanelWidget itemTitle=\"MY NS_LIST\" source=\"Watchlist\"/></group>"
        "<leftPanelWidget itemTitle=\"Lower\" source=\"watchlist\"/>"
        "<leftPanelWidget itemTitle=\"Odd\" source=\"Foo\"/>"
        "<leftPanelWidget source=\"HaltSSR\"/>"
        "</leftPart></state>")));
    QSignalSpy added(m_panel, &LeftPanelController::widgetAdded);
    QSignalSpy loaded(m_panel, &LeftPanelController::loaded);
    m_panel->loadAll(doc.documentElement().firstChildElement(QStringLiteral("leftPart")));
    QCOMPARE(rows(), (Rows{{"Tech", 4}, {"MY LIST", 0}, {"Lower", 6}, {"Odd", 6}, {"", 5}}));
    QCOMPARE(added.count(), 5);
    QCOMPARE(loaded.count(), 1);
}

void TestLeftPanelController::loadAllOfANullElementStillSignalsLoaded()
{
    QSignalSpy loaded(m_panel, &LeftPanelController::loaded);
    m_panel->loadAll(QDomElement());
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(m_panel->rowCount(), 0);
}

void TestLeftPanelController::savedOrderSurvivesAReload()
{
    fill({{"Top % Gainers", 0}, {"Tech", 4}, {"Halts/SSR", 5}, {"Feed", 3}});
    m_panel->swapRows(0, 2);
    QDomDocument doc;
    QDomElement part = doc.createElement(QStringLiteral("leftPart"));
    doc.appendChild(part);
    m_panel->saveAll(doc, part);
    QCOMPARE(part.childNodes().size(), 4);
    QCOMPARE(part.firstChildElement().attribute(QStringLiteral("itemTitle")), QStringLiteral("Halts/SSR"));
    QCOMPARE(part.firstChildElement().attribute(QStringLiteral("source")), QStringLiteral("HaltSSR"));

    PanelWindow otherWindow;
    auto *restored = new LeftPanelController(&otherWindow);
    restored->loadAll(part);
    QCOMPARE(restored->rowCount(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(restored->index(i).data(257), m_panel->index(i).data(257));
        QCOMPARE(restored->index(i).data(258), m_panel->index(i).data(258));
    }
}

void TestLeftPanelController::createFullViewAsksTheWholeProgram()
{
    QSignalSpy fullView(GlobalEvents::instance(), &GlobalEvents::globalEventCreateFullView);
    m_panel->createFullView(QVariant(QStringLiteral("AAPL")));
    QCOMPARE(fullView.count(), 1);
    QCOMPARE(fullView.first().first().toString(), QStringLiteral("AAPL"));
}

QTEST_MAIN(TestLeftPanelController)
#include "tst_leftpanelcontroller.moc"
