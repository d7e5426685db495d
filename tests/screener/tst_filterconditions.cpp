// Condition trees: evaluation of every kind of node over a small store,
// grouping by links and group numbers, and compilation of the stored forms
// with indicator fields subscribed in the store.

#include "../core/serialmessagehandler.h"
#include "../core/storetestaccess.h"

#include <analyticfilterconditionex.h>
#include <conditionvalues.h>
#include <earningsfiltercondition.h>
#include <filtercompiler.h>
#include <filterlist.h>
#include <listfiltercondition.h>
#include <listingdatastore.h>
#include <listingdata.h>
#include <listingindicatorfields.h>
#include <livedataitem.h>
#include <livedatamodel.h>
#include <marketdatarequest.h>
#include <requestdispatcher.h>
#include <simplelistingfieldenum.h>
#include <tifieldsubscription.h>
#include <valuefiltercondition.h>
#include <watchlistlistings.h>
#include <watchlistsmodel.h>

#include <QRandomGenerator>
#include <QtTest>

#include <ta_libc.h>

#include <cmath>
#include <limits>
#include <memory>

using F = SimpleListingFieldEnum;
using StoreAccess = ListingDatastoreTestAccess;
using Op = FilterCondition::Operator;

namespace {

// Ordered comparisons and equality with NaN are false, so a leaf that reads it should not match
// under any of the five operators.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// History requests are kept unanswered: the tests set indicator values.
class NullDispatcher : public RequestDispatcher
{
public:
    explicit NullDispatcher(ListingDatastore *store) : m_store(store) {}
    // Requests handed to sendRequest are owned here and live until the dispatcher is destroyed.
    // Since none is answered, indicator fields hold just the values a test stores.
    ~NullDispatcher() override { qDeleteAll(m_sent); }
    void sendRequest(MarketDataRequest *request) override { m_sent.append(request); }
    ListingDatastore *listingDatastore() const override { return m_store; }
    // Qt numbers the days from Monday as 1, so 6 and 7 are the weekend.
    bool isMarketClosed(const QDate &date) const override { return date.dayOfWeek() > 5; }

private:
    ListingDatastore *m_store;
    QList<MarketDataRequest *> m_sent;
};

// Sector ids: the store numbers sector names in the order it first meets
// them; the catalogue is filled to match.
constexpr int Technology = 0;
// These ids must agree with two other places: the order in which the Market constructor adds its
// sectors, and the pairs that initTestCase passes to fillSectors. Swapping either one would make
// sector tests compare the wrong ids.
constexpr int Finance = 1;

// A store with the indicator computation installed. Listings carry a market
// (NASDAQ), a sector (Technology) and a stock type (0) unless told otherwise.
struct Market
{
    // The store is declared first because the dispatcher and the indicator fields take its
    // address. Members are destroyed in reverse order, so both go away while the store still
    // exists.
    ListingDatastore store;
    NullDispatcher dispatcher{&store};
    ListingIndicatorFields fields{&store, &dispatcher};

    Market()
    {
        // The hook is set before the first listing is added, so the indicator computation is in
        // place for whatever the cases add or compile later.
        store.setIndicatorHook(&fields);
        // Listings of other tables, so the sector names get their ids.
        add(1000, QStringLiteral("TECH"), {{F::eSector, QStringLiteral("Technology")}});
        // Technology has to be met before Finance to get id 0. The listing ids 1000 and 1001 stay
        // clear of the small ids that the cases use.
        add(1001, QStringLiteral("FIN"), {{F::eSector, QStringLiteral("Finance")}});
    }
    // The fields object is destroyed before the store, so the hook is cleared first. Otherwise the
    // store would hold a dangling pointer during its own destruction.
    ~Market() { store.setIndicatorHook(nullptr); }

    // Writes a record into today's table and returns a new item for it. The map is taken by value,
    // so the caller's copy gains neither the symbol nor the defaults. Values already given win
    // over the defaults, and passing false for the restrictions leaves market, sector and stock
    // type out, which lets a test look at missing ones.
    QSharedPointer<LiveDataItem> add(int id, const QString &symbol, FieldValueMap values = {},
                                     bool restrictions = true)
    {
        values.insert(F::eSymbol, symbol);
        if (restrictions) {
            if (!values.contains(F::eMarketId))
                values.insert(F::eMarketId, int(F::NASDAQ));
            if (!values.contains(F::eSector))
                values.insert(F::eSector, QStringLiteral("Technology"));
            if (!values.contains(F::eStockType))
                values.insert(F::eStockType, 0);
        }
        store.setValues(values, ListingId(id), ListingDatastore::Today);
        return item(id);
    }
    // Makes an item without looking the listing up, so tests can also ask about an id that is not
    // in the store.
    QSharedPointer<LiveDataItem> item(int id) { return QSharedPointer<LiveDataItem>::create(&store, ListingId(id)); }
};

// A leaf that answers as told and counts its evaluations and deletions.
class Fixed : public FilterCondition
{
public:
    // The deletion counter is optional and must outlive the leaf, since the destructor writes to
    // it. The grouping test uses it to prove that a tree frees its leaves.
    Fixed(QString name, bool answer = true, int *deleted = nullptr)
        : name(std::move(name))
        , answer(answer)
        , deleted(deleted)
    {
    }
    ~Fixed() override
    {
        if (deleted)
            ++*deleted;
    }
    bool filter(QSharedPointer<LiveDataItem>, ListingDatastore *, ListingDatastore::Day) const override
    {
        // The filter method is const, so the counter is mutable. Tests read it to see which leaves
        // were skipped by short-circuit evaluation.
        ++evaluations;
        return answer;
    }
    void getUsedFields(QSet<int> &) const override {}

