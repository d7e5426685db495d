/*
 * Tests the Level II decoder against frames built byte by byte, in two ways. Most tests call
 * decode() directly on the test thread through Decoder, where the result is the number of bytes
 * consumed and the emitted sides are there as soon as the call returns. The last two run the
 * parser on its own thread, push bytes in with addData() and wait for its signals in the event
 * loop. There the order matters: connect, run, add data, then finish(), after which the parser
 * deletes itself and must not be touched.
 */
#include <QtTest>

#include <level2dataparser.h>
#include <runnable.h>

#include <cstring>

namespace {

// Most significant byte first, whatever the byte order of the machine: 42 becomes 00 00 00 2A.
QByteArray be32(quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

// Sends the bit pattern of the float, not its value as an integer: 1.5f is 0x3FC00000 and goes out
// as 3F C0 00 00. The copy through memcpy avoids reading a float through an integer pointer.
QByteArray beFloat(float f)
{
    quint32 bits;
    std::memcpy(&bits, &f, 4);
    return be32(bits);
}

// A type 3 frame: type, id, bid price and size, ask price and size, then a length byte and the
// MMID. That is 22 bytes plus the MMID, which can have 255 bytes at the most because its length is
// a single byte.
QByteArray both(qint32 id, float bid, qint32 bidSize, float ask, qint32 askSize, const QByteArray &mmid)
{
    return char(3) + be32(quint32(id)) + beFloat(bid) + be32(quint32(bidSize)) + beFloat(ask) + be32(quint32(askSize))
        + char(quint8(mmid.size())) + mmid;
}

// A type 4 frame carries one price and size, with a side byte after the id. It takes 15 bytes plus
// the MMID, so 19 with a four-letter one.
QByteArray oneSide(qint32 id, quint8 side, float price, qint32 size, const QByteArray &mmid)
{
    return char(4) + be32(quint32(id)) + char(side) + beFloat(price) + be32(quint32(size)) + char(quint8(mmid.size()))
        + mmid;
}

// Frames of other types have a two-byte length, high byte first, between type and body; it counts
// the body alone. A body of 10 bytes gives 00 0A and a frame of 13. The length lets a reader step
// over a type it does not know.
QByteArray other(qint8 type, const QByteArray &body)
{
    QByteArray frame;
    frame.append(char(type)).append(char(quint8(body.size() >> 8))).append(char(quint8(body.size())));
    return frame + body;
}

struct Side
{
    ListingId id;
    QString mmid;
    float price;
    bool bid;
    int size;

    // Prices are compared exactly: the decoder is expected to hand on the very bits that beFloat()
    // wrote, so no tolerance is needed.
    bool operator==(const Side &o) const
    {
        return id == o.id && mmid == o.mmid && price == o.price && bid == o.bid && size == o.size;
    }
};

// QCOMPARE finds this overload through the namespace of Side and prints both values with it when
// they differ.
char *toString(const Side &s)
{
    return QTest::toString(QStringLiteral("%1 %2 %3 %4 %5")
                               .arg(s.id.toInt())
                               .arg(s.mmid)
                               .arg(double(s.price))
                               .arg(s.bid ? "bid" : "ask")
                               .arg(s.size));
}

// Runs a decoder synchronously on the test thread and keeps what it emits.
struct Decoder
{
    Level2DataParser parser{nullptr};
    QVector<Side> sides;

    Decoder()
    {
        // Parser and receiver live on the same thread, so the lambda runs inside decode() and
        // sides is complete when feed() returns.
        QObject::connect(&parser, &Level2DataParser::level2DataArrived, &parser,
                         [this](ListingId id, const QString &mmid, float price, bool bid, int size) {
                             sides.append({id, mmid, price, bid, size});
                         });
    }

    int feed(const QByteArray &data) { return parser.decode(data.constData(), data.size()); }
};

// A stream of every kind of frame.
QByteArray mixedStream()
{
    // Eight frames of 154 bytes in all, giving seven sides: the type 3 frames for 42 and 44 give
    // two each, the three type 4 frames one each, and listing 0 and the two other types none.
    // severalFramesInOneCall() spells out these results, so a change here has to be made there
    // too.
    QByteArray s;
    s += both(42, 1.5f, 100, 1.55f, 200, "NSDQ");
    s += oneSide(42, 0x01, 1.49f, 300, "GSCO");
    s += other(7, be32(42) + QByteArray(6, 'x'));
    s += oneSide(43, 0x00, 20.25f, 1000, QByteArray("NITE\0zz", 7));
    s += both(0, 0, 0, 0, 0, {});
    s += oneSide(43, 0x80, 0.0f, 500, "UBSS");
    s += other(-2, be32(43));
    s += both(44, 3.0f, 0, 3.1f, 0, QByteArray("\xC9TRD", 4));
    return s;
}

} // namespace

class TestLevel2DataParser : public QObject
{
    Q_OBJECT

private slots:
    // The threaded tests get their signals through queued connections, which have to copy the
    // ListingId argument as a metatype.
    void initTestCase() { qRegisterMetaType<ListingId>("ListingId"); }

