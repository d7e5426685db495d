// The history replies (HistoryReplyParser): daily and intraday bars (the
// indicator history comes through the same reader) and trades, as they
// arrive, plain or gzip. The first input byte picks the reply kind and
// whether the rest is sent gzip-compressed.
//
// Whatever the body: no crash; the columns of a record are of one length;
// a failure leaves the record empty; the reply reads the same compressed as
// plain; and where the direct reading takes a body, it reads it exactly as
// the general JSON reader does (the reading that decides for every body the
// direct one declines).

#include "fuzzsupport.h"

#include <historyreplyparser.h>
#include <timezone.h>
#include <unzipper.h>

#include <cstring>

namespace {

template <typename T>
bool sameBits(const QVector<T> &a, const QVector<T> &b)
{
    return a.size() == b.size() && (a.isEmpty() || std::memcmp(a.constData(), b.constData(), size_t(a.size()) * sizeof(T)) == 0);
}

bool same(const HistoricalPriceData &a, const HistoricalPriceData &b)
{
    return sameBits(a.open, b.open) && sameBits(a.close, b.close) && sameBits(a.high, b.high)
        && sameBits(a.low, b.low) && sameBits(a.volume, b.volume) && sameBits(a.time, b.time);
}

bool same(const HistoricalTimeAndSalesData &a, const HistoricalTimeAndSalesData &b)
{
    return sameBits(a.price, b.price) && sameBits(a.volume, b.volume) && sameBits(a.time, b.time);
}

bool consistent(const HistoricalPriceData &bars, MarketDataRequest::ErrorCode code)
{
    const int n = bars.time.size();
    if (bars.open.size() != n || bars.close.size() != n || bars.high.size() != n || bars.low.size() != n
        || bars.volume.size() != n)
        return false;
    return code == MarketDataRequest::NoError || n == 0;
}

bool consistent(const HistoricalTimeAndSalesData &trades, MarketDataRequest::ErrorCode code)
{
    const int n = trades.time.size();
    if (trades.price.size() != n || trades.volume.size() != n)
        return false;
    return code == MarketDataRequest::NoError || n == 0;
}

void bars(const QByteArray &plain, const QByteArray &sent, HistoryReplyParser::BarKind kind)
{
    auto code = MarketDataRequest::NoError;
    const HistoricalPriceData read = HistoryReplyParser::parseBars(sent, kind, code);
    FUZZ_CHECK(consistent(read, code));
    if (sent != plain) {
        auto plainCode = MarketDataRequest::NoError;
        const HistoricalPriceData fromPlain = HistoryReplyParser::parseBars(plain, kind, plainCode);
        FUZZ_CHECK(plainCode == code && same(fromPlain, read));
    }
    if (HistoryReplyParser::barsReadDirectly(plain, kind)) {
        auto documentCode = MarketDataRequest::NoError;
        const HistoricalPriceData byDocument = HistoryReplyParser::parseBarsByDocument(plain, kind, documentCode);
        FUZZ_CHECK(documentCode == code && same(byDocument, read));
    }
}

void trades(const QByteArray &plain, const QByteArray &sent, bool todayOnly)
{
    auto code = MarketDataRequest::NoError;
    const HistoricalTimeAndSalesData read = HistoryReplyParser::parseTrades(sent, todayOnly, code);
    FUZZ_CHECK(consistent(read, code));
    if (sent != plain) {
        auto plainCode = MarketDataRequest::NoError;
        const HistoricalTimeAndSalesData fromPlain = HistoryReplyParser::parseTrades(plain, todayOnly, plainCode);
        FUZZ_CHECK(plainCode == code && same(fromPlain, read));
    }
    if (HistoryReplyParser::tradesReadDirectly(plain)) {
        auto documentCode = MarketDataRequest::NoError;
        const HistoricalTimeAndSalesData byDocument =
            HistoryReplyParser::parseTradesByDocument(plain, todayOnly, documentCode);
        FUZZ_CHECK(documentCode == code && same(byDocument, read));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::start(argc, argv, FuzzSupport::App::Core);
    TimeZone::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::Input input(data, size);
    const uint8_t control = input.byte();
    const QByteArray plain = input.rest();
    // Compressed as the vendor compresses, or sent as it is (which may be
    // gzip of the fuzzer's own making).
    // A body that inflates itself is no plain reply to compare with.
    bool plainInflates = true;
    try {
        Unzipper::gUncompress(plain);
    } catch (const std::exception &) {
        plainInflates = false;
    }
    const QByteArray sent = control & 0x10 && !plainInflates ? FuzzSupport::gzip(plain) : plain;
    switch (control % 3) {
    case 0:
        bars(plain, sent, HistoryReplyParser::BarKind::Daily);
        break;
    case 1:
        bars(plain, sent, HistoryReplyParser::BarKind::Intraday);
        break;
    default:
        trades(plain, sent, control & 0x20);
        break;
    }
    return 0;
}
