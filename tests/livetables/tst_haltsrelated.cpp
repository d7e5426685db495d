/*
 * Runs the halts table and the related stocks table against small in-memory markets and checks
 * rows, order, alerts, signals and stored text. A test fills a Market, builds a model on its
 * store, changes the store and then announces the changed fields itself, since writing to the
 * store alone does not move rows. The halts model follows those announcements, while the related
 * model picks its rows anew when a listing, a switch, the day or a reset asks for it. Settings and
 * the profile are shared by the whole run, so the halts settings are cleared before each test.
 * Expected values come from literals or from an independent walk over the store.
 */
#include "livetablefixture.h"
#include "../common/localzone.h"

#include <haltssrmodel.h>
#include <profile.h>
#include <relatedstocksmodel.h>
#include <settings.h>
#include <timezone.h>
#include <uiconstants.h>
#include <utilities.h>

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QTimeZone>

#include <ctime>
#include <memory>

using namespace LiveTableFixture;

namespace {

const QString kEmail = QStringLiteral("trader@example.com");

// An epoch instant at a New York wall time.
qint64 newYorkMs(const QDate &date, const QTime &time)
{
    // The wall time is read in the New York zone, with the daylight-saving offset of that date, so
    // the result does not depend on the machine's own zone. 09:45:03 on a January day gives the
    // instant 14:45:03 UTC.
    return QDateTime(date, time, QTimeZone(QByteArrayLiteral("America/New_York"))).toMSecsSinceEpoch();
}

// The store announces a change the way its change timer does.
void announce(ListingDatastore &store, int id, const QList<int> &fields)
{
    // Values are read from the store at this moment and in the order of the fields, so both lists
    // match by position. Write the new values to the store before calling this, or the batch
    // carries the old ones.
    QList<QVariant> values;
    for (int field : fields)
        values << store.getValue(ListingId(id), field);
    // The tests look at rows and alerts straight after this returns, without running an event
    // loop. They count on the model's handler running inside the emit, as a direct connection
    // does.
    emit store.valuesChanged(ListingId(id), fields, values);
}

// Puts the profile's user name first, so the profile has to be set up before a key is built. The
// suffix "height" gives the user name followed by "/haltSSRModel/height".
QString settingsKey(const QString &suffix)
{
    return Profile::instance()->getProfileUsername() + QStringLiteral("/haltSSRModel/") + suffix;
}

// The keys that one save writes together, whatever their values. "columnWidths" stays off the list
// because it is written only when some column has a width of its own, so a check that it exists
// would fail for a plain model.
const QStringList kSettingSuffixes = {QStringLiteral("height"),        QStringLiteral("showAlerts"),
                                      QStringLiteral("detached"),      QStringLiteral("defaultFields"),
                                      QStringLiteral("sortingColumn"), QStringLiteral("sortingOrder")};

// Takes the halts table back to its defaults. The widths and the date format are removed by name:
// the first is not among the common suffixes, and the second is not stored under the profile's
// prefix.
void clearHaltSettings()
{
    Settings settings(Utilities::getMainSettingsFilePath());
    for (const QString &suffix : kSettingSuffixes)
        settings.remove(settingsKey(suffix));
    settings.remove(settingsKey(QStringLiteral("columnWidths")));
    settings.remove(DAY_TIME_FORMAT_KEY);
}

// Turns the variants into plain ints so that QCOMPARE can compare and print them. An entry that
// cannot be converted becomes 0, which in a width list is the same as no width set.
QList<int> intsOf(const QVariantList &list)
{
    QList<int> ints;
    for (const QVariant &value : list)
        ints << value.toInt();
    return ints;
}

QStringList symbolColumn(const QAbstractItemModel &model)
{
    return symbolsOf(model);
}

// The related rows as a walk over every listing of the shown day gives them,
// in the walk's order: those whose sector and industry of today (and
// sub-industry, when asked) are the tab listing's, the tab listing left out.
// By listing id, in row order.
QStringList walkedRelated(const ListingDatastore &store, const ListingId &tab, bool useSubIndustry, int day)
{
    // Reads the text of today even when the walk goes over the previous day. A listing known only
    // to the previous day therefore yields empty texts here.
    const auto today = [&store](const ListingId &listing, int field) {
        return store.getValue(listing, field, ListingDatastore::Today).toString();
    };
    QStringList rows;
    for (auto it = store.begin(day); it != store.end(day); ++it) {
        const ListingId listing = it.key();
        // The comparison is exact: "software" differs from "Software", and two empty texts are
        // equal. The tab listing need not belong to the walked day, because its texts are looked
        // up by id.
        if (listing != tab && today(listing, F::eSectorName) == today(tab, F::eSectorName)
            && today(listing, F::eIndustry) == today(tab, F::eIndustry)
            && (!useSubIndustry || today(listing, F::eSubIndustry) == today(tab, F::eSubIndustry)))
            rows << QString::number(listing.toInt());
    }
    return rows;
}

// Gives the ids in the same text form and order as walkedRelated, so the two lists can be compared
// directly, without sorting, and joined into a failure message.
QStringList rowListings(const LiveDataModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows << QString::number(model.getItems(row)->getListingId().toInt());
    return rows;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data feeds
// rows to the test of the same name. Tests build their own market and model, so what can leak
// between them is the settings file, the profile and the time zone setup. The market is declared
// before the model in each test because the model holds a pointer to its store and has to be
// destroyed first.
class TestHaltsRelated : public QObject
{
    Q_OBJECT
private:
    // Halts: AAA halted, BBB under SSR, CCC and DDD neither.
    std::unique_ptr<Market> haltMarket()
    {
        auto market = std::make_unique<Market>();
        market->add(1, QStringLiteral("AAA"),
                    {{F::eHalted, 1}, {F::eHaltTime, m_haltTime}, {F::eLast, 10.0f}, {F::eVolume, 1000}});
        // The afternoon time makes the two date formats differ visibly: 14:05:59 against 02:05:59
        // PM. AAA's morning time shows the AM side.
        market->add(2, QStringLiteral("BBB"), {{F::eSSR, 1}, {F::eSSRTime, m_ssrTime}, {F::eLast, 20.0f}});
        market->add(3, QStringLiteral("CCC"), {{F::eLast, 30.0f}});
        market->add(4, QStringLiteral("DDD"), {{F::eLast, 40.0f}});
        return market;
    }

    // Today in New York, so the market-time offset of now applies.
    const QDate m_day = QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone(QByteArrayLiteral("America/New_York"))).date();
    // Members are initialised in the order of declaration, so m_day has to stay above the two
    // times that are computed from it.
    const qint64 m_haltTime = newYorkMs(m_day, QTime(9, 45, 3));
    const qint64 m_ssrTime = newYorkMs(m_day, QTime(14, 5, 59));

    // Related: sector "Tech", industry "Software"; sub-industries differ.
    std::unique_ptr<Market> relatedMarket()
    {
        auto market = std::make_unique<Market>();
        const auto texts = [](const char *sector, const char *industry, const char *sub) {
            return FieldValueMap{{F::eSectorName, QString::fromLatin1(sector)},
                                 {F::eIndustry, QString::fromLatin1(industry)},
                                 {F::eSubIndustry, QString::fromLatin1(sub)}};
        };
        // SOFT is the usual tab listing. APPS shares all three texts with it, INFR and SYST differ
        // in the sub-industry alone, CHIP in the industry and BANK in the sector, so a dropped
        // condition shows up as an extra row.
        market->add(1, QStringLiteral("SOFT"), texts("Tech", "Software", "Apps"));
        market->add(2, QStringLiteral("APPS"), texts("Tech", "Software", "Apps"));
        market->add(3, QStringLiteral("INFR"), texts("Tech", "Software", "Infrastructure"));
        market->add(4, QStringLiteral("SYST"), texts("Tech", "Software", "Systems"));
        market->add(5, QStringLiteral("CHIP"), texts("Tech", "Semiconductors", "Apps"));
        market->add(6, QStringLiteral("BANK"), texts("Finance", "Software", "Apps"));
        // Case counts: not the same industry.
        market->add(7, QStringLiteral("LOWR"), texts("Tech", "software", "Apps"));
        return market;
    }

    // Used where a test is about which rows are shown and not about their place, since unsorted
    // rows come in the order of the store's walk. It takes a copy, so the caller's list keeps its
    // order.
    static QStringList sorted(QStringList list)
    {
        list.sort();
        return list;
    }

private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        // Makes the C library read the zone from the environment before TimeZone::init runs and
        // before a model formats its first time.
        tzset();
        TimeZone::init();
        SimpleListingFieldEnum::fillFields();
        Profile::instance()->setEmail(kEmail);
        // QSignalSpy stores the alert's first argument as a QVariant, which needs the type
        // registered under the name used in the signal. Without it the id could not be read back
        // from a recorded alert.
        qRegisterMetaType<ListingId>("ListingId");
    }
    // Runs before each test function and again before each of its data rows, so a model built in
    // one row does not start from what the previous row saved.
    void init() { clearHaltSettings(); }