    void bothSidesFrame()
    {
        Decoder d;
        const QByteArray frame = both(42, 1.5f, 100, 1.55f, 200, "NSDQ");
        QCOMPARE(frame.size(), 1 + 25);
        QCOMPARE(d.feed(frame), 26);
        QCOMPARE(d.sides.size(), 2);
        // The bid comes before the ask, and the two count as one packet since they came in one
        // frame.
        QCOMPARE(d.sides.at(0), (Side{ListingId(42), QStringLiteral("NSDQ"), 1.5f, true, 100}));
        QCOMPARE(d.sides.at(1), (Side{ListingId(42), QStringLiteral("NSDQ"), 1.55f, false, 200}));
        QCOMPARE(d.parser.getNumPacketsReceived(), qint64(1));
    }

    void oneSideFrame_data()
    {
        QTest::addColumn<int>("sideByte");
        QTest::addColumn<bool>("bid");
        QTest::newRow("0x01 bid") << 0x01 << true;
        QTest::newRow("0x02 bid") << 0x02 << true;
        // Bid means any nonzero byte, not just 1; a byte with its top bit set must not be taken
        // for something else.
        QTest::newRow("0xFF bid") << 0xFF << true;
        QTest::newRow("0x00 ask") << 0x00 << false;
    }

    void oneSideFrame()
    {
        QFETCH(int, sideByte);
        QFETCH(bool, bid);
        Decoder d;
        // The negative id goes out as FF FF FF F9 and has to come back signed.
        const QByteArray frame = oneSide(-7, quint8(sideByte), 12.75f, 2500, "ARCX");
        QCOMPARE(frame.size(), 1 + 18);
        QCOMPARE(d.feed(frame), frame.size());
        QCOMPARE(d.sides, QVector<Side>{(Side{ListingId(-7), QStringLiteral("ARCX"), 12.75f, bid, 2500})});
    }

    void mmidText_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("four letters") << QByteArray("EDGX") << QStringLiteral("EDGX");
        // The explicit length is needed: without it QByteArray would stop at the NUL and the bytes
        // behind it would not reach the wire.
        QTest::newRow("NUL ends it") << QByteArray("NITE\0\x7f\x01", 7) << QStringLiteral("NITE");
        QTest::newRow("NUL first") << QByteArray("\0ABC", 4) << QString();
        QTest::newRow("Latin-1") << QByteArray("\xC9\xDF\xFF") << QStringLiteral("\u00C9\u00DF\u00FF");
        QTest::newRow("longer than the cached ones") << QByteArray("MARKETMAKER1") << QStringLiteral("MARKETMAKER1");
        QTest::newRow("255 bytes") << QByteArray(255, 'Q') << QString(255, QLatin1Char('Q'));
    }

    void mmidText()
    {
        QFETCH(QByteArray, wire);
        QFETCH(QString, text);
        Decoder d;
        // The second frame shows that the decoder moves on by the length byte and not by the
        // length of the text. For the NITE row it must skip 7 bytes though the text has 4, or the
        // next frame would start in the wrong place.
        const QByteArray stream = oneSide(1, 1, 1.0f, 1, wire) + both(1, 1, 1, 2, 2, wire);
        QCOMPARE(d.feed(stream), stream.size());
        QCOMPARE(d.sides.size(), 3);
        for (const Side &s : d.sides)
            QCOMPARE(s.mmid, text);
    }

