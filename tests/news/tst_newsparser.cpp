/*
 * Fetches story pages from a local quote-proxy server through the page parser and checks that the
 * credit line and credit link are cut out, that a failed fetch shows a fixed notice, and that late
 * answers change nothing. A test stores pages by story id, hands them to the server and makes a
 * parser, whose constructor starts the fetch. The signal spy can be attached afterwards, since the
 * answer arrives through the event loop, which first runs inside the wait. One server serves all
 * tests, so init() clears what the last one left: pages, faults, log lines and credit settings.
 */
#include "newsfixture.h"

#include <builtinlistingdirectory.h>
#include <marketcontent.h>
#include <newsfeed.h>
#include <newsparser.h>
#include <newsstorylink.h>
#include <qm.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>

#include <memory>
#include "../core/serialmessagehandler.h"

// Story pages fetched from the quote-proxy peer and cleaned of the vendor's
// credit.
namespace {
using Items = QuoteProxyServer::QueryItems;
using Fault = QuoteProxyServer::Fault;

const QDateTime wednesdayMorning(QDate(2024, 6, 12), QTime(14, 0), Qt::UTC);
// The parser takes this markup out by exact match, so letter case, quotes and the order of the
// attributes all count.
const QString creditLink
    = QStringLiteral("<a href=\"http://www.quotemedia.com\" target=\"_blank\">www.quotemedia.com</a>");
}

class TestNewsParser : public QObject
{
    Q_OBJECT
private:
    ProxyFixture m_proxy;
    // Pages by story id, for the hand-made "getStory".
    QHash<QString, QByteArray> m_pages;

    void servePages()
    {
        // The handler gets its own copy of the pages. A page added or changed later is not served
        // until this is called again, as creditSiteIsASetting() does. An id without a page gets an
        // empty body.
        m_proxy.server.setProxyMethod(QStringLiteral("getStory"), [pages = m_pages](const Items &items) {
            QuoteProxyServer::Reply reply;
            reply.contentType = "text/html; charset=utf-8";
            reply.body = pages.value(QuoteProxyServer::queryValue(items, QStringLiteral("id")));
            return reply;
        });
    }

