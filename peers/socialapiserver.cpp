/*
 * Plays a social network on loopback: a JSON API over HTTPS and its pictures over plain HTTP, each
 * server on a thread of its own. The constructor draws the client credentials and writes posts
 * about the given listings; start() binds and runs both servers. An API request is logged, its
 * route's fault is read, tokenReply() or timelineReply() builds the answer, and send() applies the
 * fault if the answer is a 200. A timeline needs a token that the token route issued before.
 * m_mutex guards accounts, tokens, faults, log and picture cache, while m_wake lets stop() cut
 * short the workers that stall or pause.
 */
#include "socialapiserver.h"

#include "contentrandom.h"
#include "listingdirectory.h"
#include "testcertificateauthority.h"

#include <httplib.h>

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QUrlQuery>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>

namespace {

const char *const host = "127.0.0.1";
const char *const jsonType = "application/json; charset=utf-8";
// A stalled answer never outlives this, so a forgotten stall cannot keep a
// worker thread (and the server's shutdown) waiting for ever.
constexpr auto longestStall = std::chrono::minutes(5);
// Past the client's 1 MiB cap.
constexpr size_t oversizedBytes = 1024 * 1024 + 128 * 1024;

// Used for the credentials and, from worker threads, for the tokens; the engine is shared, hence
// the mutex. It is seeded from the random device, so the text does not follow from the listings'
// seed as the posts do.
QString randomText(int length)
{
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::lock_guard<std::mutex> lock(mutex);
    // Both ends are inclusive. The array holds 62 characters and a terminator, so sizeof is 63 and
    // the last valid index 61.
    std::uniform_int_distribution<int> pick(0, int(sizeof(alphabet)) - 2);
    QString text;
    for (int i = 0; i < length; ++i)
        text += QLatin1Char(alphabet[pick(engine)]);
    return text;
}

// Letters and digits derived from a hash, for the short links of the posts.
QString hashText(quint64 h, int length)
{
    // The same hash gives the same text, which keeps the links of a post stable for one seed. The
    // divisor below is 62, leaving out the terminator.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString text;
    for (int i = 0; i < length; ++i) {
        // Mixed again for each character, so the text is not limited by the digits one 64-bit
        // number could yield.
        h = ContentRandom::mix(h + quint64(i));
        text += QLatin1Char(alphabet[h % (sizeof(alphabet) - 1)]);
    }
    return text;
}

// A JSON document has an array or an object at its root here; any other kind of value would come
// out as {}.
std::string json(const QJsonValue &value)
{
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return document.toJson(QJsonDocument::Compact).toStdString();
}

// Builds the error envelope, such as {"errors":[{"code":34,"message":"..."}]}. The label is left
// out when it is null.
std::string errors(int code, const char *message, const char *label = nullptr)
{
    QJsonObject error{{QStringLiteral("code"), code}, {QStringLiteral("message"), QLatin1String(message)}};
    if (label)
        error.insert(QStringLiteral("label"), QLatin1String(label));
    return json(QJsonObject{{QStringLiteral("errors"), QJsonArray{error}}});
}

// Gives texts like "Thu Mar 14 13:30:00 +0000 2019". The C locale keeps the day and month names
// English, and the fixed +0000 is right because the time is turned to UTC first.
QString createdAtText(const QDateTime &time)
{
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd MMM dd hh:mm:ss +0000 yyyy"));
}

// Two decimals even for round values: 19.6 reads "19.60".
QString price(double value)
{
    return QString::number(value, 'f', 2);
}

// Finds needle at or after *from and moves *from past it, so repeated texts get successive places:
// in "#AB and #AB" the first call gives [0,3] and the second [8,11], the end being exclusive.
// Callers must therefore ask in the order of the text. When nothing is found the result is [0,0]
// and *from stays.
QJsonArray indices(const QString &text, const QString &needle, int *from)
{
    const int start = text.indexOf(needle, *from);
    if (start < 0)
        return QJsonArray{0, 0};
    *from = start + needle.size();
    return QJsonArray{start, start + needle.size()};
}

struct Author {
    const char *screenName;
    const char *name;
    const char *description;
    const char *location;
};

// The position in this table feeds the hashes and ids of the posts, so reordering the entries
// changes what each account says.
const Author authors[] = {
    {SocialApiServer::demoScreenName, "Harbor Street Desk",
     "Market notes from the Harbor Street Capital trading desk. Levels, movers and the tape.", "New York, NY"},
    {"TapeReaderNYC", "Tape Reader", "Reading the prints so you do not have to. Not advice.", "Manhattan"},
    {"OpeningBellLab", "Opening Bell Lab", "Pre-market scans, gap plays and the first hour.", "Chicago, IL"},
};
constexpr int postsPerAccount = 24;

// The posts of one author about the listings, newest first.
QList<SocialApiServer::Post> makePosts(int authorIndex, const QVector<ListingDirectory::Entry> &listings, quint64 seed,
                                       const QDateTime &now)
{
    using Link = SocialApiServer::Link;
    QList<SocialApiServer::Post> posts;
    // Leaves before pick() would take a remainder by a size of zero.
    if (listings.isEmpty())
        return posts;
    const int authorCount = int(sizeof(authors) / sizeof(authors[0]));
    const QString screenName = QLatin1String(authors[authorIndex].screenName);
    QDateTime time = now;
    for (int i = 0; i < postsPerAccount; ++i) {
        // Depends on the seed, the author and the post's number and not on the clock, so the same
        // listings and seed give the same texts; the times alone move with now.
        const quint64 h = ContentRandom::hash(seed, {0x50c1a1u, quint64(authorIndex), quint64(i)});
        // Each salt makes a separate draw from the same hash, so one post can name several
        // listings. Two salts may still land on the same listing.
        auto pick = [&](quint64 salt) {
            return listings.at(int(ContentRandom::hash(h, {salt}) % quint64(listings.size())));
        };
        const ListingDirectory::Entry listing = pick(1);
        const QString symbol = listing.symbol;
        // Listings without a price are written about as if they traded at 20.
        const double last = listing.price > 0 ? listing.price : 20.0;
        // Read as a percentage by the texts below.
        const double move = 0.5 + ContentRandom::unit(ContentRandom::hash(h, {2})) * 6.5;
        // With three authors the offset is 1 or 2, so an author never mentions itself. With two
        // authors in the table an offset of 2 would come back to the same one.
        const QString other = QLatin1String(authors[(authorIndex + 1 + int(h % 2)) % authorCount].screenName);
        // Steps back from the previous post by 17 minutes plus a drawn number of minutes, which
        // keeps the list newest first.
        time = time.addSecs(-60 * (17 + qint64(ContentRandom::between(ContentRandom::hash(h, {3}), 0, 400))));

        SocialApiServer::Post post;
        // Ids fall as posts get older: the newest adds 24 * 977 = 23448, the oldest 977. That
        // stays well below the million between authors, so ranges do not meet, and the step leaves
        // room for the id + 1 that postObject() gives a picture.
        post.id = 1400000000000000000ULL + quint64(authorIndex) * 1000000ULL + quint64(postsPerAccount - i) * 977ULL;
        post.createdAt = time.toUTC();
        const Link chart{QStringLiteral("https://t.co/") + hashText(ContentRandom::hash(h, {4}), 10),
                         QStringLiteral("https://quorvane.test/charts/") + symbol,
                         QStringLiteral("quorvane.test/charts/") + symbol};
        // Its long address contains the post's id, so the id has to be set before this.
        const Link photo{QStringLiteral("https://t.co/") + hashText(ContentRandom::hash(h, {5}), 10),
                         QStringLiteral("https://social.test/%1/status/%2/photo/1").arg(screenName).arg(post.id),
                         QStringLiteral("pic.social.test/") + hashText(ContentRandom::hash(h, {6}), 10)};
        // Every tag, mention and link placed in a text must also be listed in the post, in the
        // order it appears, since postObject() searches for them one after the other. The strings
        // go into a single arg() call, so a percent sign inside a company name is not taken for a
        // marker.
        switch (h % 8) {
        case 0:
            // With a price of 50 and a move of 4 this speaks of 3.5x average volume and a next
            // level of 52.00.
            post.text = QStringLiteral("#%1 pushing through %2 on %3x average volume. Next level %4.\r\nChart: %5")
                            .arg(symbol, price(last), QString::number(1.5 + move / 2, 'f', 1),
                                 price(last * (1 + move / 100)), chart.url);
            post.hashtags = QStringList{symbol};
            post.urls = QList<SocialApiServer::Link>{chart};
            break;
        case 1:
            // Bit 4 of the hash picks up or down; the template uses bits 0 to 2, so the two
            // choices are independent. The levels lie 2% either side of the price: 49.00 and 51.00
            // for 50.
            post.text = QStringLiteral("%1 (#%2) %3 %4% early. Levels via @%5: %6 / %7 %8")
                            .arg(listing.companyName, symbol,
                                 h & 16 ? QStringLiteral("gaps up") : QStringLiteral("slips"),
                                 QString::number(move, 'f', 1), other, price(last * 0.98), price(last * 1.02),
                                 chart.url);
            post.hashtags = QStringList{symbol};
            post.mentions = QStringList{other};
            post.urls = QList<SocialApiServer::Link>{chart};
            break;
        case 2: {
            // May equal the first symbol or the third. The tag is then listed twice, and indices()
            // still finds a separate place for each.
            const QString second = pick(7).symbol;
            const QString third = pick(8).symbol;
            post.text = QStringLiteral("Pre-market movers:\r\n#%1 +%2%\r\n#%3 -%4%\r\n#%5 +%6%\r\nFull list %7")
                            .arg(symbol, QString::number(move, 'f', 1), second,
                                 QString::number(move / 2, 'f', 1), third, QString::number(move / 3, 'f', 1),
                                 chart.url);
            post.hashtags = QStringList{symbol, second, third};
            post.urls = QList<SocialApiServer::Link>{chart};
            break;
        }
        case 3:
            post.text = QStringLiteral("Short-sale restriction on #%1 after a 10% drop; shorts only on upticks now. %2")
                            .arg(symbol, photo.url);
            post.hashtags = QStringList{symbol};
            post.media = QList<SocialApiServer::Link>{photo};
            break;
        case 4:
            post.text = QStringLiteral("Earnings due from %1 this week. #%2 implied move %3%. h/t @%4")
                            .arg(listing.companyName, symbol, QString::number(move, 'f', 1), other);
            post.hashtags = QStringList{symbol};
            post.mentions = QStringList{other};
            break;
        case 5:
            // The range is half the move on each side: a price of 50 and a move of 4 give
            // 49.00-51.00, with volume at 2.3x.
            post.text = QStringLiteral("Closing recap #%1: range %2-%3, last %4.\nVolume %5x average. %6")
                            .arg(symbol, price(last * (1 - move / 200)), price(last * (1 + move / 200)), price(last),
                                 QString::number(1 + move / 3, 'f', 1), photo.url);
            post.hashtags = QStringList{symbol};
            post.media = QList<SocialApiServer::Link>{photo};
            break;
        case 6:
            // The bare > and & go to the client as they are; nothing here escapes them for HTML.
            post.text = QStringLiteral("Level II on #%1: bids > offers at %2 & size stacking. Watch the tape. %3")
                            .arg(symbol, price(last), chart.url);
            post.hashtags = QStringList{symbol};
            post.urls = QList<SocialApiServer::Link>{chart};
            break;
        // The remaining remainder, 7. A listing without a sector is spoken of as "Funds".
        default:
            post.text = QStringLiteral("Thanks @%1 for the #%2 read this morning. %3 leading today.\r\n%4")
                            .arg(other, symbol, listing.sector.isEmpty() ? QStringLiteral("Funds") : listing.sector,
                                 photo.url);
            post.hashtags = QStringList{symbol};
            post.mentions = QStringList{other};
            post.media = QList<SocialApiServer::Link>{photo};
            break;
        }
        posts.append(post);
    }
    return posts;
}

void drawProfilePicture(QImage &image, quint64 h)
{
    // What the circle leaves uncovered stays transparent, so the picture looks round on any
    // background.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The hash sets the hue alone; fixed saturation and brightness keep the light candles visible
    // against it.
    painter.setBrush(QColor::fromHsv(int(h % 360), 150, 190));
    painter.drawEllipse(QRectF(0, 0, image.width(), image.height()));
    // Three candles.
    const double w = image.width();
    painter.setBrush(QColor(0xf4, 0xf7, 0xfb));
    for (int i = 0; i < 3; ++i) {
        // Each candle reads its own byte of the hash and starts at 0.25, 0.37 or 0.49 of the
        // width, which is 12, about 18 or about 24 pixels down in a picture of 48.
        const double top = w * (0.25 + 0.12 * double((h >> (8 * i)) % 3));
        const double x = w * (0.28 + 0.17 * i);
        painter.drawRect(QRectF(x, top, w * 0.1, w * 0.72 - top));
        // The thin wick starts 0.08 of the width above the body and ends level with it, at 0.72 of
        // the width.
        painter.drawRect(QRectF(x + w * 0.04, top - w * 0.08, w * 0.02, w * 0.8 - top));
    }
}

void drawChart(QImage &image, quint64 h)
{
    image.fill(QColor(0xfb, 0xfc, 0xfd));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xe1, 0xe4, 0xe8), 1));
    // In a picture 338 pixels high the lines fall at 40, 100, 160, 220 and 280.
    for (int y = 40; y < image.height(); y += 60)
        painter.drawLine(0, y, image.width(), y);
    QPainterPath path;
    double value = image.height() / 2.0;
    for (int x = 0; x <= image.width(); x += 6) {
        // A random walk, one step for every 6 pixels. For a draw between 0 and 1 the step runs
        // from -6.72 to +7.28 pixels; y grows downwards, so the line leans very slightly down.
        value += (ContentRandom::unit(ContentRandom::hash(h, {quint64(x)})) - 0.48) * 14;
        value = qBound(20.0, value, image.height() - 20.0);
        if (x == 0)
            path.moveTo(x, value);
        else
            path.lineTo(x, value);
    }
    painter.setPen(QPen(QColor(0x2f, 0x8c, 0xca), 3));
    painter.drawPath(path);
}

