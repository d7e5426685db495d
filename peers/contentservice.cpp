/*
 * Answers web requests for made-up market content: news lists and story pages, company profiles,
 * key statistics, filings and daily event counts, as XML, JSON or HTML. Requests enter through
 * proxyMethod, vendorMethod or document, which pick a handler by name or path and give back
 * nothing when the request is not theirs. A handler checks its query items, takes the current
 * content and clock, asks the content for data and wraps the result in a Reply. Content, clock,
 * image host and earnings counts share one mutex, so they can be replaced while requests are being
 * answered. Content has to be set before the first request, as the handlers use the pointer
 * directly.
 */
#include "contentservice.h"

#include "marketcontent.h"
#include "newsfeed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QXmlStreamWriter>


// Each prefix is used both to build links and to take them apart again in document(), so a change
// here moves both sides together. The slashes at both ends matter: a base address is joined in
// front and an id or accession number behind.
const QString ContentService::STORY_PATH = QStringLiteral("/news/story/");
const QString ContentService::FILINGS_PATH = QStringLiteral("/filings/");

namespace {

using Reply = ContentService::Reply;
using QueryItems = ContentService::QueryItems;

// Used to read dates from requests and to write them in replies. In Qt's notation MM is the month
// and mm the minutes, so the case counts.
const QString dateFormat = QStringLiteral("yyyy-MM-dd");

// Goes through the proxy server's own lookup, so an item is found here by the same rules as there.
QString valueOf(const QueryItems &items, const QString &key)
{
    return QuoteProxyServer::queryValue(items, key);
}

// Tells an item that was left out from one that was sent with nothing in it, which the optional
// readers below treat differently. The key must match in case.
bool has(const QueryItems &items, const QString &key)
{
    for (const auto &item : items) {
        if (item.first == key)
            return true;
    }
    return false;
}

// Only the exact text "on" counts. The answer is just a flag carried in the Reply; the body is
// left uncompressed here.
bool gzipAsked(const QueryItems &items)
{
    return valueOf(items, QStringLiteral("gzip")) == QLatin1String("on");
}

// Errors are JSON even from handlers whose normal answer is XML or HTML, so a client has to look
// at the status before it parses the body.
Reply errorReply(int status, const QString &message)
{
    Reply reply;
    reply.status = status;
    reply.body = QJsonDocument(QJsonObject{{QStringLiteral("error"), message}}).toJson(QJsonDocument::Compact);
    return reply;
}

// Leaves the status and content type at Reply's defaults, as errorReply does with the content
// type.
Reply jsonReply(const QJsonObject &object, bool gzip = false)
{
    Reply reply;
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    reply.gzip = gzip;
    return reply;
}

// Takes the body by value because callers pass an array their XML writer still points to; the
// Reply gets its own.
Reply xmlReply(QByteArray body, bool gzip)
{
    Reply reply;
    reply.contentType = "text/xml; charset=utf-8";
    reply.body = std::move(body);
    reply.gzip = gzip;
    return reply;
}

// Title, lines and paragraphs come in as plain text and are escaped here, so callers must not
// escape them first.
Reply htmlReply(const QString &title, const QStringList &lines, const QStringList &paragraphs)
{
    // A single arg call fills both %1 marks, the title and the heading. Each piece is filled
    // before it is appended, so a percent sign and digit in text already on the page is never
    // taken for a place mark.
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head><body>\n"
                                  "<h1>%1</h1>\n")
                       .arg(title.toHtmlEscaped());
    for (const QString &line : lines)
        html += QStringLiteral("<p class=\"byline\">%1</p>\n").arg(line.toHtmlEscaped());
    for (const QString &paragraph : paragraphs)
        html += QStringLiteral("<p>%1</p>\n").arg(paragraph.toHtmlEscaped());
    html += QStringLiteral("</body></html>\n");
    Reply reply;
    reply.contentType = "text/html; charset=utf-8";
    reply.body = html.toUtf8();
    return reply;
}

// An optional date item: absent is fine, present must read.
bool readDate(const QueryItems &items, const QString &key, QDate &date)
{
    // An absent item leaves the caller's date as it was, normally invalid, which stands for no
    // limit given. A handler that needs the date must ask has() as well, as eventCount does.
    if (!has(items, key))
        return true;
    // A date that does not exist, such as 2024-02-30, reads as invalid, and so does an empty
    // value; both make the caller answer 400.
    date = QDate::fromString(valueOf(items, key), dateFormat);
    return date.isValid();
}