    // --- Halts -------------------------------------------------------------------

    void haltsStartWithTodaysHaltedAndRestricted()
    {
        auto market = haltMarket();
        HaltSSRModel model(&market->store, nullptr);
        QCOMPARE(model.title(), QStringLiteral("HaltSSR"));
        QVERIFY(model.predefined());
        QCOMPARE(sorted(symbolColumn(model)), QStringList({QStringLiteral("AAA"), QStringLiteral("BBB")}));
        const QHash<int, QByteArray> names = model.roleNames();
        // Two more than the 170 names of the related stocks table; this table brings the columns
        // 501 and 502 with it.
        QCOMPARE(names.size(), 172);
        QCOMPARE(names.value(501), QByteArrayLiteral("501"));
        QCOMPARE(names.value(425), QByteArrayLiteral("425"));
        // 426 lies just past the last ordinary role. The readers of column texts give it for a
        // name they do not know, so it has to stay without a role name of its own.
        QVERIFY(!names.contains(426));
        QCOMPARE(model.getDefaultColumns(), QStringList({"501", "502", "419", "258", "416"}));
        QCOMPARE(model.getAddedColumnRoles(), QStringList({"501", "502"}));
        QCOMPARE(model.getAddedColumnNames(), QStringList({"Time", "Event"}));
        // Out of range rows read as nothing.
        QVERIFY(!model.data(model.index(0, 0).sibling(5, 0), 502).isValid());
    }

    void batchWithoutFlagsChangesNothing()
    {
        auto market = haltMarket();
        HaltSSRModel model(&market->store, nullptr);
        QSignalSpy alerts(&model, &HaltSSRModel::alert);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        // CCC is halted and AAA resumed in the store, but the batches carry
        // only the volume: the flags are not looked at.
        market->set(3, {{F::eHalted, 1}, {F::eVolume, 500}});
        market->set(1, {{F::eHalted, 0}, {F::eVolume, 2000}});
        announce(market->store, 3, {F::eVolume});
        announce(market->store, 1, {F::eVolume, F::eLast});
        // The count alone would not tell: CCC coming in and AAA going out would also leave two
        // rows. The insert and remove spies below rule out such an exchange.
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(alerts.count(), 0);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(removed.count(), 0);
    }

    // The same steps are run for both states. The fields travel as plain ints, which a data column
    // can hold without registering the enum, and are cast back to F::Type when written to the
    // store.
    void entersAndLeavesWithTheirTexts_data()
    {
        QTest::addColumn<int>("flag");
        QTest::addColumn<int>("timeField");
        QTest::addColumn<QString>("entered");
        QTest::addColumn<QString>("event");
        QTest::newRow("halt") << int(F::eHalted) << int(F::eHaltTime) << QStringLiteral("CCC is halted")
                              << QStringLiteral("Halt");
        QTest::newRow("ssr") << int(F::eSSR) << int(F::eSSRTime) << QStringLiteral("CCC is under SSR")
                             << QStringLiteral("SSR");
    }
    void entersAndLeavesWithTheirTexts()
    {
        QFETCH(int, flag);
        QFETCH(int, timeField);
        QFETCH(QString, entered);
        QFETCH(QString, event);
        auto market = haltMarket();
        HaltSSRModel model(&market->store, nullptr);
        // Listens to the model's signals and checks its structure at each change. An insert or
        // removal announced with wrong rows fails the test here, even if the final row count is
        // right.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy alerts(&model, &HaltSSRModel::alert);

        // The second round shows that leaving forgets the listing completely, so it can enter
        // again with a new alert. Alerts add up over the rounds: 1 after entering and 2 after
        // leaving, then 3 and 4.
        for (int round = 0; round < 2; ++round) {
            market->set(3, {{F::Type(flag), 1}, {F::Type(timeField), m_haltTime}});
            announce(market->store, 3, {flag, timeField});
            QCOMPARE(model.rowCount(), 3);
            QCOMPARE(alerts.count(), 2 * round + 1);
            QCOMPARE(alerts.last().at(0).value<ListingId>(), ListingId(3));
            QCOMPARE(alerts.last().at(1).toString(), entered);
            // The place of a new row is not part of this test, so the row is looked up by symbol
            // instead of being taken as the last one.
            const int row = symbolColumn(model).indexOf(QStringLiteral("CCC"));
            QVERIFY(row >= 0);
            QCOMPARE(model.data(model.index(row, 0), 502).toString(), event);

            // Another flag batch while shown changes nothing.
            announce(market->store, 3, {flag});
            QCOMPARE(model.rowCount(), 3);
            QCOMPARE(alerts.count(), 2 * round + 1);

            // The time field keeps its old value in the store. The row has to go because the flag
            // is 0, whatever time is left behind.
            market->set(3, {{F::Type(flag), 0}});
            announce(market->store, 3, {flag});
            QCOMPARE(model.rowCount(), 2);
            QVERIFY(!symbolColumn(model).contains(QStringLiteral("CCC")));
            QCOMPARE(alerts.count(), 2 * round + 2);
            QCOMPARE(alerts.last().at(1).toString(), QStringLiteral("CCC is not halted/under SSR anymore"));
        }
        // A listing that never was shown and is in neither state: nothing.
        announce(market->store, 4, {F::eHalted, F::eSSR});
        QCOMPARE(model.rowCount(), 2);
        // Still the four alerts of the two rounds: leaving is announced for a listing that had a
        // row, not for each flag batch that finds neither state.
        QCOMPARE(alerts.count(), 4);
    }

