// The profile editor view (EditProfile.qml) offscreen over the signed-in
// profile from the local account peer: it shows the loaded profile, Save
// sends what the fields hold, a chosen file becomes the picture, the
// password travels only through changePassword, and close() is its way out.
#include "accountfixture.h"
#include "../common/viewtesttools.h"
#include "../common/qmlwarningcheck.h"

#include <profile.h>
#include <signinwidget.h>
#include <stylemanager.h>

#include <QImage>
#include <QtMath>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Signs in once against the local account peer, then gives each test a fresh QML view over the
// same Profile singleton. Tests find items by name through field(), set their properties, emit
// their signals, and check the requests the fixture's server received or the state of the profile.
// Because the profile outlives the views, edits such as the saved city carry over to later tests.
// Qt Test runs the slots in declaration order, so the check of the loaded values has to stay ahead
// of the test that saves new ones.
class TestEditProfile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void showsTheLoadedProfile();
    void saveSendsTheFields();
    void chosenFileBecomesThePicture();
    void passwordOnlyThroughChangePassword();
    void mismatchedPasswordsSendNothing();
    void closeIsSignalled();
    void buttonsLieInsideTheEditor_data();
    void buttonsLieInsideTheEditor();
    void everyFieldScrollsIntoSightInASmallWindow_data();
    void everyFieldScrollsIntoSightInASmallWindow();
    void titleStaysInPlaceWhileTheFormScrolls_data();
    void titleStaysInPlaceWhileTheFormScrolls();
    void aGoneProfileLeavesTheViewQuiet();

private:
    QObject *field(const char *name) const;
    bool waitForRequests(const char *method, const char *path, size_t count);

    AccountFixture m_fixture;
    // Not owned: this is the singleton from Profile::instance(), kept for the whole run.
    Profile *m_profile = nullptr;
    // Replaced in init() and destroyed in cleanup(), so text typed into one test's fields never
    // reaches the next.
    std::unique_ptr<QQuickWidget> m_view;
    // Milliseconds, used both for waits on signals and for polling the server or the profile.
    static constexpr int replyTimeout = 20000;
};

void TestEditProfile::initTestCase()
{
    QmlWarningCheck::install();
    // init() loads the QML by a relative path, which resolves against the current directory, so
    // this has to come before any view is made.
    QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
    StyleManager::init();
    QVERIFY(m_fixture.start());
    m_profile = Profile::instance();
    // The form is needed only to sign in. It goes away at the end of this method, while the
    // profile it signed in stays in use.
    SignInWidget form;
    form.setMailStr(QString::fromLatin1(AccountServer::demoEmail));
    form.setRealPasswordString(QString::fromLatin1(AccountServer::demoPassword));
    form.requestSignIn();
    // Signing in finishes in the event loop. Loading has to wait for it, because the next step
    // takes the email from the signed-in profile.
    QTRY_COMPARE_WITH_TIMEOUT(form.authState(), SignInWidget::SignedIn, replyTimeout);
    // The spy must exist before the load starts. wait() counts only signals that arrive after it
    // is called, so loadFinished has to come from the event loop, not from inside loadProfile().
    QSignalSpy loaded(m_profile, &Profile::loadFinished);
    m_profile->loadProfile(m_profile->getEmail());
    QVERIFY(loaded.wait(replyTimeout));
    QVERIFY(m_profile->isProfileLoaded());
}

void TestEditProfile::init()
{
    // The mismatch test expects no change-password request at all, although the test before it
    // sends two, so every test needs to begin with an empty request log.
    m_fixture.reset();
    m_view = std::make_unique<QQuickWidget>();
    // Set before setSource(), so the bindings already find "profile" when they are first
    // evaluated.
    m_view->rootContext()->setContextProperty(QStringLiteral("profile"), m_profile);
    // The widget takes its size from the root item. The geometry tests rely on this when they
    // compare the two.
    m_view->setResizeMode(QQuickWidget::SizeViewToRootObject);
    m_view->setSource(QUrl(QStringLiteral("Resources/qml/EditProfile.qml")));
    // A QML file that fails to load leaves no root object. value(0) gives a default error instead
    // of reading past the end if the list is empty.
    QVERIFY2(m_view->rootObject(), qPrintable(m_view->errors().value(0).toString()));
    m_view->show();
}

// Runs after failed tests too, so a view is not left showing when a check returns early.
void TestEditProfile::cleanup()
{
    m_view.reset();
}

