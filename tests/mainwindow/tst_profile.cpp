/*
 * Exercises the Profile singleton against a local account server that can be told to fail, stall
 * or refuse, checking requests, stored fields, picture files and message boxes. The first step
 * signs in once through SignInWidget, and the tests after it share that session and that one
 * Profile object. Before each test the fixture is reset, so box and request counts start afresh
 * while the profile keeps its values. Tests that need known fields therefore call load() first.
 * Order matters: the failed-read test has to come before a successful read.
 */
#include "accountfixture.h"
#include "../common/fakepasswordstore.h"

#include <passwordstore.h>
#include <profile.h>
#include <signinwidget.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

using Fault = AccountServer::Fault;

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name. Moving a test can change the profile state it
// starts from.
class TestProfile : public QObject
{
    Q_OBJECT

private:
    AccountFixture fixture;
    Profile *profile = nullptr;
    // Upper bound in milliseconds for one awaited outcome. The waits that use it end as soon as
    // the outcome arrives, so a large value costs time only when something fails.
    static constexpr int replyTimeout = 20000;

    QImage serverAvatar() const
    {
        // The bytes are held in a local string while the array is built from them. The length is
        // passed because PNG data contains zero bytes, at which a plain C string would end.
        const std::string png = fixture.server.avatarPng();
        return QImage::fromData(QByteArray(png.data(), int(png.size())), "PNG");
    }

    static QImage defaultPicture()
    {
        return QImage(Profile::default_profile_picture_path);
    }

    // Both sides are converted to one format because QImage equality also looks at the format, and
    // a PNG read from disk may differ from a pixmap turned back into an image. A null first image
    // yields false, so two pictures that both failed to load do not count as equal.
    static bool sameImage(const QImage &a, const QImage &b)
    {
        return !a.isNull() && a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
    }

    // Reads the profile and waits for the outcome (and the picture, when the
    // profile names one).
    bool load(bool expectPicture = false)
    {
        // Both spies exist before the read starts, so a signal sent early is still recorded.
        // Returns false on a timeout as well as on a reported failure, since a test macro cannot
        // leave a function that returns a value.
        QSignalSpy finished(profile, &Profile::loadFinished);
        QSignalSpy picture(profile, &Profile::profilePicturePathChanged);
        profile->loadProfile(profile->getEmail());
        if (!finished.wait(replyTimeout))
            return false;
        // The picture may have arrived while the line above was waiting for loadFinished. Waiting
        // again for a signal already recorded would run into the timeout, hence the look at the
        // spy first.
        if (expectPicture && picture.isEmpty() && !picture.wait(replyTimeout))
            return false;
        return finished.first().first().toBool();
    }

    // Accepting the terms is a PUT to the same path, with tos_agreement as its first field. A
    // profile save is told apart by its form starting with first_name, so a change in field order
    // there would make this return nothing.
    std::vector<AccountServer::RecordedRequest> profileUpdates() const
    {
        std::vector<AccountServer::RecordedRequest> updates;
        for (const auto &request : fixture.server.requestsTo("PUT", AccountApi::usersPath)) {
            if (!request.form.empty() && request.form.front().first == "first_name")
                updates.push_back(request);
        }
        return updates;
    }

    int boxesTitled(const QString &title) const
    {
        int count = 0;
        for (const RecordedBox &box : fixture.presenter->boxes)
            count += box.title == title;
        return count;
    }

    // Searches from the newest box backwards and gives null when no title matches, also for an
    // empty list. The pointer leads into the presenter's own list, so use it before more boxes can
    // be added.
    const RecordedBox *lastBox(const QString &title) const
    {
        for (int i = fixture.presenter->boxes.size() - 1; i >= 0; --i) {
            if (fixture.presenter->boxes.at(i).title == title)
                return &fixture.presenter->boxes.at(i);
        }
        return nullptr;
    }

    // Waits until the server has seen `count` requests to method and path.
    bool waitForRequests(const char *method, const char *path, size_t count)
    {
        QElapsedTimer clock;
        clock.start();
        // Succeeds on at least `count` requests, not exactly that many; callers that need an exact
        // number compare the list themselves.
        while (fixture.server.requestsTo(method, path).size() < count) {
            if (clock.elapsed() > replyTimeout)
                return false;
            // qWait keeps the event loop turning, so replies and uploads in this thread can move
            // on between two looks at the server.
            QTest::qWait(20);
        }
        return true;
    }