// Encodes in memory through a QBuffer. The drawing functions have let go of their painter by the
// time they return, so the image is complete here.
QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Credentials are drawn anew for each instance, so a client has to read them through consumerKey()
// and consumerSecret(). The accounts are ready before start() is called.
SocialApiServer::SocialApiServer(const TestCertificateAuthority &authority, const ListingDirectory &listings)
    : m_authority(authority)
    , m_consumerKey(randomText(25))
    , m_consumerSecret(randomText(50))
{
    QVector<ListingDirectory::Entry> companies;
    const QVector<ListingDirectory::Entry> entries = listings.entries();
    for (const ListingDirectory::Entry &entry : entries) {
        // Posts name a symbol and a company, so companies that have a symbol are preferred.
        if (entry.kind == ListingDirectory::Kind::Company && !entry.symbol.isEmpty())
            companies.append(entry);
    }
    // Without any such company all listings are used; if there are none at all, the accounts exist
    // but have no posts.
    if (companies.isEmpty())
        companies = entries;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < int(sizeof(authors) / sizeof(authors[0])); ++i) {
        Account account;
        account.screenName = QLatin1String(authors[i].screenName);
        account.name = QLatin1String(authors[i].name);
        account.description = QLatin1String(authors[i].description);
        account.location = QLatin1String(authors[i].location);
        account.posts = makePosts(i, companies, listings.seed(), now);
        // Keyed in lower case so that lookups ignore case; the account itself keeps the spelling
        // to display.
        m_accounts.insert(account.screenName.toLower(), account);
    }
}

