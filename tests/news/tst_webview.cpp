/*
 * Drives the story, map and find-bar windows against a local proxy fixture and checks what the web
 * engine ends up holding. The engine answers through callbacks, so small helpers start a request,
 * run the event loop until the answer is in, and hand it back as a plain value. One proxy, started
 * once before the tests, supplies the headlines, the story pages and the map page. Both it and the
 * program work from a pinned clock. The captured log and the image host setting are reset before a
 * test runs, so that one test's leftovers do not decide another's result.
 */
#include "researchfixture.h"

#include <newscontroller.h>
#include <newsdatastore.h>
#include <newsmodel.h>
#include <newsparser.h>
#include <newsstorylink.h>
#include <qwebviewex.h>
#include <settings.h>
#include <webenginepage.h>
#include <webviewloader.h>

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <memory>

#include "../core/serialmessagehandler.h"

// Story windows on a real display: the vendor's print button taken out,
// scripts not run, links handed to a stand-in system browser only when they
// are web addresses, the find bar; the map window; a story opened from a
// listing's news or a news scan, and let go with the main window. Runs under
// Xvfb.
namespace {

// Expected text is built by the class under test itself, so the checks follow its wording. The
// length check in theVendorsPrintButtonIsRemoved() pins that text independently.
QString block(const QString &host)
{
    return QWebViewEx::printButtonBlock(host);
}

// The page's current HTML, as the engine holds it.
QString htmlOf(QWebEnginePage *page)
{
    QString html;
    bool done = false;
    page->toHtml([&](const QString &result) {
        html = result;
        done = true;
    });
    // qWaitFor() keeps the event loop running, without which the callback would not arrive. The
    // marker text tells a timeout from a page that is really empty.
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        return QStringLiteral("<no answer>");
    return html;
}

QString plainTextOf(QWebEnginePage *page)
{
    QString text;
    bool done = false;
    page->toPlainText([&](const QString &result) {
        text = result;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        return QStringLiteral("<no answer>");
    return text;
}

// Runs a script of ours (not the page's) and returns its result.
QVariant inspect(QWebEnginePage *page, const QString &script)
{
    QVariant value;
    bool done = false;
    // The application world sees the page's elements but not the page's own script variables, so
    // the page's scripts cannot alter what this one calls. A timeout yields an invalid QVariant,
    // which reads as an empty string or 0 in the callers.
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant &result) {
        value = result;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        return QVariant();
    return value;
}

// Where an element of the shown page lies, in view pixels.
QPoint centreOf(QWebEnginePage *page, const QString &id)
{
    // Two numbers come back as one JSON string. An element with left 10 and width 40 gives x = 30.
    // A missing element gives an empty string, which parses to an empty object and ends as (-1,
    // -1); callers test for x below 0.
    const QVariant rect = inspect(page, QStringLiteral("(function(){var e=document.getElementById('%1');"
                                                     "if(!e)return '';var r=e.getBoundingClientRect();"
                                                     "return JSON.stringify({x:r.left+r.width/2,y:r.top+r.height/2});})()")
                                            .arg(id));
    const QJsonObject centre = QJsonDocument::fromJson(rect.toString().toUtf8()).object();
    if (centre.isEmpty())
        return QPoint(-1, -1);
    // Fractions are cut off, so 30.5 becomes 30, still inside any element wider than a pixel or
    // so.
    return QPoint(int(centre.value(QLatin1String("x")).toDouble()), int(centre.value(QLatin1String("y")).toDouble()));
}

bool loadAndWait(QWebViewEx *view, const QString &html)
{
    // The spy has to exist before setHtml(), or a quick load could finish unseen. The signal's one
    // argument tells whether the load succeeded, and it is read after the wait has returned true,
    // when there is an entry to read.
    QSignalSpy loaded(view->webView(), &QWebEngineView::loadFinished);
    view->setHtml(html);
    return loaded.wait(30000) && loaded.first().first().toBool();
}

} // namespace

// Qt Test calls initTestCase() once, then init() ahead of each test function and each of its data
// rows. A slot ending in _data supplies the rows for the slot of the same name.
class TestWebView : public QObject
{
    Q_OBJECT
private:
    ProxyFixture m_proxy;

    // A story page as the quote proxy serves it, through the parser that
    // takes the vendor's credit out.
    QString storyPage()
    {
        // Asks for up to five headlines as of the pinned time and uses the first. An empty string
        // means no headline or no answer in time; the callers then fail on their own checks of the
        // page.
        const auto items = m_proxy.server.marketContent()->newsCache(0, TestClock::now, 5);
        if (items.isEmpty())
            return QString();
        NewsParser parser(NewsStoryLink::make(items.first().newsId, false));
        // Nothing here starts the fetch explicitly: making the parser does. Its answer comes
        // through the event loop, so a spy attached straight afterwards is still in time.
        QSignalSpy fetched(&parser, &NewsParser::HTMLcontentChanged);
        if (!fetched.wait(ProxyFixture::longWait))
            return QString();
        return parser.getHTMLcontent();
    }

private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        // Working directory and module folder come from the same environment variable. If the
        // directory cannot be entered, Qt Test skips the test functions.
        QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
        WebViewLoader::setModuleFolder(qEnvironmentVariable("QUORVANE_MACOS_DIR"));
        // A weekday afternoon in New York for the program and the proxy's
        // news alike: just after midnight, today's headlines are still few or
        // none, and a headline for "Today" has to be there.
        TestClock::install(QDateTime(QDate(2024, 6, 12), QTime(19, 0), Qt::UTC));
        QVERIFY(m_proxy.start());
        // The function reads the test clock at each call, so the proxy's news keeps to the
        // program's time. 19:00 UTC on that Wednesday is 15:00 in New York.
        m_proxy.server.setContentClock([] { return TestClock::now; });
    }

    void init()
    {
        LogCapture::clear();
        // theImageHostIsASetting() stores another host under this key. Left in place, it would
        // change which button later story windows take out.
        Settings(Utilities::getMainSettingsFilePath()).remove(WebViewLoader::IMAGE_HOST_KEY);
    }

    void theVendorsPrintButtonIsRemoved_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("shown");
        const QString host = QStringLiteral("www.quotemedia.com");
        // The two altered copies differ from the real block in one letter's case and in line ends
        // alone, so they show that matching is exact. If a replace() found nothing to change, the
        // copy would still be the real block, would be removed, and its row would fail.
        QString nearCopy = block(host);
        nearCopy.replace(QStringLiteral("alt=\"Print\""), QStringLiteral("alt=\"print\""));
        QString unixLines = block(host);
        unixLines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QTest::newRow("twice") << "<table><tr>" + block(host) + "<td>A</td>" + block(host) + "</tr></table>"
                               << "<table><tr><td>A</td></tr></table>";
        QTest::newRow("a near copy stays") << "<tr>" + nearCopy + "</tr>" << "<tr>" + nearCopy + "</tr>";
        QTest::newRow("other line ends stay") << unixLines << unixLines;
        QTest::newRow("another host stays") << block(QStringLiteral("images.example.com"))
                                            << block(QStringLiteral("images.example.com"));
        QTest::newRow("nothing to remove") << "<p>Story</p>" << "<p>Story</p>";
    }