    QString name;
    bool answer;
    int *deleted;
    mutable int evaluations = 0;
};

// A tree as text: a list is "[term,term]", a term "[a,b]", a leaf its name.
QString shape(const FilterCondition *condition)
{
    // A fixed leaf is recognised first and gives its name, then lists are expanded recursively,
    // and another kind of condition gives "?". Members within a term are joined by AND and terms
    // by OR, so "[[A,B],[C]]" stands for A AND B, OR C.
    if (auto *leaf = dynamic_cast<const Fixed *>(condition))
        return leaf->name;
    auto *list = dynamic_cast<const ListFilterCondition *>(condition);
    if (!list)
        return QStringLiteral("?");
    QStringList terms;
    for (const auto &term : list->terms()) {
        QStringList members;
        for (const FilterCondition *member : term)
            members << shape(member);
        terms << QLatin1Char('[') + members.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    return QLatin1Char('[') + terms.join(QLatin1Char(',')) + QLatin1Char(']');
}

// A new list has empty market, sector and stock type sets, which reject listings before a term is
// looked at. Tests that are about terms or listing ids call this first. It still rejects a listing
// that lacks one of the three fields.
void allowEverything(ListFilterCondition &list)
{
    list.addMarketId(QStringLiteral("ALL"));
    list.addSectorId(QStringLiteral("ALL"));
    list.addStockTypeId(QStringLiteral("ALL"));
}

// An index out of range gives null, as does a member that is not a list, so callers can check the
// result instead of the sizes. The list passed in must not be null.
const ListFilterCondition *child(const ListFilterCondition *list, int term, int index)
{
    return dynamic_cast<const ListFilterCondition *>(list->terms().value(term).value(index));
}

QString xmlOf(const QList<FilterResultItem> &conditions, const QSet<int> &markets = {F::NASDAQ},
              const QHash<QString, NewsOperatorFilterHelper> &news = {})
{
    // The sector and stock type match the defaults of Market::add, as does the default market. A
    // listing added with defaults therefore passes the restrictions, and the conditions alone
    // decide.
    FilterList list;
    list.conditions = conditions;
    list.markets = markets;
    list.sectors = {Technology};
    list.stocks = {0};
    list.news = news;
    return getXMLFromFilterList(list);
}

// Operators are numbered 0 for <, 1 for <=, 2 for =, 3 for >= and 4 for >. The next operation
// links this item to the one after it: 0 is AND, 1 is OR.
FilterResultItem valueItem(const QString &name, int op, float value, int next = 0)
{
    FilterResultItem item(name);
    item.setCompareType(FilterResultItem::Value);
    item.setOperator(op);
    item.setValue(value);
    item.setNextOperation(next);
    return item;
}

// --- Random trees against the conditions' reading rule ---------------------------

constexpr int kIndicatorField = 170;
// The mixture covers different ways a value is held: floats, a 64-bit count, an int, text, an
// indicator value, and -1 for a name without a field, which reads nothing.
const int kTreeFields[] = {F::eLast, F::eVolume, F::ePercChange, F::eTrades, F::eCompanyName, kIndicatorField, -1};
constexpr int kTreeFieldCount = int(sizeof(kTreeFields) / sizeof(kTreeFields[0]));

int randomField(QRandomGenerator &random)
{
    return kTreeFields[random.bounded(kTreeFieldCount)];
}

// Small whole numbers and halves, so that equalities happen; now and then
// missing or NaN.
QVariant randomNumber(QRandomGenerator &random)
{
    // Of the eight outcomes one is missing and one is NaN. The other six draw from -6 to 6 and
    // halve it, giving -3.0 to 3.0 in steps of 0.5, values a float holds exactly.
    switch (random.bounded(8)) {
    case 0:
        return QVariant();
    case 1:
        return QVariant(NaN);
    default:
        return QVariant(float(random.bounded(-6, 7)) / 2.0f);
    }
}

// Mostly a name of today's table (0), now and then one of the previous
// day's (1), which reads that day whatever day the tree is asked about.
int randomDay(QRandomGenerator &random)
{
    return random.bounded(5) == 0 ? 1 : 0;
}

// The caller owns the returned leaf. C++ leaves the evaluation order of function arguments open,
// and the draws are made inside argument lists, so a seed is sure to rebuild the same tree only
// with the same toolchain.
FilterCondition *randomLeaf(QRandomGenerator &random)
{
    // Operator 5 is outside the five.
    const auto op = static_cast<Op>(random.bounded(6));
    // One draw in seven gives a fixed leaf, and two in seven each go to the value, analytic and
    // shifted kinds. Cases 5 and 6 both fall to the default.
    switch (random.bounded(7)) {
    case 0:
        // A leaf that does not read the record: the whole tree reads the
        // store as before.
        return new Fixed(QStringLiteral("fixed"), random.bounded(2) == 1);
    case 1:
    case 2:
        return new ValueFilterCondition(randomField(random), randomDay(random), op,
                                        float(random.bounded(-6, 7)) / 2.0f);
    case 3:
    case 4:
        return new AnalyticFilterCondition(randomField(random), randomDay(random), op, randomField(random),
                                           randomDay(random));
    default:
        return new AnalyticFilterConditionEx(randomField(random), randomDay(random), op, randomField(random),
                                             randomDay(random), float(random.bounded(0, 3)),
                                             static_cast<FilterCondition::Multiplier>(random.bounded(3)),
                                             random.bounded(2) == 1);
    }
}

// Restricts the root of a random tree. For each of the three fields, three draws in four allow
// "ALL" and the fourth names a single value that only some of the random listings have, so passing
// and failing restrictions both occur.
void randomRestrictions(ListFilterCondition &list, QRandomGenerator &random, int listings)
{
    if (random.bounded(4))
        list.addMarketId(QStringLiteral("ALL"));
    else
        list.addMarketId(int(F::NYSE));
    if (random.bounded(4)) {
        list.addSectorId(QStringLiteral("ALL"));
    } else {
        list.addSectorId(Finance);
        // A listing without a sector is read as sector -1, so adding that id lets such listings
        // through this restriction.
        if (random.bounded(2))
            list.addSectorId(-1);
    }
    if (random.bounded(4))
        list.addStockTypeId(QStringLiteral("ALL"));
    else
        list.addStockTypeId(static_cast<F::StockTypes>(1));
    // One root in five is also limited to chosen listings. The ids start at 1 and advance by 1 to
    // 3, so the set has gaps but is not empty.
    if (random.bounded(5) == 0) {
        for (int id = 1; id <= listings; id += 1 + random.bounded(3))
            list.addListingId(ListingId(id));
    }
}

// Nested lists copy their parent's sets, as the compiler makes them.
ListFilterCondition *randomList(QRandomGenerator &random, int depth, ListFilterCondition *parent, int listings)
{
    // The caller owns the result, and addCondition hands nested lists and leaves over to their
    // parent, so deleting the root frees the whole tree.
    auto *list = new ListFilterCondition;
    // The sets are copied before members are generated, so a list nested deeper inherits them from
    // a parent that is already complete.
    if (parent)
        list->copyAllIds(parent);
    else
        randomRestrictions(*list, random, listings);
    // The upper bound is exclusive, so a list gets one to three terms. A new list already holds
    // one empty term, which is why addTerm is called only from the second on.
    const int terms = random.bounded(1, 4);
    for (int t = 0; t < terms; ++t) {
        if (t > 0)
            list->addTerm();
        // Zero members are possible on purpose: an empty term must be skipped, and a list with
        // nothing but empty terms must accept.
        const int members = random.bounded(0, 4);
        for (int m = 0; m < members; ++m) {
            // Each nested list lowers the depth by one. A root made with depth 2 therefore has at
            // most two further levels of lists below it.
            if (depth > 0 && random.bounded(4) == 0)
                list->addCondition(randomList(random, depth - 1, list, listings));
            else
                list->addCondition(randomLeaf(random));
        }
    }
    return list;
}

bool compareAsWritten(float a, Op op, float b)
{
    // An operator outside the five, such as the 5 that randomLeaf can draw, reaches the final
    // return and matches nothing. NaN needs no case of its own, as these comparisons are false for
    // it.
    switch (op) {
    case Op::Less:
        return a < b;
    case Op::LessOrEqual:
        return a <= b;
    case Op::Equal:
        return a == b;
    case Op::GreaterOrEqual:
        return a >= b;
    case Op::Greater:
        return a > b;
    }
    return false;
}

// The tree evaluated by the conditions' own rule: every value read on its
// own with getValue (an operand named after the previous day from that
// day's table, any other from the day asked about), restrictions from
// today's table, terms in order.
bool referenceFilter(const FilterCondition *condition, const ListingId &id, ListingDatastore &store,
                     ListingDatastore::Day day)
{
    // Returns false for a negative field or a missing value and leaves x unset, so callers use x
    // only behind a && that has seen true. A field day of 1 forces the previous day's table,
    // whatever day was asked about.
    const auto read = [&](int field, int fieldDay, float &x) {
        if (field < 0)
            return false;
        const QVariant value = store.getValue(id, field, fieldDay == 1 ? ListingDatastore::PreviousDay : day);
        if (!value.isValid())
            return false;
        x = value.toFloat();
        return true;
    };
    if (auto *fixed = dynamic_cast<const Fixed *>(condition))
        return fixed->answer;
    if (auto *value = dynamic_cast<const ValueFilterCondition *>(condition)) {
        float x;
        return read(value->fieldId(), value->fieldDay(), x) && compareAsWritten(x, value->op(), value->value());
    }
    // The shifted kind is tested before the plain analytic one, so that a shifted leaf cannot be
    // taken for a plain one and lose its offset.
    if (auto *shifted = dynamic_cast<const AnalyticFilterConditionEx *>(condition)) {
        float a;
        float b;
        // The offset arithmetic comes from the tested class itself, so here only the reading of
        // values is compared independently. The arithmetic has its own expected numbers in
        // offsetTable.
        return read(shifted->fieldId(), shifted->fieldDay(), a)
            && read(shifted->comparativeFieldId(), shifted->comparativeDay(), b)
            && AnalyticFilterConditionEx::compare(a, b, shifted->byValue(), shifted->op(), shifted->multiplier(),
                                                  shifted->more());
    }
    if (auto *analytic = dynamic_cast<const AnalyticFilterCondition *>(condition)) {
        float a;
        float b;
        return read(analytic->fieldId(), analytic->fieldDay(), a)
            && read(analytic->comparativeFieldId(), analytic->comparativeDay(), b)
            && compareAsWritten(a, analytic->op(), b);
    }
    auto *list = dynamic_cast<const ListFilterCondition *>(condition);
    Q_ASSERT(list);
    // An empty set of listings restricts nothing, so membership is checked only when the list says
    // that it restricts.
    if (list->restrictsListings() && !list->listingIds().contains(id))
        return false;
    // The value for a missing field matters: 0 is not among the markets that "ALL" adds, and -1 is
    // neither a sector nor a stock type that it adds. A list can still admit -1 explicitly.
    const auto today = [&](int field, int missing) {
        const QVariant value = store.getValue(id, field, ListingDatastore::Today);
        return value.isValid() ? value.toInt() : missing;
    };
    if (!list->marketIds().contains(today(F::eMarketId, 0)) || !list->sectorIds().contains(today(F::eSector, -1))
        || !list->stockTypeIds().contains(static_cast<F::StockTypes>(today(F::eStockType, -1))))
        return false;
    // Records whether a term with members was seen. Without it, a list of empty terms could not be
    // told from one whose terms failed: [[],[]] must accept, while [[A],[]] with A false must
    // reject.
    bool evaluated = false;
    for (const QList<const FilterCondition *> &term : list->terms()) {
        if (term.isEmpty())
            continue;
        evaluated = true;
        bool all = true;
        for (const FilterCondition *member : term) {
            // Members of a term are joined by AND, so the first false one settles the term and the
            // next term is tried.
            if (!referenceFilter(member, id, store, day)) {
                all = false;
                break;
            }
        }
        if (all)
            return true;
    }
    return !evaluated;
}

} // namespace

class TestFilterConditions : public QObject
{
    Q_OBJECT

private slots:
    // A condition reads a count or time field of a record as the record's
    // QVariant of it converts to a float, whatever the slot holds: a whole
    // number (also one where rounding to float through a double differs
    // from rounding it directly), an int, a float of the previous-day file
    // (also beyond 64 bits, and NaN), or nothing.
    void longFieldsReadAsTheirVariant_data()
    {
        // 0 a whole number, 1 an int, 2 a float, 3 no value.
        QTest::addColumn<int>("kind");
        QTest::addColumn<qlonglong>("whole");
        QTest::addColumn<float>("number");
        const float nan = std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("whole") << 0 << 123456789LL << 0.0f;
        // A float near 2^60 steps by 2^37, so 2^36 is exactly half a step and the extra 1 makes
        // direct rounding go up. A double near 2^60 steps by 256 and drops that 1, leaving a tie
        // that rounds to even, down to 2^60. The two routes thus give different floats.
        QTest::newRow("whole, rounded twice") << 0 << (1LL << 60) + (1LL << 36) + 1 << 0.0f;
        QTest::newRow("whole, negative") << 0 << -(1LL << 62) - 12345 << 0.0f;
        QTest::newRow("int") << 1 << -7LL << 0.0f;
        QTest::newRow("float") << 2 << 0LL << 1234.5f;
        QTest::newRow("float, half") << 2 << 0LL << 2.5f;
        // The signed 64-bit range ends near 9.22e18 on both sides, so this value and the next lie
        // outside it and cannot be passed through a whole number.
        QTest::newRow("float beyond 64 bits") << 2 << 0LL << 1e19f;
        QTest::newRow("float beyond, negative") << 2 << 0LL << -9.3e18f;
        QTest::newRow("float NaN") << 2 << 0LL << nan;
        QTest::newRow("none") << 3 << 0LL << 0.0f;
    }

    void longFieldsReadAsTheirVariant()
    {
        QFETCH(int, kind);
        QFETCH(qlonglong, whole);
        QFETCH(float, number);
        // The kind selects the type held in the slot, not just its value. The explicit casts
        // matter, because a long long, an int and a float make different variants of the same
        // number.
        const Variant slot = kind == 0 ? Variant(static_cast<long long>(whole))
            : kind == 1               ? Variant(int(whole))
            : kind == 2               ? Variant(number)
                                      : Variant();
        ListingData record;
        for (const int field : {int(F::eVolume), int(F::eTime)}) {
            record.setSimpleFieldVariant(field, slot);
            // The expected number comes from the record's own QVariant rather than from the table,
            // so the test demands agreement between the two reading routes.
            const QVariant expected = record.getSimpleField(field);
            float value = -1.0f;
            // The return value tells whether there is a value at all. In the case without one
            // there is nothing further to compare, so the loop goes on to the next field.
            QCOMPARE(ConditionValues::fromRecord(record, field, value), expected.isValid());
            if (!expected.isValid())
                continue;
            const float want = expected.toFloat();
            const QString why = QStringLiteral("field %1: %2, %3 expected")
                                    .arg(field)
                                    .arg(double(value), 0, 'g', 12)
                                    .arg(double(want), 0, 'g', 12);
            // NaN is not equal to itself, so two NaNs are accepted as a match explicitly.
            QVERIFY2(value == want || (std::isnan(value) && std::isnan(want)), qPrintable(why));
        }
    }

    void initTestCase()
    {
        // Each case's store starts a processor thread that logs as it starts.
        SerialMessageHandler::install();
        // TA-Lib has to be initialised before its functions are used, and cleanupTestCase makes
        // the matching shutdown call.
        QCOMPARE(TA_Initialize(), TA_SUCCESS);
        // The field, market, stock type and sector catalogues are filled once, before a case
        // creates a store or looks up a name in them.
        F::fillFields();
        F::fillMarkets();
        F::fillStockTypes();
        F::fillSectors({{Technology, QStringLiteral("Technology")}, {Finance, QStringLiteral("Finance")}});
    }
    void cleanupTestCase() { TA_Shutdown(); }

    // --- Leaves ----------------------------------------------------------------

