// The content replies of the web service, each read by its request as the
// data layer hands it over (handleFinished with the finished reply): news,
// the news cache, company profile, key statistics, SEC filings, calendar
// counts, earnings and market holidays. The first input byte picks the
// request and whether the body arrives gzip-compressed; the rest is the body.
//
// Whatever the body: no crash, and at most one result for the one reply
// (several would show one reply's data twice).

#include "fuzzsupport.h"

#include <calendaritem.h>
#include <calendarrequest.h>
#include <companyprofilerequest.h>
#include <earningsrequest.h>
#include <keystatisticsrequest.h>
#include <marketholidaysrequest.h>
#include <newscacherequest.h>
#include <newsrequest.h>
#include <secfilingsrequest.h>
#include <timezone.h>

#include <QDate>
#include <QJsonArray>

#include <functional>
#include <memory>

namespace {

template <typename Request, typename... Args>
void countResults(Request *request, void (Request::*signal)(Args...), int *results)
{
    QObject::connect(request, signal, [results](Args...) { ++*results; });
}

// The request for a selector, with its result counted.
std::unique_ptr<MarketDataRequest> makeRequest(int which, int *results)
{
    const QDate day(2024, 3, 14);
    switch (which) {
    case 0: {
        auto request = std::make_unique<NewsRequest>(QStringLiteral("AAPL"), day.addDays(-7), day, 20, 0);
        countResults(request.get(), &NewsRequest::newsDataReceived, results);
        return request;
    }
    case 1: {
        auto request = std::make_unique<NewsCacheRequest>(0);
        countResults(request.get(), &NewsCacheRequest::newsDataReceived, results);
        return request;
    }
    case 2: {
        auto request = std::make_unique<CompanyProfileRequest>(QStringLiteral("AAPL"));
        countResults(request.get(), &CompanyProfileRequest::companyProfileData, results);
        return request;
    }
    case 3: {
        auto request = std::make_unique<KeyStatisticsRequest>(QStringLiteral("AAPL"));
        countResults(request.get(), &KeyStatisticsRequest::keyStatisticsData, results);
        return request;
    }
    case 4: {
        auto request = std::make_unique<SecFilingsRequest>(QStringLiteral("AAPL"), day.addYears(-1), day);
        countResults(request.get(), &SecFilingsRequest::filingsDataReceived, results);
        return request;
    }
    case 5: {
        QDate date = day;
        auto request = std::make_unique<CalendarRequest>(date, nullptr);
        countResults(request.get(), &CalendarRequest::calendarDataReceived, results);
        return request;
    }
    case 6: {
        auto request = std::make_unique<EarningsRequest>(ListingDatastore::Within24Hours);
        countResults(request.get(), &EarningsRequest::earningsReceived, results);
        return request;
    }
    default: {
        auto request = std::make_unique<MarketHolidaysRequest>();
        countResults(request.get(), &MarketHolidaysRequest::holidayDatesReceived, results);
        return request;
    }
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
    QByteArray body = input.rest();
    if (control & 0x80)
        body = FuzzSupport::gzip(body);
    int results = 0;
    const std::unique_ptr<MarketDataRequest> request = makeRequest(control % 8, &results);
    FuzzSupport::FuzzReply reply(QUrl(QStringLiteral("http://127.0.0.1:1/quoteproxy")), body);
    request->handleFinished(&reply);
    FUZZ_CHECK(results <= 1);
    return 0;
}
