// The bar and trade replies are read straight from their text; whatever that
// reading yields must be exactly what the general JSON reader yields from the
// same body, for well-formed replies (which it reads itself) and for hostile
// ones (which it hands back to the general reader).

#include <QtTest>

#include <gzip.h>
#include <historyreplyparser.h>
#include <unzipper.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

namespace {

// Says which parser a body belongs to. Daily and Intraday share the bar parser and differ in its
// BarKind, while Trades has a parser of its own.
enum class Reply { Daily, Intraday, Trades };

// The text carries no offset or zone, just the New York wall clock, so the parser has to know the
// zone to turn it into a point in time.
QString wallText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss"));
}

// A Friday, two days before New York moves its clocks forward on 10 March 2024. Daily bars counted
// from here therefore soon cross a change of offset.
QDateTime firstBar()
{
    return QDateTime(QDate(2024, 3, 8), QTime(9, 30), QTimeZone(QByteArrayLiteral("America/New_York")));
}

// Elements newest first, in the stand-in vendor's layout.
QJsonArray barElements(bool daily, int count)
{
    QJsonArray elements;
    for (int i = count - 1; i >= 0; --i) {
        // The two remainders make neighbouring prices differ. For i = 100 they are 3 and 2, which
        // gives 20 + 0.03 + 0.002 = 20.032. Most such decimals have no exact binary form, so the
        // rounding of the two readers is compared as well.
        const double price = 20.0 + (i % 97) * 0.01 + (i % 7) * 0.001;
        const QDateTime start = daily ? firstBar().addDays(i) : firstBar().addSecs(60 * i);
        QJsonObject element;
        if (daily) {
            element.insert(QStringLiteral("date"), start.date().toString(QStringLiteral("yyyy-MM-dd")));
        } else {
            element.insert(QStringLiteral("startdatetime"), wallText(start));
            element.insert(QStringLiteral("enddatetime"), wallText(start.addSecs(59)));
        }
        element.insert(QStringLiteral("open"), price);
        element.insert(QStringLiteral("high"), price + 0.05);
        element.insert(QStringLiteral("low"), price - 0.05);
        element.insert(QStringLiteral("close"), price + 0.01);
        // Runs from 1000 to 1499 and starts again, so it does not reach zero. That matters because
        // a bar with volume 0 is left out of the result.
        element.insert(QStringLiteral("sharevolume"), 1000 + i % 500);
        elements.append(element);
    }
    return elements;
}

// Daily bars lie at results.history[0].eoddata and intraday bars at results.intraday[0].interval.
// QJsonObject writes its keys in sorted order, so close comes before startdatetime here, while the
// bodies written by hand start with the time. Both orders are thus read.
QJsonObject barsReply(bool daily, const QJsonArray &elements)
{
    const QString key = daily ? QStringLiteral("eoddata") : QStringLiteral("interval");
    const QJsonObject list{{QStringLiteral("symbol"), QStringLiteral("QVX")}, {key, elements}};
    return QJsonObject{{QStringLiteral("results"),
                        QJsonObject{{daily ? QStringLiteral("history") : QStringLiteral("intraday"), QJsonArray{list}}}}};
}

QJsonArray tradeElements(int count)
{
    QJsonArray elements;
    for (int i = count - 1; i >= 0; --i) {
        // The whole-number division puts three trades into each second: i = 3, 4 and 5 all fall
        // one second after the start. Trades with equal times must come out in the same order from
        // both readers.
        elements.append(QJsonObject{{QStringLiteral("datetime"), wallText(firstBar().addSecs(i / 3))},
                                    {QStringLiteral("price"), 20.0 + (i % 97) * 0.01},
                                    {QStringLiteral("volume"), 100 + i % 900}});
    }
    return elements;
}