SocialApiServer::~SocialApiServer()
{
    // Joins both threads, which must not be joinable when their members are destroyed.
    stop();
}

// Begins with stop(), so a second call replaces running servers. Accounts, issued tokens, faults
// and the log are kept across a restart. On true both servers are accepting connections.
bool SocialApiServer::start(int port)
{
    stop();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The stop() above sets the flag even if nothing was running; left set, it would make
        // every stall and pause end its response at once.
        m_stopping = false;
    }
    if (!m_authority.isValid()) {
        std::fprintf(stderr, "social: the certificate authority is not usable\n");
        return false;
    }
    // Starts one server and waits until it accepts. The flag ends the wait if listening fails, and
    // the thread is handed back in either case for stop() to join.
    auto runServer = [](httplib::Server *server, std::thread &thread) {
        auto ended = std::make_shared<std::atomic<bool>>(false);
        thread = std::thread([server, ended] {
            server->listen_after_bind();
            *ended = true;
        });
        // stop() only reaches a server whose accept loop has begun.
        while (!server->is_running() && !*ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return !*ended;
    };

    m_api = std::make_unique<httplib::SSLServer>(m_authority.serverCertificate(), m_authority.serverKey());
    m_pictures = std::make_unique<httplib::Server>();
    // An SSL server that could not take its certificate or key is not valid and would not listen.
    if (!m_api->is_valid())
        return false;
    // An idle keep-alive connection holds a worker until this runs out, and
    // stop() waits for the workers.
    m_api->set_keep_alive_timeout(1);
    m_pictures->set_keep_alive_timeout(1);
    // Routes are installed before either server runs, so no worker reads the tables while they are
    // being filled.
    installRoutes(*m_api);
    installPictureRoutes(*m_pictures);

    // A fixed port that cannot be bound becomes -1, the same as a failed search for a free one, so
    // the check below covers both.
    m_port = port == 0 ? m_api->bind_to_any_port(host) : (m_api->bind_to_port(host, port) ? port : -1);
    // The system chooses this port whatever the argument; clients learn it from the addresses in
    // the JSON.
    m_picturePort = m_pictures->bind_to_any_port(host);
    // Evaluated from left to right: no thread starts unless both ports are bound, and the picture
    // server starts only once the API runs. stop() then clears away whatever had been started.
    if (m_port <= 0 || m_picturePort <= 0 || !runServer(m_api.get(), m_apiThread)
        || !runServer(m_pictures.get(), m_pictureThread)) {
        stop();
        return false;
    }
    return true;
}

