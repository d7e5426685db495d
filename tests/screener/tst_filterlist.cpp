// The screener filter's stored forms: the filter XML (writer and reader), the
// legacy condition text and the display texts.

#include <filterlist.h>

#include <QtTest>

// Checks that a screener filter survives being turned into text and back. Small builders make
// condition items and a full sample filter, and the tests then push these through the XML writer
// and reader, the reader of the older parenthesised text, and the display texts. Exact strings are
// compared in the writing direction and field values in the reading direction, so a changed byte
// and a changed meaning both show up. Most tests are table driven: a slot ending in _data fills
// the rows and the slot of the same name runs once per row. The metatype declaration lets
// condition items travel through those tables as column values.
Q_DECLARE_METATYPE(FilterResultItem)

namespace {

using Params = QMap<QString, QVariant>;

// Builds a condition that compares a named quantity with a fixed number. The operator is an index:
// 0 is <, 1 is <=, 2 is =, 3 is >= and 4 is >. The next operation is 0 for AND and 1 for OR, and
// it belongs to the condition on the left of the join.
FilterResultItem valueItem(const QString &name, int op, float value, int next = 0, int group = 0)
{
    FilterResultItem item(name);
    item.setCompareType(FilterResultItem::Value);
    item.setOperator(op);
    item.setValue(value);
    item.setNextOperation(next);
    item.setGroup(group);
    return item;
}

// Builds a condition that compares one named quantity with another, optionally offset by an
// amount. The defaults of 0, "$" and "more" are also what the legacy reader yields when the text
// has no "by" clause, so the legacy rows lean on them; changing a default here changes those
// expectations. The step 1 map holds parameters of the left operand, the step 3 map those of the
// right.
FilterResultItem analyticItem(const QString &name, int op, const QString &right, float byValue = 0,
                              const QString &multiplier = QStringLiteral("$"),
                              const QString &moreLess = QStringLiteral("more"), const Params &step1 = {},
                              const Params &step3 = {})
{
    FilterResultItem item(name);
    item.setCompareType(FilterResultItem::Analytic);
    item.setOperator(op);
    item.setComparativeAnalyticName(right);
    item.setByValueOf(byValue);
    item.setMultiplier(multiplier);
    item.setMoreLess(moreLess);
    for (auto it = step1.cbegin(); it != step1.cend(); ++it)
        item.addPropertyStep1(it.key(), it.value());
    for (auto it = step3.cbegin(); it != step3.cend(); ++it)
        item.addPropertyStep3(it.key(), it.value());
    return item;
}

// Adds the join and group that analyticItem has no parameters for. The item is taken by value, so
// the caller's object stays as it was and the changed copy is returned.
FilterResultItem linked(FilterResultItem item, int next, int group = 0)
{
    item.setNextOperation(next);
    item.setGroup(group);
    return item;
}

// Two conditions (one an indicator with parameters), two catalysts and
// sets of several members.
FilterList fixture()
{
    FilterList list;
    list.conditions << valueItem(QStringLiteral("Last"), 3, 5.0f);
    list.conditions << linked(analyticItem(QStringLiteral("SMA"), 4, QStringLiteral("Last"), 2.5f,
                                           QStringLiteral("%"), QStringLiteral("less"),
                                           {{QStringLiteral("period"), QStringLiteral("20")},
                                            {QStringLiteral("interval"), QStringLiteral("1m")}}),
                              1, 1);
    // The catalysts and the sets below are given out of sorted order on purpose, since the
    // expected XML lists them sorted.
    list.news.insert(QStringLiteral("News Today"), NewsOperatorFilterHelper(QStringLiteral("News Today"), 0));
    list.news.insert(QStringLiteral("Breaking News"), NewsOperatorFilterHelper(QStringLiteral("Breaking News"), 1));
    list.markets = {2, 1, 6};
    // 12 and 3 tell a numeric sort from a text sort: the XML must give 3 before 12, while sorting
    // as text would put 12 first.
    list.sectors = {12, 3};
    list.stocks = {25, 0};
    list.watchlists = {QStringLiteral("Tech"), QStringLiteral("Banks")};
    return list;
}

// The exact bytes expected for fixture(). A value condition carries a value element, while an
// analytic one carries comparativeAnalytic, byValue, multiplier and moreLess instead. Parameters
// come in key order, so interval precedes period although the fixture names period first, and the
// empty step 3 map leaves no element behind. The last condition still writes its OR, though
// nothing follows it.
const char *const kFixtureXml =
    "<filter><conditions>"
    "<condition><name>Last</name><compareType>value</compareType><operator>&gt;=</operator><value>5</value>"
    "<nextOperation>AND</nextOperation><group>0</group></condition>"
    "<condition><name>SMA</name><compareType>analytic</compareType><operator>&gt;</operator>"
    "<comparativeAnalytic>Last</comparativeAnalytic><byValue>2.5</byValue><multiplier>%</multiplier>"
    "<moreLess>less</moreLess><nextOperation>OR</nextOperation><group>1</group>"
    "<step1map><interval>1m</interval><period>20</period></step1map></condition>"
    "</conditions>"
    "<news><condition logicOperation=\"OR\">Breaking News</condition>"
    "<condition logicOperation=\"AND\">News Today</condition></news>"
    "<markets><market>1</market><market>2</market><market>6</market></markets>"
    "<sectors><sector>3</sector><sector>12</sector></sectors>"
    "<stocks><stock>0</stock><stock>25</stock></stocks>"
    "<watchlists><watchlist>Banks</watchlist><watchlist>Tech</watchlist></watchlists>"
    "</filter>";

} // namespace