// Here trades is an object with a trade list inside, whereas the bar replies have a list at that
// level.
QJsonObject tradesReply(const QJsonArray &elements)
{
    return QJsonObject{{QStringLiteral("results"),
                        QJsonObject{{QStringLiteral("trades"), QJsonObject{{QStringLiteral("trade"), elements}}}}}};
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// One bar element, written by hand, in an intraday reply.
QByteArray intradayWith(const QByteArray &element)
{
    // The text may hold several elements joined by commas, but must not end in one, as a comma
    // follows it. The fixed 09:30 bar behind it is the oldest, so a row's later times keep the
    // newest-first order and there is a good bar to carry prices from.
    return R"({"results":{"intraday":[{"symbol":"QVX","interval":[)" + element
        + R"(,{"startdatetime":"2024-03-08T09:30:00","open":20,"high":21,"low":19,"close":20.5,"sharevolume":100}]}]}})";
}

QByteArray tradesWith(const QByteArray &element)
{
    // Same scheme as for the bars: the given elements come first and a good trade at 09:30:00
    // closes the list.
    return R"({"results":{"trades":{"trade":[)" + element
        + R"(,{"datetime":"2024-03-08T09:30:00","price":20.25,"volume":100}]}}})";
}

// Compares the bits and not the values, so 0.0 and -0.0 count as different and a NaN equals an
// identical NaN. The sizes are compared first because memcmp reads as many bytes from b as a has.
bool sameFloats(const QVector<float> &a, const QVector<float> &b)
{
    return a.size() == b.size() && std::memcmp(a.constData(), b.constData(), size_t(a.size()) * sizeof(float)) == 0;
}

} // namespace

// Lets the enum travel in a data column, and must stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Reply)