// An optional number of zero or more: when absent, the caller's default stands and the result is
// true. Empty text, "-1" and a value too large for 64 bits all give false, and the number may have
// been overwritten by then.
bool readNumber(const QueryItems &items, const QString &key, qint64 &number)
{
    if (!has(items, key))
        return true;
    bool ok = false;
    number = valueOf(items, key).toLongLong(&ok);
    return ok && number >= 0;
}

// CDATA lets headlines and links carry & and < as they are. Qt splits a text that contains the
// closing mark "]]>" over two sections, so the document stays well formed.
void writeCdataElement(QXmlStreamWriter &xml, const QString &name, const QString &text)
{
    xml.writeStartElement(name);
    xml.writeCDATA(text);
    xml.writeEndElement();
}

// The time is written in the zone the item already holds, without conversion. The ISO form drops
// milliseconds and ends a UTC time with Z.
QString vendorDateTime(const QDateTime &dateTime)
{
    return dateTime.toString(Qt::ISODate);
}

// The inverse of the path parsing in document(): id 42 gives the base address followed by
// /news/story/42.html. The base address must not end in a slash, since the path starts with one.
QString storyUrl(const QString &baseUrl, qint64 newsId)
{
    return baseUrl + ContentService::STORY_PATH + QString::number(newsId) + QStringLiteral(".html");
}

// One row of the statistics view. The value may be a number, a text or a live field reference;
// type and decoration tell the reader how to show it, and decoration is sent as empty text when
// there is none.
QJsonObject value(const QString &name, const QJsonValue &value, const QString &type, const QString &decoration = {})
{
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("value"), value},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("decoration"), decoration}};
}

// A live listing field, by its Level I wire code: the view shows the store's
// value and follows it.
QJsonValue liveField(int wireCode)
{
    // Code 6 becomes the text "FieldID:6", while figures fixed at the time of the request go out
    // as plain JSON values. The prefix is what tells the two apart.
    return QStringLiteral("FieldID:%1").arg(wireCode);
}

// A missing date still yields a value, the text "N/A", so the row stays in place. Readers of a row
// typed "date" must expect that text.
QJsonValue dateValue(const QDate &date)
{
    return date.isValid() ? QJsonValue(date.toString(dateFormat)) : QJsonValue(QStringLiteral("N/A"));
}

// The subsections key is present even when there are none, then holding an empty array, so a
// reader need not test for it.
QJsonObject section(const QString &position, const QString &name, const QJsonArray &values,
                    const QJsonArray &subsections = {})
{
    return QJsonObject{{QStringLiteral("position"), position},
                       {QStringLiteral("sname"), name},
                       {QStringLiteral("values"), values},
                       {QStringLiteral("subsections"), subsections}};
}

// The name key is "ssname" here and "sname" in a section; the two are not interchangeable.
QJsonObject subsection(const QString &name, const QJsonArray &values)
{
    return QJsonObject{{QStringLiteral("ssname"), name}, {QStringLiteral("values"), values}};
}

// The description's first sentence; the company's own name may hold a
// full stop ("Co.") that ends nothing.
QString firstSentence(const QString &description, const QString &name)
{
    // With the name "Acme Co." and the text "Acme Co. makes tools. It sells them.", the search
    // starts at 8, past the stop at 7, and finds the one at 20; left(21) keeps "Acme Co. makes
    // tools." with its full stop. Starting at 0 would return just the name. Without any ". " the
    // whole text is returned.
    const int end = description.indexOf(QStringLiteral(". "), description.startsWith(name) ? name.size() : 0);
    return end < 0 ? description : description.left(end + 1);
}

} // namespace

const QString ContentService::DEFAULT_NEWS_IMAGE_HOST = QStringLiteral("www.quotemedia.com");

// Copies a constant defined in this same source, so an instance should not be built as a global
// elsewhere, where it could be constructed before that constant.
ContentService::ContentService()
    : m_newsImageHost(DEFAULT_NEWS_IMAGE_HOST)
{
}

// Counts and range are replaced under one lock, so eventCount never pairs new counts with an old
// range. Both ends belong to the range, and a weekday inside it without an entry counts as zero,
// not as unknown.
void ContentService::setEarningsCounts(const QHash<QDate, int> &counts, const QDate &from, const QDate &to)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_earningsCounts = counts;
    m_earningsFrom = from;
    m_earningsTo = to;
}

void ContentService::setNewsImageHost(const QString &host)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_newsImageHost = host;
}

