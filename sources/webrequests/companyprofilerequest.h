#pragma once

#include "companyprofiledata.h"
#include "marketdatarequest.h"

class QJsonObject;

// A company's description, size, sector and contact details from the data
// vendor, for one symbol.
class CompanyProfileRequest : public MarketDataRequest
{
    Q_OBJECT
public:
    explicit CompanyProfileRequest(const QString &symbol, QObject *parent = nullptr);

    void onReplyFinished(QNetworkReply *reply) override;

signals:
    // Fires once for every reply; the record is empty unless the code is
    // NoError, and lives only for the duration of the signal.
    void companyProfileData(const CompanyProfileData &data, MarketDataRequest::ErrorCode errorCode);

protected:
    void addCommonQueryParameters(const QString &symbol);

private:
    static void readProfile(const QJsonObject &profile, CompanyProfileData &data);
};