    void clearedRowsDoNotKeepAListingOut()
    {
        auto market = haltMarket();
        HaltSSRModel model(&market->store, nullptr);
        QSignalSpy alerts(&model, &HaltSSRModel::alert);
        // The table emptied another way than by the store's changes.
        model.clearLiveDataModel();
        QCOMPARE(model.rowCount(), 0);
        // Leaving finds no row: nothing to remove, nothing announced.
        market->set(1, {{F::eHalted, 0}});
        announce(market->store, 1, {F::eHalted});
        QCOMPARE(alerts.count(), 0);
        // Halted again, it is listed and announced again.
        market->set(1, {{F::eHalted, 1}});
        announce(market->store, 1, {F::eHalted});
        // BBB is still restricted in the store but stays away, as no batch has named it since the
        // table was emptied. A flag batch brings back its own listing and does not rebuild the
        // table.
        QCOMPARE(symbolColumn(model), QStringList({QStringLiteral("AAA")}));
        QCOMPARE(alerts.count(), 1);
        QCOMPARE(alerts.at(0).at(1).toString(), QStringLiteral("AAA is halted"));
    }

    void haltedAndRestrictedAtOnceReadsAsHalt()
    {
        auto market = haltMarket();
        HaltSSRModel model(&market->store, nullptr);
        QSignalSpy alerts(&model, &HaltSSRModel::alert);
        market->set(3, {{F::eHalted, 1}, {F::eSSR, 1}, {F::eHaltTime, m_haltTime}, {F::eSSRTime, m_ssrTime}});
        // The restriction is named first on purpose. The halt has to win by rule and not by its
        // place in the batch, and the two flags together give a single alert.
        announce(market->store, 3, {F::eSSR, F::eHalted});
        QCOMPARE(alerts.count(), 1);
        QCOMPARE(alerts.at(0).at(1).toString(), QStringLiteral("CCC is halted"));
        QCOMPARE(model.getItemEvent(ListingId(3)), QStringLiteral("Halt"));
        // The time has to go with the event shown: 09:45:03 is the halt's time, while 14:05:59
        // would mean that the restriction's field was read.
        QCOMPARE(model.getItemTime(ListingId(3)).time(), QTime(9, 45, 3));
        QCOMPARE(model.getItemTime(ListingId(3)).date(), m_day);
    }

    void haltedToRestrictedStaysWithoutAlert()
    {
        auto market = haltMarket();
        HaltSSRModel model(&market->store, nullptr);
        QSignalSpy alerts(&model, &HaltSSRModel::alert);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        market->set(1, {{F::eHalted, 0}, {F::eSSR, 1}, {F::eSSRTime, m_ssrTime}});
        // Both flags are in the store before the batch goes out, so the model sees a listing that
        // still belongs in the table. Announcing the cleared halt before the restriction was
        // written would take the row out and raise alerts.
        announce(market->store, 1, {F::eHalted, F::eSSR});
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(alerts.count(), 0);
        QCOMPARE(removed.count(), 0);
        const int row = symbolColumn(model).indexOf(QStringLiteral("AAA"));
        QCOMPARE(model.data(model.index(row, 0), 502).toString(), QStringLiteral("SSR"));
        QCOMPARE(model.getItemTime(ListingId(1)).time(), QTime(14, 5, 59));
        // Neither: the epoch, moved to New York.
        QCOMPARE(model.getItemEvent(ListingId(4)), QStringLiteral("-"));
        QCOMPARE(model.getItemTime(ListingId(4)),
                 QDateTime::fromMSecsSinceEpoch(0).addSecs(TimeZone::getOffset()));
        // Id 99 was not added to the market. It has to read like a listing in neither state
        // instead of failing.
        QCOMPARE(model.getItemEvent(ListingId(99)), QStringLiteral("-"));
    }

    void alertsOffStillListsAndUnlists()
    {
        auto market = haltMarket();
        HaltSSRModel model(&market->store, nullptr);
        QSignalSpy alerts(&model, &HaltSSRModel::alert);
        // Turns off the announcement alone; rows must keep following the store, or the table would
        // be out of date once alerts are on again.
        model.setShowAlerts(false);
        market->set(3, {{F::eSSR, 1}});
        announce(market->store, 3, {F::eSSR});
        QCOMPARE(model.rowCount(), 3);
        market->set(1, {{F::eHalted, 0}});
        announce(market->store, 1, {F::eHalted});
        QCOMPARE(sorted(symbolColumn(model)), QStringList({QStringLiteral("BBB"), QStringLiteral("CCC")}));
        QCOMPARE(alerts.count(), 0);
        model.setShowAlerts(true);
        market->set(3, {{F::eSSR, 0}});
        announce(market->store, 3, {F::eSSR});
        // One alert, for CCC leaving now. Its silent arrival and AAA's silent departure are not
        // made up for when alerts come back on.
        QCOMPARE(alerts.count(), 1);
    }

