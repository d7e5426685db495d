// Writes the fuzz targets' seed corpus (tests/fuzz/corpus): what the peers
// send and what the program itself writes, a few small inputs per target.
// Run by hand when a format changes:
//   build/tests/fuzz/quorvane-fuzz-seeds tests/fuzz/corpus
// It starts a quote proxy on loopback and sends the program's own requests
// to it, so the reply seeds are the peers' answers to exactly those.

#include "../feeds/quoteproxysetup.h"
#include "peruserfiles.h"

#include <alertboxmodel.h>
#include <alertcontroller.h>
#include <calendaritem.h>
#include <calendarrequest.h>
#include <chatserver.h>
#include <companyprofilerequest.h>
#include <datapacket.h>
#include <earningsrequest.h>
#include <filterlist.h>
#include <fullhistorydatarequest.h>
#include <historyfeed.h>
#include <intervaldatarequest.h>
#include <keystatisticsrequest.h>
#include <leftpanelcalendarcontroller.h>
#include <levelonewire.h>
#include <leveltwowire.h>
#include <mainwindowbase.h>
#include <marketdataprovider.h>
#include <marketholidaysrequest.h>
#include <newscacherequest.h>
#include <newscontroller.h>
#include <newsfeed.h>
#include <newsrequest.h>
#include <predictionlevelsserver.h>
#include <previousdayparser.h>
#include <profile.h>
#include <quoteproxyserver.h>
#include <screenerfiltersfile.h>
#include <screenerpresets.h>
#include <secfilingsrequest.h>
#include <simplelistingfieldenum.h>
#include <syntheticmarket.h>
#include <timezone.h>
#include <tradesdatarequest.h>
#include <unzipper.h>
#include <utilities.h>
#include <watchlistcontroller.h>

#include "../common/marketstore.h"

#include <QDir>
#include <QDomDocument>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <cstdio>

