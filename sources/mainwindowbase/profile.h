#pragma once

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// The signed-in user: account fields, the three values the sign-in reply
// hands out, the terms-of-service flag and the picture, and the account
// server's REST calls made after sign-in. One per process (instance()); its
// prefix (getProfileUsername) begins every per-user file and settings key.
class Profile : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString firstName READ getFirstName WRITE setFirstName NOTIFY firstNameChanged)
    Q_PROPERTY(QString lastName READ getLastName WRITE setLastName NOTIFY lastNameChanged)
    Q_PROPERTY(QString occupation READ getOccupation WRITE setOccupation NOTIFY occupationChanged)
    Q_PROPERTY(QString company READ getCompany WRITE setCompany NOTIFY companyChanged)
    Q_PROPERTY(QString email READ getEmail WRITE setEmail NOTIFY emailChanged)
    // The password has no property: the clear text never reaches a view.
    Q_PROPERTY(QString country READ getCountry WRITE setCountry NOTIFY countryChanged)
    Q_PROPERTY(QString state READ getState WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(QString city READ getCity WRITE setCity NOTIFY cityChanged)
    Q_PROPERTY(QString twitterName READ getTwitterName WRITE setTwitterName NOTIFY twitterNameChanged)
    Q_PROPERTY(QString username READ getProfileUsername NOTIFY usernameChanged)
    Q_PROPERTY(QString picturePath READ getProfilePicturePath WRITE setProfilePicturePath NOTIFY
                   profilePicturePathChanged)
    Q_PROPERTY(QString nickname READ getNickname WRITE setNickname NOTIFY nicknameChanged)
    Q_PROPERTY(bool tosAccepted READ areTosAccepted WRITE setTosAccepted NOTIFY tosAcceptanceChanged)

public:
    static Profile *instance();

    // Relative to the working directory, the executable's folder.
    static const QString default_profile_picture_path;

    QString getFirstName() const { return m_firstName; }
    void setFirstName(const QString &value);
    QString getLastName() const { return m_lastName; }
    void setLastName(const QString &value);
    QString getOccupation() const { return m_occupation; }
    void setOccupation(const QString &value);
    QString getCompany() const { return m_company; }
    void setCompany(const QString &value);
    QString getEmail() const { return m_email; }
    void setEmail(const QString &value);
    QString getPassword() const { return m_password; }
    void setPassword(const QString &value);
    QString getCountry() const { return m_country; }
    void setCountry(const QString &value);
    QString getState() const { return m_state; }
    void setState(const QString &value);
    QString getCity() const { return m_city; }
    void setCity(const QString &value);
    QString accessToken() const { return m_accessToken; }
    void setAccessToken(const QString &value) { m_accessToken = value; }
    QString clientId() const { return m_clientId; }
    void setClientID(const QString &value) { m_clientId = value; }
    QString uid() const { return m_uid; }
    void setUid(const QString &value) { m_uid = value; }
    QString getTwitterName() const { return m_twitterName; }
    void setTwitterName(const QString &value);
    QString getNickname() const;
    void setNickname(const QString &value);
    QString getUserID() const { return m_userId; }
    void setUserID(const QString &value) { m_userId = value; }
    bool areTosAccepted() const { return m_tosAccepted; }
    void setTosAccepted(bool accepted);

    // The e-mail turned into a name that is safe as the start of a file name.
    QString getProfileUsername() const;
    static QString userPrefixFor(const QString &email);
    QString getFullName() const;
    QString getProfilePicturePath() const;
    QPixmap getProfilePicture() const;
    // A local file URL (as a file dialog gives it); the picture is replaced
    // when that file holds an image.
    void setProfilePicturePath(const QString &fileUrl);

    // True once a profile read succeeded; until then the fields hold no
    // server data and are never sent back.
    bool isProfileLoaded() const { return m_profileLoaded; }

    void loadProfile(const QString &email);
    // Whether the picture file exists: until a downloaded picture is saved
    // (or when the save folder was emptied) the editor shows the default one
    // instead of asking for a file that is not there.
    Q_INVOKABLE bool pictureFileExists() const;
    Q_INVOKABLE void updateProfileRequest();
    Q_INVOKABLE void changePassword(const QString &oldPassword, const QString &newPassword);
    void acceptTos();

signals:
    void firstNameChanged();
    void lastNameChanged();
    void emailChanged();
    void occupationChanged();
    void companyChanged();
    void passwordChanged();
    void countryChanged();
    void stateChanged();
    void cityChanged();
    void twitterNameChanged();
    void profilePicturePathChanged();
    void usernameChanged();
    void nicknameChanged();
    void tosAcceptanceChanged();
    void newNickname(const QString &nick);
    void loadFinished(bool success);

private:
    explicit Profile(QObject *parent = nullptr);
    ~Profile() override;

    enum class Request { ProfileRead, PictureDownload, PictureUpload, ProfileUpdate, PasswordChange, TosAcceptance };

    bool checkUsername();
    void loadProfilePicture(const QString &localFile);
    void loadPictureFromPictureFile();
    bool savePicture(const QImage &image) const;
    // Gives a user without a picture file a copy of the default picture.
    void ensurePictureFile(const QString &picturePath) const;
    void loadProfilePictureRequest(const QString &avatar);
    void updateProfilePictureRequest();
    QNetworkReply *sendAuthenticated(Request request, const QString &path, const QByteArray &verb,
                                     const QByteArray &body, const QByteArray &contentType);
    void reportNetworkError(Request request, const QString &code, const QString &detail);

    void onProfileReplyFinished(QNetworkReply *reply);
    void onPictureDownloadFinished(QNetworkReply *reply);
    void onPictureUploadFinished(QNetworkReply *reply);
    void onProfileUpdateFinished(QNetworkReply *reply);
    void onPasswordChangeFinished(QNetworkReply *reply, const QString &newPassword);
    void onTosAcceptanceFinished(QNetworkReply *reply);

    void applyProfile(const QJsonObject &profile);

    QString m_firstName = QStringLiteral("Not loaded");
    QString m_lastName = QStringLiteral("Not loaded");
    QString m_occupation;
    QString m_company = QStringLiteral("Not loaded");
    QString m_email = QStringLiteral("Not loaded");
    QString m_password;
    QString m_country = QStringLiteral("Not loaded");
    QString m_state = QStringLiteral("Not loaded");
    QString m_city;
    QString m_accessToken;
    QString m_clientId;
    QString m_uid;
    QString m_twitterName;
    QString m_nickname;
    QString m_loadedNickname;
    QString m_userId = QStringLiteral("Not loaded");
    // Kept as an image: a pixmap may not outlive the application object,
    // and this singleton does.
    QImage m_picture;
    bool m_tosAccepted = false;
    bool m_profileLoaded = false;
    QPointer<QNetworkAccessManager> m_network;
};