    // MMIDs share cached texts; texts that collide in the cache must still
    // come out right, in any order.
    void manyDistinctMmids()
    {
        Decoder d;
        QByteArray stream;
        QStringList expected;
        for (int round = 0; round < 2; ++round) {
            // 1352 different texts: the first 676 are the letter pairs, the others the same pairs
            // with an X. So k = 27 gives BB and k = 703 gives BBX.
            for (int k = 0; k < 26 * 26 * 2; ++k) {
                QByteArray mmid;
                mmid.append(char('A' + k % 26)).append(char('A' + (k / 26) % 26));
                if (k >= 26 * 26)
                    mmid.append('X');
                // The second round repeats the texts with other bytes on the wire, so a cached
                // text must not depend on what follows the NUL.
                if (round == 1)
                    mmid = mmid + QByteArray("\0pad", 4);
                // Ids start at 1, because listing 0 would emit nothing.
                stream += oneSide(k + 1, 1, 1.0f, 100, mmid);
                // Reading from the plain pointer stops at the NUL, which gives the text expected
                // in both rounds.
                expected << QString::fromLatin1(mmid.constData());
            }
        }
        QCOMPARE(d.feed(stream), stream.size());
        QCOMPARE(d.sides.size(), expected.size());
        for (int k = 0; k < expected.size(); ++k)
            QCOMPARE(d.sides.at(k).mmid, expected.at(k));
    }

