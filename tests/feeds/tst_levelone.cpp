#include <QtTest>

#include "connectionfixture.h"

#include <fieldinfo.h>
#include <leveloneserver.h>
#include <levelonewire.h>
#include <livedataparser.h>
#include <livedataprovider.h>
#include <qm.h>
#include <syntheticmarket.h>
#include <timezone.h>

#include <QTcpServer>

using F = SimpleListingFieldEnum;

namespace {

using namespace ConnectionFixture;

// The default user of a Client; the authentication tests expect it back in the recorded request.
const QString kUser = QStringLiteral("trader@example.com");

// A Level I connection as the data layer drives it, recording what it emits.
class Client : public Connection<LiveDataProvider, LiveDataParser>
{
public:
    // Applies its settings before the connection starts; tests that need more, such as a handshake
    // timeout or a subscription, also set it between construction and start().
    Client(quint16 port, bool previousDay, const QString &user = kUser, int watchdog = 60000)
    {
        provider = new LiveDataProvider(QStringLiteral("127.0.0.1"), port, nullptr, 3, user);
        parser = provider->parser();
        parser->setQMFieldTodayTranslationMap(FieldInfo::levelOneTranslationMap());
        provider->setPullPreviousDay(previousDay);
        provider->setWatchdogInterval(watchdog);
        // With this object as context the lambda runs in the test's thread, so the lists it fills
        // need no lock.
        connect(parser, &LiveDataParser::packetsDecoded, this, [this](const DataPacketBatchPtr &batch) {
            // Held, so that the packets stay valid.
            batches << batch;
            for (const DataPacket &packet : *batch)
                packets << &packet;
            // Subscribed trades are a separate view of the batch: such a trade is also counted
            // among the packets above.
            for (int i = 0; i < batch->subscribedTradeCount(); ++i) {
                const DataPacket &trade = batch->subscribedTrade(i);
                // The tests read this list by position, so the order of the four values matters.
                trades << QVariantList{QVariant::fromValue(trade.listingId),
                                       trade.values.value(SimpleListingFieldEnum::eLast),
                                       trade.values.value(SimpleListingFieldEnum::eTradeSize),
                                       trade.values.value(SimpleListingFieldEnum::eTime)};
            }
        });
        connect(parser, &LiveDataParser::initialDataSize, this, [this](int, int size) { sizes << size; });
        connect(parser, &LiveDataParser::initialDataReceived, this, [this](int) { ++completions; });
        connect(provider, &LiveDataProvider::disconnected, this, [this] { ++disconnects; });
        connect(provider, &Runnable::logMessage, this, [this](const QString &m) { logs << m; });
        connect(parser, &Runnable::logMessage, this, [this](const QString &m) { logs << m; });
    }

    // Asked while the members the connection's signals write to still live:
    // a test that fails half-way leaves the connection running.
    ~Client() override { stop(); }

    // Counts decoded packets by their type number; the tests rely on 1 for trades and 3 for
    // initial field records.
    int countOfType(int type) const
    {
        int n = 0;
        for (const auto &p : packets)
            n += p->type == type ? 1 : 0;
        return n;
    }

    QList<DataPacketBatchPtr> batches;
    // Points into the batches held above; an entry is valid only as long as its batch stays in
    // that list.
    QList<const DataPacket *> packets;
    // One entry per announcement, so comparing with a one-element list also proves that the size
    // was announced once.
    QList<int> sizes;
    // The trades marked as subscribed: listing, price, size, time.
    QList<QVariantList> trades;
    QStringList logs;
    int completions = 0;
    // Counted rather than flagged, so that a test can tell one report from repeated ones.
    int disconnects = 0;
};

// Compares a market value with its decoded form, including the type the decoder chose: a whole
// number that arrives as a float fails even if the numbers agree.
bool sameValue(const QVariant &sent, const QVariant &got, int kind)
{
    switch (kind) {
    case FieldInfo::Text:
        // Text is expected to be cut at 255 characters: a text of 300 matches if its first 255
        // arrive.
        return got.toString() == sent.toString().left(255);
    case FieldInfo::Float:
        return got.userType() == QMetaType::Float && got.toFloat() == sent.toFloat();
    case FieldInfo::Int:
    // Bytes arrive widened to int, so both kinds share one check.
    case FieldInfo::Byte:
        return got.userType() == QMetaType::Int && got.toInt() == sent.toInt();
    case FieldInfo::Long:
        return got.userType() == QMetaType::LongLong && got.toLongLong() == sent.toLongLong();
    }
    // A kind not handled above counts as a mismatch, so a new one fails the test until it gets a
    // case here.
    return false;
}

} // namespace