// Each test builds its own lists, so the slots share no state and can be run singly or in any
// order.
class TestFilterList : public QObject
{
    Q_OBJECT

private slots:
    // --- Filter XML --------------------------------------------------------

    void xmlGoldenAndRoundTrip()
    {
        const FilterList list = fixture();
        const QString xml = getXMLFromFilterList(list);
        QCOMPARE(xml, QString::fromLatin1(kFixtureXml));
        const FilterList back = getFilterListFromXML(xml);
        QCOMPARE(back.conditions.size(), 2);
        // The conditions are compared one by one before the whole list, so that a failure points
        // at the condition that differs.
        QVERIFY(back.conditions.at(0) == list.conditions.at(0));
        QVERIFY(back.conditions.at(1) == list.conditions.at(1));
        QVERIFY(back == list);
        // Equal filters give equal bytes, whatever order the sets were
        // filled in.
        FilterList same = list;
        // Assigning the same members in another order leaves the filter equal, so the text must
        // not depend on how a set happens to iterate. Without sorting in the writer this could
        // pass or fail from one run to the next.
        same.markets = {6, 1, 2};
        same.watchlists = {QStringLiteral("Banks"), QStringLiteral("Tech")};
        QCOMPARE(getXMLFromFilterList(same), xml);
    }

    void xmlEmptyList()
    {
        const QString xml = getXMLFromFilterList(FilterList());
        // Empty containers are still written, as self-closing elements in the usual order, instead
        // of being left out.
        QCOMPARE(xml, QStringLiteral("<filter><conditions/><news/><markets/><sectors/><stocks/><watchlists/></filter>"));
        QVERIFY(getFilterListFromXML(xml) == FilterList());
        // Empty text is accepted as well and gives the same empty filter as the skeleton document.
        QVERIFY(getFilterListFromXML(QString()) == FilterList());
    }

