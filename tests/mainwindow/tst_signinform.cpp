/*
 * Drives the QML sign-in form with real mouse and key events in a shown window, and checks what
 * arrives at the model, in the settings file and at the fixture's account server. Tests that need
 * the form call build(), which creates engine, model, settings and window; item() and object()
 * then find parts of the form by object name. init() resets the fixture and the warning list
 * before a test. cleanup() takes the window down before the objects its bindings read, then fails
 * the test if the engine reported a QML warning at any point up to there.
 */
#include "accountfixture.h"
#include "../common/qmlwarningcheck.h"

#include <profile.h>
#include <signinwidget.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

// The sign-in window as the start-up controller builds it: its own engine,
// the model as "signInData", the settings as "settings".
class TestSignInForm : public QObject
{
    Q_OBJECT

private:
    AccountFixture fixture;
    // Engine, model and settings live for one test: build() creates them and cleanup() releases
    // them in an order that matters.
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<SignInWidget> model;
    std::unique_ptr<Settings> settings;
    // An owning raw pointer: the object comes from QQmlComponent::create(), which leaves ownership
    // to the caller, and cleanup() deletes it. It stays null in tests that never build the form.
    QQuickWindow *window = nullptr;
    QList<QQmlError> warnings;

    static QString formFile()
    {
        // With the variable unset the path begins at /qml; initTestCase() prints the path when the
        // file is not there.
        return qEnvironmentVariable("QUORVANE_RESOURCES_DIR") + QStringLiteral("/qml/SignInWidget.qml");
    }

    // Searches the whole object tree below the window, so build() must have succeeded first. A
    // missing name is logged and gives null.
    QQuickItem *item(const char *name) const
    {
        auto *found = window->findChild<QQuickItem *>(QLatin1String(name));
        if (!found)
            qWarning("no item %s", name);
        return found;
    }

    // Needed for the dialogs: a Qt Quick Controls popup is a QObject but not a QQuickItem, so the
    // typed search in item() would pass over it.
    QObject *object(const char *name) const
    {
        return window->findChild<QObject *>(QLatin1String(name));
    }

