/*
 * Sends company profile and key statistics requests to a test server and checks the query that
 * arrives and what each request's signal delivers. A test sets the server's answer, lets
 * runProfile() or runStatistics() send one request, and examines the result once the request
 * object is gone. Profile answers are served as a vendor method and statistics answers as a proxy
 * method, so they go through different setters. One harness is shared by the whole class, which is
 * why init() resets it and cleanup() takes the answers away again. The two requests fail
 * differently: a profile failure still emits once with a code, a statistics failure emits nothing.
 */
#include "requestharness.h"

#include <companyprofilerequest.h>
#include <keystatisticsrequest.h>
#include <qm.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include "../core/serialmessagehandler.h"

namespace {
using Items = MarketDataRequest::QueryItems;
using Fault = QuoteProxyServer::Fault;

// The first text is compared whole with the critical log. The other two are looked for inside
// longer messages, since notJson stops where the parser's own error text follows.
const QString uncompressionFailed = QStringLiteral("Uncompression of company data failed. Trying to parse as plain XML.");
const QString notJson = QStringLiteral("Data is not in JSON format. Error parsing: ");
const QString invalidFormat = QStringLiteral("JSON data is in an invalid format.");

// The argument is pasted in as it stands, so it must be one complete JSON value. It ends up at
// results.company[0].profile, and any other envelope has to be written out by the row itself.
QByteArray withProfile(const QByteArray &profile)
{
    return R"({"results":{"symbolcount":1,"company":[{"symbolinfo":{"symbol":"ABC"},"profile":)" + profile + "}]}}";
}

// Every field by name, so a failure says which one differs.
QStringList fields(const CompanyProfileData &data)
{
    // A field added to CompanyProfileData has to be added here too, or a wrong value in it would
    // go unnoticed by the tests that compare whole profiles.
    return {QStringLiteral("companyName=") + data.companyName, QStringLiteral("marketName=") + data.marketName,
            QStringLiteral("symbol=") + data.symbol,           QStringLiteral("address=") + data.address,
            QStringLiteral("city=") + data.city,               QStringLiteral("stateName=") + data.stateName,
            QStringLiteral("country=") + data.country,         QStringLiteral("telephone=") + data.telephone,
            QStringLiteral("postalCode=") + data.postalCode,   QStringLiteral("website=") + data.website,
            QStringLiteral("email=") + data.email,             QStringLiteral("sector=") + data.sector,
            QStringLiteral("industry=") + data.industry,       QStringLiteral("subindustry=") + data.subindustry,
            QStringLiteral("employees=") + data.employees,     QStringLiteral("description=") + data.description};
}

// Takes pairs of a member pointer and its text, so a row names just the fields it expects to be
// filled. The rest keep their defaults, and comparing through fields() then also checks that
// nothing else was filled in.
CompanyProfileData profileData(std::initializer_list<std::pair<QString CompanyProfileData::*, QString>> values)
{
    CompanyProfileData data;
    for (const auto &value : values)
        data.*(value.first) = value.second;
    return data;
}
}

class TestCompanyRequests : public QObject
{
    Q_OBJECT
private:
    RequestHarness m_harness;

    // code starts as ServerError, which no test here expects, so a signal that did not come cannot
    // pass for NoError or InvalidData. emitted is a count and not a flag, so a second signal shows
    // up as well.
    struct ProfileResult {
        int emitted = 0;
        CompanyProfileData data;
        MarketDataRequest::ErrorCode code = MarketDataRequest::ServerError;
    };
    struct StatisticsResult {
        int emitted = 0;
        QJsonArray sections;
        MarketDataRequest::ErrorCode code = MarketDataRequest::ServerError;
    };