    void valueCondition_data()
    {
        QTest::addColumn<QVariant>("last");
        QTest::addColumn<int>("op");
        QTest::addColumn<float>("value");
        QTest::addColumn<bool>("expected");
        const QVariant five(5.0f);
        QTest::newRow("5 < 6") << five << 0 << 6.0f << true;
        QTest::newRow("5 < 5") << five << 0 << 5.0f << false;
        QTest::newRow("5 <= 5") << five << 1 << 5.0f << true;
        QTest::newRow("5 = 5") << five << 2 << 5.0f << true;
        // Equality is exact, with no tolerance: 5 and 5.0001 differ.
        QTest::newRow("5 = 5.0001") << five << 2 << 5.0001f << false;
        QTest::newRow("5 >= 5") << five << 3 << 5.0f << true;
        QTest::newRow("5 > 5") << five << 4 << 5.0f << false;
        QTest::newRow("5 > 4") << five << 4 << 4.0f << true;
        QTest::newRow("int field as float") << QVariant(7) << 2 << 7.0f << true;
        QTest::newRow("operator out of range") << five << 5 << 5.0f << false;
        // Missing and NaN values are tried with each of the five operators, since a reading that
        // turned either into 0 would satisfy < 5 and <= 5.
        for (int op = 0; op <= 4; ++op) {
            QTest::addRow("missing op %d", op) << QVariant() << op << 5.0f << false;
            QTest::addRow("NaN op %d", op) << QVariant(NaN) << op << 5.0f << false;
        }
        // A missing value that was read as 0 would pass >= -1e30, so false shows that nothing was
        // read.
        QTest::newRow("missing < and >= both false") << QVariant() << 3 << -1e30f << false;
    }
    void valueCondition()
    {
        QFETCH(QVariant, last);
        QFETCH(int, op);
        QFETCH(float, value);
        QFETCH(bool, expected);
        Market market;
        FieldValueMap values;
        // A missing value is made by leaving the key out, not by storing an invalid variant.
        if (last.isValid())
            values.insert(F::eLast, last);
        const auto item = market.add(1, QStringLiteral("AAA"), values);
        const ValueFilterCondition condition(F::eLast, 0, static_cast<Op>(op), value);
        QCOMPARE(condition.filter(item, &market.store, ListingDatastore::Today), expected);
        QSet<int> used;
        condition.getUsedFields(used);
        // The leaf reports its field even when the listing has no value for it, because used
        // fields depend on the condition alone.
        QCOMPARE(used, QSet<int>{F::eLast});
    }

    // Today's values are read from the record, other days' through
    // getValue: both give the same numbers for every kind of field.
    void fieldKinds_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("op");
        QTest::addColumn<float>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("float") << int(F::eLast) << QVariant(12.25f) << 2 << 12.25f << true;
        QTest::newRow("int") << int(F::eTrades) << QVariant(42) << 2 << 42.0f << true;
        QTest::newRow("64-bit count") << int(F::eVolume) << QVariant(qlonglong(1500000)) << 2 << 1500000.0f << true;
        // The time has more digits than 32 bits hold, and a float keeps only about seven of them,
        // so the row compares with >= against a clearly smaller number.
        QTest::newRow("64-bit time") << int(F::eTime) << QVariant(qlonglong(1700000000000LL)) << 3 << 1.6e12f << true;
        QTest::newRow("numeric text") << int(F::eCompanyName) << QVariant(QStringLiteral("12.5")) << 2 << 12.5f
                                      << true;
        // Text that is no number converts to 0 and counts as a present value, so "Acme" = 0 is
        // true. Only an absent field makes a leaf fail as missing.
        QTest::newRow("text reads 0") << int(F::eCompanyName) << QVariant(QStringLiteral("Acme")) << 2 << 0.0f
                                      << true;
        QTest::newRow("market id") << int(F::eMarketId) << QVariant(int(F::AMEX)) << 2 << 3.0f << true;
    }
    void fieldKinds()
    {
        QFETCH(int, field);
        QFETCH(QVariant, stored);
        QFETCH(int, op);
        QFETCH(float, value);
        QFETCH(bool, expected);
        Market market;
        FieldValueMap values{{F::Type(field), stored}};
        const auto item = market.add(1, QStringLiteral("AAA"), values);
        // The add method worked on its own copy of the map, so the symbol has to be inserted again
        // for the previous day's record.
        values.insert(F::eSymbol, QStringLiteral("AAA"));
        market.store.setValues(values, ListingId(1), ListingDatastore::PreviousDay);
        // Both tables must hold equal values first. Otherwise a difference between the two reading
        // routes could not be told from a difference in the data.
        QCOMPARE(market.store.getValue(ListingId(1), field, ListingDatastore::Today),
                 market.store.getValue(ListingId(1), field, ListingDatastore::PreviousDay));
        const ValueFilterCondition condition(field, 0, static_cast<Op>(op), value);
        QCOMPARE(condition.filter(item, &market.store, ListingDatastore::Today), expected);
        QCOMPARE(condition.filter(item, &market.store, ListingDatastore::PreviousDay), expected);
        // Comparing a field with itself reads both operands by the same route, so equality must
        // hold for each kind of field on either day.
        const AnalyticFilterCondition itself(field, 0, Op::Equal, field, 0);
        QCOMPARE(itself.filter(item, &market.store, ListingDatastore::Today), true);
        QCOMPARE(itself.filter(item, &market.store, ListingDatastore::PreviousDay), true);
    }

    // A leaf of a name of today's table reads the day it is asked about; one
    // of a previous-day name ("Yesterday Volume") reads the previous day's
    // table on either day, and is not decided by today's record.
    void leavesReadTheirOperandsDay()
    {
        Market market;
        const auto item = market.add(1, QStringLiteral("AAA"), {{F::eLast, 5.0f}, {F::eVolume, 100.0f}});
        market.store.setValues({{F::eSymbol, QStringLiteral("AAA")}, {F::eLast, 9.0f}, {F::eVolume, 300.0f}},
                               ListingId(1), ListingDatastore::PreviousDay);
        const ValueFilterCondition today(F::eLast, 0, Op::Greater, 6.0f);
        // Today's last price is 5 and the previous day's is 9, so "> 6" is false on one day and
        // true on the other. The answer thereby reveals which table was read.
        QVERIFY(!today.filter(item, &market.store, ListingDatastore::Today));
        QVERIFY(today.filter(item, &market.store, ListingDatastore::PreviousDay));
        QVERIFY(today.decidedByRecord());
        const ValueFilterCondition yesterday(F::eLast, 1, Op::Greater, 6.0f);
        QVERIFY(yesterday.filter(item, &market.store, ListingDatastore::Today));
        QVERIFY(yesterday.filter(item, &market.store, ListingDatastore::PreviousDay));
        QVERIFY(!yesterday.decidedByRecord());
        // Today's record alone never answers it with today's value.
        bool byRecord = true;
        // Today's 5 satisfies "< 6" and the previous day's 9 does not, so true would mean that
        // today's value had been used. The flag also starts as true, so a callback that did not
        // run would fail the check.
        market.store.readTodayRecord(ListingId(1), [&](const ListingData &record) {
            byRecord = ValueFilterCondition(F::eLast, 1, Op::Less, 6.0f).filterRecord(ListingId(1), record);
        });
        QVERIFY(!byRecord);
        // Today's volume against the previous day's, and the other way.
        const AnalyticFilterCondition risen(F::eVolume, 0, Op::Greater, F::eVolume, 1);
        // Today's volume of 100 is not above the previous day's 300. With the operands exchanged,
        // 300 > 100 holds.
        QVERIFY(!risen.filter(item, &market.store, ListingDatastore::Today));
        QVERIFY(!risen.decidedByRecord());
        const AnalyticFilterCondition fallen(F::eVolume, 1, Op::Greater, F::eVolume, 0);
        QVERIFY(fallen.filter(item, &market.store, ListingDatastore::Today));
        // A list holding such a leaf is decided leaf by leaf, on each day.
        ListFilterCondition list;
        allowEverything(list);
        list.addCondition(new ValueFilterCondition(F::eVolume, 1, Op::GreaterOrEqual, 300.0f));
        // One leaf that names the previous day is enough to stop the whole list from being decided
        // by today's record.
        QVERIFY(!list.decidedByRecord());
        QVERIFY(list.filter(item, &market.store, ListingDatastore::Today));
        // A listing missing from the previous day's table reads nothing.
        const auto other = market.add(2, QStringLiteral("BBB"), {{F::eLast, 9.0f}});
        // The second listing's 9 passes "> 6" today. It has no record for the previous day, so the
        // other leaf fails on both days rather than falling back to today's value.
        QVERIFY(today.filter(other, &market.store, ListingDatastore::Today));
        QVERIFY(!yesterday.filter(other, &market.store, ListingDatastore::Today));
        QVERIFY(!yesterday.filter(other, &market.store, ListingDatastore::PreviousDay));
        // A negative field id reads nothing.
        QVERIFY(!ValueFilterCondition(-1, 1, Op::LessOrEqual, 1e30f).filter(item, &market.store,
                                                                             ListingDatastore::Today));
    }

    void analyticCondition_data()
    {
        QTest::addColumn<QVariant>("a");
        QTest::addColumn<QVariant>("b");
        QTest::addColumn<int>("op");
        QTest::addColumn<bool>("expected");
        QTest::newRow("9 < 10") << QVariant(9.0f) << QVariant(10.0f) << 0 << true;
        QTest::newRow("10 <= 10") << QVariant(10.0f) << QVariant(10.0f) << 1 << true;
        QTest::newRow("10 = 10") << QVariant(10.0f) << QVariant(10.0f) << 2 << true;
        QTest::newRow("9 >= 10") << QVariant(9.0f) << QVariant(10.0f) << 3 << false;
        QTest::newRow("11 > 10") << QVariant(11.0f) << QVariant(10.0f) << 4 << true;
        QTest::newRow("a missing") << QVariant() << QVariant(10.0f) << 1 << false;
        QTest::newRow("b missing") << QVariant(9.0f) << QVariant() << 1 << false;
        // Two NaN operands are not equal, so a field that holds NaN does not match even itself.
        QTest::newRow("NaN = NaN") << QVariant(NaN) << QVariant(NaN) << 2 << false;
        QTest::newRow("NaN < 10") << QVariant(NaN) << QVariant(10.0f) << 0 << false;
    }
    void analyticCondition()
    {
        QFETCH(QVariant, a);
        QFETCH(QVariant, b);
        QFETCH(int, op);
        QFETCH(bool, expected);
        Market market;
        FieldValueMap values;
        // A missing operand is left out of the record, so each side can be absent on its own.
        if (a.isValid())
            values.insert(F::eLast, a);
        if (b.isValid())
            values.insert(F::eHigh, b);
        const auto item = market.add(1, QStringLiteral("AAA"), values);
        const AnalyticFilterCondition plain(F::eLast, 0, static_cast<Op>(op), F::eHigh, 0);
        QCOMPARE(plain.filter(item, &market.store, ListingDatastore::Today), expected);
        // The shifted comparison by 0 "$" "more" is the plain one.
        const AnalyticFilterConditionEx shifted(F::eLast, 0, static_cast<Op>(op), F::eHigh, 0, 0.0f,
                                                FilterCondition::Amount, true);
        QCOMPARE(shifted.filter(item, &market.store, ListingDatastore::Today), expected);
        QSet<int> used;
        shifted.getUsedFields(used);
        // The set holds both operands. Leaving out the comparative one would hide from callers a
        // field that the condition depends on.
        QCOMPARE(used, (QSet<int>{F::eLast, F::eHigh}));
    }

