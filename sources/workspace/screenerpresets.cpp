/*
 * Builds the preset filters as finished XML. build() prepares one base filter holding the full
 * selections; its lambdas copy that base, put in conditions made by the two helpers above it and
 * append the resulting XML to a group. Six groups of four price caps, two of seven exchange
 * choices and two of two earnings choices give 24 + 14 + 4 = 42 entries. Each group is filled
 * before the next one is added, and the order of the calls is the order of the menu.
 */
#include "screenerpresets.h"

#include <filterlist.h>
#include <filterresultitem.h>
#include <simplelistingfieldenum.h>

#include <functional>

const QString ScreenerPresets::ROOT_TITLE = QStringLiteral("QRV Filter");
// The disabled rule has to stay last: it ties with the selected rule in specificity, and Qt then
// lets the later one win, so a disabled item under the cursor keeps its grey text instead of
// lighting up.
const QString ScreenerPresets::MENU_STYLE_SHEET = QStringLiteral(
    "QMenu { background-color:white; border: 1px solid rgb(200,200,200); } "
    "QMenu::item { color: rgb(4,55,73); background-color: transparent; } "
    "QMenu::item:selected { color: white; background-color: rgb(4,55,73); } "
    "QMenu::item:disabled { color: rgb(100,100,100); background-color: transparent; }");

namespace {

using F = SimpleListingFieldEnum;

// These numbers go to setOperator() as plain ints and must stay the codes FilterResultItem uses;
// renumbering them would change what the presets ask for without a compile error.
enum Operator { LessOrEqual = 1, MoreOrEqual = 3, More = 4 };

// Constants are single-precision, as the builder stores them.
constexpr float kMinimumMove = 0.0001f;
constexpr float kMinimumVolume = 50000.0f;
constexpr float kMinimumTrades = 1.0f;
constexpr float kEarningsMove = 5.0f;
// This and the next constant are percentages, not fractions, because they are passed along with
// the unit "%": 100 is the whole of the compared value and 0.1 a thousandth of it.
constexpr float kDoubledPercent = 100.0f;
constexpr float kNearHighPercent = 0.1f;

const QString ICON_FOLDER = QStringLiteral("Resources/Icons/");

FilterResultItem valueCondition(const QString &name, int op, float value)
{
    FilterResultItem item(name);
    item.setCompareType(FilterResultItem::Value);
    item.setOperator(op);
    item.setValue(value);
    return item;
}

// Compares the field `name` with another field instead of a fixed number. `byValue`, `multiplier`
// and `moreLess` together say how far off that other field the limit lies: 100, "%" and "more"
// read as 100% above it.
FilterResultItem analyticCondition(const QString &name, int op, const QString &other, float byValue,
                                   const QString &multiplier, const QString &moreLess)
{
    FilterResultItem item(name);
    item.setCompareType(FilterResultItem::Analytic);
    item.setOperator(op);
    item.setComparativeAnalyticName(other);
    item.setByValueOf(byValue);
    item.setMultiplier(multiplier);
    item.setMoreLess(moreLess);
    return item;
}

} // namespace

// The caps are upper limits only, so the entries overlap: a listing at 4 meets the price condition
// of 20, 10 and 5, but not that of 1. The list lives until the program ends, so the reference
// stays good.
const QList<int> &ScreenerPresets::priceCaps()
{
    static const QList<int> caps{20, 10, 5, 1};
    return caps;
}

const QList<int> &ScreenerPresets::marketIds()
{
    static const QList<int> markets{F::NYSE, F::NASDAQ, F::AMEX, F::OTCBB, F::PINKSHEETS, F::BATS};
    return markets;
}

