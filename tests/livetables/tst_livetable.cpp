/*
 * Drives the live data table and the widgets built on it in real windows, with mouse and key
 * events, and compares the shown texts, colours and pixels with what the store, the model or the
 * proxy holds. Before each test a synthetic market is loaded into a store, a list model is put
 * over the store and a table over the model; they are torn down in the reverse order. Tests write
 * new values into the store, then announce them by a signal or commit them to the model, and poll
 * until the view follows. Tests with a model of their own must let the view go before that model.
 */
#include "livetablefixture.h"

#include "../common/marketclock.h"
#include "../common/marketstore.h"
#include "../common/viewtesttools.h"
#include "../common/qmlwarningcheck.h"

#include <filtercompiler.h>
#include <filtercondition.h>
#include <filterlist.h>
#include <filterresultwidgetmodel.h>
#include <formatnumeric.h>
#include <globalevents.h>
#include <haltssrmodel.h>
#include <relatedstocksmodel.h>
#include <timezone.h>
#include <settings.h>
#include <livedatasortfilterproxymodel.h>
#include <predefinedwatchlistmodel.h>
#include <profile.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <timezone.h>
#include <utilities.h>

#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQmlContext>
#include <QQuickView>
#include <QQuickWidget>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <cmath>
#include <ctime>
#include <functional>
#include <memory>

using namespace LiveTableFixture;

using ViewTest::findItem;

namespace {

// The local peers' market, loaded into a store as the initial data loads it.
struct PeerMarket
{
    // The store is filled from the market once, in the constructor. Tests then write live values
    // into the store directly, so the market serves afterwards as the list of symbols, ids and
    // unchanging attributes.
    SyntheticMarket market;
    ListingDatastore store;

    // Forty listings are what the tests count on: init() lists the first 25, one test adds number
    // 30 as a new row, and the top list tests change indexes 0 to 39. A smaller market would put
    // those indexes out of range.
    PeerMarket() : PeerMarket(SyntheticMarket::smallUniverse(40)) {}
    // A market that has run `events` live events before the store is filled.
    explicit PeerMarket(const SyntheticMarket::Options &options, int events = 0) : market(options)
    {
        // The events run before the store is filled, so the store starts from the state they lead
        // to and not from the opening one.
        market.advance(events, false);
        MarketStore::storeMarket(store, market);
    }
    // The index is a position in the market, counted from 0. It is neither a listing id nor a row
    // of the table, which orders its rows by symbol.
    QString symbol(int index) const { return market.listing(index).symbol; }
    ListingId id(int index) const { return ListingId(market.listing(index).id); }
};

// The light theme's properties are read at the first call and kept for the whole run. An unknown
// name gives an invalid colour, which equals no colour that a cell really shows, so a misspelt
// name fails the comparison.
QColor themeColor(const QString &name)
{
    static const QMap<QString, QString> properties = StyleManager::getProperties(StyleManager::readTheme(LightTheme));
    return QColor(properties.value(name));
}

// A view file of the bundle with one model published under its name.
std::unique_ptr<QQuickView> showView(const QString &file, const QString &property, QObject *model, const QSize &size)
{
    // The result is null when the file doesn't load or the window isn't exposed in time. The
    // QVERIFY macros can't be used in a function that returns a value, so callers have to check
    // the pointer themselves.
    auto view = std::make_unique<QQuickView>();
    // The model is published before the source is set, because the file's bindings are evaluated
    // while it loads and would find the name undefined. The view doesn't own the model, so the
    // caller keeps it alive for as long as the view.
    view->rootContext()->setContextProperty(property, model);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setSource(QUrl::fromLocalFile(ViewTest::qmlFile(file)));
    QStringList errors;
    for (const QQmlError &error : view->errors())
        errors << error.toString();
    if (view->status() != QQuickView::Ready) {
        // The load errors are printed here because the caller sees nothing but a null pointer.
        qWarning().noquote() << errors.join(QLatin1Char('\n'));
        return nullptr;
    }
    view->resize(size);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    return view;
}

// A list that reports itself as predefined and is otherwise an ordinary LiveDataModel, so a test
// can tell what the table does differently because of that one answer.
class PredefinedModel : public LiveDataModel
{
public:
    using LiveDataModel::LiveDataModel;
    bool predefined() const override { return true; }
};

// A table in a widget, whose frames are drawn over the last one where the
// scene changed, as the program's panels draw theirs.
std::unique_ptr<QQuickWidget> showInWidget(LiveDataModel *model, const QStringList &columns, const QSize &size)
{
    // Returns null when the table doesn't load or the widget isn't exposed. The model is handed
    // over as a bare pointer, so it must outlive the widget.
    auto widget = std::make_unique<QQuickWidget>();
    widget->setResizeMode(QQuickWidget::SizeRootObjectToView);
    // The path is resolved against the current folder, which initTestCase() sets; before that the
    // file would not be found.
    widget->setSource(QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("Resources/qml/LiveTable.qml"))));
    if (widget->status() != QQuickWidget::Ready || !widget->rootObject())
        return nullptr;
    QQuickItem *table = widget->rootObject();
    // The columns are set before the source, so that the table already knows what to show when the
    // rows arrive.
    table->setProperty("columns", columns);
    table->setProperty("source", QVariant::fromValue<QObject *>(model));
    widget->resize(size);
    widget->show();
    if (!QTest::qWaitForWindowExposed(widget.get()))
        return nullptr;
    return widget;
}

// Where two frames differ first, or "" when they are the same.
QString firstDifference(const QImage &left, const QImage &right)
{
    // The sizes are compared first because the loop below runs over the left image's bounds and
    // reads the same places in the right one.
    if (left.size() != right.size())
        return QStringLiteral("sizes differ");
    // The scan goes line by line from the top, so the difference reported is the topmost one, and
    // the leftmost within its line. The comparison covers alpha while the message prints colours
    // without it, so both images should be in a format without alpha, as the caller's RGB32 is.
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            if (left.pixel(x, y) != right.pixel(x, y))
                return QStringLiteral("at %1,%2: %3, not %4")
                    .arg(x)
                    .arg(y)
                    .arg(QColor(left.pixel(x, y)).name(), QColor(right.pixel(x, y)).name());
        }
    }
    return QString();
}

} // namespace

// Qt Test runs the private slots as tests, with init() before and cleanup() after each one and
// again for each data row. A slot whose name ends in _data supplies the rows for the slot named
// without that ending. One object serves the whole run, so whatever a test leaves in the members
// or in static state reaches the next.
class TestLiveTable : public QObject
{
    Q_OBJECT
private:
    // Declared in the order of dependence: the model reads the store in m_peers and the view shows
    // the model. Members are destroyed in reverse, so the view goes first even if cleanup() didn't
    // run.
    std::unique_ptr<PeerMarket> m_peers;
    std::unique_ptr<LiveDataModel> m_model;
    std::unique_ptr<QQuickView> m_view;
    // The first 25 symbols in the market's order, so that entry i belongs to m_peers->id(i). The
    // table sorts by symbol, and a row has to be looked up with rowOfSymbol() or from a sorted
    // copy.
    QStringList m_symbols;

    // Read from the view at each call, since show() replaces the view. Both root() and proxy()
    // need a loaded view and must not be called after m_view has been reset.
    QQuickItem *root() const { return m_view->rootObject(); }
    QObject *proxy() const { return root()->property("proxy").value<QObject *>(); }
    QQuickItem *cell(int row, int column) const
    {
        // Cells are found by object name, for example "cell_2_0" for the first column of the third
        // row. Rows count in the order shown. The result is null while no such cell exists, so the
        // callers below handle null.
        return findItem(root(), QStringLiteral("cell_%1_%2").arg(row).arg(column));
    }
    QString cellText(int row, int column) const
    {
        QQuickItem *item = cell(row, column);
        // A missing cell gives a text that no real cell shows. That lets a polling check start
        // before the cell has been made, and keeps a missing cell apart from an empty one in the
        // failure message.
        return item ? item->property("text").toString() : QStringLiteral("<no cell>");
    }
    QColor cellColor(int row, int column) const
    {
        QQuickItem *item = cell(row, column);
        // A missing cell gives an invalid colour, which doesn't match any valid theme colour.
        return item ? item->property("color").value<QColor>() : QColor();
    }
    int rowOfSymbol(const QString &symbol) const
    {
        // Stays at -1 if the call can't be made, so a failed lookup doesn't pass for row 0.
        int row = -1;
        QMetaObject::invokeMethod(proxy(), "rowOfSymbol", Q_RETURN_ARG(int, row), Q_ARG(QString, symbol));
        return row;
    }
    // A random Last and % Chg, a volume by period and the time, written into
    // the store for one listing and announced as the store's timer does.
    void changeAtRandom(int index, int period, qint64 time, QRandomGenerator &random)
    {
        // Fields and values are parallel lists: entry i of one belongs to entry i of the other,
        // both in the loop that fills the store and in the signal.
        static const QList<int> fields{F::eLast, F::eVolume, F::ePercChange, F::eTime};
        // Last runs from 1.00 to 18.99 and the percentage from -10.00 to 9.99, as the upper bounds
        // are exclusive. A braced list is evaluated from left to right, so Last takes the first
        // draw and the percentage the second, and a fixed seed gives the same data in every run.
        // The volume is the same for all listings of a period and rises by one with the next.
        const QList<QVariant> values{float(random.bounded(100, 1900)) / 100.0f, qlonglong(20000 + period),
                                     float(random.bounded(-1000, 1000)) / 100.0f, time};
        FieldValueMap stored;
        for (int i = 0; i < fields.size(); ++i)
            stored.insert(F::Type(fields.at(i)), values.at(i));
        // The store is written before the signal goes out, so a receiver that reads the store
        // finds the new values there.
        m_peers->store.setValues(stored, m_peers->id(index), ListingDatastore::Today);
        emit m_peers->store.valuesChanged(m_peers->id(index), fields, values);
    }
    // The table view over `model` with these columns.
    void show(LiveDataModel *model, const QStringList &columns, bool sortsInModel)
    {
        // A QVERIFY that fails in this helper returns from the helper alone; the test goes on and
        // has to stop at its own next check. Assigning m_view destroys the previous view once the
        // new one has been constructed.
        m_view = std::make_unique<QQuickView>();
        // Initial properties are applied when the root object is created, so they have to be in
        // place before the source is set. The last one says whether a header's sorting is passed
        // to the model or done by the proxy.
        m_view->setInitialProperties({{QStringLiteral("source"), QVariant::fromValue<QObject *>(model)},
                                      {QStringLiteral("columns"), columns},
                                      {QStringLiteral("sortsInModel"), sortsInModel}});
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        m_view->setSource(QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("Resources/qml/LiveTable.qml"))));
        QVERIFY(m_view->status() == QQuickView::Ready);
        m_view->resize(720, 500);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    void click(QQuickItem *item, bool twice = false)
    {
        // Leaves click() alone when the item is missing, which saves the dereference below. The
        // test is marked as failed but continues.
        QVERIFY(item);
        // The item's centre in scene coordinates, which in a QQuickView are also the window
        // coordinates that the mouse events take.
        const QPoint point = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        if (twice)
            QTest::mouseDClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, point);
        else
            QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, point);
    }
    void show(LiveDataModel *model, const QSize &size = QSize(720, 900))
    {
        // The table most tests use. Their column numbers refer to this list: 0 is the symbol, 1
        // Last, 2 the net change, 3 the percent change and 4 the volume, and a column added later
        // becomes number 5.
        m_view = std::make_unique<QQuickView>();
        m_view->setInitialProperties(
            {{QStringLiteral("source"), QVariant::fromValue<QObject *>(model)},
             {QStringLiteral("columns"), QStringList{key(F::eSymbol), key(F::eLast), key(F::eNetChange),
                                                     key(F::ePercChange), key(F::eVolume)}}});
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        m_view->setSource(QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("Resources/qml/LiveTable.qml"))));
        // The errors are gathered before the check, so that a file that doesn't load fails with
        // the reason and not just with a status.
        QStringList errors;
        for (const QQmlError &error : m_view->errors())
            errors << error.toString();
        QVERIFY2(m_view->status() == QQuickView::Ready, qPrintable(errors.join(QLatin1Char('\n'))));
        m_view->resize(size);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