    void offsetTable_data()
    {
        QTest::addColumn<float>("a");
        QTest::addColumn<float>("b");
        QTest::addColumn<float>("d");
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("unit");
        QTest::addColumn<bool>("more");
        QTest::addColumn<bool>("expected");
        // These short names stand for the unit of the offset d: an amount, a percentage of b, or a
        // multiple. The operator and unit turn b and d into a bound e, and the last flag picks the
        // side of e on which a must lie.
        const int $ = FilterCondition::Amount;
        const int pct = FilterCondition::Percent;
        const int times = FilterCondition::Times;
        // e = 9.5
        QTest::newRow("% < more 9 < 9.5") << 9.0f << 10.0f << 5.0f << 0 << pct << true << true;
        // For < the bound lies below b: 10 less 5 percent is 9.5. "More" asks for a below 9.5,
        // while "less" asks for a between 9.5 and 10. So 9 passes the first and fails the second,
        // and 9.7 passes the second.
        QTest::newRow("% < less 9.5 < 9 fails") << 9.0f << 10.0f << 5.0f << 0 << pct << false << false;
        QTest::newRow("% < less 9.5 < 9.7 < 10") << 9.7f << 10.0f << 5.0f << 0 << pct << false << true;
        // e = 11
        QTest::newRow("$ > more 10.5 > 11 fails") << 10.5f << 10.0f << 1.0f << 4 << $ << true << false;
        // For > the bound lies above b: 10 + 1 = 11. "More" asks for a beyond 11, while "less"
        // asks for a between 10 and 11.
        QTest::newRow("$ > less 10 < 10.5 < 11") << 10.5f << 10.0f << 1.0f << 4 << $ << false << true;
        QTest::newRow("$ > less bound excluded") << 11.0f << 10.0f << 1.0f << 4 << $ << false << false;
        // With >= both ends of the range belong to it, so 10 and 11 pass where the strict operator
        // excludes 11.
        QTest::newRow("$ >= less bound included") << 11.0f << 10.0f << 1.0f << 3 << $ << false << true;
        QTest::newRow("$ >= less lower bound") << 10.0f << 10.0f << 1.0f << 3 << $ << false << true;
        QTest::newRow("$ >= more") << 11.0f << 10.0f << 1.0f << 3 << $ << true << true;
        // e = 9
        QTest::newRow("$ <= less bounds included") << 9.0f << 10.0f << 1.0f << 1 << $ << false << true;
        // The bound is 10 - 1 = 9. The strict operator excludes it, while <= accepts it.
        QTest::newRow("$ < less bound excluded") << 9.0f << 10.0f << 1.0f << 0 << $ << false << false;
        QTest::newRow("$ <= more") << 9.0f << 10.0f << 1.0f << 1 << $ << true << true;
        // e = 11 by percent
        QTest::newRow("% > more 11.5 > 11") << 11.5f << 10.0f << 10.0f << 4 << pct << true << true;
        QTest::newRow("% >= less 10.5") << 10.5f << 10.0f << 10.0f << 3 << pct << false << true;
        // multiples
        QTest::newRow("times > more 21 > 20") << 21.0f << 10.0f << 2.0f << 4 << times << true << true;
        // Below b the multiple divides: 10 / 2 = 5, and 4 lies beyond it. Above b it multiplies:
        // 10 x 2 = 20, which 21 exceeds.
        QTest::newRow("times < more 4 < 5") << 4.0f << 10.0f << 2.0f << 0 << times << true << true;
        QTest::newRow("times <= less 5 <= 7 <= 10") << 7.0f << 10.0f << 2.0f << 1 << times << false << true;
        // Equality with a multiple scales a instead of b: 5 x 2 equals 10. The "more" flag makes
        // no difference here, as the next row shows, and 20 fails because 20 x 2 is 40.
        QTest::newRow("times = 5 x 2 == 10") << 5.0f << 10.0f << 2.0f << 2 << times << true << true;
        QTest::newRow("times = less 5 x 2 == 10") << 5.0f << 10.0f << 2.0f << 2 << times << false << true;
        QTest::newRow("times = 20 x 2 != 10") << 20.0f << 10.0f << 2.0f << 2 << times << true << false;
        // equality
        QTest::newRow("$ = more b + d") << 11.0f << 10.0f << 1.0f << 2 << $ << true << true;
        // For equality the flag chooses the sign of the offset: "more" wants b + d, here 11, and
        // "less" wants b - d, here 9.
        QTest::newRow("$ = less b - d") << 9.0f << 10.0f << 1.0f << 2 << $ << false << true;
        QTest::newRow("$ = less not b + d") << 11.0f << 10.0f << 1.0f << 2 << $ << false << false;
        QTest::newRow("% = more") << 11.0f << 10.0f << 10.0f << 2 << pct << true << true;
        QTest::newRow("% = less") << 9.0f << 10.0f << 10.0f << 2 << pct << false << true;
        // The shifted comparison treats an operator number above 4 as equality, so 11 matches 10 +
        // 1. A plain value leaf matches nothing for such a number.
        QTest::newRow("operator above 4 is =") << 11.0f << 10.0f << 1.0f << 7 << $ << true << true;
        QTest::newRow("NaN") << NaN << 10.0f << 1.0f << 0 << $ << true << false;
        // Zero offset "$" "more" is the plain comparison.
        QTest::newRow("0 $ more <") << 9.0f << 10.0f << 0.0f << 0 << $ << true << true;
        // With an offset of 0 the bound is b itself, so 10 <= 10 must pass just as in the plain
        // comparison.
        QTest::newRow("0 $ more <=") << 10.0f << 10.0f << 0.0f << 1 << $ << true << true;
        QTest::newRow("0 $ more =") << 10.0f << 10.0f << 0.0f << 2 << $ << true << true;
        QTest::newRow("0 $ more >=") << 9.0f << 10.0f << 0.0f << 3 << $ << true << false;
        QTest::newRow("0 $ more >") << 11.0f << 10.0f << 0.0f << 4 << $ << true << true;
    }
    void offsetTable()
    {
        QFETCH(float, a);
        QFETCH(float, b);
        QFETCH(float, d);
        QFETCH(int, op);
        QFETCH(int, unit);
        QFETCH(bool, more);
        QFETCH(bool, expected);
        Market market;
        const auto item = market.add(1, QStringLiteral("AAA"), {{F::eLast, a}, {F::eHigh, b}});
        const AnalyticFilterConditionEx condition(F::eLast, 0, static_cast<Op>(op), F::eHigh, 0, d,
                                                  static_cast<FilterCondition::Multiplier>(unit), more);
        QCOMPARE(condition.filter(item, &market.store, ListingDatastore::Today), expected);
    }

    void earningsCondition()
    {
        Market market;
        const auto aaa = market.add(1, QStringLiteral("AAA"));
        const auto bbb = market.add(2, QStringLiteral("BBB"));
        // No record is added for this id, so the listing has no symbol under which earnings could
        // be found.
        const auto none = market.item(3);
        // Earnings are entered by symbol while the condition receives a listing, so the test also
        // covers the step from one to the other.
        market.store.addToEarnings(ListingDatastore::Within24Hours, QStringLiteral("AAA"));
        market.store.addToEarnings(ListingDatastore::Within72Hours, QStringLiteral("BBB"));
        const EarningsFilterCondition day(ListingDatastore::Within24Hours);
        const EarningsFilterCondition threeDays(ListingDatastore::Within72Hours);
        QVERIFY(day.filter(aaa, &market.store, ListingDatastore::Today));
        QVERIFY(!day.filter(bbb, &market.store, ListingDatastore::Today));
        QVERIFY(threeDays.filter(bbb, &market.store, ListingDatastore::Today));
        // Within 24 hours is within 72 hours too.
        QVERIFY(threeDays.filter(aaa, &market.store, ListingDatastore::Today));
        QVERIFY(!day.filter(none, &market.store, ListingDatastore::Today));
        QSet<int> used;
        day.getUsedFields(used);
        // The condition depends on the store's earnings lists rather than on a listing field, so
        // it reports no field.
        QVERIFY(used.isEmpty());
    }

    // --- Lists -----------------------------------------------------------------

    void listSets_data()
    {
        QTest::addColumn<FieldValueMap>("values");
        QTest::addColumn<QString>("markets");
        QTest::addColumn<QString>("sectors");
        QTest::addColumn<QString>("stockTypes");
        QTest::addColumn<bool>("expected");
        const FieldValueMap full{
            {F::eMarketId, int(F::NYSE)}, {F::eSector, QStringLiteral("Finance")}, {F::eStockType, int(F::ETF)}};
        QTest::newRow("ALL passes") << full << "ALL" << "ALL" << "ALL" << true;
        // An empty text makes the test skip addMarketId, so the set stays empty and nothing
        // passes. For sectors and stock types the empty text is passed on instead.
        QTest::newRow("empty markets reject") << full << "" << "ALL" << "ALL" << false;
        // An unknown market name leaves the set as it was, here empty, which rejects the listing.
        QTest::newRow("unknown market adds nothing") << full << "Moon" << "ALL" << "ALL" << false;
        QTest::newRow("market by name") << full << "nyse" << "ALL" << "ALL" << true;
        QTest::newRow("other market") << full << "NASDAQ" << "ALL" << "ALL" << false;
        QTest::newRow("sector by name") << full << "ALL" << "finance" << "ALL" << true;
        QTest::newRow("other sector") << full << "ALL" << "Technology" << "ALL" << false;
        QTest::newRow("stock type by name") << full << "ALL" << "ALL" << "etfs" << true;
        QTest::newRow("missing market reads 0") << FieldValueMap{{F::eSector, QStringLiteral("Finance")}, {F::eStockType, 0}} << "ALL"
                                                << "ALL" << "ALL" << false;
        const FieldValueMap noSector{{F::eMarketId, int(F::NYSE)}, {F::eStockType, 0}};
        QTest::newRow("missing sector fails ALL") << noSector << "ALL" << "ALL" << "ALL" << false;
        // An unknown sector name becomes id -1, the same number that a missing sector reads as.
        // This list therefore accepts precisely the listings that "ALL" rejects for want of a
        // sector.
        QTest::newRow("missing sector reads -1") << noSector << "ALL" << "NoSuchSector" << "ALL" << true;
        const FieldValueMap noType{{F::eMarketId, int(F::NYSE)}, {F::eSector, QStringLiteral("Finance")}};
        QTest::newRow("missing stock type fails ALL") << noType << "ALL" << "ALL" << "ALL" << false;
        // An empty stock type text stands for the invalid type, which is what a missing stock type
        // reads as.
        QTest::newRow("missing stock type reads -1") << noType << "ALL" << "ALL" << "" << true;
        const FieldValueMap unknownType{
            {F::eMarketId, int(F::NYSE)}, {F::eSector, QStringLiteral("Finance")}, {F::eStockType, 94975}};
        QTest::newRow("stock type of no known number fails ALL") << unknownType << "ALL" << "ALL" << "ALL" << false;
    }
    void listSets()
    {
        QFETCH(FieldValueMap, values);
        QFETCH(QString, markets);
        QFETCH(QString, sectors);
        QFETCH(QString, stockTypes);
        QFETCH(bool, expected);
        Market market;
        // The defaults are switched off, since they would fill in the very fields that some rows
        // leave out.
        const auto item = market.add(1, QStringLiteral("AAA"), values, false);
        ListFilterCondition list;
        if (!markets.isEmpty())
            list.addMarketId(markets);
        list.addSectorId(sectors);
        list.addStockTypeId(stockTypes);
        QCOMPARE(list.filter(item, &market.store, ListingDatastore::Today), expected);
        // The sets read today's table whatever day is asked.
        market.store.setValues({{F::eSymbol, QStringLiteral("AAA")}}, ListingId(1), ListingDatastore::PreviousDay);
        // The previous day's record holds only a symbol. Had the sets been read from it, market,
        // sector and stock type would be missing and the rows that pass would fail.
        QCOMPARE(list.filter(item, &market.store, ListingDatastore::PreviousDay), expected);
    }

