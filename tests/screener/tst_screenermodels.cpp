// The screener's small models: the secondary filter's texts and the filter
// log with its proxy.
#include "../core/serialmessagehandler.h"
#include "../common/localzone.h"
#include "../common/qmlwarningcheck.h"

#include <filterbuildermodel.h>
#include <filterlogitem.h>
#include <filterlogmodel.h>
#include <filterlogproxysortfiltermodel.h>
#include <listingdatastore.h>
#include <secondaryfilterdata.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <timezone.h>
#include <utilities.h>

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QGuiApplication>
#include <QMetaProperty>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <ctime>

#include <filterlist.h>

using F = SimpleListingFieldEnum;

namespace {

// The 27 properties in their table order.
QStringList propertyNames()
{
    // Starting at propertyOffset() skips what QObject itself declares, such as objectName, so the
    // list holds just the properties SecondaryFilterData adds, in declaration order.
    QStringList names;
    const QMetaObject &meta = SecondaryFilterData::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        names << QString::fromLatin1(meta.property(i).name());
    return names;
}

// Writes through the meta-object, so the name must match a declared property: setProperty returns
// false for an undeclared one and a misspelt name fails here. QVERIFY in a helper leaves only the
// helper; the calling test is marked failed but runs on.
void setText(SecondaryFilterData &data, const QString &property, const QString &text)
{
    QVERIFY(data.setProperty(qPrintable(property), text));
}

// An unknown name does not fail here as it does in setText. It gives an invalid QVariant, which
// reads as an empty string, so a check against an empty text can't catch a misspelt name.
QString text(const SecondaryFilterData &data, const QString &property)
{
    return data.property(qPrintable(property)).toString();
}

// Counts every notify signal of the object.
struct AllSignals
{
    // A QSignalSpy is a QObject and can't be copied, hence the pointers. Entry i belongs to the
    // property at propertyOffset() + i; fired() relies on that to turn a position back into a
    // name, so the two loops must keep the same start and order.
    QList<std::shared_ptr<QSignalSpy>> spies;
    explicit AllSignals(SecondaryFilterData *data)
    {
        const QMetaObject &meta = SecondaryFilterData::staticMetaObject;
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
            spies << std::make_shared<QSignalSpy>(data, meta.property(i).notifySignal());
    }
    // Counts emissions, not properties: one signal sent twice adds 2. Comparing this with the size
    // of fired() tells "each once" apart from "some twice, some not at all".
    int total() const
    {
        int sum = 0;
        for (const auto &spy : spies)
            sum += spy->count();
        return sum;
    }
    QStringList fired() const
    {
        QStringList names;
        const QMetaObject &meta = SecondaryFilterData::staticMetaObject;
        for (int i = 0; i < spies.size(); ++i) {
            if (spies.at(i)->count() > 0)
                names << QString::fromLatin1(meta.property(meta.propertyOffset() + i).name());
        }
        return names;
    }
};

// The day-count properties start with a text of their own where the others start empty, so the
// tests look names up here to pick the expected text.
const QStringList kDays{QStringLiteral("smaDays"), QStringLiteral("advDays"), QStringLiteral("adrDays")};
// The float bounds are left out of the stored defaults: saving, loading and the factory reset all
// pass them by. That is why the tests below count 25 where there are 27 properties.
const QStringList kFloat{QStringLiteral("floatFrom"), QStringLiteral("floatTo")};

// A New York wall time today as epoch milliseconds.
qint64 newYorkMs(const QTime &time)
{
    // The date is fixed, so results do not depend on the day the test runs. On 5 March 2024 New
    // York is still on standard time, five hours behind UTC: 09:31:05.250 there is 14:31:05.250
    // UTC.
    return QDateTime(QDate(2024, 3, 5), time, QTimeZone(QByteArrayLiteral("America/New_York"))).toMSecsSinceEpoch();
}

// Three listings with ids 1 to 3. The log model is given a pointer to the store, so each test
// declares its LogMarket before the log; locals are destroyed in reverse order and the store then
// outlives the model. Two symbols share the start AAP, which the filter tests use to match some
// rows and not others.
struct LogMarket
{
    ListingDatastore store;
    LogMarket()
    {
        add(1, QStringLiteral("AAPL"), QTime(9, 31, 5, 250), 12.5f, 1000);
        // The volume is above 2147483647, the largest signed 32-bit number, so a narrowing to int
        // anywhere on the way to the log would show in rowValues.
        add(2, QStringLiteral("MSFT"), QTime(10, 0, 0), 300.25f, 3000000000LL);
        add(3, QStringLiteral("AAPX"), QTime(15, 59, 59), 1.0f, 5);
    }
    void add(int id, const QString &symbol, const QTime &time, float last, qint64 volume)
    {
        store.setValues({{F::eSymbol, symbol}, {F::eTime, newYorkMs(time)}, {F::eLast, last}, {F::eVolume, volume}},
                        ListingId(id), ListingDatastore::Today);
    }
};

QVariant roleOf(const QAbstractItemModel &model, int row, int role)
{
    return model.data(model.index(row, 0), role);
}

// Reads the rows in the order the model gives them at the moment, so on a proxy one comparison
// checks both which rows pass the filter and how they are sorted. Values are compared as text, so
// numbers appear as "1", "2".
QStringList column(const QAbstractItemModel &model, int role)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << roleOf(model, row, role).toString();
    return values;
}

} // namespace

// Qt Test runs the private slots in declaration order and feeds a slot from the one with the same
// name plus _data. What the slots share is the process: the settings file under m_home, which
// init() removes before each run, and static tables such as the fields and sectors. The temporary
// folder goes away with this object.
class TestScreenerModels : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;