// Also cleans up after a start() that failed halfway, so each step checks whether there is
// anything to do. Safe to repeat, since the members are left empty and the ports at -1.
void SocialApiServer::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Changed under the mutex, so a worker about to wait in stall() or pause() cannot miss the
        // wake-up that follows.
        m_stopping = true;
    }
    // Before the joins, because the server threads end only after their workers, and a stalled
    // worker could hold them for minutes.
    m_wake.notify_all();
    if (m_api)
        m_api->stop();
    if (m_pictures)
        m_pictures->stop();
    if (m_apiThread.joinable())
        m_apiThread.join();
    if (m_pictureThread.joinable())
        m_pictureThread.join();
    // The threads use plain pointers to the servers, so these go after the joins.
    m_api.reset();
    m_pictures.reset();
    m_port = -1;
    m_picturePort = -1;
}

int SocialApiServer::port() const
{
    return m_port;
}

int SocialApiServer::picturePort() const
{
    return m_picturePort;
}

// Of use after start() has succeeded; while stopped the port in it is -1. The API speaks TLS,
// hence https, unlike pictureAddress().
QString SocialApiServer::baseAddress() const
{
    return QStringLiteral("https://%1:%2").arg(QLatin1String(host)).arg(m_port);
}

QString SocialApiServer::pictureAddress() const
{
    return QStringLiteral("http://%1:%2").arg(QLatin1String(host)).arg(m_picturePort);
}

QString SocialApiServer::consumerKey() const
{
    return m_consumerKey;
}

QString SocialApiServer::consumerSecret() const
{
    return m_consumerSecret;
}

// Returns the spelling to display, not the lower-case keys.
QStringList SocialApiServer::screenNames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QStringList names;
    for (const Account &account : m_accounts)
        names << account.screenName;
    return names;
}

// Returns a copy; an unknown name gives a default Account instead of an error. To change an
// account, alter the copy and pass it to setAccount().
SocialApiServer::Account SocialApiServer::account(const QString &screenName) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accounts.value(screenName.toLower());
}

// Adds the account, or replaces the one whose name differs at most in case. Posts should be newest
// first, as timelineJson() serves them from the front.
void SocialApiServer::setAccount(const Account &account)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_accounts.insert(account.screenName.toLower(), account);
}