    void theVendorsPrintButtonIsRemoved()
    {
        QFETCH(QString, html);
        QFETCH(QString, shown);
        // The other comparisons use block() on both sides and would not notice a change in its
        // text; this fixed length would.
        QCOMPARE(block(QStringLiteral("www.quotemedia.com")).size(), 265);
        QWebViewEx view;
        QCOMPARE(view.removePrintBtn(html), shown);
    }

    void theImageHostIsASetting()
    {
        Settings(Utilities::getMainSettingsFilePath()).setValue(WebViewLoader::IMAGE_HOST_KEY, QStringLiteral("img.example.test"));
        std::unique_ptr<StoryWindow> window(WebViewLoader::createStoryWindow());
        auto *view = dynamic_cast<QWebViewEx *>(window.get());
        QVERIFY(view);
        const QString page = block(QStringLiteral("img.example.test")) + block(QStringLiteral("www.quotemedia.com"));
        QCOMPARE(view->removePrintBtn(page), block(QStringLiteral("www.quotemedia.com")));
    }

    void aStoryIsShownWithoutButtonCreditsOrScripts()
    {
        const QString page = storyPage();
        // Button and script must be in the page beforehand; otherwise their absence from the view
        // would prove nothing.
        QVERIFY(page.contains(block(QStringLiteral("www.quotemedia.com"))));
        QVERIFY(page.contains(QStringLiteral("<script>")));

        QWebViewEx view;
        view.resize(900, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(loadAndWait(&view, page));
        const QString shown = htmlOf(view.page());
        QVERIFY2(shown.contains(QStringLiteral("<h1>")), qPrintable(shown));
        QVERIFY(!shown.contains(QStringLiteral("printer.gif")));
        QVERIFY(!shown.contains(QStringLiteral("News by QuoteMedia")));
        // The page's script would have replaced the whole body and renamed
        // the page.
        QCOMPARE(inspect(view.page(), QStringLiteral("document.getElementById('rewritten') === null")), QVariant(true));
        // The story's six links are still there, the same number that
        // onlyWebLinksReachTheBrowser() clicks by id. Removing the button must not take any of
        // them.
        QCOMPARE(inspect(view.page(), QStringLiteral("document.getElementsByTagName('a').length")).toInt(), 6);
        QVERIFY(view.windowTitle() != QStringLiteral("rewritten"));
        QVERIFY(!view.page()->title().isEmpty());
        QVERIFY(!view.findBar()->isVisible());
    }

    // Larger than a data address holds (2 MB): the story is still shown
    // whole, and its title names the window.
    void aLargeStoryIsShownWhole()
    {
        QString html = QStringLiteral("<html><head><title>A long story</title></head><body>"
                                      "<p id=\"first\">First paragraph: \u00e9t\u00e9 \u20ac</p>");
        // Each paragraph is 208 characters with its tags and line end, so the loop adds about
        // 24,000 of them. The accented letters and the euro sign at the start show whether the
        // encoding survives the load.
        const QString paragraph = QStringLiteral("<p>%1</p>\n").arg(QString(200, QLatin1Char('w')));
        while (html.size() < 5 * 1000 * 1000)
            html += paragraph;
        html += QStringLiteral("<p id=\"last\">The last line.</p></body></html>");
        QVERIFY(html.toUtf8().size() > 5000000);

        QWebViewEx view;
        view.resize(900, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(loadAndWait(&view, html));
        const QString text = plainTextOf(view.page());
        // Failure messages are cut to 200 characters, as the whole text is about 5 MB.
        QVERIFY2(text.startsWith(QStringLiteral("First paragraph: \u00e9t\u00e9 \u20ac")), qPrintable(text.left(200)));
        QVERIFY2(text.trimmed().endsWith(QStringLiteral("The last line.")), qPrintable(text.right(200)));
        QCOMPARE(view.windowTitle(), QStringLiteral("A long story"));

        // The next story replaces it; a small one too.
        QVERIFY(loadAndWait(&view, QStringLiteral("<p>Short one</p>")));
        QCOMPARE(plainTextOf(view.page()).trimmed(), QStringLiteral("Short one"));
        // The short page has no title of its own, and the window then keeps the name the previous
        // story gave it.
        QCOMPARE(view.windowTitle(), QStringLiteral("A long story"));
    }

    void onlyWebLinksReachTheBrowser()
    {
        const QString page = storyPage();
        QWebViewEx view;
        view.resize(1000, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(loadAndWait(&view, page));
        // Kept for the comparison at the end: a link followed inside the view would change this
        // text.
        const QString before = plainTextOf(view.page());

        UrlRecorder browser;
        // The engine draws into a child widget and takes its input there; a click sent to the view
        // itself would not reach the page.
        QWidget *surface = view.webView()->focusProxy();
        QVERIFY(surface);
        for (const char *id : {"link-http", "link-mailto", "link-file", "link-javascript", "link-https", "link-blank"}) {
            // A missing link gives x = -1 and fails under its own id, instead of clicking
            // somewhere else. The pause after each click lets it be handled before the next, so
            // the recorded order is the click order.
            const QPoint at = centreOf(view.page(), QLatin1String(id));
            QVERIFY2(at.x() >= 0, id);
            QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, at);
            QTest::qWait(400);
        }
        QTRY_COMPARE_WITH_TIMEOUT(browser.opened.size(), 3, 10000);
        // Three addresses may be followed by an unwanted fourth; the extra wait gives it time to
        // turn up before the whole list is compared.
        QTest::qWait(500);
        QStringList opened;
        for (const QUrl &url : browser.opened)
            opened.append(url.toString());
        // The symbol depends on which headline storyPage() picked, so it is read from the last
        // part of the first address: ".../quotes/ABC" gives "ABC". The other two addresses must
        // carry the same one. value(0) is an empty string if the list is empty.
        const QString symbol = opened.value(0).section(QLatin1Char('/'), -1);
        QCOMPARE(opened, (QStringList{QStringLiteral("http://www.example.com/quotes/") + symbol,
                                      QStringLiteral("https://investor.example.com/%1/releases").arg(symbol),
                                      QStringLiteral("https://www.example.com/filings/") + symbol}));
        // The others were refused: the mail link by the page, which says so;
        // the local address already by the engine, a story not being local
        // content.
        const QStringList warnings = LogCapture::texts(QtWarningMsg);
        QVERIFY2(!warnings.filter(QStringLiteral("\"mailto\" was not opened")).isEmpty(), qPrintable(warnings.join('\n')));
        // The story stayed where it was.
        QCOMPARE(plainTextOf(view.page()), before);
    }

    void ctrlFOpensTheFindBar()
    {
        QWebViewEx view;
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QVERIFY(loadAndWait(&view, QStringLiteral("<p>Alpha beta gamma beta</p>")));
        // A plain letter must not open the bar; it takes Ctrl+F.
        QTest::keyClick(&view, Qt::Key_G);
        QVERIFY(!view.findBar()->isVisible());
        QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(view.findBar()->isVisible());
        QTRY_VERIFY(view.searchField()->hasFocus());
        QTest::keyClicks(view.searchField(), QStringLiteral("beta"));
        QCOMPARE(view.searchField()->text(), QStringLiteral("beta"));
        QTest::keyClick(view.searchField(), Qt::Key_Return);
        QVERIFY(!view.findBar()->isVisible());

        // Ctrl+F with the bar open gives the field the focus again.
        QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier);
        // Focus is moved off the field first, so that the next check shows Ctrl+F bringing it
        // back.
        view.closeButton()->setFocus();
        QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(view.searchField()->hasFocus());
        // The close button hides the bar and clears the search.
        QTest::mousePress(view.closeButton(), Qt::LeftButton);
        QTest::mouseRelease(view.closeButton(), Qt::LeftButton);
        QVERIFY(!view.findBar()->isVisible());
        QCOMPARE(view.searchField()->text(), QString());
    }

    void aMapWindowShowsTheAddress()
    {
        QUrl address(m_proxy.server.mapUrl());
        // Encoding the spaces and commas keeps the address as one value,
        // "q=1%20Main%20St%2C%20Boston%2C%20US". The proxy's map page shows that value decoded,
        // which is what the text check expects.
        address.setQuery(QStringLiteral("q=") + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("1 Main St, Boston, US"))));
        // The window deletes itself when closed, so it is watched through a QPointer and not owned
        // here. That deletion is deferred to the event loop, hence the retrying check at the end.
        QPointer<QWidget> window = WebViewLoader::createMapWindow(address);
        auto *view = qobject_cast<QWebEngineView *>(window.data());
        QVERIFY(view);
        QVERIFY(view->testAttribute(Qt::WA_DeleteOnClose));
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        view->show();
        QVERIFY(loaded.wait(30000));
        QCOMPARE(plainTextOf(view->page()).trimmed(), QStringLiteral("1 Main St, Boston, US"));
        view->close();
        QTRY_VERIFY(window.isNull());
    }

    void aHeadlineOpensItsStory_data()
    {
        QTest::addColumn<bool>("fromScan");
        QTest::newRow("a listing's news") << false;
        QTest::newRow("a news scan") << true;
    }

    void aHeadlineOpensItsStory()
    {
        QFETCH(bool, fromScan);
        MarketDataProvider provider(MarketDataProvider::WithoutStartUp);
        const auto content = m_proxy.server.marketContent();
        const auto items = content->newsCache(0, TestClock::now, 50);
        QVERIFY(!items.isEmpty());
        // A listing whose latest headline is not a filing.
        QString symbol;
        long long newsId = 0;
        for (const auto &item : items) {
            // Items without a symbol are passed over too, as the listing is made from it. The id
            // is kept for the scan case, which opens the story by id and not by row.
            if (!item.secFiling && !item.symbols.isEmpty()) {
                symbol = item.symbols.first();
                newsId = item.newsId;
                break;
            }
        }
        QVERIFY(!symbol.isEmpty());
        // The id 1 given here is the one the model is set to below.
        addListing(*provider.listingDatastore(), symbol, 1);
        for (const auto &item : items)
            provider.newsDatastore()->addNews(item.dateTime, item.symbols, item.source, item.headline, QString(),
                                              item.cacheId, item.newsId, item.secFiling);
        auto window = std::make_unique<TestMainWindow>();
        NewsModel model(&provider, provider.newsDatastore(), window.get());
        // Owned by the window, as the program's is.
        auto *scans = new NewsController(&provider, window.get());
        provider.newsDatastore()->setCacheReceived(true);
        model.setDay(QStringLiteral("Today"));
        model.setListingId(ListingId(1));
        QTRY_VERIFY_WITH_TIMEOUT(model.rowCount() > 0, ProxyFixture::longWait);
        int row = 0;
        // Filings are skipped, so row ends on the first ordinary headline, or at rowCount() if
        // there is none, which the next check catches.
        while (row < model.rowCount() && model.checkIfRowIsSEC(row))
            ++row;
        QVERIFY(row < model.rowCount());

        // Windows already open are noted, so that the search below accepts a new one and not a
        // leftover.
        const QWidgetList before = QApplication::topLevelWidgets();
        QString headline = model.data(model.index(row), NewsModel::HeadlineRole).toString();
        if (fromScan) {
            scans->onOpenUrl(QUrl(NewsStoryLink::make(newsId, false)));
            // The scan opened newsId, which need not be the story in the model's row, so the
            // expected headline is looked up again by that id.
            for (const auto &item : items) {
                if (item.newsId == newsId)
                    headline = item.headline;
            }
        } else {
            model.openNewsAt(row);
        }
        QWebViewEx *story = nullptr;
        // The lambda runs anew at each poll and its result is assigned to story inside the
        // condition, so story is set once the check passes.
        QTRY_VERIFY_WITH_TIMEOUT((story = [&before]() -> QWebViewEx * {
                                     for (QWidget *widget : QApplication::topLevelWidgets()) {
                                         auto *candidate = dynamic_cast<QWebViewEx *>(widget);
                                         if (candidate && !before.contains(widget) && candidate->isVisible())
                                             return candidate;
                                     }
                                     return nullptr;
                                 }()) != nullptr,
                                 ProxyFixture::longWait);
        QSignalSpy loaded(story->webView(), &QWebEngineView::loadFinished);
        QVERIFY(loaded.count() > 0 || loaded.wait(30000));
        // The page is searched as HTML, so the headline is escaped first: an ampersand in it
        // appears there in its escaped form.
        QTRY_VERIFY_WITH_TIMEOUT(htmlOf(story->page()).contains(headline.toHtmlEscaped()), 10000);

        // The main window closing hides its stories; the window going takes
        // them with it, before the application object (and the web engine's
        // profile) goes, as at a log-out, which never closes the window.
        QPointer<QWebViewEx> guard(story);
        emit window->closeNewsBoxes();
        QVERIFY(!story->isVisible());
        // Hidden but not deleted: the story must outlive the signal and go with its window.
        QVERIFY(!guard.isNull());
        window.reset();
        // No event loop runs between reset() and this check, so the story has to be destroyed at
        // once along with the window; a deferred deletion would fail here.
        QVERIFY(guard.isNull());
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestWebView)
#include "tst_webview.moc"