// Yields one complete table cell, which storyPage places in its header row after the headline
// cell. Only the image host varies; the other characters, white space included, are fixed.
QString ContentService::printButtonBlock(const QString &imageHost)
{
    // Exactly as the vendor's pages carry it: CR LF line ends, tab indents.
    const QString crlf = QStringLiteral("\r\n");
    // The arg call binds to the img text alone, not to the whole sum, so the other pieces must not
    // hold place marks. Inner lines are indented by seven tabs, the closing cell tag by six.
    return QStringLiteral("<td align=\"right\" style=\"font: bold 11px tahoma, verdana;\">") + crlf
        + QString(7, QLatin1Char('\t')) + QStringLiteral("<a href=\"javascript:window.print()\" class=\"buttonlinks\">")
        + crlf + QString(7, QLatin1Char('\t'))
        + QStringLiteral("<img src=\"http://%1/quotetools/images/printer.gif\" alt=\"Print\" title=\"Print\" "
                         "border=\"0\" />")
              .arg(imageHost)
        + crlf + QString(7, QLatin1Char('\t')) + QStringLiteral("</a>") + crlf + QString(6, QLatin1Char('\t'))
        + QStringLiteral("</td>");
}

// A request already running keeps the content it fetched, through its own shared pointer; only
// later calls to content() see the new one.
void ContentService::setContent(std::shared_ptr<const MarketContent> content)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_content = std::move(content);
}

// Returns a shared pointer by value, so the lock is needed only for the copy and the content
// outlives a replacement while the caller holds it. It takes m_mutex, so it must not be called
// with that mutex held.
std::shared_ptr<const MarketContent> ContentService::content() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_content;
}

// An empty function brings back the system clock, see now().
void ContentService::setClock(std::function<QDateTime()> clock)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clock = std::move(clock);
}

QDateTime ContentService::now() const
{
    // The clock is copied under the lock and called after its release. The mutex is not recursive,
    // so a clock that called back into this object would otherwise deadlock, and a slow one would
    // hold up other requests.
    std::function<QDateTime()> clock;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        clock = m_clock;
    }
    return clock ? clock() : QDateTime::currentDateTimeUtc();
}

// Names are matched exactly, case included. An empty result means the method is not known here,
// whereas a known method with bad items gives a Reply with an error status; callers must keep the
// two apart.
std::optional<ContentService::Reply> ContentService::proxyMethod(const QString &method, const QueryItems &items,
                                                                 const QString &) const
{
    if (method == QLatin1String("getNewsCache"))
        return newsCache(items);
    if (method == QLatin1String("getStory"))
        return story(items);
    if (method == QLatin1String("getKeyStatistics"))
        return keyStatistics(items);
    if (method == QLatin1String("getEventCount"))
        return eventCount(items);
    return std::nullopt;
}

// The ending, .xml or .json, is part of the method name, so the same name with another ending is
// not recognised. The base address goes only to the two handlers whose replies contain links.
std::optional<ContentService::Reply> ContentService::vendorMethod(const QString &mtd, const QueryItems &items,
                                                                  const QString &baseUrl) const
{
    if (mtd == QLatin1String("getHeadlines.xml"))
        return headlines(items, baseUrl);
    if (mtd == QLatin1String("getCompanyBySymbol.json"))
        return companyProfile(items);
    if (mtd == QLatin1String("getFilings.xml"))
        return filings(items, baseUrl);
    return std::nullopt;
}

ContentService::Reply ContentService::newsCache(const QueryItems &items) const
{
    // Zero stands for a client that has nothing yet, so leaving the item out and sending 0 are the
    // same first poll.
    qint64 lastId = 0;
    if (!readNumber(items, QStringLiteral("lastQrvNewsId"), lastId))
        return errorReply(400, QStringLiteral("lastQrvNewsId must be a cache id"));
    const std::shared_ptr<const MarketContent> source = content();
    // A first poll and a follow-up have separate limits on the number of items. The choice hangs
    // on lastId alone, so a client that starts again from 0 gets the first-poll limit.
    const QVector<MarketContent::NewsItem> news
        = source->newsCache(lastId, now(), lastId > 0 ? MOST_POLL_ITEMS : FIRST_POLL_ITEMS);

    QByteArray body;
    // Given a byte array, the writer encodes as UTF-8, which matches the charset xmlReply
    // declares.
    QXmlStreamWriter xml(&body);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("newscache"));
    xml.writeAttribute(QStringLiteral("count"), QString::number(news.size()));
    for (const MarketContent::NewsItem &item : news) {
        xml.writeStartElement(QStringLiteral("newsitem"));
        // Two ids with different uses: the cache id is what a client sends back as lastQrvNewsId,
        // the news id is what getStory and the story path take.
        xml.writeAttribute(QStringLiteral("qrvNewsId"), QString::number(item.cacheId));
        xml.writeAttribute(QStringLiteral("newsid"), QString::number(item.newsId));
        xml.writeAttribute(QStringLiteral("datetime"), vendorDateTime(item.dateTime));
        xml.writeAttribute(QStringLiteral("source"), item.source);
        writeCdataElement(xml, QStringLiteral("headline"), item.headline);
        xml.writeStartElement(QStringLiteral("symbols"));
        for (const QString &symbol : item.symbols)
            writeCdataElement(xml, QStringLiteral("symbol"), symbol);
        xml.writeEndElement();
        xml.writeEndElement();
    }
    // Ending the document also closes the elements still open, here newscache; the other XML
    // handlers rely on this for their outer elements too.
    xml.writeEndDocument();
    return xmlReply(body, gzipAsked(items));
}