    // Sends one profile request and returns what its signal carried. The request is created here
    // but not deleted here: the harness waits until it has been disposed of, and the pointer must
    // not be used after that.
    ProfileResult runProfile(const QString &symbol = QStringLiteral("ABC"),
                             const std::function<void(MarketDataRequest *)> &whileOut = {})
    {
        ProfileResult result;
        auto *request = new CompanyProfileRequest(symbol);
        // The lambda writes into a local variable by reference. That holds because the function
        // returns only after the request is gone, so no later signal can reach a dead stack frame.
        connect(request, &CompanyProfileRequest::companyProfileData, this,
                [&result](const CompanyProfileData &data, MarketDataRequest::ErrorCode code) {
                    ++result.emitted;
                    result.data = data;
                    result.code = code;
                });
        // An unset whileOut is passed on as an empty function and not wrapped in a lambda, because
        // calling the wrapped empty function would throw std::bad_function_call. qFatal() stands
        // in for QVERIFY, which returns without a value and so cannot be used in a function that
        // returns one.
        if (!m_harness.sendAndWaitGone(request, whileOut ? [&] { whileOut(request); } : std::function<void()>()))
            qFatal("company profile request was not disposed of");
        return result;
    }

    // Works as runProfile() does, with the same lifetime rule for the captured result. If no
    // signal comes, sections is an empty array, which a successful reply can also give, so emitted
    // is what tells the two apart.
    StatisticsResult runStatistics(const QString &symbol = QStringLiteral("ABC"),
                                   const std::function<void(MarketDataRequest *)> &whileOut = {})
    {
        StatisticsResult result;
        auto *request = new KeyStatisticsRequest(symbol);
        connect(request, &KeyStatisticsRequest::keyStatisticsData, this,
                [&result](QJsonArray sections, MarketDataRequest::ErrorCode code) {
                    ++result.emitted;
                    result.sections = sections;
                    result.code = code;
                });
        if (!m_harness.sendAndWaitGone(request, whileOut ? [&] { whileOut(request); } : std::function<void()>()))
            qFatal("key statistics request was not disposed of");
        return result;
    }

    // Compressed by default, matching the gzip item in the profile query. Pass false to serve the
    // bytes unchanged, for a plain body or for one that is already in its final form. The answer
    // stays in force until cleanup().
    void answerProfile(const QByteArray &body, bool gzip = true)
    {
        m_harness.server.setVendorMethod(QStringLiteral("getCompanyBySymbol.json"),
                                         RequestHarness::answer(body, gzip, "application/json"));
    }

