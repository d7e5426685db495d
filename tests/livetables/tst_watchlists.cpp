// Watchlists: the controller and its file, the watchlists model, the four top
// lists under a pinned market clock, and the left panel's view of them.

#include "livetablefixture.h"
#include "../common/filewrites.h"
#include "../common/localzone.h"
#include "../common/marketstore.h"
#include "../common/viewtesttools.h"
#include "../core/fixedclock.h"
#include "../common/qmlwarningcheck.h"
#include "../core/storetestaccess.h"

#include <leftpanelcontroller.h>
#include <listingindicatorfields.h>
#include <livedatasortfilterproxymodel.h>
#include <mainwindowbase.h>
#include <marketdataprovider.h>
#include <predefinedwatchlistmodel.h>
#include <profile.h>
#include <storelockers.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <tifieldsubscription.h>
#include <timezone.h>
#include <utilities.h>
#include <watchlistcontroller.h>
#include <watchlistsmodel.h>

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimeZone>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <functional>
#include <limits>
#include <sys/resource.h>
#include <memory>

using namespace LiveTableFixture;

using ViewTest::findItem;

namespace {

// The titles stand in the order of the model's rows, so tests compare titlesOf() with this list
// directly and find the first user list at row 4. change() and accept() also walk it to reach the
// four top lists.
const QStringList TOP_LISTS{QStringLiteral("Top % Gainers"), QStringLiteral("Top % Losers"),
                            QStringLiteral("New Highs"), QStringLiteral("New Lows")};

// Limits the size of files this process writes for its lifetime; writing
// past it fails (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit
{
public:
    // Lowers the file-size limit for the scope of the object. The old limit and the old signal
    // handler are kept for the destructor, so an object of this class should live in a block that
    // holds just the write meant to fail.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        // The signal is ignored before the limit drops, because the default action of SIGXFSZ ends
        // the process. Once it is ignored, a write past the limit returns an error that the code
        // under test can handle.
        m_handler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        // Just the soft limit is lowered. A process without privileges may raise its soft limit
        // again up to the hard one, but could not raise a lowered hard limit, and the destructor
        // has to get back to the saved value.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the constructor in an order that matters: the limit is lifted first and the handler
    // restored after it, so that at no moment a low limit meets the signal's default action.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    sighandler_t m_handler = nullptr;
};

// A window that only answers the previous-day question.
class FakeWindow : public MainWindowBase
{
public:
    // Set before the controller is built to choose the day it starts with. makeController() does
    // this, since the controller is given the window in its constructor.
    bool previousDay = false;
    bool isPrevDayChecked() const override { return previousDay; }
};

// The pinned "now": a Wednesday morning, New York time (the test's zone).
QDateTime pinnedNow()
{
    // Without a zone QDateTime takes the local one, so this is 11:00 on 10 June 2026 wherever the
    // test runs, and 11:00 in New York when the process runs in that zone.
    return QDateTime(QDate(2026, 6, 10), QTime(11, 0));
}

// Milliseconds since the epoch of a local time on the pinned date, as the eTime field holds them.
// The date comes from pinnedNow() and not from FixedClock::s_now, so after a test has moved the
// clock a day on, todayAt(10, 45) still means 10 June.
qint64 todayAt(int hour, int minute = 0)
{
    return QDateTime(pinnedNow().date(), QTime(hour, minute)).toMSecsSinceEpoch();
}

// One top list's ranking as a straightforward reading of its rules gives
// it, every value read from the store: the changed listing's and each
// candidate's. With the store at rest while a period's changes arrive, the
// list must rank the same whatever values it takes from the changes.
class StoreRanking
{
public:
    using Compare = std::function<bool(float candidate, float incoming)>;

    // The store and the model are borrowed and must outlive this object. compare(candidate,
    // incoming) answers whether the incoming listing goes in front of the candidate: with a < b a
    // larger value moves up, as for gainers. minValue switches on the 5 % threshold.
    StoreRanking(ListingDatastore *store, const PredefinedWatchlistModel *model, Compare compare, bool minValue)
        : m_store(store), m_model(model), m_compare(std::move(compare)), m_minValue(minValue)
    {
    }

    // The ranking, best first, with at most 15 entries. A listing appears once, because rebuild()
    // starts from an empty list and place() takes a listing out before it puts it back in.
    QList<ListingId> candidates;

    // Ranks today's whole table from nothing. Listings with equal values stay in the order the
    // store iterates them, as insert() puts a later equal one behind under a strict compare.
    void rebuild()
    {
        candidates.clear();
        for (auto it = m_store->begin(ListingDatastore::Today); it != m_store->end(ListingDatastore::Today); ++it) {
            bool passes = false;
            {
                // The lock covers just the filter, which is handed the store's item itself. It is
                // released at the end of the block, before read() asks the store for the ranked
                // value.
                StoreReadLocker locker(it->getLock());
                passes = m_model->checkHardcodedFilter(it.key(), *it);
            }
            const QVariant value = read(it.key(), m_model->field());
            // With minValue the value has to be strictly above 5.0, so 5.0, null and NaN stay out.
            // Without it a null value is not refused: it ranks as 0, which is what toFloat() gives
            // for it.
            if (!passes || (m_minValue && !(!value.isNull() && value.toFloat() > 5.0f)))
                continue;
            insert(it.key(), value);
        }
    }

    // Applies one announced change. The field ids say whether the change concerns this list; the
    // values are then read from the store. The listing keeps its place, leaves, or is taken out
    // and ranked again, and the steps must run in that order.
    void place(const ListingId &listing, const QList<int> &fields)
    {
        const int field = m_model->field();
        // A new high or low is an event, so just a change of that very field places a listing
        // there. A list ranked by % change also looks again when last or volume changes, because
        // the entry filter depends on them.
        const bool byExtreme = field == F::eHigh || field == F::eLow;
        if (!fields.contains(field) && (byExtreme || !(fields.contains(F::eLast) || fields.contains(F::eVolume))))
            return;
        const QVariant last = read(listing, F::eLast);
        const QVariant volume = read(listing, F::eVolume);
        const QVariant value = read(listing, field);
        // With a value missing nothing can be judged, so the listing is neither added nor removed.
        // One that is already ranked keeps its position.
        if (last.isNull() || volume.isNull() || value.isNull())
            return;
        const int found = candidates.indexOf(listing);
        // The live threshold differs from the one in rebuild(): exactly 5.0 passes here. NaN
        // passes too, because NaN < 5.0 is false, and insert() then finds no candidate it ranks
        // ahead of and puts it last.
        if (m_minValue && value.toFloat() < 5.0f) {
            if (found >= 0)
                candidates.removeAt(found);
            return;
        }
        // Taken out before the filter is asked, so a listing that fails it is gone. One that
        // passes is not compared with its own old entry and does not end up listed twice.
        if (found >= 0)
            candidates.removeAt(found);
        if (!m_model->checkHardcodedFilter(listing, last.toFloat(), volume.toLongLong(),
                                           read(listing, F::eTime).toLongLong()))
            return;
        insert(listing, value);
    }

private:
    // Reads today's table, the one live changes go to. The QVariant is returned as it is, so that
    // callers can tell a missing value from 0.
    QVariant read(const ListingId &listing, int field) const
    {
        return m_store->getValue(listing, field, ListingDatastore::Today);
    }
    // Puts the listing in front of the first candidate that compare lets it pass. With gainers at
    // 9 and 7 an incoming 8 stops at position 1, since 9 < 8 is false and 7 < 8 is true. An
    // incoming 7 goes behind the 7. For new highs and lows compare is always true, so the newest
    // goes to position 0.
    void insert(const ListingId &listing, const QVariant &value)
    {
        int position = 0;
        // The candidates' values are read again from the store for every comparison, so a
        // candidate is ranked by what the store holds now and not by what it held when it entered.
        while (position < candidates.size()
               && !m_compare(read(candidates.at(position), m_model->field()).toFloat(), value.toFloat()))
            ++position;
        // In a full list a listing that passes nobody ends at position 15 and is not inserted. One
        // that gets in makes the list 16 long for a moment, and the last entry is dropped below.
        if (position < candidates.size() || candidates.size() < 15)
            candidates.insert(position, listing);
        if (candidates.size() > 15)
            candidates.removeLast();
    }

    ListingDatastore *m_store;
    // Asked for its field and its entry filter alone. Its candidates are not consulted, so the
    // reference ranking stays independent of the one it is compared with.
    const PredefinedWatchlistModel *m_model;
    Compare m_compare;
    bool m_minValue;
};

// A file that cannot be opened gives an empty string, the same as an empty file. Tests that care
// about the difference ask QFile::exists() as well.
QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // init() removes the save location, so the folder may be missing when a test writes its first
    // file.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // QVERIFY returns from this helper and not from the test: a failure is recorded, but the
    // caller goes on. The file is flushed and closed when the QFile goes out of scope, before the
    // caller builds a controller that reads it.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The texts of a live table's first column, top to bottom.
QStringList shownSymbols(QQuickItem *table)
{
    QStringList symbols;
    // Reads cell_0_0, cell_1_0 and so on until a cell is missing. A null table gives an empty
    // list, so callers can poll the result with QTRY_COMPARE while the view is still filling. The
    // bound of 200 ends the loop whatever the table holds.
    for (int row = 0; table && row < 200; ++row) {
        QQuickItem *cell = findItem(table, QStringLiteral("cell_%1_0").arg(row));
        if (!cell)
            break;
        symbols << cell->property("text").toString();
    }
    return symbols;
}

void click(QQuickView *view, QQuickItem *item, Qt::MouseButton button = Qt::LeftButton)
{
    QVERIFY(item);
    // The mouse event goes to the window and not to the item, so the item's centre is translated
    // to scene coordinates. The item has to be inside the window and not covered for the click to
    // reach it.
    const QPoint point = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(view, button, Qt::NoModifier, point);
}

// The value of each sortColumn attribute of the file, in file order.
QStringList sortColumnsOf(const QString &text)
{
    QStringList values;
    // The word boundary keeps the pattern from matching the tail of a longer attribute name. An
    // empty value is captured as well, so a caller that checks the format sees it.
    static const QRegularExpression attribute(QStringLiteral("\\bsortColumn=\"([^\"]*)\""));
    for (auto it = attribute.globalMatch(text); it.hasNext();)
        values << it.next().captured(1);
    return values;
}

// The watchlist element of the file whose serialized text begins with title.
QString elementOf(const QString &text, const QString &title)
{
    // The title is matched as a prefix: "Mine" would also find a list called "Mine too" if that
    // came first. Titles in a test that uses this should not begin with one another.
    const int at = text.indexOf(QStringLiteral("<watchlist serialized=\"%1").arg(title));
    // Returns the opening tag alone, from "<watchlist" to its first ">". The column elements
    // inside are not part of it. A list that is not in the file gives an empty string.
    return at < 0 ? QString() : text.mid(at, text.indexOf(QLatin1Char('>'), at) - at + 1);
}

QStringList titlesOf(const WatchlistsModel *model)
{
    QStringList titles;
    for (int row = 0; row < model->rowCount(); ++row)
        titles << model->data(model->index(row), WatchlistsModel::TitleRole).toString();
    return titles;
}

} // namespace

// The tests share no state through the store or the file: init() empties the save folder and
// builds a new provider and controller before each of them. Where a test speaks of the next start,
// it calls makeController() again over the same store, and the new controller reads the file the
// last one left. Sections are loaded from the real QML file and driven with mouse and keyboard
// events.
class TestWatchlists : public QObject
{
    Q_OBJECT
private:
    // Owns the market data store that the controller's lists read, so it is released after the
    // controller in cleanup().
    std::unique_ptr<MarketDataProvider> m_provider;
    // The controller holds a plain pointer to it. makeController() therefore deletes the old
    // controller before it replaces the window.
    std::unique_ptr<FakeWindow> m_window;
    // Owned by the fixture and deleted by hand, because several tests need to choose the moment.
    // It is set to null after a delete outside makeController(), so that the delete in cleanup()
    // or in the next makeController() has no effect.
    WatchlistController *m_controller = nullptr;
    // Collected while views load and run. cleanup() turns whatever is in it into a failure of the
    // test that caused it.
    QStringList m_qmlWarnings;

    ListingDatastore *store() const { return m_provider->listingDatastore(); }
    WatchlistsModel *lists() const { return m_controller->getModel(); }
    // The cast is unchecked, so the title has to be one of TOP_LISTS. Lookup by name returns the
    // first match, and the top lists stand before the user's, so a user list with the same title
    // is not returned here.
    PredefinedWatchlistModel *top(const QString &title) const
    {
        return static_cast<PredefinedWatchlistModel *>(lists()->getModelByName(title));
    }
    // For user lists. An unknown title gives null, which callers check with QVERIFY before they
    // use the list.
    LiveDataModel *list(const QString &title) const
    {
        return qobject_cast<LiveDataModel *>(lists()->getModelByName(title));
    }

    // A listing that passes the entry filter unless told otherwise.
    void addListing(int id, const QString &symbol, float percent, FieldValueMap extra = {})
    {
        // Price 10, volume 50,000 and a trade at 10:00 on the pinned day are all inside the entry
        // filter. Whether the listing becomes a gainer then depends on percent alone.
        FieldValueMap values{{F::eSymbol, symbol},
                             {F::eLast, 10.0f},
                             {F::eVolume, qint64(50000)},
                             {F::ePercChange, percent},
                             {F::eTime, todayAt(10)}};
        // An entry in extra replaces the default for its field. With {{F::eLast, 25.0f}}, for
        // example, the listing fails the filter on price while its other values still pass.
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            values.insert(it.key(), it.value());
        store()->setValues(values, ListingId(id), ListingDatastore::Today);
    }
    // A live change as the store announces it.
    void change(int id, FieldValueMap values)
    {
        // The store is written before the lists hear of the change, because a list takes the
        // values that the change does not carry from the store. A change of % alone is filtered by
        // the stored price, volume and time.
        store()->setValues(values, ListingId(id), ListingDatastore::Today);
        QList<int> fields;
        QList<QVariant> changed;
        // Both lists are filled in one pass, so that the value at an index belongs to the field at
        // the same index. The slot below relies on that pairing.
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            fields << it.key();
            changed << it.value();
        }
        // The slots are called directly, so the test decides when a change arrives. The candidates
        // move at once, while the rows wait for accept().
        for (const QString &title : TOP_LISTS)
            top(title)->datastoreValuesChanged(ListingId(id), fields, changed);
    }
    void accept()
    {
        // Ends the period for the four lists: their rows take over the order of the candidates.
        // Until this is called symbolsOf() shows the rows of the period before.
        for (const QString &title : TOP_LISTS)
            top(title)->acceptChanges();
    }
    void makeController(bool previousDay = false)
    {
        // The old controller goes first, as it still points to the window that is replaced next.
        // The new one reads the watchlists file in the state it is in now, which makes this call
        // stand for a restart of the program. The market data stays, since the provider is not
        // touched.
        delete m_controller;
        m_window = std::make_unique<FakeWindow>();
        m_window->previousDay = previousDay;
        m_controller = new WatchlistController(m_provider.get(), m_window.get());
    }
    // One list's section of the left panel, on its own, as the panel sets
    // it up; the panel forwards its signals to the controller.
    std::unique_ptr<QQuickView> showSection(LiveDataModel *model, const QSize &size = QSize(520, 620))
    {
        // Returns null when the QML does not load or the window does not appear, so callers check
        // the result before they look for items in it. The view must be gone before the controller
        // is deleted, since it shows one of the controller's lists.
        auto view = std::make_unique<QQuickView>();
        // Connected before the source is set, so that warnings raised while the section loads are
        // caught along with the later ones.
        connect(view->engine(), &QQmlEngine::warnings, this, [this](const QList<QQmlError> &warnings) {
            for (const QQmlError &warning : warnings)
                m_qmlWarnings << warning.toString();
        });
        // Initial properties are applied while the root object is created. They have to be in
        // place before setSource(), or the section's first bindings would run without its list and
        // controller.
        view->setInitialProperties({{QStringLiteral("listModel"), QVariant::fromValue<QObject *>(model)},
                                    {QStringLiteral("watchlists"), QVariant::fromValue<QObject *>(lists())},
                                    {QStringLiteral("controller"), QVariant::fromValue<QObject *>(m_controller)}});
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->setSource(QUrl::fromLocalFile(ViewTest::qmlFile(QStringLiteral("WatchlistSection.qml"))));
        if (view->status() != QQuickView::Ready) {
            for (const QQmlError &error : view->errors())
                qWarning().noquote() << error.toString();
            return nullptr;
        }
        // The signal is declared in QML and has no C++ member to point to, so the connection uses
        // the string form. Without it, symbols entered in the section would not reach the
        // controller.
        connect(view->rootObject(), SIGNAL(appendModel(QString, QString)), m_controller,
                SLOT(appendWatchlist(QString, QString)));
        view->resize(size);
        view->show();
        // Mouse and key events that are sent before the window is exposed may be lost, so the view
        // is handed out only after that.
        if (!QTest::qWaitForWindowExposed(view.get()))
            return nullptr;
        return view;
    }
    static QQuickItem *tableOf(QQuickView *view) { return findItem(view->rootObject(), QStringLiteral("table")); }
    // Null when the section has no table or the table's proxy property holds another kind of
    // object.
    static LiveDataSortFilterProxyModel *proxyOf(QQuickView *view)
    {
        QQuickItem *table = tableOf(view);
        return table ? qobject_cast<LiveDataSortFilterProxyModel *>(table->property("proxy").value<QObject *>())
                     : nullptr;
    }

    QString savePath() const { return WatchlistController::filePath(); }
    // Unlike savePath(), this name has no part that depends on the user. It is the file that
    // legacyFileAdoptedOnlyWithoutUserFile() expects to be taken over.
    QString legacyPath() const { return Utilities::getSaveLocation() + QStringLiteral("/_watchlists.xml"); }
    // Lists the copies that were renamed because they could not be read: the user's file name with
    // ".unreadable-" and a suffix. The wildcard stands for that suffix.
    QStringList setAsideFiles() const
    {
        return QDir(Utilities::getSaveLocation())
            .entryList({WatchlistController::fileName() + QStringLiteral(".unreadable-*")}, QDir::Files);
    }

