/*
 * Feeds hand-built and random byte streams to the live data parser and checks the packets, batches
 * and signals that come out. The builders at the top write frames in big-endian order; a stream
 * starts with a two-byte count of announced listings, followed by trade, quote and field-record
 * frames. Many tests call decode() on the test thread through Decoder, which keeps what is
 * emitted, while some run the parser on a thread of its own with addData() and finish(). The
 * random streams are checked against referenceDecode(), a plain second decoder, with both results
 * turned into text by describePacket(). A parser needs its translation map before record frames
 * arrive, as codes without an entry give no value.
 */
#include <QtTest>

#include <fieldinfo.h>
#include <livedataparser.h>
#include <runnable.h>
#include <timezone.h>

#include <QRandomGenerator>
#include <QSet>

#include <cstring>

using F = SimpleListingFieldEnum;

namespace {

// Builds raw bytes from ints so that tests can write 0xFF without casts. Each value is cut to its
// low 8 bits, and zero bytes are kept like any other.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(quint8(v)));
    return out;
}

QByteArray be16(quint16 v)
{
    return bytes({v >> 8, v & 0xFF});
}

QByteArray be32(quint32 v)
{
    // The casts are required: a braced list does not accept a quint32 where an int is wanted,
    // since that would narrow it.
    return bytes({int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)});
}

QByteArray beFloat(float f)
{
    quint32 bits;
    // Copies the bit pattern, not the number: 10.0f becomes 0x41200000 and goes out as 41 20 00
    // 00.
    std::memcpy(&bits, &f, 4);
    return be32(bits);
}

// A two-byte code, a one-byte value length, then the value. The length has to fit in that byte, so
// a value may have at most 255 bytes; 300 would be written as 44.
QByteArray record(int code, const QByteArray &value)
{
    return be16(quint16(code)) + char(quint8(value.size())) + value;
}

// The length field counts the listing number and the records, but not the type byte or itself: one
// 7-byte record gives 4 + 7 = 11. The body must stay below 65536 bytes to fit. Types other than 1
// and 2 share this layout.
QByteArray fieldFrame(qint32 id, const QByteArray &records, int type = 3)
{
    const QByteArray body = be32(quint32(id)) + records;
    return char(type) + be16(quint16(body.size())) + body;
}

// A fixed 17 bytes, so no length is written. The time is in milliseconds since midnight: 34200000
// is 9:30.
QByteArray tradeFrame(qint32 id, float price, qint32 size, qint32 time)
{
    return char(1) + be32(quint32(id)) + beFloat(price) + be32(quint32(size)) + be32(quint32(time));
}

// A fixed 13 bytes: the type, the listing and two prices.
QByteArray quoteFrame(qint32 id, float bid, float ask)
{
    return char(2) + be32(quint32(id)) + beFloat(bid) + beFloat(ask);
}

// A record frame for listing -1 with no records. It moves the decoder from the previous day to
// today and adds one to the initial-data count.
QByteArray dayMarker()
{
    return fieldFrame(-1, {});
}

// A packet as text, to compare decoders by: its listing, type, day, whether
// it was marked a subscribed trade, and each value (by field, in field
// order) with its type and exact bits, so that any float compares.
QString describeValue(const QVariant &value)
{
    // The letter in front keeps equal numbers of different types apart: an int 5 is "i5", a 64-bit
    // 5 is "l5".
    switch (value.userType()) {
    case QMetaType::Float: {
        const float f = value.toFloat();
        quint32 bits;
        std::memcpy(&bits, &f, 4);
        // Hex digits of the bits, so 1.5f reads "f3fc00000". A NaN then equals itself, and 0 and
        // -0 differ, which comparing the floats would not give.
        return QStringLiteral("f%1").arg(bits, 8, 16, QLatin1Char('0'));
    }
    case QMetaType::Int:
        return QStringLiteral("i%1").arg(value.toInt());
    case QMetaType::LongLong:
        return QStringLiteral("l%1").arg(value.toLongLong());
    case QMetaType::QString:
        return QStringLiteral("s'%1'").arg(value.toString());
    default:
        return value.isValid() ? QStringLiteral("?%1").arg(value.userType()) : QStringLiteral("invalid");
    }
}

QString describePacket(qint32 id, qint32 type, qint32 day, bool subscribedTrade, const QMap<int, QVariant> &values)
{
    // The map below is walked in key order, so the order in which a decoder stored its values does
    // not show in the text. A quote for listing 42 begins "42 t2 d0".
    QStringList parts{QStringLiteral("%1 t%2 d%3%4").arg(id).arg(type).arg(day).arg(subscribedTrade ? " sub" : "")};
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        parts << QStringLiteral("%1=%2").arg(it.key()).arg(describeValue(it.value()));
    return parts.join(QLatin1Char(' '));
}

// What a decoder emitted, described packet by packet as each batch arrives;
// the batch is let go at once, so the decoder refills it for the next one.
struct Transcript
{
    QStringList packets;
    // Where the initial-data signal came: the number of packets before it.
    QList<int> completions;
    // Addresses kept for counting only. The batches have been let go by then, so these pointers
    // must not be followed.
    QSet<const DataPacketBatch *> batchesSeen;

    // The lambdas hold this object's address, so it must not be moved and must outlive the
    // deliveries. With a context on the test thread, signals from a parser on another thread are
    // queued and the lists are touched by one thread only.
    void connectTo(LiveDataParser *parser, QObject *context)
    {
        QObject::connect(parser, &LiveDataParser::initialDataReceived, context,
                         [this] { completions << packets.size(); });
        QObject::connect(parser, &LiveDataParser::packetsDecoded, context, [this](DataPacketBatchPtr batch) {
            batchesSeen.insert(batch.data());
            // Subscribed trades are references to packets inside the same batch, so the address is
            // enough to tell whether a packet is one of them.
            QSet<const DataPacket *> subscribed;
            for (int i = 0; i < batch->subscribedTradeCount(); ++i)
                subscribed.insert(&batch->subscribedTrade(i));
            for (const DataPacket &p : *batch) {
                QMap<int, QVariant> values;
                for (const PacketValue &v : p.values) {
                    // The map would silently replace a repeated field, so a duplicate has to be
                    // caught before the insert. A failure here leaves just the lambda, but the
                    // test is marked as failed.
                    QVERIFY2(!values.contains(v.field), "a field twice in one packet");
                    values.insert(v.field, p.values.toVariant(v));
                }
                packets << describePacket(p.listingId.toInt(), p.type, p.day, subscribed.contains(&p), values);
            }
            batch.reset();
        });
    }
};