class tst_HistoryReplyParser : public QObject
{
    Q_OBJECT

private slots:
    void sameResultAsTheDocumentReader_data()
    {
        QTest::addColumn<Reply>("kind");
        QTest::addColumn<QByteArray>("body");
        // Whether the text is read directly or left to the general reader.
        QTest::addColumn<bool>("direct");

        // The 300 daily bars run to 1 January 2025 and so cross both clock changes of 2024. The
        // 2000 intraday minutes end on Saturday 9 March, before the first change, so those hours
        // are left to the rows with odd times.
        const QByteArray daily = compact(barsReply(true, barElements(true, 300)));
        const QByteArray intraday = compact(barsReply(false, barElements(false, 2000)));
        const QByteArray trades = compact(tradesReply(tradeElements(3000)));

        QTest::newRow("daily") << Reply::Daily << daily << true;
        // Adds line breaks and indentation between the tokens, which the direct reading must skip
        // without handing the reply back.
        QTest::newRow("daily indented")
            << Reply::Daily << QJsonDocument(barsReply(true, barElements(true, 50))).toJson(QJsonDocument::Indented)
            << true;
        // For compressed rows the last column speaks of the inflated text, not of the gzip bytes.
        QTest::newRow("daily compressed") << Reply::Daily << Gzip::compress(daily) << true;
        QTest::newRow("intraday") << Reply::Intraday << intraday << true;
        QTest::newRow("intraday compressed") << Reply::Intraday << Gzip::compress(intraday) << true;
        // An empty list of elements is still read directly. An empty intraday list, further down,
        // is not, as there is no first entry to look into.
        QTest::newRow("intraday, no elements") << Reply::Intraday << compact(barsReply(false, QJsonArray())) << true;
        QTest::newRow("trades") << Reply::Trades << trades << true;
        QTest::newRow("trades compressed") << Reply::Trades << Gzip::compress(trades) << true;
        QTest::newRow("trades indented")
            << Reply::Trades << QJsonDocument(tradesReply(tradeElements(40))).toJson(QJsonDocument::Indented) << true;

        // The vendor's own oddities, read directly.
        QTest::newRow("prices n/a") << Reply::Intraday
                                    << intradayWith(R"({"startdatetime":"2024-03-08T09:31:00","open":"n/a","high":"N/A","low":19,"close":20,"sharevolume":50})")
                                    << true;
        // Besides the three ways of writing zero there is 1e-13, and both readers must agree on
        // whether so small a price counts as zero.
        QTest::newRow("zero prices carry") << Reply::Intraday
                                           << intradayWith(R"({"startdatetime":"2024-03-08T09:31:00","open":0,"high":1e-13,"low":-0.0,"close":0.0,"sharevolume":50})")
                                           << true;
        QTest::newRow("volume as text") << Reply::Intraday
                                        << intradayWith(R"({"startdatetime":"2024-03-08T09:31:00","open":1,"high":1,"low":1,"close":1,"sharevolume":"50"})")
                                        << true;
        // 2147483647 is the largest signed 32-bit number, and 4294967296 is 2 to the power of 32,
        // which would become 0 if cut to 32 bits. 1E3 is a whole number in exponent form. The
        // opens from 1 to 5 tell which bars were kept.
        QTest::newRow("volume fractional, negative, beyond 32 bits")
            << Reply::Intraday
            << intradayWith(R"({"startdatetime":"2024-03-08T09:31:00","open":1,"sharevolume":2.5},)"
                            R"({"startdatetime":"2024-03-08T09:32:00","open":2,"sharevolume":-7},)"
                            R"({"startdatetime":"2024-03-08T09:33:00","open":3,"sharevolume":4294967296},)"
                            R"({"startdatetime":"2024-03-08T09:34:00","open":4,"sharevolume":2147483647},)"
                            R"({"startdatetime":"2024-03-08T09:35:00","open":5,"sharevolume":1E3})")
            << true;
        // Numbers at the edges of their types: the first is the largest finite double,
        // 3.4028236e38 lies just beyond the largest float, and 9007199254740993 is 2 to the power
        // of 53 plus 1, which no double can hold. Both readers must round each to the same float.
        QTest::newRow("huge and long numbers")
            << Reply::Intraday
            << intradayWith(R"({"startdatetime":"2024-03-08T09:31:00","open":1.7976931348623157e308,"high":123456789012345678901234567890,)"
                            R"("low":0.1000000000000000055511151231257827,"close":-9223372036854775808,"sharevolume":9223372036854775807},)"
                            R"({"startdatetime":"2024-03-08T09:32:00","open":3.4028236e38,"high":-1E-7,"low":9007199254740993,"close":1,"sharevolume":10})")
            << true;
        // 5e-324 is the smallest double above zero, 2e-320 has lost most of its precision and
        // 1e-400 cannot be told from zero. Such numbers are handed to the general reader, unlike
        // the large ones above.
        QTest::newRow("numbers that underflow")
            << Reply::Intraday
            << intradayWith(R"({"startdatetime":"2024-03-08T09:31:00","open":2e-320,"high":5e-324,"low":1e-400,"close":1,"sharevolume":10})")
            << false;
        // A value of the wrong type is still proper JSON, so it does not end the direct reading.
        // An element that is no object at all does, as a later row shows.
        QTest::newRow("wrong types in an element")
            << Reply::Intraday
            << intradayWith(R"({"startdatetime":12,"open":true,"high":null,"low":[1],"close":{"v":2},"sharevolume":10},)"
                            R"({"open":3,"sharevolume":10},{"startdatetime":"garbage","sharevolume":10},{})")
            << true;
        // 02:30 on 10 March does not exist in New York, and 01:30 on 3 November comes twice. 30
        // February and 25:61 are no valid date or time. The volumes number the elements from 1 to
        // 10, so a difference can be traced to its text.
        QTest::newRow("odd time texts")
            << Reply::Intraday
            << intradayWith(R"({"startdatetime":"2024-03-08T25:61:00","open":1,"sharevolume":1},)"
                            R"({"startdatetime":"2024-02-30T09:31:00","open":1,"sharevolume":2},)"
                            R"({"startdatetime":"2024-03-10","open":1,"sharevolume":3},)"
                            R"({"startdatetime":"2024-03-10T02:30:00","open":1,"sharevolume":4},)"
                            R"({"startdatetime":"2024/03/11 09.31.00 extra","open":1,"sharevolume":5},)"
                            R"({"startdatetime":"2024-03-11T09","open":1,"sharevolume":6},)"
                            R"({"startdatetime":"+024-03-11T09:31:00","open":1,"sharevolume":7},)"
                            R"({"startdatetime":"2024-03-11T 9:31:00","open":1,"sharevolume":8},)"
                            R"({"startdatetime":"","open":1,"sharevolume":9},)"
                            R"({"startdatetime":"2024-11-03T01:30:00","open":1,"sharevolume":10})")
            << true;
        // Midnight in New York on 31 December 1969 lies before the epoch and gives a negative
        // time. Year 0 is not valid for QDate. The other rows vary the padding and add a time of
        // day to the date.
        QTest::newRow("daily time texts")
            << Reply::Daily
            << QByteArray(R"({"results":{"history":[{"eoddata":[{"date":"2024-03-10","open":1,"sharevolume":1},)"
                          R"({"date":"2024-3-10","open":1,"sharevolume":2},{"date":"2024-03-10T16:00:00","open":1,"sharevolume":3},)"
                          R"({"date":"1969-12-31","open":1,"sharevolume":4},{"date":"0000-01-01","open":1,"sharevolume":5}]}]}})")
            << true;
        // An unknown key has to be skipped with its whole value, including the brackets nested in
        // it, or the reader would lose its place before open.
        QTest::newRow("extra keys and nested junk")
            << Reply::Intraday
            << intradayWith(R"({"startdatetime":"2024-03-08T09:31:00","x":{"a":[1,{"b":[[],{}]},"s",-0.5e+2]},"open":1,"sharevolume":5})")
            << true;
        // The second interval list, and the unknown keys on both sides of the intraday data, have
        // to be passed over without giving up the direct reading.
        QTest::newRow("later lists ignored")
            << Reply::Intraday
            << QByteArray(R"({"junk":[1,2,{"a":null}],"results":{"intraday":[{"interval":[{"startdatetime":"2024-03-08T09:31:00","open":1,"sharevolume":5}]},)"
                          R"({"interval":[{"startdatetime":"2024-03-08T09:32:00","open":9,"sharevolume":9}]}],"other":"x"}})")
            << true;
        // The price appears as text, not at all, as 0, as -0 and as -0.0. Since sameFloats()
        // compares bits, even a different sign on a zero would fail this row.
        QTest::newRow("trade price as text, missing, zero")
            << Reply::Trades
            << tradesWith(R"({"datetime":"2024-03-08T09:31:00","price":"n/a","volume":5},)"
                          R"({"datetime":"2024-03-08T09:31:01","volume":6},{"datetime":"2024-03-08T09:31:02","price":0,"volume":7},)"
                          R"({"datetime":"2024-03-08T09:31:03","price":-0,"volume":8},{"datetime":"2024-03-08T09:31:04","price":-0.0,"volume":9})")
            << true;

        // Left to the general reader: its failures and its own way with
        // repeated keys, escapes, odd numbers and shapes.
        QTest::newRow("truncated") << Reply::Intraday << intraday.left(intraday.size() / 2) << false;
        // The text is cut before it is compressed, so the gzip stream is complete and inflates
        // without error. It is the JSON inside that breaks off.
        QTest::newRow("truncated compressed") << Reply::Daily << Gzip::compress(daily.left(daily.size() - 3)) << false;
        // Just the last closing brace is missing. All trades have been read by then, so the direct
        // reading must check the end of the text before its result may count.
        QTest::newRow("truncated trades") << Reply::Trades << trades.left(trades.size() - 1) << false;
        QTest::newRow("empty") << Reply::Daily << QByteArray() << false;
        QTest::newRow("not JSON") << Reply::Trades << QByteArray("<html>502</html>") << false;
        // The object before the stray text is complete, so this too is noticed only by looking
        // beyond its closing brace.
        QTest::newRow("garbage after the object") << Reply::Intraday << intraday + " x" << false;
        QTest::newRow("two objects") << Reply::Intraday << intraday + intraday << false;
        QTest::newRow("top level array") << Reply::Daily << "[" + daily + "]" << false;
        QTest::newRow("trailing comma") << Reply::Intraday
                                        << intradayWith(R"({"startdatetime":"2024-03-08T09:31:00","open":1,"sharevolume":5,})")
                                        << false;
        QTest::newRow("NaN texts") << Reply::Intraday
                                   << intradayWith(R"({"startdatetime":"2024-03-08T09:31:00","open":NaN,"sharevolume":5})")
                                   << false;
        QTest::newRow("Infinity") << Reply::Trades
                                  << tradesWith(R"({"datetime":"2024-03-08T09:31:00","price":Infinity,"volume":5})") << false;
        // 1e400 is valid JSON grammar but larger than any double, so what becomes of it is left to
        // the general reader.
        QTest::newRow("number out of range") << Reply::Intraday
                                             << intradayWith(R"({"startdatetime":"2024-03-08T09:31:00","open":1e400,"sharevolume":5})")
                                             << false;
        // JSON allows none of these three forms, though common number conversions accept them. The
        // direct reading therefore has to check the grammar itself.
        QTest::newRow("leading zero, plus sign, bare dot")
            << Reply::Intraday << intradayWith(R"({"startdatetime":"2024-03-08T09:31:00","open":01,"high":+1,"low":.5,"sharevolume":5})")
            << false;
        QTest::newRow("hex number") << Reply::Trades << tradesWith(R"({"datetime":"2024-03-08T09:31:00","price":0x10,"volume":5})")
                                    << false;
        // Which of the two opens counts is the general reader's decision, so the direct reading
        // has to notice the repetition and not simply take one.
        QTest::newRow("repeated key in an element")
            << Reply::Intraday << intradayWith(R"({"startdatetime":"2024-03-08T09:31:00","open":1,"open":2,"sharevolume":5})") << false;
        // Drops the closing brace, adds a second results key and closes the object again. The
        // repetition comes after all bars have been read, so the reading must not stop at the
        // first results.
        QTest::newRow("repeated results")
            << Reply::Intraday << intraday.left(intraday.size() - 1) + R"(,"results":{"intraday":[]}})" << false;
        // In a raw string literal the escape stays six separate characters, so it is the JSON text
        // that contains it and not the letter A.
        QTest::newRow("escaped time text")
            << Reply::Intraday << intradayWith(R"({"startdatetime":"2024-03-08T09:31:00\u0041","open":1,"sharevolume":5})") << false;
        // Unescaped, the key reads "intraday". Compared byte by byte it would be taken for an
        // unknown key and its bars would be missed.
        QTest::newRow("escaped key") << Reply::Intraday
                                     << QByteArray(R"({"results":{"intr\u0061day":[{"interval":[{"open":1,"sharevolume":5}]}]}})")
                                     << false;
        // An ordinary literal is used so that the two escapes become the UTF-8 bytes of an
        // accented letter.
        QTest::newRow("non-ASCII text")
            << Reply::Intraday << intradayWith("{\"startdatetime\":\"2024-03-08T09:31:00\xc3\xa9\",\"open\":1,\"sharevolume\":5}") << false;
        // The escape becomes a real tab in the body, and JSON does not allow a bare control
        // character inside a text.
        QTest::newRow("control character in a text")
            << Reply::Intraday << intradayWith("{\"startdatetime\":\"2024-03-08\t09:31:00\",\"open\":1,\"sharevolume\":5}") << false;
        QTest::newRow("element not an object") << Reply::Intraday << intradayWith("[1,2]") << false;
        QTest::newRow("results not an object") << Reply::Daily << QByteArray(R"({"results":[1]})") << false;
        QTest::newRow("no results") << Reply::Trades << QByteArray(R"({"result":{"trades":{"trade":[]}}})") << false;
        // Takes off the last two braces to place the new key inside results, then closes all three
        // objects. The body is valid JSON, yet the key next to the history is enough to leave it
        // to the general reader.
        QTest::newRow("daily with equity info")
            << Reply::Daily << daily.left(daily.size() - 2) + R"(,"equityinfo":{"longname":"Q"}}})" << false;
        QTest::newRow("intraday list empty") << Reply::Intraday << QByteArray(R"({"results":{"intraday":[]}})") << false;
        QTest::newRow("intraday list of a number") << Reply::Intraday << QByteArray(R"({"results":{"intraday":[7]}})") << false;
        QTest::newRow("trades not an object") << Reply::Trades << QByteArray(R"({"results":{"trades":"none"}})") << false;
        // The 200 brackets are properly closed, so it is the depth alone that sends this reply to
        // the general reader. The shallow junk further up is skipped directly.
        QTest::newRow("deep nesting")
            << Reply::Intraday
            << intradayWith(R"({"startdatetime":"2024-03-08T09:31:00","x":)" + QByteArray(200, '[') + QByteArray(200, ']')
                            + R"(,"sharevolume":5})")
            << false;
        QTest::newRow("byte order mark") << Reply::Trades << "\xef\xbb\xbf" + trades << false;
    }

