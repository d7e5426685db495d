#include <QtTest>

#include <QSet>

#include <datapacket.h>
#include <listingid.h>
#include <stockupdate.h>
#include <variant.h>

#include <cmath>
#include <cstdint>
#include <limits>

class TestValueTypes : public QObject
{
    Q_OBJECT
private slots:
    void listingIdHash_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<uint>("seed");
        QTest::addColumn<uint>("expected");
        QTest::newRow("zero") << 0 << 0u << 0x9E3779B9u;
        QTest::newRow("one") << 1 << 0u << 0x9E3779BAu;
        QTest::newRow("null") << -1 << 0u << 0x9E3779B8u;
        QTest::newRow("seeded") << 5 << 1u << 0x9E3779FFu;
        // The sum wraps at 32 bits and the shifts drop bits, never sign-fill.
        QTest::newRow("high seed") << 0 << 0x80000000u << 0x3E3779B9u;
        QTest::newRow("wraps") << 0x61C88647 << 0u << 0u;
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
        QTest::newRow("minus one is null") << "-1" << -1 << true;
        QTest::newRow("negative") << "-42" << -42 << false;
        QTest::newRow("not a number is zero") << "abc" << 0 << false;
        QTest::newRow("empty is zero") << "" << 0 << false;
        QTest::newRow("trailing junk is zero") << "12x" << 0 << false;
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
        const ListingId none;
        QVERIFY(none.isNull());
        QCOMPARE(QString(none), QStringLiteral("-1"));
        QVERIFY(none == ListingId(-1));
        QVERIFY(ListingId(0) != none);
        QVERIFY(!ListingId(0).isNull());
        QVERIFY(ListingId(3) < ListingId(4));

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
        QTest::newRow("long") << Variant(5000000000LL) << int(Variant::Long);
        QTest::newRow("int64_t") << Variant(std::int64_t(5000000000)) << int(Variant::Long);
        QTest::newRow("qint64") << Variant(qint64(-5000000000)) << int(Variant::Long);
        QTest::newRow("double") << Variant(1.0e10 + 100.0) << int(Variant::Double);
    }
    void variantKinds()
    {
        QFETCH(Variant, value);
        QFETCH(int, kind);
        QCOMPARE(int(value.kind()), kind);
        QCOMPARE(value.isNull(), kind == Variant::Null);
        QCOMPARE(value.isInt(), kind == Variant::Int);
        QCOMPARE(value.isFloat(), kind == Variant::Float);
        QCOMPARE(value.isLong(), kind == Variant::Long);
        QCOMPARE(value.isDouble(), kind == Variant::Double);
        // Copies keep kind and payload.
        const Variant copy = value;
        QCOMPARE(int(copy.kind()), kind);
        QCOMPARE(copy.toLong(), value.toLong());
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
        QTest::newRow("float above int range saturates") << Variant(1e20f) << std::numeric_limits<int>::max() << 1e20f;
        QTest::newRow("float below int range saturates") << Variant(-1e20f) << std::numeric_limits<int>::min() << -1e20f;
        QTest::newRow("nan") << Variant(std::numeric_limits<float>::quiet_NaN()) << 0
                             << std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("long") << Variant(123456LL) << 123456 << 123456.0f;
        QTest::newRow("long beyond int saturates") << Variant(5000000000LL) << std::numeric_limits<int>::max()
                                                   << 5000000000.0f;
        QTest::newRow("null") << Variant() << 0 << 0.0f;
        QTest::newRow("double") << Variant(-2.75) << -2 << -2.75f;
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
        QCOMPARE(value.toInt(), asInt);
        if (std::isnan(asNumber))
            QVERIFY(std::isnan(value.toNumber()));
        else
            QCOMPARE(value.toNumber(), asNumber);
    }

    // A double keeps every digit a float would drop; other kinds widen
    // exactly.
    void variantDoublePrecision()
    {
        QCOMPARE(Variant(1.0e10 + 100.0).toNumberDouble(), 1.0e10 + 100.0);
        QCOMPARE(Variant(2.25f).toNumberDouble(), 2.25);
        QCOMPARE(Variant(5000000000LL).toNumberDouble(), 5000000000.0);
        QCOMPARE(Variant(-7).toNumberDouble(), -7.0);
        QCOMPARE(Variant().toNumberDouble(), 0.0);
    }

    void variantRawPayload()
    {
        QCOMPARE(Variant(5000000000LL).toLong(), 5000000000LL);
        QCOMPARE(Variant(-5000000000LL).toLong(), -5000000000LL);
        QCOMPARE(Variant(std::numeric_limits<long long>::max()).toLong(), std::numeric_limits<long long>::max());
        QCOMPARE(Variant(2.25f).toFloat(), 2.25f);
        // toFloat and toLong read the bytes as they are, whatever the kind.
        const float f = 2.25f;
        quint32 bits;
        std::memcpy(&bits, &f, sizeof bits);
        QCOMPARE(Variant(f).toLong(), qint64(bits));
        QCOMPARE(Variant(int(bits)).toFloat(), 2.25f);
        // An int's high payload bytes are zero, not its sign.
        QCOMPARE(Variant(-1).toLong(), 0xFFFFFFFFLL);
        // A null value reads as zero through every accessor.
        QCOMPARE(Variant().toLong(), 0LL);
        QCOMPARE(Variant().toFloat(), 0.0f);
        QCOMPARE(Variant().toInt(), 0);
        // Replacing a long by an int leaves no stale high bytes behind.
        Variant v(-1LL);
        v = Variant(5);
        QCOMPARE(v.toLong(), 5LL);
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
        const QList<int> keptIds = update.fieldIds();
        const QList<QVariant> keptValues = update.values();

        update.resetFields(after.toVector().constData(), after.size());
        for (int i = 0; i < after.size(); ++i)
            update.replaceValueAt(i, QVariant(float(after.at(i)) + 0.5f));

        QCOMPARE(update.fieldIds(), after);
        QCOMPARE(update.values().size(), after.size());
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

    void dataPacketTravelsAsPointer()
    {
        DataPacketPtr packet(new DataPacket);
        packet->values.insert(SimpleListingFieldEnum::eLast, 12.5f);
        packet->values.insert(SimpleListingFieldEnum::eTime, qint64(1700000000123));
        packet->values.insert(SimpleListingFieldEnum::eSymbol, QStringLiteral("QRV"));
        packet->type = DataPacket::Trade;
        packet->day = 1;
        packet->listingId = ListingId(99);

        const QVariant wrapped = QVariant::fromValue(packet);
        const DataPacketPtr back = wrapped.value<DataPacketPtr>();
        QCOMPARE(back.data(), packet.data());
        QCOMPARE(back->values.value(SimpleListingFieldEnum::eTime).toLongLong(), 1700000000123LL);
        QCOMPARE(back->values.value(SimpleListingFieldEnum::eSymbol).toString(), QStringLiteral("QRV"));

        const DataPacket copy = *packet;
        QCOMPARE(copy.listingId.toInt(), 99);
        QCOMPARE(copy.type, 1);
        QCOMPARE(copy.day, 1);
        QCOMPARE(copy.values.size(), 3);

        const FieldValueMap map = QVariant::fromValue(packet->values).value<FieldValueMap>();
        QCOMPARE(map.value(SimpleListingFieldEnum::eLast).toFloat(), 12.5f);
    }
};


QTEST_GUILESS_MAIN(TestValueTypes)
#include "tst_valuetypes.moc"