    void listSetBuilders()
    {
        ListFilterCondition list;
        QVERIFY(list.marketIds().isEmpty() && list.sectorIds().isEmpty() && list.stockTypeIds().isEmpty());
        // A new list starts with one empty term, so conditions can be added without calling
        // addTerm first.
        QCOMPARE(list.terms().size(), 1);
        QVERIFY(list.terms().first().isEmpty());
        list.addMarketId(QStringLiteral("ALL"));
        QCOMPARE(list.marketIds(), (QSet<int>{1, 2, 3, 4, 5, 6}));
        list.addMarketId(QString());
        // An empty market text adds nothing, and the six ids remain.
        QCOMPARE(list.marketIds().size(), 6);
        list.addStockTypeId(QStringLiteral("ALL"));
        QCOMPARE(list.stockTypeIds().size(), 29);
        QVERIFY(!list.stockTypeIds().contains(F::InvalidStockType));
        list.addSectorId(-1);
        list.addSectorId(99);
        list.addSectorId(QStringLiteral("ALL"));
        // For sectors "ALL" replaces what was there: the earlier -1 and 99 are gone and just the
        // catalogue's two ids remain.
        QCOMPARE(list.sectorIds(), (QSet<int>{Technology, Finance}));
        list.addListingId(ListingId(4));

        ListFilterCondition copy;
        copy.setUIConditionString(QStringLiteral("kept"));
        copy.copyAllIds(&list);
        QCOMPARE(copy.marketIds(), list.marketIds());
        QCOMPARE(copy.sectorIds(), list.sectorIds());
        QCOMPARE(copy.stockTypeIds(), list.stockTypeIds());
        QCOMPARE(copy.listingIds(), QSet<ListingId>{ListingId(4)});
        // Copying takes over the id sets, listings included, but not the condition text, so a
        // nested list keeps its own.
        QCOMPARE(copy.uiConditionString(), QStringLiteral("kept"));
    }

    void listingRestriction()
    {
        Market market;
        const auto one = market.add(1, QStringLiteral("AAA"));
        const auto two = market.add(2, QStringLiteral("BBB"));
        ListFilterCondition list;
        allowEverything(list);
        // Without listing ids both listings pass. Adding the first id turns the restriction on,
        // and from then on the listing that is not named is rejected.
        QVERIFY(list.filter(one, &market.store, ListingDatastore::Today));
        QVERIFY(list.filter(two, &market.store, ListingDatastore::Today));
        list.addListingId(ListingId(2));
        QVERIFY(!list.filter(one, &market.store, ListingDatastore::Today));
        QVERIFY(list.filter(two, &market.store, ListingDatastore::Today));
    }

    void terms_data()
    {
        QTest::addColumn<QList<QList<bool>>>("terms");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<QList<int>>("evaluations");
        using T = QList<QList<bool>>;
        // The first term fails at B, and the empty second term must not rescue it. Both leaves are
        // evaluated once, which the last column records in the order of the leaves.
        QTest::newRow("[[A,B],[]] is A AND B") << T{{true, false}, {}} << false << QList<int>{1, 1};
        QTest::newRow("[[A,B],[]] both") << T{{true, true}, {}} << true << QList<int>{1, 1};
        QTest::newRow("[[],[]] accepts") << T{{}, {}} << true << QList<int>{};
        QTest::newRow("[[A],[B]] B true") << T{{false}, {true}} << true << QList<int>{1, 1};
        QTest::newRow("[[A],[B]] both false") << T{{false}, {false}} << false << QList<int>{1, 1};
        // A true first term ends the evaluation, so the leaf of the second term has a count of 0.
        QTest::newRow("[[A],[B]] A true skips B") << T{{true}, {true}} << true << QList<int>{1, 0};
        QTest::newRow("AND stops at first false") << T{{false, true}} << false << QList<int>{1, 0};
        QTest::newRow("[[],[A]] A false") << T{{}, {false}} << false << QList<int>{1};
    }
    void terms()
    {
        QFETCH(QList<QList<bool>>, terms);
        QFETCH(bool, expected);
        QFETCH(QList<int>, evaluations);
        Market market;
        const auto item = market.add(1, QStringLiteral("AAA"));
        ListFilterCondition list;
        allowEverything(list);
        QList<Fixed *> leaves;
        for (int t = 0; t < terms.size(); ++t) {
            if (t > 0)
                list.addTerm();
            for (bool answer : terms.at(t)) {
                leaves << new Fixed(QStringLiteral("x"), answer);
                // The list owns the leaf from here on. The pointers kept aside are for reading the
                // counts and stay valid as long as the list does.
                list.addCondition(leaves.last());
            }
        }
        QCOMPARE(list.filter(item, &market.store, ListingDatastore::Today), expected);
        QList<int> counts;
        for (const Fixed *leaf : qAsConst(leaves))
            counts << leaf->evaluations;
        // The counts check the order and the short-circuiting, which the boolean result alone
        // cannot show.
        QCOMPARE(counts, evaluations);
    }

    void listRejectsBeforeTerms()
    {
        Market market;
        const auto item = market.add(1, QStringLiteral("AAA"));
        ListFilterCondition list; // no markets
        list.addSectorId(QStringLiteral("ALL"));
        list.addStockTypeId(QStringLiteral("ALL"));
        auto *leaf = new Fixed(QStringLiteral("A"));
        list.addCondition(leaf);
        QVERIFY(!list.filter(item, &market.store, ListingDatastore::Today));
        // The sets are checked before the terms, so a listing that they reject costs no leaf
        // evaluation.
        QCOMPARE(leaf->evaluations, 0);
    }

    void uiStringAndUsedFields()
    {
        ListFilterCondition list;
        QCOMPARE(list.getUIString(), QStringLiteral("Conditions: \nMarkets: "));
        list.setUIConditionString(QStringLiteral("(Last >= 5)"));
        list.addMarketId(int(F::AMEX));
        list.addMarketId(int(F::NYSE));
        // The markets were added with AMEX first but are printed with NYSE first, so the text does
        // not follow the order of the calls.
        QCOMPARE(list.getUIString(), QStringLiteral("Conditions: (Last >= 5)\nMarkets: NYSE|AMEX"));

        list.addCondition(new ValueFilterCondition(F::eLast, 0, Op::Greater, 1));
        list.addTerm();
        auto *nested = new ListFilterCondition;
        nested->addCondition(new AnalyticFilterConditionEx(F::eBid, 0, Op::Less, F::eAsk, 0, 1,
                                                           FilterCondition::Amount, true));
        nested->addCondition(new EarningsFilterCondition(ListingDatastore::Within24Hours));
        list.addCondition(nested);
        QSet<int> used;
        list.getUsedFields(used);
        // Fields are gathered from nested lists as well. The fields behind the list's own sets are
        // not reported: markets were added above, yet no market id field appears.
        QCOMPARE(used, (QSet<int>{F::eLast, F::eBid, F::eAsk}));
    }

    // --- Grouping --------------------------------------------------------------

    void grouping_data()
    {
        // An item's group number belongs to its link with the following item. A group therefore
        // reaches one item further than its number: in "V&1 W|1 X&0" the group holds V, W and X.
        QTest::addColumn<QString>("items"); // name, link (& AND, | OR), group
        QTest::addColumn<QString>("tree");
        QTest::newRow("worked example 1") << "V&1 W|1 X&0 Y&0" << "[[[[V,W],[X]],Y]]";
        // Group 1 starts at V and group 2 at W. X carries 1 again, which closes group 2 after X
        // but leaves group 1 open for Y. Y carries 0 and closes it, so the result is joined with
        // Z.
        QTest::newRow("worked example 2") << "V&1 W|2 X&1 Y&0 Z&0" << "[[[[V,[[W],[X]],Y]],Z]]";
        QTest::newRow("empty") << "" << "[[]]";
        QTest::newRow("one item ignores its group") << "V&5" << "[[V]]";
        // An OR after the last item opens a term that stays empty. Evaluation skips empty terms,
        // so the meaning is unchanged.
        QTest::newRow("one item OR tail") << "V|0" << "[[V],[]]";
        // With nothing following W there is no link for its group number to describe, and the 7
        // has no effect.
        QTest::newRow("two items, second group unread") << "V&0 W|7" << "[[V,W],[]]";
        QTest::newRow("two items in a group") << "V|3 W&0" << "[[[[V],[W]]]]";
        QTest::newRow("AND binds tighter than OR") << "A&0 B|0 C&0" << "[[A,B],[C]]";
        // The group ends at W, whose OR link both opens an empty term inside the group and
        // separates the group from X at the root.
        QTest::newRow("group ending in OR") << "V&1 W|0 X&0" << "[[[[V,W],[]]],[X]]";
        // Items B, C and D form the group although D carries 0, because the link from C to D is
        // numbered 2. The group is closed by the end of the input.
        QTest::newRow("group still open at the end") << "A&0 B&2 C|2 D&0" << "[[A,[[B,C],[D]]]]";
        // Returning to number 1 at D closes groups 3 and 2 in one step. E then joins group 1,
        // whose link from D is still open.
        QTest::newRow("same number again closes inner groups")
            << "A&1 B&2 C&3 D&1 E&0" << "[[[[A,[[B,[[C,D]]]],E]]]]";
    }
    void grouping()
    {
        QFETCH(QString, items);
        QFETCH(QString, tree);
        int deleted = 0;
        QList<IntermediateCondition> list;
        // Each word gives a one-letter name, the link sign and the group number, so "W|2" is leaf
        // W linked by OR within group 2.
        for (const QString &spec : items.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            IntermediateCondition entry;
            entry.condition = new Fixed(spec.left(1), true, &deleted);
            entry.nextOperation = spec.at(1) == QLatin1Char('|') ? 1 : 0;
            entry.group = spec.mid(2).toInt();
            list << entry;
        }
        const int leaves = list.size();
        {
            // The inner block destroys the root before the deletions are counted.
            ListFilterCondition root;
            groupConditions(&root, list);
            QCOMPARE(shape(&root), tree);
        }
        // The tree owned every leaf.
        QCOMPARE(deleted, leaves);
    }