    // Served uncompressed, because the statistics query does not ask for gzip and a compressed
    // answer ends without a signal.
    void answerStatistics(const QByteArray &body)
    {
        m_harness.server.setProxyMethod(QStringLiteral("getKeyStatistics"),
                                        RequestHarness::answer(body, false, "application/json"));
    }

private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        // Queued delivery of a signal argument of this type relies on its registration at run
        // time, so this comes before the first request.
        qRegisterMetaType<CompanyProfileData>();
        // When a check fails in initTestCase(), Qt Test runs none of the test functions, so a
        // server that did not start is reported once and not by every row.
        QVERIFY(m_harness.start());
    }

    void init() { m_harness.reset(); }

    // Qt Test calls this after each data row, also when the row failed, so an answer set by one
    // row cannot serve the next.
    void cleanup()
    {
        m_harness.finish();
        m_harness.server.setVendorMethod(QStringLiteral("getCompanyBySymbol.json"), {});
        m_harness.server.setProxyMethod(QStringLiteral("getKeyStatistics"), {});
    }

    // Checks the query twice: first as an unsent request reports it, then as the server received
    // it. No answer is set and the result of runProfile() is dropped, since the query is recorded
    // whatever becomes of the reply.
    void profileQuery()
    {
        const Items own{{"mtd", "getCompanyBySymbol.json"}, {"symbol", "ABC"}, {"fullDescription", "true"}, {"gzip", "on"}};
        const CompanyProfileRequest request(QStringLiteral("ABC"));
        QCOMPARE(request.serviceType(), MarketDataRequest::Pull);
        QCOMPARE(request.queryParameters(), own);

        runProfile();
        // sentWith() supplies the full list expected on the wire for this service type, so the
        // request itself must contribute exactly the items in own.
        QCOMPARE(m_harness.receivedItems(), RequestHarness::sentWith(own, MarketDataRequest::Pull));
    }

    // The proxy names its function with "method", where the pull service uses "mtd", and the query
    // has no gzip item. Mixing up the two styles would fail here.
    void statisticsQuery()
    {
        const Items own{{"method", "getKeyStatistics"}, {"symbol", "ABC"}};
        const KeyStatisticsRequest request(QStringLiteral("ABC"));
        QCOMPARE(request.serviceType(), MarketDataRequest::Proxy);
        QCOMPARE(request.queryParameters(), own);

        runStatistics();
        QCOMPARE(m_harness.receivedItems(), RequestHarness::sentWith(own, MarketDataRequest::Proxy));
    }

    // Each row gives a body and the whole profile expected from it. All of these bodies count as
    // valid, so an unusable value must leave its field empty, or "0" for the employees, and not
    // raise an error.
    void profileFields_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<CompanyProfileData>("expected");
        using D = CompanyProfileData;

        // Employees arrive as the number 12500 and come out as the text "12500". The short
        // description, the ceo and the industry are sent but not expected, so this row also checks
        // that the industry field stays empty.
        QTest::newRow("complete profile")
            << withProfile(R"({"fulldescription":"Makes things.","shortdescription":"Short.",)"
                           R"("details":{"employees":12500,"ceo":"A. Person"},)"
                           R"("classification":{"sector":"Technology","industry":"Software"},)"
                           R"("info":{"email":"ir@aster.example.com","website":"https://www.aster.example.com",)"
                           R"("telephone":"+1 617-555-0134","address":{"address1":"12 Market Street",)"
                           R"("city":"Boston","state":"MA","postcode":"02110","country":"United States"}}})")
            << profileData({{&D::description, "Makes things."},
                            {&D::employees, "12500"},
                            {&D::sector, "Technology"},
                            {&D::email, "ir@aster.example.com"},
                            {&D::website, "https://www.aster.example.com"},
                            {&D::telephone, "+1 617-555-0134"},
                            {&D::address, "12 Market Street"},
                            {&D::city, "Boston"},
                            {&D::stateName, "MA"},
                            {&D::postalCode, "02110"},
                            {&D::country, "United States"}});
        // Details that hold something but no employees give "0", while the empty object further
        // down leaves the field empty.
        QTest::newRow("details without employees")
            << withProfile(R"({"details":{"ceo":"A. Person"}})") << profileData({{&D::employees, "0"}});
        // Text is not converted: "12500" in quotes counts as no number and gives "0", just as a
        // missing value does.
        QTest::newRow("employees not a number")
            << withProfile(R"({"details":{"employees":"12500"}})") << profileData({{&D::employees, "0"}});
        // The fraction is cut off, as rounding would give 1000001. The digits must also be written
        // out, because QString::number() with its default format would turn a double of this size
        // into "1e+06".
        QTest::newRow("employees written whole")
            << withProfile(R"({"details":{"employees":1000000.7}})") << profileData({{&D::employees, "1000000"}});
        // An empty object is treated like a missing one, so employees stays empty and does not
        // become "0".
        QTest::newRow("empty details") << withProfile(R"({"details":{}})") << profileData({});
        QTest::newRow("no details") << withProfile(R"({"fulldescription":"Fund."})")
                                    << profileData({{&D::description, "Fund."}});
        QTest::newRow("numeric postcode")
            << withProfile(R"({"info":{"address":{"postcode":10001}}})") << profileData({{&D::postalCode, "10001"}});
        // The postcode is accepted as text or as a number. Text has to be kept as text, since a
        // trip through a number would turn "02134" into "2134".
        QTest::newRow("text postcode keeps its leading zero")
            << withProfile(R"({"info":{"address":{"postcode":"02134"}}})") << profileData({{&D::postalCode, "02134"}});
        // The unusable postcode is skipped by itself, and the city beside it is still read.
        QTest::newRow("postcode of another type")
            << withProfile(R"({"info":{"address":{"postcode":true,"city":"Boston"}}})")
            << profileData({{&D::city, "Boston"}});
        // None of these values is converted to text. The telephone shows the difference from the
        // postcode: a number is accepted there but gives an empty field here.
        QTest::newRow("values of other types read empty")
            << withProfile(R"({"fulldescription":5,"classification":{"sector":["Technology"]},)"
                           R"("info":{"email":null,"website":{},"telephone":4155550100}})")
            << profileData({});
        // An array in place of the details object leaves employees empty, not "0", so it is
        // handled like missing details.
        QTest::newRow("sections that are not objects")
            << withProfile(R"({"details":[1],"classification":"Technology","info":"x"})") << profileData({});
        QTest::newRow("empty info skips its address")
            << withProfile(R"({"info":{}})") << profileData({});
        // Written out in full because withProfile() makes a list of one company, and the row needs
        // a second one that must not overwrite the first.
        QTest::newRow("only the first company")
            << QByteArray(R"({"results":{"company":[{"profile":{"fulldescription":"First"}},)"
                          R"({"profile":{"fulldescription":"Second"}}]}})")
            << profileData({{&D::description, "First"}});
        // The reply does carry a company name, symbol, industry and subindustry, yet just the
        // sector is taken from it. Filling any of the others would break this row.
        QTest::newRow("receiver's fields stay empty")
            << withProfile(R"({"companyName":"X","symbol":"X","industry":"X","subindustry":"X",)"
                           R"("classification":{"sector":"Energy","industry":"Oil","subindustry":"Drilling"}})")
            << profileData({{&D::sector, "Energy"}});
        // A company key with an empty list is a valid reply with NoError and an empty profile. A
        // missing company key is InvalidData, as profileInvalid_data() has it.
        QTest::newRow("no companies") << QByteArray(R"({"results":{"symbolcount":0,"company":[]}})") << profileData({});
        // An object under the company key still counts as the key being present, so this gives an
        // empty profile and no error.
        QTest::newRow("company not an array") << QByteArray(R"({"results":{"company":{"profile":{"fulldescription":"x"}}}})")
                                              << profileData({});
    }

    void profileFields()
    {
        QFETCH(QByteArray, body);
        QFETCH(CompanyProfileData, expected);
        answerProfile(body);

        const ProfileResult result = runProfile();
        QCOMPARE(result.emitted, 1);
        QCOMPARE(result.code, MarketDataRequest::NoError);
        QCOMPARE(fields(result.data), fields(expected));
        // The body was served compressed, so not even the message about failed uncompression may
        // appear.
        QVERIFY(m_harness.critical().isEmpty());
    }

    // An uncompressed body costs one critical message but no data: the request falls back to
    // parsing the bytes as they came and still ends with NoError. Comparing the whole list rules
    // out any second critical message.
    void profilePlainBodyIsParsedAfterTheMessage()
    {
        answerProfile(withProfile(R"({"classification":{"sector":"Energy"}})"), false);
        const ProfileResult result = runProfile();
        QCOMPARE(result.emitted, 1);
        QCOMPARE(result.code, MarketDataRequest::NoError);
        QCOMPARE(result.data.sector, QStringLiteral("Energy"));
        QCOMPARE(m_harness.critical(), QStringList{uncompressionFailed});
        QVERIFY(m_harness.chartLogLines().filter(uncompressionFailed).size() == 1);
    }

    // message is looked for in the critical log. chartLine is looked for in the chart log, and the
    // body must follow it there.
    void profileInvalid_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("gzip");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("chartLine");
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << true << notJson << notJson;
        QTest::newRow("cut short") << QByteArray(R"({"results":{"company":[)") << true << notJson << notJson;
        QTest::newRow("neither compressed nor JSON") << QByteArray("Service unavailable") << false << notJson << notJson;
        QTest::newRow("no company key") << QByteArray(R"({"results":{"symbolcount":0}})") << true << invalidFormat
                                        << QStringLiteral("JSON data is in an invalid format. See json below:");
        // JSON keys are matched with their case, so "Company" leaves the company key missing.
        QTest::newRow("key in another case") << QByteArray(R"({"results":{"Company":[]}})") << true << invalidFormat
                                             << QStringLiteral("JSON data is in an invalid format. See json below:");
        QTest::newRow("top-level array") << QByteArray(R"([{"results":{"company":[]}}])") << true << invalidFormat
                                         << QStringLiteral("JSON data is in an invalid format. See json below:");
        // Refused by the inflater, then not JSON either.
        QTest::newRow("compression bomb") << RequestHarness::compressionBomb() << false << notJson << notJson;
    }

    void profileInvalid()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, gzip);
        QFETCH(QString, message);
        QFETCH(QString, chartLine);
        answerProfile(body, gzip);

        const ProfileResult result = runProfile();
        QCOMPARE(result.emitted, 1);
        QCOMPARE(result.code, MarketDataRequest::InvalidData);
        QCOMPARE(fields(result.data), fields(CompanyProfileData()));
        // Filtered by text and not compared whole, because a body served uncompressed can add the
        // uncompression message to the same log.
        QCOMPARE(m_harness.critical().filter(message).size(), 1);
        // The chart log keeps the body that failed, for the support desk.
        const QStringList chart = m_harness.chartLogLines();
        // indexOf() with a regular expression matches whole entries, so the ".*" on both sides
        // lets the message stand inside a longer line. Escaping keeps the full stops in the
        // message from matching any character.
        const int at = chart.indexOf(QRegularExpression(QStringLiteral(".*") + QRegularExpression::escape(chartLine) + ".*"));
        QVERIFY2(at >= 0, qPrintable(chart.join('\n')));
        const bool bomb = body == RequestHarness::compressionBomb();
        // The search starts after the message line, so the body must be logged below it. Eight
        // characters are enough to recognise it, such as "<html>bu" for the busy page. The bomb is
        // binary and is not looked for as text.
        if (!bomb)
            QVERIFY2(chart.mid(at + 1).join('\n').contains(QString::fromLatin1(body.left(8))), qPrintable(chart.join('\n')));
        QCOMPARE(RequestHarness::bombRefusals(), bomb ? 1 : 0);
    }

    void profileLogsBodyUpToItsFirstNul()
    {
        // The length is given because the constructor would otherwise stop at the NUL: 8
        // characters, the NUL and 6 more make 15. Without it "hidden" would not be sent and the
        // last check would prove nothing.
        answerProfile(QByteArray("not json\0hidden", 15), false);
        const ProfileResult result = runProfile();
        QCOMPARE(result.code, MarketDataRequest::InvalidData);
        const QString chart = m_harness.chartLogLines().join('\n');
        QVERIFY(chart.contains(QStringLiteral("not json")));
        QVERIFY(!chart.contains(QStringLiteral("hidden")));
    }

    void profileLogsAnExcerptOfALargeBody()
    {
        QByteArray body("not json ");
        // Fills up to exactly one mebibyte: 9 bytes of text and 1048567 of filler make the 1048576
        // bytes named in the log excerpt.
        body += QByteArray(1024 * 1024 - body.size(), 'y');
        answerProfile(body, false);
        const ProfileResult result = runProfile();
        QCOMPARE(result.code, MarketDataRequest::InvalidData);
        const QString chart = m_harness.chartLogLines().join('\n');
        // Bounds the whole chart log, not just the excerpt, so the body cannot be logged in full
        // somewhere else either.
        QVERIFY2(chart.size() < 2048, qPrintable(QString::number(chart.size())));
        QVERIFY(chart.contains(QString::fromLatin1(body.left(512)) + QStringLiteral(" [first 512 of 1048576 bytes]")));
    }

    // The first two faults come from the server and give ConnectionError. The last is the caller's
    // own abort and gives Canceled, so a receiver can tell them apart.
    void profileFailures_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("HTTP 500") << Fault::HttpError << int(MarketDataRequest::ConnectionError)
                                  << QStringLiteral("Network error: InternalServerError");
        QTest::newRow("connection reset") << Fault::ConnectionReset << int(MarketDataRequest::ConnectionError)
                                          << QStringLiteral("Network error: RemoteHostClosedError");
        QTest::newRow("aborted") << Fault::Stall << int(MarketDataRequest::Canceled)
                                 << QStringLiteral("Network error: OperationCanceledError");
    }

    void profileFailures()
    {
        QFETCH(Fault, fault);
        QFETCH(int, code);
        QFETCH(QString, message);
        // The body itself is good, so a failure can come only from the fault set next.
        answerProfile(withProfile(R"({"fulldescription":"x"})"));
        m_harness.server.setMethodFault(QStringLiteral("getCompanyBySymbol.json"), fault, 1);

        const ProfileResult result = runProfile(QStringLiteral("ABC"), [&](MarketDataRequest *request) {
            if (fault != Fault::Stall)
                return;
            // Waits until the server holds the request, so that abort() hits one that is really
            // under way. If the wait fails, the macro returns from the lambda and the abort is
            // skipped.
            QTRY_COMPARE_WITH_TIMEOUT(m_harness.server.stalledCount(), 1, RequestHarness::longWait);
            request->abort();
        });
        // A failed profile request still emits exactly once, with the code and an empty profile.
        QCOMPARE(result.emitted, 1);
        QCOMPARE(int(result.code), code);
        QCOMPARE(fields(result.data), fields(CompanyProfileData()));
        QVERIFY2(m_harness.critical().contains(message), qPrintable(m_harness.critical().join('\n')));
    }

    void statisticsSections_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QJsonArray>("sections");
        // The bare number 7 is no section at all. It has to come through with the rest, which
        // shows that the elements are handed on without being interpreted.
        const QJsonArray layout{
            QJsonObject{{"position", "left"},
                        {"sname", "Valuation"},
                        {"values", QJsonArray{QJsonObject{{"name", "Market Cap"}, {"value", "FieldID:6"}, {"type", "long"}}}}},
            QJsonObject{{"position", "right"}, {"sname", "Dividends"}, {"values", QJsonArray{}}, {"subsections", QJsonArray{}}},
            QJsonValue(7),
        };
        QTest::newRow("passed on unchanged")
            << QJsonDocument(QJsonObject{{"symbol", "ABC"}, {"sections", layout}}).toJson() << layout;
        // A reply without a usable sections array still emits, with an empty array and NoError.
        // The profile request is stricter and reports InvalidData when its company key is missing.
        QTest::newRow("no sections") << QByteArray(R"({"symbol":"ABC"})") << QJsonArray();
        QTest::newRow("sections not an array") << QByteArray(R"({"sections":{"sname":"x"}})") << QJsonArray();
        QTest::newRow("top-level array") << QByteArray(R"([{"sections":[1]}])") << QJsonArray();
    }

    void statisticsSections()
    {
        QFETCH(QByteArray, body);
        QFETCH(QJsonArray, sections);
        answerStatistics(body);

        const StatisticsResult result = runStatistics();
        QCOMPARE(result.emitted, 1);
        QCOMPARE(result.code, MarketDataRequest::NoError);
        QCOMPARE(result.sections, sections);
    }

    // An empty message stands for a failure in reading the body, where no network error may be
    // logged. The other rows name the network error that must appear.
    void statisticsSilentOnFailure_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("message");
        const QByteArray good = R"({"sections":[{"sname":"x"}]})";
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << Fault::None << QString();
        QTest::newRow("cut short") << good << Fault::Truncated << QString();
        // The test recognises this row by its name and compresses the body for it. Under another
        // name the good body would be served plain, a signal would come and the row would fail.
        QTest::newRow("compressed") << good << Fault::None << QString();
        QTest::newRow("HTTP 500") << good << Fault::HttpError << QStringLiteral("Network error: InternalServerError");
        QTest::newRow("connection reset") << good << Fault::ConnectionReset
                                          << QStringLiteral("Network error: RemoteHostClosedError");
        QTest::newRow("aborted") << good << Fault::Stall << QStringLiteral("Network error: OperationCanceledError");
    }

    void statisticsSilentOnFailure()
    {
        QFETCH(QByteArray, body);
        QFETCH(Fault, fault);
        QFETCH(QString, message);
        const bool compressed = QByteArray(QTest::currentDataTag()) == "compressed";
        // Sets the method directly because answerStatistics() does not compress.
        m_harness.server.setProxyMethod(QStringLiteral("getKeyStatistics"),
                                        RequestHarness::answer(body, compressed, "application/json"));
        m_harness.server.setMethodFault(QStringLiteral("getKeyStatistics"), fault, 1);

        const StatisticsResult result = runStatistics(QStringLiteral("ABC"), [&](MarketDataRequest *request) {
            if (fault != Fault::Stall)
                return;
            QTRY_COMPARE_WITH_TIMEOUT(m_harness.server.stalledCount(), 1, RequestHarness::longWait);
            request->abort();
        });
        // No signal comes for any of these failures, not even for an abort, so a receiver cannot
        // wait for one to learn that the request has ended.
        QCOMPARE(result.emitted, 0);
        if (message.isEmpty())
            QVERIFY(m_harness.critical().filter(QStringLiteral("Network error: ")).isEmpty());
        else
            QVERIFY2(m_harness.critical().contains(message), qPrintable(m_harness.critical().join('\n')));
    }
};

// Runs the tests under a QCoreApplication, which provides the event loop without needing a
// display. The moc file is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestCompanyRequests)
#include "tst_companyrequests.moc"