// Looks for a QObject descendant with that object name first, then asks the editor's own QML
// function. Returns null when neither finds it, so callers that aren't sure check the result
// before using it.
QObject *TestEditProfile::field(const char *name) const
{
    if (QObject *found = m_view->rootObject()->findChild<QObject *>(QLatin1String(name)))
        return found;
    // The profile's fields are delegates, which are not children by QObject.
    QVariant editor;
    // QML functions take and return QVariant, hence the wrapping on both sides. If the call fails,
    // editor stays invalid and converts to a null pointer below.
    QMetaObject::invokeMethod(m_view->rootObject(), "fieldItem", Q_RETURN_ARG(QVariant, editor),
                              Q_ARG(QVariant, QString::fromLatin1(name)));
    return editor.value<QObject *>();
}

// Polls until at least count matching requests have arrived; more than count also passes. Gives
// false after replyTimeout, so the caller's QVERIFY fails instead of hanging.
bool TestEditProfile::waitForRequests(const char *method, const char *path, size_t count)
{
    QElapsedTimer clock;
    clock.start();
    while (m_fixture.server.requestsTo(method, path).size() < count) {
        if (clock.elapsed() > replyTimeout)
            return false;
        // qWait() runs the event loop, without which the client under test could not send its
        // request while this loop waits.
        QTest::qWait(20);
    }
    return true;
}

void TestEditProfile::showsTheLoadedProfile()
{
    // Literal values are what the account peer is expected to serve; the other rows compare the
    // view with the profile's getter.
    const struct {
        const char *field;
        QString value;
    } expected[] = {
        {"firstNameField", QStringLiteral("Dana")},
        {"lastNameField", QStringLiteral("Whitfield")},
        {"nicknameField", m_profile->getNickname()},
        {"occupationField", QStringLiteral("Equity trader")},
        {"companyField", QStringLiteral("Harbor Street Capital")},
        {"countryField", QStringLiteral("United States")},
        {"stateField", QStringLiteral("New York")},
        {"cityField", m_profile->getCity()},
        {"twitterNameField", m_profile->getTwitterName()},
    };
    for (const auto &entry : expected) {
        QObject *editor = field(entry.field);
        QVERIFY2(editor, entry.field);
        QCOMPARE(editor->property("text").toString(), entry.value);
    }
    // The twitterNameField row compares the view with the getter, so two empty strings would have
    // matched. This rules that out.
    QVERIFY(!m_profile->getTwitterName().isEmpty());
    // The picture is the profile's own file.
    QObject *picture = field("profilePicture");
    QVERIFY(picture);
    // Until the downloaded picture is saved the editor shows the default one.
    QTRY_VERIFY_WITH_TIMEOUT(
        picture->property("source").toUrl().toString().contains(m_profile->getProfilePicturePath()), replyTimeout);
    // An Image can still be loading after its source changes, so the status is polled.
    QTRY_COMPARE(picture->property("status").toInt(), 1); // Image.Ready
    // A grab shows the form, not a blank.
    const QImage grab = m_view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    QVERIFY(ViewTest::isNotBlank(grab));
    ViewTest::keepShot(grab, QStringLiteral("EditProfile.png"));
}

void TestEditProfile::saveSendsTheFields()
{
    field("cityField")->setProperty("text", QStringLiteral("Hoboken"));
    field("occupationField")->setProperty("text", QStringLiteral("Options trader"));
    QObject *save = field("saveButton");
    QVERIFY(save);
    // invokeMethod can emit a signal by name, so the button's click handler runs without a mouse
    // event or a position.
    QVERIFY(QMetaObject::invokeMethod(save, "clicked"));
    QVERIFY(waitForRequests("PUT", AccountApi::usersPath, 1));
    // front() is valid only because the wait above saw at least one request. The request is
    // copied, so it does not depend on the list that requestsTo() returned.
    const auto request = m_fixture.server.requestsTo("PUT", AccountApi::usersPath).front();
    // In a map, a missing field reads as an empty string, so the comparison fails cleanly. If a
    // name were sent twice, the first value would count.
    std::map<std::string, std::string> form(request.form.begin(), request.form.end());
    QCOMPARE(QString::fromStdString(form["city"]), QStringLiteral("Hoboken"));
    QCOMPARE(QString::fromStdString(form["occupation"]), QStringLiteral("Options trader"));
    // A field the test never touched is sent as well: Save covers the unchanged values, not just
    // the edited ones.
    QCOMPARE(QString::fromStdString(form["first_name"]), QStringLiteral("Dana"));
    // Checked without waiting, so the profile must hold the new city by the time the request has
    // reached the server.
    QCOMPARE(m_profile->getCity(), QStringLiteral("Hoboken"));
}