namespace {

// Absolute path of the corpus folder. It is set once in main, before the first seed is built, and
// write() puts everything below it, so a later change of working directory cannot move the output.
QString g_root;

// Stores one seed as g_root/target/name, making the folder if needed. An existing file of that
// name is replaced, while files under names that are not written any more stay until deleted by
// hand. If opening or writing fails, the program ends with status 1, so a run that reaches its
// last message had no failed write here.
void write(const char *target, const QString &name, const QByteArray &bytes)
{
    const QString folder = g_root + QLatin1Char('/') + QLatin1String(target);
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "makeseeds: cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// Puts one byte ahead of the payload, for the targets whose input starts with a byte that steers
// them. The count-and-fill constructor yields one byte even for control 0, so withControl(0, "ab")
// is three bytes long.
QByteArray withControl(quint8 control, const QByteArray &bytes)
{
    return QByteArray(1, char(control)) + bytes;
}

// QJsonObject keeps its keys sorted, so the bytes do not follow the order in which the callers
// list the keys.
QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// --- Byte streams ------------------------------------------------------------------

void levelOne(const SyntheticMarket &market)
{
    // The start of a session: the count, the previous day, the day marker,
    // today, then live trades, quotes and keep-alives.
    QByteArray stream;
    const int listings = 3;
    // The count covers both days and the marker between them: 3 listings twice plus 1 is 7. It has
    // to change together with the records appended below.
    LevelOneWire::appendHeader(stream, quint16(2 * listings + 1));
    for (int i = 0; i < listings; ++i)
        LevelOneWire::appendFieldRecords(stream, market.listing(i).id, market.fieldValues(i, 1));
    // The marker separates the two days: the records before it are day 1 back, those after it day
    // 0. The same listings appear on both sides, so only the position tells them apart.
    LevelOneWire::appendDayMarker(stream);
    for (int i = 0; i < listings; ++i)
        LevelOneWire::appendFieldRecords(stream, market.listing(i).id, market.fieldValues(i, 0));
    // Kept in a buffer of its own because it is used several times: behind each of the two session
    // starts, alone, and cut short.
    QByteArray live;
    for (int i = 0; i < listings; ++i) {
        // Each quote lies 0.25 either side of its trade: listing 0 trades at 10.5 and is quoted
        // 10.25 and 10.75, listing 1 trades at 11.5 and is quoted 11.25 and 11.75.
        LevelOneWire::appendTrade(live, market.listing(i).id, 10.5f + i, 100 * (i + 1), 36000000 + i);
        LevelOneWire::appendQuote(live, market.listing(i).id, 10.25f + i, 10.75f + i);
    }
    LevelOneWire::appendKeepAlive(live);
    // The id here is a literal instead of one read from the market's listings, and the record
    // follows a keep-alive, so parsing has to go on after one.
    LevelOneWire::appendTrade(live, 42, 1.0f, 1, 0);
    write("fuzz_livedataparser", "session-previous-day", withControl(0x80 | 0x07, stream + live));
    write("fuzz_livedataparser", "live", withControl(0x00, live));
    // left() cuts by byte count, not at a record boundary, so the input may end in the middle of a
    // record.
    write("fuzz_livedataparser", "live-byte-by-byte", withControl(0x00, live.left(120)));
    QByteArray today;
    // Without a previous day there is no marker either, so the count is just the 3 listings.
    LevelOneWire::appendHeader(today, quint16(listings));
    for (int i = 0; i < listings; ++i)
        LevelOneWire::appendFieldRecords(today, market.listing(i).id, market.fieldValues(i, 0));
    write("fuzz_livedataparser", "session-today", withControl(0x3F, today + live));
}

void levelTwo()
{
    LevelTwoWire::Frames frames;
    LevelTwoWire::appendBothSides(frames, 1001, 10.25f, 300, 10.5f, 200, "NSDQ");
    // The market names differ in form on purpose of coverage: bare, padded with spaces, padded
    // with zero bytes and, in the last record, 21 characters long.
    LevelTwoWire::appendBothSides(frames, 1002, 55.0f, 100, 55.25f, 400, "ARCA   ");
    LevelTwoWire::appendOneSide(frames, 1001, 1, 10.3f, 500, "EDGX");
    // The explicit length keeps the three zero bytes after the name. Built from the literal alone,
    // the array would stop at the first zero and hold just the four letters.
    LevelTwoWire::appendOneSide(frames, 1001, 0, 10.45f, 100, QByteArray("BATS\0\0\0", 7));
    LevelTwoWire::appendOther(frames, 7, 1001, "other");
    LevelTwoWire::appendKeepAlive(frames);
    LevelTwoWire::appendOneSide(frames, 1003, 1, 1.0f, 1, "A LONGER MARKET MAKER");
    write("fuzz_level2dataparser", "quotes", withControl(0xFF, frames.bytes));
    // Same bytes as the seed before; only the control byte differs. The augur and chat seeds come
    // in such pairs too.
    write("fuzz_level2dataparser", "quotes-cut", withControl(6, frames.bytes));
}

void augur(const SyntheticMarket &market)
{
    QList<QByteArray> records;
    // Four symbols with an add and an update each, in that order, at prices 20 to 23. With the
    // removal and the keep-alive below, that makes ten records.
    for (int i = 0; i < 4; ++i) {
        const auto prediction = PredictionLevelsServer::predictionFor(market.listing(i).symbol, 20.0 + i, 0.02, 7 + i);
        records << PredictionLevelsServer::encodeAdd(prediction) << PredictionLevelsServer::encodeUpdate(prediction);
    }
    // The removal names the first symbol, which was added above, so it refers to a symbol the
    // stream has already introduced.
    records << PredictionLevelsServer::encodeRemove(market.listing(0).symbol) << PredictionLevelsServer::encodeKeepAlive();
    QByteArray stream;
    // pack() turns the records into frames, and the frames are joined into one stream, as a socket
    // would deliver them without boundaries.
    for (const QByteArray &frame : PredictionLevelsServer::pack(records))
        stream += frame;
    write("fuzz_augurdataparser", "levels", withControl(0xFF, stream));
    write("fuzz_augurdataparser", "levels-cut", withControl(3, stream));
}

void chat()
{
    QByteArray stream;
    stream += ChatServer::frame({{"operation", "join_chat"}, {"success", true}});
    stream += ChatServer::frame({{"operation", "online_list"},
                                 {"users", QJsonArray{QJsonObject{{"userName", "pat"}}, QJsonObject{{"userName", "lee"}}}}});
    // The text combines a ticker, markup, and a link that holds an ampersand and is followed by a
    // full stop, the places where turning a message into display text has to decide what ends
    // where.
    stream += ChatServer::frame({{"operation", "chat"}, {"id", 12}, {"fromName", "lee"}, {"fromId", "8"},
                                 {"content", "$AAPL looks <b>strong</b> https://example.com/a?b=1&c=2."}});
    // The history lists the newer message first: id 11 is 10,000,000 ms, about 2 hours 47 minutes,
    // later than id 10. Both ids are below the 12 of the live message above.
    stream += ChatServer::frame(
        {{"operation", "get_history"},
         {"messages", QJsonArray{QJsonObject{{"id", 11}, {"userName", "pat"}, {"userId", "7"}, {"text", "hi $MSFT"},
                                             {"timestamp", ChatServer::timestamp(1718000000000)}},
                                 QJsonObject{{"id", 10}, {"userName", "lee"}, {"userId", "8"}, {"text", "morning"},
                                             {"timestamp", ChatServer::timestamp(1717990000000)}}}}});
    // The last three frames tell one story and depend on their order: kim joins, becomes kimmy,
    // and leaves under the new name.
    stream += ChatServer::frame({{"operation", "new_room_user"}, {"userName", "kim"}});
    stream += ChatServer::frame({{"operation", "username_changed"}, {"userName", "kimmy"}, {"oldUsername", "kim"},
                                 {"content", "kim is now kimmy"}});
    stream += ChatServer::frame({{"operation", "user_have_left_room"}, {"userName", "kimmy"}});
    write("fuzz_chatclient", "session", withControl(0xFF, stream));
    write("fuzz_chatclient", "session-cut", withControl(2, stream));
}

void webSocketAnswers()
{
    const QJsonObject user{{"userID", "42"}, {"firstname", "Pat"}, {"lastname", "Trader"}, {"email", "pat@example.com"},
                           {"username", "pat"}, {"nickname", "pt"}, {"create_date", "2024-01-02"}};
    // The error code is a string here and a number in the refused answer below, which also has no
    // "data" object, so the two seeds cover both types and the absent user.
    write("fuzz_websocketauth", "accepted",
          json({{"result", QJsonObject{{"errorcode", "0"}, {"msg", ""}, {"token", "abc"}}},
                {"data", QJsonObject{{"user", user}}}}));
    write("fuzz_websocketauth", "refused",
          json({{"result", QJsonObject{{"errorcode", 3}, {"msg", "Wrong username or password"}}}}));
}

// --- HTTP replies ------------------------------------------------------------------

// A request whose reply body is kept instead of read.
template <typename Request>
class Capturing : public Request
{
public:
    using Request::Request;
    // Replaces the request's own handling of the reply, so the body arrives as sent, possibly
    // still compressed. body must be set before the request is sent, since it is written without a
    // null check.
    void onReplyFinished(QNetworkReply *reply) override { *body = reply->readAll(); }
    // Not owned. It points to a local variable of fetch(), which does not return while the request
    // still exists.
    QByteArray *body = nullptr;
};

// Sends one request and returns its raw reply body, running the event loop until the request
// object is gone. Calls are therefore strictly one after another. An empty body is returned like
// any other; only a request that outlives the wait ends the program.
template <typename Request, typename... Args>
QByteArray fetch(MarketDataProvider &provider, Args &&...args)
{
    QByteArray body;
    auto *request = new Capturing<Request>(std::forward<Args>(args)...);
    request->body = &body;
    // Turns null when the request is destroyed, which is the sign that it is finished. Waiting for
    // the destruction, not just for the body, ensures that nothing can write through the pointer
    // to the local body after the return.
    QPointer<MarketDataRequest> guard(request);
    provider.sendRequest(request);
    if (!FuzzSupport::spinUntil([&guard] { return guard.isNull(); }, 20000)) {
        std::fprintf(stderr, "makeseeds: no reply\n");
        std::exit(1);
    }
    return body;
}

// Accepts compressed and uncompressed replies alike: when decompression throws, the body is taken
// to be plain already and returned unchanged.
QByteArray plain(const QByteArray &body)
{
    try {
        return Unzipper::gUncompress(body);
    } catch (const std::exception &) {
        return body;
    }
}

// Seeds stay small: every array or repeated element cut to its first few.
QJsonValue trimmedJson(const QJsonValue &value, int keep)
{
    // The limit applies to each array by itself and at every depth: with keep 3, five arrays of
    // ten numbers become three arrays of three. An array shorter than the limit keeps all its
    // items.
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue &item : value.toArray()) {
            if (array.size() == keep)
                break;
            array.append(trimmedJson(item, keep));
        }
        return array;
    }
    if (value.isObject()) {
        // Objects keep all their keys, since dropping one would change the shape of the reply;
        // only arrays inside their values shrink. The loop edits a copy, so the caller's value
        // stays as it was.
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = trimmedJson(it.value(), keep);
        return object;
    }
    return value;
}

