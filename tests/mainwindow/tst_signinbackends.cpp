/*
 * Tests the sign-in back ends end to end, together with the value holders and the cookie jar they
 * use. One AccountServer and one web-socket peer on top of it serve the whole run, and init puts
 * their faults, records, account, cookie file and captured log back before each test. A typical
 * test prepares the cookie file or a fault, attaches an OutcomeRecorder to a back end, calls
 * authenticate and runs the event loop until the outcome arrives. It then compares that outcome
 * with what the peer received, what the cookie file holds and what was logged. The recorder must
 * be attached before authenticate, because WebAuth answers before that call returns.
 */
#include <accountapi.h>
#include <accountserver.h>
#include <networkcookiejar.h>
#include <profilepage.h>
#include <settings.h>
#include <signinresult.h>
#include <userinfo.h>
#include <utilities.h>
#include <webauth.h>
#include <websocketauth.h>
#include <websocketsigninserver.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QNetworkCookie>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Fault = WebSocketSignInServer::Fault;

namespace {

// Log lines of the code under test.
QStringList &capturedLog()
{
    // A static inside the function is built on first use, so the list exists whenever the first
    // message comes in.
    static QStringList lines;
    return lines;
}

// The handler that was active before the test's own. Messages are passed on to it, so they still
// reach the test output, and cleanupTestCase installs it again.
QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Recorded before it is passed on, so the line is kept even if the previous handler does not
    // return, as with a fatal message.
    capturedLog().append(message);
    if (previousHandler)
        previousHandler(type, context, message);
}

bool logContains(const QString &text)
{
    // Looks for a case-sensitive part of a line among those logged since init cleared the list.
    // qAsConst keeps the loop from detaching the shared list.
    for (const QString &line : qAsConst(capturedLog())) {
        if (line.contains(text))
            return true;
    }
    return false;
}

// One outcome of an Auth back end, copied while the signal runs (the
// UserInfo of the web-socket back end does not outlive it).
struct Outcome {
    // Stays -1 only in an Outcome that no result was copied into.
    int code = -1;
    QString message;
    QMap<QString, QString> user; // property name -> value
    QString password;
    // Turns null when the UserInfo is destroyed, which lets a test check its lifetime without
    // touching a dangling pointer.
    QPointer<UserInfo> info;
};

QMap<QString, QString> properties(const QObject *object)
{
    QMap<QString, QString> values;
    const QMetaObject *meta = object->metaObject();
    // Starting at propertyOffset leaves out what the base classes declare, such as objectName of
    // QObject. Values are turned into text, so a numeric id would compare as its digits.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        values.insert(QString::fromLatin1(meta->property(i).name()), meta->property(i).read(object).toString());
    return values;
}

// Records every outcome of a back end; the results are the receiver's to
// delete, and so is the UserInfo when ownsInfo is set.
class OutcomeRecorder
{
public:
    // The connection lasts as long as the back end and its lambda holds this recorder's address.
    // The recorder must therefore stay where it is, and no outcome may be reported after it is
    // gone.
    OutcomeRecorder(Auth *auth, bool ownsInfo)
    {
        // Sender and receiver are the same object, so the lambda runs inside the emit. That is why
        // WebAuth's outcome is already in the list when authenticate returns.
        QObject::connect(auth, &Auth::requestFinished, auth, [this, ownsInfo](SignInResult *result, UserInfo *info) {
            Outcome outcome;
            outcome.code = result->getErrorCode();
            outcome.message = result->getErrorMsg();
            outcome.user = properties(info);
            // Read through its getter because the password is not a Qt property and so is missing
            // from the map.
            outcome.password = info->password();
            outcome.info = info;
            outcomes.append(outcome);
            // Deleted while the signal is still being delivered, after everything was copied. The
            // back end must not touch the result after its emit, and a second receiver could not
            // use it either.
            delete result;
            if (ownsInfo)
                delete info;
        });
    }
    // Kept in order of arrival; tests with two attempts tell them apart by index.
    QList<Outcome> outcomes;
};

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

} // namespace

// The alternative sign-in back ends: the value holders, the cookie jar, the
// local pair of WebAuth and WebSocketAuth against the web-socket sign-in peer.
class TestSignInBackends : public QObject
{
    Q_OBJECT

private:
    // The peer keeps a pointer to this object. It is declared first and so destroyed last, and
    // cleanupTestCase ends the peer even earlier.
    AccountServer accounts;
    std::unique_ptr<WebSocketSignInServer> server;
    // Holds the authority's certificate for the whole run, so it must live as long as the settings
    // point into it.
    QTemporaryDir dir;
    QString caFile;

    // Writes the path of the test authority's certificate to the settings, or an empty path to
    // withdraw the trust. It has to be called before the attempt it is meant for; init grants the
    // trust again after a test that withdrew it.
    void trustAuthority(bool trust)
    {
        Settings(Utilities::getMainSettingsFilePath())
            .setValue(QLatin1String(AccountApi::extraCaFileKey), trust ? caFile : QString());
    }