    // Needs read and write for the owner and neither for group and others. Mode 0600 passes, while
    // 0644 fails on the group's read bit. Execute bits are not looked at.
    static bool ownerOnly(const QString &path)
    {
        const QFile::Permissions permissions = QFileInfo(path).permissions();
        return (permissions & QFile::ReadOwner) && (permissions & QFile::WriteOwner)
            && !(permissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
    }

private slots:
    void initTestCase()
    {
        // The default picture is found relative to the executable's folder.
        QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
        // Later comparisons use this image as the expected one, so a wrong working folder should
        // show up here and not as a puzzling mismatch further on.
        QVERIFY(!defaultPicture().isNull());
        QVERIFY(fixture.start());

        // Before sign-in the profile is a placeholder with the default picture.
        profile = Profile::instance();
        // The same placeholder text stands in for the name, the id and the picture's file name
        // until an account is known.
        QCOMPARE(profile->getProfileUsername(), QStringLiteral("Not loaded"));
        QCOMPARE(profile->getFirstName(), QStringLiteral("Not loaded"));
        QCOMPARE(profile->getUserID(), QStringLiteral("Not loaded"));
        QVERIFY(profile->getProfilePicturePath().endsWith(QStringLiteral("/Not loaded.png")));
        QVERIFY(sameImage(QImage(profile->getProfilePicturePath()), defaultPicture()));
        // The user's copy of the default picture is theirs alone too.
        QVERIFY(ownerOnly(profile->getProfilePicturePath()));
        // The picture held in memory is 178 by 178 whatever the source's size; choosingAPicture
        // checks the same for a 50 by 30 image.
        QCOMPARE(profile->getProfilePicture().size(), QSize(178, 178));
        QVERIFY(!profile->isProfileLoaded());

        SignInWidget form;
        form.setMailStr(QString::fromLatin1(AccountServer::demoEmail));
        form.setRealPasswordString(QString::fromLatin1(AccountServer::demoPassword));
        form.requestSignIn();
        // Sign-in finishes through the event loop, so the state is polled. The form goes away at
        // the end of this function, but the profile keeps the session that the later requests
        // send.
        QTRY_COMPARE_WITH_TIMEOUT(form.authState(), SignInWidget::SignedIn, replyTimeout);
        // Signing in alone replaces the placeholder user name; the first name stays "Not loaded"
        // until a profile is read, which the failed-read test relies on.
        QCOMPARE(profile->getProfileUsername(), QStringLiteral("demo_quorvane_test"));
    }

    void init()
    {
        // Runs before each data row too, not just before each test function, so one row's boxes
        // and requests do not count in the next.
        fixture.reset();
    }

    // Must run before any successful read: a failed read leaves no profile
    // that could be saved over the server's.
    void failedReadIsNeverSavedBack_data()
    {
        // The fault is carried as an int and cast back in the test, which spares registering the
        // enum as a meta type for the data table.
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("reply");
        QTest::newRow("error status") << int(Fault::ErrorStatus) << QString();
        QTest::newRow("not json") << int(Fault::UnparsableBody) << QString();
        QTest::newRow("refused connection") << int(Fault::RefusedConnection) << QString();
        // In the rows without a fault the request itself succeeds and the body is valid JSON, yet
        // it holds no usable profile. They cover the checks on content, where the rows above cover
        // transport, status and parsing.
        QTest::newRow("json array") << int(Fault::None) << QStringLiteral("[1,2]");
        QTest::newRow("success false") << int(Fault::None)
                                       << QStringLiteral(R"({"success":false,"message":"Try later"})");
        QTest::newRow("empty object") << int(Fault::None) << QStringLiteral("{}");
        QTest::newRow("success without a profile") << int(Fault::None) << QStringLiteral(R"({"success":true})");
        // A name without an id must be refused as a whole: "Ann" may not show up as the first name
        // afterwards.
        QTest::newRow("fields without an id") << int(Fault::None) << QStringLiteral(R"({"firstName":"Ann"})");
        // The server takes the request and stalls past the inactivity bound.
        QTest::newRow("no answer") << int(Fault::DelayedReply) << QString();
    }

    void failedReadIsNeverSavedBack()
    {
        QFETCH(int, fault);
        QFETCH(QString, reply);
        fixture.server.setFault(Fault(fault));
        // An empty reply column means the server's ordinary answer is left in place and the fault
        // alone causes the failure.
        if (!reply.isEmpty())
            fixture.server.setProfileReply(reply.toStdString());
        if (Fault(fault) == Fault::DelayedReply) {
            // The answer would come after 4000 ms but the client gives up after 500 ms, so the
            // timeout is what ends this row.
            fixture.server.setDelayMs(4000);
            AccountApi::setTransferTimeout(500);
        }

        // One outcome, and a failed one: start-up goes on from it.
        QSignalSpy finished(profile, &Profile::loadFinished);
        profile->loadProfile(profile->getEmail());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, replyTimeout);
        QCOMPARE(finished.first().first().toBool(), false);
        // The short bound and the fault are taken back before the save below. Otherwise an update
        // wrongly sent could fail for those reasons and blur the result.
        AccountApi::setTransferTimeout(0);
        fixture.server.setFault(Fault::None);
        // Leaves time for a second loadFinished to show up; one failure must not be reported
        // twice.
        QTest::qWait(200);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(profile->getFirstName(), QStringLiteral("Not loaded"));
        QCOMPARE(profile->getUserID(), QStringLiteral("Not loaded"));
        const RecordedBox *box = lastBox(QStringLiteral("Load profile"));
        QVERIFY(box);
        QCOMPARE(box->text, QStringLiteral("Error occured while loading your profile data."));

        // Saving now would overwrite the server's data with placeholders. The request must stop
        // before the network: no profile PUT, no avatar upload, and one box that tells the user.
        profile->updateProfileRequest();
        QTest::qWait(300);
        QVERIFY(profileUpdates().empty());
        QVERIFY(fixture.server.requestsTo("POST", AccountApi::avatarUploadPath).empty());
        QCOMPARE(boxesTitled(QStringLiteral("Profile update")), 1);
    }

