/*
 * Stores the new value first and emits the matching change signal second, so a directly connected
 * receiver already reads the new value through the getter. The signals carry no argument, and the
 * setters do not depend on one another: filling a whole profile gives one notification per field
 * and none for the profile as a whole.
 */
#include "userinfo.h"

UserInfo::UserInfo(QObject *parent)
    : QObject(parent)
{
}

void UserInfo::setId(const QString &value)
{
    m_id = value;
    emit idChanged();
}

void UserInfo::setFirstName(const QString &value)
{
    m_firstName = value;
    emit firstNameChanged();
}

void UserInfo::setLastName(const QString &value)
{
    m_lastName = value;
    emit lastNameChanged();
}

void UserInfo::setPhone(const QString &value)
{
    m_phone = value;
    emit phoneChanged();
}

void UserInfo::setMail(const QString &value)
{
    m_mail = value;
    emit mailChanged();
}

void UserInfo::setCity(const QString &value)
{
    m_city = value;
    emit cityChanged();
}

void UserInfo::setStateAddr(const QString &value)
{
    m_stateAddr = value;
    emit stateAddrChanged();
}

void UserInfo::setPostalCode(const QString &value)
{
    m_postalCode = value;
    emit postalCodeChanged();
}

void UserInfo::setNickName(const QString &value)
{
    m_nickName = value;
    emit nickNameChanged();
}

void UserInfo::setUserName(const QString &value)
{
    m_userName = value;
    emit userNameChanged();
}

// Unlike the other fields, this one is announced by a signal that no property names, so a property
// binding does not notice the change.
void UserInfo::setPassword(const QString &value)
{
    m_password = value;
    emit passwordChanged();
}

void UserInfo::setDateCreated(const QString &value)
{
    m_dateCreated = value;
    emit dateCreatedChanged();
}

void UserInfo::setLastModified(const QString &value)
{
    m_lastModified = value;
    emit lastModifiedChanged();
}

void UserInfo::setNotes(const QString &value)
{
    m_notes = value;
    emit notesChanged();
}

void UserInfo::setOwner(const QString &value)
{
    m_owner = value;
    emit ownerChanged();
}
