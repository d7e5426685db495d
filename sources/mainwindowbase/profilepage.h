/*
 * Declares six independent text properties that QML can read, write and bind to. A write from QML
 * goes through the property's setter, which stores the text and emits the NOTIFY signal; bindings
 * then call the getter again. Nothing here checks or saves the texts, so a change lasts only as
 * long as the object.
 */
#pragma once

#include <QObject>
#include <QString>

// The six texts of a profile page, offered to QML. It starts with sample
// values that show the user what each field is for.
class ProfilePage : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString firstName READ firstName WRITE setFirstName NOTIFY firstNameChanged)
    Q_PROPERTY(QString lastName READ lastName WRITE setLastName NOTIFY lastNameChanged)
    Q_PROPERTY(QString occupation READ occupation WRITE setOccupation NOTIFY occupationChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString company READ company WRITE setCompany NOTIFY companyChanged)
    Q_PROPERTY(QString location READ location WRITE setLocation NOTIFY locationChanged)

public:
    // A parent, when given, deletes this object along with itself.
    explicit ProfilePage(QObject *parent = nullptr);

    QString firstName() const { return m_firstName; }
    void setFirstName(const QString &value);
    QString lastName() const { return m_lastName; }
    void setLastName(const QString &value);
    QString occupation() const { return m_occupation; }
    void setOccupation(const QString &value);
    QString email() const { return m_email; }
    void setEmail(const QString &value);
    QString company() const { return m_company; }
    void setCompany(const QString &value);
    QString location() const { return m_location; }
    void setLocation(const QString &value);

signals:
    // The signals carry no value: a receiver calls the matching getter for the new text.
    void firstNameChanged();
    void lastNameChanged();
    void occupationChanged();
    void emailChanged();
    void companyChanged();
    void locationChanged();

private:
    QString m_firstName;
    QString m_lastName;
    QString m_occupation;
    QString m_email;
    QString m_company;
    QString m_location;
};
