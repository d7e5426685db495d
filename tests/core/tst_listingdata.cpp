/*
 * Checks the in-memory record of one listing: numeric fields, texts, indicator values, copying and
 * locking, plus the arena that hands records out in bulk. Most tests write through a setter and
 * read back both ways: getSimpleField gives a QVariant whose type depends on the field, while
 * getSimpleFieldVariant gives the stored Variant with the kind it was written with. Later tests
 * overwrite one kind with another, since narrow fields have less room than 64-bit ones, and repeat
 * the check on copies and assigned records. The last test runs writers and readers on shared
 * records, where each access must hold the record's lock.
 */
#include <QtTest>

#include <listingdata.h>
#include <recordarena.h>
#include <storelockers.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using F = SimpleListingFieldEnum;

// Qt Test runs each private slot as a test. A slot with a matching _data slot runs once per row of
// that table and picks up its row with QFETCH. The class has no members, so the tests pass nothing
// to each other and can be run singly.
class TestListingData : public QObject
{
    Q_OBJECT
private slots:
    // Records of a store come from blocks of their own: across several
    // blocks each one must be a fresh record on its own cache lines, keep
    // every value written to it, and go with the arena (its text included:
    // a leak or double free shows under the sanitizers).
    void arenaRecordsStandApart()
    {
        constexpr int Count = 5000; // a few blocks' worth
        std::vector<ListingData *> records;
        {
            // The inner scope ends the arena's life before the test returns, so its destructor is
            // exercised with one record still live. The records vector outlives it, and its
            // pointers must not be followed once clear() has run.
            RecordArena arena;
            for (int i = 0; i < Count; ++i) {
                ListingData *record = arena.create();
                QVERIFY(record);
                QCOMPARE(reinterpret_cast<quintptr>(record) % alignof(ListingData), quintptr(0));
                QVERIFY(record->getSimpleFieldVariant(F::eLast).isNull());
                QCOMPARE(record->getSimpleField(F::eSymbol).toString(), QString());
                record->setSimpleFieldVariant(F::eBid, Variant(float(i)));
                // Shifting by 33 leaves the low 32 bits zero: for i = 1 the value is 8589934592,
                // and a place that kept only 32 bits would read back 0.
                record->setSimpleFieldVariant(F::eVolume, Variant(qint64(i) << 33));
                record->setSimpleFieldVariant(F::eVWAP, Variant(float(-i)));
                record->setSimpleFieldString(F::eSymbol, QStringLiteral("LISTING%1").arg(i));
                records.push_back(record);
            }
            // A copy is sorted because records must stay in creation order: records[i] is later
            // compared with the values made from i. Once sorted by address, checking each
            // neighbouring pair is enough to rule out an overlap between any two.
            std::vector<ListingData *> sorted = records;
            std::sort(sorted.begin(), sorted.end());
            for (size_t i = 1; i < sorted.size(); ++i) {
                // The cast to char pointers makes the gap a count of bytes, to be compared with
                // sizeof. Subtracting record pointers would count whole records instead.
                const auto gap = reinterpret_cast<const char *>(sorted[i]) - reinterpret_cast<const char *>(sorted[i - 1]);
                QVERIFY2(gap >= qptrdiff(sizeof(ListingData)), "two records overlap");
            }
            // Reading starts only after every record has been written, so a late record that
            // spilled into an earlier one would show here.
            for (int i = 0; i < Count; ++i) {
                const ListingData *record = records[size_t(i)];
                QCOMPARE(record->getSimpleFieldVariant(F::eBid).rawFloat(), float(i));
                QCOMPARE(record->getSimpleFieldVariant(F::eVolume).rawLong(), qint64(i) << 33);
                QCOMPARE(record->getSimpleFieldVariant(F::eVWAP).rawFloat(), float(-i));
                QCOMPARE(record->getSimpleField(F::eSymbol).toString(), QStringLiteral("LISTING%1").arg(i));
            }
            arena.clear();
            // An arena cleared is as new.
            ListingData *again = arena.create();
            // The earlier records had a bid written, so a null here shows that create() after
            // clear() gives a newly built record and not old contents.
            QVERIFY(again->getSimpleFieldVariant(F::eBid).isNull());
            again->setSimpleFieldString(F::eSymbol, QStringLiteral("AGAIN"));
        }
    }
    void newRecord_data()
    {
        QTest::addColumn<int>("field");
        // One row for each catalogue id, named by its number, so a failure names the field
        // directly.
        for (int id = 0; id < F::eCount; ++id)
            QTest::newRow(QByteArray::number(id).constData()) << id;
    }
    void newRecord()
    {
        QFETCH(int, field);
        const ListingData data;
        const QVariant value = data.getSimpleField(field);
        // Three groups are told apart by id: texts from eSymbol up, times from eTime to
        // eLastChangeTime inclusive, and all other numeric fields. A text starts as a valid but
        // empty string, a time as a 64-bit 0, and the rest as null. A field added to the catalogue
        // must start in the way its id range demands.
        if (field >= F::eSymbol) {
            QCOMPARE(value.userType(), int(QMetaType::QString));
            QCOMPARE(value.toString(), QString());
        } else if (field >= F::eTime && field <= F::eLastChangeTime) {
            // Times start at 0 so "newer than" comparisons need no null check.
            QCOMPARE(value.userType(), int(QMetaType::LongLong));
            QCOMPARE(value.toLongLong(), 0LL);
            QVERIFY(data.getSimpleFieldVariant(field).isLong());
        } else {
            QVERIFY(!value.isValid());
            QVERIFY(data.getSimpleFieldVariant(field).isNull());
        }
    }