    // Parses the same body by the normal entry point and by the general reader and compares the
    // results. It also checks which path was taken, since a parser that handed over every reply
    // would otherwise pass all rows.
    void sameResultAsTheDocumentReader()
    {
        QFETCH(Reply, kind);
        QFETCH(QByteArray, body);
        QFETCH(bool, direct);

        QByteArray plain = body;
        // These two bytes open a gzip stream. The checks for direct reading take inflated text, so
        // the body is inflated for them here, while the parsers below get it as it was served.
        if (body.startsWith("\x1f\x8b")) {
            try {
                plain = Unzipper::gUncompress(body);
            } catch (const std::exception &) {
                plain.clear(); // a cut-off stream: read as it stands, which fails
            }
        }

        MarketDataRequest::ErrorCode code = MarketDataRequest::NoError;
        MarketDataRequest::ErrorCode expectedCode = MarketDataRequest::NoError;
        if (kind == Reply::Trades) {
            QCOMPARE(HistoryReplyParser::tradesReadDirectly(plain), direct);
            // Both settings must agree with the general reader, so each trade body is parsed four
            // times in all.
            for (const bool todayOnly : {false, true}) {
                const HistoricalTimeAndSalesData data = HistoryReplyParser::parseTrades(body, todayOnly, code);
                const HistoricalTimeAndSalesData expected
                    = HistoryReplyParser::parseTradesByDocument(body, todayOnly, expectedCode);
                // The codes are compared as well, so a reply that fails must fail in the same way
                // on both paths.
                QCOMPARE(code, expectedCode);
                QCOMPARE(data.time, expected.time);
                QVERIFY(sameFloats(data.price, expected.price));
                QVERIFY(sameFloats(data.volume, expected.volume));
            }
        } else {
            const auto barKind = kind == Reply::Daily ? HistoryReplyParser::BarKind::Daily
                                                      : HistoryReplyParser::BarKind::Intraday;
            QCOMPARE(HistoryReplyParser::barsReadDirectly(plain, barKind), direct);
            const HistoricalPriceData data = HistoryReplyParser::parseBars(body, barKind, code);
            const HistoricalPriceData expected = HistoryReplyParser::parseBarsByDocument(body, barKind, expectedCode);
            QCOMPARE(code, expectedCode);
            QCOMPARE(data.time, expected.time);
            QVERIFY(sameFloats(data.open, expected.open));
            QVERIFY(sameFloats(data.close, expected.close));
            QVERIFY(sameFloats(data.high, expected.high));
            QVERIFY(sameFloats(data.low, expected.low));
            QVERIFY(sameFloats(data.volume, expected.volume));
        }
    }

