#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;

// The model behind the sign-in view: what the form shows and edits, the
// error line and the sign-in state. It sends the sign-in and password-reset
// requests, fills Profile after a successful sign-in, and relays the view's
// graphics, scaling and reset actions to the start-up controller.
class SignInWidget : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString mailStr READ mailStr WRITE setMailStr NOTIFY mailStrChanged)
    Q_PROPERTY(QString fakePasswordString READ fakePasswordString WRITE setFakePasswordString NOTIFY passwordStrChanged)
    Q_PROPERTY(QString errorMsg READ errorMsg WRITE setErrorMsg NOTIFY errorMsgChanged)
    Q_PROPERTY(AuthenticationState authState READ authState WRITE setAuthState NOTIFY authStateChanged)
    Q_PROPERTY(int attemptCount READ attemptCount WRITE setAttemptCount NOTIFY attemptCountChanged)
    Q_PROPERTY(bool rememberMe READ rememberMe WRITE setRememberMe NOTIFY rememberMeChanged)
    // Set by the view when the user types a password of their own: the
    // password text is then that clear password rather than the remembered
    // placeholder. Nothing here clears it; the start-up controller does once
    // it has taken the typed password.
    Q_PROPERTY(bool passwordTyped READ passwordTyped WRITE setPasswordTyped NOTIFY passwordTypedChanged)
    // False when no password store answered: "Remember me" then keeps the
    // e-mail only, and the view says so.
    Q_PROPERTY(bool passwordStoreAvailable READ passwordStoreAvailable NOTIFY passwordStoreAvailableChanged)
    // True when a password store answered but refused to keep the password:
    // the view's note then says the store refused it, not that there is none.
    Q_PROPERTY(bool passwordStoreRefused READ passwordStoreRefused NOTIFY passwordStoreRefusedChanged)

public:
    enum AuthenticationState { NotSignedIn = 0, InProgress = 1, Rejected = 2, SignedIn = 3 };
    Q_ENUM(AuthenticationState)

    explicit SignInWidget(QObject *parent = nullptr);
    ~SignInWidget() override;

    // Registers this class as the QML type "SSignInWidget" 1.0 in the module.
    static void registerQmlType(const char *uri);

    QString mailStr() const { return m_mail; }
    void setMailStr(const QString &mail);
    QString fakePasswordString() const { return m_fakePassword; }
    void setFakePasswordString(const QString &password);
    QString realPasswordString() const { return m_realPassword; }
    void setRealPasswordString(const QString &password);
    QString errorMsg() const { return m_errorMsg; }
    void setErrorMsg(const QString &message);
    AuthenticationState authState() const { return m_authState; }
    void setAuthState(AuthenticationState state);
    int attemptCount() const { return m_attemptCount; }
    void setAttemptCount(int count);
    bool rememberMe() const { return m_rememberMe; }
    void setRememberMe(bool remember);
    bool passwordTyped() const { return m_passwordTyped; }
    void setPasswordTyped(bool typed);
    bool passwordStoreAvailable() const { return m_passwordStoreAvailable; }
    bool passwordStoreRefused() const { return m_passwordStoreRefused; }
    void setPasswordStoreRefused(bool refused);
    void setPasswordStoreAvailable(bool available);

    // While held, a requested sign-in goes into progress but sends nothing
    // (the remembered password is still being read); on release it emits
    // authStateChanged() once more, so the password to send can be set, and
    // sends. Not offered to QML.
    void holdSignIn();
    void releaseSignIn();
    bool isSignInHeld() const { return m_held; }

    // The refusal message as the error line shows it: the server's text
    // escaped, its link turned into an anchor.
    static QString refusalText(const QString &message);

    // What the password text holds in place of a remembered password: fixed
    // characters that say nothing about it, shown masked by the view.
    static QString rememberedPasswordPlaceholder();

    Q_INVOKABLE void resetPasswordRequest(const QString &mail);
    Q_INVOKABLE void changeGraphicsSystem();
    Q_INVOKABLE void applyAutoScaling();
    Q_INVOKABLE void resetApp();

public slots:
    void requestSignIn();
    void stillLoading();

signals:
    void mailStrChanged();
    void passwordStrChanged();
    void errorMsgChanged();
    void signInRequested();
    void authStateChanged();
    void attemptCountChanged();
    void rememberMeChanged();
    void graphicsSystemChanged();
    void autoScaleChanged();
    void passwordTypedChanged();
    void passwordStoreAvailableChanged();
    void passwordStoreRefusedChanged();

private:
    void sendSignInRequest();
    void onSignInFinished(QNetworkReply *reply);
    void onResetPasswordFinished(QNetworkReply *reply);

    QNetworkAccessManager *m_network;
    QString m_mail;
    QString m_fakePassword;
    QString m_realPassword;
    QString m_errorMsg;
    AuthenticationState m_authState = NotSignedIn;
    bool m_rememberMe = true;
    int m_attemptCount = 0;
    bool m_passwordTyped = false;
    bool m_passwordStoreAvailable = true;
    bool m_passwordStoreRefused = false;
    bool m_held = false;
    bool m_sendOnRelease = false;
    // One sign-in at a time: a second one would start a second data layer.
    bool m_signInPending = false;
    QTimer m_loadingTimer;
};