    void profileReadFillsTheFields()
    {
        QStringList order;
        // Builds one small recorder per signal. The list is captured by reference so that all four
        // write to the same sequence; the name is a pointer to a string literal and can be copied
        // freely.
        auto note = [&order](const char *name) { return [&order, name] { order << QLatin1String(name); }; };
        QList<QMetaObject::Connection> connections{
            connect(profile, &Profile::usernameChanged, this, note("username")),
            connect(profile, &Profile::firstNameChanged, this, note("first")),
            connect(profile, &Profile::lastNameChanged, this, note("last")),
            connect(profile, &Profile::nicknameChanged, this, note("nickname")),
        };
        QSignalSpy tos(profile, &Profile::tosAcceptanceChanged);

        QVERIFY(load(true));
        // The recorders refer to a local list while the profile and the test object outlive this
        // function, so they are cut off before the list goes away.
        for (const auto &connection : connections)
            disconnect(connection);

        // The full sequence is compared, so a missing, extra or reordered signal fails. The user
        // name is announced twice, before and after the first name.
        QCOMPARE(order, (QStringList{"username", "first", "username", "last", "nickname"}));
        QCOMPARE(profile->getFirstName(), QStringLiteral("Dana"));
        QCOMPARE(profile->getLastName(), QStringLiteral("Whitfield"));
        QCOMPARE(profile->getFullName(), QStringLiteral("Dana Whitfield"));
        QCOMPARE(profile->getOccupation(), QStringLiteral("Equity trader"));
        QCOMPARE(profile->getCompany(), QStringLiteral("Harbor Street Capital"));
        QCOMPARE(profile->getCountry(), QStringLiteral("United States"));
        QCOMPARE(profile->getState(), QStringLiteral("New York"));
        QCOMPARE(profile->getCity(), QStringLiteral("New York"));
        QCOMPARE(profile->getUserID(), QStringLiteral("17"));
        QCOMPARE(profile->getNickname(), QStringLiteral("User_17"));
        QCOMPARE(profile->areTosAccepted(), false);
        // The terms were unaccepted before and after the read, so there is no change to announce.
        QCOMPARE(tos.count(), 0);
        QVERIFY(profile->isProfileLoaded());
        // The read leaves the session alone.
        QCOMPARE(profile->getEmail(), QString::fromLatin1(AccountServer::demoEmail));
        QCOMPARE(profile->getPassword(), QString::fromLatin1(AccountServer::demoPassword));

        const auto reads = fixture.server.requestsTo("GET", AccountApi::profilePath);
        QCOMPARE(reads.size(), size_t(1));
        // The session travels in three headers, and each has to match what the profile holds now.
        QCOMPARE(AccountFixture::header(reads.front(), "access-token"), profile->accessToken());
        QCOMPARE(AccountFixture::header(reads.front(), "client"), profile->clientId());
        QCOMPARE(AccountFixture::header(reads.front(), "uid"), profile->uid());

        // The avatar is fetched without the session headers and kept as the
        // prefix's PNG.
        const auto downloads = fixture.server.requestsTo("GET", AccountServer::avatarPath);
        QCOMPARE(downloads.size(), size_t(1));
        QVERIFY(AccountFixture::header(downloads.front(), "access-token").isEmpty());
        QVERIFY(profile->getProfilePicturePath().endsWith(QStringLiteral("/demo_quorvane_test.png")));
        QVERIFY(sameImage(QImage(profile->getProfilePicturePath(), "PNG"), serverAvatar()));
        QVERIFY(sameImage(profile->getProfilePicture().toImage(), serverAvatar()));
    }