void TestEditProfile::chosenFileBecomesThePicture()
{
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("me.png"));
    QImage image(40, 40, QImage::Format_ARGB32);
    // One flat colour and a lossless format, so any pixel, here (10, 10), must read back as
    // exactly this colour.
    image.fill(QColor(20, 160, 90));
    QVERIFY(image.save(chosen, "PNG"));
    QSignalSpy changed(m_profile, &Profile::profilePicturePathChanged);
    // What the file dialog hands over on accept: a file URL.
    QVERIFY(QMetaObject::invokeMethod(m_view->rootObject(), "pictureChosen",
                                      Q_ARG(QVariant, QUrl::fromLocalFile(chosen))));
    // Compared at once, so the change must be signalled inside pictureChosen, and only once.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_profile->getProfilePicture().toImage().pixelColor(10, 10), QColor(20, 160, 90));
    // The view reads the new picture.
    QObject *picture = field("profilePicture");
    // Image reads its file again when the source URL changes; the query makes the URL differ even
    // where the file path does not.
    QTRY_VERIFY(picture->property("source").toUrl().toString().endsWith(QStringLiteral("?r=1")));
}

void TestEditProfile::passwordOnlyThroughChangePassword()
{
    // No field shows the password.
    for (const char *name : {"firstNameField", "lastNameField", "nicknameField", "occupationField", "companyField",
                             "countryField", "stateField", "cityField", "twitterNameField", "oldPasswordField",
                             "newPasswordField", "confirmPasswordField"}) {
        // A field that cannot be found fails here, before the next line would read through a null
        // pointer.
        QVERIFY2(field(name), name);
        QVERIFY(field(name)->property("text").toString() != QString::fromLatin1(AccountServer::demoPassword));
    }
    field("oldPasswordField")->setProperty("text", QString::fromLatin1(AccountServer::demoPassword));
    field("newPasswordField")->setProperty("text", QStringLiteral("Another-pass-1"));
    field("confirmPasswordField")->setProperty("text", QStringLiteral("Another-pass-1"));
    QVERIFY(QMetaObject::invokeMethod(field("changePasswordButton"), "clicked"));
    QVERIFY(waitForRequests("PUT", AccountApi::changePasswordPath, 1));
    // The request reaching the server is not the end of it: the profile takes the new password
    // later, so this is polled.
    QTRY_VERIFY_WITH_TIMEOUT(m_profile->getPassword() == QStringLiteral("Another-pass-1"), replyTimeout);
    // Not polled: the field must already be empty once the profile holds the new password.
    QCOMPARE(field("newPasswordField")->property("text").toString(), QString());
    // Back to the demo password for the other tests.
    m_profile->changePassword(QStringLiteral("Another-pass-1"), QString::fromLatin1(AccountServer::demoPassword));
    // Waits for the change back to finish, since later tests and their views share this profile
    // and use the demo password as the old one.
    QTRY_VERIFY_WITH_TIMEOUT(m_profile->getPassword() == QString::fromLatin1(AccountServer::demoPassword), replyTimeout);
}

void TestEditProfile::mismatchedPasswordsSendNothing()
{
    field("oldPasswordField")->setProperty("text", QString::fromLatin1(AccountServer::demoPassword));
    field("newPasswordField")->setProperty("text", QStringLiteral("one"));
    field("confirmPasswordField")->setProperty("text", QStringLiteral("two"));
    QVERIFY(QMetaObject::invokeMethod(field("changePasswordButton"), "clicked"));
    // Read straight after the click, so the mismatch has to be found in the click handler itself,
    // without asking the server.
    QCOMPARE(field("passwordMessage")->property("text").toString(), QStringLiteral("The new passwords do not match."));
    // Gives a wrongly sent request time to arrive. Without the pause, the check below could pass
    // simply by being too early.
    QTest::qWait(200);
    QVERIFY(m_fixture.server.requestsTo("PUT", AccountApi::changePasswordPath).empty());
}

void TestEditProfile::closeIsSignalled()
{
    // close() is declared in QML and has no C++ member pointer, so the spy needs the string form
    // of the signal.
    QSignalSpy closed(m_view->rootObject(), SIGNAL(close()));
    QVERIFY(QMetaObject::invokeMethod(field("closeButton"), "clicked"));
    QCOMPARE(closed.count(), 1);
}

void TestEditProfile::buttonsLieInsideTheEditor_data()
{
    QTest::addColumn<float>("factor");
    // The f suffix matters: the column is float, and Qt Test rejects a double streamed into it.
    QTest::newRow("normal") << 1.0f;
    QTest::newRow("extra large") << 1.3f;
}