    // The count is the total since the spy was made, so a second page is waited for with 2. More
    // signals than that pass as well, so tests that allow no extra one compare the count
    // themselves.
    static bool waitForPage(QSignalSpy &changed, int count = 1)
    {
        return QTest::qWaitFor([&] { return changed.count() >= count; }, ProxyFixture::longWait);
    }

private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        TestClock::install(wednesdayMorning);
        QVERIFY(m_proxy.start());
        m_proxy.server.setMarketContent(std::make_shared<MarketContent>(BuiltInListingDirectory(60, 5)));
        // The time is read at each call, not once here, so the server follows the test clock if it
        // is moved.
        m_proxy.server.setContentClock([] { return TestClock::now; });
    }

    void init()
    {
        m_pages.clear();
        m_proxy.server.clearFaults();
        // An empty handler removes the hand-made one. peerStoryLosesItsCredit() needs the server's
        // own story pages.
        m_proxy.server.setProxyMethod(QStringLiteral("getStory"), {});
        LogCapture::clear();
        Settings settings(Utilities::getMainSettingsFilePath());
        // Both keys are written to a settings file by creditSiteIsASetting() and would otherwise
        // change what later tests see cut out.
        settings.remove(NewsParser::CREDIT_SITE_ADDRESS_KEY);
        settings.remove(NewsParser::CREDIT_SITE_HOST_KEY);
    }

    // Lets go of a request that a test left stalled, also when the test failed before it could do
    // so itself.
    void cleanup() { m_proxy.server.releaseStalled(); }

    void cleaning_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("shown");

        const QString line = NewsParser::CREDIT_LINE;
        // Just the two texts are cut. The line break between them and the paragraph around them
        // stay, which leaves an empty-looking paragraph.
        QTest::newRow("line and link") << ("<p>Story</p><p>" + line + "\n" + creditLink + "</p>").toUtf8()
                                       << "<p>Story</p><p>\n</p>";
        // All occurrences go, not just the first of each, and the letters between them close up to
        // "ABC".
        QTest::newRow("twice each") << (line + "A" + creditLink + "B" + line + "C" + creditLink).toUtf8() << "ABC";
        QTest::newRow("without credit") << QByteArray("<p>Nothing to take out</p>") << "<p>Nothing to take out</p>";
        // Neither the credit line nor the link is recognised in another letter case, so the page
        // stays as it is.
        QTest::newRow("other letter case") << QByteArray("news by quotemedia<br><A HREF=\"http://www.quotemedia.com\" "
                                                         "target=\"_blank\">www.quotemedia.com</A>")
                                           << "news by quotemedia<br><A HREF=\"http://www.quotemedia.com\" "
                                              "target=\"_blank\">www.quotemedia.com</A>";
        // The same link to a browser, but not the same text, so it is kept.
        QTest::newRow("attributes the other way round")
            << QByteArray("<a target=\"_blank\" href=\"http://www.quotemedia.com\">www.quotemedia.com</a>")
            << "<a target=\"_blank\" href=\"http://www.quotemedia.com\">www.quotemedia.com</a>";
        QTest::newRow("another site") << QByteArray("<a href=\"http://example.com\" target=\"_blank\">example.com</a>")
                                      << "<a href=\"http://example.com\" target=\"_blank\">example.com</a>";
        // The length is given because the constructor would otherwise stop at the first zero byte.
        // The 27 bytes are 11 for the first paragraph, the zero, 14 for the second and the
        // literal's own closing zero. What is shown ends before the first zero.
        QTest::newRow("ends at a zero byte") << QByteArray("<p>Kept</p>\0<p>Dropped</p>", 27) << "<p>Kept</p>";
        QTest::newRow("utf-8") << QStringLiteral("<p>Caf\u00e9 \u2013 5 \u20ac</p>").toUtf8()
                               << QStringLiteral("<p>Caf\u00e9 \u2013 5 \u20ac</p>");
        // An empty page still counts as a fetched one: the signal comes and the text is empty, not
        // the failure notice.
        QTest::newRow("empty page") << QByteArray() << "";
    }

    void cleaning()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, shown);
        m_pages.insert(QStringLiteral("7"), page);
        servePages();

        NewsParser parser(NewsStoryLink::make(7, false));
        QSignalSpy changed(&parser, &NewsParser::HTMLcontentChanged);
        QVERIFY(waitForPage(changed));
        QCOMPARE(parser.getHTMLcontent(), shown);
        // The same text must be readable through the Qt property, by the name used in bindings.
        QCOMPARE(parser.property("htmlContent").toString(), shown);
        // Leaves time for a second signal, so that the count shows one page gives one
        // notification.
        QTest::qWait(50);
        QCOMPARE(changed.count(), 1);
    }

    // The peer's own story pages carry the credit; the parser's page does not.
    void peerStoryLosesItsCredit()
    {
        const auto content = m_proxy.server.marketContent();
        const auto latest = content->newsCache(0, TestClock::now, 1);
        QCOMPARE(latest.size(), 1);
        const QString link = NewsStoryLink::make(latest.first().newsId, latest.first().secFiling);

        // The page is first fetched without the parser, to have the server's own text to compare
        // with.
        QNetworkAccessManager manager;
        QNetworkReply *raw = manager.get(QNetworkRequest(QUrl(link)));
        QSignalSpy finished(raw, &QNetworkReply::finished);
        QVERIFY(finished.wait(ProxyFixture::longWait));
        const QString rawPage = QString::fromUtf8(raw->readAll());
        delete raw;
        // Makes sure there is something to remove. If the server's page had no credit, the compare
        // below would pass without testing anything.
        QVERIFY2(rawPage.count(NewsParser::CREDIT_LINE) == 1, qPrintable(rawPage.right(300)));
        QCOMPARE(rawPage.count(creditLink), 1);
        // Ties the link written out at the top to the one the news feed uses. If they differed,
        // the tests above would check the wrong markup.
        QCOMPARE(NewsFeed::creditLink(), creditLink);

        NewsParser parser(link);
        QSignalSpy changed(&parser, &NewsParser::HTMLcontentChanged);
        QVERIFY(waitForPage(changed));
        // The expected page is the raw one less the two credit texts, so any other change the
        // parser made would fail the compare.
        QString expected = rawPage;
        expected.remove(NewsParser::CREDIT_LINE).remove(creditLink);
        QCOMPARE(parser.getHTMLcontent(), expected);
        QVERIFY(parser.getHTMLcontent().contains(latest.first().headline.toHtmlEscaped()));
    }

    void creditSiteIsASetting()
    {
        {
            // The braces end the Settings object before the parser that has to see the value is
            // made.
            Settings settings(Utilities::getMainSettingsFilePath());
            settings.setValue(NewsParser::CREDIT_SITE_ADDRESS_KEY, QStringLiteral("https://news.example.com/"));
        }
        // With just the address set, the link text is the host taken from it, without the scheme
        // and the closing slash.
        const QString otherLink
            = QStringLiteral("<a href=\"https://news.example.com/\" target=\"_blank\">news.example.com</a>");
        // The page has both links, but the configured site replaces the default one: its link goes
        // and the default link stays.
        m_pages.insert(QStringLiteral("8"), (otherLink + creditLink).toUtf8());
        servePages();

        NewsParser parser(NewsStoryLink::make(8, true));
        QSignalSpy changed(&parser, &NewsParser::HTMLcontentChanged);
        QVERIFY(waitForPage(changed));
        QCOMPARE(parser.getHTMLcontent(), creditLink);

        {
            Settings settings(Utilities::getMainSettingsFilePath());
            // A host setting replaces the link text alone. The address from the first step is
            // still in force, so the link has to match both.
            settings.setValue(NewsParser::CREDIT_SITE_HOST_KEY, QStringLiteral("Example News"));
        }
        m_pages.insert(QStringLiteral("8"),
                       QByteArray("<a href=\"https://news.example.com/\" target=\"_blank\">Example News</a>!"));
        servePages();
        // The same parser is used again, so it must read the settings for each page and not just
        // when it is made.
        parser.parseNewPage(NewsStoryLink::make(8, true));
        QVERIFY(waitForPage(changed, 2));
        QCOMPARE(parser.getHTMLcontent(), QStringLiteral("!"));
    }

    // A failed fetch shows a plain notice, never the server's error page
    // as if it were the story.
    void failedFetchPublishesTheNotice_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        // Shows that the handler and the wait work for a good answer, so the notices below come
        // from the status alone.
        QTest::newRow("200") << 200 << QByteArray("<p>story</p>") << "<p>story</p>";
        // The error answers have a body of their own, so showing whatever was received would fail
        // here.
        QTest::newRow("400") << 400 << QByteArray("<p>Bad request</p>") << NewsParser::FAILED_PAGE;
        QTest::newRow("404") << 404 << QByteArray("<p>Not found</p>") << NewsParser::FAILED_PAGE;
    }

    void failedFetchPublishesTheNotice()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        // servePages() has no way to set a status, so this test puts in its own handler.
        m_proxy.server.setProxyMethod(QStringLiteral("getStory"), [status, body](const Items &) {
            QuoteProxyServer::Reply reply;
            reply.status = status;
            reply.contentType = "text/html; charset=utf-8";
            reply.body = body;
            return reply;
        });
        NewsParser parser(NewsStoryLink::make(10, false));
        QSignalSpy changed(&parser, &NewsParser::HTMLcontentChanged);
        QVERIFY(waitForPage(changed));
        // A failure notifies once, like a page, so whoever waits for the signal is not left
        // waiting.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(parser.getHTMLcontent(), shown);
    }

    void failedFetchesPublishTheNoticeAndAreLogged()
    {
        m_proxy.server.setMethodFault(QStringLiteral("getStory"), Fault::HttpError, 1);
        const QString link = NewsStoryLink::make(9, false);
        NewsParser parser(link);
        QSignalSpy changed(&parser, &NewsParser::HTMLcontentChanged);
        QVERIFY(waitForPage(changed));
        QCOMPARE(parser.getHTMLcontent(), NewsParser::FAILED_PAGE);

        // Nobody listening: no body at all.
        QTcpServer closed;
        // Listening lets the system pick a free port. After the close nothing answers there, and
        // the connection is refused.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        const QString unreachable = QStringLiteral("http://127.0.0.1:%1/quoteServer/quoteServlet?method=getStory&id=9"
                                                   "&SEC=NO&secret=%2")
                                        .arg(port)
                                        .arg(QM::generateSecretToken());
        parser.parseNewPage(unreachable);
        QVERIFY(waitForPage(changed, 2));
        QCOMPARE(parser.getHTMLcontent(), NewsParser::FAILED_PAGE);

        // Both failures are logged, the token in neither.
        const QString token = QM::generateSecretToken();
        QStringList failures;
        // The token is searched for in all captured lines, not just in the two failure lines, so
        // no other log text may hold it either.
        for (const QString &line : LogCapture::allTexts()) {
            QVERIFY2(!line.contains(token), qPrintable(line));
            if (line.startsWith(QStringLiteral("News story could not be fetched")))
                failures.append(line);
        }
        QCOMPARE(failures.size(), 2);
        // The line for the refused connection still names the story id, so the token is left out
        // without losing the rest of the query.
        QVERIFY(failures.last().contains(QStringLiteral("id=9")));
    }

    void parseNewPageReusesTheNetworkManager()
    {
        m_pages.insert(QStringLiteral("1"), "first");
        m_pages.insert(QStringLiteral("2"), "second");
        servePages();
        NewsParser parser(NewsStoryLink::make(1, false));
        QSignalSpy changed(&parser, &NewsParser::HTMLcontentChanged);
        QVERIFY(waitForPage(changed));
        QCOMPARE(parser.getHTMLcontent(), QStringLiteral("first"));
        // The ids run 2, 1, 2, so the page differs from the one before each time and an old text
        // can't pass for the new one. The constructor's page was the first signal, hence the wait
        // for 2, 3 and 4.
        for (int i = 0; i < 3; ++i) {
            parser.parseNewPage(NewsStoryLink::make(i % 2 ? 1 : 2, false));
            QVERIFY(waitForPage(changed, 2 + i));
            QCOMPARE(parser.getHTMLcontent(), QLatin1String(i % 2 ? "first" : "second"));
        }
        // After four fetches there is still one manager, so it is kept with the parser and not
        // made per page.
        QCOMPARE(parser.findChildren<QNetworkAccessManager *>().size(), 1);
    }

    // A story opened while another is still loading shows, and stays.
    void newerFetchSupersedesOneStillOut()
    {
        m_pages.insert(QStringLiteral("1"), "slow");
        m_pages.insert(QStringLiteral("2"), "asked for last");
        servePages();
        m_proxy.server.setMethodFault(QStringLiteral("getStory"), Fault::Stall, 1);
        NewsParser parser(NewsStoryLink::make(1, false));
        QSignalSpy changed(&parser, &NewsParser::HTMLcontentChanged);
        // The first request must have reached the server before the next one is sent, or the stall
        // could catch the wrong story.
        QTRY_COMPARE_WITH_TIMEOUT(m_proxy.server.stalledCount(), 1, ProxyFixture::longWait);

        parser.parseNewPage(NewsStoryLink::make(2, false));
        QVERIFY(waitForPage(changed));
        QCOMPARE(parser.getHTMLcontent(), QStringLiteral("asked for last"));
        m_proxy.server.releaseStalled();
        // Gives the released answer time to arrive. The count must stay at 1, so the overtaken
        // fetch publishes neither its page nor the failure notice.
        QTest::qWait(200);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(parser.getHTMLcontent(), QStringLiteral("asked for last"));
    }

    void settingTheContentAlwaysNotifies()
    {
        m_pages.insert(QStringLiteral("3"), "page");
        servePages();
        NewsParser parser(NewsStoryLink::make(3, false));
        QSignalSpy changed(&parser, &NewsParser::HTMLcontentChanged);
        QVERIFY(waitForPage(changed));
        // The text is the one already shown, and the signal must come all the same. With the
        // loaded page, this setter and the property write, that makes three.
        parser.setHTMLcontent(QStringLiteral("page"));
        QVERIFY(parser.setProperty("htmlContent", QStringLiteral("page")));
        QCOMPARE(changed.count(), 3);
        QCOMPARE(parser.getHTMLcontent(), QStringLiteral("page"));
    }

    // Deleted with a fetch out: the fetch is abandoned there and then, and
    // the stalled answer that comes later reaches nothing.
    void destroyedWhileLoadingAbandonsTheFetch()
    {
        m_proxy.server.setMethodFault(QStringLiteral("getStory"), Fault::Stall, 1);
        auto *parser = new NewsParser(NewsStoryLink::make(4, false));
        QTRY_COMPARE_WITH_TIMEOUT(m_proxy.server.stalledCount(), 1, ProxyFixture::longWait);
        // A guarded pointer, which turns null when the reply is deleted, so the test can ask about
        // it after the parser is gone.
        QPointer<QNetworkReply> reply = parser->findChild<QNetworkReply *>();
        QVERIFY(reply);
        QVERIFY(reply->isRunning());
        QNetworkReply::NetworkError ended = QNetworkReply::NoError;
        int finishes = 0;
        // The error is copied while the signal is handled, because the reply no longer exists once
        // the delete below has returned.
        connect(reply.data(), &QNetworkReply::finished, this, [&] {
            ++finishes;
            ended = reply->error();
        });
        int pages = 0;
        connect(parser, &NewsParser::HTMLcontentChanged, this, [&pages] { ++pages; });

        delete parser;
        // No event loop has run since the delete, so the fetch was ended inside the destructor:
        // one finish, marked as cancelled, with the reply already gone.
        QCOMPARE(finishes, 1);
        QCOMPARE(ended, QNetworkReply::OperationCanceledError);
        QVERIFY(reply.isNull());
        m_proxy.server.releaseStalled();
        QTest::qWait(200);
        // The cancelled fetch must not be treated as a failed one, so there is no notice and no
        // log line.
        QCOMPARE(pages, 0);
        QVERIFY(LogCapture::allTexts().filter(QStringLiteral("News story")).isEmpty());
    }

    // A server that takes the request and stalls is given up after the
    // transfer time-out: the fetch ends, with no page.
    void stalledFetchEnds()
    {
        // The limit is static and holds for all parsers, so it is set before the parser starts its
        // fetch and put to 0 once the wait is over, so that it does not reach later tests.
        NewsParser::setTransferTimeout(300);
        m_proxy.server.setMethodFault(QStringLiteral("getStory"), Fault::Stall, 1);
        NewsParser parser(NewsStoryLink::make(5, false));
        QSignalSpy changed(&parser, &NewsParser::HTMLcontentChanged);
        QVERIFY(waitForPage(changed));
        NewsParser::setTransferTimeout(0);
        // Running out of time counts as a failed fetch and shows the same notice.
        QCOMPARE(parser.getHTMLcontent(), NewsParser::FAILED_PAGE);
        QCOMPARE(LogCapture::allTexts().filter(QStringLiteral("no traffic for 300 ms")).size(), 1);
    }

    // A page past the cap is abandoned, not shown in part.
    void oversizedPageIsAbandoned()
    {
        // The page is 65,536 letters and 7 bytes of tags, far over the cap of 4,096, so the cap is
        // passed whatever the size of the pieces it arrives in. Like the time limit, the cap is
        // static and is put to 0 after the wait.
        NewsParser::setMaxPageBytes(4096);
        m_pages.insert(QStringLiteral("6"), "<p>" + QByteArray(64 * 1024, 'z') + "</p>");
        servePages();
        NewsParser parser(NewsStoryLink::make(6, false));
        QSignalSpy changed(&parser, &NewsParser::HTMLcontentChanged);
        QVERIFY(waitForPage(changed));
        NewsParser::setMaxPageBytes(0);
        // A single signal with the notice: the part received before the cap was passed is not
        // published.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(parser.getHTMLcontent(), NewsParser::FAILED_PAGE);
        QCOMPARE(LogCapture::allTexts().filter(QStringLiteral("News story passed 4096 bytes")).size(), 1);
    }
};

// Starts an application object without a GUI, which gives the event loop that the network and the
// timed waits need. The include below brings in the meta-object code for the class defined here.
QTEST_GUILESS_MAIN(TestNewsParser)
#include "tst_newsparser.moc"
