/*
 * Derives a weekday's headline arrival times from the date and seed alone, so repeated calls agree
 * without stored state, and splices a credit paragraph into finished HTML pages.
 */
#include "newsfeed.h"

#include "contentrandom.h"

#include <QDateTime>

const QTime NewsFeed::WIRE_START(4, 0);
const QTime NewsFeed::WIRE_END(20, 0);
const QString NewsFeed::CREDIT_LINE = QStringLiteral("News by QuoteMedia<br>");
const QString NewsFeed::CREDIT_SITE_ADDRESS = QStringLiteral("http://www.quotemedia.com");
const QString NewsFeed::CREDIT_SITE_HOST = QStringLiteral("www.quotemedia.com");

namespace {
// Keeps the wire's draws apart from every other use of the content seed.
constexpr quint64 SaltWire = 0x57495245; // "WIRE"
}

QVector<qint64> NewsFeed::wireArrivals(const QDate &date, const QTimeZone &zone, quint64 seed)
{
    QVector<qint64> arrivals;
    if (!date.isValid() || date.dayOfWeek() > 5)
        return arrivals;
    // Wall times through the zone, so a daylight-saving day keeps its hours.
    const qint64 start = QDateTime(date, WIRE_START, zone).toMSecsSinceEpoch();
    const qint64 end = QDateTime(date, WIRE_END, zone).toMSecsSinceEpoch();
    const qint64 window = qint64(WIRE_WINDOW_SECONDS) * 1000;
    arrivals.reserve(int((end - start) / window));
    // A window that would run past the end is left out; the 16 hours from 04:00 to 20:00 hold 3840
    // windows of 15 s. Offsets run from 0 to 14 s, so arrivals stay inside their own windows and
    // come out ascending without a sort.
    for (qint64 at = start, k = 0; at + window <= end; at += window, ++k) {
        const quint64 h = ContentRandom::hash(seed, {SaltWire, quint64(date.toJulianDay()), quint64(k)});
        arrivals.append(at + ContentRandom::between(h, 0, WIRE_WINDOW_SECONDS - 1) * 1000);
    }
    return arrivals;
}

QString NewsFeed::creditLink()
{
    return QStringLiteral("<a href=\"%1\" target=\"_blank\">%2</a>").arg(CREDIT_SITE_ADDRESS, CREDIT_SITE_HOST);
}

QByteArray NewsFeed::withCredits(const QByteArray &page)
{
    const QByteArray credit
        = QStringLiteral("<p class=\"credit\">%1\n%2</p>\n").arg(CREDIT_LINE, creditLink()).toUtf8();
    QByteArray result = page;
    // The last match counts, so an earlier closing tag quoted in the page cannot pull the
    // paragraph into the middle.
    const int bodyEnd = result.lastIndexOf("</body>");
    if (bodyEnd >= 0)
        result.insert(bodyEnd, credit);
    else
        result.append(credit);
    return result;
}
