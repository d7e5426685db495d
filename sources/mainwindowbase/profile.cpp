/*
 * Keeps the signed-in user's account data in one process-wide object and exchanges it with the
 * account server. The three credential values must be set before the authenticated calls; a
 * profile read then fills the fields through their setters, and only after that may an update send
 * them back. Authenticated requests share one sender, and their replies come back later to a
 * handler for each kind of request, which changes state, emits signals or shows a message box. The
 * picture lives both in memory and as a PNG in the save folder under a name derived from the
 * e-mail, so the e-mail has to be set before that file is looked up.
 */
#include "profile.h"

#include "accountapi.h"
#include "passwordstore.h"

#include <messagepresenter.h>
#include <peruserfile.h>
#include <settings.h>
#include <uncompressednetworkaccessmanager.h>
#include <utilities.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonObject>
#include <QNetworkReply>
#include <QUrl>

const QString Profile::default_profile_picture_path = QStringLiteral("Resources/Icons/default_user.png");

namespace {

// Width and height, in pixels, of a picture read from a local file. The aspect ratio is ignored,
// so a 356 x 178 image is squeezed to 178 x 178.
constexpr int pictureSize = 178;
// Separates the parts of the picture upload. The Content-Type header and the body must carry the
// same text, so both take it from here.
const QByteArray uploadBoundary = QByteArrayLiteral("WebKitFormBoundaryE19zNvXGzXaLvS5C");

void showBox(const QString &title, const QString &text, Qt::WindowModality modality = Qt::NonModal)
{
    // Plain text, because some callers append the server's own message, and markup in it must not
    // be interpreted.
    MessagePresenter::notify(MessagePresenter::Kind::Information, nullptr, title, text, modality, Qt::PlainText);
}

} // namespace

Profile *Profile::instance()
{
    // Built on the first call and destroyed with the other statics, after main() has returned.
    static Profile profile;
    return &profile;
}

Profile::Profile(QObject *parent)
    : QObject(parent)
{
    // The e-mail still has its initial value "Not loaded" here, so this path ends in "Not
    // loaded.png". The user's own picture comes in later, through applyProfile().
    const QString picturePath = getProfilePicturePath();
    ensurePictureFile(picturePath);
    loadProfilePicture(picturePath);

    m_network = new UncompressedNetworkAccessManager(this);
    // The network manager must go while the application object still exists;
    // this singleton itself lives until static destruction.
    qAddPostRoutine([] { delete Profile::instance()->m_network.data(); });
}

Profile::~Profile() = default;

void Profile::setFirstName(const QString &value)
{
    m_firstName = value;
    emit usernameChanged();
    emit firstNameChanged();
}

void Profile::setLastName(const QString &value)
{
    m_lastName = value;
    emit usernameChanged();
    emit lastNameChanged();
}

void Profile::setOccupation(const QString &value)
{
    m_occupation = value;
    emit occupationChanged();
}

void Profile::setCompany(const QString &value)
{
    m_company = value;
    emit companyChanged();
}

void Profile::setEmail(const QString &value)
{
    m_email = value;
    emit emailChanged();
}

void Profile::setPassword(const QString &value)
{
    m_password = value;
    emit passwordChanged();
}

void Profile::setCountry(const QString &value)
{
    m_country = value;
    emit countryChanged();
}

void Profile::setState(const QString &value)
{
    m_state = value;
    emit stateChanged();
}

void Profile::setCity(const QString &value)
{
    m_city = value;
    emit cityChanged();
}

void Profile::setTwitterName(const QString &value)
{
    m_twitterName = value;
    emit twitterNameChanged();
}

QString Profile::getNickname() const
{
    // With an empty nickname the user id stands in: "" with id "42" gives "42". Callers that need
    // the name as shown use this getter, not the field.
    return m_nickname.isEmpty() ? m_userId : m_nickname;
}

void Profile::setNickname(const QString &value)
{
    m_nickname = value;
    emit nicknameChanged();
}

void Profile::setTosAccepted(bool accepted)
{
    // Unlike the text setters, this one is silent when nothing changes: a profile reply that
    // confirms an acceptance already made by acceptTos() emits no second signal.
    if (m_tosAccepted == accepted)
        return;
    m_tosAccepted = accepted;
    emit tosAcceptanceChanged();
}