    // The direct reading yields what the reply says, not merely what the
    // general reader says: a hand-counted reply, oldest bar last.
    void barsInAscendingTimeWithCarriedPrices()
    {
        // The 09:31 bar has volume 0 and is left out, but its prices still count. The 09:32 bar
        // takes its open of 20.5 and low of 20 from there, in place of "n/a" and 0, and not the 20
        // and 19 of the 09:30 bar.
        const QByteArray body = intradayWith(
            R"({"startdatetime":"2024-03-08T09:32:00","open":"n/a","high":22,"low":0,"close":21.5,"sharevolume":300},)"
            R"({"startdatetime":"2024-03-08T09:31:00","open":20.5,"high":21,"low":20,"close":20.75,"sharevolume":0})");
        // Makes sure that the values below come from the direct reading and not from the general
        // reader.
        QVERIFY(HistoryReplyParser::barsReadDirectly(body, HistoryReplyParser::BarKind::Intraday));
        // Starts as an error, so a parser that did not set the code on success would be noticed.
        MarketDataRequest::ErrorCode code = MarketDataRequest::InvalidData;
        const HistoricalPriceData data = HistoryReplyParser::parseBars(body, HistoryReplyParser::BarKind::Intraday, code);
        QCOMPARE(code, MarketDataRequest::NoError);
        const QTimeZone newYork(QByteArrayLiteral("America/New_York"));
        // Two bars remain of the three sent, turned from newest first to oldest first. The zone is
        // named so that the expected times do not depend on the machine's own.
        QCOMPARE(data.time, (QVector<qint64>{QDateTime(QDate(2024, 3, 8), QTime(9, 30), newYork).toMSecsSinceEpoch(),
                                             QDateTime(QDate(2024, 3, 8), QTime(9, 32), newYork).toMSecsSinceEpoch()}));
        QCOMPARE(data.open, (QVector<float>{20, 20.5f}));
        QCOMPARE(data.high, (QVector<float>{21, 22}));
        QCOMPARE(data.low, (QVector<float>{19, 20}));
        QCOMPARE(data.close, (QVector<float>{20.5f, 21.5f}));
        QCOMPARE(data.volume, (QVector<float>{100, 300}));
    }
};

QTEST_GUILESS_MAIN(tst_HistoryReplyParser)
#include "tst_historyreplyparser.moc"