// The frames decoded one by one as the wire format describes them, straight
// from the bytes: what every decoder must give, however it is built and
// however the stream was cut.
Transcript referenceDecode(const QByteArray &stream, const QHash<int, FieldInfo> &map, const QSet<qint32> &subscribed,
                           bool previousDay)
{
    Transcript out;
    // Unsigned bytes are needed: with a signed char, 0x80 and above would fill the upper bits of
    // the shifted sums with ones.
    const auto *b = reinterpret_cast<const uchar *>(stream.constData());
    const int size = stream.size();
    auto u32 = [](const uchar *p) { return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3]; };
    // Until both bytes of the announced count are there, nothing can be decoded.
    if (size < 2)
        return out;
    const int announced = (b[0] << 8) | b[1];
    qint64 initialCount = 0;
    bool complete = false;
    // 1 stands for the previous day and 0 for today; the first day marker sets it to 0 for good.
    int day = previousDay ? 1 : 0;
    int offset = 2;
    while (offset < size) {
        const auto type = qint8(b[offset]);
        int header = 1;
        int length = 0;
        if (type == 1) {
            length = 16;
        } else if (type == 2) {
            length = 12;
        } else {
            // The length itself may be cut off. Without all three header bytes it must not be
            // read.
            if (size - offset < 3)
                break;
            header = 3;
            length = (b[offset + 1] << 8) | b[offset + 2];
        }
        // A frame cut short ends the decode: a trade with 16 of its 17 bytes present gives no
        // packet.
        if (size - offset < header + length)
            break;
        const uchar *body = b + offset + header;
        // Moved on before the body is looked at, so that each continue below lands on the next
        // frame.
        offset += header + length;
        // A read that does not fit in the frame reads as 0.
        auto fits = [length](int at, int width) { return at >= 0 && at + width <= length; };
        // A body too short for a listing number reads as 0, which makes an empty frame of any
        // record type a keep-alive.
        const qint32 id = fits(0, 4) ? qint32(u32(body)) : 0;
        if (id == 0)
            continue;
        if (id == -1) {
            // The marker counts but does not compare. With 2 announced, one record frame and a
            // marker bring the count to 2 without completing; the next record frame makes it 3 and
            // completes.
            ++initialCount;
            day = 0;
            continue;
        }
        QMap<int, QVariant> values;
        bool subscribedTrade = false;
        // Trades and quotes stay at 0 even while the previous day is being received; only record
        // frames take over the current day.
        int packetDay = 0;
        if (type == 1) {
            float price;
            const quint32 priceBits = u32(body + 4);
            std::memcpy(&price, &priceBits, 4);
            values.insert(F::eLast, price);
            values.insert(F::eTradeSize, qint32(u32(body + 8)));
            // The wire gives milliseconds into the day, and midnight's timestamp turns them into
            // an absolute time in 64 bits.
            values.insert(F::eTime, qlonglong(qint32(u32(body + 12)) + TimeZone::getMidnightTimestamp()));
            subscribedTrade = subscribed.contains(id);
        } else if (type == 2) {
            float bid;
            float ask;
            const quint32 bidBits = u32(body + 4);
            const quint32 askBits = u32(body + 8);
            std::memcpy(&bid, &bidBits, 4);
            std::memcpy(&ask, &askBits, 4);
            values.insert(F::eBid, bid);
            values.insert(F::eAsk, ask);
        } else {
            // Records begin after the four-byte listing number. Even a record with an empty value
            // moves on by 3 bytes, so the loop comes to an end on any input.
            for (int record = 4; length >= 5 && record < length;) {
                // A code cut by the frame's end reads as 0 and is looked up like any other. In a
                // 5-byte body the record at 4 has just one byte left, so it becomes code 0 with
                // width 0, and a map with an entry for 0 still gets a value.
                const int code = fits(record, 2) ? (body[record] << 8) | body[record + 1] : 0;
                const int width = fits(record + 2, 1) ? body[record + 2] : 0;
                const int value = record + 3;
                // The step to the next record uses the stated width and is taken before the
                // lookup, so an unknown code is passed over without losing the place.
                record = value + width;
                if (!map.contains(code))
                    continue;
                const FieldInfo info = map.value(code);
                switch (info.type) {
                case FieldInfo::Text: {
                    QByteArray text;
                    // Text ends at whichever comes first: the stated width, the frame's end or a
                    // zero byte.
                    for (int i = value; i < value + width && i < length && body[i] != 0; ++i)
                        text += char(body[i]);
                    values.insert(info.field, QString::fromLatin1(text));
                    break;
                }
                case FieldInfo::Float: {
                    // Four bytes are read whatever the width says, as long as they lie within the
                    // frame. A width of 6 uses the first four; a width of 1 reads on into the
                    // bytes after it.
                    const quint32 bits = fits(value, 4) ? u32(body + value) : 0;
                    float f;
                    std::memcpy(&f, &bits, 4);
                    values.insert(info.field, f);
                    break;
                }
                case FieldInfo::Int:
                    values.insert(info.field, fits(value, 4) ? qint32(u32(body + value)) : 0);
                    break;
                case FieldInfo::Long:
                    values.insert(info.field,
                                  fits(value, 8) ? qlonglong((quint64(u32(body + value)) << 32) | u32(body + value + 4))
                                                 : qlonglong(0));
                    break;
                case FieldInfo::Byte:
                    values.insert(info.field, fits(value, 1) ? int(body[value]) : 0);
                    break;
                default:
                    // The field is still stored, with an invalid value, so it shows up in the
                    // packet's text instead of being missing.
                    values.insert(info.field, QVariant());
                    break;
                }
            }
            packetDay = day;
            // The test is >= because day markers can carry the count past the announced number.
            // After completion the left side stops the evaluation, so the count no longer grows.
            if (!complete && ++initialCount >= announced) {
                complete = true;
                // Noted before the packet is added, since the signal has to come before the packet
                // that completes the data.
                out.completions << out.packets.size();
            }
        }
        out.packets << describePacket(id, type, packetDay, subscribedTrade, values);
    }
    return out;
}

