/*
 * Turns history replies into parallel columns of bars or trades, oldest first. A body is
 * uncompressed and then read by one of two routes: a scanner that walks the text once and collects
 * the elements in reply order, or Qt's JSON document when the scanner gives up. Both routes must
 * produce the same columns and drop the same elements, so a change to a rule in one loop has to be
 * made in its twin as well; the price and whole-number rules sit in helpers that both share.
 * Network errors are dealt with before either route starts.
 */
#include "historyreplyparser.h"

#include "replybodyexcerpt.h"

#include "networkerrorname.h"

#include <marketdata.h>
#include <qm.h>
#include <timezone.h>
#include <unzipper.h>
#include <utilities.h>

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {
// The replies' own shape read straight from the text: one pass, no document
// tree, no per-value allocations. It accepts only text the general JSON
// reader would also accept with the same meaning (plain ASCII strings without
// escapes, finite numbers, no repeated keys where they matter, modest
// nesting); anything else makes it give up, and the general reader then
// decides, with its own messages, exactly as before.
class ReplyScanner
{
public:
    // The scanner keeps pointers into the text and copies nothing. The byte array must stay alive
    // and unchanged as long as the scanner, or any Span taken from it, is in use.
    explicit ReplyScanner(const QByteArray &text)
        : m_pos(text.constData())
        , m_end(text.constData() + text.size())
    {
    }

    // A piece of the scanned text, without a terminating zero. Comparing the size first keeps
    // memcmp within the span: "opening" against "open" already fails on 7 versus 4.
    struct Span {
        const char *begin = nullptr;
        int size = 0;
        bool is(const char *word, int length) const { return size == length && std::memcmp(begin, word, size_t(length)) == 0; }
    };

    void skipSpace()
    {
        while (m_pos < m_end && (*m_pos == ' ' || *m_pos == '\n' || *m_pos == '\r' || *m_pos == '\t'))
            ++m_pos;
    }

    // White space after the last bracket is allowed; any other character there means the text was
    // not a single JSON value.
    bool atEnd()
    {
        skipSpace();
        return m_pos == m_end;
    }

    // At the end of the text this gives '\0', which starts no JSON value, so callers refuse a
    // truncated reply without a check of their own. The character is not consumed.
    char peek()
    {
        skipSpace();
        return m_pos < m_end ? *m_pos : '\0';
    }

    // On a mismatch only white space has been passed, so the caller can go on to try another
    // character, as object() does with '}' before the first key.
    bool take(char c)
    {
        skipSpace();
        if (m_pos < m_end && *m_pos == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // The span leaves out the quotes. Since escapes and non-ASCII bytes are refused, the raw bytes
    // are the decoded text and can be compared with key names directly. A failure leaves the
    // position in mid-string; nothing backtracks, so a false from here has to end the whole scan.
    bool string(Span &span)
    {
        if (!take('"'))
            return false;
        const char *begin = m_pos;
        while (m_pos < m_end) {
            const unsigned char c = static_cast<unsigned char>(*m_pos);
            if (c == '"') {
                span.begin = begin;
                span.size = int(m_pos - begin);
                ++m_pos;
                return true;
            }
            if (c == '\\' || c < 0x20 || c >= 0x80)
                return false;
            ++m_pos;
        }
        return false;
    }

    // A number as the general reader yields it: whole numbers within 64
    // bits are converted from the integer, the rest read as a double.
    bool number(double &value)
    {
        skipSpace();
        const char *begin = m_pos;
        // The JSON grammar is checked by hand before any conversion, because std::from_chars also
        // accepts forms JSON forbids, such as "1." or "inf". The position moves only on success.
        const char *p = m_pos;
        if (p < m_end && *p == '-')
            ++p;
        if (p >= m_end || *p < '0' || *p > '9')
            return false;
        // A leading zero ends the integer part. For "012" the number read is 0, and the leftover
        // "12" then fails the caller's test for a comma or closing bracket.
        if (*p == '0') {
            ++p;
        } else {
            while (p < m_end && *p >= '0' && *p <= '9')
                ++p;
        }
        bool whole = true;
        if (p < m_end && *p == '.') {
            whole = false;
            ++p;
            if (p >= m_end || *p < '0' || *p > '9')
                return false;
            while (p < m_end && *p >= '0' && *p <= '9')
                ++p;
        }
        if (p < m_end && (*p == 'e' || *p == 'E')) {
            whole = false;
            ++p;
            if (p < m_end && (*p == '+' || *p == '-'))
                ++p;
            if (p >= m_end || *p < '0' || *p > '9')
                return false;
            while (p < m_end && *p >= '0' && *p <= '9')
                ++p;
        }
        if (whole) {
            qint64 n = 0;
            // "1200" is converted here. A whole number too large for 64 bits, such as
            // 12345678901234567890, reports an error instead and falls through to be read as a
            // double.
            const auto parsed = std::from_chars(begin, p, n);
            if (parsed.ec == std::errc() && parsed.ptr == p) {
                value = double(n);
                m_pos = p;
                return true;
            }
        }
        const auto parsed = std::from_chars(begin, p, value);
        if (parsed.ec != std::errc() || parsed.ptr != p || !std::isfinite(value))
            return false;
        // Underflow is where number readers disagree; leave it to the general one.
        if (value == 0 || std::fpclassify(value) == FP_SUBNORMAL) {
            // Stopping at the exponent keeps its digits out of the test. "0.0e5" has only zeros
            // before the e and is a true zero, while "5e-324" has a 5 there and is refused.
            for (const char *digit = begin; digit < p && *digit != 'e' && *digit != 'E'; ++digit) {
                if (*digit >= '1' && *digit <= '9')
                    return false;
            }
        }
        // The general reader keeps whole values as integers, so a negative
        // zero comes back as plain zero.
        if (value == 0)
            value = 0;
        m_pos = p;
        return true;
    }

    // The character after the word is not looked at. "trueX" passes here and fails when the caller
    // next asks for a comma or a closing bracket.
    bool literal(const char *word, int length)
    {
        skipSpace();
        if (m_end - m_pos < length || std::memcmp(m_pos, word, size_t(length)) != 0)
            return false;
        m_pos += length;
        return true;
    }

    // Checks and passes over any value.
    bool skipValue(int depth = 0)
    {
        // Each nested value costs a recursive call, so the limit bounds the stack use for a body
        // with thousands of opening brackets. Callers pass a starting depth for the levels already
        // entered.
        if (depth > kMaxDepth)
            return false;
        switch (peek()) {
        case '{':
            // Keys inside a skipped value are ignored, so repeats among them do no harm here.
            return object([&](const Span &) { return skipValue(depth + 1); });
        case '[':
            return array([&](int) { return skipValue(depth + 1); });
        case '"': {
            Span span;
            return string(span);
        }
        case 't':
            return literal("true", 4);
        case 'f':
            return literal("false", 5);
        case 'n':
            return literal("null", 4);
        default: {
            double value;
            return number(value);
        }
        }
    }

    // `member(key)` reads the value after each key.
    template<typename Member>
    bool object(Member &&member)
    {
        // The callback must consume exactly one value, or the test for ',' or '}' after it fails.
        // A trailing comma is refused: after the ',' in {"a":1,} the loop wants another key and
        // finds '}'.
        if (!take('{'))
            return false;
        if (take('}'))
            return true;
        for (;;) {
            Span key;
            if (!string(key) || !take(':') || !member(key))
                return false;
            if (take(','))
                continue;
            return take('}');
        }
    }

    // `element(index)` reads each element.
    template<typename Element>
    bool array(Element &&element)
    {
        if (!take('['))
            return false;
        if (take(']'))
            return true;
        // An empty array never calls the callback. In "[1,]" the comma leads to a further call,
        // which meets ']' and has to refuse it.
        for (int index = 0;; ++index) {
            if (!element(index))
                return false;
            if (take(','))
                continue;
            return take(']');
        }
    }

    static constexpr int kMaxDepth = 64;

private:
    const char *m_pos;
    const char *m_end;
};

// A key literal and its length, for the scanner's comparisons.
#define KEY_TEXT(text) text, int(sizeof(text) - 1)

// One element's keys as read. A key that is absent, or holds no number (no
// text for the time), leaves its flag clear, as the general reader would
// find no value there.
struct ScannedElement {
    double open = 0, close = 0, high = 0, low = 0, price = 0, volume = 0;
    // This points into the reply body, so an element must not outlive that text.
    ReplyScanner::Span time;
    bool hasOpen = false, hasClose = false, hasHigh = false, hasLow = false, hasPrice = false, hasVolume = false,
         hasTime = false;
    // One bit for each wanted key already met. It is kept apart from the has flags because
    // "open":null marks the key as seen yet supplies no value.
    unsigned seen = 0;
};

// Reads a member the element wants once only; a repeated key gives up, since
// which of the two counts is the general reader's business.
bool firstSight(ScannedElement &element, unsigned bit)
{
    // With open and close read, seen is 3. The bit 4 for high makes it 7, and a second high then
    // finds its bit set and ends the scan.
    if (element.seen & bit)
        return false;
    element.seen |= bit;
    return true;
}

bool scanNumberMember(ReplyScanner &scanner, ScannedElement &element, unsigned bit, double &value, bool &has)
{
    if (!firstSight(element, bit))
        return false;
    // The first character decides: a digit or minus sign must lead to a valid number, while
    // anything else, such as null or a string, is only checked and skipped, which leaves the flag
    // clear.
    const char c = scanner.peek();
    if (c == '-' || (c >= '0' && c <= '9')) {
        has = true;
        return scanner.number(value);
    }
    // The 5 counts the levels already entered in a trades reply: the outer object, results,
    // trades, the trade list and the element.
    return scanner.skipValue(5);
}

bool scanTimeMember(ReplyScanner &scanner, ScannedElement &element, unsigned bit, ReplyScanner::Span &value,
                    bool &has)
{
    if (!firstSight(element, bit))
        return false;
    // Only a string counts as a time. A numeric timestamp is skipped and leaves the flag clear,
    // matching toString() in the document route, which yields an empty text for a number.
    if (scanner.peek() == '"') {
        has = true;
        return scanner.string(value);
    }
    return scanner.skipValue(5);
}

// `results` → the list under `listKey` → its first object → the array under
// `elementsKey` (or, with `listKey` empty, `results` → `objectKey` →
// `elementsKey`). True only when the whole text was read and the elements
// were found where the general reader would find them.
template<typename Element>
bool scanReply(const QByteArray &body, const Element &readElement, const char *sectionKey, int sectionKeySize,
               bool sectionIsList, const char *elementsKey, int elementsKeySize, bool rejectEquityInfo,
               std::vector<ScannedElement> &elements)
{
    ReplyScanner scanner(body);
    // These flags make a repeated key on the path end the scan; the last one also records that the
    // elements array was reached.
    bool seenResults = false;
    bool seenSection = false;
    bool seenElements = false;

    const auto readElements = [&](ReplyScanner &s) {
        return s.array([&](int) {
            if (s.peek() != '{')
                return false;
            // The element is added before it is read, and the reference stays valid because
            // nothing else is added meanwhile. If the scan fails later, the vector keeps what was
            // read so far, so callers must ignore its contents after a false.
            elements.emplace_back();
            return readElement(s, elements.back());
        });
    };
    const auto readHolder = [&](ReplyScanner &s) {
        return s.object([&](const ReplyScanner::Span &key) {
            if (!key.is(elementsKey, elementsKeySize))
                return s.skipValue(3);
            if (seenElements)
                return false;
            seenElements = true;
            return readElements(s);
        });
    };
    const auto readSection = [&](ReplyScanner &s) {
        if (!sectionIsList)
            return s.peek() == '{' && readHolder(s);
        if (s.peek() != '[')
            return false;
        return s.array([&](int index) {
            // Only the first entry of the section list counts, just as firstElementArray takes
            // index 0. Later entries are still checked, since the whole text has to be valid JSON.
            if (index > 0)
                return s.skipValue(2);
            return s.peek() == '{' && readHolder(s);
        });
    };
    const auto readResults = [&](ReplyScanner &s) {
        if (s.peek() != '{')
            return false;
        return s.object([&](const ReplyScanner::Span &key) {
            // The document route treats a daily reply with this key as invalid, so the scanner
            // gives up wherever the key stands and leaves the error and its logging to that route.
            if (rejectEquityInfo && key.is(KEY_TEXT("equityinfo")))
                return false;
            if (!key.is(sectionKey, sectionKeySize))
                return s.skipValue(2);
            if (seenSection)
                return false;
            seenSection = true;
            return readSection(s);
        });
    };

    if (scanner.peek() != '{')
        return false;
    const bool read = scanner.object([&](const ReplyScanner::Span &key) {
        if (!key.is(KEY_TEXT("results")))
            return scanner.skipValue(1);
        if (seenResults)
            return false;
        seenResults = true;
        return readResults(scanner);
    });
    // All three are needed: the outer object was read, nothing but white space follows it, and the
    // elements array was found. An empty array satisfies the last one, so a reply without elements
    // counts as read.
    return read && scanner.atEnd() && seenElements;
}

// The start of a body the chart log shows (a bad reply can be megabytes).
QString bodyText(const QByteArray &body)
{
    return replyBodyExcerpt(body);
}

// The parse result as a JSON object, or nothing with the failure logged.
bool parseObject(const QByteArray &data, QJsonObject &object, bool toChartLog)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        const QString text = QStringLiteral("Data is not in JSON format. Error parsing: ") + parseError.errorString();
        qCritical().noquote() << text;
        if (toChartLog) {
            Utilities::logChart(text);
            Utilities::logChart(bodyText(data));
        }
        return false;
    }
    // A valid document whose top level is an array gives an empty object and still returns true;
    // the caller's check for the expected keys then rejects it.
    object = document.object();
    return true;
}

void logInvalidShape(const QByteArray &data, bool toChartLog)
{
    qCritical().noquote() << QStringLiteral("JSON data is in an invalid format.");
    if (toChartLog) {
        Utilities::logChart(QStringLiteral("JSON data is in an invalid format. See json below:"));
        Utilities::logChart(bodyText(data));
    }
}

QJsonArray firstElementArray(const QJsonObject &results, const QString &listKey, const QString &elementsKey)
{
    // A missing key, a wrong type or an empty list gives an empty value at that step and passes
    // down the chain, so the result is an empty array and never a failure.
    return results.value(listKey).toArray().at(0).toObject().value(elementsKey).toArray();
}

// A price that does not count as zero replaces `carried`.
void takePrice(double v, float &carried)
{
    // The fuzzy comparison of 1 + v with 1: a value that close to zero is a
    // vendor's way of saying "no price".
    const double shifted = 1.0 + v;
    // For 1e-13 the left side is about 0.1, within the limit of 1, so the earlier price stays. For
    // 0.01 it is about 1e10, so the price is taken. Negative values of ordinary size are taken as
    // well.
    if (std::abs(shifted - 1.0) * 1000000000000.0 <= std::min(std::abs(shifted), 1.0))
        return;
    carried = float(v);
}

qint32 wholeNumber(double v)
{
    // 1500.0 gives 1500, while 2.5 and 3e9 give 0, the first for its fraction and the second for
    // exceeding 32 bits. The range has to be tested before the cast, which is undefined outside
    // it. Callers drop an element whose volume comes out as 0.
    if (!std::isfinite(v) || std::floor(v) != v || v < double(std::numeric_limits<qint32>::min())
        || v > double(std::numeric_limits<qint32>::max()))
        return 0;
    return qint32(v);
}

QString spanText(const ReplyScanner::Span &span)
{
    // The scanner lets only ASCII into a span, so reading it as Latin-1 changes no character.
    return QString::fromLatin1(span.begin, span.size);
}

// QM::dateTimeToMSecFromEpoch without the detour through QString, for the
// layouts it reads digit by digit ("yyyy-MM-dd" and "yyyy-MM-ddThh:mm:ss",
// separators unread); other texts go to it unchanged.
qint64 spanTime(const ReplyScanner::Span &span)
{
    // No bounds are checked here; the length test in the condition below must come first.
    const auto digits = [&span](int position, int length, int &value) {
        value = 0;
        for (int i = position; i < position + length; ++i) {
            const char c = span.begin[i];
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        return true;
    };
    int year, month, day, hour = 0, minute = 0, second = 0;
    // Ten characters mean a date alone, taken as midnight. Otherwise at least 19 are needed,
    // because the seconds end at index 18. "2024-03-05T09:30:00" gives hour 9 from index 11 and
    // minute 30 from index 14; text after the seconds is not read.
    const bool dateOnly = span.size == 10;
    if ((dateOnly || span.size >= 19) && digits(0, 4, year) && digits(5, 2, month) && digits(8, 2, day)
        && (dateOnly || (digits(11, 2, hour) && digits(14, 2, minute) && digits(17, 2, second)))) {
        const QDate date(year, month, day);
        // Digits in the right places can still name an impossible day, such as 2023-02-30, and the
        // result is then 0.
        if (!date.isValid())
            return 0;
        QTime time(hour, minute, second);
        // An impossible time such as 25:00:00 falls back to midnight and keeps the date.
        if (!time.isValid())
            time = QTime(0, 0);
        return MarketData::marketTimeToMSecs(date, time);
    }
    return QM::dateTimeToMSecFromEpoch(spanText(span));
}
} // namespace

QByteArray HistoryReplyParser::inflated(const QByteArray &body, const QString &failureText, bool toChartLog)
{
    // A failure here is not final: the body goes back unchanged, so a reply that arrived
    // uncompressed can still be parsed.
    try {
        return Unzipper::gUncompress(body);
    } catch (const std::exception &) {
        qCritical().noquote() << failureText;
        if (toChartLog)
            Utilities::logChart(failureText);
        return body;
    }
}

void HistoryReplyParser::readPrice(const QJsonValue &value, float &carried)
{
    // A missing or non-numeric price leaves the carried one in place, as a clear flag does on the
    // scanner's route.
    if (value.isDouble())
        takePrice(value.toDouble(), carried);
}

qint32 HistoryReplyParser::readWholeNumber(const QJsonValue &value)
{
    return value.isDouble() ? wholeNumber(value.toDouble()) : 0;
}

HistoricalPriceData HistoryReplyParser::readBars(QNetworkReply *reply, BarKind kind,
                                                 MarketDataRequest::ErrorCode &code)
{
    // The log line below allows for a null reply, and readAll further down has no such test, so it
    // depends on this call reporting a null reply as an error.
    code = MarketDataRequest::errorCode(reply);
    if (code != MarketDataRequest::NoError) {
        qCritical().noquote() << QStringLiteral("Network error: ") + networkErrorName(reply ? reply->error()
                                                                                        : QNetworkReply::UnknownNetworkError);
        return HistoricalPriceData();
    }

    return parseBars(reply->readAll(), kind, code);
}

namespace {
// Both routes take the key from here, so they cannot disagree on which member holds a bar's time.
const char *barTimeKey(HistoryReplyParser::BarKind kind)
{
    return kind == HistoryReplyParser::BarKind::Daily ? "date" : "startdatetime";
}

// The bar elements of a well-formed reply read straight from the text, in the
// server's order; false leaves the reply to the general reader.
bool scanBars(const QByteArray &body, HistoryReplyParser::BarKind kind, std::vector<ScannedElement> &scanned)
{
    const char *timeKey = barTimeKey(kind);
    const int timeKeySize = int(std::strlen(timeKey));
    // Each wanted key has a bit of its own; two keys sharing one would make the second look like a
    // repeat and end the scan. Other members are checked and skipped.
    const auto readBar = [&](ReplyScanner &s, ScannedElement &e) {
        return s.object([&](const ReplyScanner::Span &key) {
            if (key.is(KEY_TEXT("open")))
                return scanNumberMember(s, e, 1, e.open, e.hasOpen);
            if (key.is(KEY_TEXT("close")))
                return scanNumberMember(s, e, 2, e.close, e.hasClose);
            if (key.is(KEY_TEXT("high")))
                return scanNumberMember(s, e, 4, e.high, e.hasHigh);
            if (key.is(KEY_TEXT("low")))
                return scanNumberMember(s, e, 8, e.low, e.hasLow);
            if (key.is(KEY_TEXT("sharevolume")))
                return scanNumberMember(s, e, 16, e.volume, e.hasVolume);
            if (key.is(timeKey, timeKeySize))
                return scanTimeMember(s, e, 32, e.time, e.hasTime);
            return s.skipValue(5);
        });
    };
    // A reply of n elements is at least ~20n bytes; reserving a guess saves
    // most of the regrowth.
    scanned.reserve(size_t(body.size() / 96));
    // Daily bars sit at results, history, first entry, eoddata; intraday bars at results,
    // intraday, first entry, interval. Only the daily form refuses "equityinfo", as in
    // barsFromDocument.
    return kind == HistoryReplyParser::BarKind::Daily
        ? scanReply(body, readBar, KEY_TEXT("history"), true, KEY_TEXT("eoddata"), true, scanned)
        : scanReply(body, readBar, KEY_TEXT("intraday"), true, KEY_TEXT("interval"), false, scanned);
}

bool scanTrades(const QByteArray &body, std::vector<ScannedElement> &scanned)
{
    // Volume and time use the same bits as in a bar. That is fine because a bit only has to be
    // unique among the keys of one kind of element.
    const auto readTrade = [](ReplyScanner &s, ScannedElement &e) {
        return s.object([&](const ReplyScanner::Span &key) {
            if (key.is(KEY_TEXT("price")))
                return scanNumberMember(s, e, 64, e.price, e.hasPrice);
            if (key.is(KEY_TEXT("volume")))
                return scanNumberMember(s, e, 16, e.volume, e.hasVolume);
            if (key.is(KEY_TEXT("datetime")))
                return scanTimeMember(s, e, 32, e.time, e.hasTime);
            return s.skipValue(5);
        });
    };
    scanned.reserve(size_t(body.size() / 64));
    // Here trades is an object holding the list directly, with no outer list around it, hence the
    // false after its key.
    return scanReply(body, readTrade, KEY_TEXT("trades"), false, KEY_TEXT("trade"), false, scanned);
}

// The current New York day as one span of instants, taken once: a reply that
// arrives across midnight is judged by a single day.
struct MarketDay {
    // The start belongs to the day and the end does not, so a trade at exactly midnight counts for
    // the day that begins then.
    qint64 start;
    qint64 end;
    MarketDay()
    {
        const QDate today = TimeZone::currentMarketWallTime().date();
        const QTimeZone newYork = MarketData::marketTimeZone();
        start = QDateTime(today, QTime(0, 0), newYork).toMSecsSinceEpoch();
        // The end is the next date's own midnight rather than the start plus 24 hours, because a
        // day on which the clocks change lasts 23 or 25 hours.
        end = QDateTime(today.addDays(1), QTime(0, 0), newYork).toMSecsSinceEpoch();
    }
};
} // namespace

HistoricalPriceData HistoryReplyParser::parseBars(const QByteArray &raw, BarKind kind, MarketDataRequest::ErrorCode &code)
{
    // The time spans in the scanned elements point into this array, so it has to live until the
    // loop below is done.
    const QByteArray body = inflatedBars(raw, kind);
    std::vector<ScannedElement> scanned;
    // Giving up is not an error in itself. The elements collected so far are abandoned, and the
    // document route starts again from the same body and sets the code.
    if (!scanBars(body, kind, scanned))
        return barsFromDocument(body, kind, code);

    HistoricalPriceData data;
    const int count = int(scanned.size());
    data.open.reserve(count);
    data.close.reserve(count);
    data.high.reserve(count);
    data.low.reserve(count);
    data.volume.reserve(count);
    data.time.reserve(count);
    // The server lists the newest first; reading from the back gives
    // ascending time. Prices carry through elements that yield no bar.
    float open = 0, close = 0, high = 0, low = 0;
    for (auto e = scanned.crbegin(); e != scanned.crend(); ++e) {
        if (e->hasOpen)
            takePrice(e->open, open);
        if (e->hasClose)
            takePrice(e->close, close);
        if (e->hasHigh)
            takePrice(e->high, high);
        if (e->hasLow)
            takePrice(e->low, low);
        const qint32 volume = e->hasVolume ? wholeNumber(e->volume) : 0;
        // The prices above are taken before this test on purpose of order: if an element has open
        // 10 and volume 0, and the next has open 0 and volume 500, the second yields a bar with
        // open 10. Before any price has arrived the carried value is 0.
        if (volume <= 0)
            continue;
        // Without a time text the empty string goes through the same function the document route
        // uses, so both give the same instant. From here on all six columns must grow together, or
        // their indexes no longer match.
        data.time.append(e->hasTime ? spanTime(e->time) : QM::dateTimeToMSecFromEpoch(QString()));
        data.open.append(open);
        data.close.append(close);
        data.high.append(high);
        data.low.append(low);
        data.volume.append(float(volume));
    }
    code = MarketDataRequest::NoError;
    return data;
}

QByteArray HistoryReplyParser::inflatedBars(const QByteArray &raw, BarKind kind)
{
    // Both the normal route and parseBarsByDocument come through here, so they see the same bytes.
    // The kind only selects the wording of the log message.
    return inflated(raw,
                    kind == BarKind::Daily ? QStringLiteral("Uncompression historical data failed. Trying to parse as plain XML.")
                                           : QStringLiteral("Uncompression failed. Trying to parse as plain XML."),
                    true);
}

HistoricalPriceData HistoryReplyParser::barsFromDocument(const QByteArray &body, BarKind kind,
                                                         MarketDataRequest::ErrorCode &code)
{
    HistoricalPriceData data;
    const bool daily = kind == BarKind::Daily;
    QJsonObject top;
    if (!parseObject(body, top, true)) {
        code = MarketDataRequest::InvalidData;
        return data;
    }
    const QJsonObject results = top.value(QLatin1String("results")).toObject();
    // Only the presence of the key is tested. A "history" that is null or an empty list passes and
    // ends as NoError with no bars.
    const bool accepted = daily ? results.contains(QLatin1String("history")) && !results.contains(QLatin1String("equityinfo"))
                                : results.contains(QLatin1String("intraday"));
    if (!accepted) {
        logInvalidShape(body, true);
        code = MarketDataRequest::InvalidData;
        return data;
    }

    const QJsonArray elements = daily ? firstElementArray(results, QStringLiteral("history"), QStringLiteral("eoddata"))
                                      : firstElementArray(results, QStringLiteral("intraday"), QStringLiteral("interval"));
    const QLatin1String timeKey(barTimeKey(kind));
    data.open.reserve(elements.size());
    data.close.reserve(elements.size());
    data.high.reserve(elements.size());
    data.low.reserve(elements.size());
    data.volume.reserve(elements.size());
    data.time.reserve(elements.size());

    float open = 0, close = 0, high = 0, low = 0;
    // This loop mirrors the one in parseBars: newest last, prices carried before the volume test.
    // An entry that is not an object becomes an empty one, so it changes no price and is dropped
    // for its zero volume.
    for (int i = elements.size() - 1; i >= 0; --i) {
        const QJsonObject element = elements.at(i).toObject();
        readPrice(element.value(QLatin1String("open")), open);
        readPrice(element.value(QLatin1String("close")), close);
        readPrice(element.value(QLatin1String("high")), high);
        readPrice(element.value(QLatin1String("low")), low);
        const qint32 volume = readWholeNumber(element.value(QLatin1String("sharevolume")));
        if (volume <= 0)
            continue;
        data.time.append(QM::dateTimeToMSecFromEpoch(element.value(timeKey).toString()));
        data.open.append(open);
        data.close.append(close);
        data.high.append(high);
        data.low.append(low);
        data.volume.append(float(volume));
    }
    code = MarketDataRequest::NoError;
    return data;
}

HistoricalTimeAndSalesData HistoryReplyParser::readTrades(QNetworkReply *reply, bool todayOnly,
                                                          MarketDataRequest::ErrorCode &code)
{
    // As in readBars, a null reply must be reported as an error here, since readAll below uses the
    // pointer unchecked.
    code = MarketDataRequest::errorCode(reply);
    if (code != MarketDataRequest::NoError) {
        qCritical().noquote() << QStringLiteral("Network error: ") + networkErrorName(reply ? reply->error()
                                                                                        : QNetworkReply::UnknownNetworkError);
        return HistoricalTimeAndSalesData();
    }

    return parseTrades(reply->readAll(), todayOnly, code);
}

HistoricalTimeAndSalesData HistoryReplyParser::parseTrades(const QByteArray &raw, bool todayOnly,
                                                           MarketDataRequest::ErrorCode &code)
{
    const QByteArray body = inflatedTrades(raw);
    std::vector<ScannedElement> scanned;
    if (!scanTrades(body, scanned))
        return tradesFromDocument(body, todayOnly, code);

    HistoricalTimeAndSalesData data;
    // Built once before the loop, so that all trades of the reply are measured against the same
    // bounds.
    const MarketDay day;
    const int count = int(scanned.size());
    data.price.reserve(count);
    data.volume.reserve(count);
    data.time.reserve(count);
    for (auto e = scanned.crbegin(); e != scanned.crend(); ++e) {
        const qint32 volume = e->hasVolume ? wholeNumber(e->volume) : 0;
        if (volume <= 0)
            continue;
        const qint64 time = e->hasTime ? spanTime(e->time) : QM::dateTimeToMSecFromEpoch(QString());
        // The bounds apply only when asked for; otherwise trades of any day are kept.
        if (todayOnly && (time < day.start || time >= day.end))
            continue;
        // Unlike a bar's prices, a trade's price is not carried over from its neighbour: a missing
        // one is stored as 0, and a zero from the vendor stays zero.
        data.price.append(e->hasPrice ? float(e->price) : 0.0f);
        data.volume.append(float(volume));
        data.time.append(time);
    }
    code = MarketDataRequest::NoError;
    return data;
}

QByteArray HistoryReplyParser::inflatedTrades(const QByteArray &raw)
{
    // The false keeps failures of trade replies out of the chart log; they reach only the critical
    // message output. The document route passes the same choice to its own log calls.
    return inflated(raw, QStringLiteral("Uncompression failed. Trying to parse as plain XML."), false);
}

HistoricalTimeAndSalesData HistoryReplyParser::tradesFromDocument(const QByteArray &body, bool todayOnly,
                                                                  MarketDataRequest::ErrorCode &code)
{
    HistoricalTimeAndSalesData data;
    QJsonObject top;
    if (!parseObject(body, top, false)) {
        code = MarketDataRequest::InvalidData;
        return data;
    }
    const QJsonObject results = top.value(QLatin1String("results")).toObject();
    // As with bars, only the key's presence matters: an empty "trades" object gives NoError and no
    // trades.
    if (!results.contains(QLatin1String("trades"))) {
        logInvalidShape(body, false);
        code = MarketDataRequest::InvalidData;
        return data;
    }

    const MarketDay day;
    const QJsonArray trades = results.value(QLatin1String("trades")).toObject().value(QLatin1String("trade")).toArray();
    data.price.reserve(trades.size());
    data.volume.reserve(trades.size());
    data.time.reserve(trades.size());
    // The same steps in the same order as in parseTrades: reversed reading, then the volume test,
    // then the day test, and only then the three columns together.
    for (int i = trades.size() - 1; i >= 0; --i) {
        const QJsonObject trade = trades.at(i).toObject();
        const qint32 volume = readWholeNumber(trade.value(QLatin1String("volume")));
        if (volume <= 0)
            continue;
        const qint64 time = QM::dateTimeToMSecFromEpoch(trade.value(QLatin1String("datetime")).toString());
        if (todayOnly && (time < day.start || time >= day.end))
            continue;
        const QJsonValue price = trade.value(QLatin1String("price"));
        data.price.append(price.isDouble() ? float(price.toDouble()) : 0.0f);
        data.volume.append(float(volume));
        data.time.append(time);
    }
    code = MarketDataRequest::NoError;
    return data;
}

HistoricalPriceData HistoryReplyParser::parseBarsByDocument(const QByteArray &raw, BarKind kind,
                                                            MarketDataRequest::ErrorCode &code)
{
    // This passes over the scanner and gives the document route's answer for the same raw body,
    // which can be set against that of parseBars.
    return barsFromDocument(inflatedBars(raw, kind), kind, code);
}

HistoricalTimeAndSalesData HistoryReplyParser::parseTradesByDocument(const QByteArray &raw, bool todayOnly,
                                                                     MarketDataRequest::ErrorCode &code)
{
    return tradesFromDocument(inflatedTrades(raw), todayOnly, code);
}

// Tells only whether the scanner accepts the text. A false does not make the reply invalid, as the
// document route may still read it. The body must already be uncompressed, because nothing is
// inflated here.
bool HistoryReplyParser::barsReadDirectly(const QByteArray &plainBody, BarKind kind)
{
    std::vector<ScannedElement> scanned;
    return scanBars(plainBody, kind, scanned);
}

// The trades counterpart, under the same conditions; the scanned elements are discarded.
bool HistoryReplyParser::tradesReadDirectly(const QByteArray &plainBody)
{
    std::vector<ScannedElement> scanned;
    return scanTrades(plainBody, scanned);
}

#undef KEY_TEXT