    void groupListsCopyTheSets()
    {
        ListFilterCondition root;
        root.addMarketId(int(F::NYSE));
        root.addSectorId(Technology);
        // Each entry gives the condition, then the link, then the group. A carries OR and group 1,
        // so A and B end up in a nested list that must inherit the root's sets.
        QList<IntermediateCondition> list{{new Fixed(QStringLiteral("A")), 1, 1},
                                          {new Fixed(QStringLiteral("B")), 0, 0}};
        groupConditions(&root, list);
        const ListFilterCondition *group = child(&root, 0, 0);
        QVERIFY(group);
        QCOMPARE(group->marketIds(), QSet<int>{F::NYSE});
        QCOMPARE(group->sectorIds(), QSet<int>{Technology});
    }

    void finishGroupReturnsItsPosition()
    {
        ListFilterCondition target;
        QList<IntermediateCondition> list{{new Fixed(QStringLiteral("A")), 0, 0},
                                          {new Fixed(QStringLiteral("B")), 1, 4},
                                          {new Fixed(QStringLiteral("C")), 0, 4},
                                          {new Fixed(QStringLiteral("D")), 1, 9}};
        // Position 3 is the last item of the group, D. The run with number 4 begins at position 1,
        // so B, C and D are merged there and the four entries become two.
        QCOMPARE(finishGroup(&target, list, 3), 1);
        QCOMPARE(list.size(), 2);
        QCOMPARE(shape(list.at(1).condition), QStringLiteral("[[B],[C,D],[]]"));
        // The merged entry takes over the link and group number of its last item, D, so that an
        // enclosing group can continue from it. D's OR also left the empty term at the end of the
        // shape.
        QCOMPARE(list.at(1).nextOperation, 1);
        QCOMPARE(list.at(1).group, 9);
        // Nothing was moved into the target, so the entries still own their conditions and the
        // test has to free them.
        for (const IntermediateCondition &entry : list)
            delete entry.condition;
    }

    void symbols()
    {
        QCOMPARE(symbolToOp(QStringLiteral("=")), Op::Equal);
        QCOMPARE(symbolToOp(QStringLiteral(">=")), Op::GreaterOrEqual);
        QCOMPARE(symbolToOp(QStringLiteral("<=")), Op::LessOrEqual);
        QCOMPARE(symbolToOp(QStringLiteral(">")), Op::Greater);
        QCOMPARE(symbolToOp(QStringLiteral("<")), Op::Less);
        // A text that is no known symbol reads as Less, and an unknown unit below reads as Times,
        // so a misspelt text compiles without an error.
        QCOMPARE(symbolToOp(QStringLiteral("=>")), Op::Less);
        QCOMPARE(symbolToMultiplier(QStringLiteral("$")), FilterCondition::Amount);
        QCOMPARE(symbolToMultiplier(QStringLiteral("%")), FilterCondition::Percent);
        QCOMPARE(symbolToMultiplier(QStringLiteral("times")), FilterCondition::Times);
        QCOMPARE(symbolToMultiplier(QStringLiteral("x")), FilterCondition::Times);
    }

    // --- Compilation -----------------------------------------------------------

    void compileNull_data()
    {
        QTest::addColumn<QString>("xml");
        // Sectors, stock types and catalysts narrow a filter but do not make one. On their own
        // they compile to null, and so does a watchlist that yields no listing.
        FilterList onlySectors;
        onlySectors.sectors = {Technology};
        FilterList onlyStocks;
        onlyStocks.stocks = {0};
        FilterList onlyNews;
        onlyNews.news.insert(QStringLiteral("News"), NewsOperatorFilterHelper(QStringLiteral("News"), 0));
        FilterList unknownWatchlist;
        unknownWatchlist.watchlists = {QStringLiteral("Nowhere")};
        QTest::newRow("empty text") << QString();
        QTest::newRow("empty filter") << getXMLFromFilterList(FilterList());
        QTest::newRow("only sectors") << getXMLFromFilterList(onlySectors);
        QTest::newRow("only stock types") << getXMLFromFilterList(onlyStocks);
        QTest::newRow("only catalysts") << getXMLFromFilterList(onlyNews);
        QTest::newRow("watchlist without listings") << getXMLFromFilterList(unknownWatchlist);
    }
    void compileNull()
    {
        QFETCH(QString, xml);
        Market market;
        // There is no watchlist model here, so a watchlist named in the text has no listings to
        // contribute.
        QVERIFY(!FilterCompiler::compileXML(xml, &market.store, nullptr));
    }

    void compileLegacyNull()
    {
        Market market;
        // The legacy arguments after the store are markets, stock types, sectors and listing ids.
        // "ALL" for the middle two is not enough to form a filter, while the single listing id in
        // the next call is.
        QVERIFY(!FilterCompiler::compileString_v0(QString(), &market.store, QString(), QStringLiteral("ALL"),
                                                  QStringLiteral("ALL"), QString()));
        QVERIFY(FilterCompiler::compileString_v0(QString(), &market.store, QString(), QString(), QString(),
                                                 QStringLiteral("1")));
    }

    void compileWithoutMarketsRejectsAll()
    {
        Market market;
        const auto item = market.add(1, QStringLiteral("AAA"), {{F::eLast, 10.0f}});
        const QString xml = xmlOf({valueItem(QStringLiteral("Last"), 4, 1)}, {});
        const auto root = FilterCompiler::compileXML(xml, &market.store, nullptr);
        QVERIFY(root);
        // A condition is enough for a tree to exist, but its market set stays empty. The listing
        // is then rejected although 10 > 1 holds.
        QVERIFY(root->marketIds().isEmpty());
        QVERIFY(!root->filter(item, &market.store, ListingDatastore::Today));
        // With the market it passes.
        const auto withMarket = FilterCompiler::compileXML(xmlOf({valueItem(QStringLiteral("Last"), 4, 1)}),
                                                           &market.store, nullptr);
        QVERIFY(withMarket->filter(item, &market.store, ListingDatastore::Today));
        // The same in the legacy form.
        const auto legacy = FilterCompiler::compileString_v0(QStringLiteral("(Last > 1)"), &market.store, QString(),
                                                             QStringLiteral("ALL"), QStringLiteral("ALL"), QString());
        QVERIFY(legacy);
        QVERIFY(!legacy->filter(item, &market.store, ListingDatastore::Today));
    }

    void compileXmlShape()
    {
        Market market;
        // The link of x is OR and that of y is AND, the default. Since AND binds tighter, the
        // expected reading is x OR (y AND z).
        FilterResultItem x = valueItem(QStringLiteral("Last"), 4, 1, 1);
        FilterResultItem y = valueItem(QStringLiteral("Bid"), 4, 1);
        FilterResultItem z(QStringLiteral("Ask"));
        z.setCompareType(FilterResultItem::Analytic);
        z.setComparativeAnalyticName(QStringLiteral("Yesterday High"));
        z.setByValueOfEnabled(false); // not stored: reads back enabled
        const auto root = FilterCompiler::compileXML(xmlOf({x, y, z}), &market.store, nullptr);
        QVERIFY(root);
        QCOMPARE(root->uiConditionString(),
                 QStringLiteral("(Last > 1) OR (Bid > 1) AND (Ask = Yesterday High by 0 $ and more)"));
        // The conditions are compiled into a nested list that forms the single member of the
        // root's only term. That leaves room in the same term for catalysts, which must hold as
        // well.
        QCOMPARE(root->terms().size(), 1);
        QCOMPARE(root->terms().first().size(), 1);
        const ListFilterCondition *group = child(root.get(), 0, 0);
        QVERIFY(group);
        QCOMPARE(group->marketIds(), QSet<int>{F::NASDAQ});
        QCOMPARE(group->terms().size(), 2);
        QCOMPARE(group->terms().at(1).size(), 2);
        auto *shifted = dynamic_cast<const AnalyticFilterConditionEx *>(group->terms().at(1).at(1));
        QVERIFY(shifted);
        QCOMPARE(shifted->fieldId(), int(F::eAsk));
        QCOMPARE(shifted->fieldDay(), 0);
        QCOMPARE(shifted->comparativeFieldId(), int(F::eHigh));
        // A name that starts with "Yesterday" is split into the field and day 1, so the leaf reads
        // the high from the previous day's table.
        QCOMPARE(shifted->comparativeDay(), 1);
        QVERIFY(shifted->more());
        QCOMPARE(shifted->multiplier(), FilterCondition::Amount);
    }

    void compileItems()
    {
        Market market;
        ListFilterCondition root;
        // An earnings condition ignores name, operator and value.
        FilterList earnings = getFilterListFromString_v0(QStringLiteral("(has_72h_earnings)"));
        // The result is a bare condition with its link and group. Whoever calls this directly owns
        // the condition, which is why each part below deletes it.
        IntermediateCondition compiled = createFilterFromItem(earnings.conditions.first(), &root, &market.store);
        auto *earningsLeaf = dynamic_cast<EarningsFilterCondition *>(compiled.condition);
        QVERIFY(earningsLeaf);
        QCOMPARE(earningsLeaf->interval(), ListingDatastore::Within72Hours);
        delete compiled.condition;

        // By-value off: the plain comparison.
        FilterResultItem plain(QStringLiteral("Last"));
        plain.setCompareType(FilterResultItem::Analytic);
        plain.setComparativeAnalyticName(QStringLiteral("High"));
        plain.setByValueOfEnabled(false);
        plain.setOperator(Op::Less);
        plain.setNextOperation(1);
        plain.setGroup(6);
        compiled = createFilterFromItem(plain, &root, &market.store);
        QVERIFY(dynamic_cast<AnalyticFilterCondition *>(compiled.condition));
        // A comparison without a by-value part must not become a shifted one with offset 0, so the
        // kind of the leaf is checked from both sides.
        QVERIFY(!dynamic_cast<AnalyticFilterConditionEx *>(compiled.condition));
        QCOMPARE(compiled.nextOperation, 1);
        QCOMPARE(compiled.group, 6);
        delete compiled.condition;

        // Units and sense from the texts.
        FilterResultItem times = plain;
        times.setByValueOfEnabled(true);
        times.setMultiplier(QStringLiteral("x"));
        times.setMoreLess(QStringLiteral("More"));
        compiled = createFilterFromItem(times, &root, &market.store);
        auto *shifted = dynamic_cast<AnalyticFilterConditionEx *>(compiled.condition);
        QVERIFY(shifted);
        QCOMPARE(shifted->multiplier(), FilterCondition::Times);
        // The sense is matched by exact case: "More" is not "more" and reads as less.
        QVERIFY(!shifted->more());
        delete compiled.condition;
        // No operand here is an indicator, so compiling the items left nothing subscribed in the
        // root.
        QVERIFY(root.subscriptions().isEmpty());
    }