    void timeColumnFollowsTheDateFormat()
    {
        auto market = haltMarket();
        HaltSSRModel model(&market->store, nullptr);
        // Looks the row up on each call, so the check does not depend on where the listing stands.
        // Role 501 is the time column as the user sees it, already formatted.
        const auto timeOf = [&model](const QString &symbol) {
            const int row = symbolColumn(model).indexOf(symbol);
            return model.data(model.index(row, 0), 501).toString();
        };
        const QString monthFirst = m_day.toString(QStringLiteral("MM/dd/yyyy"));
        const QString dayFirst = m_day.toString(QStringLiteral("dd/MM/yyyy"));
        QCOMPARE(timeOf(QStringLiteral("AAA")), monthFirst + QStringLiteral(" 09:45:03 AM"));
        // The month-first format uses a 12-hour clock with a marker, so 14:05:59 reads 02:05:59
        // PM. It is also the format used when nothing is stored.
        QCOMPARE(timeOf(QStringLiteral("BBB")), monthFirst + QStringLiteral(" 02:05:59 PM"));

        Settings(Utilities::getMainSettingsFilePath()).setValue(DAY_TIME_FORMAT_KEY, EU_DATE_TIME_FORMAT);
        // The setting alone changes nothing until the window says so.
        QCOMPARE(timeOf(QStringLiteral("BBB")), monthFirst + QStringLiteral(" 02:05:59 PM"));
        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
        // This is the call that makes the model read the setting again. It announces one layout
        // change, on which a view fetches the visible texts anew.
        model.dayTimeFormatChanged();
        QCOMPARE(layout.count(), 1);
        QCOMPARE(timeOf(QStringLiteral("AAA")), dayFirst + QStringLiteral(" 09:45:03"));
        QCOMPARE(timeOf(QStringLiteral("BBB")), dayFirst + QStringLiteral(" 14:05:59"));

        // Only the exact text is day first.
        Settings(Utilities::getMainSettingsFilePath()).setValue(DAY_TIME_FORMAT_KEY, EU_DATE_TIME_FORMAT.trimmed());
        model.dayTimeFormatChanged();
        // A stored text that does not match falls back to month first. The model was day first
        // just before, so this also shows that the last good format is not kept.
        QCOMPARE(timeOf(QStringLiteral("AAA")), monthFirst + QStringLiteral(" 09:45:03 AM"));
    }

