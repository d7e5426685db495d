/*
 * Feeds made-up trades to the alert detectors and compares the message each trade gives, an empty
 * one meaning no alert. The level detectors get a level through setPrice() and then a trade
 * through checkTriggered(), and fire on how the price moved from the last one they kept. The
 * trending detector follows a move from a reference price and depends on minute ticks, which the
 * tests trigger by calling onTimer by name instead of waiting. TrendingReference restates those
 * rules plainly, and a random run holds the detector to it after each step.
 */
#include <QtTest>
#include <QLoggingCategory>

#include <highindicatorevent.h>
#include <lowindicatorevent.h>
#include <nearinghighindicatorevent.h>
#include <nearinglowindicatorevent.h>
#include <trendingindicatorevent.h>

#include <algorithm>
#include <cmath>
#include <memory>

// Price paths through each detector kind, with the message every trade gives.
namespace {

// Data rows carry the kind as an int, and levelDetectors() casts it back with Kind(kind).
enum Kind { High, Low, NearingHigh, NearingLow };

// The level is set on the detector just before the price is checked, so a path can change it
// between trades. A level of 0 stands for one that is not known yet.
struct Trade
{
    float level;
    float price;
    qint64 ms; // since the path's start
};
using Path = QVector<Trade>;

// A fixed, recent day: nothing below depends on the local clock.
const QDateTime Start = QDateTime(QDate(2024, 3, 1), QTime(14, 0), Qt::UTC);

std::unique_ptr<IndicatorEvent> makeDetector(Kind kind, const QString &name)
{
    switch (kind) {
    case High:
        return std::make_unique<HighIndicatorEvent>(name, eHighDay);
    case Low:
        return std::make_unique<LowIndicatorEvent>(name, eLowDay);
    case NearingHigh:
        return std::make_unique<NearingHighIndicatorEvent>(name, eNearHighDay);
    case NearingLow:
        return std::make_unique<NearingLowIndicatorEvent>(name, eNearLowDay);
    }
    return nullptr;
}

// Trades one second apart at a constant level.
Path atLevel(float level, std::initializer_list<float> prices)
{
    Path path;
    // The size is read before the trade is appended, so times run 0, 1000, 2000. Short paths built
    // here therefore stay inside the six-second hold-off of the nearing detectors.
    for (float price : prices)
        path.append({level, price, path.size() * 1000LL});
    return path;
}

// The trending rules as written, step by step: the move in whole percent
// (truncated, not a number as 0), the step raised by 5 until it passes the
// move, and the minute samples that turn or drop a move.
struct TrendingReference
{
    float lastPrice = 0.0f;
    // 0 means not set: the next trade becomes the reference.
    float referencePrice = 0.0f;
    // 0 is no move, 1 up and 2 down. The numbers have to agree with the detector's own direction
    // values, because trendingAsTheRulesSay() compares the two as ints.
    int direction = 0;
    qint64 moveStart = 0;
    qint64 lastTradeTime = 0;
    int nextStep = 5;
    int ticks = 0;
    // Last prices taken at the minute ticks, oldest first; at most three remain between ticks.
    QList<float> samples;

    static int percentOf(float moved, float reference)
    {
        // A move from 10.1 to 11.2 is 10.89 percent and becomes 10, as the conversion to int cuts
        // the fraction. The clamp comes before the conversion because turning a float outside
        // int's range into an int is undefined, and 1e9 still fits.
        const float percent = moved / reference * 100.0f;
        return std::isnan(percent) ? 0 : int(std::max(-1e9f, std::min(1e9f, percent)));
    }

    QString trade(qint64 time, float price)
    {
        lastPrice = price;
        lastTradeTime = time;
        // This catches the unset value 0 as well as prices too small to divide by. The first trade
        // becomes its own reference here, so it cannot start a move further down.
        if (double(referencePrice) <= 1e-8)
            referencePrice = price;
        QString message;
        // Messages are decided before a new move may start, so the trade that starts a move is
        // silent. A price going against the direction gives a negative percentage and cannot reach
        // a step.
        if (direction == 1 || direction == 2) {
            const int p = direction == 1 ? percentOf(price - referencePrice, referencePrice)
                                         : percentOf(referencePrice - price, referencePrice);
            if (p >= nextStep) {
                // The "m" field is the minute of a clock face, not a total: 75 minutes is 01:15
                // and prints 15. A negative duration makes an invalid QTime, whose text is empty.
                const QString minutes =
                        QTime::fromMSecsSinceStartOfDay(int(time - moveStart)).toString(QStringLiteral("m"));
                message = QStringLiteral("Trending %1 - %2% move in %3 mins")
                                  .arg(direction == 1 ? QStringLiteral("up") : QStringLiteral("down"))
                                  .arg(nextStep)
                                  .arg(minutes);
                // The message has already named the old step; now the step is raised past the
                // move. At 10 percent it goes from 5 to 10 to 15, so the next message needs 15
                // percent.
                while (nextStep <= p)
                    nextStep += 5;
            }
        }
        // The reference moves to the price that broke away: trades at 10 and then 10.1 start an
        // upward move measured from 10.1, not from 10.
        if (direction == 0 && price != referencePrice) {
            direction = price > referencePrice ? 1 : 2;
            referencePrice = price;
            moveStart = time;
        }
        return message;
    }

