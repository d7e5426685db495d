/*
 * Holds the six texts in memory and announces each write. Every setter assigns its field and then
 * emits that field's own signal, even when the new text equals the old one.
 */
#include "profilepage.h"

ProfilePage::ProfilePage(QObject *parent)
    : QObject(parent)
    , m_firstName(QStringLiteral("Jane"))
    , m_lastName(QStringLiteral("Doe"))
    , m_occupation(QStringLiteral("Ex: President CEO of XYZ"))
    , m_email(QStringLiteral("jane.doe@example.com"))
    , m_company(QStringLiteral("Company name"))
    , m_location(QStringLiteral("New York City"))
{
}

void ProfilePage::setFirstName(const QString &value)
{
    // The field is assigned before the signal goes out, so a slot that runs during the emission
    // already reads the new text.
    m_firstName = value;
    emit firstNameChanged();
}

void ProfilePage::setLastName(const QString &value)
{
    m_lastName = value;
    emit lastNameChanged();
}

void ProfilePage::setOccupation(const QString &value)
{
    m_occupation = value;
    emit occupationChanged();
}

void ProfilePage::setEmail(const QString &value)
{
    m_email = value;
    emit emailChanged();
}

void ProfilePage::setCompany(const QString &value)
{
    m_company = value;
    emit companyChanged();
}

void ProfilePage::setLocation(const QString &value)
{
    m_location = value;
    emit locationChanged();
}