private slots:
    void initTestCase()
    {
        QmlWarningCheck::install();
        SerialMessageHandler::install();
        // tzset() makes the C library take its local zone from the environment. It comes first so
        // that the time zone set-up after it meets that zone.
        tzset();
        TimeZone::init();
        // The bundle's Resources folder, as the program finds it.
        QVERIFY(QDir::setCurrent(QString::fromLocal8Bit(qgetenv("QUORVANE_MACOS_DIR"))));
        StyleManager::init();
        // The type must be registered before the first QML file that imports LiveData 1.0 is
        // loaded, or that file would not load. Registration holds for the process, so once per run
        // is enough.
        qmlRegisterType<LiveDataSortFilterProxyModel>("LiveData", 1, 0, "LiveDataSortFilterProxyModel");
        SimpleListingFieldEnum::fillFields();
        SimpleListingFieldEnum::fillMarkets();
    }

    void init()
    {
        // Each test gets a new market and model, so the values, rows and sorting it changes don't
        // reach the next one.
        m_peers = std::make_unique<PeerMarket>();
        m_model = std::make_unique<LiveDataModel>(QStringLiteral("Peers"), &m_peers->store);
        // The test object is shared, and without this the symbols of the previous test would stay
        // in front of the new ones.
        m_symbols.clear();
        // Fifteen of the forty listings stay out of the list, which leaves symbols that a test can
        // add as new rows.
        for (int index = 0; index < 25; ++index)
            m_symbols << m_peers->symbol(index);
        m_model->addListing(m_symbols.join(QLatin1Char(' ')));
        // addListing() takes the symbols as one text parted by spaces. The count shows that all
        // were taken, since the tests below rely on 25 rows.
        QCOMPARE(m_model->rowCount(), 25);
        show(m_model.get());
    }
    void cleanup()
    {
        // The view shows the model and the model reads the store, so they go in that order. A test
        // may have reset the view already; resetting an empty pointer does nothing.
        m_view.reset();
        m_model.reset();
        m_peers.reset();
    }

    // The rows share one tool tip: over a cell cut short it shows that
    // cell's whole text, and it follows the mouse to another row.
    void cutShortCellShowsItsTextInTheToolTip()
    {
        // Fourteen pixels are too few for a symbol, while the other columns stay wide enough to
        // show their values whole. resolveColumns is then called to have the table lay itself out
        // with these widths.
        root()->setProperty("columnWidths", QVariantList{14, 80, 80, 80, 80});
        QVERIFY(QMetaObject::invokeMethod(root(), "resolveColumns"));
        // The cell is looked up again at each poll, because it may be replaced while the columns
        // are laid out.
        QTRY_VERIFY(cell(0, 0) && cell(0, 0)->property("truncated").toBool());
        // The point lies 4 pixels from the cell's left edge and so stays within its 14 pixels, at
        // half the row's height.
        const auto hover = [this](int row) {
            QQuickItem *item = cell(row, 0);
            QTest::mouseMove(m_view.get(), item->mapToScene(QPointF(4, item->height() / 2)).toPoint());
        };
        // The search starts at the window's content item, since the tip need not lie below the
        // table's root. A tip that is hidden counts as none, so one null check covers both cases.
        const auto tipText = [this]() -> QQuickItem * {
            QQuickItem *text = ViewTest::findAnyItem(m_view->contentItem(), QStringLiteral("plainToolTipText"));
            return text && text->isVisible() ? text : nullptr;
        };
        hover(0);
        QTRY_VERIFY(tipText());
        QCOMPARE(tipText()->property("text").toString(), cellText(0, 0));
        hover(3);
        // The tip may be away for a moment while the mouse goes from row to row. The poll then
        // reads an empty text and tries again, where a plain dereference would crash.
        QTRY_COMPARE(tipText() ? tipText()->property("text").toString() : QString(), cellText(3, 0));
        // Over a cell shown whole, no tip.
        QQuickItem *whole = cell(3, 1);
        QTest::mouseMove(m_view.get(), whole->mapToScene(QPointF(whole->width() / 2, whole->height() / 2)).toPoint());
        QTRY_VERIFY(!tipText());
    }

    void showsEveryRowWithItsValues()
    {
        // rowCount is the number of rows the table shows and count the number the proxy holds.
        // They agree here because no secondary filter is set; with one, rowCount falls and count
        // stays.
        QCOMPARE(root()->property("rowCount").toInt(), 25);
        QCOMPARE(proxy()->property("count").toInt(), 25);
        // The rows in the model's order (by symbol), texts without letters.
        QStringList sorted = m_symbols;
        // Plain QString comparison, by character code, is the order the model keeps its rows in.
        // Without this copy the rows below would be compared with the wrong listings.
        std::sort(sorted.begin(), sorted.end());
        for (int row = 0; row < 5; ++row) {
            const ListingId id = m_peers->store.getListingId(sorted.at(row));
            QCOMPARE(cellText(row, 0), sorted.at(row));
            const float last = m_peers->store.getValue(id, F::eLast).toFloat();
            // The expected text comes from the formatter with the cell's own precision arguments,
            // not from a literal, so the check holds for any price the market draws.
            QCOMPARE(cellText(row, 1), FormatNumeric::movingDecimals(last, 2, 4, false, false));
            const float percent = m_peers->store.getValue(id, F::ePercChange).toFloat();
            const QString percentText = cellText(row, 3);
            QVERIFY2(percentText.endsWith(QStringLiteral(" %")), qPrintable(percentText));
            // The colour follows the sign: 0.8 takes upColor, -0.8 takes downColor, and exactly 0
            // takes the colour of ordinary text.
            QCOMPARE(cellColor(row, 3), percent > 0 ? themeColor(QStringLiteral("upColor"))
                                          : percent < 0 ? themeColor(QStringLiteral("downColor"))
                                                        : themeColor(QStringLiteral("tableText")));
            // First readings are neutral.
            QCOMPARE(cellColor(row, 1), themeColor(QStringLiteral("tableText")));
            QVERIFY(!cellText(row, 4).isEmpty());
        }
        QCOMPARE(findItem(root(), QStringLiteral("headerText_1"))->property("text").toString(),
                 SimpleListingFieldEnum::getFieldName(F::eLast, 0));

        // Listing 30 lies beyond the 25 that init() added, so it makes a new row and the table has
        // to follow the model from 25 to 26.
        m_model->addListing(m_peers->symbol(30));
        QTRY_COMPARE(root()->property("rowCount").toInt(), 26);
    }

    void liveChangesShowInTheirColours()
    {
        // Index 3 counts in the market's order, and the table has sorted the rows by symbol, so
        // the row has to be asked for.
        const int row = rowOfSymbol(m_symbols.at(3));
        const ListingId id = m_peers->id(3);
        const float last = m_peers->store.getValue(id, F::eLast).toFloat();
        LiveDataHelper::ChangedValues values;
        // The two changes point in opposite directions on purpose. Last falls by 0.25 against the
        // reading before it and must turn to downColor, while the percentage is positive and must
        // show upColor; one colour for the whole row would fail one of the checks.
        values.insert(id, {{F::eLast, last - 0.25f}, {F::ePercChange, 1.5f}});
        m_model->commitDataChanges(values);
        // Waiting is needed for the first cell alone. The batch is committed as one, so once one
        // cell shows it the other cells of the row are compared directly.
        QTRY_COMPARE(cellText(row, 3), QStringLiteral("+1.50 %"));
        QCOMPARE(cellColor(row, 3), themeColor(QStringLiteral("upColor")));
        QCOMPARE(cellText(row, 1), FormatNumeric::movingDecimals(last - 0.25f, 2, 4, false, false));
        QCOMPARE(cellColor(row, 1), themeColor(QStringLiteral("downColor")));
        // The net change takes its colour from the percent change.
        QCOMPARE(cellColor(row, 2), themeColor(QStringLiteral("upColor")));

        // The store gets the halt as well as the batch, so that it agrees with the change
        // whichever of the two is read for the symbol's colour.
        m_peers->store.setValues({{F::eHalted, 1.0f}}, id, ListingDatastore::Today);
        m_model->commitDataChanges(batch(id.toInt(), {{F::eHalted, 1.0f}}));
        QTRY_COMPARE(cellColor(row, 0), themeColor(QStringLiteral("haltedColor")));
        QCOMPARE(cellText(row, 0), m_symbols.at(3));
    }

    void headerClickSortsAndReverses()
    {
        // Reads back the percentages of the top twelve rows from their texts. The sign stays in
        // place and the unit goes: "+1.50 %" becomes "+1.50" and then 1.5.
        const auto percents = [this] {
            QList<float> values;
            for (int row = 0; row < 12; ++row)
                values << cellText(row, 3).remove(QStringLiteral(" %")).toFloat();
            return values;
        };
        const auto ascendingShown = [&percents] {
            const QList<float> values = percents();
            return std::is_sorted(values.cbegin(), values.cend());
        };
        // Going through the list backwards, descending values must ascend. Equal neighbours are
        // accepted in both directions.
        const auto descendingShown = [&percents] {
            const QList<float> values = percents();
            return std::is_sorted(values.crbegin(), values.crend());
        };
        click(findItem(root(), QStringLiteral("header_3")));
        QTRY_COMPARE(root()->property("sortRole").toString(), key(F::ePercChange));
        QTRY_VERIFY(ascendingShown());
        const QList<float> ascending = percents();
        // Equal values also count as sorted, so this makes sure that the rows really differ and
        // that the order above proves something.
        QVERIFY(ascending.first() < ascending.last());
        // The model keeps its own order.
        QCOMPARE(m_model->getSybolForRow(0), [this] {
            // The smallest symbol belongs to the model's first row. It is still there after the
            // click, so the sorting took place in the proxy.
            QStringList sorted = m_symbols;
            std::sort(sorted.begin(), sorted.end());
            return sorted.first();
        }());

        // A second click on the header that already sorts turns the direction round; the column
        // stays the same.
        click(findItem(root(), QStringLiteral("header_3")));
        QTRY_COMPARE(root()->property("sortOrder").toInt(), int(Qt::DescendingOrder));
        QTRY_VERIFY(descendingShown());
        QVERIFY(percents().first() > percents().last());
    }

    void rowsOpenTheirListing()
    {
        // Both spies are made before the first click, because a spy records only what is emitted
        // after it was attached.
        QSignalSpy linked(GlobalEvents::instance(), &GlobalEvents::globalEventOpenView);
        QSignalSpy full(GlobalEvents::instance(), &GlobalEvents::globalEventCreateFullView);
        // The list's colour travels with the signal as its second argument, so it is given a value
        // here that the check below can recognise.
        m_model->setListColor(QStringLiteral("green"));
        const QString symbol = cellText(2, 0);
        // One click does two things: it announces the row's symbol with the list's colour and
        // makes the row the selected one. The count is checked before the double click, which
        // brings ordinary clicks with it.
        click(cell(2, 0));
        QTRY_COMPARE(linked.count(), 1);
        QCOMPARE(linked.at(0).at(0).toString(), symbol);
        QCOMPARE(linked.at(0).at(1).toString(), QStringLiteral("green"));
        QCOMPARE(root()->property("selectedSymbol").toString(), symbol);
        // Another row than the one already selected, so the symbol in the full view's signal can't
        // come from the earlier click.
        click(cell(4, 0), true);
        QTRY_COMPARE(full.count(), 1);
        QCOMPARE(full.at(0).at(0).toString(), cellText(4, 0));
    }

    void deleteRemovesTheSelectedRow()
    {
        const QString symbol = cellText(1, 0);
        click(cell(1, 0));
        QTRY_COMPARE(root()->property("selectedSymbol").toString(), symbol);
        // The key is sent to the window and not to a cell, so the table must have taken the focus
        // with the click for it to arrive.
        QTest::keyClick(m_view.get(), Qt::Key_Delete);
        QTRY_COMPARE(root()->property("rowCount").toInt(), 24);
        QCOMPARE(m_model->rowCount(), 24);
        QVERIFY(!symbolsOf(*m_model).contains(symbol));
        // After row 1 is deleted the next row moves up into its place, and Down goes on from
        // there. Of the rows A, B, C, D without B, the selection lands on D, which is now row 2.
        QTest::keyClick(m_view.get(), Qt::Key_Down);
        QTRY_COMPARE(root()->property("selectedSymbol").toString(), cellText(2, 0));
    }

    void predefinedListsKeepTheirRows()
    {
        // A local model, so the view has to be released at the end of this test: cleanup() runs
        // after the model is gone.
        PredefinedModel top(QStringLiteral("Top"), &m_peers->store);
        // The text holds the list's name and then one entry for each row, a number and a symbol
        // joined by an asterisk, with bars between the parts.
        top.deserialize(QStringLiteral("Top|1*%1|2*%2").arg(m_symbols.at(0), m_symbols.at(1)));
        show(&top);
        QCOMPARE(root()->property("rowCount").toInt(), 2);
        click(cell(0, 0));
        QTest::keyClick(m_view.get(), Qt::Key_Delete);
        // Nothing is expected to happen, so there is no change to poll for. The short wait gives a
        // wrong removal the time to show before the rows are counted.
        QTest::qWait(50);
        QCOMPARE(top.rowCount(), 2);
        m_view.reset();
    }

    // A top list replaces most of its rows every period, one row at a time,
    // while the rows it keeps shift. Once the table has refreshed, each row
    // shows what the proxy holds for it, as a row made afresh would, in the
    // ranking's order; a row whose delegate was reused for another listing
    // shows that listing.
    void topListRowsShowTheirListingsAfterEachPeriod()
    {
        // The comparison is true when the incoming percentage is the larger one, for example 5.0
        // against a candidate's 3.2, which ranks the greatest gains first.
        PredefinedWatchlistModel top(
            QStringLiteral("Top % Gainers"), &m_peers->store,
            [](const QVariant &candidate, const QVariant &incoming) { return candidate.toFloat() < incoming.toFloat(); },
            F::ePercChange, 1, false);
        show(&top);
        // The helper is shared by the models. Calling its timeout() by hand ends a period at once,
        // so the test doesn't depend on the timer's pace.
        LiveDataHelper *helper = LiveDataModel::dataHelper();
        // Noon local time: inside the entry filter's day, taken from the
        // clock the list takes its day from.
        const qint64 noon =
            QDateTime(TimeZone::currentLocalDateTime().toLocalTime().date(), QTime(12, 0)).toMSecsSinceEpoch();
        // A fixed seed gives the same rankings in every run, so a failure can be repeated.
        QRandomGenerator random(7);
        // Gives the first cell that differs from the proxy as a text, or an empty one when all
        // agree, so that a poll which runs out prints which cell was wrong.
        const auto rowsShowTheProxy = [&]() -> QString {
            const QVariantList roles = root()->property("columnRoles").toList();
            for (int row = 0; row < top.rowCount(); ++row) {
                QStringList cells;
                QMetaObject::invokeMethod(proxy(), "displayRow", Q_RETURN_ARG(QStringList, cells), Q_ARG(int, row),
                                          Q_ARG(QVariantList, roles));
                for (int column = 0; column < roles.size(); ++column) {
                    // displayRow returns two strings for each column, and the cell's text is the
                    // first of the pair: column 3 is found at position 6. value() gives an empty
                    // string beyond the end, so a row that is too short shows up as a difference.
                    if (cellText(row, column) != cells.value(2 * column))
                        return QStringLiteral("row %1 column %2: %3, not %4")
                            .arg(row)
                            .arg(column)
                            .arg(cellText(row, column), cells.value(2 * column));
                }
            }
            return QString();
        };
        for (int period = 0; period < 8; ++period) {
            // All forty listings get new percentages, those in the list and those outside it,
            // which is what makes rows enter, leave and change places in the same period.
            for (int index = 0; index < 40; ++index) {
                changeAtRandom(index, period, noon, random);
            }
            helper->timeout();
            // The list holds fifteen of the forty listings; the others stay candidates.
            QCOMPARE(top.rowCount(), 15);
            QStringList ranked;
            // candidates() is already in ranking order, so its first fifteen entries must be the
            // model's rows in the same order.
            for (const ListingId &id : top.candidates().mid(0, 15))
                ranked << m_peers->store.getValue(id, F::eSymbol).toString();
            QCOMPARE(symbolsOf(top), ranked);
            QTRY_COMPARE(rowsShowTheProxy(), QString());
            QCOMPARE(root()->property("rowCount").toInt(), 15);
        }
        // The view shows a model that ends with this function, so it can't be left to cleanup().
        m_view.reset();
    }

    // A top list replaces most of its rows every period, one at a time, and
    // the rows that leave are kept for those that come: after many periods
    // drawn one over the other, the table shows the very pixels of a table
    // made afresh over the same rows.
    void rowsDrawnAfterManyPeriodsMatchAFreshTable_data()
    {
        QTest::addColumn<bool>("toned");
        QTest::addColumn<bool>("selected");
        QTest::newRow("plain") << false << false;
        // The second row turns on both the tones and the selection, the two things that change how
        // a row is drawn besides its values.
        QTest::newRow("toned-selected") << true << true;
    }
    void rowsDrawnAfterManyPeriodsMatchAFreshTable()
    {
        QFETCH(bool, toned);
        QFETCH(bool, selected);
        // The test works with two widgets of its own, so the window made by init() is dropped.
        m_view.reset();
        PredefinedWatchlistModel top(
            QStringLiteral("Top % Gainers"), &m_peers->store,
            [](const QVariant &candidate, const QVariant &incoming) { return candidate.toFloat() < incoming.toFloat(); },
            F::ePercChange, 1, false);
        const QStringList columns{key(F::eSymbol), key(F::eLast), key(F::ePercChange), key(F::eVolume)};
        const QSize size(420, 420);
        // A tone of the row's listing, as the halts monitor gives its rows.
        const auto setTones = [](QQuickWidget *widget) {
            QQuickItem *table = widget->rootObject();
            // Without this the script engine could take the root item, which it is handed below,
            // for an object of its own and delete it when collecting garbage, although it belongs
            // to the widget.
            QQmlEngine::setObjectOwnership(table, QQmlEngine::CppOwnership);
            // The outer function keeps the table and returns the function that is called with a
            // row. The tone depends on the symbol's last letter alone, so a listing has the same
            // tone in both tables whatever rows it has been through: "C" has code 67, 67 % 5 is 2,
            // and the tone is "h". A row without a symbol falls back to no tone.
            QJSValue make = widget->engine()->evaluate(QStringLiteral(
                "(function (table) { return function (row) {"
                " var symbol = table.proxy.symbolOf(row);"
                " return [\"\", \"g\", \"h\", \"\", \"s\"][symbol.charCodeAt(symbol.length - 1) % 5] || \"\" } })"));
            table->setProperty("rowTone", QVariant::fromValue(make.call({widget->engine()->newQObject(table)})));
        };
        std::unique_ptr<QQuickWidget> changing = showInWidget(&top, columns, size);
        QVERIFY(changing);
        if (toned)
            setTones(changing.get());
        LiveDataHelper *helper = LiveDataModel::dataHelper();
        const qint64 noon =
            QDateTime(TimeZone::currentLocalDateTime().toLocalTime().date(), QTime(12, 0)).toMSecsSinceEpoch();
        // Seeded like the test above, so that the series of frames is the same in each run.
        QRandomGenerator random(11);
        // Taken from the widget, since the member function proxy() goes through m_view, which is
        // empty in this test.
        QObject *proxy = changing->rootObject()->property("proxy").value<QObject *>();
        QString selectedSymbol;
        for (int period = 0; period < 10; ++period) {
            // Some listings move, some stay: rows leave, come and shift.
            for (int index = 0; index < 40; ++index) {
                // About one listing in three keeps its values for the period, so some rows stay
                // and merely shift while others are replaced.
                if (random.bounded(3) == 0)
                    continue;
                changeAtRandom(index, period, noon, random);
            }
            helper->timeout();
            // The selection is made halfway. The five periods that follow move the selected
            // listing or drop it, and the highlight must go with the symbol and not remain at row
            // 3.
            if (selected && period == 4) {
                QMetaObject::invokeMethod(proxy, "symbolOf", Q_RETURN_ARG(QString, selectedSymbol), Q_ARG(int, 3));
                changing->rootObject()->setProperty("selectedSymbol", selectedSymbol);
            }
            // Lets the updates queued by the period reach the table, so that the frame grabbed
            // next is drawn from the new rows.
            QCoreApplication::processEvents();
            // Each period drawn over the last.
            QVERIFY(!changing->grabFramebuffer().isNull());
        }
        QCOMPARE(top.rowCount(), 15);
        // Both frames are brought to the same format without alpha, so the comparison concerns
        // visible colours only.
        const QImage drawn = changing->grabFramebuffer().convertToFormat(QImage::Format_RGB32);

        // The second table is made over the model in its final state and has no earlier frames or
        // reused rows, which makes it the measure for the first.
        std::unique_ptr<QQuickWidget> fresh = showInWidget(&top, columns, size);
        QVERIFY(fresh);
        if (toned)
            setTones(fresh.get());
        // The selection is kept by the table and not by the model, so the new table has to be told
        // of it.
        fresh->rootObject()->setProperty("selectedSymbol", selectedSymbol);
        QTRY_COMPARE(fresh->rootObject()->property("rowCount").toInt(), 15);
        QCoreApplication::processEvents();
        const QImage made = fresh->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        // Two blank frames would be equal too, so the reference must be seen to have content.
        QVERIFY(ViewTest::isNotBlank(made));
        // Both pictures are handed over before the comparison, because a failing comparison leaves
        // the test at once.
        ViewTest::keepShot(drawn, QStringLiteral("livetable-periods-%1.png").arg(QTest::currentDataTag()));
        ViewTest::keepShot(made, QStringLiteral("livetable-fresh-%1.png").arg(QTest::currentDataTag()));
        QCOMPARE(firstDifference(drawn, made), QString());
    }

    // Every row is shaded by the model, and a grid line in its last pixel
    // row closes it across the table's width.
    void rowsAreShadedAndClosedByAGridLine()
    {
        QTRY_COMPARE(root()->property("rowCount").toInt(), 25);
        const QImage image = ViewTest::grab(m_view.get());
        const int header = root()->property("headerHeight").toInt();
        const int height = root()->property("rowHeight").toInt();
        const QColor background = root()->property("backgroundColor").value<QColor>();
        const QColor grid = root()->property("gridColor").value<QColor>();
        // If the two colours were the same, the pixel checks below couldn't tell a grid line from
        // the row's ground.
        QVERIFY(background != grid);
        // Counts only rows that lie wholly in the picture, as the division drops a row cut off at
        // the bottom. With a header of 30, rows of 24 and a height of 900 that would be 36, which
        // is then limited to the 25 there are.
        const int rows = std::min(25, (image.height() - header) / height);
        QVERIFY(rows > 10);
        for (int row = 0; row < rows; ++row) {
            QColor shade;
            QMetaObject::invokeMethod(proxy(), "getRowColor", Q_RETURN_ARG(QColor, shade), Q_ARG(int, row),
                                      Q_ARG(QColor, background));
            const int top = header + row * height;
            // Left of the first cell's text and right of the last one's.
            for (int x : {4, image.width() - 3}) {
                QCOMPARE(QColor(image.pixel(x, top)).name(), shade.name());
                QCOMPARE(QColor(image.pixel(x, top + height - 2)).name(), shade.name());
                QCOMPARE(QColor(image.pixel(x, top + height - 1)).name(), grid.name());
            }
        }
    }

    // Rows scrolled into sight take the delegates of rows that left: each
    // shows its own listing's cells, with no change of data to refresh it.
    void rowsScrolledIntoSightShowTheirListings()
    {
        // A few rows in sight of the twenty-five.
        show(m_model.get(), QSize(720, 160));
        // The scrolling item that holds the rows. It is needed for its scroll position and for the
        // delegates that exist at the moment.
        QQuickItem *rows = findItem(root(), QStringLiteral("liveTableRows"));
        QVERIFY(rows);
        const QVariantList roles = root()->property("columnRoles").toList();
        // Compares what each visible delegate holds with what the proxy gives for the row the
        // delegate says it shows, so a delegate that took a new row number but kept its old cells
        // is found.
        const auto shownRowsMatch = [&]() -> QString {
            int checked = 0;
            const QList<QQuickItem *> delegates = rows->property("contentItem").value<QQuickItem *>()->childItems();
            // The content item can also have children that aren't rows in sight, such as delegates
            // waiting to be used again. They are passed over, because their cells may rightly be
            // those of an earlier row.
            for (QQuickItem *delegate : delegates) {
                if (!delegate->isVisible() || !delegate->objectName().startsWith(QLatin1String("row_")))
                    continue;
                const int row = delegate->property("row").toInt();
                QStringList cells;
                QMetaObject::invokeMethod(proxy(), "displayRow", Q_RETURN_ARG(QStringList, cells), Q_ARG(int, row),
                                          Q_ARG(QVariantList, roles));
                if (delegate->property("cells").toStringList() != cells)
                    return QStringLiteral("row %1 shows %2").arg(row).arg(delegate->property("cells").toStringList().join(','));
                ++checked;
            }
            // Finding no row at all counts as a failure. Otherwise a moment without delegates
            // would end the poll as if everything matched.
            return checked > 0 ? QString() : QStringLiteral("no row shown");
        };
        for (int step = 0; step < 6; ++step) {
            // Down by a few rows at a time, then back to the top.
            const qreal end = rows->property("contentHeight").toReal() - rows->height();
            // The steps go to rows 0, 4, 8, 12 and 16, held back at the end of the content, and
            // the sixth returns to the top. Scrolling in both directions makes rows come in at the
            // lower and at the upper edge.
            rows->setProperty("contentY", step < 5 ? qMin(end, step * 4.0 * m_view->rootObject()->property("rowHeight").toReal())
                                                    : 0.0);
            QTRY_COMPARE(shownRowsMatch(), QString());
        }
    }

    void indicatorColumnShowsItsTitle()
    {
        // The column's key is the indicator's name followed by its parameters, parted by bars. A
        // QML function without declared types takes QVariant arguments, so the text has to be
        // passed as one for the call to match.
        QVERIFY(QMetaObject::invokeMethod(root(), "addColumn",
                                          Q_ARG(QVariant, QStringLiteral("EMA|interval=5m|period=20"))));
        // The default columns are 0 to 4, so the added one gets number 5.
        QTRY_VERIFY(findItem(root(), QStringLiteral("headerText_5")));
        // Without an indicator computation the column has no values.
        QCOMPARE(findItem(root(), QStringLiteral("headerText_5"))->property("text").toString(),
                 QStringLiteral("EMA[Interval=5m{period=20}]"));
        QCOMPARE(cellText(0, 5), QStringLiteral("-"));
    }

    void columnChooserAddsAndRemovesColumns()
    {
        // The chooser opens in the window's overlay, outside the table.
        QQuickItem *window = m_view->contentItem();
        // The button belongs to the table, but what it opens has to be searched for from the
        // window's content item.
        click(findItem(root(), QStringLiteral("columnChooserButton")));
        QQuickItem *bid = nullptr;
        // The assignment inside the condition repeats the search until the entry exists and keeps
        // the item found. The second pair of parentheses marks the assignment as meant.
        QTRY_VERIFY((bid = findItem(window, QStringLiteral("chooserEntry_") + key(F::eBid))));
        click(bid);
        QTRY_COMPARE(root()->property("columns").toStringList().size(), 6);
        QCOMPARE(root()->property("columns").toStringList().last(), key(F::eBid));
        QTRY_COMPARE(findItem(root(), QStringLiteral("headerText_5"))->property("text").toString(),
                     SimpleListingFieldEnum::getFieldName(F::eBid, 0));
        // Column 5 has to be filled for rows that were already shown, not just get its header.
        QVERIFY(!cellText(0, 5).isEmpty());

        // An indicator is found by name and added with its form's parameters.
        findItem(window, QStringLiteral("chooserFilter"))->setProperty("text", QStringLiteral("relative str"));
        QQuickItem *rsi = nullptr;
        // The filter's lower case words and an unfinished last one, "relative str", are enough to
        // find the entry.
        QTRY_VERIFY((rsi = findItem(window, QStringLiteral("chooserEntry_Relative Strength Index"))));
        click(rsi);
        QQuickItem *add = nullptr;
        QTRY_VERIFY((add = findItem(window, QStringLiteral("addIndicatorButton"))));
        // The form is accepted as it opens, so the interval and the period in the key checked
        // below are its defaults.
        click(add);
        QTRY_COMPARE(root()->property("columns").toStringList().size(), 7);
        QCOMPARE(root()->property("columns").toStringList().last(),
                 QStringLiteral("Relative Strength Index|interval=5m|period=14"));

        // Choosing a shown field again removes its column.
        findItem(window, QStringLiteral("chooserFilter"))->setProperty("text", QString());
        // The entry is looked up again, because the filter took it out of the list in between and
        // the earlier pointer may no longer be valid.
        QTRY_VERIFY((bid = findItem(window, QStringLiteral("chooserEntry_") + key(F::eBid))));
        click(bid);
        // Back from seven to six: the first click on the entry added the field and this one takes
        // it away, while the indicator stays.
        QTRY_COMPARE(root()->property("columns").toStringList().size(), 6);
        QVERIFY(!root()->property("columns").toStringList().contains(key(F::eBid)));
    }

    // A period whose average would keep more bars than a column may: the
    // form says why, adds nothing and stays for a shorter period.
    void columnChooserRefusesAColumnThatKeepsTooManyBars()
    {
        QQuickItem *window = m_view->contentItem();
        // Kept to show later that the refused column changed nothing, and as the base for the one
        // that is accepted.
        const QStringList before = root()->property("columns").toStringList();
        click(findItem(root(), QStringLiteral("columnChooserButton")));
        QQuickItem *filter = nullptr;
        QTRY_VERIFY((filter = findItem(window, QStringLiteral("chooserFilter"))));
        filter->setProperty("text", QStringLiteral("EMA"));
        QQuickItem *ema = nullptr;
        QTRY_VERIFY((ema = findItem(window, QStringLiteral("chooserEntry_EMA"))));
        click(ema);
        QQuickItem *period = nullptr;
        QTRY_VERIFY((period = findItem(window, QStringLiteral("indicatorValue_period"))));
        period->setProperty("text", QStringLiteral("5000"));
        QQuickItem *add = findItem(window, QStringLiteral("addIndicatorButton"));
        QVERIFY(add);
        click(add);
        QQuickItem *refusal = nullptr;
        // The item has to be visible as well as present, since the form may hold it hidden until
        // there is something to refuse.
        QTRY_VERIFY((refusal = findItem(window, QStringLiteral("indicatorRefusal"))) && refusal->isVisible());
        const QString why = refusal->property("text").toString();
        // The message must name the indicator with its bars and give the limit, here 2500, so that
        // the user knows how far to lower the period of 5000.
        QVERIFY2(why.startsWith(QStringLiteral("EMA on 5-minute bars")) && why.contains(QStringLiteral("2500")),
                 qPrintable(why));
        QCOMPARE(root()->property("columns").toStringList(), before);
        // The add button is still in sight, which means the form stayed open and the period can be
        // corrected in place.
        QVERIFY(add->isVisible());

        // A shorter period is taken.
        period->setProperty("text", QStringLiteral("200"));
        // The same form and the same button as before: a refusal must not block the next attempt.
        click(add);
        QTRY_COMPARE(root()->property("columns").toStringList().size(), before.size() + 1);
        QCOMPARE(root()->property("columns").toStringList().last(), QStringLiteral("EMA|interval=5m|period=200"));
    }

    void secondaryFilterHidesAndShowsRows()
    {
        m_peers->store.finishProcessingInitialData();
        FilterCompiler compiler;
        // The compiler is set for the whole class and is a local object here. The guard below
        // takes it away again on every way out, including a failed check, so that no later filter
        // meets a dangling pointer.
        FilterCondition::setCompiler(&compiler);
        const auto restore = qScopeGuard([] { FilterCondition::setCompiler(nullptr); });
        QVector<float> lasts;
        for (int index = 0; index < m_symbols.size(); ++index)
            lasts << m_peers->store.getValue(m_peers->id(index), F::eLast).toFloat();
        QVector<float> ordered = lasts;
        std::sort(ordered.begin(), ordered.end());
        // The middle one of the 25 sorted prices: twelve come before it, so the filter hides about
        // half of the rows and keeps the rest. The row with exactly this price must stay.
        const float bound = ordered.at(12);
        // Works out independently how many rows the filter should leave. Besides the price, a
        // listing counts only with a market from 1 to 6, a sector that isn't empty and a stock
        // type from 0 to 28, because a filter also hides listings where one of these is unknown.
        const auto shownAbove = [&](float least) {
            int count = 0;
            for (int index = 0; index < m_symbols.size(); ++index) {
                const SyntheticMarket::Listing &listing = m_peers->market.listing(index);
                const bool known = listing.market >= 1 && listing.market <= 6 && !listing.sector.isEmpty()
                    && listing.stockType >= 0 && listing.stockType <= 28;
                count += known && lasts.at(index) >= least ? 1 : 0;
            }
            return count;
        };
        const int above = shownAbove(bound);
        const int known = shownAbove(0);
        // The filter has to hide some of the known listings and keep some, or the counts below
        // would also be right for a filter that does nothing or hides all.
        QVERIFY(above > 0 && above < known);

        // Until a text is set the table shows every row, funds included.
        QCOMPARE(root()->property("rowCount").toInt(), 25);
        // Nine significant digits bring a float back exactly. With fewer, the bound could be
        // rounded up and the row whose price is the bound itself would be lost.
        root()->setProperty("secondaryFilter", QStringLiteral("(Last >= %1)").arg(double(bound), 0, 'g', 9));
        QTRY_COMPARE(root()->property("rowCount").toInt(), above);
        // The filter hides rows in the table alone: the proxy and the model still hold all 25,
        // which is why the rows can come back without being loaded again.
        QCOMPARE(proxy()->property("count").toInt(), 25);
        QCOMPARE(m_model->rowCount(), 25);
        for (int row = 0; row < above; ++row) {
            const QString symbol = cellText(row, 0);
            const float last = m_peers->store.getValue(m_peers->store.getListingId(symbol), F::eLast).toFloat();
            // The count could be right with the wrong rows, so each shown listing's price is
            // looked up in the store by its symbol.
            QVERIFY2(last >= bound, qPrintable(symbol));
        }
        // A wider text shows the hidden rows again.
        root()->setProperty("secondaryFilter", QStringLiteral("(Last >= 0)"));
        QTRY_COMPARE(root()->property("rowCount").toInt(), known);
        // Cleared, only listings of unknown market, sector or stock type
        // stay hidden.
        root()->setProperty("secondaryFilter", QString());
        QTRY_COMPARE(root()->property("rowCount").toInt(), known);
    }


    // A value that is missing, or NaN, whether the row was first read so or
    // a live change made it so, in a price, a percentage, a whole number and
    // a time column of a watchlist and of a screener result: the view shows
    // "-", and sorting the column puts such rows after every number, in
    // both directions.
    void missingValuesShowAsMissingAndSortLast_data()
    {
        QTest::addColumn<bool>("screener");
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("order");
        // Two kinds of model, six fields and two directions give 24 rows, each named after its
        // three values so that a failure tells which case it was.
        for (const bool screener : {false, true}) {
            for (const int field : {int(F::eLast), int(F::ePercChange), int(F::eVolume), int(F::eTrades),
                                    int(F::eLastTradeTime), int(F::eTime)}) {
                for (const int order : {0, 1})
                    QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3")
                                                 .arg(screener ? QStringLiteral("screener") : QStringLiteral("watchlist"),
                                                      F::getFieldName(field, 0),
                                                      order ? QStringLiteral("descending") : QStringLiteral("ascending"))))
                        << screener << field << order;
            }
        }
    }

    void missingValuesShowAsMissingAndSortLast()
    {
        QFETCH(bool, screener);
        QFETCH(int, field);
        QFETCH(int, order);
        m_view.reset();
        const bool time = LiveDataItem::isTimeField(field);
        // The base for the time fields, half past nine of the current day, so that the instants
        // shown are ordinary times of today.
        const qint64 morning = QDateTime(QDate::currentDate(), QTime(9, 30)).toMSecsSinceEpoch();
        // A field's value of rank n: times n minutes after the open.
        const auto valueOf = [&](int n) -> QVariant {
            // Each kind of field gets its own type and scale, and a higher rank always means a
            // higher value. Rank 10 is 9:40 for a time, 10000 for the volume, 70 for the trades,
            // 15.0 for the price and 10 * 0.5 - 3, so 2.0, for the percentage.
            if (time)
                return qlonglong(morning + n * 60000);
            if (field == F::eVolume)
                return qlonglong(n * 1000);
            if (field == F::eTrades)
                return n * 7;
            return float(n) * (field == F::ePercChange ? 0.5f : 1.5f) - (field == F::ePercChange ? 3.0f : 0.0f);
        };
        // No instant is 0; no number is NaN. The volume, a 64-bit whole
        // number, has no NaN: it is missing only while the store has none.
        const bool wide = field == F::eVolume;
        // The value that stands for missing in the field under test. It is written into the store
        // both at the start and in the live change.
        const QVariant none = time ? QVariant(qlonglong(0)) : QVariant(std::numeric_limits<float>::quiet_NaN());
        Market market;
        // 1, 4 and 7 keep numbers; 2 and 3 lose theirs in a live change; 5
        // never had one; 6 had none (NaN, no instant) from the start.
        const QMap<int, int> ranks{{1, 30}, {2, 10}, {3, 40}, {4, 20}, {7, 25}};
        // The bid, market, sector and stock type are the same for all seven, so the screener takes
        // each of them and just the tested field makes a difference.
        for (int id = 1; id <= 7; ++id) {
            FieldValueMap values;
            values.insert(F::eBid, 1.0f);
            values.insert(F::eMarketId, int(F::NASDAQ));
            values.insert(F::eSector, QStringLiteral("Technology"));
            values.insert(F::eStockType, 0);
            // Listing 5 is left without an entry for the field, which is a different case from
            // listing 6 with its NaN or zero entry. For the volume both are left without one.
            if (ranks.contains(id))
                values.insert(F::Type(field), valueOf(ranks.value(id)));
            else if (id == 6 && !wide)
                values.insert(F::Type(field), none);
            market.add(id, QStringLiteral("L%1").arg(id), values);
        }
        market.store.finishProcessingInitialData();
        FilterCompiler compiler;
        FilterCondition::setCompiler(&compiler);
        const auto restore = qScopeGuard([] { FilterCondition::setCompiler(nullptr); });

        // Declared after the market, the compiler and the guard, so it is destroyed before them
        // and never outlives the store it reads.
        std::unique_ptr<LiveDataModel> model;
        FilterResultWidgetModel *result = nullptr;
        if (screener) {
            // The model pointer owns the table. The second, typed pointer is kept because the
            // filter must be removed at the end through a function of this class.
            auto *table = new FilterResultWidgetModel(&market.store);
            model.reset(table);
            result = table;
            table->setIgnoreTimecheck(true);
            // A condition that each listing meets, since their bid is 1. The screener thus lists
            // all seven and the test is about sorting, not about filtering.
            FilterList list = getFilterListFromString_v0(QStringLiteral("(Bid > 0)"));
            list.markets = {F::NASDAQ};
            list.sectors = {0};
            list.stocks = {0};
            QVERIFY(table->setFilterCondition(getXMLFromFilterList(list), nullptr));
            // The rows are added while the table's lock is held, and the lock is released before
            // the view or a live change needs the model.
            table->tryLock(-1);
            for (int id = 1; id <= 7; ++id)
                table->addListing(QStringLiteral("L%1").arg(id));
            table->unlock();
        } else {
            model = std::make_unique<LiveDataModel>(QStringLiteral("Mine"), &market.store, nullptr, false);
            model->addListing(QStringLiteral("L1 L2 L3 L4 L5 L6 L7"));
        }
        QCOMPARE(model->rowCount(), 7);
        // The screener sorts in its model and the watchlist in the proxy, so the same checks run
        // against two separate sorting paths.
        show(model.get(), {key(F::eSymbol), key(field)}, screener);
        QVERIFY(QMetaObject::invokeMethod(root(), "sortBy", Q_ARG(QVariant, 1),
                                          Q_ARG(QVariant, order ? int(Qt::DescendingOrder) : int(Qt::AscendingOrder))));

        // The symbols top to bottom and the column's texts, once the view
        // shows all seven rows.
        const auto shown = [&](QStringList *symbols, QStringList *texts) {
            // The lists are emptied first, because the polls below call this again and again.
            symbols->clear();
            texts->clear();
            for (int row = 0; row < 7; ++row) {
                *symbols << cellText(row, 0);
                *texts << cellText(row, 1);
            }
        };
        // The rows with numbers in order, then the rest showing "-".
        const auto inOrder = [&](const QList<int> &numbered, const QSet<int> &missing, QString *why) {
            // True when the rows are as wanted. The reason is written before any return, so a poll
            // that runs out can report what was last shown.
            QStringList symbols, texts;
            shown(&symbols, &texts);
            QList<int> ids = numbered;
            // The expected order comes from the ranks and not from the texts. Ascending, the first
            // round wants L2, L4, L7, L1, L3, for the ranks 10, 20, 25, 30 and 40; descending, the
            // same list turned round.
            std::sort(ids.begin(), ids.end(), [&](int a, int b) {
                return order ? ranks.value(a) > ranks.value(b) : ranks.value(a) < ranks.value(b);
            });
            QStringList wanted;
            for (int id : ids)
                wanted << QStringLiteral("L%1").arg(id);
            *why = QStringLiteral("shown %1 / %2").arg(symbols.join(QLatin1Char(' ')), texts.join(QLatin1String(" | ")));
            if (symbols.mid(0, ids.size()) != wanted)
                return false;
            // The order among the rows without a number isn't prescribed, so they are compared as
            // a set. The number in the symbol gives the id: "L5" becomes 5.
            QSet<int> rest;
            for (int row = ids.size(); row < 7; ++row) {
                rest.insert(symbols.at(row).mid(1).toInt());
                if (texts.at(row) != QLatin1String("-"))
                    return false;
            }
            // The rows with numbers are looked at too: a view that showed "-" everywhere would
            // otherwise pass if its order were right.
            for (int row = 0; row < ids.size(); ++row) {
                if (texts.at(row) == QLatin1String("-") || texts.at(row).contains(QLatin1String("nan")))
                    return false;
            }
            return rest == missing;
        };
        QString why;
        QTRY_VERIFY2(inOrder({1, 2, 3, 4, 7}, {5, 6}, &why), qPrintable(why));

        // The volume has no value that a live change could set to mean missing, so this case ends
        // after the first round, with the same clearing up as at the end of the test.
        if (wide) {
            m_view.reset();
            if (result)
                result->removeFilter();
            return;
        }
        // Live changes: 2 and 3 turn NaN (lose their instant).
        LiveDataHelper::ChangedValues changes;
        // Store and batch get the same missing value, the store first, so that reading the field
        // again gives what the batch says.
        for (int id : {2, 3}) {
            FieldValueMap values;
            values.insert(F::Type(field), none);
            market.store.setValues(values, ListingId(id), ListingDatastore::Today);
            changes.insert(ListingId(id), {{field, none}});
        }
        if (screener) {
            // The screener takes changes from the shared helper's signal and commits them in its
            // own time, so the test waits for that. The spy is attached before the signal is sent,
            // or a quick commit would be missed.
            QSignalSpy committed(model.get(), &LiveDataModel::batchCommitted);
            emit LiveDataModel::dataHelper()->refreshValues(changes);
            QVERIFY(committed.wait(5000));
        } else {
            // The watchlist gets the batch directly and has committed it when the call returns.
            model->commitDataChanges(changes);
        }
        // The rows that lost their numbers went after the others at once;
        // sorted afresh, the same.
        QTRY_VERIFY2(inOrder({1, 4, 7}, {2, 3, 5, 6}, &why), qPrintable(why));
        // Asking for the same sorting again orders all rows from the start, where the change
        // before moved single rows. Ascending, both must give L4, L7, L1 and then the four without
        // a number.
        QVERIFY(QMetaObject::invokeMethod(root(), "sortBy", Q_ARG(QVariant, 1),
                                          Q_ARG(QVariant, order ? int(Qt::DescendingOrder) : int(Qt::AscendingOrder))));
        QTRY_VERIFY2(inOrder({1, 4, 7}, {2, 3, 5, 6}, &why), qPrintable(why));
        // The view goes first, then the filter, and the model itself at the end of the function,
        // so that no part is left working on one that is gone.
        m_view.reset();
        if (result)
            result->removeFilter();
    }

    void grabIsNotBlank()
    {
        // The grab is asynchronous: the picture exists only once ready has been emitted. The
        // shared pointer has to be held until then, as the result would be dropped with it.
        const QSharedPointer<QQuickItemGrabResult> grab = root()->grabToImage();
        QVERIFY(grab);
        QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
        QVERIFY(ready.wait(10000));
        const QImage image = grab->image();
        QVERIFY(!image.isNull());
        QSet<QRgb> colours;
        // Every third pixel in both directions is looked at, one in nine, which is plenty for a
        // count of colours and much quicker.
        for (int y = 0; y < image.height(); y += 3) {
            for (int x = 0; x < image.width(); x += 3)
                colours.insert(image.pixel(x, y));
        }
        // An empty table would show its background and little else, while drawn text, shades and
        // change colours give far more than eight.
        QVERIFY2(colours.size() > 8, qPrintable(QString::number(colours.size())));
        if (!qEnvironmentVariableIsEmpty("QUORVANE_SCREENSHOT_DIR"))
            image.save(QDir(qEnvironmentVariable("QUORVANE_SCREENSHOT_DIR")).filePath(QStringLiteral("livetable.png")));
    }

    // The halts monitor over a market large enough to have halts.
    void haltsWidgetShowsThePeersHaltsAndRestrictions()
    {
        m_view.reset();
        // The session has run a while, with halts more frequent than usual.
        SyntheticMarket::Options options = SyntheticMarket::smallUniverse(300);
        // With the usual chance even a market of this size might have no halt when the test
        // starts, and the test needs both kinds of rows.
        options.haltChance = 0.01;
        PeerMarket peers(options, 1500);
        QStringList halted, restricted;
        // A listing that is both halted and restricted counts as halted only. The monitor gives
        // each listing one row, so counting it twice would break the comparison with the model's
        // rows.
        for (int index = 0; index < peers.market.listingCount(); ++index) {
            if (peers.store.getValue(peers.id(index), F::eHalted).toBool())
                halted << peers.symbol(index);
            else if (peers.store.getValue(peers.id(index), F::eSSR).toBool())
                restricted << peers.symbol(index);
        }
        QVERIFY2(!halted.isEmpty() && !restricted.isEmpty(),
                 qPrintable(QStringLiteral("%1 halted, %2 restricted").arg(halted.size()).arg(restricted.size())));
        // The test's home lasts between runs: the monitor starts unconfigured.
        {
            // Read and cleared in a block of its own, so the settings object is gone before the
            // model opens the same file. allKeys() returns a list of its own, so entries can be
            // removed while going through it.
            Settings settings(Utilities::getMainSettingsFilePath());
            for (const QString &key : settings.allKeys()) {
                if (key.contains(QStringLiteral("/haltSSRModel/")))
                    settings.remove(key);
            }
        }
        HaltSSRModel model(&peers.store, nullptr);
        QCOMPARE(model.rowCount(), halted.size() + restricted.size());
        // The model is declared before the view and so outlives it, which the view needs because
        // it holds a bare pointer.
        std::unique_ptr<QQuickView> view =
            showView(QStringLiteral("HaltSSRWidget.qml"), QStringLiteral("hsModel"), &model, QSize(520, 700));
        QVERIFY(view);
        QQuickItem *widget = view->rootObject();
        QQuickItem *table = findItem(widget, QStringLiteral("haltSSRTable"));
        QVERIFY(table);
        QTRY_COMPARE(table->property("rowCount").toInt(), model.rowCount());
        QTRY_COMPARE(widget->property("haltedCount").toInt(), halted.size());
        QCOMPARE(widget->property("restrictedCount").toInt(), restricted.size());

        // Default columns: Time, Event, Symbol, Last, Volume.
        const auto text = [table](int row, int column) {
            QQuickItem *item = findItem(table, QStringLiteral("cell_%1_%2").arg(row).arg(column));
            return item ? item->property("text").toString() : QStringLiteral("<no cell>");
        };
        const auto colour = [table](int row, int column) {
            QQuickItem *item = findItem(table, QStringLiteral("cell_%1_%2").arg(row).arg(column));
            return item ? item->property("color").value<QColor>() : QColor();
        };
        QCOMPARE(findItem(table, QStringLiteral("headerText_0"))->property("text").toString(), QStringLiteral("Time"));
        QCOMPARE(findItem(table, QStringLiteral("headerText_1"))->property("text").toString(), QStringLiteral("Event"));
        // Eight rows at most are compared; each of them must have a cell in the window, and there
        // may be fewer.
        const int shown = std::min(model.rowCount(), 8);
        QSet<QString> events;
        for (int row = 0; row < shown; ++row) {
            const QString symbol = text(row, 2);
            const ListingId id = peers.store.getListingId(symbol);
            // Rows are matched by symbol with the lists gathered from the store, so this loop
            // doesn't depend on the order the monitor starts with.
            QVERIFY2(halted.contains(symbol) || restricted.contains(symbol), qPrintable(symbol));
            const QString event = halted.contains(symbol) ? QStringLiteral("Halt") : QStringLiteral("SSR");
            events << event;
            QCOMPARE(text(row, 1), event);
            const QDateTime time = model.getItemTime(id);
            QCOMPARE(text(row, 0), time.toString(QStringLiteral("MM/dd/yyyy hh:mm:ss AP")));
            QCOMPARE(colour(row, 1), themeColor(event == QStringLiteral("Halt") ? QStringLiteral("haltedColor")
                                                                               : QStringLiteral("shortSaleRestrictedColor")));
            QVERIFY(findItem(table, QStringLiteral("rowMarker_%1").arg(row)));
        }

        // Sorting by Time goes through the model, and is stored.
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                          findItem(table, QStringLiteral("header_0"))->mapToScene(QPointF(20, 8)).toPoint());
        // The first column's key reaches the model through the click. The view is updated by
        // events, so the first value is polled and the rest are read at once.
        QTRY_COMPARE(model.sortingColumnKey(), QStringLiteral("501"));
        QCOMPARE(model.getSortColumn(), 0);
        QCOMPARE(model.getSortOrder(), 0);
        // Neighbours are compared with "not later than", since two events may share the same time.
        for (int row = 1; row < model.rowCount(); ++row)
            QVERIFY(model.getItemTime(model.getItems(row - 1)->getListingId())
                    <= model.getItemTime(model.getItems(row)->getListingId()));
        // The proxy has no sort role of its own, which shows that the order comes from the model
        // and isn't made a second time.
        QCOMPARE(table->property("proxy").value<QObject *>()->property("sortRole").toString(), QString());

        // A halt while shown: the new row is listed in its time order.
        const int fresh = [&] {
            // The first listing that has no row yet. One that is already listed would change its
            // row and not add one.
            for (int index = 0; index < peers.market.listingCount(); ++index) {
                if (!halted.contains(peers.symbol(index)) && !restricted.contains(peers.symbol(index)))
                    return index;
            }
            return -1;
        }();
        QSignalSpy alerts(&model, &HaltSSRModel::alert);
        // The halt time 0 is before all others, so with the ascending sort set above the new row
        // must come out as row 0. The store is written first, because the model may look the time
        // up when the signal arrives.
        peers.store.setValues({{F::eHalted, 1}, {F::eHaltTime, qint64(0)}}, peers.id(fresh), ListingDatastore::Today);
        emit peers.store.valuesChanged(peers.id(fresh), {F::eHalted}, {1});
        // Checked without waiting: the alert is raised during the signal itself and not with the
        // next period.
        QCOMPARE(alerts.count(), 1);
        QCOMPARE(alerts.at(0).at(1).toString(), peers.symbol(fresh) + QStringLiteral(" is halted"));
        QTRY_COMPARE(text(0, 2), peers.symbol(fresh));
        QTRY_COMPARE(widget->property("haltedCount").toInt(), halted.size() + 1);

        // Halted to restricted keeps the row and changes its event: the
        // period's batch tells the view, and the counts follow.
        peers.store.setValues({{F::eHalted, 0}, {F::eSSR, 1}, {F::eSSRTime, qint64(0)}}, peers.id(fresh),
                              ListingDatastore::Today);
        // Switching one flag off and the other on in a single signal is what must keep the row.
        // The count below is still one more than at the start.
        emit peers.store.valuesChanged(peers.id(fresh), {F::eHalted, F::eSSR}, {0, 1});
        QCOMPARE(model.rowCount(), halted.size() + restricted.size() + 1);
        // The shared helper may have met another store first.
        LiveDataModel::dataHelper()->datastoreValuesChanged(peers.id(fresh), {F::eHalted, F::eSSR}, {0, 1});
        // Ends the period by hand, so that the batch goes out now and the counts of the view can
        // follow.
        LiveDataModel::dataHelper()->timeout();
        QTRY_COMPARE(widget->property("restrictedCount").toInt(), restricted.size() + 1);
        QCOMPARE(widget->property("haltedCount").toInt(), halted.size());

        // The alerts switch is the model's.
        QQuickItem *alertsSwitch = findItem(widget, QStringLiteral("showAlertsSwitch"));
        QVERIFY(alertsSwitch);
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                          alertsSwitch->mapToScene(QPointF(alertsSwitch->width() / 2, alertsSwitch->height() / 2)).toPoint());
        // The click on the switch is checked in the model, which shows that the switch isn't just
        // a state of the view.
        QTRY_VERIFY(!model.showAlerts());

        const QImage shot = ViewTest::grab(view.get());
        QVERIFY(ViewTest::isNotBlank(shot));
        ViewTest::keepShot(shot, QStringLiteral("haltssr.png"));
    }

    // A halt of the day that is ending, its time column too narrow for whole
    // dates: before New York midnight its row shows the bare time of day; at
    // midnight, with nothing else changing in the table, the row shows its
    // day before the time, as any row of an earlier day does.
    void haltOfTheDayThatEndsShowsItsDayAfterMidnight()
    {
        m_view.reset();
        const QDate day(2026, 12, 16);
        // Far enough before midnight for the view to be up in time, even
        // on a loaded machine.
        MarketClock::standAt(day, QTime(23, 59, 52));
        // The shifted clock is shared by the whole run, so it is put back on every way out, a
        // failed check included. The time zone is set up again after the clock, so that it works
        // from real time.
        const auto realClock = qScopeGuard([] {
            MarketClock::shift = 0;
            TimeZone::setClock(nullptr);
            TimeZone::init();
        });
        {
            // The stored time format is cleared along with the monitor's own settings, since the
            // texts compared below are literal ones.
            Settings settings(Utilities::getMainSettingsFilePath());
            for (const QString &key : settings.allKeys()) {
                if (key.contains(QStringLiteral("/haltSSRModel/")) || key == QLatin1String("daytimeFormat"))
                    settings.remove(key);
            }
        }
        // The market may have brought halts and restrictions of its own. They are switched off for
        // all listings, so that the one set below makes the only row.
        for (int index = 0; index < m_peers->market.listingCount(); ++index)
            m_peers->store.setValues({{F::eHalted, 0}, {F::eSSR, 0}}, m_peers->id(index), ListingDatastore::Today);
        const ListingId halted = m_peers->id(3);
        const qint64 at = MarketData::marketTimeToMSecs(day, QTime(9, 45, 3));
        m_peers->store.setValues({{F::eHalted, 1}, {F::eHaltTime, at}}, halted, ListingDatastore::Today);
        HaltSSRModel model(&m_peers->store, nullptr);
        QCOMPARE(model.rowCount(), 1);
        std::unique_ptr<QQuickView> view =
            showView(QStringLiteral("HaltSSRWidget.qml"), QStringLiteral("hsModel"), &model, QSize(520, 400));
        QVERIFY(view);
        QQuickItem *table = findItem(view->rootObject(), QStringLiteral("haltSSRTable"));
        QVERIFY(table);
        QQuickItem *cell = nullptr;
        // The cell found here is used until after midnight, so the checks also need the row to
        // keep its delegate.
        QTRY_VERIFY((cell = findItem(table, QStringLiteral("cell_0_0"))) != nullptr);
        // The column as narrow as the view lets it go on its own: room for
        // a day and a time to the minute.
        const QFontMetricsF metrics(cell->property("font").value<QFont>());
        // The width of the widest text of that form, rounded up so that a fraction of a pixel
        // doesn't cut it, plus 14 pixels. A whole date with seconds is longer and doesn't fit.
        const int narrow = int(std::ceil(metrics.horizontalAdvance(QStringLiteral("00/00 00:00 PM")))) + 14;
        table->setProperty("columnWidths", QVariantList{narrow});
        QVERIFY(QMetaObject::invokeMethod(table, "resolveColumns"));
        // The tool tip gives the full date and time although the cell has no room for it.
        QCOMPARE(cell->property("toolTipText").toString(), QStringLiteral("12/16/2026 09:45:03 AM"));
        const qint64 midnight = MarketData::marketTimeToMSecs(day.addDays(1), QTime(0, 0));
        // Left out when midnight is less than half a second away, because the text might rightly
        // change during the check. On a slow machine the view can take nearly all the time there
        // was.
        if (TimeZone::currentMSecsSinceEpoch() < midnight - 500)
            QTRY_COMPARE(cell->property("text").toString(), QStringLiteral("09:45:03 AM"));

        // The clock is set eight seconds before midnight and runs on, so the wait can be longer
        // than the five seconds a poll has by default.
        QTRY_VERIFY_WITH_TIMEOUT(TimeZone::currentMSecsSinceEpoch() > midnight, 20000);
        // The day takes the place of the seconds: "09:45:03 AM" becomes "12/16 09:45 AM", which
        // fits the width chosen above.
        QTRY_COMPARE(cell->property("text").toString(), QStringLiteral("12/16 09:45 AM"));
        QVERIFY(!cell->property("truncated").toBool());
    }

    // A column of the halts list or the related-stocks table dragged wider
    // comes back at that width with the next start (the halts list keeps it
    // in the user's settings, the related stocks in the tab's text), and the
    // other columns keep theirs.
    void sizedColumnsComeBackAtTheNextStart_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("halts") << QStringLiteral("HaltSSRWidget.qml");
        QTest::newRow("related stocks") << QStringLiteral("RelatedStocks.qml");
    }
    void sizedColumnsComeBackAtTheNextStart()
    {
        QFETCH(QString, file);
        m_view.reset();
        const bool halts = file == QLatin1String("HaltSSRWidget.qml");
        {
            // Widths left by an earlier run would make the first start a second one, so they are
            // removed beforehand.
            Settings settings(Utilities::getMainSettingsFilePath());
            for (const QString &key : settings.allKeys()) {
                if (key.contains(QStringLiteral("/haltSSRModel/")))
                    settings.remove(key);
            }
        }
        // The model of a run, with what the last run kept.
        QString kept;
        // The kept text is captured by reference: it is empty for the first model and holds the
        // first model's text for the second. The halts monitor doesn't use it, as it finds its
        // widths in the settings. The listing is set before the kept text is applied.
        const auto makeModel = [&]() -> std::unique_ptr<LiveDataModel> {
            if (halts)
                return std::make_unique<HaltSSRModel>(&m_peers->store, nullptr);
            auto related = std::make_unique<RelatedStocksModel>(&m_peers->store, nullptr);
            related->setLIsting(m_peers->id(0));
            related->deserialize(kept);
            return related;
        };
        const QString tableName = halts ? QStringLiteral("haltSSRTable") : QStringLiteral("relatedTable");
        const QString property = halts ? QStringLiteral("hsModel") : QStringLiteral("relatedModel");
        const auto widthsOf = [](QQuickItem *table) {
            QList<int> widths;
            // The loop ends at the first number without a header, so the list has one entry per
            // column. The widths are rounded because layout can leave fractions that differ
            // between two starts.
            for (int column = 0; QQuickItem *header = findItem(table, QStringLiteral("header_%1").arg(column)); ++column)
                widths << qRound(header->width());
            return widths;
        };
        QList<int> shown;
        {
            // The first run. Within this block the view is declared after the model and goes
            // before it, and both are gone when the second run starts, so that nothing but the
            // stored widths can carry over.
            std::unique_ptr<LiveDataModel> model = makeModel();
            std::unique_ptr<QQuickView> view = showView(file, property, model.get(), QSize(900, 400));
            QVERIFY(view);
            QQuickItem *table = findItem(view->rootObject(), tableName);
            QVERIFY(table);
            QQuickItem *header = findItem(table, QStringLiteral("header_2"));
            QVERIFY(header);
            QQuickItem *handle = findItem(header, QStringLiteral("resizeHandle_2"));
            QVERIFY(handle);
            const int before = qRound(header->width());
            const QPoint from = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
            QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, from);
            // The mouse moves in steps of 10 up to 40 with the button held, as a drag does, so the
            // handle follows several moves and not one jump.
            for (int dx = 10; dx <= 40; dx += 10)
                QTest::mouseMove(view.get(), from + QPoint(dx, 0));
            QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, from + QPoint(40, 0));
            // The column grows by exactly the distance dragged. The widths are read after this has
            // settled, or an intermediate width would be remembered as the final one.
            QTRY_COMPARE(qRound(header->width()), before + 40);
            shown = widthsOf(table);
            // Guards against a search that found too few headers: two short lists could be equal
            // without saying anything about the remaining columns.
            QCOMPARE(shown.size(), halts ? 5 : 8);
            if (halts) {
                // A new settings object looks for the entry under the user's name, so it finds
                // what was really stored and not what the model remembers.
                QVERIFY(Settings(Utilities::getMainSettingsFilePath())
                            .contains(Profile::instance()->getProfileUsername()
                                      + QStringLiteral("/haltSSRModel/columnWidths")));
            } else {
                // The cast holds because makeModel returns this class whenever the file isn't the
                // halts widget.
                kept = static_cast<RelatedStocksModel *>(model.get())->serialize();
                // Three asterisks mean four parts. Without sized columns the text has two, before
                // the sort column and before the order; the widths add the third.
                QCOMPARE(kept.count(QLatin1Char('*')), 3);
            }
        }
        // The second run has the same window size as the first, since widths that depend on the
        // room available could differ otherwise.
        std::unique_ptr<LiveDataModel> model = makeModel();
        std::unique_ptr<QQuickView> view = showView(file, property, model.get(), QSize(900, 400));
        QVERIFY(view);
        QQuickItem *table = findItem(view->rootObject(), tableName);
        QVERIFY(table);
        QTRY_COMPARE(widthsOf(table), shown);
    }

    void relatedStocksShowsTheListingsRelatives()
    {
        m_view.reset();
        // A listing of the peers' market with relatives in its industry.
        int chosen = -1;
        QStringList relatives;
        // Looks for the first listing with a sector and at least two others in the same sector and
        // industry. The loop stops as soon as one is chosen, so the list of relatives that is left
        // belongs to that listing.
        for (int index = 0; index < m_peers->market.listingCount() && chosen < 0; ++index) {
            const ListingId id = m_peers->id(index);
            const QString sector = m_peers->store.getValue(id, F::eSectorName).toString();
            const QString industry = m_peers->store.getValue(id, F::eIndustry).toString();
            // Emptied for each listing tried, or the relatives of those passed over would be
            // counted as well.
            relatives.clear();
            for (int other = 0; other < m_peers->market.listingCount(); ++other) {
                const ListingId otherId = m_peers->id(other);
                if (other != index && m_peers->store.getValue(otherId, F::eSectorName).toString() == sector
                    && m_peers->store.getValue(otherId, F::eIndustry).toString() == industry)
                    relatives << m_peers->symbol(other);
            }
            if (!sector.isEmpty() && relatives.size() >= 2)
                chosen = index;
        }
        QVERIFY(chosen >= 0);
        RelatedStocksModel model(&m_peers->store, nullptr);
        model.setLIsting(m_peers->id(chosen));
        std::unique_ptr<QQuickView> view =
            showView(QStringLiteral("RelatedStocks.qml"), QStringLiteral("relatedModel"), &model, QSize(900, 400));
        QVERIFY(view);
        QQuickItem *root = view->rootObject();
        QCOMPARE(findItem(root, QStringLiteral("sectorText"))->property("text").toString(), model.sector());
        QCOMPARE(findItem(root, QStringLiteral("industryText"))->property("text").toString(), model.industry());
        // The text is shown as it is, so characters in a sector's name that look like markup
        // aren't interpreted.
        QCOMPARE(findItem(root, QStringLiteral("sectorText"))->property("textFormat").toInt(), int(Qt::PlainText));
        QQuickItem *table = findItem(root, QStringLiteral("relatedTable"));
        QTRY_COMPARE(table->property("rowCount").toInt(), relatives.size());
        QStringList shown;
        for (int row = 0; row < relatives.size(); ++row)
            shown << findItem(table, QStringLiteral("cell_%1_0").arg(row))->property("text").toString();
        // This check is about which listings are shown and not about their order, so both lists
        // are sorted before they are compared.
        shown.sort();
        relatives.sort();
        QCOMPARE(shown, relatives);
        QCOMPARE(findItem(table, QStringLiteral("headerText_1"))->property("text").toString(),
                 QStringLiteral("Company Name"));

        // Sorting by Last is kept in the model.
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                          findItem(table, QStringLiteral("header_2"))->mapToScene(QPointF(20, 8)).toPoint());
        QTRY_COMPARE(model.sortingColumnKey(), key(F::eLast));
        QCOMPARE(model.getSortColumn(), 2);
        QCOMPARE(model.getSortOrder(), 0);
        // Everything after the first asterisk of the saved text: column 2 and order 0, which is
        // ascending. A text of the form "x*2*0" gives "2*0".
        QCOMPARE(model.serialize().section(QLatin1Char('*'), 1), QStringLiteral("2*0"));

        // The sub-industry switch narrows the rows.
        QQuickItem *toggle = findItem(root, QStringLiteral("subIndustrySwitch"));
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                          toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2)).toPoint());
        QTRY_VERIFY(model.useSubIndustry());
        QTRY_COMPARE(table->property("rowCount").toInt(), model.rowCount());
        // Fewer rows or the same number, because all relatives may share the listing's
        // sub-industry. The switch must never add any.
        QVERIFY(model.rowCount() <= relatives.size());

        const QImage shot = ViewTest::grab(view.get());
        QVERIFY(ViewTest::isNotBlank(shot));
        ViewTest::keepShot(shot, QStringLiteral("relatedstocks.png"));
    }
};

// Makes the main function with the application object that the windows and widgets need. The class
// is declared in a source file, so its generated meta-object code has to be included below for the
// slots to be found.
QTEST_MAIN(TestLiveTable)
#include "tst_livetable.moc"
