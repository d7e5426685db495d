/*
 * Carries a user's profile as plain strings from the code that signs in to C++ receivers and to
 * views that bind to the properties. WebSocketAuth::parseAndConstrUser fills one from the server's
 * answer, while WebAuth sends one out with nothing filled in. Each Q_PROPERTY names its getter,
 * setter and signal, so a rename has to be made in all of these places together.
 */
#pragma once

#include <QObject>
#include <QString>

// The signed-in user's profile as a sign-in back end reports it. Every value
// starts empty; every setter stores and notifies, also when nothing changed.
class UserInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id WRITE setId NOTIFY idChanged)
    Q_PROPERTY(QString firstName READ firstName WRITE setFirstName NOTIFY firstNameChanged)
    Q_PROPERTY(QString lastName READ lastName WRITE setLastName NOTIFY lastNameChanged)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY phoneChanged)
    Q_PROPERTY(QString mail READ mail WRITE setMail NOTIFY mailChanged)
    Q_PROPERTY(QString city READ city WRITE setCity NOTIFY cityChanged)
    Q_PROPERTY(QString stateAddr READ stateAddr WRITE setStateAddr NOTIFY stateAddrChanged)
    Q_PROPERTY(QString postalCode READ postalCode WRITE setPostalCode NOTIFY postalCodeChanged)
    Q_PROPERTY(QString nickName READ nickName WRITE setNickName NOTIFY nickNameChanged)
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY userNameChanged)
    // The password has no property: the clear text never reaches a view.
    Q_PROPERTY(QString dateCreated READ dateCreated WRITE setDateCreated NOTIFY dateCreatedChanged)
    Q_PROPERTY(QString lastModified READ lastModified WRITE setLastModified NOTIFY lastModifiedChanged)
    Q_PROPERTY(QString notes READ notes WRITE setNotes NOTIFY notesChanged)
    Q_PROPERTY(QString owner READ owner WRITE setOwner NOTIFY ownerChanged)

public:
    // WebSocketAuth creates its objects without a parent and schedules their deletion itself in
    // finishAttempt().
    explicit UserInfo(QObject *parent = nullptr);

    // The getters return copies, which QString's implicit sharing keeps cheap; a copy stays valid
    // after this object is deleted.
    QString id() const { return m_id; }
    void setId(const QString &value);
    QString firstName() const { return m_firstName; }
    void setFirstName(const QString &value);
    QString lastName() const { return m_lastName; }
    void setLastName(const QString &value);
    QString phone() const { return m_phone; }
    void setPhone(const QString &value);
    QString mail() const { return m_mail; }
    void setMail(const QString &value);
    QString city() const { return m_city; }
    void setCity(const QString &value);
    QString stateAddr() const { return m_stateAddr; }
    void setStateAddr(const QString &value);
    QString postalCode() const { return m_postalCode; }
    void setPostalCode(const QString &value);
    QString nickName() const { return m_nickName; }
    void setNickName(const QString &value);
    QString userName() const { return m_userName; }
    void setUserName(const QString &value);
    // Neither a property, a slot nor Q_INVOKABLE exposes this pair, so it is reached from C++
    // only.
    QString password() const { return m_password; }
    void setPassword(const QString &value);
    // Both dates are kept as the text they arrive in; nothing here parses or checks them.
    QString dateCreated() const { return m_dateCreated; }
    void setDateCreated(const QString &value);
    // parseAndConstrUser() does not set this value, so it stays empty in a profile from the web
    // socket sign-in.
    QString lastModified() const { return m_lastModified; }
    void setLastModified(const QString &value);
    QString notes() const { return m_notes; }
    void setNotes(const QString &value);
    QString owner() const { return m_owner; }
    void setOwner(const QString &value);

signals:
    // No signal passes the new value: a receiver calls the getter, which already returns it.
    void idChanged();
    void firstNameChanged();
    void lastNameChanged();
    void phoneChanged();
    void mailChanged();
    void cityChanged();
    void stateAddrChanged();
    void postalCodeChanged();
    void nickNameChanged();
    void userNameChanged();
    void passwordChanged();
    void dateCreatedChanged();
    void lastModifiedChanged();
    void notesChanged();
    void ownerChanged();

private:
    QString m_id;
    QString m_firstName;
    QString m_lastName;
    QString m_phone;
    QString m_mail;
    QString m_city;
    QString m_stateAddr;
    QString m_postalCode;
    QString m_nickName;
    QString m_userName;
    QString m_password;
    QString m_dateCreated;
    QString m_lastModified;
    QString m_notes;
    QString m_owner;
};
