/*
 * Exercises the live table model, its cells and the helper that batches store notifications,
 * mostly through in-memory markets filled by the tests themselves. Store signals collect in a
 * LiveDataHelper, whose timeout() hands the pending values out as one batch; the model's
 * commitDataChanges() turns a batch into lettered or plain cells, and data() turns cells into
 * shown text. The tests drive each stage by hand, emitting signals and calling timeout() directly,
 * so no result depends on a timer firing. Models share one static helper, so tests that touch its
 * pending values empty them. Sorting, adding, saving, indicator columns and day switching are
 * checked on the same model.
 */
#include "livetablefixture.h"
#include "../core/storetestaccess.h"

#include <filtercondition.h>
#include <filterconditioncompiler.h>
#include <formatnumeric.h>
#include <globalevents.h>
#include <listingindicatorfields.h>
#include <livedataitem.h>
#include <marketdataprovider.h>
#include <settings.h>
#include <tifieldsubscription.h>
#include <timezone.h>
#include <utilities.h>

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QRandomGenerator>
#include <QSet>
#include <QTimeZone>

#include <cmath>
#include <ctime>
#include <limits>

using namespace LiveTableFixture;

namespace {

// Unequal to everything, itself included, so tests that use it need isnan() or a sort rule of
// their own.
const float NaN = std::numeric_limits<float>::quiet_NaN();

// An epoch instant at a New York wall time on a trading day.
qint64 newYorkMs(const QTime &time)
{
    // The zone is named, so the instant does not depend on the machine's own setting. On this date
    // New York is five hours behind UTC: 10:15:30 gives the instant of 15:15:30 UTC.
    return QDateTime(QDate(2024, 3, 5), time, QTimeZone(QByteArrayLiteral("America/New_York"))).toMSecsSinceEpoch();
}

// A store of three listings with the indicator computation installed.
struct IndicatorMarket : Market
{
    // Declared before fields, which receives its address: members are built in this order and
    // destroyed in reverse, so the dispatcher outlives its user.
    IdleDispatcher dispatcher{&store};
    ListingIndicatorFields fields{&store, &dispatcher};
    IndicatorMarket()
    {
        store.setIndicatorHook(&fields);
        add(1, QStringLiteral("AAA"), {{F::eLast, 10.0f}});
        add(2, QStringLiteral("BBB"), {{F::eLast, 20.0f}});
        add(3, QStringLiteral("CCC"), {{F::eLast, 30.0f}});
    }
    // The store belongs to the base and is destroyed after the members here. Clearing the hook
    // first keeps the store from holding a pointer to fields once that is gone.
    ~IndicatorMarket() { store.setIndicatorHook(nullptr); }
};

// Records what the factories hand over and answers with a condition that
// passes every listing.
class RecordingCompiler : public FilterConditionCompiler
{
public:
    // Looks at none of its arguments, so a caller may pass an empty item pointer, as the factory
    // test does.
    struct Passing : FilterCondition
    {
        bool filter(QSharedPointer<LiveDataItem>, ListingDatastore *, ListingDatastore::Day) const override
        {
            return true;
        }
        void getUsedFields(QSet<int> &) const override {}
    };
    // One text per factory call, in call order, with the arguments written into it; a test
    // compares the whole list.
    QStringList calls;

    std::unique_ptr<FilterCondition> createFilterFromXML(const QString &xml, ListingDatastore *datastore,
                                                         WatchlistController *) override
    {
        // The datastore is recorded as 1 or 0 for present or null, so the text stays the same from
        // run to run where an address would not.
        calls << QStringLiteral("xml %1 %2").arg(xml).arg(datastore != nullptr);
        return std::make_unique<Passing>();
    }
    std::unique_ptr<FilterCondition> createFilterFromString_v0(const QString &conditions, ListingDatastore *datastore,
                                                               const QString &markets, const QString &stockTypes,
                                                               const QString &sectors,
                                                               const QString &listingIds) override
    {
        calls << QStringList{QStringLiteral("text"), conditions, markets, stockTypes, sectors, listingIds,
                             QString::number(datastore != nullptr)}
                     .join(QLatin1Char(' '));
        return std::make_unique<Passing>();
    }
};

// The row of a listing in a model, or -1.
int rowOf(const LiveDataModel &model, const QString &symbol)
{
    // A listing that occupies several rows, which deserialize() permits, is found at its first
    // one.
    return symbolsOf(model).indexOf(symbol);
}

} // namespace