// QDomElement is a handle to a shared node, so although it is passed by value, the caller's
// document is changed. Child elements are counted together whatever their tag: with keep 3 and
// five children, the fourth and fifth go. Attributes and text stay.
void trimElement(QDomElement element, int keep)
{
    int kept = 0;
    for (QDomElement child = element.firstChildElement(); !child.isNull();) {
        // Fetched before the child may be removed, because a removed node no longer has a next
        // sibling and the loop would end there.
        QDomElement next = child.nextSiblingElement();
        if (kept++ < keep)
            trimElement(child, keep);
        else
            element.removeChild(child);
        child = next;
    }
}

// Shortens a body according to what it parses as: JSON first, then XML. Anything else, such as
// damaged or empty input, comes back untouched. The result is serialised anew, so spacing and key
// order can differ from what the peer sent.
QByteArray trimmed(const QByteArray &body, int keep = 3)
{
    // A body that is not JSON gives a null document, which is neither array nor object, so control
    // falls through to the XML attempt.
    const QJsonDocument json = QJsonDocument::fromJson(body);
    if (json.isArray())
        return QJsonDocument(trimmedJson(json.array(), keep).toArray()).toJson(QJsonDocument::Compact);
    if (json.isObject())
        return QJsonDocument(trimmedJson(json.object(), keep).toObject()).toJson(QJsonDocument::Compact);
    QDomDocument xml;
    if (xml.setContent(body)) {
        trimElement(xml.documentElement(), keep);
        // An indent of -1 writes the XML without added line breaks, which keeps the seed small.
        return xml.toByteArray(-1);
    }
    return body;
}