ContentService::Reply ContentService::story(const QueryItems &items) const
{
    qint64 id = 0;
    // readNumber accepts an absent item, so has() is what makes the id compulsory.
    if (!has(items, QStringLiteral("id")) || !readNumber(items, QStringLiteral("id"), id))
        return errorReply(400, QStringLiteral("id must be a news id"));
    // Builds the story's path and lets document() serve it, so getStory with id 42 and
    // /news/story/42.html give the same page. Passing the parsed number also normalises it: "007"
    // asks for story 7.
    const auto reply = document(STORY_PATH + QString::number(id) + QStringLiteral(".html"), QString());
    // document() answers any path of this form, with a page or its own 404, so the second branch
    // merely keeps the optional from being read when empty.
    return reply ? *reply : errorReply(404, QStringLiteral("no such story"));
}

ContentService::Reply ContentService::headlines(const QueryItems &items, const QString &baseUrl) const
{
    MarketContent::HeadlineQuery query;
    qint64 perTopic = 0;
    // Dates that are left out stay invalid in the query, and perTopic and lastId keep their
    // defaults; what those mean is up to MarketContent::headlines.
    if (!readDate(items, QStringLiteral("start"), query.start) || !readDate(items, QStringLiteral("end"), query.end))
        return errorReply(400, QStringLiteral("dates are yyyy-MM-dd"));
    if (!readNumber(items, QStringLiteral("perTopic"), perTopic) || !readNumber(items, QStringLiteral("lastId"), query.lastId))
        return errorReply(400, QStringLiteral("perTopic and lastId are numbers"));
    const QString topics = valueOf(items, QStringLiteral("topics"));
    if (topics.trimmed().isEmpty())
        return errorReply(400, QStringLiteral("topics missing"));
    // Empty parts are dropped, so "AAA,,BBB" gives two topics. The reply's topics attribute still
    // echoes the text as it was sent.
    query.topics = topics.split(QLatin1Char(','), Qt::SkipEmptyParts);
    // The limit is applied in 64 bits before narrowing to int. Cast first, 4294967301 would wrap
    // to 5 and pass as a small request; this way it becomes 1000.
    query.perTopic = int(std::min<qint64>(perTopic, 1000));

    const QVector<MarketContent::NewsItem> news = content()->headlines(query, now());
    QByteArray body;
    QXmlStreamWriter xml(&body);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("results"));
    xml.writeStartElement(QStringLiteral("news"));
    xml.writeAttribute(QStringLiteral("topics"), topics);
    xml.writeAttribute(QStringLiteral("count"), QString::number(news.size()));
    for (const MarketContent::NewsItem &item : news) {
        xml.writeStartElement(QStringLiteral("newsitem"));
        xml.writeAttribute(QStringLiteral("newsid"), QString::number(item.newsId));
        xml.writeAttribute(QStringLiteral("datetime"), vendorDateTime(item.dateTime));
        xml.writeAttribute(QStringLiteral("source"), item.source);
        writeCdataElement(xml, QStringLiteral("headline"), item.headline);
        writeCdataElement(xml, QStringLiteral("storyurl"), storyUrl(baseUrl, item.newsId));
        xml.writeEndElement();
    }
    xml.writeEndDocument();
    return xmlReply(body, gzipAsked(items));
}