// The editor is a frameless panel over the window: what falls outside its
// rectangle is cut off, and a squeezed button shows only part of its face.
void TestEditProfile::buttonsLieInsideTheEditor()
{
    QFETCH(float, factor);
    // The font factor is global and would leak into later tests. The guard restores it even when a
    // failed check returns early.
    auto normalAgain = qScopeGuard([] { StyleManager::setFontFactor(1.0f); });
    StyleManager::setFontFactor(factor);
    // Lets pending layout and resize events run, so the sizes measured below belong to the new
    // font.
    QCoreApplication::processEvents();
    QQuickItem *root = m_view->rootObject();
    const QRectF editor(0, 0, root->width(), root->height());
    QCOMPARE(m_view->size(), editor.size().toSize());
    for (const char *name : {"saveButton", "changePasswordButton"}) {
        auto *button = qobject_cast<QQuickItem *>(field(name));
        QVERIFY2(button, name);
        // A button's x and y are relative to its parent, so its corner is mapped into the root's
        // coordinates before comparing.
        const QRectF rect(button->mapToItem(root, QPointF(0, 0)), QSizeF(button->width(), button->height()));
        // Touching the edge still counts as inside: in a 600x500 editor, a 120x40 button at
        // 480,460 ends exactly at 600,500 and passes, while one 121 wide fails. A button of zero
        // width or height fails too.
        QVERIFY2(editor.contains(rect), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 in %6x%7")
                                                      .arg(QLatin1String(name))
                                                      .arg(rect.x()).arg(rect.y()).arg(rect.width())
                                                      .arg(rect.height()).arg(editor.width()).arg(editor.height())));
        // Half a pixel is allowed for rounding: with an implicit height of 32, a height of 31.5
        // passes and 31 fails.
        QVERIFY2(button->height() >= button->implicitHeight() - 0.5, name);
    }
}

void TestEditProfile::everyFieldScrollsIntoSightInASmallWindow_data()
{
    QTest::addColumn<float>("factor");
    QTest::addColumn<int>("room"); // the window's height
    QTest::newRow("normal, low window") << 1.0f << 420;
    QTest::newRow("extra large, low window") << 1.3f << 420;
    QTest::newRow("extra large, very low window") << 1.3f << 240;
}

// At the largest font the form is taller than a small window: the editor
// keeps within the room it is given, and each field, reached with the
// keyboard, scrolls into sight.
void TestEditProfile::everyFieldScrollsIntoSightInASmallWindow()
{
    QFETCH(float, factor);
    QFETCH(int, room);
    auto normalAgain = qScopeGuard([] { StyleManager::setFontFactor(1.0f); });
    StyleManager::setFontFactor(factor);
    QQuickItem *root = m_view->rootObject();
    // Lay out with the new font before measuring. The check that follows keeps the test
    // meaningful: a form that already fitted the room would never need to scroll.
    QCoreApplication::processEvents();
    // Left to itself the form is taller than the room.
    QVERIFY(root->height() > room);
    root->setProperty("availableWidth", 1000);
    root->setProperty("availableHeight", room);
    QCoreApplication::processEvents();
    QVERIFY2(root->height() <= room, qPrintable(QString::number(root->height())));
    // A fractional size rounds up to whole pixels: a root 419.4 high expects a widget 420 high,
    // which still fits a room of 420.
    QCOMPARE(m_view->size(), QSize(qCeil(root->width()), qCeil(root->height())));
    // It scrolls, and shows that it does.
    QObject *bar = root->findChild<QObject *>(QStringLiteral("editProfileScrollBar"));
    QVERIFY(bar);
    QVERIFY(bar->property("visible").toBool());

    // Measured after the editor has shrunk; the earlier, taller rectangle would accept fields that
    // are now out of sight.
    const QRectF editor(0, 0, root->width(), root->height());
    // An item gets active focus only in an active window, and the loop below waits for exactly
    // that.
    m_view->activateWindow();
    // The first field comes again at the end: after the bottom of the form has been in view,
    // focusing it must scroll back up.
    for (const char *name : {"firstNameField", "lastNameField", "nicknameField", "occupationField", "companyField",
                             "countryField", "stateField", "cityField", "twitterNameField", "saveButton",
                             "oldPasswordField", "newPasswordField", "confirmPasswordField", "changePasswordButton",
                             "closeButton", "firstNameField"}) {
        auto *item = qobject_cast<QQuickItem *>(field(name));
        QVERIFY2(item, name);
        // The Tab reason makes this look like keyboard navigation to any handler that tells focus
        // reasons apart.
        item->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY2(item->hasActiveFocus(), name);
        const QRectF rect(item->mapToItem(root, QPointF(0, 0)), QSizeF(item->width(), item->height()));
        // Nothing waits between gaining focus and this check, so the scrolling has to be done by
        // then; an animated scroll could fail here.
        QVERIFY2(editor.contains(rect), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 in %6x%7")
                                                      .arg(QLatin1String(name))
                                                      .arg(rect.x()).arg(rect.y()).arg(rect.width())
                                                      .arg(rect.height()).arg(editor.width()).arg(editor.height())));
    }
}