// Builds the very object the timeline would send without a fault, so the two can be compared. The
// index counts all posts of the account, even those beyond the timeline's length; an unknown name
// or an index out of range gives an empty array. The lock covers postObject(), which reads
// m_accounts.
QByteArray SocialApiServer::postJson(const QString &screenName, int index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_accounts.constFind(screenName.toLower());
    if (it == m_accounts.cend() || index < 0 || index >= it->posts.size())
        return {};
    return QJsonDocument(postObject(*it, it->posts.at(index), Fault::None)).toJson(QJsonDocument::Compact);
}

// The fault stays until it is replaced or cleared; it is not counted down. A request already
// stalled goes on waiting, because stall() watches the generation and the stop flag, not the
// fault.
void SocialApiServer::setFault(Route route, Fault fault)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_faults[route] = fault;
    }
    m_wake.notify_all();
}

// Also puts the status for ErrorStatus back to 500, so a test that changed it leaves nothing
// behind.
void SocialApiServer::clearFaults()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_faults.clear();
        m_errorStatus = 500;
    }
    m_wake.notify_all();
}

void SocialApiServer::setErrorStatus(int status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_errorStatus = status;
}

// Frees the requests stalled at this moment. A later one remembers the new generation and waits
// for the next call, so nothing has to be reset.
void SocialApiServer::releaseStalled()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_stallGeneration;
    }
    m_wake.notify_all();
}

int SocialApiServer::stalledCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stalled;
}

// A copy in order of arrival. Token and timeline requests are logged; pictures and unknown paths
// are not.
std::vector<SocialApiServer::RecordedRequest> SocialApiServer::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<SocialApiServer::RecordedRequest> SocialApiServer::requestsTo(Route route) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<RecordedRequest> result;
    std::copy_if(m_requests.begin(), m_requests.end(), std::back_inserter(result),
                 [route](const RecordedRequest &request) { return request.route == route; });
    return result;
}

void SocialApiServer::clearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}

// Counts the tokens of the instance's whole life: neither stop() nor clearRequests() takes any
// away.
int SocialApiServer::tokensIssued() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tokens.size();
}

// Looks the route up without adding it, and returns a copy so that the reply can be built and sent
// without holding the lock for the fault.
SocialApiServer::Fault SocialApiServer::faultOf(Route route) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_faults.find(route);
    return it == m_faults.end() ? Fault::None : it->second;
}

// Fills the entry before taking the lock, so that other workers wait just for the append. It is
// called before the reply is made, so refused and stalled requests are logged too.
void SocialApiServer::record(Route route, const httplib::Request &req)
{
    RecordedRequest recorded;
    recorded.route = route;
    recorded.method = QString::fromStdString(req.method);
    recorded.path = QString::fromStdString(req.path);
    // Taken from the raw target to keep the items in the order sent; httplib's own parameters are
    // sorted by key.
    const auto mark = req.target.find('?');
    if (mark != std::string::npos)
        recorded.query = QUrlQuery(QString::fromStdString(req.target.substr(mark + 1))).queryItems(QUrl::FullyDecoded);
    // Header names do not depend on case, so they are stored in lower case and can be looked up in
    // one spelling.
    for (const auto &header : req.headers)
        recorded.headers.insert(QByteArray::fromStdString(header.first).toLower(),
                                QByteArray::fromStdString(header.second));
    recorded.body = QByteArray::fromStdString(req.body);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(std::move(recorded));
}

void SocialApiServer::installRoutes(httplib::SSLServer &server)
{
    server.Post("/oauth2/token", [this](const httplib::Request &req, httplib::Response &res) {
        record(Route::Token, req);
        // Read once and used for both building and sending, so a setFault() in between cannot mix
        // two faults in one answer.
        const Fault fault = faultOf(Route::Token);
        const Reply reply = tokenReply(req, fault);
        // A refused request keeps its own error: wrong credentials give 403 even while a Stall or
        // ErrorStatus is set for the route.
        send(reply.status == 200 ? fault : Fault::None, reply, res);
    });
    server.Get("/1.1/statuses/user_timeline.json", [this](const httplib::Request &req, httplib::Response &res) {
        record(Route::Timeline, req);
        const Fault fault = faultOf(Route::Timeline);
        const Reply reply = timelineReply(req, fault);
        send(reply.status == 200 ? fault : Fault::None, reply, res);
    });
    // Only for requests no route took; streamed answers have an empty body
    // too and must be left alone.
    server.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        // httplib runs this for statuses of 400 and above. Replies built by this class already
        // have a body and pass through unchanged.
        if (res.body.empty() && !res.content_provider_)
            res.set_content(errors(34, "Sorry, that page does not exist."), jsonType);
    });
}

void SocialApiServer::installPictureRoutes(httplib::Server &server)
{
    // Makes the handler for one kind of picture. The inner function copies this and the pointer to
    // the literal, so it does not depend on the local one that made it.
    auto serve = [this](const char *kind) {
        return [this, kind](const httplib::Request &req, httplib::Response &res) {
            // Match 0 is the whole path and match 1 the name in parentheses.
            const QByteArray bytes = req.matches.size() < 2
                ? QByteArray()
                : picture(QLatin1String(kind), QString::fromStdString(req.matches[1]));
            if (bytes.isEmpty()) {
                res.status = 404;
                res.set_content("Not found", "text/plain");
                return;
            }
            res.status = 200;
            res.set_content(bytes.constData(), size_t(bytes.size()), "image/png");
        };
    };
    // For "/profile_images/TapeReaderNYC_normal.png" the name is "TapeReaderNYC": the pattern also
    // allows underscores, but gives "_normal" back so that the rest can match.
    server.Get(R"(/profile_images/([A-Za-z0-9_]+)_normal\.png)", serve("profile"));
    server.Get(R"(/media/(\d+)\.png)", serve("media"));
}