    // A frame is cut out only when all of it has arrived, however short the
    // piece that is missing.
    void partialFrames_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("both sides") << both(9, 1, 2, 3, 4, "VIRT");
        QTest::newRow("one side") << oneSide(9, 0, 5, 6, "SUSQ");
        QTest::newRow("one side, empty MMID") << oneSide(9, 0, 5, 6, {});
        QTest::newRow("other type") << other(7, be32(9) + "abcdef");
    }

    void partialFrames()
    {
        QFETCH(QByteArray, frame);
        // A new decoder for each cut, from no bytes up to one short of the frame: nothing may be
        // consumed, counted or emitted.
        for (int cut = 0; cut < frame.size(); ++cut) {
            Decoder d;
            QCOMPARE(d.feed(frame.left(cut)), 0);
            QCOMPARE(d.parser.getNumPacketsReceived(), qint64(0));
            QVERIFY(d.sides.isEmpty());
        }
        Decoder d;
        // The start of a second frame stays unconsumed, so the result is the length of the first
        // one alone.
        QCOMPARE(d.feed(frame + frame.left(5)), frame.size());
        QCOMPARE(d.parser.getNumPacketsReceived(), qint64(1));
    }

    void oneSideWaitsForItsMmid()
    {
        Decoder d;
        const QByteArray frame = oneSide(11, 1, 2.5f, 100, "JPMS");
        // Each call passes the frame again from its start: decode() returned 0, so the caller
        // still owns those bytes and has to offer them again with the rest. The 14 bytes are type,
        // id, side, price and size.
        QCOMPARE(d.feed(frame.left(14)), 0); // up to the size, no MMID length yet
        QCOMPARE(d.feed(frame.left(15)), 0); // length known, MMID missing
        QCOMPARE(d.feed(frame.left(18)), 0);
        QCOMPARE(d.feed(frame), frame.size());
        QCOMPARE(d.sides.size(), 1);
        QCOMPARE(d.sides.first().mmid, QStringLiteral("JPMS"));
    }

    void otherTypesAreSkippedAndCounted_data()
    {
        QTest::addColumn<QByteArray>("frame");
        // The bodies hold bytes 3 and 4 on purpose: they are the types that get decoded, so a skip
        // that lands inside a body could read a frame there.
        QTest::newRow("type 7, length 10") << other(7, be32(42) + QByteArray(6, '\x03'));
        QTest::newRow("type 1") << other(1, be32(42) + QByteArray(16, '\x04'));
        QTest::newRow("type 2") << other(2, be32(42));
        QTest::newRow("negative type") << other(-3, be32(42) + "xyz");
        QTest::newRow("length 0") << other(9, {});
        QTest::newRow("shorter than an id") << other(9, QByteArray("\x04\x03", 2));
        // 4 + 65531 bytes make 65535, the largest length two bytes can hold.
        QTest::newRow("long body") << other(100, be32(42) + QByteArray(65531, '\x04'));
    }

    void otherTypesAreSkippedAndCounted()
    {
        QFETCH(QByteArray, frame);
        Decoder d;
        const QByteArray next = oneSide(5, 1, 1.0f, 100, "CDRG");
        // The type 4 frame behind the skipped one is decoded properly only if the skip ends
        // exactly at its first byte.
        QCOMPARE(d.feed(frame + next), frame.size() + next.size());
        QCOMPARE(d.parser.getNumPacketsReceived(), qint64(2));
        QCOMPARE(d.sides.size(), 1);
        QCOMPARE(d.sides.first().id, ListingId(5));
    }

    void listingZeroIsOnlyCounted()
    {
        Decoder d;
        // One frame of each layout, so the rule for id 0 is checked on every path; they are still
        // consumed and counted, or the stream would stall.
        const QByteArray stream = both(0, 1, 2, 3, 4, "NSDQ") + oneSide(0, 1, 1, 1, "NSDQ") + other(5, be32(0));
        QCOMPARE(d.feed(stream), stream.size());
        QVERIFY(d.sides.isEmpty());
        QCOMPARE(d.parser.getNumPacketsReceived(), qint64(3));
    }

    void severalFramesInOneCall()
    {
        Decoder d;
        const QByteArray stream = mixedStream();
        QCOMPARE(d.feed(stream), stream.size());
        QCOMPARE(d.parser.getNumPacketsReceived(), qint64(8));
        const QVector<Side> expected{
            {ListingId(42), QStringLiteral("NSDQ"), 1.5f, true, 100},
            {ListingId(42), QStringLiteral("NSDQ"), 1.55f, false, 200},
            {ListingId(42), QStringLiteral("GSCO"), 1.49f, true, 300},
            {ListingId(43), QStringLiteral("NITE"), 20.25f, false, 1000},
            {ListingId(43), QStringLiteral("UBSS"), 0.0f, true, 500},
            {ListingId(44), QStringLiteral("\u00C9TRD"), 3.0f, true, 0},
            {ListingId(44), QStringLiteral("\u00C9TRD"), 3.1f, false, 0},
        };
        QCOMPARE(d.sides, expected);
    }

    // On its own thread, fed one byte per call: every frame is decoded once,
    // in order, as if it had come in one piece.
    void threadedLoopSplitAtEveryByte()
    {
        // The same bytes decoded in one call give the expected result: 20 rounds make 3080 bytes,
        // 160 packets and 140 sides.
        Decoder reference;
        QByteArray stream;
        for (int k = 0; k < 20; ++k)
            stream += mixedStream();
        QCOMPARE(reference.feed(stream), stream.size());

        auto *parser = new Level2DataParser(nullptr);
        QPointer<Level2DataParser> alive(parser);
        QVector<Side> sides;
        // With this as the context the lambda runs on the test thread, so sides needs no lock.
        // Connecting before the parser runs makes sure that no early signal is missed.
        connect(parser, &Level2DataParser::level2DataArrived, this,
                [&sides](ListingId id, const QString &mmid, float price, bool bid, int size) {
                    sides.append({id, mmid, price, bid, size});
                });
        RunnableHelper::run(parser);
        for (int k = 0; k < stream.size(); ++k)
            parser->addData(stream.mid(k, 1));
        // The macro keeps the event loop turning while it waits; without that the queued signals
        // would not be delivered.
        QTRY_COMPARE_WITH_TIMEOUT(sides.size(), reference.sides.size(), 20000);
        QCOMPARE(sides, reference.sides);
        QCOMPARE(parser->getNumPacketsReceived(), reference.parser.getNumPacketsReceived());

        // Later bytes still arrive after a long idle wait.
        QTest::qWait(50);
        parser->addData(oneSide(77, 0, 4.0f, 10, "MEMX"));
        QTRY_COMPARE_WITH_TIMEOUT(sides.size(), reference.sides.size() + 1, 20000);

        // The parser goes away on its own after this, so from here on it is watched through the
        // guarded pointer alone.
        parser->finish();
        QTRY_VERIFY_WITH_TIMEOUT(!alive, 20000);
    }

    // stop() ends the loop whether it sleeps or works; nothing is decoded after.
    void stopEndsTheLoop()
    {
        auto *parser = new Level2DataParser(nullptr);
        QPointer<Level2DataParser> alive(parser);
        int count = 0;
        connect(parser, &Level2DataParser::level2DataArrived, this, [&count] { ++count; });
        RunnableHelper::run(parser);
        parser->addData(oneSide(1, 1, 1.0f, 1, "A"));
        // Waiting for the first side proves that the loop was running and decoding before it is
        // stopped.
        QTRY_COMPARE_WITH_TIMEOUT(count, 1, 20000);
        parser->stop();
        QTest::qWait(100);
        // Relies on the parser outliving stop(): it still takes data and the finish() call below,
        // and is expected to go only after that.
        parser->addData(oneSide(1, 1, 1.0f, 1, "A"));
        // Turns the event loop long enough for a side decoded by mistake to arrive and be counted.
        QTest::qWait(200);
        QCOMPARE(count, 1);
        parser->finish();
        QTRY_VERIFY_WITH_TIMEOUT(!alive, 20000);
    }
};

QTEST_GUILESS_MAIN(TestLevel2DataParser)
#include "tst_level2dataparser.moc"