// Qt Test runs each private slot as a test of its own. A slot ending in _data fills the table for
// the slot of the same name, which then runs once per row; initTestCase() and cleanup() are called
// by the framework at their fixed points.
class TestLiveDataModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        // Loads the C library's zone state from the environment before TimeZone::init() runs.
        tzset();
        TimeZone::init();
        SimpleListingFieldEnum::fillFields();
    }
    // Runs after every test and every data row. Objects given to deleteLater() wait for an event
    // loop, which these tests do not run, so the pending deletions are carried out here and do not
    // reach into the next test.
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // --- Batching ------------------------------------------------------------

    void batchKeepsTheLastValuePerField()
    {
        LiveDataHelper helper;
        Market market;
        helper.initialize(&market.store);
        QSignalSpy batches(&helper, &LiveDataHelper::refreshValues);

        // Emitting the store's signal directly sends a notification without changing what the
        // store holds. The second one below names eLast again, so 11 replaces 10 while the volume
        // of the first one stays.
        emit market.store.valuesChanged(ListingId(1), {F::eLast, F::eVolume}, {10.0f, qlonglong(100)});
        emit market.store.valuesChanged(ListingId(1), {F::eLast}, {11.0f});
        emit market.store.valuesChanged(ListingId(2), {}, {});
        // Called by hand in place of waiting for the timer; the batch has been delivered when the
        // call returns.
        helper.timeout();

        QCOMPARE(batches.count(), 1);
        const auto batch = batches.at(0).at(0).value<LiveDataHelper::ChangedValues>();
        QCOMPARE(batch.size(), 1); // the empty notification made no entry
        QCOMPARE(batch.value(ListingId(1)).value(F::eLast), QVariant(11.0f));
        QCOMPARE(batch.value(ListingId(1)).value(F::eVolume), QVariant(qlonglong(100)));
        // Handing a batch out leaves nothing pending, so values of one period do not come again in
        // the next.
        QVERIFY(helper.getChangedValues().isEmpty());

        helper.timeout(); // a period without notifications
        QCOMPARE(batches.count(), 1);
    }

    // Random notifications over several periods, each period's batch
    // compared with the nested hash the notifications give when applied one
    // by one, position by position. Some batches are kept by their receiver
    // (the next period then starts a new one), others are let go (the next
    // period reuses their memory); a kept batch stays as it was handed out.
    void batchEqualsTheNestedHashOfItsNotifications_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {1u, 2u, 3u, 4u, 5u})
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
    // Builds the expected nested hash beside the real batch and compares them after each period.
    // Batches that were kept are compared once more at the end, when later periods have had the
    // chance to overwrite their memory.
    void batchEqualsTheNestedHashOfItsNotifications()
    {
        QFETCH(quint32, seed);
        using Nested = QHash<ListingId, QHash<int, QVariant>>;
        // The same seed gives the same sequence, so a failing row can be repeated exactly. Adding
        // or removing a draw anywhere below shifts all later ones.
        QRandomGenerator random(seed);
        LiveDataHelper helper;
        Market market;
        helper.initialize(&market.store);
        // Plain hash copies taken at delivery, independent of the batch's own storage.
        QList<Nested> handedOut;
        // Each batch held alive, paired with what it contained at delivery. Holding it is what
        // stops the helper from reusing that memory.
        QList<QPair<LiveDataHelper::ChangedValues, Nested>> kept;
        bool keep = false;
        // The receiver lives in the same thread, so this runs inside timeout(). The batch arrives
        // by value: unless it is appended to kept, the copy ends with the lambda and the memory
        // can be reused.
        connect(&helper, &LiveDataHelper::refreshValues, this, [&](LiveDataHelper::ChangedValues batch) {
            handedOut.append(batch.toHash());
            if (keep)
                kept.append({batch, batch.toHash()});
        });
        // Eight fields for up to five draws per notification make repeats frequent, both within
        // one notification and between several. The ids 170 and 171 fall where indicator fields
        // start, as an indicator role is at least 426, which is 256 + 170.
        const QList<int> fieldPool{F::eLast, F::eNetChange, F::ePercChange, F::eVolume, F::eTime, F::eSymbol, 170, 171};
        // Returns values of differing QVariant kinds, since the batch must give back the kind it
        // received and not merely an equal number.
        const auto randomValue = [&random]() -> QVariant {
            switch (random.bounded(9)) {
            case 0:
            case 1:
                return float(random.bounded(10000)) / 100.0f;
            case 2:
                return int(random.bounded(100000)) - 50000;
            case 3:
                // The shift takes the value past 32 bits: 99999 << 20 is 104856551424, so storage
                // in an int would lose it.
                return qlonglong(random.bounded(100000)) << 20;
            case 4:
                // Sevenths mostly have no exact float, so a double narrowed on the way would come
                // back changed.
                return double(random.bounded(100000)) / 7.0;
            case 5:
                // Kinds the store does not send keep theirs too.
                return random.bounded(2) == 0 ? QVariant(bool(random.bounded(2))) : QVariant(uint(random.bounded(9)));
            case 6:
                // Both of these are null, but the first has no type and the second has the type
                // double. sameKinds() tells them apart by userType().
                return random.bounded(2) == 0 ? QVariant() : QVariant(QVariant::Double);
            default:
                return QStringLiteral("%1").arg(random.bounded(1000));
            }
        };
        // Equal as QVariants compare is not enough: a float read back as a
        // double, or an int as a 64-bit one, compares equal.
        const auto sameKinds = [](const Nested &batch, const Nested &reference) {
            // Walks the reference and looks each field up in the batch, so a surplus entry in the
            // batch goes unnoticed here. The equality check made before each call covers that.
            for (auto it = reference.cbegin(); it != reference.cend(); ++it) {
                const QHash<int, QVariant> fields = batch.value(it.key());
                for (auto field = it.value().cbegin(); field != it.value().cend(); ++field) {
                    const QVariant got = fields.value(field.key());
                    // For example 2.0f and 2.0 are equal as QVariants but differ in userType().
                    if (got.userType() != field.value().userType() || got.isNull() != field.value().isNull())
                        return false;
                }
            }
            return true;
        };

        // Periods 0, 3, 6 and 9 draw from 3000 listings, the others from 40, and period 5 sends
        // nothing at all.
        for (int period = 0; period < 12; ++period) {
            // Set before timeout(), because the connected lambda reads it by reference while the
            // batch is being delivered.
            keep = random.bounded(2) == 0;
            Nested reference;
            // Few listings in one period, many in another: the index grows
            // and is reused at either size.
            const int listings = period % 3 == 0 ? 3000 : 40;
            // The upper bound is exclusive: 1 to 11999 notifications for 3000 listings, 1 to 159
            // for 40. With several per listing on average, later values have earlier ones to
            // replace.
            const int notifications = period == 5 ? 0 : int(random.bounded(1, 4 * listings));
            for (int n = 0; n < notifications; ++n) {
                // Ids in runs and scattered, as a market's are; ids alike
                // in their low bits and apart in their high ones, negative
                // ids and ids near the top of the range share the index's
                // slots with the others.
                const int pick = int(random.bounded(listings));
                ListingId id;
                switch (random.bounded(5)) {
                case 0:
                    id = ListingId(pick);
                    break;
                case 1:
                    // Spreads neighbouring picks far apart: pick 0 gives 1000000, pick 1 gives
                    // 1007919 and pick 2999 gives 24749081.
                    id = ListingId(pick * 7919 + 1000000);
                    break;
                case 2:
                    // Leaves just 0 to 15 in the low 16 bits and counts in the high ones: pick 35
                    // gives 3 + 2 * 65536 = 131075, while pick 3 gives 3.
                    id = ListingId((pick % 16) + (pick / 16) * 65536);
                    break;
                case 3:
                    // These ids start at -10 and go down, so -5 cannot occur in any period. The
                    // lookups of an absent listing at the end rely on that.
                    id = ListingId(-10 - pick);
                    break;
                default:
                    // Pick 0 is the largest int itself; subtracting keeps the rest in range.
                    id = ListingId(std::numeric_limits<int>::max() - pick);
                    break;
                }
                QList<int> fields;
                QList<QVariant> values;
                // Zero to five fields. Zero makes an empty notification, which must leave no trace
                // in the batch.
                const int count = int(random.bounded(0, 6));
                for (int i = 0; i < count; ++i) {
                    // A field may come twice in one notification.
                    fields << fieldPool.at(int(random.bounded(fieldPool.size())));
                    values << randomValue();
                }
                // The operator[] below would create an entry for a listing without fields, and the
                // batch makes none for an empty notification, so the reference skips those too.
                if (!fields.isEmpty()) {
                    // Applied by position, so when a field comes twice the later value stays, both
                    // within this notification and against earlier ones.
                    QHash<int, QVariant> &pending = reference[id];
                    for (int i = 0; i < fields.size(); ++i)
                        pending.insert(fields.at(i), values.at(i));
                }
                emit market.store.valuesChanged(id, fields, values);
            }
            // Taken before the hand-out, so the checks below tell one delivery from none.
            const int before = handedOut.size();
            helper.timeout();
            // Covers the silent period 5, and also a period whose notifications all happened to be
            // empty.
            if (reference.isEmpty()) {
                QCOMPARE(handedOut.size(), before);
                continue;
            }
            QCOMPARE(handedOut.size(), before + 1);
            QCOMPARE(handedOut.last().size(), reference.size());
            // Holds for values only; the kinds need the separate check below, as QVariant equality
            // converts between numbers.
            QCOMPARE(handedOut.last(), reference);
            QVERIFY(sameKinds(handedOut.last(), reference));
            QVERIFY(helper.getChangedValues().isEmpty());
        }
        // The loop below would pass without checking anything if no batch had been kept, so at
        // least one is required.
        QVERIFY(!kept.isEmpty());
        for (const auto &batch : qAsConst(kept)) {
            // Compared after all twelve periods. Had a later period written into the memory of a
            // kept batch, the copy made at its delivery would differ now.
            QCOMPARE(batch.first.toHash(), batch.second);
            QVERIFY(sameKinds(batch.first.toHash(), batch.second));
            // Each listing once, each of its fields once, and the lookups
            // agree with the walk.
            QSet<ListingId> listings;
            for (auto it = batch.first.cbegin(); it != batch.first.cend(); ++it) {
                QVERIFY(!listings.contains(it.key()));
                listings.insert(it.key());
                QVERIFY(batch.first.contains(it.key()));
                const QList<int> fields = it.value().keys();
                // Duplicate field numbers would collapse in the set and make it smaller than the
                // list.
                QCOMPARE(QSet<int>(fields.cbegin(), fields.cend()).size(), fields.size());
                for (int field : fields)
                    QCOMPARE(batch.first.value(it.key(), field), batch.second.value(it.key()).value(field));
                // A field's number read in place is the value's own toFloat.
                const ChangedFields read = it.value();
                // The in-place reading has to follow QVariant's conversion for every kind in the
                // pool: the text "537" reads 537, true reads 1 and a null value reads 0.
                for (auto field = read.cbegin(); field != read.cend(); ++field) {
                    const float expected = batch.second.value(it.key()).value(field.key()).toFloat();
                    QCOMPARE(field.toFloat(), expected);
                }
            }
            // Both kinds of lookup on an absent listing: contains() says no, and constFind() gives
            // the end iterator.
            QVERIFY(!batch.first.contains(ListingId(-5)));
            QVERIFY(batch.first.constFind(ListingId(-5)) == batch.first.cend());
        }
    }

    // A listing's entry written whole replaces its fields; the fields read
    // out of a batch before stay as they were.
    void batchEntryWrittenWholeReplacesTheListingsFields()
    {
        LiveDataHelper::ChangedValues batch;
        // Two ways to fill a batch: a list of fields with a list of values matched by position,
        // and a single field with its value.
        batch.insert(ListingId(1), {F::eLast, F::eVolume}, {1.0f, qlonglong(5)});
        batch.insert(ListingId(2), F::eLast, 2.0f);
        // Read out before the entry is overwritten. The checks after the assignment show that this
        // object does not follow the batch.
        const ChangedFields before = batch.value(ListingId(1));
        batch[ListingId(1)] = {{F::ePercChange, 3.0f}};
        QCOMPARE(batch.value(ListingId(1)).keys(), QList<int>{F::ePercChange});
        QCOMPARE(before.keys(), QList<int>({F::eLast, F::eVolume}));
        QCOMPARE(before.value(F::eVolume), QVariant(qlonglong(5)));
        // Assigning an empty hash removes the listing, which keeps the rule that a listing in a
        // batch has at least one field.
        batch[ListingId(2)] = QHash<int, QVariant>();
        QCOMPARE(batch.size(), 1);
        QVERIFY(!batch.contains(ListingId(2)));
        QCOMPARE(batch.keys(), QList<ListingId>{ListingId(1)});
        // The listing was removed just above, so this write has to create its entry again before
        // the field goes in.
        batch[ListingId(2)].insert(F::eLast, 4.0f);
        QCOMPARE(batch.toHash(), (QHash<ListingId, QHash<int, QVariant>>{{ListingId(1), {{F::ePercChange, 3.0f}}},
                                                                        {ListingId(2), {{F::eLast, 4.0f}}}}));
    }

    // An invalid QVariant stands for a setting that is not stored. That gives 1000, whereas a
    // stored text that is no number gives 0, the same as a stored zero.
    void refreshPeriodComesFromTheSettings_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("interval");
        QTest::newRow("absent") << QVariant() << 1000;
        QTest::newRow("250") << QVariant(250) << 250;
        QTest::newRow("zero") << QVariant(0) << 0;
        QTest::newRow("not a number") << QVariant(QStringLiteral("fast")) << 0;
    }
    // Stores the setting before the helper is initialised, as the period is checked right after
    // initialize(). The inner block ends the Settings object before the helper comes to read the
    // value.
    void refreshPeriodComesFromTheSettings()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, interval);
        {
            Settings settings(Utilities::getMainSettingsFilePath());
            if (stored.isValid())
                settings.setValue(QStringLiteral("UIRefreshTimer"), stored);
            else
                settings.remove(QStringLiteral("UIRefreshTimer"));
        }
        LiveDataHelper helper;
        Market market;
        helper.initialize(&market.store);
        QCOMPARE(helper.refreshTimer()->interval(), interval);
        QVERIFY(helper.refreshTimer()->isActive());
        QVERIFY(!helper.refreshTimer()->isSingleShot());
        // Takes the setting out again, so that tests running later find it absent.
        Settings(Utilities::getMainSettingsFilePath()).remove(QStringLiteral("UIRefreshTimer"));
    }

    // A queued connection copies its arguments through Qt's meta-type system, which finds them by
    // the type name written in the signal or slot. Both spellings must therefore lead to the same
    // registered type.
    void batchReachesTheReceiverThroughAQueue()
    {
        // Workers take the batch on their own threads under either name.
        QCOMPARE(QMetaType::type("ChangedValues"), qMetaTypeId<LiveDataHelper::ChangedValues>());
        QCOMPARE(QMetaType::type("LiveDataHelper::ChangedValues"), qMetaTypeId<LiveDataHelper::ChangedValues>());
        LiveDataHelper helper;
        Market market;
        helper.initialize(&market.store);
        QThread worker;
        QObject receiver;
        // Possible because the receiver has no parent. The move is also what makes the blocking
        // connection below workable: blocking on a receiver in the emitting thread would deadlock.
        receiver.moveToThread(&worker);
        worker.start();
        // Written in the worker thread while the emitting thread waits, so the two do not touch it
        // at the same time.
        LiveDataHelper::ChangedValues received;
        connect(&helper, &LiveDataHelper::refreshValues, &receiver,
                [&received](LiveDataHelper::ChangedValues values) { received = values; }, Qt::BlockingQueuedConnection);
        emit market.store.valuesChanged(ListingId(7), {F::eLast}, {1.5f});
        // With the blocking connection this returns after the worker has run the lambda, so
        // received is filled by then.
        helper.timeout();
        // A running QThread must not be destroyed, so its event loop is ended and the thread
        // waited for before the locals go.
        worker.quit();
        worker.wait();
        QCOMPARE(received.value(ListingId(7)).value(F::eLast), QVariant(1.5f));
    }

    // The helper is shared by all models, and its connection stays with the store it already has:
    // a notification from the second store leaves nothing pending, one from the first does.
    void aSecondModelWithAnotherStoreAddsNoConnection()
    {
        Market first;
        Market second;
        LiveDataModel a(QStringLiteral("A"), &first.store);
        LiveDataModel b(QStringLiteral("B"), &second.store);
        LiveDataHelper *helper = LiveDataModel::dataHelper();
        // Earlier tests may have left values pending in the shared helper.
        helper->getChangedValues().clear();
        emit second.store.valuesChanged(ListingId(2), {F::eLast}, {2.0f});
        QVERIFY(helper->getChangedValues().isEmpty());
        emit first.store.valuesChanged(ListingId(1), {F::eLast}, {1.0f});
        QCOMPARE(helper->getChangedValues().size(), 1);
        // One connection: the value is in the batch once, from the first store.
        QSignalSpy batches(helper, &LiveDataHelper::refreshValues);
        // Besides allowing the count, this hands the pending value out, so the shared helper is
        // left empty.
        helper->timeout();
        QCOMPARE(batches.count(), 1);
    }

    // Without a compiler both factories return null with a warning. With one installed they pass
    // their arguments on unchanged and return what the compiler made.
    void conditionFactoriesForwardToTheInstalledCompiler()
    {
        Market market;
        // Must stand before the call. It also turns the warning into a requirement: the test fails
        // if the message does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No screener compiler")));
        QVERIFY(!FilterCondition::createFilterFromString_v0(QStringLiteral("x"), &market.store, QStringLiteral("ALL"),
                                                            QStringLiteral("ALL"), QStringLiteral("ALL"), QString()));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No screener compiler")));
        QVERIFY(!FilterCondition::createFilterFromXML(QStringLiteral("<filter/>"), &market.store, nullptr));

        RecordingCompiler compiler;
        FilterCondition::setCompiler(&compiler);
        const auto text = FilterCondition::createFilterFromString_v0(QStringLiteral("Last > 5"), &market.store,
                                                                      QStringLiteral("1|2"), QStringLiteral("ALL"),
                                                                      QStringLiteral("3"), QStringLiteral("7"));
        const auto xml = FilterCondition::createFilterFromXML(QStringLiteral("<filter/>"), &market.store, nullptr);
        // Done before the checks, since a failing check returns at once and would leave the
        // factories pointing at a local that no longer exists.
        FilterCondition::setCompiler(nullptr);
        QVERIFY(text && xml);
        // The empty item pointer is fine here because Passing does not read it.
        QVERIFY(text->filter({}, &market.store, ListingDatastore::Today));
        QCOMPARE(compiler.calls, (QStringList{QStringLiteral("text Last > 5 1|2 ALL 3 7 1"),
                                              QStringLiteral("xml <filter/> 1")}));
    }

    // --- Cells ---------------------------------------------------------------

    void cellAsFirstRead_data()
    {
        // The keys are field ids written as decimal text, as QVariantMap takes string keys; the
        // test turns them back into numbers.
        QTest::addColumn<QVariantMap>("values"); // field id -> value, today
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("day");
        QTest::addColumn<QVariant>("cell");
        const auto v = [](std::initializer_list<std::pair<int, QVariant>> list) {
            QVariantMap map;
            for (const auto &entry : list)
                map.insert(QString::number(entry.first), entry.second);
            return map;
        };
        // Number cells are a letter followed by text with two to four decimals: 12 gives 12.00,
        // 1.234 keeps three and 1.2345 keeps four. A first read gives prices the letter b.
        QTest::newRow("last 12") << v({{F::eLast, 12.0f}}) << int(F::eLast) << 0 << QVariant(QStringLiteral("b12.00"));
        QTest::newRow("last 1.5") << v({{F::eLast, 1.5f}}) << int(F::eLast) << 0 << QVariant(QStringLiteral("b1.50"));
        QTest::newRow("last 1.234") << v({{F::eLast, 1.234f}}) << int(F::eLast) << 0 << QVariant(QStringLiteral("b1.234"));
        QTest::newRow("last 1.2345") << v({{F::eLast, 1.2345f}}) << int(F::eLast) << 0
                                     << QVariant(QStringLiteral("b1.2345"));
        // A missing value depends on the field: the last price becomes a dash, ask and spread
        // become a zero price.
        QTest::newRow("missing last") << v({}) << int(F::eLast) << 0 << QVariant(QStringLiteral("-"));
        QTest::newRow("missing ask") << v({}) << int(F::eAsk) << 0 << QVariant(QStringLiteral("b0.00"));
        QTest::newRow("missing spread") << v({}) << int(F::eSpread) << 0 << QVariant(QStringLiteral("b0.00"));
        // The letter follows the sign on a first read, and zero counts with the negatives: r for
        // 0, g for 0.25.
        QTest::newRow("net change 0") << v({{F::eNetChange, 0.0f}}) << int(F::eNetChange) << 0
                                      << QVariant(QStringLiteral("r0.00"));
        QTest::newRow("net change up") << v({{F::eNetChange, 0.25f}}) << int(F::eNetChange) << 0
                                       << QVariant(QStringLiteral("g0.25"));
        // Percentages stay plain floats in the cell; sign, decimals and the percent mark are added
        // when data() shows them.
        QTest::newRow("percent change") << v({{F::ePercChange, 1.5f}}) << int(F::ePercChange) << 0
                                        << QVariant(1.5f);
        // Whole numbers are written in full here; the shortened form belongs to data(), which
        // shows the same cell as 12.35 K.
        QTest::newRow("volume 12345") << v({{F::eVolume, qlonglong(12345)}}) << int(F::eVolume) << 0
                                      << QVariant(QStringLiteral("b12345"));
        QTest::newRow("trades") << v({{F::eTrades, 321.0f}}) << int(F::eTrades) << 0
                                << QVariant(QStringLiteral("b321"));
        // The halt outranks the restriction: h when halted, s when just restricted, r for neither.
        QTest::newRow("halted and restricted") << v({{F::eHalted, 1.0f}, {F::eSSR, 1.0f}}) << int(F::eSymbol) << 0
                                               << QVariant(QStringLiteral("hAAA"));
        QTest::newRow("restricted") << v({{F::eSSR, 1.0f}}) << int(F::eSymbol) << 0 << QVariant(QStringLiteral("sAAA"));
        QTest::newRow("neither") << v({}) << int(F::eSymbol) << 0 << QVariant(QStringLiteral("rAAA"));
        QTest::newRow("letter from today on the previous day") << v({{F::eHalted, 1.0f}}) << int(F::eSymbol) << 1
                                                               << QVariant(QStringLiteral("hAAA"));
        QTest::newRow("time unchanged") << v({{F::eTime, qlonglong(1234)}}) << int(F::eTime) << 0
                                        << QVariant(qlonglong(1234));
        QTest::newRow("last trade time unchanged") << v({{F::eLastTradeTime, qlonglong(1765897205123)}})
                                                   << int(F::eLastTradeTime) << 0 << QVariant(qlonglong(1765897205123));
        QTest::newRow("company name") << v({{F::eCompanyName, QStringLiteral("Acme")}}) << int(F::eCompanyName) << 0
                                      << QVariant(QStringLiteral("Acme"));
        QTest::newRow("role that is no number") << v({{F::eLast, 1.0f}}) << -300 << 0 << QVariant(QStringLiteral("-"));
    }
    // Reads one cell from a fresh item with no model around it, so the result is the first-read
    // text, with neither update letters nor display formatting.
    void cellAsFirstRead()
    {
        QFETCH(QVariantMap, values);
        QFETCH(int, field);
        QFETCH(int, day);
        QFETCH(QVariant, cell);
        Market market;
        FieldValueMap today;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            today.insert(F::Type(it.key().toInt()), it.value());
        market.add(1, QStringLiteral("AAA"), today);
        // An entry without fields for the previous day, so the row that asks for day 1 meets a
        // listing whose halt is known from today alone.
        market.add(1, QStringLiteral("AAA"), {}, ListingDatastore::PreviousDay);
        LiveDataItem item(&market.store, ListingId(1));
        // The id -300 is a marker of this table for a role text that does not parse as a number.
        const QString roleText = field == -300 ? QStringLiteral("abc") : key(field);
        QCOMPARE(item.getValue(roleText, ListingDatastore::Day(day)), cell);
    }

    // The cache is kept per role and not per day: after a read for the previous day, asking for
    // today still gives 9.00 until clearValues() drops it. Whoever changes the day has to clear
    // the cells.
    void cellIsCachedWhateverTheDay()
    {
        Market market;
        market.add(1, QStringLiteral("AAA"), {{F::eLast, 12.0f}});
        market.add(1, QStringLiteral("AAA"), {{F::eLast, 9.0f}}, ListingDatastore::PreviousDay);
        LiveDataItem item(&market.store, ListingId(1));
        QCOMPARE(item.getValue(key(F::eLast), ListingDatastore::PreviousDay), QVariant(QStringLiteral("b9.00")));
        QCOMPARE(item.getValue(key(F::eLast), ListingDatastore::Today), QVariant(QStringLiteral("b9.00")));
        item.clearValues();
        QCOMPARE(item.getValue(key(F::eLast), ListingDatastore::Today), QVariant(QStringLiteral("b12.00")));
        // A listing the store does not have reads like one whose fields are missing: a zero bid,
        // and a dash for the last price.
        LiveDataItem unknown(&market.store, ListingId(99));
        QCOMPARE(unknown.getValue(key(F::eBid), ListingDatastore::Today), QVariant(QStringLiteral("b0.00")));
        QCOMPARE(unknown.getValue(key(F::eLast), ListingDatastore::Today), QVariant(QStringLiteral("-")));
    }

    // Compares the fast formatter with FormatNumeric over chosen edge values and 5000 generated
    // ones: signed zeros, roundings that carry into a new digit such as 9.99995, the ends of the
    // float range, NaN and the infinities.
    void numberCellsReadAsTheSharedFormat()
    {
        // Cells of numbers are made without FormatNumeric for speed: the same
        // text, and the number that text reads back as.
        QVector<float> values{0.0f, -0.0f, 12.0f, 1.5f, 1.234f, 1.2345f, 1.23456f, -0.00001f, -0.00005f, 9.99995f,
                              -9.99995f, 123456.789f, 1234.56f, -2345.67f, 1500.5f, 99999.99f, 1024.1234f, 1e20f, 3.4e38f, -3.4e38f, 1e-10f, NaN,
                              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
        quint32 seed = 12345;
        for (int i = 0; i < 5000; ++i) {
            // A fixed generator on unsigned arithmetic, whose overflow wraps by definition, so
            // every run tests the same values.
            seed = seed * 1664525u + 1013904223u;
            // Gives -1000 to 999.999 in steps of a thousandth. The next line scales it by a power
            // of ten from -4 to 4, picked from the top byte of the seed.
            const float mantissa = float(seed % 2000000) / 1000.0f - 1000.0f;
            values << mantissa * std::pow(10.0f, float(int(seed >> 24) % 9 - 4));
        }
        for (float value : values) {
            const QString shared = QLatin1Char('g') + FormatNumeric::movingDecimals(value, 2, 4, false, false);
            float parsed = 0;
            QCOMPARE(LiveDataItem::numberText(QLatin1Char('g'), value, &parsed), shared);
            // Skips the letter, which is the first character of every number cell.
            const float readBack = shared.midRef(1).toFloat();
            // Compared with == because QCOMPARE on floats accepts small differences. NaN is
            // unequal to itself and so needs its own test.
            QVERIFY2(parsed == readBack || (std::isnan(parsed) && std::isnan(readBack)), qPrintable(shared));
            // The condition is false just for text that reads as NaN, and then both sides are the
            // same call.
            QCOMPARE(LiveDataItem::numberOf(shared), readBack == readBack ? readBack : LiveDataItem::numberOf(shared));
        }
    }

    // setNumber() stores a number whose text is made later. Sorting may ask for the number before
    // that, and it has to get the value the rounded text would give, or a row could change its
    // rank merely by being shown.
    void pendingNumberCellsReadBackAsTheirText()
    {
        // A cell whose text is not made yet compares by the number its text
        // will read as, also at exact ties and for large values.
        QVector<float> values{0.0f, -0.0f, 1.23455f, -454504.03125f, 454504.03125f, 0.00005f, 9.99995f, 3.4e38f,
                              -123456789.0f, 1e-20f};
        quint32 seed = 99;
        for (int i = 0; i < 5000; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // Dividing by 32 and then by up to 2 to the 15th is exact in binary, which produces
            // true ties at the fourth decimal. 1/32 is 0.03125, exactly halfway between 0.0312 and
            // 0.0313.
            values << float(int(seed % 4000001) - 2000000) / 32.0f / float(1 << (seed >> 28));
        }
        Market market;
        LiveDataItem item(&market.store, ListingId(1));
        for (float value : values) {
            item.setNumber(role(F::eLast), QLatin1Char('g'), value);
            // Has to come before getValue(), which makes the text; in the other order the pending
            // state would not be tested.
            const float pending = item.number(role(F::eLast), ListingDatastore::Today);
            const QString text = item.getValue(role(F::eLast), ListingDatastore::Today).toString();
            QCOMPARE(pending, text.midRef(1).toFloat());
        }
    }

    // Runs one cell through its states: a pending number, its text made on reading, a second
    // number replacing that text, and at last a text replacing the number.
    void pendingNumberCellsReadLikeMadeOnes()
    {
        Market market;
        market.add(1, QStringLiteral("AAA"), {{F::eLast, 12.0f}});
        LiveDataItem item(&market.store, ListingId(1));
        item.setNumber(role(F::eLast), QLatin1Char('r'), 11.23456f);
        QCOMPARE(item.number(role(F::eLast), ListingDatastore::Today), QStringLiteral("1.2346").toFloat() + 10.0f);
        QCOMPARE(item.getValue(role(F::eLast), ListingDatastore::Today), QVariant(QStringLiteral("r11.2346")));
        // The text made for 11.2346 must not survive this call, or the next read would return the
        // old price.
        item.setNumber(role(F::eLast), QLatin1Char('g'), 7.0f);
        QCOMPARE(item.getValue(role(F::eLast), ListingDatastore::Today), QVariant(QStringLiteral("g7.00")));
        QCOMPARE(item.number(role(F::eLast), ListingDatastore::Today), 7.0f);
        // Text set directly is read back by skipping its letter, so "b3.5" gives 3.5 even though
        // it does not have the usual two decimals.
        item.setValue(role(F::eLast), QStringLiteral("b3.5"));
        QCOMPARE(item.number(role(F::eLast), ListingDatastore::Today), 3.5f);
    }

    // --- data() --------------------------------------------------------------

    void shownValue_data()
    {
        // This table goes through the model's data() with roles, where cellAsFirstRead() asks the
        // item itself. A field's role is its id plus 256.
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("shown");
        const auto v = [](std::initializer_list<std::pair<int, QVariant>> list) {
            QVariantMap map;
            for (const auto &entry : list)
                map.insert(QString::number(entry.first), entry.second);
            return map;
        };
        // The cell holds milliseconds since the epoch, and the shown clock time is New York's. A
        // time of 0 counts as missing and shows a dash.
        QTest::newRow("time of day") << v({{F::eTime, newYorkMs(QTime(10, 15, 30))}}) << role(F::eTime)
                                     << QVariant(QStringLiteral("10:15:30"));
        QTest::newRow("missing time") << v({}) << role(F::eTime) << QVariant(QStringLiteral("-"));
        QTest::newRow("last high time 0") << v({{F::eLastHighTime, qlonglong(0)}}) << role(F::eLastHighTime)
                                          << QVariant(QStringLiteral("-"));
        QTest::newRow("last trade time") << v({{F::eLastTradeTime, newYorkMs(QTime(15, 59, 58))}})
                                         << role(F::eLastTradeTime) << QVariant(QStringLiteral("15:59:58"));
        QTest::newRow("no last trade") << v({}) << role(F::eLastTradeTime) << QVariant(QStringLiteral("-"));
        QTest::newRow("last low time") << v({{F::eLastLowTime, newYorkMs(QTime(9, 31, 2))}}) << role(F::eLastLowTime)
                                       << QVariant(QStringLiteral("09:31:02"));
        // A plus is written for rises, while zero gets no sign. The cell itself is still the bare
        // float.
        QTest::newRow("percent up") << v({{F::ePercChange, 1.5f}}) << role(F::ePercChange)
                                    << QVariant(QStringLiteral("+1.50 %"));
        QTest::newRow("percent down") << v({{F::ePercChange, -1.5f}}) << role(F::ePercChange)
                                      << QVariant(QStringLiteral("-1.50 %"));
        QTest::newRow("percent zero") << v({{F::ePercChange, 0.0f}}) << role(F::ePercChange)
                                      << QVariant(QStringLiteral("0.00 %"));
        QTest::newRow("missing percent") << v({}) << role(F::ePercOffHigh) << QVariant(QStringLiteral("-"));
        // The net change is coloured by the percentage and not by its own sign: -0.5 beside +2
        // percent gives g. Without a percentage the letter is b.
        QTest::newRow("net change takes the percent's letter")
            << v({{F::eNetChange, -0.5f}, {F::ePercChange, 2.0f}}) << role(F::eNetChange)
            << QVariant(QStringLiteral("g-0.50"));
        QTest::newRow("missing net change") << v({{F::ePercChange, -2.0f}}) << role(F::eNetChange)
                                            << QVariant(QStringLiteral("r0.00"));
        QTest::newRow("missing percent gives b") << v({{F::eNetChange, 0.5f}}) << role(F::eNetChange)
                                                 << QVariant(QStringLiteral("b0.50"));
        // 12345 is divided by a thousand and rounded to two decimals, 12.35 K.
        QTest::newRow("volume abbreviated") << v({{F::eVolume, qlonglong(12345)}}) << role(F::eVolume)
                                            << QVariant(QStringLiteral("b12.35 K"));
        QTest::newRow("missing whole number") << v({}) << role(F::eVolume) << QVariant(QStringLiteral("-"));
        // The ask cell itself reads b0.00 when the value is missing, yet the table shows a dash;
        // compare the same case in cellAsFirstRead_data().
        QTest::newRow("missing price") << v({}) << role(F::eAsk) << QVariant(QStringLiteral("-"));
        QTest::newRow("int kind") << v({{F::eTrades, 321.0f}}) << role(F::eTrades) << QVariant(QStringLiteral("b321"));
        QTest::newRow("price unchanged") << v({{F::eLast, 12.0f}}) << role(F::eLast) << QVariant(QStringLiteral("b12.00"));
        // 255 is one below the first field role, so data() answers with an invalid value.
        QTest::newRow("below the field roles") << v({{F::eLast, 12.0f}}) << 255 << QVariant();
    }
    void shownValue()
    {
        QFETCH(QVariantMap, values);
        // This local hides the fixture's function of the same name, which is why the calls below
        // are written with their namespace.
        QFETCH(int, role);
        QFETCH(QVariant, shown);
        Market market;
        FieldValueMap today;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            today.insert(F::Type(it.key().toInt()), it.value());
        market.add(1, QStringLiteral("AAA"), today);
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.deserialize(QStringLiteral("T|1*AAA"));
        // Values the initial data derives are not what this row is about.
        if (role == LiveTableFixture::role(F::eNetChange) && !values.contains(QString::number(F::eNetChange)))
            model.getItems(0)->setValue(role, QStringLiteral("-"));
        // The net change takes its letter from the percentage, so the missing percentage has to be
        // put into the cell itself before data() is asked.
        if (role == LiveTableFixture::role(F::eNetChange) && !values.contains(QString::number(F::ePercChange)))
            model.getItems(0)->setValue(LiveTableFixture::role(F::ePercChange), QStringLiteral("-"));
        QCOMPARE(model.data(model.index(0, 0), role), shown);
    }

    // Reads at rows outside the table answer with an invalid value or an empty text, and a removal
    // there is ignored, so callers may ask without checking the row count first.
    void readersOutsideTheTable()
    {
        Market market;
        market.add(1, QStringLiteral("AAA"), {{F::eLast, 1.0f}, {F::eHalted, 1.0f}});
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.deserialize(QStringLiteral("T|1*AAA"));
        QCOMPARE(model.data(model.index(0, 0), role(F::eLast)), QVariant(QStringLiteral("b1.00")));
        QVERIFY(!model.data(QModelIndex(), role(F::eLast)).isValid());
        QVERIFY(!model.data(model.index(1, 0), role(F::eLast)).isValid());
        QVERIFY(!model.getValue(1, key(F::eLast)).isValid());
        QVERIFY(!model.getValue(-1, key(F::eLast)).isValid());
        // The first getter keeps the state letter, h for the halted listing; the second gives the
        // bare symbol.
        QCOMPARE(model.getSymbolName(0), QStringLiteral("hAAA"));
        QCOMPARE(model.getSybolForRow(0), QStringLiteral("AAA"));
        QCOMPARE(model.getSymbolName(5), QString());
        QCOMPARE(model.getSybolForRow(5), QString());
        model.removeRow(3); // ignored
        QCOMPARE(model.rowCount(), 1);
        // The type codes are pinned here as plain numbers; dataTypesComeFromTheDataLayer() ties
        // the same codes to the provider.
        QCOMPARE(model.getDataType(419), 1);
        QCOMPARE(model.getDataType(F::eVolume), 3);
        QCOMPARE(model.getDataType(F::eTrades), 2);
        QCOMPARE(model.getDataType(F::eSymbol), 0);
    }

    // Compares the model with the provider field by field, so a code changed on one side alone is
    // noticed.
    void dataTypesComeFromTheDataLayer()
    {
        MarketDataProvider provider(MarketDataProvider::WithoutStartUp);
        LiveDataModel model(QStringLiteral("T"), provider.listingDatastore());
        for (int field : {int(F::eVolume), int(F::eTrades), int(F::eSymbol), int(F::eLast), 419})
            QCOMPARE(model.getDataType(field), provider.getFieldType(F::Type(field)));
    }

    // After the switch prices come from the previous day, while the company name and the symbol's
    // letter still come from today, and indicator columns show a dash even though a value is
    // stored.
    void previousDayShowsTodaysTextsAndNoIndicators()
    {
        IndicatorMarket market;
        market.set(1, {{F::eCompanyName, QStringLiteral("Today Inc")}});
        market.set(1, {{F::eLast, 9.0f}, {F::eSymbol, QStringLiteral("AAA")},
                       {F::eCompanyName, QStringLiteral("Yesterday Inc")}}, ListingDatastore::PreviousDay);
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(QStringLiteral("AAA"));
        const int indicator = model.createSubscription(QStringLiteral("SMA|interval=1m|period=1"));
        QVERIFY(indicator >= 426);
        // The store counts in field ids and the model in roles, so the role is brought down by 256
        // first.
        ListingDatastoreTestAccess::storeTIValue(market.store, ListingId(1), indicator - 256, 4.5f);
        QCOMPARE(model.data(model.index(0, 0), indicator), QVariant(QStringLiteral("4.5")));
        model.switchDay();
        QCOMPARE(model.data(model.index(0, 0), indicator), QVariant(QStringLiteral("-")));
        QCOMPARE(model.data(model.index(0, 0), role(F::eLast)), QVariant(QStringLiteral("b9.00")));
        QCOMPARE(model.data(model.index(0, 0), role(F::eCompanyName)), QVariant(QStringLiteral("Today Inc")));
        QCOMPARE(model.data(model.index(0, 0), role(F::eSymbol)), QVariant(QStringLiteral("rAAA")));
    }

    // --- Live update ---------------------------------------------------------

    void commitLetters_data()
    {
        // Each row reads a cell once, sends one update and checks the letter that the comparison
        // with the old number gives.
        QTest::addColumn<int>("field");
        QTest::addColumn<float>("first");  // in the store when the cell is first read
        QTest::addColumn<QVariant>("update");
        QTest::addColumn<QVariant>("cell");
        // An unchanged price counts as a rise, so a repeated trade at 12.00 turns the cell g.
        QTest::newRow("equal is up") << int(F::eLast) << 12.0f << QVariant(12.0f) << QVariant(QStringLiteral("g12.00"));
        QTest::newRow("lower is down") << int(F::eLast) << 12.0f << QVariant(11.5f) << QVariant(QStringLiteral("r11.50"));
        QTest::newRow("higher is up") << int(F::eLast) << 12.0f << QVariant(12.25f) << QVariant(QStringLiteral("g12.25"));
        // A live update writes whole numbers like prices, with two decimals, where the first read
        // writes them without any.
        QTest::newRow("volume") << int(F::eVolume) << 100.0f << QVariant(qlonglong(150))
                                << QVariant(QStringLiteral("g150.00"));
        QTest::newRow("percent stored as it comes") << int(F::ePercChg5Mins) << 1.0f << QVariant(0.5f)
                                                    << QVariant(0.5f);
        QTest::newRow("time stored as it comes") << int(F::eTime) << 1.0f << QVariant(qlonglong(99))
                                                 << QVariant(qlonglong(99));
    }
    // The batch changes the cells and not the store, so the expected cell can come from the update
    // alone.
    void commitLetters()
    {
        QFETCH(int, field);
        QFETCH(float, first);
        QFETCH(QVariant, update);
        QFETCH(QVariant, cell);
        Market market;
        market.add(1, QStringLiteral("AAA"), {{F::Type(field), first}});
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(QStringLiteral("AAA"));
        // Builds the cell from the first value. Without this read, commitDataChanges() would build
        // it from the store itself before comparing.
        model.getValue(0, key(field)); // first read
        model.commitDataChanges(batch(1, {{field, update}}));
        QCOMPARE(model.getValue(0, key(field)), cell);
    }

    // The cell has not been read when the batch arrives, so there is no old number to compare with
    // other than the store's.
    void commitMissingCellIsFirstBuiltFromTheStore()
    {
        Market market;
        market.add(1, QStringLiteral("AAA"), {{F::eLast, 12.0f}});
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(QStringLiteral("AAA"));
        // The store already holds the new value: equal, so up.
        model.commitDataChanges(batch(1, {{F::eLast, 12.0f}}));
        QCOMPARE(model.getValue(0, key(F::eLast)), QVariant(QStringLiteral("g12.00")));
    }

    void percentChangeRecoloursTheNetChange_data()
    {
        QTest::addColumn<float>("net");
        QTest::addColumn<float>("percent");
        QTest::addColumn<QString>("netChange");
        // A percentage this small counts as no change and gives b. The rewritten text loses its
        // padding as well: 0.50 becomes 0.5.
        QTest::newRow("tiny") << 0.5f << 0.000004f << QStringLiteral("b0.5");
        QTest::newRow("down") << 0.5f << -0.2f << QStringLiteral("r0.5");
        QTest::newRow("up") << 0.5f << 0.2f << QStringLiteral("g0.5");
        // Six significant digits, whatever the decimals the cell had.
        QTest::newRow("rounded to six digits") << 1234.5678f << 0.2f << QStringLiteral("g1234.57");
        // The cell read -0.0001 before: that is the number written again.
        QTest::newRow("small") << -0.000123456f << -0.2f << QStringLiteral("r-0.0001");
        // Six significant digits of a number above a million need the exponent form.
        QTest::newRow("exponent") << 12345678.0f << 0.2f << QStringLiteral("g1.23457e+07");
    }
    // The batch names just the percentage, yet the net change cell of the same row is written
    // again with a new letter. The second listing in the batch shows that each row gets its own
    // notifications under a single batchCommitted.
    void percentChangeRecoloursTheNetChange()
    {
        QFETCH(float, net);
        QFETCH(float, percent);
        QFETCH(QString, netChange);
        Market market;
        market.add(1, QStringLiteral("AAA"), {{F::eNetChange, net}, {F::ePercChange, 1.0f}});
        market.add(2, QStringLiteral("BBB"), {{F::eLast, 1.0f}});
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(QStringLiteral("AAA BBB"));
        // Besides checking the padded text this read builds the cell, so the 0.5 rows meet the
        // batch with a cell already made and the others do not.
        if (net == 0.5f)
            QCOMPARE(model.getValue(0, key(F::eNetChange)), QVariant(QStringLiteral("g0.50")));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy committed(&model, &LiveDataModel::batchCommitted);
        LiveDataHelper::ChangedValues values = batch(1, {{F::ePercChange, percent}});
        values.insert(ListingId(2), {{F::eLast, 2.0f}});
        model.commitDataChanges(values);
        QCOMPARE(model.getValue(0, key(F::eNetChange)), QVariant(netChange));
        QCOMPARE(model.getValue(0, key(F::ePercChange)), QVariant(percent));
        int first = 0;
        int second = 0;
        for (const QList<QVariant> &signal : qAsConst(changed)) {
            // Each signal covers a single cell, and its empty role list means, by Qt's convention,
            // that all roles may have changed.
            const QModelIndex index = signal.at(0).toModelIndex();
            QCOMPARE(signal.at(1).toModelIndex(), index);
            QVERIFY(signal.at(2).value<QVector<int>>().isEmpty());
            (index.row() == 0 ? first : second)++;
        }
        // One changed percentage makes three notifications for its row, against one for the price
        // of the other row.
        QCOMPARE(first, 3);
        QCOMPARE(second, 1);
        QCOMPARE(committed.count(), 1);

        // The net change ranks by what its text reads: a second change of
        // the percentage alone keeps that text, and the letter follows.
        model.commitDataChanges(batch(1, {{F::ePercChange, -percent}}));
        // The opposite percentage turns the letter round and leaves the digits alone. In the tiny
        // row neither direction counts, so b stays.
        const QString again = (percent > 0 ? QStringLiteral("r") : QStringLiteral("g")) + netChange.mid(1);
        QCOMPARE(model.getValue(0, key(F::eNetChange)), QVariant(percent == 0.000004f ? netChange : again));
    }

    // After a change of the percentage the net change ranks by what its text
    // in six significant digits reads, not by the number it was made from.
    void netChangeRanksByItsSixDigitText()
    {
        Market market;
        // The two values differ by about 0.0005, so AAA ranks below CCC at first. In six digits
        // AAA reads 1234.57, which is above CCC's untouched 1234.5695.
        market.add(1, QStringLiteral("AAA"), {{F::eNetChange, 1234.569f}, {F::ePercChange, 1.0f}});
        market.add(2, QStringLiteral("CCC"), {{F::eNetChange, 1234.5695f}, {F::ePercChange, 1.0f}});
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(QStringLiteral("AAA CCC"));
        model.sortModel(key(F::eNetChange), 0);
        QCOMPARE(symbolsOf(model), (QStringList{QStringLiteral("AAA"), QStringLiteral("CCC")}));
        model.commitDataChanges(batch(1, {{F::ePercChange, 0.2f}}));
        // Sorted again before any view reads the text: the same column and
        // order alone would keep the rows.
        model.sortModel(key(F::eNetChange), 1);
        // Going to descending and back makes the model sort afresh, as a request for the current
        // column and order would be ignored.
        model.sortModel(key(F::eNetChange), 0);
        QCOMPARE(symbolsOf(model), (QStringList{QStringLiteral("CCC"), QStringLiteral("AAA")}));
        QCOMPARE(model.getValue(rowOf(model, QStringLiteral("AAA")), key(F::eNetChange)),
                 QVariant(QStringLiteral("g1234.57")));
    }

    // The net change rises from 0.5 to 0.75, yet the letter is r: the percentage, which the batch
    // does not carry, is -1 in the store.
    void netChangeUpdateTakesThePercentLetter()
    {
        Market market;
        market.add(1, QStringLiteral("AAA"), {{F::eNetChange, 0.5f}, {F::ePercChange, -1.0f}});
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(QStringLiteral("AAA"));
        model.commitDataChanges(batch(1, {{F::eNetChange, 0.75f}}));
        QCOMPARE(model.getValue(0, key(F::eNetChange)), QVariant(QStringLiteral("r0.75")));
    }

    // Store and batch carry the same change. The symbol itself is not in the batch, so its cell
    // has to be redone because a state field is. Ending the halt while the restriction begins
    // moves the letter from h to s.
    void haltShowsInTheSymbolCellAtOnce()
    {
        Market market;
        market.add(1, QStringLiteral("AAA"), {{F::eLast, 1.0f}});
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(QStringLiteral("AAA"));
        QCOMPARE(model.getSymbolName(0), QStringLiteral("rAAA"));
        market.set(1, {{F::eHalted, 1.0f}});
        model.commitDataChanges(batch(1, {{F::eHalted, 1.0f}}));
        QCOMPARE(model.getSymbolName(0), QStringLiteral("hAAA"));
        market.set(1, {{F::eHalted, 0.0f}, {F::eSSR, 1.0f}});
        model.commitDataChanges(batch(1, {{F::eHalted, 0.0f}, {F::eSSR, 1.0f}}));
        QCOMPARE(model.getSymbolName(0), QStringLiteral("sAAA"));
    }

    // A symbol arriving in a batch gets the state letter in front, s here because the listing is
    // restricted in the store, while the company name goes in as it comes.
    void textFieldsInABatch()
    {
        Market market;
        market.add(1, QStringLiteral("AAA"), {{F::eSSR, 1.0f}});
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(QStringLiteral("AAA"));
        model.commitDataChanges(batch(1, {{F::eSymbol, QStringLiteral("AAA.W")},
                                          {F::eCompanyName, QStringLiteral("Acme Corp")}}));
        QCOMPARE(model.getSymbolName(0), QStringLiteral("sAAA.W"));
        QCOMPARE(model.getValue(0, key(F::eCompanyName)), QVariant(QStringLiteral("Acme Corp")));
    }

    // Listing 5 has no row, so neither a cell notification nor batchCommitted may follow;
    // receivers need not react to batches of other tables.
    void batchWithoutTheTablesListingsChangesNothing()
    {
        Market market;
        market.add(1, QStringLiteral("AAA"), {{F::eLast, 1.0f}});
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(QStringLiteral("AAA"));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy committed(&model, &LiveDataModel::batchCommitted);
        model.commitDataChanges(batch(5, {{F::eLast, 2.0f}}));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(committed.count(), 0);
    }

    // The false given to the second model keeps it off the helper's signal. It still shows b1.00,
    // while the connected one has taken the fall to 0.50.
    void refreshConnectionDeliversBatches()
    {
        Market market;
        market.add(1, QStringLiteral("AAA"), {{F::eLast, 1.0f}});
        LiveDataModel live(QStringLiteral("T"), &market.store);
        LiveDataModel worker(QStringLiteral("W"), &market.store, nullptr, false);
        live.addListing(QStringLiteral("AAA"));
        worker.addListing(QStringLiteral("AAA"));
        emit LiveDataModel::dataHelper()->refreshValues(batch(1, {{F::eLast, 0.5f}}));
        QCOMPARE(live.getValue(0, key(F::eLast)), QVariant(QStringLiteral("r0.50")));
        QCOMPARE(worker.getValue(0, key(F::eLast)), QVariant(QStringLiteral("b1.00")));
    }

    // --- Listings ------------------------------------------------------------

    void addListingMessages_data()
    {
        // Each text in calls is one addListing() call, and each call shows at most one message,
        // whatever mixture of problems it met.
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("messages");
        // Commas, semicolons and blanks all separate, lower case finds the listing, and the rows
        // stand in symbol order, not in the order typed.
        QTest::newRow("separators") << QStringList{QStringLiteral("ccc, aaa;bbb")}
                                    << QStringList{QStringLiteral("AAA"), QStringLiteral("BBB"), QStringLiteral("CCC")}
                                    << QStringList();
        QTest::newRow("twice in one call")
            << QStringList{QStringLiteral("AAA aaa")} << QStringList{QStringLiteral("AAA")}
            << QStringList{QStringLiteral("Symbol AAA is already added to this watchlist.\n"
                                          "Scroll to see if it is maybe out of visible area.")};
        QTest::newRow("two unknown") << QStringList{QStringLiteral("XX1 XX2")} << QStringList()
                                     << QStringList{QStringLiteral("Symbols XX1, XX2 are not found. \n")};
        // The first call adds AAA. The second finds XX1 unknown, AAA present from before and BBB
        // present from two words earlier, and reports it all in one box with the plural wording
        // for two duplicates.
        QTest::newRow("unknown and duplicates")
            << QStringList{QStringLiteral("AAA"), QStringLiteral("aaa,XX1 BBB bbb")}
            << QStringList{QStringLiteral("AAA"), QStringLiteral("BBB")}
            << QStringList{QStringLiteral("Symbol XX1 is not found. \nSymbols AAA, BBB are already added to this "
                                          "watchlist.\nScroll to see if they are maybe out of visible area.")};
        QTest::newRow("only separators") << QStringList{QStringLiteral(" ,; \t")} << QStringList() << QStringList();
    }
    void addListingMessages()
    {
        QFETCH(QStringList, calls);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, messages);
        // Declared before the calls, so that the boxes they raise are collected for the
        // comparison.
        RecordedBoxes recorded;
        Market market;
        market.add(1, QStringLiteral("AAA"), {{F::eLast, 1.0f}});
        market.add(2, QStringLiteral("BBB"), {{F::eLast, 2.0f}});
        market.add(3, QStringLiteral("CCC"), {{F::eLast, 3.0f}});
        LiveDataModel model(QStringLiteral("T"), &market.store);
        // Listens to the model's signals and checks its answers for consistency at each change; a
        // violation is reported as a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy counts(&model, &LiveDataModel::rowCountChanged);
        for (const QString &call : calls)
            model.addListing(call);
        QCOMPARE(symbolsOf(model), rows);
        // One notification for each row that was added, none for unknown or repeated symbols.
        QCOMPARE(counts.count(), rows.size());
        QStringList shown;
        for (const Box &box : qAsConst(recorded.boxes)) {
            QCOMPARE(box.kind, MessagePresenter::Kind::Information);
            QCOMPARE(box.title, QStringLiteral("Message"));
            shown << box.text;
        }
        QCOMPARE(shown, messages);
    }

    // Rows, the record of which listings are present and the listing set of each column have to
    // change together. A removed listing that stayed in the record would be refused as a duplicate
    // when added again.
    void removeRowKeepsTheIndexAndTheColumnsInStep()
    {
        IndicatorMarket market;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.addListing(QStringLiteral("AAA BBB CCC"));
        model.createSubscription(QStringLiteral("EMA|interval=5m|period=20"));
        TIFieldSubscription *subscription = model.getSubscriptions()->first();
        QCOMPARE(subscription->listingSet().size(), 3);
        // Row 0 is AAA, as added rows stand in symbol order.
        model.removeRow(0);
        QCOMPARE(symbolsOf(model), (QStringList{QStringLiteral("BBB"), QStringLiteral("CCC")}));
        QVERIFY(!subscription->listingSet().contains(ListingId(1)));
        RecordedBoxes recorded;
        model.addListing(QStringLiteral("AAA"));
        QVERIFY(recorded.boxes.isEmpty()); // no longer counted as present
        QVERIFY(subscription->listingSet().contains(ListingId(1)));
    }

    // The saved text is the title followed by one "|id*symbol" per row. The symbol is written
    // without its state letter, even for the halted AAPL.
    void serializeAndDeserialize()
    {
        Market market;
        market.add(1234, QStringLiteral("AAPL"), {{F::eLast, 1.0f}, {F::eHalted, 1.0f}});
        market.add(5678, QStringLiteral("MSFT"), {{F::eLast, 2.0f}});
        LiveDataModel model(QStringLiteral("Tech"), &market.store);
        QCOMPARE(model.serialize(), QStringLiteral("Tech"));
        model.addListing(QStringLiteral("MSFT AAPL"));
        QCOMPARE(model.serialize(), QStringLiteral("Tech|1234*AAPL|5678*MSFT"));

        LiveDataModel read(QString(), &market.store);
        QAbstractItemModelTester tester(&read, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy titles(&read, &LiveDataModel::titleChanged);
        // A wrong id, an item without "*", a blank-padded and an unknown
        // symbol, the same symbol twice, an empty item.
        read.deserialize(QStringLiteral("Tech|1*MSFT|junk|9*AAPL*x|7* AAPL|8*XXX|5678*MSFT||1234*AAPL"));
        // Rows are found by symbol, so MSFT with the id 1 is accepted. They keep the order of the
        // text, and the repeated MSFT gives two rows, where addListing() would refuse the second.
        QCOMPARE(read.title(), QStringLiteral("Tech"));
        // Reading a saved table sets the title silently, unlike setTitle().
        QCOMPARE(titles.count(), 0);
        QCOMPARE(symbolsOf(read), (QStringList{QStringLiteral("MSFT"), QStringLiteral("MSFT"), QStringLiteral("AAPL")}));

        LiveDataModel empty(QString(), &market.store);
        empty.deserialize(QStringLiteral("Tech"));
        QCOMPARE(empty.title(), QStringLiteral("Tech"));
        QCOMPARE(empty.rowCount(), 0);
        // An empty text has no title to read and leaves the present one standing.
        empty.deserialize(QString());
        QCOMPARE(empty.title(), QStringLiteral("Tech"));
    }

    // Setting the value that is already there still notifies, so receivers cannot take the signals
    // as proof of a difference.
    void titleAndColourAlwaysNotify()
    {
        Market market;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        QSignalSpy titles(&model, &LiveDataModel::titleChanged);
        QSignalSpy colours(&model, &LiveDataModel::listColorChanged);
        QCOMPARE(model.listColor(), QStringLiteral("unlinked"));
        model.setTitle(QStringLiteral("T"));
        model.setListColor(QStringLiteral("unlinked"));
        QCOMPARE(titles.count(), 1);
        QCOMPARE(colours.count(), 1);
    }

    // --- Sorting -------------------------------------------------------------

    void sortByColumnKind_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("expected");
        // AAA: % -1, last 5, time 3, name "beta"; BBB: % NaN, last -, time 1,
        // name "Alpha"; CCC: % -, last 3, time 2, name "alpha"; DDD (halted):
        // % 2.5, last 12, time 4, name "Beta".
        const QStringList up{QStringLiteral("AAA"), QStringLiteral("CCC"), QStringLiteral("DDD"), QStringLiteral("BBB")};
        // The dash of CCC counts as 0 and so falls between -1 and 2.5. NaN stays at the end in the
        // descending order below too, so it is not simply the largest value.
        QTest::newRow("percent ascending, NaN last") << int(F::ePercChange) << 0 << up;
        QTest::newRow("percent descending, NaN last")
            << int(F::ePercChange) << 1
            << QStringList{QStringLiteral("DDD"), QStringLiteral("CCC"), QStringLiteral("AAA"), QStringLiteral("BBB")};
        QTest::newRow("number ascending, dash is 0")
            << int(F::eLast) << 0
            << QStringList{QStringLiteral("BBB"), QStringLiteral("CCC"), QStringLiteral("AAA"), QStringLiteral("DDD")};
        // As texts "12.00" would come before "3.00" and "5.00"; by number DDD ranks highest.
        QTest::newRow("numbers not texts")
            << int(F::eLast) << 1
            << QStringList{QStringLiteral("DDD"), QStringLiteral("AAA"), QStringLiteral("CCC"), QStringLiteral("BBB")};
        QTest::newRow("time")
            << int(F::eTime) << 0
            << QStringList{QStringLiteral("BBB"), QStringLiteral("CCC"), QStringLiteral("AAA"), QStringLiteral("DDD")};
        // Capitals come before small letters: Alpha, Beta, alpha, beta.
        QTest::newRow("text by code unit")
            << int(F::eCompanyName) << 0
            << QStringList{QStringLiteral("BBB"), QStringLiteral("DDD"), QStringLiteral("CCC"), QStringLiteral("AAA")};
        // The halted row's cell is hDDD and the others begin with r. Were the letter compared, DDD
        // would end up last in this descending order.
        QTest::newRow("symbol without its letter")
            << int(F::eSymbol) << 1
            << QStringList{QStringLiteral("DDD"), QStringLiteral("CCC"), QStringLiteral("BBB"), QStringLiteral("AAA")};
        QTest::newRow("any order but 0 is descending")
            << int(F::eLast) << 2
            << QStringList{QStringLiteral("DDD"), QStringLiteral("AAA"), QStringLiteral("CCC"), QStringLiteral("BBB")};
    }
    // Sets up the four rows described in the data table, sorts once and checks the row order along
    // with the key and order the model keeps.
    void sortByColumnKind()
    {
        QFETCH(int, field);
        QFETCH(int, order);
        QFETCH(QStringList, expected);
        Market market;
        market.add(1, QStringLiteral("AAA"), {{F::ePercChange, -1.0f}, {F::eLast, 5.0f}, {F::eTime, qlonglong(3)},
                                              {F::eCompanyName, QStringLiteral("beta")}});
        market.add(2, QStringLiteral("BBB"), {{F::ePercChange, 0.0f}, {F::eTime, qlonglong(1)},
                                              {F::eCompanyName, QStringLiteral("Alpha")}});
        market.add(3, QStringLiteral("CCC"), {{F::eLast, 3.0f}, {F::eTime, qlonglong(2)},
                                              {F::eCompanyName, QStringLiteral("alpha")}});
        market.add(4, QStringLiteral("DDD"), {{F::ePercChange, 2.5f}, {F::eLast, 12.0f}, {F::eTime, qlonglong(4)},
                                              {F::eCompanyName, QStringLiteral("Beta")}, {F::eHalted, 1.0f}});
        LiveDataModel model(QStringLiteral("T"), &market.store);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.deserialize(QStringLiteral("T|1*AAA|2*BBB|3*CCC|4*DDD"));
        // The store was given 0 for this percentage; the NaN comes in through a batch, which
        // stores percentages unchanged.
        model.commitDataChanges(batch(2, {{F::ePercChange, NaN}}));
        // The items are addressed by the row they have before sorting, which is the order of the
        // deserialized text: 2 is CCC and 1 is BBB.
        model.getItems(2)->setValue(role(F::ePercChange), QStringLiteral("-"));
        model.getItems(1)->setValue(role(F::eLast), QStringLiteral("-"));
        model.sortModel(key(field), order);
        QCOMPARE(symbolsOf(model), expected);
        QCOMPARE(model.sortingColumnKey(), key(field));
        // The order is kept as given, so 2 stays 2 although it sorted as descending.
        QCOMPARE(int(model.sortingOrder()), order);
    }

    // Views keep their selection and current row in persistent indexes, so a sort has to announce
    // itself once before and once after and move those indexes along with their rows.
    void sortModelAnnouncesTheReorderAndMovesPersistentIndexes()
    {
        Market market;
        market.add(1, QStringLiteral("AAA"), {{F::eLast, 3.0f}});
        market.add(2, QStringLiteral("BBB"), {{F::eLast, 1.0f}});
        market.add(3, QStringLiteral("CCC"), {{F::eLast, 2.0f}});
        LiveDataModel model(QStringLiteral("T"), &market.store);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.addListing(QStringLiteral("AAA BBB CCC"));
        // Taken while CCC is in row 2. The ascending sort by price moves it to row 1, and the
        // index must still lead to CCC.
        const QPersistentModelIndex current = model.index(rowOf(model, QStringLiteral("CCC")), 0);
        QSignalSpy about(&model, &QAbstractItemModel::layoutAboutToBeChanged);
        QSignalSpy changed(&model, &QAbstractItemModel::layoutChanged);
        model.sortModel(key(F::eLast), 0);
        QCOMPARE(symbolsOf(model), (QStringList{QStringLiteral("BBB"), QStringLiteral("CCC"), QStringLiteral("AAA")}));
        QCOMPARE(about.count(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model.data(current, role(F::eSymbol)).toString(), QStringLiteral("rCCC"));
        // The same key and order again: nothing at all.
        model.sortModel(key(F::eLast), 0, true);
        QCOMPARE(changed.count(), 1);
        // Descending gives AAA, CCC, BBB. CCC is in the middle either way, which is why its row is
        // 1 below.
        model.sortModel(key(F::eLast), 1, false);
        QCOMPARE(model.data(current, role(F::eSymbol)).toString(), QStringLiteral("rCCC"));
        QCOMPARE(current.row(), 1);
    }

    // Looks for the place of a new row in an already sorted table. The first two arguments bound
    // the search, and -1 means that no row in that range qualifies.
    void insertionGoesAfterEqualRows()
    {
        Market market;
        const float values[] = {1, 2, 2, 3};
        for (int i = 0; i < 4; ++i)
            market.add(i + 1, QStringLiteral("S%1").arg(i + 1), {{F::eLast, values[i]}});
        market.add(9, QStringLiteral("NEW"), {{F::eLast, 2.0f}});
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.deserialize(QStringLiteral("T|1*S1|2*S2|3*S3|4*S4"));
        // Sets the key alone; the rows already stand in ascending order of price.
        model.setSortingColumnKey(key(F::eLast));
        const auto row = QSharedPointer<LiveDataItem>::create(&market.store, ListingId(9));
        // The new value 2 goes after both rows holding 2 and before the 3, which is row 3.
        QCOMPARE(model.checkPositionInsert(0, 4, row), 3);
        QCOMPARE(model.checkPositionInsert(2, 2, row), -1);
        // Descending, the first row whose value the new one exceeds.
        model.setSortingOrder(LiveDataModel::Descending);
        QCOMPARE(model.checkPositionInsert(0, 4, row), 0);
        // Without row 0 the remaining values are 2, 2 and 3, none of which 2 exceeds.
        QCOMPARE(model.checkPositionInsert(1, 4, row), -1);
        // Another stored order places rows as for ascending.
        model.setSortingOrder(LiveDataModel::SortingOrder(2));
        // Differs from sortModel(), where every order but 0 means descending.
        QCOMPARE(model.checkPositionInsert(0, 4, row), 3);
        model.setSortingOrder(LiveDataModel::Ascending);
        model.addListing(QStringLiteral("NEW"));
        QCOMPARE(symbolsOf(model).indexOf(QStringLiteral("NEW")), 3);
    }

    // The letters are left out of the comparison: 9.5 is below 12, although as text "b12.00" would
    // come before "g9.50". The third argument turns the question round, as the two calls with the
    // same swapped pair show.
    void orderChangeTest()
    {
        Market market;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.setSortingColumnKey(key(F::eLast));
        QVariant low(QStringLiteral("g9.50"));
        QVariant high(QStringLiteral("b12.00"));
        QVERIFY(model.checkOrderChange(low, high, true, false));
        QVERIFY(!model.checkOrderChange(high, low, true, false));
        QVERIFY(model.checkOrderChange(high, low, false, false));
        QVariant percentLow(0.5f);
        QVariant percentHigh(1.5f);
        model.setSortingOrder(LiveDataModel::Descending);
        // With descending stored, the higher value ahead of the lower one is in order. The values
        // are plain floats here, as percentage cells are.
        QVERIFY(model.checkOrderChange(percentHigh, percentLow, true, true));
    }

    // --- Indicator columns ---------------------------------------------------

    void indicatorTitles_data()
    {
        QTest::addColumn<QString>("specification");
        QTest::addColumn<QString>("title");
        // Without a single "|" there is nothing to build a title from, and a fixed name is
        // returned.
        QTest::newRow("one item") << QStringLiteral("EMA") << QStringLiteral("tiColumn");
        QTest::newRow("no parameters") << QStringLiteral("EMA|") << QStringLiteral("EMA[Interval={}]");
        QTest::newRow("ema") << QStringLiteral("EMA|interval=5m|period=20") << QStringLiteral("EMA[Interval=5m{period=20}]");
        QTest::newRow("sar") << QStringLiteral("Parabolic SAR|interval=Daily")
                             << QStringLiteral("Parabolic SAR[Interval=Daily{}]");
        // A repeated key takes its last value, 12, and the interval may stand anywhere among the
        // items.
        QTest::newRow("later key wins") << QStringLiteral("SMA|period=10|interval=1m|period=12")
                                        << QStringLiteral("SMA[Interval=1m{period=12}]");
        // A title is made for any name; whether the indicator exists matters when the column is
        // created.
        QTest::newRow("unknown name") << QStringLiteral("RSI|interval=5m|period=14")
                                      << QStringLiteral("RSI[Interval=5m{period=14}]");
        // Keys are written in sorted order, so color comes before period although it was given
        // after it.
        QTest::newRow("unread key kept") << QStringLiteral("Relative Strength Index|interval=5m|period=14|color=red")
                                         << QStringLiteral("Relative Strength Index[Interval=5m{color=red;period=14}]");
        // An item without "=" is dropped, and of "period=14=15" the part between the first two
        // signs is kept.
        QTest::newRow("item without =") << QStringLiteral("SMA|interval=1m|period|period=14=15")
                                        << QStringLiteral("SMA[Interval=1m{period=14}]");
        QTest::newRow("macd") << QStringLiteral("MACD|interval=15m|fastPERIOD=12|slowPERIOD=26|signalPERIOD=9|"
                                                "fastMA=Ema|slowMA=Ema|signalMA=Ema")
                              << QStringLiteral("MACD[Interval=15m{fastMA=Ema;fastPERIOD=12;signalMA=Ema;"
                                                "signalPERIOD=9;slowMA=Ema;slowPERIOD=26}]");
    }
    void indicatorTitles()
    {
        QFETCH(QString, specification);
        QFETCH(QString, title);
        Market market;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        QCOMPARE(model.getColumnNameTI(specification), title);
    }

    // A column is stored under its title, while its field and role depend on the parameters the
    // computation reads. Two titles can therefore share one role, and the same title again
    // replaces the stored subscription.
    void indicatorColumnsShareFieldsAndRoles()
    {
        IndicatorMarket market;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(QStringLiteral("AAA BBB"));
        const int role = model.createSubscription(QStringLiteral("EMA|interval=5m|period=20"));
        QVERIFY(role >= 426);
        // The name of an indicator role is its own number in decimal.
        QCOMPARE(model.roleNames().value(role), QByteArray::number(role));
        TIFieldSubscription *first = model.getSubscriptions()->value(QStringLiteral("EMA[Interval=5m{period=20}]"));
        QVERIFY(first);
        // The model is the parent, so subscriptions still present end with it.
        QCOMPARE(first->parent(), &model);
        QCOMPARE(first->fieldId(), role - 256);
        QCOMPARE(first->listingSet(), (QSet<ListingId>{ListingId(1), ListingId(2)}));

        // The same specification again: the same field and role; the entry
        // takes the new subscription and the old one ends.
        QPointer<TIFieldSubscription> replaced = first;
        QCOMPARE(model.createSubscription(QStringLiteral("EMA|interval=5m|period=20")), role);
        QCOMPARE(model.getSubscriptions()->size(), 1);
        // The old subscription ends through a deferred deletion, which needs this push as no event
        // loop is running.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(replaced.isNull());

        // Another title for an equal field: a column of its own, one role.
        QCOMPARE(model.createSubscription(QStringLiteral("EMA|interval=5m|period=20|color=red")), role);
        // The extra color changes the title and so makes a second entry, but not the field, so the
        // role is the same.
        QCOMPARE(model.getSubscriptions()->size(), 2);
        // A whole number reads "2.5" as 0: equal to devUP=0.
        const int bands = model.createSubscription(QStringLiteral("Bollinger Bands Upper|interval=Hourly|period=20|"
                                                                  "devUP=2.5|devDOWN=2|maTYPE=Sma"));
        // The x=1 gives this column a title of its own. The equal role shows that "2.5" was read
        // as 0.
        QCOMPARE(model.createSubscription(QStringLiteral("Bollinger Bands Upper|interval=Hourly|period=20|"
                                                         "devUP=0|devDOWN=2|maTYPE=Sma|x=1")),
                 bands);
        QVERIFY(bands != role);

        // Rows added later join every column.
        model.addListing(QStringLiteral("CCC"));
        for (TIFieldSubscription *subscription : *model.getSubscriptions())
            QVERIFY(subscription->listingSet().contains(ListingId(3)));

        model.removeSubscription(QStringLiteral("EMA[Interval=5m{period=20}]"));
        model.removeSubscription(QStringLiteral("EMA[Interval=5m{period=20}]"));
        // Four columns were created, two EMA and two bands. Removing the same title twice takes
        // away one of them, the second call finding nothing.
        QCOMPARE(model.getSubscriptions()->size(), 3);
    }

    // These specifications must yield no role and no column. The flag says whether the indicator
    // computation is installed in the store.
    void indicatorColumnsThatBuildNothing_data()
    {
        QTest::addColumn<QString>("specification");
        QTest::addColumn<bool>("hook");
        QTest::newRow("one item") << QStringLiteral("EMA") << true;
        QTest::newRow("unknown name") << QStringLiteral("RSI|interval=5m|period=14") << true;
        QTest::newRow("wrong case") << QStringLiteral("ema|interval=5m|period=14") << true;
        QTest::newRow("no computation installed") << QStringLiteral("EMA|interval=5m|period=14") << false;
        QTest::newRow("more bars than a field may keep") << QStringLiteral("EMA|interval=1m|period=5000") << true;
    }
    // A refused column returns 0, which is no field role, and leaves both the subscriptions and
    // the role names as they were.
    void indicatorColumnsThatBuildNothing()
    {
        QFETCH(QString, specification);
        QFETCH(bool, hook);
        IndicatorMarket market;
        if (!hook)
            market.store.setIndicatorHook(nullptr);
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(QStringLiteral("AAA"));
        // A specification of one item is refused without a warning, so none may be awaited for it:
        // an expected message that does not come fails the test.
        if (specification.contains(QLatin1Char('|')))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Indicator column|indicator field")));
        QCOMPARE(model.createSubscription(specification), 0);
        QVERIFY(model.getSubscriptions()->isEmpty());
        // The plain fields alone, 170 names. That fits with 426 as the lowest indicator role, 256
        // + 170.
        QCOMPARE(model.roleNames().size(), 170);
    }

    // An empty interval does not stop the column from being created; its cells merely have no
    // value and show a dash.
    void unrecognisedIntervalSubscribesWithoutValues()
    {
        IndicatorMarket market;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(QStringLiteral("AAA"));
        const int role = model.createSubscription(QStringLiteral("EMA|"));
        QVERIFY(role >= 426);
        QCOMPARE(model.data(model.index(0, 0), role), QVariant(QStringLiteral("-")));
    }

    // A column may be created before there are rows. Its listing set starts empty and is filled
    // when the rows are read from a saved text.
    void emptyTableSubscribesAnEmptySet()
    {
        IndicatorMarket market;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.createSubscription(QStringLiteral("SMA|interval=1m|period=5"));
        QVERIFY(model.getSubscriptions()->first()->listingSet().isEmpty());
        model.deserialize(QStringLiteral("T|1*AAA|2*BBB"));
        QCOMPARE(model.getSubscriptions()->first()->listingSet().size(), 2);
    }

    // --- Clearing and day switching ------------------------------------------

    void clearingAnEmptyTableEndsItsColumns()
    {
        IndicatorMarket market;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.createSubscription(QStringLiteral("SMA|interval=1m|period=5"));
        QPointer<TIFieldSubscription> subscription = model.getSubscriptions()->first();
        QSignalSpy removed(&model, &QAbstractItemModel::rowsAboutToBeRemoved);
        QSignalSpy counts(&model, &LiveDataModel::rowCountChanged);
        model.clearLiveDataModel();
        // Qt's removal signals need a valid row range, and an empty table has none, so clearing it
        // must stay silent while its columns still go.
        QCOMPARE(removed.count(), 0);
        QCOMPARE(counts.count(), 0);
        QVERIFY(model.getSubscriptions()->isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(subscription.isNull());
    }

    // Records the signals of three kinds in one list, because their order matters: the removal is
    // announced once for the whole range, the row count is reported once per row, and rowsRemoved
    // comes last.
    void clearingThreeRows()
    {
        QStringList events; // outlives the model, whose destruction is announced too
        IndicatorMarket market;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.addListing(QStringLiteral("AAA BBB CCC"));
        model.createSubscription(QStringLiteral("SMA|interval=1m|period=5"));
        connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [&events](const QModelIndex &, int first, int last) {
                    events << QStringLiteral("about %1-%2").arg(first).arg(last);
                });
        connect(&model, &LiveDataModel::rowCountChanged, this, [&events] { events << QStringLiteral("count"); });
        connect(&model, &QAbstractItemModel::rowsRemoved, this, [&events] { events << QStringLiteral("removed"); });
        model.clearLiveDataModel();
        QCOMPARE(events, (QStringList{QStringLiteral("about 0-2"), QStringLiteral("count"), QStringLiteral("count"),
                                      QStringLiteral("count"), QStringLiteral("removed")}));
        QVERIFY(model.getSubscriptions()->isEmpty());
        RecordedBoxes recorded;
        model.addListing(QStringLiteral("AAA"));
        // The listing can be added again, so clearing also emptied the record of which listings
        // are present.
        QCOMPARE(model.rowCount(), 1);
    }

    // The counterpart of the full clearing: the columns stay, their listing sets still hold both
    // listings, and rowCountChanged is not emitted.
    void clearingRowsOnlyKeepsTheColumns()
    {
        IndicatorMarket market;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(QStringLiteral("AAA BBB"));
        model.createSubscription(QStringLiteral("SMA|interval=1m|period=5"));
        QSignalSpy counts(&model, &LiveDataModel::rowCountChanged);
        model.clearLiveDataModelNoSubscriptions();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(counts.count(), 0);
        QCOMPARE(model.getSubscriptions()->size(), 1);
        QCOMPARE(model.getSubscriptions()->first()->listingSet().size(), 2);
    }

    // Switching to the previous day takes the model off the batches and empties its cells;
    // switching back puts it on again. The shared helper is used for this, so its pending values
    // are cleared along the way and at the end.
    void switchDayTwice()
    {
        Market market;
        market.add(1, QStringLiteral("AAA"), {{F::eLast, 12.0f}});
        market.add(1, QStringLiteral("AAA"), {{F::eLast, 9.0f}}, ListingDatastore::PreviousDay);
        LiveDataModel model(QStringLiteral("T"), &market.store);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.addListing(QStringLiteral("AAA"));
        LiveDataHelper *helper = LiveDataModel::dataHelper();
        QCOMPARE(model.getValue(0, key(F::eLast)), QVariant(QStringLiteral("b12.00")));
        QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
        QSignalSpy aboutLayouts(&model, &QAbstractItemModel::layoutAboutToBeChanged);

        // The pending batch is applied before the switch.
        helper->getChangedValues() = batch(1, {{F::eLast, 13.0f}});
        model.switchDay();
        QCOMPARE(model.getSelectedDay(), ListingDatastore::PreviousDay);
        QCOMPARE(layouts.count(), 1);
        QCOMPARE(aboutLayouts.count(), 1);
        // The batch with 13 was pending at the switch and must not show in the previous day's
        // price.
        QCOMPARE(model.getValue(0, key(F::eLast)), QVariant(QStringLiteral("b9.00")));
        // A batch delivered while the previous day is shown must leave the table alone, as it
        // carries today's values.
        emit helper->refreshValues(batch(1, {{F::eLast, 14.0f}}));
        QCOMPARE(model.getValue(0, key(F::eLast)), QVariant(QStringLiteral("b9.00")));

        helper->getChangedValues().clear();
        model.switchDay();
        QCOMPARE(model.getSelectedDay(), ListingDatastore::Today);
        QCOMPARE(layouts.count(), 2);
        // Built anew from the store, which still holds 12, with the letter of a first read;
        // neither 13 nor 14 went into the store.
        QCOMPARE(model.getValue(0, key(F::eLast)), QVariant(QStringLiteral("b12.00")));
        // Connected once again: one batch, one change of the row.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        emit helper->refreshValues(batch(1, {{F::eLast, 14.0f}}));
        // Had switching back connected the model a second time, the same batch would be applied
        // twice and could be counted here.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model.getValue(0, key(F::eLast)), QVariant(QStringLiteral("g14.00")));
        helper->getChangedValues().clear();
    }

    // --- View operations -----------------------------------------------------

    void rowColours_data()
    {
        // Odd rows take the colour as it is and even rows a changed one, which stripes the table.
        QTest::addColumn<int>("row");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("odd") << 1 << QColor(100, 50, 20) << QColor(100, 50, 20);
        QTest::newRow("even") << 0 << QColor(100, 50, 20) << QColor(100, 50, 20).lighter(150);
        // White cannot become lighter, so an even row darkens it slightly to keep the stripes
        // visible.
        QTest::newRow("white darkens") << 2 << QColor(Qt::white) << QColor(Qt::white).darker(105);
        // lighter() multiplies the brightness, and black has none, so it comes out the same.
        QTest::newRow("black stays") << 0 << QColor(Qt::black) << QColor(Qt::black);
    }
    void rowColours()
    {
        QFETCH(int, row);
        QFETCH(QColor, colour);
        QFETCH(QColor, expected);
        Market market;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        QCOMPARE(model.getRowColor(row, colour), expected);
    }

    // The model passes such requests on through the global event object, so the spies watch that
    // and not the model.
    void openingAListing()
    {
        Market market;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        QSignalSpy full(GlobalEvents::instance(), &GlobalEvents::globalEventCreateFullView);
        QSignalSpy linked(GlobalEvents::instance(), &GlobalEvents::globalEventOpenView);
        model.createFullView(QStringLiteral("AAA"));
        model.openView(QStringLiteral("BBB"), QStringLiteral("red"));
        QCOMPARE(full.count(), 1);
        QCOMPARE(full.at(0).at(0).toString(), QStringLiteral("AAA"));
        QCOMPARE(linked.at(0).at(0).toString(), QStringLiteral("BBB"));
        QCOMPARE(linked.at(0).at(1).toString(), QStringLiteral("red"));
    }

    void smallViewServices()
    {
        Market market;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        // -1 says that no height has been saved yet.
        QCOMPARE(model.getSavedHeight(), -1);
        model.saveHeight(240);
        QCOMPARE(model.getSavedHeight(), 240);
        QVERIFY(model.sortingColumnChanged(QStringLiteral("419")));
        QVERIFY(!model.sortingColumnChanged(QStringLiteral("258")));
        QSignalSpy saved(&model, &LiveDataModel::saveFilterResultWidgetState);
        // Called by name, as code without the C++ type would do; the call returns false if the
        // method is not known to the meta-object system.
        QVERIFY(QMetaObject::invokeMethod(&model, "filterResultPropertyChanged"));
        QCOMPARE(saved.count(), 1);
        model.setItemCursor(QStringLiteral("SplitHCursor"));
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::SplitHCursor);
        // The wrongly cased name must not leave a cursor of its own behind: Qt stacks override
        // cursors, and after ArrowCursor the stack has to be empty.
        model.setItemCursor(QStringLiteral("splithcursor"));
        model.setItemCursor(QStringLiteral("ArrowCursor"));
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // Runs one table through adding, sorting, inserting, a batch, removing, day switching and
    // clearing while the tester watches for broken signals or indexes at each step.
    void modelTesterThroughLiveChanges()
    {
        Market market;
        for (int i = 1; i <= 6; ++i)
            market.add(i, QStringLiteral("S%1").arg(i), {{F::eLast, float(i)}, {F::ePercChange, float(3 - i)}});
        LiveDataModel model(QStringLiteral("T"), &market.store);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.addListing(QStringLiteral("S3 S1 S5"));
        model.sortModel(key(F::ePercChange), 1);
        // These rows enter a table already sorted by percentage, so they go in between the present
        // ones and not at the end.
        model.addListing(QStringLiteral("S2 S6 S4"));
        LiveDataHelper::ChangedValues values;
        // Turns both rankings round: S1 had the highest percentage and the lowest price, and now
        // has the lowest percentage and the highest price.
        for (int i = 1; i <= 6; ++i)
            values.insert(ListingId(i), {{F::ePercChange, float(i)}, {F::eLast, float(10 - i)}});
        model.commitDataChanges(values);
        model.sortModel(key(F::eLast), 0);
        // Prices are now 10 - i, so in ascending order the rows run from S6 to S1, and row 2 is S4
        // with 6.
        model.removeRow(2);
        model.switchDay();
        model.switchDay();
        model.clearLiveDataModel();
        QCOMPARE(model.rowCount(), 0);
    }
};

// Supplies main() with an application object and runs the slots. The class with Q_OBJECT is
// defined in this source and not in a header, so the generated meta-object code has to be included
// after it.
QTEST_MAIN(TestLiveDataModel)
#include "tst_livedatamodel.moc"