// Returns the cached PNG or draws it, and an empty array for a name that belongs to no account or
// post. Drawing happens between two short locks, so two requests may both draw a new picture; the
// hash comes from the key, so they get the same one and the second insert changes nothing.
QByteArray SocialApiServer::picture(const QString &kind, const QString &name)
{
    // The kind is part of the key, for example "profile/tapereadernyc", so a screen name made of
    // digits cannot clash with a post's id.
    const QString key = kind + QLatin1Char('/') + name.toLower();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto cached = m_pictureCache.constFind(key);
        if (cached != m_pictureCache.cend())
            return *cached;
        bool known = false;
        if (kind == QLatin1String("profile")) {
            known = m_accounts.contains(name.toLower());
        } else {
            // A post counts only if it lists media, so the id of a text-only post gives 404.
            for (const Account &account : qAsConst(m_accounts)) {
                for (const Post &post : account.posts)
                    known = known || (!post.media.isEmpty() && QString::number(post.id) == name);
            }
        }
        if (!known)
            return {};
    }
    const quint64 h = ContentRandom::hash(qHash(key), {7});
    QImage image;
    if (kind == QLatin1String("profile")) {
        // Has an alpha channel, which the transparent corners need.
        image = QImage(48, 48, QImage::Format_ARGB32_Premultiplied);
        drawProfilePicture(image, h);
    } else {
        // The same 600 by 338 that postObject() states under "sizes"; change both together.
        image = QImage(600, 338, QImage::Format_RGB32);
        drawChart(image, h);
    }
    const QByteArray bytes = png(image);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pictureCache.insert(key, bytes);
    return bytes;
}

// Issues a token if the content type, the Basic credentials and the body all match. The content
// type is compared without regard to case, the other two exactly.
SocialApiServer::Reply SocialApiServer::tokenReply(const httplib::Request &req, Fault fault)
{
    const std::string basic =
        "Basic " + (m_consumerKey + QLatin1Char(':') + m_consumerSecret).toUtf8().toBase64().toStdString();
    const bool verified = QByteArray::fromStdString(req.get_header_value("Content-Type")).toLower()
            == QByteArray(tokenContentType).toLower()
        && req.get_header_value("Authorization") == basic && req.body == tokenBody;
    // The one refusal with a label, given alike for a bad header, a bad key and a bad body.
    if (!verified)
        return {403, jsonType, errors(99, "Unable to verify your credentials", "authenticity_token_error")};

    const QString token = QStringLiteral("AAAAAAAAAAAAAAAAAAAAA") + randomText(91);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Remembered before the answer leaves, so the client may use the token as soon as it has
        // it.
        m_tokens.insert(token);
    }
    const QJsonObject answer{{QStringLiteral("token_type"), QStringLiteral("bearer")},
                             {QStringLiteral("access_token"), token}};
    // The token inside the array is registered like any other; it is the shape of the answer alone
    // that is wrong.
    if (fault == Fault::WrongShape)
        return {200, jsonType, json(QJsonArray{answer})};
    return {200, jsonType, json(answer)};
}

// Checks the token before the name, so an unauthorised request gets 401 even for an unknown
// account.
SocialApiServer::Reply SocialApiServer::timelineReply(const httplib::Request &req, Fault fault)
{
    const std::string authorization = req.get_header_value("Authorization");
    const std::string bearer = "Bearer ";
    // Held to the end: the account found below is read in place, and timelineJson() and
    // postObject() rely on their caller's lock.
    std::lock_guard<std::mutex> lock(m_mutex);
    // The text is cut after "Bearer " only when that prefix matched, so substr() stays within the
    // header even if it is empty.
    const bool authorised = authorization.compare(0, bearer.size(), bearer) == 0
        && m_tokens.contains(QString::fromStdString(authorization.substr(bearer.size())));
    if (!authorised)
        return {401, jsonType, errors(89, "Invalid or expired token.")};
    const auto it = m_accounts.constFind(QString::fromStdString(req.get_param_value("screen_name")).toLower());
    // A missing parameter reads as an empty name, so it is tested for separately and cannot match
    // an account stored under an empty name.
    if (it == m_accounts.cend() || !req.has_param("screen_name"))
        return {404, jsonType, errors(34, "Sorry, that page does not exist.")};
    return {200, jsonType, timelineJson(*it, fault).toStdString()};
}

