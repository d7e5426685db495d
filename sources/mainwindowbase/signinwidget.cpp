/*
 * Carries out the sign-in and password-reset exchanges with the account server and holds the state
 * the view binds to. requestSignIn() announces InProgress, so that receivers can set the real
 * password, then posts the form or, while held, leaves that to releaseSignIn(). The answer reaches
 * onSignInFinished(), which fills Profile and moves to SignedIn, or sets the error text and moves
 * to Rejected. m_signInPending spans the whole attempt and must be cleared wherever one ends, or
 * later requests are ignored.
 */
#include "signinwidget.h"

#include "accountapi.h"
#include "profile.h"

#include <messagepresenter.h>
#include <uncompressednetworkaccessmanager.h>
#include <utilities.h>

#include <QJsonObject>
#include <QNetworkReply>
#include <QtQml>

namespace {
// How long a sign-in may run, in milliseconds, before the error line asks the user to wait: 5000
// is five seconds.
constexpr int loadingNoticeMs = 5000;
}

SignInWidget::SignInWidget(QObject *parent)
    : QObject(parent)
    , m_network(new UncompressedNetworkAccessManager(this))
{
    m_loadingTimer.setSingleShot(true);
    m_loadingTimer.setInterval(loadingNoticeMs);
    connect(&m_loadingTimer, &QTimer::timeout, this, &SignInWidget::stillLoading);
}

SignInWidget::~SignInWidget() = default;

void SignInWidget::registerQmlType(const char *uri)
{
    qmlRegisterType<SignInWidget>(uri, 1, 0, "SSignInWidget");
}

void SignInWidget::setMailStr(const QString &mail)
{
    m_mail = mail;
    emit mailStrChanged();
}

// Passwords are kept exactly as given: blanks at either end are part of a
// password, and the password change sends them, so trimming here would lock
// such a user out.
void SignInWidget::setFakePasswordString(const QString &password)
{
    m_fakePassword = password;
    emit passwordStrChanged();
}

void SignInWidget::setRealPasswordString(const QString &password)
{
    // Emits nothing: unlike the text in the form, the password to post is not a QML property.
    m_realPassword = password;
}

void SignInWidget::setErrorMsg(const QString &message)
{
    m_errorMsg = message;
    emit errorMsgChanged();
}

void SignInWidget::setAuthState(AuthenticationState state)
{
    // Emits even when the state stays the same. releaseSignIn() and stillLoading() depend on this,
    // as both announce InProgress again.
    m_authState = state;
    emit authStateChanged();
}

void SignInWidget::setAttemptCount(int count)
{
    m_attemptCount = count;
    emit attemptCountChanged();
}

void SignInWidget::setRememberMe(bool remember)
{
    m_rememberMe = remember;
    emit rememberMeChanged();
}

void SignInWidget::setPasswordTyped(bool typed)
{
    m_passwordTyped = typed;
    emit passwordTypedChanged();
}

void SignInWidget::setPasswordStoreAvailable(bool available)
{
    // Silent when nothing changes, unlike the setters above.
    if (m_passwordStoreAvailable == available)
        return;
    m_passwordStoreAvailable = available;
    emit passwordStoreAvailableChanged();
}

void SignInWidget::setPasswordStoreRefused(bool refused)
{
    if (m_passwordStoreRefused == refused)
        return;
    m_passwordStoreRefused = refused;
    emit passwordStoreRefusedChanged();
}

void SignInWidget::holdSignIn()
{
    m_held = true;
}

void SignInWidget::releaseSignIn()
{
    m_held = false;
    if (!m_sendOnRelease)
        return;
    // Cleared before sending, so a second release does not post the form again.
    m_sendOnRelease = false;
    // Still in progress: the receivers set the password to post now.
    setAuthState(InProgress);
    sendSignInRequest();
}

void SignInWidget::requestSignIn()
{
    // The flag covers an attempt that is held or waiting for its answer, the state one that has
    // succeeded. After Rejected a new attempt is accepted.
    if (m_signInPending || m_authState == SignedIn) {
        qDebug() << "Sign-in request ignored: one is already under way or done";
        return;
    }
    // Set before the emission, so a receiver that calls requestSignIn() from it is turned away
    // instead of starting a second attempt.
    m_signInPending = true;
    // Receivers connected directly supply the password to post during this
    // emission.
    setAuthState(InProgress);
    if (m_held)
        m_sendOnRelease = true;
    else
        sendSignInRequest();
    // sendSignInRequest() clears the flag when it turns the address down, and then no notice is
    // due. A held attempt does start the timer, so the notice can appear before anything is sent.
    if (m_signInPending)
        m_loadingTimer.start();
    ++m_attemptCount;
}

void SignInWidget::sendSignInRequest()
{
    // The members are read only here, after the InProgress receivers have run; built any earlier,
    // the form would carry the previous password.
    const AccountApi::FormFields fields = {
        {QStringLiteral("email"), m_mail},
        {QStringLiteral("password"), m_realPassword},
    };
    setErrorMsg(QString());

    const QUrl url = AccountApi::url(QLatin1String(AccountApi::signInPath));
    // Checked before the post, so that neither the e-mail nor the password leaves for an address
    // that may not carry them.
    if (!AccountApi::mayCarryCredentials(url)) {
        qCritical().noquote() << "Login Error InsecureAccountServerAddress: the password is sent only over https"
                              << url.toString();
        // No reply will come to end this attempt, so it is ended here.
        m_signInPending = false;
        // The text is set before the state, so receivers of Rejected find the matching message.
        setErrorMsg(tr("Login Server Error\n") + tr("The account server address is not secure (https).").toHtmlEscaped());
        setAuthState(Rejected);
        return;
    }
    QNetworkReply *reply = m_network->post(AccountApi::request(url, true), AccountApi::formBody(fields));
    AccountApi::whenFinished(reply, this, [this](QNetworkReply *finished) { onSignInFinished(finished); });
}