ContentService::Reply ContentService::companyProfile(const QueryItems &items) const
{
    const QString symbol = valueOf(items, QStringLiteral("symbol")).trimmed();
    if (symbol.isEmpty())
        return errorReply(400, QStringLiteral("symbol missing"));
    // Held for the whole method because the listing below may refer into the content; a setContent
    // call meanwhile must not free it.
    const std::shared_ptr<const MarketContent> source = content();
    const std::optional<MarketContent::Profile> profile = source->profile(symbol);

    // An unknown symbol is no error: the array stays empty and the reply is a normal one with
    // symbolcount 0.
    QJsonArray companies;
    if (profile) {
        const MarketContent::Listing &listing = source->listing(source->indexOfSymbol(symbol));
        QJsonObject address{{QStringLiteral("address1"), profile->street},
                            {QStringLiteral("city"), profile->city},
                            {QStringLiteral("state"), profile->state},
                            {QStringLiteral("country"), profile->country}};
        // A postcode marked numeric is sent as a JSON number, others as text. As a number "02110"
        // would become 2110, so leading zeros survive only in the text form.
        address.insert(QStringLiteral("postcode"), profile->numericPostcode
                           ? QJsonValue(profile->postcode.toInt()) : QJsonValue(profile->postcode));
        QJsonObject body{
            {QStringLiteral("shortdescription"), firstSentence(profile->description, listing.companyName)},
            {QStringLiteral("info"), QJsonObject{{QStringLiteral("email"), profile->email},
                                                 {QStringLiteral("website"), profile->website},
                                                 {QStringLiteral("telephone"), profile->telephone},
                                                 {QStringLiteral("address"), address}}},
        };
        // The short description is sent regardless; the full one needs exactly "true".
        if (valueOf(items, QStringLiteral("fullDescription")) == QLatin1String("true"))
            body.insert(QStringLiteral("fulldescription"), profile->description);
        // Funds have no staff or industry of their own: the vendor leaves the
        // sections out.
        if (profile->company) {
            body.insert(QStringLiteral("details"), QJsonObject{{QStringLiteral("employees"), double(profile->employees)},
                                                              {QStringLiteral("founded"), profile->founded},
                                                              {QStringLiteral("ceo"), profile->chiefExecutive}});
            body.insert(QStringLiteral("classification"), QJsonObject{{QStringLiteral("sector"), profile->sector},
                                                                      {QStringLiteral("industry"), profile->industry}});
        }
        companies.append(QJsonObject{
            {QStringLiteral("symbolinfo"), QJsonObject{{QStringLiteral("symbol"), listing.symbol},
                                                       {QStringLiteral("exchange"), listing.marketCode},
                                                       {QStringLiteral("longname"), listing.companyName}}},
            {QStringLiteral("profile"), body},
        });
    }
    const QJsonObject results{{QStringLiteral("symbolcount"), companies.size()}, {QStringLiteral("company"), companies}};
    return jsonReply(QJsonObject{{QStringLiteral("results"), results}}, gzipAsked(items));
}