// The caller must hold m_mutex. Posts are taken from the front, so when an account has more than
// timelineLength it is the oldest that are left out.
QByteArray SocialApiServer::timelineJson(const Account &account, Fault fault) const
{
    QJsonArray posts;
    for (int i = 0; i < account.posts.size() && i < timelineLength; ++i)
        posts.append(postObject(account, account.posts.at(i), fault));
    // Puts a bare number in second place, after a good post; in an empty timeline it becomes the
    // sole element.
    if (fault == Fault::NonObjectElement)
        posts.insert(qMin(1, posts.size()), 42);
    // The same posts, but as {"statuses":[...]} where the client expects the array itself.
    if (fault == Fault::WrongShape)
        return QJsonDocument(QJsonObject{{QStringLiteral("statuses"), posts}}).toJson(QJsonDocument::Compact);
    return QJsonDocument(posts).toJson(QJsonDocument::Compact);
}

// The caller must hold m_mutex, because mentions are looked up in m_accounts. Picture addresses
// are made here and not stored in the posts, so they follow the port of the present start().
QJsonObject SocialApiServer::postObject(const Account &account, const Post &post, Fault fault) const
{
    const QString pictures = pictureAddress();
    QJsonArray hashtags;
    // One search position for each kind of entity, set back to 0 between kinds, because tags,
    // mentions and links are mixed in the text.
    int from = 0;
    for (const QString &tag : post.hashtags)
        hashtags.append(QJsonObject{{QStringLiteral("text"), tag},
                                    {QStringLiteral("indices"), indices(post.text, QLatin1Char('#') + tag, &from)}});
    QJsonArray mentions;
    from = 0;
    for (const QString &name : post.mentions) {
        const auto mentioned = m_accounts.constFind(name.toLower());
        // A nine-digit id from 100000000 to 999999999, made from the lower-case name with the same
        // salt as userId below, so a mention carries the id that the account's own posts show.
        const quint64 id = ContentRandom::hash(qHash(name.toLower()), {9}) % 900000000ULL + 100000000ULL;
        mentions.append(QJsonObject{
            {QStringLiteral("screen_name"), name},
            {QStringLiteral("name"), mentioned == m_accounts.cend() ? name : mentioned->name},
            {QStringLiteral("id"), double(id)},
            {QStringLiteral("id_str"), QString::number(id)},
            {QStringLiteral("indices"), indices(post.text, QLatin1Char('@') + name, &from)},
        });
    }
    QJsonArray urls;
    from = 0;
    for (const Link &link : post.urls)
        urls.append(QJsonObject{{QStringLiteral("url"), link.url},
                                {QStringLiteral("expanded_url"), link.expandedUrl},
                                {QStringLiteral("display_url"), link.displayUrl},
                                {QStringLiteral("indices"), indices(post.text, link.url, &from)}});
    QJsonArray media;
    from = 0;
    for (const Link &link : post.media) {
        const QString picture = QStringLiteral("%1/media/%2.png").arg(pictures).arg(post.id);
        media.append(QJsonObject{
            {QStringLiteral("id"), double(post.id + 1)},
            {QStringLiteral("id_str"), QString::number(post.id + 1)},
            {QStringLiteral("type"), QStringLiteral("photo")},
            {QStringLiteral("url"), link.url},
            {QStringLiteral("expanded_url"), link.expandedUrl},
            {QStringLiteral("display_url"), link.displayUrl},
            {QStringLiteral("media_url"), picture},
            {QStringLiteral("indices"), indices(post.text, link.url, &from)},
            {QStringLiteral("sizes"),
             QJsonObject{{QStringLiteral("large"), QJsonObject{{QStringLiteral("w"), 600},
                                                                {QStringLiteral("h"), 338},
                                                                {QStringLiteral("resize"), QStringLiteral("fit")}}}}},
        });
    }
    QJsonObject entities{{QStringLiteral("hashtags"), hashtags},
                         {QStringLiteral("symbols"), QJsonArray()},
                         {QStringLiteral("user_mentions"), mentions},
                         {QStringLiteral("urls"), urls}};
    // Left out altogether when there is no picture, while the other kinds stay as empty arrays.
    if (!media.isEmpty())
        entities.insert(QStringLiteral("media"), media);

    const quint64 userId = ContentRandom::hash(qHash(account.screenName.toLower()), {9}) % 900000000ULL + 100000000ULL;
    // The counts are derived from the id and so stay the same between requests: id 100000000 gives
    // 17200 followers and 180 friends. statuses_count covers all posts, not just those the
    // timeline sends.
    const QJsonObject user{
        {QStringLiteral("id"), double(userId)},
        {QStringLiteral("id_str"), QString::number(userId)},
        {QStringLiteral("name"), account.name},
        {QStringLiteral("screen_name"), account.screenName},
        {QStringLiteral("location"), account.location},
        {QStringLiteral("description"), account.description},
        {QStringLiteral("url"), QJsonValue::Null},
        {QStringLiteral("protected"), false},
        {QStringLiteral("followers_count"), 1200 + int(userId % 48000)},
        {QStringLiteral("friends_count"), 80 + int(userId % 700)},
        {QStringLiteral("statuses_count"), account.posts.size()},
        {QStringLiteral("created_at"), QStringLiteral("Thu Mar 14 13:30:00 +0000 2019")},
        {QStringLiteral("verified"), false},
        {QStringLiteral("profile_image_url"),
         QStringLiteral("%1/profile_images/%2_normal.png").arg(pictures, account.screenName)},
    };
    // The usual form is "Thu Mar 14 13:30:00 +0000 2019"; the fault sends the same moment as
    // "2019-03-14T13:30:00Z".
    const QString createdAt = fault == Fault::OtherDateShape ? post.createdAt.toUTC().toString(Qt::ISODate)
                                                             : createdAtText(post.createdAt);
    // A double cannot hold ids of this size exactly: near 1.4e18 neighbouring values lie 256
    // apart. "id" is therefore rounded, and "id_str" carries the exact number.
    return QJsonObject{
        {QStringLiteral("created_at"), createdAt},
        {QStringLiteral("id"), double(post.id)},
        {QStringLiteral("id_str"), QString::number(post.id)},
        {QStringLiteral("text"), post.text},
        {QStringLiteral("truncated"), false},
        {QStringLiteral("entities"), entities},
        {QStringLiteral("source"), QStringLiteral("Quorvane Desk")},
        {QStringLiteral("user"), user},
        {QStringLiteral("retweet_count"), int(post.id % 40)},
        {QStringLiteral("favorite_count"), int(post.id % 130)},
        {QStringLiteral("favorited"), false},
        {QStringLiteral("retweeted"), false},
        {QStringLiteral("lang"), QStringLiteral("en")},
    };
}

