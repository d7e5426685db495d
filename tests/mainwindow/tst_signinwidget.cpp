/*
 * Tests the sign-in model without its form, against the fixture's account server. A test usually
 * sets a fault or delay on the server, fills a SignInWidget through makeForm(), calls
 * requestSignIn() and waits for the state to become SignedIn or Rejected. It then compares the
 * error text, the requests the server recorded, the shared Profile and the message boxes kept by
 * the presenter. Server, Profile and presenter outlive a single test, so init() resets the fixture
 * each time. Further tests cover refusal texts, password resets, the address rule for credentials
 * and the encoding of form bodies.
 */
#include "accountfixture.h"

#include <profile.h>
#include <signinwidget.h>

#include <QSignalSpy>
#include <QtTest>

using Fault = AccountServer::Fault;

class TestSignInWidget : public QObject
{
    Q_OBJECT

private:
    AccountFixture fixture;

    // A sign-in object with the form filled as the controller leaves it.
    std::unique_ptr<SignInWidget> makeForm(const QString &mail, const QString &password)
    {
        auto form = std::make_unique<SignInWidget>();
        // Sets the clear password directly, so these tests need no handler to supply it when the
        // attempt is announced.
        form->setMailStr(mail);
        form->setRealPasswordString(password);
        return form;
    }

    // Milliseconds. This is an upper limit only: the waiting macros go on as soon as the condition
    // holds.
    static constexpr int replyTimeout = 20000;

private slots:
    void initTestCase()
    {
        // If the server does not start, Qt Test skips all test functions of the class.
        QVERIFY(fixture.start());
    }

    void init()
    {
        // Runs before each data row as well, so a row does not see the requests or boxes of the
        // row before.
        fixture.reset();
    }

    // Checks the success path from both ends: the exact request the server received, and the
    // session data that Profile holds afterwards.
    void signInSuccessStoresTheSessionInProfile()
    {
        auto form = makeForm(AccountServer::demoEmail, AccountServer::demoPassword);
        QList<SignInWidget::AuthenticationState> states;
        connect(form.get(), &SignInWidget::authStateChanged, this,
                [&] { states.append(form->authState()); });

        form->requestSignIn();
        // The in-progress state is announced before anything is sent.
        QCOMPARE(states, QList<SignInWidget::AuthenticationState>{SignInWidget::InProgress});
        QCOMPARE(form->attemptCount(), 1);

        QTRY_COMPARE_WITH_TIMEOUT(form->authState(), SignInWidget::SignedIn, replyTimeout);
        QCOMPARE(states.last(), SignInWidget::SignedIn);
        QCOMPARE(form->errorMsg(), QString());

        const auto signIns = fixture.server.requestsTo("POST", AccountApi::signInPath);
        QCOMPARE(signIns.size(), size_t(1));
        const auto &request = signIns.front();
        QCOMPARE(AccountFixture::header(request, "content-type"), QStringLiteral("application/x-www-form-urlencoded"));
        QVERIFY(AccountFixture::header(request, "access-token").isEmpty());
        // Exactly two fields, in this order. The address and password travel in the form body, and
        // no access token goes with them.
        QCOMPARE(request.form.size(), size_t(2));
        QCOMPARE(request.form[0].first, std::string("email"));
        QCOMPARE(request.form[0].second, std::string(AccountServer::demoEmail));
        QCOMPARE(request.form[1].first, std::string("password"));
        QCOMPARE(request.form[1].second, std::string(AccountServer::demoPassword));

        Profile *profile = Profile::instance();
        QVERIFY(!profile->accessToken().isEmpty());
        QVERIFY(!profile->clientId().isEmpty());
        QCOMPARE(profile->uid(), QString::fromLatin1(AccountServer::demoEmail));
        QCOMPARE(profile->getEmail(), QString::fromLatin1(AccountServer::demoEmail));
        QCOMPARE(profile->getPassword(), QString::fromLatin1(AccountServer::demoPassword));

        // The handed-out values are the ones the server accepts afterwards.
        QSignalSpy loaded(profile, &Profile::loadFinished);
        // Uses the new session for a second request. The first argument of loadFinished tells
        // whether it succeeded.
        profile->loadProfile(profile->getEmail());
        QVERIFY(loaded.wait(replyTimeout));
        QCOMPARE(loaded.first().first().toBool(), true);
    }