ContentService::Reply ContentService::keyStatistics(const QueryItems &items) const
{
    const QString symbol = valueOf(items, QStringLiteral("symbol")).trimmed();
    if (symbol.isEmpty())
        return errorReply(400, QStringLiteral("symbol missing"));
    // The day is New York's, not the clock's: at 02:00 UTC on 8 June it is still 22:00 on 7 June
    // there, and the statistics are taken for the 7th.
    const QDate today = now().toTimeZone(MarketContent::newYork()).date();
    const std::optional<MarketContent::Statistics> found = content()->statistics(symbol, today);
    // Stays empty for an unknown symbol, which then gets a normal reply without sections.
    QJsonArray sections;
    if (found) {
        const MarketContent::Statistics &s = *found;
        // The kind decides the sections: a company gets six, an index only Price History, and
        // anything else four, namely Valuation, Share Statistics, Dividends and Price History.
        const bool company = s.kind == MarketContent::Kind::Company;
        const bool index = s.kind == MarketContent::Kind::Index;
        const QString left = QStringLiteral("left");
        const QString right = QStringLiteral("right");
        const QString dollar = QStringLiteral("$");
        const QString percent = QStringLiteral("%");

        // An index has a level, not shares or a payout.
        if (!index) {
            // Market Cap is the one valuation row that does not need a company; the earnings and
            // book ratios are added just for companies.
            QJsonArray valuation{value(QStringLiteral("Market Cap"), liveField(6), QStringLiteral("long"), dollar)};
            QJsonArray ownership;
            if (company) {
                valuation.append(value(QStringLiteral("P/E Ratio"), liveField(9), QStringLiteral("double")));
                valuation.append(value(QStringLiteral("EPS"), liveField(10), QStringLiteral("double"), dollar));
                valuation.append(value(QStringLiteral("Price/Book"), s.priceToBook, QStringLiteral("double")));
                valuation.append(value(QStringLiteral("Price/Sales"), s.priceToSales, QStringLiteral("double")));
                ownership.append(subsection(
                    QStringLiteral("Ownership"),
                    QJsonArray{value(QStringLiteral("Insiders"), s.insiderOwnership, QStringLiteral("double"), percent),
                               value(QStringLiteral("Institutions"), s.institutionalOwnership, QStringLiteral("double"),
                                     percent)}));
            }
            sections.append(section(left, QStringLiteral("Valuation"), valuation));
            sections.append(section(
                left, QStringLiteral("Share Statistics"),
                QJsonArray{value(QStringLiteral("Shares Outstanding"), liveField(7), QStringLiteral("long")),
                           value(QStringLiteral("Float"), liveField(8), QStringLiteral("long")),
                           value(QStringLiteral("Short Interest Ratio"), liveField(93), QStringLiteral("double"))},
                ownership));
            sections.append(section(
                left, QStringLiteral("Dividends"),
                QJsonArray{value(QStringLiteral("Annual Dividend"), s.annualDividend, QStringLiteral("double"), dollar),
                           value(QStringLiteral("Dividend Yield"), s.dividendYield, QStringLiteral("double"), percent),
                           value(QStringLiteral("Ex-Dividend Date"), dateValue(s.exDividendDate),
                                 QStringLiteral("date"))}));
        }

        QJsonArray history{value(QStringLiteral("Previous Close"), liveField(19), QStringLiteral("double"), dollar),
                           value(QStringLiteral("52-Week High"), liveField(32), QStringLiteral("double"), dollar),
                           value(QStringLiteral("52-Week Low"), liveField(38), QStringLiteral("double"), dollar),
                           value(QStringLiteral("52-Week Change"), s.week52Change, QStringLiteral("double"), percent)};
        // Beta is left out for an index; the other price rows apply to every kind.
        if (!index)
            history.append(value(QStringLiteral("Beta"), s.beta, QStringLiteral("double")));
        sections.append(section(
            right, QStringLiteral("Price History"), history,
            QJsonArray{subsection(
                QStringLiteral("Moving Averages"),
                QJsonArray{value(QStringLiteral("5-Day"), liveField(48), QStringLiteral("double"), dollar),
                           value(QStringLiteral("20-Day"), liveField(51), QStringLiteral("double"), dollar),
                           value(QStringLiteral("60-Day"), liveField(53), QStringLiteral("double"), dollar)})}));

        if (company) {
            sections.append(section(
                right, QStringLiteral("Financials"),
                QJsonArray{value(QStringLiteral("Revenue (TTM)"), double(s.revenue), QStringLiteral("long"), dollar),
                           value(QStringLiteral("Net Income (TTM)"), double(s.netIncome), QStringLiteral("long"), dollar),
                           value(QStringLiteral("Profit Margin"), s.profitMargin, QStringLiteral("double"), percent),
                           value(QStringLiteral("Return on Equity"), s.returnOnEquity, QStringLiteral("double"), percent)},
                QJsonArray{subsection(
                    QStringLiteral("Balance Sheet"),
                    QJsonArray{value(QStringLiteral("Total Cash"), double(s.totalCash), QStringLiteral("long"), dollar),
                               value(QStringLiteral("Total Debt"), double(s.totalDebt), QStringLiteral("long"), dollar),
                               value(QStringLiteral("Current Ratio"), s.currentRatio, QStringLiteral("double"))})}));
            sections.append(section(
                right, QStringLiteral("Earnings"),
                QJsonArray{value(QStringLiteral("Last Report"), dateValue(s.lastEarningsDate), QStringLiteral("date")),
                           value(QStringLiteral("Next Report"), dateValue(s.nextEarningsDate), QStringLiteral("date"))}));
        }
    }
    // The symbol is echoed in upper case whatever the request used, also when nothing was found.
    return jsonReply(QJsonObject{{QStringLiteral("symbol"), symbol.toUpper()}, {QStringLiteral("sections"), sections}});
}

