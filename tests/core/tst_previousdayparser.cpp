/*
 * Checks how PreviousDayParser saves a store's previous-day records to a binary file and loads
 * them in a later run: the exact bytes, the values after a round trip, damaged input, and when the
 * file is rewritten or left alone. The round-trip tests fill one ListingDatastore, call
 * writeData() and then waitForWrite(), and read into a second store, so the values compared come
 * from the file. The data file, the previousDayDate setting and the fake clock are state common to
 * the tests, which is why init() resets them. Tests that expect a warning first wait on a counter
 * fed by the message handler.
 */
#include <QtTest>

#include <algorithm>

#include "serialmessagehandler.h"
#include "fixedclock.h"
#include "storetestaccess.h"

#include <initialdataprocessor.h>
#include <listingdatastore.h>
#include <previousdayparser.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <timezone.h>
#include <utilities.h>

#include <QRandomGenerator>

#include <cmath>
#include <ctime>

using F = SimpleListingFieldEnum;

using namespace FixedClock;

namespace {

// Qt 5's test message handler is not thread-safe: a line from a store's
// processor thread, logged as that thread starts, can arrive while this
// thread's own line is being matched against QTest::ignoreMessage and corrupt
// Qt Test's list of expected messages. Tests that expect a message first wait
// for the store's start-up line, counted here once Qt Test has handled it.
QtMessageHandler s_testHandler = nullptr;
// Raised on the thread that logs and read on the test's thread, hence atomic. It is not reset
// between tests: a test takes its value before creating a store and waits for it to grow.
QAtomicInt s_processorStarts;
// The wrapped handler runs before the count goes up, so a test that sees the counter rise knows Qt
// Test has finished with that line. The prefix must match the store's message letter for letter,
// spelling included; otherwise the waiting tests time out after 30 seconds.
void countingHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    s_testHandler(type, context, text);
    if (text.startsWith(QLatin1String("Real tima data processing is done in thread: ")))
        s_processorStarts.ref();
}

// Moves the fake clock to a New York wall-clock time, held as the machine's local time. The
// instant is the same in whatever zone the tests run: noon on 5 March 2024 is 17:00 UTC, which a
// machine in Tokyo holds as 02:00 on 6 March. TimeZone::init() comes after the assignment so that
// it runs with the new time in place.
void standAtNewYork(const QDate &date, const QTime &time)
{
    s_now = QDateTime(date, time, QTimeZone(QByteArrayLiteral("America/New_York"))).toLocalTime();
    TimeZone::init();
}

// Falls in New York's standard time, five hours behind UTC, a few days before the clocks change.
// The stored date is written day first, so this day appears as 05_03_2024.
const QDate Today(2024, 3, 5);

QString filePath()
{
    return Utilities::getPrevDayDataFilePath();
}