    // While the remembered password is still being read the sign-in waits:
    // in progress, nothing sent. Released, it asks once more for the password
    // to send, and sends that one.
    void aHeldSignInIsSentOnRelease()
    {
        // The starting password is wrong on purpose: if it were sent, the server would refuse it.
        // Only the password supplied on release can lead to SignedIn.
        auto form = makeForm(AccountServer::demoEmail, QStringLiteral("not yet known"));
        QList<SignInWidget::AuthenticationState> states;
        connect(form.get(), &SignInWidget::authStateChanged, this, [&] {
            states.append(form->authState());
            // Stays quiet while the sign-in is held and supplies the password once it is released.
            // The call for SignedIn sets the same value again, which does no harm.
            if (!form->isSignInHeld())
                form->setRealPasswordString(QString::fromLatin1(AccountServer::demoPassword));
        });
        form->holdSignIn();
        form->requestSignIn();
        QCOMPARE(states, QList<SignInWidget::AuthenticationState>{SignInWidget::InProgress});
        QCOMPARE(form->attemptCount(), 1);
        // Gives the event loop time to deliver a request that was sent too early; without the wait
        // the empty list would prove little.
        QTest::qWait(300);
        QVERIFY(fixture.server.requestsTo("POST", AccountApi::signInPath).empty());

        form->releaseSignIn();
        // InProgress is announced a second time on release, which is the cue to supply the
        // password. The extra parentheses keep the macro from splitting the list at its comma.
        QCOMPARE(states, (QList<SignInWidget::AuthenticationState>{SignInWidget::InProgress, SignInWidget::InProgress}));
        QTRY_COMPARE_WITH_TIMEOUT(form->authState(), SignInWidget::SignedIn, replyTimeout);
        const auto signIns = fixture.server.requestsTo("POST", AccountApi::signInPath);
        QCOMPARE(signIns.size(), size_t(1));
        QCOMPARE(signIns.front().form[1].second, std::string(AccountServer::demoPassword));
        // Hold and release belong to one attempt, so the count stays at 1.
        QCOMPARE(form->attemptCount(), 1);

        // Released with nothing waiting: nothing happens.
        form->holdSignIn();
        form->releaseSignIn();
        // Two InProgress and one SignedIn make three; the idle hold and release must add nothing.
        QCOMPARE(states.size(), 3);
    }

    void passwordsReachTheServerAsTyped_data()
    {
        QTest::addColumn<QString>("password");
        // Each row has characters that a form body or a careless setter could change: a raw plus
        // is decoded as a blank, & and = separate fields, outer blanks might be trimmed, and other
        // scripts need UTF-8.
        QTest::newRow("plus") << QStringLiteral("a+b+c123");
        QTest::newRow("form delimiters") << QStringLiteral("p&ss=w%rd;x");
        QTest::newRow("blanks at the ends") << QStringLiteral("  spaced out  ");
        QTest::newRow("non-ascii") << QStringLiteral("Grüße€密码");
    }

    void passwordsReachTheServerAsTyped()
    {
        QFETCH(QString, password);
        auto account = AccountServer::demoAccount();
        // The server expects the very password of the row, so being signed in already proves that
        // it arrived unchanged.
        account.password = password.toStdString();
        fixture.server.setAccount(account);

        auto form = makeForm(AccountServer::demoEmail, password);
        form->requestSignIn();
        QTRY_COMPARE_WITH_TIMEOUT(form->authState(), SignInWidget::SignedIn, replyTimeout);
        QCOMPARE(form->realPasswordString(), password);
        QCOMPARE(Profile::instance()->getPassword(), password);
    }

    void refusalShowsTheServerMessage()
    {
        // Profile is shared by the tests and may hold a token from an earlier one, so the check is
        // that the token does not change, not that it is empty.
        const QString tokenBefore = Profile::instance()->accessToken();
        auto form = makeForm(AccountServer::demoEmail, QStringLiteral("wrong password"));
        form->requestSignIn();
        QTRY_COMPARE_WITH_TIMEOUT(form->authState(), SignInWidget::Rejected, replyTimeout);
        // 401: the server's own words, not the network layer's.
        QCOMPARE(form->errorMsg(), QStringLiteral("Invalid login credentials. Please try again."));
        QCOMPARE(Profile::instance()->accessToken(), tokenBefore);
    }

