#include "qm.h"

#include "marketdata.h"
#include "timezone.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QLocale>

namespace {
int piece(const QString &text, int position, int length)
{
    return QStringView(text).mid(position, length).toInt();
}
}

qint64 QM::dateTimeToMSecFromEpoch(const QString &text)
{
    const QDate date(piece(text, 0, 4), piece(text, 5, 2), piece(text, 8, 2));
    const QTime time(piece(text, 11, 2), piece(text, 14, 2), piece(text, 17, 2));
    const QDateTime dateTime(date, time, MarketData::marketTimeZone());
    return dateTime.isValid() ? dateTime.toMSecsSinceEpoch() : 0;
}

QString QM::generateSecretToken()
{
    return generateSecretToken(TimeZone::currentMarketWallTime().date());
}

QString QM::generateSecretToken(const QDate &newYorkDate)
{
    // English names whatever the user's locale, so every machine and every
    // server derives the same text for the same day.
    const QString dayText = QLocale::c().toString(newYorkDate, QStringLiteral("dddd, d MMMM yyyy"));
    return QString::fromLatin1(QCryptographicHash::hash(dayText.toUtf8(), QCryptographicHash::Md5).toHex());
}