// Collects the reply seeds by asking a running proxy. The order matters: the proxy listens, gets
// its market and history, and its addresses become the server list before the first request goes
// out.
void replies(const SyntheticMarket &market)
{
    QuoteProxyServer proxy;
    if (!proxy.listen()) {
        std::fprintf(stderr, "makeseeds: the proxy does not listen\n");
        std::exit(1);
    }
    proxy.serveMarket(market);
    HistoryFeed feed(const_cast<SyntheticMarket *>(&market));
    feed.serveOn(proxy);
    // Points the program's server addresses at the proxy, so the requests below reach it.
    QuoteProxySetup::loadServerList(proxy, {{QStringLiteral("proxyServerAddress"), proxy.servletUrl()},
                                            {QStringLiteral("chatInstanceAddress"), proxy.hostAndPort()}});
    MarketDataProvider provider(MarketDataProvider::WithoutStartUp);
    const QString symbol = market.listing(1).symbol;
    const QDate today = market.today();

    // History: the body compressed, as it comes, and plain (then the target
    // compresses it as well).
    const QByteArray daily = trimmed(plain(fetch<FullHistoryDataRequest>(provider, symbol, today.addDays(-30), today)), 6);
    const QByteArray intraday = trimmed(plain(fetch<IntervalDataRequest>(provider, symbol, today.addDays(-2), today, 5)), 6);
    const QByteArray trades = trimmed(plain(fetch<TradesDataRequest>(
                                          provider, symbol, 50, QDateTime(today.addDays(-1), QTime(9, 30)),
                                          QDateTime(today, QTime(16, 0)), false)),
                                      6);
    // Compressed again here because trimming needs the plain text. The low bits of the control
    // byte name the reply: 0 daily, 1 intraday, 2 trades; 0x10 goes with the uncompressed bodies.
    write("fuzz_historyreplies", "daily-gzip", withControl(0, FuzzSupport::gzip(daily)));
    write("fuzz_historyreplies", "daily-plain", withControl(0x10 | 0, daily));
    write("fuzz_historyreplies", "intraday-gzip", withControl(1, FuzzSupport::gzip(intraday)));
    write("fuzz_historyreplies", "intraday-plain", withControl(0x10 | 1, intraday));
    write("fuzz_historyreplies", "trades-gzip", withControl(2, FuzzSupport::gzip(trades)));
    write("fuzz_historyreplies", "trades-plain-today", withControl(0x30 | 2, trades));

    // Content: the selector of fuzz_contentreplies, then the body.
    QDate day = today;
    // The position in this array is the selector byte and also picks the name below: the calendar
    // reply is element 5, so it is written as "calendar" with control 5. A new kind needs matching
    // entries in both arrays and a larger loop limit. Braced initialisers run left to right, so
    // the requests go out in this order.
    const QByteArray bodies[] = {
        fetch<NewsRequest>(provider, symbol, today.addDays(-7), today, 20, 0),
        fetch<NewsCacheRequest>(provider, 0),
        fetch<CompanyProfileRequest>(provider, symbol),
        fetch<KeyStatisticsRequest>(provider, symbol),
        fetch<SecFilingsRequest>(provider, symbol, today.addYears(-1), today),
        fetch<CalendarRequest>(provider, day, nullptr),
        fetch<EarningsRequest>(provider, ListingDatastore::Within72Hours),
        fetch<MarketHolidaysRequest>(provider),
    };
    const char *const names[] = {"news", "newscache", "profile", "statistics", "filings", "calendar", "earnings",
                                 "holidays"};
    for (int i = 0; i < 8; ++i)
        write("fuzz_contentreplies", QString::fromLatin1(names[i]), withControl(quint8(i), trimmed(plain(bodies[i]))));

    // The proxy's addresses are those of this run; the others are fixed text.
    write("fuzz_serverconfiguration", "servers",
          json({{"level1Server1", "127.0.0.1:8080"}, {"level2Server1", "127.0.0.1:8080"},
                {"proxyServerAddress", proxy.servletUrl()}, {"chatInstanceAddress", proxy.hostAndPort()},
                {"subscriptionServer", "https://accounts.example.com"}, {"augurServer", "127.0.0.1:8082"}}));
    // Same keys as above, now with file:, http: and data: addresses.
    write("fuzz_serverconfiguration", "refused",
          json({{"proxyServerAddress", "file:///etc/passwd"}, {"subscriptionServer", "http://accounts.example.com"},
                {"chatInstanceAddress", "data:text/plain,x"}}));
}