    // A failed check in here marks the test as failed but returns only from click(); the calling
    // test runs on.
    void click(QQuickItem *target)
    {
        QVERIFY(target);
        QVERIFY(target->isVisible());
        // The event goes to the window, so the centre is converted from item to scene coordinates:
        // an unscaled 80 x 20 item at (100, 40) is clicked at (140, 50).
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    // QTest has no keyClicks for a QWindow.
    void type(const QString &text)
    {
        // toLatin1() gives 0 for a character outside Latin-1, so this helper can type Latin-1 text
        // only.
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
    }

    void focusAndType(const char *name, const QString &text)
    {
        QQuickItem *field = item(name);
        QVERIFY(field);
        field->forceActiveFocus();
        // Key events are sent to the window, which passes them to the item with active focus.
        // Typing before the focus has arrived would put the text elsewhere.
        QTRY_VERIFY(field->hasActiveFocus());
        type(text);
    }

    // Returns true only when the form has loaded, is a window, and is both exposed and active; a
    // load error is logged with the component's own text.
    bool build(const QString &mail, const QString &fakePassword)
    {
        engine = std::make_unique<QQmlEngine>();
        // Connected before the form is loaded, so that warnings raised while it is being created
        // are collected too.
        connect(engine.get(), &QQmlEngine::warnings, this,
                [this](const QList<QQmlError> &list) { warnings += list; });
        model = std::make_unique<SignInWidget>();
        model->setMailStr(mail);
        model->setFakePasswordString(fakePassword);
        settings = std::make_unique<Settings>(Utilities::getMainSettingsFilePath());
        // Both names must be in the root context before create(), because the form's bindings are
        // first evaluated during creation.
        engine->rootContext()->setContextProperty(QStringLiteral("signInData"), model.get());
        engine->rootContext()->setContextProperty(QStringLiteral("settings"), settings.get());
        QQmlComponent component(engine.get(), QUrl::fromLocalFile(formFile()));
        QObject *root = component.create();
        if (!root) {
            qWarning().noquote() << component.errorString();
            return false;
        }
        window = qobject_cast<QQuickWindow *>(root);
        if (!window)
            return false;
        // Without activation the window would have no active focus item, and the typing tests
        // would wait in vain.
        window->requestActivate();
        return QTest::qWaitForWindowExposed(window) && QTest::qWaitForWindowActive(window);
    }

private slots:
    void initTestCase()
    {
        QmlWarningCheck::install();
        QVERIFY(fixture.start());
        QVERIFY2(QFile::exists(formFile()), qPrintable(formFile()));
    }

    void init()
    {
        fixture.reset();
        warnings.clear();
    }

    void cleanup()
    {
        // The window goes first because its bindings read the model and the settings through the
        // engine's context. Destroying those earlier would leave live bindings on dead objects and
        // could add warnings of its own. Deleting a null window does nothing.
        delete window;
        window = nullptr;
        engine.reset();
        model.reset();
        settings.reset();
        // Checked after the teardown, so warnings from closing the form count as well.
        if (!warnings.isEmpty()) {
            for (const QQmlError &error : warnings)
                qWarning().noquote() << error.toString();
            QFAIL("the form produced QML warnings");
        }
    }

    // Covers the whole way from empty fields to a finished session: typed text must reach the
    // model, the button must follow the fields and the state, and the server must accept the
    // result.
    void signInByTyping()
    {
        QVERIFY(build(QString(), QString()));
        QQuickItem *button = item("signInButton");
        QVERIFY(button);
        QCOMPARE(button->isEnabled(), false);

        focusAndType("emailField", QString::fromLatin1(AccountServer::demoEmail));
        QCOMPARE(model->mailStr(), QString::fromLatin1(AccountServer::demoEmail));
        focusAndType("passwordField", QString::fromLatin1(AccountServer::demoPassword));
        QCOMPARE(model->fakePasswordString(), QString::fromLatin1(AccountServer::demoPassword));
        QCOMPARE(model->passwordTyped(), true);
        QCOMPARE(button->isEnabled(), true);

        // The controller's part: the clear password to post.
        connect(model.get(), &SignInWidget::authStateChanged, this, [this] {
            // Runs while the attempt is being announced, which comes before the request is sent,
            // so the password set here is the one posted.
            if (model->authState() == SignInWidget::InProgress)
                model->setRealPasswordString(model->fakePasswordString());
        });
        QTest::keyClick(window, Qt::Key_Return);
        // Compared without waiting: the key press must have changed the state by the time
        // keyClick() returns.
        QCOMPARE(model->authState(), SignInWidget::InProgress);
        QCOMPARE(button->isEnabled(), false);
        QTRY_COMPARE_WITH_TIMEOUT(model->authState(), SignInWidget::SignedIn, 20000);
        QCOMPARE(button->property("text").toString(), QStringLiteral("Signed in"));
    }

    // The first key typed must replace the whole placeholder; appending to it would leave a
    // password that is neither the remembered nor the new one.
    void rememberedPasswordIsReplacedByTyping()
    {
        QVERIFY(build(QStringLiteral("dana@example.com"), SignInWidget::rememberedPasswordPlaceholder()));
        QQuickItem *password = item("passwordField");
        QVERIFY(password);
        // The stand-in is shown masked and has the focus.
        QCOMPARE(password->property("text").toString(), SignInWidget::rememberedPasswordPlaceholder());
        // 2 is TextInput.Password.
        QCOMPARE(password->property("echoMode").toInt(), 2);
        QTRY_VERIFY(password->hasActiveFocus());
        type(QStringLiteral("n3w"));
        QCOMPARE(password->property("text").toString(), QStringLiteral("n3w"));
        QCOMPARE(model->fakePasswordString(), QStringLiteral("n3w"));
        QCOMPARE(model->passwordTyped(), true);
    }

    void rememberMeFollowsTheBox()
    {
        QVERIFY(build(QString(), QString()));
        QCOMPARE(item("rememberMe")->property("checked").toBool(), true);
        click(item("rememberMe"));
        QCOMPARE(model->rememberMe(), false);
        // Goes the other way after the click, since a click on the box must not cut its tie to the
        // model.
        model->setRememberMe(true);
        QCOMPARE(item("rememberMe")->property("checked").toBool(), true);
    }

    void errorLineShowsTheRefusalWithItsLink()
    {
        QVERIFY(build(QString::fromLatin1(AccountServer::demoEmail), QString()));
        // Uses the model directly, without a server: refusalText() turns the address into an
        // anchor and escapes the tags around "Sign".
        model->setErrorMsg(SignInWidget::refusalText(QStringLiteral("<b>Sign</b> https://127.0.0.1/agree first")));
        model->setAuthState(SignInWidget::Rejected);
        QQuickItem *error = item("errorText");
        QVERIFY(error->isVisible());
        const QString shown = error->property("text").toString();
        QVERIFY(shown.contains(QStringLiteral("<a href='https://127.0.0.1/agree'>")));
        QVERIFY(shown.contains(QStringLiteral("&lt;b&gt;")));
        QCOMPARE(error->property("textFormat").toInt(), 4); // Text.StyledText

        model->setErrorMsg(QStringLiteral("Login Server Error\nConnection refused"));
        // In styled text a plain line break counts as white space, so the form has to turn it into
        // a <br> element.
        QCOMPARE(error->property("text").toString(), QStringLiteral("Login Server Error<br>Connection refused"));
        model->setErrorMsg(QString());
        QVERIFY(!error->isVisible());
    }

    void passwordResetFromTheDialog()
    {
        // The address is given two leading blanks; the dialog must offer it without them.
        QVERIFY(build(QStringLiteral("  %1").arg(QLatin1String(AccountServer::demoEmail)), QString()));
        click(item("forgotPasswordLink"));
        QObject *dialog = object("resetDialog");
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(item("resetEmailField")->property("text").toString(), QString::fromLatin1(AccountServer::demoEmail));
        click(item("sendResetButton"));
        // Rejected is also where a successful reset ends, so this state alone does not tell
        // success from failure.
        QTRY_COMPARE_WITH_TIMEOUT(model->authState(), SignInWidget::Rejected, 20000);
        QCOMPARE(fixture.server.requestsTo("POST", AccountApi::resetPasswordPath).size(), size_t(1));
        QCOMPARE(fixture.presenter->boxes.size(), 1);
        QCOMPARE(fixture.presenter->boxes.first().title, QStringLiteral("Password reset"));
    }

    void graphicsModeIsStoredBeforeTheRestart()
    {
        // Starts with no stored choice, so that picking an entry is a change.
        Settings(Utilities::getMainSettingsFilePath()).remove(QStringLiteral("useGraphicsSystem"));
        QVERIFY(build(QString(), QString()));
        QSignalSpy graphics(model.get(), &SignInWidget::graphicsSystemChanged);
        QSignalSpy scaling(model.get(), &SignInWidget::autoScaleChanged);
        QString storedWhenSignalled;
        connect(model.get(), &SignInWidget::graphicsSystemChanged, this, [&] {
            // Read through a new Settings object inside the signal handler, which shows what was
            // already stored at the moment of the signal. A value written after it would come out
            // as an empty string here.
            storedWhenSignalled = Settings(Utilities::getMainSettingsFilePath())
                                      .value(QStringLiteral("useGraphicsSystem"), QString())
                                      .toString();
        });
        click(item("optionsLink"));
        QObject *dialog = object("optionsDialog");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QQuickItem *apply = item("applyOptionsButton");
        QCOMPARE(apply->isEnabled(), false);

        item("graphicsCombo")->setProperty("currentIndex", 2);
        QTRY_VERIFY(apply->isEnabled());
        click(apply);
        QCOMPARE(graphics.count(), 1);
        QCOMPARE(scaling.count(), 0);
        // Entry 2 of the list is stored as "3": the stored value is not the list index.
        QCOMPARE(storedWhenSignalled, QStringLiteral("3"));
    }

    void scalingIsStoredBeforeTheRestart()
    {
        Settings(Utilities::getMainSettingsFilePath()).setValue(QStringLiteral("useAutoScaling"), 1);
        QVERIFY(build(QString(), QString()));
        QSignalSpy graphics(model.get(), &SignInWidget::graphicsSystemChanged);
        QSignalSpy scaling(model.get(), &SignInWidget::autoScaleChanged);
        click(item("optionsLink"));
        QTRY_VERIFY(object("optionsDialog")->property("opened").toBool());
        click(item("autoScalingCheck"));
        click(item("applyOptionsButton"));
        QCOMPARE(scaling.count(), 1);
        QCOMPARE(graphics.count(), 0);
        // The default of 1 makes a missing key fail the comparison, so only a stored 0 passes.
        QCOMPARE(Settings(Utilities::getMainSettingsFilePath()).value(QStringLiteral("useAutoScaling"), 1).toInt(), 0);
    }

    void closingTheWindowEmitsQuit()
    {
        QVERIFY(build(QString(), QString()));
        // The quit() signal is declared in QML and has no C++ member to point to, hence the string
        // form. A wrong name shows up only at run time, which isValid() checks.
        QSignalSpy quit(window, SIGNAL(quit()));
        QVERIFY(quit.isValid());
        click(item("quitLink"));
        QTRY_COMPARE(quit.count(), 1);
    }

    void registeredTypeIsUsableFromQml()
    {
        // Needs no form: the type is registered, then created by an engine of its own. The names
        // InProgress and SignedIn must resolve in QML to 1 and 3.
        SignInWidget::registerQmlType("SSignInWidget");
        QQmlEngine qml;
        QQmlComponent component(&qml);
        component.setData("import QtQuick 2.15\nimport SSignInWidget 1.0\n"
                          "SSignInWidget { rememberMe: false; mailStr: \"a@b.c\"\n"
                          "  property bool namesKnown: SSignInWidget.InProgress === 1 && SSignInWidget.SignedIn === 3 }",
                          QUrl());
        std::unique_ptr<QObject> created(component.create());
        QVERIFY2(created, qPrintable(component.errorString()));
        auto *signIn = qobject_cast<SignInWidget *>(created.get());
        QVERIFY(signIn);
        QCOMPARE(signIn->rememberMe(), false);
        QCOMPARE(signIn->mailStr(), QStringLiteral("a@b.c"));
        QCOMPARE(created->property("namesKnown").toBool(), true);
    }

    // The form and its options dialog draw something (a grab that is not one
    // flat colour) and without QML warnings (checked in cleanup). Nothing is
    // written to disk.
    void rendersWithoutErrors()
    {
        QVERIFY(build(QStringLiteral("dana@example.com"), SignInWidget::rememberedPasswordPlaceholder()));
        model->setErrorMsg(SignInWidget::refusalText(
            QStringLiteral("Market data needs a signed agreement: https://127.0.0.1/agree then sign in again.")));
        QVERIFY(item("errorText")->isVisible());
        const QImage form = grab();
        QVERIFY(!form.isNull());
        QVERIFY(colourCount(form) > 2);

        click(item("optionsLink"));
        QTRY_VERIFY(object("optionsDialog")->property("opened").toBool());
        const QImage options = grab();
        QVERIFY(colourCount(options) > 2);
        // The opened dialog must change the picture; equal images would mean it was never drawn.
        QVERIFY(options != form);
    }

private:
    // The grab is asynchronous, so this waits up to ten seconds for it. If it cannot start or does
    // not finish, a null image is returned, for which colourCount() gives 0.
    QImage grab()
    {
        const QSharedPointer<QQuickItemGrabResult> result = window->contentItem()->grabToImage();
        if (!result)
            return {};
        QSignalSpy ready(result.data(), &QQuickItemGrabResult::ready);
        if (!ready.wait(10000))
            return {};
        return result->image();
    }

    // Distinct colours in a coarse sample of the image.
    static int colourCount(const QImage &image)
    {
        QSet<QRgb> colours;
        // Every seventh pixel in both directions is enough: a 700 x 350 image gives 100 x 50
        // samples.
        for (int y = 0; y < image.height(); y += 7) {
            for (int x = 0; x < image.width(); x += 7)
                colours.insert(image.pixel(x, y));
        }
        return colours.size();
    }
};

// Supplies main() with an application object. The moc include after it is required because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestSignInForm)
#include "tst_signinform.moc"