    void profileWithoutNickname()
    {
        // The bytes are read in a lambda called on the spot, so the file is closed again before
        // the next read of the profile may touch it. A failed open gives an empty array, which the
        // check below catches.
        const QByteArray before = [this] {
            QFile file(profile->getProfilePicturePath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QVERIFY(!before.isEmpty());
        // The reply leaves out the last name and sets the nickname to null. The last name must
        // become empty instead of keeping an earlier value, and the nickname is made from the id:
        // 5 gives "User_5".
        fixture.server.setProfileReply(std::string(R"({"id":5,"firstName":"Ann","nickname":null,"avatar":null})"));
        QSignalSpy picture(profile, &Profile::profilePicturePathChanged);
        QVERIFY(load());
        QCOMPARE(profile->getUserID(), QStringLiteral("5"));
        QCOMPARE(profile->getNickname(), QStringLiteral("User_5"));
        QCOMPARE(profile->getLastName(), QString());
        // The path is announced even though nothing is downloaded, and this has happened by the
        // time loadFinished arrives, as load() was not asked to wait for a picture.
        QCOMPARE(picture.count(), 1);
        // A null avatar keeps the picture already saved for this user.
        QFile file(profile->getProfilePicturePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        file.close();

        // Without a saved picture the default one is copied under the prefix.
        QVERIFY(QFile::remove(profile->getProfilePicturePath()));
        QVERIFY(load());
        QVERIFY(sameImage(QImage(profile->getProfilePicturePath()), defaultPicture()));
        QCOMPARE(profile->getProfilePicture().size(), QSize(178, 178));

        fixture.server.setProfileReply(std::string(R"({"id":21,"nickname":"Quant","avatar":null})"));
        QVERIFY(load());
        QCOMPARE(profile->getNickname(), QStringLiteral("Quant"));
        // Clearing a nickname by hand falls back to the bare id, "21", unlike a null nickname in a
        // reply, which would give "User_21".
        profile->setNickname(QString());
        QCOMPARE(profile->getNickname(), QStringLiteral("21"));
    }

    void avatarOnlyFromTheAccountServer()
    {
        // An avatar text that would move the address to another host (here
        // one that leads back to the peer, so a fetch would show up).
        auto account = AccountServer::demoAccount();
        // In a URL, text before an "@" in the host part is user information. Joined directly to a
        // server address, this value would turn the real host into a user name and make localhost
        // the host that is contacted.
        account.avatar = "@localhost:" + std::to_string(fixture.server.port()) + AccountServer::avatarPath;
        fixture.server.setAccount(account);
        QSignalSpy picture(profile, &Profile::profilePicturePathChanged);
        QVERIFY(load());
        // Nothing signals that a download was not started, so the test allows half a second for
        // one to reach the server before checking that none did.
        QTest::qWait(500);
        QCOMPARE(picture.count(), 0);
        QVERIFY(fixture.server.requestsTo("GET", AccountServer::avatarPath).empty());
    }

    void bodiesInPiecesAreReadWhole()
    {
        fixture.server.setFault(Fault::BodyInPieces);
        // Removes the picture saved earlier, so the comparison below can succeed only with a file
        // written from this reply.
        QVERIFY(QFile::remove(profile->getProfilePicturePath()));
        QVERIFY(load(true));
        QCOMPARE(profile->getFirstName(), QStringLiteral("Dana"));
        QCOMPARE(profile->getNickname(), QStringLiteral("User_17"));
        QVERIFY(sameImage(QImage(profile->getProfilePicturePath(), "PNG"), serverAvatar()));
    }

    void updateFollowsTheNicknameRule_data()
    {
        QTest::addColumn<QString>("nickname");
        // `sent` tells whether the update reaches the server, `announced` how many times
        // newNickname is emitted. An unchanged "User_17" is sent but not announced, while the
        // reserved prefix is refused in either case of letters.
        QTest::addColumn<bool>("sent");
        QTest::addColumn<int>("announced");
        QTest::newRow("server-made kept") << QStringLiteral("User_17") << true << 0;
        QTest::newRow("reserved prefix") << QStringLiteral("user_bob") << false << 0;
        QTest::newRow("reserved prefix, capitals") << QStringLiteral("USER_x") << false << 0;
        QTest::newRow("new nickname") << QStringLiteral("TraderJoe") << true << 1;
    }

    void updateFollowsTheNicknameRule()
    {
        QFETCH(QString, nickname);
        QFETCH(bool, sent);
        QFETCH(int, announced);
        QVERIFY(load(true));
        // Drops the requests made by the read, so the refused rows can demand that the server saw
        // nothing at all.
        fixture.server.clearRequests();
        // The space, "&" and "+" have special meaning in form data. Unless they are encoded, the
        // city would be cut at "&" or get a space in place of the plus.
        profile->setCity(QStringLiteral("Jersey City & Co+"));
        profile->setNickname(nickname);
        // Created after the setter call, so it counts what the update itself announces.
        QSignalSpy newNickname(profile, &Profile::newNickname);

        profile->updateProfileRequest();
        if (!sent) {
            const RecordedBox *box = lastBox(QStringLiteral("Invalid nickname"));
            QVERIFY(box);
            QCOMPARE(box->text, QStringLiteral("The nickname you typed does not comply with the nickname writing "
                                               "rules.\nA nickname should not start with \"User_\""));
            // A refused nickname is put back to the one that was read, so the invalid text does
            // not linger in the profile.
            QCOMPARE(profile->getNickname(), QStringLiteral("User_17"));
            QTest::qWait(300);
            QVERIFY(fixture.server.requests().empty());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(lastBox(QStringLiteral("Profile update")), replyTimeout);
        const RecordedBox *box = lastBox(QStringLiteral("Profile update"));
        QCOMPARE(box->text, QStringLiteral("Your profile has been successfully updated."));
        QCOMPARE(box->modality, Qt::ApplicationModal);
        // The box blocks the application's windows but not the calling code, so the reply handler
        // can go on.
        QVERIFY(!box->blocking);
        QCOMPARE(newNickname.count(), announced);
        if (announced)
            QCOMPARE(newNickname.first().first().toString(), nickname);

        const auto updates = profileUpdates();
        QCOMPARE(updates.size(), size_t(1));
        // The order counts as well as the values. The Twitter name was not edited here; it must
        // come back as the server gave it, or saving would wipe it.
        const std::vector<std::pair<std::string, std::string>> expected{
            {"first_name", "Dana"},         {"last_name", "Whitfield"},
            {"occupation", "Equity trader"}, {"company", "Harbor Street Capital"},
            {"country", "United States"},    {"state", "New York"},
            {"city", "Jersey City & Co+"},  {"twitter_screenname", AccountServer::demoAccount().twitterScreenName},
            {"nickname", nickname.toStdString()}};
        // Compares the decoded pairs, so this also proves that the special characters in the city
        // survived the trip.
        QVERIFY(updates.front().form == expected);
        QCOMPARE(AccountFixture::header(updates.front(), "access-token"), profile->accessToken());

        // Every update uploads the current picture too.
        QVERIFY(waitForRequests("POST", AccountApi::avatarUploadPath, 1));
        const auto upload = fixture.server.requestsTo("POST", AccountApi::avatarUploadPath).front();
        // The file name in the upload is the full local path of the saved picture, not just its
        // last part.
        QCOMPARE(QString::fromStdString(upload.uploadFileName), profile->getProfilePicturePath());
        QCOMPARE(upload.uploadContentType, std::string("image/png"));
        QVERIFY(AccountFixture::header(upload, "content-type")
                    .startsWith(QStringLiteral("multipart/form-data; boundary=WebKitFormBoundaryE19zNvXGzXaLvS5C")));
        QVERIFY(sameImage(serverAvatar(), profile->getProfilePicture().toImage()));
    }

    // The nickname read from the server is already "TraderJoe" and is saved unchanged. The update
    // succeeds, but newNickname stays silent because it marks a change from the nickname that was
    // read.
    void acceptedNicknameIsAnnouncedOnce()
    {
        auto account = AccountServer::demoAccount();
        account.nickname = "TraderJoe";
        fixture.server.setAccount(account);
        QVERIFY(load(true));
        QSignalSpy newNickname(profile, &Profile::newNickname);
        profile->updateProfileRequest();
        QTRY_VERIFY_WITH_TIMEOUT(lastBox(QStringLiteral("Profile update")), replyTimeout);
        QCOMPARE(lastBox(QStringLiteral("Profile update"))->text,
                 QStringLiteral("Your profile has been successfully updated."));
        QCOMPARE(newNickname.count(), 0);
        // The upload is a request of its own and may still be under way when the profile box
        // appears. Waiting for it keeps it from landing among the next test's requests.
        QVERIFY(waitForRequests("POST", AccountApi::avatarUploadPath, 1));
    }

    void serverRefusalOfTheNicknameRevertsIt()
    {
        QVERIFY(load(true));
        fixture.server.setTakenNicknames({"Taken"});
        profile->setNickname(QStringLiteral("Taken"));
        profile->updateProfileRequest();
        QTRY_VERIFY_WITH_TIMEOUT(lastBox(QStringLiteral("Profile update")), replyTimeout);
        QCOMPARE(lastBox(QStringLiteral("Profile update"))->text,
                 QStringLiteral("Error occured while updating your profile. Error Nickname has already been taken"));
        // When the server says the name is taken, the typed one is dropped for the last one read.
        // The picture upload below takes place even though the profile itself was refused.
        QCOMPARE(profile->getNickname(), QStringLiteral("User_17"));
        QVERIFY(waitForRequests("POST", AccountApi::avatarUploadPath, 1));
    }

    void otherRefusalKeepsTheTypedNickname()
    {
        QVERIFY(load(true));
        // The refusal concerns another field, so the typed nickname is kept and the user need not
        // type it again. Together with the test above, this shows that the revert depends on the
        // server's reason.
        fixture.server.failNext("PUT", AccountApi::usersPath, 422, "Company is too long");
        profile->setNickname(QStringLiteral("Fresh"));
        profile->updateProfileRequest();
        QTRY_VERIFY_WITH_TIMEOUT(lastBox(QStringLiteral("Profile update")), replyTimeout);
        QCOMPARE(lastBox(QStringLiteral("Profile update"))->text,
                 QStringLiteral("Error occured while updating your profile. Error Company is too long"));
        QCOMPARE(profile->getNickname(), QStringLiteral("Fresh"));
        QVERIFY(waitForRequests("POST", AccountApi::avatarUploadPath, 1));
    }

    void updateNetworkErrors()
    {
        QVERIFY(load(true));
        fixture.server.setFault(Fault::ErrorStatus);
        profile->updateProfileRequest();
        // One update sends two requests, and each reports its own failure. Both boxes are awaited
        // together because either answer may come first. With a bare error status the texts carry
        // no reason from the server.
        QTRY_VERIFY_WITH_TIMEOUT(lastBox(QStringLiteral("Profile update")) && lastBox(QStringLiteral("Picture update")),
                                 replyTimeout);
        QCOMPARE(lastBox(QStringLiteral("Profile update"))->text,
                 QStringLiteral("Error occured while updating your profile data."));
        QCOMPARE(lastBox(QStringLiteral("Picture update"))->text,
                 QStringLiteral("Error occured while updating your profile picture."));
    }

    // The network-error rows of the requests after sign-in that no other
    // test reaches: each logs its prefix and shows its box.
    void networkErrorsOfTheOtherRequests_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("logPrefix");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("password change") << "password" << "Update profile Error " << "Change password"
                                         << "Error occured while updating your password.";
        QTest::newRow("terms acceptance") << "terms" << "Accept TOS error: " << "Terms Of Service"
                                          << "Error occured while updating your TOS.";
        QTest::newRow("picture download") << "picture" << "Load profile picture Error " << "Profile picture load"
                                          << "Error occured while loading your profile picture.";
    }

    void networkErrorsOfTheOtherRequests()
    {
        QFETCH(QString, request);
        QFETCH(QString, logPrefix);
        QFETCH(QString, title);
        QFETCH(QString, text);
        LogCapture log;
        // The captured lines are reached through a static call, so they are emptied first; a
        // matching prefix left by an earlier row would otherwise pass the check below.
        LogCapture::lines().clear();
        const QString passwordBefore = profile->getPassword();
        if (request == QLatin1String("picture")) {
            // The profile reads; its picture is not there.
            auto account = AccountServer::demoAccount();
            // No fault is set for this row because the profile read has to succeed. Only the
            // picture's path leads to nothing, so the download alone fails.
            account.avatar = "/avatars/99.png";
            fixture.server.setAccount(account);
            QVERIFY(load());
        } else {
            fixture.server.setFault(Fault::ErrorStatus);
            // The correct old password is passed, since a wrong one is turned down locally and the
            // request under test would not be sent.
            if (request == QLatin1String("password"))
                profile->changePassword(profile->getPassword(), QStringLiteral("another2"));
            else
                profile->acceptTos();
        }
        QTRY_VERIFY_WITH_TIMEOUT(lastBox(title), replyTimeout);
        QCOMPARE(lastBox(title)->text, text);
        QVERIFY2(LogCapture::contains(logPrefix), qPrintable(LogCapture::lines().join(QLatin1Char('\n'))));
        // Nothing was changed by the failure.
        QCOMPARE(profile->getPassword(), passwordBefore);
    }

    // Through sign-in, profile read and password change, neither the
    // password nor its replacement reaches a log line or a property a view
    // can read.
    void passwordsNeverLoggedOrShown()
    {
        LogCapture log;
        LogCapture::lines().clear();
        const QString password = profile->getPassword();
        const QString replacement = QStringLiteral("Fresh+pass 7");
        // Every string contains the empty string, so an empty password would make each check below
        // report a leak.
        QVERIFY(!password.isEmpty());
        auto secrets = [&] {
            QStringList all;
            // Each secret is sought in clear and percent-encoded form, because a logged request
            // body would hold the latter: "Fresh+pass 7" becomes "Fresh%2Bpass%207".
            for (const QString &secret : {password, replacement})
                all << secret << QString::fromLatin1(QUrl::toPercentEncoding(secret));
            return all;
        };
        // Walks all properties known to the meta object, inherited ones included, and returns the
        // name of the first that holds a secret. Comparing the result with an empty string makes a
        // failure print that name. Values that cannot become a string read as empty.
        auto leaksIn = [&](const QObject *object) -> QString {
            const QMetaObject *meta = object->metaObject();
            for (int i = 0; i < meta->propertyCount(); ++i) {
                const QString value = meta->property(i).read(object).toString();
                for (const QString &secret : secrets()) {
                    if (value.contains(secret))
                        return QString::fromLatin1(meta->property(i).name());
                }
            }
            return QString();
        };

        SignInWidget form;
        form.setMailStr(QString::fromLatin1(AccountServer::demoEmail));
        // As start-up leaves it: the stand-in shown, the clear text to post.
        form.setFakePasswordString(SignInWidget::rememberedPasswordPlaceholder());
        form.setRealPasswordString(password);
        form.requestSignIn();
        QTRY_COMPARE_WITH_TIMEOUT(form.authState(), SignInWidget::SignedIn, replyTimeout);
        QCOMPARE(leaksIn(&form), QString());
        QCOMPARE(leaksIn(profile), QString());

        QVERIFY(load(true));
        QCOMPARE(leaksIn(profile), QString());

        profile->changePassword(password, replacement);
        QTRY_VERIFY_WITH_TIMEOUT(lastBox(QStringLiteral("Change password")), replyTimeout);
        QCOMPARE(lastBox(QStringLiteral("Change password"))->text,
                 QStringLiteral("Your password has been successfully updated."));
        QCOMPARE(leaksIn(profile), QString());
        // And back, so the account is as the other tests expect it.
        profile->changePassword(replacement, password);
        // Waits for the password itself and not for the box, because the box from the first change
        // is still in the list and would end the wait at once.
        QTRY_COMPARE_WITH_TIMEOUT(profile->getPassword(), password, replyTimeout);

        // Without captured lines the loop below would check nothing and still pass.
        QVERIFY(!LogCapture::lines().isEmpty());
        for (const QString &line : LogCapture::lines()) {
            for (const QString &secret : secrets())
                QVERIFY2(!line.contains(secret), qPrintable(line));
        }
        for (const RecordedBox &box : fixture.presenter->boxes) {
            for (const QString &secret : secrets())
                QVERIFY2(!box.text.contains(secret), qPrintable(box.text));
        }
    }

    void passwordChangeChecksTheOldPassword()
    {
        // The old password is compared locally, so the box is there as soon as the call returns.
        // The wait further down is to show that no request follows.
        profile->changePassword(QStringLiteral("not it"), QStringLiteral("whatever1"));
        const RecordedBox *box = lastBox(QStringLiteral("Change password"));
        QVERIFY(box);
        QCOMPARE(box->text, QStringLiteral("The old password you typed do not match.\n Please type the correct old "
                                           "password in old password field and try again."));
        QTest::qWait(300);
        QVERIFY(fixture.server.requests().empty());
    }

    void passwordChangeSendsTheNewPasswordUntrimmed()
    {
        // Plants a value under the older settings key, so the test can see that a password change
        // clears this place as well.
        Settings(Utilities::getMainSettingsFilePath()).setValue(QStringLiteral("password"), QStringLiteral("enciphered"));
        FakePasswordStore *store = FakePasswordStore::install();
        store->entries.insert(PasswordStore::entryName(), profile->getPassword());
        // A second entry under another name shows that the removal is limited to this save
        // folder's own entry.
        store->entries.insert(QStringLiteral("another save folder"), QStringLiteral("kept"));
        const QString newPassword = QStringLiteral(" new+Pass 9 ");
        // Spaces around the old password are ignored in the check, while those in the new one
        // belong to it and must reach the server unchanged.
        const QString oldPassword = QStringLiteral("  %1 ").arg(profile->getPassword());
        profile->changePassword(oldPassword, newPassword);
        QTRY_VERIFY_WITH_TIMEOUT(lastBox(QStringLiteral("Change password")), replyTimeout);
        QCOMPARE(lastBox(QStringLiteral("Change password"))->text,
                 QStringLiteral("Your password has been successfully updated."));

        const auto changes = fixture.server.requestsTo("PUT", AccountApi::changePasswordPath);
        QCOMPARE(changes.size(), size_t(1));
        // The form carries the new password and nothing else; the old one is not sent.
        QCOMPARE(changes.front().form.size(), size_t(1));
        QCOMPARE(changes.front().form[0].first, std::string("password"));
        QCOMPARE(QString::fromStdString(changes.front().form[0].second), newPassword);
        QCOMPARE(QString::fromStdString(fixture.server.account().password), newPassword);
        // The remembered password no longer works and is dropped, from the
        // store as well as from where an earlier version kept it.
        QCOMPARE(Settings(Utilities::getMainSettingsFilePath()).value(QStringLiteral("password"), QStringLiteral("x")),
                 QVariant(QString()));
        // The removal from the store is polled, as it need not be finished when the box appears.
        QTRY_VERIFY(!store->entries.contains(PasswordStore::entryName()));
        QCOMPARE(store->entries.value(QStringLiteral("another save folder")), QStringLiteral("kept"));
        QCOMPARE(profile->getPassword(), newPassword);
        PasswordStore::install(nullptr);
    }

    void passwordChangeRefused()
    {
        FakePasswordStore *store = FakePasswordStore::install();
        store->entries.insert(PasswordStore::entryName(), profile->getPassword());
        fixture.server.failNext("PUT", AccountApi::changePasswordPath, 422, "Password was used before");
        // The current password is asked of the profile instead of using the demo constant, because
        // the test before this one changes it.
        profile->changePassword(profile->getPassword(), QStringLiteral("another1"));
        QTRY_VERIFY_WITH_TIMEOUT(lastBox(QStringLiteral("Change password")), replyTimeout);
        QCOMPARE(lastBox(QStringLiteral("Change password"))->text,
                 QStringLiteral("Error occured while updating your password. Error: Password was used before"));
        QVERIFY(profile->getPassword() != QStringLiteral("another1"));
        // Still the password: still remembered.
        QTest::qWait(100);
        QVERIFY(store->entries.contains(PasswordStore::entryName()));
        PasswordStore::install(nullptr);
    }

    void termsAcceptance()
    {
        // Starts from a known unaccepted state, set before the spy exists, so the single change
        // counted below is the one made by acceptTos().
        profile->setTosAccepted(false);
        QSignalSpy changed(profile, &Profile::tosAcceptanceChanged);
        profile->acceptTos();
        // Accepted at once, before the server answers.
        QCOMPARE(profile->areTosAccepted(), true);
        QCOMPARE(changed.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.server.account().tosAccepted, replyTimeout);
        const auto puts = fixture.server.requestsTo("PUT", AccountApi::usersPath);
        QCOMPARE(puts.size(), size_t(1));
        // The request carries this one pair and no profile fields, so accepting the terms cannot
        // overwrite other data.
        QVERIFY(puts.front().form == (std::vector<std::pair<std::string, std::string>>{{"tos_agreement", "true"}}));
        QTest::qWait(200);
        // Success is silent here, unlike a profile update, which confirms with a box.
        QCOMPARE(boxesTitled(QStringLiteral("Terms Of Service")), 0);
    }

    void termsAcceptanceRefused()
    {
        profile->setTosAccepted(false);
        fixture.server.failNext("PUT", AccountApi::usersPath, 422, "Terms could not be stored");
        profile->acceptTos();
        QTRY_VERIFY_WITH_TIMEOUT(lastBox(QStringLiteral("Terms Of Service")), replyTimeout);
        QCOMPARE(lastBox(QStringLiteral("Terms Of Service"))->text,
                 QStringLiteral("Error occured while updating your TOS. Error: Terms could not be stored"));
        // The refusal is shown to the user, but the acceptance set at the start of acceptTos() is
        // not taken back.
        QCOMPARE(profile->areTosAccepted(), true);
    }

    void choosingAPicture()
    {
        QTemporaryDir dir;
        const QString chosen = dir.filePath(QStringLiteral("me.png"));
        QImage image(50, 30, QImage::Format_ARGB32);
        image.fill(QColor(200, 40, 40));
        QVERIFY(image.save(chosen, "PNG"));
        const QString notAnImage = dir.filePath(QStringLiteral("notes.png"));
        {
            // The inner block closes the file, which writes out its contents before the profile
            // tries to read it as a picture.
            QFile file(notAnImage);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a picture");
        }
        const QImage before = profile->getProfilePicture().toImage();
        QSignalSpy changed(profile, &Profile::profilePicturePathChanged);

        profile->setProfilePicturePath(chosen); // a plain path is not a file URL
        // This file exists but does not decode, and the next one does not exist. Both must leave
        // the picture, the path and the signal count alone.
        profile->setProfilePicturePath(QUrl::fromLocalFile(notAnImage).toString());
        profile->setProfilePicturePath(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.png"))).toString());
        QCOMPARE(changed.count(), 0);
        QVERIFY(sameImage(profile->getProfilePicture().toImage(), before));

        profile->setProfilePicturePath(QUrl::fromLocalFile(chosen).toString());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(profile->getProfilePicture().size(), QSize(178, 178));
        const QImage saved(profile->getProfilePicturePath(), "PNG");
        QCOMPARE(saved.size(), QSize(178, 178));
        // Shows that the picture fills the whole square. Had 50 by 30 been fitted with its
        // proportions kept, it would be about 178 by 107, and centred it would leave some 35 empty
        // rows on top, where this pixel lies.
        QCOMPARE(saved.pixelColor(10, 10), QColor(200, 40, 40));
        // A per-user file: its owner's alone.
        QVERIFY(ownerOnly(profile->getProfilePicturePath()));
    }

    void userPrefix_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("prefix");
        // Letters, digits, "+", "-" and spaces are kept in these rows, while dots, "@", slashes,
        // backslashes, colons and control characters each become one underscore. The case of
        // letters is preserved.
        QTest::newRow("ordinary") << QStringLiteral("john.doe@example.com") << QStringLiteral("john_doe_example_com");
        QTest::newRow("case, digits, plus, hyphen")
            << QStringLiteral("A.B+tag9@Ex-ample.co.uk") << QStringLiteral("A_B+tag9_Ex-ample_co_uk");
        QTest::newRow("before sign-in") << QStringLiteral("Not loaded") << QStringLiteral("Not loaded");
        // One underscore replaces each character, so the seven characters "../../." turn into
        // seven underscores and no parent-folder step is left.
        QTest::newRow("parent folders") << QStringLiteral("../../.config/autostart/x@y.z")
                                        << QStringLiteral("_______config_autostart_x_y_z");
        QTest::newRow("absolute path") << QStringLiteral("/etc/passwd") << QStringLiteral("_etc_passwd");
        QTest::newRow("backslash and drive") << QStringLiteral("C:\\Users\\a@b.c") << QStringLiteral("C__Users_a_b_c");
        QTest::newRow("control characters") << QStringLiteral("a\nb\tc\x01@d.e") << QStringLiteral("a_b_c__d_e");
        // The length of 5 is given because the text contains a zero character, at which reading
        // would otherwise stop after "a".
        QTest::newRow("nul") << QString::fromUtf16(u"a\u0000b@c", 5) << QStringLiteral("a_b_c");
    }

    void userPrefix()
    {
        QFETCH(QString, email);
        QFETCH(QString, prefix);
        QCOMPARE(Profile::userPrefixFor(email), prefix);
        // Whatever the address, the picture stays inside the save folder.
        const QString saveFolder = QDir(Utilities::getSaveLocation()).absolutePath();
        // cleanPath resolves any ".." that is left, so a prefix able to climb out of the folder
        // would change the parent compared below.
        const QString picture = QDir::cleanPath(Utilities::getSaveLocation() + QLatin1Char('/') + prefix + ".png");
        QCOMPARE(QFileInfo(picture).absolutePath(), saveFolder);
    }
};

// Supplies main() with the application object that pixmaps and the event loop need. The generated
// moc code is included after it because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(TestProfile)
#include "tst_profile.moc"
