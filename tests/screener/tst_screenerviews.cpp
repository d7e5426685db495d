// The screener's views offscreen over the local peers' market: the filter
// builder, the secondary filter and the filter log, each with the context
// properties its tab gives it.
// Set QUORVANE_VIEW_SHOTS to a folder to keep a PNG of each view there.
#include "../common/viewtesttools.h"
#include "../core/serialmessagehandler.h"

#include <filterbuildermodel.h>
#include <filterlist.h>
#include <filterlogmodel.h>
#include <filterlogproxysortfiltermodel.h>
#include <listingdatastore.h>
#include <secondaryfilterdata.h>
#include <simplelistingfieldenum.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <timezone.h>

#include <QApplication>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include <ctime>
#include <memory>

using namespace ViewTest;
using F = SimpleListingFieldEnum;

namespace {

// The peers' market, loaded into a store as the initial data loads it.
struct PeerMarket
{
    SyntheticMarket market{SyntheticMarket::smallUniverse(40)};
    ListingDatastore store;

    PeerMarket()
    {
        for (int index = 0; index < market.listingCount(); ++index) {
            const QVector<QVariant> values = market.fieldValues(index, ListingDatastore::Today);
            FieldValueMap map;
            for (int field = 0; field < values.size(); ++field) {
                if (values.at(field).isValid())
                    map.insert(F::Type(field), values.at(field));
            }
            store.setValues(map, ListingId(market.listing(index).id), ListingDatastore::Today);
        }
        store.finishProcessingInitialData();
    }
};

// The item of that name below an item (visible or not), or nullptr.
QQuickItem *findAnyItem(QQuickItem *item, const QString &name)
{
    for (QQuickItem *child : item->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = findAnyItem(child, name))
            return found;
    }
    return nullptr;
}

std::unique_ptr<QQuickView> open(const QString &file, const QList<QPair<QString, QObject *>> &properties,
                                 QSize size)
{
    auto view = std::make_unique<QQuickView>();
    for (const auto &property : properties)
        view->rootContext()->setContextProperty(property.first, property.second);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setSource(QUrl::fromLocalFile(qmlFile(file)));
    QStringList errors;
    for (const QQmlError &error : view->errors())
        errors << error.toString();
    if (view->status() != QQuickView::Ready) {
        qWarning().noquote() << errors.join(QLatin1Char('\n'));
        return nullptr;
    }
    view->resize(size);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    return view;
}

} // namespace