private slots:
    void initTestCase()
    {
        QmlWarningCheck::install();
        SerialMessageHandler::install();
        tzset();
        // The clock is pinned and installed before TimeZone::init(), so that what init() works out
        // is based on the pinned day and not on the real one. Tests that move the clock call
        // init() again for the same reason.
        FixedClock::s_now = pinnedNow();
        TimeZone::setClock(FixedClock::testClock);
        TimeZone::init();
        SimpleListingFieldEnum::fillFields();
        SimpleListingFieldEnum::fillMarkets();
        // The file name is made from this address, with the dots and the at sign turned into
        // underscores. firstStartHasTheFourTopLists() checks that form.
        Profile::instance()->setEmail(QStringLiteral("pat.trader@example.com"));
        // The folder is taken from the environment. If the variable is not set there is no folder
        // to change to, and the set-up fails here instead of in the first view.
        QVERIFY(QDir::setCurrent(QString::fromLocal8Bit(qgetenv("QUORVANE_MACOS_DIR"))));
        StyleManager::init();
        // Has to happen before the first view loads, as the QML engine resolves the LiveData
        // import against the registered types.
        qmlRegisterType<LiveDataSortFilterProxyModel>("LiveData", 1, 0, "LiveDataSortFilterProxyModel");
    }

    void init()
    {
        // The folder goes before the controller is built. With no file to read, the controller
        // starts with the four top lists and nothing else.
        QDir(Utilities::getSaveLocation()).removeRecursively();
        m_provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
        makeController();
    }
    void cleanup()
    {
        // The controller refers to the window and to the provider's store, so it is deleted before
        // both.
        delete m_controller;
        m_controller = nullptr;
        m_window.reset();
        m_provider.reset();
        // Copied and cleared before the check, because QFAIL returns at once. Otherwise the
        // warnings of this test would still be there to fail the next one.
        const QStringList warnings = m_qmlWarnings;
        m_qmlWarnings.clear();
        if (!warnings.isEmpty())
            QFAIL(qPrintable(QStringLiteral("QML warnings:\n") + warnings.join(QLatin1Char('\n'))));
    }

    // --- The controller and its file ----------------------------------------------

    void firstStartHasTheFourTopLists()
    {
        QVERIFY(WatchlistController::fileName().startsWith(QStringLiteral("pat_trader_example_com")));
        QCOMPARE(titlesOf(lists()), TOP_LISTS);
        // count() includes the top lists, whereas countNotPredefinedWatchlists() counts the user's
        // lists alone.
        QCOMPARE(m_controller->count(), 4);
        QCOMPARE(m_controller->countNotPredefinedWatchlists(), 0);
        for (int row = 0; row < 4; ++row)
            QVERIFY(lists()->data(lists()->index(row), WatchlistsModel::PredefinedRole).toBool());
        QVERIFY(!lists()->hasCustomWatchlists());
        // Starting up does not write. The file first appears when something is saved.
        QVERIFY(!QFile::exists(savePath()));
    }

    // A round trip: one user list and one top list get a height, a colour, columns and a sort, a
    // second user list keeps the defaults, and a new controller must read the same from the file.
    void saveAndLoadKeepEverything()
    {
        addListing(1, QStringLiteral("AAA"), 1.0f);
        addListing(2, QStringLiteral("BBB"), 2.0f);
        addListing(3, QStringLiteral("CCC"), 3.0f);
        // Field 137 has no display name: it is written role="" and dropped.
        QVERIFY(F::getFieldName(137, 0).isEmpty());
        const QString indicator = QStringLiteral("Relative Strength Index|interval=5m|period=14");

        LiveDataModel *tech = m_controller->createNew(QStringLiteral("Tech"));
        m_controller->appendWatchlist(QStringLiteral("Tech"), QStringLiteral("CCC AAA"));
        tech->saveHeight(240);
        tech->setListColor(QStringLiteral("red"));
        // Six columns go in and four come back. Role 999 names no field, and 393 is 256 + 137, the
        // role of the nameless field above. The indicator column is kept by its text, not by a
        // number.
        lists()->setColumnRoles(QStringLiteral("Tech"), {key(F::eSymbol), key(F::eLast), indicator,
                                                         QStringLiteral("999"), QStringLiteral("393"),
                                                         key(F::eVolume)});
        lists()->setSortColumn(QStringLiteral("Tech"), role(F::eLast));
        lists()->setSortOrder(QStringLiteral("Tech"), 1);
        m_controller->createNew(QStringLiteral("Small caps"));
        m_controller->appendWatchlist(QStringLiteral("Small caps"), QStringLiteral("BBB"));
        top(QStringLiteral("New Highs"))->saveHeight(180);
        top(QStringLiteral("New Highs"))->setListColor(QStringLiteral("blue"));
        lists()->setColumnRoles(QStringLiteral("New Highs"), {key(F::eSymbol), key(F::eHigh)});
        lists()->setSortColumn(QStringLiteral("New Highs"), role(F::eHigh));
        lists()->setSortOrder(QStringLiteral("New Highs"), 0);
        m_controller->saveAll();
        QVERIFY(QFile::exists(savePath()));
        // The permission bits for group and others have to be clear: the file is readable by its
        // owner alone.
        QCOMPARE(QFileInfo(savePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

        const QString text = readFile(savePath());
        // Attributes in the file's order; the top lists by title only.
        QVERIFY2(text.contains(QStringLiteral("<watchlist predefined=\"Top % Gainers\" widgetHeight=\"-1\" "
                                              "sortColumn=\"-1\" sortOrder=\"-1\" listColor=\"unlinked\"/>")),
                 qPrintable(text));
        // Columns of fields are written under their display name and not under their role number,
        // which is why a field without a name cannot be kept.
        QVERIFY(text.contains(QStringLiteral("role=\"%1\"").arg(F::getFieldName(F::eLast, 0))));

        makeController();
        // User lists follow the top lists, in the order in which they were created.
        QCOMPARE(titlesOf(lists()), (TOP_LISTS + QStringList{QStringLiteral("Tech"), QStringLiteral("Small caps")}));
        LiveDataModel *loaded = list(QStringLiteral("Tech"));
        // The symbols were given as "CCC AAA". After the load the rows read AAA, CCC, so the order
        // in which they were typed is not what comes back.
        QCOMPARE(symbolsOf(*loaded), (QStringList{QStringLiteral("AAA"), QStringLiteral("CCC")}));
        QCOMPARE(loaded->getSavedHeight(), 240);
        QCOMPARE(loaded->listColor(), QStringLiteral("red"));
        QCOMPARE(lists()->getColumnRoles(QStringLiteral("Tech")),
                 (QStringList{key(F::eSymbol), key(F::eLast), indicator, key(F::eVolume)}));
        QCOMPARE(lists()->getSortColumn(QStringLiteral("Tech")), role(F::eLast));
        QCOMPARE(lists()->getSortOrder(QStringLiteral("Tech")), 1);
        QCOMPARE(symbolsOf(*list(QStringLiteral("Small caps"))), QStringList{QStringLiteral("BBB")});
        // This list had no height set. It comes back as -1, the same value the untouched top lists
        // have in the file.
        QCOMPARE(list(QStringLiteral("Small caps"))->getSavedHeight(), -1);
        QCOMPARE(top(QStringLiteral("New Highs"))->getSavedHeight(), 180);
        QCOMPARE(top(QStringLiteral("New Highs"))->listColor(), QStringLiteral("blue"));
        QCOMPARE(lists()->getColumnRoles(QStringLiteral("New Highs")), (QStringList{key(F::eSymbol), key(F::eHigh)}));
        QCOMPARE(lists()->getSortColumn(QStringLiteral("New Highs")), role(F::eHigh));
        QCOMPARE(lists()->getSortOrder(QStringLiteral("New Highs")), 0);
        QCOMPARE(lists()->getSortColumn(QStringLiteral("Top % Gainers")), -1);
    }

    void anyRootNameAndFieldNamesInAnyCase()
    {
        addListing(1, QStringLiteral("AAA"), 1.0f);
        // The watchlist elements sit one level deeper than usual and under other names, so the
        // reader may not depend on the root or on the depth. An element for a top list that does
        // not exist has to be passed over without ending the load.
        const QByteArray file = QStringLiteral(
            "<?xml version=\"1.0\"?>\n<lists><group>"
            "<watchlist serialized=\"Mine|1*AAA|77*ZZZ\" widgetHeight=\"x\" sortOrder=\"1\">"
            "<column role=\"%1\"/><column role=\"%2\"/><column role=\"No Such Field\"/><column/>"
            "<column role=\"419\"/><column role=\"426\"/></watchlist>"
            "<watchlist predefined=\"Nowhere\" widgetHeight=\"50\"/>"
            "<watchlist serialized=\"\"/></group></lists>\n")
                                   .arg(F::getFieldName(F::eSymbol, 0).toUpper(),
                                        F::getFieldName(F::ePercChange, 0).toLower())
                                   .toUtf8();
        writeFile(savePath(), file);
        makeController();
        // The unknown symbol is dropped; an empty text keeps the free name.
        QCOMPARE(titlesOf(lists()), (TOP_LISTS + QStringList{QStringLiteral("Mine"), QStringLiteral("Watchlist 1")}));
        QCOMPARE(symbolsOf(*list(QStringLiteral("Mine"))), QStringList{QStringLiteral("AAA")});
        // Of the six columns three remain. The two field names match although their case was
        // changed, and 419 is read as a role number. The unknown name, the column without a role
        // and 426 are dropped. 419 is the symbol's role again: a repeated column is kept, not
        // merged.
        QCOMPARE(lists()->getColumnRoles(QStringLiteral("Mine")),
                 (QStringList{QStringLiteral("419"), key(F::ePercChange), QStringLiteral("419")}));
        // "x" is not a number and reads as 0, not as the -1 of a list whose height was not set.
        QCOMPARE(list(QStringLiteral("Mine"))->getSavedHeight(), 0);
        QCOMPARE(lists()->getSortColumn(QStringLiteral("Mine")), -1);
        QCOMPARE(lists()->getSortOrder(QStringLiteral("Mine")), 1);
    }

    void legacyFileAdoptedOnlyWithoutUserFile_data()
    {
        QTest::addColumn<bool>("userFile");
        QTest::newRow("no user file") << false;
        QTest::newRow("user file") << true;
    }
    void legacyFileAdoptedOnlyWithoutUserFile()
    {
        QFETCH(bool, userFile);
        addListing(1, QStringLiteral("AAA"), 1.0f);
        const QByteArray legacy = "<watchlists><watchlist serialized=\"Legacy|1*AAA\"/></watchlists>";
        const QByteArray own = "<watchlists><watchlist serialized=\"Own|1*AAA\"/></watchlists>";
        writeFile(legacyPath(), legacy);
        if (userFile)
            writeFile(savePath(), own);
        makeController();
        // Row 4 is the first after the top lists. value() returns an empty string when there is no
        // such row, so a list that was not loaded shows up as a failed comparison and not as a
        // crash.
        QCOMPARE(titlesOf(lists()).value(4), userFile ? QStringLiteral("Own") : QStringLiteral("Legacy"));
        // When the legacy file is adopted it disappears from its old place. When the user has a
        // file of their own the legacy one is left alone.
        QCOMPARE(QFile::exists(legacyPath()), userFile);
        // The adopted file is compared byte for byte, so it must be taken over as it was and not
        // read and written out anew.
        QCOMPARE(readFile(savePath()).toUtf8(), userFile ? own : legacy);
    }

    void unreadableFileIsSetAside()
    {
        // The list inside could almost be read, but its end tags are broken. The whole file is
        // refused and nothing is taken from it in part.
        const QByteArray broken = "<watchlists><watchlist serialized=\"Mine|1*AAA\"></watchlists";
        writeFile(savePath(), broken);
        makeController();
        QCOMPARE(titlesOf(lists()), TOP_LISTS);
        const QStringList aside = setAsideFiles();
        QCOMPARE(aside.size(), 1);
        // The broken file is renamed, which leaves its old name free. The save below creates a new
        // file there and must leave the renamed copy untouched.
        QVERIFY(!QFile::exists(savePath()));
        m_controller->createNew(QStringLiteral("Fresh"));
        m_controller->saveAll();
        QCOMPARE(readFile(Utilities::getSaveLocation() + QLatin1Char('/') + aside.first()).toUtf8(), broken);
        QVERIFY(readFile(savePath()).contains(QStringLiteral("Fresh")));
    }

    void failedSaveKeepsTheOldFile()
    {
        m_controller->createNew(QStringLiteral("First"));
        m_controller->saveAll();
        const QString before = readFile(savePath());
        QVERIFY(before.contains(QStringLiteral("First")));
        // The title is long enough for the new text to outgrow the old one by more than the 8
        // bytes the limit below leaves.
        m_controller->createNew(QStringLiteral("Second with a long name"));
        {
            // A file-size limit below the new text makes the write fail
            // whoever runs the test (permissions do not stop root).
            FileSizeLimit limit(before.size() + 8);
            // ignoreMessage() also requires the message: the test fails if either the warning or
            // the critical message does not arrive. A save that failed in silence would not pass.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".")));
            QTest::ignoreMessage(QtCriticalMsg,
                                 QRegularExpression(QStringLiteral("^Failed to open watchlists file for saving: ")));
            m_controller->saveAll();
        }
        // The write broke off, yet the old text is complete. A save that wrote straight into the
        // file would have left a part of the new text there.
        QCOMPARE(readFile(savePath()), before);
        // In memory nothing changed.
        QCOMPARE(m_controller->countNotPredefinedWatchlists(), 2);
        // The limit ended with the block above, so the same call now succeeds, and the list that
        // could not be saved before is written.
        m_controller->saveAll();
        QVERIFY(readFile(savePath()).contains(QStringLiteral("Second with a long name")));
    }

    void duplicateTitlesReachTheFirst()
    {
        addListing(1, QStringLiteral("AAA"), 1.0f);
        QSignalSpy added(m_controller, &WatchlistController::watchlistAdded);
        LiveDataModel *first = m_controller->createNew(QStringLiteral("Dup"));
        LiveDataModel *second = m_controller->createNew(QStringLiteral("Dup"));
        QCOMPARE(added.size(), 2);
        // The index in this signal counts user lists from 0 and leaves the top lists out: the
        // first "Dup" is row 4 of the model and index 0 here.
        QCOMPARE(added.at(0).at(0).toInt(), 0);
        QCOMPARE(added.at(1).at(0).toInt(), 1);
        // A lookup by title gives the first match, so the second list with this title cannot be
        // reached by name. The appended symbol goes to the first list alone.
        QCOMPARE(lists()->getModelByName(QStringLiteral("Dup")), first);
        m_controller->appendWatchlist(QStringLiteral("Dup"), QStringLiteral("AAA"));
        QCOMPARE(first->rowCount(), 1);
        QCOMPARE(second->rowCount(), 0);

        QSignalSpy index(m_controller, &WatchlistController::watchlistDeletedIndex);
        QSignalSpy name(m_controller, &WatchlistController::watchlistDeleted);
        m_controller->remove(QStringLiteral("Dup"));
        QCOMPARE(index.size(), 1);
        QCOMPARE(index.at(0).at(0).toInt(), 0);
        QCOMPARE(name.at(0).at(0).toString(), QStringLiteral("Dup"));
        QCOMPARE(lists()->getModelAt(4), second);
        // Deleted once the removal's handlers are done, the controller still
        // here.
        QPointer<LiveDataModel> removed = first;
        // The list is gone from the model but the object still exists. Deletion waits for the
        // event loop, which QTRY_VERIFY runs below, so handlers of the removal signals can still
        // use the pointer.
        QVERIFY(removed);
        QTRY_VERIFY(!removed);
        // Unknown names change nothing.
        m_controller->remove(QStringLiteral("dup"));
        // Titles are compared with their case, so "dup" does not stand for "Dup". Both calls
        // return without a signal and without a change.
        m_controller->appendWatchlist(QStringLiteral("dup"), QStringLiteral("AAA"));
        QCOMPARE(index.size(), 1);
        QCOMPARE(second->rowCount(), 0);
    }

    void topListsCannotBeRemoved()
    {
        QSignalSpy index(m_controller, &WatchlistController::watchlistDeletedIndex);
        QSignalSpy name(m_controller, &WatchlistController::watchlistDeleted);
        for (const QString &title : TOP_LISTS) {
            // Registered for each title, so every one of the four refusals has to give its own
            // warning.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be removed")));
            m_controller->remove(title);
        }
        QCOMPARE(titlesOf(lists()), TOP_LISTS);
        QCOMPARE(index.size() + name.size(), 0);
    }

    // A stored file may hold a user list titled like a top list: that list
    // goes, by its section's remove button (the panel hands the controller
    // the section's model) or by title, and the top list stays with its view
    // settings. The list removed is deleted then, not with the controller.
    void userListTitledLikeATopListCanBeRemoved_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("the section's remove button") << true;
        QTest::newRow("by title") << false;
    }
    void userListTitledLikeATopListCanBeRemoved()
    {
        QFETCH(bool, byButton);
        addListing(1, QStringLiteral("AAA"), 1.0f);
        const QString symbolName = F::getFieldName(F::eSymbol, 0);
        const QString percentName = F::getFieldName(F::ePercChange, 0);
        // Both elements carry the title "Top % Gainers" but differ in colour, height, sort and
        // columns. This way the test can tell whose settings are shown, and whose are left in the
        // file after the removal.
        writeFile(savePath(), QStringLiteral("<?xml version=\"1.0\"?>\n<watchlists>\n"
                                             "<watchlist predefined=\"Top % Gainers\" widgetHeight=\"180\" "
                                             "sortColumn=\"-1\" sortOrder=\"-1\" listColor=\"blue\">"
                                             "<column role=\"%1\"/><column role=\"%2\"/></watchlist>\n"
                                             "<watchlist serialized=\"Top % Gainers|1*AAA\" widgetHeight=\"-1\" "
                                             "sortColumn=\"258\" sortOrder=\"1\" listColor=\"red\"/>\n"
                                             "</watchlists>\n")
                                  .arg(symbolName, percentName)
                                  .toUtf8());
        makeController();
        QCOMPARE(titlesOf(lists()), TOP_LISTS + QStringList{QStringLiteral("Top % Gainers")});
        // Taken by row, since a lookup by this title would return the top list in row 0.
        auto *mine = qobject_cast<LiveDataModel *>(lists()->getModelAt(4));
        QVERIFY(mine && !mine->predefined());
        QCOMPARE(symbolsOf(*mine), QStringList{QStringLiteral("AAA")});

        QSignalSpy index(m_controller, &WatchlistController::watchlistDeletedIndex);
        QSignalSpy name(m_controller, &WatchlistController::watchlistDeleted);
        QSignalSpy gone(m_controller, &WatchlistController::watchlistModelRemoved);
        // Taken before the removal, so that the test can see both that the object outlives the
        // call and that it is deleted later on.
        QPointer<LiveDataModel> removed = mine;
        if (byButton) {
            std::unique_ptr<QQuickView> view = showSection(mine);
            QVERIFY(view);
            // The section reads its own list's settings, not the top list's.
            QTRY_COMPARE(tableOf(view.get())->property("sortRole").toString(), key(F::eLast));
            // The list's element has no columns, so the section shows its default five. Two
            // columns would mean that it had picked up the top list's settings, which are found
            // under the same title.
            QCOMPARE(tableOf(view.get())->property("columns").toStringList().size(), 5);
            QSignalSpy requested(view->rootObject(), SIGNAL(removeRequested(QString, QVariant)));
            click(view.get(), findItem(view->rootObject(), QStringLiteral("removeButton")));
            QCOMPARE(requested.size(), 1);
            QCOMPARE(requested.at(0).at(0).toString(), QStringLiteral("Top % Gainers"));
            // The signal carries the model next to the title, because the title does not tell the
            // two lists apart.
            QObject *list = requested.at(0).at(1).value<QObject *>();
            QCOMPARE(list, mine);
            // As the panel does with the request.
            m_controller->removeModel(list);
        } else {
            // By title the controller passes over the top list, although that one comes first, and
            // removes the user's list.
            m_controller->remove(QStringLiteral("Top % Gainers"));
        }
        m_controller->saveAll();

        QCOMPARE(titlesOf(lists()), TOP_LISTS);
        QCOMPARE(lists()->getModelAt(0), top(QStringLiteral("Top % Gainers")));
        QCOMPARE(index.size(), 1);
        // Index 0 among the user's lists, which was row 4 of the model. A handler that took it for
        // a model row would act on the top list.
        QCOMPARE(index.at(0).at(0).toInt(), 0);
        QCOMPARE(name.at(0).at(0).toString(), QStringLiteral("Top % Gainers"));
        QCOMPARE(gone.size(), 1);
        // Compared while the object still exists: the spy has recorded the pointer, and no event
        // loop has run since the removal that could have deleted the list.
        QCOMPARE(gone.at(0).at(0).value<QObject *>(), removed.data());
        QTRY_VERIFY(!removed);
        const QString text = readFile(savePath());
        // The top list's element still has its own height, colour and columns. The removed list's
        // values, such as the colour red, must not have replaced them.
        QVERIFY2(text.contains(QStringLiteral("<watchlist predefined=\"Top % Gainers\" widgetHeight=\"180\" "
                                              "sortColumn=\"-1\" sortOrder=\"-1\" listColor=\"blue\">")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("<column role=\"%1\"/>").arg(percentName)), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("serialized=")), qPrintable(text));

        // A top list is not removed by its model either.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be removed")));
        m_controller->removeModel(top(QStringLiteral("Top % Gainers")));
        QCOMPARE(titlesOf(lists()), TOP_LISTS);
        QCOMPARE(index.size(), 1);
    }

    // Pasting symbols is one change of the list: one write of the file,
    // however many rows it adds. Each row the user removes is one more.
    void pastingManySymbolsWritesTheFileOnce()
    {
        QStringList symbols;
        for (int id = 1; id <= 200; ++id) {
            // Padded to three digits, P001 to P200, so all symbols have the same length and none
            // is the beginning of another.
            symbols << QStringLiteral("P%1").arg(id, 3, 10, QLatin1Char('0'));
            addListing(id, symbols.last(), 1.0f);
        }
        LiveDataModel *pasted = m_controller->createNew(QStringLiteral("Pasted"));
        // Saved before the counter starts, so that creating the list is not counted as a write of
        // the paste.
        m_controller->saveAll();
        RecordedBoxes boxes;
        std::unique_ptr<QQuickView> view = showSection(pasted);
        QVERIFY(view);
        QQuickItem *field = findItem(view->rootObject(), QStringLiteral("symbolField"));
        QVERIFY(field);

        // Counts writes of this one path from here on. The expected totals below are running ones:
        // 1 after the paste, 2 after the Delete key and 3 after the remove button.
        FileWrites writes(savePath());
        QVERIFY(writes.isValid());
        QGuiApplication::clipboard()->setText(symbols.join(QLatin1Char(' ')));
        field->forceActiveFocus();
        QTest::keyClick(view.get(), Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(field->property("text").toString(), symbols.join(QLatin1Char(' ')));
        QTest::keyClick(view.get(), Qt::Key_Return);
        QTRY_COMPARE(pasted->rowCount(), 200);
        QTRY_COMPARE(shownSymbols(tableOf(view.get())).size() > 0, true);
        // Gives a second write time to show itself. A QTRY_COMPARE would already be satisfied by
        // the first one and could not notice that more follow.
        QTest::qWait(50);
        QCOMPARE(writes.count(), 1);
        QVERIFY(boxes.boxes.isEmpty());
        const QString text = readFile(savePath());
        // A row is stored as id, "*" and symbol, and the title has no "*", so the number of stars
        // in the element is the number of rows.
        QCOMPARE(elementOf(text, QStringLiteral("Pasted")).count(QLatin1Char('*')), 200);

        // Delete on the selected row, then the remove button of the next.
        const QString first = shownSymbols(tableOf(view.get())).value(0);
        click(view.get(), findItem(tableOf(view.get()), QStringLiteral("cell_0_0")));
        // The key acts on the selected row, so the test waits until the click has selected it
        // before it presses Delete.
        QTRY_COMPARE(tableOf(view.get())->property("selectedSymbol").toString(), first);
        QTest::keyClick(view.get(), Qt::Key_Delete);
        QTRY_COMPARE(pasted->rowCount(), 199);
        QTRY_COMPARE(writes.count(), 2);
        QVERIFY(!elementOf(readFile(savePath()), QStringLiteral("Pasted")).contains(QLatin1Char('*') + first + QLatin1Char('|')));
        QTRY_VERIFY(findItem(view->rootObject(), QStringLiteral("removeRowButton")));
        click(view.get(), findItem(view->rootObject(), QStringLiteral("removeRowButton")));
        QTRY_COMPARE(pasted->rowCount(), 198);
        QTRY_COMPARE(writes.count(), 3);
        // As above, the pause is there to let an extra write appear before the count is taken for
        // final.
        QTest::qWait(50);
        QCOMPARE(writes.count(), 3);
    }

    // A list sorted by an indicator column comes back sorted by that
    // indicator, though its role differs from run to run; sortColumn stays a
    // decimal integer (-1 for such a list, which older copies show unsorted).
    void indicatorSortSurvivesARestart()
    {
        IdleDispatcher dispatcher(store());
        ListingIndicatorFields fields(store(), &dispatcher);
        // The store calls this object for indicator fields from here on. It lives on the stack of
        // the test, so it has to be taken out of the store before the test returns.
        store()->setIndicatorHook(&fields);
        // Runs when the test ends, also after a failed check. It is declared after the fields
        // object and so runs before that is destroyed. The lists go first, with their pending
        // deletions carried out by hand, as they still hold subscriptions. Then the hook is
        // cleared.
        const auto unhook = qScopeGuard([this] {
            delete m_controller;
            m_controller = nullptr;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            store()->setIndicatorHook(nullptr);
        });
        addListing(1, QStringLiteral("AAA"), 1.0f);
        addListing(2, QStringLiteral("BBB"), 1.0f);
        addListing(3, QStringLiteral("CCC"), 1.0f);
        const QString first = QStringLiteral("SMA|interval=1m|period=5");
        const QString second = QStringLiteral("EMA|interval=1m|period=9");
        // By the first indicator the rows go AAA, BBB, CCC; by the second
        // BBB, CCC, AAA.
        const QHash<int, float> firstValues{{1, 1.0f}, {2, 2.0f}, {3, 3.0f}};
        // The two indicators order the rows differently, and neither second-indicator order nor
        // its reverse equals the symbol order. A sort by the wrong column therefore shows.
        const QHash<int, float> secondValues{{1, 30.0f}, {2, 10.0f}, {3, 20.0f}};
        const QStringList bySecond{QStringLiteral("BBB"), QStringLiteral("CCC"), QStringLiteral("AAA")};
        // The columns' roles, subscribed before the view reads the cells, so
        // the values are in the store when it does.
        const auto subscribe = [this, &first, &second, &firstValues, &secondValues](LiveDataModel *model) {
            // A list's role for a column is the field id plus 256, hence the subtraction when the
            // values are stored. The subscriptions are made in column order, and the role of the
            // second indicator, the one the test sorts by, is returned.
            const int firstRole = model->createSubscription(first);
            const int secondRole = model->createSubscription(second);
            for (int id = 1; id <= 3; ++id) {
                StoreAccess::storeTIValue(*store(), ListingId(id), firstRole - 256, firstValues.value(id));
                StoreAccess::storeTIValue(*store(), ListingId(id), secondRole - 256, secondValues.value(id));
            }
            return secondRole;
        };

        LiveDataModel *made = m_controller->createNew(QStringLiteral("Indicators"));
        m_controller->appendWatchlist(QStringLiteral("Indicators"), QStringLiteral("AAA BBB CCC"));
        lists()->setColumnRoles(QStringLiteral("Indicators"), {key(F::eSymbol), first, second});
        const int secondRole = subscribe(made);
        {
            // The block ends the view before the controller and its lists are deleted further
            // down.
            std::unique_ptr<QQuickView> view = showSection(made);
            QVERIFY(view);
            QQuickItem *table = tableOf(view.get());
            QTRY_COMPARE(shownSymbols(table).size(), 3);
            // Column 0 is the symbol, column 1 the first indicator and column 2 the second. The
            // click sorts by the second, in ascending order.
            click(view.get(), findItem(table, QStringLiteral("header_2")));
            QTRY_COMPARE(table->property("sortRole").toString(), QString::number(secondRole));
            QTRY_COMPARE(shownSymbols(table), bySecond);
        }
        // The role is valid for this run alone and is not stored as the sort column. The
        // indicator's text goes into sortIndicator instead, while the order is kept in sortOrder
        // as for any other column.
        QCOMPARE(lists()->getSortColumn(QStringLiteral("Indicators")), -1);
        const QString text = readFile(savePath());
        const QString element = elementOf(text, QStringLiteral("Indicators"));
        QVERIFY2(element.contains(QStringLiteral("sortColumn=\"-1\" sortOrder=\"0\"")), qPrintable(element));
        QVERIFY2(element.contains(QStringLiteral("sortIndicator=\"%1\"").arg(second)), qPrintable(element));
        QVERIFY(!sortColumnsOf(text).isEmpty());
        // Checks each sortColumn in the file, those of the top lists included: an optional minus
        // sign and digits, nothing else.
        for (const QString &value : sortColumnsOf(text))
            QVERIFY2(QRegularExpression(QStringLiteral("^-?[0-9]+$")).match(value).hasMatch(), qPrintable(value));

        // The next start: another table's indicator takes the first free
        // field id, so every column of the list gets another role than
        // before.
        delete m_controller;
        m_controller = nullptr;
        // No event loop runs between the two controllers, so deferred deletions are carried out
        // here. The old lists are gone before the other table asks for its field id.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LiveDataModel other(QStringLiteral("Other"), store());
        // This indicator is subscribed first and takes the id that the list's first column had in
        // the run before.
        const int otherRole = other.createSubscription(QStringLiteral("Relative Strength Index|interval=5m|period=14"));
        QVERIFY(otherRole >= 426);
        makeController();
        LiveDataModel *loaded = list(QStringLiteral("Indicators"));
        QVERIFY(loaded);
        QCOMPARE(lists()->sortIndicatorOf(loaded), second);
        const int restoredRole = subscribe(loaded);
        // Without this the rest would prove little: if the role were the same again, a stored
        // number would also have restored the sort.
        QVERIFY(restoredRole != secondRole);
        std::unique_ptr<QQuickView> view = showSection(loaded);
        QVERIFY(view);
        QQuickItem *table = tableOf(view.get());
        QTRY_COMPARE(table->property("sortRole").toString(), QString::number(restoredRole));
        QTRY_COMPARE(shownSymbols(table), bySecond);
        QVERIFY(findItem(table, QStringLiteral("header_2"))->property("sorted").toBool());
        // The header mark has to follow the indicator as well. A sort restored under the old role
        // number could mark the neighbouring column.
        QVERIFY(!findItem(table, QStringLiteral("header_1"))->property("sorted").toBool());

        // A field column is kept by its role again, without the indicator.
        click(view.get(), findItem(table, QStringLiteral("header_0")));
        QTRY_COMPARE(lists()->getSortColumn(QStringLiteral("Indicators")), role(F::eSymbol));
        const QString after = elementOf(readFile(savePath()), QStringLiteral("Indicators"));
        QVERIFY2(after.contains(QStringLiteral("sortColumn=\"419\"")), qPrintable(after));
        QVERIFY2(!after.contains(QStringLiteral("sortIndicator")), qPrintable(after));
    }

    // The file keeps a list as its title followed by "|"-separated symbols:
    // a title with "|" came back cut short at the next start, and the panel,
    // which names its sections by title, no longer found the list. A title
    // with ";" came back from the news-scans file as two other lists.
    void renameKeepsWhatTheFileCanReadBack_data()
    {
        // The typed title and the title the list has afterwards. An empty expectation stands for a
        // refusal, in which case the list keeps the title "Mine".
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected"); // empty: refused
        QTest::newRow("plain") << QStringLiteral("Tech Growth") << QStringLiteral("Tech Growth");
        QTest::newRow("blanks trimmed") << QStringLiteral("  Tech  ") << QStringLiteral("Tech");
        QTest::newRow("star and slash") << QStringLiteral("Tech*/Bio") << QStringLiteral("Tech*/Bio");
        QTest::newRow("separator inside") << QStringLiteral("Tech|Growth") << QString();
        QTest::newRow("separator looking like a symbol") << QStringLiteral("Tech|2*BBB") << QString();
        QTest::newRow("separator at the end") << QStringLiteral("Tech|") << QString();
        // The news-scans file joins a scan's list titles with ";".
        QTest::newRow("scan separator inside") << QStringLiteral("Tech;Growth") << QString();
        QTest::newRow("scan separator alone") << QStringLiteral(";") << QString();
    }
    void renameKeepsWhatTheFileCanReadBack()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        addListing(1, QStringLiteral("AAA"), 1.0f);
        addListing(2, QStringLiteral("BBB"), 1.0f);
        LiveDataModel *made = m_controller->createNew(QStringLiteral("Mine"));
        m_controller->appendWatchlist(QStringLiteral("Mine"), QStringLiteral("AAA"));
        m_controller->saveAll();
        {
            std::unique_ptr<QQuickView> view = showSection(made);
            QVERIFY(view);
            QVariant accepted;
            // A QML function without typed parameters is called with QVariant arguments and
            // returns a QVariant. The return value says whether the new title was taken.
            QVERIFY(QMetaObject::invokeMethod(view->rootObject(), "rename", Q_RETURN_ARG(QVariant, accepted),
                                              Q_ARG(QVariant, typed)));
            QCOMPARE(accepted.toBool(), !expected.isEmpty());
            QCOMPARE(made->title(), expected.isEmpty() ? QStringLiteral("Mine") : expected);
            QQuickItem *error = ViewTest::findAnyItem(view->rootObject(), QStringLiteral("renameError"));
            QVERIFY(error);
            // The error text is empty exactly when the title was accepted, so a refusal has to
            // tell the user something.
            QCOMPARE(error->property("text").toString().isEmpty(), !expected.isEmpty());
        }

        // The next start finds the list by the title it shows, with its rows.
        makeController();
        const QString title = expected.isEmpty() ? QStringLiteral("Mine") : expected;
        // mid(4) skips the top lists. Exactly one list may be left: a title cut at its separator,
        // or a list split in two, fails here.
        QCOMPARE(titlesOf(lists()).mid(4), QStringList{title});
        LiveDataModel *loaded = list(title);
        QVERIFY(loaded);
        QCOMPARE(symbolsOf(*loaded), QStringList{QStringLiteral("AAA")});
    }

    // Removing the column a list is sorted by ends the sort: kept, it sorted
    // the list by a column it no longer shows at the next start, with no
    // header marking it.
    void removingTheSortColumnEndsTheSort()
    {
        // Prices of 12, 3 and 7 give BBB, CCC, AAA when sorted by last, which differs from the
        // symbol order. The two expected lists below can therefore not be mixed up.
        addListing(1, QStringLiteral("AAA"), 1.0f, {{F::eLast, 12.0f}});
        addListing(2, QStringLiteral("BBB"), 1.0f, {{F::eLast, 3.0f}});
        addListing(3, QStringLiteral("CCC"), 1.0f, {{F::eLast, 7.0f}});
        LiveDataModel *made = m_controller->createNew(QStringLiteral("Sorted"));
        m_controller->appendWatchlist(QStringLiteral("Sorted"), QStringLiteral("AAA BBB CCC"));
        lists()->setColumnRoles(QStringLiteral("Sorted"), {key(F::eSymbol), key(F::eLast), key(F::ePercChange)});
        const QStringList byLast{QStringLiteral("BBB"), QStringLiteral("CCC"), QStringLiteral("AAA")};
        const QStringList bySymbol{QStringLiteral("AAA"), QStringLiteral("BBB"), QStringLiteral("CCC")};
        {
            std::unique_ptr<QQuickView> view = showSection(made);
            QVERIFY(view);
            QQuickItem *table = tableOf(view.get());
            QTRY_COMPARE(shownSymbols(table).size(), 3);
            click(view.get(), findItem(table, QStringLiteral("header_1")));
            QTRY_COMPARE(shownSymbols(table), byLast);
            QCOMPARE(lists()->getSortColumn(QStringLiteral("Sorted")), role(F::eLast));

            // Another column's removal keeps the sort.
            QVERIFY(QMetaObject::invokeMethod(table, "removeColumn", Q_ARG(QVariant, 2)));
            QCOMPARE(lists()->getSortColumn(QStringLiteral("Sorted")), role(F::eLast));
            QCOMPARE(lists()->getColumnRoles(QStringLiteral("Sorted")), (QStringList{key(F::eSymbol), key(F::eLast)}));

            // Column 1 is still the last price, because the column removed before stood behind it.
            QVERIFY(QMetaObject::invokeMethod(table, "removeColumn", Q_ARG(QVariant, 1)));
            QCOMPARE(lists()->getColumnRoles(QStringLiteral("Sorted")), QStringList{key(F::eSymbol)});
            // The columns are stored without the last price and the sort is -1 again. The table's
            // own sortRole is cleared at the same time, so the rows return to the list's order at
            // once and not just after a restart.
            QCOMPARE(lists()->getSortColumn(QStringLiteral("Sorted")), -1);
            QCOMPARE(table->property("sortRole").toString(), QString());
            QTRY_COMPARE(shownSymbols(table), bySymbol);
        }
        const QString element = elementOf(readFile(savePath()), QStringLiteral("Sorted"));
        QVERIFY2(element.contains(QStringLiteral("sortColumn=\"-1\"")), qPrintable(element));

        makeController();
        LiveDataModel *loaded = list(QStringLiteral("Sorted"));
        QVERIFY(loaded);
        std::unique_ptr<QQuickView> view = showSection(loaded);
        QVERIFY(view);
        QQuickItem *table = tableOf(view.get());
        // The new section starts without a sort, which shows that the sort was also ended in what
        // the file keeps.
        QCOMPARE(table->property("sortRole").toString(), QString());
        QTRY_COMPARE(shownSymbols(table), bySymbol);
    }

    // Two lists' sections swapped in the panel: the panel keeps each section
    // and hands it the other list. What the user had changed in it (columns,
    // widths, sort, height) went on showing with the new list, and the next
    // change saved it as that list's.
    void aSectionHandedAnotherListShowsThatListsSettings()
    {
        addListing(1, QStringLiteral("AAA"), 1.0f, {{F::eLast, 12.0f}});
        addListing(2, QStringLiteral("BBB"), 1.0f, {{F::eLast, 3.0f}});
        addListing(3, QStringLiteral("CCC"), 1.0f, {{F::eLast, 7.0f}});
        LiveDataModel *first = m_controller->createNew(QStringLiteral("First"));
        LiveDataModel *second = m_controller->createNew(QStringLiteral("Second"));
        m_controller->appendWatchlist(QStringLiteral("First"), QStringLiteral("AAA BBB CCC"));
        m_controller->appendWatchlist(QStringLiteral("Second"), QStringLiteral("AAA BBB CCC"));
        const QStringList firstColumns{key(F::eSymbol), key(F::eLast), key(F::ePercChange)};
        // The second list differs from the first in number, order and kind of columns, so a
        // setting carried over from the first would show.
        const QStringList secondColumns{key(F::eSymbol), key(F::eVolume), key(F::eLast), key(F::eHigh)};
        lists()->setColumnRoles(QStringLiteral("First"), firstColumns);
        lists()->setColumnRoles(QStringLiteral("Second"), secondColumns);
        // Widths go by column position: 0 leaves the symbol column at its default and 140 belongs
        // to the volume column.
        lists()->setColumnWidthsOf(second, {0, 140});
        // The order 1 is Qt::DescendingOrder, the opposite of what the click on the first list's
        // header gives.
        lists()->setSortOf(second, role(F::eLast), QString(), 1);
        second->saveHeight(230);

        std::unique_ptr<QQuickView> view = showSection(first, QSize(700, 700));
        QVERIFY(view);
        QQuickItem *root = view->rootObject();
        QQuickItem *table = tableOf(view.get());
        QTRY_COMPARE(shownSymbols(table).size(), 3);
        // The user's changes to the first list: a column, a sort, a width,
        // the height.
        QVERIFY(QMetaObject::invokeMethod(table, "removeColumn", Q_ARG(QVariant, 2)));
        // Sorts the first list by last as well, but ascending. Both lists then share the sort
        // column, and the direction tells them apart.
        click(view.get(), findItem(table, QStringLiteral("header_1")));
        QTRY_COMPARE(table->property("sortRole").toString(), key(F::eLast));
        table->setProperty("columnWidths", QVariantList{90, 111});
        QVERIFY(QMetaObject::invokeMethod(table, "resolveColumns"));
        root->setProperty("tableHeight", 400);
        // Kept for the end of the test, where the first list must still have these columns after
        // the section has changed the second one.
        const QStringList firstKept = lists()->columnRolesOf(first);
        QCOMPARE(firstKept, (QStringList{key(F::eSymbol), key(F::eLast)}));

        root->setProperty("listModel", QVariant::fromValue<QObject *>(second));
        // These checks do not wait: columns, width, sort and height must be in place as soon as
        // the property has been set. Just the rows on screen are polled.
        QCOMPARE(table->property("source").value<QObject *>(), second);
        QCOMPARE(table->property("columns").toStringList(), secondColumns);
        QCOMPARE(findItem(table, QStringLiteral("header_1"))->width(), 140.0);
        QCOMPARE(table->property("sortRole").toString(), key(F::eLast));
        QCOMPARE(table->property("sortOrder").toInt(), int(Qt::DescendingOrder));
        // Descending by last price: 12 for AAA, 7 for CCC, 3 for BBB.
        QTRY_COMPARE(shownSymbols(table), (QStringList{QStringLiteral("AAA"), QStringLiteral("CCC"), QStringLiteral("BBB")}));
        QCOMPARE(root->property("tableHeight").toInt(), 230);

        // The next change is the second list's own, and leaves the first's.
        QVERIFY(QMetaObject::invokeMethod(table, "removeColumn", Q_ARG(QVariant, 3)));
        // Column 3 was the high, so the first three columns of the second list remain. The change
        // was saved under the list now shown.
        QCOMPARE(lists()->columnRolesOf(second), secondColumns.mid(0, 3));
        QCOMPARE(lists()->columnWidthsOf(second).value(1).toInt(), 140);
        QCOMPARE(lists()->columnRolesOf(first), firstKept);
        QCOMPARE(lists()->sortColumnOf(first), role(F::eLast));
        QCOMPARE(lists()->sortOrderOf(second), 1);
    }

    // A file that keeps the sort of a column the list no longer shows (as
    // copies before this one wrote it) shows the list unsorted.
    void sortOfAColumnNotShownIsNotApplied()
    {
        addListing(1, QStringLiteral("AAA"), 1.0f, {{F::eLast, 12.0f}});
        addListing(2, QStringLiteral("BBB"), 1.0f, {{F::eLast, 3.0f}});
        // The controller is deleted before the file is written, so that the next one starts from
        // exactly the text below.
        delete m_controller;
        m_controller = nullptr;
        // Both lists have the same rows and the same stored sort, 258, the role of the last price.
        // They differ in their columns: "Mine" shows the symbol alone and "Shown" also has the
        // last price.
        writeFile(savePath(), QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><watchlists>"
                                                "<watchlist serialized=\"Mine|1*AAA|2*BBB\" sortColumn=\"258\" "
                                                "sortOrder=\"0\"><column role=\"Symbol\"/></watchlist>"
                                                "<watchlist serialized=\"Shown|1*AAA|2*BBB\" sortColumn=\"258\" "
                                                "sortOrder=\"0\"><column role=\"Symbol\"/><column role=\"Last\"/>"
                                                "</watchlist></watchlists>"));
        makeController();
        {
            std::unique_ptr<QQuickView> view = showSection(list(QStringLiteral("Mine")));
            QVERIFY(view);
            QQuickItem *table = tableOf(view.get());
            QCOMPARE(table->property("sortRole").toString(), QString());
            // Sorted by last the rows would be BBB, AAA, since BBB stands at 3 and AAA at 12. AAA
            // first means that the sort was left out.
            QTRY_COMPARE(shownSymbols(table), (QStringList{QStringLiteral("AAA"), QStringLiteral("BBB")}));
        }
        // The same sort with its column shown is applied.
        std::unique_ptr<QQuickView> view = showSection(list(QStringLiteral("Shown")));
        QVERIFY(view);
        QQuickItem *table = tableOf(view.get());
        QCOMPARE(table->property("sortRole").toString(), key(F::eLast));
        QTRY_COMPARE(shownSymbols(table), (QStringList{QStringLiteral("BBB"), QStringLiteral("AAA")}));
    }

    // The widths the user drags the columns to come back at the next start,
    // each with its own column.
    void columnWidthsSurviveARestart()
    {
        addListing(1, QStringLiteral("AAA"), 1.0f);
        LiveDataModel *made = m_controller->createNew(QStringLiteral("Wide"));
        m_controller->appendWatchlist(QStringLiteral("Wide"), QStringLiteral("AAA"));
        lists()->setColumnRoles(QStringLiteral("Wide"), {key(F::eSymbol), key(F::eLast), key(F::ePercChange)});
        int dragged = 0;
        int symbolWidth = 0;
        {
            std::unique_ptr<QQuickView> view = showSection(made);
            QVERIFY(view);
            QQuickItem *table = tableOf(view.get());
            QQuickItem *header = findItem(table, QStringLiteral("header_1"));
            QQuickItem *handle = findItem(header, QStringLiteral("resizeHandle_1"));
            QVERIFY(handle);
            const int before = qRound(header->width());
            symbolWidth = qRound(findItem(table, QStringLiteral("header_0"))->width());
            // Taken in scene coordinates once, before the drag. The handle moves along with the
            // edge of the column, so positions relative to the handle would shift under the mouse.
            const QPoint from = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
            QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, from);
            // The mouse goes 40 pixels to the right in steps of 10, as a drag would, and the
            // button is released at the last point. The column must end up exactly 40 pixels
            // wider.
            for (int dx = 10; dx <= 40; dx += 10)
                QTest::mouseMove(view.get(), from + QPoint(dx, 0));
            QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, from + QPoint(40, 0));
            QTRY_COMPARE(qRound(header->width()), before + 40);
            dragged = before + 40;
            // The width has to reach the list itself and not just the view, as the view is closed
            // at the end of this block.
            QTRY_COMPARE(lists()->columnWidthsOf(made).value(1).toInt(), dragged);
        }
        const QString text = readFile(savePath());
        QVERIFY2(text.contains(QStringLiteral("width=\"%1\"").arg(dragged)), qPrintable(text));

        makeController();
        LiveDataModel *loaded = list(QStringLiteral("Wide"));
        QVERIFY(loaded);
        std::unique_ptr<QQuickView> view = showSection(loaded);
        QVERIFY(view);
        QQuickItem *table = tableOf(view.get());
        QTRY_COMPARE(qRound(findItem(table, QStringLiteral("header_1"))->width()), dragged);
        // The column that was not dragged has the width it had before, so the stored width was not
        // given to its neighbour.
        QCOMPARE(qRound(findItem(table, QStringLiteral("header_0"))->width()), symbolWidth);

        // Removing a column takes its width along; the others keep theirs.
        QVERIFY(QMetaObject::invokeMethod(table, "removeColumn", Q_ARG(QVariant, 0)));
        QCOMPARE(lists()->getColumnRoles(QStringLiteral("Wide")), (QStringList{key(F::eLast), key(F::ePercChange)}));
        QCOMPARE(lists()->columnWidthsOf(loaded).value(0).toInt(), dragged);
        // With the symbol column gone the last price is column 0. It keeps the dragged width, so
        // the widths moved up together with the columns.
        QTRY_COMPARE(qRound(findItem(table, QStringLiteral("header_0"))->width()), dragged);
    }

    // Widths as the file holds them: each with its own column, also where
    // columns before it are dropped; anything but a positive number is the
    // column's default. A file without widths reads as before.
    void columnWidthsReadFromTheFile_data()
    {
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QStringList>("roles");
        // The expected widths have one entry for each column kept, and 0 stands for the column's
        // default width.
        QTest::addColumn<QList<int>>("widths");
        QTest::newRow("no widths") << QStringLiteral("<column role=\"Symbol\"/><column role=\"Last\"/>")
                                   << QStringList{key(F::eSymbol), key(F::eLast)} << QList<int>{0, 0};
        QTest::newRow("widths")
            << QStringLiteral("<column role=\"Symbol\" width=\"90\"/><column role=\"Last\" width=\"120\"/>")
            << QStringList{key(F::eSymbol), key(F::eLast)} << QList<int>{90, 120};
        // The first column has no role and the second an unknown name. Both go, and 300 and 301 go
        // with them. If the widths were collected apart from the columns, the last price would get
        // 300.
        QTest::newRow("dropped columns keep the rest in line")
            << QStringLiteral("<column width=\"300\"/><column role=\"No Such Field\" width=\"301\"/>"
                              "<column role=\"Last\" width=\"120\"/>")
            << QStringList{key(F::eLast)} << QList<int>{120};
        // A word, a negative number and zero are all read as 0. The columns themselves stay.
        QTest::newRow("not widths")
            << QStringLiteral("<column role=\"Symbol\" width=\"wide\"/><column role=\"Last\" width=\"-5\"/>"
                              "<column role=\"Volume\" width=\"0\"/>")
            << QStringList{key(F::eSymbol), key(F::eLast), key(F::eVolume)} << QList<int>{0, 0, 0};
    }
    void columnWidthsReadFromTheFile()
    {
        QFETCH(QString, columns);
        QFETCH(QStringList, roles);
        QFETCH(QList<int>, widths);
        addListing(1, QStringLiteral("AAA"), 1.0f);
        delete m_controller;
        m_controller = nullptr;
        // One arg() call replaces both places of %1, so the top list and the user's list are read
        // from the same columns.
        writeFile(savePath(), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><watchlists>"
                                             "<watchlist predefined=\"New Highs\">%1</watchlist>"
                                             "<watchlist serialized=\"Mine|1*AAA\">%1</watchlist>"
                                             "</watchlists>")
                                  .arg(columns)
                                  .toUtf8());
        makeController();
        for (const QString &title : {QStringLiteral("New Highs"), QStringLiteral("Mine")}) {
            const int row = lists()->getModelIndexByName(title);
            QCOMPARE(lists()->getColumnRoles(row), roles);
            QCOMPARE(lists()->getColumnWidths(row), widths);
        }
        // Written back as read: a width only where there is one.
        m_controller->saveAll();
        const QString text = readFile(savePath());
        // The two lists hold the same columns, hence the factor 2. For the row "widths" that is 2
        // * 2 = 4 attributes, and for "not widths" it is none.
        QCOMPARE(text.count(QStringLiteral(" width=")), 2 * int(std::count_if(widths.cbegin(), widths.cend(),
                                                                                [](int w) { return w > 0; })));
        makeController();
        QCOMPARE(lists()->getColumnWidths(lists()->getModelIndexByName(QStringLiteral("Mine"))), widths);
    }

    void hiddenWatchlistsStepCyclically()
    {
        // A to D take rows 4 to 7. A and C are then shown in the panel, which leaves B and D
        // hidden.
        for (const char *title : {"A", "B", "C", "D"})
            m_controller->createNew(QString::fromLatin1(title));
        m_controller->onLeftPanelWidgetAdded(QStringLiteral("A"), LeftPanelWidgetType::WatchlistWidget);
        m_controller->onLeftPanelWidgetAdded(QStringLiteral("C"), LeftPanelWidgetType::WatchlistWidget);
        // Another kind with a watchlist's title is not a watchlist.
        m_controller->onLeftPanelWidgetAdded(QStringLiteral("B"), LeftPanelWidgetType::AlertWidget);
        QCOMPARE(m_controller->countShownNotPredefinedWatchlists(), 2);
        // Starting from A the next row is B, which is hidden. Starting from B the shown C is
        // skipped and D is returned.
        QCOMPARE(m_controller->getNextHiddenWatchlistName(QStringLiteral("A")), QStringLiteral("B"));
        QCOMPARE(m_controller->getNextHiddenWatchlistName(QStringLiteral("B")), QStringLiteral("D"));
        // Past the last row to the top, over the top lists.
        QCOMPARE(m_controller->getNextHiddenWatchlistName(QStringLiteral("D")), QStringLiteral("B"));
        QCOMPARE(m_controller->getPreviousHiddenWatchlistName(QStringLiteral("B")), QStringLiteral("D"));
        // Going back from row 0 the search wraps to the last row, which is the hidden D.
        QCOMPARE(m_controller->getPreviousHiddenWatchlistName(QStringLiteral("Top % Gainers")), QStringLiteral("D"));
        // A name that is not in the model is handed back unchanged, as is a name for which no
        // hidden list is found, which the check further down shows.
        QCOMPARE(m_controller->getNextHiddenWatchlistName(QStringLiteral("Unknown")), QStringLiteral("Unknown"));

        m_controller->onLeftPanelWidgetAdded(QStringLiteral("B"), LeftPanelWidgetType::WatchlistWidget);
        m_controller->onLeftPanelWidgetAdded(QStringLiteral("D"), LeftPanelWidgetType::WatchlistWidget);
        QCOMPARE(m_controller->getNextHiddenWatchlistName(QStringLiteral("A")), QStringLiteral("A"));
        m_controller->onLeftPanelWidgetRemoved(QStringLiteral("C"), LeftPanelWidgetType::WatchlistWidget);
        // C is the one hidden list now. Going back from A the search passes the top lists without
        // stopping there, wraps to the end and skips D.
        QCOMPARE(m_controller->getPreviousHiddenWatchlistName(QStringLiteral("A")), QStringLiteral("C"));
        QCOMPARE(m_controller->countShownNotPredefinedWatchlists(), 3);
    }

    void listsFollowThePreviousDayChoice()
    {
        makeController(true);
        QCOMPARE(top(QStringLiteral("Top % Gainers"))->getSelectedDay(), ListingDatastore::PreviousDay);
        QCOMPARE(top(QStringLiteral("Top % Losers"))->getSelectedDay(), ListingDatastore::PreviousDay);
        // The day's new highs and lows are today's only.
        QCOMPARE(top(QStringLiteral("New Highs"))->getSelectedDay(), ListingDatastore::Today);
        // A list made while the previous day is chosen starts on that day too, without a further
        // switch.
        LiveDataModel *made = m_controller->createNew(QStringLiteral("Yesterday"));
        QCOMPARE(made->getSelectedDay(), ListingDatastore::PreviousDay);

        m_window->previousDay = false;
        // The call flips the lists that can change their day. It does not go by the window's
        // answer: previousDayFrozenThenRebuilt() uses it to go to the previous day while the
        // window still says today.
        m_controller->switchDayWatclists();
        QCOMPARE(made->getSelectedDay(), ListingDatastore::Today);
        QCOMPARE(top(QStringLiteral("Top % Gainers"))->getSelectedDay(), ListingDatastore::Today);
        QCOMPARE(top(QStringLiteral("New Lows"))->getSelectedDay(), ListingDatastore::Today);
    }

    // --- The watchlists model ----------------------------------------------------

    void freeNames()
    {
        // The tester watches the model's signals while lists are created and reports rows that
        // change without being announced as failures of this test.
        QAbstractItemModelTester tester(lists(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(lists()->getFreeWatchlistName(), QStringLiteral("Watchlist 1"));
        m_controller->createNew(QStringLiteral("Watchlist 1"));
        m_controller->createNew(QStringLiteral("Watchlist 3"));
        // Names are compared with their case, so the lower-case "watchlist 2" does not take the
        // name "Watchlist 2". With 1 and 3 in use, 2 is the lowest free number.
        m_controller->createNew(QStringLiteral("watchlist 2"));
        QCOMPARE(lists()->getFreeWatchlistName(), QStringLiteral("Watchlist 2"));
        QVERIFY(!lists()->isUnique(QStringLiteral("Top % Gainers")));
        QVERIFY(lists()->isUnique(QStringLiteral("top % gainers")));
        QVERIFY(lists()->hasCustomWatchlists());
        QCOMPARE(m_controller->countNotPredefinedWatchlists(), 3);
    }

    void lookupsOutsideTheRows()
    {
        // 256 is Qt::UserRole. The row exists, but the model has nothing under that role and
        // answers with an invalid QVariant.
        QVERIFY(!lists()->data(lists()->index(3), 256).isValid());
        QVERIFY(lists()->data(lists()->index(3), WatchlistsModel::ModelRole).value<QObject *>());
        // After the start the rows are 0 to 3, so 4 is the first one past the end.
        QCOMPARE(lists()->getModelAt(4), nullptr);
        QCOMPARE(lists()->getModelAt(-1), nullptr);
        QCOMPARE(lists()->getSortColumn(QStringLiteral("None")), -1);
        QCOMPARE(lists()->getSortOrder(QStringLiteral("None")), -1);
        QCOMPARE(lists()->getColumnRoles(QStringLiteral("None")), QStringList());
        // Setting a value for an unknown title must neither fail nor create an entry.
        lists()->setSortColumn(QStringLiteral("None"), 5);
        QCOMPARE(lists()->getModelByName(QStringLiteral("None")), nullptr);
    }

    void shownStateAndTitleChangesAreAnnounced()
    {
        QAbstractItemModelTester tester(lists(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy closed(lists(), &WatchlistsModel::watchlistClosed);
        QSignalSpy changed(lists(), &QAbstractItemModel::dataChanged);
        lists()->setWatchlistModelShown(QStringLiteral("New Lows"), true);
        // The signal also comes when a list is shown, not just when one is closed. Handlers have
        // to look at its arguments.
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed.at(0), (QVariantList{QStringLiteral("New Lows"), true, true}));
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 3);
        QCOMPARE(changed.at(0).at(2).value<QVector<int>>(), QVector<int>{WatchlistsModel::ShownRole});
        QVERIFY(lists()->data(lists()->index(3), WatchlistsModel::ShownRole).toBool());

        m_controller->createNew(QStringLiteral("One"));
        LiveDataModel *two = m_controller->createNew(QStringLiteral("Two"));
        QSignalSpy title(lists(), &WatchlistsModel::watchlistTitleChanged);
        // Creating the two lists may have added entries to the spy, so it is cleared. What follows
        // is then the effect of the rename alone.
        changed.clear();
        two->setTitle(QStringLiteral("Renamed"));
        QCOMPARE(title.size(), 1);
        // The two signals count differently: index 1 here is the place among the user's lists,
        // while dataChanged names the model's row 5, four rows further on.
        QCOMPARE(title.at(0), (QVariantList{1, QStringLiteral("Renamed")}));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 5);
        QCOMPARE(changed.at(0).at(2).value<QVector<int>>(), QVector<int>{WatchlistsModel::TitleRole});
        QCOMPARE(lists()->getModelIndexByName(QStringLiteral("Renamed")), 5);

        // A removed list's later renames reach no row.
        m_controller->remove(QStringLiteral("Renamed"));
        // The object can still be used, as its deletion waits for the event loop and none has run
        // since the removal.
        two->setTitle(QStringLiteral("Gone"));
        QCOMPARE(title.size(), 1);
    }

    // --- The top lists -------------------------------------------------------------

    void entryFilter_data()
    {
        QTest::addColumn<float>("last");
        QTest::addColumn<qint64>("volume");
        QTest::addColumn<qint64>("time");
        QTest::addColumn<bool>("today");
        QTest::addColumn<bool>("previous");

        const qint64 morning = todayAt(10);
        // Both limits are inclusive: a price of exactly 20.0 and a volume of exactly 10,000 still
        // pass. The rows that follow step just outside one limit at a time.
        QTest::newRow("top price") << 20.0f << qint64(10000) << morning << true << true;
        QTest::newRow("above top price") << 20.01f << qint64(50000) << morning << false << false;
        QTest::newRow("bottom price") << 0.25f << qint64(50000) << morning << true << true;
        QTest::newRow("below bottom price") << 0.24f << qint64(50000) << morning << false << false;
        QTest::newRow("too few shares") << 10.0f << qint64(9999) << morning << false << false;
        // 3,000,000,000 does not fit into a signed 32-bit number, whose largest value is
        // 2,147,483,647. Cut down to 32 bits it would turn negative and fail the minimum volume.
        QTest::newRow("shares past 2^31") << 10.0f << qint64(3000000000LL) << morning << true << true;
        // The date and the hour matter for today's list alone. On the previous day the same
        // listing passes with any of these times.
        QTest::newRow("earlier date") << 10.0f << qint64(50000) << morning - 24 * 3600 * 1000 << false << true;
        QTest::newRow("midnight") << 10.0f << qint64(50000) << todayAt(0) << true << true;
        QTest::newRow("small hours") << 10.0f << qint64(50000) << todayAt(2, 30) << false << true;
        QTest::newRow("pre-market opens") << 10.0f << qint64(50000) << todayAt(4) << true << true;
    }
    void entryFilter()
    {
        QFETCH(float, last);
        QFETCH(qint64, volume);
        QFETCH(qint64, time);
        QFETCH(bool, today);
        QFETCH(bool, previous);
        PredefinedWatchlistModel *gainers = top(QStringLiteral("Top % Gainers"));
        QCOMPARE(gainers->checkHardcodedFilter(ListingId(1), last, volume, time), today);
        // The same values are judged again for the previous day, and the list is switched back
        // before the live part of the test.
        gainers->switchDay();
        QCOMPARE(gainers->checkHardcodedFilter(ListingId(1), last, volume, time), previous);

        // Through the store: a live change of such a listing enters only
        // when the filter passes.
        gainers->switchDay();
        addListing(1, QStringLiteral("AAA"), 1.0f);
        // 8 % is above the threshold for gainers, so whether the listing enters depends on the
        // entry filter and on nothing else.
        change(1, {{F::eLast, last}, {F::eVolume, volume}, {F::eTime, time}, {F::ePercChange, 8.0f}});
        accept();
        QCOMPARE(symbolsOf(*gainers), today ? QStringList{QStringLiteral("AAA")} : QStringList());
    }

    // New York's small hours are refused wherever the workstation stands:
    // west of New York they begin in the local evening.
    void smallHoursAreNewYorks_data()
    {
        QTest::addColumn<QTime>("newYork");
        QTest::addColumn<bool>("passes");
        QTest::newRow("midnight") << QTime(0, 0) << true;
        QTest::newRow("after midnight") << QTime(0, 30) << false;
        QTest::newRow("before the pre-market") << QTime(3, 59) << false;
        QTest::newRow("pre-market") << QTime(4, 0) << true;
        QTest::newRow("evening") << QTime(20, 0) << true;
    }
    void smallHoursAreNewYorks()
    {
        QFETCH(QTime, newYork);
        QFETCH(bool, passes);
        // Late in the local evening: in Los Angeles New York's next day has begun.
        FixedClock::s_now = QDateTime(pinnedNow().date(), QTime(23, 30));
        TimeZone::init();
        const QTimeZone newYorkZone("America/New_York");
        const QDate localDate = FixedClock::s_now.date();
        qint64 time = -1;
        // New York's date differs from the local one by at most a day, so three dates are enough.
        // For 00:30 in Los Angeles the match is the following day: 00:30 on 11 June in New York is
        // 21:30 on 10 June there.
        for (int days = -1; days <= 1 && time < 0; ++days) {
            const QDateTime candidate(localDate.addDays(days), newYork, newYorkZone);
            if (candidate.toLocalTime().date() == localDate && candidate <= FixedClock::s_now)
                time = candidate.toMSecsSinceEpoch();
        }
        // The verdict is stored first and compared after the clock has been put back. QCOMPARE and
        // QSKIP both return from the test, and the moved clock would otherwise stay for the tests
        // that follow.
        const bool judged = time >= 0
            && top(QStringLiteral("Top % Gainers"))->checkHardcodedFilter(ListingId(1), 10.0f, 50000, time);
        FixedClock::s_now = pinnedNow();
        TimeZone::init();
        // In some zones the wanted New York time does not fall on the local date before 23:30.
        // There is nothing to judge then, so the row is skipped and does not count as passed.
        if (time < 0)
            QSKIP("that New York time is not on today's local date here");
        QCOMPARE(judged, passes);
    }

    // East of New York the local date turns while New York's day runs (in
    // Tokyo and Sydney in the middle of its session, in London in its
    // evening): there the top lists' day is New York's date, so that the
    // pre-market does not show the day before's listings and the session
    // keeps the morning's. In New York the two are one.
    void entryFilterDayIsNewYorksEastOfIt_data()
    {
        // Both times are New York's, whatever the zone of the row. tradeDay is counted in New York
        // days from the pinned date, so -1 is 9 June.
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QTime>("now");
        QTest::addColumn<int>("tradeDay");
        QTest::addColumn<QTime>("trade");
        QTest::addColumn<bool>("passes");
        for (const char *zone : {"Asia/Tokyo", "Australia/Sydney", "Europe/London", "America/New_York"}) {
            // The lambda returns a pointer, because a plain auto return type would try to copy the
            // QTestData, which cannot be copied. The name gets the zone in front so that the rows
            // stay distinct.
            const auto row = [zone](const char *name) {
                return &QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(zone), QLatin1String(name))));
            };
            const QByteArray z(zone);
            *row("pre-market, the day before's close") << z << QTime(5, 0) << -1 << QTime(15, 59) << false;
            *row("pre-market, the day before's evening") << z << QTime(5, 0) << -1 << QTime(19, 30) << false;
            *row("pre-market, its own first trade") << z << QTime(5, 0) << 0 << QTime(4, 30) << true;
            *row("pre-market, New York midnight") << z << QTime(5, 0) << 0 << QTime(0, 0) << true;
            *row("pre-market, the small hours") << z << QTime(5, 0) << 0 << QTime(2, 30) << false;
            *row("session, this morning") << z << QTime(11, 30) << 0 << QTime(9, 45) << true;
            *row("session, the day before") << z << QTime(11, 30) << -1 << QTime(12, 0) << false;
        }
    }
    void entryFilterDayIsNewYorksEastOfIt()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QTime, now);
        QFETCH(int, tradeDay);
        QFETCH(QTime, trade);
        QFETCH(bool, passes);
        const QDate date = pinnedNow().date();
        LocalZone local(zone, LocalZone::newYork(date, now), FixedClock::testClock);
        PredefinedWatchlistModel *gainers = top(QStringLiteral("Top % Gainers"));
        // A rebuild works the day out afresh, in the zone now set.
        gainers->resetModel();
        // In Tokyo, 13 hours ahead in June, a trade at 15:59 on 9 June in New York carries the
        // local date 10 June, the same as "now" at 5:00. The local dates agree while New York's do
        // not, so a filter that went by the local date would let it in.
        const qint64 time = LocalZone::newYork(date.addDays(tradeDay), trade).toMSecsSinceEpoch();
        QCOMPARE(gainers->checkHardcodedFilter(ListingId(1), 10.0f, 50000, time), passes);
    }

    // The day the entry filter calls today follows the clock from one
    // period to the next: once the clock has passed midnight, a time of the
    // day before no longer enters and one of the new day does.
    void entryFilterFollowsTheClockPastMidnight()
    {
        // Restores the clock when the test returns, also from a failed check in the middle.
        const auto restore = qScopeGuard([] {
            FixedClock::s_now = pinnedNow();
            TimeZone::init();
        });
        addListing(1, QStringLiteral("AAA"), 9.0f);
        makeController();
        PredefinedWatchlistModel *gainers = top(QStringLiteral("Top % Gainers"));
        change(2, {{F::eSymbol, QStringLiteral("OLD")}, {F::eLast, 10.0f}, {F::eVolume, qint64(50000)},
                   {F::ePercChange, 7.0f}, {F::eTime, todayAt(10, 30)}});
        accept();
        QCOMPARE(symbolsOf(*gainers), (QStringList{QStringLiteral("AAA"), QStringLiteral("OLD")}));

        FixedClock::s_now = pinnedNow().addDays(1);
        TimeZone::init();
        // The period ends after midnight. The changes that follow belong to the first period of
        // the new day and are judged by its date.
        accept();
        // todayAt() stays on the pinned date, which is the day before as far as the moved clock is
        // concerned.
        const qint64 yesterday = todayAt(10, 45);
        const qint64 today = QDateTime(pinnedNow().date().addDays(1), QTime(10, 0)).toMSecsSinceEpoch();
        change(3, {{F::eSymbol, QStringLiteral("BBB")}, {F::eLast, 10.0f}, {F::eVolume, qint64(50000)},
                   {F::ePercChange, 12.0f}, {F::eTime, yesterday}});
        change(4, {{F::eSymbol, QStringLiteral("CCC")}, {F::eLast, 10.0f}, {F::eVolume, qint64(50000)},
                   {F::ePercChange, 8.0f}, {F::eTime, today}});
        // A candidate that changes again is judged by the new day too.
        change(2, {{F::ePercChange, 7.5f}});
        accept();
        // BBB is refused although 12 % would put it first. OLD changed again, was judged by the
        // new day with its stored time of the day before, and left. AAA has an old time as well,
        // but nothing about it changed, so it was not judged again.
        QCOMPARE(symbolsOf(*gainers), (QStringList{QStringLiteral("AAA"), QStringLiteral("CCC")}));
    }

    void rebuildNeedsAboveFiveLiveAdmitsFive()
    {
        // FIVE sits exactly on the threshold, OLD last traded a day earlier, and DEAR costs more
        // than 20. None of them gets in by the rebuild, which leaves TEN and SIX.
        addListing(1, QStringLiteral("FIVE"), 5.0f);
        addListing(2, QStringLiteral("SIX"), 6.0f);
        addListing(3, QStringLiteral("TEN"), 10.0f);
        addListing(4, QStringLiteral("OLD"), 30.0f, {{F::eTime, todayAt(10) - 24 * 3600 * 1000}});
        addListing(5, QStringLiteral("DEAR"), 30.0f, {{F::eLast, 25.0f}});
        makeController();
        PredefinedWatchlistModel *gainers = top(QStringLiteral("Top % Gainers"));
        QAbstractItemModelTester tester(gainers, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(symbolsOf(*gainers), (QStringList{QStringLiteral("TEN"), QStringLiteral("SIX")}));

        addListing(6, QStringLiteral("LIVE"), 1.0f);
        // The same 5.0 that kept FIVE out of the rebuild is enough for a listing that arrives by a
        // live change.
        change(6, {{F::ePercChange, 5.0f}});
        accept();
        QCOMPARE(symbolsOf(*gainers), (QStringList{QStringLiteral("TEN"), QStringLiteral("SIX"), QStringLiteral("LIVE")}));
        // A gainer that falls below 5 % leaves at the next refresh.
        change(2, {{F::ePercChange, 4.9f}});
        // The listing has lost its place among the candidates, but the rows stay as they are until
        // the refresh.
        QCOMPARE(gainers->rowCount(), 3);
        accept();
        QCOMPARE(symbolsOf(*gainers), (QStringList{QStringLiteral("TEN"), QStringLiteral("LIVE")}));
        // A new leader goes to the top.
        change(1, {{F::ePercChange, 12.0f}});
        accept();
        QCOMPARE(symbolsOf(*gainers), (QStringList{QStringLiteral("FIVE"), QStringLiteral("TEN"), QStringLiteral("LIVE")}));
    }

    void sixteenthNewHighPushesTheOldestOut()
    {
        PredefinedWatchlistModel *highs = top(QStringLiteral("New Highs"));
        QAbstractItemModelTester tester(highs, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList expected;
        for (int id = 1; id <= 16; ++id) {
            const QString symbol = QStringLiteral("H%1").arg(id);
            addListing(id, symbol, 1.0f);
            // A new high goes to the top because it is the latest, not because it is the highest.
            // The rising values do not matter for the order.
            change(id, {{F::eHigh, 10.0f + id}});
            if (id <= 15)
                expected.prepend(symbol);
            if (id == 15) {
                accept();
                QCOMPARE(symbolsOf(*highs), expected);
            }
        }
        // Not before the refresh.
        QCOMPARE(symbolsOf(*highs), expected);
        accept();
        // H1 was the first to come in, has moved down to the last place and is the one that drops
        // out.
        expected.removeLast();
        expected.prepend(QStringLiteral("H16"));
        QCOMPARE(symbolsOf(*highs), expected);
        QCOMPARE(highs->rowCount(), 15);
        // A change of other fields does not move a new-highs row.
        change(1, {{F::eLast, 11.0f}});
        // Listing 1 has just been pushed out and would pass the entry filter, but a change of its
        // last price is not a new high and does not bring it back.
        accept();
        QCOMPARE(symbolsOf(*highs), expected);
        QCOMPARE(highs->candidates().size(), 15);
    }

    // A change's values are read as QVariant reads them, whatever kind the
    // sender gave them: rounded, parsed or null alike. A ranked listing
    // stays when they pass or one is null, and leaves when they fail.
    void changeValuesOfAnyKind_data()
    {
        QTest::addColumn<QVariant>("last");
        QTest::addColumn<QVariant>("volume");
        QTest::addColumn<QVariant>("percent");
        QTest::addColumn<bool>("ranked");
        QTest::newRow("float, 64-bit, float") << QVariant(10.0f) << QVariant(qint64(50000)) << QVariant(7.0f) << true;
        QTest::newRow("double, int, double") << QVariant(10.0) << QVariant(50000) << QVariant(7.0) << true;
        // QVariant rounds when it turns a double into a whole number: 9999.6 becomes 10,000 and
        // meets the minimum volume. The 9999.4 of the next row becomes 9999 and does not.
        QTest::newRow("volume a double that rounds up") << QVariant(10.0f) << QVariant(9999.6) << QVariant(7.0f)
                                                         << true;
        QTest::newRow("volume a float that rounds down") << QVariant(10.0f) << QVariant(9999.4f) << QVariant(7.0f)
                                                          << false;
        QTest::newRow("texts") << QVariant(QStringLiteral("10")) << QVariant(QStringLiteral("50000"))
                               << QVariant(QStringLiteral("7.5")) << true;
        QTest::newRow("percent an int below five") << QVariant(10.0f) << QVariant(qint64(50000)) << QVariant(4)
                                                    << false;
        QTest::newRow("last a 64-bit above twenty") << QVariant(qint64(21)) << QVariant(qint64(50000))
                                                     << QVariant(7.0f) << false;
        // A typed QVariant without a value is null. Read as a number it would be 0 and the listing
        // would leave, so null has to be recognised before the value is compared.
        QTest::newRow("percent a null double") << QVariant(10.0f) << QVariant(qint64(50000))
                                                << QVariant(QVariant::Double) << true;
        QTest::newRow("volume a null int") << QVariant(10.0f) << QVariant(QVariant::Int) << QVariant(7.0f) << true;
        QTest::newRow("last a null float") << QVariant(QVariant::Type(QMetaType::Float)) << QVariant(qint64(50000))
                                            << QVariant(7.0f) << true;
    }
    void changeValuesOfAnyKind()
    {
        QFETCH(QVariant, last);
        QFETCH(QVariant, volume);
        QFETCH(QVariant, percent);
        QFETCH(bool, ranked);
        addListing(1, QStringLiteral("KIND"), 6.0f);
        makeController();
        PredefinedWatchlistModel *gainers = top(QStringLiteral("Top % Gainers"));
        QCOMPARE(gainers->candidates(), QList<ListingId>{ListingId(1)});
        // The list alone is told of the change and the store keeps its 10, 50,000 and 6 %. A
        // listing that leaves therefore does so because of the values carried by the change.
        gainers->datastoreValuesChanged(ListingId(1), {F::eLast, F::eVolume, F::ePercChange}, {last, volume, percent});
        // The candidates are asked directly, without accept(), because they change as soon as the
        // slot has run.
        QCOMPARE(gainers->candidates().contains(ListingId(1)), ranked);
    }

    void missingValuesKeepThePlace()
    {
        addListing(1, QStringLiteral("AAA"), 9.0f);
        addListing(2, QStringLiteral("BBB"), 7.0f);
        makeController();
        PredefinedWatchlistModel *gainers = top(QStringLiteral("Top % Gainers"));
        QCOMPARE(symbolsOf(*gainers), (QStringList{QStringLiteral("AAA"), QStringLiteral("BBB")}));
        // No volume: the change is not placed, however large.
        store()->setValues({{F::eSymbol, QStringLiteral("NOV")}, {F::eLast, 5.0f}, {F::ePercChange, 50.0f},
                            {F::eTime, todayAt(10)}},
                           ListingId(3), ListingDatastore::Today);
        // Listing 3 would lead with 60 %. Without a volume the entry filter cannot be applied, so
        // it is neither placed nor allowed to disturb the two that are.
        change(3, {{F::ePercChange, 60.0f}});
        accept();
        QCOMPARE(symbolsOf(*gainers), (QStringList{QStringLiteral("AAA"), QStringLiteral("BBB")}));
        QCOMPARE(gainers->candidates(), (QList<ListingId>{ListingId(1), ListingId(2)}));
    }

    void previousDayFrozenThenRebuilt()
    {
        addListing(1, QStringLiteral("AAA"), 9.0f);
        addListing(2, QStringLiteral("BBB"), 7.0f);
        // BBB has a row in both tables: 7 % at a price of 10 today, 20 % at a price of 3 the day
        // before. AAA is missing from the older table and so cannot appear after the switch.
        store()->setValues({{F::eSymbol, QStringLiteral("BBB")}, {F::eLast, 3.0f}, {F::eVolume, qint64(90000)},
                            {F::ePercChange, 20.0f}, {F::eTime, todayAt(10) - 24 * 3600 * 1000}},
                           ListingId(2), ListingDatastore::PreviousDay);
        makeController();
        PredefinedWatchlistModel *gainers = top(QStringLiteral("Top % Gainers"));
        m_controller->switchDayWatclists();
        QCOMPARE(gainers->getSelectedDay(), ListingDatastore::PreviousDay);
        // Yesterday's gainers, from yesterday's table.
        QCOMPARE(symbolsOf(*gainers), QStringList{QStringLiteral("BBB")});
        addListing(3, QStringLiteral("CCC"), 1.0f);
        // The change is stored in today's table. The list shows the previous day and must not take
        // it in, even at 40 %.
        change(3, {{F::ePercChange, 40.0f}});
        accept();
        QCOMPARE(symbolsOf(*gainers), QStringList{QStringLiteral("BBB")});
        m_controller->switchDayWatclists();
        // Going back to today ranks today's table afresh. CCC is at the top although its change
        // came while the list was not following today.
        QCOMPARE(symbolsOf(*gainers), (QStringList{QStringLiteral("CCC"), QStringLiteral("AAA"), QStringLiteral("BBB")}));
        // New highs never left today.
        QCOMPARE(top(QStringLiteral("New Highs"))->getSelectedDay(), ListingDatastore::Today);
    }

    void losersShowGainersWhenFewLose()
    {
        // Losers have no threshold, so with few listings the list goes on past zero: -7, -3, -1,
        // 0, 2 and 6. The gainers' list has one and takes the 6 alone.
        const QList<float> percents{-3.0f, 2.0f, -7.0f, 6.0f, 0.0f, -1.0f};
        for (int i = 0; i < percents.size(); ++i)
            addListing(i + 1, QStringLiteral("L%1").arg(i + 1), percents.at(i));
        makeController();
        QCOMPARE(symbolsOf(*top(QStringLiteral("Top % Losers"))),
                 (QStringList{QStringLiteral("L3"), QStringLiteral("L1"), QStringLiteral("L6"), QStringLiteral("L5"),
                              QStringLiteral("L2"), QStringLiteral("L4")}));
        QCOMPARE(symbolsOf(*top(QStringLiteral("Top % Gainers"))), QStringList{QStringLiteral("L4")});
    }

    void rowsFollowRankingAfterReorder()
    {
        // Two rows that change places keep the ranking's order on screen.
        addListing(1, QStringLiteral("AAA"), 9.0f);
        addListing(2, QStringLiteral("BBB"), 7.0f);
        addListing(3, QStringLiteral("CCC"), 6.0f);
        makeController();
        PredefinedWatchlistModel *gainers = top(QStringLiteral("Top % Gainers"));
        QAbstractItemModelTester tester(gainers, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Kept on CCC in the last row. After the reorder it has to point to row 0, which shows
        // that rows are moved and not just filled with other contents.
        const QPersistentModelIndex ccc = gainers->index(2);
        change(3, {{F::ePercChange, 10.0f}});
        change(1, {{F::ePercChange, 6.5f}});
        accept();
        // 10 for CCC, 7 for BBB and 6.5 for AAA. AAA changed and stays above the threshold, but
        // falls from the first place to the last.
        QCOMPARE(symbolsOf(*gainers), (QStringList{QStringLiteral("CCC"), QStringLiteral("BBB"), QStringLiteral("AAA")}));
        QCOMPARE(ccc.row(), 0);
    }

    // Random periods of changes over a small market, each listing's change
    // announced once per period right after the store took it: every list's
    // candidates equal the ranking read from the store, also where equal
    // values, listings that leave and lists of fewer than 15 meet. A list
    // that ranked against its rows' cells, which catch up only at the
    // period's commit, fails this.
    void liveRankingEqualsTheStoresAtRest_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("withNaN");
        QTest::addColumn<int>("idStep");
        for (quint32 seed : {1u, 2u, 3u, 4u, 5u, 6u})
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed << false << 1;
        // A % change that is not a number compares false either way: the
        // lists rank past it as the compare functions do.
        for (quint32 seed : {7u, 8u, 9u})
            QTest::newRow(qPrintable(QStringLiteral("seed %1, some NaN").arg(seed))) << seed << true << 1;
        // Ids that are alike in their low bits: a list that tells listings
        // apart by those alone, when it looks for a ranked one, fails these.
        for (quint32 seed : {10u, 11u})
            QTest::newRow(qPrintable(QStringLiteral("seed %1, ids 64 apart").arg(seed))) << seed << false << 64;
        QTest::newRow("seed 12, ids 32 apart, some NaN") << 12u << true << 32;
    }
    void liveRankingEqualsTheStoresAtRest()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, withNaN);
        QFETCH(int, idStep);
        // The seed comes from the data row, so a row that fails produces the same market and the
        // same changes when it is run again.
        QRandomGenerator random(seed);
        // Far more than the 15 places of a list, so that lists can fill up and listings push one
        // another out.
        const int listings = 70;
        QSet<int> withoutVolume;
        const auto someValue = [&random, withNaN](int field) -> QVariant {
            switch (field) {
            case F::eLast:
                // Some outside the entry filter's 0.25 to 20.0.
                return float(random.bounded(1, 240)) * 0.1f;
            case F::eVolume:
                return qint64(random.bounded(5, 60)) * 1000;
            case F::ePercChange:
                if (withNaN && random.bounded(10) == 0)
                    return std::numeric_limits<float>::quiet_NaN();
                // Coarse, so that equal values meet.
                return float(random.bounded(-20, 21)) * 0.5f;
            case F::eTime:
                // Now and then from yesterday, which no list admits.
                return random.bounded(12) == 0 ? todayAt(10) - 24 * 3600 * 1000
                                               : todayAt(9, random.bounded(0, 59));
            default:
                return float(random.bounded(100, 400)) * 0.1f;
            }
        };
        const QList<int> fieldsToChange{F::eLast, F::eVolume, F::ePercChange, F::eHigh, F::eLow, F::eTime};
        for (int id = 1; id <= listings; ++id) {
            FieldValueMap values{{F::eSymbol, QStringLiteral("S%1").arg(id)}};
            for (int field : fieldsToChange)
                values.insert(F::Type(field), someValue(field));
            // A few have not traded: no volume until they do.
            if (random.bounded(8) == 0) {
                values.remove(F::eVolume);
                withoutVolume.insert(id);
            }
            // idStep spreads the ids: with 64 the ids are 64, 128, 192 and so on, which all have
            // the same low six bits.
            store()->setValues(values, ListingId(id * idStep), ListingDatastore::Today);
        }
        makeController();

        struct Checked
        {
            QString title;
            StoreRanking::Compare compare;
            bool minValue;
        };
        // Each compare function is called with the candidate first and the incoming value second.
        // Gainers let a larger value pass and losers a smaller one. New highs and lows let the
        // newcomer pass whatever the values are.
        const QList<Checked> checked{
            {QStringLiteral("Top % Gainers"), [](float a, float b) { return a < b; }, true},
            {QStringLiteral("Top % Losers"), [](float a, float b) { return a > b; }, false},
            {QStringLiteral("New Highs"), [](float, float) { return true; }, false},
            {QStringLiteral("New Lows"), [](float, float) { return true; }, false},
        };
        std::vector<StoreRanking> references;
        std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
        for (const Checked &list : checked) {
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                top(list.title), QAbstractItemModelTester::FailureReportingMode::QtTest));
            references.emplace_back(store(), top(list.title), list.compare, list.minValue);
            // The lists of new highs and lows are not built from the store at the start. Their
            // references stay empty too, until the first change of a high or low arrives.
            if (top(list.title)->field() == F::ePercChange)
                references.back().rebuild();
            QCOMPARE(top(list.title)->candidates(), references.back().candidates);
        }

        for (int period = 0; period < 60; ++period) {
            // Each changed listing once, as the store's timer announces them.
            QList<int> ids;
            const int count = random.bounded(1, 30);
            while (ids.size() < count) {
                const int id = random.bounded(1, listings + 1);
                if (!ids.contains(id))
                    ids << id;
            }
            for (int id : qAsConst(ids)) {
                QList<int> fields;
                QList<QVariant> values;
                FieldValueMap stored;
                for (int field : fieldsToChange) {
                    if (random.bounded(3) != 0)
                        continue;
                    // A listing without a volume gets one seldom, with a chance of 1 in 12 for
                    // each change. Until then its other changes exercise the rule that a missing
                    // value leaves the place alone.
                    if (field == F::eVolume && withoutVolume.contains(id) && random.bounded(4) != 0)
                        continue;
                    fields << field;
                    values << someValue(field);
                    stored.insert(F::Type(field), values.last());
                }
                if (stored.contains(F::eVolume))
                    withoutVolume.remove(id);
                // If no field was drawn the listing still announces something: a net change, which
                // none of the lists ranks by or filters on. It must move nobody.
                if (fields.isEmpty()) {
                    fields << F::eNetChange;
                    values << someValue(F::eNetChange);
                    stored.insert(F::eNetChange, values.last());
                }
                // The store holds what it has announced, and no more: at
                // rest at every announcement.
                store()->setValues(stored, ListingId(id * idStep), ListingDatastore::Today);
                // Here the store's own signal carries the change, so the connection from the store
                // to the lists is tested too. The references are placed after the same single
                // change, before the next listing is written.
                emit store()->valuesChanged(ListingId(id * idStep), fields, values);
                for (StoreRanking &reference : references)
                    reference.place(ListingId(id * idStep), fields);
            }
            for (int i = 0; i < checked.size(); ++i) {
                if (top(checked.at(i).title)->candidates() != references.at(i).candidates)
                    qWarning().noquote() << checked.at(i).title << "differs after period" << period;
                QCOMPARE(top(checked.at(i).title)->candidates(), references.at(i).candidates);
            }
            // The period's commit; the rows follow the candidates, and an
            // index kept on a row follows that row while it is shown.
            using Kept = QList<QPair<QPersistentModelIndex, QSharedPointer<LiveDataItem>>>;
            QList<Kept> kept;
            for (const Checked &list : checked) {
                PredefinedWatchlistModel *model = top(list.title);
                kept.append(Kept());
                // The index is kept together with a shared pointer to the row's item. The pointer
                // keeps the item alive after its row has gone, so the checks below can still ask
                // whether the list holds it.
                for (int row = 0; row < model->rowCount(); ++row)
                    kept.last().append({QPersistentModelIndex(model->index(row, 0)), model->getItemList()->at(row)});
            }
            LiveDataModel::dataHelper()->timeout();
            for (int i = 0; i < checked.size(); ++i) {
                QList<ListingId> rows;
                PredefinedWatchlistModel *model = top(checked.at(i).title);
                for (int row = 0; row < model->rowCount(); ++row)
                    rows << ListingId(model->getItemList()->at(row)->getListingId());
                QCOMPARE(rows, references.at(i).candidates);
                for (const auto &entry : qAsConst(kept.at(i))) {
                    // Both directions are checked: an index becomes invalid when its item has left
                    // the list, and stays valid while the item is shown.
                    QCOMPARE(entry.first.isValid(), model->getItemList()->contains(entry.second));
                    if (entry.first.isValid())
                        QCOMPARE(model->getItemList()->at(entry.first.row()), entry.second);
                }
            }
        }
    }

    // A top list ranks its own rows: a header click sorts nothing, marks
    // nothing and stores nothing, and the proxy's operations name the row
    // shown, also after the ranking changes.
    void topListHeaderOffersNoSort()
    {
        // Ranked by % change the order is DDD, BBB, CCC, AAA. By last price it would be CCC, AAA,
        // DDD, BBB, so a header click that did sort would be noticed.
        addListing(1, QStringLiteral("AAA"), 6.0f, {{F::eLast, 3.0f}});
        addListing(2, QStringLiteral("BBB"), 9.0f, {{F::eLast, 15.0f}});
        addListing(3, QStringLiteral("CCC"), 7.0f, {{F::eLast, 1.0f}});
        addListing(4, QStringLiteral("DDD"), 12.0f, {{F::eLast, 8.0f}});
        makeController();
        PredefinedWatchlistModel *gainers = top(QStringLiteral("Top % Gainers"));
        lists()->setColumnRoles(QStringLiteral("Top % Gainers"), {key(F::eSymbol), key(F::eLast), key(F::ePercChange)});
        m_controller->saveAll();
        const QString stored = readFile(savePath());
        QCOMPARE(symbolsOf(*gainers), (QStringList{QStringLiteral("DDD"), QStringLiteral("BBB"), QStringLiteral("CCC"),
                                                   QStringLiteral("AAA")}));

        std::unique_ptr<QQuickView> view = showSection(gainers);
        QVERIFY(view);
        QQuickItem *table = tableOf(view.get());
        LiveDataSortFilterProxyModel *proxy = proxyOf(view.get());
        QVERIFY(proxy);
        QTRY_COMPARE(shownSymbols(table), symbolsOf(*gainers));

        // Compares three ways of naming a row, the mapping to the source, symbolOf() and
        // getValue(), with what the cell shows. A QCOMPARE in here leaves just the lambda, so
        // callers ask currentTestFailed() afterwards and return themselves.
        const auto everyOperationNamesTheRowShown = [&] {
            const QStringList shown = shownSymbols(table);
            QCOMPARE(shown, symbolsOf(*gainers));
            for (int row = 0; row < shown.size(); ++row) {
                const int sourceRow = proxy->mapToSource(proxy->index(row, 0)).row();
                QCOMPARE(gainers->getSybolForRow(sourceRow), shown.at(row));
                QCOMPARE(proxy->symbolOf(row), shown.at(row));
                // getValue() puts one character in front of the value, and mid(1) takes it off.
                QCOMPARE(proxy->getValue(row, key(F::eSymbol)).toString().mid(1), shown.at(row));
                const float last = store()->getValue(store()->getListingId(shown.at(row)), F::eLast).toFloat();
                QCOMPARE(proxy->getValue(row, key(F::eLast)).toString().mid(1).toFloat(), last);
            }
        };
        const auto nothingMarked = [&] {
            QCOMPARE(table->property("sortRole").toString(), QString());
            for (int column = 0; column < 3; ++column) {
                QQuickItem *header = findItem(table, QStringLiteral("header_%1").arg(column));
                QVERIFY(header);
                QVERIFY2(!header->property("sorted").toBool(), qPrintable(QString::number(column)));
            }
        };

        click(view.get(), findItem(table, QStringLiteral("header_1")));
        // The second click is there for the descending order: a header that sorted on either click
        // would be caught.
        click(view.get(), findItem(table, QStringLiteral("header_1")));
        QTest::qWait(50);
        nothingMarked();
        if (QTest::currentTestFailed())
            return;
        everyOperationNamesTheRowShown();
        if (QTest::currentTestFailed())
            return;
        // The header's menu offers no sort either.
        click(view.get(), findItem(table, QStringLiteral("header_1")), Qt::RightButton);
        // The menu has to be open first. Looking for missing sort items in a menu that did not
        // appear would prove nothing.
        QTRY_VERIFY(proxy && findItem(view->contentItem(), QStringLiteral("headerMenuColumns")));
        QVERIFY(!findItem(view->contentItem(), QStringLiteral("sortAscendingItem")));
        QVERIFY(!findItem(view->contentItem(), QStringLiteral("sortDescendingItem")));
        QTest::keyClick(view.get(), Qt::Key_Escape);

        // The stored sort and the file are as they were.
        QCOMPARE(lists()->getSortColumn(QStringLiteral("Top % Gainers")), -1);
        QCOMPARE(lists()->getSortOrder(QStringLiteral("Top % Gainers")), -1);
        QCOMPARE(lists()->sortIndicatorOf(gainers), QString());
        QCOMPARE(readFile(savePath()), stored);

        // The ranking moves on; the rows follow it, not a sort.
        change(1, {{F::ePercChange, 20.0f}});
        change(2, {{F::ePercChange, 4.0f}});
        accept();
        // AAA leads with 20 % and BBB has left with 4 %. DDD and CCC keep their old values and
        // their order between them.
        QCOMPARE(symbolsOf(*gainers), (QStringList{QStringLiteral("AAA"), QStringLiteral("DDD"), QStringLiteral("CCC")}));
        QTRY_COMPARE(shownSymbols(table), symbolsOf(*gainers));
        nothingMarked();
        if (QTest::currentTestFailed())
            return;
        everyOperationNamesTheRowShown();
        if (QTest::currentTestFailed())
            return;
    }

    // An indicator column on a top list covers the rows the list shows,
    // whether they came with a rebuild or from live changes ("New Highs" is
    // never rebuilt): each row shows its own listing's value, and a listing
    // that leaves the rows leaves the column's subscription.
    void indicatorColumnFollowsTopListRows_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("gainers") << QStringLiteral("Top % Gainers");
        QTest::newRow("new highs") << QStringLiteral("New Highs");
    }
    void indicatorColumnFollowsTopListRows()
    {
        QFETCH(QString, title);
        IdleDispatcher dispatcher(store());
        ListingIndicatorFields fields(store(), &dispatcher);
        store()->setIndicatorHook(&fields);
        // The lists hold subscriptions that go through the hook, so they are deleted first,
        // including what waits for deferred deletion. The hook is then cleared, before the fields
        // object on this stack goes away.
        const auto unhook = qScopeGuard([this] {
            delete m_controller;
            m_controller = nullptr;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            store()->setIndicatorHook(nullptr);
        });
        // Listings 1 to 3 stand at 6, 7 and 8 % and enter the gainers at the rebuild. The other
        // fourteen stand at 1 % and have to be brought in by changes.
        for (int id = 1; id <= 17; ++id)
            addListing(id, QStringLiteral("L%1").arg(id), id <= 3 ? 5.0f + id : 1.0f);
        makeController();
        PredefinedWatchlistModel *list = top(title);
        QAbstractItemModelTester tester(list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const int indicator = list->createSubscription(QStringLiteral("SMA|interval=1m|period=5"));
        QVERIFY(indicator >= 426);
        QCOMPARE(list->getSubscriptions()->size(), 1);
        // The one subscription object is kept for the whole test. Rows that come and go must
        // update its listings and not create a second subscription.
        TIFieldSubscription *subscription = list->getSubscriptions()->first();
        // Each listing gets the value 100 plus its id, also those that are not shown yet. A cell
        // then tells which listing its value belongs to, and a mix-up between rows is visible.
        for (int id = 1; id <= 17; ++id)
            StoreAccess::storeTIValue(*store(), ListingId(id), indicator - 256, 100.0f + id);

        const auto columnFollowsTheRows = [&] {
            QSet<ListingId> shown;
            for (int row = 0; row < list->rowCount(); ++row) {
                const ListingId listing = list->getItems(row)->getListingId();
                shown.insert(listing);
                QCOMPARE(list->data(list->index(row, 0), indicator).toString(),
                         QString::number(100 + listing.toInt()));
            }
            // The sets have to be equal, so both a missing row and a listing that stayed behind
            // after leaving the rows are caught.
            QCOMPARE(subscription->listingSet(), shown);
            QCOMPARE(list->getSubscriptions()->size(), 1);
        };

        const bool byChange = list->field() == F::ePercChange;
        // Rows enter: three by the rebuild (gainers) or as new highs.
        if (!byChange) {
            QCOMPARE(list->rowCount(), 0);
            for (int id = 1; id <= 3; ++id)
                change(id, {{F::eHigh, 10.0f + id}});
            accept();
        }
        QCOMPARE(list->rowCount(), 3);
        columnFollowsTheRows();
        if (QTest::currentTestFailed())
            return;

        // More enter live.
        for (int id = 4; id <= 15; ++id)
            change(id, {{byChange ? F::ePercChange : F::eHigh, 20.0f + id}});
        accept();
        QCOMPARE(list->rowCount(), 15);
        columnFollowsTheRows();
        if (QTest::currentTestFailed())
            return;

        // Rows leave: gainers that fall below 5 %, the oldest new highs that
        // newer ones push out.
        if (byChange) {
            change(1, {{F::ePercChange, 2.0f}});
            change(2, {{F::ePercChange, 2.0f}});
        } else {
            // Two newer highs push out the two oldest, which are listings 1 and 2. These are the
            // same two that leave the gainers, so the checks below hold for both rows of data.
            change(16, {{F::eHigh, 40.0f}});
            change(17, {{F::eHigh, 41.0f}});
        }
        accept();
        // Gainers that fall away are not replaced, as no other listing qualifies: 15 - 2 = 13. The
        // new highs lose two and gain two.
        QCOMPARE(list->rowCount(), byChange ? 13 : 15);
        QVERIFY(!subscription->listingSet().contains(ListingId(1)));
        QVERIFY(!subscription->listingSet().contains(ListingId(2)));
        columnFollowsTheRows();
        if (QTest::currentTestFailed())
            return;
    }

    // --- The left panel's view -------------------------------------------------------

    void panelShowsTheListsOfThePeersMarket()
    {
        // The local peers' market, loaded as the initial data loads it, on
        // the market's own trading day.
        SyntheticMarket market(SyntheticMarket::smallUniverse(600));
        // The clock moves to the market's own trading day, because the entry filter admits just
        // listings that traded on the day it calls today.
        FixedClock::s_now = QDateTime(market.today(), QTime(12, 0));
        TimeZone::init();
        m_provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
        for (int index = 0; index < market.listingCount(); ++index) {
            MarketStore::storeListing(*store(), market, index);
            // Trade times inside the pinned session, whatever the market's
            // own clock stood at when it made them.
            store()->setValues({{F::eTime, QDateTime(market.today(), QTime(11, 0)).toMSecsSinceEpoch() + index * 1000}},
                               ListingId(market.listing(index).id), ListingDatastore::Today);
        }
        const QStringList mine{market.listing(3).symbol, market.listing(9).symbol, market.listing(27).symbol};
        writeFile(savePath(), QStringLiteral("<watchlists><watchlist serialized=\"Mine|%1*%2|%3*%4|%5*%6\"/></watchlists>")
                                  .arg(market.listing(3).id).arg(mine.at(0))
                                  .arg(market.listing(9).id).arg(mine.at(1))
                                  .arg(market.listing(27).id).arg(mine.at(2)).toUtf8());
        makeController();

        // What the gainers list must show, straight from the store.
        QList<QPair<float, QString>> ranked;
        // Works the expected gainers out without asking the list: above 5 %, a price from 0.25 to
        // 20, a volume of at least 10,000 and a trade on the market's day. These are the rules of
        // a rebuild, since the controller was created after the market had been stored.
        for (int index = 0; index < market.listingCount(); ++index) {
            const ListingId id(market.listing(index).id);
            const float last = store()->getValue(id, F::eLast).toFloat();
            const qint64 volume = store()->getValue(id, F::eVolume).toLongLong();
            const qint64 time = store()->getValue(id, F::eTime).toLongLong();
            const QVariant percent = store()->getValue(id, F::ePercChange);
            if (percent.isNull() || percent.toFloat() <= 5.0f || last > 20.0f || last < 0.25f || volume < 10000
                || QDateTime::fromMSecsSinceEpoch(time).date() != market.today())
                continue;
            ranked.append({percent.toFloat(), market.listing(index).symbol});
        }
        // A stable sort leaves listings with equal percentages in the order of the market, so the
        // expected order is fully determined.
        std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        QStringList expectedGainers;
        for (int i = 0; i < qMin(15, ranked.size()); ++i)
            expectedGainers << ranked.at(i).second;
        // With no or very few gainers the comparisons below would hold almost by themselves. The
        // test fails here instead.
        QVERIFY2(expectedGainers.size() >= 3, "the peers' market has too few gainers for this test");
        QCOMPARE(symbolsOf(*top(QStringLiteral("Top % Gainers"))), expectedGainers);

        // The panel shows one section per row of its controller: the top
        // lists and the user's list, as the window's default rows do.
        LeftPanelController panel(nullptr);
        for (const QString &title : TOP_LISTS + QStringList{QStringLiteral("Mine")})
            panel.addWidget(title, LeftPanelWidgetType::WatchlistWidget);
        // As the window does: a watchlist asks for its row through its
        // controller.
        connect(m_controller, &WatchlistController::addWidgetToLeftPanel, &panel,
                [&panel](const QString &name, LeftPanelWidgetType::Type type) { panel.addWidget(name, type); });
        // Declared after the panel controller and therefore destroyed before it, so the bindings
        // of the QML do not outlive the objects they refer to.
        QQuickView view;
        view.rootContext()->setContextProperty(QStringLiteral("controller"), &panel);
        view.rootContext()->setContextProperty(QStringLiteral("watchlistController"), m_controller);
        connect(view.engine(), &QQmlEngine::warnings, this, [this](const QList<QQmlError> &warnings) {
            for (const QQmlError &warning : warnings)
                m_qmlWarnings << warning.toString();
        });
        // The panel's QML refers to these names. An undefined name raises a warning in the engine,
        // and cleanup() would report it as a failure; null is a defined value that the QML can
        // test.
        for (const char *absent : {"hsModel", "TweetsModel", "newsController", "alertController", "calendarController",
                                   "calendarListModel", "calendarWidget"})
            view.rootContext()->setContextProperty(QLatin1String(absent), QVariant::fromValue<QObject *>(nullptr));
        SimpleListingFieldEnum field;
        view.rootContext()->setContextProperty(QStringLiteral("Field"), &field);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.setSource(QUrl::fromLocalFile(ViewTest::qmlFile(QStringLiteral("AccordionList.qml"))));
        QStringList errors;
        for (const QQmlError &error : view.errors())
            errors << error.toString();
        QVERIFY2(view.status() == QQuickView::Ready, qPrintable(errors.join(QLatin1Char('\n'))));
        // The panel passes the signal on from its sections. Symbols typed in a section reach the
        // controller through this one connection.
        QVERIFY(connect(view.rootObject(), SIGNAL(appendModel(QString, QString)), m_controller,
                        SLOT(appendWatchlist(QString, QString))));
        view.resize(420, 1400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        const auto section = [&view](const QString &title) {
            return findItem(view.rootObject(), QStringLiteral("watchlistSection_") + title);
        };
        const auto shownSymbols = [&section](const QString &title) {
            QStringList symbols;
            QQuickItem *table = findItem(section(title), QStringLiteral("table"));
            for (int row = 0; table && row < 20; ++row) {
                QQuickItem *cell = findItem(table, QStringLiteral("cell_%1_0").arg(row));
                if (!cell)
                    break;
                symbols << cell->property("text").toString();
            }
            return symbols;
        };
        for (const QString &title : TOP_LISTS + QStringList{QStringLiteral("Mine")})
            QTRY_VERIFY2(section(title), qPrintable(title));
        // In the model's order, top to bottom.
        const auto sceneY = [&section](const QString &title) { return section(title)->mapToScene(QPointF()).y(); };
        QVERIFY(sceneY(QStringLiteral("Top % Gainers")) < sceneY(QStringLiteral("Top % Losers")));
        QVERIFY(sceneY(QStringLiteral("New Lows")) < sceneY(QStringLiteral("Mine")));
        QTRY_COMPARE(shownSymbols(QStringLiteral("Top % Gainers")), expectedGainers);
        // The user's list in its own order, each symbol once.
        const QStringList listed = symbolsOf(*list(QStringLiteral("Mine")));
        QCOMPARE(QSet<QString>(listed.cbegin(), listed.cend()), QSet<QString>(mine.cbegin(), mine.cend()));
        QTRY_COMPARE(shownSymbols(QStringLiteral("Mine")), listed);

        // Typed symbols reach the list, and the file.
        QQuickItem *field0 = findItem(section(QStringLiteral("Mine")), QStringLiteral("symbolField"));
        QVERIFY(field0);
        const QString added = market.listing(41).symbol;
        field0->forceActiveFocus();
        // Typed in lower case on purpose: the list has to find the listing all the same, and the
        // file gets the symbol as the market spells it.
        for (const QChar c : added.toLower())
            QTest::keyClick(&view, c.toLatin1());
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_COMPARE(list(QStringLiteral("Mine"))->rowCount(), 4);
        QVERIFY(readFile(savePath()).contains(QLatin1Char('*') + added));

        // A new watchlist under a free name, saved.
        QMetaObject::invokeMethod(view.rootObject(), "addNewWatchlist");
        // The section appears because the controller asks for a row and the connection above adds
        // it to the panel. The list, the panel's row and the file are checked one by one.
        QTRY_VERIFY(section(QStringLiteral("Watchlist 1")));
        QVERIFY(readFile(savePath()).contains(QStringLiteral("serialized=\"Watchlist 1\"")));
        QVERIFY(panel.widgetExists(QStringLiteral("Watchlist 1"), LeftPanelWidgetType::WatchlistWidget));

        const QImage shot = ViewTest::grab(&view);
        ViewTest::keepShot(shot, QStringLiteral("accordionlist.png"));
        QVERIFY2(ViewTest::isNotBlank(shot), "the panel's grab is blank");

        // The remove button of a user list's bar takes the list, its row of
        // the panel and its place in the file away.
        LiveDataModel *made = list(QStringLiteral("Watchlist 1"));
        QVERIFY(made);
        // The new section is the last row and may lie below the visible part of the panel. It is
        // scrolled into view first, since the click is sent to a position in the window.
        QVERIFY(QMetaObject::invokeMethod(view.rootObject(), "revealSection",
                                          Q_ARG(QVariant, panel.rowCount() - 1)));
        click(&view, findItem(section(QStringLiteral("Watchlist 1")), QStringLiteral("removeButton")));
        // made is used for its address alone here. The list may already have been deleted by the
        // time the lookup runs, so nothing may be read through the pointer.
        QTRY_COMPARE(lists()->getModelIndexByModel(made), -1);
        QCOMPARE(titlesOf(lists()), TOP_LISTS + QStringList{QStringLiteral("Mine")});
        QVERIFY(!panel.widgetExists(QStringLiteral("Watchlist 1"), LeftPanelWidgetType::WatchlistWidget));
        QVERIFY(!readFile(savePath()).contains(QStringLiteral("serialized=\"Watchlist 1\"")));

        // init() does not set the clock, so the test puts the pinned day back for those that come
        // after it.
        FixedClock::s_now = pinnedNow();
        TimeZone::init();
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so the generated
// moc code is included below. Without it the class would lack its meta-object and the program
// would not link.
QTEST_MAIN(TestWatchlists)
#include "tst_watchlists.moc"