QList<ScreenerPresets::Group> ScreenerPresets::build(const QList<int> &sectors, const QList<int> &stockTypes)
{
    const QSet<int> allMarkets(marketIds().cbegin(), marketIds().cend());

    // Every preset starts from all markets, sectors and stock types, with no
    // news catalysts and no watchlists.
    FilterList base;
    base.markets = allMarkets;
    base.sectors = QSet<int>(sectors.cbegin(), sectors.cend());
    base.stocks = QSet<int>(stockTypes.cbegin(), stockTypes.cend());

    QList<Group> groups;
    // The returned reference points into `groups` and may dangle once another group is appended.
    // Fill a group within the same statement, as the calls below do, and don't keep the reference
    // across a second addGroup().
    const auto addGroup = [&groups](const QString &title, const QString &icon) -> Group & {
        groups.append(Group{title, ICON_FOLDER + icon, {}});
        return groups.last();
    };
    // The XML is written out at once, so a caller may go on changing `filter` for its next entry
    // without touching this one. The group's title is copied in, giving result names such as
    // "Biggest $ Gainers $5 and under".
    const auto addEntry = [](Group &group, const QString &text, const FilterList &filter) {
        group.entries.append(Entry{group.title, text, getXMLFromFilterList(filter)});
    };

    // Cap entries: the first condition takes the cap.
    const auto addCapEntries = [&](Group &group, const std::function<QList<FilterResultItem>(float)> &conditions) {
        // Each cap starts from a fresh copy of the base; cap 5 gives the text "$5 and under" and
        // conditions made with 5.0.
        for (int cap : priceCaps()) {
            FilterList filter = base;
            filter.conditions = conditions(static_cast<float>(cap));
            addEntry(group, QStringLiteral("$%1 and under").arg(cap), filter);
        }
    };
    // Returns a function that waits for the cap. `moveField` is captured by value because the
    // parameter is gone by the time addCapEntries() calls that function. The tiny minimum move
    // leaves out unchanged and falling listings: a move of 0 fails `>= 0.0001`.
    const auto capsTable = [](const QString &moveField) {
        return [moveField](float cap) {
            return QList<FilterResultItem>{valueCondition(QStringLiteral("Last"), LessOrEqual, cap),
                                           valueCondition(moveField, MoreOrEqual, kMinimumMove),
                                           valueCondition(QStringLiteral("Volume"), MoreOrEqual, kMinimumVolume)};
        };
    };
    // Like capsTable, but with the move measured against an earlier close: 100% more means
    // doubled, so a past close of 2 asks for a Last of 4 or more. At least one trade is required
    // in place of the volume minimum.
    const auto multiDayTable = [](const QString &pastClose) {
        return [pastClose](float cap) {
            return QList<FilterResultItem>{
                valueCondition(QStringLiteral("Last"), LessOrEqual, cap),
                valueCondition(QStringLiteral("Trades"), MoreOrEqual, kMinimumTrades),
                analyticCondition(QStringLiteral("Last"), MoreOrEqual, pastClose, kDoubledPercent, QStringLiteral("%"),
                                  QStringLiteral("more"))};
        };
    };

    addCapEntries(addGroup(QStringLiteral("Biggest $ Gainers"), QStringLiteral("basic_dol_gainers.png")),
                  capsTable(QStringLiteral("Net Change")));
    addCapEntries(addGroup(QStringLiteral("Biggest % Gainers"), QStringLiteral("basic_pc_gainers.png")),
                  capsTable(QStringLiteral("% Chg")));
    addCapEntries(addGroup(QStringLiteral("Biggest $ Gainers Over 3 Days"), QStringLiteral("basic_dol_gainers_3d.png")),
                  multiDayTable(QStringLiteral("Close 3 Days Ago")));
    addCapEntries(addGroup(QStringLiteral("Biggest $ Gainers Over 5 Days"), QStringLiteral("basic_dol_gainers_5d.png")),
                  multiDayTable(QStringLiteral("Close 5 Days Ago")));
    // The percent pairs run the same filters as the dollar pairs; only their
    // result names differ.
    addCapEntries(addGroup(QStringLiteral("Biggest % Gainers Over 3 Days"), QStringLiteral("basic_pc_gainers_3d.png")),
                  multiDayTable(QStringLiteral("Close 3 Days Ago")));
    addCapEntries(addGroup(QStringLiteral("Biggest % Gainers Over 5 Days"), QStringLiteral("basic_pc_gainers_5d.png")),
                  multiDayTable(QStringLiteral("Close 5 Days Ago")));

    // Exchange entries: all markets first, then one market each.
    const auto addExchangeEntries = [&](Group &group, const QString &moveField) {
        // One copy serves all seven entries. "All Exchanges" must be added first, while `markets`
        // still holds the full set; the loop then replaces that set with a single id each time and
        // leaves the condition alone. There is no price cap or volume minimum here.
        FilterList filter = base;
        filter.conditions = {valueCondition(moveField, MoreOrEqual, kMinimumMove)};
        addEntry(group, QStringLiteral("All Exchanges"), filter);
        for (int market : marketIds()) {
            filter.markets = {market};
            addEntry(group, F::getMarketName(static_cast<F::Markets>(market)), filter);
        }
    };
    addExchangeEntries(addGroup(QStringLiteral("Biggest % Gainers By Exchange"), QStringLiteral("basic_pc_gainers_exch.png")),
                       QStringLiteral("% Chg"));
    addExchangeEntries(addGroup(QStringLiteral("Biggest $ Gainers By Exchange"), QStringLiteral("basic_dol_gainers_exch.png")),
                       QStringLiteral("Net Change"));

    // Earnings entries: listings whose earnings count in the window is above
    // zero, up 5% on the day or trading at the day's high.
    const auto addEarningsEntries = [&](Group &group, const QString &moveText, const QString &countField) {
        // Strictly more than zero, so a count of 1 passes and 0 does not. Both entries of the
        // group share this condition.
        const FilterResultItem hadEarnings = valueCondition(countField, More, 0.0f);
        FilterList filter = base;
        filter.conditions = {valueCondition(QStringLiteral("% Chg"), MoreOrEqual, kEarningsMove), hadEarnings};
        addEntry(group, moveText, filter);
        // Assigning the list drops the 5% condition of the first entry, so `hadEarnings` has to be
        // named again.
        filter.conditions = {analyticCondition(QStringLiteral("Last"), LessOrEqual, QStringLiteral("High"),
                                               kNearHighPercent, QStringLiteral("%"), QStringLiteral("less")),
                             hadEarnings};
        addEntry(group, QStringLiteral("hitting new daily highs"), filter);
    };
    addEarningsEntries(addGroup(QStringLiteral("Earnings in past 24 hours"), QStringLiteral("basic_earnings_24h.png")),
                       QStringLiteral("up 5% intraday 24h"), QStringLiteral("Earnings2Days"));
    addEarningsEntries(addGroup(QStringLiteral("Earnings in past 72 hours"), QStringLiteral("basic_earnings_72h.png")),
                       QStringLiteral("up 5% intraday 72h"), QStringLiteral("Earnings3Days"));

    return groups;
}
