/*
 * Asks the quote proxy which symbols report earnings within a chosen window and passes on the
 * non-empty names from the reply. The window chosen at construction goes into the query and is
 * kept, so that the signal can tell the receiver which window the symbols belong to.
 */
#include "earningsrequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

EarningsRequest::EarningsRequest(ListingDatastore::EarningsInterval interval, QObject *parent)
    : MarketDataRequest(parent)
    , m_interval(interval)
{
    // An interval other than these two sends no "filling" parameter at all.
    addQueryParameter(QStringLiteral("method"), QStringLiteral("getSymbolsWithEarnings"));
    if (interval == ListingDatastore::Within24Hours)
        addQueryParameter(QStringLiteral("filling"), QStringLiteral("24"));
    else if (interval == ListingDatastore::Within72Hours)
        addQueryParameter(QStringLiteral("filling"), QStringLiteral("72"));
    setServiceType(Proxy);
}

void EarningsRequest::onReplyFinished(QNetworkReply *reply)
{
    // A failed reply or a body that is not JSON simply yields no symbols; the
    // dispatcher has already logged a network failure.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &parseError);
    if (reply->error() == QNetworkReply::NoError && parseError.error != QJsonParseError::NoError)
        qWarning().noquote() << "Earnings Request: the reply is not JSON:" << parseError.errorString();

    QStringList symbols;
    // After a failed parse the document is null, so this chain ends in an empty array and the loop
    // does not run.
    const QJsonArray results = document.object().value(QLatin1String("results")).toArray();
    for (const QJsonValue &value : results) {
        const QString symbol = value.toString();
        // An entry that is not a string converts to an empty one and is dropped here.
        if (!symbol.isEmpty())
            symbols.append(symbol);
    }
    if (!symbols.isEmpty())
        emit earningsReceived(m_interval, symbols);
}