    // A short-sale restriction runs into the next day: Monday's list shows
    // Friday's, with the New York time it began at, also across a
    // daylight-saving change in either zone.
    void restrictionFromAnEarlierDayKeepsItsNewYorkTime_data()
    {
        LocalZone::addClockChangeRows();
    }
    void restrictionFromAnEarlierDayKeepsItsNewYorkTime()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, today);
        QFETCH(QDate, earlierDay);
        // A failing QCOMPARE returns from the function at once, so the format is removed by a
        // guard instead of by a last line that might not be reached.
        const auto keepFormat = qScopeGuard([] { Settings(Utilities::getMainSettingsFilePath()).remove(DAY_TIME_FORMAT_KEY); });
        Settings(Utilities::getMainSettingsFilePath()).setValue(DAY_TIME_FORMAT_KEY, EU_DATE_TIME_FORMAT);
        // It has a name so that it lives until the test returns; an unnamed object would be
        // destroyed at the end of this statement, before the model is built.
        const LocalZone local(zone, LocalZone::newYork(today, QTime(10, 0)));
        Market market;
        market.add(1, QStringLiteral("AAA"),
                   {{F::eSSR, 1}, {F::eSSRTime, newYorkMs(earlierDay, QTime(15, 30, 59))}, {F::eLast, 20.0f}});
        HaltSSRModel model(&market.store, nullptr);
        QCOMPARE(model.rowCount(), 1);
        // The offset has to be that of the earlier day. If New York went to summer time in
        // between, today's offset would turn 15:30:59 into 16:30:59.
        QCOMPARE(model.data(model.index(0, 0), HaltSSRModel::TIME_ROLE).toString(),
                 earlierDay.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" 15:30:59"));
    }

    void previousDayRowsWithTodaysFlags()
    {
        Market market;
        // In both days' sets: halted today.
        market.add(1, QStringLiteral("BOTH"), {{F::eHalted, 1}});
        market.add(1, QStringLiteral("BOTH"), {}, ListingDatastore::PreviousDay);
        // Only today's set, restricted.
        market.add(2, QStringLiteral("TDAY"), {{F::eSSR, 1}});
        // Halted yesterday only: today's flag counts.
        market.add(3, QStringLiteral("OLDH"), {});
        market.add(3, QStringLiteral("OLDH"), {{F::eHalted, 1}}, ListingDatastore::PreviousDay);
        // Only yesterday's set: reads as neither.
        market.add(4, QStringLiteral("GONE"), {{F::eHalted, 1}}, ListingDatastore::PreviousDay);

        HaltSSRModel model(&market.store, nullptr);
        QCOMPARE(sorted(symbolColumn(model)), QStringList({QStringLiteral("BOTH"), QStringLiteral("TDAY")}));
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.switchDay();
        QCOMPARE(model.getSelectedDay(), ListingDatastore::PreviousDay);
        QCOMPARE(reset.count(), 1);
        // A listing is shown when it belongs to the selected day and today's flags are set. BOTH
        // meets both conditions, TDAY is not in the previous day's set, and OLDH and GONE have no
        // flag today.
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.getItems(0)->getListingId(), ListingId(1));
        model.switchDay();
        QCOMPARE(model.rowCount(), 2);
    }

    // The index points into the current column roles, and the role found there becomes the sort
    // key. When it leads to no usable role, the key is 419, the symbol.
    void sortColumnSetsTheKey_data()
    {
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("key");
        const QStringList defaults = {"501", "502", "419", "258", "416"};
        QTest::newRow("none") << defaults << -1 << QStringLiteral("419");
        QTest::newRow("time") << defaults << 0 << QStringLiteral("501");
        QTest::newRow("event") << defaults << 1 << QStringLiteral("502");
        QTest::newRow("last") << defaults << 3 << QStringLiteral("258");
        // Five columns have the indexes 0 to 4, so 5 is the first one out of range.
        QTest::newRow("past the end") << defaults << 5 << QStringLiteral("419");
        QTest::newRow("unknown role") << QStringList({"426", "501"}) << 0 << QStringLiteral("419");
        QTest::newRow("not a number") << QStringList({"Last"}) << 0 << QStringLiteral("419");
    }
    void sortColumnSetsTheKey()
    {
        QFETCH(QStringList, columns);
        QFETCH(int, index);
        QFETCH(QString, key);
        auto market = haltMarket();
        HaltSSRModel model(&market->store, nullptr);
        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
        model.setColumnRoles(columns);
        model.setSortColumn(index);
        // The index is kept as given even when no column answers to it; the fallback concerns the
        // key alone.
        QCOMPARE(model.getSortColumn(), index);
        QCOMPARE(model.sortingColumnKey(), key);
        // Choosing a column does not move rows. The order changes when sortModel is called, so the
        // index and key can be set first without a visible jump.
        QCOMPARE(layout.count(), 0);
    }

    void sortsByTimeAndEvent()
    {
        Market market;
        const QDate day = m_day;
        market.add(1, QStringLiteral("MIDH"), {{F::eHalted, 1}, {F::eHaltTime, newYorkMs(day, QTime(11, 0))}});
        market.add(2, QStringLiteral("LATS"), {{F::eSSR, 1}, {F::eSSRTime, newYorkMs(day, QTime(15, 0))}});
        market.add(3, QStringLiteral("ERLH"), {{F::eHalted, 1}, {F::eHaltTime, newYorkMs(day, QTime(9, 31))}});
        market.add(4, QStringLiteral("NEWS"), {});
        HaltSSRModel model(&market.store, nullptr);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

        model.sortModel(QStringLiteral("501"), 0);
        // Rows of both kinds are ordered by the time of their own event: the halts at 9:31 and
        // 11:00, then the restriction at 15:00. The listings were added in another order, so the
        // result cannot come from the store by chance.
        QCOMPARE(symbolColumn(model), QStringList({"ERLH", "MIDH", "LATS"}));
        model.sortModel(QStringLiteral("501"), 1);
        QCOMPARE(symbolColumn(model), QStringList({"LATS", "MIDH", "ERLH"}));
        model.sortModel(QStringLiteral("502"), 1);
        // Events sort by their text, and "SSR" comes after "Halt". The two halts are equal under
        // this key and may stand either way, so the test checks nothing but the end where the
        // restriction has to be.
        QCOMPARE(symbolColumn(model).first(), QStringLiteral("LATS"));
        model.sortModel(QStringLiteral("502"), 0);
        QCOMPARE(symbolColumn(model).last(), QStringLiteral("LATS"));
        // Other keys are every table's sort.
        model.sortModel(QStringLiteral("419"), 0);
        QCOMPARE(symbolColumn(model), QStringList({"ERLH", "LATS", "MIDH"}));

        // A new row takes its place under the sort, announced as a layout
        // change that moves the persistent indexes with their rows.
        model.sortModel(QStringLiteral("501"), 0);
        QPersistentModelIndex last(model.index(2, 0));
        QPersistentModelIndex first(model.index(0, 0));
        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
        market.set(4, {{F::eSSR, 1}, {F::eSSRTime, newYorkMs(day, QTime(9, 30))}});
        // The batch names the flag but not the time. The row still lands in the right place
        // because the time is taken from the store, where it was written together with the flag.
        announce(market.store, 4, {F::eSSR});
        // NEWS began at 9:30, one minute before ERLH, so it goes to the top and pushes the others
        // down: ERLH from row 0 to 1, LATS from row 2 to 3. The persistent indexes have to follow
        // these moves.
        QCOMPARE(symbolColumn(model), QStringList({"NEWS", "ERLH", "MIDH", "LATS"}));
        QCOMPARE(layout.count(), 1);
        QCOMPARE(first.row(), 1);
        QCOMPARE(last.row(), 3);
        // The symbol's data has one character in front of the symbol itself, which mid(1) drops
        // before comparing.
        QCOMPARE(model.data(last, role(F::eSymbol)).toString().mid(1), QStringLiteral("LATS"));
        // Removing keeps the others' places and the row index.
        market.set(3, {{F::eHalted, 0}});
        announce(market.store, 3, {F::eHalted});
        QCOMPARE(symbolColumn(model), QStringList({"NEWS", "MIDH", "LATS"}));
        // ERLH stood in row 1, above LATS, so the removal moves LATS from row 3 to row 2 and its
        // persistent index with it.
        QCOMPARE(last.row(), 2);
    }

    void settingsRoundTrip()
    {
        auto market = haltMarket();
        {
            // The inner block destroys this model before the file is read, so the second model
            // below can get its state from nowhere but the settings.
            HaltSSRModel model(&market->store, nullptr);
            // Nothing stored: the defaults.
            QCOMPARE(model.getSavedHeight(), -1);
            QVERIFY(model.showAlerts());
            QVERIFY(!model.detached());
            QVERIFY(model.getColumnRoles().isEmpty());
            QCOMPARE(model.getSortColumn(), -1);
            QCOMPARE(model.getSortOrder(), -1);

            model.setColumnRoles(model.getDefaultColumns());
            // The table's own columns are written by their numbers 501 and 502, the others by
            // their display names.
            QCOMPARE(model.columnsText(), QStringLiteral("501|502|Symbol|Last|Volume"));
            model.setColumnRoles({"501", "419", "9999"});
            model.setSortColumn(1);
            model.setSortOrder(1);
            // Not stored until a save.
            QVERIFY(!Settings(Utilities::getMainSettingsFilePath()).contains(settingsKey("sortingColumn")));
            // The setters of the two switches save the whole state at once. That is how the sort
            // column and order set above reach the file without a call to save.
            model.setDetached(true);
            model.saveHeight(333);
            model.setShowAlerts(false);
        }
        const Settings settings(Utilities::getMainSettingsFilePath());
        // The unknown role 9999 adds no name, but the separator after Symbol is still written.
        // Empty parts are skipped on reading, so the text comes back as two columns.
        QCOMPARE(settings.value(settingsKey(QStringLiteral("defaultFields"))).toString(), QStringLiteral("501|Symbol|"));
        QCOMPARE(settings.value(settingsKey(QStringLiteral("height"))).toInt(), 333);

        HaltSSRModel again(&market->store, nullptr);
        QCOMPARE(again.getColumnRoles(), QStringList({"501", "419"}));
        QCOMPARE(again.getSavedHeight(), 333);
        QVERIFY(!again.showAlerts());
        QVERIFY(again.detached());
        QCOMPARE(again.getSortColumn(), 1);
        QCOMPARE(again.getSortOrder(), 1);
    }

    // The widths the user gave the columns are kept beside the columns, one
    // per column the column text keeps; nothing is written while every
    // column has the view's width, and a stale entry goes with the next save.
    void haltsColumnWidthsRoundTrip_data()
    {
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<QVariantList>("widths");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QStringList>("rolesRead");
        QTest::addColumn<QList<int>>("widthsRead");
        // A 0 stands for a column that keeps the view's width. It is written as soon as another
        // column has a width, because the entries are matched to the columns by position.
        QTest::newRow("sized") << QStringList{"501", "419", "258"} << QVariantList{150, 0, 90} << "150|0|90"
                               << QStringList{"501", "419", "258"} << QList<int>{150, 0, 90};
        // The width 77 belongs to the dropped column and has to go with it. If it stayed, Symbol
        // would come back with 77 instead of 60.
        QTest::newRow("an unknown column goes with its width")
            << QStringList{"501", "9999", "419"} << QVariantList{120, 77, 60} << "120|60" << QStringList{"501", "419"}
            << QList<int>{120, 60};
        QTest::newRow("none sized") << QStringList{"501", "502"} << QVariantList{0, 0} << QString()
                                    << QStringList{"501", "502"} << QList<int>{};
        // Once the unknown column is dropped, the one width left is 0, which counts as no widths
        // at all, so no key is written.
        QTest::newRow("only the unknown column sized")
            << QStringList{"9999", "419"} << QVariantList{80, 0} << QString() << QStringList{"419"} << QList<int>{};
    }
    void haltsColumnWidthsRoundTrip()
    {
        QFETCH(QStringList, roles);
        QFETCH(QVariantList, widths);
        QFETCH(QString, written);
        QFETCH(QStringList, rolesRead);
        QFETCH(QList<int>, widthsRead);
        auto market = haltMarket();
        const QString key = settingsKey(QStringLiteral("columnWidths"));
        // What an earlier save left.
        Settings(Utilities::getMainSettingsFilePath()).setValue(key, QStringLiteral("1|2|3"));
        {
            HaltSSRModel model(&market->store, nullptr);
            // The stored widths are read although no columns are stored yet. The extra parentheses
            // keep the commas inside the braces from splitting the macro's arguments.
            QCOMPARE(intsOf(model.getColumnWidths()), (QList<int>{1, 2, 3}));
            model.setColumnRoles(roles);
            model.setColumnWidths(widths);
            model.save();
        }
        const Settings settings(Utilities::getMainSettingsFilePath());
        // Looks at the key itself and not just its text: a missing key and an empty one both read
        // as an empty string, but the old "1|2|3" has to be removed and not blanked.
        QCOMPARE(settings.contains(key), !written.isEmpty());
        QCOMPARE(settings.value(key).toString(), written);
        HaltSSRModel again(&market->store, nullptr);
        QCOMPARE(again.getColumnRoles(), rolesRead);
        QCOMPARE(intsOf(again.getColumnWidths()), widthsRead);
    }

    void columnTextReads_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("roles");
        QTest::newRow("defaults") << QStringLiteral("501|502|Symbol|Last|Volume")
                                  << QStringList({"501", "502", "419", "258", "416"});
        QTest::newRow("empty parts") << QStringLiteral("|Symbol||502|") << QStringList({"419", "502"});
        // Empty parts vanish, but an unknown name keeps its place as 426, so the columns after it
        // do not shift.
        QTest::newRow("unknown name") << QStringLiteral("Nonsense|Last") << QStringList({"426", "258"});
        // 419 is the symbol's role, yet as text it is not accepted: ordinary columns are known by
        // name, and a number is read as a column for 501 and 502.
        QTest::newRow("small number") << QStringLiteral("419") << QStringList({"426"});
        QTest::newRow("empty") << QString() << QStringList();
    }
    void columnTextReads()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, roles);
        QCOMPARE(HaltSSRModel::columnRolesOf(text), roles);
    }

    void everyWriteOfTheSwitchesSaves()
    {
        auto market = haltMarket();
        HaltSSRModel model(&market->store, nullptr);
        QSignalSpy alertsChanged(&model, &HaltSSRModel::showAlertsChanged);
        QSignalSpy detachedChanged(&model, &HaltSSRModel::detachedChanged);
        // Alerts are on already. The setter still signals and saves, so a first write with the
        // default value puts the complete set of keys into the file.
        model.setShowAlerts(true);
        QCOMPARE(alertsChanged.count(), 1);
        {
            const Settings settings(Utilities::getMainSettingsFilePath());
            for (const QString &suffix : kSettingSuffixes)
                QVERIFY2(settings.contains(settingsKey(suffix)), qPrintable(suffix));
        }
        // The keys written by the first setter have to go, or the loop below would pass even if
        // setDetached saved nothing.
        clearHaltSettings();
        model.setDetached(false);
        QCOMPARE(detachedChanged.count(), 1);
        const Settings settings(Utilities::getMainSettingsFilePath());
        for (const QString &suffix : kSettingSuffixes)
            QVERIFY2(settings.contains(settingsKey(suffix)), qPrintable(suffix));
    }

    // --- Related stocks ----------------------------------------------------------

    void relatedAreTheOthersOfSectorAndIndustry()
    {
        auto market = relatedMarket();
        RelatedStocksModel model(&market->store, nullptr);
        QCOMPARE(model.title(), QStringLiteral("RelatedStocks"));
        QVERIFY(model.predefined());
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.roleNames().size(), 170);
        QSignalSpy sector(&model, &RelatedStocksModel::sectorChanged);
        // Takes the three texts of the listing from the store, then fills the table from them.
        // Until then the table is empty, as no listing has been chosen.
        model.setLIsting(ListingId(1));
        QCOMPARE(sector.count(), 1);
        QCOMPARE(model.sector(), QStringLiteral("Tech"));
        QCOMPARE(model.industry(), QStringLiteral("Software"));
        QCOMPARE(model.subIndustry(), QStringLiteral("Apps"));
        QCOMPARE(sorted(symbolColumn(model)), QStringList({"APPS", "INFR", "SYST"}));
    }

    void subIndustryNarrowsAndANewListingWidens()
    {
        auto market = relatedMarket();
        RelatedStocksModel model(&market->store, nullptr);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setLIsting(ListingId(1));
        QSignalSpy changed(&model, &RelatedStocksModel::useSubIndustryChanged);
        // Refills the table at once. Of the three relatives, APPS alone shares the sub-industry
        // "Apps" with SOFT.
        model.setUseSubIndustry(true);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(symbolColumn(model), QStringList({"APPS"}));
        // It is the same listing again, yet the call still has an effect: it switches the
        // sub-industry filter off and brings the wider set back. Code that wants the filter has to
        // turn it on after choosing the listing.
        model.setLIsting(ListingId(1));
        QVERIFY(!model.useSubIndustry());
        QCOMPARE(sorted(symbolColumn(model)), QStringList({"APPS", "INFR", "SYST"}));
        // Another listing: its own relatives.
        model.setLIsting(ListingId(4));
        // SYST is now the tab listing and drops out, while SOFT, hidden until now, becomes an
        // ordinary relative.
        QCOMPARE(sorted(symbolColumn(model)), QStringList({"APPS", "INFR", "SOFT"}));
    }

    void assignedTextsWaitForTheNextRebuild()
    {
        auto market = relatedMarket();
        RelatedStocksModel model(&market->store, nullptr);
        model.setLIsting(ListingId(1));
        QSignalSpy sector(&model, &RelatedStocksModel::sectorChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // Stores the text and signals, nothing more. The three rows of "Tech" stay until something
        // refills the table.
        model.setSector(QStringLiteral("Finance"));
        QCOMPARE(sector.count(), 1);
        QCOMPARE(model.sector(), QStringLiteral("Finance"));
        QCOMPARE(reset.count(), 0);
        QCOMPARE(model.rowCount(), 3);
        // The switch is off already; it is written again because that refills the table. The rows
        // now follow the assigned "Finance" with the industry "Software", and BANK is the one
        // listing that has both.
        model.setUseSubIndustry(false);
        QCOMPARE(symbolColumn(model), QStringList({"BANK"}));
        // Rows change only at a rebuild: a listing's new texts wait too.
        market->set(5, {{F::eSectorName, QStringLiteral("Finance")}, {F::eIndustry, QStringLiteral("Software")}});
        QCOMPARE(model.rowCount(), 1);
        model.resetModel();
        // The reset keeps the assigned sector and does not read the tab listing's "Tech" again.
        // CHIP joins because its new texts are now looked at.
        QCOMPARE(sorted(symbolColumn(model)), QStringList({"BANK", "CHIP"}));
    }

    // Rows and their order are those of a walk over every listing, for every
    // listing of a small market, before and after listings come in (the
    // store's table grows, and its walk's order with it) and change their
    // industry by snapshot and live.
    void relatedRowsAreTheWalksRows_data()
    {
        QTest::addColumn<bool>("useSubIndustry");
        QTest::addColumn<int>("day");
        QTest::newRow("today") << false << int(ListingDatastore::Today);
        QTest::newRow("today, same sub-industry") << true << int(ListingDatastore::Today);
        QTest::newRow("previous day") << false << int(ListingDatastore::PreviousDay);
    }

    void relatedRowsAreTheWalksRows()
    {
        QFETCH(bool, useSubIndustry);
        QFETCH(int, day);
        // The empty sector is there on purpose: listings without one have to find each other just
        // as those with a text do.
        const QStringList sectors = {QStringLiteral("Tech"), QStringLiteral("Finance"), QString()};
        const QStringList industries = {QStringLiteral("Software"), QStringLiteral("Banks")};
        const QStringList subIndustries = {QStringLiteral("Apps"), QStringLiteral("Systems")};
        Market market;
        const auto addListings = [&](int first, int last) {
            for (int id = first; id <= last; ++id) {
                // The indexes mix the texts so that groups overlap. Id 4 gives Finance, Banks,
                // Apps; id 10 has the same sector and industry but Systems; id 16 repeats all
                // three. So 10 and 16 are relatives of 4, and 16 alone remains with the
                // sub-industry.
                market.add(id, QStringLiteral("S%1").arg(id),
                           {{F::eSectorName, sectors.at(id % 3)},
                            {F::eIndustry, industries.at(id / 3 % 2)},
                            {F::eSubIndustry, subIndustries.at(id / 6 % 2)}});
                // Every third listing traded the day before too.
                if (id % 3 == 1)
                    market.add(id, QStringLiteral("S%1").arg(id), {}, ListingDatastore::PreviousDay);
            }
        };
        addListings(1, 20);
        // Listings of the day before only: they read empty texts today.
        market.add(500, QStringLiteral("OLDA"), {}, ListingDatastore::PreviousDay);
        // Ids with id % 3 == 2 have an empty sector as well, but their industry has a text, so
        // these two may not turn up as their relatives.
        market.add(501, QStringLiteral("OLDB"), {}, ListingDatastore::PreviousDay);

        RelatedStocksModel model(&market.store, nullptr);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        if (day == ListingDatastore::PreviousDay)
            model.switchDay();
        QCOMPARE(int(model.getSelectedDay()), day);
        const auto compareEveryListing = [&](int last) {
            for (int id = 1; id <= last; ++id) {
                model.setLIsting(ListingId(id));
                // Choosing a listing switches the filter off, so it has to be turned on again for
                // each id and after setLIsting.
                if (useSubIndustry)
                    model.setUseSubIndustry(true);
                const QStringList walked = walkedRelated(market.store, ListingId(id), useSubIndustry, day);
                // QVERIFY2 returns from the lambda and not from the test, so the test function
                // asks currentTestFailed after a call that more steps follow. The message carries
                // both lists, as the position of a difference matters here.
                QVERIFY2(rowListings(model) == walked,
                         qPrintable(QStringLiteral("listing %1: rows %2, walk %3")
                                        .arg(id)
                                        .arg(rowListings(model).join(QLatin1Char(',')), walked.join(QLatin1Char(',')))));
            }
        };
        compareEveryListing(20);
        if (QTest::currentTestFailed())
            return;

        // Enough newcomers that the table grows.
        addListings(21, 90);
        // Starts again at id 1, so that the older listings have to find the newcomers too, in the
        // order the walk has after the table has grown.
        compareEveryListing(90);
        if (QTest::currentTestFailed())
            return;

        // One listing changes its industry by snapshot, another live.
        market.set(4, {{F::eIndustry, QStringLiteral("Software")}});
        // Id 2 moves from Software and Apps to Banks and Systems. A live write may land after the
        // call has returned, so the industry is polled until it arrives, and the comparison starts
        // after that.
        market.store.setLiveValues(
            {{F::eIndustry, QStringLiteral("Banks")}, {F::eSubIndustry, QStringLiteral("Systems")}}, ListingId(2), 0);
        // Both texts are written under one hold of the record's lock.
        QTRY_COMPARE(market.store.getValue(ListingId(2), F::eIndustry).toString(), QStringLiteral("Banks"));
        QCOMPARE(market.store.getValue(ListingId(2), F::eSubIndustry).toString(), QStringLiteral("Systems"));
        compareEveryListing(90);
    }

    void nullListingIsEmpty()
    {
        Market market;
        // A listing without texts and one without any: empty texts match,
        // but a null listing shows nothing at all.
        market.add(1, QStringLiteral("NOTX"));
        market.add(2, QStringLiteral("NOTY"));
        RelatedStocksModel model(&market.store, nullptr);
        model.setLIsting(ListingId());
        QCOMPARE(model.rowCount(), 0);
        model.setSector(QString());
        // This refills the table while all three texts are empty and so match both listings. The
        // table has to stay empty because the null listing is checked apart from the texts.
        model.setUseSubIndustry(true);
        QCOMPARE(model.rowCount(), 0);
        model.setLIsting(ListingId(1));
        // With a real listing, empty texts match like others do: NOTY is a relative of NOTX.
        QCOMPARE(symbolColumn(model), QStringList({"NOTY"}));
    }

    void relatedPreviousDayRowsWithTodaysTexts()
    {
        auto market = relatedMarket();
        // Yesterday's set: APPS, plus a listing only yesterday; texts of
        // yesterday do not count.
        market->add(2, QStringLiteral("APPS"), {{F::eSectorName, QStringLiteral("Other")}}, ListingDatastore::PreviousDay);
        market->add(3, QStringLiteral("INFR"), {}, ListingDatastore::PreviousDay);
        market->add(8, QStringLiteral("OLDY"),
                    {{F::eSectorName, QStringLiteral("Tech")}, {F::eIndustry, QStringLiteral("Software")}},
                    ListingDatastore::PreviousDay);
        RelatedStocksModel model(&market->store, nullptr);
        model.setLIsting(ListingId(1));
        model.switchDay();
        // Switching the day keeps the tab listing, although SOFT itself is not in yesterday's set.
        // SYST is missing because it was not added for that day.
        QCOMPARE(sorted(symbolColumn(model)), QStringList({"APPS", "INFR"}));
    }

    // The text is the column names joined by "|", then the sort column and the sort order, each
    // after a "*". The last column of this table holds what the model writes back, which differs
    // from what it read when a name is unknown.
    void relatedTextRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<int>("sortColumn");
        QTest::addColumn<int>("sortOrder");
        QTest::addColumn<QString>("written");
        QTest::newRow("two") << QStringLiteral("Symbol|Last*1*0") << QStringList({"419", "258"}) << 1 << 0
                             << QStringLiteral("Symbol|Last*1*0");
        QTest::newRow("number") << QStringLiteral("419*0*0") << QStringList({"426"}) << 0 << 0
                                << QStringLiteral("*0*0");
        // The sort column "x" is not a number and reads as 0. An unknown column adds neither a
        // name nor a separator, so the text written starts directly with "Last".
        QTest::newRow("unknown first") << QStringLiteral("Bogus|Last*x*3*9") << QStringList({"426", "258"}) << 0
                                       << 3 << QStringLiteral("Last*0*3");
        // The separator belongs to the known column in front of another one, so it stays when that
        // next column is unknown. The sort column 2 is past the two columns and is still kept.
        QTest::newRow("unknown last") << QStringLiteral("Last|Bogus*2*1") << QStringList({"258", "426"}) << 2
                                      << 1 << QStringLiteral("Last|*2*1");
        QTest::newRow("no columns") << QStringLiteral("*-1*-1") << QStringList() << -1 << -1
                                    << QStringLiteral("*-1*-1");
    }
    void relatedTextRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, roles);
        QFETCH(int, sortColumn);
        QFETCH(int, sortOrder);
        QFETCH(QString, written);
        auto market = relatedMarket();
        RelatedStocksModel model(&market->store, nullptr);
        model.setLIsting(ListingId(1));
        const QString key = model.sortingColumnKey();
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.deserialize(text);
        QCOMPARE(model.getColumnRoles(), roles);
        QCOMPARE(model.getSortColumn(), sortColumn);
        QCOMPARE(model.getSortOrder(), sortOrder);
        // Reading the text fills in the columns and sort settings but leaves the active sort key
        // alone, and no reset is sent, so the rows shown do not change.
        QCOMPARE(model.sortingColumnKey(), key);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(model.serialize(), written);
    }

    // The widths follow the sort order as a part of their own, one per
    // column written; a text without them reads as none, and a model whose
    // columns keep the view's widths writes the text as before.
    void relatedColumnWidthsRoundTrip_data()
    {
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<QVariantList>("widths");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QList<int>>("widthsRead");
        // The fourth part lists the widths by position: 0 for Symbol, which keeps the view's
        // width, and 140 for Last.
        QTest::newRow("sized") << QStringList{"419", "258"} << QVariantList{0, 140} << "Symbol|Last*1*0*0|140"
                               << QList<int>{0, 140};
        QTest::newRow("an unknown column goes with its width")
            << QStringList{"419", "9999", "258"} << QVariantList{70, 300, 95} << "Symbol|Last*1*0*70|95"
            << QList<int>{70, 95};
        QTest::newRow("none sized") << QStringList{"419", "258"} << QVariantList{0, 0} << "Symbol|Last*1*0"
                                    << QList<int>{};
    }
    void relatedColumnWidthsRoundTrip()
    {
        QFETCH(QStringList, roles);
        QFETCH(QVariantList, widths);
        QFETCH(QString, written);
        QFETCH(QList<int>, widthsRead);
        auto market = relatedMarket();
        RelatedStocksModel model(&market->store, nullptr);
        model.setColumnRoles(roles);
        model.setColumnWidths(widths);
        model.setSortColumn(1);
        model.setSortOrder(0);
        QCOMPARE(model.serialize(), written);
        RelatedStocksModel again(&market->store, nullptr);
        // Widths set beforehand make the "none sized" row meaningful: reading a text without
        // widths has to clear the 500s and not leave them in place.
        again.setColumnWidths({500, 500});
        again.deserialize(written);
        QCOMPARE(again.getColumnRoles(), (QStringList{"419", "258"}));
        QCOMPARE(intsOf(again.getColumnWidths()), widthsRead);
        QCOMPARE(again.serialize(), written);
    }

    void relatedDefaultsAndUnreadableTexts()
    {
        auto market = relatedMarket();
        RelatedStocksModel model(&market->store, nullptr);
        QCOMPARE(model.serialize(), QStringLiteral("*-1*-1"));
        QCOMPARE(model.getDefaultColumns(), QStringList({"419", "420", "258", "259", "260", "413", "416", "415"}));
        QCOMPARE(model.getAddedColumnNames(),
                 QStringList({"Symbol", "Company Name", "Last", "Net Change", "% Chg", "Market Capitalization",
                              "Volume", "Float"}));
        model.setColumnRoles(model.getDefaultColumns());
        model.setSortColumn(2);
        model.setSortOrder(1);
        QCOMPARE(model.sortingColumnKey(), QStringLiteral("258"));
        const QString state = model.serialize();
        QCOMPARE(state, QStringLiteral("Symbol|Company Name|Last|Net Change|% Chg|Market Capitalization|Volume|Float*2*1"));
        // These texts have fewer than the three parts that columns, sort column and sort order
        // need. They are refused as a whole: "Symbol*1" may not change the columns and then stop.
        for (const QString &text : {QString(), QStringLiteral("Symbol|Last"), QStringLiteral("Symbol*1")}) {
            model.deserialize(text);
            QCOMPARE(model.serialize(), state);
        }
        // The sort column only stored when out of range.
        model.setSortColumn(8);
        // Eight columns end at index 7. The index 8 is kept, but the key stays at 258 from the
        // earlier valid choice.
        QCOMPARE(model.getSortColumn(), 8);
        QCOMPARE(model.sortingColumnKey(), QStringLiteral("258"));
    }
};

// Supplies main with an application object and runs the slots. The include after it is needed
// because a class with Q_OBJECT defined in a .cpp file gets its moc output compiled in from there.
QTEST_MAIN(TestHaltsRelated)
#include "tst_haltsrelated.moc"
