/*
 * Each test builds a feed model, starts a refresh and compares what comes out at three places: the
 * requests a local peer recorded, the rows of the model, and the log lines captured from the
 * feed's category. A refresh is a chain, first a token request and then a timeline request that
 * fills the rows, so the failure cases break one link and check that nothing follows it. The
 * peers, the signed-in profile and the captured log are shared by the whole run; they are set up
 * once and reset before each test. Replies arrive through the event loop, so tests wait on a row
 * count, a request count or a log line before they compare exact numbers.
 */
#include "../common/viewtesttools.h"
#include "../mainwindow/accountfixture.h"
#include "../common/qmlwarningcheck.h"

#include <builtinlistingdirectory.h>
#include <profile.h>
#include <signinwidget.h>
#include <socialapiserver.h>
#include <stylemanager.h>
#include <twittersourcemodel.h>

#include <QAbstractItemModelTester>
#include <QDesktopServices>
#include <QDir>
#include <QNetworkInterface>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickView>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtQml>
#include <QtTest>

#include <memory>

// The social feed against the local social API and account peers, over
// HTTPS under the peers' test authority: the requests it sends, the rows it
// makes of the posts, how it copes with a misbehaving server, and the QML
// view over it. The test runs in a German locale: dates must still be read
// and shown with English names.
//
// Set QUORVANE_VIEW_SHOTS to a folder to keep a PNG of the view there.

using Route = SocialApiServer::Route;
using Fault = SocialApiServer::Fault;
using Links = QList<SocialApiServer::Link>;

using namespace ViewTest;

namespace {

// Upper limit for the waits, in milliseconds. The waits end as soon as their condition holds, so a
// passing run does not spend this time.
constexpr int kLong = 20000;
// The colour the model puts into its markup. A hashtag with these same digits is used further down
// to check that replacement does not reach into the markup.
const QString kColour = QStringLiteral("#2F8CCA");

// Log lines of the social feed (its own category), for counting.
class FeedLog
{
public:
    // Handed out by reference, so tests can clear it. As a local static it is built on first use,
    // whenever the first message comes.
    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }
    // Keeps the handler that was active before, so that handle() can pass messages on. Call it
    // once: a second call would store handle() as its own predecessor, and the next message would
    // recurse without end.
    static void install() { previous() = qInstallMessageHandler(&FeedLog::handle); }

private:
    // Null until install() has run, which is why handle() tests it before the call.
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    // Static because Qt takes a plain function pointer as its message handler.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // Debug output is left out, so tests may demand an exact number of lines, or none, while
        // the feed still writes debug messages. The category pointer is tested before it is
        // compared.
        if (type != QtDebugMsg && context.category && qstrcmp(context.category, "quorvane.socialfeed") == 0)
            lines().append(message);
        // Captured or not, the message goes on to the earlier handler, so the test output stays
        // complete.
        if (previous())
            previous()(type, context, message);
    }
};

// The expected markup is compared character by character, so quote style and attribute order
// count. The text goes in as it is: callers pass it already escaped, such as #a&#39;b.
QString coloured(const QString &text)
{
    return QStringLiteral("<font color='") + kColour + QStringLiteral("'>") + text + QStringLiteral("</font>");
}

// The font element sits inside the anchor, and the display text is coloured like a hashtag.
// Neither argument is escaped here.
QString link(const QString &href, const QString &display)
{
    return QStringLiteral("<a href='") + href + QStringLiteral("'>") + coloured(display) + QStringLiteral("</a>");
}

// Works out the expected date without QLocale, since the default locale is German and would give
// German month names. The time is taken in UTC so that the day does not depend on the machine's
// time zone.
QString dayMonth(const QDateTime &time)
{
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date = time.toUTC().date();
    // The day is padded to two digits, so 4 February gives "04 Feb". Months count from 1 and the
    // table from 0. The date has to be valid, because an invalid one has month 0 and would index
    // before the table.
    return QStringLiteral("%1 %2")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(months[date.month() - 1]));
}

// Searches the whole object tree below the root by objectName. A null root gives null, so lookups
// can be nested.
QQuickItem *child(QQuickItem *root, const char *name)
{
    return root ? root->findChild<QQuickItem *>(QLatin1String(name)) : nullptr;
}

// Returns the visible post items in row order. An empty list means that the view is missing or has
// not made its items yet, so callers retry until there are enough.
QList<QQuickItem *> postDelegates(QQuickItem *list)
{
    QList<QQuickItem *> result;
    auto *content = list ? list->property("contentItem").value<QQuickItem *>() : nullptr;
    if (!content)
        return result;
    // The content item can hold other children too, so items are picked by objectName, and hidden
    // ones are skipped.
    for (QQuickItem *item : content->childItems()) {
        if (item->objectName() == QLatin1String("post") && item->isVisible())
            result.append(item);
    }
    // The order of child items need not be the order of rows. The row is read from the "index"
    // value in the context of each delegate.
    auto rowOf = [](QQuickItem *item) { return qmlContext(item)->contextProperty(QStringLiteral("index")).toInt(); };
    std::sort(result.begin(), result.end(), [&rowOf](QQuickItem *a, QQuickItem *b) { return rowOf(a) < rowOf(b); });
    return result;
}

// A missing item gives a text such as "<no date>" instead of a null access, so the comparison
// fails with a message that names the item. This also lets a retrying comparison start before the
// item exists.
QString textOf(QQuickItem *item, const char *name)
{
    QQuickItem *found = child(item, name);
    return found ? found->property("text").toString() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

} // namespace

// Reaches rows past the end, as a view with a stale index would.
class ModelProbe : public TwitterSourceModel
{
public:
    using TwitterSourceModel::createIndex;
};

// Receives the links the view hands to the desktop.
class LinkSink : public QObject
{
    Q_OBJECT
public:
    // In the order of arrival, so a test can compare the whole list at once.
    QList<QUrl> opened;
public slots:
    // Has to be a slot: QDesktopServices calls the handler by its name, through the meta-object.
    void open(const QUrl &url) { opened.append(url); }
};