void SignInWidget::stillLoading()
{
    // The state can be set from outside while the timer runs; the notice must not replace the text
    // of another state.
    if (m_authState != InProgress)
        return;
    setErrorMsg(tr("Loading please wait..."));
    setAuthState(InProgress);
}

QString SignInWidget::rememberedPasswordPlaceholder()
{
    // Eight bullet characters, whatever the length of the real password.
    return QString(8, QChar(0x2022));
}

QString SignInWidget::refusalText(const QString &message)
{
    // The server's text is shown as rich text: escape it first, so only the
    // anchor added here is markup.
    QString text = message.toHtmlEscaped();
    // Only a web address becomes a link the view opens: "http" alone would
    // also start "httpx:" or any scheme a handler on the machine serves.
    int at = -1;
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")}) {
        const int found = message.indexOf(scheme);
        if (found >= 0 && (at < 0 || found < at))
            at = found;
    }
    if (at < 0)
        return text;
    QString link = message.mid(at);
    // The link ends at the first white space, or with the message if there is none.
    for (int i = 0; i < link.size(); ++i) {
        if (link.at(i).isSpace()) {
            link.truncate(i);
            break;
        }
    }
    // The text is already escaped, so the link must be escaped to be found in it: a=1&b=2 stands
    // there as a=1&amp;b=2.
    const QString escapedLink = link.toHtmlEscaped();
    QString href = escapedLink;
    // toHtmlEscaped() leaves single quotes alone, but they delimit the href here: one inside the
    // address would end the attribute early.
    href.replace(QLatin1Char('\''), QLatin1String("&#39;"));
    const QString anchor = QLatin1String("<a href='") + href + QLatin1String("'><font color='#2F8CCA'>")
        + tr("Agreement Form for NYSE, NASDAQ, OTC") + QLatin1String("</font></a>");
    // Replaces every occurrence, so an address given twice becomes two anchors.
    text.replace(escapedLink, anchor);
    return text;
}

void SignInWidget::onSignInFinished(QNetworkReply *reply)
{
    // Cleared before the outcome is known, so each path below leaves the form ready for another
    // attempt.
    m_signInPending = false;
    m_loadingTimer.stop();
    const AccountApi::Reply answer = AccountApi::read(reply);
    if (answer.failed())
        qCritical().noquote() << "Login Error " + answer.errorName() << answer.errorText;

    // A 401 carries the server's own explanation, shown below; any other
    // failure is the network's.
    if (answer.failed() && answer.error != QNetworkReply::AuthenticationRequiredError) {
        // The error text is escaped because the error line shows rich text.
        setErrorMsg(tr("Login Server Error\n") + answer.errorText.toHtmlEscaped());
        setAuthState(Rejected);
        return;
    }

    if (!answer.failed() && answer.succeeded()) {
        Profile *profile = Profile::instance();
        // Profile is filled before SignedIn is announced, so receivers of that state find the
        // tokens and the account in place.
        profile->setAccessToken(QString::fromUtf8(reply->rawHeader("Access-Token")));
        profile->setClientID(QString::fromUtf8(reply->rawHeader("Client")));
        profile->setUid(QString::fromUtf8(reply->rawHeader("Uid")));
        profile->setPassword(m_realPassword);
        profile->setEmail(m_mail);
        setAuthState(SignedIn);
        return;
    }
    // Reached by a 401 and by a reply that came through without an error but does not count as a
    // success.
    setErrorMsg(refusalText(answer.message()));
    setAuthState(Rejected);
}

void SignInWidget::resetPasswordRequest(const QString &mail)
{
    // Blanks around the address are dropped here, unlike those of a password.
    const AccountApi::FormFields fields = {{QStringLiteral("email"), mail.trimmed()}};
    const QUrl url = AccountApi::url(QLatin1String(AccountApi::resetPasswordPath));
    if (!AccountApi::mayCarryCredentials(url)) {
        qCritical().noquote() << "Reset password network error InsecureAccountServerAddress" << url.toString();
        return;
    }
    QNetworkReply *reply = m_network->post(AccountApi::request(url, true), AccountApi::formBody(fields));
    AccountApi::whenFinished(reply, this, [this](QNetworkReply *finished) { onResetPasswordFinished(finished); });
}

void SignInWidget::onResetPasswordFinished(QNetworkReply *reply)
{
    const AccountApi::Reply answer = AccountApi::read(reply);
    // A failed reply that still holds an object goes on, as its message can tell the user what
    // went wrong.
    if (answer.failed()) {
        qCritical().noquote() << "Reset password network error " + answer.errorName();
        // Without an answer from the server there is nothing to tell the user.
        if (!answer.isObject)
            return;
    }
    const QString title = tr("Password reset");
    if (answer.succeeded()) {
        MessagePresenter::notify(MessagePresenter::Kind::Information, nullptr, title,
                                 tr("Link to reset password is sent to your e-mail."));
    } else {
        MessagePresenter::notify(MessagePresenter::Kind::Warning, nullptr, title,
                                 answer.message() + tr(".\nProblem occurred. Please try again."));
    }
    // Both outcomes clear the error line and end in Rejected, from which requestSignIn() accepts a
    // new attempt.
    setErrorMsg(QString());
    setAuthState(Rejected);
}

void SignInWidget::changeGraphicsSystem()
{
    emit graphicsSystemChanged();
}

void SignInWidget::applyAutoScaling()
{
    emit autoScaleChanged();
}

void SignInWidget::resetApp()
{
    // Calls the reset directly, where the two actions above only emit a signal.
    Utilities::resetApplication();
}