    // The type read back follows the field, not the stored kind. An int 1234 in eTrades comes out
    // as the float 1234.0, while an int 42 in eVolume comes out as a 64-bit 42.
    void numericRead_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<Variant>("stored");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("float") << int(F::eLast) << Variant(12.34f) << QVariant(12.34f);
        QTest::newRow("negative float") << int(F::eNetChange) << Variant(-0.05f) << QVariant(-0.05f);
        QTest::newRow("int read as float") << int(F::eTrades) << Variant(1234) << QVariant(1234.0f);
        QTest::newRow("long below 152 read as float") << int(F::eSector) << Variant(7LL) << QVariant(7.0f);
        QTest::newRow("last int field") << int(F::eSector) << Variant(3) << QVariant(3.0f);
        QTest::newRow("millisecond time") << int(F::eTime) << Variant(1700000000123LL)
                                          << QVariant(qint64(1700000000123));
        QTest::newRow("last trade time") << int(F::eLastTradeTime) << Variant(1700000000001LL)
                                         << QVariant(qint64(1700000000001));
        QTest::newRow("large volume") << int(F::eVolume) << Variant(123456789LL) << QVariant(qint64(123456789));
        QTest::newRow("market cap") << int(F::eMarketCapitalization) << Variant(2876543210987LL)
                                    << QVariant(qint64(2876543210987));
        QTest::newRow("64-bit field holding an int") << int(F::eVolume) << Variant(42)
                                                     << QVariant(qint64(42));
        // The previous-day file keeps volumes as floats.
        QTest::newRow("64-bit field holding a float") << int(F::eVolume) << Variant(1500000.0f)
                                                      << QVariant(qint64(1500000));
        // Rounding, not truncation: 2.6 must become 3, where a plain cast to an integer would give
        // 2.
        QTest::newRow("64-bit field holding a fraction") << int(F::eFloat) << Variant(2.6f)
                                                         << QVariant(qint64(3));
        QTest::newRow("halt time") << int(F::eHaltTime) << Variant(1700000000999LL)
                                   << QVariant(qint64(1700000000999));
        QTest::newRow("null") << int(F::eBid) << Variant() << QVariant();
        // Writing a null replaces the 0 a time starts with, so a time field can read as no value
        // after all. The starting 0 holds only until the first write.
        QTest::newRow("null time") << int(F::eTime) << Variant() << QVariant();
    }
    void numericRead()
    {
        QFETCH(int, field);
        QFETCH(Variant, stored);
        QFETCH(QVariant, expected);
        ListingData data;
        data.setSimpleFieldVariant(field, stored);
        const QVariant value = data.getSimpleField(field);
        // Validity comes first because the null rows have nothing further to compare and leave the
        // test here.
        QCOMPARE(value.isValid(), expected.isValid());
        if (!expected.isValid())
            return;
        // The type is checked on its own since QVariant equality converts between numeric types:
        // an int 42 equals a 64-bit 42, so the next line alone would miss a wrong type.
        QCOMPARE(value.userType(), expected.userType());
        QCOMPARE(value, expected);
        // The raw read must keep the kind as written. The int in eTrades is still an int here,
        // although getSimpleField has just returned it as a float.
        const Variant &raw = data.getSimpleFieldVariant(field);
        QCOMPARE(int(raw.kind()), int(stored.kind()));
        QCOMPARE(raw.rawLong(), stored.rawLong());
    }

    void idsOutsideTheCatalogueReadAsNoValue()
    {
        ListingData data;
        // An indicator is set first so that the record isn't bare. Ids just below the range, just
        // past its end and far beyond it must still give an invalid QVariant.
        data.setTIField(170, Variant(1.0f));
        QVERIFY(!data.getSimpleField(-1).isValid());
        QVERIFY(!data.getSimpleField(F::eCount).isValid());
        QVERIFY(!data.getSimpleField(1000).isValid());
    }

    void millisecondTimeKeepsEveryDigit()
    {
        ListingData data;
        // A float would round these apart by about a minute.
        const qint64 first = 1700000000000;
        // Floats of this size are 131072 ms apart, so first and second would both become
        // 1700000038912 and their difference would be 0 instead of 1.
        const qint64 second = first + 1;
        data.setSimpleFieldVariant(F::eLastTradeTime, Variant(static_cast<long long>(first)));
        const QVariant a = data.getSimpleField(F::eLastTradeTime);
        data.setSimpleFieldVariant(F::eLastTradeTime, Variant(static_cast<long long>(second)));
        const QVariant b = data.getSimpleField(F::eLastTradeTime);
        QCOMPARE(b.toLongLong() - a.toLongLong(), 1LL);
        // The stored time ends in 001, so its millisecond part must be 1 after the round trip
        // through QDateTime.
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(b.toLongLong(), Qt::UTC).time().msec(), 1);
    }

    void texts_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("symbol") << int(F::eSymbol) << "QRV";
        QTest::newRow("company") << int(F::eCompanyName) << "Quorvane Holdings, Inc.";
        QTest::newRow("market") << int(F::eMarket) << "NASDAQ";
        QTest::newRow("mmid") << int(F::eMMID) << "ARCA";
        QTest::newRow("sector") << int(F::eSectorName) << "Technology";
        QTest::newRow("industry") << int(F::eIndustry) << "Software";
        // The dash in this text lies outside Latin-1, so the row fails if texts are narrowed to
        // one byte per character.
        QTest::newRow("sub-industry") << int(F::eSubIndustry) << QString::fromUtf8("Logiciels – applications");
    }
    void texts()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        ListingData data;
        data.setSimpleFieldString(field, text);
        QCOMPARE(data.getSimpleField(field).toString(), text);
        QCOMPARE(data.getSimpleFieldString(field), text);
        // Neighbouring text slots are untouched.
        for (int other = F::eSymbol; other < F::eCount; ++other) {
            if (other != field)
                QCOMPARE(data.getSimpleField(other).toString(), QString());
        }
        // A text write touches no numeric slot.
        QVERIFY(!data.getSimpleField(F::eBid).isValid());
    }

    // Only fields up to eSector take part in the comparison. Times and volumes give false even
    // when their value is far above the threshold, so a caller can't use this check for them.
    void greaterThanThreshold_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<Variant>("stored");
        QTest::addColumn<float>("threshold");
        QTest::addColumn<bool>("expected");
        QTest::newRow("above") << int(F::eLast) << Variant(10.5f) << 10.0f << true;
        QTest::newRow("equal is not above") << int(F::eLast) << Variant(10.0f) << 10.0f << false;
        QTest::newRow("below") << int(F::eLast) << Variant(9.5f) << 10.0f << false;
        QTest::newRow("negative above") << int(F::ePercChange) << Variant(-1.0f) << -2.0f << true;
        // The threshold is far below zero on purpose: a null taken as 0 would count as above -1000
        // and give true.
        QTest::newRow("null") << int(F::eLast) << Variant() << -1000.0f << false;
        QTest::newRow("int field above") << int(F::eTrades) << Variant(100) << 50.0f << true;
        QTest::newRow("int field below") << int(F::eTrades) << Variant(100) << 150.0f << false;
        QTest::newRow("int field equal") << int(F::eTrades) << Variant(100) << 100.0f << false;
        QTest::newRow("last field checked") << int(F::eSector) << Variant(4) << 3.0f << true;
        QTest::newRow("time field never") << int(F::eTime) << Variant(1700000000000LL) << 0.0f << false;
        QTest::newRow("volume never") << int(F::eVolume) << Variant(1000000LL) << 1.0f << false;
        QTest::newRow("negative id") << -1 << Variant(1.0f) << 0.0f << false;
    }
    void greaterThanThreshold()
    {
        QFETCH(int, field);
        QFETCH(Variant, stored);
        QFETCH(float, threshold);
        QFETCH(bool, expected);
        ListingData data;
        // An id of -1 has no slot to write to, so that row goes straight to the comparison.
        if (field >= 0)
            data.setSimpleFieldVariant(field, stored);
        // The comparison is strict, whatever the method's name suggests: 10.0 against 10.0 gives
        // false, 10.5 against 10.0 gives true.
        QCOMPARE(data.isValueGreaterOrEqualThen(field, threshold), expected);
    }

    void indicatorValues()
    {
        ListingData data;
        QVERIFY(!data.getTIField(170).isValid());
        data.setTIField(170, Variant(55.5f));
        data.setTIField(171, Variant(-3.25f));
        QCOMPARE(data.getTIField(170).userType(), int(QMetaType::Float));
        QCOMPARE(data.getTIField(170).toFloat(), 55.5f);
        QCOMPARE(data.getTIField(171).toFloat(), -3.25f);
        QVERIFY(data.hasTIField(171));

        data.setTIField(170, Variant(56.0f));
        QCOMPARE(data.getTIField(170).toFloat(), 56.0f);

        // Removing one indicator must leave its neighbour 171 as it was. Removing it a second
        // time, or removing 999, which was never set, must do nothing.
        data.removeTIField(170);
        QVERIFY(!data.getTIField(170).isValid());
        QVERIFY(!data.hasTIField(170));
        QCOMPARE(data.getTIField(171).toFloat(), -3.25f);
        data.removeTIField(170);
        data.removeTIField(999);
        QVERIFY(!data.getTIField(999).isValid());
    }

    // Fields are not kept in id order: each must still keep its own value,
    // in the record and in a copy of it.
    void everyNumericFieldKeepsItsOwnValue()
    {
        ListingData data;
        // Each field gets a different value, 1000 plus its id, and all are written before any is
        // read. Two ids mapped to the same place would leave the earlier one holding the later
        // one's number.
        for (int id = 0; id < ListingData::NumericFieldCount; ++id)
            data.setSimpleFieldVariant(id, Variant(1000LL + id));
        const ListingData copy(data);
        for (int id = 0; id < ListingData::NumericFieldCount; ++id) {
            QCOMPARE(data.getSimpleFieldVariant(id).rawLong(), 1000LL + id);
            QCOMPARE(copy.getSimpleFieldVariant(id).rawLong(), 1000LL + id);
        }
    }

    // The same with the kinds the program writes (ints and floats in the
    // four-byte places, 64-bit values in the wide ones), mixed so that a
    // kind written into another field's place shows too.
    void everyFieldKeepsItsValueOfItsOwnKind_data()
    {
        QTest::addColumn<int>("pattern");
        QTest::newRow("floats") << 0;
        QTest::newRow("ints") << 1;
        QTest::newRow("kinds in turn") << 2;
        QTest::newRow("every third null") << 3;
    }
    void everyFieldKeepsItsValueOfItsOwnKind()
    {
        QFETCH(int, pattern);
        // Gives the value for an id under the chosen pattern. Ids from FirstLongField on, and
        // eTurnover, get 64-bit values in every pattern, or null for every third id in pattern 3.
        // For the narrow ids, pattern 2 alternates kinds: an odd id such as 5 would give the int
        // 15, an even one such as 4 the float 2.0. The same call makes both the value written and
        // the one expected, so it must depend on nothing but id and pattern.
        const auto valueOf = [pattern](int id) {
            if (id >= ListingData::FirstLongField || id == F::eTurnover)
                return pattern == 3 && id % 3 == 0 ? Variant() : Variant(1700000000000LL + id);
            switch (pattern) {
            case 0:
                return Variant(float(id) + 0.25f);
            case 1:
                return Variant(-id - 1);
            case 2:
                return id % 2 ? Variant(id * 3) : Variant(float(id) * 0.5f);
            default:
                return id % 3 == 0 ? Variant() : Variant(float(id) + 0.75f);
            }
        };
        // Two nulls count as equal whatever payload they carry; for other kinds both the kind and
        // the payload must match.
        const auto same = [](const Variant &a, const Variant &b) {
            return a.kind() == b.kind() && (a.isNull() || a.rawPayload() == b.rawPayload());
        };
        // Every field first holds -1.0, so a null written afterwards has to replace a real value,
        // and a write that was dropped would show.
        ListingData data;
        for (int id = 0; id < ListingData::NumericFieldCount; ++id)
            data.setSimpleFieldVariant(id, Variant(-1.0f));
        for (int id = 0; id < ListingData::NumericFieldCount; ++id)
            data.setSimpleFieldVariant(id, valueOf(id));
        const ListingData copy(data);
        for (int id = 0; id < ListingData::NumericFieldCount; ++id) {
            QVERIFY2(same(data.getSimpleFieldVariant(id), valueOf(id)), qPrintable(QString::number(id)));
            QVERIFY2(same(copy.getSimpleFieldVariant(id), valueOf(id)), qPrintable(QString::number(id)));
        }
    }

    // The float read of a four-byte place gives what the value converts to,
    // whatever kind it was written with (64-bit ones are kept aside).
    void narrowFieldAsFloatReadsAsTheValueDoes_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<Variant>("value");
        const int fields[] = {F::eBid, F::eSpread, F::eHigh, F::eX60ADR, F::eRating, F::eHigh1Min, F::eSector};
        for (const int field : fields) {
            const QByteArray name = QByteArray::number(field);
            QTest::newRow(name + " null") << field << Variant();
            QTest::newRow(name + " float") << field << Variant(-12.375f);
            // 16777217 is 2^24 + 1, the smallest positive integer a float can't hold exactly. The
            // row checks that the narrow read loses precision in just the way asFloat() does.
            QTest::newRow(name + " int") << field << Variant(16777217);
            QTest::newRow(name + " long") << field << Variant((1LL << 40) + 1);
            QTest::newRow(name + " double") << field << Variant(0.1);
        }
    }
    void narrowFieldAsFloatReadsAsTheValueDoes()
    {
        QFETCH(int, field);
        QFETCH(Variant, value);
        ListingData data;
        // With 3.5 written beforehand, a null or a 64-bit value that failed to replace the old
        // four bytes would read back as 3.5.
        data.setSimpleFieldVariant(field, Variant(3.5f));
        data.setSimpleFieldVariant(field, value);
        const float expected = value.asFloat();
        const float read = data.narrowFieldAsFloat(field);
        // The bytes are compared because QCOMPARE on floats tolerates small differences, while
        // this read must match the conversion bit for bit.
        QCOMPARE(std::memcmp(&read, &expected, sizeof read), 0);
    }

    // Latin-1 text is written over the text held where that is the
    // record's own: a copy a reader took keeps what it took.
    void latin1TextOverHeldText_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<bool>("readerHoldsCopy");
        QTest::newRow("shorter") << QStringLiteral("NSDQ") << QByteArray("ARC") << false;
        QTest::newRow("longer") << QStringLiteral("AB") << QByteArray("ABCDEFGH") << false;
        QTest::newRow("empty") << QStringLiteral("XYZ") << QByteArray("") << false;
        QTest::newRow("over nothing") << QString() << QByteArray("NYSE") << false;
        QTest::newRow("latin-1 letters") << QStringLiteral("Cafe") << QByteArray("Caf\xe9") << false;
        QTest::newRow("shared, shorter") << QStringLiteral("NSDQ") << QByteArray("ARC") << true;
        // Equal length is the case where overwriting the characters in place would fit exactly,
        // yet the reader's copy must still say NSDQ afterwards.
        QTest::newRow("shared, same length") << QStringLiteral("NSDQ") << QByteArray("ARCA") << true;
    }
    void latin1TextOverHeldText()
    {
        QFETCH(QString, held);
        QFETCH(QByteArray, written);
        QFETCH(bool, readerHoldsCopy);
        ListingData data;
        // A null held text means the field is left as a new record has it, so the write is the
        // first one.
        if (!held.isNull())
            data.setSimpleFieldString(F::eCompanyName, held);
        // The copy has to be taken before the write, since it stands for a reader that still holds
        // the old text.
        const QString copy = readerHoldsCopy ? data.getSimpleFieldString(F::eCompanyName) : QString();
        // QLatin1String only points into the byte array and owns nothing, so written must stay
        // alive during the call. The length is passed explicitly.
        data.setSimpleFieldString(F::eCompanyName, QLatin1String(written.constData(), written.size()));
        QCOMPARE(data.getSimpleFieldString(F::eCompanyName), QString::fromLatin1(written));
        QCOMPARE(data.getSimpleField(F::eCompanyName).toString(), QString::fromLatin1(written));
        if (readerHoldsCopy)
            QCOMPARE(copy, held);
        QVERIFY(data.getSimpleFieldString(F::eSymbol).isEmpty());
    }

    // Fields of ints and floats have smaller places than the 64-bit ones: a
    // value of any kind written over another of any kind still reads back
    // as written, in the record, in a copy and after an assignment (also
    // over a record that held a 64-bit value in such a field).
    void valueWrittenOverAnotherReadsAsWritten_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<Variant>("first");
        QTest::addColumn<Variant>("second");
        QTest::newRow("float over long, narrow") << int(F::eBid) << Variant(1LL << 40) << Variant(2.5f);
        QTest::newRow("long over float, narrow") << int(F::eBid) << Variant(2.5f) << Variant((1LL << 40) + 3);
        QTest::newRow("double over int, narrow") << int(F::eTrades) << Variant(7) << Variant(1.0e12);
        QTest::newRow("null over long, narrow") << int(F::eHigh1Min) << Variant(-5LL) << Variant();
        QTest::newRow("int over double, turnover") << int(F::eTurnover) << Variant(123456789.25) << Variant(-4);
        QTest::newRow("double over float, turnover") << int(F::eTurnover) << Variant(1.5f) << Variant(9.0e15);
        QTest::newRow("float over long, 64-bit") << int(F::eVolume) << Variant(1LL << 50) << Variant(3.25f);
        QTest::newRow("long over null, 64-bit") << int(F::eSSRTime) << Variant() << Variant(1700000000777LL);
        QTest::newRow("negative int, last narrow") << int(F::eSector) << Variant(9LL) << Variant(-1);
    }
    void valueWrittenOverAnotherReadsAsWritten()
    {
        QFETCH(int, field);
        QFETCH(Variant, first);
        QFETCH(Variant, second);
        // Payloads are compared for nulls too, which is stricter than the check on the kinds in
        // turn. A null written over a 64-bit value must therefore carry the same payload as a
        // fresh Variant.
        const auto same = [](const Variant &a, const Variant &b) {
            return a.kind() == b.kind() && a.rawPayload() == b.rawPayload();
        };
        ListingData data;
        data.setSimpleFieldVariant(field, first);
        QVERIFY(same(data.getSimpleFieldVariant(field), first));
        // This copy is made between the two writes and must go on reading the first value. A
        // 64-bit value in a narrow field is kept aside, so a copy that shared that storage would
        // change with the original.
        const ListingData before(data);
        data.setSimpleFieldVariant(field, second);
        QVERIFY(same(data.getSimpleFieldVariant(field), second));
        QVERIFY(same(before.getSimpleFieldVariant(field), first));
        const ListingData copy(data);
        QVERIFY(same(copy.getSimpleFieldVariant(field), second));
        ListingData assigned;
        // The target holds a 64-bit value in every field, including the narrow ones, so the
        // assignment has to drop all that was kept aside and not just copy the four-byte places.
        for (int id = 0; id < ListingData::NumericFieldCount; ++id)
            assigned.setSimpleFieldVariant(id, Variant(-77LL));
        assigned = data;
        QVERIFY(same(assigned.getSimpleFieldVariant(field), second));
        // Every other field is as in the source, not as the target held it.
        for (int id = 0; id < ListingData::NumericFieldCount; ++id)
            QVERIFY2(same(assigned.getSimpleFieldVariant(id), data.getSimpleFieldVariant(id)), qPrintable(QString::number(id)));
        // The neighbours of the field keep their own values.
        for (int id : {field - 1, field + 1}) {
            // Ids from eTime on are left out because time fields start at 0, not null. Ids outside
            // the numeric range are left out too, as field may be the first or the last.
            if (id >= 0 && id < ListingData::NumericFieldCount && id < F::eTime)
                QVERIFY(data.getSimpleFieldVariant(id).isNull());
        }
    }

    void copiesAreIndependent()
    {
        ListingData original;
        original.setSimpleFieldVariant(F::eLast, Variant(10.0f));
        original.setSimpleFieldString(F::eSymbol, QStringLiteral("AAA"));
        // Number, text and indicator are all set, so that the copy and the assignment below are
        // tested on each sort of content a record keeps.
        original.setTIField(170, Variant(1.0f));

        ListingData copy(original);
        QCOMPARE(copy.getSimpleField(F::eLast).toFloat(), 10.0f);
        QCOMPARE(copy.getSimpleField(F::eSymbol).toString(), QStringLiteral("AAA"));
        QCOMPARE(copy.getTIField(170).toFloat(), 1.0f);

        copy.setSimpleFieldVariant(F::eLast, Variant(11.0f));
        copy.setSimpleFieldString(F::eSymbol, QStringLiteral("BBB"));
        copy.setTIField(170, Variant(2.0f));
        // Indicator 171 exists only in the copy. Adding an entry, as well as changing one, must
        // not reach the original.
        copy.setTIField(171, Variant(3.0f));
        QCOMPARE(original.getSimpleField(F::eLast).toFloat(), 10.0f);
        QCOMPARE(original.getSimpleField(F::eSymbol).toString(), QStringLiteral("AAA"));
        QCOMPARE(original.getTIField(170).toFloat(), 1.0f);
        QVERIFY(!original.getTIField(171).isValid());

        // Fresh records share their initial state; writing one leaves the other.
        ListingData a;
        ListingData b;
        a.setSimpleFieldVariant(F::eTime, Variant(5LL));
        QCOMPARE(b.getSimpleField(F::eTime).toLongLong(), 0LL);

        ListingData assigned;
        assigned = original;
        assigned.setSimpleFieldVariant(F::eLast, Variant(12.0f));
        QCOMPARE(original.getSimpleField(F::eLast).toFloat(), 10.0f);
        QCOMPARE(assigned.getSimpleField(F::eSymbol).toString(), QStringLiteral("AAA"));
    }

    void copiesHaveTheirOwnLock()
    {
        ListingData original;
        ListingData copy(original);
        ListingData assigned;
        assigned = original;
        QVERIFY(copy.getLock() != original.getLock());
        QVERIFY(assigned.getLock() != original.getLock());

        copy.lockForWrite();
        assigned.lockForWrite();
        // With both copies locked for writing, a shared lock would make this attempt fail. The try
        // form returns at once, so a failure is reported and the test doesn't hang. The read lock
        // must be released before the write attempt, which it would otherwise block.
        QVERIFY(original.getLock()->tryLockForRead());
        original.unlock();
        QVERIFY(original.getLock()->tryLockForWrite());
        original.unlock();
        copy.unlock();
        assigned.unlock();

        // Copying a locked record gives an unlocked copy.
        original.lockForWrite();
        // The copy is made while the source is held for writing, so neither the lock nor its state
        // may be carried over. If it were, the next attempt to lock the copy would fail.
        ListingData fromLocked(original);
        QVERIFY(fromLocked.getLock()->tryLockForWrite());
        fromLocked.unlock();
        original.unlock();
    }

    // Two writers (the snapshot and live paths) and several readers share
    // records; every read under the read lock must see one writer's whole
    // update, never a mix.
    void concurrentReadersAndWriters()
    {
        constexpr int records = 64;
        constexpr int writesPerWriter = 20000;
        // The table gets its full size before any thread starts and is not resized, so the
        // references the threads take stay valid.
        std::vector<ListingData> table(records);
        // Must equal the number of writer threads started below: with a higher count the readers
        // would never finish, with a lower one they could stop early.
        std::atomic<int> writersLeft{2};
        // Mismatches are counted and checked after the join, because QVERIFY inside a thread's
        // lambda would return from that lambda and not from the test.
        std::atomic<int> torn{0};
        std::atomic<long long> reads{0};

        auto writer = [&](int salt) {
            for (int i = 0; i < writesPerWriter; ++i) {
                // Since 7 and 64 have no common factor, each writer reaches all 64 records in any
                // 64 consecutive steps: from 0 it goes to 7, 14 and so on up to 63, then 6.
                ListingData &data = table[(i * 7 + salt) % records];
                // One writer uses even numbers and the other odd ones, so no value can come from
                // both. The largest is 39999, which a float holds exactly, so readers can get n
                // back from eLast.
                const int n = i * 2 + salt;
                // The lock is held to the end of the loop body, covering all five writes. Released
                // any earlier, it would let a reader see the new price with the old text.
                StoreWriteLocker locker(data.getLock());
                data.setSimpleFieldVariant(F::eLast, Variant(float(n)));
                data.setSimpleFieldVariant(F::eTrades, Variant(n));
                data.setSimpleFieldVariant(F::eTime, Variant(1700000000000LL + n));
                data.setSimpleFieldString(F::eSymbol, QString::number(n));
                data.setTIField(170, Variant(float(n)));
            }
            --writersLeft;
        };
        auto reader = [&](int start) {
            int index = start;
            // The second condition gives a reader one full turn over the 64 records even if the
            // writers are done before it starts.
            while (writersLeft.load() > 0 || index < start + records) {
                const ListingData &data = table[index++ % records];
                StoreReadLocker locker(data.getLock());
                const QVariant last = data.getSimpleField(F::eLast);
                // A null price means no writer has reached this record yet, so there is nothing to
                // compare and it isn't counted as a read.
                if (!last.isValid())
                    continue;
                const int n = int(last.toFloat());
                // Every other field is worked out again from the n found in eLast. One that
                // belongs to another update makes the record torn.
                if (data.getSimpleField(F::eTrades).toFloat() != float(n)
                    || data.getSimpleField(F::eTime).toLongLong() != 1700000000000LL + n
                    || data.getSimpleField(F::eSymbol).toString() != QString::number(n)
                    || data.getTIField(170).toFloat() != float(n)
                    || data.getSimpleFieldVariant(F::eTrades).asInt() != n)
                    ++torn;
                ++reads;
            }
        };

        std::vector<std::thread> threads;
        for (int r = 0; r < 4; ++r)
            threads.emplace_back(reader, r * 13);
        threads.emplace_back(writer, 0);
        threads.emplace_back(writer, 1);
        // Joining comes before the checks below because they read the table without locks. A
        // std::thread destroyed while still joinable would also end the program.
        for (std::thread &thread : threads)
            thread.join();

        QCOMPARE(torn.load(), 0);
        QVERIFY(reads.load() > 0);
        for (const ListingData &data : table) {
            // A record that no writer reached would give n = 0 but an empty symbol, which differs
            // from "0", so this also checks that the writers covered the whole table.
            const int n = int(data.getSimpleField(F::eLast).toFloat());
            QCOMPARE(data.getSimpleField(F::eSymbol).toString(), QString::number(n));
        }
    }
};


// Runs the slots under a QCoreApplication, with no display needed. The class carries Q_OBJECT
// inside a .cpp file, so the moc output has to be included after it.
QTEST_GUILESS_MAIN(TestListingData)
#include "tst_listingdata.moc"