// Qt Test runs the private slots in the order they are declared: initTestCase() once, then init()
// before each test function and each data row. A function ending in _data supplies the rows for
// the test it is named after. The members live for the whole run, while each test makes its own
// model, so rows and pending replies do not pass from one test to the next.
class TestSocialFeed : public QObject
{
    Q_OBJECT

private:
    AccountFixture fixture;
    // Held by pointer because it can be built only after the fixture has started and can give its
    // certificate authority. It is declared after the fixture and so is destroyed before it.
    std::unique_ptr<SocialApiServer> social;
    // The shared instance, not owned here. What a test changes in it stays until init() or the
    // test puts it back.
    Profile *profile = nullptr;

    // Writes to the main settings file, where the model looks for its address and credentials. A
    // running model takes up the change with its next refresh request.
    static void setSetting(const char *key, const QString &value)
    {
        Settings(Utilities::getMainSettingsFilePath()).setValue(QLatin1String(key), value);
    }

    // The three values belong together: with one of them empty, the model counts as not
    // configured.
    void configure(const QString &address, const QString &key, const QString &secret)
    {
        setSetting(TwitterSourceModel::apiAddressKey, address);
        setSetting(TwitterSourceModel::consumerKeyKey, key);
        setSetting(TwitterSourceModel::consumerSecretKey, secret);
    }

    void configurePeer() { configure(social->baseAddress(), social->consumerKey(), social->consumerSecret()); }

    // Reads one role from top to bottom, as text. An invalid value turns into an empty string, so
    // the result does not tell a missing value from an empty one.
    static QStringList column(const TwitterSourceModel &model, int role)
    {
        QStringList values;
        for (int row = 0; row < model.rowCount(); ++row)
            values << model.data(model.index(row), role).toString();
        return values;
    }

    // Waits until the server has answered `count` requests of the route, then
    // a little longer: whatever the model sends next it sends at once.
    bool settle(Route route, size_t count)
    {
        QElapsedTimer clock;
        clock.start();
        // Waits for at least this many requests. Callers that need an exact number compare it
        // afterwards.
        while (social->requestsTo(route).size() < count) {
            // Reports a timeout through the return value, since QVERIFY in a helper would leave
            // just the helper. Callers wrap the call in QVERIFY so that the test itself stops.
            if (clock.elapsed() > kLong)
                return false;
            // qWait runs the event loop. A plain sleep would hold up the replies this loop is
            // waiting for.
            QTest::qWait(20);
        }
        // Gives a surplus request time to show up. Without this pause, a later check for exactly
        // one request could pass too early.
        QTest::qWait(400);
        return true;
    }

    // Waits for the feed's next log line, then a little longer.
    bool settleOnLog(int lines)
    {
        QElapsedTimer clock;
        clock.start();
        // Counts the lines since init() emptied the log, not since this call. It serves the
        // failure tests, where no row appears that could be waited for.
        while (FeedLog::lines().size() < lines) {
            if (clock.elapsed() > kLong)
                return false;
            QTest::qWait(20);
        }
        // Lets a second log line or an unwanted follow-up request arrive before the caller checks
        // that there is none.
        QTest::qWait(400);
        return true;
    }

    // Callers give the header name in lower case.
    static QString header(const SocialApiServer::RecordedRequest &request, const char *name)
    {
        return QString::fromUtf8(request.headers.value(QByteArray(name)));
    }

    // An account with made-up posts for the conversion checks.
    static SocialApiServer::Account caseAccount()
    {
        // Three posts, each aimed at one risk in turning text into markup: entity matching and
        // line breaks, characters special to HTML, and replacements that meet each other.
        SocialApiServer::Account account;
        account.screenName = QStringLiteral("ConversionCase");
        account.name = QStringLiteral("Conversion <Case> & Co");
        // The other two dates count back from this one. It is fixed in UTC, so the expected day
        // names can be written out in full.
        const QDateTime written(QDate(2016, 3, 15), QTime(14, 5, 9), Qt::UTC);

        SocialApiServer::Post entities;
        entities.id = 1;
        entities.createdAt = written;
        // Holds the same name in two letter cases and three kinds of line break: CR LF, LF and CR.
        // The CR LF pair must give one break, not two.
        entities.text = QStringLiteral("Watch #ABC and @tapereadernyc vs @TapeReaderNYC https://t.co/abc\r\n"
                                       "two\nthree\rfour https://t.co/pic");
        entities.hashtags = QStringList{QStringLiteral("ABC")};
        entities.mentions = QStringList{QStringLiteral("TapeReaderNYC")};
        // In a link, the first string is the address as it stands in the post text and becomes the
        // href; the third is what the reader sees. The second does not show up in the expected
        // markup.
        entities.urls = Links{{QStringLiteral("https://t.co/abc"), QStringLiteral("https://quorvane.test/x"),
                               QStringLiteral("quorvane.test/x")}};
        entities.media = Links{{QStringLiteral("https://t.co/pic"), QStringLiteral("https://social.test/p"),
                                QStringLiteral("pic.social.test/p")}};

        SocialApiServer::Post hostile;
        hostile.id = 2;
        hostile.createdAt = written.addDays(-40);
        hostile.text = QStringLiteral("<img src=x onerror=alert(1)> it's \"quoted\" & javascript:alert(1) "
                                      "https://t.co/ok #a'b");
        // The quote in the tag is escaped in the finished text, so the tag still has to be found
        // there and coloured in its escaped form.
        hostile.hashtags = QStringList{QStringLiteral("a'b")};
        // The first link has an address that is not a web address: it must stay plain text, and
        // its display text "click me" must not appear. The second puts a quote and angle brackets
        // into the display text.
        hostile.urls = Links{{QStringLiteral("javascript:alert(1)"), QString(), QStringLiteral("click me")},
                             {QStringLiteral("https://t.co/ok"), QString(), QStringLiteral("a'b<c>")}};

        // Replacing one entity after another over the whole string would go wrong here in two
        // ways. The second tag equals the colour value in the markup made for #XYZ, and the link
        // is listed twice, so a second pass would find its address inside the anchor from the
        // first.
        SocialApiServer::Post repeated;
        repeated.id = 3;
        repeated.createdAt = written.addDays(-300);
        repeated.text = QStringLiteral("#XYZ #2F8CCA https://t.co/d and again https://t.co/d");
        repeated.hashtags = QStringList{QStringLiteral("XYZ"), QStringLiteral("2F8CCA")};
        repeated.urls = Links{{QStringLiteral("https://t.co/d"), QString(), QStringLiteral("d.test")},
                              {QStringLiteral("https://t.co/d"), QString(), QStringLiteral("d.test")}};

        // The tests rely on this order: entities is row 0, hostile row 1 and repeated row 2.
        account.posts = {entities, hostile, repeated};
        return account;
    }