private slots:
    // Runs once before the tests. If a check fails here, Qt Test runs none of the test functions,
    // so without a valid temporary folder no test goes on to write settings elsewhere.
    void initTestCase()
    {
        QmlWarningCheck::install();
        SerialMessageHandler::install();
        QVERIFY(m_home.isValid());
        // The main settings file goes to a folder of this test's own.
        qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
        // The C library reads the TZ environment variable here, before TimeZone::init() sets up
        // the program's own zone handling.
        tzset();
        TimeZone::init();
        SimpleListingFieldEnum::fillFields();
    }
    // Runs before each test function and again before each data row, so defaults saved by one test
    // can't leak into the next. missingKeysGiveFactoryTexts and the key count in
    // defaultsRoundTripAcrossObjects depend on this. When there is no file, remove() just returns
    // false.
    void init() { QFile::remove(Utilities::getMainSettingsFilePath()); }

    // --- Secondary filter ----------------------------------------------------

    void propertiesAndInitialTexts()
    {
        SecondaryFilterData data;
        const QStringList names = propertyNames();
        QCOMPARE(names.size(), 27);
        // Pins both position and spelling: the property names begin in lower case while their
        // notify signals begin with EPS, so neither can be derived from the other by the usual
        // naming pattern.
        QCOMPARE(names.mid(10, 2), (QStringList{"epsFrom", "epsTo"}));
        QVERIFY(SecondaryFilterData::staticMetaObject.indexOfSignal("EPSFromChanged()") >= 0);
        // The initial day text has a leading blank and two blanks inside. It differs from the "5
        // Days" that loading or resetting the defaults gives, so the two must not be mixed up in
        // expectations.
        for (const QString &name : names)
            QCOMPARE(text(data, name), kDays.contains(name) ? QStringLiteral(" 5  Days") : QString());
        QCOMPARE(data.createFilterString(), QStringLiteral(""));
        // The comparison above can't tell a null string from an empty one, since QString treats
        // them as equal; the result must be empty but not null.
        QVERIFY(!data.createFilterString().isNull());
    }

    // Each row maps property names to typed texts; properties not named keep their initial text.
    // The expected string joins one parenthesised condition per filled bound with AND: From gives
    // >=, To gives <=.
    void filterString_data()
    {
        QTest::addColumn<QVariantMap>("texts");
        QTest::addColumn<QString>("expected");
        QTest::newRow("price and volume") << QVariantMap{{"priceFrom", "1"}, {"volumeFrom", "100000"}}
                                          << "(Last >= 1) AND (Volume >= 100000)";
        // The day count goes in front of the field name without its unit: "5 Days" becomes 5,
        // giving "5 Simple Moving Average".
        QTest::newRow("sma") << QVariantMap{{"smaDays", "5 Days"}, {"smaFrom", "10"}}
                             << "(5 Simple Moving Average >= 10)";
        // No advDays is set, so the initial " 5  Days" is used. Its extra blanks must go as well,
        // or the name would not read "5 Day AVG Volume".
        QTest::newRow("adv initial days") << QVariantMap{{"advTo", "2000000"}} << "(5 Day AVG Volume <= 2000000)";
        QTest::newRow("adr both") << QVariantMap{{"adrDays", "5 Days"}, {"adrFrom", "0.5"}, {"adrTo", "3"}}
                                  << "(5 ADR >= 0.5) AND (5 ADR <= 3)";
        // The map hands the texts over sorted by key, floatFrom, percChgTo, priceTo, yet the
        // result starts with Last. The order of conditions is the filter's own and does not follow
        // the order of setting.
        QTest::newRow("output order") << QVariantMap{{"percChgTo", "5"}, {"priceTo", "20"}, {"floatFrom", "10"}}
                                      << "(Last <= 20) AND (Float >= 10) AND (% Chg <= 5)";
        // Each bound has a number of its own from 1 to 24, so a swapped pair or a wrong field
        // shows at once. The three day counts differ for the same reason. Signs are kept as typed:
        // "+8" stays "+8".
        QTest::newRow("every bound")
            << QVariantMap{{"priceFrom", "1"},   {"priceTo", "2"},     {"volumeFrom", "3"},  {"volumeTo", "4"},
                           {"floatFrom", "5"},   {"floatTo", "6"},     {"percChgFrom", "-7"}, {"percChgTo", "+8"},
                           {"tradesFrom", "9"},  {"tradesTo", "10"},   {"dVolumeFrom", "11"}, {"dVolumeTo", "12"},
                           {"dayRangeFrom", "13"}, {"dayRangeTo", "14"}, {"epsFrom", "15"},   {"epsTo", "16"},
                           {"peRatioFrom", "17"}, {"peRatioTo", "18"}, {"smaFrom", "19"},    {"smaTo", "20"},
                           {"advFrom", "21"},    {"advTo", "22"},      {"adrFrom", "23"},    {"adrTo", "24"},
                           {"smaDays", "10 Days"}, {"advDays", "20 Days"}, {"adrDays", "3 Days"}}
            << "(Last >= 1) AND (Last <= 2) AND (Volume >= 3) AND (Volume <= 4) AND (Float >= 5) AND (Float <= 6)"
               " AND (% Chg >= -7) AND (% Chg <= +8) AND (Trades >= 9) AND (Trades <= 10) AND ($Volume >= 11)"
               " AND ($Volume <= 12) AND (Range >= 13) AND (Range <= 14) AND (EPS >= 15) AND (EPS <= 16)"
               " AND (P/E Ratio >= 17) AND (P/E Ratio <= 18) AND (10 Simple Moving Average >= 19)"
               " AND (10 Simple Moving Average <= 20) AND (20 Day AVG Volume >= 21) AND (20 Day AVG Volume <= 22)"
               " AND (3 ADR >= 23) AND (3 ADR <= 24)";
        // A day count is no condition in itself. Without a From or To bound it adds nothing,
        // whatever its text, so even "x" does no harm.
        QTest::newRow("only day counts") << QVariantMap{{"smaDays", "7 Days"}, {"advDays", "x"}} << "";
        QTest::newRow("empty day count") << QVariantMap{{"smaDays", ""}, {"smaFrom", "10"}}
                                         << "( Simple Moving Average >= 10)";
        QTest::newRow("1 Day") << QVariantMap{{"advDays", "1 Day"}, {"advFrom", "10"}} << "(1Day Day AVG Volume >= 10)";
        QTest::newRow("trimmed bound") << QVariantMap{{"priceFrom", "  2.5 "}} << "(Last >= 2.5)";
        // Bounds that are not plain numbers are left out.
        QTest::newRow("letters") << QVariantMap{{"priceFrom", "abc"}, {"priceTo", "9"}} << "(Last <= 9)";
        QTest::newRow("grouped digits") << QVariantMap{{"volumeFrom", "1,000"}} << "";
        // A bound goes into the filter expression as text, so one that carries operators or
        // parentheses would change the expression's meaning. It is dropped whole rather than cut
        // down to its leading 0.
        QTest::newRow("injection") << QVariantMap{{"priceFrom", "0) OR (Last >= 0"}} << "";
        QTest::newRow("inner blank") << QVariantMap{{"priceFrom", "1 0"}} << "";
        // Trimming leaves an empty text, which counts as no bound.
        QTest::newRow("blanks only") << QVariantMap{{"priceFrom", "   "}} << "";
    }
    // Building the string must not write back into the object: for the "trimmed bound" row the
    // filter says 2.5 while priceFrom still reads "  2.5 " with its blanks.
    void filterString()
    {
        QFETCH(QVariantMap, texts);
        QFETCH(QString, expected);
        SecondaryFilterData data;
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            setText(data, it.key(), it.value().toString());
        QCOMPARE(data.createFilterString(), expected);
        // The typed texts stay as they were.
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            QCOMPARE(text(data, it.key()), it.value().toString());
    }

    // An empty text is valid because it means "no bound". Blanks around a number are accepted, as
    // createFilterString trims them. The exponent row matters because an ordinary conversion to
    // double would take "1e6"; here it is refused.
    void validBounds_data()
    {
        QTest::addColumn<QString>("bound");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("number") << "-1.25" << true;
        QTest::newRow("padded") << " 3 " << true;
        QTest::newRow("comma") << "1,000" << false;
        QTest::newRow("exponent") << "1e6" << false;
        QTest::newRow("parenthesis") << "1)" << false;
    }
    void validBounds()
    {
        QFETCH(QString, bound);
        QFETCH(bool, valid);
        QCOMPARE(SecondaryFilterData::isValidBound(bound), valid);
    }

    // The second call sets the same text and still notifies, so the count is 2. A setter with the
    // usual "return if unchanged" check would fail here.
    void settersAlwaysNotify()
    {
        SecondaryFilterData data;
        QSignalSpy changed(&data, &SecondaryFilterData::priceFromChanged);
        data.setPriceFrom(QStringLiteral("1"));
        data.setPriceFrom(QStringLiteral("1"));
        QCOMPARE(changed.count(), 2);
        QSignalSpy eps(&data, &SecondaryFilterData::EPSFromChanged);
        data.setEPSFrom(QStringLiteral("2"));
        QCOMPARE(eps.count(), 1);
        QCOMPARE(data.getEPSFrom(), QStringLiteral("2"));
    }

    void clearingSetsTheInitialTexts()
    {
        SecondaryFilterData data;
        for (const QString &name : propertyNames())
            setText(data, name, QStringLiteral("7"));
        // Stores the sevens before the spies exist, so nothing emitted up to here enters the
        // counts below.
        data.setDefaultValues();
        AllSignals signals_(&data);
        data.clearSecondaryFilterData();
        // The total and the number of distinct names are both 27, which together prove that each
        // property notified exactly once.
        QCOMPARE(signals_.total(), 27);
        QCOMPARE(signals_.fired().size(), 27);
        for (const QString &name : propertyNames())
            QCOMPARE(text(data, name), kDays.contains(name) ? QStringLiteral(" 5  Days") : QString());
        // The settings keep the stored texts.
        const Settings settings(Utilities::getMainSettingsFilePath());
        // Clearing resets the object's texts alone. The 7 saved before must still be in the file,
        // or clearing the fields would also lose the user's defaults.
        QCOMPARE(settings.value(QStringLiteral("secondaryFilter/priceFrom")).toString(), QStringLiteral("7"));
    }

    // Saves from one object and loads into another, so the values can only have come through the
    // settings file. The running number gives each property a different text, 1 to 27, so two keys
    // swapped between saving and loading would show.
    void defaultsRoundTripAcrossObjects()
    {
        SecondaryFilterData first;
        int n = 0;
        for (const QString &name : propertyNames())
            setText(first, name, QStringLiteral("%1").arg(++n));
        first.setDefaultValues();
        {
            const Settings settings(Utilities::getMainSettingsFilePath());
            QVERIFY(!settings.contains(QStringLiteral("secondaryFilter/floatFrom")));
            QVERIFY(!settings.contains(QStringLiteral("secondaryFilter/floatTo")));
            // 27 properties less the two float bounds. The count also catches a key written under
            // an unexpected name.
            QCOMPARE(settings.allKeys().size(), 25);
        }
        SecondaryFilterData second;
        // A marker set before loading, and before the spies: if loading touched the float bounds,
        // either this text or the signal count of 25 would change.
        second.setFloatFrom(QStringLiteral("keep"));
        AllSignals signals_(&second);
        second.setFieldValuesFromDefault();
        QCOMPARE(signals_.total(), 25);
        QVERIFY(!signals_.fired().contains(QStringLiteral("floatFrom")));
        for (const QString &name : propertyNames()) {
            if (!kFloat.contains(name))
                QCOMPARE(text(second, name), text(first, name));
        }
        QCOMPARE(second.getFloatFrom(), QStringLiteral("keep"));
        QCOMPARE(second.getFloatTo(), QString());
    }

    // init() has removed the settings file, so no key is found. Loading must then overwrite the
    // nines with the factory texts, not leave them, except in the float bounds, which loading does
    // not touch.
    void missingKeysGiveFactoryTexts()
    {
        SecondaryFilterData data;
        for (const QString &name : propertyNames())
            setText(data, name, QStringLiteral("9"));
        data.setFieldValuesFromDefault();
        for (const QString &name : propertyNames()) {
            const QString expected = kFloat.contains(name) ? QStringLiteral("9")
                : kDays.contains(name)                     ? QStringLiteral("5 Days")
                                                           : QString();
            QCOMPARE(text(data, name), expected);
        }
    }

    // Stores fours first, so the test shows the factory reset replacing saved values and not just
    // filling gaps. The reset writes both places, the settings and the object's texts, and sends
    // one signal per stored property, 25 in total.
    void factoryDefaults()
    {
        SecondaryFilterData data;
        for (const QString &name : propertyNames())
            setText(data, name, QStringLiteral("4"));
        data.setDefaultValues();
        AllSignals signals_(&data);
        data.setFactoryDefaultValues();
        QCOMPARE(signals_.total(), 25);
        const Settings settings(Utilities::getMainSettingsFilePath());
        for (const QString &name : propertyNames()) {
            if (kFloat.contains(name)) {
                QCOMPARE(text(data, name), QStringLiteral("4"));
                // The float bounds have no key in the settings, so for them only the unchanged
                // text is checked.
                continue;
            }
            const QString expected = kDays.contains(name) ? QStringLiteral("5 Days") : QString();
            QCOMPARE(settings.value(QStringLiteral("secondaryFilter/") + name).toString(), expected);
            QCOMPARE(text(data, name), expected);
        }
    }

    // --- Filter builder ----------------------------------------------------------

    void builderSlotsEditTheirRow()
    {
        FilterBuilderModel model;
        // The tester watches the model's signals and indexes through each change and reports a
        // breach of the item model rules, such as a row added without its begin and end calls, as
        // a failure of this test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.roleNames().size(), 10);
        // The roles run from 257 to 266, one above Qt::UserRole onwards. The numbers just outside,
        // 256 and 267, are checked further down to give nothing.
        QCOMPARE(model.roleNames().value(257), QByteArray("conditionName"));
        QCOMPARE(model.roleNames().value(266), QByteArray("conditionGroup"));

        // The property slot addresses the last row; without rows it does nothing.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.addFilterConditionProperty(QStringLiteral("interval"), QStringLiteral("5m"));
        QCOMPARE(changed.count(), 0);
        model.addFilterCondition(QStringLiteral("Last"));
        model.addFilterCondition(QStringLiteral("Relative Strength Index"));
        model.addFilterConditionProperty(QStringLiteral("period"), QStringLiteral("14"));
        QCOMPARE(model.conditionProperties(1), (QVariantMap{{"period", "14"}}));
        QVERIFY(model.conditionProperties(0).isEmpty());
        // Only the property call counts: adding a condition announces inserted rows, not changed
        // data, and the call on the empty model was ignored.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.last().at(0).toModelIndex().row(), 1);

        model.changeFilterConditionOperator(0, 4);
        model.changeFilterConditionValue(0, 12.5);
        model.changeFilterConditionCompareType(0, false);
        model.changeFilterNextOperation(0, 1);
        model.addComparativeAnalytic(0, QStringLiteral("Prev Close"));
        model.addComparativeAnalyticProperty(0, QStringLiteral("interval"), QStringLiteral("1d"));
        model.enableAnalyticByValueOf(0, true);
        model.changeAnalyticByValueOf(0, 5);
        model.changeAnalyticMultiplier(0, QStringLiteral("%"));
        model.changeAnalyticMoreLess(0, QStringLiteral("less"));
        model.changeAnalyticGroup(0, 3);
        // One signal from the property call before plus one for each of the eleven edits above, so
        // no edit is silent and none announces itself twice.
        QCOMPARE(changed.count(), 12);
        QCOMPARE(model.conditionOperator(0), 4);
        QCOMPARE(model.conditionValue(0), 12.5f);
        QCOMPARE(model.conditionCompareType(0), 0);
        QCOMPARE(model.conditionNextOperation(0), 1);
        QCOMPARE(model.conditionComparativeAnalytic(0), QStringLiteral("Prev Close"));
        QCOMPARE(model.comparativeAnalyticProperties(0), (QVariantMap{{"interval", "1d"}}));
        QVERIFY(model.byValueOfEnabled(0));
        QCOMPARE(model.byValueOf(0), 5.0f);
        QCOMPARE(model.multiplier(0), QStringLiteral("%"));
        QCOMPARE(model.moreLess(0), QStringLiteral("less"));
        QCOMPARE(model.group(0), 3);
        const QModelIndex row0 = model.index(0, 0);
        QCOMPARE(model.data(row0, FilterBuilderModel::ConditionNameRole).toString(), QStringLiteral("Last"));
        QCOMPARE(model.data(row0, FilterBuilderModel::ConditionOperatorRole).toInt(), 4);
        QCOMPARE(model.data(row0, FilterBuilderModel::ConditionMultiplierRole).toString(), QStringLiteral("%"));
        QCOMPARE(model.data(row0, FilterBuilderModel::ConditionMoreLessRole).toString(), QStringLiteral("less"));
        QCOMPARE(model.data(row0, FilterBuilderModel::ConditionGroupRole).toInt(), 3);
        model.clearAnalyticProperties(0);
        QVERIFY(model.comparativeAnalyticProperties(0).isEmpty());

        // Rows that are not in the model change nothing.
        changed.clear();
        // The model has two rows, so -1 and 2 are the nearest invalid numbers on either side.
        for (int row : {-1, 2}) {
            model.changeFilterConditionOperator(row, 1);
            model.changeAnalyticGroup(row, 1);
            model.clearAnalyticProperties(row);
            model.removeFilterCondition(row);
        }
        QCOMPARE(changed.count(), 0);
        QCOMPARE(model.rowCount(), 2);
        // Reading a row that does not exist gives what a freshly made item would give, so callers
        // get a plain default instead of an error.
        QCOMPARE(model.conditionOperator(7), FilterResultItem().getOperator());
        QCOMPARE(model.conditionComparativeAnalytic(-1), QString());
        for (int role : {256, 267})
            QVERIFY(!model.data(row0, role).isValid());
        QVERIFY(!model.data(model.index(0, 0).sibling(2, 0), 257).isValid());

        model.removeFilterCondition(0);
        // Removing row 0 moves the second condition up, so row numbers kept from before a removal
        // no longer point at the same condition.
        QCOMPARE(model.data(model.index(0, 0), 257).toString(), QStringLiteral("Relative Strength Index"));
    }

    void builderNumberTexts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("multiplier");
        QTest::addColumn<QString>("valueText");
        QTest::addColumn<QString>("byValueText");
        // The expected texts are made with the same default locale as the model's, so the test
        // passes whether the decimal sign is a point or a comma.
        const QLocale locale;
        const auto number = [&locale](double x, int decimals) { return locale.toString(x, 'f', decimals); };
        // The multiplier decides the decimals of the by-value amount: with "$" the 5 is shown with
        // two, with "%" or "times" with none.
        QTest::newRow("float field") << "Last" << 5.0 << "$" << number(5, 2) << number(5, 2);
        QTest::newRow("indicator") << "Relative Strength Index" << 70.0 << "%" << number(70, 2) << number(5, 0);
        // The condition's value shows two decimals when that is enough and four when it has more:
        // 70 gives 70.00 and 1.23456 is rounded to 1.2346.
        QTest::newRow("more decimals") << "Last" << 1.23456 << "times" << number(1.2346, 4) << number(5, 0);
    }
    void builderNumberTexts()
    {
        QFETCH(QString, name);
        QFETCH(double, value);
        QFETCH(QString, multiplier);
        QFETCH(QString, valueText);
        QFETCH(QString, byValueText);
        FilterBuilderModel model;
        model.addFilterCondition(name);
        model.changeFilterConditionValue(0, value);
        model.changeAnalyticByValueOf(0, 5);
        model.changeAnalyticMultiplier(0, multiplier);
        QCOMPARE(model.data(model.index(0, 0), FilterBuilderModel::ConditionValueRole).toString(), valueText);
        QCOMPARE(model.data(model.index(0, 0), FilterBuilderModel::ConditionByValueOfRole).toString(), byValueText);
    }

    void builderClearAndLoad()
    {
        // The sector list is static and must be filled before the model selects all sectors; the
        // two entries here are the 2 expected below.
        F::fillSectors({{0, QStringLiteral("Technology")}, {1, QStringLiteral("Finance")}});
        FilterBuilderModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(model.getMarkets().isEmpty());
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        // A new model has no market selected. clearFilters() is what selects all markets, sectors
        // and stock types, and on a model without conditions it must not announce removed rows.
        model.clearFilters();
        QCOMPARE(removed.count(), 0);
        QCOMPARE(model.getAllMarkets(), (QList<int>{F::NASDAQ, F::NYSE, F::AMEX, F::OTCBB, F::PINKSHEETS}));
        QCOMPARE(model.getMarkets().size(), 5);
        QCOMPARE(model.getSectors().size(), 2);
        QCOMPARE(model.getStockTypes().size(), 29);

        model.addFilterCondition(QStringLiteral("Last"));
        model.changeFilterConditionValue(0, 3);
        model.addFilterCondition(QStringLiteral("Volume"));
        model.addNews(QStringLiteral("News Count"), 1);
        model.removeMarket(F::NYSE);
        model.addWatchlist(QStringLiteral("Tech"));
        const QString xml = model.getFilterConditionXML();

        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        FilterBuilderModel other;
        QAbstractItemModelTester otherTester(&other, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy otherInserted(&other, &QAbstractItemModel::rowsInserted);
        other.loadConditionsFromXML(xml);
        // Two conditions are loaded but rowsInserted fires once, so the rows come in as one block
        // and not one by one.
        QCOMPARE(otherInserted.count(), 1);
        QCOMPARE(other.rowCount(), 2);
        QCOMPARE(other.filterList(), model.filterList());
        // Writing the loaded filter out again must give the same text, which covers the parts the
        // row count can't show: the removed market, the catalyst and the watchlist.
        QCOMPARE(other.getFilterConditionXML(), xml);

        // An empty text means "no filter" and leaves the model as after clearFilters(), with
        // everything selected. That differs from the stored filter below, whose empty market list
        // is taken literally.
        other.loadConditionsFromXML(QString());
        QCOMPARE(other.rowCount(), 0);
        QCOMPARE(other.getMarkets().size(), 5);
        QCOMPARE(other.getSectors().size(), 2);
        QCOMPARE(other.getStockTypes().size(), 29);
        QVERIFY(other.getNews().isEmpty() && other.getWatchlists().isEmpty());

        // A filter whose markets element is empty selects no market.
        FilterList noMarkets;
        noMarkets.sectors = {0};
        other.loadConditionsFromXML(getXMLFromFilterList(noMarkets));
        QVERIFY(other.getMarkets().isEmpty());
        QCOMPARE(other.getSectors(), QList<int>{0});
    }

    void builderCatalystsAndWatchlists()
    {
        FilterBuilderModel model;
        QCOMPARE(model.getAndOrForEarnings(), 0);
        model.addNews(QStringLiteral("Earnings Report"), 1);
        QCOMPARE(model.getAndOrForEarnings(), 1);
        QCOMPARE(model.getAndOrForFilings(), 0);
        model.addNews(QStringLiteral("SEC Filings"), 1);
        // The logic operation is kept per catalyst: setting the filings back to 0 must leave the 1
        // of the earnings report as it was.
        model.changeCatalystLogicOperation(QStringLiteral("SEC Filings"), 0);
        QCOMPARE(model.getAndOrForFilings(), 0);
        QCOMPARE(model.catalystLogicOperation(QStringLiteral("Earnings Report")), 1);
        model.removeNews(QStringLiteral("Earnings Report"));
        QCOMPARE(model.getAndOrForEarnings(), 0);
        // A catalyst that is not ticked has no logic to change: no entry,
        // nameless or other, comes of it.
        model.changeCatalystLogicOperation(QStringLiteral("X"), 1);
        QCOMPARE(model.getNews(), QStringList{QStringLiteral("SEC Filings")});
        QVERIFY(!model.getFilterConditionXML().contains(QStringLiteral("logicOperation=\"OR\"")));
        QCOMPARE(model.catalystLogicOperation(QStringLiteral("X")), 0);

        model.addWatchlist(QStringLiteral("Banks"));
        // "Tech" was not in the list, and renaming it still adds the new name, as the list below
        // shows.
        model.renameWatchlist(QStringLiteral("Tech"), QStringLiteral("Energy"));
        QStringList watchlists = model.getWatchlists();
        // Sorted first so that the comparison does not depend on the order in which the model
        // returns the names.
        std::sort(watchlists.begin(), watchlists.end());
        QCOMPARE(watchlists, (QStringList{"Banks", "Energy"}));
        model.removeWatchlist(QStringLiteral("Banks"));
        QCOMPARE(model.getWatchlists(), QStringList{"Energy"});
    }

    // --- Filter log ------------------------------------------------------------

    void newLog()
    {
        LogMarket market;
        FilterLogModel log(&market.store);
        FilterLogProxySortFilterModel proxy;
        proxy.setSource(&log);
        QCOMPARE(log.count(), 0);
        QCOMPARE(log.property("rowCount").toInt(), 0);
        // With no row to look at, each getColor falls back to a value of its own: the log gives a
        // text, the proxy a green QColor.
        QCOMPARE(log.getColor(0), QStringLiteral("white"));
        QCOMPARE(proxy.getColor(0), QColor(0, 255, 0));
        QCOMPARE(log.roleNames().size(), 7);
        QCOMPARE(log.roleNames().value(263), QByteArray("recurring"));
    }

    void numberingAndRecurringMarks()
    {
        LogMarket market;
        FilterLogModel log(&market.store);
        QAbstractItemModelTester tester(&log, QAbstractItemModelTester::FailureReportingMode::QtTest);
        FilterLogProxySortFilterModel proxy;
        proxy.setSource(&log);
        QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy counts(&log, &FilterLogModel::rowCountChanged);
        QSignalSpy changed(&log, &QAbstractItemModel::dataChanged);
        QSignalSpy layouts(&log, &QAbstractItemModel::layoutChanged);

        proxy.enteredItem(QStringLiteral("1"));
        QCOMPARE(changed.count(), 0);
        proxy.enteredItem(QStringLiteral("1"));
        // Numbers count log entries, not listings. When the same listing enters again, the earlier
        // row turns to OLD and the new one carries the mark.
        QCOMPARE(column(log, FilterLogModel::NumberRole), (QStringList{"1", "2"}));
        QCOMPARE(column(log, FilterLogModel::RecurringRole), (QStringList{"OLD", "ENTEREDREC"}));
        // The older row is told of its mark by itself.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.first().at(2).value<QVector<int>>(), QVector<int>{FilterLogModel::RecurringRole});
        QCOMPARE(layouts.count(), 0);

        proxy.leftItem(QStringLiteral("1"));
        // Leaving does not turn the listing's last entry to OLD: row 1 keeps ENTEREDREC and the
        // new row gets a mark of its own kind.
        QCOMPARE(column(log, FilterLogModel::RecurringRole), (QStringList{"OLD", "ENTEREDREC", "LEFTREC"}));
        // Row 1 is an ENTERED row and gets its own colour. Row 2, a LEFT row, gets the same green
        // as row 3, which does not exist, so green alone does not prove there is a row. The log's
        // getColor returns the action's text.
        QCOMPARE(proxy.getColor(1), QColor(255, 200, 0));
        QCOMPARE(proxy.getColor(2), QColor(0, 255, 0));
        QCOMPARE(proxy.getColor(3), QColor(0, 255, 0));
        QCOMPARE(log.getColor(2), QStringLiteral("LEFT"));
        QCOMPARE(counts.count(), 3);
        QCOMPARE(proxy.count(), 3);

        // Cleared, the log numbers from 1 again and forgets the marks.
        QSignalSpy removed(&log, &QAbstractItemModel::rowsRemoved);
        proxy.clearModel();
        // The three rows go in one removal, so views are told once.
        QCOMPARE(removed.count(), 1);
        QCOMPARE(log.count(), 0);
        proxy.enteredItem(QStringLiteral("1"));
        QCOMPARE(column(log, FilterLogModel::NumberRole), QStringList{"1"});
        // A listing's first entry already reads ENTEREDREC: the mark means the newest entry, not
        // that there was one before.
        QCOMPARE(column(log, FilterLogModel::RecurringRole), QStringList{"ENTEREDREC"});

        // An empty log clears without announcing anything.
        proxy.clearModel();
        removed.clear();
        counts.clear();
        proxy.clearModel();
        QCOMPARE(removed.count(), 0);
        // rowCountChanged is still sent once although the count stays 0; only the row removal is
        // left out.
        QCOMPARE(counts.count(), 1);
        proxy.leftItem(QStringLiteral("2"));
        QCOMPARE(roleOf(log, 0, FilterLogModel::NumberRole).toULongLong(), 1ULL);
    }

    // A listing that enters before its first trade of the day carries an
    // older day's trade time: it keeps the New York time it was made at, also
    // across a daylight-saving change in either zone.
    void rowTimeIsTheTradesOwnNewYorkTime_data()
    {
        LocalZone::addClockChangeRows();
    }
    void rowTimeIsTheTradesOwnNewYorkTime()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, today);
        QFETCH(QDate, earlierDay);
        // A named object and not a temporary, so it lives until the end of the test, past the
        // making of the row and the reading of its time.
        const LocalZone local(zone, LocalZone::newYork(today, QTime(5, 0)));
        ListingDatastore store;
        store.setValues({{F::eSymbol, QStringLiteral("AAPL")},
                         {F::eTime, LocalZone::newYork(earlierDay, QTime(15, 59, 30)).toMSecsSinceEpoch()},
                         {F::eLast, 12.5f}, {F::eVolume, qint64(1000)}},
                        ListingId(1), ListingDatastore::Today);
        FilterLogModel log(&store);
        log.appendModelEnteredAction(QStringLiteral("1"));
        // The time must come out as 15:59:30 for each zone and date of the data rows. Converting
        // with the local zone, or with today's New York offset for a trade from before a clock
        // change, would shift it.
        QCOMPARE(roleOf(log, 0, FilterLogModel::TimeRole).toTime(), QTime(15, 59, 30));
    }

    void rowValues()
    {
        LogMarket market;
        FilterLogModel log(&market.store);
        FilterLogProxySortFilterModel proxy;
        proxy.setSource(&log);
        proxy.enteredItem(QStringLiteral("1"));
        proxy.enteredItem(QStringLiteral("2"));
        proxy.enteredItem(QStringLiteral("AAPL"));
        QCOMPARE(roleOf(log, 0, FilterLogModel::TimeRole).toTime(), QTime(9, 31, 5, 250));
        // The log hands out typed values and the proxy turns them into display text: the 250
        // milliseconds are dropped here, and 12.5 gets two decimals below.
        QCOMPARE(roleOf(proxy, 0, FilterLogModel::TimeRole).toString(), QStringLiteral("09:31:05"));
        QCOMPARE(roleOf(log, 0, FilterLogModel::LastRole).toFloat(), 12.5f);
        QCOMPARE(roleOf(proxy, 0, FilterLogModel::LastRole).toString(), QLocale().toString(12.5, 'f', 2));
        QCOMPARE(roleOf(proxy, 0, FilterLogModel::SymbolRole).toString(), QStringLiteral("AAPL"));
        QCOMPARE(roleOf(proxy, 0, FilterLogModel::ActionRole).toString(), QStringLiteral("ENTERED"));
        // Volumes above 2^31 are kept whole.
        QCOMPARE(roleOf(log, 1, FilterLogModel::VolumeRole).toLongLong(), 3000000000LL);
        // Text that is no listing id logs listing 0, which the store lacks.
        QCOMPARE(log.count(), 3);
        QCOMPARE(roleOf(log, 2, FilterLogModel::SymbolRole).toString(), QString());
        QCOMPARE(roleOf(log, 2, FilterLogModel::VolumeRole).toLongLong(), 0LL);
        QCOMPARE(roleOf(log, 2, FilterLogModel::NumberRole).toULongLong(), 3ULL);
        // Roles and rows outside the log read nothing.
        for (const QAbstractItemModel *model : {static_cast<QAbstractItemModel *>(&log),
                                                static_cast<QAbstractItemModel *>(&proxy)}) {
            QVERIFY(!model->data(model->index(0, 0), 256).isValid());
            QVERIFY(!model->data(model->index(0, 0), 264).isValid());
            QVERIFY(!model->data(model->index(3, 0), FilterLogModel::NumberRole).isValid());
        }
    }

    // The rows filtered are 1 AAPL entered, 2 MSFT entered, 3 AAPX entered and 4 AAPL left. Syntax
    // 0 is a regular expression, 1 a wildcard and 2 a fixed string, so the same "." matches any
    // symbol under 0 and none under 2.
    void filtering_data()
    {
        QTest::addColumn<QByteArray>("role");
        QTest::addColumn<int>("syntax");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("any role") << QByteArray() << 0 << "AAP" << QStringList{"1", "3", "4"};
        QTest::newRow("action role") << QByteArray("action") << 0 << "LEFT" << QStringList{"4"};
        QTest::newRow("regexp point") << QByteArray("symbol") << 0 << "." << QStringList{"1", "2", "3", "4"};
        QTest::newRow("fixed point") << QByteArray("symbol") << 2 << "." << QStringList{};
        QTest::newRow("wildcard") << QByteArray("symbol") << 1 << "AAP?" << QStringList{"1", "3", "4"};
        QTest::newRow("empty") << QByteArray("symbol") << 2 << "" << QStringList{"1", "2", "3", "4"};
        // A role name no role has reads as none named: any role's text.
        QTest::newRow("unknown role") << QByteArray("nosuchrole") << 0 << "A" << QStringList{"1", "3", "4"};
    }
    void filtering()
    {
        QFETCH(QByteArray, role);
        QFETCH(int, syntax);
        QFETCH(QString, pattern);
        QFETCH(QStringList, numbers);
        LogMarket market;
        FilterLogModel log(&market.store);
        FilterLogProxySortFilterModel proxy;
        proxy.setSource(&log);
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        proxy.enteredItem(QStringLiteral("1"));
        proxy.enteredItem(QStringLiteral("2"));
        proxy.enteredItem(QStringLiteral("3"));
        proxy.leftItem(QStringLiteral("1"));
        // Set by property name, as QML does it. The filter comes after the rows exist, so the
        // proxy has to filter rows it already shows.
        proxy.setProperty("filterRole", role);
        proxy.setProperty("filterSyntax", syntax);
        proxy.setProperty("filterString", pattern);
        QCOMPARE(proxy.property("filterString").toString(), pattern);
        QCOMPARE(int(proxy.filterSyntax()), syntax);
        QCOMPARE(column(proxy, FilterLogModel::NumberRole), numbers);
    }

    void sorting()
    {
        LogMarket market;
        FilterLogModel log(&market.store);
        FilterLogProxySortFilterModel proxy;
        proxy.setSource(&log);
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (const char *id : {"2", "1", "3", "2"})
            proxy.enteredItem(QLatin1String(id));
        proxy.setProperty("sortRole", QByteArray("number"));
        proxy.setSortOrder(Qt::DescendingOrder);
        QCOMPARE(column(proxy, FilterLogModel::NumberRole), (QStringList{"4", "3", "2", "1"}));
        // The new row lands on top without another sort call: the proxy keeps its order as rows
        // arrive.
        proxy.enteredItem(QStringLiteral("1"));
        QCOMPARE(column(proxy, FilterLogModel::NumberRole), (QStringList{"5", "4", "3", "2", "1"}));
        // Prices compare as numbers: 300.25 above 12.5.
        proxy.setProperty("sortRole", QByteArray("last"));
        QCOMPARE(column(proxy, FilterLogModel::SymbolRole).first(), QStringLiteral("MSFT"));
        QCOMPARE(proxy.property("sortRole").toByteArray(), QByteArray("last"));
        proxy.setProperty("sortRole", QByteArray("nosuchrole"));
        // An unknown role name becomes -1, which no role has, and reads back as an empty name, not
        // as the name that was set.
        QCOMPARE(proxy.sortRole(), -1);
        QCOMPARE(proxy.property("sortRole").toByteArray(), QByteArray());
    }

    // QML may use the proxy before setSource() is called. Adding and clearing then do nothing, and
    // the getters give the same fallbacks as for an empty log.
    void withoutALog()
    {
        FilterLogProxySortFilterModel proxy;
        proxy.enteredItem(QStringLiteral("1"));
        proxy.clearModel();
        QCOMPARE(proxy.count(), 0);
        QVERIFY(proxy.roleNames().isEmpty());
        QCOMPARE(proxy.getColor(0), QColor(0, 255, 0));
    }

    void resizeCursor()
    {
        FilterLogProxySortFilterModel proxy;
        QVERIFY(!QGuiApplication::overrideCursor());
        proxy.setItemCursor(QStringLiteral("VerticalResizeCursor"));
        // Override cursors form a stack in QGuiApplication, and each resize call puts one on it:
        // there are now two.
        proxy.setItemCursor(QStringLiteral("VerticalResizeCursor"));
        proxy.setItemCursor(QStringLiteral("ArrowCursor"));
        // One "ArrowCursor" call took away one of the two, so the resize cursor is still shown.
        // Callers must pair each resize call with an arrow call.
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::SizeVerCursor);
        // The name is matched with its case, so this call removes nothing; the next one, spelt
        // right, takes the last cursor off. The stack belongs to the whole application, so the
        // test has to leave it empty.
        proxy.setItemCursor(QStringLiteral("arrowcursor"));
        QVERIFY(QGuiApplication::overrideCursor());
        proxy.setItemCursor(QStringLiteral("ArrowCursor"));
        QVERIFY(!QGuiApplication::overrideCursor());
    }
};

// Supplies main() with the application object that the override cursor needs. The class is
// declared in this source file and not in a header, so its moc output has to be included after it.
QTEST_MAIN(TestScreenerModels)
#include "tst_screenermodels.moc"