void pages()
{
    // One page goes in twice: with the credits that NewsFeed adds, and bare.
    const QByteArray page = "<html><body><h1>Shares rise</h1><p>Text of the story.</p></body></html>";
    write("fuzz_newsparser", "story", NewsFeed::withCredits(page));
    write("fuzz_newsparser", "plain", page);
}

void accountAndSocial()
{
    // The nickname is present but null, which a reader has to tell apart from a missing key and
    // from an empty string.
    write("fuzz_accountapi", "profile",
          json({{"success", true}, {"id", 42}, {"firstName", "Pat"}, {"lastName", "Trader"}, {"occupation", "Trader"},
                {"company", "Harbor"}, {"country", "US"}, {"state", "NY"}, {"city", "New York"},
                {"twitter_screenname", "pat"}, {"nickname", QJsonValue()}, {"tos_agreement", true},
                {"avatar", "/avatars/42.png"}}));
    write("fuzz_accountapi", "refused", json({{"success", false}, {"message", "Not signed in"}}));

    QJsonArray timeline;
    for (int i = 0; i < 3; ++i) {
        timeline.append(QJsonObject{
            {"created_at", "Tue Mar 15 14:05:09 +0000 2016"},
            {"text", QStringLiteral("Post %1 about #markets with @desk https://t.co/x%1 <b>bold</b> & more").arg(i)},
            {"user", QJsonObject{{"name", "Harbor Street"}, {"screen_name", "HarborStreetDesk"},
                                 {"profile_image_url", "https://example.com/p.png"}}},
            {"entities",
             QJsonObject{{"hashtags", QJsonArray{QJsonObject{{"text", "markets"}}}},
                         {"user_mentions", QJsonArray{QJsonObject{{"screen_name", "desk"}}}},
                         {"urls", QJsonArray{QJsonObject{{"url", QStringLiteral("https://t.co/x%1").arg(i)},
                                                         {"display_url", "example.com/x"}}}}}}});
    }
    write("fuzz_twittertimeline", "timeline", QJsonDocument(timeline).toJson(QJsonDocument::Compact));
}