    void useAccount(const QString &name)
    {
        profile->setTwitterName(name);
    }

private slots:
    // The order matters: the fixture supplies the certificate authority for the social peer, and
    // the profile can be loaded only after signing in. If a check fails here, Qt Test does not run
    // the test functions.
    void initTestCase()
    {
        QmlWarningCheck::install();
        // The default picture and the themes are read relative to the
        // executable's folder.
        QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
        // Makes sure the run really has a German system locale. Under an English one, the checks
        // for English month names would prove nothing.
        QCOMPARE(QLocale::system().language(), QLocale::German);
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        FeedLog::install();
        QVERIFY(fixture.start());

        social = std::make_unique<SocialApiServer>(fixture.server.certificateAuthority(), BuiltInListingDirectory());
        QVERIFY(social->start());
        // Adds the made-up account beside those the peer already has. Tests reach it by its screen
        // name, ConversionCase.
        social->setAccount(caseAccount());
        configurePeer();

        profile = Profile::instance();
        // Signs in the way a user would, through the form's own request. The form is local to this
        // function, while the profile stays loaded for the tests.
        SignInWidget form;
        form.setMailStr(QString::fromLatin1(AccountServer::demoEmail));
        form.setRealPasswordString(QString::fromLatin1(AccountServer::demoPassword));
        form.requestSignIn();
        QTRY_COMPARE_WITH_TIMEOUT(form.authState(), SignInWidget::SignedIn, kLong);
        // Set up before loadProfile() is called, so the signal cannot be missed. Its first
        // argument tells whether loading succeeded.
        QSignalSpy loaded(profile, &Profile::loadFinished);
        profile->loadProfile(profile->getEmail());
        QVERIFY(loaded.wait(kLong));
        QVERIFY(loaded.first().first().toBool());
        // The demo account follows an account the social peer knows.
        QCOMPARE(profile->getTwitterName(), QString::fromLatin1(SocialApiServer::demoScreenName));
        // The account needs at least one full timeline of posts, because tests expect exactly that
        // many rows and look up the post for each row by its number.
        QCOMPARE(social->account(profile->getTwitterName()).posts.size() >= SocialApiServer::timelineLength, true);

        StyleManager::init();
    }

    // Undoes what a test may leave behind: faults, held replies, recorded requests, changed
    // settings and a changed account name.
    void init()
    {
        fixture.server.clearRequests();
        fixture.presenter->boxes.clear();
        social->clearFaults();
        // Lets go of replies that a test left hanging, for instance when it failed before it could
        // release them itself.
        social->releaseStalled();
        social->clearRequests();
        configurePeer();
        useAccount(QString::fromLatin1(SocialApiServer::demoScreenName));
        // Emptied last, so that lines logged during the steps above do not count for the next
        // test.
        FeedLog::lines().clear();
    }