class TestLevelOne : public QObject
{
    Q_OBJECT

    SyntheticMarket *market = nullptr;
    // Works on the market above, which must therefore be created before it and deleted after it.
    LevelOneServer *server = nullptr;

    void startServer()
    {
        // Port 0 lets the system choose a free port, which the tests then read from port().
        server = new LevelOneServer(market, this);
        QVERIFY(server->listen(0));
    }

private slots:
    void initTestCase()
    {
        // Runs once before the tests. Queued signals can carry only registered types across
        // threads, and the time zone has to be set up before midnight timestamps are asked for.
        qRegisterMetaType<DataPacketBatchPtr>("DataPacketBatchPtr");
        qRegisterMetaType<ListingId>("ListingId");
        TimeZone::init();
        ConnectionFixture::MessageLog::install();
    }

    void init()
    {
        // A new server per test also means default settings and an empty list of request lines, on
        // which the tests that index into that list depend.
        market = new SyntheticMarket(SyntheticMarket::smallUniverse(6), this);
        startServer();
    }

    void cleanup()
    {
        // The server goes first because it holds a pointer to the market.
        delete server;
        server = nullptr;
        delete market;
        market = nullptr;
    }

    // The server writes the example frames byte for byte.
    void exampleFramesFromTheServer()
    {
        // The expected bytes are big-endian: type 01, listing 0000002a (42), price 3fc00000 (1.5),
        // size 00000064 (100), and time 0209d9c0, which is 34200000 ms or 09:30 after midnight.
        QByteArray trade;
        LevelOneWire::appendTrade(trade, 42, 1.5f, 100, 34200000);
        QCOMPARE(trade, QByteArray::fromHex("010000002a3fc00000000000640209d9c0"));
        // The length 000b is 11 and counts what follows it: 4 bytes of listing, 2 of wire code
        // (000c is 12), 1 more byte, and 4 for the float 10.0.
        QByteArray record;
        LevelOneWire::appendRecords(record, 42, {{12, 10.0f}});
        QCOMPARE(record, QByteArray::fromHex("03000b0000002a000c0441200000"));
        // Marker and keep-alive are field records without fields, so their length is 4. Only the
        // listing tells them apart: all bits set for the marker, 0 for the keep-alive. The header
        // is just a 16-bit count, 24001 being 5dc1.
        QByteArray marker, keepAlive, header;
        LevelOneWire::appendDayMarker(marker);
        LevelOneWire::appendKeepAlive(keepAlive);
        LevelOneWire::appendHeader(header, 24001);
        QCOMPARE(marker, QByteArray::fromHex("030004ffffffff"));
        QCOMPARE(keepAlive, QByteArray::fromHex("03000400000000"));
        QCOMPARE(header, QByteArray::fromHex("5dc1"));
    }