    void unknownNameMatchesNothing()
    {
        Market market;
        const auto item = market.add(1, QStringLiteral("AAA"), {{F::eLast, 10.0f}});
        SerialMessageHandler::ignoreMessage(QtWarningMsg,
                             "Screener condition names no listing field: \"Moonshine\"; it matches no listing");
        const auto root = FilterCompiler::compileXML(
            xmlOf({valueItem(QStringLiteral("Last"), 4, 1), valueItem(QStringLiteral("Moonshine"), 3, -1e30f)}),
            &market.store, nullptr);
        QVERIFY(root);
        const ListFilterCondition *group = child(root.get(), 0, 0);
        auto *leaf = dynamic_cast<const ValueFilterCondition *>(group->terms().first().at(1));
        QVERIFY(leaf);
        // An unknown name keeps its place in the tree as a leaf with field -1. Dropping it would
        // loosen the filter, as the other condition alone would then decide.
        QCOMPARE(leaf->fieldId(), -1);
        QCOMPARE(leaf->fieldDay(), 1);
        // The limit of -1e30 with >= admits nearly any number, so the rejection shows that the
        // leaf read no value at all.
        QVERIFY(!root->filter(item, &market.store, ListingDatastore::Today));
        // Not the first indicator field, whatever it holds.
        FilterResultItem sma = valueItem(QStringLiteral("SMA"), 3, -1e30f);
        sma.addPropertyStep1(QStringLiteral("interval"), QStringLiteral("1m"));
        sma.addPropertyStep1(QStringLiteral("period"), QStringLiteral("3"));
        const auto withIndicator = FilterCompiler::compileXML(xmlOf({sma}), &market.store, nullptr);
        // Indicator fields start at 170. This one is subscribed and given a value, so that a
        // mix-up between an unknown name and the first indicator field would show as a match.
        QCOMPARE(withIndicator->subscriptions().first()->fieldId(), 170);
        StoreAccess::storeTIValue(market.store, ListingId(1), 170, 5.0f);
        SerialMessageHandler::ignoreMessage(QtWarningMsg,
                             "Screener condition names no listing field: \"Moonshine\"; it matches no listing");
        const auto again = FilterCompiler::compileXML(xmlOf({valueItem(QStringLiteral("Moonshine"), 3, -1e30f)}),
                                                      &market.store, nullptr);
        QVERIFY(!again->filter(item, &market.store, ListingDatastore::Today));

        // An indicator name outside the 23.
        FilterResultItem bogus = valueItem(QStringLiteral("Moving Thing"), 3, -1e30f);
        bogus.addPropertyStep1(QStringLiteral("interval"), QStringLiteral("1m"));
        SerialMessageHandler::ignoreMessage(QtWarningMsg, "Screener condition names no indicator: \"Moving Thing\"; it matches no "
                                           "listing");
        const auto unknownIndicator = FilterCompiler::compileXML(xmlOf({bogus}), &market.store, nullptr);
        // An unknown indicator must not reserve a field in the store, so no subscription is made
        // for it.
        QVERIFY(unknownIndicator->subscriptions().isEmpty());
        QVERIFY(!unknownIndicator->filter(item, &market.store, ListingDatastore::Today));
    }

    void catalysts_data()
    {
        QTest::addColumn<FieldValueMap>("news");
        QTest::addColumn<bool>("expected");
        // "News" marked AND; "News2Days" and "News3Days" marked OR.
        QTest::newRow("AND and one OR") << FieldValueMap{{F::eNewsCount, 1}, {F::eNewsCount3Days, 2}} << true;
        QTest::newRow("AND and the other OR") << FieldValueMap{{F::eNewsCount, 1}, {F::eNewsCount2Days, 2}} << true;
        QTest::newRow("AND without OR") << FieldValueMap{{F::eNewsCount, 1}} << false;
        QTest::newRow("OR without AND") << FieldValueMap{{F::eNewsCount2Days, 1}, {F::eNewsCount3Days, 1}} << false;
        // A news count of 0 is present but does not satisfy the catalyst, so the field has to be
        // above zero and not merely set.
        QTest::newRow("AND field 0") << FieldValueMap{{F::eNewsCount, 0}, {F::eNewsCount2Days, 1}} << false;
    }
    void catalysts()
    {
        QFETCH(FieldValueMap, news);
        QFETCH(bool, expected);
        Market market;
        news.insert(F::eLast, 10.0f);
        const auto item = market.add(1, QStringLiteral("AAA"), news);
        QHash<QString, NewsOperatorFilterHelper> catalysts;
        catalysts.insert(QStringLiteral("News"), NewsOperatorFilterHelper(QStringLiteral("News"), 0));
        catalysts.insert(QStringLiteral("News2Days"), NewsOperatorFilterHelper(QStringLiteral("News2Days"), 1));
        catalysts.insert(QStringLiteral("News3Days"), NewsOperatorFilterHelper(QStringLiteral("News3Days"), 1));
        const auto root = FilterCompiler::compileXML(xmlOf({valueItem(QStringLiteral("Last"), 4, 1)}, {F::NASDAQ},
                                                           catalysts),
                                                     &market.store, nullptr);
        QVERIFY(root);
        // The last price of 10 passes "> 1" in each row, so the news counts alone decide the
        // result.
        QCOMPARE(root->filter(item, &market.store, ListingDatastore::Today), expected);
        // One term: the conditions, the AND catalyst, the OR list.
        QCOMPARE(root->terms().size(), 1);
        // The three members are joined by AND. The OR catalysts sit in a list of their own with
        // one term each, where either one suffices.
        QCOMPARE(root->terms().first().size(), 3);
        const ListFilterCondition *anyOf = child(root.get(), 0, 2);
        QVERIFY(anyOf);
        QCOMPARE(anyOf->terms().size(), 2);
        QCOMPARE(anyOf->marketIds(), QSet<int>{F::NASDAQ});
    }

    void indicatorOperandsShareOneField()
    {
        Market market;
        const auto item = market.add(1, QStringLiteral("AAA"), {{F::eLast, 10.0f}});
        // The first condition names the same indicator twice and the second names another. This
        // separates the number of subscriptions, three, from the number of fields, two.
        const QString text = QStringLiteral("(SMA[Interval=1m{period=3}] > SMA[Interval=1m{period=3}] by 1 $ and "
                                            "less) OR (EMA[Interval=5m{period=4}] < Last)");
        auto root = FilterCompiler::compileString_v0(text, &market.store, QStringLiteral("ALL"),
                                                     QStringLiteral("ALL"), QStringLiteral("ALL"), QString());
        QVERIFY(root);
        QCOMPARE(root->uiConditionString(), text);
        QCOMPARE(root->subscriptions().size(), 3);
        const int sma = root->subscriptions().at(0)->fieldId();
        // Both SMA operands have the same interval and period, so they share one field and its
        // values are computed once.
        QCOMPARE(root->subscriptions().at(1)->fieldId(), sma);
        const int ema = root->subscriptions().at(2)->fieldId();
        QVERIFY(sma >= 170 && ema >= 170 && ema != sma);
        QCOMPARE(market.fields.fieldIds(), (QList<int>{sma, ema}));
        auto *shifted = dynamic_cast<const AnalyticFilterConditionEx *>(root->terms().first().first());
        QVERIFY(shifted);
        QCOMPARE(shifted->fieldId(), sma);
        QCOMPARE(shifted->comparativeFieldId(), sma);

        // Evaluated from the store's indicator values.
        QVERIFY(!root->filter(item, &market.store, ListingDatastore::Today));
        // The SMA has no value, so the first alternative stays false. The stored 9 is below the
        // last price of 10, which makes the second one true.
        StoreAccess::storeTIValue(market.store, ListingId(1), ema, 9.0f);
        QVERIFY(root->filter(item, &market.store, ListingDatastore::Today));

        // Deleting the tree ends both subscriptions: the fields leave the store.
        root.reset();
        // Subscriptions live as long as the tree. When the last one for a field ends, the field is
        // released, and the value stored for it above can no longer be read.
        QVERIFY(market.fields.fieldIds().isEmpty());
        QVERIFY(!market.store.getValue(ListingId(1), ema).isValid());
    }