    // Puts a chosen cookie in place without a sign-in, replacing any earlier one. A QVERIFY
    // failing in here leaves only this helper: the test is marked as failed but its body goes on.
    void writeCookie(const QString &userName, const QString &token)
    {
        const QJsonObject object{{QStringLiteral("username"), userName}, {QStringLiteral("token"), token}};
        QFile file(WebSocketAuth::cookieFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(object).toJson());
    }

    static QString demoEmail() { return QString::fromLatin1(AccountServer::demoEmail); }
    static QString demoPassword() { return QString::fromLatin1(AccountServer::demoPassword); }

    // A token the account server handed out to the demo account.
    QString issuedToken()
    {
        // Asks the account server directly, not through the web-socket peer, so the peer's list of
        // queries stays empty for the test. A refused sign-in gives an empty string.
        const auto session = accounts.signIn(AccountServer::demoEmail, AccountServer::demoPassword);
        return session ? text(session->accessToken) : QString();
    }

    // Runs the event loop in steps of 10 ms until enough outcomes are there or the time is up.
    // More outcomes than asked for also count as success, so tests that demand exactly one wait a
    // little longer and compare the size themselves.
    static bool waitForOutcomes(const OutcomeRecorder &recorder, int count, int timeoutMs = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        while (recorder.outcomes.size() < count && clock.elapsed() < timeoutMs)
            QTest::qWait(10);
        return recorder.outcomes.size() >= count;
    }

private slots:
    void initTestCase()
    {
        // Installed before the servers start, so that their start-up messages are captured too.
        previousHandler = qInstallMessageHandler(captureMessage);
        QVERIFY(dir.isValid());
        QVERIFY(accounts.start() > 0);
        caFile = dir.filePath(QStringLiteral("account-ca.pem"));
        // Written only after the server has started, and before init puts its path in the
        // settings.
        QVERIFY(accounts.writeCaCertificate(caFile.toStdString()));
        // Null until here. When a check in initTestCase fails, QtTest runs none of the test
        // functions, so init can use the pointer without testing it.
        server = std::make_unique<WebSocketSignInServer>(&accounts);
        QVERIFY(server->listen());
    }

    void cleanupTestCase()
    {
        // The peer goes while the account server it points to still exists and while the message
        // handler is still in place. Resetting is harmless if initTestCase stopped before creating
        // it.
        server.reset();
        qInstallMessageHandler(previousHandler);
    }

    void init()
    {
        trustAuthority(true);
        server->setFault(Fault::None);
        // An undefined value means that the peer's own error code is used. A JSON null would be an
        // override of its own, as the errorCodes rows show.
        server->setErrorCodeOverride(QJsonValue(QJsonValue::Undefined));
        // The last test's connection may still be closing (late on a busy
        // machine): its close must not count as this test's.
        QTRY_COMPARE_WITH_TIMEOUT(server->openConnectionCount(), 0, 20000);
        // Must follow the wait above, or the close code of an old connection could be added after
        // the records were emptied.
        server->clearRecords();
        // Undoes account changes, such as the nickname set by userInfoIsFilledFromTheAnswer.
        accounts.setAccount(AccountServer::demoAccount());
        QFile::remove(WebSocketAuth::cookieFilePath());
        // Comes last, so that lines logged while the old connections were closing cannot satisfy a
        // logContains of this test.
        capturedLog().clear();
    }

    // -- Value holders ------------------------------------------------------

