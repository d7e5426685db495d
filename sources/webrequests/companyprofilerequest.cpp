/*
 * Asks the data vendor for one symbol's company profile and flattens the nested JSON answer into a
 * record of strings. The constructor fixes the query, and onReplyFinished takes the reply through
 * a network check, decompression, parsing and a shape check before readProfile copies the fields.
 * Whichever step fails, the record is still untouched at that point, so the signal carries an
 * empty one along with the error code. Sections missing from the profile are no failure: their
 * fields just stay empty.
 */
#include "companyprofilerequest.h"

#include "replybodyexcerpt.h"

#include "networkerrorname.h"

#include <unzipper.h>
#include <utilities.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

#include <cmath>
#include <exception>

namespace {
// A non-empty object, or nothing to read.
bool readable(const QJsonValue &value)
{
    // A null, a string or an empty {} all count as absent, so the caller leaves the fields of that
    // section at their defaults.
    return value.isObject() && !value.toObject().isEmpty();
}

// Numbers are whole counts and codes here: written as integers, never as
// "1e+06" or "10001.0".
QString integerText(const QJsonValue &value)
{
    const double number = std::trunc(value.toDouble());
    // Beyond 64 bits a cast would be undefined; such a figure is nonsense
    // anyway, and printing it whole keeps it visible as such.
    if (std::abs(number) >= 9.0e18)
        return QString::number(number, 'f', 0);
    return QString::number(static_cast<qint64>(number));
}

// A value that is missing or not a string comes back empty. A number would be lost here too, which
// is why employees and postcode are handled apart.
QString text(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

// The start of the body as the chart log shows it (a bad reply can be megabytes).
QString loggableBody(const QByteArray &body)
{
    return replyBodyExcerpt(body);
}
}

CompanyProfileRequest::CompanyProfileRequest(const QString &symbol, QObject *parent)
    : MarketDataRequest(parent)
{
    addCommonQueryParameters(symbol);
    setServiceType(Pull);
}

void CompanyProfileRequest::addCommonQueryParameters(const QString &symbol)
{
    addQueryParameter(QStringLiteral("mtd"), QStringLiteral("getCompanyBySymbol.json"));
    addQueryParameter(QStringLiteral("symbol"), symbol);
    addQueryParameter(QStringLiteral("fullDescription"), QStringLiteral("true"));
    // This asks for a compressed body, which is why onReplyFinished uncompresses before it parses.
    addQueryParameter(QStringLiteral("gzip"), QStringLiteral("on"));
}

void CompanyProfileRequest::onReplyFinished(QNetworkReply *reply)
{
    CompanyProfileData data;
    ErrorCode code = errorCode(reply);
    if (code != NoError) {
        qCritical().noquote() << QStringLiteral("Network error: ") + networkErrorName(reply->error());
        emit companyProfileData(data, code);
        return;
    }

    QByteArray body = reply->readAll();
    try {
        // When this throws, the assignment never happens, so body still holds the bytes as
        // received and the parser below gets a try at them.
        body = Unzipper::gUncompress(body);
    } catch (const std::exception &) {
        const QString message = QStringLiteral("Uncompression of company data failed. Trying to parse as plain XML.");
        qCritical().noquote() << message;
        Utilities::logChart(message);
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        const QString message = QStringLiteral("Data is not in JSON format. Error parsing: ") + parseError.errorString();
        qCritical().noquote() << message;
        Utilities::logChart(message);
        Utilities::logChart(loggableBody(body));
        emit companyProfileData(data, InvalidData);
        return;
    }

    // Each step yields an empty object when the key is missing or has another type, so the one
    // test for "company" also catches a top-level array or a reply without "results".
    const QJsonObject results = document.object().value(QLatin1String("results")).toObject();
    if (!results.contains(QLatin1String("company"))) {
        qCritical() << "JSON data is in an invalid format.";
        Utilities::logChart(QStringLiteral("JSON data is in an invalid format. See json below:"));
        Utilities::logChart(loggableBody(body));
        emit companyProfileData(data, InvalidData);
        return;
    }

    // Only the first company is read. An empty list, or a value that is not a list, still ends in
    // NoError with an empty record.
    const QJsonArray companies = results.value(QLatin1String("company")).toArray();
    if (!companies.isEmpty())
        readProfile(companies.first().toObject().value(QLatin1String("profile")).toObject(), data);
    emit companyProfileData(data, NoError);
}

void CompanyProfileRequest::readProfile(const QJsonObject &profile, CompanyProfileData &data)
{
    data.description = text(profile, "fulldescription");

    const QJsonValue details = profile.value(QLatin1String("details"));
    if (readable(details)) {
        const QJsonValue employees = details.toObject().value(QLatin1String("employees"));
        // With details present but no numeric count the text is "0"; with no details at all it
        // stays empty, so the two cases can be told apart.
        data.employees = employees.isDouble() ? integerText(employees) : QStringLiteral("0");
    }

    const QJsonValue classification = profile.value(QLatin1String("classification"));
    if (readable(classification))
        data.sector = text(classification.toObject(), "sector");

    const QJsonValue infoValue = profile.value(QLatin1String("info"));
    if (readable(infoValue)) {
        const QJsonObject info = infoValue.toObject();
        data.email = text(info, "email");
        data.website = text(info, "website");
        data.telephone = text(info, "telephone");

        const QJsonValue addressValue = info.value(QLatin1String("address"));
        if (readable(addressValue)) {
            const QJsonObject address = addressValue.toObject();
            data.address = text(address, "address1");
            data.country = text(address, "country");
            data.city = text(address, "city");
            data.stateName = text(address, "state");
            const QJsonValue postcode = address.value(QLatin1String("postcode"));
            // The postcode may be a number or a string: 10001 becomes "10001", a string is copied
            // as it is, and any other type gives an empty text.
            data.postalCode = postcode.isDouble() ? integerText(postcode) : postcode.toString();
        }
    }
}