// Gives an empty array both for a missing file and for an empty one, so a test that needs the file
// to exist has to check that the result is not empty.
QByteArray fileBytes()
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// A failing QVERIFY or QCOMPARE in here marks the test as failed but returns only from this
// helper; the calling test carries on.
void writeFile(const QByteArray &bytes)
{
    QFile file(filePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// Opens the settings anew for each call, so the value is looked up after the parser has stored it.
// It is an invalid QVariant when there is no such key.
QVariant storedDate()
{
    Settings settings(Utilities::getMainSettingsFilePath());
    return settings.value(QStringLiteral("previousDayDate"));
}

// An invalid QVariant removes the key instead of storing an empty value, which reproduces a run
// that has never saved a date.
void setStoredDate(const QVariant &date)
{
    Settings settings(Utilities::getMainSettingsFilePath());
    if (date.isValid())
        settings.setValue(QStringLiteral("previousDayDate"), date);
    else
        settings.remove(QStringLiteral("previousDayDate"));
}

// What QDataStream itself writes for one record, for comparison.
void streamRecord(QDataStream &out, const ListingId &listing, const ListingData &record)
{
    // A record is the id in four bytes followed by every field in id order, with no field ids in
    // between, so one field too many or too few shifts all that follows. Each field starts with a
    // tag byte. A missing number is tag 0 and a null string, five bytes; a present one is tag 38
    // and a double, nine bytes.
    out << qint32(listing.toInt());
    for (int id = 0; id < F::eSymbol; ++id) {
        const QVariant value = record.getSimpleField(id);
        if (!value.isValid())
            out << qint8(0) << QString();
        else
            out << qint8(38) << value.toDouble();
    }
    // Text fields have no "missing" tag: an unset one is told from an empty one only by the
    // string's length word, ffffffff for null and 00000000 for empty.
    for (int id = F::eSymbol; id < F::eCount; ++id)
        out << qint8(10) << record.getSimpleFieldString(id);
}

// 16777217 is the first whole number a float cannot hold; passing through one would turn it into
// 16777216. Doubles, which the file uses for numbers, are exact up to 2^53, far above this value
// and TradeTime.
constexpr qint64 BigVolume = (1LL << 24) + 1;
constexpr qint64 TradeTime = 1709651400123LL;

// The writing run: two listings with two sectors, one sparse listing.
void fillWritingRun(ListingDatastore &store)
{
    // The numbers are picked so that derived fields are easy to check. The market capitalization
    // of 1 is not what roundTrip() expects back: it wants 10.5 * 5000000000 = 52500000000, the
    // last price times the shares.
    store.setValues({{F::eSymbol, QStringLiteral("XYZ")},
                     {F::eMarket, QStringLiteral("NSD")},
                     {F::eSector, QStringLiteral("Tech")},
                     {F::eLast, 10.5f},
                     {F::eHigh, 12.0f},
                     {F::eLow, 10.0f},
                     {F::ePrevDayClose, 10.0f},
                     {F::eTrades, 77},
                     {F::eVolume, BigVolume},
                     {F::eTime, TradeTime},
                     {F::eOutstandingShares, 5000000000LL},
                     {F::eMarketCapitalization, 1LL}},
                    ListingId(1), ListingDatastore::PreviousDay);
    store.setValues({{F::eSymbol, QStringLiteral("OIL")},
                     {F::eMarket, QStringLiteral("NYE")},
                     {F::eSector, QStringLiteral("Energy")},
                     {F::eLast, 50.0f}},
                    ListingId(2), ListingDatastore::PreviousDay);
    // Has no symbol, market or sector, so it shows whether missing values survive the file. The
    // tests of damaged files also rely on there being exactly three listings.
    store.setValues({{F::eLast, 3.0f}}, ListingId(3), ListingDatastore::PreviousDay);
}

} // namespace

// Qt Test runs the slots in the order they are declared. A slot whose name ends in _data fills the
// table for the slot of the same name, which then runs once per row.
class TestPreviousDayParser : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        tzset();
        // Installed after SerialMessageHandler so that it wraps whatever handler is active by
        // then; the returned handler is the one countingHandler() forwards to and
        // cleanupTestCase() puts back.
        s_testHandler = qInstallMessageHandler(countingHandler);
        // Has to be in place before the first init(), whose standAtNewYork() call runs
        // TimeZone::init().
        TimeZone::setClock(testClock);
        SimpleListingFieldEnum::fillMarkets();
    }
    void cleanupTestCase()
    {
        TimeZone::setClock(nullptr);
        qInstallMessageHandler(s_testHandler);
    }

    // Qt Test calls this before each test and before each row of a table, but a _data slot runs
    // ahead of it and so must not count on the clean state.
    void init()
    {
        standAtNewYork(Today, QTime(12, 0));
        QFile::remove(filePath());
        // QFile::remove() cannot delete a folder. dateIsStoredOnlyAfterTheFileIsWritten() puts one
        // at this path, and it would stay behind for later tests if that test stopped half way.
        QDir(filePath()).removeRecursively();
        setStoredDate(QVariant());
    }

    void goldenBytes()
    {
        ListingDatastore store;
        store.setValues({{F::eLast, 10.5f}, {F::eCompanyName, QString(QLatin1String(""))}}, ListingId(42),
                        ListingDatastore::PreviousDay);
        const PreviousDayParser::Records records = store.copyPrevDayData();
        const QByteArray bytes = PreviousDayParser::encode(records);

        // The header is a QString as QDataStream writes it, a byte count and then big-endian
        // UTF-16: ten characters make 20 bytes, hex 14. The version, 1, follows in four bytes,
        // which gives 4 + 20 + 4 = 28 bytes in all.
        QByteArray header = QByteArray::fromHex("00000014");
        for (char c : QByteArrayLiteral("BINARYDATA"))
            if (c)
                header.append('\0').append(c);
        header.append(QByteArray::fromHex("00000001"));
        QVERIFY(bytes.startsWith(header));

        int at = header.size();
        QCOMPARE(bytes.mid(at, 4), QByteArray::fromHex("0000002a"));
        at += 4;
        // Fields are found by adding up sizes. Bid and Ask are both missing and take five bytes
        // each, so Last begins ten bytes on; its tag is 38, hex 26, and 10.5 as a double is
        // 4025000000000000.
        QCOMPARE(bytes.mid(at, 5), QByteArray::fromHex("00ffffffff")); // Bid: null
        at += 10;                                                      // Bid and Ask
        QCOMPARE(bytes.mid(at, 9), QByteArray::fromHex("264025000000000000")); // Last 10.5

        // Whole file equal to what QDataStream itself writes.
        QByteArray expected;
        {
            QDataStream out(&expected, QIODevice::WriteOnly);
            // The stream version is fixed because QDataStream's format can differ between
            // versions, and the comparison must not depend on the Qt library the test is built
            // with.
            out.setVersion(QDataStream::Qt_5_6);
            out << QStringLiteral("BINARYDATA") << qint32(1);
            for (const auto &entry : records)
                streamRecord(out, entry.first, entry.second);
        }
        QCOMPARE(bytes, expected);
        // Symbol never set: the null string; company name set empty: count 0.
        const int textStart = bytes.size() - 7 * 5;
        QCOMPARE(bytes.mid(textStart, 5), QByteArray::fromHex("0affffffff"));
        QCOMPARE(bytes.mid(textStart + 5, 5), QByteArray::fromHex("0a00000000"));
    }

    void emptyTable()
    {
        {
            ListingDatastore store;
            PreviousDayParser parser(&store);
            parser.writeData();
            parser.waitForWrite();
        }
        // Just the header: 4 bytes of length, 20 of text and 4 of version. A file without records
        // is still valid, and reading it succeeds with no listings.
        QCOMPARE(fileBytes().size(), 28);
        ListingDatastore next;
        PreviousDayParser parser(&next);
        QSignalSpy log(&parser, &PreviousDayParser::logMessage);
        QVERIFY(parser.readData());
        QVERIFY(next.listingIds(ListingDatastore::PreviousDay).isEmpty());
        QCOMPARE(log.count(), 1);
        QVERIFY(log.at(0).at(0).toString().startsWith(QStringLiteral("Reading previous day data took: ")));
    }

    void roundTrip()
    {
        {
            ListingDatastore store;
            fillWritingRun(store);
            PreviousDayParser parser(&store);
            QSignalSpy log(&parser, &PreviousDayParser::logMessage);
            parser.writeData();
            parser.waitForWrite();
            // The message may be delivered through the event loop after waitForWrite() has
            // returned, so this check keeps the loop running until it arrives.
            QTRY_COMPARE(log.count(), 1);
            QVERIFY(log.at(0).at(0).toString().startsWith(QStringLiteral("Saving previous day data took: ")));
        }
        QCOMPARE(storedDate().toString(), QStringLiteral("05_03_2024_12_00_00"));

        // The next run sees another sector first, so the ids differ.
        ListingDatastore store;
        // Gives this run's sector table an entry before the file is read, so sector ids taken over
        // unchanged from the writing run would point at the wrong names.
        store.setValues({{F::eSector, QStringLiteral("Utilities")}}, ListingId(9), ListingDatastore::Today);
        PreviousDayParser parser(&store);
        QVERIFY(parser.checkPreviousDayData());
        QVERIFY(parser.readData());
        QVERIFY(!parser.isBadFile());
        const int previous = ListingDatastore::PreviousDay;
        const ListingId xyz(1);

        // 64-bit values keep every digit.
        QCOMPARE(store.getValue(xyz, F::eVolume, previous).toLongLong(), BigVolume);
        QCOMPARE(store.getValue(xyz, F::eTime, previous).toLongLong(), TradeTime);
        QCOMPARE(store.getValue(xyz, F::eOutstandingShares, previous).toLongLong(), 5000000000LL);
        QCOMPARE(store.getValue(xyz, F::eMarketCapitalization, previous).toLongLong(), 52500000000LL);
        QCOMPARE(store.getValue(xyz, F::eLast, previous).toFloat(), 10.5f);
        QCOMPARE(store.getValue(xyz, F::eTrades, previous).toInt(), 77);
        // Derived values: the net change is 10.5 - 10.0 = 0.5, and the pullback is the distance
        // from the high as a share of the day's range, (12 - 10.5) / (12 - 10) = 75 percent.
        QCOMPARE(store.getValue(xyz, F::eNetChange, previous).toFloat(), 0.5f);
        QCOMPARE(store.getValue(xyz, F::ePullback, previous).toFloat(), 75.0f);

        // Nulls stay null, and nothing is derived from them.
        for (int field : {F::eBid, F::e52WeekHigh, F::ePercOff52H, F::eOff52H, F::eX5SMA, F::eVWAP})
            QVERIFY2(!store.getValue(xyz, field, previous).isValid(), qPrintable(QString::number(field)));
        for (const ListingId &listing : store.listingIds(previous)) {
            // No number may come back as NaN or infinity, which is what a missing value treated as
            // a number, or a division by a missing one, could leave behind.
            for (int field = 0; field < F::eSymbol; ++field) {
                const QVariant value = store.getValue(listing, field, previous);
                QVERIFY2(!value.isValid() || std::isfinite(value.toDouble()),
                         qPrintable(QStringLiteral("%1 %2").arg(listing).arg(field)));
            }
        }

        // Sectors mean the same sector in this run; markets keep their ids.
        const QHash<int, QString> sectors = StoreAccess::initialDataProcessor(store)->getSectors();
        QCOMPARE(sectors.value(store.getValue(xyz, F::eSector, previous).toInt()), QStringLiteral("Tech"));
        QCOMPARE(sectors.value(store.getValue(ListingId(2), F::eSector, previous).toInt()), QStringLiteral("Energy"));
        QCOMPARE(store.getValue(ListingId(2), F::eSectorName, previous).toString(), QStringLiteral("Energy"));
        QCOMPARE(store.getValue(xyz, F::eMarketId, previous).toInt(), int(F::NASDAQ));
        QCOMPARE(store.getValue(xyz, F::eMarket, previous).toString(), QStringLiteral("NASDAQ"));
        QCOMPARE(store.getValue(ListingId(2), F::eMarketId, previous).toInt(), int(F::NYSE));
        QVERIFY(!store.getValue(ListingId(3), F::eMarketId, previous).isValid());
        QCOMPARE(store.getValue(ListingId(3), F::eMarket, previous).toString(), QString());
        QVERIFY(!store.getValue(ListingId(3), F::eSector, previous).isValid());
        // Reading must also make the symbol searchable, not only fill in the field values.
        QCOMPARE(store.getListingId(QStringLiteral("OIL")), ListingId(2));

        // Written again from what was read and read once more: every value
        // comes back as it was, of the same kind (sectors by name: their ids
        // are this run's).
        {
            PreviousDayParser writer(&store);
            writer.writeData();
            writer.waitForWrite();
        }
        ListingDatastore third;
        PreviousDayParser reader(&third);
        QVERIFY(reader.readData());
        QVERIFY(!reader.isBadFile());
        const QHash<int, QString> thirdSectors = StoreAccess::initialDataProcessor(third)->getSectors();
        QList<ListingId> listings = store.listingIds(previous);
        QList<ListingId> again = third.listingIds(previous);
        // The order in which a store lists its ids is not part of what is tested, so both lists
        // are sorted before they are compared.
        std::sort(listings.begin(), listings.end());
        std::sort(again.begin(), again.end());
        QCOMPARE(again, listings);
        for (const ListingId &listing : qAsConst(listings)) {
            for (int field = 0; field < F::eCount; ++field) {
                const QVariant first = store.getValue(listing, field, previous);
                const QVariant second = third.getValue(listing, field, previous);
                const QString where = QStringLiteral("%1 %2").arg(listing.toInt()).arg(field);
                if (field == F::eSector) {
                    QVERIFY2(first.isValid() == second.isValid(), qPrintable(where));
                    if (first.isValid())
                        QCOMPARE(thirdSectors.value(second.toInt()), sectors.value(first.toInt()));
                    continue;
                }
                // The type is compared first because in Qt 5 two QVariants of different types can
                // be equal after conversion; an int that came back as a double would pass the
                // value check alone.
                QVERIFY2(first.userType() == second.userType(), qPrintable(where));
                QVERIFY2(first == second, qPrintable(where + QStringLiteral(": ") + first.toString()
                                                     + QStringLiteral(" / ") + second.toString()));
            }
        }
    }

    // A previous day that closed beyond its 52-week range: the extreme is
    // the last price and 0 off it; the next run reads every value back as
    // this one showed it.
    void lastBeyondThe52WeekRangeReadsBackAsShown()
    {
        const ListingId low(1);
        const ListingId high(2);
        // Holds each listing's values at the index of their field id, and lives outside the block
        // so that it outlasts the store it was taken from.
        QHash<ListingId, QVector<QVariant>> shown;
        {
            ListingDatastore store;
            // The last price of 8.0 is under both the 52-week low of 9.0 and the 5-day low of 8.5,
            // so the low shown must become 8.0 and the distance from it 0. The second listing
            // mirrors this at the top, where 13.0 is above 12.0 and 12.5.
            store.setValues({{F::eSymbol, QStringLiteral("LOW")}, {F::e52WeekHigh, 15.0f}, {F::e52WeekLow, 9.0f},
                             {F::e5DayLow, 8.5f}, {F::eHigh, 9.5f}, {F::eLow, 8.0f}, {F::ePrevDayClose, 9.4f},
                             {F::eLast, 8.0f}},
                            low, ListingDatastore::PreviousDay);
            store.setValues({{F::eSymbol, QStringLiteral("HIGH")}, {F::e52WeekHigh, 12.0f}, {F::e52WeekLow, 5.0f},
                             {F::e5DayHigh, 12.5f}, {F::eHigh, 13.0f}, {F::eLow, 11.0f}, {F::ePrevDayClose, 11.5f},
                             {F::eLast, 13.0f}},
                            high, ListingDatastore::PreviousDay);
            for (const ListingId &listing : {low, high}) {
                QVector<QVariant> values;
                for (int field = 0; field < F::eCount; ++field)
                    values.append(store.getValue(listing, field, ListingDatastore::PreviousDay));
                shown.insert(listing, values);
            }
            QCOMPARE(shown.value(low).at(F::e52WeekLow).toFloat(), 8.0f);
            QCOMPARE(shown.value(low).at(F::eOff52L).toFloat(), 0.0f);
            QCOMPARE(shown.value(low).at(F::ePercOff52L).toFloat(), 0.0f);
            QCOMPARE(shown.value(high).at(F::e52WeekHigh).toFloat(), 13.0f);
            QCOMPARE(shown.value(high).at(F::eOff52H).toFloat(), 0.0f);
            QCOMPARE(shown.value(high).at(F::ePercOff52H).toFloat(), 0.0f);
            PreviousDayParser parser(&store);
            parser.writeData();
            parser.waitForWrite();
        }

        ListingDatastore next;
        PreviousDayParser parser(&next);
        QVERIFY(parser.readData());
        for (const ListingId &listing : {low, high}) {
            for (int field = 0; field < F::eCount; ++field) {
                const QVariant before = shown.value(listing).at(field);
                const QVariant after = next.getValue(listing, field, ListingDatastore::PreviousDay);
                const QString where = QStringLiteral("listing %1 field %2: %3 / %4")
                                          .arg(listing.toInt())
                                          .arg(field)
                                          .arg(before.toString(), after.toString());
                QVERIFY2(before.userType() == after.userType(), qPrintable(where));
                QVERIFY2(before == after, qPrintable(where));
            }
        }
    }

    // The day's Turnover and VWAP of feed-shaped records (a session's
    // trades summed in single precision, the VWAP the sum over the volume)
    // read back exactly as written: the VWAP that follows Turnover in a
    // record does not derive Turnover again.
    void turnoverReadsBackAsWritten()
    {
        // An unset variable counts as 0, so the default seed is 1081. The failure message prints
        // the final seed; to repeat such a run, set the variable to that number less 1081.
        const quint32 seed = quint32(qEnvironmentVariableIntValue("QUORVANE_TURNOVER_SEED")) + 1081u;
        QRandomGenerator random(seed);
        PreviousDayParser::Records records;
        for (int listing = 1; listing <= 2000; ++listing) {
            float turnover = 0.0f;
            qint64 volume = 0;
            float price = float(random.bounded(100, 30000)) / 100.0f;
            const int trades = random.bounded(1, 60);
            for (int k = 0; k < trades; ++k) {
                // The price starts between 1.00 and 299.99 and moves by at most 0.20 per trade.
                // The floor of 0.01 keeps it positive through a run of falls.
                price = std::max(0.01f, price + float(random.bounded(-20, 21)) / 100.0f);
                const int size = 100 * random.bounded(1, 50);
                // Each addition rounds to single precision. Dividing the sum by the volume rounds
                // once more, so multiplying the VWAP by the volume need not give the same
                // turnover, and a reader that derived it again would be noticed.
                turnover += price * float(size);
                volume += size;
            }
            ListingData record;
            record.setSimpleFieldVariant(F::eLast, Variant(price));
            record.setSimpleFieldVariant(F::eVolume, Variant(static_cast<long long>(volume)));
            record.setSimpleFieldVariant(F::eTurnover, Variant(turnover));
            // The volume is at least 100, as there is always one trade, and at most 59 * 4900 =
            // 289100, so the division is never by zero and the volume is exact as a float.
            record.setSimpleFieldVariant(F::eVWAP, Variant(turnover / float(volume)));
            records.append(qMakePair(ListingId(listing), record));
        }
        // Encoded straight from the records, without a store on the writing side, so any value
        // that differs was changed while reading.
        writeFile(PreviousDayParser::encode(records));

        ListingDatastore store;
        PreviousDayParser parser(&store);
        QVERIFY(parser.readData());
        int off = 0;
        QString first;
        for (const auto &written : qAsConst(records)) {
            for (int field : {F::eTurnover, F::eVWAP}) {
                const float expected = written.second.getSimpleFieldVariant(field).asFloat();
                const float read = store.getValue(written.first, field, ListingDatastore::PreviousDay).toFloat();
                // Compared with != on purpose: QCOMPARE accepts floats that are nearly equal and
                // would hide a difference in the last digit. Mismatches are counted so that the
                // message can tell how widespread they are.
                if (read != expected) {
                    ++off;
                    if (first.isEmpty())
                        first = QStringLiteral("listing %1 field %2: %3 read as %4")
                                    .arg(written.first.toInt())
                                    .arg(field)
                                    .arg(double(expected), 0, 'g', 9)
                                    .arg(double(read), 0, 'g', 9);
                }
            }
        }
        QVERIFY2(off == 0, qPrintable(QStringLiteral("seed %1: %2 values read back otherwise, the first %3")
                                          .arg(seed)
                                          .arg(off)
                                          .arg(first)));
    }

    void damagedFiles_data()
    {
        ListingDatastore store;
        fillWritingRun(store);
        const QByteArray good = PreviousDayParser::encode(store.copyPrevDayData());

        QByteArray lowerCase = good;
        for (int i = 0; i < 10; ++i)
            lowerCase[5 + 2 * i] = char(QChar::toLower(uint(lowerCase.at(5 + 2 * i))));
        QByteArray version2 = good;
        // The version takes bytes 24 to 27, highest byte first, so the last one alone turns 1 into
        // 2.
        version2[27] = 2;
        // A valid header and one record, number 9, whose numeric fields are all missing, so the
        // reader gets as far as the first text. That text claims 2147483647 bytes while only 300
        // follow.
        QByteArray runaway = good.left(28);
        runaway.append(QByteArray::fromHex("00000009"));
        for (int i = 0; i < F::eSymbol; ++i)
            runaway.append(QByteArray::fromHex("00ffffffff"));
        runaway.append(char(10)).append(QByteArray::fromHex("7fffffff"));
        runaway.append(QByteArray(300, 'x'));
        QByteArray oddText = good.left(28);
        oddText.append(QByteArray::fromHex("00000009"));
        for (int i = 0; i < F::eSymbol; ++i)
            oddText.append(QByteArray::fromHex("00ffffffff"));
        // Three bytes are really there, but UTF-16 needs two per character, so an odd length
        // cannot be valid text.
        oddText.append(char(10)).append(QByteArray::fromHex("00000003414243"));

        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("flagged");
        QTest::addColumn<int>("listingsKept");
        QTest::newRow("intact") << good << true << false << 3;
        QTest::newRow("header in lower case") << lowerCase << true << false << 3;
        QTest::newRow("version 2") << version2 << false << true << 0;
        QTest::newRow("not ours") << QByteArray("hello world, this is not it") << false << true << 0;
        // A record is longer than 40 bytes even when every field in it is empty, so the cut falls
        // inside the last one and leaves two whole records before it.
        QTest::newRow("cut inside a record") << good.left(good.size() - 40) << false << true << 2;
        QTest::newRow("text runs past the end") << runaway << false << true << 0;
        QTest::newRow("odd text length") << oddText << false << true << 0;
    }
    void damagedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        QFETCH(bool, flagged);
        QFETCH(int, listingsKept);
        writeFile(bytes);
        // Read before the store exists; taken later, the start-up line might already be counted
        // and the wait below would never end in time.
        const int starts = s_processorStarts.loadAcquire();
        ListingDatastore store;
        QTRY_VERIFY_WITH_TIMEOUT(s_processorStarts.loadAcquire() > starts, 30000);
        PreviousDayParser parser(&store);
        if (!accepted)
            SerialMessageHandler::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("previous day data file")));
        QCOMPARE(parser.readData(), accepted);
        QCOMPARE(parser.isBadFile(), flagged);
        // Only the rows with 0 or 3 listings are compared exactly. For the file that is cut short
        // it is enough that not all three listings appear.
        if (listingsKept == 0 || listingsKept == 3)
            QCOMPARE(store.listingIds(ListingDatastore::PreviousDay).size(), listingsKept);
        else
            QVERIFY(store.listingIds(ListingDatastore::PreviousDay).size() < 3);
    }

    void missingFileIsNotFlagged()
    {
        ListingDatastore store;
        PreviousDayParser parser(&store);
        // init() has removed the file. Reading fails here too, but isBadFile() stays false: it
        // tells a file that was turned down from one that is not there.
        QVERIFY(!parser.readData());
        QVERIFY(!parser.isBadFile());
    }

    // New York date and time of the stored date, now, and what follows.
    void marketDay_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QTime>("now");
        QTest::addColumn<bool>("readFromFile");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("dateAfter");
        // The day changes at 04:00 in New York, not at midnight. At 03:00 on 5 March a date stored
        // on the afternoon of 4 March is still current, so the file is used and left alone; at
        // 05:00 it is out of date, and both file and date are replaced.
        QTest::newRow("yesterday, before 04:00")
            << QVariant(QStringLiteral("04_03_2024_15_00_00")) << QTime(3, 0) << true << false
            << QStringLiteral("04_03_2024_15_00_00");
        QTest::newRow("yesterday, after 04:00")
            << QVariant(QStringLiteral("04_03_2024_15_00_00")) << QTime(5, 0) << false << true
            << QStringLiteral("05_03_2024_05_00_00");
        // In Tokyo the local date is already tomorrow at New York noon.
        QTest::newRow("yesterday, New York noon")
            << QVariant(QStringLiteral("04_03_2024_15_00_00")) << QTime(12, 0) << false << true
            << QStringLiteral("05_03_2024_12_00_00");
        QTest::newRow("yesterday, New York evening")
            << QVariant(QStringLiteral("04_03_2024_15_00_00")) << QTime(23, 30) << false << true
            << QStringLiteral("05_03_2024_23_30_00");
        // Both times lie after 04:00 on the same day, so the file stays current until late in the
        // evening and the earlier date is kept.
        QTest::newRow("today after 04:00")
            << QVariant(QStringLiteral("05_03_2024_04_30_00")) << QTime(23, 30) << true << false
            << QStringLiteral("05_03_2024_04_30_00");
        QTest::newRow("missing") << QVariant() << QTime(12, 0) << false << true << QStringLiteral("05_03_2024_12_00_00");
        // A date with no time part; it must lead to the same result as having no date at all.
        QTest::newRow("stand-in default") << QVariant(QStringLiteral("01_01_2001")) << QTime(12, 0) << false << true
                                          << QStringLiteral("05_03_2024_12_00_00");
    }
    void marketDay()
    {
        QFETCH(QVariant, stored);
        QFETCH(QTime, now);
        QFETCH(bool, readFromFile);
        QFETCH(bool, written);
        QFETCH(QString, dateAfter);

        ListingDatastore store;
        fillWritingRun(store);
        // A valid file without records, so it is neither missing nor empty. The store holds three
        // listings, so any real write changes the bytes, which is how the test below detects one.
        const QByteArray oldFile = PreviousDayParser::encode({});
        writeFile(oldFile);
        setStoredDate(stored);
        standAtNewYork(Today, now);

        PreviousDayParser parser(&store);
        QCOMPARE(parser.checkPreviousDayData(), readFromFile);
        parser.writeData();
        parser.waitForWrite();
        QCOMPARE(fileBytes() != oldFile, written);
        QCOMPARE(storedDate().toString(), dateAfter);
    }

    void goodDateWithoutFileAsksTheServers()
    {
        // The date is from the current day, since the clock stands at 12:00, so the refusal can
        // only come from the file: first it is missing, then it has no bytes.
        setStoredDate(QStringLiteral("05_03_2024_05_00_00"));
        ListingDatastore store;
        PreviousDayParser parser(&store);
        QVERIFY(!parser.checkPreviousDayData());
        writeFile(QByteArray());
        QVERIFY(!parser.checkPreviousDayData());
    }

    void rejectedOrEmptyFileIsRewrittenWithTheDateKept_data()
    {
        QTest::addColumn<QByteArray>("file");
        // Seven bytes are too few for the 28-byte header, so this file cannot be read whatever it
        // contains.
        QTest::newRow("rejected") << QByteArray::fromHex("00000000000000");
        QTest::newRow("empty") << QByteArray();
    }
    void rejectedOrEmptyFileIsRewrittenWithTheDateKept()
    {
        QFETCH(QByteArray, file);
        // Earlier than the clock's 12:00 on the same day. If the rewrite also stored a new date,
        // the last check would find 05_03_2024_12_00_00.
        const QString current = QStringLiteral("05_03_2024_05_00_00");
        setStoredDate(current);
        writeFile(file);
        const int starts = s_processorStarts.loadAcquire();
        ListingDatastore store;
        QTRY_VERIFY_WITH_TIMEOUT(s_processorStarts.loadAcquire() > starts, 30000);
        fillWritingRun(store);
        PreviousDayParser parser(&store);
        // The rejected file is read first, so that the parser has already turned it down when
        // writeData() is called. The empty one is left for writeData() to notice by itself.
        if (!file.isEmpty()) {
            SerialMessageHandler::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("previous day data file")));
            QVERIFY(!parser.readData());
        }
        parser.writeData();
        parser.waitForWrite();
        QCOMPARE(fileBytes(), PreviousDayParser::encode(store.copyPrevDayData()));
        QCOMPARE(storedDate().toString(), current);
    }

    // Like every file of the save folder, readable by its owner alone, and
    // whatever the process's file-creation mask.
    void writtenFileIsOwnerOnly()
    {
        ListingDatastore store;
        fillWritingRun(store);
        PreviousDayParser parser(&store);
        parser.writeData();
        parser.waitForWrite();
        QVERIFY(!fileBytes().isEmpty());
        // Qt's permission flags are hexadecimal digits, not octal ones. The mask leaves out the
        // separate owner digit, 0x7000, and keeps user, group and others; 0x0600 is read and write
        // for the user and nothing for the rest.
        QCOMPARE(QFileInfo(filePath()).permissions() & 0x0777, QFile::Permissions(0x0600));
    }

    void dateIsStoredOnlyAfterTheFileIsWritten()
    {
        // A folder where the file should be: the write cannot succeed.
        QVERIFY(QDir().mkpath(filePath()));
        const int starts = s_processorStarts.loadAcquire();
        ListingDatastore store;
        QTRY_VERIFY_WITH_TIMEOUT(s_processorStarts.loadAcquire() > starts, 30000);
        fillWritingRun(store);
        PreviousDayParser parser(&store);
        SerialMessageHandler::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Cannot write the previous day data")));
        parser.writeData();
        parser.waitForWrite();
        // init() removed the date, so finding one now would mean it was stored although the write
        // failed, and the next run would take the file for current.
        QVERIFY(!storedDate().isValid());

        // With the folder gone, the same parser writes again: an earlier failure must not stop a
        // later attempt, and this time the date follows.
        QVERIFY(QDir(filePath()).removeRecursively());
        parser.writeData();
        parser.waitForWrite();
        QCOMPARE(storedDate().toString(), QStringLiteral("05_03_2024_12_00_00"));
        QVERIFY(!fileBytes().isEmpty());
    }
};

// No GUI is needed, but the waiting checks and queued signals do need the application object and
// event loop this sets up.
QTEST_GUILESS_MAIN(TestPreviousDayParser)
#include "tst_previousdayparser.moc"