void updates(const QString &macosDir)
{
    // With the environment variable unset, the path becomes /update.xml. If the manifest cannot be
    // opened, this seed is skipped without a message, and one from an earlier run stays in place.
    QFile manifest(macosDir + QStringLiteral("/update.xml"));
    if (manifest.open(QIODevice::ReadOnly))
        write("fuzz_updatemanifest", "installed", trimmed(manifest.readAll(), 12));
    write("fuzz_updatemanifest", "links",
          "<files version=\"2.1.5588\" branch=\"\" platform=\"mac\">"
          "<file path=\"/MacOS/Quorvane\" checksum=\"00\" size=\"12\" executable=\"1\"/>"
          "<link path=\"/Frameworks/QtCore.framework/QtCore\" target=\"/Frameworks/QtCore.framework/Versions/5/QtCore\"/>"
          "</files>");
    const QByteArray content = "#!/bin/sh\necho updated\n";
    write("fuzz_updatepayload", "file", withControl(2, content));
    // Two bytes go ahead of the compressed data, zero and the content's length: the script is 23
    // bytes, so they are 0 and 23. The length has one byte to fit in, so content beyond 255 bytes
    // would be misstated. qCompress adds its own four-byte length after them.
    write("fuzz_updatepayload", "payload-sized",
          withControl(0, QByteArray(1, char(0)) + QByteArray(1, char(content.size())) + qCompress(content)));
    // The explicit length of 2 is needed to keep the zero byte, at which a plain string conversion
    // would stop.
    write("fuzz_updatepayload", "payload-limited", withControl(1, QByteArray("\x01\x00", 2) + qCompress(content)));
}

// --- Stored files ------------------------------------------------------------------

class SeedWindow : public MainWindowBase
{
public:
    bool isPrevDayChecked() const override { return false; }
};

// Makes the stored-file seeds by letting the controllers save and then reading back what they
// wrote to the per-user files. main must have set the profile and checked the save location before
// this runs.
void files(const SyntheticMarket &market)
{
    MarketDataProvider provider(MarketDataProvider::WithoutStartUp);
    // Fills the provider's datastore with the market; the previous-day seed at the end is encoded
    // from it.
    MarketStore::storeMarket(*provider.listingDatastore(), market);
    SeedWindow window;

    {
        auto *watchlists = new WatchlistController(&provider, &window);
        watchlists->createNew(QStringLiteral("Tech"));
        for (int i = 0; i < 3; ++i)
            watchlists->appendWatchlist(QStringLiteral("Tech"), market.listing(i).symbol);
        // Has to come before the file is read back, as the seed is taken from disk and not from
        // the controller.
        watchlists->saveAll();
        write("fuzz_watchlistsfile", "lists", PerUserFiles::contents(WatchlistController::filePath()));
        delete watchlists;
    }
    {
        AlertController alerts(provider.listingDatastore(), nullptr);
        auto *box = static_cast<AlertBoxModel *>(alerts.getModel(QStringLiteral("Mine")));
        box->addItem(QStringLiteral("Last"), QStringLiteral(">="), market.listing(0).symbol, 12.5f, 5, QString(),
                     QStringLiteral("up"), true, false, false, QDateTime(QDate(2024, 3, 14), QTime(9, 30)));
        alerts.getChartModel(market.listing(1).symbol);
        alerts.saveAll();
        // Saving alerts can still be in progress when saveAll() returns; reading the file without
        // this wait could give an old or partial one.
        alerts.waitForWrites();
        write("fuzz_alertsfile", "alerts", PerUserFiles::contents(AlertController::filePath()));
    }
    {
        auto *news = new NewsController(&provider, &window);
        news->createNew(QStringLiteral("Scan 1"));
        news->saveAll();
        write("fuzz_newsscansfile", "scans", PerUserFiles::contents(NewsController::filePath()));
        delete news;
    }
    {
        LeftPanelCalendarController calendar(nullptr);
        QDate date(2024, 3, 14);
        QString counts = CalendarItem(12, 3, 1, 4, 0).serialize();
        // The record is handed to the controller first and written out by the next call; the date
        // and counts are fixed so that they do not vary from run to run.
        calendar.saveCalendarRecords(date, counts);
        calendar.saveToFile();
        write("fuzz_calendarrecords", "records", PerUserFiles::contents(LeftPanelCalendarController::recordsFilePath()));
    }
    // The folder is built in at compile time, so this reads the source tree. If the fixture cannot
    // be opened, the seed is skipped.
    QFile charts(QStringLiteral(QUORVANE_SOURCE_DIR "/tests/charts/fixtures/charts.xml"));
    if (charts.open(QIODevice::ReadOnly))
        write("fuzz_chartsfile", "fixture", charts.readAll());
    // One tab with content and one almost empty. The first has a negative position, a fractional
    // width and a condition that is itself escaped XML, which the reader must unescape once before
    // parsing it.
    write("fuzz_applicationstate", "tabs",
          "<application>\n <leftPart width=\"300\"/>\n <rightPart width=\"700\">\n"
          "  <centralWidget tabTitle=\"One\" symbol=\"AAA\" link=\"red\" detached=\"true\" pos_x=\"30\" pos_y=\"-4\""
          " width=\"900\" height=\"500\" relatedModel=\"a|b*2*1\">\n"
          "   <chart x=\"0\" y=\"0\" width=\"600.5\" height=\"400\" resolutionId=\"2\" timeFrameId=\"1\""
          " showExtendedHours=\"1\"/>\n"
          "   <filterresult x=\"600\" y=\"0\" width=\"400\" height=\"400\" name=\"Scan\" condition=\"&lt;filter/&gt;\"/>\n"
          "  </centralWidget>\n  <centralWidget tabTitle=\"Two\" symbol=\"\"/>\n </rightPart>\n</application>\n");

    // The screener: the presets' filters, in the file and alone.
    QStringList entries;
    const QList<ScreenerPresets::Group> groups = ScreenerPresets::build({1, 2, 3}, {0, 1});
    for (const ScreenerPresets::Group &group : groups) {
        for (const ScreenerPresets::Entry &entry : group.entries) {
            // Takes the first four entries across all groups, each as name, bar, XML. The loops
            // run on after that without adding more.
            if (entries.size() < 4)
                entries << entry.resultName() + QLatin1Char('|') + entry.xml;
        }
    }
    write("fuzz_filtersfile", "presets", ScreenerFiltersFile::build(entries));
    // The older form, where the condition is a text expression, in contrast to the XML in the
    // entries above.
    write("fuzz_filtersfile", "legacy",
          "<filters><filter title=\"Movers\" condition=\"(Last &gt;= 1) AND (Volume &gt;= 100000)\"/></filters>");
    // Counts seeds, not groups: it advances only when one is written, so the names run from
    // preset-0 to at most preset-3 without gaps even if a group is empty.
    int written = 0;
    for (const ScreenerPresets::Group &group : groups) {
        if (!group.entries.isEmpty() && written < 4)
            write("fuzz_filterxml", QStringLiteral("preset-%1").arg(written++), group.entries.first().xml.toUtf8());
    }
    write("fuzz_legacyfilter", "and", withControl(0x0F, "(Last >= 1) AND (Volume >= 100000)"));
    // The field name itself contains a percent sign and a space, so splitting the expression at
    // spaces is not enough.
    write("fuzz_legacyfilter", "or", withControl(0x01, "(% Chg > 5) OR (Last < 2)"));

    // mid() stops at the end of the list, so fewer than four stored records are fine.
    write("fuzz_previousday", "records",
          PreviousDayParser::encode(provider.listingDatastore()->copyPrevDayData().mid(0, 4)));
}

} // namespace