    // A stored condition comes back as the very float it was: saving,
    // restoring or exporting a filter must not move its threshold.
    void xmlValueRoundTripsExactly_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        // Seven significant digits: a writer limited to six would give 1.23457e+06, which reads
        // back as 1234570.
        QTest::newRow("1234567") << 1234567.0f << "1234567";
        // The expected text is the shortest one that still reads back as the same float. The float
        // nearest to 1234.5678 is about 1234.567749, and with four decimals 1234.5677 is closer to
        // it than 1234.5678; both read back as that float.
        QTest::newRow("1234.5678") << 1234.5678f << "1234.5677";
        QTest::newRow("12345.67") << 12345.67f << "12345.67";
        QTest::newRow("16777215") << 16777215.0f << "16777215";
        QTest::newRow("3e+38") << 3.0e38f << "3e+38";
        // The exponent form is chosen where it is shorter, here five characters against seven, so
        // readers of the XML must accept exponents.
        QTest::newRow("1000000") << 1000000.0f << "1e+06";
        QTest::newRow("0.1") << 0.1f << "0.1";
        QTest::newRow("-5.5") << -5.5f << "-5.5";
        QTest::newRow("123.4567") << 123.4567f << "123.4567";
        // Eight digits are needed here: 0.3333333 would read back as a neighbouring float.
        QTest::newRow("1/3") << 1.0f / 3.0f << "0.33333334";
    }
    void xmlValueRoundTripsExactly()
    {
        QFETCH(float, value);
        QFETCH(QString, text);
        FilterList list;
        list.conditions << valueItem(QStringLiteral("Last"), 0, value);
        // The same number also goes in as the by-value offset, because the value and byValue
        // elements must both keep it exactly.
        FilterResultItem offset = analyticItem(QStringLiteral("Last"), 0, QStringLiteral("High"), value);
        list.conditions << offset;
        const QString xml = getXMLFromFilterList(list);
        QVERIFY2(xml.contains(QStringLiteral("<value>%1</value>").arg(text)), qPrintable(xml));
        QVERIFY2(xml.contains(QStringLiteral("<byValue>%1</byValue>").arg(text)), qPrintable(xml));
        // Older copies read the text with toFloat too.
        QCOMPARE(text.toFloat(), value);
        const FilterList back = getFilterListFromXML(xml);
        // Plain == is used because QCOMPARE treats floats as equal when they are merely close,
        // which would hide a threshold that moved by a tiny step.
        QVERIFY(back.conditions.at(0).getValue() == value);
        QVERIFY(back.conditions.at(1).getByValueOf() == value);
        // And again: a second save writes the same text.
        QCOMPARE(getXMLFromFilterList(back), xml);
    }

    // The XML does not carry the switched-off state of the by-value offset. The writer still
    // stores the offset, its multiplier and its direction, and the item comes back with the offset
    // switched on.
    void xmlByValueDisabledStillWritesOffset()
    {
        FilterList list;
        FilterResultItem item = analyticItem(QStringLiteral("Last"), 1, QStringLiteral("High"), 3.0f,
                                             QStringLiteral("times"), QStringLiteral("less"));
        item.setByValueOfEnabled(false);
        list.conditions << item;
        const QString xml = getXMLFromFilterList(list);
        QVERIFY2(xml.contains(QStringLiteral("<comparativeAnalytic>High</comparativeAnalytic><byValue>3</byValue>"
                                             "<multiplier>times</multiplier><moreLess>less</moreLess>")),
                 qPrintable(xml));
        // An analytic condition must have no fixed value. The search text includes the opening
        // bracket, so byValue does not match it.
        QVERIFY(!xml.contains(QStringLiteral("<value>")));
        // QList::value returns a default item when the list is too short, so a failed read shows
        // up as a failed comparison and not as an out-of-range access.
        const FilterResultItem back = getFilterListFromXML(xml).conditions.value(0);
        QVERIFY(back.getByValueOfEnabled());
        QCOMPARE(back.getByValueOf(), 3.0f);
        QCOMPARE(back.getMultiplier(), QStringLiteral("times"));
        QCOMPARE(back.getMoreLess(), QStringLiteral("less"));
        QCOMPARE(back.getEarnings(), int(FilterResultItem::NoEarnings));
    }

    void xmlOutOfRangeEnumsWriteEmptyText()
    {
        // Operator 7, next operation 5 and, below, compare type 3 all lie outside the known
        // choices. The writer must give empty text for them, and it treats a compare type it
        // doesn't know like an analytic one, hence the comparativeAnalytic element.
        FilterResultItem item = valueItem(QStringLiteral("Last"), 7, 1.0f, 5);
        item.setCompareType(3);
        FilterList list;
        list.conditions << item;
        const QString xml = getXMLFromFilterList(list);
        QVERIFY2(xml.contains(QStringLiteral("<compareType></compareType><operator></operator>"
                                             "<comparativeAnalytic>")),
                 qPrintable(xml));
        QVERIFY2(xml.contains(QStringLiteral("<nextOperation></nextOperation>")), qPrintable(xml));
        // Read back: an unknown symbol is ">", an unknown compare type analytic.
        const FilterResultItem back = getFilterListFromXML(xml).conditions.value(0);
        // The round trip is not lossless for such items: operator 7 becomes 4, compare type 3
        // becomes 0, and next operation 5 becomes 0, which is AND.
        QCOMPARE(back.getOperator(), 4);
        QCOMPARE(back.getCompareType(), 0);
        QCOMPARE(back.getNextOperation(), 0);
    }

    // Each row gives a document and how much of it must survive. The reader keeps what it had
    // gathered before the point where it stops, so the counts show where reading ended.
    void xmlReaderStops_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<int>("conditions");
        QTest::addColumn<QStringList>("catalysts");
        QTest::addColumn<int>("markets");
        QTest::addColumn<int>("watchlists");

        // The step map is the last child of its condition. The reader has to leave the map and the
        // condition cleanly, or the second condition and the containers after it would be lost.
        QTest::newRow("step map then the rest")
            << "<filter><conditions><condition><name>SMA</name><group>2</group><step1map><interval>1m</interval>"
               "<period>20</period></step1map></condition><condition><name>Last</name></condition></conditions>"
               "<news><condition>X</condition></news><markets><market>1</market></markets>"
               "<watchlists><watchlist>W</watchlist></watchlists></filter>"
            << 2 << QStringList{"X"} << 1 << 1;
        // The wrong child still leaves one catalyst with an empty name, which is why the expected
        // list holds one empty string and is not empty. The markets and watchlists after it are
        // not reached.
        QTest::newRow("news child of another name ends reading")
            << "<filter><conditions><condition><name>Last</name></condition></conditions>"
               "<news><item>X</item></news><markets><market>1</market></markets>"
               "<watchlists><watchlist>W</watchlist></watchlists></filter>"
            << 1 << QStringList{""} << 0 << 0;
        QTest::newRow("unknown element among containers ends reading")
            << "<filter><conditions><condition><name>Last</name></condition></conditions><extra/>"
               "<markets><market>1</market></markets><watchlists><watchlist>W</watchlist></watchlists></filter>"
            << 1 << QStringList() << 0 << 0;
        // The condition whose name holds the nested element is still counted, but the markets
        // after it are not read.
        QTest::newRow("element inside a condition value is a fault")
            << "<filter><conditions><condition><name>Last<b/></name></condition></conditions>"
               "<markets><market>1</market></markets></filter>"
            << 1 << QStringList() << 0 << 0;
        // The text breaks off inside a tag. Both markets were complete by then and stay in the
        // result.
        QTest::newRow("not well formed keeps what was read")
            << "<filter><markets><market>1</market><market>2</market></markets><watchlists><watch"
            << 0 << QStringList() << 2 << 0;
        // The bad entry is not dropped: the markets set still ends up with one member.
        QTest::newRow("number that is no number reads 0")
            << "<filter><markets><market>x</market></markets><sectors><sector>4</sector></sectors></filter>" << 0
            << QStringList() << 1 << 0;
    }
    void xmlReaderStops()
    {
        QFETCH(QString, xml);
        QFETCH(int, conditions);
        QFETCH(QStringList, catalysts);
        QFETCH(int, markets);
        QFETCH(int, watchlists);
        const FilterList list = getFilterListFromXML(xml);
        QCOMPARE(list.conditions.size(), conditions);
        // The names are sorted so that the comparison doesn't depend on the container's key order;
        // the expected lists must be sorted too.
        QStringList names = list.news.keys();
        names.sort();
        QCOMPARE(names, catalysts);
        QCOMPARE(list.markets.size(), markets);
        QCOMPARE(list.watchlists.size(), watchlists);
    }

    // Reads the fixed XML text and not freshly written output, so a mistake made alike in writer
    // and reader can't cancel itself out here.
    void xmlStepMapReadBack()
    {
        const FilterList list = getFilterListFromXML(QString::fromLatin1(kFixtureXml));
        const FilterResultItem sma = list.conditions.value(1);
        QCOMPARE(sma.getPropertiesMapStep1(),
                 (Params{{QStringLiteral("interval"), QStringLiteral("1m")}, {QStringLiteral("period"), QStringLiteral("20")}}));
        QCOMPARE(sma.getGroup(), 1);
        QCOMPARE(sma.getNextOperation(), 1);
        QCOMPARE(list.news.value(QStringLiteral("Breaking News")).getLogicOperation(), 1);
        QCOMPARE(list.sectors, (QSet<int>{3, 12}));
        QCOMPARE(list.stocks, (QSet<int>{0, 25}));
    }

    // --- Legacy text ---------------------------------------------------------

    void legacy_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<FilterResultItem>>("expected");

        using L = QList<FilterResultItem>;
        const QString last = QStringLiteral("Last");
        // AND is index 0, so the left item needs no explicit join. The last item of a text has
        // nothing to join and keeps 0.
        QTest::newRow("AND join") << "(Last >= 1) AND (Volume >= 100000)"
                                  << L{valueItem(last, 3, 1), valueItem(QStringLiteral("Volume"), 3, 100000)};
        QTest::newRow("OR join") << "(Last >= 1) OR (Volume >= 100000)"
                                 << L{valueItem(last, 3, 1, 1), valueItem(QStringLiteral("Volume"), 3, 100000)};
        // The pieces form a flat list in reading order, each join stored on the condition before
        // it: OR on Last, AND on Bid. No precedence is worked out.
        QTest::newRow("three pieces") << "(Last > 1) OR (Bid < 2) AND (Ask = 3)"
                                      << L{valueItem(last, 4, 1, 1), valueItem(QStringLiteral("Bid"), 0, 2),
                                           valueItem(QStringLiteral("Ask"), 2, 3)};
        QTest::newRow("group suffix") << "(Last >= 5)(3)" << L{valueItem(last, 3, 5, 0, 3)};
        QTest::newRow("no group") << "(Last >= 5)" << L{valueItem(last, 3, 5)};
        // The operand text runs up to the last closing parenthesis, so the right side becomes
        // "5)(3". That is no number, so the condition turns analytic, and the group stays 0.
        QTest::newRow("nested parenthesis carries no group")
            << "(SMA(20) >= 5)(3)" << L{analyticItem(QStringLiteral("SMA(20)"), 3, QStringLiteral("5)(3"))};
        // The bracketed part belongs to the right operand, so its parameters land in the step 3
        // map, with the interval stored under the lower-case key. The blank between number and
        // unit may be missing, as in 2.5%, or present, as in the next row.
        QTest::newRow("by-value with interval operand")
            << "(Last > SMA[Interval=1m{period=20}] by 2.5% and less)"
            << L{analyticItem(last, 4, QStringLiteral("SMA"), 2.5f, QStringLiteral("%"), QStringLiteral("less"), {},
                              {{QStringLiteral("interval"), QStringLiteral("1m")},
                               {QStringLiteral("period"), QStringLiteral("20")}})};
        QTest::newRow("by-value times with blank")
            << "(Last <= High by 2 times and more)"
            << L{analyticItem(last, 1, QStringLiteral("High"), 2, QStringLiteral("times"))};
        // On the left operand the same bracket fills the step 1 map. Parameter names inside the
        // braces keep their case, as maTYPE shows.
        QTest::newRow("interval left operand")
            << "(SMA[Interval=Daily{period=20;maTYPE=Ema}] >= Last)"
            << L{analyticItem(QStringLiteral("SMA"), 3, last, 0, QStringLiteral("$"), QStringLiteral("more"),
                              {{QStringLiteral("interval"), QStringLiteral("Daily")},
                               {QStringLiteral("maTYPE"), QStringLiteral("Ema")},
                               {QStringLiteral("period"), QStringLiteral("20")}})};
        // Three odd parts in one go: period without = is kept with an empty value, the empty part
        // between the two semicolons is skipped, and x=1=2 keeps just 1 as its value.
        QTest::newRow("interval part without =")
            << "(SMA[Interval=1m{period;;x=1=2}] > 5)"
            << L{[] {
                   // Built in a lambda that is called on the spot, because valueItem takes no
                   // parameter maps and the row needs a finished item.
                   FilterResultItem item = valueItem(QStringLiteral("SMA"), 4, 5);
                   item.addPropertyStep1(QStringLiteral("interval"), QStringLiteral("1m"));
                   item.addPropertyStep1(QStringLiteral("period"), QString());
                   item.addPropertyStep1(QStringLiteral("x"), QStringLiteral("1"));
                   return item;
               }()};
        // Whether the right side is a number decides the compare type. Signed plain decimals such
        // as -5.5 and +5 count as numbers, while abc, 1,000 and 1e6 are kept as names. The last is
        // stricter than the XML, where an exponent is a valid value.
        QTest::newRow("abc") << "(Last >= abc)" << L{analyticItem(last, 3, QStringLiteral("abc"))};
        QTest::newRow("1,000") << "(Last >= 1,000)" << L{analyticItem(last, 3, QStringLiteral("1,000"))};
        QTest::newRow("1e6") << "(Last >= 1e6)" << L{analyticItem(last, 3, QStringLiteral("1e6"))};
        QTest::newRow("-5.5") << "(Last >= -5.5)" << L{valueItem(last, 3, -5.5f)};
        QTest::newRow("+5") << "(Last >= +5)" << L{valueItem(last, 3, 5)};
        // Blanks before the closing parenthesis stay part of the operand's name; they are not
        // trimmed.
        QTest::newRow("trailing blanks") << "(Last >= SMA  )" << L{analyticItem(last, 3, QStringLiteral("SMA  "))};
        // Text without parentheses gives one default condition and not an empty list, and so does
        // empty text. Callers can't tell a failed read from the number of conditions.
        QTest::newRow("no form") << "Last >= 5" << L{FilterResultItem()};
        QTest::newRow("empty text") << "" << L{FilterResultItem()};
    }
    // Compares field by field instead of with ==, so a failure names the field that differs.
    void legacy()
    {
        QFETCH(QString, text);
        QFETCH(QList<FilterResultItem>, expected);
        const FilterList list = getFilterListFromString_v0(text);
        // QCOMPARE leaves the test on failure, so this check also keeps the index in the loop
        // below within both lists.
        QCOMPARE(list.conditions.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            const FilterResultItem &got = list.conditions.at(i);
            const FilterResultItem &want = expected.at(i);
            QCOMPARE(got.getConditionName(), want.getConditionName());
            QCOMPARE(got.getOperator(), want.getOperator());
            QCOMPARE(got.getCompareType(), want.getCompareType());
            QCOMPARE(got.getValue(), want.getValue());
            QCOMPARE(got.getComparativeAnalyticName(), want.getComparativeAnalyticName());
            QCOMPARE(got.getPropertiesMapStep1(), want.getPropertiesMapStep1());
            QCOMPARE(got.getPropertiesMapStep3(), want.getPropertiesMapStep3());
            QCOMPARE(got.getByValueOf(), want.getByValueOf());
            QCOMPARE(got.getMultiplier(), want.getMultiplier());
            QCOMPARE(got.getMoreLess(), want.getMoreLess());
            // Checked against a constant, as the legacy reader leaves the by-value offset switched
            // on even for texts without a "by" clause.
            QCOMPARE(got.getByValueOfEnabled(), true);
            QCOMPARE(got.getNextOperation(), want.getNextOperation());
            QCOMPARE(got.getGroup(), want.getGroup());
            QCOMPARE(got.getEarnings(), int(FilterResultItem::NoEarnings));
        }
        // Legacy text describes conditions alone; the catalysts, markets and watchlists must stay
        // empty. One sum covers the three sizes.
        QCOMPARE(getFilterListFromString_v0(text).news.size() + list.markets.size() + list.watchlists.size(), 0);
    }

    void legacyEarnings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("earnings");
        QTest::newRow("24h") << "(has_24h_earnings)" << 0;
        // The index is 0 for 24 hours and 1 for 72. A group suffix must not keep the earnings form
        // from being recognised.
        QTest::newRow("72h with group") << "(has_72h_earnings)(2)" << 1;
    }
    void legacyEarnings()
    {
        QFETCH(QString, text);
        QFETCH(int, earnings);
        const FilterResultItem item = getFilterListFromString_v0(text).conditions.value(0);
        QCOMPARE(item.getEarnings(), earnings);
        QCOMPARE(item.getCompareType(), 0);
        QVERIFY(item.getConditionName().isEmpty());
        // The item's own text has no group suffix, so the 72h row reads "(has_72h_earnings)(2)"
        // but shows it without the (2).
        QCOMPARE(item.toUIString(), earnings == 0 ? QStringLiteral("(has_24h_earnings)")
                                                  : QStringLiteral("(has_72h_earnings)"));
        // Never part of a list's display text.
        FilterList list;
        // The earnings item comes last, so the expected text also shows that no dangling AND is
        // left after the condition before it.
        list.conditions << valueItem(QStringLiteral("Last"), 3, 1) << item;
        QCOMPARE(getUIStringFromFilterList(list), QStringLiteral("(Last >= 1)"));
    }

    // --- Display text --------------------------------------------------------

    void uiString_data()
    {
        QTest::addColumn<FilterResultItem>("item");
        QTest::addColumn<QString>("text");
        QTest::newRow("value") << valueItem(QStringLiteral("Last"), 3, 5) << "(Last >= 5)";
        QTest::newRow("value decimals") << valueItem(QStringLiteral("Last"), 0, 1.25f) << "(Last < 1.25)";
        // Display numbers need plain digits: the legacy reader takes 1,000 or 1e6 for a name, so
        // grouping or an exponent would turn this value into an analytic comparison on the way
        // back.
        QTest::newRow("no thousands grouping") << valueItem(QStringLiteral("Volume"), 4, 1500000)
                                               << "(Volume > 1500000)";
        // The operand holds blanks and a digit of its own. Reading back must still split at the
        // operator and at "by", and not at the 3.
        QTest::newRow("by-value") << analyticItem(QStringLiteral("% Chg"), 4, QStringLiteral("Close 3 Days Ago"), 5,
                                                  QStringLiteral("%"))
                                  << "(% Chg > Close 3 Days Ago by 5 % and more)";
        FilterResultItem plain = analyticItem(QStringLiteral("Last"), 2, QStringLiteral("High"), 5);
        // With the offset switched off the whole "by" clause disappears, even though an amount of
        // 5 is still stored.
        plain.setByValueOfEnabled(false);
        QTest::newRow("by-value off") << plain << "(Last = High)";
        // The interval stands before the braces and the other parameters inside them. With an
        // interval alone the braces are still written, but empty.
        QTest::newRow("indicators")
            << analyticItem(QStringLiteral("SMA"), 1, QStringLiteral("EMA"), 0.5f, QStringLiteral("$"),
                            QStringLiteral("less"), {{QStringLiteral("interval"), QStringLiteral("1m")}, {QStringLiteral("period"), QStringLiteral("20")}},
                            {{QStringLiteral("interval"), QStringLiteral("5m")}})
            << "(SMA[Interval=1m{period=20}] <= EMA[Interval=5m{}] by 0.5 $ and less)";
        // The missing symbol leaves empty text, so the two blanks around it meet.
        QTest::newRow("operator out of range") << valueItem(QStringLiteral("Last"), 9, 1) << "(Last  1)";
    }
    void uiString()
    {
        QFETCH(FilterResultItem, item);
        QFETCH(QString, text);
        QCOMPARE(item.toUIString(), text);
        // The display text reads back as the same condition.
        if (item.getOperator() <= 4 && item.getByValueOfEnabled()) {
            // Items with an operator above 4 have no symbol to read back, and a switched-off
            // offset would come back switched on, so both are left out of this check. The
            // comparison is on the display text, not on the items themselves.
            const FilterResultItem back = getFilterListFromString_v0(text).conditions.value(0);
            QCOMPARE(back.toUIString(), text);
        }
    }

    void listUiStringSkipsUnfinished()
    {
        FilterList list;
        list.conditions << valueItem(QStringLiteral("Last"), 3, 1, 1);
        // An analytic condition without a right operand is unfinished and must not be shown. Its
        // own join is AND, unlike the OR before it, so the result reveals which of the two was
        // used.
        list.conditions << linked(analyticItem(QStringLiteral("Bid"), 4, QString()), 0);
        list.conditions << valueItem(QStringLiteral("Ask"), 0, 2, 0);
        // The last condition asks for OR, but with nothing after it no join is written.
        list.conditions << valueItem(QStringLiteral("Volume"), 4, 10, 1);
        // The link before "Ask" is the last shown condition's (OR).
        QCOMPARE(getUIStringFromFilterList(list), QStringLiteral("(Last >= 1) OR (Ask < 2) AND (Volume > 10)"));
        QCOMPARE(getUIStringFromFilterList(FilterList()), QString());
    }
};

// Runs the tests with a core application only, so no display is needed. The moc output is included
// below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestFilterList)
#include "tst_filterlist.moc"