void TestEditProfile::titleStaysInPlaceWhileTheFormScrolls_data()
{
    QTest::addColumn<float>("factor");
    QTest::addColumn<int>("room"); // the window's height
    QTest::newRow("normal, low window") << 1.0f << 420;
    QTest::newRow("extra large, very low window") << 1.3f << 240;
}

// Scrolled down to its last fields, the editor still shows its name and its
// close control where they were, not scrolled off above the form.
void TestEditProfile::titleStaysInPlaceWhileTheFormScrolls()
{
    QFETCH(float, factor);
    QFETCH(int, room);
    auto normalAgain = qScopeGuard([] { StyleManager::setFontFactor(1.0f); });
    StyleManager::setFontFactor(factor);
    QQuickItem *root = m_view->rootObject();
    root->setProperty("availableWidth", 1000);
    root->setProperty("availableHeight", room);
    QCoreApplication::processEvents();
    const QRectF editor(0, 0, root->width(), root->height());
    // Computes the place afresh on each call, in root coordinates, so the same item can be
    // compared before and after scrolling.
    const auto placeOf = [root](QQuickItem *item) {
        return QRectF(item->mapToItem(root, QPointF(0, 0)), QSizeF(item->width(), item->height()));
    };
    auto *title = root->findChild<QQuickItem *>(QStringLiteral("editProfileTitle"));
    auto *close = qobject_cast<QQuickItem *>(field("closeButton"));
    QVERIFY(title && close);
    // Both places are recorded before anything scrolls and are the reference for the comparisons
    // at the end.
    const QRectF titleAtTop = placeOf(title);
    const QRectF closeAtTop = placeOf(close);
    QVERIFY(editor.contains(titleAtTop));
    QVERIFY(editor.contains(closeAtTop));

    m_view->activateWindow();
    auto *last = qobject_cast<QQuickItem *>(field("changePasswordButton"));
    QVERIFY(last);
    last->forceActiveFocus(Qt::TabFocusReason);
    QTRY_VERIFY(last->hasActiveFocus());
    auto *scroll = root->findChild<QQuickItem *>(QStringLiteral("editProfileScroll"));
    QVERIFY(scroll);
    // Proves that the form really moved. With contentY at 150, for example, a title inside the
    // scrolled content would go from y 12 to -138 and fail the comparison below.
    QTRY_VERIFY(scroll->property("contentY").toReal() > 0);
    QVERIFY(editor.contains(placeOf(last)));

    ViewTest::keepShot(m_view->grabFramebuffer(),
                       QStringLiteral("EditProfileScrolled-%1.png").arg(QLatin1String(QTest::currentDataTag())));
    QCOMPARE(placeOf(title), titleAtTop);
    QCOMPARE(placeOf(close), closeAtTop);
    // Nothing of the scrolled form covers them.
    const QRectF formArea = placeOf(scroll);
    // Rectangles that only share an edge do not intersect, so a form area starting at y 48 passes
    // under a title ending at 48.
    QVERIFY(!formArea.intersects(titleAtTop));
    QVERIFY(!formArea.intersects(closeAtTop));
}

// A program ended from outside (its display gone) tears the profile down
// before this view: the bindings find it null and must not read through it.
void TestEditProfile::aGoneProfileLeavesTheViewQuiet()
{
    // Shows that the binding was live first, so the empty text below comes from losing the
    // profile.
    QCOMPARE(field("firstNameField")->property("text").toString(), QStringLiteral("Dana"));
    // A typed null pointer reaches QML as null, and replacing the context property re-evaluates
    // its bindings. The real profile is not destroyed; only this view loses it.
    m_view->rootContext()->setContextProperty(QStringLiteral("profile"), QVariant::fromValue<QObject *>(nullptr));
    QCoreApplication::processEvents();
    QCOMPARE(field("firstNameField")->property("text").toString(), QString());
    QVERIFY(field("profilePicture")->property("source").toUrl().toString().endsWith(
        QLatin1String("Icons/default_user.png")));
}

// The view is a widget, so this main has to create a full QApplication. The moc include below is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestEditProfile)
#include "tst_editprofile.moc"