// A random stream: the header, then the live mix (mostly trades and quotes)
// with field-record frames of every kind of value, records cut by their
// frame's end, unknown codes, keep-alives and day markers in between.
QByteArray randomStream(QRandomGenerator &random, int frames, int announced, const QList<qint32> &listings,
                        int mostRecords = 8)
{
    // The listings must not be empty, as the lambda below draws an index from their number. The
    // most records a frame can get is mostRecords - 1, each of at most 12 bytes: with 400 that is
    // 4788 bytes, well within the two-byte length.
    QByteArray stream = be16(quint16(announced));
    auto listing = [&] { return listings.at(int(random.bounded(listings.size()))); };
    auto price = [&] { return float(random.bounded(100000)) / 64.0f; };
    for (int i = 0; i < frames; ++i) {
        // Of 100 draws, about 45 give trades, 40 quotes, 3 keep-alives, 1 a day marker and 11
        // record frames.
        const int pick = int(random.bounded(100));
        if (pick < 45) {
            // Function arguments may be evaluated in any order, so one seed can give different
            // bytes on different compilers. The tests do not mind, as they decode the same stream
            // with the reference.
            stream += tradeFrame(listing(), price(), qint32(random.generate()), qint32(random.bounded(86400000)));
        } else if (pick < 85) {
            stream += quoteFrame(listing(), price(), price());
        } else if (pick < 88) {
            // A keep-alive, as any type of frame.
            const int type = int(random.bounded(3)) + 1;
            stream += type == 1 ? tradeFrame(0, 1, 2, 3) : type == 2 ? quoteFrame(0, 1, 2) : fieldFrame(0, {});
        } else if (pick < 89) {
            stream += dayMarker();
        } else {
            QByteArray records;
            const int count = int(random.bounded(mostRecords));
            for (int r = 0; r < count; ++r) {
                const int code = int(random.bounded(12));
                QByteArray value;
                // Widths of 0 to 9 cover values that are too short, exact and too long for the
                // 4-byte and 8-byte kinds.
                const int width = int(random.bounded(10));
                // About a quarter of the bytes are forced to zero, so that text values often end
                // before their stated width.
                for (int k = 0; k < width; ++k)
                    value += char(random.bounded(4) == 0 ? 0 : int(random.bounded(256)));
                records += record(code, value);
            }
            // Now and then the last record runs past the frame's end.
            if (random.bounded(4) == 0 && !records.isEmpty())
                records.chop(int(random.bounded(records.size() < 3 ? records.size() : 3)) + 1);
            stream += fieldFrame(listing(), records, 3 + int(random.bounded(3)));
        }
    }
    return stream;
}

// Codes of every kind of value, two codes for one field (the later record
// wins) and a kind nobody knows; codes 10 and 11 are unknown.
QHash<int, FieldInfo> mixedKindsMap()
{
    // Codes 5 and 7 both fill eBid but as different kinds, so the later record changes the type of
    // the value as well as its bits.
    return {
        {0, FieldInfo(F::eVolume, FieldInfo::Long)},     {1, FieldInfo(F::eLast, FieldInfo::Float)},
        {2, FieldInfo(F::eTradeSize, FieldInfo::Int)},   {3, FieldInfo(F::eSymbol, FieldInfo::Text)},
        {4, FieldInfo(F::eTrades, FieldInfo::Byte)},     {5, FieldInfo(F::eBid, FieldInfo::Float)},
        {6, FieldInfo(F::eSector, FieldInfo::Text)},     {7, FieldInfo(F::eBid, FieldInfo::Int)},
        {8, FieldInfo(F::eHigh, 9)},                     {9, FieldInfo(F::eTime, FieldInfo::Long)},
    };
}

// Runs a decoder synchronously on the test thread and keeps what it emits
// (holding the batches keeps their packets valid).
struct Decoder
{
    // The 7 comes back as the argument of initialDataReceived, where dayMarkerNeverCompletes()
    // looks for it.
    LiveDataParser parser{nullptr, 7};
    QSignalSpy sizes{&parser, &LiveDataParser::initialDataSize};
    QSignalSpy completed{&parser, &LiveDataParser::initialDataReceived};
    // This spy stores every batch pointer. That keeps the packets pointed to below valid, and it
    // also keeps the parser from refilling any batch during the test.
    QSignalSpy batches{&parser, &LiveDataParser::packetsDecoded};
    QList<const DataPacket *> packets;
    // The trades marked as subscribed, as the data layer announces them.
    QList<const DataPacket *> trades;

    Decoder()
    {
        // The default map; a test that needs other codes sets its own before feeding records.
        parser.setQMFieldTodayTranslationMap(FieldInfo::levelOneTranslationMap());
        // Without a context object the lambda runs at once, inside decode(), so the lists are
        // complete when feed() returns. It holds this object's address, so a Decoder must stay
        // where it was made.
        QObject::connect(&parser, &LiveDataParser::packetsDecoded, [this](const DataPacketBatchPtr &batch) {
            QVERIFY(batch && !batch->isEmpty());
            for (const DataPacket &p : *batch)
                packets << &p;
            for (int i = 0; i < batch->subscribedTradeCount(); ++i)
                trades << &batch->subscribedTrade(i);
        });
    }

    // Returns the number of bytes used up. What is left belongs to an unfinished frame and has to
    // be passed again together with the bytes that follow.
    int feed(const QByteArray &data) { return parser.decode(data.constData(), data.size()); }
    const DataPacket &packet(int i) const { return *packets.at(i); }
    DataPacketBatchPtr batch(int i) const { return batches.at(i).at(0).value<DataPacketBatchPtr>(); }
};

} // namespace

