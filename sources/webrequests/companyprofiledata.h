#pragma once

#include <QMetaType>
#include <QString>

// A company's profile. The request fills what the vendor knows; the name,
// market, symbol, industry and sub-industry are the receiver's to fill from
// the listing store.
struct CompanyProfileData
{
    QString companyName;
    QString marketName;
    QString symbol;
    QString address;
    QString city;
    QString stateName;
    QString country;
    QString telephone;
    QString postalCode;
    QString website;
    QString email;
    QString sector;
    QString industry;
    QString subindustry;
    QString employees;
    QString description;
};

Q_DECLARE_METATYPE(CompanyProfileData)
