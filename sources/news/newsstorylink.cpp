/*
 * Builds the address a story page is fetched from, works out from the source text whether it is a
 * filing, and prepares such addresses for log lines.
 */
#include "newsstorylink.h"

#include <marketdatarequest.h>
#include <qm.h>
#include <serverconfiguration.h>

#include <QUrl>

QString NewsStoryLink::make(long long vendorNewsId, bool secFiling)
{
    // All three markers are filled in one pass, so percent signs inside a value are not expanded
    // again.
    return ServerConfiguration::instance()->getPullServerAddress()
        + QStringLiteral("?method=getStory&id=%1&SEC=%2&secret=%3")
              .arg(QString::number(vendorNewsId), secFiling ? QStringLiteral("YES") : QStringLiteral("NO"),
                   QM::generateSecretToken());
}

bool NewsStoryLink::isSecFilingSource(const QString &source)
{
    return source.contains(QLatin1String("SEC Filings"), Qt::CaseInsensitive);
}

QString NewsStoryLink::loggable(const QString &link)
{
    return MarketDataRequest::loggableUrl(QUrl(link, QUrl::TolerantMode));
}