    void authenticationAccepted()
    {
        Client client(server->port(), false);
        client.start();
        // The second request follows the accepted first one, so once it is recorded the
        // authentication line is there to be read.
        QTRY_VERIFY_WITH_TIMEOUT(commands(server->requestLines()).contains(QStringLiteral("initial_data")), kLong);
        const Request auth = parse(server->requestLines().first());
        QCOMPARE(auth.command, QStringLiteral("authenticate"));
        QCOMPARE(auth.pairs.value(QStringLiteral("key")), QM::generateSecretToken());
        QCOMPARE(auth.pairs.value(QStringLiteral("user")), kUser);
        // Key and user are the whole request; an additional pair would fail here.
        QCOMPARE(auth.pairs.size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(client.provider->isLiveData(), kLong);
        QCOMPARE(client.disconnects, 0);
        QVERIFY(client.stopAndWait());
    }

    void authenticationRejectedIsFinal()
    {
        server->setRejectAuthentication(true);
        // Keeps the socket open after the refusal, so that the accept byte sent later can still
        // reach the client.
        server->setCloseOnReject(false);
        Client client(server->port(), false);
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(client.disconnects, 1, kLong);
        QCOMPARE(commands(server->requestLines()), QStringList{QStringLiteral("authenticate")});
        // An accept byte after the refusal revives nothing.
        server->sendToAll(QByteArray("\x01\x00\x00", 3));
        // That nothing happens cannot be polled for, so the test gives a wrong reaction 300 ms to
        // show itself.
        QTest::qWait(300);
        QCOMPARE(commands(server->requestLines()), QStringList{QStringLiteral("authenticate")});
        QCOMPARE(client.disconnects, 1);
        // The state does not move on after a refusal; it stays where the refusal found it.
        QCOMPARE(client.provider->connectionState(), int(LiveDataProvider::Authenticating));
        QVERIFY(!client.provider->isLiveData());
        QVERIFY(client.stopAndWait());
    }

    void rejectedAndClosedByServer()
    {
        server->setRejectAuthentication(true);
        Client client(server->port(), false);
        client.start();
        // Only a lower bound, as the refusal and the closing of the socket are two separate events
        // here.
        QTRY_VERIFY_WITH_TIMEOUT(client.disconnects >= 1, kLong);
        QCOMPARE(commands(server->requestLines()), QStringList{QStringLiteral("authenticate")});
        QVERIFY(client.stopAndWait());
    }

    // A server that takes the connection and never answers "authenticate"
    // would otherwise hold start-up on the loading screen for ever.
    void serverThatNeverAnswersFailsTheConnection()
    {
        server->setNeverAnswerAuthentication(true);
        Client client(server->port(), false);
        // Shortened before the start, so that the test does not sit through the normal bound.
        client.provider->setHandshakeTimeout(300);
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(client.disconnects, 1, kLong);
        QCOMPARE(commands(server->requestLines()), QStringList{QStringLiteral("authenticate")});
        QCOMPARE(client.provider->connectionState(), int(LiveDataProvider::Authenticating));
        QVERIFY(client.logs.contains(QStringLiteral("LiveDataProvider : No answer to authentication within 300 ms.")));
        // The attempt is over for good: one report, the socket closed.
        QTRY_COMPARE_WITH_TIMEOUT(server->connectionCount(), 0, kLong);
        // Twice the handshake timeout, so a timer that was still running would report again.
        QTest::qWait(600);
        QCOMPARE(client.disconnects, 1);
        QVERIFY(client.stopAndWait());
    }

    // The bound ends with the answer: a slow start of the initial data is
    // the watchdog's business, not the handshake's.
    void answeredHandshakeIsNotTimedOut()
    {
        // The day marker and two listings, then nothing.
        server->setStallAfterInitialRecords(3);
        Client client(server->port(), false);
        client.provider->setHandshakeTimeout(300);
        client.start();
        // Three records give two packets, because the day marker counts as a record but yields no
        // packet.
        QTRY_COMPARE_WITH_TIMEOUT(client.packets.size(), 2, kLong);
        // More than two handshake timeouts after the answer; a timer not stopped by it would have
        // raised the disconnect count.
        QTest::qWait(700);
        QCOMPARE(client.disconnects, 0);
        QCOMPARE(client.provider->connectionState(), int(LiveDataProvider::LoadingInitialData));
        QVERIFY(client.stopAndWait());
    }

    void initialData_data()
    {
        QTest::addColumn<bool>("previousDay");
        QTest::newRow("today only") << false;
        QTest::newRow("with previous day") << true;
    }

    // Every wire field of every listing arrives, for the right day, with the
    // value the server holds, and the count announced matches.
    void initialData()
    {
        // With the 6 listings of init(), today alone gives 6 packets and an announced size of 7.
        // With the previous day it is 12 packets and 13, the marker adding one in both cases.
        QFETCH(bool, previousDay);
        Client client(server->port(), previousDay);
        client.start();
        const int n = market->listingCount();
        QTRY_COMPARE_WITH_TIMEOUT(client.packets.size(), previousDay ? 2 * n : n, kLong);
        QCOMPARE(client.sizes, QList<int>{previousDay ? 2 * n + 1 : n + 1});
        QTRY_COMPARE_WITH_TIMEOUT(client.completions, 1, kLong);
        const QHash<int, FieldInfo> map = FieldInfo::levelOneTranslationMap();
        for (int k = 0; k < client.packets.size(); ++k) {
            const DataPacket *p = client.packets.at(k);
            // The previous day's records come before the marker and today's after it. With 6
            // listings, packet 7 belongs to day 0 and to the listing at index 1.
            const int day = previousDay && k < n ? 1 : 0;
            QCOMPARE(p->day, day);
            QCOMPARE(p->type, 3);
            const int index = market->indexOfId(p->listingId.toInt());
            QCOMPARE(index, k % n);
            const QVector<QVariant> sent = market->fieldValues(index, day);
            // The packet's value list has the same length whatever the records contained; the loop
            // below checks the individual fields.
            QCOMPARE(p->values.size(), 103);
            // The map's key is the wire code, while its field number indexes both the market's
            // values and the packet's.
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                const QVariant got = p->values.value(it.value().field);
                QVERIFY2(sameValue(sent.at(it.value().field), got, it.value().type),
                         qPrintable(QStringLiteral("code %1 day %2: %3 vs %4").arg(it.key()).arg(day)
                                        .arg(sent.at(it.value().field).toString(), got.toString())));
            }
        }
        // Request 0 is the authentication, so the initial data request is at index 1.
        const Request initial = parse(server->requestLines().at(1));
        QCOMPARE(initial.command, QStringLiteral("initial_data"));
        QCOMPARE(initial.pairs.value(QStringLiteral("previous_day")), previousDay ? QStringLiteral("true") : QStringLiteral("false"));
        QCOMPARE(initial.pairs.value(QStringLiteral("today")), QStringLiteral("true"));
        QVERIFY(client.stopAndWait());
    }

