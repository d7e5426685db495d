/*
 * Pins down the small value types that carry market data: ListingId, Variant, StockUpdate and the
 * packets of a DataPacketBatch. A batch is filled in sequence, addPacket first and then the
 * values, which go to the packet added last; it is then read through a shared handle that a
 * DataPacketPool can take back for reuse. Several tests build the same content in two ways, or
 * refill an object that was used before, so that leftovers show up as a difference. Each test
 * makes its own objects, so they can run in any order.
 */
#include <QtTest>

#include <QSet>

#include <datapacket.h>
#include <datapacketbatch.h>
#include <datapacketpool.h>
#include <listingid.h>
#include <stockupdate.h>
#include <variant.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>

class TestValueTypes : public QObject
{
    Q_OBJECT
private slots:
    // The rows fit seed ^ (id + 0x9E3779B9 + (seed << 6) + (seed >> 2)) in unsigned 32-bit
    // arithmetic. For seed 0x80000000 and id 0 the left shift drops the top bit and the right
    // shift gives 0x20000000; the sum is 0xBE3779B9, and the XOR turns it into 0x3E3779B9.
    void listingIdHash_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<uint>("seed");
        QTest::addColumn<uint>("expected");
        QTest::newRow("zero") << 0 << 0u << 0x9E3779B9u;
        QTest::newRow("one") << 1 << 0u << 0x9E3779BAu;
        QTest::newRow("null") << -1 << 0u << 0x9E3779B8u;
        // 5 + 0x9E3779B9 + 0x40 + 0 = 0x9E3779FE, and the XOR with seed 1 sets the last bit.
        QTest::newRow("seeded") << 5 << 1u << 0x9E3779FFu;
        // The sum wraps at 32 bits and the shifts drop bits, never sign-fill.
        QTest::newRow("high seed") << 0 << 0x80000000u << 0x3E3779B9u;
        // The id is chosen so that the sum is exactly 2 to the power of 32, which leaves 0.
        QTest::newRow("wraps") << 0x61C88647 << 0u << 0u;
        // The smallest int counts as 0x80000000 here. Adding the constant carries out of the top
        // bit and leaves 0x1E3779B9.
        QTest::newRow("min") << std::numeric_limits<int>::min() << 0u << 0x1E3779B9u;
    }
    void listingIdHash()
    {
        QFETCH(int, id);
        QFETCH(uint, seed);
        QFETCH(uint, expected);
        QCOMPARE(qHash(ListingId(id), seed), expected);
    }

    void listingIdFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("isNull");
        QTest::newRow("number") << "1234" << 1234 << false;
        // Null is not a separate state but the number -1, so the text "-1" reads as the null
        // listing. Other negative numbers are ordinary ids.
        QTest::newRow("minus one is null") << "-1" << -1 << true;
        QTest::newRow("negative") << "-42" << -42 << false;
        // Text that is not a whole decimal number gives listing 0, which is not null. A caller
        // therefore cannot use isNull() to find out that reading failed.
        QTest::newRow("not a number is zero") << "abc" << 0 << false;
        QTest::newRow("empty is zero") << "" << 0 << false;
        QTest::newRow("trailing junk is zero") << "12x" << 0 << false;
        // One more than the largest int. It becomes 0 and does not wrap round to a negative id.
        QTest::newRow("out of range is zero") << "2147483648" << 0 << false;
        QTest::newRow("largest") << "2147483647" << 2147483647 << false;
        QTest::newRow("hex is not read") << "0x10" << 0 << false;
    }
    void listingIdFromText()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        QFETCH(bool, isNull);
        const ListingId id(text);
        QCOMPARE(id.toInt(), expected);
        QCOMPARE(id.isNull(), isNull);
        QVERIFY(id == ListingId(expected));
    }

    void listingIdToText_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("expected");
        QTest::newRow("positive") << 1234 << "1234";
        QTest::newRow("zero") << 0 << "0";
        QTest::newRow("null") << -1 << "-1";
        QTest::newRow("min") << std::numeric_limits<int>::min() << "-2147483648";
    }
    void listingIdToText()
    {
        QFETCH(int, id);
        QFETCH(QString, expected);
        QCOMPARE(QString(ListingId(id)), expected);
        // The text form reads back as the same listing.
        QVERIFY(ListingId(QString(ListingId(id))) == ListingId(id));
    }

    void listingIdBasics()
    {
        // A listing made without a number is the null one, so a forgotten value is not mistaken
        // for listing 0.
        const ListingId none;
        QVERIFY(none.isNull());
        QCOMPARE(QString(none), QStringLiteral("-1"));
        QVERIFY(none == ListingId(-1));
        QVERIFY(ListingId(0) != none);
        QVERIFY(!ListingId(0).isNull());
        QVERIFY(ListingId(3) < ListingId(4));

        // Four entries with 1 given twice leave three. The set relies on qHash and == agreeing,
        // and the null listing is a key like any other.
        QSet<ListingId> set{ListingId(1), ListingId(2), ListingId(1), ListingId()};
        QCOMPARE(set.size(), 3);
        QVERIFY(set.contains(ListingId(2)));
        QVERIFY(set.contains(ListingId()));
        QVERIFY(!set.contains(ListingId(0)));

        const QVariant wrapped = QVariant::fromValue(ListingId(77));
        QCOMPARE(wrapped.value<ListingId>().toInt(), 77);
    }

    void variantKinds_data()
    {
        QTest::addColumn<Variant>("value");
        QTest::addColumn<int>("kind");
        QTest::newRow("null") << Variant() << int(Variant::Null);
        QTest::newRow("int") << Variant(7) << int(Variant::Int);
        QTest::newRow("float") << Variant(1.5f) << int(Variant::Float);
        // Five thousand million does not fit in 32 bits, so this value survives only in the 64-bit
        // kind.
        QTest::newRow("long") << Variant(5000000000LL) << int(Variant::Long);
        // std::int64_t is long on some platforms and long long on others. Both spellings must lead
        // to the Long kind without an ambiguous constructor call.
        QTest::newRow("int64_t") << Variant(std::int64_t(5000000000)) << int(Variant::Long);
        QTest::newRow("qint64") << Variant(qint64(-5000000000)) << int(Variant::Long);
        QTest::newRow("double") << Variant(1.0e10 + 100.0) << int(Variant::Double);
    }
    void variantKinds()
    {
        QFETCH(Variant, value);
        QFETCH(int, kind);
        QCOMPARE(int(value.kind()), kind);
        // Each predicate is compared with the expected kind, so exactly one of them may be true
        // for a value.
        QCOMPARE(value.isNull(), kind == Variant::Null);
        QCOMPARE(value.isInt(), kind == Variant::Int);
        QCOMPARE(value.isFloat(), kind == Variant::Float);
        QCOMPARE(value.isLong(), kind == Variant::Long);
        QCOMPARE(value.isDouble(), kind == Variant::Double);
        // Copies keep kind and payload.
        const Variant copy = value;
        QCOMPARE(int(copy.kind()), kind);
        // rawLong takes in the payload whatever the kind, so one comparison covers all of the
        // rows.
        QCOMPARE(copy.rawLong(), value.rawLong());
    }

    void variantConversions_data()
    {
        QTest::addColumn<Variant>("value");
        QTest::addColumn<int>("asInt");
        QTest::addColumn<float>("asNumber");
        QTest::newRow("int") << Variant(42) << 42 << 42.0f;
        QTest::newRow("negative int") << Variant(-42) << -42 << -42.0f;
        QTest::newRow("float truncates") << Variant(3.7f) << 3 << 3.7f;
        QTest::newRow("negative float truncates toward zero") << Variant(-3.7f) << -3 << -3.7f;
        // Converting a float outside int's range with a plain cast is undefined in C++, so asInt
        // has to limit the value to the nearest end of the range.
        QTest::newRow("float above int range saturates") << Variant(1e20f) << std::numeric_limits<int>::max() << 1e20f;
        QTest::newRow("float below int range saturates") << Variant(-1e20f) << std::numeric_limits<int>::min() << -1e20f;
        // NaN has no nearest int, so it gives 0, while asFloat still hands back NaN.
        QTest::newRow("nan") << Variant(std::numeric_limits<float>::quiet_NaN()) << 0
                             << std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("long") << Variant(123456LL) << 123456 << 123456.0f;
        QTest::newRow("long beyond int saturates") << Variant(5000000000LL) << std::numeric_limits<int>::max()
                                                   << 5000000000.0f;
        QTest::newRow("null") << Variant() << 0 << 0.0f;
        QTest::newRow("double") << Variant(-2.75) << -2 << -2.75f;
        // Floats near 1e10 lie 1024 apart, so the extra 100 is lost and asFloat gives 1e10. asInt
        // stops at the largest int.
        QTest::newRow("double beyond int saturates") << Variant(1.0e10 + 100.0) << std::numeric_limits<int>::max()
                                                     << 1.0e10f;
        QTest::newRow("double nan") << Variant(std::numeric_limits<double>::quiet_NaN()) << 0
                                    << std::numeric_limits<float>::quiet_NaN();
    }
    void variantConversions()
    {
        QFETCH(Variant, value);
        QFETCH(int, asInt);
        QFETCH(float, asNumber);
        QCOMPARE(value.asInt(), asInt);
        // NaN is not equal to itself, so it needs a check of its own instead of a comparison.
        if (std::isnan(asNumber))
            QVERIFY(std::isnan(value.asFloat()));
        else
            QCOMPARE(value.asFloat(), asNumber);
    }

    // A double keeps every digit a float would drop; other kinds widen
    // exactly.
    void variantDoublePrecision()
    {
        QCOMPARE(Variant(1.0e10 + 100.0).asDouble(), 1.0e10 + 100.0);
        QCOMPARE(Variant(2.25f).asDouble(), 2.25);
        QCOMPARE(Variant(5000000000LL).asDouble(), 5000000000.0);
        QCOMPARE(Variant(-7).asDouble(), -7.0);
        QCOMPARE(Variant().asDouble(), 0.0);
    }

    void variantRawPayload()
    {
        QCOMPARE(Variant(5000000000LL).rawLong(), 5000000000LL);
        QCOMPARE(Variant(-5000000000LL).rawLong(), -5000000000LL);
        QCOMPARE(Variant(std::numeric_limits<long long>::max()).rawLong(), std::numeric_limits<long long>::max());
        QCOMPARE(Variant(2.25f).rawFloat(), 2.25f);
        // rawFloat and rawLong read the bytes as they are, whatever the kind.
        const float f = 2.25f;
        // memcpy takes the float's bit pattern without breaking the aliasing rules. It is unsigned
        // so that widening it to 64 bits fills the upper half with zeros.
        quint32 bits;
        std::memcpy(&bits, &f, sizeof bits);
        QCOMPARE(Variant(f).rawLong(), qint64(bits));
        // The way back: the same bits stored as an int and read as a float give 2.25 again, with
        // no conversion of the number.
        QCOMPARE(Variant(int(bits)).rawFloat(), 2.25f);
        // An int's high payload bytes are zero, not its sign.
        QCOMPARE(Variant(-1).rawLong(), 0xFFFFFFFFLL);
        // A null value reads as zero through every accessor.
        QCOMPARE(Variant().rawLong(), 0LL);
        QCOMPARE(Variant().rawFloat(), 0.0f);
        QCOMPARE(Variant().asInt(), 0);
        // Replacing a long by an int leaves no stale high bytes behind.
        Variant v(-1LL);
        // The old value fills all eight bytes with ones. If storing the int wrote four bytes
        // alone, rawLong would return 0xFFFFFFFF00000005 instead of 5.
        v = Variant(5);
        QCOMPARE(v.rawLong(), 5LL);
    }

    // A batch's lists refilled for other fields than they held: exactly the
    // new fields with their new values, and a receiver's copy of the old
    // lists left as it was.
    void stockUpdateRefilledForOtherFields_data()
    {
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<QList<int>>("after");
        QTest::newRow("fewer") << QList<int>{0, 1, 7} << QList<int>{109};
        QTest::newRow("more") << QList<int>{2} << QList<int>{0, 1, 7, 152};
        // The count stays at two, so a refill that looked at the count alone would miss the
        // change. Field 1 also moves from the second place to the first.
        QTest::newRow("same count, other fields") << QList<int>{0, 1} << QList<int>{1, 7};
        QTest::newRow("from empty") << QList<int>{} << QList<int>{3, 169};
        QTest::newRow("to empty") << QList<int>{3, 169} << QList<int>{};
    }
    void stockUpdateRefilledForOtherFields()
    {
        QFETCH(QList<int>, before);
        QFETCH(QList<int>, after);
        StockUpdate update;
        for (int id : before)
            update.insert(id, QVariant(id));
        // Copies taken before the refill, as a receiver would hold them. They may share storage
        // with the update, so the refill has to leave that storage alone.
        const QList<int> keptIds = update.fieldIds();
        const QList<QVariant> keptValues = update.values();

        // The temporary vector lives until the end of this statement, so the pointer is good for
        // the duration of the call and no longer.
        update.resetFields(after.toVector().constData(), after.size());
        // Values are set by position: index i belongs to the i-th id just passed in. Field 109
        // gets 109.5, a value that the whole numbers inserted earlier could not be mistaken for.
        for (int i = 0; i < after.size(); ++i)
            update.replaceValueAt(i, QVariant(float(after.at(i)) + 0.5f));

        QCOMPARE(update.fieldIds(), after);
        QCOMPARE(update.values().size(), after.size());
        // Goes through every field id, not just the new ones, so a field left over from before is
        // noticed.
        for (int id = 0; id < StockUpdate::FieldCount; ++id) {
            QCOMPARE(update.contains(id), after.contains(id));
            if (after.contains(id))
                QCOMPARE(update.value(id).toFloat(), float(id) + 0.5f);
        }
        QCOMPARE(keptIds, before);
        for (int i = 0; i < before.size(); ++i)
            QCOMPARE(keptValues.at(i).toInt(), before.at(i));
    }

    void dataPacketDefaults()
    {
        const DataPacket packet;
        QVERIFY(packet.values.isEmpty());
        QCOMPARE(packet.day, 0);
        QCOMPARE(packet.type, 0);
        QVERIFY(packet.listingId.isNull());
    }

    // A batch's packets, read back through the handle that travels between
    // threads; values keep their kinds, a later value of a field replaces
    // an earlier one.
    void dataPacketBatchTravelsAsHandle()
    {
        DataPacketBatchPtr batch = DataPacketBatchPtr::create();
        // Opens packet 0. The values added from here on belong to it until the next addPacket.
        batch->addPacket(ListingId(99), DataPacket::Trade, 1);
        batch->addFloat(SimpleListingFieldEnum::eLast, 12.5f);
        batch->addLong(SimpleListingFieldEnum::eTime, qint64(1700000000123));
        // The length is passed with the text. Byte 0xE9 is é in Latin-1 and must come back as that
        // one character.
        batch->addLatin1(SimpleListingFieldEnum::eSymbol, "QRV\xe9", 4);
        // The second value for this field: it takes the place of 12.5 and does not add an entry.
        batch->addFloat(SimpleListingFieldEnum::eLast, 12.75f);
        batch->addPacket(ListingId(7), DataPacket::Quote);
        batch->addInt(SimpleListingFieldEnum::eBidSize, 300);
        batch->addInvalid(SimpleListingFieldEnum::eAsk);
        batch->addFloat(500, 1.0f); // not a listing field: not kept

        const QVariant wrapped = QVariant::fromValue(batch);
        // The handle and the copy inside the QVariant. Wrapping shares the batch, as the pointer
        // comparison after it confirms.
        QCOMPARE(batch.useCount(), 2);
        const DataPacketBatchPtr back = wrapped.value<DataPacketBatchPtr>();
        QCOMPARE(back.data(), batch.data());
        QCOMPARE(back->size(), 2);

        const DataPacket &trade = back->at(0);
        QCOMPARE(trade.listingId.toInt(), 99);
        // Given as a plain number, so that a change of the constant DataPacket::Trade fails here.
        QCOMPARE(trade.type, 1);
        QCOMPARE(trade.day, 1);
        // Four values were added, but the last price came twice, so three fields remain.
        QCOMPARE(trade.values.size(), 3);
        QCOMPARE(trade.values.value(SimpleListingFieldEnum::eLast).userType(), int(QMetaType::Float));
        QCOMPARE(trade.values.value(SimpleListingFieldEnum::eLast).toFloat(), 12.75f);
        QCOMPARE(trade.values.value(SimpleListingFieldEnum::eTime).userType(), int(QMetaType::LongLong));
        QCOMPARE(trade.values.value(SimpleListingFieldEnum::eTime).toLongLong(), 1700000000123LL);
        QCOMPARE(trade.values.value(SimpleListingFieldEnum::eSymbol).toString(), QStringLiteral("QRV\u00e9"));

        const DataPacket &quote = back->at(1);
        QCOMPARE(quote.day, 0);
        // The bid size and the invalid ask. The value for field 500 left no trace.
        QCOMPARE(quote.values.size(), 2);
        QCOMPARE(quote.values.value(SimpleListingFieldEnum::eBidSize).userType(), int(QMetaType::Int));
        // An invalid value still counts as a field of the packet. "Present without a value" and
        // "not in the packet" stay different things for a reader.
        QVERIFY(quote.values.contains(SimpleListingFieldEnum::eAsk));
        QVERIFY(!quote.values.value(SimpleListingFieldEnum::eAsk).isValid());
        // The trade's last price must not show through in the packet that follows it.
        QVERIFY(!quote.values.contains(SimpleListingFieldEnum::eLast));

        const FieldValueMap map = trade.values.toMap();
        QCOMPARE(map.size(), 3);
        QCOMPARE(map.value(SimpleListingFieldEnum::eLast).toFloat(), 12.75f);
    }

    // A map's values keep the kinds the processors tell apart.
    void dataPacketFromMap_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("float") << QVariant(1.5f) << QVariant(1.5f);
        // A double is stored as a float. 2.25 is exact in both, so the comparison is not troubled
        // by rounding.
        QTest::newRow("double as float") << QVariant(2.25) << QVariant(2.25f);
        QTest::newRow("int") << QVariant(-4) << QVariant(-4);
        QTest::newRow("64-bit") << QVariant(qlonglong(5000000000LL)) << QVariant(qlonglong(5000000000LL));
        QTest::newRow("text") << QVariant(QStringLiteral("\u4e2d")) << QVariant(QStringLiteral("\u4e2d"));
        QTest::newRow("invalid") << QVariant() << QVariant();
    }

    void dataPacketFromMap()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        DataPacketBatch batch;
        batch.addPacket(ListingId(1), 0, 0, {{SimpleListingFieldEnum::eNewsCount, value}});
        const QVariant got = batch.first().values.value(SimpleListingFieldEnum::eNewsCount);
        // The type is checked by itself because comparing two QVariants can convert one to the
        // other's type, which would hide a wrong kind.
        QCOMPARE(got.userType(), expected.userType());
        QCOMPARE(got, expected);
    }

    // The latest trade time a batch keeps is known only while every trade in
    // it came whole, and an emptied batch starts over.
    void batchKnowsItsLatestTradeTime_data()
    {
        QTest::addColumn<QString>("kinds"); // t: whole trade, q: whole quote, b: trade built value by value, r: record
        QTest::addColumn<bool>("known");
        QTest::addColumn<qint64>("latest"); // the packet at i has the time times[i]
        // The smallest 64-bit number stands for "no trade yet", so any real time is later.
        const qint64 none = std::numeric_limits<qint64>::min();
        QTest::newRow("empty") << "" << true << none;
        QTest::newRow("quotes and records") << "qrq" << true << none;
        // The trades stand at places 0, 2 and 3 with times 100, 200 and 150, so the answer is 200.
        // The 300 at place 1 goes with a quote and is not used.
        QTest::newRow("whole trades, the latest not last") << "tqtt" << true << qint64(200);
        // One trade built from single values is enough to make the times unknown, even if whole
        // trades came before it. The last column is not compared in such rows.
        QTest::newRow("a trade built value by value") << "tb" << false << qint64(100);
        QTest::newRow("a built trade first") << "bt" << false << qint64(300);
    }

    void batchKnowsItsLatestTradeTime()
    {
        QFETCH(QString, kinds);
        QFETCH(bool, known);
        QFETCH(qint64, latest);
        // Indexed by the place in "kinds", so a row can have at most four letters.
        const qint64 times[] = {100, 300, 200, 150};
        DataPacketBatch batch;
        for (int round = 0; round < 2; ++round) {
            // The second round refills a batch emptied after a built trade.
            batch.clear();
            for (int i = 0; i < kinds.size(); ++i) {
                const ListingId id(i + 1);
                switch (kinds.at(i).toLatin1()) {
                case 't':
                    batch.addTrade(id, 1.0f, 1, times[i]);
                    break;
                case 'q':
                    batch.addQuote(id, 1.0f, 1.1f);
                    break;
                case 'b':
                    batch.addPacket(id, DataPacket::Trade);
                    batch.addLong(SimpleListingFieldEnum::eTime, times[i]);
                    break;
                default:
                    batch.addPacket(id, 0);
                    batch.addInt(SimpleListingFieldEnum::eBidSize, 5);
                    break;
                }
            }
            QCOMPARE(batch.tradeTimesKnown(), known);
            // The latest time means something only while the times are known, so it is not read
            // otherwise.
            if (known)
                QCOMPARE(batch.latestTradeTime(), latest);
            // Each round ends with a built trade, which makes the times unknown. Round two thus
            // starts from that state and shows that clear() resets it.
            batch.addPacket(ListingId(99), DataPacket::Trade);
            QVERIFY(!batch.tradeTimesKnown());
        }
    }

    // A whole trade or quote holds what the same packet holds when built
    // value by value, among packets built the other way (some with the same
    // fields) and in a batch emptied and refilled.
    void wholeTradesAndQuotesEqualTheValueByValueOnes_data()
    {
        QTest::addColumn<QString>("kinds"); // t: trade, q: quote, r: built value by value
        QTest::newRow("trade, then a built packet of its fields") << "tr";
        QTest::newRow("built, then quote, then built") << "rqr";
        QTest::newRow("only whole packets") << "tqtqqt";
        // Nine letters repeated 300 times give 2700 packets, enough to make the storage grow while
        // both kinds of packet are in it.
        QTest::newRow("many, growing the storage") << QString("trqtqrrtq").repeated(300);
    }

    void wholeTradesAndQuotesEqualTheValueByValueOnes()
    {
        QFETCH(QString, kinds);
        using F = SimpleListingFieldEnum;
        // QCOMPARE allows floats a small difference; comparing the bits does not, and it also
        // tells 0 from -0.
        auto bits = [](float f) {
            quint32 b;
            std::memcpy(&b, &f, 4);
            return b;
        };
        // This batch lasts through both rounds, while "built" is new in each. Anything that
        // clear() left behind would make them differ in round two.
        DataPacketBatch whole;
        for (int round = 0; round < 2; ++round) {
            whole.clear();
            DataPacketBatch built;
            for (int i = 0; i < kinds.size(); ++i) {
                // The id and the first price both depend on the round. Packet 2 is listing 15 at
                // 2.0 in the first and listing 16 at 2.25 in the second, so old contents cannot
                // pass for new.
                const ListingId id(i * 7 + round + 1);
                const float a = float(i) + 0.25f * float(round);
                const float b = -float(i) - 0.5f;
                switch (kinds.at(i).toLatin1()) {
                case 't':
                    // The shift puts the time beyond 32 bits, 8589934592 for packet 1, so a time
                    // cut to an int would be noticed. The cast comes first so that the shift is
                    // done in 64 bits.
                    whole.addTrade(id, a, -i, qint64(i) << 33);
                    built.addPacket(id, DataPacket::Trade);
                    built.addFloat(F::eLast, a);
                    built.addInt(F::eTradeSize, -i);
                    built.addLong(F::eTime, qint64(i) << 33);
                    break;
                case 'q':
                    whole.addQuote(id, a, b);
                    built.addPacket(id, DataPacket::Quote);
                    built.addFloat(F::eBid, a);
                    built.addFloat(F::eAsk, b);
                    break;
                default:
                    // Both batches get the same calls here. These packets share fields with trades
                    // and quotes, which shows whether whole packets disturb their neighbours.
                    for (DataPacketBatch *batch : {&whole, &built}) {
                        batch->addPacket(id, 3, 1);
                        batch->addFloat(F::eLast, b);
                        batch->addFloat(F::eBid, a);
                        batch->addInt(F::eTradeSize, i);
                        batch->addFloat(F::eLast, a); // replaces the first
                    }
                    break;
                }
            }
            QCOMPARE(whole.size(), built.size());
            QCOMPARE(whole.valueCount(), built.valueCount());
            for (int i = 0; i < whole.size(); ++i) {
                const DataPacket &got = whole.at(i);
                const DataPacket &want = built.at(i);
                QCOMPARE(got.listingId, want.listingId);
                QCOMPARE(got.type, want.type);
                QCOMPARE(got.day, want.day);
                QCOMPARE(got.values.size(), want.values.size());
                // Values are compared by position, so the two ways of building must agree on the
                // order of the fields too.
                for (int v = 0; v < got.values.size(); ++v) {
                    const PacketValue &g = got.values.begin()[v];
                    const PacketValue &w = want.values.begin()[v];
                    QCOMPARE(g.field, w.field);
                    QCOMPARE(g.kind, w.kind);
                    QCOMPARE(g.payload.l, w.payload.l);
                }
                // Looks the price up by its field as well, since the loop above went through
                // positions alone.
                if (got.type == DataPacket::Trade)
                    QCOMPARE(bits(got.values.value(F::eLast).toFloat()), bits(want.values.value(F::eLast).toFloat()));
            }
        }
    }

    // The last holder sends a pooled batch back; a closed pool goes with the
    // last batch it had out.
    void pooledBatchesComeBack()
    {
        // A plain pointer, with no delete in this test: after close() the pool ends itself when
        // its last batch comes back.
        auto *pool = new DataPacketPool(2);
        DataPacketBatchPtr first = pool->acquire();
        first->addPacket(ListingId(1), 2);
        DataPacketBatchPtr copy = first;
        // Kept to recognise the batch by its address later. It is compared and never followed, as
        // the batch goes back to the pool in between.
        const DataPacketBatch *storage = first.data();
        first.reset();
        // One handle is gone but its copy still holds the batch, so it counts as out.
        QCOMPARE(pool->outstanding(), 1);
        copy.reset();
        QCOMPARE(pool->outstanding(), 0);
        QCOMPARE(pool->kept(), 1);
        DataPacketBatchPtr again = pool->acquire();
        // The same address shows that the kept batch was handed out again.
        QCOMPARE(again.data(), storage);
        // The packet added earlier was never cleared here, so emptying the batch is the pool's
        // part of the exchange.
        QVERIFY(again->isEmpty());
        QCOMPARE(pool->created(), 1);
        // From here on the test does not touch the pool through its pointer, because giving back
        // the last batch may end the pool's life.
        pool->close();
        // Still usable after its pool's owner went; freed with it.
        again->addPacket(ListingId(2), 1);
        QCOMPARE(again->size(), 1);
        again.reset();
    }
};


// These types need no display, so the test runs with a QCoreApplication.
QTEST_GUILESS_MAIN(TestValueTypes)
#include "tst_valuetypes.moc"