ContentService::Reply ContentService::filings(const QueryItems &items, const QString &baseUrl) const
{
    QDate start;
    QDate end;
    // Either date may be left out and is then passed on invalid. The dates are checked before the
    // symbol, so a request wrong in both gets the message about dates.
    if (!readDate(items, QStringLiteral("start"), start) || !readDate(items, QStringLiteral("end"), end))
        return errorReply(400, QStringLiteral("dates are yyyy-MM-dd"));
    const QString symbol = valueOf(items, QStringLiteral("symbol")).trimmed();
    if (symbol.isEmpty())
        return errorReply(400, QStringLiteral("symbol missing"));
    const QDate today = now().toTimeZone(MarketContent::newYork()).date();
    const QVector<MarketContent::Filing> found = content()->filings(symbol, start, end, today);

    QByteArray body;
    QXmlStreamWriter xml(&body);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("results"));
    xml.writeStartElement(QStringLiteral("filings"));
    xml.writeAttribute(QStringLiteral("symbol"), symbol.toUpper());
    xml.writeAttribute(QStringLiteral("count"), QString::number(found.size()));
    for (const MarketContent::Filing &filing : found) {
        xml.writeStartElement(QStringLiteral("filing"));
        xml.writeAttribute(QStringLiteral("accession"), filing.accession);
        xml.writeTextElement(QStringLiteral("datefiled"), filing.date.toString(dateFormat));
        writeCdataElement(xml, QStringLiteral("formtype"), filing.type);
        writeCdataElement(xml, QStringLiteral("formgroup"), filing.group);
        writeCdataElement(xml, QStringLiteral("formdescription"), filing.description);
        // The accession number is the whole key: document() cuts it out of this path again to find
        // the filing. The ending is .htm here but .html for stories, and document() tests for
        // each.
        writeCdataElement(xml, QStringLiteral("htmllink"), baseUrl + FILINGS_PATH + filing.accession + QStringLiteral(".htm"));
        // Only the HTML rendering exists for these made-up filings.
        xml.writeEmptyElement(QStringLiteral("doclink"));
        xml.writeEmptyElement(QStringLiteral("pdflink"));
        xml.writeEndElement();
    }
    xml.writeEndDocument();
    return xmlReply(body, gzipAsked(items));
}

ContentService::Reply ContentService::eventCount(const QueryItems &items) const
{
    QDate date;
    if (!has(items, QStringLiteral("date")) || !readDate(items, QStringLiteral("date"), date))
        return errorReply(400, QStringLiteral("date must be yyyy-MM-dd"));
    // Fetched before the lock below, since content() takes the same mutex and would deadlock
    // inside that block.
    MarketContent::EventCounts counts = content()->eventCounts(date);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Inside the set range, the given counts replace the content's earnings figure on
        // weekdays, with 0 where the table has no entry. With a range of 3 to 9 June 2024,
        // Wednesday the 5th without an entry reports 0, while Saturday the 8th, day 6, keeps the
        // content's own figure.
        if (date.isValid() && date >= m_earningsFrom && date <= m_earningsTo && date.dayOfWeek() <= 5)
            counts.earnings = m_earningsCounts.value(date);
    }

    QByteArray body;
    QXmlStreamWriter xml(&body);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("response"));
    xml.writeStartElement(QStringLiteral("XRF"));
    // The service's own type names, "Dividents" included.
    const std::pair<const char *, int> types[] = {{"Earnings", counts.earnings},
                                                  {"Revision", counts.revisions},
                                                  {"Guidance", counts.guidance},
                                                  {"Splits", counts.splits},
                                                  {"Dividents", counts.dividends}};
    // Types with a count of zero are written too, so a reply has the same five elements for any
    // date. Attributes must directly follow writeEmptyElement, as the tag is still open then.
    for (const auto &type : types) {
        xml.writeEmptyElement(QStringLiteral("A"));
        xml.writeAttribute(QStringLiteral("type"), QLatin1String(type.first));
        xml.writeAttribute(QStringLiteral("count"), QString::number(type.second));
        xml.writeAttribute(QStringLiteral("date"), date.toString(dateFormat));
    }
    xml.writeEndDocument();
    return xmlReply(body, false);
}