// Returns false if the server is stopping, and the caller then drops the response. Being released
// and running into the time limit both return true, and the answer goes on. The wait gives up
// m_mutex, so other requests are served meanwhile.
bool SocialApiServer::stall()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const quint64 generation = m_stallGeneration;
    ++m_stalled;
    m_wake.wait_for(lock, longestStall, [&] { return m_stopping || m_stallGeneration != generation; });
    --m_stalled;
    return !m_stopping;
}

// A sleep that stop() can cut short. Other wake-ups, such as a release of stalled requests, find
// the stop flag unset and the wait goes on for the rest of its time.
bool SocialApiServer::pause(int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
    return !m_stopping;
}

// Works in two steps: the first switch changes what is sent, the second how it is sent.
// WrongShape, NonObjectElement and OtherDateShape were already worked into the body when it was
// built, so here they go out like an ordinary reply.
void SocialApiServer::send(Fault fault, Reply reply, httplib::Response &res)
{
    res.status = reply.status;
    switch (fault) {
    case Fault::ErrorStatus: {
        // setErrorStatus() may run on another thread, so the status is read under the lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        reply.status = res.status = m_errorStatus;
        reply.body = errors(131, "Internal error");
        break;
    }
    case Fault::NotJson:
        reply.contentType = "text/html; charset=utf-8";
        reply.body = "<html><head><title>Over capacity</title></head><body>Something is technically wrong."
                     "</body></html>";
        break;
    // Fills the body up to 1179648 bytes: a reply of 2000 bytes gets 1177648 blanks. The std::min
    // keeps the unsigned subtraction from wrapping when the body is longer than that already.
    case Fault::Oversized:
    case Fault::OversizedChunked:
        // Trailing blanks keep the document valid JSON.
        reply.body.append(oversizedBytes - std::min(oversizedBytes, reply.body.size()), ' ');
        break;
    default:
        break;
    }

    // Owned jointly with the providers below, which httplib calls after this method has returned.
    auto body = std::make_shared<std::string>(std::move(reply.body));
    switch (fault) {
    case Fault::BodyInPieces: {
        // A third, rounded up: 10 bytes go as 4, 4 and 2. The length is announced in full from the
        // start.
        const size_t piece = std::max<size_t>(1, (body->size() + 2) / 3);
        res.set_content_provider(body->size(), reply.contentType,
                                 [this, body, piece](size_t offset, size_t length, httplib::DataSink &sink) {
                                     // The first piece goes at once and the later ones wait 150 ms
                                     // each. False gives up the response when the server stops, so
                                     // stop() does not have to wait for the remaining pieces.
                                     if (offset > 0 && !pause(150))
                                         return false;
                                     return sink.write(body->data() + offset, std::min(piece, length));
                                 });
        return;
    }
    case Fault::Stall:
        // The client gets the headers and up to 16 bytes, then silence in the middle of the body.
        // After a release the rest follows and the answer is complete.
        res.set_content_provider(body->size(), reply.contentType,
                                 [this, body](size_t offset, size_t length, httplib::DataSink &sink) {
                                     if (offset == 0)
                                         return sink.write(body->data(), std::min<size_t>(16, length));
                                     // True here also means that the time limit has passed, so a
                                     // forgotten stall ends in a whole answer.
                                     if (!stall())
                                         return false;
                                     return sink.write(body->data() + offset, length);
                                 });
        return;
    case Fault::OversizedChunked:
        // Sent without announcing a length, so the client can notice the excess only by counting
        // what arrives. A body padded to 1179648 bytes takes 18 pieces of 64 KiB.
        res.set_chunked_content_provider(reply.contentType, [body](size_t offset, httplib::DataSink &sink) {
            if (offset >= body->size()) {
                // Ends the chunked body; without it httplib would keep asking for more.
                sink.done();
                return true;
            }
            return sink.write(body->data() + offset, std::min<size_t>(64 * 1024, body->size() - offset));
        });
        return;
    default:
        res.set_content(*body, reply.contentType);
        return;
    }
}