    void indicatorParameters_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("same");
        // Each row compiles two spellings of an indicator as the operands of one comparison and
        // asks whether they got the same field. An omitted factor counts as 0, so leaving it out
        // equals writing 0.
        QTest::newRow("absent SAR factors read 0")
            << "Parabolic SAR[Interval=1m{}]" << "Parabolic SAR[Interval=1m{accelerationF=0;afMAX=0}]" << true;
        QTest::newRow("SAR factors matter")
            << "Parabolic SAR[Interval=1m{}]" << "Parabolic SAR[Interval=1m{accelerationF=0.02;afMAX=0.2}]" << false;
        // The deviation is read as a whole number. The text "2.5" is not one and gives 0, which
        // makes it the same indicator as devUP=0.
        QTest::newRow("deviation 2.5 reads 0")
            << "Bollinger Bands Upper[Interval=1m{devDOWN=2;devUP=2.5;maTYPE=Sma;period=20}]"
            << "Bollinger Bands Upper[Interval=1m{devDOWN=2;devUP=0;maTYPE=Sma;period=20}]" << true;
        // Absent and unrecognised averaging names all stand for the same unknown kind, so the two
        // texts describe one indicator.
        QTest::newRow("absent MA kind is unknown")
            << "MACD[Interval=5m{fastPERIOD=12;slowPERIOD=26;signalPERIOD=9}]"
            << "MACD[Interval=5m{fastPERIOD=12;slowPERIOD=26;signalPERIOD=9;fastMA=Nope;slowMA=X;signalMA=Y}]"
            << true;
        QTest::newRow("intervals differ") << "SMA[Interval=1m{period=3}]" << "SMA[Interval=Daily{period=3}]"
                                          << false;
        // The same two numbers in exchanged roles are a different indicator, so fast and slow must
        // not be treated as an unordered pair.
        QTest::newRow("oscillator periods") << "Accumulation Distribution Oscillator[Interval=1m{fastPERIOD=3;slowPERIOD=10}]"
                                            << "Accumulation Distribution Oscillator[Interval=1m{fastPERIOD=10;slowPERIOD=3}]"
                                            << false;
    }
    void indicatorParameters()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, same);
        Market market;
        const auto root = FilterCompiler::compileString_v0(QStringLiteral("(%1 > %2)").arg(first, second),
                                                           &market.store, QStringLiteral("ALL"), QStringLiteral("ALL"),
                                                           QStringLiteral("ALL"), QString());
        QVERIFY(root);
        QCOMPARE(root->subscriptions().size(), 2);
        // A subscription is counted for each operand, shared or not, so the comparison has to be
        // made on the field ids.
        QCOMPARE(root->subscriptions().at(0)->fieldId() == root->subscriptions().at(1)->fieldId(), same);
    }

    void legacyLists()
    {
        Market market;
        market.add(1, QStringLiteral("AAA"), {{F::eStockType, int(F::ETF)}});
        market.add(2, QStringLiteral("BBB"), {{F::eSector, QStringLiteral("Finance")}});
        // "ALL" everywhere and no conditions: only the sets decide.
        auto root = FilterCompiler::compileString_v0(QString(), &market.store, QStringLiteral("ALL"),
                                                     QStringLiteral("ALL"), QStringLiteral("ALL"), QString());
        QVERIFY(root);
        QCOMPARE(root->terms(), (QList<QList<const FilterCondition *>>{{}}));
        QVERIFY(root->filter(market.item(1), &market.store, ListingDatastore::Today));
        // Listing 9 is not in the store. Its market reads 0, which "ALL" does not include, so even
        // the widest filter rejects it.
        QVERIFY(!root->filter(market.item(9), &market.store, ListingDatastore::Today));
        // An empty stock-type text: only listings without a stock type pass.
        root = FilterCompiler::compileString_v0(QString(), &market.store, QStringLiteral("ALL"), QString(),
                                                QStringLiteral("ALL"), QString());
        QCOMPARE(root->stockTypeIds(), QSet<F::StockTypes>{F::InvalidStockType});
        QVERIFY(!root->filter(market.item(1), &market.store, ListingDatastore::Today));
        // The defaults are off so that the stock type is really missing. It then reads as the
        // invalid type, the one member of the set.
        market.add(4, QStringLiteral("DDD"), {{F::eMarketId, int(F::NASDAQ)}, {F::eSector, QStringLiteral("Finance")}},
                   false);
        QVERIFY(root->filter(market.item(4), &market.store, ListingDatastore::Today));
        // Parts are taken as they are.
        root = FilterCompiler::compileString_v0(QString(), &market.store, QStringLiteral("NYSE| NASDAQ|nasdaq"),
                                                QStringLiteral("ETFs|"), QStringLiteral("Finance"),
                                                QStringLiteral("2|x|3"));
        // Parts are not trimmed, so " NASDAQ" with its space names no market, while "nasdaq" is
        // found regardless of case.
        QCOMPARE(root->marketIds(), (QSet<int>{F::NYSE, F::NASDAQ}));
        // The text ends in a separator, so its last part is empty and adds the invalid stock type
        // next to ETF.
        QCOMPARE(root->stockTypeIds(), (QSet<F::StockTypes>{F::ETF, F::InvalidStockType}));
        QCOMPARE(root->sectorIds(), QSet<int>{Finance});
        // A part that is no number becomes listing id 0 instead of being dropped.
        QCOMPARE(root->listingIds(), (QSet<ListingId>{ListingId(2), ListingId(0), ListingId(3)}));
    }

    void watchlistListings()
    {
        Market market;
        market.add(1, QStringLiteral("AAA"), {{F::eLast, 10.0f}});
        market.add(2, QStringLiteral("BBB"), {{F::eLast, 10.0f}});
        market.add(3, QStringLiteral("CCC"), {{F::eLast, 10.0f}});
        // The two models are declared before the watchlists model that receives their addresses,
        // so they outlive it.
        LiveDataModel tech(QStringLiteral("Tech"), &market.store, nullptr, false);
        tech.addListing(QStringLiteral("BBB"));
        LiveDataModel banks(QStringLiteral("Banks"), &market.store, nullptr, false);
        banks.addListing(QStringLiteral("CCC"));
        // Confirms that both symbols were found in the store. Otherwise the missing ids below
        // could be blamed on the watchlist lookup.
        QCOMPARE(tech.rowCount() + banks.rowCount(), 2);
        WatchlistsModel watchlists;
        watchlists.addWatchlistModel(&tech, {}, -1, -1);
        watchlists.addWatchlistModel(&banks, {}, -1, -1);
        const QSet<QString> names{QStringLiteral("Tech"), QStringLiteral("Banks"), QStringLiteral("Missing")};
        const QSet<ListingId> ids = watchlistListingIds(&watchlists, names);
        // A name without a watchlist contributes nothing and does not spoil the others.
        QCOMPARE(ids, (QSet<ListingId>{ListingId(2), ListingId(3)}));
        QVERIFY(watchlistListingIds(&watchlists, {QStringLiteral("tech")}).isEmpty());
        // Names match by exact case, as the line before shows, and a missing controller yields an
        // empty set. The cast gives the null a definite pointer type.
        QVERIFY(watchlistListingIds(static_cast<WatchlistController *>(nullptr), names).isEmpty());

        // Listings alone make a filter: no markets, no conditions.
        FilterList list;
        list.watchlists = names;
        list.sectors = {Technology};
        list.stocks = {0};
        const auto root = FilterCompiler::compileFilterList(list, ids, &market.store);
        QVERIFY(root);
        QCOMPARE(root->listingIds(), ids);
        // The root has no condition but is not null, because a set of listings is enough to make a
        // filter.
        QVERIFY(root->terms().first().isEmpty());
        // ... which reject everything, having no market.
        QVERIFY(!root->filter(market.item(2), &market.store, ListingDatastore::Today));
        list.markets = {F::NASDAQ};
        const auto withMarket = FilterCompiler::compileFilterList(list, ids, &market.store);
        // With the market allowed, the listing set decides: listing 1 has the same market, sector
        // and stock type as listing 2 and differs in not being listed.
        QVERIFY(!withMarket->filter(market.item(1), &market.store, ListingDatastore::Today));
        QVERIFY(withMarket->filter(market.item(2), &market.store, ListingDatastore::Today));
        QVERIFY(!FilterCompiler::compileFilterList(FilterList(), {}, &market.store));

        // Numbers no stock type has (a hand-edited or foreign file) name none.
        list.stocks = {94975, -1, int(F::ETF)};
        const auto withOddTypes = FilterCompiler::compileFilterList(list, ids, &market.store);
        // The unknown numbers are dropped rather than stored, -1 included, so a stored list cannot
        // use it to admit listings without a stock type.
        QCOMPARE(withOddTypes->stockTypeIds(), (QSet<F::StockTypes>{F::ETF}));
    }

    // A tree is decided from one read of each listing's record: on random
    // trees and listings (missing values, NaNs, restrictions that fail,
    // listings missing from a day's table, leaves that read the store
    // themselves) it answers what reading each value on its own gives.
    void randomTreesReadAsTheirLeaves_data()
    {
        QTest::addColumn<quint32>("seed");
        // The seeds are fixed, so a failing row can be run again by name.
        for (quint32 seed = 1; seed <= 8; ++seed)
            QTest::addRow("seed %u", seed) << seed;
    }
    void randomTreesReadAsTheirLeaves()
    {
        QFETCH(quint32, seed);
        // One generator supplies both the records and the trees, so adding or removing a draw
        // changes everything generated after it.
        QRandomGenerator random(seed);
        Market market;
        constexpr int listings = 40;
        // One listing more than the trees are told about is created. It exists to have a record
        // for the previous day and none for today.
        for (int id = 1; id <= listings + 1; ++id) {
            FieldValueMap values;
            // Writes a field only if there is a value, so a drawn invalid variant becomes an
            // absent field rather than a stored empty one.
            const auto put = [&](F::Type field, const QVariant &value) {
                if (value.isValid())
                    values.insert(field, value);
            };
            put(F::eLast, randomNumber(random));
            put(F::ePercChange, randomNumber(random));
            const QVariant volume = randomNumber(random);
            // NaN has no whole-number form, so such a draw leaves the volume missing. Doubling
            // turns the halves into whole numbers: 2.5 becomes 5 and -0.5 becomes -1.
            if (volume.isValid() && !std::isnan(volume.toFloat()))
                put(F::eVolume, qlonglong(volume.toFloat() * 2));
            put(F::eTrades, random.bounded(3) ? QVariant(random.bounded(-3, 4)) : QVariant());
            put(F::eCompanyName, random.bounded(2) ? QStringLiteral("1.5") : QStringLiteral("Acme"));
            // Each restriction field now and then missing on its own.
            if (random.bounded(4))
                put(F::eMarketId, random.bounded(2) ? int(F::NASDAQ) : int(F::NYSE));
            if (random.bounded(4))
                put(F::eSector, random.bounded(2) ? QStringLiteral("Technology") : QStringLiteral("Finance"));
            if (random.bounded(4))
                put(F::eStockType, random.bounded(2));
            values.insert(F::eSymbol, QStringLiteral("S%1").arg(id));
            // The last listing is in the previous day's table only.
            if (id <= listings) {
                market.store.setValues(values, ListingId(id), ListingDatastore::Today);
                // Indicator values are stored without a day and only for listings that have a
                // record for today.
                const QVariant indicator = randomNumber(random);
                if (indicator.isValid())
                    StoreAccess::storeTIValue(market.store, ListingId(id), kIndicatorField, indicator.toFloat());
            }
            // About half of the listings also get a record for the previous day, and the extra one
            // always does. Without it the extra listing would exist in neither table.
            if (random.bounded(2) || id > listings) {
                // The last price is drawn again, so the two days usually differ and reading the
                // wrong table can change an answer.
                values.insert(F::eLast, float(random.bounded(-6, 7)) / 2.0f);
                market.store.setValues(values, ListingId(id), ListingDatastore::PreviousDay);
            }
        }

        for (int tree = 0; tree < 40; ++tree) {
            // The root owns its nested lists and leaves, and the smart pointer frees each tree
            // before the next one is built.
            const std::unique_ptr<ListFilterCondition> root(randomList(random, 2, nullptr, listings));
            for (int id = 1; id <= listings + 1; ++id) {
                const auto item = market.item(id);
                // Forty trees, 41 listings and two days give 3280 comparisons for each seed.
                for (const auto day : {ListingDatastore::Today, ListingDatastore::PreviousDay}) {
                    const bool expected = referenceFilter(root.get(), ListingId(id), market.store, day);
                    // Only mismatches are reported. The message names the tree, listing and day,
                    // which together with the seed locate the failing combination.
                    if (root->filter(item, &market.store, day) != expected)
                        QFAIL(qPrintable(QStringLiteral("tree %1, listing %2, day %3: %4 expected")
                                             .arg(tree)
                                             .arg(id)
                                             .arg(int(day))
                                             .arg(expected)));
                }
            }
        }
    }

    void factoriesReachTheInstalledCompiler()
    {
        Market market;
        const auto item = market.add(1, QStringLiteral("AAA"), {{F::eLast, 10.0f}});
        FilterCompiler compiler;
        // The installed compiler is shared by the static factory functions, and it is a local
        // object here, so it must be uninstalled before this case ends.
        FilterCondition::setCompiler(&compiler);
        const auto legacy = FilterCondition::createFilterFromString_v0(QStringLiteral("(Last >= 10)"), &market.store,
                                                                       QStringLiteral("ALL"), QStringLiteral("ALL"),
                                                                       QStringLiteral("ALL"), QString());
        const auto xml = FilterCondition::createFilterFromXML(xmlOf({valueItem(QStringLiteral("Last"), 0, 10)}),
                                                              &market.store, nullptr);
        // This comes before the checks because a failing QVERIFY returns at once and would leave
        // the factories pointing at a destroyed object.
        FilterCondition::setCompiler(nullptr);
        QVERIFY(legacy && xml);
        QVERIFY(legacy->filter(item, &market.store, ListingDatastore::Today));
        // The legacy text asks for >= 10 and the XML for < 10, so the price of 10 must give
        // opposite answers. That shows each factory compiled its own input.
        QVERIFY(!xml->filter(item, &market.store, ListingDatastore::Today));
    }
};

QTEST_MAIN(TestFilterConditions)
#include "tst_filterconditions.moc"