    void tick()
    {
        if (direction == 0)
            return;
        // The count is tested before sampling, so the sixtieth tick drops the move even if its
        // sample would have turned it. Until the next trade, the reference is unset again.
        if (++ticks == 60) {
            direction = 0;
            moveStart = 0;
            referencePrice = 0.0f;
            nextStep = 5;
            samples.clear();
            ticks = 0;
            return;
        }
        samples.append(lastPrice);
        if (samples.size() < 4)
            return;
        // The fourth sample pushes out the oldest, so ticks 2, 3 and 4 decide the earliest
        // possible turn. Later ticks slide the same window of three along until a turn or the
        // sixtieth tick.
        samples.removeFirst();
        const auto below = [this](float sample) { return sample < referencePrice; };
        const auto above = [this](float sample) { return sample > referencePrice; };
        // Both comparisons are strict, so one sample equal to the reference is enough to keep the
        // direction.
        if (direction == 1 && std::all_of(samples.cbegin(), samples.cend(), below))
            direction = 2;
        else if (direction == 2 && std::all_of(samples.cbegin(), samples.cend(), above))
            direction = 1;
        else
            return;
        // A turned move starts from the last trade, not from the tick: its time and price become
        // the new start, and steps, samples and tick count begin afresh. The direction was set
        // above, so the next trade can already give a message.
        moveStart = lastTradeTime;
        referencePrice = lastPrice;
        nextStep = 5;
        samples.clear();
        ticks = 0;
    }
};

} // namespace

// Makes Path usable as a test data column. The macro has to stand at global scope, hence after the
// unnamed namespace is closed.
Q_DECLARE_METATYPE(Path)