    // The stream starts only once the decoder has counted every announced
    // record (field records and the day marker), and live frames follow.
    void completionThenStreamStart()
    {
        // Attached before the client starts, so that the signal cannot be missed.
        QSignalSpy started(server, &LevelOneServer::streamStarted);
        Client client(server->port(), true);
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(client.completions, 1, kLong);
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, kLong);
        // The packet that completes the count comes right after the signal.
        QTRY_COMPARE_WITH_TIMEOUT(client.packets.size(), 2 * market->listingCount(), kLong);
        QCOMPARE(client.parser->getInitialDataListingsReceived(), qint64(2 * market->listingCount() + 1));
        QCOMPARE(client.parser->getInitialDataSize(), 2 * market->listingCount() + 1);
        QTRY_VERIFY_WITH_TIMEOUT(client.provider->isLiveData(), kLong);
        QCOMPARE(commands(server->requestLines()),
                 QStringList({QStringLiteral("authenticate"), QStringLiteral("initial_data"), QStringLiteral("stream")}));
        QCOMPARE(parse(server->requestLines().last()).pairs, (QHash<QString, QString>{{QStringLiteral("action"), QStringLiteral("start")}}));
        // Everything from this index on is live data: with 6 listings and two days, the first
        // event becomes packet 12.
        const int before = client.packets.size();
        const QVector<SyntheticMarket::Event> events = market->advance(300);
        // Each event yields exactly one packet, in order, which lets the loop below pair them by
        // position.
        QTRY_COMPARE_WITH_TIMEOUT(client.packets.size(), before + events.size(), kLong);
        QVERIFY(client.countOfType(1) > 0);
        QVERIFY(client.countOfType(2) > 0);
        for (int k = 0; k < events.size(); ++k) {
            const DataPacket *p = client.packets.at(before + k);
            QCOMPARE(p->listingId.toInt(), events.at(k).listingId);
            QCOMPARE(p->day, 0);
            if (events.at(k).kind == SyntheticMarket::Event::Trade) {
                QCOMPARE(p->values.value(F::eLast).toFloat(), events.at(k).price);
                QCOMPARE(p->values.value(F::eTradeSize).toInt(), events.at(k).size);
                // Events carry milliseconds since midnight, and the decoder adds the midnight
                // timestamp: an event at 34200000 must arrive as midnight plus 34200000.
                QCOMPARE(p->values.value(F::eTime).toLongLong(), TimeZone::getMidnightTimestamp() + events.at(k).time);
            } else if (events.at(k).kind == SyntheticMarket::Event::Quote) {
                QCOMPARE(p->values.value(F::eBid).toFloat(), events.at(k).bid);
                QCOMPARE(p->values.value(F::eAsk).toFloat(), events.at(k).ask);
            }
        }
        QVERIFY(client.stopAndWait());
    }

    void tradesOnlyForSubscribedListings()
    {
        Client client(server->port(), false);
        const ListingId watched(market->listing(0).id);
        // Subscribed before the start, so the very first live trade is already covered.
        client.parser->subscribeForListing(watched, true);
        client.start();
        QTRY_VERIFY_WITH_TIMEOUT(client.provider->isLiveData(), kLong);
        QTRY_VERIFY_WITH_TIMEOUT(commands(server->requestLines()).contains(QStringLiteral("stream")), kLong);
        // Waits for the last initial packet, as a late one would otherwise be counted with the
        // live events.
        QTRY_COMPARE_WITH_TIMEOUT(client.packets.size(), market->listingCount(), kLong);
        int watchedTrades = 0, allTrades = 0;
        const int before = client.packets.size();
        int expected = 0;
        // How many trades a listing gets is up to the market, so it is advanced until three
        // watched ones have occurred, for at most 20 rounds.
        for (int round = 0; round < 20 && watchedTrades < 3; ++round) {
            for (const auto &e : market->advance(400)) {
                ++expected;
                if (e.kind == SyntheticMarket::Event::Trade) {
                    ++allTrades;
                    watchedTrades += e.listingId == watched.toInt() ? 1 : 0;
                }
            }
        }
        // These two checks guard the test itself: without a watched trade and a trade of another
        // listing, the comparisons below would prove nothing.
        QVERIFY(watchedTrades > 0);
        QVERIFY(allTrades > watchedTrades);
        QTRY_COMPARE_WITH_TIMEOUT(client.packets.size(), before + expected, kLong);
        // Trades of the other listings are still decoded as packets; the subscription only decides
        // which ones are marked.
        QCOMPARE(client.countOfType(1), allTrades);
        QCOMPARE(client.trades.size(), watchedTrades);
        for (const QVariantList &trade : client.trades)
            QCOMPARE(trade.at(0).value<ListingId>(), watched);
        QVERIFY(client.stopAndWait());
    }

    void chunking_data()
    {
        // The mode travels as an int and is cast back in the test, so the enum needs no meta-type
        // declaration.
        QTest::addColumn<int>("chunking");
        QTest::newRow("every byte") << int(LevelOneServer::Chunking::PerByte);
        QTest::newRow("every frame") << int(LevelOneServer::Chunking::PerFrame);
        QTest::newRow("coalesced") << int(LevelOneServer::Chunking::Coalesced);
    }

    // Frames split at every byte, one per write, or many per write decode to
    // the same packets.
    void chunking()
    {
        QFETCH(int, chunking);
        // Replaces what init() built by a market of 3 listings, the server again going before the
        // market it uses.
        delete server;
        delete market;
        market = new SyntheticMarket(SyntheticMarket::smallUniverse(3), this);
        startServer();
        server->setChunking(LevelOneServer::Chunking(chunking));
        QList<QString> symbols;
        QList<float> lasts;
        // Expected values are taken before the market is advanced, which changes its quotes.
        // Indexes 0 to 2 are the previous day and 3 to 5 today: k = 4 is today's quote of listing
        // 1.
        for (int k = 0; k < 6; ++k) {
            symbols << market->listing(k % 3).symbol;
            lasts << (k < 3 ? market->previousDayQuote(k).last : market->quote(k - 3).last);
        }
        Client client(server->port(), true);
        client.start();
        QTRY_VERIFY_WITH_TIMEOUT(client.provider->isLiveData(), kLong);
        QTRY_VERIFY_WITH_TIMEOUT(commands(server->requestLines()).contains(QStringLiteral("stream")), kLong);
        const QVector<SyntheticMarket::Event> events = market->advance(60);
        // Six initial packets, from 3 listings on two days, plus one for each event.
        QTRY_COMPARE_WITH_TIMEOUT(client.packets.size(), 6 + events.size(), kLong);
        QCOMPARE(client.completions, 1);
        for (int k = 0; k < 6; ++k) {
            const DataPacket *p = client.packets.at(k);
            QCOMPARE(p->values.value(F::eSymbol).toString(), symbols.at(k));
            QCOMPARE(p->values.value(F::eLast).toFloat(), lasts.at(k));
        }
        QVERIFY(client.stopAndWait());
    }

    void acceptChunkTrailerIsDropped()
    {
        // Bytes that look like a stream header and a frame, sent with the
        // accept byte: they must not reach the decoder.
        server->setAcceptTrailer(QByteArray("\x00\x01\x02\x00\x00\x00\x05", 7));
        Client client(server->port(), false);
        client.start();
        QTRY_VERIFY_WITH_TIMEOUT(client.provider->isLiveData(), kLong);
        // The records reach this thread as queued signals: the connection can
        // be live before this thread's event loop has delivered them.
        QTRY_COMPARE_WITH_TIMEOUT(client.packets.size(), market->listingCount(), kLong);
        QCOMPARE(client.sizes, QList<int>{market->listingCount() + 1});
        QVERIFY(client.stopAndWait());
    }

    void watchdogReportsSilence()
    {
        server->setSilent(true);
        Client client(server->port(), false, kUser, 200);
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(client.disconnects, 1, kLong);
        // Three watchdog intervals, time enough for a watchdog that kept running to report again.
        QTest::qWait(600);
        QCOMPARE(client.disconnects, 1); // the watchdog stopped itself
        QVERIFY(client.stopAndWait());
    }

    void keepAlivesFeedTheWatchdog()
    {
        server->setKeepAliveInterval(40);
        // Keep-alives every 40 ms against a watchdog of 2.5 s: a busy machine
        // may delay a few, never all of them for that long.
        Client client(server->port(), false, kUser, 2500);
        client.start();
        QTRY_VERIFY_WITH_TIMEOUT(client.provider->isLiveData(), kLong);
        // The baseline for the check after the wait: the frame count has to grow although no
        // packet is added.
        const qint64 frames = client.parser->getNumPacketsReceived();
        // More than two watchdog intervals without market data, so only the keep-alives can hold
        // off a disconnect.
        QTest::qWait(6000);
        QCOMPARE(client.disconnects, 0);
        QVERIFY(client.parser->getNumPacketsReceived() > frames);
        QCOMPARE(client.packets.size(), market->listingCount()); // keep-alives carry nothing
        QVERIFY(client.stopAndWait());
    }

    // Every line the connection sends, as the server recorded it.
    void requestLinesAsRecorded()
    {
        Client client(server->port(), true);
        client.start();
        QTRY_VERIFY_WITH_TIMEOUT(commands(server->requestLines()).contains(QStringLiteral("stream")), kLong);
        QVERIFY(client.stopAndWait());
        // The stop request may reach the server after the client has finished, so the fourth line
        // is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(server->requestLines().size(), 4, kLong);
        const QStringList lines = server->requestLines();
        const QString token = QM::generateSecretToken();
        // The order of the pairs in a request is not fixed, so both orders are accepted here and
        // for the initial data.
        QVERIFY(lines.at(0) == QStringLiteral("authenticate?key=%1&user=%2").arg(token, kUser)
                || lines.at(0) == QStringLiteral("authenticate?user=%2&key=%1").arg(token, kUser));
        QVERIFY(lines.at(1) == QStringLiteral("initial_data?previous_day=true&today=true")
                || lines.at(1) == QStringLiteral("initial_data?today=true&previous_day=true"));
        QCOMPARE(lines.at(2), QStringLiteral("stream?action=start"));
        QCOMPARE(lines.at(3), QStringLiteral("stream?action=stop"));
    }

    void lineBreakInUserFailsAtOnce()
    {
        // On the wire a line is a request, so this name would smuggle in a second one if it were
        // sent as it is.
        Client client(server->port(), false, QStringLiteral("a@b.c\nstream?action=start"));
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(client.disconnects, 1, kLong);
        QTest::qWait(200);
        // The connection fails before anything is written: not even the first part of the request
        // arrives.
        QVERIFY(server->requestLines().isEmpty());
        // The log message names the field that was refused.
        QVERIFY(client.logs.join('\n').contains(QStringLiteral("\"user\"")));
        QVERIFY(client.stopAndWait());
    }

    void tokenNeverLogged()
    {
        // Drops messages of earlier tests, so the search covers this connection only.
        MessageLog::clear();
        Client client(server->port(), true);
        client.start();
        QTRY_VERIFY_WITH_TIMEOUT(client.provider->isLiveData(), kLong);
        QVERIFY(client.stopAndWait());
        // Without this the search for the token could pass on an empty log.
        QVERIFY(!client.logs.isEmpty());
        const QString token = QM::generateSecretToken();
        for (const QString &line : client.logs + MessageLog::messages())
            QVERIFY2(!line.contains(token), qPrintable(line));
        QVERIFY(client.logs.first().startsWith(QStringLiteral("LiveDataProvider : ")));
    }

    void abruptCloseReportsDisconnected()
    {
        Client client(server->port(), false);
        client.start();
        QTRY_VERIFY_WITH_TIMEOUT(client.provider->isLiveData(), kLong);
        server->closeConnections(true);
        QTRY_COMPARE_WITH_TIMEOUT(client.disconnects, 1, kLong);
        // The peer's close is reflected in the provider's own state as well as in the signal.
        QVERIFY(!client.provider->isConnected());
        // stop() still ends a connection whose peer has gone.
        QVERIFY(client.stopAndWait());
    }

    // Well-framed nonsense (unknown frame types and wire codes, field
    // records running past their frame, values of any bit pattern, trades
    // and quotes of unknown listings) leaves the decoder in step: a real
    // trade sent after it decodes exactly.
    void garbageDoesNotBreakTheConnection()
    {
        Client client(server->port(), false);
        const ListingId watched(market->listing(0).id);
        client.parser->subscribeForListing(watched, true);
        client.start();
        QTRY_VERIFY_WITH_TIMEOUT(client.provider->isLiveData(), kLong);
        QTRY_COMPARE_WITH_TIMEOUT(client.packets.size(), market->listingCount(), kLong);

        QByteArray garbage;
        // The fixed seed gives the same garbage on every run, so a failure can be repeated.
        quint32 seed = 7919;
        auto next = [&seed] {
            // A linear congruential generator on wrapping unsigned arithmetic. The result is taken
            // from bits 16 to 23, because the lowest bits repeat after very few steps.
            seed = seed * 1103515245u + 12345u;
            return quint8(seed >> 16);
        };
        for (int frame = 0; frame < 300; ++frame) {
            const quint8 type = next();
            garbage.append(char(type));
            // Types 1 and 2 have fixed bodies of 16 and 12 bytes and no length field. Other types
            // carry a two-byte length, here 0 to 63, so its high byte is 0.
            int length = type == 1 ? 16 : type == 2 ? 12 : next() % 64;
            if (type != 1 && type != 2) {
                garbage.append(char(0));
                garbage.append(char(length));
            }
            for (int k = 0; k < length; ++k)
                garbage.append(char(next()));
        }
        server->sendToAll(garbage);
        QByteArray known;
        // 10 hours and 1.234 seconds after midnight, 36001234 ms.
        const qint32 time = 10 * 3600 * 1000 + 1234;
        LevelOneWire::appendTrade(known, watched.toInt(), 12.25f, 300, time);
        server->sendToAll(known);

        QTRY_VERIFY_WITH_TIMEOUT(!client.trades.isEmpty(), kLong);
        // The newest trade is the one sent after the garbage. Its price, size and time match only
        // if the decoder found the right frame boundary.
        const QVariantList trade = client.trades.last();
        QCOMPARE(trade.at(0).value<ListingId>(), watched);
        QCOMPARE(trade.at(1).toFloat(), 12.25f);
        QCOMPARE(trade.at(2).toInt(), 300);
        QCOMPARE(trade.at(3).toLongLong(), TimeZone::getMidnightTimestamp() + time);
        QCOMPARE(client.disconnects, 0);
        QVERIFY(client.provider->isConnected());
        QVERIFY(client.stopAndWait());
    }

    // stop() ends the connection, its decoder and both threads in every
    // state; a second stop() does nothing.
    void stopInEveryState_data()
    {
        // The string selects the branch of the test that brings the connection into the wanted
        // state before stop() is called.
        QTest::addColumn<QString>("when");
        QTest::newRow("before its thread runs") << QStringLiteral("at once");
        QTest::newRow("nothing listening") << QStringLiteral("refused");
        QTest::newRow("authenticating") << QStringLiteral("authenticating");
        QTest::newRow("loading initial data") << QStringLiteral("loading");
        QTest::newRow("live") << QStringLiteral("live");
        QTest::newRow("after the peer dropped") << QStringLiteral("dropped");
    }

    void stopInEveryState()
    {
        QFETCH(QString, when);
        quint16 port = server->port();
        QTcpServer other; // refuses (closed again) or accepts and never answers
        if (when == QLatin1String("refused") || when == QLatin1String("authenticating")) {
            QVERIFY(other.listen(QHostAddress::LocalHost, 0));
            // Read before the close below: the port was free a moment ago and has no listener
            // afterwards, so connecting to it is refused.
            port = other.serverPort();
            if (when == QLatin1String("refused"))
                other.close();
        }
        Client client(port, true);
        // The previous day is requested and has 6 listings, so the first four records all precede
        // the day marker and give four packets.
        if (when == QLatin1String("loading"))
            server->setStallAfterInitialRecords(4);
        client.start();
        if (when == QLatin1String("at once")) {
            // Called directly after start(), without waiting for a state; stopAndWait() below is
            // then the second stop.
            client.stop();
        } else if (when == QLatin1String("refused")) {
            QTRY_COMPARE_WITH_TIMEOUT(client.disconnects, 1, kLong);
        } else if (when == QLatin1String("authenticating")) {
            // The plain listener completes the TCP connection but never reads or answers, so the
            // client stays at authentication.
            QTRY_VERIFY_WITH_TIMEOUT(client.provider->isConnected(), kLong);
            // Leaves the provider time to go from connected to authenticating before its state is
            // compared.
            QTest::qWait(50);
            QCOMPARE(client.provider->connectionState(), int(LiveDataProvider::Authenticating));
        } else if (when == QLatin1String("loading")) {
            QTRY_COMPARE_WITH_TIMEOUT(client.packets.size(), 4, kLong);
            QCOMPARE(client.provider->connectionState(), int(LiveDataProvider::LoadingInitialData));
        } else {
            // Shared by the live and dropped cases: the peer can drop only after the connection
            // has become live.
            QTRY_VERIFY_WITH_TIMEOUT(client.provider->isLiveData(), kLong);
            if (when == QLatin1String("dropped")) {
                server->closeConnections(false);
                QTRY_VERIFY_WITH_TIMEOUT(!client.provider->isConnected(), kLong);
            }
        }
        QVERIFY(client.stopAndWait());
        // Of these states only the live one has a stream to end, so only there is the stop request
        // expected.
        if (when == QLatin1String("live"))
            QTRY_COMPARE_WITH_TIMEOUT(server->requestLines().last(), QStringLiteral("stream?action=stop"), kLong);
    }
};

// Needs an application object for its event loop, which sockets and queued signals depend on, but
// no GUI.
QTEST_GUILESS_MAIN(TestLevelOne)
#include "tst_levelone.moc"