QString Profile::getProfileUsername() const
{
    return userPrefixFor(m_email);
}

QString Profile::userPrefixFor(const QString &email)
{
    // "@" and "." become "_" as they always have, so existing users keep
    // their files. Anything that could lead a file name out of the save
    // folder, or break it, goes the same way.
    QString prefix = email;
    // Each character is replaced one for one, so the length stays the same: "a.b@c" becomes
    // "a_b_c". Changing this set would give existing users other file names.
    for (QChar &c : prefix) {
        if (c == QLatin1Char('@') || c == QLatin1Char('.') || c == QLatin1Char('/') || c == QLatin1Char('\\')
            || c == QLatin1Char(':') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return prefix;
}

QString Profile::getFullName() const
{
    return m_firstName + QLatin1Char(' ') + m_lastName;
}

QString Profile::getProfilePicturePath() const
{
    // Worked out on every call rather than stored, because it follows the e-mail: after setEmail()
    // it names another file.
    const QString fileName = getProfileUsername() + QStringLiteral(".png");
    Utilities::moveToNewLocation(fileName);
    return Utilities::getSaveLocation() + QLatin1Char('/') + fileName;
}

bool Profile::pictureFileExists() const
{
    return QFileInfo::exists(getProfilePicturePath());
}

QPixmap Profile::getProfilePicture() const
{
    return QPixmap::fromImage(m_picture);
}

void Profile::setProfilePicturePath(const QString &fileUrl)
{
    // Only a file URL yields a path here; a plain path without the scheme gives an empty string
    // and is ignored. The picturePath property is thus written as a URL but read back as a plain
    // path.
    const QString localFile = QUrl(fileUrl).toLocalFile();
    qDebug() << "Profile picture chosen:" << localFile;
    if (localFile.isEmpty() || !QFile::exists(localFile))
        return;
    QImage image(localFile);
    if (image.isNull()) {
        // Keep the current picture rather than replace it with nothing.
        qWarning() << "Profile picture is not a readable image:" << localFile;
        return;
    }
    m_picture = image.scaled(pictureSize, pictureSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // The file is written before the signal because its path usually stays the same: the signal
    // says that the content is new, and a view may read the file at once. The server gets the
    // picture only with the next updateProfileRequest().
    savePicture(m_picture);
    emit profilePicturePathChanged();
}

// An unreadable file clears the picture here, whereas setProfilePicturePath() keeps the current
// one. No signal is emitted; a caller whose views must follow emits it.
void Profile::loadProfilePicture(const QString &localFile)
{
    const QImage image(localFile);
    m_picture = image.isNull()
        ? QImage()
        : image.scaled(pictureSize, pictureSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

bool Profile::savePicture(const QImage &image) const
{
    // The image is encoded in memory first, so a failed encoding leaves the file on disk
    // untouched.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) {
        qWarning().noquote() << "Profile picture could not be encoded:" << writer.errorString();
        return false;
    }
    // Per-user: written whole, owner-only, in the owner-only save folder.
    return PerUserFile::write(getProfilePicturePath(), png);
}

void Profile::ensurePictureFile(const QString &picturePath) const
{
    // An existing file is never replaced, so a picture the user already has survives repeated
    // calls.
    if (QFile::exists(picturePath))
        return;
    // The user's own copy of the default picture, written like every
    // per-user file (a plain copy would carry the bundle file's mode).
    QFile defaultPicture(default_profile_picture_path);
    if (!defaultPicture.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "The default profile picture" << default_profile_picture_path << "cannot be read.";
        return;
    }
    PerUserFile::write(picturePath, defaultPicture.readAll());
}

// ---------------------------------------------------------------------------
// Requests

QNetworkReply *Profile::sendAuthenticated(Request request, const QString &path, const QByteArray &verb,
                                          const QByteArray &body, const QByteArray &contentType)
{
    // The address is checked before the tokens are attached, so a refused address gets no request
    // at all. A null result means that nothing was sent and no handler will run; the caller has to
    // stop there.
    const QUrl url = AccountApi::url(path);
    if (!AccountApi::mayCarryCredentials(url)) {
        reportNetworkError(request, QStringLiteral("InsecureAccountServerAddress"),
                           QStringLiteral("the account server address is neither https nor on this machine: ")
                               + url.toString());
        return nullptr;
    }
    // The pointer turns null by itself once the application's post routine has deleted the
    // manager; later requests are dropped without a message.
    if (!m_network)
        return nullptr;
    QNetworkRequest networkRequest = AccountApi::request(url, false);
    // A GET passes an empty content type, since it has no body to describe.
    if (!contentType.isEmpty())
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    AccountApi::setAuthHeaders(networkRequest, m_accessToken, m_clientId, m_uid);
    if (verb == "GET")
        return m_network->get(networkRequest);
    if (verb == "POST")
        return m_network->post(networkRequest, body);
    // Every verb other than GET and POST ends up here as a PUT; a further verb needs its own
    // branch above.
    return m_network->put(networkRequest, body);
}

void Profile::reportNetworkError(Request request, const QString &code, const QString &detail)
{
    // The code and detail go to the log only, while the user sees a general sentence. There is no
    // default branch, so compilers can warn when a new Request value is not handled.
    switch (request) {
    case Request::ProfileRead:
        qCritical().noquote() << "Load Profile Error " + code << detail;
        showBox(tr("Load profile"), tr("Error occured while loading your profile data."));
        break;
    case Request::ProfileUpdate:
        qCritical().noquote() << "Update profile Error " + code << detail;
        showBox(tr("Profile update"), tr("Error occured while updating your profile data."));
        break;
    case Request::PictureUpload:
        qCritical().noquote() << "Update profile picture Error " + code << detail;
        showBox(tr("Picture update"), tr("Error occured while updating your profile picture."));
        break;
    case Request::PictureDownload:
        qDebug().noquote() << "Load profile picture Error " + code << detail;
        showBox(tr("Profile picture load"), tr("Error occured while loading your profile picture."));
        break;
    case Request::PasswordChange:
        qCritical().noquote() << "Update profile Error " + code << detail;
        showBox(tr("Change password"), tr("Error occured while updating your password."));
        break;
    case Request::TosAcceptance:
        qWarning().noquote() << "Accept TOS error: " + code << detail;
        showBox(tr("Terms Of Service"), tr("Error occured while updating your TOS."));
        break;
    }
}

void Profile::loadProfile(const QString &)
{
    // The argument is unused: the account is identified by the values given to setAuthHeaders(),
    // so those must be set before this call.
    QNetworkReply *reply = sendAuthenticated(Request::ProfileRead, QLatin1String(AccountApi::profilePath), "GET", {}, {});
    if (!reply) {
        // This is emitted before loadProfile() returns, so a listener has to be connected before
        // the call.
        emit loadFinished(false);
        return;
    }
    AccountApi::whenFinished(reply, this, [this](QNetworkReply *finished) { onProfileReplyFinished(finished); });
}

void Profile::onProfileReplyFinished(QNetworkReply *reply)
{
    // A missing "success" counts as true: {"id":7} is accepted, while {"success":false,"id":7} and
    // an id sent as the string "7" are refused. A refused reply leaves the fields and
    // m_profileLoaded as they were, so an earlier successful read still counts.
    const AccountApi::Reply answer = AccountApi::read(reply);
    if (answer.failed()) {
        reportNetworkError(Request::ProfileRead, answer.errorName(), answer.errorText);
        emit loadFinished(false);
        return;
    }
    // A profile always carries its account's id: a reply without one ({} or
    // {"success":true}) holds no profile. Taking it as an empty profile would
    // blank every field, and the next save would blank the account on the
    // server as well.
    if (!answer.isObject || !answer.object.value(QLatin1String("success")).toBool(true)
        || !answer.object.value(QLatin1String("id")).isDouble()) {
        reportNetworkError(Request::ProfileRead, QStringLiteral("UnreadableProfile"),
                           QStringLiteral("the reply holds no profile"));
        emit loadFinished(false);
        return;
    }
    // The fields are filled before the flag is set and the signal sent, so listeners to
    // loadFinished(true) find the new data. A picture from the server may still be on its way
    // then.
    applyProfile(answer.object);
    m_profileLoaded = true;
    emit loadFinished(true);
}

void Profile::applyProfile(const QJsonObject &profile)
{
    // A key that is missing, null or not a string gives an empty string, which replaces the old
    // value: {"city":null} leaves the city empty.
    auto text = [&profile](const char *key) { return profile.value(QLatin1String(key)).toString(); };
    setFirstName(text("firstName"));
    setLastName(text("lastName"));
    setOccupation(text("occupation"));
    setCompany(text("company"));
    setCountry(text("country"));
    setState(text("state"));
    setCity(text("city"));
    setTwitterName(text("twitter_screenname"));

    const int id = profile.value(QLatin1String("id")).toInt();
    // Set before nicknameChanged() goes out, because getNickname() falls back to the id when the
    // nickname is empty.
    m_userId = QString::number(id);

    setTosAccepted(profile.value(QLatin1String("tos_agreement")).toBool());

    const QJsonValue nickname = profile.value(QLatin1String("nickname"));
    // Only a missing or null nickname gets the generated one, such as "User_42" for id 42; an
    // empty string from the server is kept as empty.
    m_nickname = nickname.isNull() || nickname.isUndefined() ? QStringLiteral("User_") + QString::number(id)
                                                              : nickname.toString();
    // The last nickname known to the server: checkUsername() compares with it and restores it, and
    // a successful update moves it on.
    m_loadedNickname = m_nickname;
    emit nicknameChanged();

    const QJsonValue avatar = profile.value(QLatin1String("avatar"));
    // With an avatar the picture arrives later, and profilePicturePathChanged() is emitted by the
    // download handler. Without one the local file is used at once; its name comes from the e-mail
    // set by setEmail(), as no e-mail is taken from the reply.
    if (avatar.isString() && !avatar.toString().isEmpty()) {
        qDebug() << "avatar" << avatar.toString();
        loadProfilePictureRequest(avatar.toString());
    } else {
        qDebug() << "avatar is null";
        const QString picturePath = getProfilePicturePath();
        ensurePictureFile(picturePath);
        loadProfilePicture(picturePath);
        emit profilePicturePathChanged();
    }
}

void Profile::loadProfilePictureRequest(const QString &avatar)
{
    // Plain joining can change the host: a server address ending in "host" and an avatar
    // ".other/a.png" give the host "host.other". The finished address is therefore what gets
    // checked, not the avatar text.
    const QUrl url(AccountApi::serverAddress() + avatar);
    qDebug() << "Profile picture address:" << url.toString();
    // The address is the server's own text; only the account server itself
    // is asked for the picture.
    if (!AccountApi::isOnAccountServer(url)) {
        qWarning() << "Profile picture not fetched: its address is not on the account server:" << url.toString();
        return;
    }
    if (!m_network)
        return;
    // Sent without setAuthHeaders(), so the picture request does not carry the user's tokens.
    QNetworkReply *reply = m_network->get(AccountApi::request(url, false));
    AccountApi::whenFinished(reply, this, [this](QNetworkReply *finished) { onPictureDownloadFinished(finished); });
}

void Profile::onPictureDownloadFinished(QNetworkReply *reply)
{
    const AccountApi::Reply answer = AccountApi::read(reply);
    if (answer.failed()) {
        reportNetworkError(Request::PictureDownload, answer.errorName(), answer.errorText);
        return;
    }
    const QImage image = QImage::fromData(answer.body, "PNG");
    // Data that cannot be decoded leaves the current picture and its file alone, and the user sees
    // no box.
    if (image.isNull()) {
        qDebug() << "not loaded";
        return;
    }
    // The file is written before the signal, as views may read it by path. The image keeps the
    // size it arrived in; only pictures read from local files are scaled.
    savePicture(image);
    m_picture = image;
    emit profilePicturePathChanged();
}

bool Profile::checkUsername()
{
    const QString nickname = getNickname();
    // An unchanged name passes before the prefix is tested. Otherwise a user with the generated
    // "User_42" could not save any other field.
    if (nickname == m_loadedNickname)
        return true;
    // Case does not matter: a newly typed "user_bob" is refused too, the last loaded nickname
    // comes back, and the false result stops the update.
    if (nickname.startsWith(QLatin1String("User_"), Qt::CaseInsensitive)) {
        showBox(tr("Invalid nickname"), tr("The nickname you typed does not comply with the nickname writing rules.\n"
                                           "A nickname should not start with \"User_\""));
        setNickname(m_loadedNickname);
        return false;
    }
    return true;
}

void Profile::updateProfileRequest()
{
    // Until a read has succeeded, several fields still hold the text "Not loaded", which would be
    // saved to the account as real data.
    if (!m_profileLoaded) {
        qWarning() << "Profile update refused: no profile has been read from the server yet";
        showBox(tr("Profile update"),
                tr("Your profile has not been loaded from the server yet, so it cannot be saved. "
                   "Please try again later."));
        return;
    }
    if (!checkUsername())
        return;

    // These form keys are not the keys of the profile reply: "first_name" here is "firstName" in
    // applyProfile(). A new field needs both spellings checked.
    const AccountApi::FormFields fields = {
        {QStringLiteral("first_name"), m_firstName},
        {QStringLiteral("last_name"), m_lastName},
        {QStringLiteral("occupation"), m_occupation},
        {QStringLiteral("company"), m_company},
        {QStringLiteral("country"), m_country},
        {QStringLiteral("state"), m_state},
        {QStringLiteral("city"), m_city},
        {QStringLiteral("twitter_screenname"), m_twitterName},
        {QStringLiteral("nickname"), getNickname()},
    };

    // The picture goes out as a request of its own on each save, changed or not. Nothing waits for
    // it: the fields are sent whatever becomes of the upload, and each request has its own
    // handler.
    updateProfilePictureRequest();

    QNetworkReply *reply = sendAuthenticated(Request::ProfileUpdate, QLatin1String(AccountApi::usersPath), "PUT",
                                             AccountApi::formBody(fields),
                                             QByteArrayLiteral("application/x-www-form-urlencoded"));
    if (!reply)
        return;
    AccountApi::whenFinished(reply, this, [this](QNetworkReply *finished) { onProfileUpdateFinished(finished); });
}

void Profile::onProfileUpdateFinished(QNetworkReply *reply)
{
    AccountApi::Reply answer;
    if (!AccountApi::readAnswer(reply, &answer, [this](const QString &code, const QString &detail) {
            reportNetworkError(Request::ProfileUpdate, code, detail);
        }))
        return;
    if (answer.succeeded()) {
        const QString nickname = getNickname();
        // The new name is announced only once the server has taken it. The stored copy is updated
        // before the signal, so another save with the same name emits nothing.
        if (m_loadedNickname != nickname) {
            m_loadedNickname = nickname;
            emit newNickname(nickname);
        }
        showBox(tr("Profile update"), tr("Your profile has been successfully updated."), Qt::ApplicationModal);
        qDebug() << "success update profile";
        return;
    }
    const QString message = answer.message();
    // A refusal that mentions the nickname in any case brings back the last accepted one; the
    // other edited fields stay, so the user can correct them and save again.
    if (message.contains(QLatin1String("nickname"), Qt::CaseInsensitive))
        setNickname(m_loadedNickname);
    showBox(tr("Profile update"), tr("Error occured while updating your profile. Error ") + message);
    qDebug() << "failed update profile";
}

void Profile::updateProfilePictureRequest()
{
    QByteArray png;
    {
        // The inner block ends the buffer's life before the bytes are used below.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        m_picture.save(&buffer, "PNG");
    }
    // The file name sits inside a quoted header value.
    QString fileName = getProfilePicturePath();
    // A bare quote would end the header value early: a"b.png is sent as a%22b.png.
    fileName.replace(QLatin1Char('"'), QLatin1String("%22"));

    QByteArray body;
    body += "--" + uploadBoundary + "\r\n";
    body += QStringLiteral("Content-Disposition: form-data; name=\"file\"; filename=\"%1\"\r\n").arg(fileName).toUtf8();
    // The second line break makes the empty line that ends the part's headers; without it the
    // picture's bytes would be read as header text.
    body += "Content-Type: image/png\r\n\r\n";
    body += png;
    body += "\r\n";
    // The two dashes after the boundary mark the end of the whole body, not the start of another
    // part.
    body += "--" + uploadBoundary + "--\r\n";

    QNetworkReply *reply = sendAuthenticated(Request::PictureUpload, QLatin1String(AccountApi::avatarUploadPath), "POST",
                                             body, "multipart/form-data; boundary=" + uploadBoundary);
    if (!reply)
        return;
    AccountApi::whenFinished(reply, this, [this](QNetworkReply *finished) { onPictureUploadFinished(finished); });
}

void Profile::onPictureUploadFinished(QNetworkReply *reply)
{
    AccountApi::Reply answer;
    if (!AccountApi::readAnswer(reply, &answer, [this](const QString &code, const QString &detail) {
            reportNetworkError(Request::PictureUpload, code, detail);
        }))
        return;
    if (answer.succeeded()) {
        qDebug() << "success update picture";
        return;
    }
    // An answer in which the server refuses the picture is only logged; the message box belongs to
    // reportNetworkError().
    qCritical() << "failed update picture";
    qCritical().noquote() << answer.message();
}

void Profile::changePassword(const QString &oldPassword, const QString &newPassword)
{
    // Checked locally against the password held in memory, before any request is sent. Blanks at
    // either end do not count, so " abc " matches "abc"; the new password is sent exactly as
    // typed.
    if (oldPassword.trimmed() != m_password.trimmed()) {
        showBox(tr("Change password"), tr("The old password you typed do not match.\n Please type the correct old "
                                          "password in old password field and try again."));
        return;
    }
    const AccountApi::FormFields fields = {{QStringLiteral("password"), newPassword}};
    QNetworkReply *reply = sendAuthenticated(Request::PasswordChange, QLatin1String(AccountApi::changePasswordPath),
                                             "PUT", AccountApi::formBody(fields),
                                             QByteArrayLiteral("application/x-www-form-urlencoded"));
    if (!reply)
        return;
    // The new password is captured by value: the reply comes after changePassword() has returned,
    // when a reference to its argument might no longer be valid.
    AccountApi::whenFinished(reply, this, [this, newPassword](QNetworkReply *finished) { onPasswordChangeFinished(finished, newPassword); });
}

void Profile::onPasswordChangeFinished(QNetworkReply *reply, const QString &newPassword)
{
    AccountApi::Reply answer;
    if (!AccountApi::readAnswer(reply, &answer, [this](const QString &code, const QString &detail) {
            reportNetworkError(Request::PasswordChange, code, detail);
        }))
        return;
    // Memory, settings and password store change only after the server has agreed; on a refusal
    // all three keep the old password.
    if (answer.succeeded()) {
        showBox(tr("Change password"), tr("Your password has been successfully updated."));
        // The remembered password is the old one now; the next start asks.
        Settings(Utilities::getMainSettingsFilePath()).setValue(QStringLiteral("password"), QString());
        // The settings value is blanked above and the store's entry removed here, so neither place
        // offers the old password again. The empty callback means the outcome of the removal is
        // not waited for.
        PasswordStore::instance()->remove(PasswordStore::entryName(), nullptr, {});
        // A second change in this run checks the old password against this one.
        setPassword(newPassword);
        qDebug() << "success update password";
        return;
    }
    const QString message = answer.message();
    showBox(tr("Change password"), tr("Error occured while updating your password. Error: ") + message);
    qCritical().noquote() << "failed update password: " + message;
}

void Profile::acceptTos()
{
    // Set before the request goes out, so views follow at once instead of waiting for the reply.
    setTosAccepted(true);
    // This goes to the same path as a profile update but sends a single field, so it does not need
    // a loaded profile as updateProfileRequest() does.
    const AccountApi::FormFields fields = {{QStringLiteral("tos_agreement"), QStringLiteral("true")}};
    QNetworkReply *reply = sendAuthenticated(Request::TosAcceptance, QLatin1String(AccountApi::usersPath), "PUT",
                                             AccountApi::formBody(fields),
                                             QByteArrayLiteral("application/x-www-form-urlencoded"));
    if (!reply)
        return;
    AccountApi::whenFinished(reply, this, [this](QNetworkReply *finished) { onTosAcceptanceFinished(finished); });
}

void Profile::onTosAcceptanceFinished(QNetworkReply *reply)
{
    const AccountApi::Reply answer = AccountApi::read(reply);
    qDebug() << "acceptTosFinished" << answer.body;
    if (answer.failed())
        qWarning() << "TOS reply" << answer.errorText;
    // A failed request that still brought a JSON object goes on to the check below, where the
    // server's own message is shown. Only a failure without such an object gets the general
    // network error box.
    if (answer.failed() && !answer.isObject) {
        reportNetworkError(Request::TosAcceptance, answer.errorName(), answer.errorText);
        return;
    }
    if (!answer.succeeded())
        showBox(tr("Terms Of Service"), tr("Error occured while updating your TOS. Error: ") + answer.message());
}