class TestIndicatorEvents : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Prices in messages use the default locale's number form.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void levelDetectors_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<Path>("path");
        QTest::addColumn<QStringList>("expected");

        const QString above = QStringLiteral("Crossed above Day High at $%1");
        const QString below = QStringLiteral("Crossed below Day Low at $%1");
        const QString nearHigh = QStringLiteral("Raised near Day High at $%1");
        const QString nearLow = QStringLiteral("Dropped near Day Low at $%1");

        // Crossing above a high.
        QTest::newRow("high: first trade above fires") << int(High) << "Day High" << atLevel(100, {100.5f})
                                                       << QStringList{above.arg("100.5")};
        QTest::newRow("high: from below to above") << int(High) << "Day High" << atLevel(100, {99, 100.25f})
                                                   << QStringList{"", above.arg("100.25")};
        QTest::newRow("high: staying above fires once") << int(High) << "Day High" << atLevel(100, {99, 101, 102, 101})
                                                        << QStringList{"", above.arg("101"), "", ""};
        // The two crossings are only two seconds apart and both fire: unlike the nearing
        // detectors, a crossing has no hold-off time.
        QTest::newRow("high: back below and up again fires again")
            << int(High) << "Day High" << atLevel(100, {99, 101, 99.5f, 100.5f})
            << QStringList{"", above.arg("101"), "", above.arg("100.5")};
        // Both sides are strict. 100 is not above the level, and when 100.5 follows, the last
        // price of 100 is not below it, so touching the level on the way up uses up the crossing.
        QTest::newRow("high: at the level is no crossing") << int(High) << "Day High" << atLevel(100, {99, 100, 100.5f})
                                                          << QStringList{"", "", ""};
        QTest::newRow("high: below never fires") << int(High) << "Day High" << atLevel(100, {98, 99, 99.99f})
                                                 << QStringList{"", "", ""};
        QTest::newRow("high: level 0 never fires") << int(High) << "Day High" << atLevel(0, {1, 5})
                                                   << QStringList{"", ""};
        // The trade at 101 arrives while the level is 0 and must not replace the kept price of 99.
        // If it did, the third trade would come from 101 and no longer count as a crossing.
        QTest::newRow("high: unknown level keeps the last price")
            << int(High) << "Day High" << Path{{100, 99, 0}, {0, 101, 1000}, {100, 101, 2000}}
            << QStringList{"", "", above.arg("101")};
        QTest::newRow("high: price written with two decimals at most")
            << int(High) << "52W High" << atLevel(1000, {1234.567f})
            << QStringList{QStringLiteral("Crossed above 52W High at $1,234.57")};
        QTest::newRow("high: whole price without decimals") << int(High) << "Resistance" << atLevel(11.5f, {12})
                                                            << QStringList{QStringLiteral("Crossed above Resistance at $12")};

        // Crossing below a low.
        QTest::newRow("low: first trade below fires") << int(Low) << "Day Low" << atLevel(50, {49.5f})
                                                      << QStringList{below.arg("49.5")};
        QTest::newRow("low: from above to below") << int(Low) << "Day Low" << atLevel(50, {51, 49.75f})
                                                  << QStringList{"", below.arg("49.75")};
        QTest::newRow("low: staying below fires once") << int(Low) << "Day Low" << atLevel(50, {51, 49, 48})
                                                       << QStringList{"", below.arg("49"), ""};
        QTest::newRow("low: at the level is no crossing") << int(Low) << "Day Low" << atLevel(50, {51, 50, 49.5f})
                                                         << QStringList{"", "", ""};
        QTest::newRow("low: above never fires") << int(Low) << "Day Low" << atLevel(50, {52, 50.01f})
                                                << QStringList{"", ""};
        QTest::newRow("low: level 0 never fires") << int(Low) << "Day Low" << atLevel(0, {1, 0.5f})
                                                  << QStringList{"", ""};
        QTest::newRow("low: unknown level keeps the last price")
            << int(Low) << "Day Low" << Path{{50, 51, 0}, {0, 49, 1000}, {50, 49, 2000}}
            << QStringList{"", "", below.arg("49")};

        // Nearing a high: within 0.05 below it, from further below.
        QTest::newRow("near high: first trade in the band fires") << int(NearingHigh) << "Day High"
                                                                  << atLevel(100, {99.96f})
                                                                  << QStringList{nearHigh.arg("99.96")};
        // The band reaches from 99.95 to 100 and includes the level itself, while a jump from 99
        // to 100.5 passes over it without a message.
        QTest::newRow("near high: at the level is in the band") << int(NearingHigh) << "Day High" << atLevel(100, {99, 100})
                                                               << QStringList{"", nearHigh.arg("100")};
        QTest::newRow("near high: below the band") << int(NearingHigh) << "Day High" << atLevel(100, {99.9f, 99.94f})
                                                   << QStringList{"", ""};
        QTest::newRow("near high: jump above the level") << int(NearingHigh) << "Day High" << atLevel(100, {99, 100.5f})
                                                        << QStringList{"", ""};
        // After 99.97 the kept price is already inside the band, so further trades there are not a
        // new approach.
        QTest::newRow("near high: once per approach") << int(NearingHigh) << "Day High"
                                                      << atLevel(100, {99.9f, 99.97f, 99.98f, 99.96f})
                                                      << QStringList{"", nearHigh.arg("99.97"), "", ""};
        QTest::newRow("near high: re-armed after a retreat beyond the band")
            << int(NearingHigh) << "Day High" << Path{{100, 99.97f, 0}, {100, 99.9f, 10000}, {100, 99.98f, 20000}}
            << QStringList{nearHigh.arg("99.97"), "", nearHigh.arg("99.98")};
        // The second approach comes 5999 ms after the first message, one millisecond short. The
        // next case, at 6000 ms, fires, so exactly six seconds is enough.
        QTest::newRow("near high: second approach within 6 s held off")
            << int(NearingHigh) << "Day High" << Path{{100, 99.97f, 0}, {100, 99.9f, 2000}, {100, 99.97f, 5999}}
            << QStringList{nearHigh.arg("99.97"), "", ""};
        QTest::newRow("near high: second approach after 6 s fires")
            << int(NearingHigh) << "Day High" << Path{{100, 99.97f, 0}, {100, 99.9f, 2000}, {100, 99.98f, 6000}}
            << QStringList{nearHigh.arg("99.97"), "", nearHigh.arg("99.98")};
        // The trade at 4000 ms is silenced but still becomes the last price. At 9000 ms the
        // hold-off is over, yet the price moves from 99.97 to 99.98 inside the band, so nothing
        // fires until it has left the band again.
        QTest::newRow("near high: a held-off price spends the approach")
            << int(NearingHigh) << "Day High"
            << Path{{100, 99.97f, 0}, {100, 99.9f, 2000}, {100, 99.97f, 4000}, {100, 99.98f, 9000}}
            << QStringList{nearHigh.arg("99.97"), "", "", ""};
        QTest::newRow("near high: level 0 never fires") << int(NearingHigh) << "Day High" << atLevel(0, {0.01f, 0.02f})
                                                       << QStringList{"", ""};
        QTest::newRow("near high: unknown level keeps the last price")
            << int(NearingHigh) << "Day High" << Path{{100, 99, 0}, {0, 99.97f, 1000}, {100, 99.97f, 2000}}
            << QStringList{"", "", nearHigh.arg("99.97")};

        // Nearing a low: within 0.05 above it, from further above.
        QTest::newRow("near low: first trade in the band fires") << int(NearingLow) << "Day Low"
                                                                 << atLevel(50, {50.03f})
                                                                 << QStringList{nearLow.arg("50.03")};
        QTest::newRow("near low: at the level is in the band") << int(NearingLow) << "Day Low" << atLevel(50, {51, 50})
                                                              << QStringList{"", nearLow.arg("50")};
        QTest::newRow("near low: above the band") << int(NearingLow) << "Day Low" << atLevel(50, {50.1f, 50.06f})
                                                  << QStringList{"", ""};
        QTest::newRow("near low: jump below the level") << int(NearingLow) << "Day Low" << atLevel(50, {51, 49.5f})
                                                       << QStringList{"", ""};
        QTest::newRow("near low: once per approach") << int(NearingLow) << "Day Low"
                                                     << atLevel(50, {50.1f, 50.04f, 50.02f})
                                                     << QStringList{"", nearLow.arg("50.04"), ""};
        // This is the mirror image of the high side: the band runs from 50 to 50.05, the price
        // must come from above it, and the same hold-off applies.
        QTest::newRow("near low: second approach within 6 s held off")
            << int(NearingLow) << "Day Low" << Path{{50, 50.03f, 0}, {50, 50.2f, 1000}, {50, 50.01f, 3000}}
            << QStringList{nearLow.arg("50.03"), "", ""};
        QTest::newRow("near low: second approach after 6 s fires")
            << int(NearingLow) << "Day Low" << Path{{50, 50.03f, 0}, {50, 50.2f, 1000}, {50, 50.01f, 7000}}
            << QStringList{nearLow.arg("50.03"), "", nearLow.arg("50.01")};
        QTest::newRow("near low: level 0 never fires") << int(NearingLow) << "Day Low" << atLevel(0, {0.02f, 0.01f})
                                                      << QStringList{"", ""};
    }

    void levelDetectors()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(Path, path);
        QFETCH(QStringList, expected);
        QCOMPARE(path.size(), expected.size());

        const auto detector = makeDetector(Kind(kind), name);
        QStringList messages;
        for (const Trade &trade : path) {
            // The level has to be set before the trade is checked, because the check uses whatever
            // level the detector holds at that moment.
            detector->setPrice(trade.level);
            messages << detector->checkTriggered(Start.addMSecs(trade.ms), trade.price);
        }
        QCOMPARE(messages, expected);
    }

    void startValues()
    {
        // The low kinds start far above any price, so their first trade below
        // a known low is a crossing; the high kinds start at 0.
        QCOMPARE(HighIndicatorEvent("Day High", eHighDay).getLastPrice(), 0.0f);
        QCOMPARE(NearingHighIndicatorEvent("Day High", eNearHighDay).getLastPrice(), 0.0f);
        QCOMPARE(LowIndicatorEvent("Day Low", eLowDay).getLastPrice(), 1e8f);
        QCOMPARE(NearingLowIndicatorEvent("Day Low", eNearLowDay).getLastPrice(), 1e8f);
        // A level that was never set reads 0, the value the cases above treat as unknown.
        const LowIndicatorEvent support("Support", eSupport);
        QCOMPARE(support.getType(), eSupport);
        QCOMPARE(support.getName(), QStringLiteral("Support"));
        QCOMPARE(support.getPrice(), 0.0f);
    }

    // The line for each fired level goes to the debug log only when the log
    // asks for our frequent categories (what log level 0 turns on); with the
    // default rules nothing is written, not even for the handler to drop.
    void levelLinesInTheDebugLog_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<Path>("path");
        QTest::addColumn<QString>("line");

        QTest::newRow("crossed above") << int(High) << atLevel(100, {99, 100.5f})
                                       << QStringLiteral("Price crossed above high: 100 at price: 100.5 last price: 99");
        QTest::newRow("crossed below") << int(Low) << atLevel(50, {51, 49.75f})
                                       << QStringLiteral("Price crossed below low: 50 at price: 49.75 last price: 51");
        QTest::newRow("neared high") << int(NearingHigh) << atLevel(100, {99, 99.97f})
                                     << QStringLiteral("Price neared high: 100 at price: 99.97 last price: 99");
        QTest::newRow("neared low") << int(NearingLow) << atLevel(50, {51, 50.03f})
                                    << QStringLiteral("Price neared low: 50 at price: 50.03 last price: 51");
    }

    void levelLinesInTheDebugLog()
    {
        QFETCH(int, kind);
        QFETCH(Path, path);
        QFETCH(QString, line);

        struct Captured
        {
            QtMsgType type;
            QString category;
            QString text;
        };
        // The handler is a plain function pointer, so its lambda cannot capture anything; a static
        // is reachable without capture. It outlives a data row, which is why it is cleared at the
        // start.
        static QVector<Captured> captured;
        captured.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
                captured.append({type, QString::fromLatin1(context.category), text});
            });
        // A new detector for each run lets the second run start from the same state; a reused one
        // would keep its last price and, for the nearing kinds, its hold-off.
        const auto run = [&] {
            const auto detector = makeDetector(Kind(kind), QStringLiteral("Day"));
            for (const Trade &trade : path) {
                detector->setPrice(trade.level);
                detector->checkTriggered(Start.addMSecs(trade.ms), trade.price);
            }
        };

        run();
        const QVector<Captured> byDefault = captured;
        captured.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("quorvane.*.debug=true"));
        run();
        QLoggingCategory::setFilterRules(QString());
        // Rules and handler are put back before the checks, since a failing check returns at once
        // and would leave them in place for later tests.
        qInstallMessageHandler(previous);

        // value(0) gives a default entry for an empty list, where at(0) would be out of range.
        QVERIFY2(byDefault.isEmpty(), qPrintable(byDefault.value(0).text));
        // The first trade of a path is outside the band or on the near side of the level, so just
        // the second one writes a line.
        QCOMPARE(captured.size(), 1);
        QCOMPARE(captured[0].type, QtDebugMsg);
        QCOMPARE(captured[0].category, QStringLiteral("quorvane.alerts.levels"));
        const QDateTime fired = Start.addMSecs(path.last().ms);
        QCOMPARE(captured[0].text,
                 line + QStringLiteral(" time: ") + fired.toLocalTime().toString(QStringLiteral("hh:mm:ss")));
    }

    void nearingFiresAtOnceWhateverTheTradeClock()
    {
        // A trade stamped long before the detector was made (a replay, or a
        // computer clock ahead of the vendor's) still fires its first approach.
        NearingHighIndicatorEvent detector("Day High", eNearHighDay);
        detector.setPrice(100);
        const QDateTime longAgo(QDate(2001, 5, 4), QTime(10, 0), Qt::UTC);
        // The starting price of 0 lies below the band and 99.99 inside it, so the very first trade
        // is an approach. The hold-off must not be counted from the computer's clock at
        // construction.
        QCOMPARE(detector.checkTriggered(longAgo, 99.99f), QStringLiteral("Raised near Day High at $99.99"));
        QCOMPARE(detector.getLastFired(), longAgo);
    }

    void trending_data()
    {
        QTest::addColumn<QStringList>("steps"); // "price@ms" trades and "tick" for one minute tick
        QTest::addColumn<QStringList>("expected"); // one per trade

        const QString up = QStringLiteral("Trending up - %1% move in %2 mins");
        const QString down = QStringLiteral("Trending down - %1% move in %2 mins");

        QTest::newRow("first trade only sets the reference") << QStringList{"10@0"} << QStringList{""};
        // The third trade is 6 percent above the first but still gives no message: it starts the
        // move and becomes its reference.
        QTest::newRow("equal price starts no move") << QStringList{"10@0", "10@1000", "10.6@2000"}
                                                    << QStringList{"", "", ""};
        // The move begins at 10.10; 11.20 is up 10.89 %, reported as the 5 % step.
        QTest::newRow("up: step reached, not the exact move")
            << QStringList{"10@0", "10.1@1000", "11.2@121000"} << QStringList{"", "", up.arg(5).arg(2)};
        // From 10.1, a price of 11.5 is up 13.86 percent, below the waiting step of 15. At 11.7
        // the rise is 15.84 percent, and the move began at 1000 ms, so 240 seconds make 4 minutes.
        QTest::newRow("up: next message at the step above the move")
            << QStringList{"10@0", "10.1@1000", "11.2@121000", "11.5@181000", "11.7@241000"}
            << QStringList{"", "", up.arg(5).arg(2), "", up.arg(15).arg(4)};
        QTest::newRow("up: exactly one step") << QStringList{"10@0", "20@0", "21@60000"}
                                              << QStringList{"", "", up.arg(5).arg(1)};
        QTest::newRow("up: under a step is silent") << QStringList{"10@0", "20@0", "20.99@60000"}
                                                    << QStringList{"", "", ""};
        QTest::newRow("up: a fall gives nothing") << QStringList{"10@0", "10.1@1000", "9@2000", "5@3000"}
                                                  << QStringList{"", "", "", ""};
        QTest::newRow("down: step reached") << QStringList{"10@0", "9.9@1000", "9.4@301000"}
                                            << QStringList{"", "", down.arg(5).arg(5)};
        // From 9 to 7.2 is 20 percent: the message names step 5 and the step then rises to 25.
        // About 30 percent at 6.3 passes that, so 10, 15 and 20 are not reported.
        QTest::newRow("down: large fall names the first step, then the next one")
            << QStringList{"10@0", "9@0", "7.2@60000", "6.3@120000"}
            << QStringList{"", "", down.arg(5).arg(1), down.arg(25).arg(2)};
        QTest::newRow("down: a rise gives nothing") << QStringList{"10@0", "9.9@1000", "12@2000"}
                                                    << QStringList{"", "", ""};
        // The last trade is stamped a minute before the move began, so the minutes come out empty
        // and the message has two blanks before "mins".
        QTest::newRow("minutes of a time before the move are empty") << QStringList{"10@60000", "10.1@60000", "11@0"}
                                                                     << QStringList{"", "", up.arg(5).arg("")};
        // Turned down at the fourth tick from the trade at one minute, then a
        // fall 75 minutes later: the clock face shows 15.
        QTest::newRow("minutes are a clock face field")
            << QStringList{"10@0", "10.1@0", "9@60000", "tick", "tick", "tick", "tick", "8.5@4560000"}
            << QStringList{"", "", "", down.arg(5).arg(15)};
        // After the turn the move is measured from the last price at the tick.
        QTest::newRow("turned move measured from the turning price")
            << QStringList{"10@0", "10.1@0", "9.9@60000", "tick", "tick", "tick", "tick", "9.4@300000"}
            << QStringList{"", "", "", down.arg(5).arg(4)};
        // Without the fourth tick the move is still upward from 10.1, so the fall to 9.4 counts
        // against it and stays silent.
        QTest::newRow("three ticks are not enough to turn")
            << QStringList{"10@0", "10.1@0", "9.9@60000", "tick", "tick", "tick", "9.4@300000"}
            << QStringList{"", "", "", ""};
    }

    void trending()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);

        TrendingIndicatorEvent detector("Trending up/down", eTrending);
        QStringList messages;
        for (const QString &step : steps) {
            if (step == QLatin1String("tick")) {
                // Called from the detector's own thread, this runs the slot at once, so a minute
                // passes without waiting. It returns false if no invokable method has that name,
                // so a renamed slot fails here.
                QVERIFY(QMetaObject::invokeMethod(&detector, "onTimer"));
                continue;
            }
            const QStringList parts = step.split(QLatin1Char('@'));
            messages << detector.checkTriggered(Start.addMSecs(parts.at(1).toLongLong()), parts.at(0).toFloat());
        }
        QCOMPARE(messages, expected);
    }

    void trendingIgnoresTheLevel()
    {
        TrendingIndicatorEvent detector("Trending up/down", eTrending);
        detector.setPrice(1000);
        detector.checkTriggered(Start, 10);
        detector.checkTriggered(Start, 10.5f);
        // The move runs from 10.5 to 11.1, which is 5.71 percent in one minute. Measured against
        // the level of 1000 the result would be quite different.
        QCOMPARE(detector.checkTriggered(Start.addSecs(60), 11.1f), QStringLiteral("Trending up - 5% move in 1 mins"));
    }

    void trendingMoveStartsTheMinuteTimer()
    {
        TrendingIndicatorEvent detector("Trending up/down", eTrending);
        detector.checkTriggered(Start, 10);
        QVERIFY(!detector.isTimerActive());
        QCOMPARE(detector.getReferencePrice(), 10.0f);

        detector.checkTriggered(Start.addSecs(1), 10.2f);
        QCOMPARE(detector.getDirection(), TrendingIndicatorEvent::Up);
        // The second trade replaces the reference of 10 with its own price, and the move's start
        // is that trade's time in milliseconds since the epoch.
        QCOMPARE(detector.getReferencePrice(), 10.2f);
        QCOMPARE(detector.getMoveStart(), Start.addSecs(1).toMSecsSinceEpoch());
        QVERIFY(detector.isTimerActive());
    }

    void trendingMoveDroppedAtSixtiethTick()
    {
        TrendingIndicatorEvent detector("Trending up/down", eTrending);
        detector.checkTriggered(Start, 10);
        detector.checkTriggered(Start.addSecs(1), 10.2f);
        detector.checkTriggered(Start.addSecs(2), 10.3f); // stays above the reference: no turn

        // These 59 ticks all sample 10.3, above the reference of 10.2, so no turn resets the count
        // before the sixtieth tick below.
        for (int tick = 1; tick < 60; ++tick)
            QMetaObject::invokeMethod(&detector, "onTimer");
        QCOMPARE(detector.getDirection(), TrendingIndicatorEvent::Up);
        QCOMPARE(detector.getMinuteTicks(), 59);
        QVERIFY(detector.isTimerActive());

        // The sixtieth tick clears the move and also stops the timer; it starts again with the
        // next move.
        QMetaObject::invokeMethod(&detector, "onTimer");
        QCOMPARE(detector.getDirection(), TrendingIndicatorEvent::NoMove);
        QCOMPARE(detector.getReferencePrice(), 0.0f);
        QCOMPARE(detector.getMoveStart(), 0);
        QCOMPARE(detector.getNextStep(), 5);
        QCOMPARE(detector.getMinuteTicks(), 0);
        QVERIFY(!detector.isTimerActive());

        // A dropped move starts over: the next trade is the reference, a later
        // different price begins a new move.
        QVERIFY(detector.checkTriggered(Start.addSecs(3700), 20).isEmpty());
        QCOMPARE(detector.getDirection(), TrendingIndicatorEvent::NoMove);
        QCOMPARE(detector.getReferencePrice(), 20.0f);
        detector.checkTriggered(Start.addSecs(3701), 19);
        QCOMPARE(detector.getDirection(), TrendingIndicatorEvent::Down);
        QVERIFY(detector.isTimerActive());

        // Ticks while no move is followed count nothing.
        TrendingIndicatorEvent idle("Trending up/down", eTrending);
        QMetaObject::invokeMethod(&idle, "onTimer");
        QCOMPARE(idle.getMinuteTicks(), 0);
    }

    void trendingTurns_data()
    {
        QTest::addColumn<float>("second");
        QTest::addColumn<float>("sampled");
        QTest::addColumn<int>("direction"); // after four ticks

        // The move starts at 10.2 and each of the four ticks samples 10.1. The last three samples
        // are all below the reference, so the direction flips on the fourth tick.
        QTest::newRow("up turns down below the reference") << 10.2f << 10.1f << int(TrendingIndicatorEvent::Down);
        QTest::newRow("up stays at the reference") << 10.2f << 10.2f << int(TrendingIndicatorEvent::Up);
        QTest::newRow("down turns up above the reference") << 9.8f << 9.9f << int(TrendingIndicatorEvent::Up);
        QTest::newRow("down stays at the reference") << 9.8f << 9.8f << int(TrendingIndicatorEvent::Down);
    }

    void trendingTurns()
    {
        QFETCH(float, second);
        QFETCH(float, sampled);
        QFETCH(int, direction);

        TrendingIndicatorEvent detector("Trending up/down", eTrending);
        detector.checkTriggered(Start, 10);
        detector.checkTriggered(Start.addSecs(1), second);
        // Remembered so that the checks below can tell a turn from a move that kept its direction.
        const int started = detector.getDirection();
        detector.checkTriggered(Start.addSecs(30), sampled);
        for (int tick = 0; tick < 4; ++tick)
            QMetaObject::invokeMethod(&detector, "onTimer");

        QCOMPARE(int(detector.getDirection()), direction);
        if (direction != started) {
            // The turn restarts the move from the last trade.
            QCOMPARE(detector.getReferencePrice(), sampled);
            QCOMPARE(detector.getMoveStart(), Start.addSecs(30).toMSecsSinceEpoch());
            QCOMPARE(detector.getNextStep(), 5);
            QCOMPARE(detector.getMinuteTicks(), 0);
            QVERIFY(detector.isTimerActive());
        } else {
            // Without a turn the count goes on towards the sixtieth tick that drops the move.
            QCOMPARE(detector.getMinuteTicks(), 4);
        }
    }

    void trendingBrokenPricesStayBounded()
    {
        // A reference near zero would overflow the percentage; the step still
        // moves above the move without looping a billion times.
        TrendingIndicatorEvent detector("Trending up/down", eTrending);
        // This price is above the 1e-8 limit and so counts as a usable reference. The next trade
        // starts the move from 2e-7, and the one at 1e6 would be about 5e14 percent, far beyond an
        // int.
        detector.checkTriggered(Start, 1e-7f);
        detector.checkTriggered(Start, 2e-7f);
        const QString message = detector.checkTriggered(Start.addSecs(60), 1e6f);
        QCOMPARE(message, QStringLiteral("Trending up - 5% move in 1 mins"));
        // With the percentage capped at 1e9, adding 5 at a time as TrendingReference does would
        // take about 200 million rounds, so the detector has to work out the next step directly.
        QVERIFY(detector.getNextStep() > 999999995);
    }

    void trendingAsTheRulesSay_data()
    {
        QTest::addColumn<quint32>("seed");
        // Fixed seeds make each sequence repeatable, and the seed in the row name tells which one
        // failed.
        for (quint32 seed : {2u, 31u, 808u, 50000u})
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }

    void trendingAsTheRulesSay()
    {
        // Random prices (small steps, jumps, repeats) and minute ticks, the
        // detector beside the rules applied step by step: the same message
        // on every trade and the same state after every trade and tick.
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        TrendingIndicatorEvent detector("Trending up/down", eTrending);
        TrendingReference reference;
        float price = 50.0f;
        qint64 time = Start.toMSecsSinceEpoch();
        int messages = 0;
        for (int step = 0; step < 20000; ++step) {
            // About one step in forty is a tick, so a run has some 500 of them among its 20000
            // steps.
            if (random.bounded(40) == 0) {
                QMetaObject::invokeMethod(&detector, "onTimer");
                reference.tick();
            } else {
                // 70 in 100 trades move by up to 0.10 either way, 25 are scaled by a factor from
                // 0.80 to 1.20, and the remaining 5 repeat the price.
                const int dice = int(random.bounded(100));
                if (dice < 70)
                    price += float(int(random.bounded(21)) - 10) * 0.01f;
                else if (dice < 95)
                    price *= 1.0f + float(int(random.bounded(41)) - 20) / 100.0f;
                // The floor keeps prices far above 1e-8, so a reference that was set is not taken
                // for an unset one.
                price = std::max(price, 0.5f);
                time += qint64(random.bounded(5000));
                // Both sides must see each trade exactly once and in the same order, as either
                // call changes its state.
                const QString expected = reference.trade(time, price);
                messages += !expected.isEmpty();
                QCOMPARE(detector.checkTriggeredAt(time, price), expected);
            }
            QCOMPARE(int(detector.getDirection()), reference.direction);
            QCOMPARE(detector.getReferencePrice(), reference.referencePrice);
            QCOMPARE(detector.getNextStep(), reference.nextStep);
            QCOMPARE(detector.getMoveStart(), reference.moveStart);
            QCOMPARE(detector.getMinuteTicks(), reference.ticks);
            QCOMPARE(detector.getLastPrice(), reference.lastPrice);
        }
        // Guards against an empty success: if hardly any trade gave a message, the comparisons
        // above would mostly match empty strings.
        QVERIFY(messages > 100);
    }
};

// The core application created here supplies the event dispatcher that an active timer needs,
// without requiring a display.
QTEST_GUILESS_MAIN(TestIndicatorEvents)
#include "tst_indicatorevents.moc"