int main(int argc, char **argv)
{
    // Status 2 means wrong usage; failures while making seeds end with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvane-fuzz-seeds CORPUS-FOLDER\n");
        return 2;
    }
    // Argument and environment are read before FuzzSupport::start, which receives argc and argv by
    // address and so may alter them. A relative folder is resolved against the directory the
    // program was started in.
    g_root = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString macosDir = QString::fromLocal8Bit(qgetenv("QUORVANE_MACOS_DIR"));
    FuzzSupport::start(&argc, &argv, FuzzSupport::App::Widgets);
    // Null restores Qt's default handler, so Qt's messages appear again whatever start()
    // installed.
    qInstallMessageHandler(nullptr);
    TimeZone::init();
    SimpleListingFieldEnum::fillFields();
    SimpleListingFieldEnum::fillMarkets();
    // The profile is set before the save location is checked and before files() saves anything
    // there.
    Profile::instance()->setEmail(QStringLiteral("pat.trader@example.com"));
    Utilities::checkSaveLocation();

    // Shared by const reference among the seed functions. augur() reads listings 0 to 3, so the
    // market needs at least four.
    const SyntheticMarket market(SyntheticMarket::smallUniverse(40));
    levelOne(market);
    levelTwo();
    augur(market);
    chat();
    webSocketAnswers();
    replies(market);
    pages();
    accountAndSocial();
    updates(macosDir);
    files(market);
    std::fprintf(stderr, "makeseeds: written to %s\n", qPrintable(g_root));
    return 0;
}