    void refreshAsksForATokenThenForTheTimeline()
    {
        TwitterSourceModel model;
        // Checks the model's signals and indexes as the rows change, and reports a breach as a
        // failure of this test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.sendTwitterAuthenticationRequest();
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), SocialApiServer::timelineLength, kLong);
        // The rows are already there; this waits for a second timeline request that should not
        // come. The row count is then checked once more, since a second reply could have added
        // rows.
        QVERIFY(settle(Route::Timeline, 1));
        QCOMPARE(model.rowCount(), SocialApiServer::timelineLength);

        const auto tokens = social->requestsTo(Route::Token);
        QCOMPARE(tokens.size(), size_t(1));
        QCOMPARE(tokens.front().method, QStringLiteral("POST"));
        QCOMPARE(header(tokens.front(), "content-type"),
                 QStringLiteral("application/x-www-form-urlencoded;charset=UTF-8"));
        // Basic authentication is the Base64 form of key, colon and secret. Key "k" and secret "s"
        // would give "k:s", encoded as "azpz".
        QCOMPARE(header(tokens.front(), "authorization"),
                 QStringLiteral("Basic ")
                     + QString::fromLatin1((social->consumerKey() + QLatin1Char(':') + social->consumerSecret())
                                               .toUtf8()
                                               .toBase64()));
        QCOMPARE(tokens.front().body, QByteArray("grant_type=client_credentials"));

        const auto timelines = social->requestsTo(Route::Timeline);
        QCOMPARE(timelines.size(), size_t(1));
        QCOMPARE(timelines.front().method, QStringLiteral("GET"));
        // Compares the whole query, so an extra parameter fails the test too. The number of posts
        // is therefore left to the server.
        QCOMPARE(timelines.front().query, (QList<QPair<QString, QString>>{
                                              {QStringLiteral("screen_name"),
                                               QString::fromLatin1(SocialApiServer::demoScreenName)}}));
        const QString bearer = header(timelines.front(), "authorization");
        QVERIFY(bearer.startsWith(QStringLiteral("Bearer AAAA")));
        // The secret belongs in the token request; from then on the token stands in for it.
        QVERIFY(!bearer.contains(social->consumerSecret()));
        QCOMPARE(social->tokensIssued(), 1);

        // The rows are the account's newest posts, in the API's order.
        const SocialApiServer::Account account = social->account(QString::fromLatin1(SocialApiServer::demoScreenName));
        const QString picture = social->pictureAddress() + QStringLiteral("/profile_images/")
            + account.screenName + QStringLiteral("_normal.png");
        // Pairs row n with post n of the account, so a wrong order shows as a wrong date or a
        // missing tag.
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row);
            QCOMPARE(model.data(index, TwitterSourceModel::NameRole).toString(), account.name);
            QCOMPARE(model.data(index, TwitterSourceModel::ScreenNameRole).toString(), account.screenName);
            QCOMPARE(model.data(index, TwitterSourceModel::ProfilePictureUrlRole).toString(), picture);
            QCOMPARE(model.data(index, TwitterSourceModel::CreatedAtRole).toString(),
                     dayMonth(account.posts.at(row).createdAt));
            const QString text = model.data(index, TwitterSourceModel::TweetTextRole).toString();
            for (const QString &tag : account.posts.at(row).hashtags)
                QVERIFY2(text.contains(coloured(QLatin1Char('#') + tag)), qPrintable(text));
            // Raw line breaks must be gone, because the model turns them into br elements.
            QVERIFY2(!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')), qPrintable(text));
        }
        // A refresh that succeeds logs nothing above debug level.
        QCOMPARE(FeedLog::lines(), QStringList());
    }

    void postTextBecomesEscapedRichText()
    {
        useAccount(QStringLiteral("ConversionCase"));
        TwitterSourceModel model;
        model.sendTwitterAuthenticationRequest();
        // The made-up account has three posts, so three rows mean that the timeline is complete.
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 3, kLong);

        const QStringList texts = column(model, TwitterSourceModel::TweetTextRole);
        // Hashtag, mention (only in the entity's own letter case), link and
        // media; one line break for each CR LF, LF or CR.
        QCOMPARE(texts.at(0), QStringLiteral("Watch ") + coloured(QStringLiteral("#ABC"))
                                  + QStringLiteral(" and @tapereadernyc vs ")
                                  + coloured(QStringLiteral("@TapeReaderNYC")) + QLatin1Char(' ')
                                  + link(QStringLiteral("https://t.co/abc"), QStringLiteral("quorvane.test/x"))
                                  + QStringLiteral("<br>two<br>three<br>four ")
                                  + link(QStringLiteral("https://t.co/pic"), QStringLiteral("pic.social.test/p")));
        // Markup from the network stays text; a link that is no web address
        // stays text; what goes into an attribute cannot leave it.
        QCOMPARE(texts.at(1), QStringLiteral("&lt;img src=x onerror=alert(1)&gt; it&#39;s &quot;quoted&quot; &amp; "
                                             "javascript:alert(1) ")
                                  + link(QStringLiteral("https://t.co/ok"), QStringLiteral("a&#39;b&lt;c&gt;"))
                                  + QLatin1Char(' ') + coloured(QStringLiteral("#a&#39;b")));
        // An entity listed twice, or one that matches inside earlier markup,
        // leaves the markup whole.
        QCOMPARE(texts.at(2), coloured(QStringLiteral("#XYZ")) + QLatin1Char(' ') + coloured(QStringLiteral("#2F8CCA"))
                                  + QLatin1Char(' ') + link(QStringLiteral("https://t.co/d"), QStringLiteral("d.test"))
                                  + QStringLiteral(" and again ")
                                  + link(QStringLiteral("https://t.co/d"), QStringLiteral("d.test")));

        // English names whatever the locale.
        QCOMPARE(column(model, TwitterSourceModel::CreatedAtRole),
                 (QStringList{QStringLiteral("15 Mar"), QStringLiteral("04 Feb"), QStringLiteral("20 May")}));
        // Names are data, not markup: they reach the view as they are and it
        // shows them as plain text.
        QCOMPARE(column(model, TwitterSourceModel::NameRole).first(), QStringLiteral("Conversion <Case> & Co"));
    }

    void otherDateShapesAndOddElements()
    {
        TwitterSourceModel model;
        social->setFault(Route::Timeline, Fault::OtherDateShape);
        model.sendTwitterAuthenticationRequest();
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), SocialApiServer::timelineLength, kLong);
        // The pattern matches a text of at least one character, so an empty result means that
        // every date is empty. A date the model cannot read costs the row its date, not its place
        // in the list.
        QCOMPARE(column(model, TwitterSourceModel::CreatedAtRole).filter(QRegularExpression(QStringLiteral("."))),
                 QStringList());
        // The other fields are still filled in these rows.
        QCOMPARE(column(model, TwitterSourceModel::NameRole).filter(QStringLiteral("Harbor Street Desk")).size(),
                 SocialApiServer::timelineLength);

        // A number among the posts still makes a row, of empty texts.
        social->setFault(Route::Timeline, Fault::NonObjectElement);
        // The same model refreshes again. The new rows replace the old ones, and the odd element
        // adds exactly one, so the count tells the two timelines apart.
        model.sendTwitterAuthenticationRequest();
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), SocialApiServer::timelineLength + 1, kLong);
        // Works because the role numbers follow one another from name to date. The odd element is
        // row 1; row 2 shows that the posts after it are still converted.
        for (int role = TwitterSourceModel::NameRole; role <= TwitterSourceModel::CreatedAtRole; ++role) {
            QCOMPARE(model.data(model.index(1), role).toString(), QString());
            QVERIFY(!model.data(model.index(2), role).toString().isEmpty());
        }
    }

    void wrongCredentialsGiveNoTimelineRequest()
    {
        // One extra character makes the secret wrong while all three settings stay filled, so the
        // model does send its token request and the peer turns it down.
        configure(social->baseAddress(), social->consumerKey(), social->consumerSecret() + QLatin1Char('x'));
        TwitterSourceModel model;
        model.sendTwitterAuthenticationRequest();
        // No row will appear, so the log line is the sign that the refresh has ended.
        QVERIFY(settleOnLog(1));
        QCOMPARE(social->requestsTo(Route::Token).size(), size_t(1));
        QCOMPARE(social->requestsTo(Route::Timeline).size(), size_t(0));
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(FeedLog::lines().size(), 1);
        QVERIFY2(FeedLog::lines().first().startsWith(QStringLiteral("twitterError ContentAccessDenied")),
                 qPrintable(FeedLog::lines().first()));
        // The secret never reaches the log.
        QVERIFY(!FeedLog::lines().first().contains(social->consumerSecret()));
    }

    void badTokenRepliesGiveNoTimelineRequest_data()
    {
        // The fault travels as an int, so the enum needs no metatype for the data table. The test
        // casts it back.
        QTest::addColumn<int>("fault");
        QTest::newRow("error status") << int(Fault::ErrorStatus);
        QTest::newRow("not json") << int(Fault::NotJson);
        // What counts as the wrong shape depends on the route: an array where a token object is
        // due, and an object where a timeline list is due.
        QTest::newRow("array") << int(Fault::WrongShape);
    }

    void badTokenRepliesGiveNoTimelineRequest()
    {
        QFETCH(int, fault);
        social->setFault(Route::Token, Fault(fault));
        TwitterSourceModel model;
        model.sendTwitterAuthenticationRequest();
        // The pause after the log line matters here, since it gives a wrongly sent timeline
        // request time to reach the peer before the count of zero is checked.
        QVERIFY(settleOnLog(1));
        QCOMPARE(social->requestsTo(Route::Token).size(), size_t(1));
        QCOMPARE(social->requestsTo(Route::Timeline).size(), size_t(0));
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(FeedLog::lines().size(), 1);
    }

    void tokenInPiecesGivesOneTimelineRequest()
    {
        // The token reply comes in several parts. A model that acted on each part would fail to
        // read it or ask for the timeline more than once; it has to wait for the whole body.
        social->setFault(Route::Token, Fault::BodyInPieces);
        TwitterSourceModel model;
        model.sendTwitterAuthenticationRequest();
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), SocialApiServer::timelineLength, kLong);
        QVERIFY(settle(Route::Timeline, 1));
        QCOMPARE(social->requestsTo(Route::Timeline).size(), size_t(1));
        QCOMPARE(model.rowCount(), SocialApiServer::timelineLength);
        QCOMPARE(FeedLog::lines(), QStringList());
    }

    void badTimelineRepliesGiveNoRows_data()
    {
        QTest::addColumn<int>("fault");
        // The start of the expected log line. The test compares no more than this, as details may
        // follow it.
        QTest::addColumn<QString>("logged");
        QTest::newRow("error status") << int(Fault::ErrorStatus)
                                      << QStringLiteral("Twitter user timeline error Error InternalServerError");
        // Broken JSON and a JSON object end in the same message, because neither gives a list.
        QTest::newRow("not json") << int(Fault::NotJson) << QStringLiteral("Twitter user timeline reply is not a list");
        QTest::newRow("object") << int(Fault::WrongShape)
                                << QStringLiteral("Twitter user timeline reply is not a list");
    }

    void badTimelineRepliesGiveNoRows()
    {
        QFETCH(int, fault);
        QFETCH(QString, logged);
        social->setFault(Route::Timeline, Fault(fault));
        TwitterSourceModel model;
        model.sendTwitterAuthenticationRequest();
        QVERIFY(settleOnLog(1));
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(FeedLog::lines().size(), 1);
        QVERIFY2(FeedLog::lines().first().startsWith(logged), qPrintable(FeedLog::lines().first()));
    }

    // Covers three limits on a reply: time without data, total time and size. Each row is set up
    // so that one limit strikes well before the others, and the expected words tell which one it
    // was.
    void stalledOrOversizedRepliesAreAborted_data()
    {
        QTest::addColumn<int>("route");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("transferTimeout");
        QTest::addColumn<int>("deadline");
        QTest::addColumn<QString>("why");
        const int token = int(Route::Token);
        const int timeline = int(Route::Timeline);
        const QString idle = QStringLiteral("no data for");
        const QString late = QStringLiteral("not finished within");
        // 1048576 is 1024 times 1024, the size limit as the log line states it.
        const QString big = QStringLiteral("over 1048576");
        // Times are in milliseconds. With 700 for silence and 20000 in total, the idle limit ends
        // the request; the next row has 20000 and 900, so the deadline does.
        QTest::newRow("token stalls") << token << int(Fault::Stall) << 700 << 20000 << idle;
        QTest::newRow("token past deadline") << token << int(Fault::Stall) << 20000 << 900 << late;
        // Both times are long here, so that the size is what ends the request.
        QTest::newRow("token oversized") << token << int(Fault::Oversized) << 15000 << 30000 << big;
        // A chunked HTTP reply does not announce its length, so the limit has to be applied to the
        // data as it comes in.
        QTest::newRow("token oversized chunks") << token << int(Fault::OversizedChunked) << 15000 << 30000 << big;
        QTest::newRow("timeline stalls") << timeline << int(Fault::Stall) << 700 << 20000 << idle;
        QTest::newRow("timeline past deadline") << timeline << int(Fault::Stall) << 20000 << 900 << late;
        QTest::newRow("timeline oversized") << timeline << int(Fault::Oversized) << 15000 << 30000 << big;
        QTest::newRow("timeline oversized chunks") << timeline << int(Fault::OversizedChunked) << 15000 << 30000
                                                   << big;
    }

    void stalledOrOversizedRepliesAreAborted()
    {
        QFETCH(int, route);
        QFETCH(int, fault);
        QFETCH(int, transferTimeout);
        QFETCH(int, deadline);
        QFETCH(QString, why);
        social->setFault(Route(route), Fault(fault));
        TwitterSourceModel model;
        // Has to come before the refresh, so that the token request already runs under these
        // limits.
        model.setTimeoutsForTest(transferTimeout, deadline);
        model.sendTwitterAuthenticationRequest();
        QVERIFY(settleOnLog(1));
        QCOMPARE(FeedLog::lines().size(), 1);
        QVERIFY2(FeedLog::lines().first().contains(why), qPrintable(FeedLog::lines().first()));
        // The start of the line tells which of the two requests failed: each has its own wording.
        QVERIFY2(FeedLog::lines().first().startsWith(Route(route) == Route::Token
                                                         ? QStringLiteral("twitterError ")
                                                         : QStringLiteral("Twitter user timeline error Error ")),
                 qPrintable(FeedLog::lines().first()));
        QCOMPARE(model.rowCount(), 0);
        // A failed token ends the chain before the timeline, so that request count is 0. When the
        // timeline itself fails, it has been asked for once.
        QCOMPARE(social->requestsTo(Route::Timeline).size(), size_t(Route(route) == Route::Token ? 0 : 1));
        // A stalled answer that comes after all adds nothing.
        social->releaseStalled();
        // Time for the late answer to arrive, if it still can. Neither a row nor a second log line
        // may come of it.
        QTest::qWait(300);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(FeedLog::lines().size(), 1);
    }

    void emptyAccountNameStillAsks()
    {
        useAccount(QString());
        TwitterSourceModel model;
        model.sendTwitterAuthenticationRequest();
        QVERIFY(settle(Route::Timeline, 1));
        const auto timelines = social->requestsTo(Route::Timeline);
        QCOMPARE(timelines.size(), size_t(1));
        // The parameter is sent with an empty value; it is not left out.
        QCOMPARE(timelines.front().query,
                 (QList<QPair<QString, QString>>{{QStringLiteral("screen_name"), QString()}}));
        QCOMPARE(model.rowCount(), 0);
        // The peer knows no such account.
        QCOMPARE(FeedLog::lines().size(), 1);
        QVERIFY2(FeedLog::lines().first().startsWith(
                     QStringLiteral("Twitter user timeline error Error ContentNotFound")),
                 qPrintable(FeedLog::lines().first()));
    }

    void onlyTheLatestRefreshFillsTheRows()
    {
        TwitterSourceModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.sendTwitterAuthenticationRequest();
        // Started while the first refresh is still under way. If both were allowed to fill the
        // model, it would end up with twice the rows.
        model.sendTwitterAuthenticationRequest();
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), SocialApiServer::timelineLength, kLong);
        QVERIFY(settle(Route::Timeline, 1));
        // Leaves time for the reply to the first refresh, so that the second look at the row count
        // means something.
        QTest::qWait(500);
        QCOMPARE(model.rowCount(), SocialApiServer::timelineLength);

        // A change of account while the first timeline is still out.
        social->clearRequests();
        social->setFault(Route::Timeline, Fault::Stall);
        model.sendTwitterAuthenticationRequest();
        // The first account's timeline request must have reached the peer and be held there before
        // the fault is lifted. Otherwise it would be answered normally and there would be no late
        // reply to test.
        QTRY_COMPARE_WITH_TIMEOUT(social->stalledCount(), 1, kLong);
        // Lifts the fault for new requests; the held one stays held until releaseStalled(). The
        // next account's timeline can therefore overtake it.
        social->clearFaults();
        model.setNewTwitterName(QStringLiteral("TapeReaderNYC"));
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), SocialApiServer::timelineLength, kLong);
        // The first account's timeline arrives after all, and is not wanted.
        social->releaseStalled();
        QTest::qWait(800);
        // Two requests since the list was cleared: the held one for the old account and the one
        // for the new account.
        QCOMPARE(social->requestsTo(Route::Timeline).size(), size_t(2));
        const QStringList expected =
            QVector<QString>(SocialApiServer::timelineLength, QStringLiteral("TapeReaderNYC")).toList();
        // Compares the screen name of each row, so even a single row from the old account would be
        // noticed.
        QCOMPARE(column(model, TwitterSourceModel::ScreenNameRole), expected);
        QCOMPARE(FeedLog::lines(), QStringList());
    }

    void newAccountIsSavedAndShown_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("another account") << QStringLiteral("OpeningBellLab");
        // Choosing the name that is already set must still save it and refresh, not end early as
        // if nothing had changed.
        QTest::newRow("the same account") << QString::fromLatin1(SocialApiServer::demoScreenName);
    }

    void newAccountIsSavedAndShown()
    {
        QFETCH(QString, name);
        TwitterSourceModel model;
        model.setNewTwitterName(name);
        // Checked without waiting: the name has to be in the model and the profile when the call
        // returns, before a server has answered.
        QCOMPARE(model.twitterName(), name);
        QCOMPARE(profile->getTwitterName(), name);
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), SocialApiServer::timelineLength, kLong);
        QCOMPARE(column(model, TwitterSourceModel::ScreenNameRole).first(), name);
        QCOMPARE(social->requestsTo(Route::Token).size(), size_t(1));

        // Saving to the account server runs apart from the feed refresh, so it gets its own wait.
        QTRY_COMPARE_WITH_TIMEOUT(fixture.server.requestsTo("PUT", AccountApi::usersPath).size(), size_t(1), kLong);
        const auto update = fixture.server.requestsTo("PUT", AccountApi::usersPath).front();
        QString saved;
        for (const auto &field : update.form) {
            if (field.first == "twitter_screenname")
                saved = QString::fromStdString(field.second);
        }
        // The first check is on what was sent, the next on what the account server stored.
        QCOMPARE(saved, name);
        QTRY_COMPARE_WITH_TIMEOUT(AccountFixture::text(fixture.server.account().twitterScreenName), name, kLong);
        profile->setTwitterName(QString::fromLatin1(SocialApiServer::demoScreenName));
    }

    void unconfiguredOrUnsafeAddressSendsNothing_data()
    {
        // The words peer, lan and ftp are markers. The test replaces them with real addresses,
        // which depend on ports and interfaces known at run time.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<bool>("configured");
        QTest::newRow("no address") << QString() << QStringLiteral("k") << QStringLiteral("s") << false;
        QTest::newRow("no key") << QStringLiteral("peer") << QString() << QStringLiteral("s") << false;
        QTest::newRow("no secret") << QStringLiteral("peer") << QStringLiteral("k") << QString() << false;
        // Configured is true here although nothing may be sent: it says that the three values are
        // present, not that the address is acceptable. The address is judged when a refresh is
        // asked for.
        QTest::newRow("http off loopback") << QStringLiteral("lan") << QStringLiteral("k") << QStringLiteral("s")
                                           << true;
        QTest::newRow("another scheme") << QStringLiteral("ftp") << QStringLiteral("k") << QStringLiteral("s") << true;
    }

    void unconfiguredOrUnsafeAddressSendsNothing()
    {
        QFETCH(QString, address);
        QFETCH(QString, key);
        QFETCH(QString, secret);
        QFETCH(bool, configured);

        // A listener on every interface, reached through an address that is
        // not loopback: anything sent there in the clear would arrive.
        QTcpServer listener;
        // No port is given, so the system picks a free one; it is read back below for the address.
        QVERIFY(listener.listen(QHostAddress::AnyIPv4));
        int connections = 0;
        connect(&listener, &QTcpServer::newConnection, this, [&] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = listener.nextPendingConnection()) {
                ++connections;
                socket->deleteLater();
            }
        });
        if (address == QLatin1String("peer")) {
            address = social->baseAddress();
        } else if (address == QLatin1String("lan") || address == QLatin1String("ftp")) {
            QHostAddress lan;
            // Takes an IPv4 address that is not loopback; if there are several, the last one wins.
            // Any will do, as the listener is open on all of them.
            for (const QHostAddress &candidate : QNetworkInterface::allAddresses()) {
                if (candidate.protocol() == QAbstractSocket::IPv4Protocol && !candidate.isLoopback())
                    lan = candidate;
            }
            if (lan.isNull())
                QSKIP("this machine has no address besides loopback");
            address = QStringLiteral("%1://%2:%3")
                          .arg(address == QLatin1String("lan") ? QStringLiteral("http") : QStringLiteral("ftp"),
                               lan.toString())
                          .arg(listener.serverPort());
        }
        configure(address, key, secret);

        TwitterSourceModel model;
        QCOMPARE(model.isConfigured(), configured);
        // The same value read as a property, which is the way QML gets it.
        QCOMPARE(model.property("configured").toBool(), configured);
        model.sendTwitterAuthenticationRequest();
        // A fixed pause, because the test expects nothing to happen and so has no event to wait
        // for.
        QTest::qWait(600);
        QCOMPARE(connections, 0);
        QCOMPARE(social->requests().size(), size_t(0));
        QCOMPARE(model.rowCount(), 0);
    }

    void configuredFollowsTheSettings()
    {
        configure(QString(), QString(), QString());
        TwitterSourceModel model;
        QVERIFY(!model.isConfigured());
        QSignalSpy changed(&model, &TwitterSourceModel::configuredChanged);
        configurePeer();
        // The model takes up the new settings with this call. The signal is counted right after
        // it, so the change must be announced before a reply comes in.
        model.sendTwitterAuthenticationRequest();
        QCOMPARE(changed.count(), 1);
        QVERIFY(model.isConfigured());
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), SocialApiServer::timelineLength, kLong);
    }

    void modelContract()
    {
        ModelProbe model;
        // Custom roles start above Qt::UserRole, which is 256, so the first is 257. The names are
        // what QML delegates use, so renaming one breaks the view.
        QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{{257, "name"},
                                                             {258, "screen_name"},
                                                             {259, "profile_picture_url"},
                                                             {260, "tweet_text"},
                                                             {261, "created_at"}}));
        QSignalSpy counted(&model, &TwitterSourceModel::rowCountChanged);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsAboutToBeRemoved);
        // Clearing an empty model must stay silent: there is no valid row range that could be
        // announced as removed.
        model.clearModel();
        QCOMPARE(removed.count(), 0);
        QCOMPARE(counted.count(), 0);

        model.addTweet(new TwitterItem(QStringLiteral("Full"), QStringLiteral("screen"), QStringLiteral("http://p"),
                                       QStringLiteral("text"), QStringLiteral("01 Jan")));
        // Items without content still count as rows, one notification for each item added.
        model.addTweet(new TwitterItem);
        model.addTweet(new TwitterItem);
        QCOMPARE(counted.count(), 3);
        QCOMPARE(model.property("rowCount").toInt(), 3);
        // A list: rows have no rows below them.
        QCOMPARE(model.rowCount(model.index(0)), 0);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.data(model.index(0), 257).toString(), QStringLiteral("Full"));
        QCOMPARE(model.data(model.index(0), 258).toString(), QStringLiteral("screen"));
        QCOMPARE(model.data(model.index(0), 259).toString(), QStringLiteral("http://p"));
        QCOMPARE(model.data(model.index(0), 260).toString(), QStringLiteral("text"));
        QCOMPARE(model.data(model.index(0), 261).toString(), QStringLiteral("01 Jan"));
        // 256 and 262 lie just outside the role range on either side. They and the standard
        // display role must give an invalid value, not an empty text.
        QVERIFY(!model.data(model.index(0), 256).isValid());
        QVERIFY(!model.data(model.index(0), 262).isValid());
        QVERIFY(!model.data(model.index(0), Qt::DisplayRole).isValid());
        // With three rows, the valid ones are 0 to 2, so 3 and -1 are the nearest rows outside.
        // index() would return an invalid index for them, so the probe makes them directly.
        QVERIFY(!model.data(model.createIndex(3, 0), 257).isValid());
        QVERIFY(!model.data(model.createIndex(-1, 0), 257).isValid());

        counted.clear();
        model.clearModel();
        // All rows go in a single removal. The signal carries parent, first and last, so arguments
        // 1 and 2 give the range 0 to 2.
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.first().at(1).toInt(), 0);
        QCOMPARE(removed.first().at(2).toInt(), 2);
        // The row count notification, in contrast, comes three times, matching the three rows.
        QCOMPARE(counted.count(), 3);
        QCOMPARE(model.rowCount(), 0);

        // What QML sees.
        const QMetaObject *meta = model.metaObject();
        QVERIFY(meta->indexOfMethod("sendTwitterAuthenticationRequest()") >= 0);
        QVERIFY(meta->indexOfMethod("setNewTwitterName(QString)") >= 0);
        QVERIFY(meta->indexOfMethod("rowCount()") >= 0);
        // The time limits are not reachable from QML: the method is absent from the meta-object.
        QVERIFY(meta->indexOfMethod("setTimeoutsForTest(int,int)") < 0);
        const QMetaProperty twitterName = meta->property(meta->indexOfProperty("twitterName"));
        QVERIFY(!twitterName.isWritable());
        // Changes the profile, not the model. The property must follow, since the name is kept in
        // the profile.
        profile->setTwitterName(QStringLiteral("SomeoneElse"));
        QCOMPARE(model.property("twitterName").toString(), QStringLiteral("SomeoneElse"));
    }

    void viewShowsThePosts()
    {
        TwitterSourceModel model;
        // Declared before the view, like the model, so both outlive it: the QML engine may use
        // them until the view is gone.
        QList<QQmlError> warnings;
        QQuickView view;
        connect(view.engine(), &QQmlEngine::warnings, this,
                [&warnings](const QList<QQmlError> &list) { warnings += list; });
        // Set before the source is loaded, because the QML looks up TweetsModel by this name as it
        // is created.
        view.rootContext()->setContextProperty(QStringLiteral("TweetsModel"), &model);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(300, 700);
        view.setSource(QUrl::fromLocalFile(qmlFile(QStringLiteral("SocialFeed.qml"))));
        for (const QQmlError &error : view.errors())
            qWarning().noquote() << error.toString();
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QQuickItem *root = view.rootObject();

        // Shown: it refreshes by itself.
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), SocialApiServer::timelineLength, kLong);
        QCOMPARE(textOf(root, "account"), QStringLiteral("@") + QLatin1String(SocialApiServer::demoScreenName));
        QVERIFY(!child(root, "notConfigured")->isVisible());
        QQuickItem *list = child(root, "posts");
        // Delegates are made some time after the rows exist, so the list is read again until three
        // are visible.
        QTRY_VERIFY_WITH_TIMEOUT(postDelegates(list).size() >= 3, kLong);

        const SocialApiServer::Account account = social->account(QString::fromLatin1(SocialApiServer::demoScreenName));
        const QList<QQuickItem *> delegates = postDelegates(list);
        for (int i = 0; i < 3; ++i) {
            QQuickItem *post = delegates.at(i);
            QCOMPARE(textOf(post, "name"), account.name);
            QCOMPARE(textOf(post, "screenName"), QStringLiteral("@") + account.screenName);
            QCOMPARE(textOf(post, "date"), dayMonth(account.posts.at(i).createdAt));
            // The view must show the model's markup unchanged. The next two checks make sure that
            // this field is drawn as rich text while the name, which is raw data, is drawn as
            // plain text.
            QCOMPARE(textOf(post, "text"), model.data(model.index(i), TwitterSourceModel::TweetTextRole).toString());
            QCOMPARE(child(post, "text")->property("textFormat").toInt(), 1); // Text.RichText
            QCOMPARE(child(post, "name")->property("textFormat").toInt(), 0); // Text.PlainText
            // The picture comes over HTTP from the peer.
            QQuickItem *picture = child(post, "picture");
            // Images load in the background, so the status is polled until the picture is ready.
            QTRY_COMPARE_WITH_TIMEOUT(picture->property("status").toInt(), 1, kLong); // Image.Ready
        }

        // Only web links leave the view.
        LinkSink sink;
        // Handlers are set for the unwanted schemes too. If the view did pass such a link on, the
        // sink would record it and the test would fail, instead of the desktop opening it.
        for (const char *scheme : {"http", "https", "javascript", "file"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &sink, "open");
        // Functions written in QML take their arguments as QVariant, so the text is wrapped before
        // the call.
        for (const char *target : {"https://t.co/abc", "javascript:alert(1)", "file:///etc/passwd", "http://t.co/x"})
            QMetaObject::invokeMethod(root, "openLink", Q_ARG(QVariant, QString::fromLatin1(target)));
        // Removed before the sink goes out of scope, so that QDesktopServices is not left with a
        // handler that no longer exists.
        for (const char *scheme : {"http", "https", "javascript", "file"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
        QCOMPARE(sink.opened,
                 (QList<QUrl>{QUrl(QStringLiteral("https://t.co/abc")), QUrl(QStringLiteral("http://t.co/x"))}));

        const QSharedPointer<QQuickItemGrabResult> grab = view.contentItem()->grabToImage();
        QVERIFY(grab);
        // The picture is grabbed with the next rendered frame, not at once. The shared pointer
        // keeps the result alive until the signal has come.
        QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
        QVERIFY(ready.wait(kLong));
        const QImage image = grab->image().convertToFormat(QImage::Format_RGB32);
        QVERIFY(isNotBlank(image));
        const QString shots = qEnvironmentVariable("QUORVANE_VIEW_SHOTS");
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            QVERIFY(image.save(shots + QStringLiteral("/socialfeed.png")));
        }

        // Following another account through the field.
        social->clearRequests();
        auto *field = child(root, "accountField");
        // Typed with a leading @, as people write such names. The profile must get the name
        // without it, and the view puts it back for display.
        field->setProperty("text", QStringLiteral("@OpeningBellLab"));
        QVERIFY(child(root, "followButton")->property("enabled").toBool());
        // Emits the button's signal directly, so the test needs no mouse position.
        QMetaObject::invokeMethod(child(root, "followButton"), "clicked");
        QCOMPARE(textOf(root, "account"), QStringLiteral("@OpeningBellLab"));
        QCOMPARE(profile->getTwitterName(), QStringLiteral("OpeningBellLab"));
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), SocialApiServer::timelineLength, kLong);
        // The delegates are looked up afresh on each try, since those collected earlier may have
        // been replaced. While the list is empty, value(0) gives null, which textOf() accepts.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(postDelegates(list).value(0), "screenName"), QStringLiteral("@OpeningBellLab"),
                                  kLong);

        // The refresh button asks again.
        social->clearRequests();
        QMetaObject::invokeMethod(child(root, "refreshButton"), "clicked");
        QTRY_COMPARE_WITH_TIMEOUT(social->requestsTo(Route::Timeline).size(), size_t(1), kLong);
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), SocialApiServer::timelineLength, kLong);

        // Hidden and shown again: a fresh refresh.
        social->clearRequests();
        // Hiding and showing sets off one refresh in total, seen as one token request.
        root->setVisible(false);
        root->setVisible(true);
        QTRY_COMPARE_WITH_TIMEOUT(social->requestsTo(Route::Token).size(), size_t(1), kLong);

        // Without settings the view says so.
        configure(QString(), QString(), QString());
        // The model notices the emptied settings when it is asked to refresh, so the button press
        // is what brings up the message.
        QMetaObject::invokeMethod(child(root, "refreshButton"), "clicked");
        QVERIFY(child(root, "notConfigured")->isVisible());
        QCOMPARE(textOf(root, "notConfigured"), QStringLiteral("Social feed is not configured"));
        QVERIFY(!list->isVisible());

        // qAsConst keeps the loop from detaching the shared list. The warnings are printed first,
        // so that a failure of the next check can be explained from the output.
        for (const QQmlError &warning : qAsConst(warnings))
            qWarning().noquote() << warning.toString();
        QVERIFY(warnings.isEmpty());
        profile->setTwitterName(QString::fromLatin1(SocialApiServer::demoScreenName));
    }
};

// Supplies main(), which runs the test class. The include after it brings in the meta-object code,
// needed because classes with Q_OBJECT are defined in this source and not in a header.
QTEST_MAIN(TestSocialFeed)
#include "tst_socialfeed.moc"