class TestScreenerViews : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        tzset();
        TimeZone::init();
        QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
        StyleManager::init();
        SimpleListingFieldEnum::fillFields();
        SimpleListingFieldEnum::fillMarkets();
        qmlRegisterType<FilterLogProxySortFilterModel>("FilterLogData", 1, 0, "FilterLogProxySortFilterModel");
    }

    void filterLogShowsItsRows()
    {
        PeerMarket peers;
        FilterLogModel log(&peers.store);
        auto view = open(QStringLiteral("FilterLog.qml"), {{QStringLiteral("filterLogDataModel"), &log}}, {560, 360});
        QVERIFY(view);
        QObject *proxy = view->rootObject()->property("proxy").value<QObject *>();
        QVERIFY(proxy);
        // The result view feeds the log through the proxy.
        const auto ids = [&peers](int index) { return QString::number(peers.market.listing(index).id); };
        for (int index : {0, 1, 2, 1})
            QMetaObject::invokeMethod(proxy, "enteredItem", Q_ARG(QString, ids(index)));
        QMetaObject::invokeMethod(proxy, "leftItem", Q_ARG(QString, ids(2)));
        QTRY_COMPARE(view->rootObject()->property("rowCount").toInt(), 5);
        // Newest first: row 0 is number 5, LEFT, the listing's symbol.
        QQuickItem *row0 = findAnyItem(view->rootObject(), QStringLiteral("logRow_0"));
        QVERIFY(row0);
        QCOMPARE(findAnyItem(row0, QStringLiteral("logCell_logRow_0_0"))->property("text").toString(), QStringLiteral("5"));
        QCOMPARE(findAnyItem(row0, QStringLiteral("logCell_logRow_0_2"))->property("text").toString(),
                 peers.market.listing(2).symbol);
        QCOMPARE(findAnyItem(row0, QStringLiteral("logCell_logRow_0_5"))->property("text").toString(), QStringLiteral("LEFT"));
        QCOMPARE(findAnyItem(row0, QStringLiteral("logCell_logRow_0_6"))->property("text").toString(), QStringLiteral("LEFTREC"));
        QQuickItem *row3 = findAnyItem(view->rootObject(), QStringLiteral("logRow_3"));
        QCOMPARE(findAnyItem(row3, QStringLiteral("logCell_logRow_3_6"))->property("text").toString(), QStringLiteral("OLD"));
        const QImage shot = grab(view.get());
        QVERIFY(isNotBlank(shot, QPoint(4, shot.height() - 12)));
        keepShot(shot, QStringLiteral("filterlog.png"));

        // The filter field narrows the rows.
        findAnyItem(view->rootObject(), QStringLiteral("logFilter"))->setProperty("text", QStringLiteral("LEFT"));
        QTRY_COMPARE(view->rootObject()->property("rowCount").toInt(), 1);
        findAnyItem(view->rootObject(), QStringLiteral("logFilter"))->setProperty("text", QString());
        QTRY_COMPARE(view->rootObject()->property("rowCount").toInt(), 5);
        QMetaObject::invokeMethod(proxy, "clearModel");
        QTRY_COMPARE(view->rootObject()->property("rowCount").toInt(), 0);
    }

    void secondaryFilterEditsItsTexts()
    {
        SecondaryFilterData data;
        data.setPriceFrom(QStringLiteral("1"));
        data.setVolumeFrom(QStringLiteral("1,000"));
        auto view = open(QStringLiteral("SecondaryFilter.qml"), {{QStringLiteral("secondaryFilterData"), &data}},
                         {460, 520});
        QVERIFY(view);
        QQuickItem *price = findAnyItem(view->rootObject(), QStringLiteral("bound_priceFrom"));
        QQuickItem *volume = findAnyItem(view->rootObject(), QStringLiteral("bound_volumeFrom"));
        QVERIFY(price && volume);
        QCOMPARE(price->property("text").toString(), QStringLiteral("1"));
        QVERIFY(price->property("valid").toBool());
        // A bound left out of the filter text is marked.
        QVERIFY(!volume->property("valid").toBool());
        QCOMPARE(data.createFilterString(), QStringLiteral("(Last >= 1)"));
        QCOMPARE(findAnyItem(view->rootObject(), QStringLiteral("days_smaDays"))->property("text").toString(),
                 QStringLiteral(" 5  Days"));

        // Typing reaches the object.
        price->forceActiveFocus();
        QTest::keyClick(view.get(), Qt::Key_End);
        QTest::keyClick(view.get(), Qt::Key_0);
        QTRY_COMPARE(data.getPriceFrom(), QStringLiteral("10"));
        const QImage shot = grab(view.get());
        QVERIFY(isNotBlank(shot));
        keepShot(shot, QStringLiteral("secondaryfilter.png"));

        QMetaObject::invokeMethod(findAnyItem(view->rootObject(), QStringLiteral("clearButton")), "clicked");
        QCOMPARE(data.getPriceFrom(), QString());
        QTRY_COMPARE(price->property("text").toString(), QString());
    }

    void filterBuilderEditsAndRuns()
    {
        PeerMarket peers;
        FilterBuilderModel model;
        model.clearFilters();
        auto view = open(QStringLiteral("FilterBuilder.qml"), {{QStringLiteral("queryConditionModel"), &model}},
                         {960, 570});
        QVERIFY(view);
        QObject *builder = view->rootObject()->findChild<QObject *>(QStringLiteral("builder"));
        QVERIFY(builder);

        // The tab hands over the saved filters and a filter to load.
        FilterList saved;
        FilterResultItem last(QStringLiteral("Last"));
        last.setCompareType(FilterResultItem::Value);
        last.setOperator(3);
        last.setValue(5);
        saved.conditions << last << FilterResultItem(QStringLiteral("Volume"));
        saved.markets = {F::NASDAQ, F::NYSE};
        const QString xml = getXMLFromFilterList(saved);
        QVERIFY(QMetaObject::invokeMethod(builder, "addFilter", Q_ARG(QVariant, QStringLiteral("Movers")),
                                          Q_ARG(QVariant, xml), Q_ARG(QVariant, false)));
        QVERIFY(QMetaObject::invokeMethod(builder, "loadFilter", Q_ARG(QVariant, xml)));
        QCOMPARE(model.rowCount(), 2);
        QTRY_VERIFY(findAnyItem(view->rootObject(), QStringLiteral("condition_1")));
        QQuickItem *name0 = findAnyItem(view->rootObject(), QStringLiteral("conditionName_0"));
        QQuickItem *operator0 = findAnyItem(view->rootObject(), QStringLiteral("operator_0"));
        QQuickItem *nasdaq = findAnyItem(view->rootObject(), QStringLiteral("market_") + QString::number(F::NASDAQ));
        QQuickItem *amex = findAnyItem(view->rootObject(), QStringLiteral("market_") + QString::number(F::AMEX));
        QVERIFY(name0 && operator0);
        QVERIFY(nasdaq && amex);
        QCOMPARE(name0->property("text").toString(), QStringLiteral("Last"));
        QCOMPARE(operator0->property("currentIndex").toInt(), 3);
        QVERIFY(nasdaq->property("checked").toBool());
        QVERIFY(!amex->property("checked").toBool());

        QVariant strings;
        QVERIFY(QMetaObject::invokeMethod(builder, "getFilterStrings", Q_RETURN_ARG(QVariant, strings)));
        QCOMPARE(strings.toStringList(), QStringList{QStringLiteral("Movers|") + xml});

        // A removed row goes out as the signal only; a builder on its own
        // edits its model too.
        QSignalSpy removed(builder, SIGNAL(removeCondition(int)));
        QMetaObject::invokeMethod(findAnyItem(view->rootObject(), QStringLiteral("remove_1")), "clicked");
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.first().at(0).toInt(), 1);
        QCOMPARE(model.rowCount(), 2);
        builder->setProperty("standalone", true);
        QMetaObject::invokeMethod(findAnyItem(view->rootObject(), QStringLiteral("remove_1")), "clicked");
        QCOMPARE(removed.count(), 2);
        QCOMPARE(model.rowCount(), 1);

        // Run hands the name and the filter's XML to the tab.
        QSignalSpy run(builder, SIGNAL(runFilter(QString, QString)));
        findAnyItem(view->rootObject(), QStringLiteral("filterName"))->setProperty("text", QStringLiteral("Movers"));
        QMetaObject::invokeMethod(findAnyItem(view->rootObject(), QStringLiteral("runButton")), "clicked");
        QCOMPARE(run.count(), 1);
        QCOMPARE(run.first().at(0).toString(), QStringLiteral("Movers"));
        QCOMPARE(run.first().at(1).toString(), model.getFilterConditionXML());

        const QImage shot = grab(view.get());
        QVERIFY(isNotBlank(shot));
        keepShot(shot, QStringLiteral("filterbuilder.png"));

        QSignalSpy closed(builder, SIGNAL(closed()));
        QMetaObject::invokeMethod(findAnyItem(view->rootObject(), QStringLiteral("closeButton")), "clicked");
        QCOMPARE(closed.count(), 1);
    }
};

// The builder's file dialogs are widget dialogs under an application.
QTEST_MAIN(TestScreenerViews)
#include "tst_screenerviews.moc"