    void refusalWithLinkBecomesAnAnchor()
    {
        fixture.server.setFault(Fault::RefusalWithLink);
        fixture.server.setRefusalMessage("Please sign https://127.0.0.1/agreement?id=5 before you sign in.");
        auto form = makeForm(AccountServer::demoEmail, AccountServer::demoPassword);
        form->requestSignIn();
        QTRY_COMPARE_WITH_TIMEOUT(form->authState(), SignInWidget::Rejected, replyTimeout);
        // The address ends at the next blank. It becomes the target of an anchor with a fixed
        // caption, and the words on both sides stay as they were.
        QCOMPARE(form->errorMsg(),
                 QStringLiteral("Please sign <a href='https://127.0.0.1/agreement?id=5'><font color='#2F8CCA'>"
                                "Agreement Form for NYSE, NASDAQ, OTC</font></a> before you sign in."));
    }

    void refusalText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        // The address is filled in at %1, in its escaped form where it has special characters.
        const QString open = QStringLiteral("<a href='%1'><font color='#2F8CCA'>Agreement Form for NYSE, NASDAQ, OTC"
                                            "</font></a>");
        QTest::newRow("no link") << QStringLiteral("Account suspended.") << QStringLiteral("Account suspended.");
        QTest::newRow("link at the end")
            << QStringLiteral("Sign here: https://x.test/a?b=1")
            << QStringLiteral("Sign here: ") + open.arg(QStringLiteral("https://x.test/a?b=1"));
        QTest::newRow("link twice")
            << QStringLiteral("Go to http://x.test/f or http://x.test/f now")
            << QStringLiteral("Go to %1 or %1 now").arg(open.arg(QStringLiteral("http://x.test/f")));
        QTest::newRow("link ends at a line break")
            << QStringLiteral("See http://x.test/f\nthen retry")
            << QStringLiteral("See %1\nthen retry").arg(open.arg(QStringLiteral("http://x.test/f")));
        QTest::newRow("markup is escaped")
            << QStringLiteral("<b>Blocked</b> <img src=x>") << QStringLiteral("&lt;b&gt;Blocked&lt;/b&gt; &lt;img src=x&gt;");
        QTest::newRow("link cannot leave its attribute")
            << QStringLiteral("Sign http://x.test/'><script>x</script>")
            << QStringLiteral("Sign ") + open.arg(QStringLiteral("http://x.test/&#39;&gt;&lt;script&gt;x&lt;/script&gt;"));
        QTest::newRow("other scheme is no link")
            << QStringLiteral("Sign at httpx://x.test/a first") << QStringLiteral("Sign at httpx://x.test/a first");
        QTest::newRow("http without slashes is no link")
            << QStringLiteral("See http:evil or httpfile:/x") << QStringLiteral("See http:evil or httpfile:/x");
        // The first "http" is not followed by a scheme separator; the search must go on from there
        // and still find the real link.
        QTest::newRow("web link after a look-alike")
            << QStringLiteral("httpfoo then https://x.test/b")
            << QStringLiteral("httpfoo then ") + open.arg(QStringLiteral("https://x.test/b"));
        // The ampersand is escaped once, as &amp;, which a rich-text reader turns back into the
        // original address.
        QTest::newRow("ampersand in link")
            << QStringLiteral("Sign http://x.test/?a=1&b=2 today")
            << QStringLiteral("Sign %1 today").arg(open.arg(QStringLiteral("http://x.test/?a=1&amp;b=2")));
    }

    void refusalText()
    {
        QFETCH(QString, message);
        QFETCH(QString, expected);
        QCOMPARE(SignInWidget::refusalText(message), expected);
    }

    void otherFailuresAreServerErrors_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("detail");
        // The fault is carried as an int and cast back in the test, so the enum needs no meta-type
        // registration.
        QTest::newRow("error status") << int(Fault::ErrorStatus) << QStringLiteral("Internal Server Error");
        QTest::newRow("refused connection") << int(Fault::RefusedConnection) << QStringLiteral("refused");
    }

    void otherFailuresAreServerErrors()
    {
        QFETCH(int, fault);
        QFETCH(QString, detail);
        fixture.server.setFault(Fault(fault));
        auto form = makeForm(AccountServer::demoEmail, AccountServer::demoPassword);
        form->requestSignIn();
        QTRY_COMPARE_WITH_TIMEOUT(form->authState(), SignInWidget::Rejected, replyTimeout);
        // A fixed heading, a line break, then the cause. A refusal by the server itself, as in the
        // tests above, has no such heading.
        QVERIFY2(form->errorMsg().startsWith(QStringLiteral("Login Server Error\n")), qPrintable(form->errorMsg()));
        // Only a part of the detail is compared, and without regard to case, because the network
        // layer chooses the full wording.
        QVERIFY2(form->errorMsg().contains(detail, Qt::CaseInsensitive), qPrintable(form->errorMsg()));
        fixture.server.setFault(Fault::None);
    }

    // A server that takes the sign-in and stalls: the request is abandoned
    // after the inactivity bound and the form is usable again.
    void stalledSignInEndsRejected()
    {
        // The server holds its reply for 5 s, the client gives up after 400 ms, and the test waits
        // at most 4 s. Rejected can therefore come only from the client's own bound, not from a
        // late reply.
        fixture.server.setDelayMs(5000);
        fixture.server.setFault(Fault::DelayedReply);
        AccountApi::setTransferTimeout(400);
        auto form = makeForm(AccountServer::demoEmail, AccountServer::demoPassword);
        form->requestSignIn();
        QCOMPARE(form->authState(), SignInWidget::InProgress);
        QTRY_COMPARE_WITH_TIMEOUT(form->authState(), SignInWidget::Rejected, 4000);
        // The bound is set on AccountApi and not on the form, so it has to be taken back before
        // the next attempt.
        AccountApi::setTransferTimeout(0);
        fixture.server.setFault(Fault::None);
        // The message gives the bound in seconds: 400 ms is shown as 0.4 s.
        QCOMPARE(form->errorMsg(),
                 QStringLiteral("Login Server Error\nThe account server did not answer within 0.4 s."));
        // Not stuck: the next attempt goes out and succeeds.
        form->requestSignIn();
        QTRY_COMPARE_WITH_TIMEOUT(form->authState(), SignInWidget::SignedIn, replyTimeout);
    }

    // The reply arrives but cannot be parsed, so there is no server text to show. The form must
    // still leave InProgress, with an empty message and no network error heading.
    void unparsableReplyIsARefusalWithoutText()
    {
        fixture.server.setFault(Fault::UnparsableBody);
        auto form = makeForm(AccountServer::demoEmail, AccountServer::demoPassword);
        form->requestSignIn();
        QTRY_COMPARE_WITH_TIMEOUT(form->authState(), SignInWidget::Rejected, replyTimeout);
        QCOMPARE(form->errorMsg(), QString());
    }

    void bodyInPiecesIsReadWhole()
    {
        fixture.server.setFault(Fault::BodyInPieces);
        // Tests a refusal first, because its message would come out cut or empty if only the first
        // piece were parsed. The fault stays on for the second form, so the success reply is split
        // too.
        auto form = makeForm(AccountServer::demoEmail, QStringLiteral("wrong password"));
        form->requestSignIn();
        QTRY_COMPARE_WITH_TIMEOUT(form->authState(), SignInWidget::Rejected, replyTimeout);
        QCOMPARE(form->errorMsg(), QStringLiteral("Invalid login credentials. Please try again."));

        auto second = makeForm(AccountServer::demoEmail, AccountServer::demoPassword);
        second->requestSignIn();
        QTRY_COMPARE_WITH_TIMEOUT(second->authState(), SignInWidget::SignedIn, replyTimeout);
    }

    void slowReplyShowsTheLoadingNotice()
    {
        // The reply comes after 7 s, which leaves room for the notice to appear while the request
        // is still open.
        fixture.server.setDelayMs(7000);
        fixture.server.setFault(Fault::DelayedReply);
        auto form = makeForm(AccountServer::demoEmail, AccountServer::demoPassword);
        int inProgressAnnouncements = 0;
        connect(form.get(), &SignInWidget::authStateChanged, this, [&] {
            if (form->authState() == SignInWidget::InProgress)
                ++inProgressAnnouncements;
        });
        QElapsedTimer clock;
        clock.start();
        form->requestSignIn();
        QCOMPARE(form->errorMsg(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(form->errorMsg(), QStringLiteral("Loading please wait..."), 15000);
        // Timers may fire a little early (coarse timers allow 5 %).
        QVERIFY(clock.elapsed() >= 4500);
        QCOMPARE(form->authState(), SignInWidget::InProgress);
        // The first announcement comes with the request, the second with the notice. A handler for
        // InProgress must therefore cope with being called twice in one sign-in.
        QCOMPARE(inProgressAnnouncements, 2);
        // A late success leaves the notice in place.
        QTRY_COMPARE_WITH_TIMEOUT(form->authState(), SignInWidget::SignedIn, replyTimeout);
        QCOMPARE(form->errorMsg(), QStringLiteral("Loading please wait..."));
    }

    void loadingNoticeOnlyWhileInProgress()
    {
        SignInWidget form;
        form.setAuthState(SignInWidget::Rejected);
        form.setErrorMsg(QStringLiteral("Invalid login credentials. Please try again."));
        QSignalSpy states(&form, &SignInWidget::authStateChanged);
        // Calls the notice directly instead of waiting for it. Once the attempt has ended, it must
        // neither replace the error text nor emit a state change.
        form.stillLoading();
        QCOMPARE(form.errorMsg(), QStringLiteral("Invalid login credentials. Please try again."));
        QCOMPARE(states.count(), 0);
    }

    void onlyOneSignInAtATime()
    {
        // The 800 ms delay keeps the first sign-in open while the second call is made; that call
        // must be ignored and not counted.
        fixture.server.setDelayMs(800);
        fixture.server.setFault(Fault::DelayedReply);
        auto form = makeForm(AccountServer::demoEmail, AccountServer::demoPassword);
        form->requestSignIn();
        form->requestSignIn();
        QCOMPARE(form->attemptCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(form->authState(), SignInWidget::SignedIn, replyTimeout);
        fixture.server.setFault(Fault::None);
        // Signed in: a further request would start a second session.
        QSignalSpy states(form.get(), &SignInWidget::authStateChanged);
        form->requestSignIn();
        QCOMPARE(states.count(), 0);
        // Leaves time for an unwanted second request to reach the server before its list is
        // checked.
        QTest::qWait(200);
        QCOMPARE(fixture.server.requestsTo("POST", AccountApi::signInPath).size(), size_t(1));
        QCOMPARE(form->attemptCount(), 1);
    }

    void aRejectedSignInMayBeRetried()
    {
        auto form = makeForm(AccountServer::demoEmail, QStringLiteral("wrong password"));
        form->requestSignIn();
        QTRY_COMPARE_WITH_TIMEOUT(form->authState(), SignInWidget::Rejected, replyTimeout);
        // The same object is used again with a corrected password. Rejected permits a new attempt,
        // and the count goes on to 2 instead of starting over.
        form->setRealPasswordString(QString::fromLatin1(AccountServer::demoPassword));
        form->requestSignIn();
        QTRY_COMPARE_WITH_TIMEOUT(form->authState(), SignInWidget::SignedIn, replyTimeout);
        QCOMPARE(form->attemptCount(), 2);
    }

    void certificatesAreChecked()
    {
        // Without the extra authority the peer's certificate is not trusted,
        // and the password is never sent.
        fixture.trustAuthority(false);
        auto form = makeForm(AccountServer::demoEmail, AccountServer::demoPassword);
        form->requestSignIn();
        QTRY_COMPARE_WITH_TIMEOUT(form->authState(), SignInWidget::Rejected, replyTimeout);
        // Trust is restored before the checks, because a failed QVERIFY returns at once and would
        // leave the later tests without the authority.
        fixture.trustAuthority(true);
        QVERIFY(form->errorMsg().startsWith(QStringLiteral("Login Server Error\n")));
        // The connection fails during the TLS handshake, before any HTTP request is written, so
        // the server has nothing to record.
        QVERIFY(fixture.server.requestsTo("POST", AccountApi::signInPath).empty());
    }

    // A reset ends in Rejected even when it succeeds, with the old error text cleared. The outcome
    // is told by the message box, not by the state.
    void resetPasswordSendsTheTrimmedAddress()
    {
        SignInWidget form;
        form.setErrorMsg(QStringLiteral("old text"));
        form.resetPasswordRequest(QStringLiteral("  %1 ").arg(QLatin1String(AccountServer::demoEmail)));
        // Sending changes nothing yet.
        QCOMPARE(form.authState(), SignInWidget::NotSignedIn);
        QTRY_COMPARE_WITH_TIMEOUT(form.authState(), SignInWidget::Rejected, replyTimeout);
        QCOMPARE(form.errorMsg(), QString());

        const auto resets = fixture.server.requestsTo("POST", AccountApi::resetPasswordPath);
        QCOMPARE(resets.size(), size_t(1));
        // The address is the only field: no password and no access token go with a reset.
        QCOMPARE(resets.front().form.size(), size_t(1));
        QCOMPARE(resets.front().form[0].second, std::string(AccountServer::demoEmail));
        QVERIFY(AccountFixture::header(resets.front(), "access-token").isEmpty());

        QCOMPARE(fixture.presenter->boxes.size(), 1);
        const RecordedBox box = fixture.presenter->boxes.first();
        QCOMPARE(box.title, QStringLiteral("Password reset"));
        QCOMPARE(box.text, QStringLiteral("Link to reset password is sent to your e-mail."));
        QVERIFY(!box.blocking);
    }

    void resetPasswordFailureShowsTheServerMessage()
    {
        SignInWidget form;
        form.resetPasswordRequest(QStringLiteral("nobody@quorvane.test"));
        QTRY_COMPARE_WITH_TIMEOUT(form.authState(), SignInWidget::Rejected, replyTimeout);
        QCOMPARE(fixture.presenter->boxes.size(), 1);
        // The server's sentence and the fixed advice are joined by a line break into one box text.
        QCOMPARE(fixture.presenter->boxes.first().text,
                 QStringLiteral("Unable to find user with email 'nobody@quorvane.test'.\nProblem occurred. Please try "
                                "again."));
        // Server text in a box is never read as markup.
        QCOMPARE(fixture.presenter->boxes.first().format, Qt::PlainText);
    }

    void resetPasswordNetworkErrorShowsNothing()
    {
        fixture.server.setFault(Fault::RefusedConnection);
        SignInWidget form;
        form.setAuthState(SignInWidget::NotSignedIn);
        QSignalSpy states(&form, &SignInWidget::authStateChanged);
        // Must exist before the request is made, so that the log line written at its end is
        // captured.
        LogCapture log;
        form.resetPasswordRequest(QString::fromLatin1(AccountServer::demoEmail));
        // Neither the state nor a box changes in this case, so the log line is what tells the test
        // that the request is over.
        QTRY_VERIFY_WITH_TIMEOUT(LogCapture::contains(QStringLiteral("Reset password network error ConnectionRefusedError")),
                                 replyTimeout);
        // A short extra wait, so that a state change or box that came after the log line would
        // still be seen.
        QTest::qWait(100);
        fixture.server.setFault(Fault::None);
        QCOMPARE(states.count(), 0);
        QVERIFY(fixture.presenter->boxes.isEmpty());
    }

    void relaysReachTheController()
    {
        SignInWidget form;
        QSignalSpy graphics(&form, &SignInWidget::graphicsSystemChanged);
        QSignalSpy scaling(&form, &SignInWidget::autoScaleChanged);
        form.changeGraphicsSystem();
        form.applyAutoScaling();
        QCOMPARE(graphics.count(), 1);
        QCOMPARE(scaling.count(), 1);

        // Set beforehand because resetApp() asks its question with a blocking box, and the
        // presenter needs an answer ready during the call.
        fixture.presenter->answer = QMessageBox::Cancel;
        form.resetApp();
        QCOMPARE(fixture.presenter->boxes.size(), 1);
        QCOMPARE(fixture.presenter->boxes.first().title, QStringLiteral("Reset"));
        QVERIFY(fixture.presenter->boxes.first().blocking);
    }

    // Setters signal on each call, even for an equal value, and store texts with their outer
    // blanks.
    void settersNotifyEveryTimeAndKeepPasswordsAsGiven()
    {
        SignInWidget form;
        QCOMPARE(form.rememberMe(), true);
        QCOMPARE(form.authState(), SignInWidget::NotSignedIn);
        QSignalSpy mail(&form, &SignInWidget::mailStrChanged);
        QSignalSpy password(&form, &SignInWidget::passwordStrChanged);
        QSignalSpy attempts(&form, &SignInWidget::attemptCountChanged);
        form.setMailStr(QStringLiteral(" a@b.c "));
        // The same value again must still notify, which brings the count to 2.
        form.setMailStr(QStringLiteral(" a@b.c "));
        QCOMPARE(mail.count(), 2);
        QCOMPARE(form.mailStr(), QStringLiteral(" a@b.c "));
        form.setFakePasswordString(QStringLiteral(" typed "));
        QCOMPARE(password.count(), 1);
        QCOMPARE(form.fakePasswordString(), QStringLiteral(" typed "));
        form.setRealPasswordString(QStringLiteral(" clear "));
        QCOMPARE(form.realPasswordString(), QStringLiteral(" clear "));
        // Setting the clear password does not emit passwordStrChanged, so the count stays at the 1
        // from the typed password.
        QCOMPARE(password.count(), 1);
        form.setAttemptCount(5);
        QCOMPARE(form.attemptCount(), 5);
        form.setAttemptCount(0);
        QCOMPARE(form.attemptCount(), 0);
        // One signal for setting 5 and one for setting 0.
        QCOMPARE(attempts.count(), 2);
    }

    // The rule the rows describe: encrypted schemes may go to any host, plain http and ws only to
    // the local machine, and anything else is refused.
    void credentialsOnlyOverSafeAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << QStringLiteral("https://account.example.com/api/users/sign_in") << true;
        QTest::newRow("http loopback v4") << QStringLiteral("http://127.0.0.1:3000/api") << true;
        QTest::newRow("http loopback v6") << QStringLiteral("http://[::1]:3000/api") << true;
        QTest::newRow("http localhost") << QStringLiteral("http://localhost/api") << true;
        QTest::newRow("http remote") << QStringLiteral("http://account.example.com/api") << false;
        // The host name begins with the loopback address but is a name under example.com, so the
        // whole host must be compared and not just its start.
        QTest::newRow("http look-alike") << QStringLiteral("http://127.0.0.1.example.com/api") << false;
        // A relative address has neither scheme nor host, so nothing shows that it is encrypted or
        // local.
        QTest::newRow("no scheme") << QStringLiteral("/api/users/sign_in") << false;
        // A loopback host is not enough by itself; the scheme has to be one of the accepted ones.
        QTest::newRow("other scheme") << QStringLiteral("ftp://127.0.0.1/api") << false;
        QTest::newRow("wss") << QStringLiteral("wss://signin.example.com/") << true;
        QTest::newRow("ws loopback") << QStringLiteral("ws://127.0.0.1:8443/") << true;
        QTest::newRow("ws localhost") << QStringLiteral("ws://localhost:8443/") << true;
        QTest::newRow("ws remote") << QStringLiteral("ws://signin.example.com/") << false;
    }

    void credentialsOnlyOverSafeAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(AccountApi::mayCarryCredentials(QUrl(url)), allowed);
    }

    void formBodyEncodesEveryReservedCharacter()
    {
        const QByteArray body = AccountApi::formBody({{QStringLiteral("email"), QStringLiteral("a+b@c.d")},
                                                      {QStringLiteral("password"), QStringLiteral("x y&z=1%ü")}});
        // A plus becomes %2B, since a raw one would be read as a blank, and a blank becomes %20.
        // The percent sign itself becomes %25, and ü is written as its two UTF-8 bytes, %C3%BC.
        // The & and = that remain are the separators between fields and values.
        QCOMPARE(body, QByteArrayLiteral("email=a%2Bb%40c.d&password=x%20y%26z%3D1%25%C3%BC"));
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this .cpp file;
// without it the class would have no meta-object code to link.
QTEST_MAIN(TestSignInWidget)
#include "tst_signinwidget.moc"