class TestLiveDataParser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The spies store signal arguments as QVariant and queued connections copy them, and both
        // need the types registered before any signal is connected.
        qRegisterMetaType<DataPacketBatchPtr>("DataPacketBatchPtr");
        qRegisterMetaType<ListingId>("ListingId");
        TimeZone::init();
    }

    void exampleFieldRecordFrame()
    {
        Decoder d;
        // Type 3, body length 0x000B = 11, listing 0x2A = 42, code 0x000C = 12, value length 4,
        // and 0x41200000, which is 10.0f.
        const QByteArray frame = bytes({0x03, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x2A, 0x00, 0x0C, 0x04, 0x41, 0x20, 0x00, 0x00});
        QCOMPARE(d.feed(be16(5) + frame), 2 + 14);
        QCOMPARE(d.packets.size(), 1);
        const DataPacket &p = d.packet(0);
        QCOMPARE(p.listingId, ListingId(42));
        QCOMPARE(p.type, 3);
        QCOMPARE(p.values.size(), 1);
        QCOMPARE(p.values.value(F::eBid).userType(), int(QMetaType::Float));
        QCOMPARE(p.values.value(F::eBid).toFloat(), 10.0f);
    }

    void exampleTradeFrame()
    {
        Decoder d;
        // Subscribed before the trade is fed, because the mark is made while decoding.
        d.parser.subscribeForListing(ListingId(42), true);
        const QByteArray frame = bytes({0x01, 0x00, 0x00, 0x00, 0x2A, 0x3F, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00,
                                        0x64, 0x02, 0x09, 0xD9, 0xC0});
        // Ties the builder to bytes written by hand, so that the other tests can use tradeFrame()
        // in their place. The last four, 0x0209D9C0, are 34200000 ms, or 9:30.
        QCOMPARE(frame, tradeFrame(42, 1.5f, 100, 34200000));
        QCOMPARE(d.feed(be16(0) + frame), 19);
        QCOMPARE(d.packets.size(), 1);
        const DataPacket &p = d.packet(0);
        QCOMPARE(p.type, 1);
        QCOMPARE(p.values.value(F::eLast).toFloat(), 1.5f);
        QCOMPARE(p.values.value(F::eTradeSize).toInt(), 100);
        const qint64 nineThirty = TimeZone::getMidnightTimestamp() + 34200000;
        QCOMPARE(p.values.value(F::eTime).toLongLong(), nineThirty);
        QCOMPARE(d.trades.size(), 1);
        // The same address, not just equal contents: the marked trade is the packet within the
        // batch.
        QCOMPARE(d.trades.at(0), &p);
    }

    void quoteFrameValues()
    {
        Decoder d;
        d.feed(be16(0) + quoteFrame(9, 10.25f, 10.5f));
        QCOMPARE(d.packets.size(), 1);
        QCOMPARE(d.packet(0).type, 2);
        QCOMPARE(d.packet(0).values.value(F::eBid).toFloat(), 10.25f);
        QCOMPARE(d.packet(0).values.value(F::eAsk).toFloat(), 10.5f);
        QCOMPARE(d.packet(0).day, 0);
    }

    void dayMarkerNeverCompletes()
    {
        Decoder d;
        d.parser.setReceivePreviousDayData(true);
        // Two listings are announced. The record frame makes the count 1 and the marker 2, yet the
        // data is not complete.
        d.feed(be16(2) + fieldFrame(1, {}) + dayMarker());
        QCOMPARE(d.sizes.size(), 1);
        QCOMPARE(d.sizes.at(0).at(1).toInt(), 2);
        QCOMPARE(d.parser.getInitialDataListingsReceived(), 2);
        QCOMPARE(d.completed.size(), 0); // a day marker never checks the count
        QCOMPARE(d.packets.size(), 1);
        QCOMPARE(d.packet(0).day, 1); // filed under the previous day
        d.feed(fieldFrame(2, {}));
        QCOMPARE(d.completed.size(), 1);
        QCOMPARE(d.completed.at(0).at(0).toInt(), 7);
        QCOMPARE(d.packets.size(), 2);
        QCOMPARE(d.packet(1).day, 0); // the marker switched to today
        d.feed(fieldFrame(3, {}));
        QCOMPARE(d.completed.size(), 1); // once
        // Frame 1, the marker and frame 2 make 3. Frame 3 came after completion and is no longer
        // counted.
        QCOMPARE(d.parser.getInitialDataListingsReceived(), 3);
    }

    void zeroCountCompletesOnFirstRecordFrame()
    {
        Decoder d;
        // An announced count of 0 does not complete by itself; it takes a record frame, for which
        // 1 >= 0 holds.
        d.feed(be16(0) + tradeFrame(5, 1, 1, 0) + quoteFrame(5, 1, 2));
        QCOMPARE(d.completed.size(), 0); // trades and quotes never count
        d.feed(fieldFrame(5, record(12, beFloat(1))));
        QCOMPARE(d.completed.size(), 1);
    }

    void completionSignalPrecedesItsPacket()
    {
        Decoder d;
        QStringList order;
        connect(&d.parser, &LiveDataParser::initialDataReceived, this, [&order] { order << "complete"; });
        connect(&d.parser, &LiveDataParser::packetsDecoded, this, [&order](const DataPacketBatchPtr &batch) {
            order << QStringLiteral("batch of %1").arg(batch->size());
        });
        // Listing 4 is the first of two and leaves before the signal. Listing 5 completes the data
        // and follows the signal alone, and the trade and the quote share the next batch.
        d.feed(be16(2) + fieldFrame(4, {}) + fieldFrame(5, {}) + tradeFrame(5, 1, 1, 0) + quoteFrame(5, 1, 2));
        // The completing packet travels in a batch of its own, so whoever
        // switches routes on the signal sends it the initial way and the rest
        // live.
        QCOMPARE(order, QStringList({"batch of 1", "complete", "batch of 1", "batch of 2"}));
        QCOMPARE(d.packet(1).listingId, ListingId(5));
        QCOMPARE(d.packet(2).type, 1);
    }

    void keepAliveCountsOnly_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("trade") << tradeFrame(0, 1, 1, 1);
        QTest::newRow("quote") << quoteFrame(0, 1, 2);
        QTest::newRow("records") << fieldFrame(0, record(12, beFloat(1)));
        // Type 7 with length 0: there is no room for a listing number, so it reads as 0 like the
        // others.
        QTest::newRow("empty body") << bytes({0x07, 0x00, 0x00});
    }

    void keepAliveCountsOnly()
    {
        QFETCH(QByteArray, frame);
        Decoder d;
        // Listing 0 is subscribed on purpose: even then a trade frame for it must give neither a
        // packet nor a marked trade.
        d.parser.subscribeForListing(ListingId(0), true);
        d.feed(be16(3) + frame);
        QCOMPARE(d.parser.getNumPacketsReceived(), 1);
        QCOMPARE(d.parser.getInitialDataListingsReceived(), 0);
        QCOMPARE(d.packets.size(), 0);
        QCOMPARE(d.trades.size(), 0);
    }

    void unsubscribedTradeHasNoTradeSignal()
    {
        Decoder d;
        d.parser.subscribeForListing(ListingId(11), true);
        d.parser.subscribeForListing(ListingId(11), false);
        d.parser.subscribeForListing(ListingId(12), true);
        // Listing 11 was subscribed and withdrawn again, listing 12 is still subscribed; both
        // trades give packets, but one mark.
        d.feed(be16(0) + tradeFrame(11, 2, 3, 4) + tradeFrame(12, 2, 3, 4));
        QCOMPARE(d.packets.size(), 2);
        QCOMPARE(d.trades.size(), 1);
        QCOMPARE(d.trades.at(0)->listingId, ListingId(12));
    }

    // The decoder keeps its own copy of the subscribed listings: a change
    // made between two reads of the stream holds from the next trade on.
    void subscriptionChangedMidStreamHoldsForLaterTrades()
    {
        Decoder d;
        d.feed(be16(0) + tradeFrame(11, 2, 3, 4));
        d.parser.subscribeForListing(ListingId(11), true);
        d.feed(tradeFrame(11, 2, 3, 5) + tradeFrame(12, 2, 3, 5));
        d.parser.subscribeForListing(ListingId(12), true);
        d.parser.subscribeForListing(ListingId(11), false);
        d.feed(tradeFrame(11, 2, 3, 6) + tradeFrame(12, 2, 3, 6));
        d.parser.subscribeForListing(ListingId(12), false);
        d.feed(tradeFrame(12, 2, 3, 7));
        // Packets 0 to 5 are for listings 11, 11, 12, 11, 12 and 12. Listing 11 is subscribed just
        // for packet 1 and listing 12 just for packet 4.
        QCOMPARE(d.packets.size(), 6);
        QCOMPARE(d.trades.size(), 2);
        QCOMPARE(d.trades.at(0), d.packets.at(1));
        QCOMPARE(d.trades.at(1), d.packets.at(4));
    }

    void recordKinds_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("field");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("text") << 3 << QByteArray("ABCD") << int(F::eSymbol) << QVariant(QStringLiteral("ABCD"));
        // The length 9 is given because the text holds a zero byte, at which the constructor would
        // otherwise stop.
        QTest::newRow("text cut at zero") << 4 << QByteArray("Acme\0Corp", 9) << int(F::eCompanyName) << QVariant(QStringLiteral("Acme"));
        QTest::newRow("latin-1 text") << 94 << QByteArray("Caf\xe9") << int(F::eIndustry) << QVariant(QStringLiteral("Caf\u00e9"));
        QTest::newRow("float") << 14 << beFloat(-2.5f) << int(F::eLast) << QVariant(-2.5f);
        // The bits of -7 travel as the unsigned 0xFFFFFFF9 and have to be read back as a signed
        // number.
        QTest::newRow("int") << 16 << be32(quint32(-7)) << int(F::eTrades) << QVariant(-7);
        // High word first: 1 * 2^32 + 2 = 0x100000002. Swapped words would give 0x200000001.
        QTest::newRow("int64") << 15 << (be32(1) + be32(2)) << int(F::eVolume) << QVariant(qint64(0x100000002LL));
        // A byte is unsigned, so 0xFF is 255 and not -1.
        QTest::newRow("byte") << 96 << bytes({0xFF}) << int(F::eHalted) << QVariant(255);
        // The value length only moves the walk on: a 4-byte kind reads 4 bytes.
        QTest::newRow("float with long W") << 12 << (beFloat(3.0f) + QByteArray("xx")) << int(F::eBid) << QVariant(3.0f);
    }

    void recordKinds()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, value);
        QFETCH(int, field);
        QFETCH(QVariant, expected);
        Decoder d;
        // The second record can only be found if the first was stepped over by exactly its stated
        // length.
        d.feed(be16(9) + fieldFrame(77, record(code, value) + record(76, be32(5))));
        QCOMPARE(d.packets.size(), 1);
        const QVariant got = d.packet(0).values.value(F::Type(field));
        // The type is compared on its own because QVariant's == converts between number types and
        // would accept an int where a 64-bit value is expected.
        QCOMPARE(got.userType(), expected.userType());
        QCOMPARE(got, expected);
        QCOMPARE(d.packet(0).values.value(F::eNewsCount).toInt(), 5); // the walk went on correctly
    }

    void unknownCodesStillCount()
    {
        Decoder d;
        // None of the three codes has an entry in the map. The frame still gives a packet, without
        // values, and still counts as the one announced listing.
        d.feed(be16(1) + fieldFrame(3, record(90, be32(1)) + record(500, be32(1)) + record(0, {})));
        QCOMPARE(d.packets.size(), 1);
        QVERIFY(d.packet(0).values.isEmpty());
        QCOMPARE(d.completed.size(), 1);
    }

    void unknownKindStoresInvalid()
    {
        Decoder d;
        QHash<int, FieldInfo> map;
        map.insert(12, FieldInfo(F::eBid, 9));
        // Takes the place of the map set by the Decoder's constructor.
        d.parser.setQMFieldTodayTranslationMap(map);
        d.feed(be16(9) + fieldFrame(3, record(12, be32(1))));
        // The field is present with an invalid value, which a reader can tell from a field that
        // was not sent.
        QVERIFY(d.packet(0).values.contains(F::eBid));
        QVERIFY(!d.packet(0).values.value(F::eBid).isValid());
    }

    void laterRecordWins()
    {
        Decoder d;
        d.feed(be16(9) + fieldFrame(3, record(14, beFloat(1)) + record(14, beFloat(2))));
        QCOMPARE(d.packet(0).values.value(F::eLast).toFloat(), 2.0f);
    }

    void recordPastFrameEndReadsZero()
    {
        // The record claims 4 value bytes but the frame ends after 2: the
        // value must not be taken from the next frame's bytes.
        Decoder d;
        // Five bytes in all. fieldFrame() writes the true body length of 9, so only the record's
        // own length is wrong.
        const QByteArray shortRecord = be16(14) + char(4) + bytes({0x41, 0x20});
        d.feed(be16(9) + fieldFrame(3, shortRecord) + quoteFrame(4, 1, 2));
        QCOMPARE(d.packets.size(), 2);
        QCOMPARE(d.packet(0).values.value(F::eLast).toFloat(), 0.0f);
        // The next frame is found by the length of the frame and not by that of the record, so the
        // quote is still decoded.
        QCOMPARE(d.packet(1).listingId, ListingId(4));
    }

    void partialFrameWaitsForItsBytes()
    {
        Decoder d;
        const QByteArray all = be16(9) + tradeFrame(5, 1, 2, 3);
        // Ten bytes hold the count and 8 of the trade's 17. The count is used up, the cut frame is
        // not.
        QCOMPARE(d.feed(all.left(10)), 2); // only the header is consumed
        QCOMPARE(d.packets.size(), 0);
        // Passes everything after the consumed count again, not just the new bytes: the unfinished
        // frame has to be seen from its start.
        QCOMPARE(d.feed(all.mid(2)), 17);
        QCOMPARE(d.packets.size(), 1);
    }

    // Through the decoder's own thread: the same stream cut at every byte
    // and in one piece gives the same packets.
    void splitAndCoalescedOnItsThread_data()
    {
        QTest::addColumn<int>("chunk");
        QTest::newRow("every byte") << 1;
        QTest::newRow("3 bytes") << 3;
        // Larger than the stream, so mid() returns the whole of it in one go.
        QTest::newRow("one piece") << (1 << 20);
    }

    void splitAndCoalescedOnItsThread()
    {
        QFETCH(int, chunk);
        // Six frames, four packets. The count goes 1, 2 for the marker, then 3 at the second
        // record frame, which completes the data. Marker and keep-alive add to the frames received
        // but give no packet.
        const QByteArray stream = be16(3) + fieldFrame(1, record(3, "AB") + record(14, beFloat(4)))
            + dayMarker() + fieldFrame(1, record(14, beFloat(5))) + tradeFrame(1, 6, 7, 8) + quoteFrame(1, 5, 6)
            + fieldFrame(0, {});
        // Made with new and not deleted here: the parser goes away by itself once its run has
        // ended, which the QPointer shows at the end.
        auto *parser = new LiveDataParser(nullptr, 1);
        parser->setQMFieldTodayTranslationMap(FieldInfo::levelOneTranslationMap());
        parser->setReceivePreviousDayData(true);
        QPointer<LiveDataParser> guard(parser);
        // Holds on to the batches, since received points into them.
        QList<DataPacketBatchPtr> batches;
        QList<const DataPacket *> received;
        int completions = 0;
        connect(parser, &LiveDataParser::packetsDecoded, this,
                [&batches, &received](const DataPacketBatchPtr &batch) {
                    batches << batch;
                    for (const DataPacket &p : *batch)
                        received << &p;
                });
        connect(parser, &LiveDataParser::initialDataReceived, this, [&completions] { ++completions; });
        // Started last, so that the map, the day setting and the connections are in place before
        // the first bytes are decoded.
        RunnableHelper::run(parser);
        const int step = chunk;
        for (int at = 0; at < stream.size(); at += step)
            parser->addData(stream.mid(at, step));
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 4, 10000);
        QCOMPARE(completions, 1);
        QCOMPARE(received.at(0)->day, 1);
        QCOMPARE(received.at(0)->values.value(F::eSymbol).toString(), QStringLiteral("AB"));
        QCOMPARE(received.at(1)->day, 0);
        QCOMPARE(received.at(1)->values.value(F::eLast).toFloat(), 5.0f);
        QCOMPARE(received.at(2)->type, 1);
        QCOMPARE(received.at(3)->type, 2);
        // The keep-alive at the end emits nothing, so the count is the one sign that it was read,
        // and it has to be waited for.
        QTRY_COMPARE(parser->getNumPacketsReceived(), qint64(6));
        parser->finish();
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 10000);
    }

    // A long read leaves in bounded batches, each in stream order.
    void longReadIsSplitIntoBoundedBatches()
    {
        Decoder d;
        // Two full batches and 5 packets over, which gives three batches.
        constexpr int count = 2 * LiveDataParser::MaxBatchSize + 5;
        QByteArray stream = be16(0);
        // Numbers start at 1, as listing 0 would be a keep-alive and give no packet.
        for (int i = 0; i < count; ++i)
            stream += quoteFrame(i + 1, 1, 2);
        QCOMPARE(d.feed(stream), stream.size());
        QCOMPARE(d.batches.size(), 3);
        QCOMPARE(d.batch(0)->size(), int(LiveDataParser::MaxBatchSize));
        QCOMPARE(d.batch(2)->size(), 5);
        QCOMPARE(d.packets.size(), count);
        for (int i = 0; i < count; ++i)
            QCOMPARE(d.packet(i).listingId, ListingId(i + 1));
    }

    // Field records leave in batches of a bounded number of values too: an
    // initial-data burst must not gather into one huge batch.
    void recordBatchesAreBoundedByValues()
    {
        Decoder d;
        QByteArray records;
        // Codes 27 to 75 make 49 values in a frame. Each value equals its code, so a mixed-up
        // field would show.
        for (int code = 27; code <= 75; ++code)
            records += record(code, beFloat(float(code)));
        constexpr int frames = 1000;
        QByteArray stream = be16(frames);
        for (int i = 0; i < frames; ++i)
            stream += fieldFrame(i + 1, records);
        QCOMPARE(d.feed(stream), stream.size());
        QCOMPARE(d.packets.size(), frames);
        QVERIFY(d.batches.size() > 1);
        // A frame's values stay in one batch, so a batch just below the limit can still take one
        // more frame of 49 and end a little above it.
        for (int i = 0; i < d.batches.size(); ++i)
            QVERIFY(d.batch(i)->valueCount() < LiveDataParser::MaxBatchValues + 49);
        QCOMPARE(d.packet(frames - 1).values.size(), 49);
        QCOMPARE(d.packet(frames - 1).values.value(F::e52WeekHigh).toFloat(), 32.0f);
    }

    // A batch comes back to the decoder only when its last holder lets go:
    // one still held (by a processor behind on its queue) is never refilled,
    // while one let go is refilled by the next read instead of a new one.
    void heldBatchesAreNeverRefilled()
    {
        // No Decoder here: its spy would hold every batch, and none could come back to be
        // refilled.
        LiveDataParser parser(nullptr, 1);
        parser.setQMFieldTodayTranslationMap(FieldInfo::levelOneTranslationMap());
        DataPacketBatchPtr last;
        connect(&parser, &LiveDataParser::packetsDecoded, this, [&last](const DataPacketBatchPtr &batch) {
            last = batch;
        });
        const QByteArray header = be16(0);
        // The count is fed on its own, so that each later call consists of whole frames and must
        // consume all of its bytes.
        parser.decode(header.constData(), header.size());
        auto decode = [&parser](const QByteArray &frames) {
            QCOMPARE(parser.decode(frames.constData(), frames.size()), frames.size());
        };

        decode(quoteFrame(1, 10, 11) + quoteFrame(2, 20, 21));
        // Moving leaves last empty, so held is the one handle the test has on the first batch.
        const DataPacketBatchPtr held = std::move(last);
        QVERIFY(held);
        decode(quoteFrame(3, 30, 31));
        const DataPacketBatch *reused = last.data();
        QVERIFY(reused != held.data());
        for (int round = 0; round < 5; ++round) {
            // Has to come before the decode: a batch that last still held could not be refilled,
            // and the parser would need another one.
            last.reset();
            decode(tradeFrame(4 + round, 40, 41, 42) + quoteFrame(5, 50, 51));
            QCOMPARE(last.data(), reused);
            QCOMPARE(last->size(), 2);
            QCOMPARE(last->at(0).listingId, ListingId(4 + round));
        }
        // What the holder has is what was decoded into it.
        QCOMPARE(held->size(), 2);
        QCOMPARE(held->at(0).listingId, ListingId(1));
        QCOMPARE(held->at(0).values.value(F::eBid).toFloat(), 10.0f);
        QCOMPARE(held->at(1).listingId, ListingId(2));
        QCOMPARE(held->at(1).values.value(F::eAsk).toFloat(), 21.0f);
    }

    // Random streams, read whole, cut at random places (the decoder given
    // what is left over plus the next read, as its loop does) and fed to
    // its thread in random reads, all give the packets the frame-by-frame
    // decode gives. The batches are let go as they arrive, so every batch
    // after the first few is a refilled one, and packets cross the reads.
    void randomStreamsMatchTheFrameDecodeWhateverTheReads_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("announced");
        QTest::addColumn<int>("longestRead");
        QTest::addColumn<bool>("previousDay");
        QTest::addColumn<int>("mostRecords");
        QTest::newRow("short reads") << 1u << 3000 << 40 << 64 << false << 8;
        QTest::newRow("reads of a few frames") << 2u << 12000 << 200 << 700 << true << 8;
        QTest::newRow("long reads, several batches each") << 3u << 30000 << 5 << 200000 << true << 8;
        // 5000 frames cannot reach 60000 announced listings, so no completion signal may come at
        // all.
        QTest::newRow("initial data never complete") << 4u << 5000 << 60000 << 3000 << false << 8;
        // Records of up to a few kilobytes, cut by reads of any length: a cut
        // frame is completed from the next read in growing steps.
        QTest::newRow("frames of kilobytes") << 5u << 4000 << 300 << 9000 << true << 400;
        QTest::newRow("frames of kilobytes, short reads") << 6u << 2000 << 30 << 300 << false << 400;
    }

    void randomStreamsMatchTheFrameDecodeWhateverTheReads()
    {
        QFETCH(quint32, seed);
        QFETCH(int, frames);
        QFETCH(int, announced);
        QFETCH(int, longestRead);
        QFETCH(bool, previousDay);
        QFETCH(int, mostRecords);
        QRandomGenerator random(seed);
        QList<qint32> listings;
        // Three numbers a round: a large random one, a negative one from -2 to -1001, which keeps
        // clear of the day marker's -1, and a small one from 1 to 50.
        for (int i = 0; i < 50; ++i)
            listings << qint32(random.generate() & 0x7FFFFFFF) << -qint32(random.bounded(1000)) - 2 << i + 1;
        QSet<qint32> subscribed;
        // The list was filled in threes, so a step of 3 picks the large random numbers. Trades for
        // the negative and the small ones have to stay unmarked.
        for (int i = 0; i < listings.size(); i += 3)
            subscribed.insert(listings.at(i));
        const QByteArray stream = randomStream(random, frames, announced, listings, mostRecords);
        const QHash<int, FieldInfo> map = mixedKindsMap();
        const Transcript expected = referenceDecode(stream, map, subscribed, previousDay);
        // Keeps the comparisons below from passing on a nearly empty result.
        QVERIFY(expected.packets.size() > frames / 2);

        auto setUp = [&](LiveDataParser &parser) {
            parser.setQMFieldTodayTranslationMap(map);
            parser.setReceivePreviousDayData(previousDay);
            for (qint32 id : subscribed)
                parser.subscribeForListing(ListingId(id), true);
        };

        {
            LiveDataParser parser(nullptr, 1);
            setUp(parser);
            Transcript whole;
            whole.connectTo(&parser, this);
            QCOMPARE(parser.decode(stream.constData(), stream.size()), stream.size());
            QCOMPARE(whole.packets, expected.packets);
            QCOMPARE(whole.completions, expected.completions);
            // Counts frames, not packets, so keep-alives and day markers are included.
            QCOMPARE(parser.getNumPacketsReceived(), qint64(frames));
        }
        {
            LiveDataParser parser(nullptr, 1);
            setUp(parser);
            Transcript cut;
            cut.connectTo(&parser, this);
            // Plays the part of the reader: it keeps what decode() did not use and puts the next
            // read behind it.
            QByteArray pending;
            for (int at = 0; at < stream.size();) {
                const int read = 1 + int(random.bounded(longestRead));
                pending += stream.mid(at, read);
                at += read;
                const int consumed = parser.decode(pending.constData(), pending.size());
                QVERIFY(consumed >= 0 && consumed <= pending.size());
                // Only the bytes reported as used are dropped. Dropping more would lose the start
                // of a cut frame, and dropping fewer would decode frames twice.
                pending.remove(0, consumed);
            }
            QCOMPARE(pending.size(), 0);
            QCOMPARE(cut.packets, expected.packets);
            QCOMPARE(cut.completions, expected.completions);
            QCOMPARE(parser.getNumPacketsReceived(), qint64(frames));
            // Let go at once, the batches are refilled: a handful serve the
            // whole stream.
            QVERIFY2(cut.batchesSeen.size() <= 2, qPrintable(QString::number(cut.batchesSeen.size())));
        }
        {
            auto *parser = new LiveDataParser(nullptr, 1);
            setUp(*parser);
            QPointer<LiveDataParser> guard(parser);
            // The parser's signals write into this object, so the block must not end before the
            // parser is gone; the last wait sees to that.
            Transcript threaded;
            threaded.connectTo(parser, this);
            RunnableHelper::run(parser);
            for (int at = 0; at < stream.size();) {
                const int read = 1 + int(random.bounded(longestRead));
                parser->addData(stream.mid(at, read));
                at += read;
            }
            QTRY_COMPARE_WITH_TIMEOUT(threaded.packets.size(), expected.packets.size(), 20000);
            QCOMPARE(threaded.packets, expected.packets);
            QCOMPARE(threaded.completions, expected.completions);
            QTRY_COMPARE(parser->getNumPacketsReceived(), qint64(frames));
            parser->finish();
            QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 10000);
        }
    }

    // Exactly the trades of subscribed listings are marked, however many
    // listings are subscribed and however their numbers fall: neighbours,
    // numbers far apart by powers of two, negative ones.
    void subscribedTradesAreExactlyTheSubscribedListings_data()
    {
        QTest::addColumn<QList<qint32>>("subscribed");
        QTest::addColumn<QList<qint32>>("others");
        QList<qint32> neighbours;
        QList<qint32> betweenNeighbours;
        // Odd numbers are subscribed and even ones are not, so each subscribed listing has an
        // unsubscribed one next to it.
        for (int i = 1; i <= 2000; ++i)
            (i % 2 ? neighbours : betweenNeighbours) << i;
        QList<qint32> strided;
        QList<qint32> offStride;
        for (int i = 1; i <= 300; ++i) {
            strided << (i << 20) << -(i << 20);
            // One number just past the stride and one halfway to the next. For i = 1, 1048576 and
            // -1048576 are subscribed, while 1048577 and 1572864 are not.
            offStride << (i << 20) + 1 << (i << 19) * 2 + (1 << 19);
        }
        QTest::newRow("none") << QList<qint32>() << QList<qint32>{1, 2, -3, 0x7FFFFFFF};
        QTest::newRow("one") << QList<qint32>{77} << QList<qint32>{76, 78, 77 + 16, 77 - 16, -77};
        QTest::newRow("a thousand neighbours") << neighbours << betweenNeighbours;
        QTest::newRow("numbers apart by powers of two") << strided << offStride;
        // The ends of the 32-bit range, and the two numbers next to -1 and 0, which frames use for
        // day markers and keep-alives.
        QTest::newRow("extremes") << QList<qint32>{0x7FFFFFFF, qint32(0x80000000), -2, 1}
                                  << QList<qint32>{0x7FFFFFFE, qint32(0x80000001), -3, 2};
    }

    void subscribedTradesAreExactlyTheSubscribedListings()
    {
        QFETCH(QList<qint32>, subscribed);
        QFETCH(QList<qint32>, others);
        Decoder d;
        for (qint32 id : subscribed)
            d.parser.subscribeForListing(ListingId(id), true);
        QByteArray stream = be16(0);
        // Subscribed and other listings take turns until the shorter list runs out, so a mark that
        // slips to a neighbouring packet would be noticed.
        for (int i = 0; i < qMax(subscribed.size(), others.size()); ++i) {
            if (i < others.size())
                stream += tradeFrame(others.at(i), 1, 1, 1);
            if (i < subscribed.size())
                stream += tradeFrame(subscribed.at(i), 1, 1, 1);
        }
        d.feed(stream);
        QCOMPARE(d.packets.size(), subscribed.size() + others.size());
        QList<qint32> marked;
        for (const DataPacket *trade : qAsConst(d.trades))
            marked << trade->listingId.toInt();
        // Compares the order too: the marked trades have to come in the order of the stream.
        QCOMPARE(marked, subscribed);
    }

    void stopBeforeItsThreadRunsEndsIt()
    {
        auto *parser = new LiveDataParser(nullptr, 1);
        QPointer<LiveDataParser> guard(parser);
        // The stop comes before the run and must not be forgotten: once started, the parser has to
        // end at once and be destroyed, with no data ever added.
        parser->finish();
        RunnableHelper::run(parser);
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 10000);
    }
};

// Nothing here needs a window, so a QCoreApplication is enough; its event loop delivers the
// signals queued from the parser's thread.
QTEST_GUILESS_MAIN(TestLiveDataParser)
#include "tst_livedataparser.moc"