    void userInfoStartsEmptyAndNotifiesEveryWrite()
    {
        UserInfo info;
        const QMetaObject *meta = info.metaObject();
        QStringList names;
        // Walking the meta-object covers a property added later without a change here, and the
        // list of names below then fails until it is extended.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            names << QString::fromLatin1(property.name());
            QVERIFY2(property.read(&info).toString().isEmpty(), property.name());
            QVERIFY(property.hasNotifySignal());
            // QSignalSpy expects the text that the SIGNAL macro makes, which is the signature with
            // a "2" in front, so the same text is built at run time.
            QSignalSpy spy(&info, property.notifySignal().methodSignature().prepend('2').constData());
            QVERIFY(property.write(&info, QStringLiteral("x")));
            QVERIFY(property.write(&info, QStringLiteral("x")));
            // The second write repeats the value and still has to be signalled: the setters notify
            // on every write, not only on a change.
            QCOMPARE(spy.count(), 2);
            QCOMPARE(property.read(&info).toString(), QStringLiteral("x"));
        }
        // The meta-object lists properties in the order of their declaration, so this fixes the
        // order as well as the names.
        QCOMPARE(names, QStringList({"id", "firstName", "lastName", "phone", "mail", "city", "stateAddr", "postalCode",
                                     "nickName", "userName", "dateCreated", "lastModified", "notes", "owner"}));
        // The password is kept but offered to no view.
        QVERIFY(info.password().isEmpty());
        // Not being a property, the password is out of reach of the loop above and gets the same
        // two-write check by hand.
        QSignalSpy password(&info, &UserInfo::passwordChanged);
        info.setPassword(QStringLiteral("p"));
        info.setPassword(QStringLiteral("p"));
        QCOMPARE(password.count(), 2);
        QCOMPARE(info.password(), QStringLiteral("p"));
    }

    void profilePageStartValuesAndSignals()
    {
        ProfilePage page;
        const QMetaObject *meta = page.metaObject();
        QStringList names;
        QStringList values;
        QStringList signalNames;
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            names << QString::fromLatin1(meta->property(i).name());
            values << meta->property(i).read(&page).toString();
        }
        // Signals share one table with slots and invokable methods, so the method type picks them
        // out. Starting at methodOffset leaves out those of QObject.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                signalNames << QString::fromLatin1(meta->method(i).name());
        }
        QCOMPARE(names, QStringList({"firstName", "lastName", "occupation", "email", "company", "location"}));
        QCOMPARE(values, QStringList({"Jane", "Doe", "Ex: President CEO of XYZ", "jane.doe@example.com", "Company name",
                                      "New York City"}));
        QCOMPARE(signalNames, QStringList({"firstNameChanged", "lastNameChanged", "occupationChanged", "emailChanged",
                                           "companyChanged", "locationChanged"}));
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            QSignalSpy spy(&page, property.notifySignal().methodSignature().prepend('2').constData());
            // The first write repeats the current value and the second changes it. Both must be
            // signalled, which makes a count of 2.
            const QString same = property.read(&page).toString();
            QVERIFY(property.write(&page, same));
            QVERIFY(property.write(&page, QStringLiteral("changed")));
            QCOMPARE(spy.count(), 2);
            QCOMPARE(property.read(&page).toString(), QStringLiteral("changed"));
        }
    }

    void signInResultDefaults()
    {
        const SignInResult empty;
        // A default-constructed result equals a success, because 0 is the code that the back ends
        // report for one.
        QCOMPARE(empty.getErrorCode(), 0);
        QVERIFY(empty.getErrorMsg().isEmpty());
        SignInResult result(4, QStringLiteral("m"));
        QCOMPARE(result.getErrorCode(), 4);
        QCOMPARE(result.getErrorMsg(), QStringLiteral("m"));
        result.setErrorCode(0);
        result.setErrorMsg(QString());
        QCOMPARE(result.getErrorCode(), 0);
        QVERIFY(result.getErrorMsg().isEmpty());
    }

    // -- Cookie jar ---------------------------------------------------------

    void cookieJarWritesOneFilePerCookieAndReadsThemBack()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The folder does not exist yet and the test does not create it, so saving has to.
        QDir jarDir(folder.filePath(QStringLiteral("cookies")));
        const QUrl site(QStringLiteral("https://quorvane.test/"));
        auto cookie = [](const char *name, const char *value) {
            QNetworkCookie c(name, value);
            c.setDomain(QStringLiteral("quorvane.test"));
            c.setPath(QStringLiteral("/"));
            // An expiry date ahead makes this a persistent cookie and not a session cookie. Domain
            // and path fit the site asked for below, so a missing name there means that the cookie
            // was not read.
            c.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
            return c;
        };

        NetworkCookieJar three;
        three.insertCookie(cookie("a", "1"));
        three.insertCookie(cookie("b", "2"));
        three.insertCookie(cookie("c", "3"));
        three.saveCookies(jarDir);
        // Files are numbered from 0, so the third cookie is in 2.dat. Its bytes are kept for
        // comparison after the second save; an unreadable file gives an empty array, which the
        // next check rejects.
        const QByteArray third = [&] {
            QFile f(jarDir.filePath(QStringLiteral("2.dat")));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY(third.contains("c=3"));

        NetworkCookieJar two;
        two.insertCookie(cookie("d", "4"));
        two.insertCookie(cookie("e", "5"));
        // Two cookies overwrite 0.dat and 1.dat, while 2.dat from the longer first save is left as
        // it was. The folder then holds d, e and c.
        two.saveCookies(jarDir);
        QCOMPARE(jarDir.entryList(QDir::Files, QDir::Name),
                 QStringList({"0.dat", "1.dat", "2.dat"}));
        for (const QString &name : {QStringLiteral("0.dat"), QStringLiteral("1.dat")}) {
            QFile f(jarDir.filePath(name));
            // The mask covers the read, write and execute bits of the group and of others. None of
            // them may be set, so only the owner has access.
            QCOMPARE(f.permissions() & 0x0077, QFileDevice::Permissions());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QList<QNetworkCookie> parsed = QNetworkCookie::parseCookies(f.readAll());
            QCOMPARE(parsed.size(), 1);
            QCOMPARE(parsed.first().name(), QByteArray(name == QLatin1String("0.dat") ? "d" : "e"));
            QCOMPARE(parsed.first().domain(), QStringLiteral("quorvane.test"));
        }
        QFile stale(jarDir.filePath(QStringLiteral("2.dat")));
        QVERIFY(stale.open(QIODevice::ReadOnly));
        QCOMPARE(stale.readAll(), third);

        // A file that is not the jar's own, one that holds no cookie and one
        // far too large add nothing.
        QFile other(jarDir.filePath(QStringLiteral("0.dat.tmp")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        // A well-formed cookie on purpose: if its name turns up below, the file name was not
        // checked.
        other.write(cookie("tmp", "x").toRawForm());
        other.close();
        QFile garbage(jarDir.filePath(QStringLiteral("3.dat")));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("\x01\x02 no cookie here");
        garbage.close();
        QFile huge(jarDir.filePath(QStringLiteral("4.dat")));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // The value alone is 200 * 1024 = 204800 bytes. The cookie is otherwise well formed, so
        // its absence below comes from its size.
        huge.write(cookie("huge", QByteArray(200 * 1024, 'h').constData()).toRawForm());
        huge.close();

        NetworkCookieJar read;
        read.readCookies(jarDir);
        QStringList names;
        for (const QNetworkCookie &c : read.cookiesForUrl(site))
            names << QString::fromLatin1(c.name());
        names.sort();
        // c survives from the first save, d and e come from the second, and the three extra files
        // add no name.
        QCOMPARE(names, QStringList({"c", "d", "e"}));
        QVERIFY(logContains(QStringLiteral("Started to read cookies")));
    }

    // -- WebAuth ------------------------------------------------------------

    void webAuthPair_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("code");
        QTest::newRow("right") << true << "trader" << "s3cret+pass" << 0;
        // Each wrong row departs from the right pair in one place. The rows with changed case,
        // "Trader" and "s3cret+Pass", show that neither name nor password is compared loosely.
        QTest::newRow("wrong name") << true << "trader2" << "s3cret+pass" << 1;
        QTest::newRow("name in other case") << true << "Trader" << "s3cret+pass" << 1;
        QTest::newRow("wrong password") << true << "trader" << "s3cret+Pass" << 1;
        QTest::newRow("empty password") << true << "trader" << "" << 1;
        // With no pair stored the caller gets the same code and message as for a wrong password;
        // only the log tells the difference.
        QTest::newRow("unset") << false << "" << "" << 1;
    }

    void webAuthPair()
    {
        QFETCH(bool, configured);
        QFETCH(QString, userName);
        QFETCH(QString, password);
        QFETCH(int, code);
        {
            Settings settings(Utilities::getMainSettingsFilePath());
            // Removes the pair an earlier row stored, without which the unset row would not be
            // unset. The block ends this Settings object before setCredentials writes.
            settings.remove(QStringLiteral("webAuth"));
        }
        if (configured)
            QVERIFY(WebAuth::setCredentials(QStringLiteral("trader"), QStringLiteral("s3cret+pass")));

        WebAuth auth(QStringLiteral("text"), 3);
        // The UserInfo of WebAuth is left to the receiver, so here the recorder deletes it as
        // well.
        OutcomeRecorder recorder(&auth, true);
        const QString returned = auth.authenticate(userName, password, true, false);
        // Answered before authenticate returns.
        QCOMPARE(recorder.outcomes.size(), 1);
        QVERIFY(returned.isEmpty());
        QCOMPARE(recorder.outcomes.first().code, code);
        QCOMPARE(recorder.outcomes.first().message,
                 code == 0 ? QString() : QStringLiteral("Wrong Username or Password"));
        // Holds for a success too: this back end knows a name and a password but no account data.
        for (const QString &value : recorder.outcomes.first().user)
            QVERIFY(value.isEmpty());
        QCOMPARE(auth.getCookieData(), qMakePair(QString(), QString()));
        if (!configured)
            QVERIFY(logContains(QStringLiteral("not configured")));

        // Only a salted hash is stored, never the password.
        QFile ini(Utilities::getMainSettingsFilePath());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        // Searches the raw file for the first part of the password, so it would be found under
        // whatever key it had been written.
        QVERIFY(!ini.readAll().contains("s3cret"));
    }

    void webAuthKeepsItsCookiesInTheSaveFolder()
    {
        const QDir cookies = WebAuth::tmpDir();
        QCOMPARE(cookies.dirName(), QStringLiteral("cookies"));
        // The path ends in ".." and has to be cleaned before it can equal the save folder; both
        // sides are cleaned so that they take the same form.
        QCOMPARE(QDir::cleanPath(cookies.absoluteFilePath(QStringLiteral(".."))),
                 QDir::cleanPath(Utilities::getSaveLocation()));
    }

    // -- WebSocketAuth: what is sent, and the cookie file ------------------

    void rememberedTokenGoesInPlaceOfThePassword()
    {
        const QString token = issuedToken();
        QVERIFY(!token.isEmpty());
        writeCookie(demoEmail(), token);

        WebSocketAuth auth(server->url());
        QCOMPARE(auth.getCookieData(), qMakePair(demoEmail(), token));
        OutcomeRecorder recorder(&auth, false);
        // The typed password is not the account's, so the code 0 checked below can only have come
        // from the token.
        auth.authenticate(demoEmail(), QStringLiteral("typed password"), true, false);
        QVERIFY(waitForOutcomes(recorder, 1));

        QCOMPARE(server->queries().size(), 1);
        const auto query = server->queries().first();
        QCOMPARE(query.userName, demoEmail());
        QVERIFY(query.password.isEmpty());
        QCOMPARE(query.token, token);
        QVERIFY(query.raw.startsWith(QLatin1String("username=")));
        // The password field is still sent, but empty and ahead of the token.
        QVERIFY(query.raw.contains(QLatin1String("&password=&token=")));
        QCOMPARE(recorder.outcomes.first().code, 0);

        // The cookie holds the token of the answer, not the one sent.
        const auto cookie = auth.readCookie();
        QCOMPARE(cookie.first, demoEmail());
        QVERIFY(!cookie.second.isEmpty());
        // The answer brought a new token, and the account server must recognise it; a cookie that
        // merely differs would not be enough.
        QVERIFY(cookie.second != token);
        QVERIFY(accounts.accountForToken(cookie.second.toStdString()).has_value());
    }

    void cookieOfAnotherUserIsNotUsed()
    {
        // The token itself is valid for the demo account, only the name beside it differs. Signing
        // in with it would succeed as well, so the test looks at the query and not just at the
        // code.
        writeCookie(QStringLiteral("someone@quorvane.test"), issuedToken());
        WebSocketAuth auth(server->url());
        OutcomeRecorder recorder(&auth, false);
        auth.authenticate(demoEmail(), demoPassword(), true, false);
        QVERIFY(waitForOutcomes(recorder, 1));
        QCOMPARE(server->queries().first().password, demoPassword());
        QVERIFY(server->queries().first().token.isEmpty());
        QCOMPARE(recorder.outcomes.first().code, 0);
    }

    void freshAttemptSendsThePasswordAndKeepsTheCookieUntilTheAnswer()
    {
        const QString token = issuedToken();
        writeCookie(demoEmail(), token);
        // Holding the answer back for 400 ms leaves a time in which the query has arrived but no
        // outcome exists, and the cookie is looked at then.
        server->setDelayMs(400);
        server->setFault(Fault::DelayedAnswer);

        WebSocketAuth auth(server->url());
        OutcomeRecorder recorder(&auth, false);
        // The last argument asks for a fresh attempt: the password is sent although the cookie
        // belongs to this very user.
        auth.authenticate(demoEmail(), demoPassword(), true, true);
        QTRY_COMPARE_WITH_TIMEOUT(server->queries().size(), 1, 20000);
        const auto query = server->queries().first();
        QCOMPARE(query.password, demoPassword());
        QVERIFY(query.token.isEmpty());
        QCOMPARE(recorder.outcomes.size(), 0);
        // An attempt under way has not touched the old cookie; only the answer replaces it.
        QCOMPARE(auth.readCookie(), qMakePair(demoEmail(), token));

        QVERIFY(waitForOutcomes(recorder, 1));
        QCOMPARE(recorder.outcomes.first().code, 0);
        QVERIFY(auth.readCookie().second != token);
    }

    void rememberedSuccessStoresTheTokenOwnerOnlyInTheSaveFolder()
    {
        WebSocketAuth auth(server->url());
        OutcomeRecorder recorder(&auth, false);
        auth.authenticate(demoEmail(), demoPassword(), true, false);
        QVERIFY(waitForOutcomes(recorder, 1));
        QCOMPARE(recorder.outcomes.first().code, 0);

        const QFileInfo file(WebSocketAuth::cookieFilePath());
        QVERIFY(file.exists());
        QCOMPARE(QDir::cleanPath(file.absolutePath()), QDir::cleanPath(Utilities::getSaveLocation()));
        QCOMPARE(file.fileName(), QStringLiteral("UserCookie.ck"));
        QCOMPARE(file.permissions() & 0x0077, QFileDevice::Permissions());
        const QString token = auth.readCookie().second;
        // Also guards the loop below: an empty token would be found in every line.
        QVERIFY(accounts.accountForToken(token.toStdString()).has_value());

        // Neither the token nor the password reaches a log line.
        for (const QString &line : qAsConst(capturedLog())) {
            QVERIFY2(!line.contains(token), qPrintable(line));
            QVERIFY2(!line.contains(demoPassword()), qPrintable(line));
        }
    }

    void cookieGoesAfterAFailureOrWithoutRemember_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("code");
        QTest::newRow("remembered failure") << true << "wrong" << 1;
        QTest::newRow("success without remember") << false << demoPassword() << 0;
        QTest::newRow("failure without remember") << false << "wrong" << 1;
    }

    void cookieGoesAfterAFailureOrWithoutRemember()
    {
        QFETCH(bool, remember);
        QFETCH(QString, password);
        QFETCH(int, code);
        // A cookie is there from the start in every row, so its absence at the end shows that it
        // was removed and not merely never written.
        writeCookie(QStringLiteral("someone@quorvane.test"), QStringLiteral("old"));
        WebSocketAuth auth(server->url());
        OutcomeRecorder recorder(&auth, false);
        auth.authenticate(demoEmail(), password, remember, false);
        // Without remember the file goes at once.
        QCOMPARE(QFile::exists(WebSocketAuth::cookieFilePath()), remember);
        QVERIFY(waitForOutcomes(recorder, 1));
        QCOMPARE(recorder.outcomes.first().code, code);
        // Of the three rows only the remembered failure still has the file until now; it goes with
        // the answer.
        QVERIFY(!QFile::exists(WebSocketAuth::cookieFilePath()));
        QCOMPARE(auth.getCookieData(), qMakePair(QString(), QString()));
    }

    void deleteCookieRemovesTheFile()
    {
        writeCookie(demoEmail(), QStringLiteral("t"));
        WebSocketAuth auth(server->url());
        auth.deleteCookie();
        QVERIFY(!QFile::exists(WebSocketAuth::cookieFilePath()));
    }

    void unreadableCookieReadsAsEmpty()
    {
        QFile file(WebSocketAuth::cookieFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Broken JSON counts as no cookie at all: both halves read as empty, and the attempt goes
        // on with the password instead of failing.
        file.write("{ not json");
        file.close();
        WebSocketAuth auth(server->url());
        QCOMPARE(auth.readCookie(), qMakePair(QString(), QString()));
        OutcomeRecorder recorder(&auth, false);
        auth.authenticate(demoEmail(), demoPassword(), true, false);
        QVERIFY(waitForOutcomes(recorder, 1));
        QCOMPARE(server->queries().first().password, demoPassword());
        QCOMPARE(recorder.outcomes.first().code, 0);
    }

    // -- WebSocketAuth: the answer -----------------------------------------

    void errorCodes_data()
    {
        // The fault travels as an int and is cast back in the test, which spares registering the
        // enum as a meta type.
        QTest::addColumn<int>("fault");
        QTest::addColumn<QJsonValue>("override");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        const QJsonValue none(QJsonValue::Undefined);
        const QString right = demoPassword();
        const QString unknown = QStringLiteral("Unknown Error");
        const QString refused = QString::fromLatin1(WebSocketSignInServer::wrongPasswordMessage);
        QTest::newRow("text 0") << int(Fault::None) << none << right << 0 << QString();
        QTest::newRow("number 0") << int(Fault::NumericErrorCode) << none << right << 0 << QString();
        QTest::newRow("text 1") << int(Fault::None) << none << "wrong" << 1 << refused;
        QTest::newRow("number 1") << int(Fault::NumericErrorCode) << none << "wrong" << 1 << refused;
        // The peer refuses the password, so its message comes with the overridden code. With the
        // right password, as in the next row, there is no message and the client puts in its own
        // text.
        QTest::newRow("number 7 with a message") << int(Fault::None) << QJsonValue(7) << "wrong" << 7 << refused;
        QTest::newRow("number 7 without a message") << int(Fault::None) << QJsonValue(7) << right << 7 << unknown;
        QTest::newRow("text 7") << int(Fault::None) << QJsonValue(QStringLiteral("7")) << right << 7 << unknown;
        QTest::newRow("missing on success") << int(Fault::MissingErrorCode) << none << right << 1 << unknown;
        // Without a code the attempt counts as failed with 1, but a message that did arrive is
        // still passed on.
        QTest::newRow("missing on refusal") << int(Fault::MissingErrorCode) << none << "wrong" << 1 << refused;
        // A failed text-to-number conversion in Qt gives 0, which would read as a success, so the
        // text has to be checked for being a number.
        QTest::newRow("abc") << int(Fault::None) << QJsonValue(QStringLiteral("abc")) << right << 1 << unknown;
        // Cut down to a whole number, 0.5 would become 0 and count as a success; it must be taken
        // as invalid and give 1.
        QTest::newRow("fraction") << int(Fault::None) << QJsonValue(0.5) << right << 1 << unknown;
        QTest::newRow("true") << int(Fault::None) << QJsonValue(true) << right << 1 << unknown;
        QTest::newRow("null") << int(Fault::None) << QJsonValue(QJsonValue::Null) << right << 1 << unknown;
        QTest::newRow("no result") << int(Fault::MissingResult) << none << right << 1 << unknown;
        QTest::newRow("not JSON") << int(Fault::NotJson) << none << right << 1 << unknown;
    }

    void errorCodes()
    {
        QFETCH(int, fault);
        QFETCH(QJsonValue, override);
        QFETCH(QString, password);
        QFETCH(int, code);
        QFETCH(QString, message);
        server->setFault(Fault(fault));
        server->setErrorCodeOverride(override);

        WebSocketAuth auth(server->url());
        OutcomeRecorder recorder(&auth, false);
        auth.authenticate(demoEmail(), password, true, false);
        QVERIFY(waitForOutcomes(recorder, 1));
        QCOMPARE(recorder.outcomes.first().code, code);
        QCOMPARE(recorder.outcomes.first().message, message);
        // Only a success is remembered.
        QCOMPARE(QFile::exists(WebSocketAuth::cookieFilePath()), code == 0);
    }

    void userInfoIsFilledFromTheAnswer()
    {
        AccountServer::Account account = AccountServer::demoAccount();
        // Gives the nickname a value known to this test, so that its place in the answer can be
        // checked. It must be set before the attempt, as the answer is made from the account.
        account.nickname = std::string("tape_reader");
        accounts.setAccount(account);

        WebSocketAuth auth(server->url());
        OutcomeRecorder recorder(&auth, false);
        auth.authenticate(demoEmail(), demoPassword(), false, false);
        QVERIFY(waitForOutcomes(recorder, 1));
        const Outcome &outcome = recorder.outcomes.first();
        QCOMPARE(outcome.code, 0);
        // The complete map is compared, so a property that is missing, added or filled from the
        // wrong field fails the test. The e-mail serves twice, as mail and as userName.
        const QMap<QString, QString> expected{
            {"id", QString::number(account.id)},
            {"firstName", text(account.firstName)},
            {"lastName", text(account.lastName)},
            {"phone", text(account.phone)},
            {"mail", text(account.email)},
            {"city", text(account.city)},
            {"stateAddr", text(account.state)},
            {"postalCode", text(account.zipCode)},
            {"nickName", QStringLiteral("tape_reader")},
            {"userName", text(account.email)},
            {"dateCreated", text(account.createdAt)},
            {"lastModified", QString()},
            {"notes", text(account.notes)},
            {"owner", text(account.owner)},
        };
        QCOMPARE(outcome.user, expected);
        QVERIFY(outcome.password.isEmpty());
        // The UserInfo goes once control is back in the event loop.
        QTRY_VERIFY(outcome.info.isNull());
    }

    // -- WebSocketAuth: one result per attempt ------------------------------

    void eachAttemptReportsOnceAndClosesNormally()
    {
        WebSocketAuth auth(server->url());
        OutcomeRecorder recorder(&auth, false);
        auth.authenticate(demoEmail(), QStringLiteral("wrong"), false, false);
        QVERIFY(waitForOutcomes(recorder, 1));
        // The same back end is used again after its first result, so one finished attempt must
        // leave nothing behind that blocks or repeats the next.
        auth.authenticate(demoEmail(), demoPassword(), false, false);
        QVERIFY(waitForOutcomes(recorder, 2));
        QTRY_COMPARE_WITH_TIMEOUT(server->closeCodes().size(), 2, 20000);
        // Both connections are closed by now; the extra time lets a surplus outcome show itself
        // before the count is checked.
        QTest::qWait(300);
        QCOMPARE(recorder.outcomes.size(), 2);
        QCOMPARE(recorder.outcomes.at(0).code, 1);
        QCOMPARE(recorder.outcomes.at(1).code, 0);
        // 1000 is the web-socket code for a normal closure. Two codes and two connections show
        // that each attempt opens and closes its own.
        QCOMPARE(server->closeCodes(), QList<int>({1000, 1000}));
        QCOMPARE(server->connectionCount(), 2);
    }

    void aNewAttemptEndsTheOpenOne()
    {
        server->setDelayMs(500);
        server->setFault(Fault::DelayedAnswer);
        WebSocketAuth auth(server->url());
        OutcomeRecorder recorder(&auth, false);
        auth.authenticate(demoEmail(), demoPassword(), false, false);
        // The first attempt must really be waiting for its answer at the server before the second
        // one starts.
        QTRY_COMPARE_WITH_TIMEOUT(server->queries().size(), 1, 20000);
        auth.authenticate(demoEmail(), demoPassword(), false, false);
        // No events have run since the call, so the first attempt's failure was reported from
        // inside the second authenticate.
        QCOMPARE(recorder.outcomes.size(), 1);
        QCOMPARE(recorder.outcomes.first().code, int(WebSocketAuth::connectionFailedCode));
        QVERIFY(waitForOutcomes(recorder, 2));
        QCOMPARE(recorder.outcomes.at(1).code, 0);
        // Longer than the 500 ms delay, so an answer meant for the abandoned attempt would have
        // come by now and been counted.
        QTest::qWait(800);
        QCOMPARE(recorder.outcomes.size(), 2);
    }

    void connectionFaults_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("refused connection") << "refused" << "Cannot reach the sign-in server";
        QTest::newRow("close without answer") << "close" << "closed the connection without an answer";
        QTest::newRow("no answer in time") << "delay" << "No answer from the sign-in server";
        QTest::newRow("untrusted certificate") << "untrusted" << "failed the TLS check";
        QTest::newRow("authority not trusted") << "distrust" << "failed the TLS check";
        // Has the same expected text as the close without an answer, because to the caller an
        // oversized answer ends in the same way.
        QTest::newRow("answer too large") << "large" << "closed the connection without an answer";
    }

    void connectionFaults()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        QUrl url = server->url();
        QTcpServer spare;
        if (kind == QLatin1String("refused")) {
            // Port 0 lets the system pick a free port. Closing the socket again leaves a port on
            // which nothing listens, so the connection is refused.
            QVERIFY(spare.listen(QHostAddress::LocalHost, 0));
            url.setPort(spare.serverPort());
            spare.close();
        } else if (kind == QLatin1String("close")) {
            server->setFault(Fault::CloseWithoutAnswer);
        } else if (kind == QLatin1String("delay")) {
            // Held back until the test lets it go, long after the deadline.
            server->setDelayMs(600000);
            server->setFault(Fault::DelayedAnswer);
        } else if (kind == QLatin1String("untrusted")) {
            server->setFault(Fault::UntrustedCertificate);
        } else if (kind == QLatin1String("distrust")) {
            trustAuthority(false);
        } else if (kind == QLatin1String("large")) {
            // Makes an error code of nines, 1000 characters longer than the largest answer
            // accepted, so this one field already puts the answer over the limit.
            server->setErrorCodeOverride(QString(int(WebSocketAuth::maxAnswerSize) + 1000, QLatin1Char('9')));
        }
        // A remembered token is not forgotten because the server could not
        // be asked.
        writeCookie(demoEmail(), QStringLiteral("kept"));

        WebSocketAuth auth(url);
        OutcomeRecorder recorder(&auth, false);
        // Asked for as a fresh attempt with remember set: the cookie is not used for the query,
        // yet it has to be there unchanged after the failure.
        auth.authenticate(demoEmail(), demoPassword(), true, true);
        if (kind == QLatin1String("delay")) {
            // The deadline is cut short only once the query is at the server:
            // on a loaded machine a short one could run out in the handshake,
            // and the row would be about a slow handshake instead.
            QTRY_COMPARE_WITH_TIMEOUT(server->queries().size(), 1, 20000);
            QCOMPARE(recorder.outcomes.size(), 0);
            auth.setAnswerTimeoutForTest(300);
        }
        QVERIFY(waitForOutcomes(recorder, 1));
        QCOMPARE(recorder.outcomes.first().code, int(WebSocketAuth::connectionFailedCode));
        QVERIFY2(recorder.outcomes.first().message.contains(expected), qPrintable(recorder.outcomes.first().message));
        QVERIFY(logContains(expected));
        // The server's answer after the deadline: still the one result.
        server->releaseDelayedAnswers();
        QTest::qWait(300);
        QCOMPARE(recorder.outcomes.size(), 1);
        // Compares the content and not just the presence of the file, so a rewritten or emptied
        // cookie would fail too.
        QCOMPARE(auth.readCookie(), qMakePair(demoEmail(), QStringLiteral("kept")));
        server->setFault(Fault::None);
    }

    void credentialsGoOnlyToSafeAddresses_data()
    {
        QTest::addColumn<QString>("url");
        // The %1 in these rows is filled with the peer's port, so that for the loopback row a
        // wrongly allowed connection would reach the peer and be counted.
        QTest::newRow("ws to another host") << QStringLiteral("ws://192.0.2.7:%1/");
        // The host name only begins like the loopback address. A comparison of the beginning alone
        // would let the credentials go to a foreign host.
        QTest::newRow("ws to a look-alike host") << QStringLiteral("ws://127.0.0.1.example.com:%1/");
        // The host is acceptable here and the scheme is not, so both have to be checked.
        QTest::newRow("https on loopback") << QStringLiteral("https://127.0.0.1:%1/");
        QTest::newRow("no address") << QString();
    }

    void credentialsGoOnlyToSafeAddresses()
    {
        QFETCH(QString, url);
        // The row without an address has no place for a port, and QString::arg would log a warning
        // about the missing marker.
        const QUrl address(url.contains(QLatin1String("%1")) ? url.arg(server->port()) : url);
        WebSocketAuth auth(address);
        OutcomeRecorder recorder(&auth, false);
        auth.authenticate(demoEmail(), QStringLiteral("hunter2"), false, false);
        // Reported from the event loop, never from inside authenticate.
        QCOMPARE(recorder.outcomes.size(), 0);
        QVERIFY(waitForOutcomes(recorder, 1));
        QCOMPARE(recorder.outcomes.first().code, int(WebSocketAuth::connectionFailedCode));
        QVERIFY(recorder.outcomes.first().message.contains(QLatin1String("not a secure address")));
        // Every text contains an empty string, so without an address there is no host worth
        // looking for.
        if (!url.isEmpty())
            QVERIFY(recorder.outcomes.first().message.contains(address.host()));
        QVERIFY(logContains(QStringLiteral("Sign-in refused")));
        QTest::qWait(200);
        QCOMPARE(recorder.outcomes.size(), 1);
        // The refusal happens before any connection is opened; the wait above gives a late one
        // time to show up in the count.
        QCOMPARE(server->connectionCount(), 0);
    }

    void wsOnLoopbackIsTried()
    {
        // Plain ws to this machine may carry credentials: a connection is
        // made (and fails here, the server speaking TLS).
        QUrl url = server->url();
        url.setScheme(QStringLiteral("ws"));
        WebSocketAuth auth(url);
        // Plain ws and TLS do not understand each other, and neither end need close at once, so
        // the wait is limited to 3 seconds.
        auth.setAnswerTimeoutForTest(3000);
        OutcomeRecorder recorder(&auth, false);
        auth.authenticate(demoEmail(), demoPassword(), false, false);
        QVERIFY(waitForOutcomes(recorder, 1));
        QCOMPARE(recorder.outcomes.first().code, int(WebSocketAuth::connectionFailedCode));
        // The code is the same as for a refused address; only the message shows that this attempt
        // got past the address check.
        QVERIFY(!recorder.outcomes.first().message.contains(QLatin1String("not a secure address")));
    }
};

// There is no view in these tests, so they run without a GUI application and need no display.
QTEST_GUILESS_MAIN(TestSignInBackends)
#include "tst_signinbackends.moc"