// Builds the page from the item's headline, byline and paragraphs, then adds links and a script.
// The script replaces the whole body and the title, so the story stays visible only where page
// scripts do not run.
QByteArray ContentService::storyPage(const MarketContent &source, const MarketContent::NewsItem &item) const
{
    QString imageHost;
    {
        // Copies the host and releases the lock before the page is put together, so the long
        // string work holds up no other request.
        std::lock_guard<std::mutex> lock(m_mutex);
        imageHost = m_newsImageHost;
    }
    // Used in the link addresses below. An item without symbols gets "news", which keeps those
    // addresses complete.
    const QString symbol = item.symbols.isEmpty() ? QStringLiteral("news") : item.symbols.first().toLower();
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head><body>\n"
                                  "<table class=\"storyheader\" width=\"100%\"><tr>\n"
                                  "<td class=\"headline\"><h1>%1</h1></td>\n")
                       .arg(item.headline.toHtmlEscaped());
    // The vendor's print button sits beside the headline.
    html += printButtonBlock(imageHost) + QStringLiteral("\n</tr></table>\n");
    html += QStringLiteral("<p class=\"byline\">%1</p>\n")
                .arg((item.source + QStringLiteral(" - ") + item.dateTime.toString(QStringLiteral("yyyy-MM-dd hh:mm")))
                         .toHtmlEscaped());
    for (const QString &paragraph : source.story(item))
        html += QStringLiteral("<p>%1</p>\n").arg(paragraph.toHtmlEscaped());
    // Links as stories carry them: to web pages, and some that a reader's
    // browser must never be handed.
    html += QStringLiteral(
                "<p class=\"links\">Related: "
                "<a id=\"link-http\" href=\"http://www.example.com/quotes/%1\">Quote page</a> | "
                "<a id=\"link-https\" href=\"https://investor.example.com/%1/releases\">Investor relations</a> | "
                "<a id=\"link-mailto\" href=\"mailto:ir@example.com\">Contact</a> | "
                "<a id=\"link-file\" href=\"file:///etc/hosts\">Attachment</a> | "
                "<a id=\"link-javascript\" href=\"javascript:document.title='clicked'\">Details</a> | "
                "<a id=\"link-blank\" href=\"https://www.example.com/filings/%1\" target=\"_blank\">Filings</a></p>\n")
                .arg(symbol);
    // A page script, as ad and tracking code would be.
    html += QStringLiteral("<script>document.body.innerHTML = '<p id=\"rewritten\">This page was rewritten by "
                           "a script.</p>'; document.title = 'rewritten';</script>\n");
    html += QStringLiteral("</body></html>\n");
    // The vendor's story pages carry its credit, which the workstation removes.
    return NewsFeed::withCredits(html.toUtf8());
}

std::optional<ContentService::Reply> ContentService::document(const QString &path, const QString &) const
{
    // One snapshot serves the whole request, so a filing and its listing index come from the same
    // content even if it is replaced meanwhile.
    const std::shared_ptr<const MarketContent> source = content();
    if (path.startsWith(STORY_PATH) && path.endsWith(QLatin1String(".html"))) {
        bool ok = false;
        // The 5 is the length of ".html". For /news/story/42.html, 19 characters with a prefix of
        // 12, mid(12, 2) gives "42". An id that is empty or not a number leaves ok false and ends
        // in the same 404 as an unknown story.
        const qint64 id = path.mid(STORY_PATH.size(), path.size() - STORY_PATH.size() - 5).toLongLong(&ok);
        const std::optional<MarketContent::NewsItem> item = ok ? source->newsItem(id, now()) : std::nullopt;
        if (!item)
            return errorReply(404, QStringLiteral("no such story"));
        Reply page;
        page.contentType = "text/html; charset=utf-8";
        page.body = storyPage(*source, *item);
        return page;
    }
    if (path.startsWith(FILINGS_PATH) && path.endsWith(QLatin1String(".htm"))) {
        // As above, with 4 for ".htm". The accession number stays text and is looked up as it
        // stands.
        const QString accession = path.mid(FILINGS_PATH.size(), path.size() - FILINGS_PATH.size() - 4);
        const auto found = source->filing(accession);
        if (!found)
            return errorReply(404, QStringLiteral("no such filing"));
        // The lookup returns a pair: the index of the listing that filed, and the filing itself.
        const MarketContent::Listing &listing = source->listing(found->first);
        const MarketContent::Filing &filing = found->second;
        // Calling arg with several texts fills the marks in one pass, so a "%2" inside a company
        // name stays as it is; chained calls would replace it.
        return htmlReply(QStringLiteral("%1 - Form %2").arg(listing.companyName, filing.type),
                         {QStringLiteral("Accession number %1, filed %2").arg(filing.accession,
                                                                              filing.date.toString(dateFormat))},
                         {QStringLiteral("%1 (%2) filed this %3 (%4).")
                              .arg(listing.companyName, listing.symbol, filing.group.toLower(), filing.description)});
    }
    // The path belongs to neither kind of page. This differs from the 404 replies above, which
    // mean the path was recognised but names nothing.
    return std::nullopt;
}
